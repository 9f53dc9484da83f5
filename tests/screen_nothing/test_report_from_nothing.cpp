// A report made from nothing in the designer's window on the X server, by
// the server's own pointer and key input as a person makes it: a new form,
// a SQLite data set with its query and a data source, a group with a header
// label and a footer total, three detail labels bound to fields and the page
// number in the page footer; saved, and run by kivform, whose totals must be
// sqlite3's. Screenshots of the main steps are kept for the README.
#include "designer/PageMan.h"
#include "designer/ZeqRepDs.h"
#include "designer/ZeqVOpt.h"
#include "report/ZeqRep.h"
#include "support/DesignerAtScreen.h"
#include "support/PrinterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStyleHints>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using namespace kivtest;

constexpr unsigned long XKeyN = 0x6e;

const QString Query = QStringLiteral(
    "SELECT r.name AS Region, c.name AS Customer, o.id AS OrderNo, o.amount AS Amount\n"
    "FROM orders o JOIN customers c ON c.id = o.customer_id\n"
    "JOIN regions r ON r.id = c.region_id\n"
    "ORDER BY r.name, o.id");

QString Program(const QString& relative) { return QDir(QCoreApplication::applicationDirPath()).filePath(relative); }

QString ReadText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Dark pixels of the caption strips' arrows (black triangles left of the
// band names) in a shot of a report's form window: few when the bands have
// no strips (then only the bands' dotted outlines cross there).
int StripArrows(const QImage& formWindow)
{
    return CountDark(formWindow, QRect(56, 56, 30, formWindow.height() - 86));
}

class ReportFromNothing : public DesignerAtScreen {
protected:
    void SetUp() override
    {
        DesignerAtScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_FALSE(Database().isEmpty());
        // As kivdesign starts without a file: a new form.
        Open(QString());
    }
    QString Saved() const { return dir.filePath(QStringLiteral("orders.kfm")); }

    // Chooses a class on the palette and clicks in the form at Point (form
    // coordinates); the new component is selected: the inspector shows it.
    void Place(const QString& className, QPoint point)
    {
        QToolButton* button = window->PaletteButton(className);
        ASSERT_NE(button, nullptr) << className.toStdString();
        Click(button->mapToGlobal(button->rect().center()));
        const int before = root->ComponentCount();
        Click(Form()->mapToGlobal(point));
        EXPECT_TRUE(WaitFor([&] {
            return root->ComponentCount() > before && window->Inspector().Caption().endsWith(QStringLiteral(": ") + className);
        })) << className.toStdString() << " not placed: " << window->Inspector().Caption().toStdString();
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
    // A band's place in the form.
    QPoint InBand(TControl* band, QPoint offset)
    {
        const QRect r = Designer().WindowRect(band);
        EXPECT_FALSE(r.isEmpty());
        return r.topLeft() + offset;
    }
    // A label placed on Band at X and given Property = the offered value
    // holding Part.
    void BoundLabel(const QString& className, TControl* band, int x, const QString& property, const QString& part)
    {
        Place(className, InBand(band, QPoint(x + 2, 3)));
        ChooseInRow(property, Offered(property, part));
    }
    // Both windows as the server shows them, on white.
    void Shot(const QString& name)
    {
        ASSERT_TRUE(input.Handled());
        const QRect form = input.Place(Form()->winId()), designer = input.Place(window->winId());
        const QRect both = form.united(designer);
        QImage shot(both.size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        QPainter p(&shot);
        p.drawImage(form.topLeft() - both.topLeft(), GrabScreen(form));
        p.drawImage(designer.topLeft() - both.topLeft(), GrabScreen(designer));
        p.end();
        SaveScreenshot(shot, name);
    }
    TZeqGrouppage* Page()
    {
        for (TComponent* c : root->ComponentList())
            if (auto* p = dynamic_cast<TZeqGrouppage*>(c))
                return p;
        return nullptr;
    }
};

// kivdesign started without a file shows a new form with a report on it,
// and the palette and inspector beside it.
TEST(KivdesignWithoutAFile, ShowsANewReport)
{
    TServerInput input;
    if (!input.Ready())
        GTEST_SKIP() << "the X server's test extension is not available";
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(Program(QStringLiteral("../apps/kivdesign")), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    struct TEnd {
        QProcess& p;
        ~TEnd()
        {
            p.terminate();
            if (!p.waitForFinished(5000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    } end{program};
    // The window manager frames and places the windows (the form's at its
    // first size before the designer sizes it to the report), and they paint.
    const unsigned long formWindow = input.WaitWindow(QStringLiteral("untitled.kfm - kivdesign"), 60000, true);
    const unsigned long designerWindow = input.WaitWindow(QStringLiteral("kivdesign: untitled.kfm"), 60000, true);
    ASSERT_TRUE(formWindow && designerWindow) << "kivdesign showed no new form:\n" << input.Titles().toStdString();
    ASSERT_TRUE(WaitFor([&] { return input.Place(formWindow).width() > 200 && input.WaitSettled(formWindow, 2000); }, 30000))
        << "the form's window did not take the report's size";
    ASSERT_TRUE(input.WaitDrawn(formWindow) && input.WaitDrawn(designerWindow)) << input.Titles().toStdString();
    const QImage shot = input.Shot(formWindow);
    SaveScreenshot(shot, QStringLiteral("nothing-0-kivdesign"));
    EXPECT_FALSE(input.Place(formWindow).intersects(input.Place(designerWindow)));
    // The report's overlay and its bands' caption strips with their names.
    EXPECT_GT(CountDark(shot, shot.rect()), 1500);
    EXPECT_GT(StripArrows(shot), 300);
}

TEST_F(ReportFromNothing, APersonMakesAGroupedReportThatKivformRuns)
{
    Shot(QStringLiteral("nothing-0-before-new"));
    // The new form's bands stand under their caption strips.
    EXPECT_GT(StripArrows(GrabFromScreen(Form())), 300);
    // File > New (Ctrl+N) on the designer's window.
    Key(XKeyN, true, window.get());
    ASSERT_TRUE(input.Handled());
    TZeqGrouppage* page = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (page = Page()) != nullptr; })) << "no new report";
    // The form's window made large enough for the page by the window
    // system, as when a person pulls its corner.
    const QSize size(1590 - window->width() - 30, 760);
    input.ResizeWindow(Form()->winId(), size.width(), size.height());
    ASSERT_TRUE(WaitFor([&] { return Form()->size() == size; })) << "the form's window did not take its new size";
    ASSERT_TRUE(input.WaitSettled(Form()) && input.WaitDrawn(Form()->winId()));
    Shot(QStringLiteral("nothing-1-new"));

    // A SQLite data set from the palette: its database typed, its query in
    // the "..." dialog.
    Place(QStringLiteral("TSQLiteDataSet"), InBand(page->Detail(), QPoint(500, 3)));
    ASSERT_NE(Find(QStringLiteral("SQLiteDataSet1")), nullptr) << errors.join(u'\n').toStdString();
    TypeIntoRow(QStringLiteral("DatabaseName"), Database());
    dialogShot = QStringLiteral("nothing-sql-dialog");
    EditTextOfRow(QStringLiteral("SQL"), Query);
    Shot(QStringLiteral("nothing-2-dataset"));
    // A data source on it, and the page reading that data source.
    Place(QStringLiteral("TDataSource"), InBand(page->Detail(), QPoint(500, 3)));
    ChooseInRow(QStringLiteral("DataSet"), QStringLiteral("SQLiteDataSet1"));
    ChooseComponent(page->Name() + QStringLiteral(": TZeqGrouppage"));
    ChooseInRow(QStringLiteral("DataSource"), QStringLiteral("DataSource1"));
    Shot(QStringLiteral("nothing-3-page"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // A group in the band manager (its Band button): Add from the group
    // list's menu, and the group's variable the region field's.
    auto* design = dynamic_cast<TZeqReportDesign*>(Find<TZeqReport>(QStringLiteral("ZeqReport1"))->RepDesign());
    ASSERT_NE(design, nullptr);
    Click(Form()->mapToGlobal(Designer().WindowRect(design->PageManButton()).center()));
    TZeqPageManager* manager = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        manager = dynamic_cast<TZeqPageManager*>(page->PageManager());
        return manager && manager->Widget() && manager->Widget()->isVisible();
    })) << "no band manager";
    ASSERT_TRUE(input.WaitSettled(manager->Widget()) && input.WaitDrawn(manager->Widget()->winId()));
    QWidget* groups = manager->grouplist->Widget();
    ASSERT_TRUE(ChooseInMenu(groups->mapToGlobal(QPoint(30, 10)), {QStringLiteral("&Add")})) << "no menu entry Add";
    TZeqGroup* group = nullptr;
    for (TComponent* c : root->ComponentList())
        if (!group)
            group = dynamic_cast<TZeqGroup*>(c);
    ASSERT_NE(group, nullptr) << errors.join(u'\n').toStdString();
    ChooseComponent(group->Name() + QStringLiteral(": TZeqGroup"));
    ChooseInRow(QStringLiteral("Variable"), Offered(QStringLiteral("Variable"), QStringLiteral("Region")));
    ASSERT_TRUE(input.Handled());
    SaveScreenshot(GrabFromScreen(manager->Widget()), QStringLiteral("nothing-4-bandmanager"));
    {
        // The band manager lists the group with its variable.
        const TRect r = manager->grouplist->ItemRect(0);
        EXPECT_GT(CountDark(GrabFromScreen(groups), QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top)), 30);
    }
    ASSERT_NE(group->Header(), nullptr);
    ASSERT_NE(group->Footer(), nullptr);

    // The group header shows the region; the footer "Region total".
    BoundLabel(QStringLiteral("TZeqvarlabel"), group->Header(), 0, QStringLiteral("Variable"), QStringLiteral("Region"));
    Place(QStringLiteral("TZeqvarlabel"), InBand(group->Footer(), QPoint(2, 3)));
    TypeIntoRow(QStringLiteral("Caption"), QStringLiteral("Region total"));
    TypeIntoRow(QStringLiteral("Width"), QStringLiteral("150"));

    // The total of the amounts, made in the data control centre (its Data
    // button): the amount variable dragged onto the total variables.
    Click(Form()->mapToGlobal(Designer().WindowRect(design->DataButton()).center()));
    TZeqDSVariableOptions* data = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        data = manager ? dynamic_cast<TZeqDSVariableOptions*>(manager->DataControl()) : nullptr;
        return data && data->Widget() && data->Widget()->isVisible();
    })) << "no data control centre";
    ASSERT_TRUE(input.WaitSettled(data->Widget()) && input.WaitDrawn(data->Widget()->winId()));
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
        })) << "no amount variable: " << data->clist->Items().join(u' ').toStdString();
        const TRect r = data->clist->ItemRect(amount);
        QWidget* list = data->clist->Widget();
        const QPoint row = list->mapToGlobal(QPoint(r.Left + 10, (r.Top + r.Bottom) / 2));
        Click(row);
        ASSERT_TRUE(WaitFor([&] { return data->clist->ItemIndex() == amount; })) << "the amount variable is not chosen";
        const int totals = data->TotalVarList->Items().size();
        // pressed again beyond a double click's reach: a press of its own
        const int away = QGuiApplication::styleHints()->mouseDoubleClickDistance() + 6;
        Drag(row + QPoint(away, 0), data->TotalVarList->Widget()->mapToGlobal(QPoint(40, 20)));
        ASSERT_TRUE(WaitFor([&] { return data->TotalVarList->Items().size() > totals; }))
            << "nothing dropped on the total variables: " << data->TotalVarList->Items().join(u' ').toStdString();
        ASSERT_TRUE(input.Handled());
        SaveScreenshot(GrabFromScreen(data->Widget()), QStringLiteral("nothing-5-data"));
        // Closed again: it stands over the form.
        QWidget* close = data->Button1->Widget();
        Click(close->mapToGlobal(close->rect().center()));
        ASSERT_TRUE(WaitFor([&] { return !data->Widget()->isVisible(); })) << "the data control centre stays open";
    }
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("TotalOfAmount")) != nullptr; }))
        << errors.join(u'\n').toStdString();
    BoundLabel(QStringLiteral("TZeqTotalvarLabel"), group->Footer(), 300, QStringLiteral("TotalVariable"),
               QStringLiteral("TotalOfAmount"));
    TypeIntoRow(QStringLiteral("Width"), QStringLiteral("100"));
    TypeIntoRow(QStringLiteral("DataFormat.DisplayFormat"), QStringLiteral("0.00"));
    Shot(QStringLiteral("nothing-6-group"));

    // Three detail labels bound to fields; the page number in the page footer.
    TControl* detail = page->Detail();
    BoundLabel(QStringLiteral("TZeqvarlabel"), detail, 0, QStringLiteral("Variable"), QStringLiteral("OrderNo"));
    BoundLabel(QStringLiteral("TZeqvarlabel"), detail, 80, QStringLiteral("Variable"), QStringLiteral("Customer"));
    TypeIntoRow(QStringLiteral("Width"), QStringLiteral("200"));
    BoundLabel(QStringLiteral("TZeqvarlabel"), detail, 300, QStringLiteral("Variable"), QStringLiteral("Amount"));
    TypeIntoRow(QStringLiteral("Width"), QStringLiteral("100"));
    TypeIntoRow(QStringLiteral("DataFormat.DisplayFormat"), QStringLiteral("0.00"));
    BoundLabel(QStringLiteral("TZeqvarlabel"), page->PageFoot(), 0, QStringLiteral("Variable"), QStringLiteral("svarPage"));
    TypeIntoRow(QStringLiteral("DataFormat.DisplayFormat"), QStringLiteral("\"Page \"0"));
    Shot(QStringLiteral("nothing-7-labels"));
    {
        // Every label placed shows its text or variable on the screen.
        const QImage shown = GrabFromScreen(Form());
        int labels = 0;
        for (TControl* band : {static_cast<TControl*>(page->Detail()), static_cast<TControl*>(page->PageFoot()),
                               static_cast<TControl*>(group->Header()), static_cast<TControl*>(group->Footer())})
            for (int i = 0; i < static_cast<TWinControl*>(band)->ControlCount(); ++i) {
                TControl* label = static_cast<TWinControl*>(band)->Controls(i);
                ++labels;
                EXPECT_GT(CountDark(shown, Designer().WindowRect(label).adjusted(2, 2, -2, -2)), 20)
                    << label->Name().toStdString();
            }
        EXPECT_EQ(labels, 7);
    }
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // The report runs without asking where to print: kivform prints to the
    // files it is given.
    ChooseComponent(QStringLiteral("ZeqReport1: TZeqReport"));
    ChooseInRow(QStringLiteral("Prompt"), QStringLiteral("False"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // Saved by Ctrl+S (the save dialog names the file).
    nextFile = Saved();
    Key(XKeyS, true, window.get());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(Saved()) && !window->isWindowModified(); }))
        << asked.join(u'\n').toStdString();

    // kivform runs the saved form on the database it names: the printed
    // totals are sqlite3's, the pages numbered.
    const QString pdf = dir.filePath(QStringLiteral("orders.pdf"));
    const TProgramResult run = RunHeadless(
        Program(QStringLiteral("../examples/kivform")),
        {Saved(), QStringLiteral("--out"), dir.filePath(QStringLiteral("orders.kiv")), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(run.exitCode, 0) << run.errLines.join(u'\n').toStdString() << "\n" << ReadText(Saved()).toStdString();
    int rc = -1;
    const QString text = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &rc);
    const QStringList expected = SqliteRegionTotals();
    ASSERT_EQ(expected.size(), 6);  // six regions
    EXPECT_EQ(PrintedRegionTotals(text), expected) << text.left(3000).toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Page 1")));
    EXPECT_TRUE(text.contains(QLatin1String("Page 2")));
    // The first page as a picture, for the README.
    RunProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                            QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                            QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                                            dir.filePath(QStringLiteral("page1"))}, &rc);
    const QImage first(dir.filePath(QStringLiteral("page1.png")));
    ASSERT_FALSE(first.isNull());
    EXPECT_GT(CountDark(first, first.rect()), 500);
    SaveScreenshot(first, QStringLiteral("nothing-8-page1"));
}

} // namespace
