/*
 * Implements the currency value on top of an accumulator. Every setter, whether it gets a float,
 * integer, string, boolean or raw amount, adds one amount to FCalc. The getters read back the
 * figure that FTotalType selects. Integer, string, boolean and currency reads all derive from
 * GetValueCurrency; only the count takes a separate float path. SetData copies another currency
 * value's accumulator and state, and Reset empties both.
 */
#include "report/ZeqCurr.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <limits>

namespace kiv {

TZeqCurrency::TZeqCurrency() : TZeqData(dtypeCurrency) {}

TCurrency TZeqCurrency::GetValueCurrency()
{
    switch (FTotalType) {
    case ttSum: return FCalc.Sum();
    // The count is handed back as that many whole units, so a count of 3 gives raw 3 × Scale.
    case ttCount: return TCurrency::FromRaw(int64_t(FCalc.Count()) * TCurrency::Scale);
    case ttMax: return FCalc.Max();
    case ttMin: return FCalc.Min();
    case ttAverage: return FCalc.Average();
    case ttValue: break;
    }
    // Reached for ttValue and for any total type that the switch does not list, so the last value
    // written is the fallback.
    return FCalc.Value();
}

double TZeqCurrency::GetValueFloat()
{
    // Returns the count as a plain number rather than going through its scaled amount.
    if (FTotalType == ttCount)
        return FCalc.Count();
    return CurrToFloat(GetValueCurrency());
}

void TZeqCurrency::SetValueFloat(double value) { FCalc.NewVal(FloatToCurr(value)); }
void TZeqCurrency::SetValueCurrency(TCurrency value) { FCalc.NewVal(value); }

QString TZeqCurrency::GetAsString() { return FloatToStr(GetValueFloat()); }

int32_t TZeqCurrency::GetAsInteger()
{
    // Integer division truncates toward zero, so an amount of -1.5 units gives -1.
    const int64_t units = GetValueCurrency().Raw / TCurrency::Scale;
    if (units < std::numeric_limits<int32_t>::min() || units > std::numeric_limits<int32_t>::max())
        throw EConvertError(QStringLiteral("Currency value %1 is out of integer range").arg(units));
    return int32_t(units);
}

double TZeqCurrency::GetAsFloat() { return GetValueFloat(); }

bool TZeqCurrency::GetAsDecimal(TDecimal& value)
{
    // Only the average has an exact quotient; false tells callers to use another route.
    if (FTotalType != ttAverage)
        return false;
    value = FCalc.ExactAverage();
    return true;
}
// Exactly the raw figure: the float route would lose digits of large amounts.
TCurrency TZeqCurrency::GetAsCurrency() { return GetValueCurrency(); }
bool TZeqCurrency::GetAsBoolean() { return GetValueCurrency().Raw != 0; }
void TZeqCurrency::SetAsString(const QString& value) { SetValueFloat(StrToFloat(value)); }
void TZeqCurrency::SetAsInteger(int32_t value) { SetValueFloat(value); }
void TZeqCurrency::SetAsFloat(double value) { SetValueFloat(value); }
// Exactly the raw amount, for the same reason.
void TZeqCurrency::SetAsCurrency(TCurrency value) { SetValueCurrency(value); }
// A boolean is accumulated as the amount 1 or 0.
void TZeqCurrency::SetAsBoolean(bool value) { SetValueFloat(value ? 1.0 : 0.0); }
// data must point at a TCurrency.
void TZeqCurrency::SetValue(const void* data) { FCalc.NewVal(*static_cast<const TCurrency*>(data)); }

void TZeqCurrency::SetData(TZeqData* other)
{
    auto* c = dynamic_cast<TZeqCurrency*>(other);
    // Sources of another kind, and copies from itself, are ignored.
    if (!c || c == this)
        return;
    FCalc.Assign(c->FCalc);
    CopyState(*c);
}

void TZeqCurrency::Reset()
{
    FCalc.Reset();
    ClearState();
}

} // namespace kiv
