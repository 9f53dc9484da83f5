#pragma once
// Number and text conversions of the run-time layer. Every routine without a
// settings argument uses the current FormatSettings(). Parsers raise
// EConvertError on bad text; the Try forms return false instead.
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"

#include <QString>
#include <cstdint>

namespace kiv {

// The value in decimal digits, with "-" before a negative one.
QString IntToStr(int64_t value);

// Decimal integers with an optional sign, or hexadecimal after "$" or "0x";
// blanks around the number are allowed.
int32_t StrToInt(const QString& s);
// As StrToInt, with the 64-bit range.
int64_t StrToInt64(const QString& s);
// As StrToInt, but false for bad text or a value outside 32 bits (Value then
// stays as it was).
bool TryStrToInt(const QString& s, int32_t& value);
// As StrToInt64, but false for bad text or a value outside 64 bits (Value
// then stays as it was).
bool TryStrToInt64(const QString& s, int64_t& value);

// [sign] digits [DecimalSeparator digits] [E [sign] digits], blanks around
// allowed, no thousand separators. Too large a value raises; too small a
// one reads 0.
double StrToFloat(const QString& s);
double StrToFloat(const QString& s, const TFormatSettings& fs);
// As StrToFloat, but false for bad text or too large a value.
bool TryStrToFloat(const QString& s, double& value);
bool TryStrToFloat(const QString& s, double& value, const TFormatSettings& fs);

// Float to integer, truncated toward zero. NaN, infinities and values
// outside the target range raise EConvertError.
int32_t TruncToInt(double value);
// As TruncToInt, with the 64-bit range.
int64_t TruncToInt64(double value);

// The general form with 15 significant digits.
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& fs);
// Precision: significant digits (1 to 18). Digits: decimals of the fixed,
// number and currency forms (0 to 18), least exponent digits of the general
// and exponent forms (0 to 4).
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
// The pattern language: 0 # . , E+ E- e+ e- "text" 'text' and up to three
// sections separated by ";" (positive; negative; zero).
QString FormatFloat(const QString& format, double value);
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs);

// Letters A to Z and a to z only.
QString UpperCase(const QString& s);
// Letters A to Z only, to lower case; other characters stay.
QString LowerCase(const QString& s);
// Every letter, by Unicode's rules.
QString AnsiUpperCase(const QString& s);
// Every letter to lower case, by Unicode's rules.
QString AnsiLowerCase(const QString& s);

} // namespace kiv
