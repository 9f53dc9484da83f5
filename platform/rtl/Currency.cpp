/*
 * Converts between TCurrency (a count of ten-thousandths) and doubles or text. Conversion from a
 * double scales by 10000 and rounds with nearbyint, which rounds halves to even under the default
 * rounding mode. Parsing uses the float parser only to check the syntax, then rebuilds the amount
 * from the decimal digits in 128-bit arithmetic, so no binary rounding enters. Formatting hands
 * the exact scaled value to the shared decimal formatter.
 */
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

namespace kiv {

bool TryFloatToCurr(double value, TCurrency& result)
{
    if (!std::isfinite(value))
        return false;
    const double r = std::nearbyint(value * 10000.0);
    // 2^63 is exact in a double. The upper bound is exclusive because the int64 maximum lies just
    // below it, so any value that passes converts without overflow.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        return false;
    result.Raw = int64_t(r);
    return true;
}

TCurrency FloatToCurr(double value)
{
    TCurrency c;
    if (!TryFloatToCurr(value, c)) {
        if (std::isnan(value))
            throw EConvertError(QStringLiteral("Invalid floating point operation: NaN cannot be converted to currency"));
        throw EConvertError(QStringLiteral("Floating point value %1 is out of currency range").arg(value));
    }
    return c;
}

double CurrToFloat(TCurrency value) { return double(value.Raw) / 10000.0; }

bool TryStrToCurr(const QString& text, TCurrency& value, const TFormatSettings& fs)
{
    // Check the syntax with the float parser, then build the exact value
    // from the digits.
    double check;
    if (!TryStrToFloat(text, check, fs))
        return false;
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        negative = s[i++] == QLatin1Char('-');
    std::string digits;
    int pointAt = -1;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        // PointAt records how many digits, leading zeros included, precede the separator.
        if (c == fs.DecimalSeparator)
            pointAt = int(digits.size());
        else if (c.unicode() >= '0' && c.unicode() <= '9')
            digits += char(c.unicode());
        else
            break;
    }
    long exponent = 0;
    if (i < s.size()) {
        // Exponent: already checked by the float parser.
        ++i;
        bool expNegative = false;
        if (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))
            expNegative = s[i++] == QLatin1Char('-');
        // The exponent stops growing near a million so a long run of exponent digits cannot
        // overflow. A positive exponent that large fails the length check below, and a negative
        // one yields zero.
        for (; i < s.size(); ++i)
            if (exponent < 1000000)
                exponent = exponent * 10 + (s[i].unicode() - '0');
        if (expNegative)
            exponent = -exponent;
    }
    const size_t first = digits.find_first_not_of('0');
    // Text whose digits are all zero, "-0" among it, gives zero whatever its sign or exponent.
    if (first == std::string::npos) {
        value.Raw = 0;
        return true;
    }
    // Digits before the point, counted from the first significant digit.
    const long intLen = (pointAt < 0 ? long(digits.size()) : long(pointAt)) - long(first) + exponent;
    // Example: "0012.5E1" gives digits "00125", PointAt 4 and First 2, so IntLen is 4 - 2 + 1 = 3.
    // After the erase the digits are "125", RawLen is 7 and Raw builds 1250000, that is 125.0000.
    digits.erase(0, first);
    // Raw units: the digits with the point moved four places right.
    const long rawLen = intLen + 4;
    // More than 19 raw digits cannot fit in an int64, since 2^63 has 19 digits; amounts with 19
    // digits or fewer are checked exactly against the limit below.
    if (rawLen > 19)
        return false;
    unsigned __int128 raw = 0;
    for (long k = 0; k < rawLen; ++k)
        raw = raw * 10 + (k < long(digits.size()) ? unsigned(digits[size_t(k)] - '0') : 0u);
    // Halves to even on the digits that do not fit (below half a raw unit
    // when RawLen is negative).
    if (rawLen >= 0 && rawLen < long(digits.size())) {
        // Example: "0.00015" leaves digits "15" and RawLen 1, so Raw is 1 and the next digit is 5
        // with nothing beyond it. Raw is odd, so it rounds up to 2.
        const char next = digits[size_t(rawLen)];
        const bool beyond = digits.find_first_not_of('0', size_t(rawLen) + 1) != std::string::npos;
        if (next > '5' || (next == '5' && (beyond || (raw & 1))))
            raw += 1;
    }
    // A negative amount may reach 2^63, the magnitude of the int64 minimum. The negation is done
    // in uint64 so that this value does not overflow.
    const unsigned __int128 limit = negative ? (unsigned __int128)(uint64_t(1) << 63) : (uint64_t(1) << 63) - 1;
    if (raw > limit)
        return false;
    value.Raw = negative ? int64_t(uint64_t(0) - uint64_t(raw)) : int64_t(uint64_t(raw));
    return true;
}

TCurrency StrToCurr(const QString& s, const TFormatSettings& fs)
{
    TCurrency c;
    if (!TryStrToCurr(s, c, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid currency value").arg(s));
    return c;
}

TCurrency StrToCurr(const QString& s) { return StrToCurr(s, FormatSettings()); }

QString CurrToStrF(TCurrency value, TFloatFormat format, int digits, const TFormatSettings& fs)
{
    // The amount goes to the formatter as its raw count with four decimal places. The general form
    // uses 20 significant digits, enough for any int64, and the exponent form 15.
    const TDecimal d = DecimalFromScaled(value.Raw, 4);
    switch (format) {
    case ffGeneral: return DecimalToText(d, ffGeneral, 20, 0, fs);
    case ffExponent: return DecimalToText(d, ffExponent, 15, digits, fs);
    default: return DecimalToText(d, format, 20, digits, fs);
    }
}

QString CurrToStrF(TCurrency value, TFloatFormat format, int digits)
{
    return CurrToStrF(value, format, digits, FormatSettings());
}

QString CurrToStr(TCurrency value, const TFormatSettings& fs) { return CurrToStrF(value, ffGeneral, 0, fs); }
QString CurrToStr(TCurrency value) { return CurrToStr(value, FormatSettings()); }

QString FormatCurr(const QString& format, TCurrency value, const TFormatSettings& fs)
{
    return FormatDecimalPattern(format, DecimalFromScaled(value.Raw, 4), [&] { return CurrToStr(value, fs); }, fs);
}

QString FormatCurr(const QString& format, TCurrency value) { return FormatCurr(format, value, FormatSettings()); }

} // namespace kiv
