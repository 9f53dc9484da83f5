/*
 * Builds the destination prompt in code and carries values between it and a page setup. The
 * constructor creates every control, registers the handlers by name and binds the events to those
 * names. FormShow copies PageSetup into the controls, the range buttons switch the page edits on
 * and off, and btnPrintClick checks the edits and writes them back. PageSetup must be set before
 * the prompt is shown; while it is null, FormShow sets only captions and Print does nothing.
 */
#include "report/ZeqDest.h"

#include "platform/rtl/StringTable.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "report/PSetup.h"
#include "report/ZeqConst.h"
#include "report/ZeqUtil.h"

namespace kiv {

namespace {

// The form owns the new control and Parent only holds it on screen. Bounds are set before the
// parent is.
template <typename T>
T* Make(TWindowForm* form, TWinControl* parent, const QString& name, int left, int top, int width, int height)
{
    auto c = new T(form);
    c->SetName(name);
    c->SetBounds(left, top, width, height);
    c->SetParent(parent);
    return c;
}

// The whole number of an edit, trailing blanks removed; with BlankIsZero an
// empty or blank edit reads 0 (and shows it). Raises EConvertError for any
// other text and for a number below 0 or above High.
int32_t EditNumber(TEdit* edit, int32_t high, bool blankIsZero)
{
    // A blank edit is rewritten to "0" before conversion, so the 0 also shows in the edit: "  "
    // reads 0, while "-3" reads -3 and fails the check below.
    if (blankIsZero && edit->Text().trimmed().isEmpty())
        edit->SetText(QStringLiteral("0"));
    const int32_t value = StrToInt(ZeqRightTrim(edit->Text()));
    // With High 99, "120" raises with the message "'120' is not a number from 0 to 99".
    if (value < 0 || value > high)
        throw EConvertError(QStringLiteral("'%1' is not a number from 0 to %2").arg(edit->Text()).arg(high));
    return value;
}

} // namespace

const TClassInfo& TZeqReportDestination::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqReportDestination>(QStringLiteral("TZeqReportDestination"),
                                             &TWindowForm::StaticClassInfo());
    return info;
}

// Opens as a centred dialog that stays on top, with the screen and all pages chosen. Both range
// edits start disabled to match the all-pages choice.
TZeqReportDestination::TZeqReportDestination(TComponent* owner) : TWindowForm(owner)
{
    SetBorderStyle(bsDialog);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    Font().SetName(QStringLiteral("Arial"));
    Font().SetHeight(-12);
    SetClientSize(366, 212);

    destgroup = Make<TGroupBox>(this, this, QStringLiteral("destgroup"), 8, 3, 143, 76);
    goPrinter = Make<TRadioButton>(this, destgroup, QStringLiteral("goPrinter"), 13, 21, 112, 20);
    goScreen = Make<TRadioButton>(this, destgroup, QStringLiteral("goScreen"), 13, 47, 112, 20);
    goScreen->SetChecked(true);

    rangegroup = Make<TGroupBox>(this, this, QStringLiteral("rangegroup"), 8, 92, 185, 101);
    rangeAll = Make<TRadioButton>(this, rangegroup, QStringLiteral("rangeAll"), 13, 22, 80, 17);
    rangePages = Make<TRadioButton>(this, rangegroup, QStringLiteral("rangePages"), 13, 45, 78, 17);
    rangeAll->SetChecked(true);
    lbFrom = Make<TLabel>(this, rangegroup, QStringLiteral("lbFrom"), 20, 70, 29, 15);
    lbFrom->SetAlignment(TAlignment::taRightJustify);
    StartRange = Make<TEdit>(this, rangegroup, QStringLiteral("StartRange"), 54, 68, 37, 23);
    StartRange->SetEnabled(false);
    lbTo = Make<TLabel>(this, rangegroup, QStringLiteral("lbTo"), 117, 70, 14, 15);
    lbTo->SetAlignment(TAlignment::taRightJustify);
    EndRange = Make<TEdit>(this, rangegroup, QStringLiteral("EndRange"), 136, 68, 37, 23);
    EndRange->SetEnabled(false);

    btnPrint = Make<TButton>(this, this, QStringLiteral("btnPrint"), 238, 13, 115, 33);
    btnPrint->SetDefault(true);
    btnCancel = Make<TButton>(this, this, QStringLiteral("btnCancel"), 238, 58, 115, 32);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    printersetup = Make<TButton>(this, this, QStringLiteral("printersetup"), 238, 102, 115, 33);
    CollatedCopies = Make<TCheckBox>(this, this, QStringLiteral("CollatedCopies"), 248, 176, 113, 17);
    lbCopies = Make<TLabel>(this, this, QStringLiteral("lbCopies"), 241, 148, 40, 15);
    lbCopies->SetAlignment(TAlignment::taRightJustify);
    Copies = Make<TEdit>(this, this, QStringLiteral("Copies"), 288, 146, 37, 23);

    Printsetup = new TPrinterSetupDialog(this);
    Printsetup->SetName(QStringLiteral("Printsetup"));

    // Each handler is registered under a name, and each event is then bound by that same name.
    Handlers().Add(QStringLiteral("FormShow"), this, &TZeqReportDestination::FormShow);
    Handlers().Add(QStringLiteral("btnPrintClick"), this, &TZeqReportDestination::btnPrintClick);
    Handlers().Add(QStringLiteral("printersetupClick"), this, &TZeqReportDestination::printersetupClick);
    Handlers().Add(QStringLiteral("rangeAllClick"), this, &TZeqReportDestination::rangeAllClick);
    Handlers().Add(QStringLiteral("rangePagesClick"), this, &TZeqReportDestination::rangePagesClick);
    OnShow.Bind(Handlers(), QStringLiteral("FormShow"));
    btnPrint->OnClick.Bind(Handlers(), QStringLiteral("btnPrintClick"));
    printersetup->OnClick.Bind(Handlers(), QStringLiteral("printersetupClick"));
    rangeAll->OnClick.Bind(Handlers(), QStringLiteral("rangeAllClick"));
    rangePages->OnClick.Bind(Handlers(), QStringLiteral("rangePagesClick"));
    // Runs only after every control and binding exists.
    DoCreate();
}

void TZeqReportDestination::FormShow(TPersistent*)
{
    goPrinter->SetCaption(LoadStr(SZeqPrinter));
    goScreen->SetCaption(LoadStr(SZeqScreen));
    rangeAll->SetCaption(LoadStr(SZeqAll));
    rangePages->SetCaption(LoadStr(SZeqPages));
    lbFrom->SetCaption(LoadStr(SZeqFrom));
    lbTo->SetCaption(LoadStr(SZeqTo));
    btnPrint->SetCaption(LoadStr(SZeqPrint));
    btnCancel->SetCaption(LoadStr(SZeqCancel));
    printersetup->SetCaption(LoadStr(SZeqPrinterSetup));
    lbCopies->SetCaption(LoadStr(SZeqCopies));
    CollatedCopies->SetCaption(LoadStr(SZeqCollate));
    SetCaption(LoadStr(SZeqReportDestination));
    destgroup->SetCaption(LoadStr(SZeqDestination));
    rangegroup->SetCaption(LoadStr(SZeqRange));
    // Without a page setup the captions are still set, and the controls keep what the constructor
    // gave them.
    if (!PageSetup)
        return;
    const bool printers = PageSetup->GetAnyPrinters();
    goPrinter->SetEnabled(printers);
    printersetup->SetEnabled(printers);
    // Any destination other than destPrinter shows as the screen.
    if (PageSetup->Destination() != destPrinter)
        goScreen->SetChecked(true);
    else
        goPrinter->SetChecked(true);
    // Both edits are cleared first, so a bound of 0 shows as an empty field, not "0".
    StartRange->SetText(QString());
    EndRange->SetText(QString());
    if (PageSetup->RangeStart() > 0)
        StartRange->SetText(QString::number(PageSetup->RangeStart()));
    if (PageSetup->RangeEnd() > 0)
        EndRange->SetText(QString::number(PageSetup->RangeEnd()));
    // A positive start or end selects Pages. Both at 0 leaves the choice as it was.
    if (PageSetup->RangeStart() > 0 || PageSetup->RangeEnd() > 0)
        rangePages->SetChecked(true);
    Copies->SetText(QString::number(PageSetup->Copies()));
    CollatedCopies->SetChecked(PageSetup->CollatedCopies());
    if (printers)
        PageSetup->LoadSettings();
}

void TZeqReportDestination::rangeAllClick(TPersistent*)
{
    StartRange->SetText(QString());
    EndRange->SetText(QString());
    StartRange->SetEnabled(false);
    EndRange->SetEnabled(false);
}

void TZeqReportDestination::rangePagesClick(TPersistent*)
{
    StartRange->SetEnabled(true);
    EndRange->SetEnabled(true);
    // Only empty fields get the defaults, so bounds filled in by FormShow stay.
    if (StartRange->Text().isEmpty())
        StartRange->SetText(QStringLiteral("1"));
    if (EndRange->Text().isEmpty())
        EndRange->SetText(QStringLiteral("0"));
}

void TZeqReportDestination::printersetupClick(TPersistent*)
{
    // Already not on top: there is no state to restore.
    if (!TopMost()) {
        Printsetup->Execute();
        return;
    }
    SetTopMost(false);
    // The on-top state is restored even when the dialog raises, and the error then passes on.
    try {
        Printsetup->Execute();
    } catch (...) {
        SetTopMost(true);
        throw;
    }
    SetTopMost(true);
}

void TZeqReportDestination::btnPrintClick(TPersistent*)
{
    if (!PageSetup)
        return;
    // Every number is read before anything is stored: a bad one leaves the
    // page setup as it was.
    int32_t rangeStart = 0, rangeEnd = 0;
    // With all pages chosen, the range stays 0 to 0 and the edits are not read.
    if (!rangeAll->Checked()) {
        rangeStart = EditNumber(StartRange, INT32_MAX, true);
        rangeEnd = EditNumber(EndRange, INT32_MAX, true);
    }
    // Copies has no blank-as-zero rule, so an empty Copies edit raises.
    const int32_t copies = EditNumber(Copies, ZeqMaxCopies, false);
    const bool printers = PageSetup->GetAnyPrinters();
    PageSetup->SetDestination(goPrinter->Checked() ? destPrinter : destScreen);
    PageSetup->SetRangeStart(rangeStart);
    PageSetup->SetRangeEnd(rangeEnd);
    // With printers, CopySettings runs after the destination and range are stored and before
    // copies and collation. LoadSettings runs after both. Without printers neither one runs.
    if (printers)
        PageSetup->CopySettings();
    PageSetup->SetCopies(TZeqPaperCopies(copies));
    PageSetup->SetCollatedCopies(CollatedCopies->Checked());
    if (printers)
        PageSetup->LoadSettings();
    // Not reached when a number fails, so the prompt then stays open.
    SetModalResult(mrOk);
}

} // namespace kiv
