#pragma once
// Decimal digits of numbers and the text forms built from them, shared by
// the float and the currency routines. Rounding here works on the decimal
// digits: halves away from zero.
#include "platform/rtl/FormatSettings.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace kiv {

// The text forms of a number: general (shortest of fixed and exponent),
// exponent, fixed decimals, fixed with thousand separators, and currency.
enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// A decimal number: 0.D1D2D3... x 10^Exponent. Digits holds no leading and
// no trailing zeros; empty Digits is zero.
struct TDecimal {
    // True for a value below zero.
    bool Negative = false;
    // The power of ten the digits are scaled by.
    int Exponent = 0;
    // The significant digits, '0' to '9'.
    std::string Digits;
    // True when digits were cut off (a quotient that does not end): the
    // digits are then no more significant than the form's precision.
    bool Cut = false;
    // True for zero (no digits), whatever the sign.
    bool IsZero() const { return Digits.empty(); }
};

// A finite double correctly rounded to 18 significant digits.
TDecimal DecimalFromDouble(double value);
// Raw / 10^Scale, exactly.
TDecimal DecimalFromScaled(int64_t raw, int scale);
// The significant digits the general form shows of D: at least Width, and
// every integer digit; every digit of a decimal that was not cut.
inline int GeneralPrecision(const TDecimal& d, int width)
{
    const int all = d.Cut ? 0 : int(d.Digits.size());
    return std::max(width, std::max(d.Exponent, all));
}
// Keeps Count leading digits (none when Count <= 0), halves away from zero.
void RoundDigits(TDecimal& d, int count);
// Keeps Decimals digits after the decimal point.
inline void RoundDecimals(TDecimal& d, int decimals) { RoundDigits(d, d.Exponent + decimals); }

// The forms of FloatToStrF / CurrToStrF on a decimal (not yet rounded).
// Precision is the number of significant digits (1 to 40), Digits the
// decimals of the fixed forms (0 to 18) or the least exponent digits (0 to 4).
QString DecimalToText(TDecimal d, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);

// The pattern language of FormatFloat and FormatCurr. GeneralText gives the
// general form used for an empty section, and for a value of more integer
// digits than IntegerDigits, which no pattern shows.
QString FormatDecimalPattern(const QString& format, const TDecimal& value, const std::function<QString()>& generalText,
                             const TFormatSettings& fs, int integerDigits = 18);

// Places an unsigned number text in the currency layout of the settings.
QString ApplyCurrencyLayout(const QString& number, bool negative, const TFormatSettings& fs);

// Text for a value that is not a finite number.
QString NonFiniteText(double value);

} // namespace kiv
