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

// Built programs are found relative to the test binary, in the sibling apps directory, so tests
// and apps must be built into that layout.
QString App(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../apps/") + QString::fromLatin1(name));
}

Result RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& extra = {})
{
    return kivtest::RunHeadless(program, args, extra);
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One temporary directory serves the whole suite; kivdemo fills it once with sample.kiv, and every
// test reads the sample from it and writes its own outputs beside it under distinct names.
class KivProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // KIV_TEST_TMP picks the parent directory, falling back to the system temp path; the
        // XXXXXX template gives a unique directory name for each run.
        FDir = new QTemporaryDir(
            QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("cli-XXXXXX")));
        const Result demo = RunProgram(App("kivdemo"), {QStringLiteral("--out"), FDir->path()});
        // If kivdemo fails, its stderr lines are printed and the suite's tests do not get a
        // sample.
        ASSERT_EQ(demo.exitCode, 0) << demo.errLines.join(u'\n').toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the directory and everything the tests wrote in it.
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
    // A raster-printer device at the file's own resolution makes recorded coordinates come out in
    // the file's pixels, with no rescaling.
    info.Technology = DT_RASPRINTER;
    for (int page = 1; page <= file.PageCount(); ++page) {
        // A fresh recording DC is used for each page, so each page's records are read on their
        // own.
        HDC dc = CreateRecordingDC(info);
        file.PlayPage(dc, page);
        std::vector<Marker> markers;
        for (const TGdiRecord& r : *GetDCRecords(dc)) {
            if (r.Call != "FillRect" || r.Object.Brush.lbStyle != BS_SOLID)
                continue;
            const COLORREF c = r.Object.Brush.lbColor;
            // COLORREF stores red in the low byte, so 0x0000FF is red, 0x00FF00 green and 0xFF0000
            // blue; qRgb takes the bytes in the other order, so 0x0000FF becomes qRgb(255, 0, 0).
            if (c == 0x0000FF || c == 0x00FF00 || c == 0xFF0000)
                markers.push_back({qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)),
                                   Rect(r.Args[0], r.Args[1], r.Args[2], r.Args[3])});
        }
        // The DC is deleted only after its records have been copied into markers.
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
    // The sample has three pages; the loop below also expects a picture for each one.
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
        // dev is the output's pixels per inch after zoom, for example 200 dpi at zoom 75 gives
        // 150. X maps file pixels to image pixels at dev over the file's ppi, rounding as MulDiv
        // does.
        const int dev = MulDiv(c.dpi, c.zoom, 100);
        auto X = [&](int v) { return MulDiv(v, dev, ppi); };
        for (int page = 1; page <= 3; ++page) {
            const QImage image(QDir(out).filePath(QStringLiteral("sample-%1.png").arg(page)));
            ASSERT_FALSE(image.isNull()) << "page " << page;
            EXPECT_EQ(image.width() > image.height(), page == 2) << "page " << page; // page 2 is landscape
            ASSERT_GE(markers[size_t(page - 1)].size(), 3u);
            for (const Marker& m : markers[size_t(page - 1)]) {
                const int l = X(m.rect.Left), t = X(m.rect.Top);
                // Right and bottom are the scaled origin plus the scaled width and height, not the
                // scaled far corner, so the expected edges follow that rounding.
                const int r = l + X(m.rect.Right - m.rect.Left), b = t + X(m.rect.Bottom - m.rect.Top);
                SCOPED_TRACE(
                    QStringLiteral("page %1 marker %2,%3-%4,%5").arg(page).arg(l).arg(t).arg(r).arg(b).toStdString());
                // Left and top must be at least 1 so the pixels just outside them exist, and the
                // far inside corner must lie within the image.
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
    // Two copies of pages 2 to 3 are requested from the named PDF-file printer.
    const Result r = RunProgram(App("kiv"), {QStringLiteral("print"), Sample(), QStringLiteral("--printer"),
                                             QStringLiteral("KivReporter PDF"), QStringLiteral("--output"), pdf,
                                             QStringLiteral("--copies"), QStringLiteral("2"), QStringLiteral("--pages"),
                                             QStringLiteral("2-3")});
    ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    // A successful print must write nothing to stderr.
    EXPECT_TRUE(r.errLines.isEmpty());
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(-1));
    QStringList titles;
    static const QRegularExpression title(QStringLiteral("Sample page (\\d) of 3"));
    // pdftotext separates pages with form feeds; SkipEmptyParts drops the empty piece after the
    // last one.
    for (const QString& page :
         QString::fromUtf8(text.readAllStandardOutput()).split(QChar(u'\f'), Qt::SkipEmptyParts)) {
        const auto m = title.match(page);
        if (m.hasMatch())
            titles << m.captured(1);
    }
    // The order 2, 3, 2, 3 means the copies come out collated: each copy holds the whole range
    // before the next one starts.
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
    // Per the table, exit code 2 marks bad arguments or a bad printer or copy count, and 1 marks a
    // file that is missing or not a page file; says is text the error line must contain.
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
        // With no arguments the usage text may span several lines, so only its presence is
        // checked.
        if (c.exitCode == 2 && c.args.isEmpty()) {
            EXPECT_TRUE(r.errLines.join(u'\n').contains(QLatin1String(c.says)));
            continue;
        }
        // Every other failure gives exactly one stderr line, prefixed with the program name.
        ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(r.errLines[0].startsWith(QLatin1String("kiv: "))) << r.errLines[0].toStdString();
        EXPECT_TRUE(r.errLines[0].contains(QLatin1String(c.says))) << r.errLines[0].toStdString();
    }
    // None of the failing render cases may leave a first-page picture in the output directory.
    EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("sample-1.png"))));
}

TEST_F(KivProgram, APageThatCannotBePlayedIsReportedAndTheOthersRender)
{
    TKivKivFile f;
    f.BeginDoc();
    f.Textout(10, 10, QStringLiteral("fine"));
    f.NewPage();
    // Writing type 999 puts a record the player does not know on page 2, so that page cannot be
    // played.
    f.WriteType(999);
    f.NewPage();
    f.Textout(10, 10, QStringLiteral("fine too"));
    f.EndDoc();
    const QString file = Path(QStringLiteral("unknown.kiv"));
    f.SaveToFile(file);
    const QString out = Path(QStringLiteral("unknown"));
    const Result r = RunProgram(App("kiv"), {QStringLiteral("render"), file, QStringLiteral("--out"), out});
    // The run exits with 1 and names type 999, yet pictures for all three pages exist, so the bad
    // page does not stop the other pages.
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
    // bytes holds the whole file; each case writes a copy with c.cut bytes taken off the end.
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
        // Page 1 is intact, yet no picture for it is written.
        EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("cut%1-1.png").arg(c.cut))));
    }
}

// A page file cut anywhere never passes as good: at every fiftieth of a
// two-page report, render and print fail naming the file (and the page once
// the cut lies in a page), or give exactly what the whole file gives.
TEST_F(KivProgram, EveryCutOfAPageFileFailsOrDrawsTheWholeFile)
{
    TKivOutput job;
    const QString whole = Path(QStringLiteral("twopages.kiv"));
    job.SetDestination(kdKivFile);
    job.SetFileName(whole);
    job.BeginDoc();
    for (int page = 1; page <= 2; ++page) {
        if (page > 1)
            job.NewPage();
        // Twelve rows per page, alternating red and blue, with the rectangle's right edge
        // depending on the page, so the two pages' pictures differ.
        for (int row = 0; row < 12; ++row) {
            TBrush brush;
            brush.SetColor(row % 2 ? clBlue : clRed);
            job.KivCanvas().SetBrush(brush);
            job.KivCanvas().FillRect(TRect{96, 96 + row * 40, 300 + page * 50, 120 + row * 40});
            job.KivCanvas().Textout(320, 96 + row * 40, QStringLiteral("page %1 row %2").arg(page).arg(row));
        }
    }
    job.EndDoc();
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    TKivKivFile loaded;
    loaded.LoadFromFile(whole);
    ASSERT_EQ(loaded.PageCount(), 2);
    // where page 2's records start in the file
    const qint64 page2 = bytes.size() - loaded.Stream()->Size() + loaded.Pages().Items(1)->Pos;

    auto render = [&](const QString& file, const QString& out) {
        return RunProgram(App("kiv"), {QStringLiteral("render"), file, QStringLiteral("--out"), out});
    };
    auto print = [&](const QString& file, const QString& pdf) {
        return RunProgram(App("kiv"), {QStringLiteral("print"), file, QStringLiteral("--printer"),
                                       TPrinter::PdfPrinterName(), QStringLiteral("--output"), pdf});
    };
    auto pdfText = [](const QString& pdf) {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        text.waitForFinished(-1);
        return text.readAllStandardOutput();
    };
    // The uncut file is rendered and printed first, to give the pictures and text that every
    // successful cut run must match.
    ASSERT_EQ(render(whole, Path(QStringLiteral("twopages"))).exitCode, 0);
    ASSERT_EQ(print(whole, Path(QStringLiteral("twopages.pdf"))).exitCode, 0);
    const QImage wholePages[] = {QImage(Path(QStringLiteral("twopages/twopages-1.png"))),
                                 QImage(Path(QStringLiteral("twopages/twopages-2.png")))};
    const QByteArray wholeText = pdfText(Path(QStringLiteral("twopages.pdf")));
    ASSERT_TRUE(wholeText.contains("page 2 row 11"));

    for (int k = 1; k < 50; ++k) {
        // The product is taken before the division so the cut stays exact in integers: a 5000-byte
        // file at k = 1 is cut to 100 bytes.
        const qint64 size = bytes.size() * k / 50;
        SCOPED_TRACE(QStringLiteral("cut at %1 of %2 bytes").arg(size).arg(bytes.size()).toStdString());
        const QString name = QStringLiteral("cut-%1").arg(k);
        const QString file = Path(name + QStringLiteral(".kiv"));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes.left(size));
        }
        const Result rendered = render(file, Path(name));
        // A cut that renders successfully must give both pages pixel for pixel as the whole file
        // does.
        if (rendered.exitCode == 0) {
            for (int page = 1; page <= 2; ++page)
                EXPECT_EQ(QImage(QDir(Path(name)).filePath(QStringLiteral("%1-%2.png").arg(name).arg(page))),
                          wholePages[page - 1]);
        } else {
            EXPECT_EQ(rendered.exitCode, 1);
            const QString said = rendered.errLines.join(u'\n');
            EXPECT_TRUE(said.contains(file)) << said.toStdString();
            // Only when the cut lies past the start of page 2 must the message name page 2; at or
            // before it, naming the file is enough.
            if (size > page2) {
                EXPECT_TRUE(said.contains(QLatin1String("page 2"))) << said.toStdString();
            }
        }
        const QString pdf = Path(name + QStringLiteral(".pdf"));
        const Result printed = print(file, pdf);
        // For printing, the check is the PDF's text against the whole file's text.
        if (printed.exitCode == 0) {
            EXPECT_EQ(pdfText(pdf), wholeText);
        } else {
            EXPECT_EQ(printed.exitCode, 1);
            const QString said = printed.errLines.join(u'\n');
            EXPECT_TRUE(said.contains(file)) << said.toStdString();
            if (size > page2) {
                EXPECT_TRUE(said.contains(QLatin1String("page 2"))) << said.toStdString();
            }
        }
    }
}

// A picture placed many times is decoded once: a few bytes of run-length
// data that make 8192 x 8192 pixels, placed 80 times, render in one
// picture's time and memory (measured on the process).
TEST_F(KivProgram, APicturePlacedEightyTimesIsDecodedOnce)
{
    const QByteArray rle("\x02\x01\x00\x01", 4);  // two red pixels, then the end
    // The picture is a BMP in memory: a 14-byte file header, a 40-byte info header and a two-entry
    // palette of 8 bytes, then the RLE8 data.
    QByteArray bmp("BM");
    auto i32 = [&](int32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.append(char(uint32_t(v) >> (8 * i)));
    };
    // The three header values are the total file size, a reserved zero, and the offset of the
    // pixel data, which directly follows the palette.
    i32(14 + 40 + 8 + int32_t(rle.size()));
    i32(0);
    i32(14 + 40 + 8);
    // The values are the info header's size, width and height of 8192, planes 1 and bit count 8
    // packed into one word, the compression, the data size, two zero resolutions, two palette
    // colors, zero important colors, and then the two palette entries.
    for (const int32_t v : {40, 8192, 8192, 1 | (8 << 16), 1 /* BI_RLE8 */, int32_t(rle.size()), 0, 0, 2, 0, 0,
                            0x00FF0000})
        i32(v);
    bmp += rle;
    TKivKivFile f;
    f.BeginDoc();
    for (int i = 0; i < 80; ++i) {
        // Each placement gets a fresh stream holding the same bytes, so the file records eighty
        // separate copies of the picture.
        TMemoryStream picture;
        picture.WriteBuffer(bmp.constData(), bmp.size());
        // The pictures are laid out 8 to a row, 70 pixels square, on an 80-pixel pitch: i = 13
        // lands in column 5, row 1, at 420,100 to 490,170.
        f.StretchDrawBitmap(TRect{20 + (i % 8) * 80, 20 + (i / 8) * 80, 90 + (i % 8) * 80, 90 + (i / 8) * 80}, picture);
    }
    f.EndDoc();
    const QString file = Path(QStringLiteral("pictures.kiv"));
    f.SaveToFile(file);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // /usr/bin/time writes the peak resident size in kilobytes and the elapsed seconds to stderr
    // in the given format, after the program's own output.
    p.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-f"), QStringLiteral("rss %M seconds %e"), App("kiv"),
                                              QStringLiteral("render"), file, QStringLiteral("--out"),
                                              Path(QStringLiteral("pictures"))});
    ASSERT_TRUE(p.waitForFinished(600000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
    static const QRegularExpression measured(QStringLiteral("rss (\\d+) seconds ([\\d.]+)"));
    const auto m = measured.match(err);
    ASSERT_TRUE(m.hasMatch()) << err.toStdString();
    // one decoded picture takes 256 MiB; eighty would take minutes
    EXPECT_LT(m.captured(1).toLongLong(), 700 * 1024) << "kB";
    EXPECT_LT(m.captured(2).toDouble(), 30.0) << "s";
    const QImage page(QDir(Path(QStringLiteral("pictures"))).filePath(QStringLiteral("pictures-1.png")));
    ASSERT_FALSE(page.isNull());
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
        // The printer-info cache is cleared after the mode changes and again after it is restored,
        // so the job sees Letter and later tests see the original paper.
        KivClearPrinterInfoCache();
        TKivOutput job;
        job.SetDestination(kdKivFile);
        job.SetFileName(file);
        job.BeginDoc();
        for (int page = 1; page <= 3; ++page) {
            if (page > 1) {
                // Orientation is set before NewPage, so the page it starts takes it: 2 (landscape)
                // for page 2 and 1 for page 3.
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
    // The page file itself must record Letter, not just the printer it was made with.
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
    // Letter is 612 by 792 points (8.5 by 11 inches at 72 points per inch); page 2 comes out with
    // the sides swapped, as landscape.
    EXPECT_EQ(sizes, (std::vector<QSizeF>{QSizeF(612, 792), QSizeF(792, 612), QSizeF(612, 792)}));
}

// A document printed to the PDF-file printer is drawn on a thread of its own;
// the pages are the ones the caller's thread draws (KIV_PRINT_THREAD=0), as a
// reader shows them at two resolutions: the sample (text, shapes, pens, a
// picture, a landscape page) and the sales example (justified notes, one
// character per call, and many pages).
// The pages are the same whether the PDF is drawn on the program's thread
// or a thread of its own, or printed page by page while salesreport records
// them (its page file is then the same as without a PDF).
TEST_F(KivProgram, PagesDrawnOnTheirOwnThreadOrWhileRecordedAreTheSame)
{
    const QString sales = Path(QStringLiteral("sales.kiv"));
    const QString salesDb = Path(QStringLiteral("sales.db"));
    const QString salesreport =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/salesreport"));
    // salesreport first builds a database with the argument 120 and records sales.kiv from it.
    const Result made = RunProgram(salesreport, {QStringLiteral("--database"), salesDb, QStringLiteral("--make-database"),
                                                 QStringLiteral("120"), QStringLiteral("--out"), sales});
    ASSERT_EQ(made.exitCode, 0) << made.errLines.join(u'\n').toStdString();
    const QString together = Path(QStringLiteral("together.kiv")), togetherPdf = Path(QStringLiteral("together.pdf"));
    // The second run records the same report while also printing it to a PDF; its page file must
    // be byte-identical to the first.
    const Result both = RunProgram(salesreport, {QStringLiteral("--database"), salesDb, QStringLiteral("--out"), together,
                                                 QStringLiteral("--pdf"), togetherPdf});
    ASSERT_EQ(both.exitCode, 0) << both.errLines.join(u'\n').toStdString();
    EXPECT_EQ(ReadAll(together), ReadAll(sales));
    for (const QString& file : {Sample(), sales}) {
        SCOPED_TRACE(file.toStdString());
        QStringList pdfs;
        // Each file is printed twice: with KIV_PRINT_THREAD 1, where the PDF is drawn on its own
        // thread, and with 0, where the caller's thread draws it.
        for (const char* thread : {"1", "0"}) {
            const QString pdf = Path(QStringLiteral("thread-%1.pdf").arg(QLatin1String(thread)));
            QProcessEnvironment env;
            env.insert(QStringLiteral("KIV_PRINT_THREAD"), QLatin1String(thread));
            const Result r = RunProgram(App("kiv"), {QStringLiteral("print"), file, QStringLiteral("--printer"),
                                                     QStringLiteral("KivReporter PDF"), QStringLiteral("--output"), pdf},
                                        env);
            ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
            pdfs << pdf;
        }
        // For the sales report, the PDF printed while recording is compared as well.
        if (file == sales)
            pdfs << togetherPdf;
        for (const char* dpi : {"50", "110"}) {
            QList<QByteArray> pages;
            for (const QString& pdf : pdfs) {
                QProcess render;
                // Given no output root, pdftoppm writes every page as an image to stdout, so one
                // byte array stands for the whole document.
                render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QLatin1String(dpi), pdf});
                ASSERT_TRUE(render.waitForFinished(-1));
                ASSERT_EQ(render.exitCode(), 0);
                pages << render.readAllStandardOutput();  // every page, one after the other
            }
            // Requiring more than 1000 bytes keeps an empty render from matching another empty
            // render.
            EXPECT_GT(pages[0].size(), 1000);
            for (qsizetype i = 1; i < pages.size(); ++i)
                EXPECT_TRUE(pages[0] == pages[i]) << pdfs[i].toStdString() << " at " << dpi << " dpi";
        }
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdfs[0], QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(-1));
        // Non-empty text shows the pages carry real text and not only pictures.
        EXPECT_FALSE(text.readAllStandardOutput().trimmed().isEmpty());
    }
}
