// Figures from SQLite that are not in the data never print: a total that
// leaves the range of its numbers is an error naming the total (never
// "INF", "NAN" or a wrapped figure), and a value of another kind in a
// column without a declared type is reported with the column's name and
// printed as it was read.
#include "support/RunTestUtil.h"

#include "platform/data/SQLiteDataSet.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

TEST(SQLiteFigures, ATotalBeyondItsRangeIsAnErrorNamingIt)
{
    const struct {
        const char* name;
        const char* type;    // declared type of the column
        const char* values;  // SQL values of the rows
        const char* total;   // printed total, or none when the run must fail
    } cases[] = {
        {"two huge floats", "REAL", "(1e308), (1e308)", nullptr},
        {"an infinite value", "REAL", "(1), (9e999)", nullptr},
        {"infinities of both signs", "REAL", "(9e999), (-9e999)", nullptr},
        {"huge values that cancel", "REAL", "(1e308), (-1e308), (5)", "5.00"},
        {"currency past 64 bits", "MONEY", "(900000000000000), (900000000000000)", nullptr},
        {"currency within range", "MONEY", "(900000000000), (-899999999999), (0.25)", "1.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReportFixture f;
        const QString db = f.Dir.filePath(QStringLiteral("range.db"));
        QProcess p;
        p.start(QStringLiteral("sqlite3"),
                {db, QStringLiteral("CREATE TABLE t(amount %1); INSERT INTO t VALUES %2;")
                         .arg(QLatin1String(c.type), QLatin1String(c.values))});
        p.waitForFinished(-1);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        auto data = new TSQLiteDataSet(f.Form);
        data->SetDatabaseName(db);
        data->SetSQL(QStringLiteral("SELECT 'N' || rowid AS Name, amount AS Amount FROM t ORDER BY rowid"));
        f.Source->SetDataSet(data);
        auto amount = f.AddField(QStringLiteral("AmountVar"), QStringLiteral("Amount"));
        auto total = new TZeqTotalvar(f.Form);
        total->SetName(QStringLiteral("AmountTotal"));
        total->SetParent(f.Page);
        total->SetVariable(amount);
        total->SetUpdateLevel(f.Detail->UpdateLevel());
        auto sum = new TZeqTotalvarLabel(f.Form);
        sum->SetParent(f.Foot);
        sum->SetBounds(100, 0, 190, 16);
        sum->SetTotalVariable(total);
        sum->DataFormat().SetDisplayFormat(QStringLiteral("0.00"));
        const auto [errors, texts] = RunCollecting(f);
        for (const QString& t : texts)
            EXPECT_FALSE(t.contains(QLatin1String("INF")) || t.contains(QLatin1String("NAN"))) << t.toStdString();
        if (c.total) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
            EXPECT_TRUE(texts.contains(QLatin1String(c.total))) << texts.join(u' ').toStdString();
        } else {
            ASSERT_FALSE(errors.isEmpty()) << texts.join(u' ').toStdString();
            EXPECT_TRUE(errors.join(u'\n').contains(QLatin1String("AmountTotal"))) << errors.join(u'\n').toStdString();
        }
    }
}

// A column without a declared type (an expression) takes its kind from its
// first value; a later value of another kind is reported once and printed
// as it was read, never as a made-up number.
TEST(SQLiteFigures, AnUndeclaredColumnNeverPrintsAMadeUpNumber)
{
    const struct {
        const char* name;
        const char* expression;  // of rowid 1 to 3
        const char* printed;     // the texts of the column, joined
        bool reported;
        const char* format = nullptr;  // the label's display format
    } cases[] = {
        {"integers then text", "CASE rowid WHEN 2 THEN 'abc' ELSE rowid * 10 END", "10 abc 30", true},
        {"floats then text", "CASE rowid WHEN 3 THEN 'x' ELSE rowid + 0.5 END", "1.5 2.5 x", true},
        {"text then numbers", "CASE rowid WHEN 1 THEN 'a' ELSE rowid END", "a 2 3", false},
        {"integers throughout", "rowid * 7", "7 14 21", false},
        // typed by the first value that is not NULL: numbers, formatted as numbers
        {"NULL then numbers", "CASE rowid WHEN 1 THEN NULL ELSE rowid + 0.65 END", "2.65 3.65", false,
         "#,##0.00"},
        {"NULL throughout", "NULL", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReportFixture f;
        const QString db = f.Dir.filePath(QStringLiteral("kinds.db"));
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {db, QStringLiteral("CREATE TABLE t(name TEXT); INSERT INTO t VALUES ('N1'), ('N2'), ('N3');")});
        p.waitForFinished(-1);
        ASSERT_EQ(p.exitCode(), 0);
        auto data = new TSQLiteDataSet(f.Form);
        data->SetDatabaseName(db);
        data->SetSQL(QStringLiteral("SELECT name AS Name, %1 AS Value FROM t ORDER BY rowid").arg(QLatin1String(c.expression)));
        f.Source->SetDataSet(data);
        auto value = f.AddField(QStringLiteral("ValueVar"), QStringLiteral("Value"));
        auto label = new TZeqvarlabel(f.Form);
        label->SetParent(f.Detail);
        label->SetBounds(120, 0, 150, 16);
        label->SetVariable(value);
        label->DataFormat().SetSuppressNulls(true);
        if (c.format)
            label->DataFormat().SetDisplayFormat(QString::fromLatin1(c.format));
        TShownErrorList shown;
        const auto pages = f.Run();
        QStringList printed;
        for (const TReadPage& pg : pages)
            for (const TPageItem& i : pg.Items)
                if (i.Kind == QLatin1String("Text") && i.X >= 150 && !i.Text.isEmpty())
                    printed << i.Text;
        EXPECT_EQ(printed.join(u' ').toStdString(), c.printed);
        EXPECT_EQ(shown.Messages.size(), c.reported ? 1 : 0) << shown.Messages.join(u'\n').toStdString();
        if (c.reported && !shown.Messages.isEmpty()) {
            EXPECT_TRUE(shown.Messages[0].contains(QLatin1String("Value"))) << shown.Messages[0].toStdString();
        }
    }
}
