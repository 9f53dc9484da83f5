#pragma once
// Device-independent bitmaps and BMP files: every size is checked against the
// bytes given before anything is decoded or allocated.
#include "platform/gdi/Gdi.h"

#include <QByteArray>
#include <QImage>
#include <cstdint>

namespace kiv {

// Largest picture decoded, in pixels (a 32-bit image of it takes 256 MB).
constexpr int64_t MaxImagePixels = int64_t(64) * 1024 * 1024;

// The most pixels a compressed picture (run-length, PNG, GIF, JPEG) of Bytes
// bytes is decoded to: 256 a byte, so that a file of a few KB never takes
// more than a few MB whatever sizes it states; a million at least, never
// more than MaxImagePixels.
constexpr int64_t PicturePixelLimit(int64_t bytes)
{
    constexpr int64_t PerByte = 256, AtLeast = int64_t(1) << 20;
    const int64_t pixels = bytes >= MaxImagePixels / PerByte ? MaxImagePixels : bytes * PerByte;
    return pixels < AtLeast ? AtLeast : pixels;
}

// What a DIB header says, worked out from the header alone.
struct TDibLayout {
    uint32_t HeaderSize = 0;  // 12 (core header) or 40, 52, 56, 108, 124
    int32_t Width = 0;
    int32_t Height = 0;       // always positive
    bool TopDown = false;
    int BitCount = 0;
    uint32_t Compression = BI_RGB;
    int Colors = 0;           // colour-table entries
    int ColorEntrySize = 4;   // 3 for the core header
    int64_t InfoBytes = 0;    // header, masks that follow it, colour table
    int64_t Stride = 0;       // bytes of one row, uncompressed
    int64_t BitsBytes = 0;    // bytes of the pixel data; for run-length data the stated size (0: unknown)
    int32_t XPelsPerMeter = 0;
    int32_t YPelsPerMeter = 0;
};

// Raises EGdiError with the reason for a header it cannot take.
TDibLayout ParseDibHeader(const uint8_t* info, int64_t infoSize);

// Decodes header, colour table and bits into an image (RGB32, or ARGB32 for
// 32-bit data with an alpha mask). Raises EGdiError for bad data, and
// EPictureMemory when the picture would take the decoded pictures past
// PictureMemoryLimit. The same bytes are decoded once: their picture is kept
// (and shared) while the limit leaves room, so a picture placed many times
// on pages or in a form costs one decoding and one picture's memory.
QImage DecodeDib(const uint8_t* info, int64_t infoSize, const uint8_t* bits, int64_t bitsSize);

// DecodeDib without the kept pictures and their limit.
QImage DecodeDibUncached(const uint8_t* info, int64_t infoSize, const uint8_t* bits, int64_t bitsSize);

// Bytes the decoded pictures of a process may take together (512 MiB at
// first). Pictures no longer used elsewhere make room for new ones.
extern int64_t PictureMemoryLimit;

// A picture that does not fit PictureMemoryLimit beside the pictures in use.
class EPictureMemory : public EGdiError {
    using EGdiError::EGdiError;
};

// The bytes the kept pictures take now (tests).
int64_t PictureMemoryInUse();

// Reads a BMP file image from the start of Data; Used receives the bytes it
// takes. Raises EGdiError for bad data.
QImage DecodeBmpFile(const uint8_t* data, int64_t size, int64_t* used = nullptr);
// The bytes a BMP file image of Image needs at most, worked out from its
// 14-byte file header and the DIB header behind it (at least 18 bytes given);
// raises EGdiError when they cannot be a BMP.
int64_t BmpFileSize(const uint8_t* head, int64_t headSize, int64_t available);

// Writes Image as a BMP file: 24 bits per pixel, or 32 with an alpha mask
// when the image has an alpha channel; the resolution goes with it.
QByteArray EncodeBmpFile(const QImage& image);

} // namespace kiv
