// The overview report of a designed page, run to a page file and read back.
#include "designer/KivOView.h"
#include "platform/rtl/StringLists.h"
#include "support/RunTestUtil.h"
#include "support/ScreenTestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <memory>

using namespace kiv;
using namespace kivtest;

namespace {

struct FormFreer {
    void operator()(TKivOverview* f) const { f->Free(); }
};

// Runs the overview of Page into a page file of the fixture's directory
// and gives the file's name.
QString RunOverviewFile(TReportFixture& f)
{
    std::unique_ptr<TKivOverview, FormFreer> form(new TKivOverview(&Application()));
    form->Report = f.Report;
    form->SetGP(f.Page);
    const QString file = f.Dir.filePath(QStringLiteral("overview.kiv"));
    form->ReportPage()->PageSetup().SetDestination(destFile);
    form->ReportPage()->SetKivFileName(file);
    form->ZeqReport1()->Run();
    return file;
}

std::vector<TReadPage> RunOverview(TReportFixture& f) { return ReadPages(RunOverviewFile(f)); }

QStringList AllTexts(const std::vector<TReadPage>& pages)
{
    QStringList out;
    for (const TReadPage& p : pages)
        out << p.Texts();
    return out;
}

// The band of each detail row, leaving out the rows repeated on a new page.
QStringList BandRows(const QStringList& texts)
{
    QStringList out;
    for (int i = 0; i + 2 < texts.size(); ++i)
        if (texts[i] == QLatin1String("Band Name") && texts[i + 2] != QLatin1String("(Continued)"))
            out << texts[i + 1];
    return out;
}

// The texts printed right after each occurrence of Caption.
QStringList After(const QStringList& texts, const QString& caption)
{
    QStringList out;
    for (int i = 0; i + 1 < texts.size(); ++i)
        if (texts[i] == caption)
            out << texts[i + 1];
    return out;
}

QStringList Names(const std::vector<TZeqBand*>& bands)
{
    QStringList out;
    for (TZeqBand* b : bands)
        out << b->Name();
    return out;
}

// A designed page with a group, a sub-data band without data source and
// labels of several kinds on the detail band.
struct TDesigned : TReportFixture {
    TZeqGroup* Group = nullptr;
    TZeqSubDataBand* Sub = nullptr;
    TZeqTextLabel* Memo = nullptr;
    TZeqTotalvarLabel* Total = nullptr;
    TZeqShape* Shape = nullptr;
    TZeqCheckLabel* Checkbox = nullptr;

    TDesigned()
    {
        Page->SetDescription(QStringLiteral("Sales by region"));
        Page->PageSetup().SetOrientation(poLandscape);
        Group = AddGroup(QStringLiteral("RegionGroup"), nullptr, 0);
        Sub = AddBand<TZeqSubDataBand>(QStringLiteral("SubData"));
        Sub->SetBand(Detail);
        Memo = new TZeqTextLabel(Form);
        Memo->SetName(QStringLiteral("MemoLabel"));
        Memo->SetParent(Detail);
        Memo->SetBounds(11, 7, 123, 17);
        TStringList lines;
        lines.Add(QStringLiteral("one"));
        lines.Add(QStringLiteral("two"));
        lines.Add(QStringLiteral("three"));
        Memo->SetLines(lines);
        Total = new TZeqTotalvarLabel(Form);
        Total->SetName(QStringLiteral("TotalLabel"));
        Total->SetParent(Detail);
        Total->SetBounds(200, 3, 50, 12);
        Shape = new TZeqShape(Form);
        Shape->SetName(QStringLiteral("Frame"));
        Shape->SetParent(Detail);
        Shape->SetShapeType(zstEllipse);
        Checkbox = new TZeqCheckLabel(Form);
        Checkbox->SetName(QStringLiteral("Tick"));
        Checkbox->SetParent(Detail);
        Checkbox->SetCheckStyle(csCheck);
        Page->OrderBands();
    }
};

} // namespace

TEST(Overview, ListsEveryBandInPrintOrderWithItsGroupAndDataSource)
{
    TDesigned f;
    // Enough labels on the detail band that its listing runs onto a new page.
    for (int i = 0; i < 40; ++i) {
        auto filler = new TZeqTextLabel(f.Form);
        filler->SetName(QStringLiteral("Filler%1").arg(i));
        filler->SetParent(f.Detail);
        filler->SetBounds(300, 2, 20, 12);
    }
    const auto pages = RunOverview(f);
    ASSERT_FALSE(pages.empty());
    const QStringList texts = AllTexts(pages);
    const QStringList bands = Names(f.Page->Bands());
    ASSERT_EQ(bands.size(), 8);

    // One detail row per band, in the page's band order.
    EXPECT_EQ(BandRows(texts), bands);
    // The detail row of a band whose labels go on to the next page comes again there.
    EXPECT_TRUE(texts.contains(QStringLiteral("(Continued)")));
    // The group heads exactly its header band's row; it has no variable.
    EXPECT_EQ(After(texts, QStringLiteral("Group Name")), QStringList{QStringLiteral("RegionGroup")});
    EXPECT_EQ(After(texts, QStringLiteral("Grouped On")), QStringList{QStringLiteral("Not assigned")});
    const int groupRow = texts.indexOf(QStringLiteral("Group Name"));
    const int headerRow = texts.indexOf(QStringLiteral("RegionGroupHeader"), groupRow);
    EXPECT_GT(headerRow, groupRow);
    EXPECT_EQ(texts.lastIndexOf(QStringLiteral("Band Name"), headerRow), headerRow - 1);
    // Only the sub-data band shows a data source, and it has none.
    EXPECT_EQ(After(texts, QStringLiteral("DataSouce")), QStringList{QStringLiteral("Empty")});
    // The report's own data.
    EXPECT_EQ(After(texts, QStringLiteral("Report Description")).first(), QStringLiteral("Sales by region"));
    EXPECT_EQ(After(texts, QStringLiteral("Form")).first(), QStringLiteral("Host"));
    EXPECT_EQ(After(texts, QStringLiteral("Orientation")), QStringList{QStringLiteral("poLandscape")});
    EXPECT_EQ(After(texts, QStringLiteral("Size")), QStringList{QStringLiteral("psCustom")});
    EXPECT_EQ(After(texts, QStringLiteral("Destination")), QStringList{QStringLiteral("destFile")});
    EXPECT_EQ(After(texts, QStringLiteral("Zoom")), QStringList{QStringLiteral("kz100")});
    EXPECT_EQ(After(texts, QStringLiteral("Band Count")), QStringList{QStringLiteral("8")});
    // The labels of each band counted (the detail band has five and the fillers, the sub-data band none).
    EXPECT_EQ(After(texts, QStringLiteral("Label Count")), (QStringList{"1", "1", "1", "45", "0", "1", "1", "1"}));
}

TEST(Overview, ListsEveryLabelWithPositionAndClassProperties)
{
    TDesigned f;
    const QStringList texts = AllTexts(RunOverview(f));

    const int memo = texts.indexOf(QStringLiteral("MemoLabel"));
    ASSERT_GE(memo, 4);
    // Top, left, height, width, then the name.
    EXPECT_EQ(texts.mid(memo - 4, 4), (QStringList{"7", "11", "17", "123"}));
    // Colour (its band's), font, border, no format, class, then the property names.
    EXPECT_EQ(texts.mid(memo + 1, 6), (QStringList{"clWhite", "MS Sans Serif", "btNone", "", "TZeqTextLabel", "Lines"}));
    const int one = texts.indexOf(QStringLiteral("one"), memo);
    EXPECT_EQ(texts.mid(one, 3), (QStringList{"one", "two", "three"}));

    const struct {
        const char* Label;
        QStringList Expected;  // printed in this order after the label's name
    } cases[] = {
        {"TotalLabel", {"ffNumber 15 2", "TZeqTotalvarLabel", "Level", "Total Variable", "TotalType", "AutoLevel",
                        "Undefined", "ttSum"}},
        {"Frame", {"TZeqShape", "ShapeType", "zstEllipse"}},
        {"Tick", {"TZeqCheckLabel", "CheckStyle", "Variable", "csCheck", "Not assigned"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        int at = texts.indexOf(QString::fromLatin1(c.Label));
        ASSERT_GE(at, 0);
        for (const QString& e : c.Expected) {
            const int next = texts.indexOf(e, at + 1);
            EXPECT_GT(next, at) << e.toStdString();
            at = next;
        }
    }
}

TEST(Overview, BandTreeIndentsByDepthAndSetupPrintsOnFirstPageOnly)
{
    TDesigned f;
    // Enough labels for the report to run over several pages.
    for (int i = 0; i < 40; ++i) {
        auto l = new TZeqvarlabel(f.Form);
        l->SetParent(f.PageFoot);
        l->SetCaption(QStringLiteral("x"));
    }
    const auto pages = RunOverview(f);
    ASSERT_GT(pages.size(), 1u);
    for (size_t p = 0; p < pages.size(); ++p) {
        const QStringList t = pages[p].Texts();
        const bool first = p == 0;
        EXPECT_EQ(t.contains(QStringLiteral("Page Setup Information")), first) << p;
        EXPECT_EQ(t.contains(QStringLiteral("Band Tree")), first) << p;
    }

    // The tree: every band once, in order, indented ten pixels a level.
    std::vector<const TPageItem*> tree;
    bool inTree = false;
    for (const TPageItem& i : pages[0].Items) {
        if (i.Kind != QLatin1String("Text"))
            continue;
        if (i.Text == QLatin1String("Band Tree"))
            inTree = true;
        else if (i.Text == QLatin1String("Band Name"))
            break;
        else if (inTree)
            tree.push_back(&i);
    }
    const auto& bands = f.Page->Bands();
    ASSERT_EQ(tree.size(), bands.size());
    const int base = tree[0]->X;
    for (size_t i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE(bands[i]->Name().toStdString());
        EXPECT_EQ(tree[i]->Text, bands[i]->Name());
        int depth = 0;
        if (bands[i] == f.Detail)
            depth = 2;  // one group
        else if (bands[i] == f.Group->Header() || bands[i] == f.Group->Footer())
            depth = 1;
        else if (bands[i] == f.Sub)
            depth = 3;  // hangs on the detail band
        EXPECT_EQ(tree[i]->X - base, depth * 10);
    }
}

TEST(Overview, PageWithoutBandsPrintsNoBandRows)
{
    TReportFixture f;
    auto page = new TZeqGrouppage(f.Form);
    page->SetName(QStringLiteral("Empty"));
    std::unique_ptr<TKivOverview, FormFreer> form(new TKivOverview(&Application()));
    form->SetGP(page);
    const QString file = f.Dir.filePath(QStringLiteral("empty.kiv"));
    form->ReportPage()->PageSetup().SetDestination(destFile);
    form->ReportPage()->SetKivFileName(file);
    form->ZeqReport1()->Run();
    const QStringList texts = AllTexts(ReadPages(file));
    EXPECT_TRUE(texts.contains(QStringLiteral("Report Overview Documentation")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Band Name")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Band Tree")));
    // A designed page freed while the form holds it is forgotten.
    page->Free();
    EXPECT_EQ(form->GP(), nullptr);
}

namespace {
TKivKivFile* gTaken = nullptr;
void TakePreview(TZeqPage* page) { gTaken = page->TakeKivFile(); }
} // namespace

TEST(Overview, RunOverReportRunsToTheScreenAndFreesItsForm)
{
    TDesigned f;
    const int before = Application().ComponentCount();
    CustomPreview = &TakePreview;
    RunOverReport(f.Page);
    CustomPreview = nullptr;
    ASSERT_NE(gTaken, nullptr);
    std::unique_ptr<TKivKivFile> file(gTaken);
    gTaken = nullptr;
    EXPECT_TRUE(AllTexts(ReadPages(*file)).contains(QStringLiteral("Report Overview Documentation")));
    Application().ProcessMessages();
    EXPECT_EQ(Application().ComponentCount(), before);
}

TEST(Overview, MainBandsOnlyTreeHasOneConnectorAtTheDetailBand)
{
    TReportFixture f;
    const auto pages = RunOverview(f);
    ASSERT_FALSE(pages.empty());
    std::vector<TPageItem> tree;
    bool inTree = false;
    for (const TPageItem& i : pages[0].Items) {
        if (i.Kind == QLatin1String("Text") && i.Text == QLatin1String("Band Tree")) {
            inTree = true;
            continue;
        }
        if (i.Kind == QLatin1String("Text") && i.Text == QLatin1String("Band Name"))
            break;
        if (inTree && i.Kind != QLatin1String("Fill"))
            tree.push_back(i);
    }
    QStringList texts;
    std::vector<TPageItem> strokes;
    int detailX = 0, baseX = 0, detailY = 0;
    for (const TPageItem& i : tree) {
        if (i.Kind == QLatin1String("Text")) {
            if (texts.isEmpty())
                baseX = i.X;
            texts << i.Text;
            if (i.Text == QLatin1String("DetailBand")) {
                detailX = i.X;
                detailY = i.Y;
            }
        } else {
            strokes.push_back(i);
        }
    }
    EXPECT_EQ(texts, Names(f.Page->Bands()));
    EXPECT_EQ(detailX - baseX, 10);
    // One horizontal stroke left of the detail band's name, at its middle.
    ASSERT_EQ(strokes.size(), 2u);
    const int left = detailX - 2;
    EXPECT_EQ(strokes[0].Kind, QStringLiteral("Move"));
    EXPECT_EQ(strokes[0].X, left - 5);
    EXPECT_EQ(strokes[1].Kind, QStringLiteral("Line"));
    EXPECT_EQ(strokes[1].X, left - 1);
    EXPECT_EQ(strokes[0].Y, strokes[1].Y);
    EXPECT_GT(strokes[0].Y, detailY - 1);
}

TEST(Overview, BandTreeNamesKeepTheirDescenders)
{
    TReportFixture f;
    const QString file = RunOverviewFile(f);
    const QImage page = PageImage(file, 1);
    ASSERT_FALSE(page.isNull());
    SaveScreenshot(page, QStringLiteral("win_overview_report"));
    TKivKivFile kiv;
    kiv.LoadFromFile(file);
    const int ppi = kiv.PixelsPerInchY();
    // The main bands' names are drawn in blue: each name is one run of
    // rows with blue ink, as high as a 12-point capital with a descender.
    QList<int> rows = RowsWith(page, page.rect(), [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80; });
    ASSERT_FALSE(rows.isEmpty());
    std::vector<int> heights;
    int start = rows.front(), last = rows.front();
    for (int i = 1; i <= rows.size(); ++i) {
        if (i < rows.size() && rows[i] == last + 1) {
            last = rows[i];
            continue;
        }
        heights.push_back(last - start + 1);
        if (i < rows.size())
            start = last = rows[i];
    }
    // The main bands' names; those with a "g" or "p" reach below the line.
    ASSERT_GE(heights.size(), 4u);
    const int least = int(0.145 * ppi);  // cap height plus descender of Arial at 12 points
    EXPECT_GE(*std::max_element(heights.begin(), heights.end()), least);
}

// The "PreviewSettings" block is shaded, but its title stands on a clear
// ground: right of the title's last letter the ground stays white for a
// stretch wider than the shading's 4-pixel dot spacing, and the block
// beyond the title still holds the dots.
TEST(Overview, PreviewSettingsTitleStandsClearOfTheShading)
{
    TReportFixture f;
    const QString file = RunOverviewFile(f);
    const QImage page = PageImage(file, 1);
    ASSERT_FALSE(page.isNull());
    const std::vector<TReadPage> pages = ReadPages(file);
    ASSERT_FALSE(pages.empty());
    const auto title = std::find_if(pages[0].Items.begin(), pages[0].Items.end(), [](const TPageItem& i) {
        return i.Kind == QLatin1String("Text") && i.Text == QLatin1String("PreviewSettings");
    });
    ASSERT_NE(title, pages[0].Items.end());
    // the columns of the title's text rows (from its left, 200 pixels on) that hold dark ink
    const int top = title->Y + 1, bottom = title->Y + 10;
    std::vector<bool> ink;
    for (int x = title->X; x < title->X + 200 && x < page.width(); ++x) {
        bool dark = false;
        for (int y = top; y <= bottom && !dark; ++y)
            dark = qGray(page.pixel(x, y)) < 128;
        ink.push_back(dark);
    }
    // the text's letters lie at most 3 columns apart; then comes the ground
    size_t end = 0;
    while (end < ink.size() && ink[end])
        ++end;
    for (size_t gap = 0; end + gap < ink.size() && gap <= 3;) {
        if (ink[end + gap]) {
            end += gap + 1;
            gap = 0;
            while (end < ink.size() && ink[end])
                ++end;
        } else {
            ++gap;
        }
    }
    ASSERT_GT(end, 40u);  // the letters of "PreviewSettings"
    size_t clear = 0;
    while (end + clear < ink.size() && !ink[end + clear])
        ++clear;
    EXPECT_GE(clear, 8u) << "white columns after the title: " << clear;
    // beyond the title the block is still shaded
    EXPECT_TRUE(std::count(ink.begin() + std::min(ink.size(), size_t(130)), ink.end(), true) > 10);
}
