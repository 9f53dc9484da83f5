// kivform: runs the report of any form file.
//
//   kivform FORM.kfm [--report NAME] [--database [SET=]FILE]... [--out FILE.kiv]
//           [--pdf FILE.pdf] [--rtf FILE.rtf] [--view]
//
// Errors give one line on stderr and a non-zero exit: 2 for bad arguments,
// 1 for a form, database or run that fails. Outputs replace their targets
// only when the run succeeded.
#include "common/ReportRun.h"
#include "output/KivUtil.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Version.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "report/ZeqRtf.h"
#include "report/ZeqVar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <cstdio>
#include <functional>
#include <utility>

using namespace kiv;

namespace {

const char* const Description =
    "Runs the report of a form file (docs/forms.md) into a page file, a PDF, an RTF document or the viewer.\n"
    "\n"
    "What the form must hold:\n"
    "  - one report component (TZeqReport), of any name; with several, --report NAME picks one.\n"
    "    Each of its group pages is run; a report with several pages writes FILE-2.kiv, FILE-3.kiv ...\n"
    "  - its data: data sets of the form (TSQLiteDataSet with their SQL), found by the data sources\n"
    "    the pages and variables name. A data set's DatabaseName is read relative to the form's\n"
    "    folder; --database FILE gives every SQLite data set that file, --database SET=FILE only\n"
    "    the data set named SET.\n"
    "  - event handlers only from this list, named in the form's OnGetData lines (expression\n"
    "    variables, data type string):\n"
    "      PageOfGetData       \"Page n of m\" (set the page's TwoPass for m)\n"
    "      PageNumberGetData   the page number\n"
    "      PageCountGetData    the number of pages (two passes)\n"
    "      TodayGetData        today's date, yyyy-MM-dd\n"
    "      NowGetData          the date and time of the run, yyyy-MM-dd HH:mm\n"
    "      FormNameGetData     the form file's name\n"
    "    A form that names any other handler is refused with the handler's name.\n"
    "\n"
    "Exit status: 0 done, 1 the form, a database or the run failed (the earlier output files\n"
    "stay as they were), 2 bad arguments.";

class EUsage : public Exception {
    using Exception::Exception;
};

TZeqPage* PageOf(TZeqVar* var) { return dynamic_cast<TZeqPage*>(var->Page()); }

// The page's number and the page count as text; an RTF document numbers
// its pages itself.
QString PageNumberText(TZeqPage* page)
{
    return page->Rtf() ? ZeqRtfPageNumberText() : QString::number(page->PageNumber());
}
QString PageCountText(TZeqPage* page)
{
    return page->Rtf() ? ZeqRtfPageCountText() : QString::number(page->PageCount());
}

// The handlers a form may name.
struct THandlers {
    QString FormName;
    void PageOfGetData(TZeqVar* var)
    {
        if (TZeqPage* page = PageOf(var))
            var->SetAsString(QStringLiteral("Page %1 of %2").arg(PageNumberText(page), PageCountText(page)));
    }
    void PageNumberGetData(TZeqVar* var)
    {
        if (TZeqPage* page = PageOf(var))
            var->SetAsString(PageNumberText(page));
    }
    void PageCountGetData(TZeqVar* var)
    {
        if (TZeqPage* page = PageOf(var))
            var->SetAsString(PageCountText(page));
    }
    void TodayGetData(TZeqVar* var) { var->SetAsString(QDate::currentDate().toString(Qt::ISODate)); }
    void NowGetData(TZeqVar* var)
    {
        var->SetAsString(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    void FormNameGetData(TZeqVar* var) { var->SetAsString(FormName); }
};

// Every component of Root and of the components it owns.
void Walk(TComponent* root, const std::function<void(TComponent*)>& visit)
{
    for (int i = 0; i < root->ComponentCount(); ++i) {
        visit(root->Components(i));
        Walk(root->Components(i), visit);
    }
}

// Every database variable of Report reads a field that its data set has.
void CheckFields(TZeqReport* report)
{
    QHash<TDataSet*, QStringList> fields;
    Walk(report->Owner() ? report->Owner() : report, [&](TComponent* c) {
        auto v = dynamic_cast<TZeqDBVar*>(c);
        TDataSet* data = v && v->DataSource() ? v->DataSource()->DataSet() : nullptr;
        if (!data || v->DataField().isEmpty())
            return;
        if (!fields.contains(data)) {
            QStringList names;
            try {
                data->GetFieldNames(names);
            } catch (const Exception& e) {
                throw Exception(QStringLiteral("Data set %1: %2").arg(data->Name(), e.Message()));
            }
            fields.insert(data, names);
        }
        const QStringList& names = fields[data];
        if (!names.contains(v->DataField(), Qt::CaseInsensitive))
            throw Exception(QStringLiteral("Variable %1 reads the field %2, which data set %3 does not have (its fields: %4)")
                                .arg(v->Name(), v->DataField(), data->Name(), names.join(QStringLiteral(", "))));
    });
}

QString Numbered(const QString& fileName, int n)
{
    if (n == 1)
        return fileName;
    const QFileInfo info(fileName);
    return QDir(info.path()).filePath(QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(KivReporterVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FORM"), QStringLiteral("The form file (.kfm) to run."));
    const QCommandLineOption reportOpt(QStringLiteral("report"),
                                       QStringLiteral("The report component to run, when the form has several."),
                                       QStringLiteral("NAME"));
    const QCommandLineOption databaseOpt(
        QStringLiteral("database"),
        QStringLiteral("The SQLite database of every data set, or SET=FILE for the data set SET; may repeat."),
        QStringLiteral("[SET=]FILE"));
    const QCommandLineOption outOpt(QStringLiteral("out"),
                                    QStringLiteral("The page file to write (default: FORM's name with .kiv, in "
                                                   "the current folder)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption pdfOpt(QStringLiteral("pdf"),
                                    QStringLiteral("Also print the pages on the built-in PDF-file printer into FILE."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption rtfOpt(QStringLiteral("rtf"),
                                    QStringLiteral("Write an RTF document instead of pages (not with --pdf or --view)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption viewOpt(QStringLiteral("view"),
                                     QStringLiteral("Show the pages in the viewer window after the run."));
    parser.addOptions({reportOpt, databaseOpt, outOpt, pdfOpt, rtfOpt, viewOpt});

    TForm* form = nullptr;
    int rc = 0;
    try {
        if (!parser.parse(app.arguments()))
            throw EUsage(parser.errorText());
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp(0);
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
        const QStringList positional = parser.positionalArguments();
        if (positional.size() != 1)
            throw EUsage(positional.isEmpty() ? QStringLiteral("no form file given")
                                              : QStringLiteral("one form file at a time"));
        const bool rtf = parser.isSet(rtfOpt);
        if (rtf && (parser.isSet(pdfOpt) || parser.isSet(viewOpt) || parser.isSet(outOpt)))
            throw EUsage(QStringLiteral("--rtf writes a document instead of pages: not with --out, --pdf or --view"));
        const QString formFile = positional.front();
        const QString target = QFileInfo(rtf ? parser.value(rtfOpt)
                                         : parser.isSet(outOpt) ? parser.value(outOpt)
                                                                : QFileInfo(formFile).completeBaseName() + QStringLiteral(".kiv"))
                                   .absoluteFilePath();
        QString allDatabases;
        QMap<QString, QString> databases;
        for (const QString& item : parser.values(databaseOpt)) {
            const qsizetype eq = item.indexOf(u'=');
            if (eq > 0)
                databases[item.left(eq)] = item.mid(eq + 1);
            else
                allDatabases = item;
        }
        // no output may replace an input
        QStringList inputs{formFile};
        inputs << allDatabases << databases.values();
        const QString pdf = parser.isSet(pdfOpt) ? QFileInfo(parser.value(pdfOpt)).absoluteFilePath() : QString();
        for (const QString& in : inputs) {
            if (KivSameFile(target, in))
                throw EUsage(QStringLiteral("%1 is an input of the run; it cannot be the output").arg(target));
            if (!pdf.isEmpty() && KivSameFile(pdf, in))
                throw EUsage(QStringLiteral("%1 is an input of the run; it cannot be the output").arg(pdf));
        }
        if (!pdf.isEmpty() && pdf == target)
            throw EUsage(QStringLiteral("--pdf and --out name the same file"));

        THandlers handlers;
        handlers.FormName = QFileInfo(formFile).fileName();
        form = new TForm(nullptr);
        THandlerTable& table = form->Handlers();
        table.Add(QStringLiteral("PageOfGetData"), &handlers, &THandlers::PageOfGetData);
        table.Add(QStringLiteral("PageNumberGetData"), &handlers, &THandlers::PageNumberGetData);
        table.Add(QStringLiteral("PageCountGetData"), &handlers, &THandlers::PageCountGetData);
        table.Add(QStringLiteral("TodayGetData"), &handlers, &THandlers::TodayGetData);
        table.Add(QStringLiteral("NowGetData"), &handlers, &THandlers::NowGetData);
        table.Add(QStringLiteral("FormNameGetData"), &handlers, &THandlers::FormNameGetData);
        if (!QFileInfo(formFile).isFile())
            throw Exception(QStringLiteral("Cannot open file \"%1\": no such file").arg(formFile));
        // A data set stored open that cannot open while the form is read is
        // not reported here: the checks below name what it lacks, and the
        // run opens it again.
        auto handler = std::exchange(Application().OnException, [](TPersistent*, const Exception&) {});
        try {
            LoadFormFile(formFile, form);
        } catch (const Exception& e) {
            Application().OnException = handler;
            throw Exception(QStringLiteral("Bad form %1: %2").arg(formFile, e.Message()));
        }
        Application().OnException = handler;

        // the report to run, and the data
        std::vector<TZeqReport*> reports;
        std::vector<TSQLiteDataSet*> dataSets;
        Walk(form, [&](TComponent* c) {
            if (auto r = dynamic_cast<TZeqReport*>(c))
                reports.push_back(r);
            if (auto d = dynamic_cast<TSQLiteDataSet*>(c))
                dataSets.push_back(d);
        });
        TZeqReport* report = nullptr;
        QStringList names;
        for (TZeqReport* r : reports)
            names << r->Name();
        if (parser.isSet(reportOpt)) {
            for (TZeqReport* r : reports)
                if (r->Name().compare(parser.value(reportOpt), Qt::CaseInsensitive) == 0)
                    report = r;
            if (!report)
                throw EUsage(QStringLiteral("--report %1: the form's reports are: %2")
                                 .arg(parser.value(reportOpt), names.isEmpty() ? QStringLiteral("none") : names.join(u',')));
        } else if (reports.size() == 1) {
            report = reports.front();
        } else if (reports.empty()) {
            throw Exception(QStringLiteral("Bad form %1: it holds no report component (TZeqReport)").arg(formFile));
        } else {
            throw EUsage(QStringLiteral("the form holds several reports (%1): choose one with --report").arg(names.join(u',')));
        }
        for (auto it = databases.constBegin(); it != databases.constEnd(); ++it)
            if (std::none_of(dataSets.begin(), dataSets.end(), [&](TSQLiteDataSet* d) {
                    return d->Name().compare(it.key(), Qt::CaseInsensitive) == 0;
                }))
                throw EUsage(QStringLiteral("--database %1=...: the form has no SQLite data set %1").arg(it.key()));
        for (TSQLiteDataSet* d : dataSets) {
            QString db = d->DatabaseName();
            for (auto it = databases.constBegin(); it != databases.constEnd(); ++it)
                if (d->Name().compare(it.key(), Qt::CaseInsensitive) == 0)
                    db = it.value();
            if (db == d->DatabaseName() && !allDatabases.isEmpty())
                db = allDatabases;
            if (db.isEmpty())
                throw Exception(QStringLiteral("Data set %1 has no database: give one with --database").arg(d->Name()));
            const QString path = db == d->DatabaseName() ? ResolveDataFileName(d, db) : QFileInfo(db).absoluteFilePath();
            if (!QFileInfo(path).isFile())
                throw Exception(QStringLiteral("Cannot open database \"%1\" of data set %2: no such file").arg(path, d->Name()));
            d->SetDatabaseName(path);
        }

        CheckFields(report);

        std::vector<TZeqPage*> pages;
        for (TZeqPage* p : report->Pages())
            if (p->IsGroupPage())
                pages.push_back(p);
        if (pages.empty())
            throw Exception(QStringLiteral("Bad form %1: report %2 has no group page").arg(formFile, report->Name()));
        std::vector<std::pair<TZeqPage*, QString>> targets;
        for (size_t i = 0; i < pages.size(); ++i)
            targets.emplace_back(pages[i], Numbered(target, int(i + 1)));
        examples::RunReportToFiles(report, targets, rtf);
        for (size_t i = 0; i < targets.size(); ++i) {
            std::printf("Wrote %s\n", targets[i].second.toUtf8().constData());
            if (!pdf.isEmpty()) {
                examples::PrintToPdf(targets[i].second, Numbered(pdf, int(i + 1)));
                std::printf("Wrote %s\n", Numbered(pdf, int(i + 1)).toUtf8().constData());
            }
        }
        if (parser.isSet(viewOpt))
            for (const auto& t : targets)
                KivFileView(t.second);
    } catch (const EUsage& e) {
        std::fprintf(stderr, "kivform: %s (kivform --help tells more)\n", e.Message().simplified().toUtf8().constData());
        rc = 2;
    } catch (const Exception& e) {
        std::fprintf(stderr, "kivform: %s\n", e.Message().simplified().toUtf8().constData());
        rc = 1;
    }
    if (form)
        form->Free();
    Application().ProcessMessages();
    return rc;
}
