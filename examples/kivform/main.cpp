// kivform: runs the report of any form file.
//
//   kivform FORM.kfm [--report NAME] [--database [SET=]FILE|URL]... [--csv [SET=]FILE]... [--out FILE.kiv]
//           [--pdf FILE.pdf] [--rtf FILE.rtf] [--view]
//
// Errors give one line on stderr and a non-zero exit: 2 for bad arguments,
// 1 for a form, database or run that fails. Outputs replace their targets
// only when the run succeeded.
#include "common/DataSets.h"
#include "common/ReportCheck.h"
#include "common/ReportRun.h"
#include "output/KivUtil.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/QtSqlDataSet.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Options.h"
#include "platform/rtl/RuntimeFolder.h"
#include "platform/rtl/Version.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqRtf.h"
#include "report/ZeqVar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

using namespace kiv;

namespace {

// Runs one form file's report from the command line, and Description is the text that --help
// prints. main first picks the Qt platform from the raw arguments and parses the options. It then
// rules out any output that would overwrite an input. Next it loads the form with only the
// THandlers methods registered, holding AutoRun and collecting load errors through
// Application().OnException. After a Walk over all components it chooses the report, gives each
// SQL or CSV data set its database or file, and reports every problem at once. It then runs each
// group page into numbered files and commits them together; EUsage exits with 2 and any other
// Exception with 1.
const char* const Description =
    "Runs the report of a form file (docs/forms.md) into a page file, a PDF, an RTF document or the viewer.\n"
    "\n"
    "What the form must hold:\n"
    "  - one report component (TZeqReport), of any name; with several, --report NAME picks one.\n"
    "    Each of its group pages is run; a report with several pages writes FILE-2.kiv, FILE-3.kiv ...\n"
    "  - its data: data sets of the form (TSQLiteDataSet or TQtSqlDataSet with their SQL, TMemDataSet\n"
    "    over a CSV file), found by the data sources the pages and variables name. A data set's\n"
    "    DatabaseName or FileName is read relative to the form's folder; --database FILE gives every\n"
    "    SQL data set that SQLite file, --database URL that Qt SQL connection\n"
    "    (postgresql://user@host:port/db, the password from PGPASSWORD), --database SET=... only the\n"
    "    data set named SET; --csv [SET=]FILE gives the CSV data sets their file.\n"
    "  - event handlers only from this list, named in the form's OnGetData lines (expression\n"
    "    variables, data type string):\n"
    "      PageOfGetData       \"Page n of m\" (set the page's TwoPass for m)\n"
    "      PageNumberGetData   the page number\n"
    "      PageCountGetData    the number of pages (two passes)\n"
    "      TodayGetData        today's date, yyyy-MM-dd\n"
    "      NowGetData          the date and time of the run, yyyy-MM-dd HH:mm\n"
    "      FormNameGetData     the form file's name\n"
    "    A form that names any other handler is refused with the handler's name.\n"
    "  - a report with AutoRun = True runs once, as these options ask, not while the form is read.\n"
    "\n"
    "Exit status: 0 done, 1 the form, a database or the run failed (the earlier output files\n"
    "stay as they were), 2 bad arguments.";

using EUsage = EKivUsage;

// The variable's page as a TZeqPage, or null when it sits on some other kind of page; each handler
// then leaves the variable as it was.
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
    // Only the file name, without its folder: main sets it from the form path, so
    // "forms/sales.kfm" gives "sales.kfm".
    QString FormName;
    void PageOfGetData(TZeqVar* var)
    {
        // With page 3 of 7 this yields "Page 3 of 7"; in an RTF run both numbers come from
        // ZeqRtfPageNumberText and ZeqRtfPageCountText instead.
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
    // The local date is read on every call, not once per run, so a run that crosses midnight can
    // show two different days.
    void TodayGetData(TZeqVar* var) { var->SetAsString(QDate::currentDate().toString(Qt::ISODate)); }
    void NowGetData(TZeqVar* var)
    {
        // Like TodayGetData, this reads the clock each time the variable asks for data.
        var->SetAsString(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    void FormNameGetData(TZeqVar* var) { var->SetAsString(FormName); }
};

// Every component of Root and of the components it owns.
void Walk(TComponent* root, const std::function<void(TComponent*)>& visit)
{
    // Pre-order depth-first: each component is visited before the ones it owns, so reports and
    // data sets owned by other components are found as well.
    for (int i = 0; i < root->ComponentCount(); ++i) {
        visit(root->Components(i));
        Walk(root->Components(i), visit);
    }
}

// Page 1 keeps the name, and later pages insert "-n" before the last suffix: "out/rep.kiv" with n
// = 2 gives "out/rep-2.kiv", and "a.b.kiv" gives "a.b-2.kiv".
QString Numbered(const QString& fileName, int n)
{
    if (n == 1)
        return fileName;
    const QFileInfo info(fileName);
    return QDir(info.path()).filePath(QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
}

} // namespace

// Returns 0 when done, 1 when the form, a data set or the run fails, and 2 for bad arguments.
int main(int argc, char** argv)
{
    // no warning of Qt's about a missing session runtime folder
    KivEnsureRuntimeFolder();
    // windowless unless the pages are to be viewed on a display
    bool view = false;
    // The raw argv is scanned before Qt parses anything, because the platform plugin must be
    // chosen before QApplication is constructed.
    for (int i = 1; i < argc; ++i)
        view = view || std::strcmp(argv[i], "--view") == 0;
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // A QT_QPA_PLATFORM the user has set is always kept. Otherwise the offscreen platform is used
    // unless --view is given and a display exists, so --view on a headless machine still runs
    // offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !(view && display))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // help and version are answered without the window system
    const std::unique_ptr<QCoreApplication> application =
        KivAsksForHelp(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
    // Both kinds of application object are used through the QCoreApplication interface.
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationVersion(KivReporterVersion());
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
        QStringLiteral("The SQLite database or Qt SQL connection URL of every SQL data set, or SET=... for the data "
                       "set SET; may repeat."),
        QStringLiteral("[SET=]FILE|URL"));
    const QCommandLineOption csvOpt(
        QStringLiteral("csv"), QStringLiteral("The CSV file of every CSV data set, or SET=FILE for the data set SET; may repeat."),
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
    parser.addOptions({reportOpt, databaseOpt, csvOpt, outOpt, pdfOpt, rtfOpt, viewOpt});

    TForm* form = nullptr;
    int rc = 0;
    try {
        // parse() rather than process() turns an unknown or malformed option into EUsage, so it
        // exits with 2 and prints this program's own message.
        if (!parser.parse(app.arguments()))
            throw EUsage(parser.errorText());
        // showHelp and showVersion end the process themselves, so no code after them runs for
        // --help or --version.
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp(0);
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
        const QStringList positional = parser.positionalArguments();
        if (positional.size() != 1)
            throw EUsage(positional.isEmpty() ? QStringLiteral("no form file given")
                                              : QStringLiteral("one form file at a time"));
        KivCheckOptions(parser, {databaseOpt.names().front(), outOpt.names().front(), pdfOpt.names().front(),
                                 rtfOpt.names().front()},
                        {databaseOpt.names().front()});
        const bool rtf = parser.isSet(rtfOpt);
        // --out is refused together with --rtf because the RTF file itself becomes the target.
        if (rtf && (parser.isSet(pdfOpt) || parser.isSet(viewOpt) || parser.isSet(outOpt)))
            throw EUsage(QStringLiteral("--rtf writes a document instead of pages: not with --out, --pdf or --view"));
        const QString formFile = positional.front();
        // Without --rtf or --out, "forms/sales.kfm" gives the relative path "sales.kiv", which is
        // written in the current folder.
        const QString target = KivOutputPath(rtf                    ? parser.value(rtfOpt)
                                             : parser.isSet(outOpt) ? parser.value(outOpt)
                                                                    : QFileInfo(formFile).completeBaseName() +
                                                                          QStringLiteral(".kiv"));
        // [SET=]VALUE options: the value for every data set of the kind, or per name
        struct TDataOption {
            QString All;
            QMap<QString, QString> Named;
        };
        // A later plain value replaces an earlier one in All, and a repeated SET keeps its last
        // value. Names keep their case as keys, and GiveData compares them without regard to case.
        auto dataOption = [&](const QCommandLineOption& option) {
            TDataOption o;
            for (const QString& item : parser.values(option)) {
                static const QRegularExpression setName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
                const qsizetype eq = item.indexOf(u'=');
                // only a name stands before SET's '=': a URL's own '=' is none
                if (setName.match(item).hasMatch())
                    o.Named[item.left(eq)] = item.mid(eq + 1);
                else
                    o.All = item;
            }
            return o;
        };
        const TDataOption databases = dataOption(databaseOpt), csvFiles = dataOption(csvOpt);
        QStringList givenDatabases = databases.Named.values();
        givenDatabases << databases.All;
        // Every --database value, named or not, is checked before the form is opened.
        for (const QString& given : givenDatabases)
            examples::CheckDatabaseArgument(given);
        // no output may replace an input
        QStringList inputs{formFile};
        // Only values that are files count as inputs: database URLs are skipped, while SQLite and
        // CSV paths both join the form file.
        for (const TDataOption* o : {&databases, &csvFiles}) {
            QStringList given = o->Named.values();
            given << o->All;
            for (const QString& in : given)
                if (!examples::IsDatabaseURL(in))
                    inputs << in;
        }
        const QString pdf = parser.isSet(pdfOpt) ? KivOutputPath(parser.value(pdfOpt)) : QString();
        QList<TKivFileArgument> inputFiles;
        // The label names the option that gave each input: the form gets "FORM".
        for (const QString& in : inputs)
            inputFiles.append({in == formFile ? QStringLiteral("FORM") : QStringLiteral("--database"), in});
        // pdf is empty when --pdf is not set.
        KivCheckOutputs({{rtf ? QStringLiteral("--rtf") : QStringLiteral("--out"), target}, {QStringLiteral("--pdf"), pdf}},
                        inputFiles);

        THandlers handlers;
        handlers.FormName = QFileInfo(formFile).fileName();
        form = new TForm(nullptr);
        // The table is filled before LoadFormFile, so the handler names in the form's OnGetData
        // lines can be looked up while it is read.
        THandlerTable& table = form->Handlers();
        table.Add(QStringLiteral("PageOfGetData"), &handlers, &THandlers::PageOfGetData);
        table.Add(QStringLiteral("PageNumberGetData"), &handlers, &THandlers::PageNumberGetData);
        table.Add(QStringLiteral("PageCountGetData"), &handlers, &THandlers::PageCountGetData);
        table.Add(QStringLiteral("TodayGetData"), &handlers, &THandlers::TodayGetData);
        table.Add(QStringLiteral("NowGetData"), &handlers, &THandlers::NowGetData);
        table.Add(QStringLiteral("FormNameGetData"), &handlers, &THandlers::FormNameGetData);
        KivCheckInputFile(QStringLiteral("form file"), formFile);
        // The errors met while the form is read are kept: a data set stored
        // open that could not open is told unless the options below give it
        // its data anew. A report with AutoRun waits for the run below, with
        // this program's data and outputs.
        struct TReadError {
            QString DataSet;  // the data set that met it, if one did
            QString Text;
        };
        std::vector<TReadError> readErrors;
        // std::exchange puts the collector in place and keeps the previous handler. Both the
        // failing path and the normal path after the load put that handler back. A sender that is
        // not a TDataSet records an empty DataSet name.
        auto handler = std::exchange(Application().OnException, [&readErrors](TPersistent* sender, const Exception& e) {
            auto set = dynamic_cast<TDataSet*>(sender);
            readErrors.push_back({set ? set->Name() : QString(), e.Message()});
        });
        try {
            TZeqAutoRunHold hold;
            LoadFormFile(formFile, form);
        } catch (const Exception& e) {
            Application().OnException = handler;
            // An Exception thrown out of the load itself, unlike the ones collected above, stops
            // the program with exit 1.
            throw Exception(QStringLiteral("Bad form %1: %2").arg(formFile, e.Message()));
        }
        Application().OnException = handler;

        // the report to run, and the data
        std::vector<TZeqReport*> reports;
        std::vector<TDataSet*> sqlSets, csvSets;
        Walk(form, [&](TComponent* c) {
            if (auto r = dynamic_cast<TZeqReport*>(c))
                reports.push_back(r);
            if (dynamic_cast<TSQLiteDataSet*>(c) || dynamic_cast<TQtSqlDataSet*>(c))
                sqlSets.push_back(static_cast<TDataSet*>(c));
            if (dynamic_cast<TMemDataSet*>(c))
                csvSets.push_back(static_cast<TDataSet*>(c));
        });
        TZeqReport* report = nullptr;
        QStringList names;
        for (TZeqReport* r : reports)
            names << r->Name();
        // The name is compared without regard to case, so --report sales picks "Sales"; if several
        // reports match, the last one found wins.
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
            // A form with no report is a bad form (exit 1), while several reports without --report
            // is a usage error (exit 2).
            throw Exception(QStringLiteral("Bad form %1: it holds no report component (TZeqReport)").arg(formFile));
        } else {
            throw EUsage(QStringLiteral("the form holds several reports (%1): choose one with --report").arg(names.join(u',')));
        }
        // Each data set of a kind gets its database or file: from the option,
        // or its own from the form. What cannot be given is a problem; a data
        // set with none at all is left to the report's check.
        QStringList problems;
        QStringList renewed;
        // First every SET=... is checked against this kind's data sets, before any data set
        // changes, so a misspelt name stops the run with exit 2.
        auto GiveData = [&](const std::vector<TDataSet*>& sets, const TDataOption& option, const QString& optionName,
                            const QString& kind) {
            for (auto it = option.Named.constBegin(); it != option.Named.constEnd(); ++it)
                if (std::none_of(sets.begin(), sets.end(), [&](TDataSet* d) {
                        return d->Name().compare(it.key(), Qt::CaseInsensitive) == 0;
                    }))
                    throw EUsage(QStringLiteral("%1 %2=...: the form has no %3 data set %2").arg(optionName, it.key(), kind));
            for (TDataSet* d : sets) {
                // A per-name value takes precedence over the plain value for the same option.
                QString given = option.All;
                for (auto it = option.Named.constBegin(); it != option.Named.constEnd(); ++it)
                    if (d->Name().compare(it.key(), Qt::CaseInsensitive) == 0)
                        given = it.value();
                const auto qt = dynamic_cast<TQtSqlDataSet*>(d);
                const auto lite = dynamic_cast<TSQLiteDataSet*>(d);
                const auto mem = dynamic_cast<TMemDataSet*>(d);
                // A Qt SQL data set with a driver other than QSQLITE, and no value given, keeps
                // the server connection stored in the form.
                if (given.isEmpty() && qt && !qt->DriverName().isEmpty() && qt->DriverName() != QLatin1String("QSQLITE"))
                    continue;  // a server the form names
                // Problems are collected rather than thrown, so one run reports every data set
                // that cannot be given its data.
                if (given.isEmpty() && qt && !qt->ConnectionName().isEmpty()) {
                    problems << QStringLiteral("Data set %1 reads the application's connection \"%2\": give a "
                                               "database with --database")
                                    .arg(d->Name(), qt->ConnectionName());
                    continue;
                }
                const QString own = lite ? lite->DatabaseName() : qt ? qt->DatabaseName() : mem ? mem->FileName() : QString();
                if (given.isEmpty() && own.isEmpty())
                    continue;
                // The name is recorded before the URL or file check. A data set whose file then
                // fails loses its read error to this mark but still adds its own problem below.
                renewed << d->Name();
                if (examples::IsDatabaseURL(given)) {
                    examples::SetDataSetDatabase(d, given);
                    continue;
                }
                // A given path is made absolute against the current folder: with the working
                // folder /work, "data/a.db" becomes "/work/data/a.db". A path stored in the form
                // goes through ResolveDataFileName instead.
                const QString path = given.isEmpty() ? ResolveDataFileName(d, own) : QFileInfo(given).absoluteFilePath();
                try {
                    KivCheckInputFile(mem ? QStringLiteral("CSV file") : QStringLiteral("database"), path,
                                      examples::ShownDatabase(path));
                } catch (const Exception& e) {
                    problems << e.Message();
                    continue;
                }
                examples::SetDataSetDatabase(d, path);
            }
        };
        // SQL data sets are given their data before CSV data sets, and each call throws only for
        // an unknown SET name.
        GiveData(sqlSets, databases, QStringLiteral("--database"), QStringLiteral("SQL"));
        GiveData(csvSets, csvFiles, QStringLiteral("--csv"), QStringLiteral("CSV"));

        // an error met while reading, unless its data set was given its data
        // anew or is one the report reads (checked as it stands now, below)
        for (TDataSet* d : examples::ReportDataSets(report))
            renewed << d->Name();
        // Errors without a data set are always kept. Identical messages appear only once, for
        // example when one data set failed twice in the same way.
        QStringList readProblems;
        for (const TReadError& e : readErrors) {
            if (!e.DataSet.isEmpty() && renewed.contains(e.DataSet))
                continue;
            const QString problem = e.DataSet.isEmpty() ? e.Text : QStringLiteral("Data set %1: %2").arg(e.DataSet, e.Text);
            if (!readProblems.contains(problem))
                readProblems << problem;
        }
        // Read problems are listed first and data problems after them, in one exception that exits
        // with 1.
        if (!readProblems.isEmpty() || !problems.isEmpty())
            throw examples::ERunProblems(readProblems + problems);

        // Only group pages are run, in the order report->Pages() gives them.
        std::vector<TZeqPage*> pages;
        for (TZeqPage* p : report->Pages())
            if (p->IsGroupPage())
                pages.push_back(p);
        if (pages.empty())
            throw Exception(QStringLiteral("Bad form %1: report %2 has no group page").arg(formFile, report->Name()));
        // each page its own file: standard output holds one
        for (const QString& out : {target, pdf})
            if (pages.size() > 1 && KivIsStandardOutput(out))
                throw EUsage(QStringLiteral("%1 is standard output, but report %2 has %3 group pages, each written "
                                            "to a file of its own")
                                 .arg(out, report->Name())
                                 .arg(pages.size()));
        // Target "rep.kiv" with three group pages gives rep.kiv, rep-2.kiv and rep-3.kiv.
        std::vector<std::pair<TZeqPage*, QString>> targets;
        for (size_t i = 0; i < pages.size(); ++i)
            targets.emplace_back(pages[i], Numbered(target, int(i + 1)));
        // every page file and PDF replaces the earlier one, all or none
        TOutputSet outputs;
        QStringList written;
        QStringList pdfs;
        // pdfs is either empty or exactly as long as targets, so pdfs[i] belongs to the same page
        // as targets[i].
        if (!pdf.isEmpty())
            for (size_t i = 0; i < targets.size(); ++i)
                pdfs << Numbered(pdf, int(i + 1));
        // A failure here throws into the handlers below, and the Commit that follows is never
        // reached.
        examples::RunReportToFiles(report, targets, rtf, pdfs);
        for (size_t i = 0; i < targets.size(); ++i) {
            written << targets[i].second;
            if (!pdf.isEmpty())
                written << pdfs[qsizetype(i)];
        }
        outputs.Commit();
        for (const QString& file : written)
            std::fprintf(KivStatusStream(written), "Wrote %s\n", file.toUtf8().constData());
        // The viewer opens the page files, not the PDFs; --view together with --rtf was already
        // refused.
        if (parser.isSet(viewOpt))
            for (const auto& t : targets)
                KivFileView(t.second);
    } catch (const EUsage& e) {
        // simplified() folds line breaks and runs of spaces, so a usage error stays on a single
        // stderr line.
        std::fprintf(stderr, "kivform: %s (kivform --help tells more)\n", e.Message().simplified().toUtf8().constData());
        rc = 2;
    } catch (const Exception& e) {
        examples::PrintError("kivform", e);
        rc = 1;
    }
    // The form is freed on every path, including errors; it is null when the failure came before
    // it was created.
    if (form)
        form->Free();
    // Pending events are handled once more after the form is freed and before main returns.
    Application().ProcessMessages();
    return rc;
}
