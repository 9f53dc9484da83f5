// A program that lets the report write its page file itself (the page's
// destination a file, KivFileName), runs it and exits 1 when the run lists
// problems, as docs/first-report.md shows: a run that an error ends (its
// data cannot be read, an error part-way) leaves the earlier file as it was. The program is this test binary run again as a
// child process.
#include "support/PrinterTestSupport.h"
#include "support/RunTestUtil.h"

#include "platform/data/QtSqlDataSet.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/Exceptions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// The program: KIV_OWNFILE_DB, KIV_OWNFILE_OUT, and in KIV_OWNFILE_FAULT
// what goes wrong ("", "query", "database", "server", "password", "label").
int OwnFileProgram()
{
    // Runs in the child process. The fault variable picks what breaks, and an empty value gives a
    // run with nothing wrong.
    const QString fault = qEnvironmentVariable("KIV_OWNFILE_FAULT");
    TReportFixture f;
    // For the "query" fault, the table name is misspelled.
    const QString sql = fault == QLatin1String("query") ? QStringLiteral("SELECT Name FROM ordrs")
                                                        : QStringLiteral("SELECT Name FROM orders ORDER BY Id");
    if (fault == QLatin1String("server") || fault == QLatin1String("password")) {
        // a server that is not there, or one that refuses the password
        auto data = new TQtSqlDataSet(f.Form);
        data->SetName(QStringLiteral("Orders"));
        // For the "server" fault, the URL points at port 1 on the local machine. For "password",
        // the URL comes from KIV_PG_URL, and the password set on the next line is wrong.
        data->SetConnectionURL(fault == QLatin1String("server") ? QStringLiteral("postgresql://kiv@127.0.0.1:1/none")
                                                                : qEnvironmentVariable("KIV_PG_URL"));
        data->SetPassword(QStringLiteral("not-the-password"));
        data->SetSQL(sql);
        f.Source->SetDataSet(data);
    } else {
        auto data = new TSQLiteDataSet(f.Form);
        data->SetName(QStringLiteral("Orders"));
        data->SetDatabaseName(fault == QLatin1String("database") ? QStringLiteral("/nonexistent/orders.db")
                                                                  : qEnvironmentVariable("KIV_OWNFILE_DB"));
        data->SetSQL(sql);
        f.Source->SetDataSet(data);
    }
    f.Page->SetKivFileName(qEnvironmentVariable("KIV_OWNFILE_OUT"));
    f.Page->SetTwoPass(true);
    int row = 0;
    // Numbers the rows by counting how many times the expression is evaluated.
    auto count = f.AddExpr(QStringLiteral("Row"), f.Detail->UpdateLevel(), [&row] { return QString::number(++row); });
    TTestLabel* label = f.AddLabel(f.Detail, QStringLiteral("N"), count, 200, 0);
    int prints = 0;
    if (fault == QLatin1String("label"))
        label->Hook = [&prints](TTestLabel*) {
            if (++prints == 30)
                throw Exception(QStringLiteral("The label fails on row 30"));
        };
    // as docs/first-report.md has it
    Application().OnException = [](TPersistent*, const Exception&) {};
    try {
        f.Report->Run();
    } catch (const Exception&) {
    }
    for (const QString& problem : f.Report->RunProblems())
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    return f.Report->RunProblems().isEmpty() ? 0 : 1;
}

// Returns the SHA-256 of the file as hex, or an empty array when the file cannot be opened.
QByteArray Digest(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace

TEST(OwnFileProgram, AFailedRunLeavesTheEarlierPageFile)
{
    // Child mode is entered when KIV_OWNFILE_OUT is set. stderr is flushed by hand because _Exit
    // ends the process without flushing stdio or running the rest of the test framework.
    if (qEnvironmentVariableIsSet("KIV_OWNFILE_OUT")) {
        const int rc = OwnFileProgram();
        std::fflush(stderr);
        std::_Exit(rc);
    }
    // The temporary directory is created under KIV_TEST_TMP when that is set, and under the system
    // temp path otherwise.
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("own-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("orders.db"));
    QString sql = QStringLiteral("CREATE TABLE orders(Id INTEGER, Name TEXT);");
    for (int i = 1; i <= 60; ++i)
        sql += QStringLiteral("INSERT INTO orders VALUES(%1, 'Order %1');").arg(i);
    int rc = -1;
    RunProgram(QStringLiteral("sqlite3"), {db, sql}, &rc);
    ASSERT_EQ(rc, 0);
    const QString out = dir.filePath(QStringLiteral("orders.kiv"));
    auto run = [&](const QString& fault) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("KIV_OWNFILE_DB"), db);
        env.insert(QStringLiteral("KIV_OWNFILE_OUT"), out);
        env.insert(QStringLiteral("KIV_OWNFILE_FAULT"), fault);
        // Starts this same binary filtered to this test, with the variables above, so the child
        // takes the branch at the top.
        return RunHeadless(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--gtest_filter=OwnFileProgram.AFailedRunLeavesTheEarlierPageFile")}, env);
    };
    // A clean run comes first: it writes the page file of at least three pages, whose digest every
    // failing run must leave unchanged.
    const TProgramResult good = run(QString());
    ASSERT_EQ(good.exitCode, 0) << good.errLines.join(u'\n').toStdString();
    const auto pages = TextsOf(ReadPages(out));
    ASSERT_GE(pages.size(), 3u);
    const QByteArray before = Digest(out);
    struct Case {
        const char* Fault;
        const char* Says;
    };
    const Case cases[] = {
        {"query", "no such table: ordrs"},
        {"database", "/nonexistent/orders.db"},
        {"server", "Cannot connect to QPSQL kiv@127.0.0.1:1/none"},
        {"password", "Cannot connect to QPSQL"},
        {"label", "The label fails on row 30"},
    };
    // The server case needs the QPSQL driver. The password case also needs a live server named in
    // KIV_PG_URL; otherwise these cases are skipped.
    const bool driver = QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"));
    const bool live = driver && !qEnvironmentVariableIsEmpty("KIV_PG_URL");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fault);
        // without the PostgreSQL driver, or without a server (scripts/pg-start.sh)
        if ((qstrcmp(c.Fault, "server") == 0 && !driver) || (qstrcmp(c.Fault, "password") == 0 && !live))
            continue;
        const TProgramResult r = run(QString::fromLatin1(c.Fault));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.errLines.join(u'\n').contains(QLatin1String(c.Says))) << r.errLines.join(u'\n').toStdString();
        // After each failure, the file is byte for byte the same, and the directory holds only the
        // database and the page file.
        EXPECT_EQ(Digest(out), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("orders.db"),
                                                                                      QStringLiteral("orders.kiv")}));
    }
}
