#pragma once
// The data control centre: one window per report page in which the
// developer manages the page's data-source guides, their automatic DB
// variables, the expression, total and manual DB variables. It also keeps
// the automatic DB variables of every guide in step with the data sets
// (UpdateVars), shown or not.
#include "output/KivTypes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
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

// ---- Guides and their automatic variables

// The field names of the guide's data set, in the data set's order; empty
// without a guide, data source or data set. A data set that fails while
// listing leaves the names gathered before.
void FillDsgFieldList(TZeqDSGuide* guide, QStringList& list);
// The automatic DB variables of the guide's page bound to its data source,
// in the page's order.
void FillDsgVarList(TZeqDSGuide* guide, std::vector<TZeqDBVar*>& list);

// ---- Small controls of the window

// A caption in the control's font.
class TDCCaption : public TCustomControl {
    KIV_PERSISTENT(TDCCaption)
public:
    explicit TDCCaption(TComponent* owner);

protected:
    void Paint() override;
};

// A panel that shows its caption at its left.
class TDCPanel : public TCustomPanel {
    KIV_PERSISTENT(TDCPanel)
public:
    explicit TDCPanel(TComponent* owner) : TCustomPanel(owner) {}

protected:
    void Paint() override;
};

// A command control: a button, or a speed button showing a glyph.
class TDCButton : public TCustomControl {
    KIV_PERSISTENT(TDCButton)
public:
    explicit TDCButton(TComponent* owner) : TCustomControl(owner) {}
    QImage Glyph;
    bool Enabled = true;
    std::function<void(TDCButton*)> OnClick;
    // The button is pressed: runs OnClick (errors to the application's handler).
    void Click();

protected:
    void Paint() override;
    void WidgetCreated() override;
};

struct TDCMenuItem {
    QString Name;
    QString Caption;
    int Tag = 0;
    bool Enabled = true;
    bool Visible = true;
    std::function<void(TDCMenuItem*)> OnClick;
    std::vector<std::unique_ptr<TDCMenuItem>> Items;

    TDCMenuItem* Add(const QString& name, const QString& caption, std::function<void(TDCMenuItem*)> onClick = {},
                     int tag = 0);
    TDCMenuItem* Find(const QString& name);
    // Chosen: runs OnClick when enabled and visible (errors to the
    // application's handler).
    void Click();
};

// A popup menu: OnPopup sets the items' state each time it opens.
struct TDCPopupMenu {
    QString Name;
    TDCMenuItem Root;
    std::function<void()> OnPopup;
    void Popup();
    TDCMenuItem* Find(const QString& name) { return Root.Find(name); }
};

// An owner-drawn list of rows with a multiple selection.
class TDCListBox : public TCustomControl {
    KIV_PERSISTENT(TDCListBox)
public:
    explicit TDCListBox(TComponent* owner);

    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& items);
    void Clear() { SetItems({}); }
    int Count() const { return int(FItems.size()); }
    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    int SelCount() const;
    QStringList SelectedItems() const;
    void SelectAll();
    void ClearSelection();
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);

    int ItemHeight = 15;
    bool MultiSelect = true;
    bool DragAutomatic = false;
    TDCPopupMenu* PopupMenu = nullptr;
    // Draws one row into Rect of the canvas.
    std::function<void(TDCListBox*, TCanvas&, int index, const TRect& rect, bool selected)> OnDrawItem;

    // A click on a row (the selection already changed), and a drag of the
    // selection released at a point of the screen.
    std::function<void(TDCListBox*)> OnClick;
    std::function<void(TDCListBox*, int globalX, int globalY)> OnDragRelease;

    // Draws the rows through OnDrawItem onto Canvas.
    void DrawItems(TCanvas& canvas);
    // The mouse pressed on row Index: Extend adds to the selection (toggles
    // the row), Range selects from the item index to it.
    void MouseSelect(int index, bool extend, bool range);
    // True when the point of the screen lies on the list's widget.
    bool ContainsGlobal(int globalX, int globalY);

protected:
    void Paint() override;
    void WidgetCreated() override;

private:
    QStringList FItems;
    std::vector<bool> FSelected;
    int FItemIndex = -1;
};

// An owner-drawn grid of text cells with one selected row.
class TDCStringGrid : public TCustomControl {
    KIV_PERSISTENT(TDCStringGrid)
public:
    explicit TDCStringGrid(TComponent* owner);

    int RowCount() const { return FRowCount; }
    void SetRowCount(int value);
    int ColCount() const { return int(FColWidths.size()); }
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    int ColWidth(int col) const { return FColWidths.at(size_t(col)); }
    void SetColWidth(int col, int width) { FColWidths.at(size_t(col)) = width; }
    // The selected row.
    int Row() const { return FRow; }
    void SetRow(int value);
    // Where a cell lies in the grid.
    TRect CellRect(int col, int row) const;

    int DefaultRowHeight = 17;
    TDCPopupMenu* PopupMenu = nullptr;
    std::function<void(TDCStringGrid*, TCanvas&, int col, int row, const TRect& rect, bool selected)> OnDrawCell;
    std::function<void(TDCStringGrid*)> OnClick;
    std::function<void(TDCStringGrid*, int x, int y)> OnMouseUp;

    void DrawCells(TCanvas& canvas);
    // The row under a point of the grid, or -1.
    int RowAt(int y) const;

protected:
    void Paint() override;
    void WidgetCreated() override;

private:
    int FRowCount = 1;
    int FRow = 0;
    std::vector<int> FColWidths{64, 64, 64};
    std::vector<QStringList> FCells;
};

// ---- The window

enum TKivDSOptionsStateFlag : unsigned { dsoUpdatingVars = 1u << 0, dsoRefreshLists = 1u << 1 };
using TKivDSOptionsState = unsigned;

class TZeqDSVariableOptions : public TForm {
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
    void AddTotal(TDCListBox* source);
    void AddManualDBVar(TDCListBox* source);
    void DeleteETList(TDCListBox* list);
    void SelectUnused(TDCListBox* list);
    void Optimize();
    void DeleteDsgItemClick();
    void AddDsgItemClick(TDCMenuItem* item);
    void RevertDsgItemClick();
    void ExprAddClick(TDCMenuItem* item);
    void Add1Click();
    void PrintClick();
    void HelpClick();
    void CloseClick();
    // A mouse button released over the guide grid at (X, Y).
    void DataSourceListMouseUp(int x, int y);

    // ---- Selection (a click on a list or on the grid)
    void DataSourceListClick();
    void ListClick(TDCListBox* list);
    // Whether Target takes a drag from Source, and the drop.
    bool ListDragOver(TDCListBox* target, TDCListBox* source);
    void ListDragDrop(TDCListBox* target, TDCListBox* source);

    // ---- Layout
    void FormShow();
    void FormResize();
    void DataSourcePanelResize();
    void ZoomLeftClick(TDCButton* sender);
    void ZoomRightClick(TDCButton* sender);

    // ---- Drawing
    void DrawGuideCell(TCanvas& canvas, int col, int row, const TRect& rect, bool selected);
    void DrawListItem(TDCListBox* list, TCanvas& canvas, int index, const TRect& rect, bool selected);

    // Controls.
    TDCPanel *DataSourcePanel, *DataSourceListPanel, *ExprPanel, *ExprVarPanel, *totalpanel, *TotalVarPanel,
        *DBVarPanel, *Panel5, *FieldsPanel, *Panel1, *VarPanel, *Panel3, *ButtonPanel;
    TDCCaption *AutoLabel, *DataSourceLabel, *DSLevelLabel, *ExprLabel, *ExprLevelLabel, *ExprEventLabel,
        *ExprTypeLabel, *TotalLabel, *totalLevelLabel, *TotalVariableLabel, *DBLabel, *DBSourceLabel, *DBFieldLabel,
        *DBLevelLabel, *Label1, *Label2;
    TDCStringGrid* DataSourceList;
    TDCListBox *ExprVarList, *TotalVarList, *DBVarList, *flist, *clist;
    TDCButton *DataSourceZoom, *ExprZoom, *TotalZoom, *DbVarZoom, *FieldZoom, *VarZoom, *ZOOMIN, *ZOOMOUT;
    TDCButton *Button1, *Button2, *Button3, *Button4;
    TDCPopupMenu DSListPopup, flistpopup, clistPopup, ExprListPopup, TotalListPopup, DBListPopup;

    void WndProc(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void VisibleChanged() override;

private:
    void BuildControls();
    void BuildMenus();
    void Modified();
    bool IsAncestorGuide(TZeqDSGuide* guide) const;
    void UnSelectStuff(TDCListBox* keep);
    // Removes a guide and its automatic variables (the Delete command's work
    // after its questions).
    void RemoveGuide(TZeqDSGuide* guide);
    void SelectRange(TDCListBox* list, int from);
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
