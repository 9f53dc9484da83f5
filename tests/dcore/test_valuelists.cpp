// Value lists of the reference editors as the inspector fills them: listing
// is reading, so it never counts as a change of the form, even where it
// makes the page's automatic variables on the way.
#include "DesignedReport.h"

#include "platform/data/DB.h"
#include "platform/data/MemDataSet.h"
#include "report/ZeqCtrl.h"

using namespace dcoretest;

namespace {

QStringList Offered(TPropertyEditor& editor)
{
    QStringList names;
    editor.GetValues([&](const QString& n) { names << n; });
    return names;
}

// A page whose data set lists two fields, with a band manager (as in the
// designer), a total variable, a variable label and a total label.
struct TDataPage : TDesigned {
    TDataPage()
    {
        Orders = Make<TMemDataSet>(QStringLiteral("Orders"), nullptr);
        Orders->LoadFromCSV(QStringLiteral("CustNo:Integer,Amount:Float\n1,2.5\n2,3\n"));
        Source = Make<TDataSource>(QStringLiteral("OrdersSource"), nullptr);
        Source->SetDataSet(Orders);
        Manager();
        Total = Make<TZeqTotalvar>(QStringLiteral("Total"), Page);
        Label = Make<TZeqvarlabel>(QStringLiteral("Label"), Page->Detail());
        TotalLabel = Make<TZeqTotalvarLabel>(QStringLiteral("TotalLabel"), Page->Detail());
        Application().ProcessMessages();
        Host->ResetModified();
    }
    std::unique_ptr<TPropertyEditor> EditorOf(TPersistent* component, const QString& property)
    {
        const TPropInfo* p = component->ClassInfo()->FindProperty(property);
        EXPECT_TRUE(p) << property.toStdString();
        return GetPropertyEditor(Host.get(), {component}, *p);
    }
    TMemDataSet* Orders;
    TDataSource* Source;
    TZeqTotalvar* Total;
    TZeqvarlabel* Label;
    TZeqTotalvarLabel* TotalLabel;
};

} // namespace

TEST(ValueLists, ListingReferencesNeverModifiesTheForm)
{
    enum TWhose { Label, TotalLabel, Var, Source };
    struct TCase {
        TWhose whose;
        const char* property;
        const char* offered;
    };
    const TCase cases[] = {
        {Label, "Variable", "ordersCustNoVar"},
        {TotalLabel, "TotalVariable", "Total"},
        {TotalLabel, "Level", "DetailBandlevel"},
        {Var, "UpdateLevel", "PageHeaderBandlevel"},
        {Var, "DataSource", "OrdersSource"},
        {Source, "DataSet", "Orders"},
    };
    for (const TCase& c : cases) {
        TDataPage d;
        auto* db = d.Make<TZeqDBVar>(QStringLiteral("Manual"), d.Page);
        d.Host->ResetModified();
        TPersistent* const whose[] = {d.Label, d.TotalLabel, db, d.Source};
        auto ed = d.EditorOf(whose[c.whose], QString::fromLatin1(c.property));
        const QStringList names = Offered(*ed);
        Application().ProcessMessages();
        EXPECT_EQ(d.Host->ModifiedCount(), 0) << c.property;
        EXPECT_TRUE(names.contains(QString::fromLatin1(c.offered))) << c.property << ": "
                                                                     << names.join(',').toStdString();
        // A second listing finds everything made already.
        EXPECT_EQ(Offered(*ed), names) << c.property;
        EXPECT_EQ(d.Host->ModifiedCount(), 0) << c.property;
    }
}

TEST(ValueLists, ChoosingAListedVariableIsOneChange)
{
    TDataPage d;
    auto var = d.EditorOf(d.Label, QStringLiteral("Variable"));
    const QStringList names = Offered(*var);
    ASSERT_TRUE(names.contains(QStringLiteral("ordersAmountVar"))) << names.join(',').toStdString();
    var->SetValue(QStringLiteral("ordersAmountVar"));
    EXPECT_EQ(d.Host->ModifiedCount(), 1);
    EXPECT_EQ(var->GetValue(), QStringLiteral("ordersAmountVar"));
    auto total = d.EditorOf(d.TotalLabel, QStringLiteral("TotalVariable"));
    EXPECT_EQ(Offered(*total), QStringList{"Total"});
    total->SetValue(QStringLiteral("Total"));
    EXPECT_EQ(d.TotalLabel->TotalVariable(), d.Total);
    EXPECT_EQ(d.Host->ModifiedCount(), 2);
}

// Every name an enumeration lists is a value it takes, on a report, its
// page and bands, a label and the label's font.
TEST(ValueLists, EveryListedEnumerationValueIsAccepted)
{
    TDataPage d;
    auto* report = dynamic_cast<TZeqReport*>(d.Form->FindComponent(QStringLiteral("Report")));
    ASSERT_NE(report, nullptr);
    TPersistent* const components[] = {report, d.Page, d.Page->Detail(), d.TotalLabel, &d.TotalLabel->Font()};
    int checked = 0;
    for (TPersistent* component : components)
        for (const TPropInfo* p : component->ClassInfo()->Properties()) {
            if (p->Kind != TTypeKind::tkEnum || !p->SetOrd)
                continue;
            auto ed = d.EditorOf(component, p->Name);
            const QString before = ed->GetValue();
            for (const QString& value : Offered(*ed)) {
                SCOPED_TRACE(component->ClassName().toStdString() + "." + p->Name.toStdString() + " = " +
                             value.toStdString());
                EXPECT_NO_THROW(ed->SetValue(value));
                EXPECT_EQ(ed->GetValue(), value);
                ++checked;
            }
            ed->SetValue(before);
            Application().ProcessMessages();
        }
    EXPECT_GT(checked, 20);
}
