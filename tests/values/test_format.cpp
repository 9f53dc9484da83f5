// Display formats: every branch of the value-to-text routine.
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "report/ZeqCurr.h"
#include "report/ZeqData.h"
#include "report/ZeqFloat.h"

#include <gtest/gtest.h>
#include <functional>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>
#include <memory>

using namespace kiv;

namespace {

using Make = std::function<std::unique_ptr<TZeqData>()>;
using Configure = std::function<void(TZeqRootFormat&)>;

// Each maker returns a factory rather than a value, so every row's loop pass builds its own fresh
// object. The lambda captures by value, so rows stay independent.
Make Float(double x)
{
    return [x] {
        auto v = std::make_unique<TZeqFloat>();
        v->SetAsFloat(x);
        return std::unique_ptr<TZeqData>(std::move(v));
    };
}
Make Int(int32_t n)
{
    return [n] {
        auto v = std::make_unique<TZeqInteger>();
        v->SetAsInteger(n);
        return std::unique_ptr<TZeqData>(std::move(v));
    };
}
// The raw figure carries four implied decimals. The "currency general" row shows this: 12345678
// prints as 1234.5678.
Make Curr(int64_t raw)
{
    return [raw] {
        auto v = std::make_unique<TZeqCurrency>();
        v->SetAsCurrency(TCurrency::FromRaw(raw));
        return std::unique_ptr<TZeqData>(std::move(v));
    };
}
Make Bool(bool b)
{
    return [b] {
        auto v = std::make_unique<TZeqBoolean>();
        v->SetAsBoolean(b);
        return std::unique_ptr<TZeqData>(std::move(v));
    };
}
Make Date(double d)
{
    return [d] {
        auto v = std::make_unique<TZeqDateTime>();
        v->SetAsDateTime(d);
        return std::unique_ptr<TZeqData>(std::move(v));
    };
}
Make Str(const QString& s)
{
    return [s] {
        auto v = std::make_unique<TZeqString>();
        v->SetAsString(s);
        return std::unique_ptr<TZeqData>(std::move(v));
    };
}
// Builds a default value of any kind. Text is set through SetAsString only when it is non-empty,
// so an empty argument leaves the kind's default. The memo and blob rows use this to fill
// non-string kinds from text.
template <typename T> Make Kind(const QString& text = QString())
{
    return [text] {
        auto v = std::make_unique<T>();
        if (!text.isEmpty())
            v->SetAsString(text);
        return std::unique_ptr<TZeqData>(std::move(v));
    };
}
// Wraps another maker and marks its result null after building it. Any kind can then be tested as
// null without a separate helper for each.
Make Null(Make m)
{
    return [m] {
        auto v = m();
        v->SetIsNull(true);
        return v;
    };
}

// Captures the raw pointer, not a copy. Every caller passes a string literal, which outlives the
// row table.
Configure Pattern(const char* f)
{
    return [f](TZeqRootFormat& x) { x.SetDisplayFormat(QString::fromUtf8(f)); };
}
// Sets all four numeric settings together, so a row never inherits a stale digit count or width.
// The width defaults to 15, the same as a fresh format's default.
Configure Numeric(TFloatFormat ff, int digits, int width = 15, bool currencyDecimals = false)
{
    return [=](TZeqRootFormat& x) {
        x.SetFloatFormat(ff);
        x.SetDigits(digits);
        x.SetWidth(width);
        x.SetUseCurrencyDecimals(currencyDecimals);
    };
}
// The letter case is set first, then the optional inner configuration runs. An empty std::function
// is skipped, so Case(tcUpper) alone is valid. This lets "string mask then upper" combine a mask
// and a case on one format.
Configure Case(TZeqTextCase c, Configure then = {})
{
    return [=](TZeqRootFormat& x) {
        x.SetTextCase(c);
        if (then)
            then(x);
    };
}
// Same chaining as Case: suppression is switched on, then any inner configuration runs.
Configure Suppress(Configure then = {})
{
    return [=](TZeqRootFormat& x) {
        x.SetSuppressNulls(true);
        if (then)
            then(x);
    };
}
// A no-op configuration that leaves every default in place, so rows test the untouched format.
const Configure none = [](TZeqRootFormat&) {};

const double kDay = 45356; // 5 March 2024

} // namespace

TEST(ZeqFormat, ValueToText)
{
    // Each row names a case, a value factory, a format setup and the exact text wanted. Worked
    // numbers: "duration" is 0.0625 day × 24 = 1.5 hours, shown as 01:30. "duration hundreds" is
    // 4.2 × 24 = 100.8 hours, shown as 100:48, so hours do not wrap at 24. The half-minute rows
    // expect 2.5 minutes to become 00:02 and 3.5 minutes 00:04, which is rounding half to even.
    // "negative rounds to zero" expects no minus sign once -0.001 rounds to 0.00. With a boolean
    // pattern, text up to the first semicolon is the true text and the rest is the false text, so
    // "a;b;c" gives "b;c". A one-section pattern gives empty text for false.
    struct Row { const char* name; Make make; Configure setup; QString want; } rows[] = {
        // Floats and integers: float form, pattern, duration.
        {"general", Float(1234.5678), none, "1234.5678"},
        {"general width 5", Float(1.0 / 3), Numeric(ffGeneral, 0, 5), "0.33333"},
        {"number", Float(1234.5678), Numeric(ffNumber, 2), "1,234.57"},
        {"fixed", Float(1234.5678), Numeric(ffFixed, 1), "1234.6"},
        {"exponent", Float(1234.5678), Numeric(ffExponent, 2, 4), "1.235E+03"},
        {"currency digits", Float(1234.5678), Numeric(ffCurrency, 0), "$1,235"},
        {"currency decimals", Float(1234.5678), Numeric(ffCurrency, 0, 15, true), "$1,234.57"},
        {"currency decimals only for currency", Float(1234.5678), Numeric(ffNumber, 1, 15, true), "1,234.6"},
        {"negative rounds to zero", Float(-0.001), Numeric(ffNumber, 2), "0.00"},
        {"negative currency rounds to zero", Float(-0.004), Numeric(ffCurrency, 2), "$0.00"},
        {"pattern", Float(0.125), Pattern("0.00"), "0.13"},
        {"pattern sections", Float(-3), Pattern("0;(0)"), "(3)"},
        {"duration", Float(0.0625), Pattern("HH:MM"), "01:30"},
        {"duration days", Float(1.5), Pattern("HH:MM"), "36:00"},
        {"duration hundreds", Float(4.2), Pattern("HH:MM"), "100:48"},
        {"duration zero", Float(0), Pattern("HH:MM"), "00:00"},
        {"duration half minutes to even", Float(2.5 / 1440), Pattern("HH:MM"), "00:02"},
        {"duration half minutes to even up", Float(3.5 / 1440), Pattern("HH:MM"), "00:04"},
        {"duration negative", Float(-0.0625), Pattern("HH:MM"), "-01:30"},
        {"duration only in capitals", Float(0.0625), Pattern("hh:mm"), "hh:mm"},
        {"duration integer", Int(2), Pattern("HH:MM"), "48:00"},
        {"integer general", Int(1234567), none, "1234567"},
        {"integer number", Int(1234567), Numeric(ffNumber, 0), "1,234,567"},
        {"integer pattern", Int(-42), Pattern("#,##0;[#,##0]"), "[42]"},
        {"blank pattern is none", Float(2.5), Pattern("   "), "2.5"},
        // Currency on the exact amount.
        {"currency number", Curr(12345678), Numeric(ffNumber, 2), "1,234.57"},
        {"currency general", Curr(12345678), none, "1234.5678"},
        {"currency pattern", Curr(12345678), Pattern("#,##0.0000"), "1,234.5678"},
        {"currency pattern half", Curr(2850), Pattern("0.00"), "0.29"},
        {"currency money", Curr(12345678), Numeric(ffCurrency, 0, 15, true), "$1,234.57"},
        {"currency negative", Curr(-12345678), Numeric(ffCurrency, 2), "($1,234.57)"},
        {"currency rounds to zero", Curr(-40), Numeric(ffNumber, 2), "0.00"},
        {"currency duration", Curr(625), Pattern("HH:MM"), "01:30"},
        // Booleans.
        {"yes", Bool(true), Pattern("Yes;No"), "Yes"},
        {"no", Bool(false), Pattern("Yes;No"), "No"},
        {"paid", Bool(true), Pattern("Paid"), "Paid"},
        {"unpaid", Bool(false), Pattern("Paid"), ""},
        {"semicolons", Bool(false), Pattern("a;b;c"), "b;c"},
        {"blank boolean format", Bool(true), Pattern("  "), "True"},
        {"blank boolean format false", Bool(false), Pattern("  "), "False"},
        {"boolean upper", Bool(true), Case(tcUpper), "TRUE"},
        // Dates.
        {"date", Date(kDay + 0.5), none, "3/5/2024"},
        {"date zero", Date(0), none, ""},
        {"date zero formatted", Date(0), Pattern("yyyy-mm-dd"), "1899-12-30"},
        {"date pattern", Date(kDay + 0.5), Pattern("dd mmm yyyy hh:nn"), "05 Mar 2024 12:00"},
        {"date null", Null(Date(kDay)), none, ""},
        // Strings.
        {"string", Str(QStringLiteral("Hello")), none, "Hello"},
        {"string mask", Str(QStringLiteral("5551234567")), Pattern("(000) 000-0000;0;_"), "(555) 123-4567"},
        {"string upper", Str(QStringLiteral("héllo")), Case(tcUpper), "HéLLO"},
        {"string lower", Str(QStringLiteral("HÉLLO World")), Case(tcLower), "hÉllo world"},
        {"string mask then upper", Str(QStringLiteral("ab12")), Case(tcUpper, Pattern("LL-00;0")), "AB-12"},
        // Other kinds read as text.
        {"memo", Kind<TZeqMemo>(QStringLiteral("a\r\nb")), Pattern("0.00"), "a\r\nb"},
        {"unknown", Kind<TZeqUnknown>(), none, "Unknown type, check to see if field exists."},
        // Nulls.
        {"null float shown", Null(Float(0)), none, "0"},
        {"null float suppressed", Null(Float(5)), Suppress(), ""},
        {"null suppressed before case", Null(Bool(true)), Suppress(Case(tcUpper)), ""},
        {"not null kept", Float(5), Suppress(), "5"},
    };
    // A fresh format per row, so no setting from an earlier row leaks in.
    for (auto& r : rows) {
        TZeqFormat f;
        r.setup(f);
        auto v = r.make();
        QString got;
        // An exception is turned into "!" plus its message rather than escaping the test. No row
        // expects such text, so an unexpected throw shows up as a named mismatch and the remaining
        // rows still run.
        try {
            got = f.FormatAsString(*v);
        } catch (const Exception& e) {
            got = QStringLiteral("!") + e.Message();
        }
        EXPECT_EQ(got, r.want) << r.name;
    }
}

// Both the true and the false text are expected to be cut to 255 characters. The 300-character
// input exceeds that limit in each section.
TEST(ZeqFormat, BooleanTextsAreCut)
{
    TZeqFormat f;
    f.SetDisplayFormat(QString(300, QLatin1Char('y')));
    auto yes = Bool(true)();
    EXPECT_EQ(f.FormatAsString(*yes), QString(255, QLatin1Char('y')));
    // "Y;" puts the long run in the false section, so the cut is checked there too.
    f.SetDisplayFormat(QStringLiteral("Y;") + QString(300, QLatin1Char('n')));
    auto no = Bool(false)();
    EXPECT_EQ(f.FormatAsString(*no), QString(255, QLatin1Char('n')));
}

// Upper case is also set. An empty result then proves suppression happens before any case change,
// for every one of the ten kinds. The data type is streamed so a failure names its kind.
TEST(ZeqFormat, SuppressNullsForEveryKind)
{
    const Make kinds[] = {Kind<TZeqUnknown>(), Kind<TZeqString>(), Kind<TZeqFloat>(),   Kind<TZeqInteger>(),
                          Kind<TZeqBoolean>(), Kind<TZeqDateTime>(), Kind<TZeqBlob>(), Kind<TZeqMemo>(),
                          Kind<TZeqGraphic>(), Kind<TZeqCurrency>()};
    TZeqFormat f;
    f.SetSuppressNulls(true);
    f.SetTextCase(tcUpper);
    for (const Make& k : kinds) {
        auto v = Null(k)();
        EXPECT_EQ(f.FormatAsString(*v), QString()) << int(v->DataType());
    }
}

// The blob is given text, so the refusal depends on the kind and not on the value being empty. The
// graphic is left empty.
TEST(ZeqFormat, BlobAndGraphicRefuseText)
{
    TZeqFormat f;
    for (const Make& k : {Kind<TZeqBlob>(QStringLiteral("x")), Kind<TZeqGraphic>()}) {
        auto v = k();
        try {
            f.FormatAsString(*v);
            // Reached only if the call returns normally.
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("I am not allowing blob or graphic value AsString."));
        }
    }
}

TEST(ZeqFormat, AsStreamCarriesTheMarkAndTheText)
{
    TZeqFormat f;
    auto empty = Str(QString())();
    // The returned stream belongs to the format and is not freed here. The next call is expected
    // to hand back the same object.
    TMemoryStream* s = f.FormatAsStream(*empty);
    // An empty string still yields two bytes: the UTF-16LE byte order mark and no text.
    ASSERT_EQ(s->Size(), 2);
    EXPECT_EQ(s->Memory()[0], 0xFF);
    EXPECT_EQ(s->Memory()[1], 0xFE);

    // 3000 characters force the reused stream to grow beyond its earlier two bytes.
    const QString longText(3000, QLatin1Char('r'));
    auto big = Str(longText)();
    TMemoryStream* again = f.FormatAsStream(*big);
    EXPECT_EQ(again, s); // the format's own stream, reused
    // The position is expected to be reset to 0, so a caller can read the stream from the start
    // without seeking.
    EXPECT_EQ(again->Position(), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(again->Memory()), qsizetype(again->Size())),
              EncodeUtf16LE(longText, true));
    auto value = Float(2.5)();
    // AsFormat on the value is expected to give the same text the format produces for it.
    EXPECT_EQ(value->AsFormat(f), QStringLiteral("2.5"));
}

TEST(ZeqFormat, DefaultsAndChanges)
{
    TZeqFormat vf;
    TZeqFloatFormat tf;
    // Both kinds of format share these root defaults. They differ only in float form and digits,
    // which are checked next.
    for (TZeqRootFormat* f : {static_cast<TZeqRootFormat*>(&vf), static_cast<TZeqRootFormat*>(&tf)}) {
        EXPECT_EQ(f->DisplayFormat(), QString());
        EXPECT_EQ(f->Width(), 15);
        EXPECT_EQ(f->TextCase(), tcNone);
        EXPECT_FALSE(f->SuppressNulls());
        EXPECT_FALSE(f->UseCurrencyDecimals());
        EXPECT_EQ(f->ZeqLabel(), nullptr);
    }
    EXPECT_EQ(vf.FloatFormat(), ffGeneral);
    EXPECT_EQ(vf.Digits(), 0);
    EXPECT_EQ(tf.FloatFormat(), ffNumber);
    EXPECT_EQ(tf.Digits(), 2);
    auto v = Float(1234.5)();
    // The float-format variant's defaults (number form, 2 digits) add thousands separators and pad
    // to two decimals.
    EXPECT_EQ(tf.FormatAsString(*v), QStringLiteral("1,234.50"));

    // A change repaints the owning label; an unchanged value or no label does not.
    int repaints = 0;
    // Changed before any label is attached, so this must not count as a repaint.
    vf.SetWidth(10);
    int label = 0;
    vf.SetZeqLabel(reinterpret_cast<TZeqLabel*>(&label), [&repaints] { ++repaints; });
    // Setting the same width again is not a change, so the count stays 0.
    vf.SetWidth(10);
    EXPECT_EQ(repaints, 0);
    // Seven setters each change their value once, so exactly seven repaints are expected.
    vf.SetWidth(12);
    vf.SetDisplayFormat(QStringLiteral("0"));
    vf.SetTextCase(tcLower);
    vf.SetSuppressNulls(true);
    vf.SetUseCurrencyDecimals(true);
    vf.SetFloatFormat(ffFixed);
    vf.SetDigits(3);
    EXPECT_EQ(repaints, 7);

    // Assign is expected to copy every setting changed above, including float form and digits,
    // which differ between the two kinds' defaults.
    tf.Assign(vf);
    EXPECT_EQ(tf.Width(), 12);
    EXPECT_EQ(tf.DisplayFormat(), QStringLiteral("0"));
    EXPECT_EQ(tf.FloatFormat(), ffFixed);
    EXPECT_EQ(tf.Digits(), 3);
    EXPECT_TRUE(tf.SuppressNulls());
    EXPECT_EQ(tf.TextCase(), tcLower);
    EXPECT_TRUE(tf.UseCurrencyDecimals());
}

// Integers of 19 digits, as values and as figures of a series of whole
// numbers (a total of an integer variable), print every digit in every form.
TEST(ZeqFormat, NineteenDigitIntegers)
{
    // Built through SetAsLargeInt, so the full 64-bit value is stored, not a double.
    const auto big = [](int64_t n) -> Make {
        return [n] {
            auto v = std::make_unique<TZeqInteger>();
            v->SetAsLargeInt(n);
            return std::unique_ptr<TZeqData>(std::move(v));
        };
    };
    // Feeds whole numbers one by one into a float value, then picks which figure of the series it
    // reports.
    const auto series = [](std::vector<int64_t> values, TZeqTotalType figure) -> Make {
        return [values, figure] {
            auto v = std::make_unique<TZeqFloat>();
            for (int64_t n : values)
                v->SetValueWhole(n);
            v->SetTotalType(figure);
            return std::unique_ptr<TZeqData>(std::move(v));
        };
    };
    const int64_t top = std::numeric_limits<int64_t>::max();
    const int64_t bottom = std::numeric_limits<int64_t>::min();
    // 2^53 is where doubles stop holding every integer. Values like 2^53+1 therefore show whether
    // exact integer arithmetic is kept.
    const int64_t p53 = int64_t(1) << 53;
    // Worked sums: (2^53+1) + 2^53 = 2^54 + 1 = 18014398509481985, odd, so a double sum would lose
    // the last digit. (top-1) + 1 reaches the int64 maximum exactly. "negative section" prints the
    // magnitude of the int64 minimum, 9223372036854775808, which no positive int64 can hold. The
    // average of 1 and 2 becomes 1.5, so averages leave whole-number arithmetic.
    struct Row { const char* name; Make make; Configure setup; QString want; } rows[] = {
        {"general", big(top), none, "9223372036854775807"},
        {"number", big(top), Numeric(ffNumber, 2), "9,223,372,036,854,775,807.00"},
        {"fixed", big(bottom + 1), Numeric(ffFixed, 0), "-9223372036854775807"},
        {"currency form", big(top), Numeric(ffCurrency, 2), "$9,223,372,036,854,775,807.00"},
        {"thousands", big(top), Pattern("#,##0"), "9,223,372,036,854,775,807"},
        {"negative section", big(bottom), Pattern("#,##0.00;(#,##0.00)"), "(9,223,372,036,854,775,808.00)"},
        {"sum in the total format", series({p53 + 1, p53}, ttSum), Numeric(ffNumber, 2), "18,014,398,509,481,985.00"},
        {"sum at the top", series({top - 1, 1}, ttSum), Pattern("0"), "9223372036854775807"},
        {"max", series({p53 + 1, 1}, ttMax), none, "9007199254740993"},
        {"min", series({-999999999999999999, 5}, ttMin), none, "-999999999999999999"},
        {"last value", series({5, -p53 - 1}, ttValue), Numeric(ffFixed, 0), "-9007199254740993"},
        {"count", series({1, 2, 3}, ttCount), Numeric(ffNumber, 2), "3.00"},
        {"average is a float", series({1, 2}, ttAverage), Numeric(ffNumber, 2), "1.50"},
    };
    for (auto& r : rows) {
        TZeqFormat f;
        r.setup(f);
        auto v = r.make();
        EXPECT_EQ(f.FormatAsString(*v), r.want) << r.name;
    }
}

// A date or time pattern on text: text that holds an ISO date or date-time
// prints in the pattern; other text prints as it is, never the pattern. An
// edit mask stays a mask.
TEST(ZeqFormat, DatePatternsOnText)
{
    struct Row { const char* name; QString text; const char* pattern; QString want; } rows[] = {
        {"ISO date", QStringLiteral("2026-07-05"), "yyyy-mm-dd", "2026-07-05"},
        {"ISO date, month names", QStringLiteral("2026-07-05"), "mmm d, yyyy", "Jul 5, 2026"},
        {"ISO date-time", QStringLiteral("2026-07-05T14:30:00"), "dd/mm/yyyy hh:nn", "05/07/2026 14:30"},
        {"ISO date-time with a blank", QStringLiteral("2026-07-05 09:05"), "h:nn am/pm", "9:05 am"},
        {"quoted letters", QStringLiteral("2026-07-05"), "'Due 'd.m.yyyy", "Due 5.7.2026"},
        {"not a date", QStringLiteral("soon"), "yyyy-mm-dd", "soon"},
        {"empty text", QString(), "yyyy-mm-dd", ""},
        {"mask", QStringLiteral("5551234567"), "(000) 000-0000;0;_", "(555) 123-4567"},
        {"mask of letters", QStringLiteral("ab"), "LL", "ab"},
    };
    for (auto& r : rows) {
        TZeqFormat f;
        f.SetDisplayFormat(QString::fromUtf8(r.pattern));
        TZeqString v;
        v.SetAsString(r.text);
        EXPECT_EQ(f.FormatAsString(v), r.want) << r.name;
    }
}

// Decimals kept exactly (a numeric column's text): every digit prints,
// without an exponent, and figures round halves away from zero on the exact
// value.
TEST(ZeqFormat, ExactDecimals)
{
    // Each entry is a mantissa and a decimal scale. The double passed alongside is the same value
    // rounded to binary.
    const auto series = [](std::vector<std::pair<int64_t, int>> values, TZeqTotalType figure) -> Make {
        return [values, figure] {
            auto v = std::make_unique<TZeqFloat>();
            for (auto [m, scale] : values)
                v->SetValueDecimal(m, scale, double(m) / std::pow(10.0, scale));
            v->SetTotalType(figure);
            return std::unique_ptr<TZeqData>(std::move(v));
        };
    };
    // 123456789012345678901 has 21 digits, beyond int64, hence the __int128 mantissa built from
    // 1234567890123456789 × 100 + 1.
    const auto wide = []() -> Make {
        return [] {
            auto v = std::make_unique<TZeqFloat>();
            v->SetValueDecimal(__int128(1234567890123456789) * 100 + 1, 4, 12345678901234567.8901);
            return std::unique_ptr<TZeqData>(std::move(v));
        };
    };
    // The average of 0.01 and 0.02 is 0.015. The nearest double lies just below 0.015 and would
    // round to 0.01, so "0.02" proves rounding on the exact value. The sum 0.1 + 0.025 = 0.125.
    // The minimum of -0.5 and 0.025 is -0.5. The average 4/3 has no exact decimal, so it falls
    // back to a float printed to 15 significant digits.
    struct Row { const char* name; Make make; Configure setup; QString want; } rows[] = {
        {"average half away from zero", series({{1, 2}, {2, 2}}, ttAverage), Pattern("0.00"), "0.02"},
        {"average in the total form", series({{1, 2}, {2, 2}}, ttAverage), Numeric(ffNumber, 2), "0.02"},
        {"sum of scales", series({{1, 1}, {25, 3}}, ttSum), none, "0.125"},
        {"minimum", series({{-5, 1}, {25, 3}}, ttMin), Pattern("0.000"), "-0.500"},
        {"21 digits", wide(), none, "12345678901234567.8901"},
        {"21 digits in the total form", wide(), Numeric(ffNumber, 2), "12,345,678,901,234,567.89"},
        {"21 digits in a pattern", wide(), Pattern("#,##0.0000"), "12,345,678,901,234,567.8901"},
        {"a third stays a float", series({{1, 0}, {1, 0}, {2, 0}}, ttAverage), Numeric(ffGeneral, 0, 15),
         "1.33333333333333"},
    };
    for (auto& r : rows) {
        TZeqFormat f;
        r.setup(f);
        auto v = r.make();
        EXPECT_EQ(f.FormatAsString(*v), r.want) << r.name;
    }
}

// A value read that is not of its kind prints as it was read, null or not,
// in the letter case asked for.
TEST(ZeqFormat, ForeignValuesPrintAsRead)
{
    // The value is null and also holds foreign text. The expectations show foreign text outranks
    // both null suppression and the numeric pattern.
    TZeqInteger v;
    v.SetIsNull(true);
    v.SetForeign(QStringLiteral("abc"));
    TZeqFormat f;
    f.SetDisplayFormat(QStringLiteral("0.00"));
    f.SetSuppressNulls(true);
    EXPECT_EQ(f.FormatAsString(v), QStringLiteral("abc"));
    f.SetTextCase(tcUpper);
    EXPECT_EQ(f.FormatAsString(v), QStringLiteral("ABC"));
    // The expected "0.00" after Reset shows the value is then formatted through the pattern as a
    // number, with suppression no longer hiding it.
    v.Reset();
    EXPECT_FALSE(v.IsForeign());
    EXPECT_EQ(f.FormatAsString(v), QStringLiteral("0.00"));
}
