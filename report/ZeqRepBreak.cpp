/*
 * Breaks pages for TZeqPage and fills each new one. CheckHeight tests whether the next band fits
 * above the page footer and calls NewPage when it does not. NewPage closes the page (data levels
 * undone, footer, closing overlays, document break), counts it, then opens the next one (levels
 * updated, printer page, opening overlays, border, page header, repeats). The gps bits of
 * FGroupPageState mark what is printing, so that nested calls stand back. PrintNewPageRepeats and
 * its helpers compare the band lists with the FPrintList stack to choose which bands print again.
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

// ---- Page breaks, footers, overlays, border and repeats

int TZeqPage::GetPageFootHeight() const { return (FGroupPageState & gpsPrintHead) ? 0 : FPFHeight; }

// The bottom is the page height plus the top margin. With a top margin of 50, height 1000, FyPos
// 900, a band of 100 and a footer of 60, 900+100+60 = 1060 >= 1050, so the page breaks.
void TZeqPage::CheckHeight(int nH)
{
    if (FContinuous)
        return;
    const int bottom = getpageheight() + TopMarginPixels();
    if (FyPos + nH + GetPageFootHeight() < bottom)
        return;
    // A page that holds nothing but its header (and repeats) with no room
    // below them: every new page would be the same, so the run stops.
    const int taken = FyPos - TopMarginPixels() + GetPageFootHeight();
    // FyPos <= FLastPagePos means nothing has printed since the header and repeats. Top 50, FyPos
    // 1000 and footer 60 give taken 1010 >= 1000, so breaking again would make the same page
    // forever.
    if (FyPos <= FLastPagePos && taken >= getpageheight() &&
        !(FGroupPageState & (gpsPrintPageHead | gpsPrintPageFoot | gpsPrintOverLays))) {
        // Because the flag is set first, the message shows only once per run. It is thrown and
        // caught so that ShowCurrent can show it.
        if (!FAbortPrinting) {
            FAbortPrinting = true;
            try {
                throw Exception(QStringLiteral("The page header and page footer take the whole page (%1 of %2 pixels): "
                                               "no other band fits on it")
                                    .arg(taken)
                                    .arg(getpageheight()));
            } catch (...) {
                ShowCurrent(this);
            }
        }
        return;
    }
    NewPage();
}

void TZeqPage::NewPage()
{
    // A page with nothing below its header and repeats is not broken, and overlays never break a
    // page.
    if (FyPos <= FLastPagePos || (FGroupPageState & gpsPrintOverLays))
        return;
    if (OnBeforeNewPage) {
        bool doNewPage = true;
        const int noted = FyPos;
        // A handler that raises counts as allowing the break.
        try {
            Fire(OnBeforeNewPage, this, doNewPage);
        } catch (...) {
            ShowCurrent(this);
            doNewPage = true;
        }
        // A handler vetoes the break only by making room.
        if (!doNewPage && FyPos < noted)
            return;
    }
    // Undoes the levels in reverse order before the footer prints. They are updated again, in
    // order, once the page number has moved on.
    for (auto it = FUpdateBandLevelList.rbegin(); it != FUpdateBandLevelList.rend(); ++it)
        ReverseUpdateDataLevel(*it);
    PrintPageFoot();
    PrintOverLays(false);
    // The document breaks where the page does (inside the band being
    // sliced, before the row its continuation starts with).
    if (FRtf)
        FRtf->NewPage(FRtfSlicing ? FRtfSlicing->RtfResumeRow() : -1);
    // FPagesPrinted counts only pages that print, while FPgNum counts every page. FPageNumber
    // stops once printing is aborted.
    if (GetPrintOk())
        ++FPagesPrinted;
    ++FPgNum;
    GetPrintOk();
    if (!FAbortPrinting)
        ++FPageNumber;
    // Moves the print position back to the top of the page's printable area.
    Position(0, 0);
    for (TZeqLevel* level : std::vector<TZeqLevel*>(FUpdateBandLevelList))
        UpdateDataLevel(level);
    if (GetPrintOk()) {
        // A printer page is ended and started here only after an earlier page has printed, in
        // normal output with a printer.
        if (FPagesPrinted > 0 && FOutputType == otNormal && FPrintTo)
            StartPageOutput();
        PrintOverLays(true);
        PrintBorder();
    }
    UpdateStatus(zsGenerating);
    // The page header does not print again while it is printing itself, nor while the report head
    // prints. Repeats still run in that second case.
    if (!(FGroupPageState & gpsPrintPageHead)) {
        if (!(FGroupPageState & gpsPrintHead)) {
            TStateScope scope(FGroupPageState, gpsPrintPageHead);
            PrintBandList(FPageHead, false);
        }
        // Repeats that overrun this page break it like any other band.
        FLastPagePos = FyPos;
        PrintNewPageRepeats();
    }
    // Set again after the repeats, so a page holding only its header and repeats counts as empty
    // for NewPage and CheckHeight.
    FLastPagePos = FyPos;
}

void TZeqPage::StartPageOutput()
{
    try {
        FPrintTo->EndPage();
        FPrintTo->KivPrinterSetup().ClearSettings();
        // The OnNewPage handler may change the printer settings. They are then reloaded from the
        // page setup and applied to the printer.
        if (OnNewPage) {
            Fire(OnNewPage, dynamic_cast<TZeqGrouppage*>(this), FPrintTo, FPageNumber);
            FPageSetup->LoadSettings();
            FPageSetup->GetKivPrinterSetup(FPrintTo->KivPrinterSetup());
            FPrintTo->KivPrinterSetup().SetData();
        }
    } catch (...) {
        // The page still opens; the failure is shown.
        ShowCurrent(this);
    }
    FPrintTo->StartPage();
    FPrintTo->SetLoadPercent(FPercentDone);
}

void TZeqPage::PrintPageFoot()
{
    // Skipped while the report head prints and while the footer itself prints, which prevents
    // recursion when a footer band calls back in.
    if ((FGroupPageState & (gpsPrintHead | gpsPrintPageFoot)) || !FPageFoot)
        return;
    TStateScope scope(FGroupPageState, gpsPrintPageFoot);
    TZeqLevel* level = FPageFoot->UpdateLevel();
    if (level)
        for (TZeqVar* v : std::vector<TZeqVar*>(FTotalVars))
            static_cast<TZeqTotalvar*>(v)->ResetMarkedLevel(level->Level());
    UpdateDataLevel(level);
    // The footer's bands stack upwards from the bottom. With height 1000, FPFHeight 80 and bands
    // of 50 and 30, they print at 920 and 970. An invisible band adds no height.
    int s = 0;
    for (TZeqBand* b : std::vector<TZeqBand*>(ListOf(FPageFoot))) {
        Position(0, getpageheight() + s - FPFHeight);
        if (FOutputType == otRichText)
            b->PrintRtf(this, FRtf);
        else
            b->Print(this);
        if (b->Visible())
            s += b->Height();
    }
    TotalStep(level);
}

void TZeqPage::PrintOverLays(bool first)
{
    // (Drawn over a page at a place of their own: a document, which flows
    // through its pages, has none for them.)
    if ((FGroupPageState & gpsPrintHead) || FRtf)
        return;
    TStateScope scope(FGroupPageState, gpsPrintOverLays);
    for (TZeqBand* b : std::vector<TZeqBand*>(FOverLayList)) {
        auto overlay = dynamic_cast<TZeqOverlayBand*>(b);
        if (!overlay)
            continue;
        // With margins the offsets go through Position. Without them they are written raw, so they
        // count from the sheet's edges.
        if (overlay->UseMargins()) {
            Position(overlay->LeftOffset(), overlay->TopOffset());
        } else {
            FxPos = overlay->LeftOffset();
            FyPos = overlay->TopOffset();
        }
        // Each overlay prints only at its own moment, and the position is reset after each one.
        if (overlay->First() == first)
            PrintBandList(overlay, false);
        Position(0, 0);
    }
}

void TZeqPage::PrintBorder()
{
    // The flag is cleared even when no border is drawn.
    FFirstBorder = false;
    if (FBorderType != btSingle || FOutputType != otNormal || !FCanvas || !GetPrintOk())
        return;
    const int left = LeftMarginPixels(), top = TopMarginPixels();
    const TRect r{left, top, left + getpagewidth() - 1, top + getpageheight()};
    ZeqDrawBorder(*FCanvas, r, btSingle, false);
}

void TZeqPage::PrintNewPageRepeats()
{
    if (FGroupPageState & gpsPrintRepeats)
        return;
    TStateScope scope(FGroupPageState, gpsPrintRepeats);
    // Every band is Continued while repeats print. Done clears the flag on every exit, including
    // when a band raises.
    for (TZeqBand* b : FBands)
        b->SetContinued(true);
    struct Done {
        TZeqPage* Page;
        ~Done()
        {
            for (TZeqBand* b : Page->FBands)
                b->SetContinued(false);
        }
    } done{this};
    // Repeats go in print order: report head, group headers from outer to inner, detail, group
    // footers from inner to outer, then report foot. An FAtGroupLevel outside the groups skips all
    // groups.
    const int groups = int(FGroups.size());
    const bool atGroup = FAtGroupLevel >= 0 && FAtGroupLevel < groups;
    if (FGroupPageState & gpsPrintHead)
        PrintRepeats(FHead);
    if (atGroup)
        for (int i = 0; i <= FAtGroupLevel; ++i)
            PrintRepeats(FGroups[size_t(i)]->Header());
    if (FGroupPageState & gpsPrintDetail)
        PrintRepeats(FDetail);
    if (atGroup && (FGroupPageState & gpsPrintGroupFoot))
        for (int i = FAtGroupLevel; i >= 0; --i)
            PrintRepeats(FGroups[size_t(i)]->Footer());
    if (FGroupPageState & gpsPrintFoot)
        PrintRepeats(FFoot);
}

void TZeqPage::PrintRepeats(TZeqBand* band)
{
    if (!band)
        return;
    // A sub-data band repeats only while its data is being printed.
    if (dynamic_cast<TZeqSubDataBand*>(band) && !InList(FPrintDataList, band))
        return;
    const auto found = std::find(FPrintList.begin(), FPrintList.end(), band);
    const int pos = found == FPrintList.end() ? -1 : int(found - FPrintList.begin());
    TZeqBand* innermost = FPrintList.empty() ? nullptr : FPrintList.back();
    const std::vector<TZeqBand*> list = ListOf(band);
    // The last entry of FPrintList is the band being printed, the deepest one.
    if (pos < 0) {
        // Not on the stack (printed earlier): repeated as a whole.
        if (band->NewPageRepeat()) {
            RepeatPrintBandList(band);
            return;
        }
    } else if (band != innermost && band->NewPageRepeat()) {
        // Encloses the break unless a member before it is deeper on the stack.
        bool deeperBefore = false;
        for (TZeqBand* m : list) {
            if (m == band)
                break;
            const auto f = std::find(FPrintList.begin(), FPrintList.end(), m);
            if (f != FPrintList.end() && int(f - FPrintList.begin()) > pos)
                deeperBefore = true;
        }
        if (!deeperBefore) {
            RepeatPrintBandList(band);
            return;
        }
    }
    // Otherwise each member up to the innermost band is handled alone: a repeating member prints
    // whole, and any other member is searched for repeats further in.
    for (TZeqBand* m : list) {
        if (m != band) {
            if (m->NewPageRepeat())
                RepeatPrintBandList(m);
            else
                PrintRepeats(m);
        }
        if (m == innermost)
            break;
    }
}

void TZeqPage::RepeatPrintBandList(TZeqBand* band)
{
    if (!band)
        return;
    const std::vector<TZeqBand*> list = ListOf(band);
    auto sd = dynamic_cast<TZeqSubDataBand*>(band);
    if (!sd) {
        // The innermost band goes on to the new page by itself, so it is not repeated.
        if (!FPrintList.empty() && band == FPrintList.back())
            return;
        // A repeated band that is not a sub band and not the detail updates its own level, and
        // TotalStep follows once its list has printed.
        const bool own = !dynamic_cast<TZeqSubBand*>(band) && band->NewPageRepeat() && band != FDetail;
        if (own)
            AddUpdateBand(band);
        for (TZeqBand* m : list) {
            if (m == band) {
                if (band->NewPageRepeat())
                    RepeatPrintBand(band);
            } else {
                RepeatPrintBandList(m);
            }
        }
        if (own)
            TotalStep(band->UpdateLevel());
        return;
    }
    TZeqBand* head = nullptr;
    // The last data head in the list is the one used.
    for (TZeqBand* b : list)
        if (IsDataHead(b))
            head = b;
    if (!sd->NewPageRepeat()) {
        for (TZeqBand* m : list)
            if (m != sd)
                RepeatPrintBandList(m);
        return;
    }
    // Each record prints once: a sub-data band running over the break
    // repeats its heading only, and not while the heading itself prints
    // (it goes on to the new page anyway).
    if (head && InList(FPrintDataList, sd) && !InList(FPrintList, head))
        RepeatPrintBand(head);
}

void TZeqPage::RepeatPrintBand(TZeqBand* band)
{
    if (!band->PrintOk())
        return;
    if (band->Stretch()) {
        band->StartPrint();
        // A repeat goes on the page whole, with room left for what follows,
        // or not at all: one as tall as the room would fill every page.
        const int room = getpageheight() + TopMarginPixels() - FyPos - FPFHeight;
        if (!FContinuous && std::max(band->Height(), band->SpendHeight(this, -1)) >= room) {
            band->FinishedPrint();
            return;
        }
        PrintSlices(band, true);
        band->FinishedPrint();
        return;
    }
    // A fixed band may still break the page before it prints. In continuous output FyPos does not
    // advance.
    CheckBandHeight(band);
    if (FOutputType == otRichText)
        band->PrintRtf(this, FRtf);
    else
        band->Print(this);
    if (!FContinuous)
        FyPos += band->Height();
}

} // namespace kiv
