// Output files reach the system in large writes: a PDF of many pages takes
// a few dozen write calls, not one per object the PDF engine emits.
#include "output/KivOut.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "support/PrinterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// The process's write calls so far, or -1 where the system does not count them.
qint64 WriteCalls()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("syscw:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

class OutputBuffer : public PrinterFixture {};

} // namespace

TEST_F(OutputBuffer, APdfOfManyPagesIsWrittenInLargeBlocks)
{
    Select(TPrinter::PdfPrinterName());
    const QString pdf = QDir(PrinterTestDir()).filePath(QStringLiteral("buffered.pdf"));
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), pdf);
    const qint64 before = WriteCalls();
    if (before < 0)
        GTEST_SKIP() << "the system does not count write calls";
    TKivOutput job;
    job.SetDestination(kdPrinter);
    job.SetPdfAuthor(QStringLiteral("Author"));
    job.BeginDoc();
    for (int page = 1; page <= 120; ++page) {
        if (page > 1)
            job.NewPage();
        for (int line = 0; line < 40; ++line)
            job.KivCanvas().Textout(100, 100 + line * 60, QStringLiteral("Page %1, line %2").arg(page).arg(line));
    }
    job.EndDoc();
    ASSERT_TRUE(job.ExceptionText().isEmpty()) << job.ExceptionText().toStdString();
    const qint64 calls = WriteCalls() - before;
    const qint64 size = QFileInfo(pdf).size();
    ASSERT_GT(size, 64 * 1024);
    // one call per 64 KiB, and some for anything else the process writes
    // (the count is the whole process's: logging, font caches, the
    // sanitizers' own); unbuffered, the same PDF takes thousands
    EXPECT_LE(calls, size / (64 * 1024) + 100) << size << " bytes";
}
