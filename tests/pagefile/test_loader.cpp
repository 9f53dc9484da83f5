// Loading page files: files of every older version load and re-save as
// version 5; short, lying and corrupt files give clear errors and leave the
// file cleared; a large recording spills to disk and stays identical.
#include "PageFileTestUtil.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace kiv;
using namespace kivtest;

namespace {

// ---- Hand-made files of the versions before 5

QByteArray PrinterInfoBytes(uint16_t copies, uint8_t collated, int size = 37)
{
    // Builds the fixed printer record of the older versions. Two words, two doubles and eight
    // words make 36 bytes, and size 37 adds the collated byte. Copies is the word after the first
    // word that follows the doubles.
    Bytes b;
    b.u16(2).u16(9).f64(11.69).f64(8.27).u16(100).u16(copies).u16(15).i16(-3).u16(1).u16(2).u16(300).u16(2);
    if (size == 37)
        b.u8(collated);
    return b.data;
}

QByteArray OldBlock(uint16_t copies)
{
    // A tagged setup block: type word 101, an Int32 byte length, then five pairs of 16-bit values,
    // with copies as the second value of the third pair. The items come to 20 bytes, so the whole
    // block is 26 bytes.
    const QByteArray items = Bytes().i16(0).i16(2).i16(1).i16(9).i16(5).i16(copies).i16(6).i16(15).i16(9).i16(2).data;
    return Bytes().u16(101).i32(int32_t(items.size())).raw(items).data;
}

struct OldFileOptions {
    QByteArray extraRecords;  // appended to page 1 before its end
};

// Builds a two-page file of an older version: a 116-byte header, counts, the document setup, a
// three-byte user stream, a page table, four object entries, and then the record stream. Below
// version 4, Str counts are words and setups are the fixed printer record; from 4 on, counts are
// Int32 and setups are tagged blocks. Below 3, the document setup is the 36-byte record without
// the collated byte.
QByteArray OldFile(float version, uint8_t collated = 1, const OldFileOptions& options = {})
{
    const bool wordCounts = version < 4;
    auto str = [&](Bytes& r, const QByteArray& text) -> Bytes& { return wordCounts ? r.str8w(text) : r.str8(text); };
    auto pageSetup = [&](Bytes& r, uint16_t copies) {
        if (version < 4)
            r.u16(100).raw(PrinterInfoBytes(copies, collated));
        else
            r.raw(OldBlock(copies));
    };

    Bytes rec;
    pageSetup(rec, 1);
    // The records from here on come in the same order as the lines OldFileDump expects for page 1.
    rec.u16(5).u16(4).i16(0).u16(4).i16(1);
    // 8-bit text with bytes above 127. The expected dump shows it converted to Unicode by the
    // loader.
    str(rec.u16(21).i16(10).i16(20), QByteArray("Caf\xe9 \x80"));
    // This text always has an Int32 count, whatever the version.
    rec.u16(25).i16(1).i16(2).str8(QByteArray("ab\xe9"));
    rec.u16(26).i16(3).i16(4).u16(6).i16(0).i16(0).i16(50).i16(20).str8("xy");
    str(rec.u16(37).i16(0).i16(0).i16(200).i16(20).i16(0).i16(15), "just").u8(1);
    // Versions above 1.0 add a second rectangle. For 1.0 the expected dump repeats the first
    // rectangle in its place.
    if (version > 1.0f)
        rec.i16(0).i16(0).i16(200).i16(100);
    // Two points are stored as Int32 pairs. 100000 does not fit in 16 bits, so the dump shows
    // whether the full width survives.
    rec.u16(43).i16(0).i16(2).i32(1).i32(2).i32(100000).i32(-4);
    str(rec.u16(44).i16(10).i16(20).i16(200).i16(50).i16(2).i16(5).u8(0).u8(1), "CODE");
    rec.u16(32).i16(5).i16(6).u16(1).i32(4).raw("BM12");
    // Extra records go in before page 1's end, so the bad-file cases can plant a record inside a
    // page.
    rec.raw(options.extraRecords);
    rec.u16(6);
    // Page offsets count from the start of the record stream, so page 2 starts at the byte count
    // of page 1's records.
    const int32_t page2 = rec.size();
    pageSetup(rec, 2);
    rec.u16(5).u16(4).i16(0).u16(4).i16(1);
    str(rec.u16(21).i16(0).i16(0), "p2");
    rec.u16(6);

    Bytes f;
    // The header is 3 + 4 + 4 + 4 + 101 = 116 bytes. The bad-file cases count their offsets from
    // this length.
    f.raw("KIV").i32(101071).f32(version).i32(0).ansi(QByteArray("Caf\xe9 \x96 old"), 101);
    // Page count 2, object count 4, then the horizontal and vertical resolution.
    f.i32(2).u16(4).u16(96).u16(96);
    if (version < 3)
        f.raw(PrinterInfoBytes(1, collated, 36));
    else if (version < 4)
        f.raw(PrinterInfoBytes(1, collated));
    else
        f.raw(OldBlock(1));
    // The user stream is an Int32 size followed by that many bytes.
    f.i32(3).raw("usr");
    f.i32(0).i32(page2);
    // font, pen, brush, and an entry of an unknown code
    f.u16(1).i32(0x000080).u16(12).u8(1).u8(0).u8(0).u16(0).u16(700).u8(0).u8(0).u8(0).u8(0).u8(0).ansi("Fr\xe9""d", 32);
    f.u16(2).i32(0xFF).u8(2).u16(3).u8(4);
    f.u16(3).i32(0xFFFF).u8(6);
    // The fourth entry has a code the loader does not know. The tests expect it to load as
    // kotNone, which keeps the object count at 4.
    f.u16(9);
    f.raw(rec.data);
    return f.data;
}

QStringList OldFileDump(float version, uint8_t collated)
{
    // Builds each expected setup line by decoding the same bytes the file holds. The block case
    // skips the 2-byte type word first, because ReadFromStream expects to start at the length.
    auto setupLine = [&](uint16_t copies) {
        TKivPrinterSetup s;
        if (version < 4) {
            const QByteArray b = PrinterInfoBytes(copies, collated);
            s.SetPrintInfo(TKivFilePrinterInfo::Decode(reinterpret_cast<const uint8_t*>(b.constData())));
            return QStringLiteral("PrinterInfo ") + SetupLine(s);
        }
        TMemoryStream block;
        SetBytes(block, OldBlock(copies));
        block.SetPosition(2);
        s.ReadFromStream(block);
        return QStringLiteral("Setup ") + SetupLine(s);
    };
    const QString font = QString::fromUtf8("Select 0 font \"Fr\u00e9d\" 12 c=128 w=700 i=1 u=0 s=0 e=0 cs=0 pf=0");
    const QString pen = QStringLiteral("Select 1 pen c=255 s=2 w=3 m=4");
    // The expected lines cover both pages. Page 2 repeats the font and pen selections and differs
    // only in its setup copies and its text.
    return {
        setupLine(1),
        "PageStart",
        font,
        pen,
        QString::fromUtf8("Textout 10 20 \"Caf\u00e9 \u20ac\""),
        QString::fromUtf8("PTextout 1 2 \"ab\u00e9\""),
        "ExtTextout 3 4 6 [0 0 50 20] \"xy\"",
        version > 1.0f ? "TextJustify [0 0 200 20] 0 15 \"just\" 1 [0 0 200 100]"
                       : "TextJustify [0 0 200 20] 0 15 \"just\" 1 [0 0 200 20]",
        "PolyDrawType 0 (1,2) (100000,-4)",
        "Barcode39 10 20 200 50 2 5 0 1 \"CODE\"",
        "Draw 5 6 1 424d3132",
        "PageEnd",
        setupLine(2),
        "PageStart",
        font,
        pen,
        "Textout 0 0 \"p2\"",
        "PageEnd",
    };
}

// ---- A version-5 file made by hand, part by part

struct V5Parts {
    // The defaults make a loadable file: four value pairs in the block, one page at offset 0, no
    // objects, and 96 by 96 resolution.
    QByteArray blockItems = Bytes().i16(0).i16(1).i16(1).i16(1).i16(6).i16(1).i16(9).i16(1).data;
    // Any value of 0 or more is written as the block length even when it does not match the items,
    // so a test can make the length lie.
    int32_t blockLength = -1;  // -1: the items' length
    int32_t userSize = 0;
    QByteArray user;
    int32_t pages = 1;
    std::vector<int32_t> offsets{0};
    uint16_t objects = 0;
    QByteArray objectBytes;
    uint16_t ppiX = 96, ppiY = 96;
    // 2 + 4 + 2 + 2 = 10 bytes of records: an empty tagged block and two records that have no
    // fields. Offsets 0 to 9 fall inside it.
    QByteArray records = Bytes().u16(101).i32(0).u16(5).u16(6).data;
};

QByteArray V5(const V5Parts& p)
{
    Bytes f;
    // 3 + 4 + 4 + 4 + 202 = 217 bytes, with the description held as 101 UTF-16 units. The page
    // count starts at 217.
    f.raw("KIV").i32(101071).f32(5.0f).i32(0).utf16(QStringLiteral("hand made"), 101);
    f.i32(p.pages).u16(p.objects).u16(p.ppiX).u16(p.ppiY);
    f.u16(101).i32(p.blockLength >= 0 ? p.blockLength : int32_t(p.blockItems.size())).raw(p.blockItems);
    f.i32(p.userSize).raw(p.user);
    // One Int32 is written per entry in offsets, however many pages are declared, so tests can
    // make the table and the count disagree.
    for (int32_t o : p.offsets)
        f.i32(o);
    f.raw(p.objectBytes);
    f.raw(p.records);
    return f.data;
}

// A varied document of three pages, saved.
QByteArray SampleDocument()
{
    // Three pages that mix text, polygon, justify, RTF, barcode, printer-info and shape records,
    // with setup changes between pages. The user stream is set after EndDoc, so a load and save
    // round trip goes through many of the field readers.
    TKivKivFile f;
    f.SetDescription(QStringLiteral("sample"));
    f.KivPrinterSetup().SetFormName(QStringLiteral("A4"));
    f.BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(9);
    f.SetFont(font);
    TPen pen;
    pen.SetWidth(2);
    f.SetPen(pen);
    f.Textout(10, 10, QStringLiteral("first page"));
    f.PTextout(1, 1, u"pt", 2);
    f.ExtTextout(1, 1, 4, Rect(0, 0, 9, 9), u"ext", 3);
    f.PolyDrawType(ptPolygon, {{1, 1}, {5, 9}, {9, 1}});
    f.TextJustify(Rect(0, 0, 100, 10), 0, 8, QStringLiteral("j"), false, Rect(0, 0, 100, 50));
    TMemoryStream rtf;
    SetBytes(rtf, QByteArray("{\\rtf1 x}"));
    f.RtfDraw(Rect(0, 0, 50, 50), rtf, 0, 3, false);
    f.KivPrinterSetup().SetCopies(2);
    f.KivPrinterSetup().SetLength(14.0);
    f.NewPage();
    TBrush brush;
    brush.SetColor(clRed);
    f.SetBrush(brush);
    f.Print3of9Barcode(1, 2, 3, 4, 5, 6, true, false, QStringLiteral("BAR"));
    f.WritePrinterInfo(TKivFilePrinterInfo{2, 9, 11.0, 8.5, 100, 1, 1, -4, 2, 1, 0, 2, 1});
    f.NewPage();
    f.DrawShapeType(dtChord, 1, 2, 3, 4, 5, 6, 7, 8);
    f.EndDoc();
    TMemoryStream user;
    SetBytes(user, QByteArray("user data"));
    f.SetUserStream(user);
    return Saved(f);
}

} // namespace

// Every older version must load with its description converted, two pages and four objects, and
// then save as version 5. Reloading that save must give the same dump, and saving again must give
// the same bytes.
TEST(PageFileLoader, OlderVersionsLoadAndResaveAsVersion5)
{
    struct Case {
        float version;
        uint8_t collated;
        bool expectCollated;
    };
    // Collation: below 3 the document record has no collated byte and collation comes out on; 3.0
    // reads the 0 it is given; 3.5 and 4.0 read 1.
    for (const Case c : {Case{1.0f, 0, true}, Case{2.5f, 0, true}, Case{3.0f, 0, false}, Case{3.5f, 1, true},
                         Case{4.0f, 1, true}}) {
        SCOPED_TRACE(c.version);
        TKivKivFile f;
        LoadBytes(f, OldFile(c.version, c.collated));
        EXPECT_EQ(f.Description(), QString::fromUtf8("Caf\u00e9 \u2013 old"));
        EXPECT_EQ(f.PageCount(), 2);
        EXPECT_EQ(f.ObjectCount(), 4);
        EXPECT_EQ(f.Objects(3)->ObjectType, kotNone);
        EXPECT_EQ(BytesOf(f.UserStream()), QByteArray("usr"));
        EXPECT_EQ(f.KivPrinterSetup().CollatedCopies(), c.expectCollated);
        EXPECT_EQ(f.KivPrinterSetup().Orientation(), 2);
        EXPECT_EQ(f.KivPrinterSetup().Source(), 15);
        const QStringList expected = OldFileDump(c.version, c.collated);
        EXPECT_EQ(Dump(f), expected);
        TKivPrinterSetup page2;
        EXPECT_TRUE(f.GetPagePrinterInfo(page2, 2));
        EXPECT_EQ(page2.Copies(), 2);

        const QByteArray saved = Saved(f);
        // The version float sits at offset 7, after "KIV" and the Int32 key.
        EXPECT_EQ(saved.mid(7, 4), Bytes().f32(5.0f).data);
        // The description starts at 15, after the zero Int32. Its 11 units take 22 bytes.
        EXPECT_EQ(saved.mid(15, 22), Bytes().utf16(QString::fromUtf8("Caf\u00e9 \u2013 old"), 11).data);
        TKivKivFile again;
        LoadBytes(again, saved);
        EXPECT_EQ(Dump(again), expected);
        EXPECT_EQ(again.ObjectCount(), 4);
        EXPECT_EQ(again.KivPrinterSetup().CollatedCopies(), c.expectCollated);
        EXPECT_EQ(Saved(again), saved);
    }
}

// Version 2.0 writes the 36-byte document record. Loading must then turn collation on and set
// every print-setting flag.
TEST(PageFileLoader, ThirtySixByteSetupMeansCollationOn)
{
    TKivKivFile f;
    LoadBytes(f, OldFile(2.0f, 0));
    EXPECT_TRUE(f.KivPrinterSetup().CollatedCopies());
    EXPECT_EQ(f.KivFilePrinterInfo.CollatedCopies, 1);
    for (int i = 0; i < KivPrintSettingsCount; ++i)
        EXPECT_TRUE(f.KivPrinterSetup().PrintSet(TKivPrintSettings(i)));
}

// An old printer record's words are unsigned; the tagged block holds its
// 16-bit values signed. A word it cannot hold is refused, never saved as
// another number; the largest it holds is kept exact.
TEST(PageFileLoader, OldWordsBeyondTheTaggedBlockAreRefused)
{
    // 40000 is above 32767, the largest signed 16-bit value the tagged block can hold. 32767 is
    // the largest value that still fits.
    const QByteArray one = PrinterInfoBytes(1, 1), big = PrinterInfoBytes(40000, 1), top = PrinterInfoBytes(32767, 1);
    for (const float version : {3.0f, 3.5f}) {
        SCOPED_TRACE(version);
        const QByteArray file = OldFile(version);
        // At 3.0 and 3.5 the document record and the page records are all 37 bytes with copies 1.
        // The first match is the document's and the second is page 1's.
        const qsizetype document = file.indexOf(one), page = file.indexOf(one, document + 1);
        ASSERT_GT(document, 0);
        ASSERT_GT(page, document);

        // the document's setup: refused at load, naming the field
        TKivKivFile f;
        try {
            // The replacement has the same length, so every offset in the file stays valid and
            // only the copies value changes.
            LoadBytes(f, QByteArray(file).replace(document, big.size(), big));
            ADD_FAILURE() << "loaded";
        } catch (const EKivFileCorrupt& e) {
            EXPECT_TRUE(e.Detail().contains(QLatin1String("Copies"))) << e.Detail().toStdString();
            EXPECT_TRUE(e.Detail().contains(QLatin1String("40000"))) << e.Detail().toStdString();
        }
        EXPECT_EQ(f.PageCount(), 0);

        // a page's setup: refused when read
        LoadBytes(f, QByteArray(file).replace(page, big.size(), big));
        TKivPrinterSetup s;
        // A page's setup is read only when it is asked for, so the bad value loads and then throws
        // here.
        EXPECT_THROW(f.GetPagePrinterInfo(s, 1), EKivFileCorrupt);

        // 32767 fits and comes back as it was
        LoadBytes(f, QByteArray(file).replace(document, top.size(), top));
        TKivKivFile again;
        LoadBytes(again, Saved(f));
        EXPECT_EQ(again.KivPrinterSetup().Copies(), 32767);
    }
}

// A load must replace a setup made before it: copies back to 1, an empty form name, and no copies
// flag.
TEST(PageFileLoader, LoadingReplacesTheDocumentSetup)
{
    TKivKivFile f;
    f.KivPrinterSetup().SetCopies(7);
    f.KivPrinterSetup().SetFormName(QStringLiteral("Letter"));
    LoadBytes(f, V5({}));
    EXPECT_EQ(f.KivPrinterSetup().Copies(), 1);
    EXPECT_TRUE(f.KivPrinterSetup().FormName().isEmpty());
    EXPECT_FALSE(f.KivPrinterSetup().PrintSet(kpsCopies));
}

TEST(PageFileLoader, BadFilesGiveClearErrorsAndLeaveTheFileCleared)
{
    // The cases compare whole messages, so these exact texts are part of what the loader must
    // produce.
    const QString notKiv = QStringLiteral("ERROR: not an KIV file");
    const QString version = QStringLiteral("This KIV File Version is not supported");
    const QString corrupt = QStringLiteral("Corrupt KIV file");
    const QByteArray good = V5({});
    auto patched = [&](int offset, const QByteArray& bytes) {
        QByteArray b = good;
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    auto v5 = [](std::function<void(V5Parts&)> change) {
        V5Parts p;
        change(p);
        return V5(p);
    };
    auto old = [](float v, QByteArray extra) {
        OldFileOptions o;
        o.extraRecords = std::move(extra);
        return OldFile(v, 1, o);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    // "six bytes" is shorter than "KIV" plus the key. "header cut" at 100 ends inside the
    // description. "info cut" at 221 ends just after the page count. "page offset on the last
    // byte" uses 9, the last of the 10 default record bytes.
    const Case cases[] = {
        {"empty", QByteArray(), notKiv},
        {"six bytes", good.left(6), notKiv},
        {"wrong key", patched(3, Bytes().i32(101072).data), notKiv},
        {"version 5.5", patched(7, Bytes().f32(5.5f).data), version},
        {"version NaN", patched(7, Bytes().f32(std::nanf("")).data), version},
        {"header cut", good.left(100), corrupt},
        {"info cut", good.left(221), corrupt},
        {"zero horizontal resolution", v5([](V5Parts& p) { p.ppiX = 0; }), corrupt},
        {"zero vertical resolution", v5([](V5Parts& p) { p.ppiY = 0; }), corrupt},
        {"setup block longer than the file", v5([](V5Parts& p) { p.blockLength = 0x7FFFFFFF; }), corrupt},
        {"form name beyond the block",
         v5([](V5Parts& p) { p.blockItems = Bytes().i16(0).i16(1).i16(13).i16(40).raw("A4").data; }), corrupt},
        {"form name negative", v5([](V5Parts& p) { p.blockItems = Bytes().i16(13).i16(-2).data; }), corrupt},
        {"user stream longer than the file", v5([](V5Parts& p) { p.userSize = 1 << 30; }), corrupt},
        {"negative page count", v5([](V5Parts& p) { p.pages = -1; }), corrupt},
        {"huge page count", v5([](V5Parts& p) { p.pages = 0x7FFFFFFF; }), corrupt},
        {"page offset past the records", v5([](V5Parts& p) { p.offsets = {0x10000}; }), corrupt},
        {"negative page offset", v5([](V5Parts& p) { p.offsets = {-4}; }), corrupt},
        {"page offset on the last byte", v5([](V5Parts& p) { p.offsets = {9}; }), corrupt},
        {"objects beyond the file", v5([](V5Parts& p) { p.objects = 60000; }), corrupt},
        {"font body cut",
         v5([](V5Parts& p) {
             // One font entry with a 20-byte body and no pages, so only the object reader can
             // fail.
             p.objects = 1;
             p.objectBytes = Bytes().u16(1).zeros(20).data;
             p.records.clear();
             p.offsets.clear();
             p.pages = 0;
         }),
         corrupt},
        {"printer info length NaN",
         [] {
             QByteArray b = OldFile(3.0f);
             // 116 header bytes plus 10 bytes of counts plus the first two words gives the first
             // double of the document's printer record.
             b.replace(116 + 10 + 4, 8, Bytes().f64(std::nan("")).data);
             return b;
         }(),
         corrupt},
        {"old text longer than the file", old(4.0f, Bytes().u16(21).i16(0).i16(0).i32(1 << 30).data), corrupt},
        {"old word text cut", old(2.0f, Bytes().u16(21).i16(0).i16(0).u16(60000).data), corrupt},
        {"old negative point count", old(1.0f, Bytes().u16(43).i16(0).i16(-1).data), corrupt},
        {"old negative stream length", old(4.0f, Bytes().u16(38).i16(0).i16(0).i32(-5).data), corrupt},
        {"old page offset inside a record",
         [] {
             // The offset adds 116 header bytes, 10 bytes of counts, the 26-byte block, the user
             // stream's 4 + 3 bytes and the first 4-byte offset.
             QByteArray b = OldFile(4.0f);
             // the second page offset, moved one byte into page 2's first record
             const int at = 116 + 10 + int(OldBlock(1).size()) + 4 + 3 + 4;
             const int32_t page2 = int32_t(LEGet32(reinterpret_cast<const uint8_t*>(b.constData()) + at));
             b.replace(at, 4, Bytes().i32(page2 + 1).data);
             return b;
         }(),
         corrupt},
    };
    // Each case loads over a file that already holds one recorded page and a one-byte user stream.
    // The checks after it therefore show that a failed load also clears the earlier content.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKivKivFile f;
        f.BeginDoc();
        f.Textout(0, 0, QStringLiteral("before"));
        f.EndDoc();
        TMemoryStream user;
        SetBytes(user, QByteArray("u"));
        f.SetUserStream(user);
        try {
            LoadBytes(f, c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(f.Stream(), nullptr);
        EXPECT_EQ(f.PageCount(), 0);
        EXPECT_EQ(f.ObjectCount(), 0);
        EXPECT_EQ(f.UserStream().Size(), 0);
        EXPECT_FALSE(f.Running());
    }
    // the good file itself loads
    TKivKivFile f;
    LoadBytes(f, good);
    EXPECT_EQ(f.PageCount(), 1);
}

// Bad records in a version-5 file still load, because the loader does not walk them. The error
// comes from the reader that meets them, and the stream position must be the same afterwards.
TEST(PageFileLoader, CorruptRecordsFailOnlyWhenRead)
{
    // the record stream of a version-5 file is read by its players: every
    // reader checks its lengths against the bytes that are there
    struct Case {
        const char* name;
        QByteArray records;
    };
    // "odd UTF-16 length" gives a byte count of 3, which cannot be whole UTF-16 units. "record
    // cut" gives a type with only one of its fields.
    const Case cases[] = {
        {"text longer than the file", Bytes().u16(21).i16(0).i16(0).i32(0x7FFFFFF0).data},
        {"odd UTF-16 length", Bytes().u16(21).i16(0).i16(0).i32(3).raw("abc").data},
        {"negative text length", Bytes().u16(27).zeros(12).i32(-2).data},
        {"counted text longer than the file", Bytes().u16(25).i16(0).i16(0).i32(100).data},
        {"stream longer than the file", Bytes().u16(38).i16(0).i16(0).i32(1 << 30).data},
        {"negative point count", Bytes().u16(43).i16(0).i16(-3).data},
        {"points beyond the file", Bytes().u16(43).i16(0).i16(32767).i32(1).i32(2).data},
        {"record cut", Bytes().u16(29).i16(0).data},
        {"setup block longer than the file", Bytes().u16(101).i32(5000).data},
        {"printer info cut", Bytes().u16(100).zeros(20).data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V5Parts p;
        p.records = c.records;
        TKivKivFile f;
        LoadBytes(f, V5(p));
        EXPECT_THROW(Dump(f), EKivFileCorrupt);
        const int64_t pos = f.Stream()->Position();
        TKivPrinterSetup s;
        try {
            f.GetPagePrinterInfo(s, 1);
        } catch (const EKivFileCorrupt&) {
        }
        EXPECT_EQ(f.Stream()->Position(), pos);  // restored, also after an error
    }
}

// Fuzzes five base files with 3000 mutated copies. The fixed seed makes every run apply the same
// mutations.
TEST(PageFileLoader, SeededMutationsGiveOnlyDefinedErrors)
{
    const std::vector<QByteArray> bases = {SampleDocument(), OldFile(1.0f), OldFile(2.5f), OldFile(3.0f),
                                           OldFile(4.0f)};
    std::mt19937 rng(20240611u);
    // Gives a value from 0 to n - 1, or 0 when n is 0 or less, so an empty array never causes a
    // modulo by zero.
    auto pick = [&](int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); };
    const int32_t interesting[] = {0, 1, -1, 2, 0x7FFFFFFF, INT32_MIN, 0x10000, 217, 32767, -32768};
    int loaded = 0, refused = 0;
    TDeviceInfo info;
    info.DpiX = info.DpiY = 300;
    HDC device = CreateRecordingDC(info);
    // unknown record types end their page through the application's handler
    auto oldHandler = Application().OnException;
    int reported = 0;
    Application().OnException = [&](TPersistent*, const Exception&) { ++reported; };
    for (int i = 0; i < 3000; ++i) {
        QByteArray b = bases[size_t(i) % bases.size()];
        // half the mutations hit the prefix, where the counts live
        auto offset = [&] { return pick(i % 2 ? int(b.size()) : std::min<int>(int(b.size()), 420)); };
        // One to three mutations per copy: overwrite a byte, write an interesting Int32, truncate,
        // insert 1 to 16 random bytes, or remove 1 to 32 bytes.
        for (int k = 0, n = 1 + pick(3); k < n; ++k) {
            switch (pick(5)) {
            case 0:
                if (!b.isEmpty())
                    b[offset()] = char(rng());
                break;
            case 1:
                if (b.size() >= 4) {
                    // Clamped so that the four bytes always fit inside the array.
                    const int at = std::min<int>(offset(), int(b.size()) - 4);
                    b.replace(at, 4, Bytes().i32(interesting[pick(10)]).data);
                }
                break;
            case 2: b.truncate(pick(int(b.size()) + 1)); break;
            case 3: {
                QByteArray junk;
                for (int j = 0, m = 1 + pick(16); j < m; ++j)
                    junk.append(char(rng()));
                b.insert(offset(), junk);
                break;
            }
            default: b.remove(offset(), 1 + pick(32)); break;
            }
        }
        TKivKivFile f;
        try {
            // A refusal must be the library's own Exception and must leave no stream. Any other
            // std::exception counts as a failure.
            LoadBytes(f, b);
        } catch (const Exception&) {
            ++refused;
            EXPECT_EQ(f.Stream(), nullptr);
            continue;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "mutation " << i << ": " << e.what();
            continue;
        }
        ++loaded;
        try {
            // Page numbers from -1 to PageCount + 1 include numbers outside the table on both
            // sides.
            for (int page = -1; page <= f.PageCount() + 1; ++page) {
                TKivPrinterSetup s;
                try {
                    f.GetPagePrinterInfo(s, page);
                } catch (const Exception&) {
                }
            }
            try {
                Dump(f);
            } catch (const Exception&) {
            }
            // every page plays, or fails with the system's own errors
            for (int page = 1; page <= f.PageCount(); ++page) {
                try {
                    f.PlayPage(device, page);
                } catch (const Exception&) {
                }
            }
            // whatever loaded saves, and saves the same again
            const QByteArray saved = Saved(f);
            TKivKivFile g;
            LoadBytes(g, saved);
            EXPECT_EQ(Saved(g), saved) << "mutation " << i;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "mutation " << i << ": " << e.what();
        }
    }
    Application().OnException = oldHandler;
    DeleteDC(device);
    // Both counts must be above 100, so that the mutations exercise the refusing path and the
    // loading path alike.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
    EXPECT_GT(reported, 0);
}

TEST(PageFileLoader, LargeRecordingSpillsAndStaysIdentical)
{
    ScopedTempDir tmp;
    auto record = [](TKivKivFile& f) {
        f.BeginDoc();
        TFont font;
        for (int page = 1; page <= 80; ++page) {
            font.SetSize(8 + page % 5);
            f.SetFont(font);
            for (int line = 0; line < 200; ++line)
                f.Textout(10, line * 10,
                          QStringLiteral("Page %1 line %2 of a long report run, with enough text to fill a line")
                              .arg(page)
                              .arg(line));
            // Copies set before NewPage belong to the next page. Page 2 gets 1 + 1 % 4 = 2, and
            // page 81, the empty last page, gets 1 + 80 % 4 = 1.
            f.KivPrinterSetup().SetCopies(1 + page % 4);
            f.NewPage();
        }
        f.EndDoc();
    };
    QByteArray inMemory;
    QStringList memoryDump;
    {
        // The limit is raised only while recording, so this recording stays in memory. It is
        // restored before anything else runs.
        const int32_t keep = KivMaximumMemoryUsage;
        KivMaximumMemoryUsage = INT32_MAX;
        TKivKivFile f;
        record(f);
        KivMaximumMemoryUsage = keep;
        EXPECT_FALSE(f.Stream()->HasFileStream());
        inMemory = Saved(f);
        memoryDump = Dump(f);
    }
    // The recording must be larger than 4 × 512000 bytes, so the default limit in the second block
    // makes it spill.
    ASSERT_GT(inMemory.size(), 4 * 512000);
    {
        TKivKivFile f;
        record(f);
        // Same recording, default limit: it spills to a file, and the saved bytes must not change.
        EXPECT_TRUE(f.Stream()->HasFileStream());
        EXPECT_TRUE(tmp.files().isEmpty());  // the spill file is unlinked once open
        EXPECT_EQ(Saved(f), inMemory);

        TKivKivFile loaded;
        LoadBytes(loaded, inMemory);
        EXPECT_TRUE(loaded.Stream()->HasFileStream());
        EXPECT_EQ(Dump(loaded), memoryDump);
        for (int page : {2, 17, 41, 81}) {
            TKivPrinterSetup s;
            EXPECT_TRUE(loaded.GetPagePrinterInfo(s, page));
            EXPECT_EQ(s.Copies(), 1 + (page - 1) % 4);
        }
        EXPECT_EQ(Saved(loaded), inMemory);
        // spill files lose their names once open: nothing is left behind by a kill
        EXPECT_TRUE(tmp.files().isEmpty());
    }
    EXPECT_TRUE(tmp.files().isEmpty());
}

TEST(PageFileLoader, LoadFromFileReadsAndCloses)
{
    ScopedTempDir tmp;
    const QString name = tmp.path() + QStringLiteral("/doc.kiv");
    const QByteArray bytes = SampleDocument();
    {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    TKivKivFile f;
    f.LoadFromFile(name);
    EXPECT_EQ(f.PageCount(), 3);
    EXPECT_EQ(f.Description(), QStringLiteral("sample"));
    EXPECT_EQ(BytesOf(f.UserStream()), QByteArray("user data"));
    EXPECT_EQ(Saved(f), bytes);
    // A missing file throws EFOpenError and leaves the file with no stream.
    EXPECT_THROW(f.LoadFromFile(tmp.path() + QStringLiteral("/missing.kiv")), EFOpenError);
    EXPECT_EQ(f.Stream(), nullptr);
}

// A file is read in place: loading copies no record stream (no spill file
// however large the file), and the pages, records and saved bytes are those
// of the file.
TEST(PageFileLoader, LoadFromFileReadsRecordsInPlace)
{
    ScopedTempDir tmp;
    QByteArray bytes;
    QStringList dump;
    {
        const int32_t keep = KivMaximumMemoryUsage;
        KivMaximumMemoryUsage = INT32_MAX;
        TKivKivFile f;
        f.BeginDoc();
        for (int page = 1; page <= 40; ++page) {
            for (int line = 0; line < 200; ++line)
                f.Textout(10, line * 10, QStringLiteral("Page %1 line %2, long enough to make the file large").arg(page).arg(line));
            f.NewPage();
        }
        f.EndDoc();
        KivMaximumMemoryUsage = keep;
        bytes = Saved(f);
        dump = Dump(f);
    }
    // The size check shows that copying the records would have spilled, so an empty temporary
    // directory after loading shows they were read in place.
    ASSERT_GT(bytes.size(), KivMaximumMemoryUsage);  // a copy would spill
    const QString name = tmp.path() + QStringLiteral("/big.kiv");
    {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    TKivKivFile f;
    f.LoadFromFile(name);
    EXPECT_TRUE(f.Stream()->InPlace());
    EXPECT_EQ(tmp.files(), QStringList{QStringLiteral("big.kiv")});
    // 40 NewPage calls give 41 pages, the last one empty.
    EXPECT_EQ(f.PageCount(), 41);
    EXPECT_EQ(Dump(f), dump);
    EXPECT_EQ(Saved(f), bytes);

    // a write takes the records into the stream's own storage first
    TKivStream& s = *f.Stream();
    const int64_t size = s.Size();
    // Writing past the end forces the records into the stream's own storage. The size grows by the
    // 2 bytes, and the file on disk stays unchanged.
    s.SetPosition(size);
    const char tail[2] = {0, 0};
    s.WriteBuffer(tail, 2);
    EXPECT_FALSE(s.InPlace());
    EXPECT_EQ(s.Size(), size + 2);
    QFile in(name);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), bytes);  // the file itself is never written
}

// Files read in place hold no descriptor: a process limited to 256 open
// files (ulimit -n) loads 1,000 page files at once and plays every page of
// each. The test runs itself as that process.
TEST(PageFileLoader, AThousandFilesLoadUnderALimitOf256OpenFiles)
{
    // When the variable is set, this is the child run. It loads the thousand files with a limit of
    // 64 bytes so every file is read in place, and checks every dump against the first.
    const QString childDir = qEnvironmentVariable("KIV_THOUSAND_FILES");
    if (!childDir.isEmpty()) {
        KivMaximumMemoryUsage = 64;  // every file's records read in place
        std::vector<std::unique_ptr<TKivKivFile>> files;
        for (int i = 0; i < 1000; ++i) {
            files.push_back(std::make_unique<TKivKivFile>());
            files.back()->LoadFromFile(QStringLiteral("%1/doc%2.kiv").arg(childDir).arg(i));
            ASSERT_TRUE(files.back()->Stream()->InPlace());
        }
        const QStringList dump = Dump(*files.front());
        for (const auto& f : files)
            ASSERT_EQ(Dump(*f), dump);
        return;
    }
    ScopedTempDir tmp;
    const QByteArray bytes = SampleDocument();
    for (int i = 0; i < 1000; ++i) {
        QFile out(QStringLiteral("%1/doc%2.kiv").arg(tmp.path()).arg(i));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIV_THOUSAND_FILES"), tmp.path());
    child.setProcessEnvironment(env);
    // The shell lowers the open-file limit to 256 and then execs this test binary. The binary path
    // is passed as $0 and the gtest filter as $1, so only this test runs.
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("ulimit -n 256 && exec \"$0\" \"$1\""),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=PageFileLoader.AThousandFilesLoadUnderALimitOf256OpenFiles")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone could be 0 with no test run, so the output must also show the test
    // passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// A file read in place that changes on disk after loading is an error when
// a page is read, never the bytes of another file.
TEST(PageFileLoader, AFileChangedAfterLoadingIsAnErrorNamingThePage)
{
    ScopedTempDir tmp;
    const QString name = tmp.path() + QStringLiteral("/doc.kiv");
    const QByteArray bytes = SampleDocument();
    {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    TKivKivFile f;
    const int32_t keep = KivMaximumMemoryUsage;
    // The limit of 64 holds only during the load, which makes the records read from the file in
    // place.
    KivMaximumMemoryUsage = 64;  // records read in place
    f.LoadFromFile(name);
    KivMaximumMemoryUsage = keep;
    ASSERT_TRUE(f.Stream()->InPlace());
    {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Cuts 10 bytes off the end of the file after loading, so page 1's bytes no longer match
        // what was loaded.
        out.write(bytes.left(bytes.size() - 10));
    }
    TDeviceInfo info;
    info.DpiX = info.DpiY = 96;
    HDC dc = CreateRecordingDC(info);
    try {
        f.PlayPage(dc, 1);
        ADD_FAILURE() << "played";
    } catch (const EKivFileCorrupt& e) {
        EXPECT_TRUE(e.Detail().contains(name)) << e.Detail().toStdString();
        EXPECT_TRUE(e.Detail().contains(QLatin1String("page 1"))) << e.Detail().toStdString();
    }
    DeleteDC(dc);
}

// Playback holds a page's bytes in memory. Records longer than the bytes
// held, and pages the table lists out of their order (so that a page's bytes
// do not end where the next page in the table starts), play as recorded.
TEST(PageFileLoader, PagesPlayAsRecordedWhereverTheirBytesLie)
{
    ScopedTempDir tmp;
    const QString name = tmp.path() + QStringLiteral("/pages.kiv");
    // 40000 characters make 80000 bytes of UTF-16. That, together with the 100000-byte picture,
    // gives records longer than the bytes playback is said to hold.
    QString longText;
    for (int i = 0; i < 40000; ++i)
        longText += QChar(u'a' + i % 26);
    {
        TKivKivFile f;
        f.BeginDoc();
        f.Textout(10, 10, QStringLiteral("first"));
        TestGraphic picture(TGraphicKind::gkOther, QByteArray(100000, 'x'));
        f.Draw(5, 6, &picture);
        f.Textout(10, 20, QStringLiteral("after the picture"));
        f.PolyDrawType(ptPolyLine, std::vector<TPoint>{{1, 2}, {30, 40}, {50, 6}});
        f.NewPage();
        f.Textout(10, 10, longText);
        f.Textout(10, 20, QStringLiteral("after the long text"));
        f.NewPage();
        f.TextJustify(Rect(0, 0, 200, 20), 0, 15, QStringLiteral("justified text"), true, Rect(0, 0, 200, 100));
        f.Textout(10, 30, QStringLiteral("last"));
        f.EndDoc();
        f.SaveToFile(name);
    }
    TKivKivFile inOrder;
    inOrder.LoadFromFile(name);
    ASSERT_EQ(inOrder.PageCount(), 3);
    TKivKivFile reversed;
    reversed.LoadFromFile(name);
    // Swaps the page positions, so entry p of reversed points at the bytes of page 4 - p.
    for (int page = 1; page <= 3; ++page)
        reversed.Pages().Items(page - 1)->Pos = inOrder.Pages().Items(3 - page)->Pos;

    const QStringList first = PlayedCalls(inOrder, 300, 100, 1);
    EXPECT_EQ(first.filter(QStringLiteral("after the picture")).size(), 1);
    const QStringList second = PlayedCalls(inOrder, 300, 100, 2);
    EXPECT_EQ(second.filter(longText).size(), 1);
    EXPECT_EQ(second.filter(QStringLiteral("after the long text")).size(), 1);
    EXPECT_EQ(PlayedCalls(inOrder, 300, 100, 3).filter(QStringLiteral("last")).size(), 1);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        // Playing reversed page p must give exactly the calls of page 4 - p in the file in order.
        EXPECT_EQ(PlayedCalls(reversed, 300, 100, page), PlayedCalls(inOrder, 300, 100, 4 - page));
    }
}
