// Benchmark: the example report over generated databases of growing size,
// to a page file and then to PDF. For each size it prints the run and print
// times, rows and pages per second, bytes per page and the peak memory of
// each step; beside them the time Qt's PDF engine alone takes to draw the
// same glyph runs (the floor of the print step, timed in a fresh process as
// the print step is, right after it) and the ratio to it; the time to load a page file and
// draw its first, middle and last page; the same report run and printed in
// one process (salesreport --pdf) beside the two; the report as an RTF
// document, its time and peak memory; a one-row report's whole
// time; and the long-memo and wide-CSV cases, which must grow linearly.
// Given a PostgreSQL server, the report is also run over the same orders
// there, through the Qt SQL data set.
#include "PgLoad.h"
#include "common/SampleDb.h"
#include "output/KivFile.h"
#include "platform/data/ConnectionURL.h"
#include "platform/data/MemDataSet.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiFontsGlyphs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Options.h"
#include "platform/rtl/RuntimeFolder.h"
#include "platform/rtl/Version.h"
#include "platform/vcl/PdfBuffers.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kiv;

namespace {

// One measured step: wall seconds as seen from this process, and the child's peak resident memory
// in KiB.
struct TStep {
    double Seconds = 0;
    long PeakKiB = 0;
};

// Programs are started by a spawner forked at the very start, while this
// process is small: a child started from a large process would report that
// process's peak as its own (the kernel counts the old memory at exec).
struct TSpawner {
    int Requests = -1;  // to the spawner: a count, then NUL-ended arguments
    int Answers = -1;   // from the spawner: exit status and peak KiB
    pid_t Pid = -1;
};
// A Requests value below zero means no spawner is running, and RunChild then fails.
TSpawner Spawner;

// Loops until every byte is written, because a pipe write may take only part of the data; returns
// false on an error or when write returns zero.
bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return false;
        p += n, size -= size_t(n);
    }
    return true;
}

// Loops until Size bytes have arrived; returns false on end of file or on an error, so a closed
// pipe ends the caller's loop.
bool ReadAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0)
            return false;
        p += n, size -= size_t(n);
    }
    return true;
}

// Handles one request at a time: it reads the count, the byte length and the arguments, forks and
// runs the program, waits for it, and writes back two int64 values. The loop ends with _exit when
// the parent closes its pipe.
[[noreturn]] void SpawnerLoop(int requests, int answers)
{
    for (;;) {
        uint32_t count = 0, bytes = 0;
        if (!ReadAll(requests, &count, sizeof count) || !ReadAll(requests, &bytes, sizeof bytes))
            _exit(0);
        std::vector<char> text(bytes);
        if (!ReadAll(requests, text.data(), bytes))
            _exit(0);
        std::vector<char*> argv;
        // Splits the NUL-terminated strings and stops at Count entries or at the end of the
        // buffer; the terminating null pointer that execv needs is added after.
        for (size_t at = 0; at < bytes && argv.size() < count; at += std::strlen(text.data() + at) + 1)
            argv.push_back(text.data() + at);
        argv.push_back(nullptr);
        int64_t result[2] = {-1, 0};
        const pid_t pid = fork();
        if (pid == 0) {
            // The child's standard output and error go to /dev/null, so the measured programs
            // print nothing into the benchmark's table.
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[0], argv.data());
            // Reached only when execv fails; 127 is nonzero, so RunChild reports the program as
            // failed.
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        // wait4 returns the child's resource usage, and on Linux ru_maxrss is that child's own
        // peak in KiB. If fork or the wait fails, the answer stays {-1, 0}.
        if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
            // A child killed by a signal reports -1, which RunChild treats as a failure.
            result[0] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result[1] = usage.ru_maxrss;
        }
        if (!WriteAll(answers, result, sizeof result))
            _exit(0);
    }
}

// Must run before the Qt application object is created, while this process is still small. If a
// pipe or the fork fails, Spawner is left unset.
void StartSpawner()
{
    int toSpawner[2], fromSpawner[2];
    if (::pipe(toSpawner) != 0 || ::pipe(fromSpawner) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(toSpawner[1]);
        ::close(fromSpawner[0]);
        // SpawnerLoop never returns, so the forked child never runs the parent's code below.
        SpawnerLoop(toSpawner[0], fromSpawner[1]);
    }
    ::close(toSpawner[0]);
    ::close(fromSpawner[1]);
    // The parent keeps only the write end of the requests pipe and the read end of the answers
    // pipe.
    if (pid > 0) {
        Spawner.Requests = toSpawner[1];
        Spawner.Answers = fromSpawner[0];
        Spawner.Pid = pid;
    }
}

// Every step from now on runs on these processors only (the spawner's
// children inherit its affinity), this process too.
void PinTo(const QList<int>& cpus, const QString& list)
{
    // The mask is rebuilt from Cpus alone. Numbers at or above CPU_SETSIZE would not fit into
    // cpu_set_t, so they are rejected first.
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        if (cpu >= CPU_SETSIZE)
            throw Exception(QStringLiteral("--cpus %1: no processor %2").arg(list).arg(cpu));
        CPU_SET(cpu, &set);
    }
    // Pins both this process and the spawner. Programs started after this point inherit the
    // spawner's mask.
    if (sched_setaffinity(0, sizeof set, &set) != 0 ||
        (Spawner.Pid > 0 && sched_setaffinity(Spawner.Pid, sizeof set, &set) != 0))
        throw Exception(QStringLiteral("--cpus %1: %2").arg(list, QString::fromLocal8Bit(std::strerror(errno))));
}

// Runs a program to its end; its wall time and peak resident memory.
TStep RunChild(const QString& program, const QStringList& args)
{
    // Each argument is followed by a NUL; Count includes the program itself, which becomes
    // argv[0].
    QByteArray text = program.toLocal8Bit() + '\0';
    for (const QString& a : args)
        text += a.toLocal8Bit() + '\0';
    const uint32_t count = uint32_t(args.size() + 1), bytes = uint32_t(text.size());
    QElapsedTimer timer;
    // The timer covers the whole round trip through the spawner: fork, exec, the program's run and
    // its reaping.
    timer.start();
    int64_t result[2] = {-1, 0};
    if (Spawner.Requests < 0 || !WriteAll(Spawner.Requests, &count, sizeof count) ||
        !WriteAll(Spawner.Requests, &bytes, sizeof bytes) || !WriteAll(Spawner.Requests, text.constData(), bytes) ||
        !ReadAll(Spawner.Answers, result, sizeof result))
        throw Exception(QStringLiteral("Cannot start %1").arg(program));
    // Any nonzero exit status, or death by a signal, raises an exception naming the program's
    // file.
    if (result[0] != 0)
        throw Exception(QStringLiteral("%1 failed").arg(QFileInfo(program).fileName()));
    return {timer.nsecsElapsed() / 1e9, long(result[1])};
}

double Since(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

// Example: {3, 1, 2} gives 2; {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5. The
// callers below check for empty lists where they can be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median time; the highest peak, which is what a machine must have.
TStep Median(const std::vector<TStep>& steps)
{
    std::vector<double> seconds;
    TStep median;
    for (const TStep& s : steps) {
        seconds.push_back(s.Seconds);
        median.PeakKiB = std::max(median.PeakKiB, s.PeakKiB);
    }
    median.Seconds = Median(seconds);
    return median;
}

// The 1, 5 and 15 minute load averages: figures are read against them.
QString LoadAverage()
{
    // Keeps the first three space-separated fields of /proc/loadavg, and gives "unknown" when the
    // file cannot be read.
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 2);
}

// Describes a device whose printable area is the whole sheet: physical size and resolution are
// equal, so there is no margin.
TDeviceInfo PageInfo(int width, int height, int dpi)
{
    TDeviceInfo info;
    info.DpiX = info.DpiY = dpi;
    info.PhysicalWidth = info.HorzRes = width;
    info.PhysicalHeight = info.VertRes = height;
    return info;
}

// The glyph runs of every page as the project draws them on a PDF, then the
// seconds Qt's PDF engine alone takes to draw the same runs into a PDF.
double PdfFloor(TKivKivFile& file, const QString& pdf)
{
    // The first pass plays every page onto a DC backed by a PDF writer, and the sink collects that
    // page's glyph runs. The second pass is the only part that is timed.
    const int dpi = 600;
    std::vector<std::vector<QGlyphRun>> pages(size_t(file.PageCount()));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(dpi);
        writer.setPageMargins(QMarginsF());
        HDC dc = CreatePaintDeviceDC(&writer, PageInfo(writer.width(), writer.height(), dpi));
        for (int page = 1; page <= file.PageCount(); ++page) {
            // The sink is replaced for each page, and GdiFlush runs before the next page, so each
            // run is stored in the vector of the page that produced it.
            SetGlyphRunSink([&](const QGlyphRun& run) { pages[size_t(page - 1)].push_back(run); });
            file.PlayPage(dc, page);
            GdiFlush();
        }
        // The sink is cleared before the DC is deleted, so that nothing drawn later lands in the
        // pages vector.
        SetGlyphRunSink({});
        DeleteDC(dc);
    }
    // the engine alone, under the memory settings a printed document has
    KivKeepPdfPageBuffers();
    QElapsedTimer timer;
    timer.start();
    // Writes to the same path again, replacing the first pass's output. Only this writer and its
    // painter are inside the timed section.
    QPdfWriter writer(pdf);
    writer.setResolution(dpi);
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    for (size_t page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        // Each stored run is drawn at the origin, exactly as it was captured.
        for (const QGlyphRun& run : pages[page])
            painter.drawGlyphRun(QPointF(), run);
    }
    painter.end();
    return Since(timer);
}

// Milliseconds to load the file and draw one page at 96 dpi, in this process.
double PageMs(const QString& kivFile, int page)
{
    // The time includes loading the whole page file, not only drawing the page. 816 × 1056 pixels
    // at 96 dpi is an 8.5 × 11 inch sheet.
    QElapsedTimer timer;
    timer.start();
    TKivKivFile file;
    file.LoadFromFile(kivFile);
    QImage image(816, 1056, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = CreateImageDC(image, 96, 96);
    file.PlayPage(dc, page);
    DeleteDC(dc);
    return timer.nsecsElapsed() / 1e6;
}

// For each word count, a fresh database is made and the report is run twice, once to a page file
// and once to RTF. The time per word should stay flat if growth is linear. The kiv and rtf file
// names are reused, so all three files are removed after each count.
void LongMemo(const QString& report, QTemporaryDir& dir, const QList<int>& counts)
{
    std::printf("\n%10s %14s %14s %16s %16s\n", "memo words", "pages s", "RTF s", "pages us/word", "RTF us/word");
    for (int words : counts) {
        const QString db = dir.filePath(QStringLiteral("memo-%1.db").arg(words));
        examples::CreateLongMemoDatabase(db, words);
        const QString kiv = dir.filePath(QStringLiteral("memo.kiv")), rtf = dir.filePath(QStringLiteral("memo.rtf"));
        const TStep pages = RunChild(report, {QStringLiteral("--database"), db, QStringLiteral("--out"), kiv});
        const TStep text = RunChild(report, {QStringLiteral("--database"), db, QStringLiteral("--rtf"), rtf});
        std::printf("%10d %14.2f %14.2f %16.1f %16.1f\n", words, pages.Seconds, text.Seconds,
                    pages.Seconds * 1e6 / words, text.Seconds * 1e6 / words);
        std::fflush(stdout);
        QFile::remove(db);
        QFile::remove(kiv);
        QFile::remove(rtf);
    }
}

// Builds CSV text in memory: a header line "Col0:Integer,Col1:Integer,…" followed by 20 rows whose
// value in column c is row × c. Only the load and the walk are timed.
void WideCsv(const QList<int>& counts)
{
    std::printf("\n%10s %14s %16s\n", "CSV cols", "load+walk s", "us/column");
    for (int columns : counts) {
        QString text;
        for (int c = 0; c < columns; ++c)
            text += QStringLiteral("%1Col%2:Integer").arg(c ? QStringLiteral(",") : QString()).arg(c);
        text += QLatin1Char('\n');
        for (int row = 0; row < 20; ++row) {
            for (int c = 0; c < columns; ++c)
                text += QStringLiteral("%1%2").arg(c ? QStringLiteral(",") : QString()).arg(row * c);
            text += QLatin1Char('\n');
        }
        QElapsedTimer timer;
        timer.start();
        TMemDataSet ds(nullptr);
        ds.LoadFromCSV(text);
        ds.Open();
        int64_t sum = 0;
        for (; !ds.Eof(); ds.Next())
            for (int c = 0; c < columns; c += 97)
                sum += ds.FieldByName(QStringLiteral("col%1").arg(c))->AsInteger();
        ds.Close();
        const double s = Since(timer);
        std::printf("%10d %14.3f %16.2f\n", columns, s, s * 1e6 / columns);
        std::fflush(stdout);
    }
}

// Splits on commas, skips empty parts and trims each item; an item that is not a number, or is
// below Least, raises an exception. "1, 3,,5" gives {1, 3, 5}, and an empty string gives an empty
// list without an error.
QList<int> Counts(const QString& list, const char* option, int least = 1)
{
    QList<int> out;
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (!ok || n < least)
            throw Exception(QStringLiteral("--%1 takes %2 whole numbers")
                                .arg(QLatin1String(option), least > 0 ? "positive" : "non-negative"));
        out << n;
    }
    return out;
}

} // namespace

// The floor is timed in a process of its own, as fresh as the print step's:
// kivbench --floor-of FILE.kiv PDF RESULT writes the seconds into RESULT.
int FloorChild(int argc, char** argv)
{
    // Runs in a process of its own, launched through the spawner. Its exit status (0, or 1 on any
    // exception or write failure) is what RunChild checks, and the seconds are handed back through
    // the file named in argv[4].
    QApplication app(argc, argv);
    try {
        TKivKivFile file;
        file.LoadFromFile(QString::fromLocal8Bit(argv[2]));
        const double seconds = PdfFloor(file, QString::fromLocal8Bit(argv[3]));
        QFile result(QString::fromLocal8Bit(argv[4]));
        if (!result.open(QIODevice::WriteOnly) || result.write(QByteArray::number(seconds, 'g', 9)) < 0)
            return 1;
    } catch (const Exception&) {
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    // no warning of Qt's about a missing session runtime folder
    KivEnsureRuntimeFolder();
    // Set unconditionally: every step runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Checked before StartSpawner, so a floor child never forks a spawner of its own.
    if (argc == 5 && std::strcmp(argv[1], "--floor-of") == 0)
        return FloorChild(argc, argv);
    // Forked before the application object exists, which keeps the spawner's own memory small.
    StartSpawner();
    // help and version are answered without the window system
    const std::unique_ptr<QCoreApplication> application =
        KivAsksForHelp(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
    QCoreApplication& app = *application;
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
    parser.addOption({QStringLiteral("floor-rows"),
                      QStringLiteral("Sizes up to this many rows also time Qt's PDF engine alone and a page's load."),
                      QStringLiteral("N"), QStringLiteral("100000")});
    parser.addOption({QStringLiteral("repeat"),
                      QStringLiteral("Times each size's steps N times and shows the medians (default 1)."),
                      QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("memo-words"), QStringLiteral("Word counts of the long-memo case."),
                      QStringLiteral("LIST"), QStringLiteral("16000,32000,64000")});
    parser.addOption({QStringLiteral("csv-columns"), QStringLiteral("Column counts of the wide-CSV case."),
                      QStringLiteral("LIST"), QStringLiteral("1000,2000,4000,8000")});
    parser.addOption({QStringLiteral("cpus"),
                      QStringLiteral("Runs every step on these processors only (comma-separated numbers, from 0): "
                                     "on a shared machine whose processors run at different speeds, steps "
                                     "compared with one another then meet the same ones."),
                      QStringLiteral("LIST")});
    parser.addOption({QStringLiteral("postgresql"),
                      QStringLiteral("Also runs the report over each size's orders on this PostgreSQL server "
                                     "(postgresql://user@host:port/db, the password from PGPASSWORD), in its "
                                     "database kivbench, which it makes."),
                      QStringLiteral("URL")});
    // arguments are checked before anything is printed
    std::vector<int> sizes;
    // Errors are collected into usageError instead of being raised, so every argument problem ends
    // in the same single message and exit status 2, before anything is printed.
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
            // One bad item rejects the whole list, and the message quotes the full --rows value.
            if (!ok || rows < 1) {
                usageError = QStringLiteral("--rows %1: expected positive whole numbers separated by commas")
                                 .arg(parser.value(QStringLiteral("rows")));
                break;
            }
            sizes.push_back(rows);
        }
    QList<int> memoWords, csvColumns, cpus;
    if (usageError.isEmpty()) {
        try {
            if (parser.isSet(QStringLiteral("cpus"))) {
                // Processor numbers start at 0, so zero is allowed here. Pinning happens at once,
                // before any step is timed.
                cpus = Counts(parser.value(QStringLiteral("cpus")), "cpus", 0);
                if (cpus.isEmpty())
                    throw Exception(QStringLiteral("--cpus: no processor given"));
                PinTo(cpus, parser.value(QStringLiteral("cpus")));
            }
            memoWords = Counts(parser.value(QStringLiteral("memo-words")), "memo-words");
            csvColumns = Counts(parser.value(QStringLiteral("csv-columns")), "csv-columns");
            // Both values are only validated here; they are read later with toInt.
            Counts(parser.value(QStringLiteral("floor-rows")), "floor-rows");
            Counts(parser.value(QStringLiteral("repeat")), "repeat");
            if (parser.isSet(QStringLiteral("postgresql")))
                if (const QString fault = ConnectionURLFault(parser.value(QStringLiteral("postgresql"))); !fault.isEmpty())
                    throw Exception(QStringLiteral("--postgresql: %1").arg(fault));
        } catch (const Exception& e) {
            usageError = e.Message();
        }
    }
    // An empty --rows list such as "," parses without error and is caught here.
    if (usageError.isEmpty() && sizes.empty())
        usageError = QStringLiteral("--rows: no row count given");
    if (!usageError.isEmpty()) {
        std::fprintf(stderr, "kivbench: %s (kivbench --help tells more)\n", qPrintable(usageError.simplified()));
        return 2;
    }
    const QString here = QCoreApplication::applicationDirPath();
    // The report program and the kiv program are looked up relative to this executable's folder.
    const QString report = QDir(here).filePath(QStringLiteral("salesreport"));
    const QString kiv = QDir(here).filePath(QStringLiteral("../apps/kiv"));
    try {
        // The temporary folder and anything left in it are removed when dir goes out of scope.
        QTemporaryDir dir;
        const int floorRows = parser.value(QStringLiteral("floor-rows")).toInt();
        const int repeat = parser.value(QStringLiteral("repeat")).toInt();
        std::printf("load average at the start: %s; medians of %d run(s)\n", qPrintable(LoadAverage()), repeat);
        if (!cpus.isEmpty())
            std::printf("every step runs on processors %s only\n", qPrintable(parser.value(QStringLiteral("cpus"))));
        std::printf("the floor runs under the heap settings a printed document has (%s)\n",
                    KivPdfPageBuffersAvailable() ? "large blocks kept in the heap" : "not available in this build");
        {
            // a one-row report run and printed in one process, the start of every program included
            const QString db = dir.filePath(QStringLiteral("bench-1.db"));
            examples::CreateSampleDatabase(db, 1);
            std::vector<TStep> steps;
            // At least three rounds, even when --repeat is lower, because the median of a single
            // short run is too noisy.
            for (int round = 0; round < std::max(repeat, 3); ++round)
                steps.push_back(RunChild(report, {QStringLiteral("--database"), db, QStringLiteral("--out"),
                                                  dir.filePath(QStringLiteral("bench-1.kiv")), QStringLiteral("--pdf"),
                                                  dir.filePath(QStringLiteral("bench-1.pdf"))}));
            std::printf("one row, run and printed in one process: %.3f s\n", Median(steps).Seconds);
            QFile::remove(db);
        }
        std::printf("%9s %7s %7s %7s %8s %8s %9s %9s %8s %8s %8s %7s %9s %8s %7s %8s\n", "rows", "pages", "run s",
                    "PDF s", "total s", "pages/s", "bytes/pg", "PDF B/pg", "run MiB", "PDF MiB", "floor s", "ratio",
                    "page ms", "1-proc s", "/total", "1p MiB");
        for (const int rows : sizes) {
            const QString db = dir.filePath(QStringLiteral("bench-%1.db").arg(rows));
            const QString kivFile = dir.filePath(QStringLiteral("bench-%1.kiv").arg(rows));
            const QString pdf = dir.filePath(QStringLiteral("bench-%1.pdf").arg(rows));
            examples::CreateSampleDatabase(db, rows);
            const QString rtfFile = dir.filePath(QStringLiteral("bench-%1.rtf").arg(rows));
            std::vector<TStep> records, prints, singles, oneThread, documents;
            // ratios are taken within a round, of steps timed one right after the other
            std::vector<double> floors, floorRatios, singleRatios, threadRatios;
            const QString floorPdf = dir.filePath(QStringLiteral("floor.pdf"));
            const QString floorResult = dir.filePath(QStringLiteral("floor.txt"));
            // Runs this executable with --floor-of through the spawner, so the floor gets a fresh
            // process like the print step does, then reads the seconds the child wrote.
            const auto timeFloor = [&] {
                RunChild(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--floor-of"), kivFile, floorPdf, floorResult});
                QFile seconds(floorResult);
                if (!seconds.open(QIODevice::ReadOnly))
                    throw Exception(QStringLiteral("The floor's time was not written"));
                floors.push_back(seconds.readAll().toDouble());
            };
            const bool withFloor = rows <= floorRows;
            for (int round = 0; round < repeat; ++round) {
                records.push_back(
                    RunChild(report, {QStringLiteral("--database"), db, QStringLiteral("--out"), kivFile}));
                // the floor beside the print step, before it in every other round, so that both meet the
                // machine in the same phase and neither always comes first
                if (withFloor && round % 2 == 1)
                    timeFloor();
                prints.push_back(RunChild(kiv, {QStringLiteral("print"), kivFile, QStringLiteral("--printer"),
                                                QStringLiteral("KivReporter PDF"), QStringLiteral("--output"), pdf}));
                if (withFloor && round % 2 == 0)
                    timeFloor();
                // The ratio pairs the print step and the floor of the same round. A zero floor,
                // for example an unreadable result file, is left out.
                if (withFloor && floors.back() > 0)
                    floorRatios.push_back(prints.back().Seconds / floors.back());
                singles.push_back(RunChild(report, {QStringLiteral("--database"), db, QStringLiteral("--out"), kivFile,
                                                    QStringLiteral("--pdf"), pdf}));
                // the print step with the drawing on the caller's thread, beside it
                oneThread.push_back(RunChild(QStringLiteral("/usr/bin/env"),
                                             {QStringLiteral("KIV_PRINT_THREAD=0"), kiv, QStringLiteral("print"), kivFile,
                                              QStringLiteral("--printer"), QStringLiteral("KivReporter PDF"),
                                              QStringLiteral("--output"), pdf}));
                // the same report as an RTF document: its memory stays that of a page, whatever the rows
                documents.push_back(RunChild(report, {QStringLiteral("--database"), db, QStringLiteral("--rtf"), rtfFile}));
                // Below 1 means the one-process run beats the two separate steps. Example: run 2.0
                // s and print 3.0 s, with a single-process run of 4.0 s, give 0.8.
                singleRatios.push_back(singles.back().Seconds / (records.back().Seconds + prints.back().Seconds));
                if (oneThread.back().Seconds > 0)
                    threadRatios.push_back(prints.back().Seconds / oneThread.back().Seconds);
            }
            TKivKivFile file;
            file.LoadFromFile(kivFile);
            const int pages = file.PageCount();
            const double bytes = double(QFileInfo(kivFile).size());
            const double pdfBytes = double(QFileInfo(pdf).size());
            double worstPage = 0;
            QFile::remove(floorPdf);
            QFile::remove(floorResult);
            if (withFloor) {
                // First, middle and last pages; the slowest of the three is kept. With 10 pages
                // that is pages 1, 5 and 10; with 1 page, page 1 three times.
                for (int page : {1, (pages + 1) / 2, pages})
                    worstPage = std::max(worstPage, PageMs(kivFile, page));
            }
            // Each column shows medians across rounds. Pages per second uses the sum of the two
            // median times, not the median of the per-round sums.
            const TStep record = Median(records), print = Median(prints);
            const double floor = floors.empty() ? 0 : Median(floors);
            std::printf("%9d %7d %7.2f %7.2f %8.2f %8.0f %9.0f %9.0f %8.1f %8.1f ", rows, pages, record.Seconds,
                        print.Seconds, record.Seconds + print.Seconds, pages / (record.Seconds + print.Seconds),
                        pages ? bytes / pages : 0.0, pages ? pdfBytes / pages : 0.0, record.PeakKiB / 1024.0,
                        print.PeakKiB / 1024.0);
            // Sizes above --floor-rows get dashes in place of the floor, ratio and page columns,
            // keeping the table aligned.
            if (withFloor)
                std::printf("%8.2f %7.2f %9.1f ", floor, floorRatios.empty() ? 0.0 : Median(floorRatios), worstPage);
            else
                std::printf("%8s %7s %9s ", "-", "-", "-");
            const TStep single = Median(singles);
            std::printf("%8.2f %7.2f %8.1f\n", single.Seconds, Median(singleRatios), single.PeakKiB / 1024.0);
            const TStep flat = Median(oneThread);
            std::printf("%9s print step drawn on one thread (KIV_PRINT_THREAD=0): %.2f s; on its own thread: %.2f of it\n",
                        "", flat.Seconds, threadRatios.empty() ? 0.0 : Median(threadRatios));
            const TStep document = Median(documents);
            std::printf("%9s RTF document: %.2f s, %.1f MiB, %.0f bytes/row\n", "", document.Seconds,
                        document.PeakKiB / 1024.0, rows ? double(QFileInfo(rtfFile).size()) / rows : 0.0);
            QFile::remove(rtfFile);
            if (parser.isSet(QStringLiteral("postgresql"))) {
                // The server's tables are dropped and reloaded from this size's SQLite file, so
                // each size runs over exactly the same orders.
                const QString url = bench::LoadIntoPostgreSQL(db, parser.value(QStringLiteral("postgresql")));
                std::vector<TStep> serverRuns;
                for (int round = 0; round < repeat; ++round)
                    serverRuns.push_back(
                        RunChild(report, {QStringLiteral("--database"), url, QStringLiteral("--out"), kivFile}));
                const TStep server = Median(serverRuns);
                std::printf("%9s over PostgreSQL: run %.2f s, %.1f MiB (over SQLite %.2f s, %.1f MiB)\n", "", server.Seconds,
                            server.PeakKiB / 1024.0, record.Seconds, record.PeakKiB / 1024.0);
            }
            std::fflush(stdout);
            // Each size's files are removed before the next size is generated, so the temporary
            // folder holds one size at a time.
            QFile::remove(db);
            QFile::remove(kivFile);
            QFile::remove(pdf);
        }
        std::printf("load average at the end: %s\n", qPrintable(LoadAverage()));
        // The memo and CSV cases run after the load average at the end is printed, so that figure
        // covers only the sized runs.
        LongMemo(report, dir, memoWords);
        WideCsv(csvColumns);
    } catch (const Exception& e) {
        std::fprintf(stderr, "kivbench: %s\n", e.Message().toUtf8().constData());
        return 1;
    }
    return 0;
}
