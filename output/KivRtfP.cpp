#include "output/KivRtfP.h"

#include "platform/gdi/Gdi.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cmath>

namespace kiv {

TKivRtfDraw::TKivRtfDraw() : FRichEdit(std::make_unique<TRichEdit>()), FFont(std::make_unique<TFont>())
{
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
    FForceLine = false;
    FTarget.reset();
}

void TKivRtfDraw::LoadFromStream(TStream& stream)
{
    FHeight = 0;
    FPrintCount = 0;
    FTextLength = 0;
    FRichEdit->LoadFromStream(stream);
    FTextLength = GetTextLength();
}

int32_t TKivRtfDraw::GetTextLength()
{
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
    FPrintCount = std::max(0, fit.Next - start);
    const int64_t most = int64_t(FOutRect.Bottom) - FOutRect.Top - 1;
    FHeight = int32_t(std::clamp<int64_t>(fit.Bottom, 0, std::max<int64_t>(0, most)));
}

void TKivRtfDraw::Print()
{
    if (!FHandle || FPosition >= GetTextLength())
        return;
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
    auto scale = [](int64_t v, int32_t ppi) {
        return ppi > 0 ? int32_t(Round(double(v) * 1440.0 / ppi)) : 0;
    };
    TRect r;
    r.Left = scale(rect.Left, pixelsPerInchX);
    r.Top = scale(rect.Top, pixelsPerInchY);
    const int32_t width = scale(int64_t(rect.Right) - rect.Left + 1, pixelsPerInchX);
    const int32_t height = scale(int64_t(rect.Bottom) - rect.Top + 1, pixelsPerInchY);
    r.Right = r.Left + width - 1;
    r.Bottom = r.Top + height - 1;
    return r;
}

} // namespace kiv
