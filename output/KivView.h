#pragma once
// The report viewer: a window with a toolbar, a menu and two preview panes
// separated by a draggable divider. It shows a page file while a report is
// generated into it or after loading it, navigates and zooms, prints page
// ranges, saves the file or exports it through the registered export
// filters, and lets the user stop a running report.
#include "output/KivPrev.h"
#include "output/KivTypes.h"
#include "platform/vcl/Forms.h"

#include <QString>
#include <Qt>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QToolButton;
class QWidget;

namespace kiv {

class TKivViewer;
class TKivViewerWindow;

// Called at the end of every viewer's creation when set.
using TKivViewEvent = void (*)(TKivViewer* av);
extern TKivViewEvent KivViewEvent;
// Initial folder of the viewer's open and save dialogs.
extern QString KivViewerDir;
// The form variable of the class; set by nothing in the system.
extern TKivViewer* KivViewer;

enum TKivViewerModeFlag : unsigned { vmGenerating = 1u << 0, vmPrinting = 1u << 1 };
using TKivViewerMode = unsigned;

// The viewer window of a page file.
class TKivViewer : public TForm {
    KIV_PERSISTENT(TKivViewer)
public:
    explicit TKivViewer(TComponent* owner);
    ~TKivViewer() override;

    // ---- Used by the report run and the output job
    // Shows a page file that is being generated; the current pane holds it
    // from now on.
    void SetKivFile(TKivFile* af);
    // Selects the zoom in ZoomValues and applies it.
    void SetZoom(TKivZoom zoom);
    bool Generating() const { return FGenerating; }
    void SetGenerating(bool value);
    // Meter, page label, caption and the end of generation.
    void UpdatePage();
    void UpdateStatus(TPersistent* sender);
    // Called with the viewer when the user stops or closes during generation.
    TNotifyMethod OnAbort;
    float GetLoadPercent() const;
    TKivViewerMode ViewerMode() const { return FViewerMode; }
    void SelectPreview(TKivPreview* preview);
    void UpdateControls();
    TKivPreview* CurrentPreview() const { return FCurrentPreview; }
    bool ShowFirst() const { return FShowFirst; }
    bool MouseIsDown() const { return FMouseIsDown; }
    int LoadMeterProgress() const { return FLoadMeter; }

    // ---- The window
    QWidget* Window() const;
    void Show();
    // Runs FormClose: an unfinished generation is stopped and the viewer
    // frees itself afterwards (a modal one ends its modal loop and is freed
    // by whoever showed it).
    void Close();
    void SetWindowState(TWindowState value);
    TWindowState WindowState() const { return FWindowState; }
    void SetStayOnTop(bool value);

    // ---- Commands (the handlers of menu items, buttons and keys)
    void OpenClick();
    void CloseClick();
    void SaveClick();
    void PrintSetupClick();
    void PrintClick();
    void QuickPrintClick();
    // A file printer: asks where the pages go (the save dialog, proposing
    // the report's description) and sets it; false when the person declines.
    // FileName stays empty for other printers.
    bool AskOutputFile(TKivPreview* pane, QString& fileName);
    // Says where a file printer put the pages.
    void TellOutputFile(const QString& fileName);
    void GotoPageClick();
    void StopClick();
    void KeyboardHelpClick();
    void TwoPagesClick();
    void SynchronizedClick();
    void ViewToolbarClick();
    void ZoomValuesChange();
    void ToolBarDblClick();
    void ToolBarMouseDown(TMouseButton button, TShiftState shift);
    void NavigateClick(int which);  // 0 first, 1 previous, 2 next, 3 last
    // Keys the window sees before its controls; true when handled.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The divider, in its own coordinates.
    void DividerMouseDown(int x);
    void DividerMouseMove(int x);
    void DividerMouseUp(int x);
    int CursorPositionLeft() const { return FLinePos; }

    // The name a save dialog shows after the file type changed to FilterIndex
    // (1: the page file; k >= 2: export filter k - 2).
    static QString SaveTypeChangeName(int filterIndex, const QString& fileName);
    // The save dialog's filter: the page file, then every registered filter.
    static QString SaveFilter();
    // Where a viewer opens on a screen of that size.
    static TRect InitialBounds(int screenWidth, int screenHeight);

    // ---- Controls
    TKivPreview* LeftPreview = nullptr;
    TKivPreview* RightPreview = nullptr;
    QWidget* ToolBar = nullptr;
    QToolButton* btnOpen = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* sendprinter = nullptr;
    QToolButton* btnClose = nullptr;
    QComboBox* ZoomValues = nullptr;
    QToolButton* firstpage = nullptr;
    QToolButton* PreviousPage = nullptr;
    QToolButton* NextPage = nullptr;
    QToolButton* LastPage = nullptr;
    QLabel* PageNum = nullptr;
    QProgressBar* LoadMeter = nullptr;
    QToolButton* Stop = nullptr;
    QWidget* Divider = nullptr;
    QWidget* CursorPosition = nullptr;
    QMenuBar* MainMenu = nullptr;
    QMenu* File1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Close1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* PrintSetup1 = nullptr;
    QAction* Print1 = nullptr;
    QAction* mitemExit = nullptr;
    QMenu* Options1 = nullptr;
    QAction* Synchronized = nullptr;
    QAction* ViewToolbar = nullptr;
    QAction* TwoPages = nullptr;
    QMenu* Navigate1 = nullptr;
    QAction* Next1 = nullptr;
    QAction* Back1 = nullptr;
    QAction* FirstPage1 = nullptr;
    QAction* LastPage1 = nullptr;
    QAction* GotoPage1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* KeyboardHelp1 = nullptr;

    void WndProc(TMessage& message) override;

protected:
    void BeforeDestruction() override;
    void Notification(TComponent* component, TOperation operation) override;
    int ExecModal() override;
    // Shown modally: closing ends the modal loop instead of freeing.
    void DoShow() override;
    // The viewer's window is its own (Window()): showing the form makes no
    // second, empty window.
    void VisibleChanged() override { TWinControl::VisibleChanged(); }

private:
    friend class TKivViewerWindow;
    void FormCreate();
    void FormClose();
    void BuildWindow();
    void AlignPanes();
    void SetMode(unsigned flag, bool on);
    void PostScroll(unsigned msg, unsigned code, int pos = 0);
    void PaneScrolled(TKivPreview* pane, bool horizontal);
    TKivPreview* OtherPreview() const;
    bool PanesShareFile() const;
    // Lets the pane's filer go of a page file both panes hold.
    void ReleaseShared(TKivPreview* pane);
    void ApplyZoomBox();

    TKivViewerWindow* FWindow = nullptr;
    QWidget* FClient = nullptr;
    TKivPreview* FCurrentPreview = nullptr;
    bool FGenerating = false;
    bool FShowFirst = true;
    bool FMouseIsDown = false;
    bool FModal = false;
    bool FClosed = false;
    bool FAbortCalled = false;
    TKivViewerMode FViewerMode = 0;
    TWindowState FWindowState = wsNormal;
    int FLoadMeter = 0;
    int FLinePos = 0;
    bool FSyncingScroll = false;
};

} // namespace kiv
