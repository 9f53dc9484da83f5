// Byte layout of the page-file records, the 8-bit text of old files and the
// chunked list.
#include "PageFileTestUtil.h"
#include "output/KivTypes.h"
#include "output/KivUtil.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

// Allocates RecordSize zero bytes and lets Encode fill them, so any byte Encode skips stays zero.
template <typename Rec> static QByteArray Encoded(const Rec& r)
{
    QByteArray b(Rec::RecordSize, '\0');
    r.Encode(reinterpret_cast<uint8_t*>(b.data()));
    return b;
}

TEST(PageFileRecords, FieldsSitAtTheirOffsetsLittleEndian)
{
    TKivLogPen pen;
    pen.Color = 0x11223344;
    pen.Style = 5;
    pen.Width = 0x0102;
    pen.Mode = 4;
    // Color takes 4 bytes little-endian, Style 1, Width 2 and Mode 1, 8 bytes in all.
    EXPECT_EQ(Encoded(pen).toHex(' '), "44 33 22 11 05 02 01 04");

    TKivLogBrush brush;
    brush.Color = -2;
    brush.Style = 7;
    // -2 is written as a 32-bit two's-complement value.
    EXPECT_EQ(Encoded(brush).toHex(' '), "fe ff ff ff 07");

    TKivFileInfo info;
    info.Pages = 3;
    info.Objects = 0x0201;
    info.PixelsPerInchX = 96;
    info.PixelsPerInchY = 600;
    // Pages takes 4 bytes; Objects, 96 (0x60) and 600 (0x258) take 2 bytes each.
    EXPECT_EQ(Encoded(info).toHex(' '), "03 00 00 00 01 02 60 00 58 02");

    TKivFilePrinterInfo pi;
    pi.Orientation = 2;
    pi.PaperSize = 9;
    pi.Length = 11.0;
    pi.Width = 8.5;
    pi.Scale = 100;
    pi.Copies = 3;
    pi.Source = 7;
    pi.PrintQuality = -4;
    pi.Color = 1;
    pi.Duplex = 3;
    pi.YResolution = 600;
    pi.TTOption = 2;
    pi.CollatedCopies = 1;
    const QByteArray b = Encoded(pi);
    // Orientation and PaperSize take 2 bytes each, followed by Length and Width as 8-byte doubles
    // at offsets 4 and 12.
    EXPECT_EQ(b.mid(0, 4).toHex(' '), "02 00 09 00");
    EXPECT_EQ(b.mid(4, 8), Bytes().f64(11.0).data);
    EXPECT_EQ(b.mid(12, 8), Bytes().f64(8.5).data);
    // From offset 20 come 16-bit fields, Scale 100 = 0x64 through TTOption, with PrintQuality -4
    // as fc ff. CollatedCopies is the single byte at offset 36.
    EXPECT_EQ(b.mid(20).toHex(' '), "64 00 03 00 07 00 fc ff 01 00 03 00 58 02 02 00 01");
    const TKivFilePrinterInfo back = TKivFilePrinterInfo::Decode(reinterpret_cast<const uint8_t*>(b.constData()));
    EXPECT_EQ(Encoded(back), b);
    // the 36-byte form of the oldest files means collation on
    QByteArray old = b.left(36);
    // The 36-byte form stops before the CollatedCopies byte, so the decoder has to supply 1.
    EXPECT_EQ(TKivFilePrinterInfo::Decode(reinterpret_cast<const uint8_t*>(old.constData()), 36).CollatedCopies, 1);
}

TEST(PageFileRecords, FontNameIsBoundedAndZeroPadded)
{
    TKivLogFont lf;
    lf.Size = 10;
    lf.Weight = 700;
    lf.SetNameText(QString(40, QLatin1Char('A')));
    // 40 characters are cut to 31, leaving room for the terminating NUL.
    EXPECT_EQ(lf.NameText(), QString(31, QLatin1Char('A')));
    const QByteArray b = Encoded(lf);
    // Size is 16-bit at offset 4 and Weight 700 = 0x02bc at offset 11; the name is 32 UTF-16 units
    // from offset 18.
    EXPECT_EQ(b.mid(4, 2).toHex(), "0a00");
    EXPECT_EQ(b.mid(11, 2).toHex(), "bc02");
    EXPECT_EQ(b.mid(18 + 62), QByteArray(2, '\0'));  // the 32nd unit is the NUL

    // a field without NUL is read up to the field's end, never past it
    QByteArray raw = b;
    for (int i = 18; i < 82; i += 2)
        raw[i] = 'B', raw[i + 1] = 0;
    const TKivLogFont full = TKivLogFont::Decode(reinterpret_cast<const uint8_t*>(raw.constData()));
    EXPECT_EQ(full.NameText(), QString(32, QLatin1Char('B')));

    // what follows a short name is zero
    lf.SetNameText(QStringLiteral("Arial"));
    // "Arial" fills 5 units, 10 bytes, and the remaining 54 bytes of the 64-byte field are zero.
    EXPECT_EQ(Encoded(lf).mid(18 + 10), QByteArray(54, '\0'));
}

TEST(PageFileRecords, DescriptionFieldHoldsAtMostHundredCharacters)
{
    struct Case {
        QString text;
        QString stored;
    };
    const Case cases[] = {
        {QStringLiteral("Hello"), QStringLiteral("Hello")},
        {QString(150, QLatin1Char('x')), QString(100, QLatin1Char('x'))},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        TKivFileHeader h;
        h.SetDescriptionText(c.text);
        EXPECT_EQ(h.DescriptionText(), c.stored);
        const QByteArray b = Encoded(h);
        // The field starts at offset 15 and spans 101 UTF-16 units. A 150-character text is stored
        // as 100, and an empty one as all padding.
        EXPECT_EQ(b.mid(15), Bytes().utf16(c.stored, 101).data);
    }
}

TEST(PageFileRecords, AnsiTextIsWindows1252)
{
    const QByteArray bytes("\x80\x81\x9f\xe9\x41", 5);
    // 0x81 has no character in the code page and decodes to U+0081, so the round trip still gives
    // back the same bytes.
    EXPECT_EQ(KivDecodeAnsi(bytes), QString::fromUtf8("\u20ac\u0081\u0178\u00e9A"));
    EXPECT_EQ(KivEncodeAnsi(KivDecodeAnsi(bytes)), bytes);
    // characters outside the code page become one '?' each
    EXPECT_EQ(KivEncodeAnsi(QString::fromUtf8("a\u4e2d\U0001F600b")), QByteArray("a??b"));
}

TEST(PageFileRecords, PlaceableMetafileHeaderLayout)
{
    TKivPlaceMetaHeader h;
    h.Key = KivPlaceHeadKey;
    h.BBox = {0, 0, 100, -1};
    h.Inch = 1440;
    h.CheckSum = 0xABCD;
    const QByteArray b = Encoded(h);
    // Key fills the first four bytes little-endian, then two zero bytes. The bounding box follows
    // as four 16-bit values, with -1 as ff ff, then Inch 1440 = 0x05a0, four zero bytes and the
    // checksum.
    EXPECT_EQ(b.toHex(' '), "d7 cd c6 9a 00 00 00 00 00 00 64 00 ff ff a0 05 00 00 00 00 cd ab");
}

TEST(KivList, GrowsInChunksOfThousand)
{
    TKivList<int> list;
    std::vector<int> items(1001);
    // Add returns the new item's index, starting at 0.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(list.Add(&items[size_t(i)]), i);
    // The 1001st item crosses into a second chunk and still gets the next index.
    EXPECT_EQ(list.Add(&items[1000]), 1000);
    EXPECT_EQ(list.Count(), 1001);
    EXPECT_EQ(list.Items(1000), &items[1000]);
    EXPECT_EQ(list.Items(999), &items[999]);
    // Both an index past the count and a negative one throw.
    EXPECT_THROW(list.Items(1001), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.Items(0), EListError);
}

TEST(KivUtil, PCharEqualComparesTheFirstBytes)
{
    EXPECT_TRUE(KivIsPCharEqual("abc", "abd", 2));
    EXPECT_FALSE(KivIsPCharEqual("abc", "abd", 3));
    // A count of 0 or below compares nothing and reports equal, even for two null pointers.
    EXPECT_TRUE(KivIsPCharEqual("a", "b", 0));
    EXPECT_TRUE(KivIsPCharEqual(nullptr, nullptr, -1));
}
