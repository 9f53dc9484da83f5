// Fast label placement: dropped variables become formatted controls of the
// designed form, laid out in a row or a column from the drop point, with
// captions and dividers; a row past the printable width asks what to do; the
// last drop can be undone.
#include "designer/KivDrop.h"
#include "platform/data/MemDataSet.h"
#include "platform/design/DesignHost.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <QListWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>

namespace {

using namespace kiv;

// Deleter that releases a component through Free, so a std::unique_ptr can own a window or form
// that was made without an owner.
struct Freer {
    void operator()(TComponent* c) const
    {
        if (c)
            c->Free();
    }
};
template <typename T> using Owned = std::unique_ptr<T, Freer>;

// Answers the width question for the life of the object and counts the asks.
struct TAnswer {
    // The hook captures this, so the object must outlive every drop that can ask. Choice is read
    // at each ask, so assigning it after the hook is installed still takes effect.
    explicit TAnswer(TKivFastChoice choice)
    {
        KivDropFastAsk = [this] {
            ++Asked;
            return Choice;
        };
        Choice = choice;
    }
    // Clearing the hook stops later drops from calling into a destroyed object.
    ~TAnswer() { KivDropFastAsk = nullptr; }
    TKivFastChoice Choice;
    int Asked = 0;
};

// A designed form with a report, its page (printable width 600 pixels at 96
// pixels per inch) and main bands, a form designer and the fast label window.
struct TDropFixture {
    // The margins leave 7.25 − 0.5 − 0.5 = 6.25 printable inches, which is 600 pixels at 96 per
    // inch. The form is put in design state, so the dropped controls are expected to carry
    // csDesigning.
    TDropFixture()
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
        // The designer is attached to the form so a drop's selection and modification count can be
        // checked.
        Host = std::make_unique<TDesignHost>(Form);
        // Made without an owner, so Owned frees it.
        Window.reset(new TKivDropLabels(nullptr));
        Window->SetPage(Page);
    }
    ~TDropFixture()
    {
        Window.reset();
        Host.reset();
        Form->Free();
    }
    // The variable is owned by the form and parented to the page, so it joins the page's variable
    // list in creation order. Passing dtypeUnknown leaves the data type as the variable kind sets
    // it, which is how total, database and system variables are made here.
    template <typename T> T* Var(const QString& name, TZeqDataTypes type = dtypeUnknown)
    {
        auto v = new T(Form);
        v->SetName(name);
        v->SetParent(Page);
        if (type != dtypeUnknown)
            v->SetDataType(type);
        return v;
    }
    // Selects the rows of the "All" list in the order given and drops them.
    void Drop(std::initializer_list<int> rows, TZeqBand* band, int x, int y)
    {
        // Refilling first makes the rows match the variables made so far. Each row is selected and
        // clicked on its own, so SelectedList records the order of the clicks.
        Window->FillComboBoxes();
        for (int row : rows) {
            Window->KivVariableList->SetSelected(row, true);
            Window->KivVariableListClick();
        }
        Window->DropLabels(band, x, y);
    }
    void ChooseTextBand(TZeqBand* band)
    {
        Window->FillComboBoxes();
        // Item 0 of TextBand is the "No Text Label" entry, so a null band turns captions off. Any
        // other band is found by its name.
        Window->TextBand->SetItemIndex(band ? Window->TextBand->Items().indexOf(band->Name()) : 0);
    }
    // Font heights can be negative, hence abs. A plain control is expected to be this tall, e.g. a
    // font height of −13 gives 13 + 6 = 19.
    int BandFontHeight(TZeqBand* band) const { return std::abs(band->Font().Height()) + 6; }
    size_t LabelCount() const { return Page->Labels().size(); }

    TForm* Form = nullptr;
    TZeqPage* Page = nullptr;
    TZeqBand* Detail = nullptr;
    std::unique_ptr<TDesignHost> Host;
    Owned<TKivDropLabels> Window;
};

// A column is chosen so the eight controls never run past the printable width.
TEST(FastLabels, EachVariableKindGetsItsControlFormatAndSize)
{
    TDropFixture f;
    // Rows of the All list follow creation order, Text at 0 through Sum at 7, and the table below
    // is indexed the same way.
    auto text = f.Var<TZeqExprVar>("Text", dtypeString);
    auto amount = f.Var<TZeqExprVar>("Amount", dtypeFloat);
    f.Var<TZeqExprVar>("Count", dtypeInteger);
    f.Var<TZeqExprVar>("Stamp", dtypeDateTime);
    f.Var<TZeqExprVar>("Notes", dtypeMemo);
    f.Var<TZeqExprVar>("Paid", dtypeBoolean);
    f.Var<TZeqExprVar>("Photo", dtypeGraphic);
    auto sum = f.Var<TZeqTotalvar>("Sum");
    // Sum totals Amount, and its control is expected to get the same two-digit number format.
    sum->SetVariable(amount);
    (void)text;
    TAnswer answer(fcIgnore);
    f.Window->sbVert->Click();
    f.Drop({0, 1, 2, 3, 4, 5, 6, 7}, f.Detail, 10, 4);
    ASSERT_EQ(f.Window->VarLabelList.size(), 8u);
    EXPECT_EQ(answer.Asked, 0);  // a column never asks

    // Expected result for each dropped control. 192 and 96 pixels are two inches and one inch at
    // 96 pixels per inch; 12 is the check box size.
    struct Case {
        const char* cls;
        TFloatFormat floatFormat;
        int digits;
        const char* displayFormat;
        TZeqHorizontalAlign align;
        bool wrap;
        int width;   // 0: not fixed by the kind
        int height;  // 0: the band's font height + 6
    };
    const Case cases[] = {
        {"TZeqvarlabel", ffGeneral, 0, "", laLeft, false, 0, 0},
        {"TZeqvarlabel", ffNumber, 2, "", laRight, false, 0, 0},
        {"TZeqvarlabel", ffNumber, 0, "", laRight, false, 0, 0},
        {"TZeqvarlabel", ffGeneral, 0, "ddddd", laLeft, false, 0, 0},
        {"TZeqvarlabel", ffGeneral, 0, "", laLeft, true, 192, 0},
        {"TZeqCheckLabel", ffGeneral, 0, "", laLeft, false, 12, 12},
        {"TZeqImageLabel", ffGeneral, 0, "", laLeft, false, 96, 96},
        {"TZeqTotalvarLabel", ffNumber, 2, "", laRight, false, 96, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Rows were clicked 0 to 7, so control i belongs to variable i.
        TZeqLabel* l = f.Window->VarLabelList[i];
        EXPECT_EQ(l->ClassName(), QString::fromLatin1(c.cls));
        EXPECT_EQ(l->AlignHorizontal(), c.align);
        EXPECT_EQ(l->Height(), c.height ? c.height : f.BandFontHeight(f.Detail));
        if (c.width) {
            EXPECT_EQ(l->Width(), c.width);
        }
        // Controls that are var labels also have their format, wrapping and variable checked.
        // Wrapping and stretching are expected to go together.
        if (auto v = dynamic_cast<TZeqvarlabel*>(l)) {
            EXPECT_EQ(v->DataFormat().FloatFormat(), c.floatFormat);
            EXPECT_EQ(v->DataFormat().Digits(), c.digits);
            EXPECT_EQ(v->DataFormat().DisplayFormat(), QString::fromLatin1(c.displayFormat));
            EXPECT_EQ(v->WrapText(), c.wrap);
            EXPECT_EQ(v->Stretch(), c.wrap);
            EXPECT_EQ(v->Variable(), f.Page->VarList()[i]);
        }
        if (auto t = dynamic_cast<TZeqTotalvarLabel*>(l)) {
            EXPECT_EQ(t->TotalVariable(), sum);
            EXPECT_EQ(t->DataFormat().FloatFormat(), c.floatFormat);
            EXPECT_EQ(t->DataFormat().Digits(), c.digits);
        }
    }
    // The check box gets a single border, and the image control is bound to Photo at row 6.
    auto check = dynamic_cast<TZeqCheckLabel*>(f.Window->VarLabelList[5]);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->BorderType(), btSingle);
    EXPECT_EQ(dynamic_cast<TZeqImageLabel*>(f.Window->VarLabelList[6])->Variable(), f.Page->VarList()[6]);
}

TEST(FastLabels, ControlsAreNamedOwnedParentedSelectedAndTheFormModified)
{
    TDropFixture f;
    f.Var<TZeqExprVar>("First", dtypeString);
    f.Var<TZeqExprVar>("Second", dtypeString);
    // An existing control already holds the base name, so the dropped ones must take the numbered
    // names 1 and 2.
    auto existing = new TZeqvarlabel(f.Form);
    existing->SetName(QStringLiteral("Zeqvarlabel"));
    existing->SetParent(f.Detail);
    // Counting starts here, so only the drop's own changes show.
    f.Host->ResetModified();

    // Rows are clicked 1 then 0, so the first control belongs to Second.
    f.Drop({1, 0}, f.Detail, 10, 4);
    const auto& made = f.Window->VarLabelList;
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->Name(), QStringLiteral("Zeqvarlabel1"));
    EXPECT_EQ(made[1]->Name(), QStringLiteral("Zeqvarlabel2"));
    // In selection order: the second row first.
    EXPECT_EQ(dynamic_cast<TZeqvarlabel*>(made[0])->Variable()->Name(), QStringLiteral("Second"));
    for (TZeqLabel* l : made) {
        EXPECT_EQ(l->Owner(), f.Form);
        EXPECT_EQ(l->Parent(), f.Detail);
        EXPECT_TRUE(l->HasState(csDesigning));
    }
    // The designer's selection becomes exactly the new controls, in drop order.
    EXPECT_EQ(f.Host->GetSelections(), (std::vector<TPersistent*>{made[0], made[1]}));
    EXPECT_GE(f.Host->ModifiedCount(), 1);
}

// With no row clicked, the drop creates nothing and does not mark the form modified.
TEST(FastLabels, NothingSelectedDropsNothing)
{
    TDropFixture f;
    f.Var<TZeqExprVar>("First", dtypeString);
    f.Window->FillComboBoxes();
    f.Host->ResetModified();
    const size_t before = f.LabelCount();
    f.Window->DropLabels(f.Detail, 10, 10);
    EXPECT_EQ(f.LabelCount(), before);
    EXPECT_EQ(f.Host->ModifiedCount(), 0);
}

// The window's page belongs to f, so a band of the other form is refused and no control is
// recorded.
TEST(FastLabels, ABandOfAnotherFormTakesNoControls)
{
    TDropFixture f;
    TDropFixture other;
    f.Var<TZeqExprVar>("First", dtypeString);
    const size_t before = other.LabelCount();
    f.Drop({0}, other.Detail, 10, 10);
    EXPECT_EQ(other.LabelCount(), before);
    EXPECT_TRUE(f.Window->VarLabelList.empty());
}

TEST(FastLabels, SelectionOrderFollowsTheClicks)
{
    TDropFixture f;
    for (const char* n : {"A", "B", "C", "D"})
        f.Var<TZeqExprVar>(QString::fromLatin1(n), dtypeString);
    f.Window->FillComboBoxes();
    auto& list = *f.Window->KivVariableList;
    auto click = [&](int row, bool on) {
        list.SetSelected(row, on);
        f.Window->KivVariableListClick();
    };
    // Clicking rows 2, 0 and 3 and then clearing 0 leaves the row indices "2" and "3" in click
    // order. A cleared row drops out without reordering the rest.
    click(2, true);
    click(0, true);
    click(3, true);
    click(0, false);
    ASSERT_EQ(f.Window->SelectedList.Count(), 2);
    EXPECT_EQ(f.Window->SelectedList.Strings(0), QStringLiteral("2"));
    EXPECT_EQ(f.Window->SelectedList.Strings(1), QStringLiteral("3"));
    // Clearing every row followed by a single click empties the selection.
    for (int i = 0; i < list.Count(); ++i)
        list.SetSelected(i, false);
    f.Window->KivVariableListClick();
    EXPECT_EQ(f.Window->SelectedList.Count(), 0);
}

TEST(FastLabels, CategoriesFillTheList)
{
    TDropFixture f;
    auto data = new TMemDataSet(f.Form);
    data->SetName(QStringLiteral("Orders"));
    data->LoadFromCSV(QStringLiteral("Name:String(20),Qty:Integer\nAnn,3\n"));
    auto source = new TDataSource(f.Form);
    source->SetName(QStringLiteral("OrdersSource"));
    source->SetDataSet(data);
    auto expr = f.Var<TZeqExprVar>("Expr", dtypeString);
    auto manual = f.Var<TZeqDBVar>("Manual");
    manual->SetDataSource(source);
    manual->SetDataField(QStringLiteral("Name"));
    auto total = f.Var<TZeqTotalvar>("Total");
    auto when = f.Var<TZeqDateTimeVar>("When");
    auto pageNo = f.Var<TZeqPageVar>("PageNo");
    (void)expr, (void)total, (void)when, (void)pageNo;

    // Items are All, Expression, Total, System and Manual DB. All lists every variable in creation
    // order, and both the date-time and the page variable fall under System.
    f.Window->FillComboBoxes();
    ASSERT_GE(f.Window->VariableSelection->Count(), 5);
    EXPECT_EQ(f.Window->VariableSelection->Items().mid(0, 5),
              (QStringList{"All", "Expression", "Total", "System", "Manual DB"}));
    EXPECT_EQ(f.Window->TextBand->Items().at(0), QStringLiteral("No Text Label"));
    // TextBand lists every band of the page after the "No Text Label" entry.
    EXPECT_EQ(f.Window->TextBand->Count(), int(f.Page->Bands().size()) + 1);

    const QStringList expected[] = {
        {"Expr", "Manual", "Total", "When", "PageNo"}, {"Expr"}, {"Total"}, {"When", "PageNo"}, {"Manual"}};
    for (int category = 0; category < 5; ++category) {
        SCOPED_TRACE(category);
        // Choosing a category refills the variable list with that category's rows.
        f.Window->VariableSelection->Choose(category);
        QStringList rows;
        for (int i = 0; i < f.Window->KivVariableList->Count(); ++i)
            rows << f.Window->KivVariableList->Items(i);
        EXPECT_EQ(rows, expected[category]);
        // The list is at least as high as its rows need, and shows them all.
        EXPECT_GE(f.Window->KivVariableList->Height(), rows.size() * 13 / 3 + 13);
        EXPECT_GE(f.Window->KivVariableList->PageRows(), f.Window->KivVariableList->Count());
    }
    // A choice stays over a refill while it is still there.
    f.Window->FillComboBoxes();
    EXPECT_EQ(f.Window->VariableSelection->ItemIndex(), 4);
}

TEST(FastLabels, DatabaseFieldsFormatTheirControlsAndCaptions)
{
    TDropFixture f;
    auto data = new TMemDataSet(f.Form);
    data->SetName(QStringLiteral("Orders"));
    data->LoadFromCSV(QStringLiteral("Name:String(20),Price:Currency,Qty:Integer,Notes:Memo,Born:Date,Flag:Boolean\n"
                                     "Ann,1.5,3,note,2020-01-02,true\n"));
    // Only Name and Born get persistent fields, which carry a display label, edit mask, display
    // width and display format. The other fields exist only as definitions.
    data->FieldDefs().Update();
    TField* name = data->FieldDefs().Find(QStringLiteral("Name")).CreateField(f.Form);
    name->SetDisplayLabel(QStringLiteral("Customer"));
    name->SetEditMask(QStringLiteral(">aaa"));
    name->SetDisplayWidth(20);
    TField* born = data->FieldDefs().Find(QStringLiteral("Born")).CreateField(f.Form);
    born->SetDisplayFormat(QStringLiteral("dd.mm.yyyy"));
    auto source = new TDataSource(f.Form);
    source->SetName(QStringLiteral("OrdersSource"));
    source->SetDataSet(data);
    // The last variable names a field the data set does not have.
    for (const char* field : {"Name", "Price", "Qty", "Notes", "Born", "Flag", "Missing"}) {
        auto v = f.Var<TZeqDBVar>(QStringLiteral("V") + QString::fromLatin1(field));
        v->SetDataSource(source);
        v->SetDataField(QString::fromLatin1(field));
    }
    // Counted before the drop so the test can show that fields made while reading types are freed
    // afterwards.
    const int persistent = data->FieldCount();
    f.Window->sbVert->Click();
    // Captions go into the drop band, one per control.
    f.ChooseTextBand(f.Detail);
    f.Drop({0, 1, 2, 3, 4, 5, 6}, f.Detail, 100, 4);
    const auto& c = f.Window->VarLabelList;
    const auto& t = f.Window->TextLabelList;
    ASSERT_EQ(c.size(), 7u);
    ASSERT_EQ(t.size(), 7u);
    // Fields made for reading are freed again.
    EXPECT_EQ(data->FieldCount(), persistent);

    auto var = [&](size_t i) { return dynamic_cast<TZeqvarlabel*>(c[i]); };
    // Index 5 is left out because the Boolean field gets a check label, not a var label.
    ASSERT_TRUE(var(0) && var(1) && var(2) && var(3) && var(4) && var(6));
    // The edit mask of Name becomes the display format.
    EXPECT_EQ(var(0)->DataFormat().DisplayFormat(), QStringLiteral(">aaa"));
    EXPECT_EQ(var(0)->AlignHorizontal(), laLeft);
    EXPECT_EQ(var(1)->DataFormat().FloatFormat(), ffCurrency);
    EXPECT_TRUE(var(1)->DataFormat().UseCurrencyDecimals());
    EXPECT_EQ(var(1)->DataFormat().Width(), 15);
    EXPECT_EQ(var(1)->AlignHorizontal(), laRight);
    EXPECT_EQ(var(2)->AlignHorizontal(), laRight);
    EXPECT_TRUE(var(3)->WrapText() && var(3)->Stretch());
    EXPECT_EQ(var(3)->Width(), 192);
    EXPECT_EQ(var(4)->DataFormat().DisplayFormat(), QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(c[5]->ClassName(), QStringLiteral("TZeqCheckLabel"));
    EXPECT_EQ(c[5]->Width(), 12);
    // Widths follow the fields' display widths (20 and 10 characters).
    EXPECT_EQ(var(0)->Width(), 2 * var(2)->Width());
    EXPECT_GT(var(2)->Width(), 0);
    // A field the data set does not have leaves the control unformatted.
    EXPECT_EQ(var(6)->DataFormat().DisplayFormat(), QString());
    EXPECT_EQ(var(6)->AlignHorizontal(), laLeft);

    // A caption uses the field's display label when it is set and the field name otherwise. For a
    // missing field it is the variable's DataField.
    EXPECT_EQ(t[0]->Caption(), QStringLiteral("Customer"));
    EXPECT_EQ(t[2]->Caption(), QStringLiteral("Qty"));
    EXPECT_EQ(t[6]->Caption(), QStringLiteral("Missing"));
}

TEST(FastLabels, AHugeDisplayWidthIsHeldToACoordinate)
{
    TDropFixture f;
    auto data = new TMemDataSet(f.Form);
    data->SetName(QStringLiteral("Orders"));
    data->LoadFromCSV(QStringLiteral("Name:String(20)\nAnn\n"));
    data->FieldDefs().Update();
    TField* name = data->FieldDefs().Find(QStringLiteral("Name")).CreateField(f.Form);
    // The control's width is expected to be clamped to 32767, the largest signed 16-bit value.
    name->SetDisplayWidth(2000000000);
    auto source = new TDataSource(f.Form);
    source->SetName(QStringLiteral("OrdersSource"));
    source->SetDataSet(data);
    auto v = f.Var<TZeqDBVar>(QStringLiteral("VName"));
    v->SetDataSource(source);
    v->SetDataField(QStringLiteral("Name"));
    f.Drop({0}, f.Detail, 0, 0);
    ASSERT_EQ(f.Window->VarLabelList.size(), 1u);
    EXPECT_EQ(f.Window->VarLabelList[0]->Width(), 32767);
}

TEST(FastLabels, OpenedForAPageTheListTakesAPersonsSelection)
{
    TDropFixture f;
    f.Var<TZeqExprVar>("First", dtypeString);
    f.Var<TZeqExprVar>("Second", dtypeString);
    TKivDropLabels* window = nullptr;
    // With a null pointer the window is created, owned by the application, and written back
    // through the reference.
    KivShowDropLabels(window, f.Page);
    ASSERT_TRUE(window);
    Owned<TKivDropLabels> owned(window);
    EXPECT_EQ(window->Owner(), &Application());
    EXPECT_EQ(window->Caption(), QStringLiteral("FAST Label Utility"));
    // Drops are accepted only when their source is the window's own list.
    EXPECT_TRUE(KivDropAccepts(window, window->KivVariableList));
    EXPECT_FALSE(KivDropAccepts(window, f.Detail));
    // The same window is shown again.
    TKivDropLabels* again = window;
    EXPECT_EQ(KivShowDropLabels(again, f.Page), window);

    QWidget* list = window->KivVariableList->Widget();
    ASSERT_TRUE(list);
    ASSERT_EQ(window->KivVariableList->Count(), 2);
    // Pressing the middle of row 1 goes through the list widget, as a mouse click would, and must
    // record row 1 in SelectedList.
    const TRect row = window->KivVariableList->ItemRect(1);
    const QPointF at((row.Left + row.Right) / 2, (row.Top + row.Bottom) / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, list->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(list, &press);
    ASSERT_EQ(window->SelectedList.Count(), 1);
    EXPECT_EQ(window->SelectedList.Strings(0), QStringLiteral("1"));
    // A drop whose source is not the list is refused and places nothing. Coming from the list, it
    // places Second at the band's origin.
    EXPECT_FALSE(KivDropOnBand(window, f.Detail, f.Detail, 0, 0));
    EXPECT_TRUE(KivDropOnBand(window, window->KivVariableList, f.Detail, 0, 0));
    ASSERT_EQ(window->VarLabelList.size(), 1u);
    EXPECT_EQ(dynamic_cast<TZeqvarlabel*>(window->VarLabelList[0])->Variable()->Name(), QStringLiteral("Second"));
}

TEST(FastLabels, TheOverlaysHooksReachTheWindow)
{
    TDropFixture f;
    f.Var<TZeqExprVar>("First", dtypeString);
    // These functions take the window as a plain TForm. The window made here is owned by the
    // application, like the shown one.
    Owned<TForm> form(KivDropLabelsCreate(f.Page));
    ASSERT_TRUE(dynamic_cast<TKivDropLabels*>(form.get()));
    EXPECT_EQ(form->Owner(), &Application());
    KivDropLabelsFillComboBoxes(form.get());
    auto window = static_cast<TKivDropLabels*>(form.get());
    EXPECT_EQ(window->KivVariableList->Count(), 1);
    EXPECT_EQ(KivDropLabelsSList(form.get()), window->KivVariableList);
    window->KivVariableList->SetSelected(0, true);
    window->KivVariableListClick();
    KivDropLabelsDrop(form.get(), f.Detail, 5, 5);
    EXPECT_EQ(window->VarLabelList.size(), 1u);
    // Another form is left alone.
    Owned<TForm> other(new TForm(nullptr));
    // KivDropLabelsSList gives null for a form that is not such a window. The drop call after it
    // is run only to show that it returns.
    EXPECT_EQ(KivDropLabelsSList(other.get()), nullptr);
    KivDropLabelsDrop(other.get(), f.Detail, 5, 5);
}

// SpeedButton2 adds a list column and SpeedButton3 removes one. Twelve clicks each way reach both
// limits, 10 and 2.
TEST(FastLabels, ColumnsStayBetweenTwoAndTen)
{
    TDropFixture f;
    for (int i = 0; i < 12; ++i)
        f.Window->SpeedButton2->Click();
    EXPECT_EQ(f.Window->KivVariableList->Columns(), 10);
    for (int i = 0; i < 12; ++i)
        f.Window->SpeedButton3->Click();
    EXPECT_EQ(f.Window->KivVariableList->Columns(), 2);
}

} // namespace
