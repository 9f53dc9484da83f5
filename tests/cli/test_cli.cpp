// The kiv program on the sample page file: rendered pages show the sample's
// solid markers exactly where the scaling puts them, printing gives the
// pages in order, and bad arguments and files give one clear line.
#include "output/KivFile.h"
#include "output/KivOut.h"
#include "output/KivPSet.h"
#include "output/KivSetup.h"
#include "platform/vcl/Printers.h"
#include "support/PrinterTestSupport.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/KivMath.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

using Result = kivtest::TProgramResult;

QString App(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../apps/") + QString::fromLatin1(name));
}

Result RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& extra = {})
{
    return kivtest::RunHeadless(program, args, extra);
}

class KivProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FDir = new QTemporaryDir(
            QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("cli-XXXXXX")));
        const Result demo = RunProgram(App("kivdemo"), {QStringLiteral("--out"), FDir->path()});
        ASSERT_EQ(demo.exitCode, 0) << demo.errLines.join(u'\n').toStdString();
    }
    static void TearDownTestSuite()
    {
        delete FDir;
        FDir = nullptr;
    }
    static QString Path(const QString& name) { return QDir(FDir->path()).filePath(name); }
    static QString Sample() { return Path(QStringLiteral("sample.kiv")); }

private:
    static QTemporaryDir* FDir;
};

QTemporaryDir* KivProgram::FDir = nullptr;

struct Marker {
    QRgb color;
    TRect rect; // in the file's pixels
};

// The sample's solid markers, page by page: every FillRect in pure red,
// green or blue, as the page plays at the file's own resolution.
std::vector<std::vector<Marker>> Markers(TKivKivFile& file)
{
    std::vector<std::vector<Marker>> pages;
    TDeviceInfo info;
    info.DpiX = file.PixelsPerInchX();
    info.DpiY = file.PixelsPerInchY();
    info.Technology = DT_RASPRINTER;
    for (int page = 1; page <= file.PageCount(); ++page) {
        HDC dc = CreateRecordingDC(info);
        file.PlayPage(dc, page);
        std::vector<Marker> markers;
        for (const TGdiRecord& r : *GetDCRecords(dc)) {
            if (r.Call != "FillRect" || r.Object.Brush.lbStyle != BS_SOLID)
                continue;
            const COLORREF c = r.Object.Brush.lbColor;
            if (c == 0x0000FF || c == 0x00FF00 || c == 0xFF0000)
                markers.push_back({qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)),
                                   Rect(r.Args[0], r.Args[1], r.Args[2], r.Args[3])});
        }
        DeleteDC(dc);
        pages.push_back(markers);
    }
    return pages;
}

} // namespace

TEST_F(KivProgram, RenderedMarkersSitWhereTheScalingPutsThem)
{
    TKivKivFile file;
    file.LoadFromFile(Sample());
    const auto markers = Markers(file);
    ASSERT_EQ(markers.size(), 3u);
    const int ppi = file.PixelsPerInchX();
    struct Case {
        int dpi, zoom;
    };
    for (const Case c : {Case{96, 100}, Case{96, 150}, Case{300, 100}, Case{72, 50}, Case{200, 75}, Case{300, 50}}) {
        SCOPED_TRACE(QStringLiteral("%1 dpi, zoom %2").arg(c.dpi).arg(c.zoom).toStdString());
        const QString out = Path(QStringLiteral("render-%1-%2").arg(c.dpi).arg(c.zoom));
        const Result r = RunProgram(App("kiv"), {QStringLiteral("render"), Sample(), QStringLiteral("--out"), out,
                                                 QStringLiteral("--dpi"), QString::number(c.dpi),
                                                 QStringLiteral("--zoom"), QString::number(c.zoom)});
        ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
        const int dev = MulDiv(c.dpi, c.zoom, 100);
        auto X = [&](int v) { return MulDiv(v, dev, ppi); };
        for (int page = 1; page <= 3; ++page) {
            const QImage image(QDir(out).filePath(QStringLiteral("sample-%1.png").arg(page)));
            ASSERT_FALSE(image.isNull()) << "page " << page;
            EXPECT_EQ(image.width() > image.height(), page == 2) << "page " << page; // page 2 is landscape
            ASSERT_GE(markers[size_t(page - 1)].size(), 3u);
            for (const Marker& m : markers[size_t(page - 1)]) {
                const int l = X(m.rect.Left), t = X(m.rect.Top);
                const int r = l + X(m.rect.Right - m.rect.Left), b = t + X(m.rect.Bottom - m.rect.Top);
                SCOPED_TRACE(
                    QStringLiteral("page %1 marker %2,%3-%4,%5").arg(page).arg(l).arg(t).arg(r).arg(b).toStdString());
                ASSERT_TRUE(r - 1 < image.width() && b - 1 < image.height() && l > 0 && t > 0);
                // inside: its four corner pixels; outside: the pixels next to them
                EXPECT_EQ(image.pixel(l, t), m.color);
                EXPECT_EQ(image.pixel(r - 1, b - 1), m.color);
                EXPECT_EQ(image.pixel(r - 1, t), m.color);
                EXPECT_EQ(image.pixel(l, b - 1), m.color);
                EXPECT_NE(image.pixel(l - 1, t), m.color);
                EXPECT_NE(image.pixel(l, t - 1), m.color);
                EXPECT_NE(image.pixel(r, b - 1), m.color);
                EXPECT_NE(image.pixel(r - 1, b), m.color);
            }
        }
    }
}

TEST_F(KivProgram, PrintsTheSampleToThePdfFilePrinter)
{
    const QString pdf = Path(QStringLiteral("sample.pdf"));
    const Result r = RunProgram(App("kiv"), {QStringLiteral("print"), Sample(), QStringLiteral("--printer"),
                                             QStringLiteral("KivReporter PDF"), QStringLiteral("--output"), pdf,
                                             QStringLiteral("--copies"), QStringLiteral("2"), QStringLiteral("--pages"),
                                             QStringLiteral("2-3")});
    ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    EXPECT_TRUE(r.errLines.isEmpty());
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(-1));
    QStringList titles;
    static const QRegularExpression title(QStringLiteral("Sample page (\\d) of 3"));
    for (const QString& page :
         QString::fromUtf8(text.readAllStandardOutput()).split(QChar(u'\f'), Qt::SkipEmptyParts)) {
        const auto m = title.match(page);
        if (m.hasMatch())
            titles << m.captured(1);
    }
    EXPECT_EQ(titles, (QStringList{"2", "3", "2", "3"}));
}

TEST_F(KivProgram, BadArgumentsAndFilesGiveOneLineAndFail)
{
    const QString junk = Path(QStringLiteral("junk.kiv"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no page file");
    }
    const QString out = Path(QStringLiteral("bad"));
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{}, 2, "usage"},
        {{"frob", Sample()}, 2, "unknown command"},
        {{"render", Sample()}, 2, "--out"},
        {{"render", Sample(), "--out", out, "--zoom", "0"}, 2, "--zoom 0"},
        {{"render", Sample(), "--out", out, "--zoom", "-50"}, 2, "--zoom -50"},
        {{"render", Sample(), "--out", out, "--dpi", "many"}, 2, "--dpi many"},
        {{"render", Sample(), "--out", out, "--pages", "3-9"}, 2, "pages 1 to 3"},
        {{"render", Sample(), "--out", out, "--pages", "2-1"}, 2, "pages 1 to 3"},
        {{"render", Sample(), "--out", out, "--bogus"}, 2, "bogus"},
        {{"render", Sample(), Sample(), "--out", out}, 2, "one page file"},
        {{"render", Path("missing.kiv"), "--out", out}, 1, "no such file"},
        {{"render", junk, "--out", out}, 1, "ERROR: not an KIV file"},
        {{"print", Sample(), "--printer", "No Such Printer"}, 2, "No Such Printer"},
        {{"print", Sample(), "--copies", "0"}, 2, "--copies 0"},
        {{"print", junk}, 1, "ERROR: not an KIV file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Result r = RunProgram(App("kiv"), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        if (c.exitCode == 2 && c.args.isEmpty()) {
            EXPECT_TRUE(r.errLines.join(u'\n').contains(QLatin1String(c.says)));
            continue;
        }
        ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(r.errLines[0].startsWith(QLatin1String("kiv: "))) << r.errLines[0].toStdString();
        EXPECT_TRUE(r.errLines[0].contains(QLatin1String(c.says))) << r.errLines[0].toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("sample-1.png"))));
}

TEST_F(KivProgram, APageThatCannotBePlayedIsReportedAndTheOthersRender)
{
    TKivKivFile f;
    f.BeginDoc();
    f.Textout(10, 10, QStringLiteral("fine"));
    f.NewPage();
    f.WriteType(999);
    f.NewPage();
    f.Textout(10, 10, QStringLiteral("fine too"));
    f.EndDoc();
    const QString file = Path(QStringLiteral("unknown.kiv"));
    f.SaveToFile(file);
    const QString out = Path(QStringLiteral("unknown"));
    const Result r = RunProgram(App("kiv"), {QStringLiteral("render"), file, QStringLiteral("--out"), out});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
    EXPECT_TRUE(r.errLines[0].contains(QLatin1String("999"))) << r.errLines[0].toStdString();
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(QFile::exists(QDir(out).filePath(QStringLiteral("unknown-%1.png").arg(page)))) << page;
}

// A page whose last record is cut short (the file truncated) names what is
// wrong, and the run writes no picture: the pictures of a render are
// written all or none.
TEST_F(KivProgram, ACutShortLastRecordIsReportedAndNoPictureIsWritten)
{
    TKivKivFile f;
    f.BeginDoc();
    f.Textout(10, 10, QStringLiteral("fine"));
    f.NewPage();
    f.Textout(10, 10, QStringLiteral("cut here"));  // Int32 count, then 16 bytes
    f.EndDoc();
    const QString whole = Path(QStringLiteral("whole.kiv"));
    f.SaveToFile(whole);
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    struct Case {
        int cut;  // bytes taken off the end: the page end's 2 and more
        const char* says;
    };
    const Case cases[] = {
        {2 + 6, "text length beyond the end of the data"},
        {2 + 16 + 1, "record cut short"},
        {2 + 16 + 4 + 1, "record cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        const QString file = Path(QStringLiteral("cut%1.kiv").arg(c.cut));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes.left(bytes.size() - c.cut));
        }
        const QString out = Path(QStringLiteral("cut%1").arg(c.cut));
        const Result r = RunProgram(App("kiv"), {QStringLiteral("render"), file, QStringLiteral("--out"), out});
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(r.errLines[0].contains(QLatin1String(c.says))) << r.errLines[0].toStdString();
        EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("cut%1-1.png").arg(c.cut))));
    }
}

// A file recorded on Letter (page 2 landscape) prints on Letter in a fresh
// process whose printer's own paper is A4: what a page file says counts.
TEST_F(KivProgram, APageFilePrintsOnItsOwnPaperInAFreshProcess)
{
    const QString file = Path(QStringLiteral("letter.kiv"));
    {
        // recorded where the printer's paper is Letter
        TPrinter& p = Printer();
        const int index = p.PrinterIndex();
        p.SetPrinterIndex(int(p.Printers().indexOf(TPrinter::PdfPrinterName())));
        QString device, driver, port;
        TDeviceMode* mode = nullptr;
        p.GetPrinter(device, driver, port, mode);
        const TDeviceMode keep = *mode;
        mode->dmPaperSize = DMPAPER_LETTER;
        mode->dmOrientation = DMORIENT_PORTRAIT;
        mode->SetFormName(QStringLiteral("Letter"));
        KivClearPrinterInfoCache();
        TKivOutput job;
        job.SetDestination(kdKivFile);
        job.SetFileName(file);
        job.BeginDoc();
        for (int page = 1; page <= 3; ++page) {
            if (page > 1) {
                job.KivPrinterSetup().SetOrientation(page == 2 ? 2 : 1);
                job.NewPage();
            }
            TBrush brush;
            brush.SetColor(clRed);
            job.KivCanvas().SetBrush(brush);
            job.KivCanvas().FillRect(TRect{96, 96, 192, 192});
        }
        job.EndDoc();
        *mode = keep;
        p.SetPrinterIndex(index);
        KivClearPrinterInfoCache();
    }
    TKivKivFile recorded;
    recorded.LoadFromFile(file);
    ASSERT_EQ(recorded.KivPrinterSetup().PaperSize(), DMPAPER_LETTER);

    const QString pdf = Path(QStringLiteral("letter.pdf"));
    QProcessEnvironment metric;
    metric.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // the PDF-file printer's own paper is A4
    const Result r = RunProgram(App("kiv"),
                                {QStringLiteral("print"), file, QStringLiteral("--printer"),
                                 TPrinter::PdfPrinterName(), QStringLiteral("--output"), pdf},
                                metric);
    ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    const std::vector<QSizeF> sizes = kivtest::PdfPageSizes(pdf);
    EXPECT_EQ(sizes, (std::vector<QSizeF>{QSizeF(612, 792), QSizeF(792, 612), QSizeF(612, 792)}));
}
