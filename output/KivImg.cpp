/*
 * Recognises picture formats in a stream by their leading bytes and builds a graphic from the
 * first loader that accepts them. It also holds BMP images undecoded for drawing with
 * StretchDIBits. KivGetGraphic skips an optional 8-byte field header, then tries bitmap, metafile
 * and icon loaders by signature before falling back to raster formats by name, rewinding after
 * each failure. TKivBitmap::LoadFromStream checks headers, colour table and bit sizes against the
 * bytes present and stays empty on any mismatch; GetWidth, GetHeight and Draw scale the stored
 * pixels to the device's resolution and zoom.
 */
#include "output/KivImg.h"
#include "output/KivTypes.h"
#include "platform/gdi/Dib.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Pictures.h"
#include "platform/vcl/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace kiv {

// ---- Signatures

namespace {

// Copies N bytes from the position without moving it; False when fewer are there.
bool Peek(TStream* stream, uint8_t* buffer, int n)
{
    // Checking Remaining first means a short stream is not read at all; the position is restored
    // whatever Read returned.
    if (!stream || stream->Remaining() < n)
        return false;
    const int64_t at = stream->Position();
    const int32_t got = stream->Read(buffer, n);
    stream->SetPosition(at);
    return got == n;
}

} // namespace

bool KivIsBlob(TStream* stream)
{
    if (!stream)
        return false;
    stream->SetPosition(0);
    uint8_t head[8];
    if (stream->Size() < 8 || !Peek(stream, head, 8))
        return false;
    // The field header is a word 1, a word 0x0100 and a 32-bit length that must equal the bytes
    // after it; a 1000-byte stream needs the length 992.
    if (LEGet16(head) == 1 && LEGet16(head + 2) == 0x0100 && int64_t(int32_t(LEGet32(head + 4))) == stream->Size() - 8) {
        stream->SetPosition(8);
        return true;
    }
    return false;
}

bool KivIsBitmap(TStream* stream)
{
    uint8_t head[2];
    return Peek(stream, head, 2) && LEGet16(head) == 0x4D42;
}

bool KivIsEMF(TStream* stream)
{
    uint8_t head[44];
    // Remaining must exceed 108 bytes, more than the 44 read; the record type is the first 32-bit
    // word and the signature sits at byte 40.
    if (!stream || stream->Remaining() <= 108 || !Peek(stream, head, 44))
        return false;
    return LEGet32(head) == 1 && LEGet32(head + 40) == 0x464D4520;
}

bool KivIsPlaceWMF(TStream* stream)
{
    uint8_t head[TKivPlaceMetaHeader::RecordSize];
    if (!stream || stream->Remaining() <= TKivPlaceMetaHeader::RecordSize ||
        !Peek(stream, head, TKivPlaceMetaHeader::RecordSize))
        return false;
    if (LEGet32(head) != KivPlaceHeadKey)
        return false;
    // The checksum is the XOR of the header's first ten 16-bit words, stored in the eleventh at
    // byte 20.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= LEGet16(head + 2 * i);
    return LEGet16(head + 20) == sum;
}

bool KivIsIcon(TStream* stream)
{
    uint8_t head[4];
    if (!Peek(stream, head, 4))
        return false;
    const uint16_t type = LEGet16(head + 2);
    return type == 0 || type == 1;
}

std::unique_ptr<TGraphic> KivGetGraphic(TStream* stream)
{
    if (!stream)
        return nullptr;
    // Called for its effect on the position, after a field header or at 0; its result is ignored.
    KivIsBlob(stream);
    const int64_t start = stream->Position();
    // Each kind loads from the start or not at all; a failure rewinds.
    auto attempt = [&](auto make) -> std::unique_ptr<TGraphic> {
        try {
            std::unique_ptr<TGraphic> graphic = make();
            graphic->LoadFromStream(*stream);
            if (!graphic->Empty())
                return graphic;
        } catch (const EPictureMemory&) {
            throw;  // a picture the run has no room for is an error, not another kind
        } catch (const std::exception&) {
        }
        stream->SetPosition(start);
        return nullptr;
    };
    std::unique_ptr<TGraphic> g;
    if (KivIsBitmap(stream))
        g = attempt([] { return std::make_unique<TBitmap>(); });
    if (!g && (KivIsEMF(stream) || KivIsPlaceWMF(stream)))
        g = attempt([] { return std::make_unique<TMetafile>(); });
    if (!g && KivIsIcon(stream))
        g = attempt([] { return std::make_unique<TIcon>(); });
    // The loop only runs on while nothing has loaded, so the first raster format that yields a
    // non-empty graphic wins.
    for (const char* format : {"png", "gif", "jpeg", ""}) {
        if (g)
            break;
        g = attempt([format] { return std::make_unique<TRasterImage>(QByteArray(format)); });
    }
    return g;
}

// ---- TKivBitmap

namespace {

// Palette entries implied by a bit depth when the header gives no count; depths above 8 have no
// table.
int DefaultColors(int bitCount)
{
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// Far beyond any device, like the device context's own saturation.
constexpr double MaxDeviceLength = double(1 << 28);

} // namespace

TKivBitmap::TKivBitmap() : FPixelsPerInch(Screen().PixelsPerInch()) {}

TKivBitmap::~TKivBitmap() { Clear(); }

void TKivBitmap::Clear()
{
    FBitmapStream.Clear();
    FBitmapFileHeader = BITMAPFILEHEADER();
    FBitmapType = kbtNone;
    FCoreHeader = BITMAPCOREHEADER();
    FInfoHeader = BITMAPINFOHEADER();
    FColorSize = 0;
    FBitsSize = 0;
    FBitmapInfo.clear();
    FBitmapInfo.shrink_to_fit();
    FDIBBits = 0;
    FMonochrome = false;
    FDC = nullptr;
    FWidth = 0;
    FHeight = 0;
}

void TKivBitmap::LoadFromStream(TStream* stream)
{
    Clear();
    if (!stream)
        return;
    const int64_t available = stream->Remaining();
    // At least the 14-byte file header and a 12-byte core header must remain, and the rest must
    // fit MaxPictureBytes.
    if (available < 14 + 12 || available - 14 > MaxPictureBytes)
        return;
    uint8_t file[14];
    stream->ReadBuffer(file, 14);
    if (file[0] != 'B' || file[1] != 'M')
        return;
    FBitmapFileHeader.bfType = LEGet16(file);
    FBitmapFileHeader.bfSize = LEGet32(file + 2);
    FBitmapFileHeader.bfOffBits = LEGet32(file + 10);

    const int64_t size = available - 14;
    FBitmapStream.CopyFrom(*stream, size);
    FBitmapStream.SetPosition(0);
    const uint8_t* data = FBitmapStream.Memory();
    const uint32_t headerSize = LEGet32(data);

    std::vector<uint8_t> header;
    int bitCount = 0, planes = 0;
    if (headerSize == 12) {
        std::memcpy(&FCoreHeader, data, 12);
        bitCount = FCoreHeader.bcBitCount;
        planes = FCoreHeader.bcPlanes;
        FColorSize = DefaultColors(bitCount) * 3;
        FWidth = FCoreHeader.bcWidth;
        FHeight = FCoreHeader.bcHeight;
        // Core headers state no image size, so it is 32-bit-aligned rows times height: width 10 at
        // 24 bits gives (240 + 31) / 32 * 4 = 32 bytes a row.
        FBitsSize = ((int64_t(FWidth) * bitCount + 31) / 32) * 4 * FHeight;
        header.assign(data, data + 12);
        FBitmapType = kbtPresMan;
    } else if (headerSize == 40 && size >= 40) {
        std::memcpy(&FInfoHeader, data, 40);
        bitCount = FInfoHeader.biBitCount;
        planes = FInfoHeader.biPlanes;
        // A count of 0 means the full table for the depth, such as 256 entries for 8 bits; above
        // 256 the image is refused.
        if (FInfoHeader.biClrUsed == 0)
            FInfoHeader.biClrUsed = uint32_t(DefaultColors(bitCount));
        if (FInfoHeader.biClrUsed > 256) {
            Clear();
            return;
        }
        FColorSize = int(FInfoHeader.biClrUsed) * 4;
        if ((bitCount == 16 || bitCount == 32) && FInfoHeader.biCompression == BI_BITFIELDS)
            FColorSize += 12;
        FWidth = FInfoHeader.biWidth;
        FHeight = FInfoHeader.biHeight;
        header.resize(40);
        std::memcpy(header.data(), &FInfoHeader, 40);
        FBitmapType = kbtWindows;
    } else {
        Clear();  // other headers (version 4 and 5 among them) are not taken
        return;
    }

    // The header and colour table must be there, and the header must be one
    // the device can draw with as many bits as it needs. The bits start where
    // the file header says; a writer that left the offset 0 (or pointing into
    // the colour table) gets them right after the table.
    const int64_t tableEnd = int64_t(headerSize) + FColorSize;
    FDIBBits = tableEnd;
    // Offsets count from the file's start, so 14 comes off to index FBitmapStream: with a 40-byte
    // header and 256 colours the table ends at 1064, bfOffBits 1078 maps to 1064 as well, and only
    // a larger offset moves the bits later.
    if (FBitmapFileHeader.bfOffBits != 0 && int64_t(FBitmapFileHeader.bfOffBits) - 14 > tableEnd)
        FDIBBits = int64_t(FBitmapFileHeader.bfOffBits) - 14;
    if (headerSize == 40) {
        FBitsSize = size - FDIBBits;
        // The header's image size can only shrink the count; it never claims bytes that are not
        // there.
        if (FInfoHeader.biSizeImage != 0 && int64_t(FInfoHeader.biSizeImage) < FBitsSize)
            FBitsSize = FInfoHeader.biSizeImage;
    }
    if (tableEnd > size || FDIBBits >= size || FBitsSize <= 0) {
        Clear();
        return;
    }
    header.insert(header.end(), data + headerSize, data + tableEnd);
    try {
        // The assembled header and table go through ParseDibHeader, which must account for exactly
        // those bytes; uncompressed images must also hold all the bits it expects, while RLE data
        // is taken as it stands.
        const TDibLayout layout = ParseDibHeader(header.data(), int64_t(header.size()));
        const bool rle = layout.Compression == BI_RLE8 || layout.Compression == BI_RLE4;
        const int64_t bitsPresent = std::min(FBitsSize, size - FDIBBits);
        if (layout.InfoBytes != int64_t(header.size()) || (!rle && bitsPresent < layout.BitsBytes)) {
            Clear();
            return;
        }
    } catch (const EGdiError&) {
        Clear();
        return;
    }
    FBitmapInfo = std::move(header);
    FMonochrome = planes == 1 && bitCount == 1;
}

void TKivBitmap::SetZoom(int horz, int vert)
{
    FZoomX = horz;
    FZoomY = vert;
}

int TKivBitmap::Scaled(HDC hnd, int pixels, int32_t pelsPerMeter, int cap, int zoom) const
{
    const int dpi = GetDeviceCaps(hnd, cap);
    int ppi = FPixelsPerInch > 0 ? FPixelsPerInch : Screen().PixelsPerInch();
    if (FBitmapType == kbtWindows && pelsPerMeter > 0) {
        // Pixels per metre to pixels per inch: 3780 gives Round(96.012) = 96.
        const int32_t own = Round(double(pelsPerMeter) * 254.0 / 10000.0);
        if (own > 0)
            ppi = own;
    }
    // 200 pixels at 96 ppi on a 600 dpi device at zoom 100 give 1250; a negative zoom counts as 0,
    // and the result is clamped to 0 through 2^28.
    const double v = std::nearbyint(double(std::abs(pixels)) * dpi * std::max(zoom, 0) / (100.0 * ppi));
    return int(std::clamp(v, 0.0, MaxDeviceLength));
}

int TKivBitmap::GetWidth(HDC hnd) const
{
    if (FBitmapType == kbtNone)
        return 0;
    return Scaled(hnd, FWidth, FInfoHeader.biXPelsPerMeter, LOGPIXELSX, FZoomX);
}

int TKivBitmap::GetHeight(HDC hnd) const
{
    if (FBitmapType == kbtNone)
        return 0;
    return Scaled(hnd, FHeight, FInfoHeader.biYPelsPerMeter, LOGPIXELSY, FZoomY);
}

void TKivBitmap::StretchDraw(HDC hnd, const TRect& rect)
{
    if (FBitmapType == kbtNone || !hnd)
        return;
    // The device context's state is saved so the stretch mode set below does not outlast the draw.
    const int saved = SaveDC(hnd);
    FDC = hnd;
    // Devices here are true-colour: the colour table is used as it stands,
    // no palette is made.
    if (!FMonochrome)
        SetStretchBltMode(hnd, COLORONCOLOR);
    // Inclusive edges make the width Right - Left + 1, computed in 64 bits and clamped so extreme
    // rectangles cannot overflow.
    auto length = [](int32_t from, int32_t to) {
        return int(std::clamp<int64_t>(int64_t(to) - from + 1, -MaxDeviceLength, MaxDeviceLength));
    };
    const int64_t bits = std::min<int64_t>(FBitsSize, FBitmapStream.Size() - FDIBBits);
    StretchDIBits(hnd, rect.Left, rect.Top, length(rect.Left, rect.Right), length(rect.Top, rect.Bottom), 0, 0,
                  FWidth, std::abs(FHeight), FBitmapStream.Memory() + FDIBBits, bits,
                  reinterpret_cast<const BITMAPINFO*>(FBitmapInfo.data()), int64_t(FBitmapInfo.size()),
                  DIB_RGB_COLORS, SRCCOPY);
    if (saved > 0)
        RestoreDC(hnd, saved);
}

void TKivBitmap::Draw(HDC hnd, int x, int y)
{
    const int64_t right = int64_t(x) + GetWidth(hnd);
    const int64_t bottom = int64_t(y) + GetHeight(hnd);
    StretchDraw(hnd, TRect{x, y, int32_t(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX)),
                           int32_t(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX))});
}

} // namespace kiv
