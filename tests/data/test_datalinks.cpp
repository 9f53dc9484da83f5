// Data sources and data links: the link's active state follows the real
// state of its data set; moves and changes reach the links.
#include "platform/data/MemDataSet.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {

TMemDataSet* NewSet(TComponent* owner, int rows)
{
    auto* ds = new TMemDataSet(owner);
    ds->FieldDefs().Add("N", ftInteger);
    for (int i = 1; i <= rows; ++i)
        ds->AppendRecord({int64_t(i)});
    return ds;
}

struct Counting {
    TFieldDataLink Link;
    int ActiveChanges = 0;
    int DataChanges = 0;
    std::vector<bool> States;
    Counting()
    {
        Link.OnActiveChange = [this] {
            ++ActiveChanges;
            States.push_back(Link.Active());
        };
        Link.OnDataChange = [this] { ++DataChanges; };
    }
};

} // namespace

TEST(DataLinks, ActiveStateFollowsTheRealStateOfTheDataSet)
{
    auto* form = new TComponent(nullptr);
    auto* ds = NewSet(form, 2);
    auto* src = new TDataSource(form);
    Counting c;
    c.Link.SetFieldName("n");
    c.Link.SetDataSource(src);
    EXPECT_FALSE(c.Link.Active());
    src->SetDataSet(ds);  // closed: still inactive, nothing told
    EXPECT_EQ(c.ActiveChanges, 0);

    ds->Open();
    EXPECT_TRUE(c.Link.Active());
    ASSERT_NE(c.Link.Field(), nullptr);
    EXPECT_EQ(c.Link.Field()->AsInteger(), 1);
    ds->Open();  // no change, nothing told
    src->SetEnabled(false);
    EXPECT_FALSE(c.Link.Active());
    EXPECT_EQ(c.Link.Field(), nullptr);
    ds->Close();  // disabled source: the link was inactive already
    src->SetEnabled(true);
    ds->Open();
    ds->Close();
    // Told of every real change and only then; each time the state is the new one.
    EXPECT_EQ(c.States, (std::vector<bool>{true, false, true, false}));

    // A data set that fails to open leaves the link inactive.
    ds->FieldDefs().Clear();
    ds->LoadFromCSV("A:Integer\n1\n");
    TField* orphan = ds->FieldDefs().Find("A").CreateField(form);
    orphan->SetFieldName("Missing");
    EXPECT_THROW(ds->Open(), EDatabaseError);
    EXPECT_FALSE(c.Link.Active());
    EXPECT_EQ(c.ActiveChanges, 4);
    orphan->Free();
    form->Free();
}

TEST(DataLinks, FreedDataSetsAndSourcesLeaveNoDanglingLinks)
{
    auto* form = new TComponent(nullptr);
    auto* ds = NewSet(form, 1);
    auto* src = new TDataSource(form);
    src->SetDataSet(ds);
    ds->Open();
    Counting c;
    c.Link.SetFieldName("N");
    c.Link.SetDataSource(src);
    EXPECT_TRUE(c.Link.Active());
    ds->Free();
    EXPECT_EQ(src->DataSet(), nullptr);
    EXPECT_FALSE(c.Link.Active());
    EXPECT_EQ(c.Link.Field(), nullptr);

    auto* ds2 = NewSet(form, 1);
    ds2->Open();
    src->SetDataSet(ds2);
    EXPECT_TRUE(c.Link.Active());
    src->Free();
    EXPECT_EQ(c.Link.DataSource(), nullptr);
    EXPECT_FALSE(c.Link.Active());
    EXPECT_EQ(c.ActiveChanges, 4);
    {
        // A link freed before its source leaves the source's list.
        auto* src2 = new TDataSource(form);
        {
            TDataLink temp;
            temp.SetDataSource(src2);
            EXPECT_EQ(src2->DataLinkCount(), 1);
        }
        EXPECT_EQ(src2->DataLinkCount(), 0);
    }
    form->Free();
}

TEST(DataLinks, MovesReachTheLinksUnlessControlsAreDisabled)
{
    auto* form = new TComponent(nullptr);
    auto* ds = NewSet(form, 3);
    auto* src = new TDataSource(form);
    src->SetDataSet(ds);
    Counting c;
    c.Link.SetFieldName("N");
    c.Link.SetDataSource(src);
    ds->Open();
    ds->Next();
    ds->Next();
    ds->Next();  // at the end already: no move
    EXPECT_EQ(c.DataChanges, 2);
    ds->First();
    EXPECT_EQ(c.DataChanges, 3);

    ds->DisableControls();
    ds->DisableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->Next();
    ds->Next();
    ds->EnableControls();
    EXPECT_EQ(c.DataChanges, 3);
    ds->EnableControls();
    EXPECT_EQ(c.DataChanges, 4);  // one change for everything that happened
    EXPECT_EQ(c.Link.Field()->AsInteger(), 3);

    // Closing while disabled is still told.
    ds->DisableControls();
    ds->Close();
    EXPECT_FALSE(c.Link.Active());
    ds->EnableControls();
    form->Free();
}

TEST(DataLinks, ALinkedFieldFreedWhileOpenIsDropped)
{
    auto* form = new TComponent(nullptr);
    auto* ds = NewSet(form, 1);
    TField* f = ds->FieldDefs().Find("N").CreateField(form);
    auto* src = new TDataSource(form);
    src->SetDataSet(ds);
    Counting c;
    c.Link.SetFieldName("N");
    c.Link.SetDataSource(src);
    ds->Open();
    EXPECT_EQ(c.Link.Field(), f);
    f->Free();
    EXPECT_EQ(c.Link.Field(), nullptr);
    form->Free();
}

TEST(DataLinks, APlainDeleteOfTheDataSetStillTellsTheLinks)
{
    auto* form = new TComponent(nullptr);
    auto* ds = NewSet(form, 1);
    TField* persistent = ds->FieldDefs().Find("N").CreateField(form);
    auto* src = new TDataSource(form);
    src->SetDataSet(ds);
    ds->Open();
    Counting c;
    c.Link.SetFieldName("N");
    c.Link.SetDataSource(src);
    ASSERT_TRUE(c.Link.Active());
    delete ds;
    EXPECT_EQ(src->DataSet(), nullptr);
    EXPECT_FALSE(c.Link.Active());
    EXPECT_EQ(persistent->DataSet(), nullptr);
    delete src;
    EXPECT_EQ(c.Link.DataSource(), nullptr);
    form->Free();
}
