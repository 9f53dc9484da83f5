// Bands: attaching, labels changing bands, rich-text rows, stretching over
// pages and the clipboard rewrite of a copied text label.
#include "support/RunTestUtil.h"

#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Counts its rich-text rows; ends at row EndRow (never when negative).
class TRowLabel : public TZeqLabel {
public:
    explicit TRowLabel(TComponent* owner) : TZeqLabel(owner) {}
    // Defaults to 0, so the label ends at its first row unless a test sets a later row, or a
    // negative value that never ends it.
    int EndRow = 0;
    int Rows = 0;
    // Counts every call. The cases below expect EndRow 2 to give 3 calls and EndRow 0 to give 1,
    // so a row whose printRow reaches EndRow is still printed and counted.
    void PrintRtf(TZeqPage*, TZeqRtfFile*, int printRow) override
    {
        ++Rows;
        if (EndRow >= 0 && printRow >= EndRow)
            SetEndPrint(true);
    }
};

// The texts between the page header and the page footer of every page.
QStringList Body(const std::vector<TReadPage>& pages)
{
    // Page breaks do not show here: the texts of all pages are joined in order, with only the PH
    // and PF texts left out.
    QStringList out;
    for (const QStringList& texts : TextsOf(pages))
        for (const QString& t : texts)
            if (t != QLatin1String("PH") && t != QLatin1String("PF"))
                out << t;
    return out;
}

} // namespace

TEST(Bands, AttachingToItselfOrInACycleIsRefused)
{
    TReportFixture f;
    auto a = f.AddBand<TZeqSubBand>(QStringLiteral("A"));
    auto b = f.AddBand<TZeqSubBand>(QStringLiteral("B"));
    auto c = f.AddBand<TZeqSubDataBand>(QStringLiteral("C"));
    a->SetBand(b);
    b->SetBand(c);
    // Each refused attachment leaves the band where it was.
    struct Case { TZeqBand* band; TZeqBand* onto; TZeqBand* before; };
    // A onto itself; B onto A while A already hangs on B; C onto A or B, either of which already
    // hangs on C. Each closes a loop.
    for (const Case& k : {Case{a, a, b}, Case{b, a, c}, Case{c, a, nullptr}, Case{c, b, nullptr}}) {
        SCOPED_TRACE((k.band->Name() + QStringLiteral(" onto ") + k.onto->Name()).toStdString());
        EXPECT_THROW(k.band->SetBand(k.onto), EAbort);
        EXPECT_EQ(k.band->Band(), k.before);
    }
    // The chain is now A, B, C, Detail, so A's main band is reached through B and C.
    c->SetBand(f.Detail);
    EXPECT_EQ(a->MainBand(), f.Detail);
    EXPECT_EQ(f.RunTexts().size(), 1u);
}

TEST(Bands, AttachedBandWithoutItsBandRaisesOnMainBand)
{
    TReportFixture f;
    auto sub = f.AddBand<TZeqSubBand>(QStringLiteral("Loose"));
    auto data = f.AddBand<TZeqSubDataBand>(QStringLiteral("SubData"));
    auto head = f.AddBand<TZeqDataHeadBand>(QStringLiteral("DataHead"));
    for (TZeqBand* band : {static_cast<TZeqBand*>(sub), static_cast<TZeqBand*>(data), static_cast<TZeqBand*>(head)}) {
        SCOPED_TRACE(band->Name().toStdString());
        // EAbort is caught before Exception, so an abort without a message fails the test instead
        // of reaching the name check.
        try {
            band->MainBand();
            ADD_FAILURE() << "no error";
        } catch (const EAbort&) {
            ADD_FAILURE() << "silent";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(band->Name()));
        }
    }
    // Each attached band reaches Detail through the others: Loose, DataHead, SubData, Detail.
    sub->SetBand(head);
    head->SetBand(data);
    data->SetBand(f.Detail);
    EXPECT_EQ(sub->MainBand(), f.Detail);
    // A band that is itself a main band returns itself.
    EXPECT_EQ(f.Detail->MainBand(), f.Detail);
}

TEST(Bands, LabelMovedToAnotherBandLeavesTheFirst)
{
    TReportFixture f(Rows(1));
    TTestLabel* label = f.AddLabel(f.Detail, QStringLiteral("Moved"));
    label->SetParent(f.Foot);
    const auto& detailLabels = f.Detail->Labels();
    EXPECT_EQ(std::count(detailLabels.begin(), detailLabels.end(), label), 0);
    EXPECT_EQ(std::count(f.Foot->Labels().begin(), f.Foot->Labels().end(), label), 1);
    // On its new band the label prints after that band's RF text, and nothing of it is left on the
    // detail band.
    EXPECT_EQ(Body(f.Run()), QStringList({"N1", "RF", "Moved"}));
    // Freed on its new band: neither band keeps it.
    label->Free();
    EXPECT_EQ(std::count(f.Foot->Labels().begin(), f.Foot->Labels().end(), label), 0);
    EXPECT_EQ(Body(f.Run()), QStringList({"N1", "RF"}));
}

// Rich-text rows of a band end, whatever its labels do.
TEST(Bands, RichTextRowsEnd)
{
    struct Case { int endRow; int falseAfter; int rows; };  // falseAfter: print-when false from that row on (-1 never)
    // EndRow 2 gives 3 rows and EndRow 0 gives 1. With no end row and print-when false from the
    // fourth call on, 3 rows print. With neither, the band stops itself at ZeqMaxRtfRows.
    for (const Case& k : {Case{2, -1, 3}, Case{0, -1, 1}, Case{-1, 3, 3}, Case{-1, -1, ZeqMaxRtfRows}}) {
        SCOPED_TRACE(testing::Message() << k.endRow << "/" << k.falseAfter);
        TReportFixture f;
        auto label = new TRowLabel(f.Form);
        label->SetParent(f.Detail);
        label->EndRow = k.endRow;
        if (k.falseAfter >= 0)
            label->LabelPrintWhen = [&](TZeqLabel*, bool& ok) { ok = label->Rows < k.falseAfter; };
        int after = 0;
        f.Detail->OnAfterPrint = [&](TZeqBand*) { ++after; };
        f.Detail->PrintRtf(f.Page, nullptr);
        EXPECT_EQ(label->Rows, k.rows);
        EXPECT_TRUE(label->EndPrint());
        EXPECT_TRUE(f.Detail->EndPrint());
        // The band's after-print event fires once, whether the label or the band's row limit ended
        // the rows.
        EXPECT_EQ(after, 1);
    }
}

// Every slice of a stretching band prints once, in order, whatever the
// slices and the band's height.
TEST(Bands, StretchingSlicesPrintOnceInOrder)
{
    struct Case { int bandHeight; int need; int slices; int records; };
    // Bands smaller and larger than the label's need, with few or many slices over one or more
    // records.
    for (const Case& k : {Case{10, 30, 12, 1}, Case{50, 20, 3, 4}, Case{20, 150, 3, 2}, Case{150, 10, 2, 2},
                          Case{5, 7, 40, 3}}) {
        SCOPED_TRACE(testing::Message() << k.bandHeight << "/" << k.need << "/" << k.slices << "/" << k.records);
        TReportFixture f(Rows(k.records));
        f.Detail->SetStretch(true);
        f.Detail->SetHeight(k.bandHeight);
        auto label = new TSliceLabel(f.Form);
        label->SetParent(f.Detail);
        label->SetCaption(QStringLiteral("S"));
        label->Need = k.need;
        label->Slices = k.slices;
        QStringList want;
        // Every record's N text is followed by all its slices S1 to S<slices> before the next
        // record; RF comes last.
        for (int r = 1; r <= k.records; ++r) {
            want << QStringLiteral("N%1").arg(r);
            for (int i = 1; i <= k.slices; ++i)
                want << QStringLiteral("S%1").arg(i);
        }
        want << QStringLiteral("RF");
        EXPECT_EQ(Body(f.Run()), want);
    }
}

TEST(Bands, CopiedTextLabelBecomesAVariableLabelOnTheClipboard)
{
    TReportFixture f;
    TTestLabel* label = f.AddLabel(f.Detail, QStringLiteral("x"));
    label->SetName(QStringLiteral("Label1"));
    // Only the first header is the copied label's own: Label10, MyLabel1 and the check label must
    // come through unchanged.
    const QString text = QStringLiteral(
        "object Label1: TZeqTextLabel\r\n  Left = 1\r\nend\r\n"
        "object Label10: TZeqTextLabel\r\nend\r\n"
        "object MyLabel1: TZeqTextLabel\r\nend\r\n"
        "object Label1: TZeqCheckLabel\r\nend");
    SetClipboardText(text);
    f.Detail->Perform(ZM_LABELREWRITE, 0, LPARAM(label->Handle()));
    QString want = text;
    // The 28 characters are exactly "object Label1: TZeqTextLabel"; only that header's class
    // changes.
    want.replace(0, 28, QStringLiteral("object Label1: TZeqvarlabel"));
    EXPECT_EQ(ClipboardText(), want);

    // A label freed before the message comes leaves the clipboard alone.
    const HWND gone = label->Handle();
    label->Free();
    SetClipboardText(text);
    f.Detail->Perform(ZM_LABELREWRITE, 0, LPARAM(gone));
    EXPECT_EQ(ClipboardText(), text);
}

TEST(Bands, RepeatOnASubDataBandIsRefusedAtDesignTime)
{
    TReportFixture f;
    auto data = f.AddBand<TZeqSubDataBand>(QStringLiteral("SubData"));
    QStringList asked;
    // Records each dialog's text and answers OK. The previous answerer is put back at the end so
    // later tests keep it.
    const TDialogAnswerer previous = SetDialogAnswerer([&](TDialogRequest& r) {
        asked << r.Text;
        return IDOK;
    });
    f.Form->SetDesigning(true);
    data->SetNewPageRepeat(true);
    EXPECT_FALSE(data->NewPageRepeat());
    EXPECT_EQ(asked, QStringList({"Look in the help on how to set repeat on a subdata band."}));
    f.Form->SetDesigning(false);
    // Off the design surface the same setting is accepted.
    data->SetNewPageRepeat(true);
    EXPECT_TRUE(data->NewPageRepeat());
    SetDialogAnswerer(previous);
}

// Outside the page range the labels run on with output to nowhere: the
// printed pages hold the slices a full run puts there.
TEST(Bands, SlicesContinueOutsideThePageRange)
{
    // Each call builds its own fixture, so the two runs share no state.
    auto run = [](int rangeStart) {
        TReportFixture f(Rows(1));
        f.Page->PageSetup().SetRangeStart(rangeStart);
        f.Detail->SetStretch(true);
        auto label = new TSliceLabel(f.Form);
        label->SetParent(f.Detail);
        label->SetCaption(QStringLiteral("S"));
        label->Need = 30;
        label->Slices = 12;
        return f.RunTexts();
    };
    const auto full = run(0);
    // The full run must fill at least three pages for the comparison to cover a page beyond the
    // skipped one.
    ASSERT_GE(full.size(), 3u);
    const auto ranged = run(2);
    // Starting the range at 2 leaves out only the first page of the full run; every later page
    // holds the same texts.
    EXPECT_EQ(ranged, std::vector<QStringList>(full.begin() + 1, full.end()));
}
