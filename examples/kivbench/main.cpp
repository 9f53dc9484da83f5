// Benchmark: the example report over generated databases of growing size,
// to a page file and then to PDF. For each size it prints the run and print
// times, rows and pages per second, bytes per page and the peak memory of
// each step; beside them the time Qt's PDF engine alone takes to draw the
// same glyph runs (the floor of the print step) and the ratio to it; the
// time to load a page file and draw its first, middle and last page; and
// the long-memo and wide-CSV cases, which must grow linearly.
#include "common/SampleDb.h"
#include "output/KivFile.h"
#include "platform/data/MemDataSet.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiFontsGlyphs.h"
#include "platform/rtl/Exceptions.h"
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

double Since(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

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
    const int dpi = 600;
    std::vector<std::vector<QGlyphRun>> pages(size_t(file.PageCount()));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(dpi);
        writer.setPageMargins(QMarginsF());
        HDC dc = CreatePaintDeviceDC(&writer, PageInfo(writer.width(), writer.height(), dpi));
        for (int page = 1; page <= file.PageCount(); ++page) {
            SetGlyphRunSink([&](const QGlyphRun& run) { pages[size_t(page - 1)].push_back(run); });
            file.PlayPage(dc, page);
            GdiFlush();
        }
        SetGlyphRunSink({});
        DeleteDC(dc);
    }
    // the engine alone, under the memory settings a printed document has
    KivKeepPdfPageBuffers();
    QElapsedTimer timer;
    timer.start();
    QPdfWriter writer(pdf);
    writer.setResolution(dpi);
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    for (size_t page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        for (const QGlyphRun& run : pages[page])
            painter.drawGlyphRun(QPointF(), run);
    }
    painter.end();
    return Since(timer);
}

// Milliseconds to load the file and draw one page at 96 dpi, in this process.
double PageMs(const QString& kivFile, int page)
{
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

QList<int> Counts(const QString& list, const char* option)
{
    QList<int> out;
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (!ok || n < 1)
            throw Exception(QStringLiteral("--%1 takes positive whole numbers").arg(QLatin1String(option)));
        out << n;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    parser.addOption({QStringLiteral("memo-words"), QStringLiteral("Word counts of the long-memo case."),
                      QStringLiteral("LIST"), QStringLiteral("16000,32000,64000")});
    parser.addOption({QStringLiteral("csv-columns"), QStringLiteral("Column counts of the wide-CSV case."),
                      QStringLiteral("LIST"), QStringLiteral("1000,2000,4000,8000")});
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
    QList<int> memoWords, csvColumns;
    if (usageError.isEmpty()) {
        try {
            memoWords = Counts(parser.value(QStringLiteral("memo-words")), "memo-words");
            csvColumns = Counts(parser.value(QStringLiteral("csv-columns")), "csv-columns");
            Counts(parser.value(QStringLiteral("floor-rows")), "floor-rows");
        } catch (const Exception& e) {
            usageError = e.Message();
        }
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
    try {
        QTemporaryDir dir;
        const int floorRows = parser.value(QStringLiteral("floor-rows")).toInt();
        std::printf("%9s %7s %7s %7s %8s %8s %9s %9s %8s %8s %8s %7s %9s\n", "rows", "pages", "run s", "PDF s",
                    "total s", "pages/s", "bytes/pg", "PDF B/pg", "run MiB", "PDF MiB", "floor s", "ratio",
                    "page ms");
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
            const double pdfBytes = double(QFileInfo(pdf).size());
            double floor = 0, worstPage = 0;
            if (rows <= floorRows) {
                floor = PdfFloor(file, dir.filePath(QStringLiteral("floor.pdf")));
                QFile::remove(dir.filePath(QStringLiteral("floor.pdf")));
                for (int page : {1, (pages + 1) / 2, pages})
                    worstPage = std::max(worstPage, PageMs(kivFile, page));
            }
            std::printf("%9d %7d %7.2f %7.2f %8.2f %8.0f %9.0f %9.0f %8.1f %8.1f ", rows, pages, record.Seconds,
                        print.Seconds, record.Seconds + print.Seconds, pages / (record.Seconds + print.Seconds),
                        pages ? bytes / pages : 0.0, pages ? pdfBytes / pages : 0.0, record.PeakKiB / 1024.0,
                        print.PeakKiB / 1024.0);
            if (rows <= floorRows)
                std::printf("%8.2f %7.2f %9.1f\n", floor, floor > 0 ? print.Seconds / floor : 0.0, worstPage);
            else
                std::printf("%8s %7s %9s\n", "-", "-", "-");
            std::fflush(stdout);
            QFile::remove(db);
            QFile::remove(kivFile);
            QFile::remove(pdf);
        }
        LongMemo(report, dir, memoWords);
        WideCsv(csvColumns);
    } catch (const Exception& e) {
        std::fprintf(stderr, "kivbench: %s\n", e.Message().toUtf8().constData());
        return 1;
    }
    return 0;
}
