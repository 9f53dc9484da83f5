// Run from the overlay on a form read under design: the report runs with
// its data when the data set can open, and every error of the run reaches
// the application's exception handler (which shows it in a message box).
#include "designer/ZeqRepDs.h"
#include "output/KivFile.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/design/FormDesigner.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "support/PrinterTestSupport.h"
#include "support/RunTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace kiv;

QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

// The example form under design, as kivdesign reads it; the run's errors and
// previews are caught.
struct TDesignedSales {
    TDesignedSales()
    {
        ZeqRepDsInstall();
        Root = new TForm(nullptr);
        Designer = std::make_unique<TFormDesigner>(Root);
        Designer->Load(SalesForm());
        Report = dynamic_cast<TZeqReport*>(Root->FindComponent(QStringLiteral("SalesReport")));
        Orders = dynamic_cast<TSQLiteDataSet*>(Root->FindComponent(QStringLiteral("Orders")));
        OldException = Application().OnException;
        // As kivdesign's handler: the error in a message box.
        Application().OnException = [](TPersistent*, const Exception& e) {
            MessageBox(e.Message(), QStringLiteral("kivdesign"), MB_OK | MB_ICONERROR);
        };
        OldPreview = CustomPreview;
        Previewed.clear();
        CustomPreview = [](TZeqPage* page) { Previewed.emplace_back(page->TakeKivFile()); };
    }
    ~TDesignedSales()
    {
        CustomPreview = OldPreview;
        Application().OnException = OldException;
        Designer.reset();
        Root->Free();
        Application().ProcessMessages();
    }
    // A left click on Run, as the button hands it on.
    void Run()
    {
        auto* design = dynamic_cast<TZeqReportDesign*>(Report->RepDesign());
        ASSERT_NE(design, nullptr);
        design->RunButton()->MouseUp(TMouseButton::mbLeft, 0, 1, 1);
        Application().ProcessMessages();
    }

    TForm* Root;
    std::unique_ptr<TFormDesigner> Designer;
    TZeqReport* Report = nullptr;
    TSQLiteDataSet* Orders = nullptr;
    std::function<void(TPersistent*, const Exception&)> OldException;
    TZeqOverrideEvent OldPreview;
    // The page files the runs showed.
    static inline std::vector<std::unique_ptr<TKivKivFile>> Previewed;
};

TEST(OverlayRun, ADataSetThatCannotOpenShowsItsReasonInAMessageBox)
{
    QStringList boxes;
    TScopedDialogAnswerer answer([&](TDialogRequest& r) {
        if (r.Kind == TDialogKind::dkMessage)
            boxes << r.Text;
        return IDOK;
    });
    TDesignedSales d;
    ASSERT_TRUE(d.Report && d.Orders);
    ASSERT_TRUE(d.Orders->DatabaseName().isEmpty());
    d.Run();
    // The reason in one message box; nothing read from the closed data set.
    EXPECT_EQ(boxes, QStringList({QStringLiteral("No database file is given")}));

    // An error the run did not show goes on to the button's caller (which
    // hands it to the application's exception handler).
    // The example prints to a file but names none.
    d.Report->OnPromptPrint = [](TZeqPage*, bool& go) { go = true; };
    auto* design = dynamic_cast<TZeqReportDesign*>(d.Report->RepDesign());
    try {
        design->RunButton()->MouseUp(TMouseButton::mbRight, 0, 1, 1);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no file name is given"))) << e.Message().toStdString();
    }
}

// A small database of the example's shape: three orders of two customers.
QString MakeDatabase(const QTemporaryDir& dir)
{
    const QString db = dir.filePath(QStringLiteral("small.db"));
    int code = -1;
    kivtest::RunProgram(QStringLiteral("sqlite3"),
                        {db, QStringLiteral("CREATE TABLE regions(id INTEGER, name TEXT);"
                                            "CREATE TABLE customers(id INTEGER, name TEXT, region_id INTEGER, notes TEXT);"
                                            "CREATE TABLE orders(id INTEGER, customer_id INTEGER, order_date TEXT, product TEXT, amount REAL);"
                                            "INSERT INTO regions VALUES(1, 'North');"
                                            "INSERT INTO customers VALUES(1, 'Ada Lovelace', 1, ''), (2, 'Alan Turing', 1, '');"
                                            "INSERT INTO orders VALUES(10, 1, '2024-01-02', 'Lamp', 12.5),"
                                            "(11, 2, '2024-01-03', 'Desk', 100), (12, 1, '2024-01-04', 'Chair', 40);")},
                        &code);
    return code == 0 ? db : QString();
}

TEST(OverlayRun, WithADatabaseTheDesignPreviewShowsTheData)
{
    QStringList boxes;
    TScopedDialogAnswerer answer([&](TDialogRequest& r) {
        boxes << r.Text;
        return IDOK;
    });
    QTemporaryDir dir;
    const QString db = MakeDatabase(dir);
    ASSERT_FALSE(db.isEmpty());
    TDesignedSales d;
    ASSERT_TRUE(d.Report && d.Orders);
    d.Orders->SetDatabaseName(db);
    d.Run();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    ASSERT_EQ(TDesignedSales::Previewed.size(), 1u);
    const QString text = kivtest::TextsOf(kivtest::ReadPages(*TDesignedSales::Previewed.front())).front().join(u' ');
    for (const char* shown : {"Ada Lovelace", "Alan Turing", "Desk", "North"})
        EXPECT_TRUE(text.contains(QLatin1String(shown))) << shown << " in " << text.toStdString();
    // Run again with the data set left open at its end (as a field list
    // leaves it): the same data, from the first record.
    d.Orders->Open();
    while (!d.Orders->Eof())
        d.Orders->Next();
    d.Run();
    ASSERT_EQ(TDesignedSales::Previewed.size(), 2u);
    EXPECT_EQ(kivtest::TextsOf(kivtest::ReadPages(*TDesignedSales::Previewed.back())),
              kivtest::TextsOf(kivtest::ReadPages(*TDesignedSales::Previewed.front())));
}

} // namespace
