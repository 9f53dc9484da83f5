// A form designed on a screen of another resolution, run as a program: its
// labels print their text as tall as they were designed, whether the font
// is the label's own or one it takes from its band or from the report.
#include "output/KivFile.h"
#include "platform/gdi/Gdi.h"
#include "rtfout/PdfWords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>

namespace {

QString Program(const QString& name)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& folder : {QStringLiteral("../apps/"), QStringLiteral("../examples/")})
        if (QFile::exists(bin.filePath(folder + name)))
            return bin.filePath(folder + name);
    return name;
}

// Runs a program; its exit code, or -1 when it did not end normally.
int Run(const QString& program, const QStringList& args, QString* err = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(Program(program), args);
    if (!p.waitForStarted(-1))
        return -1;
    p.waitForFinished(-1);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

enum class FontOf { Label, Band, Report };

// A report of one header band over one row of an empty database file with one label "HHHH" in 12-point Arial as
// a screen of Ppi pixels per inch stored it: a font height of 12 * Ppi / 72
// pixels, set on the label, on its band or on the report.
QString Form(int ppi, FontOf fontOf)
{
    const QString font = QStringLiteral("Font.Height = -%1\nFont.Name = 'Arial'\nParentFont = False\n")
                             .arg(12 * ppi / 72);
    auto fontFor = [&](FontOf at) { return at == fontOf ? font : QString(); };
    return QStringLiteral("object F: TForm\n"
                          "object D: TSQLiteDataSet\nDatabaseName = 'empty.db'\nSQL = 'SELECT 1 AS X'\nend\n"
                          "object S: TDataSource\nDataSet = D\nend\n"
                          "object R: TZeqReport\n"
                          "Visible = False\nPrompt = False\nSuppressStatus = True\n"
                          "PixelsPerInch = %1\n%2"
                          "object P: TZeqGrouppage\n"
                          "PageSetup.Height = 3.0\nPageSetup.Width = 4.0\n"
                          "Head = H\nDataSource = S\n"
                          "object H: TZeqBand\nHeight = %3\n%4"
                          "object TZeqTextLabel\nLeft = 10\nTop = 10\nWidth = %5\nHeight = %6\n"
                          "Caption = 'HHHH'\n%7"
                          "end\nend\nend\nend\nend\n")
        .arg(ppi)
        .arg(fontFor(FontOf::Report))
        .arg(ppi)
        .arg(fontFor(FontOf::Band))
        .arg(2 * ppi)
        .arg(ppi / 2)
        .arg(fontFor(FontOf::Label));
}

// The number of rows holding dark pixels on the first page of the form's
// run, rendered at 96 dots per inch.
int TextRows(const QString& dir, int ppi, FontOf fontOf)
{
    const QString name = QStringLiteral("f%1-%2").arg(ppi).arg(int(fontOf));
    const QString formFile = QDir(dir).filePath(name + QStringLiteral(".kfm"));
    QFile file(formFile);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(Form(ppi, fontOf).toUtf8());
    file.close();
    QFile empty(QDir(dir).filePath(QStringLiteral("empty.db")));
    if (!empty.open(QIODevice::WriteOnly))
        return -1;
    empty.close();
    const QString kiv = QDir(dir).filePath(name + QStringLiteral(".kiv"));
    QString err;
    if (Run(QStringLiteral("kivform"), {formFile, QStringLiteral("--out"), kiv}, &err) != 0) {
        ADD_FAILURE() << "kivform: " << err.toStdString();
        return -1;
    }
    const QString out = QDir(dir).filePath(name);
    if (Run(QStringLiteral("kiv"), {QStringLiteral("render"), kiv, QStringLiteral("--out"), out,
                                    QStringLiteral("--dpi"), QStringLiteral("96")},
            &err) != 0) {
        ADD_FAILURE() << "kiv render: " << err.toStdString();
        return -1;
    }
    const QImage page(QDir(out).filePath(name + QStringLiteral("-1.png")));
    if (page.isNull())
        return -1;
    int first = -1, last = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

struct ResolutionCase {
    int Ppi;
    FontOf At;
};

class LabelResolution : public ::testing::TestWithParam<ResolutionCase> {
protected:
    static QString Dir()
    {
        static QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath()))
                                     .filePath(QStringLiteral("labelppi-XXXXXX")));
        return dir.path();
    }
};

TEST_P(LabelResolution, TextKeepsItsDesignedHeight)
{
    const ResolutionCase c = GetParam();
    // 12 points at 96 dots per inch: 16-pixel letters, capitals 11 to 12 rows.
    const int designed = TextRows(Dir(), 96, c.At);
    ASSERT_GE(designed, 10);
    ASSERT_LE(designed, 13);
    EXPECT_NEAR(TextRows(Dir(), c.Ppi, c.At), designed, 1)
        << "designed at " << c.Ppi << " pixels per inch, font on " << int(c.At);
}

INSTANTIATE_TEST_SUITE_P(Table, LabelResolution,
                         ::testing::Values(ResolutionCase{120, FontOf::Label}, ResolutionCase{144, FontOf::Label},
                                           ResolutionCase{120, FontOf::Band}, ResolutionCase{144, FontOf::Band},
                                           ResolutionCase{120, FontOf::Report}, ResolutionCase{144, FontOf::Report}));

// A report at a resolution over one row of an empty database beside it,
// with a header band 600 pixels high that holds Labels (form-file text).
QString BandForm(int ppi, const QString& labels)
{
    return QStringLiteral("object F: TForm\n"
                          "object D: TSQLiteDataSet\nDatabaseName = 'empty.db'\nSQL = 'SELECT 1 AS X'\nend\n"
                          "object S: TDataSource\nDataSet = D\nend\n"
                          "object R: TZeqReport\nVisible = False\nPrompt = False\nSuppressStatus = True\n"
                          "PixelsPerInch = %1\n"
                          "object P: TZeqGrouppage\nPageSetup.Height = 11.0\nPageSetup.Width = 8.5\n"
                          "Head = H\nDataSource = S\n"
                          "object H: TZeqBand\nHeight = 600\n%2end\nend\nend\nend\n")
        .arg(ppi)
        .arg(labels);
}

// A label Tall pixels high in Arial of a font height, its caption "H" and
// the height's size.
QString HeightLabel(int top, int tall, int height)
{
    return QStringLiteral("object TZeqTextLabel\nLeft = 10\nTop = %1\nWidth = 300\nHeight = %2\n"
                          "Caption = 'H%3'\nFont.Height = %4\nFont.Name = 'Arial'\nParentFont = False\nend\n")
        .arg(top)
        .arg(tall)
        .arg(std::abs(height))
        .arg(height);
}

// Writes a form into Dir (with the empty database it reads) and runs it with
// kivform and Args; empty when the run fails.
QString RunForm(const QTemporaryDir& dir, const QString& name, const QString& form, const QStringList& args)
{
    QFile empty(dir.filePath(QStringLiteral("empty.db")));
    QFile file(dir.filePath(name));
    if (!empty.open(QIODevice::WriteOnly) || !file.open(QIODevice::WriteOnly))
        return QString();
    file.write(form.toUtf8());
    file.close();
    QString err;
    if (::Run(QStringLiteral("kivform"), QStringList{file.fileName()} + args, &err) != 0) {
        ADD_FAILURE() << "kivform: " << err.toStdString();
        return QString();
    }
    return file.fileName();
}

// The first page of a page file played at the file's own resolution, where
// one pixel is one of the form's: the letter height of every text beginning
// with "H", by the number after it.
std::map<int, int> PlayedLetterHeights(const QString& kiv, int ppi)
{
    kiv::TKivKivFile pages;
    pages.LoadFromFile(kiv);
    EXPECT_EQ(pages.PixelsPerInchY(), ppi);
    kiv::TDeviceInfo info;
    info.DpiX = pages.PixelsPerInchX();
    info.DpiY = pages.PixelsPerInchY();
    kiv::HDC dc = kiv::CreateRecordingDC(info);
    pages.PlayPage(dc, 1);
    std::map<int, int> letters;
    for (const kiv::TGdiRecord& r : *kiv::GetDCRecords(dc))
        if (r.Call == QLatin1String("TextOutW") && r.Text.startsWith(u'H'))
            letters[r.Text.mid(1).toInt()] = -r.Font.lfHeight;
    kiv::DeleteDC(dc);
    return letters;
}

QTemporaryDir TestDir(const char* name)
{
    return QTemporaryDir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QLatin1String(name)));
}

// Every font height a form stores, at every resolution a form is made at,
// comes out of the page file as it went in: 16 pixels at 120 pixels per
// inch are 9.6 points, no whole number of points.
TEST(FormResolution, FontHeightsComeOutAsDesigned)
{
    const QTemporaryDir keep = TestDir("fontheights-XXXXXX");
    ASSERT_TRUE(keep.isValid());
    for (int ppi : {96, 120, 144}) {
        SCOPED_TRACE(ppi);
        // One label a height, its caption the height: "H8" ... "H25".
        QString labels;
        for (int h = 8; h <= 25; ++h)
            labels += HeightLabel(10 + (h - 8) * 32, 30, -h);
        const QString kiv = keep.filePath(QStringLiteral("h%1.kiv").arg(ppi));
        ASSERT_FALSE(RunForm(keep, QStringLiteral("h%1.kfm").arg(ppi), BandForm(ppi, labels), {QStringLiteral("--out"), kiv}).isEmpty());
        std::map<int, int> want;
        for (int h = 8; h <= 25; ++h)
            want[h] = h;
        EXPECT_EQ(PlayedLetterHeights(kiv, ppi), want);
    }
}

// The cell height (ascent + descent) in pixels of Arial's stand-in with
// letters of a height in pixels.
double CellOfLetters(int pixels)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(pixels);
    const QFontMetricsF m(font);
    return m.ascent() + m.descent();
}

// A positive font height in a form is the font's cell height: the run goes
// through, and in the page file and on the PDF the text is as tall as that
// cell, at every resolution the form is made at. Negative heights beside
// them keep their letter height.
TEST(FormResolution, CellHeightsPrintAsTallAsTheirCell)
{
    const QTemporaryDir keep = TestDir("cellheights-XXXXXX");
    ASSERT_TRUE(keep.isValid());
    const int heights[] = {8, 13, 30, -16};
    for (int ppi : {96, 144}) {
        SCOPED_TRACE(ppi);
        QString labels;
        for (int i = 0; i < 4; ++i)
            labels += HeightLabel(10 + i * 70, 60, heights[i]);
        const QString kiv = keep.filePath(QStringLiteral("c%1.kiv").arg(ppi));
        const QString pdf = keep.filePath(QStringLiteral("c%1.pdf").arg(ppi));
        ASSERT_FALSE(RunForm(keep, QStringLiteral("c%1.kfm").arg(ppi), BandForm(ppi, labels),
                             {QStringLiteral("--out"), kiv, QStringLiteral("--pdf"), pdf})
                         .isEmpty());

        // In the page file the letters' height gives the cell asked for.
        std::map<int, int> letters = PlayedLetterHeights(kiv, ppi);
        ASSERT_EQ(letters.size(), 4u);
        for (int h : heights) {
            SCOPED_TRACE(h);
            if (h < 0)
                EXPECT_EQ(letters[-h], -h);
            else
                EXPECT_NEAR(CellOfLetters(letters[h]), h, 1.0);
        }

        // On the PDF a word's box is its font's cell, in points.
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(60000));
        std::map<int, double> boxes;
        for (const kivtest::TWord& w : kivtest::Words(text.readAllStandardOutput()))
            if (w.Text.startsWith(u'H'))
                boxes[w.Text.mid(1).toInt()] = w.Y1 - w.Y0;
        ASSERT_EQ(boxes.size(), 4u);
        for (int h : heights) {
            SCOPED_TRACE(h);
            const double cell = h < 0 ? CellOfLetters(-h) : h;
            EXPECT_NEAR(boxes[std::abs(h)], cell * 72 / ppi, 0.5);
        }
    }
}

} // namespace
