// The data-source manager (one open per run, closing what it opened) and
// data-source guides (parenting, update level, telling the page).
#include "support/ReportTestSupport.h"

#include "platform/data/SQLiteDataSet.h"

using namespace kiv;
using namespace kivtest;

namespace {

// An in-memory data set that counts how often it is opened.
class TCountingDataSet : public TMemDataSet {
public:
    explicit TCountingDataSet(TComponent* owner) : TMemDataSet(owner)
    {
        // Two columns, id as Integer and name as text, with two records; the callers rely on the
        // set starting closed, since the manager marks such a set for closing after opening it.
        LoadFromCSV(QStringLiteral("id:Integer,name\n1,a\n2,b\n"));
    }
    int Opens = 0;

protected:
    void InternalOpen() override
    {
        // The count rises before the base open runs, so an open that goes through InternalOpen
        // counts even when the base open then raises; opens that never reach InternalOpen are not
        // counted.
        ++Opens;
        TMemDataSet::InternalOpen();
    }
};

struct TSource {
    // Both objects are made without an owner, so this struct alone frees them; the source is
    // joined to the set before any test code sees it.
    TSource()
    {
        Set = new TCountingDataSet(nullptr);
        Source = new TDataSource(nullptr);
        Source->SetDataSet(Set);
    }
    ~TSource()
    {
        // A test may free the source itself and set the pointer to null, as the freed-source test
        // does, so only the data set is freed then.
        if (Source)
            Source->Free();
        Set->Free();
    }
    TCountingDataSet* Set;
    TDataSource* Source;
};

} // namespace

TEST(DataSourceManager, OpensOncePerRunAndClosesOnlyWhatItOpened)
{
    TSource closed, open;
    open.Set->Open();
    TKivDataSourceManager m;
    // A null source is refused and adds no entry to the list.
    EXPECT_FALSE(m.ActivateDataSource(nullptr));
    EXPECT_TRUE(m.ActivateDataSource(closed.Source));
    // The second call finds the existing entry for this source and does not open the set again, so
    // Opens stays at 1.
    EXPECT_TRUE(m.ActivateDataSource(closed.Source));  // variables, bands: one open
    // A set the caller already opened is accepted too, but its entry is not marked
    // CloseDataSource, since the manager did not open it.
    EXPECT_TRUE(m.ActivateDataSource(open.Source));
    EXPECT_EQ(closed.Set->Opens, 1);
    EXPECT_EQ(open.Set->Opens, 1);
    // One entry per distinct source: the repeated activation of the closed source added none.
    ASSERT_EQ(m.DSList.size(), 2u);
    EXPECT_TRUE(m.Find(closed.Source)->CloseDataSource);
    EXPECT_FALSE(m.Find(open.Source)->CloseDataSource);

    // Closing walks the entries, closes only those marked CloseDataSource and empties the list.
    m.CloseDataSources();
    EXPECT_FALSE(closed.Set->Active());
    EXPECT_TRUE(open.Set->Active());  // the application had it open
    EXPECT_TRUE(m.DSList.empty());
}

TEST(DataSourceManager, ADataSetClosedDuringTheRunStaysClosed)
{
    TSource s;
    TKivDataSourceManager m;
    EXPECT_TRUE(m.ActivateDataSource(s.Source));
    s.Set->Close();
    // The entry from the first activation is still there, so the closed set is not reopened in
    // this run: the call returns false and Opens stays 1.
    EXPECT_FALSE(m.ActivateDataSource(s.Source));
    EXPECT_EQ(s.Set->Opens, 1);
}

TEST(DataSourceManager, EveryRunStartsAfreshWhateverTheClosingSetting)
{
    // EndRun is tried with both arguments: true closes the set the manager opened, false leaves it
    // open, and in both cases the list is emptied so the next activation starts a new entry.
    for (bool close : {true, false}) {
        SCOPED_TRACE(close);
        TSource s;
        TKivDataSourceManager m;
        EXPECT_TRUE(m.ActivateDataSource(s.Source));
        m.EndRun(close);
        EXPECT_EQ(s.Set->Active(), !close);
        EXPECT_TRUE(m.DSList.empty());
        // The application closes the data set between runs: the next run opens it again.
        s.Set->Close();
        // The list was emptied by EndRun, so this activation makes a new entry and opens the set a
        // second time.
        EXPECT_TRUE(m.ActivateDataSource(s.Source));
        EXPECT_EQ(s.Set->Opens, 2);
        m.EndRun(true);
        EXPECT_FALSE(s.Set->Active());
    }
}

TEST(DataSourceManager, AFailedOpenIsReportedOnceAndRemembered)
{
    // TShownErrors collects the error messages shown while it lives, so the test can count them.
    TShownErrors shown;
    auto ds = new TSQLiteDataSet(nullptr);
    // The database path does not exist, so opening this set fails.
    ds->SetDatabaseName(QStringLiteral("/nonexistent/kiv-missing.db"));
    ds->SetSQL(QStringLiteral("SELECT 1"));
    auto src = new TDataSource(nullptr);
    src->SetDataSet(ds);
    {
        // The manager lives in an inner scope, so it is destroyed before the source and the set
        // are freed.
        TKivDataSourceManager m;
        EXPECT_FALSE(m.ActivateDataSource(src));
        // The remembered failure makes the second call return false without a new attempt, and
        // without a second message, as the message count of 1 shows.
        EXPECT_FALSE(m.ActivateDataSource(src));  // tried once per run
        TKivDataSource* e = m.Find(src);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->UnableToActivate);
        // A set that never opened is not marked for closing.
        EXPECT_FALSE(e->CloseDataSource);
        EXPECT_FALSE(e->ErrorText.isEmpty());
        ASSERT_EQ(shown.Messages.size(), 1);
        EXPECT_EQ(shown.Messages[0], e->ErrorText);
    }
    src->Free();
    ds->Free();
}

TEST(DataSourceManager, AFreedDataSourceLeavesTheList)
{
    TSource s;
    TKivDataSourceManager m;
    EXPECT_TRUE(m.ActivateDataSource(s.Source));
    // Freeing the source removes its entry at once; the pointer is then cleared so the TSource
    // destructor frees only the set.
    s.Source->Free();
    s.Source = nullptr;
    EXPECT_TRUE(m.DSList.empty());
    m.CloseDataSources();  // nothing left that could dangle
}

// ---- Guides

TEST(DataSourceGuide, TakesOnlyAGroupPage)
{
    TPageFixture f;
    auto g = new TZeqDataSourceGuide(f.Form);
    g->SetName(QStringLiteral("Guide1"));
    // A new guide reports CreateVariables true and is not visible.
    EXPECT_TRUE(g->CreateVariables());
    EXPECT_FALSE(g->Visible());

    auto panel = new TWinControl(f.Form);
    // A plain control as parent raises EAbort and leaves the guide without a parent.
    EXPECT_THROW(g->SetParent(panel), EAbort);
    EXPECT_EQ(g->Parent(), nullptr);

    f.Page->SetGroupPage(false);
    // A page that is not a group page refuses the guide in the same way, and nothing is added to
    // its Guides list.
    EXPECT_THROW(g->SetParent(f.Page), EAbort);
    EXPECT_TRUE(f.Page->Guides.empty());

    f.Page->SetGroupPage(true);
    // Parenting to a group page registers the guide in the page's Guides list.
    g->SetParent(f.Page);
    EXPECT_EQ(f.Page->Guides, std::vector<TZeqDSGuide*>{g});
    EXPECT_THROW(g->SetParent(panel), EAbort);
    EXPECT_EQ(g->Parent(), f.Page);  // left where it was
    // Unparenting removes the registration; parenting again and then freeing the guide removes it
    // as well.
    g->SetParent(nullptr);
    EXPECT_TRUE(f.Page->Guides.empty());
    g->SetParent(f.Page);
    g->Free();
    EXPECT_TRUE(f.Page->Guides.empty());
}

TEST(DataSourceGuide, ARemovedLevelPutsItBackOnTheDetailLevel)
{
    TPageFixture f;
    auto g = new TZeqDataSourceGuide(f.Form);
    g->SetParent(f.Page);
    TZeqLevel* group = f.AddLevel(QStringLiteral("GroupLevel"), true);

    // A new update level tells the page once through each channel: one variable change and one
    // variable-list post.
    g->SetUpdateLevel(group);
    EXPECT_EQ(g->UpdateLevel(), group);
    EXPECT_EQ(f.Page->VarChanges, 1);
    EXPECT_EQ(f.Page->VarListPosts, 1);
    g->SetUpdateLevel(group);  // unchanged: nothing told
    EXPECT_EQ(f.Page->VarChanges, 1);

    // When the level the guide updates on is freed, the guide falls back to the page's detail
    // level rather than keeping a dangling pointer.
    group->Free();
    EXPECT_EQ(g->UpdateLevel(), f.DetailLevel);
    g->SetUpdateLevel(nullptr);  // null stands for the detail level: unchanged
    EXPECT_EQ(g->UpdateLevel(), f.DetailLevel);

    // The detail level itself goes: no level is left, nothing dangles.
    f.DetailLevel->Free();
    EXPECT_EQ(g->UpdateLevel(), nullptr);
    EXPECT_EQ(f.Page->Detail(), nullptr);
    // A page without a detail band: null stays null.
    g->SetUpdateLevel(f.HeadLevel);
    // With no detail level on the page, null has nothing to stand for, so the level set just
    // before is replaced by null.
    g->SetUpdateLevel(nullptr);
    EXPECT_EQ(g->UpdateLevel(), nullptr);
}

TEST(DataSourceGuide, SettingsChangedWhileThePageIsDestroyedTellNothing)
{
    TPageFixture f;
    auto g = new TZeqDataSourceGuide(f.Form);
    g->SetParent(f.Page);
    // Turning CreateVariables off is one change, told to the page once.
    g->SetCreateVariables(false);
    EXPECT_EQ(f.Page->VarChanges, 1);

    // From here on the page is marked as being destroyed: the setters below still change the guide
    // but tell the page nothing, so both counters keep their earlier values.
    f.Page->MarkDestroying();
    g->SetCreateVariables(true);
    g->SetUpdateLevel(f.HeadLevel);
    g->SetUpdateLevel(nullptr);  // no detail level is looked up either
    EXPECT_EQ(g->UpdateLevel(), nullptr);
    EXPECT_EQ(f.Page->VarChanges, 1);
    EXPECT_EQ(f.Page->VarListPosts, 0);
}

TEST(DataSourceGuide, OpeningItsDataSetRepaintsThePageAtDesignTime)
{
    TPageFixture f;
    TSource s;
    auto g = new TZeqDataSourceGuide(f.Form);
    g->SetParent(f.Page);
    // The guide follows the data set behind its source, so opening that set reaches the guide.
    g->SetDataSource(s.Source);
    s.Set->Open();
    EXPECT_EQ(f.Page->Redraws, 0);  // not designing
    s.Set->Close();
    // In design mode an open of the set repaints the page once.
    g->SetDesigning(true);
    s.Set->Open();
    EXPECT_EQ(f.Page->Redraws, 1);
    // Freeing the source clears the guide's reference; the pointer is nulled so the TSource
    // destructor does not free it again.
    s.Source->Free();
    s.Source = nullptr;
    EXPECT_EQ(g->DataSource(), nullptr);
}
