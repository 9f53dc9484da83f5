// Groups: the break test with its handler, and the design-time bands a group
// makes and deletes with itself.
#include "support/RunTestUtil.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

TEST(Groups, BreakHandlerDecides)
{
    // Four records in two regions; the handler forces a break, none, or raises.
    enum Mode { None, Always, Never, Raises };
    struct Case { Mode mode; QStringList heads; bool shown; };
    // Each case gives the group-header texts expected across all pages, in order, and whether a
    // message should reach the shown-error list. With four records in two regions, None gives one
    // header per region, Always gives a header for every record, Never gives only the first, and
    // Raises still gives one per region but adds a message.
    for (const Case& k : {Case{None, {"GH:R1", "GH:R2"}, false}, Case{Always, {"GH:R1", "GH:R1", "GH:R2", "GH:R2"}, false},
                          Case{Never, {"GH:R1"}, false}, Case{Raises, {"GH:R1", "GH:R2"}, true}}) {
        SCOPED_TRACE(int(k.mode));
        // Rows(4, 2) supplies the four records; the field added below reads their Region column,
        // and the group compares that field at level 1.
        TReportFixture f(Rows(4, 2));
        // Only the Raises case expects its Messages to be non-empty, so a handler exception must
        // be caught by the run and shown rather than end it.
        TShownErrorList shown;
        auto group = f.AddGroup(QStringLiteral("G"), f.AddField(QStringLiteral("RegionVar"), QStringLiteral("Region")), 1);
        // In None mode no handler is set, so the group's own comparison of RegionVar decides the
        // breaks.
        if (k.mode != None)
            group->OnCheckBroken = [&](TPersistent*) {
                if (k.mode == Raises)
                    throw Exception(QStringLiteral("check failed"));
                group->SetBroken(k.mode == Always);
            };
        QStringList heads;
        // Headers are gathered from every page in page order, so a header repeated after a page
        // break would also show up in the list.
        for (const QStringList& page : f.RunTexts())
            for (const QString& t : page)
                if (t.startsWith(QLatin1String("GH:")))
                    heads << t;
        EXPECT_EQ(heads, k.heads);
        EXPECT_EQ(!shown.Messages.isEmpty(), k.shown);
    }
}

TEST(Groups, AddBandsAndSafeDeleteTakeTheBandsAlong)
{
    TReportFixture f;
    // The group is built by hand in design order: name first, so the bands added next take their
    // names from it, then parent, bands, level.
    auto group = new TZeqGroup(f.Form);
    group->SetName(QStringLiteral("Group1"));
    group->SetParent(f.Page);
    group->AddBands(f.Page);
    group->SetLevel(1);
    TZeqBand* header = group->Header();
    TZeqBand* footer = group->Footer();
    ASSERT_TRUE(header && footer);
    EXPECT_EQ(group->GroupName(), QStringLiteral("Group: 1"));
    EXPECT_EQ(header->BandName(), QStringLiteral("Group1 Header"));
    EXPECT_EQ(footer->BandName(), QStringLiteral("Group1 Footer"));
    EXPECT_EQ(header->Height(), 20);
    ASSERT_TRUE(header->UpdateLevel() && footer->UpdateLevel());
    EXPECT_TRUE(header->UpdateLevel()->IsHeader());
    EXPECT_FALSE(footer->UpdateLevel()->IsHeader());
    // Renaming the group renames its bands too, so band names are derived from the group's name
    // and not copied once.
    group->SetName(QStringLiteral("ByRegion"));
    EXPECT_EQ(footer->BandName(), QStringLiteral("ByRegion Footer"));

    // Watches on the group, both bands and both update levels show whether SafeDelete destroys all
    // five objects.
    TWatch h(header), f2(footer), hl(header->UpdateLevel()), fl(footer->UpdateLevel()), g(group);
    group->SafeDelete();
    EXPECT_FALSE(g.Alive() || h.Alive() || f2.Alive() || hl.Alive() || fl.Alive());
    EXPECT_TRUE(f.Page->Groups().empty());
    // Once the group is gone the report still runs and gives a single page.
    EXPECT_EQ(f.RunTexts().size(), 1u);
}
