// Orders by region: a report over the sample SQLite database, built in code.
// It runs to a page file, which kiv render and kiv print turn into PNG pages
// and PDF.
#include "common/SampleDb.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace kiv;

namespace {

const char* const kQuery =
    "SELECT r.name AS Region, c.name AS Customer, o.id AS OrderNo, o.order_date AS OrderDate, "
    "o.product AS Product, o.amount AS Amount "
    "FROM orders o JOIN customers c ON c.id = o.customer_id JOIN regions r ON r.id = c.region_id "
    "ORDER BY r.name, o.id";

struct TSalesReport {
    TForm* Form = nullptr;
    TZeqReport* Report = nullptr;
    TZeqGrouppage* Page = nullptr;
    TDataSource* Source = nullptr;

    TZeqLevel* Level(const QString& name, bool header)
    {
        auto level = new TZeqLevel(Form);
        level->SetName(name);
        level->SetIsHeader(header);
        level->SetParent(Page);
        return level;
    }
    TZeqBand* Band(const QString& name, int height, bool header)
    {
        auto band = new TZeqBand(Form);
        band->SetName(name);
        band->SetParent(Page);
        band->SetHeight(height);
        band->SetUpdateLevel(Level(name + QStringLiteral("Level"), header));
        return band;
    }
    TZeqDBVar* Field(const QString& field, TZeqLevel* level)
    {
        auto v = new TZeqDBVar(Form);
        v->SetName(field + QStringLiteral("Var"));
        v->SetParent(Page);
        v->SetDataSource(Source);
        v->SetDataField(field);
        v->SetUpdateLevel(level);
        return v;
    }
    TZeqvarlabel* Text(TZeqBand* band, int left, int width, const QString& caption, TZeqVar* var = nullptr,
                       TZeqHorizontalAlign align = laLeft, bool bold = false)
    {
        auto label = new TZeqvarlabel(Form);
        label->SetParent(band);
        label->SetCaption(caption);
        label->SetVariable(var);
        label->SetBounds(left, 2, width, band->Height() - 4);
        label->SetHorizontalAlign(align);
        if (bold)
            label->Font().SetStyle(fsBold);
        return label;
    }
    TZeqTotalvarLabel* Total(TZeqBand* band, int left, int width, TZeqTotalvar* total)
    {
        auto label = new TZeqTotalvarLabel(Form);
        label->SetParent(band);
        label->SetTotalVariable(total);
        label->SetBounds(left, 2, width, band->Height() - 4);
        label->SetHorizontalAlign(laRight);
        label->DataFormat().SetDisplayFormat(QStringLiteral("#,##0.00"));
        label->Font().SetStyle(fsBold);
        return label;
    }

    void Build(const QString& database, const QString& pageFile)
    {
        Form = new TForm(nullptr);
        Form->SetName(QStringLiteral("SalesForm"));
        auto data = new TSQLiteDataSet(Form);
        data->SetName(QStringLiteral("Orders"));
        data->SetDatabaseName(database);
        data->SetSQL(QString::fromLatin1(kQuery));
        Source = new TDataSource(Form);
        Source->SetName(QStringLiteral("OrdersSource"));
        Source->SetDataSet(data);

        Report = new TZeqReport(Form);
        Report->SetName(QStringLiteral("SalesReport"));
        Report->SetParent(Form);
        Report->SetPixelsPerInch(96);
        Report->SetPrompt(false);
        Report->SetSuppressStatus(true);
        Page = new TZeqGrouppage(Form);
        Page->SetName(QStringLiteral("SalesPage"));
        Page->SetParent(Report);
        Page->PageSetup().SetDestination(destFile);
        Page->SetKivFileName(pageFile);
        Page->SetDataSource(Source);

        auto pageHead = Band(QStringLiteral("PageHeader"), 40, true);
        auto detail = Band(QStringLiteral("Detail"), 20, false);
        auto pageFoot = Band(QStringLiteral("PageFooter"), 24, false);
        auto foot = Band(QStringLiteral("ReportFooter"), 30, false);
        Page->SetPageHead(pageHead);
        Page->SetDetail(detail);
        Page->SetPageFoot(pageFoot);
        Page->SetFoot(foot);

        Text(pageHead, 0, 300, QStringLiteral("Orders by region"), nullptr, laLeft, true);
        Text(pageHead, 320, 60, QStringLiteral("Order"), nullptr, laRight, true);
        Text(pageHead, 400, 200, QStringLiteral("Customer"), nullptr, laLeft, true);
        Text(pageHead, 600, 100, QStringLiteral("Amount"), nullptr, laRight, true);

        auto region = Field(QStringLiteral("Region"), detail->UpdateLevel());
        auto amount = Field(QStringLiteral("Amount"), detail->UpdateLevel());
        Text(detail, 0, 100, QString(), Field(QStringLiteral("OrderDate"), detail->UpdateLevel()));
        Text(detail, 110, 200, QString(), Field(QStringLiteral("Product"), detail->UpdateLevel()));
        Text(detail, 320, 60, QString(), Field(QStringLiteral("OrderNo"), detail->UpdateLevel()), laRight);
        Text(detail, 400, 200, QString(), Field(QStringLiteral("Customer"), detail->UpdateLevel()));
        Text(detail, 600, 100, QString(), amount, laRight);

        auto group = new TZeqGroup(Form);
        group->SetName(QStringLiteral("RegionGroup"));
        group->SetParent(Page);
        group->SetVariable(region);
        group->SetLevel(1);
        auto groupHead = Band(QStringLiteral("RegionHeader"), 26, true);
        auto groupFoot = Band(QStringLiteral("RegionFooter"), 26, false);
        group->SetHeader(groupHead);
        group->SetFooter(groupFoot);
        Text(groupHead, 0, 100, QStringLiteral("Region"), nullptr, laLeft, true);
        Text(groupHead, 100, 300, QString(), region, laLeft, true);

        auto total = new TZeqTotalvar(Form);
        total->SetName(QStringLiteral("AmountTotal"));
        total->SetParent(Page);
        total->SetVariable(amount);
        total->SetUpdateLevel(detail->UpdateLevel());
        Text(groupFoot, 400, 200, QStringLiteral("Region total"), nullptr, laLeft, true);
        Total(groupFoot, 600, 100, total);
        Text(foot, 400, 200, QStringLiteral("Grand total"), nullptr, laLeft, true);
        Total(foot, 600, 100, total);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orders by region, over the sample SQLite database."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("database"), QStringLiteral("SQLite database (made when missing)."),
                      QStringLiteral("FILE"), QStringLiteral("sales.db")});
    parser.addOption({QStringLiteral("orders"), QStringLiteral("Orders in a database made here."),
                      QStringLiteral("N"), QStringLiteral("3000")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("The page file to write."), QStringLiteral("FILE"),
                      QStringLiteral("sales.kiv")});
    parser.process(app);
    TSalesReport sales;
    try {
        const QString db = parser.value(QStringLiteral("database"));
        if (!QFileInfo::exists(db)) {
            bool ok = false;
            const int orders = parser.value(QStringLiteral("orders")).toInt(&ok);
            if (!ok || orders < 1)
                throw Exception(QStringLiteral("--orders takes a positive whole number"));
            examples::CreateSampleDatabase(db, orders);
        }
        const QString out = QFileInfo(parser.value(QStringLiteral("out"))).absoluteFilePath();
        sales.Build(QFileInfo(db).absoluteFilePath(), out);
        sales.Report->Run();
        if (!QFileInfo::exists(out))
            throw Exception(QStringLiteral("The report wrote no page file"));
        std::printf("Wrote %s\n", out.toUtf8().constData());
    } catch (const Exception& e) {
        std::fprintf(stderr, "salesreport: %s\n", e.Message().toUtf8().constData());
        if (sales.Form)
            sales.Form->Free();
        return 1;
    }
    sales.Form->Free();
    Application().ProcessMessages();
    return 0;
}
