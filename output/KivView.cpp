/*
 * Shows stored page files in a window with a menu, a toolbar and one or two preview panes, and
 * lets the user page, zoom, save, export and print them. TKivViewer builds the widgets in
 * BuildWindow and labels them in FormCreate. TKivViewerWindow filters keys and mouse input on the
 * window and its children and passes them to the viewer. Every Qt entry point runs through
 * KivCallGuarded. FViewerMode (vmGenerating while a report records, vmPrinting while pages print)
 * decides which controls are enabled. A page file may be shown by both panes at once, so code that
 * replaces or frees a pane's file first checks whether the other pane shares it. Close ends a run
 * and hides the window; a viewer that is not modal is then freed when its CM_RELEASE message
 * arrives.
 */
#include "output/KivView.h"

#include "output/KivDest.h"
#include "output/KivGoto.h"
#include "output/KivPStat.h"
#include "output/KivUtil.h"
#include "output/KivXport.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/StringTable.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TypInfo.h"

#include <QAction>
#include <QComboBox>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace kiv {

// When set, FormCreate calls it with each new viewer as its last step.
TKivViewEvent KivViewEvent = nullptr;
// Starting folder of the Open and Save dialogs.
QString KivViewerDir;
// BeforeDestruction clears it when it points at the viewer being freed.
TKivViewer* KivViewer = nullptr;

namespace {

// Keys into the string table, read by LoadStr for menu titles, captions, hints and the page label.
constexpr int SPageLabel = 56443, SKivViewer = 56470, SMenuFile = 56471, SMenuOptions = 56472,
              SMenuNavigate = 56473, SMenuOpen = 56474, SMenuClose = 56475, SMenuSave = 56476,
              SMenuPrinterSetup = 56477, SMenuPrint = 56478, SMenuExit = 56479, SMenuSynchronize = 56480,
              SMenuToolbar = 56481, SMenuTwoPages = 56482, SNextPage = 56483, SPreviousPage = 56484,
              SFirstPage = 56485, SLastPage = 56486, SJumpToPage = 56487, SCloseCaption = 56488,
              SCloseHint = 56489, SSendPrinterHint = 56490, SAbortReport = 56491, SZoomHint = 56492,
              SPageNumHint = 56493;

// The box's index is used directly as a TKivZoom value (ZoomValuesChange, SetZoom, SelectPreview),
// so this order must follow that enumeration; ZoomValuesChange ignores indices above kzPage.
const char* const ZoomNames[] = {"200%", "150%", "100%", "75%", "50%", "25%", "10%", "Page Width", "Page Height",
                                 "Whole Page"};

// The name of the printer object's current printer.
QString CurrentPrinterName()
{
    return Printer().PrinterName();
}

// Two setups print on the same page: paper and orientation.
bool SamePage(const TKivPrinterSetup& a, const TKivPrinterSetup& b)
{
    // PrintClick uses this to tell whether the dialog changed the sheet; copies, collation and
    // page range are not compared.
    return a.Orientation() == b.Orientation() && a.PaperSize() == b.PaperSize() && a.Length() == b.Length() &&
           a.Width() == b.Width() && a.FormName() == b.FormName();
}

// Both are "Text|masks" pairs for QtFilter. SaveFilter appends the export filters after KivFilter,
// so dialog filter index 1 is always the page file.
const QString KivFilter = QStringLiteral("Kiv File (*.kiv)|*.kiv");
const QString OpenFilter = QStringLiteral("Kiv File (*.kiv)|*.kiv|All Files (*.*)|*.*");

// The extension of a name from its last dot after the last folder separator,
// the dot included; empty when there is none.
QString ExtOf(const QString& name)
{
    // Only '/' counts as a folder separator. "dir/report.kiv" gives ".kiv"; "dir.x/report" gives
    // "" because the last dot comes before the last slash.
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > slash ? name.mid(dot) : QString();
}

// Replaces the extension found as in ExtOf, or appends Ext when there is none: "a/r.txt" becomes
// "a/r.kiv", "a/r" becomes "a/r.kiv".
QString ChangeExt(const QString& name, const QString& ext)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > slash ? name.left(dot) : name) + ext;
}

// "Text|masks|Text|masks" as the dialog service's "Text (masks);;...".
QString QtFilter(const QString& filter)
{
    // Pairs are read two at a time; a trailing text with no masks is dropped. "PDF|*.pdf;*.PDF"
    // gives "PDF (*.pdf *.PDF)", while "Kiv File (*.kiv)|*.kiv" keeps its text as it is, because
    // it already ends with a parenthesised part.
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString text = parts.at(i);
        QString masks = parts.at(i + 1);
        masks.replace(u';', u' ');
        masks = masks.trimmed();
        if (text.contains(u'(') && text.trimmed().endsWith(u')'))
            out << text;
        else
            out << QStringLiteral("%1 (%2)").arg(text, masks);
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace

// The window of a viewer. It sees keys before its controls and hands the
// mouse input of the toolbar, the page label and the divider to the viewer.
class TKivViewerWindow : public QWidget {
public:
    explicit TKivViewerWindow(TKivViewer* owner) : FOwner(owner) {}
    // After this, closeEvent and the event filter ignore the viewer. The viewer calls it before it
    // deletes the window or schedules its deletion, so no later event can reach a freed viewer.
    void Detach() { FOwner = nullptr; }
    // Number of guarded viewer calls still running from this window's handlers. BeforeDestruction
    // defers deleting the window while it is above 0.
    int Depth() const { return FDepth; }
    void Watch(QWidget* w) { w->installEventFilter(this); }
    // Set by ExecModal while its loop runs; hiding the window quits that loop.
    QEventLoop* Loop = nullptr;
    // The pane area; its resize events lay the panes out again.
    QWidget* Client = nullptr;

protected:
    // The title bar's close button takes the same path as the menu's Exit. The event is always
    // accepted, and the window is hidden even with no viewer attached.
    void closeEvent(QCloseEvent* e) override
    {
        if (FOwner)
            Guard([this] { FOwner->Close(); });
        e->accept();
    }
    void hideEvent(QHideEvent* e) override
    {
        QWidget::hideEvent(e);
        // A hide from the window system, such as minimising, does not end the modal loop; only a
        // hide made by the program does.
        if (Loop && !e->spontaneous())
            Loop->quit();
    }
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (!FOwner)
            return false;
        TKivViewer* v = FOwner;
        bool handled = false;
        switch (e->type()) {
        // The filter sits on the window and on each of its child widgets, so FormKeyDown sees a
        // key before the focused control does. Returning true keeps the key from that control.
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(e);
            // a key whose handling failed was ours: its error is told once,
            // not again by each widget the key would pass on to
            bool failed = true;
            Guard([&] {
                handled = v->FormKeyDown(ke->key(), ke->modifiers());
                failed = false;
            });
            return handled || failed;
        }
        case QEvent::Resize:
            if (obj == Client)
                Guard([&] { v->AlignPanes(); });
            return false;
        // Double-clicking the toolbar switches the zoom, and double-clicking the page label opens
        // the go-to dialog. Only these two double-clicks are consumed.
        case QEvent::MouseButtonDblClick:
            if (obj == v->ToolBar)
                Guard([&] { v->ToolBarDblClick(); });
            else if (obj == v->PageNum)
                Guard([&] { v->GotoPageClick(); });
            return obj == v->ToolBar || obj == v->PageNum;
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (obj == v->ToolBar) {
                // Any button other than right or middle counts as left. Of the modifiers, only
                // Ctrl and Shift are carried over.
                const TMouseButton b = me->button() == Qt::RightButton ? TMouseButton::mbRight
                                       : me->button() == Qt::MiddleButton ? TMouseButton::mbMiddle
                                                                           : TMouseButton::mbLeft;
                const TShiftState s = (me->modifiers() & Qt::ControlModifier ? TShiftState(ssCtrl) : 0u) |
                                      (me->modifiers() & Qt::ShiftModifier ? TShiftState(ssShift) : 0u);
                // A press on the toolbar itself (not on one of its buttons) is reported but not
                // consumed, so the toolbar still handles it.
                Guard([&] { v->ToolBarMouseDown(b, s); });
            } else if (obj == v->Divider && me->button() == Qt::LeftButton) {
                Guard([&] { v->DividerMouseDown(int(me->position().x())); });
                return true;
            } else if (obj == v->sendprinter && me->button() == Qt::RightButton) {
                Guard([&] { v->QuickPrintClick(); });
                return true;
            }
            return false;
        }
        case QEvent::MouseMove:
            if (obj == v->Divider) {
                Guard([&] { v->DividerMouseMove(int(static_cast<QMouseEvent*>(e)->position().x())); });
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (obj == v->Divider) {
                Guard([&] { v->DividerMouseUp(int(static_cast<QMouseEvent*>(e)->position().x())); });
                return true;
            }
            return false;
        default: return false;
        }
    }

private:
    // The depth is raised around the call so that a viewer freed from inside F finds the window
    // still in use and only schedules its deletion.
    template <typename F> void Guard(F&& f)
    {
        ++FDepth;
        KivCallGuarded(FOwner, std::forward<F>(f));
        --FDepth;
    }

    TKivViewer* FOwner;
    int FDepth = 0;
};

const TClassInfo& TKivViewer::StaticClassInfo()
{
    // Registers the class under its name, with TForm's information as its parent.
    static const TClassInfo info = TClassBuilder<TKivViewer>(QStringLiteral("TKivViewer"), &TForm::StaticClassInfo());
    return info;
}

// The panes exist before BuildWindow, which moves their widgets into the pane area, and before
// FormCreate, which hooks their events and selects the left pane. The right pane stays hidden
// until two pages are shown.
TKivViewer::TKivViewer(TComponent* owner) : TForm(owner)
{
    LeftPreview = new TKivPreview(this);
    LeftPreview->SetName(QStringLiteral("LeftPreview"));
    LeftPreview->SetParent(this);
    LeftPreview->SetAlign(TAlign::alClient);
    LeftPreview->SetScrollIncrement(24);
    RightPreview = new TKivPreview(this);
    RightPreview->SetName(QStringLiteral("RightPreview"));
    RightPreview->SetParent(this);
    RightPreview->SetAlign(TAlign::alRight);
    RightPreview->SetScrollIncrement(24);
    RightPreview->SetVisible(false);
    BuildWindow();
    FormCreate();
}

// BeforeDestruction normally frees the window and clears FWindow already; this only catches a
// window that is still there.
TKivViewer::~TKivViewer()
{
    if (FWindow) {
        FWindow->Detach();
        delete FWindow;
    }
}

QWidget* TKivViewer::Window() const { return FWindow; }

// Menu items are created with empty texts, which FormCreate fills from the string table; only the
// Help menu has fixed English text.
void TKivViewer::BuildWindow()
{
    FWindow = new TKivViewerWindow(this);
    auto* column = new QVBoxLayout(FWindow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    MainMenu = new QMenuBar(FWindow);
    column->setMenuBar(MainMenu);
    File1 = MainMenu->addMenu(QString());
    Open1 = File1->addAction(QString());
    Close1 = File1->addAction(QString());
    File1->addSeparator();
    Save1 = File1->addAction(QString());
    File1->addSeparator();
    PrintSetup1 = File1->addAction(QString());
    Print1 = File1->addAction(QString());
    File1->addSeparator();
    mitemExit = File1->addAction(QString());
    Options1 = MainMenu->addMenu(QString());
    Synchronized = Options1->addAction(QString());
    Synchronized->setCheckable(true);
    ViewToolbar = Options1->addAction(QString());
    ViewToolbar->setCheckable(true);
    ViewToolbar->setChecked(true);
    TwoPages = Options1->addAction(QString());
    TwoPages->setCheckable(true);
    Navigate1 = MainMenu->addMenu(QString());
    Next1 = Navigate1->addAction(QString());
    Back1 = Navigate1->addAction(QString());
    FirstPage1 = Navigate1->addAction(QString());
    LastPage1 = Navigate1->addAction(QString());
    GotoPage1 = Navigate1->addAction(QString());
    Help1 = MainMenu->addMenu(QStringLiteral("Help"));
    KeyboardHelp1 = Help1->addAction(QStringLiteral("Keyboard Help"));

    ToolBar = new QWidget(FWindow);
    ToolBar->setFixedHeight(37);
    auto* row = new QHBoxLayout(ToolBar);
    row->setContentsMargins(4, 2, 4, 2);
    auto button = [&](const QString& text) {
        auto* b = new QToolButton(ToolBar);
        b->setText(text);
        row->addWidget(b);
        return b;
    };
    btnOpen = button(QStringLiteral("Open"));
    btnSave = button(QStringLiteral("Save"));
    sendprinter = button(QStringLiteral("Print"));
    btnClose = button(QString());
    QFont bold = btnClose->font();
    bold.setBold(true);
    btnClose->setFont(bold);
    ZoomValues = new QComboBox(ToolBar);
    ZoomValues->setMaxVisibleItems(15);
    for (const char* name : ZoomNames)
        ZoomValues->addItem(QString::fromLatin1(name));
    ZoomValues->setCurrentIndex(kz100);
    row->addWidget(ZoomValues);
    firstpage = button(QStringLiteral("|<"));
    PreviousPage = button(QStringLiteral("<"));
    PageNum = new QLabel(ToolBar);
    PageNum->setAlignment(Qt::AlignCenter);
    PageNum->setMinimumWidth(90);
    row->addWidget(PageNum);
    NextPage = button(QStringLiteral(">"));
    LastPage = button(QStringLiteral(">|"));
    LoadMeter = new QProgressBar(ToolBar);
    LoadMeter->setRange(0, 100);
    LoadMeter->setValue(0);
    LoadMeter->setFixedWidth(100);
    row->addWidget(LoadMeter);
    Stop = button(QStringLiteral("Stop"));
    // Enabled only while a report is generating (SetGenerating).
    Stop->setEnabled(false);
    row->addStretch(1);
    column->addWidget(ToolBar);

    FClient = new QWidget(FWindow);
    FWindow->Client = FClient;
    column->addWidget(FClient, 1);
    // The pane widgets are not in a layout. AlignPanes places them, and the divider, by hand.
    for (TKivPreview* pane : {LeftPreview, RightPreview}) {
        pane->Widget()->setParent(FClient);
        pane->Widget()->setVisible(pane->Visible());
    }
    // A 4-pixel strip left of the right pane, shown only in two-page mode. CursorPosition is the
    // black 1-pixel line that marks where the divider will land while it is dragged.
    Divider = new QWidget(FClient);
    Divider->setCursor(Qt::SplitHCursor);
    Divider->hide();
    CursorPosition = new QWidget(FClient);
    CursorPosition->setAutoFillBackground(true);
    QPalette black = CursorPosition->palette();
    black.setColor(QPalette::Window, Qt::black);
    CursorPosition->setPalette(black);
    CursorPosition->hide();

    // Every entry from Qt goes through a guard.
    auto on = [this](QAction* action, void (TKivViewer::*method)()) {
        QObject::connect(action, &QAction::triggered, FWindow,
                         [this, method] { KivCallGuarded(this, [this, method] { (this->*method)(); }); });
    };
    auto click = [this](QToolButton* b, auto&& f) {
        QObject::connect(b, &QToolButton::clicked, FWindow, [this, f] { KivCallGuarded(this, f); });
    };
    on(Open1, &TKivViewer::OpenClick);
    on(Close1, &TKivViewer::CloseClick);
    on(Save1, &TKivViewer::SaveClick);
    on(PrintSetup1, &TKivViewer::PrintSetupClick);
    on(Print1, &TKivViewer::PrintClick);
    on(mitemExit, &TKivViewer::Close);
    on(Synchronized, &TKivViewer::SynchronizedClick);
    on(ViewToolbar, &TKivViewer::ViewToolbarClick);
    on(TwoPages, &TKivViewer::TwoPagesClick);
    on(GotoPage1, &TKivViewer::GotoPageClick);
    on(KeyboardHelp1, &TKivViewer::KeyboardHelpClick);
    // NavigateClick codes: 0 first page, 1 previous, 2 next, any other value last.
    QObject::connect(Next1, &QAction::triggered, FWindow, [this] { KivCallGuarded(this, [this] { NavigateClick(2); }); });
    QObject::connect(Back1, &QAction::triggered, FWindow, [this] { KivCallGuarded(this, [this] { NavigateClick(1); }); });
    QObject::connect(FirstPage1, &QAction::triggered, FWindow,
                     [this] { KivCallGuarded(this, [this] { NavigateClick(0); }); });
    QObject::connect(LastPage1, &QAction::triggered, FWindow,
                     [this] { KivCallGuarded(this, [this] { NavigateClick(3); }); });
    click(btnOpen, [this] { OpenClick(); });
    click(btnSave, [this] { SaveClick(); });
    click(sendprinter, [this] { PrintClick(); });
    click(btnClose, [this] { Close(); });
    click(firstpage, [this] { NavigateClick(0); });
    click(PreviousPage, [this] { NavigateClick(1); });
    click(NextPage, [this] { NavigateClick(2); });
    click(LastPage, [this] { NavigateClick(3); });
    click(Stop, [this] { StopClick(); });
    // activated is emitted only for the user's choice; the code's own index changes are also made
    // under a QSignalBlocker.
    QObject::connect(ZoomValues, &QComboBox::activated, FWindow,
                     [this](int) { KivCallGuarded(this, [this] { ZoomValuesChange(); }); });

    // the window's own keys; its menus, windows of their own, keep theirs
    // (the arrows move through a menu, not the page)
    FWindow->Watch(FWindow);
    // Only widgets that exist now are watched; a control added later would not pass its keys to
    // FormKeyDown.
    for (QWidget* w : FWindow->findChildren<QWidget*>())
        if (w->window() == FWindow)
            FWindow->Watch(w);
}

void TKivViewer::FormCreate()
{
    FGenerating = false;
    FShowFirst = true;
    // Used when there is no primary screen.
    int sw = 1024, sh = 768;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        sw = screen->geometry().width();
        sh = screen->geometry().height();
    }
    const TRect r = InitialBounds(sw, sh);
    // Both the form's bounds and the Qt window get the same rectangle.
    SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    FWindow->move(r.Left, r.Top);
    FWindow->resize(r.Right - r.Left, r.Bottom - r.Top);

    File1->setTitle(LoadStr(SMenuFile));
    Options1->setTitle(LoadStr(SMenuOptions));
    Navigate1->setTitle(LoadStr(SMenuNavigate));
    Open1->setText(LoadStr(SMenuOpen));
    Close1->setText(LoadStr(SMenuClose));
    Save1->setText(LoadStr(SMenuSave));
    PrintSetup1->setText(LoadStr(SMenuPrinterSetup));
    Print1->setText(LoadStr(SMenuPrint));
    mitemExit->setText(LoadStr(SMenuExit));
    Synchronized->setText(LoadStr(SMenuSynchronize));
    ViewToolbar->setText(LoadStr(SMenuToolbar));
    TwoPages->setText(LoadStr(SMenuTwoPages));
    Next1->setText(LoadStr(SNextPage));
    Back1->setText(LoadStr(SPreviousPage));
    FirstPage1->setText(LoadStr(SFirstPage));
    LastPage1->setText(LoadStr(SLastPage));
    GotoPage1->setText(LoadStr(SJumpToPage));
    NextPage->setToolTip(LoadStr(SNextPage));
    PreviousPage->setToolTip(LoadStr(SPreviousPage));
    firstpage->setToolTip(LoadStr(SFirstPage));
    LastPage->setToolTip(LoadStr(SLastPage));
    btnClose->setText(LoadStr(SCloseCaption));
    btnClose->setToolTip(LoadStr(SCloseHint));
    sendprinter->setToolTip(LoadStr(SSendPrinterHint));
    Stop->setToolTip(LoadStr(SAbortReport));
    ZoomValues->setToolTip(LoadStr(SZoomHint));
    PageNum->setToolTip(LoadStr(SPageNumHint));
    btnOpen->setToolTip(QStringLiteral("Open Report"));
    btnSave->setToolTip(QStringLiteral("Save Report"));

    // Clicking a pane makes it the current one, which the toolbar and keys then act on.
    LeftPreview->OnClick = [this](TPersistent*) { SelectPreview(LeftPreview); };
    RightPreview->OnClick = [this](TPersistent*) { SelectPreview(RightPreview); };
    for (TKivPreview* pane : {LeftPreview, RightPreview}) {
        pane->OnVertScroll = [this, pane](TPersistent*) { PaneScrolled(pane, false); };
        pane->OnHorzScroll = [this, pane](TPersistent*) { PaneScrolled(pane, true); };
    }
    SelectPreview(LeftPreview);
    AlignPanes();
    if (KivViewEvent)
        KivViewEvent(this);
}

// Left and top are a twentieth of the screen; the height is nine tenths of it, and the width three
// quarters of the height, capped at nine tenths of the screen width. For 1920 x 1080: left 96, top
// 54, height 972, width min(729, 1728) = 729, giving (96, 54, 825, 1026).
TRect TKivViewer::InitialBounds(int screenWidth, int screenHeight)
{
    const int left = screenWidth / 20;
    const int top = screenHeight / 20;
    const int height = screenHeight * 9 / 10;
    const int width = std::min(height * 3 / 4, screenWidth * 9 / 10);
    return TRect{left, top, left + width, top + height};
}

// A pane freed elsewhere leaves no dangling pointer. The current pane falls back to the left one,
// which may itself be null.
void TKivViewer::Notification(TComponent* component, TOperation operation)
{
    TForm::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (component == LeftPreview)
        LeftPreview = nullptr;
    if (component == RightPreview)
        RightPreview = nullptr;
    if (component == FCurrentPreview)
        FCurrentPreview = LeftPreview;
}

// The abort handler is copied and cleared before it is called, so it runs at most once even if it
// leads back here. When Depth is above 0, the viewer is being freed from inside one of the
// window's own handlers; deleting the window at once would destroy an object whose code is still
// running, so deleteLater is used instead.
void TKivViewer::BeforeDestruction()
{
    // A viewer freed while someone still feeds it stops that first, so that
    // nothing records into the page file it frees.
    if (OnAbort) {
        TNotifyMethod abort = OnAbort;
        OnAbort.Clear();
        try {
            abort(this);
        } catch (...) {
            Application().HandleException(std::current_exception(), this);
        }
    }
    OnAbort.Clear();
    FGenerating = false;
    // A page file both panes show is freed once, with the left pane.
    if (PanesShareFile())
        RightPreview->Filer().SetKivFile(nullptr);
    // The panes' widgets go before the window that holds them.
    FCurrentPreview = nullptr;
    if (RightPreview)
        RightPreview->Free();
    if (LeftPreview)
        LeftPreview->Free();
    if (FWindow) {
        FWindow->Detach();
        FWindow->hide();
        if (FWindow->Loop)
            FWindow->Loop->quit();
        if (FWindow->Depth() > 0)
            FWindow->deleteLater();
        else
            delete FWindow;
        FWindow = nullptr;
    }
    if (KivViewer == this)
        KivViewer = nullptr;
    TForm::BeforeDestruction();
}

// CM_RELEASE is posted by Close for a viewer that is not modal. The viewer is freed only when the
// message is handled, after the handlers that closed it have returned.
void TKivViewer::WndProc(TMessage& message)
{
    if (message.Msg == CM_RELEASE) {
        Free();
        return;
    }
    TForm::WndProc(message);
}

// ---- Window

void TKivViewer::Show()
{
    SetVisible(true);
    // FWindowState is read on each show, so SetWindowState before the first Show takes effect
    // then.
    if (FWindowState == wsMaximized)
        FWindow->showMaximized();
    else
        FWindow->show();
}

void TKivViewer::SetWindowState(TWindowState value)
{
    FWindowState = value;
    // A window that is not visible only stores the state.
    if (FWindow->isVisible())
        Show();
}

void TKivViewer::SetStayOnTop(bool value)
{
    const bool visible = FWindow->isVisible();
    // Qt hides a visible window when its flags change, so the window is shown again afterwards.
    FWindow->setWindowFlag(Qt::WindowStaysOnTopHint, value);
    if (visible)
        FWindow->show();
}

void TKivViewer::DoShow()
{
    // From here on, Close no longer posts CM_RELEASE, and whoever showed the viewer must free it.
    FModal = true;
    UpdatePage();
}

int TKivViewer::ExecModal()
{
    // The loop runs only while the viewer is open and its window is shown. It quits when the
    // window is hidden by the program (hideEvent) or the viewer is freed (BeforeDestruction), and
    // the window may be gone by the time it returns.
    QEventLoop loop;
    FWindow->Loop = &loop;
    Show();
    if (!FClosed && FWindow->isVisible())
        loop.exec();
    if (FWindow)
        FWindow->Loop = nullptr;
    // A viewer closed without a result reports IDCANCEL.
    return ModalResult() != 0 ? ModalResult() : IDCANCEL;
}

void TKivViewer::Close()
{
    // A second Close does nothing, so a viewer is never released twice.
    if (FClosed)
        return;
    FClosed = true;
    // A running report is stopped before the window goes.
    FormClose();
    SetVisible(false);
    if (FWindow)
        FWindow->hide();
    if (ModalResult() == 0)
        SetModalResult(IDCANCEL);
    // A modal viewer is freed by whoever showed it.
    if (!FModal)
        PostMessage(Handle(), CM_RELEASE);
}

void TKivViewer::FormClose()
{
    // The handler is called only while a report is generating; it is cleared before the call, so
    // it runs once.
    if (FGenerating && OnAbort) {
        TNotifyMethod abort = OnAbort;
        OnAbort.Clear();
        try {
            abort(this);
        } catch (...) {
            Application().HandleException(std::current_exception(), this);
        }
    }
    OnAbort.Clear();
    SetGenerating(false);
}

// ---- State

void TKivViewer::SetKivFile(TKivFile* af)
{
    // The meter reset and generating mode happen even for a null file or no current pane.
    // Generating mode lasts until the run calls SetGenerating(false) or Stop is pressed.
    FLoadMeter = 0;
    LoadMeter->setValue(0);
    SetGenerating(true);
    FShowFirst = true;
    if (!af || !FCurrentPreview)
        return;
    // The pane takes the file's printer setup before its pages load.
    FCurrentPreview->SetKivPrinterSetup(af->KivPrinterSetup());
    // If the other pane shows the same file, this pane drops its link to it first, so loading does
    // not touch the file the other pane still shows.
    ReleaseShared(FCurrentPreview);
    FCurrentPreview->LoadFromKivFile(af);
}

void TKivViewer::SetZoom(TKivZoom zoom)
{
    {
        // The box is set without signals; the zoom is then applied explicitly, to the current pane
        // and, when synchronized, to the other one.
        const QSignalBlocker block(ZoomValues);
        ZoomValues->setCurrentIndex(int(zoom));
    }
    ZoomValuesChange();
}

void TKivViewer::SetMode(unsigned flag, bool on)
{
    // Each change of the flags re-enables or disables the controls.
    FViewerMode = on ? (FViewerMode | flag) : (FViewerMode & ~flag);
    UpdateControls();
}

void TKivViewer::SetGenerating(bool value)
{
    FGenerating = value;
    Stop->setEnabled(value);
    SetMode(vmGenerating, value);
}

void TKivViewer::UpdateControls()
{
    // Any mode disables the File menu, Open and Save; only printing disables the whole toolbar.
    // While generating, for example, paging and zooming still work.
    const bool idle = FViewerMode == 0;
    File1->setEnabled(idle);
    File1->menuAction()->setEnabled(idle);
    for (QAction* a : File1->actions())
        a->setEnabled(idle);
    btnSave->setEnabled(idle);
    // Opening another file would free the one being recorded.
    btnOpen->setEnabled(idle);
    ToolBar->setEnabled(!(FViewerMode & vmPrinting));
}

float TKivViewer::GetLoadPercent() const { return FCurrentPreview ? FCurrentPreview->LoadPercent() : 0.0f; }

void TKivViewer::UpdatePage()
{
    if (!FCurrentPreview)
        return;
    // The load percent is rounded and held within 0 to 100: 99.6 shows as 100.
    FLoadMeter = std::clamp(Round(GetLoadPercent()), 0, 100);
    LoadMeter->setValue(FLoadMeter);
    PageNum->setText(QStringLiteral("%1 %2/%3")
                         .arg(LoadStr(SPageLabel))
                         .arg(FCurrentPreview->Page())
                         .arg(FCurrentPreview->PageCount()));
    // The pane is repainted once, when a second page has arrived or loading is complete, so the
    // first page is drawn again once it is ready.
    if (FShowFirst && (FCurrentPreview->PageCount() > 1 || FLoadMeter == 100)) {
        FShowFirst = false;
        FCurrentPreview->Invalidate();
    }
    const QString description = FCurrentPreview->Description();
    // A report without a description shows the viewer's own title.
    SetCaption(description.isEmpty() ? LoadStr(SKivViewer) : description);
    FWindow->setWindowTitle(Caption());
    // generation ends when the run says so (SetGenerating), never by the
    // meter: a rounded 100 may come while the run still records
}

void TKivViewer::UpdateStatus(TPersistent*) { UpdatePage(); }

TKivPreview* TKivViewer::OtherPreview() const
{
    // May be null; when there is no current pane it gives the left one.
    return FCurrentPreview == LeftPreview ? RightPreview : LeftPreview;
}

bool TKivViewer::PanesShareFile() const
{
    // Panes with no file never count as sharing.
    return LeftPreview && RightPreview && LeftPreview->Filer().KivFile() &&
           LeftPreview->Filer().KivFile() == RightPreview->Filer().KivFile();
}

// Only the link is dropped; the file itself is not freed here.
void TKivViewer::ReleaseShared(TKivPreview* pane)
{
    if (pane && PanesShareFile())
        pane->Filer().SetKivFile(nullptr);
}

void TKivViewer::SelectPreview(TKivPreview* preview)
{
    if (!preview)
        return;
    // The single border marks the current pane. The box shows that pane's zoom without applying it
    // again.
    FCurrentPreview = preview;
    preview->SetSingleBorder(true);
    if (TKivPreview* other = OtherPreview())
        other->SetSingleBorder(false);
    UpdatePage();
    const QSignalBlocker block(ZoomValues);
    ZoomValues->setCurrentIndex(int(preview->KivZoom()));
}

// ---- Layout

void TKivViewer::AlignPanes()
{
    // While the divider is dragged, the panes stay where they are and only the marker line moves;
    // the layout runs again on mouse up.
    if (FMouseIsDown || !FClient || !LeftPreview)
        return;
    const int w = FClient->width();
    const int h = FClient->height();
    if (RightPreview && RightPreview->Visible()) {
        // For an 800-pixel area with a right pane 300 wide: right pane 500 to 800, divider 496 to
        // 500, left pane 0 to 496. A right pane wider than the area is cut to it, and the left
        // pane then gets width 0.
        const int rw = std::clamp(RightPreview->Width(), 0, w);
        RightPreview->SetBounds(w - rw, 0, rw, h);
        const int dl = std::max(w - rw - 4, 0);
        Divider->setGeometry(dl, 0, 4, h);
        LeftPreview->SetBounds(0, 0, dl, h);
    } else {
        LeftPreview->SetBounds(0, 0, w, h);
    }
}

void TKivViewer::TwoPagesClick()
{
    const bool two = TwoPages->isChecked();
    if (two) {
        // The right pane takes the left pane's file, so both then show the same file and
        // PanesShareFile holds.
        if (!RightPreview->Filer().KivFile())
            RightPreview->LoadFromKivFile(LeftPreview->Filer().KivFile());
    } else if (FCurrentPreview == RightPreview) {
        SelectPreview(LeftPreview);
    }
    // Each time two pages are turned on or off, the right pane is reset to half the window width.
    RightPreview->SetWidth(FWindow->width() / 2);
    RightPreview->SetVisible(two);
    Divider->setVisible(two);
    AlignPanes();
}

void TKivViewer::DividerMouseDown(int x)
{
    // X is relative to the divider; FLinePos is in pane-area coordinates.
    FLinePos = Divider->x() + x;
    FMouseIsDown = true;
    CursorPosition->setGeometry(FLinePos, 0, 1, FClient->height());
    CursorPosition->show();
    CursorPosition->raise();
}

void TKivViewer::DividerMouseMove(int x)
{
    if (!FMouseIsDown)
        return;
    // The line stays at least 20 pixels from the left and 24 from the right: in an 800-pixel area,
    // between 20 and 776.
    FLinePos = std::max(20, std::min(Divider->x() + x, FClient->width() - 24));
    CursorPosition->move(FLinePos, 0);
}

void TKivViewer::DividerMouseUp(int)
{
    if (!FMouseIsDown)
        return;
    // The right pane gets what lies right of the line: a line at 500 in an 800-pixel area makes it
    // 300 wide.
    RightPreview->SetWidth(FClient->width() - FLinePos);
    FMouseIsDown = false;
    CursorPosition->hide();
    AlignPanes();
    // The box's zoom is applied again, to the current pane and, when synchronized, the other, now
    // that the panes have new sizes.
    ApplyZoomBox();
}

void TKivViewer::ViewToolbarClick() { ToolBar->setVisible(ViewToolbar->isChecked()); }

// ---- Zoom and scrolling

void TKivViewer::ApplyZoomBox() { ZoomValuesChange(); }

void TKivViewer::ZoomValuesChange()
{
    const int index = ZoomValues->currentIndex();
    // A cleared box (index -1), an index past the last zoom, or no current pane changes nothing.
    if (index < 0 || index > kzPage || !FCurrentPreview)
        return;
    FCurrentPreview->SetKivZoom(TKivZoom(index));
    if (Synchronized->isChecked())
        if (TKivPreview* other = OtherPreview())
            other->SetKivZoom(TKivZoom(index));
}

void TKivViewer::SynchronizedClick()
{
    // Turning synchronization on gives the other pane the current pane's zoom value; later changes
    // in the box reach both panes through ZoomValuesChange.
    if (Synchronized->isChecked() && FCurrentPreview)
        if (TKivPreview* other = OtherPreview())
            other->SetZoom(FCurrentPreview->Zoom());
}

void TKivViewer::ToolBarDblClick()
{
    // Switches between the whole-page and 100% zooms; from any zoom other than whole page, it goes
    // to whole page.
    if (FCurrentPreview && FCurrentPreview->KivZoom() == kzPage)
        SetZoom(kz100);
    else
        SetZoom(kzPage);
}

void TKivViewer::ToolBarMouseDown(TMouseButton button, TShiftState shift)
{
    // Ctrl with the left button on the toolbar shows the version.
    if (button == TMouseButton::mbLeft && (shift & ssCtrl))
        ShowMessage(QStringLiteral("Kiv Reporter Version ") + KivVersion());
}

void TKivViewer::PaneScrolled(TKivPreview* pane, bool horizontal)
{
    // Scrolls are copied only with both Synchronize and two pages on. FSyncingScroll stops the
    // other pane's own scroll event from echoing back.
    if (FSyncingScroll || !Synchronized->isChecked() || !TwoPages->isChecked())
        return;
    TKivPreview* other = pane == LeftPreview ? RightPreview : LeftPreview;
    if (!other)
        return;
    FSyncingScroll = true;
    if (horizontal)
        other->SetHorzScrollPosition(pane->HorzScrollPosition());
    else
        other->SetVertScrollPosition(pane->VertScrollPosition());
    FSyncingScroll = false;
}

void TKivViewer::PostScroll(unsigned msg, unsigned code)
{
    // The message is posted, not sent, so the scroll happens after this key has been handled.
    if (FCurrentPreview)
        PostMessage(FCurrentPreview->Handle(), msg, WPARAM(code));
}

bool TKivViewer::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (!FCurrentPreview)
        return false;
    // Ctrl turns the line steps into screenful steps and the page steps into first and last page;
    // arrows and page keys accept any other modifiers. Home and End act only without modifiers,
    // though keypad keys count as unmodified.
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool none = (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
    TKivPreview* p = FCurrentPreview;
    switch (key) {
    case Qt::Key_PageUp:
        ctrl ? p->FirstPage() : p->PriorPage();
        // The page keys act at once, so the page label is refreshed here; the scroll keys only
        // post messages.
        UpdatePage();
        return true;
    case Qt::Key_PageDown:
        ctrl ? p->LastPage() : p->NextPage();
        UpdatePage();
        return true;
    case Qt::Key_Up: PostScroll(WM_VSCROLL, ctrl ? SB_PAGEUP : SB_LINEUP); return true;
    case Qt::Key_Down: PostScroll(WM_VSCROLL, ctrl ? SB_PAGEDOWN : SB_LINEDOWN); return true;
    case Qt::Key_Left: PostScroll(WM_HSCROLL, ctrl ? SB_PAGELEFT : SB_LINELEFT); return true;
    case Qt::Key_Right: PostScroll(WM_HSCROLL, ctrl ? SB_PAGERIGHT : SB_LINERIGHT); return true;
    case Qt::Key_Home:
        if (!none)
            return false;
        PostScroll(WM_HSCROLL, SB_LEFT);
        return true;
    case Qt::Key_End:
        if (!none)
            return false;
        PostScroll(WM_HSCROLL, SB_RIGHT);  // the page's right edge at every zoom
        return true;
    default: return false;
    }
}

void TKivViewer::KeyboardHelpClick()
{
    const QStringList lines{QStringLiteral("Keyboard Navigation in the KIV Previewer"),
                            QString(),
                            QStringLiteral("UP - scroll current page up one line"),
                            QStringLiteral("CTRL-UP - scroll current page up one screenful within the page"),
                            QStringLiteral("DOWN - scroll current page down one line"),
                            QStringLiteral("CTRL-DOWN - scroll current page down one screenful within the page"),
                            QStringLiteral("PGUP - move to previous page"),
                            QStringLiteral("CTRL-PGUP - move to first page"),
                            QStringLiteral("PGDN - move to next page"),
                            QStringLiteral("CTRL-PGDN - move to last page"),
                            QStringLiteral("RIGHT - incremental movement right"),
                            QStringLiteral("CTRL-RIGHT - move one screenful to the right"),
                            QStringLiteral("LEFT - incremental movement left"),
                            QStringLiteral("CTRL-LEFT - move one screenful to the left"),
                            QStringLiteral("HOME - move screen to left edge of page"),
                            QStringLiteral("END - move screen to right edge of page")};
    ShowMessage(lines.join(u'\n'));
}

// ---- Navigation

void TKivViewer::NavigateClick(int which)
{
    // Without a current pane the buttons and menu items do nothing.
    if (!FCurrentPreview)
        return;
    switch (which) {
    case 0: FCurrentPreview->FirstPage(); break;
    case 1: FCurrentPreview->PriorPage(); break;
    case 2: FCurrentPreview->NextPage(); break;
    default: FCurrentPreview->LastPage(); break;
    }
    UpdatePage();
}

void TKivViewer::GotoPageClick()
{
    if (!FCurrentPreview)
        return;
    auto* dialog = new TKivGotoPage(this);
    struct TFree {
        TKivGotoPage* D;
        ~TFree() { D->Free(); }
    } release{dialog};
    dialog->LoadTexts();
    if (dialog->ShowModal() != IDOK)
        return;
    // an empty entry, or one that is no number, leaves the page as it is
    bool number = false;
    const int n = dialog->PageNum->text().trimmed().toInt(&number);
    if (!number)
        return;
    // For a 12-page file: 20 goes to the last page, 5 to page 5, and 0 or -3 to the first page.
    if (n >= FCurrentPreview->PageCount())
        FCurrentPreview->LastPage();
    else if (n > 0)
        FCurrentPreview->SetPage(n);
    else
        FCurrentPreview->FirstPage();
    UpdatePage();
}

void TKivViewer::StopClick()
{
    // The handler is copied and cleared before the call, so a second click or a later close cannot
    // call it again.
    if (OnAbort) {
        TNotifyMethod abort = OnAbort;
        OnAbort.Clear();
        try {
            abort(this);
        } catch (...) {
            Application().HandleException(std::current_exception(), this);
        }
    }
    OnAbort.Clear();
    SetGenerating(false);
}

// ---- Files

void TKivViewer::OpenClick()
{
    // Nothing opens while a report generates or prints.
    if (!FCurrentPreview || FViewerMode != 0)
        return;
    TDialogRequest r;
    r.Kind = TDialogKind::dkOpenFile;
    r.FileName = QStringLiteral("KivFile.kiv");
    r.DefaultExt = QStringLiteral("Kiv");
    r.Filter = QtFilter(OpenFilter);
    r.InitialDir = KivViewerDir;
    if (AskDialog(r) != IDOK)
        return;
    // a file that cannot be shown leaves the pane as it was
    std::unique_ptr<TKivKivFile> file = TKivPreview::ReadPageFile(r.FileName);
    // The other pane keeps the file the two panes shared.
    ReleaseShared(FCurrentPreview);
    FCurrentPreview->ShowPageFile(std::move(file));
    UpdatePage();
}

void TKivViewer::CloseClick()
{
    if (!FCurrentPreview || FViewerMode != 0)
        return;
    TKivFile* file = FCurrentPreview->Filer().KivFile();
    FCurrentPreview->Filer().SetKivFile(nullptr);
    // The file is freed only when the other pane does not show it as well.
    if (file && !(OtherPreview() && OtherPreview()->Filer().KivFile() == file))
        delete file;
    FCurrentPreview->Invalidate();
    UpdatePage();
}

QString TKivViewer::SaveFilter()
{
    // The export filters follow the page-file entry in list order, so filter k of the list has
    // dialog index k + 2.
    QString filter = KivFilter;
    if (ExportFiltersList)
        for (TKivExportFilter* f : *ExportFiltersList)
            filter += u'|' + f->DisplayName() + u'|' + f->FileExtension();
    return filter;
}

QString TKivViewer::SaveTypeChangeName(int filterIndex, const QString& fileName)
{
    QString name = fileName;
    // Index 1, or below, is the page file. For an export filter with "*.pdf" and name
    // "report.kiv", the masks become "*.pdf;", which lacks "*.kiv;", so the first mask's extension
    // gives "report.pdf". A name that already matches a mask, as "r.html" with "*.htm;*.html", is
    // kept. Only the name without its folder is returned.
    if (filterIndex <= 1) {
        name = ChangeExt(name, QStringLiteral(".kiv"));
    } else if (ExportFiltersList && filterIndex - 2 < int(ExportFiltersList->size())) {
        QString masks = (*ExportFiltersList)[size_t(filterIndex - 2)]->FileExtension();
        if (!masks.endsWith(u';'))
            masks += u';';
        if (!masks.contains(u'*' + ExtOf(name) + u';')) {
            const qsizetype dot = masks.indexOf(u'.');
            const qsizetype end = masks.indexOf(u';');
            if (dot >= 0 && end > dot)
                name = ChangeExt(name, masks.mid(dot, end - dot));
        }
    }
    return QFileInfo(name).fileName();
}

void TKivViewer::SaveClick()
{
    if (!FCurrentPreview || FViewerMode != 0)
        return;
    // Only page files of this type can be saved; for any other file the command does nothing.
    auto* file = dynamic_cast<TKivKivFile*>(FCurrentPreview->Filer().KivFile());
    if (!file)
        return;
    TDialogRequest r;
    r.Kind = TDialogKind::dkSaveFile;
    r.FileName = file->FileName().isEmpty() ? QStringLiteral("KivFile.kiv") : file->FileName();
    r.Filter = QtFilter(SaveFilter());
    r.InitialDir = KivViewerDir;
    r.OnTypeChange = [](int index, const QString& name) { return SaveTypeChangeName(index, name); };
    if (AskDialog(r) != IDOK)
        return;
    if (r.FilterIndex <= 1) {
        // Whatever extension the user typed, the page file is written with ".kiv".
        FCurrentPreview->SaveToFile(ChangeExt(r.FileName, QStringLiteral(".kiv")));
        return;
    }
    const size_t k = size_t(r.FilterIndex - 2);
    if (!ExportFiltersList || k >= ExportFiltersList->size())
        throw Exception(QStringLiteral("No export filter for file type %1").arg(r.FilterIndex));
    TKivExportFilter* filter = (*ExportFiltersList)[k];
    // A file that already spills to disk is buffered on disk as well.
    QString tempName;
    std::unique_ptr<TStream> stream;
    if (file->Stream() && file->Stream()->HasFileStream()) {
        tempName = KivGetTempFile(QStringLiteral("Kiv"));
        stream = std::make_unique<TFileStream>(tempName, fmCreate);
    } else {
        stream = std::make_unique<TMemoryStream>();
    }
    // The buffer is emptied and released, and a temporary file removed, on success and on failure
    // alike. An error while emptying is swallowed, so cleanup never throws while another exception
    // is passing.
    auto cleanup = [&]() noexcept {
        try {
            stream->SetSize(0);
        } catch (...) {
        }
        stream.reset();
        if (!tempName.isEmpty())
            QFile::remove(tempName);
    };
    try {
        file->SaveToStream(*stream);
        // The export filter reads the whole page file from the buffer and is given the current
        // page.
        filter->GenerateToFile(*stream, r.FileName, FCurrentPreview->Page());
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

// ---- Printing

void TKivViewer::PrintSetupClick()
{
    if (!FCurrentPreview)
        return;
    // The dialog is bracketed by SetDataReset and GetData on the current pane's setup.
    FCurrentPreview->KivPrinterSetup().SetDataReset();
    PrinterSetupDialog();
    FCurrentPreview->KivPrinterSetup().GetData();
}

void TKivViewer::PrintClick()
{
    TKivPreview* pane = FCurrentPreview;
    if (!pane)
        return;
    // The pane is kept alive for the whole print, even if the viewer drops it meanwhile.
    TKeepAlive keepPane(pane);
    auto* dialog = new TKivPrintDestination(&Application());
    struct TEnd {
        TKivViewer* V;
        TKivPrintDestination* D;
        ~TEnd()
        {
            D->Free();
            V->SetMode(vmPrinting, false);
        }
    } end{this, dialog};
    dialog->SetViewer(this);
    dialog->SetPreview(pane);
    dialog->KivPrinterSetup = &pane->KivPrinterSetup();
    pane->KivPrinterSetup().SetDataReset();
    // A copy of the setup before the dialog, compared with the setup after it.
    auto snapshot = std::make_unique<TKivPrinterSetup>();
    snapshot->Assign(pane->KivPrinterSetup());
    const QString printerBefore = CurrentPrinterName();
    if (dialog->ShowModal() != IDOK)
        return;
    QString outputFile;
    // A cancelled file dialog for a file printer stops the print.
    if (!AskOutputFile(pane, outputFile))
        return;
    SetMode(vmPrinting, true);
    auto* status = new TKivPreviewStatus(this);
    struct TFree {
        TKivPreviewStatus* S;
        ~TFree() { S->Free(); }
    } freeStatus{status};
    status->SetPreview(pane);
    status->Show();
    // only a change of the page (printer, paper, orientation) overrides the
    // pages' own settings; copies, collation and range do not
    pane->SetIgnorePrinterSettings(CurrentPrinterName() != printerBefore ||
                                   !SamePage(*snapshot, pane->KivPrinterSetup()));
    pane->PrintStatus = [status](TPersistent* sender) { status->UpdateStatus(sender); };
    pane->SendPagesToPrinter(dialog->StartPage, dialog->EndPage);
    TellOutputFile(outputFile);
}

// Returns True with an empty name for a printer that does not print to a file, and False when the
// user cancels, so that nothing prints. The chosen name is stored as that printer's output file.
bool TKivViewer::AskOutputFile(TKivPreview* pane, QString& fileName)
{
    fileName.clear();
    TPrinter& p = Printer();
    const int index = p.PrinterIndex();
    if (index < 0 || p.Kind(index) != TPrinterKind::pkFile)
        return true;
    // the report's description, made a file name
    QString name = pane->Description().trimmed();
    // Control characters and those that file names cannot hold become '_': "Q1: Sales/Costs" gives
    // "Q1_ Sales_Costs.pdf".
    for (QChar& c : name)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    // ".hidden" becomes "Report.hidden"; an empty description gives "Report".
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(QStringLiteral("Report"));
    const QString printer = p.Printers().value(index);
    const QString previous = p.OutputFileName(printer);
    TDialogRequest r;
    r.Kind = TDialogKind::dkSaveFile;
    r.Caption = QStringLiteral("Print to File");
    r.FileName = name + QStringLiteral(".pdf");
    r.Filter = QStringLiteral("PDF files (*.pdf)");
    r.DefaultExt = QStringLiteral("pdf");
    if (!previous.isEmpty())
        r.InitialDir = QFileInfo(previous).absolutePath();
    if (AskDialog(r) != IDOK || r.FileName.isEmpty())
        return false;
    // A relative answer is taken from the folder of the printer's previous output file.
    fileName = QFileInfo(r.FileName).isAbsolute() || r.InitialDir.isEmpty()
                   ? QFileInfo(r.FileName).absoluteFilePath()
                   : QFileInfo(QDir(r.InitialDir), r.FileName).absoluteFilePath();
    p.SetOutputFileName(printer, fileName);
    return true;
}

void TKivViewer::TellOutputFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // Only a print to a file is reported.
    MessageBox(QStringLiteral("The report was printed to %1").arg(QDir::toNativeSeparators(fileName)),
               QStringLiteral("Print to File"), MB_OK | MB_ICONINFORMATION);
}

void TKivViewer::QuickPrintClick()
{
    TKivPreview* pane = FCurrentPreview;
    // Nothing starts while pages are already printing.
    if (!pane || (FViewerMode & vmPrinting))
        return;
    TKeepAlive keepPane(pane);
    QString outputFile;
    if (!AskOutputFile(pane, outputFile))
        return;
    SetMode(vmPrinting, true);
    auto* status = new TKivPreviewStatus(this);
    struct TEnd {
        TKivViewer* V;
        TKivPreviewStatus* S;
        ~TEnd()
        {
            S->Free();
            V->SetMode(vmPrinting, false);
        }
    } end{this, status};
    status->SetPreview(pane);
    status->Show();
    // The quick print always uses the settings stored with the pages.
    pane->SetIgnorePrinterSettings(false);
    pane->PrintStatus = [status](TPersistent* sender) { status->UpdateStatus(sender); };
    pane->SendPagesToPrinter(0, 0);
    TellOutputFile(outputFile);
}

} // namespace kiv
