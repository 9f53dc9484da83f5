// The printer setup: set flags, comparisons, the fixed printer record and the
// tagged block of page files.
#include "PageFileTestUtil.h"
#include "output/KivSetup.h"
#include "platform/rtl/Streams.h"

#include <functional>

#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

QByteArray BlockOf(const TKivPrinterSetup& s)
{
    TMemoryStream m;
    s.WriteToStream(m);
    return BytesOf(m);
}

// Reads a block (its Word 101 included) into Setup; returns the result and
// where the stream stands afterwards.
std::pair<bool, int64_t> ReadBlock(TKivPrinterSetup& setup, const QByteArray& block)
{
    TMemoryStream m;
    SetBytes(m, block);
    // ReadFromStream expects to start just past the Word 101, so the two bytes of that word are
    // skipped first.
    m.SetPosition(2);
    const bool result = setup.ReadFromStream(m);
    return {result, m.Position()};
}

// A block of the given items (Word 101, N, the items).
QByteArray Block(const QByteArray& items) { return Bytes().u16(101).i32(int32_t(items.size())).raw(items).data; }

} // namespace

TEST(PrinterSetup, NewSetupWritesTheSmallestBlock)
{
    TKivPrinterSetup s;
    // A fresh setup writes four tag/value pairs of 2+2 bytes each, so N is 16 and the whole block
    // is 2 (Word 101) + 4 (N) + 16 = 22 bytes.
    const QByteArray expected = Bytes().u16(101).i32(16).i16(0).i16(1).i16(1).i16(1).i16(6).i16(1).i16(9).i16(1).data;
    EXPECT_EQ(BlockOf(s), expected);
    EXPECT_EQ(expected.size(), 22);
}

TEST(PrinterSetup, EverySetterFlagsItsValue)
{
    // a fresh setup holds placeholders: asking it for Letter, portrait or
    // 11 in is an ask for the printer
    TKivPrinterSetup s;
    s.SetOrientation(1);
    EXPECT_TRUE(s.PrintSet(kpsOrientation));
    s.SetPaperSize(1);
    EXPECT_TRUE(s.PrintSet(kpsPaperSize));
    s.SetLength(11.0);
    EXPECT_TRUE(s.PrintSet(kpsPaperLength));
    // Only the setter that was called raises its flag; setting the length leaves the width
    // unflagged.
    EXPECT_FALSE(s.PrintSet(kpsPaperWidth));
    EXPECT_EQ(s.Orientation(), 1);

    s.SetFormName(QStringLiteral("a4"));
    EXPECT_TRUE(s.PrintSet(kpsFormName));
    s.SetCollatedCopies(false);
    EXPECT_TRUE(s.PrintSet(kpsCollate));

    // ClearSettings drops every flag but keeps the values, so the form name and collation set
    // above survive it.
    s.ClearSettings();
    for (int i = 0; i < KivPrintSettingsCount; ++i)
        EXPECT_FALSE(s.PrintSet(TKivPrintSettings(i)));
    EXPECT_EQ(s.FormName(), QStringLiteral("a4"));
    EXPECT_FALSE(s.CollatedCopies());
    s.SetOrientation(1);
    EXPECT_TRUE(s.PrintSet(kpsOrientation));
}

TEST(PrinterSetup, ValuesBeyondTheStoredFieldsAreRefusedWhereSet)
{
    struct Case {
        const char* name;
        std::function<void(TKivPrinterSetup&)> set;
        const char* message;
    };
    // Each case lies just outside what is stored: 32768 is one past the largest copy count kept
    // below, -40000 and 65537 are outside two-byte ranges, and 200 in or a negative width are
    // refused as paper sizes.
    const Case cases[] = {
        {"copies 70000", [](TKivPrinterSetup& s) { s.SetCopies(70000); }, "Copies 70000"},
        {"copies 32768", [](TKivPrinterSetup& s) { s.SetCopies(32768); }, "Copies 32768"},
        {"scale -40000", [](TKivPrinterSetup& s) { s.SetScale(-40000); }, "Scale -40000"},
        {"paper code 65537", [](TKivPrinterSetup& s) { s.SetPaperSize(65537); }, "Paper size 65537"},
        {"200 in long", [](TKivPrinterSetup& s) { s.SetLength(200); }, "Paper length 200 in"},
        {"200 in wide", [](TKivPrinterSetup& s) { s.SetWidth(200); }, "Paper width 200 in"},
        {"negative width", [](TKivPrinterSetup& s) { s.SetWidth(-1); }, "Paper width -1 in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKivPrinterSetup s;
        try {
            c.set(s);
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& e) {
            // The refusal names the field and the offending value at the start of its message.
            EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(c.message))) << e.Message().toStdString();
        }
        // nothing changed
        EXPECT_EQ(s.Copies(), 1);
        // A refused setter leaves the fresh defaults of 1 copy and 11 by 8.5 in, and raises no
        // flag.
        EXPECT_EQ(s.Length(), 11.0);
        EXPECT_EQ(s.Width(), 8.5);
        for (int i = 0; i < KivPrintSettingsCount; ++i)
            EXPECT_FALSE(s.PrintSet(TKivPrintSettings(i)));
    }
    // the largest values that fit are kept as they are
    TKivPrinterSetup s;
    // 32767 copies and 129 in are the largest values here that pass the setters and come back
    // unchanged from a block.
    s.SetCopies(32767);
    s.SetLength(129.0);
    s.SetPrintQuality(-4);
    TKivPrinterSetup back;
    TMemoryStream m;
    s.WriteToStream(m);
    m.SetPosition(2);
    back.ReadFromStream(m);
    EXPECT_EQ(back.Copies(), 32767);
    EXPECT_EQ(back.Length(), 129.0);
}

TEST(PrinterSetup, BlockRoundTripOfEveryValue)
{
    TKivPrinterSetup s;
    s.SetOrientation(2);
    s.SetPaperSize(256);
    s.SetLength(8.27);
    s.SetWidth(11.69);
    s.SetScale(75);
    s.SetCopies(3);
    s.SetSource(7);
    s.SetPrintQuality(-3);
    s.SetColor(1);
    s.SetDuplex(3);
    s.SetYResolution(600);
    s.SetTTOption(4);
    s.SetCollatedCopies(false);
    s.SetFormName(QString::fromUtf8("A4 \u20ac"));
    const QByteArray block = BlockOf(s);

    TKivPrinterSetup back;
    // The read must consume the block exactly, ending at its last byte.
    const auto [result, pos] = ReadBlock(back, block);
    EXPECT_TRUE(result);
    EXPECT_EQ(pos, block.size());
    // lengths come back in whole tenths of a millimetre
    EXPECT_DOUBLE_EQ(back.Length(), 2101 / 254.0);
    EXPECT_DOUBLE_EQ(back.Width(), 2969 / 254.0);
    // Putting back the exact lengths lets IsEqual compare every other value without the rounding
    // getting in the way.
    back.SetLength(8.27);
    back.SetWidth(11.69);
    EXPECT_TRUE(back.IsEqual(s));
    EXPECT_EQ(back.FormName(), QString::fromUtf8("A4 \u20ac"));
    for (int i = 0; i < KivPrintSettingsCount; ++i)
        EXPECT_TRUE(back.PrintSet(TKivPrintSettings(i))) << i;
    // Writing the read-back setup gives the same bytes, so reading and writing agree on every tag.
    EXPECT_EQ(BlockOf(back), block);
}

TEST(PrinterSetup, ExplicitDefaultValueSurvivesTheBlock)
{
    // one copy asked for explicitly must still be asked for after a round trip
    TKivPrinterSetup s;
    // Going back to the default value still leaves the flag raised, and a flagged value is written
    // and read back as flagged.
    s.SetCopies(2);
    s.SetCopies(1);
    s.SetScale(50);
    s.SetScale(100);
    TKivPrinterSetup back;
    ReadBlock(back, BlockOf(s));
    EXPECT_TRUE(back.PrintSet(kpsCopies));
    EXPECT_TRUE(back.PrintSet(kpsScale));
    EXPECT_EQ(back.Copies(), 1);
    EXPECT_EQ(BlockOf(back), BlockOf(s));
}

TEST(PrinterSetup, FormNameA4Bytes)
{
    TKivPrinterSetup s;
    s.SetFormName(QStringLiteral("A4"));
    const QByteArray block = BlockOf(s);
    // The last item is tag 13 (0d 00), a two-byte count of 2, then the two characters A and 4.
    EXPECT_EQ(block.right(6).toHex(' '), "0d 00 02 00 41 34");
}

TEST(PrinterSetup, ReadingKeepsAbsentValues)
{
    TKivPrinterSetup s;
    s.SetCopies(5);
    s.ClearSettings();
    // N = 0: not present, nothing changes
    auto [result, pos] = ReadBlock(s, Block(QByteArray()));
    EXPECT_FALSE(result);
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(s.Copies(), 5);
    // only tag 9
    std::tie(result, pos) = ReadBlock(s, Block(Bytes().i16(9).i16(3).data));
    EXPECT_TRUE(result);
    EXPECT_EQ(s.Duplex(), 3);
    EXPECT_TRUE(s.PrintSet(kpsDuplex));
    EXPECT_EQ(s.Copies(), 5);
    EXPECT_FALSE(s.PrintSet(kpsCopies));
    // every item a page file holds counts as set, also a value equal to a
    // fresh setup's: the file's Letter portrait overrides the printer's paper
    TKivPrinterSetup t;
    // Tag 12 carries a single byte, and tag 13 with a count of 0 is an empty form name that still
    // counts as set.
    ReadBlock(t, Block(Bytes().i16(0).i16(1).i16(1).i16(1).i16(5).i16(1).i16(6).i16(1).i16(9).i16(1).i16(12).u8(1)
                           .i16(13).i16(0).data));
    for (TKivPrintSettings k : {kpsOrientation, kpsPaperSize, kpsDefaultSource, kpsDuplex})
        EXPECT_TRUE(t.PrintSet(k)) << int(k);
    // The paper length is not among the items, so it stays unflagged.
    EXPECT_FALSE(t.PrintSet(kpsPaperLength));
    EXPECT_TRUE(t.PrintSet(kpsCopies));
    EXPECT_TRUE(t.PrintSet(kpsCollate));
    EXPECT_TRUE(t.PrintSet(kpsFormName));
}

TEST(PrinterSetup, UnknownTagSkipsToTheBlockEnd)
{
    // tag 0 applied, tag 20 unknown: what follows inside the block is skipped
    const QByteArray items = Bytes().i16(0).i16(2).i16(20).i16(9).i16(3).i16(5).i16(9).data;
    const QByteArray stream = Block(items) + Bytes().u16(0xBEEF).data;
    TKivPrinterSetup s;
    const auto [result, pos] = ReadBlock(s, stream);
    EXPECT_TRUE(result);
    EXPECT_EQ(s.Orientation(), 2);
    EXPECT_EQ(s.Duplex(), 1);
    EXPECT_EQ(s.Copies(), 1);
    // Reading stops at the block end, 6 + 14 = 20, and leaves the trailing word after the block
    // unread.
    EXPECT_EQ(pos, 6 + items.size());
}

TEST(PrinterSetup, MalformedBlocksAreRefusedWithoutChange)
{
    struct Case {
        const char* name;
        QByteArray block;
    };
    const Case cases[] = {
        {"form name with negative count", Block(Bytes().i16(0).i16(2).i16(13).i16(-1).data)},
        {"form name beyond the block", Block(Bytes().i16(0).i16(2).i16(13).i16(5).raw("abc").data)},
        {"form name count cut", Block(Bytes().i16(0).i16(2).i16(13).u8(1).data)},
        {"value cut", Block(Bytes().i16(0).i16(2).i16(2).i16(7).data)},
        {"tag cut", Block(Bytes().i16(0).i16(2).u8(1).data)},
        {"block longer than the data", Bytes().u16(101).i32(100).i16(0).i16(2).data},
        {"length cut", Bytes().u16(101).u16(1).data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKivPrinterSetup s;
        // Every case starts with tag 0 = 2, yet the orientation stays 1 and unflagged, so nothing
        // from a block is applied unless the whole block parses.
        EXPECT_THROW(ReadBlock(s, c.block), EKivFileCorrupt);
        EXPECT_EQ(s.Orientation(), 1);
        EXPECT_FALSE(s.PrintSet(kpsOrientation));
        EXPECT_FALSE(s.PrintSet(kpsFormName));
    }
}

TEST(PrinterSetup, LongFormNamesAreCutAt255)
{
    const QByteArray longName(300, 'f');
    // The name's full 300 bytes are consumed before reading goes on, but only the first 255 are
    // kept.
    const QByteArray items = Bytes().i16(13).i16(300).raw(longName).i16(9).i16(2).data;
    TKivPrinterSetup s;
    const auto [result, pos] = ReadBlock(s, Block(items));
    EXPECT_TRUE(result);
    EXPECT_EQ(s.FormName(), QString(255, QLatin1Char('f')));
    EXPECT_EQ(s.Duplex(), 2);  // reading went on after the whole name
    EXPECT_EQ(pos, 6 + items.size());

    TKivPrinterSetup w;
    w.SetFormName(QString(1000, QLatin1Char('g')));
    TKivPrinterSetup back;
    // After a write and read, a 1000-character name comes back as its first 255 characters.
    ReadBlock(back, BlockOf(w));
    EXPECT_EQ(back.FormName(), QString(255, QLatin1Char('g')));
}

TEST(PrinterSetup, PrintInfoRecordFlagsEverything)
{
    TKivFilePrinterInfo info;
    info.Orientation = 2;
    info.PaperSize = 0xFFFF;
    info.Length = 14.0;
    info.Width = 8.5;
    info.Scale = 90;
    info.Copies = 2;
    info.Source = 4;
    info.PrintQuality = -2;
    info.Color = 1;
    info.Duplex = 2;
    info.YResolution = 300;
    info.TTOption = 3;
    info.CollatedCopies = 0;
    TKivPrinterSetup s;
    s.SetFormName(QStringLiteral("Legal"));
    // Flags are cleared first, so any flag seen afterwards comes from SetPrintInfo; the form name
    // is not in the record and keeps its value.
    s.ClearSettings();
    s.SetPrintInfo(info);
    // 0xFFFF comes back as 65535, not -1.
    EXPECT_EQ(s.PaperSize(), 65535);     // Words zero-extended
    EXPECT_EQ(s.PrintQuality(), -2);     // sign-extended
    EXPECT_EQ(s.FormName(), QStringLiteral("Legal"));
    EXPECT_FALSE(s.CollatedCopies());

    // all fourteen tags are written
    const QByteArray block = BlockOf(s);
    TMemoryStream m;
    SetBytes(m, block);
    m.SetPosition(6);
    // The loop walks the items by tag and checks that each of the fourteen tags appears once, in
    // order.
    std::vector<int> tags;
    while (m.Position() < m.Size()) {
        const int tag = m.ReadValue<int16_t>();
        tags.push_back(tag);
        // Tags 2 and 3 carry 4 bytes, tag 12 one byte, tag 13 a 2-byte count plus the five bytes
        // of Legal, and every other tag 2 bytes.
        m.Seek(tag == 2 || tag == 3 ? 4 : tag == 12 ? 1 : tag == 13 ? 2 + 5 : 2, TSeekOrigin::soCurrent);
    }
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

    TKivFilePrinterInfo out;
    s.GetPrintInfo(out);
    // Comparing the 37-byte encodings checks that GetPrintInfo returns every field SetPrintInfo
    // took, byte for byte.
    uint8_t a[37], b[37];
    info.Encode(a);
    out.Encode(b);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(a), 37), QByteArray(reinterpret_cast<char*>(b), 37));
}

TEST(PrinterSetup, EqualityAndAssign)
{
    struct Case {
        const char* name;
        void (*change)(TKivPrinterSetup&);
        bool running;
    };
    // IsEqual sees every change, while IsRunningEqual ignores the scale, quality, colour, y
    // resolution and TrueType option but not the rest; the form name is compared with case, and
    // the width exactly, so 8.5000001 differs from 8.5.
    const Case cases[] = {
        {"scale", [](TKivPrinterSetup& s) { s.SetScale(50); }, true},
        {"quality", [](TKivPrinterSetup& s) { s.SetPrintQuality(600); }, true},
        {"colour", [](TKivPrinterSetup& s) { s.SetColor(1); }, true},
        {"y resolution", [](TKivPrinterSetup& s) { s.SetYResolution(300); }, true},
        {"truetype", [](TKivPrinterSetup& s) { s.SetTTOption(1); }, true},
        {"orientation", [](TKivPrinterSetup& s) { s.SetOrientation(2); }, false},
        {"copies", [](TKivPrinterSetup& s) { s.SetCopies(2); }, false},
        {"collation", [](TKivPrinterSetup& s) { s.SetCollatedCopies(false); }, false},
        {"form name case", [](TKivPrinterSetup& s) { s.SetFormName(QStringLiteral("a4")); }, false},
        {"width", [](TKivPrinterSetup& s) { s.SetWidth(8.5000001); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKivPrinterSetup a, b;
        a.SetFormName(QStringLiteral("A4"));
        b.SetFormName(QStringLiteral("A4"));
        c.change(b);
        EXPECT_FALSE(a.IsEqual(b));
        EXPECT_EQ(a.IsRunningEqual(b), c.running);
    }

    TKivPrinterSetup src;
    src.SetCopies(4);
    src.SetPrintArea(0.25, 0.5, 0.75, 1.0);
    TKivPrinterSetup dst;
    // Assign copies the values and their flags but not the print area, so the left and bottom
    // margins stay 0.
    dst.Assign(src);
    EXPECT_TRUE(dst.IsEqual(src));
    EXPECT_TRUE(dst.PrintSet(kpsCopies));
    EXPECT_EQ(dst.LeftPrintArea(), 0.0);
    EXPECT_EQ(dst.BottomPrintArea(), 0.0);
}
