#include "report/ZeqFloat.h"
#include "platform/rtl/SysUtils.h"

namespace kiv {

TZeqFloat::TZeqFloat() : TZeqData(dtypeFloat) {}

double TZeqFloat::GetValueFloat()
{
    switch (FTotalType) {
    case ttSum: return FCalc.Sum();
    case ttCount: return FCalc.Count();
    case ttMax: return FCalc.Max();
    case ttMin: return FCalc.Min();
    case ttAverage: return FCalc.Average();
    case ttValue: break;
    }
    return FCalc.Value();
}

void TZeqFloat::SetValueFloat(double value) { FCalc.NewVal(value); }

QString TZeqFloat::GetAsString() { return FloatToStr(GetValueFloat()); }
int32_t TZeqFloat::GetAsInteger() { return TruncToInt(GetValueFloat()); }
double TZeqFloat::GetAsFloat() { return GetValueFloat(); }
bool TZeqFloat::GetAsBoolean() { return GetValueFloat() != 0; }
void TZeqFloat::SetAsString(const QString& value) { SetValueFloat(StrToFloat(value)); }
void TZeqFloat::SetAsInteger(int32_t value) { SetValueFloat(value); }
void TZeqFloat::SetAsFloat(double value) { SetValueFloat(value); }
void TZeqFloat::SetAsBoolean(bool value) { SetValueFloat(value ? 1.0 : 0.0); }
void TZeqFloat::SetValue(const void* data) { FCalc.NewVal(*static_cast<const double*>(data)); }

void TZeqFloat::SetData(TZeqData* other)
{
    // only a float value is of the float kind
    auto* f = other && other->DataType() == dtypeFloat ? static_cast<TZeqFloat*>(other) : nullptr;
    if (!f || f == this)
        return;
    FCalc.Assign(f->FCalc);
    FIsNull = f->IsNull();
}

void TZeqFloat::Reset()
{
    FCalc.Reset();
    FIsNull = false;
}

} // namespace kiv
