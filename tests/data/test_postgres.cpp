// Over a live PostgreSQL server (scripts/pg-start.sh starts one and loads
// the sample orders; scripts/test.sh always does): the Qt SQL data set's
// types, and the sales example over the server printing the same pages as
// over SQLite, with the server's own sums.
#include "SalesCheck.h"
#include "platform/data/QtSqlDataSet.h"
#include "report/ZeqCtrl.h"
#include "support/PrinterTestSupport.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"
#include "support/RunTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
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

// Rows another connection adds while a report of two passes runs (between
// its passes): the second pass prints the rows the first one counted, so
// "Page n of m" holds on every page and the totals are those of the rows
// printed. With and without the record count asked first.
TEST(PostgreSQL, RowsAddedDuringATwoPassRunChangeNoPage)
{
    NEED_SERVER();
    const QString table = QStringLiteral("kiv_live_%1").arg(QCoreApplication::applicationPid());
    auto addRows = [&](int from, int to) {
        ServerRows(QStringLiteral("INSERT INTO %1 SELECT i, 'Order ' || i FROM generate_series(%2, %3) i")
                       .arg(table)
                       .arg(from)
                       .arg(to));
    };
    for (const bool noRecordCount : {false, true}) {
        SCOPED_TRACE(noRecordCount);
        ServerRows(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
        ServerRows(QStringLiteral("CREATE TABLE %1(id integer PRIMARY KEY, name text)").arg(table));
        addRows(1, 60);
        kivtest::TReportFixture f;
        auto data = new TQtSqlDataSet(f.Form);
        data->SetName(QStringLiteral("Live"));
        data->SetConnectionURL(ServerURL());
        data->SetSQL(QStringLiteral("SELECT id AS \"Id\", name AS \"Name\" FROM %1 ORDER BY id").arg(table));
        f.Source->SetDataSet(data);
        f.Page->SetTwoPass(true);
        f.Page->SetNoRecordCount(noRecordCount);
        TZeqPage* page = f.Page;
        f.AddLabel(f.PageFoot, QStringLiteral("P"), f.AddExpr(QStringLiteral("PageOf"), f.PageFoot->UpdateLevel(), [page] {
            return QStringLiteral("Page %1 of %2").arg(page->PageNumber()).arg(page->PageCount());
        }), 100, 0);
        auto total = new TZeqTotalvar(f.Form);
        total->SetName(QStringLiteral("IdTotal"));
        total->SetParent(f.Page);
        total->SetVariable(f.AddField(QStringLiteral("IdVar"), QStringLiteral("Id")));
        total->SetUpdateLevel(f.Detail->UpdateLevel());
        f.Foot->SetHeight(60);
        int top = 20;
        for (const TZeqTotalType type : {ttCount, ttSum}) {
            auto label = new TZeqTotalvarLabel(f.Form);
            label->SetParent(f.Foot);
            label->SetBounds(0, top, 200, 16);
            label->SetTotalVariable(total);
            label->SetTotalType(type);
            label->DataFormat().SetDisplayFormat(QStringLiteral("0"));
            top += 20;
        }
        f.Report->OnAfterPrint = [&](TZeqReport* report) {
            if (report->Pass() == 1)
                addRows(61, 100);
        };
        const kivtest::TRunOutcome run = kivtest::RunCollecting(f);
        EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join(u'\n').toStdString();
        const auto pages = kivtest::TextsOf(kivtest::ReadPages(f.FileName()));
        ASSERT_GT(pages.size(), 2u);
        QStringList printed;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_TRUE(pages[i].contains(QStringLiteral("P:Page %1 of %2").arg(i + 1).arg(pages.size())))
                << pages[i].join(u'|').toStdString();
            printed << pages[i].filter(QRegularExpression(QStringLiteral("^Order \\d+$")));
        }
        EXPECT_EQ(printed.size(), 60);
        EXPECT_EQ(printed.back(), QStringLiteral("Order 60"));
        const QStringList& last = pages.back();
        const qsizetype rf = last.indexOf(QStringLiteral("RF"));
        ASSERT_GE(rf, 0);
        EXPECT_EQ(last.mid(rf + 1, 2), QStringList({QStringLiteral("60"), QStringLiteral("1830")}));
        EXPECT_EQ(ServerRows(QStringLiteral("SELECT count(*) FROM %1").arg(table)).at(0).at(0), QStringLiteral("100"));
    }
    ServerRows(QStringLiteral("DROP TABLE %1").arg(table));
}

// The URL's options reach the driver: a server without SSL refuses a URL
// that asks for it, and the run fails; options it has run.
TEST(PostgreSQL, TheURLsOptionsGoToTheServer)
{
    NEED_SERVER();
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("pgopt-XXXXXX")));
    const QString sales = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/salesreport"));
    const QString out = dir.filePath(QStringLiteral("x.kiv"));
    struct Case {
        const char* Options;
        int Exit;
        const char* Says;
    } cases[] = {
        {"?sslmode=require", 1, "SSL"},
        {"?connect_timeout=5&application_name=kiv%20test", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Options);
        QFile::remove(out);
        const kivtest::TProgramResult r = kivtest::RunHeadless(
            sales, {QStringLiteral("--database"), ServerURL() + QLatin1String(c.Options), QStringLiteral("--out"), out});
        EXPECT_EQ(r.exitCode, c.Exit) << r.errLines.join(u'\n').toStdString();
        EXPECT_EQ(QFile::exists(out), c.Exit == 0);
        if (c.Exit != 0) {
            ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
            EXPECT_TRUE(r.errLines.front().contains(QLatin1String(c.Says))) << r.errLines.front().toStdString();
            EXPECT_TRUE(r.errLines.front().contains(QLatin1String("sslmode=require"))) << r.errLines.front().toStdString();
        }
    }
}
