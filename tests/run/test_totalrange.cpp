// Totals over the whole 64-bit range as the report prints them, on group,
// page and report level, against exact integer arithmetic: a running sum may
// leave the range on its way, a level nobody prints may end beyond it, and
// averages print every digit, rounded only by their format.
#include "support/RunTestUtil.h"

#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"

#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace kiv;
using namespace kivtest;

namespace {

using Int = __int128;

constexpr int64_t Max = std::numeric_limits<int64_t>::max();
constexpr int64_t Min = std::numeric_limits<int64_t>::min();
constexpr int64_t P53 = int64_t(1) << 53;

std::string Digits(Int v)
{
    if (v == 0)
        return "0";
    std::string s;
    for (unsigned __int128 u = v < 0 ? -static_cast<unsigned __int128>(v) : v; u; u /= 10)
        s.insert(s.begin(), char('0' + int(u % 10)));
    return s;
}

std::string Grouped(const std::string& digits)
{
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        out += digits[i];
        const size_t rest = digits.size() - 1 - i;
        if (rest > 0 && rest % 3 == 0)
            out += ',';
    }
    return out;
}

// Num / Den with Decimals decimals, halves away from zero, as text.
std::string Exact(Int num, Int den, int decimals, bool grouped)
{
    Int scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const bool negative = (num < 0) != (den < 0);
    const Int n = (num < 0 ? -num : num) * scale, d = den < 0 ? -den : den;
    Int q = n / d;
    if ((n % d) * 2 >= d)
        ++q;
    std::string whole = Digits(q / scale);
    std::string text = (negative && q != 0 ? "-" : "") + (grouped ? Grouped(whole) : whole);
    if (decimals > 0) {
        std::string frac = Digits(q % scale);
        text += '.' + std::string(size_t(decimals) - frac.size(), '0') + frac;
    }
    return text;
}

// The figures of a series as the labels print them: the sum (total
// format), the count (total format), the minimum (general form), the
// maximum ("#,##0"), the average (total format) and the average ("0").
QStringList Expected(const std::vector<int64_t>& values, bool sum)
{
    Int total = 0;
    int64_t lo = values.front(), hi = values.front();
    for (int64_t v : values) {
        total += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const Int count = Int(values.size());
    QStringList out;
    if (sum)
        out << QString::fromStdString(Exact(total, 1, 2, true));
    out << QString::fromStdString(Exact(count, 1, 2, true)) << QString::fromStdString(Exact(lo, 1, 0, false))
        << QString::fromStdString(Exact(hi, 1, 0, true)) << QString::fromStdString(Exact(total, count, 2, true)) << QString::fromStdString(Exact(total, count, 0, false));
    return out;
}

struct TRangeRun {
    TReportFixture f;
    TRunOutcome outcome;

    // Rows of (group, value) in this order; PageAndReportSums: whether the
    // page and report footers print the sum too.
    TRangeRun(const std::vector<std::pair<const char*, int64_t>>& rows, bool pageAndReportSums)
        : f(Csv(rows))
    {
        for (TZeqBand* band : {f.PageHead, f.Detail, f.PageFoot, f.Foot})
            band->SetHeight(12);
        auto group = f.AddGroup(QStringLiteral("ByG"), f.AddField(QStringLiteral("GVar"), QStringLiteral("Name")), 1);
        group->Header()->SetHeight(12);
        group->Footer()->SetHeight(12);
        auto n = f.AddField(QStringLiteral("NVar"), QStringLiteral("N"));
        auto total = f.AddTotal(QStringLiteral("NTotal"), n);
        for (TZeqBand* band : {group->Footer(), f.PageFoot, f.Foot}) {
            const bool sum = band == group->Footer() || pageAndReportSums;
            int left = 30;
            for (int k = 0; k < 6; ++k) {
                if (k == 0 && !sum)
                    continue;
                static const TZeqTotalType types[] = {ttSum, ttCount, ttMin, ttMax, ttAverage, ttAverage};
                static const char* const formats[] = {"", "", "", "#,##0", "", "0"};
                auto label = f.AddTotalLabel(band, total, types[k], TRect{left, 0, left + 40, 12},
                                             QLatin1String(formats[k]));
                left += 40;
                if (k == 2)
                    label->DataFormat().SetFloatFormat(ffGeneral);
            }
        }
        outcome = RunCollecting(f);
    }

    static QString Csv(const std::vector<std::pair<const char*, int64_t>>& rows)
    {
        QString csv = QStringLiteral("Name,N:Largeint\n");
        for (const auto& [g, v] : rows)
            csv += QStringLiteral("%1,%2\n").arg(QLatin1String(g)).arg(v);
        return csv;
    }

    // The texts that follow a footer's caption ("GF:x", "PF", "RF") up to
    // the next caption of a band.
    std::map<QString, QStringList> Figures() const
    {
        std::map<QString, QStringList> out;
        QString current;
        for (const QString& t : outcome.Texts) {
            if (t.startsWith(QLatin1String("GF:")) || t == QLatin1String("PF") || t == QLatin1String("RF")) {
                current = t;
                out[current];
            } else if (t.startsWith(QLatin1String("GH:")) || t == QLatin1String("PH")) {
                current.clear();
            } else if (!current.isEmpty()) {
                out[current] << t;
            }
        }
        return out;
    }
};

} // namespace

TEST(TotalRange, PrintedFiguresEqualExactArithmetic)
{
    const struct {
        const char* name;
        std::vector<std::pair<const char*, int64_t>> rows;
        bool pageAndReportSums;
    } cases[] = {
        {"running sums beyond the range, final sums within",
         {{"a", Max}, {"a", 1}, {"a", -2}, {"b", Min}, {"b", -1}, {"b", 1}}, true},
        {"the same values in another order",
         {{"a", 1}, {"a", Max}, {"a", -2}, {"b", -1}, {"b", Min}, {"b", 1}}, true},
        {"and in a third",
         {{"a", -2}, {"a", 1}, {"a", Max}, {"b", 1}, {"b", -1}, {"b", Min}}, true},
        {"averages beyond the digits of a double",
         {{"a", P53 + 1}, {"a", P53 + 1}, {"a", P53 + 1}, {"b", Min}, {"b", Max}}, true},
        {"page and report sums beyond the range, not printed",
         {{"a", Max}, {"b", Max}, {"b", -1}}, false},
        {"extremes alone", {{"a", Min}, {"b", Max}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRangeRun run(c.rows, c.pageAndReportSums);
        ASSERT_TRUE(run.outcome.Errors.isEmpty()) << run.outcome.Errors.join(u'\n').toStdString();
        std::map<QString, std::vector<int64_t>> groups;
        std::vector<int64_t> all;
        for (const auto& [g, v] : c.rows) {
            groups[QStringLiteral("GF:%1").arg(QLatin1String(g))].push_back(v);
            all.push_back(v);
        }
        std::map<QString, QStringList> want;
        for (const auto& [caption, values] : groups)
            want[caption] = Expected(values, true);
        want[QStringLiteral("PF")] = Expected(all, c.pageAndReportSums);
        want[QStringLiteral("RF")] = Expected(all, c.pageAndReportSums);
        EXPECT_EQ(run.Figures(), want) << run.outcome.Texts.join(u' ').toStdString();
    }
}

// A printed sum beyond the range fails the run, naming the total and the
// group whose footer prints it; no wrapped or rounded figure is printed.
TEST(TotalRange, APrintedSumBeyondTheRangeNamesItsGroup)
{
    const struct {
        const char* name;
        std::vector<std::pair<const char*, int64_t>> rows;
        const char* where;
    } cases[] = {
        {"the second group's sum", {{"a", 5}, {"b", Max}, {"b", 1}, {"c", 1}}, "group ByG, \"b\""},
        {"the report's sum", {{"a", Max}, {"b", Max}}, "band FootBand"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRangeRun run(c.rows, true);
        const QString all = run.outcome.Errors.join(u'\n');
        EXPECT_TRUE(all.contains(QLatin1String("Total NTotal: the sum of NVar is beyond the range")) &&
                    all.contains(QLatin1String(c.where)))
            << all.toStdString();
        EXPECT_TRUE(run.f.Report->RunProblems().join(u'\n').contains(QLatin1String("NTotal")));
        for (const QString& t : run.outcome.Texts)
            EXPECT_FALSE(t.contains(QLatin1String("9,223,372,036,854,775,808")) || t.contains(QLatin1String("E18")) ||
                         t.contains(QLatin1String("E+18")))
                << t.toStdString();
    }
}

// Amounts: the running sum may pass the currency range too, and the average
// is the exact quotient, rounded by the format alone.
TEST(TotalRange, CurrencySumsAndAveragesAreExact)
{
    const struct {
        const char* name;
        const char* values;  // the amounts, one a row
        QStringList want;    // sum ("#,##0.0000"), average ("0.00000")
    } cases[] = {
        {"beyond the range on the way", "900000000000000\n900000000000000\n-900000000000000\n",
         {"900,000,000,000,000.0000", "300000000000000.00000"}},
        {"half a raw unit", "0.0001\n0.0002\n", {"0.0003", "0.00015"}},
        {"a third", "0.0001\n0.0001\n0.0002\n", {"0.0004", "0.00013"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString csv = QStringLiteral("Name,N:Currency\n");
        for (const QString& v : QString::fromLatin1(c.values).split(u'\n', Qt::SkipEmptyParts))
            csv += QStringLiteral("r,%1\n").arg(v);
        TReportFixture f(csv);
        auto total = f.AddTotal(QStringLiteral("NTotal"), f.AddField(QStringLiteral("NVar"), QStringLiteral("N")));
        int left = 30;
        for (const auto& [type, format] : {std::pair{ttSum, "#,##0.0000"}, std::pair{ttAverage, "0.00000"}}) {
            f.AddTotalLabel(f.Foot, total, type, TRect{left, 0, left + 120, 16}, QLatin1String(format));
            left += 120;
        }
        const TRunOutcome run = RunCollecting(f);
        ASSERT_TRUE(run.Errors.isEmpty()) << run.Errors.join(u'\n').toStdString();
        const qsizetype rf = run.Texts.indexOf(QLatin1String("RF"));
        ASSERT_GE(rf, 0);
        EXPECT_EQ(run.Texts.mid(rf + 1, 2), c.want);
    }
}
