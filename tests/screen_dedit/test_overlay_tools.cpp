// The report overlay's tools on the sales form, worked by the server's
// pointer: Min shrinks the report to its button and Max brings it back, the
// align buttons line up the labels chosen by a rubber band (one step to
// undo), and the band rulers' hairline leaves one band's ruler for the next
// as the pointer goes down the page.
#include "support/DesignerAtScreen.h"

#include "designer/ZeqRepDs.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqUtil.h"

#include <QApplication>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

namespace {

using namespace kiv;
using namespace kivtest;

QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

class OverlayTools : public DesignerAtScreen {
protected:
    void SetUp() override
    {
        DesignerAtScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Open(CopyForm(SalesForm(), QStringLiteral("sales.kfm")));
        report = Find<TZeqReport>(QStringLiteral("SalesReport"));
        ASSERT_NE(report, nullptr);
        design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
        ASSERT_NE(design, nullptr);
    }
    QImage Pixels(const QRect& r) const
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    QRect ScreenRect(TControl* c) const
    {
        const QRect r = window->Designer().WindowRect(c);
        return QRect(Form()->mapToGlobal(r.topLeft()), r.size());
    }
    TZeqReport* report = nullptr;
    TZeqReportDesign* design = nullptr;
};

TEST_F(OverlayTools, MinShrinksTheReportToItsButtonAndMaxBringsItBack)
{
    const QSize full(report->Width(), report->Height());
    TZeqNoScaleBtn* minMax = design->MinMaxButton();
    ASSERT_EQ(minMax->Caption(), QStringLiteral("Min"));
    ClickOn(minMax, QPoint(17, 17));
    ASSERT_TRUE(WaitFor([&] { return report->Minimized(); })) << "Min did nothing";
    EXPECT_EQ(QSize(report->Width(), report->Height()), QSize(82, 44));
    EXPECT_EQ(minMax->Caption(), QStringLiteral("Max"));
    // The page is out of sight: past the shrunk report the form shows its
    // own colour, and the button still shows its caption.
    const QRect reportRect = ScreenRect(report);
    const QRect below(reportRect.left(), reportRect.bottom() + 30, 300, 100);
    ASSERT_TRUE(WaitFor([&] { return kivtest::CountDark(Pixels(below), QRect(QPoint(), below.size())) == 0; }))
        << "the page is still shown";
    EXPECT_GT(kivtest::CountDark(Pixels(ScreenRect(minMax)), QRect(4, 4, 27, 27)), 5);
    EXPECT_TRUE(window->isWindowModified());

    ClickOn(minMax, QPoint(17, 17));
    ASSERT_TRUE(WaitFor([&] { return !report->Minimized(); })) << "Max did nothing";
    EXPECT_EQ(QSize(report->Width(), report->Height()), full);
    EXPECT_EQ(minMax->Caption(), QStringLiteral("Min"));
    auto* detail = Find<TControl>(QStringLiteral("Detail"));
    ASSERT_TRUE(WaitFor([&] { return !ScreenRect(detail).isEmpty(); })) << "the bands stay hidden";

    // Min and at once Max, quicker than a double click: the report is
    // shrunk and brought back all the same.
    struct TShrunk : QObject {
        bool Seen = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Resize && static_cast<QResizeEvent*>(e)->size() == QSize(82, 44))
                Seen = true;
            return false;
        }
    } shrunk;
    report->Widget()->installEventFilter(&shrunk);
    const QPoint at = OnScreen(minMax, QPoint(17, 17));
    input.Click(at);
    input.Click(at);
    ASSERT_TRUE(WaitFor([&] { return shrunk.Seen; }, 3000)) << "the first click did nothing";
    EXPECT_TRUE(WaitFor([&] { return !report->Minimized(); }, 3000)) << "the second click, soon after, did nothing";
    EXPECT_EQ(minMax->Caption(), QStringLiteral("Min"));
    report->Widget()->removeEventFilter(&shrunk);
}

TEST_F(OverlayTools, TheAlignButtonsLineUpTheLabelsARubberBandChoseInOneStep)
{
    auto* detail = Find<TWinControl>(QStringLiteral("Detail"));
    ASSERT_NE(detail, nullptr);
    TControl* orderNo = detail->Controls(0);
    TControl* date = detail->Controls(1);
    TControl* customer = detail->Controls(2);
    ASSERT_EQ(date->Left(), 60);
    // A rubber band over the first two labels of the detail band.
    Drag(OnScreen(detail, QPoint(customer->Left() - 3, detail->Height() - 2)), OnScreen(detail, QPoint(1, 1)));
    ASSERT_EQ(Designer().SelectedControls(), (std::vector<TControl*>{orderNo, date}));

    struct TCase {
        TZeqNoScaleBtn* Button;
        int Left;  // the date label's left afterwards
    };
    // The first label chosen (the order number, 0 to 50) is the anchor.
    const TCase cases[] = {{design->RightAlignButton(), 50 - date->Width()},
                           {design->CenterAlignButton(), 25 - date->Width() / 2},
                           {design->LeftAlignButton(), 0}};
    for (const TCase& c : cases) {
        const int steps = Designer().UndoStack().count();
        ClickOn(c.Button, QPoint(8, 8));
        ASSERT_TRUE(WaitFor([&] { return date->Left() == c.Left; })) << c.Button->Hint().toStdString() << ": " << date->Left();
        EXPECT_EQ(orderNo->Left(), 0);
        Designer().Commit();
        EXPECT_EQ(Designer().UndoStack().count(), steps + 1) << c.Button->Hint().toStdString();
    }
    // Undone, the date label is back where it was, step by step.
    Key(XKeyZ, true);
    ASSERT_TRUE(WaitFor([&] {
        auto* d = Find<TWinControl>(QStringLiteral("Detail"));
        return d && d->Controls(1)->Left() == 25 - d->Controls(1)->Width() / 2;
    }));
    Key(XKeyZ, true);
    Key(XKeyZ, true);
    ASSERT_TRUE(WaitFor([&] {
        auto* d = Find<TWinControl>(QStringLiteral("Detail"));
        return d && d->Controls(1)->Left() == 60;
    }));
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(OverlayTools, TheBandRulersHairlineGoesFromOneBandsRulerToTheNext)
{
    TZeqRulerContainer* rulers = design->LeftRuler();
    auto* detail = Find<TControl>(QStringLiteral("Detail"));
    auto* footer = Find<TControl>(QStringLiteral("PageFooter"));
    ASSERT_TRUE(rulers && detail && footer);
    const QRect rulerRect = ScreenRect(rulers);
    const QRect detailRect = ScreenRect(detail), footerRect = ScreenRect(footer);
    // White pixels of the ruler's fullest row within two of the screen's
    // row Y (the band rulers stand inside the page's frame).
    const auto whiteAt = [&](int y) {
        const QImage shot = Pixels(QRect(rulerRect.left() + 2, y - 2, rulerRect.width() - 4, 5));
        int most = 0;
        for (int r = 0; r < shot.height(); ++r)
            most = std::max(most, kivtest::CountColor(shot, QRect(0, r, shot.width(), 1), Qt::white, 10));
        return most;
    };
    const int full = rulerRect.width() - 6;
    const int inDetail = detailRect.top() + detailRect.height() / 2;
    const int inFooter = footerRect.top() + footerRect.height() / 2;
    input.MoveTo(QPoint(detailRect.left() + 300, inDetail));
    ASSERT_TRUE(WaitFor([&] { return whiteAt(inDetail) >= full; })) << "no hairline beside the detail band";
    EXPECT_LT(whiteAt(inFooter), 3);
    // Down to the page footer: the line leaves the detail band's ruler.
    input.MoveTo(QPoint(footerRect.left() + 300, inFooter));
    ASSERT_TRUE(WaitFor([&] { return whiteAt(inFooter) >= full; })) << "no hairline beside the page footer";
    EXPECT_TRUE(WaitFor([&] { return whiteAt(inDetail) < 3; })) << "the detail band's ruler keeps its line";
    kivtest::SaveScreenshot(Pixels(rulerRect.united(footerRect.adjusted(0, 0, -footerRect.width() + 40, 0))),
                            QStringLiteral("dedit-hairline-footer"));
}

} // namespace
