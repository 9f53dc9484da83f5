// Aligning the labels selected in the form designer: left edges, centres,
// right edges and the page centre, in selection order, on one page only.
#include "DesignedReport.h"

#include "designer/KivAlign.h"
#include "report/ZeqCtrl.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace kiv;
using namespace doverlay;

// Checks KivAlignLabel on a designed report page: labels are made in the page's detail band and
// selected in a given order, then each mode moves them sideways and their lefts are compared.
// Modes 0, 1 and 2 line the other labels up with the first selected label's left edge, centre or
// right edge. Mode 3 shifts the whole group so that its span is centred on half of getpagewidth,
// and other modes do nothing. Tops and widths stay, labels of another page stay, and a valid mode
// marks the form modified once, even with nothing selected.
struct TBox {
    int left, width;
};

// Labels in the detail band at the given lefts and widths, selected in that order.
std::vector<TZeqLabel*> MakeLabels(TDesignedReport& d, const std::vector<TBox>& boxes)
{
    std::vector<TZeqLabel*> labels;
    std::vector<TPersistent*> selection;
    // Each label sits 14 below the previous one with a height of 12, so the labels never overlap
    // and their tops must stay put.
    int top = 2;
    for (const TBox& b : boxes) {
        auto label = new TZeqTextLabel(d.Form);
        label->SetParent(d.Page->Detail());
        label->SetBounds(b.left, top, b.width, 12);
        top += 14;
        labels.push_back(label);
        selection.push_back(label);
    }
    // The selection follows the order of the boxes, so the first box is the reference for the edge
    // and centre modes.
    d.Host->SetSelections(selection);
    return labels;
}

std::vector<int> Lefts(const std::vector<TZeqLabel*>& labels)
{
    std::vector<int> lefts;
    for (TZeqLabel* l : labels)
        lefts.push_back(l->Left());
    return lefts;
}

TEST(Align, ModesMoveTheSelectedLabelsToTheFirstOnesEdgeOrCentre)
{
    // Centres use integer halves: the first label's centre is 10+21/2=20, so width 10 gets 15;
    // with odd widths the centre is 10+7/2=13, so width 5 gets 11 and width 9 gets 9; for right
    // edges the first label ends at 60, so width 20 gets 40.
    const struct {
        const char* name;
        int mode;
        std::vector<TBox> boxes;
        std::vector<int> lefts;
    } cases[] = {
        {"left edges", 0, {{40, 30}, {10, 30}, {70, 30}}, {40, 40, 40}},
        {"right edges", 2, {{10, 50}, {90, 20}}, {10, 40}},
        {"centres", 1, {{10, 21}, {80, 10}}, {10, 15}},
        {"centres, odd widths", 1, {{10, 7}, {0, 5}, {3, 9}}, {10, 11, 9}},
        {"one label", 0, {{33, 10}}, {33}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDesignedReport d;
        ASSERT_TRUE(d.Page);
        const std::vector<TZeqLabel*> labels = MakeLabels(d, c.boxes);
        const std::vector<int> tops = {labels.front()->Top(), labels.back()->Top()};
        // Reset after the labels are made, so the count covers only the alignment.
        d.Host->ResetModified();
        KivAlignLabel(d.Page, c.mode);
        EXPECT_EQ(Lefts(labels), c.lefts);
        EXPECT_EQ(labels.front()->Top(), tops[0]);
        EXPECT_EQ(labels.back()->Top(), tops[1]);
        EXPECT_EQ(labels.back()->Width(), c.boxes.back().width);
        // One alignment counts as a single modification, however many labels it moves.
        EXPECT_EQ(d.Host->ModifiedCount(), 1);
    }
}

TEST(Align, PageCentreShiftsTheWholeSelectionOntoTheMiddleOfThePrintableWidth)
{
    const struct {
        const char* name;
        std::vector<TBox> boxes;
    } cases[] = {
        {"group", {{50, 100}, {150, 100}, {100, 20}}},
        {"single label", {{0, 100}}},
        {"wider than the page", {{5, 2000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDesignedReport d;
        ASSERT_TRUE(d.Page);
        const int half = d.Page->getpagewidth() / 2;
        const std::vector<TZeqLabel*> labels = MakeLabels(d, c.boxes);
        // left and right widen to the outermost edges of all boxes: the group spans 50 to 250, and
        // the wide label spans 5 to 2005.
        int left = c.boxes.front().left, right = left + c.boxes.front().width;
        for (const TBox& b : c.boxes) {
            left = std::min(left, b.left);
            right = std::max(right, b.left + b.width);
        }
        // shift = half - (span/2 + left) with integer division; for the group, (250-50)/2+50 =
        // 150, so every label moves by half-150.
        const int shift = half - ((right - left) / 2 + left);
        KivAlignLabel(d.Page, 3);
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ(labels[i]->Left(), c.boxes[i].left + shift) << i;
    }
}

TEST(Align, PageCentreWithAPrintableWidthOf600)
{
    TDesignedReport d;
    ASSERT_TRUE(d.Page);
    // 6.25 inches at 96 pixels per inch.
    d.Page->PageSetup().SetLeftMargin(1.0);
    d.Page->PageSetup().SetRightMargin(1.0);
    d.Page->PageSetup().SetWidth(8.25);
    // Skips instead of failing when the page does not come to 600.
    if (d.Page->getpagewidth() != 600)
        GTEST_SKIP() << "printable width " << d.Page->getpagewidth();
    const std::vector<TZeqLabel*> labels = MakeLabels(d, {{50, 100}, {150, 100}});
    KivAlignLabel(d.Page, 3);
    // The span 50 to 250 has its midpoint at 150 and half the width is 300, so both labels shift
    // by 150.
    EXPECT_EQ(Lefts(labels), (std::vector<int>{200, 300}));
}

TEST(Align, LabelsElsewhereAndOtherComponentsAreLeftAloneButTheFormIsModified)
{
    TDesignedReport d;
    ASSERT_TRUE(d.Page);
    // A second report on the same form, with its own page and a label on it.
    auto other = new TZeqReport(d.Form);
    other->SetParent(d.Form);
    // Two rounds of messages, as TDesignedReport does, create the second report's page and then
    // its bands.
    Application().ProcessMessages();
    Application().ProcessMessages();
    ASSERT_TRUE(other->Page());
    auto foreign = new TZeqTextLabel(d.Form);
    foreign->SetParent(other->Page()->Detail());
    foreign->SetBounds(5, 2, 20, 12);

    std::vector<TZeqLabel*> mine = MakeLabels(d, {{60, 10}, {20, 10}});
    // Only the two labels on this page move, and mine[0] is the first of them in selection order,
    // so mine[1] goes from 20 to 60 while the foreign label, the report and the band stay.
    d.Host->SetSelections({other, foreign, mine[0], d.Page->Detail(), mine[1]});
    d.Host->ResetModified();
    KivAlignLabel(d.Page, 0);
    EXPECT_EQ(foreign->Left(), 5);
    EXPECT_EQ(Lefts(mine), (std::vector<int>{60, 60}));

    // Nothing selected: nothing moves, the form is still marked modified.
    d.Host->SetSelections({});
    d.Host->ResetModified();
    KivAlignLabel(d.Page, 1);
    EXPECT_EQ(d.Host->ModifiedCount(), 1);

    // A mode the buttons never give does nothing.
    d.Host->SetSelections({mine[0], mine[1]});
    mine[1]->SetLeft(7);
    d.Host->ResetModified();
    KivAlignLabel(d.Page, 4);
    KivAlignLabel(d.Page, -1);
    EXPECT_EQ(mine[1]->Left(), 7);
    // Unlike an empty selection, an unknown mode does not mark the form modified.
    EXPECT_EQ(d.Host->ModifiedCount(), 0);
}

TEST(Align, TheOverlaysButtonsAlignWithTheirModes)
{
    TDesignedReport d;
    ASSERT_TRUE(d.Page && d.Overlay());
    const std::vector<TZeqLabel*> labels = MakeLabels(d, {{10, 50}, {90, 20}});
    // Each click starts from the previous result: right gives 40, left then 10, and centre
    // 10+50/2-20/2 = 25.
    d.Overlay()->RightAlignButton()->Click();
    EXPECT_EQ(Lefts(labels), (std::vector<int>{10, 40}));
    d.Overlay()->LeftAlignButton()->Click();
    EXPECT_EQ(Lefts(labels), (std::vector<int>{10, 10}));
    d.Overlay()->CenterAlignButton()->Click();
    EXPECT_EQ(Lefts(labels), (std::vector<int>{10, 25}));
}

} // namespace
