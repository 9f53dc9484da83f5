#pragma once
// The report structure and its run: the report component with its run
// driver, the page with its registries, band order and run engine, the bands
// and the groups. A report holds one group page; the page holds bands,
// groups, update levels, variables and data-source guides (all components of
// the host form, parented to the page), and the bands hold the labels.
#include "output/KivOut.h"
#include "platform/data/DB.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "report/KivDS.h"
#include "report/PSetup.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

class TZeqReport;
class TZeqPage;
class TKivViewer;
class TZeqGrouppage;
class TZeqBand;
class TZeqSubBand;
class TZeqOverlayBand;
class TZeqSubDataBand;
class TZeqDataHeadBand;
class TZeqGroup;
class TZeqDataSourceGuide;
class TZeqRtfFile;
class TKivKivFile;
class TKivPrinter;
class TZeqBandHead;
class TLabel;
class TCheckBox;
class TPaintBox;

// ---- Enumerations

enum TZeqVersion : uint8_t { vKIV1_0 };
enum TZeqOutputType : uint8_t { otNormal, otRichText };
enum TZeqDataRange : uint8_t { drAllRecords, drSingleRecord };
// Status notifications of a page run.
enum TZeqStatus : uint8_t { zsBegin, zsEnd, zsPrinting, zsNoWhere, zsGenerating };

// Re-entry guards of the page's design work.
enum TZeqPageStateFlag : unsigned { psArrangeBands = 1u << 0, psUpdateVarList = 1u << 1, psInsertBand = 1u << 2 };
using TZeqPageState = unsigned;

// What the run engine is printing.
enum TZeqGroupPageStateFlag : unsigned {
    gpsPrintHead = 1u << 0,
    gpsPrintPageHead = 1u << 1,
    gpsPrintDetail = 1u << 2,
    gpsPrintPageFoot = 1u << 3,
    gpsPrintFoot = 1u << 4,
    gpsPrintRepeats = 1u << 5,
    gpsPrintGroupHead = 1u << 6,
    gpsPrintGroupFoot = 1u << 7,
    gpsPrintOverLays = 1u << 8,
};
using TZeqGroupPageState = unsigned;

enum TZeqBandStateFlag : unsigned { bsPrinting = 1u << 0 };
using TZeqBandState = unsigned;

const TEnumInfo& ZeqOutputTypeInfo();
const TEnumInfo& ZeqDataRangeInfo();

// What the skips of one data loop have done so far; cleared when the loop
// starts.
struct TZeqSkipWatch {
    int Still = 0;     // skips in a row that left the data set where it was
    int Furthest = 0;  // the furthest record the loop has stood on
};

// ---- Events and hooks

using TZeqPromptPrintEvent = TEvent<TZeqPage*, bool&>;
using TZeqReportPrintEvent = TEvent<TZeqReport*>;
using TZeqOnUpdateStatus = TEvent<TZeqPage*, TZeqStatus>;
using TZeqOnBeforeNewPage = TEvent<TZeqPage*, bool&>;
using TZeqOnNewPage = TEvent<TZeqGrouppage*, TKivOutput*, int>;
using TZeqDataFilterEvent = TEvent<TPersistent*, bool&>;
using TZeqPageAfterSkipEvent = TEvent<TZeqGrouppage*>;
using TZeqBandAfterSkipEvent = TEvent<TZeqSubDataBand*>;
using TZeqPrintWhenEvent = TEvent<TZeqBand*, bool&>;
using TZeqBandPrintEvent = TEvent<TZeqBand*>;

using TZeqOverrideEvent = void (*)(TZeqPage* page);
using TZeqOverridePromptEvent = void (*)(TZeqPage* page, bool& result);
using TZeqDesignCreate = void (*)(TZeqReport* report);

// Application hooks: a preview in place of the viewer, a prompt in place of
// the destination window, a status display in place of the status window.
// Empty at load.
extern TZeqOverrideEvent CustomPreview;
extern TZeqOverridePromptEvent CustomPrompt;
extern TZeqOverrideEvent CustomStatus;
// Set by the designer while it is loaded: makes the design overlay of every
// report created at design time.
extern TZeqDesignCreate ZeqDesignCreate;

// While one lives (on this thread), a report read from a form with AutoRun
// does not run when its form has loaded: a program that runs the report
// itself, with its own data and outputs, reads the form inside one.
class TZeqAutoRunHold {
public:
    TZeqAutoRunHold();
    ~TZeqAutoRunHold();
    TZeqAutoRunHold(const TZeqAutoRunHold&) = delete;
    TZeqAutoRunHold& operator=(const TZeqAutoRunHold&) = delete;
    static bool Held();
};

// The rich-text writer of a run (made for an otRichText page) with a copy of
// the page setup; raises EFCreateError when the file cannot be made. The
// page finishes the document at the end of a pass that was not cancelled.
TZeqRtfFile* ZeqNewRtfFile(const QString& fileName, TZeqPageSetup& pageSetup);
// Frees the writer; a document not finished by then is dropped and the
// file stays as it was before the run. Never raises.
void ZeqFreeRtfFile(TZeqRtfFile* rtf) noexcept;

// The design overlay of a report: the designer derives from it. Every call
// from the report, page, bands and labels is made only while the report has
// one (RepDesign).
class TZeqRptDsgn {
public:
    virtual ~TZeqRptDsgn() = default;
    virtual void RepositionButtons() {}
    virtual void SetMinMax() {}
    virtual void CreatePageManager() {}
    virtual void RedrawRuler() {}
    virtual void RulerXY(int x, int y) {}
    virtual void RulerUpdate() {}
    virtual void RulerInvalid() {}
    virtual bool ZeqDropOK(TPersistent* source) { return false; }
    virtual void ZeqDroplabels(TPersistent* source, TPersistent* target, int x, int y) {}
};

// The tool buttons of the design overlay.
class TZeqNoScaleBtn : public TSpeedButton {
    KIV_PERSISTENT(TZeqNoScaleBtn)
public:
    explicit TZeqNoScaleBtn(TComponent* owner) : TSpeedButton(owner) {}
};

// Messages the report and the page post to themselves and to the band
// manager window of the designer (parameters 0).
constexpr unsigned ZM_UPDATEVARLIST = WM_USER;          // page: UpdateVarList
constexpr unsigned PM_UPDATEFORM = WM_USER + 1;         // band manager: refresh
constexpr unsigned PM_SETDATALISTS = WM_USER + 2;       // band manager: refill the data-source lists
constexpr unsigned ZM_CREATEPAGE = WM_USER + 3;         // report: first page
constexpr unsigned ZM_ADDBANDS = WM_USER + 4;           // page: main bands
constexpr unsigned PM_DATAUPDATEVARS = WM_USER + 9;     // band manager: variables changed
constexpr unsigned PM_VARCHANGED = WM_USER + 10;        // band manager: a variable changed
// band: a text label was copied; LParam is the label's handle (a freed
// label's handle finds nothing)
constexpr unsigned ZM_LABELREWRITE = WM_USER + 13;
// Posted by the design overlay to the band manager (parameters 0).
constexpr unsigned PM_SELECTGROUPPAGE = WM_USER + 5;  // select the page in the form designer
constexpr unsigned PM_DODATACONTROL = WM_USER + 8;    // open the data control centre
constexpr unsigned PM_RUNOVERREPORT = WM_USER + 11;   // run the overview report
constexpr unsigned PM_RUNDIAGREPORT = WM_USER + 12;   // run the diagnostic report
// Posted to the data control centre: rebuild its lists.
constexpr unsigned DC_REFRESHVARLISTS = WM_USER;
// Rows of one band in rich-text output: labels still open after them end.
constexpr int ZeqMaxRtfRows = 100000;

// ---- The report

class TZeqReport : public TScrollBox {
    KIV_PERSISTENT(TZeqReport)
public:
    // A report owned by Owner (usually its form), with no pages yet.
    explicit TZeqReport(TComponent* owner);
    ~TZeqReport() override;

    // Runs the report to its end (every pass) and returns. Nothing while a
    // run of this report is in progress. Raises what ended the run early
    // (after the run has ended cleanly), and the run's error text. A run to
    // a file (destFile, or RTF output) replaces the earlier file only when it
    // raises nothing; after a failed run the file stays as it was.
    void Run();
    // What went wrong in the last run, each text once, in the order met:
    // every error handed to the application's exception handler while the run
    // was in progress (handler errors, data sets that did not open, values
    // that could not convert, fields a variable reads but its data set lacks,
    // data loops that gave up) and the error that ended it. The printed pages
    // are made as before; this is how a caller learns that they are not
    // right. Empty after a run without errors; cleared when a run starts.
    //
    //     report->Run();
    //     for (const QString& problem : report->RunProblems())
    //         std::fprintf(stderr, "%s\n", qPrintable(problem));
    const QStringList& RunProblems() const { return FRunProblems; }
    // Adds Text to the list of the run (not when empty or already there).
    void AddRunProblem(const QString& text);
    // Stops generation at the next check (keeps what was made).
    void AbortReport();
    // The steps of the run driver: InitReport, then ProcessReport while Printing.
    bool InitReport();
    void ProcessReport();
    void Process();
    void EndReport();

    virtual bool PromptPrint(TZeqPage* page);
    virtual void BeforePrint();
    virtual void AfterPrint();
    // Every status change of the running page: lets the application process
    // pending messages unless SuppressStatus.
    void UpdateStatus(int pageNumber);

    // Called by the page's SetParent.
    void InsertPage(TZeqPage* page);
    void RemovePage(TZeqPage* page);
    // Design time: a new group page in the report.
    void ToolAddPage(TPersistent* sender = nullptr);

    void PositionButtons();
    void Redraw();

    // Asked before a designer deletes the report: at design time a question
    // (56403); any answer but yes is a silent abort.
    void ValidateDelete() override;
    bool OkDelete() const { return GetAllowDelete(); }
    bool GetAllowDelete() const;

    // The design overlay while the report is designed (null otherwise).
    TZeqRptDsgn* RepDesign() const { return FRepDesign.get(); }
    void SetRepDesign(TZeqRptDsgn* value) { FRepDesign.reset(value); }
    // The report's pages, and the first of them.
    const std::vector<TZeqPage*>& Pages() const { return FPages; }
    TZeqPage* Page() const { return FPage; }
    // The page of the run in progress (the first page when it started).
    TZeqGrouppage* GroupPage() const { return FGroupPage; }
    // True: a run first asks a person for its destination; off for programs without one.
    bool Prompt() const { return FPrompt; }
    void SetPrompt(bool value) { FPrompt = value; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int value);
    bool AutoRun() const { return FAutoRun; }
    void SetAutoRun(bool value) { FAutoRun = value; }
    bool Minimized() const { return FMinimized; }
    void SetMinimized(bool value);
    bool DesignPreview() const { return FDesignPreview; }
    void SetDesignPreview(bool value) { FDesignPreview = value; }
    bool CancelPrintJob() const { return FCancelPrintJob; }
    void SetCancelPrintJob(bool value) { FCancelPrintJob = value; }
    bool SuppressStatus() const { return FSuppressStatus; }
    void SetSuppressStatus(bool value) { FSuppressStatus = value; }
    bool Printing() const { return FPrinting; }
    const QString& ExceptionText() const { return FExceptionText; }
    // The run's error text: the first one set during a run is kept. Shown:
    // it was handed to the application's exception handler already.
    void SetExceptionText(const QString& value, bool shown = false);
    bool ExceptionShown() const { return FExceptionShown; }
    TZeqVersion Version() const { return FVersion; }
    int Pass() const { return FPass; }
    int PassCount() const { return FPassCount; }
    TKivOutput* PrintTo() const { return FPrintTo.get(); }
    // The status window of the pass in progress, until it is freed.
    TForm* StatusWin() const { return FStatusWin; }
    int STop() const { return FSTop; }
    int SLeft() const { return FSLeft; }
    int SWidth() const { return FSWidth; }
    int SHeight() const { return FSHeight; }
    int MTop() const { return FMTop; }
    int MLeft() const { return FMLeft; }
    TAlign SAlign() const { return FSAlign; }

    TZeqPromptPrintEvent OnPromptPrint;
    TZeqReportPrintEvent OnBeforePrint;
    TZeqReportPrintEvent OnAfterPrint;

    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(TWinControl* parent) override;
    void DefineProperties(TFiler& filer) override;
    void Loaded() override;
    void WndProc(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;

private:
    bool Designing() const { return HasState(csDesigning); }
    bool StreamBusy() const { return HasState(csLoading) || HasState(csReading); }
    void StartRun();
    void EndRun();
    // The run in progress goes into a file of its own (page file or RTF).
    bool WritesFile() const;
    void ShowStatusWindow(TZeqGrouppage* page);
    void CloseStatusWindow();

    std::unique_ptr<TZeqRptDsgn> FRepDesign;
    std::vector<TZeqPage*> FPages;
    TZeqPage* FPage = nullptr;
    bool FPrompt = true;
    int FPixelsPerInch;
    bool FAutoRun = false;
    int FSTop = 0, FSLeft = 0, FSWidth = 800, FSHeight = 400;
    int FMTop = 0, FMLeft = 0;
    TAlign FSAlign = TAlign::alNone;
    bool FMinimized = false;
    TZeqVersion FVersion = vKIV1_0;
    bool FCancelPrintJob = false;
    bool FDesignPreview = false;
    bool FSuppressStatus = false;
    bool FPrinting = false;
    // The page of the run: taken once at its start, kept alive to its end.
    TZeqGrouppage* FGroupPage = nullptr;
    bool FSavePrompt = true;
    std::unique_ptr<TZeqPageSetup> FSaveSetup;
    std::unique_ptr<TKivOutput> FPrintTo;
    TForm* FStatusWin = nullptr;
    int FPassCount = 1;
    int FPass = 0;
    QString FExceptionText;
    bool FExceptionShown = false;
    QStringList FRunProblems;
    // The application's exception handler as the run found it: the run's own
    // passes each error on to it after noting it.
    std::function<void(TPersistent*, const Exception&)> FSavedOnException;
    bool FWatchingErrors = false;
    bool FKivDestroying = false;
    bool FInStep = false;
    bool FKept = false;
    // The shared printer as the run found it; put back when the run ends.
    struct TSavedPrinter;
    std::unique_ptr<TSavedPrinter> FSavedPrinter;
    void SavePrinter();
    void RestorePrinter() noexcept;
};

// ---- The page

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
    void RemoveVar(TZeqVar* variable) override;
    void InsertLevel(TZeqLevel* level) override;
    void RemoveLevel(TZeqLevel* level) override;
    void InsertDataSourceGuide(TZeqDSGuide* guide) override;
    void RemoveDataSourceGuide(TZeqDSGuide* guide) override;
    int LevelCount() const override { return int(FLevels.size()); }
    TZeqLevel* Levels(int index) const override { return FLevels.at(size_t(index)); }
    TZeqLevel* DetailLevel() const override;
    TZeqLevel* HeadLevel() const override;
    TZeqLevel* PageHeadLevel() const override;
    TComponent* BandOfLevel(const TZeqLevel* level) const override;
    TKivDataSourceManager* DataSourceManager() override { return FDataSourceManager.get(); }
    void VarChanged() override;
    void UpdatePageManager() override;
    void PostUpdateVarlist() override;
    void Redraw() override;
    void SetupChanged() override;

    // ---- Registries: items join and leave them from their own SetParent.
    void InsertLabel(TZeqLabel* label);
    void RemoveLabel(TZeqLabel* label);
    virtual void InsertBand(TZeqBand* band);
    virtual void RemoveBand(TZeqBand* band);
    void InsertSubBand(TZeqBand* band);
    void RemoveSubBand(TZeqBand* band);
    void InsertOverLayBand(TZeqBand* band);
    void RemoveOverLayBand(TZeqBand* band);
    void InsertSubDataBand(TZeqBand* band);
    void RemoveSubDataBand(TZeqBand* band);
    void InsertDataHFBand(TZeqBand* band);
    void RemoveDataHFBand(TZeqBand* band);
    virtual void InsertGroup(TZeqGroup* group);
    virtual void RemoveGroup(TZeqGroup* group);
    // Drops the band from every list of the page (by pointer only).
    void ForgetBand(TZeqBand* band);

    // The labels on the page's bands; the lists after it hold the page's
    // other parts: variables, totals, bands, levels, groups, data sources.
    const std::vector<TZeqLabel*>& Labels() const { return FLabels; }
    const std::vector<TZeqVar*>& VarList() const { return FVars; }
    const std::vector<TZeqVar*>& TotalVars() const { return FTotalVars; }
    const std::vector<TZeqBand*>& Bands() const { return FBands; }
    const std::vector<TZeqLevel*>& LevelList() const { return FLevels; }
    const std::vector<TZeqGroup*>& Groups() const { return FGroups; }
    const std::vector<TZeqBand*>& SubBands() const { return FSubBands; }
    const std::vector<TZeqBand*>& SubDataBands() const { return FSubDataBands; }
    const std::vector<TZeqBand*>& DataHFBands() const { return FDataHFBands; }
    const std::vector<TZeqBand*>& OverLayBands() const { return FOverLayBands; }
    const std::vector<TZeqDSGuide*>& DataSourceList() const { return FDataSourceList; }
    std::vector<TDataSource*>& FullDSList() { return FFullDSList; }
    QStringList& FullDSNames() { return FFullDSNames; }
    QStringList& NoDsgList() { return FNoDsgList; }

    // ---- Design surface: one caption strip per band (same index as Bands).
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
    void FlipNewPage(TPersistent* sender);
    void FlipNewPageRepeat(TPersistent* sender);
    void FlipStretch(TPersistent* sender);
    // The band and caption strip under the point of the page's client area.
    TZeqBand* BandAt(int x, int y) const;

    // ---- Structure
    virtual void OrderBands();
    // Design time: the bands one under another below their caption strips,
    // shifted by the scroll positions.
    virtual void ArrangeBands();
    // The run has no use for it; a well-formed page has no label of its own.
    virtual void Run() {}
    virtual void SetPageName(const QString& name) { FPageName = name; }
    virtual void SetOrder(int pos);
    virtual void UpdateVarList();
    virtual void AddDataSource(TDataSource* dataSource);
    void DeleteAllGroups();
    TZeqDataSourceGuide* GetDataSourceGuide(const QString& fullDSName) const;
    bool VarUsed(TZeqVar* variable) const;
    void UpdateData();
    void VarMarkUpdate(TZeqLevel* level, TZeqUpdateMode mode);
    void UpdateDataLists();
    void DesignerModified();
    // Design time: the five main bands of a new page.
    void AddMainBands();

    // Asked before a designer deletes the page: at design time only with
    // AllowDelete (56410). SafeDelete permits it for one call and frees.
    void ValidateDelete() override;
    void SafeDelete();
    bool OkDelete() const { return GetAllowDelete(); }
    bool GetAllowDelete() const;
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool value) { FAllowDelete = value; }

    // ---- Properties
    // The report the page belongs to.
    TZeqReport* Report() const { return FReport; }
    void SetReport(TZeqReport* value) { FReport = value; }
    const QString& PageName() const { return FPageName; }
    int Order() const { return FOrder; }
    TForm* PageManager() const { return FPageManager; }
    void SetPageManager(TForm* value);
    // Paper, margins, copies and destination of the page's runs.
    TZeqPageSetup& PageSetup() { return *FPageSetup; }
    const TZeqPageSetup& PageSetup() const { return *FPageSetup; }
    QDate StartDateTime() const { return FStartDateTime; }
    TZeqPageState PageState() const { return FPageState; }
    TZeqUnits Units() const { return FPageSetup->Units(); }
    int PixelsPerInch() const { return getppi(); }
    int getppi() const;
    void SetPixelsPerInch(int value) { FPixelsPerInch = value; }
    // The printable width and height in report pixels.
    int PageWidth() const { return getpagewidth(); }
    int PageHeight() const { return getpageheight(); }
    int getpagewidth() const;
    int getpageheight() const;
    // The margins in report pixels.
    int LeftMarginPixels() const;
    int TopMarginPixels() const;
    bool InUpdateDataLists() const { return FInUpdateDataLists; }
    bool LetUpdateDataList() const { return FLetUpdateDataList; }
    void SetLetUpdateDataList(bool value) { FLetUpdateDataList = value; }
    TDataLink& DataLink() { return *FDataLink; }
    // The data source whose rows the detail band prints, one per record.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    // The data set of the data source.
    TDataSet* DataSet() const { return GetDataSet(); }
    TDataSet* GetDataSet() const;
    TPen& Pen() { return *FPen; }
    bool ClipLabels() const { return FClipLabels; }
    void SetClipLabels(bool value) { FClipLabels = value; }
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
    const QString& PdfSubject() const { return FPdfSubject; }
    void SetPdfSubject(const QString& value) { FPdfSubject = value; }
    bool CloseDataSet() const { return FCloseDataSet; }
    void SetCloseDataSet(bool value) { FCloseDataSet = value; }
    TZeqDataRange DataRange() const { return FDataRange; }
    void SetDataRange(TZeqDataRange value) { FDataRange = value; }
    bool OmitLastPgFt() const { return FOmitLastPgFt; }
    void SetOmitLastPgFt(bool value) { FOmitLastPgFt = value; }
    // The RTF document a run with otRichText writes.
    const QString& RtfFile() const { return FRtfFile; }
    void SetRtfFile(const QString& value) { FRtfFile = value; }
    bool CloseDataSources() const { return FCloseDataSources; }
    void SetCloseDataSources(bool value) { FCloseDataSources = value; }
    bool NoDataQuit() const { return FNoDataQuit; }
    void SetNoDataQuit(bool value) { FNoDataQuit = value; }
    bool NoRecordCount() const { return FNoRecordCount; }
    void SetNoRecordCount(bool value) { FNoRecordCount = value; }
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
    bool InitReport();
    void StartReport();
    void Process();
    void EndReport();
    void UnInitReport();
    void PageStart();
    void PageEnd();
    void BeginDoc();
    // Hands the recorded pages over (printer, file or viewer); a second
    // call, or one without an open document, does nothing.
    void EndDoc();
    void Preview();

    // ---- Called by bands, groups and labels during a run
    void PrintBandList(TZeqBand* band, bool pageFootBand);
    void PrintBand(TZeqBand* band, bool pageFootBand);
    void CheckBandHeight(TZeqBand* band);
    virtual void AddUpdateBand(TZeqBand* band);
    void UpdateDataLevel(TZeqLevel* level);
    void ResetDataLevel(TZeqLevel* level);
    void ReverseUpdateDataLevel(TZeqLevel* level);
    void ResetTotalLevel(TZeqLevel* level);
    // After a band printed: its level's totals reset when marked, then kept as last.
    void TotalStep(TZeqLevel* level);
    virtual void UpdateVars(TZeqLevel* level);
    int GetBandListHeight(TZeqBand* band);
    // Starts a new page when NH more pixels would reach the page footer.
    void CheckHeight(int nH);
    int GetPageFootHeight() const;
    virtual void NewPage();
    void PrintPageFoot();
    virtual void PrintOverLays(bool first);
    void PrintBorder();
    void PrintNewPageRepeats();
    void PrintRepeats(TZeqBand* band);
    void RepeatPrintBandList(TZeqBand* band);
    void RepeatPrintBand(TZeqBand* band);
    virtual void UpdateStatus(TZeqStatus stat);
    // The viewer's stop: ends generation, keeps the pages made so far.
    void AbortGeneration(TPersistent* sender = nullptr);
    // Status of the printer replay (one call per page).
    void PrintingStatus(TPersistent* sender);

    // Drawing relative to the print position; nothing outside the page range
    // or without a canvas.
    void Position(int x, int y);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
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
    int YPos() const { return FyPos; }
    void SetYPos(int value) { FyPos = value; }
    // The number of the page being made ("Page n"); PagesPrinted counts the
    // pages printed so far (those in the page range), PgNum every page made.
    int PageNumber() const { return FPageNumber; }
    int PagesPrinted() const { return FPagesPrinted; }
    int PgNum() const { return FPgNum; }
    // The print job the run writes to.
    TKivOutput* PrintTo() const { return FPrintTo; }
    void SetPrintTo(TKivOutput* value) { FPrintTo = value; }
    // The viewer of a screen run while the pages are generated; null otherwise.
    TKivViewer* KivViewer() const { return FKivViewer; }
    bool AbortPrinting() const { return FAbortPrinting; }
    // An abort asked for (not the end of the page range) also ends the run.
    void SetAbortPrinting(bool value)
    {
        FAbortPrinting = value;
        FAbortAsked = FAbortAsked || value;
    }
    bool AbortAsked() const { return FAbortAsked; }
    void SetAbortAsked(bool value) { FAbortAsked = value; }
    float PercentDone() const { return FPercentDone; }
    // The number of pages (known on page 1 with TwoPass).
    int PageCount() const { return FPageCount; }
    // The printer replay of the pass while EndDoc prints, else null.
    TKivPrinter* KivPrinter() const { return FKivPrinter; }
    int LastPagePos() const { return FLastPagePos; }
    void SetLastPagePos(int value) { FLastPagePos = value; }
    const std::vector<TZeqBand*>& PrintDataList() const { return FPrintDataList; }
    const std::vector<TZeqBand*>& PrintList() const { return FPrintList; }
    // A list for the application's own use; the engine leaves it alone.
    std::vector<TZeqGroup*>& Grouplist() { return FGroupList; }
    int AtGroupLevel() const { return FAtGroupLevel; }
    bool DataIsFinished() const { return FDataIsFinished; }
    void SetDataIsFinished(bool value) { FDataIsFinished = value; }
    const std::vector<TZeqBand*>& OverLayList() const { return FOverLayList; }
    const std::vector<std::vector<TZeqBand*>>& PageList() const { return FPageList; }
    const std::vector<TZeqBand*>& MainList() const { return FMainList; }
    int PFHeight() const { return FPFHeight; }
    TZeqGroupPageState GroupPageState() const { return FGroupPageState; }
    const std::vector<TZeqLevel*>& UpdateBandLevelList() const { return FUpdateBandLevelList; }
    TZeqRtfFile* Rtf() const { return FRtf; }
    bool Continuous() const { return FContinuous; }
    int Records() const { return FRecords; }
    int Skipped() const { return FSkipped; }
    // True while a run of the page is in progress.
    bool Printing() const { return FPrinting; }
    bool InProcess() const { return FInProcess; }
    bool FirstNewPage() const { return FFirstNewPage; }
    bool InRun() const { return FInRun; }

    // ---- Published events
    TNotifyMethod OnPreview;
    TZeqOnUpdateStatus OnUpdateStatus;
    TNotifyMethod OnDataStart;
    TNotifyMethod OnDataSkip;
    TNotifyMethod OnDataFinish;
    TZeqDataFilterEvent OnDataFilter;
    TNotifyMethod OnNoData;
    TZeqOnNewPage OnNewPage;
    TZeqOnBeforeNewPage OnBeforeNewPage;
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
    bool Designing() const { return HasState(csDesigning); }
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
    explicit TZeqBandHead(TComponent* owner);
    TZeqBand* Band() const { return FBand; }
    TLabel* NameLabel() const { return Fnamelabel; }
    TPaintBox* Arrow() const { return FArrow; }
    TCheckBox* VisibleCheck() const { return Fvisiblecheck; }
    TCheckBox* NewPagecheck() const { return FNewPageCheck; }
    TCheckBox* NewPageRepeatcheck() const { return FNewPageRepeatCheck; }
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

// ---- Reserved space

class TZeqReserveSpace : public TPersistent {
    KIV_PERSISTENT(TZeqReserveSpace)
public:
    explicit TZeqReserveSpace(TZeqBand* owner) : FOwner(owner) {}
    void Assign(const TPersistent& source) override;

    TZeqBand* Band() const { return FBand; }
    void SetBand(TZeqBand* value);
    int32_t BandCount() const { return FBandCount; }
    void SetBandCount(int32_t value) { FBandCount = value; }
    int32_t Space() const { return FSpace; }
    void SetSpace(int32_t value) { FSpace = value; }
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
    int GetPrintHeight();
    // A fixed band in one go at the page's print position.
    virtual void Print(TZeqPage* page);
    // A stretching band: StartPrint, then PrintHeight slices until EndPrint,
    // then FinishedPrint; SpendHeight tells beforehand what a slice needs
    // (Space -1: no limit).
    virtual void StartPrint();
    virtual int SpendHeight(TZeqPage* page, int space);
    virtual int PrintHeight(TZeqPage* page, int space);
    virtual void FinishedPrint();
    // The progress of the band's labels in a stretching print.
    int64_t PrintProgress() const;
    virtual void PrintRtf(TZeqPage* page, TZeqRtfFile* rtf);
    // Gives every label its row in rich-text output: the labels that write
    // text, top to bottom, make lines, a label lying below every label of
    // the line before starting the next; each line is a row of its own (a
    // label's Row may put it later). Gives the number of lines.
    int PlaceRtfRows();
    // During a stretching print: the band row (as PrintRtf writes them)
    // the slice still to come starts with.
    int RtfResumeRow();
    void BeforePrint();
    void AfterPrint();
    // Output to nowhere while the page does not draw (outside the range).
    void PushDest();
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
    void SafeDelete();
    bool OkDelete() const { return GetAllowDelete(); }
    bool GetAllowDelete() const;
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
    TZeqBorderType BorderType() const { return FBorderType; }
    virtual void SetBorderType(TZeqBorderType value);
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
    void SetOrderDirect(int value) { FOrder = value; }
    // The band an attached band hangs on; the band itself or one that hangs
    // on it (a cycle) is refused with a silent abort.
    TZeqBand* Band() const { return FBand; }
    void SetBand(TZeqBand* value);

    // The page the band belongs to.
    TZeqPage* Page() const { return FPage; }
    TZeqReport* Report() const { return GetReport(); }
    TZeqReport* GetReport() const;
    int PixelsPerInch() const { return getppi(); }
    // Stored only: the band's resolution is always its report's.
    void SetPixelsPerInch(int value) { FPixelsPerInch = value; }
    int getppi() const;
    bool EndPrint() const { return FEndPrint; }
    void SetEndPrint(bool value) { FEndPrint = value; }
    bool FirstPass() const { return FFirstPass; }
    void SetFirstPass(bool value) { FFirstPass = value; }
    TZeqBandState BandState() const { return FBandState; }
    bool Continued() const { return FContinued; }
    void SetContinued(bool value) { FContinued = value; }
    int ListPos() const { return FListPos; }
    void SetListPos(int value) { FListPos = value; }
    bool SaveNewPage() const { return FSaveNewPage; }
    void SetSaveNewPage(bool value) { FSaveNewPage = value; }
    TBrush& Brush() { return *FBrush; }
    TPen& Pen() { return *FPen; }

    TZeqPrintWhenEvent OnPrintWhen;
    TZeqBandPrintEvent OnBeforePrint;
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
    void SetAndSync(bool& field, bool value);
    void Notification(TComponent* component, TOperation operation) override;
    // The main band of the attached band this one hangs on.
    TZeqBand* AttachedMainBand() const;
    bool Designing() const { return HasState(csDesigning); }
    bool StreamBusy() const { return HasState(csLoading) || HasState(csReading); }
    // Registers in the page's list of the kind (attached, overlay ...).
    virtual void JoinPage(TZeqPage* page) {}
    virtual void LeavePage(TZeqPage* page) {}
    // Whether the kind may sit on the page.
    virtual bool AcceptsPage(TZeqPage* page) const { return page != nullptr; }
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
    explicit TZeqSubBand(TComponent* owner) : TZeqBand(owner) {}
    bool Above() const { return FAbove; }
    virtual void SetAbove(bool value);
    TZeqBand* GetMainBand() const override;

protected:
    bool AcceptsPage(TZeqPage* page) const override;
    void JoinPage(TZeqPage* page) override { page->InsertSubBand(this); }
    void LeavePage(TZeqPage* page) override { page->RemoveSubBand(this); }

private:
    bool FAbove = false;
};

// A band printed at a fixed place of every page: when a page opens (First)
// or when it closes.
class TZeqOverlayBand : public TZeqBand {
    KIV_PERSISTENT(TZeqOverlayBand)
public:
    explicit TZeqOverlayBand(TComponent* owner) : TZeqBand(owner) {}
    bool First() const { return FFirst; }
    virtual void SetFirst(bool value);
    int32_t TopOffset() const { return FTopOffset; }
    void SetTopOffset(int32_t value) { FTopOffset = value; }
    int32_t LeftOffset() const { return FLeftOffset; }
    void SetLeftOffset(int32_t value) { FLeftOffset = value; }
    bool UseMargins() const { return FUseMargins; }
    void SetUseMargins(bool value) { FUseMargins = value; }

protected:
    bool AcceptsPage(TZeqPage* page) const override;
    void JoinPage(TZeqPage* page) override { page->InsertOverLayBand(this); }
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
    explicit TZeqSubDataBand(TComponent* owner);
    ~TZeqSubDataBand() override;

    TZeqBand* GetMainBand() const override;
    // Refused at design time with a hint (the value stays false).
    void SetNewPageRepeat(bool value) override;
    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* value);
    TDataSet* DataSet() const { return FDataLink->DataSet(); }
    TDataLink& DataLink() { return *FDataLink; }
    TZeqDataRange DataRange() const { return FDataRange; }
    void SetDataRange(TZeqDataRange value) { FDataRange = value; }
    bool CloseDataSet() const { return FCloseDataSet; }
    void SetCloseDataSet(bool value) { FCloseDataSet = value; }
    bool DataIsFinished() const { return FDataIsFinished; }
    void SetDataIsFinished(bool value) { FDataIsFinished = value; }

    // The data loop (a skip that raises ends it). Data that cannot be read
    // is reported once and the band is skipped for the rest of the run.
    void StartRun() { FDataFailed = false; }
    void DataStart();
    void DataSkip();
    void DataFinish();
    void AfterDataSkip();

    TNotifyMethod OnDataStart;
    TNotifyMethod OnDataSkip;
    TNotifyMethod OnDataFinish;
    TZeqBandAfterSkipEvent OnAfterDataSkip;
    TZeqDataFilterEvent OnDataFilter;

    void DefineProperties(TFiler& filer) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    bool AcceptsPage(TZeqPage* page) const override;
    void JoinPage(TZeqPage* page) override { page->InsertSubDataBand(this); }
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
    explicit TZeqDataHeadBand(TComponent* owner) : TZeqBand(owner) {}
    TZeqBand* GetMainBand() const override;

protected:
    bool AcceptsPage(TZeqPage* page) const override;
    void JoinPage(TZeqPage* page) override { page->InsertDataHFBand(this); }
    void LeavePage(TZeqPage* page) override { page->RemoveDataHFBand(this); }
};

// The footer of a sub-data band's records.
class TZeqDataFootBand : public TZeqDataHeadBand {
    KIV_PERSISTENT(TZeqDataFootBand)
public:
    explicit TZeqDataFootBand(TComponent* owner) : TZeqDataHeadBand(owner) {}
};

// ---- Groups

// Prints a header band before and a footer band after every run of records
// in which its variable keeps its value.
class TZeqGroup : public TControl {
    KIV_PERSISTENT(TZeqGroup)
public:
    // A group owned by Owner; it joins a page when the page becomes its parent.
    explicit TZeqGroup(TComponent* owner);
    ~TZeqGroup() override;

    // The break test: the variable's current and last values differ as text;
    // OnCheckBroken may decide otherwise.
    bool CheckBroken();
    bool IsBroken() { return CheckBroken(); }
    bool Broken() const { return FBroken; }
    void SetBroken(bool value) { FBroken = value; }

    // The variable whose change of value breaks the group.
    TZeqVar* Variable() const { return FVariable; }
    void SetVariable(TZeqVar* value);
    // The band printed before the group's rows.
    TZeqBand* Header() const { return FHeader; }
    void SetHeader(TZeqBand* value);
    // The band printed after the group's rows (its totals).
    TZeqBand* Footer() const { return FFooter; }
    void SetFooter(TZeqBand* value);
    // Whether the header band prints.
    bool ShowHead() const { return FShowHead; }
    void SetShowHead(bool value) { FShowHead = value; }
    // Whether the footer band prints.
    bool ShowFoot() const { return FShowFoot; }
    void SetShowFoot(bool value) { FShowFoot = value; }
    // The group's place among the page's groups: 1 the outermost.
    int Level() const { return FLevel; }
    virtual void SetLevel(int pos);
    // The name the band manager shows.
    const QString& GroupName() const { return FGroupName; }
    virtual void SetGroupName(const QString& name) { FGroupName = name; }
    // The page it belongs to (its parent).
    TWinControl* Page() const { return getpage(); }
    TWinControl* getpage() const { return Parent(); }

    // Design time: the header and footer bands with their levels.
    void AddBands(TWinControl* bandParent);
    void DeleteBands();
    void PrintHead(TZeqPage* page);
    void PrintFoot(TZeqPage* page);

    // Asked before a designer deletes the group: at design time only with
    // AllowDelete (56401). SafeDelete permits it for one call, deletes the
    // group's bands and levels and frees the group.
    void ValidateDelete() override;
    void SafeDelete();
    bool OkDelete() const { return GetAllowDelete(); }
    bool GetAllowDelete() const;
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool value) { FAllowDelete = value; }

    TNotifyMethod OnCheckBroken;

    // Only a group page is taken (a silent abort for anything else).
    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;
    void SetName(const QString& newName) override;
    void DefineProperties(TFiler& filer) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;

private:
    void SetRef(TZeqBand*& field, TZeqBand* value);
    TZeqVar* FVariable = nullptr;
    TZeqBand* FHeader = nullptr;
    TZeqBand* FFooter = nullptr;
    bool FShowHead = true;
    bool FShowFoot = true;
    bool FBroken = false;
    int FLevel = 0;
    QString FGroupName;
    bool FAllowDelete = false;
};

} // namespace kiv
