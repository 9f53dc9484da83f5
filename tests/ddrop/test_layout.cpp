// Layouts of a drop: rows and columns, captions in the drop band (above or
// left) or in another band, dividers; the question when a row runs past the
// printable width; undo of the last drop.
#include "designer/KivDrop.h"
#include "platform/design/DesignHost.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace kiv;

// Releases a component through Free when the unique_ptr lets go of it.
struct Freer {
    void operator()(TComponent* c) const
    {
        if (c)
            c->Free();
    }
};

struct TAnswer {
    // Answers every width question with Choice and counts the asks. The hook captures this, so the
    // object must outlive the drops, and the destructor unhooks it.
    explicit TAnswer(TKivFastChoice choice) : Choice(choice)
    {
        KivDropFastAsk = [this] {
            ++Asked;
            return Choice;
        };
    }
    ~TAnswer() { KivDropFastAsk = nullptr; }
    TKivFastChoice Choice;
    int Asked = 0;
};

// Where captions go: nowhere, in the drop band above or left of each control, or in the page
// header band.
enum TCaptions { capNone, capAbove, capLeft, capOther };

// A designed page 600 pixels wide (printable, 96 pixels per inch) with a
// designer and the fast label window.
struct TLayout {
    TLayout()
    {
        Form = new TForm(nullptr);
        Form->SetName(QStringLiteral("Designed"));
        Form->SetDesigning(true);
        auto report = new TZeqReport(Form);
        report->SetName(QStringLiteral("Report"));
        report->SetParent(Form);
        Application().ProcessMessages();
        Application().ProcessMessages();
        Page = report->Pages().at(0);
        Page->PageSetup().SetUnits(unitInches);
        Page->PageSetup().SetLeftMargin(0.5);
        Page->PageSetup().SetRightMargin(0.5);
        Page->PageSetup().SetWidth(7.25);
        Detail = Page->Detail();
        // The page header band takes the captions and their dividers for capOther.
        Other = Page->PageHead();
        Host = std::make_unique<TDesignHost>(Form);
        Window.reset(new TKivDropLabels(nullptr));
        Window->SetPage(Page);
    }
    ~TLayout()
    {
        // The window and the designer are released before the form that owns their page.
        Window.reset();
        Host.reset();
        Form->Free();
    }
    TZeqVar* Var(const QString& name, TZeqDataTypes type)
    {
        auto v = new TZeqExprVar(Form);
        v->SetName(name);
        v->SetParent(Page);
        v->SetDataType(type);
        return v;
    }
    // Picks a row, a row with dividers, or a column. Left captions click sbLeft and every other
    // choice clicks sbTop. The caption band is then item 0 (none), the header, or Detail. Filling
    // the combo boxes first puts the band names into TextBand.
    void Setup(bool horizontal, bool dividers, TCaptions captions)
    {
        Window->FillComboBoxes();
        (horizontal ? (dividers ? Window->sbHorizdiv : Window->sbHoriz) : Window->sbVert)->Click();
        (captions == capLeft ? Window->sbLeft : Window->sbTop)->Click();
        TZeqBand* textBand = captions == capNone ? nullptr : captions == capOther ? Other : Detail;
        Window->TextBand->SetItemIndex(textBand ? Window->TextBand->Items().indexOf(textBand->Name()) : 0);
    }
    void Drop(int count, int x, int y)
    {
        // Rows 0 to count − 1 are clicked in order, so control i belongs to variable i.
        for (int i = 0; i < count; ++i) {
            Window->KivVariableList->SetSelected(i, true);
            Window->KivVariableListClick();
        }
        Window->DropLabels(Detail, x, y);
    }
    // Gives the dropped controls (and captions) fixed sizes and lays them out again.
    void Resize(std::initializer_list<int> widths, int height = 19, int captionWidth = 40, int captionHeight = 20)
    {
        size_t i = 0;
        for (int w : widths) {
            // at() throws if more widths are given than controls were dropped.
            TZeqLabel* c = Window->VarLabelList.at(i);
            c->SetBounds(c->Left(), c->Top(), w, height);
            if (i < Window->TextLabelList.size()) {
                TZeqLabel* t = Window->TextLabelList[i];
                t->SetBounds(t->Left(), t->Top(), captionWidth, captionHeight);
            }
            ++i;
        }
    }

    TForm* Form = nullptr;
    TZeqPage* Page = nullptr;
    TZeqBand* Detail = nullptr;
    TZeqBand* Other = nullptr;
    std::unique_ptr<TDesignHost> Host;
    std::unique_ptr<TKivDropLabels, Freer> Window;
};

struct TPos {
    int left, top;
};
// Equality and printing let gtest compare positions and show them on failure.
bool operator==(const TPos& a, const TPos& b) { return a.left == b.left && a.top == b.top; }
std::ostream& operator<<(std::ostream& os, const TPos& p) { return os << "(" << p.left << "," << p.top << ")"; }
TPos PosOf(const TControl* c) { return {c->Left(), c->Top()}; }
int Right(const TControl* c) { return c->Left() + c->Width(); }

// Gaps shown by these numbers: 10 pixels between pairs in a row (20 + 100 + 10 = 130) and 5
// between controls of a column (4 + 19 + 5 = 28). Captions elsewhere take the same positions as
// their controls, but in the header band.
TEST(FastLayout, PairsArePlacedFromTheDropPoint)
{
    // Controls 100 and 80 wide, 19 high; captions 40 by 20; drop at (20, 4).
    struct Case {
        const char* name;
        bool horizontal;
        TCaptions captions;
        TPos control[2];
        TPos caption[2];
    };
    // Captions above or left sit 2 pixels from their control: 4 + 20 + 2 = 26, 20 + 40 + 2 = 62,
    // and the next caption at 62 + 100 + 10 = 172. A column with captions above steps 26 + 19 + 5
    // = 50, then 50 + 22 = 72. A left caption in a column ends 3 pixels before its control: 20 −
    // 40 − 3 = −23.
    const Case cases[] = {
        {"row", true, capNone, {{20, 4}, {130, 4}}, {}},
        {"row, captions elsewhere", true, capOther, {{20, 4}, {130, 4}}, {{20, 4}, {130, 4}}},
        {"row, captions above", true, capAbove, {{20, 26}, {130, 26}}, {{20, 4}, {130, 4}}},
        {"row, captions left", true, capLeft, {{62, 4}, {214, 4}}, {{20, 4}, {172, 4}}},
        {"column", false, capNone, {{20, 4}, {20, 28}}, {}},
        {"column, captions elsewhere", false, capOther, {{20, 4}, {20, 28}}, {{20, 4}, {20, 28}}},
        {"column, captions above", false, capAbove, {{20, 26}, {20, 72}}, {{20, 4}, {20, 50}}},
        {"column, captions left", false, capLeft, {{20, 4}, {20, 28}}, {{-23, 4}, {-23, 28}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLayout l;
        l.Var("A", dtypeString);
        l.Var("B", dtypeString);
        l.Setup(c.horizontal, false, c.captions);
        l.Drop(2, 20, 4);
        ASSERT_EQ(l.Window->VarLabelList.size(), 2u);
        ASSERT_EQ(l.Window->TextLabelList.size(), c.captions == capNone ? 0u : 2u);
        // The sizes are set after the drop, so the expected positions come from this second
        // arrangement. ArrangeLabels returns false here because nothing wraps.
        l.Resize({100, 80});
        EXPECT_FALSE(l.Window->ArrangeLabels());
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(PosOf(l.Window->VarLabelList[size_t(i)]), c.control[i]) << "control " << i;
            if (c.captions != capNone) {
                TZeqLabel* t = l.Window->TextLabelList[size_t(i)];
                EXPECT_EQ(PosOf(t), c.caption[i]) << "caption " << i;
                EXPECT_EQ(t->Parent(), c.captions == capOther ? l.Other : l.Detail);
            }
        }
        // Left captions are right-aligned toward their control, and the control stays
        // left-aligned.
        if (c.captions == capLeft) {
            EXPECT_EQ(l.Window->TextLabelList[0]->AlignHorizontal(), laRight);
            EXPECT_EQ(l.Window->VarLabelList[0]->AlignHorizontal(), laLeft);
        }
    }
}

TEST(FastLayout, ThreeControlsInARow)
{
    TLayout l;
    for (const char* n : {"A", "B", "C"})
        l.Var(QString::fromLatin1(n), dtypeString);
    l.Setup(true, false, capNone);
    l.Drop(3, 20, 4);
    l.Resize({100, 80, 60});
    l.Window->ArrangeLabels();
    // The third control starts at 130 + 80 + 10 = 220.
    EXPECT_EQ(l.Window->VarLabelList[0]->Left(), 20);
    EXPECT_EQ(l.Window->VarLabelList[1]->Left(), 130);
    EXPECT_EQ(l.Window->VarLabelList[2]->Left(), 220);
}

TEST(FastLayout, CaptionsAndBandsGrowToHoldTheDrop)
{
    TLayout l;
    l.Var("A", dtypeString);
    l.Var("B", dtypeString);
    l.Setup(false, false, capAbove);
    const int before = l.Detail->Height();
    // Dropped 10 pixels above the band's bottom, so the column runs past it and the band must grow
    // to end exactly at the last control.
    l.Drop(2, 20, before - 10);
    const TZeqLabel* caption = l.Window->TextLabelList[0];
    EXPECT_EQ(caption->Caption(), QStringLiteral("A"));
    // The caption gets the band's font height + 6, like a plain control.
    EXPECT_EQ(caption->Height(), std::abs(l.Detail->Font().Height()) + 6);
    EXPECT_GT(caption->Width(), 15);
    const TZeqLabel* last = l.Window->VarLabelList[1];
    EXPECT_EQ(l.Detail->Height(), last->Top() + last->Height());
    // Captions in the drop band are selected with the controls.
    EXPECT_EQ(l.Host->GetSelections().size(), 4u);
}

// A vertical divider sits 4 pixels left of every pair but the first: left of its caption when
// captions are left, otherwise left of its control. With captions in the header, each of those
// pairs also gets a divider there, 4 pixels left of the control's x.
TEST(FastLayout, DividersStandBeforeEveryPairButTheFirst)
{
    for (TCaptions captions : {capNone, capLeft, capOther}) {
        SCOPED_TRACE(int(captions));
        TLayout l;
        for (const char* n : {"A", "B", "C"})
            l.Var(QString::fromLatin1(n), dtypeString);
        l.Setup(true, true, captions);
        l.Drop(3, 20, 4);
        const auto& w = *l.Window;
        ASSERT_EQ(w.VarDivList.size(), 2u);
        EXPECT_EQ(w.TextDivList.size(), captions == capOther ? 2u : 0u);
        for (size_t i = 1; i < 3; ++i) {
            const TZeqLabel* anchor = captions == capLeft ? w.TextLabelList[i] : w.VarLabelList[i];
            EXPECT_EQ(w.VarDivList[i - 1]->ClassName(), QStringLiteral("TZeqVerticalDivider"));
            EXPECT_EQ(w.VarDivList[i - 1]->Parent(), l.Detail);
            EXPECT_EQ(w.VarDivList[i - 1]->Left(), anchor->Left() - 4);
            if (captions == capOther) {
                EXPECT_EQ(w.TextDivList[i - 1]->Parent(), l.Other);
                EXPECT_EQ(w.TextDivList[i - 1]->Left(), w.VarLabelList[i]->Left() - 4);
            }
        }
        // The fresh form has no divider yet, so the first one takes the bare name.
        EXPECT_EQ(w.VarDivList[0]->Name(), QStringLiteral("ZeqVerticalDivider"));
        // Captions in another band are not selected; dividers of the drop band are.
        const size_t selected = captions == capLeft ? 3 + 2 + 3 : 3 + 2;
        EXPECT_EQ(l.Host->GetSelections().size(), selected);
    }
}

// Three memo controls (192 wide) dropped in a row at x 20 end at 616, past
// the printable width of 600.
TEST(FastLayout, EveryAnswerToTheWidthQuestion)
{
    // Captions and dividers go to the header as well, so each answer shows its effect in both
    // bands, and each drop asks exactly once.
    for (TKivFastChoice choice : {fcCancel, fcWrap, fcShrink, fcDelete, fcIgnore}) {
        SCOPED_TRACE(int(choice));
        TLayout l;
        for (const char* n : {"A", "B", "C"})
            l.Var(QString::fromLatin1(n), dtypeMemo);
        l.Setup(true, true, capOther);
        const size_t before = l.Page->Labels().size();
        TAnswer answer(choice);
        l.Drop(3, 20, 4);
        EXPECT_EQ(answer.Asked, 1);
        const auto& w = *l.Window;
        switch (choice) {
        // Cancel removes the whole drop from the page.
        case fcCancel:
            EXPECT_TRUE(w.VarLabelList.empty());
            EXPECT_TRUE(w.TextLabelList.empty());
            EXPECT_EQ(l.Page->Labels().size(), before);
            break;
        // Wrap moves the third pair to x 20, 5 pixels under the first row, with its caption
        // following in the header, and leaves no dividers.
        case fcWrap:
            ASSERT_EQ(w.VarLabelList.size(), 3u);
            EXPECT_EQ(PosOf(w.VarLabelList[2]), (TPos{20, w.VarLabelList[0]->Top() + w.VarLabelList[0]->Height() + 5}));
            EXPECT_EQ(PosOf(w.TextLabelList[2]), PosOf(w.VarLabelList[2]));
            EXPECT_TRUE(w.VarDivList.empty());  // no dividers after a wrap
            break;
        case fcShrink: {
            // f = 1 - 16 / 576: each 192 becomes 186.
            ASSERT_EQ(w.VarLabelList.size(), 3u);
            // The lefts are 20, 20 + 186 + 10 = 216 and 216 + 186 + 10 = 412. The first divider
            // sits at 216 − 4 = 212.
            const int lefts[] = {20, 216, 412};
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(w.VarLabelList[i]->Left(), lefts[i]);
                EXPECT_EQ(w.VarLabelList[i]->Width(), 186);
                EXPECT_EQ(w.TextLabelList[i]->Left(), lefts[i]);
            }
            EXPECT_EQ(w.VarDivList.size(), 2u);
            EXPECT_EQ(w.VarDivList[0]->Left(), 212);
            break;
        }
        case fcDelete:
            // Delete drops the pair that does not fit.
            ASSERT_EQ(w.VarLabelList.size(), 2u);
            EXPECT_EQ(w.TextLabelList.size(), 2u);
            EXPECT_EQ(l.Page->Labels().size(), before + 4 + 2);  // two pairs, a divider in each band
            break;
        case fcIgnore:
            ASSERT_EQ(w.VarLabelList.size(), 3u);
            // Ignore leaves the row as laid out, ending at 20 + 3 × 192 + 2 × 10 = 616.
            EXPECT_EQ(Right(w.VarLabelList[2]), 616);
            break;
        }
    }
}

TEST(FastLayout, ShrinkSharesTheExcessAndHoldsAMinimum)
{
    {
        TLayout l;
        for (const char* n : {"A", "B", "C"})
            l.Var(QString::fromLatin1(n), dtypeString);
        l.Setup(true, false, capNone);
        l.Drop(3, 20, 4);
        // The row ends at 20 + 300 + 10 + 200 + 10 + 200 = 740, which is 140 past 600. The factor
        // 1 − 140 / 700 = 0.8 gives widths 240, 160 and 160 at lefts 20, 270 and 440.
        l.Resize({300, 200, 200});
        // Installed after the drop, so only the following ArrangeLabels is counted.
        TAnswer answer(fcShrink);
        l.Window->ArrangeLabels();
        EXPECT_EQ(answer.Asked, 1);
        const int lefts[] = {20, 270, 440}, widths[] = {240, 160, 160};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(l.Window->VarLabelList[i]->Left(), lefts[i]);
            EXPECT_EQ(l.Window->VarLabelList[i]->Width(), widths[i]);
        }
    }
    {
        // A factor below a quarter: half an inch each, the check box unchanged.
        TLayout l;
        l.Var("A", dtypeMemo);
        l.Var("B", dtypeMemo);
        l.Var("C", dtypeBoolean);
        l.Setup(true, false, capNone);
        l.Drop(3, 20, 4);
        auto& list = l.Window->VarLabelList;
        // 12 is the check box's fixed width.
        ASSERT_EQ(list[2]->Width(), 12);
        // Two 2000-pixel controls push the row to 20 + 2000 + 10 + 2000 + 10 + 12 = 4052, so the
        // factor falls below a quarter. Each shrinks to 48 pixels, half an inch at 96 per inch,
        // and the lefts become 20 + 48 + 10 = 78 and 78 + 48 + 10 = 136.
        list[0]->SetBounds(0, 4, 2000, 19);
        list[1]->SetBounds(0, 4, 2000, 19);
        TAnswer answer(fcShrink);
        l.Window->ArrangeLabels();
        EXPECT_EQ(list[0]->Width(), 48);
        EXPECT_EQ(list[1]->Width(), 48);
        EXPECT_EQ(list[2]->Width(), 12);
        EXPECT_EQ(list[1]->Left(), 78);
        EXPECT_EQ(list[2]->Left(), 136);
    }
}

TEST(FastLayout, ShrinkLeavesARowOfCheckBoxesAlone)
{
    TLayout l;
    l.Var("A", dtypeBoolean);
    l.Var("B", dtypeBoolean);
    l.Setup(true, false, capNone);
    TAnswer answer(fcShrink);
    // Two 12-pixel check boxes dropped at 590 end at 590 + 12 + 10 + 12 = 624. The question is
    // asked, yet shrinking keeps their width.
    l.Drop(2, 590, 4);
    EXPECT_EQ(answer.Asked, 1);
    ASSERT_EQ(l.Window->VarLabelList.size(), 2u);
    EXPECT_EQ(l.Window->VarLabelList[0]->Width(), 12);
    EXPECT_EQ(l.Window->VarLabelList[1]->Width(), 12);
}

TEST(FastLayout, WrapStartsANewRowBelowTheFirst)
{
    TLayout l;
    for (const char* n : {"A", "B", "C"})
        l.Var(QString::fromLatin1(n), dtypeString);
    l.Setup(true, false, capNone);
    l.Drop(3, 20, 4);
    // Two 250-pixel controls fit from 20, ending at 530. The third would end at 790, so it starts
    // a new row at x 20, y 4 + 19 + 5 = 28. ArrangeLabels reports the wrap by returning true.
    l.Resize({250, 250, 250});
    TAnswer answer(fcWrap);
    EXPECT_TRUE(l.Window->ArrangeLabels());
    const auto& list = l.Window->VarLabelList;
    EXPECT_EQ(PosOf(list[0]), (TPos{20, 4}));
    EXPECT_EQ(PosOf(list[1]), (TPos{280, 4}));
    EXPECT_EQ(PosOf(list[2]), (TPos{20, 4 + 19 + 5}));
}

TEST(FastLayout, UndoRemovesExactlyTheLastDrop)
{
    TLayout l;
    for (const char* n : {"A", "B", "C"})
        l.Var(QString::fromLatin1(n), dtypeString);
    l.Setup(true, true, capAbove);
    // The first drop is one pair, so it has no divider, and its labels form the baseline.
    l.Drop(1, 20, 4);
    const auto first = l.Page->Labels();
    // Row 0 is cleared so Drop clicks it again and the second drop holds three pairs: 3 controls,
    // 3 captions and 2 dividers.
    l.Window->KivVariableList->SetSelected(0, false);
    l.Window->KivVariableListClick();
    l.Drop(3, 20, 60);
    ASSERT_EQ(l.Window->VarLabelList.size(), 3u);
    ASSERT_EQ(l.Page->Labels().size(), first.size() + 3 + 3 + 2);
    l.Host->ResetModified();
    // SpeedButton1 undoes only the last drop: it restores the label list exactly, clears the
    // window's lists and marks the form modified.
    l.Window->SpeedButton1->Click();
    EXPECT_EQ(l.Page->Labels(), first);
    EXPECT_TRUE(l.Window->VarLabelList.empty() && l.Window->TextLabelList.empty() && l.Window->VarDivList.empty());
    EXPECT_GE(l.Host->ModifiedCount(), 1);
    // Nothing left to undo.
    l.Window->SpeedButton1->Click();
    EXPECT_EQ(l.Page->Labels(), first);
}

TEST(FastLayout, UndoSkipsWhatTheAuthorDeleted)
{
    TLayout l;
    l.Var("A", dtypeString);
    l.Var("B", dtypeString);
    l.Setup(true, false, capOther);
    const size_t before = l.Page->Labels().size();
    l.Drop(2, 20, 4);
    // After the author frees one control and one caption, two of the drop's four labels remain.
    // Undo must remove those two without touching the freed ones.
    l.Window->VarLabelList[0]->Free();
    l.Window->TextLabelList[1]->Free();
    EXPECT_EQ(l.Page->Labels().size(), before + 2);
    l.Window->SpeedButton1->Click();
    EXPECT_EQ(l.Page->Labels().size(), before);
}

TEST(FastLayout, AFreedPageLeavesTheWindowIdle)
{
    TLayout l;
    l.Var("A", dtypeString);
    l.Setup(true, false, capNone);
    l.Drop(1, 20, 4);
    ASSERT_EQ(l.Window->VarLabelList.size(), 1u);
    l.Host.reset();
    // Freeing the form frees the page as well. The window must notice, clear its lists, and let
    // undo and refills run with nothing to act on.
    l.Form->Free();
    // A fresh form keeps the destructor's Free valid.
    l.Form = new TForm(nullptr);
    EXPECT_EQ(l.Window->Page(), nullptr);
    EXPECT_TRUE(l.Window->VarLabelList.empty());
    EXPECT_EQ(l.Window->KivVariableList->Count(), 0);
    l.Window->SpeedButton1->Click();
    l.Window->FillComboBoxes();
    EXPECT_EQ(l.Window->TextBand->Count(), 1);
}

} // namespace
