// The automatic DB variables of every data-source guide follow the fields of
// its data set: made, pruned, flagged and levelled, or refused when too many
// would be made at once.
#include "DDataFixture.h"

using namespace ddatatest;

namespace {

// Returns count names made by appending 0 to count-1 to stem, so Fields(3, "F") gives F0, F1, F2;
// a count of zero or less gives an empty list.
QStringList Fields(int count, const QString& stem)
{
    QStringList f;
    for (int i = 0; i < count; ++i)
        f << stem + QString::number(i);
    return f;
}

} // namespace

TEST(DataSync, GuideGetsOneVariablePerFieldAndFollowsTheDataSet)
{
    TDCFixture t;
    TDataSource* orders = t.AddSource(QStringLiteral("Orders"), {QStringLiteral("CustNo"), QStringLiteral("Order Date")});
    auto guide = t.AddGuide(orders);
    t.Host->ResetModified();

    EXPECT_TRUE(t.DC->UpdateVars());
    // The source name "Orders" appears as "orders", the field follows with its blank turned into
    // an underscore, and "Var" ends it, so "Order Date" becomes "ordersOrder_DateVar".
    EXPECT_EQ(t.AutoNames(guide), QStringList({"ordersCustNoVar", "ordersOrder_DateVar"}));
    for (TZeqDBVar* v : t.AutoVars(guide)) {
        EXPECT_EQ(v->Id(), vidAutoDataVar);
        EXPECT_TRUE(v->AutoVar());
        EXPECT_EQ(v->UpdateLevel(), guide->UpdateLevel());
        EXPECT_EQ(v->Owner(), t.F.Form);
        EXPECT_EQ(v->Parent(), t.Page());
        EXPECT_EQ(v->DataSource(), orders);
    }
    EXPECT_EQ(t.AutoVars(guide)[1]->DataField(), QStringLiteral("Order Date"));
    // The test only requires that the host was told of some change, not how many changes were
    // reported.
    EXPECT_GE(t.Host->ModifiedCount(), 1);

    // A second synchronisation changes nothing.
    const std::vector<TZeqDBVar*> before = t.AutoVars(guide);
    EXPECT_TRUE(t.DC->UpdateVars());
    // Same pointers in the same order, so the second pass neither recreated nor reordered any
    // variable.
    EXPECT_EQ(t.AutoVars(guide), before);

    // A vanished field takes its variable along, unless an ancestor brought it.
    auto kept = new TAncestorDBVar(t.F.Form);
    kept->SetName(QStringLiteral("inherited"));
    kept->SetParent(t.Page());
    kept->SetId(vidAutoDataVar);
    kept->SetDataSource(orders);
    kept->SetDataField(QStringLiteral("Region"));
    // The new list holds "order date" in lower case, yet ordersOrder_DateVar stays, so fields are
    // expected to match without regard to case; CustNo is gone, so its variable must be freed.
    TDCFixture::SetFields(orders->DataSet(), {QStringLiteral("order date")});
    EXPECT_TRUE(t.DC->UpdateVars());
    EXPECT_EQ(t.AutoNames(guide), QStringList({"ordersOrder_DateVar", "inherited"}));
    EXPECT_EQ(t.F.Form->FindComponent(QStringLiteral("ordersCustNoVar")), nullptr);
}

TEST(DataSync, TakenNameGetsTheNextNumberAndOtherVariablesAreLeftAlone)
{
    TDCFixture t;
    TDataSource* orders = t.AddSource(QStringLiteral("Orders"), {QStringLiteral("CustNo")});
    // An expression variable holds the name CustNo's variable would get, so the made variable must
    // take "ordersCustNoVar1" instead.
    auto taken = new TZeqExprVar(t.F.Form);
    taken->SetName(QStringLiteral("ordersCustNoVar"));
    taken->SetParent(t.Page());
    // A manual DB variable of the same field is no automatic one.
    auto manual = new TZeqDBVar(t.F.Form);
    manual->SetName(QStringLiteral("Manual"));
    manual->SetParent(t.Page());
    manual->SetDataSource(orders);
    manual->SetDataField(QStringLiteral("Gone"));
    auto guide = t.AddGuide(orders);

    EXPECT_TRUE(t.DC->UpdateVars());
    EXPECT_EQ(t.AutoNames(guide), QStringList({"ordersCustNoVar1"}));
    // Neither the manual variable, whose field "Gone" is not in the data set, nor the name holder
    // may be removed or moved.
    EXPECT_EQ(manual->Parent(), t.Page());
    EXPECT_EQ(taken->Parent(), t.Page());
}

TEST(DataSync, TooManyMissingVariablesAreRefused)
{
    struct Case {
        int First, Second;  // fields of two guides that create variables
        bool Refused;
    };
    // 60 + 39 = 99 missing variables are still made; 60 + 40 = 100 are refused. Guides C and D do
    // not count, or 149 would be refused in both cases.
    for (const Case& c : {Case{60, 39, false}, Case{60, 40, true}}) {
        SCOPED_TRACE(c.First + c.Second);
        TDCFixture t;
        auto a = t.AddGuide(t.AddSource(QStringLiteral("A"), Fields(c.First, QStringLiteral("F"))));
        auto b = t.AddGuide(t.AddSource(QStringLiteral("B"), Fields(c.Second, QStringLiteral("G"))));
        // Neither a guide without automatic creation nor one already in step counts.
        auto off = t.AddGuide(t.AddSource(QStringLiteral("C"), Fields(50, QStringLiteral("H"))), false);
        auto done = t.AddGuide(t.AddSource(QStringLiteral("D"), Fields(1, QStringLiteral("J"))));
        // D's only field gets its variable beforehand, so D has nothing missing.
        t.DC->AddDbVar(done, QStringLiteral("J0"));
        int modal = 0;
        bool nestedResult = false;
        // Replaces the modal options window: counts how often it would open and runs UpdateVars on
        // the window while it is up, which must return true at once.
        VOptShowModal = [&](TZeqDSVariableOptions* w) {
            ++modal;
            nestedResult = w->UpdateVars();  // returns at once while the window is open
        };
        const bool result = t.DC->UpdateVars();
        VOptShowModal = nullptr;

        // On refusal the message names the total of 100 and automatic creation is switched off on
        // both counted guides while D keeps it, so nothing is made for A.
        EXPECT_EQ(result, !c.Refused);
        EXPECT_EQ(modal, c.Refused ? 1 : 0);
        if (c.Refused) {
            EXPECT_TRUE(nestedResult);
            EXPECT_EQ(t.Messages,
                      QStringList({"There is 100 fields.  You must manually create the db Variables when > 99."}));
            EXPECT_FALSE(a->CreateVariables());
            EXPECT_FALSE(b->CreateVariables());
            EXPECT_TRUE(done->CreateVariables());
            EXPECT_TRUE(t.AutoVars(a).empty());
        } else {
            EXPECT_TRUE(t.Messages.isEmpty());
            EXPECT_EQ(t.AutoVars(a).size() + t.AutoVars(b).size(), 99u);
        }
        EXPECT_TRUE(t.AutoVars(off).empty());
        EXPECT_EQ(t.DC->FDSOptionsState, 0u);
    }
}

TEST(DataSync, GuideSettingsReachItsVariablesOnTheNextSynchronisation)
{
    TDCFixture t;
    TDataSource* orders = t.AddSource(QStringLiteral("Orders"), {QStringLiteral("CustNo"), QStringLiteral("Name")});
    auto guide = t.AddGuide(orders);
    t.DC->UpdateVars();
    auto vars = t.AutoVars(guide);
    ASSERT_EQ(vars.size(), 2u);
    // Set by hand, to show that the guide's level overrides it at the next synchronisation.
    vars[0]->SetUpdateLevel(t.F.PageHead->UpdateLevel());  // set by hand

    guide->SetCreateVariables(false);
    guide->SetUpdateLevel(t.F.Foot->UpdateLevel());
    // Turning creation off keeps the variables with the guide but clears their automatic flag;
    // both take the guide's new level, the hand-set one included.
    t.DC->UpdateVars();
    EXPECT_EQ(t.AutoVars(guide), vars);
    for (TZeqDBVar* v : vars) {
        EXPECT_FALSE(v->AutoVar());
        EXPECT_EQ(v->UpdateLevel(), t.F.Foot->UpdateLevel());
    }

    // With automatic creation off a vanished variable is not made again.
    t.DC->DeleteVar(vars[0]);
    // Creation is off, so CustNo's deleted variable must not be made again.
    t.DC->UpdateVars();
    EXPECT_EQ(t.AutoNames(guide), QStringList({"ordersNameVar"}));
}

TEST(DataSync, DataSetThatCannotListItsFieldsPrunesNothing)
{
    TDCFixture t;
    auto broken = new TBrokenDataSet(t.F.Form);
    TDataSource* source = t.AddSource(QStringLiteral("Broken"), {}, broken);
    auto guide = t.AddGuide(source);
    // "Old" is not a field of the data set, yet its variable "brokenOldVar" must stay: a data set
    // whose fields cannot be read prunes nothing.
    t.DC->AddDbVar(guide, QStringLiteral("Old"));
    guide->SetCreateVariables(false);
    QStringList fields{QStringLiteral("stale")};
    // The stale entry must be cleared, not kept, when the fields cannot be listed.
    FillDsgFieldList(guide, fields);
    EXPECT_TRUE(fields.isEmpty());
    EXPECT_TRUE(t.DC->UpdateVars());
    ASSERT_EQ(t.AutoNames(guide), QStringList({"brokenOldVar"}));
    EXPECT_FALSE(t.AutoVars(guide)[0]->AutoVar());

    // Without a data source a guide has neither fields nor variables.
    FillDsgFieldList(nullptr, fields);
    EXPECT_TRUE(fields.isEmpty());
    EXPECT_TRUE(t.AutoVars(nullptr).empty());
}
