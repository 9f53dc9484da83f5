// The bands of the example report in the designer's window on the X server:
// a band property set in code shows at once in its caption strip and on
// the band's pixels, and a click on a strip's check box sets the band's
// property and tells the designer the form changed; a text label with
// AutoSize takes the size of its caption.
#include "designer/ZeqReg.h"
#include "platform/design/DesignHost.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WidgetControls.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>

using namespace kiv;

namespace {

QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

bool Dark(QRgb c) { return qRed(c) < 96 && qGreen(c) < 96 && qBlue(c) < 96; }

// Cond comes true while events and paints run (the X server paints at its
// own pace on a loaded machine).
bool Eventually(const std::function<bool()>& cond) { return kivtest::WaitFor(cond, 15000); }

int DarkOf(const TControl* control)
{
    QWidget* w = ControlWidget(control);
    if (!w)
        return -1;
    const QImage shot = kivtest::GrabFromScreen(w);
    return kivtest::CountPixels(shot, shot.rect(), Dark);
}

class ScreenBands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Register();
        FRoot = new TForm(nullptr);
        FWindow = new TDesignerWindow(FRoot);
        FWindow->Load(SalesForm());
        ZeqPrepareDesignedForm(FRoot);
        FWindow->Start();
        QWidget* form = FRoot->Widget();
        ASSERT_TRUE(form);
        ASSERT_TRUE(kivtest::ShowOnScreen(form)) << "the form's window is not shown";
        FReport = dynamic_cast<TZeqReport*>(FRoot->FindComponent(QStringLiteral("SalesReport")));
        ASSERT_TRUE(FReport && FReport->Page());
    }

    static void TearDownTestSuite()
    {
        delete FWindow;
        FWindow = nullptr;
        if (FRoot)
            FRoot->Free();
        FRoot = nullptr;
        Application().ProcessMessages();
    }

    static TZeqPage* Page() { return FReport->Page(); }
    static TZeqBand* Detail() { return Page()->Detail(); }
    static TZeqBandHead* DetailHead() { return Page()->BandHeadOf(Detail()); }
    static int Modifications() { return FWindow->Designer().Host().ModifiedCount(); }

    static inline TForm* FRoot = nullptr;
    static inline TDesignerWindow* FWindow = nullptr;
    static inline TZeqReport* FReport = nullptr;
};

// A band property, its check box in the caption strip.
struct FlagCase {
    const char* Name;
    bool (TZeqBand::*Get)() const;
    void (TZeqBand::*Set)(bool);
    TCheckBox* (TZeqBandHead::*Box)() const;
};

const FlagCase Flags[] = {
    {"Visible", &TZeqBand::Visible, &TZeqBand::SetVisible, &TZeqBandHead::VisibleCheck},
    {"NewPage", &TZeqBand::NewPage, &TZeqBand::SetNewPage, &TZeqBandHead::NewPagecheck},
    {"NewPageRepeat", &TZeqBand::NewPageRepeat, &TZeqBand::SetNewPageRepeat, &TZeqBandHead::NewPageRepeatcheck},
    {"Stretch", &TZeqBand::Stretch, &TZeqBand::SetStretch, &TZeqBandHead::StretchCheck},
};

TEST_F(ScreenBands, PropertySetInCodeShowsInTheStrip)
{
    TZeqBandHead* head = DetailHead();
    ASSERT_TRUE(head);
    for (const FlagCase& c : Flags) {
        SCOPED_TRACE(c.Name);
        TCheckBox* box = (head->*c.Box)();
        ASSERT_TRUE(box && box->Visible());
        const bool was = (Detail()->*c.Get)();
        ASSERT_EQ(box->Checked(), was);
        int darkBefore = 0;
        ASSERT_TRUE(Eventually([&] { return (darkBefore = DarkOf(box)) > 0; })) << "the box is on the screen";
        (Detail()->*c.Set)(!was);
        EXPECT_EQ(box->Checked(), !was);
        // The tick comes or goes on the screen.
        EXPECT_TRUE(Eventually([&] {
            const int dark = DarkOf(box);
            return was ? dark + 4 < darkBefore : dark > darkBefore + 4;
        }));
        if (!was)
            kivtest::SaveScreenshot(kivtest::GrabFromScreen(FRoot->Widget()),
                                    QStringLiteral("lab-strip-%1").arg(QLatin1String(c.Name)));
        (Detail()->*c.Set)(was);
        EXPECT_TRUE(kivtest::Handled());
        EXPECT_EQ(box->Checked(), was);
    }

    // The strip shows a new band name.
    TLabel* name = head->NameLabel();
    const QString old = Detail()->BandName();
    int darkBefore = 0;
    ASSERT_TRUE(Eventually([&] { return (darkBefore = DarkOf(name)) > 0; }));
    Detail()->SetBandName(QStringLiteral("Detail of every order WWW"));
    EXPECT_EQ(name->Caption(), QStringLiteral("Detail of every order WWW"));
    EXPECT_TRUE(Eventually([&] { return DarkOf(name) > darkBefore + 20; }));
    Detail()->SetBandName(old);
    EXPECT_TRUE(kivtest::Handled());
    EXPECT_EQ(name->Caption(), old);
}

TEST_F(ScreenBands, BorderAndShadeSetInCodeRepaintTheBand)
{
    TZeqBand* band = Detail();
    QWidget* w = ControlWidget(band);
    ASSERT_TRUE(w);
    const int h = w->height();
    ASSERT_GT(h, 8);
    // The bottom row where no label stands: dotted in the design outline,
    // solid with a single border.
    const QRect shown = w->visibleRegion().boundingRect();
    auto bottomInk = [&](int& columns) {
        const QImage shot = kivtest::GrabFromScreen(w);
        int ink = 0;
        columns = 0;
        for (int x = shown.left(); x <= shown.right(); ++x) {
            bool free = true;
            for (TZeqLabel* l : band->Labels())
                free = free && (x < l->Left() - 1 || x > l->Left() + l->Width());
            if (!free)
                continue;
            ++columns;
            ink += Dark(shot.pixel(x, h - 1)) ? 1 : 0;
        }
        return ink;
    };
    int columns = 0;
    auto dotted = [&] {
        const int ink = bottomInk(columns);
        return ink > 0 && ink < columns * 3 / 4;
    };
    auto solid = [&] {
        const int ink = bottomInk(columns);
        return ink >= columns - 1;
    };
    ASSERT_EQ(band->BorderType(), btNone);
    ASSERT_TRUE(Eventually(dotted));
    ASSERT_GT(columns, 50);
    band->SetBorderType(btSingle);
    EXPECT_TRUE(Eventually(solid));
    band->SetBorderType(btNone);
    EXPECT_TRUE(Eventually(dotted));

    // Shading darkens the band's face, between its labels too.
    const int before = DarkOf(band);
    band->SetShade(spDark);
    EXPECT_TRUE(Eventually([&] { return DarkOf(band) > before + w->width() * h / 8; }));
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(FRoot->Widget()), QStringLiteral("lab-band-shaded"));
    band->SetShade(spNone);
    EXPECT_TRUE(Eventually([&] { return DarkOf(band) < before + 10; }));
}

TEST_F(ScreenBands, ClickOnAStripBoxSetsTheBand)
{
    TZeqBandHead* head = DetailHead();
    ASSERT_TRUE(head);
    for (const FlagCase& c : Flags) {
        SCOPED_TRACE(c.Name);
        TCheckBox* box = (head->*c.Box)();
        QWidget* w = ControlWidget(box);
        ASSERT_TRUE(w);
        const bool was = (Detail()->*c.Get)();
        const int modified = Modifications();
        int darkBefore = 0;
        ASSERT_TRUE(Eventually([&] { return (darkBefore = DarkOf(box)) > 0; })) << "the box is on the screen";
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
        EXPECT_EQ((Detail()->*c.Get)(), !was);
        EXPECT_EQ(box->Checked(), !was);
        EXPECT_GT(Modifications(), modified);
        EXPECT_TRUE(Eventually([&] {
            const int dark = DarkOf(box);
            return was ? dark + 4 < darkBefore : dark > darkBefore + 4;
        }));
        // And back.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
        EXPECT_EQ((Detail()->*c.Get)(), was);
    }
}

// Dark pixels of column X of the band's widget between its top and bottom rows.
int ColumnInk(QWidget* w, int x)
{
    const QImage shot = kivtest::GrabFromScreen(w);
    return kivtest::CountPixels(shot, QRect(x, 1, 1, w->height() - 2), Dark);
}

TEST_F(ScreenBands, NewReportResolutionMovesThePrintableEdgeOfEveryBand)
{
    // The report footer's labels end well before the printable width; its
    // dotted edge line is drawn at that width in report pixels.
    TZeqBand* band = Page()->Foot();
    ASSERT_TRUE(band);
    QWidget* w = ControlWidget(band);
    ASSERT_TRUE(w);
    const int oldX = Page()->getpagewidth();
    const int rows = w->height() - 2;
    ASSERT_TRUE(Eventually([&] { return ColumnInk(w, oldX) >= rows / 3; }));
    FReport->SetPixelsPerInch(80);
    const int newX = Page()->getpagewidth();
    ASSERT_LT(newX, oldX - 50);
    for (TZeqLabel* l : band->Labels())
        ASSERT_FALSE(newX >= l->Left() && newX <= l->Left() + l->Width()) << "the new edge is clear of labels";
    EXPECT_TRUE(Eventually([&] { return ColumnInk(w, newX) >= rows / 3 && ColumnInk(w, oldX) <= 1; }));
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(FRoot->Widget()), QStringLiteral("lab-ppi-80"));
    FReport->SetPixelsPerInch(96);
    EXPECT_TRUE(Eventually([&] { return ColumnInk(w, oldX) >= rows / 3 && ColumnInk(w, newX) <= 1; }));
}

// The dark columns of Rect in the band's widget: first and last (-1 for none).
std::pair<int, int> InkColumns(QWidget* w, const QRect& rect)
{
    const QImage shot = kivtest::GrabFromScreen(w);
    int first = -1, last = -1;
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (Dark(shot.pixel(x, y))) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(ScreenBands, AutoSizedTextLabelTakesTheSizeOfItsCaption)
{
    // A new text label on the region header, right of its labels.
    TZeqBand* band = Page()->Detail()->Page()->Bands().at(2);
    ASSERT_EQ(band->BandName(), QStringLiteral("Region Header"));
    auto label = dynamic_cast<TZeqTextLabel*>(
        FWindow->Designer().CreateComponent(TZeqTextLabel::StaticClassInfo(), band, 480, 2));
    ASSERT_TRUE(label);
    QWidget* w = ControlWidget(band);
    FWindow->Designer().Host().SelectComponent(nullptr);  // no selection handles over it
    label->SetCaption(QStringLiteral("Sized to me"));
    label->SetAutoSize(true);
    // The caption's ink starts at the border margin and ends short of the
    // right edge by at most the margin and one wide character.
    auto snug = [&] {
        const int right = label->Left() + label->Width();
        const auto [first, last] =
            InkColumns(w, QRect(label->Left() + 1, label->Top() + 2, label->Width() - 2, label->Height() - 4));
        const auto beyond = InkColumns(w, QRect(right + 1, label->Top() + 2, 30, label->Height() - 4));
        const int m = label->BorderMargin();
        return first >= label->Left() + m && first <= label->Left() + m + 2 && last < right - m &&
               last >= right - m - 2 * std::abs(label->Font().Height()) && beyond.first < 0;
    };
    const int shortWidth = label->Width();
    EXPECT_TRUE(Eventually(snug)) << label->Width();
    EXPECT_GE(label->Height(), std::abs(label->Font().Height()) + 2 * label->BorderMargin());
    label->SetCaption(QStringLiteral("Sized to me, and to a longer caption"));
    EXPECT_GT(label->Width(), shortWidth + 50);
    EXPECT_TRUE(Eventually(snug)) << label->Width();
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(FRoot->Widget()), QStringLiteral("lab-autosize"));
    // A wider margin widens the label by the margins added on both sides.
    const int before = label->Width();
    label->SetBorderMargin(6);
    EXPECT_EQ(label->Width(), before + 8);
    EXPECT_TRUE(Eventually(snug)) << label->Width();
    label->Free();
}

} // namespace
