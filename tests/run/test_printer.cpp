// The printer destination: the recorded pages are played onto the printer
// (the built-in PDF-file printer here) at the end of the pass.
#include "support/RunTestUtil.h"

#include "platform/rtl/StringTable.h"
#include "report/ZeqConst.h"
#include "support/PrinterTestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <algorithm>

using namespace kiv;
using namespace kivtest;

namespace {

// Adds nothing to PrinterFixture; the tests below share its setup under this name.
class RunPrinter : public PrinterFixture {};

// The words of every page of a PDF file, by pdftotext.
std::vector<QStringList> PdfWords(const QString& file)
{
    // Runs pdftotext with "-" as the output, so the text comes back on its standard output. A form
    // feed ends each page, so a two-page file gives "p1\fp2\f": three parts, and the empty last
    // one is dropped below.
    std::vector<QStringList> pages;
    const QString text = RunProgram(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    QStringList parts = text.split(QLatin1Char('\f'));
    if (!parts.isEmpty() && parts.last().trimmed().isEmpty())
        parts.removeLast();
    for (const QString& p : parts)
        pages.push_back(p.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
    return pages;
}

} // namespace

TEST_F(RunPrinter, PagesArePlayedOntoThePrinter)
{
    // The built-in PDF printer stands for a real device and writes into the fixture's directory,
    // so the printed result can be read back at the end.
    Select(TPrinter::PdfPrinterName());
    TReportFixture f(Rows(10));
    const QString pdf = f.Dir.filePath(QStringLiteral("run.pdf"));
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), pdf);
    f.Page->PageSetup().SetDestination(destPrinter);
    // Collects the page numbers reported while printing, in order, and keeps the last number
    // reported while generating, so the two phases can be told apart.
    std::vector<int> printing;
    int generatedPages = 0;
    f.Page->OnUpdateStatus = [&](TZeqPage* p, TZeqStatus s) {
        if (s == zsPrinting)
            printing.push_back(p->PageNumber());
        if (s == zsGenerating)
            generatedPages = p->PageNumber();
    };
    f.Report->Run();
    // Ten rows fill two pages: seven details on the first, then three details and the report
    // footer on the second.
    EXPECT_EQ(generatedPages, 2);
    EXPECT_EQ(f.Page->PageCount(), 2);
    // Printing progress starts from page 1 again and reaches the last page.
    ASSERT_FALSE(printing.empty());
    // Sorted and ending at 2 means the printing phase walks the recorded pages forward to the last
    // one.
    EXPECT_TRUE(std::is_sorted(printing.begin(), printing.end()));
    EXPECT_EQ(printing.back(), 2);
    // No page file is left on disk for a printer run.
    EXPECT_FALSE(QFile::exists(f.FileName()));
    const auto words = PdfWords(pdf);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], QStringList({"PH", "N1", "N2", "N3", "N4", "N5", "N6", "N7", "PF"}));
    EXPECT_EQ(words[1], QStringList({"PH", "N8", "N9", "N10", "RF", "PF"}));
}

TEST_F(RunPrinter, CancelledJobIsNotPrinted)
{
    Select(TPrinter::PdfPrinterName());
    TReportFixture f(Rows(10));
    const QString pdf = f.Dir.filePath(QStringLiteral("cancel.pdf"));
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), pdf);
    f.Page->PageSetup().SetDestination(destPrinter);
    // Cancelling the print job and aborting while page 2 is generated means nothing reaches the
    // PDF file, yet OnAfterPrint still fires once.
    f.Page->OnUpdateStatus = [&](TZeqPage* p, TZeqStatus s) {
        if (s == zsGenerating && p->PageNumber() == 2) {
            f.Report->SetCancelPrintJob(true);
            f.Report->AbortReport();
        }
    };
    int after = 0;
    f.Report->OnAfterPrint = [&](TZeqReport*) { ++after; };
    f.Report->Run();
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(f.Report->Printing());
}

TEST_F(RunPrinter, BusyPrinterEndsTheRunBeforeItStarts)
{
    Select(TPrinter::PdfPrinterName());
    TReportFixture f(Rows(2));
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), f.Dir.filePath(QStringLiteral("busy.pdf")));
    int before = 0;
    f.Report->OnBeforePrint = [&](TZeqReport*) { ++before; };
    // BeginDoc before Run leaves the printer in the middle of a document. Run then raises the busy
    // message before OnBeforePrint and leaves no printer assigned. Abort ends that document, so
    // the last run can succeed.
    Printer().BeginDoc();
    QString error;
    try {
        f.Report->Run();
    } catch (const Exception& e) {
        error = e.Message();
    }
    Printer().Abort();
    EXPECT_EQ(error, LoadStr(SZeqPrinterBusy));
    EXPECT_EQ(before, 0);
    EXPECT_FALSE(f.Report->Printing());
    EXPECT_EQ(f.Report->PrintTo(), nullptr);
    // The printer free again, the report runs.
    EXPECT_EQ(f.RunTexts(), std::vector<QStringList>({{"PH", "N1", "N2", "RF", "PF"}}));
}
