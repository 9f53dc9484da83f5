#pragma once
// What keeps a report from running, found before it runs: the problems of
// the data it reads, in the same words as the run's own problems
// (TZeqReport::RunProblems), so that a program tells each cause one way.
#include <QStringList>
#include <vector>

namespace kiv {
class TDataSet;
class TZeqReport;
} // namespace kiv

namespace kiv::examples {

// Every problem of the data Report reads, each once, in the order met:
//   "Data set D has no database" (or "... has no CSV file"),
//   "Data set D: WHY" for one that cannot give its fields,
//   "Variable V reads the field F, which data set D does not have",
//   "Total T adds up V, which reads F of data set D: text, not numbers".
// Empty when the report can run. The data sets are those of its pages, of
// their database variables and of their sub-data bands.
QStringList ReportDataProblems(TZeqReport* report);
// Those data sets, in the order the report meets them.
std::vector<TDataSet*> ReportDataSets(TZeqReport* report);

} // namespace kiv::examples
