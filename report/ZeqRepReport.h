#pragma once
// The report component and its run driver.
#include "report/ZeqRepTypes.h"

namespace kiv {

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

} // namespace kiv
