// Orders by region: a report over the sample SQLite database, read from the
// form file sales.kfm. The form's events are bound by name to the handlers
// below. It runs to a page file and, on request, prints it to PDF, or
// writes an RTF document instead.
#include "common/SampleDb.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "output/KivUtil.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace kiv;

#ifndef EXAMPLE_SOURCE_DIR
#define EXAMPLE_SOURCE_DIR "."
#endif

namespace {

// The handlers the form's events may name.
struct TSalesHandlers {
    TZeqPage* Page = nullptr;

    void PageOfGetData(TZeqVar* var)
    {
        // A one-pass run (RTF) does not know the page count.
        if (Page && Page->PageCount() > 0)
            var->SetAsString(QStringLiteral("Page %1 of %2").arg(Page->PageNumber()).arg(Page->PageCount()));
        else if (Page)
            var->SetAsString(QStringLiteral("Page %1").arg(Page->PageNumber()));
    }
};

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orders by region, over the sample SQLite database."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("database"), QStringLiteral("The SQLite database."), QStringLiteral("FILE"),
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
    parser.process(app);

    TForm* form = nullptr;
    TSalesHandlers handlers;
    int rc = 0;
    try {
        const QString db = parser.value(QStringLiteral("database"));
        if (!QFileInfo::exists(db)) {
            if (!parser.isSet(QStringLiteral("make-database")))
                throw Exception(QStringLiteral("No database %1 (--make-database N makes one)").arg(db));
            bool ok = false;
            const int orders = parser.value(QStringLiteral("make-database")).toInt(&ok);
            if (!ok || orders < 1)
                throw Exception(QStringLiteral("--make-database takes a positive whole number"));
            examples::CreateSampleDatabase(db, orders);
        }
        const QString formFile = parser.value(QStringLiteral("form"));
        const QString out = QFileInfo(parser.value(QStringLiteral("out"))).absoluteFilePath();

        form = new TForm(nullptr);
        form->Handlers().Add(QStringLiteral("PageOfGetData"), &handlers, &TSalesHandlers::PageOfGetData);
        try {
            LoadFormFile(formFile, form);
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("Bad form %1: %2").arg(formFile, e.Message()));
        }
        auto report = Find<TZeqReport>(form, QStringLiteral("SalesReport"));
        handlers.Page = Find<TZeqPage>(form, QStringLiteral("SalesPage"));
        Find<TSQLiteDataSet>(form, QStringLiteral("Orders"))->SetDatabaseName(QFileInfo(db).absoluteFilePath());
        const bool rtf = parser.isSet(QStringLiteral("rtf"));
        const QString target = rtf ? QFileInfo(parser.value(QStringLiteral("rtf"))).absoluteFilePath() : out;
        if (rtf && parser.isSet(QStringLiteral("pdf")))
            throw Exception(QStringLiteral("--rtf and --pdf do not go together"));
        handlers.Page->PageSetup().SetDestination(destFile);
        if (rtf) {
            handlers.Page->SetOutputType(otRichText);
            handlers.Page->SetRtfFile(target);
        } else {
            handlers.Page->SetKivFileName(out);
            QFile::remove(out);
        }
        // The run reports a failure (a bad query, say) and goes on; the
        // first one makes the run fail.
        QString failure;
        Application().OnException = [&failure](TPersistent*, const Exception& e) {
            if (failure.isEmpty())
                failure = e.Message();
        };
        report->Run();
        Application().OnException = nullptr;
        if (!failure.isEmpty()) {
            QFile::remove(target);
            throw Exception(failure);
        }
        if (!QFileInfo::exists(target))
            throw Exception(rtf ? QStringLiteral("The report wrote no document") : QStringLiteral("The report wrote no page file"));
        std::printf("Wrote %s\n", target.toUtf8().constData());
        if (parser.isSet(QStringLiteral("pdf"))) {
            const QString pdf = QFileInfo(parser.value(QStringLiteral("pdf"))).absoluteFilePath();
            TPrinter& printer = Printer();
            const int index = int(printer.Printers().indexOf(TPrinter::PdfPrinterName()));
            if (index < 0)
                throw Exception(QStringLiteral("No printer \"%1\"").arg(TPrinter::PdfPrinterName()));
            printer.SetPrinterIndex(index);
            printer.SetOutputFileName(TPrinter::PdfPrinterName(), pdf);
            KivFilePrint(out);
            std::printf("Wrote %s\n", pdf.toUtf8().constData());
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "salesreport: %s\n", e.Message().simplified().toUtf8().constData());
        rc = 1;
    }
    if (form)
        form->Free();
    Application().ProcessMessages();
    return rc;
}
