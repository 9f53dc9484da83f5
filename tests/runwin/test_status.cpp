/*
 * Checks the status window a report run shows. Each test runs a report through the fixture, and
 * the page's OnUpdateStatus handler samples the window at each notification: its captions, meter
 * and visibility. Person input reaches the window as queued calls, which are handled only when the
 * run lets messages through. The abort question is answered by a scoped dialog answerer. TWatch
 * and a later ProcessMessages show that the window is destroyed only once pending events are
 * handled.
 */
#include "RunwinTestUtil.h"
#include "support/RunTestUtil.h"

#include "platform/vcl/Dialogs.h"
#include "platform/rtl/KivMath.h"
#include "report/ZeqStat.h"

#include <QFile>
#include <QWidget>

using namespace kiv;
using namespace kivtest;

namespace {

// dynamic_cast yields null both when there is no window and when it is of another type, so one
// ASSERT_NE by the caller catches either case.
TFormPrintStatus* StatusWindowOf(TZeqReport* report) { return dynamic_cast<TFormPrintStatus*>(report->StatusWin()); }

} // namespace

TEST(StatusWindow, FollowsTheRunAndGoesAtItsEnd)
{
    TReportFixture f(Rows(40));
    f.Report->SetSuppressStatus(false);
    struct Seen {
        TZeqStatus Stat;
        int Page;
        QString Number;
        int Progress;
        int PageProgress;
        QString Wait;
        bool Shown;
    };
    std::vector<Seen> seen;
    TFormPrintStatus* window = nullptr;
    // The application's own status handler still hears every notification.
    f.Page->OnUpdateStatus = [&](TZeqPage* page, TZeqStatus stat) {
        TFormPrintStatus* w = StatusWindowOf(f.Report);
        ASSERT_NE(w, nullptr);
        // The first window seen is kept, and every later notification must see that same one, so a
        // run makes a single window.
        if (!window)
            window = w;
        EXPECT_EQ(w, window);
        seen.push_back({stat, page->PageNumber(), w->pagenumber->Caption(), w->LoadMeter->Progress(),
                        Round(page->PercentDone()), w->lbWait->Caption(),
                        w->Visible() && w->Widget() && w->Widget()->isVisible()});
    };
    const std::vector<TReadPage> pages = f.Run();
    ASSERT_GE(pages.size(), 3u);
    ASSERT_NE(window, nullptr);
    // The run must send at least one notification per page, plus zsBegin and zsEnd.
    ASSERT_GE(seen.size(), pages.size() + 2);
    EXPECT_EQ(seen.front().Stat, zsBegin);
    EXPECT_EQ(seen.back().Stat, zsEnd);
    EXPECT_EQ(window->Caption(), QStringLiteral("Print Status"));
    EXPECT_EQ(window->lbPage->Caption(), QStringLiteral("Page:"));
    EXPECT_EQ(window->Abortbutton->Caption(), QStringLiteral("Abort"));
    int generating = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        const Seen& s = seen[i];
        EXPECT_EQ(s.Number, QString::number(s.Page));
        // The meter shows the page's percent done rounded, so 49.6 percent shows as 50.
        EXPECT_EQ(s.Progress, s.PageProgress);
        if (s.Stat == zsGenerating) {
            ++generating;
            EXPECT_EQ(s.Wait, QStringLiteral("Generating, Please Wait ..."));
        }
        // The window is visible at every notification except zsEnd, so it is hidden by the time
        // the end is announced.
        EXPECT_EQ(s.Shown, s.Stat != zsEnd);
    }
    EXPECT_GE(generating, int(pages.size()));
    EXPECT_EQ(seen.back().Page, int(pages.size()));
    // At the end the window is only marked Closing: it is still alive until events are processed,
    // and only after that does StatusWin read null.
    EXPECT_TRUE(window->Closing);

    TWatch watch(window);
    Application().ProcessMessages();
    EXPECT_FALSE(watch.Alive());
    EXPECT_EQ(f.Report->StatusWin(), nullptr);
}

TEST(StatusWindow, NoneWhenSuppressedOrReplaced)
{
    TReportFixture f(Rows(5));
    f.Report->SetSuppressStatus(true);
    int notified = 0;
    f.Page->OnUpdateStatus = [&](TZeqPage*, TZeqStatus) {
        ++notified;
        EXPECT_EQ(f.Report->StatusWin(), nullptr);
    };
    f.Run();
    f.Report->SetSuppressStatus(false);
    // It is static so that the lambda given to CustomStatus can count without captures. It is
    // reset before use because a static keeps its value between calls.
    static int hooked;
    hooked = 0;
    CustomStatus = [](TZeqPage*) { ++hooked; };
    f.Run();
    CustomStatus = nullptr;
    // The custom hook ran once, for the second run, and the OnUpdateStatus check above saw no
    // window in either run.
    EXPECT_EQ(hooked, 1);
    EXPECT_GT(notified, 4);
}

TEST(StatusWindow, StopAsksAndEndsTheRunCleanly)
{
    struct Case {
        const char* Name;
        int Answer;
        bool CloseBox;
        bool FileWritten;
        bool AllPages;
    };
    // IDNO stops and keeps the pages made so far, IDYES discards the file, and IDCANCEL goes on to
    // the end. The close box asks the same question as the Abort button.
    const Case cases[] = {
        {"stop, keep what was made", IDNO, false, true, false},
        {"discard the report", IDYES, false, false, false},
        {"go on", IDCANCEL, false, true, true},
        {"close box, stop", IDNO, true, true, false},
        {"close box, go on", IDCANCEL, true, true, true},
    };
    // The page count of an uninterrupted run over the same rows is the yardstick for whether a run
    // went to the end.
    const size_t allPages = TReportFixture(Rows(60)).Run().size();
    ASSERT_GE(allPages, 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TReportFixture f(Rows(60));
        f.Report->SetSuppressStatus(false);
        int asked = 0;
        bool shownWhileAsked = false;
        TFormPrintStatus* window = nullptr;
        TScopedDialogAnswerer dialogs([&](TDialogRequest& r) {
            ++asked;
            EXPECT_EQ(r.Kind, TDialogKind::dkMessage);
            EXPECT_EQ(r.Flags & MB_TYPEMASK, unsigned(MB_YESNOCANCEL));
            // This records whether the status window was still visible at the moment the question
            // was asked.
            shownWhileAsked = window && window->Visible();
            return c.Answer;
        });
        bool queued = false;
        int shownAfterwards = 0, notifiedAfterwards = 0;
        f.Page->OnUpdateStatus = [&](TZeqPage* page, TZeqStatus stat) {
            // After the question, every zsGenerating notification counts, along with whether the
            // window was still visible, so a run that goes on must keep its window shown.
            if (asked && stat == zsGenerating) {
                ++notifiedAfterwards;
                shownAfterwards += window->Visible();
            }
            // The input is queued once, on a zsGenerating notification from page 2 on, so at least
            // one page is done before the stop.
            if (queued || stat != zsGenerating || page->PageNumber() < 2)
                return;
            queued = true;
            window = StatusWindowOf(f.Report);
            ASSERT_NE(window, nullptr);
            // A person's input, handled when the run next lets messages through.
            QWidget* target = c.CloseBox ? window->Widget() : window->Abortbutton->Widget();
            QMetaObject::invokeMethod(target, c.CloseBox ? "close" : "click", Qt::QueuedConnection);
        };
        const std::vector<TReadPage> pages = f.Run();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(shownWhileAsked);
        EXPECT_FALSE(f.Report->Printing());
        EXPECT_EQ(QFile::exists(f.FileName()), c.FileWritten);
        if (c.FileWritten) {
            EXPECT_EQ(pages.size() == allPages, c.AllPages) << pages.size();
        }
        if (c.AllPages) {
            EXPECT_GT(notifiedAfterwards, 0);
            EXPECT_EQ(shownAfterwards, notifiedAfterwards);
        }
        ASSERT_NE(window, nullptr);
        TWatch watch(window);
        Application().ProcessMessages();
        EXPECT_FALSE(watch.Alive());
    }
}

TEST(StatusWindow, ARunThatFailsClosesItsWindow)
{
    TReportFixture f(Rows(20));
    f.Report->SetSuppressStatus(false);
    // The file is named inside a folder that does not exist, so the run throws.
    f.Page->SetKivFileName(f.Dir.filePath(QStringLiteral("missing/dir/run.kiv")));
    TFormPrintStatus* window = nullptr;
    f.Page->OnUpdateStatus = [&](TZeqPage*, TZeqStatus) {
        if (!window)
            window = StatusWindowOf(f.Report);
    };
    EXPECT_THROW(f.Report->Run(), Exception);
    EXPECT_FALSE(f.Report->Printing());
    ASSERT_NE(window, nullptr);
    TWatch watch(window);
    // The window is already hidden when the exception reaches the test.
    EXPECT_FALSE(window->Visible());
    Application().ProcessMessages();
    EXPECT_FALSE(watch.Alive());
}

// Records that print nothing keep the run on its first page: the abort must
// come through while records are read, not at a page's turn.
TEST(StatusWindow, AnAbortStopsAPageOfManyRecordsPromptly)
{
    const int total = 200000;  // far more than a pump interval reads
    TReportFixture f(Rows(total));
    // With the detail band hidden, no record prints, so every record is read on page 1.
    f.Detail->SetVisible(false);
    f.Report->SetSuppressStatus(false);
    int asked = 0;
    TScopedDialogAnswerer dialogs([&](TDialogRequest&) {
        ++asked;
        return IDNO;
    });
    bool queued = false;
    f.Page->OnUpdateStatus = [&](TZeqPage*, TZeqStatus stat) {
        if (queued || stat != zsGenerating)
            return;
        queued = true;
        TFormPrintStatus* window = StatusWindowOf(f.Report);
        ASSERT_NE(window, nullptr);
        QMetaObject::invokeMethod(window->Abortbutton->Widget(), "click", Qt::QueuedConnection);
    };
    int read = 0;
    f.Page->OnDataFilter = [&](TPersistent*, bool& ok) {
        ++read;
        ok = true;
    };
    const std::vector<TReadPage> pages = f.Run();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_GT(read, 0);
    // The abort took effect before half of the 200000 records were read, that is, while reading
    // and not at a page turn.
    EXPECT_LT(read, total / 2);
    Application().ProcessMessages();
}
