#pragma once
// Fonts of the device-context layer: the face-name substitution table and the
// Qt font a LOGFONTW stands for at a device size.
#include "platform/gdi/GdiTypes.h"

#include <QFont>
#include <QString>

namespace kiv {

// The family drawn for a face name: Arial, Helvetica, MS Sans Serif, Tahoma,
// Verdana → Liberation Sans; Times New Roman, Times, MS Serif → Liberation
// Serif; Courier New, Courier → Liberation Mono; an installed family stays;
// anything else → DejaVu Sans. Letter case does not matter.
QString SubstituteFaceName(const QString& faceName);

// The font of a record at a device size. Height is in device pixels with the
// record's sign (negative: character height, positive: cell height, 0: the
// default); Width is the average character width in device pixels (0: natural).
// Hinting is off everywhere so that every device measures alike.
QFont FontFromLogFont(const LOGFONTW& lf, int height, int width = 0);

// The character height of the record's face whose cell (ascent + descent)
// is Cell, in the same unit.
double CharacterHeightOfCell(const LOGFONTW& lf, double cell);

// Largest character height in device pixels a font is made with.
constexpr int MaxFontPixels = 8192;

} // namespace kiv
