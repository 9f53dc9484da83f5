// The RTF writer on its own: escaping, header, font groups and how the
// document replaces its file.
#include "RtfTestUtil.h"

#include "platform/rtl/Exceptions.h"
#include "report/PSetup.h"
#include "report/ZeqRtf.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>

using namespace kiv;
using namespace kivtest;

namespace {

QString Body(const QByteArray& doc)
{
    // The body starts with the first paragraph.
    const qsizetype at = doc.indexOf("\\pard");
    return at < 0 ? QString() : QString::fromLatin1(doc.mid(at));
}

void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TFont MakeFont(const QString& name, int size, TFontStyles style = 0, TFontPitch pitch = TFontPitch::fpDefault)
{
    TFont f;
    f.SetName(name);
    f.SetSize(size);
    f.SetStyle(style);
    f.SetPitch(pitch);
    return f;
}

} // namespace

TEST(RtfWriter, EscapesTextSoItStaysText)
{
    struct Case { QString text; QString rtf; };
    const Case cases[] = {
        {QStringLiteral("plain 123"), QStringLiteral("plain 123")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\\\b")},
        {QStringLiteral("{x}"), QStringLiteral("\\{x\\}")},
        {QStringLiteral("\\par}{\\rtf1"), QStringLiteral("\\\\par\\}\\{\\\\rtf1")},
        {QStringLiteral("a\tb"), QStringLiteral("a\\tab b")},
        {QStringLiteral("l1\r\nl2"), QStringLiteral("l1\\line l2")},
        {QStringLiteral("bell\x07."), QStringLiteral("bell.")},
        {QString::fromUtf8("Zo\u00eb"), QStringLiteral("Zo\\u235\\'eb")},
        {QString::fromUtf8("\u20ac"), QStringLiteral("\\u8364?")},
        {QString::fromUtf8("\u65e5"), QStringLiteral("\\u26085?")},
        {QString::fromUtf8("\U0001F600"), QStringLiteral("\\u-10179?\\u-8704?")},
        {QString(QChar(0xD800)) + QLatin1Char('x'), QStringLiteral("\\u-3?x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ZeqRtfEscape(c.text), c.rtf);
        // Whatever the text, it reads back as itself (lone halves excepted).
        if (!c.text.contains(QChar(0xD800)) && !c.text.contains(QChar(7))) {
            EXPECT_EQ(RtfParagraphs(ZeqRtfEscape(c.text).toLatin1()).join(QString()),
                      QString(c.text).remove(QLatin1Char('\r')));
        }
    }
}

// Paper, margins and orientation of the header follow the page setup in its
// units; "use current" writes the size the run read from the printer.
TEST(RtfWriter, HeaderFollowsThePageSetup)
{
    struct Case {
        const char* name;
        TZeqUnits units;
        TZeqPaperSize size;
        TZeqPaperOrientation orientation;
        double width, height, margin;
        QString words;  // what follows the font table
    };
    const Case cases[] = {
        {"A4 landscape in mm", unitMiliMeters, psA4, poLandscape, 297, 210, 10,
         QStringLiteral("\\paperw16838\\paperh11906\\psz9\\margl567\\margr567\\margt567\\margb567\\landscape ")},
        {"custom in inches", unitInches, psCustom, poPortrait, 8.5, 11, 0.5,
         QStringLiteral("\\paperw12240\\paperh15840\\psz256\\margl720\\margr720\\margt720\\margb720 ")},
        {"current paper in cm", unitCentiMeters, psUseCurrent, poPortrait, 20, 30, 1,
         QStringLiteral("\\paperw11339\\paperh17008\\margl567\\margr567\\margt567\\margb567 ")},
        {"no margins", unitInches, psLetter, poPortrait, 8.5, 11, 0,
         QStringLiteral("\\paperw12240\\paperh15840\\psz1\\margl0\\margr0\\margt0\\margb0 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("h.rtf"));
        {
            TZeqPageSetup ps;
            ps.SetUnits(c.units);
            ps.SetOrientation(c.orientation);
            ps.SetSize(c.size);
            ps.SetWidth(c.width);
            ps.SetHeight(c.height);
            ps.SetLeftMargin(c.margin);
            ps.SetRightMargin(c.margin);
            ps.SetTopMargin(c.margin);
            ps.SetBottomMargin(c.margin);
            ps.WriteToKPS();
            TZeqRtfFile rtf(name);
            rtf.SetPageSetup(ps);
            rtf.Finish();
        }
        QByteArray written = ReadAll(name);
        // the printer's own paper code depends on the machine's queue
        if (c.size == psUseCurrent)
            written = QString::fromLatin1(written).remove(QRegularExpression(QStringLiteral("\\\\psz\\d+"))).toLatin1();
        EXPECT_EQ(written, QByteArray("{\\rtf1\\ansi {\\fonttbl{\\f1\\fnil\\fcharset0\\fprq0 Liberation Sans{\\*\\falt MS Sans Serif};}}") +
                                     c.words.toLatin1() + "\\pard\\plain \\plain\\f1\\fs16 }")
            << written.toStdString();
    }
}

// A font opens a group of its own only when it changes; fonts of one face
// share an entry of the table; every font's words start from plain text.
TEST(RtfWriter, FontGroupsAndTable)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("f.rtf"));
    {
        TZeqRtfFile rtf(name);
        const TFont arial10 = MakeFont(QStringLiteral("Arial"), 10);
        rtf.SetFont(arial10);
        rtf.TextOut(QStringLiteral("a"));
        rtf.SetFont(arial10);
        rtf.TextOut(QStringLiteral("b"));
        rtf.SetFont(MakeFont(QStringLiteral("Arial"), 12, fsBold | fsItalic | fsUnderline));
        rtf.TextOut(QStringLiteral("c"));
        rtf.SetFont(MakeFont(QStringLiteral("Arial"), 12));
        rtf.TextOut(QStringLiteral("d"));
        rtf.SetFont(MakeFont(QStringLiteral("Courier New"), 9, 0, TFontPitch::fpFixed));
        rtf.TextOut(QStringLiteral("e"));
        rtf.NewParagraph();
        rtf.ParagraphDefault();
        rtf.SetFont(MakeFont(QStringLiteral("Courier New"), 9, 0, TFontPitch::fpFixed));
        rtf.TextOut(QStringLiteral("f"));
        EXPECT_EQ(rtf.FontList().size(), 3u);
    }
    const QByteArray doc = ReadAll(name);
    EXPECT_TRUE(doc.startsWith("{\\rtf1\\ansi {\\fonttbl{\\f1\\fnil\\fcharset0\\fprq0 Liberation Sans{\\*\\falt MS Sans Serif};}"
                               "{\\f2\\fnil\\fcharset0\\fprq0 Liberation Sans{\\*\\falt Arial};}"
                               "{\\f3\\fnil\\fcharset0\\fprq1 Liberation Mono{\\*\\falt Courier New};}}"))
        << doc.toStdString();
    EXPECT_EQ(Body(doc), QStringLiteral("\\pard\\plain \\plain\\f1\\fs16 "
                                        "{\\plain\\f2\\fs20 ab}{\\plain\\f2\\fs24\\b\\i\\ul c}{\\plain\\f2\\fs24 d}"
                                        "{\\plain\\f3\\fs18 e\\par }\\pard\\plain\\f1\\fs16 {\\plain\\f3\\fs18 f}}"));
}

// The font table names the face the pages print with when the form's own is
// not on the system, and keeps the own face as the alternate; a face that is
// installed stays as it is.
TEST(RtfWriter, FontTableNamesTheFaceThePagesPrintWith)
{
    struct Case { const char* face; const char* entry; };
    const Case cases[] = {
        {"MS Sans Serif", "Liberation Sans{\\*\\falt MS Sans Serif};"},
        {"Times New Roman", "Liberation Serif{\\*\\falt Times New Roman};"},
        {"No Such Face", "DejaVu Sans{\\*\\falt No Such Face};"},
        {"Odd;{Face}", "DejaVu Sans{\\*\\falt Odd\\{Face\\}};"},
        {"Liberation Serif", "Liberation Serif;"},
        {"DejaVu Sans Mono", "DejaVu Sans Mono;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("t.rtf"));
        {
            TZeqRtfFile rtf(name);
            rtf.SetFont(MakeFont(QString::fromLatin1(c.face), 10));
            rtf.TextOut(QStringLiteral("x"));
        }
        const QByteArray doc = ReadAll(name);
        EXPECT_TRUE(doc.contains(QByteArray("\\fnil\\fcharset0\\fprq0 ") + c.entry + "}")) << doc.toStdString();
        EXPECT_EQ(RtfParagraphs(doc), QStringList({"x"}));
    }
}

// The page header goes into the header every page repeats and its height
// onto the top margin; the page footer into the footer every page repeats,
// in the room kept onto the bottom margin, its page number and count as
// fields; each row is exactly as high as it is given.
TEST(RtfWriter, PageHeaderAndFooterKeepThePagesZones)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("z.rtf"));
    {
        TZeqPageSetup ps;
        ps.SetUnits(unitInches);
        ps.SetSize(psLetter);
        ps.SetWidth(8.5);
        ps.SetHeight(11);
        for (auto set : {&TZeqPageSetup::SetLeftMargin, &TZeqPageSetup::SetRightMargin, &TZeqPageSetup::SetTopMargin,
                         &TZeqPageSetup::SetBottomMargin})
            (ps.*set)(0.5);
        ps.WriteToKPS();
        TZeqRtfFile rtf(name);
        rtf.SetPageSetup(ps);
        rtf.SetFootRoom(360);
        rtf.StartHeader();
        for (const char* text : {"Title", "Heading"}) {
            rtf.ParagraphDefault();
            rtf.RowHeight(330);
            rtf.SetFont(MakeFont(QStringLiteral("Liberation Sans"), 8, fsBold));
            rtf.TextOut(QString::fromLatin1(text));
            rtf.NewParagraph();
        }
        rtf.EndHeader();
        EXPECT_EQ(rtf.HeaderHeight(), 660);
        rtf.ParagraphDefault();
        rtf.RowHeight(0);
        rtf.RowHeight(300);
        rtf.TextOut(QStringLiteral("Body"));
        rtf.NewParagraph();
        rtf.StartFooter();
        rtf.ParagraphDefault();
        rtf.RowHeight(360);
        rtf.TextOut(QStringLiteral("Page %1 of %2").arg(ZeqRtfPageNumberText(), ZeqRtfPageCountText()));
        rtf.NewParagraph();
        rtf.EndFooter();
    }
    const QByteArray doc = ReadAll(name);
    EXPECT_TRUE(doc.contains("\\psz1\\margl720\\margr720\\margt1380\\margb1080\\headery720\\footery720 {\\header \\pard\\plain\\f1\\fs16 "
                             "\\sl-330\\slmult0 {\\plain\\f2\\fs16\\b Title\\par }\\pard"))
        << doc.toStdString();
    EXPECT_TRUE(doc.contains("{\\footer \\pard\\plain\\f1\\fs16 \\sl-360\\slmult0 Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} "
                             "of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par }"))
        << doc.toStdString();
    EXPECT_EQ(Body(doc.mid(doc.indexOf("}\\pard\\plain ") + 1)).toStdString(),
              QStringLiteral("\\pard\\plain \\plain\\f1\\fs16 \\pard\\plain\\f1\\fs16 \\sl-300\\slmult0 Body\\par }").toStdString());
    EXPECT_EQ(doc.count('{'), doc.count('}'));
}

// Pages break where the report breaks them: a page whose header and footer
// are those of the page before goes on after \page, one with other values
// starts a section with its own header and footer. A break inside a band
// falls before the row its continuation starts with, that row as much
// higher as a continued band is; rows written before the band's (a band
// repeated on the new page) follow the break.
TEST(RtfWriter, PagesBreakWhereTheReportDoes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("p.rtf"));
    {
        TZeqRtfFile rtf(name);
        auto zones = [&rtf](const QString& header, const QString& footer) {
            for (bool head : {true, false}) {
                head ? rtf.StartHeader() : rtf.StartFooter();
                rtf.ParagraphDefault();
                rtf.RowHeight(200);
                rtf.TextOut(head ? header : footer);
                rtf.NewParagraph();
                head ? rtf.EndHeader() : rtf.EndFooter();
            }
        };
        auto row = [&rtf](int bandRow, const QString& text) {
            rtf.SetBandRow(bandRow);
            rtf.ParagraphDefault();
            rtf.RowHeight(100, 7);
            rtf.SetFont(MakeFont(QStringLiteral("Liberation Sans"), 8, fsBold));
            rtf.TextOut(text);
            rtf.NewParagraph();
        };
        zones(QStringLiteral("H"), QStringLiteral("F1"));
        row(0, QStringLiteral("a"));
        rtf.SetBandRow(-1);
        rtf.NewPage();
        zones(QStringLiteral("H"), QStringLiteral("F1"));
        // A band split between pages 2 and 3 before its row 2.
        rtf.NewPage(2);
        zones(QStringLiteral("H"), QStringLiteral("F3"));
        row(0, QStringLiteral("repeated"));
        rtf.SetBandRow(-1);
        rtf.EndSlices();
        for (int r = 0; r < 3; ++r)
            row(r, QStringLiteral("b%1").arg(r));
        rtf.SetBandRow(-1);
        EXPECT_EQ(rtf.PageCount(), 3);
    }
    const QByteArray doc = ReadAll(name);
    EXPECT_EQ(doc.count("\\page "), 1) << doc.toStdString();
    EXPECT_EQ(doc.count("\\sect\\sectd"), 1) << doc.toStdString();
    EXPECT_EQ(doc.count("{\\header "), 2) << doc.toStdString();
    EXPECT_EQ(doc.count('{'), doc.count('}'));
    QList<qsizetype> at;
    for (const char* word : {"a\\par", "\\page ", "b0\\par", "b1\\par", "\\sect\\sectd", "F3\\par", "repeated\\par", "b2\\par"})
        at << doc.indexOf(word);
    EXPECT_FALSE(at.contains(-1)) << doc.toStdString();
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << doc.toStdString();
    // The section has the page words of its own.
    EXPECT_TRUE(doc.contains("\\sect\\sectd\\sbkpage\\pgwsxn")) << doc.toStdString();
    // The first row after the break inside the band: 100 + 7 twips.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(repeated\\par \}\\pard[^{]*\\sl-107\\slmult0 [^{]*\{[^}]*b2)"))
                    .match(QString::fromLatin1(doc))
                    .hasMatch())
        << doc.toStdString();
}

TEST(RtfWriter, WordsOfParagraphsTabsAndFrames)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("w.rtf"));
    {
        TZeqRtfFile rtf(name);
        rtf.Stream().Clear();
        rtf.SetBorderType(rbtBottom);
        rtf.StartBorder();
        rtf.SetPageBreak(true);
        rtf.ParagraphDefault();
        rtf.DefineTab(720, taLeft);
        rtf.DefineTab(1440, taCenter);
        rtf.DefineTab(2880, taRight);
        rtf.Tab();
        rtf.EndBorder();
        rtf.SetPageBreak(false);
        rtf.SetBorderType(rbtBox);
        rtf.StartBorder();
        rtf.EndBorder();
        rtf.StartFrame(100, 200, 300, 0);
        rtf.EndFrame();
    }
    EXPECT_EQ(Body(ReadAll(name)),
              QStringLiteral("\\pard \\page\\brdrb\\brdrs \\plain\\f1\\fs16 \\tx720 \\tqc\\tx1440 \\tqr\\tx2880 \\tab "
                             "\\pard\\plain\\f1\\fs16 \\par "
                             "\\pard\\plain\\f1\\fs16 \\posyt\\phmrg\\posx100\\posy200\\absw300"
                             "\\dxfrtext180\\dfrmtxtx180\\dfrmtxty0 \\par \\pard\\plain\\f1\\fs16 }"));
}

// Destroying the writer finishes the document: open groups close, then the document.
TEST(RtfWriter, DestructionClosesOpenGroupsAndTheDocument)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("g.rtf"));
    {
        TZeqRtfFile rtf(name);
        rtf.PushBrace();
        rtf.PushBrace();
        EXPECT_EQ(rtf.BraceCount(), 2);
        EXPECT_EQ(ReadAll(name), QByteArray()) << "nothing reaches the file before the end";
    }
    const QByteArray doc = ReadAll(name);
    EXPECT_TRUE(doc.endsWith("{{}}}")) << doc.toStdString();
    EXPECT_EQ(doc.count('{'), doc.count('}'));
}

// The document replaces its file only when it is finished; a dropped one
// leaves the older file as it was, and no temporary file stays behind.
TEST(RtfWriter, DocumentReplacesItsFileOnlyWhenFinished)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("doc.rtf"));
    WriteFile(name, "older");
    {
        TZeqRtfFile rtf(name);
        rtf.TextOut(QStringLiteral("new"));
        rtf.Cancel();
    }
    EXPECT_EQ(ReadAll(name), QByteArray("older"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"doc.rtf"}));
    {
        TZeqRtfFile rtf(name);
        rtf.TextOut(QStringLiteral("new"));
        rtf.Finish();
        EXPECT_TRUE(rtf.Finished());
    }
    EXPECT_EQ(RtfParagraphs(ReadAll(name)), QStringList({"new"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"doc.rtf"}));

    EXPECT_THROW(TZeqRtfFile(dir.filePath(QStringLiteral("missing/doc.rtf"))), EFCreateError);
    EXPECT_THROW(TZeqRtfFile(dir.path()), EFCreateError);
}
