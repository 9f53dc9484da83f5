// Integers beyond 32 bits from SQLite keep every digit through a variable
// label, each display format and a total.
#include "support/RunTestUtil.h"

#include "platform/data/SQLiteDataSet.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqData.h"
#include "report/ZeqVar.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// A database with one table t(name TEXT, n INTEGER) of the given values.
QString MakeDatabase(const QTemporaryDir& dir, const std::vector<int64_t>& values)
{
    // Builds one script of CREATE and one INSERT per value, naming the rows N1, N2 and so on, and
    // runs the sqlite3 command-line tool on it. For example, {5000000000} gives "INSERT INTO t
    // VALUES('N1', 5000000000);". The exit check does not stop the test, so the path is returned
    // either way.
    const QString db = dir.filePath(QStringLiteral("big.db"));
    QString sql = QStringLiteral("CREATE TABLE t(name TEXT, n INTEGER);");
    int i = 0;
    for (int64_t v : values)
        sql += QStringLiteral("INSERT INTO t VALUES('N%1', %2);").arg(++i).arg(v);
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, sql});
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return db;
}

// One display setup for the label, and the text expected for the first row's value.
struct TFormatCase {
    const char* DisplayFormat;
    TFloatFormat FloatFormat;
    int Digits;
    const char* Want;  // of 5000000000
};

} // namespace

TEST(LargeIntegers, EveryDigitThroughLabelsFormatsAndTotals)
{
    // The values lie just past 32-bit limits: 2^31, -2^31 - 1 and 2^32. 9007199254740993 is 2^53 +
    // 1, which a double rounds to 2^53, so a conversion through floating point would change its
    // last digit.
    const std::vector<int64_t> values{5000000000LL, 2147483648LL, -2147483649LL, 4294967296LL, 9007199254740993LL};
    const TFormatCase formats[] = {
        {"", ffGeneral, 2, "5000000000"},
        {"#,##0", ffGeneral, 2, "5,000,000,000"},
        {"0.00", ffGeneral, 2, "5000000000.00"},
        {"", ffFixed, 2, "5000000000.00"},
        {"", ffNumber, 0, "5,000,000,000"},
    };
    // Each format gets a fresh fixture and database, so no state is carried from one case to the
    // next.
    for (const TFormatCase& c : formats) {
        SCOPED_TRACE(c.Want);
        TReportFixture f;
        auto data = new TSQLiteDataSet(f.Form);
        data->SetDatabaseName(MakeDatabase(f.Dir, values));
        data->SetSQL(QStringLiteral("SELECT name AS Name, n AS N FROM t ORDER BY rowid"));
        f.Source->SetDataSet(data);
        auto n = f.AddField(QStringLiteral("NVar"), QStringLiteral("N"));
        auto label = new TZeqvarlabel(f.Form);
        label->SetParent(f.Detail);
        label->SetBounds(60, 0, 230, 16);
        label->SetVariable(n);
        label->DataFormat().SetDisplayFormat(QString::fromLatin1(c.DisplayFormat));
        label->DataFormat().SetFloatFormat(c.FloatFormat);
        label->DataFormat().SetDigits(c.Digits);
        TShownErrorList shown;
        const auto pages = f.Run();
        QStringList texts;
        // Keeps only texts that start with a digit or '-', which are the printed numbers; exactly
        // one is expected per row.
        for (const TReadPage& p : pages)
            for (const QString& t : p.Texts())
                if (!t.isEmpty() && (t[0].isDigit() || t[0] == u'-'))
                    texts << t;
        ASSERT_EQ(texts.size(), 5) << texts.join(u' ').toStdString();
        EXPECT_EQ(texts[0], QLatin1String(c.Want));
        EXPECT_TRUE(shown.Messages.isEmpty()) << shown.Messages.join(u'\n').toStdString();
        // Only the plain general format is compared digit for digit on all five rows; the other
        // formats check the first row alone.
        if (c.DisplayFormat[0] == 0 && c.FloatFormat == ffGeneral) {
            EXPECT_EQ(texts, QStringList({"5000000000", "2147483648", "-2147483649", "4294967296", "9007199254740993"}));
        }
    }
}

TEST(LargeIntegers, TotalsAddEveryRow)
{
    // The total is 5000000000 + 2147483648 + 4294967296 - 2147483649 = 9294967295, which the
    // "#,##0" format prints as 9,294,967,295.
    const std::vector<int64_t> values{5000000000LL, 2147483648LL, 4294967296LL, -2147483649LL};
    TReportFixture f;
    auto data = new TSQLiteDataSet(f.Form);
    data->SetDatabaseName(MakeDatabase(f.Dir, values));
    data->SetSQL(QStringLiteral("SELECT name AS Name, n AS N FROM t ORDER BY rowid"));
    f.Source->SetDataSet(data);
    auto n = f.AddField(QStringLiteral("NVar"), QStringLiteral("N"));
    auto total = new TZeqTotalvar(f.Form);
    total->SetName(QStringLiteral("NTotal"));
    total->SetParent(f.Page);
    total->SetVariable(n);
    // The total updates at the detail band's level, so every row is added to it.
    total->SetUpdateLevel(f.Detail->UpdateLevel());
    auto sum = new TZeqTotalvarLabel(f.Form);
    sum->SetParent(f.Foot);
    sum->SetBounds(100, 0, 190, 16);
    sum->SetTotalVariable(total);
    sum->DataFormat().SetDisplayFormat(QStringLiteral("#,##0"));
    TShownErrorList shown;
    const auto pages = f.Run();
    QStringList texts;
    for (const TReadPage& p : pages)
        texts << p.Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("9,294,967,295"))) << texts.join(u' ').toStdString();
    EXPECT_TRUE(shown.Messages.isEmpty()) << shown.Messages.join(u'\n').toStdString();
}

// A value that cannot become the column's kind is reported once, with the
// column's name, and prints no number.
TEST(LargeIntegers, ValueOfAnotherKindIsReportedOnce)
{
    TReportFixture f;
    const QString db = f.Dir.filePath(QStringLiteral("mixed.db"));
    QProcess p;
    // The NUMERIC column holds 12.5 and two texts that are not numbers. Exactly one message naming
    // Amount is expected, 12.5 prints as 12.50, and the two bad rows must not print as 0.00.
    p.start(QStringLiteral("sqlite3"), {db, QStringLiteral("CREATE TABLE t(name TEXT, amount NUMERIC);"
                                                           "INSERT INTO t VALUES('N1', 12.5), ('N2', 'abc'), ('N3', 'xyz');")});
    p.waitForFinished(-1);
    ASSERT_EQ(p.exitCode(), 0);
    auto data = new TSQLiteDataSet(f.Form);
    data->SetDatabaseName(db);
    data->SetSQL(QStringLiteral("SELECT name AS Name, amount AS Amount FROM t ORDER BY rowid"));
    f.Source->SetDataSet(data);
    auto amount = f.AddField(QStringLiteral("AmountVar"), QStringLiteral("Amount"));
    auto label = new TZeqvarlabel(f.Form);
    label->SetParent(f.Detail);
    label->SetBounds(60, 0, 200, 16);
    label->SetVariable(amount);
    label->DataFormat().SetDisplayFormat(QStringLiteral("0.00"));
    label->DataFormat().SetSuppressNulls(true);
    TShownErrorList shown;
    const auto pages = f.Run();
    ASSERT_EQ(shown.Messages.size(), 1) << shown.Messages.join(u'\n').toStdString();
    EXPECT_TRUE(shown.Messages[0].contains(QStringLiteral("Amount")));
    QStringList texts;
    for (const TReadPage& pg : pages)
        texts << pg.Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("12.50")));
    EXPECT_FALSE(texts.contains(QStringLiteral("0.00"))) << texts.join(u' ').toStdString();
}
