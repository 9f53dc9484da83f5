#pragma once
// The report button: a bitmap button that runs a report when clicked, with
// the report's destination, prompt and record range chosen for that run.
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace kiv {

class TZeqReport;

enum TZeqBtnDest : uint8_t { bdPrinter, bdScreen, bdDefault };
enum TZeqBtnPrompt : uint8_t { bpPrompt, bpNoPrompt, bpDefault };
enum TZeqBtnDataRange : uint8_t { brAllRecords, brSingleRecord, brDefault };
// Called with the page setup just before the run.
using TZeqOnBeforeRunEvent = TEvent<TPersistent*>;

const TEnumInfo& ZeqBtnDestInfo();
const TEnumInfo& ZeqBtnPromptInfo();
const TEnumInfo& ZeqBtnDataRangeInfo();

// A button that runs a report.
class TZeqReportButton : public TBitBtn {
    KIV_PERSISTENT(TZeqReportButton)
public:
    explicit TZeqReportButton(TComponent* owner);

    // Runs the report with the button's choices set on it (they stay after
    // the run), then fires OnClick. An exception of OnBeforeRun cancels
    // the run silently; one of the run leaves Click before OnClick.
    void Click() override;
    // A page, band or report as parent is refused silently (EAbort).
    void SetParent(TWinControl* parent) override;

    TZeqReport* Report() const { return FReport; }
    void SetReport(TZeqReport* value) { SetReference(FReport, value); }
    TZeqBtnDest Destination() const { return FDestination; }
    void SetDestination(TZeqBtnDest value) { FDestination = value; }
    TZeqBtnPrompt Prompt() const { return FPrompt; }
    void SetPrompt(TZeqBtnPrompt value) { FPrompt = value; }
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
