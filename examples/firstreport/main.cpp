// A first report written in code: orders by region over an SQLite query,
// with a group per region (header, and a footer with the region's total),
// "Page n of m" in the page footer and a grand total. It runs into a page
// file, prints that to PDF and, with --view, shows it in the viewer.
//
//   firstreport [--database FILE] [--out FILE.kiv] [--pdf FILE.pdf] [--view]
#include "common/DataSets.h"
#include "common/ReportRun.h"
#include "common/SampleDb.h"
#include "output/KivUtil.h"
#include "platform/data/DB.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Options.h"
#include "platform/rtl/RuntimeFolder.h"
#include "platform/rtl/Version.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "report/PSetup.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <memory>

using namespace kiv;

namespace {

TForm* NewForm()
{
    auto form = new TForm(nullptr);
    form->SetName(QStringLiteral("OrdersForm"));
    return form;
}

// Everything of the report is a component owned by one form; freeing the
// form frees the report.
struct TOrdersReport {
    TForm* Form = NewForm();
    TZeqReport* Report = nullptr;
    TZeqGrouppage* Page = nullptr;

    ~TOrdersReport() { Form->Free(); }

    // A band with its own level: every band the page prints needs one.
    TZeqBand* AddBand(const QString& name, int height, bool header)
    {
        auto level = new TZeqLevel(Form);
        level->SetName(name + QStringLiteral("Level"));
        level->SetIsHeader(header);
        level->SetParent(Page);
        auto band = new TZeqBand(Form);
        band->SetName(name);
        band->SetParent(Page);
        band->SetHeight(height);
        band->SetUpdateLevel(level);
        return band;
    }

    // A label at Left, Top in the report's pixels: fixed text, or a variable.
    TZeqvarlabel* AddLabel(TZeqBand* band, int left, int top, int width, const QString& caption,
                           TZeqVar* variable = nullptr, bool bold = false, bool right = false)
    {
        auto label = new TZeqvarlabel(Form);
        label->SetParent(band);
        label->SetBounds(left, top, width, 18);
        label->SetCaption(caption);
        if (variable)
            label->SetVariable(variable);
        if (bold) {
            TFont font = label->Font();
            font.SetStyle(fsBold);
            label->SetFont(font);
        }
        if (right)
            label->SetHorizontalAlign(laRight);
        return label;
    }

    // A variable fed by a column of the data source, read at Level.
    TZeqDBVar* AddField(const QString& name, TDataSource* source, const QString& field, TZeqLevel* level)
    {
        auto var = new TZeqDBVar(Form);
        var->SetName(name);
        var->SetParent(Page);
        var->SetDataSource(source);
        var->SetDataField(field);
        var->SetUpdateLevel(level);
        return var;
    }

    void Build(const QString& databaseFile)
    {
        // the data: any SQL query; the report walks its rows in this order
        auto orders = new TSQLiteDataSet(Form);
        orders->SetName(QStringLiteral("Orders"));
        orders->SetDatabaseName(databaseFile);
        orders->SetSQL(QStringLiteral(
            "SELECT r.name AS Region, o.id AS OrderNo, o.order_date AS OrderDate, c.name AS Customer, "
            "o.amount AS Amount, CASE WHEN o.quantity > 5 THEN printf('%.2f', o.amount * 0.05) END AS Discount "
            "FROM orders o JOIN customers c ON c.id = o.customer_id JOIN regions r ON r.id = c.region_id "
            "ORDER BY r.name, o.id"));
        auto source = new TDataSource(Form);
        source->SetName(QStringLiteral("OrdersSource"));
        source->SetDataSet(orders);

        // the report and its page: A4 portrait, two passes so that the
        // first one counts the pages for "Page n of m"
        Report = new TZeqReport(Form);
        Report->SetName(QStringLiteral("OrdersReport"));
        Report->SetParent(Form);
        Report->SetPrompt(false);
        Report->SetSuppressStatus(true);
        Page = new TZeqGrouppage(Form);
        Page->SetName(QStringLiteral("OrdersPage"));
        Page->SetParent(Report);
        Page->SetDataSource(source);
        Page->SetTwoPass(true);
        Page->SetDescription(QStringLiteral("Orders by region"));
        TZeqPageSetup& setup = Page->PageSetup();
        setup.SetSize(psA4);
        setup.SetOrientation(poPortrait);

        // the main bands
        TZeqBand* pageHead = AddBand(QStringLiteral("PageHeader"), 44, true);
        TZeqBand* detail = AddBand(QStringLiteral("Detail"), 20, false);
        TZeqBand* pageFoot = AddBand(QStringLiteral("PageFooter"), 24, false);
        TZeqBand* reportFoot = AddBand(QStringLiteral("ReportFooter"), 30, false);
        Page->SetPageHead(pageHead);
        Page->SetDetail(detail);
        Page->SetPageFoot(pageFoot);
        Page->SetFoot(reportFoot);
        TZeqLevel* rows = detail->UpdateLevel();

        // the variables: columns, a total and the page footer's text
        TZeqDBVar* region = AddField(QStringLiteral("RegionVar"), source, QStringLiteral("Region"), rows);
        TZeqDBVar* orderNo = AddField(QStringLiteral("OrderNoVar"), source, QStringLiteral("OrderNo"), rows);
        TZeqDBVar* date = AddField(QStringLiteral("OrderDateVar"), source, QStringLiteral("OrderDate"), rows);
        TZeqDBVar* customer = AddField(QStringLiteral("CustomerVar"), source, QStringLiteral("Customer"), rows);
        TZeqDBVar* amount = AddField(QStringLiteral("AmountVar"), source, QStringLiteral("Amount"), rows);
        TZeqDBVar* discount = AddField(QStringLiteral("DiscountVar"), source, QStringLiteral("Discount"), rows);
        auto total = new TZeqTotalvar(Form);
        total->SetName(QStringLiteral("AmountTotal"));
        total->SetParent(Page);
        total->SetVariable(amount);
        total->SetUpdateLevel(rows);
        auto pageOf = new TZeqExprVar(Form);
        pageOf->SetName(QStringLiteral("PageOf"));
        pageOf->SetParent(Page);
        pageOf->SetDataType(dtypeString);
        pageOf->SetUpdateLevel(pageFoot->UpdateLevel());
        // a handler with a name: a form file written from this report
        // (--save-form) names it, and binds it by that name when read
        pageOf->OnGetData.Set(QStringLiteral("PageOfGetData"), [this](TZeqVar* var) {
            var->SetAsString(QStringLiteral("Page %1 of %2").arg(Page->PageNumber()).arg(Page->PageCount()));
        });

        // the group: a break on the region, a header and a footer band
        auto group = new TZeqGroup(Form);
        group->SetName(QStringLiteral("RegionGroup"));
        group->SetParent(Page);
        group->SetVariable(region);
        group->SetLevel(1);
        TZeqBand* groupHead = AddBand(QStringLiteral("RegionHeader"), 26, true);
        TZeqBand* groupFoot = AddBand(QStringLiteral("RegionFooter"), 26, false);
        group->SetHeader(groupHead);
        group->SetFooter(groupFoot);
        // the header keeps the room of one order below it: never alone at a page's foot
        groupHead->ReserveSpace().SetBand(detail);

        // what each band shows
        AddLabel(pageHead, 0, 2, 300, QStringLiteral("Orders by region"), nullptr, true);
        AddLabel(pageHead, 0, 22, 60, QStringLiteral("Order"), nullptr, true, true);
        AddLabel(pageHead, 80, 22, 90, QStringLiteral("Date"), nullptr, true);
        AddLabel(pageHead, 180, 22, 200, QStringLiteral("Customer"), nullptr, true);
        AddLabel(pageHead, 390, 22, 90, QStringLiteral("Amount"), nullptr, true, true);
        AddLabel(pageHead, 490, 22, 90, QStringLiteral("Discount"), nullptr, true, true);
        AddLabel(groupHead, 0, 4, 300, QString(), region, true);
        AddLabel(detail, 0, 2, 60, QString(), orderNo, false, true);
        AddLabel(detail, 80, 2, 90, QString(), date);
        AddLabel(detail, 180, 2, 200, QString(), customer);
        AddLabel(detail, 390, 2, 90, QString(), amount, false, true)->DataFormat().SetDisplayFormat(QStringLiteral("#,##0.00"));
        // the query leaves the discount of small orders NULL: printed blank
        AddLabel(detail, 490, 2, 90, QString(), discount, false, true)->DataFormat().SetSuppressNulls(true);
        AddLabel(groupFoot, 200, 4, 180, QStringLiteral("Region total"), nullptr, true);
        AddTotal(groupFoot, total);
        AddLabel(reportFoot, 200, 6, 180, QStringLiteral("Grand total"), nullptr, true);
        AddTotal(reportFoot, total);
        AddLabel(pageFoot, 380, 2, 200, QString(), pageOf, false, true);
    }

    // The total of Total over the rows since the band's level last printed:
    // in a group footer the group's total, in the report footer all rows.
    void AddTotal(TZeqBand* band, TZeqTotalvar* total)
    {
        auto label = new TZeqTotalvarLabel(Form);
        label->SetParent(band);
        label->SetBounds(390, 4, 90, 18);
        label->SetTotalVariable(total);
        label->DataFormat().SetDisplayFormat(QStringLiteral("#,##0.00"));
        TFont font = label->Font();
        font.SetStyle(fsBold);
        label->SetFont(font);
        label->SetHorizontalAlign(laRight);
    }
};

using EUsage = EKivUsage;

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
        "A first report built in code (docs/first-report.md): orders by region over an SQLite query.\n"
        "Exit status: 0 done, 1 the database or the run failed (earlier outputs stay as they were), "
        "2 bad arguments."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dbOpt(QStringLiteral("database"),
                                   QStringLiteral("The SQLite database; made with 300 sample orders when missing "
                                                  "(default orders.db)."),
                                   QStringLiteral("FILE"), QStringLiteral("orders.db"));
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("The page file (default orders.kiv)."),
                                    QStringLiteral("FILE"), QStringLiteral("orders.kiv"));
    const QCommandLineOption pdfOpt(QStringLiteral("pdf"), QStringLiteral("Also print the pages into this PDF file."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption viewOpt(QStringLiteral("view"), QStringLiteral("Show the pages in the viewer window."));
    const QCommandLineOption formOpt(QStringLiteral("save-form"),
                                     QStringLiteral("Also write the report's definition as a form file (examples/firstform "
                                                    "reads it)."),
                                     QStringLiteral("FILE"));
    parser.addOptions({dbOpt, outOpt, pdfOpt, viewOpt, formOpt});
    try {
        if (!parser.parse(app.arguments()))
            throw EUsage(parser.errorText());
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp(0);
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
        if (!parser.positionalArguments().isEmpty())
            throw EUsage(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().front()));
        KivCheckOptions(parser, {dbOpt.names().front(), outOpt.names().front(), pdfOpt.names().front(),
                                 formOpt.names().front()});
        if (examples::IsDatabaseURL(parser.value(dbOpt)))
            throw EUsage(QStringLiteral("--database %1: a SQLite file, not a connection URL (kivform takes one)")
                             .arg(examples::ShownDatabase(parser.value(dbOpt))));
        const QString db = QFileInfo(parser.value(dbOpt)).absoluteFilePath();
        const QString out = KivOutputPath(parser.value(outOpt));
        const QString pdf = parser.isSet(pdfOpt) ? KivOutputPath(parser.value(pdfOpt)) : QString();
        const QString formFile = parser.isSet(formOpt) ? KivOutputPath(parser.value(formOpt)) : QString();
        KivCheckOutputs({{QStringLiteral("--out"), out}, {QStringLiteral("--pdf"), pdf}, {QStringLiteral("--save-form"), formFile}},
                        {{QStringLiteral("--database"), db}});
        if (!QFileInfo::exists(db))
            examples::CreateSampleDatabase(db, 300);
        examples::CheckDatabaseFile(db);

        TOrdersReport orders;
        orders.Build(db);
        // the page file, the PDF and the form file replace the earlier ones
        // all or none
        TOutputSet outputs;
        examples::RunReportToFile(orders.Report, orders.Page, out, false, pdf);
        if (!formFile.isEmpty()) {
            // the form file names no database: the program that runs it gives one
            static_cast<TSQLiteDataSet*>(orders.Form->FindComponent(QStringLiteral("Orders")))->SetDatabaseName(QString());
            SaveFormFile(formFile, orders.Form);
        }
        outputs.Commit();
        for (const QString& file : {out, pdf, formFile})
            if (!file.isEmpty())
                std::fprintf(KivStatusStream({out, pdf, formFile}), "Wrote %s\n", qPrintable(file));
        if (parser.isSet(viewOpt))
            KivFileView(out);
    } catch (const EUsage& e) {
        std::fprintf(stderr, "firstreport: %s (firstreport --help tells more)\n", qPrintable(e.Message().simplified()));
        return 2;
    } catch (const Exception& e) {
        examples::PrintError("firstreport", e);
        return 1;
    }
    Application().ProcessMessages();
    return 0;
}
