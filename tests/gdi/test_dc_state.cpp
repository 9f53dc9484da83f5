// Device-context state, drawing objects and the recording context.
#include "platform/gdi/Gdi.h"
#include "platform/rtl/KivMath.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {

// This wraps a recording context with default device info and deletes it when it goes out of
// scope. Log dereferences GetDCRecords, which a recording context answers with its list of calls.
struct RecordingDC {
    HDC DC = CreateRecordingDC(TDeviceInfo{});
    ~RecordingDC() { DeleteDC(DC); }
    const std::vector<TGdiRecord>& Log() const { return *GetDCRecords(DC); }
};

} // namespace

// Object creation calls are not logged; only calls on the context are. Each record keeps its
// arguments in logical units along with a snapshot of the pen, text colour, map mode and current
// position at that point.
TEST(GdiRecording, LogsCallsWithLogicalArgumentsAndState)
{
    RecordingDC r;
    HPEN pen = CreatePen(PS_DASH, 3, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(9, 8, 7));
    SelectObject(r.DC, pen);
    SetTextColor(r.DC, RGB(255, 0, 0));
    SetMapMode(r.DC, MM_ANISOTROPIC);
    SetWindowExtEx(r.DC, 96, 96, nullptr);
    SetViewportExtEx(r.DC, 600, 600, nullptr);
    MoveToEx(r.DC, 10, 20, nullptr);
    LineTo(r.DC, 30, 40);
    const TRect rect{1, 2, 3, 4};
    FillRect(r.DC, &rect, brush);
    TextOutW(r.DC, 5, 6, QStringLiteral("Hi"));
    const TPoint pts[] = {{1, 1}, {5, 1}, {5, 5}};
    Polygon(r.DC, pts, 3);

    const auto& log = r.Log();
    std::vector<QString> calls;
    for (const auto& e : log)
        calls.push_back(e.Call);
    const std::vector<QString> expected{"SelectObject", "SetTextColor", "SetMapMode", "SetWindowExtEx",
                                        "SetViewportExtEx", "MoveToEx", "LineTo", "FillRect", "TextOutW", "Polygon"};
    ASSERT_EQ(calls, expected);

    // A SelectObject record describes the selected object itself, including its kind and its pen
    // fields.
    EXPECT_EQ(log[0].Object.Kind, TGdiObjectKind::Pen);
    EXPECT_EQ(log[0].Object.Pen.lopnStyle, PS_DASH);
    const TGdiRecord& line = log[6];
    // With the 96 to 600 scaling, the device x would be MulDiv(30, 600, 96) = 188, yet the record
    // keeps 30.
    EXPECT_EQ(line.Args, (std::vector<int32_t>{30, 40}));  // logical, not device units
    EXPECT_EQ(line.Pen.lopnWidth.x, 3);
    EXPECT_EQ(line.Pen.lopnColor, COLORREF(RGB(1, 2, 3)));
    EXPECT_EQ(line.MapMode, MM_ANISOTROPIC);
    EXPECT_EQ(line.Position, (TPoint{30, 40}));
    const TGdiRecord& fill = log[7];
    EXPECT_EQ(fill.Args, (std::vector<int32_t>{1, 2, 3, 4}));
    // FillRect records the brush it was given, even though that brush was never selected.
    EXPECT_EQ(fill.Object.Brush.lbColor, COLORREF(RGB(9, 8, 7)));
    const TGdiRecord& text = log[8];
    EXPECT_EQ(text.Text, QStringLiteral("Hi"));
    EXPECT_EQ(text.TextColor, COLORREF(RGB(255, 0, 0)));
    EXPECT_EQ(log[9].Args, (std::vector<int32_t>{1, 1, 5, 1, 5, 5}));

    // The pen is deselected first, because DeleteObject refuses a selected object. The brush was
    // never selected, so it can be deleted directly.
    SelectObject(r.DC, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiRecording, OnlyRecordingContextsHaveALog)
{
    // An info context keeps no log, so GetDCRecords returns null rather than an empty list.
    HDC info = CreateInfoDC(300, 300);
    EXPECT_EQ(GetDCRecords(info), nullptr);
    DeleteDC(info);
}

// Each GetStockObject call for the same index returns the same handle. An out-of-range index such
// as -1 or an empty slot such as 9 yields null.
TEST(GdiObjects, StockObjectsAreFixedAndDescribeThemselves)
{
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(9), nullptr);  // no stock object there

    LOGBRUSH lb;
    ASSERT_EQ(GetObjectW(GetStockObject(WHITE_BRUSH), sizeof(lb), &lb), int(sizeof(lb)));
    EXPECT_EQ(lb.lbStyle, BS_SOLID);
    EXPECT_EQ(lb.lbColor, 0xFFFFFFu);
    ASSERT_EQ(GetObjectW(GetStockObject(NULL_BRUSH), sizeof(lb), &lb), int(sizeof(lb)));
    EXPECT_EQ(lb.lbStyle, BS_NULL);
    LOGPEN lp;
    ASSERT_EQ(GetObjectW(GetStockObject(NULL_PEN), sizeof(lp), &lp), int(sizeof(lp)));
    EXPECT_EQ(lp.lopnStyle, PS_NULL);
    ASSERT_EQ(GetObjectW(GetStockObject(BLACK_PEN), sizeof(lp), &lp), int(sizeof(lp)));
    EXPECT_EQ(lp.lopnColor, 0u);
    LOGFONTW lf;
    ASSERT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf), int(sizeof(lf)));
    EXPECT_EQ(QString::fromUtf16(lf.lfFaceName), QStringLiteral("System"));
    EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), OBJ_FONT);
    // a short buffer gets only what fits; no buffer asks for the size
    EXPECT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), 0, nullptr), int(sizeof(LOGFONTW)));
    EXPECT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), 4, &lf), 4);
}

// A fresh context starts with the system font, black pen, white brush, opaque white background,
// black text, copy mix and MM_TEXT.
TEST(GdiObjects, NewContextSelectsStockObjects)
{
    RecordingDC r;
    EXPECT_EQ(GetCurrentObject(r.DC, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetCurrentObject(r.DC, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(r.DC, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetBkMode(r.DC), OPAQUE);
    EXPECT_EQ(GetBkColor(r.DC), 0xFFFFFFu);
    EXPECT_EQ(GetTextColor(r.DC), 0u);
    EXPECT_EQ(GetROP2(r.DC), R2_COPYPEN);
    EXPECT_EQ(GetMapMode(r.DC), MM_TEXT);
}

// SelectObject returns whichever object of the same kind was selected before. A null or deleted
// handle returns null.
TEST(GdiObjects, SelectReturnsThePreviousObject)
{
    RecordingDC r;
    HBRUSH a = CreateSolidBrush(RGB(1, 1, 1));
    HBRUSH b = CreateHatchBrush(HS_CROSS, RGB(2, 2, 2));
    EXPECT_EQ(SelectObject(r.DC, a), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(r.DC, b), a);
    EXPECT_EQ(SelectObject(r.DC, GetStockObject(NULL_BRUSH)), b);
    EXPECT_EQ(SelectObject(r.DC, nullptr), nullptr);
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_TRUE(DeleteObject(b));
    // a deleted handle is unknown from then on
    EXPECT_EQ(SelectObject(r.DC, a), nullptr);
}

// DeleteObject returns false for stock objects, null, an object that is currently selected, and an
// object that a saved state still holds. It succeeds only once nothing refers to the object.
TEST(GdiObjects, DeleteObjectRefusesStockSelectedSavedAndUnknown)
{
    RecordingDC r;
    for (int stock : {WHITE_BRUSH, NULL_BRUSH, BLACK_PEN, NULL_PEN, SYSTEM_FONT, DEFAULT_GUI_FONT})
        EXPECT_FALSE(DeleteObject(GetStockObject(stock))) << stock;
    EXPECT_FALSE(DeleteObject(nullptr));

    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    SelectObject(r.DC, pen);
    EXPECT_FALSE(DeleteObject(pen));  // selected
    SaveDC(r.DC);
    SelectObject(r.DC, GetStockObject(BLACK_PEN));
    EXPECT_FALSE(DeleteObject(pen));  // still held by the saved state
    // Restoring brings the saved pen back as current. That only works because deleting it was
    // refused while the saved state held it.
    RestoreDC(r.DC, -1);
    EXPECT_EQ(GetCurrentObject(r.DC, OBJ_PEN), pen);
    SelectObject(r.DC, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen));  // already gone
}

// After ReleaseObject, the font lives on while it is selected and is deleted as soon as another
// font replaces it. GetObjectType then reports 0.
TEST(GdiObjects, ReleasedWhileSelectedGoesWhenLetGo)
{
    RecordingDC r;
    const LOGFONTW lf{};
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(r.DC, font);
    ReleaseObject(font);
    EXPECT_EQ(GetObjectType(font), OBJ_FONT);  // still selected, still valid
    SelectObject(r.DC, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetObjectType(font), 0u);
}

// DeleteDC lets go of both the current selection and the saved state, so the brush can be deleted
// afterwards.
TEST(GdiObjects, DeletingAContextLetsGoOfItsObjects)
{
    HDC dc = CreateRecordingDC(TDeviceInfo{});
    HBRUSH brush = CreateSolidBrush(0);
    SelectObject(dc, brush);
    SaveDC(dc);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(brush));
}

// Hatch index 17, pen style 42 and hatch style 6 are out of range, and a null font record is
// refused. Each of these returns null.
TEST(GdiObjects, RefusesBadRecords)
{
    LOGBRUSH lb{BS_HATCHED, 0, 17};
    EXPECT_EQ(CreateBrushIndirect(&lb), nullptr);
    EXPECT_EQ(CreatePen(42, 1, 0), nullptr);
    EXPECT_EQ(CreateHatchBrush(6, 0), nullptr);
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

// SaveDC returns the new depth: 1, 2, 3. RestoreDC(-1) pops one level, while RestoreDC(n) returns
// to the state saved at level n and discards every level above it. Here that is text colour 1 with
// the origin still at 0, because the origin was changed after the first save.
TEST(GdiState, SaveAndRestoreLevels)
{
    RecordingDC r;
    SetTextColor(r.DC, 1);
    EXPECT_EQ(SaveDC(r.DC), 1);
    SetTextColor(r.DC, 2);
    SetViewportOrgEx(r.DC, 5, 5, nullptr);
    EXPECT_EQ(SaveDC(r.DC), 2);
    SetTextColor(r.DC, 3);
    EXPECT_EQ(SaveDC(r.DC), 3);
    SetTextColor(r.DC, 4);

    EXPECT_TRUE(RestoreDC(r.DC, -1));  // back to level 3
    EXPECT_EQ(GetTextColor(r.DC), 3u);
    EXPECT_TRUE(RestoreDC(r.DC, 1));  // drops level 2 with it
    EXPECT_EQ(GetTextColor(r.DC), 1u);
    TPoint org;
    GetViewportOrgEx(r.DC, &org);
    EXPECT_EQ(org, (TPoint{0, 0}));
    EXPECT_FALSE(RestoreDC(r.DC, -1));  // nothing saved any more
    EXPECT_FALSE(RestoreDC(r.DC, 0));
    // With the stack emptied, the next save is level 1 again, and restoring a level that does not
    // exist fails.
    EXPECT_EQ(SaveDC(r.DC), 1);
    EXPECT_FALSE(RestoreDC(r.DC, 2));
}

// An invalid value returns 0 and leaves the state as it was. MM_LOMETRIC is refused the same way,
// keeping MM_TEXT. MoveToEx reports the previous position through its last argument.
TEST(GdiState, SettersReturnPreviousValuesAndRefuseBadOnes)
{
    RecordingDC r;
    EXPECT_EQ(SetBkMode(r.DC, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(r.DC, 7), 0);
    EXPECT_EQ(GetBkMode(r.DC), TRANSPARENT);
    EXPECT_EQ(SetTextAlign(r.DC, TA_RIGHT | TA_BASELINE), TA_LEFT | TA_TOP);
    EXPECT_EQ(GetTextAlign(r.DC), TA_RIGHT | TA_BASELINE);
    EXPECT_EQ(SetROP2(r.DC, R2_XORPEN), R2_COPYPEN);
    EXPECT_EQ(SetROP2(r.DC, 17), 0);
    EXPECT_EQ(SetStretchBltMode(r.DC, COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(SetMapMode(r.DC, MM_LOMETRIC), 0);
    EXPECT_EQ(GetMapMode(r.DC), MM_TEXT);
    TPoint prev;
    MoveToEx(r.DC, 3, 4, nullptr);
    MoveToEx(r.DC, 5, 6, &prev);
    EXPECT_EQ(prev, (TPoint{3, 4}));
}

// Logical to device here is MulDiv(l, 600, 96) plus the viewport origin. For example, 96 maps to
// 600, giving x 563 and y 611.
TEST(GdiMapping, LogicalToDeviceWithMulDiv)
{
    RecordingDC r;
    SetMapMode(r.DC, MM_ANISOTROPIC);
    SetWindowExtEx(r.DC, 96, 96, nullptr);
    SetViewportExtEx(r.DC, 600, 600, nullptr);
    SetViewportOrgEx(r.DC, -37, 11, nullptr);
    struct Case {
        int logical;
    } cases[] = {{0}, {1}, {10}, {-10}, {96}, {4}, {12345}, {-7}};
    for (const auto& c : cases) {
        TPoint p{c.logical, c.logical};
        ASSERT_TRUE(LPtoDP(r.DC, &p, 1));
        EXPECT_EQ(p.x, MulDiv(c.logical, 600, 96) - 37) << c.logical;
        EXPECT_EQ(p.y, MulDiv(c.logical, 600, 96) + 11) << c.logical;
    }
    // window origin shifts before scaling
    SetWindowOrgEx(r.DC, 10, 0, nullptr);
    TPoint p{10, 0};
    LPtoDP(r.DC, &p, 1);
    EXPECT_EQ(p.x, -37);
    // device back to logical
    TPoint d{MulDiv(20, 600, 96) - 37, 11};
    DPtoLP(r.DC, &d, 1);
    EXPECT_EQ(d, (TPoint{30, 0}));
}

// In MM_TEXT the extent setters still return true but have no effect. In MM_ANISOTROPIC a zero
// extent is refused. Switching back to MM_TEXT ignores the stored extents and maps one to one
// again.
TEST(GdiMapping, ExtentsCountOnlyInAnisotropicModeAndNeverZero)
{
    RecordingDC r;
    TSize prev;
    EXPECT_TRUE(SetViewportExtEx(r.DC, 5, 5, &prev));  // ignored in MM_TEXT
    TPoint p{10, 10};
    LPtoDP(r.DC, &p, 1);
    EXPECT_EQ(p, (TPoint{10, 10}));
    SetMapMode(r.DC, MM_ANISOTROPIC);
    EXPECT_FALSE(SetWindowExtEx(r.DC, 0, 5, nullptr));
    EXPECT_TRUE(SetWindowExtEx(r.DC, 2, 2, nullptr));
    SetViewportExtEx(r.DC, 1, 1, nullptr);
    p = TPoint{5, -5};  // 2.5 and -2.5: halves go away from zero
    LPtoDP(r.DC, &p, 1);
    EXPECT_EQ(p, (TPoint{3, -3}));
    SetMapMode(r.DC, MM_TEXT);  // back to one to one
    p = TPoint{5, 5};
    LPtoDP(r.DC, &p, 1);
    EXPECT_EQ(p, (TPoint{5, 5}));
}

// INT32_MAX times 1000000 does not fit in 32 bits. The result keeps its sign instead of wrapping,
// LPtoDP still reports success, and Rectangle accepts the full range.
TEST(GdiMapping, HugeCoordinatesSaturateInsteadOfFailing)
{
    RecordingDC r;
    SetMapMode(r.DC, MM_ANISOTROPIC);
    SetWindowExtEx(r.DC, 1, 1, nullptr);
    SetViewportExtEx(r.DC, 1000000, 1000000, nullptr);
    TPoint p{INT32_MAX, INT32_MIN};
    EXPECT_TRUE(LPtoDP(r.DC, &p, 1));
    EXPECT_GT(p.x, 0);
    EXPECT_LT(p.y, 0);
    EXPECT_TRUE(Rectangle(r.DC, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
}

// Most capabilities come straight from TDeviceInfo. The sizes are derived: 4800 px / 600 dpi = 8
// in = 203.2 mm, which gives 203, and 3150 / 300 = 10.5 in = 266.7 mm, which rounds to 267. A zero
// resolution throws.
TEST(GdiDeviceCaps, ReportTheDeviceAsGiven)
{
    TDeviceInfo info;
    info.DpiX = 600;
    info.DpiY = 300;
    info.PhysicalWidth = 5100;
    info.PhysicalHeight = 3300;
    info.OffsetX = 100;
    info.OffsetY = 50;
    info.HorzRes = 4800;
    info.VertRes = 3150;
    info.Technology = DT_RASPRINTER;
    info.BitsPixel = 24;
    HDC dc = CreateRecordingDC(info);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 5100);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 3300);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 100);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 50);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4800);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 3150);
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 203);  // 8 inches in millimetres
    EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), 267);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
    DeleteDC(dc);
    info.DpiX = 0;
    EXPECT_THROW(CreateRecordingDC(info), EGdiError);
}

// An info context reports its resolution and measures text, but its drawing calls return false.
TEST(GdiInfoDC, MeasuresButDoesNotDraw)
{
    HDC dc = CreateInfoDC(300, 300);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
    EXPECT_FALSE(Rectangle(dc, 0, 0, 10, 10));
    EXPECT_FALSE(TextOutW(dc, 0, 0, QStringLiteral("x")));
    TSize size;
    EXPECT_TRUE(GetTextExtentPoint32W(dc, QStringLiteral("Hello"), &size));
    EXPECT_GT(size.cx, 0);
    DeleteDC(dc);
}
