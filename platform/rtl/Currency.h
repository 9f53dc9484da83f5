#pragma once
// Currency: a 64-bit integer count of ten-thousandths. Conversions into
// currency round halves to even and raise EConvertError for NaN and values
// out of range; text forms work on the exact decimal value.
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"

#include <QString>
#include <compare>
#include <cstdint>

namespace kiv {

// A currency amount: a 64-bit whole number of ten-thousandths.
struct TCurrency {
    // Raw units in one unit of money.
    static constexpr int64_t Scale = 10000;
    // The amount in ten-thousandths.
    int64_t Raw = 0;

    // The amount of a count of ten-thousandths (12345 is 1.2345).
    static constexpr TCurrency FromRaw(int64_t raw) { return TCurrency{raw}; }
    // Amounts compare by their value.
    friend constexpr auto operator<=>(const TCurrency&, const TCurrency&) = default;
};

// Value x 10000 rounded to the nearest raw unit, halves to even.
TCurrency FloatToCurr(double value);
// As FloatToCurr, but false for NaN, infinities and values out of range
// (Result is then left as it was).
bool TryFloatToCurr(double value, TCurrency& result);
// The amount as a double (nearest value; not exact past 15 digits).
double CurrToFloat(TCurrency value);

// [sign] digits [DecimalSeparator digits] [E [sign] digits], rounded to four
// decimals halves to even.
TCurrency StrToCurr(const QString& s);
TCurrency StrToCurr(const QString& s, const TFormatSettings& fs);
// As StrToCurr, but false for text that is no number or an amount out of
// range.
bool TryStrToCurr(const QString& s, TCurrency& value, const TFormatSettings& fs);

// The exact value, trailing zeros dropped.
QString CurrToStr(TCurrency value);
QString CurrToStr(TCurrency value, const TFormatSettings& fs);
// As FloatToStrF; the general form is exact, the exponent form carries 15
// significant digits.
QString CurrToStrF(TCurrency value, TFloatFormat format, int digits);
QString CurrToStrF(TCurrency value, TFloatFormat format, int digits, const TFormatSettings& fs);
// The pattern language of FormatFloat on the exact value.
QString FormatCurr(const QString& format, TCurrency value);
QString FormatCurr(const QString& format, TCurrency value, const TFormatSettings& fs);

} // namespace kiv
