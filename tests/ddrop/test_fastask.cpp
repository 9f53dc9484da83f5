// The width question: each choice comes back from "Ok"; "Cancel" and any
// other way of closing count as cancelled.
#include "designer/KivFAsk.h"
#include "platform/design/DesignHost.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using namespace kiv;

// A fresh form counts as cancelled until Ok is pressed, and Wrap is the preselected answer. The
// form leaves a 15-pixel margin right of and below Cancel. Ok is the default button and Cancel the
// cancel button.
TEST(FastAsk, TheFormStartsCancelledWithWrapChecked)
{
    auto form = new TKivFastAskForm(nullptr);
    EXPECT_EQ(form->Caption(), QStringLiteral("Kiv Reporter"));
    EXPECT_TRUE(form->Canceled);
    EXPECT_TRUE(form->Wrap->Checked());
    EXPECT_EQ(form->Width(), form->CancelBtn->Left() + form->CancelBtn->Width() + 15);
    EXPECT_EQ(form->Height(), form->CancelBtn->Top() + form->CancelBtn->Height() + 15);
    EXPECT_EQ(form->DefaultButton(), form->OkBtn);
    EXPECT_EQ(form->CancelButton(), form->CancelBtn);
    form->Free();
}

TEST(FastAsk, EachAnswerComesBack)
{
    struct Case {
        const char* name;
        std::function<void(TKivFastAskForm&)> work;
        TKivFastChoice expected;
    };
    // Ok with nothing changed returns the preselected wrap. Cancel or closing returns fcCancel
    // even when another answer was checked.
    const Case cases[] = {
        {"ok", [](TKivFastAskForm& f) { f.OkBtn->Click(); }, fcWrap},
        {"shrink", [](TKivFastAskForm& f) { f.Shrink->SetChecked(true), f.OkBtn->Click(); }, fcShrink},
        {"delete", [](TKivFastAskForm& f) { f.Delete->SetChecked(true), f.OkBtn->Click(); }, fcDelete},
        {"ignore", [](TKivFastAskForm& f) { f.Ignore->SetChecked(true), f.OkBtn->Click(); }, fcIgnore},
        {"cancel", [](TKivFastAskForm& f) { f.Delete->SetChecked(true), f.CancelBtn->Click(); }, fcCancel},
        {"closed", [](TKivFastAskForm& f) { f.Shrink->SetChecked(true), f.Close(); }, fcCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answerer runs this on the modal form that KivFastAsk shows, so the choice is made
        // while the dialog is open.
        TScopedModalAnswerer answerer([&](TWindowForm& form) {
            auto ask = dynamic_cast<TKivFastAskForm*>(&form);
            ASSERT_TRUE(ask);
            c.work(*ask);
        });
        EXPECT_EQ(KivFastAsk(), c.expected);
    }
}

// No hook is installed here, so the drop's width question reaches the dialog itself.
TEST(FastAsk, ADropAsksThroughTheDialog)
{
    auto form = new TForm(nullptr);
    form->SetName(QStringLiteral("Designed"));
    form->SetDesigning(true);
    auto report = new TZeqReport(form);
    report->SetName(QStringLiteral("Report"));
    report->SetParent(form);
    Application().ProcessMessages();
    Application().ProcessMessages();
    TZeqPage* page = report->Pages().at(0);
    page->PageSetup().SetUnits(unitInches);
    page->PageSetup().SetLeftMargin(0.5);
    page->PageSetup().SetRightMargin(0.5);
    page->PageSetup().SetWidth(7.25);
    for (const char* n : {"A", "B", "C"}) {
        auto v = new TZeqExprVar(form);
        v->SetName(QString::fromLatin1(n));
        v->SetParent(page);
        // Three 192-pixel memo controls in the window's starting layout run past the 600-pixel
        // printable width, so the drop must ask exactly once.
        v->SetDataType(dtypeMemo);
    }
    auto window = new TKivDropLabels(nullptr);
    window->SetPage(page);
    window->FillComboBoxes();
    for (int i = 0; i < 3; ++i) {
        window->KivVariableList->SetSelected(i, true);
        window->KivVariableListClick();
    }
    int asked = 0;
    {
        TScopedModalAnswerer answerer([&](TWindowForm& f) {
            ++asked;
            auto ask = dynamic_cast<TKivFastAskForm*>(&f);
            ASSERT_TRUE(ask);
            // Delete drops the pair that does not fit, which leaves two controls.
            ask->Delete->SetChecked(true);
            ask->OkBtn->Click();
        });
        window->DropLabels(page->Detail(), 20, 4);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window->VarLabelList.size(), 2u);
    // The window is freed before the form that owns its page.
    window->Free();
    form->Free();
}

} // namespace
