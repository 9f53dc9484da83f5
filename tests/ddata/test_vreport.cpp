// The variables report: a report of the system's own components fed from the
// data control centre's lists, run to a page file and read back.
#include "DDataFixture.h"
#include "designer/ZeqVRep.h"
#include "support/ScreenTestSupport.h"

#include <QFile>

using namespace ddatatest;

namespace {

// ToFile takes no context, so the target path reaches it through this variable.
QString gFile;

// The prompt of the run: the report goes to the test's page file.
void ToFile(TZeqPage* page, bool& result)
{
    page->SetKivFileName(gFile);
    page->PageSetup().SetDestination(destFile);
    // Success reported through result lets the run go on to the file.
    result = true;
}

// Installs ToFile as the prompt and deletes any earlier file, so a later existence check sees only
// this run's output; the destructor clears the prompt even when an assertion ends the test early.
struct TPromptToFile {
    explicit TPromptToFile(const QString& file)
    {
        gFile = file;
        QFile::remove(file);
        CustomPrompt = ToFile;
    }
    ~TPromptToFile() { CustomPrompt = nullptr; }
};

// Refreshes the centre's lists so the report sees the current variables, runs it with Button4 and
// joins the texts of every page into one list, empty when no file was written.
QStringList PrintedTexts(TDCFixture& t)
{
    const QString file = t.F.Dir.filePath(QStringLiteral("vars.kiv"));
    TPromptToFile prompt(file);
    t.DC->RefreshLists();
    t.DC->Button4->Click();
    QStringList all;
    // No file means the run never reached the destination; callers then assert on the empty list
    // and print the shown errors.
    if (!QFile::exists(file))
        return all;
    for (const QStringList& page : kivtest::TextsOf(kivtest::ReadPages(file)))
        all << page;
    return all;
}

} // namespace

TEST(VariablesReport, ListsEveryGuideVariableAndField)
{
    TDCFixture t;
    kivtest::TShownErrorList shown;
    TDataSource* orders = t.AddSource(QStringLiteral("Orders"), {QStringLiteral("CustNo"), QStringLiteral("Total")});
    TDataSource* items = t.AddSource(QStringLiteral("Items"), {QStringLiteral("Part No"), QStringLiteral("Qty"), QStringLiteral("Price")});
    auto ordersGuide = t.AddGuide(orders);
    // Items gets no automatic creation; only Qty is added by hand below, which leaves Part No and
    // Price as fields not defined as variables.
    auto itemsGuide = t.AddGuide(items, false);
    t.DC->UpdateVars();
    t.DC->AddDbVar(itemsGuide, QStringLiteral("Qty"));
    // A guide over a data source the form designer does not list prints too.
    auto other = new TMemDataSet(t.F.Form);
    other->SetName(QStringLiteral("Other"));
    auto otherSource = new TDataSource(t.F.Form);
    otherSource->SetName(QStringLiteral("OtherSource"));
    otherSource->SetDataSet(other);
    t.AddGuide(otherSource, false);

    auto expr = new TZeqExprVar(t.F.Form);
    expr->SetName(QStringLiteral("Amount"));
    expr->SetParent(t.Page());
    expr->SetId(vidExprVar);
    expr->SetDataType(dtypeFloat);
    auto total = new TZeqTotalvar(t.F.Form);
    total->SetName(QStringLiteral("SumTotal"));
    total->SetParent(t.Page());
    // GetDbVar returns the variable made for Orders' Total field, so SumTotal totals
    // ordersTotalVar.
    total->SetVariable(t.DC->GetDbVar(ordersGuide, QStringLiteral("Total")));
    auto manual = new TZeqDBVar(t.F.Form);
    manual->SetName(QStringLiteral("Manual"));
    manual->SetParent(t.Page());
    manual->SetDataSource(orders);
    manual->SetDataField(QStringLiteral("CustNo"));

    const QStringList texts = PrintedTexts(t);
    ASSERT_FALSE(texts.isEmpty()) << shown.Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown.Messages.isEmpty()) << shown.Messages.join(QLatin1Char('\n')).toStdString();
    // The Items fields without a variable are printed comma text style, the name with a blank
    // quoted.
    for (const char* s : {"Data Control Center Report", "Host", "Report", "Page", "Data Source Guides",
                          "OrdersSource", "ItemsSource", "OtherSource", "AutoCreate", "ordersCustNoVar",
                          "ordersTotalVar", "itemsQtyVar", "Fields Not defined as KIV Vars:", "\"Part No\"   Price",
                          "Total Variables", "SumTotal", "Expression Variables", "Amount", "Float",
                          "Fill in OnGetData event.", "Database Variables", "Manual", "CustNo"})
        EXPECT_TRUE(texts.contains(QLatin1String(s))) << s;
    // One AutoCreate mark (Orders) and one list of undefined fields (Items; Other has none).
    EXPECT_EQ(texts.count(QStringLiteral("AutoCreate")), 1);
    EXPECT_EQ(texts.count(QStringLiteral("Fields Not defined as KIV Vars:")), 2);
    // Guides in the page's order, then the sections in their order.
    const qsizetype guides = texts.indexOf(QStringLiteral("Data Source Guides"));
    // indexOf gives the first occurrence; each comparison checks that one text comes before the
    // next.
    EXPECT_LT(guides, texts.indexOf(QStringLiteral("OrdersSource")));
    EXPECT_LT(texts.indexOf(QStringLiteral("OrdersSource")), texts.indexOf(QStringLiteral("ItemsSource")));
    EXPECT_LT(texts.indexOf(QStringLiteral("ItemsSource")), texts.indexOf(QStringLiteral("OtherSource")));
    EXPECT_LT(texts.indexOf(QStringLiteral("OtherSource")), texts.indexOf(QStringLiteral("Total Variables")));
    EXPECT_LT(texts.indexOf(QStringLiteral("Total Variables")), texts.indexOf(QStringLiteral("Expression Variables")));
    EXPECT_LT(texts.indexOf(QStringLiteral("Expression Variables")), texts.indexOf(QStringLiteral("Database Variables")));
    // The hidden form is gone after the run.
    EXPECT_EQ(Application().FindComponent(QStringLiteral("ZEQVREPForm")), nullptr);
}

TEST(VariablesReport, EmptySectionsPrintTitleAndHeaderRowInGreenTitles)
{
    // Every section prints its title and its header row, rows or not; the
    // titles are filled money green.
    TDCFixture t;
    kivtest::TShownErrorList shown;
    // NameVar is removed before the run; the report is then expected to hold titles and header
    // rows but none of the row texts checked below.
    t.F.Form->FindComponent(QStringLiteral("NameVar"))->Free();
    const QStringList texts = PrintedTexts(t);
    ASSERT_FALSE(texts.isEmpty());
    // "TotaLVar Name" is matched exactly as the report prints it.
    for (const char* s : {"Data Source Guides", "Total Variables", "Expression Variables", "Database Variables",
                          "TotaLVar Name", "Event", "Levels Match?"})
        EXPECT_TRUE(texts.contains(QLatin1String(s))) << s;
    for (const char* s : {"Field Name", "Fill in UpdateLevel."})
        EXPECT_FALSE(texts.contains(QLatin1String(s))) << s;
    EXPECT_TRUE(shown.Messages.isEmpty());

    const QString file = t.F.Dir.filePath(QStringLiteral("vars.kiv"));
    // Each header row lies between its title and the next section's title.
    const QStringList lines = kivtest::ReadPages(file).front().Lines();
    auto yOf = [&](const char* text) {
        for (const QString& l : lines)
            if (l.section(QLatin1Char(':'), 1) == QLatin1String(text))
                return l.section(QLatin1Char(':'), 0, 0).toInt();
        return -1;
    };
    // Each title lies above its header row and each header row above the next title.
    EXPECT_LT(yOf("Total Variables"), yOf("TotaLVar Name"));
    EXPECT_LT(yOf("TotaLVar Name"), yOf("Expression Variables"));
    EXPECT_LT(yOf("Expression Variables"), yOf("Event"));
    EXPECT_LT(yOf("Event"), yOf("Database Variables"));
    EXPECT_LT(yOf("Database Variables"), yOf("DataField"));

    const QImage page = kivtest::PageImage(file, 1);
    ASSERT_FALSE(page.isNull());
    kivtest::SaveScreenshot(page, QStringLiteral("win_variables_report"));
    // Four titles of about 200 by 16 pixels in money green.
    const int green = kivtest::CountColor(page, page.rect(), QColor(192, 220, 192), 4);
    EXPECT_GT(green, 4 * 150 * 10);
}

TEST(VariablesReport, CommaTextQuotesNamesWithBlanks)
{
    struct Case {
        QStringList List;
        const char* Text;
    };
    // Empty gives empty; names without a blank, comma or quote stay bare; a quote is doubled
    // inside a quoted name; a comma also forces quotes.
    const Case cases[] = {
        {{}, ""},
        {{"A", "B"}, "A,B"},
        {{"Part No", "Qty"}, "\"Part No\",Qty"},
        {{"Say \"hi\""}, "\"Say \"\"hi\"\"\""},
        {{"a,b"}, "\"a,b\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZeqCommaText(c.List), QLatin1String(c.Text));
}

TEST(VariablesReport, UsedRowsTurnTheirBandBold)
{
    // The form has no owner and is freed at the end of the test.
    auto form = new TZEQVREPForm(nullptr);
    TZeqBand* band = form->Data2;
    TZeqvarlabel* value = nullptr;
    // Takes the first value label among the band's labels; the assignment inside the condition
    // keeps it.
    for (TZeqLabel* l : band->Labels())
        if ((value = dynamic_cast<TZeqvarlabel*>(l)))
            break;
    ASSERT_TRUE(value);
    // The value label's bold style must follow SetBandBold both on and off.
    form->SetBandBold(band, true);
    EXPECT_TRUE(value->Font().Style() & fsBold);
    form->SetBandBold(band, false);
    EXPECT_FALSE(value->Font().Style() & fsBold);
    form->Free();
}
