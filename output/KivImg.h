#pragma once
// Pictures for printing: recognising what a stream holds and building a
// graphic from it, and a Windows bitmap kept as stored and painted onto any
// device context scaled from its own resolution to the device's.
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Streams.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

class TGraphic;

// ---- Signatures. Each is False when too few bytes are there or the stream
// is missing. KivIsBlob tests from the start of the stream and leaves the
// position after the 8-byte graphic-field header when it finds one, at 0
// otherwise; the others test from the position and leave it unchanged.
bool KivIsBlob(TStream* stream);
// True when the next two bytes are "BM", a BMP file.
bool KivIsBitmap(TStream* stream);
// True for an enhanced metafile: more than 108 bytes left, a first record of type 1 and " EMF" at
// byte 40.
bool KivIsEMF(TStream* stream);
// True for a placeable Windows metafile: its key and a header checksum that matches.
bool KivIsPlaceWMF(TStream* stream);
// True when the type word at byte 2 is 0 or 1, as in an icon file; a weak test, so the loader
// tries other formats after an icon fails.
bool KivIsIcon(TStream* stream);

// Builds a graphic from the stream's content (after a graphic-field header
// if there is one): a bitmap, a metafile or an icon by signature, else PNG,
// GIF, JPEG, then any other allowed raster format. Each failed attempt
// rewinds the stream. Null when nothing loads (metafiles are refused by the
// picture classes, so they give null too); never raises for bad bytes.
std::unique_ptr<TGraphic> KivGetGraphic(TStream* stream);

// The header a loaded bitmap has: none (empty), the 40-byte Windows info header, or the 12-byte
// core header.
enum TKivBitmapType { kbtNone, kbtWindows, kbtPresMan };

// The base of the images a page file draws (TKivBitmap).
class TKivImage {
public:
    virtual ~TKivImage() = default;
};

// A BMP file image held as stored (40-byte info header or 12-byte core
// header, colour table and bits) and handed to the device undecoded.
class TKivBitmap : public TKivImage {
public:
    TKivBitmap();
    ~TKivBitmap() override;
    TKivBitmap(const TKivBitmap&) = delete;
    TKivBitmap& operator=(const TKivBitmap&) = delete;

    // Empty again: no bitmap, no device context.
    void Clear();
    // Loads a BMP file image from the stream's position to its end. Bytes
    // that are not a bitmap this class takes (not "BM", a header other than
    // 12 or 40 bytes, sizes the bytes do not hold) leave it empty.
    void LoadFromStream(TStream* stream);
    // Paints the bitmap into Rect, whose right and bottom edges are inclusive.
    void StretchDraw(HDC hnd, const TRect& rect);
    // Paints it at its natural size on the device; it covers GetWidth + 1 by
    // GetHeight + 1 pixels (the rectangle's far edges are inclusive).
    void Draw(HDC hnd, int x, int y);
    // Natural size on the device: the stored pixels scaled from the bitmap's
    // own resolution (or PixelsPerInch when it states none) to the device's,
    // at the zoom.
    int GetWidth(HDC hnd) const;
    // Natural height on the device, as GetWidth across; 0 when empty.
    int GetHeight(HDC hnd) const;

    // kbtWindows for a 40-byte info header, kbtPresMan for a 12-byte core header, kbtNone while
    // empty.
    TKivBitmapType BitmapType() const { return FBitmapType; }
    // Width in stored pixels, as the header gives it; 0 while empty.
    int Width() const { return FWidth; }
    // Height in stored pixels, as the header gives it (negative for a top-down bitmap); 0 while
    // empty.
    int Height() const { return FHeight; }
    // The resolution assumed when the bitmap states none; at first the screen's.
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int value) { FPixelsPerInch = value; }
    // Percent of the natural size, across and down (100 at first): a page
    // shown at a zoom shows its bitmaps at that zoom too.
    void SetZoom(int horz, int vert);
    // True for one plane of one bit per pixel; such a bitmap is drawn without changing the stretch
    // mode.
    bool Monochrome() const { return FMonochrome; }
    // Bytes of the colour table (with the three masks of bit-field data) and of the bits.
    int ColorSize() const { return FColorSize; }
    // Bytes of the bits: those after the colour table (at most the header's image size), or rows
    // times height for a core header.
    int64_t BitsSize() const { return FBitsSize; }
    // The header and colour table handed to the device.
    const std::vector<uint8_t>& BitmapInfo() const { return FBitmapInfo; }

private:
    int Scaled(HDC hnd, int pixels, int32_t pelsPerMeter, int cap, int zoom) const;

    TMemoryStream FBitmapStream;  // the file without its 14-byte file header
    BITMAPFILEHEADER FBitmapFileHeader;  // its offset to the bits is honoured
    TKivBitmapType FBitmapType = kbtNone;
    BITMAPCOREHEADER FCoreHeader;
    BITMAPINFOHEADER FInfoHeader;
    int FColorSize = 0;
    int64_t FBitsSize = 0;
    std::vector<uint8_t> FBitmapInfo;  // header followed by the colour table
    int64_t FDIBBits = 0;              // where the bits start in FBitmapStream
    bool FMonochrome = false;
    HDC FDC = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    int FPixelsPerInch = 96;
    int FZoomX = 100;
    int FZoomY = 100;
};

} // namespace kiv
