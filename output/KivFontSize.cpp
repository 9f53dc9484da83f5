#include "output/KivFontSize.h"
#include "platform/gdi/GdiFonts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/KivMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kiv {

namespace {
constexpr int LastUnit = TKivLogFont::NameUnits - 1;

int Unit(const TKivLogFont& lf, int i) { return lf.Name[2 * i] | (lf.Name[2 * i + 1] << 8); }
} // namespace

int64_t KivFontCentiPoints64(const TFont& font)
{
    const int64_t ppi = std::max(1, font.PixelsPerInch());
    const int64_t height = font.Height();
    if (height > 0) {
        // a cell height: the size is that of the characters in the cell
        const double centi = CharacterHeightOfCell(font.GetLogFont(), double(height)) * 7200.0 / double(ppi);
        return int64_t(std::nearbyint(std::min(centi, 1e15)));
    }
    // A height that whole points give at the font's resolution stays a
    // size in points, as it was set (halves away from zero, as MulDiv).
    const int64_t pixels = -height;
    const int64_t points = (pixels * 72 + ppi / 2) / ppi;
    if ((points * ppi + 36) / 72 == pixels)
        return points * 100;
    return (pixels * 7200 + ppi / 2) / ppi;
}

int KivFontCentiPoints(const TFont& font)
{
    const int64_t centi = KivFontCentiPoints64(font);
    if (centi > int64_t(KivMaxFontPoints) * 100)
        throw EConvertError(QStringLiteral("Font height %1 at %2 pixels per inch is out of range (at most %3 points)")
                                .arg(font.Height())
                                .arg(font.PixelsPerInch())
                                .arg(KivMaxFontPoints));
    return int(centi);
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
