// How wide a band's shade prints.
#include "support/RunTestUtil.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

// A band's shade leaves one pixel out on every side: a fixed band's of the
// rectangle to the page's right edge, a stretching band's slice of the
// printable width (300 pixels), so 298 wide.
TEST(BandShade, ShadeOfAStretchingSliceIsThePageWidthLessTwo)
{
    for (bool stretch : {false, true}) {
        SCOPED_TRACE(stretch);
        TReportFixture f(Rows(1));
        f.Detail->SetShade(spMedium);
        f.Detail->SetStretch(stretch);
        const std::vector<TReadPage> pages = f.Run();
        ASSERT_EQ(pages.size(), 1u);
        std::vector<TRect> shades;
        for (const TPageItem& i : pages[0].Items)
            if (i.Kind == QLatin1String("Fill") && i.Rect.Width() > 200)
                shades.push_back(i.Rect);
        ASSERT_EQ(shades.size(), 1u);
        EXPECT_EQ(shades[0].Left, 51);
        EXPECT_EQ(shades[0].Width(), stretch ? 298 : 297);
    }
}
