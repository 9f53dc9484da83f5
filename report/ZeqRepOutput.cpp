/*
 * Handles the page's side of producing output: the page setup runs in inches between PageStart and
 * PageEnd, drawing is offset by Position and kept to the requested page range, and status goes to
 * the report, the viewer and the handlers. BeginDoc opens the document on PrintTo and may open a
 * preview; EndDoc closes it and sends the recorded page file to the printer or leaves it to the
 * viewer; DiscardKivFile drops a cancelled run and AbortGeneration stops one midway. FKivFileTaken
 * marks a page file that someone else owns, which the page then does not delete.
 */
#include "report/ZeqRep.h"
#include "report/ZeqRepShared.h"

#include "output/KivView.h"
#include "output/KivFile.h"
#include "output/KivPSet.h"
#include "output/KivUtil.h"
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

namespace kiv {

using namespace zeqrep;

// ---- Output hand-off and status

void TZeqPage::PageStart()
{
    SaveUnits = FPageSetup->Units();
    FPageSetup->SetUnits(unitInches);
}

// Restores the units saved by PageStart and the status handlers AbortGeneration put aside, after a
// last zsEnd status.
void TZeqPage::PageEnd()
{
    UpdateStatus(zsEnd);
    FPageSetup->SetUnits(SaveUnits);
    if (FStatusHandlersSaved) {
        OnUpdateStatus = FSavedOnUpdateStatus;
        OnUpdate = FSavedOnUpdate;
        FStatusHandlersSaved = false;
    }
}

// x = 10 with a 50-pixel left margin gives FxPos 60.
void TZeqPage::Position(int x, int y)
{
    FxPos = x + LeftMarginPixels();
    FyPos = y + TopMarginPixels();
}

// With range 3 to 5, pages 1 and 2 are skipped, and page 6 is skipped and marks printing aborted;
// a RangeEnd of 0 means no upper limit.
bool TZeqPage::GetPrintOk()
{
    if (FPgNum < FPageSetup->RangeStart())
        return false;
    if (FPageSetup->RangeEnd() != 0 && FPgNum > FPageSetup->RangeEnd()) {
        FAbortPrinting = true;
        return false;
    }
    return true;
}

void TZeqPage::MoveTo(int x, int y)
{
    if (FCanvas && GetPrintOk())
        FCanvas->MoveTo(x + FxPos, y + FyPos);
}

void TZeqPage::LineTo(int x, int y)
{
    if (FCanvas && GetPrintOk())
        FCanvas->LineTo(x + FxPos, y + FyPos);
}

void TZeqPage::FillRect(const TRect& rect)
{
    if (FCanvas && GetPrintOk())
        FCanvas->FillRect(TRect{rect.Left + FxPos, rect.Top + FyPos, rect.Right + FxPos, rect.Bottom + FyPos});
}

// Marks the file taken so the page no longer deletes it; returns nullptr, and marks nothing,
// without a PrintTo or a file.
TKivKivFile* TZeqPage::TakeKivFile()
{
    if (!FPrintTo || !FPrintTo->KivFile())
        return nullptr;
    FKivFileTaken = true;
    return FPrintTo->KivFile();
}

// Each handler's exception is shown and swallowed so the later ones still run; zsPrinting sent
// while output goes nowhere reaches OnUpdateStatus as zsNoWhere.
void TZeqPage::UpdateStatus(TZeqStatus stat)
{
    if (FReport)
        FReport->UpdateStatus(FPageNumber);
    if (FKivViewer)
        FKivViewer->UpdatePage();
    if (StatusWindowUpdate) {
        try {
            auto h = StatusWindowUpdate;
            h(this, stat);
        } catch (...) {
            ShowCurrent(this);
        }
    }
    if (OnUpdateStatus) {
        TZeqStatus s = stat;
        if ((s == zsPrinting || s == zsNoWhere) && FPrintTo && FPrintTo->Destination() == kdNoWhere)
            s = zsNoWhere;
        try {
            Fire(OnUpdateStatus, this, s);
        } catch (...) {
            ShowCurrent(this);
        }
    }
    if (OnUpdate) {
        try {
            Fire(OnUpdate, this);
        } catch (...) {
            ShowCurrent(this);
        }
    }
}

// The handlers are saved only on the first abort, so PageEnd restores the originals. A screen
// preview still recording is closed now, its file freed unless taken, and the rest of the pass
// goes nowhere.
void TZeqPage::AbortGeneration(TPersistent*)
{
    SetAbortPrinting(true);
    // The status handlers are let go for the rest of the pass and put back
    // when it ends.
    if (!FStatusHandlersSaved && (OnUpdateStatus || OnUpdate)) {
        FSavedOnUpdateStatus = OnUpdateStatus;
        FSavedOnUpdate = OnUpdate;
        FStatusHandlersSaved = true;
    }
    OnUpdateStatus.Clear();
    OnUpdate.Clear();
    StatusWindowUpdate = nullptr;
    if (FPageSetup->Destination() == destScreen && FPrintTo && FDocOpen &&
        FPrintTo->Destination() != kdNoWhere) {
        FPrintTo->EndDoc();
        TKivKivFile* file = FPrintTo->KivFile();
        FPrintTo->SetKivFile(nullptr);
        if (!FKivFileTaken)
            delete file;
        FPrintTo->SetDestination(kdNoWhere);
    }
    // The viewer stays open with the pages made so far.
    ForgetViewer();
}

// Counters restart at page 1; only normal output with a PrintTo gets PrintTo's canvas and
// settings.
void TZeqPage::BeginDoc()
{
    FPercentDone = 0;
    FPgNum = 1;
    FPageNumber = 1;
    FPagesPrinted = 0;
    FKivFileTaken = false;
    FDocOpen = true;
    if (FOutputType == otNormal && FPrintTo) {
        FCanvas = &FPrintTo->KivCanvas();
        FPrintTo->SetCreateFile(FPageSetup->Destination() == destFile);
        FPrintTo->SetFileName(FKivFileName);
        FPrintTo->SetDescription(FDescription);
        FPrintTo->SetPdfAuthor(FPdfAuthor);
        FPrintTo->SetPdfSubject(FPdfSubject);
        FPrintTo->OnPageRecorded = OnPageRecorded;
        FPrintTo->BeginDoc();
        if (FPrintTo->Destination() == kdKivFile)
            Preview();
        else if (FPrintTo->Destination() == kdNoWhere)
            FPageCount = 0;
    }
    UpdateStatus(zsBegin);
}

// The viewer belongs to the application unless, at run time, the settings ask for the form and the
// page has an owner; a modal viewer is shown by EndDoc.
void TZeqPage::Preview()
{
    if (FPageSetup->Destination() != destScreen)
        return;
    // A preview handler replaces the viewer and owns the page file, taken
    // through TakeKivFile or straight from PrintTo: the page never frees it.
    if (OnPreview) {
        FKivFileTaken = true;
        Fire(OnPreview, this);
        return;
    }
    if (CustomPreview) {
        FKivFileTaken = true;
        CustomPreview(this);
        return;
    }
    const TZeqPreviewSettings& settings = FPageSetup->PreviewSettings();
    TComponent* owner = &Application();
    if (!Designing() && settings.PreviewOwner() == poFormOwned && Owner())
        owner = Owner();
    auto* viewer = new TKivViewer(owner);
    SetReference(FKivViewer, viewer);
    if (settings.FormStyle() == pfsStayOnTop)
        viewer->SetStayOnTop(true);
    viewer->SetWindowState(settings.WindowState());
    viewer->SetZoom(settings.Zoom());
    viewer->SetKivFile(TakeKivFile());
    viewer->OnAbort = [this](TPersistent* sender) { AbortGeneration(sender); };
    viewer->SetGenerating(true);
    if (settings.ModalPreview() != mpModal)
        viewer->Show();
}

// Unhooks the abort handler and drops the reference without freeing the viewer.
void TZeqPage::ForgetViewer()
{
    if (FKivViewer)
        FKivViewer->OnAbort.Clear();
    SetReference<TKivViewer>(FKivViewer, nullptr);
}

void TZeqPage::DiscardKivFile()
{
    FDocOpen = false;
    FCanvas = nullptr;
    // A cancelled run's viewer goes, and with it the page file it shows.
    if (TKivViewer* viewer = FKivViewer) {
        // Detaching the file first leaves it to the viewer, so the PrintTo block below finds
        // nothing to delete.
        if (FPrintTo)
            FPrintTo->SetKivFile(nullptr);
        ForgetViewer();
        viewer->SetGenerating(false);
        viewer->Free();
    }
    if (FPrintTo) {
        TKivKivFile* file = FPrintTo->KivFile();
        FPrintTo->SetKivFile(nullptr);
        if (!FKivFileTaken)
            delete file;
    }
    FKivFileTaken = false;
}

void TZeqPage::EndDoc()
{
    if (!FDocOpen)
        return;
    FDocOpen = false;
    FPageCount = FPageNumber;
    FPercentDone = 100;
    // Rich text, or a page without PrintTo, only finishes the RTF document.
    if (FOutputType == otRichText || !FPrintTo) {
        FCanvas = nullptr;
        // The document replaces its file now, unless the job was cancelled.
        if (FRtf && !(FReport && FReport->CancelPrintJob()))
            FRtf->Finish();
        return;
    }
    // On failure a taken file is detached so PrintTo keeps no file it does not own.
    try {
        FPrintTo->EndPage();
        FPrintTo->EndDoc();
    } catch (...) {
        FCanvas = nullptr;
        if (FKivFileTaken)
            FPrintTo->SetKivFile(nullptr);
        FKivFileTaken = false;
        throw;
    }
    const bool recorded = FPrintTo->Destination() != kdNoWhere;
    // The output forgets its page file: a preview handler that took it owns
    // it, every other one is freed here.
    std::unique_ptr<TKivKivFile> file(FPrintTo->KivFile());
    FPrintTo->SetKivFile(nullptr);
    if (FKivFileTaken)
        file.release();
    FKivFileTaken = false;
    FCanvas = nullptr;
    // Only recorded printer output is printed, from the file, which the unique_ptr frees
    // afterwards unless it was taken.
    if (FPageSetup->Destination() == destPrinter && recorded && file)
        PrintKivFile(*file);
    // The viewer owns the page file now; a modal one is shown until closed.
    if (TKivViewer* viewer = FKivViewer) {
        ForgetViewer();
        viewer->SetGenerating(false);
        viewer->UpdatePage();
        if (FPageSetup->PreviewSettings().ModalPreview() == mpModal) {
            // The guard frees the modal viewer when ShowModal returns or throws.
            struct TFree {
                TKivViewer* V;
                ~TFree() { V->Free(); }
            } release{viewer};
            viewer->ShowModal();
        }
    }
}

void TZeqPage::PrintKivFile(TKivKivFile& file)
{
    FAbortPrinting = false;
    FPageNumber = 1;
    FPercentDone = 0;
    TKivPrinter printer;
    printer.OnStatus = [this](TPersistent* sender) { PrintingStatus(sender); };
    // FKivPrinter points at the local printer only while pages are sent and is cleared on both
    // exits.
    FKivPrinter = &printer;
    try {
        file.SendPages(printer, 1, file.PageCount());
    } catch (...) {
        FKivPrinter = nullptr;
        throw;
    }
    FKivPrinter = nullptr;
    if (!printer.ExceptionText().isEmpty() && FReport)
        FReport->SetExceptionText(printer.ExceptionText());
}

void TZeqPage::PrintingStatus(TPersistent* sender)
{
    auto printer = dynamic_cast<TKivPrinter*>(sender);
    if (!printer)
        return;
    // FAbortPrinting stops the printer; a cancelled job aborts it.
    if (FAbortPrinting)
        printer->SetStopPrinting(true);
    if (FReport && FReport->CancelPrintJob())
        printer->SetAbortPrinting(true);
    FPageNumber = printer->PageNumber();
    // Page 3 of 12 gives 25 percent.
    FPercentDone = FPageCount > 0 ? float(double(FPageNumber) / double(FPageCount) * 100.0) : 0.0f;
    UpdateStatus(zsPrinting);
}

} // namespace kiv
