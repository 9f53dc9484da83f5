#pragma once
// Helpers of the printer tests: the local CUPS scheduler, the queue's own
// option listing, PDF page sizes from pdfinfo, and a fixture that leaves the
// printer object as it found it.
#include "output/KivPSet.h"
#include "platform/vcl/Printers.h"
#include "support/ProgramRun.h"

#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace kivtest {

// The queue that scripts/cups-start.sh sets up.
inline const QString kQueue = QStringLiteral("KivPDF");

// Why no CUPS scheduler serves the tests, or an empty text when one
// answers. A scheduler that is there but busy (its socket takes no
// connection yet) is asked again for up to a minute; one that is not there
// is told at once.
QString CupsSchedulerAbsence();
// True when a CUPS scheduler answers (waited for as above).
bool CupsSchedulerAnswers();

// The value of a job attribute the scheduler reported, or an empty text.
QString Attribute(const QList<QPair<QString, QString>>& attrs, const QString& name);

// Skips the test, saying why, when no scheduler answers; fails it when one
// answers but the test queue is missing.
#define KIV_REQUIRE_CUPS()                                                              \
    do {                                                                                \
        if (const QString absence = kivtest::CupsSchedulerAbsence(); !absence.isEmpty()) \
            GTEST_SKIP() << absence.toStdString();                                      \
        ASSERT_TRUE(kiv::Printer().Printers().contains(kivtest::kQueue))                \
            << "the scheduler runs but has no queue " << kivtest::kQueue.toStdString(); \
    } while (0)

// What `lpoptions -p QUEUE -l` lists: option keyword to its choices (the
// default's mark removed) and the defaults.
struct TLpOptions {
    QMap<QString, QStringList> Choices;
    QMap<QString, QString> Defaults;
};
TLpOptions ReadLpOptions(const QString& queue);

// The UTF-8 text of a file; empty when it cannot be read.
QString ReadText(const QString& file);
// Writes Text into File as UTF-8, replacing what it held (a failure fails
// the test).
void WriteText(const QString& file, const QString& text);

// Runs a program; its standard output, or an empty text when it fails.
QString RunProgram(const QString& program, const QStringList& args, int* exitCode = nullptr);

// Page sizes in points, one per page, from pdfinfo.
std::vector<QSizeF> PdfPageSizes(const QString& file);

// A directory for the test's files, removed afterwards.
QString PrinterTestDir();

// Restores the printer object after a test: the current printer, every
// printer's device mode, the job options, the hooks and the capability cache.
class PrinterFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Selects a printer by name; fails the test when it is missing.
    void Select(const QString& name);
    kiv::TDeviceMode& Mode();
    QStringList FAddedPrinters;

private:
    int FIndex = -1;
    QString FPdfFile;
};

} // namespace kivtest
