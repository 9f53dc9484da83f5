/*
 * Implements the running accumulators and the decimal helpers they use. Each TZeqCalc entry point
 * (NewVal, NewWhole, NewDecimal) feeds the float figures through Update, which also raises the
 * count. Depending on the kinds of values the series has had, it also keeps a 64-bit whole set and
 * a 128-bit scaled-decimal set of figures in parallel. NewWhole and NewDecimal read their flags
 * before Update and test FCount == 1 after it, so that order of steps matters. TZeqCurrCalc sums
 * raw currency units in 128 bits and rounds its average half to even. DecimalQuotient turns a
 * 128-bit quotient into decimal digits, and the two Scaled functions produce mantissa and scale
 * pairs of the form NewDecimal takes.
 */
#include "report/ZeqCalc.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <cstdint>

namespace kiv {

void TZeqCalc::NewVal(double value)
{
    FWhole = FExact = false;
    FValue = value;
    Update();
}

void TZeqCalc::NewDecimal(__int128 mantissa, int scale, double approx)
{
    // The exact flag must be read before Update raises FCount. An empty series starts exact, and
    // TakeExact then sees FCount == 1 for the first value.
    const bool exact = FCount == 0 || FExact;
    FValue = approx;
    Update();
    FWhole = false;
    FExact = exact && TakeExact(mantissa, scale);
}

namespace {

// This is the largest scale kept. A decimal with more places than this ends the exact series.
constexpr int MaxScale = 30;

// X times 10^N, false when it leaves 128 bits.
bool ScaleUp(__int128& x, int n)
{
    // Each step checks for overflow, so x is only meaningful on true. On false the caller ends the
    // exact series.
    for (int i = 0; i < n; ++i)
        if (__builtin_mul_overflow(x, __int128(10), &x))
            return false;
    return true;
}

} // namespace

bool TZeqCalc::TakeExact(__int128 mantissa, int scale)
{
    if (scale < 0 || scale > MaxScale)
        return false;
    // The first value sets every exact figure and the series' scale.
    if (FCount == 1) {
        FScale = scale;
        FExactValue = FExactSum = FExactMin = FExactMax = mantissa;
        return true;
    }
    // All figures share one scale, the largest seen. A value with more places scales the stored
    // figures up, and a value with fewer is scaled up itself. For 1.5 (15, scale 1) then 2.25
    // (225, scale 2), the stored 15 becomes 150, and the sum 375 at scale 2 reads 3.75.
    if (scale > FScale) {
        const int n = scale - FScale;
        if (!ScaleUp(FExactSum, n) || !ScaleUp(FExactMin, n) || !ScaleUp(FExactMax, n) || !ScaleUp(FExactValue, n))
            return false;
        FScale = scale;
    } else if (scale < FScale && !ScaleUp(mantissa, FScale - scale)) {
        return false;
    }
    // The scaled sum can overflow even when each value fits; that also ends the exact series.
    if (__builtin_add_overflow(FExactSum, mantissa, &FExactSum))
        return false;
    FExactValue = mantissa;
    FExactMin = std::min(FExactMin, mantissa);
    FExactMax = std::max(FExactMax, mantissa);
    return true;
}

TDecimal TZeqCalc::ExactFigure(TZeqTotalType type) const
{
    switch (type) {
    case ttSum: return DecimalOfScaled(FExactSum, FScale);
    // The count is whole, so it takes scale 0.
    case ttCount: return DecimalOfScaled(FCount, 0);
    case ttMax: return DecimalOfScaled(FExactMax, FScale);
    case ttMin: return DecimalOfScaled(FExactMin, FScale);
    // The average divides the scaled sum by the count, cut after the digits DecimalQuotient keeps.
    case ttAverage: return DecimalQuotient(FExactSum, FCount, FScale);
    case ttValue: break;
    }
    return DecimalOfScaled(FExactValue, FScale);
}

void TZeqCalc::NewWhole(int64_t value)
{
    // Both flags are read before Update, as in NewDecimal. A series that began with NewVal or
    // NewDecimal stays not whole.
    const bool whole = FCount == 0 || FWhole;
    const bool exact = FCount == 0 || FExact;
    FValue = double(value);
    Update();
    FExact = exact && TakeExact(value, 0);
    FWhole = whole;
    if (!whole)
        return;
    // The first whole value must seed min and max; otherwise a first value of 5 would leave
    // WholeMin at the 0 that Reset left.
    if (FCount == 1)
        FWholeMin = FWholeMax = value;
    FWholeValue = value;
    FWholeSum += value;
    FWholeMin = std::min(FWholeMin, value);
    FWholeMax = std::max(FWholeMax, value);
}

bool TZeqCalc::WholeSum64(int64_t& value) const
{
    // The 128-bit sum can leave the 64-bit range. In that case value is left untouched and the
    // result is false.
    if (FWholeSum > INT64_MAX || FWholeSum < INT64_MIN)
        return false;
    value = int64_t(FWholeSum);
    return true;
}

TDecimal TZeqCalc::WholeAverage() const { return DecimalQuotient(FWholeSum, FCount, 0); }

void TZeqCalc::Update()
{
    FSum += FValue;
    // The first value seeds min and max. FCount is still 0 here because it is raised only at the
    // end.
    if (FCount == 0) {
        FMin = FValue;
        FMax = FValue;
    }
    if (FValue > FMax)
        FMax = FValue;
    if (FValue < FMin)
        FMin = FValue;
    ++FCount;
}

void TZeqCalc::Reset()
{
    FValue = FSum = FMin = FMax = 0;
    FCount = 0;
    FWhole = false;
    FWholeValue = FWholeSum = FWholeMin = FWholeMax = 0;
    FExact = false;
    FScale = 0;
    FExactValue = FExactSum = FExactMin = FExactMax = 0;
}

double TZeqCalc::GetAverage() const
{
    if (FCount == 0)
        return 0.0;
    // A whole series divides the exact 128-bit sum in long double rather than the running float
    // sum.
    if (FWhole)
        return double(static_cast<long double>(FWholeSum) / FCount);
    return double(FSum / FCount);
}

void TZeqCalc::Assign(const TZeqCalc& source)
{
    FValue = source.FValue;
    FSum = source.FSum;
    FMin = source.FMin;
    FMax = source.FMax;
    FCount = source.FCount;
    FWhole = source.FWhole;
    FWholeValue = source.FWholeValue;
    FWholeSum = source.FWholeSum;
    FWholeMin = source.FWholeMin;
    FWholeMax = source.FWholeMax;
    FExact = source.FExact;
    FScale = source.FScale;
    FExactValue = source.FExactValue;
    FExactSum = source.FExactSum;
    FExactMin = source.FExactMin;
    FExactMax = source.FExactMax;
}

void TZeqCurrCalc::NewVal(TCurrency value)
{
    FValue = value;
    Update();
}

TCurrency TZeqCurrCalc::Sum() const
{
    if (FSum > INT64_MAX || FSum < INT64_MIN)
        throw EMathError(QStringLiteral("Currency sum out of range"));
    return TCurrency::FromRaw(int64_t(FSum));
}

void TZeqCurrCalc::Update()
{
    // Raw units go into a 128-bit sum, so many large amounts cannot overflow it. Sum() checks the
    // range only when the sum is read.
    FSum += FValue.Raw;
    if (FCount == 0) {
        FMin = FValue;
        FMax = FValue;
    }
    if (FValue > FMax)
        FMax = FValue;
    if (FValue < FMin)
        FMin = FValue;
    ++FCount;
}

void TZeqCurrCalc::Reset()
{
    FValue = FMin = FMax = TCurrency();
    FSum = 0;
    FCount = 0;
}

TCurrency TZeqCurrCalc::GetAverage() const
{
    if (FCount == 0)
        return TCurrency();
    // Exact division; the remainder decides, halves to even.
    const __int128 sum = FSum;
    const __int128 count = FCount;
    // Division truncates toward zero, so q may need one step away from zero, and twice compares
    // the remainder with half the divisor. Sum 7 over 2 gives q 3 and r 1, a tie with odd q, so q
    // becomes 4. Sum 5 gives q 2, which stays. Sum -7 gives q -3 and r -1, so q becomes -4.
    __int128 q = sum / count;
    const __int128 r = sum % count;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    const __int128 divisor = count < 0 ? -count : count;
    if (twice > divisor || (twice == divisor && (q & 1) != 0))
        q += (sum < 0) != (count < 0) ? -1 : 1;
    if (q > INT64_MAX || q < INT64_MIN)
        throw EMathError(QStringLiteral("Currency average out of range"));
    return TCurrency::FromRaw(int64_t(q));
}

// Scale 4 turns raw ten-thousandths into amounts: a raw sum of 25000 over a count of 2 reads 1.25.
TDecimal TZeqCurrCalc::ExactAverage() const { return DecimalQuotient(FSum, FCount, 4); }

void TZeqCurrCalc::Assign(const TZeqCurrCalc& source)
{
    FValue = source.FValue;
    FSum = source.FSum;
    FMin = source.FMin;
    FMax = source.FMax;
    FCount = source.FCount;
}

TDecimal DecimalQuotient(__int128 num, int64_t count, int scale)
{
    TDecimal d;
    // A zero count or a zero numerator gives a default TDecimal.
    if (count == 0 || num == 0)
        return d;
    d.Negative = (num < 0) != (count < 0);
    // The magnitude is taken in unsigned 128 bits, so even the most negative __int128 has one.
    unsigned __int128 n = num < 0 ? 0 - static_cast<unsigned __int128>(num) : static_cast<unsigned __int128>(num);
    const unsigned __int128 c = count < 0 ? 0 - static_cast<unsigned __int128>(count) : static_cast<unsigned __int128>(count);
    unsigned __int128 q = n / c;
    unsigned __int128 r = n % c;
    std::string digits;
    while (q != 0) {
        digits.insert(digits.begin(), char('0' + int(q % 10)));
        q /= 10;
    }
    // Exponent starts as the number of digits before the point. For 25 over 1 at scale 1 it is 2,
    // and subtracting the scale later gives Digits "25" and Exponent 1, that is 2.5.
    int exponent = int(digits.size());
    // Leading zeros after the point do not count as digits.
    for (int fraction = 0; r != 0 && fraction < 40 && (fraction < 20 || digits.empty()); ++fraction) {
        r *= 10;
        const char digit = char('0' + int(r / c));
        r %= c;
        if (digits.empty() && digit == '0')
            --exponent;
        else
            digits += digit;
    }
    // Trailing zeros carry no value. A quotient whose kept digits are all zero ends as a default
    // TDecimal.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (digits.empty())
        return TDecimal();
    d.Digits = std::move(digits);
    d.Exponent = exponent - scale;
    // Cut marks a quotient whose remaining digits were dropped rather than rounded.
    d.Cut = r != 0;
    return d;
}

TDecimal DecimalOfScaled(__int128 mantissa, int scale) { return DecimalQuotient(mantissa, 1, scale); }

bool ScaledFromText(const QString& text, __int128& mantissa, int& scale)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    // Only a leading minus makes the value negative; a plus is skipped.
    const bool negative = i < t.size() && t[i] == QLatin1Char('-');
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    __int128 m = 0;
    int digits = 0, fraction = -1;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.') && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        // Leading zeros are not counted, and 38 significant digits always fit in a signed 128-bit
        // value, so m cannot overflow.
        if ((m != 0 || c != QLatin1Char('0')) && ++digits > 38)
            return false;
        m = m * 10 + (c.unicode() - '0');
        if (fraction >= 0)
            ++fraction;
    }
    // Text with no digit at all, such as a lone sign or a lone point, is refused. A string of
    // zeros passes with mantissa 0.
    if (digits == 0 && !t.contains(QLatin1Char('0')))
        return false;
    mantissa = negative ? -m : m;
    // Text without a point gives scale 0. "1.50" keeps both places, giving mantissa 150 and scale
    // 2.
    scale = std::max(fraction, 0);
    return scale <= MaxScale;
}

bool ScaledFromDouble(double value, __int128& mantissa, int& scale)
{
    if (!std::isfinite(value))
        return false;
    // Whole doubles below 10^15 convert directly at scale 0.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        mantissa = __int128(value);
        scale = 0;
        return true;
    }
    char buf[40];
    // Scientific notation with 14 places after the point gives 15 significant digits. A double
    // that does not read back identically from them is not the nearest one to such a decimal, so
    // it is refused.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    double back = 0;
    std::from_chars(buf, r.ptr, back);
    if (back != value)
        return false;
    // d.dddddddddddddde[+-]xx
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::string digits;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    int exponent = 0;
    // std::from_chars does not accept a leading plus, so the exponent's '+' is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // digits d1 d2 ... dn times 10^(exponent - n + 1)
    int shift = exponent - int(digits.size()) + 1;
    __int128 m = 0;
    for (char c : digits)
        m = m * 10 + (c - '0');
    // A positive shift means zeros before the point. They are multiplied in, up to 20 places, and
    // the scale becomes 0.
    if (shift > 0) {
        if (shift > 20 || !ScaleUp(m, shift))
            return false;
        shift = 0;
    }
    // More places than MaxScale are refused, as TakeExact would refuse them too.
    if (-shift > MaxScale)
        return false;
    mantissa = negative ? -m : m;
    scale = -shift;
    return true;
}

} // namespace kiv
