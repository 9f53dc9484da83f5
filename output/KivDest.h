#pragma once
// The viewer's print dialog: the printer, copies, collation, page range and
// printer setup.
#include "platform/vcl/Forms.h"

class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kiv {

class TKivPreview;
class TKivPrinterSetup;

// The viewer's print dialog.
class TKivPrintDestination : public TForm {
    KIV_PERSISTENT(TKivPrintDestination)
public:
    explicit TKivPrintDestination(TComponent* owner);
    ~TKivPrintDestination() override;

    // The calling form, the pane to print and the setup to edit (not owned).
    TForm* Viewer = nullptr;
    TKivPreview* Preview = nullptr;
    TKivPrinterSetup* KivPrinterSetup = nullptr;
    void SetViewer(TForm* value) { SetReference(Viewer, value); }
    void SetPreview(TKivPreview* value) { SetReference(Preview, value); }
    // The chosen range; 0 means from the first and to the last page.
    int32_t StartPage = 0;
    int32_t EndPage = 0;

    // Handlers of the controls.
    void FormShow();
    void RangeClick();
    // The printer setup (printer, paper, orientation); the dialog stays open.
    void PrinterSetupClick();
    void ShowPrinter();
    // Takes copies, collation and range; a number that does not convert
    // raises EConvertError and the dialog stays open.
    void PrintClick();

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
