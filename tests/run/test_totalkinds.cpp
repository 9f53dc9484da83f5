// What a total makes of values of another kind than its column's: a
// fraction in a column typed as integer is printed and added as it is, a
// value that is not of its column's kind is left out, and text (a column of
// as much text as numbers, a column cast to text) fails the run naming the
// total, the field, the data set and the record.
#include "support/RunTestUtil.h"

#include "platform/data/QtSqlDataSet.h"
#include "platform/data/SQLiteDataSet.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// A run over Data (the fixture's CSV, or SQLite when Sql is given, read by
// the SQLite data set or through Qt SQL): the
// detail prints AmountVar ("0.##") beside the name, the report footer the
// total's figures of Types ("0.00").
struct TKindsRun {
    TReportFixture f;
    TRunOutcome outcome;
    QStringList detail;  // the amounts printed, row by row
    QStringList footer;  // the texts after "RF"

    TKindsRun(const QString& csv, const QString& sql, std::initializer_list<TZeqTotalType> types, bool qtSql = false,
              const QString& table = QStringLiteral("CREATE TABLE t(name TEXT, qty INTEGER, discount REAL);"
                                                    "INSERT INTO t VALUES ('N1', 1, NULL), ('N2', 2.5, 2.5), ('N3', 3, 4);"))
        : f(csv)
    {
        if (!sql.isEmpty()) {
            const QString db = f.Dir.filePath(QStringLiteral("kinds.db"));
            QProcess p;
            p.start(QStringLiteral("sqlite3"), {db, table});
            p.waitForFinished(-1);
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            if (qtSql) {
                auto data = new TQtSqlDataSet(f.Form);
                data->SetName(QStringLiteral("Orders"));
                data->SetDriverName(QStringLiteral("QSQLITE"));
                data->SetDatabaseName(db);
                data->SetSQL(sql);
                f.Source->SetDataSet(data);
            } else {
                auto data = new TSQLiteDataSet(f.Form);
                data->SetName(QStringLiteral("Orders"));
                data->SetDatabaseName(db);
                data->SetSQL(sql);
                f.Source->SetDataSet(data);
            }
        }
        auto amount = f.AddField(QStringLiteral("AmountVar"), QStringLiteral("Amount"));
        auto label = new TZeqvarlabel(f.Form);
        label->SetParent(f.Detail);
        label->SetBounds(200, 0, 90, 16);
        label->SetVariable(amount);
        label->DataFormat().SetDisplayFormat(QStringLiteral("0.##"));
        auto total = f.AddTotal(QStringLiteral("AmountTotal"), amount);
        int left = 10;
        for (TZeqTotalType type : types) {
            f.AddTotalLabel(f.Foot, total, type, TRect{left, 0, left + 60, 16}, QStringLiteral("0.00"));
            left += 60;
        }
        outcome = RunCollecting(f);
        if (QFile::exists(f.FileName()))
            for (const TReadPage& page : ReadPages(f.FileName()))
                for (const TPageItem& i : page.Items)
                    if (i.Kind == QLatin1String("Text") && i.X >= 240)
                        detail << i.Text;
        const qsizetype rf = outcome.Texts.indexOf(QLatin1String("RF"));
        if (rf >= 0)
            footer = outcome.Texts.mid(rf + 1, qsizetype(types.size()));
    }
};

} // namespace

// SQLite keeps a fraction in an INTEGER column, and an expression is typed
// by its first row: either way the fraction prints and adds up.
TEST(TotalKinds, AFractionInAnIntegerColumnPrintsAndAddsUp)
{
    const struct {
        const char* name;
        const char* sql;
        const char* detail;
        QStringList footer;  // sum and maximum
    } cases[] = {
        {"an INTEGER column", "SELECT name AS Name, qty AS Amount FROM t ORDER BY rowid", "1 2.5 3", {"6.50", "3.00"}},
        {"an expression whose first row is whole",
         "SELECT name AS Name, coalesce(discount, 0) AS Amount FROM t ORDER BY rowid", "0 2.5 4", {"6.50", "4.00"}},
    };
    for (const auto& c : cases)
        for (bool qtSql : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (qtSql ? " through Qt SQL" : ""));
            TKindsRun run(QString(), QString::fromLatin1(c.sql), {ttSum, ttMax}, qtSql);
            EXPECT_TRUE(run.outcome.Errors.isEmpty()) << run.outcome.Errors.join(u'\n').toStdString();
            EXPECT_EQ(run.detail.join(u' ').toStdString(), c.detail);
            EXPECT_EQ(run.footer, c.footer);
        }
}

// A value that is not of its column's kind (text in an integer column, a
// cell of text among numbers) prints as it was read and is left out of every
// figure, with one problem naming the column.
TEST(TotalKinds, AValueNotOfItsColumnsKindIsLeftOutOfEveryFigure)
{
    const QString table = QStringLiteral("CREATE TABLE t(name TEXT, qty INTEGER);"
                                         "INSERT INTO t VALUES ('N1', 1), ('N2', 'abc'), ('N3', 3);");
    const QString sql = QStringLiteral("SELECT name AS Name, qty AS Amount FROM t ORDER BY rowid");
    const struct {
        const char* name;
        QString csv;
        QString sql;
        bool qtSql;
    } cases[] = {
        {"CSV", QStringLiteral("Name,Amount\nN1,1\nN2,abc\nN3,3\n"), QString(), false},
        {"SQLite", QString(), sql, false},
        {"Qt SQL", QString(), sql, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKindsRun run(c.csv, c.sql, {ttCount, ttMin, ttAverage, ttSum, ttMax}, c.qtSql, table);
        EXPECT_EQ(run.footer, QStringList({"2.00", "1.00", "2.00", "4.00", "3.00"}));
        EXPECT_EQ(run.detail.mid(0, 3).join(u' ').toStdString(), "1 abc 3");
        const QStringList& problems = run.f.Report->RunProblems();
        ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
        EXPECT_TRUE(problems[0].contains(QLatin1String("Amount")) && problems[0].contains(QLatin1String("abc")) &&
                    problems[0].contains(QLatin1String("left out")))
            << problems[0].toStdString();
    }
}

// Text where a total needs numbers is a problem of the run, named with the
// value, the field, its data set and the record; the figure prints nothing.
// A count of text is no problem, and a number in exponent form is a number.
TEST(TotalKinds, TextInATotalFailsTheRunNamingTheRecord)
{
    const struct {
        const char* name;
        const char* csv;  // the fixture's data when no SQL is given
        const char* sql;
        std::initializer_list<TZeqTotalType> types;
        const char* problem;  // none when the run must succeed
        QStringList footer;
    } cases[] = {
        {"cells that are no numbers", "Name,Amount\nN1,12.5\nN2,7\nN3,n/a\nN4,none\n", nullptr, {ttSum},
         "Total AmountTotal adds up AmountVar, which reads Amount of data set Data: text, not numbers (\"n/a\" in record 3)",
         {}},
        {"a column cast to text", nullptr, "SELECT name AS Name, CAST(qty AS TEXT) AS Amount FROM t ORDER BY rowid",
         {ttAverage}, "Total AmountTotal adds up AmountVar, which reads Amount of data set Orders: text, not numbers (\"1\" in record 1)",
         {}},
        {"only counted", "Name,Amount\nN1,12.5\nN2,n/a\n", nullptr, {ttCount}, nullptr, {"2.00"}},
        {"exponent form", "Name,Amount\nN1,9.57e-4\nN2,1.5E+1\nN3,2\n", nullptr, {ttSum}, nullptr, {"17.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKindsRun run(c.csv ? QString::fromLatin1(c.csv) : QString(), c.sql ? QString::fromLatin1(c.sql) : QString(),
                      c.types);
        const QStringList& problems = run.f.Report->RunProblems();
        if (c.problem) {
            EXPECT_EQ(problems, QStringList({QString::fromLatin1(c.problem)}));
            for (const QString& t : run.footer)
                EXPECT_TRUE(t.isEmpty() || !t.front().isDigit()) << t.toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
            EXPECT_EQ(run.footer, c.footer);
        }
    }
}

// Figures of a column whose values are decimals stay exact, a fraction in an
// integer column included: the report's sum after a fraction and large whole
// numbers prints every digit, as the whole numbers alone do, and an average
// of cents rounds half away from zero.
TEST(TotalKinds, FiguresAfterAFractionStayExact)
{
    const QString table = QStringLiteral(
        "CREATE TABLE t(name TEXT, qty INTEGER, price REAL);"
        "INSERT INTO t VALUES ('N1', 2.5, 0.01), ('N2', 4000000000000000000, 0.02), ('N3', 4000000000000000000, 0.03);");
    const struct {
        const char* name;
        const char* sql;
        QStringList footer;  // sum and average
    } cases[] = {
        {"an INTEGER column", "SELECT name AS Name, qty AS Amount FROM t ORDER BY rowid",
         {"8000000000000000002.50", "2666666666666666667.50"}},
        {"a REAL column", "SELECT name AS Name, price AS Amount FROM t ORDER BY rowid", {"0.06", "0.02"}},
        {"cents to average", "SELECT name AS Name, price AS Amount FROM t WHERE rowid < 3 ORDER BY rowid",
         {"0.03", "0.02"}},
    };
    for (const auto& c : cases)
        for (bool qtSql : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (qtSql ? " through Qt SQL" : ""));
            TKindsRun run(QString(), QString::fromLatin1(c.sql), {ttSum, ttAverage}, qtSql, table);
            EXPECT_TRUE(run.outcome.Errors.isEmpty()) << run.outcome.Errors.join(u'\n').toStdString();
            EXPECT_EQ(run.footer, c.footer);
        }
}
