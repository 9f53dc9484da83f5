#pragma once
// The go-to-page dialog of the viewer: a page number, Go and Cancel.
#include "platform/vcl/Forms.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

// The viewer's dialog that asks for a page number.
class TKivGotoPage : public TForm {
    KIV_PERSISTENT(TKivGotoPage)
public:
    // Makes the dialog with its texts; the viewer shows it modally.
    explicit TKivGotoPage(TComponent* owner);
    ~TKivGotoPage() override;

    // Loads the texts of the string table into the controls.
    void LoadTexts();

    // The dialog's own window; the controls are its children.
    QDialog* Window() const { return FWindow; }
    QLabel* Label1 = nullptr;
    // At most six digits.
    QLineEdit* PageNum = nullptr;
    // Go: ends the dialog with IDOK; Cancel with IDCANCEL.
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    void SetModalResult(int value) override;

protected:
    void DoShow() override;
    int ExecModal() override;
    void BeforeDestruction() override;

private:
    QDialog* FWindow = nullptr;
};

// The form variable of the class; set by nothing in the system.
extern TKivGotoPage* KivGotoPage;

} // namespace kiv
