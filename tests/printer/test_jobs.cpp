// Print jobs on the PDF-file printer as an application runs them: what a
// fresh job asks for is what prints, and an application's own document-end
// hook leaves the next job working.
#include "output/KivOut.h"
#include "output/KivSetup.h"
#include "output/KivUtil.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "support/PrinterTestSupport.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <map>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

class Jobs : public PrinterFixture {
protected:
    void SetUp() override
    {
        PrinterFixture::SetUp();
        Select(TPrinter::PdfPrinterName());
        // a printer whose own paper is A4 portrait
        Mode().dmPaperSize = DMPAPER_A4;
        Mode().dmOrientation = DMORIENT_PORTRAIT;
        Mode().SetFormName(QStringLiteral("A4"));
        FDocumentEnd = Printer().OnDocumentEnd;
    }
    void TearDown() override
    {
        Printer().OnDocumentEnd = FDocumentEnd;
        PrinterFixture::TearDown();
    }
    QString Pdf(const QString& name)
    {
        const QString file = QDir(FDir).filePath(name);
        Printer().SetOutputFileName(TPrinter::PdfPrinterName(), file);
        return file;
    }
    // One job of Pages pages, each with a filled square.
    static void PrintJob(TKivOutput& job, int pages)
    {
        job.SetDestination(kdPrinter);
        job.BeginDoc();
        for (int page = 1; page <= pages; ++page) {
            if (page > 1)
                job.NewPage();
            TBrush brush;
            brush.SetColor(clBlue);
            job.KivCanvas().SetBrush(brush);
            job.KivCanvas().FillRect(TRect{100, 100, 300, 300});
        }
        job.EndDoc();
        ASSERT_TRUE(job.ExceptionText().isEmpty()) << job.ExceptionText().toStdString();
    }

    QString FDir = PrinterTestDir();
    std::function<void()> FDocumentEnd;
};

} // namespace

TEST_F(Jobs, AFreshJobAskingForLetterPrintsLetter)
{
    for (int orientation : {1, 2}) {
        SCOPED_TRACE(orientation);
        const QString pdf = Pdf(QStringLiteral("letter-%1.pdf").arg(orientation));
        TKivOutput job;
        job.KivPrinterSetup().SetPaperSize(DMPAPER_LETTER);
        job.KivPrinterSetup().SetOrientation(orientation);
        PrintJob(job, 1);
        const std::vector<QSizeF> sizes = PdfPageSizes(pdf);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0], orientation == 1 ? QSizeF(612, 792) : QSizeF(792, 612));
        Mode().dmOrientation = DMORIENT_PORTRAIT;
    }
}

TEST_F(Jobs, AnApplicationsDocumentEndHookLeavesTheNextJobWorking)
{
    int ends = 0;
    Printer().OnDocumentEnd = [&] { ++ends; };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const QString pdf = Pdf(QStringLiteral("hook-%1.pdf").arg(round));
        TKivOutput job;
        PrintJob(job, round);
        EXPECT_EQ(ends, round);
        EXPECT_EQ(PdfPageSizes(pdf).size(), size_t(round));
    }
    // an aborted document ends through the same hook
    TKivOutput job;
    job.SetDestination(kdPrinter);
    job.BeginDoc();
    job.Abort();
    EXPECT_EQ(ends, 4);
    const QString pdf = Pdf(QStringLiteral("after-abort.pdf"));
    TKivOutput next;
    PrintJob(next, 2);
    EXPECT_EQ(PdfPageSizes(pdf).size(), 2u);
}

// Every standard paper code prints on its own size, portrait, within a point.
TEST_F(Jobs, EveryPaperCodePrintsOnItsStandardSize)
{
    std::vector<int> codes;
    for (auto [first, last] : {std::pair{1, 47}, {50, 70}, {75, 83}, {88, 90}, {93, 105}, {109, 118}})
        for (int code = first; code <= last; ++code)
            codes.push_back(code);
    // a few sizes as the standards give them, in points
    const std::map<int, QSizeF> spot = {
        {12, {250 * 72 / 25.4, 354 * 72 / 25.4}},  // B4
        {24, {17 * 72, 22 * 72}},                   // C sheet
        {26, {34 * 72, 44 * 72}},                   // E sheet
        {66, {420 * 72 / 25.4, 594 * 72 / 25.4}},   // A2
        {79, {364 * 72 / 25.4, 257 * 72 / 25.4}},   // B4 (JIS) turned
    };
    for (const int code : codes) {
        SCOPED_TRACE(code);
        double w = 0, h = 0;
        ASSERT_TRUE(KivPaperSizeInch(1, code, w, h));
        if (spot.count(code)) {
            EXPECT_NEAR(w * 72, spot.at(code).width(), 0.5);
            EXPECT_NEAR(h * 72, spot.at(code).height(), 0.5);
        }
        const QString pdf = Pdf(QStringLiteral("paper-%1.pdf").arg(code));
        TKivOutput job;
        job.KivPrinterSetup().SetPaperSize(code);
        job.KivPrinterSetup().SetOrientation(1);
        PrintJob(job, 1);
        const std::vector<QSizeF> sizes = PdfPageSizes(pdf);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].width(), w * 72, 1.0);
        EXPECT_NEAR(sizes[0].height(), h * 72, 1.0);
    }
}

// A printer without a paper of a code's size (or of a page's own size) and
// without custom sizes prints the page on its nearest larger paper, or on
// its default paper when none is larger, and says so once a document.
TEST_F(Jobs, APaperThePrinterLacksGoesOnTheNearestLargerOneWithANotice)
{
    const QString name = QStringLiteral("Three Papers");
    TPrinterCapabilities caps;
    caps.MaxCopies = 9;
    caps.Papers = {{QStringLiteral("Letter"), QStringLiteral("Letter"), 1, 2159, 2794},
                   {QStringLiteral("A4"), QStringLiteral("A4"), 9, 2100, 2970},
                   {QStringLiteral("A3"), QStringLiteral("A3"), 8, 2970, 4200}};
    caps.Resolutions = {{300, 300}};
    caps.DefaultResolution = {300, 300};
    caps.DefaultPaperKey = QStringLiteral("A4");
    Printer().AddFilePrinter(name, caps);
    FAddedPrinters << name;
    Select(name);
    QStringList notices;
    Printer().OnNotice = [&](const QString& text) { notices << text; };
    struct Case {
        int code;
        QSizeF points;      // the sheet printed
        const char* notice; // a part of it
        QSizeF inches;      // a page of its own size (code 256)
    } cases[] = {
        {DMPAPER_A4, {595.3, 841.9}, nullptr, {}},
        {11, {612, 792}, "no paper of 148 x 210 mm (paper 11) and no custom size: printed on Letter", {}},  // A5
        {DMPAPER_A3, {841.9, 1190.6}, nullptr, {}},
        {66, {595.3, 841.9}, "no paper of 420 x 594 mm (paper 66) or larger", {}},  // A2: the default A4
        {DMPAPER_USER, {612, 792}, "no paper of 152.4 x 203.2 mm (a size of the page's own) and no custom size: "
                                   "printed on Letter", {6, 8}},
        {DMPAPER_USER, {841.9, 1190.6}, "printed on A3, the nearest larger", {9, 12}},
        {DMPAPER_USER, {595.3, 841.9}, nullptr, {210 / 25.4, 297 / 25.4}},  // A4's own size
        {DMPAPER_USER, {595.3, 841.9}, "no paper of 508 x 762 mm (a size of the page's own) or larger", {20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.inches.width());
        notices.clear();
        const QString pdf = QDir(FDir).filePath(QStringLiteral("lacks-%1-%2.pdf").arg(c.code).arg(c.inches.width()));
        Printer().SetOutputFileName(name, pdf);
        TKivOutput job;
        job.KivPrinterSetup().SetPaperSize(c.code);
        job.KivPrinterSetup().SetOrientation(1);
        if (!c.inches.isEmpty()) {
            job.KivPrinterSetup().SetWidth(c.inches.width());
            job.KivPrinterSetup().SetLength(c.inches.height());
        }
        PrintJob(job, 2);
        const std::vector<QSizeF> sizes = PdfPageSizes(pdf);
        ASSERT_EQ(sizes.size(), 2u);
        for (const QSizeF& size : sizes) {
            EXPECT_NEAR(size.width(), c.points.width(), 1.0);
            EXPECT_NEAR(size.height(), c.points.height(), 1.0);
        }
        if (c.notice) {
            ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
            EXPECT_TRUE(notices.front().contains(QLatin1String(c.notice))) << notices.front().toStdString();
            EXPECT_TRUE(notices.front().contains(name)) << notices.front().toStdString();
        } else {
            EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
        }
    }
}
