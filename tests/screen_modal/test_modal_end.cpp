// Modal windows of the designer on a real X server, opened and closed with
// the server's own input as a person does; afterwards a click on the design
// surface must still reach it and select what it hit.
#include "designer/ZeqReg.h"
#include "designer/ZeqRepDs.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "support/DesignerAtScreen.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::TServerInput;

constexpr unsigned long KeyEscape = 0xff1b;
constexpr unsigned long KeyV = 0x76;

// The shown button of W labelled Text (without its '&').
QAbstractButton* ButtonOn(QWidget* w, const QString& text)
{
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(u'&') == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString() << " on " << w->windowTitle().toStdString();
    return nullptr;
}

bool Showing(QWidget* w) { return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }

// The modal window a person sees (a hidden one left in Qt's list is not).
QWidget* VisibleModal()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal())
            return w;
    return nullptr;
}

// A shown top-level window whose title holds Title.
QWidget* TopLevel(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().contains(title))
            return w;
    return nullptr;
}

// One step of a person's work: wait for a window, then act on it.
struct TStep {
    QString What;
    std::function<QWidget*()> Window;
    std::function<void(QWidget*)> Act;
};

class ModalEnd;

struct TModalPath {
    const char* Name;
    // The steps from the designer's window to the modal one and back, and
    // the modal windows they meet ("window" or "dialog", and the title).
    std::vector<TStep> (*Script)(ModalEnd&);
    QStringList Modals;
};

void PrintTo(const TModalPath& path, std::ostream* os) { *os << path.Name; }

class ModalEnd : public ::testing::TestWithParam<TModalPath> {
public:
    TServerInput input;
    TForm* root = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QWidget* formWidget = nullptr;
    TZeqReportDesign* design = nullptr;
    TControl* title = nullptr;
    QStringList modalsSeen;
    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kmodal-XXXXXX"))};

    // The form's window, once no modal window stands over it.
    QWidget* FormFree() const { return VisibleModal() ? nullptr : formWidget; }
    // A click on C, at the place the server has the form's window now.
    void ClickOnForm(TControl* c, unsigned button = 1)
    {
        input.ClickOn(formWidget, window->Designer().WindowRect(c).center(), button);
    }

protected:
    void SetUp() override
    {
        if (!DialogsHaveDisplay() || !input.Ready())
            GTEST_SKIP() << "needs an X server with its test extension (KIV_SCREEN=1)";
        window = kivtest::StartDesigner(root, dir);
        ASSERT_NE(window, nullptr);
        formWidget = root->Widget();
        ASSERT_NE(formWidget, nullptr);
        ASSERT_TRUE(kivtest::ShowOnScreen(formWidget)) << "the form's window is not shown";
        ASSERT_TRUE(kivtest::ShowOnScreen(window.get(), QPoint(1000, 20))) << "the designer's window is not shown";
        // The keys go to the form's window.
        formWidget->activateWindow();
        ASSERT_TRUE(input.WaitActive(formWidget) && input.Handled()) << "the form's window is not active";
        auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
        design = report ? dynamic_cast<TZeqReportDesign*>(report->RepDesign()) : nullptr;
        ASSERT_NE(design, nullptr);
        auto* header = dynamic_cast<TWinControl*>(root->FindComponent(QStringLiteral("PageHeader")));
        ASSERT_NE(header, nullptr);
        title = header->Controls(0);
    }
    void TearDown() override
    {
        kivtest::CloseDesigner(window, root);
        input.Handled();
    }

    // Plays the steps from timers, so that they go on inside the modal
    // windows' own event loops. False (with the step in Stuck) when a
    // step's window did not come within the time; every window still
    // shown is then closed, so that the loops end.
    bool Play(const std::vector<TStep>& steps, QString& stuck)
    {
        size_t next = 0;
        bool failed = false;
        QElapsedTimer total;
        total.start();
        QTimer timer;
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (next == steps.size() || failed)
                return;
            if (total.elapsed() > 60000) {
                failed = true;
                stuck = steps[next].What;
                kivtest::SaveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                        QStringLiteral("modal-end-stuck-%1").arg(next));
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w != formWidget && w != window.get())
                        w->close();
                return;
            }
            QWidget* w = steps[next].Window();
            if (!Showing(w))
                return;
            // Placed by the window manager and what the server sent for it
            // handled (keys wait for it to be active themselves).
            timer.stop();
            if (!input.WaitSettled(w, 5000) || !input.Handled() || !Showing(w)) {
                timer.start();
                return;
            }
            if (w->isModal())
                modalsSeen << (w->inherits("QDialog") ? QStringLiteral("dialog ") : QStringLiteral("window ")) +
                                  w->windowTitle();
            steps[next++].Act(w);
            timer.start();
        });
        timer.start();
        while (next < steps.size() && !failed)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return input.Handled() && !failed;
    }
};

std::vector<TStep> HelpOfDataControl(ModalEnd& t)
{
    auto centre = [] { return VisibleModal() ? nullptr : TopLevel(QStringLiteral("Data Control Center")); };
    return {
        {"the Data button", [&t] { return t.FormFree(); }, [&t](QWidget*) { t.ClickOnForm(t.design->DataButton()); }},
        {"the data control centre's Help", centre, [&t](QWidget* w) { t.input.ClickOn(ButtonOn(w, QStringLiteral("Help"))); }},
        {"Esc on the help", [] { return VisibleModal(); }, [&t](QWidget*) { kivtest::KeyHere(t.input, KeyEscape); }},
        {"the data control centre's Close", centre, [&t](QWidget* w) { t.input.ClickOn(ButtonOn(w, QStringLiteral("Close"))); }},
        {"the data control centre closed by its Close",
         [&t] { return TopLevel(QStringLiteral("Data Control Center")) ? nullptr : t.FormFree(); }, [](QWidget*) {}},
    };
}

std::vector<TStep> RunDestination(ModalEnd& t)
{
    return {
        // The right button runs with the destination asked first.
        {"the Run button, right", [&t] { return t.FormFree(); },
         [&t](QWidget*) { t.ClickOnForm(t.design->RunButton(), 3); }},
        {"the prompt's Cancel", [] { return VisibleModal(); },
         [&t](QWidget* w) { t.input.ClickOn(ButtonOn(w, QStringLiteral("Cancel"))); }},
        {"the prompt closed", [&t] { return t.FormFree(); }, [](QWidget*) {}},
    };
}

std::vector<TStep> PrintFromRunPreview(ModalEnd& t)
{
    // the viewer is titled with the report's title
    auto viewer = [] { return VisibleModal() ? nullptr : TopLevel(QStringLiteral("Orders by region")); };
    return {
        {"the Run button", [&t] { return t.FormFree(); }, [&t](QWidget*) { t.ClickOnForm(t.design->RunButton()); }},
        // the form names no database: the run says so in a message box
        {"the run's error box, OK", [] { return VisibleModal(); },
         [&t](QWidget* w) { t.input.ClickOn(ButtonOn(w, QStringLiteral("OK"))); }},
        {"the preview's Print", viewer, [&t](QWidget* w) { t.input.ClickOn(ButtonOn(w, QStringLiteral("Print"))); }},
        {"Esc on the print prompt", [] { return VisibleModal(); }, [&t](QWidget*) { kivtest::KeyHere(t.input, KeyEscape); }},
        {"the preview's Close", viewer, [&t](QWidget* w) { t.input.ClickOn(ButtonOn(w, QStringLiteral("Close"))); }},
        {"the preview closed by its Close", [&t] { return TopLevel(QStringLiteral("Orders by region")) ? nullptr : t.FormFree(); },
         [](QWidget*) {}},
    };
}

std::vector<TStep> PasteError(ModalEnd& t)
{
    return {
        // Text that is no form text, pasted: the designer says so in a
        // message box.
        {"Ctrl+V on the form", [&t] { return t.FormFree(); },
         [&t](QWidget*) {
             QApplication::clipboard()->setText(QStringLiteral("object Broken: TNoSuchClass\nend\n"));
             t.ClickOnForm(t.title);
             t.input.KeyTo(t.formWidget, KeyV, true);
         }},
        {"Esc on the message", [] { return VisibleModal(); }, [&t](QWidget*) { kivtest::KeyHere(t.input, KeyEscape); }},
        {"the message closed", [&t] { return t.FormFree(); }, [](QWidget*) {}},
    };
}

std::vector<TStep> SaveAsFileDialog(ModalEnd& t)
{
    auto menu = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                return m;
        return static_cast<QMenu*>(nullptr);
    };
    return {
        {"the File menu", [&t] { return t.FormFree() ? t.window.get() : nullptr; },
         [&t](QWidget*) {
             QMenuBar* bar = t.window->menuBar();
             t.input.ClickOn(bar, bar->actionGeometry(bar->actions().front()).center());
         }},
        {"Save As... on the menu", [menu]() -> QWidget* { return menu(); },
         [&t, menu](QWidget*) {
             QMenu* m = menu();
             for (QAction* a : m->actions())
                 if (a->text().remove(u'&') == QLatin1String("Save As..."))
                     t.input.ClickOn(m, m->actionGeometry(a).center());
         }},
        {"Esc on the file dialog", [] { return VisibleModal(); }, [&t](QWidget*) { kivtest::KeyHere(t.input, KeyEscape); }},
        {"the file dialog closed", [&t] { return t.FormFree(); }, [](QWidget*) {}},
    };
}

TEST_P(ModalEnd, AClickOnTheSurfaceSelectsAfterTheModalWindowCloses)
{
    const TModalPath& path = GetParam();
    QString stuck;
    ASSERT_TRUE(Play(path.Script(*this), stuck)) << "stuck at " << stuck.toStdString();
    EXPECT_EQ(modalsSeen, path.Modals);

    // Nothing selected; then a click on the page header's title.
    window->Designer().Host().SetSelections({});
    ASSERT_TRUE(input.Handled());
    ClickOnForm(title);
    ASSERT_TRUE(input.Handled());
    const std::vector<TPersistent*> selected = window->Designer().Host().GetSelections();
    EXPECT_EQ(selected, std::vector<TPersistent*>{title});
    // Its handles are drawn: solid black squares at its corners.
    const QImage shot = kivtest::GrabFromScreen(formWidget);
    kivtest::SaveScreenshot(shot, QStringLiteral("modal-end-%1").arg(QLatin1String(path.Name)));
    const QRect r = window->Designer().WindowRect(title);
    for (const QPoint corner : {r.topLeft(), r.topRight() + QPoint(1, 0), r.bottomLeft() + QPoint(0, 1),
                                r.bottomRight() + QPoint(1, 1)}) {
        const QRect handle(corner - QPoint(2, 2), QSize(4, 4));
        EXPECT_EQ(kivtest::CountColor(shot, handle, Qt::black, 0), 16) << "no handle at " << corner.x() << ","
                                                                         << corner.y();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ModalEnd,
    ::testing::Values(TModalPath{"DataControlHelp", &HelpOfDataControl, {QStringLiteral("window Help for Data Control")}},
                      TModalPath{"RunDestination", &RunDestination, {QStringLiteral("window Report Destination")}},
                      TModalPath{"PrintPrompt", &PrintFromRunPreview,
                                 {QStringLiteral("dialog test_screen_modal"), QStringLiteral("dialog Report Destination")}},
                      TModalPath{"MessageBox", &PasteError, {QStringLiteral("dialog kivdesign")}},
                      TModalPath{"FileDialog", &SaveAsFileDialog, {QStringLiteral("dialog Save the form as")}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
