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

// What a viewer is busy with: recording a report, printing.
enum TKivViewerModeFlag : unsigned { vmGenerating = 1u << 0, vmPrinting = 1u << 1 };
// A set of TKivViewerModeFlag values; 0 when the viewer is idle.
using TKivViewerMode = unsigned;

// The viewer window of a page file.
class TKivViewer : public TForm {
    KIV_PERSISTENT(TKivViewer)
public:
    // Makes the window, hidden, with the right pane hidden, placed for the primary screen
    // (InitialBounds), and calls KivViewEvent when set.
    explicit TKivViewer(TComponent* owner);
    ~TKivViewer() override;

    // ---- Used by the report run and the output job
    // Shows a page file that is being generated; the current pane holds it
    // from now on.
    void SetKivFile(TKivFile* af);
    // Selects the zoom in ZoomValues and applies it.
    void SetZoom(TKivZoom zoom);
    // True while a report is recorded into the shown page file: Stop is enabled and the file
    // commands are not. Setting False does not stop the run.
    bool Generating() const { return FGenerating; }
    void SetGenerating(bool value);
    // Meter, page label, caption and the end of generation.
    void UpdatePage();
    // UpdatePage, as a notify handler for the page file's progress.
    void UpdateStatus(TPersistent* sender);
    // Called with the viewer when the user stops or closes during generation.
    TNotifyMethod OnAbort;
    // Recording progress of the current pane's page file in percent; 0 without a pane.
    float GetLoadPercent() const;
    // The flags of what runs: vmGenerating, vmPrinting; 0 when idle.
    TKivViewerMode ViewerMode() const { return FViewerMode; }
    // Makes the pane the current one: it gets the frame, the page label and zoom box follow it.
    // Nothing for null.
    void SelectPreview(TKivPreview* preview);
    // Enables the file menu, Open and Save only while idle, and the toolbar except while printing.
    void UpdateControls();
    // The pane the commands act on: the last one clicked, the left one at first.
    TKivPreview* CurrentPreview() const { return FCurrentPreview; }
    // True until the first page is repainted once a second page or the whole file is there.
    bool ShowFirst() const { return FShowFirst; }
    // True while the divider is being dragged.
    bool MouseIsDown() const { return FMouseIsDown; }
    // The meter's value, 0 to 100, as UpdatePage last set it.
    int LoadMeterProgress() const { return FLoadMeter; }

    // ---- The window
    // The viewer's top-level window.
    QWidget* Window() const;
    // Shows the window without waiting, maximized when WindowState is wsMaximized.
    void Show();
    // Runs FormClose: an unfinished generation is stopped and the viewer
    // frees itself afterwards (a modal one ends its modal loop and is freed
    // by whoever showed it).
    void Close();
    // Sets normal or maximized; a shown window changes at once.
    void SetWindowState(TWindowState value);
    // wsNormal at first; wsMaximized shows the window maximized.
    TWindowState WindowState() const { return FWindowState; }
    // Keeps the window above others, or no longer; a shown window stays shown.
    void SetStayOnTop(bool value);

    // ---- Commands (the handlers of menu items, buttons and keys)
    // File, Open: asks for a page file and shows it in the current pane; a file that cannot be
    // read raises its error and the pane stays as it was. Only while idle.
    void OpenClick();
    // File, Close: takes the page file out of the current pane and frees it unless the other pane
    // shows it. Only while idle.
    void CloseClick();
    // File, Save: asks for a name and a file type and saves the page file, or exports it through
    // the chosen filter. Only while idle.
    void SaveClick();
    // File, Printer Setup: pushes the current page's settings to the printer, runs the printer
    // setup dialog and reads the result back.
    void PrintSetupClick();
    // File, Print and the printer button: asks for the printer, copies and range, then prints them
    // with a status window. A change of printer or paper replaces the pages' own settings.
    void PrintClick();
    // The printer button's right click: prints every page with the pages' own settings, without
    // the print dialog.
    void QuickPrintClick();
    // A file printer: asks where the pages go (the save dialog, proposing
    // the report's description) and sets it; false when the person declines.
    // FileName stays empty for other printers.
    bool AskOutputFile(TKivPreview* pane, QString& fileName);
    // Says where a file printer put the pages.
    void TellOutputFile(const QString& fileName);
    // Navigate, Go to Page and a double-click on the page label: asks for a page number; 0 shows
    // the first page, a number past the end the last.
    void GotoPageClick();
    // The Stop button: calls OnAbort once and ends the generating state.
    void StopClick();
    // Help, Keyboard Help: shows the navigation keys in a message box.
    void KeyboardHelpClick();
    // Options, Two Pages: shows or hides the right pane, which shows the left pane's file when it
    // has none of its own.
    void TwoPagesClick();
    // Options, Synchronize: when checked, gives the other pane the current one's zoom; from then
    // on zoom and scrolling follow in both panes.
    void SynchronizedClick();
    // Options, Toolbar: shows or hides the toolbar.
    void ViewToolbarClick();
    // The zoom box: applies its entry to the current pane, and to the other one when synchronized.
    void ZoomValuesChange();
    // A double-click on the toolbar: switches between the whole page and 100 percent.
    void ToolBarDblClick();
    // Ctrl and a left click on the toolbar shows the library's version.
    void ToolBarMouseDown(TMouseButton button, TShiftState shift);
    void NavigateClick(int which);  // 0 first, 1 previous, 2 next, 3 last
    // Keys the window sees before its controls; true when handled.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A left press on the divider starts dragging it; X here and in the two below is in the
    // divider's own coordinates.
    void DividerMouseDown(int x);
    // Moves the drag line with the mouse, at least 20 pixels from the left edge and 24 from the
    // right one.
    void DividerMouseMove(int x);
    // Ends the drag: the right pane takes the width right of the line, and the zoom fits again.
    void DividerMouseUp(int x);
    // Where the drag line stands, in pixels from the left of the client area.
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
    void PostScroll(unsigned msg, unsigned code);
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
