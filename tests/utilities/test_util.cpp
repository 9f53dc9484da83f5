// String, number, paper and form helpers, placeable-metafile headers, device
// metrics, scaling and the abort question.
#include "output/KivUtil.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Dialogs.h"

#include <gtest/gtest.h>
#include <climits>

using namespace kiv;

// INT32_MIN is the one value whose negation has no int32_t, so it checks the sign is handled
// without negating the number.
TEST(KivUtil, IntToStrCoversTheWholeRange)
{
    const struct { int32_t n; const char* text; } cases[] = {
        {0, "0"}, {7, "7"}, {-305, "-305"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivIntToStr(c.n), QString::fromLatin1(c.text)) << c.n;
}

TEST(KivUtil, BlanksAndTrimming)
{
    EXPECT_TRUE(KivEmpty(QString()));
    EXPECT_TRUE(KivEmpty(QStringLiteral("   ")));
    EXPECT_FALSE(KivEmpty(QStringLiteral(" a")));
    EXPECT_FALSE(KivEmpty(QStringLiteral("\t")));  // only character 32 is a blank
    // A 297-character body checks that trimming returns long text whole.
    const QString body = QString(297, u'x');
    EXPECT_EQ(KivRightTrim(body + QStringLiteral("   ")), body);
    // Only trailing spaces go: the tab before them and the leading spaces stay.
    EXPECT_EQ(KivRightTrim(QStringLiteral("  a b \t ")), QStringLiteral("  a b \t"));
    // Text of nothing but spaces trims to empty.
    EXPECT_EQ(KivRightTrim(QStringLiteral("   ")), QString());
}

TEST(KivUtil, VersionAndUnits)
{
    EXPECT_EQ(KivVersion(), QStringLiteral("2.14"));
    // 2 in × 25.4 = 50.8 mm; 254 mm / 25.4 = 10 in.
    EXPECT_DOUBLE_EQ(KivInchToMM(2), 50.8);
    EXPECT_DOUBLE_EQ(KivMMtoInch(254), 10);
    QString s = QStringLiteral("abc");
    const QString shared = s;
    const char16_t* p = KivStrToPChar(s);
    EXPECT_EQ(std::u16string(p), u"abc");
    // The pointer differs from the copy's buffer, so KivStrToPChar hands out storage that s no
    // longer shares with shared.
    EXPECT_NE(static_cast<const void*>(p), static_cast<const void*>(shared.utf16()));
}

TEST(KivUtil, PaperSizes)
{
    // Unit 0 gives inches and unit 1 millimetres; any other unit returns the table's own figures.
    // Orientation 2 swaps the two sides, as the landscape row shows with 279.4 × 215.9.
    const struct {
        int orientation, code, units;
        double h, v;
        bool known;
    } cases[] = {
        {1, 9, 0, 210 / 25.4, 297 / 25.4, true},   // A4 in inches
        {2, 1, 1, 279.4, 215.9, true},             // letter, landscape, millimetres
        {1, 256, 1, 0, 0, true},                   // user-defined
        {1, 9, 7, 210, 297, true},                 // any other unit: as defined
        {1, 20, 7, 4.125, 9.5, true},              // envelope #10, defined in inches
        {2, 77, 0, 210 / 25.4, 297 / 25.4, true},  // A4 rotated, landscape
        {1, 118, 1, 458, 324, true},
        {1, 48, 1, 0, 0, false},                   // codes outside the table
        {1, 71, 0, 0, 0, false},
        {1, 0, 0, 0, 0, false},
        {2, -5, 0, 0, 0, false},
        {1, 100000, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Both start at -1, so the zeros expected for unknown codes show the function writes them
        // instead of leaving the inputs alone.
        double h = -1, v = -1;
        EXPECT_EQ(KivPaperSizeUnit(c.orientation, c.code, h, v, c.units), c.known) << c.code;
        EXPECT_NEAR(h, c.h, 1e-9) << c.code;
        EXPECT_NEAR(v, c.v, 1e-9) << c.code;
    }
    double h = 0, v = 0;
    // 210 / 25.4 = 8.2677 and 297 / 25.4 = 11.6929.
    KivPaperSizeInch(1, 9, h, v);
    EXPECT_NEAR(h, 8.2677, 1e-4);
    EXPECT_NEAR(v, 11.6929, 1e-4);
    KivPaperSizeMM(2, 1, h, v);
    EXPECT_DOUBLE_EQ(h, 279.4);
    EXPECT_DOUBLE_EQ(v, 215.9);
}

TEST(KivUtil, FormNames)
{
    // A name found gives its index in the form table; anything else gives -1.
    EXPECT_EQ(KivGetForm(QStringLiteral("env_10")), 19);
    EXPECT_EQ(KivGetForm(QStringLiteral("Letter")), 0);
    EXPECT_EQ(KivGetForm(QStringLiteral("ESHEET")), 25);
    // A trailing space is not trimmed, so "A4 " matches nothing.
    EXPECT_EQ(KivGetForm(QStringLiteral("A4 ")), -1);
    EXPECT_EQ(KivGetForm(QString()), -1);
    // a name longer than any buffer is compared whole, never copied into one
    EXPECT_EQ(KivGetForm(QString(5000, u'A')), -1);
    EXPECT_EQ(KivGetForm(QStringLiteral("A4") + QString(300, u' ')), -1);
}

TEST(KivUtil, PlaceableMetafileHeader)
{
    TKivPlaceMetaHeader h;
    h.Hmf = 77;
    h.Reserved = 5;
    h.BBox = {0, 0, 1000, 500};
    h.Inch = 1440;
    // KivFillPlaceHead sets the key, zeroes Hmf and Reserved whatever they held, and fills in the
    // checksum.
    KivFillPlaceHead(h);
    EXPECT_EQ(h.Key, KivPlaceHeadKey);
    EXPECT_EQ(h.Hmf, 0);
    EXPECT_EQ(h.Reserved, 0u);
    uint8_t bytes[TKivPlaceMetaHeader::RecordSize];
    h.Encode(bytes);
    // The checksum is the XOR of the record's first ten little-endian 16-bit words, taken from the
    // encoded bytes.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= LEGet16(bytes + 2 * i);
    EXPECT_EQ(h.CheckSum, sum);

    TMemoryStream s;
    s.WriteBuffer(bytes, sizeof bytes);
    // Started at 5 to show the check reads from the stream's start, not its current position; it
    // leaves the position at 22, just past the record.
    s.SetPosition(5);
    EXPECT_TRUE(KivIsPlaceableMetaFile(s));
    EXPECT_EQ(s.Position(), 22);
    TMemoryStream cut;
    // 21 bytes, one short of the position reached above, are too few to be taken as a header.
    cut.WriteBuffer(bytes, 21);
    EXPECT_FALSE(KivIsPlaceableMetaFile(cut));
}

TEST(KivUtil, DeviceMetrics)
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
    HDC dc = CreateRecordingDC(info);
    EXPECT_EQ(KivGetResolution(dc), (TPoint{600, 300}));
    EXPECT_EQ(KivGetPhysicalSize(dc), (TPoint{5100, 3300}));
    EXPECT_EQ(KivGetPhysicalOffset(dc), (TPoint{100, 50}));
    EXPECT_EQ(KivGetPrintableSize(dc), (TPoint{4800, 3150}));
    // The printable area runs from the offset to offset plus printable size: 100 + 4800 = 4900 and
    // 50 + 3150 = 3200.
    EXPECT_EQ(KivGetPrintableArea(dc), (TRect{100, 50, 4900, 3200}));
    EXPECT_FALSE(KivIsScreen(dc));
    DeleteDC(dc);
    // Display, camera and metafile technologies all count as screen; the raster printer above does
    // not.
    for (int tech : {DT_RASDISPLAY, DT_RASCAMERA, DT_METAFILE}) {
        info.Technology = tech;
        dc = CreateRecordingDC(info);
        EXPECT_TRUE(KivIsScreen(dc)) << tech;
        DeleteDC(dc);
    }

    LOGPEN lp{PS_DASH, {3, 0}, 0x123456};
    HPEN pen = CreatePenIndirect(&lp);
    LOGPEN back;
    // KivGetObject returns the number of bytes it filled, here a whole LOGPEN.
    EXPECT_EQ(KivGetObject(pen, sizeof back, &back), int(sizeof back));
    EXPECT_EQ(back, lp);
    DeleteObject(pen);
}

TEST(KivUtil, Scaling)
{
    TDeviceInfo info;
    info.DpiX = 600;
    info.DpiY = 300;
    HDC dc = CreateRecordingDC(info);
    // x scales by 600 / 300 × 100% = 2 and y by 300 / 300 × 50% = 0.5, on inclusive extents:
    // 10..109 is 100 wide and becomes 200 from 20, ending at 219; 20..69 is 50 tall and becomes 25
    // from 10, ending at 34.
    EXPECT_EQ(KivScaleRect(dc, 300, 300, TRect{10, 20, 109, 69}, 100, 50), (TRect{20, 10, 219, 34}));

    KivScale(dc, 100, 100, 100, 100, 100, 100);
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    TSize ext;
    GetViewportExtEx(dc, &ext);
    EXPECT_EQ(ext, (TSize{1, 1}));  // nothing to scale: extents untouched
    // The window extents stay at the source 300; viewport x is 300 × 600 / 300 × 75% = 450 and y
    // is 300 × 300 / 300 × 150% = 450.
    KivScale(dc, 300, 300, 600, 300, 75, 150);
    GetWindowExtEx(dc, &ext);
    EXPECT_EQ(ext, (TSize{300, 300}));
    GetViewportExtEx(dc, &ext);
    EXPECT_EQ(ext, (TSize{450, 450}));
    KivScale(dc, 1, 1, 5, 3, 50, 50);  // 2.5 and 1.5 round to even
    GetViewportExtEx(dc, &ext);
    EXPECT_EQ(ext, (TSize{2, 2}));

    KivSetOrigin(dc, 300, 300, 30, -30);
    TPoint origin;
    GetViewportOrgEx(dc, &origin);
    // 30 × 600 / 300 = 60 and -30 × 300 / 300 = -30.
    EXPECT_EQ(origin, (TPoint{60, -30}));
    // A zero first argument raises EMathError instead of giving an origin.
    EXPECT_THROW(KivSetOrigin(dc, 0, 300, 1, 1), EMathError);
    DeleteDC(dc);
}

namespace {

class TAncestorProbe : public TComponent {
public:
    using TComponent::TComponent;
    // Exposes the protected SetComponentStateFlag so the test can set csAncestor directly.
    void Mark(bool on) { SetComponentStateFlag(csAncestor, on); }
};

} // namespace

TEST(KivUtil, AncestorFlag)
{
    // A null component is not an ancestor.
    EXPECT_FALSE(KivIsAncestor(nullptr));
    auto* c = new TAncestorProbe(nullptr);
    EXPECT_FALSE(KivIsAncestor(c));
    c->Mark(true);
    EXPECT_TRUE(KivIsAncestor(c));
    c->Free();
}

TEST(KivUtil, AskAbortIsAYesNoCancelQuestion)
{
    for (int answer : {IDYES, IDNO, IDCANCEL}) {
        TDialogRequest asked;
        // The answerer takes the dialog KivAskAbort opens, records the request and answers without
        // a user; KivAskAbort returns that answer unchanged.
        TScopedDialogAnswerer scope([&](TDialogRequest& r) {
            asked = r;
            return answer;
        });
        EXPECT_EQ(KivAskAbort(), answer);
        EXPECT_EQ(asked.Kind, TDialogKind::dkMessage);
        EXPECT_EQ(asked.Flags & MB_TYPEMASK, MB_YESNOCANCEL);
        EXPECT_EQ(asked.Caption, QStringLiteral("Abort Report?"));
        // The three lines are separated by \r alone.
        EXPECT_EQ(asked.Text, QStringLiteral("Yes      - Discard Report\rNo       - Retain partial report\r"
                                             "Cancel - Continue generating report"));
    }
}
