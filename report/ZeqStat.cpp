/*
 * Builds the run's status dialog in code: a panel holding a wait label, a page caption, a
 * page-number panel, a stop button and a progress meter, then binds its events by name before
 * DoCreate and Show. The running page's notifications reach UpdateStatus, which refreshes the text
 * and meter and hands the end of the pass to Finish. Closing is the shared switch: Finish sets it,
 * and FormClose then frees the window, while any other close is refused and turned into the stop
 * question. FReport is followed through Notification, so AskAbort reads it afresh after the
 * question.
 */
#include "report/ZeqStat.h"

#include "output/KivUtil.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/StringTable.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqConst.h"
#include "report/ZeqRep.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

template <typename T>
T* Make(TWindowForm* form, TWinControl* parent, const QString& name, int left, int top, int width, int height)
{
    // The form owns each control and frees it with itself; the parent only decides where it is
    // drawn.
    auto c = new T(form);
    c->SetName(name);
    c->SetBounds(left, top, width, height);
    c->SetParent(parent);
    return c;
}

void BoldArial(TControl* control, int height)
{
    control->Font().SetName(QStringLiteral("Arial"));
    control->Font().SetHeight(height);
    control->Font().SetStyle(fsBold);
}

} // namespace

const TClassInfo& TFormPrintStatus::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TFormPrintStatus>(QStringLiteral("TFormPrintStatus"), &TWindowForm::StaticClassInfo());
    return info;
}

TFormPrintStatus::TFormPrintStatus(TComponent* owner) : TWindowForm(owner)
{
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font().SetName(QStringLiteral("Arial"));
    Font().SetHeight(-13);
    SetClientSize(302, 131);

    Panel1 = Make<TPanel>(this, this, QStringLiteral("Panel1"), 0, 0, 302, 131);
    Panel1->SetAlign(TAlign::alClient);
    Panel1->SetBevelInner(bvLowered);
    Panel1->SetBevelWidth(2);
    lbWait = Make<TLabel>(this, Panel1, QStringLiteral("lbWait"), 16, 16, 271, 19);
    BoldArial(lbWait, -16);
    lbPage = Make<TLabel>(this, Panel1, QStringLiteral("lbPage"), 42, 60, 45, 19);
    lbPage->SetAlignment(TAlignment::taRightJustify);
    BoldArial(lbPage, -16);
    pagenumber = Make<TPanel>(this, Panel1, QStringLiteral("pagenumber"), 92, 58, 81, 23);
    pagenumber->SetBevelOuter(bvNone);
    pagenumber->SetCaption(QStringLiteral("1"));
    BoldArial(pagenumber, -17);
    Abortbutton = Make<TButton>(this, Panel1, QStringLiteral("Abortbutton"), 180, 50, 109, 33);
    Abortbutton->SetDefault(true);
    LoadMeter = Make<TKivMeter>(this, Panel1, QStringLiteral("LoadMeter"), 16, 90, 271, 29);

    // Each handler is added under a name, and the events are then bound to those same names.
    Handlers().Add(QStringLiteral("FormCreate"), this, &TFormPrintStatus::FormCreate);
    Handlers().Add(QStringLiteral("FormShow"), this, &TFormPrintStatus::FormShow);
    Handlers().Add(QStringLiteral("FormClose"), this, &TFormPrintStatus::FormClose);
    Handlers().Add(QStringLiteral("abortbuttonClick"), this, &TFormPrintStatus::abortbuttonClick);
    OnCreate.Bind(Handlers(), QStringLiteral("FormCreate"));
    OnShow.Bind(Handlers(), QStringLiteral("FormShow"));
    OnClose.Bind(Handlers(), QStringLiteral("FormClose"));
    Abortbutton->OnClick.Bind(Handlers(), QStringLiteral("abortbuttonClick"));
    // DoCreate runs OnCreate, so FormCreate resets Closing before the window is first shown.
    DoCreate();
    Show();
}

void TFormPrintStatus::Notification(TComponent* component, TOperation operation)
{
    TWindowForm::Notification(component, operation);
    // Clearing the reference when the report is removed keeps AskAbort from reaching a report that
    // is gone.
    if (operation == TOperation::opRemove && component == FReport)
        FReport = nullptr;
}

void TFormPrintStatus::FormCreate(TPersistent*) { Closing = false; }

void TFormPrintStatus::FormShow(TPersistent*)
{
    lbPage->SetCaption(LoadStr(SZeqPageLabel));
    Abortbutton->SetCaption(LoadStr(SZeqAbort));
    SetCaption(LoadStr(SZeqPrintStatus));
}

void TFormPrintStatus::FormClose(TPersistent*, TCloseAction& action)
{
    // Closing is set only by Finish, so only the end of the pass frees the window here.
    if (Closing) {
        action = caFree;
        return;
    }
    // The close box asks, like the button; the window closes at the end of the pass.
    action = caNone;
    AskAbort();
}

void TFormPrintStatus::abortbuttonClick(TPersistent*) { AskAbort(); }

void TFormPrintStatus::UpdateStatus(TZeqPage* page, TZeqStatus stat)
{
    if (!page)
        return;
    // Any other status leaves the wait text as it was.
    if (stat == zsPrinting)
        lbWait->SetCaption(LoadStr(SZeqPrintingWait));
    else if (stat == zsGenerating)
        lbWait->SetCaption(LoadStr(SZeqGeneratingWait));
    pagenumber->SetCaption(QString::number(page->PageNumber()));
    const float percent = page->PercentDone();
    // NaN or infinity shows 0, and the clamp keeps Round within range; for example, 42.6 shows 43.
    LoadMeter->SetProgress(std::isfinite(percent) ? Round(std::clamp(double(percent), -1e9, 1e9)) : 0);
    if (stat == zsEnd)
        Finish(page);
}

void TFormPrintStatus::Finish(TZeqPage* page)
{
    // Clears the page's StatusWindowUpdate link before the window goes away.
    if (page)
        page->StatusWindowUpdate = nullptr;
    // A second Finish does nothing; Closing is set before Close so that FormClose frees the window
    // instead of asking.
    if (Closing)
        return;
    Closing = true;
    Close();
}

void TFormPrintStatus::AskAbort()
{
    TZeqReport* report = FReport;
    if (!report)
        return;
    const int answer = KivAskAbort();
    // The report may have ended (or gone) while the question was open.
    report = FReport;
    if (!report)
        return;
    // A group page, when there is one, is the page that gets stopped.
    TZeqPage* page = report->GroupPage() ? report->GroupPage() : report->Page();
    // Yes cancels the whole print job and also stops the page; No stops only the page; any other
    // answer changes nothing.
    switch (answer) {
    case IDYES:
        report->SetCancelPrintJob(true);
        if (page)
            page->SetAbortPrinting(true);
        break;
    case IDNO:
        if (page)
            page->SetAbortPrinting(true);
        break;
    default:
        break;
    }
}

} // namespace kiv
