#include "ReportRun.h"

#include "output/KivUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "report/PSetup.h"
#include "report/ZeqRep.h"


namespace kiv::examples {

void RunReportToFile(TZeqReport* report, TZeqPage* page, const QString& target, bool rtf)
{
    RunReportToFiles(report, {{page, target}}, rtf);
}

void RunReportToFiles(TZeqReport* report, const std::vector<std::pair<TZeqPage*, QString>>& targets, bool rtf)
{
    // the files replace the targets only when the run had no error (and,
    // inside a caller's set, with the caller's other outputs)
    TOutputSet outputs;
    for (const auto& [page, target] : targets) {
        page->PageSetup().SetDestination(destFile);
        if (rtf) {
            page->SetOutputType(otRichText);
            page->SetRtfFile(target);
        } else {
            page->SetOutputType(otNormal);
            page->SetKivFileName(target);
        }
    }
    // the run reports an error (a bad query, a failing handler) and goes on;
    // the first one fails the run
    QString failure;
    auto previous = Application().OnException;
    Application().OnException = [&failure](TPersistent*, const Exception& e) {
        if (failure.isEmpty())
            failure = e.Message();
    };
    // the destination is the targets': the report's prompt for one (on by
    // default for a report made in the designer) is not shown
    const bool prompt = report->Prompt();
    report->SetPrompt(false);
    try {
        report->Run();
    } catch (...) {
        Application().OnException = previous;
        report->SetPrompt(prompt);
        throw;
    }
    Application().OnException = previous;
    report->SetPrompt(prompt);
    if (!failure.isEmpty())
        throw Exception(failure);
    outputs.Commit();
}

void PrintToPdf(const QString& kivFile, const QString& pdf)
{
    TPrinter& printer = Printer();
    printer.SelectPrinter(TPrinter::PdfPrinterName());
    printer.SetOutputFileName(TPrinter::PdfPrinterName(), pdf);
    // the page file may be one of the run's outputs not yet in place
    KivFilePrint(TOutputSet::ReadableName(kivFile));
}

} // namespace kiv::examples
