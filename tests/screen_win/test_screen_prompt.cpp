// The destination prompt on the X server, driven by the server's own mouse
// and keys as a person would: a page range that is no number is told in a
// message box, the prompt stays open and the page setup keeps what it held.
#include "platform/vcl/StdCtrls.h"
#include "report/PSetup.h"
#include "report/ZeqDest.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace kiv;

namespace {

constexpr unsigned long KeyReturn = 0xff0d, KeyA = 0x61, KeyPeriod = 0x2e, Key1 = 0x31, Key5 = 0x35;

QPoint Centre(TControl* control)
{
    QWidget* w = ControlWidget(control);
    return w->mapToGlobal(w->rect().center());
}

} // namespace

TEST(ScreenPrompt, ABadRangeIsToldAndCancelKeepsThePageSetupAsItWas)
{
    kivtest::TServerInput input;
    ASSERT_TRUE(input.Ready());
    TZeqPageSetup setup;
    setup.SetDestination(destScreen);
    setup.SetCopies(3);
    auto prompt = new TZeqReportDestination(nullptr);
    prompt->PageSetup = &setup;

    QString told;
    bool openAfterMessage = false;
    TZeqDestination heldWhileOpen = destFile;
    // The person's steps, one per tick: an action, or a wait until its
    // condition holds.
    const std::vector<std::function<bool()>> steps = {
        [&] { return prompt->Widget()->isVisible() && QApplication::activeWindow() == prompt->Widget(); },
        [&] { return input.Click(Centre(prompt->goPrinter)), true; },
        [&] { return input.Click(Centre(prompt->rangePages)), true; },
        [&] { return prompt->EndRange->Enabled(); },
        [&] {
            input.Click(Centre(prompt->EndRange));
            input.Key(KeyA, true);
            for (unsigned long key : {Key1, KeyPeriod, Key5})
                input.Key(key);
            return true;
        },
        [&] {
            kivtest::SaveScreenshot(kivtest::GrabFromScreen(prompt->Widget()), QStringLiteral("prompt_bad_range"));
            return input.Click(Centre(prompt->btnPrint)), true;
        },
        [&] {
            auto box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return false;
            told = box->text();
            kivtest::SaveScreenshot(kivtest::GrabFromScreen(box), QStringLiteral("prompt_bad_range_told"));
            input.Key(KeyReturn);
            return true;
        },
        [&] { return QApplication::activeModalWidget() == prompt->Widget(); },
        [&] {
            openAfterMessage = prompt->Visible() && prompt->ModalResult() == mrNone;
            heldWhileOpen = setup.Destination();
            return input.Click(Centre(prompt->btnCancel)), true;
        },
    };
    size_t next = 0;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (next < steps.size() && steps[next]())
            ++next;
    });
    person.start(150);
    // Should a step be lost, the prompt still ends (with another answer).
    QTimer::singleShot(20000, prompt->Widget(), [&] {
        if (auto box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
        prompt->SetModalResult(mrAbort);
    });
    const TModalResult result = prompt->ShowModal();
    person.stop();
    prompt->Free();

    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(told.contains(QStringLiteral("'1.5'"))) << told.toStdString();
    EXPECT_TRUE(openAfterMessage);
    EXPECT_EQ(heldWhileOpen, destScreen);
    EXPECT_EQ(setup.Destination(), destScreen);
    EXPECT_EQ(setup.RangeStart(), 0);
    EXPECT_EQ(setup.RangeEnd(), 0);
    EXPECT_EQ(setup.Copies(), 3);
}
