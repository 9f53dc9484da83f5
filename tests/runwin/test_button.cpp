/*
 * Tests for the report button: pressing it runs its report with the button's own destination,
 * prompt and data range, and those choices stay on the report afterwards. AddButton ties a button
 * to the fixture's report and counts, in a TSeen, the clicks, prompts and runs it sees, along with
 * the destination and data range each handler found. Because the prompt handler refuses the
 * printer, a printer run stops before OnBeforePrint. Further tests cover an OnBeforeRun that
 * raises, a run that fails, a freed report, refused parents and a round trip through form text.
 */
#include "RunwinTestUtil.h"
#include "support/RunTestUtil.h"

#include "platform/vcl/FormFiles.h"
#include "report/ZeqBtn.h"

#include <QFile>

using namespace kiv;
using namespace kivtest;

namespace {

// What a run of the report saw when it started.
struct TSeen {
    // Prompts counts OnPromptPrint calls, Runs counts OnBeforePrint calls and Clicks counts
    // OnClick calls.
    int Prompts = 0;
    int Runs = 0;
    int Clicks = 0;
    // Destination and Range hold what the last handler to fire saw; they keep destFile and
    // drAllRecords when no handler fired.
    TZeqDestination Destination = destFile;
    TZeqDataRange Range = drAllRecords;
};

// The handlers capture seen and f by reference, so both must outlive every press of the button.
TZeqReportButton* AddButton(TReportFixture& f, TSeen& seen)
{
    auto button = new TZeqReportButton(f.Form);
    button->SetName(QStringLiteral("RunButton"));
    button->SetParent(f.Form);
    button->SetReport(f.Report);
    // The report runs before OnClick: when Click throws from the run, Clicks stays 0.
    button->OnClick = [&seen](TPersistent*) { ++seen.Clicks; };
    // Printing is never let through: a prompt seeing the printer refuses.
    f.Report->OnPromptPrint = [&seen, &f](TZeqPage*, bool& result) {
        ++seen.Prompts;
        seen.Destination = f.Page->PageSetup().Destination();
        seen.Range = f.Page->DataRange();
        // Consent is refused only for destPrinter, so a printer case counts a prompt but no run.
        result = seen.Destination != destPrinter;
    };
    f.Report->OnBeforePrint = [&seen, &f](TZeqReport*) {
        ++seen.Runs;
        seen.Destination = f.Page->PageSetup().Destination();
        seen.Range = f.Page->DataRange();
    };
    return button;
}

} // namespace

// Default overrides keep the report's own prompt and range. For example, "screen, no prompt, one
// record" has a report that prompts, but bpNoPrompt gives 0 prompts, and brSingleRecord turns
// drAllRecords into drSingleRecord.
TEST(ReportButton, RunsWithItsOverridesAndKeepsThem)
{
    struct Case {
        const char* Name;
        TZeqBtnDest Destination;
        TZeqBtnPrompt Prompt;
        TZeqBtnDataRange Range;
        // The report's own choices.
        bool ReportPrompt;
        TZeqDataRange ReportRange;
        // What the run saw.
        int Prompts, Runs;
        TZeqDestination SeenDestination;
        TZeqDataRange SeenRange;
    };
    // The printer case prompts once and is refused, giving Runs 0, yet the destination and range
    // it saw are already the button's.
    const Case cases[] = {
        {"as configured", bdDefault, bpDefault, brDefault, false, drAllRecords, 0, 1, destFile, drAllRecords},
        {"as configured, prompting", bdDefault, bpDefault, brDefault, true, drSingleRecord, 1, 1, destFile,
         drSingleRecord},
        {"screen, no prompt, one record", bdScreen, bpNoPrompt, brSingleRecord, true, drAllRecords, 0, 1, destScreen,
         drSingleRecord},
        {"printer with prompt, all records", bdPrinter, bpPrompt, brAllRecords, false, drSingleRecord, 1, 0,
         destPrinter, drAllRecords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TReportFixture f(Rows(30));
        TSeen seen;
        TZeqReportButton* button = AddButton(f, seen);
        button->SetDestination(c.Destination);
        button->SetPrompt(c.Prompt);
        button->SetDataRange(c.Range);
        f.Report->SetPrompt(c.ReportPrompt);
        f.Page->SetDataRange(c.ReportRange);
        int previews = 0;
        std::unique_ptr<TKivKivFile> previewed;
        // A screen run ends in OnPreview, which keeps the file the page printed to.
        f.Page->OnPreview = [&](TPersistent*) {
            ++previews;
            previewed.reset(f.Page->PrintTo()->KivFile());
        };

        Press(button);

        EXPECT_EQ(seen.Prompts, c.Prompts);
        EXPECT_EQ(seen.Runs, c.Runs);
        EXPECT_EQ(seen.Destination, c.SeenDestination);
        EXPECT_EQ(seen.Range, c.SeenRange);
        EXPECT_EQ(seen.Clicks, 1);
        // A preview is expected only when a run actually happened on screen.
        EXPECT_EQ(previews, c.Runs && c.SeenDestination == destScreen ? 1 : 0);
        // A file exists only after a file run, so a refused or screen run leaves none.
        EXPECT_EQ(QFile::exists(f.FileName()), c.Runs == 1 && c.SeenDestination == destFile);
        if (c.SeenDestination == destFile && c.Runs == 1) {
            const std::vector<QStringList> texts = TextsOf(ReadPages(f.FileName()));
            // Counts the texts that are N followed by a positive number: 1 is expected for a
            // single record and 30 for all 30 rows.
            int rows = 0;
            for (const QStringList& page : texts)
                for (const QString& t : page)
                    rows += t.startsWith(u'N') && t.mid(1).toInt() > 0;
            EXPECT_EQ(rows, c.SeenRange == drSingleRecord ? 1 : 30);
        }
        // The button's choices stay with the report.
        EXPECT_EQ(f.Page->PageSetup().Destination(), c.SeenDestination);
        // bpDefault leaves the report's prompt as it was, bpPrompt sets it true and bpNoPrompt
        // sets it false.
        EXPECT_EQ(f.Report->Prompt(), c.Prompt == bpDefault ? c.ReportPrompt : c.Prompt == bpPrompt);
        EXPECT_EQ(f.Page->DataRange(), c.SeenRange);
    }
}

// OnBeforeRun gets the page setup with the button's destination already applied. An Exception
// raised there ends the click with no run and no shown message, while OnClick still fires.
TEST(ReportButton, BeforeRunGetsThePageSetupAndARaiseCancelsSilently)
{
    TReportFixture f(Rows(3));
    TSeen seen;
    TZeqReportButton* button = AddButton(f, seen);
    button->SetDestination(bdScreen);
    TPersistent* given = nullptr;
    button->OnBeforeRun = [&](TPersistent* setup) {
        given = setup;
        EXPECT_EQ(f.Page->PageSetup().Destination(), destScreen);
        throw Exception(QStringLiteral("not now"));
    };
    TShownErrorList shown;
    Press(button);
    EXPECT_EQ(given, &f.Page->PageSetup());
    EXPECT_EQ(seen.Runs, 0);
    EXPECT_EQ(seen.Clicks, 1);
    EXPECT_TRUE(shown.Messages.isEmpty());
    EXPECT_EQ(f.Page->PageSetup().Destination(), destScreen);
}

// A run that fails on this file name throws out of Click before OnClick, keeps the button's data
// range on the page and leaves the report not printing.
TEST(ReportButton, AFailingRunLeavesClickBeforeOnClick)
{
    TReportFixture f(Rows(3));
    TSeen seen;
    TZeqReportButton* button = AddButton(f, seen);
    button->SetDataRange(brSingleRecord);
    f.Page->SetKivFileName(f.Dir.filePath(QStringLiteral("missing/dir/run.kiv")));
    EXPECT_THROW(button->Click(), Exception);
    EXPECT_EQ(seen.Clicks, 0);
    EXPECT_EQ(f.Page->DataRange(), drSingleRecord);
    EXPECT_FALSE(f.Report->Printing());
    // From the widget the failure goes to the application's handler.
    TShownErrorList shown;
    // Through the widget, the same failure is shown once instead of escaping.
    Press(button);
    EXPECT_EQ(shown.Messages.size(), 1);
}

// Freeing the report clears the button's Report, so a later press only fires OnClick.
TEST(ReportButton, ForgetsAFreedReport)
{
    TReportFixture f(Rows(3));
    TSeen seen;
    TZeqReportButton* button = AddButton(f, seen);
    f.Report->Free();
    EXPECT_EQ(button->Report(), nullptr);
    Press(button);
    EXPECT_EQ(seen.Clicks, 1);
    EXPECT_EQ(seen.Runs, 0);
}

// SetParent raises EAbort for the report, its page and its band, and the form stays the parent;
// nullptr is accepted.
TEST(ReportButton, RefusesAReportPageOrBandAsParent)
{
    TReportFixture f(Rows(1));
    TSeen seen;
    TZeqReportButton* button = AddButton(f, seen);
    for (TWinControl* parent : std::vector<TWinControl*>{f.Report, f.Page, f.Detail}) {
        SCOPED_TRACE(parent->Name().toStdString());
        EXPECT_THROW(button->SetParent(parent), EAbort);
        EXPECT_EQ(button->Parent(), f.Form);
    }
    button->SetParent(nullptr);
    EXPECT_EQ(button->Parent(), nullptr);
}

// The form text names the report, the destination, the prompt, the data range and the handler
// bound to OnBeforeRun.
TEST(ReportButton, FormFileRoundTrip)
{
    TReportFixture f(Rows(1));
    TSeen seen;
    TZeqReportButton* button = AddButton(f, seen);
    button->SetDestination(bdScreen);
    button->SetCaption(QStringLiteral("Run it"));
    f.Form->Handlers().Add<TPersistent*>(QStringLiteral("Adjust"), [](TPersistent*) {});
    button->OnBeforeRun.Bind(f.Form->Handlers(), QStringLiteral("Adjust"));
    const QString text = WriteFormText(f.Form);
    for (const char* line : {"object RunButton: TZeqReportButton", "Report = Report", "Destination = bdScreen",
                             "Prompt = bpDefault", "OnBeforeRun = Adjust", "DataRange = brDefault"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();

    auto other = new TRunHost(nullptr);
    // Adjust is registered on the second host before reading, so a handler of that name is there
    // to bind OnBeforeRun to.
    other->Handlers().Add<TPersistent*>(QStringLiteral("Adjust"), [](TPersistent*) {});
    ReadFormText(text, other);
    auto read = dynamic_cast<TZeqReportButton*>(other->FindComponent(QStringLiteral("RunButton")));
    ASSERT_NE(read, nullptr);
    // The report is resolved by name within the host that read the text.
    EXPECT_EQ(read->Report(), other->FindComponent(QStringLiteral("Report")));
    EXPECT_EQ(read->Destination(), bdScreen);
    EXPECT_EQ(read->Caption(), QStringLiteral("Run it"));
    EXPECT_TRUE(bool(read->OnBeforeRun));
    // The host has no owner, so it is freed by hand.
    other->Free();
}
