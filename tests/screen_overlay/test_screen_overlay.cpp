// The report overlay in the designer on a real X server, driven by the
// server's own pointer: a report dropped from the palette, the ruler
// hairline following the pointer, the buttons' hints, and the designer's
// windows opening beside the form instead of over it.
#include "designer/ZeqReg.h"
#include "designer/PageMan.h"
#include "designer/ZeqRepDs.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "support/ScreenTestSupport.h"
#include "support/RunTestUtil.h"
#include "support/ServerInput.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::TServerInput;

QImage ScreenPixels(const QRect& r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

bool Grey(QRgb c) { return qRed(c) < 250 && qAbs(qRed(c) - qGreen(c)) < 8 && qAbs(qRed(c) - qBlue(c)) < 8; }

// A new form in the designer, with nothing on it yet.
class OverlayScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("KIV_SCREEN") != QLatin1String("1"))
            GTEST_SKIP() << "needs the X server (KIV_SCREEN=1)";
        if (!input.Ready())
            GTEST_SKIP() << "the X server's test extension is not available";
        if (PaletteEntries().empty())
            Register();
        root = new TForm(nullptr);
        root->SetName(QStringLiteral("Form1"));
        root->SetBounds(0, 0, 640, 420);
        window = std::make_unique<TDesignerWindow>(root);
        window->Start();
        formWidget = root->Widget();
        ASSERT_NE(formWidget, nullptr);
        ASSERT_TRUE(kivtest::ShowOnScreen(formWidget, QPoint(10, 10))) << "the form's window is not shown";
        ASSERT_TRUE(kivtest::ShowOnScreen(window.get(), QPoint(1100, 10))) << "the designer's window is not shown";
    }
    void TearDown() override
    {
        QToolTip::hideText();
        window.reset();
        if (root)
            root->Free();
        Application().ProcessMessages();
    }
    // Where a point of the form's window is on the screen, as the server
    // has the window now.
    QPoint OnScreen(QPoint inForm) const { return input.At(formWidget, inForm); }
    // A click, and what it set going handled.
    void Click(QPoint screen)
    {
        input.Click(screen);
        EXPECT_TRUE(input.Handled());
    }
    void ClickOn(const QWidget* widget, QPoint local)
    {
        input.ClickOn(widget, local);
        EXPECT_TRUE(input.Handled());
    }
    // Drops a report from the palette at (X, Y) of the form, as a person does.
    TZeqReport* DropReport(int x, int y)
    {
        QToolButton* button = window->PaletteButton(QStringLiteral("TZeqReport"));
        if (!button)
            return nullptr;
        ClickOn(button, button->rect().center());
        Click(OnScreen(QPoint(x, y)));
        for (int i = 0; i < root->ComponentCount(); ++i)
            if (auto* r = dynamic_cast<TZeqReport*>(root->Components(i)))
                return r;
        return nullptr;
    }
    // A control's rectangle on the screen.
    QRect ScreenRect(TControl* c) const
    {
        const QRect r = window->Designer().WindowRect(c);
        return QRect(OnScreen(r.topLeft()), r.size());
    }

    TServerInput input;
    TForm* root = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QWidget* formWidget = nullptr;
};

TEST_F(OverlayScreen, AReportDroppedFromThePaletteShowsItsButtonsRulersAndBandsAtOnce)
{
    TZeqReport* report = DropReport(12, 12);
    ASSERT_NE(report, nullptr);
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_NE(design, nullptr);
    TZeqPage* page = report->Page();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Bands().size(), 5u);
    // The page stands at its place inside the report, clear of the buttons.
    EXPECT_EQ(page->Left(), 35);
    EXPECT_EQ(page->Top(), 55);
    EXPECT_EQ(page->Width(), report->Width() - 55);

    const QRect reportRect = ScreenRect(report);
    const QImage shot = ScreenPixels(reportRect);
    kivtest::SaveScreenshot(shot, QStringLiteral("overlay-dropped-report"));
    // The row of buttons: each shows its face and its caption, not the page.
    for (TZeqNoScaleBtn* b : {design->MinMaxButton(), design->PageManButton(), design->DataButton(),
                              design->AutoLabelButton(), design->RunButton()}) {
        const QRect r(b->Left() + 3, b->Top() + 3, b->Width() - 6, b->Height() - 6);
        EXPECT_GT(kivtest::CountPixels(shot, r, Grey), r.width() * r.height() / 2) << b->Caption().toStdString();
        EXPECT_GT(kivtest::CountDark(shot, r), 5) << b->Caption().toStdString();
    }
    // The top ruler above the page and the band rulers left of it, with their ticks.
    const QRect top(page->Left() + 2, page->Top() - 18, 200, 16);
    EXPECT_GT(kivtest::CountPixels(shot, top, Grey), top.width() * top.height() / 2);
    EXPECT_GT(kivtest::CountDark(shot, top), 40);
    const QRect left(page->Left() - 18, page->Top() + 2, 16, 100);
    EXPECT_GT(kivtest::CountDark(shot, left), 20);
    // The bands one under another, each with its caption strip.
    TZeqBand* detail = page->Detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(page->BandHeads().size(), 5u);
    EXPECT_GT(detail->Top(), page->PageHead()->Top() + page->PageHead()->Height());
}

// White pixels in column X of Image, over the rows of Rows.
int WhiteInColumn(const QImage& image, int x, int top, int bottom)
{
    return kivtest::CountColor(image, QRect(x, top, 1, bottom - top), Qt::white, 10);
}

TEST_F(OverlayScreen, TheRulerHairlineFollowsThePointerOverABand)
{
    TZeqReport* report = DropReport(12, 12);
    ASSERT_NE(report, nullptr);
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_TRUE(design && report->Page() && report->Page()->Detail());
    TZeqRuler* ruler = design->TopRuler();
    TZeqBand* detail = report->Page()->Detail();
    const QRect band = ScreenRect(detail);
    ASSERT_FALSE(band.isEmpty());
    const QRect rulerRect = ScreenRect(ruler);

    // Two pointer positions over the band, 60 pixels apart.
    const int x1 = 40, x2 = 100;
    input.MoveTo(band.topLeft() + QPoint(x1, band.height() / 2));
    ASSERT_TRUE(input.Handled());
    const QImage first = ScreenPixels(rulerRect);
    input.MoveTo(band.topLeft() + QPoint(x2, band.height() / 2));
    ASSERT_TRUE(input.Handled());
    const QImage second = ScreenPixels(rulerRect);
    kivtest::SaveScreenshot(first, QStringLiteral("overlay-hairline-1"));
    kivtest::SaveScreenshot(second, QStringLiteral("overlay-hairline-2"));

    // The hairline stands in the ruler's column over the pointer, and moves with it.
    const int c1 = band.left() + x1 - rulerRect.left(), c2 = band.left() + x2 - rulerRect.left();
    const int rows = rulerRect.height();
    EXPECT_GE(WhiteInColumn(first, c1, 2, rows - 2), rows - 6);
    EXPECT_LT(WhiteInColumn(first, c2, 2, rows - 2), 3);
    EXPECT_GE(WhiteInColumn(second, c2, 2, rows - 2), rows - 6);
    EXPECT_LT(WhiteInColumn(second, c1, 2, rows - 2), 3);

    // Up and down the band: the band's ruler beside the page follows.
    const QRect leftRect = ScreenRect(design->LeftRuler());
    const int y1 = 4, y2 = 14;
    input.MoveTo(band.topLeft() + QPoint(x1, y1));
    ASSERT_TRUE(input.Handled());
    const QImage up = ScreenPixels(leftRect);
    input.MoveTo(band.topLeft() + QPoint(x1, y2));
    ASSERT_TRUE(input.Handled());
    const QImage down = ScreenPixels(leftRect);
    // The ruler's row within two pixels of the pointer's (the band rulers
    // stand inside the page's frame).
    auto whiteInRow = [&](const QImage& image, int y) {
        return kivtest::CountColor(image, QRect(2, y - 2, leftRect.width() - 4, 5), Qt::white, 10);
    };
    const int r1 = band.top() + y1 - leftRect.top(), r2 = band.top() + y2 - leftRect.top();
    const int cols = leftRect.width() - 4;
    EXPECT_GE(whiteInRow(up, r1), cols - 2);
    EXPECT_LT(whiteInRow(up, r2), 3);
    EXPECT_GE(whiteInRow(down, r2), cols - 2);
    EXPECT_LT(whiteInRow(down, r1), 3);
}

// The tool tip window shown now, if any.
QWidget* ShownTip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QTipLabel"))
            return w;
    return nullptr;
}

TEST_F(OverlayScreen, HoveringAnOverlayButtonShowsItsHint)
{
    TZeqReport* report = DropReport(12, 12);
    ASSERT_NE(report, nullptr);
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_NE(design, nullptr);
    // The person then works in the designer's own window (the inspector):
    // the form's window is no longer the active one.
    ClickOn(window.get(), QPoint(window->width() / 2, window->height() - 40));
    ASSERT_TRUE(input.WaitActive(window.get()) && input.Handled()) << "the designer's window is not active";
    ASSERT_FALSE(formWidget->isActiveWindow());
    struct Case {
        TZeqNoScaleBtn* Button;
        const char* Hint;
    };
    const Case cases[] = {{design->RunButton(), "Run Report"},
                          {design->AutoLabelButton(), "Fast Label Placement"},
                          {design->LeftAlignButton(), "Align left Edges"}};
    for (const Case& c : cases) {
        // (the tip goes a moment after it is told to)
        QToolTip::hideText();
        ASSERT_TRUE(kivtest::WaitFor([] { return ShownTip() == nullptr; }, 15000)) << "the last tip stays";
        const QRect r = ScreenRect(c.Button);
        ASSERT_FALSE(r.isEmpty()) << c.Hint;
        // A person rests the pointer on the button.
        input.MoveTo(r.center() - QPoint(3, 0));
        input.MoveTo(r.center());
        QWidget* tip = nullptr;
        ASSERT_TRUE(kivtest::WaitFor([&] { return (tip = ShownTip()) != nullptr; }, 15000)) << c.Hint;
        EXPECT_EQ(QToolTip::text(), QString::fromLatin1(c.Hint));
        // The tip is on the screen, near the pointer, with its text drawn
        // (once the server shows it).
        const QRect at = tip->frameGeometry();
        QImage shot;
        kivtest::WaitFor([&] { return kivtest::CountDark(shot = ScreenPixels(at), shot.rect()) > 20; }, 15000);
        kivtest::SaveScreenshot(shot, QStringLiteral("overlay-hint"));
        EXPECT_LT((at.topLeft() - r.center()).manhattanLength(), 80) << c.Hint;
        EXPECT_GT(kivtest::CountDark(shot, shot.rect()), 20) << c.Hint;
    }
}

TEST_F(OverlayScreen, RunOnTheExampleWithoutADatabaseReportsWhy)
{
    // The example form, as kivdesign opens it.
    window.reset();
    root->Free();
    root = new TForm(nullptr);
    window = std::make_unique<TDesignerWindow>(root);
    window->Load(QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"));
    ZeqPrepareDesignedForm(root);
    window->Start();
    formWidget = root->Widget();
    ASSERT_TRUE(kivtest::ShowOnScreen(formWidget, QPoint(10, 10))) << "the form's window is not shown";
    QStringList errors;
    auto old = Application().OnException;
    Application().OnException = [&](TPersistent*, const Exception& e) { errors << e.Message(); };
    auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
    ASSERT_NE(report, nullptr);
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_NE(design, nullptr);
    Click(ScreenRect(design->RunButton()).center());
    EXPECT_TRUE(kivtest::WaitFor([&] { return !errors.isEmpty(); }, 30000));
    EXPECT_TRUE(input.Handled());
    Application().OnException = old;
    // The reason, once; no second error from reading the data set that did not open.
    EXPECT_EQ(errors, QStringList({QStringLiteral("No database file is given")}));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QLatin1String("Kiv Viewer"))
            w->close();
    EXPECT_TRUE(input.Handled());
}

// The frame of a shown top-level window on the screen.
QRect Frame(TControl* form)
{
    auto* c = dynamic_cast<TCustomControl*>(form);
    return c && c->WidgetAllocated() && c->Widget()->isVisible() ? c->Widget()->frameGeometry() : QRect();
}

TEST_F(OverlayScreen, TheFastLabelAndDataWindowsOpenBesideTheFormNotOverIt)
{
    TZeqReport* report = DropReport(12, 12);
    ASSERT_NE(report, nullptr);
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_NE(design, nullptr);
    const QRect form = formWidget->frameGeometry();
    const QRect buttons = ScreenRect(design->MinMaxButton()).united(ScreenRect(design->RunButton()));
    struct Case {
        const char* Name;
        TZeqNoScaleBtn* Button;
        std::function<TControl*()> Window;
    };
    const Case cases[] = {
        {"fast label window", design->AutoLabelButton(), [&] { return design->DropForm(); }},
        {"data control centre", design->DataButton(),
         [&]() -> TControl* {
             auto* manager = dynamic_cast<TZeqPageManager*>(report->Page()->PageManager());
             return manager ? manager->DataControl() : nullptr;
         }},
        {"band manager", design->PageManButton(), [&] { return report->Page()->PageManager(); }},
    };
    for (const Case& c : cases) {
        Click(ScreenRect(c.Button).center());
        TControl* window = nullptr;
        ASSERT_TRUE(kivtest::WaitFor([&] { return (window = c.Window()) && !Frame(window).isEmpty(); }, 15000))
            << c.Name << " is not shown";
        // framed and placed by the window manager, and this program told so
        auto* shown = dynamic_cast<TCustomControl*>(window);
        ASSERT_TRUE(shown && input.WaitSettled(shown->Widget()) && input.Handled()) << c.Name;
        const QRect frame = Frame(window);
        EXPECT_FALSE(frame.intersects(form)) << c.Name << " at " << frame.x() << "," << frame.y();
        // The tool buttons stay in sight: their faces and captions on the screen.
        const QImage shot = ScreenPixels(buttons);
        EXPECT_GT(kivtest::CountPixels(shot, shot.rect(), Grey), shot.width() * shot.height() / 2) << c.Name;
        EXPECT_GT(kivtest::CountDark(shot, shot.rect()), 40) << c.Name;
        window->Hide();
        ASSERT_TRUE(input.Handled());
    }
}

} // namespace
