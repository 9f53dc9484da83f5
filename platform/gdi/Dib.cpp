/*
 * Reads and writes device-independent bitmaps. ParseDibHeader turns the raw header bytes into a
 * TDibLayout with every derived size checked. DecodeDibUncached uses that layout to fill a 32-bit
 * QImage from the colour table, the bit masks or the run-length data. The BMP-file functions
 * handle the 14-byte file header in front of the DIB header. Multi-byte fields are read through
 * the little-endian helpers, and every rejection is raised as EGdiError through Bad. BmpFileSize
 * and DecodeBmpFile must agree on where the pixel data starts, so both clamp the stated offset to
 * just past the colour table.
 */
#include "platform/gdi/Dib.h"

#include <QBuffer>
#include <algorithm>
#include <bit>
#include <cstring>

namespace kiv {

namespace {

// Little-endian reads from bytes of any alignment, whatever the host byte order; I32 reads the
// same bits as signed, so a stored height of 0xFFFFFFFF comes out as -1.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }

// Every rejection in this file goes through here, so callers see one exception type with the
// reason after an "Invalid bitmap" prefix.
[[noreturn]] void Bad(const char* why) { throw EGdiError(QStringLiteral("Invalid bitmap: %1").arg(QLatin1String(why))); }

// One colour channel given by a bit mask.
struct TChannel {
    uint32_t Mask = 0;
    int Shift = 0;
    // Largest raw channel value after shifting, such as 31 for mask 0x7C00; zero marks a channel
    // with no mask.
    uint32_t Max = 0;
    explicit TChannel(uint32_t mask) : Mask(mask)
    {
        if (mask == 0)
            return;
        // Shift is the count of zero bits below the mask; for 0x03E0 it is 5, which leaves bits
        // 0x1F.
        Shift = std::countr_zero(mask);
        const uint32_t bits = mask >> Shift;
        // A gapless run of ones plus one is a power of two, so the AND is zero only for contiguous
        // masks: 0x1F & 0x20 is 0, but mask 0b101 gives 0x05 & 0x06 = 4 and is refused.
        if ((bits & (bits + 1)) != 0)
            Bad("colour mask is not contiguous");
        Max = bits;
    }
    int Value(uint32_t pixel) const
    {
        // A zero mask reads as 0 instead of dividing by zero.
        if (Max == 0)
            return 0;
        // Scales to 0..255 with rounding to nearest; for a 5-bit channel (Max 31), raw 16 gives
        // (16*255+15)/31 = 4095/31 = 132. The 64-bit product keeps a full 32-bit mask from
        // overflowing.
        return int((uint64_t((pixel & Mask) >> Shift) * 255 + Max / 2) / Max);
    }
};

// Expands BI_RLE8 or BI_RLE4 data into one palette index per pixel, top row first, in indices,
// which the caller sized to Width*Height and zero-filled. Pixels skipped by deltas or early line
// ends keep index 0. Decoding stops at the end-of-bitmap escape, after the last row, or when fewer
// than two bytes remain; a cut-off delta or absolute run raises EGdiError.
void DecodeRle(const TDibLayout& l, const uint8_t* bits, int64_t size, std::vector<uint8_t>& indices)
{
    const bool four = l.Compression == BI_RLE4;
    int64_t x = 0, y = 0;  // y counts rows from the bottom
    int64_t i = 0;
    // put drops pixels outside the picture but still advances x. It flips y because rows count
    // from the bottom: in a 10-row picture, y 0 lands in row 9.
    auto put = [&](uint8_t v) {
        if (x < l.Width && y < l.Height)
            indices[size_t((l.Height - 1 - y) * l.Width + x)] = v;
        ++x;
    };
    // Every code is a byte pair, so a lone trailing byte is ignored.
    while (i + 1 < size && y < l.Height) {
        const uint8_t count = bits[i];
        const uint8_t value = bits[i + 1];
        i += 2;
        // Encoded run of count pixels. In 4-bit mode they alternate high and low nibble, so count
        // 5 with value 0x12 gives 1,2,1,2,1. The run stops at the row end instead of wrapping.
        if (count > 0) {
            for (int k = 0; k < count && x < l.Width; ++k)
                put(four ? uint8_t((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return;
        } else if (value == 2) {  // delta
            if (i + 1 >= size)
                Bad("run-length data ends inside a delta");
            x += bits[i];
            y += bits[i + 1];
            i += 2;
        } else {  // absolute run
            // Absolute run of value literal pixels. In 4-bit mode two fit in a byte, so 5 pixels
            // take 3 bytes.
            const int64_t bytes = four ? (value + 1) / 2 : value;
            if (i + bytes > size)
                Bad("run-length data ends inside a run");
            for (int k = 0; k < value; ++k) {
                const uint8_t b = bits[i + (four ? k / 2 : k)];
                put(four ? uint8_t((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            // Literal bytes are padded to an even count, so 3 bytes advance i by 4.
            i += (bytes + 1) & ~int64_t(1);
        }
    }
}

} // namespace

// Reads the header fields into a TDibLayout and derives the row stride, the pixel data size and
// the combined size of header, masks and colour table, raising EGdiError for anything it cannot
// decode. infoSize is checked against the header only, not the colour table; callers compare
// InfoBytes with the bytes they hold.
TDibLayout ParseDibHeader(const uint8_t* info, int64_t infoSize)
{
    if (!info || infoSize < 12)
        Bad("header missing");
    TDibLayout l;
    l.HeaderSize = U32(info);
    int planes = 0;
    // Core header: 16-bit unsigned width and height, bottom-up, uncompressed, 3-byte colour
    // entries. A palette depth always has the full 2^BitCount entries.
    if (l.HeaderSize == 12) {
        l.Width = U16(info + 4);
        l.Height = U16(info + 6);
        planes = U16(info + 8);
        l.BitCount = U16(info + 10);
        l.ColorEntrySize = 3;
        l.Colors = l.BitCount <= 8 ? 1 << l.BitCount : 0;
    } else if (l.HeaderSize == 40 || l.HeaderSize == 52 || l.HeaderSize == 56 || l.HeaderSize == 108 ||
               l.HeaderSize == 124) {
        // The longer headers share the 40-byte layout for every field read here; only this size
        // check uses the full header size.
        if (infoSize < int64_t(l.HeaderSize))
            Bad("header cut short");
        l.Width = I32(info + 4);
        const int32_t h = I32(info + 8);
        planes = U16(info + 12);
        l.BitCount = U16(info + 14);
        l.Compression = U32(info + 16);
        const uint32_t sizeImage = U32(info + 20);
        l.XPelsPerMeter = I32(info + 24);
        l.YPelsPerMeter = I32(info + 28);
        const uint32_t used = U32(info + 32);
        // INT32_MIN has no positive counterpart, so it is refused before the negation below.
        if (h == INT32_MIN)
            Bad("height out of range");
        // A negative height marks rows stored top row first.
        l.TopDown = h < 0;
        l.Height = h < 0 ? -h : h;
        // A palette depth may state fewer entries than 2^BitCount but never more; 0 means the full
        // table, such as 256 for 8 bits.
        if (l.BitCount <= 8) {
            const int full = 1 << l.BitCount;
            if (used > uint32_t(full))
                Bad("colour table larger than the bit depth allows");
            l.Colors = used == 0 ? full : int(used);
        } else {
            l.Colors = used > 256 ? 0 : int(used);  // an optional table the pixels do not use
            if (used > 256)
                Bad("colour table too large");
        }
        // Only run-length data takes its size from the header, where 0 leaves it unknown; the
        // other modes get it computed from the stride below.
        if (l.Compression == BI_RLE8 || l.Compression == BI_RLE4)
            l.BitsBytes = sizeImage;
    } else {
        Bad("unsupported header size");
    }
    // These checks follow both header branches, so the core header is held to them too.
    if (planes != 1)
        Bad("plane count is not 1");
    if (l.BitCount != 1 && l.BitCount != 4 && l.BitCount != 8 && l.BitCount != 16 && l.BitCount != 24 &&
        l.BitCount != 32)
        Bad("unsupported bit count");
    switch (l.Compression) {
    case BI_RGB: break;
    case BI_RLE8:
        // Run-length data is accepted only bottom-up and only at its own depth.
        if (l.BitCount != 8 || l.TopDown)
            Bad("run-length encoding needs 8 bits per pixel, stored bottom-up");
        break;
    case BI_RLE4:
        if (l.BitCount != 4 || l.TopDown)
            Bad("run-length encoding needs 4 bits per pixel, stored bottom-up");
        break;
    case BI_BITFIELDS:
        if (l.BitCount != 16 && l.BitCount != 32)
            Bad("bit fields need 16 or 32 bits per pixel");
        break;
    default: Bad("unsupported compression");
    }
    if (l.Width <= 0 || l.Height <= 0)
        Bad("empty or negative size");
    // The product is formed in 64 bits, so sizes near 2^31 cannot overflow before the comparison.
    if (int64_t(l.Width) * l.Height > MaxImagePixels)
        Bad("picture too large");
    // Rows are padded to whole 32-bit words: a 3-pixel 24-bit row is 9 bytes, rounded up to 12.
    l.Stride = ((int64_t(l.Width) * l.BitCount + 31) / 32) * 4;
    if (l.Compression == BI_RGB || l.Compression == BI_BITFIELDS)
        l.BitsBytes = l.Stride * l.Height;
    // With a 40-byte header the three bit-field masks follow as 12 extra bytes; the longer headers
    // hold them inside, at the same offset 40.
    const int64_t masks = (l.Compression == BI_BITFIELDS && l.HeaderSize == 40) ? 12 : 0;
    // For example, a 40-byte header with 256 four-byte entries gives 40 + 1024 = 1064 bytes.
    l.InfoBytes = int64_t(l.HeaderSize) + masks + int64_t(l.Colors) * l.ColorEntrySize;
    return l;
}

// Decodes without the shared picture cache. It first checks that the info block reaches InfoBytes
// and that uncompressed data covers BitsBytes, then fills an RGB32 picture, or ARGB32 when an
// alpha mask is given.
QImage DecodeDibUncached(const uint8_t* info, int64_t infoSize, const uint8_t* bits, int64_t bitsSize)
{
    const TDibLayout l = ParseDibHeader(info, infoSize);
    if (infoSize < l.InfoBytes)
        Bad("colour table cut short");
    if (!bits || bitsSize < 0)
        Bad("pixel data missing");
    const bool rle = l.Compression == BI_RLE8 || l.Compression == BI_RLE4;
    if (!rle && bitsSize < l.BitsBytes)
        Bad("pixel data cut short");
    // Run-length input is read up to the stated size when one is given, but no further than the
    // bytes given; a stated 500 with 300 given reads 300.
    const int64_t rleBytes = rle ? (l.BitsBytes > 0 ? std::min<int64_t>(l.BitsBytes, bitsSize) : bitsSize) : 0;
    // Run-length data can stand for far more pixels than it has bytes, so PicturePixelLimit of
    // those bytes caps the pixel count before anything is allocated.
    if (rle && int64_t(l.Width) * l.Height > PicturePixelLimit(rleBytes))
        Bad("picture larger than its run-length data can hold");

    // colour table
    std::vector<QRgb> table(256, qRgb(0, 0, 0));
    // The table ends the info block, after header and masks, so it is found by counting back from
    // InfoBytes.
    const int64_t tableAt = l.InfoBytes - int64_t(l.Colors) * l.ColorEntrySize;
    // Entries are stored blue, green, red. Unset entries stay black, so any 8-bit index found in
    // the pixels still maps to a colour.
    for (int c = 0; c < l.Colors && c < 256; ++c) {
        const uint8_t* e = info + tableAt + int64_t(c) * l.ColorEntrySize;
        table[size_t(c)] = qRgb(e[2], e[1], e[0]);
    }

    // masks of 16- and 32-bit pixels
    uint32_t rm = 0, gm = 0, bm = 0, am = 0;
    if (l.Compression == BI_BITFIELDS) {
        // Masks are read at offset 40 both when they follow a 40-byte header and when a longer
        // header holds them; only headers of 56 bytes or more carry an alpha mask.
        const uint8_t* m = info + 40;
        rm = U32(m);
        gm = U32(m + 4);
        bm = U32(m + 8);
        if (l.HeaderSize >= 56)
            am = U32(m + 12);
    } else if (l.BitCount == 16) {
        // Without bit fields, 16-bit pixels have 5 bits per channel and 32-bit pixels take red,
        // green and blue from the low three bytes, with no alpha.
        rm = 0x7C00, gm = 0x03E0, bm = 0x001F;
    } else if (l.BitCount == 32) {
        rm = 0x00FF0000, gm = 0x0000FF00, bm = 0x000000FF;
    }
    const TChannel r(rm), g(gm), b(bm), a(am);

    // ARGB32 only when an alpha mask exists; otherwise the unused bits are ignored.
    QImage image(l.Width, l.Height, am ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A null image means Qt could not allocate the pixel buffer.
    if (image.isNull())
        Bad("out of memory");
    // Only positive resolutions are passed on; other values leave the image's default.
    if (l.XPelsPerMeter > 0)
        image.setDotsPerMeterX(l.XPelsPerMeter);
    if (l.YPelsPerMeter > 0)
        image.setDotsPerMeterY(l.YPelsPerMeter);

    if (rle) {
        // The index buffer is top row first like the image, so it maps across row by row.
        std::vector<uint8_t> indices(size_t(l.Width) * size_t(l.Height), 0);
        DecodeRle(l, bits, rleBytes, indices);
        for (int y = 0; y < l.Height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < l.Width; ++x)
                line[x] = table[indices[size_t(y) * size_t(l.Width) + size_t(x)]];
        }
        return image;
    }

    for (int y = 0; y < l.Height; ++y) {
        // Bottom-up data stores the last image row first: in a 4-row picture, image row 0 reads
        // stored row 3.
        const int row = l.TopDown ? y : l.Height - 1 - y;
        const uint8_t* src = bits + int64_t(row) * l.Stride;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < l.Width; ++x) {
            switch (l.BitCount) {
            // 1-bit pixels are packed most significant bit first, 4-bit pixels high nibble first.
            case 1: line[x] = table[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
            case 4: line[x] = table[(x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)]; break;
            case 8: line[x] = table[src[x]]; break;
            case 24: line[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
            case 16: {
                const uint32_t p = U16(src + 2 * x);
                line[x] = qRgb(r.Value(p), g.Value(p), b.Value(p));
                break;
            }
            // Only 32 bits per pixel reaches here, since ParseDibHeader admits no other depth.
            default: {
                const uint32_t p = U32(src + 4 * x);
                line[x] = am ? qRgba(r.Value(p), g.Value(p), b.Value(p), a.Value(p))
                             : qRgb(r.Value(p), g.Value(p), b.Value(p));
                break;
            }
            }
        }
    }
    return image;
}

// Works out where a BMP file's pixel data ends, from its file header and DIB header. A data offset
// that points inside the colour table is moved to just past it. Run-length data of unstated size
// takes every byte up to available, and a file that would run past available raises EGdiError.
int64_t BmpFileSize(const uint8_t* head, int64_t headSize, int64_t available)
{
    if (!head || headSize < 18 || head[0] != 'B' || head[1] != 'M')
        Bad("not a BMP file");
    const TDibLayout l = ParseDibHeader(head + 14, headSize - 14);
    // Offset of the pixel data, counted from the file start.
    int64_t offset = U32(head + 10);
    if (offset < 14 + l.InfoBytes)
        offset = 14 + l.InfoBytes;  // the bits follow the colour table
    int64_t bitsBytes = l.BitsBytes;
    // For example, offset 1078 in a 5000-byte buffer leaves 3922 bytes.
    if (bitsBytes == 0)  // run-length data of unstated size: the rest
        bitsBytes = available - offset;
    // Comparing against available - offset, not the sum, keeps a huge stated size from
    // overflowing.
    if (offset > available || bitsBytes <= 0 || bitsBytes > available - offset)
        Bad("file cut short");
    return offset + bitsBytes;
}

// Decodes one BMP file image at the start of data and reports through used the bytes it took, so
// images can be read one after another. The header passed to BmpFileSize is capped at 138 bytes,
// the 14-byte file header plus the longest DIB header. The decoding goes through DecodeDib and
// therefore through the picture cache.
QImage DecodeBmpFile(const uint8_t* data, int64_t size, int64_t* used)
{
    if (!data || size < 18 || data[0] != 'B' || data[1] != 'M')
        Bad("not a BMP file");
    const int64_t total = BmpFileSize(data, std::min<int64_t>(size, 14 + 124), size);
    const TDibLayout l = ParseDibHeader(data + 14, size - 14);
    // Same offset clamp as in BmpFileSize, so both agree on where the bits start.
    int64_t offset = U32(data + 10);
    if (offset < 14 + l.InfoBytes)
        offset = 14 + l.InfoBytes;
    // The info block runs from the DIB header to the pixel data, and the bits from there to the
    // end found by BmpFileSize.
    QImage image = DecodeDib(data + 14, offset - 14, data + offset, total - offset);
    if (used)
        *used = total;
    return image;
}

// Writes a bottom-up file: 24-bit BI_RGB with a 40-byte header, or 32-bit BI_BITFIELDS with a
// 108-byte header holding masks when the source has alpha. A null image gives an empty array. The
// buffer starts zeroed, so fields and row padding not written stay 0.
QByteArray EncodeBmpFile(const QImage& source)
{
    if (source.isNull())
        return {};
    const bool alpha = source.hasAlphaChannel();
    // Converting to a 32-bit format first lets every row be read as QRgb values, whatever the
    // source format.
    const QImage image = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    const int bpp = alpha ? 32 : 24;
    // Same padding rule as the reader: 5 pixels at 24 bits are 15 bytes, stored as 16.
    const int64_t stride = ((int64_t(w) * bpp + 31) / 32) * 4;
    const uint32_t headerSize = alpha ? 108 : 40;
    const int64_t offset = 14 + headerSize;
    const int64_t total = offset + stride * h;

    QByteArray out(qsizetype(total), '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    auto put16 = [](uint8_t* at, uint16_t v) { at[0] = uint8_t(v), at[1] = uint8_t(v >> 8); };
    auto put32 = [](uint8_t* at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            at[i] = uint8_t(v >> (8 * i));
    };
    p[0] = 'B', p[1] = 'M';
    put32(p + 2, uint32_t(total));
    put32(p + 10, uint32_t(offset));
    uint8_t* hdr = p + 14;
    put32(hdr, headerSize);
    put32(hdr + 4, uint32_t(w));
    // A positive height marks bottom-up rows, matching the loop below.
    put32(hdr + 8, uint32_t(h));
    put16(hdr + 12, 1);
    put16(hdr + 14, uint16_t(bpp));
    put32(hdr + 16, alpha ? BI_BITFIELDS : BI_RGB);
    put32(hdr + 20, uint32_t(stride * h));
    // Negative resolutions are written as 0.
    put32(hdr + 24, uint32_t(std::max(0, image.dotsPerMeterX())));
    put32(hdr + 28, uint32_t(std::max(0, image.dotsPerMeterY())));
    if (alpha) {
        // The masks go at offset 40 of the header, where the reader looks for them; the alpha mask
        // makes the file decode back as ARGB32.
        put32(hdr + 40, 0x00FF0000);
        put32(hdr + 44, 0x0000FF00);
        put32(hdr + 48, 0x000000FF);
        put32(hdr + 52, 0xFF000000);
        put32(hdr + 56, 0x73524742);  // "sRGB"
    }
    for (int y = 0; y < h; ++y) {
        // File row y holds image row h-1-y, because the file is bottom-up.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(h - 1 - y));
        uint8_t* dst = p + offset + int64_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            if (alpha) {
                // An ARGB32 QRgb written as a little-endian word gives bytes blue, green, red,
                // alpha, which the masks above describe.
                put32(dst + 4 * x, uint32_t(c));
            } else {
                dst[3 * x] = uint8_t(qBlue(c));
                dst[3 * x + 1] = uint8_t(qGreen(c));
                dst[3 * x + 2] = uint8_t(qRed(c));
            }
        }
    }
    return out;
}

} // namespace kiv
