// Orders by region: a report over the sample SQLite database, read from the
// form file sales.kfm. The form's events are bound by name to the handlers
// below. It runs to a page file and, on request, prints it to PDF, or
// writes an RTF document instead.
#include "common/DataSets.h"
#include "common/ReportRun.h"
#include "common/SampleDb.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Options.h"
#include "platform/rtl/RuntimeFolder.h"
#include "platform/rtl/Version.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "output/KivUtil.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqRtf.h"
#include "report/ZeqVar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <memory>

using namespace kiv;

#ifndef EXAMPLE_SOURCE_DIR
// Without a build-time definition, the default form is "./sales.kfm".
#define EXAMPLE_SOURCE_DIR "."
#endif

namespace {

// The handlers the form's events may name.
struct TSalesHandlers {
    // Set once the form is loaded and SalesPage is found; until then PageOfGetData leaves the
    // variable unset.
    TZeqPage* Page = nullptr;

    // Three cases: RTF gets the document's own page fields; a known page count gives "Page 3 of
    // 7"; otherwise just "Page 3".
    void PageOfGetData(TZeqVar* var)
    {
        // An RTF document numbers its pages itself; a one-pass run into
        // pages does not know the page count.
        if (Page && Page->Rtf())
            var->SetAsString(QStringLiteral("Page %1 of %2").arg(ZeqRtfPageNumberText(), ZeqRtfPageCountText()));
        else if (Page && Page->PageCount() > 0)
            var->SetAsString(QStringLiteral("Page %1 of %2").arg(Page->PageNumber()).arg(Page->PageCount()));
        else if (Page)
            var->SetAsString(QStringLiteral("Page %1").arg(Page->PageNumber()));
    }
};

using EUsage = EKivUsage;

// Looks a component up by name and casts it to T, throwing when the name is missing or the
// component is of another type, so callers never get null.
template <typename T>
T* Find(TForm* form, const QString& name)
{
    auto c = dynamic_cast<T*>(form->FindComponent(name));
    if (!c)
        throw Exception(QStringLiteral("The form has no %1").arg(name));
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    // no warning of Qt's about a missing session runtime folder
    KivEnsureRuntimeFolder();
    // Uses the offscreen platform only when the user has not chosen one, so the report can run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // help and version are answered without the window system
    const std::unique_ptr<QCoreApplication> application =
        KivAsksForHelp(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationVersion(KivReporterVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Orders by region, over the sample SQLite database: runs the report of the form file into a page file, "
        "and on request prints it to PDF, or writes an RTF document instead. The form must name its report "
        "SalesReport, its page SalesPage and its data set Orders, and may use the handler PageOfGetData; "
        "kivform runs any form.\n"
        "Exit status: 0 done, 1 the database, the form or the run failed (earlier outputs stay as they were), "
        "2 bad arguments."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("database"), QStringLiteral("The SQLite database, or a Qt SQL connection URL (postgresql://user@host:port/db; "
                                                     "the password from PGPASSWORD)."),
                      QStringLiteral("FILE|URL"),
                      QStringLiteral("sales.db")});
    parser.addOption({QStringLiteral("make-database"),
                      QStringLiteral("Make the sample database with N orders when it is missing."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("form"), QStringLiteral("The report's form file."), QStringLiteral("FILE"),
                      QStringLiteral(EXAMPLE_SOURCE_DIR "/sales.kfm")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("The page file to write."), QStringLiteral("FILE"),
                      QStringLiteral("sales.kiv")});
    parser.addOption({QStringLiteral("pdf"), QStringLiteral("Also print the pages to this PDF file."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("rtf"), QStringLiteral("Write the report as an RTF document instead of pages."),
                      QStringLiteral("FILE")});

    // The form is freed after both catch blocks, on success and on failure alike; handlers stays
    // in scope until then, because the form holds a pointer to it.
    TForm* form = nullptr;
    TSalesHandlers handlers;
    int rc = 0;
    try {
        if (!parser.parse(app.arguments()))
            throw EUsage(parser.errorText());
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp(0);
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
        if (!parser.positionalArguments().isEmpty())
            throw EUsage(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().front()));
        KivCheckOptions(parser, {QStringLiteral("database"), QStringLiteral("form"), QStringLiteral("out"),
                                 QStringLiteral("pdf"), QStringLiteral("rtf")});
        const bool rtf = parser.isSet(QStringLiteral("rtf"));
        // isSet is true only for options given on the command line, so the default of --out does
        // not count against --rtf.
        if (rtf && (parser.isSet(QStringLiteral("pdf")) || parser.isSet(QStringLiteral("out"))))
            throw EUsage(QStringLiteral("--rtf writes a document instead of pages: not with --out or --pdf"));
        // 0 means no database is to be made; a given value must be at least 1.
        int orders = 0;
        if (parser.isSet(QStringLiteral("make-database"))) {
            bool ok = false;
            orders = parser.value(QStringLiteral("make-database")).toInt(&ok);
            if (!ok || orders < 1)
                throw EUsage(QStringLiteral("--make-database takes a positive whole number"));
        }
        const QString db = parser.value(QStringLiteral("database"));
        const QString formFile0 = parser.value(QStringLiteral("form"));
        const QString target0 = KivOutputPath(parser.value(rtf ? QStringLiteral("rtf") : QStringLiteral("out")));
        const QString pdf0 = parser.isSet(QStringLiteral("pdf")) ? parser.value(QStringLiteral("pdf")) : QString();
        examples::CheckDatabaseArgument(db);
        const bool url = examples::IsDatabaseURL(db);
        if (url && orders > 0)
            throw EUsage(QStringLiteral("--make-database makes a SQLite file, not a database at a URL"));
        // Outputs and inputs are each paired with the option that named them; a URL database is
        // passed as an empty path, since it is no file.
        KivCheckOutputs({{rtf ? QStringLiteral("--rtf") : QStringLiteral("--out"), target0}, {QStringLiteral("--pdf"), pdf0}},
                        {{QStringLiteral("--database"), url ? QString() : db}, {QStringLiteral("--form"), formFile0}});
        // a missing database is made with --make-database
        if (!url && (orders == 0 || QFileInfo::exists(db)))
            examples::CheckDatabaseFile(db);
        const QString formFile = parser.value(QStringLiteral("form"));
        KivCheckInputFile(QStringLiteral("form file"), formFile);
        // Computed in RTF mode too, where target uses the --rtf path instead.
        const QString out = KivOutputPath(parser.value(QStringLiteral("out")));

        form = new TForm(nullptr);
        // The handler is registered before the form file loads, so the load can bind events that
        // name PageOfGetData.
        form->Handlers().Add(QStringLiteral("PageOfGetData"), &handlers, &TSalesHandlers::PageOfGetData);
        try {
            LoadFormFile(formFile, form);
        } catch (const Exception& e) {
            // Rethrown with the form file's name, so the message says which file was bad.
            throw Exception(QStringLiteral("Bad form %1: %2").arg(formFile, e.Message()));
        }
        auto report = Find<TZeqReport>(form, QStringLiteral("SalesReport"));
        handlers.Page = Find<TZeqPage>(form, QStringLiteral("SalesPage"));
        // made once the form is known good: a failed run leaves no new database
        if (!url && !QFileInfo::exists(db))
            examples::CreateSampleDatabase(db, orders);
        // The Orders data set is pointed at the database, file or URL, before the run.
        examples::SetDataSetDatabase(Find<TDataSet>(form, QStringLiteral("Orders")), db);
        const QString target = rtf ? KivOutputPath(parser.value(QStringLiteral("rtf"))) : out;
        // the page file and the PDF replace the earlier ones both or neither
        TOutputSet outputs;
        QStringList written{target};
        const QString pdf =
            parser.isSet(QStringLiteral("pdf")) ? KivOutputPath(parser.value(QStringLiteral("pdf"))) : QString();
        // An empty pdf means no PDF is printed; in RTF mode the argument checks have already
        // refused --pdf.
        examples::RunReportToFile(report, handlers.Page, target, rtf, pdf);
        if (!pdf.isEmpty())
            written << pdf;
        // Reached only when the run returns, so an exception skips Commit and leaves the earlier
        // outputs as they were.
        outputs.Commit();
        for (const QString& file : written)
            std::fprintf(KivStatusStream(written), "Wrote %s\n", file.toUtf8().constData());
    } catch (const EUsage& e) {
        std::fprintf(stderr, "salesreport: %s (salesreport --help tells more)\n", e.Message().simplified().toUtf8().constData());
        rc = 2;
    } catch (const Exception& e) {
        examples::PrintError("salesreport", e);
        rc = 1;
    }
    if (form)
        form->Free();
    // Runs the application's pending messages once the form is freed and before the exit code is
    // returned.
    Application().ProcessMessages();
    return rc;
}
