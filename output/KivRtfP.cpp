/*
 * Measures and draws a range of rich text in a pixel rectangle through a hidden rich-edit. Reset
 * and LoadFromStream prepare the text. PrintCount and Height are measured lazily, with zero
 * meaning not yet measured, and SetCountHeight fills both from one FormatRange. Print draws from
 * Position onto Handle, moves Position past what was drawn and forgets the measurement, so the
 * next rectangle is measured afresh.
 */
#include "output/KivRtfP.h"

#include "platform/gdi/Gdi.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// How far the bottom moves up at a time after a line overran it, in twips.
constexpr int64_t OverrunStep = 140;

} // namespace

TKivRtfDraw::TKivRtfDraw() : FRichEdit(std::make_unique<TRichEdit>()), FFont(std::make_unique<TFont>())
{
    // Reset turns ForceLine on, so a fresh object forces a first line even though the field's own
    // default is off.
    Reset();
}

TKivRtfDraw::~TKivRtfDraw() = default;

void TKivRtfDraw::Reset()
{
    FPosition = 0;
    FHandle = nullptr;
    FTextLength = 0;
    FRichEdit->Clear();
    FPixelsPerInchX = 0;
    FPixelsPerInchY = 0;
    FRangeStart = -1;
    FRangeEnd = -1;
    FPrintCount = 0;
    FHeight = 0;
    FSetDefaultFont = false;
    FForceLine = true;
    FTarget.reset();
}

void TKivRtfDraw::LoadFromStream(TStream& stream)
{
    FHeight = 0;
    FPrintCount = 0;
    // Zeroing the cached length first makes GetTextLength ask the rich-edit again for the new
    // text; the cleared count and height force a new measurement.
    FTextLength = 0;
    FRichEdit->LoadFromStream(stream);
    FTextLength = GetTextLength();
}

int32_t TKivRtfDraw::GetTextLength()
{
    // Zero means unknown, so an empty text is asked for again on every call, with the same answer.
    if (FTextLength == 0)
        FTextLength = FRichEdit->TextLength();
    return FTextLength;
}

void TKivRtfDraw::SetPosition(int32_t value)
{
    FPosition = value;
    FPrintCount = 0;
    FHeight = 0;
}

int32_t TKivRtfDraw::GetPrintCount()
{
    if (FPrintCount == 0)
        SetCountHeight();
    return FPrintCount;
}

int32_t TKivRtfDraw::GetHeight()
{
    if (FHeight == 0)
        SetCountHeight();
    return FHeight;
}

void TKivRtfDraw::ApplyFont()
{
    if (FSetDefaultFont)
        FRichEdit->SetDefaultFont(*FFont);
    else
        FRichEdit->ResetDefaultFormat();
}

void TKivRtfDraw::SetCountHeight()
{
    FPrintCount = 0;
    FHeight = 0;
    // At or past the end there is nothing to fit, and count and height stay 0.
    if (FPosition >= GetTextLength())
        return;
    ApplyFont();
    TRichRange range;
    range.Rect = FOutRect;
    range.PixelsPerInchX = FPixelsPerInchX;
    range.PixelsPerInchY = FPixelsPerInchY;
    range.Start = RangeFirst();
    range.End = FRangeEnd;
    const int32_t start = std::clamp(range.Start, 0, GetTextLength());
    const TRichFit fit = FRichEdit->FormatRange(range, FForceLine);
    // The count runs from the clamped start: start 40 and fit.Next 95 give 55 characters, and a
    // Next before the start gives 0.
    FPrintCount = std::max(0, fit.Next - start);
    // Where the lines reached, in twips. A first line taller than the
    // rectangle overruns its bottom: the bottom moves up from there in
    // 140-twip steps until it is inside the rectangle again (a shorter
    // rectangle takes the same line).
    const TRect twips = ScaleRect(FOutRect, FPixelsPerInchX, FPixelsPerInchY);
    int64_t bottom = int64_t(twips.Top) + fit.Bottom - 1;
    // Example: a bottom of 1300 against a rectangle bottom of 1000 overruns by 300, which rounds
    // up to 420 (three steps) and leaves 880.
    if (bottom > twips.Bottom)
        bottom -= (bottom - twips.Bottom + OverrunStep - 1) / OverrunStep * OverrunStep;
    // Twips back to pixels: 1440 twips at 96 pixels per inch are 96 pixels.
    const double pixels = double(bottom - twips.Top + 1) * FPixelsPerInchY / 1440.0;
    const int64_t most = int64_t(FOutRect.Bottom) - FOutRect.Top - 1;
    FHeight = int32_t(std::clamp<int64_t>(Round64(pixels), 0, std::max<int64_t>(0, most)));
}

void TKivRtfDraw::Print()
{
    if (!FHandle || FPosition >= GetTextLength())
        return;
    // SaveDC returns 0 on failure, so only a real save is restored; the lambda runs on both paths,
    // so a throwing DrawRange still leaves the DC and the caches as success would.
    const int saved = SaveDC(FHandle);
    auto after = [&] {
        if (saved > 0)
            RestoreDC(FHandle, saved);
        FHeight = 0;
        FPrintCount = 0;
    };
    try {
        ApplyFont();
        TRichRange range;
        range.Rect = FOutRect;
        range.PixelsPerInchX = FPixelsPerInchX;
        range.PixelsPerInchY = FPixelsPerInchY;
        range.Start = RangeFirst();
        range.End = FRangeEnd;
        range.Target = FTarget;
        FPosition = FRichEdit->DrawRange(FHandle, range);
    } catch (...) {
        after();
        throw;
    }
    after();
}

TRect TKivRtfDraw::ScaleRect(const TRect& rect, int32_t pixelsPerInchX, int32_t pixelsPerInchY)
{
    return PixelsToTwips(rect, pixelsPerInchX, pixelsPerInchY);
}

} // namespace kiv
