#pragma once
// The fast label window: report variables dragged from its list onto a band
// become printable controls (variable, total, check or image labels chosen
// and formatted by the variable's type), with optional caption labels and
// vertical dividers, laid out in a row or a column from the drop point. The
// last drop can be undone.
#include "platform/data/DB.h"
#include "platform/design/DesignIntf.h"
#include "platform/rtl/StringLists.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/DrawList.h"
#include "platform/vcl/ToolCtrls.h"
#include "platform/vcl/WidgetControls.h"
#include "report/ZeqData.h"

#include <QString>
#include <functional>
#include <vector>

namespace kiv {

class TZeqPage;
class TZeqBand;
class TZeqVar;
class TZeqLabel;
class TCustomPanel;

// A data set's field and its definition, read for formatting a label.
class TMyField {
public:
    // Finds the definition and the field of that name; a field the data set
    // does not have is made from the definition and freed with this object.
    TMyField(const QString& name, TDataSet* dataSet);
    ~TMyField();
    TMyField(const TMyField&) = delete;
    TMyField& operator=(const TMyField&) = delete;

    // The report data type of the definition's field type (unknown without one).
    TZeqDataTypes GetDataType() const;
    // Formats a variable label from the field, or from the definition alone.
    void FormatFieldLabel(TZeqLabel* control) const;

    TField* Field = nullptr;
    bool DeleteField = false;
    QString FieldName;
    const TFieldDef* FieldDef = nullptr;
    TDataSet* DataSet = nullptr;

private:
    void MakeField();
    TFieldDef FDef;
};

// The choices of the question asked when a row runs past the printable width.
enum TKivFastChoice : uint8_t { fcCancel, fcWrap, fcShrink, fcDelete, fcIgnore };

// The fast label window: variables dragged onto a band become labels.
class TKivDropLabels : public TWindowForm {
    KIV_PERSISTENT(TKivDropLabels)
public:
    // Builds the window, centred across the top of the screen, without a page
    // (SetPage gives it one).
    explicit TKivDropLabels(TComponent* owner);
    ~TKivDropLabels() override;

    // Refills the category and caption-band lists from the page.
    void FillComboBoxes();
    // Fills the variable list by the chosen category.
    void VariableSelectionChange(TPersistent* sender = nullptr);
    // Keeps SelectedList in the order the rows were selected.
    void KivVariableListClick(TPersistent* sender = nullptr);
    // Variables of the selected rows dropped on Band at (X, Y) of the band.
    void DropLabels(TZeqBand* band, int x, int y);
    // Undo of the last drop.
    void SpeedButton1Click(TPersistent* sender = nullptr);
    // The more-columns button: one list column more, up to 10.
    void SpeedButton2Click(TPersistent* sender = nullptr);
    // The fewer-columns button: one list column fewer, down to 2.
    void SpeedButton3Click(TPersistent* sender = nullptr);
    // The band chosen for caption labels; null for none.
    TZeqBand* GetTextBand() const;
    // Lays the last drop out again from the drop point (asking when a row
    // runs past the printable width) and grows the bands to fit; true when
    // the row was wrapped.
    bool ArrangeLabels();

    // The page whose variables the window offers; cleared (with the lists)
    // when the page is freed.
    TZeqPage* Page() const { return FPage; }
    void SetPage(TZeqPage* value);
    // The resolution the window measures at.
    int PixelsPerInch() const;

    // Window parts.
    TDrawListBox* KivVariableList = nullptr;
    TCustomPanel* ToolPanel = nullptr;
    TCustomPanel* Panel2 = nullptr;
    TCustomPanel* Panel1 = nullptr;
    TCustomPanel* UndoPanel = nullptr;
    // Holds CloseButton, which closes (hides) the window.
    TCustomPanel* ClosePanel = nullptr;
    TToolButton* sbHoriz = nullptr;
    TToolButton* sbHorizdiv = nullptr;
    TToolButton* sbVert = nullptr;
    TToolButton* sbTop = nullptr;
    TToolButton* sbLeft = nullptr;
    TToolButton* SpeedButton1 = nullptr;
    TToolButton* SpeedButton2 = nullptr;
    TToolButton* SpeedButton3 = nullptr;
    TToolButton* CloseButton = nullptr;
    TComboBox* VariableSelection = nullptr;
    TComboBox* TextBand = nullptr;

    // Indexes (decimal text) of the selected rows, in selection order.
    TStringList SelectedList;
    // What the last drop made.
    std::vector<TZeqLabel*> TextLabelList;
    std::vector<TZeqLabel*> VarLabelList;
    std::vector<TZeqLabel*> TextDivList;
    std::vector<TZeqLabel*> VarDivList;
    TZeqBand* TextLabelBand = nullptr;
    TZeqBand* VarLabelBand = nullptr;
    bool DropHorz = true;
    bool TextAbove = true;
    bool Dividers = false;
    int xDrop = 0;
    int yDrop = 0;
    // The list drags come from.
    TPersistent* SList = nullptr;
    IDesigner* PageDesigner = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void CreateLabels();
    TZeqLabel* CreateVarLabel(TZeqVar* v, TZeqBand* band);
    TZeqLabel* CreateLabel(TZeqVar* v, TZeqDataTypes type);
    void FormatVarLabel(TZeqLabel* control, TZeqVar* v, TZeqDataTypes type);
    void FormatTextLabel(TZeqLabel* caption, TZeqVar* v);
    void FormatLabelHW(TZeqLabel* control, TZeqVar* v, const TMyField* reader);
    // Lays the pairs out; Wrap starts a new row where a pair would end past
    // the printable width.
    void Arrange(bool wrap);
    bool CheckWidth();
    void ShrinkLabels();
    void AdjustBandHeight();
    void CreateDividers();
    void SelectComponents();
    // Takes the components from index K on out of their bands and frees them.
    void DeleteRest(std::vector<TZeqLabel*>& list, size_t k);
    void DeleteDropped(TZeqLabel* label);
    // A new component of the designed form, named after its class.
    template <typename T> T* NewComponent(TZeqBand* band);
    void Track(TZeqLabel* label);
    void Forget(TComponent* component);
    int PageWidth() const;
    int TextWidth(const TFont& font, int ppi, const QString& text) const;

    TZeqPage* FPage = nullptr;
    std::vector<TZeqVar*> FSelectedVars;
};

// Designer of the page's band manager; the drop falls back to the designer
// of the page's form when it is not set or gives none.
extern std::function<IDesigner*(TZeqPage*)> KivDropPageDesigner;

// The question asked when a row runs past the printable width; empty: the
// dialog TKivFastAskForm, shown modally.
extern std::function<TKivFastChoice()> KivDropFastAsk;

// For the design overlay. Opens the window for Page: made on first use
// (owned by the application object) into Window, then refilled and shown.
TKivDropLabels* KivShowDropLabels(TKivDropLabels*& window, TZeqPage* page);
// True when Source is the window's variable list (a drag it may take).
bool KivDropAccepts(const TKivDropLabels* window, const TPersistent* source);
// A drop of Source on Band at (X, Y) of the band: labels are made when the
// drag comes from the window's list; false otherwise.
bool KivDropOnBand(TKivDropLabels* window, TPersistent* source, TZeqBand* band, int x, int y);

// The same for an overlay that holds the window as a form (the functions
// below leave a form that is not a fast label window alone): makes the
// window for Page, owned by the application object, not shown.
TForm* KivDropLabelsCreate(TZeqPage* page);
// Refills the fast label window's lists from its page.
void KivDropLabelsFillComboBoxes(TForm* window);
// The variable list drags come from; null for another form.
TPersistent* KivDropLabelsSList(TForm* window);
// A drop on Band at (X, Y) of the band, the drag already found acceptable:
// labels of the selected variables are made there.
void KivDropLabelsDrop(TForm* window, TZeqBand* band, int x, int y);

} // namespace kiv
