#pragma once
// What the report, its page, bands and groups share: their enumerations,
// events and application hooks, the design overlay they call, and the
// messages they post to themselves and to the designer.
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

} // namespace kiv
