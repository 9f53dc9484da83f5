// Over a live PostgreSQL server (scripts/pg-start.sh starts one and loads
// the sample orders; scripts/test.sh always does): the Qt SQL data set's
// types, and the sales example over the server printing the same pages as
// over SQLite, with the server's own sums.
#include "SalesCheck.h"
#include "platform/data/QtSqlDataSet.h"
#include "support/PrinterTestSupport.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"
#include "support/RunTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

QString ServerURL() { return qEnvironmentVariable("KIV_PG_URL"); }

#define NEED_SERVER()                                                                                               \
    if (ServerURL().isEmpty() || !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))                        \
    GTEST_SKIP() << "no PostgreSQL server: eval \"$(scripts/pg-start.sh build)\" starts one (and libqt6sql6-psql " \
                    "must be installed)"

// Rows of a query on the server, through a connection of the test's own.
std::vector<QStringList> ServerRows(const QString& sql)
{
    std::vector<QStringList> rows;
    const QUrl url(ServerURL());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("check"));
        db.setHostName(url.host());
        db.setPort(url.port());
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
        db.setPassword(qEnvironmentVariable("PGPASSWORD"));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            rows.push_back(row);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

} // namespace

TEST(PostgreSQL, FieldsHaveTheServersTypesAndExactValues)
{
    NEED_SERVER();
    TQtSqlDataSet ds(nullptr);
    ds.SetConnectionURL(ServerURL());
    ds.SetSQL(QStringLiteral("SELECT 12345678901234.56::numeric(20,2) AS n, 9223372036854775807::bigint AS b, "
                             "NULL::integer AS z, DATE '2024-02-29' AS d, 1.5::float8 AS f, true AS t, 'x'::text AS s"));
    ds.Open();
    struct Case {
        const char* Field;
        TFieldType Type;
        const char* Text;
    } cases[] = {{"n", ftBCD, "12345678901234.56"}, {"b", ftLargeint, "9223372036854775807"}, {"z", ftInteger, ""},
                 {"d", ftDate, "2024-02-29"},        {"f", ftFloat, "1.5"},                    {"t", ftBoolean, "True"},
                 {"s", ftString, "x"}};
    for (const Case& c : cases) {
        TField* f = ds.FieldByName(QString::fromLatin1(c.Field));
        EXPECT_EQ(f->DataType(), c.Type) << c.Field;
        EXPECT_EQ(f->AsString(), QString::fromLatin1(c.Text)) << c.Field;
    }
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("z"))->IsNull());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("n"))->AsCurrency(), int64_t(123456789012345600));
}

// A column cast to text cannot be totalled: the run fails naming the total,
// the column, the data set and the first record, and prints no figure.
TEST(PostgreSQL, ATotalOfATextColumnFailsTheRun)
{
    NEED_SERVER();
    kivtest::TReportFixture f;
    auto data = new TQtSqlDataSet(f.Form);
    data->SetName(QStringLiteral("Orders"));
    data->SetConnectionURL(ServerURL());
    data->SetSQL(QStringLiteral("SELECT id::text AS Name, amount::text AS amount FROM orders ORDER BY id LIMIT 5"));
    f.Source->SetDataSet(data);
    auto total = f.AddTotal(QStringLiteral("AmountTotal"), f.AddField(QStringLiteral("AmountVar"), QStringLiteral("amount")));
    f.AddTotalLabel(f.Foot, total, ttSum, TRect{100, 0, 290, 16});
    const kivtest::TRunOutcome run = kivtest::RunCollecting(f);
    const QString first = ServerRows(QStringLiteral("SELECT amount::text FROM orders ORDER BY id LIMIT 1")).at(0).at(0);
    EXPECT_EQ(f.Report->RunProblems(),
              QStringList({QStringLiteral("Total AmountTotal adds up AmountVar, which reads amount of data set Orders: "
                                          "text, not numbers (\"%1\" in record 1)")
                               .arg(first)}));
    const qsizetype rf = run.Texts.indexOf(QLatin1String("RF"));
    ASSERT_GE(rf, 0);
    EXPECT_FALSE(run.Texts.mid(rf + 1).contains(QLatin1String("0.00"))) << run.Texts.join(u' ').toStdString();
}

TEST(PostgreSQL, AWrongPasswordNamesTheConnectionNotThePassword)
{
    NEED_SERVER();
    qputenv("KIV_TEST_WRONG_PASSWORD", "not-the-password");
    TQtSqlDataSet ds(nullptr);
    ds.SetConnectionURL(ServerURL());
    ds.SetPasswordVariable(QStringLiteral("KIV_TEST_WRONG_PASSWORD"));
    ds.SetSQL(QStringLiteral("SELECT 1"));
    try {
        ds.Open();
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const EDatabaseError& e) {
        const QUrl url(ServerURL());
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot connect to QPSQL %1@%2:%3/").arg(url.userName(), url.host()).arg(url.port())))
            << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QLatin1String("not-the-password")));
    }
}

// The example report over the server and over the same orders in SQLite.
TEST(PostgreSQL, TheSalesReportPrintsTheSamePagesAsOverSQLite)
{
    NEED_SERVER();
    const auto count = ServerRows(QStringLiteral("SELECT count(*) FROM orders"));
    ASSERT_EQ(count.size(), 1u);
    ASSERT_GT(count[0][0].toInt(), 0) << "the server holds no sample orders (scripts/pg-start.sh loads them)";
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("pg-XXXXXX")));
    const QString sales = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/salesreport"));
    const QString lite = dir.filePath(QStringLiteral("lite.kiv")), server = dir.filePath(QStringLiteral("server.kiv"));
    auto run = [&](const QStringList& args) {
        const kivtest::TProgramResult r = kivtest::RunHeadless(sales, args);
        EXPECT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    };
    run({QStringLiteral("--make-database"), count[0][0], QStringLiteral("--database"), dir.filePath(QStringLiteral("s.db")),
         QStringLiteral("--out"), lite});
    run({QStringLiteral("--database"), ServerURL(), QStringLiteral("--out"), server});
    const auto litePages = kivtest::TextsOf(kivtest::ReadPages(lite));
    const auto serverPages = kivtest::TextsOf(kivtest::ReadPages(server));
    ASSERT_GT(litePages.size(), 1u);
    ASSERT_EQ(serverPages.size(), litePages.size());
    for (size_t i = 0; i < litePages.size(); ++i)
        EXPECT_EQ(serverPages[i].join(u'|').toStdString(), litePages[i].join(u'|').toStdString()) << "page " << i + 1;
    // kivform over the server, its data set named
    const QString viaForm = dir.filePath(QStringLiteral("kivform.kiv"));
    const kivtest::TProgramResult r = kivtest::RunHeadless(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/kivform")),
        {QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"), QStringLiteral("--database"),
         QStringLiteral("Orders=") + ServerURL(), QStringLiteral("--out"), viaForm});
    ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    EXPECT_EQ(kivtest::TextsOf(kivtest::ReadPages(viaForm)), serverPages);
    QStringList all;
    for (const QStringList& page : serverPages)
        all << page;
    for (const QStringList& row : ServerRows(QStringLiteral(
             "SELECT sum(o.amount)::text FROM orders o JOIN customers c ON c.id = o.customer_id GROUP BY c.region_id "
             "UNION ALL SELECT sum(amount)::text FROM orders")))
        EXPECT_TRUE(all.contains(kivtest::Money(row[0]))) << row[0].toStdString();
}
