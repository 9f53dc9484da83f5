// Rulers of the design view: the scale painted per unit and resolution, and
// the column of band rulers kept beside the bands of a report's first page.
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "report/ZeqUtil.h"
#include "support/ReportTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::Owned;

constexpr QRgb Black = 0xFF000000;
constexpr QRgb White = 0xFFFFFFFF;

// The first column from which a row is black to the right edge; the width
// when the right edge is not black.
int TickStart(const QImage& img, int row)
{
    int x = img.width();
    while (x > 0 && img.pixel(x - 1, row) == Black)
        --x;
    return x;
}

int TickTop(const QImage& img, int column)
{
    int y = img.height();
    while (y > 0 && img.pixel(column, y - 1) == Black)
        --y;
    return y;
}

bool RowIs(const QImage& img, int row, QRgb colour)
{
    for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, row) != colour)
            return false;
    return true;
}

int WhiteRows(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        n += RowIs(img, y, White) ? 1 : 0;
    return n;
}

TEST(Rulers, VerticalInchRulerDrawsEightTicksPerInchWithAHalfInchTickOfHalfLength)
{
    Owned<TZeqRuler> ruler(new TZeqRuler(nullptr));
    ruler->SetVertical(true);
    ruler->SetPixelsPerInch(96);
    ruler->SetBounds(0, 0, 20, 100);
    const QImage img = ruler->Grab();
    ASSERT_EQ(img.size(), QSize(20, 100));
    // Whole inches run across (the line leaves out x = 0), the half inch
    // from the middle, the other eighths a quarter of the width.
    const struct {
        int row, start;
    } rows[] = {{0, 1}, {12, 16}, {24, 16}, {36, 16}, {48, 11}, {60, 16}, {72, 16}, {84, 16}, {96, 1},
                {6, 20}, {50, 20}, {90, 20}};
    for (const auto& r : rows)
        EXPECT_EQ(TickStart(img, r.row), r.start) << "row " << r.row;
}

TEST(Rulers, HorizontalRulerTicksRiseFromTheBottomShiftedByTheScrollOffset)
{
    Owned<TZeqRuler> ruler(new TZeqRuler(nullptr));
    ruler->SetPixelsPerInch(96);
    ruler->SetUnits(unitCentiMeters);
    ruler->SetStartPixels(-10);
    ruler->SetBounds(0, 0, 100, 20);
    const QImage img = ruler->Grab();
    ASSERT_EQ(img.size(), QSize(100, 20));
    // One centimetre is 37.8 pixels in six parts; zero lies 10 pixels off the start.
    const struct {
        int column, top;
    } columns[] = {{28, 1}, {34, 16}, {47, 11}, {66, 1}, {84, 11}, {97, 16}, {30, 20}};
    for (const auto& c : columns)
        EXPECT_EQ(TickTop(img, c.column), c.top) << "column " << c.column;
}

struct TLabelCase {
    const char* name;
    TZeqUnits units;
    int ppi;
    bool vertical;
    int length;
    int start;
    QStringList labels;
    std::vector<int> positions;  // along the ruler
    std::vector<int> firstTicks;  // the ticks of the first step
};

TEST(Rulers, LabelsAndSubdivisionsFollowUnitAndResolution)
{
    const TLabelCase cases[] = {
        {"inches", unitInches, 96, true, 100, 0, {"0", "1"}, {3, 99}, {0, 12, 24, 36, 48, 60, 72, 84, 96}},
        {"millimetres", unitMiliMeters, 96, true, 80, 0, {"0", "10", "20"}, {3, 41, 79}, {0, 6, 13, 19, 25, 31, 38}},
        {"centimetres", unitCentiMeters, 96, false, 100, 0, {"0", "1", "2", "3"}, {3, 41, 79, 116},
         {0, 6, 13, 19, 25, 31, 38}},
        {"inches at 120, scrolled", unitInches, 120, false, 200, -60, {"0", "1", "2"}, {-57, 63, 183},
         {-60, -45, -30, -15, 0, 15, 30, 45, 60}},
    };
    for (const TLabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Owned<TZeqRuler> ruler(new TZeqRuler(nullptr));
        ruler->SetVertical(c.vertical);
        ruler->SetPixelsPerInch(c.ppi);
        ruler->SetUnits(c.units);
        ruler->SetStartPixels(c.start);
        ruler->SetBounds(0, 0, c.vertical ? 20 : c.length, c.vertical ? c.length : 20);
        TDeviceInfo info;
        HDC dc = CreateRecordingDC(info);
        ruler->PaintTo(dc);
        QStringList labels;
        std::vector<int> positions, ticks;
        for (const TGdiRecord& r : *GetDCRecords(dc)) {
            if (r.Call == QLatin1String("TextOutW")) {
                labels << r.Text;
                positions.push_back(c.vertical ? r.Args[1] : r.Args[0]);
                EXPECT_EQ(c.vertical ? r.Args[0] : r.Args[1], c.vertical ? 4 : 2);
                EXPECT_EQ(FaceNameOf(r.Font), QStringLiteral("Arial"));
            } else if (r.Call == QLatin1String("MoveToEx") && labels.size() == 1) {
                ticks.push_back(c.vertical ? r.Args[1] : r.Args[0]);
            }
        }
        DeleteDC(dc);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(ticks, c.firstTicks);
    }
}

TEST(Rulers, WithoutAResolutionOnlyTheFaceIsPainted)
{
    Owned<TZeqRuler> ruler(new TZeqRuler(nullptr));
    ruler->SetVertical(true);
    ruler->SetBounds(0, 0, 20, 100);
    for (int ppi : {0, -96}) {
        ruler->SetPixelsPerInch(ppi);
        HDC dc = CreateRecordingDC(TDeviceInfo{});
        ruler->PaintTo(dc);
        for (const TGdiRecord& r : *GetDCRecords(dc))
            EXPECT_TRUE(r.Call != QLatin1String("TextOutW") && r.Call != QLatin1String("LineTo")) << ppi;
        DeleteDC(dc);
    }
}

TEST(Rulers, HairlineIsWhiteAndMovesWithoutLeavingATrace)
{
    Owned<TZeqRuler> ruler(new TZeqRuler(nullptr));
    ruler->SetVertical(true);
    ruler->SetBounds(0, 0, 20, 100);
    EXPECT_EQ(WhiteRows(ruler->Grab()), 0);  // no hairline before the mouse moved
    ruler->UpdateHair(30);
    QImage img = ruler->Grab();
    EXPECT_TRUE(RowIs(img, 30, White));
    EXPECT_EQ(WhiteRows(img), 1);
    ruler->UpdateHair(70);
    img = ruler->Grab();
    EXPECT_TRUE(RowIs(img, 70, White));
    EXPECT_EQ(WhiteRows(img), 1);
    ruler->SetShowCrossHair(false);
    ruler->UpdateHair(-1);
    EXPECT_EQ(WhiteRows(ruler->Grab()), 0);

    // A horizontal ruler's hairline is a column, shifted by the scroll offset.
    Owned<TZeqRuler> top(new TZeqRuler(nullptr));
    top->SetBounds(0, 0, 100, 20);
    top->SetStartPixels(-10);
    top->UpdateHair(50);
    img = top->Grab();
    for (int y = 0; y < img.height(); ++y)
        EXPECT_EQ(img.pixel(40, y), White) << y;
}

// A report at run time with one page and bands at given places; the
// container stands left of the page.
struct TRulerFixture {
    TRulerFixture(std::initializer_list<std::pair<int, int>> bands)
    {
        Form = new TForm(nullptr);
        Report = new TZeqReport(Form);
        Report->SetParent(Form);
        Page = new TZeqGrouppage(Form);
        Page->SetParent(Report);
        Report->SetBounds(0, 0, 400, 200);  // the page at (35, 55), 345 x 125
        for (auto [top, height] : bands) {
            auto band = new TZeqBand(Form);
            band->SetParent(Page);
            band->SetBounds(0, top, 300, height);
            Bands.push_back(band);
        }
        Container = new TZeqRulerContainer(nullptr);
        Container->SetParent(Report);
        Container->SetBounds(0, 0, 20, 10);
    }
    ~TRulerFixture() { Form->Free(); }  // the container goes with the report
    TForm* Form;
    TZeqReport* Report;
    TZeqPage* Page;
    std::vector<TZeqBand*> Bands;
    TZeqRulerContainer* Container;
};

TEST(RulerContainer, OneRulerStandsBesideEveryBandOfTheFirstPage)
{
    TRulerFixture f({{20, 5}, {40, 20}, {75, 20}, {110, 20}, {145, 20}});
    f.Container->SetUnits(unitMiliMeters);
    f.Container->UpdateRulers();
    EXPECT_EQ(f.Container->BoundsRect(), (TRect{15, 55, 35, 180}));
    const auto& rulers = f.Container->Rulers();
    ASSERT_EQ(rulers.size(), 5u);
    // The page's frame moves every ruler down two pixels; a ruler reaching
    // past the bottom is cut, one starting below it is hidden.
    const struct {
        TRect bounds;
        bool visible;
    } want[] = {{{0, 22, 20, 27}, true},
                {{0, 42, 20, 62}, true},
                {{0, 77, 20, 97}, true},
                {{0, 112, 20, 124}, true},
                {{0, 147, 20, 167}, false}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rulers[i]->BoundsRect(), want[i].bounds) << i;
        EXPECT_EQ(rulers[i]->Visible(), want[i].visible) << i;
        EXPECT_TRUE(rulers[i]->Vertical());
        EXPECT_EQ(rulers[i]->Parent(), f.Container);
        EXPECT_EQ(rulers[i]->Units(), unitMiliMeters) << i;  // set before the rulers were made
    }

    // Bands that move or change size take their rulers along.
    f.Bands[1]->SetBounds(0, 50, 300, 10);
    f.Page->SetBorderStyle(TBorderStyle::bsNone);
    f.Container->UpdateRulers();
    EXPECT_EQ(rulers[1]->BoundsRect(), (TRect{0, 50, 20, 60}));
    EXPECT_EQ(rulers[0]->Top(), 20);

    // Two bands fewer: the last two rulers are freed.
    TZeqRuler* kept = rulers[2];
    f.Bands[4]->Free();
    f.Bands[3]->Free();
    f.Container->UpdateRulers();
    ASSERT_EQ(f.Container->Rulers().size(), 3u);
    EXPECT_EQ(f.Container->Rulers()[2], kept);
    EXPECT_EQ(f.Container->ComponentCount(), 3);
    EXPECT_EQ(f.Container->ControlCount(), 3);

    // No band left: no ruler stands for one.
    for (int i = 2; i >= 0; --i)
        f.Bands[size_t(i)]->Free();
    f.Container->UpdateRulers();
    EXPECT_TRUE(f.Container->Rulers().empty());
    EXPECT_EQ(f.Container->ComponentCount(), 0);
}

TEST(RulerContainer, WithoutAPageNothingMoves)
{
    Owned<TForm> form(new TForm(nullptr));
    auto container = new TZeqRulerContainer(form.get());
    container->SetParent(form.get());
    container->SetBounds(1, 2, 20, 30);
    container->UpdateRulers();
    EXPECT_EQ(container->GetPage(), nullptr);
    EXPECT_EQ(container->BoundsRect(), (TRect{1, 2, 21, 32}));
    EXPECT_TRUE(container->Rulers().empty());
}

TEST(RulerContainer, HairlineLeavesOneBandsRulerForTheNext)
{
    TRulerFixture f({{0, 30}, {40, 30}});
    f.Page->SetBorderStyle(TBorderStyle::bsNone);
    f.Container->UpdateRulers();
    TZeqRuler* first = f.Container->Rulers()[0];
    TZeqRuler* second = f.Container->Rulers()[1];
    f.Container->UpdateHair(10);
    QImage img = first->Grab();
    EXPECT_TRUE(RowIs(img, 10, White));
    EXPECT_EQ(WhiteRows(img), 1);
    EXPECT_EQ(WhiteRows(second->Grab()), 0);

    f.Container->UpdateHair(55);
    EXPECT_EQ(WhiteRows(first->Grab()), 0);
    img = second->Grab();
    EXPECT_TRUE(RowIs(img, 15, White));
    EXPECT_EQ(WhiteRows(img), 1);
    EXPECT_EQ(f.Container->CrossHairPosition(), 55);

    // Between the bands there is no ruler: the line leaves the second one.
    f.Container->UpdateHair(35);
    EXPECT_EQ(WhiteRows(second->Grab()), 0);
}

TEST(RulerContainer, RulersAreGrabbedInsideTheContainer)
{
    TRulerFixture f({{0, 30}, {40, 30}});
    f.Page->SetBorderStyle(TBorderStyle::bsNone);
    f.Container->UpdateRulers();
    f.Container->UpdateHair(50);
    const QImage img = f.Container->Grab();
    ASSERT_EQ(img.size(), QSize(20, 125));
    EXPECT_TRUE(RowIs(img, 50, White));
    EXPECT_EQ(TickStart(img, 40), 1);  // the second ruler's zero line
}

} // namespace
