/*
 * Converts between numbers and text, for a given TFormatSettings or the default one. Integers
 * parse in decimal or with a $ or 0x hex prefix, under an exact 64-bit overflow check. Floats are
 * rewritten into C syntax and handed to std::from_chars, and truncating a float to an integer
 * raises EConvertError rather than wrapping. The Str- calls raise where the Try- calls return
 * false, and formatting never passes NaN or infinity to the decimal helpers. UpperCase and
 * LowerCase change ASCII letters only; the Ansi calls change every letter Qt knows.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kiv {

QString IntToStr(int64_t value) { return QString::number(value); }

namespace {

QStringView Blanks(QStringView s) { return s.trimmed(); }

bool ParseInt64(const QString& text, int64_t& value)
{
    QStringView s = Blanks(text);
    bool negative = false;
    // The sign comes before any hex prefix, so -$FF reads -255; a lone sign or prefix leaves
    // nothing and fails.
    if (!s.isEmpty() && (s.front() == QLatin1Char('+') || s.front() == QLatin1Char('-'))) {
        negative = s.front() == QLatin1Char('-');
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty())
        return false;
    // Magnitude up to 2^63, so that the most negative value parses.
    const uint64_t limit = negative ? uint64_t(1) << 63 : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    for (QChar c : s) {
        int digit;
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return false;
        // Rejects a digit that would pass Limit, checked before multiplying. For a positive
        // decimal, 922337203685477580 followed by 8 fails because (limit - 8) / 10 is
        // 922337203685477579, while 7 gives the maximum exactly.
        if (magnitude > (limit - uint64_t(digit)) / uint64_t(base))
            return false;
        magnitude = magnitude * uint64_t(base) + uint64_t(digit);
    }
    // Negating in unsigned arithmetic turns a magnitude of 2^63 into the minimum without
    // overflowing int64_t.
    value = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
    return true;
}

[[noreturn]] void BadInteger(const QString& s)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
}

} // namespace

bool TryStrToInt64(const QString& s, int64_t& value) { return ParseInt64(s, value); }

bool TryStrToInt(const QString& s, int32_t& value)
{
    int64_t v;
    // The text is parsed at 64 bits and then range-checked, so 2147483648 fails here but not in
    // TryStrToInt64.
    if (!ParseInt64(s, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = int32_t(v);
    return true;
}

int32_t StrToInt(const QString& s)
{
    int32_t v;
    if (!TryStrToInt(s, v))
        BadInteger(s);
    return v;
}

int64_t StrToInt64(const QString& s)
{
    int64_t v;
    if (!TryStrToInt64(s, v))
        BadInteger(s);
    return v;
}

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs)
{
    const QStringView s = Blanks(text);
    std::string c; // the number rewritten for the C parser
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    // The sign is taken off and applied at the end, because from_chars does not accept a leading
    // plus.
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    int intDigits = 0;     // integer digits after leading zeros
    int leadingFrac = 0;   // zeros after the point before the first other digit
    bool nonZero = false;
    int digits = 0;
    // Only ASCII digits count, with no group separators. Leading zeros are copied but not counted,
    // so 007.5 has one integer digit.
    while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
        if (s[i] != QLatin1Char('0') || nonZero) {
            nonZero = true;
            ++intDigits;
        }
        c += char(s[i].unicode());
        ++digits;
        ++i;
    }
    // The settings' separator becomes a point so the locale-free C parser reads it; ".5" passes
    // because a fraction digit counts toward Digits.
    if (i < n && s[i] == fs.DecimalSeparator) {
        c += '.';
        ++i;
        while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
            if (s[i] != QLatin1Char('0'))
                nonZero = true;
            else if (!nonZero)
                ++leadingFrac;
            c += char(s[i].unicode());
            ++digits;
            ++i;
        }
    }
    if (digits == 0)
        return false;
    long exponent = 0;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        c += 'e';
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
            expNegative = s[i] == QLatin1Char('-');
            c += char(s[i].unicode());
            ++i;
        }
        int expDigits = 0;
        while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
            // The exponent's value is tracked only up to about a million, enough to tell overflow
            // from underflow without overflowing long; every digit still goes to the C parser.
            if (exponent < 1000000)
                exponent = exponent * 10 + (s[i].unicode() - '0');
            c += char(s[i].unicode());
            ++expDigits;
            ++i;
        }
        if (expDigits == 0)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    // Anything after the number, such as a unit or a second separator, fails the whole text.
    if (i != n)
        return false;
    double v = 0;
    const auto res = std::from_chars(c.data(), c.data() + c.size(), v);
    if (res.ptr != c.data() + c.size())
        return false;
    if (res.ec == std::errc::result_out_of_range) {
        // Too small reads 0, too large is an error.
        const long magnitude = intDigits > 0 ? intDigits + exponent : exponent - leadingFrac;
        if (magnitude > 0)
            return false;
        v = 0;
    } else if (res.ec != std::errc() || !std::isfinite(v)) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

bool TryStrToFloat(const QString& s, double& value) { return TryStrToFloat(s, value, FormatSettings()); }

double StrToFloat(const QString& s, const TFormatSettings& fs)
{
    double v;
    if (!TryStrToFloat(s, v, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

double StrToFloat(const QString& s) { return StrToFloat(s, FormatSettings()); }

int64_t TruncToInt64(double value)
{
    if (std::isnan(value))
        throw EConvertError(QStringLiteral("Invalid floating point operation: NaN cannot be converted to an integer"));
    const double t = std::trunc(value);
    // 2^63 itself is the upper bound because int64_t's maximum has no exact double; -2^63 is exact
    // and is allowed.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        throw EConvertError(QStringLiteral("Floating point value %1 is out of integer range").arg(value));
    return int64_t(t);
}

int32_t TruncToInt(double value)
{
    if (std::isnan(value))
        throw EConvertError(QStringLiteral("Invalid floating point operation: NaN cannot be converted to an integer"));
    const double t = std::trunc(value);
    // Both bounds are exact doubles, so 2147483647.9 truncates to the maximum while 2147483648.0
    // fails.
    if (t < -2147483648.0 || t > 2147483647.0)
        throw EConvertError(QStringLiteral("Floating point value %1 is out of integer range").arg(value));
    return int32_t(t);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs)
{
    // NaN and infinities never reach the decimal conversion, and precision is held to 1 through 18
    // digits.
    if (!std::isfinite(value))
        return NonFiniteText(value);
    return DecimalToText(DecimalFromDouble(value), format, std::clamp(precision, 1, 18), digits, fs);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, FormatSettings());
}

QString FloatToStr(double value, const TFormatSettings& fs) { return FloatToStrF(value, ffGeneral, 15, 0, fs); }

QString FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

QString FormatFloat(const QString& format, double value, const TFormatSettings& fs)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    // The lambda supplies Value in its general form, and it is built only if FormatDecimalPattern
    // calls it.
    return FormatDecimalPattern(format, DecimalFromDouble(value), [&] { return FloatToStr(value, fs); }, fs);
}

QString FormatFloat(const QString& format, double value) { return FormatFloat(format, value, FormatSettings()); }

QString UpperCase(const QString& s)
{
    QString r = s;
    // Only a to z change, so é stays é here, while AnsiUpperCase turns it into É.
    for (QChar& c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    return r;
}

QString LowerCase(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

QString AnsiUpperCase(const QString& s) { return s.toUpper(); }
QString AnsiLowerCase(const QString& s) { return s.toLower(); }

} // namespace kiv
