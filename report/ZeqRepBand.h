#pragma once
// The bands of a page and the room a band keeps free below itself. A band
// joins and leaves its page's registries itself, so the page comes first.
#include "report/ZeqRepPage.h"
#include "report/ZeqRepTypes.h"

namespace kiv {

// ---- Reserved space

// The room a band keeps free below itself: when it does not fit on the rest
// of the page, the band starts a new one.
class TZeqReserveSpace : public TPersistent {
    KIV_PERSISTENT(TZeqReserveSpace)
public:
    // The reserved space of the band Owner: no band, a band count of 1, no space.
    explicit TZeqReserveSpace(TZeqBand* owner) : FOwner(owner) {}
    void Assign(const TPersistent& source) override;

    // A band whose height, BandCount times, must also fit on the page below
    // the owner band, or the owner band starts a new page; null for none.
    TZeqBand* Band() const { return FBand; }
    void SetBand(TZeqBand* value);
    // How many times Band's height is reserved (1 by default).
    int32_t BandCount() const { return FBandCount; }
    void SetBandCount(int32_t value) { FBandCount = value; }
    // Pixels reserved besides Band's height.
    int32_t Space() const { return FSpace; }
    void SetSpace(int32_t value) { FSpace = value; }
    // The band whose reserved space this is.
    TZeqBand* Owner() const { return FOwner; }
    // Band's height times BandCount, plus Space; Space alone without a band.
    int Reserve() const { return GetReserve(); }
    int GetReserve() const;

private:
    friend class TZeqBand;
    TZeqBand* FBand = nullptr;
    int32_t FBandCount = 1;
    int32_t FSpace = 0;
    TZeqBand* FOwner;
};

// ---- Bands

// A band of a page: a strip of printable controls that prints at its place
// in the run (headers, detail, footers, overlays) and stretches with them.
class TZeqBand : public TCustomPanel {
    KIV_PERSISTENT(TZeqBand)
public:
    // A band owned by Owner; it joins a page when the page becomes its parent.
    explicit TZeqBand(TComponent* owner);
    ~TZeqBand() override;

    // ---- Print protocol (driven by the page)
    // True when Visible, not (Continued without NewPageRepeat), and the
    // print-when handler agrees (preset false; a raising handler: false).
    bool PrintOk() { return GetPrintOk(); }
    virtual bool GetPrintOk();
    // Height when PrintOk, else 0.
    int PHeight() { return GetPrintHeight(); }
    // The same as PHeight.
    int GetPrintHeight();
    // A fixed band in one go at the page's print position.
    virtual void Print(TZeqPage* page);
    // A stretching band: StartPrint, then PrintHeight slices until EndPrint,
    // then FinishedPrint; SpendHeight tells beforehand what a slice needs
    // (Space -1: no limit).
    virtual void StartPrint();
    // The height the next slice needs with Space pixels of room, asking each
    // label that has not ended; 0 when the band does not print or the room is
    // less than its height on a page that has content. A fixed band: its
    // height when it fits, else 0.
    virtual int SpendHeight(TZeqPage* page, int space);
    // Prints the next slice at the print position with Space pixels of room and
    // returns the height it took (the first slice at least the band's height);
    // sets EndPrint once every label has ended. With too little room on a page
    // that has content it prints nothing and takes the rest of the page.
    virtual int PrintHeight(TZeqPage* page, int space);
    // Ends a stretching print: the band is no longer printing.
    virtual void FinishedPrint();
    // The progress of the band's labels in a stretching print.
    int64_t PrintProgress() const;
    // Writes the band into the rich-text document, one paragraph per band row,
    // its labels left to right on tab stops, until every label has ended; the
    // page header's and footer's rows go to the document's header and footer.
    // Without a writer the labels still go through their rows.
    virtual void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf);
    // Gives every label its row in rich-text output: the labels that write
    // text, top to bottom, make lines, a label lying below every label of
    // the line before starting the next; each line is a row of its own (a
    // label's Row may put it later). Gives the number of lines.
    int PlaceRtfRows();
    // During a stretching print: the band row (as PrintRtf writes them)
    // the slice still to come starts with.
    int RtfResumeRow();
    // Fires OnBeforePrint; what it raises is shown and the band still prints.
    void BeforePrint();
    // Fires OnAfterPrint; what it raises is shown and the run goes on.
    void AfterPrint();
    // Output to nowhere while the page does not draw (outside the range).
    void PushDest();
    // Puts back the output's destination PushDest saved.
    void PopDest();

    // Adds a label to the band's list (a label whose parent becomes the band does it).
    void InsertLabel(TZeqLabel* label);
    // Takes a label off the band's list.
    void RemoveLabel(TZeqLabel* label);
    // The band's labels.
    const std::vector<TZeqLabel*>& Labels() const { return FLabels; }

    // Asked before a designer deletes the band: at design time only with
    // AllowDelete (56402). SafeDelete permits it for one call and frees.
    void ValidateDelete() override;
    // Frees the band with its deletion allowed for this one call.
    void SafeDelete();
    // True when the band may go: not designed, AllowDelete set, being destroyed
    // (or its form), without a parent, or inherited from an ancestor form.
    bool OkDelete() const { return GetAllowDelete(); }
    // The same as OkDelete.
    bool GetAllowDelete() const;
    // The designer may delete the band.
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool value) { FAllowDelete = value; }

    // The band itself for plain and overlay bands; an attached band's main
    // band (an attached band that hangs on nothing raises).
    TZeqBand* MainBand() const { return GetMainBand(); }
    virtual TZeqBand* GetMainBand() const;

    // Shadows the control's visibility: whether the band prints at all.
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool value);
    // True: the band grows to hold labels that grow (memos, wrapped text).
    bool Stretch() const { return FStretch; }
    virtual void SetStretch(bool value);
    // True: the band starts a new page before it prints.
    bool NewPage() const { return FNewPage; }
    virtual void SetNewPage(bool value);
    // True: a band continued on a new page prints there again.
    bool NewPageRepeat() const { return FNewPageRepeat; }
    virtual void SetNewPageRepeat(bool value);
    // The frame drawn round the band: btSingle a black box, btUnderLine a line
    // under it, btSmall a light grey box, btNone none.
    TZeqBorderType BorderType() const { return FBorderType; }
    virtual void SetBorderType(TZeqBorderType value);
    // The grey shade filling the band, one pixel inside its bounds; spNone for none.
    TKivShadePercent Shade() const { return FShade; }
    virtual void SetShade(TKivShadePercent value);
    // The name the band's caption strip shows.
    const QString& BandName() const { return FBandName; }
    void SetBandName(const QString& value);
    // The level whose update prints the band.
    TZeqLevel* UpdateLevel() const { return FUpdateLevel; }
    void SetUpdateLevel(TZeqLevel* value);
    // True: the band moves whole to the next page rather than split.
    bool KeepTogether() const { return FKeepTogether; }
    void SetKeepTogether(bool value) { FKeepTogether = value; }
    // The room the band asks to have free on the page before it prints.
    TZeqReserveSpace& ReserveSpace() { return *FReserveSpace; }
    // The band's place in the page's print order.
    int Order() const { return FOrder; }
    virtual void SetOrder(int value);
    // Sets Order without ordering the page's bands again.
    void SetOrderDirect(int value) { FOrder = value; }
    // The band an attached band hangs on; the band itself or one that hangs
    // on it (a cycle) is refused with a silent abort.
    TZeqBand* Band() const { return FBand; }
    void SetBand(TZeqBand* value);

    // The page the band belongs to.
    TZeqPage* Page() const { return FPage; }
    // The report of the band's page, null without a page.
    TZeqReport* Report() const { return GetReport(); }
    // The same as Report.
    TZeqReport* GetReport() const;
    // The resolution of the band's pixels: its page's, the screen's without a page.
    int PixelsPerInch() const { return getppi(); }
    // Stored only: the band's resolution is always its report's.
    void SetPixelsPerInch(int value) { FPixelsPerInch = value; }
    // The same as PixelsPerInch.
    int getppi() const;
    // A stretching print has ended: every label has printed all it holds, the
    // band does not print, or the page cut it short.
    bool EndPrint() const { return FEndPrint; }
    void SetEndPrint(bool value) { FEndPrint = value; }
    // The next slice of a stretching print is the first: it takes at least the
    // band's height.
    bool FirstPass() const { return FFirstPass; }
    void SetFirstPass(bool value) { FFirstPass = value; }
    // bsPrinting while the band prints.
    TZeqBandState BandState() const { return FBandState; }
    // Set by the page while it repeats bands on a new page: a continued band
    // prints only with NewPageRepeat.
    bool Continued() const { return FContinued; }
    void SetContinued(bool value) { FContinued = value; }
    // The index of the band's own list in the page's PageList; -1 before a run
    // has listed it.
    int ListPos() const { return FListPos; }
    void SetListPos(int value) { FListPos = value; }
    // The band's NewPage, held while a group header prints without breaking
    // the page.
    bool SaveNewPage() const { return FSaveNewPage; }
    void SetSaveNewPage(bool value) { FSaveNewPage = value; }
    // The brush the band's background is filled with, in the band's colour.
    TBrush& Brush() { return *FBrush; }
    // The pen the band's border is drawn with (black, one pixel).
    TPen& Pen() { return *FPen; }

    // Decides each time whether the band prints (see TZeqPrintWhenEvent); a
    // handler that raises leaves it out.
    TZeqPrintWhenEvent OnPrintWhen;
    // Called before the band prints; what it raises is shown.
    TZeqBandPrintEvent OnBeforePrint;
    // Called after the band has printed; what it raises is shown.
    TZeqBandPrintEvent OnAfterPrint;

    // A page becomes the band's page (a silent abort for anything else).
    void SetParent(TWinControl* parent) override;
    void SetName(const QString& newName) override;
    // At run time a font of its own keeps its pixel height at the report's resolution.
    void Loaded() override;
    // ZM_LABELREWRITE: the copied text label becomes a variable label in the
    // clipboard's text. CM_DESIGNHITTEST: the design overlay's rulers follow
    // the mouse. CM_DRAG: DragOver and DragDrop.
    void WndProc(TMessage& message) override;
    // Design time: an object dragged over the band is taken when the design
    // overlay agrees (and the rulers follow the point); a drop asks the
    // overlay to make its labels. X and Y are in the band.
    bool DragOver(TPersistent* source, int x, int y);
    // Design time: the fields dropped at X, Y become labels on the band, made by
    // the design overlay.
    void DragDrop(TPersistent* source, int x, int y);

protected:
    // The design view: face, shade, the printable width's edge (dotted)
    // and the border in its design form.
    void Paint() override;
    // A band resized at design time: the page arranges its bands, the
    // dividers take the new height and the overlay follows.
    void BoundsChanged() override;
    // The caption strip's check boxes and name show the band's values.
    void SyncHead();
    // Stores Value in Field and, when it changed, updates the caption strip.
    void SetAndSync(bool& field, bool value);
    void Notification(TComponent* component, TOperation operation) override;
    // The main band of the attached band this one hangs on.
    TZeqBand* AttachedMainBand() const;
    // True while the band is designed.
    bool Designing() const { return HasState(csDesigning); }
    // True while the band is read from a form file.
    bool StreamBusy() const { return HasState(csLoading) || HasState(csReading); }
    // Registers in the page's list of the kind (attached, overlay ...).
    virtual void JoinPage(TZeqPage* page) {}
    // Leaves the page's list of the kind; called when the band leaves the page.
    virtual void LeavePage(TZeqPage* page) {}
    // Whether the kind may sit on the page.
    virtual bool AcceptsPage(TZeqPage* page) const { return page != nullptr; }
    // Leaves the band's page: its list of the kind, then its bands.
    void RemoveFromPage();
    // The mouse at (X, Y) of the band: the design overlay's rulers follow it.
    void DesignMouse(int x, int y);

    std::vector<TZeqLabel*> FLabels;
    bool FVisible = true;
    bool FStretch = false;
    QString FBandName;
    bool FAllowDelete = false;
    TZeqPage* FPage = nullptr;
    TZeqLevel* FUpdateLevel = nullptr;
    bool FEndPrint = false;
    bool FFirstPass = false;
    int FListPos = -1;
    bool FNewPage = false;
    bool FNewPageRepeat = false;
    TZeqBandState FBandState = 0;
    bool FContinued = false;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TPen> FPen;
    TZeqBorderType FBorderType = btNone;
    std::unique_ptr<TZeqReserveSpace> FReserveSpace;
    int FOrder = 0;
    TZeqBand* FBand = nullptr;
    bool FKeepTogether = false;
    bool FSaveNewPage = false;
    TKivDestination FSaveOutputDest = kdKivFile;
    TKivShadePercent FShade = spNone;
    int FPixelsPerInch = 0;
};

// A band printed just above or below the band it hangs on.
class TZeqSubBand : public TZeqBand {
    KIV_PERSISTENT(TZeqSubBand)
public:
    // A sub band owned by Owner, printed below the band it hangs on.
    explicit TZeqSubBand(TComponent* owner) : TZeqBand(owner) {}
    // The band prints above the band it hangs on, else below; a change in the
    // designer orders the page's bands again.
    bool Above() const { return FAbove; }
    virtual void SetAbove(bool value);
    TZeqBand* GetMainBand() const override;

protected:
    bool AcceptsPage(TZeqPage* page) const override;
    void JoinPage(TZeqPage* page) override { page->InsertSubBand(this); }
    // Leaves the page's sub bands.
    void LeavePage(TZeqPage* page) override { page->RemoveSubBand(this); }

private:
    bool FAbove = false;
};

// A band printed at a fixed place of every page: when a page opens (First)
// or when it closes.
class TZeqOverlayBand : public TZeqBand {
    KIV_PERSISTENT(TZeqOverlayBand)
public:
    // An overlay band owned by Owner, printed when each page opens.
    explicit TZeqOverlayBand(TComponent* owner) : TZeqBand(owner) {}
    // The band prints when a page opens, under what follows (true by default);
    // false prints it when the page closes, over what is on it.
    bool First() const { return FFirst; }
    virtual void SetFirst(bool value);
    // Where the band prints down the page, pixels from the top margin (from the
    // sheet's top without UseMargins).
    int32_t TopOffset() const { return FTopOffset; }
    void SetTopOffset(int32_t value) { FTopOffset = value; }
    // Where the band prints across the page, pixels from the left margin (from
    // the sheet's left edge without UseMargins).
    int32_t LeftOffset() const { return FLeftOffset; }
    void SetLeftOffset(int32_t value) { FLeftOffset = value; }
    // The offsets count from the margins (true by default), else from the
    // sheet's edges.
    bool UseMargins() const { return FUseMargins; }
    void SetUseMargins(bool value) { FUseMargins = value; }

protected:
    bool AcceptsPage(TZeqPage* page) const override;
    void JoinPage(TZeqPage* page) override { page->InsertOverLayBand(this); }
    // Leaves the page's overlay bands.
    void LeavePage(TZeqPage* page) override { page->RemoveOverLayBand(this); }

private:
    bool FFirst = true;
    int32_t FTopOffset = 0;
    int32_t FLeftOffset = 0;
    bool FUseMargins = true;
};

// A band printed once per record of its own data source each time the band
// it hangs on prints.
class TZeqSubDataBand : public TZeqBand {
    KIV_PERSISTENT(TZeqSubDataBand)
public:
    // A sub data band owned by Owner, with no data source.
    explicit TZeqSubDataBand(TComponent* owner);
    ~TZeqSubDataBand() override;

    TZeqBand* GetMainBand() const override;
    // Refused at design time with a hint (the value stays false).
    void SetNewPageRepeat(bool value) override;
    // The data source whose records the band prints, one each; let go when the
    // data source is freed.
    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* value);
    // The data set of the data source, or null.
    TDataSet* DataSet() const { return FDataLink->DataSet(); }
    // The link to the band's data source.
    TDataLink& DataLink() { return *FDataLink; }
    // drAllRecords prints every record from the first each time; drSingleRecord
    // prints the data set's current record only.
    TZeqDataRange DataRange() const { return FDataRange; }
    void SetDataRange(TZeqDataRange value) { FDataRange = value; }
    // The band closes its data set after the last record (when no OnDataFinish
    // handler is set), and opens it again for the next time it prints.
    bool CloseDataSet() const { return FCloseDataSet; }
    void SetCloseDataSet(bool value) { FCloseDataSet = value; }
    // The band's data has no further record; an OnDataSkip or OnDataStart
    // handler sets it at the end of its data.
    bool DataIsFinished() const { return FDataIsFinished; }
    void SetDataIsFinished(bool value) { FDataIsFinished = value; }

    // The data loop (a skip that raises ends it). Data that cannot be read
    // is reported once and the band is skipped for the rest of the run.
    void StartRun() { FDataFailed = false; }
    // Starts the band's records: OnDataStart, else opens the data set (through
    // the page's data-source manager) and goes to the first record the filter
    // keeps. A data set that cannot open or read leaves the band out for the
    // rest of the run, reported once.
    void DataStart();
    // Goes to the next record the filter keeps: OnDataSkip, else the data set's
    // next record. A skip that raises ends the band's data (the error is
    // shown); handler skips that go nowhere end the run with an error.
    void DataSkip();
    // Ends the band's records: OnDataFinish, else closes the data set when
    // CloseDataSet is set.
    void DataFinish();
    // Fires OnAfterDataSkip on a record the filter kept; what it raises is
    // shown and the run goes on.
    void AfterDataSkip();

    // Replaces the band's move to its first record: the handler readies its
    // records and sets DataIsFinished when there is none.
    TNotifyMethod OnDataStart;
    // Replaces the data set's move to the next record; the handler sets
    // DataIsFinished at the end of its data.
    TNotifyMethod OnDataSkip;
    // Replaces the closing of the band's data set after its last record.
    TNotifyMethod OnDataFinish;
    // Called on every record the filter kept, before it prints.
    TZeqBandAfterSkipEvent OnAfterDataSkip;
    // Decides for each record whether it prints (see TZeqDataFilterEvent).
    TZeqDataFilterEvent OnDataFilter;

    void DefineProperties(TFiler& filer) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    bool AcceptsPage(TZeqPage* page) const override;
    void JoinPage(TZeqPage* page) override { page->InsertSubDataBand(this); }
    // Leaves the page's sub data bands.
    void LeavePage(TZeqPage* page) override { page->RemoveSubDataBand(this); }

private:
    // Without a filter True; with one its answer (preset false).
    bool Filter();
    // One handler skip; raises when skips keep leaving the data set where it was.
    void SkipByHandler();
    TZeqSkipWatch FSkipWatch;
    std::unique_ptr<TDataLink> FDataLink;
    // The data failed in this run: the band is skipped until the run ends.
    bool FDataFailed = false;
    // The band closed its own data set: it opens it for the next record.
    bool FClosedOwn = false;
    bool FDataIsFinished = false;
    TZeqDataRange FDataRange = drAllRecords;
    bool FCloseDataSet = false;
};

// The header of a sub-data band's records (printed with the first record's values).
class TZeqDataHeadBand : public TZeqBand {
    KIV_PERSISTENT(TZeqDataHeadBand)
public:
    // A data head band owned by Owner.
    explicit TZeqDataHeadBand(TComponent* owner) : TZeqBand(owner) {}
    TZeqBand* GetMainBand() const override;

protected:
    bool AcceptsPage(TZeqPage* page) const override;
    void JoinPage(TZeqPage* page) override { page->InsertDataHFBand(this); }
    // Leaves the page's data head and foot bands.
    void LeavePage(TZeqPage* page) override { page->RemoveDataHFBand(this); }
};

// The footer of a sub-data band's records.
class TZeqDataFootBand : public TZeqDataHeadBand {
    KIV_PERSISTENT(TZeqDataFootBand)
public:
    // A data foot band owned by Owner, printed after the last record of the sub
    // data band it hangs on.
    explicit TZeqDataFootBand(TComponent* owner) : TZeqDataHeadBand(owner) {}
};

} // namespace kiv
