#pragma once
// The device-context layer: drawing objects, device contexts and the drawing
// calls on them. Calls keep the classic names and argument orders. Geometry is
// in integers: logical coordinates become device pixels through the mapping
// mode with MulDiv, and rectangles and ellipses leave out their right and
// bottom edge. Failures are reported through the return value, never thrown,
// except where a device context is created.
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/Exceptions.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;

namespace kiv {

class TWorkThread;
// A drawing call or bitmap that the graphics layer cannot carry out: an invalid bitmap, a device of no
// resolution, a painter that is not active.
class EGdiError : public Exception { using Exception::Exception; };

// A width and a height.
struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    // Sizes compare member by member.
    friend bool operator==(const TSize&, const TSize&) = default;
};
// The classic name of TSize.
using SIZE = TSize;

// The metrics of a font as a device context measures it.
struct TEXTMETRICW {
    int32_t tmHeight = 0;  // ascent + descent
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;  // cell height less the character height
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    uint8_t tmItalic = 0;
    uint8_t tmUnderlined = 0;
    uint8_t tmStruckOut = 0;
    uint8_t tmPitchAndFamily = 0;
    uint8_t tmCharSet = 0;
};

// Device-independent bitmap description: a header (40-byte info header or
// 12-byte core header) followed by the colour table.
#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};
// The header of an OS/2 device-independent bitmap.
struct BITMAPCOREHEADER {
    uint32_t bcSize = 12;
    uint16_t bcWidth = 0;
    uint16_t bcHeight = 0;
    uint16_t bcPlanes = 1;
    uint16_t bcBitCount = 0;
};
// The header of a device-independent bitmap.
struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // negative: rows stored top-down
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
// A colour of a bitmap's palette, with a reserved byte.
struct RGBQUAD {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};
// A colour of an OS/2 bitmap's palette.
struct RGBTRIPLE {
    uint8_t rgbtBlue = 0;
    uint8_t rgbtGreen = 0;
    uint8_t rgbtRed = 0;
};
// A device-independent bitmap's header and palette.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPCOREHEADER) == 12 && sizeof(BITMAPINFOHEADER) == 40);

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
// Raster operations of bit blocks.
constexpr uint32_t SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                   SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA,
                   MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                   DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
// Stretch modes.
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
// Results of the clipping calls.
constexpr int RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// What a device reports about itself. Sizes and offsets are in device pixels;
// a printable size of 0 means the physical size less the offsets.
struct TDeviceInfo {
    // Device pixels per inch across (LOGPIXELSX); must be positive.
    int DpiX = 96;
    // Device pixels per inch down (LOGPIXELSY); must be positive.
    int DpiY = 96;
    // The width of the whole sheet or surface.
    int PhysicalWidth = 0;
    // The height of the whole sheet or surface.
    int PhysicalHeight = 0;
    int OffsetX = 0;  // unprintable margin at the left
    int OffsetY = 0;  // and at the top
    int HorzRes = 0;  // printable width
    int VertRes = 0;  // printable height
    // What the device is: DT_RASDISPLAY, DT_RASPRINTER...
    int Technology = DT_RASDISPLAY;
    // Colour depth in bits per pixel.
    int BitsPixel = 32;
    // Where device pixel (0, 0) lies on a painter's surface: a printer's
    // device pixels start at the printable corner, its painter at the sheet's.
    int OriginX = 0;
    int OriginY = 0;
    // Device descriptions compare member by member.
    friend bool operator==(const TDeviceInfo&, const TDeviceInfo&) = default;
};

// ---- Device contexts

// A context drawing on Image at the given resolution (LOGPIXELSX/Y report it).
// The image must outlive the context and keep a format a painter can draw on.
HDC CreateImageDC(QImage& image, int dpiX, int dpiY);
// A context drawing on any paint device (image, PDF writer, printer); the
// device's resolution, physical size and offset come from Info. The device
// must outlive the context. Raises EGdiError when no painter can begin on it.
HDC CreatePaintDeviceDC(QPaintDevice* device, const TDeviceInfo& info);
// A context drawing through a painter that is already active (a widget's
// paint handler); the painter's state is saved here and restored by DeleteDC.
HDC CreatePainterDC(QPainter* painter, const TDeviceInfo& info);
// A context like CreatePainterDC's whose drawing runs on Thread: each call is
// handed over with the context's state at the time, and the painter is used
// on that thread only, with fonts of its own. GdiFlush hands over what waits;
// GetDCPainter and PaintOnDC wait for the thread. Thread must be the only
// user of the painter while the context lives, and a document's painter
// ends on Thread before it stops: the fonts it embeds belong to that thread.
HDC CreateThreadPainterDC(QPainter* painter, const TDeviceInfo& info, std::shared_ptr<TWorkThread> thread);
// A context that draws nothing and logs every call (see GetDCRecords).
HDC CreateRecordingDC(const TDeviceInfo& info);
// A context that only measures text at a resolution: drawing calls fail.
HDC CreateInfoDC(int dpiX, int dpiY);
// Ends drawing and frees the context; the objects selected into it stay.
bool DeleteDC(HDC dc);
// Gives a context new device metrics (a printer page of another size), keeping
// its state and selected objects.
bool ResetDCInfo(HDC dc, const TDeviceInfo& info);
// The painter of a painting context, for drawing the layer does not offer
// (rich text). Its transform maps device pixels.
QPainter* GetDCPainter(HDC dc);
// Drawing the layer has no call for (rich text): a recording context logs
// Call with Args (logical units) and Text; a painting context runs Paint with
// its painter clipped like the context, its transform mapping device pixels.
// False for an invalid context or one that cannot draw.
bool PaintOnDC(HDC dc, const char* call, std::vector<int32_t> args, const QString& text,
               const std::function<void(QPainter&)>& paint);

// ---- The recording context's log

// The kind of a drawing object a handle stands for.
enum class TGdiObjectKind : uint8_t { None, Font, Pen, Brush, Region, Bitmap };

// What a pen, brush or font object holds, as a device context reads it.
struct TGdiObjectRecord {
    TGdiObjectKind Kind = TGdiObjectKind::None;
    LOGFONTW Font;
    LOGPEN Pen;
    LOGBRUSH Brush;
    TRect Region;
    QImage Pattern;  // of a pattern brush or a bitmap: one bit per pixel
    int Stock = -1;  // the stock object's index, -1 for objects made by a caller
};

// One call that reached a recording context: its name, its arguments in
// logical units (points flattened x, y), its text, the object it names
// (SelectObject, FillRect, FrameRect) and the context's state after it.
struct TGdiRecord {
    QString Call;
    std::vector<int32_t> Args;
    QString Text;
    TGdiObjectRecord Object;
    LOGFONTW Font;
    LOGPEN Pen;
    LOGBRUSH Brush;
    COLORREF TextColor = 0;
    COLORREF BkColor = 0;
    int BkMode = 0;
    uint32_t TextAlign = 0;
    int Rop2 = 0;
    int MapMode = 0;
    TPoint Position;
};

// The log of a recording context, or null for any other context.
const std::vector<TGdiRecord>* GetDCRecords(HDC dc);
// Empties the log of a recording context; does nothing for any other context.
void ClearDCRecords(HDC dc);

// ---- Drawing objects

// A font of the record's face, height, weight, style and angle; null for a
// null record.
HFONT CreateFontIndirectW(const LOGFONTW* lf);
// A pen of the record's style, width (lopnWidth.x, logical units; negative
// taken as 0) and colour; null for a null record.
HPEN CreatePenIndirect(const LOGPEN* lp);
// A pen of a PS_ style, a width in logical units (0 or less: one device pixel)
// and a colour; null for an unknown style.
HPEN CreatePen(int style, int width, COLORREF color);
// A solid, null or hatched brush of the record; null for a null record, a
// pattern brush (see CreatePatternBrush) or an unknown style or hatch.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
// A brush filling with one colour.
HBRUSH CreateSolidBrush(COLORREF color);
// A brush of HS_ hatch lines in the colour, the gaps in the background colour
// when the background mode is OPAQUE; null for an unknown hatch.
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// A monochrome bitmap object, for pattern brushes.
using HBITMAP = HGDIOBJ;
// A monochrome bitmap (1 plane, 1 bit per pixel, rows padded to 16 bits,
// the most significant bit leftmost), for pattern brushes; at most 256 x 256.
// Bits may be null (all zero). Other formats are refused (null).
HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitCount, const void* bits);
// A brush repeating a monochrome bitmap from the device's origin: 0 bits in
// the text colour, 1 bits in the background colour. The bitmap may be
// deleted afterwards.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// A rectangular region object, for clipping.
using HRGN = HGDIOBJ;
// A rectangular region in device coordinates, for SelectClipRgn.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
// Stock objects live as long as the process; null for an unknown index.
HGDIOBJ GetStockObject(int index);
// Selects a font, pen or brush and returns the one it replaces (null on
// failure); selecting a region sets the clip region and returns its kind.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
// Frees an object. Refused (false) for a stock object, an unknown handle and
// an object that a context still has selected, also in a saved state.
bool DeleteObject(HGDIOBJ obj);
// Frees the object now when it is free, otherwise when the last context lets
// go of it. For holders that must drop an object that may still be selected.
void ReleaseObject(HGDIOBJ obj);
// Copies the object's record (LOGFONTW, LOGPEN or LOGBRUSH) into Buffer:
// at most Size bytes; returns the bytes copied, or the record's size when
// Buffer is null, 0 for an unknown handle.
int GetObjectW(HGDIOBJ obj, int size, void* buffer);
constexpr unsigned OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 6, OBJ_BITMAP = 7, OBJ_REGION = 8;
// The kind of an object (OBJ_*), 0 for an unknown handle.
unsigned GetObjectType(HGDIOBJ obj);
// The object selected into the context: OBJ_FONT, OBJ_PEN or OBJ_BRUSH.
HGDIOBJ GetCurrentObject(HDC dc, unsigned type);

// ---- State

COLORREF SetTextColor(HDC dc, COLORREF color);  // returns the previous colour, CLR_INVALID on failure
// The colour of text, and of the 0 bits of pattern brushes; CLR_INVALID for
// a null context.
COLORREF GetTextColor(HDC dc);
// Sets the background colour (text boxes, hatch and dash gaps in OPAQUE
// mode); returns the previous one, CLR_INVALID for a null context.
COLORREF SetBkColor(HDC dc, COLORREF color);
// The background colour; CLR_INVALID for a null context.
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);  // TRANSPARENT or OPAQUE; 0 on failure
// TRANSPARENT or OPAQUE; 0 for a null context.
int GetBkMode(HDC dc);
uint32_t SetTextAlign(HDC dc, uint32_t align);  // returns the previous flags
// The TA_ flags text calls align by; 0xFFFFFFFF for a null context.
uint32_t GetTextAlign(HDC dc);
int SetROP2(HDC dc, int rop2);  // returns the previous mix mode, 0 on failure
// The pen's mix mode (R2_); 0 for a null context.
int GetROP2(HDC dc);
// Sets how stretched bitmaps are scaled: HALFTONE smooths them (with SRCCOPY),
// the other modes take the nearest pixels. Returns the previous mode, 0 for a
// null context or a mode outside BLACKONWHITE to HALFTONE.
int SetStretchBltMode(HDC dc, int mode);
// The stretch mode; 0 for a null context.
int GetStretchBltMode(HDC dc);
// Moves the current position (logical units) where LineTo starts; Previous,
// when given, gets the old one.
bool MoveToEx(HDC dc, int x, int y, TPoint* previous);
// The current position in logical units; false for a null context or point.
bool GetCurrentPositionEx(HDC dc, TPoint* point);

// Mapping: device = (logical - window origin) * viewport extent / window
// extent + viewport origin, with MulDiv. MM_TEXT and MM_ANISOTROPIC are
// supported; extents count only under MM_ANISOTROPIC.
int SetMapMode(HDC dc, int mode);  // returns the previous mode, 0 on failure
int GetMapMode(HDC dc);
// Sets the window extent under MM_ANISOTROPIC (false for a zero one); in
// other modes it stays fixed. Previous, when given, gets the old extent.
bool SetWindowExtEx(HDC dc, int x, int y, TSize* previous);
// Sets the viewport extent under MM_ANISOTROPIC (false for a zero one); in
// other modes it stays fixed. Previous, when given, gets the old extent.
bool SetViewportExtEx(HDC dc, int x, int y, TSize* previous);
// Sets the logical point that maps to the viewport origin; Previous, when
// given, gets the old one.
bool SetWindowOrgEx(HDC dc, int x, int y, TPoint* previous);
// Sets the device pixel the window origin maps to; Previous, when given, gets
// the old one.
bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* previous);
// The window extent; false for a null context or size.
bool GetWindowExtEx(HDC dc, TSize* size);
// The viewport extent; false for a null context or size.
bool GetViewportExtEx(HDC dc, TSize* size);
// The window origin; false for a null context or point.
bool GetWindowOrgEx(HDC dc, TPoint* point);
// The viewport origin; false for a null context or point.
bool GetViewportOrgEx(HDC dc, TPoint* point);
// Converts Count points from logical units to device pixels in place.
bool LPtoDP(HDC dc, TPoint* points, int count);
// Converts Count points from device pixels to logical units in place.
bool DPtoLP(HDC dc, TPoint* points, int count);

// Saves the state (objects, colours, modes, mapping, position, clip); returns
// the new level (1 for the first save), 0 on failure. RestoreDC with a
// negative level counts back from the last save, a positive one restores that
// level; the states above it are dropped.
int SaveDC(HDC dc);
// Restores a state saved by SaveDC (see above); false for a level that was
// never saved or is dropped already.
bool RestoreDC(HDC dc, int savedDC);

// Clipping in rectangles. IntersectClipRect takes logical coordinates; a
// region is in device coordinates, and a null region removes the clip.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// Clips to the region (device pixels), replacing the clip; null removes it.
// Returns NULLREGION, SIMPLEREGION or RGN_ERROR for a handle that is no region.
int SelectClipRgn(HDC dc, HRGN rgn);
int GetClipBox(HDC dc, TRect* rect);  // logical coordinates

// A TDeviceCap of the device: resolutions in pixels per inch, sizes and
// offsets in pixels, HORZSIZE and VERTSIZE in millimetres; 0 for an unknown
// index or a null context.
int GetDeviceCaps(HDC dc, int index);

// ---- Text

// Widths are sums of the characters' whole-pixel advances at the device's
// own size of the font, so the pieces of a text measure as the whole does.
bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, TSize* size);
bool GetTextExtentPoint32W(HDC dc, const QString& text, TSize* size);
// Widths[i]: the logical width of the character starting at unit I, measured
// alone as GetTextExtentPoint32W measures it; 0 for a surrogate pair's second
// unit. All 0 and false for an invalid context.
bool GetCharacterWidths(HDC dc, const char16_t* text, int count, int* widths);
// The metrics of the selected font in logical units; false for a null
// context or metrics.
bool GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
// Draws Count UTF-16 units of text at (X, Y), aligned by the text alignment,
// in the text colour; with TA_UPDATECP from the current position, which moves
// past the text. False on a context that cannot draw.
bool TextOutW(HDC dc, int x, int y, const char16_t* text, int count);
// Draws the whole string, as the form above.
bool TextOutW(HDC dc, int x, int y, const QString& text);
// Options ETO_OPAQUE (fill Rect with the background colour) and ETO_CLIPPED
// (clip the text to Rect); Dx, when given, holds Count advances in logical units.
bool ExtTextOutW(HDC dc, int x, int y, uint32_t options, const TRect* rect, const char16_t* text, int count,
                 const int* dx);
bool ExtTextOutW(HDC dc, int x, int y, uint32_t options, const TRect* rect, const QString& text,
                 const int* dx = nullptr);

// While one lives, text calls on the context that continue one another under
// the same state (a line drawn a character at a time) are drawn as one run,
// shaped and ordered as a whole, on pictures as on documents. What waits is
// drawn when the last one ends.
class TJoinedText {
public:
    // Starts joining text calls on Dc (a null one is ignored).
    explicit TJoinedText(HDC dc);
    ~TJoinedText();
    TJoinedText(const TJoinedText&) = delete;
    TJoinedText& operator=(const TJoinedText&) = delete;

private:
    HDC FDC;
};

// ---- Lines and shapes

// Draws a line with the pen from the current position to X, Y (logical)
// and makes that the current position; false for a bad context or one that
// cannot draw (the position still moves).
bool LineTo(HDC dc, int x, int y);
// Fills the rectangle (logical; right and bottom edges left out) with the
// brush, whatever the pen and mix mode; false for a null rectangle or a
// handle that is no brush.
bool FillRect(HDC dc, const TRect* rect, HBRUSH brush);
// Draws a border one logical unit wide inside the rectangle with the brush;
// false for a null rectangle or a handle that is no brush.
bool FrameRect(HDC dc, const TRect* rect, HBRUSH brush);
// Draws a rectangle outlined with the pen and filled with the brush.
bool Rectangle(HDC dc, int left, int top, int right, int bottom);
// Draws a rectangle with corners rounded along ellipses of Width by Height
// (logical units), outlined with the pen and filled with the brush.
bool RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
// Draws the ellipse inside the box, outlined with the pen and filled with
// the brush.
bool Ellipse(HDC dc, int left, int top, int right, int bottom);
// Draws with the pen the part of the box's ellipse running counter-clockwise
// from the radial through the start point to the radial through the end
// point; equal radials draw the whole ellipse.
bool Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// The arc as Arc draws it, closed by a straight line and filled with the
// brush.
bool Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// The arc as Arc draws it, closed by the two radials from the centre and
// filled with the brush.
bool Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// Draws the closed outline through Count points (at least 2) with the pen,
// filled with the brush by the even-odd rule.
bool Polygon(HDC dc, const TPoint* points, int count);
// Draws lines through Count points (at least 2) with the pen, unfilled.
bool Polyline(HDC dc, const TPoint* points, int count);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);  // CLR_INVALID on failure

// ---- Pictures

// Draws the source rectangle of a device-independent bitmap stretched into
// the destination. Info holds InfoSize bytes (header and colour table), Bits
// BitsSize bytes; both are checked before anything is decoded. Supports 1, 4,
// 8, 16, 24 and 32 bits per pixel, uncompressed, bit fields and run-length
// encoded, with DIB_RGB_COLORS and any raster operation (the brush is the
// context's). Returns the rows drawn, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, int64_t bitsSize, const BITMAPINFO* info, int64_t infoSize,
                  uint32_t usage, uint32_t rop);
// Draws an image stretched into Rect (logical; right and bottom edges left
// out), blending its alpha channel.
bool StretchDrawImage(HDC dc, const TRect& rect, const QImage& image);

} // namespace kiv
