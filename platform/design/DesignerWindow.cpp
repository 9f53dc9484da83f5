#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QAction>
#include <QCloseEvent>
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
#include <QShortcut>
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
    // The selection's name and class above its properties.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    FSelection = new QLabel(central);
    FSelection->setObjectName(QStringLiteral("selection"));
    FSelection->setContentsMargins(4, 2, 4, 2);
    QFont bold = FSelection->font();
    bold.setBold(true);
    FSelection->setFont(bold);
    FInspector = new TObjectInspector(FDesigner.Host(), central);
    FInspector->OnCaption = [this](const QString& caption) { FSelection->setText(caption); };
    layout->addWidget(FSelection);
    layout->addWidget(FInspector);
    setCentralWidget(central);
    BuildMenu();
    BuildPalette();
    FDesigner.Host().OnSelectionChanged = [this] {
        FInspector->Later();
        FDesigner.UpdateHandles();
    };
    FDesigner.Host().OnModified = [this] {
        FInspector->Later();
        FDesigner.UpdateHandles();
        setWindowModified(true);
    };
    FDesigner.OnError = [this](const QString& text) { MessageBox(text, QStringLiteral("kivdesign"), MB_OK | MB_ICONERROR); };
    // Wide enough for every palette button.
    resize(std::max(360, FPalette->sizeHint().width() + 8), 560);
}

TDesignerWindow::~TDesignerWindow()
{
    FDesigner.Host().OnSelectionChanged = nullptr;
    FDesigner.Host().OnModified = nullptr;
}

void TDesignerWindow::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* save = file->addAction(QStringLiteral("&Save"), this, [this] { Save(); });
    save->setShortcut(QKeySequence::Save);
    QAction* saveAs = file->addAction(QStringLiteral("Save &As..."), this, [this] { SaveAs(); });
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Quit"), this, [this] { close(); });
    quit->setShortcut(QKeySequence::Quit);
}

bool TDesignerWindow::SaveAs()
{
    QString name = FFileName;
    if (!SaveFileDialog(name, QStringLiteral("Form files (*.kfm);;All files (*)"), QStringLiteral("kfm"),
                        QStringLiteral("Save the form as")))
        return false;
    const QString old = FFileName;
    FFileName = name;
    if (!Save()) {
        FFileName = old;
        return false;
    }
    setWindowTitle(QStringLiteral("kivdesign: %1[*]").arg(FFileName));
    if (QWidget* w = FDesigner.Root() ? FDesigner.Root()->Widget() : nullptr)
        w->setWindowTitle(QStringLiteral("%1 - kivdesign").arg(FFileName));
    return true;
}

bool TDesignerWindow::MayClose()
{
    if (!isWindowModified())
        return true;
    switch (MessageBox(QStringLiteral("Save the changes to %1?").arg(FFileName), QStringLiteral("kivdesign"),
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
        setWindowModified(false);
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

void TDesignerWindow::Load(const QString& fileName)
{
    FDesigner.Load(fileName);
    FFileName = fileName;
    // Not "FILE - kivdesign": that is the designed form's window.
    setWindowTitle(QStringLiteral("kivdesign: %1[*]").arg(fileName));
}

void TDesignerWindow::Start()
{
    FDesigner.Start();
    if (QWidget* w = FDesigner.Root()->Widget()) {
        w->setWindowTitle(QStringLiteral("%1 - kivdesign").arg(FFileName));
        auto* save = new QShortcut(QKeySequence::Save, w);
        connect(save, &QShortcut::activated, this, [this] { Save(); });
        w->installEventFilter(this);
        // Right of the form, at the screen's right edge when there is room:
        // the designer's windows that open at the top middle of the screen
        // (the fast label window) then leave the palette free.
        int x = w->frameGeometry().right() + 8;
        if (QScreen* screen = w->screen())
            x = std::max(x, screen->availableGeometry().right() + 1 - width());
        move(x, w->frameGeometry().top());
    }
    FInspector->Refill();
    setWindowModified(false);
    show();
}

bool TDesignerWindow::Save()
{
    try {
        FDesigner.Save(FFileName);
        setWindowModified(false);
        statusBar()->showMessage(QStringLiteral("Saved %1").arg(FFileName), 3000);
        return true;
    } catch (const Exception& e) {
        MessageBox(e.Message(), QStringLiteral("Save"), MB_OK | MB_ICONERROR);
        return false;
    }
}

} // namespace kiv
