#pragma once
// The page of a report with its registries, band order and run engine, and
// the caption strips under its bands on the design surface.
#include "report/ZeqRepTypes.h"

namespace kiv {

// A report page: its bands, variables, levels and data source guides; a run
// lays the bands out record by record and breaks them into printed pages.
class TZeqPage : public TScrollBox, public IZeqPage {
    KIV_PERSISTENT(TZeqPage)
public:
    // A page owned by Owner; it joins a report when the report becomes its parent.
    explicit TZeqPage(TComponent* owner);
    ~TZeqPage() override;

    // ---- IZeqPage
    TWinControl* PageControl() override { return this; }
    bool IsGroupPage() const override;
    void InsertVar(TZeqVar* variable) override;
    // Drops the variable from the variable and total lists (by pointer only: it
    // may be called from the variable's destructor).
    void RemoveVar(TZeqVar* variable) override;
    // Adds the level to the page's levels unless it is there.
    void InsertLevel(TZeqLevel* level) override;
    // Drops the level from the page's levels.
    void RemoveLevel(TZeqLevel* level) override;
    // Adds the guide to the page's data-source guides unless it is there.
    void InsertDataSourceGuide(TZeqDSGuide* guide) override;
    // Drops the guide from the page's data-source guides.
    void RemoveDataSourceGuide(TZeqDSGuide* guide) override;
    int LevelCount() const override { return int(FLevels.size()); }
    // The level at Index (0 to LevelCount - 1) of the page's levels; raises
    // std::out_of_range outside.
    TZeqLevel* Levels(int index) const override { return FLevels.at(size_t(index)); }
    TZeqLevel* DetailLevel() const override;
    // The update level of the report header band, null without one.
    TZeqLevel* HeadLevel() const override;
    // The update level of the page header band, null without one.
    TZeqLevel* PageHeadLevel() const override;
    TComponent* BandOfLevel(const TZeqLevel* level) const override;
    TKivDataSourceManager* DataSourceManager() override { return FDataSourceManager.get(); }
    void VarChanged() override;
    // In the designer, posts a refresh to the band manager window when it is
    // open (not while the page loads or goes).
    void UpdatePageManager() override;
    // In the designer, posts UpdateVarList to the page, so that it runs once the
    // work in hand is done (not while the page loads).
    void PostUpdateVarlist() override;
    // In the designer, repaints the page and its bands; nothing at run time.
    void Redraw() override;
    void SetupChanged() override;

    // ---- Registries: items join and leave them from their own SetParent.
    // Adds the label to the page's labels.
    void InsertLabel(TZeqLabel* label);
    // Drops the label from the page's labels.
    void RemoveLabel(TZeqLabel* label);
    // Adds the band to the page's bands unless it is there; nothing while a band
    // is being inserted.
    virtual void InsertBand(TZeqBand* band);
    // Drops the band from the page's bands only (ForgetBand drops it from every list).
    virtual void RemoveBand(TZeqBand* band);
    // Adds a sub band to the page's sub bands and blanks its caption.
    void InsertSubBand(TZeqBand* band);
    // Drops a sub band from the page's sub bands.
    void RemoveSubBand(TZeqBand* band);
    // Adds an overlay band to the page's overlay bands and blanks its caption.
    void InsertOverLayBand(TZeqBand* band);
    // Drops an overlay band from the page's overlay bands.
    void RemoveOverLayBand(TZeqBand* band);
    // Adds a sub data band to the page's sub data bands and blanks its caption.
    void InsertSubDataBand(TZeqBand* band);
    // Drops a sub data band from the page's sub data bands.
    void RemoveSubDataBand(TZeqBand* band);
    // Adds a data head or foot band to the page's list of them and blanks its caption.
    void InsertDataHFBand(TZeqBand* band);
    // Drops a data head or foot band from the page's list of them.
    void RemoveDataHFBand(TZeqBand* band);
    // Adds the group to the page's groups unless it is there.
    virtual void InsertGroup(TZeqGroup* group);
    // Drops the group from the page's groups and from the groups of the run.
    virtual void RemoveGroup(TZeqGroup* group);
    // Drops the band from every list of the page (by pointer only).
    void ForgetBand(TZeqBand* band);

    // The labels on the page's bands; the lists after it hold the page's
    // other parts: variables, totals, bands, levels, groups, data sources.
    const std::vector<TZeqLabel*>& Labels() const { return FLabels; }
    // The variables of the page, totals included.
    const std::vector<TZeqVar*>& VarList() const { return FVars; }
    // The total variables of the page.
    const std::vector<TZeqVar*>& TotalVars() const { return FTotalVars; }
    // The bands of the page; after OrderBands in the order they print (report
    // header, page header, group headers from the outermost, detail, group
    // footers from the innermost, page footer, report footer, each with its
    // attached bands, then the overlays).
    const std::vector<TZeqBand*>& Bands() const { return FBands; }
    // The update levels of the page; a run numbers them by their place here.
    const std::vector<TZeqLevel*>& LevelList() const { return FLevels; }
    // The groups of the page; after OrderBands the outermost first.
    const std::vector<TZeqGroup*>& Groups() const { return FGroups; }
    // The sub bands of the page.
    const std::vector<TZeqBand*>& SubBands() const { return FSubBands; }
    // The sub data bands of the page.
    const std::vector<TZeqBand*>& SubDataBands() const { return FSubDataBands; }
    // The data head and foot bands of the page.
    const std::vector<TZeqBand*>& DataHFBands() const { return FDataHFBands; }
    // The overlay bands of the page.
    const std::vector<TZeqBand*>& OverLayBands() const { return FOverLayBands; }
    // The data-source guides of the page.
    const std::vector<TZeqDSGuide*>& DataSourceList() const { return FDataSourceList; }
    // In the designer: the data sources the page may use, filled by the band
    // manager and the property editors (same index as FullDSNames).
    std::vector<TDataSource*>& FullDSList() { return FFullDSList; }
    // The names of the data sources of FullDSList, as the designer shows them.
    QStringList& FullDSNames() { return FFullDSNames; }
    // Names of data sources the designer makes no guide for (the user removed
    // it); kept in the form file.
    QStringList& NoDsgList() { return FNoDsgList; }

    // ---- Design surface: one caption strip per band (same index as Bands).
    // The caption strips, in the order of Bands.
    const std::vector<TZeqBandHead*>& BandHeads() const { return FBandHeads; }
    // The caption strip of Band (null when it has none).
    TZeqBandHead* BandHeadOf(const TZeqBand* band) const;
    // Hides the strip's check boxes that do not apply to the band's kind.
    void SetBandLabels(TZeqBand* band, TZeqBandHead* head);
    // The strip's check boxes show the band's Visible, NewPage, NewPageRepeat, Stretch.
    void SyncBandHead(TZeqBand* band);
    // Draws the strip's arrow: a black triangle filling the paint box.
    virtual void PaintArrow(TPersistent* sender);
    // A click on a strip's check box sets the band's property when it differs.
    virtual void FlipVisible(TPersistent* sender);
    // A click on a strip's New Page box: sets the band's NewPage when it differs.
    void FlipNewPage(TPersistent* sender);
    // A click on a strip's Repeat box: sets the band's NewPageRepeat when it
    // differs; a band that refuses the value gets its box put back.
    void FlipNewPageRepeat(TPersistent* sender);
    // A click on a strip's Stretch box: sets the band's Stretch when it differs.
    void FlipStretch(TPersistent* sender);
    // The band and caption strip under the point of the page's client area.
    TZeqBand* BandAt(int x, int y) const;

    // ---- Structure
// Numbers the groups from the outermost and orders the bands as they print:
// report and page headers, group headers, detail, group footers, page
// footer, report footer, each followed by its sub bands.
    virtual void OrderBands();
    // Design time: the bands one under another below their caption strips,
    // shifted by the scroll positions.
    virtual void ArrangeBands();
    // The run has no use for it; a well-formed page has no label of its own.
    virtual void Run() {}
    // Sets the page's name as the band manager shows it ("Page: 0").
    virtual void SetPageName(const QString& name) { FPageName = name; }
    // Sets the page's place in the report and names it "Page: " and the place;
    // kept in the form file.
    virtual void SetOrder(int pos);
    // In the designer: makes the page's date and page-number variables when
    // missing, a guide for every data source of the form without one (unless
    // in NoDsgList), frees guides without a data source and automatic field
    // variables whose data set is gone, then tells the band manager. Nothing
    // when it is already running.
    virtual void UpdateVarList();
    // In the designer (not while loading): places a data-source guide for the
    // data source, updated at the detail level.
    virtual void AddDataSource(TDataSource* dataSource);
    // Frees every group of the page with its bands.
    void DeleteAllGroups();
    // The guide of the data source named FullDSName in FullDSNames (any case),
    // or null.
    TZeqDataSourceGuide* GetDataSourceGuide(const QString& fullDSName) const;
    // True when a label of the page shows the variable, a total adds it up or a
    // group breaks on it.
    bool VarUsed(TZeqVar* variable) const;
    // Has every variable of the page read its current value.
    void UpdateData();
    // Sets the update mode of every variable updated at Level.
    void VarMarkUpdate(TZeqLevel* level, TZeqUpdateMode mode);
    // When LetUpdateDataList is set, empties FullDSList and has the band manager
    // fill it again (making the manager when needed). Nothing while it runs.
    void UpdateDataLists();
    // Tells the form designer of the page, if any, that the form has changed.
    void DesignerModified();
    // Design time: the five main bands of a new page.
    void AddMainBands();

    // Asked before a designer deletes the page: at design time only with
    // AllowDelete (56410). SafeDelete permits it for one call and frees.
    void ValidateDelete() override;
    // Frees the page with its deletion allowed for this one call.
    void SafeDelete();
    // True when the page may go: not designed, AllowDelete set, being destroyed
    // with its form, or without a parent.
    bool OkDelete() const { return GetAllowDelete(); }
    // The same as OkDelete.
    bool GetAllowDelete() const;
    // The designer may delete the page; its groups then go with it.
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool value) { FAllowDelete = value; }

    // ---- Properties
    // The report the page belongs to.
    TZeqReport* Report() const { return FReport; }
    void SetReport(TZeqReport* value) { FReport = value; }
    // The page's name as the band manager shows it ("Page: 0").
    const QString& PageName() const { return FPageName; }
    // The page's place in the report, from 0.
    int Order() const { return FOrder; }
    // The band manager window of the page, null when it has none; the page frees
    // it when it goes.
    TForm* PageManager() const { return FPageManager; }
    void SetPageManager(TForm* value);
    // Paper, margins, copies and destination of the page's runs.
    TZeqPageSetup& PageSetup() { return *FPageSetup; }
    const TZeqPageSetup& PageSetup() const { return *FPageSetup; }
    // The date the page was made.
    QDate StartDateTime() const { return FStartDateTime; }
    // The design work in progress on the page (TZeqPageStateFlag bits).
    TZeqPageState PageState() const { return FPageState; }
    // The unit of the page setup's sizes and margins.
    TZeqUnits Units() const { return FPageSetup->Units(); }
    // The resolution of the page's pixels: the report's, or the screen's when
    // the page has no report.
    int PixelsPerInch() const { return getppi(); }
    // The same as PixelsPerInch.
    int getppi() const;
    // Has no effect: the page's resolution is its report's (PixelsPerInch).
    void SetPixelsPerInch(int value) { FPixelsPerInch = value; }
    // The printable width in report pixels.
    int PageWidth() const { return getpagewidth(); }
    // The printable height in report pixels.
    int PageHeight() const { return getpageheight(); }
    // The same as PageWidth.
    int getpagewidth() const;
    // The same as PageHeight.
    int getpageheight() const;
    // The left margin in report pixels.
    int LeftMarginPixels() const;
    // The top margin in report pixels.
    int TopMarginPixels() const;
    // True while UpdateDataLists runs.
    bool InUpdateDataLists() const { return FInUpdateDataLists; }
    // UpdateDataLists refills FullDSList (true by default); the property editors
    // clear it while they fill the list themselves.
    bool LetUpdateDataList() const { return FLetUpdateDataList; }
    void SetLetUpdateDataList(bool value) { FLetUpdateDataList = value; }
    // The link to the page's data source (DataSource).
    TDataLink& DataLink() { return *FDataLink; }
    // The data source whose rows the detail band prints, one per record.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    // The data set of the data source.
    TDataSet* DataSet() const { return GetDataSet(); }
    TDataSet* GetDataSet() const;
    // A pen the page keeps; the engine draws with the labels' own pens.
    TPen& Pen() { return *FPen; }
    // Labels whose ClipType is ctDefault are clipped to their bounds.
    bool ClipLabels() const { return FClipLabels; }
    void SetClipLabels(bool value) { FClipLabels = value; }
    // btSingle draws a frame round the printable area of every printed page
    // (pages only, not rich-text output).
    TZeqBorderType BorderType() const { return FBorderType; }
    void SetBorderType(TZeqBorderType value) { FBorderType = value; }
    // True: a first pass counts the pages (PageCount) before the pass that prints.
    bool TwoPass() const { return FTwoPass; }
    void SetTwoPass(bool value) { FTwoPass = value; }
    // Pages (otNormal) or an RTF document (otRichText, into RtfFile).
    TZeqOutputType OutputType() const { return FOutputType; }
    void SetOutputType(TZeqOutputType value) { FOutputType = value; }
    // The page file a run to destFile writes.
    const QString& KivFileName() const { return FKivFileName; }
    void SetKivFileName(const QString& value) { FKivFileName = value; }
    // The document's title: the page file's description, the PDF's title.
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& value) { FDescription = value; }
    // The PDF's author and subject when printed to the PDF-file printer;
    // set by the application at run time, not stored with the form.
    const QString& PdfAuthor() const { return FPdfAuthor; }
    void SetPdfAuthor(const QString& value) { FPdfAuthor = value; }
    // The PDF's subject, as PdfAuthor: set at run time, not stored with the form.
    const QString& PdfSubject() const { return FPdfSubject; }
    void SetPdfSubject(const QString& value) { FPdfSubject = value; }
    // At the end of a run the page's data set is closed (when no OnDataFinish
    // handler is set).
    bool CloseDataSet() const { return FCloseDataSet; }
    void SetCloseDataSet(bool value) { FCloseDataSet = value; }
    // drAllRecords prints every record from the first; drSingleRecord prints the
    // data set's current record only.
    TZeqDataRange DataRange() const { return FDataRange; }
    void SetDataRange(TZeqDataRange value) { FDataRange = value; }
    // The last page has no page footer.
    bool OmitLastPgFt() const { return FOmitLastPgFt; }
    void SetOmitLastPgFt(bool value) { FOmitLastPgFt = value; }
    // The RTF document a run with otRichText writes.
    const QString& RtfFile() const { return FRtfFile; }
    void SetRtfFile(const QString& value) { FRtfFile = value; }
    // At the end of a run the data sets the run opened itself are closed again
    // (true by default); those the application had open stay open.
    bool CloseDataSources() const { return FCloseDataSources; }
    void SetCloseDataSources(bool value) { FCloseDataSources = value; }
    // A run whose data has no record prints nothing and ends.
    bool NoDataQuit() const { return FNoDataQuit; }
    void SetNoDataQuit(bool value) { FNoDataQuit = value; }
    // The run does not ask the data set for its record count, so PercentDone
    // stays 0 (for data sets that count slowly).
    bool NoRecordCount() const { return FNoRecordCount; }
    void SetNoRecordCount(bool value) { FNoRecordCount = value; }
    // Every group header whose band has NewPage starts a page when its group
    // breaks; when false, only the header of the outermost group that broke does.
    bool GroupPageBreaks() const { return FGroupPageBreaks; }
    void SetGroupPageBreaks(bool value) { FGroupPageBreaks = value; }

    // The main bands.
    // The report header band, printed once at the start.
    TZeqBand* Head() const { return FHead; }
    void SetHead(TZeqBand* value) { SetMainBand(FHead, value); }
    // The detail band, printed once per record.
    TZeqBand* Detail() const { return FDetail; }
    void SetDetail(TZeqBand* value) { SetMainBand(FDetail, value); }
    // The report footer band, printed once at the end.
    TZeqBand* Foot() const { return FFoot; }
    void SetFoot(TZeqBand* value) { SetMainBand(FFoot, value); }
    // The page header band, printed at the top of each page.
    TZeqBand* PageHead() const { return FPageHead; }
    void SetPageHead(TZeqBand* value) { SetMainBand(FPageHead, value); }
    // The page footer band, printed at the bottom of each page.
    TZeqBand* PageFoot() const { return FPageFoot; }
    void SetPageFoot(TZeqBand* value) { SetMainBand(FPageFoot, value); }

    // ---- The run (called by the report)
    // Readies a pass: clears the run state, opens the RTF document of an RTF
    // run, starts the data and the variables; false when there is no data and
    // NoDataQuit is set or OnNoData raised.
    bool InitReport();
    // Prints the report header (on a page of its own when it printed anything),
    // the first page's overlays, border and page header and the group headers;
    // the detail rows follow in Process.
    void StartReport();
    // One detail record: prints the footers and headers of the groups that
    // broke, the detail band and its attached bands, and skips to the next
    // record. An error ends the pass and becomes the run's error text.
    void Process();
    // After the last record: prints the group footers, the report footer, the
    // last page footer (unless OmitLastPgFt) and the closing overlays; nothing
    // when the run was aborted.
    void EndReport();
    // Ends the page's run: finishes the data, stops the variables, drops the
    // band lists and the rich-text writer, closes the data sets the run opened
    // (CloseDataSources) and puts back the status handlers.
    void UnInitReport();
    // Starts a pass: the page setup is read in inches until PageEnd.
    void PageStart();
    // Ends a pass: sends the end status and puts back the page setup's units and
    // the status handlers.
    void PageEnd();
    // Opens the pass's document: page 1, the canvas of the output, the page
    // file's name, description and PDF fields; a run to the screen opens its
    // viewer (Preview).
    void BeginDoc();
    // Hands the recorded pages over (printer, file or viewer); a second
    // call, or one without an open document, does nothing.
    void EndDoc();
    // For a run to the screen: hands the page file to OnPreview or CustomPreview
    // when set, else opens the viewer on it while the pages are made.
    void Preview();

    // ---- Called by bands, groups and labels during a run
    // Prints Band with its sub bands; for a sub data band, its header, a band
    // per record of its data and its footer.
    void PrintBandList(TZeqBand* band, bool pageFootBand);
    // Prints one band at the print position when its PrintOk allows, moving to a
    // new page first when it does not fit; a stretching band prints in slices
    // over as many pages as it takes. PageFootBand: the band is part of the page
    // footer, printed where it stands.
    void PrintBand(TZeqBand* band, bool pageFootBand);
    // Starts a new page when the band's height would reach the page footer;
    // nothing for an overlay band.
    void CheckBandHeight(TZeqBand* band);
    // Updates the variables of the band's level before it prints, and keeps the
    // level to be updated again after a page break.
    virtual void AddUpdateBand(TZeqBand* band);
    // Reads the current values of the variables updated at Level, keeping their
    // last ones; nothing for null.
    void UpdateDataLevel(TZeqLevel* level);
    // Gives the variables updated at Level null values, their current ones
    // becoming the last (a sub data band without records); nothing for null.
    void ResetDataLevel(TZeqLevel* level);
    // Puts the variables updated at Level back to their last values.
    void ReverseUpdateDataLevel(TZeqLevel* level);
    // Marks every total's accumulator of Level for reset before its next
    // accumulation; nothing for null.
    void ResetTotalLevel(TZeqLevel* level);
    // After a band printed: its level's totals reset when marked, then kept as last.
    void TotalStep(TZeqLevel* level);
    // Keeps the current values of the variables updated at Level as their last ones.
    virtual void UpdateVars(TZeqLevel* level);
    // The height in pixels of the band with every band attached to it; 0 for null.
    int GetBandListHeight(TZeqBand* band);
    // Starts a new page when NH more pixels would reach the page footer.
    void CheckHeight(int nH);
    // The room the page footer takes at the foot of the page, in pixels (0 while
    // the report header prints).
    int GetPageFootHeight() const;
    // Ends the page (page footer, overlays) and starts the next: page number,
    // overlays, border, page header and the repeated bands. Nothing on a page
    // with nothing printed yet; OnBeforeNewPage may keep the page by making room.
    virtual void NewPage();
    // Prints the page footer with its attached bands at the foot of the page;
    // nothing without one, while the report header prints, or when it is
    // printing already.
    void PrintPageFoot();
    // Prints the overlay bands whose First equals First at their offsets; not in
    // rich-text output nor while the report header prints.
    virtual void PrintOverLays(bool first);
    // Draws the page's frame when BorderType is btSingle and the page is printed.
    void PrintBorder();
    // On a new page: prints again the bands with NewPageRepeat that enclose the
    // point where the page broke (report header, group headers, detail, group
    // footers, report footer).
    void PrintNewPageRepeats();
    // Prints again, as a new page starts, Band's list where it has NewPageRepeat
    // and encloses the break, else its members that do.
    void PrintRepeats(TZeqBand* band);
    // Prints again Band and its attached bands that have NewPageRepeat; a sub
    // data band running over the break repeats its data head only.
    void RepeatPrintBandList(TZeqBand* band);
    // Prints one repeated band; a stretching one is left out when it would not
    // fit whole with room to spare.
    void RepeatPrintBand(TZeqBand* band);
    // Tells the report, the viewer, the status window, OnUpdateStatus (zsNoWhere
    // for a counting pass) and OnUpdate of the run's state; what a handler
    // raises is shown and the run goes on.
    virtual void UpdateStatus(TZeqStatus stat);
    // The viewer's stop: ends generation, keeps the pages made so far.
    void AbortGeneration(TPersistent* sender = nullptr);
    // Status of the printer replay (one call per page).
    void PrintingStatus(TPersistent* sender);

    // Drawing relative to the print position; nothing outside the page range
    // or without a canvas.
    void Position(int x, int y);
    // Moves the canvas's pen to X, Y pixels from the print position.
    void MoveTo(int x, int y);
    // Draws a line on the canvas to X, Y pixels from the print position.
    void LineTo(int x, int y);
    // Fills Rect, in pixels from the print position, with the canvas's brush.
    void FillRect(const TRect& rect);

    // A preview handler (OnPreview, CustomPreview) replaces the viewer and
    // owns the page file, whether it takes it here or from PrintTo: it is
    // recorded to the end of the pass and the page never frees it. A page
    // file of any other run is freed when the pass ends.
    TKivKivFile* TakeKivFile();

    // False while the page counter is below the range start; past a non-zero
    // range end it also sets AbortPrinting.
    bool PrintOk() { return GetPrintOk(); }
    bool GetPrintOk();

    // The canvas a run draws the page on (null outside a run).
    TKivCanvas* Canvas() const { return GetCanvas(); }
    TKivCanvas* GetCanvas() const { return FCanvas; }
    // Where the next band prints, in the page's pixels across and down.
    int XPos() const { return FxPos; }
    void SetXPos(int value) { FxPos = value; }
    // The vertical print position, pixels from the top of the page.
    int YPos() const { return FyPos; }
    void SetYPos(int value) { FyPos = value; }
    // The number of the page being made ("Page n"); PagesPrinted counts the
    // pages printed so far (those in the page range), PgNum every page made.
    int PageNumber() const { return FPageNumber; }
    // The pages printed so far: those within the page setup's range.
    int PagesPrinted() const { return FPagesPrinted; }
    // Every page made so far, within the range or not, from 1.
    int PgNum() const { return FPgNum; }
    // The print job the run writes to.
    TKivOutput* PrintTo() const { return FPrintTo; }
    void SetPrintTo(TKivOutput* value) { FPrintTo = value; }
    // The viewer of a screen run while the pages are generated; null otherwise.
    TKivViewer* KivViewer() const { return FKivViewer; }
    // Generation stops at the next check: set by an abort, or when the page
    // range's end is passed.
    bool AbortPrinting() const { return FAbortPrinting; }
    // An abort asked for (not the end of the page range) also ends the run.
    void SetAbortPrinting(bool value)
    {
        FAbortPrinting = value;
        FAbortAsked = FAbortAsked || value;
    }
    // An abort was asked for during the run (cleared by the report when a run
    // starts); it ends the run even in the first of two passes.
    bool AbortAsked() const { return FAbortAsked; }
    void SetAbortAsked(bool value) { FAbortAsked = value; }
    // How far the pass has come, 0 to 100: records read of the record count
    // while generating (at most 99), pages sent while printing.
    float PercentDone() const { return FPercentDone; }
    // The number of pages (known on page 1 with TwoPass).
    int PageCount() const { return FPageCount; }
    // The printer replay of the pass while EndDoc prints, else null.
    TKivPrinter* KivPrinter() const { return FKivPrinter; }
    // The print position where the current page's content starts, below its
    // page header and repeated bands; YPos at it means nothing else is on the
    // page yet.
    int LastPagePos() const { return FLastPagePos; }
    void SetLastPagePos(int value) { FLastPagePos = value; }
    // The sub data bands whose records are printing, outermost first.
    const std::vector<TZeqBand*>& PrintDataList() const { return FPrintDataList; }
    // The bands whose lists are printing, outermost first; the last is the
    // innermost.
    const std::vector<TZeqBand*>& PrintList() const { return FPrintList; }
    // A list for the application's own use; the engine leaves it alone.
    std::vector<TZeqGroup*>& Grouplist() { return FGroupList; }
    // The innermost group whose header has printed and footer has not, from 0;
    // -1 outside every group.
    int AtGroupLevel() const { return FAtGroupLevel; }
    // The page's data has no further record.
    bool DataIsFinished() const { return FDataIsFinished; }
    void SetDataIsFinished(bool value) { FDataIsFinished = value; }
    // The overlay bands of the run, in the bands' order.
    const std::vector<TZeqBand*>& OverLayList() const { return FOverLayList; }
    // The band lists of the run: each band with the bands attached to it, in the
    // order they print; a band's ListPos is the index of its own list.
    const std::vector<std::vector<TZeqBand*>>& PageList() const { return FPageList; }
    // The main bands and group bands of the run in the order they print.
    const std::vector<TZeqBand*>& MainList() const { return FMainList; }
    // The height of the visible page footer bands, pixels, measured when the run starts.
    int PFHeight() const { return FPFHeight; }
    // What the run engine is printing (TZeqGroupPageStateFlag bits).
    TZeqGroupPageState GroupPageState() const { return FGroupPageState; }
    // The levels updated for bands that have not printed yet; a page break
    // updates them again on the new page.
    const std::vector<TZeqLevel*>& UpdateBandLevelList() const { return FUpdateBandLevelList; }
    // The rich-text writer of an otRichText run, null otherwise.
    TZeqRtfFile* Rtf() const { return FRtf; }
    // The run flows without page breaks; always false, as every run breaks
    // its pages.
    bool Continuous() const { return FContinuous; }
    // The record count of the page's data set when the data started (0 with
    // NoRecordCount or an OnDataStart handler, 1 with drSingleRecord).
    int Records() const { return FRecords; }
    // The records the page's data has skipped so far.
    int Skipped() const { return FSkipped; }
    // True while a run of the page is in progress.
    bool Printing() const { return FPrinting; }
    // True while Process handles a record.
    bool InProcess() const { return FInProcess; }
    // Nothing but the page header has printed on the page yet: a band with
    // NewPage does not break it.
    bool FirstNewPage() const { return FFirstNewPage; }
    // True from the page's InitReport to its UnInitReport; the page cannot
    // leave its report meanwhile.
    bool InRun() const { return FInRun; }

    // ---- Published events
    TNotifyMethod OnPreview;
    // Called with the page and its status on every status change of a run;
    // what it raises is shown and the run goes on.
    TZeqOnUpdateStatus OnUpdateStatus;
    // Replaces the opening of the page's data: the handler readies its records
    // and sets DataIsFinished when there is none. A page with a handler needs
    // no data source.
    TNotifyMethod OnDataStart;
    // Replaces the data set's move to the next record; the handler sets
    // DataIsFinished at the end of its data.
    TNotifyMethod OnDataSkip;
    // Replaces the closing of the page's data at the end of a run.
    TNotifyMethod OnDataFinish;
    // Decides for each record whether it prints (see TZeqDataFilterEvent).
    TZeqDataFilterEvent OnDataFilter;
    // Called when the page's data has no record at the start of a run; a
    // handler that raises ends the run with nothing printed.
    TNotifyMethod OnNoData;
    // Called as every page after the first starts (see TZeqOnNewPage).
    TZeqOnNewPage OnNewPage;
    // Called before every page break (see TZeqOnBeforeNewPage).
    TZeqOnBeforeNewPage OnBeforeNewPage;
    // Called on every record the filter kept, before it prints.
    TZeqPageAfterSkipEvent OnAfterDataSkip;
    // Public: called with the page on every status change.
    TNotifyMethod OnUpdate;
    // The built-in status window's own handler (beside the application's
    // OnUpdateStatus, never in its place).
    std::function<void(TZeqPage*, TZeqStatus)> StatusWindowUpdate;
    // Called while the run records its pages into a page file (the last
    // pass of two only): when a page begins, every page before it is
    // complete; when the recording ends, every page is. Not called for a
    // discarded run. For printing the pages while the report runs.
    std::function<void(TKivKivFile& file)> OnPageRecorded;

    void SetParent(TWinControl* parent) override;
    // In its report the page fills the report but for these margins (the
    // overlay's buttons and rulers above and left of it).
    static constexpr int MarginLeft = 35, MarginTop = 55, MarginRight = 20, MarginBottom = 20;
    void SetBounds(int left, int top, int width, int height) override;
    void DefineProperties(TFiler& filer) override;
    void Loaded() override;
    void WndProc(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;
    // Scrolled: the bands are placed again (ArrangeBands), never moved by
    // the scroll box, and the design overlay's rulers follow.
    void ScrollContents(int deltaX, int deltaY) override;

private:
    friend class TZeqReport;
    friend class TZeqBandHead;
    // Design time: every band has its caption strip, in the bands' order
    // (strips of bands gone are freed).
    void SyncBandHeads();
    // Design time: the caption strip of a newly registered band; it goes
    // again with the band.
    void MakeBandHead(TZeqBand* band);
    void DropBandHead(size_t index);
    // The strip holding a check box or arrow.
    size_t BandHeadIndexOf(TPersistent* sender) const;
    // True while the page is designed.
    bool Designing() const { return HasState(csDesigning); }
    // True while the page is read from a form file.
    bool StreamBusy() const { return HasState(csLoading) || HasState(csReading); }
    void SetMainBand(TZeqBand*& field, TZeqBand* value);
    std::vector<TZeqVar*> VarsOf(TZeqLevel* level) const;
    // Band lists of the run.
    void MakeList();
    void MakeBandList(TZeqBand* band);
    const std::vector<TZeqBand*>& ListOf(TZeqBand* band);
    bool HasOwnList(const TZeqBand* band) const;
    void PrintGroupFeet(int level);
    void PrintGroupHeads(int level);
    void BandListSaveNewPage(TZeqBand* band, bool save);
    void TakePending(TZeqLevel* level);
    // Master data.
    void DataStart();
    void DataSkip();
    void DoSkip();
    bool DoOnDataFilter();
    void AfterDataSkip();
    void DataFinish();
    // A stretching band's slices until it has ended; Repeat: a repeat at the
    // top of a page (no first-page marks, the full footer height).
    void PrintSlices(TZeqBand* band, bool repeat);
    // Ends the output's page and starts the next (OnNewPage between).
    void StartPageOutput();
    // Plays the recorded pages onto the printer.
    void PrintKivFile(TKivKivFile& file);
    // Drops the document of a cancelled pass (the page file with it unless taken).
    void DiscardKivFile();
    // Clears the viewer's stop handler and forgets the viewer.
    void ForgetViewer();
    // Band order.
    void AddSubBand(TZeqBand* band, std::vector<TZeqBand*>& bands);
    void AddBand(TZeqBand* band, std::vector<TZeqBand*>& bands);
    void ResetRunState();

    // Structure.
    TZeqReport* FReport = nullptr;
    std::vector<TZeqLabel*> FLabels;
    std::vector<TZeqVar*> FVars;
    std::vector<TZeqVar*> FTotalVars;
    std::vector<TZeqBand*> FBands;
    std::vector<TZeqBandHead*> FBandHeads;
    std::vector<TZeqLevel*> FLevels;
    bool FAllowDelete = false;
    bool FClipLabels = false;
    QString FPageName;
    int FOrder = 0;
    TForm* FPageManager = nullptr;
    std::unique_ptr<TZeqPageSetup> FPageSetup;
    QDate FStartDateTime;
    int FPixelsPerInch = 0;
    TZeqPageState FPageState = 0;
    TZeqBorderType FBorderType = btNone;
    std::unique_ptr<TDataLink> FDataLink;
    TZeqBand* FDetail = nullptr;
    TZeqBand* FHead = nullptr;
    TZeqBand* FFoot = nullptr;
    TZeqBand* FPageHead = nullptr;
    TZeqBand* FPageFoot = nullptr;
    std::vector<TZeqDSGuide*> FDataSourceList;
    std::vector<TZeqGroup*> FGroups;
    std::vector<TZeqBand*> FSubBands;
    std::vector<TZeqBand*> FSubDataBands;
    std::vector<TZeqBand*> FDataHFBands;
    std::vector<TZeqBand*> FOverLayBands;
    std::unique_ptr<TPen> FPen;
    std::vector<TDataSource*> FFullDSList;
    QStringList FFullDSNames;
    QStringList FNoDsgList;
    bool FInUpdateDataLists = false;
    bool FLetUpdateDataList = true;
    std::unique_ptr<TKivDataSourceManager> FDataSourceManager;

    // Run state.
    TKivOutput* FPrintTo = nullptr;
    int FxPos = 0;
    int FyPos = 0;
    bool FAbortPrinting = false;
    bool FAbortAsked = false;
    int FPageNumber = 0;
    int FPagesPrinted = 0;
    int FPgNum = 0;
    TZeqUnits SaveUnits = unitInches;
    TZeqOutputType FOutputType = otNormal;
    float FPercentDone = 0;
    bool FTwoPass = false;
    QString FKivFileName;
    QString FDescription;
    QString FPdfAuthor;
    QString FPdfSubject;
    int FPageCount = 0;
    TKivCanvas* FCanvas = nullptr;
    TKivPrinter* FKivPrinter = nullptr;
    bool FDataIsFinished = false;
    bool FOmitLastPgFt = false;
    TZeqDataRange FDataRange = drAllRecords;
    bool FCloseDataSet = false;
    std::vector<std::vector<TZeqBand*>> FPageList;
    // The band each list of FPageList belongs to.
    std::vector<TZeqBand*> FListOwners;
    bool FHasPageList = false;
    std::vector<TZeqBand*> FMainList;
    int FPFHeight = 0;
    std::vector<TZeqBand*> FOverLayList;
    bool FFirstNewPage = true;
    bool FFirstBorder = true;
    bool FPrintedHead = false;
    int FLastPagePos = 0;
    TZeqGroupPageState FGroupPageState = 0;
    int FAtGroupLevel = -1;
    std::vector<TZeqBand*> FPrintDataList;
    std::vector<TZeqBand*> FPrintList;
    std::vector<TZeqGroup*> FGroupList;
    std::vector<TZeqLevel*> FUpdateBandLevelList;
    bool FContinuous = false;
    TZeqRtfFile* FRtf = nullptr;
    // The stretching band being sliced into a document's pages.
    TZeqBand* FRtfSlicing = nullptr;
    QString FRtfFile;
    int FSkipped = 0;
    int FRecords = 0;
    // Handler skips in a row that left the data set where it was.
    TZeqSkipWatch FSkipWatch;
    bool FPrinting = false;
    bool FFirstTime = true;
    bool FInProcess = false;
    bool FNoDataQuit = false;
    bool FNoRecordCount = false;
    bool FCloseDataSources = true;
    bool FGroupPageBreaks = false;
    // A run of this page is between its InitReport and its UnInitReport.
    bool FInRun = false;
    // BeginDoc opened a document that EndDoc has not closed.
    bool FDocOpen = false;
    // The page file of the pass was handed to a viewer or a preview handler.
    bool FKivFileTaken = false;
    TKivViewer* FKivViewer = nullptr;
    // Handlers AbortGeneration let go, put back when the pass ends.
    bool FStatusHandlersSaved = false;
    TZeqOnUpdateStatus FSavedOnUpdateStatus;
    TNotifyMethod FSavedOnUpdate;
};

// The caption strip under a band on the design surface: an arrow, the
// band's name and the Visible, New Page, Repeat and Stretch check boxes.
// Made by the page without owner; never scaled.
class TZeqBandHead : public TCustomPanel {
    KIV_PERSISTENT(TZeqBandHead)
public:
    // A strip 15 pixels high with its arrow, name label and four check boxes.
    explicit TZeqBandHead(TComponent* owner);
    // The band the strip belongs to, null once the band has left the page.
    TZeqBand* Band() const { return FBand; }
    // The label showing the band's BandName (its component name when empty).
    TLabel* NameLabel() const { return Fnamelabel; }
    // The paint box the page draws the strip's arrow in.
    TPaintBox* Arrow() const { return FArrow; }
    // The check box showing and setting the band's Visible.
    TCheckBox* VisibleCheck() const { return Fvisiblecheck; }
    // The check box showing and setting the band's NewPage; hidden for the
    // report header, page header, page footer and overlay bands.
    TCheckBox* NewPagecheck() const { return FNewPageCheck; }
    // The check box showing and setting the band's NewPageRepeat; hidden for the
    // page header, page footer, overlay and sub data bands.
    TCheckBox* NewPageRepeatcheck() const { return FNewPageRepeatCheck; }
    // The check box showing and setting the band's Stretch; hidden for the page
    // footer and overlay bands.
    TCheckBox* StretchCheck() const { return FStretchCheck; }

protected:
    // Caption strips are never scaled; a strip freed leaves its page's list.
    void BeforeDestruction() override;

private:
    friend class TZeqPage;
    // The band the strip belongs to.
    TZeqBand* FBand = nullptr;
    TLabel* Fnamelabel = nullptr;
    TPaintBox* FArrow = nullptr;
    TCheckBox* Fvisiblecheck = nullptr;
    TCheckBox* FNewPageCheck = nullptr;
    TCheckBox* FNewPageRepeatCheck = nullptr;
    TCheckBox* FStretchCheck = nullptr;
};

// The page a report runs.
class TZeqGrouppage : public TZeqPage {
    KIV_PERSISTENT(TZeqGrouppage)
public:
    // A group page owned by Owner.
    explicit TZeqGrouppage(TComponent* owner) : TZeqPage(owner) {}
};

} // namespace kiv
