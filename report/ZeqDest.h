#pragma once
// The destination prompt shown before a run: printer or screen, the page
// range, the number of copies and collation, edited into a page setup.
#include "platform/vcl/StdCtrls.h"

namespace kiv {

class TZeqPageSetup;

// The destination prompt shown before a run.
class TZeqReportDestination : public TWindowForm {
    KIV_PERSISTENT(TZeqReportDestination)
public:
    explicit TZeqReportDestination(TComponent* owner);

    // Set by the caller before the window is shown.
    TZeqPageSetup* PageSetup = nullptr;

    TButton* btnPrint;
    TButton* btnCancel;
    TButton* printersetup;
    TPrinterSetupDialog* Printsetup;
    TGroupBox* destgroup;
    TRadioButton* goPrinter;
    TRadioButton* goScreen;
    TLabel* lbCopies;
    TGroupBox* rangegroup;
    TLabel* lbFrom;
    TLabel* lbTo;
    TRadioButton* rangeAll;
    TRadioButton* rangePages;
    TEdit* StartRange;
    TEdit* EndRange;
    TCheckBox* CollatedCopies;
    TEdit* Copies;

    TPrinterSetupDialog* PrintDialog() const { return Printsetup; }

    void FormShow(TPersistent* sender);
    void btnPrintClick(TPersistent* sender);
    void printersetupClick(TPersistent* sender);
    void rangeAllClick(TPersistent* sender);
    void rangePagesClick(TPersistent* sender);
};

} // namespace kiv
