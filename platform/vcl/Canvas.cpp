/*
 * Implements the canvas over GDI-style calls. Each drawing method does nothing without a context;
 * otherwise it selects the pen, brush or font it needs through the Require helpers before drawing.
 * The FSelected fields remember what the canvas itself put into the context, so Deselect can put
 * stock objects back when the context changes or the canvas ends. Frame3D and TextRect change the
 * brush or the clipping for a while and restore it, even when drawing throws.
 */
#include "platform/vcl/Canvas.h"
#include "platform/vcl/CanvasText.h"

namespace kiv {

TCanvas::TCanvas() = default;

// The stock objects go back into the context, so it is left holding none of the canvas's own
// objects.
TCanvas::~TCanvas() { Deselect(); }

void TCanvas::SetHandle(HDC dc)
{
    if (dc == FHandle)
        return;
    Deselect();
    FHandle = dc;
}

void TCanvas::Deselect()
{
    if (!FHandle)
        return;
    if (FSelectedFont)
        SelectObject(FHandle, GetStockObject(SYSTEM_FONT));
    if (FSelectedPen)
        SelectObject(FHandle, GetStockObject(BLACK_PEN));
    if (FSelectedBrush)
        SelectObject(FHandle, GetStockObject(WHITE_BRUSH));
    // Forgetting the selections makes the next Require call select again into whatever context
    // follows.
    FSelectedFont = FSelectedPen = FSelectedBrush = nullptr;
}

void TCanvas::RequireFont()
{
    HFONT font = FFont.Handle();
    // It also reselects when the context now holds something else, even though the canvas selected
    // this same handle before.
    if (font != FSelectedFont || GetCurrentObject(FHandle, OBJ_FONT) != font) {
        SelectObject(FHandle, font);
        FSelectedFont = font;
    }
    // The colour is set on every text call, even when the font was already selected.
    SetTextColor(FHandle, ColorToRGB(FFont.Color()));
}

void TCanvas::RequirePen()
{
    HPEN pen = FPen.Handle();
    if (pen != FSelectedPen || GetCurrentObject(FHandle, OBJ_PEN) != pen) {
        SelectObject(FHandle, pen);
        FSelectedPen = pen;
    }
    SetROP2(FHandle, FPen.Rop2());
}

void TCanvas::RequireBrush()
{
    HBRUSH brush = FBrush.Handle();
    if (brush != FSelectedBrush || GetCurrentObject(FHandle, OBJ_BRUSH) != brush) {
        SelectObject(FHandle, brush);
        FSelectedBrush = brush;
    }
    SetBkColor(FHandle, ColorToRGB(FBrush.Color()));
    // A clear brush makes text backgrounds transparent; any other style paints them in the brush
    // colour.
    SetBkMode(FHandle, FBrush.Style() == TBrushStyle::bsClear ? TRANSPARENT : OPAQUE);
}

void TCanvas::MoveTo(int x, int y)
{
    if (FHandle)
        MoveToEx(FHandle, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y)
{
    if (!FHandle)
        return;
    RequirePen();
    kiv::LineTo(FHandle, x, y);
}

void TCanvas::TextOut(int x, int y, const QString& text)
{
    if (!FHandle)
        return;
    RequireFont();
    RequireBrush();
    if (FTextAlign) {
        // A set alignment applies only around this one call; the context's previous alignment is
        // restored afterwards.
        const uint32_t old = ::kiv::SetTextAlign(FHandle, *FTextAlign);
        TextOutW(FHandle, x, y, text);
        ::kiv::SetTextAlign(FHandle, old);
        return;
    }
    TextOutW(FHandle, x, y, text);
}

TSize TCanvas::TextExtent(const QString& text)
{
    TSize size;
    if (!FHandle)
        return size;
    RequireFont();
    GetTextExtentPoint32W(FHandle, text, &size);
    return size;
}

void TCanvas::FillRect(const TRect& rect)
{
    if (!FHandle)
        return;
    RequireBrush();
    kiv::FillRect(FHandle, &rect, FBrush.Handle());
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    if (!FHandle)
        return;
    RequirePen();
    RequireBrush();
    kiv::Rectangle(FHandle, left, top, right, bottom);
}

void TCanvas::Frame3D(TRect& rect, TColor topColor, TColor bottomColor, int width)
{
    // The loop recolours the brush, so the caller's brush is copied here and put back afterwards,
    // on error too.
    TBrush saved(FBrush);
    try {
        for (int i = 0; i < width; ++i) {
            // Stops once the rectangle has shrunk to nothing: a 4 by 4 rectangle with width 5 gets
            // 2 rings and ends as an empty rectangle at 2,2.
            if (rect.Right <= rect.Left || rect.Bottom <= rect.Top)
                break;
            FBrush.SetStyle(TBrushStyle::bsSolid);
            FBrush.SetColor(topColor);
            // The top edge leaves out the last column and the left edge the last row, so the
            // top-right and bottom-left corners take the bottom colour.
            FillRect(TRect{rect.Left, rect.Top, rect.Right - 1, rect.Top + 1});
            FillRect(TRect{rect.Left, rect.Top, rect.Left + 1, rect.Bottom - 1});
            FBrush.SetColor(bottomColor);
            FillRect(TRect{rect.Right - 1, rect.Top, rect.Right, rect.Bottom});
            FillRect(TRect{rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom});
            // Each ring moves every side in by one pixel; the caller gets back the innermost
            // rectangle.
            rect = TRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
        }
    } catch (...) {
        FBrush.Assign(saved);
        throw;
    }
    FBrush.Assign(saved);
}

void TextRect(TCanvas& canvas, const TRect& clip, int x, int y, const QString& text)
{
    HDC dc = canvas.Handle();
    if (!dc)
        return;
    // SaveDC and RestoreDC bracket the extra clip, so the context's earlier clipping returns even
    // when TextOut throws.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, clip.Left, clip.Top, clip.Right, clip.Bottom);
    try {
        canvas.TextOut(x, y, text);
    } catch (...) {
        RestoreDC(dc, saved);
        throw;
    }
    RestoreDC(dc, saved);
}

} // namespace kiv
