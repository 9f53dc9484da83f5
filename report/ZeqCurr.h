#pragma once
// The currency value: an accumulator over exact currency amounts; TotalType
// chooses the figure that reads back (the last value by default).
#include "report/ZeqCalc.h"
#include "report/ZeqData.h"

namespace kiv {

// A typed value of currency.
class TZeqCurrency final : public TZeqData {
public:
    TZeqCurrency();

    QString GetAsString() override;
    // The figure's whole units; beyond 32 bits raises EConvertError.
    int32_t GetAsInteger() override;
    double GetAsFloat() override;
    // The average as the exact quotient in amounts; no other figure.
    bool GetAsDecimal(TDecimal& value) override;
    TCurrency GetAsCurrency() override;
    bool GetAsBoolean() override;
    void SetAsString(const QString& value) override;
    void SetAsInteger(int32_t value) override;
    // Rounded to the nearest raw unit, halves to even; NaN and values beyond
    // the currency range raise EConvertError.
    void SetAsFloat(double value) override;
    void SetAsCurrency(TCurrency value) override;
    void SetAsBoolean(bool value) override;
    void SetValue(const void* data) override;
    void SetData(TZeqData* other) override;
    void Reset() override;

    // The selected figure as a floating-point number; the count reads as a count.
    // GetValueCurrency gives the count as an amount (the count times 10000 raw units). Setting a number
    // accumulates it.
    virtual double GetValueFloat();
    virtual void SetValueFloat(double value);
    // The selected figure as an exact amount; setting an amount accumulates it.
    // A sum beyond the currency range raises EMathError.
    virtual TCurrency GetValueCurrency();
    virtual void SetValueCurrency(TCurrency value);
    // The selected figure as a floating-point number (GetValueFloat).
    double ValueFloat() { return GetValueFloat(); }
    // The selected figure as an amount (GetValueCurrency).
    TCurrency ValueCurrency() { return GetValueCurrency(); }

    // The accumulator every amount written goes into.
    TZeqCurrCalc& Calc() { return FCalc; }
    // Which figure reads back: the last value (ttValue, the default), the sum, count, maximum, minimum or average.
    TZeqTotalType TotalType() const { return FTotalType; }
    void SetTotalType(TZeqTotalType value) { FTotalType = value; }

private:
    TZeqCurrCalc FCalc;
    TZeqTotalType FTotalType = ttValue;
};

} // namespace kiv
