/*
 * Runs one group page through a pass: it sets up the run, walks the master data and prints the
 * page's band lists. TZeqPage::InitReport clears the run state, builds the band lists once,
 * initializes the variables and opens the data through DataStart. StartReport prints the report
 * header, the page header and every group header. Each Process call then checks the next record
 * for a group break and prints the detail list. EndReport prints the closing feet and overlays,
 * and UnInitReport undoes the run. FPageList and FListOwners are indexed by each band's ListPos,
 * FyPos tracks the vertical position, and CheckSkipMoved and CheckRefused raise ESkipGaveUp when a
 * data loop stops making progress.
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

// ===========================================================================
// TZeqPage: the run

void TZeqPage::ResetRunState()
{
    // Called at the start of InitReport and again at the end of UnInitReport, so a run starts with
    // no leftover stacks, pending levels or flags.
    FPrintDataList.clear();
    FPrintList.clear();
    FUpdateBandLevelList.clear();
    FGroupPageState = 0;
    FInProcess = false;
    FPrinting = false;
}

// The three loops are kept apart on purpose: every variable of the level runs UpdateLast before
// any of them is marked or runs UpdateData.
void TZeqPage::UpdateDataLevel(TZeqLevel* level)
{
    if (!level)
        return;
    // The variables are taken once, so all three loops walk the same set.
    const std::vector<TZeqVar*> vars = VarsOf(level);
    for (TZeqVar* v : vars)
        v->UpdateLast();
    for (TZeqVar* v : vars)
        v->SetUpdateMode(umNeedUpdate);
    for (TZeqVar* v : vars)
        v->UpdateData();
}

// Used when a sub-data band has no records: its level's variables are marked and reset instead of
// updated.
void TZeqPage::ResetDataLevel(TZeqLevel* level)
{
    if (!level)
        return;
    UpdateVars(level);
    VarMarkUpdate(level, umNeedUpdate);
    for (TZeqVar* v : VarsOf(level))
        v->ResetData();
}

// Undoes an UpdateDataLevel. Process pairs the two to look at the next record's values without
// keeping them.
void TZeqPage::ReverseUpdateDataLevel(TZeqLevel* level)
{
    for (TZeqVar* v : VarsOf(level))
        v->ReverseUpdate();
}

// The loop walks a copy of FTotalVars, so a change to that list during a call does not disturb it.
void TZeqPage::ResetTotalLevel(TZeqLevel* level)
{
    if (!level)
        return;
    for (TZeqVar* v : std::vector<TZeqVar*>(FTotalVars))
        static_cast<TZeqTotalvar*>(v)->ResetLevel(level->Level());
}

// Closes one step of a level: totals at that level are reset first, then updated at it.
void TZeqPage::TotalStep(TZeqLevel* level)
{
    if (!level)
        return;
    ResetTotalLevel(level);
    for (TZeqVar* v : std::vector<TZeqVar*>(FTotalVars))
        static_cast<TZeqTotalvar*>(v)->UpdateAtlevel(level->Level());
}

// The band's level stays in FUpdateBandLevelList until PrintBand calls TakePending for it. Bands
// without an update level are skipped.
void TZeqPage::AddUpdateBand(TZeqBand* band)
{
    TZeqLevel* level = band ? band->UpdateLevel() : nullptr;
    if (!level)
        return;
    FUpdateBandLevelList.push_back(level);
    UpdateDataLevel(level);
}

void TZeqPage::TakePending(TZeqLevel* level)
{
    if (level)
        RemoveFromList(FUpdateBandLevelList, level);
}

// Main bands are listed in print order: report head, page head, group headers, detail, group
// footers, page foot, report foot. Overlay bands get their lists after them. FHasPageList makes
// InitReport build the lists only once per run, and UnInitReport clears it.
void TZeqPage::MakeList()
{
    FPageList.clear();
    FListOwners.clear();
    FMainList.clear();
    FOverLayList.clear();
    std::vector<TZeqBand*> mains;
    auto add = [&mains](TZeqBand* b) {
        if (b)
            mains.push_back(b);
    };
    add(FHead);
    add(FPageHead);
    for (TZeqGroup* g : FGroups)
        add(g->Header());
    add(FDetail);
    for (TZeqGroup* g : FGroups)
        add(g->Footer());
    add(FPageFoot);
    add(FFoot);
    for (TZeqBand* b : mains)
        MakeBandList(b);
    for (TZeqBand* b : FBands)
        if (dynamic_cast<TZeqOverlayBand*>(b))
            FOverLayList.push_back(b);
    for (TZeqBand* b : FOverLayList)
        MakeBandList(b);
    FMainList = mains;
    FHasPageList = true;
}

// A band's list holds the band and the bands attached to it, in FBands order. Example: with FBands
// [D, A, B], A attached to D and B to A, D gets list 0 = [D, A], A gets list 1 = [A, B] and B gets
// list 2 = [B]. ListPos is set before recursing, so a band met again is found by HasOwnList.
void TZeqPage::MakeBandList(TZeqBand* band)
{
    // A band with a list of its own already (a cycle) is not listed again.
    if (!band || HasOwnList(band))
        return;
    std::vector<TZeqBand*> list;
    for (TZeqBand* b : FBands)
        if (b == band || (IsAttached(b) && b->Band() == band))
            list.push_back(b);
    if (!InList(list, band))
        list.insert(list.begin(), band);
    band->SetListPos(int(FPageList.size()));
    FPageList.push_back(list);
    FListOwners.push_back(band);
    for (TZeqBand* b : list)
        if (b != band)
            MakeBandList(b);
}

// The range and owner checks keep a ListPos left over from another run or page from picking a
// wrong list.
bool TZeqPage::HasOwnList(const TZeqBand* band) const
{
    const int pos = band->ListPos();
    return pos >= 0 && size_t(pos) < FListOwners.size() && FListOwners[size_t(pos)] == band;
}

// The returned reference points into FPageList, which a later push_back may move. That is why
// callers copy the list before they print or recurse.
const std::vector<TZeqBand*>& TZeqPage::ListOf(TZeqBand* band)
{
    if (HasOwnList(band))
        return FPageList[size_t(band->ListPos())];
    // A band the lists do not know prints alone.
    band->SetListPos(int(FPageList.size()));
    FPageList.push_back({band});
    FListOwners.push_back(band);
    return FPageList.back();
}

// Example: detail D (PHeight 40) with attached A (20), which has attached B (10), gives 40 + (20 +
// 10) = 70.
int TZeqPage::GetBandListHeight(TZeqBand* band)
{
    if (!band)
        return 0;
    int h = 0;
    for (TZeqBand* b : std::vector<TZeqBand*>(ListOf(band)))
        h += b == band ? b->PHeight() : GetBandListHeight(b);
    return h;
}

bool TZeqPage::InitReport()
{
    bool result = true;
    ResetRunState();
    FInRun = true;
    // Rich-text output writes into FRtfFile, or into KivRtf.rtf when no name is set.
    if (FOutputType == otRichText) {
        const QString name = ZeqEmpty(FRtfFile) ? QStringLiteral("KivRtf.rtf") : FRtfFile;
        FRtf = ZeqNewRtfFile(name, *FPageSetup);
    }
    // A document breaks its pages where the pages do.
    FContinuous = false;
    FRtfSlicing = nullptr;
    for (TZeqBand* b : FBands)
        b->SetContinued(false);
    // Sub-data bands are started only in the first pass, or when the page has no report.
    if (!FReport || FReport->Pass() <= 1)
        for (TZeqBand* b : FSubDataBands)
            if (auto sd = dynamic_cast<TZeqSubDataBand*>(b))
                sd->StartRun();
    FAtGroupLevel = -1;
    FFirstNewPage = true;
    FAbortPrinting = false;
    OrderBands();
    FPageSetup->SetUnits(unitInches);
    if (!FHasPageList)
        MakeList();
    // Only the visible bands of the page foot's own list count, with their Height.
    FPFHeight = 0;
    if (FPageFoot)
        for (TZeqBand* b : std::vector<TZeqBand*>(ListOf(FPageFoot)))
            if (b->Visible())
                FPFHeight += b->Height();
    // A flowing document keeps the footer's room at the foot of its pages.
    if (FRtf) {
        // Pixels to twips (1440 per inch). Example: a 96-pixel footer at 96 ppi gives 1440. The
        // max guards against a ppi of zero.
        FRtf->SetFootRoom(int32_t(Round(double(FPFHeight) * 1440.0 / std::max(1, getppi()))));
        FRtf->SetPrintHeight(int32_t(Round(double(getpageheight()) * 1440.0 / std::max(1, getppi()))));
    }
    Position(0, 0);
    // The first page holds nothing yet: a band too tall for it is not
    // preceded by an empty page.
    FLastPagePos = FyPos;
    // Each level's number is its index in FLevels, which the totals use in ResetLevel and
    // UpdateAtlevel.
    for (size_t i = 0; i < FLevels.size(); ++i)
        FLevels[i]->SetLevel(int(i));
    // Data-set variables and totals are initialized only after DataStart has opened and positioned
    // the master data. All other variables are initialized before it.
    auto late = [](TZeqVar* v) { return dynamic_cast<TZeqDBVar*>(v) || dynamic_cast<TZeqTotalvar*>(v); };
    for (TZeqVar* v : std::vector<TZeqVar*>(FVars))
        if (!late(v)) {
            if (!FDataIsFinished)
                v->SetRunning(true);
            v->Initialize();
        }
    DataStart();
    for (TZeqVar* v : std::vector<TZeqVar*>(FVars))
        if (late(v)) {
            if (!FDataIsFinished)
                v->SetRunning(true);
            v->Initialize();
        }
    // With no data, NoDataQuit ends the run. An OnNoData handler that raises also ends it, after
    // its error is shown. A handler that returns lets the run go on unless NoDataQuit is set.
    if (FDataIsFinished) {
        if (FNoDataQuit) {
            result = false;
            FPrinting = false;
        }
        if (OnNoData) {
            try {
                Fire(OnNoData, this);
            } catch (...) {
                ShowCurrent(this);
                result = false;
                FPrinting = false;
            }
        }
    }
    return result;
}

void TZeqPage::StartReport()
{
    FFirstBorder = true;
    FPrintedHead = false;
    UpdateStatus(zsGenerating);
    if (!FDataIsFinished)
        UpdateDataLevel(DetailLevel());
    {
        TStateScope scope(FGroupPageState, gpsPrintHead);
        PrintBandList(FHead, false);
    }
    // Something in the report header printed, so the page is counted and numbered. Output then
    // moves to a new page (printer output only when GetPrintOk) and a new RTF page, unless the run
    // was aborted.
    if (FPrintedHead) {
        // The report header keeps a page of its own.
        if (GetPrintOk())
            ++FPagesPrinted;
        ++FPgNum;
        GetPrintOk();
        if (!FAbortPrinting)
            ++FPageNumber;
        Position(0, 0);
        FLastPagePos = FyPos;
        if (!FAbortPrinting && FOutputType == otNormal && FPrintTo && GetPrintOk())
            FPrintTo->NewPage();
        if (!FAbortPrinting && FRtf)
            FRtf->NewPage();
        UpdateStatus(zsGenerating);
    }
    if (FAbortPrinting)
        return;
    // Reset so that a band with NewPage at the top of this page does not leave an empty page
    // before it.
    FFirstNewPage = true;
    PrintOverLays(true);
    PrintBorder();
    {
        TStateScope scope(FGroupPageState, gpsPrintPageHead);
        PrintBandList(FPageHead, false);
    }
    FLastPagePos = FyPos;
    // Level 0: every group prints its header at the start.
    PrintGroupHeads(0);
    ReverseUpdateDataLevel(DetailLevel());
    // This bit stays set through all Process calls until EndReport clears it.
    FGroupPageState |= gpsPrintDetail;
    // The first Process prints the current record without checking for a group break.
    FFirstTime = true;
    FPrinting = true;
    FInProcess = false;
}

// One detail record per call. FInProcess makes a nested call, made while a step is running, return
// at once.
void TZeqPage::Process()
{
    if (FInProcess)
        return;
    FInProcess = true;
    try {
        if (FFirstTime) {
            FFirstTime = false;
        } else {
            // Looks ahead: the detail level is updated to the current record, the first group
            // reporting a break is found, and the update is undone.
            TZeqLevel* detail = DetailLevel();
            UpdateDataLevel(detail);
            int broken = -1;
            for (size_t i = 0; i < FGroups.size(); ++i)
                if (FGroups[i]->CheckBroken()) {
                    broken = int(i);
                    break;
                }
            ReverseUpdateDataLevel(detail);
            // Example with groups [Country, City]: a City break (1) prints City's foot, then
            // City's head. A Country break (0) prints City's and Country's feet, then Country's
            // and City's heads. AddUpdateBand puts the new record's values in place for the heads.
            if (broken >= 0) {
                PrintGroupFeet(broken);
                AddUpdateBand(FDetail);
                PrintGroupHeads(broken);
                TakePending(detail);
                ReverseUpdateDataLevel(detail);
            }
        }
        if (!FDataIsFinished) {
            if (!FPrintTo)
                UpdateStatus(zsGenerating);
            PrintBandList(FDetail, false);
            if (!FAbortPrinting)
                DataSkip();
        }
        // False once the data has ended or printing was aborted. This ends the pass's detail
        // steps.
        FPrinting = !(FDataIsFinished || FAbortPrinting);
        FInProcess = false;
    } catch (...) {
        // The pass ends; the error is shown and becomes the run's error, so
        // a truncated report is never taken for a complete one.
        FInProcess = false;
        FPrinting = false;
        const std::exception_ptr error = std::current_exception();
        const QString text = ErrorText(error);
        Application().HandleException(error, this);
        if (!text.isEmpty() && FReport)
            FReport->SetExceptionText(text, true);
    }
}

// Feet print innermost first. FAtGroupLevel ends one below the last group printed. The size check
// covers a group list that shrinks while printing.
void TZeqPage::PrintGroupFeet(int level)
{
    TStateScope scope(FGroupPageState, gpsPrintGroupFoot);
    for (int i = int(FGroups.size()) - 1; i >= level && i >= 0; --i) {
        if (size_t(i) >= FGroups.size())
            continue;
        PrintBandList(FGroups[size_t(i)]->Footer(), false);
        FAtGroupLevel = i - 1;
    }
}

// Example: level 0 with groups [A, B] prints A's header, which may start a new page. B's header
// has NewPage held off unless FGroupPageBreaks is set.
void TZeqPage::PrintGroupHeads(int level)
{
    TStateScope scope(FGroupPageState, gpsPrintGroupHead);
    for (int i = std::max(level, 0); i < int(FGroups.size()); ++i) {
        FAtGroupLevel = i;
        TZeqBand* header = FGroups[size_t(i)]->Header();
        // Only the header of the group that broke may start a new page.
        const bool hold = !FGroupPageBreaks && i > level && header;
        if (hold)
            BandListSaveNewPage(header, true);
        // NewPage is put back even when printing the header raises, and the error then goes on to
        // the caller.
        try {
            PrintBandList(header, false);
        } catch (...) {
            if (hold)
                BandListSaveNewPage(header, false);
            throw;
        }
        if (hold)
            BandListSaveNewPage(header, false);
    }
}

// Goes through the attached lists too, so NewPage is saved and cleared, or restored, on every band
// printed with Band.
void TZeqPage::BandListSaveNewPage(TZeqBand* band, bool save)
{
    for (TZeqBand* b : std::vector<TZeqBand*>(ListOf(band))) {
        if (b == band) {
            if (save) {
                b->SetSaveNewPage(b->NewPage());
                b->SetNewPage(false);
            } else {
                b->SetNewPage(b->SaveNewPage());
            }
        } else {
            BandListSaveNewPage(b, save);
        }
    }
}

// After an abort nothing more is printed. Otherwise the order is: all group feet, the report foot,
// the last page foot (unless FOmitLastPgFt) and the closing overlays.
void TZeqPage::EndReport()
{
    FGroupPageState &= ~unsigned(gpsPrintDetail);
    if (FAbortPrinting)
        return;
    PrintGroupFeet(0);
    {
        TStateScope scope(FGroupPageState, gpsPrintFoot);
        PrintBandList(FFoot, false);
    }
    if (!FOmitLastPgFt)
        PrintPageFoot();
    PrintOverLays(false);
}

// Each variable's SetRunning(false) is guarded, so one that raises is shown and the others are
// still stopped.
void TZeqPage::UnInitReport()
{
    auto guarded = [this](auto&& step) {
        try {
            step();
        } catch (...) {
            ShowCurrent(this);
        }
    };
    DataFinish();
    for (TZeqVar* v : std::vector<TZeqVar*>(FVars))
        guarded([v] { v->SetRunning(false); });
    FPageList.clear();
    FListOwners.clear();
    FMainList.clear();
    FOverLayList.clear();
    FHasPageList = false;
    if (FRtf) {
        ZeqFreeRtfFile(FRtf);
        FRtf = nullptr;
    }
    if (TDataSet* ds = GetDataSet())
        ds->SetKeepRecords(false);
    // Whether the data sources close is up to FCloseDataSources.
    FDataSourceManager->EndRun(FCloseDataSources);
    // A pass that did not reach its EndDoc: the document is dropped; a page
    // file a preview handler took stays its own.
    if (FDocOpen) {
        FDocOpen = false;
        if (FKivFileTaken && FPrintTo)
            FPrintTo->SetKivFile(nullptr);
    }
    FKivFileTaken = false;
    FCanvas = nullptr;
    // The page's status handlers are put back only when the run saved them.
    if (FStatusHandlersSaved) {
        OnUpdateStatus = FSavedOnUpdateStatus;
        OnUpdate = FSavedOnUpdate;
        FStatusHandlersSaved = false;
    }
    StatusWindowUpdate = nullptr;
    ResetRunState();
    FInRun = false;
}

// ---- Master data

namespace {
// An inactive data set of a class named TQUERY, at any level of its class chain, gives 0 without
// asking RecordCount. FRecords then stays 0 and no percentage is computed.
int GetRecordCountSafe(TDataSet* ds)
{
    if (!ds->Active())
        for (const TClassInfo* c = ds->ClassInfo(); c; c = c->Parent())
            if (c->Name().toUpper() == QStringLiteral("TQUERY"))
                return 0;
    return ds->RecordCount();
}
} // namespace

// A null or closed data set gives a place with Active false and no record.
TDataPlace TDataPlace::Of(TDataSet* ds)
{
    TDataPlace place;
    if (ds && ds->Active()) {
        place.Active = true;
        place.Eof = ds->Eof();
        place.Bof = ds->Bof();
        place.RecNo = ds->RecNo();
    }
    return place;
}

// A skip that moves resets the still count and raises Furthest to the record it left. Example:
// Furthest 3 and a skip to record 1 is a loop. A skip that does not move raises at once at the
// end, and otherwise after StillSkipLimit such skips in a row.
void zeqrep::CheckSkipMoved(const TDataPlace& before, TDataSet* ds, TZeqSkipWatch& watch, const char* kind,
                            const TComponent& who)
{
    const auto name = [&] { return QStringLiteral("%1 %2").arg(QLatin1String(kind), who.Name()); };
    if (!ds || !before.Active) {
        watch.Still = 0;
        return;
    }
    const TDataPlace after = TDataPlace::Of(ds);
    if (after != before) {
        watch.Still = 0;
        if (!before.Eof)
            watch.Furthest = std::max(watch.Furthest, before.RecNo);
        // Back to a record this loop has passed: it goes round its data.
        if (after.Active && !after.Eof && after.RecNo > 0 && after.RecNo <= watch.Furthest)
            throw ESkipGaveUp(QStringLiteral("The data skip of %1 makes no progress: it goes back to record %2 of data "
                                             "set %3, which it has passed, and never finishes the data; the run stops "
                                             "here")
                                  .arg(name())
                                  .arg(after.RecNo)
                                  .arg(ds->Name()));
        return;
    }
    const int still = ++watch.Still;
    if (before.Eof)
        throw ESkipGaveUp(QStringLiteral("The data skip of %1 makes no progress: data set %2 stays at its end and the skip "
                                         "does not finish the data; the run stops here")
                              .arg(name(), ds->Name()));
    if (still >= StillSkipLimit)
        throw ESkipGaveUp(QStringLiteral("The data skip of %1 makes no progress: %2 skips in a row left data set %3 on "
                                         "record %4; the run stops here")
                              .arg(name())
                              .arg(still)
                              .arg(ds->Name())
                              .arg(before.RecNo));
}

// Messages are processed every 64 refusals. Giving up is checked only for handler-driven skips, at
// each multiple of RefusedRecordLimit. A plain Next reaches Eof on its own.
void zeqrep::CheckRefused(int count, TDataSet* ds, bool byHandler, const char* kind, const TComponent& who)
{
    if (count % 64 == 0)
        Application().ProcessMessagesWhileBusy();
    if (!byHandler || count % RefusedRecordLimit != 0)
        return;
    // A data set that holds more records than were refused may still have one to keep.
    if (ds && ds->Active() && count < ds->RecordCount())
        return;
    throw ESkipGaveUp(QStringLiteral("The data filter of %1 refused %2 records in a row and the data skip never "
                                     "finished the data; the run stops here")
                          .arg(QStringLiteral("%1 %2").arg(QLatin1String(kind), who.Name()))
                          .arg(count));
}

// The text is read before ShowCurrent. The page stops printing, and the report keeps the text
// marked as already shown.
void zeqrep::EndRunOnGiveUp(TZeqPage* page, TPersistent* sender)
{
    const QString text = ErrorText(std::current_exception());
    ShowCurrent(sender);
    if (!page)
        return;
    page->SetAbortPrinting(true);
    if (TZeqReport* report = page->Report())
        report->SetExceptionText(text, true);
}

// Opens the master data and moves to the first record the filter keeps. Any error is shown and
// leaves the data finished.
void TZeqPage::DataStart()
{
    FSkipped = 0;
    FRecords = 0;
    FDataIsFinished = false;
    FSkipWatch = {};
    try {
        TDataSet* ds = GetDataSet();
        // All records with neither a data set nor an OnDataStart handler is an error, which the
        // catch below shows.
        if (FDataRange == drAllRecords && !ds && !OnDataStart) {
            FDataIsFinished = true;
            throw Exception(LoadStr(SZeqNoDataSource));
        }
        // An OnDataStart handler takes the place of opening and positioning the data set.
        if (OnDataStart) {
            Fire(OnDataStart, this);
        } else if (ds) {
            // Every pass reads from the first record: the later ones read
            // what the first kept, so all passes see the same rows. Asked
            // before the data set opens, so that it keeps them from the start.
            if (FDataRange == drAllRecords && FReport && FReport->PassCount() > 1)
                ds->SetKeepRecords(true);
            bool refused = false;
            if (!FDataSourceManager->ActivateDataSource(DataSource())) {
                // A master that cannot open makes the run a failure, not an empty report.
                if (const TKivDataSource* entry = FDataSourceManager->Find(DataSource()); entry && !entry->ErrorText.isEmpty()) {
                    refused = true;
                    if (FReport)
                        FReport->SetExceptionText(entry->ErrorText, true);
                }
            }
            if (refused && !ds->Active()) {
                // It said why it cannot open: no record to read, and no
                // second error from reading a closed data set.
                FDataIsFinished = true;
            } else if (FDataRange == drAllRecords) {
                if (!FNoRecordCount)
                    FRecords = GetRecordCountSafe(ds);
                ds->First();
                FDataIsFinished = ds->Eof();
            } else {
                // One record: the current one, when there is one.
                FDataIsFinished = !ds->Active() || ds->IsEmpty() || (ds->Eof() && ds->Bof());
            }
        } else {
            // One record of no data set: there is none.
            FDataIsFinished = true;
        }
        // A single record counts as 1 of 1. When the filter refuses it, there is no data.
        if (FDataRange == drSingleRecord && !FDataIsFinished) {
            FSkipped = 1;
            FRecords = 1;
            if (DoOnDataFilter())
                AfterDataSkip();
            else
                FDataIsFinished = true;
        }
        // A refused first record is passed to DataSkip, which skips on until a record is kept or
        // the data ends.
        if (FDataRange == drAllRecords && !FDataIsFinished) {
            if (DoOnDataFilter())
                AfterDataSkip();
            else
                DataSkip();
        }
    } catch (...) {
        FDataIsFinished = true;
        ShowCurrent(this);
    }
}

// The result is preset false, so a handler must set it to keep the record. With no handler every
// record is kept.
bool TZeqPage::DoOnDataFilter()
{
    if (!OnDataFilter)
        return true;
    bool result = false;
    Fire(OnDataFilter, this, result);
    return result;
}

// FSkipped counts every skip, refused records included. A handler's skip is checked for progress
// only while the data is not finished.
void TZeqPage::DoSkip()
{
    if (OnDataSkip) {
        TDataSet* ds = GetDataSet();
        const TDataPlace before = TDataPlace::Of(ds);
        Fire(OnDataSkip, this);
        if (!FDataIsFinished)
            CheckSkipMoved(before, ds, FSkipWatch, "page", *this);
    } else if (TDataSet* ds = GetDataSet()) {
        ds->Next();
        FDataIsFinished = ds->Eof();
    } else {
        FDataIsFinished = true;
    }
    ++FSkipped;
}

// A single-record page is finished after its one record.
void TZeqPage::DataSkip()
{
    if (FDataRange == drSingleRecord) {
        FDataIsFinished = true;
    } else {
        try {
            DoSkip();
            bool kept = true;
            // The loop ends at a kept record or at the end of the data. AfterDataSkip fires only
            // for a kept record.
            for (int refused = 1; !FDataIsFinished && !(kept = DoOnDataFilter()); ++refused) {
                CheckRefused(refused, GetDataSet(), bool(OnDataSkip), "page", *this);
                if (FAbortPrinting)
                    break;
                DoSkip();
            }
            if (!FDataIsFinished && kept)
                AfterDataSkip();
        } catch (const ESkipGaveUp&) {
            FDataIsFinished = true;
            EndRunOnGiveUp(this, this);
        } catch (...) {
            // A skip that fails would print the same record again and
            // again: the data ends here.
            FDataIsFinished = true;
            ShowCurrent(this);
        }
    }
    // Example: 50 skips of 200 records gives 25. A full 100 is shown as 99 until DataFinish sets
    // FSkipped to FRecords.
    Application().ProcessMessagesWhileBusy();
    if (FRecords > 0) {
        FPercentDone = float(double(FSkipped) / double(FRecords) * 100.0);
        if (FPercentDone == 100.0f)
            FPercentDone = 99.0f;
    }
}

// The handler gets the page as a TZeqGrouppage (null for any other page). What it raises is shown
// and the run goes on.
void TZeqPage::AfterDataSkip()
{
    try {
        if (OnAfterDataSkip)
            Fire(OnAfterDataSkip, dynamic_cast<TZeqGrouppage*>(this));
    } catch (...) {
        ShowCurrent(this);
    }
}

// An OnDataFinish handler takes the place of closing the data set, which closes only when
// FCloseDataSet is set.
void TZeqPage::DataFinish()
{
    FSkipped = FRecords;
    try {
        if (OnDataFinish)
            Fire(OnDataFinish, this);
        else if (TDataSet* ds = GetDataSet(); ds && FCloseDataSet)
            ds->Close();
    } catch (...) {
        ShowCurrent(this);
    }
}

// ---- Band lists and bands

void TZeqPage::PrintBandList(TZeqBand* band, bool pageFootBand)
{
    if (!band)
        return;
    // Copied because ListOf may grow FPageList during the nested prints.
    const std::vector<TZeqBand*> list = ListOf(band);
    // FPrintList is the stack of band lists being printed. Pop removes this band on every way out,
    // exceptions included.
    FPrintList.push_back(band);
    struct Pop {
        std::vector<TZeqBand*>& Stack;
        ~Pop() { Stack.pop_back(); }
    } pop{FPrintList};
    // A sub-data band loops over its own data: its data head once, then for each record the band
    // and its other attached lists, then its data foot once.
    if (auto sd = dynamic_cast<TZeqSubDataBand*>(band)) {
        TZeqBand* head = nullptr;
        TZeqBand* foot = nullptr;
        for (TZeqBand* b : list) {
            if (IsDataFoot(b))
                foot = b;
            else if (IsDataHead(b))
                head = b;
        }
        TZeqLevel* level = sd->UpdateLevel();
        sd->DataStart();
        FPrintDataList.push_back(sd);
        // With no records, neither the head nor the foot prints, and the level's variables and
        // totals are reset.
        if (sd->DataIsFinished()) {
            ResetDataLevel(level);
            TotalStep(level);
        } else {
            if (head) {
                UpdateDataLevel(level);
                PrintBandList(head, pageFootBand);
                ReverseUpdateDataLevel(level);
            }
            do {
                AddUpdateBand(sd);
                for (TZeqBand* m : list) {
                    if (m == sd) {
                        if (sd->NewPage() && !FFirstNewPage)
                            NewPage();
                        else
                            CheckBandHeight(sd);
                        PrintBand(sd, false);
                    } else if (m != head && m != foot) {
                        PrintBandList(m, false);
                    }
                }
                TotalStep(level);
                if (!FAbortPrinting)
                    sd->DataSkip();
            } while (!sd->DataIsFinished() && !FAbortPrinting);
            if (foot)
                PrintBandList(foot, pageFootBand);
        }
        sd->DataFinish();
        // Only the last occurrence of sd is removed. The reverse iterator's next().base() points
        // at that element.
        auto it = std::find(FPrintDataList.rbegin(), FPrintDataList.rend(), sd);
        if (it != FPrintDataList.rend())
            FPrintDataList.erase(std::next(it).base());
        return;
    }
    // Attached sub-bands neither add their level nor step totals. The band they are attached to
    // does both.
    const bool attached = dynamic_cast<TZeqSubBand*>(band) != nullptr;
    if (!attached)
        AddUpdateBand(band);
    for (TZeqBand* m : list) {
        if (m == band) {
            // Page-foot bands print into room kept for them, with no new page and no height check.
            if (!pageFootBand) {
                if (band->NewPage() && !FFirstNewPage)
                    NewPage();
                else
                    CheckBandHeight(band);
            }
            PrintBand(band, pageFootBand);
        } else {
            PrintBandList(m, pageFootBand);
        }
    }
    if (!attached)
        TotalStep(band->UpdateLevel());
}

// Overlays print over the page and take no room. A band with no PHeight is not checked.
void TZeqPage::CheckBandHeight(TZeqBand* band)
{
    if (dynamic_cast<TZeqOverlayBand*>(band))
        return;
    const int h = band->PHeight();
    if (h > 0)
        CheckHeight(h);
}

// Even a band that PrintOk declines has its level taken off the pending list at the end.
void TZeqPage::PrintBand(TZeqBand* band, bool pageFootBand)
{
    TZeqLevel* level = band->UpdateLevel();
    const bool overlay = dynamic_cast<TZeqOverlayBand*>(band) != nullptr;
    const bool rich = FOutputType == otRichText;
    if (band->PrintOk()) {
        if (FGroupPageState & gpsPrintHead)
            FPrintedHead = true;
        if (FFirstBorder)
            PrintBorder();
        // On page output any band but the page header clears FFirstNewPage. On rich output it is
        // cleared after PrintRtf.
        if (band != FPageHead && !rich)
            FFirstNewPage = false;
        // Example: ReserveSpace 30 and Height 60 means 90 pixels must fit before the band prints.
        const int reserved = band->ReserveSpace().Reserve() + band->Height();
        if (!band->Stretch() || pageFootBand) {
            if (!overlay && !pageFootBand)
                CheckHeight(reserved);
            TakePending(level);
            if (rich) {
                band->PrintRtf(this, FRtf);
                if (band != FPageHead)
                    FFirstNewPage = false;
            } else {
                band->Print(this);
            }
            // Continuous output does not advance FyPos.
            if (!FContinuous)
                FyPos += band->Height();
        } else {
            // Example: page height 1000, top margin 50, FyPos 600 and a 100-pixel foot leave a
            // space of 1000 + 50 - 700 - 1 = 349. KeepTogether asks for a whole page instead.
            band->StartPrint();
            if (!overlay && !FContinuous) {
                const int space = band->KeepTogether()
                                      ? getpageheight()
                                      : getpageheight() + TopMarginPixels() - (FyPos + GetPageFootHeight()) - 1;
                const int need = band->SpendHeight(this, space);
                CheckHeight(need > reserved ? need : reserved);
            }
            TakePending(level);
            PrintSlices(band, false);
            band->FinishedPrint();
        }
    }
    TakePending(level);
}

void TZeqPage::PrintSlices(TZeqBand* band, bool repeat)
{
    // A document takes the breaks of the pages: the band is sliced as on a
    // page (nothing drawn), then writes its rows with the breaks inside.
    const bool rich = FOutputType == otRichText && FRtf;
    // FRtfSlicing is restored on every way out, so a nested band's slicing does not leave its band
    // in place.
    struct Slicing {
        TZeqBand*& Slot;
        TZeqBand* Saved;
        ~Slicing() { Slot = Saved; }
    } slicing{FRtfSlicing, FRtfSlicing};
    if (rich) {
        FRtfSlicing = band;
        band->PlaceRtfRows();
    }
    int stuck = 0;
    do {
        CheckHeight(0);
        // Fresh: nothing has printed on this page since it started.
        const bool fresh = FyPos <= FLastPagePos;
        // A repeated band counts only the page foot's own height.
        const int footer = repeat ? FPFHeight : GetPageFootHeight();
        const int room = FContinuous ? -1 : getpageheight() + TopMarginPixels() - FyPos - footer;
        const int64_t progress = band->PrintProgress();
        const int h = band->PrintHeight(this, room);
        const bool advanced = band->PrintProgress() != progress;
        if (!FContinuous)
            FyPos += h;
        // In a do-while, continue jumps to the EndPrint test, so continuous output still loops
        // until the band ends.
        if (band->EndPrint() || FContinuous)
            continue;
        // Every slice must make progress: a slice on a fresh page that
        // printed nothing more is tried once more on the next one, and a
        // band stuck twice running is cut rather than run over endless pages.
        if (fresh && !advanced && (h <= 0 || h > room)) {
            // Example: a band taller than any page prints nothing on a fresh page (stuck 1), is
            // tried once more, stays stuck (2), is reported and ended.
            if (++stuck >= 2) {
                try {
                    throw Exception(QStringLiteral("The band %1 does not fit on a page; the rest of it is not printed")
                                        .arg(band->Name()));
                } catch (...) {
                    ShowCurrent(this);
                }
                band->SetEndPrint(true);
            }
        } else {
            stuck = 0;
            // A slice that printed nothing off a fresh page moves to a new page for the next try.
            if (h <= 0)
                NewPage();
        }
        if (FAbortPrinting && !band->EndPrint())
            band->SetEndPrint(true);
    } while (!band->EndPrint());
    // Only the outermost slicing band calls EndSlices. Then the band writes its rows.
    if (rich) {
        FRtfSlicing = slicing.Saved;
        // (A band repeated inside another's slicing writes where that one's
        // rows are held.)
        if (!slicing.Saved)
            FRtf->EndSlices();
        band->PrintRtf(this, FRtf);
        if (!repeat && band != FPageHead)
            FFirstNewPage = false;
    }
}

} // namespace kiv
