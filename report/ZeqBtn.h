#pragma once
// The report button: a bitmap button that runs a report when clicked, with
// the report's destination, prompt and record range chosen for that run.
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqRep.h"

namespace kiv {

// The report button's destination for the run; bdDefault keeps the page
// setup's.
enum TZeqBtnDest : uint8_t { bdPrinter, bdScreen, bdDefault };
// Whether the report button's run shows the destination prompt; bpDefault
// keeps the report's setting.
enum TZeqBtnPrompt : uint8_t { bpPrompt, bpNoPrompt, bpDefault };
// The records the report button's run prints; brDefault keeps the page's
// setting.
enum TZeqBtnDataRange : uint8_t { brAllRecords, brSingleRecord, brDefault };
// Called with the page setup just before the run.
using TZeqOnBeforeRunEvent = TEvent<TPersistent*>;

// The names of the button's destinations (bdPrinter, bdScreen, bdDefault) by
// which form files write them.
const TEnumInfo& ZeqBtnDestInfo();
// The names of the button's prompt choices (bpPrompt, bpNoPrompt, bpDefault)
// by which form files write them.
const TEnumInfo& ZeqBtnPromptInfo();
// The names of the button's record ranges (brAllRecords, brSingleRecord,
// brDefault) by which form files write them.
const TEnumInfo& ZeqBtnDataRangeInfo();

// A button that runs a report.
class TZeqReportButton : public TBitBtn {
    KIV_PERSISTENT(TZeqReportButton)
public:
    // A button without a report, every choice left to the report (bdDefault,
    // bpDefault, brDefault).
    explicit TZeqReportButton(TComponent* owner);

    // Runs the report with the button's choices set on it (they stay after
    // the run), then fires OnClick. An exception of OnBeforeRun cancels
    // the run silently; one of the run leaves Click before OnClick.
    void Click() override;
    // A page, band or report as parent is refused silently (EAbort).
    void SetParent(TWinControl* parent) override;

    // The report the button runs; null: a click only fires OnClick. A deleted report is dropped.
    TZeqReport* Report() const { return FReport; }
    void SetReport(TZeqReport* value) { SetReference(FReport, value); }
    // Printer or screen for the run; bdDefault keeps the page setup's destination.
    TZeqBtnDest Destination() const { return FDestination; }
    void SetDestination(TZeqBtnDest value) { FDestination = value; }
    // Whether the run shows the destination prompt; bpDefault keeps the report's setting.
    TZeqBtnPrompt Prompt() const { return FPrompt; }
    void SetPrompt(TZeqBtnPrompt value) { FPrompt = value; }
    // All records or the current record only; brDefault keeps the page's setting.
    TZeqBtnDataRange DataRange() const { return FDataRange; }
    void SetDataRange(TZeqBtnDataRange value) { FDataRange = value; }
    TZeqOnBeforeRunEvent OnBeforeRun;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void RunReport();

    TZeqReport* FReport = nullptr;
    TZeqBtnDest FDestination = bdDefault;
    TZeqBtnPrompt FPrompt = bpDefault;
    TZeqBtnDataRange FDataRange = brDefault;
};

} // namespace kiv
