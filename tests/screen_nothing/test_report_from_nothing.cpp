// A report made from nothing in the designer's window on the X server, by
// the server's own pointer and key input as a person makes it: a new form,
// a SQLite data set with its query and a data source, a group with a header
// label and a footer total, three detail labels bound to fields and the page
// number in the page footer; saved, and run by kivform, whose totals must be
// sqlite3's. Screenshots of the main steps are kept for the README.
#include "designer/PageMan.h"
#include "designer/ZeqReg.h"
#include "designer/ZeqRepDs.h"
#include "designer/ZeqVOpt.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "support/PrinterTestSupport.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <dlfcn.h>
#include <thread>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::TServerInput;

constexpr unsigned long KeyReturn = 0xff0d, KeyA = 0x61, KeyN = 0x6e, KeyS = 0x73, KeyV = 0x76;

const QString Query = QStringLiteral(
    "SELECT r.name AS Region, c.name AS Customer, o.id AS OrderNo, o.amount AS Amount\n"
    "FROM orders o JOIN customers c ON c.id = o.customer_id\n"
    "JOIN regions r ON r.id = c.region_id\n"
    "ORDER BY r.name, o.id");

QString Example(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/") + name);
}

QString ReadText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Waits up to Ms for Pred, letting this program's windows work meanwhile.
// Resizes a top-level window through the X server (as a window manager
// does when a person pulls the window's corner).
void ServerResize(QWidget* window, QSize size)
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    ASSERT_NE(x11, nullptr);
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto resize = reinterpret_cast<int (*)(void*, unsigned long, unsigned, unsigned)>(dlsym(x11, "XResizeWindow"));
    auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
    auto close = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
    ASSERT_TRUE(open && resize && sync && close);
    void* display = open(nullptr);
    ASSERT_NE(display, nullptr);
    resize(display, window->winId(), unsigned(size.width()), unsigned(size.height()));
    sync(display, 0);
    close(display);
}

// this test's waits are longer: the steps start programs and dialogs
template <typename P>
bool WaitFor(P pred, int ms = 10000) { return kivtest::WaitFor(pred, ms); }

class ReportFromNothing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!input.Ready())
            GTEST_SKIP() << "the X server's test extension is not available";
        if (PaletteEntries().empty())
            Register();
        ASSERT_TRUE(dir.isValid());
        const kivtest::TProgramResult made = kivtest::RunHeadless(
            Example(QStringLiteral("salesreport")),
            {QStringLiteral("--database"), Db(), QStringLiteral("--make-database"), QStringLiteral("300"),
             QStringLiteral("--out"), dir.filePath(QStringLiteral("sales.kiv"))});
        ASSERT_EQ(made.exitCode, 0) << made.errLines.join(u'\n').toStdString();
        root = new TForm(nullptr);
        window = std::make_unique<TDesignerWindow>(root);
        window->Inspector().OnError = [this](const QString& text) { errors << text; };
        Application().OnException = [this](TPersistent*, const Exception& e) { errors << e.Message(); };
        previous = SetDialogAnswerer([this](TDialogRequest& r) { return Answer(r); });
        // As kivdesign starts without a file: a new form.
        window->NewForm();
        window->Start();
        form = root->Widget();
        ASSERT_NE(form, nullptr);
        kivtest::ShowOnScreen(form, QPoint(10, 10));
        kivtest::ShowOnScreen(window.get(), QPoint(1590 - window->width(), 10));
        kivtest::Settle(300);
    }
    void TearDown() override
    {
        if (!window)
            return;
        SetDialogAnswerer(previous);
        Application().OnException = nullptr;
        window.reset();
        root->Free();
        Application().ProcessMessages();
    }
    QString Db() const { return dir.filePath(QStringLiteral("sales.db")); }
    QString Saved() const { return dir.filePath(QStringLiteral("orders.kfm")); }

    // The questions the window asks: the multi-line text dialog is shown and
    // worked by the server's input; the save dialog names the file.
    int Answer(TDialogRequest& r)
    {
        asked << r.Caption + QStringLiteral(": ") + r.Text;
        if (r.Kind == TDialogKind::dkSaveFile) {
            r.FileName = Saved();
            return IDOK;
        }
        if (r.Kind == TDialogKind::dkForm && r.Exec) {
            QTimer::singleShot(0, [this] { WorkTextDialog(); });
            return r.Exec();
        }
        return r.DefaultAnswer();
    }
    void WorkTextDialog()
    {
        QDialog* dialog = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }));
        kivtest::Settle(200);
        auto* text = dialog->findChild<QPlainTextEdit*>();
        ASSERT_NE(text, nullptr);
        Click(text->viewport()->mapToGlobal(QPoint(20, 10)));
        Paste(textToPaste);
        kivtest::Settle(100);
        kivtest::SaveScreenshot(kivtest::GrabFromScreen(dialog), QStringLiteral("nothing-sql-dialog"));
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        Click(ok->mapToGlobal(ok->rect().center()));
    }

    void Click(QPoint global, unsigned button = 1)
    {
        input.Click(global, button);
        kivtest::Settle(150);
    }
    void DoubleClick(QPoint global)
    {
        input.Click(global);
        input.Click(global);
        kivtest::Settle(150);
    }
    // Ctrl+A, the text from the clipboard (Ctrl+V), as a person pastes.
    void Paste(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        kivtest::Settle(50);
        input.Key(KeyA, true);
        input.Key(KeyV, true);
        kivtest::Settle(100);
    }
    // Drags with the pointer from From to To in steps. The drag runs a loop
    // of its own here, so the pointer is moved from another thread.
    void Drag(QPoint from, QPoint to)
    {
        std::atomic<bool> done{false};
        std::thread mover([&] {
            input.MoveTo(from);
            QThread::msleep(100);
            input.Button(true);
            for (int i = 1; i <= 4; ++i) {
                input.MoveTo(from + QPoint(0, 2 * i));
                QThread::msleep(60);
            }
            for (int i = 1; i <= 10; ++i) {
                input.MoveTo(from + (to - from) * i / 10);
                QThread::msleep(60);
            }
            QThread::msleep(300);
            input.Button(false);
            QThread::msleep(100);
            done = true;
        });
        WaitFor([&] { return done.load(); }, 20000);
        mover.join();
        kivtest::Settle(300);
    }
    // Opens a menu by a right click at At and chooses the entry Text in it
    // (the menu runs a loop of its own: the entry is clicked from within).
    void ChooseInMenu(QPoint at, const QString& text)
    {
        bool chosen = false;
        QTimer poll;
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            poll.stop();
            for (QAction* a : menu->actions())
                if (a->text() == text) {
                    chosen = true;
                    Click(menu->mapToGlobal(menu->actionGeometry(a).center()));
                    return;
                }
            input.Key(0xff1b);  // Escape
        });
        poll.start();
        Click(at, 3);
        WaitFor([&] { return chosen; }, 6000);
        kivtest::Settle(200);
        EXPECT_TRUE(chosen) << "no menu entry " << text.toStdString();
    }

    // Chooses Text in an open or closed drop-down by the pointer.
    void Choose(QComboBox* box, const QString& text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString() << " not offered";
        QAbstractItemView* view = box->view();
        if (!view->isVisible())
            Click(box->mapToGlobal(QPoint(box->width() - 8, box->height() / 2)));
        ASSERT_TRUE(WaitFor([&] { return view->isVisible(); }, 5000)) << "no drop-down list";
        kivtest::Settle(150);
        const QModelIndex index = view->model()->index(i, box->modelColumn(), view->rootIndex());
        view->scrollTo(index);
        kivtest::Settle(100);
        Click(view->viewport()->mapToGlobal(view->visualRect(index).center()));
        kivtest::Settle(150);
    }

    // The inspector's value cell of Property on the screen.
    QPoint Cell(const QString& property)
    {
        TObjectInspector& inspector = window->Inspector();
        WaitFor([&] { return inspector.RowOf(property) >= 0; }, 3000);
        const int row = inspector.RowOf(property);
        EXPECT_GE(row, 0) << property.toStdString() << " not in the inspector";
        if (row < 0)
            return QPoint();
        inspector.scrollToItem(inspector.item(row, 1));
        kivtest::Settle(100);
        return inspector.viewport()->mapToGlobal(inspector.visualItemRect(inspector.item(row, 1)).center());
    }
    // Types (pastes) Text into the inspector's row Property and presses Enter.
    void TypeInto(const QString& property, const QString& text)
    {
        const QPoint at = Cell(property);
        ASSERT_FALSE(at.isNull());
        DoubleClick(at);
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (edit = window->Inspector().viewport()->findChild<QLineEdit*>()) != nullptr; }, 5000))
            << property.toStdString() << " does not open for typing";
        Paste(text);
        input.Key(KeyReturn);
        EXPECT_TRUE(WaitFor([&] {
            auto* e = window->Inspector().viewport()->findChild<QLineEdit*>();
            return !e || !e->isVisible();
        }, 5000))
            << property.toStdString() << " still being edited";
        kivtest::Settle(100);
    }
    // Chooses Value in the drop-down of the inspector's row Property.
    void ChooseIn(const QString& property, const QString& value)
    {
        const QPoint at = Cell(property);
        ASSERT_FALSE(at.isNull());
        DoubleClick(at);
        QComboBox* box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = window->Inspector().viewport()->findChild<QComboBox*>()) != nullptr; }, 5000))
            << property.toStdString() << " has no drop-down";
        Choose(box, value);
        EXPECT_TRUE(WaitFor([&] {
            auto* e = window->Inspector().viewport()->findChild<QComboBox*>();
            return !e || !e->isVisible();
        }, 5000))
            << property.toStdString() << " still being edited";
        kivtest::Settle(100);
    }
    // The first value of Property's list that holds Part.
    QString Offered(const QString& property, const QString& part)
    {
        TObjectInspector& inspector = window->Inspector();
        for (const QString& v : inspector.ValuesOf(inspector.RowOf(property)))
            if (v.contains(part))
                return v;
        ADD_FAILURE() << property.toStdString() << " offers nothing with " << part.toStdString();
        return QString();
    }
    // Chooses a class on the palette and clicks in the form at Point (form coordinates).
    void Place(const QString& className, QPoint point)
    {
        QToolButton* button = window->PaletteButton(className);
        ASSERT_NE(button, nullptr) << className.toStdString();
        Click(button->mapToGlobal(button->rect().center()));
        const int before = root->ComponentCount();
        Click(form->mapToGlobal(point));
        // The new component is selected: the inspector shows it.
        EXPECT_TRUE(WaitFor([&] {
            return root->ComponentCount() > before && window->Inspector().Caption().endsWith(QStringLiteral(": ") + className);
        }, 5000)) << className.toStdString() << " not placed: " << window->Inspector().Caption().toStdString();
        kivtest::Settle(100);
    }
    // A band's place in the form.
    QPoint InBand(TControl* band, QPoint offset)
    {
        const QRect r = window->Designer().WindowRect(band);
        EXPECT_FALSE(r.isEmpty());
        return r.topLeft() + offset;
    }
    // A label placed on Band at X and given Property = Value from its list
    // (Value: the offered value holding it).
    void BoundLabel(const QString& className, TControl* band, int x, const QString& property, const QString& part)
    {
        Place(className, InBand(band, QPoint(x + 2, 3)));
        ChooseIn(property, Offered(property, part));
    }
    // Both windows as they are on the screen.
    void Shot(const QString& name)
    {
        kivtest::Settle(200);
        const QRect both = form->frameGeometry().united(window->frameGeometry());
        QImage shot(both.size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        QPainter p(&shot);
        p.drawImage(form->mapToGlobal(QPoint()) - both.topLeft(), kivtest::GrabFromScreen(form));
        p.drawImage(window->mapToGlobal(QPoint()) - both.topLeft(), kivtest::GrabFromScreen(window.get()));
        p.end();
        kivtest::SaveScreenshot(shot, name);
    }
    template <typename T>
    T* Find(const QString& name)
    {
        return dynamic_cast<T*>(root->FindComponent(name));
    }
    TZeqGrouppage* Page()
    {
        for (TComponent* c : root->ComponentList())
            if (auto* p = dynamic_cast<TZeqGrouppage*>(c))
                return p;
        return nullptr;
    }

    TServerInput input;
    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("nothing-XXXXXX"))};
    TForm* root = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QWidget* form = nullptr;
    QStringList errors, asked;
    QString textToPaste;
    TDialogAnswerer previous;
};

// "Region total" amounts and the grand total, in print order.
QStringList PrintedTotals(const QString& text)
{
    QStringList totals;
    static const QRegularExpression line(QStringLiteral("(Region|Grand) total\\s+(\\S+)"));
    for (auto it = line.globalMatch(text); it.hasNext();)
        totals << it.next().captured(2);
    return totals;
}

QStringList SqliteTotals(const QString& db)
{
    int rc = -1;
    const QString out = kivtest::RunProgram(
        QStringLiteral("sqlite3"),
        {db, QStringLiteral("SELECT printf('%.2f', SUM(o.amount)) FROM orders o JOIN customers c ON c.id = o.customer_id "
                            "JOIN regions r ON r.id = c.region_id GROUP BY r.name ORDER BY r.name;")},
        &rc);
    EXPECT_EQ(rc, 0) << "sqlite3 missing?";
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// Dark pixels of the caption strips' arrows (black triangles left of the
// band names) in a shot of a report's form window: few when the bands have
// no strips (then only the bands' dotted outlines cross there).
int StripArrows(const QImage& formWindow)
{
    return kivtest::CountDark(formWindow, QRect(56, 56, 30, formWindow.height() - 86));
}

// The screen rectangle of the window named exactly Name (empty: none).
QRect NamedWindow(const QString& name)
{
    int rc = -1;
    const QString info = kivtest::RunProgram(QStringLiteral("xwininfo"), {QStringLiteral("-name"), name}, &rc);
    if (rc != 0)
        return QRect();
    auto value = [&](const char* key) {
        const QRegularExpression re(QString::fromLatin1(key) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

// kivdesign started without a file shows a new form with a report on it,
// and the palette and inspector beside it.
TEST(KivdesignWithoutAFile, ShowsANewReport)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/kivdesign")), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QRect form, designer;
    const bool shown = WaitFor(
        [&] {
            form = NamedWindow(QStringLiteral("untitled.kfm - kivdesign"));
            designer = NamedWindow(QStringLiteral("kivdesign: untitled.kfm"));
            return !form.isEmpty() && !designer.isEmpty();
        },
        30000);
    if (shown) {
        // the window manager may frame the window at its first size before
        // the designer sizes it to the report: take it where it settles
        QRect before;
        WaitFor(
            [&] {
                kivtest::Settle(500);
                before = std::exchange(form, NamedWindow(QStringLiteral("untitled.kfm - kivdesign")));
                return form == before && form.width() > 200;
            },
            10000);
        kivtest::Settle(1000);  // the windows paint
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, form.x(), form.y(), form.width(), form.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        kivtest::SaveScreenshot(shot, QStringLiteral("nothing-0-kivdesign"));
        EXPECT_FALSE(form.intersects(designer));
        // The report's overlay and its bands' caption strips with their names.
        EXPECT_GT(kivtest::CountDark(shot, shot.rect()), 1500);
        EXPECT_GT(StripArrows(shot), 300);
    }
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(shown) << "kivdesign showed no new form";
}

TEST_F(ReportFromNothing, APersonMakesAGroupedReportThatKivformRuns)
{
    Shot(QStringLiteral("nothing-0-before-new"));
    // The new form's bands stand under their caption strips.
    EXPECT_GT(StripArrows(kivtest::GrabFromScreen(form)), 300);
    // File > New (Ctrl+N) on the designer's window.
    Click(window->mapToGlobal(QPoint(window->width() / 2, 10)));
    input.Key(KeyN, true);
    kivtest::Settle(300);
    TZeqGrouppage* page = Page();
    ASSERT_NE(page, nullptr);
    // The form's window made large enough for the page by the window
    // system, as when a person pulls its corner.
    const QSize size(1590 - window->width() - 30, 760);
        ServerResize(form, size);
    ASSERT_TRUE(WaitFor([&] { return form->size() == size; }, 5000));
    kivtest::Settle(300);
    kivtest::Settle(300);
    Shot(QStringLiteral("nothing-1-new"));

    // A SQLite data set from the palette: its database typed, its query in
    // the "..." dialog.
    Place(QStringLiteral("TSQLiteDataSet"), InBand(page->Detail(), QPoint(500, 3)));
    auto* set = Find<TComponent>(QStringLiteral("SQLiteDataSet1"));
    ASSERT_NE(set, nullptr) << errors.join(u'\n').toStdString();
    TypeInto(QStringLiteral("DatabaseName"), Db());
    {
        const QPoint at = Cell(QStringLiteral("SQL"));
        DoubleClick(at);
        QToolButton* more = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (more = window->Inspector().viewport()->findChild<QToolButton*>(QStringLiteral("dialog"))) != nullptr; }, 5000));
        textToPaste = Query;
        Click(more->mapToGlobal(more->rect().center()));
        kivtest::Settle(300);
        input.Key(KeyReturn);
        kivtest::Settle(200);
    }
    Shot(QStringLiteral("nothing-2-dataset"));
    // A data source on it, and the page reading that data source.
    Place(QStringLiteral("TDataSource"), InBand(page->Detail(), QPoint(500, 3)));
    ChooseIn(QStringLiteral("DataSet"), QStringLiteral("SQLiteDataSet1"));
    Choose(window->ComponentList(), page->Name() + QStringLiteral(": TZeqGrouppage"));
    ChooseIn(QStringLiteral("DataSource"), QStringLiteral("DataSource1"));
    Shot(QStringLiteral("nothing-3-page"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // A group in the band manager (its Band button): Add from the group
    // list's menu, and the group's variable the region field's.
    auto* design = dynamic_cast<TZeqReportDesign*>(Find<TZeqReport>(QStringLiteral("ZeqReport1"))->RepDesign());
    ASSERT_NE(design, nullptr);
    Click(form->mapToGlobal(window->Designer().WindowRect(design->PageManButton()).center()));
    TZeqPageManager* manager = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        manager = dynamic_cast<TZeqPageManager*>(page->PageManager());
        return manager && manager->Widget() && manager->Widget()->isVisible();
    }));
    kivtest::Settle(300);
    QWidget* groups = manager->grouplist->Widget();
    ChooseInMenu(groups->mapToGlobal(QPoint(30, 10)), QStringLiteral("&Add"));
    TZeqGroup* group = nullptr;
    for (TComponent* c : root->ComponentList())
        if (!group)
            group = dynamic_cast<TZeqGroup*>(c);
    ASSERT_NE(group, nullptr) << errors.join(u'\n').toStdString();
    Choose(window->ComponentList(), group->Name() + QStringLiteral(": TZeqGroup"));
    ChooseIn(QStringLiteral("Variable"), Offered(QStringLiteral("Variable"), QStringLiteral("Region")));
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(manager->Widget()), QStringLiteral("nothing-4-bandmanager"));
    {
        // The band manager lists the group with its variable.
        const TRect r = manager->grouplist->ItemRect(0);
        EXPECT_GT(kivtest::CountDark(kivtest::GrabFromScreen(groups), QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top)), 30);
    }
    ASSERT_NE(group->Header(), nullptr);
    ASSERT_NE(group->Footer(), nullptr);

    // The group header shows the region; the footer "Region total".
    BoundLabel(QStringLiteral("TZeqvarlabel"), group->Header(), 0, QStringLiteral("Variable"), QStringLiteral("Region"));
    Place(QStringLiteral("TZeqvarlabel"), InBand(group->Footer(), QPoint(2, 3)));
    TypeInto(QStringLiteral("Caption"), QStringLiteral("Region total"));
    TypeInto(QStringLiteral("Width"), QStringLiteral("150"));

    // The total of the amounts, made in the data control centre (its Data
    // button): the amount variable dragged onto the total variables.
    Click(form->mapToGlobal(window->Designer().WindowRect(design->DataButton()).center()));
    TZeqDSVariableOptions* data = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        data = manager ? dynamic_cast<TZeqDSVariableOptions*>(manager->DataControl()) : nullptr;
        return data && data->Widget() && data->Widget()->isVisible();
    }));
    kivtest::Settle(500);
    {
        const TRect guide = data->DataSourceList->CellRect(0, 1);
        Click(data->DataSourceList->Widget()->mapToGlobal(QPoint(guide.Left + 10, (guide.Top + guide.Bottom) / 2)));
        int amount = -1;
        ASSERT_TRUE(WaitFor([&] {
            const QStringList items = data->clist->Items();
            for (int i = 0; i < items.size(); ++i)
                if (items[i].contains(QStringLiteral("Amount")))
                    amount = i;
            return amount >= 0;
        }, 5000)) << "no amount variable: " << data->clist->Items().join(u' ').toStdString();
        const TRect r = data->clist->ItemRect(amount);
        QWidget* list = data->clist->Widget();
        Click(list->mapToGlobal(QPoint(r.Left + 10, (r.Top + r.Bottom) / 2)));
        QWidget* totals = data->TotalVarList->Widget();
        Drag(list->mapToGlobal(QPoint(r.Left + 10, (r.Top + r.Bottom) / 2)), totals->mapToGlobal(QPoint(40, 20)));
        kivtest::SaveScreenshot(kivtest::GrabFromScreen(data->Widget()), QStringLiteral("nothing-5-data"));
        // Closed again: it stands over the form.
        QWidget* close = data->Button1->Widget();
        Click(close->mapToGlobal(close->rect().center()));
        ASSERT_TRUE(WaitFor([&] { return !data->Widget()->isVisible(); }, 5000));
    }
    ASSERT_TRUE(WaitFor([&] { return Find<TComponent>(QStringLiteral("TotalOfAmount")) != nullptr; }, 3000))
        << errors.join(u'\n').toStdString();
    BoundLabel(QStringLiteral("TZeqTotalvarLabel"), group->Footer(), 300, QStringLiteral("TotalVariable"),
               QStringLiteral("TotalOfAmount"));
    TypeInto(QStringLiteral("Width"), QStringLiteral("100"));
    TypeInto(QStringLiteral("DataFormat.DisplayFormat"), QStringLiteral("0.00"));
    Shot(QStringLiteral("nothing-6-group"));

    // Three detail labels bound to fields; the page number in the page footer.
    TControl* detail = page->Detail();
    BoundLabel(QStringLiteral("TZeqvarlabel"), detail, 0, QStringLiteral("Variable"), QStringLiteral("OrderNo"));
    BoundLabel(QStringLiteral("TZeqvarlabel"), detail, 80, QStringLiteral("Variable"), QStringLiteral("Customer"));
    TypeInto(QStringLiteral("Width"), QStringLiteral("200"));
    BoundLabel(QStringLiteral("TZeqvarlabel"), detail, 300, QStringLiteral("Variable"), QStringLiteral("Amount"));
    TypeInto(QStringLiteral("Width"), QStringLiteral("100"));
    TypeInto(QStringLiteral("DataFormat.DisplayFormat"), QStringLiteral("0.00"));
    BoundLabel(QStringLiteral("TZeqvarlabel"), page->PageFoot(), 0, QStringLiteral("Variable"), QStringLiteral("svarPage"));
    TypeInto(QStringLiteral("DataFormat.DisplayFormat"), QStringLiteral("\"Page \"0"));
    Shot(QStringLiteral("nothing-7-labels"));
    {
        // Every label placed shows its text or variable on the screen.
        const QImage shown = kivtest::GrabFromScreen(form);
        int labels = 0;
        for (TControl* band : {static_cast<TControl*>(page->Detail()), static_cast<TControl*>(page->PageFoot()),
                               static_cast<TControl*>(group->Header()), static_cast<TControl*>(group->Footer())})
            for (int i = 0; i < static_cast<TWinControl*>(band)->ControlCount(); ++i) {
                TControl* label = static_cast<TWinControl*>(band)->Controls(i);
                ++labels;
                EXPECT_GT(kivtest::CountDark(shown, window->Designer().WindowRect(label).adjusted(2, 2, -2, -2)), 20)
                    << label->Name().toStdString();
            }
        EXPECT_EQ(labels, 7);
    }
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // The report runs without asking where to print: kivform prints to the
    // files it is given.
    Choose(window->ComponentList(), QStringLiteral("ZeqReport1: TZeqReport"));
    ChooseIn(QStringLiteral("Prompt"), QStringLiteral("False"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // Saved by Ctrl+S (the save dialog names the file).
    Click(window->mapToGlobal(QPoint(window->width() / 2, 10)));
    input.Key(KeyS, true);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(Saved()); }, 5000)) << asked.join(u'\n').toStdString();
    EXPECT_FALSE(window->isWindowModified());

    // kivform runs the saved form: the printed totals are sqlite3's, the
    // pages numbered.
    const QString pdf = dir.filePath(QStringLiteral("orders.pdf"));
    const kivtest::TProgramResult run = kivtest::RunHeadless(
        Example(QStringLiteral("kivform")),
        {Saved(), QStringLiteral("--out"), dir.filePath(QStringLiteral("orders.kiv")), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(run.exitCode, 0) << run.errLines.join(u'\n').toStdString() << "\n" << ReadText(Saved()).toStdString();
    int rc = -1;
    const QString text = kivtest::RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &rc);
    const QStringList expected = SqliteTotals(Db());
    ASSERT_EQ(expected.size(), 6);  // six regions
    EXPECT_EQ(PrintedTotals(text), expected) << text.left(3000).toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Page 1")));
    EXPECT_TRUE(text.contains(QLatin1String("Page 2")));
    // The first page as a picture, for the README.
    kivtest::RunProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                     QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                                                     dir.filePath(QStringLiteral("page1"))}, &rc);
    const QImage first(dir.filePath(QStringLiteral("page1.png")));
    ASSERT_FALSE(first.isNull());
    EXPECT_GT(kivtest::CountDark(first, first.rect()), 500);
    kivtest::SaveScreenshot(first, QStringLiteral("nothing-8-page1"));
}

} // namespace
