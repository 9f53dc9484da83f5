// Placing and choosing controls in the design window with the X server's own
// mouse and keys: a class armed on the palette and a click on a caption
// strip, Escape letting go of the class, Shift+Down at a band's foot, Tab
// and Shift+Tab through the controls.
#include "designer/ZeqReg.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "support/DesignerAtScreen.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::TServerInput;
using kivtest::WaitFor;

constexpr unsigned long KeyEscape = 0xff1b, KeyTab = 0xff09;

class DesignerPlacing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!input.Ready())
            GTEST_SKIP() << "the X server's test extension is not available";
        window = kivtest::StartDesigner(root, dir);
        ASSERT_NE(window, nullptr);
        form = root->Widget();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(input.WaitShown({form, window.get()})) << "the windows are not shown";
        header = dynamic_cast<TWinControl*>(root->FindComponent(QStringLiteral("PageHeader")));
        detail = dynamic_cast<TWinControl*>(root->FindComponent(QStringLiteral("Detail")));
        ASSERT_TRUE(header && detail);
    }
    void TearDown() override { kivtest::CloseDesigner(window, root); }
    // A click of the server's pointer at P of the form's window, later than
    // a double click would be; the form's window is active then.
    void ClickOnForm(QPoint p)
    {
        EXPECT_TRUE(clicks.WaitPastDoubleClick());
        input.Click(form->mapToGlobal(p));
        EXPECT_TRUE(input.Handled());
        WaitFor([&] { return form->isActiveWindow(); });
    }
    // The palette's label button, clicked: the class armed.
    void Arm()
    {
        QToolButton* button = window->PaletteButton(QStringLiteral("TZeqvarlabel"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(clicks.WaitPastDoubleClick());
        input.Click(button->mapToGlobal(button->rect().center()));
        EXPECT_TRUE(input.Handled());
        ASSERT_TRUE(WaitFor([&] { return window->Designer().CreateClass() != nullptr; })) << "the palette took no click";
    }
    int Labels() const
    {
        int n = 0;
        for (TComponent* c : root->ComponentList())
            n += dynamic_cast<TZeqLabel*>(c) != nullptr;
        return n;
    }
    TControl* Selected() const
    {
        const std::vector<TControl*> s = window->Designer().SelectedControls();
        return s.size() == 1 ? s.front() : nullptr;
    }

    TServerInput input;
    kivtest::TClickClock clicks;
    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("placing-XXXXXX"))};
    TForm* root = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QWidget* form = nullptr;
    TWinControl* header = nullptr;
    TWinControl* detail = nullptr;
};

TEST_F(DesignerPlacing, AClickOnACaptionStripPlacesNothingAndEscapeLetsGoOfTheClass)
{
    auto* page = dynamic_cast<TZeqPage*>(header->Parent());
    ASSERT_NE(page, nullptr);
    TZeqBandHead* strip = page->BandHeadOf(static_cast<TZeqBand*>(header));
    ASSERT_NE(strip, nullptr);
    const QRect band = window->Designer().WindowRect(header);
    const int labels = Labels();
    Arm();
    // On the strip under the page header, left of its check boxes.
    ClickOnForm(QPoint(band.left() + 12, band.bottom() + 1 + strip->Height() / 2));
    // Escape: the palette lets go of the class. The key comes after the
    // click, so a label the click placed is there by then.
    input.Key(KeyEscape);
    EXPECT_TRUE(WaitFor([&] { return window->Designer().CreateClass() == nullptr; })) << "the class stays armed";
    EXPECT_EQ(Labels(), labels) << "a label placed on the caption strip";
    QToolButton* button = window->PaletteButton(QStringLiteral("TZeqvarlabel"));
    EXPECT_FALSE(button->isChecked());
    // A press on the title, meant to move it, moves it.
    TControl* title = header->Controls(0);
    const QRect before = window->Designer().WindowRect(title);
    input.Drag(form->mapToGlobal(before.topLeft() + QPoint(10, 5)), form->mapToGlobal(before.topLeft() + QPoint(50, 5)));
    EXPECT_TRUE(WaitFor([&] { return title->Left() != before.left() - band.left(); })) << "the title did not move";
    EXPECT_EQ(Labels(), labels) << "a label placed by the drag";
}

TEST_F(DesignerPlacing, ShiftDownGrowsALabelNoFurtherThanItsBand)
{
    TControl* label = detail->Controls(0);
    const QRect at = window->Designer().WindowRect(label);
    ClickOnForm(at.topLeft() + QPoint(4, 4));
    ASSERT_TRUE(WaitFor([&] { return Selected() == label; }));
    TDesignHost& host = window->Designer().Host();
    host.ResetModified();
    const int presses = 12;
    for (int i = 0; i < presses; ++i)
        input.Key("Down", {QStringLiteral("Shift_L")});
    // Every press is a step of the form, grown or not.
    EXPECT_TRUE(WaitFor([&] { return host.ModifiedCount() >= presses; })) << host.ModifiedCount() << " presses taken";
    EXPECT_LE(label->Top() + label->Height(), detail->Height())
        << "top " << label->Top() << " height " << label->Height() << " in a band of " << detail->Height();
    EXPECT_GT(label->Height(), at.height()) << "Shift+Down did not grow the label";
}

TEST_F(DesignerPlacing, TabAndShiftTabMoveTheSelectionThroughTheBandsControls)
{
    ASSERT_GE(header->ControlCount(), 3);
    TControl* first = header->Controls(0);
    ClickOnForm(window->Designer().WindowRect(first).topLeft() + QPoint(4, 4));
    ASSERT_TRUE(WaitFor([&] { return Selected() == first; }));
    input.Key(KeyTab);
    EXPECT_TRUE(WaitFor([&] { return Selected() == header->Controls(1); })) << "Tab";
    input.Key(KeyTab);
    EXPECT_TRUE(WaitFor([&] { return Selected() == header->Controls(2); })) << "Tab";
    input.Key("Tab", {QStringLiteral("Shift_L")});
    EXPECT_TRUE(WaitFor([&] { return Selected() == header->Controls(1); })) << "Shift+Tab";
    EXPECT_TRUE(form->hasFocus() || form->isAncestorOf(QApplication::focusWidget())) << "the keys took the focus away";
}

} // namespace
