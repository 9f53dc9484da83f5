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
    // Builds the hidden form with its report, sections and variables; the
    // report to diagnose is given by DiagProc.
    explicit TKivDiagForm(TComponent* owner);

    // The diagnostic report itself (its page may be sent elsewhere than the
    // screen before DiagProc).
    TZeqReport* ZeqReport1() const { return FZeqReport1; }
    // The diagnostic report's page (letter, portrait).
    TZeqGrouppage* ReportPage() const { return FReportPage; }

    // Position in the list walked by the update and data-source sections;
    // -1 stands for the page itself.
    int Spot = 0;
    // True once an appearance check found something.
    bool MiscError = false;
    // True once a blank label check found something.
    bool BlankLabError = false;
    // The label the appearance checks are at.
    int m = 0;
    // The label the blank label checks are at.
    int bl = 0;
    // The guide of the designed page's data source, found by the update level
    // check of the page; cleared when freed.
    TZeqDataSourceGuide* DSG = nullptr;
    // The form designer that names event handlers; null reads the handlers'
    // own names.
    IDesigner* PageDesigner = nullptr;

    // The report under diagnosis; cleared when freed.
    TZeqReport* Report() const { return FReport; }
    // The page under diagnosis (the report's page); cleared when freed.
    TZeqGrouppage* RPage() const { return FRPage; }

    // Diagnoses the report: runs the diagnostic report over its page.
    void DiagProc(TZeqReport* report);

    // The guide of the designed page for a data source, or null.
    TZeqDataSourceGuide* GetDSG(TDataSource* dataSource) const;

    // Puts the library's version and the designed form's name into the page
    // header's variables; the report page has no rows of its own.
    void ReportPageDataStart(TPersistent* sender);
    // The update level checks start at the page itself (Spot -1); none when
    // the designed page has no labels.
    void UpdateDataStart(TPersistent* sender);
    // The next label of the designed page; the rows end after its last.
    void UpdateDataSkip(TPersistent* sender);
    // Prints a row when the page's data source guide and its detail band have
    // different levels, or a label's variable (a total's variable) has another
    // level than its band (its total) outside a header level; date-time and
    // page variables are not checked.
    void UpdateDataFilter(TPersistent* sender, bool& result);
    // The data source checks start at the page itself (Spot -1).
    void BlankDataStart(TPersistent* sender);
    // The next data band of the designed page; the rows end after its last.
    void BlankDataSkip(TPersistent* sender);
    // Prints a row for the page or a data band that has no data source and
    // lacks an OnDataStart or OnDataSkip handler.
    void BlankDataFilter(TPersistent* sender, bool& result);
    // The blank label checks start at the first label; without labels the
    // summary says there are none to check.
    void BlankLabelsDataStart(TPersistent* sender);
    // The next label of the designed page; the rows end after its last.
    void BlankLabelsDataSkip(TPersistent* sender);
    // Prints a row for a label with nothing to show (no variable, text or
    // picture) or with more set than it shows (a caption beside lines or a
    // variable).
    void BlankLabelsDataFilter(TPersistent* sender, bool& result);
    // The appearance checks start at the first label; without labels the
    // summary says there are none to check.
    void MiscDataStart(TPersistent* sender);
    // The next label of the designed page; the rows end after its last.
    void MiscDataSkip(TPersistent* sender);
    // Prints a row for a label whose Stretch, WrapText, colour or memo
    // variable settings will not look as meant, and words the summary after it.
    void MiscDataFilter(TPersistent* sender, bool& result);
    // The blank label summary, read by its footer after the walk: an all-clear
    // or what the errors above mean.
    void blanklabsumGetData(TZeqVar* sender);

    // A variable of the diagnostic report by name (null for an unknown name).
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
