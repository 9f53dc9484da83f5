#pragma once
// The data control centre: one window per report page in which the
// developer manages the page's data-source guides, their automatic DB
// variables, the expression, total and manual DB variables. It also keeps
// the automatic DB variables of every guide in step with the data sets
// (UpdateVars), shown or not.
#include "output/KivTypes.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/DrawGrid.h"
#include "platform/vcl/DrawList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WidgetControls.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>
#include <memory>
#include <vector>

namespace kiv {

class IDesigner;
class TZeqDSGuide;
class TZeqDataSourceGuide;
class TZeqDBVar;
class TZeqGrouppage;
class TZeqPage;
class TZeqVar;
class TZeqVarHelp;
class TMenuItem;
class TPopupMenu;

// ---- Guides and their automatic variables

// The field names of the guide's data set, in the data set's order; empty
// without a guide, data source or data set. A data set that fails while
// listing leaves the names gathered before.
void FillDsgFieldList(TZeqDSGuide* guide, QStringList& list);
// The automatic DB variables of the guide's page bound to its data source,
// in the page's order.
void FillDsgVarList(TZeqDSGuide* guide, std::vector<TZeqDBVar*>& list);
// Notes the guide's data source in its page's NoDsgList (under the name the
// designer knows it by), so that the page does not make the guide again
// once it is gone; nothing for a data source the designer does not list.
void ZeqForgetGuide(TZeqDSGuide* guide);

// ---- The window

// What the data control centre is busy with: a request of the same kind
// meanwhile is dropped.
enum TKivDSOptionsStateFlag : unsigned { dsoUpdatingVars = 1u << 0, dsoRefreshLists = 1u << 1 };
// A set of TKivDSOptionsStateFlag values.
using TKivDSOptionsState = unsigned;

// The data control centre: a page's variables, totals and data sources.
class TZeqDSVariableOptions : public TWindowForm {
    KIV_PERSISTENT(TZeqDSVariableOptions)
public:
    // Builds the window, hidden and without a page, sized to the screen (700
    // by 500 pixels, 600 by 450 on a screen narrower than 800).
    explicit TZeqDSVariableOptions(TComponent* owner);
    ~TZeqDSVariableOptions() override;

    // What the band manager gives the window: the managed page; cleared
    // (with FPageDesigner) when it is freed.
    TZeqGrouppage* FPage = nullptr;
    // The form designer of the form that holds the page.
    IDesigner* FPageDesigner = nullptr;
    // Gives the window its page and the form designer told of its changes.
    void SetPage(TZeqGrouppage* page, IDesigner* designer);

    // The rows of the guide grid, as filled last.
    std::vector<TDsgItem> DsgList;
    // The rows of the expression variable list.
    std::vector<TExprItem> ExprList;
    // The rows of the total variable list.
    std::vector<TTotalItem> TotalList;
    // The rows of the DB variable list.
    std::vector<TDBItem> DBList;
    // What the window is busy with.
    TKivDSOptionsState FDSOptionsState = 0;
    bool DataSourceZoomed = false, ExprZoomed = false, TotalZoomed = false, DBVarZoomed = false;
    bool FieldZoomed = false, VarZoomed = false;

    // ---- Synchroniser of the automatic DB variables
    // Synchronises every guide of the page; false only when too many
    // variables would be made at once (automatic creation is then switched
    // off for the guides concerned and the window is shown modally).
    bool UpdateVars();
    // Synchronises one guide's automatic DB variables with its data set's
    // fields (made with automatic creation on, removed for a field that is
    // gone, given the guide's level); the designer is told when that changed
    // the form.
    void UpdateDSG(TZeqDSGuide* guide);
    // The automatic DB variable of the page bound to the guide's data source
    // and Field (exact spelling); null for none.
    TZeqDBVar* GetDbVar(TZeqDSGuide* guide, const QString& field) const;
    // Makes the automatic DB variable of Field on the guide's data source at
    // the guide's level, named after the data set and the field; nothing when
    // it exists.
    void AddDbVar(TZeqDSGuide* guide, const QString& field);
    // Takes Variable off the page and frees it; null does nothing.
    void DeleteVar(TZeqVar* variable);

    // ---- Queries
    // The page the window manages; null without one.
    TZeqGrouppage* GetGroupPage() const { return FPage; }
    // True when a row of the guide grid is selected.
    bool DsgOk() const;
    // The data source name of the selected grid row, as the form designer
    // names it ("Form.Name" on another form); empty for none.
    QString GetFullDSName() const;
    // The page's guide of the data source of that name; null for none.
    TZeqDataSourceGuide* GetDataSourceGuide(const QString& name) const;
    // The guide of the selected grid row.
    TZeqDataSourceGuide* SelectedGuide() const { return GetDataSourceGuide(GetFullDSName()); }
    // The page's variable of that name (exact spelling); null for none.
    TZeqVar* GetVar(const QString& name) const;
    // True when a label, total variable or group of the page uses Variable.
    bool VarUsed(TZeqVar* variable) const;
    // Selects Component in the form designer; null selects the page.
    void SelectComponent(TComponent* component);

    // ---- Lists
    // Refills every list from the page, then lets pending messages through
    // (DC_REFRESHVARLISTS); a refill asked for meanwhile is dropped.
    void RefreshLists();
    // Refills the guide grid: the page's guides whose data source the form
    // may use, with their automatic flag and level.
    void UpdateDsgList();
    // Refills the field lists of the selected guide: its data set's fields
    // without a variable under Available Fields, those with one under
    // Variables; both empty without a guide.
    void UpdateCFList();
    // Refills the DB variable list with the page's manual DB variables.
    void UpdateDBVarList();
    // Refills the expression variable list with their level, OnGetData
    // handler and type.
    void UpdateExprList();
    // Refills the total variable list with their level and totalled variable.
    void UpdateTotalList();
    // Posts DC_REFRESHVARLISTS to the window.
    void ObjectChanged();

    // ---- Commands
    // Define: makes the automatic variables of the fields selected under
    // Available Fields; refused with a message for a guide of the form's
    // ancestor.
    void FListDefine();
    // Un-define: frees the automatic variables of the fields selected under
    // Variables; refused with a message for a guide of the form's ancestor.
    void CListDelete();
    // Makes a total variable of each variable selected in Source (the field
    // variables, expression or DB list) at its level, and selects the new rows.
    void AddTotal(TDrawListBox* source);
    // Makes a manual DB variable of each field selected in Source (either
    // field list) on the selected guide's data source and level, and selects
    // the new rows.
    void AddManualDBVar(TDrawListBox* source);
    // Delete of the expression, total or DB list: frees the selected
    // variables, asking first when other components use them; those of the
    // form's ancestor stay, with a message.
    void DeleteETList(TDrawListBox* list);
    // Selects the rows of List whose variables nothing uses, and only those.
    void SelectUnused(TDrawListBox* list);
    // The Optimize button: after asking, switches automatic creation off for
    // every guide, frees the automatic variables nothing uses and removes the
    // guides left without any; guides of the form's ancestor stay as they are.
    void Optimize();
    // Delete of the guide grid: removes the selected guide and its automatic
    // variables (asking first when some are used); its data source is offered
    // under Add from then on. A guide of the form's ancestor is refused.
    void DeleteDsgItemClick();
    // Add of the guide grid: the data source the item names gets its guide
    // back and the variables are synchronised.
    void AddDsgItemClick(TMenuItem* item);
    // Revert to Ancestor: sets the selected guide and its automatic variables
    // back to the ancestor's values.
    void RevertDsgItemClick();
    // Add Expression Type: a new expression variable of the item's type (its
    // tag) at the detail band's level, selected.
    void ExprAddClick(TMenuItem* item);
    // Add of the DB list: a new manual DB variable at the detail band's level,
    // its data source and field to be filled in.
    void Add1Click();
    // The Print button: runs the report of the window's lists.
    void PrintClick();
    // The Help button: shows the help window modally.
    void HelpClick();
    // The Close button: closes the window, ending a modal showing too.
    void CloseClick();
    // A mouse button released over the guide grid at (X, Y).
    void DataSourceListMouseUp(int x, int y);

    // ---- Selection (a click on a list or on the grid)
    // A click on the guide grid: selects the row's guide in the form designer
    // (the page without one) and lists its fields.
    void DataSourceListClick();
    // A click on a list: selects the row's variable in the form designer (the
    // page for Available Fields) and clears the other lists' selections.
    void ListClick(TDrawListBox* list);
    // Whether Target takes a drag from Source, and the drop.
    bool ListDragOver(TDrawListBox* target, TDrawListBox* source);
    // Fields dropped on Variables are defined, variables dropped on Available
    // Fields un-defined; dropped on the total or DB list they get a total or a
    // manual DB variable.
    void ListDragDrop(TDrawListBox* target, TDrawListBox* source);

    // ---- Layout
    // Fills the lists and lists the selected guide's fields (on showing).
    void FormShow();
    // Lays the panels out: the grid and the three variable lists on the left
    // 0.7 of the width, the field lists and buttons on the right; a zoomed
    // panel takes most of its side's height.
    void FormResize();
    // Sizes the guide grid and its columns to its panel.
    void DataSourcePanelResize();
    // A zoom button of the left side: zooms its panel, or gives the panels
    // their shares back when it was zoomed; null unzooms them all.
    void ZoomLeftClick(TSpeedButton* sender);
    // A zoom button of the right side (the field lists): as ZoomLeftClick.
    void ZoomRightClick(TSpeedButton* sender);

    // ---- Drawing
    // Draws a cell of the guide grid: the automatic creation check box, the
    // data source name or the level.
    void DrawGuideCell(TCanvas& canvas, int col, int row, const TRect& rect, bool selected);
    // Draws a row of a list in its columns: a used variable marked "> " in
    // green, a level that does not match its data source or variable "* " in
    // red.
    void DrawListItem(TDrawListBox* list, TCanvas& canvas, int index, const TRect& rect, bool selected);
    // The columns of a row (Rect) of the expression, total or DB list: left
    // and right edge and the header caption over each (none for another list).
    struct TListColumn {
        int Left, Right;
        TLabel* Header;
    };
    // The columns of row Rect of List; empty for another list.
    std::vector<TListColumn> ListColumns(TDrawListBox* list, const TRect& rect) const;
    // Puts the list's header captions over its columns, each as wide as its
    // column, whether or not the list holds rows.
    void PlaceListHeaders(TDrawListBox* list);

    // Controls.
    TPanel *DataSourcePanel, *DataSourceListPanel, *ExprPanel, *ExprVarPanel, *totalpanel, *TotalVarPanel,
        *DBVarPanel, *Panel5, *FieldsPanel, *Panel1, *VarPanel, *Panel3, *ButtonPanel;
    TLabel *AutoLabel, *DataSourceLabel, *DSLevelLabel, *ExprLabel, *ExprLevelLabel, *ExprEventLabel,
        *ExprTypeLabel, *TotalLabel, *totalLevelLabel, *TotalVariableLabel, *DBLabel, *DBSourceLabel, *DBFieldLabel,
        *DBLevelLabel, *Label1, *Label2;
    TDrawGrid* DataSourceList;
    TDrawListBox *ExprVarList, *TotalVarList, *DBVarList, *flist, *clist;
    TSpeedButton *DataSourceZoom, *ExprZoom, *TotalZoom, *DbVarZoom, *FieldZoom, *VarZoom, *ZOOMIN, *ZOOMOUT;
    TButton *Button1, *Button2, *Button3, *Button4;
    TPopupMenu *DSListPopup, *flistpopup, *clistPopup, *ExprListPopup, *TotalListPopup, *DBListPopup;
    // A menu item of the window by name.
    TMenuItem* MenuItem(const QString& name) const;

    void WndProc(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // On showing: the lists are filled and the selected guide's fields listed.
    void VisibleChanged() override;

private:
    void BuildControls();
    void BuildMenus();
    void Modified();
    // UpdateDSG's work: true when it changed the form.
    bool SyncGuide(TZeqDSGuide* guide);
    bool IsAncestorGuide(TZeqDSGuide* guide) const;
    void UnSelectStuff(TDrawListBox* keep);
    // Removes a guide and its automatic variables (the Delete command's work
    // after its questions).
    void RemoveGuide(TZeqDSGuide* guide);
    void SelectRange(TDrawListBox* list, int from);
    void UpdateZoomGlyphs();
};

// ---- Hooks

// Shows the window modally; without it a display shows the window and waits
// until it is closed, and a run without one returns at once.
extern std::function<void(TZeqDSVariableOptions*)> VOptShowModal;
// Shows the help window modally (same default).
extern std::function<void(TZeqVarHelp*)> VOptShowHelp;
// The band manager's handler name of a published event; without it, the
// form designer names the handler.
extern std::function<QString(TComponent*, const QString& event, IDesigner*)> VOptKivGetMethodValue;
// The band manager's revert of a component to its ancestor; without it,
// nothing is reverted.
extern std::function<void(TComponent*, IDesigner*)> VOptKivRevertToAncestor;

// For the band manager: the window of a page, owned by the application.
TZeqDSVariableOptions* NewDataControlCenter(TZeqGrouppage* page, IDesigner* designer);
// A data-control request: the page rebuilds its variable list, the
// variables are synchronised, and the window is shown (not modally) when
// that did not refuse. True when shown.
bool OpenDataControlCenter(TZeqDSVariableOptions* window);

} // namespace kiv
