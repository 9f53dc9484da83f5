// Records one page through the output canvas into a page file and prints it
// on the built-in PDF-file printer.   consumer OUT.kiv OUT.pdf
#include <kivreporter/output/KivOut.h>
#include <kivreporter/output/KivUtil.h>
#include <kivreporter/platform/rtl/Exceptions.h>
#include <kivreporter/platform/rtl/Version.h>
#include <kivreporter/platform/vcl/Graphics.h>
#include <kivreporter/platform/vcl/Printers.h>

#include <QApplication>
#include <cstdio>

// Records a single page into a page file, then prints that file to a PDF file; an exception from
// the library gives exit code 1, and a wrong argument count gives exit code 2.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: consumer OUT.kiv OUT.pdf\n", stderr);
        return 2;
    }
    const QString kivName = QString::fromLocal8Bit(argv[1]);
    const QString pdfName = QString::fromLocal8Bit(argv[2]);
    try {
        kiv::TKivOutput job;
        // kdKivFile sends the recording to the file name set next. BeginDoc and EndDoc bracket the
        // page, and the file has to be complete before KivFilePrint reads it back.
        job.SetDestination(kiv::kdKivFile);
        job.SetFileName(kivName);
        job.SetDescription(QStringLiteral("Consumer"));
        job.BeginDoc();
        kiv::TFont font;
        font.SetName(QStringLiteral("Arial"));
        font.SetSize(14);
        job.KivCanvas().SetFont(font);
        job.KivCanvas().Textout(96, 96, QStringLiteral("Hello from a consumer of KivReporter %1")
                                            .arg(kiv::KivReporterVersion()));
        job.EndDoc();

        kiv::TPrinter& printer = kiv::Printer();
        // Chooses the PDF-file printer by its position in the printer list, then names the file
        // that printer writes to.
        printer.SetPrinterIndex(int(printer.Printers().indexOf(kiv::TPrinter::PdfPrinterName())));
        printer.SetOutputFileName(kiv::TPrinter::PdfPrinterName(), pdfName);
        kiv::KivFilePrint(kivName);
    } catch (const kiv::Exception& e) {
        std::fprintf(stderr, "consumer: %s\n", qPrintable(e.Message()));
        return 1;
    }
    std::printf("Wrote %s\n", qPrintable(pdfName));
    return 0;
}
