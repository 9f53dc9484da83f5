// Edits that change several components at once, made by the server's
// pointer and keys: a query that drops a field (its automatic variable goes,
// and the label showing it lets go of it) and a deleted data-source guide
// (its automatic variables go with it) are each one step to undo, the form
// after each undo step saves and runs in kivform with sqlite3's totals, and
// the guide is deleted only once the person agrees.
#include "support/DesignerAtScreen.h"

#include "platform/data/SQLiteDataSet.h"
#include "report/KivPage.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <QFile>

namespace {

using namespace kiv;
using namespace kivtest;

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString Query = QStringLiteral(
    "SELECT r.name AS Region, o.id AS OrderNo, o.amount AS Amount\n"
    "FROM orders o JOIN customers c ON c.id = o.customer_id\n"
    "JOIN regions r ON r.id = c.region_id\n"
    "ORDER BY r.name, o.id");

class EditSteps : public DesignerAtScreen {
protected:
    // The region totals form over the test's database, opened.
    QString OpenRegionTotals()
    {
        const QString file = CopyRegionTotals();
        Open(file);
        return file;
    }
    // The detail band's label that shows the customer.
    TZeqvarlabel* CustomerLabel()
    {
        auto* detail = Find<TWinControl>(QStringLiteral("DetailBand"));
        return detail ? dynamic_cast<TZeqvarlabel*>(detail->Controls(1)) : nullptr;
    }
    // Runs the saved File and checks its region totals against sqlite3's.
    void RunsWithSqlitesTotals(const QString& file)
    {
        const QString text = RunPrinted(file);
        const QStringList expected = SqliteRegionTotals();
        ASSERT_EQ(expected.size(), 6);
        EXPECT_EQ(PrintedRegionTotals(text), expected) << text.left(3000).toStdString();
    }
};

TEST_F(EditSteps, AQueryThatDropsAFieldIsOneStepAndTheFormUndoneSavesAndRuns)
{
    const QString file = OpenRegionTotals();
    const QByteArray opened = ReadAll(file);
    ASSERT_NE(CustomerLabel(), nullptr);
    ASSERT_EQ(CustomerLabel()->Variable(), Find(QStringLiteral("ordersCustomerVar")));

    // The query loses its customer column: the automatic variable of that
    // field goes, and with it the label's reference.
    ChooseComponent(QStringLiteral("Orders: TSQLiteDataSet"));
    EditTextOfRow(QStringLiteral("SQL"), Query);
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("ordersCustomerVar")) == nullptr; }))
        << "the customer's variable stayed";
    EXPECT_EQ(CustomerLabel()->Variable(), nullptr);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // One Ctrl+Z takes the whole change back: query, variable and reference.
    Key(XKeyZ, true);
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("ordersCustomerVar")) != nullptr; }))
        << "undo left the variable out";
    ASSERT_NE(CustomerLabel(), nullptr);
    EXPECT_EQ(CustomerLabel()->Variable(), Find(QStringLiteral("ordersCustomerVar")));
    EXPECT_FALSE(Find<TSQLiteDataSet>(QStringLiteral("Orders"))->SQL().contains(Query.left(40)));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(Designer().UndoStack().canUndo());

    // Saved now, the form is the one opened and runs.
    SaveByKeys();
    EXPECT_EQ(ReadAll(file), opened);
    RunsWithSqlitesTotals(file);
}

TEST_F(EditSteps, ADataSourceGuideAsksFromTheComponentListAndGoesWithItsVariablesInOneStep)
{
    const QString file = OpenRegionTotals();
    const QByteArray opened = ReadAll(file);
    const QString entry = QStringLiteral("TZeqDataSourceGuide1: TZeqDataSourceGuide");

    // Chosen in the component list, Delete asks: its variables are shown by
    // labels and a group. No keeps everything.
    ChooseComponent(entry);
    answers = {IDNO};
    const int before = asked.size();
    Key(XKeyDelete);
    ASSERT_TRUE(WaitFor([&] { return asked.size() > before; })) << "deleted without a question";
    EXPECT_TRUE(asked.last().contains(QLatin1String("ordersCustomerVar"))) << asked.last().toStdString();
    EXPECT_NE(Find(QStringLiteral("TZeqDataSourceGuide1")), nullptr);
    EXPECT_FALSE(window->isWindowModified());

    // Yes deletes the guide and its automatic variables; the labels let go.
    answers = {IDYES};
    ChooseComponent(entry);
    Key(XKeyDelete);
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("TZeqDataSourceGuide1")) == nullptr; }));
    EXPECT_EQ(Find(QStringLiteral("ordersCustomerVar")), nullptr);
    EXPECT_EQ(Find(QStringLiteral("ordersAmountVar")), nullptr);
    EXPECT_EQ(CustomerLabel()->Variable(), nullptr);
    auto* page = Find<TZeqGrouppage>(QStringLiteral("RegionPage"));
    ASSERT_NE(page, nullptr);
    // The page does not make the guide again.
    page->UpdateVarList();
    Application().ProcessMessages();
    EXPECT_TRUE(page->DataSourceList().empty());
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // One Ctrl+Z brings all of it back; saved, it is the form opened and runs.
    Key(XKeyZ, true);
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("TZeqDataSourceGuide1")) != nullptr; }));
    EXPECT_EQ(CustomerLabel()->Variable(), Find(QStringLiteral("ordersCustomerVar")));
    EXPECT_FALSE(window->isWindowModified());
    SaveByKeys();
    EXPECT_EQ(ReadAll(file), opened);
    RunsWithSqlitesTotals(file);
}

} // namespace
