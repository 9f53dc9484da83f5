#pragma once
// The overview report of a designed page: page setup and preview settings,
// a drawn tree of the bands, then band by band its settings, the group it
// heads and every label with its position, appearance and class-specific
// properties. The report is made of the system's own components on a hidden
// form; its rows come from data events that walk the designed page.
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"

#include <QHash>
#include <QString>

namespace kiv {

class TKivCanvas;
class TZeqRootFormat;

// The overview report of a designed page, on a hidden form.
class TKivOverview : public TForm {
    KIV_PERSISTENT(TKivOverview)
public:
    // Builds the hidden form with its report, bands, labels and variables; the
    // designed page is given by SetGP.
    explicit TKivOverview(TComponent* owner);

    // The report and its page (run by RunOverReport; tests may send the
    // page somewhere else than the screen).
    TZeqReport* ZeqReport1() const { return FZeqReport1; }
    // The overview report's page (letter, portrait), whose rows are the
    // designed page's bands.
    TZeqGrouppage* ReportPage() const { return FReportPage; }

    // The walk of the designed page: its number of bands when it started.
    int BandCount = 0;
    // The band the walk is at (from 0).
    int BandSpot = 0;
    // The band the walk is at; null before it or once the page is freed.
    TZeqBand* Band = nullptr;
    // The label of the current band the label rows are at.
    TZeqLabel* BandLabel = nullptr;
    // The current band's number of labels when its label rows started.
    int LabelCount = 0;
    // The label the label rows are at (from 0).
    int LabelSpot = 0;
    // The group the current band heads; null for none.
    TZeqGroup* ReportGroup = nullptr;
    // The band the band tree's rows are at (from 0).
    int Spot = 0;
    // The designed report (set by the band manager; not otherwise read).
    TZeqReport* Report = nullptr;

    // The designed page; cleared when it is freed.
    TZeqGrouppage* GP() const { return FGP; }
    void SetGP(TZeqGrouppage* value) { SetReference(FGP, value); }

    // The report page's data start: the walk begins at the designed page's
    // first band (no rows without bands), and its description, owner, page
    // setup and detail data source go into the variables.
    void ReportPageDataStart(TPersistent* sender);
    // The next band of the designed page, and the group it heads; the rows end
    // after the last band (the band list is read again each time).
    void ReportPageDataSkip(TPersistent* sender);
    // Puts the current band's settings (name, height, flags, border, colour,
    // data source of a data band) and its group into the variables.
    void ReportPageAfterDataSkip(TZeqGrouppage* sender);
    // The label rows start at the current band's first label (none without).
    void LabelsDataStart(TPersistent* sender);
    // The next label of the current band; the rows end after its last one.
    void LabelsDataSkip(TPersistent* sender);
    // Puts the current label's position, size, colour, class, font, border,
    // format and its class-specific properties (names and values, one a line)
    // into the variables.
    void LabelsAfterDataSkip(TZeqSubDataBand* sender);
    // The band tree's rows start at band 0 (none when the page has no bands).
    void BandListDataStart(TPersistent* sender);
    // The next row of the band tree; the rows end after the page's last band.
    void BandListDataSkip(TPersistent* sender);
    // The band tree's custom label: draws the line of band Spot into Rect.
    void ZeqCustomLabel1Draw(TZeqLabel* sender, TKivCanvas* canvas, TRect rect);
    // The group part prints only for a band that heads a group.
    void GroupsPrintWhen(TZeqBand* sender, bool& result);
    // The page setup and band tree print on the first page only.
    void SetupPrintWhen(TZeqBand* sender, bool& result);
    // The data source caption and value print only for a data band.
    void varlabel11LabelPrintWhen(TZeqLabel* sender, bool& result);
    // "(Continued)" prints only when the label's band continues from the
    // previous page.
    void lblContinuedLabelPrintWhen(TZeqLabel* sender, bool& result);
    // Alternates the label rows' background between white and silver.
    void LabelsAfterPrint(TZeqBand* sender);
    // Each band's label rows start white again.
    void DetailBandAfterPrint(TZeqBand* sender);
    // Before the run: nothing to do.
    void ZeqReport1BeforePrint(TZeqReport* sender);

    // Copies the page setup (and its preview settings) into the variables.
    void GetPageSetupVars(const TZeqPageSetup& setup);
    // LabelFormat := the display format, else float format, width and digits.
    void filld(const TZeqRootFormat& format);
    // One line of the band tree: band number Spot.
    void DrawBand(TKivCanvas& canvas, const TRect& rect);

    // A variable of the report page by name (null for an unknown name).
    TZeqExprVar* Var(const QString& name) const { return FVars.value(name); }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Build();
    TZeqExprVar* AddVar(const QString& name, TZeqDataTypes type, TZeqLevel* level);
    void SetStr(const QString& name, const QString& value);
    void SetInt(const QString& name, int value);
    void SetFloat(const QString& name, double value);
    void SetBool(const QString& name, bool value);
    // The band or label still belongs to the designed page (a run lets
    // messages through, so a designer may have removed it meanwhile).
    bool BandAlive(const TZeqBand* band) const;
    bool LabelAlive(const TZeqLabel* label) const;

    TZeqGrouppage* FGP = nullptr;
    TZeqReport* FZeqReport1 = nullptr;
    TZeqGrouppage* FReportPage = nullptr;
    TZeqSubDataBand* FLabels = nullptr;
    QHash<QString, TZeqExprVar*> FVars;
};

// The identifier of an enumeration value of a published property ("" when
// the object has no such enumeration property).
QString KivEnumIdent(const TPersistent& object, const QString& property);
// A colour as text: the name of a colour constant, else "$" and eight hex digits.
QString KivColorText(TColor color);

// Runs the overview report of a designed page on a hidden form owned by the
// application and frees the form (the band manager calls it on
// PM_RUNOVERREPORT). Raises what the run raised, after the form is gone.
void RunOverReport(TZeqGrouppage* page);

} // namespace kiv
