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

    // Lays the overlay out again: the top ruler above the page (its zero at
    // the page's scrolled left edge, in the page's units), the band rulers
    // beside it, the version label at the bottom (hidden while the report is
    // minimized) and the tool buttons in a row at the top left.
    void RepositionButtons() override;
    // Captions the Min/Max button after the report's state: "Max" while
    // minimized, else "Min".
    void SetMinMax() override;
    // Makes sure the page has its band manager: a double click sent to the
    // page lets the form designer run the page's editor; a window made so is
    // hidden again.
    void CreatePageManager() override;
    // Redraws both rulers at the report's pixels per inch and the page's units.
    void RedrawRuler() override;
    // Moves the rulers' hairlines to a point of the page (X, Y in its pixels),
    // as the mouse moves over a band or label.
    void RulerXY(int x, int y) override;
    // Brings the band rulers up to the page's bands (after they were arranged).
    void RulerUpdate() override;
    // Repaints both rulers (after the page setup changed).
    void RulerInvalid() override;
    // True when Source is the variable list of the fast label window: the only
    // thing a band accepts dropped on it.
    bool ZeqDropOK(TPersistent* source) override;
    // Variables dropped from the fast label window on band Target at X, Y (in
    // the band's pixels) become labels there; any other drop does nothing.
    void ZeqDroplabels(TPersistent* source, TPersistent* target, int x, int y) override;

    // The Min/Max button: shrinks the report to its corner of tool buttons,
    // or gives it back its place.
    void MinMaxClick(TPersistent* sender);
    // The Select GroupPage button (the glasses): selects the page in the form
    // designer, through its band manager (made first if need be).
    void SelectButtonMouseUp(TPersistent* sender, TMouseButton button, TShiftState shift, int x, int y);
    // The Band button: brings the page's variable list up to date and shows
    // its band manager.
    void PageManClick(TPersistent* sender);
    // The Data button: opens the data control centre through the band manager.
    void DataClick(TPersistent* sender);
    // The Fast button: shows the fast label window beside the report (made the
    // first time), its lists filled from the page.
    void AutoLabelClick(TPersistent* sender);
    // The Run button: runs the report, to the preview with the left button,
    // through the print dialog with the right one; the middle button does
    // nothing. An error of the run already shown is not raised again.
    void RunButtonMouseUp(TPersistent* sender, TMouseButton button, TShiftState shift, int x, int y);
    // The Overview and Diagnostic buttons (Sender): runs that report of the
    // page through its band manager.
    void ReportClick(TPersistent* sender);
    // The four alignment buttons: aligns the selected labels of the page; the
    // button's tag says how (0 left edges, 1 centres, 2 right edges, 3 the
    // page's centre).
    void AlignClick(TPersistent* sender);

    // The report the overlay belongs to.
    TZeqReport* Report() const { return FRep; }
    // The Align left Edges button; null once freed elsewhere (as each button).
    TZeqNoScaleBtn* LeftAlignButton() const { return FLeftAlignButton; }
    // The Align horizontal centers button.
    TZeqNoScaleBtn* CenterAlignButton() const { return FCenterAlignButton; }
    // The Align right edges button.
    TZeqNoScaleBtn* RightAlignButton() const { return FRightAlignButton; }
    // The Horizontal page center button.
    TZeqNoScaleBtn* PageCenterButton() const { return FPageCenterButton; }
    // The Min/Max button.
    TZeqNoScaleBtn* MinMaxButton() const { return FMinMaxButton; }
    // The Band button: the band manager.
    TZeqNoScaleBtn* PageManButton() const { return FPageManButton; }
    // The Fast button: the fast label window.
    TZeqNoScaleBtn* AutoLabelButton() const { return FAutoLabelButton; }
    // The Run button.
    TZeqNoScaleBtn* RunButton() const { return FRunButton; }
    // The Select GroupPage button.
    TZeqNoScaleBtn* SelectButton() const { return FSelectButton; }
    // The Data button: the data control centre.
    TZeqNoScaleBtn* DataButton() const { return FDataButton; }
    // The Overview button: the overview report.
    TZeqNoScaleBtn* Rep1Button() const { return FRep1Button; }
    // The Diagnostic button: the diagnostic report.
    TZeqNoScaleBtn* Rep2Button() const { return FRep2Button; }
    // The horizontal ruler above the page; null once freed elsewhere.
    TZeqRuler* TopRuler() const { return FTopRuler; }
    // The band rulers beside the page; null once freed elsewhere.
    TZeqRulerContainer* LeftRuler() const { return FLeftRuler; }
    // The fast label window; null until the Fast button first makes it.
    TForm* DropForm() const { return FDropForm; }
    // Lets go of the fast label window and returns it (null when there is
    // none): a window kept open while the report is read anew.
    TForm* ReleaseDropForm();
    // Takes Form over as the fast label window, freeing the one it had.
    void AdoptDropForm(TForm* form);
    // The label with the library's version at the report's bottom.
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

// Installs the factory into ZeqDesignCreate (done when the library loads).
void ZeqRepDsInstall();
// Takes the factory out of ZeqDesignCreate again, only when it is still
// ours (done when the library unloads).
void ZeqRepDsUninstall();

} // namespace kiv
