// The main job: records a sample page file through the canvas, saves it,
// loads it back and prints what it holds.
#include "output/KivFile.h"
#include "output/KivOut.h"
#include "output/KivSetup.h"
#include "output/KivUtil.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/Options.h"
#include "platform/rtl/RuntimeFolder.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Version.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Pictures.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

using namespace kiv;

namespace {

// Writes one UTF-8 line to stdout for each call.
void Out(const QString& line) { std::fprintf(stdout, "%s\n", line.toUtf8().constData()); }

// A small picture made in code: a blue frame with a red disc.
void MakePicture(TBitmap& bitmap)
{
    // Makes a white 64 x 48 image. The 3-pixel frame drawn at 1,1, 61 x 45, keeps its edges inside
    // the image, and the 24-pixel disc is centred at 32,24.
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::blue, 3));
    p.drawRect(1, 1, 61, 45);
    p.setBrush(Qt::red);
    p.setPen(Qt::NoPen);
    p.drawEllipse(20, 12, 24, 24);
    // The painter is ended before the image is handed to the bitmap.
    p.end();
    bitmap.SetImage(img);
}

// Solid squares of pure colour in three corners of the page, at odd
// positions, so that a rendered page shows where the scaling puts them.
void Markers(TKivCanvas& c, int pageWidth, int pageHeight)
{
    // Each rect is left, top, right, bottom, with right = left + width: the red marker spans 37 to
    // 66 across and 23 to 40 down, 29 x 17 pixels. The lime and blue markers are placed from the
    // page's right and bottom edges.
    const struct {
        TColor color;
        TRect rect;
    } markers[] = {
        {clRed, Rect(37, 23, 37 + 29, 23 + 17)},
        {clLime, Rect(pageWidth - 83, 41, pageWidth - 83 + 13, 41 + 31)},
        {clBlue, Rect(53, pageHeight - 71, 53 + 45, pageHeight - 71 + 19)},
    };
    TBrush brush;
    for (const auto& m : markers) {
        brush.SetColor(m.color);
        c.SetBrush(brush);
        c.FillRect(m.rect);
    }
    brush.SetStyle(TBrushStyle::bsClear);  // text on the page's own background
    c.SetBrush(brush);
}

void RecordSample(TKivOutput& job, const TBitmap& picture)
{
    TKivCanvas& c = job.KivCanvas();
    // inch equals the job's pixels per inch, so the positions below are in inches whatever the
    // resolution.
    const int ppi = job.PixelsPerInchX();
    const int inch = ppi;
    for (int page = 1; page <= 3; ++page) {
        if (page > 1) {
            // the second page is landscape: each page carries its own setup
            job.KivPrinterSetup().SetOrientation(page == 2 ? 2 : 1);
            // The orientation is changed before NewPage is called.
            job.NewPage();
        }
        const TKivPrinterSetup& setup = job.KivPrinterSetup();
        const bool landscape = setup.Orientation() == 2;
        // Width and Length are multiplied by pixels per inch, so they are taken as inches and swap
        // in landscape; at 96 ppi, an 8.5 x 11 in sheet on page 2 gives 1056 x 816 pixels.
        const int width = Round((landscape ? setup.Length() : setup.Width()) * ppi);
        const int height = Round((landscape ? setup.Width() : setup.Length()) * ppi);
        Markers(c, width, height);
        TFont f;
        f.SetName(QStringLiteral("Arial"));
        f.SetSize(18);
        f.SetStyle(fsBold);
        c.SetFont(f);
        c.Textout(inch, inch, QStringLiteral("Sample page %1 of 3").arg(page));
        f.SetSize(10);
        f.SetStyle(0);
        c.SetFont(f);
        // Ten lines a fifth of an inch apart start one and a half inches down; at 96 ppi they sit
        // at y 144, 163, 182 and so on.
        for (int line = 0; line < 10; ++line)
            c.Textout(inch, inch * 3 / 2 + line * ppi / 5,
                      QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog.")
                          .arg(line + 1)
                          .arg(page));
        TPen pen;
        pen.SetWidth(2);
        pen.SetColor(clNavy);
        c.SetPen(pen);
        c.MoveTo(inch, inch * 4);
        c.LineTo(inch * 7, inch * 4);
        TBrush brush;
        // Only the landscape page gets yellow fills; the others get silver.
        brush.SetColor(page == 2 ? clYellow : clSilver);
        c.SetBrush(brush);
        c.Rectangle(inch, inch * 4 + 20, inch * 3, inch * 5);
        c.Ellipse(inch * 4, inch * 4 + 20, inch * 6, inch * 5);
        c.RoundRect(inch, inch * 5 + 20, inch * 3, inch * 6, 20, 20);
        c.Polygon({{inch * 4, inch * 6}, {inch * 5, inch * 5 + 20}, {inch * 6, inch * 6}});
        // The 64 x 48 picture is stretched into a box one inch wide and 20 pixels short of an inch
        // high.
        c.StretchDraw(Rect(inch, inch * 6 + 20, inch * 2, inch * 7), &picture);
    }
}

void Describe(TKivKivFile& file)
{
    Out(QStringLiteral("Description: %1").arg(file.Description()));
    Out(QStringLiteral("Resolution: %1 x %2 pixels per inch").arg(file.PixelsPerInchX()).arg(file.PixelsPerInchY()));
    Out(QStringLiteral("Pages: %1").arg(file.PageCount()));
    Out(QStringLiteral("Objects: %1").arg(file.ObjectCount()));
    // Lists every object in index order; kotNone entries are shown as empty.
    for (int i = 0; i < file.ObjectCount(); ++i) {
        const TKivKivFileObject& o = *file.Objects(i);
        switch (o.ObjectType) {
        case kotFont:
            // A weight of 700 or more is shown as bold.
            Out(QStringLiteral("  object %1: font %2, %3 pt%4").arg(i).arg(o.LogFont.NameText()).arg(int(o.LogFont.Size))
                    .arg(o.LogFont.Weight >= 700 ? QStringLiteral(", bold") : QString()));
            break;
        case kotPen:
            Out(QStringLiteral("  object %1: pen, width %2, colour %3").arg(i).arg(int(o.LogPen.Width))
                    .arg(int(o.LogPen.Color), 6, 16, QLatin1Char('0')));
            break;
        case kotBrush:
            Out(QStringLiteral("  object %1: brush, colour %2").arg(i).arg(int(o.LogBrush.Color), 6, 16, QLatin1Char('0')));
            break;
        case kotNone: Out(QStringLiteral("  object %1: empty").arg(i)); break;
        }
    }
    for (int page = 1; page <= file.PageCount(); ++page) {
        TKivPrinterSetup setup;
        // Here the setup is filled from the page's information alone, without first copying the
        // file's setup.
        file.GetPagePrinterInfo(setup, page);
        // the sheet as the page lies on it
        double width = 0, height = 0;
        KivSheetSizeInch(setup, width, height);
        Out(QStringLiteral("  page %1: %2, paper %3, %4 x %5 in, copies %6")
                .arg(page)
                .arg(setup.Orientation() == 2 ? QStringLiteral("landscape") : QStringLiteral("portrait"))
                .arg(setup.PaperSize())
                .arg(width, 0, 'f', 2)
                .arg(height, 0, 'f', 2)
                .arg(setup.Copies()));
    }
}

// The folder of --out; exits for --help, --version and bad arguments. Runs
// before the window system starts: starting it looks for the session's
// runtime folder and warns when there is none (a root shell, a container),
// which is no business of a program asked for its help.
QString ParseArguments(int argc, char** argv)
{
    // A temporary core application, gone on return, gives the parser the program's arguments and
    // version.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(KivReporterVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Records a sample page file (three pages of text, lines, shapes, a picture and colour markers) through "
        "the output canvas, saves it as DIR/sample.kiv, loads it back and lists what it holds.\n"
        "Exit status: 0 done, 1 the file cannot be written or read, 2 bad arguments."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("The folder for sample.kiv (made when missing; default: the current folder)."),
                      QStringLiteral("DIR"), QStringLiteral(".")});
    QString why;
    if (!parser.parse(app.arguments()))
        why = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        why = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().value(0));
    else
        try {
            KivCheckOptions(parser, {QStringLiteral("out")});
        } catch (const EKivUsage& e) {
            why = e.Message();
        }
    // Every argument error exits 2 right here through std::exit, before the window system is
    // started.
    if (!why.isEmpty()) {
        std::fprintf(stderr, "kivdemo: %s (kivdemo --help tells more)\n", qPrintable(why.simplified()));
        std::exit(2);
    }
    // QCommandLineParser's showHelp and showVersion end the process themselves.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    return parser.value(QStringLiteral("out"));
}

} // namespace

int main(int argc, char** argv)
{
    // no warning of Qt's about a missing session runtime folder
    KivEnsureRuntimeFolder();
    // The arguments are handled first, so help, version and bad arguments never reach
    // QApplication.
    const QString dir = ParseArguments(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        if (!QDir().mkpath(dir))
            throw Exception(QStringLiteral("Cannot create folder \"%1\"").arg(dir));
        const QString fileName = QDir(dir).filePath(QStringLiteral("sample.kiv"));

        TBitmap picture;
        MakePicture(picture);
        TKivOutput job;
        // The output is recorded into the named page file rather than sent to a printer.
        job.SetDestination(kdKivFile);
        job.SetFileName(fileName);
        job.SetDescription(QStringLiteral("KivReporter sample"));
        // All drawing happens between BeginDoc and EndDoc; the Wrote line comes only after EndDoc
        // returns.
        job.BeginDoc();
        RecordSample(job, picture);
        job.EndDoc();
        Out(QStringLiteral("Wrote %1").arg(fileName));

        TKivKivFile loaded;
        // Loading the file just written back in checks what was recorded, and the listing comes
        // from the loaded copy.
        loaded.LoadFromFile(fileName);
        Describe(loaded);
    } catch (const Exception& e) {
        // Any failure in making the folder, recording, saving or loading exits 1 with a one-line
        // message.
        std::fprintf(stderr, "kivdemo: %s\n", e.Message().simplified().toUtf8().constData());
        return 1;
    }
    return 0;
}
