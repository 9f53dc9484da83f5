// Over a live PostgreSQL server (scripts/pg-start.sh starts one and loads
// the sample orders; scripts/test.sh always does): the Qt SQL data set's
// types, and the sales example over the server printing the same pages as
// over SQLite, with the server's own sums.
#include "SalesCheck.h"
#include "platform/data/QtSqlDataSet.h"
#include "support/PrinterTestSupport.h"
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
