// Bar-code painters: the bars of known codes, element widths in thousandths
// of an inch, pixels on an image, and codes read back by zbarimg.
#include "gdi/GdiTestUtil.h"
#include "output/KivCtrl.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiv;
using kiv::test::Ink;
using kiv::test::TImageDC;

namespace {

// Bars of a horizontal code as (offset from X, width).
std::vector<std::pair<int, int>> Runs(const std::vector<TRect>& bars, int x)
{
    std::vector<std::pair<int, int>> runs;
    // Each bar becomes its left edge measured from x and its width; Top and Bottom are dropped, so
    // the comparison covers only placement along the code.
    for (const TRect& r : bars)
        runs.emplace_back(r.Left - x, r.Right - r.Left);
    return runs;
}

// The bars of nine-element patterns ("1" wide) followed by narrow gaps.
std::vector<std::pair<int, int>> Expected(const std::vector<const char*>& patterns, int narrow, int wide, bool gaps)
{
    std::vector<std::pair<int, int>> runs;
    int at = 0;
    for (const char* p : patterns) {
        // Even positions of a pattern are bars and odd positions are spaces, so only even elements
        // are emitted, but every element advances at. For "010010100" with narrow 1 and wide 3,
        // the bars are (0,1), (4,1), (6,3), (10,3) and (14,1), and at ends at 15.
        for (int i = 0; p[i]; ++i) {
            const int w = p[i] == '1' ? wide : narrow;
            if (i % 2 == 0)
                runs.emplace_back(at, w);
            at += w;
        }
        // The narrow gap follows every pattern, the last one too. So "ab" (start, A, B, stop)
        // takes 4 × (15 + 1) = 64, which is the length the Code39Bars cases expect.
        if (gaps)
            at += narrow;
    }
    return runs;
}

// Only the two resolutions are set; every other field of the device description keeps its default.
TDeviceInfo Device(int dpiX, int dpiY)
{
    TDeviceInfo info;
    info.DpiX = dpiX;
    info.DpiY = dpiY;
    return info;
}

// A minimal canvas for Print: it offers a device context through Handle and a brush through
// GetSelectBrush, and nothing else.
struct TFakeCanvas {
    HDC DC;
    HBRUSH Brush;
    HDC Handle() const { return DC; }
    HBRUSH GetSelectBrush() const { return Brush; }
};

QString Zbar(const QImage& image, const QString& dir)
{
    // The picture is written to the same code.png for every case, so each call replaces the
    // previous picture.
    const QString file = QDir(dir).filePath(QStringLiteral("code.png"));
    image.save(file);
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    p.waitForFinished(30000);
    // The output is trimmed so that the line end zbarimg prints does not take part in the
    // comparison.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(KivBarCodes, Tables)
{
    // The order of this table gives the index used by Bar3of9Code, so entries 0 and 39 belong to
    // "1" and "*".
    EXPECT_EQ(std::u16string(Bar3of9Char), u"1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%");
    EXPECT_EQ(Bar3of9Code[0], 0x90);   // "1"
    EXPECT_EQ(Bar3of9Code[39], 0x4A);  // "*"
    // CharCode returns nine elements with "1" for wide; a character outside the table, such as "#"
    // or a lowercase letter, gives an empty string.
    EXPECT_EQ(TKiv3of9BarCode::CharCode(u'1'), QStringLiteral("100100001"));
    EXPECT_EQ(TKiv3of9BarCode::CharCode(u'%'), QStringLiteral("000101010"));
    EXPECT_EQ(TKiv3of9BarCode::CharCode(u'#'), QString());
    EXPECT_EQ(TKiv3of9BarCode::CharCode(u'a'), QString());
    // every character has three wide elements of nine
    for (int i = 0; i < 44; ++i)
        EXPECT_EQ(TKiv3of9BarCode::CharCode(QChar(Bar3of9Char[i])).count(u'1'), 3) << i;
    EXPECT_EQ(TKiv2of5BarCode::GetBarString(u'0', u'1'), QStringLiteral("0301212103"));
    EXPECT_EQ(TKiv2of5BarCode::GetBarString(u'0', u'x'), QString());
    // The third argument limits the search to that many table entries, so "7" at index 7 is found
    // among 10 entries but not among 7.
    EXPECT_EQ(TKiv2of5BarCode::FindCode(u'7', Bar2of5Char, 10), 7);
    EXPECT_EQ(TKiv2of5BarCode::FindCode(u'7', Bar2of5Char, 7), -1);
}

TEST(KivBarCodes, Code39Bars)
{
    // At 96 dpi the default element widths come out as 1 pixel narrow and 3 wide, which is what
    // Expected is given below.
    HDC dc = CreateRecordingDC(Device(96, 96));
    TKiv3of9BarCode code;
    code.Height = 30;
    const char* star = "010010100";
    const char* a = "100001001";
    const char* b = "001001001";
    const char* percent = "000101010";
    // "ab" is drawn with the patterns of A and B. A "#" is not in the table: it draws nothing, yet
    // "A#B" keeps the length of five characters, 5 × 16 = 80.
    const struct { const char* text; std::vector<const char*> patterns; int length; } cases[] = {
        {"ab", {star, a, b, star}, 64},
        {"A%B", {star, a, percent, b, star}, 80},
        {"A#B", {star, a, b, star}, 80},  // "#" is left out but counted
    };
    for (const auto& c : cases) {
        const std::vector<TRect> bars = code.Bars(dc, 10, 5, QString::fromLatin1(c.text));
        EXPECT_EQ(Runs(bars, 10), Expected(c.patterns, 1, 3, true)) << c.text;
        for (const TRect& r : bars) {
            EXPECT_EQ(r.Top, 5);
            EXPECT_EQ(r.Bottom, 35);
        }
        EXPECT_EQ(code.BarCodeLength(dc, QString::fromLatin1(c.text)), c.length) << c.text;
    }
    // the drawn extent of "ab" (its last narrow gap included) is its length
    const std::vector<TRect> ab = code.Bars(dc, 10, 5, QStringLiteral("ab"));
    // The last bar of the stop character ends at offset 63, so Right is 73; the trailing narrow
    // gap brings the extent to 74 = 10 + 64.
    EXPECT_EQ(ab.back().Right + 1, 10 + 64);
    // Empty text yields no bars at all, not even start and stop characters.
    EXPECT_TRUE(code.Bars(dc, 0, 0, QString()).empty());
    DeleteDC(dc);
}

TEST(KivBarCodes, TwoOfFiveBars)
{
    HDC dc = CreateRecordingDC(Device(96, 96));
    TKiv2of5BarCode code;
    code.Height = 20;
    // 123 is padded to 0123: start, pairs (0, 1) and (2, 3), stop
    const std::vector<TRect> bars = code.Bars(dc, 0, 0, QStringLiteral("123"));
    std::vector<std::pair<int, int>> want;
    int at = 0;
    for (QChar e : QStringLiteral("0101") + QStringLiteral("0301212103") + QStringLiteral("0323010121") +
                       QStringLiteral("210")) {
        // Elements "2" and "3" are wide (3 pixels) and "0" and "1" are narrow (1 pixel).
        const int w = e == u'2' || e == u'3' ? 3 : 1;
        if (e == u'0' || e == u'2')
            want.emplace_back(at, w);
        at += w;
    }
    EXPECT_EQ(Runs(bars, 0), want);
    EXPECT_EQ(TKiv2of5BarCode::GetBarString(u'2', u'3'), QStringLiteral("0323010121"));
    // Start 4 plus stop 5 give 3 + 6; each of the four digits has two wide and three narrow
    // elements, 2 × 3 + 3. That makes 45 in all.
    const int length = 3 + 6 + 4 * (2 * 3 + 3);
    EXPECT_EQ(code.BarCodeLength(dc, QStringLiteral("123")), length);
    // Unlike Code 39, no gap follows the last character: the final narrow stop bar ends exactly at
    // 45.
    EXPECT_EQ(bars.back().Right, length);
    // "1234" needs no padding and has the same four digits' worth of elements as the padded
    // "0123", so its length is the same.
    EXPECT_EQ(code.BarCodeLength(dc, QStringLiteral("1234")), length);
    // Empty text, a letter, a sign or a blank each make the whole text refused.
    for (const char* refused : {"", "12a4", "-12", " 1"})
        EXPECT_TRUE(code.Bars(dc, 0, 0, QString::fromLatin1(refused)).empty()) << refused;
    DeleteDC(dc);
}

TEST(KivBarCodes, WidthsInThousandthsOfAnInch)
{
    HDC dc = CreateRecordingDC(Device(600, 300));
    TKiv3of9BarCode code;
    code.NarrowWidth = 10;
    code.WideWidth = 25;
    code.WidthInInches_1000 = true;
    code.Height = 50;
    code.Width = 40;
    // At 600 dpi, 10 and 25 thousandths are 6 and 15 pixels. Start, A and stop take three
    // patterns, each with six narrow elements plus the narrow gap (7 × 6) and three wide ones (3 ×
    // 15): 3 × 87 = 261.
    EXPECT_EQ(code.BarCodeLength(dc, QStringLiteral("A")), 3 * (7 * 6 + 3 * 15));
    EXPECT_EQ(Runs(code.Bars(dc, 0, 0, QStringLiteral("A")), 0),
              Expected({"010010100", "100001001", "010010100"}, 6, 15, true));
    // a vertical code uses the vertical resolution: 3 and 7.5, rounded to 8
    code.Vertical = true;
    EXPECT_EQ(code.BarCodeLength(dc, QStringLiteral("A")), 3 * (7 * 3 + 3 * 8));
    const std::vector<TRect> bars = code.Bars(dc, 7, 9, QStringLiteral("A"));
    ASSERT_FALSE(bars.empty());
    // A vertical code stacks its bars along Y. Each bar spans Width (40) across X from the given
    // X, and the first, narrow bar is 3 pixels tall.
    EXPECT_EQ(bars.front(), (TRect{7, 9, 47, 12}));
    // The star pattern starts with a narrow bar, then a wide space of 8, so the second bar begins
    // at 9 + 3 + 8 and is again 3 tall.
    EXPECT_EQ(bars[1], (TRect{7, 9 + 3 + 8, 47, 9 + 3 + 8 + 3}));
    DeleteDC(dc);
}

TEST(KivBarCodes, PaintedBarsOnAnImage)
{
    TImageDC t(120, 40);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    TKiv3of9BarCode code;
    code.Height = 20;
    TFakeCanvas canvas{t.DC, brush};
    code.Print(canvas, 10, 5, QStringLiteral("ab"));
    const std::vector<TRect> bars = code.Bars(t.DC, 10, 5, QStringLiteral("ab"));
    const QImage& img = t.Done();
    int wrong = 0;
    // Every pixel inside a reported bar (right and bottom edges excluded) must be inked, and every
    // other pixel must be blank. So Print paints exactly the rectangles that Bars returns.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            bool on = false;
            for (const TRect& r : bars)
                on = on || (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom);
            wrong += Ink(img, x, y) != on;
        }
    EXPECT_EQ(wrong, 0);
    DeleteObject(brush);
}

TEST(KivBarCodes, ReadBackByZbar)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("barcode-XXXXXX")));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dir.path()).path()));
    ASSERT_TRUE(dir.isValid());
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    // Lowercase Code 39 text reads back in uppercase. An odd number of 2 of 5 digits reads back
    // with the leading zero it was padded with.
    const struct { bool twoOfFive; bool vertical; const char* text; const char* read; } cases[] = {
        {false, false, "0123456789ABCDEFGHIJ", "0123456789ABCDEFGHIJ"},
        {false, false, "klmnopqrstuvwxyz-. $/+%", "KLMNOPQRSTUVWXYZ-. $/+%"},
        {false, true, "KIV 39", "KIV 39"},
        {true, false, "1234567890", "1234567890"},
        {true, false, "12345", "012345"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TKivBarCode> code;
        if (c.twoOfFive)
            code = std::make_unique<TKiv2of5BarCode>();
        else
            code = std::make_unique<TKiv3of9BarCode>();
        code->NarrowWidth = 2;
        code->WideWidth = 6;
        code->Vertical = c.vertical;
        code->Height = code->Width = 60;
        // A one-pixel context is enough to measure the length before the real image is sized.
        TImageDC probe(1, 1);
        const int length = code->BarCodeLength(probe.DC, QString::fromLatin1(c.text));
        // The image is the code's length plus 80 along the code and 100 across. Drawing at 40
        // along the code leaves 40 blank pixels on each side, and drawing at 20 across leaves 20
        // on either side of the 60-pixel bars.
        const int w = c.vertical ? 100 : length + 80, h = c.vertical ? length + 80 : 100;
        TImageDC t(w, h);
        code->PrintDC(t.DC, brush, c.vertical ? 20 : 40, c.vertical ? 40 : 20, QString::fromLatin1(c.text));
        EXPECT_EQ(Zbar(t.Done(), dir.path()), QString::fromLatin1(c.read)) << c.text;
    }
    DeleteObject(brush);
}
