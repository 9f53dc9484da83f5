#pragma once
// The viewer's print dialog: the printer, copies, collation, page range and
// printer setup.
#include "output/KivPrev.h"
#include "platform/vcl/Forms.h"

class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kiv {

class TKivPrinterSetup;

// The viewer's print dialog.
class TKivPrintDestination : public TForm {
    KIV_PERSISTENT(TKivPrintDestination)
public:
    // Makes the dialog, on top of other windows, with all pages chosen; the texts are loaded when
    // it shows.
    explicit TKivPrintDestination(TComponent* owner);
    ~TKivPrintDestination() override;

    // The calling form, the pane to print and the setup to edit (not owned).
    TForm* Viewer = nullptr;
    TKivPreview* Preview = nullptr;
    TKivPrinterSetup* KivPrinterSetup = nullptr;
    // Sets the calling form; the dialog forgets it when the form is freed.
    void SetViewer(TForm* value) { SetReference(Viewer, value); }
    // Sets the pane to print; when the pane is freed the dialog forgets it and the setup.
    void SetPreview(TKivPreview* value) { SetReference(Preview, value); }
    // The chosen range; 0 means from the first and to the last page.
    int32_t StartPage = 0;
    int32_t EndPage = 0;

    // Runs as the dialog shows: loads the texts, shows the printer, takes
    // copies and collation from the setup and clears the page range.
    void FormShow();
    // A range button: Pages enables From and To and fills them with 1 and the pane's page count;
    // All and Current page clear and disable them.
    void RangeClick();
    // The printer setup (printer, paper, orientation); the dialog stays open.
    void PrinterSetupClick();
    // Shows the name of the printer currently chosen in the application's printer.
    void ShowPrinter();
    // Takes copies, collation and range; a number that does not convert
    // raises EConvertError and the dialog stays open.
    void PrintClick();

    // The dialog's own window; the controls are its children.
    QDialog* Window() const { return FWindow; }
    QLabel* lbCopies = nullptr;
    QLineEdit* Copies = nullptr;
    QCheckBox* CollatedCopies = nullptr;
    QGroupBox* rangegroup = nullptr;
    QRadioButton* rangeAll = nullptr;
    QRadioButton* rangeCurrent = nullptr;
    QRadioButton* rangePages = nullptr;
    QLabel* lbFrom = nullptr;
    QLineEdit* StartRange = nullptr;
    QLabel* lbTo = nullptr;
    QLineEdit* EndRange = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* printersetup = nullptr;
    // The printer the pages go to (chosen in the printer setup).
    QLabel* lbPrinter = nullptr;
    QLabel* PrinterName = nullptr;

    void SetModalResult(int value) override;

protected:
    void DoShow() override { FormShow(); }
    int ExecModal() override;
    void BeforeDestruction() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    QDialog* FWindow = nullptr;
};

} // namespace kiv
