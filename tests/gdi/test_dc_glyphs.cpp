// Text as glyph runs: a text call is shaped and ordered as a whole (Hebrew
// right to left, Arabic joined), and single characters that continue one
// another on a document become one run without moving a pixel.
#include "GdiTestUtil.h"
#include "platform/gdi/GdiFontsGlyphs.h"

#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kiv::test;

namespace {

LOGFONTW Font(const char* face, int height)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    for (int i = 0; face[i]; ++i)
        lf.lfFaceName[i] = char16_t(face[i]);
    return lf;
}

// Text drawn in black on white, transparent, by one call or one call per character.
QImage Draw(const QString& text, bool perCharacter, int x = 10)
{
    TImageDC t(240, 80);
    const LOGFONTW lf = Font("DejaVu Sans", -40);
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(t.DC, f);
    SetBkMode(t.DC, TRANSPARENT);
    if (perCharacter) {
        SetTextAlign(t.DC, TA_UPDATECP);
        MoveToEx(t.DC, x, 10, nullptr);
        for (QChar c : text)
            TextOutW(t.DC, 0, 0, QString(c));
    } else {
        TextOutW(t.DC, x, 10, text);
    }
    SelectObject(t.DC, GetStockObject(SYSTEM_FONT));
    QImage image = t.Done();
    DeleteObject(f);
    return image;
}

int Width(const QString& text)
{
    TImageDC t(8, 8);
    const LOGFONTW lf = Font("DejaVu Sans", -40);
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(t.DC, f);
    TSize size;
    GetTextExtentPoint32W(t.DC, text, &size);
    SelectObject(t.DC, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    return size.cx;
}

// Pixels of two images that differ in ink within columns [from, to).
int Differing(const QImage& a, const QImage& b, int from, int to)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = from; x < to; ++x)
            n += Ink(a, x, y) != Ink(b, x, y);
    return n;
}

int InkCount(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += Ink(image, x, y);
    return n;
}

// Columns without ink between the first and the last inked column.
int BlankColumns(const QImage& image)
{
    const QRect box = InkBox(image);
    int blank = 0;
    for (int x = box.left(); x <= box.right(); ++x) {
        bool any = false;
        for (int y = box.top(); y <= box.bottom() && !any; ++y)
            any = Ink(image, x, y);
        blank += !any;
    }
    return blank;
}

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Alef then bet, in that logical order, show bet on the left: the word's
// left glyph is the one bet alone draws there, not alef.
TEST(GdiGlyphs, HebrewRunsRightToLeft)
{
    const QString alef(QChar(0x05D0)), bet(QChar(0x05D1));
    const QImage word = Draw(alef + bet, false);
    const QImage betAlone = Draw(bet, false);
    const QImage alefAlone = Draw(alef, false);
    const int left = 10, right = 10 + Width(bet);
    ASSERT_GT(InkCount(betAlone), 50);
    const int asBet = Differing(word, betAlone, left, right);
    const int asAlef = Differing(word, alefAlone, left, right);
    EXPECT_LT(asBet * 4, asAlef) << asBet << " " << asAlef;
}

// Three behs in one call join into one connected word; drawn one call per
// letter they stay the isolated form, apart.
TEST(GdiGlyphs, ArabicLettersOfOneCallJoin)
{
    const QString beh(QChar(0x0628));
    const QString word = beh + beh + beh;
    const QImage joined = Draw(word, false);
    const QImage apart = Draw(word, true);
    ASSERT_GT(InkCount(joined), 50);
    EXPECT_EQ(BlankColumns(joined), 0);
    EXPECT_GT(Differing(joined, apart, 0, joined.width()), InkCount(joined) / 5);
}

// Latin text maps one glyph per character at the context's own positions:
// one call and one call per character give the same pixels.
TEST(GdiGlyphs, LatinPixelsAlikeWholeOrPerCharacter)
{
    const QString text = QStringLiteral("Wavy AV, 1/2");
    const QImage whole = Draw(text, false);
    const QImage apart = Draw(text, true);
    ASSERT_GT(InkCount(whole), 100);
    EXPECT_EQ(Differing(whole, apart, 0, whole.width()), 0);
}

// On a PDF, characters drawn one call each and continuing one another come
// out as words in reading order, at the places a picture puts them, and
// text held back stays on its page.
TEST(GdiGlyphs, PdfJoinsCharactersIntoRunsOnTheirPage)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("runs.pdf"));
    const int dpi = 96;
    {
        QPdfWriter writer(pdf);
        writer.setResolution(dpi);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setPageMargins(QMarginsF());
        TDeviceInfo info;
        info.DpiX = info.DpiY = dpi;
        info.PhysicalWidth = info.HorzRes = writer.width();
        info.PhysicalHeight = info.VertRes = writer.height();
        HDC dc = CreatePaintDeviceDC(&writer, info);
        const LOGFONTW lf = Font("Arial", -20);
        HFONT f = CreateFontIndirectW(&lf);
        SelectObject(dc, f);
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_UPDATECP);
        auto line = [&](int y, const QString& text) {
            MoveToEx(dc, 40, y, nullptr);
            for (QChar c : text)
                TextOutW(dc, 0, 0, QString(c));
        };
        line(40, QStringLiteral("Quarterly statements"));
        line(80, QStringLiteral("by post"));
        GdiFlush();
        writer.newPage();
        line(40, QStringLiteral("Second page"));
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteDC(dc);
        DeleteObject(f);
    }
    const QString first = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                            QStringLiteral("-l"), QStringLiteral("1"), pdf,
                                                            QStringLiteral("-")});
    const QString second = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"),
                                                             QStringLiteral("-l"), QStringLiteral("2"), pdf,
                                                             QStringLiteral("-")});
    EXPECT_EQ(first.simplified(), QStringLiteral("Quarterly statements by post"));
    EXPECT_EQ(second.simplified(), QStringLiteral("Second page"));

    // the page as a picture: the same place as on an image context
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                     QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                                     dir.filePath(QStringLiteral("page"))});
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    TImageDC t(page.width(), page.height(), dpi);
    const LOGFONTW lf = Font("Arial", -20);
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(t.DC, f);
    SetBkMode(t.DC, TRANSPARENT);
    TextOutW(t.DC, 40, 40, QStringLiteral("Second page"));
    SelectObject(t.DC, GetStockObject(SYSTEM_FONT));
    const QImage expected = t.Done();
    DeleteObject(f);
    const QRect a = InkBox(page.convertToFormat(QImage::Format_RGB32)), b = InkBox(expected);
    EXPECT_NEAR(a.left(), b.left(), 1);
    EXPECT_NEAR(a.right(), b.right(), 1);
    EXPECT_NEAR(a.top(), b.top(), 1);
    EXPECT_NEAR(a.bottom(), b.bottom(), 1);
}
