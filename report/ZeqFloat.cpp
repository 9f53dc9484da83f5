/*
 * Reads and writes a float value through its accumulator FCalc: every setter feeds one number into
 * it, and every getter reads the figure that FTotalType selects. The readers try the most exact
 * form first. GetAsString and the integer getters ask GetAsWhole, then GetAsDecimal, and only then
 * fall back to the double from GetValueFloat. SetData copies the accumulator and the shared state
 * from another float value, and Reset clears both.
 */
#include "report/ZeqFloat.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <limits>

namespace kiv {

TZeqFloat::TZeqFloat() : TZeqData(dtypeFloat) {}

double TZeqFloat::GetValueFloat()
{
    // ttValue leaves the switch, so the last value is read below for ttValue and for any type not
    // listed.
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

bool TZeqFloat::GetAsWhole(int64_t& value)
{
    // A series holding any value that is not whole gives no whole figure at all, and the caller
    // falls back to the decimal or the double.
    if (!FCalc.IsWhole())
        return false;
    switch (FTotalType) {
    case ttSum:
        // WholeSum64 reports false when the sum leaves the int64 range; this is raised, so a
        // reader never silently gets a rounded sum.
        if (!FCalc.WholeSum64(value))
            throw EMathError(QStringLiteral("Integer sum out of range"));
        return true;
    case ttCount: value = FCalc.Count(); return true;
    case ttMax: value = FCalc.WholeMax(); return true;
    case ttMin: value = FCalc.WholeMin(); return true;
    // The average of whole numbers may be fractional (2 and 3 average 2.5), so it is left to
    // GetAsDecimal.
    case ttAverage: return false;
    case ttValue: break;
    }
    value = FCalc.WholeValue();
    return true;
}

bool TZeqFloat::GetAsDecimal(TDecimal& value)
{
    // The average of a whole series comes exactly from WholeAverage, ahead of the base class.
    if (FTotalType == ttAverage && FCalc.IsWhole()) {
        value = FCalc.WholeAverage();
        return true;
    }
    if (TZeqData::GetAsDecimal(value))
        return true;
    // Neither whole nor given by the base class: an exact decimal series still yields the selected
    // figure exactly; otherwise only the double remains.
    if (!FCalc.IsExact())
        return false;
    value = FCalc.ExactFigure(FTotalType);
    return true;
}

bool TZeqFloat::ExactValue(__int128& mantissa, int& scale) const
{
    if (!FCalc.IsExact())
        return false;
    FCalc.ExactValue(mantissa, scale);
    return true;
}

QString TZeqFloat::GetAsString()
{
    int64_t n = 0;
    // A whole series prints as an integer, e.g. a sum of 2 and 3 gives "5" with no decimal point.
    if (GetAsWhole(n))
        return IntToStr(n);
    TDecimal d;
    if (GetAsDecimal(d))
        return DecimalToText(d, ffGeneral, GeneralPrecision(d, 15), 0, FormatSettings());
    return FloatToStr(GetValueFloat());
}

int32_t TZeqFloat::GetAsInteger()
{
    int64_t n = 0;
    if (!GetAsWhole(n))
        return TruncToInt(GetValueFloat());
    // A whole figure beyond int32, e.g. 3000000000, raises instead of wrapping; the non-whole path
    // truncates the double instead.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        throw EConvertError(QStringLiteral("%1 does not fit in a 32-bit integer").arg(n));
    return int32_t(n);
}

int64_t TZeqFloat::GetAsLargeInt()
{
    int64_t n = 0;
    return GetAsWhole(n) ? n : TruncToInt64(GetValueFloat());
}

double TZeqFloat::GetAsFloat() { return GetValueFloat(); }
bool TZeqFloat::GetAsBoolean() { return GetValueFloat() != 0; }
void TZeqFloat::SetAsString(const QString& value) { SetValueFloat(StrToFloat(value)); }
void TZeqFloat::SetAsInteger(int32_t value) { SetValueFloat(value); }
void TZeqFloat::SetAsFloat(double value) { SetValueFloat(value); }
void TZeqFloat::SetAsBoolean(bool value) { SetValueFloat(value ? 1.0 : 0.0); }
// data is read as a double and accumulated as SetValueFloat would.
void TZeqFloat::SetValue(const void* data) { FCalc.NewVal(*static_cast<const double*>(data)); }

void TZeqFloat::SetData(TZeqData* other)
{
    // only a float value is of the float kind
    auto* f = other && other->DataType() == dtypeFloat ? static_cast<TZeqFloat*>(other) : nullptr;
    // Another kind of value, null, or this value itself leaves everything unchanged.
    if (!f || f == this)
        return;
    FCalc.Assign(f->FCalc);
    CopyState(*f);
}

void TZeqFloat::Reset()
{
    // Accumulator and base state are cleared together; FTotalType is kept, so the selected figure
    // survives a reset.
    FCalc.Reset();
    ClearState();
}

} // namespace kiv
