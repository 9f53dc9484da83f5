// Benchmark: the example report over generated databases of growing size,
// to a page file and then to PDF. For each size it prints rows per second,
// pages per second, bytes per page and the peak memory of each step.
#include "common/SampleDb.h"
#include "output/KivFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Version.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace kiv;

namespace {

struct TStep {
    double Seconds = 0;
    long PeakKiB = 0;
};

// Runs a program to its end; its wall time and peak resident memory.
TStep RunChild(const QString& program, const QStringList& args)
{
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw Exception(QStringLiteral("Cannot start %1").arg(program));
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Exception(QStringLiteral("%1 failed").arg(QFileInfo(program).fileName()));
    return {timer.nsecsElapsed() / 1e9, usage.ru_maxrss};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(KivReporterVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the example report over generated databases.\n"
        "Exit status: 0 done, 1 a step failed, 2 bad arguments."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("rows"),
                      QStringLiteral("Comma-separated row counts, each a positive whole number (default "
                                     "10000,100000,1000000)."),
                      QStringLiteral("LIST"), QStringLiteral("10000,100000,1000000")});
    // arguments are checked before anything is printed
    std::vector<int> sizes;
    QString usageError;
    if (!parser.parse(app.arguments()))
        usageError = parser.errorText();
    else if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    else if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    else if (!parser.positionalArguments().isEmpty())
        usageError = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().front());
    else
        for (const QString& item : parser.value(QStringLiteral("rows")).split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int rows = item.trimmed().toInt(&ok);
            if (!ok || rows < 1) {
                usageError = QStringLiteral("--rows %1: expected positive whole numbers separated by commas")
                                 .arg(parser.value(QStringLiteral("rows")));
                break;
            }
            sizes.push_back(rows);
        }
    if (usageError.isEmpty() && sizes.empty())
        usageError = QStringLiteral("--rows: no row count given");
    if (!usageError.isEmpty()) {
        std::fprintf(stderr, "kivbench: %s (kivbench --help tells more)\n", qPrintable(usageError.simplified()));
        return 2;
    }
    const QString here = QCoreApplication::applicationDirPath();
    const QString report = QDir(here).filePath(QStringLiteral("salesreport"));
    const QString kiv = QDir(here).filePath(QStringLiteral("../apps/kiv"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        QTemporaryDir dir;
        std::printf("%10s %12s %11s %11s %14s %11s %12s %11s\n", "rows", "pages", "rows/s", "pages/s", "bytes/page",
                    "peak MiB", "PDF pages/s", "PDF MiB");
        for (const int rows : sizes) {
            const QString db = dir.filePath(QStringLiteral("bench-%1.db").arg(rows));
            const QString kivFile = dir.filePath(QStringLiteral("bench-%1.kiv").arg(rows));
            const QString pdf = dir.filePath(QStringLiteral("bench-%1.pdf").arg(rows));
            examples::CreateSampleDatabase(db, rows);
            const TStep record = RunChild(report, {QStringLiteral("--database"), db, QStringLiteral("--out"), kivFile});
            TKivKivFile file;
            file.LoadFromFile(kivFile);
            const int pages = file.PageCount();
            const double bytes = double(QFileInfo(kivFile).size());
            const TStep print = RunChild(kiv, {QStringLiteral("print"), kivFile, QStringLiteral("--printer"),
                                               QStringLiteral("KivReporter PDF"), QStringLiteral("--output"), pdf});
            std::printf("%10d %12d %11.0f %11.1f %14.0f %11.1f %12.1f %11.1f\n", rows, pages, rows / record.Seconds,
                        pages / record.Seconds, pages ? bytes / pages : 0.0, record.PeakKiB / 1024.0,
                        pages / print.Seconds, print.PeakKiB / 1024.0);
            std::fflush(stdout);
            QFile::remove(db);
            QFile::remove(kivFile);
            QFile::remove(pdf);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "kivbench: %s\n", e.Message().toUtf8().constData());
        return 1;
    }
    return 0;
}
