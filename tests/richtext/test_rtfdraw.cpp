// Measuring and drawing rich text: what fits grows with the room, a text
// split over rectangles is drawn once and whole, and a page-file record of
// rich text draws inside its rectangle.
#include "output/KivFile.h"
#include "output/KivOut.h"
#include "output/KivRtfP.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/Streams.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

void SetBytes(TMemoryStream& s, const QByteArray& bytes)
{
    s.Clear();
    s.WriteBuffer(bytes.constData(), bytes.size());
    s.SetPosition(0);
}

// Paragraphs "P1 ..." to "Pn ..." of mixed formatting, long enough to wrap.
QByteArray Document(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}";
    for (int i = 1; i <= paragraphs; ++i) {
        rtf += "\\pard";
        if (i % 3 == 0)
            rtf += "\\qc\\sb60";
        if (i % 4 == 0)
            rtf += "\\li360\\fi-180";
        rtf += " P" + QByteArray::number(i) + " {\\b bold} {\\i\\f1 italic words} and plain words that wrap";
        if (i % 5 == 0)
            rtf += "{\\fs40  big}";
        rtf += "\\par\n";
    }
    return rtf + "}";
}

struct Loaded {
    explicit Loaded(const QByteArray& bytes, int ppi = 100)
    {
        TMemoryStream s;
        SetBytes(s, bytes);
        draw.LoadFromStream(s);
        draw.SetPixelsPerInchX(ppi);
        draw.SetPixelsPerInchY(ppi);
    }
    TKivRtfDraw draw;
};

TEST(RtfDraw, WhatFitsGrowsWithTheHeight)
{
    Loaded l(Document(12));
    l.draw.SetForceLine(false);  // whole lines only
    const int32_t length = l.draw.TextLength();
    ASSERT_GT(length, 500);
    int32_t last = 0;
    int32_t lastHeight = 0;
    for (int height = 5; height <= 1200; height += 15) {
        l.draw.SetPosition(0);
        l.draw.SetOutRect(TRect{10, 20, 10 + 199, 20 + height - 1});
        const int32_t count = l.draw.GetPrintCount();
        const int32_t h = l.draw.GetHeight();
        EXPECT_GE(count, last) << height;
        EXPECT_LE(h, height - 2) << height;
        if (count > last) {
            EXPECT_GT(h, lastHeight) << height;
        }
        last = count;
        lastHeight = h;
    }
    EXPECT_EQ(last, length) << "a tall rectangle takes the whole text";
}

TEST(RtfDraw, PositionRangeStartAndTheEndOfTheText)
{
    Loaded l(Document(6));
    const int32_t length = l.draw.TextLength();
    l.draw.SetOutRect(TRect{0, 0, 299, 59});
    const int32_t first = l.draw.GetPrintCount();
    ASSERT_GT(first, 0);
    ASSERT_LT(first, length);
    // the next measurement starts where the last piece ended
    l.draw.SetPosition(first);
    const int32_t second = l.draw.GetPrintCount();
    EXPECT_GT(second, 0);
    // RangeStart beyond Position counts from RangeStart
    l.draw.SetPosition(0);
    l.draw.SetRangeStart(first);
    EXPECT_EQ(l.draw.GetPrintCount(), second);
    l.draw.SetRangeStart(-1);
    for (int32_t at : {length, length + 5}) {
        l.draw.SetPosition(at);
        EXPECT_EQ(l.draw.GetPrintCount(), 0);
        EXPECT_EQ(l.draw.GetHeight(), 0);
    }
}

// A text split over rectangles of several heights: every character is drawn
// exactly once, in order, and each piece draws what was measured.
TEST(RtfDraw, SplitOverRectanglesEveryCharacterIsDrawnOnce)
{
    for (int height : {40, 73, 150, 400, 2000}) {
        Loaded l(Document(9));
        const QString whole = l.draw.RichEdit().Text();
        TDeviceInfo info;
        info.DpiX = info.DpiY = 100;
        HDC dc = CreateRecordingDC(info);
        QString drawn;
        int pieces = 0;
        while (l.draw.Position() < l.draw.TextLength()) {
            ASSERT_LT(++pieces, 200) << height;
            const TRect rect{20, 30, 20 + 249, 30 + height - 1};
            l.draw.SetOutRect(rect);
            const int32_t start = l.draw.Position();
            const int32_t count = l.draw.GetPrintCount();
            ASSERT_GT(count, 0) << height;
            // a drawing object per piece, as the canvas and playback make them
            TKivRtfDraw painter;
            TMemoryStream s;
            SetBytes(s, Document(9));
            painter.LoadFromStream(s);
            painter.SetPixelsPerInchX(100);
            painter.SetPixelsPerInchY(100);
            painter.SetRangeStart(start);
            painter.SetRangeEnd(start + count);
            painter.SetOutRect(rect);
            painter.SetHandle(dc);
            painter.Print();
            EXPECT_EQ(painter.Position(), start + count);
            l.draw.SetPosition(start + count);
        }
        if (height < 200) {
            EXPECT_GT(pieces, 1) << height;
        }
        for (const TGdiRecord& r : *GetDCRecords(dc))
            if (r.Call == QLatin1String("DrawRichText"))
                drawn += r.Text;
        EXPECT_EQ(drawn, whole) << height;
        DeleteDC(dc);
    }
}

// A long paragraph measured piece after piece: every piece makes progress
// and the pieces add up to the whole text.
TEST(RtfDraw, ALongParagraphGoesPieceByPieceToItsEnd)
{
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < 12000; ++i)
        rtf += "word" + QByteArray::number(i % 97) + ' ';
    Loaded l(rtf + "}");
    const int32_t length = l.draw.TextLength();
    ASSERT_GT(length, 60000);
    int pieces = 0;
    while (l.draw.Position() < length) {
        ASSERT_LT(++pieces, 1000);
        l.draw.SetOutRect(TRect{0, 0, 399, 299});
        const int32_t count = l.draw.GetPrintCount();
        ASSERT_GT(count, 0);
        l.draw.SetPosition(l.draw.Position() + count);
    }
    EXPECT_EQ(l.draw.Position(), length);
    EXPECT_GT(pieces, 20);
}

// With SetDefaultFont the font is the format of text that sets none of its
// own; text with its own size keeps it.
TEST(RtfDraw, DefaultFontFormatsOnlyTextWithoutItsOwnFormat)
{
    TFont big;
    big.SetName(QStringLiteral("Arial"));
    big.SetSize(36);
    auto height = [&](const QByteArray& rtf, bool setDefault) {
        Loaded l(rtf);
        l.draw.SetFont(big);
        l.draw.SetSetDefaultFont(setDefault);
        l.draw.SetOutRect(TRect{0, 0, 499, 499});
        return l.draw.GetHeight();
    };
    const int plain = height("{\\rtf1 a}", false);
    EXPECT_GT(height("{\\rtf1 a}", true), plain * 2);
    EXPECT_EQ(height("{\\rtf1\\fs24 a}", true), plain);
    EXPECT_EQ(height("plain text", true), height("{\\rtf1 plain text}", true));
}

TEST(RtfDraw, DrawsNothingWithoutAHandleOrText)
{
    Loaded l("{\\rtf1 abc}");
    l.draw.SetOutRect(TRect{0, 0, 99, 99});
    l.draw.Print();  // no handle
    EXPECT_EQ(l.draw.Position(), 0);
    TDeviceInfo info;
    HDC dc = CreateRecordingDC(info);
    l.draw.SetHandle(dc);
    l.draw.SetPosition(3);
    l.draw.Print();
    EXPECT_TRUE(GetDCRecords(dc)->empty());
    DeleteDC(dc);
}

TEST(RtfDraw, ScaleRectGivesTwips)
{
    const TRect r = TKivRtfDraw::ScaleRect(TRect{96, 48, 96 + 191, 48 + 95}, 96, 96);
    EXPECT_EQ(r.Left, 1440);
    EXPECT_EQ(r.Top, 720);
    EXPECT_EQ(r.Right, 1440 + 2880 - 1);
    EXPECT_EQ(r.Bottom, 720 + 1440 - 1);
}

// Ink of an image outside a rectangle (right and bottom inclusive) and inside it.
struct Ink {
    int Inside = 0;
    int Outside = 0;
};

Ink InkOf(const QImage& image, const TRect& r)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200) {
                const bool in = x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
                (in ? ink.Inside : ink.Outside)++;
            }
    return ink;
}

// Record 40 played onto an image draws the recorded range inside its
// rectangle and nothing outside it, at the file's resolution and zoomed.
TEST(RtfDraw, PageFileRecordDrawsInsideItsRectangle)
{
    const QByteArray rtf = Document(8);
    const TRect rect{40, 50, 40 + 239, 50 + 119};
    Loaded measure(rtf, 100);
    measure.draw.SetOutRect(rect);
    const int32_t count = measure.draw.GetPrintCount();
    ASSERT_GT(count, 0);
    ASSERT_LT(count, measure.draw.TextLength());

    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.SetPixelsPerInchX(100);
    job.SetPixelsPerInchY(100);
    job.BeginDoc();
    TKivCanvas& canvas = job.KivCanvas();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(10);
    canvas.SetFont(font);
    TMemoryStream stream;
    SetBytes(stream, rtf);
    canvas.RtfDraw(rect, &stream, 0, count, false);
    job.EndDoc();
    TKivKivFile& file = *job.KivFile();

    for (int zoom : {100, 200}) {
        QImage image(800, 800, QImage::Format_RGB32);
        image.fill(Qt::white);
        HDC dc = CreateImageDC(image, 100, 100);
        file.SetHorzScale(zoom);
        file.SetVertScale(zoom);
        file.PlayPage(dc, 1);
        DeleteDC(dc);
        const TRect scaled{rect.Left * zoom / 100, rect.Top * zoom / 100, (rect.Right + 1) * zoom / 100 - 1,
                           (rect.Bottom + 1) * zoom / 100 - 1};
        const Ink ink = InkOf(image, scaled);
        EXPECT_GT(ink.Inside, 200) << zoom;
        EXPECT_EQ(ink.Outside, 0) << zoom;
    }
}

// Without a font selected on the page the record draws nothing; the
// canvas on a printer draws directly through the same painter.
TEST(RtfDraw, CanvasOnADeviceDrawsTheRangeDirectly)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = CreateImageDC(image, 100, 100);
    TKivCanvas canvas;
    canvas.SetDestination(kdPrinter);
    canvas.SetHandle(dc);
    canvas.SetPixelsPerInchX(100);
    canvas.SetPixelsPerInchY(100);
    TMemoryStream stream;
    SetBytes(stream, "{\\rtf1 Hello {\\b world}\\par second line}");
    const TRect rect{10, 10, 209, 109};
    canvas.RtfDraw(rect, &stream, 0, -1, false);
    canvas.SetHandle(nullptr);
    DeleteDC(dc);
    const Ink ink = InkOf(image, rect);
    EXPECT_GT(ink.Inside, 100);
    EXPECT_EQ(ink.Outside, 0);
}

// Ink rows of an image inside a rectangle, counted as bands of rows with
// ink between rows without.
int InkBands(const QImage& image, const TRect& r)
{
    int bands = 0;
    bool previous = false;
    for (int y = std::max(0, r.Top); y <= std::min(image.height() - 1, r.Bottom); ++y) {
        bool ink = false;
        for (int x = std::max(0, r.Left); x <= std::min(image.width() - 1, r.Right) && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 200;
        bands += ink && !previous;
        previous = ink;
    }
    return bands;
}

// A line taller than its rectangle is taken, and its height is the
// rectangle's, found by moving the bottom up in 140-twip steps from where the
// line reached: within 140 twips of the rectangle's height, never more than
// that height less two pixels. A measurement told to leave such a line takes
// nothing.
TEST(RtfDraw, ALineTallerThanTheRectangleIsTakenAtTheRectanglesHeight)
{
    struct Case {
        int ppi, height;
    };
    for (const Case c : {Case{100, 30}, Case{100, 61}, Case{96, 100}, Case{300, 120}, Case{72, 20}}) {
        SCOPED_TRACE(QStringLiteral("%1 dpi, %2 px").arg(c.ppi).arg(c.height).toStdString());
        Loaded l("{\\rtf1\\fs300 Tall\\par small}", c.ppi);
        l.draw.SetOutRect(TRect{10, 10, 10 + 8 * c.ppi - 1, 10 + c.height - 1});
        EXPECT_EQ(l.draw.GetPrintCount(), 5) << "the line with its paragraph mark";
        const int least = c.height - int(std::ceil(140.0 * c.ppi / 1440)) - 1;
        EXPECT_GE(l.draw.GetHeight(), least);
        EXPECT_LE(l.draw.GetHeight(), c.height - 2);
        l.draw.SetForceLine(false);
        l.draw.SetPosition(0);
        EXPECT_EQ(l.draw.GetPrintCount(), 0);
        EXPECT_EQ(l.draw.GetHeight(), 0);
    }
}

// The same rectangle in twips takes the same characters at every
// resolution, and the piece draws in as many lines at each.
TEST(RtfDraw, TheSameRectangleTakesTheSameCharactersAtEveryResolution)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\\fs20 ";
    for (int i = 0; i < 60; ++i)
        rtf += "we saw a rose on a new canoe {\\f1 near some worn cones} as a warm room ";
    rtf += "}";
    int32_t count = 0;
    int lines = 0;
    for (const int ppi : {96, 72, 120, 300, 600}) {
        SCOPED_TRACE(QStringLiteral("%1 dpi").arg(ppi).toStdString());
        Loaded l(rtf, ppi);
        // 4 x 3 inches, half an inch from the corner
        const TRect rect{ppi / 2, ppi / 2, ppi / 2 + 4 * ppi - 1, ppi / 2 + 3 * ppi - 1};
        l.draw.SetOutRect(rect);
        const int32_t n = l.draw.GetPrintCount();
        ASSERT_LT(n, l.draw.TextLength());
        if (count == 0)
            count = n;
        EXPECT_EQ(n, count);

        QImage image(5 * ppi, 4 * ppi, QImage::Format_RGB32);
        image.fill(Qt::white);
        HDC dc = CreateImageDC(image, ppi, ppi);
        l.draw.SetRangeEnd(count);  // as measured at the first resolution
        l.draw.SetHandle(dc);
        l.draw.Print();
        DeleteDC(dc);
        EXPECT_EQ(l.draw.Position(), count);
        const int bands = InkBands(image, rect);
        if (lines == 0)
            lines = bands;
        EXPECT_EQ(bands, lines);
    }
    EXPECT_GT(count, 1000);
    EXPECT_GT(lines, 10);
}

// A range measured at the file's resolution keeps its lines on every device
// and zoom, and never paints outside its rectangle.
TEST(RtfDraw, ARecordedRangeBreaksAlikeAtEveryResolutionAndZoom)
{
    // lower-case letters without ascenders or descenders: lines stay apart
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    for (int i = 0; i < 12; ++i)
        rtf += "we saw a rose on a new canoe near some worn cones as a warm room ";
    rtf += "}";
    const int ppi = 96;
    Loaded measure(rtf, ppi);
    measure.draw.SetOutRect(TRect{40, 40, 40 + 299, 40 + 2000});
    const int32_t length = measure.draw.TextLength();
    ASSERT_EQ(measure.draw.GetPrintCount(), length);
    const TRect rect{40, 40, 40 + 299, 40 + measure.draw.GetHeight() + 1};

    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.SetPixelsPerInchX(ppi);
    job.SetPixelsPerInchY(ppi);
    job.BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(10);
    job.KivCanvas().SetFont(font);
    TMemoryStream stream;
    SetBytes(stream, rtf);
    job.KivCanvas().RtfDraw(rect, &stream, 0, length, false);
    job.EndDoc();
    TKivKivFile& file = *job.KivFile();

    struct Case {
        int dpi, zoom;
    };
    int lines = 0;
    for (const Case c : {Case{96, 100}, Case{72, 100}, Case{96, 75}, Case{300, 100}, Case{300, 50}, Case{200, 75}}) {
        SCOPED_TRACE(QStringLiteral("%1 dpi, %2 %").arg(c.dpi).arg(c.zoom).toStdString());
        const int dev = MulDiv(c.dpi, c.zoom, 100);
        QImage image(MulDiv(500, dev, ppi), MulDiv(rect.Bottom + 200, dev, ppi), QImage::Format_RGB32);
        image.fill(Qt::white);
        HDC dc = CreateImageDC(image, c.dpi, c.dpi);
        file.SetHorzScale(c.zoom);
        file.SetVertScale(c.zoom);
        file.PlayPage(dc, 1);
        DeleteDC(dc);
        const int left = MulDiv(rect.Left, dev, ppi), top = MulDiv(rect.Top, dev, ppi);
        const TRect scaled{left, top, left + MulDiv(rect.Right - rect.Left, dev, ppi),
                           top + MulDiv(rect.Bottom - rect.Top, dev, ppi)};
        const Ink ink = InkOf(image, scaled);
        EXPECT_GT(ink.Inside, 200);
        EXPECT_EQ(ink.Outside, 0);
        const int bands = InkBands(image, scaled);
        if (lines == 0)
            lines = bands;
        EXPECT_EQ(bands, lines);
    }
    EXPECT_GT(lines, 5);
}

} // namespace
