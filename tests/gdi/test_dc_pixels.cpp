// Drawing on an image without antialiasing: where exact geometry matters.
#include "GdiTestUtil.h"
#include "platform/rtl/KivMath.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kiv::test;

namespace {

constexpr QRgb Black = 0x000000, White = 0xFFFFFF, Red = 0xFF0000;

// The pixels of a rectangle, inclusive corners.
bool AllInk(const QImage& img, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (!Ink(img, x, y))
                return false;
    return true;
}

} // namespace

// The rectangle is left, top, right, bottom. QRect(2, 3, 4, 5) is a width of 6 - 2 = 4 and a
// height of 8 - 3 = 5, so columns 2..5 and rows 3..7 are filled, and column 6 and row 8 stay
// white.
TEST(GdiPixels, FillRectCoversLeftTopButNotRightBottom)
{
    TImageDC t(16, 16);
    const TRect r{2, 3, 6, 8};
    FillRect(t.DC, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const QImage& img = t.Done();
    EXPECT_EQ(InkBox(img), QRect(2, 3, 4, 5));
    EXPECT_TRUE(AllInk(img, 2, 3, 5, 7));
}

// With the default pen, the outline of 2, 2, 8, 6 lands on columns 2..7 and rows 2..5. The right
// and bottom coordinates bound the frame from outside rather than being drawn on.
TEST(GdiPixels, RectangleLeavesOutRightAndBottomEdges)
{
    TImageDC t(16, 16);
    SelectObject(t.DC, GetStockObject(NULL_BRUSH));
    Rectangle(t.DC, 2, 2, 8, 6);
    const QImage& img = t.Done();
    EXPECT_EQ(InkBox(img), QRect(2, 2, 6, 4));  // columns 2..7, rows 2..5
    EXPECT_TRUE(Ink(img, 7, 5));
    EXPECT_FALSE(Ink(img, 8, 5));
    EXPECT_FALSE(Ink(img, 7, 6));
    EXPECT_FALSE(Ink(img, 4, 4));  // null brush: inside untouched
}

TEST(GdiPixels, RectangleWithNullPenFillsOnePixelLess)
{
    TImageDC t(16, 16);
    SelectObject(t.DC, GetStockObject(NULL_PEN));
    SelectObject(t.DC, GetStockObject(BLACK_BRUSH));
    Rectangle(t.DC, 2, 2, 8, 6);
    EXPECT_EQ(InkBox(t.Done()), QRect(2, 2, 5, 3));
}

// With a 3-pixel pen on the frame 10, 10, 20, 20, PS_SOLID centres each stroke on the frame line,
// so ink reaches out to 9 and 20 and the interior starts at 12. PS_INSIDEFRAME keeps the whole
// stroke within 10..19, so the interior starts at 13.
TEST(GdiPixels, WidePensCentredOrInsideTheFrame)
{
    struct Case {
        int style;
        QRect ink;  // outer edge of the frame
        // The diagonal pixel just before innerStart must be stroke and the one at innerStart must
        // be blank, which pins the inner edge of the stroke exactly.
        int innerStart;  // first pixel of the interior along the diagonal
    } cases[] = {
        {PS_SOLID, QRect(QPoint(9, 9), QPoint(20, 20)), 12},
        {PS_INSIDEFRAME, QRect(QPoint(10, 10), QPoint(19, 19)), 13},
    };
    for (const Case& c : cases) {
        TImageDC t(32, 32);
        HPEN pen = CreatePen(c.style, 3, 0);
        SelectObject(t.DC, pen);
        SelectObject(t.DC, GetStockObject(NULL_BRUSH));
        Rectangle(t.DC, 10, 10, 20, 20);
        // The stock pen is selected first because DeleteObject refuses an object that is still
        // selected.
        SelectObject(t.DC, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
        const QImage& img = t.Done();
        EXPECT_EQ(InkBox(img), c.ink) << c.style;
        EXPECT_TRUE(Ink(img, c.innerStart - 1, c.innerStart - 1)) << c.style;
        EXPECT_FALSE(Ink(img, c.innerStart, c.innerStart)) << c.style;
    }
}

// The end point is never inked, so a line covers max(|dx|, |dy|) pixels. For example, (2,8) to
// (9,3) has dx 7 and dy 5, giving 7 pixels. The current position still moves to the end point.
TEST(GdiPixels, LineLeavesOutItsLastPixel)
{
    struct Case {
        QPoint from, to;
    } cases[] = {{{1, 1}, {9, 1}}, {{1, 1}, {1, 9}}, {{1, 1}, {9, 9}}, {{9, 9}, {1, 1}}, {{2, 8}, {9, 3}}};
    for (const Case& c : cases) {
        TImageDC t(16, 16);
        MoveToEx(t.DC, c.from.x(), c.from.y(), nullptr);
        LineTo(t.DC, c.to.x(), c.to.y());
        TPoint cp;
        GetCurrentPositionEx(t.DC, &cp);
        EXPECT_EQ(cp, (TPoint{c.to.x(), c.to.y()}));
        const QImage& img = t.Done();
        EXPECT_TRUE(Ink(img, c.from.x(), c.from.y()));
        EXPECT_FALSE(Ink(img, c.to.x(), c.to.y())) << c.to.x() << "," << c.to.y();
        int count = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                count += Ink(img, x, y);
        EXPECT_EQ(count, std::max(std::abs(c.to.x() - c.from.x()), std::abs(c.to.y() - c.from.y())));
    }
}

// Window extent 1 and viewport extent 4 scale by four, so logical (0,1) to (3,1) becomes device
// (0,4) to (12,4). A width-0 pen stays one device pixel thick instead of growing to 4, and the end
// pixel 12 is left out, giving columns 0..11.
TEST(GdiPixels, PenWidthZeroIsOnePixel)
{
    TImageDC t(16, 16);
    SetMapMode(t.DC, MM_ANISOTROPIC);
    SetWindowExtEx(t.DC, 1, 1, nullptr);
    SetViewportExtEx(t.DC, 4, 4, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 0, 0);
    SelectObject(t.DC, pen);
    MoveToEx(t.DC, 0, 1, nullptr);
    LineTo(t.DC, 3, 1);
    SelectObject(t.DC, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    EXPECT_EQ(InkBox(t.Done()), QRect(0, 4, 12, 1));
}

// The samples are pixels 0 and 17 in the first dash, 18 in a gap and 24 in the next dash. Gaps
// take the background colour only in OPAQUE mode; in TRANSPARENT mode the white image shows
// through.
TEST(GdiPixels, DashedPenLeavesGapsTransparentOrInBackgroundColour)
{
    for (int mode : {TRANSPARENT, OPAQUE}) {
        TImageDC t(40, 4);
        HPEN pen = CreatePen(PS_DASH, 1, 0);
        SelectObject(t.DC, pen);
        SetBkMode(t.DC, mode);
        SetBkColor(t.DC, RGB(255, 0, 0));
        MoveToEx(t.DC, 0, 1, nullptr);
        LineTo(t.DC, 40, 1);
        SelectObject(t.DC, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
        const QImage& img = t.Done();
        EXPECT_EQ(At(img, 0, 1), Black);
        EXPECT_EQ(At(img, 17, 1), Black);
        EXPECT_EQ(At(img, 18, 1), mode == OPAQUE ? Red : White) << mode;
        EXPECT_EQ(At(img, 24, 1), Black);
    }
}

// Window extent 2 against viewport extent 1 halves logical units, and the origin then adds (10,
// 20). Rect 5..9 becomes device 3..5 plus the origin, which is 13..15 and 23..25. With right and
// bottom excluded, the ink is 13..14 and 23..24.
TEST(GdiPixels, MappingModeAndViewportOriginMoveOutputByMulDiv)
{
    TImageDC t(32, 32);
    SetMapMode(t.DC, MM_ANISOTROPIC);
    SetWindowExtEx(t.DC, 2, 2, nullptr);
    SetViewportExtEx(t.DC, 1, 1, nullptr);
    SetViewportOrgEx(t.DC, 10, 20, nullptr);
    // 5/2 and 9/2 round away from zero: 3 and 5 (not 2 and 4)
    const TRect r{5, 5, 9, 9};
    FillRect(t.DC, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(InkBox(t.Done()), QRect(QPoint(13, 23), QPoint(14, 24)));
}

// SaveDC is called before the origin and clip change so that a single RestoreDC undoes both. The
// second fill at logical 0..2 then lands at device 0..1, unclipped.
TEST(GdiPixels, ClipRectangleAndSaveRestore)
{
    TImageDC t(32, 32);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const int level = SaveDC(t.DC);
    SetViewportOrgEx(t.DC, 10, 10, nullptr);
    // The logical clip 0..5 lies at device 10..14 because of the origin, and it is one rectangle,
    // hence SIMPLEREGION. The 20 by 20 fill is cut down to 10..14.
    EXPECT_EQ(IntersectClipRect(t.DC, 0, 0, 5, 5), SIMPLEREGION);
    const TRect big{0, 0, 20, 20};
    FillRect(t.DC, &big, black);
    RestoreDC(t.DC, level);  // no origin, no clip
    const TRect small{0, 0, 2, 2};
    FillRect(t.DC, &small, black);
    const QImage& img = t.Done();
    EXPECT_TRUE(AllInk(img, 10, 10, 14, 14));
    EXPECT_FALSE(Ink(img, 15, 12));
    EXPECT_FALSE(Ink(img, 12, 15));
    EXPECT_TRUE(AllInk(img, 0, 0, 1, 1));
    EXPECT_FALSE(Ink(img, 2, 2));
}

// The clip region is in device pixels and ignores the viewport origin. The fill from logical -2 to
// 14 covers device 0..15 entirely, yet ink stays at the region's own 4..7.
TEST(GdiPixels, SelectClipRegionInDevicePixelsAndRemoval)
{
    TImageDC t(16, 16);
    HRGN rgn = CreateRectRgn(4, 4, 8, 8);
    SetViewportOrgEx(t.DC, 2, 0, nullptr);
    SelectClipRgn(t.DC, rgn);
    const TRect all{-2, 0, 14, 16};
    FillRect(t.DC, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(InkBox(t.Image), QRect(4, 4, 4, 4));
    // A null region removes the clip. The corner rect -2, 0, -1, 1 then maps through the origin of
    // 2 to device pixel (0,0).
    SelectClipRgn(t.DC, nullptr);
    const TRect corner{-2, 0, -1, 1};
    FillRect(t.DC, &corner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_TRUE(Ink(t.Done(), 0, 0));
    // DeleteObject succeeds here, so the clip region is not held by the context the way selected
    // pens and brushes are.
    EXPECT_TRUE(DeleteObject(rgn));
}

// The hatch lines are drawn black. Between them, OPAQUE paints the background red, while
// TRANSPARENT leaves the white image, so exactly one of red or white must appear for each mode.
TEST(GdiPixels, HatchBrushBackgroundFollowsBackgroundMode)
{
    for (int mode : {TRANSPARENT, OPAQUE}) {
        TImageDC t(16, 16);
        HBRUSH hatch = CreateHatchBrush(HS_CROSS, 0);
        SetBkMode(t.DC, mode);
        SetBkColor(t.DC, RGB(255, 0, 0));
        const TRect r{0, 0, 16, 16};
        FillRect(t.DC, &r, hatch);
        DeleteObject(hatch);
        const QImage& img = t.Done();
        int black = 0, red = 0, white = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb c = At(img, x, y);
                black += c == Black;
                red += c == Red;
                white += c == White;
            }
        EXPECT_GT(black, 0);
        EXPECT_EQ(red > 0, mode == OPAQUE);
        EXPECT_EQ(white > 0, mode == TRANSPARENT);
    }
}

// Each outline and fill call, plus LineTo, runs with both the null pen and the null brush
// selected, and together they leave no ink at all.
TEST(GdiPixels, NullPenAndNullBrushDrawNothing)
{
    TImageDC t(32, 32);
    SelectObject(t.DC, GetStockObject(NULL_PEN));
    SelectObject(t.DC, GetStockObject(NULL_BRUSH));
    Rectangle(t.DC, 1, 1, 30, 30);
    Ellipse(t.DC, 1, 1, 30, 30);
    RoundRect(t.DC, 1, 1, 30, 30, 5, 5);
    Pie(t.DC, 1, 1, 30, 30, 30, 15, 15, 1);
    const TPoint pts[] = {{1, 1}, {30, 1}, {15, 30}};
    Polygon(t.DC, pts, 3);
    MoveToEx(t.DC, 0, 0, nullptr);
    LineTo(t.DC, 31, 31);
    EXPECT_TRUE(InkBox(t.Done()).isEmpty());
}

// Ellipse obeys the same rule as Rectangle: for the box 4, 6, 20, 16, the ink stays within columns
// 4..19 and rows 6..15.
TEST(GdiPixels, EllipseStaysInsideItsBox)
{
    TImageDC t(32, 32);
    SelectObject(t.DC, GetStockObject(BLACK_BRUSH));
    Ellipse(t.DC, 4, 6, 20, 16);
    EXPECT_EQ(InkBox(t.Done()), QRect(QPoint(4, 6), QPoint(19, 15)));
}

// The vertices span x 2..10 and y 2..7, but the fill covers only columns 2..9 and rows 2..6, with
// the right and bottom edges excluded.
TEST(GdiPixels, PolygonFillLeavesOutRightAndBottom)
{
    TImageDC t(32, 32);
    SelectObject(t.DC, GetStockObject(NULL_PEN));
    SelectObject(t.DC, GetStockObject(BLACK_BRUSH));
    const TPoint square[] = {{2, 2}, {10, 2}, {10, 7}, {2, 7}};
    Polygon(t.DC, square, 4);
    EXPECT_EQ(InkBox(t.Done()), QRect(QPoint(2, 2), QPoint(9, 6)));
}

// With R2_XORPEN the pen colour is XORed with what is already there. Drawing the same line a
// second time XORs each pixel back to white, leaving no ink.
TEST(GdiPixels, XorPenUndoesItself)
{
    TImageDC t(16, 16);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(t.DC, red);
    SetROP2(t.DC, R2_XORPEN);
    MoveToEx(t.DC, 0, 3, nullptr);
    LineTo(t.DC, 10, 3);
    // This reads t.Image before Done, so the second pass is drawn on the same context after this
    // check.
    EXPECT_EQ(At(t.Image, 4, 3), QRgb(0x00FFFF));  // white xor red
    MoveToEx(t.DC, 0, 3, nullptr);
    LineTo(t.DC, 10, 3);
    SelectObject(t.DC, GetStockObject(BLACK_PEN));
    DeleteObject(red);
    EXPECT_TRUE(InkBox(t.Done()).isEmpty());
}

// SetPixel returns the colour it set. After that, Rectangle runs with the context's default pen
// and brush and no selection at all.
TEST(GdiPixels, SetPixelAndDefaultObjects)
{
    TImageDC t(16, 16);
    EXPECT_EQ(SetPixel(t.DC, 3, 4, RGB(255, 0, 0)), COLORREF(RGB(255, 0, 0)));
    // img is a reference to t.Image, so the reads after Done below see the finished drawing.
    const QImage& img = t.Image;
    EXPECT_EQ(At(img, 3, 4), Red);
    // the default pen is black and the default brush white
    Rectangle(t.DC, 6, 6, 12, 12);
    t.Done();
    EXPECT_EQ(At(img, 6, 6), Black);
    EXPECT_EQ(At(img, 8, 8), White);
}

// Each unusable target throws EGdiError: an image that is null, an 8-bit indexed image, a null
// paint device or a null painter.
TEST(GdiContext, CreationFailuresAreErrors)
{
    QImage none;
    EXPECT_THROW(CreateImageDC(none, 96, 96), EGdiError);
    QImage indexed(8, 8, QImage::Format_Indexed8);
    EXPECT_THROW(CreatePaintDeviceDC(&indexed, TDeviceInfo{}), EGdiError);
    EXPECT_THROW(CreatePaintDeviceDC(nullptr, TDeviceInfo{}), EGdiError);
    EXPECT_THROW(CreatePainterDC(nullptr, TDeviceInfo{}), EGdiError);
}

TEST(GdiContext, ImageContextReportsItsResolutionAndSize)
{
    // The third TImageDC argument is the resolution, which GetDeviceCaps reports back for both
    // axes. HORZRES and VERTRES give the image size in pixels.
    TImageDC t(40, 30, 300);
    EXPECT_EQ(GetDeviceCaps(t.DC, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(t.DC, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(t.DC, HORZRES), 40);
    EXPECT_EQ(GetDeviceCaps(t.DC, VERTRES), 30);
    EXPECT_EQ(GetDeviceCaps(t.DC, TECHNOLOGY) & 1, 1);  // a screen-like device
}

TEST(GdiContext, PainterContextDrawsInDevicePixelsAndGivesThePainterBack)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(5, 5);  // the caller's own transform
    painter.setClipRect(QRect(0, 0, 3, 3));  // in the caller's coordinates: device 5..7
    TDeviceInfo info;
    HDC dc = CreatePainterDC(&painter, info);
    const TRect r{0, 0, 16, 16};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The context is deleted before painter.end(). The transform check that follows is made while
    // the painter is still active.
    DeleteDC(dc);
    EXPECT_EQ(painter.transform().dx(), 5);  // restored
    painter.end();
    EXPECT_EQ(InkBox(image), QRect(5, 5, 3, 3));  // identity transform, the caller's clip kept
}

// A 2 by 1 picture stretched into 4 by 2 gives each source pixel a 2 by 2 block. Opaque blue
// covers columns 0..1, while the fully transparent pixel over columns 2..3 leaves the red fill,
// and column 4 lies outside the target.
TEST(GdiPixels, ImagesBlendTheirAlphaChannel)
{
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 255, 255));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 0));
    TImageDC t(8, 8);
    const TRect back{0, 0, 8, 8};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(t.DC, &back, red);
    DeleteObject(red);
    EXPECT_TRUE(StretchDrawImage(t.DC, TRect{0, 0, 4, 2}, picture));
    const QImage& img = t.Done();
    EXPECT_EQ(At(img, 1, 1), QRgb(0x0000FF));
    EXPECT_EQ(At(img, 3, 1), Red);  // transparent: the background shows
    EXPECT_EQ(At(img, 4, 1), Red);
}

// A 1 by 1 24-bit source needs 3 bytes of pixel data. A 4-byte buffer is accepted and returns 1,
// while a 2-byte buffer returns 0 and is not logged, which is why the log holds two entries.
TEST(GdiRecording, PicturesAreLoggedWhenTheirDataIsSound)
{
    HDC dc = CreateRecordingDC(TDeviceInfo{});
    BITMAPINFOHEADER h;
    h.biWidth = 1;
    h.biHeight = 1;
    h.biBitCount = 24;
    const uint8_t bits[4] = {0, 0, 255, 0};
    const auto* info = reinterpret_cast<const BITMAPINFO*>(&h);
    EXPECT_EQ(StretchDIBits(dc, 1, 2, 3, 4, 0, 0, 1, 1, bits, 4, info, 40, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(StretchDIBits(dc, 1, 2, 3, 4, 0, 0, 1, 1, bits, 2, info, 40, DIB_RGB_COLORS, SRCCOPY), 0);
    QImage img(5, 6, QImage::Format_RGB32);
    StretchDrawImage(dc, TRect{0, 0, 10, 12}, img);
    const auto& log = *GetDCRecords(dc);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Call, QStringLiteral("StretchDIBits"));
    // The log holds the destination 1,2,3,4, the source 0,0,1,1, then the header's width, height
    // and bit count.
    EXPECT_EQ(log[0].Args, (std::vector<int32_t>{1, 2, 3, 4, 0, 0, 1, 1, 1, 1, 24}));
    // StretchDrawImage is logged as its target rect followed by the image's width and height, 5
    // and 6.
    EXPECT_EQ(log[1].Args, (std::vector<int32_t>{0, 0, 10, 12, 5, 6}));
    DeleteDC(dc);
}

// The pattern is tied to the device origin, so pixel x uses bit x mod 8 counted from the left of
// its row byte. A 1 bit takes the background colour and a 0 bit takes the text colour.
TEST(GdiPixels, PatternBrushUsesTextAndBackgroundColoursFromTheDeviceOrigin)
{
    // rows as 16-bit words: the row byte, then a zero byte
    const uint8_t rows[16] = {0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0};
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));  // the brush keeps its own copy
    TImageDC t(16, 16);
    SetTextColor(t.DC, RGB(255, 0, 0));
    SetBkColor(t.DC, RGB(0, 0, 255));
    SetBkMode(t.DC, TRANSPARENT);  // does not matter to a pattern
    const TRect r{3, 0, 16, 16};
    FillRect(t.DC, &r, brush);
    DeleteObject(brush);
    const QImage& img = t.Done();
    EXPECT_EQ(At(img, 2, 0), White);          // outside
    EXPECT_EQ(At(img, 3, 0), QRgb(0x0000FF));  // bit 3 of 0x55 is 1: background colour
    EXPECT_EQ(At(img, 4, 0), Red);
    // Row 1 uses 0xAA, where bit 4 from the left is 1, so this pixel takes the background colour.
    EXPECT_EQ(At(img, 4, 1), QRgb(0x0000FF));
    // Pixel (12, 8) uses row 8 mod 8 = 0 (0x55) and bit 12 mod 8 = 4, which is 0, so it takes the
    // text colour.
    EXPECT_EQ(At(img, 12, 8), Red);  // the pattern repeats
    // A bitmap with 8 bits per pixel is refused here, returning a null handle.
    EXPECT_EQ(CreateBitmap(8, 8, 1, 8, rows), nullptr);
}
