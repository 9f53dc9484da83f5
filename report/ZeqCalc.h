#pragma once
// Running accumulators: every value set is also summed, counted and
// compared, so one object yields the last value, the sum, the count, the
// minimum, the maximum and the average of a series.
#include "platform/rtl/Currency.h"

#include <cstdint>

namespace kiv {

// Which figure of an accumulator a numeric value reads back.
enum TZeqTotalType : uint8_t { ttSum, ttCount, ttMax, ttMin, ttAverage, ttValue };

// A running accumulator of numbers: last value, sum, count, minimum, maximum and average.
class TZeqCalc {
public:
    TZeqCalc() = default;
    virtual ~TZeqCalc() = default;

    double Value() const { return FValue; }
    // Accumulates: the same as NewVal.
    void SetValue(double value) { NewVal(value); }
    double Sum() const { return FSum; }
    void SetSum(double value) { FSum = value; FWhole = false; }
    int32_t Count() const { return FCount; }
    void SetCount(int32_t value) { FCount = value; }
    double Min() const { return FMin; }
    void SetMin(double value) { FMin = value; FWhole = false; }
    double Max() const { return FMax; }
    void SetMax(double value) { FMax = value; FWhole = false; }
    double Average() const { return GetAverage(); }

    void NewVal(double value);
    // A whole number: the float figures take it as NewVal does, and while
    // every value of the series is whole the value, sum, minimum and maximum
    // are also kept exactly in 64 bits. A sum beyond them raises EMathError
    // and leaves the series as it was.
    void NewWhole(int64_t value);
    virtual void Update();
    void Reset();
    // 0 for an empty series.
    double GetAverage() const;
    void Assign(const TZeqCalc& source);

    // A series of at least one value, each set through NewWhole.
    bool IsWhole() const { return FWhole; }
    int64_t WholeValue() const { return FWholeValue; }
    int64_t WholeSum() const { return FWholeSum; }
    int64_t WholeMin() const { return FWholeMin; }
    int64_t WholeMax() const { return FWholeMax; }

protected:
    double FValue = 0;
    double FSum = 0;
    double FMin = 0;
    double FMax = 0;
    int32_t FCount = 0;
    bool FWhole = false;
    int64_t FWholeValue = 0;
    int64_t FWholeSum = 0;
    int64_t FWholeMin = 0;
    int64_t FWholeMax = 0;
};

// The same over currency. A sum beyond the currency range raises EMathError.
class TZeqCurrCalc {
public:
    TZeqCurrCalc() = default;
    virtual ~TZeqCurrCalc() = default;

    TCurrency Value() const { return FValue; }
    void SetValue(TCurrency value) { NewVal(value); }
    TCurrency Sum() const { return FSum; }
    void SetSum(TCurrency value) { FSum = value; }
    int32_t Count() const { return FCount; }
    void SetCount(int32_t value) { FCount = value; }
    TCurrency Min() const { return FMin; }
    void SetMin(TCurrency value) { FMin = value; }
    TCurrency Max() const { return FMax; }
    void SetMax(TCurrency value) { FMax = value; }
    TCurrency Average() const { return GetAverage(); }

    void NewVal(TCurrency value);
    virtual void Update();
    void Reset();
    // Sum / count rounded to the nearest raw unit, halves to even; 0 for an
    // empty series.
    TCurrency GetAverage() const;
    void Assign(const TZeqCurrCalc& source);

protected:
    TCurrency FValue;
    TCurrency FSum;
    TCurrency FMin;
    TCurrency FMax;
    int32_t FCount = 0;
};

} // namespace kiv
