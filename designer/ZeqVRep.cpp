/*
 * Prints the data control centre's lists as a report. RunVReport builds a hidden TZEQVREPForm,
 * points it at the page and at the caller's row vectors, runs its report and frees it. Build lays
 * out a one-record page with report, page and detail bands and four report-footer sections:
 * guides, totals, expressions and manual DB variables. Each section's sub data band walks its rows
 * through OnDataStart, OnDataSkip and OnAfterDataSkip, copying the current row into expression
 * variables that the section's labels print. The totals, expressions, DB and guide-variable walks
 * share the DataSpot cursor; the guide walk keeps its own dsgSpot because the guide-variable band
 * runs inside it.
 */
#include "designer/ZeqVRep.h"
#include "designer/ZeqVOpt.h"
#include "platform/vcl/TypInfo.h"
#include "report/KivPage.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

namespace kiv {

namespace {

// The fill of each section's title label, set in RunVReport on both the label's colour and its
// brush.
constexpr TColor clMoneyGreen = RGB(192, 220, 192);

} // namespace

// Joins the strings with commas. A string holding a comma, a double quote, a space or a control
// character (code 32 or below) is wrapped in double quotes, with its inner quotes doubled. An
// empty string is quoted only in a list of two or more. For example, {"First Name", "ID"} gives
// "First Name",ID, while a single empty string or an empty list gives an empty result.
QString ZeqCommaText(const QStringList& list)
{
    QStringList parts;
    for (const QString& s : list) {
        bool quote = s.isEmpty() && list.size() > 1;
        for (QChar c : s)
            if (c.unicode() <= 32 || c == QLatin1Char(',') || c == QLatin1Char('"'))
                quote = true;
        if (quote) {
            QString q = s;
            // Doubling inside the quotes: a"b is written as "a""b".
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            parts << s;
        }
    }
    return parts.join(QLatin1Char(','));
}

// Class description registered under the name TZEQVREPForm with TForm's as its parent; the
// function-local static builds it once, on the first call.
const TClassInfo& TZEQVREPForm::StaticClassInfo()
{
    static const TClassInfo info = TClassBuilder<TZEQVREPForm>(QStringLiteral("TZEQVREPForm"), &TForm::StaticClassInfo());
    return info;
}

// Kept hidden: the form only carries the report, whose Run in RunVReport does the printing.
TZEQVREPForm::TZEQVREPForm(TComponent* owner) : TForm(owner)
{
    SetVisible(false);
    SetName(QStringLiteral("ZEQVREPForm"));
    Build();
}

// Creates the report, its page and bands, the expression variables the labels print and the labels
// themselves, each made with the form as its owner.
void TZEQVREPForm::Build()
{
    ZEQVRpt = new TZeqReport(this);
    ZEQVRpt->SetName(QStringLiteral("ZEQVRpt"));
    ZEQVRpt->SetParent(this);
    ZEQVRpt->SetVisible(false);
    ZEQVRpt->SetPrompt(true);
    ReportPage = new TZeqGrouppage(this);
    ReportPage->SetName(QStringLiteral("ReportPage"));
    ReportPage->SetParent(ZEQVRpt);
    // A single record: the detail band with the form, report and page names prints once, and the
    // lists come from the report footer's sub data bands.
    ReportPage->SetDataRange(drSingleRecord);
    ReportPage->SetClipLabels(false);
    // No data set: the one record of the page is the report's only detail.
    ReportPage->OnDataStart = [](TPersistent*) {};

    // Each main band gets its own update level, named after the band plus "level" and marked as a
    // header level only for the report and page headers.
    auto level = [this](const QString& name, bool header) {
        auto l = new TZeqLevel(this);
        l->SetName(name);
        l->SetIsHeader(header);
        l->SetParent(ReportPage);
        return l;
    };
    auto mainBand = [&](const QString& name, int height, bool header) {
        auto b = new TZeqBand(this);
        b->SetName(name);
        b->SetParent(ReportPage);
        b->SetHeight(height);
        b->SetUpdateLevel(level(name + QStringLiteral("level"), header));
        return b;
    };
    // The report footer's own height is small; the four list sections are sub bands attached to it
    // below.
    ReportHeader = mainBand(QStringLiteral("ReportHeaderBand"), 10, true);
    PageHeader = mainBand(QStringLiteral("PageHeaderBand"), 24, true);
    Detail = mainBand(QStringLiteral("DetailBand"), 60, false);
    PageFooter = mainBand(QStringLiteral("PageFooterBand"), 10, false);
    ReportFooter = mainBand(QStringLiteral("ReportFooterBand"), 4, false);
    ReportPage->SetHead(ReportHeader);
    ReportPage->SetPageHead(PageHeader);
    ReportPage->SetDetail(Detail);
    ReportPage->SetPageFoot(PageFooter);
    ReportPage->SetFoot(ReportFooter);
    // Hidden, yet its update level is the one svarDateTime is given.
    ReportHeader->SetVisible(false);
    TZeqLevel* detailLevel = Detail->UpdateLevel();
    detailLevel->SetName(QStringLiteral("DetailBandlevel"));

    // Generic lambda with a template parameter list, so one helper serves sub, sub data and data
    // head bands and returns the concrete type. Order goes to SetOrderDirect; the report footer's
    // sections use 0 to 3.
    auto attached = [this]<typename T>(T* band, const QString& name, TZeqBand* on, int height, int order) {
        band->SetName(name);
        band->SetParent(ReportPage);
        band->SetBand(on);
        band->SetHeight(height);
        band->SetOrderDirect(order);
        return band;
    };
    auto sub = [&](const QString& name, TZeqBand* on, int height, int order) {
        return attached(new TZeqSubBand(this), name, on, height, order);
    };
    // Data bands get no border; Data3 is given a small one afterwards.
    auto subData = [&](const QString& name, TZeqBand* on, int height) {
        auto b = attached(new TZeqSubDataBand(this), name, on, height, 0);
        b->SetBorderType(btNone);
        return b;
    };
    // Column headings of a nested list: 18 high and repeated on a new page.
    auto dataHead = [&](const QString& name, TZeqBand* on) {
        auto b = attached(new TZeqDataHeadBand(this), name, on, 18, 0);
        b->SetNewPageRepeat(true);
        return b;
    };

    // Every list value is an expression variable at the detail level with automatic creation off.
    // Nothing computes it: the after-skip handlers set it with SetAsString or SetAsBoolean for
    // each row.
    auto var = [&](const QString& name, TZeqDataTypes type) {
        auto v = new TZeqExprVar(this);
        v->SetName(name);
        v->SetParent(ReportPage);
        v->SetId(vidExprVar);
        v->SetAutoVar(false);
        v->SetDataType(type);
        v->SetUpdateLevel(detailLevel);
        return v;
    };
    auto str = [&](const char* name) { return var(QLatin1String(name), dtypeString); };
    auto boolean = [&](const char* name) { return var(QLatin1String(name), dtypeBoolean); };
    DSNameVar = str("DSNameVar");
    UpdLevelVar = str("UpdLevelVar");
    TotalNameVar = str("TotalNameVar");
    TotalLevelVar = str("TotalLevelVar");
    TotalVarNameVar = str("TotalVarNameVar");
    ExprNameVar = str("ExprNameVar");
    ExprLevelVar = str("ExprLevelVar");
    ExprEventVar = str("ExprEventVar");
    ExprTypeVar = str("ExprTypeVar");
    DBNameVar = str("DBNameVar");
    DBDataSourceVar = str("DBDataSourceVar");
    DBDataFieldVar = str("DBDataFieldVar");
    DBLevelVar = str("DBLevelVar");
    dsFieldNameVar = str("dsFieldNameVar");
    dsVarNameVar = str("dsVarNameVar");
    CreateVarsVar = boolean("CreateVarsVar");
    TotalUsedVar = boolean("TotalUsedVar");
    TotalLevelMatchVar = boolean("TotalLevelMatchVar");
    ExprUsedVar = boolean("ExprUsedVar");
    DBUsedVar = boolean("DBUsedVar");
    DBLevelMatchVar = boolean("DBLevelMatchVar");
    dsVarUsedVar = boolean("dsVarUsedVar");
    // The page's date-time and page-number variables, automatic and tied to the report header and
    // page header levels; their labels print in the page header.
    auto dateVar = new TZeqDateTimeVar(this);
    dateVar->SetName(QStringLiteral("svarDateTime"));
    dateVar->SetParent(ReportPage);
    dateVar->SetAutoVar(true);
    dateVar->SetUpdateLevel(ReportHeader->UpdateLevel());
    auto pageVar = new TZeqPageVar(this);
    pageVar->SetName(QStringLiteral("svarPage"));
    pageVar->SetParent(ReportPage);
    pageVar->SetAutoVar(true);
    pageVar->SetUpdateLevel(PageHeader->UpdateLevel());

    // One counter serves every stem, so names are numbered across all label kinds: the page number
    // label becomes Zeqvarlabel1, the heading Zeqtextlabel2 and the date Zeqvarlabel3.
    int labelNumber = 0;
    auto nextName = [&](const char* stem) { return QLatin1String(stem) + QString::number(++labelNumber); };
    // All labels are 16 high. A non-zero style stops the label from taking its parent's font, so
    // the style holds.
    auto text = [&](TZeqBand* band, const QString& caption, int left, int top, int width, TFontStyles style = 0) {
        auto l = new TZeqTextLabel(this);
        l->SetName(nextName("Zeqtextlabel"));
        l->SetParent(band);
        l->SetBounds(left, top, width, 16);
        l->SetCaption(caption);
        if (style) {
            l->SetParentFont(false);
            l->Font().SetStyle(style);
        }
        return l;
    };
    auto value = [&](TZeqBand* band, TZeqVar* v, int left, int top, int width) {
        auto l = new TZeqvarlabel(this);
        l->SetName(nextName("Zeqvarlabel"));
        l->SetParent(band);
        l->SetBounds(left, top, width, 16);
        l->SetVariable(v);
        return l;
    };
    // Check labels, 14 square with a small border, show a boolean variable.
    auto check = [&](TZeqBand* band, TZeqVar* v, int left, int top) {
        auto l = new TZeqCheckLabel(this);
        l->SetName(nextName("ZeqCheckLabel"));
        l->SetParent(band);
        l->SetBounds(left, top, 14, 14);
        l->SetBorderType(btSmall);
        l->SetVariable(v);
        return l;
    };
    // Section titles are opaque, bold italic and single-bordered; they are collected in Titles so
    // RunVReport can colour them.
    auto title = [&](TZeqBand* band, const QString& caption) {
        auto l = text(band, caption, 0, 2, 200, fsBold | fsItalic);
        l->SetTransparent(false);
        l->SetBorderType(btSingle);
        Titles.push_back(l);
        return l;
    };

    // Page header and detail.
    value(PageHeader, pageVar, 0, 4, 60);
    auto heading = text(PageHeader, QStringLiteral("Data Control Center Report"), 200, 4, 250, fsBold | fsItalic);
    heading->SetHorizontalAlign(laCenter);
    value(PageHeader, dateVar, 500, 4, 200);
    text(Detail, QStringLiteral("Form Name"), 0, 2, 120, fsBold);
    // lbForm, lbRep and lbPage show Unknown unless RunVReport finds the names. Each is renamed
    // from its numbered name, though the counter has still advanced.
    lbForm = text(Detail, QStringLiteral("Unknown"), 130, 2, 300);
    lbForm->SetName(QStringLiteral("lbForm"));
    text(Detail, QStringLiteral("ReportName"), 0, 20, 120, fsBold);
    lbRep = text(Detail, QStringLiteral("Unknown"), 130, 20, 300);
    lbRep->SetName(QStringLiteral("lbRep"));
    text(Detail, QStringLiteral("Report Page Name"), 0, 38, 120, fsBold);
    lbPage = text(Detail, QStringLiteral("Unknown"), 130, 38, 300);
    lbPage->SetName(QStringLiteral("lbPage"));

    // Guides.
    ReportFooterBandSub3 = sub(QStringLiteral("ReportFooterBandSub3"), ReportFooter, 22, 0);
    title(ReportFooterBandSub3, QStringLiteral("Data Source Guides"));
    // The guides section. Data3 walks the page's guides; Data3Sub (order 0) nests Data4 over the
    // current guide's automatic variables; Data3Sub1 (order 1) lists the fields left without a
    // variable.
    Data3 = subData(QStringLiteral("Data3"), ReportFooterBandSub3, 20);
    Data3->SetBorderType(btSmall);
    auto autoMark = text(Data3, QStringLiteral("AutoCreate"), 0, 2, 80, fsBold | fsItalic);
    autoMark->SetName(QStringLiteral("Zeqvarlabel11"));
    autoMark->Font().SetColor(clYellow);
    autoMark->SetHorizontalAlign(laCenter);
    // Printed only for a guide with automatic creation on.
    autoMark->LabelPrintWhen = [this](TZeqLabel* s, bool& r) { Zeqvarlabel11LabelPrintWhen(s, r); };
    text(Data3, QStringLiteral("DataSource Name"), 90, 2, 110, fsBold);
    value(Data3, DSNameVar, 200, 2, 200);
    text(Data3, QStringLiteral("Update Level"), 410, 2, 90, fsBold);
    value(Data3, UpdLevelVar, 500, 2, 200);
    Data3Sub = sub(QStringLiteral("Data3Sub"), Data3, 0, 0);
    Data4 = subData(QStringLiteral("Data4"), Data3Sub, 18);
    auto data4Header = dataHead(QStringLiteral("Data4Header"), Data4);
    text(data4Header, QStringLiteral("Used"), 20, 1, 40, fsUnderline);
    text(data4Header, QStringLiteral("Field Name"), 70, 1, 200, fsUnderline);
    text(data4Header, QStringLiteral("Variable Name"), 280, 1, 200, fsUnderline);
    check(Data4, dsVarUsedVar, 30, 2);
    value(Data4, dsFieldNameVar, 70, 1, 200);
    value(Data4, dsVarNameVar, 280, 1, 250);
    // Stretching band and wrapping, stretching label let a long field list grow past the height of
    // 20.
    Data3Sub1 = sub(QStringLiteral("Data3Sub1"), Data3, 20, 1);
    Data3Sub1->SetStretch(true);
    // Printed only when the guide does not make variables automatically.
    Data3Sub1->OnPrintWhen = [this](TZeqBand* s, bool& r) { Data3Sub1PrintWhen(s, r); };
    text(Data3Sub1, QStringLiteral("Fields Not defined as KIV Vars:"), 0, 2, 200);
    lbUnused = text(Data3Sub1, QString(), 200, 2, 500);
    lbUnused->SetName(QStringLiteral("lbUnused"));
    lbUnused->SetBorderType(btSmall);
    lbUnused->SetWrapText(true);
    lbUnused->SetStretch(true);
    // The caption is set just before printing, from UnusedFieldList as Data4's rows left it.
    lbUnused->OnBeforePrint = [this](TZeqLabel* s) { lbUnusedBeforePrint(s); };

    // Totals.
    // A section's header row is part of its title band, so that it prints
    // over an empty section too (no data head prints over a band without rows).
    ReportFooterBandSub = sub(QStringLiteral("ReportFooterBandSub"), ReportFooter, 42, 1);
    title(ReportFooterBandSub, QStringLiteral("Total Variables"));
    Data = subData(QStringLiteral("Data"), ReportFooterBandSub, 18);
    TZeqBand* dataHeader = ReportFooterBandSub;
    // Header i sits at totalLefts[i], 170 wide, over the data label with the same left edge; the
    // check boxes sit at 10 and 600.
    const char* totalHeads[] = {"Used", "TotaLVar Name", "Target Var Name", "Update Level", "Levels Match?"};
    const int totalLefts[] = {0, 50, 230, 410, 590};
    for (int i = 0; i < 5; ++i)
        text(dataHeader, QLatin1String(totalHeads[i]), totalLefts[i], 24, 170, fsUnderline);
    check(Data, TotalUsedVar, 10, 2);
    value(Data, TotalNameVar, 50, 1, 170);
    value(Data, TotalVarNameVar, 230, 1, 170);
    value(Data, TotalLevelVar, 410, 1, 170);
    check(Data, TotalLevelMatchVar, 600, 2);

    // Expressions.
    ReportFooterBandSub1 = sub(QStringLiteral("ReportFooterBandSub1"), ReportFooter, 42, 2);
    title(ReportFooterBandSub1, QStringLiteral("Expression Variables"));
    Data1 = subData(QStringLiteral("Data1"), ReportFooterBandSub1, 18);
    TZeqBand* data1Header = ReportFooterBandSub1;
    const char* exprHeads[] = {"Used", "Variable Name", "Type", "Update Level", "Event"};
    // The expression headers reuse the total columns' left edges, which match Data1's labels at
    // 50, 230, 410 and 590.
    for (int i = 0; i < 5; ++i)
        text(data1Header, QLatin1String(exprHeads[i]), totalLefts[i], 24, 170, fsUnderline);
    check(Data1, ExprUsedVar, 10, 2);
    value(Data1, ExprNameVar, 50, 1, 170);
    value(Data1, ExprTypeVar, 230, 1, 170);
    value(Data1, ExprLevelVar, 410, 1, 170);
    value(Data1, ExprEventVar, 590, 1, 170);

    // Manual DB variables.
    ReportFooterBandSub2 = sub(QStringLiteral("ReportFooterBandSub2"), ReportFooter, 42, 3);
    title(ReportFooterBandSub2, QStringLiteral("Database Variables"));
    Data2 = subData(QStringLiteral("Data2"), ReportFooterBandSub2, 18);
    TZeqBand* data2Header = ReportFooterBandSub2;
    const char* dbHeads[] = {"Used", "Variable Name", "DataSource", "DataField", "Update Level", "Levels Match?"};
    // Six narrower columns for the DB section, 135 wide and 140 apart.
    const int dbLefts[] = {0, 50, 190, 330, 470, 610};
    for (int i = 0; i < 6; ++i)
        text(data2Header, QLatin1String(dbHeads[i]), dbLefts[i], 24, 135, fsUnderline);
    check(Data2, DBUsedVar, 10, 2);
    value(Data2, DBNameVar, 50, 1, 135);
    value(Data2, DBDataSourceVar, 190, 1, 135);
    value(Data2, DBDataFieldVar, 330, 1, 135);
    value(Data2, DBLevelVar, 470, 1, 135);
    check(Data2, DBLevelMatchVar, 620, 2);

    // Data events.
    Data->OnDataStart = [this](TPersistent* s) { DataDataStart(s); };
    Data->OnDataSkip = [this](TPersistent* s) { DataDataSkip(s); };
    Data->OnAfterDataSkip = [this](TZeqSubDataBand* s) { DataAfterDataSkip(s); };
    Data1->OnDataStart = [this](TPersistent* s) { Data1DataStart(s); };
    Data1->OnDataSkip = [this](TPersistent* s) { Data1DataSkip(s); };
    Data1->OnAfterDataSkip = [this](TZeqSubDataBand* s) { Data1AfterDataSkip(s); };
    Data2->OnDataStart = [this](TPersistent* s) { Data2DataStart(s); };
    Data2->OnDataSkip = [this](TPersistent* s) { Data2DataSkip(s); };
    Data2->OnAfterDataSkip = [this](TZeqSubDataBand* s) { Data2AfterDataSkip(s); };
    Data3->OnDataStart = [this](TPersistent* s) { Data3DataStart(s); };
    Data3->OnDataSkip = [this](TPersistent* s) { Data3DataSkip(s); };
    Data3->OnAfterDataSkip = [this](TZeqSubDataBand* s) { Data3AfterDataSkip(s); };
    Data4->OnDataStart = [this](TPersistent* s) { Data4DataStart(s); };
    Data4->OnDataSkip = [this](TPersistent* s) { Data4DataSkip(s); };
    Data4->OnAfterDataSkip = [this](TZeqSubDataBand* s) { Data4AfterDataSkip(s); };
}

// ---- List walks

void TZEQVREPForm::StartList(TZeqSubDataBand* band, size_t count)
{
    // Shared cursor: the totals, expressions, DB and guide-variable walks all use DataSpot, so
    // only one of them can be under way at a time.
    DataSpot = 0;
    // An empty vector finishes the band at once, so it prints no rows.
    band->SetDataIsFinished(count == 0);
}

void TZEQVREPForm::SkipList(TZeqSubDataBand* band, size_t count)
{
    // With 3 rows, the skips give 1, 2 and then 3, which finishes the band.
    ++DataSpot;
    band->SetDataIsFinished(size_t(DataSpot) >= count);
}

// Guides come from the page itself, not from the guide grid's rows; 0 without a page.
int TZEQVREPForm::GuideCount() const { return pg ? int(pg->DataSourceList().size()) : 0; }

// A missing vector counts as empty.
void TZEQVREPForm::DataDataStart(TPersistent*) { StartList(Data, totallist ? totallist->size() : 0); }
void TZEQVREPForm::DataDataSkip(TPersistent*) { SkipList(Data, totallist ? totallist->size() : 0); }

void TZEQVREPForm::DataAfterDataSkip(TZeqSubDataBand*)
{
    // A cursor out of range, as after the skip that finishes the walk, leaves the variables as
    // they were.
    if (!totallist || DataSpot < 0 || size_t(DataSpot) >= totallist->size())
        return;
    const TTotalItem& t = (*totallist)[size_t(DataSpot)];
    TotalNameVar->SetAsString(t.TotalName);
    TotalLevelVar->SetAsString(t.TotalLevelName);
    TotalVarNameVar->SetAsString(t.TotalVarName);
    TotalUsedVar->SetAsBoolean(t.Used);
    // Rows of used variables print bold.
    SetBandBold(Data, t.Used);
    TotalLevelMatchVar->SetAsBoolean(t.LevelMatch);
}

void TZEQVREPForm::Data1DataStart(TPersistent*) { StartList(Data1, exprList ? exprList->size() : 0); }
void TZEQVREPForm::Data1DataSkip(TPersistent*) { SkipList(Data1, exprList ? exprList->size() : 0); }

void TZEQVREPForm::Data1AfterDataSkip(TZeqSubDataBand*)
{
    if (!exprList || DataSpot < 0 || size_t(DataSpot) >= exprList->size())
        return;
    const TExprItem& e = (*exprList)[size_t(DataSpot)];
    ExprNameVar->SetAsString(e.ExprName);
    ExprLevelVar->SetAsString(e.ExprLevelName);
    ExprEventVar->SetAsString(e.ExprEventName);
    ExprTypeVar->SetAsString(e.ExprTypeName);
    ExprUsedVar->SetAsBoolean(e.Used);
    SetBandBold(Data1, e.Used);
}

void TZEQVREPForm::Data2DataStart(TPersistent*) { StartList(Data2, dblist ? dblist->size() : 0); }
void TZEQVREPForm::Data2DataSkip(TPersistent*) { SkipList(Data2, dblist ? dblist->size() : 0); }

void TZEQVREPForm::Data2AfterDataSkip(TZeqSubDataBand*)
{
    if (!dblist || DataSpot < 0 || size_t(DataSpot) >= dblist->size())
        return;
    const TDBItem& d = (*dblist)[size_t(DataSpot)];
    DBNameVar->SetAsString(d.DBName);
    DBDataSourceVar->SetAsString(d.DataSourceName);
    DBDataFieldVar->SetAsString(d.DataField);
    DBLevelVar->SetAsString(d.LevelName);
    DBUsedVar->SetAsBoolean(d.Used);
    SetBandBold(Data2, d.Used);
    DBLevelMatchVar->SetAsBoolean(d.LevelMatch);
}

void TZEQVREPForm::Data3DataStart(TPersistent*)
{
    // A separate cursor: Data4's walk inside each guide resets and advances DataSpot, which would
    // otherwise lose the guide's place.
    dsgSpot = 0;
    Data3->SetDataIsFinished(GuideCount() == 0);
}

void TZEQVREPForm::Data3DataSkip(TPersistent*)
{
    ++dsgSpot;
    Data3->SetDataIsFinished(dsgSpot >= GuideCount());
}

void TZEQVREPForm::Data3AfterDataSkip(TZeqSubDataBand*)
{
    if (dsgSpot < 0 || dsgSpot >= GuideCount())
        return;
    TZeqDSGuide* guide = pg->DataSourceList()[size_t(dsgSpot)];
    TDataSource* source = guide->DataSource();
    DSNameVar->SetAsString(source ? source->Name() : QString());
    CreateVarsVar->SetAsBoolean(guide->CreateVariables());
    UpdLevelVar->SetAsString(guide->UpdateLevel() ? guide->UpdateLevel()->Name() : QString());
    // Loads the guide's automatic variables for Data4, and all of its data set's fields into
    // UnusedFieldList; Data4's rows then strike out each field that has a variable.
    FillDsgVarList(guide, dsgvarlist);
    FillDsgFieldList(guide, UnusedFieldList);
}

void TZEQVREPForm::Data4DataStart(TPersistent*) { StartList(Data4, dsgvarlist.size()); }
void TZEQVREPForm::Data4DataSkip(TPersistent*) { SkipList(Data4, dsgvarlist.size()); }

void TZEQVREPForm::Data4AfterDataSkip(TZeqSubDataBand*)
{
    if (DataSpot < 0 || size_t(DataSpot) >= dsgvarlist.size())
        return;
    TZeqDBVar* v = dsgvarlist[size_t(DataSpot)];
    dsFieldNameVar->SetAsString(v->DataField());
    dsVarNameVar->SetAsString(v->Name());
    const bool used = pg && pg->VarUsed(v);
    dsVarUsedVar->SetAsBoolean(used);
    SetBandBold(Data4, used);
    // Removes only the first exact, case-sensitive match. For example, fields ID, Name and City
    // with variables for ID and City leave Name for lbUnused.
    const qsizetype at = UnusedFieldList.indexOf(v->DataField());
    if (at >= 0)
        UnusedFieldList.removeAt(at);
}

// The unused-fields line prints only for guides with automatic creation off. It reads
// CreateVarsVar as Data3AfterDataSkip set it for the current guide.
void TZEQVREPForm::Data3Sub1PrintWhen(TZeqBand*, bool& result) { result = !CreateVarsVar->AsBoolean(); }

// The AutoCreate mark prints only for guides with automatic creation on.
void TZEQVREPForm::Zeqvarlabel11LabelPrintWhen(TZeqLabel*, bool& result) { result = CreateVarsVar->AsBoolean(); }

void TZEQVREPForm::lbUnusedBeforePrint(TZeqLabel* sender)
{
    if (sender)
        sender->SetCaption(ZeqCommaText(UnusedFieldList).replace(QLatin1Char(','), QStringLiteral("   ")));
}

// Sets or clears only the bold bit of the band's font, keeping its other styles.
void TZEQVREPForm::SetBandBold(TZeqBand* band, bool bold)
{
    if (!band)
        return;
    TFontStyles style = band->Font().Style();
    band->Font().SetStyle(bold ? (style | fsBold) : (style & ~TFontStyles(fsBold)));
}

// ---- The run

void RunVReport(TZeqPage* page, const std::vector<TDsgItem>& dsgList, const std::vector<TExprItem>& exprList,
                const std::vector<TDBItem>& dbList, const std::vector<TTotalItem>& totalList)
{
    if (!page)
        return;
    // No owner: the form is freed here both after the run and when it throws, with the exception
    // rethrown.
    auto form = new TZEQVREPForm(nullptr);
    try {
        form->pg = page;
        // Pointers to the caller's vectors; they stay valid because the run finishes within this
        // call.
        form->dsglist = &dsgList;
        form->exprList = &exprList;
        form->totallist = &totalList;
        form->dblist = &dbList;
        // An opaque label fills with its colour.
        for (TZeqTextLabel* t : form->Titles) {
            t->SetColor(clMoneyGreen);
            t->Brush().SetColor(clMoneyGreen);
        }
        // The report and page names are set only when the page belongs to a report, and the form
        // name only when the report's owner is a form; otherwise the captions stay Unknown.
        if (TZeqReport* report = page->Report())
            form->lbRep->SetCaption(report->Name());
        form->lbPage->SetCaption(page->Name());
        if (TZeqReport* report = page->Report())
            if (auto owner = dynamic_cast<TForm*>(report->Owner()))
                form->lbForm->SetCaption(owner->Name());
        form->ZEQVRpt->Run();
    } catch (...) {
        form->Free();
        throw;
    }
    form->Free();
}

} // namespace kiv
