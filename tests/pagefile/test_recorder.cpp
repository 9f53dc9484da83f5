// Recording page files: every record type survives save and load with its
// values, objects are shared, refused values leave the recording intact,
// and saving behaves in every state.
#include "PageFileTestUtil.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Graphics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// A fresh setup as a page file gives it back: the always-written
// orientation, paper, bin and duplex count as set.
QString DefaultSetupLine()
{
    // Setting each always-written value to its own current value leaves it unchanged but marks it
    // as set, which is how a page setup reads back after loading; SetupLine then renders it in
    // dump form.
    TKivPrinterSetup s;
    s.SetOrientation(s.Orientation());
    s.SetPaperSize(s.PaperSize());
    s.SetSource(s.Source());
    s.SetDuplex(s.Duplex());
    return QStringLiteral("Setup ") + SetupLine(s);
}

TFont ArialBold()
{
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(10);
    font.SetStyle(fsBold);
    font.SetColor(clRed);
    return font;
}
// Expected dump text for ArialBold(); the bold style shows as w=700, where the plain font in the
// non-BMP case shows w=400.
const QString ArialBoldText = QStringLiteral("font \"Arial\" 10 c=255 w=700 i=0 u=0 s=0 e=0 cs=1 pf=0");

TPen BlueDash()
{
    TPen pen;
    pen.SetColor(clBlue);
    pen.SetWidth(3);
    pen.SetStyle(TPenStyle::psDash);
    return pen;
}
const QString BlueDashText = QStringLiteral("pen c=16711680 s=1 w=3 m=4");

TBrush YellowCross()
{
    TBrush brush;
    brush.SetColor(clYellow);
    brush.SetStyle(TBrushStyle::bsCross);
    return brush;
}
const QString YellowCrossText = QStringLiteral("brush c=65535 s=6");

void FillStream(TMemoryStream& s, const QByteArray& bytes) { SetBytes(s, bytes); }

// One round-trip scenario: the loop wraps record in BeginDoc and EndDoc, and puts the first page's
// setup and PageStart before expected and the final PageEnd after it.
struct RoundTripCase {
    const char* name;
    std::function<void(TKivKivFile&)> record;  // between BeginDoc and EndDoc
    QStringList expected;                      // records between the first setup and the last page end
};

} // namespace

TEST(PageFileRecorder, EveryRecordRoundTripsThroughSaveAndLoad)
{
    // Printer info written in the middle of the first page; its expected line comes from a setup
    // filled by SetPrintInfo, so it follows SetupLine's format.
    const TKivFilePrinterInfo printerInfo = [] {
        TKivFilePrinterInfo i;
        i.Orientation = 2;
        i.PaperSize = 9;
        i.Length = 11.69;
        i.Width = 8.27;
        i.Scale = 100;
        i.Copies = 1;
        i.Source = 15;
        i.PrintQuality = -4;
        i.Color = 2;
        i.Duplex = 1;
        i.YResolution = 600;
        i.TTOption = 2;
        i.CollatedCopies = 1;
        return i;
    }();
    const QString printerInfoLine = [&] {
        TKivPrinterSetup s;
        s.SetPrintInfo(printerInfo);
        return QStringLiteral("PrinterInfo ") + SetupLine(s);
    }();
    // the page's setup follows the document's, whose always-written values count as set
    const QString landscapeLine = [] {
        TKivPrinterSetup s;
        s.SetPaperSize(s.PaperSize());
        s.SetSource(s.Source());
        s.SetDuplex(s.Duplex());
        s.SetOrientation(2);
        return QStringLiteral("Setup ") + SetupLine(s);
    }();
    // The first character lies outside the Basic Multilingual Plane and takes a UTF-16 surrogate
    // pair; the rest are non-ASCII characters inside it.
    const QString nonBmp = QString::fromUtf8("\U0001F600 \u20ac\u00e4\u4e2d");

    const RoundTripCase cases[] = {
        {"every record type",
         [&](TKivKivFile& f) {
             f.SetFont(ArialBold());
             f.SetPen(BlueDash());
             f.SetBrush(YellowCross());
             // The two flags are stored combined, as 30 (6 | 24).
             f.SetTextAlign(TA_CENTER | TA_BASELINE);
             f.Textout(10, 20, QStringLiteral("Hello"));
             f.MoveTo(-5, 7);
             f.LineTo(300, 400);
             // Only the given count of UTF-16 units is recorded: 3 gives "abc".
             f.PTextout(1, 2, u"abc", 3);
             // Count 2 records only "xy" of "xyz"; the two option flags are stored combined as 6.
             f.ExtTextout(3, 4, ETO_CLIPPED | ETO_OPAQUE, Rect(0, 0, 50, 20), u"xyz", 2);
             f.TextRect(Rect(1, 2, 3, 4), 5, 6, QStringLiteral("tr"));
             f.FillRect(Rect(10, 10, 20, 20));
             f.Rectangle(1, 2, 3, 4);
             f.RoundRect(1, 2, 3, 4, 5, 6);
             f.Ellipse(7, 8, 9, 10);
             // Each graphic kind is stored with its own kind number after the position, then its
             // bytes in hex: "BM12" becomes 424d3132.
             TestGraphic bitmap(TGraphicKind::gkBitmap, "BM12");
             TestGraphic icon(TGraphicKind::gkIcon, "\x01");
             TestGraphic metafile(TGraphicKind::gkMetafile, "\x01\x02");
             TestGraphic other(TGraphicKind::gkOther, "png");
             f.Draw(5, 6, &bitmap);
             f.Draw(7, 8, &icon);
             f.StretchDraw(Rect(0, 0, 100, 50), &metafile);
             f.StretchDraw(Rect(1, 1, 2, 2), &other);
             f.ShadeRect(Rect(0, 0, 10, 10), spMedium);
             f.SetBkColor(clSilver);
             // This colour keeps its high bit, so it dumps as a negative number.
             f.SetBkColor(clBtnFace);
             f.TextJustify(Rect(0, 0, 200, 20), 0, 15, QStringLiteral("justified text"), true, Rect(0, 0, 200, 100));
             TMemoryStream bmp;
             FillStream(bmp, "BMxx");
             f.DrawBitmap(7, 8, bmp);
             f.StretchDrawBitmap(Rect(0, 0, 40, 30), bmp);
             TMemoryStream rtf;
             FillStream(rtf, QByteArray(1000, 'r'));
             rtf.SetPosition(500);  // recorded from its start whatever its position
             f.RtfDraw(Rect(0, 0, 300, 100), rtf, 0, -1, true);
             f.DrawCheckBox(Rect(0, 0, 12, 12), kcsCheck, clGreen, 2);
             f.DrawShapeType(dtPie, 1, 2, 3, 4, 5, 6, 7, 8);
             // Shape coordinates such as 100000 go past the 16-bit range and are still accepted,
             // unlike the Textout or Rectangle fields refused further down.
             f.DrawShapeType(dtArc, 100000, -100000, 0, 0, 0, 0, 40000, -40000);
             f.PolyDrawType(ptPolyLine, {{0, 0}, {100000, -5}, {3, 4}});
             // An empty point list is still recorded, with no points after the type.
             f.PolyDrawType(ptPolygon, {});
             f.Print3of9Barcode(10, 20, 200, 50, 2, 5, false, true, QStringLiteral("CODE39"));
             f.Print2of5Barcode(1, 2, 3, 4, 10, 30, true, false, QStringLiteral("12345"));
             // Printer info is written in place, as its own record inside the page.
             f.WritePrinterInfo(printerInfo);
             // Changing orientation before NewPage puts the landscape setup in front of the second
             // PageStart, not into the first page.
             f.KivPrinterSetup().SetOrientation(2);
             // After the new PageStart, the current font, pen and brush are selected again, so
             // page 2 also carries them when played alone.
             f.NewPage();
             f.Textout(0, 0, QStringLiteral("page 2"));
         },
         {
             "Select 0 " + ArialBoldText,
             "Select 1 " + BlueDashText,
             "Select 2 " + YellowCrossText,
             "SetTextAlign 30",
             "Textout 10 20 \"Hello\"",
             "MoveTo -5 7",
             "LineTo 300 400",
             "PTextout 1 2 \"abc\"",
             "ExtTextout 3 4 6 [0 0 50 20] \"xy\"",
             "TextRect [1 2 3 4] 5 6 \"tr\"",
             "FillRect [10 10 20 20]",
             "Rectangle 1 2 3 4",
             "RoundRect 1 2 3 4 5 6",
             "Ellipse 7 8 9 10",
             "Draw 5 6 1 424d3132",
             "Draw 7 8 0 01",
             "StretchDraw [0 0 100 50] 2 0102",
             "StretchDraw [1 1 2 2] 3 706e67",
             "ShadeRect [0 0 10 10] 4",
             "SetBkColor 12632256",
             "SetBkColor -2147483633",
             "TextJustify [0 0 200 20] 0 15 \"justified text\" 1 [0 0 200 100]",
             "DrawBitmap 7 8 424d7878",
             "StretchDrawBitmap [0 0 40 30] 424d7878",
             "RtfDraw 1025 [0 0 300 100] 1 0 -1 " + QString::fromLatin1(QByteArray(1000, 'r').toHex()),
             "DrawCheckBox [0 0 12 12] 1 32768 2",
             "DrawShapeType 2 1 2 3 4 5 6 7 8",
             "DrawShapeType 0 100000 -100000 0 0 0 0 40000 -40000",
             "PolyDrawType 1 (0,0) (100000,-5) (3,4)",
             "PolyDrawType 0",
             "Barcode39 10 20 200 50 2 5 0 1 \"CODE39\"",
             "Barcode25 1 2 3 4 10 30 1 0 \"12345\"",
             printerInfoLine,
             "PageEnd",
             landscapeLine,
             "PageStart",
             "Select 0 " + ArialBoldText,
             "Select 1 " + BlueDashText,
             "Select 2 " + YellowCrossText,
             "Textout 0 0 \"page 2\"",
         }},
        {"empty texts",
         [](TKivKivFile& f) {
             // Empty and null texts with count zero are accepted and dump as empty strings.
             f.Textout(0, 0, QString());
             f.PTextout(0, 0, nullptr, 0);
             f.ExtTextout(0, 0, 0, Rect(0, 0, 0, 0), nullptr, 0);
             f.TextRect(Rect(0, 0, 1, 1), 0, 0, QString());
             f.TextJustify(Rect(0, 0, 1, 1), 0, 0, QString(), false, Rect(0, 0, 1, 1));
             f.Print3of9Barcode(0, 0, 0, 0, 0, 0, false, false, QString());
         },
         {
             "Textout 0 0 \"\"",
             "PTextout 0 0 \"\"",
             "ExtTextout 0 0 0 [0 0 0 0] \"\"",
             "TextRect [0 0 1 1] 0 0 \"\"",
             "TextJustify [0 0 1 1] 0 0 \"\" 0 [0 0 1 1]",
             "Barcode39 0 0 0 0 0 0 0 0 \"\"",
         }},
        {"boundary coordinates",
         [](TKivKivFile& f) {
             // The 16-bit limits -32768 and 32767 are accepted unchanged.
             f.Textout(-32768, 32767, QStringLiteral("b"));
             f.Rectangle(-32768, -32768, 32767, 32767);
             f.FillRect(Rect(-32768, 32767, 32767, -32768));
             f.DrawCheckBox(Rect(0, 0, 1, 1), kcsCross, clBlack, 32767);
             f.Print2of5Barcode(-32768, 32767, 32767, -32768, 32767, -32768, false, false, QStringLiteral("0"));
         },
         {
             "Textout -32768 32767 \"b\"",
             "Rectangle -32768 -32768 32767 32767",
             "FillRect [-32768 32767 32767 -32768]",
             "DrawCheckBox [0 0 1 1] 0 0 32767",
             "Barcode25 -32768 32767 32767 -32768 32767 -32768 0 0 \"0\"",
         }},
        {"non-BMP characters",
         [&](TKivKivFile& f) {
             TFont font;
             font.SetName(QString::fromUtf8("Schrift\u00e4 \U0001F600"));
             font.SetSize(12);
             font.SetColor(clBlack);
             f.SetFont(font);
             f.Textout(0, 0, nonBmp);
             // The count is in UTF-16 units, so the surrogate pair counts as two.
             f.PTextout(0, 0, reinterpret_cast<const char16_t*>(nonBmp.utf16()), int32_t(nonBmp.size()));
             f.Print3of9Barcode(0, 0, 1, 1, 1, 1, false, false, nonBmp);
         },
         {
             QString::fromUtf8("Select 0 font \"Schrift\u00e4 \U0001F600\" 12 c=0 w=400 i=0 u=0 s=0 e=0 cs=1 pf=0"),
             "Textout 0 0 \"" + nonBmp + "\"",
             "PTextout 0 0 \"" + nonBmp + "\"",
             "Barcode39 0 0 1 1 1 1 0 0 \"" + nonBmp + "\"",
         }},
        {"several pages, re-selection and reuse",
         [](TKivKivFile& f) {
             f.SetFont(ArialBold());
             f.SetBrush(YellowCross());
             // Object numbers follow first use: font 0, brush 1, then pen 2 on the next page.
             f.NewPage();
             f.SetPen(BlueDash());
             f.NewPage();
             // Selecting an object that is already current still writes a Select record.
             f.SetFont(ArialBold());
             TFont other = ArialBold();
             other.SetSize(12);
             // A changed size makes a new entry, 3, and entry 0 is not altered.
             f.SetFont(other);
             f.NewPage();
         },
         {
             "Select 0 " + ArialBoldText,
             "Select 1 " + YellowCrossText,
             "PageEnd",
             DefaultSetupLine(),
             "PageStart",
             "Select 0 " + ArialBoldText,
             "Select 1 " + YellowCrossText,
             "Select 2 " + BlueDashText,
             "PageEnd",
             DefaultSetupLine(),
             "PageStart",
             "Select 0 " + ArialBoldText,
             "Select 2 " + BlueDashText,
             "Select 1 " + YellowCrossText,
             "Select 0 " + ArialBoldText,
             "Select 3 font \"Arial\" 12 c=255 w=700 i=0 u=0 s=0 e=0 cs=1 pf=0",
             "PageEnd",
             DefaultSetupLine(),
             "PageStart",
             "Select 3 font \"Arial\" 12 c=255 w=700 i=0 u=0 s=0 e=0 cs=1 pf=0",
             "Select 2 " + BlueDashText,
             "Select 1 " + YellowCrossText,
         }},
    };

    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        TKivKivFile recorded;
        // The description must come back unchanged after loading.
        recorded.SetDescription(QString::fromLatin1(c.name));
        recorded.BeginDoc();
        c.record(recorded);
        recorded.EndDoc();
        QStringList expected;
        // The dump always starts with the first page's default setup and PageStart, and it ends
        // with the PageEnd that EndDoc writes.
        expected << DefaultSetupLine() << "PageStart" << c.expected << "PageEnd";
        EXPECT_EQ(Dump(recorded), expected);

        const QByteArray first = Saved(recorded);
        TKivKivFile loaded;
        LoadBytes(loaded, first);
        EXPECT_EQ(Dump(loaded), expected);
        EXPECT_EQ(loaded.PageCount(), recorded.PageCount());
        EXPECT_EQ(loaded.ObjectCount(), recorded.ObjectCount());
        EXPECT_EQ(loaded.Description(), QString::fromLatin1(c.name));
        // Saving the loaded file must give the same bytes again, so loading neither loses nor
        // reorders anything.
        EXPECT_EQ(Saved(loaded), first);
        // what was loaded plays as what was recorded
        for (const int zoom : {100, 50, 250}) {
            // Playback at 600 dpi and three zoom levels; a non-empty call list shows that
            // something was actually played.
            const QStringList played = PlayedCalls(loaded, 600, zoom);
            EXPECT_FALSE(played.isEmpty());
            EXPECT_EQ(played, PlayedCalls(recorded, 600, zoom)) << "zoom " << zoom;
        }
    }
}

TEST(PageFileRecorder, OneEmptyPageIsExactlyTheseBytes)
{
    TKivKivFile f;
    f.SetPixelsPerInchX(96);
    f.SetPixelsPerInchY(120);
    f.SetDescription(QStringLiteral("Hello"));
    f.BeginDoc();
    f.EndDoc();
    // One setup block, used twice in the expected bytes with different values after each copy.
    const QByteArray block = Bytes().u16(101).i32(16).i16(0).i16(1).i16(1).i16(1).i16(6).i16(1).i16(9).i16(1).data;
    Bytes expected;
    // The description Hello goes into the header as UTF-16 text.
    expected.raw("KIV").i32(101071).f32(5.0f).i32(217 + 10 + 22 + 4 + 4).utf16(QStringLiteral("Hello"), 101);
    // The pixels per inch set above, 96 and 120, follow here in that order.
    expected.i32(1).u16(0).u16(96).u16(120);
    expected.raw(block).i32(0).i32(0);
    expected.raw(block).u16(5).u16(6);
    EXPECT_EQ(Saved(f), expected.data);
}

TEST(PageFileRecorder, TextIsCountedInBytesOfUtf16)
{
    TKivKivFile f;
    f.BeginDoc();
    // Taking the size after BeginDoc leaves out the header, the first page's setup and PageStart.
    const int64_t start = f.Stream()->Size();
    f.Textout(1, 2, QStringLiteral("abc"));
    f.PTextout(1, 2, u"ab", 2);
    TMemoryStream all;
    all.CopyFrom(*f.Stream(), 0);
    const QByteArray records = BytesOf(all).mid(int(start));
    // Each record holds a 16-bit type, 16-bit x and y, a 32-bit little-endian length in bytes, and
    // then the UTF-16LE text: "abc" is 3 units, so its length is 06, and "ab" with count 2 gives
    // 04.
    EXPECT_EQ(records.toHex(' '),
              "15 00 01 00 02 00 06 00 00 00 61 00 62 00 63 00 "
              "19 00 01 00 02 00 04 00 00 00 61 00 62 00");
}

TEST(PageFileRecorder, ValuesOutsideTheFieldsAreRefusedWithoutTrace)
{
    struct Case {
        const char* name;
        std::function<void(TKivKivFile&)> record;
    };
    // 32768 points is one more than a signed 16-bit count can hold.
    std::vector<TPoint> tooMany(32768);
    TestGraphic bitmap(TGraphicKind::gkBitmap, "BM");
    // Each case passes one value just past its field's range, such as 32768, 40000, 70000 or
    // 99999, or else a bad text count or a null text with a nonzero count.
    const Case cases[] = {
        {"text x", [](TKivKivFile& f) { f.Textout(32768, 0, QStringLiteral("t")); }},
        {"move y", [](TKivKivFile& f) { f.MoveTo(0, -32769); }},
        {"rectangle x2", [](TKivKivFile& f) { f.Rectangle(0, 0, 40000, 0); }},
        {"fill rect bottom", [](TKivKivFile& f) { f.FillRect(Rect(0, 0, 0, 32768)); }},
        {"ext text rect", [](TKivKivFile& f) { f.ExtTextout(0, 0, 0, Rect(-40000, 0, 0, 0), u"x", 1); }},
        {"justify full rect", [](TKivKivFile& f) { f.TextJustify(Rect(0, 0, 1, 1), 0, 0, "t", true, Rect(0, 0, 0, 99999)); }},
        {"check box thickness", [](TKivKivFile& f) { f.DrawCheckBox(Rect(0, 0, 1, 1), kcsCheck, 0, 70000); }},
        {"bar code wide width", [](TKivKivFile& f) { f.Print3of9Barcode(0, 0, 1, 1, 1, 40000, false, false, "1"); }},
        {"too many points", [&](TKivKivFile& f) { f.PolyDrawType(ptPolygon, tooMany); }},
        {"draw x", [&](TKivKivFile& f) { f.Draw(40000, 0, &bitmap); }},
        {"negative text count", [](TKivKivFile& f) { f.PTextout(0, 0, u"x", -1); }},
        {"missing text", [](TKivKivFile& f) { f.PTextout(0, 0, nullptr, 3); }},
        {"font size", [](TKivKivFile& f) {
             TFont font;
             font.SetSize(70000);
             f.SetFont(font);
         }},
        {"pen width", [](TKivKivFile& f) {
             TPen pen;
             pen.SetWidth(70000);
             f.SetPen(pen);
         }},
        {"field writer", [](TKivKivFile& f) { f.WriteSmallInt(32768); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKivKivFile f;
        f.BeginDoc();
        // The size before the refused call; a failure must leave no partial bytes and no new
        // object entry.
        const int64_t size = f.Stream()->Size();
        EXPECT_THROW(c.record(f), EKivFileError);
        EXPECT_EQ(f.Stream()->Size(), size);
        EXPECT_EQ(f.ObjectCount(), 0);
        f.EndDoc();
        // After EndDoc the recording is only the bare first page, so nothing of the refused call
        // remains.
        EXPECT_EQ(Dump(f), (QStringList{DefaultSetupLine(), "PageStart", "PageEnd"}));
    }
}

TEST(PageFileRecorder, ObjectTableSharesEqualObjects)
{
    TKivKivFile f;
    f.BeginDoc();
    f.SetFont(ArialBold());
    // An equal font maps to the existing entry, so the count stays 1.
    f.SetFont(ArialBold());
    EXPECT_EQ(f.ObjectCount(), 1);

    TFont longName = ArialBold();
    // Font names are compared on their first 31 characters only: both names share those, so they
    // share entry 1, whose stored name is cut to 31.
    longName.SetName(QString(31, QLatin1Char('N')) + QStringLiteral("123456789"));
    TFont sameStart = ArialBold();
    sameStart.SetName(QString(31, QLatin1Char('N')) + QStringLiteral("xyz"));
    f.SetFont(longName);
    f.SetFont(sameStart);
    EXPECT_EQ(f.ObjectCount(), 2);
    EXPECT_EQ(f.Objects(1)->LogFont.NameText(), QString(31, QLatin1Char('N')));

    TFont lower = ArialBold();
    // Only the case differs, yet it makes a new entry, so the name comparison is case-sensitive.
    lower.SetName(QStringLiteral("arial"));
    f.SetFont(lower);
    EXPECT_EQ(f.ObjectCount(), 3);
    EXPECT_EQ(f.CurrFont(), 2);

    // fonts, pens and brushes share one numbering
    f.SetPen(BlueDash());
    EXPECT_EQ(f.CurrPen(), 3);
    f.SetBrush(YellowCross());
    f.SetBrush(YellowCross());
    EXPECT_EQ(f.CurrBrush(), 4);
    EXPECT_EQ(f.ObjectCount(), 5);
    f.EndDoc();
    const QStringList dump = Dump(f);
    // Every Set call writes a Select, even one that reuses an entry: entries 0 and 4 were each set
    // twice, and entry 1 was set by the two long names.
    EXPECT_EQ(dump.filter(QStringLiteral("Select 0 ")).size(), 2);
    EXPECT_EQ(dump.filter(QStringLiteral("Select 1 ")).size(), 2);
    EXPECT_EQ(dump.filter(QStringLiteral("Select 4 ")).size(), 2);
}

TEST(PageFileRecorder, ObjectTableStopsAt32767Entries)
{
    TKivKivFile f;
    f.BeginDoc();
    TPen pen;
    for (int i = 0; i < TKivKivFile::MaxObjects; ++i) {
        pen.SetColor(TColor(i));
        // Colour i makes pen i a new entry, so the loop fills indexes 0 up to MaxObjects - 1.
        f.SetPen(pen);
    }
    // 32766 is the last index, so MaxObjects is 32767, which the loaded count below confirms.
    EXPECT_EQ(f.CurrPen(), 32766);
    pen.SetColor(TColor(40000));
    const int64_t size = f.Stream()->Size();
    EXPECT_THROW(f.SetPen(pen), EKivFileError);
    EXPECT_EQ(f.Stream()->Size(), size);
    // Colour 5 matches the pen added at i = 5, so this finds entry 5 and needs no new one.
    pen.SetColor(TColor(5));
    f.SetPen(pen);  // an existing pen is still selected
    EXPECT_EQ(f.CurrPen(), 5);
    f.EndDoc();
    TKivKivFile loaded;
    LoadBytes(loaded, Saved(f));
    // The full table survives save and load.
    EXPECT_EQ(loaded.ObjectCount(), 32767);
}

TEST(PageFileRecorder, EmptyOrMissingGraphicRecordsNothing)
{
    TKivKivFile f;
    f.BeginDoc();
    const int64_t size = f.Stream()->Size();
    // A graphic with no bytes and a null graphic are both skipped, with no error and no record.
    TestGraphic empty(TGraphicKind::gkBitmap, QByteArray());
    f.Draw(0, 0, &empty);
    f.StretchDraw(Rect(0, 0, 1, 1), &empty);
    f.Draw(0, 0, nullptr);
    EXPECT_EQ(f.Stream()->Size(), size);
    f.EndDoc();
}

TEST(PageFileRecorder, UseOutsideARecordingIsAClearError)
{
    const std::vector<std::pair<const char*, std::function<void(TKivKivFile&)>>> uses = {
        {"Textout", [](TKivKivFile& f) { f.Textout(0, 0, "x"); }},
        {"SetFont", [](TKivKivFile& f) { f.SetFont(TFont()); }},
        {"SetPen", [](TKivKivFile& f) { f.SetPen(TPen()); }},
        {"SetBrush", [](TKivKivFile& f) { f.SetBrush(TBrush()); }},
        {"NewPage", [](TKivKivFile& f) { f.NewPage(); }},
        {"EndDoc", [](TKivKivFile& f) { f.EndDoc(); }},
        {"WritePrinterInfo", [](TKivKivFile& f) { f.WritePrinterInfo(TKivFilePrinterInfo()); }},
    };
    // New, cleared and ended files have no recording in progress, so each use must fail with the
    // same message.
    const std::vector<std::pair<const char*, std::function<void(TKivKivFile&)>>> states = {
        {"new", [](TKivKivFile&) {}},
        {"cleared", [](TKivKivFile& f) {
             f.BeginDoc();
             f.Clear();
         }},
        {"ended", [](TKivKivFile& f) {
             f.BeginDoc();
             f.EndDoc();
         }},
    };
    for (const auto& [stateName, enter] : states) {
        for (const auto& [useName, use] : uses) {
            SCOPED_TRACE(std::string(stateName) + " " + useName);
            TKivKivFile f;
            enter(f);
            try {
                use(f);
                // Reached only if the use did not throw.
                ADD_FAILURE() << "no error";
            } catch (const EKivFileError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("No KIV file recording in progress"));
            }
        }
    }
    TKivKivFile empty;
    // A file that never recorded has no stream, so raw field access, saving and reading a setup
    // from it all throw, and the failed save leaves out empty.
    EXPECT_THROW(empty.ReadType(), EKivFileError);
    EXPECT_THROW(empty.WriteWord(1), EKivFileError);
    TMemoryStream out;
    EXPECT_THROW(empty.SaveToStream(out), EKivFileError);
    EXPECT_EQ(out.Size(), 0);
    TKivPrinterSetup setup;
    EXPECT_THROW(setup.ReadFromKivFile(empty), EKivFileError);
}

TEST(PageFileRecorder, SavingWhileRecordingIsRefused)
{
    QTemporaryDir dir;
    TKivKivFile f;
    f.BeginDoc();
    TMemoryStream out;
    EXPECT_THROW(f.SaveToStream(out), EKivFileError);
    EXPECT_EQ(out.Size(), 0);
    const QString name = dir.filePath(QStringLiteral("x.kiv"));
    // No file is created, and the recording goes on.
    EXPECT_THROW(f.SaveToFile(name), EKivFileError);
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_TRUE(f.Running());
}

TEST(PageFileRecorder, EndDocWithoutFileRestoresTheStartSetup)
{
    TKivKivFile f;
    // Copies set before BeginDoc belong to the start setup.
    f.KivPrinterSetup().SetCopies(2);
    f.BeginDoc();
    f.KivPrinterSetup().SetOrientation(2);
    f.NewPage();
    f.EndDoc();
    // With no file to write, EndDoc restores the setup from BeginDoc: orientation is back to 1,
    // and copies is still 2.
    EXPECT_EQ(f.KivPrinterSetup().Orientation(), 1);
    EXPECT_EQ(f.KivPrinterSetup().Copies(), 2);
    EXPECT_FALSE(f.Running());
    EXPECT_EQ(f.PercentDone(), 100.0f);
}

TEST(PageFileRecorder, EndDocWritesTheFileWithTheStartSetup)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("report.kiv"));
    TKivKivFile f;
    f.SetCreateFile(true);
    f.SetFileName(name);
    f.BeginDoc();
    f.Textout(1, 1, QStringLiteral("x"));
    f.KivPrinterSetup().SetOrientation(2);
    f.NewPage();
    f.EndDoc();
    EXPECT_EQ(f.KivPrinterSetup().Orientation(), 2);  // as the last page left it
    // Only the named file is in the directory, with nothing else left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.kiv")});
    TKivKivFile loaded;
    loaded.LoadFromFile(name);
    // The saved file carries the start setup, orientation 1, not the last page's 2.
    EXPECT_EQ(loaded.KivPrinterSetup().Orientation(), 1);
    EXPECT_EQ(Dump(loaded), Dump(f));
}

TEST(PageFileRecorder, FailedWriteAtEndDocKeepsTheRecording)
{
    QTemporaryDir dir;
    TKivKivFile f;
    f.SetCreateFile(true);
    // The parent directory does not exist, so the write at EndDoc fails.
    f.SetFileName(dir.filePath(QStringLiteral("missing/report.kiv")));
    f.BeginDoc();
    f.Textout(1, 1, QStringLiteral("kept"));
    f.NewPage();
    EXPECT_THROW(f.EndDoc(), EFileError);
    // The recording still ended with both pages, and no file, hidden or not, was left behind.
    EXPECT_FALSE(f.Running());
    EXPECT_EQ(f.PageCount(), 2);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // the complete recording can still be saved
    TKivKivFile copy;
    LoadBytes(copy, Saved(f));
    EXPECT_TRUE(Dump(copy).contains(QStringLiteral("Textout 1 1 \"kept\"")));
    // The last record is PageEnd, so EndDoc closed the page before the write failed.
    EXPECT_EQ(Dump(copy).last(), QStringLiteral("PageEnd"));

    // a directory in the way: refused, and left as it was
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.kiv")));
    // A directory with the target name makes the save fail.
    EXPECT_THROW(f.SaveToFile(dir.filePath(QStringLiteral("taken.kiv"))), EFileError);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("taken.kiv"))).isDir());
}

TEST(PageFileRecorder, SaveToFileReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.kiv"));
    {
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old file is longer than the new one, so equal contents below show that it was
        // replaced, not partly overwritten.
        old.write(QByteArray(5000, 'z'));
    }
    TKivKivFile f;
    f.BeginDoc();
    f.EndDoc();
    f.SaveToFile(name);
    QFile written(name);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), Saved(f));
}

TEST(PageFileRecorder, SaveToStreamWorksFromTheStreamPosition)
{
    TKivKivFile f;
    f.SetDescription(QStringLiteral("offset"));
    f.BeginDoc();
    f.Textout(3, 4, QStringLiteral("t"));
    f.EndDoc();
    const QByteArray alone = Saved(f);

    TMemoryStream s;
    SetBytes(s, QByteArray("0123456789"));
    // Writing starts at the stream's position, here after ten existing bytes, which stay
    // untouched.
    s.Seek(0, TSeekOrigin::soEnd);
    f.SaveToStream(s);
    const QByteArray all = BytesOf(s);
    EXPECT_EQ(all.left(10), QByteArray("0123456789"));
    EXPECT_EQ(all.mid(10), alone);

    // Loading also reads from the stream's position, so the bytes saved at offset 10 load as a
    // file of their own.
    s.SetPosition(10);
    TKivKivFile loaded;
    loaded.LoadFromStream(s);
    EXPECT_EQ(Dump(loaded), Dump(f));
}

TEST(PageFileRecorder, UserStreamIsCopiedWholeAndKept)
{
    TKivKivFile f;
    f.BeginDoc();
    TMemoryStream user;
    SetBytes(user, QByteArray("application data"));
    user.SetPosition(5);
    // The whole user stream is copied from its start, and the source's position stays at 5.
    f.SetUserStream(user);
    EXPECT_EQ(user.Position(), 5);
    EXPECT_EQ(BytesOf(f.UserStream()), QByteArray("application data"));
    f.EndDoc();
    TKivKivFile loaded;
    LoadBytes(loaded, Saved(f));
    EXPECT_EQ(BytesOf(loaded.UserStream()), QByteArray("application data"));
    // a new recording starts without it
    loaded.BeginDoc();
    EXPECT_EQ(loaded.UserStream().Size(), 0);
}

TEST(PageFileRecorder, PagePrinterSetupIsClampedToCompletePages)
{
    TKivKivFile f;
    f.BeginDoc();
    TKivPrinterSetup kps;
    // With only the open first page, no page is complete, so the call returns false.
    EXPECT_FALSE(f.GetPagePrinterInfo(kps, 1));  // the only page is still open
    for (int page = 2; page <= 5; ++page) {
        // Each page's setup is written as the page starts, so page p gets copies p for p from 2 to
        // 5, and page 1 keeps the default of 1.
        f.KivPrinterSetup().SetCopies(page);
        f.NewPage();
        if (page == 3) {
            const int64_t pos = f.Stream()->Position();
            TKivPrinterSetup during;
            // Pages 1 and 2 are complete here, so page 9 is clamped to page 2 and copies is 2; the
            // stream position is the same afterwards.
            EXPECT_TRUE(f.GetPagePrinterInfo(during, 9));
            EXPECT_EQ(during.Copies(), 2);
            EXPECT_EQ(f.Stream()->Position(), pos);
        }
    }
    f.EndDoc();
    struct Case {
        int page;
        int copies;
    };
    // Pages above the count clamp to page 5, and pages below 1 clamp to page 1.
    for (const Case c : {Case{7, 5}, Case{5, 5}, Case{0, 1}, Case{-3, 1}, Case{3, 3}}) {
        TKivPrinterSetup s;
        EXPECT_TRUE(f.GetPagePrinterInfo(s, c.page));
        EXPECT_EQ(s.Copies(), c.copies) << "page " << c.page;
    }

    TKivKivFile empty;
    empty.KivPrinterSetup().SetCopies(9);
    TKivPrinterSetup s;
    // Without any recording the call fails, yet it fills s from the file's own setup, so copies is
    // 9.
    EXPECT_FALSE(empty.GetPagePrinterInfo(s, 1));
    EXPECT_EQ(s.Copies(), 9);
}

TEST(PageFileRecorder, PageSizeInRecordedPixels)
{
    TKivKivFile f;
    f.SetPixelsPerInchX(96);
    f.SetPixelsPerInchY(72);
    // 816 / 96 is 8.5 and 792 / 72 is 11, so the page measures 8.5 by 11 inches in recorded
    // pixels.
    EXPECT_EQ(f.PageWidth(), 816);
    EXPECT_EQ(f.PageHeight(), 792);
    // 0 and 65536 are outside the allowed pixels-per-inch range and are refused.
    EXPECT_THROW(f.SetPixelsPerInchX(0), EKivFileError);
    EXPECT_THROW(f.SetPixelsPerInchY(65536), EKivFileError);
}

namespace {

// Target that logs which Load method a sender calls, with the sender's class name or the page
// numbers; every other method does nothing.
class CallLog : public TKivFile {
public:
    QStringList calls;
    void LoadKivFile(TKivFile& k) override { calls << QStringLiteral("file %1").arg(k.ClassName()); }
    void LoadPage(TKivFile&, int page) override { calls << QStringLiteral("page %1").arg(page); }
    void LoadPages(TKivFile&, int a, int b) override { calls << QStringLiteral("pages %1 %2").arg(a).arg(b); }
    void LoadFromFile(const QString&) override {}
    void LoadFromStream(TStream&) override {}
    void Send(TKivFile&) override {}
    void SendPage(TKivFile&, int) override {}
    void SendPages(TKivFile&, int, int) override {}
    void SaveToFile(const QString&) override {}
    void SaveToStream(TStream&) override {}
    void PlayPage(HDC, int) override {}
};

} // namespace

TEST(PageFileRecorder, SendCallsTheTargetWithTheSource)
{
    TKivKivFile f;
    CallLog target;
    // Send, SendPage and SendPages each call the target's matching Load method, with f as the
    // source.
    f.Send(target);
    f.SendPage(target, 3);
    f.SendPages(target, 2, 4);
    EXPECT_EQ(target.calls, (QStringList{"file TKivKivFile", "page 3", "pages 2 4"}));
    // a page file is no target
    TKivKivFile other;
    // Used as a send target, a page file gets no stream, so it stays without one.
    other.Send(f);
    EXPECT_EQ(f.Stream(), nullptr);
}

TEST(PageFileRecorder, AnEmptyFilePlaysNothing)
{
    TKivKivFile f;
    // Playing with no recording, a null device and a PageStart record does nothing and throws
    // nothing.
    EXPECT_NO_THROW(f.PlayPage(nullptr, 1));
    EXPECT_NO_THROW(f.PlayRecord(krPageStart, nullptr));
}

TEST(PageFileRecorder, ObjectEntriesMakeTheirPlatformObjects)
{
    TKivKivFile f;
    f.BeginDoc();
    TFont font = ArialBold();
    font.SetStyle(fsBold | fsItalic | fsUnderline);
    f.SetFont(font);
    f.SetPen(BlueDash());
    f.SetBrush(YellowCross());
    f.EndDoc();
    TKivKivFileObject* fo = f.Objects(0);
    // CreateObject builds a platform font, pen or brush from the stored entry for the given
    // resolution.
    fo->CreateObject(600);
    ASSERT_TRUE(fo->Font);
    EXPECT_EQ(fo->Font->Name(), QStringLiteral("Arial"));
    // The height is minus the point size scaled to 600 dpi: MulDiv(10, 600, 72) rounds 83.33 to
    // 83, giving -83.
    EXPECT_EQ(fo->Font->Height(), -MulDiv(10, 600, 72));
    EXPECT_EQ(fo->Font->Size(), 10);
    EXPECT_EQ(fo->Font->Style(), TFontStyles(fsBold | fsItalic | fsUnderline));
    EXPECT_EQ(fo->Font->Color(), clRed);
    TKivKivFileObject* po = f.Objects(1);
    po->CreateObject(600);
    ASSERT_TRUE(po->Pen);
    EXPECT_EQ(*po->Pen, BlueDash());
    TKivKivFileObject* bo = f.Objects(2);
    bo->CreateObject(600);
    ASSERT_TRUE(bo->Brush);
    EXPECT_EQ(*bo->Brush, YellowCross());
    for (TKivKivFileObject* o : {fo, po, bo}) {
        // DeleteObject frees the platform object but keeps the stored entry.
        o->DeleteObject();
        EXPECT_FALSE(o->Font || o->Pen || o->Brush);
    }
    EXPECT_EQ(fo->LogFont.NameText(), QStringLiteral("Arial"));  // the record stays
}
