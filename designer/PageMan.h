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
    // Builds the window, hidden, with no page; the page's component editor
    // makes it and gives it the page and the form designer.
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
    // The page whose bands and groups the window manages; cleared (with the
    // lists) when the page is freed.
    TZeqGrouppage* Page() const { return FPage; }
    void SetPage(TZeqGrouppage* value);
    // The form designer told of the changes made here and asked for the
    // form's data sources; null outside a designer (changes are not told).
    IDesigner* PageDesigner() const { return FPageDesigner; }
    void SetPageDesigner(IDesigner* value) { FPageDesigner = value; }
    // The data control centre this window made and frees; null until it is
    // first asked for, or once it is freed.
    TForm* DataControl() const { return FDataControl; }
    // The groups in the rows of the group list, outermost first, as filled last.
    const std::vector<TZeqGroup*>& GroupPosList() const { return FGroupPosList; }
    // True while the data control centre is being made or brought up to date
    // (a request meanwhile is dropped).
    bool InDataControl() const { return FInDataControl; }

    // ---- Lists
    // Refills the group list and the band list from the page, keeping the
    // selected rows, and captions the window after the page.
    void UpdateLists();
    // Refills the band list from the page's bands in print order, keeping the
    // selected band selected.
    void UpdateOutline();
    // Has the data control centre refresh its variable lists once control is
    // back in the event loop; nothing while it is not made.
    void RefreshVars();
    // The selected row of the group list; -1 for none.
    int GroupIndex() const;
    // The selected row of the band list; -1 for none.
    int BandIndex() const;
    // The band of the selected row, null for none.
    TZeqBand* SelectedBand() const;
    // The group of the selected row, null for none (or when the row's group
    // has left the page since the list was filled).
    TZeqGroup* SelectedGroup() const;

    // ---- Message handlers
    // Refills the lists and has the data control centre refresh its own
    // (PM_UPDATEFORM, posted by the page after a change).
    void UpdateForm();
    // Gathers the data sources the designed form may use into the page's
    // list (PM_SETDATALISTS); nothing without a page or form designer.
    void SetDataLists();
    // Adds the data source of that name (as the form designer names it) to
    // the page's list once; a name of no data source, or one on an open
    // instance of the form's ancestor, is passed over.
    void AddDataLists(const QString& name);
    // Selects the page in the form designer (PM_SELECTGROUPPAGE).
    void SelectGroupPage();
    // Opens the data control centre (PM_DODATACONTROL): the page's variable
    // list is brought up to date, the window made the first time and shown
    // beside the page when it has something to show.
    void DoDataControl();
    // Has the data control centre bring the automatic variables up to date
    // without showing it, making it first if need be (PM_DATAUPDATEVARS).
    void DataUpdateVars();
    // A variable of the page changed (PM_VARCHANGED): the data control
    // centre refreshes its lists later.
    void VarChanged();
    // Runs the overview report of the page (PM_RUNOVERREPORT).
    void RunOverReport();
    // Runs the diagnostic report of the page's report (PM_RUNDIAGREPORT).
    void RunDiagReport();

    // ---- Tree relations of the page's bands
    // The band Band hangs from in the tree: its attached-to band, for a group's
    // header or footer the next outer group's, for the detail band the
    // innermost group's footer; null for none.
    TZeqBand* ParentOf(TZeqBand* band) const;
    // The group whose header or footer Band is; null for none.
    TZeqGroup* GroupOf(TZeqBand* band) const;
    // How far Band is indented in the band list: one step per band it hangs
    // from, and for a group's band its level plus 1, for the detail band the
    // number of groups plus 1.
    int Depth(TZeqBand* band) const;
    // True when dragging Band onto Target may attach it there: a sub band or
    // data band of this page onto another band than itself or one hanging
    // from it; never an overlay, a data header or footer, a main band, a sub
    // band onto a sub band, nor anything but a sub band onto the page footer.
    bool ValidMove(TZeqBand* band, TZeqBand* target) const;
    // True when the page's guide of DataSource has Band's update level;
    // false when the page has no guide of it.
    bool IsSameLevel(TDataSource* dataSource, TZeqBand* band) const;

    // ---- Menu and list handlers
    // The band list clicked: selects the row's band in the form designer and
    // clears the group list's selection.
    void BandListClick(TPersistent* sender = nullptr);
    // The group list clicked: selects the row's group in the form designer.
    void grouplistClick(TPersistent* sender = nullptr);
    // The band list's popup opening: enables the commands the selected band
    // allows and lists the page's data sources under Add Data Band.
    void BandListPopupPopup(TPersistent* sender = nullptr);
    // The group list's popup opening: Delete needs a selected group, Move Up
    // and Move Down a group with another above or below it.
    void GroupListPopupPopup(TPersistent* sender = nullptr);
    // Add Sub Band, Above or Below (Sender): a sub band of the selected band,
    // printed above or below it, selected in the form designer.
    void addbandClick(TPersistent* sender);
    // Add Data Band: a data band hanging from the selected band with a level
    // of its own; the menu item's tag names the page's data source (0: none),
    // whose guide takes the new level.
    void subdataaddClick(TPersistent* sender);
    // Add Head/Foot, Header or Footer (Sender): the selected data band's
    // header or footer, with a level of its own.
    void addheadfootbandClick(TPersistent* sender);
    // Add Overlay, Print First or Print Last (Sender): an overlay band of the
    // page with a level of its own, printed before or after the page's bands.
    void AddOverLayClick(TPersistent* sender);
    // Delete: deletes the selected sub band, data band, data header or footer,
    // or overlay with what hangs from it, asking first when it holds labels
    // or bands; a band of the form's ancestor is refused with a message.
    void btnDeleteClick(TPersistent* sender = nullptr);
    // Move Up and Move Down (the item's tag 1) of the band list: swaps the
    // selected band with its neighbour among the bands hanging from the same
    // band; a sub band or overlay passing its end moves to the other side.
    void MoveUp1Click(TPersistent* sender);
    // Add of the group list: a new innermost group with its header and footer
    // bands, each with a level of its own.
    void GroupAddClick(TPersistent* sender = nullptr);
    // Delete of the group list: deletes the selected group with its bands and
    // what hangs from them; the other groups are numbered again. A group of
    // the form's ancestor is refused with a message.
    void GroupDeleteClick(TPersistent* sender = nullptr);
    // Move Up of the group list: the selected group moves one place outward.
    void MoveUpClick(TPersistent* sender = nullptr);
    // Move Down of the group list: the selected group moves one place inward.
    void MoveDownClick(TPersistent* sender = nullptr);
    // Accepts a band dragged within the band list where ValidMove allows.
    void BandListDragOver(TDrawListBox* sender, TPersistent* source, int x, int y, bool& accept);
    // A band dropped on another row: attaches it to that row's band, first
    // among the bands hanging there (a sub band takes that band's level).
    void BandListDragDrop(TDrawListBox* sender, TPersistent* source, int x, int y);
    // Draws a band's row: its name indented on the tree lines, coloured by
    // kind, and its data source or overlay offset on the right; a data source
    // of another update level than the band's shows in red and the caption
    // gains a leading "* ".
    void BandListDrawItem(TDrawListBox* control, int index, const TRect& rect, TOwnerDrawState state);
    // Draws a group's row: its name, its variable and its OnCheckBroken
    // handler, or what is still to be filled in.
    void grouplistDrawItem(TDrawListBox* control, int index, const TRect& rect, TOwnerDrawState state);

    // ---- Deleting (each also frees what hangs from the band)
    // Deletes a data band with its level and every band hanging from it.
    void SubdataDelete(TZeqBand* band);
    // Deletes a sub band and the data bands hanging from it.
    void SubbandDelete(TZeqBand* band);
    // Deletes a data header or footer with its level and the bands hanging from it.
    void DataHFDelete(TZeqBand* band);
    // Deletes an overlay band with its level.
    void OverlayDelete(TZeqBand* band);
    // Deletes the sub bands hanging from Band, with their data bands.
    void DeleteSubBandsOf(TZeqBand* band);
    // Deletes the data bands hanging from Band, each with its level and what
    // hangs from it.
    void DeleteSubDataBandsOf(TZeqBand* band);
    // Deletes the data headers and footers of Band, each with its level and
    // what hangs from it.
    void DeleteHFBandsOf(TZeqBand* band);
    // Deletes every band of the page's List hanging from Band, after Teardown
    // of it; the list is read again after each deletion.
    void DeleteAttachedTo(TZeqBand* band, const std::vector<TZeqBand*>& (TZeqPage::*list)() const,
                          const std::function<void(TZeqBand*)>& teardown);

    void WndProc(TMessage& message) override;

protected:
    // On showing: placed beside the page's window (centred on the screen the
    // first time that is not shown), and the lists filled.
    void VisibleChanged() override;
    // Lays the band and group lists out again for the window's new size.
    void BoundsChanged() override;
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;

private:
    // A sub-item of Parent, owned by Owner (the manager when null).
    TMenuItem* MakeItem(TMenuItem* parent, const QString& name, const QString& caption, int tag = 0,
                        TComponent* owner = nullptr);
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
