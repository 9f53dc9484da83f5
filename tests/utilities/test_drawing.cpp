// Drawing helpers on a real image (antialiasing off) where the geometry is
// exact, and on the recording context where the calls matter.
#include "gdi/GdiTestUtil.h"
#include "output/KivUtil.h"
#include "platform/vcl/Pictures.h"

#include <gtest/gtest.h>
#include <cstring>

using namespace kiv;
using kiv::test::At;
using kiv::test::Ink;
using kiv::test::InkBox;
using kiv::test::TImageDC;

namespace {

// Eight rows of eight bits for each shade index, used by the shade test. Row index is y % 8, and
// bit 7 of a row is the leftmost pixel of each eight-pixel cell.
constexpr uint8_t Patterns[7][8] = {
    {},
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
    {0x55, 0xBB, 0x66, 0xDD, 0x55, 0xBB, 0x66, 0xDD},
    {0xBB, 0xEE, 0x77, 0xDD, 0xBB, 0xEE, 0x77, 0xDD},
    {0xFB, 0xF7, 0xBE, 0xDF, 0xFB, 0x7D, 0xEF, 0xBF},
    {0xFF, 0xFF, 0xBB, 0xFF, 0xFF, 0xFF, 0xDD, 0xFF},
    {0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF},
};

// An unsmoothed font of a fixed pixel height, selected into the context.
HFONT SelectTestFont(HDC dc, int height = -20)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    // An unsmoothed font makes the drawn text depend only on geometry, so whole images can be
    // compared pixel for pixel.
    lf.lfQuality = NONANTIALIASED_QUALITY;
    const char16_t face[] = u"Arial";
    // sizeof face includes the terminating zero, so the face name is copied with its end marker.
    std::memcpy(lf.lfFaceName, face, sizeof face);
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(dc, font);
    return font;
}

int Width(HDC dc, const QString& s)
{
    TSize size;
    GetTextExtentPoint32W(dc, s, &size);
    return size.cx;
}

} // namespace

TEST(KivDrawing, ShadePatternsFollowTheDeviceOrigin)
{
    const TRect rect{3, 5, 19, 21};
    for (int shade = spVeryDark; shade <= spLight + 3; ++shade) {
        const int row = shade > spLight ? spMedium : shade;
        TImageDC t(24, 24);
        SetTextColor(t.DC, RGB(255, 0, 0));
        SetBkColor(t.DC, RGB(0, 0, 255));
        KivShadeRect(t.DC, rect, TKivShadePercent(shade));
        EXPECT_EQ(GetBkMode(t.DC), TRANSPARENT);
        const QImage& img = t.Done();
        int wrong = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                QRgb want = 0xFFFFFF;
                if (x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom)
                    want = (Patterns[row][y % 8] >> (7 - x % 8)) & 1 ? 0x0000FF : 0xFF0000;
                wrong += At(img, x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << "shade " << shade;
    }
    // spNone leaves the context without ink.
    TImageDC none(16, 16);
    KivShadeRect(none.DC, TRect{0, 0, 16, 16}, spNone);
    EXPECT_TRUE(InkBox(none.Done()).isEmpty());
}

TEST(KivDrawing, CheckBoxCrossGeometry)
{
    // W = H = 20: mx = my = 2. W = H = 10: each would be 1 and becomes 2.
    const struct { TRect rect; int a, b; } cases[] = {
        {{10, 10, 29, 29}, 12, 28},
        {{0, 0, 9, 9}, 2, 8},
    };
    for (const auto& c : cases) {
        TImageDC t(40, 40);
        const HGDIOBJ pen = GetCurrentObject(t.DC, OBJ_PEN);
        KivDrawCheckBox(t.DC, c.rect, kcsCross, clRed, 1);
        // The drawing must leave the previously selected pen and the copy raster operation in
        // place.
        EXPECT_EQ(GetCurrentObject(t.DC, OBJ_PEN), pen);
        EXPECT_EQ(GetROP2(t.DC), R2_COPYPEN);
        const QImage& img = t.Done();
        // two diagonals from (a, a) and (b, a), each without its last pixel
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // k is the row below a. A pixel is on where x lies on the falling diagonal a + k
                // or the rising one b − k, for k in [0, b − a). For a = 12 and b = 28 these are
                // rows 12 to 27, so row 28 stays blank.
                const int k = y - c.a;
                const bool on = k >= 0 && k < c.b - c.a && (x == c.a + k || x == c.b - k);
                wrong += At(img, x, y) != (on ? 0xFF0000u : 0xFFFFFFu);
            }
        EXPECT_EQ(wrong, 0) << c.rect.Left;
    }
}

TEST(KivDrawing, CheckBoxCheckMarkAndOtherStyles)
{
    TImageDC t(40, 40);
    KivDrawCheckBox(t.DC, TRect{10, 10, 29, 29}, kcsCheck, clWindowText, 1);
    const QImage& img = t.Done();
    // W = 20: g = 4; from (26, 12) to (20, 28), on to (16, 20) without it
    EXPECT_TRUE(Ink(img, 26, 12));
    EXPECT_TRUE(Ink(img, 20, 28));
    EXPECT_FALSE(Ink(img, 16, 20));
    const QRect box = InkBox(img);
    EXPECT_EQ(box.right(), 26);
    EXPECT_EQ(box.top(), 12);
    EXPECT_EQ(box.bottom(), 28);
    // Only a lower bound is checked on the left, because the stroke towards (16, 20) stops one
    // pixel short of it.
    EXPECT_GE(box.left(), 16);
    const COLORREF text = ColorToRGB(clWindowText);
    // The ink colour is clWindowText resolved through ColorToRGB, compared without alpha.
    EXPECT_EQ(At(img, 26, 12), qRgb(GetRValue(text), GetGValue(text), GetBValue(text)) & 0xFFFFFFu);

    TImageDC other(40, 40);
    // Style value 2 draws nothing, even with a pen width of 3.
    KivDrawCheckBox(other.DC, TRect{10, 10, 29, 29}, TKivCheckStyle(2), clBlack, 3);
    EXPECT_TRUE(InkBox(other.Done()).isEmpty());
}

TEST(KivDrawing, SpreadBlanksGetTheSpareWidth)
{
    TDeviceInfo info;
    const QString text = QStringLiteral("ab cd ef gh");
    // spare width 11 over three blanks: 3, 3, 4; a negative spare pulls together
    const struct { int spare; int gaps[3]; } cases[] = {
        {11, {3, 3, 4}},
        {1, {0, 0, 0}},
        {-5, {-2, -2, -2}},
    };
    for (const auto& c : cases) {
        HDC dc = CreateRecordingDC(info);
        SelectTestFont(dc);
        const int natural = Width(dc, text);
        // The records left by measuring the text are dropped, so only calls made by
        // KivSetTextJustify are examined.
        ClearDCRecords(dc);
        KivSetTextJustify(dc, 10, 5, text, natural + c.spare);
        std::vector<int> xs;
        for (const TGdiRecord& r : *GetDCRecords(dc))
            if (r.Call == QLatin1String("TextOutW"))
                xs.push_back(r.Position.x);
        // KivSetTextJustify must issue one TextOutW per character.
        ASSERT_EQ(xs.size(), size_t(text.size()));
        int gap = 0, blank = 0;
        for (int i = 0; i < text.size(); ++i) {
            // Character i starts at its natural offset plus the extra width of every blank before
            // it. With a spare of 11 that is +3 after the first blank, +6 after the second and +10
            // after the third.
            EXPECT_EQ(xs[size_t(i)], 10 + Width(dc, text.left(i)) + gap) << c.spare << " at " << i;
            if (text[i] == u' ')
                gap += c.gaps[blank++];
        }
        TPoint end;
        GetCurrentPositionEx(dc, &end);
        EXPECT_EQ(end.x, 10 + natural + c.spare - 1);  // ends at X + Width - 1
        // The alignment is left at TA_LEFT | TA_TOP after the call.
        EXPECT_EQ(GetTextAlign(dc), uint32_t(TA_LEFT | TA_TOP));
        DeleteDC(dc);
    }
}

TEST(KivDrawing, JustifiedLineFillsItsRectangle)
{
    const QString text = QStringLiteral("ab cd ef gh  ");  // trailing blanks are trimmed
    TImageDC got(260, 40);
    SelectTestFont(got.DC);
    const int natural = Width(got.DC, QStringLiteral("ab cd ef gh"));
    const TRect full{0, 0, 259, 39};
    // The rectangle ends 10 past the natural width measured from X = 10, so the spare is 10. That
    // gives the cumulative offsets 3, 6 and 10 that the expected picture uses, each word drawn
    // with its trailing blank.
    KivTextJustify(got.DC, TRect{0, 0, 10 + natural + 10, 39}, 10, 8, text, false, full);

    TImageDC want(260, 40);
    SelectTestFont(want.DC);
    const int w1 = Width(want.DC, QStringLiteral("ab ")), w2 = Width(want.DC, QStringLiteral("ab cd ")),
              w3 = Width(want.DC, QStringLiteral("ab cd ef "));
    TextOutW(want.DC, 10, 8, QStringLiteral("ab "));
    TextOutW(want.DC, 10 + w1 + 3, 8, QStringLiteral("cd "));
    TextOutW(want.DC, 10 + w2 + 6, 8, QStringLiteral("ef "));
    TextOutW(want.DC, 10 + w3 + 10, 8, QStringLiteral("gh"));
    EXPECT_EQ(got.Done(), want.Done());
}

TEST(KivDrawing, LastLineKeepsItsAlignment)
{
    const QString text = QStringLiteral("ab cd");
    const TRect full{0, 0, 199, 39};
    for (uint32_t align : {uint32_t(TA_LEFT), uint32_t(TA_RIGHT), uint32_t(TA_CENTER)}) {
        TImageDC got(200, 40);
        SelectTestFont(got.DC);
        SetTextAlign(got.DC, align);
        KivTextJustify(got.DC, full, 100, 8, text, true, full);
        EXPECT_EQ(GetTextAlign(got.DC), align);

        TImageDC want(200, 40);
        SelectTestFont(want.DC);
        const int c = Width(want.DC, text);
        // As a last line the text is not spread: left alignment starts at X, right alignment ends
        // at X, and centring starts half the width before X.
        const int left = align == TA_LEFT ? 100 : align == TA_RIGHT ? 100 - c : 100 - c / 2;
        TextOutW(want.DC, left, 8, text);
        EXPECT_EQ(got.Done(), want.Done()) << align;
    }
}

TEST(KivDrawing, CentredLineRestoresTheAlignmentForItsNextPart)
{
    // one centred line in two tab parts: each part is centred on its own X
    TImageDC got(240, 40);
    SelectTestFont(got.DC);
    SetTextAlign(got.DC, TA_CENTER);
    const TRect full{0, 0, 239, 39};
    KivTextJustify(got.DC, full, 60, 8, QStringLiteral("left"), true, full);
    EXPECT_EQ(GetTextAlign(got.DC), uint32_t(TA_CENTER));
    KivTextJustify(got.DC, full, 170, 8, QStringLiteral("right"), true, full);
    EXPECT_EQ(GetTextAlign(got.DC), uint32_t(TA_CENTER));

    TImageDC want(240, 40);
    SelectTestFont(want.DC);
    const int a = Width(want.DC, QStringLiteral("left")), b = Width(want.DC, QStringLiteral("right"));
    // Each part is centred on its own X with the width halved by integer division, which the
    // justified drawing must match pixel for pixel.
    TextOutW(want.DC, 60 - a / 2, 8, QStringLiteral("left"));
    TextOutW(want.DC, 170 - b / 2, 8, QStringLiteral("right"));
    EXPECT_EQ(got.Done(), want.Done());
}

TEST(KivDrawing, ShapeAndPolyKinds)
{
    TDeviceInfo info;
    HDC dc = CreateRecordingDC(info);
    const TPoint pts[3] = {{1, 2}, {3, 4}, {5, 6}};
    KivDrawShapeType(dc, dtArc, 0, 0, 10, 10, 1, 2, 3, 4);
    KivDrawShapeType(dc, dtChord, 0, 0, 10, 10, 1, 2, 3, 4);
    KivDrawShapeType(dc, dtPie, 0, 0, 10, 10, 1, 2, 3, 4);
    // Kind 7 is not one of the three shapes, and poly kind 9 below is not one of the two poly
    // types. Each of these draws nothing, which leaves exactly five records.
    KivDrawShapeType(dc, TKivDrawType(7), 0, 0, 10, 10, 1, 2, 3, 4);
    KivPolyDrawType(dc, ptPolygon, pts, 3);
    KivPolyDrawType(dc, ptPolyLine, pts, 3);
    KivPolyDrawType(dc, TKivPolyType(9), pts, 3);
    const auto& records = *GetDCRecords(dc);
    ASSERT_EQ(records.size(), 5u);
    const char* calls[] = {"Arc", "Chord", "Pie", "Polygon", "Polyline"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(records[i].Call, QLatin1String(calls[i]));
    // The arguments are recorded in call order: the bounding box first, then the two radial
    // points. The poly record holds the points flattened as x, y pairs.
    EXPECT_EQ(records[0].Args, (std::vector<int32_t>{0, 0, 10, 10, 1, 2, 3, 4}));
    EXPECT_EQ(records[4].Args, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    DeleteDC(dc);
}

TEST(KivDrawing, GraphicsAtNaturalSizeAndStretched)
{
    TBitmap bmp(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            bmp.SetPixel(x, y, clRed);
    TImageDC t(40, 40);
    SetMapMode(t.DC, MM_TEXT);
    SetTextColor(t.DC, RGB(1, 2, 3));
    KivDrawBitMap(t.DC, 5, 6, &bmp);
    KivStretchDrawBitMap(t.DC, TRect{10, 20, 30, 30}, &bmp);
    // A null bitmap and an empty bitmap are both accepted and draw nothing.
    KivDrawBitMap(t.DC, 0, 0, nullptr);
    TBitmap empty;
    KivStretchDrawBitMap(t.DC, TRect{0, 0, 40, 40}, &empty);
    // Drawing bitmaps must not change the text colour of the context.
    EXPECT_EQ(GetTextColor(t.DC), COLORREF(RGB(1, 2, 3)));
    const QImage& img = t.Done();
    QRect natural, stretched;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (At(img, x, y) == 0xFF0000)
                (y < 15 ? natural : stretched) |= QRect(x, y, 1, 1);
    EXPECT_EQ(natural, QRect(5, 6, 4, 3));
    EXPECT_EQ(stretched, QRect(10, 20, 20, 10));
    // No other pixel is inked: the union of both copies spans x 5 to 29 and y 6 to 29, which is
    // QRect(5, 6, 25, 24).
    EXPECT_EQ(InkBox(img), QRect(5, 6, 25, 24));
}
