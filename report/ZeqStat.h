#pragma once
// The status window of a report run: what happens, the page number, a
// progress meter and a button to stop. It follows the status notifications
// of the running page and frees itself when the pass ends.
#include "output/KivMeter.h"
#include "platform/vcl/StdCtrls.h"
#include "report/ZeqRep.h"

namespace kiv {

// The status window of a report run.
class TFormPrintStatus : public TWindowForm {
    KIV_PERSISTENT(TFormPrintStatus)
public:
    // Made by the report for a pass: shown at once.
    explicit TFormPrintStatus(TComponent* owner);

    TPanel* Panel1;
    TLabel* lbWait;
    TLabel* lbPage;
    TPanel* pagenumber;
    TButton* Abortbutton;
    TKivMeter* LoadMeter;

    // Set when the window closes because the pass ended (it is then freed).
    bool Closing = false;
    // The report being run; cleared when the report goes.
    TZeqReport* Report() const { return FReport; }
    void SetReport(TZeqReport* value) { SetReference(FReport, value); }

    // The window is made: it is not closing.
    void FormCreate(TPersistent* sender);
    // Showing the window: its captions come from the string table.
    void FormShow(TPersistent* sender);
    // Closing at the end of the pass frees the window; the close box instead
    // asks whether to stop (AskAbort) and leaves it open.
    void FormClose(TPersistent* sender, TCloseAction& action);
    // The stop button: asks whether to discard the report, stop with what was
    // made, or go on.
    void abortbuttonClick(TPersistent* sender);
    // The page's status notification.
    void UpdateStatus(TZeqPage* page, TZeqStatus stat);
    // Asks whether to discard the report (yes), stop with what was made (no)
    // or go on (cancel).
    void AskAbort();
    // Lets go of the page and closes for good (the end of the pass, or of a
    // run that ended without it).
    void Finish(TZeqPage* page);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TZeqReport* FReport = nullptr;
};

} // namespace kiv
