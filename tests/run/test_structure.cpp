// The report's structure: parenting rules, registries, band order, page
// sizes and the design-time creation of a page and its main bands.
#include "support/RunTestUtil.h"

#include "platform/rtl/StringTable.h"
#include "report/ZeqConst.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Returns the bands' names in the vector's order, so an expected band order can be written as a
// list of names.
QStringList Names(const std::vector<TZeqBand*>& bands)
{
    QStringList out;
    for (TZeqBand* b : bands)
        out << b->Name();
    return out;
}

// True only when the call raises EAbort; a call that returns normally gives false, and any other
// exception passes out of this function uncaught.
template <typename F> bool SilentAbort(F&& f)
{
    try {
        f();
    } catch (const EAbort&) {
        return true;
    }
    return false;
}

} // namespace

// Each refused SetParent raises EAbort and keeps the old parent: the page stays under the report,
// and the sub-band stays without a parent until it is put under f.Page.
TEST(RunStructure, ParentsOfTheWrongKindAreRefusedSilently)
{
    TReportFixture f;
    auto plain = new TZeqPage(f.Form);
    plain->SetParent(f.Report);
    auto band = new TZeqBand(f.Form);
    auto sub = new TZeqSubBand(f.Form);
    auto overlay = new TZeqOverlayBand(f.Form);
    auto group = new TZeqGroup(f.Form);
    auto label = new TTestLabel(f.Form);
    EXPECT_TRUE(SilentAbort([&] { f.Page->SetParent(f.Form); }));
    EXPECT_EQ(f.Page->Parent(), f.Report);
    EXPECT_TRUE(SilentAbort([&] { band->SetParent(f.Report); }));
    EXPECT_TRUE(SilentAbort([&] { sub->SetParent(plain); }));
    EXPECT_TRUE(SilentAbort([&] { overlay->SetParent(plain); }));
    EXPECT_TRUE(SilentAbort([&] { group->SetParent(plain); }));
    EXPECT_TRUE(SilentAbort([&] { label->SetParent(f.Page); }));
    EXPECT_EQ(sub->Parent(), nullptr);
    // An accepted move registers the child with its new parent: the band reports the plain page as
    // its page, and the label under that band shows up in the plain page's labels.
    EXPECT_FALSE(SilentAbort([&] { band->SetParent(plain); }));
    EXPECT_FALSE(SilentAbort([&] { sub->SetParent(f.Page); }));
    EXPECT_FALSE(SilentAbort([&] { label->SetParent(band); }));
    EXPECT_EQ(band->Page(), plain);
    EXPECT_EQ(f.Page->SubBands(), std::vector<TZeqBand*>({sub}));
    EXPECT_TRUE(std::find(plain->Labels().begin(), plain->Labels().end(), label) != plain->Labels().end());
}

// Traced counts: the fixture's page starts with five bands and five labels, and has six of each
// once Sub and its label are added. Unparenting the label, then Sub, takes each back to five.
// Freeing the detail band leaves four bands and clears Detail().
TEST(RunStructure, RegistriesFollowParentingAndFreeing)
{
    TReportFixture f;
    auto total = new TZeqTotalvar(f.Form);
    total->SetParent(f.Page);
    auto sub = f.AddBand<TZeqSubBand>(QStringLiteral("Sub"));
    auto label = f.AddLabel(sub, QStringLiteral("x"));
    EXPECT_EQ(f.Page->TotalVars(), std::vector<TZeqVar*>({total}));
    EXPECT_EQ(f.Page->Bands().size(), 6u);
    EXPECT_EQ(f.Page->Labels().size(), 6u);
    label->SetParent(nullptr);
    EXPECT_TRUE(sub->Labels().empty());
    EXPECT_EQ(f.Page->Labels().size(), 5u);
    sub->SetParent(nullptr);
    EXPECT_TRUE(f.Page->SubBands().empty());
    EXPECT_EQ(f.Page->Bands().size(), 5u);
    total->Free();
    EXPECT_TRUE(f.Page->TotalVars().empty());
    f.Detail->Free();
    EXPECT_EQ(f.Page->Detail(), nullptr);
    EXPECT_EQ(f.Page->Bands().size(), 4u);
    // label and sub were detached above, so they are freed here explicitly rather than left to a
    // parent.
    label->Free();
    sub->Free();
}

TEST(RunStructure, BandOrder)
{
    TReportFixture f;
    // Groups of equal level: the one registered first is the outer one.
    auto g1 = f.AddGroup(QStringLiteral("G1"), nullptr, 5);
    auto g2 = f.AddGroup(QStringLiteral("G2"), nullptr, 5);
    auto g0 = f.AddGroup(QStringLiteral("G0"), nullptr, 2);
    // Attached bands: equal orders above the detail, the later first;
    // numbered from 0 above and below apart.
    auto a1 = f.AddBand<TZeqSubBand>(QStringLiteral("A1"));
    auto a2 = f.AddBand<TZeqSubBand>(QStringLiteral("A2"));
    auto below = f.AddBand<TZeqSubBand>(QStringLiteral("Below"));
    for (TZeqSubBand* s : {a1, a2, below})
        s->SetBand(f.Detail);
    a1->SetAbove(true);
    a2->SetAbove(true);
    below->SetOrderDirect(7);
    // Sub-data bands of equal order: the earlier first; with head and foot.
    auto d1 = f.AddBand<TZeqSubDataBand>(QStringLiteral("D1"));
    auto d2 = f.AddBand<TZeqSubDataBand>(QStringLiteral("D2"));
    d1->SetBand(f.Detail);
    d2->SetBand(f.Detail);
    auto head = f.AddBand<TZeqDataHeadBand>(QStringLiteral("D1Head"));
    auto foot = f.AddBand<TZeqDataFootBand>(QStringLiteral("D1Foot"));
    head->SetBand(d1);
    foot->SetBand(d1);
    // Overlays: First ones before the others; equal orders, the later first.
    auto o1 = f.AddBand<TZeqOverlayBand>(QStringLiteral("O1"));
    auto o2 = f.AddBand<TZeqOverlayBand>(QStringLiteral("O2"));
    auto o3 = f.AddBand<TZeqOverlayBand>(QStringLiteral("O3"));
    o3->SetFirst(false);
    o3->SetOrderDirect(-1);
    (void)o1;
    (void)o2;
    // Worked result: levels are renumbered from 0, with lower levels outer and equal levels in
    // registration order. G0 (2) becomes 0, and G1 and G2 (5) become 1 and 2, with GroupName
    // following the new level. A2 and A1 take orders 0 and 1 above the detail, and Below restarts
    // at 0 below it despite its 7. D1 is framed by its head and foot. O3, which is not First,
    // follows O2 and O1, and its -1 is renumbered to 0.
    f.Page->OrderBands();
    EXPECT_EQ(g0->Level(), 0);
    EXPECT_EQ(g1->Level(), 1);
    EXPECT_EQ(g2->Level(), 2);
    EXPECT_EQ(g2->GroupName(), QStringLiteral("Group: 2"));
    EXPECT_EQ(Names(f.Page->Bands()),
              QStringList({"HeadBand", "PageHeadBand", "G0Header", "G1Header", "G2Header", "A2", "A1", "DetailBand",
                           "D1Head", "D1", "D1Foot", "D2", "Below", "G2Footer", "G1Footer", "G0Footer",
                           "PageFootBand", "FootBand", "O2", "O1", "O3"}));
    EXPECT_EQ(a2->Order(), 0);
    EXPECT_EQ(a1->Order(), 1);
    EXPECT_EQ(below->Order(), 0);
    EXPECT_EQ(d1->Order(), 0);
    EXPECT_EQ(d2->Order(), 1);
    EXPECT_EQ(o3->Order(), 0);
    // A band that hangs on nothing drops out.
    below->SetBand(nullptr);
    // Below now hangs on nothing, so the reordered list no longer holds it.
    f.Page->OrderBands();
    EXPECT_FALSE(Names(f.Page->Bands()).contains(QStringLiteral("Below")));
    // A missing main band leaves the order alone.
    const QStringList before = Names(f.Page->Bands());
    // With the report foot gone, OrderBands keeps the previous list, even though A1's order has
    // just been changed to 9.
    f.Page->SetFoot(nullptr);
    a1->SetOrderDirect(9);
    f.Page->OrderBands();
    EXPECT_EQ(Names(f.Page->Bands()), before);
}

TEST(RunStructure, AttachedBandsPrintInTheirPlace)
{
    const QString items = QStringLiteral("Id:Integer,Owner:Integer,Item:String(5)\n1,1,I1\n2,1,I2\n");
    TReportFixture f(Rows(2));
    auto above = f.AddBand<TZeqSubBand>(QStringLiteral("Above"));
    above->SetBand(f.Detail);
    above->SetAbove(true);
    f.AddLabel(above, QStringLiteral("A"));
    auto below = f.AddBand<TZeqSubBand>(QStringLiteral("Below"));
    below->SetBand(f.Detail);
    f.AddLabel(below, QStringLiteral("B"));
    auto data = new TMemDataSet(f.Form);
    data->LoadFromCSV(items);
    auto source = new TDataSource(f.Form);
    source->SetDataSet(data);
    auto sub = f.AddBand<TZeqSubDataBand>(QStringLiteral("Items"));
    sub->SetBand(f.Detail);
    // The filter below reads Id from the detail data set f.Data, not from the items, so every item
    // passes while detail record 1 is current and none while record 2 is; the Owner column is
    // never read.
    sub->SetDataSource(source);
    // Only the first detail record has items.
    sub->OnDataFilter = [&](TPersistent*, bool& ok) { ok = f.Data->FieldByName(QStringLiteral("Id"))->AsInteger() == 1; };
    // ItemVar updates at the Items band's level and reads from the items source, so it follows
    // each item rather than each detail record, giving I1 then I2.
    auto item = f.AddField(QStringLiteral("ItemVar"), QStringLiteral("Item"), sub->UpdateLevel());
    item->SetDataSource(source);
    f.AddLabel(sub, QString(), item);
    auto head = f.AddBand<TZeqDataHeadBand>(QStringLiteral("ItemsHead"));
    head->SetBand(sub);
    f.AddLabel(head, QStringLiteral("IH"), item);
    auto foot = f.AddBand<TZeqDataFootBand>(QStringLiteral("ItemsFoot"));
    foot->SetBand(sub);
    f.AddLabel(foot, QStringLiteral("IF"));
    const auto pages = f.Run();
    QStringList texts;
    for (const TReadPage& p : pages)
        texts += p.Texts();
    // The head shows the first item; a sub-data band without records prints
    // neither head nor foot.
    EXPECT_EQ(texts, QStringList({"PH", "A", "N1", "IH:I1", "I1", "I2", "IF", "B", "PF", "PH", "A", "N2", "B", "RF",
                                  "PF"}));
}

TEST(RunStructure, ReservedSpaceBreaksThePageEarlier)
{
    // Without a reserve seven detail rows fit a page; with one of two band
    // heights plus 5 pixels, five.
    for (bool reserve : {false, true}) {
        // Worked numbers: Reserve() is two heights of the foot band plus 5, so 45 means the foot
        // is 20 high. Page 0 holds seven or five detail rows plus PH and PF, which gives 9 or 7
        // texts.
        TReportFixture f(Rows(9));
        if (reserve) {
            f.Detail->ReserveSpace().SetBand(f.Foot);
            f.Detail->ReserveSpace().SetBandCount(2);
            f.Detail->ReserveSpace().SetSpace(5);
            EXPECT_EQ(f.Detail->ReserveSpace().Reserve(), 45);
        }
        const auto pages = f.Run();
        ASSERT_GE(pages.size(), 2u);
        EXPECT_EQ(pages[0].Texts().size(), reserve ? 7 : 9);
    }
}

TEST(RunStructure, OnlyTheHeaderOfTheBrokenGroupStartsAPage)
{
    const QString csv = QStringLiteral("Id:Integer,A:String(5),B:String(5),Name:String(5)\n"
                                       "1,a1,b1,N1\n2,a1,b2,N2\n3,a2,b3,N3\n");
    for (bool groupBreaks : {false, true}) {
        SCOPED_TRACE(groupBreaks);
        TReportFixture f(csv);
        f.Page->SetGroupPageBreaks(groupBreaks);
        auto outer = f.AddGroup(QStringLiteral("GA"), f.AddField(QStringLiteral("AVar"), QStringLiteral("A")), 1);
        auto inner = f.AddGroup(QStringLiteral("GB"), f.AddField(QStringLiteral("BVar"), QStringLiteral("B")), 2);
        outer->Header()->SetNewPage(true);
        inner->Header()->SetNewPage(true);
        const auto pages = f.Run();
        QStringList starts;
        // Each page is recorded by its second text, the first band printed after its page header.
        // Both headers keep NewPage set after the run, as the last two checks require.
        for (const TReadPage& p : pages)
            starts << p.Texts().value(1);
        // The first page never breaks before its first band; b2 breaks by
        // itself; a2 breaks, and b1 and b3 below a1 and a2 only with
        // GroupPageBreaks.
        if (groupBreaks)
            EXPECT_EQ(starts, QStringList({"GH:a1", "GH:b1", "GH:b2", "GH:a2", "GH:b3"}));
        else
            EXPECT_EQ(starts, QStringList({"GH:a1", "GH:b2", "GH:a2"}));
        EXPECT_TRUE(outer->Header()->NewPage());
        EXPECT_TRUE(inner->Header()->NewPage());
    }
}

TEST(RunStructure, PageSizesInReportPixels)
{
    TReportFixture f;
    EXPECT_EQ(f.Page->PageWidth(), 300);
    EXPECT_EQ(f.Page->PageHeight(), 200);
    f.Page->PageSetup().SetUnits(unitMiliMeters);
    EXPECT_EQ(f.Page->PageWidth(), 300);
    EXPECT_EQ(f.Page->PageHeight(), 200);
    f.Report->SetPixelsPerInch(96);
    EXPECT_EQ(f.Page->PageWidth(), 288);
    EXPECT_EQ(f.Page->TopMarginPixels(), 48);
    // Without a report the screen's resolution counts.
    f.Page->SetParent(nullptr);
    EXPECT_EQ(f.Page->getppi(), 96);
}

// Each case records the state of page PgNum once, at that page's first zsGenerating status. A
// start of 3 turns page 2 off and page 3 on. With an end of 3, page 4 is not printed and aborting
// is reported, whether it is read before or after PrintOk.
TEST(RunStructure, PrintOkFollowsThePageRange)
{
    struct Case {
        int Start, End, PgNum;
        bool Ok, Abort;
    };
    const Case cases[] = {{0, 0, 5, true, false}, {3, 0, 2, false, false}, {3, 0, 3, true, false},
                          {0, 3, 3, true, false}, {0, 3, 4, false, true}};
    for (const Case& c : cases) {
        // Forty rows give enough pages for page 5 to be generated, which the pg check confirms.
        TReportFixture f(Rows(40));
        f.Page->PageSetup().SetRangeStart(c.Start);
        f.Page->PageSetup().SetRangeEnd(c.End);
        int pg = 0;
        bool ok = false, abort = false;
        f.Page->OnUpdateStatus = [&](TZeqPage* p, TZeqStatus s) {
            if (s == zsGenerating && p->PgNum() == c.PgNum && pg == 0) {
                pg = p->PgNum();
                abort = p->AbortPrinting();
                ok = p->PrintOk();
                abort = abort || p->AbortPrinting();
            }
        };
        f.Run();
        EXPECT_EQ(pg, c.PgNum);
        EXPECT_EQ(ok, c.Ok) << c.Start << " " << c.End << " " << c.PgNum;
        EXPECT_EQ(abort, c.Abort) << c.Start << " " << c.End << " " << c.PgNum;
    }
}

// A report with no page runs without raising and is not printing afterwards.
TEST(RunStructure, ReportWithoutPageRunsToNothing)
{
    auto host = new TRunHost(nullptr);
    auto report = new TZeqReport(host);
    EXPECT_NO_THROW(report->Run());
    EXPECT_FALSE(report->Printing());
    host->Free();
}

TEST(RunStructure, RefusedPromptEndsTheRunBeforeItStarts)
{
    // A refusal and the silent abort end the run quietly; a prompt that
    // fails is shown, raised by Run and one of the run's problems.
    enum Answer { Refuse, Raise, Abort };
    struct Case {
        const char* Name;
        bool Hook;
        Answer How;
    };
    const Case cases[] = {
        {"handler refuses", false, Refuse}, {"handler raises", false, Raise}, {"handler aborts", false, Abort},
        {"hook refuses", true, Refuse},     {"hook raises", true, Raise},
    };
    // These are static so that the prompt lambda below needs no captures; the same lambda is
    // stored in CustomPrompt or called from the OnPromptPrint handler.
    static int asked;
    static Answer how;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TReportFixture f(Rows(3));
        TShownErrorList shown;
        f.Report->SetPrompt(true);
        int before = 0, finished = 0;
        asked = 0;
        how = c.How;
        f.Report->OnBeforePrint = [&](TZeqReport*) { ++before; };
        f.Page->OnDataFinish = [&](TPersistent*) { ++finished; };
        // The prompt arrives with result false and leaves it false, which is the refusal; Raise
        // and Abort throw instead.
        const auto answer = [](TZeqPage*, bool& result) {
            ++asked;
            EXPECT_FALSE(result);
            if (how == Raise)
                throw EDatabaseError(QStringLiteral("prompt failed"));
            if (how == Abort)
                throw EAbort();
        };
        if (c.Hook)
            CustomPrompt = answer;
        else
            f.Report->OnPromptPrint = [&](TZeqPage* page, bool& result) {
                EXPECT_EQ(page, f.Page);
                answer(page, result);
            };
        QString raised;
        try {
            f.Run();
        } catch (const Exception& e) {
            raised = e.Message();
        }
        // The hook is cleared for each case before the checks run, so it never reaches a later
        // case or test.
        CustomPrompt = nullptr;
        // Only Raise expects a failure: its message is what Run raises, what is shown and the
        // run's single problem. The other answers expect all three to be empty.
        const QStringList failure = c.How == Raise ? QStringList{QStringLiteral("prompt failed")} : QStringList{};
        EXPECT_EQ(raised, failure.join(QString()));
        EXPECT_EQ(shown.Messages, failure);
        EXPECT_EQ(f.Report->RunProblems(), failure);
        // In every case the prompt is asked exactly once, OnBeforePrint never runs and
        // OnDataFinish runs once. No output file, printing state or print target is left behind.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(before, 0);
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(QFile::exists(f.FileName()));
        EXPECT_FALSE(f.Report->Printing());
        EXPECT_EQ(f.Report->PrintTo(), nullptr);
    }
}

TEST(RunStructure, CustomPageSizeSurvivesTheRun)
{
    // Setting only width and height makes the page size custom, and the run keeps both values.
    TReportFixture f(Rows(1));
    f.Page->PageSetup().SetWidth(5.5);
    f.Page->PageSetup().SetHeight(7.25);
    f.Run();
    EXPECT_EQ(f.Page->PageSetup().Size(), psCustom);
    EXPECT_DOUBLE_EQ(f.Page->PageSetup().Width(), 5.5);
    EXPECT_DOUBLE_EQ(f.Page->PageSetup().Height(), 7.25);
}

namespace {
// Counts the TCountingDesign objects alive: construction adds one and destruction removes one.
int gOverlays = 0;
class TCountingDesign : public TZeqRptDsgn {
public:
    TCountingDesign() { ++gOverlays; }
    ~TCountingDesign() override { --gOverlays; }
};
} // namespace

TEST(RunStructure, DesignTimeReportGetsItsPageAndMainBands)
{
    // The hook is set only while the report is constructed, so the design object is made then, and
    // the hook is cleared before any other report could pick it up.
    ZeqDesignCreate = [](TZeqReport* r) { r->SetRepDesign(new TCountingDesign); };
    auto form = new TRunHost(nullptr);
    form->SetName(QStringLiteral("Designed"));
    form->SetDesigning(true);
    auto report = new TZeqReport(form);
    ZeqDesignCreate = nullptr;
    EXPECT_EQ(gOverlays, 1);
    ASSERT_TRUE(report->RepDesign());
    report->SetParent(form);
    // The page, and then its main bands, come from two separate ProcessMessages passes rather than
    // from SetParent itself.
    Application().ProcessMessages();  // the report's first page
    ASSERT_EQ(report->Pages().size(), 1u);
    TZeqPage* page = report->Pages().front();
    EXPECT_TRUE(page->HasState(csDesigning));
    EXPECT_EQ(page->Name(), QStringLiteral("ReportPage"));
    EXPECT_EQ(page->Order(), 1);
    EXPECT_EQ(page->PageName(), QStringLiteral("Page: 1"));
    Application().ProcessMessages();  // its main bands
    ASSERT_EQ(page->Bands().size(), 5u);
    EXPECT_EQ(page->Head()->Name(), QStringLiteral("ReportHeaderBand"));
    EXPECT_FALSE(page->Head()->Visible());
    EXPECT_EQ(page->Head()->BandName(), QStringLiteral("Report Header"));
    EXPECT_EQ(page->Detail()->UpdateLevel()->Name(), QStringLiteral("DetailBandlevel"));
    EXPECT_TRUE(page->PageHead()->UpdateLevel()->IsHeader());
    EXPECT_FALSE(page->Foot()->UpdateLevel()->IsHeader());
    // Expected tops of the five main bands, in the order Head, PageHead, Detail, PageFoot, Foot.
    const int tops[] = {20, 40, 75, 110, 145};
    TZeqBand* bands[] = {page->Head(), page->PageHead(), page->Detail(), page->PageFoot(), page->Foot()};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bands[i]->Top(), tops[i]) << i;
    // Freeing the form takes the report and its design object with it, so the count returns to 0.
    form->Free();
    EXPECT_EQ(gOverlays, 0);
}

TEST(RunStructure, RunTimeReportMakesNoPageOfItsOwn)
{
    // The host here is not designing, so parenting the report and processing messages creates no
    // page and no design object.
    auto host = new TRunHost(nullptr);
    auto report = new TZeqReport(host);
    report->SetParent(host);
    Application().ProcessMessages();
    EXPECT_TRUE(report->Pages().empty());
    EXPECT_EQ(report->RepDesign(), nullptr);
    host->Free();
}
