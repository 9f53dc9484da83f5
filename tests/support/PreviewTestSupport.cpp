/*
 * Records marker pages through a page-file output job, reads PDF output back through pdftotext,
 * and prepares the PDF printer for a test.
 */
#include "support/PreviewTestSupport.h"

#include "output/KivOut.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"

#include <QDir>
#include <QRegularExpression>
#include <QUuid>

using namespace kiv;

namespace kivtest {

std::unique_ptr<TKivKivFile> MarkerPages(int count)
{
    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.SetPixelsPerInchX(96);
    job.SetPixelsPerInchY(96);
    job.SetDescription(QStringLiteral("markers"));
    LegalPaper(job.KivPrinterSetup());
    // Page 1 opens the document and each later page starts with NewPage; page 3's red block, for
    // example, spans x 160 to 175 and y 200 to 260.
    for (int page = 1; page <= count; ++page) {
        if (page == 1)
            job.BeginDoc();
        else
            job.NewPage();
        TKivCanvas& c = job.KivCanvas();
        TBrush red;
        red.SetColor(TColor(0x0000FF));
        c.SetBrush(red);
        c.FillRect(TRect{MarkerLeft(page), 200, MarkerLeft(page) + 15, 260});
        TBrush blue;
        blue.SetColor(TColor(0xFF0000));
        c.SetBrush(blue);
        c.FillRect(TRect{700, 950, 780, 1030});
        TFont f;
        f.SetName(QStringLiteral("Arial"));
        f.SetSize(20);
        c.SetFont(f);
        c.Textout(96, 96, QStringLiteral("Page %1").arg(page));
    }
    job.EndDoc();
    // The recorded file is taken out of the job, then saved to a memory stream and loaded into a
    // fresh object, so tests see the pages as read back from stored bytes.
    std::unique_ptr<TKivKivFile> recorded(job.KivFile());
    job.SetKivFile(nullptr);
    TMemoryStream bytes;
    recorded->SaveToStream(bytes);
    bytes.SetPosition(0);
    auto loaded = std::make_unique<TKivKivFile>();
    loaded->LoadFromStream(bytes);
    return loaded;
}

void LegalPaper(TKivPrinterSetup& setup)
{
    setup.SetPaperSize(DMPAPER_LEGAL);
}

QStringList PdfTexts(const QString& file)
{
    QString text = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // Pages split at form feeds; the piece after the last form feed is empty and dropped, so
    // "a\fb\f" gives two pages and a failed run's empty output gives none.
    QStringList pages = text.split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QStringList PdfPageNumbers(const QString& file)
{
    static const QRegularExpression re(QStringLiteral("Page (\\d+)"));
    QStringList out;
    for (const QString& page : PdfTexts(file)) {
        const auto m = re.match(page);
        out << (m.hasMatch() ? m.captured(1) : QStringLiteral("?"));
    }
    return out;
}

void PdfPrinterFixture::SetUp()
{
    // The base SetUp runs first, recording the printer index and PDF output file before Select and
    // SetOutputFileName change them.
    PrinterFixture::SetUp();
    Select(TPrinter::PdfPrinterName());
    Pdf = QDir(PrinterTestDir()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf"));
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), Pdf);
}

bool PixelIs(const QImage& image, int x, int y, const QColor& color)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return false;
    // Points outside the image answer false; a QColor built from a QRgb ignores alpha, so only
    // red, green and blue are compared.
    return QColor(image.pixel(x, y)).rgb() == color.rgb();
}

} // namespace kivtest
