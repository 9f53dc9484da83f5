// Faults of the run engine that are mended: long memos over many pages,
// repeated sub-data bands, orientation between runs, a file run without a
// name, aborts in the first pass, sub-data bands over closed or endless data,
// and preview handlers that keep the page file.
#include "support/RunTestUtil.h"

#include "output/KivOut.h"
#include "platform/data/SQLiteDataSet.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"

#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

std::vector<TPageItem> TextItems(const std::vector<TReadPage>& pages, const QString& prefix)
{
    std::vector<TPageItem> out;
    for (const TReadPage& p : pages)
        for (const TPageItem& i : p.Items)
            if (i.Kind == QLatin1String("Text") && i.Text.startsWith(prefix))
                out.push_back(i);
    return out;
}

QStringList TextsWith(const std::vector<TReadPage>& pages, const QString& prefix)
{
    QStringList out;
    for (const TPageItem& i : TextItems(pages, prefix))
        out << i.Text;
    return out;
}

QString RunError(TZeqReport* report)
{
    try {
        report->Run();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

// A stretching memo of Lines lines ("m1" ...) in the detail band.
TZeqvarlabel* AddMemo(TReportFixture& f, int lines)
{
    auto text = f.AddExpr(QStringLiteral("Memo"), f.Detail->UpdateLevel(), [lines] {
        QStringList out;
        for (int i = 1; i <= lines; ++i)
            out << QStringLiteral("m%1").arg(i);
        return out.join(QStringLiteral("\r\n"));
    });
    f.Detail->SetStretch(true);
    auto memo = new TZeqvarlabel(f.Form);
    memo->SetParent(f.Detail);
    memo->SetBounds(100, 0, 150, 16);
    memo->SetVariable(text);
    memo->SetWrapText(true);
    return memo;
}

} // namespace

// A memo whose lines fill the room of every page exactly (the room less the
// border margins a multiple of the line height) goes on over as many pages
// as it needs, every line once, without a report.
TEST(EngineFaults, MemoFillingWholePagesGoesOnToItsEnd)
{
    // The line height of the memo's font, read from a first run.
    int lineHeight = 0;
    {
        TReportFixture f(Rows(1));
        AddMemo(f, 2);
        const auto items = TextItems(f.Run(), QStringLiteral("m"));
        ASSERT_EQ(items.size(), 2u);
        lineHeight = items[1].Y - items[0].Y;
    }
    ASSERT_GT(lineHeight, 4);
    for (int continued = 1; continued <= 5; ++continued)
        for (int bandLines : {1, 2, 3}) {
            SCOPED_TRACE(QStringLiteral("%1 continuation pages, band of %2 lines").arg(continued).arg(bandLines).toStdString());
            TReportFixture f(Rows(1));
            // Room below the page header (20) less the footer, less twice the
            // border margin (2): a whole number of lines.
            const int lines = (180 - 10 - 4) / lineHeight;
            f.PageFoot->SetHeight(180 - 4 - lines * lineHeight);
            f.Detail->SetHeight(bandLines * lineHeight);
            auto memo = AddMemo(f, lines * (continued + 1));
            ASSERT_EQ(memo->BorderMargin(), 2);
            TShownErrorList shown;
            const auto pages = f.Run();
            QStringList want;
            for (int i = 1; i <= lines * (continued + 1); ++i)
                want << QStringLiteral("m%1").arg(i);
            EXPECT_EQ(TextsWith(pages, QStringLiteral("m")), want);
            EXPECT_TRUE(shown.Messages.isEmpty()) << shown.Messages.join(u'\n').toStdString();
            EXPECT_LE(pages.size(), size_t(continued + 2));
        }
}

// A running sub-data band with NewPageRepeat: each of its rows prints once,
// its heading repeats on the page it goes on to, every page has its header
// and footer.
TEST(EngineFaults, RepeatedSubDataBandPrintsEachRowOnce)
{
    TReportFixture f(Rows(1));
    auto subData = new TMemDataSet(f.Form);
    subData->LoadFromCSV(Rows(20));
    auto subSource = new TDataSource(f.Form);
    subSource->SetDataSet(subData);
    auto sd = f.AddBand<TZeqSubDataBand>(QStringLiteral("Lines"));
    sd->SetBand(f.Detail);
    sd->SetDataSource(subSource);
    auto head = f.AddBand<TZeqDataHeadBand>(QStringLiteral("LinesHead"), 20, true);
    head->SetBand(sd);
    f.AddLabel(head, QStringLiteral("LH"));
    auto name = new TZeqDBVar(f.Form);
    name->SetName(QStringLiteral("LineName"));
    name->SetParent(f.Page);
    name->SetDataSource(subSource);
    name->SetDataField(QStringLiteral("Name"));
    name->SetUpdateLevel(sd->UpdateLevel());
    f.AddLabel(sd, QString(), name);
    sd->SetNewPageRepeat(true);
    head->SetNewPageRepeat(true);
    const auto pages = f.Run();
    ASSERT_GE(pages.size(), 3u);
    QStringList rows;
    for (const TReadPage& p : pages) {
        const QStringList texts = p.Texts();
        EXPECT_TRUE(texts.contains(QStringLiteral("PH"))) << texts.join(u' ').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("PF"))) << texts.join(u' ').toStdString();
        for (const QString& t : texts)
            if (t.startsWith(u'N') && t != QLatin1String("N1"))
                rows << t;
    }
    QStringList want;
    for (int i = 2; i <= 20; ++i)
        want << QStringLiteral("N%1").arg(i);
    // N1 is both the master's row and the first sub row.
    EXPECT_EQ(rows, want);
    int headings = 0;
    for (const TReadPage& p : pages)
        headings += int(p.Texts().count(QStringLiteral("LH")));
    EXPECT_EQ(headings, int(pages.size()) - (TextsOf({pages.back()})[0].contains(QStringLiteral("N20")) ? 0 : 1));
}

// A report that turns landscape in OnNewPage leaves the shared printer as
// it found it: a report made afterwards with "use current" prints portrait.
TEST(EngineFaults, OrientationDoesNotLeakToTheNextReport)
{
    int before = -1;
    {
        TReportFixture f(Rows(2));
        const auto pages = f.Run();
        ASSERT_FALSE(pages.empty());
        before = pages[0].Orientation;
    }
    {
        TReportFixture f(Rows(30));
        f.Page->OnNewPage = [&](TZeqGrouppage* page, TKivOutput*, int) {
            page->PageSetup().SetOrientation(poLandscape);
        };
        const auto pages = f.Run();
        ASSERT_GE(pages.size(), 2u);
        EXPECT_NE(pages.back().Orientation, before);
    }
    TReportFixture f(Rows(30));
    ASSERT_EQ(f.Page->PageSetup().Orientation(), poUseCurrent);
    const auto pages = f.Run();
    ASSERT_GE(pages.size(), 2u);
    for (const TReadPage& p : pages)
        EXPECT_EQ(p.Orientation, before);
}

// A run to a file without a file name stops before it starts, with a reason.
TEST(EngineFaults, FileRunWithoutAFileNameIsRefused)
{
    TReportFixture f(Rows(3));
    for (const QString& name : {QString(), QStringLiteral("  ")}) {
        f.Page->SetKivFileName(name);
        int starts = 0;
        f.Page->OnDataStart = [&](TPersistent*) { ++starts; };
        const QString error = RunError(f.Report);
        EXPECT_TRUE(error.contains(QStringLiteral("no file name"))) << error.toStdString();
        EXPECT_EQ(starts, 0);
        EXPECT_FALSE(f.Report->Printing());
    }
    f.Page->SetKivFileName(f.FileName());
    f.Page->OnDataStart = nullptr;
    EXPECT_EQ(f.Run().size(), 1u);
}

// An abort in the first pass of a two-pass run ends the run: no second pass.
TEST(EngineFaults, AbortInTheFirstPassEndsTheRun)
{
    for (bool viaPage : {false, true}) {
        SCOPED_TRACE(viaPage);
        TReportFixture f(Rows(60));
        f.Page->SetTwoPass(true);
        int maxPass = 0, records = 0;
        f.Page->OnUpdateStatus = [&](TZeqPage* p, TZeqStatus s) {
            maxPass = std::max(maxPass, f.Report->Pass());
            if (s == zsGenerating && f.Report->Pass() == 1 && p->PageNumber() == 2) {
                if (viaPage)
                    p->SetAbortPrinting(true);
                else
                    f.Report->AbortReport();
            }
        };
        f.Page->OnAfterDataSkip = [&](TZeqGrouppage*) { ++records; };
        EXPECT_EQ(RunError(f.Report), QString());
        EXPECT_EQ(maxPass, 1);
        EXPECT_LT(records, 40);
        EXPECT_FALSE(f.Report->Printing());
        // The next run has both passes again.
        f.Page->OnUpdateStatus = [&](TZeqPage*, TZeqStatus) { maxPass = std::max(maxPass, f.Report->Pass()); };
        maxPass = 0;
        const auto pages = f.Run();
        EXPECT_EQ(maxPass, 2);
        EXPECT_GT(pages.size(), 2u);
    }
}

namespace {

// A sub-data band with its own data set of Rows rows under the detail band;
// its label shows the field "Name" of its data.
struct TSubData {
    TMemDataSet* Data;
    TDataSource* Source;
    TZeqSubDataBand* Band;
    TSubData(TReportFixture& f, int rows)
    {
        Data = new TMemDataSet(f.Form);
        Data->SetName(QStringLiteral("SubData"));
        Data->LoadFromCSV(Rows(rows));
        Source = new TDataSource(f.Form);
        Source->SetName(QStringLiteral("SubSource"));
        Source->SetDataSet(Data);
        Band = f.AddBand<TZeqSubDataBand>(QStringLiteral("SubBand"));
        Band->SetBand(f.Detail);
        Band->SetDataSource(Source);
        auto name = new TZeqDBVar(f.Form);
        name->SetName(QStringLiteral("SubName"));
        name->SetParent(f.Page);
        name->SetDataSource(Source);
        name->SetDataField(QStringLiteral("Name"));
        name->SetUpdateLevel(Band->UpdateLevel());
        auto label = f.AddLabel(Band, QString(), name);
        label->SetLeft(150);
    }
};

} // namespace

// A sub-data band over a data set that cannot be read reports it once and
// is left out for the rest of the run; a band that closed its own data set
// opens it again for the next master record.
TEST(EngineFaults, SubDataBandOverClosedDataReportsOnce)
{
    {
        TReportFixture f(Rows(4));
        TSubData sub(f, 2);
        auto missing = new TSQLiteDataSet(f.Form);
        missing->SetDatabaseName(f.Dir.filePath(QStringLiteral("none.db")));
        missing->SetSQL(QStringLiteral("SELECT 1 AS Name"));
        sub.Source->SetDataSet(missing);
        TShownErrorList shown;
        const auto pages = f.Run();
        ASSERT_EQ(shown.Messages.size(), 1) << shown.Messages.join(u'\n').toStdString();
        EXPECT_TRUE(shown.Messages[0].contains(QStringLiteral("none.db")));
        EXPECT_EQ(TextsOf(pages)[0].mid(1, 4), QStringList({"N1", "N2", "N3", "N4"}));
    }
    TReportFixture f(Rows(2));
    TSubData sub(f, 2);
    sub.Band->SetCloseDataSet(true);
    TShownErrorList shown;
    const auto pages = f.Run();
    EXPECT_TRUE(shown.Messages.isEmpty()) << shown.Messages.join(u'\n').toStdString();
    EXPECT_FALSE(sub.Data->Active());
    EXPECT_EQ(TextsOf(pages)[0].mid(1, 6), QStringList({"N1", "N1", "N2", "N2", "N1", "N2"}));
}

// A skip handler that never finishes while the filter refuses every record
// gives up with a report; an abort ends the loop too.
TEST(EngineFaults, EndlessSubDataSkipGivesUp)
{
    TReportFixture f(Rows(2));
    TSubData sub(f, 3);
    long calls = 0;
    sub.Band->OnDataSkip = [&](TPersistent*) {
        ++calls;
        sub.Data->Next();
    };
    sub.Band->OnDataFilter = [](TPersistent*, bool& ok) { ok = false; };
    TShownErrorList shown;
    EXPECT_THROW(f.Run(), Exception);  // the run ends with the loop's error
    EXPECT_LT(calls, 100);
    ASSERT_FALSE(shown.Messages.isEmpty());
    EXPECT_TRUE(shown.Messages[0].contains(QStringLiteral("no progress"))) << shown.Messages[0].toStdString();
}

// A preview handler that keeps the page file from PrintTo, or takes it with
// TakeKivFile, owns it: the page never frees it.
TEST(EngineFaults, PreviewHandlerKeepsThePageFile)
{
    static TKivKivFile* kept = nullptr;
    enum How { OnPreviewKeeps, OnPreviewTakes, CustomKeeps };
    for (How how : {OnPreviewKeeps, OnPreviewTakes, CustomKeeps}) {
        SCOPED_TRACE(int(how));
        kept = nullptr;
        {
            TReportFixture f(Rows(3));
            f.Page->PageSetup().SetDestination(destScreen);
            if (how == CustomKeeps)
                CustomPreview = [](TZeqPage* p) { kept = p->PrintTo()->KivFile(); };
            else
                f.Page->OnPreview = [&, how](TPersistent*) {
                    kept = how == OnPreviewTakes ? f.Page->TakeKivFile() : f.Page->PrintTo()->KivFile();
                };
            f.Report->Run();
            CustomPreview = nullptr;
            EXPECT_NO_THROW(f.Page->EndDoc());
        }
        ASSERT_TRUE(kept);
        std::unique_ptr<TKivKivFile> file(kept);
        EXPECT_EQ(TextsOf(ReadPages(*file)), std::vector<QStringList>({{"PH", "N1", "N2", "N3", "RF", "PF"}}));
    }
}

// The page's list for the application forgets a group that goes.
TEST(EngineFaults, GrouplistForgetsAFreedGroup)
{
    TReportFixture f(Rows(2));
    auto name = f.AddField(QStringLiteral("RegionVar"), QStringLiteral("Region"));
    TZeqGroup* group = f.AddGroup(QStringLiteral("Group"), name, 0);
    f.Page->Grouplist().push_back(group);
    EXPECT_EQ(f.Page->Grouplist().size(), 1u);
    group->SafeDelete();
    EXPECT_TRUE(f.Page->Grouplist().empty());
}
