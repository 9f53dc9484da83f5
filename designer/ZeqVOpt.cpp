/*
 * Implements the data control centre window for one report page. It keeps the page's automatic
 * database variables in step with its data source guides, and lists the guides and the expression,
 * total and manual database variables. Commands (drag and drop between lists, popup menus and
 * buttons) create or free variables on the page. They then call RefreshLists, which rebuilds the
 * cached rows (DsgList, ExprList, DBList, TotalList) that the owner-draw handlers read, and
 * Modified, which tells the form designer. SetPage must come first: FPage and FPageDesigner are
 * cleared when the page is freed, and every command checks FPage. The VOpt hooks, when set,
 * replace the built-in modal showing, help showing, handler naming and reverting.
 */
#include "designer/ZeqVOpt.h"
#include "platform/design/FormReferences.h"
#include "platform/vcl/CanvasText.h"
#include "designer/ZeqVHelp.h"
#include "designer/ZeqVRep.h"
#include "output/KivUtil.h"
#include "platform/design/DesignIntf.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/WindowPlace.h"
#include "report/KivPage.h"
#include "report/ZeqRep.h"
#include "report/ZeqUtil.h"
#include "report/ZeqVar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <algorithm>

namespace kiv {

// When set, shows the window modally in place of Hide and ShowModal, after UpdateVars has switched
// Autocreate off.
std::function<void(TZeqDSVariableOptions*)> VOptShowModal;
// When set, shows the help window in place of its own ShowModal; the window is freed afterwards
// either way.
std::function<void(TZeqVarHelp*)> VOptShowHelp;
// When set, gives the OnGetData handler name shown in the expression list; otherwise the designer
// or the event supplies it.
std::function<QString(TComponent*, const QString&, IDesigner*)> VOptKivGetMethodValue;
// When set, reverts a guide or variable to its ancestor; without it Revert to Ancestor does
// nothing.
std::function<void(TComponent*, IDesigner*)> VOptKivRevertToAncestor;

namespace {

// Shown when an ancestor guide or variable blocks a delete or undefine.
const QString kAncestorDelete =
    QStringLiteral("Selection contains a component introduced in an ancestor form which cannot be deleted");
const QString kAncestorDefine =
    QStringLiteral("Selection contains a component introduced in an ancestor form.  Define fields there.");
// Shown in a level column in place of a variable's missing update level.
const QString kFillLevel = QStringLiteral("Fill in UpdateLevel.");

// Goes from a guide through its page interface to the concrete page. The result is null when the
// guide or its page is missing, or when the page control is not a TZeqPage.
TZeqPage* PageOfGuide(TZeqDSGuide* guide)
{
    IZeqPage* page = guide ? guide->Page() : nullptr;
    return page ? dynamic_cast<TZeqPage*>(page->PageControl()) : nullptr;
}

// The component's name, or an empty string for null.
QString NameOf(const TComponent* c) { return c ? c->Name() : QString(); }

QString LevelText(const TZeqVar* v)
{
    return v->UpdateLevel() ? v->UpdateLevel()->Name() : kFillLevel;
}

// Maps a data type number to its word by position, 0 to 9. Any other number gives an empty string,
// which leaves the Type column blank.
QString TypeWord(int type)
{
    static const char* const words[] = {"Unknown", "String", "Float",   "Integer", "Boolean",
                                        "DateTime", "Blob", "Memo", "Graphic", "Currency"};
    return type >= 0 && type < 10 ? QLatin1String(words[type]) : QString();
}

// Falls back to 1024 when there is no primary screen, which the constructor counts as a wide
// screen.
int ScreenWidth()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 1024;
}

// Draws a 16 by 16 magnifier on a transparent ground: a circle, a handle to the lower right and a
// horizontal bar. The zoom-in glyph adds a vertical bar crossing it at (6, 6), making a plus.
QImage ZoomGlyph(bool plus)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(1, 1, 9, 9);
    p.drawLine(9, 9, 14, 14);
    p.drawLine(4, 6, 8, 6);
    if (plus)
        p.drawLine(6, 4, 6, 8);
    return image;
}

} // namespace

// ---- Guides and their automatic variables

void FillDsgFieldList(TZeqDSGuide* guide, QStringList& list)
{
    // The list is cleared first, so a guide with no data source or no data set leaves it empty.
    list.clear();
    TDataSource* source = guide ? guide->GetDataSource() : nullptr;
    TDataSet* data = source ? source->DataSet() : nullptr;
    if (!data)
        return;
    QStringList names;
    // A failure while reading the field names is swallowed, so callers never see an exception from
    // here.
    try {
        data->GetFieldNames(names);
    } catch (...) {
    }
    list = names;
}

void FillDsgVarList(TZeqDSGuide* guide, std::vector<TZeqDBVar*>& list)
{
    list.clear();
    TDataSource* source = guide ? guide->GetDataSource() : nullptr;
    TZeqPage* page = PageOfGuide(guide);
    if (!source || !page)
        return;
    // Only automatic variables (id vidAutoDataVar) bound to this guide's data source are
    // collected; manual database variables are left out.
    for (TZeqVar* v : page->VarList())
        if (v->Id() == vidAutoDataVar)
            if (auto db = dynamic_cast<TZeqDBVar*>(v); db && db->DataSource() == source)
                list.push_back(db);
}

void ZeqForgetGuide(TZeqDSGuide* guide)
{
    TZeqPage* page = PageOfGuide(guide);
    TDataSource* source = guide ? guide->DataSource() : nullptr;
    if (!page || !source)
        return;
    // Gives the position of the guide's data source in the page's FullDSList, or the list's size
    // when the source is absent.
    const auto find = [&] {
        const auto& full = page->FullDSList();
        return std::find(full.begin(), full.end(), source) - full.begin();
    };
    auto at = find();
    // When the source is not found, the page's lists are rebuilt once and searched again. If it is
    // still absent, the function ends without a change.
    if (size_t(at) >= page->FullDSList().size()) {
        // The lists are made when the designer is asked for them.
        page->UpdateDataLists();
        at = find();
    }
    if (size_t(at) >= page->FullDSList().size())
        return;
    // FullDSNames pairs with FullDSList by position, so the same index yields the source's name.
    const QString name = page->FullDSNames().value(qsizetype(at));
    // An empty name, or one already on NoDsgList, is not added, so repeated calls leave a single
    // entry.
    if (!name.isEmpty() && !page->NoDsgList().contains(name))
        page->NoDsgList() << name;
}

// ---- The window

const TClassInfo& TZeqDSVariableOptions::StaticClassInfo()
{
    // Built once, on the first call, and registered as a class derived from TWindowForm.
    static const TClassInfo info =
        TClassBuilder<TZeqDSVariableOptions>(QStringLiteral("TZeqDSVariableOptions"), &TWindowForm::StaticClassInfo());
    return info;
}

TZeqDSVariableOptions::TZeqDSVariableOptions(TComponent* owner) : TWindowForm(owner)
{
    SetCaption(QStringLiteral("Data Control Center"));
    SetPosition(poScreenCenter);
    Font().SetName(QStringLiteral("Arial"));
    Font().SetHeight(-11);
    BuildControls();
    BuildMenus();
    // FormCreate.
    const bool wide = ScreenWidth() >= 800;
    // Screens at least 800 pixels wide get a 700 by 500 window; narrower ones get 600 by 450.
    SetBounds(Left(), Top(), wide ? 700 : 600, wide ? 500 : 450);
    if (Screen().PixelsPerInch() > 96)
        Font().SetSize(7);
    // Calling both zoom handlers with null clears every zoom flag, sets the zoom-in glyphs and
    // lays out the panels for the first time.
    ZoomLeftClick(nullptr);
    ZoomRightClick(nullptr);
    // The window stays hidden until shown; VisibleChanged then refreshes its lists.
    SetVisible(false);
}

TZeqDSVariableOptions::~TZeqDSVariableOptions() = default;

void TZeqDSVariableOptions::BuildControls()
{
    // Makes a borderless panel with left-aligned caption, owned by the window and placed in
    // Parent.
    auto panel = [this](const QString& name, TWinControl* parent) {
        auto p = new TPanel(this);
        p->SetName(name);
        p->SetParent(parent);
        p->SetBevelOuter(bvNone);
        p->SetAlignment(TAlignment::taLeftJustify);
        return p;
    };
    // Makes a raised 22-pixel strip along the top of Parent. A caption, when given, gets a leading
    // space; the lists below start at 22 to clear it.
    auto header = [&](const QString& name, TWinControl* parent, const QString& caption = QString()) {
        auto p = panel(name, parent);
        p->SetBevelOuter(bvRaised);
        p->SetCaption(caption.isEmpty() ? QString() : QStringLiteral(" ") + caption);
        p->SetAlign(TAlign::alTop);
        p->SetBounds(0, 0, parent->Width(), 22);
        return p;
    };
    // Makes a column caption or legend label at y 4, owned by the window.
    auto label = [this](const QString& name, TWinControl* parent, const QString& caption) {
        auto l = new TLabel(this);
        l->SetName(name);
        l->SetCaption(caption);
        l->SetParent(parent);
        l->SetBounds(0, 4, 80, 14);
        return l;
    };
    // Makes a 17 by 17 zoom button. Left chooses which handler it calls: the left group of four
    // panels or the right pair (fields and variables).
    auto zoom = [this](const QString& name, TWinControl* parent, bool left) {
        auto b = new TSpeedButton(this);
        b->SetName(name);
        b->SetParent(parent);
        b->SetBounds(0, 1, 17, 17);
        b->OnClick = [this, left, b](TPersistent*) { left ? ZoomLeftClick(b) : ZoomRightClick(b); };
        return b;
    };
    // Makes an owner-drawn, multi-select list whose drawing, clicks and drags go to the window's
    // handlers. Drag says whether dragging starts on its own; the total list has it off, so it is
    // only ever a drop target.
    auto list = [this](const QString& name, TWinControl* parent, int itemHeight, bool drag) {
        auto l = new TDrawListBox(this);
        l->SetName(name);
        l->SetParent(parent);
        l->SetColor(clWhite);
        l->SetItemHeight(itemHeight);
        l->SetMultiSelect(true);
        l->SetDragAutomatic(drag);
        l->OnDrawItem = [this](TDrawListBox* lb, int i, const TRect& r, TOwnerDrawState st) {
            DrawListItem(lb, lb->Canvas(), i, r, st & odSelected);
        };
        l->OnClick = [this, l](TPersistent*) { ListClick(l); };
        // The source is cast to a list; a source that is not a list becomes null, which
        // ListDragOver refuses.
        l->OnDragOver = [this](TDrawListBox* target, TPersistent* source, int, int, bool& accept) {
            accept = ListDragOver(target, dynamic_cast<TDrawListBox*>(source));
        };
        l->OnDragDrop = [this](TDrawListBox* target, TPersistent* source, int, int) {
            ListDragDrop(target, dynamic_cast<TDrawListBox*>(source));
        };
        return l;
    };

    DataSourcePanel = panel(QStringLiteral("DataSourcePanel"), this);
    DataSourceListPanel = header(QStringLiteral("DataSourceListPanel"), DataSourcePanel);
    AutoLabel = label(QStringLiteral("AutoLabel"), DataSourceListPanel, QStringLiteral("Auto"));
    DataSourceLabel = label(QStringLiteral("DataSourceLabel"), DataSourceListPanel, QStringLiteral("DataSource"));
    DSLevelLabel = label(QStringLiteral("DSLevelLabel"), DataSourceListPanel, QStringLiteral("Level"));
    DataSourceZoom = zoom(QStringLiteral("DataSourceZoom"), DataSourceListPanel, true);
    // The guide grid has three columns, drawn by DrawGuideCell: the Auto check box, the data
    // source and its level.
    DataSourceList = new TDrawGrid(this);
    DataSourceList->SetName(QStringLiteral("DataSourceList"));
    DataSourceList->SetParent(DataSourcePanel);
    DataSourceList->SetColor(clWhite);
    DataSourceList->SetTop(22);
    DataSourceList->SetDefaultRowHeight(17);
    DataSourceList->OnDrawCell = [this](TDrawGrid* g, int col, int row, const TRect& r, bool s) {
        DrawGuideCell(g->Canvas(), col, row, r, s);
    };
    DataSourceList->OnClick = [this](TPersistent*) { DataSourceListClick(); };
    // A mouse-up on the grid toggles Autocreate when it lands inside a row's check box.
    DataSourceList->OnMouseUp = [this](TDrawGrid*, int x, int y) { DataSourceListMouseUp(x, y); };

    ExprPanel = panel(QStringLiteral("ExprPanel"), this);
    ExprVarPanel = header(QStringLiteral("ExprVarPanel"), ExprPanel);
    ExprLabel = label(QStringLiteral("ExprLabel"), ExprVarPanel, QStringLiteral("Expression Variables"));
    ExprLevelLabel = label(QStringLiteral("ExprLevelLabel"), ExprVarPanel, QStringLiteral("Level"));
    ExprEventLabel = label(QStringLiteral("ExprEventLabel"), ExprVarPanel, QStringLiteral("OnGetData Event"));
    ExprTypeLabel = label(QStringLiteral("ExprTypeLabel"), ExprVarPanel, QStringLiteral("Type"));
    ExprZoom = zoom(QStringLiteral("ExprZoom"), ExprVarPanel, true);
    ExprVarList = list(QStringLiteral("ExprVarList"), ExprPanel, 15, true);

    totalpanel = panel(QStringLiteral("totalpanel"), this);
    TotalVarPanel = header(QStringLiteral("TotalVarPanel"), totalpanel);
    TotalLabel = label(QStringLiteral("TotalLabel"), TotalVarPanel, QStringLiteral("Total Variables"));
    totalLevelLabel = label(QStringLiteral("totalLevelLabel"), TotalVarPanel, QStringLiteral("Level"));
    TotalVariableLabel = label(QStringLiteral("TotalVariableLabel"), TotalVarPanel, QStringLiteral("Variable"));
    TotalZoom = zoom(QStringLiteral("TotalZoom"), TotalVarPanel, true);
    TotalVarList = list(QStringLiteral("TotalVarList"), totalpanel, 15, false);

    DBVarPanel = panel(QStringLiteral("DBVarPanel"), this);
    Panel5 = header(QStringLiteral("Panel5"), DBVarPanel);
    DBLabel = label(QStringLiteral("DBLabel"), Panel5, QStringLiteral("DB Variables"));
    DBSourceLabel = label(QStringLiteral("DBSourceLabel"), Panel5, QStringLiteral("DataSource"));
    DBFieldLabel = label(QStringLiteral("DBFieldLabel"), Panel5, QStringLiteral("Field"));
    DBLevelLabel = label(QStringLiteral("DBLevelLabel"), Panel5, QStringLiteral("Level"));
    DbVarZoom = zoom(QStringLiteral("DbVarZoom"), Panel5, true);
    DBVarList = list(QStringLiteral("DBVarList"), DBVarPanel, 15, true);

    FieldsPanel = panel(QStringLiteral("FieldsPanel"), this);
    Panel1 = header(QStringLiteral("Panel1"), FieldsPanel, QStringLiteral("Available Fields"));
    FieldZoom = zoom(QStringLiteral("FieldZoom"), Panel1, false);
    // The available and defined field lists show field names in two columns.
    flist = list(QStringLiteral("flist"), FieldsPanel, 14, true);
    flist->SetColumns(2);

    VarPanel = panel(QStringLiteral("VarPanel"), this);
    Panel3 = header(QStringLiteral("Panel3"), VarPanel, QStringLiteral("Variables"));
    VarZoom = zoom(QStringLiteral("VarZoom"), Panel3, false);
    clist = list(QStringLiteral("clist"), VarPanel, 14, true);
    clist->SetColumns(2);

    ButtonPanel = panel(QStringLiteral("ButtonPanel"), this);
    ButtonPanel->SetBevelOuter(bvRaised);
    Label1 = label(QStringLiteral("Label1"), ButtonPanel, QStringLiteral("> Used in Report"));
    Label1->SetBounds(4, 4, 140, 18);
    Label2 = label(QStringLiteral("Label2"), ButtonPanel, QStringLiteral("* Unmatched Levels"));
    Label2->SetBounds(4, 26, 140, 18);
    for (TLabel* l : {Label1, Label2}) {
        l->SetParentFont(false);
        l->Font().SetName(QStringLiteral("Arial"));
        l->Font().SetHeight(-13);
    }
    Label1->Font().SetColor(clGreen);
    Label2->Font().SetColor(clRed);
    // Field is a reference to the member pointer, so storing through it fills Button1 to Button4.
    struct B {
        TButton*& Field;
        const char* Name;
        const char* Caption;
        int X;
        std::function<void()> Click;
    };
    const B buttons[] = {
        {Button1, "Button1", "&Close", 2, [this] { CloseClick(); }},
        {Button2, "Button2", "&Help", 52, [this] { HelpClick(); }},
        {Button3, "Button3", "&Optimize", 102, [this] { Optimize(); }},
        {Button4, "Button4", "&Print", 152, [this] { PrintClick(); }},
    };
    for (const B& b : buttons) {
        b.Field = new TButton(this);
        b.Field->SetName(QLatin1String(b.Name));
        b.Field->SetCaption(QLatin1String(b.Caption));
        b.Field->SetParent(ButtonPanel);
        b.Field->SetBounds(b.X, 48, 48, 25);
        // The click function is copied into the button's handler, because the buttons array ends
        // with this function.
        auto click = b.Click;
        b.Field->OnClick = [click](TPersistent*) { click(); };
    }
    // ZOOMIN and ZOOMOUT get no parent; they only hold the two glyphs that UpdateZoomGlyphs puts
    // on the zoom buttons.
    TBitmap glyph;
    ZOOMIN = new TSpeedButton(this);
    ZOOMIN->SetName(QStringLiteral("ZOOMIN"));
    glyph.SetImage(ZoomGlyph(true));
    ZOOMIN->SetGlyph(glyph);
    ZOOMOUT = new TSpeedButton(this);
    ZOOMOUT->SetName(QStringLiteral("ZOOMOUT"));
    glyph.SetImage(ZoomGlyph(false));
    ZOOMOUT->SetGlyph(glyph);
}

TMenuItem* TZeqDSVariableOptions::MenuItem(const QString& name) const
{
    // Finds a component by name; null when there is none or it is not a menu item.
    return dynamic_cast<TMenuItem*>(FindComponent(name));
}

void TZeqDSVariableOptions::BuildMenus()
{
    auto menu = [this](const QString& name) {
        auto m = new TPopupMenu(this);
        m->SetName(name);
        return m;
    };
    // Each item is owned by the window, named only when a name is given and keeps Tag. Click
    // receives the item itself, so ExprAddClick can read the chosen type from its tag.
    auto item = [this](TMenuItem& parent, const QString& name, const QString& caption,
                       std::function<void(TMenuItem*)> click = {}, int tag = 0) {
        auto i = new TMenuItem(this);
        if (!name.isEmpty())
            i->SetName(name);
        i->SetCaption(caption);
        i->SetTag(tag);
        if (click)
            i->OnClick = [click, i](TPersistent*) { click(i); };
        parent.Add(i);
        return i;
    };
    DSListPopup = menu(QStringLiteral("DSListPopup"));
    item(DSListPopup->Items(), QStringLiteral("RevertDsgItem"), QStringLiteral("Revert to Ancestor"),
         [this](TMenuItem*) { RevertDsgItemClick(); });
    item(DSListPopup->Items(), QStringLiteral("DeleteDsgItem"), QStringLiteral("Delete"),
         [this](TMenuItem*) { DeleteDsgItemClick(); });
    TMenuItem* addDsg = item(DSListPopup->Items(), QStringLiteral("AddDsgItem"), QStringLiteral("Add"));
    // Before the guide menu opens, the Add submenu is rebuilt with one entry per data source on
    // the page's NoDsgList. Add is hidden when that list is empty.
    DSListPopup->OnPopup = [this, addDsg](TPersistent*) {
        MenuItem(QStringLiteral("RevertDsgItem"))->SetVisible(true);
        // The entries belong to the submenu, which frees them when cleared.
        addDsg->Clear();
        const QStringList none = FPage ? FPage->NoDsgList() : QStringList();
        addDsg->SetVisible(!none.isEmpty());
        for (const QString& entry : none) {
            auto i = new TMenuItem(addDsg);
            i->SetCaption(entry);
            i->OnClick = [this, i](TPersistent*) { AddDsgItemClick(i); };
            addDsg->Add(i);
        }
    };

    flistpopup = menu(QStringLiteral("flistpopup"));
    item(flistpopup->Items(), QStringLiteral("flistAdd"), QStringLiteral("&Define"), [this](TMenuItem*) { FListDefine(); });
    item(flistpopup->Items(), QStringLiteral("flistSelectAll"), QStringLiteral("Se&lect All"),
         [this](TMenuItem*) { flist->SelectAll(); });
    flistpopup->OnPopup = [this](TPersistent*) {
        TZeqDataSourceGuide* guide = SelectedGuide();
        // Define is enabled only for a guide not introduced in an ancestor, with at least one
        // field selected.
        MenuItem(QStringLiteral("flistAdd"))->SetEnabled(!IsAncestorGuide(guide) && flist->SelCount() > 0);
        MenuItem(QStringLiteral("flistSelectAll"))->SetEnabled(flist->Count() > 0);
    };

    clistPopup = menu(QStringLiteral("clistPopup"));
    item(clistPopup->Items(), QStringLiteral("Delete1"), QStringLiteral("Un&Define"), [this](TMenuItem*) {
        SelectComponent(nullptr);
        CListDelete();
    });
    item(clistPopup->Items(), QStringLiteral("SelectAllUnused1"), QStringLiteral("Select All &Unused"),
         [this](TMenuItem*) { SelectUnused(clist); });
    item(clistPopup->Items(), QStringLiteral("SelectAll1"), QStringLiteral("Se&lect All"),
         [this](TMenuItem*) { clist->SelectAll(); });
    clistPopup->OnPopup = [this](TPersistent*) {
        // Undefine needs a valid row, a non-ancestor guide with Autocreate off and a selection.
        // With Autocreate on, SyncGuide would make the freed variables again.
        TZeqDataSourceGuide* guide = DsgOk() ? SelectedGuide() : nullptr;
        MenuItem(QStringLiteral("Delete1"))
            ->SetEnabled(guide && !IsAncestorGuide(guide) && !guide->CreateVariables() && clist->SelCount() > 0);
        MenuItem(QStringLiteral("SelectAllUnused1"))->SetEnabled(clist->Count() > 0);
        MenuItem(QStringLiteral("SelectAll1"))->SetEnabled(clist->Count() > 0);
    };

    // Gives a list its Delete, Select All Unused and Select All items. Their names are kept so
    // OnPopup can find them again and enable them after the list's count and selection.
    auto listMenu = [this, menu, item](const QString& name, TDrawListBox* list, const QString& del,
                                       const QString& unused, const QString& all) {
        TPopupMenu* m = menu(name);
        item(m->Items(), del, QStringLiteral("&Delete"), [this, list](TMenuItem*) { DeleteETList(list); });
        item(m->Items(), unused, QStringLiteral("Select All &Unused"), [this, list](TMenuItem*) { SelectUnused(list); });
        item(m->Items(), all, QStringLiteral("Se&lect All"), [list](TMenuItem*) { list->SelectAll(); });
        m->OnPopup = [this, list, del, unused, all](TPersistent*) {
            MenuItem(del)->SetEnabled(list->SelCount() > 0);
            MenuItem(unused)->SetEnabled(list->Count() > 0);
            MenuItem(all)->SetEnabled(list->Count() > 0);
        };
        list->SetPopupMenu(m);
        return m;
    };
    ExprListPopup = listMenu(QStringLiteral("ExprListPopup"), ExprVarList, QStringLiteral("ExprDelete"),
                             QStringLiteral("ExprUnused"), QStringLiteral("ExprSelectAll"));
    TMenuItem* add = item(ExprListPopup->Items(), QStringLiteral("ExprAdd"), QStringLiteral("&Add Expression Type"));
    static const char* const types[] = {"String", "Float", "Integer", "Boolean", "DateTime",
                                        "Blob",   "Memo",  "Graphic", "Currency"};
    // The nine type items get tags 1 to 9, which ExprAddClick turns into the data type. These
    // match TypeWord's positions 1 to 9, so the Type column shows the word that was chosen.
    for (int i = 0; i < 9; ++i)
        item(*add, QLatin1String(types[i]) + QStringLiteral("1"), QLatin1String(types[i]),
             [this](TMenuItem* chosen) { ExprAddClick(chosen); }, i + 1);
    TotalListPopup = listMenu(QStringLiteral("TotalListPopup"), TotalVarList, QStringLiteral("TotalDelete"),
                              QStringLiteral("TotalSelectAllUnused"), QStringLiteral("TotalSelectAll"));
    DBListPopup = listMenu(QStringLiteral("DBListPopup"), DBVarList, QStringLiteral("DBDelete"),
                           QStringLiteral("DBSelectUnused"), QStringLiteral("DBSelectAll"));
    item(DBListPopup->Items(), QStringLiteral("Add1"), QStringLiteral("&Add"), [this](TMenuItem*) { Add1Click(); });
    DataSourceList->SetPopupMenu(DSListPopup);
    flist->SetPopupMenu(flistpopup);
    clist->SetPopupMenu(clistPopup);
}

void TZeqDSVariableOptions::SetPage(TZeqGrouppage* page, IDesigner* designer)
{
    // A new page is taken through SetReference; the designer is replaced on every call, even when
    // the page stays the same.
    if (FPage != page)
        SetReference(FPage, page);
    FPageDesigner = designer;
}

void TZeqDSVariableOptions::Notification(TComponent* component, TOperation operation)
{
    TWindowForm::Notification(component, operation);
    // When the page is freed the window forgets it and its designer, so every command then returns
    // early.
    if (operation == TOperation::opRemove && component == FPage) {
        FPage = nullptr;
        FPageDesigner = nullptr;
    }
}

void TZeqDSVariableOptions::WndProc(TMessage& message)
{
    // DC_REFRESHVARLISTS, posted by ObjectChanged, is handled here by rebuilding the lists and is
    // not passed on.
    if (message.Msg == DC_REFRESHVARLISTS) {
        RefreshLists();
        return;
    }
    TWindowForm::WndProc(message);
}

void TZeqDSVariableOptions::VisibleChanged()
{
    TWindowForm::VisibleChanged();
    // Each time the window becomes visible, FormShow runs through Guarded: it refreshes the lists
    // and reselects the guide row.
    if (Visible())
        Guarded(this, [this] { FormShow(); });
}

void TZeqDSVariableOptions::Modified()
{
    // Without a designer the change goes unreported.
    if (FPageDesigner)
        FPageDesigner->Modified();
}

// Whether a guide was introduced in an ancestor form; such guides refuse define, delete and the
// Autocreate toggle.
bool TZeqDSVariableOptions::IsAncestorGuide(TZeqDSGuide* guide) const { return KivIsAncestor(guide); }

// ---- Synchroniser

TZeqDBVar* TZeqDSVariableOptions::GetDbVar(TZeqDSGuide* guide, const QString& field) const
{
    // Finds the automatic variable of the guide's data source for Field. The match is exact and
    // case-sensitive, unlike the field check in SyncGuide.
    if (!guide || !FPage)
        return nullptr;
    TDataSource* source = guide->GetDataSource();
    for (TZeqVar* v : FPage->VarList())
        if (v->Id() == vidAutoDataVar)
            if (auto db = dynamic_cast<TZeqDBVar*>(v); db && db->DataSource() == source && db->DataField() == field)
                return db;
    return nullptr;
}

void TZeqDSVariableOptions::AddDbVar(TZeqDSGuide* guide, const QString& field)
{
    // Does nothing when the field already has a variable, so repeated defines add no duplicates.
    if (!guide || !FPage || GetDbVar(guide, field))
        return;
    TDataSource* source = guide->GetDataSource();
    TDataSet* data = source ? source->DataSet() : nullptr;
    auto var = new TZeqDBVar(FPage->Owner());
    try {
        // The base name joins the data set's name in lower case, the field and "Var"; data set
        // "Orders" with field "Total" gives "ordersTotalVar". Without a data set it is just the
        // field and "Var".
        ZeqAutoSetComponentName(var, (data ? data->Name().toLower() : QString()) + field + QStringLiteral("Var"),
                                false);
        var->SetParent(FPage);
        // AutoVar follows the guide's Autocreate and the level follows the guide's, so SyncGuide
        // finds nothing to change later.
        var->SetAutoVar(guide->CreateVariables());
        var->SetId(vidAutoDataVar);
        var->SetDataSource(source);
        var->SetDataField(field);
        var->SetUpdateLevel(guide->UpdateLevel());
    } catch (...) {
        var->SetParent(nullptr);
        var->Free();
        throw;
    }
}

void TZeqDSVariableOptions::DeleteVar(TZeqVar* variable)
{
    if (!variable)
        return;
    // The variable is detached from the page before it is freed; a null variable is ignored.
    variable->SetParent(nullptr);
    variable->Free();
}

void TZeqDSVariableOptions::UpdateDSG(TZeqDSGuide* guide)
{
    if (SyncGuide(guide))
        Modified();
}

// Brings one guide's automatic variables in line with its data set's fields and reports whether
// anything changed. It first frees variables whose field no longer exists, then adds variables for
// missing fields, then copies the guide's Autocreate and level onto every one.
bool TZeqDSVariableOptions::SyncGuide(TZeqDSGuide* guide)
{
    if (!guide)
        return false;
    bool changed = false;
    std::vector<TZeqDBVar*> vars;
    QStringList fields;
    FillDsgVarList(guide, vars);
    FillDsgFieldList(guide, fields);
    // With no field names at all (no data set, or a failed read), nothing is freed, so a source
    // that gives no names keeps its variables.
    if (!fields.isEmpty()) {
        for (auto it = vars.begin(); it != vars.end();) {
            // Field names match here regardless of case; variables from an ancestor are kept even
            // when their field is gone.
            if (!fields.contains((*it)->DataField(), Qt::CaseInsensitive) && !KivIsAncestor(*it)) {
                DeleteVar(*it);
                it = vars.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
    }
    // Missing fields get variables only under Autocreate, and only when there are fewer variables
    // than fields. For example, 5 fields and 3 variables bring in the 2 missing ones.
    if (guide->CreateVariables() && vars.size() < size_t(fields.size()))
        for (const QString& f : fields)
            if (!GetDbVar(guide, f)) {
                AddDbVar(guide, f);
                changed = true;
            }
    // Collected again so that newly added variables are included; a change is reported only where
    // a flag or level actually differed.
    FillDsgVarList(guide, vars);
    for (TZeqDBVar* v : vars) {
        if (v->AutoVar() != guide->CreateVariables() || v->UpdateLevel() != guide->UpdateLevel())
            changed = true;
        v->SetAutoVar(guide->CreateVariables());
        v->SetUpdateLevel(guide->UpdateLevel());
    }
    return changed;
}

bool TZeqDSVariableOptions::UpdateVars()
{
    // A nested call while already synchronising returns true at once.
    if (FDSOptionsState & dsoUpdatingVars)
        return true;
    FDSOptionsState |= dsoUpdatingVars;
    // The flag is cleared on every way out, an exception included.
    struct TClear {
        TKivDSOptionsState& State;
        ~TClear() { State &= ~unsigned(dsoUpdatingVars); }
    } clear{FDSOptionsState};

    // No page, or no guides, counts as success.
    if (!FPage || FPage->DataSourceList().empty())
        return true;
    const std::vector<TZeqDSGuide*> guides = FPage->DataSourceList();
    auto difference = [](TZeqDSGuide* g) {
        QStringList fields;
        std::vector<TZeqDBVar*> vars;
        FillDsgFieldList(g, fields);
        FillDsgVarList(g, vars);
        // The number of fields still lacking a variable: 120 fields against 10 variables gives
        // 110, and extra variables make it negative.
        return int64_t(fields.size()) - int64_t(vars.size());
    };
    int64_t n = 0;
    for (TZeqDSGuide* g : guides)
        if (g->CreateVariables())
            n += difference(g);
    // When the guides with Autocreate need at most 99 new variables in total, they are all
    // synchronised automatically.
    if (n <= 99) {
        // One modification for the whole synchronisation, none when nothing changed.
        bool changed = false;
        for (TZeqDSGuide* g : guides)
            changed = SyncGuide(g) || changed;
        if (changed)
            Modified();
        return true;
    }
    // Above 99, the count is reported and Autocreate is switched off on each guide that still
    // differs. The window is then shown modally so fields can be defined by hand. The false result
    // tells OpenDataControlCenter not to show it again.
    MessageBox(QStringLiteral("There is ") + QString::number(n) +
                   QStringLiteral(" fields.  You must manually create the db Variables when > 99."),
               QString(), MB_OK);
    bool switched = false;
    for (TZeqDSGuide* g : guides)
        if (g->CreateVariables() && difference(g) != 0) {
            g->SetCreateVariables(false);
            switched = true;
        }
    if (switched)
        Modified();
    if (VOptShowModal) {
        VOptShowModal(this);
    } else {
        // Application-modal: the other windows wait until this one is closed.
        Hide();
        ShowModal();
    }
    return false;
}

// ---- Queries

bool TZeqDSVariableOptions::DsgOk() const
{
    // True only when the grid's current row indexes an entry of DsgList; an empty DsgList always
    // gives false.
    return !DsgList.empty() && DataSourceList->Row() >= 0 && size_t(DataSourceList->Row()) < DsgList.size();
}

QString TZeqDSVariableOptions::GetFullDSName() const
{
    // The data source name of the selected row, or an empty string when no row is valid.
    return DsgOk() ? DsgList[size_t(DataSourceList->Row())].DataSourceName : QString();
}

TZeqDataSourceGuide* TZeqDSVariableOptions::GetDataSourceGuide(const QString& name) const
{
    return FPage ? FPage->GetDataSourceGuide(name) : nullptr;
}

TZeqVar* TZeqDSVariableOptions::GetVar(const QString& name) const
{
    if (!FPage)
        return nullptr;
    // Looks up a variable by exact name over all the page's variables; null when there is no page
    // or no match.
    for (TZeqVar* v : FPage->VarList())
        if (v->Name() == name)
            return v;
    return nullptr;
}

// False without a page; otherwise the page decides.
bool TZeqDSVariableOptions::VarUsed(TZeqVar* variable) const { return FPage && FPage->VarUsed(variable); }

void TZeqDSVariableOptions::SelectComponent(TComponent* component)
{
    // A null component selects the page itself, so clearing a selection leaves the page selected
    // in the designer.
    if (FPageDesigner)
        FPageDesigner->SelectComponent(component ? static_cast<TPersistent*>(component)
                                                 : static_cast<TPersistent*>(FPage));
}

// ---- Lists

void TZeqDSVariableOptions::ObjectChanged() { PostMessage(Handle(), DC_REFRESHVARLISTS); }

void TZeqDSVariableOptions::RefreshLists()
{
    // Guarded against re-entry by dsoRefreshLists. Pending messages are processed while the flag
    // is still set, so a DC_REFRESHVARLISTS handled during ProcessMessages is dropped.
    if (FDSOptionsState & dsoRefreshLists)
        return;
    FDSOptionsState |= dsoRefreshLists;
    struct TClear {
        TKivDSOptionsState& State;
        ~TClear() { State &= ~unsigned(dsoRefreshLists); }
    } clear{FDSOptionsState};
    if (FPage) {
        // The guide rows come first, because UpdateCFList reads the guide of the selected row.
        UpdateDsgList();
        UpdateCFList();
        UpdateDBVarList();
        UpdateExprList();
        UpdateTotalList();
    }
    Application().ProcessMessages();
}

void TZeqDSVariableOptions::UpdateDsgList()
{
    DsgList.clear();
    if (!FPage)
        return;
    const auto& full = FPage->FullDSList();
    const QStringList& names = FPage->FullDSNames();
    // A guide gets a row only when its data source is set and appears in FullDSList; the row's
    // name comes from FullDSNames at the same position.
    for (TZeqDSGuide* g : FPage->DataSourceList()) {
        auto at = std::find(full.begin(), full.end(), g->DataSource());
        if (!g->DataSource() || at == full.end())
            continue;
        TDsgItem item;
        item.CreateVariables = g->CreateVariables();
        item.DataSourceName = names.value(qsizetype(at - full.begin()));
        item.UpdateLevelName = NameOf(g->UpdateLevel());
        DsgList.push_back(item);
    }
    DataSourceList->SetRowCount(int(DsgList.size()));
    // With no guides, the first row's three cells are blanked so no earlier text remains.
    if (DsgList.empty()) {
        for (int c = 0; c < 3; ++c)
            DataSourceList->SetCell(c, 0, QString());
    }
    for (size_t r = 0; r < DsgList.size(); ++r) {
        // Column 0 holds only a space; DrawGuideCell paints the check box there.
        DataSourceList->SetCell(0, int(r), QStringLiteral(" "));
        DataSourceList->SetCell(1, int(r), DsgList[r].DataSourceName);
        DataSourceList->SetCell(2, int(r), DsgList[r].UpdateLevelName);
    }
    DataSourceList->Invalidate();
}

void TZeqDSVariableOptions::UpdateCFList()
{
    TZeqDataSourceGuide* guide = SelectedGuide();
    TDataSource* source = guide ? guide->DataSource() : nullptr;
    // Without a selected guide that has a data source, both field lists are emptied.
    if (!source || !FPage) {
        clist->Clear();
        flist->Clear();
        return;
    }
    QStringList defined;
    // The defined list holds the fields of the source's automatic variables, in page order.
    // Available holds the data set's other fields, matched case-sensitively.
    for (TZeqVar* v : FPage->VarList())
        if (v->Id() == vidAutoDataVar)
            if (auto db = dynamic_cast<TZeqDBVar*>(v); db && db->DataSource() == source)
                defined << db->DataField();
    QStringList fields, available;
    if (TDataSet* data = source->DataSet()) {
        try {
            data->GetFieldNames(fields);
        } catch (...) {
        }
    }
    for (const QString& f : fields)
        if (!defined.contains(f))
            available << f;
    clist->SetItems(defined);
    flist->SetItems(available);
}

void TZeqDSVariableOptions::UpdateDBVarList()
{
    DBList.clear();
    QStringList names;
    for (TZeqVar* v : FPage ? FPage->VarList() : std::vector<TZeqVar*>()) {
        auto db = dynamic_cast<TZeqDBVar*>(v);
        // Only manual database variables are listed: their id is not vidAutoDataVar and AutoVar is
        // off.
        if (!db || db->Id() == vidAutoDataVar || db->AutoVar())
            continue;
        TDBItem item;
        item.DBName = db->Name();
        item.LevelName = LevelText(db);
        item.Used = VarUsed(db);
        item.DataSourceName = db->DataSource() ? db->DataSource()->Name() : QStringLiteral("Fill in DataSource.");
        item.DataField = db->DataField().isEmpty() ? QStringLiteral("Fill in Field.") : db->DataField();
        item.LevelMatch = true;
        // A level counts as mismatched only when the variable has both a level and a source and a
        // guide exists for that source's name. In every other case it counts as matching.
        if (db->UpdateLevel() && db->DataSource())
            if (TZeqDataSourceGuide* g = GetDataSourceGuide(db->DataSource()->Name()))
                item.LevelMatch = g->UpdateLevel() == db->UpdateLevel();
        DBList.push_back(item);
        names << item.DBName;
    }
    DBVarList->SetItems(names);
}

void TZeqDSVariableOptions::UpdateExprList()
{
    ExprList.clear();
    QStringList names;
    for (TZeqVar* v : FPage ? FPage->VarList() : std::vector<TZeqVar*>()) {
        if (v->Id() != vidExprVar)
            continue;
        TExprItem item;
        item.ExprName = v->Name();
        item.ExprLevelName = LevelText(v);
        // The hook names the OnGetData handler when set. Otherwise the designer names the method,
        // or, without a designer, the event's own handler name is used.
        if (VOptKivGetMethodValue)
            item.ExprEventName = VOptKivGetMethodValue(v, QStringLiteral("OnGetData"), FPageDesigner);
        else if (auto e = dynamic_cast<TZeqExprVar*>(v))
            item.ExprEventName =
                FPageDesigner ? FPageDesigner->GetMethodName(e->OnGetData) : e->OnGetData.HandlerName();
        // No handler name shows the "Fill in OnGetData event." reminder.
        if (item.ExprEventName.isEmpty())
            item.ExprEventName = QStringLiteral("Fill in OnGetData event.");
        item.ExprTypeName = TypeWord(int(v->GetDataType()));
        item.Used = VarUsed(v);
        ExprList.push_back(item);
        names << item.ExprName;
    }
    ExprVarList->SetItems(names);
}

void TZeqDSVariableOptions::UpdateTotalList()
{
    TotalList.clear();
    QStringList names;
    for (TZeqVar* v : FPage ? FPage->TotalVars() : std::vector<TZeqVar*>()) {
        auto t = dynamic_cast<TZeqTotalvar*>(v);
        if (!t)
            continue;
        TTotalItem item;
        item.TotalName = t->Name();
        item.TotalLevelName = LevelText(t);
        item.TotalVarName = t->Variable() ? t->Variable()->Name() : QStringLiteral("Fill in Variable.");
        item.Used = VarUsed(t);
        // A total is mismatched only when it, its variable and the variable's level are all set
        // and the levels differ; a total at level A over a variable at level B gets a red "*".
        item.LevelMatch = !(t->UpdateLevel() && t->Variable() && t->Variable()->UpdateLevel() &&
                            t->UpdateLevel() != t->Variable()->UpdateLevel());
        TotalList.push_back(item);
        names << item.TotalName;
    }
    TotalVarList->SetItems(names);
}

// ---- Selection

void TZeqDSVariableOptions::UnSelectStuff(TDrawListBox* keep)
{
    // Clears the selection of every list except Keep; null clears all five.
    for (TDrawListBox* l : {ExprVarList, TotalVarList, DBVarList, flist, clist})
        if (l != keep)
            l->ClearSelection();
}

void TZeqDSVariableOptions::DataSourceListClick()
{
    // Selecting a row selects its guide in the designer (or the page, when no row is valid),
    // refills the two field lists and clears every list's selection.
    SelectComponent(DsgOk() ? SelectedGuide() : nullptr);
    UpdateCFList();
    UnSelectStuff(nullptr);
}

void TZeqDSVariableOptions::ListClick(TDrawListBox* list)
{
    const int i = list->ItemIndex();
    // Available fields are not components, so a click there selects the page.
    if (list == flist) {
        SelectComponent(nullptr);
    } else if (list == clist) {
        // In the defined list, the variable of the first selected field is selected.
        const QStringList sel = clist->SelectedItems();
        if (i >= 0 && !sel.isEmpty())
            SelectComponent(GetDbVar(SelectedGuide(), sel.front()));
    } else if (i >= 0) {
        // In the other lists, the clicked text is looked up by name, and only when the index lies
        // within that list's cached rows.
        const size_t n = list == ExprVarList ? ExprList.size() : list == TotalVarList ? TotalList.size() : DBList.size();
        if (size_t(i) < n)
            SelectComponent(GetVar(list->Items()[i]));
    }
    UnSelectStuff(list);
}

bool TZeqDSVariableOptions::ListDragOver(TDrawListBox* target, TDrawListBox* source)
{
    // Drop rules: defined to available undefines, but only when the guide has Autocreate off.
    // Available to defined defines. Defined fields, expression and manual database variables
    // become totals. Either field list gives manual database variables.
    if (target == flist) {
        TZeqDataSourceGuide* guide = DsgOk() ? SelectedGuide() : nullptr;
        return source == clist && guide && !guide->CreateVariables();
    }
    if (target == clist)
        return source == flist;
    if (target == TotalVarList)
        return source == clist || source == ExprVarList || source == DBVarList;
    if (target == DBVarList)
        return source == clist || source == flist;
    return false;
}

void TZeqDSVariableOptions::ListDragDrop(TDrawListBox* target, TDrawListBox* source)
{
    // The drop checks the rules again, so a refused source does nothing.
    if (!ListDragOver(target, source))
        return;
    if (target == flist)
        CListDelete();
    else if (target == clist)
        FListDefine();
    else if (target == TotalVarList)
        AddTotal(source);
    else if (target == DBVarList)
        AddManualDBVar(source);
}

// ---- Commands

void TZeqDSVariableOptions::FListDefine()
{
    TZeqDataSourceGuide* guide = SelectedGuide();
    if (!guide)
        return;
    if (IsAncestorGuide(guide)) {
        ShowMessage(kAncestorDefine);
        return;
    }
    // One variable per selected field; fields already defined are skipped by AddDbVar.
    for (const QString& field : flist->SelectedItems())
        AddDbVar(guide, field);
    RefreshLists();
    Modified();
}

void TZeqDSVariableOptions::CListDelete()
{
    TZeqDataSourceGuide* guide = SelectedGuide();
    if (!guide)
        return;
    if (IsAncestorGuide(guide)) {
        ShowMessage(kAncestorDelete);
        return;
    }
    const QStringList fields = clist->SelectedItems();
    // What labels or totals show goes only when the person says so.
    std::vector<TComponent*> going;
    for (const QString& field : fields)
        if (TZeqDBVar* v = GetDbVar(guide, field))
            going.push_back(v);
    // Declining the confirmation cancels the whole undefine, not just the referenced variables.
    if (!going.empty() && !ConfirmDeleteReferenced(FPage->Owner(), going))
        return;
    // The designer's selection moves to the page before the variables are freed, so it never holds
    // one of them.
    SelectComponent(nullptr);
    for (TComponent* v : going)
        DeleteVar(static_cast<TZeqVar*>(v));
    RefreshLists();
    Modified();
}

void TZeqDSVariableOptions::ExprAddClick(TMenuItem* item)
{
    if (!FPage || !item)
        return;
    auto var = new TZeqExprVar(FPage->Owner());
    try {
        ZeqAutoSetComponentName(var, QStringLiteral("ExprVar"), false);
        var->SetParent(FPage);
        var->SetId(vidExprVar);
        // The level comes from the page's detail band; without a detail band the variable has
        // none.
        var->SetUpdateLevel(FPage->Detail() ? FPage->Detail()->UpdateLevel() : nullptr);
        // The menu item's tag, 1 to 9, becomes the data type.
        var->SetDataType(TZeqDataTypes(item->Tag()));
    } catch (...) {
        var->SetParent(nullptr);
        var->Free();
        throw;
    }
    Modified();
    RefreshLists();
    // The last row of the expression list is selected and clicked, so the designer shows it.
    if (ExprVarList->Count() > 0) {
        ExprVarList->ClearSelection();
        ExprVarList->SetSelected(ExprVarList->Count() - 1, true);
        ExprVarList->SetItemIndex(ExprVarList->Count() - 1);
        ListClick(ExprVarList);
    }
}

void TZeqDSVariableOptions::Add1Click()
{
    if (!FPage)
        return;
    // A manual database variable without data source or field; the DB list then shows its "Fill
    // in" reminders.
    auto var = new TZeqDBVar(FPage->Owner());
    try {
        ZeqAutoSetComponentName(var, QStringLiteral("DB"), false);
        var->SetParent(FPage);
        var->SetUpdateLevel(FPage->Detail() ? FPage->Detail()->UpdateLevel() : nullptr);
    } catch (...) {
        var->SetParent(nullptr);
        var->Free();
        throw;
    }
    Modified();
    RefreshLists();
}

// Selects every row from From to the end, which are the rows added after From rows existed. With 3
// totals before and 2 added, rows 3 and 4 are selected and the last is clicked so the designer
// shows it. A negative From counts as 0.
void TZeqDSVariableOptions::SelectRange(TDrawListBox* list, int from)
{
    list->ClearSelection();
    for (int i = std::max(0, from); i < list->Count(); ++i)
        list->SetSelected(i, true);
    list->SetItemIndex(list->Count() - 1);
    if (list->ItemIndex() >= 0)
        ListClick(list);
}

void TZeqDSVariableOptions::AddTotal(TDrawListBox* source)
{
    if (!FPage || !source || source->SelCount() == 0)
        return;
    const int before = TotalVarList->Count();
    TZeqDataSourceGuide* guide = SelectedGuide();
    for (const QString& text : source->SelectedItems()) {
        // Texts from the defined list are field names, looked up as the selected guide's automatic
        // variables; texts from the other lists are variable names.
        TZeqVar* var = source == clist ? GetDbVar(guide, text) : GetVar(text);
        if (!var)
            continue;
        auto db = dynamic_cast<TZeqDBVar*>(var);
        auto total = new TZeqTotalvar(FPage->Owner());
        try {
            // The base name is "TotalOf" plus the field, or plus the variable's name when it is
            // not a database variable; field "Amount" gives "TotalOfAmount".
            ZeqAutoSetComponentName(total, QStringLiteral("TotalOf") + (db ? db->DataField() : var->Name()), false);
            total->SetParent(FPage);
            // The total takes its variable's level, so it starts out matched.
            total->SetUpdateLevel(var->UpdateLevel());
            total->SetVariable(var);
        } catch (...) {
            total->SetParent(nullptr);
            total->Free();
            throw;
        }
    }
    Modified();
    RefreshLists();
    // The new totals are selected, starting at the count before the drop.
    SelectRange(TotalVarList, before);
}

void TZeqDSVariableOptions::AddManualDBVar(TDrawListBox* source)
{
    if (!FPage || !source || source->SelCount() == 0 || !DsgOk())
        return;
    TZeqDataSourceGuide* guide = SelectedGuide();
    if (!guide)
        return;
    const int before = DBVarList->Count();
    for (const QString& field : source->SelectedItems()) {
        // Empty texts are skipped; every other selected field gets its own manual variable, named
        // "DB" plus the field.
        if (field.isEmpty())
            continue;
        auto var = new TZeqDBVar(FPage->Owner());
        try {
            ZeqAutoSetComponentName(var, QStringLiteral("DB") + field, false);
            var->SetParent(FPage);
            // The id is left alone, so the variable is listed among manual database variables
            // rather than the guide's automatic ones.
            var->SetDataSource(guide->DataSource());
            var->SetUpdateLevel(guide->UpdateLevel());
            var->SetDataField(field);
        } catch (...) {
            var->SetParent(nullptr);
            var->Free();
            throw;
        }
    }
    Modified();
    RefreshLists();
    SelectRange(DBVarList, before);
}

void TZeqDSVariableOptions::DeleteETList(TDrawListBox* list)
{
    if (!FPage || !list)
        return;
    SelectComponent(nullptr);
    bool skipped = false;
    std::vector<TComponent*> going;
    for (const QString& name : list->SelectedItems()) {
        TZeqVar* var = GetVar(name);
        if (!var)
            continue;
        // Variables from an ancestor are kept and reported once, after the others are gone.
        if (KivIsAncestor(var)) {
            skipped = true;
            continue;
        }
        going.push_back(var);
    }
    // What other components use (a total label its total variable) goes
    // only when the person says so.
    if (!going.empty() && !ConfirmDeleteReferenced(FPage->Owner(), going))
        return;
    for (TComponent* var : going)
        DeleteVar(static_cast<TZeqVar*>(var));
    RefreshLists();
    Modified();
    if (skipped)
        ShowMessage(kAncestorDelete);
}

void TZeqDSVariableOptions::SelectUnused(TDrawListBox* list)
{
    if (!list)
        return;
    TZeqDataSourceGuide* guide = list == clist ? SelectedGuide() : nullptr;
    for (int i = 0; i < list->Count(); ++i) {
        TZeqVar* var = list == clist ? GetDbVar(guide, list->Items()[i]) : GetVar(list->Items()[i]);
        // Each row is selected exactly when its variable is not used, and any previous selection
        // is replaced.
        list->SetSelected(i, !VarUsed(var));
    }
}

void TZeqDSVariableOptions::RemoveGuide(TZeqDSGuide* guide)
{
    // The source goes onto NoDsgList first, so it is offered under Add. Then the guide's automatic
    // variables are freed, and finally the guide itself.
    ZeqForgetGuide(guide);
    std::vector<TZeqDBVar*> vars;
    FillDsgVarList(guide, vars);
    for (TZeqDBVar* v : vars)
        DeleteVar(v);
    guide->SetParent(nullptr);
    guide->Free();
}

void TZeqDSVariableOptions::DeleteDsgItemClick()
{
    TZeqDataSourceGuide* guide = DsgOk() ? SelectedGuide() : nullptr;
    if (!guide || !FPage)
        return;
    if (IsAncestorGuide(guide)) {
        ShowMessage(kAncestorDelete);
        return;
    }
    SelectComponent(nullptr);
    std::vector<TZeqDBVar*> vars;
    FillDsgVarList(guide, vars);
    // Confirmation is asked only when one of the guide's variables is in use; answering No keeps
    // the guide.
    if (std::any_of(vars.begin(), vars.end(), [this](TZeqDBVar* v) { return VarUsed(v); }) &&
        MessageBox(QStringLiteral("There are variables that are being used from this DataSource."),
                   QStringLiteral("Confirm Delete?"), MB_YESNO) != IDYES)
        return;
    RemoveGuide(guide);
    // After the guide goes, the page's variable list is rebuilt, the remaining guides are
    // synchronised and the lists are refreshed.
    FPage->UpdateVarList();
    UpdateVars();
    RefreshLists();
    Modified();
}

void TZeqDSVariableOptions::AddDsgItemClick(TMenuItem* item)
{
    if (!FPage || !item)
        return;
    QString caption = item->Caption();
    // Ampersands are removed from the caption before it is matched against NoDsgList.
    caption.remove(QLatin1Char('&'));
    FPage->NoDsgList().removeAll(caption);
    Modified();
    // Then the page's variable list and the guides are brought up to date, so the restored
    // source's variables can be made.
    FPage->UpdateVarList();
    UpdateVars();
    RefreshLists();
}

void TZeqDSVariableOptions::RevertDsgItemClick()
{
    TZeqDataSourceGuide* guide = DsgOk() ? SelectedGuide() : nullptr;
    if (!guide || !VOptKivRevertToAncestor)
        return;
    // The variables are collected before the guide is reverted, so the ones it had at that point
    // are reverted too.
    std::vector<TZeqDBVar*> vars;
    FillDsgVarList(guide, vars);
    VOptKivRevertToAncestor(guide, FPageDesigner);
    for (TZeqDBVar* v : vars)
        VOptKivRevertToAncestor(v, FPageDesigner);
}

void TZeqDSVariableOptions::Optimize()
{
    if (!FPage)
        return;
    if (MessageBox(QStringLiteral("This will delete any unused auto dbvars.  If you use any variables in code, I "
                                  "cannot detect that.  Optimize?"),
                   QStringLiteral("Confirm Optimize?"), MB_YESNO) != IDYES)
        return;
    SelectComponent(nullptr);
    std::vector<TZeqDSGuide*> touched;
    // Works over a copy of the page's guide list. Each guide not from an ancestor gets Autocreate
    // off, so the following UpdateVars does not make the freed variables again. It then loses its
    // unused automatic variables.
    for (TZeqDSGuide* g : std::vector<TZeqDSGuide*>(FPage->DataSourceList())) {
        if (!g || IsAncestorGuide(g))
            continue;
        touched.push_back(g);
        g->SetCreateVariables(false);
        std::vector<TZeqDBVar*> vars;
        FillDsgVarList(g, vars);
        for (TZeqDBVar* v : vars)
            if (!VarUsed(v))
                DeleteVar(v);
    }
    for (TZeqDSGuide* g : touched) {
        // A guide freed meanwhile has left the page's list.
        const auto& now = FPage->DataSourceList();
        if (std::find(now.begin(), now.end(), g) == now.end())
            continue;
        std::vector<TZeqDBVar*> vars;
        FillDsgVarList(g, vars);
        // In a second pass, guides left with no automatic variable are removed.
        if (vars.empty())
            RemoveGuide(g);
    }
    FPage->UpdateVarList();
    UpdateVars();
    RefreshLists();
    Modified();
}

void TZeqDSVariableOptions::DataSourceListMouseUp(int x, int y)
{
    for (const TDsgItem& item : DsgList) {
        const TRect& r = item.CheckRect;
        // The click is tested, edges included, against each row's check box rectangle, as recorded
        // when that cell was last drawn.
        if (x < r.Left || x > r.Right || y < r.Top || y > r.Bottom)
            continue;
        TZeqDataSourceGuide* guide = GetDataSourceGuide(item.DataSourceName);
        if (guide && !IsAncestorGuide(guide)) {
            // Toggling Autocreate synchronises the guide at once: switching it on adds the missing
            // variables and switching it off only updates the flags.
            guide->SetCreateVariables(!guide->CreateVariables());
            UpdateDSG(guide);
            UpdateCFList();
        }
        // The first row hit ends the search, even for an ancestor guide, which is left unchanged.
        return;
    }
}

void TZeqDSVariableOptions::PrintClick()
{
    // Prints the cached rows of all four lists as a report.
    if (FPage)
        RunVReport(FPage, DsgList, ExprList, DBList, TotalList);
}

void TZeqDSVariableOptions::HelpClick()
{
    // The help window is owned by the application and freed after it is shown, whether or not
    // showing throws.
    auto help = new TZeqVarHelp(&Application());
    try {
        if (VOptShowHelp)
            VOptShowHelp(help);
        else
            help->ShowModal();
    } catch (...) {
        help->Free();
        throw;
    }
    help->Free();
}

// Closing ends a modal showing too.
void TZeqDSVariableOptions::CloseClick() { Close(); }

// ---- Layout

void TZeqDSVariableOptions::FormShow()
{
    // Reselecting the guide row after the refresh fills the field lists and puts the guide in the
    // designer.
    RefreshLists();
    DataSourceListClick();
}

void TZeqDSVariableOptions::FormResize()
{
    const int h = Height(), w = Width();
    // The left column holds the guide grid and the three variable lists, which share the height
    // 40/20/20/20. A zoomed panel gets 70% and the others 10% each: at height 500 that is
    // 200/100/100/100, or 50/350/50/50 with the expression list zoomed.
    double shares[4] = {0.4, 0.2, 0.2, 0.2};
    const bool zoomed[4] = {DataSourceZoomed, ExprZoomed, TotalZoomed, DBVarZoomed};
    for (int i = 0; i < 4; ++i)
        if (zoomed[i])
            for (int j = 0; j < 4; ++j)
                shares[j] = j == i ? 0.7 : 0.1;
    // The left column is 70% of the width; the right column takes the rest, less one pixel.
    const int leftWidth = Round(0.7 * w);
    DataSourcePanel->SetBounds(0, 0, leftWidth, Round(shares[0] * h));
    int top = DataSourcePanel->Height();
    TCustomPanel* stack[3] = {ExprPanel, totalpanel, DBVarPanel};
    for (int i = 0; i < 3; ++i) {
        const int height = Round(shares[i + 1] * h);
        // Each lower panel is one pixel shorter than its share, leaving a one-pixel gap.
        stack[i]->SetBounds(0, top, leftWidth, height - 1);
        top += height;
    }
    for (TSpeedButton* b : {DataSourceZoom, ExprZoom, TotalZoom, DbVarZoom})
        b->SetLeft(leftWidth - 20);
    const int buttonHeight = 80;
    // The button panel is 80 pixels high at the bottom right. The field and variable panels share
    // the height above it half and half, or 90/10 when one is zoomed; at height 500 that is 210
    // each out of 420.
    ButtonPanel->SetBounds(totalpanel->Width(), h - buttonHeight, w - leftWidth - 1, buttonHeight);
    const int d = h - buttonHeight;
    double fieldShare = 0.5, varShare = 0.5;
    if (FieldZoomed)
        fieldShare = 0.9, varShare = 0.1;
    else if (VarZoomed)
        fieldShare = 0.1, varShare = 0.9;
    const int fieldHeight = Round(fieldShare * d);
    FieldsPanel->SetBounds(leftWidth, 0, w - leftWidth - 1, fieldHeight - 1);
    VarPanel->SetBounds(leftWidth, fieldHeight, w - leftWidth - 1, Round(varShare * d) - 1);
    for (TCustomPanel* p : {DataSourceListPanel, ExprVarPanel, TotalVarPanel, Panel5})
        p->SetWidth(leftWidth);
    for (TCustomPanel* p : {Panel1, Panel3})
        p->SetWidth(w - leftWidth - 1);
    for (TDrawListBox* l : {ExprVarList, TotalVarList, DBVarList})
        l->SetBounds(0, 22, leftWidth, std::max(0, l->Parent()->Height() - 22));
    flist->SetBounds(0, 22, FieldsPanel->Width(), std::max(0, FieldsPanel->Height() - 22));
    clist->SetBounds(0, 22, VarPanel->Width(), std::max(0, VarPanel->Height() - 22));
    FieldZoom->SetLeft(flist->Width() - 20);
    VarZoom->SetLeft(flist->Width() - 20);
    for (TDrawListBox* l : {ExprVarList, TotalVarList, DBVarList})
        PlaceListHeaders(l);
    DataSourcePanelResize();
    // the grid's captions over its columns, with or without rows (placed as
    // for no rows, the level caption lay beyond the grid's right edge)
    AutoLabel->SetLeft(5);
    // Each caption starts 5 pixels into its column: Auto at 5, DataSource at 35, Level at 35 plus
    // the middle column's width.
    DataSourceLabel->SetLeft(DataSourceList->ColWidth(0) + 5);
    DSLevelLabel->SetLeft(DataSourceList->ColWidth(1) + DataSourceLabel->Left());
}

void TZeqDSVariableOptions::DataSourcePanelResize()
{
    // The grid takes two thirds of the panel's height less the header. Column 1 takes what is left
    // after 30, 150 and 10 more: a 490-pixel grid gives 30/300/150.
    DataSourceList->SetBounds(0, 22, DataSourcePanel->Width(), Round(0.66 * DataSourcePanel->Height()) - 22);
    DataSourceList->SetColWidth(0, 30);
    DataSourceList->SetColWidth(1, DataSourceList->Width() - 190);
    DataSourceList->SetColWidth(2, 150);
}

void TZeqDSVariableOptions::UpdateZoomGlyphs()
{
    const std::pair<TSpeedButton*, bool> buttons[] = {
        {DataSourceZoom, DataSourceZoomed}, {ExprZoom, ExprZoomed}, {TotalZoom, TotalZoomed},
        {DbVarZoom, DBVarZoomed},          {FieldZoom, FieldZoomed}, {VarZoom, VarZoomed}};
    // A zoomed panel's button shows the zoom-out glyph; every other one shows zoom-in.
    for (const auto& [button, zoomed] : buttons)
        button->SetGlyph(zoomed ? ZOOMOUT->Glyph() : ZOOMIN->Glyph());
}

void TZeqDSVariableOptions::ZoomLeftClick(TSpeedButton* sender)
{
    const std::pair<TSpeedButton*, bool*> flags[] = {
        {DataSourceZoom, &DataSourceZoomed}, {ExprZoom, &ExprZoomed}, {TotalZoom, &TotalZoomed}, {DbVarZoom, &DBVarZoomed}};
    // The clicked button's flag toggles and the rest are cleared, so at most one of the four is
    // zoomed; null clears all four.
    for (const auto& [button, flag] : flags)
        *flag = button == sender && sender ? !*flag : false;
    UpdateZoomGlyphs();
    FormResize();
}

void TZeqDSVariableOptions::ZoomRightClick(TSpeedButton* sender)
{
    const std::pair<TSpeedButton*, bool*> flags[] = {{FieldZoom, &FieldZoomed}, {VarZoom, &VarZoomed}};
    // The right pair works the same way, independently of the left group.
    for (const auto& [button, flag] : flags)
        *flag = button == sender && sender ? !*flag : false;
    UpdateZoomGlyphs();
    FormResize();
}

// ---- Drawing

void TZeqDSVariableOptions::DrawGuideCell(TCanvas& canvas, int col, int row, const TRect& rect, bool selected)
{
    // Rows outside DsgList, or any row when it is empty, are painted plain white.
    if (DsgList.empty() || row < 0 || size_t(row) >= DsgList.size()) {
        canvas.Brush().SetColor(clWhite);
        canvas.FillRect(rect);
        return;
    }
    TDsgItem& item = DsgList[size_t(row)];
    const TColor ink = selected ? clWhite : clBlack;
    canvas.Brush().SetColor(selected ? clNavy : clWhite);
    canvas.Font().SetColor(ink);
    switch (col) {
    case 0: {
        canvas.FillRect(rect);
        // A 12 by 12 box sits 5 pixels in and 3 down. Its rectangle is stored in the row, where
        // DataSourceListMouseUp tests clicks against it.
        const TRect box{rect.Left + 5, rect.Top + 3, rect.Left + 17, rect.Top + 15};
        canvas.Pen().SetStyle(TPenStyle::psSolid);
        canvas.Pen().SetWidth(0);
        canvas.Pen().SetColor(ink);
        canvas.MoveTo(box.Left, box.Top);
        canvas.LineTo(box.Right - 1, box.Top);
        canvas.LineTo(box.Right - 1, box.Bottom - 1);
        canvas.LineTo(box.Left, box.Bottom - 1);
        canvas.LineTo(box.Left, box.Top);
        item.CheckRect = box;
        if (item.CreateVariables) {
            canvas.Pen().SetWidth(2);
            canvas.MoveTo(box.Left + 2, box.Top + 2);
            canvas.LineTo(box.Left + 10, box.Top + 10);
            canvas.MoveTo(box.Left + 10, box.Top + 2);
            canvas.LineTo(box.Left + 2, box.Top + 10);
        }
        break;
    }
    case 1:
    case 2:
        canvas.FillRect(rect);
        // Column 1 shows the data source name and column 2 its level.
        TextRect(canvas, rect, rect.Left + 2, rect.Top + 1, col == 1 ? item.DataSourceName : item.UpdateLevelName);
        break;
    default:
        break;
    }
}

void TZeqDSVariableOptions::DrawListItem(TDrawListBox* list, TCanvas& canvas, int index, const TRect& rect, bool selected)
{
    const TColor back = selected ? clNavy : clWhite;
    const TColor ink = selected ? clWhite : clBlack;
    canvas.Brush().SetColor(back);
    canvas.Font().SetColor(ink);
    // A mark in a colour: the brush of a selected row, the ink otherwise.
    auto mark = [&](TColor colour) {
        if (selected)
            canvas.Brush().SetColor(colour);
        else
            canvas.Font().SetColor(colour);
    };
    auto plain = [&] {
        canvas.Brush().SetColor(back);
        canvas.Font().SetColor(ink);
    };
    const QString text = list->Items().value(index);
    // Field lists show one text per row. In the defined list, a used variable gets "> " and is
    // shown in green.
    if (list == flist || list == clist) {
        QString shown = text;
        if (list == clist && VarUsed(GetDbVar(SelectedGuide(), text))) {
            shown = QStringLiteral("> ") + text;
            mark(clGreen);
        }
        canvas.FillRect(rect);
        canvas.TextOut(rect.Left + 4, rect.Top, shown);
        return;
    }
    canvas.FillRect(rect);
    QStringList texts;
    bool used = false, levelMatch = true;
    int levelColumn = -1;
    // The row's texts and marks come from the cached row with the same index; an index outside the
    // cache draws only the background.
    if (list == ExprVarList && size_t(index) < ExprList.size()) {
        const TExprItem& e = ExprList[size_t(index)];
        texts = {e.ExprName, e.ExprLevelName, e.ExprEventName, e.ExprTypeName};
        used = e.Used;
    } else if (list == TotalVarList && size_t(index) < TotalList.size()) {
        const TTotalItem& t = TotalList[size_t(index)];
        texts = {t.TotalName, t.TotalLevelName, t.TotalVarName};
        used = t.Used;
        levelMatch = t.LevelMatch;
        levelColumn = 1;
    } else if (list == DBVarList && size_t(index) < DBList.size()) {
        const TDBItem& d = DBList[size_t(index)];
        texts = {d.DBName, d.DataSourceName, d.DataField, d.LevelName};
        used = d.Used;
        levelMatch = d.LevelMatch;
        levelColumn = 3;
    } else {
        return;
    }
    // Headers are moved on every draw so they stay over the columns.
    PlaceListHeaders(list);
    const std::vector<TListColumn> columns = ListColumns(list, rect);
    for (int c = 0; c < texts.size() && c < int(columns.size()); ++c) {
        const TListColumn& column = columns[size_t(c)];
        QString t = texts[c];
        // The name column gets the used mark, and the level column the red "*" for a mismatched
        // level. plain restores the row's colours after each column.
        if (c == 0 && used) {
            t = QStringLiteral("> ") + t;
            mark(clGreen);
        } else if (c == levelColumn && !levelMatch) {
            t = QStringLiteral("* ") + t;
            mark(clRed);
        }
        TextRect(canvas, TRect{column.Left, rect.Top, column.Right, rect.Bottom}, column.Left + 2, rect.Top + 1, t);
        plain();
    }
}

std::vector<TZeqDSVariableOptions::TListColumn> TZeqDSVariableOptions::ListColumns(TDrawListBox* list,
                                                                                    const TRect& rect) const
{
    std::vector<TLabel*> headers;
    if (list == ExprVarList)
        headers = {ExprLabel, ExprLevelLabel, ExprEventLabel, ExprTypeLabel};
    else if (list == TotalVarList)
        headers = {TotalLabel, totalLevelLabel, TotalVariableLabel};
    else if (list == DBVarList)
        headers = {DBLabel, DBSourceLabel, DBFieldLabel, DBLevelLabel};
    else
        return {};
    // the width of column C starting at Left; the last column takes the rest
    const int width = rect.Right - rect.Left;
    int quarter = 0;
    auto columnWidth = [&](int c, int left) {
        const int rest = rect.Right - left;
        // Expression list: name 25% of the row, level 33% of what remains, event 75% of what then
        // remains, type the rest. A 404-pixel row gives 4–105, 106–204, 205–354 and 355–404.
        if (list == ExprVarList)
            return c == 0 ? Round(width * 0.25) : c == 1 ? Round(rest * 0.33) : Round(rest * 0.75);
        // Total list: name 45% of the row, level half of what remains, variable the rest.
        if (list == TotalVarList)
            return c == 0 ? Round(width * 0.45) : Round(rest * 0.5);
        // DB list: name 25%; the source and field columns are each a quarter of what remained at
        // the source column, worked out once at column 1 and reused for column 2; level takes the
        // rest.
        if (c == 0)
            return Round(width * 0.25);
        if (c == 1)
            quarter = rest / 4;
        return quarter;
    };
    std::vector<TListColumn> columns;
    int left = rect.Left + 4;
    for (size_t c = 0; c < headers.size(); ++c) {
        // The first column starts 4 pixels in, each next one a pixel past the last, and the final
        // column ends at the row's right edge.
        const int right = c + 1 < headers.size() ? left + columnWidth(int(c), left) : rect.Right;
        columns.push_back({left, right, headers[c]});
        left = right + 1;
    }
    return columns;
}

void TZeqDSVariableOptions::PlaceListHeaders(TDrawListBox* list)
{
    // Uses the rectangle of the top visible row, so the headers line up with the rows on screen.
    for (const TListColumn& column : ListColumns(list, list->ItemRect(list->TopIndex()))) {
        column.Header->SetLeft(column.Left);
        column.Header->SetWidth(std::max(0, column.Right - column.Left));
    }
}

// ---- For the band manager

TZeqDSVariableOptions* NewDataControlCenter(TZeqGrouppage* page, IDesigner* designer)
{
    // The window is owned by the application and bound to Page and Designer before it is returned
    // hidden.
    auto window = new TZeqDSVariableOptions(&Application());
    window->SetPage(page, designer);
    return window;
}

bool OpenDataControlCenter(TZeqDSVariableOptions* window)
{
    // False without a window or a page.
    if (!window || !window->FPage)
        return false;
    window->FPage->UpdateVarList();
    // False when UpdateVars has already shown the window modally for defining fields by hand.
    if (!window->UpdateVars())
        return false;
    // Placed beside the page only when not already visible, so an open window stays where it was
    // put.
    if (!window->Visible())
        PlaceBeside(window, window->FPage);
    window->Show();
    return true;
}

} // namespace kiv
