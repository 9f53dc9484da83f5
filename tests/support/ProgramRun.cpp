/*
 * Runs a program on Qt's offscreen platform with a private runtime directory and an optional time
 * limit, gathering its output, error lines and exit code into a result.
 */
#include "support/ProgramRun.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <unistd.h>

namespace kivtest {

TProgramResult RunHeadless(const QString& program, const QStringList& args, const QProcessEnvironment& extra,
                           std::chrono::milliseconds limit)
{
    static QTemporaryDir runtime;  // Qt's runtime directory, owner-only
    // The shared directory is set to owner-only on every call, as Qt expects of XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // Entries in Extra override both settings above.
    env.insert(extra);
    p.setProcessEnvironment(env);
    // A negative limit means no deadline and no process group of its own.
    const bool bounded = limit.count() >= 0;
    // A group of its own: what the program starts (a launcher's real
    // program) goes down with it.
    if (bounded)
        p.setChildProcessModifier([] { ::setpgid(0, 0); });
    const QDeadlineTimer deadline(bounded ? QDeadlineTimer(limit) : QDeadlineTimer(QDeadlineTimer::Forever));
    p.start(program, args);
    TProgramResult r;
    // A program that never starts returns the result as default-constructed.
    if (!p.waitForStarted(bounded ? int(deadline.remainingTime()) : -1))
        return r;
    const qint64 group = p.processId();
    // setpgid made the child's id its group id, so the negated id signals the whole group; on this
    // path the exit code is not filled in.
    if (!p.waitForFinished(bounded ? int(std::max<qint64>(deadline.remainingTime(), 1)) : -1)) {
        ::kill(-pid_t(group), SIGKILL);
        p.waitForFinished(-1);
        r.overran = true;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.errLines = QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    // A 2500 ms limit reads "within 2.5 s".
    if (r.overran)
        r.errLines << QStringLiteral("%1 did not finish within %2 s: killed with every process it started")
                          .arg(program)
                          .arg(limit.count() / 1000.0);
    else
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace kivtest
