// The data control centre: its lists show the page's guides and variables,
// its commands make, change and destroy components of the designed form.
#include "DDataFixture.h"
#include "designer/ZeqVHelp.h"
#include "platform/gdi/Gdi.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

using namespace ddatatest;

namespace {

// The shared refusal text for undefining fields, deleting a guide and deleting from a list when an
// ancestor component is involved.
const QString kAncestorDelete =
    QStringLiteral("Selection contains a component introduced in an ancestor form which cannot be deleted");

// Two guides: Orders (automatic creation on) and Items (off, one field defined).
struct TTwoGuides : TDCFixture {
    // AddSource registers both sources in the page's FullDSList and FullDSNames, which the
    // centre's grid lists. Orders is created with automatic creation on, Items with it off.
    TTwoGuides()
    {
        Orders = AddSource(QStringLiteral("Orders"), {QStringLiteral("CustNo"), QStringLiteral("Total")});
        Items = AddSource(QStringLiteral("Items"), {QStringLiteral("PartNo"), QStringLiteral("Qty"), QStringLiteral("Price")});
        OrdersGuide = AddGuide(Orders);
        ItemsGuide = AddGuide(Items, false);
        // UpdateVars makes the Orders guide's automatic variables; AddDbVar then defines only Qty
        // for Items, leaving PartNo and Price undefined.
        DC->UpdateVars();
        DC->AddDbVar(ItemsGuide, QStringLiteral("Qty"));
        // Resetting here keeps the setup's changes out of every test's ModifiedCount.
        Host->ResetModified();
    }
    TDataSource *Orders, *Items;
    TZeqDataSourceGuide *OrdersGuide, *ItemsGuide;
};

// A float expression variable on the page with the expression id. A nullptr level is allowed and
// is listed as "Fill in UpdateLevel.".
TZeqExprVar* AddExpr(TDCFixture& t, const QString& name, TZeqLevel* level)
{
    auto v = new TZeqExprVar(t.F.Form);
    v->SetName(name);
    v->SetParent(t.Page());
    v->SetId(vidExprVar);
    v->SetDataType(dtypeFloat);
    v->SetUpdateLevel(level);
    return v;
}

} // namespace

TEST(DataCentre, ListsShowGuidesAndVariablesOfThePage)
{
    TTwoGuides t;
    // A guide whose data source the form designer does not list gets no row.
    auto hidden = new TMemDataSet(t.F.Form);
    hidden->SetName(QStringLiteral("Hidden"));
    auto hiddenSource = new TDataSource(t.F.Form);
    hiddenSource->SetName(QStringLiteral("HiddenSource"));
    hiddenSource->SetDataSet(hidden);
    t.AddGuide(hiddenSource);

    TZeqLevel* detail = t.F.Detail->UpdateLevel();
    TZeqExprVar* named = AddExpr(t, QStringLiteral("Amount"), detail);
    named->OnGetData.SetHandlerName(QStringLiteral("AmountGetData"));
    TZeqExprVar* loose = AddExpr(t, QStringLiteral("Loose"), nullptr);
    auto total = new TZeqTotalvar(t.F.Form);
    total->SetName(QStringLiteral("SumAmount"));
    total->SetParent(t.Page());
    total->SetUpdateLevel(t.F.Foot->UpdateLevel());
    // The total updates at the footer level while Amount updates at the detail level, so
    // LevelMatch is false.
    total->SetVariable(named);  // another level than its variable: marked
    auto quiet = new TZeqTotalvar(t.F.Form);
    quiet->SetName(QStringLiteral("SumLoose"));
    quiet->SetParent(t.Page());
    quiet->SetUpdateLevel(t.F.Foot->UpdateLevel());
    // Loose has no level to compare, so this total's LevelMatch stays true.
    quiet->SetVariable(loose);  // its variable has no level: no mark
    // A manual DB variable with neither data source nor field; its row shows the fill-in hints.
    auto manual = new TZeqDBVar(t.F.Form);
    manual->SetName(QStringLiteral("Manual"));
    manual->SetParent(t.Page());

    // SelectGuideRow refreshes the lists, sets the grid row whose DataSourceName matches, then
    // runs the row click.
    t.SelectGuideRow(QStringLiteral("OrdersSource"));
    ASSERT_EQ(t.DC->DsgList.size(), 2u);
    EXPECT_EQ(t.DC->DsgList[0].DataSourceName, QStringLiteral("OrdersSource"));
    EXPECT_TRUE(t.DC->DsgList[0].CreateVariables);
    EXPECT_EQ(t.DC->DsgList[0].UpdateLevelName, detail->Name());
    EXPECT_FALSE(t.DC->DsgList[1].CreateVariables);
    EXPECT_EQ(t.DC->DataSourceList->Cell(1, 1), QStringLiteral("ItemsSource"));
    // Automatic creation on: every field is a variable.
    EXPECT_EQ(t.DC->clist->Items(), QStringList({"CustNo", "Total"}));
    EXPECT_TRUE(t.DC->flist->Items().isEmpty());
    // Clicking a grid row also selects that guide in the design host.
    EXPECT_EQ(t.Host->GetSelections(), (std::vector<TPersistent*>{t.OrdersGuide}));

    t.SelectGuideRow(QStringLiteral("ItemsSource"));
    // For Items, only Qty is defined; the undefined fields keep their field order, PartNo then
    // Price.
    EXPECT_EQ(t.DC->clist->Items(), QStringList({"Qty"}));
    EXPECT_EQ(t.DC->flist->Items(), QStringList({"PartNo", "Price"}));

    ASSERT_EQ(t.DC->ExprList.size(), 2u);
    EXPECT_EQ(t.DC->ExprList[0].ExprEventName, QStringLiteral("AmountGetData"));
    EXPECT_EQ(t.DC->ExprList[0].ExprTypeName, QStringLiteral("Float"));
    EXPECT_TRUE(t.DC->ExprList[0].Used);
    // A variable with no OnGetData handler name and no level shows hint texts instead.
    EXPECT_EQ(t.DC->ExprList[1].ExprEventName, QStringLiteral("Fill in OnGetData event."));
    EXPECT_EQ(t.DC->ExprList[1].ExprLevelName, QStringLiteral("Fill in UpdateLevel."));
    ASSERT_EQ(t.DC->TotalList.size(), 2u);
    EXPECT_FALSE(t.DC->TotalList[0].LevelMatch);
    EXPECT_EQ(t.DC->TotalList[0].TotalVarName, QStringLiteral("Amount"));
    EXPECT_TRUE(t.DC->TotalList[1].LevelMatch);
    // The fixture's own NameVar comes first.
    ASSERT_EQ(t.DC->DBList.size(), 2u);
    EXPECT_EQ(t.DC->DBList[1].DBName, QStringLiteral("Manual"));
    EXPECT_EQ(t.DC->DBList[1].DataSourceName, QStringLiteral("Fill in DataSource."));
    EXPECT_EQ(t.DC->DBList[1].DataField, QStringLiteral("Fill in Field."));
    EXPECT_EQ(t.DC->TotalVarList->Items(), QStringList({"SumAmount", "SumLoose"}));
}

TEST(DataCentre, DefineAndUndefineFieldsOfAGuide)
{
    TTwoGuides t;
    t.SelectGuideRow(QStringLiteral("ItemsSource"));
    // ListDragOver and ListDragDrop take the target list first and the source list second.
    // Dropping fields on clist defines them.
    TDCFixture::Select(t.DC->flist, {QStringLiteral("PartNo"), QStringLiteral("Price")});
    EXPECT_TRUE(t.DC->ListDragOver(t.DC->clist, t.DC->flist));
    t.DC->ListDragDrop(t.DC->clist, t.DC->flist);
    // New variables are appended after Qty. Each is named with the fields' names between items and
    // Var, so Price gives itemsPriceVar.
    EXPECT_EQ(t.AutoNames(t.ItemsGuide), QStringList({"itemsQtyVar", "itemsPartNoVar", "itemsPriceVar"}));
    EXPECT_EQ(t.DC->clist->Items(), QStringList({"Qty", "PartNo", "Price"}));
    EXPECT_TRUE(t.DC->flist->Items().isEmpty());
    EXPECT_GE(t.Host->ModifiedCount(), 1);

    TDCFixture::Select(t.DC->clist, {QStringLiteral("Qty")});
    // OnPopup is run before Enabled is read, because the popup handler decides which items are
    // enabled for the current selection.
    t.DC->clistPopup->OnPopup(t.DC->clistPopup);
    ASSERT_TRUE(t.DC->MenuItem(QStringLiteral("Delete1"))->Enabled());
    t.DC->MenuItem(QStringLiteral("Delete1"))->Click();
    // Deleting destroys the variable component, and its field moves back to flist.
    EXPECT_EQ(t.F.Form->FindComponent(QStringLiteral("itemsQtyVar")), nullptr);
    EXPECT_EQ(t.DC->flist->Items(), QStringList({"Qty"}));

    // A guide that creates its variables refuses the drag back and the menu.
    t.SelectGuideRow(QStringLiteral("OrdersSource"));
    TDCFixture::Select(t.DC->clist, {QStringLiteral("CustNo")});
    // For a guide with automatic creation on, dragging back to flist is refused and Delete1 is
    // disabled.
    EXPECT_FALSE(t.DC->ListDragOver(t.DC->flist, t.DC->clist));
    t.DC->clistPopup->OnPopup(t.DC->clistPopup);
    EXPECT_FALSE(t.DC->MenuItem(QStringLiteral("Delete1"))->Enabled());
}

TEST(DataCentre, GuideFromAnAncestorIsNeverChanged)
{
    TDCFixture t;
    TDataSource* source = t.AddSource(QStringLiteral("Base"), {QStringLiteral("A"), QStringLiteral("B")});
    // The guide carries csAncestor from its constructor; AddDbVar then gives it the single
    // variable baseAVar.
    auto guide = t.AddGuide<TAncestorGuide>(source, true);
    t.DC->AddDbVar(guide, QStringLiteral("A"));
    t.SelectGuideRow(QStringLiteral("BaseSource"));

    struct Case {
        const char* Command;
        std::function<void()> Run;
        QString Message;
    };
    // Each command must raise exactly one message and leave the guide's variables and parent
    // untouched. Defining fields has its own text; undefining and deleting the guide share
    // kAncestorDelete.
    const Case cases[] = {
        {"define",
         [&] {
             TDCFixture::Select(t.DC->flist, {QStringLiteral("B")});
             t.DC->FListDefine();
         },
         QStringLiteral("Selection contains a component introduced in an ancestor form.  Define fields there.")},
        {"undefine",
         [&] {
             TDCFixture::Select(t.DC->clist, {QStringLiteral("A")});
             t.DC->CListDelete();
         },
         kAncestorDelete},
        {"delete guide", [&] { t.DC->DeleteDsgItemClick(); }, kAncestorDelete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command);
        t.Messages.clear();
        c.Run();
        EXPECT_EQ(t.Messages, QStringList({c.Message}));
        EXPECT_EQ(t.AutoNames(guide), QStringList({"baseAVar"}));
        EXPECT_EQ(guide->Parent(), t.Page());
    }
    // The check box and Optimize pass it over silently.
    t.Messages.clear();
    t.Captions.clear();
    // Painting the grid into a recording DC gives each row its CheckRect, so the click below can
    // be aimed one pixel inside the box.
    HDC dc = CreateRecordingDC(TDeviceInfo{});
    t.DC->DataSourceList->PaintTo(dc);
    DeleteDC(dc);
    t.DC->DataSourceListMouseUp(t.DC->DsgList[0].CheckRect.Left + 1, t.DC->DsgList[0].CheckRect.Top + 1);
    EXPECT_TRUE(guide->CreateVariables());
    // With the default Yes reply, Optimize only asks its confirmation and shows no other message,
    // and the ancestor guide keeps both its creation flag and its variable.
    t.DC->Optimize();
    EXPECT_EQ(t.Captions, QStringList({"Confirm Optimize?"}));
    EXPECT_TRUE(guide->CreateVariables());
    EXPECT_TRUE(t.AutoNames(guide).contains(QStringLiteral("baseAVar")));
}

TEST(DataCentre, AddedVariablesAreNamedOwnedAndSelected)
{
    TTwoGuides t;
    t.SelectGuideRow(QStringLiteral("OrdersSource"));
    TMenuItem* add = t.DC->MenuItem(QStringLiteral("ExprAdd"));
    ASSERT_TRUE(add);
    // The ExprAdd submenu has one item per data type; item 8 makes a Currency variable and item 0
    // a String one.
    ASSERT_EQ(add->Count(), 9);
    add->Items(8)->Click();  // Currency
    add->Items(0)->Click();  // String
    // The second addition gets the next free name, ExprVar1. It becomes the only selection in the
    // host and in ExprVarList, and takes the selected guide's update level.
    auto first = dynamic_cast<TZeqExprVar*>(t.F.Form->FindComponent(QStringLiteral("ExprVar")));
    auto second = dynamic_cast<TZeqExprVar*>(t.F.Form->FindComponent(QStringLiteral("ExprVar1")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->DataType(), dtypeCurrency);
    EXPECT_EQ(second->DataType(), dtypeString);
    EXPECT_EQ(second->Id(), vidExprVar);
    EXPECT_EQ(second->Parent(), t.Page());
    EXPECT_EQ(second->UpdateLevel(), t.F.Detail->UpdateLevel());
    EXPECT_EQ(t.Host->GetSelections(), (std::vector<TPersistent*>{second}));
    EXPECT_EQ(t.DC->ExprVarList->SelectedItems(), QStringList({"ExprVar1"}));

    // Three variables dropped on the totals: three totals, the new rows selected.
    auto existing = new TZeqTotalvar(t.F.Form);
    existing->SetName(QStringLiteral("TotalOfExprVar"));
    existing->SetParent(t.Page());
    t.DC->RefreshLists();
    t.DC->ExprVarList->SelectAll();
    t.DC->AddTotal(t.DC->ExprVarList);
    TDCFixture::Select(t.DC->clist, {QStringLiteral("Total")});
    // Dropping the field Total onto the totals list makes TotalOfTotal over the guide's automatic
    // variable, at the guide's level. Only the latest drop's new row is selected.
    t.DC->ListDragDrop(t.DC->TotalVarList, t.DC->clist);
    EXPECT_EQ(t.DC->TotalVarList->Items(),
              QStringList({"TotalOfExprVar", "TotalOfExprVar1", "TotalOfExprVar11", "TotalOfTotal"}));
    EXPECT_EQ(t.DC->TotalVarList->SelectedItems(), QStringList({"TotalOfTotal"}));
    auto ofField = dynamic_cast<TZeqTotalvar*>(t.F.Form->FindComponent(QStringLiteral("TotalOfTotal")));
    ASSERT_TRUE(ofField);
    EXPECT_EQ(ofField->Variable(), t.DC->GetDbVar(t.OrdersGuide, QStringLiteral("Total")));
    EXPECT_EQ(ofField->UpdateLevel(), t.OrdersGuide->UpdateLevel());

    // Manual DB variables: from fields of the selected guide, and empty ones.
    TDCFixture::Select(t.DC->clist, {QStringLiteral("CustNo"), QStringLiteral("Total")});
    // Each field dropped on DBVarList makes a DB variable named DB plus the field name, pointing
    // at the Orders source. Add1 then makes a plain one named DB; all are owned by the form.
    t.DC->ListDragDrop(t.DC->DBVarList, t.DC->clist);
    t.DC->MenuItem(QStringLiteral("Add1"))->Click();
    EXPECT_EQ(t.DC->DBVarList->Items(), QStringList({"NameVar", "DBCustNo", "DBTotal", "DB"}));
    auto db = dynamic_cast<TZeqDBVar*>(t.F.Form->FindComponent(QStringLiteral("DBTotal")));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->DataSource(), t.Orders);
    EXPECT_EQ(db->DataField(), QStringLiteral("Total"));
    EXPECT_EQ(db->Owner(), t.F.Form);
}

TEST(DataCentre, DeletingFromAListSkipsAncestorsAndSaysSoOnce)
{
    TTwoGuides t;
    // Inherited sits between One and Two in the list. With no selection, ExprDelete is disabled,
    // so everything is selected first.
    AddExpr(t, QStringLiteral("One"), nullptr);
    auto inherited = new TAncestorExprVar(t.F.Form);
    inherited->SetName(QStringLiteral("Inherited"));
    inherited->SetParent(t.Page());
    inherited->SetId(vidExprVar);
    AddExpr(t, QStringLiteral("Two"), nullptr);
    t.DC->RefreshLists();
    t.DC->ExprListPopup->OnPopup(t.DC->ExprListPopup);
    EXPECT_FALSE(t.DC->MenuItem(QStringLiteral("ExprDelete"))->Enabled());
    t.DC->ExprVarList->SelectAll();
    t.DC->ExprListPopup->OnPopup(t.DC->ExprListPopup);
    t.DC->MenuItem(QStringLiteral("ExprDelete"))->Click();
    // One and Two are deleted, Inherited is skipped, and the refusal is shown once for the whole
    // selection rather than per item.
    EXPECT_EQ(t.DC->ExprVarList->Items(), QStringList({"Inherited"}));
    EXPECT_EQ(t.Messages, QStringList({kAncestorDelete}));
    EXPECT_GE(t.Host->ModifiedCount(), 1);
}

TEST(DataCentre, SelectAllUnusedSelectsExactlyTheUnusedRows)
{
    TTwoGuides t;
    // Used is referenced by the total Sum, Free by nothing, so SelectUnused narrows the full
    // selection down to Free.
    auto used = AddExpr(t, QStringLiteral("Used"), nullptr);
    AddExpr(t, QStringLiteral("Free"), nullptr);
    auto total = new TZeqTotalvar(t.F.Form);
    total->SetName(QStringLiteral("Sum"));
    total->SetParent(t.Page());
    total->SetVariable(used);
    t.SelectGuideRow(QStringLiteral("OrdersSource"));
    t.DC->ExprVarList->SelectAll();
    t.DC->SelectUnused(t.DC->ExprVarList);
    EXPECT_EQ(t.DC->ExprVarList->SelectedItems(), QStringList({"Free"}));
    // After Sum is moved to the automatic variable of Total, only CustNo is left unused in clist.
    total->SetVariable(t.DC->GetDbVar(t.OrdersGuide, QStringLiteral("Total")));
    t.DC->RefreshLists();
    t.DC->SelectUnused(t.DC->clist);
    EXPECT_EQ(t.DC->clist->SelectedItems(), QStringList({"CustNo"}));
}

TEST(DataCentre, DeletedGuideComesBackThroughTheAddMenu)
{
    // When the guide's variables are unused, deleting asks nothing; when one is used by a total,
    // the No reply keeps the guide and a second attempt with Yes deletes it.
    for (bool used : {false, true}) {
        SCOPED_TRACE(used);
        TTwoGuides t;
        if (used) {
            auto total = new TZeqTotalvar(t.F.Form);
            total->SetName(QStringLiteral("Sum"));
            total->SetParent(t.Page());
            total->SetVariable(t.DC->GetDbVar(t.OrdersGuide, QStringLiteral("Total")));
        }
        t.SelectGuideRow(QStringLiteral("OrdersSource"));
        // A No keeps the guide; a used variable needs the question.
        t.Reply = IDNO;
        t.DC->MenuItem(QStringLiteral("DeleteDsgItem"))->Click();
        EXPECT_EQ(t.Captions, used ? QStringList({"Confirm Delete?"}) : QStringList());
        EXPECT_EQ(t.Page()->DataSourceList().size(), used ? 2u : 1u);
        if (used) {
            t.Reply = IDYES;
            t.DC->DeleteDsgItemClick();
        }
        EXPECT_EQ(t.Page()->DataSourceList().size(), 1u);
        // A deleted guide's source name moves into NoDsgList, and its automatic variables are
        // destroyed with it.
        EXPECT_EQ(t.Page()->NoDsgList(), QStringList({"OrdersSource"}));
        EXPECT_EQ(t.F.Form->FindComponent(QStringLiteral("ordersCustNoVar")), nullptr);
        EXPECT_EQ(t.DC->DsgList.size(), 1u);

        // OnPopup makes AddDsgItem visible with one item per name in NoDsgList; clicking it
        // restores the guide and recreates both automatic variables.
        t.DC->DSListPopup->OnPopup(t.DC->DSListPopup);
        TMenuItem* add = t.DC->MenuItem(QStringLiteral("AddDsgItem"));
        ASSERT_TRUE(add->Visible());
        ASSERT_EQ(add->Count(), 1);
        EXPECT_EQ(add->Items(0)->Caption(), QStringLiteral("OrdersSource"));
        add->Items(0)->Click();
        EXPECT_TRUE(t.Page()->NoDsgList().isEmpty());
        TZeqDataSourceGuide* back = t.Page()->GetDataSourceGuide(QStringLiteral("OrdersSource"));
        ASSERT_TRUE(back);
        EXPECT_EQ(t.AutoNames(back), QStringList({"ordersCustNoVar", "ordersTotalVar"}));
        EXPECT_EQ(t.DC->DsgList.size(), 2u);
    }
}

TEST(DataCentre, CheckBoxTogglesAutomaticCreation)
{
    TTwoGuides t;
    t.SelectGuideRow(QStringLiteral("ItemsSource"));
    HDC dc = CreateRecordingDC(TDeviceInfo{});
    t.DC->DataSourceList->PaintTo(dc);
    DeleteDC(dc);
    // The check box is 12 pixels wide, and a click exactly on its right and bottom edges still
    // counts as inside.
    const TRect box = t.DC->DsgList[1].CheckRect;
    EXPECT_EQ(box.Right - box.Left, 12);
    t.DC->DataSourceListMouseUp(box.Right, box.Bottom);  // edges count
    // Switching creation on defines every field: Qty stays first, and PartNo and Price are
    // appended, leaving flist empty.
    EXPECT_TRUE(t.ItemsGuide->CreateVariables());
    EXPECT_EQ(t.AutoNames(t.ItemsGuide), QStringList({"itemsQtyVar", "itemsPartNoVar", "itemsPriceVar"}));
    EXPECT_TRUE(t.DC->flist->Items().isEmpty());
    // One pixel to the right of the box is outside, so the flag is not toggled back.
    t.DC->DataSourceListMouseUp(box.Right + 1, box.Top);  // outside: nothing
    EXPECT_TRUE(t.ItemsGuide->CreateVariables());
}

TEST(DataCentre, OptimizeDropsUnusedAutomaticVariablesAndEmptyGuides)
{
    TTwoGuides t;
    auto total = new TZeqTotalvar(t.F.Form);
    total->SetName(QStringLiteral("Sum"));
    total->SetParent(t.Page());
    total->SetVariable(t.DC->GetDbVar(t.OrdersGuide, QStringLiteral("Total")));
    // A variable a label shows is used too.
    auto label = new TZeqvarlabel(t.F.Form);
    label->SetName(QStringLiteral("CustLabel"));
    label->SetParent(t.F.Detail);
    label->SetVariable(t.DC->GetDbVar(t.OrdersGuide, QStringLiteral("CustNo")));
    // Answering No leaves everything as it was, so Items still has its one variable.
    t.Reply = IDNO;
    t.DC->Button3->Click();
    EXPECT_EQ(t.AutoVars(t.ItemsGuide).size(), 1u);
    t.Reply = IDYES;
    // With Yes, the Orders guide keeps both variables, since the total uses Total and the label
    // uses CustNo, but loses automatic creation. Items, whose Qty is unused, is emptied and
    // removed, and its source joins NoDsgList.
    t.DC->Button3->Click();
    EXPECT_FALSE(t.OrdersGuide->CreateVariables());
    EXPECT_EQ(t.AutoNames(t.OrdersGuide), QStringList({"ordersCustNoVar", "ordersTotalVar"}));
    EXPECT_EQ(t.Page()->DataSourceList(), (std::vector<TZeqDSGuide*>{t.OrdersGuide}));
    EXPECT_EQ(t.Page()->NoDsgList(), QStringList({"ItemsSource"}));
}

TEST(DataCentre, ZoomGivesOnePanelMostOfTheHeight)
{
    TTwoGuides t;
    // At a height of 500, the zoomed panel becomes 349 pixels and the other two 50 and 49. The
    // zoom button then shows the zoom-out glyph.
    t.DC->SetBounds(0, 0, 700, 500);
    t.DC->TotalZoom->Click();
    EXPECT_TRUE(t.DC->TotalZoomed);
    EXPECT_EQ(t.DC->totalpanel->Height(), 350 - 1);
    EXPECT_EQ(t.DC->DataSourcePanel->Height(), 50);
    EXPECT_EQ(t.DC->ExprPanel->Height(), 50 - 1);
    EXPECT_EQ(t.DC->TotalZoom->Glyph().Image(), t.DC->ZOOMOUT->Glyph().Image());
    // Clicking another panel's zoom moves the zoom there; clicking it again unzooms, giving 200
    // and 99 and the zoom-in glyph back.
    t.DC->ExprZoom->Click();
    EXPECT_FALSE(t.DC->TotalZoomed);
    EXPECT_EQ(t.DC->ExprPanel->Height(), 350 - 1);
    t.DC->ExprZoom->Click();
    EXPECT_EQ(t.DC->DataSourcePanel->Height(), 200);
    EXPECT_EQ(t.DC->totalpanel->Height(), 100 - 1);
    EXPECT_EQ(t.DC->ExprZoom->Glyph().Image(), t.DC->ZOOMIN->Glyph().Image());
}

TEST(DataCentre, PostedRefreshAndAFreedPageAreSafe)
{
    TTwoGuides t;
    t.DC->RefreshLists();
    AddExpr(t, QStringLiteral("Later"), nullptr);
    // ObjectChanged only posts the refresh; the list shows Later only after the message queue has
    // been processed.
    t.DC->ObjectChanged();
    Application().ProcessMessages();
    EXPECT_EQ(t.DC->ExprVarList->Items(), QStringList({"Later"}));
    // Once the page is freed and the fixture's pointer cleared, the centre reports no group page,
    // and UpdateVars, RefreshLists and Optimize are each called again without a page.
    t.F.Page->Free();
    t.F.Page = nullptr;
    EXPECT_EQ(t.DC->GetGroupPage(), nullptr);
    EXPECT_TRUE(t.DC->UpdateVars());
    t.DC->RefreshLists();
    t.DC->Optimize();
}

namespace {

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The button state always holds the left button, so a move between a press and a release
    // behaves as a drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST(DataCentre, OpeningSynchronisesFirstAndStaysHiddenOnRefusal)
{
    for (bool tooMany : {false, true}) {
        SCOPED_TRACE(tooMany);
        TDCFixture t;
        QStringList fields;
        // Three fields open normally, while a hundred make opening fail.
        for (int i = 0; i < (tooMany ? 100 : 3); ++i)
            fields << QStringLiteral("F%1").arg(i);
        auto guide = t.AddGuide(t.AddSource(QStringLiteral("Wide"), fields));
        int modal = 0;
        // The hook stands in for showing the centre modally and counts the calls; it is cleared
        // right after opening so later tests are not affected.
        VOptShowModal = [&](TZeqDSVariableOptions*) { ++modal; };
        EXPECT_EQ(OpenDataControlCenter(t.DC), !tooMany);
        VOptShowModal = nullptr;
        EXPECT_EQ(t.DC->Visible(), !tooMany);
        EXPECT_EQ(modal, tooMany ? 1 : 0);
        // Opening synchronises the guide first, so a successful open has made the three automatic
        // variables; a refused one made none.
        EXPECT_EQ(t.AutoVars(guide).size(), tooMany ? 0u : 3u);
        // Shown, the window lists the page at once; closed, it stays alive.
        if (!tooMany) {
            EXPECT_EQ(t.DC->clist->Count(), 3);
            EXPECT_EQ(t.DC->Owner(), &Application());
            // Button1 hides the centre, and it stays alive under the application.
            t.DC->Button1->Click();
            EXPECT_FALSE(t.DC->Visible());
        }
    }
}

TEST(DataCentre, MouseOnTheWidgetsSelectsDragsAndPresses)
{
    TTwoGuides t;
    ASSERT_TRUE(OpenDataControlCenter(t.DC));
    QWidget* grid = t.DC->DataSourceList->Widget();
    ASSERT_TRUE(grid);
    // The second row of the grid: the Items guide.
    Mouse(grid, QEvent::MouseButtonPress, {40, 20});
    Mouse(grid, QEvent::MouseButtonRelease, {40, 20});
    EXPECT_EQ(t.DC->GetFullDSName(), QStringLiteral("ItemsSource"));
    EXPECT_EQ(t.Host->GetSelections(), (std::vector<TPersistent*>{t.ItemsGuide}));
    EXPECT_EQ(t.DC->flist->Items(), QStringList({"PartNo", "Price"}));

    // Rows picked with Ctrl, then dragged onto the Variables list.
    QWidget* fields = t.DC->flist->Widget();
    QWidget* vars = t.DC->clist->Widget();
    ASSERT_TRUE(fields && vars);
    // A plain click at y=3 selects PartNo, and a Ctrl press at y=17 adds Price.
    Mouse(fields, QEvent::MouseButtonPress, {10, 3});
    Mouse(fields, QEvent::MouseButtonRelease, {10, 3});
    Mouse(fields, QEvent::MouseButtonPress, {10, 17}, Qt::ControlModifier);
    EXPECT_EQ(t.DC->flist->SelectedItems(), QStringList({"PartNo", "Price"}));
    Mouse(fields, QEvent::MouseMove, {10, 30});
    // The release point is the clist position mapped into flist's coordinates, so the drop lands
    // on the Variables list.
    const QPoint onVars = fields->mapFromGlobal(vars->mapToGlobal(QPoint(10, 5)));
    Mouse(fields, QEvent::MouseButtonRelease, onVars);
    EXPECT_EQ(t.AutoNames(t.ItemsGuide), QStringList({"itemsQtyVar", "itemsPartNoVar", "itemsPriceVar"}));

    // A press on the Close button hides the window.
    QWidget* close = t.DC->Button1->Widget();
    ASSERT_TRUE(close);
    Mouse(close, QEvent::MouseButtonPress, {5, 5});
    Mouse(close, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_FALSE(t.DC->Visible());
}

TEST(DataCentre, HelpWindowHoldsTheHelpText)
{
    TDCFixture t;
    QString caption;
    QStringList lines;
    int width = 0, height = 0;
    // The hook inspects the help window while it is shown, then closes it with ExitButton.
    VOptShowHelp = [&](TZeqVarHelp* help) {
        caption = help->Caption();
        lines = help->Memo1->Lines();
        width = help->Width();
        height = help->Height();
        EXPECT_EQ(help->Memo1->Font().Name(), QStringLiteral("Courier New"));
        help->ExitButton->Click();
        EXPECT_FALSE(help->Visible());
    };
    t.DC->Button2->Click();
    VOptShowHelp = nullptr;
    EXPECT_EQ(caption, QStringLiteral("Help for Data Control"));
    EXPECT_EQ(height, 440);
    EXPECT_GT(width, 500);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), QStringLiteral("Data Cotrol Center Help"));
    for (const char* h : {"Overview", "Automatic Database Variables", "DataSourceGuides", "Expression Variables",
                          "Total Variables", "Manual (Persistent) DB Variables", "Optimize Button", "Zoom Buttons",
                          "Special Notations"}) {
        const qsizetype at = lines.indexOf(QLatin1String(h));
        ASSERT_GE(at, 0) << h;
        // Each heading must be followed by a line of dashes of the same length; for example,
        // "Overview" has 8 letters and so 8 dashes.
        EXPECT_EQ(lines.value(at + 1), QString(qsizetype(qstrlen(h)), QLatin1Char('-'))) << h;
    }
}

TEST(DataCentre, VariableShownByALabelCountsAsUsed)
{
    TDCFixture t;
    auto var = new TZeqExprVar(t.F.Form);
    var->SetName(QStringLiteral("Flag"));
    var->SetParent(t.Page());
    var->SetDataType(dtypeBoolean);
    auto total = new TZeqTotalvar(t.F.Form);
    total->SetName(QStringLiteral("Sum"));
    total->SetParent(t.Page());
    struct Case {
        const char* Kind;
        std::function<TZeqLabel*()> Make;
        TZeqVar* Shown;
    };
    const Case cases[] = {
        {"variable label",
         [&] {
             auto l = new TZeqvarlabel(t.F.Form);
             l->SetVariable(var);
             return l;
         },
         var},
        {"check label",
         [&] {
             auto l = new TZeqCheckLabel(t.F.Form);
             l->SetVariable(var);
             return l;
         },
         var},
        {"total label",
         [&] {
             auto l = new TZeqTotalvarLabel(t.F.Form);
             l->SetTotalVariable(total);
             return l;
         },
         total},
    };
    // Each label makes its variable used only while it exists. Freeing it makes VarUsed false
    // again, so the answer depends on the labels present at the time of the call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        EXPECT_FALSE(t.DC->VarUsed(c.Shown));
        TZeqLabel* label = c.Make();
        label->SetParent(t.F.Detail);
        EXPECT_TRUE(t.DC->VarUsed(c.Shown));
        label->Free();
        EXPECT_FALSE(t.DC->VarUsed(c.Shown));
    }
}
