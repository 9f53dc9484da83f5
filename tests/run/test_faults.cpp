// Faults of the run that are mended: each test shows one.
#include "support/RunTestUtil.h"

#include "platform/rtl/StringTable.h"
#include "platform/vcl/Dialogs.h"
#include "report/ZeqConst.h"

#include <QFileInfo>
#include <QFile>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Collects the texts of all pages in page order, dropping every "PH" and "PF" item so that tests
// compare only the body. For example, pages {PH, N1, N2, PF} and {PH, RF, PF} give {N1, N2, RF}.
QStringList Body(const std::vector<TReadPage>& pages)
{
    QStringList out;
    for (const TReadPage& p : pages)
        for (const QString& t : p.Texts())
            if (t != QLatin1String("PH") && t != QLatin1String("PF"))
                out << t;
    return out;
}

// Returns the message of an Exception that Run throws, or an empty string when Run returns
// normally. An empty result therefore means no Exception reached here, and any other exception
// type passes through to the test.
QString RunError(TZeqReport* report)
{
    try {
        report->Run();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

// A run that fails part-way ends cleanly and the next run works.
TEST(RunFaults, FailedRunEndsCleanlyAndTheNextRunWorks)
{
    // Three ways the run breaks: an output file in a directory that does not exist, a footer label
    // that throws, and a header label that throws. Each case gets a fresh fixture.
    enum Failure { BadOutput, FooterRaises, HeaderRaises };
    for (Failure failure : {BadOutput, FooterRaises, HeaderRaises}) {
        SCOPED_TRACE(int(failure));
        TReportFixture f(Rows(3));
        // Millimetres are set before the failure so the test can check that a broken run does not
        // leave the page setup in other units.
        f.Page->PageSetup().SetUnits(unitMiliMeters);
        // Kept so the BadOutput case can put the working file name back before the second run.
        const QString good = f.FileName();
        TTestLabel* raising = nullptr;
        switch (failure) {
        case BadOutput: f.Page->SetKivFileName(f.Dir.filePath(QStringLiteral("missing/run.kiv"))); break;
        // The first footer label is cast to TTestLabel so that its Hook can be set; the fixture's
        // labels are expected to be of that type.
        case FooterRaises: raising = static_cast<TTestLabel*>(f.Foot->Labels().front()); break;
        case HeaderRaises:
            // The header is made visible so that its label is printed and its hook actually runs.
            f.Head->SetVisible(true);
            raising = static_cast<TTestLabel*>(f.Head->Labels().front());
            break;
        }
        // Only the two label cases set a hook; BadOutput leaves raising null.
        if (raising)
            raising->Hook = [](TTestLabel*) { throw Exception(QStringLiteral("label failed")); };
        EXPECT_FALSE(RunError(f.Report).isEmpty());
        // After the failure nothing of the run may remain: it is not printing, neither report nor
        // page holds an output, the page is not in a run, the units are unchanged and the data set
        // is closed again.
        EXPECT_FALSE(f.Report->Printing());
        EXPECT_EQ(f.Report->PrintTo(), nullptr);
        EXPECT_EQ(f.Page->PrintTo(), nullptr);
        EXPECT_FALSE(f.Page->InRun());
        EXPECT_EQ(f.Page->PageSetup().Units(), unitMiliMeters);
        EXPECT_FALSE(f.Data->Active());
        // The cause gone, the same report runs.
        f.Page->SetKivFileName(good);
        if (raising)
            raising->Hook = nullptr;
        const auto pages = f.Run();
        // With the header visible, two pages are expected, and one body text comes before N1.
        // mid(1) skips it so the rows and the report footer can be compared the same way in every
        // case.
        ASSERT_EQ(pages.size(), failure == HeaderRaises ? 2u : 1u);
        EXPECT_EQ(Body(pages).mid(failure == HeaderRaises ? 1 : 0), QStringList({"N1", "N2", "N3", "RF"}));
        EXPECT_EQ(f.Page->PageSetup().Units(), unitMiliMeters);
    }
}

// One page is the run's page from start to end.
TEST(RunFaults, TheFirstPageRunsWhenAnotherWasAttachedLater)
{
    TReportFixture f(Rows(2));
    // A second page is parented to the same report after the first one. The assertion shows that
    // Report->Page() now returns the second page, yet the run must still drive f.Page from start
    // to end.
    auto second = new TZeqGrouppage(f.Form);
    second->SetName(QStringLiteral("Page2"));
    second->SetParent(f.Report);
    ASSERT_EQ(f.Report->Page(), second);
    int finishedFirst = 0, finishedSecond = 0;
    f.Page->OnDataFinish = [&](TPersistent*) { ++finishedFirst; };
    second->OnDataFinish = [&](TPersistent*) { ++finishedSecond; };
    bool sawOutput = false;
    // Latches to true once any status callback of the first page sees a non-null output. This
    // proves the run's output was set on f.Page rather than on the page attached later.
    f.Page->OnUpdateStatus = [&](TZeqPage* p, TZeqStatus) { sawOutput = sawOutput || p->PrintTo(); };
    const auto pages = f.Run();
    EXPECT_TRUE(sawOutput);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Texts(), QStringList({"PH", "N1", "N2", "RF", "PF"}));
    // Only the first page finishes its data, exactly once, and after the run neither page still
    // holds an output.
    EXPECT_EQ(finishedFirst, 1);
    EXPECT_EQ(finishedSecond, 0);
    EXPECT_EQ(f.Page->PrintTo(), nullptr);
    EXPECT_EQ(second->PrintTo(), nullptr);
}

// A report, page or band is not destroyed while its run is on the stack.
TEST(RunFaults, FreeingDuringTheRunWaitsForItsEnd)
{
    // The component freed part-way: the host form, the report, the page or the detail band, each
    // in its own fixture.
    enum Target { Host, Report, Page, Band };
    for (Target target : {Host, Report, Page, Band}) {
        SCOPED_TRACE(int(target));
        TReportFixture f(Rows(20));
        // The casts give the nested conditional a common pointer type, so any of the four can be
        // freed through TComponent.
        TComponent* victim = target == Host     ? static_cast<TComponent*>(f.Form)
                             : target == Report ? static_cast<TComponent*>(f.Report)
                             : target == Page   ? static_cast<TComponent*>(f.Page)
                                                : static_cast<TComponent*>(f.Detail);
        TWatch watch(victim);
        bool freed = false;
        f.Page->OnUpdateStatus = [&](TZeqPage* p, TZeqStatus s) {
            // The freed flag makes the Free happen once, on the status callback for page 2; 20
            // rows are enough to reach that page.
            if (s == zsGenerating && p->PageNumber() == 2 && !freed) {
                freed = true;
                victim->Free();  // a host window closed from inside the message pump
            }
        };
        EXPECT_NO_THROW(f.Report->Run());
        EXPECT_TRUE(freed);
        // The run returns without throwing, and the victim is still alive but marked as pending.
        // It is destroyed only when ProcessMessages runs after the run has left the stack.
        EXPECT_TRUE(watch.Alive());
        EXPECT_TRUE(victim->FreePending());
        Application().ProcessMessages();
        EXPECT_FALSE(watch.Alive());
        // The form is already destroyed, so the fixture must not keep pointing at it.
        if (target == Host)
            f.Form = nullptr;
    }
}

// Deletion refusals are asked before destruction, never thrown from it.
TEST(RunFaults, DeletionRefusalsAreAskedBeforeFree)
{
    TReportFixture f(Rows(1));
    auto group = f.AddGroup(QStringLiteral("G"), f.AddField(QStringLiteral("RegionVar"), QStringLiteral("Region")), 1);
    // Designing mode is set so that ValidateDelete applies the refusals of the page, the bands and
    // the group.
    f.Form->SetDesigning(true);
    // Maps the outcome of ValidateDelete to a string: "abort" for EAbort, the message for any
    // other Exception, and empty when deletion is allowed. EAbort is caught first so that a silent
    // abort is told apart from a refusal that carries a message.
    auto refusal = [](TComponent* c) {
        try {
            c->ValidateDelete();
        } catch (const EAbort&) {
            return QStringLiteral("abort");
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(refusal(f.Page), LoadStr(SZeqNoPageDelete));
    EXPECT_EQ(refusal(f.Detail), LoadStr(SZeqNoBandDelete));
    EXPECT_EQ(refusal(group), LoadStr(SZeqNoGroupDelete));
    {
        int asked = 0;
        // Answers IDNO to the delete-report question. The test expects exactly one prompt with
        // that text, after which the refusal is an abort. The answerer ends with this block.
        TScopedDialogAnswerer answer([&](TDialogRequest& r) {
            ++asked;
            EXPECT_EQ(r.Text, LoadStr(SZeqDeleteReport));
            return IDNO;
        });
        EXPECT_EQ(refusal(f.Report), QStringLiteral("abort"));
        EXPECT_EQ(asked, 1);
    }
    // Allowing deletion removes the page's refusal; the flag is reset right after so that the rest
    // of the test sees the refusing page.
    f.Page->SetAllowDelete(true);
    EXPECT_EQ(refusal(f.Page), QString());
    f.Page->SetAllowDelete(false);

    // Freeing never raises: a refused band goes when it is freed anyway,
    // and a group deleted through SafeDelete takes its bands with it.
    TWatch band(f.Foot), header(group->Header());
    // The footer is freed directly even though bands refuse ValidateDelete. Free does not throw,
    // and the watch confirms the band is gone.
    EXPECT_NO_THROW(f.Foot->Free());
    EXPECT_FALSE(band.Alive());
    // Deleting the group through SafeDelete also destroys its header band, which the watch set up
    // above observes.
    group->SafeDelete();
    EXPECT_FALSE(header.Alive());
    // The whole designed form goes without a refusal.
    EXPECT_NO_THROW(f.Form->Free());
    f.Form = nullptr;
}

// A skip that raises ends the data loop, master and sub-data alike.
TEST(RunFaults, SkipThatRaisesEndsTheDataLoop)
{
    // With subData false, the master's OnDataSkip throws. With subData true, a sub-data band under
    // the detail, with three item rows, has the throwing skip instead.
    for (bool subData : {false, true}) {
        SCOPED_TRACE(subData);
        // The sub-data case uses two master rows, so the expected output and the shown count are
        // small.
        TReportFixture f(Rows(subData ? 2 : 3));
        TShownErrorList shown;
        auto raise = [](TPersistent*) { throw Exception(QStringLiteral("skip failed")); };
        if (!subData) {
            f.Page->OnDataSkip = raise;
        } else {
            auto items = new TMemDataSet(f.Form);
            items->LoadFromCSV(QStringLiteral("Id:Integer,Item:String(5)\n1,I1\n2,I2\n3,I3\n"));
            auto itemSource = new TDataSource(f.Form);
            itemSource->SetDataSet(items);
            auto band = f.AddBand<TZeqSubDataBand>(QStringLiteral("Items"));
            band->SetBand(f.Detail);
            band->SetDataSource(itemSource);
            band->OnDataSkip = raise;
            // The item field updates at the sub-data band's level and reads from the items source,
            // not from the master.
            auto item = f.AddField(QStringLiteral("ItemVar"), QStringLiteral("Item"), band->UpdateLevel());
            item->SetDataSource(itemSource);
            f.AddLabel(band, QString(), item);
        }
        const QStringList body = Body(f.Run());
        // Each master row prints only I1, because the skip to I2 throws and ends the item loop,
        // and the error is shown once per master row (twice). In the master case, N1 prints, the
        // skip throws and ends the loop, and the report footer still prints.
        if (subData)
            EXPECT_EQ(body, QStringList({"N1", "I1", "N2", "I1", "RF"}));
        else
            EXPECT_EQ(body, QStringList({"N1", "RF"}));
        EXPECT_EQ(shown.Messages, QStringList(subData ? 2 : 1, QStringLiteral("skip failed")));
    }
}

// An exception while a master record is processed ends the pass, is shown
// and is the run's error: a truncated report is never taken for a whole one.
TEST(RunFaults, RecordFailureIsShownAndRaisedAfterTheRun)
{
    TReportFixture f(Rows(5));
    TShownErrorList shown;
    // The detail label throws only when its current data is N3, so N1 and N2 are processed first.
    static_cast<TTestLabel*>(f.Detail->Labels().front())->Hook = [](TTestLabel* l) {
        if (l->GetDataNow() == QLatin1String("N3"))
            throw Exception(QStringLiteral("bad record"));
    };
    int after = 0;
    f.Report->OnAfterPrint = [&](TZeqReport*) { ++after; };
    // The failure comes back as the run's error and is also shown once. OnAfterPrint still runs
    // once, printing ends, and no page file is written for the truncated pass.
    EXPECT_EQ(RunError(f.Report), QStringLiteral("bad record"));
    EXPECT_EQ(shown.Messages, QStringList({"bad record"}));
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(f.Report->Printing());
    // The pass closed normally, but the truncated pages replace no file.
    EXPECT_FALSE(QFile::exists(f.FileName()));
    // A silent abort stops the pass without an error.
    static_cast<TTestLabel*>(f.Detail->Labels().front())->Hook = [](TTestLabel* l) {
        if (l->GetDataNow() == QLatin1String("N3"))
            Abort();
    };
    EXPECT_EQ(RunError(f.Report), QString());
}

// In single-record mode an empty or missing master prints no phantom record.
TEST(RunFaults, SingleRecordModePrintsNoPhantomRecord)
{
    enum Case { Empty, NoSource, NoDataSet, Positioned };
    for (Case c : {Empty, NoSource, NoDataSet, Positioned}) {
        SCOPED_TRACE(int(c));
        // Only the Empty case has no rows; the other cases have three rows.
        TReportFixture f(Rows(c == Empty ? 0 : 3));
        TShownErrorList shown;
        f.Page->SetDataRange(drSingleRecord);
        if (c == NoSource)
            f.Page->SetDataSource(nullptr);
        if (c == NoDataSet)
            f.Source->SetDataSet(nullptr);
        // The application opens the data set and moves to its second row before the run, so
        // single-record mode is expected to print N2. The Empty, NoSource and NoDataSet cases
        // print only the report footer and show no message.
        if (c == Positioned) {
            f.Data->Open();
            f.Data->Next();
        }
        EXPECT_EQ(Body(f.Run()), c == Positioned ? QStringList({"N2", "RF"}) : QStringList({"RF"}));
        EXPECT_TRUE(shown.Messages.isEmpty());
    }
}

// Every loop over pages makes progress.
TEST(RunFaults, StretchingBandThatCannotFitIsCut)
{
    // Need is set to 0 and then to 1000, and Slices to -1. In both cases the run must end within
    // four pages with exactly one "does not fit" message, and still print the report footer last.
    for (int need : {0, 1000}) {
        SCOPED_TRACE(need);
        TReportFixture f(Rows(1));
        TShownErrorList shown;
        f.Detail->SetStretch(true);
        auto label = new TSliceLabel(f.Form);
        label->SetParent(f.Detail);
        label->SetCaption(QStringLiteral("S"));
        label->Need = need;
        label->Slices = -1;  // never ends
        const auto pages = f.Run();
        EXPECT_LE(pages.size(), 4u);
        ASSERT_EQ(shown.Messages.size(), 1);
        EXPECT_TRUE(shown.Messages[0].contains(QStringLiteral("does not fit")));
        EXPECT_EQ(Body(pages).last(), QStringLiteral("RF"));
    }
}

TEST(RunFaults, StretchingBandContinuesOverPages)
{
    TReportFixture f(Rows(1));
    f.Detail->SetStretch(true);
    // A 10-high detail band holds twelve slices that each need 30, so the band has to continue
    // over at least three pages.
    f.Detail->SetHeight(10);
    auto label = new TSliceLabel(f.Form);
    label->SetParent(f.Detail);
    label->SetCaption(QStringLiteral("S"));
    label->Need = 30;
    label->Slices = 12;
    const auto pages = f.Run();
    ASSERT_GE(pages.size(), 3u);
    QStringList slices;
    for (int i = 1; i <= 12; ++i)
        slices << QStringLiteral("S%1").arg(i);
    EXPECT_EQ(Body(pages), QStringList({"N1"}) + slices + QStringList({"RF"}));
    for (const TReadPage& p : pages) {
        // Each page's first line is the page header at y 50 and its last line is the page footer
        // at y 230. The check in the loop makes every slice end at or above 230; for example, a
        // slice at Y 200 ends exactly at 230 and passes, while one at 201 would fail.
        EXPECT_EQ(p.Lines().first(), QStringLiteral("50:PH"));
        EXPECT_EQ(p.Lines().last(), QStringLiteral("230:PF"));
        for (const TPageItem& i : p.Items) {
            if (i.Kind == QLatin1String("Text") && i.Text.startsWith(QLatin1Char('S'))) {
                EXPECT_LE(i.Y + 30, 230) << i.Text.toStdString();
            }
        }
    }
}

// The application's status handlers survive a stop from the viewer.
TEST(RunFaults, StatusHandlersSurviveAbortGeneration)
{
    TReportFixture f(Rows(20));
    int statuses = 0, updates = 0;
    // Generation is stopped from the status callback of page 2, so the run yields two pages. After
    // the stop, both handlers must still be assigned, and a second run must call the status
    // handler again.
    f.Page->OnUpdateStatus = [&](TZeqPage* p, TZeqStatus s) {
        ++statuses;
        if (s == zsGenerating && p->PageNumber() == 2)
            p->AbortGeneration();
    };
    f.Page->OnUpdate = [&](TPersistent*) { ++updates; };
    const auto pages = f.Run();
    EXPECT_EQ(pages.size(), 2u);
    EXPECT_TRUE(f.Page->OnUpdateStatus);
    EXPECT_TRUE(f.Page->OnUpdate);
    const int before = statuses;
    f.Run();
    EXPECT_GT(statuses, before);
    EXPECT_GT(updates, 0);
}

// Drawing helpers of the page do nothing without a canvas.
TEST(RunFaults, DrawingHelpersWithoutCanvasDoNothing)
{
    // A fixture without rows that is never run, so the page has no canvas; the three drawing calls
    // must not throw.
    TReportFixture f;
    ASSERT_EQ(f.Page->Canvas(), nullptr);
    EXPECT_NO_THROW(f.Page->MoveTo(1, 2));
    EXPECT_NO_THROW(f.Page->LineTo(3, 4));
    EXPECT_NO_THROW(f.Page->FillRect(TRect{0, 0, 5, 5}));
}

// An exception in OnNewPage reaches the application's exception handler.
TEST(RunFaults, OnNewPageFailureIsShown)
{
    TReportFixture f(Rows(16));
    TShownErrorList shown;
    std::vector<int> numbers;
    // OnNewPage throws every time. With 16 rows the run still makes three pages and calls the
    // handler only for pages 2 and 3, with the report's own output. Each throw is shown, and none
    // ends the run.
    f.Page->OnNewPage = [&](TZeqGrouppage*, TKivOutput* output, int number) {
        EXPECT_EQ(output, f.Report->PrintTo());
        numbers.push_back(number);
        throw Exception(QStringLiteral("new page failed"));
    };
    const auto pages = f.Run();
    EXPECT_EQ(pages.size(), 3u);
    EXPECT_EQ(numbers, std::vector<int>({2, 3}));
    EXPECT_EQ(shown.Messages, QStringList(2, QStringLiteral("new page failed")));
}

TEST(RunFaults, NestedRunsAndStepsDoNothing)
{
    TReportFixture f(Rows(10));
    int nested = 0;
    // Run and ProcessReport are called again from inside generation; both must do nothing. The
    // outer run still gives two pages and 11 body texts: ten rows plus the report footer.
    f.Page->OnUpdateStatus = [&](TZeqPage*, TZeqStatus s) {
        if (s != zsGenerating)
            return;
        ++nested;
        f.Report->Run();
        f.Report->ProcessReport();
    };
    const auto pages = f.Run();
    EXPECT_GT(nested, 0);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Body(pages).size(), 11);
}

// A rich-text run whose document cannot be created fails at the start of
// its pass, and ends cleanly.
TEST(RunFaults, RichTextRunEndsCleanlyWithoutAWriter)
{
    TReportFixture f(Rows(2));
    f.Page->SetOutputType(otRichText);
    // The RTF file lies in a directory that does not exist. The run must fail with "Cannot create
    // file", must not create that directory, must end printing and release its output, and must
    // keep centimetres. After switching back to normal output, the next run works.
    f.Page->SetRtfFile(f.Dir.filePath(QStringLiteral("missing/doc.rtf")));
    f.Page->PageSetup().SetUnits(unitCentiMeters);
    EXPECT_TRUE(RunError(f.Report).startsWith(QStringLiteral("Cannot create file")));
    EXPECT_FALSE(QFileInfo::exists(f.Dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(f.Report->Printing());
    EXPECT_EQ(f.Report->PrintTo(), nullptr);
    EXPECT_EQ(f.Page->PageSetup().Units(), unitCentiMeters);
    f.Page->SetOutputType(otNormal);
    EXPECT_EQ(Body(f.Run()), QStringList({"N1", "N2", "RF"}));
}
