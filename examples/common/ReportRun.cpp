#include "ReportRun.h"

#include "output/KivUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "report/PSetup.h"
#include "report/ZeqRep.h"

#include <cstdio>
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
            if (!problems.contains(p))
                problems << p;
        throw ERunProblems(problems);
    }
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
