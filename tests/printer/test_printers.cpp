// The printer object: printer list, capabilities of a real queue, device
// modes, documents on the PDF-file printer and on a CUPS queue.
#include "support/PrinterTestSupport.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/WorkThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrinterInfo>
#include <cmath>
#include <set>

using namespace kiv;
using namespace kivtest;

namespace {

using Printers = PrinterFixture;

// Equal within one unit on each side, for PDF page sizes in points.
bool Near(const QSizeF& a, const QSizeF& b) { return std::abs(a.width() - b.width()) < 1.0 && std::abs(a.height() - b.height()) < 1.0; }

QSizeF Points(QPageSize::PageSizeId id, bool landscape = false)
{
    // Qt's size of the standard paper in points, with width and height swapped for landscape.
    const QSizeF s = QPageSize(id).size(QPageSize::Point);
    return landscape ? s.transposed() : s;
}

void DrawMark(int n)
{
    QPainter* painter = Printer().Painter();
    // A failing ASSERT here leaves only this helper, not the calling test.
    ASSERT_NE(painter, nullptr);
    // Each page gets a rectangle n times as wide, so the pages differ.
    painter->fillRect(100, 100, 100 * n, 100, Qt::black);
}

// A file of the test folder holding "old" (empty when it cannot be written).
QString OldFile(const QString& name)
{
    const QString file = QDir(PrinterTestDir()).filePath(name);
    QFile f(file);
    // Returns empty when the file cannot be opened or the three bytes are not all written; callers
    // assert on that.
    if (!f.open(QIODevice::WriteOnly) || f.write("old") != 3)
        return {};
    return file;
}

// The file still holds "old", and nothing was left beside it.
void ExpectOnlyTheOldFile(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    const QString name = QFileInfo(file).fileName();
    // A count of one means no other file starts with this file's name, hidden files included.
    EXPECT_EQ(QDir(PrinterTestDir()).entryList({name + u'*'}, QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace

TEST_F(Printers, ListAlwaysHoldsThePdfPrinterAndNamesADefault)
{
    TPrinter& p = Printer();
    const QStringList names = p.Printers();
    EXPECT_TRUE(names.contains(TPrinter::PdfPrinterName()));
    EXPECT_GT(p.PrinterCount(), 0);
    // Every queue that Qt sees must be in the printer list too.
    for (const QString& queue : QPrinterInfo::availablePrinterNames())
        EXPECT_TRUE(names.contains(queue)) << queue.toStdString();

    const QString cupsDefault = QPrinterInfo::defaultPrinterName();
    // With no CUPS default, the PDF printer is the default.
    EXPECT_EQ(p.DefaultPrinterName(), cupsDefault.isEmpty() ? TPrinter::PdfPrinterName() : cupsDefault);
    // -1 selects the default printer.
    p.SetPrinterIndex(-1);
    EXPECT_EQ(names.value(p.PrinterIndex()), p.DefaultPrinterName());
    // The "device" key gives the default printer's name; a missing key such as "spooler" returns
    // the fallback given.
    EXPECT_EQ(GetProfileString(QStringLiteral("windows"), QStringLiteral("device")), p.DefaultPrinterName());
    EXPECT_EQ(GetProfileString(QStringLiteral("windows"), QStringLiteral("spooler"), QStringLiteral("x")),
              QStringLiteral("x"));
    // Valid indexes run from -1 to one below the count; anything outside throws.
    EXPECT_THROW(p.SetPrinterIndex(int(names.size())), EPrinter);
    EXPECT_THROW(p.SetPrinterIndex(-2), EPrinter);
}

TEST_F(Printers, QueueCapabilitiesAgreeWithTheQueuesOwnOptions)
{
    KIV_REQUIRE_CUPS();
    const TLpOptions lp = ReadLpOptions(kQueue);
    ASSERT_TRUE(lp.Choices.contains(QStringLiteral("PageSize")));
    const TPrinterCapabilities caps = Printer().DeviceCapabilities(kQueue);
    ASSERT_TRUE(caps.Valid);

    // Papers: one per page size of the queue, the custom size as the user-defined paper.
    QStringList lpSizes = lp.Choices.value(QStringLiteral("PageSize"));
    // removeIf returns how many "Custom." sizes it dropped, so any such size means the queue
    // offers a custom size.
    const bool lpCustom = lpSizes.removeIf([](const QString& s) { return s.startsWith(u"Custom."); }) > 0;
    QStringList keys;
    bool custom = false;
    // The user-defined paper stands for the custom size; every other paper must have a key
    // matching a page size of the queue, and a positive size.
    for (const TPrinterPaper& paper : caps.Papers) {
        if (paper.Code == DMPAPER_USER) {
            custom = true;
            continue;
        }
        keys << paper.Key;
        EXPECT_GT(paper.Width, 0) << paper.Key.toStdString();
        EXPECT_GT(paper.Length, 0) << paper.Key.toStdString();
    }
    lpSizes.sort();
    keys.sort();
    EXPECT_EQ(keys, lpSizes);
    EXPECT_EQ(custom, lpCustom);
    EXPECT_EQ(caps.DefaultPaperKey, lp.Defaults.value(QStringLiteral("PageSize")));
    const TPrinterPaper* a4 = caps.PaperByKey(QStringLiteral("A4"));
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->Code, DMPAPER_A4);
    EXPECT_EQ(a4->Width, 2100);
    EXPECT_EQ(a4->Length, 2970);

    // Resolutions.
    QStringList lpRes = lp.Choices.value(QStringLiteral("Resolution"));
    QStringList res;
    for (const auto& r : caps.Resolutions)
        res << (r.X == r.Y ? QStringLiteral("%1dpi").arg(r.X) : QStringLiteral("%1x%2dpi").arg(r.X).arg(r.Y));
    EXPECT_EQ(res, lpRes);
    const QString lpDefaultRes = lp.Defaults.value(QStringLiteral("Resolution"));
    // Checked only when the queue names a default; only its X value is compared.
    if (!lpDefaultRes.isEmpty()) {
        EXPECT_EQ(QStringLiteral("%1dpi").arg(caps.DefaultResolution.X), lpDefaultRes);
    }

    // Duplex: only with a Duplex option offering more than "None".
    QStringList lpDuplex = lp.Choices.value(QStringLiteral("Duplex"));
    // A Duplex option offering only "None" does not count as duplex.
    lpDuplex.removeAll(QStringLiteral("None"));
    EXPECT_EQ(caps.Duplex, !lpDuplex.isEmpty());

    // Trays: the queue's input slots.
    EXPECT_EQ(caps.Bins.size(), size_t(lp.Choices.value(QStringLiteral("InputSlot")).size()));
    EXPECT_GE(caps.MaxCopies, 1);
}

TEST_F(Printers, PdfPrinterHasFixedCapabilities)
{
    const TPrinterCapabilities caps = Printer().DeviceCapabilities(TPrinter::PdfPrinterName());
    ASSERT_TRUE(caps.Valid);
    EXPECT_FALSE(caps.Duplex);
    EXPECT_TRUE(caps.Bins.empty());
    EXPECT_TRUE(caps.Color);
    EXPECT_EQ(caps.Resolutions, (std::vector<TPrinterResolution>{{300, 300}, {600, 600}}));
    // Each listed code must be present; 7 has no named constant here.
    for (int code : {DMPAPER_LETTER, DMPAPER_LEGAL, int16_t(7), DMPAPER_A3, DMPAPER_A4, DMPAPER_A5, DMPAPER_USER})
        EXPECT_NE(caps.PaperByCode(code), nullptr) << code;
    std::set<int> codes;
    // Codes must fall within 1 to DMPAPER_USER, and no code may appear twice.
    for (const TPrinterPaper& paper : caps.Papers) {
        EXPECT_TRUE(paper.Code >= 1 && paper.Code <= DMPAPER_USER) << paper.Name.toStdString();
        EXPECT_TRUE(codes.insert(paper.Code).second) << paper.Name.toStdString();
    }
    EXPECT_EQ(caps.PaperByCode(DMPAPER_LETTER)->Width, 2159);
    EXPECT_EQ(caps.PaperByCode(DMPAPER_LETTER)->Length, 2794);
    EXPECT_TRUE(caps.PaperByCode(DMPAPER_A4)->Name.compare(QStringLiteral("a4"), Qt::CaseInsensitive) == 0);
}

TEST_F(Printers, FormNameIsCutToItsField)
{
    // Names of 32 characters or more keep 31; shorter names are kept whole, the empty one
    // included.
    struct Case { int length; int kept; } cases[] = {{0, 0}, {5, 5}, {31, 31}, {32, 31}, {63, 31}, {300, 31}};
    for (const auto& c : cases) {
        TDeviceMode m;
        // A marker that must survive SetFormName, showing the call writes nothing outside the
        // name.
        m.dmCollate = 77;
        const QString name = QString(c.length, u'x');
        m.SetFormName(name);
        EXPECT_EQ(m.FormName(), name.left(c.kept)) << c.length;
        EXPECT_EQ(m.dmFormName[CCHFORMNAME - 1], 0) << c.length;
        EXPECT_EQ(m.dmCollate, 77);
    }
    // A record that arrives full, without a terminator, still reads as 31 characters at most.
    TDeviceMode full;
    // The field is filled to the last character, with no terminator.
    std::fill(std::begin(full.dmFormName), std::end(full.dmFormName), u'y');
    // Read directly, the full field gives all CCHFORMNAME characters.
    EXPECT_EQ(full.FormName().size(), CCHFORMNAME);
    Printer().SetPrinter(TPrinter::PdfPrinterName(), QString(), QString(), &full);
    QString d, dr, pt;
    TDeviceMode* held = nullptr;
    // The printer object's copy of the mode reads as 31 characters, so it keeps the terminator
    // rule on modes it is handed.
    Printer().GetPrinter(d, dr, pt, held);
    EXPECT_EQ(held->FormName(), QString(CCHFORMNAME - 1, u'y'));
    // Passing no mode here undoes the full record for the tests that follow.
    Printer().SetPrinter(TPrinter::PdfPrinterName(), QString(), QString(), nullptr);
}

TEST_F(Printers, DeviceModeRoundTripsAndReachesTheQueue)
{
    KIV_REQUIRE_CUPS();
    Select(kQueue);
    TDeviceMode m;
    m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
                 DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION |
                 DM_COLLATE | DM_FORMNAME;
    m.dmOrientation = DMORIENT_LANDSCAPE;
    m.dmPaperSize = DMPAPER_A5;
    m.dmPaperLength = 2100;
    m.dmPaperWidth = 1480;
    m.dmScale = 90;
    m.dmCopies = 3;
    m.dmDefaultSource = DMBIN_AUTO;
    m.dmPrintQuality = 600;
    m.dmColor = DMCOLOR_MONOCHROME;
    m.dmDuplex = DMDUP_SIMPLEX;
    m.dmYResolution = 600;
    m.dmTTOption = DMTT_SUBDEV;
    m.dmCollate = DMCOLLATE_TRUE;
    m.SetFormName(QStringLiteral("A5"));
    Printer().SetPrinter(kQueue, QString(), QString(), &m);
    // The mode the printer object holds must equal the one passed in.
    EXPECT_EQ(Mode(), m);
    EXPECT_EQ(Printer().Printers().value(Printer().PrinterIndex()), kQueue);

    // Pushed to the queue: a held job carries the settings the queue has options for.
    Printer().SetJobOptions({{QStringLiteral("job-hold-until"), QStringLiteral("indefinite")}});
    Printer().SetTitle(QStringLiteral("Round trip"));
    Printer().BeginDoc();
    DrawMark(1);
    Printer().EndDoc();
    const int job = Printer().LastJobId();
    ASSERT_GT(job, 0);
    const auto attrs = TPrinter::QueueJobAttributes(job);
    TPrinter::CancelQueueJob(kQueue, job);
    // Source, TrueType and vertical resolution are not looked for among the job's attributes.
    EXPECT_EQ(Attribute(attrs, QStringLiteral("job-name")), QStringLiteral("Round trip"));
    EXPECT_EQ(Attribute(attrs, QStringLiteral("media")), QStringLiteral("A5"));
    EXPECT_EQ(Attribute(attrs, QStringLiteral("copies")), QStringLiteral("3"));
    EXPECT_EQ(Attribute(attrs, QStringLiteral("multiple-document-handling")),
              QStringLiteral("separate-documents-collated-copies"));
    EXPECT_EQ(Attribute(attrs, QStringLiteral("print-color-mode")), QStringLiteral("monochrome"));
    // Print quality 600 is a dpi value and reaches the queue as printer-resolution "600dpi".
    EXPECT_EQ(Attribute(attrs, QStringLiteral("printer-resolution")), QStringLiteral("600dpi"));
    EXPECT_EQ(Attribute(attrs, QStringLiteral("sides")), QStringLiteral("one-sided"));
    EXPECT_EQ(Attribute(attrs, QStringLiteral("job-state")), QStringLiteral("pending-held"));
}

TEST_F(Printers, PrintQualityCodesGoToTheQueueOnlyWhereItHasThem)
{
    KIV_REQUIRE_CUPS();
    const TPrinterCapabilities caps = Printer().DeviceCapabilities(kQueue);
    // Whether the queue lists an IPP print-quality value: 3, 4 or 5.
    auto lists = [&](int q) { return std::find(caps.PrintQualities.begin(), caps.PrintQualities.end(), q) != caps.PrintQualities.end(); };
    struct Case { int16_t quality; QString want; } cases[] = {
        {DMRES_HIGH, lists(5) ? QStringLiteral("high") : QString()},
        {DMRES_MEDIUM, lists(4) ? QStringLiteral("normal") : QString()},
        {DMRES_DRAFT, lists(3) ? QStringLiteral("draft") : QString()},
    };
    Select(kQueue);
    Printer().SetJobOptions({{QStringLiteral("job-hold-until"), QStringLiteral("indefinite")}});
    for (const auto& c : cases) {
        Mode().dmPrintQuality = c.quality;
        Printer().BeginDoc();
        Printer().EndDoc();
        const int job = Printer().LastJobId();
        const auto attrs = TPrinter::QueueJobAttributes(job);
        TPrinter::CancelQueueJob(kQueue, job);
        EXPECT_EQ(Attribute(attrs, QStringLiteral("print-quality")), c.want) << c.quality;
        // Negative quality codes never become a printer-resolution.
        EXPECT_EQ(Attribute(attrs, QStringLiteral("printer-resolution")), QString()) << c.quality;
    }
}

TEST_F(Printers, PdfPrinterPrintsEachPageOnItsPaper)
{
    const QString file = QDir(PrinterTestDir()).filePath(QStringLiteral("three.pdf"));
    Select(TPrinter::PdfPrinterName());
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), file);
    TDeviceMode& m = Mode();
    m.dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
    // With DM_FORMNAME cleared, the paper code alone picks the paper.
    m.dmFields &= ~DM_FORMNAME;
    m.dmPaperSize = DMPAPER_A4;
    m.dmOrientation = DMORIENT_PORTRAIT;

    Printer().BeginDoc();
    const TPrinterMetrics first = Printer().Metrics();
    EXPECT_EQ(first.DpiX, 600);
    // A4 as 595 x 842 whole points at 600 dpi: 595 * 600 / 72 gives 4958, and 842 * 600 / 72 gives
    // 7017.
    EXPECT_EQ(first.PhysicalWidth, 4958);
    EXPECT_EQ(first.PhysicalHeight, 7017);
    DrawMark(1);
    Printer().EndPage();
    // Paper and orientation change between pages 1 and 2.
    m.dmPaperSize = DMPAPER_A5;
    m.dmOrientation = DMORIENT_LANDSCAPE;
    // ResetDC between EndPage and StartPage makes the new paper and orientation apply from page 2.
    Printer().ResetDC();
    const TPrinterMetrics second = Printer().Metrics();
    EXPECT_EQ(second.PhysicalWidth, 4958);
    // A5 in landscape is 595 x 420 points; at 600 dpi that is 4958 x 3500.
    EXPECT_EQ(second.PhysicalHeight, 3500);
    Printer().StartPage();
    DrawMark(2);
    // NewPage keeps the current settings, so page 3 is also A5 in landscape.
    Printer().NewPage();
    DrawMark(3);
    EXPECT_EQ(Printer().PageNumber(), 3);
    Printer().EndDoc();
    EXPECT_FALSE(Printer().Printing());

    const auto sizes = PdfPageSizes(file);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_TRUE(Near(sizes[0], Points(QPageSize::A4))) << sizes[0].width() << "x" << sizes[0].height();
    EXPECT_TRUE(Near(sizes[1], Points(QPageSize::A5, true))) << sizes[1].width() << "x" << sizes[1].height();
    EXPECT_TRUE(Near(sizes[2], Points(QPageSize::A5, true))) << sizes[2].width() << "x" << sizes[2].height();
}

TEST_F(Printers, DocumentHasExactlyThePagesBegun)
{
    // E = EndPage, S = StartPage, N = NewPage between BeginDoc and EndDoc.
    struct Case { const char* calls; size_t pages; } cases[] = {
        {"", 1}, {"E", 1}, {"S", 1}, {"ES", 2}, {"N", 2}, {"NE", 2}, {"ESE", 2}, {"NN", 3}, {"ESSE", 2},
    };
    Select(TPrinter::PdfPrinterName());
    for (const auto& c : cases) {
        const QString file = QDir(PrinterTestDir()).filePath(QStringLiteral("pages-%1.pdf").arg(QLatin1String(c.calls)));
        Printer().SetOutputFileName(TPrinter::PdfPrinterName(), file);
        Printer().BeginDoc();
        for (const char* k = c.calls; *k; ++k) {
            if (*k == 'E')
                Printer().EndPage();
            else if (*k == 'S')
                Printer().StartPage();
            else
                Printer().NewPage();
        }
        EXPECT_EQ(size_t(Printer().PageNumber()), c.pages) << c.calls;
        Printer().EndDoc();
        EXPECT_EQ(PdfPageSizes(file).size(), c.pages) << c.calls;
    }
}

TEST_F(Printers, AbortLeavesNoFileAndNoJob)
{
    // The file already holds "old", so the test can tell whether the aborted job touched it.
    const QString file = OldFile(QStringLiteral("kept.pdf"));
    ASSERT_FALSE(file.isEmpty());
    Select(TPrinter::PdfPrinterName());
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), file);
    Printer().BeginDoc();
    DrawMark(1);
    Printer().NewPage();
    Printer().Abort();
    EXPECT_TRUE(Printer().Aborted());
    EXPECT_FALSE(Printer().Printing());
    ExpectOnlyTheOldFile(file);
}

TEST_F(Printers, AbortSendsNothingToTheQueue)
{
    KIV_REQUIRE_CUPS();
    Select(kQueue);
    Printer().SetJobOptions({{QStringLiteral("job-hold-until"), QStringLiteral("indefinite")}});
    Printer().BeginDoc();
    Printer().EndDoc();
    // The job id of a finished document, for comparing after the abort.
    const int sent = Printer().LastJobId();
    ASSERT_GT(sent, 0);
    TPrinter::CancelQueueJob(kQueue, sent);
    Printer().BeginDoc();
    DrawMark(1);
    Printer().Abort();
    // An aborted document sends no job, so LastJobId still holds the earlier job.
    EXPECT_EQ(Printer().LastJobId(), sent);  // nothing went to the queue
    EXPECT_FALSE(Printer().Printing());
}

// A failure while the drawing thread draws a page (injected there) fails the
// document's end, and the earlier file stays as it was.
TEST_F(Printers, AFailureOfTheDrawingThreadFailsTheDocument)
{
    const QString file = OldFile(QStringLiteral("failed.pdf"));
    ASSERT_FALSE(file.isEmpty());
    Select(TPrinter::PdfPrinterName());
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), file);
    Printer().BeginDoc();
    // The drawing thread exists only while a document is open.
    ASSERT_NE(Printer().DrawingThread(), nullptr);
    HDC dc = Printer().Handle();
    ASSERT_NE(dc, nullptr);
    TextOutW(dc, 100, 100, QStringLiteral("page one"));
    // The posted task runs on the drawing thread between the two text calls; its exception reaches
    // the caller at EndDoc, with its message unchanged.
    Printer().DrawingThread()->Post([] { throw EPrinter(QStringLiteral("the page could not be drawn")); });
    TextOutW(dc, 100, 200, QStringLiteral("more of page one"));
    try {
        Printer().EndDoc();
        FAIL() << "the document's end did not fail";
    } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("the page could not be drawn"));
    }
    EXPECT_FALSE(Printer().Printing());
    // The failed document neither replaced the old file nor left a partial file next to it.
    ExpectOnlyTheOldFile(file);

    // the next document prints
    Printer().BeginDoc();
    TextOutW(Printer().Handle(), 100, 100, QStringLiteral("again"));
    Printer().EndDoc();
    EXPECT_EQ(PdfPageSizes(file).size(), 1u);
}

TEST_F(Printers, MisuseIsRefused)
{
    TPrinter& p = Printer();
    // EndDoc and NewPage throw when no document is open; Abort does not.
    EXPECT_THROW(p.EndDoc(), EPrinter);
    EXPECT_THROW(p.NewPage(), EPrinter);
    EXPECT_NO_THROW(p.Abort());

    Select(TPrinter::PdfPrinterName());
    p.SetOutputFileName(TPrinter::PdfPrinterName(), QStringLiteral("/nonexistent-dir/x/out.pdf"));
    // An output path in a folder that does not exist makes BeginDoc fail, leaving no job and no
    // painter.
    EXPECT_THROW(p.BeginDoc(), EPrinter);
    EXPECT_FALSE(p.Printing());
    EXPECT_EQ(p.Painter(), nullptr);

    p.SetOutputFileName(TPrinter::PdfPrinterName(), QDir(PrinterTestDir()).filePath(QStringLiteral("misuse.pdf")));
    p.BeginDoc();
    EXPECT_NE(p.PaintDevice(), nullptr);
    // While printing, a second BeginDoc, a change of printer and Refresh are all refused.
    EXPECT_THROW(p.BeginDoc(), EPrinter);
    EXPECT_THROW(p.SetPrinterIndex(0), EPrinter);
    EXPECT_THROW(p.Refresh(), EPrinter);
    p.EndDoc();
    EXPECT_EQ(p.PaintDevice(), nullptr);
}

TEST_F(Printers, MetricsFollowTheDeviceMode)
{
    Select(TPrinter::PdfPrinterName());
    TDeviceMode& m = Mode();
    struct Case { int16_t paper, orientation, width, length, quality; int physW, physH; } cases[] = {
        {DMPAPER_A4, DMORIENT_PORTRAIT, 0, 0, 600, 4958, 7017},
        {DMPAPER_A4, DMORIENT_LANDSCAPE, 0, 0, 300, 3508, 2479},
        {DMPAPER_LETTER, DMORIENT_PORTRAIT, 0, 0, 300, 2550, 3300},
        {DMPAPER_USER, DMORIENT_PORTRAIT, 1000, 1500, 300, 1181, 1772},
    };
    for (const auto& c : cases) {
        // Every field is set in each case; width and length matter only for DMPAPER_USER.
        m.dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_PRINTQUALITY | DM_PAPERWIDTH | DM_PAPERLENGTH;
        m.dmPaperSize = c.paper;
        m.dmOrientation = c.orientation;
        m.dmPaperWidth = c.width;
        m.dmPaperLength = c.length;
        m.dmPrintQuality = c.quality;
        const TPrinterMetrics got = Printer().Metrics();
        // Print quality is the dpi, e.g. A4 landscape at 300 dpi is 842 x 595 points, giving 3508
        // x 2479.
        EXPECT_EQ(got.DpiX, c.quality) << c.paper;
        // A user-defined size is held in whole points by the PDF device.
        const int slack = c.paper == DMPAPER_USER ? 3 : 0;
        EXPECT_NEAR(got.PhysicalWidth, c.physW, slack) << c.paper;
        EXPECT_NEAR(got.PhysicalHeight, c.physH, slack) << c.paper;
        // The PDF device has no margins: no offset, and the printable width equals the physical
        // width.
        EXPECT_EQ(got.OffsetX, 0);
        EXPECT_EQ(got.PrintableWidth, got.PhysicalWidth);
    }
}
