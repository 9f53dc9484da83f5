// The print loop: page ranges, copies and collation, per-page orientation,
// stop and abort, duplex jobs, errors; on the PDF-file printer and on the
// local CUPS queue, checked with pdfinfo and pdftotext.
#include "PlaybackTestUtil.h"

#include "output/KivFollow.h"
#include "output/KivPSet.h"
#include "output/KivUtil.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <QUuid>
#include "support/PrinterTestSupport.h"
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

struct PageSpec {
    int orientation = 1;
    int duplex = 1;
    int copies = 0; // 0: not stored
};

// A page file whose page N shows the text "Page N" and carries its own setup.
// OnPage is the job's OnPageRecorded.
std::unique_ptr<TKivKivFile> Pages(const std::vector<PageSpec>& specs, int copies = 1, bool collate = true,
                                   const QString& description = QStringLiteral("print loop"),
                                   const std::function<void(TKivKivFile&)>& onPage = {})
{
    TKivOutput job;
    job.OnPageRecorded = onPage;
    job.SetDestination(kdKivFile);
    job.SetDescription(description);
    TKivPrinterSetup& s = job.KivPrinterSetup();
    s.SetCopies(copies);
    s.SetCollatedCopies(collate);
    for (size_t i = 0; i < specs.size(); ++i) {
        s.SetOrientation(specs[i].orientation);
        s.SetDuplex(specs[i].duplex);
        if (specs[i].copies > 0)
            s.SetCopies(specs[i].copies);
        if (i == 0)
            job.BeginDoc();
        else
            job.NewPage();
        TFont f;
        f.SetName(QStringLiteral("Arial"));
        f.SetSize(20);
        job.KivCanvas().SetFont(f);
        job.KivCanvas().Textout(96, 96, QStringLiteral("Page %1").arg(i + 1));
    }
    job.EndDoc();
    std::unique_ptr<TKivKivFile> file(job.KivFile());
    job.SetKivFile(nullptr);
    return file;
}

std::vector<PageSpec> Portrait(int n) { return std::vector<PageSpec>(size_t(n)); }

// The page numbers that pdftotext finds, page by page.
QStringList PageNumbers(const QString& pdf)
{
    QStringList out;
    static const QRegularExpression re(QStringLiteral("Page (\\d+)"));
    for (const QString& text : PdfPageTexts(pdf)) {
        const auto m = re.match(text);
        out << (m.hasMatch() ? m.captured(1) : QStringLiteral("?"));
    }
    return out;
}

// The orientation each page is laid out in, P or L: a landscape sheet, or
// a portrait sheet whose text runs along its long side (a printer lays a
// landscape page rotated onto its paper).
QString Orientations(const QString& pdf)
{
    QString out;
    const std::vector<PdfPage> pages = PdfPages(pdf);
    const std::vector<bool> vertical = PdfTextRunsVertically(pdf);
    for (size_t i = 0; i < pages.size(); ++i) {
        const bool turned = i < vertical.size() && vertical[i];
        out += pages[i].landscape() != turned ? QLatin1Char('L') : QLatin1Char('P');
    }
    return out;
}

// Sheet sizes in whole points, "WxH" per page.
QStringList Sheets(const QString& pdf)
{
    QStringList out;
    for (const PdfPage& p : PdfPages(pdf))
        out << QStringLiteral("%1x%2").arg(qRound(p.width)).arg(qRound(p.height));
    return out;
}

// The sheet a page setup asks for, in whole points.
QString SheetOf(TKivKivFile& file, int page)
{
    TKivPrinterSetup s;
    s.Assign(file.KivPrinterSetup());
    file.GetPagePrinterInfo(s, page);
    const int w = qRound(s.Width() * 72), l = qRound(s.Length() * 72);
    return s.Orientation() == 2 ? QStringLiteral("%1x%2").arg(l).arg(w) : QStringLiteral("%1x%2").arg(w).arg(l);
}

// Leaves the printer object as it found it; prints to the PDF-file printer
// into a fresh directory and counts the documents that end.
class PrintLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        TPrinter& p = Printer();
        FIndex = p.PrinterIndex();
        FPdfFile = p.OutputFileName(TPrinter::PdfPrinterName());
        FDocumentEnd = p.OnDocumentEnd;
        p.OnDocumentEnd = [this] {
            ++documents;
            if (onDocumentEnd)
                onDocumentEnd();
            if (FDocumentEnd)
                FDocumentEnd();
        };
        KivClearPrinterInfoCache();
        Select(TPrinter::PdfPrinterName());
        pdf = dir.file(QStringLiteral("out.pdf"));
        p.SetOutputFileName(TPrinter::PdfPrinterName(), pdf);
    }
    void TearDown() override
    {
        TPrinter& p = Printer();
        if (p.Printing())
            p.Abort();
        p.OnDocumentEnd = FDocumentEnd;
        for (const QString& name : p.Printers())
            p.SetPrinter(name, QString(), QString(), nullptr);
        p.SetPrinterIndex(FIndex);
        p.SetOutputFileName(TPrinter::PdfPrinterName(), FPdfFile);
        p.SetJobOptions({});
        DuplexNewJob = false;
        KivClearPrinterInfoCache();
    }
    void Select(const QString& name)
    {
        const int index = int(Printer().Printers().indexOf(name));
        ASSERT_GE(index, 0) << name.toStdString();
        Printer().SetPrinterIndex(index);
        Printer().SetPrinter(name, QString(), QString(), nullptr);
        KivClearPrinterInfoCache();
    }

    TestDir dir;
    QString pdf;
    int documents = 0;
    std::function<void()> onDocumentEnd;

private:
    int FIndex = -1;
    QString FPdfFile;
    std::function<void()> FDocumentEnd;
};

} // namespace

TEST_F(PrintLoop, CollatedCopiesKeepEachPagesOrientation)
{
    auto file = Pages({{1}, {2}, {1}}, 2, true);
    TKivPrinter printer;
    file->SendPages(printer, 1, 3);
    EXPECT_TRUE(printer.ExceptionText().isEmpty()) << printer.ExceptionText().toStdString();
    EXPECT_EQ(documents, 1);
    EXPECT_EQ(PageNumbers(pdf), (QStringList{"1", "2", "3", "1", "2", "3"}));
    EXPECT_EQ(Orientations(pdf), QStringLiteral("PLPPLP"));
    const QStringList sheets = {SheetOf(*file, 1), SheetOf(*file, 2), SheetOf(*file, 3)};
    EXPECT_EQ(Sheets(pdf), sheets + sheets);
    EXPECT_NE(sheets[0], sheets[1]);
}

TEST_F(PrintLoop, UncollatedCopiesRepeatEachPage)
{
    auto file = Pages({{1}, {2}, {1}, {2}}, 3, false);
    TKivPrinter printer;
    file->SendPages(printer, 2, 4);
    EXPECT_EQ(PageNumbers(pdf), (QStringList{"2", "2", "2", "3", "3", "3", "4", "4", "4"}));
    EXPECT_EQ(Orientations(pdf), QStringLiteral("LLLPPPLLL"));
}

TEST_F(PrintLoop, APagesOwnCopiesCarryOnToTheFollowingPages)
{
    std::vector<PageSpec> specs = Portrait(4);
    specs[2].copies = 2;
    auto file = Pages(specs, 1, false);
    TKivPrinter printer;
    file->SendPages(printer, 1, 4);
    EXPECT_EQ(PageNumbers(pdf), (QStringList{"1", "2", "3", "3", "4", "4"}));
}

TEST_F(PrintLoop, ACommandLineCopyCountReplacesTheStoredOne)
{
    auto file = Pages(Portrait(2), 3, true);
    TKivPrinter printer;
    printer.SetCopies(2);
    file->SendPages(printer, 1, 2);
    EXPECT_EQ(PageNumbers(pdf), (QStringList{"1", "2", "1", "2"}));
}

TEST_F(PrintLoop, RangeIsClampedAndASinglePageIsClampedToTheFile)
{
    auto file = Pages(Portrait(5));
    {
        TKivPrinter printer;
        file->SendPage(printer, 9);
        EXPECT_EQ(PageNumbers(pdf), QStringList{"5"});
    }
    {
        TKivPrinter printer;
        file->SendPages(printer, -3, 2);
        EXPECT_EQ(PageNumbers(pdf), (QStringList{"1", "2"}));
    }
    {
        // nothing to print: no job, no status
        const int before = documents;
        TKivPrinter printer;
        int statuses = 0;
        printer.OnStatus = [&](TPersistent*) { ++statuses; };
        file->SendPages(printer, 4, 3);
        EXPECT_EQ(documents, before);
        EXPECT_EQ(statuses, 0);
    }
}

TEST_F(PrintLoop, StopKeepsThePrintedPagesAndAbortDropsTheJob)
{
    auto file = Pages(Portrait(5));
    {
        TKivPrinter printer;
        QList<int> seen;
        printer.OnStatus = [&](TPersistent*) {
            seen << printer.PageNumber();
            if (printer.PageNumber() == 3)
                printer.SetStopPrinting(true);
        };
        file->SendPages(printer, 1, 5);
        // before the job, before every page, after the job
        EXPECT_EQ(seen, (QList<int>{1, 1, 2, 3, 4, 5, 5}));
        EXPECT_EQ(PageNumbers(pdf), (QStringList{"1", "2"}));
    }
    {
        QFile::remove(pdf);
        QFile earlier(pdf);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        TKivPrinter printer;
        printer.OnStatus = [&](TPersistent*) {
            if (printer.PageNumber() == 3)
                printer.SetAbortPrinting(true);
        };
        file->SendPages(printer, 1, 5);
        EXPECT_FALSE(Printer().Printing());
        QFile kept(pdf);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
    }
}

TEST_F(PrintLoop, APlaybackErrorAbortsTheDocumentAndTheNextJobPrints)
{
    TKivKivFile bad;
    bad.BeginDoc();
    bad.Textout(10, 10, QStringLiteral("Page 1"));
    bad.NewPage();
    bad.WriteType(krSelectObject);
    bad.WriteSmallInt(77); // no such object
    bad.EndDoc();
    {
        TKivPrinter printer;
        EXPECT_THROW(bad.SendPages(printer, 1, 2), EListError);
    }
    EXPECT_FALSE(Printer().Printing());
    EXPECT_FALSE(QFile::exists(pdf));

    auto good = Pages(Portrait(2));
    TKivPrinter printer;
    good->SendPages(printer, 1, 2);
    EXPECT_EQ(PageNumbers(pdf), (QStringList{"1", "2"}));
}

TEST_F(PrintLoop, AnErrorOfTheStatusHandlerAbortsTheDocument)
{
    auto file = Pages(Portrait(3));
    TKivPrinter printer;
    printer.OnStatus = [&](TPersistent*) {
        if (printer.PageNumber() == 2 && Printer().Printing())
            throw Exception(QStringLiteral("status window gone"));
    };
    EXPECT_THROW(file->SendPages(printer, 1, 3), Exception);
    EXPECT_FALSE(Printer().Printing());
}

TEST_F(PrintLoop, AnUnknownRecordEndsItsPageAndTheOthersPrint)
{
    TKivKivFile f;
    f.SetDescription(QStringLiteral("unknown record"));
    f.BeginDoc();
    f.Textout(96, 96, QStringLiteral("Page 1"));
    f.NewPage();
    f.Textout(96, 96, QStringLiteral("Page 2"));
    f.WriteType(4711);
    f.Textout(96, 300, QStringLiteral("lost"));
    f.NewPage();
    f.Textout(96, 96, QStringLiteral("Page 3"));
    f.EndDoc();
    CatchAppExceptions errors;
    TKivPrinter printer;
    f.SendPages(printer, 1, 3);
    EXPECT_EQ(PageNumbers(pdf), (QStringList{"1", "2", "3"}));
    EXPECT_FALSE(PdfPageTexts(pdf).join(QString()).contains(QStringLiteral("lost")));
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_TRUE(errors.messages[0].contains(QStringLiteral("4711")));
}

TEST_F(PrintLoop, PrintingLeavesTheDocumentsSetupAndZoomAlone)
{
    auto file = Pages({{1}, {2}}, 2, true);
    file->SetHorzScale(50);
    file->SetVertScale(75);
    TMemoryStream before;
    file->SaveToStream(before);
    TKivPrinter printer;
    file->SendPages(printer, 1, 2);
    TMemoryStream after;
    file->SaveToStream(after);
    ASSERT_EQ(before.Size(), after.Size());
    EXPECT_EQ(std::memcmp(before.Memory(), after.Memory(), size_t(before.Size())), 0);
    EXPECT_EQ(file->HorzScale(), 50);
    EXPECT_EQ(file->VertScale(), 75);
    EXPECT_FALSE(file->SetOrigin());
}

TEST_F(PrintLoop, DuplexChangesStartNewJobsOnlyWhenAsked)
{
    const std::vector<PageSpec> specs = {{1, 2}, {1, 2}, {1, 2}, {1, 1}, {1, 1}};
    auto file = Pages(specs);
    {
        TKivPrinter printer;
        file->SendPages(printer, 1, 5);
        EXPECT_EQ(documents, 1);
        EXPECT_EQ(PageNumbers(pdf), (QStringList{"1", "2", "3", "4", "5"}));
    }
    documents = 0;
    DuplexNewJob = true;
    TKivPrinter printer;
    file->SendPages(printer, 1, 5);
    EXPECT_EQ(documents, 2);
    // a file printer's second job replaces the first one's file
    EXPECT_EQ(PageNumbers(pdf), (QStringList{"4", "5"}));
}

TEST_F(PrintLoop, PrinterSettingsHoldForEveryJobWhenStoredOnesAreIgnored)
{
    // stored: landscape pages whose duplex changes
    auto file = Pages({{2, 2}, {2, 2}, {2, 1}});
    // the printer's own settings: its defaults, portrait
    Select(TPrinter::PdfPrinterName());
    DuplexNewJob = true;
    TKivPrinter printer;
    printer.SetIgnorePrinterSettings(true);
    file->SendPages(printer, 1, 3);
    EXPECT_EQ(documents, 1);
    EXPECT_EQ(PageNumbers(pdf), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Orientations(pdf), QStringLiteral("PPP"));
}

TEST_F(PrintLoop, AFailedDocumentEndArrivesAsExceptionText)
{
    const QString sub = dir.file(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(sub));
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), QDir(sub).filePath(QStringLiteral("x.pdf")));
    auto file = Pages(Portrait(2));
    TKivPrinter printer;
    printer.OnStatus = [&](TPersistent*) {
        if (printer.PageNumber() == 2)
            QDir(sub).removeRecursively();
    };
    file->SendPages(printer, 1, 2);
    EXPECT_FALSE(printer.ExceptionText().isEmpty());
    EXPECT_FALSE(Printer().Printing());
}

TEST_F(PrintLoop, AJobUsedAgainReportsOnlyItsOwnError)
{
    const QString sub = dir.file(QStringLiteral("gone"));
    TKivOutput job;
    job.SetDestination(kdPrinter);
    const auto print = [&](const QString& target, bool removeFirst) {
        Printer().SetOutputFileName(TPrinter::PdfPrinterName(), target);
        job.BeginDoc();
        job.KivCanvas().Textout(96, 96, QStringLiteral("Page 1"));
        if (removeFirst)
            QDir(sub).removeRecursively();
        job.EndDoc();
    };
    ASSERT_TRUE(QDir().mkpath(sub));
    print(QDir(sub).filePath(QStringLiteral("x.pdf")), true);
    ASSERT_FALSE(job.ExceptionText().isEmpty());
    print(pdf, false);
    EXPECT_TRUE(job.ExceptionText().isEmpty()) << job.ExceptionText().toStdString();
    EXPECT_EQ(PageNumbers(pdf), QStringList{QStringLiteral("1")});
}

// ---- Printing a page file while it is recorded

namespace {

// A PDF-file printer of the test's own, printing into Pdf.
struct OwnPdfPrinter {
    explicit OwnPdfPrinter(const QString& pdf)
    {
        InstallPrinterDC(printer);
        printer.SelectPrinter(TPrinter::PdfPrinterName());
        printer.SetOutputFileName(TPrinter::PdfPrinterName(), pdf);
    }
    TPrinter printer;
};

int16_t ProcessOrientation()
{
    QString device, driver, port;
    TDeviceMode* mode = nullptr;
    Printer().GetPrinter(device, driver, port, mode);
    return mode ? mode->dmOrientation : 0;
}

} // namespace

// Each page is printed once it is complete, on the follower's own printer:
// the process-wide printer is never printing and goes through the settings
// the recording gives it, as without a follower. The PDF has the pages,
// orientations and sheets that the print loop gives the finished file;
// collated copies, which go round every page, are printed once the
// recording ends, and no document is begun before.
TEST_F(PrintLoop, AFollowingPrintPrintsEachPageOnceRecordedAsTheLoopWould)
{
    struct Case {
        const char* name;
        std::vector<PageSpec> specs;
        int copies;
        bool collate;
        bool follows;
    };
    const Case cases[] = {
        {"mixed orientations", {{2}, {1}, {2}, {1}, {1}}, 1, true, true},
        {"one page", {{2}}, 1, true, true},
        {"uncollated copies, a page with its own", {{1}, {2, 1, 3}, {1}}, 2, false, true},
        {"collated copies", {{2}, {1}, {2}}, 2, true, false},
    };
    // the process-wide printer's orientation at each page of a recording
    // that starts on a landscape printer
    auto record = [&](const Case& c, const std::function<void(TKivKivFile&)>& follow, std::vector<int>& orientations) {
        TKivPrinterSetup landscape;
        landscape.SetOrientation(2);
        landscape.SetData();
        return Pages(c.specs, c.copies, c.collate, QStringLiteral("followed"), [&](TKivKivFile& f) {
            if (follow)
                follow(f);
            orientations.push_back(ProcessOrientation() * (Printer().Printing() ? -1 : 1));
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> alone;
        record(c, {}, alone);
        const QString followed = dir.file(QStringLiteral("followed.pdf"));
        OwnPdfPrinter own(followed);
        TKivFollowingPrint follow(own.printer);
        std::vector<int> printedWhenBegun;  // pages begun on the own printer when page N began
        std::vector<int> withFollower;
        auto file = record(
            c,
            [&](TKivKivFile& f) {
                follow.PageRecorded(f);
                // -1: a document was begun and dropped
                if (f.Running())
                    printedWhenBegun.push_back(own.printer.Printing() ? own.printer.PageNumber()
                                               : own.printer.Aborted() ? -1
                                                                       : 0);
            },
            withFollower);
        EXPECT_TRUE(follow.Finish());
        EXPECT_EQ(withFollower, alone);
        EXPECT_FALSE(own.printer.Printing());
        for (size_t i = 0; i < printedWhenBegun.size(); ++i)
            if (c.follows)
                EXPECT_GE(printedWhenBegun[i], int(i) + 1) << "when page " << i + 2 << " began";
            else
                EXPECT_EQ(printedWhenBegun[i], 0);
        TKivPrinter printer;
        file->SendPages(printer, 1, file->PageCount());
        ASSERT_TRUE(printer.ExceptionText().isEmpty());
        EXPECT_EQ(PageNumbers(followed), PageNumbers(pdf));
        EXPECT_EQ(Orientations(followed), Orientations(pdf));
        EXPECT_EQ(Sheets(followed), Sheets(pdf));
        EXPECT_GE(PageNumbers(followed).size(), qsizetype(c.specs.size()));
    }
}

// A recording that is aborted leaves no PDF (an earlier file stays); a
// printer that fails does not stop the recording, and Finish raises the
// failure.
TEST_F(PrintLoop, AFollowingPrintOfAnAbortedRecordingOrOnAFailingPrinterWritesNothing)
{
    const QString kept = dir.file(QStringLiteral("kept.pdf"));
    {
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    OwnPdfPrinter own(kept);
    TKivFollowingPrint follow(own.printer);
    TKivOutput job;
    job.OnPageRecorded = [&](TKivKivFile& f) { follow.PageRecorded(f); };
    job.SetDestination(kdKivFile);
    job.BeginDoc();
    for (int page = 2; page <= 3; ++page)
        job.NewPage();
    EXPECT_TRUE(own.printer.Printing());
    job.Abort();
    delete job.KivFile();
    job.SetKivFile(nullptr);
    EXPECT_FALSE(follow.Finish());
    EXPECT_FALSE(own.printer.Printing());
    QFile old(kept);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));

    const QString nowhere = dir.file(QStringLiteral("no-such-folder/out.pdf"));
    OwnPdfPrinter failing(nowhere);
    TKivFollowingPrint broken(failing.printer);
    auto file = Pages(Portrait(3), 1, true, QStringLiteral("failing"), [&](TKivKivFile& f) { broken.PageRecorded(f); });
    EXPECT_EQ(file->PageCount(), 3);
    EXPECT_THROW(broken.Finish(), EPrinter);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_FALSE(failing.printer.Printing());
}

// ---- The printer through the CUPS queue

namespace {


// Where cups-pdf puts the files of the user running the tests: its "Out"
// setting, ${HOME} standing for the user's home directory.
QStringList CupsPdfFolders()
{
    QStringList folders;
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : conf.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1String("Out ")) || line.startsWith(QLatin1String("AnonDirName "))) {
                QString path = line.section(QLatin1Char(' '), 1).trimmed();
                path.replace(QLatin1String("${HOME}"), QDir::homePath());
                path.replace(QLatin1String("${USER}"), qEnvironmentVariable("USER", QStringLiteral("root")));
                folders << path;
            }
        }
    }
    folders << QDir::home().filePath(QStringLiteral("PDF")) << QStringLiteral("/var/spool/cups-pdf/ANONYMOUS");
    folders.removeDuplicates();
    return folders;
}

// The queue's jobs not yet done up to job JobId (held ones too, and other
// users'), or -1 when the scheduler does not tell.
int JobsUpTo(int jobId)
{
    int rc = 0;
    const QString out = kivtest::RunProgram(QStringLiteral("lpstat"), {QStringLiteral("-o"), kivtest::kQueue}, &rc);
    if (rc != 0)
        return -1;
    const QRegularExpression job(QStringLiteral("^%1-(\\d+)\\s").arg(kivtest::kQueue), QRegularExpression::MultilineOption);
    int count = 0;
    for (auto it = job.globalMatch(out); it.hasNext();)
        count += it.next().captured(1).toInt() <= jobId ? 1 : 0;
    return count;
}

// A job's PDF from cups-pdf, or why there is none.
struct TCupsPdf {
    QString File;
    std::string Failure;
};

// The job's PDF, once the scheduler reports the job done. The queue
// converts one job at a time, everyone's: the wait gives each job up to
// ours a minute, and fails when a minute passes and the queue finishes none.
TCupsPdf WaitForCupsPdf(int jobId, const QString& token)
{
    constexpr std::chrono::seconds perJob(60);
    int ahead = std::max(JobsUpTo(jobId), 1);
    QDeadlineTimer deadline(perJob * ahead);
    QDeadlineTimer recount(1000);
    QElapsedTimer waited;
    waited.start();
    QString state;
    for (;;) {
        for (const auto& [name, value] : TPrinter::QueueJobAttributes(jobId))
            if (name == QLatin1String("job-state"))
                state = value;
        if (state == QLatin1String("completed") || state == QLatin1String("aborted") ||
            state == QLatin1String("canceled"))
            break;
        if (deadline.hasExpired())
            return {QString(), QStringLiteral("job %1 is %2 after %3 s: %4 of the queue's jobs up to it are not done, "
                                              "and the queue took more than %5 s for one")
                                   .arg(jobId)
                                   .arg(state.isEmpty() ? QStringLiteral("unknown to the scheduler") : state)
                                   .arg(waited.elapsed() / 1000)
                                   .arg(ahead)
                                   .arg(perJob.count())
                                   .toStdString()};
        if (recount.hasExpired()) {
            // The queue moves on: the jobs left have their time again.
            const int left = JobsUpTo(jobId);
            if (left >= 0 && left < ahead) {
                ahead = std::max(left, 1);
                deadline = std::max(deadline, QDeadlineTimer(perJob * ahead));
            }
            recount = QDeadlineTimer(1000);
        }
        QThread::msleep(100);
    }
    if (state != QLatin1String("completed"))
        return {QString(), QStringLiteral("job %1 ended %2").arg(jobId).arg(state).toStdString()};
    // (cups-pdf has written the file when its job is done.)
    const QDeadlineTimer written(10000);
    do {
        for (const QString& folder : CupsPdfFolders()) {
            for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
                if (f.fileName().contains(token))
                    return {f.absoluteFilePath(), std::string()};
        }
        QThread::msleep(100);
    } while (!written.hasExpired());
    return {QString(), QStringLiteral("job %1 is done, but no PDF named *%2* is in %3")
                           .arg(jobId)
                           .arg(token, CupsPdfFolders().join(QStringLiteral(", ")))
                           .toStdString()};
}

} // namespace

TEST_F(PrintLoop, CollatedCopiesWithMixedOrientationsOnTheCupsQueue)
{
    KIV_REQUIRE_CUPS();
    Select(kivtest::kQueue);
    // cups-pdf makes its PDF from PostScript; converted by poppler or
    // ghostscript the embedded fonts lose their text, converted by cairo
    // they keep it, so that pdftotext can read the pages back
    Printer().SetJobOptions({{QStringLiteral("pdftops-renderer"), QStringLiteral("pdftocairo")}});
    const QString token = QStringLiteral("kivloop") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    auto file = Pages({{1}, {2}, {1}}, 2, true, token);
    TKivPrinter printer;
    file->SendPages(printer, 1, 3);
    ASSERT_TRUE(printer.ExceptionText().isEmpty()) << printer.ExceptionText().toStdString();
    const int job = Printer().LastJobId();
    ASSERT_GT(job, 0);
    const TCupsPdf printed = WaitForCupsPdf(job, token);
    ASSERT_FALSE(printed.File.isEmpty()) << "no PDF of job " << job << ": " << printed.Failure;
    const QString out = printed.File;
    EXPECT_EQ(PageNumbers(out), (QStringList{"1", "2", "3", "1", "2", "3"}));
    EXPECT_EQ(Orientations(out), QStringLiteral("PLPPLP"));
    // the queue prints every page on the job's paper, the first page's
    EXPECT_EQ(Sheets(out), QStringList(6, SheetOf(*file, 1)));
    if (!HasFailure())
        QFile::remove(out);
}

// ---- Sources and targets

TEST(PageTargets, TheFilerChecksTheSignatureAndHoldsOneFile)
{
    auto file = Pages(Portrait(3));
    TMemoryStream bytes;
    bytes.WriteBuffer("junk", 4); // the file starts where the filer is asked to read
    file->SaveToStream(bytes);
    TKivFiler filer;
    bytes.SetPosition(4);
    filer.LoadFromStream(bytes);
    ASSERT_NE(filer.KivFile(), nullptr);
    TKivFile* held = filer.KivFile();
    EXPECT_EQ(held->PageCount(), 3);

    TMemoryStream wrong;
    wrong.WriteBuffer("KIV\x01\x02\x03\x04 and more bytes", 22);
    wrong.SetPosition(0);
    try {
        filer.LoadFromStream(wrong);
        ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ERROR: not an KIV file"));
    }
    EXPECT_EQ(filer.KivFile(), held);

    // a file that fails after its signature leaves the filer empty
    TMemoryStream cut;
    cut.WriteBuffer(bytes.Memory() + 4, 40);
    cut.SetPosition(0);
    EXPECT_THROW(filer.LoadFromStream(cut), Exception);
    EXPECT_EQ(filer.KivFile(), nullptr);

    // taking the file over
    auto own = std::make_unique<TKivKivFile>();
    filer.SetKivFile(own.get());
    filer.SetKivFile(nullptr);
    EXPECT_EQ(filer.KivFile(), nullptr);
}

TEST(PageTargets, ADeviceContextTargetPlaysTheClampedPage)
{
    auto file = Pages(Portrait(3));
    TKivFiler filer;
    filer.SetKivFile(file.release());
    RecordingDC device(96);
    TKivDeviceContext target;
    target.SetDC(device.dc);
    filer.SendPage(target, 7);
    const auto texts = device.Calls("TextOutW");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text, QStringLiteral("Page 3"));
}

TEST_F(PrintLoop, KivFilePrintPrintsAFileFromDiskAndReportsFailures)
{
    auto file = Pages({{1}, {2}});
    const QString kiv = dir.file(QStringLiteral("two.kiv"));
    file->SaveToFile(kiv);
    KivFilePrint(kiv);
    EXPECT_EQ(PageNumbers(pdf), (QStringList{"1", "2"}));
    EXPECT_EQ(Orientations(pdf), QStringLiteral("PL"));

    QFile junk(dir.file(QStringLiteral("junk.kiv")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a page file at all");
    junk.close();
    try {
        KivFilePrint(junk.fileName());
        ADD_FAILURE() << "printed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), junk.fileName() + QStringLiteral(": ERROR: not an KIV file"));
    }

    // the file cannot be written when the document ends
    const QString sub = dir.file(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(sub));
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), QDir(sub).filePath(QStringLiteral("x.pdf")));
    onDocumentEnd = [&] { QDir(sub).removeRecursively(); };
    EXPECT_THROW(KivFilePrint(kiv), EPrinter);
    EXPECT_FALSE(Printer().Printing());
}

TEST_F(PrintLoop, PrintingARunningRecordingKeepsItsDescription)
{
    TKivKivFile f;
    f.SetDescription(QStringLiteral("Quarterly figures"));
    f.BeginDoc();
    f.Textout(96, 96, QStringLiteral("Page 1"));
    f.NewPage();
    f.Textout(96, 96, QStringLiteral("Page 2"));
    TKivPrinter printer;
    f.SendPages(printer, 1, 5); // only the complete page
    f.EndDoc();
    EXPECT_EQ(PageNumbers(pdf), QStringList{"1"});
    EXPECT_EQ(f.Description(), QStringLiteral("Quarterly figures"));
    EXPECT_TRUE(kivtest::Run(QStringLiteral("pdfinfo"), {pdf}).out.contains(QStringLiteral("Quarterly figures")));
    TMemoryStream saved;
    f.SaveToStream(saved);
    saved.SetPosition(0);
    TKivKivFile loaded;
    loaded.LoadFromStream(saved);
    EXPECT_EQ(loaded.Description(), QStringLiteral("Quarterly figures"));
}

// A queue puts every page of a job on the job's paper: pages on four papers
// go as four jobs, each on its own paper.
TEST_F(PrintLoop, EachPagePrintsOnItsOwnPaperOnTheCupsQueue)
{
    KIV_REQUIRE_CUPS();
    Select(kivtest::kQueue);
    const QString token = QStringLiteral("kivpaper") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const struct {
        int code;
        double width, length;  // inches, for the user's size
        QSizeF points;
    } papers[] = {
        {DMPAPER_A4, 0, 0, {595.3, 841.9}},
        {DMPAPER_LETTER, 0, 0, {612, 792}},
        {DMPAPER_A5, 0, 0, {419.5, 595.3}},
        {256, 5, 7, {360, 504}},
    };
    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.SetDescription(token);
    TKivPrinterSetup& s = job.KivPrinterSetup();
    for (size_t i = 0; i < std::size(papers); ++i) {
        s.SetPaperSize(papers[i].code);
        if (papers[i].code == 256) {
            s.SetWidth(papers[i].width);
            s.SetLength(papers[i].length);
        }
        if (i == 0)
            job.BeginDoc();
        else
            job.NewPage();
        job.KivCanvas().Textout(96, 96, QStringLiteral("Page %1").arg(i + 1));
    }
    job.EndDoc();
    std::unique_ptr<TKivKivFile> file(job.KivFile());
    job.SetKivFile(nullptr);
    TKivPrinter printer;
    file->SendPages(printer, 1, 4);
    ASSERT_TRUE(printer.ExceptionText().isEmpty()) << printer.ExceptionText().toStdString();
    const int last = Printer().LastJobId();
    ASSERT_GT(last, 0);
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        // one job per page here, the last one waited for first
        const TCupsPdf printed = WaitForCupsPdf(last, token + QStringLiteral("__pages_%1-%1").arg(page));
        ASSERT_FALSE(printed.File.isEmpty()) << "no PDF of page " << page << ": " << printed.Failure;
        const QString out = printed.File;
        const std::vector<QSizeF> sizes = kivtest::PdfPageSizes(out);
        ASSERT_EQ(sizes.size(), 1u);
        const QSizeF want = papers[page - 1].points;
        EXPECT_NEAR(sizes[0].width(), want.width(), 2.0) << out.toStdString();
        EXPECT_NEAR(sizes[0].height(), want.height(), 2.0) << out.toStdString();
        if (!HasFailure())
            QFile::remove(out);
    }
}

// Every paper the queue lists, and standard papers it has no code for (a
// custom size of the standard one), prints at its size within a point: a
// paper code is the queue's paper of the code's size, never another of a
// like name.
TEST_F(PrintLoop, EveryPaperCodeTheQueueListsPrintsAtItsSizeOnTheCupsQueue)
{
    KIV_REQUIRE_CUPS();
    Select(kivtest::kQueue);
    const TPrinterCapabilities caps = Printer().DeviceCapabilities(kivtest::kQueue);
    ASSERT_TRUE(caps.Valid);
    // the code and its size in points, portrait
    std::vector<std::pair<int, QSizeF>> papers;
    for (const TPrinterPaper& p : caps.Papers)
        if (p.Code != DMPAPER_USER)
            papers.emplace_back(p.Code, QSizeF(p.Width, p.Length) * (72.0 / 254.0));
    // C, D and E sheets, tabloid extra and B4 as the standards give them
    const std::pair<int, QSizeF> standard[] = {{24, {17 * 72, 22 * 72}},
                                               {25, {22 * 72, 34 * 72}},
                                               {26, {34 * 72, 44 * 72}},
                                               {52, {11.69 * 72, 18 * 72}},
                                               {12, {250 * 72 / 25.4, 354 * 72 / 25.4}}};
    for (const auto& [code, size] : standard) {
        const int wanted = code;
        const auto listed = std::find_if(papers.begin(), papers.end(), [&](const auto& p) { return p.first == wanted; });
        if (listed == papers.end())
            papers.emplace_back(code, size);
        else
            EXPECT_NEAR(listed->second.width(), size.width(), 1.0) << "the queue's paper " << code;
    }
    const QString token = QStringLiteral("kivcodes") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.SetDescription(token);
    TKivPrinterSetup& s = job.KivPrinterSetup();
    for (size_t i = 0; i < papers.size(); ++i) {
        s.SetPaperSize(papers[i].first);
        s.SetOrientation(1);
        if (i == 0)
            job.BeginDoc();
        else
            job.NewPage();
        job.KivCanvas().Textout(96, 96, QStringLiteral("Paper %1").arg(papers[i].first));
    }
    job.EndDoc();
    std::unique_ptr<TKivKivFile> file(job.KivFile());
    job.SetKivFile(nullptr);
    TKivPrinter printer;
    file->SendPages(printer, 1, int(papers.size()));
    ASSERT_TRUE(printer.ExceptionText().isEmpty()) << printer.ExceptionText().toStdString();
    const int last = Printer().LastJobId();
    ASSERT_GT(last, 0);
    for (size_t i = 0; i < papers.size(); ++i) {
        const auto& [code, want] = papers[i];
        SCOPED_TRACE(code);
        const int page = int(i + 1);
        const TCupsPdf printed = WaitForCupsPdf(last, token + QStringLiteral("__pages_%1-%1").arg(page));
        ASSERT_FALSE(printed.File.isEmpty()) << "no PDF of page " << page << ": " << printed.Failure;
        const QString out = printed.File;
        const std::vector<QSizeF> sizes = kivtest::PdfPageSizes(out);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].width(), want.width(), 1.0) << out.toStdString();
        EXPECT_NEAR(sizes[0].height(), want.height(), 1.0) << out.toStdString();
        if (!HasFailure())
            QFile::remove(out);
    }
}
