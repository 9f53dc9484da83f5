// Totals, minima and maxima of integer columns are exact to the last of 19
// digits: a grouped run over SQLite prints what sqlite3 itself computes.
#include "support/RunTestUtil.h"

#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// sqlite3's answer to a query, one row a line, columns joined by "|".
QStringList Sqlite(const QString& db, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, sql});
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

struct TTotalsRun {
    TReportFixture f;
    QString db;
    QStringList errors;
    QStringList texts;

    // Rows of (group, value) in this order; in every footer, the sum in the
    // total labels' default format, the minimum in the general form and the
    // maximum through "#,##0".
    explicit TTotalsRun(const char* rows)
    {
        db = f.Dir.filePath(QStringLiteral("exact.db"));
        Sqlite(db, QStringLiteral("CREATE TABLE t(g TEXT, n INTEGER); INSERT INTO t VALUES %1;").arg(QLatin1String(rows)));
        auto data = new TSQLiteDataSet(f.Form);
        data->SetDatabaseName(db);
        data->SetSQL(QStringLiteral("SELECT g AS Name, n AS N FROM t ORDER BY rowid"));
        f.Source->SetDataSet(data);
        auto group = f.AddGroup(QStringLiteral("ByG"), f.AddField(QStringLiteral("GVar"), QStringLiteral("Name")), 1);
        auto n = f.AddField(QStringLiteral("NVar"), QStringLiteral("N"));
        auto total = new TZeqTotalvar(f.Form);
        total->SetName(QStringLiteral("NTotal"));
        total->SetParent(f.Page);
        total->SetVariable(n);
        total->SetUpdateLevel(f.Detail->UpdateLevel());
        for (TZeqBand* band : {group->Footer(), f.Foot}) {
            band->SetHeight(80);
            int top = 20;
            for (TZeqTotalType type : {ttSum, ttMin, ttMax}) {
                auto label = new TZeqTotalvarLabel(f.Form);
                label->SetParent(band);
                label->SetBounds(0, top, 300, 16);
                label->SetTotalVariable(total);
                label->SetTotalType(type);
                if (type == ttMin)
                    label->DataFormat().SetFloatFormat(ffGeneral);
                if (type == ttMax)
                    label->DataFormat().SetDisplayFormat(QStringLiteral("#,##0"));
                top += 20;
            }
        }
        const TRunOutcome run = RunCollecting(f);
        errors = run.Errors;
        texts = run.Texts;
    }

    // "sum|min|max" of every footer, read back from the pages: the three
    // texts after each footer's caption (the report footer's is "RF").
    QStringList Figures() const
    {
        QStringList out;
        for (qsizetype i = 0; i + 3 < texts.size(); ++i)
            if (texts[i].startsWith(QLatin1String("GF:")) || texts[i] == QLatin1String("RF")) {
                QStringList three = texts.mid(i + 1, 3);
                // The sum's form is #,##0.00; the maximum's #,##0.
                for (QString& t : three) {
                    t.remove(u',');
                    if (t.endsWith(QLatin1String(".00")))
                        t.chop(3);
                }
                out << three.join(u'|');
            }
        return out;
    }
};

} // namespace

TEST(ExactTotals, GroupAndReportFiguresEqualSqlite3s)
{
    // 2^31, 2^53, 2^53 + 1, 2^63 - 1 and their negatives, in an order in
    // which no run of rows (a page's, a group's) sums beyond 64 bits.
    TTotalsRun run("('a', 9223372036854775807), ('a', -2147483648),"
                   "('b', 2147483648), ('b', -9007199254740993), ('b', -999999999999999999),"
                   "('c', 9007199254740992), ('c', -876543210987654321), ('c', 9007199254740993),"
                   "('d', -2147483649), ('d', 1867536013880396977), ('d', -9223372036854775807)");
    ASSERT_TRUE(run.errors.isEmpty()) << run.errors.join(u'\n').toStdString();
    QStringList want = Sqlite(run.db, QStringLiteral("SELECT sum(n), min(n), max(n) FROM t GROUP BY g ORDER BY g;"));
    want << Sqlite(run.db, QStringLiteral("SELECT sum(n), min(n), max(n) FROM t;"));
    ASSERT_EQ(want.size(), 5);
    EXPECT_EQ(run.Figures(), want) << run.texts.join(u' ').toStdString();
}

TEST(ExactTotals, ASumBeyond64BitsStopsTheRun)
{
    TTotalsRun run("('a', 9223372036854775807), ('a', 1)");
    ASSERT_FALSE(run.errors.isEmpty()) << run.texts.join(u' ').toStdString();
    const QString all = run.errors.join(u'\n');
    EXPECT_TRUE(all.contains(QLatin1String("NTotal")) && all.contains(QLatin1String("beyond the range")))
        << all.toStdString();
    for (const QString& t : run.texts)
        EXPECT_FALSE(t.contains(QLatin1String("9223372036854775808")) || t.contains(QLatin1String("-9223372036854775808")) ||
                     t.contains(QLatin1String("E18")))
            << t.toStdString();
}
