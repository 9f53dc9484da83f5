/*
 * Tests for the report destination prompt. Shown modally over a page setup, it shows the setup's
 * destination, page range, copies and collation, stores what the person chose back into the setup
 * on Print, and stores nothing on Cancel. Prompt opens the window under a TScopedModalAnswerer,
 * whose callback acts inside the shown window through Press and Type. Later tests cover numbers
 * that are not whole, the printer setup dialog taking the window off the top, and a report run
 * that uses the prompt's choices for that run only.
 */
#include "RunwinTestUtil.h"
#include "support/RunTestUtil.h"

#include "platform/vcl/Dialogs.h"
#include "report/ZeqDest.h"

#include <QFile>
#include <QWidget>

using namespace kiv;
using namespace kivtest;

namespace {

struct Freer {
    void operator()(TComponent* c) const { c->Free(); }
};

// Shows the prompt over Setup; Work acts in it as a person would.
TModalResult Prompt(TZeqPageSetup& setup, const std::function<void(TZeqReportDestination&)>& work)
{
    // The callback runs while the window is shown, which the two visibility checks confirm.
    TScopedModalAnswerer answerer([&](TWindowForm& form) {
        auto& prompt = dynamic_cast<TZeqReportDestination&>(form);
        EXPECT_TRUE(form.Visible());
        EXPECT_TRUE(form.Widget() && form.Widget()->isVisible());
        work(prompt);
    });
    std::unique_ptr<TZeqReportDestination, Freer> prompt(new TZeqReportDestination(nullptr));
    // The prompt reads and writes this setup through a plain pointer, so setup must outlive the
    // call.
    prompt->PageSetup = &setup;
    return prompt->ShowModal();
}

} // namespace

TEST(DestinationPrompt, ShowsThePageSetupAndStoresTheChoices)
{
    struct Case {
        const char* Name;
        TZeqDestination Destination;
        int RangeStart, RangeEnd;
        // What the window shows.
        bool ShowsPrinter, ShowsPages;
        const char *From, *To;
        std::function<void(TZeqReportDestination&)> Act;
        // What the page setup holds after Print.
        TZeqDestination NewDestination;
        int NewStart, NewEnd;
    };
    const auto print = [](TZeqReportDestination& p) { Press(p.btnPrint); };
    // "file becomes screen": a file destination shows the screen button as checked, so Print
    // stores destScreen. Choosing pages on empty edits fills in 1 and 0, and trailing blanks are
    // ignored, so "4 " reads 4.
    const Case cases[] = {
        {"start only", destPrinter, 2, 0, true, true, "2", "0", print, destPrinter, 2, 0},
        {"file becomes screen", destFile, 0, 0, false, false, "", "", print, destScreen, 0, 0},
        {"pages with empty edits", destScreen, 0, 0, false, false, "", "",
         [](TZeqReportDestination& p) {
             Press(p.rangePages);
             EXPECT_EQ(Shown(p.StartRange), QStringLiteral("1"));
             EXPECT_EQ(Shown(p.EndRange), QStringLiteral("0"));
             Press(p.btnPrint);
         },
         destScreen, 1, 0},
        {"typed range with trailing blanks, printer chosen", destScreen, 0, 0, false, false, "", "",
         [](TZeqReportDestination& p) {
             Press(p.goPrinter);
             Press(p.rangePages);
             Type(p.StartRange, QStringLiteral("4 "));
             Type(p.EndRange, QStringLiteral("9  "));
             Press(p.btnPrint);
         },
         destPrinter, 4, 9},
        {"blank range edits read 0", destScreen, 3, 5, false, true, "3", "5",
         [](TZeqReportDestination& p) {
             // A blank edit and an empty edit both read 0.
             Type(p.StartRange, QStringLiteral(" "));
             Type(p.EndRange, QString());
             Press(p.btnPrint);
         },
         destScreen, 0, 0},
        {"back to all pages", destPrinter, 3, 5, true, true, "3", "5",
         [](TZeqReportDestination& p) {
             Press(p.rangeAll);
             // The edits are emptied and take no typing.
             EXPECT_EQ(Shown(p.StartRange), QString());
             // Type sends key events, so a disabled edit stays empty.
             Type(p.StartRange, QStringLiteral("7"));
             EXPECT_EQ(Shown(p.StartRange), QString());
             Press(p.goScreen);
             Press(p.btnPrint);
         },
         destScreen, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TZeqPageSetup setup;
        setup.SetDestination(c.Destination);
        setup.SetRangeStart(c.RangeStart);
        setup.SetRangeEnd(c.RangeEnd);
        // Each check runs inside the shown window, before the case's own actions.
        const TModalResult result = Prompt(setup, [&](TZeqReportDestination& p) {
            EXPECT_EQ(ShownChecked(p.goPrinter), c.ShowsPrinter);
            EXPECT_EQ(ShownChecked(p.goScreen), !c.ShowsPrinter);
            EXPECT_EQ(ShownChecked(p.rangePages), c.ShowsPages);
            EXPECT_EQ(ShownChecked(p.rangeAll), !c.ShowsPages);
            EXPECT_EQ(Shown(p.StartRange), QString::fromLatin1(c.From));
            EXPECT_EQ(Shown(p.EndRange), QString::fromLatin1(c.To));
            EXPECT_EQ(p.Caption(), QStringLiteral("Report Destination"));
            c.Act(p);
        });
        EXPECT_EQ(result, mrOk);
        EXPECT_EQ(setup.Destination(), c.NewDestination);
        EXPECT_EQ(setup.RangeStart(), c.NewStart);
        EXPECT_EQ(setup.RangeEnd(), c.NewEnd);
    }
}

// "5 " with a trailing blank reads 5, and pressing the checked box clears collation.
TEST(DestinationPrompt, CopiesAndCollation)
{
    TZeqPageSetup setup;
    setup.SetCopies(2);
    setup.SetCollatedCopies(true);
    const TModalResult result = Prompt(setup, [](TZeqReportDestination& p) {
        EXPECT_EQ(Shown(p.Copies), QStringLiteral("2"));
        EXPECT_TRUE(ShownChecked(p.CollatedCopies));
        Type(p.Copies, QStringLiteral("5 "));
        Press(p.CollatedCopies);
        Press(p.btnPrint);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(setup.Copies(), 5);
    EXPECT_FALSE(setup.CollatedCopies());
}

// Changing the destination and the copies and then cancelling gives mrCancel and leaves the setup
// as it was.
TEST(DestinationPrompt, CancelChangesNothing)
{
    TZeqPageSetup setup;
    setup.SetDestination(destFile);
    setup.SetCopies(3);
    const TModalResult result = Prompt(setup, [](TZeqReportDestination& p) {
        Press(p.goPrinter);
        Type(p.Copies, QStringLiteral("9"));
        Press(p.btnCancel);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(setup.Destination(), destFile);
    EXPECT_EQ(setup.Copies(), 3);
}

// Copies reject "2x", a blank and 70000, and the range edits reject "1.5" and "-3"; a blank copies
// edit is an error, unlike a blank range edit. Print then shows one message, keeps the modal
// result at mrNone and stores nothing. After the mend, Print closes the window with no new
// message.
TEST(DestinationPrompt, ANumberThatIsNotWholeIsShownAndTheWindowStaysOpen)
{
    struct Case {
        const char* Name;
        std::function<void(TZeqReportDestination&)> Spoil;
        std::function<void(TZeqReportDestination&)> Mend;
    };
    const Case cases[] = {
        {"copies", [](TZeqReportDestination& p) { Type(p.Copies, QStringLiteral("2x")); },
         [](TZeqReportDestination& p) { Type(p.Copies, QStringLiteral("2")); }},
        {"blank copies", [](TZeqReportDestination& p) { Type(p.Copies, QStringLiteral(" ")); },
         [](TZeqReportDestination& p) { Type(p.Copies, QStringLiteral("2")); }},
        {"too many copies", [](TZeqReportDestination& p) { Type(p.Copies, QStringLiteral("70000")); },
         [](TZeqReportDestination& p) { Type(p.Copies, QStringLiteral("2")); }},
        {"range end", [](TZeqReportDestination& p) {
             Press(p.rangePages);
             Type(p.EndRange, QStringLiteral("1.5"));
         },
         [](TZeqReportDestination& p) { Type(p.EndRange, QStringLiteral("0")); }},
        {"negative start", [](TZeqReportDestination& p) {
             Press(p.rangePages);
             Type(p.StartRange, QStringLiteral("-3"));
         },
         [](TZeqReportDestination& p) { Type(p.StartRange, QStringLiteral("1")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TShownErrorList shown;
        TZeqPageSetup setup;
        setup.SetDestination(destScreen);
        const TModalResult result = Prompt(setup, [&](TZeqReportDestination& p) {
            Press(p.goPrinter);
            c.Spoil(p);
            Press(p.btnPrint);
            ASSERT_EQ(shown.Messages.size(), 1);
            EXPECT_EQ(p.ModalResult(), mrNone);
            EXPECT_TRUE(p.Visible());
            // Nothing is stored while a number is bad.
            EXPECT_EQ(setup.Destination(), destScreen);
            c.Mend(p);
            Press(p.btnPrint);
            EXPECT_EQ(shown.Messages.size(), 1);
        });
        EXPECT_EQ(result, mrOk);
        // Names beginning with c, b or t are the copies cases, mended to 2; the range cases expect
        // 1.
        EXPECT_EQ(setup.Copies(), 1 + (c.Name[0] == 'c' || c.Name[0] == 'b' || c.Name[0] == 't'));
    }
}

// The window is top-most before and after the printer setup dialog, but not while the dialog asks;
// the answerer cancels that dialog.
TEST(DestinationPrompt, PrinterSetupIsAskedWithTheWindowNoLongerOnTop)
{
    TZeqPageSetup setup;
    int asked = 0;
    bool topMostMeanwhile = true;
    TZeqReportDestination* window = nullptr;
    TScopedDialogAnswerer dialogs([&](TDialogRequest& r) {
        EXPECT_EQ(r.Kind, TDialogKind::dkPrinterSetup);
        ++asked;
        // Records TopMost at the moment the dialog is asked.
        topMostMeanwhile = window->TopMost();
        return IDCANCEL;
    });
    Prompt(setup, [&](TZeqReportDestination& p) {
        window = &p;
        EXPECT_TRUE(p.TopMost());
        ASSERT_TRUE(p.printersetup->Enabled());
        Press(p.printersetup);
        EXPECT_TRUE(p.TopMost());
        Press(p.btnCancel);
    });
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(topMostMeanwhile);
}

TEST(DestinationPrompt, ARunUsesTheChoicesForThatRunOnly)
{
    // A plain run's page count; at least 3, so that page 2 alone differs from all pages.
    const int allPages = int(TReportFixture(Rows(40)).Run().size());
    ASSERT_GE(allPages, 3);
    TReportFixture f(Rows(40));
    f.Report->SetPrompt(true);
    std::vector<TZeqDestination> seen;
    f.Report->OnBeforePrint = [&](TZeqReport*) { seen.push_back(f.Page->PageSetup().Destination()); };
    std::unique_ptr<TKivKivFile> kept;
    // TakeKivFile keeps each preview's pages for reading after the run.
    f.Page->OnPreview = [&](TPersistent*) { kept.reset(f.Page->TakeKivFile()); };

    // Cancelled: no run.
    {
        TScopedModalAnswerer answerer([&](TWindowForm& form) {
            auto& p = dynamic_cast<TZeqReportDestination&>(form);
            Press(p.rangePages);
            Press(p.btnCancel);
        });
        // Cancelling gives no OnBeforePrint, no file and a report that is no longer printing.
        f.Report->Run();
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(QFile::exists(f.FileName()));
    EXPECT_FALSE(f.Report->Printing());

    // Nobody to ask: the default button consents; the prompt offers printer
    // or screen, and the screen is checked for a file destination.
    f.Report->Run();
    ASSERT_EQ(seen.size(), 1u);
    // The report's setup says destFile, yet the run saw the screen the prompt checked.
    EXPECT_EQ(seen[0], destScreen);
    ASSERT_TRUE(kept);
    EXPECT_EQ(ReadPages(*kept).size(), size_t(allPages));

    // A range chosen in the prompt: only those pages are made.
    kept.reset();
    {
        TScopedModalAnswerer answerer([&](TWindowForm& form) {
            auto& p = dynamic_cast<TZeqReportDestination&>(form);
            Press(p.rangePages);
            Type(p.StartRange, QStringLiteral("2"));
            Type(p.EndRange, QStringLiteral("2"));
            Press(p.btnPrint);
        });
        f.Report->Run();
    }
    ASSERT_TRUE(kept);
    const std::vector<TReadPage> pages = ReadPages(*kept);
    // The range 2..2 made a single page, and it still carries the page header.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].Texts().contains(QStringLiteral("PH")));
    // The report's own setup is back.
    EXPECT_EQ(f.Page->PageSetup().Destination(), destFile);
    EXPECT_EQ(f.Page->PageSetup().RangeStart(), 0);
    EXPECT_EQ(f.Page->PageSetup().RangeEnd(), 0);
}
