#pragma once
// Font sizes in hundredths of a point. A pixel height goes through them and
// back unchanged at any resolution below 7200 pixels per inch, where whole
// points would round it (16 pixels at 120 pixels per inch are 9.6 points).
#include "output/KivTypes.h"
#include "platform/vcl/Graphics.h"

#include <cstdint>

namespace kiv {

// The largest font size in points: what a page file's font record holds.
constexpr int KivMaxFontPoints = 65535;

// The font's size in hundredths of a point: its whole points when they give
// its character height at its resolution, else the height's own hundredths.
// A positive height is the cell height: the size is that of the characters
// of the font's face whose cell it is.
int64_t KivFontCentiPoints64(const TFont& font);
// As KivFontCentiPoints64; raises EConvertError for a size above
// KivMaxFontPoints.
int KivFontCentiPoints(const TFont& font);
// The character height (negative) of a size at a resolution.
int KivCentiPointsHeight(int centiPoints, int ppi);
// The font's character height at a resolution, without rounding to points.
inline int KivFontHeightAt(const TFont& font, int ppi) { return KivCentiPointsHeight(KivFontCentiPoints(font), ppi); }

// A page file's font record keeps its whole points for every reader and the
// hundredths in the last unit of its name field, after the name's
// terminator, when the name leaves room (at most 30 characters).
void KivSetLogFontCentiPoints(TKivLogFont& lf, int centiPoints);
// The hundredths the record carries when they round to its points, else
// its whole points.
int KivLogFontCentiPoints(const TKivLogFont& lf);

} // namespace kiv
