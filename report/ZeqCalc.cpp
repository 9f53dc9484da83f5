#include "report/ZeqCalc.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cstdint>

namespace kiv {

void TZeqCalc::NewVal(double value)
{
    FWhole = false;
    FValue = value;
    Update();
}

void TZeqCalc::NewWhole(int64_t value)
{
    const bool whole = FCount == 0 || FWhole;
    FValue = double(value);
    Update();
    FWhole = whole;
    if (!whole)
        return;
    if (FCount == 1)
        FWholeMin = FWholeMax = value;
    FWholeValue = value;
    FWholeSum += value;
    FWholeMin = std::min(FWholeMin, value);
    FWholeMax = std::max(FWholeMax, value);
}

bool TZeqCalc::WholeSum64(int64_t& value) const
{
    if (FWholeSum > INT64_MAX || FWholeSum < INT64_MIN)
        return false;
    value = int64_t(FWholeSum);
    return true;
}

TDecimal TZeqCalc::WholeAverage() const { return DecimalQuotient(FWholeSum, FCount, 0); }

void TZeqCalc::Update()
{
    FSum += FValue;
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
}

double TZeqCalc::GetAverage() const
{
    if (FCount == 0)
        return 0.0;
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
    if (count == 0 || num == 0)
        return d;
    d.Negative = (num < 0) != (count < 0);
    unsigned __int128 n = num < 0 ? 0 - static_cast<unsigned __int128>(num) : static_cast<unsigned __int128>(num);
    const unsigned __int128 c = count < 0 ? 0 - static_cast<unsigned __int128>(count) : static_cast<unsigned __int128>(count);
    unsigned __int128 q = n / c;
    unsigned __int128 r = n % c;
    std::string digits;
    while (q != 0) {
        digits.insert(digits.begin(), char('0' + int(q % 10)));
        q /= 10;
    }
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
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (digits.empty())
        return TDecimal();
    d.Digits = std::move(digits);
    d.Exponent = exponent - scale;
    return d;
}

} // namespace kiv
