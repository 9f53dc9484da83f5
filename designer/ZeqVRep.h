#pragma once
// The variables report: a report of the system's own components on a hidden
// form that prints what the data control centre shows. Its rows come from
// lists, walked by the data events of its sub-data bands.
#include "output/KivTypes.h"
#include "platform/vcl/Forms.h"

#include <QStringList>
#include <vector>

namespace kiv {

class TZeqBand;
class TZeqDBVar;
class TZeqExprVar;
class TZeqGrouppage;
class TZeqLabel;
class TZeqPage;
class TZeqReport;
class TZeqSubBand;
class TZeqSubDataBand;
class TZeqTextLabel;
class TZeqVar;

// The variables report, on a hidden form.
class TZEQVREPForm : public TForm {
    KIV_PERSISTENT(TZEQVREPForm)
public:
    // Builds the hidden form with its report, sections and variables; the
    // page and the rows are given afterwards (RunVReport does).
    explicit TZEQVREPForm(TComponent* owner);

    // The page documented and the centre's rows (none owned).
    TZeqPage* pg = nullptr;
    int dsgSpot = 0;
    int DataSpot = 0;
    const std::vector<TDsgItem>* dsglist = nullptr;
    const std::vector<TExprItem>* exprList = nullptr;
    const std::vector<TTotalItem>* totallist = nullptr;
    const std::vector<TDBItem>* dblist = nullptr;
    // Automatic variables and unmatched field names of the current guide.
    std::vector<TZeqDBVar*> dsgvarlist;
    QStringList UnusedFieldList;

    TZeqReport* ZEQVRpt = nullptr;
    TZeqGrouppage* ReportPage = nullptr;
    TZeqBand *ReportHeader = nullptr, *PageHeader = nullptr, *Detail = nullptr, *ReportFooter = nullptr,
             *PageFooter = nullptr;
    TZeqSubBand *ReportFooterBandSub = nullptr, *ReportFooterBandSub1 = nullptr, *ReportFooterBandSub2 = nullptr,
                *ReportFooterBandSub3 = nullptr, *Data3Sub = nullptr, *Data3Sub1 = nullptr;
    TZeqSubDataBand *Data = nullptr, *Data1 = nullptr, *Data2 = nullptr, *Data3 = nullptr, *Data4 = nullptr;
    TZeqTextLabel *lbRep = nullptr, *lbPage = nullptr, *lbForm = nullptr, *lbUnused = nullptr;
    // The four section titles.
    std::vector<TZeqTextLabel*> Titles;

    TZeqExprVar *DSNameVar, *UpdLevelVar, *TotalNameVar, *TotalLevelVar, *TotalVarNameVar, *ExprNameVar,
        *ExprLevelVar, *ExprEventVar, *ExprTypeVar, *DBNameVar, *DBDataSourceVar, *DBDataFieldVar, *DBLevelVar,
        *dsFieldNameVar, *dsVarNameVar, *CreateVarsVar, *TotalUsedVar, *TotalLevelMatchVar, *ExprUsedVar, *DBUsedVar,
        *DBLevelMatchVar, *dsVarUsedVar;

    // The total variables section's rows start (none without rows).
    void DataDataStart(TPersistent* sender);
    // The next total variable row; the rows end after the last.
    void DataDataSkip(TPersistent* sender);
    // Puts the total variable row into the variables; a used one prints bold.
    void DataAfterDataSkip(TZeqSubDataBand* sender);
    // The expression variables section's rows start (none without rows).
    void Data1DataStart(TPersistent* sender);
    // The next expression variable row; the rows end after the last.
    void Data1DataSkip(TPersistent* sender);
    // Puts the expression variable row into the variables; a used one prints
    // bold.
    void Data1AfterDataSkip(TZeqSubDataBand* sender);
    // The DB variables section's rows start (none without rows).
    void Data2DataStart(TPersistent* sender);
    // The next DB variable row; the rows end after the last.
    void Data2DataSkip(TPersistent* sender);
    // Puts the DB variable row into the variables; a used one prints bold.
    void Data2AfterDataSkip(TZeqSubDataBand* sender);
    // The data source guides section starts at the page's first guide (none
    // without guides).
    void Data3DataStart(TPersistent* sender);
    // The next guide of the page; the rows end after the last.
    void Data3DataSkip(TPersistent* sender);
    // Puts the guide's data source, level and automatic flag into the
    // variables and lists its automatic variables and its data set's fields.
    void Data3AfterDataSkip(TZeqSubDataBand* sender);
    // The current guide's automatic variables start (none without any).
    void Data4DataStart(TPersistent* sender);
    // The next automatic variable of the guide; the rows end after the last.
    void Data4DataSkip(TPersistent* sender);
    // Puts the automatic variable's field and name into the variables (a used
    // one prints bold) and strikes its field off the fields without a variable.
    void Data4AfterDataSkip(TZeqSubDataBand* sender);
    // The fields without a variable print only for a guide that does not
    // make its variables itself.
    void Data3Sub1PrintWhen(TZeqBand* sender, bool& result);
    // "AutoCreate" prints only for a guide that makes its variables itself.
    void Zeqvarlabel11LabelPrintWhen(TZeqLabel* sender, bool& result);
    // Captions the label with the guide's fields that have no variable.
    void lbUnusedBeforePrint(TZeqLabel* sender);
    // Sets or clears bold in Band's font (and so in its labels that take it);
    // null does nothing.
    void SetBandBold(TZeqBand* band, bool bold);

private:
    void Build();
    int GuideCount() const;
    // Starts or advances a list walk of Count rows on Band.
    void StartList(TZeqSubDataBand* band, size_t count);
    void SkipList(TZeqSubDataBand* band, size_t count);
};

// Prints the variables report of the page from the centre's rows.
void RunVReport(TZeqPage* page, const std::vector<TDsgItem>& dsgList, const std::vector<TExprItem>& exprList,
                const std::vector<TDBItem>& dbList, const std::vector<TTotalItem>& totalList);

// The comma text of a list: items separated by commas, an item holding a
// blank, comma or quote put in double quotes (quotes doubled).
QString ZeqCommaText(const QStringList& list);

} // namespace kiv
