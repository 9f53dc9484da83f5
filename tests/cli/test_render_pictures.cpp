// Pictures and bar codes on pages rendered by the kiv program: LibreOffice's
// transparent pictures inside metafiles show where LibreOffice draws them,
// and inch-unit bar codes still scan at half size.
#include "output/KivFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Pictures.h"
#include "support/PrinterTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

QString Kiv() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/kiv")); }

QString Fixture(const QString& name) { return QStringLiteral(KIV_FIXTURES "/metafile/") + name; }

// Renders a one-page file with kiv and returns the page.
QImage Render(TKivKivFile& file, const QString& dir, const QString& name, int zoom)
{
    const QString kiv = QDir(dir).filePath(name + QStringLiteral(".kiv"));
    file.SaveToFile(kiv);
    const auto r = kivtest::RunHeadless(Kiv(), {QStringLiteral("render"), kiv, QStringLiteral("--out"), dir,
                                                QStringLiteral("--zoom"), QString::number(zoom)});
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    return QImage(QDir(dir).filePath(name + QStringLiteral("-1.png")));
}

bool Near(QRgb c, QRgb want) { return std::abs(qRed(c) - qRed(want)) + std::abs(qGreen(c) - qGreen(want)) + std::abs(qBlue(c) - qBlue(want)) < 96; }

QRect BoxOf(const QImage& image, QRgb color)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Near(image.pixel(x, y), color))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// The drawing: a blue square with a picture of 2 x 2 cells on it, the top
// left and bottom right cells magenta, the other two transparent. LibreOffice
// writes the picture as two bit blocks (OR, then AND).
TEST(KivRender, LibreOfficeTransparentPicturesShowWhereLibreOfficeDrawsThem)
{
    const QString dir = kivtest::PrinterTestDir();
    const QImage theirs = QImage(Fixture(QStringLiteral("transparent.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(theirs.isNull());
    const QRgb blue = qRgb(0, 0, 255), magenta = qRgb(255, 0, 255);
    for (const char* name : {"transparent.emf", "transparent.wmf"}) {
        SCOPED_TRACE(name);
        TMemoryStream bytes;
        bytes.LoadFromFile(Fixture(QLatin1String(name)));
        bytes.SetPosition(0);
        TMetafile picture;
        picture.LoadFromStream(bytes);
        TKivKivFile file;
        file.BeginDoc();
        file.StretchDraw(TRect{48, 48, 448, 348}, &picture);
        file.EndDoc();
        const QImage ours = Render(file, dir, QString::fromLatin1(name).replace(u'.', u'-'), 100);
        ASSERT_FALSE(ours.isNull());
        // the cells' places as parts of the blue square, in both renderings
        const QRect squareOurs = BoxOf(ours, blue), squareTheirs = BoxOf(theirs, blue);
        ASSERT_TRUE(squareOurs.isValid() && squareTheirs.isValid());
        for (const double fx : {0.3, 0.7}) {
            for (const double fy : {0.3, 0.7}) {
                SCOPED_TRACE(QStringLiteral("cell at %1, %2").arg(fx).arg(fy).toStdString());
                const QRgb want = (fx < 0.5) == (fy < 0.5) ? magenta : blue;
                auto at = [](const QImage& image, const QRect& square, double x, double y) {
                    return image.pixel(square.left() + int(x * square.width()), square.top() + int(y * square.height()));
                };
                EXPECT_TRUE(Near(at(theirs, squareTheirs, fx, fy), want));
                EXPECT_TRUE(Near(at(ours, squareOurs, fx, fy), want)) << std::hex << at(ours, squareOurs, fx, fy);
            }
        }
        const QRect cellsOurs = BoxOf(ours, magenta), cellsTheirs = BoxOf(theirs, magenta);
        ASSERT_TRUE(cellsOurs.isValid());
        auto part = [](int v, int from, int size) { return double(v - from) / size; };
        EXPECT_NEAR(part(cellsOurs.left(), squareOurs.left(), squareOurs.width()),
                    part(cellsTheirs.left(), squareTheirs.left(), squareTheirs.width()), 0.03);
        EXPECT_NEAR(part(cellsOurs.right(), squareOurs.left(), squareOurs.width()),
                    part(cellsTheirs.right(), squareTheirs.left(), squareTheirs.width()), 0.03);
        EXPECT_NEAR(part(cellsOurs.top(), squareOurs.top(), squareOurs.height()),
                    part(cellsTheirs.top(), squareTheirs.top(), squareTheirs.height()), 0.03);
        EXPECT_NEAR(part(cellsOurs.bottom(), squareOurs.top(), squareOurs.height()),
                    part(cellsTheirs.bottom(), squareTheirs.top(), squareTheirs.height()), 0.03);
    }
}

namespace {

// Parts of the pixels of two pictures of one size that differ by more than
// a tenth of the scale in any channel.
double DifferingPart(const QImage& a, const QImage& b)
{
    int64_t differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 25)
                ++differing;
        }
    return double(differing) / (int64_t(a.width()) * a.height());
}

// The part of a picture on white paper that holds anything but white.
QImage Inked(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::min({qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y))}) < 200)
                box |= QRect(x, y, 1, 1);
    return box.isValid() ? image.copy(box) : QImage();
}

} // namespace

// The drawing: a red bar under a blue picture whose transparency fades from
// opaque at the left to clear at the right. LibreOffice writes the picture
// as a grey mask ORed onto the page, then the picture ANDed onto it; drawn
// on screen (a picture on a bitmap), by kiv render and into a PDF by kiv
// print, the page shows the blend LibreOffice shows.
TEST(KivRender, LibreOfficeFadingPicturesBlendAsLibreOfficeDrawsThem)
{
    const QString dir = kivtest::PrinterTestDir();
    QImage theirs(Fixture(QStringLiteral("fade.png")));
    ASSERT_FALSE(theirs.isNull());
    {
        // over white paper
        QImage paper(theirs.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter p(&paper);
        p.drawImage(0, 0, theirs);
        p.end();
        theirs = paper;
    }
    for (const char* name : {"fade.emf", "fade.wmf"}) {
        SCOPED_TRACE(name);
        TMemoryStream bytes;
        bytes.LoadFromFile(Fixture(QLatin1String(name)));
        bytes.SetPosition(0);
        TMetafile picture;
        picture.LoadFromStream(bytes);
        // as wide as LibreOffice's page, in the picture's own proportions
        ASSERT_GT(picture.Width(), 0);
        const int height = int(std::lround(double(theirs.width()) * picture.Height() / picture.Width()));
        const TRect at{48, 48, 48 + theirs.width(), 48 + height};
        const QRect box(at.Left, at.Top, theirs.width(), height);

        // on screen: the picture drawn on a bitmap
        QImage screen(box.right() + 48, box.bottom() + 48, QImage::Format_RGB32);
        screen.fill(Qt::white);
        HDC dc = CreateImageDC(screen, 96, 96);
        picture.Draw(dc, at);
        DeleteDC(dc);

        TKivKivFile file;
        file.SetPixelsPerInchX(96);
        file.SetPixelsPerInchY(96);
        file.BeginDoc();
        file.StretchDraw(at, &picture);
        file.EndDoc();
        const QString base = QString::fromLatin1(name).replace(u'.', u'-');
        const QImage rendered = Render(file, dir, base, 100);
        ASSERT_FALSE(rendered.isNull());

        // into a PDF, read back at 96 dpi
        const QString kiv = QDir(dir).filePath(base + QStringLiteral(".kiv"));
        const QString pdf = QDir(dir).filePath(base + QStringLiteral(".pdf"));
        const auto printed = kivtest::RunHeadless(Kiv(), {QStringLiteral("print"), kiv, QStringLiteral("--printer"),
                                                          QStringLiteral("KivReporter PDF"), QStringLiteral("--output"), pdf});
        ASSERT_EQ(printed.exitCode, 0) << printed.errLines.join(u'\n').toStdString();
        QProcess ppm;
        ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                               QStringLiteral("-singlefile"), pdf, QDir(dir).filePath(base + QStringLiteral("-pdf"))});
        ASSERT_TRUE(ppm.waitForFinished(60000));
        const QImage fromPdf(QDir(dir).filePath(base + QStringLiteral("-pdf.png")));
        ASSERT_FALSE(fromPdf.isNull());

        // the drawing's inked part of each, ours scaled to LibreOffice's
        const QImage want = Inked(theirs);
        ASSERT_FALSE(want.isNull());
        const std::pair<const char*, QImage> ours[] = {{"screen", screen}, {"kiv render", rendered}, {"PDF", fromPdf}};
        for (const auto& [where, page] : ours) {
            SCOPED_TRACE(where);
            const QImage inked = Inked(page.copy(box));
            ASSERT_FALSE(inked.isNull());
            EXPECT_NEAR(double(inked.width()) / inked.height(), double(want.width()) / want.height(), 0.1);
            const QImage part = inked.scaled(want.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(DifferingPart(part, want), 0.04);
            // half way along the bar: blue and red, blended
            const QRgb mid = part.pixel(part.width() / 2, part.height() / 2);
            const QRgb blend = want.pixel(want.width() / 2, want.height() / 2);
            EXPECT_NEAR(qRed(mid), qRed(blend), 24) << std::hex << mid << " " << blend;
            EXPECT_NEAR(qBlue(mid), qBlue(blend), 24) << std::hex << mid << " " << blend;
        }
    }
}

// Narrow bars of 10/1000 inch are half a pixel at half size on a 96-dpi
// page; the codes keep a pixel per narrow bar and their ratio, and scan.
TEST(KivRender, InchBarCodesScanAtHalfSize)
{
    const QString dir = kivtest::PrinterTestDir();
    TKivKivFile file;
    const int ppi = file.PixelsPerInchX();
    file.BeginDoc();
    TBrush black;
    black.SetColor(clBlack);
    file.SetBrush(black);
    file.Print3of9Barcode(ppi / 2, ppi / 2, 0, ppi, 10, 25, true, false, QStringLiteral("KIV39"));
    file.Print2of5Barcode(ppi / 2, 3 * ppi, 0, ppi, 10, 25, true, false, QStringLiteral("123456"));
    file.EndDoc();
    for (const int zoom : {100, 50}) {
        SCOPED_TRACE(zoom);
        const QString name = QStringLiteral("bars-%1").arg(zoom);
        ASSERT_FALSE(Render(file, dir, name, zoom).isNull());
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("-Si25.enable"),
                                               QDir(dir).filePath(name + QStringLiteral("-1.png"))});
        ASSERT_TRUE(zbar.waitForFinished(60000));
        const QString read = QString::fromUtf8(zbar.readAllStandardOutput());
        EXPECT_TRUE(read.contains(QLatin1String("CODE-39:KIV39"))) << read.toStdString();
        EXPECT_TRUE(read.contains(QLatin1String("I2/5:123456"))) << read.toStdString();
    }
}
