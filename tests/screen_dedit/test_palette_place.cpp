// A label placed from the palette by the server's pointer near a band's foot
// stands wholly in the band, so nothing of it hangs under the band's caption
// strip; the band keeps its height.
#include "support/DesignerAtScreen.h"

#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"

#include <QToolButton>

namespace {

using namespace kiv;
using namespace kivtest;

QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

class PalettePlace : public DesignerAtScreen {};

TEST_F(PalettePlace, ALabelClickedNearABandsFootStandsWhollyInTheBand)
{
    Open(CopyForm(SalesForm(), QStringLiteral("sales.kfm")));
    auto* detail = Find<TZeqBand>(QStringLiteral("Detail"));
    ASSERT_NE(detail, nullptr);
    auto* page = dynamic_cast<TZeqPage*>(detail->Parent());
    ASSERT_NE(page, nullptr);
    const int height = detail->Height();
    const int before = static_cast<TWinControl*>(detail)->ControlCount();
    auto* button = window->PaletteButton(QStringLiteral("TZeqvarlabel"));
    ASSERT_NE(button, nullptr);
    Click(button->mapToGlobal(button->rect().center()));
    ASSERT_TRUE(WaitFor([&] { return Designer().CreateClass() != nullptr; })) << "the palette took no click";
    // Three pixels above the band's foot, right of its labels.
    const int x = detail->Width() - 120;
    ClickOn(detail, QPoint(x, height - 3));
    ASSERT_TRUE(WaitFor([&] { return static_cast<TWinControl*>(detail)->ControlCount() == before + 1; })) << "no label placed";
    TControl* label = static_cast<TWinControl*>(detail)->Controls(before);
    EXPECT_EQ(detail->Height(), height) << "the band changed its height";
    EXPECT_LE(label->Top() + label->Height(), detail->Height())
        << "top " << label->Top() << " height " << label->Height() << " in a band of " << detail->Height();
    // On the screen: the label's foot above the band's caption strip.
    TZeqBandHead* strip = page->BandHeadOf(detail);
    ASSERT_NE(strip, nullptr);
    EXPECT_LE(Designer().WindowRect(label).bottom(), Designer().WindowRect(strip).top())
        << "the label hangs over the caption strip";
    // The placing is one step.
    Designer().Commit();
    Key(XKeyZ, true);
    EXPECT_TRUE(WaitFor([&] {
        auto* band = Find<TZeqBand>(QStringLiteral("Detail"));
        return band && static_cast<TWinControl*>(band)->ControlCount() == before && band->Height() == height;
    })) << "one Ctrl+Z did not take back the label";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
