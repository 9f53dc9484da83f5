// The model data set: an application's QStandardItemModel read row by row,
// and the sales report over it printing what it prints over the same rows
// in SQLite.
#include "common/ReportRun.h"
#include "common/SampleDb.h"
#include "platform/data/ModelDataSet.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"
#include "support/RunTestUtil.h"

#include <QDir>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kiv;

namespace {

struct Freer {
    void operator()(TComponent* c) const { c->Free(); }
};

QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

// The sales form with its data set Orders; SetUp may put another in its place.
std::unique_ptr<TForm, Freer> LoadSales()
{
    std::unique_ptr<TForm, Freer> form(new TForm(nullptr));
    form->Handlers().Add<TZeqVar*>(QStringLiteral("PageOfGetData"), [](TZeqVar* var) {
        auto page = dynamic_cast<TZeqPage*>(var->Page());
        var->SetAsString(QStringLiteral("Page %1 of %2").arg(page->PageNumber()).arg(page->PageCount()));
    });
    LoadFormFile(SalesForm(), form.get());
    return form;
}

std::vector<QStringList> RunSales(TForm* form, const QString& target)
{
    auto report = dynamic_cast<TZeqReport*>(form->FindComponent(QStringLiteral("SalesReport")));
    auto page = dynamic_cast<TZeqPage*>(form->FindComponent(QStringLiteral("SalesPage")));
    examples::RunReportToFile(report, page, target, false);
    return kivtest::TextsOf(kivtest::ReadPages(target));
}

} // namespace

TEST(ModelDataSet, ReadsTheModelAsItIsNow)
{
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Amount")});
    model.setData(model.index(0, 0), QStringLiteral("one"));
    model.setData(model.index(0, 1), 1.25);
    model.setData(model.index(1, 0), QStringLiteral("two"));
    TModelDataSet ds(nullptr);
    ds.SetModel(&model);
    ds.Open();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Amount"))->DataType(), ftFloat);
    EXPECT_EQ(ds.RecordCount(), 2);
    model.setData(model.index(1, 1), 7.5);  // after the open: read when the row is
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("two"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Amount"))->AsFloat(), 7.5);
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    {
        QStandardItemModel gone(1, 1);
        ds.SetModel(&gone);
        ds.Open();
    }
    EXPECT_FALSE(ds.Active());  // the model went away: the data set closed
}

TEST(ModelDataSet, TheSalesReportOverAModelPrintsWhatItPrintsOverSQLite)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("model-XXXXXX")));
    const QString db = dir.filePath(QStringLiteral("sales.db"));
    examples::CreateSampleDatabase(db, 150);

    auto lite = LoadSales();
    auto orders = dynamic_cast<TSQLiteDataSet*>(lite->FindComponent(QStringLiteral("Orders")));
    orders->SetDatabaseName(db);
    const auto litePages = RunSales(lite.get(), dir.filePath(QStringLiteral("lite.kiv")));

    // the same rows, as an application holds them in its model
    QStandardItemModel model;
    const QStringList names{"Region", "Customer", "OrderNo", "OrderDate", "Product", "Amount", "Notes"};
    TSQLiteDataSet rows(nullptr);
    rows.SetDatabaseName(db);
    rows.SetSQL(orders->SQL());
    rows.Open();
    for (; !rows.Eof(); rows.Next()) {
        QList<QStandardItem*> items;
        for (const QString& name : names) {
            auto item = new QStandardItem;
            TField* f = rows.FieldByName(name);
            item->setData(name == QLatin1String("OrderNo") ? QVariant(qlonglong(f->AsLargeInt()))
                          : name == QLatin1String("Amount") ? QVariant(f->AsFloat())
                                                            : QVariant(f->AsString()),
                          Qt::EditRole);
            items << item;
        }
        model.appendRow(items);
    }
    rows.Close();

    auto viaModel = LoadSales();
    auto set = new TModelDataSet(viaModel.get());
    set->SetModel(&model);
    // the fields in another order than the model's columns: by name and column
    for (int c = int(names.size()) - 1; c >= 0; --c)
        set->AddColumn(names[c], c);
    dynamic_cast<TDataSource*>(viaModel->FindComponent(QStringLiteral("OrdersSource")))->SetDataSet(set);
    const auto modelPages = RunSales(viaModel.get(), dir.filePath(QStringLiteral("model.kiv")));

    ASSERT_GT(litePages.size(), 1u);
    ASSERT_EQ(modelPages.size(), litePages.size());
    for (size_t i = 0; i < litePages.size(); ++i)
        EXPECT_EQ(modelPages[i].join(u'|').toStdString(), litePages[i].join(u'|').toStdString()) << "page " << i + 1;
}
