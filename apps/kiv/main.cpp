// kiv: works with stored page files from the command line.
//
//   kiv print FILE.kiv [--printer NAME] [--copies N] [--pages A-B] [--output FILE.pdf]
//             [--author TEXT] [--subject TEXT]
//   kiv render FILE.kiv --out DIR [--zoom PERCENT] [--pages A-B] [--dpi N]
//
// Errors give one line on stderr and a non-zero exit: 2 for bad arguments,
// 1 for a file that cannot be read, rendered or printed. Every file written
// replaces its target only when complete.
#include "output/KivFile.h"
#include "output/KivSetup.h"
#include "output/KivUtil.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/Options.h"
#include "platform/rtl/RuntimeFolder.h"
#include "platform/rtl/Version.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QSize>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace kiv;

namespace {

// Printed ahead of Help whenever any help switch appears among the arguments; the two command
// forms listed here are the ones main dispatches to.
const char* const Usage = "usage: kiv print FILE.kiv [--printer NAME] [--copies N] [--pages A-B] [--output FILE.pdf]\n"
                          "                 [--author TEXT] [--subject TEXT]\n"
                          "       kiv render FILE.kiv --out DIR [--zoom PERCENT] [--pages A-B] [--dpi N]\n"
                          "       kiv --help | --version\n";

// The exit-status lines match main's returns: 2 for an EUsage, 1 for any other exception, and 1
// also when a page error was counted through OnException.
const char* const Help =
    "Works with stored page files (.kiv).\n"
    "\n"
    "kiv print FILE.kiv   prints the pages, each with the printer settings stored with it\n"
    "  --printer NAME     a CUPS queue, or \"KivReporter PDF\" (the built-in PDF-file printer);\n"
    "                     default: the CUPS default queue, else the PDF-file printer\n"
    "  --copies N         N copies (1 to 9999) in place of the stored count\n"
    "  --pages A-B        only pages A to B (or page N); default: every page\n"
    "  --output FILE.pdf  the PDF file of a file printer (default: KivReporter_PDF.pdf in the\n"
    "                     current folder); it may not be the page file itself\n"
    "  --author TEXT      the PDF's author (file printers only; default: none)\n"
    "  --subject TEXT     the PDF's subject (file printers only; default: none); the PDF's\n"
    "                     title is the page file's description\n"
    "\n"
    "kiv render FILE.kiv  writes each page as a PNG picture, DIR/NAME-PAGE.png\n"
    "  --out DIR          the folder for the pictures (made when missing); required\n"
    "  --zoom PERCENT     scale, 1 to 1000 (default 100)\n"
    "  --pages A-B        only pages A to B (or page N); default: every page\n"
    "  --dpi N            the pictures' resolution, 1 to 2400 (default 96)\n"
    "\n"
    "  --help             this text;  --version  the program's version\n"
    "\n"
    "Exit status: 0 done, 1 a file that cannot be read, written, rendered or printed,\n"
    "2 bad arguments. A file is written whole or not at all, and a render stopped by\n"
    "an error writes none of its pictures: the earlier files stay as they were. An\n"
    "option given twice is refused.\n";

// The largest image a page is rendered into.
constexpr int64_t MaxPixels = 64 * 1024 * 1024;
// Render checks both limits against the unrounded pixel size before any folder or picture is made;
// for example, an 8.5 x 11 in page at 96 dpi and 100 percent is 816 x 1056 pixels, well within
// both.
constexpr int MaxSide = 32767;

// A bad argument: exit code 2.
using EUsage = EKivUsage;

// Writes one UTF-8 line to stdout; Render uses it for the lines it reports after success.
void Out(const QString& line) { std::fprintf(stdout, "%s\n", line.toUtf8().constData()); }
// simplified() folds newlines and runs of spaces into single spaces, so every error stays on the
// one stderr line the header promises.
void Err(const QString& line) { std::fprintf(stderr, "kiv: %s\n", line.simplified().toUtf8().constData()); }

// The corrupt-file detail is appended only when the exception is an EKivFileCorrupt with a
// non-empty detail; every other exception gives its message alone.
QString Describe(const Exception& e)
{
    if (const auto* corrupt = dynamic_cast<const EKivFileCorrupt*>(&e); corrupt && !corrupt->Detail().isEmpty())
        return QStringLiteral("%1: %2").arg(e.Message(), corrupt->Detail());
    return e.Message();
}

// Accepts whole numbers from low to high inclusive. Text that toInt cannot read, such as "12x" or
// a value beyond int, throws EUsage, and so does a value outside the range; either way the program
// exits with 2.
int Number(const QString& option, const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw EUsage(
            QStringLiteral("--%1 %2: expected a whole number from %3 to %4").arg(option, text).arg(low).arg(high));
    return value;
}

// "A-B" or "N", within the file's pages.
void PageRange(const QString& text, int pageCount, int& first, int& last)
{
    // Without --pages the range is the whole file, 1 to pageCount; first and last are set before
    // any check, so they keep this default when text is empty.
    first = 1;
    last = pageCount;
    if (text.isEmpty())
        return;
    // Each capture holds at most nine digits, which keeps it within int range, so the toInt calls
    // below cannot fail; a sign, spaces or a third part fail the match.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,9})(?:-(\\d{1,9}))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        throw EUsage(QStringLiteral("--pages %1: expected A-B or N").arg(text));
    first = m.captured(1).toInt();
    // A single number N gives first = last = N; in a 5-page file, "3" means pages 3 to 3, while
    // "4-2", "0" and "6" are all refused below.
    last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
    if (first < 1 || first > last || last > pageCount)
        throw EUsage(QStringLiteral("--pages %1: the file has pages 1 to %2").arg(text).arg(pageCount));
}

// The path is checked as an input before loading. A file that loads but holds zero pages throws a
// plain Exception, so it exits 1 rather than 2.
void Load(TKivKivFile& file, const QString& fileName)
{
    KivCheckInputFile(QStringLiteral("page file"), fileName);
    file.LoadFromFile(fileName);
    if (file.PageCount() == 0)
        throw Exception(QStringLiteral("%1: the file holds no pages").arg(fileName));
}

// Shared by both commands. Single-dash words such as -out are read as long options. A parse error,
// or anything other than exactly one positional argument, throws EUsage. The parser returned is
// the one passed in.
QCommandLineParser& Parse(QCommandLineParser& parser, const QStringList& args, const QList<QCommandLineOption>& options)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    if (!parser.parse(args))
        throw EUsage(parser.errorText());
    if (parser.positionalArguments().size() != 1)
        throw EUsage(parser.positionalArguments().isEmpty() ? QStringLiteral("no page file given")
                                                            : QStringLiteral("one page file at a time"));
    return parser;
}

// ---- kiv render

int Render(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("DIR"));
    // The defaults of 100 percent and 96 dpi live in the options themselves, so value() returns
    // them when an option is absent; --out has no default and is checked with isSet.
    const QCommandLineOption zoom(QStringLiteral("zoom"), QString(), QStringLiteral("PERCENT"), QStringLiteral("100"));
    const QCommandLineOption pages(QStringLiteral("pages"), QString(), QStringLiteral("A-B"));
    const QCommandLineOption dpi(QStringLiteral("dpi"), QString(), QStringLiteral("N"), QStringLiteral("96"));
    Parse(parser, args, {out, zoom, pages, dpi});
    KivCheckOptions(parser, {QStringLiteral("out")});
    if (!parser.isSet(out))
        throw EUsage(QStringLiteral("render needs --out DIR"));
    // Both numbers are checked before the page file is touched, so a bad value exits 2 without
    // anything being read.
    const int zoomValue = Number(QStringLiteral("zoom"), parser.value(zoom), 1, 1000);
    const int dpiValue = Number(QStringLiteral("dpi"), parser.value(dpi), 1, 2400);
    const QString fileName = parser.positionalArguments().front();
    const QString dir = parser.value(out);
    // A lone dash is refused as a usage error rather than taken as a folder name.
    if (dir == QLatin1String("-"))
        throw EUsage(QStringLiteral("--out -: the pictures go into a folder, not to standard output"));

    TKivKivFile file;
    Load(file, fileName);
    int first = 0, last = 0;
    PageRange(parser.value(pages), file.PageCount(), first, last);

    // every page's size is checked before anything is made
    const int device = zoomValue == 100 ? dpiValue : MulDiv(dpiValue, zoomValue, 100);
    // Holds one size per page from first to last; the writing loop reads it at index page - first.
    std::vector<QSize> sizes;
    for (int page = first; page <= last; ++page) {
        TKivPrinterSetup setup;
        // The setup starts as a copy of the file's setup, and then the page's own printer
        // information is read into it.
        setup.Assign(file.KivPrinterSetup());
        file.GetPagePrinterInfo(setup, page);
        double w = 0, h = 0;
        if (!KivSheetSizeInch(setup, w, h))
            throw Exception(QStringLiteral("%1, page %2 has no paper size").arg(fileName).arg(page));
        // Sizes are in pixels before rounding; for example, 8.5 x 11 in at a device value of 144
        // gives 1224 x 1584.
        const double width = w * device, height = h * device;
        // The test is written as a negated conjunction, so a NaN width or height also fails. A
        // side below one pixel or above MaxSide, or an area above MaxPixels, throws before any
        // folder exists.
        if (!(width >= 1 && height >= 1 && width <= MaxSide && height <= MaxSide &&
              width * height <= double(MaxPixels)))
            throw Exception(QStringLiteral("%1, page %2 (%3 x %4 in) cannot be rendered at %5 dpi and %6 percent: "
                                           "the picture would exceed %7 pixels or %8 pixels a side")
                                .arg(fileName)
                                .arg(page)
                                .arg(w, 0, 'f', 2)
                                .arg(h, 0, 'f', 2)
                                .arg(dpiValue)
                                .arg(zoomValue)
                                .arg(MaxPixels)
                                .arg(MaxSide));
        sizes.emplace_back(Round(width), Round(height));
    }

    // the folders made here go again when the pictures are not written
    QStringList made;
    // Walks up from the cleaned absolute path of DIR until it reaches a path that exists,
    // prepending each missing folder so the outermost comes first; with only out present, out/a/b
    // collects out/a and then out/a/b.
    for (QString folder = QDir::cleanPath(QFileInfo(dir).absoluteFilePath()); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path())
        made.prepend(folder);
    if (!QDir().mkpath(dir)) {
        // the system's reason where it gives one (a loop of links)
        struct stat st {};
        // If stat succeeds after mkpath failed, something that is not a folder is in the way.
        // Otherwise errno gives the reason, and ENOENT gets its own wording.
        const int error = ::stat(QFile::encodeName(dir).constData(), &st) == 0 ? 0 : errno;
        throw Exception(QStringLiteral("Cannot create folder \"%1\": %2")
                            .arg(dir, error == 0        ? QStringLiteral("a file of that name is there")
                                      : error != ENOENT ? KivSystemError(error)
                                                        : QStringLiteral("permission denied or no such parent")));
    }
    // completeBaseName drops only the last suffix, so pages.v2.kiv gives pictures named
    // pages.v2-1.png, pages.v2-2.png and so on.
    const QString base = QFileInfo(fileName).completeBaseName();
    // The zoom is set on the file before playing; the image sizes already include it through
    // device.
    file.SetHorzScale(zoomValue);
    file.SetVertScale(zoomValue);
    // Collects the names of pictures written so far; they are reported only once the whole loop
    // has succeeded.
    QStringList written;
    try {
        // the pictures replace the earlier ones all or none
        TOutputSet outputs;
        for (int page = first; page <= last; ++page) {
            const QSize size = sizes[size_t(page - first)];
            QImage image(size.width(), size.height(), QImage::Format_RGB32);
            // A null image means its memory could not be had; this becomes an error naming the
            // page.
            if (image.isNull())
                throw Exception(QStringLiteral("%1, page %2: not enough memory for its picture").arg(fileName).arg(page));
            image.fill(Qt::white);
            // Stores the resolution in the PNG: 96 dpi is 96 / 0.0254, about 3779.5, which rounds
            // to 3780 dots per metre.
            const int dotsPerMeter = Round(dpiValue / 0.0254);
            image.setDotsPerMeterX(dotsPerMeter);
            image.setDotsPerMeterY(dotsPerMeter);
            // The device context is made at the plain dpi, not at device; the zoom comes from the
            // scale set on the file above.
            HDC dc = CreateImageDC(image, dpiValue, dpiValue);
            // The device context is deleted on both paths, and the catch rethrows whatever
            // PlayPage throws.
            try {
                file.PlayPage(dc, page);
            } catch (...) {
                DeleteDC(dc);
                throw;
            }
            DeleteDC(dc);
            const QString name = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(base).arg(page));
            // encoded in memory, then written whole or not at all
            QBuffer png;
            // The buffer has to be open for writing before QImage::save can write into it.
            png.open(QIODevice::WriteOnly);
            if (!image.save(&png, "PNG"))
                throw Exception(QStringLiteral("%1, page %2: cannot encode its picture as PNG").arg(fileName).arg(page));
            // A picture reaches the disk only after its PNG encoding has succeeded.
            KivWriteFileAtomic(name, png.data());
            written << name;
        }
        // This is reached only when every page in the range has been written.
        outputs.Commit();
    } catch (...) {
        // On any failure the folders this run made are removed, innermost first. QDir::rmdir
        // removes only empty folders, so a folder holding other files stays.
        for (auto folder = made.crbegin(); folder != made.crend(); ++folder)
            QDir().rmdir(*folder);
        throw;
    }
    // The Wrote lines come only after the whole render has succeeded, so a failed render prints
    // none of them.
    for (const QString& name : written)
        Out(QStringLiteral("Wrote %1").arg(name));
    return 0;
}

// ---- kiv print

int Print(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption printer(QStringLiteral("printer"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption copies(QStringLiteral("copies"), QString(), QStringLiteral("N"));
    const QCommandLineOption pages(QStringLiteral("pages"), QString(), QStringLiteral("A-B"));
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("FILE.pdf"));
    const QCommandLineOption author(QStringLiteral("author"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption subject(QStringLiteral("subject"), QString(), QStringLiteral("TEXT"));
    Parse(parser, args, {printer, copies, pages, output, author, subject});
    KivCheckOptions(parser, {QStringLiteral("output")});
    // The value is 0 when --copies is absent and is passed to the job as such; otherwise it lies
    // from 1 to 9999.
    const int copiesValue = parser.isSet(copies) ? Number(QStringLiteral("copies"), parser.value(copies), 1, 9999) : 0;
    const QString fileName = parser.positionalArguments().front();

    TPrinter& p = Printer();
    // a page on other paper than it asks for is said on stderr
    p.OnNotice = [](const QString& text) { Err(text); };
    // A name the printer cannot select becomes a usage error listing the known printers, and the
    // program exits 2.
    if (parser.isSet(printer)) {
        const QString name = parser.value(printer);
        try {
            p.SelectPrinter(name);
        } catch (const EPrinter&) {
            throw EUsage(QStringLiteral("no printer named \"%1\" (printers: %2)")
                             .arg(name, p.Printers().join(QStringLiteral(", "))));
        }
    }
    // Read after the selection, so it names the chosen printer, or the default one when --printer
    // is absent.
    const QString printerName = p.PrinterName();
    // --author and --subject are refused for any printer that is not a file printer.
    for (const QString& option : {QStringLiteral("author"), QStringLiteral("subject")})
        if (parser.isSet(option) && p.PrinterKind() != TPrinterKind::pkFile)
            throw EUsage(QStringLiteral("--%1 is for file printers such as \"%2\", not \"%3\"")
                             .arg(option, TPrinter::PdfPrinterName(), printerName));
    if (parser.isSet(output)) {
        if (p.PrinterKind() != TPrinterKind::pkFile)
            throw EUsage(QStringLiteral("--output is for file printers such as \"%1\", not \"%2\"")
                             .arg(TPrinter::PdfPrinterName(), printerName));
        // The target is compared with the page file so the PDF cannot overwrite it. A missing
        // parent folder is a plain error, exiting 1, not a usage error.
        const QString target = KivOutputPath(parser.value(output));
        if (KivSameFile(target, fileName))
            throw EUsage(QStringLiteral("--output %1: it is the page file being printed").arg(parser.value(output)));
        if (!QFileInfo(QFileInfo(target).path()).isDir())
            throw Exception(QStringLiteral("Cannot create file \"%1\": the folder \"%2\" does not exist")
                                .arg(target, QFileInfo(target).path()));
        p.SetOutputFileName(printerName, target);
    } else if (p.PrinterKind() == TPrinterKind::pkFile && KivSameFile(p.OutputFileName(printerName), fileName)) {
        throw EUsage(QStringLiteral("the PDF file %1 would replace the page file; choose one with --output")
                         .arg(p.OutputFileName(printerName)));
    }

    // the file is loaded once, and printed from memory (or its spill file)
    TKivKivFile file;
    // The page file is loaded only after every argument and the printer choice have been checked.
    Load(file, fileName);
    int first = 0, last = 0;
    PageRange(parser.value(pages), file.PageCount(), first, last);
    TKivPrinter job;
    job.SetCopies(copiesValue);
    job.SetPdfAuthor(parser.value(author));
    job.SetPdfSubject(parser.value(subject));
    job.LoadPages(file, first, last);
    // A non-empty ExceptionText after LoadPages is raised as an EPrinter.
    if (!job.ExceptionText().isEmpty())
        throw EPrinter(job.ExceptionText());
    // The status line names the printer, then the PDF file for a file printer, or the job id when
    // one above zero is known.
    QString where = printerName;
    if (p.PrinterKind() == TPrinterKind::pkFile)
        where += QStringLiteral(", into %1").arg(p.OutputFileName(printerName));
    else if (p.LastJobId() > 0)
        where += QStringLiteral(", job %1").arg(p.LastJobId());
    std::fprintf(KivStatusStream({p.OutputFileName(printerName)}), "%s\n",
                 QStringLiteral("Printed pages %1 to %2 of %3 on %4").arg(first).arg(last).arg(fileName, where).toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // no warning of Qt's about a missing session runtime folder
    KivEnsureRuntimeFolder();
    // Without a platform set, Qt is told to run offscreen, so no display is needed; a platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // help and version are answered without the window system
    const std::unique_ptr<QCoreApplication> application =
        KivAsksForHelp(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QGuiApplication>(argc, argv);
    QStringList args = application->arguments();
    // args[0] is the program itself, so fewer than two entries means no command was given.
    if (args.size() < 2) {
        Err(QStringLiteral("no command given (usage: kiv print|render FILE.kiv ...; kiv --help tells more)"));
        return 2;
    }
    // --help and --version win wherever they stand (kiv print --help)
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")) || args.contains(QLatin1String("-?"))
        || args.contains(QLatin1String("--help-all"))) {
        std::fputs(Usage, stdout);
        std::fputs("\n", stdout);
        std::fputs(Help, stdout);
        return 0;
    }
    if (args.contains(QLatin1String("--version")) || args.contains(QLatin1String("-v"))) {
        std::printf("kiv %s\n", qPrintable(KivReporterVersion()));
        return 0;
    }
    // The command is removed from the list, so each command's parser sees the program name
    // followed only by that command's arguments.
    const QString command = args[1];
    args.removeAt(1);

    // A page that cannot be played to its end is reported here; the other
    // pages go on, and the program fails at the end.
    int pageErrors = 0;
    // pageErrors is captured by reference and is read after the command returns.
    Application().OnException = [&](TPersistent*, const Exception& e) {
        Err(Describe(e));
        ++pageErrors;
    };
    try {
        int rc = 0;
        if (command == QLatin1String("render"))
            rc = Render(args);
        else if (command == QLatin1String("print"))
            rc = Print(args);
        else
            throw EUsage(QStringLiteral("unknown command \"%1\" (print or render)").arg(command));
        // Any counted page error gives exit 1, even when the command itself returned 0.
        return pageErrors > 0 ? 1 : rc;
    } catch (const EUsage& e) {
        Err(e.Message());
        return 2;
    } catch (const Exception& e) {
        Err(Describe(e));
        return 1;
    } catch (const std::exception& e) {
        Err(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
