#pragma once
// The diagnostic report of a designed report: one line per design mistake
// found, grouped as severe problems, possible errors and suggestions. A
// complete report of the system's own components on a hidden form; its
// sub-data bands walk the designed page and their filters do the checks, so
// only items with a problem print a row.
#include "platform/design/DesignIntf.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"

#include <QHash>
#include <QString>
#include <functional>

namespace kiv {

class TMemoryStream;

// The handler name of a published event of an item of the designed form
// (the band manager's helper). Without it the event's own handler name is
// read, through the designer when there is one.
extern std::function<QString(TPersistent* item, const QString& event, IDesigner* designer)> DiagGetMethodValue;

// The diagnostic report of a designed report, on a hidden form.
class TKivDiagForm : public TForm {
    KIV_PERSISTENT(TKivDiagForm)
public:
    explicit TKivDiagForm(TComponent* owner);

    TZeqReport* ZeqReport1() const { return FZeqReport1; }
    TZeqGrouppage* ReportPage() const { return FReportPage; }

    // Position in the list walked by the update and data-source sections;
    // -1 stands for the page itself.
    int Spot = 0;
    bool MiscError = false;
    bool BlankLabError = false;
    int m = 0;
    int bl = 0;
    TZeqDataSourceGuide* DSG = nullptr;
    IDesigner* PageDesigner = nullptr;

    // The report under diagnosis and its page; cleared when freed.
    TZeqReport* Report() const { return FReport; }
    TZeqGrouppage* RPage() const { return FRPage; }

    // Diagnoses the report: runs the diagnostic report over its page.
    void DiagProc(TZeqReport* report);

    // The guide of the designed page for a data source, or null.
    TZeqDataSourceGuide* GetDSG(TDataSource* dataSource) const;

    void ReportPageDataStart(TPersistent* sender);
    void UpdateDataStart(TPersistent* sender);
    void UpdateDataSkip(TPersistent* sender);
    void UpdateDataFilter(TPersistent* sender, bool& result);
    void BlankDataStart(TPersistent* sender);
    void BlankDataSkip(TPersistent* sender);
    void BlankDataFilter(TPersistent* sender, bool& result);
    void BlankLabelsDataStart(TPersistent* sender);
    void BlankLabelsDataSkip(TPersistent* sender);
    void BlankLabelsDataFilter(TPersistent* sender, bool& result);
    void MiscDataStart(TPersistent* sender);
    void MiscDataSkip(TPersistent* sender);
    void MiscDataFilter(TPersistent* sender, bool& result);
    void blanklabsumGetData(TZeqVar* sender);

    TZeqExprVar* Var(const QString& name) const { return FVars.value(name); }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Build();
    TZeqExprVar* AddVar(const QString& name, TZeqDataTypes type, TZeqLevel* level);
    TZeqSubDataBand* Section(const QString& name);
    bool HasHandler(TPersistent* item, const QString& event) const;
    void SetReport(TZeqReport* report);

    TZeqReport* FReport = nullptr;
    TZeqGrouppage* FRPage = nullptr;
    TZeqReport* FZeqReport1 = nullptr;
    TZeqGrouppage* FReportPage = nullptr;
    QHash<QString, TZeqExprVar*> FVars;
    QHash<QString, TZeqSubDataBand*> FSections;
};

// Runs the diagnostic report of a designed page's report on a hidden form
// owned by the application and frees the form (the band manager calls it on
// PM_RUNDIAGREPORT). Raises what the run raised, after the form is gone.
void RunDiagReport(TZeqGrouppage* page, IDesigner* designer);

} // namespace kiv
