// The diagnostic report of a designed report, run to a page file and read back.
#include "designer/kivdiag.h"
#include "platform/rtl/StringLists.h"
#include "report/KivPage.h"
#include "support/RunTestUtil.h"
#include "support/ScreenTestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace kiv;
using namespace kivtest;

namespace {

// Deleter for the unique_ptr that holds the form: it calls Free() rather than delete, so the form
// is released through its own method whenever the pointer leaves scope, including when an ASSERT
// returns early.
struct FormFreer {
    void operator()(TKivDiagForm* f) const { f->Free(); }
};

// Text without its blanks: a message wrapped over lines loses the blank
// where it breaks, so texts are compared without them.
QString Squash(QString text) { return text.remove(QLatin1Char(' ')); }

// Out is expected to be squashed already, as RunDiagnosis returns it, so only the searched text is
// squashed here. For example, "No errors to report." is sought as "Noerrorstoreport.".
bool Has(const QString& out, const QString& text) { return out.contains(Squash(text)); }

// Every text of the report joined, without blanks.
QString RunDiagnosis(TReportFixture& f)
{
    // The form is created with the application as owner and freed by FormFreer when this function
    // returns; each call therefore builds and runs a fresh diagnostic form.
    std::unique_ptr<TKivDiagForm, FormFreer> form(new TKivDiagForm(&Application()));
    const QString file = f.Dir.filePath(QStringLiteral("diag.kiv"));
    // Both the file destination and the file name are set before DiagProc runs the report, so its
    // pages end up in diag.kiv inside the fixture's directory, where ReadPages reads them back.
    form->ReportPage()->PageSetup().SetDestination(destFile);
    form->ReportPage()->SetKivFileName(file);
    form->DiagProc(f.Report);
    QString all;
    // Each page's texts are joined with no separator and then squashed, so a sentence split over
    // several text items or wrapped lines still matches as one string.
    for (const TReadPage& p : ReadPages(file))
        all += p.Texts().join(QString());
    return Squash(all);
}

// These texts appear when the blank-label and misc sections find nothing; the clean-page test
// expects them, and SummariesSpeakOfTheWholeRun expects them to vanish once a problem exists.
const QString CleanBlank = QStringLiteral("All VarLabels Have valid variables. No errors to report.");
const QString CleanMisc = QStringLiteral("No miscellaneous errors to report.");
// Parts of every problem text: none appears in a report of a clean page.
const QStringList ProblemMarks = {QStringLiteral("has a nil"), QStringLiteral("has a different UpdateLevel"),
                                  QStringLiteral("has no variable"), QStringLiteral("has its"),
                                  QStringLiteral("You have changed"), QStringLiteral("is of type dTypeMemo"),
                                  QStringLiteral("updatelevel is different")};

// Creates a label of type T owned by the fixture's form, puts it on the given band, sets its
// colour to white and gives it a 100 by 16 box at the band's origin. The clean-page test shows
// that this white label yields no colour finding, while the yellow case below does.
template <typename T> T* AddTo(TReportFixture& f, TZeqBand* band, const QString& name)
{
    auto l = new T(f.Form);
    l->SetName(name);
    l->SetParent(band);
    l->SetColor(clWhite);
    l->SetBounds(0, 0, 100, 16);
    return l;
}

// Adds a var label to the detail band. V may be null and the caption may be empty, which is how
// the blank-label cases are built.
TZeqvarlabel* VarLabel(TReportFixture& f, const QString& name, TZeqVar* v, const QString& caption = QString())
{
    auto l = AddTo<TZeqvarlabel>(f, f.Detail, name);
    l->SetVariable(v);
    l->SetCaption(caption);
    return l;
}

// SetLines takes a whole string list, so a one-item list is built here to give the label a
// non-empty Lines property.
void SetLine(TZeqTVLabel* label, const QString& line)
{
    TStringList list;
    list.Add(line);
    label->SetLines(list);
}

} // namespace

// A fixture page with one var label bound to the page's first variable is expected to give every
// section title and the clean summaries, and none of the problem marks.
TEST(Diagnostic, CleanPageGivesNoProblemLines)
{
    TReportFixture f;
    VarLabel(f, QStringLiteral("NameLabel"), f.Page->VarList().front());
    const QString out = RunDiagnosis(f);
    // The leading blanks in some titles make no difference, because Has removes all blanks before
    // comparing.
    for (const char* title : {"Diagnostic Report", "Severe Problems", " DataSource Errors", " UpdateLevel Errors",
                              "Possible Errors", " Blank Label Errors", "Suggestions and Hints", "  Misc Errors"})
        EXPECT_TRUE(Has(out, QString::fromLatin1(title))) << title;
    EXPECT_TRUE(Has(out, QStringLiteral("The above errors were caused by variables not having the same")));
    EXPECT_TRUE(Has(out, CleanBlank));
    EXPECT_TRUE(Has(out, CleanMisc));
    // The report is expected to contain the name Host.
    EXPECT_TRUE(Has(out, QStringLiteral("Host")));
    for (const QString& mark : ProblemMarks)
        EXPECT_FALSE(Has(out, mark)) << mark.toStdString();
}

// Each case builds one problem on its own fresh fixture and checks that its message text appears
// somewhere in the report.
TEST(Diagnostic, FindsEachKindOfProblem)
{
    // Name labels the failure through SCOPED_TRACE, Make changes the fixture, and Expected is a
    // substring compared without blanks.
    const struct {
        const char* Name;
        std::function<void(TReportFixture&)> Make;
        QString Expected;
    } cases[] = {
        {"page without data source or events", [](TReportFixture& f) { f.Page->SetDataSource(nullptr); },
         "The TZeqGroupPage, Page, has a nil DataSource and one or both of the OnDataStart and OnDataSkip events are "
         "not filled in."},
        {"sub-data band with only a start event",
         [](TReportFixture& f) {
             // The sub-data band hangs on the detail band and names only an OnDataStart handler.
             // The missing OnDataSkip is enough for the nil-data-source message about Lines.
             auto sd = f.AddBand<TZeqSubDataBand>(QStringLiteral("Lines"));
             sd->SetBand(f.Detail);
             sd->OnDataStart.SetHandlerName(QStringLiteral("LinesDataStart"));
         },
         "The TZeqSubDataBand, Lines, has a nil DataSource and one or both of the OnDataStart and OnDataSkip events "
         "are not filled in."},
        {"guide at another level than the detail",
         [](TReportFixture& f) {
             // The guide shares the fixture's data source but takes the footer's update level, so
             // its level differs from the detail band's.
             auto g = new TZeqDataSourceGuide(f.Form);
             g->SetName(QStringLiteral("Guide"));
             g->SetParent(f.Page);
             g->SetDataSource(f.Source);
             g->SetUpdateLevel(f.Foot->UpdateLevel());
         },
         "The DataSources updatelevel is different than the Detail bands updatelevel"},
        {"variable of another level",
         [](TReportFixture& f) {
             // The field is made at the footer's level but shown on the detail band, so the
             // label's variable and its parent band disagree on UpdateLevel.
             VarLabel(f, QStringLiteral("Amount"), f.AddField(QStringLiteral("AmountVar"), QStringLiteral("Id"),
                                                                f.Foot->UpdateLevel()));
         },
         "Amount's variable, AmountVar, has a different UpdateLevel than Amount's parent, DetailBand"},
        {"total over a variable of another level",
         [](TReportFixture& f) {
             // The total sits at the footer's level while it sums the page's first variable, which
             // the expected text names NameVar. The label showing the total is then flagged for
             // that difference.
             auto t = new TZeqTotalvar(f.Form);
             t->SetName(QStringLiteral("Sum"));
             t->SetParent(f.Page);
             t->SetVariable(f.Page->VarList().front());
             t->SetUpdateLevel(f.Foot->UpdateLevel());
             AddTo<TZeqTotalvarLabel>(f, f.Foot, QStringLiteral("SumLabel"))->SetTotalVariable(t);
         },
         "SumLabel's TotalVariable, Sum, has a different UpdateLevel than SumLabel's TotalVariable 's variable's "
         "UpdateLevel. SumLabel's TotalVariable's variable is NameVar"},
        {"var label with nothing to show", [](TReportFixture& f) { VarLabel(f, QStringLiteral("Empty"), nullptr); },
         "Empty has no variable, its lines property is nil, and its caption is blank. "},
        {"var label with caption and lines",
         [](TReportFixture& f) {
             // The caption and Lines are both set but there is no variable, which picks the
             // caption-and-lines message rather than one of the variable messages.
             SetLine(VarLabel(f, QStringLiteral("Both"), nullptr, QStringLiteral("c")), QStringLiteral("l"));
         },
         "Both has its caption and its Lines property set. The Lines property will not be displayed."},
        {"var label with variable and lines",
         [](TReportFixture& f) {
             SetLine(VarLabel(f, QStringLiteral("VL"), f.Page->VarList().front()), QStringLiteral("l"));
         },
         "VL has its lines property and its variable set. The caption property will not be displayed. "},
        {"var label with variable and caption",
         [](TReportFixture& f) { VarLabel(f, QStringLiteral("VC"), f.Page->VarList().front(), QStringLiteral("c")); },
         "VC has its variable and its caption set. The caption property will not be displayed. "},
        {"var label with all three",
         [](TReportFixture& f) {
             SetLine(VarLabel(f, QStringLiteral("All3"), f.Page->VarList().front(), QStringLiteral("c")), QStringLiteral("l"));
         },
         "All3 has its variable, its caption, and its Lines properties set. The caption and Lines properties will "
         "not be displayed. "},
        {"check label without variable",
         [](TReportFixture& f) { AddTo<TZeqCheckLabel>(f, f.Detail, QStringLiteral("Paid")); },
         "The TZeqCheckLabel Paid has no variable"},
        {"bar code without variable",
         [](TReportFixture& f) { AddTo<TZeqBarCodeLabel>(f, f.Detail, QStringLiteral("Code")); },
         "The TZeqBarCodeLabel Code has no variable"},
        {"image without variable or picture",
         [](TReportFixture& f) { AddTo<TZeqImageLabel>(f, f.Detail, QStringLiteral("Photo")); },
         "The TZeqImageLabel Photo has no variable or picture filled in."},
        {"total label without total", [](TReportFixture& f) { AddTo<TZeqTotalvarLabel>(f, f.Foot, QStringLiteral("T")); },
         "T has no variable"},
        {"stretching label on a fixed band",
         [](TReportFixture& f) {
             // The detail band is left without Stretch here, so the stretching label is reported
             // against a fixed band.
             auto l = AddTo<TZeqTextLabel>(f, f.Detail, QStringLiteral("Note"));
             l->SetCaption(QStringLiteral("n"));
             l->SetWrapText(true);
             l->SetStretch(true);
         },
         "The label Note has its Stretch property  set to True, but the Stretch property of its band is false.   This "
         "may be intentional, but be sure that if Note needs to stretch, that DetailBand is tall enough to allow it to "
         "grow as tall as it needs to be."},
        {"wrapping label that does not stretch",
         [](TReportFixture& f) {
             // WrapText is on while Stretch is explicitly off, and no caption is set.
             auto l = AddTo<TZeqTextLabel>(f, f.Detail, QStringLiteral("W"));
             l->SetWrapText(true);
             l->SetStretch(false);
         },
         "The label W has its Stretch property  set to false, but its WrapText property is set to True. This means "
         "that W will wrap text to a new line if necessary, but it will not grow in height in order to do so. You may "
         "have done this intentionally, but be careful to make sure that eitherW's height is big enough to accomodate "
         "any possible caption it may get, or its Stretch property gets set to True."},
        {"stretching label that does not wrap",
         [](TReportFixture& f) {
             // The detail band is made to stretch first, so the label's Stretch is checked only
             // against its own WrapText, which is left off.
             f.Detail->SetStretch(true);
             AddTo<TZeqTextLabel>(f, f.Detail, QStringLiteral("S"))->SetStretch(true);
         },
         "The label S has its Stretch property set to true, but its WrapText property is set to false. This means that "
         "S will grow in height if necessary, but it will not wrap text, so it probably won't have a chance to grow in "
         "height. This probably is not the result you planned on. If you want the label to wrap text when necessary, "
         "set Stretch to true, and WrapText to true."},
        {"coloured transparent label",
         [](TReportFixture& f) {
             // The check label is given a variable, then a colour other than the white that AddTo
             // sets; its transparency is left untouched.
             auto l = AddTo<TZeqCheckLabel>(f, f.Detail, QStringLiteral("Box"));
             l->SetVariable(f.Page->VarList().front());
             l->SetColor(clYellow);
         },
         "You have changed the color of Box from its default, but you have left its transparent property to True.  "
         "Transparent must be set to false in order to change the color of a label, otherwise the label will be the "
         "same color as whatever is underneath it."},
        {"memo variable on a label that cannot grow",
         [](TReportFixture& f) {
             // The expression variable sits at the detail band's level and yields an empty string.
             // Marking it memo while the label neither wraps nor stretches triggers the memo
             // message.
             auto memo = f.AddExpr(QStringLiteral("Notes"), f.Detail->UpdateLevel(), [] { return QString(); });
             memo->SetDataType(dtypeMemo);
             VarLabel(f, QStringLiteral("NotesLabel"), memo)->SetColor(clWhite);
         },
         "NotesLabel's variable, Notes is of type dTypeMemo, but NotesLabel has its WrapText or Stretch property set "
         "to false. Both of these properties should probably be set to true. Otherwise, the label will not wrap or "
         "move text down to the  next line when text goes beyond the end of the label."},
    };
    // A new fixture per case keeps findings from earlier cases out of later reports. On failure
    // the whole squashed report is printed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TReportFixture f;
        c.Make(f);
        const QString out = RunDiagnosis(f);
        EXPECT_TRUE(Has(out, c.Expected)) << out.toStdString();
    }
}

// A blank var label and a wrapping label that does not stretch each turn their section's closing
// line from the clean text into the error summary.
TEST(Diagnostic, SummariesSpeakOfTheWholeRun)
{
    TReportFixture f;
    VarLabel(f, QStringLiteral("Empty"), nullptr);
    auto l = AddTo<TZeqTextLabel>(f, f.Detail, QStringLiteral("W"));
    l->SetCaption(QStringLiteral("w"));
    l->SetWrapText(true);
    const QString out = RunDiagnosis(f);
    EXPECT_TRUE(Has(out, QStringLiteral("The above errors were caused by varlabels having both nil variables and "
                                            "nil Lines properties.")));
    EXPECT_FALSE(Has(out, CleanBlank));
    EXPECT_TRUE(Has(out, QStringLiteral("The above errors effect the appearance of your report, and should "
                                            "probably be fixed.")));
    EXPECT_FALSE(Has(out, CleanMisc));
}

// Each block uses its own fixture, so one block's changes cannot reach the next.
TEST(Diagnostic, EdgeCases)
{
    {
        SCOPED_TRACE("a page without labels");
        TReportFixture f;
        // The loop walks a copy of the page's label list, so freeing labels does not alter the
        // list it iterates.
        for (TZeqLabel* l : std::vector<TZeqLabel*>(f.Page->Labels()))
            l->Free();
        f.Page->SetDataSource(nullptr);
        const QString out = RunDiagnosis(f);
        // Two messages that differ only in the case of "Labels" are expected, one from each
        // label-checking section.
        EXPECT_TRUE(Has(out, QStringLiteral("There are no labels to check.")));
        EXPECT_TRUE(Has(out, QStringLiteral("There are no Labels to check.")));
        EXPECT_TRUE(Has(out, QStringLiteral("The TZeqGroupPage, Page, has a nil")));
    }
    {
        // With both data event handlers named, a null DataSource gives no nil-data-source finding.
        SCOPED_TRACE("both data events named: no data-source problem");
        TReportFixture f;
        f.Page->SetDataSource(nullptr);
        f.Page->OnDataStart.SetHandlerName(QStringLiteral("PageDataStart"));
        f.Page->OnDataSkip.SetHandlerName(QStringLiteral("PageDataSkip"));
        EXPECT_FALSE(Has(RunDiagnosis(f), QStringLiteral("has a nil")));
    }
    {
        // The label on the page header bound to the first variable, and the page variable set to
        // the header's level but shown on the detail band, are both expected to give no
        // update-level finding.
        SCOPED_TRACE("header level, date-time and page variables: no update-level problem");
        TReportFixture f;
        auto l = AddTo<TZeqvarlabel>(f, f.PageHead, QStringLiteral("OnHeader"));
        l->SetVariable(f.Page->VarList().front());
        auto page = new TZeqPageVar(f.Form);
        page->SetName(QStringLiteral("PageNo"));
        page->SetParent(f.Page);
        page->SetUpdateLevel(f.PageHead->UpdateLevel());
        VarLabel(f, QStringLiteral("PageLabel"), page);
        EXPECT_FALSE(Has(RunDiagnosis(f), QStringLiteral("has a different UpdateLevel")));
    }
    {
        // This label's colour is never set, so it follows its parent band. The two assertions
        // confirm it reports ParentColor and takes the band's yellow before the run.
        SCOPED_TRACE("a label of the default colour, its band's, even a yellow band's: no colour finding");
        TReportFixture f;
        f.Detail->SetColor(clYellow);
        auto l = new TZeqvarlabel(f.Form);
        l->SetName(QStringLiteral("Plain"));
        l->SetParent(f.Detail);
        l->SetVariable(f.Page->VarList().front());
        ASSERT_TRUE(l->ParentColor());
        ASSERT_EQ(l->Color(), clYellow);
        EXPECT_FALSE(Has(RunDiagnosis(f), QStringLiteral("You have changed")));
    }
    {
        // Label Y draws two findings: a stretching label on a fixed band, and a changed colour.
        // The check expects the end of the first message immediately followed by the start of the
        // second once blanks are gone.
        SCOPED_TRACE("two findings of one label in one row, one after the other");
        TReportFixture f;
        auto l = VarLabel(f, QStringLiteral("Y"), f.Page->VarList().front());
        l->SetWrapText(true);
        l->SetStretch(true);
        l->SetColor(clYellow);
        const QString out = RunDiagnosis(f);
        EXPECT_TRUE(Has(out, QStringLiteral("it to grow as tall as it needs to be.You have changed the color of Y")));
    }
}

namespace {
// Set by TakePreview when the run hands its finished page to CustomPreview; the test then takes
// ownership of the file.
TKivKivFile* gTaken = nullptr;
void TakePreview(TZeqPage* page) { gTaken = page->TakeKivFile(); }
} // namespace

// The page has no data source, yet the hook answers "Handler" for every event it is asked about.
// The events therefore count as filled in, and no nil-data-source finding may appear.
TEST(Diagnostic, RunDiagReportAsksTheHandlerHookAndFreesItsForm)
{
    TReportFixture f;
    f.Page->SetDataSource(nullptr);
    QStringList asked;
    DiagGetMethodValue = [&asked](TPersistent* item, const QString& event, IDesigner*) {
        asked << event;
        return QStringLiteral("Handler");
    };
    // Counting the application's components before and after shows whether RunDiagReport frees its
    // form; ProcessMessages runs first so that any freeing queued as a message can complete.
    const int before = Application().ComponentCount();
    CustomPreview = &TakePreview;
    RunDiagReport(f.Page, nullptr);
    // Both global hooks are reset before any assertion, because a failing ASSERT returns early and
    // would otherwise leave them set for later tests.
    CustomPreview = nullptr;
    DiagGetMethodValue = nullptr;
    ASSERT_NE(gTaken, nullptr);
    // Ownership of the taken file moves into the unique_ptr, and the global is cleared so it holds
    // no pointer to freed memory.
    std::unique_ptr<TKivKivFile> file(gTaken);
    gTaken = nullptr;
    QString out;
    for (const TReadPage& p : ReadPages(*file))
        out += p.Texts().join(QString());
    out = Squash(out);
    EXPECT_TRUE(Has(out, QStringLiteral("Diagnostic Report")));
    EXPECT_FALSE(Has(out, QStringLiteral("has a nil")));
    // The hook is expected to be asked for OnDataSkip first, then OnDataStart, and nothing else.
    EXPECT_EQ(asked, (QStringList{"OnDataSkip", "OnDataStart"}));
    Application().ProcessMessages();
    EXPECT_EQ(Application().ComponentCount(), before);
}

TEST(Diagnostic, FooterRulesRunBelowWrappedTextAndPartTitlesStandClear)
{
    TReportFixture f;
    std::unique_ptr<TKivDiagForm, FormFreer> form(new TKivDiagForm(&Application()));
    const QString file = f.Dir.filePath(QStringLiteral("diag.kiv"));
    form->ReportPage()->PageSetup().SetDestination(destFile);
    form->ReportPage()->SetKivFileName(file);
    form->DiagProc(f.Report);
    // Page 1 is rendered to an image for the pixel checks below and also saved as a screenshot.
    const QImage page = PageImage(file, 1);
    ASSERT_FALSE(page.isNull());
    SaveScreenshot(page, QStringLiteral("win_diagnostic_report"));
    const std::vector<TReadPage> pages = ReadPages(file);
    ASSERT_FALSE(pages.empty());
    const std::vector<TPageItem>& items = pages.front().Items;

    // A rule is a row of at least 500 dark pixels.
    auto isRule = [&](int y) {
        return y >= 0 && y < page.height() &&
               CountPixels(page, QRect(0, y, page.width(), 1), [](QRgb c) { return qGray(c) < 100; }) >= 500;
    };
    // The footer text wraps onto a second line; no rule crosses either line.
    int first = -1;
    // The loop keeps going after a match, so first ends up as the last text item containing "above
    // errors".
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Kind == QLatin1String("Text") && items[i].Text.contains(QLatin1String("above errors")))
            first = int(i);
    ASSERT_GE(first, 0);
    int second = -1;
    // The next text item after that is taken as the footer's wrapped second line.
    for (size_t i = size_t(first) + 1; i < items.size(); ++i)
        if (items[i].Kind == QLatin1String("Text")) {
            second = int(i);
            break;
        }
    ASSERT_GE(second, 0);
    // The span runs from the first line's Y to 12 rows below the second line's Y. For example,
    // lines at Y 400 and 414 give rows 400 to 425, none of which may hold a rule.
    const int top = items[size_t(first)].Y, bottom = items[size_t(second)].Y + 12;
    ASSERT_GT(items[size_t(second)].Y, top);
    for (int y = top; y < bottom; ++y)
        EXPECT_FALSE(isRule(y)) << y;
    bool below = false;
    // A rule must appear within the 30 rows that follow the footer text.
    for (int y = bottom; y < bottom + 30; ++y)
        below = below || isRule(y);
    EXPECT_TRUE(below);

    // The part titles stand on a clear ground: no shading dots beside the
    // words inside the title.
    for (const char* title : {"Severe Problems", "Possible Errors"}) {
        SCOPED_TRACE(title);
        const auto it = std::find_if(items.begin(), items.end(), [&](const TPageItem& i) {
            return i.Kind == QLatin1String("Text") && i.Text == QLatin1String(title);
        });
        ASSERT_NE(it, items.end());
        // The checked box starts 160 pixels right of the title's left edge and 2 rows below its Y,
        // and is 120 by 10 pixels; it must hold no dark pixels.
        const QRect beside(it->X + 160, it->Y + 2, 120, 10);
        EXPECT_EQ(CountDark(page, beside), 0);
    }
}
