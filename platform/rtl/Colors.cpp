/*
 * Maps colour values to plain 0x00BBGGRR values and to QColor. A negative TColor (top bit set) is
 * looked up in a fixed table of system colours by the index in its low byte; any other value
 * passes through unchanged.
 */
#include "platform/rtl/Colors.h"

namespace kiv {

namespace {
constexpr COLORREF kSysColors[COLOR_SYSCOLORCOUNT] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
};
} // namespace

COLORREF GetSysColor(int index)
{
    if (index < 0 || index >= COLOR_SYSCOLORCOUNT)
        return 0;
    return kSysColors[index];
}

COLORREF ColorToRGB(TColor color)
{
    // Example: clBtnFace is 0x8000000F, negative as an int32, so index 15 is read. An index past
    // the table gives 0.
    if (color < 0)
        return GetSysColor(color & 0xFF);
    return COLORREF(color);
}

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

} // namespace kiv
