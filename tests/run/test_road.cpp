// The road of a report run: events, passes, report and page headers and
// footers, overlays, the border, repeats, groups, page range and abort,
// no-data handling, and a report read from a form file.
#include "support/RunTestUtil.h"

#include "platform/rtl/StringTable.h"
#include "platform/vcl/FormFiles.h"
#include "report/ZeqConst.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Names are indexed by the status value, so their order must match the TZeqStatus values from
// zsBegin to zsGenerating.
QString StatusName(TZeqStatus s)
{
    static const char* names[] = {"zsBegin", "zsEnd", "zsPrinting", "zsNoWhere", "zsGenerating"};
    return QString::fromLatin1(names[s]);
}

// Every page: its texts without the page header and footer, all pages in a row.
QStringList Body(const std::vector<TReadPage>& pages)
{
    // Joins the texts of every page, leaving out PH and PF, so a test sees the band order across
    // page breaks; for example, Body(pages).last() is the last band before the final footer.
    QStringList out;
    for (const TReadPage& p : pages)
        for (const QString& t : p.Texts())
            if (t != QLatin1String("PH") && t != QLatin1String("PF"))
                out << t;
    return out;
}

} // namespace

TEST(RunRoad, OnePageAtThePrintPositions)
{
    TReportFixture f(Rows(3));
    const auto pages = f.Run();
    // Y values rise by the band height of 20: 50 for PH, then 70, 90 and 110 for three rows and
    // 130 for RF. PF at 230 fills the last 20 pixels above the printable area's bottom at 250.
    ASSERT_EQ(pages.size(), 1u);
    // Page header at the top margin, details one band height apart, the
    // report footer after them, the page footer at the foot of the printable area.
    EXPECT_EQ(pages[0].Lines(), QStringList({"50:PH", "70:N1", "90:N2", "110:N3", "130:RF", "230:PF"}));
    // Every text starts at the left margin, x = 50, matching the 50-pixel top margin where the
    // page header sits.
    for (const TPageItem& i : pages[0].Items) {
        if (i.Kind == QLatin1String("Text")) {
            EXPECT_EQ(i.X, 50) << i.Text.toStdString();
        }
    }
    // After Run the report is no longer printing, and its single page reports complete progress.
    EXPECT_FALSE(f.Report->Printing());
    EXPECT_EQ(f.Page->PageCount(), 1);
    EXPECT_EQ(f.Page->PercentDone(), 100.0f);
}

TEST(RunRoad, EventsInOrder)
{
    TReportFixture f(Rows(10));
    QStringList events;
    f.Report->OnBeforePrint = [&](TZeqReport*) { events << "BeforePrint"; };
    f.Report->OnAfterPrint = [&](TZeqReport*) { events << "AfterPrint"; };
    f.Page->OnUpdateStatus = [&](TZeqPage*, TZeqStatus s) { events << StatusName(s); };
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 2u);
    // One zsGenerating per page, between zsBegin and zsEnd, all inside the BeforePrint/AfterPrint
    // pair.
    EXPECT_EQ(events, QStringList({"BeforePrint", "zsBegin", "zsGenerating", "zsGenerating", "zsEnd", "AfterPrint"}));
    EXPECT_EQ(pages[0].Texts(), QStringList({"PH", "N1", "N2", "N3", "N4", "N5", "N6", "N7", "PF"}));
    EXPECT_EQ(pages[1].Texts(), QStringList({"PH", "N8", "N9", "N10", "RF", "PF"}));
}

TEST(RunRoad, TwoPassesGiveThePageCountInTheSecond)
{
    TReportFixture f(Rows(10));
    // With two passes the first only counts pages, so PageCount is 0 at its start and 2 at the
    // start of the second; the footer expression then shows it as n/2.
    f.Page->SetTwoPass(true);
    TZeqPage* page = f.Page;
    auto pageOf = f.AddExpr(QStringLiteral("PageOf"), f.PageFoot->UpdateLevel(), [page] {
        return QStringLiteral("%1/%2").arg(page->PageNumber()).arg(page->PageCount());
    });
    // The fixture's first page-footer label is a TTestLabel; giving it the expression makes the
    // footer print "PF:" followed by page/count.
    static_cast<TTestLabel*>(f.PageFoot->Labels().front())->SetVariable(pageOf);
    int before = 0, after = 0;
    std::vector<int> countsAtStart;
    f.Report->OnBeforePrint = [&](TZeqReport*) { ++before; };
    f.Report->OnAfterPrint = [&](TZeqReport*) { ++after; };
    f.Page->OnUpdateStatus = [&](TZeqPage* p, TZeqStatus s) {
        if (s == zsBegin)
            countsAtStart.push_back(p->PageCount());
    };
    const auto pages = f.Run();
    // Both passes fire the report events.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
    EXPECT_EQ(countsAtStart, std::vector<int>({0, 2}));
    // Only the second pass is recorded.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].Texts().last(), QStringLiteral("PF:1/2"));
    EXPECT_EQ(pages[1].Texts().last(), QStringLiteral("PF:2/2"));
}

TEST(RunRoad, ReportHeaderOnAPageOfItsOwn)
{
    TReportFixture f(Rows(2));
    // A visible report header gets a page of its own, without page header or footer; numbering
    // still counts it, so the first detail page shows PH:2.
    f.Head->SetVisible(true);
    TZeqPage* page = f.Page;
    auto number = f.AddExpr(QStringLiteral("PageNo"), f.PageHead->UpdateLevel(),
                            [page] { return QString::number(page->PageNumber()); });
    static_cast<TTestLabel*>(f.PageHead->Labels().front())->SetVariable(number);
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].Lines(), QStringList({"50:RH"}));
    EXPECT_EQ(pages[1].Lines(), QStringList({"50:PH:2", "70:N1", "90:N2", "110:RF", "230:PF"}));
}

TEST(RunRoad, PageFootersOnEveryPageAndTheLastOneOmittedWhenAsked)
{
    for (bool omit : {false, true}) {
        SCOPED_TRACE(omit);
        TReportFixture f(Rows(16));
        f.Page->SetOmitLastPgFt(omit);
        const auto pages = f.Run();
        ASSERT_EQ(pages.size(), 3u);
        for (size_t i = 0; i < pages.size(); ++i) {
            const QStringList lines = pages[i].Lines();
            EXPECT_EQ(lines.first(), QStringLiteral("50:PH"));
            // When omit is set, only the final page loses its footer; every other page keeps PF at
            // 230.
            const bool footer = !omit || i + 1 < pages.size();
            EXPECT_EQ(lines.last() == QStringLiteral("230:PF"), footer) << i;
        }
        // With or without the last footer, the report footer is still the last band printed.
        EXPECT_EQ(Body(pages).last(), QStringLiteral("RF"));
    }
}

TEST(RunRoad, OverlaysUnderAndOverEveryPage)
{
    TReportFixture f(Rows(10));
    auto under = f.AddBand<TZeqOverlayBand>(QStringLiteral("Under"));
    // The first overlay keeps the margins, so offsets 10 and 5 place it at (60, 55) from the
    // 50-pixel margins.
    under->SetLeftOffset(10);
    under->SetTopOffset(5);
    f.AddLabel(under, QStringLiteral("OU"));
    auto over = f.AddBand<TZeqOverlayBand>(QStringLiteral("Over"));
    // Not first, so it prints after the page footer; without margins its offsets count from the
    // paper's corner, so it lands at (3, 4).
    over->SetFirst(false);
    over->SetUseMargins(false);
    over->SetLeftOffset(3);
    over->SetTopOffset(4);
    f.AddLabel(over, QStringLiteral("OO"));
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 2u);
    for (const TReadPage& p : pages) {
        const auto& items = p.Items;
        std::vector<const TPageItem*> texts;
        for (const TPageItem& i : items)
            if (i.Kind == QLatin1String("Text"))
                texts.push_back(&i);
        // The first overlay before everything, from the margins; the last
        // one after the footer, from the paper's corner. The flow of the
        // page does not move.
        ASSERT_GE(texts.size(), 4u);
        EXPECT_EQ(texts.front()->Text, QStringLiteral("OU"));
        EXPECT_EQ(texts.front()->X, 60);
        EXPECT_EQ(texts.front()->Y, 55);
        EXPECT_EQ(texts[1]->Text, QStringLiteral("PH"));
        // PH still at 50 shows that the overlay takes no room from the page flow.
        EXPECT_EQ(texts[1]->Y, 50);
        EXPECT_EQ(texts[texts.size() - 2]->Text, QStringLiteral("PF"));
        EXPECT_EQ(texts.back()->Text, QStringLiteral("OO"));
        EXPECT_EQ(texts.back()->X, 3);
        EXPECT_EQ(texts.back()->Y, 4);
    }
}

TEST(RunRoad, PageBorderOnEveryPage)
{
    TReportFixture f(Rows(10));
    f.Page->SetBorderType(btSingle);
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 2u);
    // Around the printable area (300 x 200 from 50, 50): strips one pixel
    // thick covering the right column and the bottom row.
    const std::vector<TRect> strips = {{50, 50, 350, 51}, {349, 50, 350, 250}, {50, 50, 51, 250}, {50, 250, 350, 251}};
    for (const TReadPage& p : pages)
        EXPECT_EQ(p.Fills(), strips);
}

TEST(RunRoad, GroupHeaderRepeatedBelowThePageHeader)
{
    TReportFixture f(Rows(12));
    auto group = f.AddGroup(QStringLiteral("ByRegion"), f.AddField(QStringLiteral("RegionVar"), QStringLiteral("Region")), 1);
    // With repeat set, the group header prints again under each new page header. That includes the
    // last page, where only the group and report footers remain. It takes one row's room, leaving
    // six details per page.
    group->Header()->SetNewPageRepeat(true);
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].Texts(), QStringList({"PH", "GH:R1", "N1", "N2", "N3", "N4", "N5", "N6", "PF"}));
    EXPECT_EQ(pages[1].Texts(), QStringList({"PH", "GH:R1", "N7", "N8", "N9", "N10", "N11", "N12", "PF"}));
    EXPECT_EQ(pages[2].Texts(), QStringList({"PH", "GH:R1", "GF:R1", "RF", "PF"}));
}

TEST(RunRoad, GroupBreaksAtEveryLevelAcrossPages)
{
    // Row 2 changes C, row 3 changes B and C, and row 4 changes all three fields, giving breaks at
    // levels 3, 2 and 1.
    const QString csv = QStringLiteral("Id:Integer,A:String(5),B:String(5),C:String(5),Name:String(5)\n"
                                       "1,a1,b1,c1,N1\n2,a1,b1,c2,N2\n3,a1,b2,c3,N3\n4,a2,b3,c4,N4\n5,a2,b3,c4,N5\n");
    TReportFixture f(csv);
    f.AddGroup(QStringLiteral("GA"), f.AddField(QStringLiteral("AVar"), QStringLiteral("A")), 1);
    f.AddGroup(QStringLiteral("GB"), f.AddField(QStringLiteral("BVar"), QStringLiteral("B")), 2);
    f.AddGroup(QStringLiteral("GC"), f.AddField(QStringLiteral("CVar"), QStringLiteral("C")), 3);
    const auto pages = f.Run();
    ASSERT_GE(pages.size(), 3u);
    // Footers innermost first, headers outermost first, only from the level
    // that broke; the footers show the values of the run that ended.
    EXPECT_EQ(Body(pages), QStringList({"GH:a1", "GH:b1", "GH:c1", "N1", "GF:c1", "GH:c2", "N2", "GF:c2",
                                        "GF:b1",  "GH:b2", "GH:c3", "N3", "GF:c3", "GF:b2", "GF:a1", "GH:a2",
                                        "GH:b3",  "GH:c4", "N4",    "N5", "GF:c4", "GF:b3", "GF:a2", "RF"}));
    // Group bands never take the place of the page header or footer on any page.
    for (const TReadPage& p : pages) {
        EXPECT_EQ(p.Texts().first(), QStringLiteral("PH"));
        EXPECT_EQ(p.Texts().last(), QStringLiteral("PF"));
    }
}

TEST(RunRoad, PageRange)
{
    struct Case {
        int Start, End;
        QStringList Headers;  // page numbers shown on the recorded pages
    };
    // Start and End of 0 mean no bound. With {3, 0} the run records pages 3 and 4 of the four
    // pages that 25 rows make; with {1, 1} it records only the first.
    const Case cases[] = {{0, 0, {"PH:1", "PH:2", "PH:3", "PH:4"}},
                          {2, 3, {"PH:2", "PH:3"}},
                          {3, 0, {"PH:3", "PH:4"}},
                          {1, 1, {"PH:1"}}};
    for (const Case& c : cases) {
        // The trace value is Start * 10 + End, for example 23 for the range 2 to 3.
        SCOPED_TRACE(c.Start * 10 + c.End);
        TReportFixture f(Rows(25));
        TZeqPage* page = f.Page;
        auto number = f.AddExpr(QStringLiteral("PageNo"), f.PageHead->UpdateLevel(),
                                [page] { return QString::number(page->PageNumber()); });
        static_cast<TTestLabel*>(f.PageHead->Labels().front())->SetVariable(number);
        // Page numbers keep counting from 1, so the recorded pages show their place in the whole
        // report.
        f.Page->PageSetup().SetRangeStart(c.Start);
        f.Page->PageSetup().SetRangeEnd(c.End);
        const auto pages = f.Run();
        QStringList headers;
        for (const TReadPage& p : pages)
            headers << p.Texts().first();
        EXPECT_EQ(headers, c.Headers);
        // Stopped past the range end: no report footer.
        EXPECT_EQ(Body(pages).contains(QStringLiteral("RF")), c.End == 0);
    }
}

TEST(RunRoad, AbortPrintingKeepsThePagesMadeSoFar)
{
    TReportFixture f(Rows(25));
    // Aborting while page 2 is generated keeps page 1 complete; page 2 keeps its header and the
    // row that opened it, with no footer.
    f.Page->OnUpdateStatus = [&](TZeqPage* p, TZeqStatus s) {
        if (s == zsGenerating && p->PageNumber() == 2)
            f.Report->AbortReport();
    };
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 2u);
    // The record that broke the page still prints; then nothing more.
    EXPECT_EQ(pages[1].Texts(), QStringList({"PH", "N8"}));
    EXPECT_FALSE(f.Report->Printing());
}

TEST(RunRoad, NoData)
{
    struct Case {
        bool Quit;
        int Handler;  // 0 none, 1 counts, 2 raises
        bool Pass;
        int Shown;
    };
    // Quit alone stops the run with no pages; a counting handler changes nothing. A raising
    // handler also stops the run, and its message is shown once. When the run goes on, the empty
    // report prints PH, RF and PF.
    const Case cases[] = {{false, 0, true, 0}, {true, 0, false, 0}, {false, 1, true, 0},
                          {true, 1, false, 0}, {false, 2, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Quit) * 10 + c.Handler);
        TReportFixture f(Rows(0));
        TShownErrorList shown;
        int calls = 0, before = 0, after = 0;
        f.Page->SetNoDataQuit(c.Quit);
        if (c.Handler)
            f.Page->OnNoData = [&, raise = c.Handler == 2](TPersistent*) {
                ++calls;
                if (raise)
                    throw Exception(QStringLiteral("no data"));
            };
        f.Report->OnBeforePrint = [&](TZeqReport*) { ++before; };
        f.Report->OnAfterPrint = [&](TZeqReport*) { ++after; };
        const auto pages = f.Run();
        EXPECT_EQ(calls, c.Handler ? 1 : 0);
        // The before and after events fire once in every case, even when no page is made.
        EXPECT_EQ(before, 1);
        EXPECT_EQ(after, 1);
        EXPECT_EQ(shown.Messages.size(), c.Shown);
        if (c.Pass) {
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].Texts(), QStringList({"PH", "RF", "PF"}));
        } else {
            EXPECT_TRUE(pages.empty());
        }
        EXPECT_FALSE(f.Report->Printing());
        // The run opened the data, so it closes it again whatever the outcome.
        EXPECT_FALSE(f.Data->Active());
    }
}

TEST(RunRoad, NoDataSourceIsShownAndTheReportPrintsWithoutDetail)
{
    TReportFixture f(Rows(3));
    // Without a data source the run shows SZeqNoDataSource once and still prints the page header,
    // report footer and page footer.
    f.Page->SetDataSource(nullptr);
    TShownErrorList shown;
    const auto pages = f.Run();
    EXPECT_EQ(shown.Messages, QStringList({LoadStr(SZeqNoDataSource)}));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Texts(), QStringList({"PH", "RF", "PF"}));
}

TEST(RunRoad, DataTheRunOpenedIsClosedAndOpenDataStaysOpen)
{
    for (bool openBefore : {false, true}) {
        TReportFixture f(Rows(3));
        // Data opened here stays open after the run; data opened by the run is closed again.
        if (openBefore)
            f.Data->Open();
        f.Run();
        EXPECT_EQ(f.Data->Active(), openBefore);
    }
}

TEST(RunRoad, ReportDefinedInAFormFile)
{
    QString text;
    std::vector<QStringList> expected;
    QTemporaryDir dir;
    {
        TReportFixture f(Rows(9));
        // A non-default border checks that page properties survive writing and reading the form.
        f.Page->SetBorderType(btSingle);
        expected = f.RunTexts();
        // Set after the reference run, so that the reloaded page writes to a known file in dir.
        f.Page->SetKivFileName(dir.filePath(QStringLiteral("form.kiv")));
        text = WriteFormText(f.Form);
    }
    ASSERT_TRUE(text.contains(QStringLiteral("object Report: TZeqReport")));
    ASSERT_TRUE(text.contains(QStringLiteral("object Page: TZeqGrouppage")));
    // Components read from form text are released with Free, not delete, through the unique_ptr
    // deleter.
    std::unique_ptr<TComponent, void (*)(TComponent*)> form(CreateFromFormText(text, nullptr),
                                                            [](TComponent* c) { c->Free(); });
    auto report = dynamic_cast<TZeqReport*>(form->FindComponent(QStringLiteral("Report")));
    ASSERT_TRUE(report);
    // The records of an in-memory data set are not part of the form.
    static_cast<TMemDataSet*>(form->FindComponent(QStringLiteral("Data")))->LoadFromCSV(Rows(9));
    ASSERT_EQ(report->Pages().size(), 1u);
    auto page = report->Pages().front();
    EXPECT_EQ(page->Detail()->Name(), QStringLiteral("DetailBand"));
    EXPECT_EQ(page->BorderType(), btSingle);
    // Removing any earlier file makes sure ReadPages sees only this run's output.
    QFile::remove(page->KivFileName());
    report->Run();
    EXPECT_EQ(TextsOf(ReadPages(page->KivFileName())), expected);
}

// A form whose report has AutoRun, with the records in a file the data set
// reads when it opens, and the page's file in Dir.
QString AutoRunForm(const QTemporaryDir& dir, QString* fileName)
{
    // Writes the form and a CSV of two rows. It then inserts a FileName property right after the
    // data set's object line, so the data set loads the rows itself when it opens. If that line is
    // absent, the text comes back unchanged.
    QString text;
    {
        TReportFixture f(Rows(2));
        f.Report->SetAutoRun(true);
        *fileName = dir.filePath(QStringLiteral("auto.kiv"));
        f.Page->SetKivFileName(*fileName);
        text = WriteFormText(f.Form);
    }
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    QFile f(csv);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Rows(2).toUtf8());
    return text.replace(QStringLiteral("object Data: TMemDataSet\n"),
                        QStringLiteral("object Data: TMemDataSet\n    FileName = '%1'\n").arg(csv));
}

// The report runs once the caller has the form: when the application next
// handles its messages, not while the form is read.
TEST(RunRoad, AutoRunRunsOnceTheFormReadHasReturned)
{
    QTemporaryDir dir;
    QString fileName;
    const QString text = AutoRunForm(dir, &fileName);
    std::unique_ptr<TComponent, void (*)(TComponent*)> form(CreateFromFormText(text, nullptr),
                                                            [](TComponent* c) { c->Free(); });
    // Reading the form does not run the report yet; the queued run happens during ProcessMessages.
    EXPECT_FALSE(QFile::exists(fileName));
    Application().ProcessMessages();
    ASSERT_TRUE(QFile::exists(fileName));
    EXPECT_EQ(TextsOf(ReadPages(fileName)), std::vector<QStringList>({{"PH", "N1", "N2", "RF", "PF"}}));
}

// A caller that runs the report itself, with settings of its own, runs it
// once: its run takes the place of the automatic one. A form freed before
// the messages are handled does not run at all.
TEST(RunRoad, ACallersRunTakesThePlaceOfTheAutoRun)
{
    QTemporaryDir dir;
    QString fileName;
    const QString text = AutoRunForm(dir, &fileName);
    {
        std::unique_ptr<TComponent, void (*)(TComponent*)> form(CreateFromFormText(text, nullptr),
                                                                [](TComponent* c) { c->Free(); });
        auto report = dynamic_cast<TZeqReport*>(form->FindComponent(QStringLiteral("Report")));
        ASSERT_TRUE(report);
        const QString own = dir.filePath(QStringLiteral("own.kiv"));
        // Redirecting the page's file tells the caller's run (own.kiv) apart from the automatic
        // one (auto.kiv).
        report->Pages().front()->SetKivFileName(own);
        int runs = 0;
        report->OnBeforePrint = [&runs](TZeqReport*) { ++runs; };
        report->Run();
        Application().ProcessMessages();
        // ProcessMessages after the explicit run adds no second OnBeforePrint, and auto.kiv never
        // appears.
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(QFile::exists(own));
        EXPECT_FALSE(QFile::exists(fileName));
    }
    {
        // Freed at the end of this block, before messages are handled, so its queued run must not
        // happen.
        std::unique_ptr<TComponent, void (*)(TComponent*)> form(CreateFromFormText(text, nullptr),
                                                                [](TComponent* c) { c->Free(); });
    }
    Application().ProcessMessages();
    EXPECT_FALSE(QFile::exists(fileName));
}

TEST(RunRoad, ReportStreamsItsDefinedPropertiesInOrder)
{
    TReportFixture f;
    const QString text = WriteFormText(f.Form);
    const QStringList names = {"PixelsPerInch = 100", "STop", "SLeft", "SWidth", "SHeight", "MTop", "MLeft",
                               "SAlign = alNone",     "Version = vKiv1_0"};
    // Each search starts at the previous hit, so the names must appear in this order after the
    // report's object line.
    qsizetype at = text.indexOf(QStringLiteral("object Report: TZeqReport"));
    ASSERT_GE(at, 0);
    for (const QString& n : names) {
        const qsizetype next = text.indexOf(n, at);
        EXPECT_GT(next, at) << n.toStdString();
        at = next;
    }
}

TEST(RunRoad, OnNewPageMayChangeTheSetupOfTheNextPage)
{
    TReportFixture f(Rows(10));
    int calls = 0;
    // Called once for the two pages, at the break; the orientation set there applies to the second
    // page, not to the one already made.
    f.Page->OnNewPage = [&](TZeqGrouppage* page, TKivOutput*, int) {
        ++calls;
        page->PageSetup().SetOrientation(poLandscape);
    };
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(pages[0].Orientation, 2);
    EXPECT_EQ(pages[1].Orientation, 2);  // landscape
}

TEST(RunRoad, CustomStatusHookStandsForTheStatusWindow)
{
    struct Case {
        TZeqDestination Dest;
        TZeqModalPreview Modal;
        bool TwoPass, Suppress;
        int Calls;
    };
    // The file destination calls the hook once, or twice with TwoPass. The default screen preview
    // makes no call, and a modal or non-modal two-pass screen makes one. SuppressStatus removes
    // the calls entirely.
    const Case cases[] = {{destFile, mpDefault, false, false, 1},  {destScreen, mpDefault, false, false, 0},
                          {destScreen, mpModal, false, false, 1},  {destScreen, mpNonModal, true, false, 1},
                          {destFile, mpDefault, true, false, 2},   {destFile, mpDefault, false, true, 0}};
    // Static, so the captureless lambda below can count. CustomStatus is reset after each run, so
    // no other test sees the hook.
    static int calls;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        TReportFixture f(Rows(2));
        f.Page->PageSetup().SetDestination(c.Dest);
        f.Page->PageSetup().PreviewSettings().SetModalPreview(c.Modal);
        f.Page->SetTwoPass(c.TwoPass);
        f.Report->SetSuppressStatus(c.Suppress);
        calls = 0;
        CustomStatus = [](TZeqPage*) { ++calls; };
        f.Run();
        CustomStatus = nullptr;
        EXPECT_EQ(calls, c.Calls);
    }
}
