#include "OrdersReport.h"

#include <kivreporter/output/KivUtil.h>
#include <kivreporter/platform/rtl/AtomicFile.h>
#include <kivreporter/platform/vcl/Printers.h>
#include <kivreporter/report/PSetup.h>
#include <kivreporter/report/ZeqCtrl.h>
#include <kivreporter/report/ZeqVar.h>

#include <cstdio>
#include <utility>

using namespace kiv;

namespace {

// A band with a level of its own: a band prints when its level updates.
TZeqBand* AddBand(TForm* form, TZeqPage* page, int height, bool header)
{
    auto level = new TZeqLevel(form);
    level->SetIsHeader(header);
    level->SetParent(page);
    auto band = new TZeqBand(form);
    band->SetParent(page);
    band->SetHeight(height);
    band->SetUpdateLevel(level);
    return band;
}

// A label at Left, Top in the report's pixels: fixed text, or a variable.
TZeqvarlabel* AddLabel(TForm* form, TZeqBand* band, int left, int top, int width, const QString& caption,
                       TZeqVar* variable = nullptr, TZeqHorizontalAlign align = laLeft)
{
    auto label = new TZeqvarlabel(form);
    label->SetParent(band);
    label->SetBounds(left, top, width, 18);
    label->SetCaption(caption);
    if (variable)
        label->SetVariable(variable);
    label->SetHorizontalAlign(align);
    return label;
}

// A variable fed by a field of the data source, read with every row; its
// name (AmountVar) is the one errors give.
TZeqDBVar* AddField(TForm* form, TZeqPage* page, TDataSource* source, const QString& field, TZeqLevel* rows)
{
    auto var = new TZeqDBVar(form);
    var->SetName(field + QStringLiteral("Var"));
    var->SetParent(page);
    var->SetDataSource(source);
    var->SetDataField(field);
    var->SetUpdateLevel(rows);
    return var;
}

// The total of Total since the band last printed: in a group footer the
// group's, in the report footer every row's.
void AddTotal(TForm* form, TZeqBand* band, const QString& caption, TZeqTotalvar* total)
{
    AddLabel(form, band, 200, 4, 180, caption);
    auto label = new TZeqTotalvarLabel(form);
    label->SetParent(band);
    label->SetBounds(390, 4, 90, 18);
    label->SetTotalVariable(total);
    label->DataFormat().SetDisplayFormat(QStringLiteral("#,##0.00"));
    label->SetHorizontalAlign(laRight);
}

} // namespace

TZeqGrouppage* BuildOrdersReport(TForm* form, TDataSource* source)
{
    // no dialogs: neither the prompt for a destination nor the status window
    auto report = new TZeqReport(form);
    report->SetParent(form);
    report->SetPrompt(false);
    report->SetSuppressStatus(true);
    // two passes: the first counts the pages, so that "of m" is known on page 1
    auto page = new TZeqGrouppage(form);
    page->SetParent(report);
    page->SetDataSource(source);
    page->SetTwoPass(true);
    page->SetDescription(QStringLiteral("Orders by region"));
    page->PageSetup().SetSize(psA4);
    page->PageSetup().SetOrientation(poPortrait);

    TZeqBand* pageHead = AddBand(form, page, 44, true);
    TZeqBand* detail = AddBand(form, page, 20, false);
    TZeqBand* pageFoot = AddBand(form, page, 24, false);
    TZeqBand* reportFoot = AddBand(form, page, 30, false);
    page->SetPageHead(pageHead);
    page->SetDetail(detail);
    page->SetPageFoot(pageFoot);
    page->SetFoot(reportFoot);
    TZeqLevel* rows = detail->UpdateLevel();

    TZeqDBVar* region = AddField(form, page, source, QStringLiteral("Region"), rows);
    TZeqDBVar* orderNo = AddField(form, page, source, QStringLiteral("OrderNo"), rows);
    TZeqDBVar* date = AddField(form, page, source, QStringLiteral("OrderDate"), rows);
    TZeqDBVar* customer = AddField(form, page, source, QStringLiteral("Customer"), rows);
    TZeqDBVar* amount = AddField(form, page, source, QStringLiteral("Amount"), rows);
    auto total = new TZeqTotalvar(form);
    total->SetParent(page);
    total->SetVariable(amount);
    total->SetUpdateLevel(rows);
    auto pageOf = new TZeqExprVar(form);
    pageOf->SetParent(page);
    pageOf->SetDataType(dtypeString);
    pageOf->SetUpdateLevel(pageFoot->UpdateLevel());
    pageOf->OnGetData = [page](TZeqVar* var) {
        var->SetAsString(QStringLiteral("Page %1 of %2").arg(page->PageNumber()).arg(page->PageCount()));
    };

    // a group: a break on the region, with a header and a footer band
    auto group = new TZeqGroup(form);
    group->SetParent(page);
    group->SetVariable(region);
    group->SetLevel(1);
    TZeqBand* groupHead = AddBand(form, page, 26, true);
    TZeqBand* groupFoot = AddBand(form, page, 26, false);
    group->SetHeader(groupHead);
    group->SetFooter(groupFoot);
    // the header keeps the room of one order below it: never alone at a page's foot
    groupHead->ReserveSpace().SetBand(detail);

    AddLabel(form, pageHead, 0, 2, 300, QStringLiteral("Orders by region"));
    AddLabel(form, pageHead, 0, 22, 60, QStringLiteral("Order"), nullptr, laRight);
    AddLabel(form, pageHead, 80, 22, 90, QStringLiteral("Date"));
    AddLabel(form, pageHead, 180, 22, 200, QStringLiteral("Customer"));
    AddLabel(form, pageHead, 390, 22, 90, QStringLiteral("Amount"), nullptr, laRight);
    AddLabel(form, groupHead, 0, 4, 300, QString(), region);
    AddLabel(form, detail, 0, 2, 60, QString(), orderNo, laRight);
    AddLabel(form, detail, 80, 2, 90, QString(), date);  // no format: the text as stored, 2026-07-05
    AddLabel(form, detail, 180, 2, 200, QString(), customer);
    AddLabel(form, detail, 390, 2, 90, QString(), amount, laRight)
        ->DataFormat().SetDisplayFormat(QStringLiteral("#,##0.00"));
    AddTotal(form, groupFoot, QStringLiteral("Region total"), total);
    AddTotal(form, reportFoot, QStringLiteral("Grand total"), total);
    AddLabel(form, pageFoot, 380, 2, 200, QString(), pageOf, laRight);
    return page;
}

// [run]
int RunOrdersReport(TZeqGrouppage* page, const QString& kivFile, const QString& pdfFile)
{
    try {
        // the page file and the PDF replace the earlier files together, at
        // Commit; without it (a return, an exception) both stay as they were
        TOutputSet outputs;
        page->PageSetup().SetDestination(destFile);
        page->SetKivFileName(kivFile);
        // errors during the run are listed after it; a handler of our own
        // keeps them from going to the log as well, as they happen
        auto logged = std::exchange(Application().OnException, [](TPersistent*, const Exception&) {});
        TZeqReport* report = page->Report();
        try {
            report->Run();
        } catch (const Exception&) {
            // the error that ended the run is in RunProblems too
        }
        Application().OnException = logged;
        for (const QString& problem : report->RunProblems())
            std::fprintf(stderr, "%s\n", qPrintable(problem));
        if (!report->RunProblems().isEmpty())
            return 1;

        // the built-in PDF-file printer; the page file is read where it
        // waits for Commit
        Printer().SelectPrinter(TPrinter::PdfPrinterName());
        Printer().SetOutputFileName(TPrinter::PdfPrinterName(), pdfFile);
        KivFilePrint(TOutputSet::ReadableName(kivFile));
        outputs.Commit();
        return 0;
    } catch (const Exception& e) {
        // printing, or putting the files in place, failed
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
}
// [run]
