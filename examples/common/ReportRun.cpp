#include "ReportRun.h"

#include "output/KivUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "report/PSetup.h"
#include "report/ZeqRep.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace kiv::examples {

ERunProblems::ERunProblems(const QStringList& problems)
    : Exception(problems.join(u'\n')), FProblems(problems)
{
}

void PrintError(const char* program, const Exception& error)
{
    const auto* run = dynamic_cast<const ERunProblems*>(&error);
    for (const QString& line : run ? run->Problems() : QStringList{error.Message()})
        std::fprintf(stderr, "%s: %s\n", program, line.simplified().toUtf8().constData());
}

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
    // the run notes each error it shows; the problems are told after it
    auto previous = std::exchange(Application().OnException, [](TPersistent*, const Exception&) {});
    // the destination is the targets': the report's prompt for one (on by
    // default for a report made in the designer) is not shown
    const bool prompt = report->Prompt();
    report->SetPrompt(false);
    auto restore = [&] {
        Application().OnException = previous;
        report->SetPrompt(prompt);
    };
    try {
        report->Run();
    } catch (const Exception& e) {
        report->AddRunProblem(e.Message());
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (!report->RunProblems().isEmpty()) {
        QStringList problems;
        for (const QString& p : report->RunProblems())
            if (!problems.contains(named(p)))
                problems << named(p);
        throw ERunProblems(problems);
    }
    for (auto& stage : stages)
        stage->Commit();
}

void PrintToPdf(const QString& kivFile, const QString& pdf)
{
    TPrinter& printer = Printer();
    const int index = int(printer.Printers().indexOf(TPrinter::PdfPrinterName()));
    if (index < 0)
        throw Exception(QStringLiteral("No printer \"%1\"").arg(TPrinter::PdfPrinterName()));
    printer.SetPrinterIndex(index);
    printer.SetOutputFileName(TPrinter::PdfPrinterName(), pdf);
    KivFilePrint(kivFile);
}

} // namespace kiv::examples
