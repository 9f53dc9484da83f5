#include "ReportRun.h"
#include "ReportCheck.h"

#include "output/KivFollow.h"
#include "output/KivUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "report/PSetup.h"
#include "report/ZeqRep.h"

#include <QFileInfo>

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

void RunReportToFile(TZeqReport* report, TZeqPage* page, const QString& target, bool rtf, const QString& pdf)
{
    RunReportToFiles(report, {{page, target}}, rtf, pdf.isEmpty() ? QStringList() : QStringList{pdf});
}

namespace {

// A page's PDF, printed on a PDF-file printer of its own while the run
// records the pages.
struct TPdfFollower {
    TPdfFollower(TZeqPage* page, const QString& kivFile, const QString& pdf)
        : Page(page), KivFile(kivFile), Pdf(QFileInfo(pdf).absoluteFilePath())
    {
        InstallPrinterDC(Printer);
        Printer.SelectPrinter(TPrinter::PdfPrinterName());
        Printer.SetOutputFileName(TPrinter::PdfPrinterName(), Pdf);
        Follow = std::make_unique<TKivFollowingPrint>(Printer);
        Page->OnPageRecorded = [this](TKivKivFile& file) { Follow->PageRecorded(file); };
    }
    ~TPdfFollower() { Page->OnPageRecorded = nullptr; }
    TPdfFollower(const TPdfFollower&) = delete;
    TPdfFollower& operator=(const TPdfFollower&) = delete;

    TZeqPage* Page;
    QString KivFile;  // the page file the run records
    QString Pdf;
    TPrinter Printer;
    std::unique_ptr<TKivFollowingPrint> Follow;
};

} // namespace

void RunReportToFiles(TZeqReport* report, const std::vector<std::pair<TZeqPage*, QString>>& targets, bool rtf,
                      const QStringList& pdfs)
{
    // what the data lacks is told before anything runs, in the run's words
    if (const QStringList problems = ReportDataProblems(report); !problems.isEmpty())
        throw ERunProblems(problems);
    // the files replace the targets only when the run had no error (and,
    // inside a caller's set, with the caller's other outputs)
    TOutputSet outputs;
    std::vector<std::unique_ptr<TPdfFollower>> followers;
    // What the run sets on the pages is theirs again after it: a form saved
    // afterwards holds the caller's own settings, not the run's targets.
    struct TPageSettings {
        TZeqPage* Page;
        TZeqDestination Destination;
        TZeqOutputType OutputType;
        QString RtfFile, KivFileName;
    };
    std::vector<TPageSettings> own;
    for (const auto& [page, target] : targets)
        own.push_back({page, page->PageSetup().Destination(), page->OutputType(), page->RtfFile(), page->KivFileName()});
    const auto giveBack = [&own] {
        for (const TPageSettings& s : own) {
            s.Page->PageSetup().SetDestination(s.Destination);
            s.Page->SetOutputType(s.OutputType);
            s.Page->SetRtfFile(s.RtfFile);
            s.Page->SetKivFileName(s.KivFileName);
        }
    };
    for (size_t i = 0; i < targets.size(); ++i) {
        const auto& [page, target] = targets[i];
        page->PageSetup().SetDestination(destFile);
        if (rtf) {
            page->SetOutputType(otRichText);
            page->SetRtfFile(target);
        } else {
            page->SetOutputType(otNormal);
            page->SetKivFileName(target);
            if (qsizetype(i) < pdfs.size() && !pdfs[qsizetype(i)].isEmpty())
                followers.push_back(std::make_unique<TPdfFollower>(page, target, pdfs[qsizetype(i)]));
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
        giveBack();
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
    // a page whose recording did not end (a discarded run) is printed from its file
    for (const auto& follower : followers)
        if (!follower->Follow->Finish())
            PrintToPdf(follower->KivFile, follower->Pdf);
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
