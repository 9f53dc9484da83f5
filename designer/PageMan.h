#pragma once
// The band manager window of one report page under design: the page's bands
// as an indented tree in print order with the data bands' data sources, the
// page's groups with their variable and break event, the popup commands that
// add, delete and reorder attached bands, overlays and groups, and dragging a
// band onto another to re-attach it. It receives the page-manager messages.
#include "platform/design/DesignIntf.h"
#include "platform/vcl/DrawList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "report/ZeqRep.h"

#include <functional>
#include <vector>

namespace kiv {

class TZeqPageManager;

// Windows built elsewhere in the designer, reached through these hooks (each
// may be empty; then the call does nothing).
// Makes the data control centre of a band manager (owner: the application
// object); the band manager holds and frees it.
extern std::function<TForm*(TZeqPageManager* manager)> PageManCreateDataControl;
// The data control centre brings the automatic variables up to date; true
// when it wants to be shown.
extern std::function<bool(TForm* dataControl)> PageManDataControlUpdateVars;
// A variable changed: the data control centre refreshes its lists later.
extern std::function<void(TForm* dataControl)> PageManDataControlObjectChanged;
// Runs the overview report of a page (the form made for the run is freed
// afterwards, also when the run fails).
extern std::function<void(TZeqGrouppage* page)> PageManRunOverview;
// Runs the diagnostic report of the page's report with the form designer given.
extern std::function<void(TZeqGrouppage* page, IDesigner* designer)> PageManRunDiagnostic;

// Makes Component the form designer's selection.
void ComponentSelect(IDesigner* designer, TPersistent* component);
// The handler name of the published event EventName (exact spelling) of
// Object as the form designer names methods; empty when there is no such
// event or it has no handler.
QString KivGetMethodValue(TPersistent* object, const QString& eventName, IDesigner* designer);
// Reverts every published property of Object to its ancestor's value, in
// property order.
void KivRevertToAncestor(TPersistent* object, IDesigner* designer);

// The band manager: a page's bands and groups, added, ordered and deleted.
class TZeqPageManager : public TForm {
    KIV_PERSISTENT(TZeqPageManager)
public:
    explicit TZeqPageManager(TComponent* owner);
    ~TZeqPageManager() override;

    // ---- Parts of the window
    TPanel* BandPanel = nullptr;
    TPanel* Panel2 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* dslabel = nullptr;
    TDrawListBox* BandList = nullptr;
    TPanel* GroupPanel = nullptr;
    TPanel* Panel5 = nullptr;
    TPanel* Panel1 = nullptr;
    TLabel* GroupLabel = nullptr;
    TLabel* VariableLabel = nullptr;
    TLabel* EventLabel = nullptr;
    TDrawListBox* grouplist = nullptr;
    TPopupMenu* GroupListPopup = nullptr;
    TMenuItem* GroupAdd = nullptr;
    TMenuItem* GroupDelete = nullptr;
    TMenuItem* MoveUp = nullptr;
    TMenuItem* MoveDown = nullptr;
    TPopupMenu* BandListPopup = nullptr;
    TMenuItem* MoveUp1 = nullptr;
    TMenuItem* MoveDown1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* AddSubBand1 = nullptr;
    TMenuItem* Above1 = nullptr;
    TMenuItem* Below1 = nullptr;
    TMenuItem* AddDataBand1 = nullptr;
    TMenuItem* AddHeadFoot1 = nullptr;
    TMenuItem* DataHeader1 = nullptr;
    TMenuItem* DataFooter1 = nullptr;
    TMenuItem* AddOverlay1 = nullptr;
    TMenuItem* PrintFirst1 = nullptr;
    TMenuItem* PrintLast1 = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* Delete1 = nullptr;

    // ---- State
    TZeqGrouppage* Page() const { return FPage; }
    void SetPage(TZeqGrouppage* value);
    IDesigner* PageDesigner() const { return FPageDesigner; }
    void SetPageDesigner(IDesigner* value) { FPageDesigner = value; }
    TForm* DataControl() const { return FDataControl; }
    const std::vector<TZeqGroup*>& GroupPosList() const { return FGroupPosList; }
    bool InDataControl() const { return FInDataControl; }

    // ---- Lists
    void UpdateLists();
    void UpdateOutline();
    void RefreshVars();
    int GroupIndex() const;
    int BandIndex() const;
    // The band of the selected row, null for none.
    TZeqBand* SelectedBand() const;
    TZeqGroup* SelectedGroup() const;

    // ---- Message handlers
    void UpdateForm();
    void SetDataLists();
    void AddDataLists(const QString& name);
    void SelectGroupPage();
    void DoDataControl();
    void DataUpdateVars();
    void VarChanged();
    void RunOverReport();
    void RunDiagReport();

    // ---- Tree relations of the page's bands
    TZeqBand* ParentOf(TZeqBand* band) const;
    TZeqGroup* GroupOf(TZeqBand* band) const;
    int Depth(TZeqBand* band) const;
    bool ValidMove(TZeqBand* band, TZeqBand* target) const;
    bool IsSameLevel(TDataSource* dataSource, TZeqBand* band) const;

    // ---- Menu and list handlers
    void BandListClick(TPersistent* sender = nullptr);
    void grouplistClick(TPersistent* sender = nullptr);
    void BandListPopupPopup(TPersistent* sender = nullptr);
    void GroupListPopupPopup(TPersistent* sender = nullptr);
    void addbandClick(TPersistent* sender);
    void subdataaddClick(TPersistent* sender);
    void addheadfootbandClick(TPersistent* sender);
    void AddOverLayClick(TPersistent* sender);
    void btnDeleteClick(TPersistent* sender = nullptr);
    void MoveUp1Click(TPersistent* sender);
    void GroupAddClick(TPersistent* sender = nullptr);
    void GroupDeleteClick(TPersistent* sender = nullptr);
    void MoveUpClick(TPersistent* sender = nullptr);
    void MoveDownClick(TPersistent* sender = nullptr);
    void BandListDragOver(TDrawListBox* sender, TPersistent* source, int x, int y, bool& accept);
    void BandListDragDrop(TDrawListBox* sender, TPersistent* source, int x, int y);
    void BandListDrawItem(TDrawListBox* control, int index, const TRect& rect, TOwnerDrawState state);
    void grouplistDrawItem(TDrawListBox* control, int index, const TRect& rect, TOwnerDrawState state);

    // ---- Deleting (each also frees what hangs from the band)
    void SubdataDelete(TZeqBand* band);
    void SubbandDelete(TZeqBand* band);
    void DataHFDelete(TZeqBand* band);
    void OverlayDelete(TZeqBand* band);
    void DeleteSubBandsOf(TZeqBand* band);
    void DeleteSubDataBandsOf(TZeqBand* band);
    void DeleteHFBandsOf(TZeqBand* band);
    void DeleteAttachedTo(TZeqBand* band, const std::vector<TZeqBand*>& (TZeqPage::*list)() const,
                          const std::function<void(TZeqBand*)>& teardown);

    void WndProc(TMessage& message) override;

protected:
    void VisibleChanged() override;
    void BoundsChanged() override;
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;

private:
    TMenuItem* MakeItem(TMenuItem* parent, const QString& name, const QString& caption, int tag = 0);
    TPanel* MakePanel(TWinControl* parent, const QString& name);
    TLabel* MakeLabel(TWinControl* parent, const QString& name, const QString& caption, int left);
    void Layout();
    void Modified();
    void FinishAdd(TZeqBand* band);
    void RemoveBand(TZeqBand* band);
    void FreeLevelOf(TZeqBand* band);
    void SelectPageFirst();
    // Whether the band counts as the first (last) row of its siblings.
    bool IsFirstRow(TZeqBand* band) const;
    bool IsLastRow(TZeqBand* band) const;
    int RowOf(TZeqBand* band) const;
    // Columns (from the row's left edge) of the tree lines that pass a row.
    std::vector<int> PassingColumns(int row) const;
    TZeqBand* BandAt(int row) const;
    TZeqDataHeadBand* DataHFOf(TZeqBand* band, bool footer) const;

    TZeqGrouppage* FPage = nullptr;
    std::vector<TZeqGroup*> FGroupPosList;
    IDesigner* FPageDesigner = nullptr;
    TForm* FDataControl = nullptr;
    bool FInDataControl = false;
    bool FInUpdateLists = false;
    bool FInUpdateOutline = false;
    // The window was placed in the middle of the screen when first shown.
    bool FCentred = false;
};

} // namespace kiv
