#pragma once
// Running accumulators: every value set is also summed, counted and
// compared, so one object yields the last value, the sum, the count, the
// minimum, the maximum and the average of a series.
#include "platform/rtl/Currency.h"
#include "platform/rtl/NumberText.h"

#include <QString>
#include <cstdint>

namespace kiv {

// Which figure of an accumulator a numeric value reads back.
enum TZeqTotalType : uint8_t { ttSum, ttCount, ttMax, ttMin, ttAverage, ttValue };

// A running accumulator of numbers: last value, sum, count, minimum, maximum and average.
class TZeqCalc {
public:
    TZeqCalc() = default;
    virtual ~TZeqCalc() = default;

    // The last value set (0 after Reset).
    double Value() const { return FValue; }
    // Accumulates: the same as NewVal.
    void SetValue(double value) { NewVal(value); }
    // The sum of the series, run in extended precision.
    // A sum beyond the double range on the way, that later values bring back, does not stick. Setting it
    // ends the exact whole figures.
    double Sum() const { return double(FSum); }
    void SetSum(double value) { FSum = value; FWhole = FExact = false; }
    // The number of values since the last Reset; setting it changes the count alone.
    int32_t Count() const { return FCount; }
    void SetCount(int32_t value) { FCount = value; }
    // The smallest value of the series (0 for an empty one); setting it ends the exact whole figures.
    double Min() const { return FMin; }
    void SetMin(double value) { FMin = value; FWhole = FExact = false; }
    // The largest value of the series (0 for an empty one); setting it ends the exact whole figures.
    double Max() const { return FMax; }
    void SetMax(double value) { FMax = value; FWhole = FExact = false; }
    // The average of the series (GetAverage).
    double Average() const { return GetAverage(); }

    // Adds a value to the series: it becomes Value and is summed, counted and
    // compared; the series is no longer whole.
    void NewVal(double value);
    // A whole number: the float figures take it as NewVal does, and while
    // every value of the series is whole the value, minimum and maximum are
    // also kept exactly, and the sum in 128 bits (a running sum may leave the
    // 64-bit range and come back).
    void NewWhole(int64_t value);
    // A decimal, Mantissa / 10^Scale (Approx its nearest double): the float
    // figures take Approx, and while every value of the series is such a
    // decimal or whole, the figures are also kept exactly in 128 bits, at
    // the largest scale seen (a figure that would leave 128 bits ends the
    // exact series). The series is not whole.
    void NewDecimal(__int128 mantissa, int scale, double approx);
    // Takes Value into the sum, the count, the minimum and the maximum;
    // NewVal and NewWhole call it.
    virtual void Update();
    // Empties the series: every figure 0, not whole.
    void Reset();
    // 0 for an empty series.
    double GetAverage() const;
    // Copies every figure of Source, the exact whole ones included.
    void Assign(const TZeqCalc& source);

    // A series of at least one value, each set through NewWhole.
    bool IsWhole() const { return FWhole; }
    // The last value exactly, while IsWhole.
    int64_t WholeValue() const { return FWholeValue; }
    // The sum exactly in 128 bits, while IsWhole.
    __int128 WholeSum() const { return FWholeSum; }
    // The sum when it is a 64-bit integer.
    bool WholeSum64(int64_t& value) const;
    // Sum / count exactly in decimal digits (0 for an empty series).
    TDecimal WholeAverage() const;
    // The smallest value exactly, while IsWhole.
    int64_t WholeMin() const { return FWholeMin; }
    // The largest value exactly, while IsWhole.
    int64_t WholeMax() const { return FWholeMax; }

    // A series of at least one value, each whole or a decimal.
    bool IsExact() const { return FExact; }
    // The figure of Type in decimal digits, while IsExact (the average cut
    // after at least 20 digits, as DecimalQuotient).
    TDecimal ExactFigure(TZeqTotalType type) const;
    // The last value exactly as Mantissa / 10^Scale, while IsExact.
    void ExactValue(__int128& mantissa, int& scale) const
    {
        mantissa = FExactValue;
        scale = FScale;
    }

protected:
    double FValue = 0;
    long double FSum = 0;
    double FMin = 0;
    double FMax = 0;
    int32_t FCount = 0;
    bool FWhole = false;
    int64_t FWholeValue = 0;
    __int128 FWholeSum = 0;
    int64_t FWholeMin = 0;
    int64_t FWholeMax = 0;
    bool FExact = false;
    int FScale = 0;
    __int128 FExactValue = 0;
    __int128 FExactSum = 0;
    __int128 FExactMin = 0;
    __int128 FExactMax = 0;

private:
    // Takes Mantissa / 10^Scale into the exact figures; false when they
    // would leave 128 bits.
    bool TakeExact(__int128 mantissa, int scale);
};

// The same over currency. The sum runs in 128 bits; read as an amount, a sum
// beyond the currency range raises EMathError.
class TZeqCurrCalc {
public:
    TZeqCurrCalc() = default;
    virtual ~TZeqCurrCalc() = default;

    // The last amount set; setting one accumulates it as NewVal does.
    TCurrency Value() const { return FValue; }
    void SetValue(TCurrency value) { NewVal(value); }
    // The sum as an amount; beyond the currency range it raises EMathError. Setting it replaces the sum.
    TCurrency Sum() const;
    void SetSum(TCurrency value) { FSum = value.Raw; }
    // The sum in raw units (ten-thousandths) in 128 bits, never out of range.
    __int128 WideSum() const { return FSum; }
    // The number of amounts since the last Reset; setting it changes the count alone.
    int32_t Count() const { return FCount; }
    void SetCount(int32_t value) { FCount = value; }
    // The smallest amount of the series (0 for an empty one).
    TCurrency Min() const { return FMin; }
    void SetMin(TCurrency value) { FMin = value; }
    // The largest amount of the series (0 for an empty one).
    TCurrency Max() const { return FMax; }
    void SetMax(TCurrency value) { FMax = value; }
    // The average of the series (GetAverage).
    TCurrency Average() const { return GetAverage(); }

    // Adds an amount to the series: it becomes Value and is summed, counted
    // and compared.
    void NewVal(TCurrency value);
    // Takes Value into the sum, the count, the minimum and the maximum;
    // NewVal calls it.
    virtual void Update();
    // Empties the series: every figure 0.
    void Reset();
    // Sum / count rounded to the nearest raw unit, halves to even; 0 for an
    // empty series.
    TCurrency GetAverage() const;
    // Sum / count in amounts, exactly in decimal digits.
    TDecimal ExactAverage() const;
    // Copies every figure of Source.
    void Assign(const TZeqCurrCalc& source);

protected:
    TCurrency FValue;
    __int128 FSum = 0;
    TCurrency FMin;
    TCurrency FMax;
    int32_t FCount = 0;
};

// Num / 10^Scale / Count in decimal digits, cut (not rounded) after at
// least 20 digits past the point: a rounding to fewer digits, which looks at
// the first digit dropped, rounds as the exact quotient would.
TDecimal DecimalQuotient(__int128 num, int64_t count, int scale);
// Mantissa / 10^Scale exactly.
TDecimal DecimalOfScaled(__int128 mantissa, int scale);
// Decimal text as the databases write it (a sign, digits, a point, digits;
// no exponent) as Mantissa / 10^Scale; false for other text or beyond 38 digits.
bool ScaledFromText(const QString& text, __int128& mantissa, int& scale);
// A double that is the nearest one to a decimal of at most 15 significant
// digits, as that decimal (0.1 is 1 / 10^1); false for any other double.
bool ScaledFromDouble(double value, __int128& mantissa, int& scale);

} // namespace kiv
