#include "ReportRun.h"

#include "output/KivUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "report/PSetup.h"
#include "report/ZeqRep.h"

#include <memory>

namespace kiv::examples {

void RunReportToFile(TZeqReport* report, TZeqPage* page, const QString& target, bool rtf)
{
    RunReportToFiles(report, {{page, target}}, rtf);
}

void RunReportToFiles(TZeqReport* report, const std::vector<std::pair<TZeqPage*, QString>>& targets, bool rtf)
{
    // the report writes files beside the targets; they replace the targets
    // only when the run had no error
    std::vector<std::unique_ptr<TStagedFile>> stages;
    for (const auto& [page, target] : targets) {
        stages.push_back(std::make_unique<TStagedFile>(target));
        page->PageSetup().SetDestination(destFile);
        if (rtf) {
            page->SetOutputType(otRichText);
            page->SetRtfFile(stages.back()->StageName());
        } else {
            page->SetOutputType(otNormal);
            page->SetKivFileName(stages.back()->StageName());
        }
    }
    // errors name the target, not the stage file
    auto named = [&](QString message) {
        for (size_t i = 0; i < stages.size(); ++i)
            message.replace(stages[i]->StageName(), targets[i].second);
        return message;
    };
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
    } catch (const Exception& e) {
        Application().OnException = previous;
        report->SetPrompt(prompt);
        throw Exception(named(e.Message()));
    } catch (...) {
        Application().OnException = previous;
        report->SetPrompt(prompt);
        throw;
    }
    Application().OnException = previous;
    report->SetPrompt(prompt);
    if (!failure.isEmpty())
        throw Exception(named(failure));
    for (auto& stage : stages)
        stage->Commit();
}

void PrintToPdf(const QString& kivFile, const QString& pdf)
{
    TPrinter& printer = Printer();
    printer.SelectPrinter(TPrinter::PdfPrinterName());
    printer.SetOutputFileName(TPrinter::PdfPrinterName(), pdf);
    KivFilePrint(kivFile);
}

} // namespace kiv::examples
