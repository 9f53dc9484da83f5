// The rich-text reader: text, escapes, unicode, skipped destinations and
// formatting runs of well-formed input, and hostile input that must read in
// bounded time without a crash.
#include "platform/rtl/Streams.h"
#include "platform/vcl/RichEdit.h"
#include "platform/vcl/RtfReader.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

// Loads the bytes into a fresh TRichEdit and returns its plain text. As the cases show, paragraph
// marks read back as '\r', \line as '\v', and a final paragraph mark adds nothing.
QString TextOf(const QByteArray& bytes)
{
    TRichEdit edit;
    edit.LoadFromBytes(bytes);
    return edit.Text();
}

// The format of the character at Pos.
QTextCharFormat FormatAt(const QTextDocument& doc, int pos)
{
    // QTextCursor takes a non-const document, hence the const_cast; this helper only moves the
    // cursor and reads a format.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    // A Qt cursor's charFormat is the format of the character just before it, so the cursor goes
    // one past Pos. For example, pos 0 puts the cursor at 1, which reads the format of 'a'.
    c.setPosition(pos + 1);
    return c.charFormat();
}

// One reading case: Name labels the case and becomes its test name, Rtf is the input bytes, and
// Text is the exact text expected back.
struct ReadCase {
    const char* Name;
    QByteArray Rtf;
    QString Text;
};

class RtfText : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RtfText, ReadsTheTextOfTheDocument)
{
    EXPECT_EQ(TextOf(GetParam().Rtf), GetParam().Text) << GetParam().Name;
}

// Inputs with embedded NULs are built with an explicit length, 18 and 5 bytes, so the NULs stay in
// the QByteArray instead of ending the literal.
INSTANTIATE_TEST_SUITE_P(
    Table, RtfText,
    ::testing::Values(
        ReadCase{"words", "{\\rtf1\\ansi Hello World}", u"Hello World"_qs},
        ReadCase{"paragraphs", "{\\rtf1 one\\par two}", u"one\rtwo"_qs},
        ReadCase{"empty paragraph between", "{\\rtf1 one\\par\\par two}", u"one\r\rtwo"_qs},
        ReadCase{"closing mark starts nothing", "{\\rtf1 one\\par two\\par }", u"one\rtwo"_qs},
        ReadCase{"line and tab", "{\\rtf1 a\\line b\\tab c}", u"a\vb\tc"_qs},
        ReadCase{"source line ends are no text", "{\\rtf1 a\r\nb\nc}", u"abc"_qs},
        ReadCase{"escaped braces and backslash", "{\\rtf1 \\{x\\}\\\\ y}", u"{x}\\ y"_qs},
        ReadCase{"hex escapes, Windows-1252", "{\\rtf1\\ansi caf\\'e9 \\'80}", u"caf\u00e9 \u20ac"_qs},
        ReadCase{"raw 8-bit bytes", "{\\rtf1 caf\xe9}", u"caf\u00e9"_qs},
        ReadCase{"code page 1251", "{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", u"\u0410\u0431"_qs},
        ReadCase{"font charset", "{\\rtf1{\\fonttbl{\\f1\\fcharset204 X;}}\\f1 \\'c0}", u"\u0410"_qs},
        ReadCase{"unicode, one fallback", "{\\rtf1 \\u8364?x}", u"\u20acx"_qs},
        ReadCase{"unicode, two fallbacks", "{\\rtf1\\uc2 \\u8364??x}", u"\u20acx"_qs},
        ReadCase{"unicode, no fallback", "{\\rtf1\\uc0 \\u8364 x}", u"\u20acx"_qs},
        ReadCase{"unicode, hex fallback", "{\\rtf1 \\u233\\'e9z}", u"\u00e9z"_qs},
        ReadCase{"unicode, negative", "{\\rtf1 \\u-3913?}", u"\uf0b7"_qs},
        ReadCase{"surrogate pair", "{\\rtf1 \\u55357?\\u56832?}", u"\U0001F600"_qs},
        ReadCase{"lone surrogate", "{\\rtf1 \\u55357?x}", u"\ufffdx"_qs},
        ReadCase{"fallback ends with its group", "{\\rtf1\\uc3 {\\u8364}ab}", u"\u20acab"_qs},
        ReadCase{"special characters", "{\\rtf1 a\\~b\\_c\\-d\\emdash\\bullet}", u"a\u00a0b\u2011cd\u2014\u2022"_qs},
        ReadCase{"tables and destinations skipped",
                 "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                 "{\\stylesheet{\\s0 Normal;}}{\\*\\generator Writer;}{\\info{\\title T}}Body}",
                 u"Body"_qs},
        ReadCase{"unknown starred destination", "{\\rtf1 a{\\*\\unknowndest hidden {nested}}b}", u"ab"_qs},
        ReadCase{"picture skipped", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", u"ab"_qs},
        ReadCase{"field shows its result", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt Link}}}", u"Link"_qs},
        ReadCase{"unknown words ignored", "{\\rtf1\\foo\\bar12 text\\baz-3 more}", u"textmore"_qs},
        ReadCase{"binary data skipped", "{\\rtf1 a\\bin3 x}yb}", u"ab"_qs},
        ReadCase{"text after the document", "{\\rtf1 a} b", u"a"_qs},
        ReadCase{"UTF-16LE without a mark", QByteArray("{\0\\\0r\0t\0f\0""1\0 \0\xac\x20}\0", 18), u"\u20ac"_qs},
        ReadCase{"plain text", "line 1\r\nline 2\r\n", u"line 1\rline 2"_qs},
        ReadCase{"plain text ends at NUL", QByteArray("ab\0cd", 5), u"ab"_qs}),
    [](const auto& info) {
        // gtest test names allow only letters, digits and '_', so every other character becomes
        // '_'. For example, "hex escapes, Windows-1252" becomes "hex_escapes__Windows_1252".
        QString name = QString::fromLatin1(info.param.Name);
        for (QChar& c : name)
            if (!c.isLetterOrNumber())
                c = QLatin1Char('_');
        return name.toStdString();
    });

TEST(RtfReader, CharacterRunsCarryWhatTheTextSet)
{
    // Each character a to i sits in its own run, so positions 0 to 8 in the checks below each name
    // one run.
    TRichEdit edit;
    edit.LoadFromBytes("{\\rtf1\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
                       "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                       "a{\\b b}{\\i\\f1 c}\\ul d\\ulnone{\\cf1 e}{\\highlight2 f}\\strike g\\strike0\\fs30 h\\plain i}");
    const QTextDocument& doc = edit.Document();
    // The text is asserted first: if it differs, the position-based format checks below would test
    // the wrong characters.
    ASSERT_EQ(edit.Text(), u"abcdefghi"_qs);
    EXPECT_EQ(edit.DefaultFormat().Face, u"Arial"_qs);
    // a: nothing set of its own
    EXPECT_FALSE(FormatAt(doc, 0).hasProperty(QTextFormat::FontWeight));
    EXPECT_FALSE(FormatAt(doc, 0).hasProperty(QTextFormat::FontPointSize));
    EXPECT_EQ(FormatAt(doc, 1).fontWeight(), QFont::Bold);
    EXPECT_FALSE(FormatAt(doc, 2).hasProperty(QTextFormat::FontWeight)) << "bold ends with its group";
    EXPECT_TRUE(FormatAt(doc, 2).fontItalic());
    EXPECT_EQ(FormatAt(doc, 2).fontFamilies().toStringList(), QStringList{u"Courier New"_qs});
    EXPECT_TRUE(FormatAt(doc, 3).fontUnderline());
    EXPECT_FALSE(FormatAt(doc, 4).fontUnderline());
    // The colour table opens with an empty entry (";"), so \cf1 is the first listed colour, red,
    // and \highlight2 is the second, blue.
    EXPECT_EQ(FormatAt(doc, 4).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatAt(doc, 5).background().color(), QColor(0, 0, 255));
    EXPECT_FALSE(FormatAt(doc, 5).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_TRUE(FormatAt(doc, 6).fontStrikeOut());
    EXPECT_FALSE(FormatAt(doc, 7).fontStrikeOut());
    // \fs counts half-points: \fs30 gives 30 / 2 = 15.0 points.
    EXPECT_EQ(FormatAt(doc, 7).fontPointSize(), 15.0);
    EXPECT_FALSE(FormatAt(doc, 8).hasProperty(QTextFormat::FontPointSize)) << "\\plain resets";
    EXPECT_FALSE(FormatAt(doc, 8).fontUnderline());
}

TEST(RtfReader, ParagraphsCarryAlignmentIndentsAndSpacing)
{
    TRichEdit edit;
    edit.LoadFromBytes("{\\rtf1\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240 x\\par\\pard\\qj y\\par\\pard\\qr z}");
    const QTextDocument& doc = edit.Document();
    // Three blocks, one per paragraph; the assert guards the findBlockByNumber calls that follow.
    ASSERT_EQ(doc.blockCount(), 3);
    const QTextBlockFormat a = doc.findBlockByNumber(0).blockFormat();
    EXPECT_EQ(a.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Indents and spacing are kept in the custom rbp properties as the control words' own numbers,
    // so \li720 reads back as 720.
    EXPECT_EQ(a.intProperty(rbpLeftIndent), 720);
    EXPECT_EQ(a.intProperty(rbpRightIndent), 360);
    EXPECT_EQ(a.intProperty(rbpFirstIndent), -360);
    EXPECT_EQ(a.intProperty(rbpSpaceBefore), 120);
    EXPECT_EQ(a.intProperty(rbpSpaceAfter), 240);
    const QTextBlockFormat b = doc.findBlockByNumber(1).blockFormat();
    EXPECT_EQ(b.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    // \pard at the start of the second paragraph clears the first paragraph's settings, so only
    // the alignment \qj set afterwards is present.
    EXPECT_FALSE(b.hasProperty(rbpLeftIndent)) << "\\pard resets";
    EXPECT_EQ(doc.findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

// Hostile input: read in bounded time, nothing escapes but the reader's own
// error for a text beyond the size limit.
struct HostileCase {
    // Name labels the case, Rtf is the hostile input, and Contains is text that must survive the
    // read; an empty Contains skips that check.
    const char* Name;
    QByteArray Rtf;
    QString Contains;  // text that must survive, or empty
};

class RtfHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(RtfHostile, ReadsWithoutCrashOrHang)
{
    TRichEdit edit;
    ASSERT_NO_THROW(edit.LoadFromBytes(GetParam().Rtf)) << GetParam().Name;
    // The read text never holds more characters than the input had bytes, which bounds any growth
    // from escapes, nesting or fallbacks.
    EXPECT_LE(edit.TextLength(), GetParam().Rtf.size());
    if (!GetParam().Contains.isEmpty()) {
        EXPECT_TRUE(edit.Text().contains(GetParam().Contains)) << GetParam().Name << ": " << edit.Text().toStdString();
    }
    // and the text lays out
    TRichRange range;
    // Laying out a 200 by 300 pixel page at 96 dpi after the load checks that whatever document
    // the hostile bytes produced can still be measured.
    range.Rect = TRect{0, 0, 199, 299};
    range.PixelsPerInchX = range.PixelsPerInchY = 96;
    const TRichFit fit = edit.FormatRange(range, true);
    // Next is where the following piece would start; it must stay within the text.
    EXPECT_LE(fit.Next, edit.TextLength());
}

// Builds the long inputs below, such as 100000 nested groups or a 100000-character control word.
QByteArray Repeat(const char* s, int n) { return QByteArray(s).repeated(n); }

// Truncated escapes, out-of-range numbers and unclosed tables each stop at the end of the input.
// In several cases the text before the damage is expected to survive.
INSTANTIATE_TEST_SUITE_P(
    Table, RtfHostile,
    ::testing::Values(
        HostileCase{"unclosed groups", "{\\rtf1 {{{ abc", u"abc"_qs},
        HostileCase{"closing braces too many", "{\\rtf1 a}}}}b", u"a"_qs},
        HostileCase{"closing brace first", "}}{\\rtf1 a}", QString()},
        HostileCase{"huge numbers",
                    "{\\rtf1\\fs99999999999999999999 x\\li-99999999999999 \\u99999999999 y\\uc999999999 z"
                    "\\cf4294967296 \\f-99999999999 w\\bin-5 v}",
                    u"x"_qs},
        HostileCase{"deep nesting", "{\\rtf1 " + Repeat("{\\b ", 100000) + "deep" + Repeat("}", 100000) + " end}",
                    u"deep"_qs},
        HostileCase{"deep unclosed nesting", "{\\rtf1 " + Repeat("{\\*\\x ", 50000) + "tail", QString()},
        HostileCase{"cut hex escape at the end", "{\\rtf1 a\\'", u"a"_qs},
        HostileCase{"half a hex escape at the end", "{\\rtf1 a\\'4", u"a"_qs},
        HostileCase{"hex escape of no hex digits", "{\\rtf1 a\\'zz b}", u"azz b"_qs},
        HostileCase{"backslash at the end", "{\\rtf1 a\\", u"a"_qs},
        HostileCase{"unicode word at the end", "{\\rtf1 a\\u", u"a"_qs},
        HostileCase{"endless control word", "{\\rtf1 a\\" + Repeat("q", 100000) + " b}", u"ab"_qs},
        HostileCase{"endless number", "{\\rtf1 a\\fs" + Repeat("9", 100000) + " b}", u"ab"_qs},
        HostileCase{"binary beyond the end", "{\\rtf1 a\\bin999999999999 xyz}", u"a"_qs},
        HostileCase{"font table never ends", "{\\rtf1{\\fonttbl{\\f0 " + Repeat("Arial", 20000), QString()},
        HostileCase{"colour table of many entries", "{\\rtf1{\\colortbl" + Repeat(";\\red1", 20000) + "}\\cf19999 c}",
                    u"c"_qs},
        HostileCase{"NUL and control characters", QByteArray("{\\rtf1 a\0\x01\x1f b}", 14), u"a b"_qs}),
    [](const auto& info) {
        // Same sanitising as the reading cases, so both tables get valid test names.
        QString name = QString::fromLatin1(info.param.Name);
        for (QChar& c : name)
            if (!c.isLetterOrNumber())
                c = QLatin1Char('_');
        return name.toStdString();
    });

TEST(RtfReader, RandomTokenSoupNeverCrashes)
{
    static const char* tokens[] = {"{", "}", "\\rtf1 ", "\\par ", "\\'", "\\'e9", "\\u", "\\u-5", "\\uc2 ",
                                   "\\*", "\\fonttbl", "\\colortbl", ";", "\\f1 ", "\\fs", "\\b", "\\bin2 ",
                                   "\\pard", "\\li-99999", "\\fi720 ", "text ", "\\", "\\line", "\\tab", "x",
                                   "\\cf2 ", "\\highlight1 ", "\\pict ", "\\qj ", "\xe9", "\\uc0", "\\red9"};
    // A fixed seed makes every run produce the same 300 documents, so any failing document can be
    // reproduced.
    QRandomGenerator random(12345);
    for (int round = 0; round < 300; ++round) {
        QByteArray rtf = "{\\rtf1 ";
        // Up to 199 tokens per document, and possibly none, which leaves only the opening "{\\rtf1
        // ".
        const int n = random.bounded(200);
        for (int i = 0; i < n; ++i)
            rtf += tokens[random.bounded(int(std::size(tokens)))];
        TRichEdit edit;
        ASSERT_NO_THROW(edit.LoadFromBytes(rtf)) << rtf.toStdString();
        TRichRange range;
        range.Rect = TRect{0, 0, 99, 99};
        range.PixelsPerInchX = range.PixelsPerInchY = 96;
        // Next is the start of the next piece; the loop measures pieces until it reaches the end
        // of the text.
        int32_t next = 0;
        // piece after piece to the end: every piece makes progress
        for (int pieces = 0; next < edit.TextLength(); ++pieces) {
            // Each piece has to advance by at least one character, so more pieces than
            // TextLength() + 1 would mean the loop can never finish.
            ASSERT_LT(pieces, edit.TextLength() + 1);
            range.Start = next;
            const int32_t after = edit.FormatRange(range, true).Next;
            // A piece that does not move past its start would repeat forever; this assert stops
            // the round at the first stall.
            ASSERT_GT(after, next);
            next = after;
        }
    }
}

TEST(RtfReader, TextBeyondTheSizeLimitIsRefusedWithAClearError)
{
    TRichEdit edit;
    edit.SetText(u"kept"_qs);
    TMemoryStream big;
    // The stream is one byte over RichEditMaxBytes. Only its size matters here, since the load is
    // refused before any reading.
    big.SetSize(RichEditMaxBytes + 1);
    EXPECT_THROW(edit.LoadFromStream(big), ERtfError);
    // After the refusal the earlier "kept" text is gone too, so a failed load leaves the control
    // empty rather than showing stale text.
    EXPECT_EQ(edit.TextLength(), 0);
}

} // namespace
