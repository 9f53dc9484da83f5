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
    explicit TKivOverview(TComponent* owner);

    // The report and its page (run by RunOverReport; tests may send the
    // page somewhere else than the screen).
    TZeqReport* ZeqReport1() const { return FZeqReport1; }
    TZeqGrouppage* ReportPage() const { return FReportPage; }

    // The walk of the designed page.
    int BandCount = 0;
    int BandSpot = 0;
    TZeqBand* Band = nullptr;
    TZeqLabel* BandLabel = nullptr;
    int LabelCount = 0;
    int LabelSpot = 0;
    TZeqGroup* ReportGroup = nullptr;
    int Spot = 0;
    // The designed report (set by the band manager; not otherwise read).
    TZeqReport* Report = nullptr;

    // The designed page; cleared when it is freed.
    TZeqGrouppage* GP() const { return FGP; }
    void SetGP(TZeqGrouppage* value) { SetReference(FGP, value); }

    // Data events of the report page and its sub-data bands.
    void ReportPageDataStart(TPersistent* sender);
    void ReportPageDataSkip(TPersistent* sender);
    void ReportPageAfterDataSkip(TZeqGrouppage* sender);
    void LabelsDataStart(TPersistent* sender);
    void LabelsDataSkip(TPersistent* sender);
    void LabelsAfterDataSkip(TZeqSubDataBand* sender);
    void BandListDataStart(TPersistent* sender);
    void BandListDataSkip(TPersistent* sender);
    void ZeqCustomLabel1Draw(TZeqLabel* sender, TKivCanvas* canvas, TRect rect);
    void GroupsPrintWhen(TZeqBand* sender, bool& result);
    void SetupPrintWhen(TZeqBand* sender, bool& result);
    void varlabel11LabelPrintWhen(TZeqLabel* sender, bool& result);
    void lblContinuedLabelPrintWhen(TZeqLabel* sender, bool& result);
    void LabelsAfterPrint(TZeqBand* sender);
    void DetailBandAfterPrint(TZeqBand* sender);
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
