/*
 * Implements the report component and its run driver. Run calls InitReport, which saves the shared
 * printer and the page setup, prompts, and builds the output. ProcessReport is then called while
 * FPrinting is true. Each call either steps the group page's Process, or closes a pass and starts
 * the next through Process, until EndReport restores setup and printer and EndRun clears the run
 * state. Problems seen during a run are collected by AddRunProblem, and a recorded FExceptionText
 * turns the run into an exception after the loop. The rest handles design-time sizing and
 * minimizing, the extra streamed properties and the AutoRun posted after loading.
 */
#include "report/ZeqRep.h"
#include "report/ZeqRepShared.h"

#include "output/KivView.h"
#include "output/KivFile.h"
#include "output/KivPSet.h"
#include "output/KivUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/StringTable.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"
#include "report/KivPage.h"
#include "report/KivRtfC.h"
#include "report/ZeqConst.h"
#include "report/ZeqDest.h"
#include "report/ZeqRtf.h"
#include "report/ZeqStat.h"
#include "report/ZeqUtil.h"

#include <algorithm>
#include <optional>

namespace kiv {

using namespace zeqrep;

namespace {

// Names in TAlign order, so an index into Names is the enum's integer value; used to stream SAlign
// by identifier.
const TEnumInfo& AlignInfo()
{
    static const TEnumInfo info{QStringLiteral("TAlign"),
                                {QStringLiteral("alNone"), QStringLiteral("alTop"), QStringLiteral("alBottom"),
                                 QStringLiteral("alLeft"), QStringLiteral("alRight"), QStringLiteral("alClient")}};
    return info;
}

} // namespace

// When set, CustomPrompt and CustomStatus take the place of the built-in prompt dialog and status
// window, and ZeqDesignCreate is called for each report created in design mode.
TZeqOverrideEvent CustomPreview = nullptr;
TZeqOverridePromptEvent CustomPrompt = nullptr;
TZeqOverrideEvent CustomStatus = nullptr;
TZeqDesignCreate ZeqDesignCreate = nullptr;

const TClassInfo& TZeqNoScaleBtn::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqNoScaleBtn>(QStringLiteral("TZeqNoScaleBtn"), &TSpeedButton::StaticClassInfo());
    return info;
}

namespace {
// Per-thread count of live TZeqAutoRunHold objects; while any exists, a report being loaded does
// not post its AutoRun.
thread_local int AutoRunHolds = 0;
} // namespace

// Holds nest: each constructor adds one and each destructor removes one, so Held stays true until
// the outermost hold ends.
TZeqAutoRunHold::TZeqAutoRunHold() { ++AutoRunHolds; }
TZeqAutoRunHold::~TZeqAutoRunHold() { --AutoRunHolds; }
bool TZeqAutoRunHold::Held() { return AutoRunHolds > 0; }

TZeqRtfFile* ZeqNewRtfFile(const QString& fileName, TZeqPageSetup& pageSetup)
{
    // The unique_ptr owns the file until SetPageSetup returns, so a throw there frees it; the
    // caller then owns the raw pointer and releases it with ZeqFreeRtfFile, which accepts null.
    auto rtf = std::make_unique<TZeqRtfFile>(fileName);
    rtf->SetPageSetup(pageSetup);
    return rtf.release();
}

void ZeqFreeRtfFile(TZeqRtfFile* rtf) noexcept
{
    if (!rtf)
        return;
    rtf->Cancel();
    delete rtf;
}

const TEnumInfo& ZeqOutputTypeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqOutputType"), {QStringLiteral("otNormal"), QStringLiteral("otRichText")}};
    return info;
}

const TEnumInfo& ZeqDataRangeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqDataRange"),
                                {QStringLiteral("drAllRecords"), QStringLiteral("drSingleRecord")}};
    return info;
}

// ===========================================================================
// TZeqReport

struct TZeqReport::TSavedPrinter {
    // The printer's device, driver and port as GetPrinter gave them, and a copy of its device
    // mode.
    QString Device, Driver, Port;
    TDeviceMode Mode;
};

const TClassInfo& TZeqReport::StaticClassInfo()
{
    // No property of the report has a stored default: all are written.
    static const TClassInfo info =
        TClassBuilder<TZeqReport>(QStringLiteral("TZeqReport"), &TScrollBox::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("Minimized"), &TZeqReport::Minimized, &TZeqReport::SetMinimized)
            .Bool(QStringLiteral("Prompt"), &TZeqReport::Prompt, &TZeqReport::SetPrompt)
            .Bool(QStringLiteral("AutoRun"), &TZeqReport::AutoRun, &TZeqReport::SetAutoRun)
            .Event(QStringLiteral("OnPromptPrint"), [](TZeqReport& r) -> TEventBase& { return r.OnPromptPrint; })
            .Event(QStringLiteral("OnBeforePrint"), [](TZeqReport& r) -> TEventBase& { return r.OnBeforePrint; })
            .Event(QStringLiteral("OnAfterPrint"), [](TZeqReport& r) -> TEventBase& { return r.OnAfterPrint; })
            .Bool(QStringLiteral("SuppressStatus"), &TZeqReport::SuppressStatus, &TZeqReport::SetSuppressStatus);
    return info;
}

static const TClassRegistration registerReport(TZeqReport::StaticClassInfo());

// PixelsPerInch starts at the screen's; Loaded resets it to the screen's in design mode and
// range-checks a stored value otherwise.
TZeqReport::TZeqReport(TComponent* owner) : TScrollBox(owner), FPixelsPerInch(Screen().PixelsPerInch())
{
    TScrollBox::SetBounds(0, 0, 400, 200);
    SetVisible(false);
    // Design mode is taken from either the report or its owner.
    const bool designing = HasState(csDesigning) || (owner && owner->HasState(csDesigning));
    if (designing && ZeqDesignCreate)
        ZeqDesignCreate(this);
}

TZeqReport::~TZeqReport() = default;

// A run changes the shared printer (its page setup, OnNewPage); the next
// run, of this report or another, starts from the printer as it was.
void TZeqReport::SavePrinter()
{
    // Any earlier saved state is dropped first, so a run with no printers, or one started while
    // printing, restores nothing.
    FSavedPrinter.reset();
    TPrinter& printer = Printer();
    if (!printer.HasPrinters() || printer.Printing())
        return;
    auto saved = std::make_unique<TSavedPrinter>();
    TDeviceMode* mode = nullptr;
    printer.GetPrinter(saved->Device, saved->Driver, saved->Port, mode);
    // Without a device mode nothing is saved, and RestorePrinter then does nothing.
    if (!mode)
        return;
    saved->Mode = *mode;
    FSavedPrinter = std::move(saved);
}

void TZeqReport::RestorePrinter() noexcept
{
    // Moved out first, so the saved state is used at most once; every error is swallowed because
    // this runs from EndReport during cleanup.
    std::unique_ptr<TSavedPrinter> saved = std::move(FSavedPrinter);
    if (!saved)
        return;
    try {
        TPrinter& printer = Printer();
        // A printer that began printing meanwhile is left as it is.
        if (!printer.Printing())
            printer.SetPrinter(saved->Device, saved->Driver, saved->Port, &saved->Mode);
    } catch (...) {
    }
}

void TZeqReport::BeforeDestruction()
{
    // Set before the designer is freed, so PositionButtons and GetAllowDelete treat the report as
    // going during teardown.
    FKivDestroying = true;
    FRepDesign.reset();
    TScrollBox::BeforeDestruction();
}

bool TZeqReport::GetAllowDelete() const
{
    // Deletion is free at run time, during destruction, or for a report with no parent; only a
    // placed design-time report asks first.
    return !Designing() || FKivDestroying || HasState(csDestroying) || !Parent();
}

void TZeqReport::ValidateDelete()
{
    if (GetAllowDelete())
        return;
    // Abort raises the silent exception that cancels the delete.
    if (MessageBox(LoadStr(SZeqDeleteReport), LoadStr(SZeqDeleteCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
        Abort();
}

void TZeqReport::SetExceptionText(const QString& value, bool shown)
{
    // Only the first error of a run is kept; Run clears it when it starts.
    if (!FExceptionText.isEmpty())
        return;
    FExceptionText = value;
    FExceptionShown = shown;
}

void TZeqReport::AddRunProblem(const QString& text)
{
    // Empty texts and duplicates are skipped, so each problem is listed once, in the order first
    // seen.
    if (!text.isEmpty() && !FRunProblems.contains(text))
        FRunProblems << text;
}

void TZeqReport::InsertPage(TZeqPage* page)
{
    // The newest page becomes FPage; FreeNotification lets Notification drop it when it is freed.
    AddToList(FPages, page);
    page->SetReport(this);
    FreeNotification(page);
    FPage = page;
}

void TZeqReport::RemovePage(TZeqPage* page)
{
    RemoveFromList(FPages, page);
    if (page && page->Report() == this)
        page->SetReport(nullptr);
    // FPage is cleared whichever page is removed.
    FPage = nullptr;
}

void TZeqReport::Notification(TComponent* component, TOperation operation)
{
    TScrollBox::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    // References to freed components are cleared; a page still listed goes through RemovePage so
    // its back reference to the report goes as well.
    if (component == FStatusWin)
        FStatusWin = nullptr;
    if (auto page = dynamic_cast<TZeqPage*>(component); page && InList(FPages, page))
        RemovePage(page);
    else if (component == FPage)
        FPage = nullptr;
}

void TZeqReport::ToolAddPage(TPersistent*)
{
    // The page is owned by the report's owner and parented to the report; a failure while placing
    // or naming it frees it and rethrows, leaving no half-made page.
    auto page = new TZeqGrouppage(Owner());
    try {
        page->SetParent(this);
        ZeqAutoSetComponentName(page, QStringLiteral("ReportPage"), false);
        page->SetCaption(QStringLiteral(" "));
        page->SetOrder(int(FPages.size()));
    } catch (...) {
        page->Free();
        throw;
    }
}

void TZeqReport::PositionButtons()
{
    // Nothing is laid out while the report is being destroyed.
    if (FKivDestroying)
        return;
    if (FPage)
        FPage->SetBounds(FPage->Left(), FPage->Top(), FPage->Width(), FPage->Height());
    if (Designing() && FRepDesign)
        FRepDesign->RepositionButtons();
}

void TZeqReport::Redraw() {}

void TZeqReport::SetBounds(int left, int top, int width, int height)
{
    // While streaming, bounds are applied without being recorded, so loading does not overwrite
    // the normal and minimized places read in DefineProperties.
    if (StreamBusy()) {
        TScrollBox::SetBounds(left, top, width, height);
        return;
    }
    // A minimized report keeps a fixed 82 by 44 size and records only its position; otherwise the
    // full rectangle is recorded for restoring.
    if (FMinimized) {
        TScrollBox::SetBounds(left, top, 82, 44);
        FMLeft = left;
        FMTop = top;
    } else {
        TScrollBox::SetBounds(left, top, width, height);
        FSLeft = left;
        FSTop = top;
        FSWidth = width;
        FSHeight = height;
    }
    PositionButtons();
}

void TZeqReport::SetMinimized(bool value)
{
    // While streaming the value is always stored but nothing else happens, so loading never moves
    // the report.
    if (value == FMinimized && !StreamBusy())
        return;
    FMinimized = value;
    if (StreamBusy())
        return;
    if (FRepDesign)
        FRepDesign->SetMinMax();
    // Minimizing saves the full rectangle and alignment, then drops the alignment so the parent
    // does not stretch the 82 by 44 box.
    if (value) {
        FSLeft = Left();
        FSTop = Top();
        FSWidth = Width();
        FSHeight = Height();
        FSAlign = Align();
        SetAlign(TAlign::alNone);
        TScrollBox::SetBounds(FMLeft, FMTop, 82, 44);
        PositionButtons();
    } else {
        // Bounds are restored before the alignment, which may then resize the report again.
        TScrollBox::SetBounds(FSLeft, FSTop, FSWidth, FSHeight);
        SetAlign(FSAlign);
    }
    if (FPage)
        FPage->DesignerModified();
    PositionButtons();
}

void TZeqReport::SetPixelsPerInch(int value)
{
    if (value == FPixelsPerInch)
        return;
    FPixelsPerInch = value;
    if (FPage)
        FPage->Redraw();
    Redraw();
}

void TZeqReport::SetParent(TWinControl* parent)
{
    TScrollBox::SetParent(parent);
    // Posted rather than called, so the page is made after parenting finishes; the handler checks
    // again that no page exists yet.
    if (Designing() && parent)
        PostMessage(Handle(), ZM_CREATEPAGE);
}

void TZeqReport::WndProc(TMessage& message)
{
    switch (message.Msg) {
    // The report itself is never shown: a change that makes it visible is undone after the base
    // handling.
    case CM_VISIBLECHANGED:
        TScrollBox::WndProc(message);
        if (TControl::Visible())
            TControl::SetVisible(false);
        return;
    case ZM_CREATEPAGE:
        if (Designing() && !FPage && !HasState(csDestroying))
            ToolAddPage();
        return;
    case ZM_AUTORUN:
        // Only a due AutoRun runs; any run clears FAutoRunDue in InitReport, so a posted message
        // arriving afterwards does nothing.
        if (FAutoRunDue && !HasState(csDestroying))
            Guarded(this, [this] { Run(); });
        return;
    default: TScrollBox::WndProc(message);
    }
}

void TZeqReport::DefineProperties(TFiler& filer)
{
    TScrollBox::DefineProperties(filer);
    struct Entry {
        const char* Name;
        int TZeqReport::*Field;
    };
    // Extra integer fields streamed by name through member pointers; the last argument true has
    // each one always written.
    static const Entry ints[] = {{"PixelsPerInch", &TZeqReport::FPixelsPerInch},
                                 {"STop", &TZeqReport::FSTop},
                                 {"SLeft", &TZeqReport::FSLeft},
                                 {"SWidth", &TZeqReport::FSWidth},
                                 {"SHeight", &TZeqReport::FSHeight},
                                 {"MTop", &TZeqReport::FMTop},
                                 {"MLeft", &TZeqReport::FMLeft}};
    for (const Entry& e : ints) {
        int TZeqReport::*field = e.Field;
        filer.DefineProperty(
            QString::fromLatin1(e.Name), [this, field](TReader& r) { this->*field = r.ReadInteger(); },
            [this, field](TWriter& w) { w.WriteInteger(this->*field); }, true);
    }
    filer.DefineProperty(
        QStringLiteral("SAlign"),
        [this](TReader& r) {
            // An identifier not in AlignInfo leaves FSAlign unchanged.
            const int index = AlignInfo().IndexOf(r.ReadIdent());
            if (index >= 0)
                FSAlign = TAlign(index);
        },
        [this](TWriter& w) {
            const int index = int(FSAlign);
            // A value outside the name table is written as an empty identifier.
            w.WriteIdent(index >= 0 && index < int(AlignInfo().Names.size()) ? AlignInfo().Names[size_t(index)]
                                                                              : QString());
        },
        true);
    filer.DefineProperty(
        QStringLiteral("Version"),
        [this](TReader& r) {
            // Any other version identifier leaves FVersion as it was; writing always stores
            // vKiv1_0.
            if (r.ReadIdent().compare(QStringLiteral("vKiv1_0"), Qt::CaseInsensitive) == 0)
                FVersion = vKIV1_0;
        },
        [](TWriter& w) { w.WriteIdent(QStringLiteral("vKiv1_0")); }, true);
}

void TZeqReport::Loaded()
{
    TScrollBox::Loaded();
    // In design mode the report takes the screen's resolution and none of the checks below apply.
    if (Designing()) {
        SetPixelsPerInch(Screen().PixelsPerInch());
        if (FRepDesign)
            FRepDesign->SetMinMax();
        Redraw();
        return;
    }
    // what a page file holds: a resolution of 16 bits, every sheet side in 16-bit places
    if (FPixelsPerInch < 1 || FPixelsPerInch > UINT16_MAX)
        throw EReadError(QStringLiteral("Report %1: PixelsPerInch %2 is out of range (1 to %3)")
                             .arg(Name())
                             .arg(FPixelsPerInch)
                             .arg(UINT16_MAX));
    // Each page side must fit 16 bits at this resolution: e.g. a 10 in side at 4000 ppi is 40000
    // pixels, over 32767, and is refused. A side over 32767/254 in (about 129 in) is not checked
    // here.
    for (TZeqPage* page : FPages) {
        TZeqPageSetup& setup = page->PageSetup();
        for (const double side : {setup.Width(), setup.Height()}) {
            const double inches = setup.UM().ToIn(side, setup.Units());
            // a side no sheet has is the page's own fault, told when the page is loaded
            if (inches * 254 <= INT16_MAX && inches * FPixelsPerInch > INT16_MAX)
                throw EReadError(QStringLiteral("Report %1: PixelsPerInch %2 is out of range for page %3 (a side of %4 "
                                                "in at most %5 pixels)")
                                     .arg(Name())
                                     .arg(FPixelsPerInch)
                                     .arg(page->Name())
                                     .arg(inches)
                                     .arg(INT16_MAX));
        }
    }
    KeepFontPixels(*this, FPixelsPerInch);
    CheckFontSize(*this);
    // The run waits until the program that reads the form has it (its
    // handlers, data and outputs set): a posted message.
    if (FAutoRun && !TZeqAutoRunHold::Held()) {
        // FAutoRunDue marks the posted message as still wanted; a run started before it arrives
        // clears it.
        FAutoRunDue = true;
        PostMessage(Handle(), ZM_AUTORUN);
    }
}

// ---- The run driver

void TZeqReport::Run()
{
    // A run already in progress, or a report about to be freed, ignores the call.
    if (FPrinting || FreePending())
        return;
    FExceptionText.clear();
    FExceptionShown = false;
    // A run into a file (page file or RTF document) replaces the earlier
    // file only when it went to its end: a run that an error ended leaves it
    // as it was.
    std::optional<TOutputSet> outputs;
    // FPrinting stays true until EndReport; each ProcessReport call is one step. A step that
    // throws has already ended the run, and its error leaves Run at once.
    if (InitReport()) {
        if (WritesFile())
            outputs.emplace();
        while (FPrinting)
            ProcessReport();
    }
    // An error recorded through SetExceptionText but not thrown still fails the run here, before
    // any file is committed.
    if (!FExceptionText.isEmpty()) {
        AddRunProblem(FExceptionText);
        throw Exception(FExceptionText);
    }
    // Files are committed only after a run with no recorded error; a failing commit is itself
    // recorded as a run problem.
    if (outputs) {
        try {
            outputs->Commit();
        } catch (...) {
            AddRunProblem(ErrorText(std::current_exception()));
            throw;
        }
    }
}

bool TZeqReport::WritesFile() const
{
    // Decided from the page of the current run, so it is false before InitReport has set
    // FGroupPage.
    const TZeqGrouppage* page = FGroupPage;
    return page && (page->OutputType() == otRichText || page->PageSetup().Destination() == destFile);
}

void TZeqReport::AbortReport()
{
    // Only a request to the first page; the run ends at a later step.
    if (FPrinting && !FPages.empty())
        FPages.front()->SetAbortPrinting(true);
}

void TZeqReport::UpdateStatus(int)
{
    // Lets the application handle its messages between steps, unless status is suppressed.
    if (!FSuppressStatus)
        Application().ProcessMessages();
}

void TZeqReport::StartRun()
{
    // The report and its page stay alive until the run has ended: a host
    // window closed from inside the message pump goes afterwards.
    if (!FKept) {
        Keep();
        FKept = true;
    }
    // Every error shown while the run is in progress is one of its problems.
    FRunProblems.clear();
    ZeqRunStarted();
    // The application's exception handler is wrapped once per run and restored by EndRun. The
    // wrapper records the message, then passes the error to the saved handler, or shows it when
    // there is none.
    if (!FWatchingErrors) {
        FWatchingErrors = true;
        FSavedOnException = Application().OnException;
        Application().OnException = [this](TPersistent* sender, const Exception& error) {
            AddRunProblem(error.Message());
            if (FSavedOnException)
                FSavedOnException(sender, error);
            else
                Application().ShowException(error);
        };
    }
}

void TZeqReport::EndRun()
{
    // All run fields are cleared before the page and report are released, so that releasing them
    // comes last.
    TZeqGrouppage* page = FGroupPage;
    FGroupPage = nullptr;
    FPrinting = false;
    FInStep = false;
    if (FWatchingErrors) {
        FWatchingErrors = false;
        Application().OnException = std::move(FSavedOnException);
        FSavedOnException = nullptr;
    }
    if (page)
        page->Unkeep();
    if (FKept) {
        FKept = false;
        Unkeep();
    }
}

bool TZeqReport::InitReport()
{
    // Any run takes the place of one AutoRun asked for.
    FAutoRunDue = false;
    if (FPrinting || FreePending())
        return false;
    bool result = true;
    // FPrinting is set before StartRun, so a second call that arrives through the message pump
    // returns early.
    FPrinting = true;
    StartRun();
    try {
        TZeqGrouppage* page = FPages.empty() ? nullptr : dynamic_cast<TZeqGrouppage*>(FPages.front());
        // Without a group page as first page the run ends at once and reports that it did not run.
        if (!page) {
            EndReport();
            return false;
        }
        FGroupPage = page;
        page->Keep();
        page->SetAbortAsked(false);
        FPrintTo.reset();
        FPass = 0;
        // A copy of the page setup, put back by EndReport, so changes from the prompt or the run
        // do not outlast it.
        FSaveSetup = std::make_unique<TZeqPageSetup>();
        FSaveSetup->Assign(page->PageSetup());
        // Two passes when TwoPass is set: the first writes nowhere (see Process). RTF output is
        // cut back to one pass below.
        FPassCount = page->TwoPass() ? 2 : 1;
        TZeqPageSetup& setup = page->PageSetup();
        // In design mode the prompt is shown unless previewing, and a preview always goes to the
        // screen; EndReport puts FPrompt back.
        if (Designing()) {
            if (!Printer().Printing())
                setup.LoadSettings();
            FSavePrompt = FPrompt;
            FPrompt = !FDesignPreview;
            if (FDesignPreview)
                setup.SetDestination(destScreen);
        }
        // Another job is already using the shared printer.
        if (Printer().Printing())
            throw Exception(LoadStr(SZeqPrinterBusy));
        SavePrinter();
        if (page->OutputType() == otNormal) {
            // Any failure while building the page output becomes the generic could-not-run error.
            try {
                FPrintTo = std::make_unique<TKivOutput>();
                FPrintTo->SetPixelsPerInchX(FPixelsPerInch);
                FPrintTo->SetPixelsPerInchY(FPixelsPerInch);
            } catch (...) {
                throw Exception(LoadStr(SZeqCouldNotRun));
            }
        }
        KivResetPrinter();
        setup.LoadSettings();
        if (FPrompt)
            result = PromptPrint(page);
        // A custom size and its height and width are put back after CopySettings.
        if (setup.Size() == psCustom) {
            const double height = setup.Height(), width = setup.Width();
            setup.CopySettings();
            setup.SetSize(psCustom);
            setup.SetHeight(height);
            setup.SetWidth(width);
        } else {
            setup.CopySettings();
        }
        if (FPrintTo) {
            setup.GetKivPrinterSetup(FPrintTo->KivPrinterSetup());
            FPrintTo->KivPrinterSetup().SetData();
        }
        if (page->OutputType() == otRichText)
            FPassCount = 1;
        // A run to a file needs the file's name before anything is made.
        if (result && page->OutputType() == otNormal && setup.Destination() == destFile &&
            page->KivFileName().trimmed().isEmpty())
            throw Exception(QStringLiteral("The run goes to a file, but no file name is given (KivFileName of %1)")
                                .arg(page->Name()));
        // A refused prompt ends the run quietly; Run sees no error and returns normally.
        if (!result)
            EndReport();
    } catch (...) {
        AddRunProblem(ErrorText(std::current_exception()));
        try {
            EndReport();
        } catch (...) {
        }
        throw;
    }
    return result;
}

void TZeqReport::ProcessReport()
{
    // FInStep ignores a step entered from the message pump while another step runs, as well as
    // calls after the run has ended.
    if (!FPrinting || FInStep || !FGroupPage)
        return;
    FInStep = true;
    TZeqGrouppage* page = FGroupPage;
    try {
        // While the page is still generating, one step is one call of its Process.
        if (page->Printing()) {
            // A host window that is going: generation stops, what was made is kept.
            if (FreePending() || page->FreePending())
                page->SetAbortPrinting(true);
            page->Process();
            FInStep = false;
            return;
        }
        // A pass has ended. A cancelled job aborts the output and discards the page file;
        // otherwise the document is ended. A cancel also sets FPass to FPassCount, so no further
        // pass starts.
        if (FPass > 0) {
            page->EndReport();
            if (FCancelPrintJob && FPrintTo) {
                // A discarded report leaves no page file behind.
                if (TKivKivFile* file = FPrintTo->KivFile())
                    file->SetCreateFile(false);
                FPrintTo->Abort();
                page->DiscardKivFile();
            } else {
                page->EndDoc();
            }
            page->PageEnd();
            if (FCancelPrintJob)
                FPass = FPassCount;
            AfterPrint();
        }
        // An abort in the first pass of two ends the run.
        if (FPass < FPassCount && FPrinting && !page->AbortAsked())
            Process();
        else
            EndReport();
    } catch (...) {
        // A run that fails part-way still ends: setup restored, data closed,
        // output freed, Printing false; then the caller gets the error.
        FInStep = false;
        AddRunProblem(ErrorText(std::current_exception()));
        try {
            EndReport();
        } catch (...) {
        }
        throw;
    }
    FInStep = false;
}

void TZeqReport::Process()
{
    TZeqGrouppage* page = FGroupPage;
    if (!page)
        return;
    // FPass counts from 1; with two passes, pass 1 goes to kdNoWhere and pass 2 to the page file.
    ++FPass;
    BeforePrint();
    const TZeqPageSetup& setup = page->PageSetup();
    const TZeqDestination dest = setup.Destination();
    // A status window is shown for RTF, printer or file output, for a modal preview, and for the
    // first of two passes.
    const bool statusWindow =
        page->OutputType() == otRichText || dest == destPrinter || dest == destFile ||
        (dest == destScreen && setup.PreviewSettings().ModalPreview() == mpModal) || (page->TwoPass() && FPass == 1);
    if (!FSuppressStatus && statusWindow) {
        if (CustomStatus)
            CustomStatus(page);
        else
            ShowStatusWindow(page);
    }
    page->SetPrintTo(FPrintTo.get());
    page->PageStart();
    FCancelPrintJob = false;
    if (page->OutputType() == otNormal && FPrintTo)
        FPrintTo->SetDestination(page->TwoPass() && FPass == 1 ? kdNoWhere : kdKivFile);
    // A page that does not start ends its pass and the whole run at once.
    if (page->InitReport()) {
        page->BeginDoc();
        page->StartReport();
    } else {
        page->PageEnd();
        AfterPrint();
        EndReport();
    }
}

// The status window follows the page beside the application's own
// OnUpdateStatus; it is reached through its handle, so a freed window is
// never called.
void TZeqReport::ShowStatusWindow(TZeqGrouppage* page)
{
    // Any earlier window is closed first, so at most one status window is open.
    CloseStatusWindow();
    auto window = new TFormPrintStatus(&Application());
    SetReference(FStatusWin, static_cast<TForm*>(window));
    window->SetReport(this);
    const HWND handle = window->Handle();
    // The callback holds only the handle, never the window pointer.
    page->StatusWindowUpdate = [handle](TZeqPage* p, TZeqStatus stat) {
        if (auto w = dynamic_cast<TFormPrintStatus*>(Application().FindControl(handle)))
            w->UpdateStatus(p, stat);
    };
    window->Show();
    Application().ProcessMessages();
}

// A status window still open when the run ends (the pass never reached its
// end notification) closes with the run.
void TZeqReport::CloseStatusWindow()
{
    // The window is finished with the run's page; FGroupPage is still set when EndReport calls
    // this.
    if (auto window = dynamic_cast<TFormPrintStatus*>(FStatusWin))
        window->Finish(FGroupPage);
    SetReference(FStatusWin, static_cast<TForm*>(nullptr));
}

void TZeqReport::EndReport()
{
    TZeqGrouppage* page = FGroupPage;
    // Cleanup order: status window, page setup, page data, output, printer, then run state;
    // steps.Finish is called only after EndRun.
    TSteps steps;
    steps.Run([&] { CloseStatusWindow(); });
    steps.Run([&] {
        if (FSaveSetup) {
            // Moved out, so the saved setup is put back at most once.
            std::unique_ptr<TZeqPageSetup> saved = std::move(FSaveSetup);
            if (page)
                page->PageSetup().Assign(*saved);
        }
    });
    if (Designing())
        FPrompt = FSavePrompt;
    if (page) {
        steps.Run([&] { page->UnInitReport(); });
        // The page drops its pointer to the output before the output is freed.
        page->SetPrintTo(nullptr);
    }
    steps.Run([&] { FPrintTo.reset(); });
    RestorePrinter();
    EndRun();
    steps.Finish();
}

bool TZeqReport::PromptPrint(TZeqPage* page)
{
    // A handler decides instead of the dialog, OnPromptPrint before the global CustomPrompt;
    // result starts false, so a handler that sets nothing refuses.
    if (OnPromptPrint || CustomPrompt) {
        bool result = false;
        try {
            if (OnPromptPrint)
                Fire(OnPromptPrint, page, result);
            else
                CustomPrompt(page, result);
        } catch (...) {
            // A failing prompt is no refusal: shown, and the run's error, as a
            // failing band handler's; the silent abort stays a refusal.
            const std::exception_ptr error = std::current_exception();
            const QString text = ErrorText(error);
            Application().HandleException(error, this);
            if (!text.isEmpty())
                SetExceptionText(text, true);
            return false;
        }
        return result;
    }
    // The built-in dialog edits the page's setup in place and only OK runs the report; the dialog
    // is freed on every path.
    auto prompt = new TZeqReportDestination(&Application());
    TModalResult result = mrCancel;
    try {
        prompt->PageSetup = &page->PageSetup();
        result = prompt->ShowModal();
    } catch (...) {
        prompt->Free();
        throw;
    }
    prompt->Free();
    return result == mrOk;
}

void TZeqReport::BeforePrint()
{
    FireShown(OnBeforePrint, this);
}

void TZeqReport::AfterPrint()
{
    FireShown(OnAfterPrint, this);
}

} // namespace kiv
