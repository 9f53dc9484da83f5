#pragma once
// Running a report into files, as the example programs do it: any problem
// of the run (the report's RunProblems) fails it, and a failed run leaves the
// earlier file as it was.
#include "platform/rtl/Exceptions.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kiv {
class TZeqPage;
class TZeqReport;
} // namespace kiv

namespace kiv::examples {

// A run that went wrong: its problems, each once; the message holds them
// one a line.
class ERunProblems : public Exception {
public:
    explicit ERunProblems(const QStringList& problems);
    const QStringList& Problems() const { return FProblems; }

private:
    QStringList FProblems;
};

// Runs Report with Page writing its page file (or, with Rtf, its RTF
// document) to Target. Raises ERunProblems when the run had any problem.
// With a Pdf, the pages are also printed into it on the built-in PDF-file
// printer, each as soon as the run has recorded it.
void RunReportToFile(TZeqReport* report, TZeqPage* page, const QString& target, bool rtf, const QString& pdf = {});
// The same for a report of several pages, each with its own target and
// (when Pdfs has a name at its place) its own PDF.
void RunReportToFiles(TZeqReport* report, const std::vector<std::pair<TZeqPage*, QString>>& targets, bool rtf,
                      const QStringList& pdfs = {});

// One line on stderr per problem of Error ("program: text"), or its
// message on one line.
void PrintError(const char* program, const Exception& error);

// Prints a page file on the built-in PDF-file printer into Pdf.
void PrintToPdf(const QString& kivFile, const QString& pdf);

} // namespace kiv::examples
