#include "output/KivFontSize.h"
#include "platform/rtl/KivMath.h"

#include <algorithm>
#include <cstdlib>

namespace kiv {

namespace {
constexpr int LastUnit = TKivLogFont::NameUnits - 1;

int Unit(const TKivLogFont& lf, int i) { return lf.Name[2 * i] | (lf.Name[2 * i + 1] << 8); }
} // namespace

int KivFontCentiPoints(const TFont& font)
{
    // A height that whole points give at the font's resolution stays a
    // size in points, as it was set.
    const int ppi = std::max(1, font.PixelsPerInch());
    const int points = font.Size();
    if (-MulDiv(points, ppi, 72) == font.Height())
        return points * 100;
    return std::abs(MulDiv(font.Height(), 7200, ppi));
}

int KivCentiPointsHeight(int centiPoints, int ppi) { return -MulDiv(centiPoints, ppi, 7200); }

void KivSetLogFontCentiPoints(TKivLogFont& lf, int centiPoints)
{
    if (centiPoints <= 0 || centiPoints > 0xFFFF || lf.NameText().size() >= LastUnit)
        return;
    lf.Name[2 * LastUnit] = uint8_t(centiPoints & 0xFF);
    lf.Name[2 * LastUnit + 1] = uint8_t(centiPoints >> 8);
}

int KivLogFontCentiPoints(const TKivLogFont& lf)
{
    // Only after the name's terminator: a name of 31 characters fills the unit.
    bool ended = false;
    for (int i = 0; i < LastUnit && !ended; ++i)
        ended = Unit(lf, i) == 0;
    // Hundredths that do not round to the record's points are no size.
    const int centi = ended ? Unit(lf, LastUnit) : 0;
    return centi > 0 && (centi + 50) / 100 == lf.Size ? centi : lf.Size * 100;
}

} // namespace kiv
