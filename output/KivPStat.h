#pragma once
// The status window of a print from the viewer: the page being printed and
// an Abort button.
#include "output/KivPrev.h"
#include "platform/vcl/Forms.h"

class QLabel;
class QPushButton;
class QWidget;

namespace kiv {


// The status window of a print from the viewer.
class TKivPreviewStatus : public TForm {
    KIV_PERSISTENT(TKivPreviewStatus)
public:
    // Makes the window, hidden, with page 1 shown and the texts of the string table.
    explicit TKivPreviewStatus(TComponent* owner);
    ~TKivPreviewStatus() override;

    // The pane that prints; SetPreview keeps the reference from dangling.
    TKivPreview* Preview = nullptr;
    void SetPreview(TKivPreview* value) { SetReference(Preview, value); }

    // Shows the window without waiting.
    void Show();
    // The page the pane's printer is printing, into pagenumber.
    void UpdateStatus(TPersistent* sender);
    // Asks whether to stop: Yes stops and discards the print job, No stops
    // after the current page, Cancel goes on.
    void AbortButtonClick();

    // The status window itself; the labels and the button are its children.
    QWidget* Window() const { return FWindow; }
    QLabel* Label1 = nullptr;
    QLabel* lbPage = nullptr;
    QLabel* pagenumber = nullptr;
    QPushButton* AbortButton = nullptr;

protected:
    void BeforeDestruction() override;
    void Notification(TComponent* component, TOperation operation) override;
    // The status window is its own (Window()): showing the form makes no
    // second, empty window.
    void VisibleChanged() override { TWinControl::VisibleChanged(); }

private:
    QWidget* FWindow = nullptr;
};

// The form variable of the class; set by nothing in the system.
extern TKivPreviewStatus* KivPreviewStatus;

} // namespace kiv
