/*
 * Runs Xvfb on a display the server picks itself and openbox on that display, and reads the
 * server's windows back through the X client programs. Start must come first: it fills the display
 * name that X puts in front of every client command and starts the openbox process that Hold, Idle
 * and ManagerEnded act on. Idle compares successive samples of that process's /proc entry, so the
 * waits that use it must call it repeatedly, and the held flag set by Hold is what Resume and the
 * destructor check.
 */
#include "support/OwnDesktop.h"
#include "support/ScreenTestSupport.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <csignal>

namespace kivtest {

namespace {

// What a program prints, run to its end (five seconds at most).
QString Output(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    // A program still running after five seconds is killed, and whatever it had written by then is
    // still returned.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TOwnDesktop::~TOwnDesktop()
{
    // A stopped openbox would not act on the terminate request until continued, so it is resumed
    // first; the manager is then ended before the server it draws on, each killed if five seconds
    // pass without an end.
    Resume();
    for (QProcess* p : {&FManager, &FServer}) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

bool TOwnDesktop::Start(QSize size)
{
    FSize = size;
    // The server names the display it found free on its output.
    FServer.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-dpi"),
                   QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!FServer.waitForStarted(5000))
        return Fail(QStringLiteral("Xvfb did not start"));
    // With -displayfd 1 Xvfb writes the number of the display it chose to its standard output,
    // followed by a newline; output is gathered until that newline, so "5\n" becomes the display
    // ":5".
    QByteArray number;
    if (!WaitFor([&] {
            number += FServer.readAllStandardOutput();
            return number.contains('\n');
        }, 10000))
        return Fail(QStringLiteral("Xvfb named no display"));
    FDisplay = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    FManager.setProcessEnvironment(env);
    FManager.start(QStringLiteral("openbox"), {});
    if (!FManager.waitForStarted(5000))
        return Fail(QStringLiteral("openbox did not start"));
    // The window manager announces itself on the root window.
    if (!WaitFor([&] { return X(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                  .contains(QStringLiteral("window id")); },
                 10000))
        return Fail(QStringLiteral("openbox did not take the display"));
    // And has done starting: stopped before, it manages no window.
    if (!WaitFor([&] { return Idle(); }, 20000))
        return Fail(QStringLiteral("openbox did not settle"));
    return true;
}

QString TOwnDesktop::ManagerEnded()
{
    FManager.waitForFinished(0);  // news of its end, without waiting
    if (FManager.state() != QProcess::NotRunning)
        return {};
    return QStringLiteral("openbox ended (%1 %2): %3")
        .arg(FManager.exitStatus() == QProcess::CrashExit ? QStringLiteral("signal") : QStringLiteral("exit code"))
        .arg(FManager.exitCode())
        .arg(QString::fromLocal8Bit(FManager.readAllStandardOutput() + FManager.readAllStandardError()));
}

void TOwnDesktop::Hold()
{
    if (FManager.processId() <= 0 || FHeld)
        return;
    // Stopped only once it has handled what came before (the windows of a
    // program that just ended), as a window manager that is late, not one
    // cut off half way through its work.
    WaitFor([&] { return Idle(); }, 20000);
    FHeld = ::kill(pid_t(FManager.processId()), SIGSTOP) == 0;
}

void TOwnDesktop::Resume()
{
    if (FHeld)
        ::kill(pid_t(FManager.processId()), SIGCONT);
    FHeld = false;
}

QString TOwnDesktop::X(const QString& program, QStringList arguments) const
{
    // The display goes in front, so X("xprop", {"-root"}) runs "xprop -display :5 -root" against
    // this server whatever DISPLAY this program itself has.
    arguments.prepend(FDisplay);
    arguments.prepend(QStringLiteral("-display"));
    return Output(program, arguments);
}

QList<TOwnDesktop::TWindow> TOwnDesktop::Windows(const QString& part) const
{
    // A line of xwininfo -tree gives the window id, its quoted name, its size and position
    // relative to the parent, and then its position on the root; the size and the root position
    // make the client rectangle.
    static const QRegularExpression line(
        QStringLiteral("(0x[0-9a-f]+) \"(.*)\":.*\\s(\\d+)x(\\d+)[+-]-?\\d+[+-]-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    static const QRegularExpression extents(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    QList<TWindow> out;
    const QString tree = X(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    for (const QString& l : tree.split(u'\n')) {
        const auto m = line.match(l);
        if (!m.hasMatch() || !m.captured(2).contains(part))
            continue;
        TWindow w;
        w.Name = m.captured(2);
        w.Client = QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        w.Viewable = X(QStringLiteral("xwininfo"), {QStringLiteral("-id"), m.captured(1)}).contains(QStringLiteral("IsViewable"));
        // Left, right, top, bottom.
        const auto e = extents.match(X(QStringLiteral("xprop"), {QStringLiteral("-id"), m.captured(1), QStringLiteral("_NET_FRAME_EXTENTS")}));
        if (e.hasMatch())
            w.Frame = QMargins(e.captured(1).toInt(), e.captured(3).toInt(), e.captured(2).toInt(), e.captured(4).toInt());
        out << w;
    }
    return out;
}

bool TOwnDesktop::Idle()
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(FManager.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // The text is cut after the last closing parenthesis because the command name inside
    // parentheses may itself hold spaces; the first field left is then the state.
    const QStringList f = QString::fromLatin1(stat.readAll()).section(u')', -1).split(u' ', Qt::SkipEmptyParts);
    // State, then user and system time (fields 3, 14 and 15).
    const QString now = f.size() > 12 ? f[0] + u' ' + f[11] + u' ' + f[12] : QString();
    // Idle needs two successive samples with equal state and times and a sleeping state, so the
    // first call always answers false, and so does any call after the process used processor time.
    const bool idle = !now.isEmpty() && now == FLastStat && f[0] == QLatin1String("S");
    FLastStat = now;
    return idle;
}

bool TOwnDesktop::Fail(const QString& why)
{
    FFailure = why;
    return false;
}

} // namespace kivtest
