// The data control centre over a SQLite data set as a person sets it up in
// the designer: the database named relative to the form's file, the data set
// stored closed; its fields are listed, opening the centre changes nothing
// that was not changed, and a named OnGetData handler shows by its name.
#include "DDataFixture.h"
#include "common/SampleDb.h"
#include "designer/ZeqReg.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/vcl/FormFiles.h"

#include <QDir>

using namespace ddatatest;

namespace {

const QStringList kSalesFields = {"Region", "Customer", "OrderNo", "Amount"};

// A SQLite data set over the sample database beside the form's file.
struct TSalesCentre : TDCFixture {
    TSalesCentre()
    {
        QDir().mkpath(F.Dir.filePath(QStringLiteral("data")));
        kiv::examples::CreateSampleDatabase(F.Dir.filePath(QStringLiteral("data/sales.db")), 60);
        SetFormFileOf(F.Form, F.Dir.filePath(QStringLiteral("data/sales.kfm")));
        Sales = new TSQLiteDataSet(F.Form);
        Sales->SetName(QStringLiteral("Sales"));
        Sales->SetDatabaseName(QStringLiteral("sales.db"));
        Sales->SetSQL(QStringLiteral("SELECT r.name AS Region, c.name AS Customer, o.id AS OrderNo, o.amount AS Amount "
                                     "FROM orders o JOIN customers c ON c.id = o.customer_id "
                                     "JOIN regions r ON r.id = c.region_id ORDER BY r.name"));
        auto source = new TDataSource(F.Form);
        source->SetName(QStringLiteral("SalesSource"));
        source->SetDataSet(Sales);
        Page()->FullDSList().push_back(source);
        Page()->FullDSNames() << source->Name();
        Guide = AddGuide(source, false);
        QDir::setCurrent(QDir::rootPath());  // not the form's folder
    }
    ~TSalesCentre() { QDir::setCurrent(FCwd); }
    TSQLiteDataSet* Sales;
    TZeqDataSourceGuide* Guide;
    QString FCwd = QDir::currentPath();
};

} // namespace

TEST(DesignedData, CentreListsTheFieldsOfAClosedSqliteDataSet)
{
    TSalesCentre t;
    ASSERT_TRUE(OpenDataControlCenter(t.DC));
    t.SelectGuideRow(QStringLiteral("SalesSource"));
    EXPECT_EQ(t.DC->flist->Items(), kSalesFields);
    EXPECT_TRUE(t.DC->clist->Items().isEmpty());
    // The field list was read without opening the data set.
    EXPECT_FALSE(t.Sales->Active());
    EXPECT_EQ(t.Host->ModifiedCount(), 0);
}

TEST(DesignedData, OpeningTheCentreMarksModifiedOnlyWhenItMadeSomething)
{
    TSalesCentre t;
    t.Guide->SetCreateVariables(true);
    t.Host->ResetModified();
    // The first opening makes one variable per field: one modification.
    ASSERT_TRUE(OpenDataControlCenter(t.DC));
    EXPECT_EQ(t.AutoVars(t.Guide).size(), size_t(kSalesFields.size()));
    EXPECT_EQ(t.Host->ModifiedCount(), 1);
    // Closed and opened again, and shown again: nothing changes.
    t.Host->ResetModified();
    t.DC->Button1->Click();
    ASSERT_TRUE(OpenDataControlCenter(t.DC));
    t.DC->RefreshLists();
    EXPECT_EQ(t.Host->ModifiedCount(), 0);
    // A guide whose level moved: its variables follow, one modification.
    t.Guide->SetUpdateLevel(t.F.Foot->UpdateLevel());
    t.DC->UpdateVars();
    EXPECT_EQ(t.Host->ModifiedCount(), 1);
    for (TZeqDBVar* v : t.AutoVars(t.Guide))
        EXPECT_EQ(v->UpdateLevel(), t.F.Foot->UpdateLevel());
}

TEST(DesignedData, OnGetDataColumnNamesTheHandlerOfADesignedForm)
{
    TDCFixture t;
    const auto saved = VOptKivGetMethodValue;
    ZeqConnectDesigner();
    struct Case {
        const char* Name;
        QString Handler;
        QString Shown;
    };
    const Case cases[] = {
        {"Named", QStringLiteral("TotalGetData"), QStringLiteral("TotalGetData")},
        {"Loose", QString(), QStringLiteral("Fill in OnGetData event.")},
    };
    for (const Case& c : cases) {
        auto v = new TZeqExprVar(t.F.Form);
        v->SetName(QLatin1String(c.Name));
        v->SetParent(t.Page());
        v->SetId(vidExprVar);
        // A designed form keeps the handler's name; nothing is bound to it.
        v->OnGetData.SetHandlerName(c.Handler);
    }
    t.DC->RefreshLists();
    VOptKivGetMethodValue = saved;
    ASSERT_EQ(t.DC->ExprList.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(t.DC->ExprList[i].ExprEventName, cases[i].Shown) << cases[i].Name;
    EXPECT_EQ(t.Host->ModifiedCount(), 0);
}
