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

// ---- The window

enum TKivDSOptionsStateFlag : unsigned { dsoUpdatingVars = 1u << 0, dsoRefreshLists = 1u << 1 };
using TKivDSOptionsState = unsigned;

// The data control centre: a page's variables, totals and data sources.
class TZeqDSVariableOptions : public TWindowForm {
    KIV_PERSISTENT(TZeqDSVariableOptions)
public:
    explicit TZeqDSVariableOptions(TComponent* owner);
    ~TZeqDSVariableOptions() override;

    // What the band manager gives the window: the managed page and the form
    // designer of the form that holds it. Both cleared when they go.
    TZeqGrouppage* FPage = nullptr;
    IDesigner* FPageDesigner = nullptr;
    void SetPage(TZeqGrouppage* page, IDesigner* designer);

    // Rows of the four lists.
    std::vector<TDsgItem> DsgList;
    std::vector<TExprItem> ExprList;
    std::vector<TTotalItem> TotalList;
    std::vector<TDBItem> DBList;
    TKivDSOptionsState FDSOptionsState = 0;
    bool DataSourceZoomed = false, ExprZoomed = false, TotalZoomed = false, DBVarZoomed = false;
    bool FieldZoomed = false, VarZoomed = false;

    // ---- Synchroniser of the automatic DB variables
    // Synchronises every guide of the page; false only when too many
    // variables would be made at once (automatic creation is then switched
    // off for the guides concerned and the window is shown modally).
    bool UpdateVars();
    void UpdateDSG(TZeqDSGuide* guide);
    TZeqDBVar* GetDbVar(TZeqDSGuide* guide, const QString& field) const;
    void AddDbVar(TZeqDSGuide* guide, const QString& field);
    void DeleteVar(TZeqVar* variable);

    // ---- Queries
    TZeqGrouppage* GetGroupPage() const { return FPage; }
    bool DsgOk() const;
    QString GetFullDSName() const;
    TZeqDataSourceGuide* GetDataSourceGuide(const QString& name) const;
    // The guide of the selected grid row.
    TZeqDataSourceGuide* SelectedGuide() const { return GetDataSourceGuide(GetFullDSName()); }
    TZeqVar* GetVar(const QString& name) const;
    bool VarUsed(TZeqVar* variable) const;
    void SelectComponent(TComponent* component);

    // ---- Lists
    void RefreshLists();
    void UpdateDsgList();
    void UpdateCFList();
    void UpdateDBVarList();
    void UpdateExprList();
    void UpdateTotalList();
    // Posts DC_REFRESHVARLISTS to the window.
    void ObjectChanged();

    // ---- Commands
    void FListDefine();
    void CListDelete();
    void AddTotal(TDrawListBox* source);
    void AddManualDBVar(TDrawListBox* source);
    void DeleteETList(TDrawListBox* list);
    void SelectUnused(TDrawListBox* list);
    void Optimize();
    void DeleteDsgItemClick();
    void AddDsgItemClick(TMenuItem* item);
    void RevertDsgItemClick();
    void ExprAddClick(TMenuItem* item);
    void Add1Click();
    void PrintClick();
    void HelpClick();
    void CloseClick();
    // A mouse button released over the guide grid at (X, Y).
    void DataSourceListMouseUp(int x, int y);

    // ---- Selection (a click on a list or on the grid)
    void DataSourceListClick();
    void ListClick(TDrawListBox* list);
    // Whether Target takes a drag from Source, and the drop.
    bool ListDragOver(TDrawListBox* target, TDrawListBox* source);
    void ListDragDrop(TDrawListBox* target, TDrawListBox* source);

    // ---- Layout
    void FormShow();
    void FormResize();
    void DataSourcePanelResize();
    void ZoomLeftClick(TSpeedButton* sender);
    void ZoomRightClick(TSpeedButton* sender);

    // ---- Drawing
    void DrawGuideCell(TCanvas& canvas, int col, int row, const TRect& rect, bool selected);
    void DrawListItem(TDrawListBox* list, TCanvas& canvas, int index, const TRect& rect, bool selected);
    // The columns of a row (Rect) of the expression, total or DB list: left
    // and right edge and the header caption over each (none for another list).
    struct TListColumn {
        int Left, Right;
        TLabel* Header;
    };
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
// The band manager's handler name of a published event and its revert of a
// component to its ancestor. Without the first, the form designer names the
// handler; without the second, nothing is reverted.
extern std::function<QString(TComponent*, const QString& event, IDesigner*)> VOptKivGetMethodValue;
extern std::function<void(TComponent*, IDesigner*)> VOptKivRevertToAncestor;

// For the band manager: the window of a page, owned by the application.
TZeqDSVariableOptions* NewDataControlCenter(TZeqGrouppage* page, IDesigner* designer);
// A data-control request: the page rebuilds its variable list, the
// variables are synchronised, and the window is shown (not modally) when
// that did not refuse. True when shown.
bool OpenDataControlCenter(TZeqDSVariableOptions* window);

} // namespace kiv
