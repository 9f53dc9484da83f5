// Metafile pictures: EMF and placeable WMF made by LibreOffice played onto
// our device context and compared with the same drawing as LibreOffice
// renders it; the records real metafiles use, one case each; hostile bytes.
#include "gdi/GdiTestUtil.h"
#include "output/KivImg.h"
#include "output/KivUtil.h"
#include "platform/gdi/Metafile.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Picture.h"
#include "platform/vcl/Pictures.h"

#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace kiv;
using kiv::test::At;
using kiv::test::InkBox;
using kiv::test::TImageDC;

namespace {

// Reads a fixture from the metafile directory. If the file cannot be opened, a non-fatal failure
// is recorded and the returned array is empty.
QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_FIXTURES "/metafile/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Lets the byte-pointer player and checker read a QByteArray's data. The pointer is valid only
// while that array lives and is unchanged.
const uint8_t* Bytes(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

// Pixels near a colour (LibreOffice smooths its edges; we do not).
bool Near(QRgb c, QRgb want, int slack = 48)
{
    // Compares each colour channel on its own and ignores alpha. For example, qRgb(230, 20, 20) is
    // near red because each difference (25, 20, 20) is within the default 48.
    return std::abs(qRed(c) - qRed(want)) <= slack && std::abs(qGreen(c) - qGreen(want)) <= slack &&
           std::abs(qBlue(c) - qBlue(want)) <= slack;
}

// The bounding box and the pixel count of the pixels that match one colour.
struct TRegion {
    QRect Box;
    int64_t Area = 0;
};

// Scans every pixel of the area, which is the whole image when no area is given. Box starts null,
// and uniting a 1 x 1 rectangle with it gives that rectangle. If nothing matches, Box stays null
// and Area stays 0.
TRegion RegionOf(const QImage& image, QRgb color, const QRect& within = {})
{
    TRegion r;
    const QRect area = within.isNull() ? image.rect() : within;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(image.pixel(x, y), color)) {
                r.Box |= QRect(x, y, 1, 1);
                ++r.Area;
            }
    return r;
}

// Starts from white so that only painted pixels can match a tested colour. The dots per inch go to
// the context, so the scaled cases also scale their fonts. The context is deleted before the image
// is returned.
QImage PlayInto(const QByteArray& metafile, QSize size, const TRect& rect, int dpi = 96)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = CreateImageDC(image, dpi, dpi);
    EXPECT_TRUE(PlayMetafile(dc, rect, Bytes(metafile), metafile.size()));
    DeleteDC(dc);
    return image;
}

QImage PlayInto(const QByteArray& metafile, QSize size)
{
    // Fills the whole image at 96 dots per inch. TRect's right and bottom edges are one past the
    // last pixel.
    return PlayInto(metafile, size, TRect{0, 0, size.width(), size.height()});
}

// ---- A small EMF writer for single records

class TEmf {
public:
    // A picture of W x H reference pixels on a device of 10 pixels per millimetre.
    TEmf(int w = 100, int h = 100) : FW(w), FH(h) {}
    // Each value becomes one little-endian word after the type and size words. For example,
    // Rec(43, {10, 10, 50, 50}) appends 8 + 4 * 4 = 24 bytes. The count feeds the header's record
    // total.
    TEmf& Rec(uint32_t type, std::initializer_list<int32_t> values)
    {
        QByteArray r;
        Put(r, type);
        Put(r, uint32_t(8 + 4 * values.size()));
        for (int32_t v : values)
            Put(r, uint32_t(v));
        FRecords += r;
        ++FCount;
        return *this;
    }
    // Writes the payload as it is after the type and the size, which is 8 plus the payload's
    // length. The callers pad text to a multiple of four themselves.
    TEmf& Raw(uint32_t type, const QByteArray& payload)
    {
        QByteArray r;
        Put(r, type);
        Put(r, uint32_t(8 + payload.size()));
        FRecords += r + payload;
        ++FCount;
        return *this;
    }
    // Puts the 108-byte header first, then the records, then a 20-byte end record. The header is
    // built last because it states the total byte count and record count.
    QByteArray Bytes() const
    {
        QByteArray eof;
        Put(eof, 14), Put(eof, 20), Put(eof, 0), Put(eof, 16), Put(eof, 20);
        QByteArray h;
        // Record type 1 with size 108: the header itself.
        Put(h, 1), Put(h, 108);
        for (int v : {0, 0, FW - 1, FH - 1})  // bounds, device pixels
            Put(h, uint32_t(v));
        for (int v : {0, 0, FW * 10 - 1, FH * 10 - 1})  // frame, 0.01 mm
            Put(h, uint32_t(v));
        // Signature and version words. CheckMetafile refuses the bytes as "neither" when the word
        // at offset 40 is changed.
        Put(h, 0x464D4520), Put(h, 0x10000);
        // The total length, counting the header, every record and the end record.
        Put(h, uint32_t(108 + FRecords.size() + eof.size()));
        // The record count includes the header and the end record, hence the + 2.
        Put(h, uint32_t(FCount + 2));
        Put(h, 8);  // handles (16 bits) and reserved
        Put(h, 0), Put(h, 0), Put(h, 0);
        // A 1000 x 1000 pixel device that is 100 x 100 mm gives 10 pixels per millimetre. With the
        // default 100 x 100 picture, the frame is then 0..999 hundredths of a millimetre.
        Put(h, 1000), Put(h, 1000), Put(h, 100), Put(h, 100);  // device and millimetres
        Put(h, 0), Put(h, 0), Put(h, 0), Put(h, 100000), Put(h, 100000);
        return h + FRecords + eof;
    }
    // Appends v least significant byte first.
    static void Put(QByteArray& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(char(v >> (8 * i)));
    }

private:
    // Picture size in reference-device pixels.
    int FW, FH;
    // Every record added so far, already encoded.
    QByteArray FRecords;
    // The number of records in FRecords.
    int FCount = 0;
};

// Gives the float's bit pattern so that transform records can carry floats in 32-bit slots. memcpy
// copies the bytes without reading one type through a pointer to another.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A red brush in slot 1, the null pen.
TEmf RedBrush()
{
    // With no pen the fill stops one pixel short on the right and bottom. That is why the
    // rectangle 10..50 is expected to fill 10..48 in the cases below.
    TEmf e;
    e.Rec(39, {1, 0, 0x0000FF, 0}).Rec(37, {1}).Rec(37, {int32_t(0x80000008)});
    return e;
}

} // namespace

// Each distinctly coloured shape must land where LibreOffice's rendering has it, for both fixture
// formats and at three scales.
TEST(Metafiles, LibreOfficeDrawingsPlayAsLibreOfficeRendersThem)
{
    // LibreOffice's own rendering of the same drawing, used as the reference.
    const QImage reference(QStringLiteral(KIV_FIXTURES "/metafile/drawing.png"));
    ASSERT_FALSE(reference.isNull());
    const struct {
        const char* name;
        QRgb color;
    } colors[] = {
        {"red rectangle", qRgb(255, 0, 0)}, {"blue ellipse", qRgb(0, 0, 255)},   {"green triangle", qRgb(0, 160, 0)},
        {"orange curve", qRgb(255, 165, 0)}, {"image's left half", qRgb(255, 0, 255)},
        {"image's right half", qRgb(0, 255, 255)}, {"text", qRgb(0, 0, 0)},
    };
    for (const char* file : {"drawing.emf", "drawing.wmf"}) {
        SCOPED_TRACE(file);
        const QByteArray bytes = Fixture(file);
        // The whole file is the metafile, so the size CheckMetafile reports must equal the file
        // length.
        const TMetafileInfo info = CheckMetafile(Bytes(bytes), bytes.size());
        EXPECT_EQ(info.Size, bytes.size());
        // LibreOffice renders the whole 400 x 300 pixel page; the metafile's
        // frame (98.56 x 72.10 mm) starts 3.64 mm into it, where its page
        // background begins at -364 hundredths of a millimetre
        const double px = 96 / 25.4;
        // At 96 / 25.4 pixels per millimetre, the frame starts about 13.8 px in and spans about
        // 372.5 x 272.5 px.
        const QRectF frame(3.64 * px, 3.64 * px, 98.56 * px, 72.10 * px);
        // at the size LibreOffice rendered, at half of it and at twice it
        for (const double scale : {1.0, 0.5, 2.0}) {
            SCOPED_TRACE(scale);
            // At scale 0.5, the 400 x 300 reference gives 200 x 150.
            const QSize size(int(reference.width() * scale), int(reference.height() * scale));
            const QRect dest = QRectF(frame.topLeft() * scale, frame.size() * scale).toRect();
            const QImage ours =
                PlayInto(bytes, size, TRect{dest.left(), dest.top(), dest.right() + 1, dest.bottom() + 1}, int(96 * scale));
            // The reference is converted and scaled to the same size so that pixels are compared
            // like for like.
            const QImage theirs = reference.convertToFormat(QImage::Format_RGB32).scaled(size);
            // The slack is 2% of the size with a floor of 3 pixels: 8 at 400 wide, 4 at 200 and 16
            // at 800.
            const int slackX = std::max(3, size.width() / 50), slackY = std::max(3, size.height() / 50);
            for (const auto& c : colors) {
                SCOPED_TRACE(c.name);
                const TRegion a = RegionOf(ours, c.color), b = RegionOf(theirs, c.color);
                // Both sides must contain the colour, otherwise comparing the boxes would be
                // meaningless.
                ASSERT_GT(b.Area, 0);
                ASSERT_GT(a.Area, 0);
                EXPECT_NEAR(a.Box.left(), b.Box.left(), slackX);
                EXPECT_NEAR(a.Box.right(), b.Box.right(), slackX);
                EXPECT_NEAR(a.Box.top(), b.Box.top(), slackY);
                EXPECT_NEAR(a.Box.bottom(), b.Box.bottom(), slackY);
                if (c.color != qRgb(0, 0, 0)) {  // glyphs are drawn by two different rasterisers
                    // Filled shapes must also cover about the same number of pixels, within 12%.
                    EXPECT_NEAR(double(a.Area), double(b.Area), 0.12 * double(b.Area));
                }
            }
        }
    }
}

TEST(Metafiles, RecordsRealMetafilesUse)
{
    // The 40-byte header gives 2 x 2, one plane and 24 bits, and the six zero words leave
    // compression off. Each row is two bytes-reversed pixels padded from 6 to 8 bytes, 56 bytes in
    // all.
    const QByteArray dib = [] {
        // a 2 x 2 blue 24-bit DIB: header and bits
        QByteArray b;
        for (uint32_t v : {40u, 2u, 2u})
            TEmf::Put(b, v);
        b.append(char(1)).append(char(0)).append(char(24)).append(char(0));
        for (int i = 0; i < 6; ++i)
            TEmf::Put(b, 0);
        for (int row = 0; row < 2; ++row)
            b.append(QByteArray::fromHex("FF0000FF0000") + QByteArray(2, '\0'));
        return b;
    }();
    const auto stretchDib = [&](int x, int y, int w, int h) {
        QByteArray p;
        // The payload is 18 words, so with the 8-byte record head the bitmap header starts at 8 +
        // 72 = 80. Its 40 bytes put the bits at 120, and the bits are 16 bytes long. x, y, w and h
        // give the destination.
        for (int32_t v : {0, 0, 0, 0, x, y, 0, 0, 2, 2, 80, 40, 120, 16, 0, int32_t(SRCCOPY), w, h})
            TEmf::Put(p, uint32_t(v));
        return p + dib;
    };
    const auto text = [](int x, int y, const QString& s) {
        QByteArray p;
        // Seventeen words make 68 bytes, so the string starts at 8 + 68 = 76, the offset written
        // in the list. The length counts UTF-16 units.
        for (int32_t v : {0, 0, 0, 0, 1, 0, 0, x, y, int32_t(s.size()), 76, 0, 0, 0, 0, 0, 0})
            TEmf::Put(p, uint32_t(v));
        p.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        // The record is padded to a multiple of four bytes.
        while (p.size() % 4)
            p.append('\0');
        return p;
    };
    const auto font = [](int height) {
        QByteArray p;
        // The record's first word is the object slot (2), followed by the font's height and its
        // weight of 400.
        for (int32_t v : {2, height, 0, 0, 0, 400, 0, 0})
            TEmf::Put(p, uint32_t(v));
        const QString face = QStringLiteral("Arial");
        // The face name field is 64 bytes (32 UTF-16 units) and zero-filled, so "Arial" ends with
        // a null.
        QByteArray name(64, '\0');
        std::memcpy(name.data(), face.utf16(), size_t(face.size()) * 2);
        return p + name;
    };
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        QRgb color;
        QRect box;  // where that colour lies on a 100 x 100 picture
    };
    // Each expected box is the rectangle's coordinates after that case's transform, less one pixel
    // on the right and bottom because there is no pen.
    const Case cases[] = {
        {"rectangle", [] { return RedBrush().Rec(43, {10, 10, 50, 50}).Bytes(); }, qRgb(255, 0, 0),
         QRect(QPoint(10, 10), QPoint(48, 48))},
        {"world transform moves it",
         [] {
             // The matrix (1, 0, 0, 1, 30, 0) adds 30 to x, so the fill 10..48 moves to 40..78.
             return RedBrush()
                 .Rec(35, {int32_t(FloatBits(1)), 0, 0, int32_t(FloatBits(1)), int32_t(FloatBits(30)), 0})
                 .Rec(43, {10, 10, 50, 50})
                 .Bytes();
         },
         qRgb(255, 0, 0), QRect(QPoint(40, 10), QPoint(78, 48))},
        {"a quarter turn turns it",
         [] {
             // (x, y) -> (100 - y, x): the box (10..50, 10..30) stands upright at the right
             return RedBrush()
                 .Rec(36, {0, int32_t(FloatBits(1)), int32_t(FloatBits(-1)), 0, int32_t(FloatBits(100)), 0, 4})
                 .Rec(43, {10, 10, 50, 30})
                 .Bytes();
         },
         qRgb(255, 0, 0), QRect(QPoint(70, 10), QPoint(89, 49))},
        {"restore undoes the transform",
         [] {
             // Restore with -1 goes back to the most recent save, which drops the shift before the
             // rectangle is drawn.
             return RedBrush()
                 .Rec(33, {})
                 .Rec(35, {int32_t(FloatBits(1)), 0, 0, int32_t(FloatBits(1)), int32_t(FloatBits(30)), 0})
                 .Rec(34, {-1})
                 .Rec(43, {10, 10, 50, 50})
                 .Bytes();
         },
         qRgb(255, 0, 0), QRect(QPoint(10, 10), QPoint(48, 48))},
        {"clip rectangle cuts it", [] { return RedBrush().Rec(30, {0, 0, 30, 100}).Rec(43, {10, 10, 50, 50}).Bytes(); },
         qRgb(255, 0, 0), QRect(QPoint(10, 10), QPoint(29, 48))},
        {"window and viewport",
         [] {
             // A window of 1000 over a viewport of 100 gives 10 logical units per pixel, so
             // 100..500 becomes 10..50 and fills 10..48.
             return RedBrush()
                 .Rec(17, {MM_ANISOTROPIC})
                 .Rec(9, {1000, 1000})
                 .Rec(11, {100, 100})
                 .Rec(43, {100, 100, 500, 500})
                 .Bytes();
         },
         qRgb(255, 0, 0), QRect(QPoint(10, 10), QPoint(48, 48))},
        {"metric mapping, y up",
         [] {
             // 0.1 mm units at 10 pixels per millimetre: one unit per pixel, y upwards
             return RedBrush().Rec(17, {MM_LOMETRIC}).Rec(43, {10, -10, 50, -50}).Bytes();
         },
         qRgb(255, 0, 0), QRect(QPoint(10, 10), QPoint(48, 48))},
        {"filled Bezier path",
         [] {
             // The curve runs from (10, 80) through controls (20, 20) and (90, 20) to (90, 80).
             // Its highest point, at t = 0.5, is 0.125*80 + 0.375*20 + 0.375*20 + 0.125*80 = 35,
             // which is the expected top.
             return RedBrush()
                 .Rec(59, {})
                 .Rec(27, {10, 80})
                 .Rec(5, {0, 0, 0, 0, 3, 10, 20, 90, 20, 90, 80})
                 .Rec(61, {})
                 .Rec(60, {})
                 .Rec(62, {0, 0, 0, 0})
                 .Bytes();
         },
         qRgb(255, 0, 0), QRect(QPoint(10, 35), QPoint(89, 79))},
        {"polygon with a hole",
         [] {
             // Two loops of four points each. Both run in the same direction, so only even-odd
             // filling leaves the inner square 40..60 empty, which the check at (50, 50) below
             // requires.
             return RedBrush()
                 .Rec(8, {0, 0, 0, 0, 2, 8, 4, 4, 10, 10, 90, 10, 90, 90, 10, 90, 40, 40, 60, 40, 60, 60, 40, 60})
                 .Bytes();
         },
         qRgb(255, 0, 0), QRect(QPoint(10, 10), QPoint(89, 89))},
        {"stretched bits", [&] { return TEmf().Raw(81, stretchDib(60, 60, 20, 20)).Bytes(); }, qRgb(0, 0, 255),
         QRect(60, 60, 20, 20)},
        {"text in the selected font",
         [&] { return TEmf().Raw(82, font(-40)).Rec(37, {2}).Raw(84, text(20, 20, QStringLiteral("I"))).Bytes(); },
         qRgb(0, 0, 0), QRect(20, 20, 20, 40)},
    };
    // Every case is played at 100 x 100 and at 200 x 200. The record coordinates stay the same, so
    // the picture is stretched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.make();
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(scale);
            const QImage image = PlayInto(bytes, QSize(100 * scale, 100 * scale));
            const TRegion r = RegionOf(image, c.color);
            // The expected box is scaled with the image.
            const QRect want(c.box.topLeft() * scale, c.box.size() * scale);
            // Glyph shapes depend on the rasteriser, so text only has to keep its ink within the
            // box widened by 2 pixels.
            if (c.color == qRgb(0, 0, 0)) {  // text: ink inside the line's box
                ASSERT_GT(r.Area, 0);
                EXPECT_TRUE(want.adjusted(-2, -2, 2, 2).contains(r.Box)) << r.Box.x() << "," << r.Box.y() << " "
                                                                         << r.Box.width() << "x" << r.Box.height();
                continue;
            }
            // The tolerance grows with scale: 2 pixels at 1 and 3 at 2.
            EXPECT_NEAR(r.Box.left(), want.left(), 1 + scale);
            EXPECT_NEAR(r.Box.top(), want.top(), 1 + scale);
            EXPECT_NEAR(r.Box.right(), want.right(), 1 + scale);
            EXPECT_NEAR(r.Box.bottom(), want.bottom(), 1 + scale);
            // Masking drops the alpha byte before the pixel is compared with white.
            if (QString::fromLatin1(c.name).contains("hole")) {
                EXPECT_EQ(image.pixel(50 * scale, 50 * scale) & 0xFFFFFF, 0xFFFFFFu);
            }
        }
    }
}

TEST(Metafiles, NothingIsDrawnOutsideTheRectangle)
{
    // The rectangle reaches far beyond the 100 x 100 picture on every side.
    const QByteArray bytes = RedBrush().Rec(43, {-500, -500, 500, 500}).Bytes();
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = CreateImageDC(image, 96, 96);
    SetTextColor(dc, 0x123456);
    // The picture is mapped onto 20..60 x 30..70, so the oversized fill must be cut to exactly
    // that 40 x 40 area.
    PlayMetafile(dc, TRect{20, 30, 60, 70}, Bytes(bytes), bytes.size());
    // The text colour set before playing must still be there afterwards.
    EXPECT_EQ(GetTextColor(dc), 0x123456u);  // the context is as it was
    DeleteDC(dc);
    EXPECT_EQ(InkBox(image), QRect(20, 30, 40, 40));
}

// Both formats must be recognised, sized, saved unchanged and drawn inside a given rectangle.
TEST(Metafiles, PicturesLoadSaveAndDrawThem)
{
    for (const char* file : {"drawing.emf", "drawing.wmf"}) {
        SCOPED_TRACE(file);
        const QByteArray bytes = Fixture(file);
        TMemoryStream stream;
        stream.WriteBuffer(bytes.constData(), bytes.size());
        stream.SetPosition(0);
        // recognised by content, by the picture and by the page player alike
        std::unique_ptr<TGraphic> graphic = LoadGraphicFromStream(stream);
        // LoadGraphicFromStream and KivGetGraphic must both recognise the bytes as a metafile, and
        // both start from position 0.
        ASSERT_EQ(graphic->Kind(), TGraphicKind::gkMetafile);
        std::unique_ptr<TGraphic> sniffed = KivGetGraphic(&stream);
        ASSERT_TRUE(sniffed);
        EXPECT_EQ(sniffed->Kind(), TGraphicKind::gkMetafile);
        // its size is the picture's: about 98.6 x 72.1 mm at 96 pixels per inch
        EXPECT_NEAR(graphic->Width(), 372, 2);
        // 72.10 mm at 96 / 25.4 pixels per millimetre is about 272.5. Likewise 98.56 mm gives
        // about 372.5.
        EXPECT_NEAR(graphic->Height(), 272, 2);
        TMemoryStream saved;
        graphic->SaveToStream(saved);
        // Saving writes back exactly the loaded bytes.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(saved.Memory()), int(saved.Size())), bytes);
        // the drawing utilities draw it where they are told
        TImageDC t(200, 150);
        // The cast relies on the kind asserted above. The destination 10..110 x 10..80 is
        // exclusive, so ink must stay within QRect(10, 10, 100, 70).
        KivDrawMetaFile(t.DC, TRect{10, 10, 110, 80}, static_cast<const TMetafile*>(graphic.get()));
        const QRect ink = InkBox(t.Done());
        EXPECT_FALSE(ink.isEmpty());
        EXPECT_TRUE(QRect(10, 10, 100, 70).contains(ink));
        // More than 100 red pixels means the rectangle was drawn, not just a trace of ink.
        EXPECT_GT(RegionOf(t.Image, qRgb(255, 0, 0)).Area, 100);
    }
}

TEST(Metafiles, BadHeadersAreRefusedWithTheReason)
{
    // The header layout is the one TEmf writes: the frame's right edge is at 32, the signature at
    // 40, the device width at 72 and the first record's size at 108 + 4.
    const QByteArray emf = RedBrush().Rec(43, {10, 10, 50, 50}).Bytes();
    const QByteArray wmf = Fixture("drawing.wmf");
    // b is taken by value, so each case patches its own copy.
    auto patched = [](QByteArray b, int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (8 * i));
        return b;
    };
    const struct {
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {emf.left(7), "too short"},
        {QByteArray(200, 'x'), "neither"},
        {patched(emf, 40, 0x12345678), "neither"},
        {patched(emf, 4, 2000), "header size"},
        {patched(emf, 72, 0), "reference device"},
        {patched(emf, 32, uint32_t(-5)), "frame"},
        {patched(emf, 108 + 4, 0x10000), "bad size"},
        {patched(emf, 108 + 4, 6), "bad size"},
        {emf.left(emf.size() - 2), "bad size"},
        {emf.left(emf.size() - 20) + QByteArray(4, '\0'), "cut short"},
        {patched(wmf, 20, 0), "checksum"},
        {wmf.left(30), "header cut short"},
        {patched(wmf, 40, 0x7FFFFFFF), "bad size"},
    };
    // Each case must be refused by CheckMetafile with a message naming the reason, and refused by
    // TMetafile too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            CheckMetafile(Bytes(c.bytes), c.bytes.size());
            ADD_FAILURE() << "accepted";
        } catch (const EGdiError& e) {
            // Only the reason's key words are matched, not the whole message.
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
        }
        TMemoryStream s;
        s.WriteBuffer(c.bytes.constData(), c.bytes.size());
        s.SetPosition(0);
        TMetafile m;
        // A refused load must throw and leave the picture empty.
        EXPECT_THROW(m.LoadFromStream(s), EInvalidGraphic);
        EXPECT_TRUE(m.Empty());
    }
}

TEST(Metafiles, DamagedBytesNeverCrashThePlayer)
{
    // Turns off Qt's image-reader logging so that the mangled bytes do not fill the output.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio=false"));
    // A fixed seed makes every run mangle the same bytes.
    std::mt19937 rng(12);
    for (const char* file : {"drawing.emf", "drawing.wmf"}) {
        const QByteArray seed = Fixture(file);
        // Each round mangles a fresh copy of the seed, so the damage does not build up across
        // rounds.
        for (int round = 0; round < 150; ++round) {
            QByteArray bytes = seed;
            // One to eight randomly chosen bytes get random values.
            const int flips = 1 + int(rng() % 8);
            for (int k = 0; k < flips; ++k)
                bytes[int(rng() % uint32_t(bytes.size()))] = char(rng());
            // Rounds 0, 7, 14 and so on also cut the file to a random length below its size, which
            // may be 0.
            if (round % 7 == 0)
                bytes.truncate(int(rng() % uint32_t(bytes.size())));
            TImageDC t(64, 48);
            // The result is not checked: the test only needs the player to return without
            // crashing.
            PlayMetafile(t.DC, TRect{0, 0, 64, 48}, Bytes(bytes), bytes.size());
            TMemoryStream s;
            s.WriteBuffer(bytes.constData(), bytes.size());
            s.SetPosition(0);
            // The same bytes also go through stream recognition, and whatever graphic comes back
            // is drawn.
            if (std::unique_ptr<TGraphic> g = KivGetGraphic(&s))
                g->Draw(t.DC, TRect{0, 0, 64, 48});
        }
    }
    // Resets the logging rules changed above.
    QLoggingCategory::setFilterRules(QString());
}
