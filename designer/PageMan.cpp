/*
 * Runs the band manager window for one designed group page. It shows two owner-drawn lists: the
 * page's bands drawn as an indented tree with their data sources, and its groups with their
 * variable and OnCheckBroken event. Popup menus and drag and drop add, move and delete bands and
 * groups. Every change is followed by OrderBands, ArrangeBands, a rebuild of the lists and
 * Modified, which tells the page designer. Private messages reach WndProc and refresh the lists,
 * collect data sources, or run the data control, overview and diagnostic through std::function
 * hooks. The page and the data control are watched through free notifications, and flags keep the
 * list rebuilds and the data control work from re-entering.
 */
#include "designer/PageMan.h"
#include "platform/vcl/CanvasText.h"

#include "output/KivUtil.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/WindowPlace.h"
#include "report/KivPage.h"
#include "report/ZeqUtil.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace kiv {

// Hooks for the data control and the two reports. Each caller checks that its hook is assigned
// before calling it, so while a hook stays empty its action does nothing.
std::function<TForm*(TZeqPageManager*)> PageManCreateDataControl;
std::function<bool(TForm*)> PageManDataControlUpdateVars;
std::function<void(TForm*)> PageManDataControlObjectChanged;
std::function<void(TZeqGrouppage*)> PageManRunOverview;
std::function<void(TZeqGrouppage*, IDesigner*)> PageManRunDiagnostic;

namespace {

// Shown, and nothing is deleted, when a band or group to be deleted is a component of an ancestor
// form (KivIsAncestor).
const char* const AncestorText =
    "Selection contains a component introduced in an ancestor form which cannot be deleted";

// Only the exact class TZeqBand counts as plain; a derived band does not, and null gives false.
// The dynamic_cast tests below also accept derived classes and give false for null, so in a chain
// of these tests the order decides which kind wins.
bool IsPlainBand(const TZeqBand* band) { return band && band->ClassInfo() == &TZeqBand::StaticClassInfo(); }
bool IsSubBand(const TZeqBand* band) { return dynamic_cast<const TZeqSubBand*>(band) != nullptr; }
bool IsSubDataBand(const TZeqBand* band) { return dynamic_cast<const TZeqSubDataBand*>(band) != nullptr; }
bool IsDataHF(const TZeqBand* band) { return dynamic_cast<const TZeqDataHeadBand*>(band) != nullptr; }
bool IsDataFooter(const TZeqBand* band) { return dynamic_cast<const TZeqDataFootBand*>(band) != nullptr; }
bool IsOverlay(const TZeqBand* band) { return dynamic_cast<const TZeqOverlayBand*>(band) != nullptr; }

// std::nearbyint rounds with the current rounding mode; under the default mode halves go to the
// even neighbour, e.g. 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double value) { return int(std::nearbyint(value)); }

} // namespace

// ---- Free helpers

void ComponentSelect(IDesigner* designer, TPersistent* component)
{
    // Without a designer nothing is selected.
    if (designer)
        designer->SelectComponent(component);
}

// Gives the name of the handler of the published method property eventName, as the designer
// reports it, or as stored in the event when there is no designer; empty when the object has no
// class info, no such property, or neither a bound handler nor a stored name.
QString KivGetMethodValue(TPersistent* object, const QString& eventName, IDesigner* designer)
{
    if (!object || !object->ClassInfo())
        return QString();
    for (const TPropInfo* p : object->ClassInfo()->Properties()) {
        // Properties that are not methods, have another name or have no event getter are passed
        // over; the first match decides the result.
        if (p->Kind != TTypeKind::tkMethod || p->Name != eventName || !p->GetEvent)
            continue;
        TEventBase* event = p->GetEvent(*object);
        // A designed form keeps the handler's name only; it is bound at run time.
        if (!event || (!event->Assigned() && event->HandlerName().isEmpty()))
            return QString();
        return designer ? designer->GetMethodName(*event) : event->HandlerName();
    }
    return QString();
}

// Asks the designer to revert each published property of the object in turn; nothing happens
// without an object, designer or class info.
void KivRevertToAncestor(TPersistent* object, IDesigner* designer)
{
    if (!object || !designer || !object->ClassInfo())
        return;
    for (const TPropInfo* p : object->ClassInfo()->Properties())
        designer->Revert(object, *p);
}

// ---- The window

const TClassInfo& TZeqPageManager::StaticClassInfo()
{
    // Built once on first use, as a function-local static, with TForm as the parent class info.
    static const TClassInfo info =
        TClassBuilder<TZeqPageManager>(QStringLiteral("TZeqPageManager"), &TForm::StaticClassInfo());
    return info;
}

TZeqPageManager::TZeqPageManager(TComponent* owner) : TForm(owner)
{
    // Placeholder caption; UpdateLists replaces it with "Band Manager for " and the page name.
    SetCaption(QStringLiteral("Band Mananger"));
    // At this point no panel exists yet, so the Layout reached through the bounds change returns
    // at once.
    SetBounds(283, 116, 443, 400);
    Font().SetName(QStringLiteral("Arial"));
    Font().SetHeight(-11);
    Font().SetColor(clBlack);
    SetVisible(false);

    // Band part: a lowered panel holding a header strip with the "Bands" and "DataSources"
    // captions over the drawn band list.
    BandPanel = MakePanel(this, QStringLiteral("BandPanel"));
    BandPanel->SetAlign(TAlign::alClient);
    BandPanel->SetBevelOuter(bvLowered);
    Panel2 = MakePanel(BandPanel, QStringLiteral("Panel2"));
    Panel2->SetAlign(TAlign::alTop);
    Label1 = MakeLabel(Panel2, QStringLiteral("Label1"), QStringLiteral("Bands"), 5);
    dslabel = MakeLabel(Panel2, QStringLiteral("dslabel"), QStringLiteral("DataSources"), 259);
    BandList = new TDrawListBox(this);
    BandList->SetName(QStringLiteral("BandList"));
    BandList->SetParent(BandPanel);
    BandList->SetAlign(TAlign::alClient);
    // Rows are 14 high; BandListDrawItem draws each tree elbow at half this height above the row's
    // bottom.
    BandList->SetItemHeight(14);
    // The list starts drags on its own; BandListDragOver and BandListDragDrop accept only drags
    // from this list onto itself.
    BandList->SetDragAutomatic(true);

    // Group part: a panel at the bottom with a header strip of three captions over the drawn group
    // list.
    GroupPanel = MakePanel(this, QStringLiteral("GroupPanel"));
    GroupPanel->SetAlign(TAlign::alBottom);
    Panel5 = MakePanel(GroupPanel, QStringLiteral("Panel5"));
    Panel5->SetAlign(TAlign::alClient);
    Panel1 = MakePanel(Panel5, QStringLiteral("Panel1"));
    Panel1->SetAlign(TAlign::alTop);
    GroupLabel = MakeLabel(Panel1, QStringLiteral("GroupLabel"), QStringLiteral("Groups"), 5);
    VariableLabel = MakeLabel(Panel1, QStringLiteral("VariableLabel"), QStringLiteral("Variable"), 133);
    EventLabel = MakeLabel(Panel1, QStringLiteral("EventLabel"), QStringLiteral("OnCheckBroken Event"), 259);
    grouplist = new TDrawListBox(this);
    grouplist->SetName(QStringLiteral("grouplist"));
    grouplist->SetParent(Panel5);
    grouplist->SetAlign(TAlign::alClient);
    grouplist->SetItemHeight(14);

    GroupListPopup = new TPopupMenu(this);
    GroupListPopup->SetName(QStringLiteral("GroupListPopup"));
    TMenuItem& g = GroupListPopup->Items();
    // The group popup's entries; GroupListPopupPopup enables them before each showing.
    GroupAdd = MakeItem(&g, QStringLiteral("GroupAdd"), QStringLiteral("&Add"));
    GroupDelete = MakeItem(&g, QStringLiteral("GroupDelete"), QStringLiteral("&Delete"));
    MoveUp = MakeItem(&g, QStringLiteral("MoveUp"), QStringLiteral("Move&Up"));
    MoveDown = MakeItem(&g, QStringLiteral("MoveDown"), QStringLiteral("Move&Down"));
    GroupAdd->OnClick = [this](TPersistent* s) { GroupAddClick(s); };
    GroupDelete->OnClick = [this](TPersistent* s) { GroupDeleteClick(s); };
    MoveUp->OnClick = [this](TPersistent* s) { MoveUpClick(s); };
    MoveDown->OnClick = [this](TPersistent* s) { MoveDownClick(s); };
    GroupListPopup->OnPopup = [this](TPersistent* s) { GroupListPopupPopup(s); };

    BandListPopup = new TPopupMenu(this);
    BandListPopup->SetName(QStringLiteral("BandListPopup"));
    TMenuItem& b = BandListPopup->Items();
    // Tags 0 and 1 let the shared handler MoveUp1Click tell up from down.
    MoveUp1 = MakeItem(&b, QStringLiteral("MoveUp1"), QStringLiteral("Move Up"), 0);
    MoveDown1 = MakeItem(&b, QStringLiteral("MoveDown1"), QStringLiteral("Move Down"), 1);
    N1 = MakeItem(&b, QStringLiteral("N1"), QStringLiteral("-"));
    AddSubBand1 = MakeItem(&b, QStringLiteral("AddSubBand1"), QStringLiteral("Add Sub Band"));
    Above1 = MakeItem(AddSubBand1, QStringLiteral("Above1"), QStringLiteral("Above"));
    Below1 = MakeItem(AddSubBand1, QStringLiteral("Below1"), QStringLiteral("Below"));
    AddDataBand1 = MakeItem(&b, QStringLiteral("AddDataBand1"), QStringLiteral("Add Data Band"));
    AddHeadFoot1 = MakeItem(&b, QStringLiteral("AddHeadFoot1"), QStringLiteral("Add Head/Foot"));
    DataHeader1 = MakeItem(AddHeadFoot1, QStringLiteral("DataHeader1"), QStringLiteral("Header"));
    DataFooter1 = MakeItem(AddHeadFoot1, QStringLiteral("DataFooter1"), QStringLiteral("Footer"));
    AddOverlay1 = MakeItem(&b, QStringLiteral("AddOverlay1"), QStringLiteral("Add Overlay"));
    PrintFirst1 = MakeItem(AddOverlay1, QStringLiteral("PrintFirst1"), QStringLiteral("Print First"));
    PrintLast1 = MakeItem(AddOverlay1, QStringLiteral("PrintLast1"), QStringLiteral("Print Last"));
    N2 = MakeItem(&b, QStringLiteral("N2"), QStringLiteral("-"));
    Delete1 = MakeItem(&b, QStringLiteral("Delete1"), QStringLiteral("Delete"));
    // Both move entries share one handler, which tells the direction by the sender's tag.
    MoveUp1->OnClick = [this](TPersistent* s) { MoveUp1Click(s); };
    MoveDown1->OnClick = [this](TPersistent* s) { MoveUp1Click(s); };
    // Handlers shared by two entries compare the sender with Above1, DataFooter1 or PrintFirst1 to
    // choose the side, the kind or the print order.
    Above1->OnClick = [this](TPersistent* s) { addbandClick(s); };
    Below1->OnClick = [this](TPersistent* s) { addbandClick(s); };
    DataHeader1->OnClick = [this](TPersistent* s) { addheadfootbandClick(s); };
    DataFooter1->OnClick = [this](TPersistent* s) { addheadfootbandClick(s); };
    PrintFirst1->OnClick = [this](TPersistent* s) { AddOverLayClick(s); };
    PrintLast1->OnClick = [this](TPersistent* s) { AddOverLayClick(s); };
    Delete1->OnClick = [this](TPersistent* s) { btnDeleteClick(s); };
    BandListPopup->OnPopup = [this](TPersistent* s) { BandListPopupPopup(s); };

    BandList->SetPopupMenu(BandListPopup);
    grouplist->SetPopupMenu(GroupListPopup);
    BandList->OnClick = [this](TPersistent* s) { BandListClick(s); };
    BandList->OnDragOver = [this](TDrawListBox* l, TPersistent* s, int x, int y, bool& a) {
        BandListDragOver(l, s, x, y, a);
    };
    BandList->OnDragDrop = [this](TDrawListBox* l, TPersistent* s, int x, int y) { BandListDragDrop(l, s, x, y); };
    BandList->OnDrawItem = [this](TDrawListBox* l, int i, const TRect& r, TOwnerDrawState st) {
        BandListDrawItem(l, i, r, st);
    };
    grouplist->OnClick = [this](TPersistent* s) { grouplistClick(s); };
    grouplist->OnDrawItem = [this](TDrawListBox* l, int i, const TRect& r, TOwnerDrawState st) {
        grouplistDrawItem(l, i, r, st);
    };
    // Positions the panels now that every part exists.
    Layout();
}

TZeqPageManager::~TZeqPageManager() = default;

void TZeqPageManager::BeforeDestruction()
{
    // The field is cleared before Free, so nothing can reach the freed data control through it.
    if (FDataControl) {
        TForm* dc = FDataControl;
        FDataControl = nullptr;
        dc->Free();
    }
    // FGroupPosList only points at groups and owns none of them.
    FGroupPosList.clear();
    TForm::BeforeDestruction();
}

TMenuItem* TZeqPageManager::MakeItem(TMenuItem* parent, const QString& name, const QString& caption, int tag,
                                     TComponent* owner)
{
    // The owner defaults to the window; the data-source entries of the band popup pass their
    // submenu instead, so clearing the submenu frees them.
    auto item = new TMenuItem(owner ? owner : this);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetTag(tag);
    parent->Add(item);
    return item;
}

TPanel* TZeqPageManager::MakePanel(TWinControl* parent, const QString& name)
{
    auto panel = new TPanel(this);
    panel->SetName(name);
    panel->SetParent(parent);
    return panel;
}

TLabel* TZeqPageManager::MakeLabel(TWinControl* parent, const QString& name, const QString& caption, int left)
{
    auto label = new TLabel(this);
    label->SetName(name);
    label->SetParent(parent);
    label->SetCaption(caption);
    // Every header caption is 120 by 15 at top 3; the draw handlers later move some of them
    // sideways.
    label->SetBounds(left, 3, 120, 15);
    return label;
}

// The panels' alignment: the band part fills what the group part (151 high
// at the bottom) leaves; each part has a header strip of 21 above its list.
void TZeqPageManager::Layout()
{
    // Returns until every part exists, as it does for the bounds change made early in the
    // constructor.
    if (!BandPanel || !Panel2 || !BandList || !GroupPanel || !Panel5 || !Panel1 || !grouplist)
        return;
    const int w = Width(), h = Height();
    // Example: a window 400 high gives the group part y 249 and height 151, the band part height
    // 249, and the band list top 22 and height 226 (249 - 23). A window lower than 151 leaves the
    // band part zero high.
    const int groupHeight = std::min(151, h);
    GroupPanel->SetBounds(0, h - groupHeight, w, groupHeight);
    BandPanel->SetBounds(0, 0, w, h - groupHeight);
    // Both inset by 1 from the band panel's edges; the list sits just under the 21-high strip.
    Panel2->SetBounds(1, 1, std::max(0, w - 2), 21);
    // Reads the band panel's height after the SetBounds above, so it uses the new height.
    BandList->SetBounds(1, 22, std::max(0, w - 2), std::max(0, BandPanel->Height() - 23));
    Panel5->SetBounds(0, 0, w, groupHeight);
    Panel1->SetBounds(0, 0, w, 21);
    grouplist->SetBounds(0, 21, w, std::max(0, groupHeight - 21));
}

void TZeqPageManager::BoundsChanged()
{
    TForm::BoundsChanged();
    Layout();
}

void TZeqPageManager::VisibleChanged()
{
    TForm::VisibleChanged();
    // Only the showing of a live window repositions and refreshes; hiding and destruction stop
    // here.
    if (!Visible() || HasState(csDestroying))
        return;
    // Beside the window of the page it serves; centred on the screen when
    // that is not shown.
    if (WidgetsAvailable() && !PlaceBeside(this, FPage) && !FCentred)
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // Centres at most once; after that the window keeps where it is whenever PlaceBeside
            // fails.
            FCentred = true;
            const QRect area = screen->availableGeometry();
            SetBounds(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2, Width(),
                      Height());
        }
    // A failed refresh is passed to the application's exception handler, so the exception does not
    // escape the show.
    try {
        UpdateLists();
    } catch (...) {
        Application().HandleException(std::current_exception(), this);
    }
}

void TZeqPageManager::SetPage(TZeqGrouppage* value)
{
    // Setting the same page again does nothing, and the lists are not rebuilt.
    if (value == FPage)
        return;
    FPage = value;
    // Registers for the page's free notification, so Notification clears FPage when the page goes.
    if (value)
        FreeNotification(value);
}

void TZeqPageManager::Notification(TComponent* component, TOperation operation)
{
    TForm::Notification(component, operation);
    // While the window goes its own parts go first; nothing is refreshed.
    if (operation != TOperation::opRemove || HasState(csDestroying))
        return;
    // With the page gone every row would point at freed bands and groups, so all of them are
    // dropped.
    if (component == FPage) {
        FPage = nullptr;
        FGroupPosList.clear();
        if (BandList)
            BandList->Clear();
        if (grouplist)
            grouplist->Clear();
    }
    // A freed data control is forgotten and is made again on the next data control message.
    if (component == FDataControl)
        FDataControl = nullptr;
}

void TZeqPageManager::Modified()
{
    // Modified is passed on only when a page designer is set.
    if (FPageDesigner)
        FPageDesigner->Modified();
}

// ---- Messages

void TZeqPageManager::WndProc(TMessage& message)
{
    // Each private message calls its method; any other message goes to TForm.
    switch (message.Msg) {
    case PM_UPDATEFORM: UpdateForm(); return;
    case PM_SETDATALISTS: SetDataLists(); return;
    case PM_SELECTGROUPPAGE: SelectGroupPage(); return;
    case PM_DODATACONTROL: DoDataControl(); return;
    case PM_DATAUPDATEVARS: DataUpdateVars(); return;
    case PM_VARCHANGED: VarChanged(); return;
    case PM_RUNOVERREPORT: RunOverReport(); return;
    case PM_RUNDIAGREPORT: RunDiagReport(); return;
    default: TForm::WndProc(message);
    }
}

void TZeqPageManager::UpdateForm()
{
    // Rebuilds both lists, then posts a refresh to the data control.
    UpdateLists();
    RefreshVars();
}

void TZeqPageManager::SetDataLists()
{
    if (!FPageDesigner || !FPage)
        return;
    // Collects every data source name first, then adds each one outside the designer's enumeration
    // callback.
    QStringList names;
    FPageDesigner->GetComponentNames(TDataSource::StaticClassInfo(), [&](const QString& n) { names << n; });
    for (const QString& n : names)
        AddDataLists(n);
}

void TZeqPageManager::AddDataLists(const QString& name)
{
    if (!FPageDesigner || !FPage)
        return;
    // A name that is not a data source, or that is not found, is skipped.
    auto ds = dynamic_cast<TDataSource*>(FPageDesigner->GetComponent(name));
    if (!ds)
        return;
    auto& list = FPage->FullDSList();
    // A data source already in the page's full list is not added twice.
    if (std::find(list.begin(), list.end(), ds) != list.end())
        return;
    // A data source on an open instance of the designed form's ancestor.
    TComponent* root = FPageDesigner->GetRoot();
    TComponent* owner = ds->Owner();
    // True when the designed root's class strictly derives from the data source owner's class.
    // Example: the designed form's class inherits from the owner's class, so the owner is an open
    // instance of an ancestor form.
    const bool ancestorInstance = root && owner && root->ClassInfo() != owner->ClassInfo() &&
                                  root->ClassInfo()->InheritsFrom(*owner->ClassInfo());
    // A linkable data source on such an ancestor instance is left out, unless it is itself an
    // ancestor component.
    if (!KivIsAncestor(ds) && FPageDesigner->IsComponentLinkable(ds) && ancestorInstance)
        return;
    // The full list and the name list grow together, so they stay index-aligned.
    list.push_back(ds);
    FPage->FullDSNames() << name;
}

void TZeqPageManager::SelectGroupPage() { ComponentSelect(FPageDesigner, FPage); }

void TZeqPageManager::DoDataControl()
{
    // FInDataControl keeps a nested call to this method or to DataUpdateVars from running; it is
    // reset before any exception is rethrown.
    if (FInDataControl)
        return;
    FInDataControl = true;
    try {
        if (FPage)
            FPage->UpdateVarList();
        // The data control is made on first need through the hook and watched, so its freeing
        // clears FDataControl.
        if (!FDataControl && PageManCreateDataControl) {
            FDataControl = PageManCreateDataControl(this);
            if (FDataControl)
                FreeNotification(FDataControl);
        }
        // It is shown only when the update hook reports true; a hidden one is first placed beside
        // the page's window.
        if (FDataControl && PageManDataControlUpdateVars && PageManDataControlUpdateVars(FDataControl)) {
            if (!FDataControl->Visible())
                PlaceBeside(FDataControl, FPage);
            FDataControl->Show();
        }
    } catch (...) {
        FInDataControl = false;
        throw;
    }
    FInDataControl = false;
}

void TZeqPageManager::DataUpdateVars()
{
    // Shares FInDataControl with DoDataControl, so neither runs while the other is under way. It
    // updates the variables without refreshing the page's variable list or showing the window.
    if (FInDataControl)
        return;
    FInDataControl = true;
    try {
        if (!FDataControl && PageManCreateDataControl) {
            FDataControl = PageManCreateDataControl(this);
            if (FDataControl)
                FreeNotification(FDataControl);
        }
        if (FDataControl && PageManDataControlUpdateVars)
            PageManDataControlUpdateVars(FDataControl);
    } catch (...) {
        FInDataControl = false;
        throw;
    }
    FInDataControl = false;
}

void TZeqPageManager::VarChanged()
{
    if (FDataControl && PageManDataControlObjectChanged)
        PageManDataControlObjectChanged(FDataControl);
}

void TZeqPageManager::RunOverReport()
{
    if (FPage && PageManRunOverview)
        PageManRunOverview(FPage);
}

void TZeqPageManager::RunDiagReport()
{
    if (FPage && PageManRunDiagnostic)
        PageManRunDiagnostic(FPage, FPageDesigner);
}

void TZeqPageManager::RefreshVars()
{
    if (FDataControl)
        PostMessage(FDataControl->Handle(), DC_REFRESHVARLISTS);
}

// ---- Lists

void TZeqPageManager::UpdateLists()
{
    // FInUpdateLists stops re-entry and also keeps BandListDrawItem from painting while the rows
    // are rebuilt; it is reset on an exception.
    if (FInUpdateLists)
        return;
    FInUpdateLists = true;
    try {
        // The selection is remembered by object and restored by IndexOfObject, so it follows a
        // group that has moved and clears (-1) when the group is gone.
        TPersistent* selected = GroupIndex() >= 0 ? grouplist->Objects(GroupIndex()) : nullptr;
        grouplist->Clear();
        FGroupPosList.clear();
        if (FPage) {
            for (TZeqGroup* g : FPage->Groups()) {
                grouplist->AddObject(g->Name(), g);
                // FGroupPosList holds the groups in row order; SelectedGroup and grouplistDrawItem
                // index it with the row number.
                FGroupPosList.push_back(g);
            }
            grouplist->SetItemIndex(grouplist->IndexOfObject(selected));
        }
        SetCaption(QStringLiteral("Band Manager for ") + (FPage ? FPage->Name() : QString()));
        UpdateOutline();
    } catch (...) {
        FInUpdateLists = false;
        throw;
    }
    FInUpdateLists = false;
}

void TZeqPageManager::UpdateOutline()
{
    if (FInUpdateOutline)
        return;
    FInUpdateOutline = true;
    try {
        // The same keep-the-selection-by-object scheme as for groups, with rows in the order of
        // the page's Bands list.
        TPersistent* selected = BandIndex() >= 0 ? BandList->Objects(BandIndex()) : nullptr;
        BandList->Clear();
        if (FPage) {
            for (TZeqBand* b : FPage->Bands())
                BandList->AddObject(b->BandName(), b);
            BandList->SetItemIndex(BandList->IndexOfObject(selected));
        }
    } catch (...) {
        FInUpdateOutline = false;
        throw;
    }
    FInUpdateOutline = false;
}

int TZeqPageManager::GroupIndex() const { return grouplist ? grouplist->ItemIndex() : -1; }
int TZeqPageManager::BandIndex() const { return BandList ? BandList->ItemIndex() : -1; }

TZeqBand* TZeqPageManager::BandAt(int row) const
{
    // Gives null for a missing page or list and for a row outside 0..Count-1.
    if (!FPage || !BandList || row < 0 || row >= BandList->Count())
        return nullptr;
    // A row may outlive its band until the next refresh: only a band the
    // page still holds is used.
    TPersistent* object = BandList->Objects(row);
    // Example: a row whose band was deleted after the last refresh still holds the pointer, but
    // the search fails and null is returned.
    const auto& bands = FPage->Bands();
    const auto it = std::find_if(bands.begin(), bands.end(), [object](TZeqBand* b) { return b == object; });
    return it == bands.end() ? nullptr : *it;
}

TZeqBand* TZeqPageManager::SelectedBand() const { return BandAt(BandIndex()); }

TZeqGroup* TZeqPageManager::SelectedGroup() const
{
    const int i = GroupIndex();
    // The row indexes FGroupPosList, and the group is returned only while the page still lists it.
    if (!FPage || i < 0 || size_t(i) >= FGroupPosList.size())
        return nullptr;
    TZeqGroup* g = FGroupPosList[size_t(i)];
    const auto& groups = FPage->Groups();
    return std::find(groups.begin(), groups.end(), g) != groups.end() ? g : nullptr;
}

// -1 for a band with no row; PassingColumns tests for this.
int TZeqPageManager::RowOf(TZeqBand* band) const { return BandList->IndexOfObject(band); }

// ---- Tree relations

TZeqGroup* TZeqPageManager::GroupOf(TZeqBand* band) const
{
    if (!FPage || !band)
        return nullptr;
    // The first group whose header or footer is the band; null for any other band.
    for (TZeqGroup* g : FPage->Groups())
        if (g->Header() == band || g->Footer() == band)
            return g;
    return nullptr;
}

TZeqBand* TZeqPageManager::ParentOf(TZeqBand* band) const
{
    if (!band || !FPage)
        return nullptr;
    // A band hung from another band has that band as its parent, and the detail band has the last
    // group's footer.
    if (band->Band())
        return band->Band();
    const auto& groups = FPage->Groups();
    if (band == FPage->Detail())
        return groups.empty() ? nullptr : groups.back()->Footer();
    if (TZeqGroup* g = GroupOf(band)) {
        const int outer = g->Level() - 1;
        if (g->Level() > 0 && outer < int(groups.size()))
            return band == g->Header() ? groups[size_t(outer)]->Header() : groups[size_t(outer)]->Footer();
    }
    return nullptr;
}

// Counts one for each step up the chain of attached bands, then adds the depth of the band at the
// top: the detail band is one past the group count, a group band is its level plus one, and any
// other band is 0. Example: with 2 groups the detail band is 3, a sub band of it is 4, and a
// level-1 group header is 2.
int TZeqPageManager::Depth(TZeqBand* band) const
{
    int extra = 0;
    // Attached bands never form a cycle (the band refuses one); the bound is a guard.
    for (int guard = 0; band && band->Band() && guard < 10000; ++guard) {
        band = band->Band();
        ++extra;
    }
    if (!band || !FPage)
        return extra;
    if (band == FPage->Detail())
        return extra + 1 + int(FPage->Groups().size());
    if (TZeqGroup* g = GroupOf(band))
        return extra + g->Level() + 1;
    return extra;
}

bool TZeqPageManager::ValidMove(TZeqBand* band, TZeqBand* target) const
{
    // Plain bands never move, and the rules below reject any move that the tree cannot hold.
    if (!band || !target || !FPage || IsPlainBand(band))
        return false;
    if (band->Page() != FPage || target->Page() != FPage)
        return false;
    if (IsOverlay(target) || IsOverlay(band) || IsDataHF(band))
        return false;
    if (IsSubBand(band) && IsSubBand(target))
        return false;
    // Only an exact TZeqSubBand, not a derived class, may be hung from the page footer.
    if (target == FPage->PageFoot() && band->ClassInfo() != &TZeqSubBand::StaticClassInfo())
        return false;
    if (band == target)
        return false;
    int guard = 0;
    // Climbs from the target through its Band chain; finding the moved band means the target hangs
    // below it, so the move would make a cycle. Example: dragging a data band onto its own sub
    // band is refused.
    for (TZeqBand* b = target; b && guard < 10000; b = b->Band(), ++guard)
        if (b == band)
            return false;
    return true;
}

bool TZeqPageManager::IsSameLevel(TDataSource* dataSource, TZeqBand* band) const
{
    if (!dataSource || !band || !FPage || FPage->DataSourceList().empty())
        return false;
    // The first guide holding the data source decides: true when its update level is the band's. A
    // data source with no guide gives false.
    for (TZeqDSGuide* g : FPage->DataSourceList())
        if (g->GetDataSource() == dataSource)
            return g->UpdateLevel() == band->UpdateLevel();
    return false;
}

TZeqDataHeadBand* TZeqPageManager::DataHFOf(TZeqBand* band, bool footer) const
{
    if (!FPage)
        return nullptr;
    // The header (footer false) or footer hung from the band, null when there is none. The band
    // popup uses it only to disable an entry that is already taken.
    for (TZeqBand* b : FPage->DataHFBands())
        if (b->Band() == band && IsDataFooter(b) == footer)
            return static_cast<TZeqDataHeadBand*>(b);
    return nullptr;
}

// ---- Selection

void TZeqPageManager::BandListClick(TPersistent*)
{
    if (TZeqBand* b = SelectedBand())
        ComponentSelect(FPageDesigner, b);
    // Clears the group selection, so only the band list shows a selection.
    grouplist->SetItemIndex(-1);
}

void TZeqPageManager::grouplistClick(TPersistent*)
{
    if (TZeqGroup* g = SelectedGroup())
        ComponentSelect(FPageDesigner, g);
}

void TZeqPageManager::SelectPageFirst() { ComponentSelect(FPageDesigner, FPage); }

// ---- Popups

void TZeqPageManager::GroupListPopupPopup(TPersistent*)
{
    const int n = grouplist->Count();
    const int i = GroupIndex();
    GroupAdd->SetEnabled(true);
    GroupDelete->SetEnabled(i >= 0 && n > 0);
    // Example: with 3 groups and row 2 selected, Move Up is enabled and Move Down is not, because
    // 2 is the last row.
    MoveUp->SetEnabled(i > 0 && n >= 2);
    MoveDown->SetEnabled(i >= 0 && n >= 2 && i < n - 1);
}

void TZeqPageManager::BandListPopupPopup(TPersistent*)
{
    TZeqBand* b = SelectedBand();
    // Enables entries by band kind: sub data bands allow everything; sub bands allow move and
    // delete; data headers and footers allow sub bands, data bands and delete; overlays allow move
    // and delete; any other band allows sub bands only. A null selection leaves everything except
    // Add Overlay disabled.
    bool move = false, sub = false, data = false, headFoot = false, del = false;
    if (IsSubDataBand(b)) {
        move = sub = data = headFoot = del = true;
    } else if (IsSubBand(b)) {
        move = del = true;
        data = FPage && b->Band() != FPage->PageFoot();
    } else if (IsDataHF(b)) {
        sub = data = del = true;
    } else if (IsOverlay(b)) {
        move = del = true;
    } else if (b) {
        sub = true;
        data = FPage && b != FPage->PageFoot();
    }
    MoveUp1->SetEnabled(move);
    MoveDown1->SetEnabled(move);
    AddSubBand1->SetEnabled(sub);
    AddDataBand1->SetEnabled(data);
    AddHeadFoot1->SetEnabled(headFoot);
    // Header and Footer are offered only where the band has none of that kind yet.
    DataHeader1->SetEnabled(headFoot && !DataHFOf(b, false));
    DataFooter1->SetEnabled(headFoot && !DataHFOf(b, true));
    AddOverlay1->SetEnabled(true);
    Delete1->SetEnabled(del);
    // The entries belong to the submenu, which frees them when cleared.
    AddDataBand1->Clear();
    if (!data || !FPage)
        return;
    // The data band entries are rebuilt on every showing: "No DataSource" with tag 0, then one per
    // guide with tag k for the k-th entry of DataSourceList. subdataaddClick reads the tag back.
    TMenuItem* none = MakeItem(AddDataBand1, QString(), QStringLiteral("No DataSource"), 0, AddDataBand1);
    none->OnClick = [this](TPersistent* s) { subdataaddClick(s); };
    int tag = 0;
    for (TZeqDSGuide* g : FPage->DataSourceList()) {
        TDataSource* ds = g->GetDataSource();
        TMenuItem* item = MakeItem(AddDataBand1, QString(), ds ? ds->Name() : QString(), ++tag, AddDataBand1);
        item->OnClick = [this](TPersistent* s) { subdataaddClick(s); };
    }
}

// ---- Adding bands

void TZeqPageManager::FinishAdd(TZeqBand* band)
{
    // Renumbers and lays out the page's bands, rebuilds the rows, then selects the new band in the
    // list and in the designer and marks the design modified.
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateOutline();
    BandList->SetItemIndex(BandList->IndexOfObject(band));
    BandListClick();
    Modified();
}

void TZeqPageManager::addbandClick(TPersistent* sender)
{
    TZeqBand* b = SelectedBand();
    if (!b || !FPage)
        return;
    // The new band is owned by the page's owner; if naming or any setup step throws, it is freed
    // and the exception is rethrown, so no half-made band stays.
    auto s = new TZeqSubBand(FPage->Owner());
    try {
        if (!ZeqAutoSetComponentName(s, b->Name() + QStringLiteral("Sub"), false))
            throw Exception(QStringLiteral("Could not create band."));
        s->SetParent(FPage);
        // Hangs from the selected band and shares that band's update level.
        s->SetBand(b);
        s->SetBounds(s->Left(), 0, 200, 20);
        s->SetBandName(s->Name());
        s->SetUpdateLevel(b->UpdateLevel());
        s->SetAbove(sender == Above1);
        // A large order places it after its siblings on the same side when OrderBands sorts them.
        s->SetOrderDirect(999);
    } catch (...) {
        s->Free();
        throw;
    }
    FinishAdd(s);
}

void TZeqPageManager::subdataaddClick(TPersistent* sender)
{
    TZeqBand* b = SelectedBand();
    if (!b || !FPage)
        return;
    const auto item = dynamic_cast<TMenuItem*>(sender);
    // Tag 0, or a sender that is not a menu item, gives a data band without a data source.
    const int k = item ? item->Tag() : 0;
    auto d = new TZeqSubDataBand(FPage->Owner());
    TZeqLevel* level = nullptr;
    try {
        if (!ZeqAutoSetComponentName(d, QStringLiteral("Data"), false))
            throw Exception(QStringLiteral("Could not create band."));
        d->SetParent(FPage);
        d->SetBand(b);
        d->SetBounds(d->Left(), 0, 200, 20);
        d->SetBandName(d->Name());
        d->SetOrderDirect(999);
        // Each data band gets its own level. A failure to name the level is not checked, unlike
        // the band's name.
        level = new TZeqLevel(FPage->Owner());
        level->SetParent(FPage);
        ZeqAutoSetComponentName(level, d->Name() + QStringLiteral("Level"), false);
        level->SetIsHeader(false);
        d->SetUpdateLevel(level);
        const auto& guides = FPage->DataSourceList();
        // Example: tag 2 picks DataSourceList()[1]. That guide's update level becomes the new
        // level and the band takes its data source, so IsSameLevel holds for it.
        if (k > 0 && size_t(k) <= guides.size()) {
            TZeqDSGuide* guide = guides[size_t(k - 1)];
            guide->SetUpdateLevel(level);
            d->SetDataSource(guide->GetDataSource());
        }
    } catch (...) {
        // The level is detached from the page before it is freed, then the band is freed and the
        // exception is rethrown.
        if (level) {
            level->SetParent(nullptr);
            level->Free();
        }
        d->Free();
        throw;
    }
    FinishAdd(d);
}

void TZeqPageManager::addheadfootbandClick(TPersistent* sender)
{
    TZeqBand* b = SelectedBand();
    if (!b || !FPage)
        return;
    // DataFooter1 makes a footer; any other sender makes a header.
    const bool footer = sender == DataFooter1;
    TZeqBand* h = footer ? new TZeqDataFootBand(FPage->Owner()) : new TZeqDataHeadBand(FPage->Owner());
    TZeqLevel* level = nullptr;
    try {
        if (!ZeqAutoSetComponentName(h, b->Name() + (footer ? QStringLiteral("Footer") : QStringLiteral("Header")),
                                     false))
            throw Exception(QStringLiteral("Invalid band name"));
        h->SetParent(FPage);
        h->SetBand(b);
        h->SetBounds(h->Left(), 0, 200, 20);
        h->SetBandName(h->Name());
        level = new TZeqLevel(FPage->Owner());
        level->SetParent(FPage);
        ZeqAutoSetComponentName(level, h->Name() + QStringLiteral("Level"), false);
        // The level is marked as a header level only for a header band.
        level->SetIsHeader(!footer);
        h->SetUpdateLevel(level);
    } catch (...) {
        if (level) {
            level->SetParent(nullptr);
            level->Free();
        }
        h->Free();
        throw;
    }
    FinishAdd(h);
}

void TZeqPageManager::AddOverLayClick(TPersistent* sender)
{
    if (!FPage)
        return;
    // Unlike the other added bands, an overlay hangs from no band and does not need a selection.
    auto o = new TZeqOverlayBand(FPage->Owner());
    TZeqLevel* level = nullptr;
    try {
        if (!ZeqAutoSetComponentName(o, QStringLiteral("OverlayBand"), false))
            throw Exception(QStringLiteral("Could not create band."));
        o->SetParent(FPage);
        o->SetHeight(20);
        o->SetBandName(o->Name());
        level = new TZeqLevel(FPage->Owner());
        level->SetParent(FPage);
        ZeqAutoSetComponentName(level, o->Name() + QStringLiteral("Level"), false);
        level->SetIsHeader(false);
        o->SetUpdateLevel(level);
        // PrintFirst1 makes a print-first overlay; any other sender makes a print-last one.
        o->SetFirst(sender == PrintFirst1);
        o->SetOrderDirect(999);
    } catch (...) {
        if (level) {
            level->SetParent(nullptr);
            level->Free();
        }
        o->Free();
        throw;
    }
    FinishAdd(o);
}

// ---- Deleting bands

void TZeqPageManager::RemoveBand(TZeqBand* band)
{
    // Detached from the page before SafeDelete.
    band->SetParent(nullptr);
    band->SafeDelete();
}

void TZeqPageManager::FreeLevelOf(TZeqBand* band)
{
    // Detaches and frees the band's update level, if it has one.
    if (TZeqLevel* level = band->UpdateLevel()) {
        level->SetParent(nullptr);
        level->Free();
    }
}

void TZeqPageManager::btnDeleteClick(TPersistent*)
{
    TZeqBand* b = SelectedBand();
    if (!b || !FPage)
        return;
    // Ancestor bands are refused with a message and nothing is deleted.
    if (KivIsAncestor(b)) {
        ShowMessage(QString::fromLatin1(AncestorText));
        return;
    }
    // A confirmation is asked when the band holds labels or when any listed row hangs from it.
    bool hasChildren = !b->Labels().empty();
    for (int i = 0; i < BandList->Count() && !hasChildren; ++i)
        if (TZeqBand* row = BandAt(i); row && row->Band() == b)
            hasChildren = true;
    if (hasChildren && MessageBox(QStringLiteral("This band contains labels or child bands.  Delete Anyway?"),
                                  QStringLiteral("Confirm Delete"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Only these four kinds are deleted; for any other band nothing happens after the
    // confirmation.
    if (IsSubDataBand(b))
        SubdataDelete(b);
    else if (IsSubBand(b))
        SubbandDelete(b);
    else if (IsDataHF(b))
        DataHFDelete(b);
    else if (IsOverlay(b))
        OverlayDelete(b);
}

void TZeqPageManager::SubdataDelete(TZeqBand* band)
{
    // Selects the page first, so the designer no longer selects the band being freed. Then the
    // level, the attached bands and the band go, followed by the usual reorder and refresh.
    SelectPageFirst();
    FreeLevelOf(band);
    DeleteSubBandsOf(band);
    DeleteSubDataBandsOf(band);
    DeleteHFBandsOf(band);
    RemoveBand(band);
    Modified();
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateOutline();
}

void TZeqPageManager::SubbandDelete(TZeqBand* band)
{
    SelectPageFirst();
    DeleteSubDataBandsOf(band);
    RemoveBand(band);
    Modified();
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateOutline();
}

void TZeqPageManager::DataHFDelete(TZeqBand* band)
{
    SelectPageFirst();
    FreeLevelOf(band);
    DeleteSubBandsOf(band);
    DeleteSubDataBandsOf(band);
    RemoveBand(band);
    Modified();
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateOutline();
}

void TZeqPageManager::OverlayDelete(TZeqBand* band)
{
    SelectPageFirst();
    FreeLevelOf(band);
    RemoveBand(band);
    Modified();
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateOutline();
}

// Deletes every band of the page's List attached to Band, after its own
// teardown; the list is read again after each deletion, which changes it.
void TZeqPageManager::DeleteAttachedTo(TZeqBand* band, const std::vector<TZeqBand*>& (TZeqPage::*list)() const,
                                       const std::function<void(TZeqBand*)>& teardown)
{
    for (size_t i = 0; FPage && i < (FPage->*list)().size();) {
        TZeqBand* b = (FPage->*list)()[i];
        if (b->Band() != band) {
            ++i;
            continue;
        }
        teardown(b);
        RemoveBand(b);
        i = 0;
    }
}

void TZeqPageManager::DeleteSubBandsOf(TZeqBand* band)
{
    // A sub band takes its data bands along before it goes.
    DeleteAttachedTo(band, &TZeqPage::SubBands, [this](TZeqBand* s) { DeleteSubDataBandsOf(s); });
}

void TZeqPageManager::DeleteSubDataBandsOf(TZeqBand* band)
{
    // A data band takes its sub bands, its data bands, its headers and footers and its level
    // along, recursively.
    DeleteAttachedTo(band, &TZeqPage::SubDataBands, [this](TZeqBand* d) {
        DeleteSubBandsOf(d);
        DeleteSubDataBandsOf(d);
        DeleteHFBandsOf(d);
        FreeLevelOf(d);
    });
}

void TZeqPageManager::DeleteHFBandsOf(TZeqBand* band)
{
    // A data header or footer takes its level, sub bands and data bands along.
    DeleteAttachedTo(band, &TZeqPage::DataHFBands, [this](TZeqBand* h) {
        FreeLevelOf(h);
        DeleteSubBandsOf(h);
        DeleteSubDataBandsOf(h);
    });
}

// ---- Moving bands

void TZeqPageManager::MoveUp1Click(TPersistent* sender)
{
    TZeqBand* b = SelectedBand();
    if (!b || !FPage)
        return;
    const auto item = dynamic_cast<TMenuItem*>(sender);
    // Tag 1 (Move Down) moves down; any other sender moves up.
    const bool down = item && item->Tag() == 1;
    const int c = b->Order();
    std::vector<TZeqBand*> siblings;
    // Siblings are bands of the same kind that hang from the same band; sub bands must also be on
    // the same side (Above) and overlays in the same print order (First).
    if (auto s = dynamic_cast<TZeqSubBand*>(b)) {
        for (TZeqBand* x : FPage->SubBands())
            if (x != b && x->Band() == b->Band() && static_cast<TZeqSubBand*>(x)->Above() == s->Above())
                siblings.push_back(x);
    } else if (auto o = dynamic_cast<TZeqOverlayBand*>(b)) {
        for (TZeqBand* x : FPage->OverLayBands())
            if (x != b && x->Band() == b->Band() && static_cast<TZeqOverlayBand*>(x)->First() == o->First())
                siblings.push_back(x);
    } else if (IsSubDataBand(b)) {
        for (TZeqBand* x : FPage->SubDataBands())
            if (x != b && x->Band() == b->Band())
                siblings.push_back(x);
    } else {
        // Any other kind of band does not move.
        return;
    }
    int order = down ? c + 1 : c - 1;
    if (!IsSubDataBand(b)) {
        auto sub = dynamic_cast<TZeqSubBand*>(b);
        auto overlay = dynamic_cast<TZeqOverlayBand*>(b);
        const bool aboveSide = sub ? sub->Above() : overlay->First();
        auto setSide = [&](bool value) {
            if (sub)
                sub->SetAbove(value);
            else
                overlay->SetFirst(value);
        };
        // Moving up past the top of the below side switches to the above side at order 999, the
        // end of that side. Moving down past the end of the above side switches to the below side
        // at order -1, its start. Example: an above-side sub band with two siblings at order 2
        // moving down gives 3 > 2, so it goes below with -1.
        if (!down && !aboveSide && order < 0) {
            setSide(true);
            order = 999;
        } else if (down && aboveSide && order > int(siblings.size())) {
            setSide(false);
            order = -1;
        }
    }
    b->SetOrderDirect(order);
    // The sibling holding the new order, if any, takes the old one, so the two swap places.
    for (TZeqBand* x : siblings)
        if (x->Order() == order)
            x->SetOrderDirect(c);
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateLists();
    Modified();
}

// ---- Dragging

void TZeqPageManager::BandListDragOver(TDrawListBox* sender, TPersistent* source, int x, int y, bool& accept)
{
    accept = source == BandList && sender == BandList;
    // Drags from elsewhere are refused; over empty space (row -1) the drag stays accepted, and the
    // drop ignores it.
    if (!accept)
        return;
    const int row = BandList->ItemAtPos(x, y);
    if (row >= 0)
        accept = ValidMove(SelectedBand(), BandAt(row));
}

void TZeqPageManager::BandListDragDrop(TDrawListBox*, TPersistent* source, int x, int y)
{
    if (source != BandList)
        return;
    const int row = BandList->ItemAtPos(x, y);
    if (row < 0)
        return;
    TZeqBand* b = SelectedBand();
    TZeqBand* target = BandAt(row);
    if (!ValidMove(b, target))
        return;
    // The band is hung from the target with order -1; only sub bands also take the target's update
    // level, while other kinds keep their own.
    b->SetBand(target);
    b->SetOrder(-1);
    if (IsSubBand(b))
        b->SetUpdateLevel(target->UpdateLevel());
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateLists();
    Modified();
}

// ---- Groups

void TZeqPageManager::GroupAddClick(TPersistent*)
{
    if (!FPage)
        return;
    // The group is owned by the page's owner. Its row and list entry are added before AddBands, so
    // a failure removes them again before SafeDelete and the rethrow.
    auto g = new TZeqGroup(FPage->Owner());
    try {
        ZeqAutoSetComponentName(g, QStringLiteral("Group"), false);
        g->SetParent(FPage);
        grouplist->AddObject(g->Name(), g);
        FGroupPosList.push_back(g);
        g->AddBands(FPage);
        // Its level is the new row count, one past the last group.
        g->SetLevel(grouplist->Count());
        FPage->OrderBands();
        FPage->ArrangeBands();
    } catch (...) {
        const auto it = std::find(FGroupPosList.begin(), FGroupPosList.end(), g);
        if (it != FGroupPosList.end()) {
            grouplist->Delete(int(it - FGroupPosList.begin()));
            FGroupPosList.erase(it);
        }
        g->SafeDelete();
        throw;
    }
    UpdateOutline();
    grouplistClick();
    Modified();
}

void TZeqPageManager::GroupDeleteClick(TPersistent*)
{
    TZeqGroup* g = SelectedGroup();
    if (!g || !FPage)
        return;
    // Selects the page first, so the designer no longer selects the group.
    SelectPageFirst();
    if (KivIsAncestor(g)) {
        ShowMessage(QString::fromLatin1(AncestorText));
        return;
    }
    // The sub bands and data bands hung from the group's header and footer are deleted first.
    for (TZeqBand* band : {g->Header(), g->Footer()})
        if (band) {
            DeleteSubBandsOf(band);
            DeleteSubDataBandsOf(band);
        }
    g->SetParent(nullptr);
    const auto it = std::find(FGroupPosList.begin(), FGroupPosList.end(), g);
    if (it != FGroupPosList.end()) {
        grouplist->Delete(int(it - FGroupPosList.begin()));
        FGroupPosList.erase(it);
    }
    grouplist->SetItemIndex(-1);
    g->SafeDelete();
    // The remaining groups are renumbered 1, 2, ... in row order.
    int level = 0;
    for (TZeqGroup* x : FGroupPosList)
        x->SetLevel(++level);
    FPage->ArrangeBands();
    FPage->OrderBands();
    Modified();
    UpdateOutline();
    grouplistClick();
}

void TZeqPageManager::MoveUpClick(TPersistent*)
{
    TZeqGroup* g = SelectedGroup();
    if (!g || !FPage)
        return;
    // Lowers the level by two, then the page reorders its bands and both lists are rebuilt.
    g->SetLevel(g->Level() - 2);
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateLists();
    Modified();
}

void TZeqPageManager::MoveDownClick(TPersistent*)
{
    TZeqGroup* g = SelectedGroup();
    if (!g || !FPage)
        return;
    g->SetLevel(g->Level() + 2);
    FPage->OrderBands();
    FPage->ArrangeBands();
    UpdateLists();
    Modified();
}

// ---- Drawing

bool TZeqPageManager::IsFirstRow(TZeqBand* band) const
{
    if (!FPage)
        return false;
    TZeqGroup* g = GroupOf(band);
    // The detail band and a group header start their tree line, so they count as the first row.
    if (band == FPage->Detail() || (g && g->Header() == band))
        return true;
    if (!band->Band())
        return false;
    // Scans from the top; the first row that is the band, its parent or one of its siblings
    // decides, and the answer is true only if that row is the band itself. Example: a sub band
    // listed above its parent is first.
    for (int i = 0; i < BandList->Count(); ++i) {
        TZeqBand* x = BandAt(i);
        if (x && (x == band || x == band->Band() || x->Band() == band->Band()))
            return x == band;
    }
    return false;
}

bool TZeqPageManager::IsLastRow(TZeqBand* band) const
{
    if (!FPage)
        return false;
    // An above-side sub band is never last: the line goes on down to its parent.
    if (auto s = dynamic_cast<TZeqSubBand*>(band); s && s->Above())
        return false;
    TZeqGroup* g = GroupOf(band);
    if (band == FPage->Detail() || (g && g->Footer() == band))
        return true;
    if (!band->Band())
        return false;
    // The same test as IsFirstRow, scanning up from the bottom row.
    for (int i = BandList->Count() - 1; i >= 0; --i) {
        TZeqBand* x = BandAt(i);
        if (x && (x == band || x == band->Band() || (x->Band() && x->Band() == band->Band())))
            return x == band;
    }
    return false;
}

std::vector<int> TZeqPageManager::PassingColumns(int row) const
{
    // Columns (x offsets from the row's left) of vertical lines that pass through this row without
    // an elbow in it.
    std::vector<int> columns;
    if (!FPage)
        return columns;
    TZeqBand* own = BandAt(row);
    // A group's line runs from its header down to its footer at the column
    // of its bands.
    for (TZeqGroup* g : FPage->Groups()) {
        const int header = RowOf(g->Header()), footer = RowOf(g->Footer());
        // Only rows strictly between the group's header and footer get the group's line.
        if (header >= 0 && footer >= 0 && header < row && row < footer)
            columns.push_back(10 * Depth(g->Header()) - 5);
    }
    // The line of the bands that hang from one band runs from the topmost to
    // the bottommost of them and that band, at the column of the bands
    // hanging; their own rows draw their part of it.
    std::vector<TZeqBand*> parents;
    for (int i = 0; i < BandList->Count(); ++i)
        if (TZeqBand* b = BandAt(i); b && b->Band() &&
                                     std::find(parents.begin(), parents.end(), b->Band()) == parents.end())
            parents.push_back(b->Band());
    for (TZeqBand* parent : parents) {
        // Bands that hang from the parent, and the parent itself, draw their own part of its line,
        // so they are skipped here.
        if (own && (own->Band() == parent || own == parent))
            continue;
        int top = RowOf(parent), bottom = top, depth = -1;
        for (int i = 0; i < BandList->Count(); ++i)
            if (TZeqBand* b = BandAt(i); b && b->Band() == parent) {
                top = std::min(top, i);
                bottom = std::max(bottom, i);
                depth = Depth(b);
            }
        // depth stays -1 when no listed row hangs from the parent, and then no line is drawn.
        if (depth >= 0 && top < row && row < bottom)
            columns.push_back(10 * depth - 5);
    }
    return columns;
}

void TZeqPageManager::BandListDrawItem(TDrawListBox* control, int index, const TRect& r, TOwnerDrawState state)
{
    // Nothing is painted while the lists are being rebuilt or when the row no longer matches a
    // band.
    if (FInUpdateLists || !FPage || index < 0 || index >= control->Count())
        return;
    TZeqBand* band = control == BandList ? BandAt(index) : nullptr;
    if (!band)
        return;
    TCanvas& canvas = control->Canvas();
    const bool selected = state & odSelected;
    TZeqGroup* group = GroupOf(band);
    // Group bands and data headers and footers are green, plain bands blue, sub data bands maroon,
    // and all others black. A selected row swaps the roles: the colour fills the row and the text
    // is white.
    TColor colour = clBlack;
    if (group)
        colour = clGreen;
    else if (IsPlainBand(band))
        colour = clBlue;
    else if (IsSubDataBand(band))
        colour = clMaroon;
    else if (IsDataHF(band))
        colour = clGreen;
    auto paintColour = [&](TColor c) {
        canvas.Brush().SetColor(selected ? c : clWindow);
        canvas.Font().SetColor(selected ? clWhite : c);
    };
    paintColour(colour);
    canvas.FillRect(r);
    canvas.Pen().SetColor(clBlack);
    canvas.Pen().SetWidth(1);
    const int d = Depth(band);
    // Each depth step indents by 10; the elbow's vertical part runs at x - 5.
    const int x = r.Left + 10 * d;

    if (band->Band() || band == FPage->Detail() || group) {
        const int c = x - 5;
        // Example: with r.Top 28 and r.Bottom 42 and item height 14, m is 35. A first row draws
        // the vertical part down from m, a last row up from m, and a middle row through the whole
        // row.
        const int m = r.Bottom - control->ItemHeight() / 2;
        canvas.MoveTo(c, m);
        canvas.LineTo(x - 1, m);
        const bool first = IsFirstRow(band), last = IsLastRow(band);
        if (first && !last) {
            canvas.MoveTo(c, m);
            canvas.LineTo(c, r.Bottom + 1);
        } else if (last && !first) {
            canvas.MoveTo(c, m);
            canvas.LineTo(c, r.Top - 1);
        } else if (!first && !last) {
            canvas.MoveTo(c, r.Top - 1);
            canvas.LineTo(c, r.Bottom + 1);
        }
    }
    for (const int column : PassingColumns(index)) {
        canvas.MoveTo(r.Left + column, r.Top - 1);
        canvas.LineTo(r.Left + column, r.Bottom + 1);
    }

    const TRect textClip{x, r.Top, r.Right, r.Bottom};
    TextRect(canvas, textClip, x + 2, r.Top + 1, band->BandName());

    // The data source column takes the right 40% of the row. Example: a row 400 wide starts the
    // column at r.Right - 160.
    const int left = r.Right - RoundHalfEven(0.4 * (r.Right - r.Left));
    const TRect column{left, r.Top, r.Right, r.Bottom};
    QString text;
    bool mismatch = false;
    if (auto sd = dynamic_cast<TZeqSubDataBand*>(band)) {
        if (TDataSource* ds = sd->DataSource()) {
            text = ds->Name();
            mismatch = !IsSameLevel(ds, band);
        } else {
            text = QStringLiteral("Fill in DataSource.");
        }
    } else if (band == FPage->Detail()) {
        if (TDataSource* ds = FPage->DataSource()) {
            text = ds->Name();
            mismatch = !IsSameLevel(ds, band);
        } else {
            text = QStringLiteral("Fill in DataSource");
        }
    } else if (auto o = dynamic_cast<TZeqOverlayBand*>(band)) {
        text = (o->First() ? QStringLiteral("PrintFirst at Offset: ") : QStringLiteral("PrintLast at Offset: ")) +
               QString::number(o->TopOffset());
    }
    if (text.isEmpty())
        return;
    // A data source whose guide has another update level is shown in red with a note. The window
    // caption gets a "* " prefix once, and this code never removes it.
    if (mismatch) {
        text += QStringLiteral(" (UpdateLevels do not match)");
        paintColour(clRed);
        if (selected)
            canvas.FillRect(column);
        if (!Caption().startsWith(QStringLiteral("* ")))
            SetCaption(QStringLiteral("* ") + Caption());
    }
    // The "DataSources" caption follows the column of non-overlay rows.
    if (!IsOverlay(band))
        dslabel->SetLeft(left);
    TextRect(canvas, column, left + 2, r.Top + 1, text);
}

void TZeqPageManager::grouplistDrawItem(TDrawListBox* control, int index, const TRect& r, TOwnerDrawState state)
{
    if (!FPage || index < 0 || size_t(index) >= FGroupPosList.size())
        return;
    TZeqGroup* g = FGroupPosList[size_t(index)];
    const auto& groups = FPage->Groups();
    // A row whose group the page no longer lists is not painted.
    if (std::find(groups.begin(), groups.end(), g) == groups.end())
        return;
    TCanvas& canvas = control->Canvas();
    const bool selected = state & odSelected;
    canvas.Brush().SetColor(selected ? clHighlight : clWindow);
    canvas.Font().SetColor(selected ? clHighlightText : clBlack);
    canvas.FillRect(r);
    const int groupLeft = r.Left + 4;
    // Group name in the first 30% of the list width, variable in 40% of what is left, event in the
    // rest. Example: width 440 and r.Right 440 give group 4..136, variable 137..258 (137 +
    // round(121.2)), event from 259.
    const int groupRight = groupLeft + RoundHalfEven(0.3 * control->Width());
    const int varLeft = groupRight + 1;
    const int varRight = varLeft + RoundHalfEven(0.4 * (r.Right - varLeft));
    const int eventLeft = varRight + 1;
    // The header captions are moved to line up with the columns.
    GroupLabel->SetLeft(groupLeft);
    VariableLabel->SetLeft(varLeft);
    EventLabel->SetLeft(eventLeft);
    QString variable = g->Variable() ? g->Variable()->Name() : QString();
    QString event = KivGetMethodValue(g, QStringLiteral("OnCheckBroken"), FPageDesigner);
    // Both missing shows "Fill in" prompts; only one missing shows "Not assigned." for that one.
    if (variable.isEmpty() && event.isEmpty()) {
        variable = QStringLiteral("Fill in Variable");
        event = QStringLiteral("Fill in OnCheckBroken event.");
    } else if (variable.isEmpty()) {
        variable = QStringLiteral("Not assigned.");
    } else if (event.isEmpty()) {
        event = QStringLiteral("Not assigned.");
    }
    TextRect(canvas, TRect{groupLeft, r.Top, groupRight, r.Bottom}, groupLeft + 2, r.Top + 1, g->Name());
    TextRect(canvas, TRect{varLeft, r.Top, varRight, r.Bottom}, varLeft + 2, r.Top + 1, variable);
    TextRect(canvas, TRect{eventLeft, r.Top, r.Right, r.Bottom}, eventLeft + 2, r.Top + 1, event);
}

} // namespace kiv
