#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QAction>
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
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace kiv {

namespace {

// A plain picture: a frame with the class's capitals (TZeqShape: "ZS").
QImage PlainPicture(const QString& className)
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawRect(1, 1, 21, 21);
    QString initials;
    for (int i = 1; i < className.size() && initials.size() < 2; ++i)
        if (className[i].isUpper())
            initials += className[i];
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRect(1, 1, 22, 22), Qt::AlignCenter, initials);
    return image;
}

} // namespace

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
    FInspector = new TObjectInspector(FDesigner.Host(), central);
    FInspector->OnCaption = [this](const QString& caption) { FSelection->setText(caption); };
    layout->addWidget(FComponents);
    layout->addWidget(FSelection);
    layout->addWidget(FInspector);
    setCentralWidget(central);
    BuildMenu();
    BuildPalette();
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
    FUndoAction = edit->addAction(QStringLiteral("&Undo"), this, [this] {
        QMetaObject::invokeMethod(this, [this] { FDesigner.Undo(); }, Qt::QueuedConnection);
    });
    FUndoAction->setObjectName(QStringLiteral("undo"));
    global(FUndoAction, QKeySequence::Undo);
    FRedoAction = edit->addAction(QStringLiteral("&Redo"), this, [this] {
        QMetaObject::invokeMethod(this, [this] { FDesigner.Redo(); }, Qt::QueuedConnection);
    });
    FRedoAction->setObjectName(QStringLiteral("redo"));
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
    Changed();
}

void TDesignerWindow::Edit(const std::function<void()>& edit)
{
    try {
        edit();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        MessageBox(e.Message(), QStringLiteral("kivdesign"), MB_OK | MB_ICONERROR);
    }
}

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

QStringList TDesignerWindow::RecentFiles()
{
    return QSettings(QStringLiteral("kivreporter"), QStringLiteral("kivdesign")).value(QStringLiteral("recent")).toStringList();
}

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

void TDesignerWindow::FillRecent()
{
    FRecent->clear();
    const QStringList list = RecentFiles();
    for (const QString& f : list)
        FRecent->addAction(f, this, [this, f] { Load(f); });
    FRecent->setEnabled(!list.isEmpty());
}

void TDesignerWindow::Titles()
{
    const QString name = FFileName.isEmpty() ? QStringLiteral("untitled.kfm") : FFileName;
    // Not "FILE - kivdesign": that is the designed form's window.
    setWindowTitle(QStringLiteral("kivdesign: %1[*]").arg(name));
    if (QWidget* w = FDesigner.Root() && FDesigner.Root()->WidgetAllocated() ? FDesigner.Root()->Widget() : nullptr)
        w->setWindowTitle(QStringLiteral("%1 - kivdesign").arg(name));
}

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

void TDesignerWindow::closeEvent(QCloseEvent* event)
{
    if (!MayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The designer's windows go together.
    if (QWidget* w = FDesigner.Root() ? FDesigner.Root()->Widget() : nullptr)
        w->hide();
}

bool TDesignerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the form's window closes the designer, asking first.
    if (event->type() == QEvent::Close && FDesigner.Root() && watched == FDesigner.Root()->Widget()) {
        if (!MayClose()) {
            event->ignore();
            return true;
        }
        FDesigner.UndoStack().setClean();
        close();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TDesignerWindow::BuildPalette()
{
    FPalette = addToolBar(QStringLiteral("Palette"));
    FPalette->setIconSize(QSize(24, 24));
    FPalette->setMovable(false);
    auto* group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const TPaletteEntry& e : PaletteEntries()) {
        if (!e.Class || !e.Class->Creator())
            continue;
        const TClassInfo* cls = e.Class;
        QAction* a = FPalette->addAction(QIcon(QPixmap::fromImage(PalettePicture(*cls))), cls->Name());
        a->setObjectName(cls->Name());
        a->setToolTip(QStringLiteral("%1 (%2)").arg(cls->Name(), e.Page));
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::toggled, this, [this, cls](bool on) {
            if (on)
                FDesigner.SetCreateClass(cls);
            else if (FDesigner.CreateClass() == cls)
                FDesigner.SetCreateClass(nullptr);
            statusBar()->showMessage(on ? QStringLiteral("Click in the form to place a %1").arg(cls->Name()) : QString());
        });
    }
    FDesigner.OnCreated = [group] {
        if (QAction* a = group->checkedAction())
            a->setChecked(false);
    };
}

QToolButton* TDesignerWindow::PaletteButton(const QString& className) const
{
    for (QAction* a : FPalette->actions())
        if (a->objectName().compare(className, Qt::CaseInsensitive) == 0)
            return qobject_cast<QToolButton*>(FPalette->widgetForAction(a));
    return nullptr;
}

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

bool TDesignerWindow::Open()
{
    QString name = FFileName;
    if (!OpenFileDialog(name, QStringLiteral("Form files (*.kfm);;All files (*)"), QStringLiteral("Open a form")))
        return false;
    return Load(name);
}

void TDesignerWindow::Start()
{
    FDesigner.Start();
    FStarted = true;
    if (QWidget* w = FDesigner.Root()->Widget()) {
        w->installEventFilter(this);
        // Right of the form, at the screen's right edge when there is room:
        // the designer's windows that open at the top middle of the screen
        // (the fast label window) then leave the palette free.
        int x = w->frameGeometry().right() + 8;
        if (QScreen* screen = w->screen())
            x = std::max(x, screen->availableGeometry().right() + 1 - width());
        move(x, w->frameGeometry().top());
    }
    Titles();
    RememberFile();
    FInspector->Refill();
    Changed();
    show();
}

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
