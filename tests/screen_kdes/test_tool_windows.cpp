// The designer's tool windows on a real X server with a window manager:
// opened by the overlay's buttons (the server's own clicks), each stands on
// the screen with its title bar, clear of the overlay's buttons and of the
// buttons of the tool windows opened before it, and on a large screen clear
// of the form's window and of the palette and inspector, for a new form and
// for the example form, on the shared screen and on a small one of its own;
// the fast label window closes by its own button.
#include "designer/KivDrop.h"
#include "designer/PageMan.h"
#include "designer/ZeqReg.h"
#include "designer/ZeqRepDs.h"
#include "designer/ZeqVOpt.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ToolCtrls.h"
#include "report/ZeqRep.h"
#include "support/DesignerAtScreen.h"
#include "support/OwnDesktop.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::TServerInput;

using kivtest::WaitFor;

QString Text(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

class ToolWindows : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!input.Ready())
            GTEST_SKIP() << "the X server's test extension is not available";
        previous = SetDialogAnswerer([this](TDialogRequest& r) {
            asked << r.Text;
            return IDOK;
        });
        window = kivtest::StartDesigner(root, dir, GetParam());
        ASSERT_NE(window, nullptr);
        form = root->Widget();
        ASSERT_NE(form, nullptr);
        // The window manager has framed and sized the windows.
        ASSERT_TRUE(input.WaitShown({form, window.get()})) << "the windows are not shown";
        for (TComponent* c : root->ComponentList())
            if (auto* r = dynamic_cast<TZeqReport*>(c); r && !report)
                report = r;
        ASSERT_NE(report, nullptr);
        design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
        ASSERT_NE(design, nullptr);
    }
    void TearDown() override
    {
        SetDialogAnswerer(previous);
        kivtest::CloseDesigner(window, root);
        kivtest::FlushEvents();
    }
    // A person's click on an overlay button.
    void Press(TControl* button)
    {
        input.ClickOn(form, window->Designer().WindowRect(button).center());
        ASSERT_TRUE(input.Handled());
    }
    // The whole screen, kept for a person to look at.
    void Shot(const QString& name)
    {
        kivtest::SaveScreenshot(form->screen()->grabWindow(0).toImage(),
                                QStringLiteral("tools-%1-%2").arg(GetParam() ? "sales" : "new", name));
    }
    static QWidget* Shown(TControl* c)
    {
        auto* cc = dynamic_cast<TCustomControl*>(c);
        QWidget* w = cc && cc->WidgetAllocated() ? cc->Widget() : nullptr;
        return w && w->isVisible() ? w : nullptr;
    }

    TServerInput input;
    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("tools-XXXXXX"))};
    TForm* root = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QWidget* form = nullptr;
    TZeqReport* report = nullptr;
    TZeqReportDesign* design = nullptr;
    TDialogAnswerer previous;
    QStringList asked;
};

TEST_P(ToolWindows, StandOnTheScreenClearOfTheFormPaletteAndInspector)
{
    // The band manager, the data control centre (through the band
    // manager's page) and the fast label window, one after the other.
    Press(design->PageManButton());
    auto* page = report->Page();
    ASSERT_NE(page, nullptr);
    QWidget* manager = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (manager = Shown(page->PageManager())) != nullptr; })) << "no band manager";
    Press(design->DataButton());
    QWidget* data = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        auto* pm = dynamic_cast<TZeqPageManager*>(page->PageManager());
        return (data = pm ? Shown(pm->DataControl()) : nullptr) != nullptr;
    })) << "no data control centre: " << asked.join(u'|').toStdString();
    Press(design->AutoLabelButton());
    QWidget* fast = nullptr;
    const bool opened = WaitFor([&] { return (fast = Shown(design->DropForm())) != nullptr; });
    // each window as the window manager placed it, and known so here
    for (QWidget* w : {manager, data, fast})
        EXPECT_TRUE(w && input.WaitSettled(w)) << "a tool window is not shown";
    ASSERT_TRUE(input.Handled());
    Shot(QStringLiteral("all"));
    ASSERT_TRUE(opened) << "no fast label window";

    const QRect screen = form->screen()->availableGeometry();
    const QRect formFrame = form->frameGeometry(), designerFrame = window->frameGeometry();
    // Framed by the window manager: the frames are what is checked.
    EXPECT_GT(formFrame.height(), form->height()) << "no window manager frames the windows";
    const struct {
        const char* Name;
        QWidget* Window;
    } windows[] = {{"form", form}, {"palette and inspector", window.get()}, {"band manager", manager},
                   {"data control centre", data}, {"fast label window", fast}};
    // What a person clicks: the overlay's buttons, the data control
    // centre's. A tool window covers none of those of the windows opened
    // before it (it stands above them).
    struct TButtonAt {
        QString Name;
        QRect Place;
        QWidget* Window;
    };
    QList<TButtonAt> buttons;
    for (TZeqNoScaleBtn* b : {design->MinMaxButton(), design->SelectButton(), design->PageManButton(), design->DataButton(),
                              design->AutoLabelButton(), design->RunButton(), design->Rep1Button(), design->Rep2Button(),
                              design->LeftAlignButton(), design->CenterAlignButton(), design->RightAlignButton(),
                              design->PageCenterButton()}) {
        const QRect r = window->Designer().WindowRect(b);
        buttons.push_back({QStringLiteral("overlay's ") + b->Hint(), QRect(form->mapToGlobal(r.topLeft()), r.size()), form});
    }
    auto* centre = dynamic_cast<TZeqDSVariableOptions*>(dynamic_cast<TZeqPageManager*>(page->PageManager())->DataControl());
    for (TButton* b : {centre->Button1, centre->Button2, centre->Button3, centre->Button4})
        buttons.push_back({QStringLiteral("data control centre's ") + b->Caption(),
                           QRect(b->Widget()->mapToGlobal(QPoint(0, 0)), b->Widget()->size()), data});
    const QList<QWidget*> order{form, window.get(), manager, data, fast};
    for (QWidget* tool : {manager, data, fast})
        for (const TButtonAt& b : buttons)
            if (order.indexOf(b.Window) < order.indexOf(tool))
                EXPECT_FALSE(tool->frameGeometry().intersects(b.Place))
                    << tool->windowTitle().toStdString() << " " << Text(tool->frameGeometry()).toStdString() << " over the "
                    << b.Name.toStdString() << " button " << Text(b.Place).toStdString();
    // A screen large enough for all of them side by side: each clear of the
    // form and of the palette and inspector.
    const bool large = screen.width() >= 1600 && screen.height() >= 1200;
    for (const auto& w : windows) {
        const QRect frame = w.Window->frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << w.Name << " " << Text(frame).toStdString() << " off the screen "
                                            << Text(screen).toStdString();
        if (w.Window == form || w.Window == window.get() || !large)
            continue;
        EXPECT_FALSE(frame.intersects(formFrame)) << w.Name << " " << Text(frame).toStdString() << " over the form "
                                                  << Text(formFrame).toStdString();
        EXPECT_FALSE(frame.intersects(designerFrame)) << w.Name << " " << Text(frame).toStdString()
                                                      << " over the palette and inspector "
                                                      << Text(designerFrame).toStdString();
    }
    if (large)
        EXPECT_FALSE(formFrame.intersects(designerFrame))
            << "form " << Text(formFrame).toStdString() << " palette and inspector " << Text(designerFrame).toStdString();
}

// The same on desktops of their own (under openbox), a small one and a
// large one less high than the shared screen: this program runs the test
// again there.
class ToolWindowsOnADesktop : public ::testing::TestWithParam<QSize> {};

TEST_P(ToolWindowsOnADesktop, StandOnTheScreenClearOfTheButtons)
{
    if (!qEnvironmentVariableIsEmpty("KIV_OWN_DESKTOP"))
        GTEST_SKIP() << "already on a desktop of its own";
    kivtest::TOwnDesktop desktop;
    ASSERT_TRUE(desktop.Start(GetParam())) << desktop.Failure().toStdString();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), desktop.Display());
    env.insert(QStringLiteral("KIV_OWN_DESKTOP"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=Forms/ToolWindows.StandOnTheScreenClearOfTheFormPaletteAndInspector/*")});
    ASSERT_TRUE(run.waitForFinished(150000)) << "the test did not end";
    const QString out = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 2 tests"))) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ToolWindowsOnADesktop, ::testing::Values(QSize(1024, 768), QSize(1600, 1000)),
                         [](const auto& info) {
                             return QStringLiteral("%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString();
                         });

TEST_P(ToolWindows, TheFastLabelWindowClosesByItsOwnButton)
{
    Press(design->AutoLabelButton());
    QWidget* fast = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (fast = Shown(design->DropForm())) != nullptr; }));
    ASSERT_TRUE(input.WaitSettled(fast)) << "the fast label window is not shown";
    auto* close = dynamic_cast<TControl*>(design->DropForm()->FindComponent(QStringLiteral("CloseButton")));
    ASSERT_NE(close, nullptr) << "no close button";
    QWidget* button = Shown(close);
    ASSERT_NE(button, nullptr);
    input.ClickOn(button);
    const bool closed = WaitFor([&] { return !fast->isVisible(); });
    if (!closed)
        Shot(QStringLiteral("close"));
    EXPECT_TRUE(closed) << "still open";
    EXPECT_FALSE(design->DropForm()->Visible());
    // Opened again by the overlay's button.
    Press(design->AutoLabelButton());
    EXPECT_TRUE(WaitFor([&] { return fast->isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(Forms, ToolWindows, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SalesForm" : "NewForm"; });

} // namespace
