// Where the designer's windows open beside the window they serve.
#include "platform/vcl/WindowPlace.h"

#include <gtest/gtest.h>

namespace {

using namespace kiv;

// PlaceBeside returns the top-left corner for a window of Size next to Work, inside the screen and
// avoiding Others.
TEST(WindowPlace, RightOfTheWorkThenLeftBelowAboveClearOfOtherWindowsElseCoveringTheLeastAlwaysOnTheScreen)
{
    const QRect screen(0, 0, 1600, 1200);
    struct Case {
        const char* Name;
        QSize Size;
        QRect Work;
        QPoint At;
        // Others defaults to no windows.
        QList<QRect> Others = {};
    };
    // The gap is 8 pixels. Right: 10 + 640 + 8 = 658. Exact edge: 100 + 1042 + 8 = 1150, and 1150
    // + 450 = 1600. Left: 700 - 8 - 450 = 242. Below: 10 + 420 + 8 = 438. Above: 500 - 8 - 250 =
    // 242. Level with the work at 1000, but 1000 + 400 passes 1200, so it moves up to 800.
    const Case cases[] = {
        {"room on the right", {450, 250}, {10, 10, 640, 420}, {658, 10}},
        {"right edge reached exactly", {450, 250}, {100, 50, 1042, 400}, {1150, 50}},
        {"no room right, room left", {450, 250}, {700, 40, 800, 600}, {242, 40}},
        {"no room on any side: where it covers the least of the work", {700, 500}, {200, 100, 1200, 900}, {0, 700}},
        {"level with the work, kept above the bottom", {300, 400}, {10, 1000, 400, 150}, {418, 800}},
        {"larger than the screen: at its corner", {1700, 1300}, {10, 10, 400, 300}, {0, 0}},
        {"the palette on the right: below", {450, 250}, {10, 10, 640, 420}, {10, 438}, {{1100, 0, 500, 1200}}},
        {"below taken too: above", {450, 250}, {10, 500, 640, 420}, {10, 242}, {{1100, 0, 500, 1200}, {0, 928, 900, 272}}},
        {"every side of the work taken: a free place elsewhere", {400, 300}, {100, 100, 1000, 700}, {832, 900},
         {{1240, 0, 360, 1200}, {0, 808, 450, 392}}},
        {"every side taken: right all the same", {450, 250}, {300, 300, 640, 420}, {948, 300}, {{0, 0, 1600, 1200}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceBeside(c.Size, c.Work, screen, c.Others), c.At) << c.Name;
}

TEST(WindowPlace, WhereEveryPlaceCoversAWindowItCoversNoButtonsAndTitleBarsWhereThereIsRoomForThat)
{
    // A small screen: the form on the left under the palette's edge, the
    // data control centre below; the overlay's buttons along the form's
    // top, the centre's buttons at its foot.
    const QRect screen(0, 0, 1024, 768);
    const QRect form(0, 0, 880, 480), palette(724, 0, 300, 768), centre(0, 300, 700, 468);
    // Button strips and title bars that the placed window must not cover, given as the fifth
    // argument.
    const QList<QRect> controls{{0, 0, 880, 24},   {0, 24, 345, 35},  {724, 0, 300, 24},
                                {0, 300, 700, 24}, {352, 700, 200, 25}, {724, 30, 300, 200}};
    const QSize fast(450, 290);
    const QRect at(PlaceBeside(fast, form, screen, {palette, centre}, controls), fast);
    // The result must stay on the screen and clear every control strip, even though it covers a
    // window.
    EXPECT_TRUE(screen.contains(at));
    for (const QRect& c : controls)
        EXPECT_FALSE(at.intersects(c)) << at.x() << "," << at.y() << " over " << c.x() << "," << c.y();
}

} // namespace
