// Registration, the report page's component editor and the property editors
// of references between report objects, as the form designer gets them.
#include "DesignedReport.h"

#include "platform/data/DB.h"
#include "platform/data/MemDataSet.h"
#include "report/KivPage.h"
#include "report/ZeqCtrl.h"

#include <algorithm>

using namespace dcoretest;

namespace {

// Collects the names in the order GetValues reports them, so the tests below compare whole lists,
// order included, and not just membership.
QStringList Offered(TPropertyEditor& editor)
{
    QStringList names;
    editor.GetValues([&](const QString& n) { names << n; });
    return names;
}

// Looks the property up by name in the component's class info and gets its editor from the
// fixture's design host for that one component, so values the editor sets are counted by that
// host's ModifiedCount.
std::unique_ptr<TPropertyEditor> EditorOf(TDesigned& d, TPersistent* component, const QString& property)
{
    const TPropInfo* p = component->ClassInfo()->FindProperty(property);
    EXPECT_TRUE(p) << property.toStdString();
    return GetPropertyEditor(d.Host.get(), {component}, *p);
}

// The message of what F raises, empty when it raises nothing.
template <typename F> QString Raised(F f)
{
    // Only the library's Exception is caught and turned into its message; a call that throws
    // nothing yields an empty string, which the tests compare against the expected message.
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

// Two report pages on one form, each with variables and a label on its detail band.
struct TTwoPages : TDesigned {
    // The second report page, Other, gets Foreign, while Amount, Total and both labels belong to
    // the first page. This lets the list tests check that nothing from the other page is offered.
    TTwoPages()
    {
        Other = AddReport(QStringLiteral("Report2"));
        Amount = Make<TZeqExprVar>(QStringLiteral("Amount"), Page);
        Total = Make<TZeqTotalvar>(QStringLiteral("Total"), Page);
        Foreign = Make<TZeqExprVar>(QStringLiteral("Foreign"), Other);
        Label = Make<TZeqvarlabel>(QStringLiteral("Label"), Page->Detail());
        TotalLabel = Make<TZeqTotalvarLabel>(QStringLiteral("TotalLabel"), Page->Detail());
        // Resetting last means the construction above does not count, so the tests can expect a
        // ModifiedCount of exactly 1 or 2 after their own edits.
        Host->ResetModified();
    }
    TZeqGrouppage* Other;
    TZeqExprVar* Amount;
    TZeqTotalvar* Total;
    TZeqExprVar* Foreign;
    TZeqvarlabel* Label;
    TZeqTotalvarLabel* TotalLabel;
};

// Told when a component is freed.
struct TGoneWatcher : TComponent {
    // The watcher has no owner, so it lives exactly as long as the test's scope. FreeNotification
    // makes the watched component call Notification back when it is freed.
    explicit TGoneWatcher(TComponent* watched) : TComponent(nullptr) { FreeNotification(watched); }
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        // Any opRemove sets Gone, without checking which component the notification names.
        if (operation == TOperation::opRemove)
            Gone = true;
    }
    bool Gone = false;
};

} // namespace

TEST(ZeqReg, RegisterPutsTheComponentsOnThePaletteAndTheStructureOffIt)
{
    TDesigned d;
    QMap<QString, QStringList> palette;
    // Entries are grouped under their palette page name. Within a page they keep the order
    // PaletteEntries gives, which the expected lists below pin down; the QMap keys come out
    // sorted, so "Data Access" precedes "KivReporter".
    for (const TPaletteEntry& e : PaletteEntries())
        palette[e.Page] << e.Class->Name();
    EXPECT_EQ(palette.keys(), (QStringList{"Data Access", "KivReporter"}));
    EXPECT_EQ(palette[QStringLiteral("KivReporter")],
              (QStringList{"TZeqvarlabel", "TZeqTotalvarLabel", "TZeqLine", "TZeqShape", "TZeqImageLabel",
                           "TZeqVerticalDivider", "TZeqCheckLabel", "TZeqBarCodeLabel", "TZeqCustomLabel",
                           "TZeqReportButton", "TZeqRichTextLabel", "TZeqReport", "TKivMeter", "TKivPreview"}));
    // The data a report reads, on a page of their own.
    EXPECT_EQ(palette[QStringLiteral("Data Access")], (QStringList{"TSQLiteDataSet", "TQtSqlDataSet", "TMemDataSet", "TDataSource"}));
    // These structural classes must still be findable by name, since forms refer to them, but they
    // are registered without a palette icon.
    for (const char* name : {"TZeqTextLabel", "TZeqGroup", "TZeqPage", "TZeqBand", "TZeqSubBand", "TZeqSubDataBand",
                             "TZeqGrouppage", "TZeqDataSourceGuide", "TZeqDataHeadBand", "TZeqDataFootBand",
                             "TZeqOverlayBand", "TZeqLevel", "TZeqExprVar", "TZeqTotalvar", "TZeqDBVar"}) {
        const TClassInfo* c = FindClass(QString::fromLatin1(name));
        ASSERT_TRUE(c) << name;
        EXPECT_TRUE(IsNoIcon(*c)) << name;
    }
    // The date-time and page variables are the exception among variables: registered with an icon.
    for (const char* name : {"TZeqDateTimeVar", "TZeqPageVar"}) {
        const TClassInfo* c = FindClass(QString::fromLatin1(name));
        ASSERT_TRUE(c) << name;
        EXPECT_FALSE(IsNoIcon(*c)) << name;
    }
}

TEST(ZeqReg, VariableListIsThePagesVariablesWithoutTotals)
{
    TTwoPages d;
    // The Variable property of a label on the first page's detail band.
    auto ed = EditorOf(d, d.Label, QStringLiteral("Variable"));
    ASSERT_TRUE(dynamic_cast<TZeqVarProperty*>(ed.get()));
    const QStringList names = Offered(*ed);
    EXPECT_TRUE(names.contains(QStringLiteral("Amount")));
    // Total is refused although it is on the same page; Foreign is refused because it sits on
    // Other.
    EXPECT_FALSE(names.contains(QStringLiteral("Total")));
    EXPECT_FALSE(names.contains(QStringLiteral("Foreign")));
    // The page's automatic variables are made on the way.
    EXPECT_TRUE(names.contains(QStringLiteral("svarPage")));
    // After listing, the page's LetUpdateDataList flag is on.
    EXPECT_TRUE(d.Page->LetUpdateDataList());
}

TEST(ZeqReg, VariableEntriesIgnoreCaseAndRefuseTotalsAndStrangers)
{
    TTwoPages d;
    auto ed = EditorOf(d, d.Label, QStringLiteral("Variable"));
    // The entry is matched without regard to case, while GetValue reports the stored component's
    // own spelling. This one successful set is the single change the count expects.
    ed->SetValue(QStringLiteral("aMOUNT"));
    EXPECT_EQ(d.Label->Variable(), d.Amount);
    EXPECT_EQ(ed->GetValue(), QStringLiteral("Amount"));
    EXPECT_EQ(d.Host->ModifiedCount(), 1);

    struct TCase {
        const char* entry;
        const char* message;
    };
    const TCase cases[] = {
        {"total", "You cannot assign a Total Variable to a Variable Property"},
        {"Foreign", "Invalid Property"},
        {"Nothing", "Invalid Property"},
    };
    // A total gets its own message, while a variable of the other page and an unknown name share
    // "Invalid Property". After each refusal the earlier value, Amount, must still be in place.
    for (const TCase& c : cases) {
        EXPECT_EQ(Raised([&] { ed->SetValue(QString::fromLatin1(c.entry)); }), QString::fromLatin1(c.message))
            << c.entry;
        EXPECT_EQ(d.Label->Variable(), d.Amount) << c.entry;
    }
    // An empty entry clears the reference instead of raising.
    ed->SetValue(QString());
    EXPECT_EQ(d.Label->Variable(), nullptr);
    EXPECT_EQ(ed->GetValue(), QString());
}

TEST(ZeqReg, TotalVariableTakesTotalsOnly)
{
    TTwoPages d;
    auto ed = EditorOf(d, d.TotalLabel, QStringLiteral("TotalVariable"));
    ASSERT_TRUE(dynamic_cast<TZeqTotalVarProperty*>(ed.get()));
    // Only the one total of the page is offered; Amount, a plain expression variable, is not.
    EXPECT_EQ(Offered(*ed), QStringList{"Total"});
    // The refusal wording differs from the Variable editor's refusal of a total, so each editor is
    // checked against its own text.
    EXPECT_EQ(Raised([&] { ed->SetValue(QStringLiteral("AMOUNT")); }),
              QStringLiteral("You must assign a Total Variable."));
    ed->SetValue(QStringLiteral("TOTAL"));
    EXPECT_EQ(d.TotalLabel->TotalVariable(), d.Total);
}

TEST(ZeqReg, LevelListsStayOnThePageAndTotalLabelsSkipHeaderLevels)
{
    TTwoPages d;
    QStringList all, withoutHeaders;
    // The expected lists follow the form's component order and keep only levels whose page is the
    // first page; header levels go into all only.
    for (TComponent* c : d.Form->ComponentList())
        if (auto l = dynamic_cast<TZeqLevel*>(c); l && dynamic_cast<TZeqPage*>(l->GetPage()) == d.Page) {
            all << l->Name();
            if (!l->IsHeader())
                withoutHeaders << l->Name();
        }
    // This guarantees the page has at least one header level, so the two lists can actually
    // differ.
    ASSERT_GT(all.size(), withoutHeaders.size());

    auto level = EditorOf(d, d.Amount, QStringLiteral("UpdateLevel"));
    ASSERT_TRUE(dynamic_cast<TZeqLevelProperty*>(level.get()));
    EXPECT_EQ(Offered(*level), all);
    auto totalLevel = EditorOf(d, d.TotalLabel, QStringLiteral("Level"));
    ASSERT_TRUE(dynamic_cast<TZeqTotalLevelProperty*>(totalLevel.get()));
    EXPECT_EQ(Offered(*totalLevel), withoutHeaders);

    // A header level is refused for the total label, taken for the variable.
    TZeqLevel* head = d.Page->Head()->UpdateLevel();
    ASSERT_TRUE(head && head->IsHeader());
    // The lower-cased header name is refused by the total label's editor as "Invalid Property",
    // yet the variable's editor below accepts it.
    EXPECT_EQ(Raised([&] { totalLevel->SetValue(head->Name().toLower()); }), QStringLiteral("Invalid Property"));
    level->SetValue(head->Name().toLower());
    EXPECT_EQ(d.Amount->UpdateLevel(), head);
    // A level of the other page is nobody's here.
    const QString foreign = d.Other->Detail()->UpdateLevel()->Name();
    EXPECT_EQ(Raised([&] { level->SetValue(foreign); }), QStringLiteral("Invalid Property"));
}

TEST(ZeqReg, EditorsOfAComponentOnNoPageRefuseEvenAnEmptyLevel)
{
    TDesigned d;
    // With no owner and no parent, the variable has no page to look levels up in.
    auto loose = d.Make<TZeqExprVar>(QStringLiteral("Loose"), nullptr);
    auto ed = EditorOf(d, loose, QStringLiteral("UpdateLevel"));
    // Both setting and listing fail with the same page-not-found message, even for an empty level.
    EXPECT_EQ(Raised([&] { ed->SetValue(QString()); }), QStringLiteral("variable property editor can not find page"));
    EXPECT_EQ(Raised([&] { Offered(*ed); }), QStringLiteral("variable property editor can not find page"));
    // A label on no band has no page either.
    auto label = d.Make<TZeqvarlabel>(QStringLiteral("LooseLabel"), nullptr);
    auto var = EditorOf(d, label, QStringLiteral("Variable"));
    EXPECT_EQ(Raised([&] { Offered(*var); }), QStringLiteral("variable property editor can not find page"));
    // Clearing a variable needs no page.
    var->SetValue(QString());
    EXPECT_EQ(label->Variable(), nullptr);
}

TEST(ZeqReg, StructuralReferencesAreReadOnlySubProperties)
{
    TDesigned d;
    auto guide = d.Make<TZeqDataSourceGuide>(QStringLiteral("Guide"), d.Page);
    struct TCase {
        TPersistent* component;
        const char* property;
    };
    // Each case is a reference the page structure maintains itself, checked for one common
    // attribute set.
    const TCase cases[] = {
        {d.Page, "Head"}, {d.Page, "PageFoot"}, {d.Page->Detail(), "Updatelevel"}, {guide, "DataSource"}};
    for (const TCase& c : cases) {
        auto ed = EditorOf(d, c.component, QString::fromLatin1(c.property));
        EXPECT_EQ(ed->GetAttributes(), 66u) << c.property;
    }
    EXPECT_TRUE(dynamic_cast<TZeqDataSourceDSGProperty*>(EditorOf(d, guide, QStringLiteral("DataSource")).get()));
    // The Detail reference shows the band's component name as its value.
    EXPECT_EQ(EditorOf(d, d.Page, QStringLiteral("Detail"))->GetValue(), d.Page->Detail()->Name());
}

TEST(ZeqReg, ReserveSpaceOffersNamedBandsOfItsOwnPage)
{
    TTwoPages d;
    TZeqBand* detail = d.Page->Detail();
    // Band is a property of the band's ReserveSpace sub-object, so its editor is got for that
    // object directly rather than through EditorOf.
    const TPropInfo* p = TZeqReserveSpace::StaticClassInfo().FindProperty(QStringLiteral("Band"));
    ASSERT_TRUE(p);
    auto ed = GetPropertyEditor(d.Host.get(), {&detail->ReserveSpace()}, *p);
    ASSERT_TRUE(dynamic_cast<TZeqReserveBandProperty*>(ed.get()));
    // A band with no name is parented to the page; it must not appear among the offered names.
    auto unnamed = new TZeqBand(d.Form);
    unnamed->SetParent(d.Page);
    QStringList expected;
    // Named bands whose parent is the first page, in form order; the count of 5 pins that the
    // unnamed band was left out.
    for (TComponent* c : d.Form->ComponentList())
        if (auto b = dynamic_cast<TZeqBand*>(c); b && b->Parent() == d.Page && !b->Name().isEmpty())
            expected << b->Name();
    EXPECT_EQ(Offered(*ed), expected);
    EXPECT_EQ(expected.size(), 5);
    // An upper-cased name is matched to the page's own PageFoot, while the other page's PageFoot
    // is refused.
    ed->SetValue(d.Page->PageFoot()->Name().toUpper());
    EXPECT_EQ(detail->ReserveSpace().Band(), d.Page->PageFoot());
    EXPECT_EQ(Raised([&] { ed->SetValue(d.Other->PageFoot()->Name()); }), QStringLiteral("Invalid Property"));
    // An empty entry clears the band.
    ed->SetValue(QString());
    EXPECT_EQ(detail->ReserveSpace().Band(), nullptr);
}

TEST(ZeqReg, LegacyDataSetOffersNothingAndOnlyClears)
{
    TDesigned d;
    // A legacy property of a page as an older form file declares it.
    TDataSet* held = nullptr;
    TDataSet* stranger = d.Make<TMemDataSet>(QStringLiteral("Stranger"), nullptr);
    TPropInfo p;
    p.Name = QStringLiteral("DataSet");
    p.Kind = TTypeKind::tkComponent;
    p.ClassTypeOf = &TDataSet::StaticClassInfo;
    p.GetRef = [&](const TPersistent&) -> TComponent* { return held; };
    p.SetRef = [&](TPersistent&, TComponent* c) { held = static_cast<TDataSet*>(c); };
    auto ed = GetPropertyEditor(d.Host.get(), {d.Page}, p);
    ASSERT_TRUE(dynamic_cast<TZeqDataSetProperty*>(ed.get()));
    // While asked is in scope it records message texts. Listing offers no names but shows the
    // deprecation text exactly once.
    TAsked asked;
    EXPECT_TRUE(Offered(*ed).isEmpty());
    EXPECT_EQ(asked.Texts, QStringList{"Dataset is no longer being supported, use the DataSource property instead"});
    // Since held already points at Stranger, this step only shows that naming it leaves the
    // reference as is; the empty entry then clears it.
    held = stranger;
    ed->SetValue(QStringLiteral("Stranger"));
    EXPECT_EQ(held, stranger);
    ed->SetValue(QString());
    EXPECT_EQ(held, nullptr);
}

TEST(ZeqReg, FirstDoubleClickMakesTheBandManagerHiddenTheSecondShowsIt)
{
    TDesigned d;
    ASSERT_EQ(d.Page->PageManager(), nullptr);
    {
        // Each editor lives in its own block, so the band manager is checked after the editor that
        // made it is destroyed.
        auto ed = GetComponentEditor(d.Page, d.Host.get());
        ASSERT_TRUE(dynamic_cast<TZeqGrouppageEditor*>(ed.get()));
        EXPECT_EQ(ed->GetVerbCount(), 1);
        EXPECT_EQ(ed->GetVerb(0), QStringLiteral("Page Manager"));
        // Edit makes the manager, hidden, owned by the application rather than the form, and tied
        // to this page and this design host.
        ed->Edit();
    }
    auto manager = dynamic_cast<TZeqPageManager*>(d.Page->PageManager());
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->Visible());
    EXPECT_EQ(manager->Caption(), QStringLiteral("Band Mananger"));
    EXPECT_EQ(manager->Page(), d.Page);
    EXPECT_EQ(manager->Owner(), &Application());
    EXPECT_EQ(manager->PageDesigner(), d.Host.get());
    {
        auto ed = GetComponentEditor(d.Page, d.Host.get());
        // A fresh editor's verb reuses the page's existing manager instead of making a second one,
        // shows it, and puts the page name into the caption.
        ed->ExecuteVerb(0);
    }
    EXPECT_EQ(d.Page->PageManager(), manager);
    EXPECT_TRUE(manager->Visible());
    EXPECT_EQ(manager->Caption(), QStringLiteral("Band Manager for ") + d.Page->Name());
    manager->Hide();
    // The page frees its band manager.
    TGoneWatcher watcher(manager);
    d.Page->Report()->Free();
    EXPECT_TRUE(watcher.Gone);
}
