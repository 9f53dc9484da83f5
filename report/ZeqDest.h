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
    // The prompt's controls, staying on top, with the screen and all pages
    // chosen; FormShow fills them from PageSetup.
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

    // The printer setup dialog that the printer setup button opens.
    TPrinterSetupDialog* PrintDialog() const { return Printsetup; }

    // Showing the prompt: captions from the string table, and destination,
    // page range, copies and collation from PageSetup. Without printers the
    // printer choice is disabled; with them the setup's values go to the
    // printer.
    void FormShow(TPersistent* sender);
    // The Print button: writes destination, page range (0 to 0 for all
    // pages), copies and collation into PageSetup and closes with mrOk. A
    // range or copies that is no whole number in range raises EConvertError,
    // the prompt stays open and PageSetup is left as it was.
    void btnPrintClick(TPersistent* sender);
    // The printer setup button: opens the printer setup dialog (the prompt
    // stops staying on top meanwhile).
    void printersetupClick(TPersistent* sender);
    // All pages: the range fields are emptied and disabled.
    void rangeAllClick(TPersistent* sender);
    // Pages: the range fields are enabled, from 1 to 0 (to the last page)
    // when they were empty.
    void rangePagesClick(TPersistent* sender);
};

} // namespace kiv
