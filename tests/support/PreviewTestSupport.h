#pragma once
// Helpers of the preview and viewer tests: page files with solid markers on
// Letter paper, the page texts of a PDF file, and a fixture that prints to
// the PDF-file printer and leaves the printer object as it found it.
#include "output/KivFile.h"
#include "support/PrinterTestSupport.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>

namespace kivtest {

// Marker colours: page N has a red block whose left edge is 100 + 20 N
// pixels (at 96 per inch), and every page a blue block near its far corner.
inline const QColor kRed(255, 0, 0);
inline const QColor kBlue(0, 0, 255);
inline int MarkerLeft(int page) { return 100 + 20 * page; }

// Records Count Legal pages at 96 pixels per inch, each with
// its markers and the text "Page N", into a page file as loaded from disk.
std::unique_ptr<kiv::TKivKivFile> MarkerPages(int count);

// Legal paper (8.5 x 14 in) in a printer setup, marked set, so that every
// page carries it.
void LegalPaper(kiv::TKivPrinterSetup& setup);

// The text of every page of a PDF file (pdftotext).
QStringList PdfTexts(const QString& file);
// The page numbers "Page N" found on the PDF's pages, in order ("?" when none).
QStringList PdfPageNumbers(const QString& file);

// Prints to the PDF-file printer into Pdf, and restores the printer object.
class PdfPrinterFixture : public PrinterFixture {
protected:
    void SetUp() override;
    QString Pdf;
};

// True when the image has the colour at (x, y).
bool PixelIs(const QImage& image, int x, int y, const QColor& color);

} // namespace kivtest
