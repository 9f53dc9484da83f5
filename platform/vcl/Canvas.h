#pragma once
// A drawing surface over a device context with its own font, pen and brush:
// each drawing call selects the attributes it needs into the context first.
// The canvas never owns the context.
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"

#include <QString>
#include <optional>

namespace kiv {

// A drawing surface with a pen, brush and font, over a device context.
class TCanvas {
public:
    TCanvas();
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The context drawn on (null: none). Giving another one first puts the
    // stock objects back into the old one.
    HDC Handle() const { return FHandle; }
    void SetHandle(HDC dc);
    // True while the canvas has a context to draw on.
    bool HandleAllocated() const { return FHandle != nullptr; }

    // The font text is drawn in; selected into the context by the text calls.
    TFont& Font() { return FFont; }
    // The pen lines and outlines are drawn with.
    TPen& Pen() { return FPen; }
    // The brush areas are filled with.
    TBrush& Brush() { return FBrush; }

    // TA_ flags the text calls use; until set, the context's own.
    uint32_t TextAlign() const { return FTextAlign.value_or(TA_LEFT | TA_TOP); }
    void SetTextAlign(uint32_t value) { FTextAlign = value; }

    // Moves the context's current position to (x, y) in logical units; nothing without a context.
    void MoveTo(int x, int y);
    // Draws a line in the pen from the current position to (x, y), which becomes the current position.
    void LineTo(int x, int y);
    // Text at (x, y) in the font's colour, on the brush unless it is clear.
    void TextOut(int x, int y, const QString& text);
    // Width and height of Text in the canvas's font, in logical units; 0 by 0 without a context.
    TSize TextExtent(const QString& text);
    // The rectangle (right and bottom left out) in the brush.
    void FillRect(const TRect& rect);
    // Outline in the pen, inside in the brush.
    void Rectangle(int left, int top, int right, int bottom);
    // Lines of Width pixels inside the rectangle: top and left in TopColor,
    // bottom and right in BottomColor; Rect shrinks by Width on every side.
    void Frame3D(TRect& rect, TColor topColor, TColor bottomColor, int width);

private:
    void RequireFont();
    void RequirePen();
    void RequireBrush();
    void Deselect();

    HDC FHandle = nullptr;
    TFont FFont;
    TPen FPen;
    TBrush FBrush;
    HGDIOBJ FSelectedFont = nullptr;
    HGDIOBJ FSelectedPen = nullptr;
    HGDIOBJ FSelectedBrush = nullptr;
    std::optional<uint32_t> FTextAlign;
};

} // namespace kiv
