#pragma once
// Text on a canvas clipped to a rectangle.
#include "platform/vcl/Canvas.h"

namespace kiv {

// Text at (x, y) in the canvas's font, clipped to Clip; the context's
// clipping is as before afterwards, and the canvas keeps its own font.
void TextRect(TCanvas& canvas, const TRect& clip, int x, int y, const QString& text);

} // namespace kiv
