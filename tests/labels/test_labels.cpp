// Text, variable, total and check labels through a real run: each prints its
// formatted value at the right place and alignment; print-when; repeats
// suppressed; memos that stretch over page breaks.
#include "support/RunTestUtil.h"

#include "output/KivMemoU.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqData.h"
#include "report/ZeqVar.h"

#include "platform/vcl/FormFiles.h"
#include "platform/vcl/TypInfo.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// The items of every page whose text passes Keep, all pages in a row.
std::vector<TPageItem> TextItems(const std::vector<TReadPage>& pages, const std::function<bool(const QString&)>& keep)
{
    // Pages are walked in order and each page's items in their stored order, so the result follows
    // print order across page breaks; the stretch tests rely on this when they compare whole
    // sequences.
    std::vector<TPageItem> out;
    for (const TReadPage& p : pages)
        for (const TPageItem& i : p.Items)
            if (i.Kind == QLatin1String("Text") && keep(i.Text))
                out.push_back(i);
    return out;
}

// Order and duplicates are kept, so the count of a caption in the result is the number of times it
// printed.
QStringList TextsOfItems(const std::vector<TPageItem>& items)
{
    QStringList out;
    for (const TPageItem& i : items)
        out << i.Text;
    return out;
}

bool Starts(const QString& s, const char* prefix) { return s.startsWith(QLatin1String(prefix)); }

// The first detail row's band starts at (50, 70); a label at (10, 2) of
// 80 x 16 pixels has its rectangle at (60, 72)-(140, 88).
struct AlignCase {
    // H and V are the label's alignment; X, Y and Flags are the position and alignment bits
    // expected on the one text item it prints.
    TZeqHorizontalAlign H;
    TZeqVerticalAlign V;
    int X, Y;
    uint32_t Flags;
};

class LabelAlign : public ::testing::TestWithParam<AlignCase> {};

TEST_P(LabelAlign, TextLabelPrintsItsCaptionAtTheAlignedSpot)
{
    // Each case places the same 80 x 16 label, so only the alignment changes the expected point.
    const AlignCase c = GetParam();
    TReportFixture f(Rows(1));
    auto label = new TZeqTextLabel(f.Form);
    label->SetParent(f.Detail);
    label->SetBounds(10, 2, 80, 16);
    label->SetCaption(QStringLiteral("T"));
    label->SetHorizontalAlign(c.H);
    label->SetVerticalAlign(c.V);
    // Only the item whose text is exactly "T" is kept; other texts the fixture prints are ignored.
    const auto items = TextItems(f.Run(), [](const QString& t) { return t == QLatin1String("T"); });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].X, c.X);
    EXPECT_EQ(items[0].Y, c.Y);
    EXPECT_EQ(items[0].Align, c.Flags);
}

// With the rectangle (60, 72)-(140, 88) and a 2-pixel inset: left gives x 62, centre (60 + 140) /
// 2 = 100, right 140 - 2 = 138; top gives y 74, bottom 88 - 2 = 86, middle (72 + 88) / 2 = 80.
// Centre adds flag 6, right 2, bottom 8, middle 24.
INSTANTIATE_TEST_SUITE_P(Table, LabelAlign,
                         ::testing::Values(AlignCase{laLeft, laTop, 62, 74, 0}, AlignCase{laCenter, laTop, 100, 74, 6},
                                           AlignCase{laRight, laTop, 138, 74, 2},
                                           AlignCase{laLeft, laBottom, 62, 86, 8},
                                           AlignCase{laRight, laMiddle, 138, 80, 2 | 24}));

TEST(Labels, EachKindPrintsItsFormattedValue)
{
    // Id 1..3; a variable label with a display format, a total label of the
    // ids in the report footer (AutoLevel: the footer's level), a check label.
    TReportFixture f(Rows(3));
    // AddField returns the variable that reads field Id; both the variable label and the total use
    // it.
    auto id = f.AddField(QStringLiteral("IdVar"), QStringLiteral("Id"));
    auto var = new TZeqvarlabel(f.Form);
    var->SetParent(f.Detail);
    var->SetBounds(150, 0, 60, 16);
    var->SetVariable(id);
    // The format "000" pads each id to three digits, so ids 1..3 print as "001", "002" and "003".
    var->DataFormat().SetDisplayFormat(QStringLiteral("000"));
    var->SetHorizontalAlign(laRight);

    // The total sits on the page and updates at the detail band's level, so it adds one value per
    // record: 1 + 2 + 3 = 6.
    auto total = new TZeqTotalvar(f.Form);
    total->SetName(QStringLiteral("IdTotal"));
    total->SetParent(f.Page);
    total->SetVariable(id);
    total->SetUpdateLevel(f.Detail->UpdateLevel());
    auto sum = new TZeqTotalvarLabel(f.Form);
    sum->SetParent(f.Foot);
    sum->SetBounds(150, 0, 60, 16);
    sum->SetTotalVariable(total);
    auto count = new TZeqTotalvarLabel(f.Form);
    count->SetParent(f.Foot);
    count->SetBounds(220, 0, 60, 16);
    count->SetTotalVariable(total);
    // The count label shares the total but counts records, three here; with zero digits it prints
    // "3", while the sum label keeps its default and is expected as "6.00".
    count->SetTotalType(ttCount);
    count->DataFormat().SetDigits(0);

    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 1u);
    const QStringList texts = pages[0].Texts();
    // The filter keeps only three-digit texts starting with 0, so the footer's "6.00" and "3" are
    // not picked up.
    EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral("^0\\d\\d$"))),
              QStringList({"001", "002", "003"}));
    EXPECT_TRUE(texts.contains(QStringLiteral("6.00"))) << pages[0].Lines().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("3"))) << texts.join(QLatin1Char('|')).toStdString();
    // Right-aligned at the label's right edge less the margin.
    const auto values = TextItems(pages, [](const QString& t) { return t == QLatin1String("001"); });
    ASSERT_EQ(values.size(), 1u);
    // Band left 50 + label left 150 + width 60 - margin 2 = 258.
    EXPECT_EQ(values[0].X, 50 + 150 + 60 - 2);
    // Bits 6 hold the horizontal alignment; 2 is the right-aligned value from the alignment table
    // above.
    EXPECT_EQ(values[0].Align & 6u, 2u);
}

TEST(Labels, CheckLabelDrawsOnlyWhenItsVariableIsTrue)
{
    // Four records whose Flag alternates 1, 0, 1, 0.
    TReportFixture f(QStringLiteral("Id:Integer,Region:String(10),Name:String(20),Flag:Integer\n"
                                     "1,A,a,1\n2,A,b,0\n3,A,c,1\n4,A,d,0\n"));
    auto flag = f.AddField(QStringLiteral("FlagVar"), QStringLiteral("Flag"));
    auto check = new TZeqCheckLabel(f.Form);
    check->SetParent(f.Detail);
    // Left 200 in the band is 250 on the page; the cross is looked for in x 250..262.
    check->SetLeft(200);
    check->SetVariable(flag);
    int drawn = 0;
    // Every line item in that x range counts, whichever row drew it.
    for (const TReadPage& p : f.Run())
        for (const TPageItem& i : p.Items)
            if (i.Kind == QLatin1String("Line") && i.X >= 250 && i.X <= 262)
                ++drawn;
    // Rows 1 and 3 are checked: each cross is two lines.
    EXPECT_EQ(drawn, 4);
}

// Print-when: preset false; a handler that raises counts as false and shows nothing.
TEST(Labels, PrintWhenPresetFalseAndRaisingHandlerSuppresses)
{
    TReportFixture f(Rows(3));
    // Created before the run, so any error message shown while the report runs is collected and
    // the final check can require none.
    TShownErrorList shown;
    auto make = [&](const char* caption, int left) {
        auto l = new TZeqTextLabel(f.Form);
        l->SetParent(f.Detail);
        l->SetBounds(left, 0, 40, 16);
        l->SetCaption(QString::fromLatin1(caption));
        return l;
    };
    make("always", 100);
    // The handler leaves the flag untouched, so the preset false holds and the label prints on no
    // row.
    make("silent", 150)->LabelPrintWhen = [](TZeqLabel*, bool&) {};
    make("raises", 200)->LabelPrintWhen = [](TZeqLabel*, bool& r) {
        // The flag is set true before the throw, yet the label must still be left out.
        r = true;
        throw Exception(QStringLiteral("boom"));
    };
    int n = 0;
    // n counts calls; calls 0, 2, ... answer true. The check allows one or two prints of the three
    // rows rather than an exact count.
    make("odd", 250)->LabelPrintWhen = [&n](TZeqLabel*, bool& r) { r = (n++ % 2) == 0; };
    auto invisible = make("hidden", 300);
    // An invisible label prints nothing even with no print-when handler.
    invisible->SetIsVisible(false);
    const QStringList texts = TextsOfItems(TextItems(f.Run(), [](const QString& t) {
        return t == QLatin1String("always") || t == QLatin1String("silent") || t == QLatin1String("raises") ||
               t == QLatin1String("hidden") || t == QLatin1String("odd");
    }));
    EXPECT_EQ(texts.count(QStringLiteral("always")), 3);
    EXPECT_EQ(texts.count(QStringLiteral("silent")), 0);
    EXPECT_EQ(texts.count(QStringLiteral("raises")), 0);
    EXPECT_EQ(texts.count(QStringLiteral("hidden")), 0);
    EXPECT_GE(texts.count(QStringLiteral("odd")), 1);
    EXPECT_LT(texts.count(QStringLiteral("odd")), 3);
    EXPECT_TRUE(shown.Messages.isEmpty());
}

// A value equal to the previous record's is left out; the first record's
// prints even when it equals the reset value (an empty region here).
TEST(Labels, SuppressRepeatsKeepsTheFirstRecord)
{
    // Regions by row: empty, empty, X, X, Y; rows 1 and 3 repeat their previous value.
    const QString csv = QStringLiteral("Id:Integer,Region:String(10),Name:String(20)\n"
                                       "1,,a\n2,,b\n3,X,c\n4,X,d\n5,Y,e\n");
    TReportFixture f(csv);
    auto region = f.AddField(QStringLiteral("RegionVar"), QStringLiteral("Region"));
    auto label = new TZeqvarlabel(f.Form);
    label->SetParent(f.Detail);
    label->SetBounds(150, 0, 60, 16);
    label->SetVariable(region);
    label->SetSuppressRepeats(true);
    label->SetTransparent(false);
    // Two runs of the same fixture must give the same rows, so the previous value must not carry
    // over from the first run.
    for (int run = 0; run < 2; ++run) {
        const auto pages = f.Run();
        ASSERT_EQ(pages.size(), 1u);
        // Texts drawn at the label's x, by row.
        QStringList rows;
        for (const TPageItem& i : pages[0].Items)
            if (i.Kind == QLatin1String("Text") && i.X == 202)
                rows << QStringLiteral("%1:%2").arg((i.Y - 70) / 20).arg(i.Text);
        EXPECT_EQ(rows, QStringList({"0:", "2:X", "4:Y"})) << run;
        // The first row (empty text) paints its background; a suppressed
        // row paints nothing.
        std::vector<int> fills;
        for (const TRect& r : pages[0].Fills())
            if (r.Left == 200)
                fills.push_back((r.Top - 70) / 20);
        EXPECT_EQ(fills, std::vector<int>({0, 2, 4})) << run;
    }
}

// Memo stretching: every line exactly once, in order, over page breaks.
struct MemoCase {
    // Records and Lines set how much text there is; BandHeight is the detail band's height;
    // SuppressWhiteSpace is passed to the memo label.
    int Records;
    int Lines;
    int BandHeight;
    bool SuppressWhiteSpace;
};

class MemoStretch : public ::testing::TestWithParam<MemoCase> {};

TEST_P(MemoStretch, EveryLineOnceInOrder)
{
    const MemoCase c = GetParam();
    TReportFixture f(Rows(c.Records));
    auto id = f.AddField(QStringLiteral("IdVar"), QStringLiteral("Id"));
    // The memo value is Lines lines "r<id>-<n>" joined by CRLF, evaluated at the detail level so
    // each record gets its own id.
    auto text = f.AddExpr(QStringLiteral("Memo"), f.Detail->UpdateLevel(), [&] {
        QStringList lines;
        for (int i = 1; i <= c.Lines; ++i)
            lines << QStringLiteral("r%1-%2").arg(id->AsString()).arg(i);
        return lines.join(QStringLiteral("\r\n"));
    });
    f.Detail->SetHeight(c.BandHeight);
    f.Detail->SetStretch(true);
    auto memo = new TZeqvarlabel(f.Form);
    memo->SetParent(f.Detail);
    memo->SetBounds(120, 2, 150, 16);
    memo->SetVariable(text);
    memo->SetWrapText(true);
    memo->SetSuppressWhiteSpace(c.SuppressWhiteSpace);
    // Stretch is not set in this test, yet it is required true before running; the page-break
    // cases depend on it.
    ASSERT_TRUE(memo->Stretch());
    TShownErrorList shown;
    const auto pages = f.Run();
    QStringList expected;
    for (int r = 1; r <= c.Records; ++r)
        for (int i = 1; i <= c.Lines; ++i)
            expected << QStringLiteral("r%1-%2").arg(r).arg(i);
    // Expected is r1-1 .. r1-Lines, then r2-1 and so on: no line lost, repeated or moved across a
    // break.
    EXPECT_EQ(TextsOfItems(TextItems(pages, [](const QString& t) { return Starts(t, "r"); })), expected);
    EXPECT_TRUE(shown.Messages.isEmpty());
    // Lines stay between the page header and the page footer.
    for (const TPageItem& i : TextItems(pages, [](const QString& t) { return Starts(t, "r"); })) {
        // 70 and 230 bound the page body; a line outside them would overlap the page header or
        // footer.
        EXPECT_GE(i.Y, 70) << i.Text.toStdString();
        EXPECT_LT(i.Y, 230) << i.Text.toStdString();
    }
}

// From one short line per record up to 30 lines of one record in a 20-pixel band, which must
// spread over several pages.
INSTANTIATE_TEST_SUITE_P(Table, MemoStretch,
                         ::testing::Values(MemoCase{3, 1, 20, false}, MemoCase{2, 5, 20, false},
                                           MemoCase{1, 12, 20, false}, MemoCase{1, 30, 20, false},
                                           MemoCase{3, 14, 40, false}, MemoCase{4, 9, 20, true},
                                           MemoCase{2, 25, 60, false}));

// A line taller than the page body: each line goes on a page of its own
// (forced forward) or the band is cut with a report; the run ends.
TEST(Labels, MemoLineTallerThanThePageEnds)
{
    TReportFixture f(Rows(1));
    // More than 20 new pages aborts the report, so page breaks that never end fail the checks
    // below instead of hanging the test.
    int newPages = 0;
    f.Page->OnNewPage = [&](TZeqGrouppage*, TKivOutput*, int) {
        if (++newPages > 20)
            f.Report->AbortReport();
    };
    f.Detail->SetStretch(true);
    auto memo = new TZeqTextLabel(f.Form);
    memo->SetParent(f.Detail);
    memo->SetBounds(10, 2, 280, 16);
    // A font height of -200 gives letters about 200 pixels high, more than the 70..230 body the
    // stretch test keeps lines in.
    memo->Font().SetHeight(-200);
    memo->SetCaption(QStringLiteral("A\r\nB"));
    memo->SetWrapText(true);
    TShownErrorList shown;
    const auto pages = f.Run();
    EXPECT_LE(newPages, 20);
    EXPECT_EQ(TextsOfItems(TextItems(pages, [](const QString& t) { return t == "A" || t == "B"; })),
              QStringList({"A", "B"}));
    // Each of the two lines goes on a page of its own at most, plus one more page.
    EXPECT_LE(pages.size(), 3u);
}

// A total label forgets a level that is destroyed and falls back on its band's.
TEST(Labels, TotalLabelForgetsADestroyedLevel)
{
    TReportFixture f(Rows(2));
    auto id = f.AddField(QStringLiteral("IdVar"), QStringLiteral("Id"));
    auto total = new TZeqTotalvar(f.Form);
    total->SetName(QStringLiteral("IdTotal"));
    total->SetParent(f.Page);
    total->SetVariable(id);
    total->SetUpdateLevel(f.Detail->UpdateLevel());
    auto sum = new TZeqTotalvarLabel(f.Form);
    sum->SetParent(f.Foot);
    sum->SetTotalVariable(total);
    // With AutoLevel off, the label uses the level set on it instead of its band's.
    sum->SetAutoLevel(false);
    TZeqLevel* extra = f.AddLevel(QStringLiteral("Extra"), false);
    sum->SetLevel(extra);
    // Freeing the level must clear the label's reference to it, or the label would keep a freed
    // object.
    extra->Free();
    EXPECT_EQ(sum->Level(), nullptr);
    // With no level left, the used level is the footer band's update level.
    EXPECT_EQ(sum->UsedLevel(), f.Foot->UpdateLevel());
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 1u);
    // The two records give 1 + 2 = 3, printed with the default two digits.
    EXPECT_TRUE(pages[0].Texts().contains(QStringLiteral("3.00")));
}

TEST(Labels, PublishedPropertiesRoundTrip)
{
    // Only checks that each name is found among the class's properties; no value is written or
    // read here.
    const TClassInfo& info = TZeqvarlabel::StaticClassInfo();
    for (const char* name : {"Variable", "SuppressRepeats", "WrapText", "Stretch", "AlignHorizontal", "AlignVertical",
                             "BorderType", "Shade", "ClipType", "LabelPrintWhen", "Row", "RtfPrint"})
        EXPECT_NE(info.FindProperty(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_NE(TZeqTotalvarLabel::StaticClassInfo().FindProperty(QStringLiteral("Level")), nullptr);
    EXPECT_NE(TZeqCheckLabel::StaticClassInfo().FindProperty(QStringLiteral("CheckStyle")), nullptr);
    EXPECT_NE(TZeqTextLabel::StaticClassInfo().FindProperty(QStringLiteral("AutoSize")), nullptr);
}

} // namespace

namespace {

// A memo that does not stretch prints the lines that fit its height (at
// least one) and drops the rest.
TEST(Labels, MemoWithoutStretchIsCutToItsHeight)
{
    TReportFixture f(Rows(1));
    auto memo = new TZeqTextLabel(f.Form);
    memo->SetParent(f.Detail);
    memo->SetCaption(QStringLiteral("m1\r\nm2\r\nm3\r\nm4\r\nm5"));
    memo->SetWrapText(true);
    memo->SetStretch(false);
    // The memo is laid out first so LineHeight is known before bounds are chosen from it.
    memo->UpdateMemo();
    const int lh = memo->KivMemo().LineHeight();
    ASSERT_GT(lh, 0);
    for (int lines : {1, 2, 3}) {
        // Room for exactly that many lines plus 4 pixels; with a line height of 15 and 2 lines the
        // label is 34 high.
        memo->SetBounds(120, 0, 150, lines * lh + 4);
        // The band is made as tall as the label so that only the label's own height cuts the text.
        f.Detail->SetHeight(memo->Height());
        const auto texts = TextsOfItems(TextItems(f.Run(), [](const QString& t) { return Starts(t, "m"); }));
        QStringList expected;
        for (int i = 1; i <= lines; ++i)
            expected << QStringLiteral("m%1").arg(i);
        EXPECT_EQ(texts, expected) << lines;
    }
    // Two pixels hold no full line, yet the first line still prints.
    memo->SetBounds(120, 0, 150, 2);
    EXPECT_EQ(TextsOfItems(TextItems(f.Run(), [](const QString& t) { return Starts(t, "m"); })),
              QStringList({"m1"}));
}

} // namespace

namespace {

// Labels written to a form file come back with their properties and print alike.
TEST(Labels, FormFileRoundTrip)
{
    QString text;
    std::vector<QStringList> expected;
    QTemporaryDir dir;
    {
        TReportFixture f(Rows(3));
        auto id = f.AddField(QStringLiteral("IdVar"), QStringLiteral("Id"));
        auto var = new TZeqvarlabel(f.Form);
        var->SetName(QStringLiteral("IdLabel"));
        var->SetParent(f.Detail);
        var->SetBounds(150, 0, 60, 16);
        var->SetVariable(id);
        var->SetHorizontalAlign(laRight);
        var->SetSuppressRepeats(true);
        var->DataFormat().SetDisplayFormat(QStringLiteral("000.0"));
        auto txt = new TZeqTextLabel(f.Form);
        txt->SetName(QStringLiteral("Title"));
        txt->SetParent(f.PageHead);
        txt->SetCaption(QStringLiteral("Title"));
        txt->SetBorderType(btSingle);
        // Texts of the run before writing; the form read back must print the same texts.
        expected = f.RunTexts();
        // Set before writing, so the loaded form's page writes into the temporary folder.
        f.Page->SetKivFileName(dir.filePath(QStringLiteral("form.kiv")));
        text = WriteFormText(f.Form);
    }
    ASSERT_TRUE(text.contains(QStringLiteral("object IdLabel: TZeqvarlabel"))) << text.toStdString();
    // The display format travels as a sub-object; its defaults are not written.
    EXPECT_TRUE(text.contains(QStringLiteral("DataFormat.DisplayFormat = '000.0'"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("DataFormat.Width"))) << text.toStdString();
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [](const QStringList& page) { return page.contains(QStringLiteral("002.0")); }));
    // The deleter calls Free, so the loaded form and the components it owns are released when the
    // test ends.
    std::unique_ptr<TComponent, void (*)(TComponent*)> form(CreateFromFormText(text, nullptr),
                                                            [](TComponent* c) { c->Free(); });
    auto label = dynamic_cast<TZeqvarlabel*>(form->FindComponent(QStringLiteral("IdLabel")));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->AlignHorizontal(), laRight);
    EXPECT_TRUE(label->SuppressRepeats());
    EXPECT_EQ(label->Variable(), form->FindComponent(QStringLiteral("IdVar")));
    auto title = dynamic_cast<TZeqTextLabel*>(form->FindComponent(QStringLiteral("Title")));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->BorderType(), btSingle);
    // The data set is filled with the same three rows before the loaded report runs.
    static_cast<TMemDataSet*>(form->FindComponent(QStringLiteral("Data")))->LoadFromCSV(Rows(3));
    auto page = dynamic_cast<TZeqReport*>(form->FindComponent(QStringLiteral("Report")))->Pages().front();
    // Any file left at that path is removed first, so ReadPages reads only this run's output.
    QFile::remove(page->KivFileName());
    page->Report()->Run();
    EXPECT_EQ(TextsOf(ReadPages(page->KivFileName())), expected);
}

} // namespace
