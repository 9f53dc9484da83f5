#pragma once
// Running a report into files, as the example programs do it: the first
// error a handler or the data raise fails the run, and a failed run leaves
// the earlier file as it was.
#include <QString>
#include <utility>
#include <vector>

namespace kiv {
class TZeqPage;
class TZeqReport;
} // namespace kiv

namespace kiv::examples {

// Runs Report with Page writing its page file (or, with Rtf, its RTF
// document) to Target. Raises kiv::Exception with the first error of the run.
void RunReportToFile(TZeqReport* report, TZeqPage* page, const QString& target, bool rtf);
// The same for a report of several pages, each with its own target.
void RunReportToFiles(TZeqReport* report, const std::vector<std::pair<TZeqPage*, QString>>& targets, bool rtf);

// Prints a page file on the built-in PDF-file printer into Pdf.
void PrintToPdf(const QString& kivFile, const QString& pdf);

} // namespace kiv::examples
