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

// The version of the report engine a form was made with.
enum TZeqVersion : uint8_t { vKIV1_0 };
// What a run of the page makes: pages (otNormal) or an RTF document (otRichText).
enum TZeqOutputType : uint8_t { otNormal, otRichText };
// The records a page or sub data band prints: every one from the first, or
// the data set's current one.
enum TZeqDataRange : uint8_t { drAllRecords, drSingleRecord };
// Status notifications of a page run.
enum TZeqStatus : uint8_t { zsBegin, zsEnd, zsPrinting, zsNoWhere, zsGenerating };

// Re-entry guards of the page's design work.
enum TZeqPageStateFlag : unsigned { psArrangeBands = 1u << 0, psUpdateVarList = 1u << 1, psInsertBand = 1u << 2 };
// A set of TZeqPageStateFlag bits.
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
// A set of TZeqGroupPageStateFlag bits.
using TZeqGroupPageState = unsigned;

// What a band is doing: bsPrinting while it prints.
enum TZeqBandStateFlag : unsigned { bsPrinting = 1u << 0 };
// A set of TZeqBandStateFlag bits.
using TZeqBandState = unsigned;

// The names of TZeqOutputType's values as the form file writes them.
const TEnumInfo& ZeqOutputTypeInfo();
// The names of TZeqDataRange's values as the form file writes them.
const TEnumInfo& ZeqDataRangeInfo();

// What the skips of one data loop have done so far; cleared when the loop
// starts.
struct TZeqSkipWatch {
    int Still = 0;     // skips in a row that left the data set where it was
    int Furthest = 0;  // the furthest record the loop has stood on
};

// ---- Events and hooks

// The report's OnPromptPrint: called with the page and a result preset
// false; true runs the report, false cancels it.
using TZeqPromptPrintEvent = TEvent<TZeqPage*, bool&>;
// The report's OnBeforePrint and OnAfterPrint: called with the report at the
// start and the end of every pass.
using TZeqReportPrintEvent = TEvent<TZeqReport*>;
// The page's OnUpdateStatus: called with the page and its new status.
using TZeqOnUpdateStatus = TEvent<TZeqPage*, TZeqStatus>;
// The page's OnBeforeNewPage: called before a page break with a flag preset
// true; a handler keeps the page by clearing it and moving YPos up.
using TZeqOnBeforeNewPage = TEvent<TZeqPage*, bool&>;
// The page's OnNewPage: called as every page after the first starts, with
// the output and the page's number, so that the handler can change the
// printer settings for that page.
using TZeqOnNewPage = TEvent<TZeqGrouppage*, TKivOutput*, int>;
// OnDataFilter of a page or sub data band: called for each record with a
// flag preset false; true prints the record, false skips it.
using TZeqDataFilterEvent = TEvent<TPersistent*, bool&>;
// The page's OnAfterDataSkip: called with the page on each record the filter
// kept, before it prints.
using TZeqPageAfterSkipEvent = TEvent<TZeqGrouppage*>;
// A sub data band's OnAfterDataSkip: called with the band on each record the
// filter kept, before it prints.
using TZeqBandAfterSkipEvent = TEvent<TZeqSubDataBand*>;
// A band's OnPrintWhen: called with the band and a flag preset false; true
// prints the band this time.
using TZeqPrintWhenEvent = TEvent<TZeqBand*, bool&>;
// A band's OnBeforePrint and OnAfterPrint: called with the band before and
// after it prints.
using TZeqBandPrintEvent = TEvent<TZeqBand*>;

// An application hook called with the page of the run (CustomPreview,
// CustomStatus).
using TZeqOverrideEvent = void (*)(TZeqPage* page);
// An application hook asking for the run's destination: called with the
// page and a result preset false; true runs the report.
using TZeqOverridePromptEvent = void (*)(TZeqPage* page, bool& result);
// A hook called with every report made at design time.
using TZeqDesignCreate = void (*)(TZeqReport* report);

// Application hook: a preview in place of the viewer; it owns the page
// file (see TakeKivFile). Empty at load.
extern TZeqOverrideEvent CustomPreview;
// Application hook: a prompt in place of the destination window (unless the
// report has OnPromptPrint). Empty at load.
extern TZeqOverridePromptEvent CustomPrompt;
// Application hook: a status display in place of the status window. Empty
// at load.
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
    // True while a hold lives on the calling thread.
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
    // Places the rulers beside the page and the tool buttons along the top;
    // called when the report or its page moves or resizes.
    virtual void RepositionButtons() {}
    // Shows the minimize or restore caption on its button; called when the
    // report is minimized or restored and after loading.
    virtual void SetMinMax() {}
    // Makes the page's band manager window if it has none, and leaves it hidden.
    virtual void CreatePageManager() {}
    // Repaints the rulers with the report's pixels per inch and the page's units.
    virtual void RedrawRuler() {}
    // Moves the rulers' hairlines to X and Y, pixels of the page; called as the
    // mouse moves over a band or a label.
    virtual void RulerXY(int x, int y) {}
    // Rebuilds the left ruler after the bands have been arranged again.
    virtual void RulerUpdate() {}
    // Repaints both rulers.
    virtual void RulerInvalid() {}
    // True when Source is the designer's list of fields to drop as labels; a
    // band takes a drag only then.
    virtual bool ZeqDropOK(TPersistent* source) { return false; }
    // Drops the chosen fields as labels on the band Target at X, Y (pixels of
    // the band).
    virtual void ZeqDroplabels(TPersistent* source, TPersistent* target, int x, int y) {}
};

// The tool buttons of the design overlay.
class TZeqNoScaleBtn : public TSpeedButton {
    KIV_PERSISTENT(TZeqNoScaleBtn)
public:
    // A tool button of the design overlay, owned by Owner.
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
// report: the run its AutoRun asked for when its form was read
constexpr unsigned ZM_AUTORUN = WM_USER + 14;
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

// The report component: holds its page and page setup, runs the page to its
// destination (printer, page file, viewer or RTF document) and, in a form
// being designed, shows the page with its design overlay.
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
    // Starts a run: saves the page setup and the printer, makes the output and
    // asks for the destination when Prompt is set. False when nothing is to run
    // (a run in progress, no group page, the question cancelled); raises when the
    // printer is busy or a run to a file has no file name. ProcessReport is then
    // called while Printing.
    bool InitReport();
    // One step of the run: a slice of the running page, or the end of a pass
    // and then the next pass or the end of the run. Nothing when no run is in
    // progress or a step is already running; an error ends the run and is raised.
    void ProcessReport();
    // Starts the next pass: fires OnBeforePrint, shows the status window
    // (for a destination that needs one, unless SuppressStatus) and begins
    // the page's document; a page that quits for want of data (NoDataQuit,
    // or an OnNoData that raises) ends the run.
    void Process();
    // Ends the run: closes the status window, puts back the page setup as it
    // was before the run, closes the data and frees the output. Every step is
    // tried; the first failure is raised afterwards.
    void EndReport();

    // Asks for the run's destination: through OnPromptPrint, else CustomPrompt,
    // else the destination window; true to go on. What a handler or the hook
    // raises is shown and raised by Run (EAbort: a silent cancel).
    virtual bool PromptPrint(TZeqPage* page);
    // Fires OnBeforePrint at the start of each pass; what it raises is shown and
    // the pass goes on.
    virtual void BeforePrint();
    // Fires OnAfterPrint at the end of each pass; what it raises is shown and
    // the run goes on.
    virtual void AfterPrint();
    // Every status change of the running page: lets the application process
    // pending messages unless SuppressStatus.
    void UpdateStatus(int pageNumber);

    // Called by the page's SetParent.
    void InsertPage(TZeqPage* page);
    // Drops Page from the report (called when the page leaves or is freed); the
    // report then has no current page.
    void RemovePage(TZeqPage* page);
    // Design time: a new group page in the report.
    void ToolAddPage(TPersistent* sender = nullptr);

    // Resizes the page to the report and has the design overlay place its rulers
    // and buttons; nothing while the report is being destroyed.
    void PositionButtons();
    // Does nothing: the report has no face of its own to repaint.
    void Redraw();

    // Asked before a designer deletes the report: at design time a question
    // (56403); any answer but yes is a silent abort.
    void ValidateDelete() override;
    // True when the report may go without asking: not designed, being destroyed,
    // or without a parent.
    bool OkDelete() const { return GetAllowDelete(); }
    // The same as OkDelete.
    bool GetAllowDelete() const;

    // The design overlay while the report is designed (null otherwise).
    TZeqRptDsgn* RepDesign() const { return FRepDesign.get(); }
    void SetRepDesign(TZeqRptDsgn* value) { FRepDesign.reset(value); }
    // The report's pages, and the first of them.
    const std::vector<TZeqPage*>& Pages() const { return FPages; }
    // The report's current page: the page inserted last, null once it is removed.
    TZeqPage* Page() const { return FPage; }
    // The page of the run in progress (the first page when it started).
    TZeqGrouppage* GroupPage() const { return FGroupPage; }
    // True: a run first asks a person for its destination; off for programs without one.
    bool Prompt() const { return FPrompt; }
    void SetPrompt(bool value) { FPrompt = value; }
    // The resolution of the report's pages and output, pixels per inch (the
    // screen's when made or designed); a change redraws the page.
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int value);
    // Runs the report once after its form has been read: when the
    // application next handles its messages, so that the program that read
    // the form has set its handlers and options by then. A run the program
    // starts first takes its place. Not in the designer, and not for a form
    // read while a TZeqAutoRunHold lives.
    bool AutoRun() const { return FAutoRun; }
    void SetAutoRun(bool value) { FAutoRun = value; }
    // In the designer: shrinks the report to its tool buttons (82 by 44 pixels),
    // keeping its full bounds and alignment for restoring.
    bool Minimized() const { return FMinimized; }
    void SetMinimized(bool value);
    // A run started in the designer previews on the screen without asking for a
    // destination.
    bool DesignPreview() const { return FDesignPreview; }
    void SetDesignPreview(bool value) { FDesignPreview = value; }
    // Set during a pass to discard it: the pass ends without output, no page file
    // is left and no further pass runs. Cleared when a pass starts.
    bool CancelPrintJob() const { return FCancelPrintJob; }
    void SetCancelPrintJob(bool value) { FCancelPrintJob = value; }
    // No status window, and no processing of messages on status changes, during a run.
    bool SuppressStatus() const { return FSuppressStatus; }
    void SetSuppressStatus(bool value) { FSuppressStatus = value; }
    // True from InitReport until the run has ended.
    bool Printing() const { return FPrinting; }
    // The error that ended the last run, empty when none; cleared when a run starts.
    const QString& ExceptionText() const { return FExceptionText; }
    // The run's error text: the first one set during a run is kept. Shown:
    // it was handed to the application's exception handler already.
    void SetExceptionText(const QString& value, bool shown = false);
    // True when ExceptionText was handed to the application's exception handler
    // already.
    bool ExceptionShown() const { return FExceptionShown; }
    // The version of the form file's report layout.
    TZeqVersion Version() const { return FVersion; }
    // The pass in progress, from 1 (0 before the first pass of a run).
    int Pass() const { return FPass; }
    // The passes of the run: 2 for a page with TwoPass, else 1 (always 1 for
    // rich-text output).
    int PassCount() const { return FPassCount; }
    // The output the run draws its pages on, null outside a run and for
    // rich-text output.
    TKivOutput* PrintTo() const { return FPrintTo.get(); }
    // The status window of the pass in progress, until it is freed.
    TForm* StatusWin() const { return FStatusWin; }
    // Top of the report when not minimized, pixels of its parent; kept in the form file.
    int STop() const { return FSTop; }
    // Left of the report when not minimized, pixels of its parent; kept in the form file.
    int SLeft() const { return FSLeft; }
    // Width of the report when not minimized, pixels; kept in the form file.
    int SWidth() const { return FSWidth; }
    // Height of the report when not minimized, pixels; kept in the form file.
    int SHeight() const { return FSHeight; }
    // Top of the minimized report, pixels of its parent; kept in the form file.
    int MTop() const { return FMTop; }
    // Left of the minimized report, pixels of its parent; kept in the form file.
    int MLeft() const { return FMLeft; }
    // The alignment the report had before it was minimized, put back on restoring.
    TAlign SAlign() const { return FSAlign; }

    // Asks for the destination in place of the destination window when Prompt
    // is set: the result is preset false, true runs; what a handler raises is
    // shown and raised by Run, EAbort cancels silently.
    TZeqPromptPrintEvent OnPromptPrint;
    // Called with the report at the start of every pass.
    TZeqReportPrintEvent OnBeforePrint;
    // Called with the report at the end of every pass.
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
    bool FAutoRunDue = false;  // the run AutoRun asked for has not started yet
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
    // The same as CheckBroken.
    bool IsBroken() { return CheckBroken(); }
    // The result of the last break test; an OnCheckBroken handler sets it to
    // decide.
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
    // PrintHead prints the header band only when set (true by default); the
    // run prints the group's bands through the page and does not read it.
    bool ShowHead() const { return FShowHead; }
    void SetShowHead(bool value) { FShowHead = value; }
    // PrintFoot prints the footer band only when set (true by default); the
    // run prints the group's bands through the page and does not read it.
    bool ShowFoot() const { return FShowFoot; }
    void SetShowFoot(bool value) { FShowFoot = value; }
    // The group's place among the page's groups, the lowest the outermost;
    // OrderBands numbers them 0, 1, 2 from the outermost. Sets GroupName.
    int Level() const { return FLevel; }
    virtual void SetLevel(int pos);
    // The name the band manager shows.
    const QString& GroupName() const { return FGroupName; }
    virtual void SetGroupName(const QString& name) { FGroupName = name; }
    // The page it belongs to (its parent).
    TWinControl* Page() const { return getpage(); }
    // The same as Page.
    TWinControl* getpage() const { return Parent(); }

    // Design time: the header and footer bands with their levels.
    void AddBands(TWinControl* bandParent);
    // Frees the group's header and footer bands with their levels.
    void DeleteBands();
    // Prints the header band at the page's print position when ShowHead is set,
    // and clears Broken.
    void PrintHead(TZeqPage* page);
    // Prints the footer band at the page's print position when ShowFoot is set.
    void PrintFoot(TZeqPage* page);

    // Asked before a designer deletes the group: at design time only with
    // AllowDelete (56401). SafeDelete permits it for one call, deletes the
    // group's bands and levels and frees the group.
    void ValidateDelete() override;
    // Deletes the group's bands and levels and frees the group, its deletion
    // allowed for this one call.
    void SafeDelete();
    // True when the group may go: not designed, AllowDelete set, being
    // destroyed (or its form), without a parent, or inherited from an ancestor
    // form.
    bool OkDelete() const { return GetAllowDelete(); }
    // The same as OkDelete.
    bool GetAllowDelete() const;
    // The designer may delete the group; its bands and levels then go with it.
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool value) { FAllowDelete = value; }

    // Called after the built-in break test on every record; the handler decides
    // by setting Broken. What it raises is shown.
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
