// kivform on a designed form (a group by region, the amount in the detail,
// its totals in the footers) over data that does not fit the form: a field
// the data lacks and a value that is not of its column's kind each give one
// problem; exact decimals from PostgreSQL print exactly.
#include "support/PrinterTestSupport.h"
#include "support/RunTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// The footers' total labels print the count, minimum, average and sum of
// the amounts.
QString WithFigures(QString form)
{
    const QString sum = QStringLiteral("          TotalVariable = TotalOfAmount\n");
    qsizetype at = 0;
    while ((at = form.indexOf(sum, at)) >= 0) {
        const qsizetype end = form.indexOf(QStringLiteral("        end\n"), at) + 12;
        const QString label = form.mid(form.lastIndexOf(QStringLiteral("        object TZeqTotalvarLabel"), at),
                                       end - form.lastIndexOf(QStringLiteral("        object TZeqTotalvarLabel"), at));
        QString more;
        int left = 420;
        for (const char* type : {"ttCount", "ttMin", "ttAverage"}) {
            QString l = label;
            l.replace(QStringLiteral("Left = 300"), QStringLiteral("Left = %1").arg(left));
            l.replace(sum, sum + QStringLiteral("          TotalType = %1\n").arg(QLatin1String(type)));
            more += l;
            left += 110;
        }
        form.insert(end, more);
        at = end + more.size();
    }
    return form;
}

class ValueKinds : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    // The designed form reading Select from its data set (a CSV data set
    // when Csv is set), edited by Edit.
    QString Form(const QString& select, bool csv, const std::function<QString(QString)>& edit = {})
    {
        QString text = WithFigures(ReadText(QStringLiteral(KIV_FIXTURES "/forms/region-totals.kfm")));
        const qsizetype from = text.indexOf(QStringLiteral("  object Orders: TSQLiteDataSet"));
        const qsizetype to = text.indexOf(QStringLiteral("  end\n"), from) + 6;
        text.replace(from, to - from,
                     csv ? QStringLiteral("  object Orders: TMemDataSet\n  end\n")
                         : QStringLiteral("  object Orders: TSQLiteDataSet\n    SQL = '%1'\n  end\n").arg(select));
        if (edit)
            text = edit(text);
        const QString file = Path(QStringLiteral("form.kfm"));
        WriteText(file, text);
        return file;
    }
    QString Sqlite(const QString& sql)
    {
        const QString db = Path(QStringLiteral("data.db"));
        QFile::remove(db);
        int rc = -1;
        RunProgram(QStringLiteral("sqlite3"), {db, sql}, &rc);
        EXPECT_EQ(rc, 0);
        return db;
    }
    QString Csv(const QString& text)
    {
        const QString file = Path(QStringLiteral("data.csv"));
        WriteText(file, text);
        return file;
    }
    TProgramResult Run(const QString& form, const QStringList& data)
    {
        QFile::remove(Out());
        return RunHeadless(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/kivform")),
                           QStringList{form, QStringLiteral("--out"), Out()} + data);
    }
    QString Out() const { return Path(QStringLiteral("r.kiv")); }
    QTemporaryDir FDir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kinds-XXXXXX"))};
};

const char* const SqlRows = "CREATE TABLE t(Region TEXT, Customer TEXT, OrderNo INTEGER, Amount INTEGER);"
                         "INSERT INTO t VALUES ('A', 'c1', 1, 1), ('A', 'c2', 2, 'abc'), ('A', 'c3', 3, 3);";
const char* const Select = "SELECT Region, Customer, OrderNo, Amount FROM t ORDER BY OrderNo";
const char* const CsvRows = "Region,Customer,OrderNo,Amount\nA,c1,1,1\nA,c2,2,abc\nA,c3,3,3\n";

} // namespace

// Each cause is one problem on stderr: a misspelt field is not also blamed
// for the text its variable prints, nor a missing CSV column, and a value
// not of its column's kind is named once.
TEST_F(ValueKinds, EachCauseIsOneProblem)
{
    const QString missing =
        QStringLiteral("kivform: Variable ordersAmountVar reads the field Amout, which data set Orders does not have");
    const auto misspell = [](QString t) {
        return t.replace(QStringLiteral("DataField = 'Amount'"), QStringLiteral("DataField = 'Amout'"));
    };
    struct Case {
        const char* Name;
        bool Csv;
        std::function<QString(QString)> Edit;
        QString Data;
        QString Says;  // the one line, or what it holds
        bool Exact;
    };
    const Case cases[] = {
        {"misspelt field", false, misspell, QString::fromLatin1(SqlRows), missing, true},
        {"missing CSV column", true, misspell, QString::fromLatin1(CsvRows), missing, true},
        {"text in an integer column", false, {}, QString::fromLatin1(SqlRows), QStringLiteral("left out"), false},
        {"text among numbers in CSV", true, {}, QString::fromLatin1(CsvRows), QStringLiteral("left out"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString form = Form(QString::fromLatin1(Select), c.Csv, c.Edit);
        const TProgramResult r = Run(form, c.Csv ? QStringList{QStringLiteral("--csv"), Csv(c.Data)}
                                                 : QStringList{QStringLiteral("--database"), Sqlite(c.Data)});
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
        if (c.Exact)
            EXPECT_EQ(r.errLines[0], c.Says);
        else
            EXPECT_TRUE(r.errLines[0].contains(c.Says) && r.errLines[0].contains(QLatin1String("abc")))
                << r.errLines[0].toStdString();
    }
}

// PostgreSQL's numeric values print as the server holds them: the average
// of 0.01 and 0.02 is 0.015, which rounds half away from zero, and a value
// of 21 digits prints every digit, without an exponent.
TEST_F(ValueKinds, PostgresNumericsPrintExactly)
{
    const QString url = qEnvironmentVariable("KIV_PG_URL");
    if (url.isEmpty() || !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        GTEST_SKIP() << "no PostgreSQL server: eval \"$(scripts/pg-start.sh build)\" starts one";
    const QString select =
        QStringLiteral("SELECT * FROM (VALUES (''A'', ''c1'', 1, 0.01::numeric), (''A'', ''c2'', 2, 0.02::numeric), "
                       "(''B'', ''c3'', 3, 12345678901234567.8901::numeric)) AS t(Region, Customer, OrderNo, Amount) "
                       "ORDER BY OrderNo");
    const auto qtSql = [](QString t) {
        return t.replace(QStringLiteral("object Orders: TSQLiteDataSet"), QStringLiteral("object Orders: TQtSqlDataSet"))
            .replace(QStringLiteral("DataFormat.DisplayFormat = '0.00'\n        end\n      end\n      object DetailLevel"),
                     QStringLiteral("DataFormat.DisplayFormat = '#,##0.0000'\n        end\n      end\n      object DetailLevel"));
    };
    const TProgramResult r = Run(Form(select, false, qtSql), {QStringLiteral("--database"), url});
    ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    QStringList texts;
    for (const QStringList& page : TextsOf(ReadPages(Out())))
        texts << page;
    const QString all = texts.join(u' ');
    // detail amounts, then each footer: sum, count, minimum, average
    EXPECT_TRUE(all.contains(QLatin1String("0.0100 ")) && all.contains(QLatin1String("0.0200 ")) &&
                all.contains(QLatin1String("12,345,678,901,234,567.8901")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String("Region total 0.03 2.00 0.01 0.02"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String("Region total 12345678901234567.89 1.00 12345678901234567.89 12345678901234567.89")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String("Grand total 12345678901234567.92 3.00 0.01 4115226300411522.64")))
        << all.toStdString();
}

// A date pattern on a column of text: ISO dates print in the pattern; a text
// that is no date prints as it is and fails the run naming the label and
// the value, never printing the pattern.
TEST_F(ValueKinds, ADatePatternOnTextPrintsTheDates)
{
    const auto datePattern = [](QString t) {
        return t.replace(QStringLiteral("          Variable = ordersCustomerVar\n"),
                         QStringLiteral("          Variable = ordersCustomerVar\n          DataFormat.DisplayFormat = 'mmm d, yyyy'\n"));
    };
    const auto rows = [](const char* second) {
        return QStringLiteral("CREATE TABLE t(Region TEXT, Customer TEXT, OrderNo INTEGER, Amount INTEGER);"
                              "INSERT INTO t VALUES ('A', '2026-07-05', 1, 1), ('A', '%1', 2, 2);")
            .arg(QLatin1String(second));
    };
    {
        SCOPED_TRACE("ISO dates and date-times");
        const TProgramResult r = Run(Form(QString::fromLatin1(Select), false, datePattern),
                                     {QStringLiteral("--database"), Sqlite(rows("2026-12-31 18:00"))});
        ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
        QStringList texts;
        for (const QStringList& page : TextsOf(ReadPages(Out())))
            texts << page;
        EXPECT_TRUE(texts.contains(QLatin1String("Jul 5, 2026")) && texts.contains(QLatin1String("Dec 31, 2026")))
            << texts.join(u' ').toStdString();
    }
    {
        SCOPED_TRACE("a text that is no date");
        const TProgramResult r = Run(Form(QString::fromLatin1(Select), false, datePattern),
                                     {QStringLiteral("--database"), Sqlite(rows("soon"))});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.errLines, QStringList(QStringLiteral(
                                  "kivform: The label of ordersCustomerVar prints \"soon\", which is no date or time for "
                                  "its pattern mmm d, yyyy")));
    }
}
