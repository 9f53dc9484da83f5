#pragma once
// Colour values: 0x00BBGGRR for plain colours; a value with the top bit set
// names a system colour by its index in the low byte.
#include <QColor>
#include <cstdint>

namespace kiv {

// A colour as properties hold it: 0x00BBGGRR, a system colour (top bit set),
// clNone or clDefault.
using TColor = int32_t;
// A plain colour value, 0x00BBGGRR.
using COLORREF = uint32_t;

// The colour of red, green and blue parts of 0 to 255 (each taken modulo 256).
constexpr TColor RGB(int r, int g, int b) { return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }
// The red part of a colour value, 0 to 255.
constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
// The green part of a colour value, 0 to 255.
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
// The blue part of a colour value, 0 to 255.
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clMaroon = RGB(128, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clOlive = RGB(128, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clPurple = RGB(128, 0, 128);
constexpr TColor clTeal = RGB(0, 128, 128);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clFuchsia = RGB(255, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colour indices and their colour values.
enum TSysColorIndex : int {
    COLOR_SCROLLBAR = 0, COLOR_BACKGROUND, COLOR_ACTIVECAPTION, COLOR_INACTIVECAPTION, COLOR_MENU,
    COLOR_WINDOW, COLOR_WINDOWFRAME, COLOR_MENUTEXT, COLOR_WINDOWTEXT, COLOR_CAPTIONTEXT,
    COLOR_ACTIVEBORDER, COLOR_INACTIVEBORDER, COLOR_APPWORKSPACE, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT,
    COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_GRAYTEXT, COLOR_BTNTEXT, COLOR_INACTIVECAPTIONTEXT,
    COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_INFOTEXT, COLOR_INFOBK,
    COLOR_SYSCOLORCOUNT
};
constexpr TColor clSystemColor = TColor(0x80000000u);
// The colour that stands for the system colour of a TSysColorIndex.
constexpr TColor SysColor(int index) { return TColor(0x80000000u | unsigned(index)); }
constexpr TColor clWindow = SysColor(COLOR_WINDOW);
constexpr TColor clWindowText = SysColor(COLOR_WINDOWTEXT);
constexpr TColor clBtnFace = SysColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SysColor(COLOR_BTNSHADOW);
constexpr TColor clBtnHighlight = SysColor(COLOR_BTNHIGHLIGHT);
constexpr TColor clBtnText = SysColor(COLOR_BTNTEXT);
constexpr TColor clHighlight = SysColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clGrayText = SysColor(COLOR_GRAYTEXT);
constexpr TColor clAppWorkSpace = SysColor(COLOR_APPWORKSPACE);
constexpr TColor clInfoBk = SysColor(COLOR_INFOBK);
constexpr TColor clInfoText = SysColor(COLOR_INFOTEXT);

// The colour value of a system colour index (a fixed light theme).
COLORREF GetSysColor(int index);

// Resolves a system colour to its colour value; plain colours pass through.
COLORREF ColorToRGB(TColor color);

// The QColor of a colour value (opaque).
QColor ToQColor(COLORREF c);
// The colour value of a QColor; its alpha is dropped.
TColor FromQColor(const QColor& c);

} // namespace kiv
