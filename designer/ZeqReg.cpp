/*
 * Registers the report components with the form designer and supplies their editors. Register
 * first fills the function hooks that other modules call, then registers the form preparer and
 * keeper, palette classes and pictures, streamed classes and the property and component editors.
 * The reference editors for variables, totals, levels and reserve bands find their page, match
 * names ignoring case and throw EPropertyError when nothing matches. ZeqPrepareDesignedForm sizes
 * reports for design, and ZeqDataSetChanged rebuilds the variable lists of pages whose guides read
 * a changed data set.
 */
#include "designer/ZeqReg.h"
#include "designer/KivDrop.h"
#include "designer/KivOView.h"
#include "designer/PageMan.h"
#include "designer/ZeqKeep.h"
#include "designer/ZeqPics.h"
#include "designer/ZeqRepDs.h"
#include "designer/ZeqVOpt.h"
#include "designer/kivdiag.h"
#include "output/KivMeter.h"
#include "output/KivPrev.h"
#include "output/KivUtil.h"
#include "platform/data/DB.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/QtSqlDataSet.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "report/KivPage.h"
#include "report/KivRtfC.h"
#include "report/ZeqBtn.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"
#include "report/PSetup.h"
#include "platform/vcl/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace kiv {

namespace {

// The palette tab of every report component registered below.
const QString PaletteName = QStringLiteral("KivReporter");

[[noreturn]] void NoPage() { throw Exception(QStringLiteral("variable property editor can not find page")); }
// The editors' refusal; the detail says why (the inspector shows it).
[[noreturn]] void InvalidProperty(const QString& detail) { throw EPropertyError(QStringLiteral("Invalid Property"), detail); }

// Used in error messages; a null or unnamed page reads as "this page".
QString PageName(const TComponent* page) { return page && !page->Name().isEmpty() ? page->Name() : QStringLiteral("this page"); }

// Compares ignoring case by upper-casing both sides.
bool SameName(const QString& a, const QString& b) { return a.toUpper() == b.toUpper(); }

// An empty name for a null reference.
QString NameOf(TComponent* c) { return c ? c->Name() : QString(); }

} // namespace

// The first kind that matches decides: group, label, variable, and then band and data source guide
// only when Levels is set. A band asked for with Levels false, or any other kind, throws through
// NoPage.
TZeqPage* ZeqEditorPage(TPersistent* component, bool levels)
{
    TZeqPage* page = nullptr;
    if (auto g = dynamic_cast<TZeqGroup*>(component))
        page = dynamic_cast<TZeqPage*>(g->getpage());
    else if (auto l = dynamic_cast<TZeqLabel*>(component))
        page = l->getpage();
    else if (auto v = dynamic_cast<TZeqVar*>(component))
        page = dynamic_cast<TZeqPage*>(v->Parent());
    else if (auto b = levels ? dynamic_cast<TZeqBand*>(component) : nullptr)
        page = b->Page();
    else if (auto d = levels ? dynamic_cast<TZeqDSGuide*>(component) : nullptr)
        page = dynamic_cast<TZeqPage*>(d->Parent());
    else
        NoPage();
    // A component of the right kind on no page is refused the same way.
    if (!page)
        NoPage();
    // Never null: every path that finds no page has already thrown.
    return page;
}

// ---- Registration

void ZeqConnectDesigner()
{
    // The band manager makes its data control centre through this hook, for its own page and
    // designer.
    PageManCreateDataControl = [](TZeqPageManager* manager) -> TForm* {
        return NewDataControlCenter(manager->Page(), manager->PageDesigner());
    };
    PageManDataControlUpdateVars = [](TForm* window) {
        auto options = dynamic_cast<TZeqDSVariableOptions*>(window);
        // False when the window is not a variable options window; otherwise the result of its
        // UpdateVars.
        return options && options->UpdateVars();
    };
    PageManDataControlObjectChanged = [](TForm* window) {
        if (auto options = dynamic_cast<TZeqDSVariableOptions*>(window))
            options->ObjectChanged();
    };
    PageManRunOverview = [](TZeqGrouppage* page) { RunOverReport(page); };
    PageManRunDiagnostic = [](TZeqGrouppage* page, IDesigner* designer) { RunDiagReport(page, designer); };
    DiagGetMethodValue = [](TPersistent* item, const QString& event, IDesigner* designer) {
        return KivGetMethodValue(item, event, designer);
    };
    VOptKivGetMethodValue = [](TComponent* item, const QString& event, IDesigner* designer) {
        return KivGetMethodValue(item, event, designer);
    };
    VOptKivRevertToAncestor = [](TComponent* item, IDesigner* designer) { KivRevertToAncestor(item, designer); };
    // The overlay's Fast button and drops on bands reach the fast label window.
    DropLabelsCreate = KivDropLabelsCreate;
    DropLabelsFillComboBoxes = KivDropLabelsFillComboBoxes;
    DropLabelsSList = KivDropLabelsSList;
    DropLabelsDrop = KivDropLabelsDrop;
    // The designer of the page's band manager is preferred; FindDesigner is the fallback for a
    // page without one, and a null page also goes to it.
    KivDropPageDesigner = [](TZeqPage* page) -> IDesigner* {
        if (auto manager = page ? dynamic_cast<TZeqPageManager*>(page->PageManager()) : nullptr)
            if (manager->PageDesigner())
                return manager->PageDesigner();
        return FindDesigner(page);
    };
}

void Register()
{
    // The hooks are set before any of the registrations below.
    ZeqConnectDesigner();
    RegisterFormPreparer(ZeqPrepareDesignedForm);
    // The form keeper keeps tool windows open across a fresh read of the form.
    RegisterFormKeeper(ZeqKeepToolWindows);
    RegisterNewFormClass(TZeqReport::StaticClassInfo());
    // A newly placed label fits itself; other components are left alone.
    RegisterPlacedHandler([](TComponent* c) {
        if (auto* label = dynamic_cast<TZeqLabel*>(c))
            label->FitNewLabel();
    });
    // Each picture lambda captures its name by value, since it runs later, when the palette asks
    // for it.
    for (const QString& name : ZeqPalettePictureNames())
        RegisterPalettePicture(name, [name] { return ZeqPalettePicture(name); });

    RegisterComponents(PaletteName,
                       {&TZeqvarlabel::StaticClassInfo(), &TZeqTotalvarLabel::StaticClassInfo(),
                        &TZeqLine::StaticClassInfo(), &TZeqShape::StaticClassInfo(),
                        &TZeqImageLabel::StaticClassInfo(), &TZeqVerticalDivider::StaticClassInfo(),
                        &TZeqCheckLabel::StaticClassInfo(), &TZeqBarCodeLabel::StaticClassInfo(),
                        &TZeqCustomLabel::StaticClassInfo()});
    RegisterComponents(PaletteName, {&TZeqReportButton::StaticClassInfo()});
    RegisterComponents(PaletteName, {&TZeqRichTextLabel::StaticClassInfo()});
    RegisterComponents(PaletteName, {&TZeqReport::StaticClassInfo()});

    // The classes that make up a report's structure are streamed and have no icon, but are not put
    // on the palette.
    const std::vector<const TClassInfo*> structure = {
        &TZeqTextLabel::StaticClassInfo(),    &TZeqGroup::StaticClassInfo(),
        &TZeqPage::StaticClassInfo(),         &TZeqBand::StaticClassInfo(),
        &TZeqSubBand::StaticClassInfo(),      &TZeqSubDataBand::StaticClassInfo(),
        &TZeqGrouppage::StaticClassInfo(),    &TZeqDataSourceGuide::StaticClassInfo(),
        &TZeqDataHeadBand::StaticClassInfo(), &TZeqDataFootBand::StaticClassInfo(),
        &TZeqOverlayBand::StaticClassInfo()};
    RegisterNoIcon(structure);
    RegisterClasses(structure);

    // The legacy DataSet property of group pages and sub data bands gets the editor that only
    // allows clearing it.
    RegisterPropertyEditor(TDataSet::StaticClassInfo(), &TZeqGrouppage::StaticClassInfo(), QString(),
                           PropertyEditorOf<TZeqDataSetProperty>());
    RegisterPropertyEditor(TDataSet::StaticClassInfo(), &TZeqSubDataBand::StaticClassInfo(), QString(),
                           PropertyEditorOf<TZeqDataSetProperty>());

    // Variable and level classes are registered for streaming; of them, only level, expression,
    // total and DB variables are marked as having no icon.
    RegisterClasses({&TZeqLevel::StaticClassInfo(), &TZeqExprVar::StaticClassInfo(), &TZeqTotalvar::StaticClassInfo(),
                     &TZeqDateTimeVar::StaticClassInfo(), &TZeqPageVar::StaticClassInfo()});
    RegisterClasses({&TZeqDBVar::StaticClassInfo()});
    RegisterNoIcon({&TZeqLevel::StaticClassInfo(), &TZeqExprVar::StaticClassInfo(), &TZeqTotalvar::StaticClassInfo()});
    RegisterNoIcon({&TZeqDBVar::StaticClassInfo()});

    // The group page's component editor gives access to the band manager.
    RegisterComponentEditor(TZeqGrouppage::StaticClassInfo(), ComponentEditorOf<TZeqGrouppageEditor>());
    RegisterDataEditors();
    RegisterCopyAndDelete();

    // Variable references list non-total variables; total variable references list only totals.
    RegisterPropertyEditor(TZeqVar::StaticClassInfo(), nullptr, QString(), PropertyEditorOf<TZeqVarProperty>());
    RegisterPropertyEditor(TZeqTotalvar::StaticClassInfo(), nullptr, QString(),
                           PropertyEditorOf<TZeqTotalVarProperty>());
    RegisterPropertyEditor(TZeqLevel::StaticClassInfo(), nullptr, QString(), PropertyEditorOf<TZeqLevelProperty>());
    // The level property of a total label uses the total-level editor, which leaves out header
    // levels.
    RegisterPropertyEditor(TZeqLevel::StaticClassInfo(), &TZeqTotalvarLabel::StaticClassInfo(),
                           QStringLiteral("level"), PropertyEditorOf<TZeqTotalLevelProperty>());
    // Band references anywhere, and level references on bands, get TZeqReadOnlySubProperty.
    RegisterPropertyEditor(TZeqBand::StaticClassInfo(), nullptr, QString(),
                           PropertyEditorOf<TZeqReadOnlySubProperty>());
    RegisterPropertyEditor(TZeqLevel::StaticClassInfo(), &TZeqBand::StaticClassInfo(), QString(),
                           PropertyEditorOf<TZeqReadOnlySubProperty>());
    // The reserve space's panel reference lists the bands of its page.
    RegisterPropertyEditor(TCustomPanel::StaticClassInfo(), &TZeqReserveSpace::StaticClassInfo(), QString(),
                           PropertyEditorOf<TZeqReserveBandProperty>());
    RegisterPropertyEditor(TDataSource::StaticClassInfo(), &TZeqDataSourceGuide::StaticClassInfo(), QString(),
                           PropertyEditorOf<TZeqDataSourceDSGProperty>());
    // A text label's fixed lines: one line in the cell, edited in a dialog.
    RegisterPropertyEditor(TTypeKind::tkString, TZeqTVLabel::StaticClassInfo(), QStringLiteral("Lines"),
                           PropertyEditorOf<TLinesProperty>());

    // Meter and preview go on the report tab; the data sets and the data source go on the Data
    // Access tab.
    RegisterComponents(PaletteName, {&TKivMeter::StaticClassInfo(), &TKivPreview::StaticClassInfo()});
    RegisterComponents(QStringLiteral("Data Access"), {&TSQLiteDataSet::StaticClassInfo(),
                                                       &TQtSqlDataSet::StaticClassInfo(),
                                                       &TMemDataSet::StaticClassInfo(),
                                                       &TDataSource::StaticClassInfo()});
}

// ---- The page's component editor

TZeqGrouppageEditor::TZeqGrouppageEditor(TComponent* component, IDesigner* designer)
    : TComponentEditor(component, designer)
{
    auto page = dynamic_cast<TZeqGrouppage*>(component);
    // Only a group page without a band manager gets one here. It is made hidden and owned by the
    // application, and FFirst records that this editor made it.
    if (!page || page->PageManager())
        return;
    FFirst = true;
    auto manager = new TZeqPageManager(&Application());
    page->SetPageManager(manager);
    manager->SetPage(page);
    manager->Hide();
    manager->SetPageDesigner(designer);
}

void TZeqGrouppageEditor::Edit()
{
    // Every call hands the manager this editor's designer. The first Edit after the constructor
    // made the manager does not show it; later calls do.
    auto page = dynamic_cast<TZeqGrouppage*>(Component());
    auto manager = page ? dynamic_cast<TZeqPageManager*>(page->PageManager()) : nullptr;
    if (!manager)
        return;
    manager->SetPageDesigner(Designer());
    if (FFirst)
        FFirst = false;
    else
        manager->Show();
}

QString TZeqGrouppageEditor::GetVerb(int index)
{
    // The only verb, at index 0, runs Edit.
    return index == 0 ? QStringLiteral("Page Manager") : QString();
}

void TZeqGrouppageEditor::ExecuteVerb(int index)
{
    if (index == 0)
        Edit();
}

// ---- Variables

QString TZeqVarProperty::GetValue() { return NameOf(GetRefValue()); }

void TZeqVarProperty::AddDataLists(const QString& name)
{
    // Only a component of that name that is a TDataSource is added, its name and source to
    // parallel lists so their places match.
    TZeqPage* page = ZeqEditorPage(GetComponent(0), false);
    auto ds = Designer() ? dynamic_cast<TDataSource*>(Designer()->GetComponent(name)) : nullptr;
    if (!ds)
        return;
    page->FullDSNames() << name;
    page->FullDSList().push_back(ds);
}

void TZeqVarProperty::SetDataLists()
{
    TZeqPage* page = ZeqEditorPage(GetComponent(0), false);
    // Both lists are emptied even when there is no designer, which leaves the page with no data
    // sources listed.
    page->FullDSList().clear();
    page->FullDSNames().clear();
    if (!Designer())
        return;
    QStringList names;
    Designer()->GetComponentNames(TDataSource::StaticClassInfo(), [&](const QString& n) { names << n; });
    for (const QString& n : names)
        AddDataLists(n);
}

void TZeqVarProperty::GetValues(const std::function<void(const QString&)>& proc)
{
    TZeqPage* page = ZeqEditorPage(GetComponent(0), false);
    // The band manager keeps the automatic variables of the page's data in
    // step; made (hidden) here when nothing made it yet, so they are listed.
    if (page->Report() && page->Report()->RepDesign())
        page->Report()->RepDesign()->CreatePageManager();
    // The data source lists come first, then the variable list. LetUpdateDataList is off while
    // that list is built and is set back on even if building it throws.
    SetDataLists();
    page->SetLetUpdateDataList(false);
    try {
        page->UpdateVarList();
    } catch (...) {
        page->SetLetUpdateDataList(true);
        throw;
    }
    page->SetLetUpdateDataList(true);
    // A copy of the list is walked; totals are left out, as they belong to the total variable
    // editor.
    for (TZeqVar* v : std::vector<TZeqVar*>(page->VarList()))
        if (!dynamic_cast<TZeqTotalvar*>(v))
            proc(v->Name());
}

void TZeqVarProperty::SetValue(const QString& text)
{
    TZeqVar* value = nullptr;
    // Empty text skips the search and clears the reference.
    if (!text.isEmpty()) {
        TZeqPage* page = ZeqEditorPage(GetComponent(0), false);
        // Matching goes on after a hit, so the last case-insensitive match is kept; any total
        // among the matches throws at once.
        for (TZeqVar* v : page->VarList())
            if (SameName(v->Name(), text)) {
                if (dynamic_cast<TZeqTotalvar*>(v))
                    throw Exception(QStringLiteral("You cannot assign a Total Variable to a Variable Property"));
                value = v;
            }
        // Text that names no variable at all is refused, with the page's name in the detail.
        if (!value)
            InvalidProperty(QStringLiteral("%1 has no variable named %2").arg(PageName(page), text));
    }
    SetRefValue(value);
}

QString TZeqTotalVarProperty::GetValue() { return NameOf(GetRefValue()); }

void TZeqTotalVarProperty::GetValues(const std::function<void(const QString&)>& proc)
{
    TZeqPage* page = ZeqEditorPage(GetComponent(0), false);
    // The list is rebuilt directly, without the data source lists and band manager that the
    // variable editor prepares first.
    page->UpdateVarList();
    for (TZeqVar* v : std::vector<TZeqVar*>(page->VarList()))
        if (dynamic_cast<TZeqTotalvar*>(v))
            proc(v->Name());
}

void TZeqTotalVarProperty::SetValue(const QString& text)
{
    TZeqVar* value = nullptr;
    if (!text.isEmpty()) {
        TZeqPage* page = ZeqEditorPage(GetComponent(0), false);
        for (TZeqVar* v : page->VarList())
            if (SameName(v->Name(), text)) {
                // Here the rule is reversed: any non-total among the matches throws.
                if (!dynamic_cast<TZeqTotalvar*>(v))
                    throw Exception(QStringLiteral("You must assign a Total Variable."));
                value = v;
            }
        if (!value)
            InvalidProperty(QStringLiteral("%1 has no total variable named %2").arg(PageName(page), text));
    }
    SetRefValue(value);
}

// ---- Levels

QString TZeqLevelProperty::GetValue() { return NameOf(GetRefValue()); }

bool TZeqLevelProperty::Eligible(const TPersistent*) const { return true; }

bool TZeqTotalLevelProperty::Eligible(const TPersistent* level) const
{
    // The cast assumes a level; GetValues and SetValue pass only TZeqLevel objects here.
    return !static_cast<const TZeqLevel*>(level)->IsHeader();
}

void TZeqLevelProperty::GetValues(const std::function<void(const QString&)>& proc)
{
    // Levels is true, so the edited component may itself be a band or a guide.
    TZeqPage* page = ZeqEditorPage(GetComponent(0), true);
    TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
    // With no designer root there is nothing to list.
    if (!root)
        return;
    for (TComponent* c : std::vector<TComponent*>(root->ComponentList())) {
        auto level = dynamic_cast<TZeqLevel*>(c);
        // Unnamed levels and levels on other pages are not offered.
        if (level && !level->Name().isEmpty() && dynamic_cast<TZeqPage*>(level->GetPage()) == page &&
            Eligible(level))
            proc(level->Name());
    }
}

void TZeqLevelProperty::SetValue(const QString& text)
{
    TZeqPage* page = ZeqEditorPage(GetComponent(0), true);
    TZeqLevel* value = nullptr;
    if (!text.isEmpty()) {
        TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
        if (root)
            for (TComponent* c : root->ComponentList()) {
                auto level = dynamic_cast<TZeqLevel*>(c);
                if (level && dynamic_cast<TZeqPage*>(level->GetPage()) == page && Eligible(level) &&
                    SameName(level->Name(), text))
                    value = level;
            }
        if (!value)
            InvalidProperty(QStringLiteral("%1 has no level named %2 that can be chosen here").arg(PageName(page), text));
    }
    SetRefValue(value);
}

// ---- The legacy data set

QString TZeqDataSetProperty::GetValue() { return NameOf(GetRefValue()); }

void TZeqDataSetProperty::GetValues(const std::function<void(const QString&)>&)
{
    // Lists nothing; the user only gets a message pointing to the DataSource property.
    ShowMessage(QStringLiteral("Dataset is no longer being supported, use the DataSource property instead"));
}

void TZeqDataSetProperty::SetValue(const QString& text)
{
    // Only clearing is accepted; any other text changes nothing.
    if (text.isEmpty())
        SetRefValue(nullptr);
}

// ---- Reserve space

TZeqPage* TZeqReserveBandProperty::ReservePage() const
{
    auto space = dynamic_cast<TZeqReserveSpace*>(GetComponent(0));
    TZeqBand* owner = space ? space->Owner() : nullptr;
    // The page is the parent of the band that owns the reserve space; the result is null if any
    // step is missing.
    return owner ? dynamic_cast<TZeqPage*>(owner->Parent()) : nullptr;
}

QString TZeqReserveBandProperty::GetValue() { return NameOf(GetRefValue()); }

void TZeqReserveBandProperty::GetValues(const std::function<void(const QString&)>& proc)
{
    TZeqPage* page = ReservePage();
    TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
    if (!page || !root)
        return;
    for (TComponent* c : std::vector<TComponent*>(root->ComponentList())) {
        auto band = dynamic_cast<TZeqBand*>(c);
        // Named bands that sit directly on that page are offered.
        if (band && !band->Name().isEmpty() && band->Parent() == page)
            proc(band->Name());
    }
}

void TZeqReserveBandProperty::SetValue(const QString& text)
{
    if (text.isEmpty()) {
        SetRefValue(nullptr);
        return;
    }
    TZeqPage* page = ReservePage();
    TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
    if (page && root)
        for (TComponent* c : root->ComponentList()) {
            auto band = dynamic_cast<TZeqBand*>(c);
            if (band && band->Parent() == page && SameName(band->Name(), text)) {
                SetRefValue(band);
                return;
            }
        }
    // Reached when there is no page or root as well as when nothing matches; PageName then says
    // "this page".
    InvalidProperty(QStringLiteral("%1 has no band named %2").arg(PageName(page), text));
}

void ZeqPrepareDesignedForm(TComponent* root)
{
    if (!root)
        return;
    // Used when there is no primary screen.
    QRect screen(0, 0, 1600, 1200);
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen = s->availableGeometry();
    for (TComponent* c : root->ComponentList())
        if (auto* report = dynamic_cast<TZeqReport*>(c)) {
            // Large enough to show its page (a report made in code keeps its
            // default size), as far as the screen allows: the layout for
            // design, not a change.
            if (TZeqPage* page = report->Page()) {
                // The paper's width at the screen's resolution.
                const TZeqPageSetup& setup = page->PageSetup();
                // Units per inch: 25.4 for millimetres, 2.54 for centimetres; otherwise the width
                // is taken as inches.
                const double perInch = setup.Units() == unitMiliMeters    ? 25.4
                                       : setup.Units() == unitCentiMeters ? 2.54
                                                                          : 1.0;
                // For example, 210 millimetres at 96 pixels per inch gives 210 / 25.4 * 96 =
                // 793.7, truncated to 793.
                const int paper = int(setup.Width() / perInch * Screen().PixelsPerInch());
                // The page fills the report but for its margins: a report
                // that shows it already keeps its size.
                const int width = std::min(TZeqPage::MarginLeft + std::max(page->Width(), paper) + TZeqPage::MarginRight,
                                           screen.width() * 3 / 5);
                // Each size is the page plus its margins, with the page at least 300 high, capped
                // at three fifths of the screen; on a 1920-wide screen the width cap is 1152.
                const int height = std::min(TZeqPage::MarginTop + std::max(page->Height(), 300) + TZeqPage::MarginBottom,
                                            screen.height() * 3 / 5);
                // The report only grows: a side that is already large enough keeps its size, and
                // the position never changes.
                if (report->Width() < width || report->Height() < height)
                    report->SetBounds(report->Left(), report->Top(), std::max(report->Width(), width),
                                      std::max(report->Height(), height));
            }
            // Buttons are placed for every report, including one without a page.
            report->PositionButtons();
        }
    // A report made before it was under design (a new form's) gets its
    // bands' caption strips now.
    for (TComponent* c : root->ComponentList())
        if (auto* page = dynamic_cast<TZeqPage*>(c))
            page->ArrangeBands();
}

// What labels copied to another form take along (their variables, totals
// and data), and what a guide deleted in the designer takes along (its
// automatic variables) and leaves noted (its data source, so that the page
// does not make the guide again).
void RegisterCopyAndDelete()
{
    // Variables copied along go to the page control of the container when it is a page, or of the
    // page its control sits on; the result is null when no page is found.
    RegisterCarriedClass(TZeqVar::StaticClassInfo(), [](TComponent* container) -> TComponent* {
        if (auto* page = dynamic_cast<IZeqPage*>(container))
            return page->PageControl();
        auto* control = dynamic_cast<TControl*>(container);
        IZeqPage* page = control ? ZeqPageOf(control) : nullptr;
        return page ? page->PageControl() : nullptr;
    });
    RegisterCarriedClass(TDataSource::StaticClassInfo());
    RegisterCarriedClass(TDataSet::StaticClassInfo());
    TDeleteRule guide;
    // The guide's DB variables go with it, except those that KivIsAncestor marks.
    guide.Along = [](TComponent* c) {
        std::vector<TComponent*> along;
        std::vector<TZeqDBVar*> vars;
        FillDsgVarList(dynamic_cast<TZeqDSGuide*>(c), vars);
        for (TZeqDBVar* v : vars)
            if (!KivIsAncestor(v))
                along.push_back(v);
        return along;
    };
    guide.Going = [](TComponent* c) { ZeqForgetGuide(dynamic_cast<TZeqDSGuide*>(c)); };
    RegisterDeleteRule(TZeqDSGuide::StaticClassInfo(), std::move(guide));
}

namespace {

// A data set's query or file: the fields it gives may change, so the
// automatic variables of the guides over it follow within the same edit
// (one step to undo).
template <typename Base>
class TDataSetSourceProperty : public Base {
public:
    using Base::Base;
    // The base sets the property first, so the change notice sees the new query or file; every
    // selected component that is a data set is then notified.
    void SetValue(const QString& text) override
    {
        Base::SetValue(text);
        for (int i = 0; i < this->PropCount(); ++i)
            if (auto* set = dynamic_cast<TDataSet*>(this->GetComponent(i)))
                ZeqDataSetChanged(set);
    }
};

} // namespace

void ZeqDataSetChanged(TDataSet* dataSet)
{
    // Nothing happens for a null or unowned data set, or for one that is not in design state.
    TComponent* root = dataSet ? dataSet->Owner() : nullptr;
    if (!root || !dataSet->HasState(csDesigning))
        return;
    // The pages first: rebuilding a list frees variables of the form.
    std::vector<TZeqPage*> pages;
    for (TComponent* c : root->ComponentList()) {
        auto* page = dynamic_cast<TZeqPage*>(c);
        if (!page)
            continue;
        const auto& guides = page->DataSourceList();
        // A page counts when any of its guides has a data source that reads this data set; guides
        // without a data source are skipped.
        if (std::any_of(guides.begin(), guides.end(), [dataSet](TZeqDSGuide* g) {
                return g->DataSource() && g->DataSource()->DataSet() == dataSet;
            }))
            pages.push_back(page);
    }
    for (TZeqPage* page : pages)
        page->UpdateVarList();
}

// The data components' file names and queries: typed, or edited in a dialog.
void RegisterDataEditors()
{
    // Makes a factory for a file name editor with the given dialog filter, wrapped so that the
    // data set change notice follows each edit.
    auto fileName = [](const QString& filter) -> TPropertyEditorFactory {
        return [filter](IDesigner* d, std::vector<TPersistent*> list, const TPropInfo& p) {
            auto editor = std::make_unique<TDataSetSourceProperty<TFileNameProperty>>(d, std::move(list), p);
            editor->SetFilter(filter);
            return std::unique_ptr<TPropertyEditor>(std::move(editor));
        };
    };
    RegisterPropertyEditor(TTypeKind::tkString, TSQLiteDataSet::StaticClassInfo(), QStringLiteral("DatabaseName"),
                           fileName(QStringLiteral("SQLite databases (*.db *.sqlite *.sqlite3);;All files (*)")));
    RegisterPropertyEditor(TTypeKind::tkString, TMemDataSet::StaticClassInfo(), QStringLiteral("FileName"),
                           fileName(QStringLiteral("CSV files (*.csv);;All files (*)")));
    // SQL text edits use the same wrapper, so the guides over these data sets follow a changed
    // query.
    RegisterPropertyEditor(TTypeKind::tkString, TSQLiteDataSet::StaticClassInfo(), QStringLiteral("SQL"),
                           PropertyEditorOf<TDataSetSourceProperty<TTextProperty>>());
    RegisterPropertyEditor(TTypeKind::tkString, TQtSqlDataSet::StaticClassInfo(), QStringLiteral("SQL"),
                           PropertyEditorOf<TDataSetSourceProperty<TTextProperty>>());
}

} // namespace kiv
