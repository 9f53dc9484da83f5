// Number text: the general and fixed forms, the pattern language on floats
// and on exact currency, the parsers and the checked conversions.
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace kiv;

namespace {
// English settings: '.' for decimals, ',' for thousands and '$' as the currency symbol, as the
// expected texts show.
const TFormatSettings en = TFormatSettings::English();
const double nan_ = std::numeric_limits<double>::quiet_NaN();
const double inf_ = std::numeric_limits<double>::infinity();
} // namespace

TEST(FloatToStr, GeneralFormWithFifteenDigits)
{
    struct Case { double v; const char* want; } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1.5, "-1.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {10.0 / 3, "3.33333333333333"},
        {0.125, "0.125"},
        {123456789012345.0, "123456789012345"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {1234567890123456.0, "1.23456789012346E15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {1e100, "1E100"},
        {nan_, "NAN"},
        {inf_, "INF"},
        {-inf_, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.v, en), QString::fromLatin1(c.want)) << c.want;
}

TEST(FloatToStrF, EveryForm)
{
    // The last argument gives the fewest exponent digits for the general and exponent forms, and
    // decimal places for the others. Fixed rounds to precision digits first, so 123.456 at
    // precision 4 becomes 123.5, written 123.50. -0.001 rounds to 0.00 and loses its sign.
    struct Case { double v; TFloatFormat f; int precision, digits; const char* want; } cases[] = {
        {1234.5678, ffGeneral, 15, 0, "1234.5678"},
        {123.456, ffGeneral, 4, 0, "123.5"},
        {12345.6, ffGeneral, 4, 0, "1.235E4"},
        {1e-7, ffGeneral, 15, 2, "1E-07"},
        {1234.5, ffExponent, 4, 2, "1.235E+03"},
        {0, ffExponent, 4, 2, "0.000E+00"},
        {-0.000123, ffExponent, 3, 0, "-1.23E-4"},
        {5, ffExponent, 1, 3, "5E+000"},
        {1234.5678, ffFixed, 15, 2, "1234.57"},
        {0.125, ffFixed, 15, 2, "0.13"},
        {-0.125, ffFixed, 15, 2, "-0.13"},
        {2.5, ffFixed, 15, 0, "3"},
        {123.456, ffFixed, 4, 2, "123.50"},
        {-0.001, ffFixed, 15, 2, "0.00"},
        {1e20, ffFixed, 15, 2, "1E20"},
        {1234.5678, ffNumber, 15, 2, "1,234.57"},
        {1234567, ffNumber, 15, 0, "1,234,567"},
        {999.996, ffNumber, 15, 2, "1,000.00"},
        {-999.5, ffNumber, 15, 0, "-1,000"},
        {1234.5678, ffCurrency, 15, 2, "$1,234.57"},
        {-1234.5678, ffCurrency, 15, 2, "($1,234.57)"},
        {-0.001, ffCurrency, 15, 2, "$0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.v, c.f, c.precision, c.digits, en), QString::fromLatin1(c.want)) << c.want;
}

TEST(FloatToStrF, CurrencyLayouts)
{
    // CurrencyFormat 0 to 3 places the symbol and a space for positive amounts; each array index
    // is the format number it is checked with.
    const char* positive[] = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
    // NegCurrFormat 0 to 15 picks the layout of a negative amount: parentheses or minus sign, and
    // where the symbol, space and sign go.
    const char* negative[] = {"($1.50)", "-$1.50", "$-1.50", "$1.50-", "(1.50$)", "-1.50$", "1.50-$", "1.50$-",
                              "-1.50 $", "-$ 1.50", "1.50 $-", "$ 1.50-", "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
    TFormatSettings fs = en;
    for (int f = 0; f < 4; ++f) {
        fs.CurrencyFormat = f;
        EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2, fs), QString::fromLatin1(positive[f])) << f;
    }
    for (int f = 0; f < 16; ++f) {
        fs.NegCurrFormat = f;
        EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, fs), QString::fromLatin1(negative[f])) << f;
    }
}

TEST(FormatFloat, PatternLanguage)
{
    // Beyond the labelled groups: # alone writes nothing for zero; only the first point counts;
    // ###00 keeps at least two digits; a hyphen among zeros splits the digits; any comma groups
    // the whole integer part by threes; E- writes a sign only for negative exponents. An empty
    // second section falls back to the first with a minus sign.
    struct Case { const char* format; double v; const char* want; } cases[] = {
        // Rounding on the decimal digits, halves away from zero.
        {"0.00", 0.125, "0.13"},
        {"0.00", -0.125, "-0.13"},
        {"0.00", 1.005, "1.00"}, // the double is 1.00499999999999989...
        {"0.00", 2.675, "2.67"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        // Placeholders.
        {"000", 5, "005"},
        {"#", 1234, "1234"},
        {"#", 0, ""},
        {"#.##", 0.5, ".5"},
        {"0.##", 1, "1"},
        {"0.0#", 1, "1.0"},
        {"0.0#", 1.567, "1.57"},
        {".00", 12.5, "12.50"},
        {"0.0.0", 1.25, "1.25"},
        {"###00", 100, "100"},
        {"###00", 1, "01"},
        {"000-00", 12345, "123-45"},
        // Thousand separators.
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 0, "0.00"},
        {"000,000", 1234, "001,234"},
        // Scientific.
        {"0.00E+00", 1234, "1.23E+03"},
        {"0.00E-00", 1234, "1.23E03"},
        {"0.00E-00", 0.001234, "1.23E-03"},
        {"0.00e+00", 1234, "1.23e+03"},
        {"00.0E+0", 1234, "12.3E+2"},
        {"0E+0", 0, "0E+0"},
        {"0.00E+00", 1e300, "1.00E+300"},
        // Literals; the minus sign goes first.
        {"\"$\"#,##0.00", -5, "-$5.00"},
        {"'Total: '0", 42, "Total: 42"},
        {"0 'kg'", 3, "3 kg"},
        {"x", 5, "x"},
        // Sections.
        {"0.00;(0.00)", -1234.5, "(1234.50)"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", 5, "5.00"},
        {"0.00;;'zero'", -5, "-5.00"},
        {";(0)", -5, "(5)"},
        {";(0)", 5, "5"},
        {"0.00;'a;b'", -1, "a;b"},
        // Negative values that round to zero are zero.
        {"0.00", -0.001, "0.00"},
        {"0.00;(0.00)", -0.001, "0.00"},
        {"0.00;(0.00);'zero'", -0.001, "zero"},
        {"0;(0);'nil'", 0.4, "nil"},
        // Fallbacks to the general form.
        {"", 1.5, "1.5"},
        {"0.00", 1e20, "1E20"},
        {"0.00", nan_, "NAN"},
        {"0.00", -inf_, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.v, en), QString::fromLatin1(c.want))
            << c.format << " " << c.v;
}

TEST(FormatFloat, SeparatorsComeFromTheSettings)
{
    TFormatSettings fs = en;
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    // In a pattern ',' and '.' mean grouping and decimal point; the characters written come from
    // the settings.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234567.891, fs), QStringLiteral("1.234.567,89"));
    EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 1, fs), QStringLiteral("1.234,5"));
}

TEST(Currency, ExactText)
{
    // Raw currency values are scaled by 10000, so FromRaw(12345) is 1.2345 and the int64 limits
    // read 922337203685477.5807 and -922337203685477.5808.
    const TCurrency max = TCurrency::FromRaw(std::numeric_limits<int64_t>::max());
    const TCurrency min = TCurrency::FromRaw(std::numeric_limits<int64_t>::min());
    EXPECT_EQ(CurrToStr(TCurrency::FromRaw(12345), en), QStringLiteral("1.2345"));
    EXPECT_EQ(CurrToStr(TCurrency::FromRaw(10000), en), QStringLiteral("1"));
    EXPECT_EQ(CurrToStr(max, en), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ(CurrToStrF(min, ffGeneral, 0, en), QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(CurrToStrF(TCurrency::FromRaw(-12345678), ffCurrency, 2, en), QStringLiteral("($1,234.57)"));
    EXPECT_EQ(CurrToStrF(TCurrency::FromRaw(12345000), ffExponent, 2, en), QStringLiteral("1.23450000000000E+03"));
    EXPECT_EQ(CurrToStrF(max, ffNumber, 4, en), QStringLiteral("922,337,203,685,477.5807"));
    // Raw -40 is -0.004, which rounds to 0.00 and is written without a sign.
    EXPECT_EQ(CurrToStrF(TCurrency::FromRaw(-40), ffFixed, 2, en), QStringLiteral("0.00"));
    // FormatCurr rounds the exact value: 0.285 is a half; the double 0.285 is below it.
    EXPECT_EQ(FormatCurr(QStringLiteral("0.00"), TCurrency::FromRaw(2850), en), QStringLiteral("0.29"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), 0.285, en), QStringLiteral("0.28"));
    EXPECT_EQ(FormatCurr(QStringLiteral("#,##0.0000"), min, en), QStringLiteral("-922,337,203,685,477.5808"));
    // Raw -49 is -0.0049; at two places it rounds to zero, so the zero section is chosen.
    EXPECT_EQ(FormatCurr(QStringLiteral("0.00;(0.00);'none'"), TCurrency::FromRaw(-49), en), QStringLiteral("none"));
    EXPECT_EQ(FormatCurr(QString(), TCurrency::FromRaw(-15000), en), QStringLiteral("-1.5"));
}

TEST(Currency, ConversionsRoundHalvesToEven)
{
    // Results are value × 10000 rounded to whole raw units, halves to even: 0.00035 gives 3.5 and
    // then 4, 0.00045 gives 4.5 and then 4, and 2.00015 gives 20001.5 and then 20002. 9e14 becomes
    // 9e18, still below the int64 maximum of about 9.22e18.
    struct Case { double v; int64_t raw; } cases[] = {
        {0.00025, 2}, {0.00035, 4}, {0.00045, 4}, {2.00015, 20002}, {-0.00025, -2}, {1.5, 15000}, {9e14, 9000000000000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToCurr(c.v).Raw, c.raw) << c.v;

    // Text follows the same rounding: 1.23455 is 12345.5 raw and rounds to the even 12346, and
    // 0.00004999 is under half a unit and gives 0. 1e3 becomes 1000 × 10000, and the extreme texts
    // map exactly onto the int64 limits.
    struct Text { const char* s; int64_t raw; } texts[] = {
        {"0.00025", 2}, {"0.00035", 4}, {"-0.00025", -2}, {"1.23455", 12346}, {"1.234550001", 12346},
        {"0.00004999", 0}, {"1e3", 10000000}, {" 12.5 ", 125000}, {"922337203685477.5807", INT64_MAX},
        {"-922337203685477.5808", INT64_MIN}, {"0.000000", 0},
    };
    for (const auto& t : texts)
        EXPECT_EQ(StrToCurr(QString::fromLatin1(t.s), en).Raw, t.raw) << t.s;
}

// 1e15 × 10000 is 1e19, past the int64 maximum, so it raises like the larger values.
TEST(Currency, BadConversionsRaise)
{
    // NaN and out-of-range values raise instead of wrapping.
    for (double v : {nan_, inf_, -inf_, 1e15, -1e15, 1e300})
        EXPECT_THROW(FloatToCurr(v), EConvertError) << v;
    // Refused text includes one raw unit past either limit, a too-large exponent, a comma as
    // decimal point under these settings, and a currency symbol.
    for (const char* s : {"", "abc", "922337203685477.5808", "-922337203685477.5809", "1e20", "1,5", "$5"})
        EXPECT_THROW(StrToCurr(QString::fromLatin1(s), en), EConvertError) << s;
}

TEST(Parsers, IntegersAcceptAndRefuse)
{
    // Accepted: surrounding spaces, a sign, hex written with $ or 0x with the sign before $,
    // leading zeros, and both int32 limits.
    struct Ok { const char* s; int64_t v; } good[] = {
        {"42", 42}, {" 42 ", 42}, {"+7", 7}, {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},
        {"$FF", 255}, {"0x1f", 31}, {"-$10", -16}, {"007", 7},
    };
    for (const auto& g : good)
        EXPECT_EQ(StrToInt(QString::fromLatin1(g.s)), g.v) << g.s;
    // Refused: one past either int32 limit, a prefix with no digits or a bad hex digit, fractions,
    // exponents and inner spaces.
    for (const char* s : {"", " ", "abc", "12a", "1.5", "+", "-", "2147483648", "-2147483649", "1 2", "0x", "$G", "1e3"})
        EXPECT_THROW(StrToInt(QString::fromLatin1(s)), EConvertError) << s;

    EXPECT_EQ(StrToInt64(QStringLiteral("9223372036854775807")), INT64_MAX);
    EXPECT_EQ(StrToInt64(QStringLiteral("-9223372036854775808")), INT64_MIN);
    EXPECT_THROW(StrToInt64(QStringLiteral("9223372036854775808")), EConvertError);
    // Sixteen hex F's exceed INT64_MAX and are refused.
    EXPECT_THROW(StrToInt64(QStringLiteral("$FFFFFFFFFFFFFFFF")), EConvertError);
    // On failure TryStrToInt returns false and leaves v at its earlier value 5.
    int32_t v = 5;
    EXPECT_FALSE(TryStrToInt(QStringLiteral("x"), v));
    EXPECT_EQ(v, 5);
}

TEST(Parsers, FloatsAcceptAndRefuse)
{
    // 1E-400 underflows to 0 and is accepted, while 1e400 overflows and is refused below.
    struct Ok { const char* s; double v; } good[] = {
        {"1.5", 1.5}, {" -2.5e3 ", -2500}, {".5", 0.5}, {"5.", 5}, {"1E-400", 0}, {"+1e+2", 100}, {"0", 0},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
    };
    for (const auto& g : good)
        EXPECT_EQ(StrToFloat(QString::fromLatin1(g.s), en), g.v) << g.s;
    // NAN and INF are also refused although FloatToStr writes them, as are hex, digit grouping and
    // a bare point or exponent.
    for (const char* s : {"", " ", "abc", "1,5", "1.5.2", "1e", "1e+", "e5", "1e400", "-1e400", "NAN", "INF", "--1",
                          ".", "1 000", "0x10", "1.5x"})
        EXPECT_THROW(StrToFloat(QString::fromLatin1(s), en), EConvertError) << s;

    TFormatSettings fs = en;
    fs.DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(StrToFloat(QStringLiteral("1,25"), fs), 1.25);
    // With ',' as the decimal separator, the point is refused.
    EXPECT_THROW(StrToFloat(QStringLiteral("1.25"), fs), EConvertError);
}

TEST(Conversions, FloatToIntegerIsChecked)
{
    EXPECT_EQ(TruncToInt(2.9), 2);
    EXPECT_EQ(TruncToInt(-2.9), -2);
    // TruncToInt cuts toward zero and then checks the range, so 2147483647.9 gives INT32_MAX while
    // 2147483648.0 raises.
    EXPECT_EQ(TruncToInt(2147483647.9), INT32_MAX);
    EXPECT_EQ(TruncToInt(-2147483648.9), INT32_MIN);
    EXPECT_EQ(TruncToInt64(-9.2e18), int64_t(-9.2e18));
    for (double v : {nan_, inf_, -inf_, 2147483648.0, -2147483649.0, 1e300})
        EXPECT_THROW(TruncToInt(v), EConvertError) << v;
    // For 64 bits -9.2e18 fits, while ±9.3e18 lies past the limit of about 9.22e18.
    for (double v : {nan_, inf_, 9.3e18, -9.3e18})
        EXPECT_THROW(TruncToInt64(v), EConvertError) << v;
}

TEST(CaseConversion, PlainAndFull)
{
    // Plain UpperCase and LowerCase change only ASCII letters and leave É and é; the Ansi versions
    // change those too.
    const QString s = QStringLiteral("abc ÉéZ");
    EXPECT_EQ(UpperCase(s), QStringLiteral("ABC ÉéZ"));
    EXPECT_EQ(LowerCase(s), QStringLiteral("abc Ééz"));
    EXPECT_EQ(AnsiUpperCase(s), QStringLiteral("ABC ÉÉZ"));
    EXPECT_EQ(AnsiLowerCase(s), QStringLiteral("abc ééz"));
}
