#pragma once
// The float value: every value written is fed into a running accumulator;
// TotalType chooses the figure that reads back (the last value by default).
#include "report/ZeqCalc.h"
#include "report/ZeqData.h"

namespace kiv {

// A typed value of a floating-point number.
class TZeqFloat final : public TZeqData {
public:
    TZeqFloat();

    QString GetAsString() override;
    // Truncated toward zero; NaN and values beyond 32 bits raise EConvertError.
    int32_t GetAsInteger() override;
    int64_t GetAsLargeInt() override;
    // The selected figure of a series of whole numbers, but for the average
    // (a sum beyond 64 bits raises EMathError).
    bool GetAsWhole(int64_t& value) override;
    // The whole figures, and the average of a series of whole numbers.
    bool GetAsDecimal(TDecimal& value) override;
    double GetAsFloat() override;
    bool GetAsBoolean() override;
    void SetAsString(const QString& value) override;
    void SetAsInteger(int32_t value) override;
    void SetAsFloat(double value) override;
    void SetAsBoolean(bool value) override;
    void SetValue(const void* data) override;
    void SetData(TZeqData* other) override;
    void Reset() override;

    // The selected figure as a floating-point number; setting a number accumulates it.
    // The series is then no longer whole.
    virtual double GetValueFloat();
    virtual void SetValueFloat(double value);
    // Accumulates a whole number exactly.
    void SetAsLargeInt(int64_t value) override { SetValueWhole(value); }
    // Accumulates a whole number, kept exactly while the whole series is
    // whole.
    void SetValueWhole(int64_t value) { FCalc.NewWhole(value); }
    // Accumulates the decimal Mantissa / 10^Scale (Approx its nearest
    // double), kept exactly while every value of the series is exact.
    void SetValueDecimal(__int128 mantissa, int scale, double approx) { FCalc.NewDecimal(mantissa, scale, approx); }
    // The last value as Mantissa / 10^Scale, while the series is exact.
    bool ExactValue(__int128& mantissa, int& scale) const;
    // The selected figure (GetValueFloat).
    double ValueFloat() { return GetValueFloat(); }

    // The accumulator every number written goes into.
    TZeqCalc& Calc() { return FCalc; }
    // Which figure reads back: the last value (ttValue, the default), the sum, count, maximum, minimum or average.
    TZeqTotalType TotalType() const { return FTotalType; }
    void SetTotalType(TZeqTotalType value) { FTotalType = value; }

private:
    TZeqCalc FCalc;
    TZeqTotalType FTotalType = ttValue;
};

} // namespace kiv
