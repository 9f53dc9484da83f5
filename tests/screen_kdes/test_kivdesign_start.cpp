// kivdesign started as a program on an X server of its own whose window
// manager is held up (stopped) while the program starts, as on a busy or
// remote desktop: once the window manager goes on, every window stands on
// the screen with its title bar, the palette and inspector beside the form,
// the form at its own size and nothing marked as changed. The screen sizes
// of a large and of a small desktop, idle and with the processors busy.
#include "support/OwnDesktop.h"
#include "support/ScreenTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

using kivtest::TOwnDesktop;
using kivtest::WaitFor;

QString ExampleForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

QString Text(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }
QString Text(const QRect& r) { return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()); }

// Loops that keep the processors this test may run on busy (the first two
// of them), as other programs on a loaded machine do.
class TBusyLoops {
public:
    explicit TBusyLoops(bool on)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (!on || sched_getaffinity(0, sizeof(set), &set) != 0)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE && FLoops.size() < 2; ++cpu) {
            if (!CPU_ISSET(cpu, &set))
                continue;
            FLoops.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
                volatile unsigned long n = 0;
                while (!FStop.load(std::memory_order_relaxed))
                    n = n + 1;
            });
        }
    }
    ~TBusyLoops()
    {
        FStop = true;
        for (std::thread& t : FLoops)
            t.join();
    }

private:
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FLoops;
};

struct TStart {
    QSize Screen;
    bool Sales;  // the example form, else a new one
    bool Busy;
    // How long the program waits for the window manager at its start
    // (milliseconds; 0 for its own bound): shorter than the hold, the
    // frames come after it has gone on.
    int FrameWait = 0;
};

// The designer's two windows as kivdesign shows them on Desktop for File,
// once both are shown, framed and still for a second and a half; with Held,
// the window manager stops before the program starts and goes on two seconds
// after the program's first window exists; FrameWait as in TStart. The
// program is ended then. False, with the reason in Failure, when the windows
// did not come.
struct TStarted {
    TOwnDesktop::TWindow Form, Main;
    QString Failure;
};
bool StartDesigner(TOwnDesktop& desktop, const QString& file, bool held, int frameWait, TStarted& out)
{
    const QString name = QFileInfo(file).fileName();
    const QString formTitle = name + QStringLiteral(" - kivdesign"), mainTitle = QStringLiteral("kivdesign: ");
    if (held)
        desktop.Hold();
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), desktop.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), QFileInfo(file).path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QFileInfo(file).path());
    if (frameWait > 0)
        env.insert(QStringLiteral("KIV_FRAME_WAIT"), QString::number(frameWait));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/kivdesign")), {file});
    const auto end = qScopeGuard([&] {
        desktop.Resume();
        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    });
    if (!program.waitForStarted(10000)) {
        out.Failure = QStringLiteral("kivdesign did not start");
        return false;
    }
    if (held) {
        if (!WaitFor([&] { return !desktop.Windows(formTitle).isEmpty(); }, 60000)) {
            out.Failure = QStringLiteral("no form window");
            return false;
        }
        QDeadlineTimer wait(2000);
        while (!wait.hasExpired())
            QThread::msleep(50);
        desktop.Resume();
    }
    auto& form = out.Form;
    auto& main = out.Main;
    const auto shown = [&] {
        const QList<TOwnDesktop::TWindow> f = desktop.Windows(formTitle), m = desktop.Windows(mainTitle);
        TOwnDesktop::TWindow nf, nm;
        for (const auto& w : f)
            if (w.Viewable)
                nf = w;
        for (const auto& w : m)
            if (w.Viewable)
                nm = w;
        const bool same = nf == form && nm == main;
        form = nf;
        main = nm;
        return same && form.Viewable && main.Viewable && !form.Frame.isNull() && !main.Frame.isNull();
    };
    QDeadlineTimer still;
    if (!WaitFor(
            [&] {
                if (!shown())
                    still.setRemainingTime(1500);
                return still.hasExpired();
            },
            120000)) {
        out.Failure = QStringLiteral("form %1 main %2 %3 %4")
                          .arg(Text(form.Outer()), Text(main.Outer()), desktop.ManagerEnded(),
                               desktop.X(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
        return false;
    }
    return true;
}

class KivdesignStart : public ::testing::TestWithParam<TStart> {};

TEST_P(KivdesignStart, PlacesItsWindowsWhenTheWindowManagerIsLate)
{
    const TStart start = GetParam();
    // Its own busy loops on the run's processors slow every test beside it:
    // the load script runs these cases.
    if (start.Busy && qEnvironmentVariable("KIV_BUSY_CASES") != QLatin1String("1"))
        GTEST_SKIP() << "a case of a busy machine: scripts/load-test.sh runs it (KIV_BUSY_CASES=1)";
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kdstart-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    // A new form is saved under a name not yet taken.
    const QString file = dir.filePath(start.Sales ? QStringLiteral("sales.kfm") : QStringLiteral("new.kfm"));
    if (start.Sales)
        ASSERT_TRUE(QFile::copy(ExampleForm(), file));

    TOwnDesktop desktop;
    ASSERT_TRUE(desktop.Start(start.Screen)) << desktop.Failure().toStdString();
    TBusyLoops busy(start.Busy);
    // The form's size for this screen: as the program shows it when the
    // window manager is prompt.
    TStarted prompt, late;
    ASSERT_TRUE(StartDesigner(desktop, file, false, start.FrameWait, prompt)) << prompt.Failure.toStdString();
    ASSERT_TRUE(StartDesigner(desktop, file, true, start.FrameWait, late)) << late.Failure.toStdString();
    const auto& form = late.Form;
    const auto& main = late.Main;

    const QRect screen = desktop.Screen();
    for (const auto* w : {&form, &main}) {
        EXPECT_TRUE(screen.contains(w->Outer())) << w->Name.toStdString() << " " << Text(w->Outer()).toStdString()
                                                 << " off the screen " << Text(screen).toStdString();
        EXPECT_GT(w->Frame.top(), w->Frame.bottom()) << w->Name.toStdString() << ": no title bar";
        EXPECT_FALSE(w->Name.contains(u'*')) << w->Name.toStdString() << ": changed before any edit";
    }
    EXPECT_EQ(Text(form.Client.size()).toStdString(), Text(prompt.Form.Client.size()).toStdString())
        << "the form's window, and when the window manager is prompt";
    EXPECT_GT(form.Client.width(), 160) << "the window's least size";
    // Beside each other where the screen is wide enough; else over no more
    // of the form than the screen makes it.
    const int over = std::max(0, form.Outer().width() + main.Outer().width() - screen.width());
    const QRect both = form.Outer().intersected(main.Outer());
    EXPECT_LE(both.width(), over) << "form " << Text(form.Outer()).toStdString() << " main " << Text(main.Outer()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, KivdesignStart,
    ::testing::Values(TStart{{1600, 1000}, false, false}, TStart{{1600, 1000}, true, false},
                      TStart{{1024, 768}, false, false}, TStart{{1024, 768}, true, false},
                      TStart{{1600, 1000}, false, true}, TStart{{1600, 1000}, true, true},
                      TStart{{1024, 768}, false, true}, TStart{{1024, 768}, true, true},
                      TStart{{1600, 1000}, false, false, 200}, TStart{{1024, 768}, true, false, 200}),
    [](const auto& info) {
        const TStart& s = info.param;
        return QStringLiteral("%1x%2%3%4")
            .arg(s.Screen.width())
            .arg(s.Screen.height())
            .arg(s.Sales ? QStringLiteral("Sales") : QStringLiteral("New"))
            .arg(s.Busy ? QStringLiteral("Busy") : QString())
            .append(s.FrameWait > 0 ? QStringLiteral("GivenUp") : QString())
            .toStdString();
    });

} // namespace
