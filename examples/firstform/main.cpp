// The first report again, read from a form file (orders.kfm, written by
// firstreport --save-form). The program offers the handlers the form's
// events name, finds the report and the data set by name, gives the data
// set its database and runs the report into a page file, a PDF and, with
// --view, the viewer.
//
//   firstform [--form FILE.kfm] [--database FILE] [--out FILE.kiv] [--pdf FILE.pdf] [--view]
#include "common/DataSets.h"
#include "common/ReportRun.h"
#include "common/SampleDb.h"
#include "output/KivUtil.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Options.h"
#include "platform/rtl/RuntimeFolder.h"
#include "platform/rtl/Version.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <memory>

using namespace kiv;

#ifndef EXAMPLE_SOURCE_DIR
#define EXAMPLE_SOURCE_DIR "."
#endif

namespace {

using EUsage = EKivUsage;

// The handlers the form may name, bound by name when the form is read.
struct THandlers {
    TZeqPage* Page = nullptr;
    void PageOfGetData(TZeqVar* var)
    {
        var->SetAsString(QStringLiteral("Page %1 of %2").arg(Page->PageNumber()).arg(Page->PageCount()));
    }
};

// The component Name of the form, of class T; a clear error otherwise.
template <typename T>
T* Find(TForm* form, const QString& name)
{
    auto c = dynamic_cast<T*>(form->FindComponent(name));
    if (!c)
        throw Exception(QStringLiteral("The form has no %1 of class %2").arg(name, T::StaticClassInfo().Name()));
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    // no warning of Qt's about a missing session runtime folder
    KivEnsureRuntimeFolder();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // help and version are answered without the window system
    const std::unique_ptr<QCoreApplication> application =
        KivAsksForHelp(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationVersion(KivReporterVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The first report read from a form file (docs/first-report.md). The form must hold the report "
        "OrdersReport with its page OrdersPage and the SQLite data set Orders; its events may name the handler "
        "PageOfGetData.\n"
        "Exit status: 0 done, 1 the form, the database or the run failed (earlier outputs stay as they were), "
        "2 bad arguments."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption formOpt(QStringLiteral("form"), QStringLiteral("The form file (default: orders.kfm of the example)."),
                                     QStringLiteral("FILE"), QStringLiteral(EXAMPLE_SOURCE_DIR "/orders.kfm"));
    const QCommandLineOption dbOpt(QStringLiteral("database"),
                                   QStringLiteral("The SQLite database; made with 300 sample orders when missing "
                                                  "(default orders.db)."),
                                   QStringLiteral("FILE"), QStringLiteral("orders.db"));
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("The page file (default orders-form.kiv)."),
                                    QStringLiteral("FILE"), QStringLiteral("orders-form.kiv"));
    const QCommandLineOption pdfOpt(QStringLiteral("pdf"), QStringLiteral("Also print the pages into this PDF file."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption viewOpt(QStringLiteral("view"), QStringLiteral("Show the pages in the viewer window."));
    parser.addOptions({formOpt, dbOpt, outOpt, pdfOpt, viewOpt});

    TForm* form = nullptr;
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
        KivCheckOptions(parser, {formOpt.names().front(), dbOpt.names().front(), outOpt.names().front(),
                                 pdfOpt.names().front()});
        const QString formFile = QFileInfo(parser.value(formOpt)).absoluteFilePath();
        if (examples::IsDatabaseURL(parser.value(dbOpt)))
            throw EUsage(QStringLiteral("--database %1: a SQLite file, not a connection URL (kivform takes one)")
                             .arg(examples::ShownDatabase(parser.value(dbOpt))));
        const QString db = QFileInfo(parser.value(dbOpt)).absoluteFilePath();
        const QString out = KivOutputPath(parser.value(outOpt));
        const QString pdf = parser.isSet(pdfOpt) ? KivOutputPath(parser.value(pdfOpt)) : QString();
        KivCheckOutputs({{QStringLiteral("--out"), out}, {QStringLiteral("--pdf"), pdf}},
                        {{QStringLiteral("--form"), formFile}, {QStringLiteral("--database"), db}});
        // the handlers first: reading the form binds its events to them
        THandlers handlers;
        form = new TForm(nullptr);
        form->Handlers().Add(QStringLiteral("PageOfGetData"), &handlers, &THandlers::PageOfGetData);
        KivCheckInputFile(QStringLiteral("form file"), formFile);
        if (QFileInfo::exists(db))
            examples::CheckDatabaseFile(db);
        try {
            LoadFormFile(formFile, form);
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("Bad form %1: %2").arg(formFile, e.Message()));
        }
        auto report = Find<TZeqReport>(form, QStringLiteral("OrdersReport"));
        handlers.Page = Find<TZeqPage>(form, QStringLiteral("OrdersPage"));
        // made once the form is known good: a failed run leaves no new database
        if (!QFileInfo::exists(db))
            examples::CreateSampleDatabase(db, 300);
        Find<TSQLiteDataSet>(form, QStringLiteral("Orders"))->SetDatabaseName(db);

        // the page file and the PDF replace the earlier ones both or neither
        TOutputSet outputs;
        examples::RunReportToFile(report, handlers.Page, out, false, pdf);
        outputs.Commit();
        std::FILE* status = KivStatusStream({out, pdf});
        std::fprintf(status, "Wrote %s\n", qPrintable(out));
        if (!pdf.isEmpty())
            std::fprintf(status, "Wrote %s\n", qPrintable(pdf));
        if (parser.isSet(viewOpt))
            KivFileView(out);
    } catch (const EUsage& e) {
        std::fprintf(stderr, "firstform: %s (firstform --help tells more)\n", qPrintable(e.Message().simplified()));
        rc = 2;
    } catch (const Exception& e) {
        examples::PrintError("firstform", e);
        rc = 1;
    }
    if (form)
        form->Free();
    Application().ProcessMessages();
    return rc;
}
