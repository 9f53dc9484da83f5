#pragma once
// Font sizes in hundredths of a point. A pixel height goes through them and
// back unchanged at any resolution below 7200 pixels per inch, where whole
// points would round it (16 pixels at 120 pixels per inch are 9.6 points).
#include "output/KivTypes.h"
#include "platform/vcl/Graphics.h"

namespace kiv {

// The font's size in hundredths of a point: its whole points when they give
// its height at its resolution, else the height's own hundredths.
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
