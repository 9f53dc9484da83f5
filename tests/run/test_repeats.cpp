// Bands printed again at the top of a new page: a data heading that itself
// starts the new page prints there once, and a repeated band taller than
// the room of a page is not printed again on every page.
#include "support/RunTestUtil.h"

#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

struct TSubData {
    TZeqSubDataBand* Band = nullptr;
    TZeqDataHeadBand* Head = nullptr;
};

// A sub-data band of the detail over Rows(Count), each row printing its
// name ("L:N1" ...), with a data heading "LH" of HeadHeight pixels.
TSubData AddSubData(TReportFixture& f, int count, int headHeight = 20)
{
    auto data = new TMemDataSet(f.Form);
    data->LoadFromCSV(Rows(count));
    auto source = new TDataSource(f.Form);
    source->SetDataSet(data);
    TSubData s;
    s.Band = f.AddBand<TZeqSubDataBand>(QStringLiteral("Lines"));
    s.Band->SetBand(f.Detail);
    s.Band->SetDataSource(source);
    s.Head = f.AddBand<TZeqDataHeadBand>(QStringLiteral("LinesHead"), headHeight, true);
    s.Head->SetBand(s.Band);
    f.AddLabel(s.Head, QStringLiteral("LH"));
    auto name = new TZeqDBVar(f.Form);
    name->SetName(QStringLiteral("LineName"));
    name->SetParent(f.Page);
    name->SetDataSource(source);
    name->SetDataField(QStringLiteral("Name"));
    name->SetUpdateLevel(s.Band->UpdateLevel());
    f.AddLabel(s.Band, QStringLiteral("L"), name);
    return s;
}

// A stretching memo label of Lines lines ("m1" ...) on Band.
void AddMemo(TReportFixture& f, TZeqBand* band, int lines)
{
    auto text = f.AddExpr(QStringLiteral("Memo"), band->UpdateLevel(), [lines] {
        QStringList out;
        for (int i = 1; i <= lines; ++i)
            out << QStringLiteral("m%1").arg(i);
        return out.join(QStringLiteral("\r\n"));
    });
    band->SetStretch(true);
    auto memo = new TZeqvarlabel(f.Form);
    memo->SetParent(band);
    memo->SetBounds(100, 0, 150, 16);
    memo->SetVariable(text);
    memo->SetWrapText(true);
}

int Count(const QStringList& texts, const QString& text) { return int(texts.count(text)); }

} // namespace

TEST(Repeats, AHeadingThatStartsThePagePrintsOnce)
{
    // A group header and the detail fill the first page, so the heading of
    // the sub rows is the first thing on the second page; every repeat
    // switch, each way.
    for (int v = 0; v < 8; ++v) {
        const bool detailRepeat = v & 1, subDataRepeat = v & 2, headRepeat = v & 4;
        SCOPED_TRACE(QStringLiteral("detail %1, sub data %2, heading %3")
                         .arg(detailRepeat).arg(subDataRepeat).arg(headRepeat).toStdString());
        TReportFixture f(Rows(1));
        f.AddGroup(QStringLiteral("ByRegion"), f.AddField(QStringLiteral("RegionVar"), QStringLiteral("Region")), 1)
            ->Header()
            ->SetHeight(120);
        const TSubData s = AddSubData(f, 3);
        f.Detail->SetNewPageRepeat(detailRepeat);
        s.Band->SetNewPageRepeat(subDataRepeat);
        s.Head->SetNewPageRepeat(headRepeat);
        const auto texts = TextsOf(f.Run());
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(Count(texts[0], QStringLiteral("LH")), 0) << texts[0].join(u' ').toStdString();
        EXPECT_EQ(Count(texts[1], QStringLiteral("LH")), 1) << texts[1].join(u' ').toStdString();
        for (const char* row : {"L:N1", "L:N2", "L:N3"})
            EXPECT_EQ(Count(texts[1], QLatin1String(row)), 1) << row << ": " << texts[1].join(u' ').toStdString();
    }
}

// A repeated band that holds a memo of three pages prints its memo once;
// every page keeps its page header and footer.
TEST(Repeats, ABandTallerThanThePageIsNotRepeatedOnEveryPage)
{
    for (bool dataHeading : {false, true}) {
        SCOPED_TRACE(dataHeading ? "data heading" : "group header");
        TReportFixture f(Rows(dataHeading ? 1 : 30, 30));
        TZeqBand* repeated = nullptr;
        if (dataHeading) {
            const TSubData s = AddSubData(f, 30);
            s.Band->SetNewPageRepeat(true);
            repeated = s.Head;
        } else {
            repeated = f.AddGroup(QStringLiteral("ByRegion"), f.AddField(QStringLiteral("RegionVar"), QStringLiteral("Region")), 1)
                           ->Header();
        }
        repeated->SetNewPageRepeat(true);
        // Lines of about 15 pixels in a room of 160: three pages of them.
        AddMemo(f, repeated, 30);
        TShownErrorList shown;
        const auto pages = f.Run();
        const auto texts = TextsOf(pages);
        QStringList memo;
        for (const QStringList& page : texts) {
            EXPECT_EQ(Count(page, QStringLiteral("PH")), 1) << page.join(u' ').toStdString();
            EXPECT_EQ(Count(page, QStringLiteral("PF")), 1) << page.join(u' ').toStdString();
            for (const QString& t : page)
                if (t.startsWith(u'm'))
                    memo << t;
        }
        QStringList want;
        for (int i = 1; i <= 30; ++i)
            want << QStringLiteral("m%1").arg(i);
        EXPECT_EQ(memo, want);
        // Three pages of memo and about four of rows.
        EXPECT_LE(texts.size(), 8u);
        EXPECT_TRUE(shown.Messages.isEmpty()) << shown.Messages.join(u'\n').toStdString();
    }
}
