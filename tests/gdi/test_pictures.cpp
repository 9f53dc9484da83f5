// Device-independent bitmaps, the picture classes and the handles of the
// font, pen and brush objects.
#include "GdiTestUtil.h"
#include "platform/gdi/Dib.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Pictures.h"

#include <QBuffer>
#include <climits>
#include <QImageWriter>
#include <QPainter>
#include <QPicture>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kiv::test;

namespace {

// A DIB: info header, colour table, then rows padded to 4 bytes.
struct TDib {
    // The BITMAPINFOHEADER followed by the colour table.
    std::vector<uint8_t> Info;
    // The pixel rows, each padded to a multiple of 4 bytes.
    std::vector<uint8_t> Bits;
    // Points into Info, so it is valid only until Info is resized or destroyed.
    const BITMAPINFO* Header() const { return reinterpret_cast<const BITMAPINFO*>(Info.data()); }
};

TDib MakeDib(int width, int height, int bpp, std::vector<uint32_t> palette, std::vector<std::vector<uint32_t>> rows,
             bool topDown)
{
    // rows are given top first; values are palette indices or 0xRRGGBB
    TDib d;
    BITMAPINFOHEADER h;
    h.biWidth = width;
    // A negative height marks a top-down DIB, whose first stored row is the top one.
    h.biHeight = topDown ? -height : height;
    h.biBitCount = uint16_t(bpp);
    h.biClrUsed = uint32_t(palette.size());
    d.Info.resize(sizeof(h) + palette.size() * 4);
    std::memcpy(d.Info.data(), &h, sizeof(h));
    for (size_t i = 0; i < palette.size(); ++i) {
        // Colour table entries are written as blue, green, red, with the fourth byte left zero.
        // The low byte of 0xRRGGBB is blue.
        d.Info[40 + 4 * i] = uint8_t(palette[i]);
        d.Info[40 + 4 * i + 1] = uint8_t(palette[i] >> 8);
        d.Info[40 + 4 * i + 2] = uint8_t(palette[i] >> 16);
    }
    // Bits per row rounded up to 32. For example, width 2 at 24 bpp needs 48 bits, giving 2 words
    // or 8 bytes, and width 2 at 1 bpp gives 4 bytes.
    const size_t stride = size_t((width * bpp + 31) / 32) * 4;
    // Zero-filled first, so the 1 and 4 bpp cases can OR bits in and the padding stays zero.
    d.Bits.assign(stride * size_t(height), 0);
    for (int r = 0; r < height; ++r) {
        // In a bottom-up DIB the first given row is stored last.
        const int stored = topDown ? r : height - 1 - r;
        uint8_t* line = d.Bits.data() + size_t(stored) * stride;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = rows[size_t(r)][size_t(x)];
            switch (bpp) {
            // At 1 bpp the leftmost pixel takes the high bit of its byte; at 4 bpp an even x takes
            // the high nibble.
            case 1: line[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
            case 4: line[x / 2] |= uint8_t((v & 15) << ((x % 2) ? 0 : 4)); break;
            case 8: line[x] = uint8_t(v); break;
            case 24:
                // 24 bpp pixels are stored as blue, green, red.
                line[3 * x] = uint8_t(v), line[3 * x + 1] = uint8_t(v >> 8), line[3 * x + 2] = uint8_t(v >> 16);
                break;
            // Copies the value's four bytes in host byte order.
            case 32: std::memcpy(line + 4 * x, &v, 4); break;
            }
        }
    }
    return d;
}

// Red top left, green top right, blue bottom left, white bottom right.
constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;

// Copies the stream's whole contents, wherever its position stands.
QByteArray Bytes(TMemoryStream& s) { return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.Size())); }

struct TBytesStream : TMemoryStream {
    explicit TBytesStream(const QByteArray& bytes)
    {
        // The bytes are written, then the stream is rewound, so a reader starts at the first byte.
        WriteBuffer(bytes.constData(), bytes.size());
        SetPosition(0);
    }
};

} // namespace

TEST(GdiDib, StretchDIBitsDecodesEveryDepthTheRightWayUp)
{
    const struct Case {
        int bpp;
        bool topDown;
    } cases[] = {{1, false}, {4, false}, {8, false}, {8, true}, {24, false}, {24, true}, {32, false}};
    for (const Case& c : cases) {
        TDib d;
        if (c.bpp == 1) {
            // two colours only: red and blue
            d = MakeDib(2, 2, 1, {R, B}, {{0, 1}, {1, 0}}, c.topDown);
        } else if (c.bpp <= 8) {
            d = MakeDib(2, 2, c.bpp, {R, G, B, W}, {{0, 1}, {2, 3}}, c.topDown);
        } else {
            d = MakeDib(2, 2, c.bpp, {}, {{R, G}, {B, W}}, c.topDown);
        }
        TImageDC t(8, 8);
        // stretched two times: each source pixel covers 2 x 2
        const int rows = StretchDIBits(t.DC, 2, 2, 4, 4, 0, 0, 2, 2, d.Bits.data(), int64_t(d.Bits.size()),
                                       d.Header(), int64_t(d.Info.size()), DIB_RGB_COLORS, SRCCOPY);
        // The count returned is the number of source rows drawn, 2 here.
        EXPECT_EQ(rows, 2) << c.bpp;
        const QImage& img = t.Done();
        EXPECT_EQ(At(img, 2, 2), R) << c.bpp << c.topDown;
        EXPECT_EQ(At(img, 5, 2), c.bpp == 1 ? B : G) << c.bpp << c.topDown;
        EXPECT_EQ(At(img, 3, 5), c.bpp == 1 ? B : B) << c.bpp << c.topDown;
        EXPECT_EQ(At(img, 5, 5), c.bpp == 1 ? R : W) << c.bpp << c.topDown;
        // The image starts white, and these two points lie outside the 2..5 square.
        EXPECT_EQ(At(img, 6, 6), W);  // outside the destination
        EXPECT_EQ(At(img, 1, 1), W);
    }
}

TEST(GdiDib, StretchDIBitsRefusesDataShorterThanItsHeader)
{
    TDib d = MakeDib(4, 4, 24, {}, std::vector<std::vector<uint32_t>>(4, {R, R, R, R}), false);
    TImageDC t(8, 8);
    auto draw = [&](int64_t bits, int64_t info) {
        return StretchDIBits(t.DC, 0, 0, 4, 4, 0, 0, 4, 4, d.Bits.data(), bits, d.Header(), info, DIB_RGB_COLORS,
                             SRCCOPY);
    };
    // Three refusals, each returning 0: pixel data one byte short, an info size of 39 (below the
    // 40-byte header), and DIB_PAL_COLORS.
    EXPECT_EQ(draw(int64_t(d.Bits.size()) - 1, int64_t(d.Info.size())), 0);
    EXPECT_EQ(draw(int64_t(d.Bits.size()), 39), 0);
    EXPECT_EQ(StretchDIBits(t.DC, 0, 0, 4, 4, 0, 0, 4, 4, d.Bits.data(), int64_t(d.Bits.size()), d.Header(),
                            int64_t(d.Info.size()), DIB_PAL_COLORS, SRCCOPY),
              0);
    // None of the refused calls may leave ink.
    EXPECT_TRUE(InkBox(t.Done()).isEmpty());
}

TEST(GdiDib, StretchDIBitsSourceRectanglesAtTheEndsOfTheRangeDrawNothing)
{
    // a metafile may give any 32-bit figures; the sanitizer build catches an overflow
    TDib d = MakeDib(4, 4, 24, {}, std::vector<std::vector<uint32_t>>(4, {R, R, R, R}), false);
    const struct Case {
        int xSrc, ySrc, srcWidth, srcHeight;
    } cases[] = {{0, INT_MIN + 8, 4, 4},       {0, INT_MAX, 4, 4},      {INT_MIN, 0, 4, 4},
                 {INT_MAX, 0, INT_MAX, 4},    {0, 0, INT_MIN, INT_MIN}, {0, INT_MIN, 4, -8}};
    for (const Case& c : cases) {
        TImageDC t(8, 8);
        EXPECT_EQ(StretchDIBits(t.DC, 0, 0, 4, 4, c.xSrc, c.ySrc, c.srcWidth, c.srcHeight, d.Bits.data(),
                                int64_t(d.Bits.size()), d.Header(), int64_t(d.Info.size()), DIB_RGB_COLORS, SRCCOPY),
                  0)
            << c.xSrc << " " << c.ySrc << " " << c.srcWidth << " " << c.srcHeight;
        EXPECT_TRUE(InkBox(t.Done()).isEmpty());
    }
}

TEST(GdiDib, HeaderChecksRefuseHostileValues)
{
    const auto header = [](auto change) {
        BITMAPINFOHEADER h;
        h.biWidth = 4;
        h.biHeight = 4;
        h.biBitCount = 8;
        change(h);
        // 1024 bytes follow the header, room for a full 256-entry colour table. Each refusal
        // therefore comes from the changed field and not from short data.
        std::vector<uint8_t> bytes(sizeof(h) + 1024);
        std::memcpy(bytes.data(), &h, sizeof(h));
        return bytes;
    };
    const std::vector<std::vector<uint8_t>> bad{
        header([](BITMAPINFOHEADER& h) { h.biSize = 64; }),
        header([](BITMAPINFOHEADER& h) { h.biWidth = 0; }),
        header([](BITMAPINFOHEADER& h) { h.biWidth = -4; }),
        header([](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN; }),
        header([](BITMAPINFOHEADER& h) { h.biWidth = 100000, h.biHeight = 100000; }),
        header([](BITMAPINFOHEADER& h) { h.biBitCount = 7; }),
        header([](BITMAPINFOHEADER& h) { h.biPlanes = 2; }),
        header([](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }),
        header([](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8, h.biHeight = -4; }),
        header([](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE4; }),
        header([](BITMAPINFOHEADER& h) { h.biCompression = 9; }),
    };
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_THROW(ParseDibHeader(bad[i].data(), int64_t(bad[i].size())), EGdiError) << i;
}

TEST(GdiDib, RunLengthEncodedEightBit)
{
    // 4 x 2, bottom row first: 4 x index 1; then an absolute run 0 1 2 3
    const std::vector<uint8_t> bits{4, 1, 0, 0, 0, 4, 0, 1, 2, 3, 0, 0, 0, 1};
    BITMAPINFOHEADER h;
    h.biWidth = 4;
    h.biHeight = 2;
    h.biBitCount = 8;
    h.biCompression = BI_RLE8;
    h.biSizeImage = uint32_t(bits.size());
    h.biClrUsed = 4;
    std::vector<uint8_t> info(40 + 16);
    std::memcpy(info.data(), &h, 40);
    const uint32_t colors[] = {R, G, B, W};
    for (int i = 0; i < 4; ++i)
        std::memcpy(info.data() + 40 + 4 * i, &colors[i], 4);
    const QImage img = DecodeDib(info.data(), int64_t(info.size()), bits.data(), int64_t(bits.size()));
    // The first encoded row is the bottom one, so y = 1 is all green and y = 0 runs red, green,
    // blue, white.
    EXPECT_EQ(img.pixel(0, 1) & 0xFFFFFF, G);
    EXPECT_EQ(img.pixel(3, 1) & 0xFFFFFF, G);
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, R);
    EXPECT_EQ(img.pixel(3, 0) & 0xFFFFFF, W);
    // a run cut short is refused
    EXPECT_THROW(DecodeDib(info.data(), int64_t(info.size()), bits.data(), 7), EGdiError);
}

// A picture is decoded once for all its uses, and the pictures in use stay
// within the memory set for them: beyond it, a clear error.
TEST(GdiDib, APictureIsDecodedOnceAndThePicturesInUseAreBounded)
{
    // 8192 x 8192 in the fewest bytes that may hold it (256 pixels a byte):
    // a run of two red pixels, the end, and bytes after it
    std::vector<uint8_t> bits{2, 1, 0, 1};
    // 8192 x 8192 / 256 = 262144 bytes; the zeros after the end-of-bitmap code are never decoded.
    bits.resize(size_t(8192) * 8192 / 256);
    BITMAPINFOHEADER h;
    h.biWidth = 8192;
    h.biHeight = 8192;
    h.biBitCount = 8;
    h.biCompression = BI_RLE8;
    h.biSizeImage = uint32_t(bits.size());
    h.biClrUsed = 2;
    std::vector<uint8_t> info(40 + 8);
    std::memcpy(info.data(), &h, 40);
    // Colour table entry 1 is red; entry 0 is left zero.
    std::memcpy(info.data() + 44, &R, 4);
    auto decode = [&] { return DecodeDib(info.data(), int64_t(info.size()), bits.data(), int64_t(bits.size())); };
    // 8192 x 8192 x 4 bytes = 268435456, which is 256 MiB, the figure the error message below must
    // show.
    const int64_t picture = int64_t(8192) * 8192 * 4;

    const int64_t before = PictureMemoryInUse();
    QImage first = decode();
    QImage second = decode();
    // Equal cache keys mean both images share one pixel buffer.
    EXPECT_EQ(first.cacheKey(), second.cacheKey());  // the same pixels, not decoded again
    // The run of two red pixels is the first row encoded, which is the bottom row.
    EXPECT_EQ(first.pixel(1, 8191) & 0xFFFFFF, R);
    // Two decodes of the same data add only one picture to the memory in use.
    EXPECT_EQ(PictureMemoryInUse(), before + picture);

    // another picture beside the one in use does not fit a limit of 1.5 of them
    const int64_t keep = PictureMemoryLimit;
    // With the first picture still held, a second would bring the use to two pictures, above the
    // 1.5 allowed.
    PictureMemoryLimit = before + picture * 3 / 2;
    // A run of 3 instead of 2 makes this a different picture, not one taken from the cache.
    std::vector<uint8_t> otherBits{3, 1, 0, 1};
    otherBits.resize(bits.size());
    try {
        DecodeDib(info.data(), int64_t(info.size()), otherBits.data(), int64_t(otherBits.size()));
        ADD_FAILURE() << "decoded";
    } catch (const EPictureMemory& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("256.0 MiB"))) << e.Message().toStdString();
    }
    // once the first is used nowhere, the other takes its room
    first = QImage();
    second = QImage();
    EXPECT_EQ(DecodeDib(info.data(), int64_t(info.size()), otherBits.data(), int64_t(otherBits.size())).width(), 8192);
    EXPECT_LE(PictureMemoryInUse(), PictureMemoryLimit);
    // Restores the limit so later tests run under the usual setting.
    PictureMemoryLimit = keep;
}

TEST(Pictures, BitmapRoundTripsThroughBmp)
{
    for (bool alpha : {false, true}) {
        TBitmap bmp(3, 2);
        if (alpha)
            bmp.SetImage(bmp.Image().convertToFormat(QImage::Format_ARGB32));
        bmp.SetPixel(0, 0, clRed);
        bmp.SetPixel(2, 1, clBlue);
        bmp.SetPixel(1, 1, RGB(1, 2, 3));
        TMemoryStream s;
        bmp.SaveToStream(s);
        const QByteArray bytes = Bytes(s);
        ASSERT_GE(bytes.size(), 54);
        EXPECT_EQ(bytes.left(2), QByteArray("BM"));
        // The three low bytes of the little-endian file size at offset 2, enough for a file this
        // small.
        const uint32_t size = uint8_t(bytes[2]) | uint8_t(bytes[3]) << 8 | uint8_t(bytes[4]) << 16;
        EXPECT_EQ(size, uint32_t(bytes.size()));

        // Four bytes are added after the bitmap. The loader must stop at the bitmap's own end, as
        // the position check shows.
        s.WriteValue<uint32_t>(0xDEADBEEF);  // what follows the bitmap is not read
        s.SetPosition(0);
        TBitmap back;
        back.LoadFromStream(s);
        EXPECT_EQ(s.Position(), bytes.size());
        ASSERT_EQ(back.Width(), 3);
        ASSERT_EQ(back.Height(), 2);
        EXPECT_EQ(back.Pixel(0, 0), clRed);
        EXPECT_EQ(back.Pixel(2, 1), clBlue);
        EXPECT_EQ(back.Pixel(1, 1), RGB(1, 2, 3));
        // A pixel never set reads white.
        EXPECT_EQ(back.Pixel(1, 0), clWhite);
        EXPECT_EQ(back.Image().hasAlphaChannel(), alpha);
    }
}

TEST(Pictures, CorruptBmpIsRefusedAndLeavesTheBitmapAlone)
{
    TBitmap good(2, 2);
    TMemoryStream s;
    good.SaveToStream(s);
    const QByteArray bytes = Bytes(s);
    auto patched = [&](int at, QByteArray with) {
        QByteArray b = bytes;
        // Overwrites bytes at the given offset. Offset 14 is the info header size after the
        // 14-byte file header, 18 the width and 28 the bit count.
        b.replace(at, with.size(), with);
        return b;
    };
    const std::vector<QByteArray> bad{
        bytes.left(bytes.size() - 1),                    // pixel data cut short
        bytes.left(20),                                  // header cut short
        patched(0, "XM"),                                // not a bitmap
        patched(14, QByteArray("\x40\0\0\0", 4)),        // unknown header size
        patched(18, QByteArray("\xff\xff\xff\x7f", 4)),  // absurd width
        patched(28, QByteArray("\x07\0", 2)),            // bad bit count
        QByteArray("BM"),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        TBitmap bmp(5, 5);
        TBytesStream in(bad[i]);
        // Every corrupt input throws EInvalidGraphic, and the bitmap keeps the 5 by 5 it had.
        EXPECT_THROW(bmp.LoadFromStream(in), EInvalidGraphic) << i;
        EXPECT_EQ(bmp.Width(), 5) << i;
    }
    // a stream at its end gives an empty bitmap
    TBitmap bmp(5, 5);
    TMemoryStream empty;
    // An empty stream gives an empty bitmap rather than an error.
    bmp.LoadFromStream(empty);
    EXPECT_TRUE(bmp.Empty());
}

TEST(Pictures, BitmapSizeAndPixels)
{
    TBitmap bmp;
    EXPECT_TRUE(bmp.Empty());
    bmp.SetWidth(4);
    EXPECT_TRUE(bmp.Empty());  // no height yet
    bmp.SetHeight(3);
    bmp.SetPixel(1, 1, clRed);
    // Resizing keeps the pixels where old and new sizes overlap and fills the new columns white.
    bmp.SetSize(6, 2);
    EXPECT_EQ(bmp.Pixel(1, 1), clRed);  // kept
    EXPECT_EQ(bmp.Pixel(5, 0), clWhite);
    // A pixel outside the bitmap reads clNone.
    EXPECT_EQ(bmp.Pixel(6, 0), clNone);
    // A size too large throws and leaves the previous size in place.
    EXPECT_THROW(bmp.SetSize(100000, 100000), EInvalidGraphic);
    EXPECT_EQ(bmp.Width(), 6);
    EXPECT_EQ(bmp.Kind(), TGraphicKind::gkBitmap);
}

TEST(Pictures, BitmapDrawsStretchedIntoItsRectangle)
{
    TBitmap bmp(2, 1);
    bmp.SetPixel(0, 0, clRed);
    bmp.SetPixel(1, 0, clBlue);
    TImageDC t(16, 16);
    // TRect's right and bottom are exclusive, so the 2 by 1 bitmap fills a 4 by 2 box, each source
    // pixel 2 by 2.
    bmp.Draw(t.DC, TRect{4, 4, 8, 6});
    const QImage& img = t.Done();
    EXPECT_EQ(InkBox(img), QRect(4, 4, 4, 2));
    EXPECT_EQ(At(img, 5, 5), R);
    EXPECT_EQ(At(img, 6, 4), B);
}

TEST(Pictures, RasterImageTakesAllowedFormatsOnly)
{
    QImage source(3, 2, QImage::Format_RGB32);
    source.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(&buffer, "PNG"));
    }
    // Built with no format list, so any format the list allows is taken; PNG is among them.
    TRasterImage any;
    TBytesStream s(png);
    any.LoadFromStream(s);
    EXPECT_EQ(any.Format(), QByteArray("png"));
    EXPECT_EQ(any.Width(), 3);
    TMemoryStream saved;
    any.SaveToStream(saved);
    // Saving writes back the loaded bytes unchanged, not a new encoding.
    EXPECT_EQ(Bytes(saved), png);  // the bytes as loaded

    // Limited to JPEG, so the PNG is refused; a format outside the allowed list, such as svg, is
    // refused at construction.
    TRasterImage jpegOnly("jpg");
    TBytesStream again(png);
    EXPECT_THROW(jpegOnly.LoadFromStream(again), EInvalidGraphic);
    EXPECT_THROW(TRasterImage("svg"), EInvalidGraphic);

    QByteArray ico;
    {
        QBuffer buffer(&ico);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(&buffer, "ICO"));
    }
    TBytesStream icoStream(ico);
    EXPECT_THROW(any.LoadFromStream(icoStream), EInvalidGraphic);  // not on the list
    TBytesStream garbage(QByteArray(100, 'x'));
    EXPECT_THROW(any.LoadFromStream(garbage), EInvalidGraphic);
    TBytesStream truncated(png.left(png.size() / 2));
    EXPECT_THROW(any.LoadFromStream(truncated), EInvalidGraphic);
    // After the refusals the image loaded first is still held.
    EXPECT_EQ(any.Width(), 3);  // the picture held before stays
}

TEST(Pictures, IconLoadsTheLargestImageAndRefusesBadDirectories)
{
    QImage small(16, 16, QImage::Format_ARGB32), large(32, 32, QImage::Format_ARGB32);
    small.fill(Qt::red);
    large.fill(Qt::blue);
    QByteArray ico;
    {
        QBuffer buffer(&ico);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "ico");
        ASSERT_TRUE(writer.write(small));
    }
    TIcon icon;
    TBytesStream s(ico);
    icon.LoadFromStream(s);
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_EQ(icon.Kind(), TGraphicKind::gkIcon);

    QByteArray outside = ico;
    // Changes the low byte of the first directory entry's image offset, which starts 12 bytes into
    // the entry after the 6-byte header.
    outside[6 + 12] = char(0x7F);  // offset of the first image beyond the file
    TBytesStream bad(outside);
    EXPECT_THROW(icon.LoadFromStream(bad), EInvalidGraphic);
    QByteArray cursor = ico;
    // Type 2 in the header marks a cursor, which an icon refuses.
    cursor[2] = 2;
    TBytesStream cur(cursor);
    EXPECT_THROW(icon.LoadFromStream(cur), EInvalidGraphic);
    TBytesStream cut(ico.left(10));
    EXPECT_THROW(icon.LoadFromStream(cut), EInvalidGraphic);
    // The failed loads leave the icon loaded first.
    EXPECT_EQ(icon.Width(), 16);
}

TEST(Pictures, MetafileIsRefusedClearly)
{
    TMetafile mf;
    // 200 zero bytes carry neither metafile signature, and the load fails with a message saying
    // so.
    TBytesStream s(QByteArray(200, '\0'));
    try {
        mf.LoadFromStream(s);
        FAIL() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("neither an enhanced nor a placeable metafile")));
    }
    // The failed load leaves the metafile empty.
    EXPECT_TRUE(mf.Empty());
}

TEST(GraphicsHandles, FontHandleIsMadeLazilyAndDroppedOnChange)
{
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    HFONT h = font.Handle();
    // The handle is made on first use and then kept, so a second call gives the same one.
    EXPECT_EQ(font.Handle(), h);
    LOGFONTW lf;
    ASSERT_EQ(GetObjectW(h, sizeof(lf), &lf), int(sizeof(lf)));
    // The handle's record must match the font's own description.
    EXPECT_EQ(lf, font.GetLogFont());

    // selected somewhere, the old handle lives until it is let go
    HDC dc = CreateRecordingDC(TDeviceInfo{});
    SelectObject(dc, h);
    // A style change drops the cached handle, so the next Handle() makes a new one.
    font.SetStyle(fsBold);
    EXPECT_NE(font.Handle(), h);
    // The old handle is still selected in the recording context, so it stays a live font.
    EXPECT_EQ(GetObjectType(h), OBJ_FONT);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    // Once deselected, the old handle is gone and its object type reads 0.
    EXPECT_EQ(GetObjectType(h), 0u);
    DeleteDC(dc);

    // a copy makes its own handle
    TFont copy(font);
    // The copy builds its own handle rather than sharing the original's.
    EXPECT_NE(copy.Handle(), font.Handle());
}

TEST(GraphicsHandles, SetHandleTakesTheStockObjectsRecords)
{
    TFont font;
    int changes = 0;
    font.OnChange = [&](void*) { ++changes; };
    // SetHandle reads the stock font's record into the font's properties and raises OnChange once.
    font.SetHandle(GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(font.Name(), QStringLiteral("System"));
    EXPECT_TRUE(font.Style() & fsBold);
    EXPECT_EQ(changes, 1);
    // A handle of another kind leaves the font unchanged and raises no change.
    font.SetHandle(GetStockObject(BLACK_PEN));  // not a font: ignored
    EXPECT_EQ(changes, 1);

    TPen pen;
    pen.SetColor(clRed);
    pen.SetHandle(GetStockObject(BLACK_PEN));
    EXPECT_EQ(pen.Color(), clBlack);
    pen.SetHandle(GetStockObject(NULL_PEN));
    EXPECT_EQ(pen.Style(), TPenStyle::psClear);
    pen.SetHandle(GetStockObject(WHITE_BRUSH));  // not a pen
    // The brush handle is ignored, so the pen keeps the clear style it had.
    EXPECT_EQ(pen.Style(), TPenStyle::psClear);

    TBrush brush;
    brush.SetHandle(GetStockObject(NULL_BRUSH));
    EXPECT_EQ(brush.Style(), TBrushStyle::bsClear);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
    brush.SetHandle(hatch);
    EXPECT_EQ(brush.Style(), TBrushStyle::bsDiagCross);
    EXPECT_EQ(brush.Color(), clBlue);
    // After the given handle is deleted, the brush's own handle still reports the hatch, so the
    // brush keeps no reference to the handle it was given.
    DeleteObject(hatch);
    LOGBRUSH lb;
    GetObjectW(brush.Handle(), sizeof(lb), &lb);
    EXPECT_EQ(lb.lbStyle, BS_HATCHED);
    EXPECT_EQ(lb.lbHatch, uintptr_t(HS_DIAGCROSS));
}

TEST(GraphicsHandles, PenModesAreTheDevicesMixModes)
{
    const struct {
        TPenMode mode;
        int rop2;
    } cases[] = {{TPenMode::pmBlack, R2_BLACK}, {TPenMode::pmWhite, R2_WHITE},   {TPenMode::pmNop, R2_NOP},
                 {TPenMode::pmNot, R2_NOT},     {TPenMode::pmCopy, R2_COPYPEN}, {TPenMode::pmXor, R2_XORPEN},
                 {TPenMode::pmMerge, R2_MERGEPEN}, {TPenMode::pmNotXor, R2_NOTXORPEN}};
    for (const auto& c : cases) {
        TPen pen;
        pen.SetMode(c.mode);
        // Each pen mode must give the matching binary raster operation.
        EXPECT_EQ(pen.Rop2(), c.rop2) << int(c.mode);
    }
}

// Every raster operation of a bit block on known pixels: source F0F000 over
// a destination CC00CC with the brush AAAAAA. A raster device combines the
// bits; a document, whose destination cannot be read back, keeps what the
// operation leaves alone and takes the rest as drawn over white paper.
TEST(GdiDib, StretchDIBitsCombinesSourceDestinationAndBrushByTheRasterOperation)
{
    // D is the destination and P the brush. For example, SRCINVERT on the image is 0xF0F000 XOR
    // 0xCC00CC = 0x3CF0CC. On the document the destination is read as white, giving 0x0F0FFF.
    constexpr uint32_t D = 0xCC00CC, P = 0xAAAAAA;
    const struct Case {
        const char* name;
        uint32_t rop;
        uint32_t source;
        uint32_t onImage;
        uint32_t onDocument;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, 0xF0F000, 0xF0F000, 0xF0F000},
        {"SRCPAINT", SRCPAINT, 0xF0F000, 0xFCF0CC, 0xFFFFFF},
        {"SRCPAINT black", SRCPAINT, 0x000000, D, D},
        {"SRCAND", SRCAND, 0xF0F000, 0xC00000, 0xF0F000},
        {"SRCAND white", SRCAND, 0xFFFFFF, D, D},
        {"SRCINVERT", SRCINVERT, 0xF0F000, 0x3CF0CC, 0x0F0FFF},
        {"SRCERASE", SRCERASE, 0xF0F000, 0x30F000, 0x000000},
        {"NOTSRCCOPY", NOTSRCCOPY, 0xF0F000, 0x0F0FFF, 0x0F0FFF},
        {"NOTSRCERASE", NOTSRCERASE, 0xF0F000, 0x030F33, 0x000000},
        {"MERGECOPY", MERGECOPY, 0xF0F000, 0xA0A000, 0xA0A000},
        {"MERGEPAINT", MERGEPAINT, 0xF0F000, 0xCF0FFF, 0xFFFFFF},
        {"PATCOPY", PATCOPY, 0xF0F000, P, P},
        {"PATPAINT", PATPAINT, 0xF0F000, 0xEFAFFF, 0xFFFFFF},
        {"PATINVERT", PATINVERT, 0xF0F000, 0x66AA66, 0x555555},
        {"DSTINVERT", DSTINVERT, 0xF0F000, 0x33FF33, 0x000000},
        {"BLACKNESS", BLACKNESS, 0xF0F000, 0x000000, 0x000000},
        {"WHITENESS", WHITENESS, 0xF0F000, 0xFFFFFF, 0xFFFFFF},
    };
    auto draw = [](HDC dc, const Case& c) {
        const TDib d = MakeDib(1, 1, 24, {}, {{c.source}}, false);
        HBRUSH under = CreateSolidBrush(D);  // symmetric: the same as COLORREF
        const TRect all{0, 0, 8, 8};
        // The whole 8 by 8 is filled with D first, so the operation combines with a known
        // destination.
        FillRect(dc, &all, under);
        HBRUSH brush = CreateSolidBrush(P);
        HGDIOBJ old = SelectObject(dc, brush);
        // One source pixel stretched to 4 by 4 at (2, 2), so (3, 3) and (5, 5) are inside the
        // block and (1, 1) and (6, 6) are outside.
        StretchDIBits(dc, 2, 2, 4, 4, 0, 0, 1, 1, d.Bits.data(), int64_t(d.Bits.size()), d.Header(),
                      int64_t(d.Info.size()), DIB_RGB_COLORS, c.rop);
        SelectObject(dc, old);
        DeleteObject(brush);
        DeleteObject(under);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageDC t(8, 8);
        draw(t.DC, c);
        const QImage& img = t.Done();
        EXPECT_EQ(At(img, 3, 3), c.onImage);
        EXPECT_EQ(At(img, 5, 5), c.onImage);
        EXPECT_EQ(At(img, 1, 1), D);  // outside the block
        EXPECT_EQ(At(img, 6, 6), D);

        QPicture document;  // a paint device whose destination cannot be read
        TDeviceInfo info;
        // Draws the same script through a context on the QPicture, which records calls without
        // pixels to read back.
        HDC dc = CreatePaintDeviceDC(&document, info);
        draw(dc, c);
        // The context is deleted before replay, so the recording holds all the drawing.
        DeleteDC(dc);
        QImage page(8, 8, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        // The recording is replayed over white paper; the expected onDocument values assume white
        // beneath.
        painter.drawPicture(0, 0, document);
        painter.end();
        EXPECT_EQ(At(page, 3, 3), c.onDocument);
        EXPECT_EQ(At(page, 5, 5), c.onDocument);
        EXPECT_EQ(At(page, 1, 1), D);
    }
}
