// The design view of the labels: each label paints itself through the same
// PrintLabel that prints it, on a canvas bound to its own area of the band,
// and is painted again when something it shows changes. Design-time sizing
// to the caption (AutoSize) lives here too.
#include "output/KivOut.h"
#include "output/KivRtfP.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Screen.h"
#include "report/KivRtfC.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"

#include <cstdlib>

namespace kiv {

namespace {

// Draws Label into its own area (0, 0, Width - 1, Height - 1) on DC with
// FPainting set for the time of the drawing.
void PaintDesign(TZeqLabel& label, HDC dc, bool& painting, const std::function<void(TKivCanvas&, const TRect&)>& draw)
{
    if (!dc)
        return;
    painting = true;
    try {
        TKivCanvas canvas;
        canvas.SetHandle(dc);
        draw(canvas, TRect{0, 0, label.Width() - 1, label.Height() - 1});
        canvas.SetHandle(nullptr);
    } catch (...) {
        painting = false;
        throw;
    }
    painting = false;
}

} // namespace

void TZeqLabel::Paint()
{
    PaintDesign(*this, Canvas().Handle(), FPainting,
                [this](TKivCanvas& canvas, const TRect& r) { PrintLabel(canvas, r, Height()); });
}

void TZeqLabel::LabelChanged(TPersistent*)
{
    Invalidate();
}

void TZeqLabel::SetAutoSize(bool value)
{
    if (value == FAutoSize)
        return;
    FAutoSize = value;
    AdjustBounds();
}

void TZeqLabel::SetBorderMargin(int32_t value)
{
    if (value == FBorderMargin)
        return;
    FBorderMargin = value;
    if (FAutoSize)
        AdjustBounds();
    else
        LabelChanged();
}

namespace {

// Text in the label's font on the screen's resolution: its extent and the
// font's metrics (false without a screen context).
bool MeasureText(TZeqLabel& label, const QString& text, TSize& extent, TEXTMETRICW& metrics)
{
    HDC dc = CreateInfoDC(Screen().PixelsPerInch(), Screen().PixelsPerInch());
    if (!dc)
        return false;
    LOGFONTW lf = label.Font().GetLogFont();
    lf.lfHeight = label.Font().Height();
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    GetTextMetricsW(dc, &metrics);
    GetTextExtentPoint32W(dc, text, &extent);
    if (old)
        SelectObject(dc, old);
    if (font)
        DeleteObject(font);
    DeleteDC(dc);
    return true;
}

} // namespace

void TZeqLabel::AdjustBounds()
{
    if (!FAutoSize || !Designing() || HasState(csReading) || HasState(csLoading))
        return;
    if (TZeqPage* page = getpage(); !page || page->Printing())
        return;
    TEXTMETRICW metrics{};
    TSize extent{0, 0};
    if (!MeasureText(*this, Caption(), extent, metrics))
        return;
    const int width = extent.cx + 2 * FBorderMargin + metrics.tmMaxCharWidth;
    const int height = std::abs(metrics.tmHeight - metrics.tmInternalLeading) + 2 * FBorderMargin;
    SetBounds(Left(), Top(), width, height);
}

void TZeqLabel::FitNewLabel()
{
    const QString text = GetDisplayText();
    TEXTMETRICW metrics{};
    TSize extent{0, 0};
    if (text.isEmpty() || !MeasureText(*this, text, extent, metrics))
        return;
    const int width = extent.cx + 2 * FBorderMargin + metrics.tmAveCharWidth;
    if (width > Width())
        SetBounds(Left(), Top(), width, Height());
}

void TZeqTVLabel::Paint()
{
    FDataRow = 0;
    FFirstTime = true;
    TZeqLabel::Paint();
}

void TZeqRichTextLabel::Paint()
{
    PaintDesign(*this, Canvas().Handle(), FPainting, [this](TKivCanvas& canvas, const TRect& r) {
        FFirstTime = true;
        RenewRtfDraw();
        LoadText();
        PrintLabel(canvas, r, Height());
    });
}

} // namespace kiv
