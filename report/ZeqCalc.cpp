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
    int64_t sum = 0;
    if (whole && __builtin_add_overflow(FWholeSum, value, &sum))
        throw EMathError(QStringLiteral("Integer sum out of range"));
    FValue = double(value);
    Update();
    FWhole = whole;
    if (!whole)
        return;
    if (FCount == 1)
        FWholeMin = FWholeMax = value;
    FWholeValue = value;
    FWholeSum = sum;
    FWholeMin = std::min(FWholeMin, value);
    FWholeMax = std::max(FWholeMax, value);
}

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

double TZeqCalc::GetAverage() const { return FCount == 0 ? 0.0 : FSum / FCount; }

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

void TZeqCurrCalc::Update()
{
    int64_t sum;
    if (__builtin_add_overflow(FSum.Raw, FValue.Raw, &sum))
        throw EMathError(QStringLiteral("Currency sum out of range"));
    FSum.Raw = sum;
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
    FValue = FSum = FMin = FMax = TCurrency();
    FCount = 0;
}

TCurrency TZeqCurrCalc::GetAverage() const
{
    if (FCount == 0)
        return TCurrency();
    // Exact division; the remainder decides, halves to even.
    const __int128 sum = FSum.Raw;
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

void TZeqCurrCalc::Assign(const TZeqCurrCalc& source)
{
    FValue = source.FValue;
    FSum = source.FSum;
    FMin = source.FMin;
    FMax = source.FMax;
    FCount = source.FCount;
}

} // namespace kiv
