/*
 * Keeps the shown tool windows of a form's reports alive while the form is read again.
 * ZeqKeepToolWindows detaches them, records each report's name and place in a TKept, and returns a
 * function that holds that keeper. Calling the function with the form read passes the windows to
 * HandBack, which reattaches or closes each one. TKept forgets windows freed elsewhere, and on its
 * destruction it frees any that were never handed back.
 */
#include "designer/ZeqKeep.h"
#include "designer/KivDrop.h"
#include "designer/PageMan.h"
#include "designer/ZeqRepDs.h"
#include "designer/ZeqVOpt.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"

#include <memory>
#include <utility>
#include <vector>

namespace kiv {

namespace {

// Only components owned directly by Root count, in ComponentList order; an entry's Index is a
// place in this list.
std::vector<TZeqReport*> Reports(TComponent* root)
{
    std::vector<TZeqReport*> list;
    for (TComponent* c : root->ComponentList())
        if (auto* report = dynamic_cast<TZeqReport*>(c))
            list.push_back(report);
    return list;
}

bool Shown(const TForm* form) { return form && form->Visible(); }

// Any exception from Free is swallowed, so one failing window does not stop the loops that free
// the rest.
void FreeWindow(TForm* form) noexcept
{
    if (!form)
        return;
    try {
        form->Free();
    } catch (...) {
    }
}

// The windows taken off the reports, each forgotten when someone else
// frees it meanwhile.
class TKept : public TComponent {
public:
    struct TTools {
        QString Report;  // the report's name
        size_t Index;    // its place among the form's reports
        TZeqPageManager* Manager;
        TForm* Drop;
    };
    TKept() : TComponent(nullptr) {}
    // FreeNotification lets Notification clear a field when that window is freed elsewhere; a null
    // window is not registered.
    void Add(const TTools& tools)
    {
        Tools.push_back(tools);
        for (TComponent* c : {static_cast<TComponent*>(tools.Manager), static_cast<TComponent*>(tools.Drop)})
            if (c)
                FreeNotification(c);
    }
    std::vector<TTools> Tools;
    size_t Reports = 0;

protected:
    // What was never handed back closes.
    void BeforeDestruction() override
    {
        for (TTools& t : Tools) {
            FreeWindow(std::exchange(t.Manager, nullptr));
            FreeWindow(std::exchange(t.Drop, nullptr));
        }
        TComponent::BeforeDestruction();
    }
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        if (operation != TOperation::opRemove)
            return;
        for (TTools& t : Tools) {
            if (t.Manager == component)
                t.Manager = nullptr;
            if (t.Drop == component)
                t.Drop = nullptr;
        }
    }
};

void HandBack(TKept& kept, TComponent* read)
{
    const std::vector<TZeqReport*> reports = Reports(read);
    for (TKept::TTools& t : kept.Tools) {
        TZeqReport* report = nullptr;
        for (TZeqReport* r : reports)
            if (r->Name().compare(t.Report, Qt::CaseInsensitive) == 0)
                report = r;
        // Fallback by place: with 3 reports kept and 3 read, an entry at Index 1 whose name
        // matched none takes reports[1]; with only 2 read it gets no report and its windows close.
        if (!report && reports.size() == kept.Reports && t.Index < reports.size())
            report = reports[t.Index];
        auto* page = report ? dynamic_cast<TZeqGrouppage*>(report->Page()) : nullptr;
        auto* design = report ? dynamic_cast<TZeqReportDesign*>(report->RepDesign()) : nullptr;
        // Both windows leave the entry here, whatever follows, so the keeper's destruction never
        // frees them a second time.
        TZeqPageManager* manager = std::exchange(t.Manager, nullptr);
        TForm* drop = std::exchange(t.Drop, nullptr);
        if (!page || !design) {
            FreeWindow(manager);
            FreeWindow(drop);
            continue;
        }
        if (manager) {
            // A band manager the page made while it was read (hidden) gives way.
            if (TForm* made = page->PageManager(); made && made != manager) {
                page->SetPageManager(nullptr);
                FreeWindow(made);
            }
            page->SetPageManager(manager);
            manager->SetPage(page);
            if (auto* centre = dynamic_cast<TZeqDSVariableOptions*>(manager->DataControl()))
                centre->SetPage(page, manager->PageDesigner());
        }
        // The data sources the lists name, then the lists.
        page->UpdateDataLists();
        if (manager) {
            manager->UpdateLists();
            if (auto* centre = dynamic_cast<TZeqDSVariableOptions*>(manager->DataControl()))
                centre->RefreshLists();
        }
        // Only a TKivDropLabels is adopted; any other drop form closes, and FreeWindow returns at
        // once for a null one.
        if (auto* fast = dynamic_cast<TKivDropLabels*>(drop)) {
            design->AdoptDropForm(fast);
            fast->SetPage(page);
            fast->FillComboBoxes();
        } else {
            FreeWindow(drop);
        }
    }
}

} // namespace

std::function<void(TComponent*)> ZeqKeepToolWindows(TComponent* root)
{
    // The deleter calls Free rather than delete; the keeper lives as long as any copy of the
    // returned function.
    auto kept = std::shared_ptr<TKept>(new TKept, [](TKept* k) { k->Free(); });
    const std::vector<TZeqReport*> reports = Reports(root);
    kept->Reports = reports.size();
    for (size_t i = 0; i < reports.size(); ++i) {
        TZeqReport* report = reports[i];
        TZeqPage* page = report->Page();
        auto* manager = page ? dynamic_cast<TZeqPageManager*>(page->PageManager()) : nullptr;
        auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
        TKept::TTools tools{report->Name(), i, nullptr, nullptr};
        // Taken off the page, the band manager (and the data control centre
        // it holds) outlives it.
        if (manager && (Shown(manager) || Shown(manager->DataControl()))) {
            page->SetPageManager(nullptr);
            tools.Manager = manager;
        }
        // A fast label window is taken only when it is shown; a hidden one stays with its report
        // design.
        if (design && Shown(design->DropForm()))
            tools.Drop = design->ReleaseDropForm();
        if (tools.Manager || tools.Drop)
            kept->Add(tools);
    }
    // An empty function when nothing was taken, so the caller can tell there is nothing to hand
    // back.
    if (kept->Tools.empty())
        return {};
    return [kept](TComponent* read) { HandBack(*kept, read); };
}

} // namespace kiv
