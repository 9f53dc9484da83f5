/*
 * The main window of a form designer: a list of the form's components, a bold label naming the
 * selection above an object inspector, File and Edit menus, and a tabbed palette built from the
 * registry's palette entries. It hooks the designer's callbacks (selection changed, modified,
 * changed, error, created) so that the inspector, the component list and the undo and redo items
 * follow the form. Load or NewForm comes before Start, since Start reads the root's widget; before
 * Start they skip the save question and the menu refresh. Opening, new and closing pass through
 * MayClose, and the recent files stay in QSettings, newest first, at most eight.
 */
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/WindowPlace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QSettings>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QActionGroup>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace kiv {

namespace {

// A plain picture: a frame with the class's capitals (TZeqShape: "ZS").
QImage PlainPicture(const QString& className)
{
    // Grey 24 by 24 image with a one-pixel black frame; the text gets the 22 by 22 area inside it.
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawRect(1, 1, 21, 21);
    QString initials;
    // Starts at index 1, so the first character never counts, and stops after two capitals:
    // "TLabel" gives "L", and a name with no later capital leaves the frame empty.
    for (int i = 1; i < className.size() && initials.size() < 2; ++i)
        if (className[i].isUpper())
            initials += className[i];
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRect(1, 1, 22, 22), Qt::AlignCenter, initials);
    return image;
}

// A combo box's list opens below it, whatever the style's habit.
class TDropDownStyle : public QProxyStyle {
public:
    // Parented to the combo box so the style is deleted with it; it applies only to that one
    // widget.
    explicit TDropDownStyle(QObject* parent) { setParent(parent); }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Returning 0 for this hint asks for a plain list below the box instead of a pop-up laid
        // over the current item.
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// The registered picture for the class name when there is one, else the drawn frame with initials.
QImage PalettePicture(const TClassInfo& cls)
{
    const QImage image = RegisteredPalettePicture(cls.Name());
    return image.isNull() ? PlainPicture(cls.Name()) : image;
}

TDesignerWindow::TDesignerWindow(TForm* root) : FDesigner(root)
{
    setWindowTitle(QStringLiteral("kivdesign"));
    // The form's components, then the selection's name and class above its
    // properties.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    FComponents = new QComboBox(central);
    FComponents->setObjectName(QStringLiteral("components"));
    FComponents->setToolTip(QStringLiteral("The form's components: choose one to select it"));
    // A plain list below the control: a pop-up that puts the current item
    // under the pointer would have the same spot choose another component
    // each time.
    FComponents->setStyle(new TDropDownStyle(FComponents));
    // The guard ignores the box while FillComponents rebuilds it; row 0 carries an empty name, so
    // choosing it, or a name no longer found, passes null, which selects the root.
    connect(FComponents, &QComboBox::activated, this, [this](int index) {
        if (FFillingComponents || !FDesigner.Root())
            return;
        const QString name = FComponents->itemData(index).toString();
        TComponent* c = name.isEmpty() ? nullptr : FDesigner.Root()->FindComponent(name);
        FDesigner.Host().SelectComponent(c);
    });
    FSelection = new QLabel(central);
    FSelection->setObjectName(QStringLiteral("selection"));
    FSelection->setContentsMargins(4, 2, 4, 2);
    QFont bold = FSelection->font();
    bold.setBold(true);
    FSelection->setFont(bold);
    // The inspector works on the same designer host; its caption lands in the bold label above it.
    FInspector = new TObjectInspector(FDesigner.Host(), central);
    FInspector->OnCaption = [this](const QString& caption) { FSelection->setText(caption); };
    layout->addWidget(FComponents);
    layout->addWidget(FSelection);
    layout->addWidget(FInspector);
    setCentralWidget(central);
    BuildMenu();
    BuildPalette();
    // A new selection refreshes the inspector and the handles, and it refills the list so that its
    // current row follows the selection.
    FDesigner.Host().OnSelectionChanged = [this] {
        FInspector->Later();
        FDesigner.UpdateHandles();
        FillComponents();
    };
    FDesigner.OnModified = [this] {
        FInspector->Later();
        FDesigner.UpdateHandles();
    };
    FDesigner.OnChanged = [this] { Changed(); };
    FDesigner.OnError = [this](const QString& text) { MessageBox(text, QStringLiteral("kivdesign"), MB_OK | MB_ICONERROR); };
    // Wide enough for every palette button.
    resize(std::max(360, FPalette->sizeHint().width() + 8), 560);
}

// Every one of these callbacks captures this; clearing them keeps the designer, a member destroyed
// after this body, from calling into the window while it is torn down.
TDesignerWindow::~TDesignerWindow()
{
    FDesigner.Host().OnSelectionChanged = nullptr;
    FDesigner.OnModified = nullptr;
    FDesigner.OnChanged = nullptr;
}

void TDesignerWindow::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // Shortcuts of the whole program: they work in the form's window too.
    const auto global = [](QAction* a, const QKeySequence& key) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::ApplicationShortcut);
    };
    global(file->addAction(QStringLiteral("&New"), this, [this] { NewForm(); }), QKeySequence::New);
    global(file->addAction(QStringLiteral("&Open..."), this, [this] { Open(); }), QKeySequence::Open);
    FRecent = file->addMenu(QStringLiteral("Open &Recent"));
    FRecent->setObjectName(QStringLiteral("recent"));
    connect(FRecent, &QMenu::aboutToShow, this, [this] { FillRecent(); });
    FillRecent();
    file->addSeparator();
    global(file->addAction(QStringLiteral("&Save"), this, [this] { Save(); }), QKeySequence::Save);
    global(file->addAction(QStringLiteral("Save &As..."), this, [this] { SaveAs(); }),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    global(file->addAction(QStringLiteral("&Quit"), this, [this] { close(); }), QKeySequence::Quit);

    // Undo and redo replace the form's controls: they run once the key or
    // click that asked for them is done.
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // The queued call lets the action's handler return before undo replaces the form's controls.
    FUndoAction = edit->addAction(QStringLiteral("&Undo"), this, [this] {
        QMetaObject::invokeMethod(this, [this] { FDesigner.Undo(); }, Qt::QueuedConnection);
    });
    FUndoAction->setObjectName(QStringLiteral("undo"));
    global(FUndoAction, QKeySequence::Undo);
    FRedoAction = edit->addAction(QStringLiteral("&Redo"), this, [this] {
        QMetaObject::invokeMethod(this, [this] { FDesigner.Redo(); }, Qt::QueuedConnection);
    });
    FRedoAction->setObjectName(QStringLiteral("redo"));
    // Redo takes two keys, so it is set here rather than through the one-key helper.
    FRedoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    FRedoAction->setShortcutContext(Qt::ApplicationShortcut);
    edit->addSeparator();
    // The form's window takes these keys itself (the inspector keeps its
    // own Delete and Ctrl+C): the menu shows them.
    const auto shown = [](QAction* a, const QKeySequence& key) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetShortcut);
    };
    shown(edit->addAction(QStringLiteral("Cu&t"), this, [this] { Edit([this] { FDesigner.CutSelection(); }); }),
          QKeySequence::Cut);
    shown(edit->addAction(QStringLiteral("&Copy"), this, [this] { Edit([this] { FDesigner.CopySelection(); }); }),
          QKeySequence::Copy);
    shown(edit->addAction(QStringLiteral("&Paste"), this, [this] { Edit([this] { FDesigner.Paste(); }); }),
          QKeySequence::Paste);
    QAction* remove = edit->addAction(QStringLiteral("&Delete"), this, [this] { Edit([this] { FDesigner.DeleteSelection(); }); });
    shown(remove, QKeySequence::Delete);
    // The key deletes what was chosen in the component list too, wherever
    // the pointer is.
    FComponents->addAction(remove);
    edit->addSeparator();
    shown(edit->addAction(QStringLiteral("Select &All"), this, [this] { Edit([this] { FDesigner.SelectAll(); }); }),
          QKeySequence::SelectAll);
    // Gives the undo and redo items their first enabled state and text.
    Changed();
}

// EAbort is dropped silently; any other Exception is shown in a message box, and exceptions of
// other types pass on to the caller.
void TDesignerWindow::Edit(const std::function<void()>& edit)
{
    try {
        edit();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        MessageBox(e.Message(), QStringLiteral("kivdesign"), MB_OK | MB_ICONERROR);
    }
}

// With an undo text of "Move" the item reads "&Undo Move"; setWindowModified fills the [*]
// placeholder in the title.
void TDesignerWindow::Changed()
{
    QUndoStack& stack = FDesigner.UndoStack();
    FUndoAction->setEnabled(stack.canUndo());
    FUndoAction->setText(stack.canUndo() ? QStringLiteral("&Undo %1").arg(stack.undoText()) : QStringLiteral("&Undo"));
    FRedoAction->setEnabled(stack.canRedo());
    FRedoAction->setText(stack.canRedo() ? QStringLiteral("&Redo %1").arg(stack.redoText()) : QStringLiteral("&Redo"));
    setWindowModified(FDesigner.IsModified());
    FInspector->Later();
    FillComponents();
}

// Row 0 is the form itself with empty data; only named components follow. The current row is the
// component only when exactly one is selected, so a selection of two, or none, shows row 0.
void TDesignerWindow::FillComponents()
{
    TForm* root = FDesigner.Root();
    if (!root || !FComponents)
        return;
    FFillingComponents = true;
    FComponents->clear();
    FComponents->addItem(QStringLiteral("%1: %2").arg(root->Name(), root->ClassInfo()->Name()), QString());
    const std::vector<TPersistent*> selection = FDesigner.Host().GetSelections();
    int current = 0;
    for (TComponent* c : root->ComponentList()) {
        if (c->Name().isEmpty())
            continue;
        FComponents->addItem(QStringLiteral("%1: %2").arg(c->Name(), c->ClassInfo()->Name()), c->Name());
        if (selection.size() == 1 && selection.front() == c)
            current = FComponents->count() - 1;
    }
    FComponents->setCurrentIndex(current);
    FFillingComponents = false;
}

// Reads the list stored under the organisation and application names used by every access to it
// here.
QStringList TDesignerWindow::RecentFiles()
{
    return QSettings(QStringLiteral("kivreporter"), QStringLiteral("kivdesign")).value(QStringLiteral("recent")).toStringList();
}

// The absolute path is removed and put first, so it appears once; with eight stored, adding a
// ninth drops the oldest.
void TDesignerWindow::RememberFile()
{
    if (FFileName.isEmpty())
        return;
    const QString path = QFileInfo(FFileName).absoluteFilePath();
    QStringList list = RecentFiles();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > 8)
        list.removeLast();
    QSettings(QStringLiteral("kivreporter"), QStringLiteral("kivdesign")).setValue(QStringLiteral("recent"), list);
}

// Called each time the submenu is about to show, so saves made since are offered; settings are
// rewritten only when files vanished.
void TDesignerWindow::FillRecent()
{
    FRecent->clear();
    // Files deleted since are no longer offered.
    const QStringList known = RecentFiles();
    QStringList list;
    for (const QString& f : known)
        if (QFileInfo(f).isFile())
            list << f;
    if (list != known)
        QSettings(QStringLiteral("kivreporter"), QStringLiteral("kivdesign")).setValue(QStringLiteral("recent"), list);
    for (const QString& f : list)
        FRecent->addAction(f, this, [this, f] { Load(f); });
    FRecent->setEnabled(!list.isEmpty());
}

// The form's own window is retitled only when WidgetAllocated reports a widget.
void TDesignerWindow::Titles()
{
    const QString name = FFileName.isEmpty() ? QStringLiteral("untitled.kfm") : FFileName;
    // Not "FILE - kivdesign": that is the designed form's window.
    setWindowTitle(QStringLiteral("kivdesign: %1[*]").arg(name));
    if (QWidget* w = FDesigner.Root() && FDesigner.Root()->WidgetAllocated() ? FDesigner.Root()->Widget() : nullptr)
        w->setWindowTitle(QStringLiteral("%1 - kivdesign").arg(name));
}

// On a failed save the previous name comes back, so the title and the next Save still point at the
// earlier file.
bool TDesignerWindow::SaveAs()
{
    QString name = FFileName.isEmpty() ? QStringLiteral("untitled.kfm") : FFileName;
    if (!SaveFileDialog(name, QStringLiteral("Form files (*.kfm);;All files (*)"), QStringLiteral("kfm"),
                        QStringLiteral("Save the form as")))
        return false;
    const QString old = FFileName;
    FFileName = name;
    if (!Save()) {
        FFileName = old;
        return false;
    }
    Titles();
    return true;
}

// Yes returns whether Save succeeded (a cancelled Save As keeps the window open), No allows
// closing, and Cancel or a closed box refuses.
bool TDesignerWindow::MayClose()
{
    if (!FDesigner.IsModified())
        return true;
    const QString name = FFileName.isEmpty() ? QStringLiteral("untitled.kfm") : FFileName;
    switch (MessageBox(QStringLiteral("Save the changes to %1?").arg(name), QStringLiteral("kivdesign"),
                       MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return Save();
    case IDNO:
        return true;
    default:
        return false;
    }
}

// The form's window is hidden, not closed, so that its close does not pass through eventFilter and
// ask a second time; the second loop hides any window that stayed visible after its close.
void TDesignerWindow::closeEvent(QCloseEvent* event)
{
    if (!MayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The designer's windows go together: the form's window and every tool
    // window it opened (band manager, data control centre, fast label
    // window, previews), so that closing this one ends the program.
    QWidget* form = FDesigner.Root() ? FDesigner.Root()->Widget() : nullptr;
    if (form)
        form->hide();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w != form && w->isVisible())
            w->close();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->hide();
}

// Returns true (event swallowed) only when the person refuses to close; otherwise the form's close
// goes on to the base filter.
bool TDesignerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the form's window closes the designer, asking first.
    if (event->type() == QEvent::Close && FDesigner.Root() && watched == FDesigner.Root()->Widget()) {
        if (!MayClose()) {
            event->ignore();
            return true;
        }
        // Marking the stack clean keeps closeEvent's own MayClose from asking again once the
        // person has answered No, or after Save.
        FDesigner.UndoStack().setClean();
        close();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TDesignerWindow::BuildPalette()
{
    // Tabs appear in the order their page first occurs in PaletteEntries; entries without a class
    // or a creator get no button.
    FPalette = addToolBar(QStringLiteral("Palette"));
    FPalette->setMovable(false);
    // One page of buttons per palette page, in the order the pages were registered.
    FPages = new QTabWidget(FPalette);
    FPages->setObjectName(QStringLiteral("palette"));
    FPages->setDocumentMode(true);
    FPalette->addWidget(FPages);
    QHash<QString, QToolBar*> pages;
    auto* group = new QActionGroup(this);
    // At most one button is checked, and clicking the checked one unchecks it.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const TPaletteEntry& e : PaletteEntries()) {
        if (!e.Class || !e.Class->Creator())
            continue;
        QToolBar*& page = pages[e.Page];
        if (!page) {
            page = new QToolBar(e.Page, FPages);
            page->setObjectName(e.Page);
            page->setIconSize(QSize(24, 24));
            FPages->addTab(page, e.Page);
        }
        const TClassInfo* cls = e.Class;
        QAction* a = page->addAction(QIcon(QPixmap::fromImage(PalettePicture(*cls))), cls->Name());
        a->setObjectName(cls->Name());
        a->setToolTip(QStringLiteral("%1 (%2)").arg(cls->Name(), e.Page));
        a->setCheckable(true);
        group->addAction(a);
        // The check on release keeps a button that the group unchecks from clearing a class
        // another button has just set, whichever order the two toggles arrive in.
        connect(a, &QAction::toggled, this, [this, cls](bool on) {
            if (on)
                FDesigner.SetCreateClass(cls);
            else if (FDesigner.CreateClass() == cls)
                FDesigner.SetCreateClass(nullptr);
            statusBar()->showMessage(on ? QStringLiteral("Click in the form to place a %1").arg(cls->Name()) : QString());
        });
    }
    // Unchecks the pressed button once a component is created; the toggled handler then clears the
    // create class.
    FDesigner.OnCreated = [group] {
        if (QAction* a = group->checkedAction())
            a->setChecked(false);
    };
}

// Matches the class name without regard to case, switches the palette to the matching tab as a
// side effect, and returns null when no button has that name.
QToolButton* TDesignerWindow::PaletteButton(const QString& className) const
{
    for (int i = 0; i < FPages->count(); ++i) {
        auto* page = static_cast<QToolBar*>(FPages->widget(i));
        for (QAction* a : page->actions())
            if (a->objectName().compare(className, Qt::CaseInsensitive) == 0) {
                FPages->setCurrentIndex(i);
                return qobject_cast<QToolButton*>(page->widgetForAction(a));
            }
    }
    return nullptr;
}

// Before Start, errors from the designer reach the caller and the file is not remembered (Start
// does that); afterwards the person is asked first and errors are shown.
bool TDesignerWindow::Load(const QString& fileName)
{
    if (!FStarted) {
        FDesigner.Load(fileName);
        FFileName = fileName;
        Titles();
        return true;
    }
    if (!MayClose())
        return false;
    try {
        FDesigner.Load(fileName);
    } catch (const Exception& e) {
        MessageBox(QStringLiteral("%1: %2").arg(fileName, e.Message()), QStringLiteral("Open"), MB_OK | MB_ICONERROR);
        return false;
    }
    FFileName = fileName;
    RememberFile();
    Titles();
    Changed();
    return true;
}

// An empty name leaves the form untitled, so Titles shows "untitled.kfm" and Save goes to Save As.
bool TDesignerWindow::NewForm(const QString& fileName)
{
    if (FStarted && !MayClose())
        return false;
    try {
        FDesigner.New();
    } catch (const Exception& e) {
        MessageBox(e.Message(), QStringLiteral("New"), MB_OK | MB_ICONERROR);
        return false;
    }
    FFileName = fileName;
    Titles();
    if (FStarted)
        Changed();
    return true;
}

// The dialog starts from the current file's name, or empty for an untitled form.
bool TDesignerWindow::Open()
{
    QString name = FFileName;
    if (!OpenFileDialog(name, QStringLiteral("Form files (*.kfm);;All files (*)"), QStringLiteral("Open a form")))
        return false;
    return Load(name);
}

// The root must exist: its widget is read without a check. The event filter routes the closing of
// the form's window to eventFilter.
void TDesignerWindow::Start()
{
    FDesigner.Start();
    FStarted = true;
    QWidget* w = FDesigner.Root()->Widget();
    if (w) {
        w->installEventFilter(this);
        PlaceWindows();
    }
    Titles();
    RememberFile();
    FInspector->Refill();
    Changed();
    show();
    // Placed again in their frames once the window manager has framed both
    // windows: now, or when the frames come after the wait gave up.
    if (!w)
        return;
    // When this window is framed in time and the form's frame margins are known, both windows are
    // placed at once; otherwise placement waits for both frames.
    if (WaitForFrame(this) && !FrameMargins(w).isNull()) {
        PlaceWindows();
        return;
    }
    WhenFramed({w, this}, this, [this] {
        FDesigner.FramedLate();
        PlaceWindows();
    });
}

// Example: an available area from 0 to 1919 and an outer width of 360 + 2 + 2 = 364 gives x = 1920
// − 364 = 1556; the form's right edge plus 8 counts only when the form has no screen.
void TDesignerWindow::PlaceWindows()
{
    QWidget* w = FDesigner.Root()->Widget();
    // The form's window with its title bar on the screen; this one at the
    // screen's right edge, beside the form when there is room, else over as
    // little of it as the screen allows (the designer's windows that open
    // beside the form then find the screen free below and beside it).
    // Frames are placed, not client areas: this window's own once it has
    // one, else one like the form's.
    PlaceFrameOnScreen(w);
    const QRect form = FrameRect(w);
    QMargins frame = FrameMargins(this);
    if (frame.isNull())
        frame = FrameMargins(w);
    const int outer = width() + frame.left() + frame.right();
    int x = form.right() + 8;
    if (QScreen* screen = w->screen()) {
        const QRect area = screen->availableGeometry();
        x = std::max(area.left(), area.right() + 1 - outer);
    }
    PlaceFrame(this, QPoint(x, form.top()), frame);
}

// Without a name it goes through SaveAs, which comes back here; after success Changed brings the
// menu texts and the modified mark up to date, and the status bar shows the message for three
// seconds.
bool TDesignerWindow::Save()
{
    if (FFileName.isEmpty())
        return SaveAs();
    try {
        FDesigner.Save(FFileName);
        Changed();
        RememberFile();
        statusBar()->showMessage(QStringLiteral("Saved %1").arg(FFileName), 3000);
        return true;
    } catch (const Exception& e) {
        MessageBox(e.Message(), QStringLiteral("Save"), MB_OK | MB_ICONERROR);
        return false;
    }
}

} // namespace kiv
