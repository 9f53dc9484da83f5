#pragma once
// The design overlay of a report: tool buttons along its top edge, a
// horizontal ruler above its page, band rulers beside the page and a version
// label at its bottom. Loading the designer library installs the factory
// into ZeqDesignCreate, so every report created under design gets one.
#include "report/ZeqRep.h"
#include "report/ZeqUtil.h"

#include <functional>

namespace kiv {

class TLabel;

// The fast label window is built elsewhere; the overlay reaches it through
// these hooks (each may be empty: the call is then skipped).
// Makes the window for Page, owned by the application object.
extern std::function<TForm*(TZeqPage* page)> DropLabelsCreate;
// Fills the window's combo boxes from its page.
extern std::function<void(TForm* window)> DropLabelsFillComboBoxes;
// The window's variable list (the only drag source bands accept).
extern std::function<TPersistent*(TForm* window)> DropLabelsSList;
// Makes labels for what is dragged from the list, dropped on Band at X, Y.
extern std::function<void(TForm* window, TZeqBand* band, int x, int y)> DropLabelsDrop;

// The design overlay of a report: tool buttons, rulers and band rulers.
class TZeqReportDesign : public TZeqRptDsgn {
public:
    // Builds the overlay's controls on Report (buttons, version label, top
    // ruler, band rulers); they have no owner and are never streamed.
    explicit TZeqReportDesign(TZeqReport* report);
    ~TZeqReportDesign() override;
    TZeqReportDesign(const TZeqReportDesign&) = delete;
    TZeqReportDesign& operator=(const TZeqReportDesign&) = delete;

    void RepositionButtons() override;
    void SetMinMax() override;
    // Makes sure the page has its band manager: a double click sent to the
    // page lets the form designer run the page's editor; a window made so is
    // hidden again.
    void CreatePageManager() override;
    void RedrawRuler() override;
    void RulerXY(int x, int y) override;
    void RulerUpdate() override;
    void RulerInvalid() override;
    bool ZeqDropOK(TPersistent* source) override;
    void ZeqDroplabels(TPersistent* source, TPersistent* target, int x, int y) override;

    // Button handlers.
    void MinMaxClick(TPersistent* sender);
    void SelectButtonMouseUp(TPersistent* sender, TMouseButton button, TShiftState shift, int x, int y);
    void PageManClick(TPersistent* sender);
    void DataClick(TPersistent* sender);
    void AutoLabelClick(TPersistent* sender);
    void RunButtonMouseUp(TPersistent* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ReportClick(TPersistent* sender);
    void AlignClick(TPersistent* sender);

    TZeqReport* Report() const { return FRep; }
    TZeqNoScaleBtn* LeftAlignButton() const { return FLeftAlignButton; }
    TZeqNoScaleBtn* CenterAlignButton() const { return FCenterAlignButton; }
    TZeqNoScaleBtn* RightAlignButton() const { return FRightAlignButton; }
    TZeqNoScaleBtn* PageCenterButton() const { return FPageCenterButton; }
    TZeqNoScaleBtn* MinMaxButton() const { return FMinMaxButton; }
    TZeqNoScaleBtn* PageManButton() const { return FPageManButton; }
    TZeqNoScaleBtn* AutoLabelButton() const { return FAutoLabelButton; }
    TZeqNoScaleBtn* RunButton() const { return FRunButton; }
    TZeqNoScaleBtn* SelectButton() const { return FSelectButton; }
    TZeqNoScaleBtn* DataButton() const { return FDataButton; }
    TZeqNoScaleBtn* Rep1Button() const { return FRep1Button; }
    TZeqNoScaleBtn* Rep2Button() const { return FRep2Button; }
    TZeqRuler* TopRuler() const { return FTopRuler; }
    TZeqRulerContainer* LeftRuler() const { return FLeftRuler; }
    TForm* DropForm() const { return FDropForm; }
    // Lets go of the fast label window (null when there is none) and takes
    // one over: a window kept open while the report is read anew.
    TForm* ReleaseDropForm();
    void AdoptDropForm(TForm* form);
    TLabel* VersionLabel() const { return FVersionLabel; }

private:
    class TWatch;
    TZeqNoScaleBtn* MakeButton(const QString& caption, const char* glyph, const QString& hint, int left, int top,
                               int width, int height);
    // Frees every control that exists, in the overlay's order.
    void FreeControls() noexcept;
    void Forget(TComponent* component);

    TZeqNoScaleBtn* FLeftAlignButton = nullptr;
    TZeqNoScaleBtn* FCenterAlignButton = nullptr;
    TZeqNoScaleBtn* FRightAlignButton = nullptr;
    TZeqNoScaleBtn* FPageCenterButton = nullptr;
    TZeqNoScaleBtn* FMinMaxButton = nullptr;
    TZeqNoScaleBtn* FPageManButton = nullptr;
    TZeqNoScaleBtn* FAutoLabelButton = nullptr;
    TZeqNoScaleBtn* FRunButton = nullptr;
    TZeqNoScaleBtn* FSelectButton = nullptr;
    TZeqNoScaleBtn* FDataButton = nullptr;
    TZeqNoScaleBtn* FRep1Button = nullptr;
    TZeqNoScaleBtn* FRep2Button = nullptr;
    TZeqRuler* FTopRuler = nullptr;
    TZeqRulerContainer* FLeftRuler = nullptr;
    TForm* FDropForm = nullptr;
    TLabel* FVersionLabel = nullptr;
    TZeqReport* FRep;
    // Clears a field when its control (or the fast label window) is freed elsewhere.
    TWatch* FWatch = nullptr;
};

// The factory of the hook: gives Report a new overlay and returns it.
TZeqRptDsgn* ZeqRepDesign(TZeqReport* report);

// Installs the factory into ZeqDesignCreate (done when the library loads)
// and takes it out again (done when it unloads; only when it is still ours).
void ZeqRepDsInstall();
void ZeqRepDsUninstall();

} // namespace kiv
