/*
 * A test fixture that drives the form designer on a real X screen with input sent through the
 * server's test extension, waiting after each action until its events have reached the program.
 * SetUp skips without a screen, registers the components once, and installs a dialog answerer fed
 * from the fixture's queued file name, message answers and dialog text; TearDown undoes all of it.
 * Open builds and shows the designer, and every click, drag and key first aims at a settled,
 * active window through Aim and Activate. The inspector helpers build on these, and the free
 * functions start, close and print with the example programs, comparing printed totals with
 * sqlite3.
 */
#include "support/DesignerAtScreen.h"

#include "designer/ZeqReg.h"
#include "platform/design/DesignIntf.h"
#include "support/PrinterTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

namespace kivtest {

using namespace kiv;

namespace {

// Resolves a path relative to the directory of the running test program, so
// ../examples/salesreport names a sibling build folder.
QString Program(const QString& relative) { return QDir(QCoreApplication::applicationDirPath()).filePath(relative); }

// Counts the events of the given kinds that reach this program's widgets
// while it lives.
class TSeen : public QObject {
public:
    // Filters on the application object, so it sees every event sent to any object while it lives;
    // the destructor removes it again.
    explicit TSeen(std::initializer_list<QEvent::Type> types) : FTypes(types) { qApp->installEventFilter(this); }
    ~TSeen() override { qApp->removeEventFilter(this); }
    int Count = 0;

protected:
    // Only counts; returning false lets each event reach its target unchanged.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (std::find(FTypes.begin(), FTypes.end(), e->type()) != FTypes.end())
            ++Count;
        return false;
    }

private:
    std::vector<QEvent::Type> FTypes;
};

} // namespace

void DesignerAtScreen::SetUp()
{
    // The screen tests run only when KIV_SCREEN is exactly 1 and the test extension answers.
    if (qEnvironmentVariable("KIV_SCREEN") != QLatin1String("1"))
        GTEST_SKIP() << "needs the X server (KIV_SCREEN=1)";
    if (!input.Ready())
        GTEST_SKIP() << "the X server's test extension is not available";
    // An empty palette means the components are not registered yet; registering only then keeps
    // Register from running twice.
    if (PaletteEntries().empty())
        Register();
    ASSERT_TRUE(dir.isValid());
    // Each dialog is logged in asked as caption and text. Open and save dialogs get nextFile,
    // which stays set for every later one, and are cancelled while it is empty.
    previous = SetDialogAnswerer([this](TDialogRequest& r) {
        asked << r.Caption + QStringLiteral(": ") + r.Text;
        if (r.Kind == TDialogKind::dkOpenFile || r.Kind == TDialogKind::dkSaveFile) {
            if (nextFile.isEmpty())
                return IDCANCEL;
            r.FileName = nextFile;
            return IDOK;
        }
        // A form dialog with pending text runs for real: WorkTextDialog is queued before the
        // blocking Exec, so it runs inside the dialog's own event loop.
        if (r.Kind == TDialogKind::dkForm && r.Exec && !dialogText.isEmpty()) {
            QTimer::singleShot(0, [this] { WorkTextDialog(); });
            return r.Exec();
        }
        // Queued message answers are used in order, first queued first; with none left the
        // dialog's default answer is returned.
        if (r.Kind == TDialogKind::dkMessage && !answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return r.DefaultAnswer();
    });
    // Exceptions reaching the application are collected in errors for the test to check.
    Application().OnException = [this](TPersistent*, const Exception& e) { errors << e.Message(); };
}

void DesignerAtScreen::TearDown()
{
    if (window) {
        // The handler captures this, so it is cleared before the window is destroyed and can no
        // longer reach the fixture.
        window->Designer().OnError = nullptr;
        window.reset();
    }
    // The form is freed after its designer window, which was built on it.
    if (root)
        root->Free();
    root = nullptr;
    // Works posted messages while the fixture still has its handlers; the earlier answerer is
    // restored last.
    Application().ProcessMessages();
    Application().OnException = nullptr;
    if (previous)
        SetDialogAnswerer(previous);
}

QString DesignerAtScreen::CopyForm(const QString& source, const QString& name)
{
    const QString file = dir.filePath(name);
    // QFile::copy does not overwrite, so an earlier copy is removed first; the owner permissions
    // let the designer save into the copy.
    QFile::remove(file);
    EXPECT_TRUE(QFile::copy(source, file)) << source.toStdString();
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

QString DesignerAtScreen::CopyRegionTotals()
{
    const QString file = CopyForm(QStringLiteral(KIV_FIXTURES "/forms/region-totals.kfm"), QStringLiteral("region-totals.kfm"));
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    // The fixture names the database relative to its own folder; the copy names the database built
    // by Database(), which is made on first use.
    text.replace(QStringLiteral("DatabaseName = '../sales.db'"), QStringLiteral("DatabaseName = '%1'").arg(Database()));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    return file;
}

void DesignerAtScreen::Open(const QString& file)
{
    root = new TForm(nullptr);
    window = std::make_unique<TDesignerWindow>(root);
    window->Designer().OnError = [this](const QString& text) { errors << text; };
    window->Designer().OnNotice = [this](const QString& text) { notices << text; };
    window->Inspector().OnError = [this](const QString& text) { errors << text; };
    // An empty name opens a new form, an existing file is loaded, and any other name becomes a new
    // form saved under that name.
    if (file.isEmpty())
        window->NewForm();
    else if (QFileInfo::exists(file))
        ASSERT_TRUE(window->Load(file)) << asked.join(u'\n').toStdString();
    else
        ASSERT_TRUE(window->NewForm(file));
    window->Start();
    ASSERT_NE(Form(), nullptr);
    ASSERT_TRUE(ShowOnScreen(Form(), QPoint(10, 10))) << "the form's window is not shown";
    // The designer sits right-aligned at x 1590: with a width of 400 its left edge is at 1190,
    // clear of the form at 10,10.
    ASSERT_TRUE(ShowOnScreen(window.get(), QPoint(1590 - window->width(), 10))) << "the designer's window is not shown";
}

QString DesignerAtScreen::Database()
{
    // The database is built at most once per fixture, by running the salesreport example; later
    // calls return the cached path.
    if (!database.isEmpty())
        return database;
    database = dir.filePath(QStringLiteral("sales.db"));
    const TProgramResult made = RunHeadless(
        Program(QStringLiteral("../examples/salesreport")),
        {QStringLiteral("--database"), database, QStringLiteral("--make-database"), QStringLiteral("300"),
         QStringLiteral("--out"), dir.filePath(QStringLiteral("made.kiv"))});
    EXPECT_EQ(made.exitCode, 0) << made.errLines.join(u'\n').toStdString();
    return database;
}

QPoint DesignerAtScreen::OnScreen(TControl* control, QPoint offset) const
{
    // The designer gives the control's rectangle in the form's coordinates, which the form maps to
    // the screen.
    return Form()->mapToGlobal(window->Designer().WindowRect(control).topLeft() + offset);
}

bool DesignerAtScreen::Activate(QWidget* widget)
{
    // A window the window manager is still framing or moving takes no
    // input where the program believes it is.
    QWidget* top = widget->window();
    // Still the active one, where it was when it last settled: nothing moved.
    const unsigned long id = top->winId();
    // Fast path: the same window is still active for both Qt and the server and has not moved
    // since it last settled.
    if (top == settled && QApplication::activeWindow() == top && input.ActiveWindow() == id && input.Place(id) == settledPlace)
        return true;
    if (!input.WaitSettled(top))
        return false;
    // Popups are not activated, so once settled they are ready.
    if (top->windowType() == Qt::Popup)
        return true;
    if (QApplication::activeWindow() != top) {
        top->raise();
        top->activateWindow();
    }
    if (!input.WaitActive(top) || !input.Handled())
        return false;
    // Remembering the window and its server place lets the next action skip the waits.
    settled = top;
    settledPlace = input.Place(id);
    return true;
}

QPoint DesignerAtScreen::Aim(QPoint screen)
{
    // The point is where the program last heard its window was; the input
    // goes where the server has that window once it is settled and active.
    QWidget* under = QApplication::widgetAt(screen);
    // With no widget under it, the point is sent as given.
    if (!under)
        return screen;
    QWidget* top = under->window();
    const QPoint local = top->mapFromGlobal(screen);
    EXPECT_TRUE(Activate(top)) << "window " << top->windowTitle().toStdString() << " not settled and active";
    // The point is kept relative to its window and turned into the server's position of that
    // window.
    return input.At(top, local);
}

void DesignerAtScreen::Click(QPoint screen, unsigned button)
{
    // The test goes on once the press and release were handled.
    const QPoint at = Aim(screen);
    // Listening starts before the click so a fast release is not missed.
    TSeen released({QEvent::MouseButtonRelease});
    input.Click(at, button);
    EXPECT_TRUE(WaitFor([&] { return released.Count > 0; }, 5000))
        << "no click arrived at " << at.x() << "," << at.y();
    input.Handled();
}

void DesignerAtScreen::ClickOn(TControl* control, QPoint offset)
{
    ASSERT_NE(control, nullptr);
    Click(OnScreen(control, offset));
}

void DesignerAtScreen::Drag(QPoint from, QPoint to)
{
    const QPoint start = Aim(from);
    // a drag and drop takes the release itself and drops
    TSeen released({QEvent::MouseButtonRelease, QEvent::Drop});
    // The offset between the two points is kept, so the drag has its intended length even if the
    // start was moved by Aim.
    input.Drag(start, start + (to - from));
    EXPECT_TRUE(WaitFor([&] { return released.Count > 0; }, 5000)) << "no release or drop arrived";
    input.Handled();
}

void DesignerAtScreen::Key(unsigned long keysym, bool control, QWidget* target)
{
    // Keys go to the form unless another widget is named.
    EXPECT_TRUE(Activate(target ? target : Form()));
    TSeen released({QEvent::KeyRelease});
    input.Key(keysym, control);
    EXPECT_TRUE(WaitFor([&] { return released.Count > 0; }, 5000)) << "no key arrived";
    // Work the key posted for later (undo runs once the key is done).
    QApplication::processEvents();
    Application().ProcessMessages();
    QApplication::processEvents();
}

void DesignerAtScreen::DoubleClick(QPoint screen)
{
    const QPoint at = Aim(screen);
    TSeen doubled({QEvent::MouseButtonDblClick});
    input.DoubleClick(at);
    EXPECT_TRUE(WaitFor([&] { return doubled.Count > 0; }, 5000)) << "no double click arrived";
    input.Handled();
}

void DesignerAtScreen::ChooseComponent(const QString& entry) { ChooseInList(window->ComponentList(), entry); }

void DesignerAtScreen::ChooseInList(QComboBox* box, const QString& entry)
{
    const int i = box->findText(entry);
    ASSERT_GE(i, 0) << entry.toStdString() << " not in the list";
    QAbstractItemView* view = box->view();
    if (!view->isVisible())
        Click(box->mapToGlobal(QPoint(box->width() - 8, box->height() / 2)));
    ASSERT_TRUE(WaitFor([&] { return view->isVisible(); })) << "the list did not open";
    const QModelIndex index = view->model()->index(i, box->modelColumn(), view->rootIndex());
    view->scrollTo(index);
    // The item is clicked only once scrolling has brought its centre inside the viewport.
    ASSERT_TRUE(WaitFor([&] { return view->viewport()->rect().contains(view->visualRect(index).center()); }));
    // (an editor's box goes once its value is taken)
    const QPointer<QComboBox> kept(box);
    Click(view->viewport()->mapToGlobal(view->visualRect(index).center()));
    // The wait ends when the box is gone or when the list has closed with the chosen index.
    ASSERT_TRUE(WaitFor([&] { return !kept || (!view->isVisible() && box->currentIndex() == i); })) << entry.toStdString();
}

QPoint DesignerAtScreen::InspectorCell(const QString& property)
{
    TObjectInspector& inspector = window->Inspector();
    EXPECT_TRUE(WaitFor([&] { return inspector.RowOf(property) >= 0; })) << property.toStdString();
    const int row = inspector.RowOf(property);
    // A property not found gives a null point, which callers check before clicking.
    if (row < 0)
        return QPoint();
    // Column 1 holds the values; the row is scrolled into view before its centre is mapped to the
    // screen.
    inspector.scrollToItem(inspector.item(row, 1));
    QApplication::processEvents();
    return inspector.viewport()->mapToGlobal(inspector.visualItemRect(inspector.item(row, 1)).center());
}

void DesignerAtScreen::EditTextOfRow(const QString& property, const QString& text)
{
    const QPoint at = InspectorCell(property);
    ASSERT_FALSE(at.isNull());
    TObjectInspector& inspector = window->Inspector();
    const int row = inspector.RowOf(property);
    Click(at);
    ASSERT_TRUE(WaitFor([&] { return !inspector.DialogButtonRect(row).isEmpty(); }))
        << property.toStdString() << " has no dialog button";
    // Setting dialogText makes the answerer run WorkTextDialog for the dialog about to open;
    // WorkTextDialog clears it, which ends the wait below.
    dialogText = text;
    const int before = asked.size();
    Click(inspector.viewport()->mapToGlobal(inspector.DialogButtonRect(row).center()));
    ASSERT_TRUE(WaitFor([&] { return asked.size() > before && dialogText.isEmpty(); }, 10000))
        << property.toStdString() << " opened no text dialog";
}

void DesignerAtScreen::WorkTextDialog()
{
    QDialog* dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }));
    auto* edit = dialog->findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    // The click gives the edit focus before the paste replaces its whole text.
    Click(edit->viewport()->mapToGlobal(QPoint(20, 10)));
    Paste(dialogText, dialog);
    ASSERT_TRUE(WaitFor([&] { return edit->toPlainText() == dialogText; })) << edit->toPlainText().toStdString();
    // Clearing the text tells EditTextOfRow the dialog was filled.
    dialogText.clear();
    if (!dialogShot.isEmpty())
        SaveScreenshot(GrabFromScreen(dialog), std::exchange(dialogShot, QString()));
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // Pressing OK ends the modal Exec, which the answerer then returns.
    Click(ok->mapToGlobal(ok->rect().center()));
}

void DesignerAtScreen::Paste(const QString& text, QWidget* target)
{
    // Control+A selects all, so Control+V replaces any existing text instead of inserting into it.
    QGuiApplication::clipboard()->setText(text);
    Key(XKeyA, true, target);
    Key(XKeyV, true, target);
}

QWidget* DesignerAtScreen::RowEditor(const char* kind) const
{
    // Returns the first visible child of the inspector's viewport whose class inherits kind, or
    // null.
    for (QWidget* w : window->Inspector().viewport()->findChildren<QWidget*>())
        if (w->inherits(kind) && w->isVisible())
            return w;
    return nullptr;
}

QWidget* DesignerAtScreen::EditRow(const QString& property, const char* kind)
{
    const QPoint at = InspectorCell(property);
    if (at.isNull())
        return nullptr;
    // A double click on the value cell opens its editor.
    DoubleClick(at);
    QWidget* editor = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (editor = RowEditor(kind)) != nullptr; }))
        << property.toStdString() << " opens no " << kind;
    return editor;
}

void DesignerAtScreen::TypeIntoRow(const QString& property, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(EditRow(property, "QLineEdit"));
    ASSERT_NE(edit, nullptr);
    Paste(text, edit);
    ASSERT_TRUE(WaitFor([&] { return edit->text() == text; })) << property.toStdString() << ": " << edit->text().toStdString();
    // Return commits the value; the row's editor must then close.
    Key(XKeyReturn, false, edit);
    EXPECT_TRUE(WaitFor([&] { return !RowEditor("QLineEdit"); })) << property.toStdString() << " still being edited";
}

void DesignerAtScreen::ChooseInRow(const QString& property, const QString& value)
{
    auto* box = qobject_cast<QComboBox*>(EditRow(property, "QComboBox"));
    ASSERT_NE(box, nullptr);
    ChooseInList(box, value);
    EXPECT_TRUE(WaitFor([&] { return !RowEditor("QComboBox"); })) << property.toStdString() << " still being edited";
}

bool DesignerAtScreen::ChooseInMenu(QPoint at, const QStringList& path)
{
    int step = 0;
    bool failed = false;
    QMenu* last = nullptr;
    QTimer poll;
    poll.setInterval(50);
    // Every 50 ms the timer looks for a newly shown, exposed popup; last keeps it from working the
    // same menu twice before the submenu appears.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu == last || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        for (QAction* a : menu->actions())
            if (a->text() == path[step] && a->isVisible()) {
                // A disabled item breaks out, and that counts as a failure like an item not found:
                // Escape closes the menu.
                if (!a->isEnabled())
                    break;
                last = menu;
                ++step;
                // The timer stops before the last item is clicked, since that click closes the
                // menus.
                if (step == path.size())
                    poll.stop();
                input.Click(menu->mapToGlobal(menu->actionGeometry(a).center()));
                return;
            }
        failed = true;
        poll.stop();
        input.Key(XKeyEscape);
    });
    poll.start();
    // Button 3 opens the context menu under the point.
    Click(at, 3);
    WaitFor([&] { return failed || (step == path.size() && !QApplication::activePopupWidget()); });
    poll.stop();
    QApplication::processEvents();
    // True only when every step of the path was clicked and no failure was found.
    return !failed && step == path.size();
}

void DesignerAtScreen::SaveByKeys()
{
    Key(XKeyS, true);
    // The save counts as done once the designer window is no longer marked modified.
    ASSERT_TRUE(WaitFor([&] { return !window->isWindowModified(); }, 5000)) << "nothing saved";
}

QString DesignerAtScreen::RunPrinted(const QString& file)
{
    // The PDF is named after the form, so sales.kfm prints to sales.pdf in the temporary folder.
    const QString pdf = dir.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".pdf"));
    const TProgramResult run =
        RunHeadless(Program(QStringLiteral("../examples/kivform")),
                    {file, QStringLiteral("--database"), Database(), QStringLiteral("--out"),
                     dir.filePath(QStringLiteral("run.kiv")), QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(run.exitCode, 0) << run.errLines.join(u'\n').toStdString();
    // A failed run gives an empty string; otherwise the PDF's text as laid out by pdftotext.
    if (run.exitCode != 0)
        return QString();
    int rc = -1;
    return RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &rc);
}

QStringList DesignerAtScreen::SqliteRegionTotals()
{
    int rc = -1;
    const QString out = RunProgram(
        QStringLiteral("sqlite3"),
        {Database(), QStringLiteral("SELECT printf('%.2f', SUM(o.amount)) FROM orders o JOIN customers c ON c.id = "
                                    "o.customer_id JOIN regions r ON r.id = c.region_id GROUP BY r.name ORDER BY r.name;")},
        &rc);
    EXPECT_EQ(rc, 0) << "sqlite3 missing?";
    // Empty lines, such as the trailing newline, are dropped.
    return out.split(u'\n', Qt::SkipEmptyParts);
}

QString SalesExampleForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

// Builds a designer on a new form, either blank or loaded from a copy of the sales example; root
// is set for the caller, who must later pass it to CloseDesigner. The hook runs after construction
// but before loading.
std::unique_ptr<TDesignerWindow> StartDesigner(TForm*& root, const QTemporaryDir& dir, bool example,
                                               const std::function<void(TDesignerWindow&)>& before)
{
    if (PaletteEntries().empty())
        Register();
    QString file;
    if (example) {
        EXPECT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("sales.kfm"));
        // A failed copy gives a null window and a test failure.
        if (!QFile::copy(SalesExampleForm(), file)) {
            ADD_FAILURE() << "the example form not copied to " << file.toStdString();
            return nullptr;
        }
    }
    root = new TForm(nullptr);
    auto window = std::make_unique<TDesignerWindow>(root);
    if (before)
        before(*window);
    if (example) {
        window->Load(file);
        ZeqPrepareDesignedForm(root);
    } else {
        window->NewForm();
    }
    window->Start();
    return window;
}

void CloseDesigner(std::unique_ptr<TDesignerWindow>& window, TForm*& root)
{
    // The window goes before the form it was built on; posted messages are then worked off.
    window.reset();
    if (root)
        root->Free();
    root = nullptr;
    Application().ProcessMessages();
}

QStringList PrintedRegionTotals(const QString& text)
{
    QStringList totals;
    // Collects, in order of appearance, the first word after each Region total, so Region total
    // 1234.50 gives 1234.50.
    static const QRegularExpression line(QStringLiteral("Region total\\s+(\\S+)"));
    for (auto it = line.globalMatch(text); it.hasNext();)
        totals << it.next().captured(1);
    return totals;
}

} // namespace kivtest
