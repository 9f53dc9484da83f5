// Recognising pictures in streams and the device-independent bitmap painter.
#include "gdi/GdiTestUtil.h"
#include "output/KivImg.h"
#include "output/KivTypes.h"
#include "platform/vcl/Pictures.h"

#include <QBuffer>
#include <QImage>
#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <functional>
#include <random>

using namespace kiv;
using kiv::test::At;
using kiv::test::InkBox;
using kiv::test::TImageDC;

namespace {

// Overwrites two bytes, low byte first. The array must already hold at + 2 bytes.
void Put16(QByteArray& b, int at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// Writes v as two little-endian halves, low half first.
void Put32(QByteArray& b, int at, uint32_t v)
{
    Put16(b, at, uint16_t(v));
    Put16(b, at + 2, uint16_t(v >> 16));
}

// A BMP file image. 24-bit pixels come from Color; 8-bit ones are indices
// into a 256-entry grey table written with colours-used 0. HeaderSize 12
// writes the core header.
struct TBmpSpec {
    // Pixels per row.
    int Width = 4;
    // Rows; written negated in the file when TopDown is set.
    int Height = 2;
    // Only 24 and 8 are written; any other count goes through the 8-bit branch.
    int BitCount = 24;
    // Written to both resolution fields. Only the 40-byte header has these fields.
    int32_t PelsPerMeter = 0;
    // 12 writes the core header; 40 writes the info header; any other value leaves those bytes
    // zero.
    uint32_t HeaderSize = 40;
    // Stores the first image row first in the file and writes a negative height.
    bool TopDown = false;
    // Gives each 24-bit pixel's colour by (x, y).
    std::function<QRgb(int, int)> Color = [](int, int) { return qRgb(255, 0, 0); };
    // Gives each 8-bit pixel's table index by (x, y), which is also its grey level.
    std::function<int(int, int)> Index = [](int x, int) { return x; };
};

// The array starts zeroed, so compression, image size and colours used all stay 0 unless the info
// header sets them.
QByteArray MakeBmp(const TBmpSpec& s)
{
    // Only 8-bit images get a table, and it always has 256 entries.
    const int colors = s.BitCount == 8 ? 256 : 0;
    // Core-header table entries are 3 bytes; info-header entries are 4.
    const int entry = s.HeaderSize == 12 ? 3 : 4;
    // Rows are rounded up to whole 32-bit words. Four 24-bit pixels need 12 bytes, and two need 6,
    // rounded to 8.
    const int stride = ((s.Width * s.BitCount + 31) / 32) * 4;
    // The bits start right after the table. That is 54 for the defaults and 14 + 40 + 1024 = 1078
    // for an 8-bit image.
    const int offset = 14 + int(s.HeaderSize) + colors * entry;
    QByteArray b(offset + stride * s.Height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // The file size goes at offset 2 and the bits' offset at offset 10.
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, uint32_t(offset));
    Put32(b, 14, s.HeaderSize);
    // The core header uses 16-bit width, height, planes and bit count fields.
    if (s.HeaderSize == 12) {
        Put16(b, 18, uint16_t(s.Width));
        Put16(b, 20, uint16_t(s.Height));
        Put16(b, 22, 1);
        Put16(b, 24, uint16_t(s.BitCount));
    } else {
        Put32(b, 18, uint32_t(s.Width));
        // A negative height marks top-down row order.
        Put32(b, 22, uint32_t(s.TopDown ? -s.Height : s.Height));
        Put16(b, 26, 1);
        Put16(b, 28, uint16_t(s.BitCount));
        // Both resolution fields get the same value.
        Put32(b, 38, uint32_t(s.PelsPerMeter));
        Put32(b, 42, uint32_t(s.PelsPerMeter));
    }
    // Entry c is (c, c, c), so an index reads as that grey level.
    for (int c = 0; c < colors; ++c)
        for (int k = 0; k < 3; ++k)
            b[14 + int(s.HeaderSize) + c * entry + k] = char(c);
    for (int row = 0; row < s.Height; ++row) {
        // Bottom-up files store the last image row first, so file row 0 holds image row Height -
        // 1.
        const int y = s.TopDown ? row : s.Height - 1 - row;
        for (int x = 0; x < s.Width; ++x) {
            const int at = offset + row * stride;
            if (s.BitCount == 24) {
                const QRgb c = s.Color(x, y);
                // Bytes go in blue, green, red order.
                b[at + 3 * x] = char(qBlue(c));
                b[at + 3 * x + 1] = char(qGreen(c));
                b[at + 3 * x + 2] = char(qRed(c));
            } else {
                // The index is truncated to one byte.
                b[at + x] = char(s.Index(x, y));
            }
        }
    }
    return b;
}

// Uses Qt's writer for the named format. A failed save is recorded as a test failure and may give
// empty data.
QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return data;
}

QImage Sample()
{
    // A 5 x 3 picture in one colour, enough for each encoder to produce a valid file.
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(qRgb(0, 128, 255));
    return image;
}

// The smallest GIF: one pixel from a two-colour table.
QByteArray Gif()
{
    static const unsigned char bytes[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                          0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                          0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

QByteArray Emf()
{
    // Only the type (1), the header size (108) and the signature at 40 are set. That is enough for
    // the signature tests, but KivGetGraphic refuses it.
    QByteArray b(200, '\0');
    Put32(b, 0, 1);
    Put32(b, 4, 108);
    Put32(b, 40, 0x464D4520);
    return b;
}

QByteArray PlaceableWmf(bool goodChecksum)
{
    // The encoded placeable header fills the first 22 bytes; the rest stay zero.
    QByteArray b(80, '\0');
    TKivPlaceMetaHeader h;
    h.Key = KivPlaceHeadKey;
    h.BBox = {0, 0, 100, 100};
    h.Inch = 1440;
    uint8_t head[22];
    h.Encode(head);
    // The checksum is the XOR of the first ten 16-bit words, which do not include the checksum
    // field itself. The header is therefore encoded once to compute the sum and again to store it.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= LEGet16(head + 2 * i);
    // A bad header flips the sum's lowest bit.
    h.CheckSum = goodChecksum ? sum : uint16_t(sum ^ 1);
    h.Encode(head);
    std::copy(head, head + 22, b.begin());
    return b;
}

QByteArray Blob(const QByteArray& content, int32_t sizeField)
{
    // Writes the two 16-bit words 1 and 0x0100, then the 32-bit size, ahead of the content.
    QByteArray b(8, '\0');
    Put16(b, 0, 1);
    Put16(b, 2, 0x0100);
    Put32(b, 4, uint32_t(sizeField));
    return b + content;
}

std::unique_ptr<TMemoryStream> StreamOf(const QByteArray& bytes)
{
    auto s = std::make_unique<TMemoryStream>();
    // An empty array writes nothing, and the position is 0 either way.
    if (!bytes.isEmpty())
        s->WriteBuffer(bytes.constData(), bytes.size());
    s->SetPosition(0);
    return s;
}

// What KivGetGraphic made: "bitmap", "icon", the raster format, or "none".
QString KindOf(const QByteArray& bytes)
{
    // Recognition starts from the stream's beginning.
    auto s = StreamOf(bytes);
    std::unique_ptr<TGraphic> g = KivGetGraphic(s.get());
    if (!g)
        return QStringLiteral("none");
    // TBitmap and TIcon are checked before TRasterImage. For a raster image, the format string
    // comes from Format(), such as "png".
    if (dynamic_cast<TBitmap*>(g.get()))
        return QStringLiteral("bitmap");
    if (dynamic_cast<TIcon*>(g.get()))
        return QStringLiteral("icon");
    if (auto* r = dynamic_cast<TRasterImage*>(g.get()))
        return QString::fromLatin1(r->Format());
    return QStringLiteral("other");
}

} // namespace

TEST(KivPictures, Signatures)
{
    // An ICO image becomes a cursor when the word at offset 2 is changed from 1 to 2, and the icon
    // test then rejects it.
    const QByteArray bmp = MakeBmp({});
    const QByteArray ico = Encode(Sample(), "ICO");
    QByteArray cursor = ico;
    Put16(cursor, 2, 2);
    const struct {
        QByteArray bytes;
        bool bitmap, emf, wmf, icon;
    } cases[] = {
        {bmp, true, false, false, false},
        {Emf(), false, true, false, true},  // an EMF's second word is 0, which the icon test takes
        {Emf().left(108), false, false, false, true},
        {PlaceableWmf(true), false, false, true, false},
        {PlaceableWmf(false), false, false, false, false},
        {PlaceableWmf(true).left(22), false, false, false, false},
        {ico, false, false, false, true},
        {cursor, false, false, false, false},
        {QByteArray("B"), false, false, false, false},
    };
    // Every probe must answer without moving the stream off position 0.
    for (const auto& c : cases) {
        auto s = StreamOf(c.bytes);
        EXPECT_EQ(KivIsBitmap(s.get()), c.bitmap);
        EXPECT_EQ(KivIsEMF(s.get()), c.emf);
        EXPECT_EQ(KivIsPlaceWMF(s.get()), c.wmf);
        EXPECT_EQ(KivIsIcon(s.get()), c.icon);
        EXPECT_EQ(s->Position(), 0);
    }
    // A null stream is answered with false rather than a crash.
    EXPECT_FALSE(KivIsBitmap(nullptr));
    EXPECT_FALSE(KivIsBlob(nullptr));

    // the graphic-field header: its size field must be the rest of the stream
    auto blob = StreamOf(Blob(bmp, int32_t(bmp.size())));
    // The probe starts from position 5, in the middle of the header. On success it leaves the
    // stream just past the 8-byte header.
    blob->SetPosition(5);
    EXPECT_TRUE(KivIsBlob(blob.get()));
    EXPECT_EQ(blob->Position(), 8);
    // A size one more than the bytes left is refused, and the stream goes back to 0.
    auto wrong = StreamOf(Blob(bmp, int32_t(bmp.size()) + 1));
    wrong->SetPosition(5);
    EXPECT_FALSE(KivIsBlob(wrong.get()));
    EXPECT_EQ(wrong->Position(), 0);
}

TEST(KivPictures, GraphicFromEachKindOfStream)
{
    // Each stream is recognised from its content alone. Metafiles, cut-short files and noise give
    // no graphic.
    const QByteArray jpeg = Encode(Sample(), "JPEG");
    const struct { QByteArray bytes; const char* kind; } cases[] = {
        {MakeBmp({}), "bitmap"},
        {Encode(Sample(), "ICO"), "icon"},
        {Encode(Sample(), "PNG"), "png"},
        {Gif(), "gif"},
        {jpeg, "jpeg"},
        {Blob(jpeg, int32_t(jpeg.size())), "jpeg"},
        {Blob(jpeg, int32_t(jpeg.size()) - 1), "none"},  // header not recognised: offered from 0
        {Emf(), "none"},                                 // metafiles are refused
        {PlaceableWmf(true), "none"},
        {PlaceableWmf(false), "none"},
        {QByteArray(), "none"},
        {QByteArray("BM"), "none"},
        {MakeBmp({}).left(40), "none"},
        {QByteArray(300, 'x'), "none"},
    };
    // The comparison message names the expected kind.
    for (const auto& c : cases)
        EXPECT_EQ(KindOf(c.bytes), QLatin1String(c.kind)) << c.kind;
    // A null stream gives no graphic.
    EXPECT_EQ(KivGetGraphic(nullptr), nullptr);
}

TEST(KivPictures, MangledPicturesGiveNothingOrAPicture)
{
    // Designated initialisers set one field each and keep the other defaults.
    const QByteArray seeds[] = {
        MakeBmp({}), MakeBmp({.BitCount = 8}), MakeBmp({.HeaderSize = 12}), Encode(Sample(), "ICO"),
        Encode(Sample(), "PNG"), Gif(), Encode(Sample(), "JPEG"), PlaceableWmf(true), Emf(),
    };
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.*=false"));
    // A fixed seed makes the damage repeatable.
    std::mt19937 rng(20240601);
    for (const QByteArray& seed : seeds) {
        // Each round starts again from the unmangled seed.
        for (int round = 0; round < 60; ++round) {
            QByteArray bytes = seed;
            // One to four random bytes get random values. Rounds 0, 5, 10 and so on are also cut
            // to a random length, which may be 0.
            const int flips = 1 + int(rng() % 4);
            for (int k = 0; k < flips; ++k)
                bytes[int(rng() % uint32_t(bytes.size()))] = char(rng());
            if (round % 5 == 0)
                bytes.truncate(int(rng() % uint32_t(bytes.size())));
            auto s = StreamOf(bytes);
            std::unique_ptr<TGraphic> g = KivGetGraphic(s.get());
            TImageDC t(32, 32);
            if (g)
                g->Draw(t.DC, TRect{0, 0, 32, 32});
            // The same stream is rewound so that the bitmap painter reads the same bytes from the
            // start.
            s->SetPosition(0);
            TKivBitmap dib;
            // Nothing is asserted: loading and drawing, including an empty or refused bitmap, must
            // only finish without crashing.
            dib.LoadFromStream(s.get());
            dib.Draw(t.DC, 0, 0);
            dib.StretchDraw(t.DC, TRect{0, 0, 31, 31});
        }
    }
    QLoggingCategory::setFilterRules(QString());
}

TEST(KivBitmapPainter, NaturalSizeFollowsTheBitmapsResolution)
{
    // 3780 pixels per metre is 96 per inch: 6.25 device pixels per pixel at
    // 600 dpi; the drawn rectangle's far edges are inclusive.
    const struct { int32_t ppm; int ppi; int w, h; } cases[] = {
        {3780, 96, 25, 12},  // 12.5 rounds to even
        {0, 300, 8, 4},      // no resolution stated: PixelsPerInch
        {-3780, 300, 8, 4},  // nor a negative one
        {11811, 96, 8, 4},   // 300 per inch
    };
    for (const auto& c : cases) {
        auto s = StreamOf(MakeBmp({.PelsPerMeter = c.ppm}));
        TKivBitmap b;
        // The default is 96 pixels per inch until it is set.
        EXPECT_EQ(b.PixelsPerInch(), 96);
        b.SetPixelsPerInch(c.ppi);
        b.LoadFromStream(s.get());
        ASSERT_EQ(b.BitmapType(), kbtWindows);
        // A 600 dots-per-inch device, so one bitmap pixel at 96 per inch covers 6.25 device
        // pixels.
        TImageDC t(60, 40, 600);
        // Four pixels times 6.25 is exactly 25. Two pixels give 12.5, which is drawn as 12.
        EXPECT_EQ(b.GetWidth(t.DC), c.w) << c.ppm;
        EXPECT_EQ(b.GetHeight(t.DC), c.h) << c.ppm;
        b.Draw(t.DC, 3, 4);
        const QImage& img = t.Done();
        // The drawn rectangle includes its far edge, so the ink spans w + 1 by h + 1.
        EXPECT_EQ(InkBox(img), QRect(3, 4, c.w + 1, c.h + 1)) << c.ppm;
        // The inclusive far corner is painted in the bitmap's red.
        EXPECT_EQ(At(img, 3 + c.w, 4 + c.h), 0xFF0000u);
    }
}

TEST(KivBitmapPainter, StretchIntoAnInclusiveRectangle)
{
    TBmpSpec spec;
    spec.Width = 2;
    spec.Height = 2;
    spec.TopDown = true;
    // Row 0 is red. In row 1, x = 0 is blue and x = 1 is green.
    spec.Color = [](int x, int y) { return y == 0 ? qRgb(255, 0, 0) : x == 0 ? qRgb(0, 0, 255) : qRgb(0, 255, 0); };
    // The same picture is written in both row orders and must come out the same.
    for (bool topDown : {true, false}) {
        spec.TopDown = topDown;
        auto s = StreamOf(MakeBmp(spec));
        TKivBitmap b;
        b.LoadFromStream(s.get());
        TImageDC t(30, 30);
        // The rectangle 10..19 is inclusive, so the stretch fills 10 x 10 pixels.
        b.StretchDraw(t.DC, TRect{10, 10, 19, 19});
        const QImage& img = t.Done();
        EXPECT_EQ(InkBox(img), QRect(10, 10, 10, 10));
        // In both row orders, the first image row must be drawn at the top.
        EXPECT_EQ(At(img, 10, 10), 0xFF0000u) << topDown;  // the first row is on top
        EXPECT_EQ(At(img, 10, 19), 0x0000FFu) << topDown;
        EXPECT_EQ(At(img, 19, 19), 0x00FF00u) << topDown;
    }
}

TEST(KivBitmapPainter, HeaderKindsAndColourTables)
{
    // an 8-bit bitmap stating no colour count gets the full 256-entry table
    auto eight = StreamOf(MakeBmp({.Width = 3, .Height = 1, .BitCount = 8, .Index = [](int x, int) { return 100 * x; }}));
    TKivBitmap b8;
    b8.LoadFromStream(eight.get());
    ASSERT_EQ(b8.BitmapType(), kbtWindows);
    // 256 entries of 4 bytes each.
    EXPECT_EQ(b8.ColorSize(), 1024);
    // The header and table are kept together: 40 + 1024 bytes.
    EXPECT_EQ(b8.BitmapInfo().size(), 40u + 1024u);
    EXPECT_FALSE(b8.Monochrome());
    TImageDC t8(3, 1);
    // The inclusive range 0..2 gives one device pixel per source pixel.
    b8.StretchDraw(t8.DC, TRect{0, 0, 2, 0});
    const QImage& img8 = t8.Done();
    // Indices 0, 100 and 200 read through the grey table as 0x000000, 0x646464 and 0xC8C8C8.
    EXPECT_EQ(At(img8, 0, 0), 0x000000u);
    EXPECT_EQ(At(img8, 1, 0), 0x646464u);
    EXPECT_EQ(At(img8, 2, 0), 0xC8C8C8u);

    // the core header: no resolution of its own
    auto core = StreamOf(MakeBmp({.Width = 3, .Height = 2, .HeaderSize = 12}));
    TKivBitmap bc;
    // With the core header, the size comes from PixelsPerInch. 48 per inch on a 96 dpi device
    // doubles every pixel.
    bc.SetPixelsPerInch(48);
    bc.LoadFromStream(core.get());
    ASSERT_EQ(bc.BitmapType(), kbtPresMan);
    TImageDC tc(20, 20, 96);
    // Three pixels doubled give 6, and two give 4.
    EXPECT_EQ(bc.GetWidth(tc.DC), 6);
    EXPECT_EQ(bc.GetHeight(tc.DC), 4);
    bc.Draw(tc.DC, 0, 0);
    // The far edges are inclusive, so 6 x 4 draws as 7 x 5.
    EXPECT_EQ(InkBox(tc.Done()), QRect(0, 0, 7, 5));

    // a version-4 header is not taken: nothing is drawn
    QByteArray v4 = MakeBmp({.HeaderSize = 108});
    auto s4 = StreamOf(v4);
    TKivBitmap b4;
    b4.LoadFromStream(s4.get());
    // A 108-byte header leaves the bitmap empty.
    EXPECT_EQ(b4.BitmapType(), kbtNone);
    TImageDC t4(20, 20);
    // An empty bitmap has width 0, and both draw calls leave the image untouched.
    EXPECT_EQ(b4.GetWidth(t4.DC), 0);
    b4.Draw(t4.DC, 0, 0);
    b4.StretchDraw(t4.DC, TRect{0, 0, 19, 19});
    EXPECT_TRUE(InkBox(t4.Done()).isEmpty());
}

TEST(KivBitmapPainter, LoadsFromTheStreamsPosition)
{
    QByteArray bytes = QByteArray(8, 'z') + MakeBmp({});
    auto s = StreamOf(bytes);
    // The bitmap starts 8 bytes in, and loading must begin at the stream's current position, not
    // at 0.
    s->SetPosition(8);
    TKivBitmap b;
    b.LoadFromStream(s.get());
    EXPECT_EQ(b.BitmapType(), kbtWindows);
    EXPECT_EQ(b.Width(), 4);
    // Clear returns the bitmap to the empty state.
    b.Clear();
    EXPECT_EQ(b.BitmapType(), kbtNone);
    // A null stream is ignored, and the bitmap stays empty.
    b.LoadFromStream(nullptr);
    EXPECT_EQ(b.BitmapType(), kbtNone);
}

TEST(KivBitmapPainter, BadBitmapsStayEmpty)
{
    const QByteArray good = MakeBmp({});
    // Each call patches its own copy of the good file.
    auto patched = [&](int at, uint32_t value) {
        QByteArray b = good;
        Put32(b, at, value);
        return b;
    };
    // The patch offsets are in the info header, which starts at 14: width at 18, height at 22,
    // compression at 30, image size at 34 and colours used at 46.
    const struct { QByteArray bytes; const char* what; } cases[] = {
        {QByteArray("XM") + good.mid(2), "signature"},
        {good.left(14 + 39), "header cut short"},
        {good.left(good.size() - 1), "bits cut short"},
        {patched(18, 0x7FFFFFFF), "width beyond the bits"},
        {patched(18, uint32_t(-4)), "negative width"},
        {patched(22, 0x80000000u), "most negative height"},
        {patched(14 + 20, 1), "stated image size too small"},
        {patched(14 + 32, 1000), "colour count beyond any table"},
        {patched(14 + 16, 9), "unknown compression"},
        {MakeBmp({.BitCount = 8}).left(14 + 40 + 1000), "colour table cut short"},
    };
    for (const auto& c : cases) {
        auto s = StreamOf(c.bytes);
        TKivBitmap b;
        b.LoadFromStream(s.get());
        // Each damaged file must leave the bitmap empty and draw nothing.
        EXPECT_EQ(b.BitmapType(), kbtNone) << c.what;
        TImageDC t(16, 16);
        b.Draw(t.DC, 0, 0);
        EXPECT_TRUE(InkBox(t.Done()).isEmpty()) << c.what;
    }
}

TEST(KivBitmapPainter, BitsStartWhereTheFileHeaderSays)
{
    // 8 bytes of grey between the header and the red bits: the bits are
    // found at the stated offset, not right after the header
    const QByteArray plain = MakeBmp({.Width = 4, .Height = 2});
    // Eight 0x80 bytes go between the header and the red bits.
    QByteArray gapped = plain.left(14 + 40) + QByteArray(8, char(0x80)) + plain.mid(14 + 40);
    // The file size and bits offset are updated to include the gap.
    Put32(gapped, 2, uint32_t(gapped.size()));
    Put32(gapped, 10, 14 + 40 + 8);
    QByteArray past = gapped;
    // The offset points 4 bytes past the end.
    Put32(past, 10, uint32_t(gapped.size() + 4));  // beyond the data present
    QByteArray zero = plain;
    Put32(zero, 10, 0);  // some writers leave it 0: the bits follow the header
    // The plain and gapped files must draw all red. The file whose offset is past the end must
    // load nothing.
    const struct { QByteArray bytes; bool drawn; const char* what; } cases[] = {
        {gapped, true, "gap before the bits"},
        {zero, true, "offset 0"},
        {past, false, "offset past the end"},
    };
    for (const auto& c : cases) {
        auto s = StreamOf(c.bytes);
        TKivBitmap b;
        b.LoadFromStream(s.get());
        // The bitmap must load exactly when the bits were found.
        EXPECT_EQ(b.BitmapType() != kbtNone, c.drawn) << c.what;
        TImageDC t(8, 8);
        // The inclusive range 0..3 x 0..1 matches the 4 x 2 bitmap one pixel to one pixel.
        b.StretchDraw(t.DC, TRect{0, 0, 3, 1});
        const QImage& img = t.Done();
        if (!c.drawn) {
            EXPECT_TRUE(InkBox(img).isEmpty()) << c.what;
            continue;
        }
        // Every pixel must be red. Any grey would mean the gap bytes were read as bits.
        EXPECT_EQ(InkBox(img), QRect(0, 0, 4, 2)) << c.what;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(At(img, x, y), 0xFF0000u) << c.what << " " << x << "," << y;
    }
}
