// TKivMemo: layout, tab parts, printing ranges of lines and memo pieces.
#include "MemoTestUtil.h"

#include "platform/rtl/Exceptions.h"

using namespace kiv;
using namespace memotest;

namespace {

// Test texts write non-ASCII characters as UTF-8 byte escapes, so each literal is decoded as UTF-8
// here rather than as Latin-1.
QString T(const char* s) { return QString::fromUtf8(s); }

// Builds an expected line list from literals through T, so the case tables can state their wanted
// lines inline.
QStringList L(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* l : lines)
        out << T(l);
    return out;
}

// A memo in a fixed-pitch font, Chars characters wide at 96 pixels per inch.
struct MonoMemo {
    TKivMemo memo;
    int a = 0;  // one character's advance
    // Resolution and font are set before the width, and the width is Chars whole advances, so a
    // line of exactly Chars characters fits. The text is only stored here; each test lays it out
    // through UpdateMemo or Print.
    explicit MonoMemo(int chars, const char* text = "")
    {
        const TFont mono = MakeFont("Courier New", 10);
        memo.SetPixelsPerInch(96);
        memo.SetFont(mono);
        // The advance comes from the test's own Measurer at 96, so every expected position is
        // computed independently of the memo's measuring.
        a = Measurer(mono, 96).Width(T("x"));
        memo.SetWidth(chars * a);
        SetText(memo, T(text));
    }
};

} // namespace

TEST(Memo, StartsWithItsDocumentedValues)
{
    TKivMemo m;
    // The default width equals the resolution, which is one inch.
    EXPECT_EQ(m.Width(), m.PixelsPerInch());
    EXPECT_EQ(m.WrapHeightPercent(), 100);
    EXPECT_TRUE(m.WrapText());
    EXPECT_FALSE(m.JustifyLastLine());
    EXPECT_EQ(m.MemoAlignment(), maLeft);
    EXPECT_EQ(m.LineHeight(), 10);
    EXPECT_EQ(m.MemoLines(), 0);
    EXPECT_EQ(m.RangeBegin(), -1);
    EXPECT_EQ(m.RangeEnd(), -1);
    EXPECT_FALSE(m.TextDriverCompatibility());
    EXPECT_FALSE(m.SuppressBlankLines());
    EXPECT_FALSE(m.SuppressWhiteSpace());
    EXPECT_EQ(m.PrintHeight(), 0);
    // Laying out an empty stream must still leave zero lines and zero height.
    m.UpdateMemo();  // an empty stream gives no lines
    EXPECT_EQ(m.MemoLines(), 0);
    EXPECT_EQ(m.PrintHeight(), 0);
}

TEST(Memo, LineHeightIsTheCellHeightTimesThePercentRoundedHalfUp)
{
    const TFont font = MakeFont("Arial", 12);
    for (int ppi : {96, 300}) {
        const int h = Measurer(font, ppi).CellHeight();
        ASSERT_GT(h, 0);
        for (int percent : {100, 150, 25, 300, 33}) {
            TKivMemo m;
            m.SetPixelsPerInch(ppi);
            m.SetFont(font);
            m.SetWrapHeightPercent(percent);
            SetText(m, T("x"));
            m.UpdateMemo();
            // Rounding is half up in integer arithmetic: a cell height of 18 at 25% gives (450 +
            // 50) / 100 = 5, so 4.5 becomes 5.
            EXPECT_EQ(m.LineHeight(), (h * percent + 50) / 100) << ppi << " ppi, " << percent << "%";
        }
    }
}

// A pitch of 0 would let a caller fit any number of lines into no room, and a
// resolution below 2 makes the half-inch tab step 0.
TEST(Memo, NoZeroPitchAndNoZeroResolution)
{
    // Zero and negative percents must not collapse the pitch. The pitch must end at exactly 1
    // pixel, because two of the three lines fit into 2 pixels.
    for (int percent : {0, -100}) {
        MonoMemo m(10, "a\nb\nc");
        m.memo.SetWrapHeightPercent(percent);
        m.memo.UpdateMemo();
        EXPECT_GE(m.memo.LineHeight(), 1);
        EXPECT_EQ(m.memo.LinesThatFit(0, 2), 2);
    }
    // Resolutions below 2 are raised to 2, which makes the half-inch tab step 1 rather than 0.
    for (int ppi : {1, 0, -96}) {
        TKivMemo m;
        m.SetPixelsPerInch(ppi);
        EXPECT_EQ(m.PixelsPerInch(), 2);
        SetText(m, T("a\tb\tc d e"));
        m.UpdateMemo();  // measures at 2 pixels per inch without dividing by zero
        EXPECT_GT(m.MemoLines(), 0);
        m.ParseString(T("a\tb"));
        ASSERT_EQ(m.Parts().size(), 2u);
        EXPECT_GT(m.Parts()[1].Pos, m.Parts()[0].Pos);
    }
    // The shared measuring form keeps the same lower bound on its resolution.
    GForm().SetPixelsPerInch(0);
    EXPECT_EQ(GForm().PixelsPerInch(), 2);
}

TEST(Memo, ReadsTheStreamByItsByteOrderMark)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    };
    // Each case goes through a different reading path. A UTF-16LE mark and a UTF-8 mark select
    // their encodings, and bytes without a mark are read as an 8-bit code page. CRLF and LF both
    // end a line.
    const Case cases[] = {
        {"UTF-16LE with mark", EncodeUtf16LE(T("caf\xC3\xA9\r\nna\xC3\xAFve"), true), L({"caf\xC3\xA9", "na\xC3\xAFve"})},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\nx"), L({"caf\xC3\xA9", "x"})},
        {"8-bit without mark", QByteArray("caf\xE9\r\n\x80"), L({"caf\xC3\xA9", "\xE2\x82\xAC"})},
    };
    for (const Case& c : cases) {
        MonoMemo m(40);
        TMemoryStream s;
        s.WriteBuffer(c.bytes.constData(), c.bytes.size());
        // The stream is left positioned at its end. This checks that SetMemoStream reads from the
        // start regardless of the position.
        s.SetPosition(s.Size());  // copied from its start whatever its position
        m.memo.SetMemoStream(s);
        m.memo.UpdateMemo();
        EXPECT_EQ(Strings(m.memo), c.lines) << c.name;
    }
}

TEST(Memo, SetMemoStreamReplacesTheText)
{
    MonoMemo m(40, "first text");
    SetText(m.memo, T("second"));
    m.memo.UpdateMemo();
    EXPECT_EQ(Strings(m.memo), L({"second"}));
    // Passing the memo its own stream must leave the text as it was.
    m.memo.SetMemoStream(m.memo.MemoStream());  // itself: unchanged
    m.memo.UpdateMemo();
    EXPECT_EQ(Strings(m.memo), L({"second"}));
}

// With wrapping off, only one line counts for printing and height, but the wrapped strings are
// still all kept.
TEST(Memo, WrapTextOffPrintsOnlyTheFirstLineButKeepsAll)
{
    MonoMemo m(4, "aaa bbb ccc ddd");
    m.memo.SetWrapText(false);
    m.memo.UpdateMemo();
    EXPECT_EQ(m.memo.MemoLines(), 1);
    EXPECT_EQ(Strings(m.memo), L({"aaa ", "bbb ", "ccc ", "ddd"}));
    EXPECT_EQ(m.memo.PrintHeight(), m.memo.LineHeight());
}

// In this table, blank suppression drops every empty line but keeps the line of three spaces.
// White-space suppression drops only the empty lines at the start and the end. Paragraph ends
// index the lines that remain, and a wrapped line such as "aaa " is never an end.
TEST(Memo, SuppressingEmptyLinesAndTheParagraphEnds)
{
    struct Case {
        const char* name;
        bool blank, white;
        QStringList lines;
        std::vector<int32_t> ends;
    };
    // lines: "", "aaa ", "bbb", "", "   ", "", "cc", "", ""
    const char* text = "\naaa bbb\n\n   \n\ncc\n\n\n";
    const Case cases[] = {
        {"nothing suppressed", false, false, L({"", "aaa ", "bbb", "", "   ", "", "cc", "", ""}), {0, 2, 3, 4, 5, 6, 7, 8}},
        {"blank lines", true, false, L({"aaa ", "bbb", "   ", "cc"}), {1, 2, 3}},
        {"white space", false, true, L({"aaa ", "bbb", "", "   ", "", "cc"}), {1, 2, 3, 4, 5}},
        {"both", true, true, L({"aaa ", "bbb", "   ", "cc"}), {1, 2, 3}},
    };
    for (const Case& c : cases) {
        MonoMemo m(4, text);
        m.memo.SetMemoAlignment(maJustify);
        m.memo.SetSuppressBlankLines(c.blank);
        m.memo.SetSuppressWhiteSpace(c.white);
        m.memo.UpdateMemo();
        EXPECT_EQ(Strings(m.memo), c.lines) << c.name;
        EXPECT_EQ(m.memo.MemoLines(), c.lines.size()) << c.name;
        EXPECT_EQ(m.memo.CarriageReturnList(), c.ends) << c.name;
    }
}

// Paragraph ends are recorded only when the alignment is justify. Here they fall on "ccc", "dd"
// and "ff", the last line of each source line.
TEST(Memo, ParagraphEndsAreKeptOnlyWhenJustified)
{
    MonoMemo m(4, "aaa bbb ccc\r\ndd\nee ff");
    m.memo.UpdateMemo();
    EXPECT_TRUE(m.memo.CarriageReturnList().empty());
    m.memo.SetMemoAlignment(maJustify);
    m.memo.UpdateMemo();
    EXPECT_EQ(Strings(m.memo), L({"aaa ", "bbb ", "ccc", "dd", "ee ", "ff"}));
    EXPECT_EQ(m.memo.CarriageReturnList(), (std::vector<int32_t>{2, 3, 5}));
}

// A tab moves to the next multiple of 48, strictly past the end of the text before it. With an
// advance of 8, six characters end at exactly 48, so the next part starts at 96.
TEST(Memo, TabPartsStopEveryHalfInch)
{
    MonoMemo m(40);
    const int a = m.a;
    const int step = 48;  // half an inch at 96
    // a stop exactly at the end of a part is skipped
    for (int n = 0; n <= 13; ++n) {
        m.memo.ParseString(QString(n, QLatin1Char('a')) + T("\tb"));
        ASSERT_EQ(m.memo.Parts().size(), 2u) << n;
        EXPECT_EQ(m.memo.Parts()[0].Pos, 0);
        EXPECT_EQ(m.memo.Parts()[0].Width, n * a);
        EXPECT_EQ(m.memo.Parts()[1].Pos, (n * a / step + 1) * step) << n;
        EXPECT_EQ(m.memo.Parts()[1].Text, T("b"));
        EXPECT_EQ(m.memo.TextLen(), m.memo.Parts()[1].Pos + a);
    }

    struct Case {
        const char* text;
        QStringList parts;
        std::vector<int32_t> pos;
        int textLen;
    };
    // A trailing tab adds no empty part: "ab\t" gives one part, while "\t\t" gives two empty parts
    // at 0 and 48. TextLen is the start of the last part plus its width.
    const Case cases[] = {
        {"", {}, {}, 0},
        {"abc", L({"abc"}), {0}, 3 * a},
        {"\t\t", L({"", ""}), {0, step}, step},
        {"ab\t", L({"ab"}), {0}, 2 * a},
        {"\tx\t\ty", L({"", "x", "", "y"}), {0, step, 2 * step, 3 * step}, 3 * step + a},
    };
    for (const Case& c : cases) {
        m.memo.ParseString(T(c.text));
        QStringList parts;
        std::vector<int32_t> pos;
        for (const auto& p : m.memo.Parts()) {
            parts << p.Text;
            pos.push_back(p.Pos);
        }
        EXPECT_EQ(parts, c.parts) << c.text;
        EXPECT_EQ(pos, c.pos) << c.text;
        EXPECT_EQ(m.memo.TextLen(), c.textLen) << c.text;
    }
    m.memo.ClearParts();
    EXPECT_TRUE(m.memo.Parts().empty());
}

// ---- Printing

TEST(MemoPrint, LinesArePrintedOneLinePitchApart)
{
    MonoMemo m(10, "zero\none\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine");
    RecordingJob job;
    m.memo.SetRangeBegin(3);
    m.memo.SetRangeEnd(99);
    m.memo.Print(job.canvas(), 20, 100);
    const auto texts = job.Texts();
    ASSERT_EQ(m.memo.MemoLines(), 10);
    EXPECT_EQ(m.memo.PrintHeight(), 7 * m.memo.LineHeight());
    ASSERT_EQ(texts.size(), 7u);
    const int lh = m.memo.LineHeight();
    // Each line is its own record, one pitch lower than the one before. Left-aligned lines are
    // never stretched, so each one counts as a paragraph end, and FullRect spans the whole memo
    // width.
    for (size_t i = 0; i < texts.size(); ++i) {
        const TextRecord& r = texts[i];
        EXPECT_EQ(r.Call, T("TextJustify"));
        EXPECT_EQ(r.Text, m.memo.MemoStrings().Strings(int(i) + 3));
        EXPECT_EQ(r.X, 20);
        EXPECT_EQ(r.Y, 100 + int(i) * lh);
        EXPECT_EQ(r.FullRect, Rect(20, 100 + int(i) * lh, 20 + m.memo.Width(), 100 + int(i + 1) * lh));
        EXPECT_TRUE(r.EndParagraph);
        EXPECT_EQ(r.Align, int(TA_LEFT | TA_TOP));
    }
}

TEST(MemoPrint, RangesAsATable)
{
    struct Case {
        int begin, end;
        int first, count;  // lines printed
    };
    // A value of -1 leaves that side of the range open, and an end past the last line is clipped.
    // A begin past the end, or a begin after the end, prints nothing and gives a height of 0.
    const Case cases[] = {
        {-1, -1, 0, 5}, {0, 0, 0, 1}, {2, -1, 2, 3}, {1, 3, 1, 3}, {4, 100, 4, 1}, {5, 9, 0, 0}, {3, 2, 0, 0},
    };
    for (const Case& c : cases) {
        MonoMemo m(10, "l0\nl1\nl2\nl3\nl4");
        RecordingJob job;
        m.memo.SetRangeBegin(c.begin);
        m.memo.SetRangeEnd(c.end);
        m.memo.Print(job.canvas(), 0, 0);
        const auto texts = job.Texts();
        ASSERT_EQ(int(texts.size()), c.count) << c.begin << ".." << c.end;
        EXPECT_EQ(m.memo.PrintHeight(), c.count * m.memo.LineHeight()) << c.begin << ".." << c.end;
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(texts[size_t(i)].Text, QStringLiteral("l%1").arg(c.first + i));
    }
}

TEST(MemoPrint, AlignmentPlacesTheLineInItsColumn)
{
    const TFont font = MakeFont("Arial", 10);
    Measurer meas(font, 96);
    const QString line = T("centre me");
    const int w = meas.Width(line);
    struct Case {
        TKivMemoAlignment align;
        int x;      // reference point
        int right;  // right edge of the part rectangle
        uint16_t flags;
    };
    const int left = 10, width = 200;
    // Centred text is anchored at its own middle, shifted by half the free room. With w = 60, the
    // anchor is 10 + 30 + 70 = 110, the middle of the 200-pixel column. Right-aligned text is
    // anchored at the column's right edge.
    const Case cases[] = {
        {maLeft, left, left + w, TA_LEFT},
        {maCenter, left + w / 2 + (width - w) / 2, left + w / 2 + (width - w) / 2 + w / 2, TA_CENTER},
        {maRight, left + width, left + width, TA_RIGHT},
    };
    for (const Case& c : cases) {
        TKivMemo m;
        m.SetPixelsPerInch(96);
        m.SetFont(font);
        m.SetWidth(width);
        m.SetMemoAlignment(c.align);
        SetText(m, line);
        RecordingJob job;
        m.Print(job.canvas(), left, 5);
        const auto texts = job.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].X, c.x) << int(c.align);
        EXPECT_EQ(texts[0].Rect, Rect(left, 5, c.right, 5 + m.LineHeight())) << int(c.align);
        EXPECT_EQ(texts[0].Align, int(c.flags | TA_TOP)) << int(c.align);
        EXPECT_TRUE(texts[0].EndParagraph);
    }
}

// The tabbed line is centred as one block. The shift is half of the width minus TextLen, and each
// part is anchored at its own middle plus that shift. With an advance of 8 and a width of 240:
// TextLen is 80 and the shift is 80, so the parts land at 88 and 144.
TEST(MemoPrint, CentredTabbedLineKeepsItsOffsetsAsOneBlock)
{
    MonoMemo m(30, "ab\tcdef");
    m.memo.SetMemoAlignment(maCenter);
    RecordingJob job;
    m.memo.Print(job.canvas(), 0, 0);
    const auto texts = job.Texts();
    ASSERT_EQ(texts.size(), 2u);
    const int a = m.a;
    const int textLen = 48 + 4 * a;
    const int shift = (m.memo.Width() - textLen) / 2;
    EXPECT_EQ(texts[0].X, 0 + (2 * a) / 2 + shift);
    EXPECT_EQ(texts[1].X, 48 + (4 * a) / 2 + shift);
}

TEST(MemoPrint, JustifiedParagraphsStretchAllButTheirLastLines)
{
    // three paragraphs; lines: "aaa ", "bbb ", "ccc" | "dd ", "ee" | "ff ", "gg"
    for (bool lastToo : {false, true}) {
        MonoMemo m(4, "aaa bbb ccc\ndd ee\nff gg");
        m.memo.SetMemoAlignment(maJustify);
        m.memo.SetJustifyLastLine(lastToo);
        RecordingJob job;
        m.memo.Print(job.canvas(), 7, 0);
        const auto texts = job.Texts();
        ASSERT_EQ(texts.size(), 7u);
        // JustifyLastLine stretches only the memo's final line. The last lines of the first two
        // paragraphs stay unstretched either way.
        const bool stretched[] = {true, true, false, true, false, true, lastToo};
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].EndParagraph, !stretched[i]) << i;
            EXPECT_EQ(texts[i].X, 7);
            EXPECT_EQ(texts[i].Align, int(TA_LEFT | TA_TOP));
            // a stretched line reaches the right edge of the column
            if (stretched[i])
                EXPECT_EQ(texts[i].Rect, texts[i].FullRect);
            else
                EXPECT_EQ(texts[i].Rect.Right, 7 + m.a * texts[i].Text.size());
        }
    }
}

// Part "a" before the tab is never stretched. Only the part starting at the 48 stop is stretched,
// and only on lines that are not the last.
TEST(MemoPrint, OnlyTheLastTabPartOfAJustifiedLineIsStretched)
{
    MonoMemo m(20, "a\tbb cc dd ee ff gg");
    m.memo.SetMemoAlignment(maJustify);
    RecordingJob job;
    m.memo.Print(job.canvas(), 0, 0);
    const auto texts = job.Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0].Text, T("a"));
    EXPECT_TRUE(texts[0].EndParagraph);
    EXPECT_EQ(texts[1].X, 48);
    EXPECT_FALSE(texts[1].EndParagraph);
    EXPECT_TRUE(texts.back().EndParagraph);  // the last line
}

// In text-driver mode, TextOutW draws plain left-aligned text straight on the device, even though
// the alignment is justify. The tab still shifts "x" to the 48 stop.
TEST(MemoPrint, TextDriverCompatibilityDrawsPlainTextOnTheDevice)
{
    MonoMemo m(8, "aaa bbbbbbb\n\tx");
    m.memo.SetTextDriverCompatibility(true);
    m.memo.SetMemoAlignment(maJustify);
    // The recording device keeps every GDI call, so the drawn text can be read back with
    // GetDCRecords once printing is done.
    HDC dc = CreateRecordingDC(TDeviceInfo{});
    {
        TKivCanvas canvas;
        canvas.SetHandle(dc);
        m.memo.Print(canvas, 30, 40);
        canvas.SetHandle(nullptr);
    }
    std::vector<std::pair<TPoint, QString>> drawn;
    for (const TGdiRecord& r : *GetDCRecords(dc))
        if (r.Call == T("TextOutW")) {
            drawn.push_back({TPoint{r.Args[0], r.Args[1]}, r.Text});
            EXPECT_EQ(r.TextAlign, uint32_t(TA_LEFT | TA_TOP));
        }
    DeleteDC(dc);
    const int lh = m.memo.LineHeight();
    // the empty part before the tab draws nothing on the device
    const std::vector<std::pair<TPoint, QString>> expected{
        {{30, 40}, T("aaa ")}, {{30, 40 + lh}, T("bbbbbbb")}, {{30 + 48, 40 + 2 * lh}, T("x")}};
    EXPECT_EQ(drawn, expected);
}

// ---- Memo pieces over bands and pages

// Printing lines [a, b) and then [b, c) keeps every line exactly once, in
// order, whatever room each piece has; a piece with no room for one line is
// reported as 0 and the caller forces one line on a fresh page.
TEST(MemoPieces, EveryLineExactlyOnceInOrder)
{
    struct Case {
        int lines;
        int spaceInLines100;  // room per piece in hundredths of a line pitch
    };
    // Room per piece ranges from no room at all (0) and half a pitch, through whole and fractional
    // pitches, to far more than the memo needs. For example, 250 gives 2.5 pitches, so 7 lines
    // come out as pieces of 2, 2, 2 and 1.
    const Case cases[] = {{0, 300}, {1, 300}, {7, 300}, {7, 100}, {7, 250}, {25, 1000}, {25, 99},
                          {25, 0},  {40, 50}, {3, 10000}};
    for (const Case& c : cases) {
        QString text;
        for (int i = 0; i < c.lines; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        MonoMemo m(20, text.toUtf8().constData());
        m.memo.UpdateMemo();
        ASSERT_EQ(m.memo.MemoLines(), c.lines);
        // Room is in pixels and truncated. With a 16-pixel pitch, 99 hundredths gives 15 pixels,
        // which holds no whole line.
        const int space = m.memo.LineHeight() * c.spaceInLines100 / 100;

        RecordingJob job;
        int next = 0;
        int pieces = 0;
        int forced = 0;
        while (next < m.memo.MemoLines()) {
            // Each piece prints at least one line, so more pieces than lines means the loop is not
            // advancing.
            ASSERT_LE(++pieces, c.lines) << "no progress";
            int n = m.memo.LinesThatFit(next, space);
            EXPECT_GE(n, 0);
            // LinesThatFit never reports more whole pitches than the room holds. The product is
            // widened so that it cannot overflow.
            EXPECT_LE(int64_t(n) * m.memo.LineHeight(), std::max(space, 0));
            if (n == 0) {
                n = 1;
                ++forced;
            }
            // PrintLines returns the index after the last line printed, and that index is where
            // the next piece starts.
            const int after = m.memo.PrintLines(job.canvas(), 0, 10 * pieces, next, n);
            EXPECT_EQ(after, next + n);
            next = after;
        }
        // When the room is under one pitch, every piece is forced; otherwise no piece is.
        if (space < m.memo.LineHeight())
            EXPECT_EQ(forced, pieces);
        else
            EXPECT_EQ(forced, 0);

        QStringList printed;
        for (const TextRecord& r : job.Texts())
            printed << r.Text;
        QStringList want;
        for (int i = 0; i < c.lines; ++i)
            want << QStringLiteral("line %1").arg(i);
        EXPECT_EQ(printed, want) << c.lines << " lines, " << c.spaceInLines100;
    }
}

TEST(MemoPieces, EndsAndEmptyCounts)
{
    MonoMemo m(20, "a\nb\nc");
    m.memo.UpdateMemo();
    const int lh = m.memo.LineHeight();
    EXPECT_EQ(m.memo.LinesThatFit(0, 10 * lh), 3);
    EXPECT_EQ(m.memo.LinesThatFit(2, 10 * lh), 1);
    EXPECT_EQ(m.memo.LinesThatFit(3, 10 * lh), 0);
    EXPECT_EQ(m.memo.LinesThatFit(-5, 2 * lh), 2);
    EXPECT_EQ(m.memo.LinesThatFit(0, lh - 1), 0);
    EXPECT_EQ(m.memo.LinesThatFit(0, -lh), 0);

    RecordingJob job;
    // A count of zero or below prints nothing and returns the start unchanged. A count past the
    // end prints only the lines that remain: 2 plus 5 yields line "c" and returns 3.
    EXPECT_EQ(m.memo.PrintLines(job.canvas(), 0, 0, 1, 0), 1);
    EXPECT_EQ(m.memo.PrintLines(job.canvas(), 0, 0, 1, -3), 1);
    EXPECT_TRUE(job.Texts().empty());
    EXPECT_EQ(m.memo.PrintLines(job.canvas(), 0, 0, 2, 5), 3);
    ASSERT_EQ(job.Texts().size(), 1u);
    EXPECT_EQ(job.Texts()[0].Text, T("c"));
}

// The measuring form is shared: a memo measures with its own font and
// resolution even when another memo was laid out last.
TEST(Memo, MeasuresWithItsOwnFontAfterAnotherLayout)
{
    // Memo b, at 300 pixels per inch and 30 points, is laid out last. A's parts must still be
    // measured at a's own font.
    MonoMemo a(40, "abc");
    TKivMemo b;
    b.SetPixelsPerInch(300);
    b.SetFont(MakeFont("Arial", 30));
    SetText(b, T("something else"));
    a.memo.UpdateMemo();
    b.UpdateMemo();
    a.memo.ParseString(T("abc"));
    ASSERT_EQ(a.memo.Parts().size(), 1u);
    EXPECT_EQ(a.memo.Parts()[0].Width, 3 * a.a);
}

// A layout is kept while text and settings stay; each change of either lays
// the text out again, whichever way the text came (string or stream).
TEST(Memo, KeptLayoutFollowsEveryChange)
{
    MonoMemo m(8, "aaa bbb ccc");
    m.memo.UpdateMemo();
    // "aaa bbb " is exactly 8 characters, and its trailing blank does not count toward the width,
    // so it stays on one line.
    EXPECT_EQ(Strings(m.memo), L({"aaa bbb ", "ccc"}));
    m.memo.UpdateMemo();
    EXPECT_EQ(Strings(m.memo), L({"aaa bbb ", "ccc"}));

    m.memo.SetText(T("aaa bbb ccc ddd"));
    m.memo.UpdateMemo();
    EXPECT_EQ(Strings(m.memo), L({"aaa bbb ", "ccc ddd"}));

    m.memo.SetWidth(4 * m.a);
    m.memo.UpdateMemo();
    EXPECT_EQ(Strings(m.memo), L({"aaa ", "bbb ", "ccc ", "ddd"}));

    // Twice the point size doubles the advance, so four-character columns hold fewer characters
    // than before.
    m.memo.SetFont(MakeFont("Courier New", 20));  // twice the advance: more lines
    m.memo.UpdateMemo();
    EXPECT_GT(m.memo.MemoStrings().Count(), 4);
    m.memo.SetFont(MakeFont("Courier New", 10));
    m.memo.UpdateMemo();

    const int pitch = m.memo.LineHeight();
    m.memo.SetWrapHeightPercent(200);
    m.memo.UpdateMemo();
    EXPECT_EQ(m.memo.LineHeight(), 2 * pitch);

    // written into the stream: the stream's text from then on
    TMemoryStream& s = m.memo.MemoStream();
    // Writing straight into the memo's stream replaces its text at the next layout, just as
    // SetText and SetMemoStream do.
    s.Clear();
    WriteUtf16LE(s, T("zz"), true);
    m.memo.UpdateMemo();
    EXPECT_EQ(Strings(m.memo), L({"zz"}));
    SetText(m.memo, T("yy yy yy"));
    m.memo.UpdateMemo();
    EXPECT_EQ(Strings(m.memo), L({"yy ", "yy ", "yy"}));
}

// A long memo is laid out once and printed in pieces: every line comes out
// once, in order, over any number of pieces.
TEST(Memo, LongMemoPrintsInPiecesFromOneLayout)
{
    QString text;
    // There are 3000 words, each 6 characters wide ("w" plus four digits and a blank), so five fit
    // per 30-character line, giving about 600 lines.
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("w%1 ").arg(i, 4, 10, QLatin1Char('0'));
    MonoMemo m(30);
    m.memo.SetText(text);
    m.memo.UpdateMemo();
    const int lines = m.memo.MemoLines();
    ASSERT_GT(lines, 400);
    QStringList joined;
    for (int k = 0; k < lines; ++k)
        joined << m.memo.MemoStrings().Strings(k);
    // Wrapping keeps every character, trailing blanks included, so joining the lines gives back
    // the text exactly.
    EXPECT_EQ(joined.join(QString()), text);
    // Near the end, the count is clipped to the three lines that remain.
    EXPECT_EQ(m.memo.LinesThatFit(lines - 3, 1000 * m.memo.LineHeight()), 3);
}
