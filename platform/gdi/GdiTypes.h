#pragma once
// Geometry, logical object records and constants of the device-context layer.
#include "platform/rtl/Colors.h"
#include <cstdint>

namespace kiv {

// A device context and the drawing objects selected into it.
class TDC;
// A device context, as the drawing calls take it; null is no context.
using HDC = TDC*;
struct TGdiObject;
// A drawing object of any kind (font, pen, brush, bitmap or region).
using HGDIOBJ = TGdiObject*;
// A font object.
using HFONT = HGDIOBJ;
// A pen object.
using HPEN = HGDIOBJ;
// A brush object.
using HBRUSH = HGDIOBJ;

// A point in device or logical units.
struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    // Points compare coordinate by coordinate.
    friend bool operator==(const TPoint&, const TPoint&) = default;
};
// The classic name of TPoint.
using POINT = TPoint;

// A rectangle in device or logical units.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    // Right less Left; negative when the edges are swapped.
    int32_t Width() const { return Right - Left; }
    // Bottom less Top; negative when the edges are swapped.
    int32_t Height() const { return Bottom - Top; }
    // Rectangles compare edge by edge.
    friend bool operator==(const TRect&, const TRect&) = default;
};
// The classic name of TRect.
using RECT = TRect;
// The rectangle of the given edges, kept as given (not ordered).
inline TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect{l, t, r, b}; }

constexpr int LF_FACESIZE = 32;

// The font as a device sees it. Height < 0: character height in pixels;
// > 0: cell height; 0: default.
struct LOGFONTW {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;  // tenths of a degree
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[LF_FACESIZE] = {};
    // Fonts compare member by member, the face name's unused units included.
    friend bool operator==(const LOGFONTW&, const LOGFONTW&) = default;
};

// What a pen is made of: style, width and colour.
struct LOGPEN {
    uint32_t lopnStyle = 0;
    TPoint lopnWidth;  // x holds the width
    COLORREF lopnColor = 0;
    // Pens compare member by member.
    friend bool operator==(const LOGPEN&, const LOGPEN&) = default;
};

// What a brush is made of: style, colour and hatch.
struct LOGBRUSH {
    uint32_t lbStyle = 0;
    COLORREF lbColor = 0;
    uintptr_t lbHatch = 0;
    // Brushes compare member by member.
    friend bool operator==(const LOGBRUSH&, const LOGBRUSH&) = default;
};

// Font weights, character sets, precisions, qualities and pitches.
constexpr int FW_DONTCARE = 0, FW_THIN = 100, FW_NORMAL = 400, FW_BOLD = 700, FW_HEAVY = 900;
constexpr uint8_t ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2;
constexpr uint8_t OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4;
constexpr uint8_t CLIP_DEFAULT_PRECIS = 0;
constexpr uint8_t DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2, NONANTIALIASED_QUALITY = 3;
constexpr uint8_t DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;
constexpr uint8_t FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40,
                  FF_DECORATIVE = 0x50;

// Pen styles.
constexpr uint32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
                   PS_INSIDEFRAME = 6;
// Brush styles and hatches.
constexpr uint32_t BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = BS_NULL, BS_HATCHED = 2, BS_PATTERN = 3;
constexpr uint32_t HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
                   HS_DIAGCROSS = 5;

// Background modes.
constexpr int TRANSPARENT = 1, OPAQUE = 2;

// Text alignment flags.
constexpr uint32_t TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
                   TA_BOTTOM = 8, TA_BASELINE = 24;
// ExtTextOut options.
constexpr uint32_t ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;

// Mapping modes.
constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6,
              MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;

// Raster operations of a pen (mix modes), 1-based as the device defines them.
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5, R2_NOT = 6,
              R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12,
              R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;

// Device capability indices.
enum TDeviceCap : int {
    TECHNOLOGY = 2,
    HORZSIZE = 4,
    VERTSIZE = 6,
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    NUMCOLORS = 24,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    PHYSICALWIDTH = 110,
    PHYSICALHEIGHT = 111,
    PHYSICALOFFSETX = 112,
    PHYSICALOFFSETY = 113,
};
// TECHNOLOGY values.
constexpr int DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2, DT_RASCAMERA = 3, DT_METAFILE = 5;

// Stock objects.
enum TStockObject : int {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    SYSTEM_FONT = 13,
    DEFAULT_GUI_FONT = 17,
};

} // namespace kiv
