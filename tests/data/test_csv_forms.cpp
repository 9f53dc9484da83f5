// CSV files as people write them, under the sales form run by kivform: no
// types in the header, commas or semicolons, decimal points or commas, ISO
// or the locale's dates. The totals are the ones sqlite3 adds up over the
// same rows; a total of a text column (as many cells of text as numbers) is
// refused by name.
#include "SalesCheck.h"
#include "common/SampleDb.h"
#include "support/PrinterTestSupport.h"
#include "support/RunTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The two placeholders are filled by Export with the SQL for the date and the amount columns, so
// the cases differ only in how those two columns are written. Ordering by region name and order id
// gives every export the same rows in the same order.
const char* const Select =
    "SELECT r.name AS Region, c.name AS Customer, o.id AS OrderNo, %1 AS OrderDate, o.product AS Product, "
    "%2 AS Amount, c.notes AS Notes FROM orders o JOIN customers c ON c.id = o.customer_id "
    "JOIN regions r ON r.id = c.region_id ORDER BY r.name, o.id";

// Each test gets its own temporary folder holding a sample database and a copy of the sales form
// whose Orders data set is a TMemDataSet, so kivform fills it from the file given with --csv.
class CsvForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // 200 orders: the date check below expects exactly 200 printed dates, one per order.
        kiv::examples::CreateSampleDatabase(Path("s.db"), 200);
        // the sales form over a CSV data set
        QFile in(QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QString form = QString::fromUtf8(in.readAll());
        // The lazy match with DotMatchesEverythingOption runs from the SQLite data set's header to
        // the first line that is exactly two spaces and "end". That is the object's own end, so
        // its properties go with it, and deeper nested "end" lines with more indentation do not
        // stop it.
        static const QRegularExpression set(QStringLiteral("object Orders: TSQLiteDataSet\\n.*?\\n  end\\n"),
                                            QRegularExpression::DotMatchesEverythingOption);
        // If the example form's layout changes, the test fails here instead of running the form
        // against SQLite.
        ASSERT_TRUE(form.contains(set));
        form.replace(set, QStringLiteral("object Orders: TMemDataSet\n  end\n"));
        QFile out(Path("csv.kfm"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(form.toUtf8());
    }
    QString Path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }
    // The rows of the sample through sqlite3, written as CSV with Options.
    void Export(const char* file, const QStringList& options, const QString& date, const QString& amount)
    {
        int rc = -1;
        const QString csv = kivtest::RunProgram(QStringLiteral("sqlite3"),
                                                QStringList{QStringLiteral("-header"), QStringLiteral("-csv")} << options << Path("s.db")
                                                    << QString::fromLatin1(Select).arg(date, amount),
                                                &rc);
        ASSERT_EQ(rc, 0);
        QFile f(Path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv.toUtf8());
    }
    // Each region's sum and then the grand total, printed with two decimals and passed through
    // Money so they read like the report's totals. For example, 1234.5 becomes "1234.50" and then
    // "1,234.50".
    QStringList SqliteTotals()
    {
        QStringList totals;
        int rc = -1;
        const QString out = kivtest::RunProgram(
            QStringLiteral("sqlite3"),
            {Path("s.db"), QStringLiteral("SELECT printf('%.2f', sum(o.amount)) FROM orders o JOIN customers c ON c.id = "
                                          "o.customer_id GROUP BY c.region_id UNION ALL SELECT printf('%.2f', sum(amount)) "
                                          "FROM orders")},
            &rc);
        EXPECT_EQ(rc, 0);
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
            totals << kivtest::Money(line);
        return totals;
    }
    // Every run writes to the same out.kiv, so each case reads only its own pages after
    // overwriting the previous case's.
    kivtest::TProgramResult Run(const char* csv, const QStringList& extra = {})
    {
        const QString kivform = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/kivform"));
        return kivtest::RunHeadless(kivform, QStringList{Path("csv.kfm"), QStringLiteral("--csv"), Path(csv),
                                                         QStringLiteral("--out"), Path("out.kiv")} << extra);
    }
    // The base folder is KIV_TEST_TMP if set, else the system temp folder. QTemporaryDir replaces
    // the XXXXXX and removes the folder when the fixture is destroyed.
    QTemporaryDir FDir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("csv-XXXXXX"))};
};

} // namespace

TEST_F(CsvForms, UntypedColumnsGiveTheTotalsSqliteGives)
{
    // The semicolon case writes month/day/year dates and decimal commas. The tab case writes
    // amounts as sqlite3 prints them, without fixed decimals. The exponent case writes, for
    // example, 1234.5 as 1.23450000e+03.
    struct Case {
        const char* File;
        QStringList Options;
        const char* Date;
        const char* Amount;
    } cases[] = {
        {"plain.csv", {}, "o.order_date", "printf('%.2f', o.amount)"},
        {"semicolon.csv", {"-separator", ";"}, "strftime('%m/%d/%Y', o.order_date)", "replace(printf('%.2f', o.amount), '.', ',')"},
        {"tab.csv", {"-separator", "\t"}, "o.order_date", "o.amount"},
        {"exponent.csv", {}, "o.order_date", "printf('%.8e', o.amount)"},
    };
    const QStringList totals = SqliteTotals();
    // Seven lines: one total per region plus the grand total from the UNION ALL.
    ASSERT_EQ(totals.size(), 7);
    for (const Case& c : cases) {
        Export(c.File, c.Options, QString::fromLatin1(c.Date), QString::fromLatin1(c.Amount));
        const kivtest::TProgramResult r = Run(c.File);
        ASSERT_EQ(r.exitCode, 0) << c.File << ": " << r.errLines.join(u'\n').toStdString();
        QStringList texts;
        // Texts of all pages go into one list, so a total may appear on any page.
        for (const QStringList& page : kivtest::TextsOf(kivtest::ReadPages(Path("out.kiv"))))
            texts << page;
        for (const QString& total : totals)
            EXPECT_TRUE(texts.contains(total)) << c.File << ": no total " << total.toStdString();
        // the dates are dates, whatever their form: printed as the form prints dates
        static const QRegularExpression date(QStringLiteral("^[1-9]\\d?/[1-9]\\d?/2026$"));
        EXPECT_EQ(texts.filter(date).size(), 200) << c.File;
    }
}

TEST_F(CsvForms, ATotalOfATextColumnIsRefusedByName)
{
    // Even order ids become 'n/a' and odd ones keep their amounts, so about half the cells of
    // Amount are text.
    Export("text.csv", {}, QStringLiteral("o.order_date"),
           QStringLiteral("CASE WHEN o.id % 2 = 0 THEN 'n/a' ELSE printf('%.2f', o.amount) END"));
    const kivtest::TProgramResult r = Run("text.csv");
    EXPECT_EQ(r.exitCode, 1);
    // Exactly one error line, which names the total, the variable, the field and the data set.
    ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
    EXPECT_TRUE(r.errLines[0].contains(QLatin1String("Total AmountTotal adds up AmountVar, which reads Amount of data set Orders: text")) &&
                r.errLines[0].contains(QLatin1String("not numbers")))
        << r.errLines[0].toStdString();
}

// A CSV file that cannot be read is named in every line that says why.
TEST_F(CsvForms, EveryBrokenCsvFileIsNamed)
{
    // Each file breaks one rule: an unclosed quote, text after a closing quote, a row with an
    // extra field, an unknown column type, a repeated column name, an empty column name, no bytes
    // at all, and bytes that are not UTF-8.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } files[] = {
        {"unclosed.csv", "Region,Amount\nNorth,\"12\n"},
        {"after-quote.csv", "Region,Amount\n\"North\"x,12\n"},
        {"fields.csv", "Region,Amount\nNorth,12,13\n"},
        {"type.csv", "Region:Blob,Amount\nNorth,12\n"},
        {"twice.csv", "Region,Region\nNorth,South\n"},
        {"nameless.csv", "Region,,Amount\nNorth,x,12\n"},
        {"empty.csv", ""},
        {"latin1.csv", "Region,Amount\nM\xe4lm\xf6,12\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        QFile out(Path(f.Name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.Bytes);
        out.close();
        const kivtest::TProgramResult r = Run(f.Name);
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_FALSE(r.errLines.isEmpty());
        // Every line, not just the first, has to name the file.
        for (const QString& line : r.errLines)
            EXPECT_TRUE(line.contains(QLatin1String(f.Name))) << line.toStdString();
    }
}
