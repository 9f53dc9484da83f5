// Text on a device context: measuring, the text box and its alignment. The
// expected boxes come from the context's own measurements, so no font's
// shapes are built into the tests.
#include "GdiTestUtil.h"
#include "platform/gdi/GdiFonts.h"

#include <gtest/gtest.h>
#include <vector>

using namespace kiv;
using namespace kiv::test;

namespace {

// Builds a LOGFONTW from a narrow face name. Each byte is widened to char16_t as it stands, so
// only single-byte names come through as written. A negative height asks for the character height
// and a positive one for the cell height, as the height test below checks. The escapement is in
// tenths of a degree.
LOGFONTW Font(const char* face, int height, int escapement = 0)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfWeight = FW_NORMAL;
    for (int i = 0; face[i]; ++i)
        lf.lfFaceName[i] = char16_t(face[i]);
    return lf;
}

// A context with a font selected; text and background both red and opaque,
// so the ink of a text is exactly its text box.
struct TTextDC : TImageDC {
    // Kept so the destructor can delete the font only after it has been selected out.
    HFONT FontHandle;
    // The measured size of "HH" in the selected font. The tests use it as the expected text box
    // instead of fixed pixel counts.
    TSize Extent;
    // Metrics of the selected font; the baseline cases need tmAscent to place the box top.
    TEXTMETRICW Metrics;
    explicit TTextDC(int escapement = 0) : TImageDC(200, 200)
    {
        // The font is created and selected before measuring, so Extent and Metrics describe Arial
        // at a character height of 20.
        const LOGFONTW lf = Font("Arial", -20, escapement);
        FontHandle = CreateFontIndirectW(&lf);
        SelectObject(DC, FontHandle);
        SetTextColor(DC, RGB(255, 0, 0));
        SetBkColor(DC, RGB(255, 0, 0));
        SetBkMode(DC, OPAQUE);
        // Measured after the font is selected, so the extent is for this font and not the
        // context's default.
        GetTextExtentPoint32W(DC, QStringLiteral("HH"), &Extent);
        GetTextMetricsW(DC, &Metrics);
    }
    // The stock font is put back before the font is deleted, so the context never holds a deleted
    // handle. The DC check skips that step once the context is gone.
    ~TTextDC()
    {
        if (DC)
            SelectObject(DC, GetStockObject(SYSTEM_FONT));
        Done();
        // Deleted last, after Done(), once nothing refers to it.
        DeleteObject(FontHandle);
    }
};

} // namespace

// Known faces map to a Liberation family by kind: sans, serif or mono. Case does not matter
// ("helvetica", "VERDANA"). An unknown or empty face falls back to DejaVu Sans.
TEST(GdiFonts, FaceNameSubstitution)
{
    const struct {
        const char* face;
        const char* family;
    } cases[] = {
        {"Arial", "Liberation Sans"},         {"helvetica", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"}, {"Tahoma", "Liberation Sans"},
        {"VERDANA", "Liberation Sans"},       {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},        {"MS Serif", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},   {"Courier", "Liberation Mono"},
        {"No Such Face 123", "DejaVu Sans"},  {"", "DejaVu Sans"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubstituteFaceName(QString::fromLatin1(c.face)), QString::fromLatin1(c.family)) << c.face;
}

TEST(GdiFonts, NegativeHeightIsCharacterHeightPositiveIsCell)
{
    TImageDC t(8, 8);
    LOGFONTW lf = Font("Arial", -40);
    HFONT character = CreateFontIndirectW(&lf);
    lf.lfHeight = 40;
    HFONT cell = CreateFontIndirectW(&lf);
    TEXTMETRICW tm;
    SelectObject(t.DC, character);
    GetTextMetricsW(t.DC, &tm);
    // With a negative height the requested 40 is the cell height minus the internal leading, and
    // it must match exactly.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 40);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    SelectObject(t.DC, cell);
    GetTextMetricsW(t.DC, &tm);
    // With a positive height the whole cell comes out at about 40, within one pixel of rounding.
    EXPECT_NEAR(tm.tmHeight, 40, 1);
    // Stock font reselected first, so neither created font is selected when it is deleted.
    SelectObject(t.DC, GetStockObject(SYSTEM_FONT));
    DeleteObject(character);
    DeleteObject(cell);
}

TEST(GdiFonts, FontHeightFollowsTheMapping)
{
    TImageDC t(8, 8);
    const LOGFONTW lf = Font("Arial", -10);
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(t.DC, f);
    // A window extent of 1 against a viewport extent of 3 makes one logical unit three pixels, so
    // this -10 font is drawn 30 pixels high.
    SetMapMode(t.DC, MM_ANISOTROPIC);
    SetWindowExtEx(t.DC, 1, 1, nullptr);
    SetViewportExtEx(t.DC, 3, 3, nullptr);
    TSize logical;
    GetTextExtentPoint32W(t.DC, QStringLiteral("Hello"), &logical);
    // Back to one unit per pixel, so the -30 font is measured directly in pixels.
    SetMapMode(t.DC, MM_TEXT);
    LOGFONTW big = lf;
    big.lfHeight = -30;
    HFONT g = CreateFontIndirectW(&big);
    SelectObject(t.DC, g);
    TSize device;
    GetTextExtentPoint32W(t.DC, QStringLiteral("Hello"), &device);
    EXPECT_NEAR(logical.cx * 3, device.cx, 3);  // measured at the device's size, given back in logical units
    SelectObject(t.DC, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    DeleteObject(g);
}

TEST(GdiText, WidthsAddUpAndEveryContextMeasuresAlike)
{
    const LOGFONTW lf = Font("Times New Roman", -13);
    // Three kinds of context: an information context and an image, both at 96 dpi, and a recording
    // context with default device metrics.
    HDC info = CreateInfoDC(96, 96);
    TImageDC image(8, 8, 96);
    HDC rec = CreateRecordingDC(TDeviceInfo{});
    HFONT f = CreateFontIndirectW(&lf);
    const QString text = QStringLiteral("Wavy lines, justified.");
    std::vector<int> widths;
    // The same font object is selected into each context in turn and taken out again before the
    // next.
    for (HDC dc : {info, image.DC, rec}) {
        SelectObject(dc, f);
        TSize whole;
        GetTextExtentPoint32W(dc, text, &whole);
        int sum = 0;
        for (QChar c : text) {
            TSize one;
            GetTextExtentPoint32W(dc, QString(c), &one);
            sum += one.cx;
        }
        // The whole string must measure exactly the sum of its characters measured one at a time,
        // so no pair adjustment enters the measured width.
        EXPECT_EQ(whole.cx, sum);
        widths.push_back(whole.cx);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
    }
    // All three contexts must give the same width.
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_EQ(widths[0], widths[2]);
    DeleteDC(info);
    DeleteDC(rec);
    DeleteObject(f);
}

TEST(GdiText, AlignmentMovesTheTextBox)
{
    const struct Case {
        uint32_t align;
        int dx;  // box left relative to x, in widths: 0 left, 1 right, 2 centre
        int dy;  // box top relative to y: 0 top, 1 baseline, 2 bottom
    } cases[] = {
        {TA_LEFT | TA_TOP, 0, 0},       {TA_RIGHT | TA_TOP, 1, 0},  {TA_CENTER | TA_TOP, 2, 0},
        {TA_LEFT | TA_BASELINE, 0, 1}, {TA_RIGHT | TA_BOTTOM, 1, 2}, {TA_CENTER | TA_BASELINE, 2, 1},
    };
    for (const Case& c : cases) {
        // A fresh context for each case, so ink from an earlier case cannot enlarge the box.
        TTextDC t;
        SetTextAlign(t.DC, c.align);
        const int x = 100, y = 100;
        TextOutW(t.DC, x, y, QStringLiteral("HH"));
        const int w = t.Extent.cx, h = t.Extent.cy;
        // For example, TA_CENTER with the "HH" width w puts the box at x - w / 2, using integer
        // halving.
        const int left = c.dx == 0 ? x : c.dx == 1 ? x - w : x - w / 2;
        // For baseline alignment y is the baseline, so the box top lies one ascent above it.
        const int top = c.dy == 0 ? y : c.dy == 1 ? y - t.Metrics.tmAscent : y - h;
        // Text and background are both opaque red, so the ink box is exactly the text cell.
        EXPECT_EQ(InkBox(t.Image), QRect(left, top, w, h)) << c.align;
    }
}

TEST(GdiText, UpdateCurrentPositionAdvancesAlongTheText)
{
    TTextDC t;
    // With TA_UPDATECP the coordinates passed to TextOutW are ignored. Text starts at the current
    // position, and the position moves on by the text's width.
    SetTextAlign(t.DC, TA_UPDATECP | TA_TOP | TA_LEFT);
    MoveToEx(t.DC, 10, 30, nullptr);
    TextOutW(t.DC, 150, 150, QStringLiteral("HH"));  // the position, not (150, 150)
    TPoint cp;
    GetCurrentPositionEx(t.DC, &cp);
    EXPECT_EQ(cp, (TPoint{10 + t.Extent.cx, 30}));
    TextOutW(t.DC, 0, 0, QStringLiteral("HH"));
    GetCurrentPositionEx(t.DC, &cp);
    EXPECT_EQ(cp, (TPoint{10 + 2 * t.Extent.cx, 30}));
    // The two strings are drawn edge to edge, so together they form one box twice the width of
    // "HH", starting at the position set by MoveToEx.
    EXPECT_EQ(InkBox(t.Image), QRect(10, 30, 2 * t.Extent.cx, t.Extent.cy));

    // right-aligned text goes leftwards from the position
    SetTextAlign(t.DC, TA_UPDATECP | TA_RIGHT);
    MoveToEx(t.DC, 150, 100, nullptr);
    TextOutW(t.DC, 0, 0, QStringLiteral("HH"));
    GetCurrentPositionEx(t.DC, &cp);
    EXPECT_EQ(cp, (TPoint{150 - t.Extent.cx, 100}));
}

TEST(GdiText, TransparentModeLeavesTheBackground)
{
    // Text drawn in black with no background, so only the glyph shapes make ink.
    TTextDC t;
    SetBkMode(t.DC, TRANSPARENT);
    SetTextColor(t.DC, RGB(0, 0, 0));
    TextOutW(t.DC, 20, 20, QStringLiteral("HH"));
    const QRect ink = InkBox(t.Image);
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRect(20, 20, t.Extent.cx, t.Extent.cy).contains(ink));
    EXPECT_LT(ink.height(), t.Extent.cy);  // glyphs only, no cell
}

TEST(GdiText, ExtTextOutOpaqueRectangleAndClipping)
{
    TTextDC t;
    SetBkMode(t.DC, TRANSPARENT);
    SetBkColor(t.DC, RGB(0, 0, 255));
    const TRect box{10, 10, 30, 20};
    // ETO_OPAQUE fills the rectangle with the background colour even in transparent mode and even
    // with no text. TRect holds left, top, right and bottom, so {10, 10, 30, 20} covers 20 by 10
    // pixels.
    ExtTextOutW(t.DC, 0, 0, ETO_OPAQUE, &box, QString());  // an empty text still fills
    EXPECT_EQ(InkBox(t.Image), QRect(10, 10, 20, 10));
    EXPECT_EQ(At(t.Image, 15, 15), QRgb(0x0000FF));

    TTextDC u;
    // The clip is 5 pixels wide and runs far below the text. Only the width is cut, and the ink
    // keeps the full cell height.
    const TRect clip{50, 50, 55, 200};
    ExtTextOutW(u.DC, 50, 50, ETO_CLIPPED, &clip, QStringLiteral("HH"));
    EXPECT_EQ(InkBox(u.Image), QRect(50, 50, 5, u.Extent.cy));
}

TEST(GdiText, SpacingArrayPlacesCharacters)
{
    TTextDC t;
    // Each entry is the advance after a character, so two advances of 40 give a box 80 wide
    // whatever the glyphs' own widths.
    const int dx[] = {40, 40};
    ExtTextOutW(t.DC, 10, 10, 0, nullptr, QStringLiteral("HH"), dx);
    EXPECT_EQ(InkBox(t.Image), QRect(10, 10, 80, t.Extent.cy));
}

TEST(GdiText, EscapementRotatesTheTextBox)
{
    // A 90 degree counter-clockwise turn makes the cell's downward side point right. The box
    // therefore starts at x, ends on the row just above y (QRect's bottom is inclusive, hence
    // 149), and swaps width with height.
    TTextDC t(900);  // 90 degrees counter-clockwise: the text runs upwards
    TextOutW(t.DC, 100, 150, QStringLiteral("HH"));
    const QRect ink = InkBox(t.Image);
    EXPECT_NEAR(ink.left(), 100, 1);
    EXPECT_NEAR(ink.width(), t.Extent.cy, 1);
    EXPECT_NEAR(ink.bottom(), 149, 1);
    EXPECT_NEAR(ink.height(), t.Extent.cx, 1);
}

TEST(GdiText, BadArgumentsFail)
{
    TImageDC t(8, 8);
    // Null text with a count, a negative count and a null context each fail; empty text with a
    // count of zero succeeds with width 0.
    EXPECT_FALSE(TextOutW(t.DC, 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOutW(t.DC, 0, 0, u"x", -1));
    EXPECT_FALSE(TextOutW(nullptr, 0, 0, QStringLiteral("x")));
    TSize s;
    EXPECT_FALSE(GetTextExtentPoint32W(t.DC, nullptr, 2, &s));
    EXPECT_TRUE(GetTextExtentPoint32W(t.DC, u"", 0, &s));
    EXPECT_EQ(s.cx, 0);
}

// The widths of a line's characters in one call are those of each character
// measured alone, in logical units under every mapping; a surrogate pair is
// one character.
TEST(GdiText, CharacterWidthsAreEachCharacterMeasuredAlone)
{
    // The text holds a surrogate pair, a Hebrew letter, and a lone high surrogate followed by 'q'.
    // Since 'q' is not a low surrogate, that high surrogate counts as a character of its own.
    const QString text = QStringLiteral("Wi ld") + QString::fromUtf8("\xF0\x9D\x90\x80") + QStringLiteral("x\u05E9") +
                         QChar(0xD800) + QStringLiteral("q");  // a pair, Hebrew, a lone high surrogate
    // Points into text's own UTF-16 buffer, so it stays valid only while text is alive and
    // unchanged.
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const struct {
        int window, viewport;
    } mappings[] = {{1, 1}, {1, 3}, {5, 2}};
    TImageDC t(20, 20);
    const LOGFONTW lf = Font("Arial", -17);
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(t.DC, f);
    for (const auto& m : mappings) {
        SCOPED_TRACE(m.viewport);
        SetMapMode(t.DC, MM_ANISOTROPIC);
        SetWindowExtEx(t.DC, m.window, m.window, nullptr);
        SetViewportExtEx(t.DC, m.viewport, m.viewport, nullptr);
        // Filled with -1, so an entry the call leaves unwritten cannot pass for a width.
        std::vector<int> widths(size_t(text.size()), -1);
        ASSERT_TRUE(GetCharacterWidths(t.DC, units, int(text.size()), widths.data()));
        for (int i = 0; i < text.size(); ++i) {
            // A pair is measured as both units together. The slot of its low surrogate must then
            // hold 0, so the widths still add up to the whole text.
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            TSize alone{};
            ASSERT_TRUE(GetTextExtentPoint32W(t.DC, units + i, pair ? 2 : 1, &alone));
            EXPECT_EQ(widths[size_t(i)], alone.cx) << "at " << i;
            if (pair) {
                EXPECT_EQ(widths[size_t(++i)], 0) << "at " << i;
            }
        }
    }
    // The mapping is reset before the font is taken out and deleted.
    SetMapMode(t.DC, MM_TEXT);
    SelectObject(t.DC, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    // Prefilled with 7, so the check below shows that a failing call still writes zeros over the
    // output.
    int none[2] = {7, 7};
    EXPECT_FALSE(GetCharacterWidths(nullptr, units, 2, none));
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
}
