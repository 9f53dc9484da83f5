#pragma once
// The report of docs/first-report.md: orders by region, a group per region
// (its name above, its total below), "Page n of m" in the page footer and a
// grand total. It reads the fields Region, OrderNo, OrderDate, Customer and
// Amount of any data source whose rows come sorted by Region.
#include <kivreporter/platform/data/DB.h>
#include <kivreporter/platform/vcl/Forms.h>
#include <kivreporter/report/ZeqRep.h>

#include <QString>

// Builds the report on Form, which owns every part of it (freeing the form
// frees the report), and returns its page.
kiv::TZeqGrouppage* BuildOrdersReport(kiv::TForm* form, kiv::TDataSource* source);

// Runs the page's report into the page file KivFile and prints that into
// PdfFile: 0 when done. Both replace the earlier files only then; otherwise
// each problem is written once on stderr and the result is 1.
int RunOrdersReport(kiv::TZeqGrouppage* page, const QString& kivFile, const QString& pdfFile);
