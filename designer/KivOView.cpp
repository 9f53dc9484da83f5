/*
 * Builds in code a hidden report that documents another group page (FGP), then runs it. The report
 * prints one detail row per band of FGP, with a sub-data band listing that band's labels and their
 * properties, plus a page-setup block and a band tree on the first page only. Every printed value
 * comes from an expression variable made by AddVar and filled through the Set helpers inside data
 * events. The page events walk FGP's bands with BandSpot, the Labels band walks the current band's
 * labels with LabelSpot, and the BandList band walks the bands again with Spot for DrawBand. Band
 * and label pointers kept between events are checked against the live lists by BandAlive and
 * LabelAlive, and Notification clears them when FGP is freed.
 */
#include "designer/KivOView.h"
#include "designer/ReportBuilder.h"

#include "output/KivOut.h"
#include "output/KivUtil.h"
#include "platform/rtl/StringLists.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqData.h"

#include <algorithm>
#include <memory>

namespace kiv {

// ---- Helpers shared with the diagnostic report

QString KivEnumIdent(const TPersistent& object, const QString& property)
{
    // Gives an empty string when the property is missing, is not an enumeration or has no reader;
    // otherwise the identifier of the ordinal value read from the object.
    const TPropInfo* p = GetPropInfo(object, property);
    if (!p || !p->Enum || !p->GetOrd)
        return QString();
    return p->Enum->NameOf(p->GetOrd(object));
}

QString KivColorText(TColor color)
{
    // A colour that has a name gives that name. Any other colour is "$" followed by eight
    // upper-case hex digits; a value of 0x123456, for example, prints as "$00123456".
    if (const QString* ident = ColorIdents().IdentOf(color))
        return *ident;
    return QStringLiteral("$") + QStringLiteral("%1").arg(uint32_t(color), 8, 16, QLatin1Char('0')).toUpper();
}

namespace {

// The resolution the report is built at. It is also the band tree's font resolution when the
// canvas gives no vertical resolution.
constexpr int ReportPixelsPerInch = 96;

// A level owned by owner and placed on the page; header says whether it is a header level.
TZeqLevel* NewLevel(TComponent* owner, TZeqPage* page, const QString& name, bool header)
{
    auto level = new TZeqLevel(owner);
    level->SetName(name);
    level->SetIsHeader(header);
    level->SetParent(page);
    return level;
}

// A top-aligned variable label whose height is the font size plus 8, so the default 8-point label
// is 16 pixels high.
TZeqvarlabel* Value(TComponent* owner, TZeqBand* band, TZeqVar* variable, int x, int y, int w,
                    TFontStyles style = 0, int size = 8)
{
    auto label = new TZeqvarlabel(owner);
    label->SetParent(band);
    label->SetBounds(x, y, w, size + 8);
    label->SetVariable(variable);
    label->SetVerticalAlign(laTop);
    StyleReportFont(label, size, style);
    return label;
}

// The caption text begins 16 pixels right of the 12 by 12 box, and the box sits one pixel below
// the caption's top.
TZeqCheckLabel* Check(TComponent* owner, TZeqBand* band, const QString& caption, TZeqVar* variable, int x, int y,
                      TZeqCheckStyle style = csCross, TZeqBorderType border = btNone)
{
    NewReportText(owner, band, caption, x + 16, y, 110);
    auto check = new TZeqCheckLabel(owner);
    check->SetParent(band);
    check->SetBounds(x, y + 1, 12, 12);
    check->SetVariable(variable);
    check->SetCheckStyle(style);
    check->SetBorderType(border);
    return check;
}

// The logo of the page header: a rounded rectangle with the product's name.
void Logo(TComponent* owner, TZeqBand* band)
{
    auto shape = new TZeqShape(owner);
    shape->SetParent(band);
    shape->SetBounds(0, 2, 64, 56);
    shape->SetShapeType(zstRoundRect);
    NewReportText(owner, band, QStringLiteral("KIV"), 8, 8, 50, fsBold, 12);
    NewReportText(owner, band, QStringLiteral("Reporter"), 6, 28, 56, fsBold, 9);
    NewReportText(owner, band, QStringLiteral("*"), 50, 4, 10, 0, 6);
    NewReportText(owner, band, QStringLiteral("*"), 4, 42, 10, 0, 6);
    NewReportText(owner, band, QStringLiteral("*"), 50, 42, 10, 0, 6);
}

} // namespace

// ---- TKivOverview

const TClassInfo& TKivOverview::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TKivOverview>(QStringLiteral("TKivOverview"), &TForm::StaticClassInfo());
    return info;
}

// The whole report is built here, so the form is ready to run as soon as it exists.
TKivOverview::TKivOverview(TComponent* owner) : TForm(owner) { Build(); }

void TKivOverview::Notification(TComponent* component, TOperation operation)
{
    TForm::Notification(component, operation);
    // Freeing the documented page also clears the band, label and group pointers read from it, so
    // later events do not touch freed objects.
    if (operation == TOperation::opRemove && component == FGP) {
        FGP = nullptr;
        Band = nullptr;
        BandLabel = nullptr;
        ReportGroup = nullptr;
    }
    if (operation == TOperation::opRemove && component == Report)
        Report = nullptr;
}

// The variable is owned by the form, placed on the report page and updated at the given level. It
// is stored under its name in FVars, where the Set helpers and Var look it up.
TZeqExprVar* TKivOverview::AddVar(const QString& name, TZeqDataTypes type, TZeqLevel* level)
{
    auto v = new TZeqExprVar(this);
    v->SetName(name);
    v->SetParent(FReportPage);
    v->SetAutoVar(false);
    v->SetDataType(type);
    v->SetUpdateLevel(level);
    FVars.insert(name, v);
    return v;
}

// Each setter writes into the variable that AddVar made under that name, so the name must match
// one given in Build.
void TKivOverview::SetStr(const QString& name, const QString& value) { FVars.value(name)->SetAsString(value); }
void TKivOverview::SetInt(const QString& name, int value) { FVars.value(name)->SetAsInteger(value); }
void TKivOverview::SetFloat(const QString& name, double value) { FVars.value(name)->SetAsFloat(value); }
void TKivOverview::SetBool(const QString& name, bool value) { FVars.value(name)->SetAsBoolean(value); }

// True only while the band is still in FGP's band list. The list can change between events, so a
// pointer kept from an earlier event is checked here first.
bool TKivOverview::BandAlive(const TZeqBand* band) const
{
    if (!FGP || !band)
        return false;
    const auto& bands = FGP->Bands();
    return std::find(bands.begin(), bands.end(), band) != bands.end();
}

// A label counts as alive only while the current band is alive and the label is still in that
// band's label list.
bool TKivOverview::LabelAlive(const TZeqLabel* label) const
{
    if (!BandAlive(Band) || !label)
        return false;
    const auto& labels = Band->Labels();
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// Variables are made before the labels that take them through Var, and OrderBands runs only after
// every band exists.
void TKivOverview::Build()
{
    SetName(QStringLiteral("KivOverview"));
    SetVisible(false);
    FZeqReport1 = new TZeqReport(this);
    FZeqReport1->SetName(QStringLiteral("ZeqReport1"));
    FZeqReport1->SetParent(this);
    FZeqReport1->SetVisible(false);
    FZeqReport1->SetPrompt(false);
    FZeqReport1->SetPixelsPerInch(ReportPixelsPerInch);
    // Each event gets a handler name together with a lambda that forwards to the member of the
    // same name.
    FZeqReport1->OnBeforePrint.Set(QStringLiteral("ZeqReport1BeforePrint"),
                                   [this](TZeqReport* r) { ZeqReport1BeforePrint(r); });

    auto page = new TZeqGrouppage(this);
    FReportPage = page;
    page->SetName(QStringLiteral("ReportPage"));
    page->SetParent(FZeqReport1);
    page->SetDescription(QStringLiteral("KIV Overview Report"));
    page->PageSetup().SetSize(psLetter);
    page->PageSetup().SetOrientation(poPortrait);
    // The page reads no data set. Its "records" are FGP's bands, ended by the DataIsFinished flag
    // that the DataStart and DataSkip handlers set.
    page->SetDataRange(drAllRecords);
    page->OnDataStart.Set(QStringLiteral("ReportPageDataStart"), [this](TPersistent* s) { ReportPageDataStart(s); });
    page->OnDataSkip.Set(QStringLiteral("ReportPageDataSkip"), [this](TPersistent* s) { ReportPageDataSkip(s); });
    page->OnAfterDataSkip.Set(QStringLiteral("ReportPageAfterDataSkip"),
                              [this](TZeqGrouppage* s) { ReportPageAfterDataSkip(s); });

    // Levels and main bands.
    TZeqLevel* headLevel = NewLevel(this, page, QStringLiteral("ReportHeaderLevel"), true);
    TZeqLevel* pageHeadLevel = NewLevel(this, page, QStringLiteral("PageHeaderLevel"), true);
    TZeqLevel* detailLevel = NewLevel(this, page, QStringLiteral("DetailLevel"), false);
    TZeqLevel* pageFootLevel = NewLevel(this, page, QStringLiteral("PageFooterLevel"), false);
    TZeqLevel* footLevel = NewLevel(this, page, QStringLiteral("ReportFooterLevel"), false);
    // Main band heights are 20, 64, 76, 20 and 24 pixels. The report header and page footer are
    // made but hidden below.
    auto reportHeader = NewReportBand<TZeqBand>(this, page, QStringLiteral("ReportHeader"), 20, headLevel);
    auto pageHeader = NewReportBand<TZeqBand>(this, page, QStringLiteral("PageHeader"), 64, pageHeadLevel);
    auto detail = NewReportBand<TZeqBand>(this, page, QStringLiteral("DetailBand"), 76, detailLevel);
    auto pageFooter = NewReportBand<TZeqBand>(this, page, QStringLiteral("PageFooter"), 20, pageFootLevel);
    auto reportFooter = NewReportBand<TZeqBand>(this, page, QStringLiteral("ReportFooter"), 24, footLevel);
    page->SetHead(reportHeader);
    page->SetPageHead(pageHeader);
    page->SetDetail(detail);
    page->SetPageFoot(pageFooter);
    page->SetFoot(reportFooter);
    reportHeader->SetVisible(false);
    pageFooter->SetVisible(false);

    // Variables.
    const char* strings[] = {"BandName", "BandColor", "BandBorder", "GroupName", "GroupVarName", "ReportDesc",
                             "ReportOwner", "DetailDataSource", "SubDataSource", "VersionVar", "PaperSource",
                             "PaperSize", "PrintDest", "PrintDuplex", "PrintQuality", "PrintUnits", "PrintTTOption",
                             "PrintOrientation", "PrintFormName", "PreviewFormStyle", "PreviewModal", "PreviewOwner",
                             "PreviewState", "PreviewZoom"};
    // Band, group, report and page-setup values are all updated at the detail level, once per band
    // row.
    for (const char* n : strings)
        AddVar(QString::fromLatin1(n), dtypeString, detailLevel);
    for (const char* n : {"BandHeight", "PrintCopies", "PrintRangeStart", "PrintRangeEnd"})
        AddVar(QString::fromLatin1(n), dtypeInteger, detailLevel);
    for (const char* n : {"MarginLeft", "MarginRight", "MarginTop", "MarginBottom", "PaperHeight", "PaperWidth"})
        AddVar(QString::fromLatin1(n), dtypeFloat, detailLevel);
    for (const char* n : {"BandVisible", "BandRepeat", "BandNewPage", "BandStretch", "PrintTextComp",
                          "PrintAdjMargins", "PrintCollated", "PrintColor", "PrintDirect"})
        AddVar(QString::fromLatin1(n), dtypeBoolean, detailLevel);

    // Sub-data band of the labels, with its level and footer.
    TZeqLevel* labelsLevel = NewLevel(this, page, QStringLiteral("Labelslevel"), false);
    // One record per label of the current band. It stretches so the wrapped property lists can
    // grow, and it is kept together on one page.
    auto labels = NewReportBand<TZeqSubDataBand>(this, page, QStringLiteral("Labels"), 38, labelsLevel);
    FLabels = labels;
    labels->SetBand(detail);
    labels->SetStretch(true);
    labels->SetKeepTogether(true);
    labels->SetBorderType(btSingle);
    labels->SetColor(clWhite);
    labels->OnDataStart.Set(QStringLiteral("LabelsDataStart"), [this](TPersistent* s) { LabelsDataStart(s); });
    labels->OnDataSkip.Set(QStringLiteral("LabelsDataSkip"), [this](TPersistent* s) { LabelsDataSkip(s); });
    labels->OnAfterDataSkip.Set(QStringLiteral("LabelsAfterDataSkip"),
                                [this](TZeqSubDataBand* s) { LabelsAfterDataSkip(s); });
    // After each label row the band's colour flips, which shades alternate rows.
    labels->OnAfterPrint.Set(QStringLiteral("LabelsAfterPrint"), [this](TZeqBand* b) { LabelsAfterPrint(b); });
    TZeqLevel* labelsFootLevel = NewLevel(this, page, QStringLiteral("LabelsFooterLevel"), false);
    // A hidden 4-pixel footer of the label list; its level is the one the label count total is
    // tied to.
    auto labelsFooter = NewReportBand<TZeqDataFootBand>(this, page, QStringLiteral("LabelsFooter"), 4, labelsFootLevel);
    labelsFooter->SetBand(labels);
    labelsFooter->SetVisible(false);
    for (const char* n : {"LabelName", "LabelColor", "LabelType", "PropertyList", "ValueList"})
        AddVar(QString::fromLatin1(n), dtypeString, labelsLevel);
    for (const char* n : {"LabelFont", "LabelBorder", "LabelFormat"})
        AddVar(QString::fromLatin1(n), dtypeString, detailLevel);
    // The label's name, colour, type, lists and position change with every label row, so they
    // update at the labels level.
    for (const char* n : {"LabelTop", "LabelLeft", "LabelHeight", "LabelWidth"})
        AddVar(QString::fromLatin1(n), dtypeInteger, labelsLevel);
    // Variables of the form that nothing fills or prints.
    for (const char* n : {"LabelVar", "LabelInfo", "LabelInfo2", "Caption", "LinesVar"})
        AddVar(QString::fromLatin1(n), dtypeString, detailLevel);

    // TotalBands follows BandName once per band row and TotalLabels follows LabelName once per
    // label row; the two count labels below read them.
    auto totalBands = new TZeqTotalvar(this);
    totalBands->SetName(QStringLiteral("TotalBands"));
    totalBands->SetParent(page);
    totalBands->SetVariable(Var(QStringLiteral("BandName")));
    totalBands->SetUpdateLevel(detailLevel);
    auto totalLabels = new TZeqTotalvar(this);
    totalLabels->SetName(QStringLiteral("TotalLabels"));
    totalLabels->SetParent(page);
    totalLabels->SetVariable(Var(QStringLiteral("LabelName")));
    totalLabels->SetUpdateLevel(labelsLevel);

    // The date and time update at the report-header level, and the page number at the page-header
    // level.
    auto dateTime = new TZeqDateTimeVar(this);
    dateTime->SetName(QStringLiteral("DateTimeVar"));
    dateTime->SetParent(page);
    dateTime->SetUpdateLevel(headLevel);
    auto pageVar = new TZeqPageVar(this);
    pageVar->SetName(QStringLiteral("PageVar"));
    pageVar->SetParent(page);
    pageVar->SetUpdateLevel(pageHeadLevel);

    // Setup, BandList and the band list's header and footer all share this condition, so the whole
    // block prints on page 1 only.
    auto setupWhen = [this](TZeqBand* b, bool& r) { SetupPrintWhen(b, r); };

    // Page header.
    pageHeader->SetBorderType(btUnderLine);
    Logo(this, pageHeader);
    NewReportText(this, pageHeader, QStringLiteral("Report Overview Documentation"), 80, 0, 400, fsBold | fsItalic, 14);
    NewReportText(this, pageHeader, QStringLiteral("Report Description"), 80, 26, 100);
    Value(this, pageHeader, Var(QStringLiteral("ReportDesc")), 184, 26, 300);
    NewReportText(this, pageHeader, QStringLiteral("Form"), 80, 42, 100);
    Value(this, pageHeader, Var(QStringLiteral("ReportOwner")), 184, 42, 300);
    NewReportText(this, pageHeader, QStringLiteral("Kiv Version"), 500, 26, 70);
    Value(this, pageHeader, Var(QStringLiteral("VersionVar")), 574, 26, 60);
    NewReportText(this, pageHeader, QStringLiteral("Page"), 640, 26, 30);
    Value(this, pageHeader, pageVar, 672, 26, 40);
    Value(this, pageHeader, dateTime, 500, 42, 110);
    Value(this, pageHeader, dateTime, 620, 42, 90)->DataFormat().SetDisplayFormat(QStringLiteral("hh:mm:ss"));

    // Page setup (first page only).
    auto setup = NewReportBand<TZeqSubBand>(this, page, QStringLiteral("Setup"), 176, nullptr);
    // Attached to the page header with order 0, so it prints just after the header on the first
    // page.
    setup->SetBand(pageHeader);
    setup->SetOrder(0);
    setup->OnPrintWhen.Set(QStringLiteral("SetupPrintWhen"), setupWhen);
    NewReportText(this, setup, QStringLiteral("Page Setup Information"), 0, 2, 300, fsBold | fsItalic, 10);
    NewReportText(this, setup, QStringLiteral("Margins"), 0, 22, 60, fsBold);
    const struct {
        const char* Caption;
        const char* Var;
    } margins[] = {{"Top", "MarginTop"}, {"Left", "MarginLeft"}, {"Bottom", "MarginBottom"}, {"Right", "MarginRight"}};
    // The margin rows step 16 pixels from 38: Top 38, Left 54, Bottom 70, Right 86.
    int y = 38;
    for (const auto& m : margins) {
        NewReportText(this, setup, QString::fromLatin1(m.Caption), 0, y, 50);
        Value(this, setup, Var(QString::fromLatin1(m.Var)), 54, y, 60);
        y += 16;
    }
    const struct {
        const char* Caption;
        const char* Var;
    } left[] = {{"Source", "PaperSource"}, {"Size", "PaperSize"}, {"Orientation", "PrintOrientation"},
                {"FormName", "PrintFormName"}, {"Destination", "PrintDest"}, {"TrueTypeOptions", "PrintTTOption"},
                {"Units", "PrintUnits"}, {"Duplex", "PrintDuplex"}, {"Copies", "PrintCopies"}};
    // Nine rows from 22 end at 22 + 8 * 16 = 150, inside the band's 176 pixels.
    y = 22;
    for (const auto& m : left) {
        NewReportText(this, setup, QString::fromLatin1(m.Caption), 130, y, 90);
        Value(this, setup, Var(QString::fromLatin1(m.Var)), 224, y, 110);
        y += 16;
    }
    NewReportText(this, setup, QStringLiteral("Paper"), 0, 110, 40);
    Value(this, setup, Var(QStringLiteral("PaperWidth")), 0, 126, 40);
    NewReportText(this, setup, QStringLiteral("X"), 42, 126, 10);
    Value(this, setup, Var(QStringLiteral("PaperHeight")), 54, 126, 40);
    NewReportText(this, setup, QStringLiteral("Range"), 0, 146, 40);
    Value(this, setup, Var(QStringLiteral("PrintRangeStart")), 42, 146, 30);
    NewReportText(this, setup, QStringLiteral("To"), 74, 146, 16);
    Value(this, setup, Var(QStringLiteral("PrintRangeEnd")), 92, 146, 30);
    const struct {
        const char* Caption;
        const char* Var;
    } checks[] = {{"AdjustMargins", "PrintAdjMargins"}, {"Color", "PrintColor"}, {"CollatedCopies", "PrintCollated"},
                  {"DirectPrint", "PrintDirect"}, {"TextDriverCompatibility", "PrintTextComp"}};
    y = 22;
    for (const auto& c : checks) {
        Check(this, setup, QString::fromLatin1(c.Caption), Var(QString::fromLatin1(c.Var)), 344, y);
        y += 16;
    }
    // The framed, shaded block; its title stands on a clear ground of its
    // own, not on the shading.
    auto previewBox = NewReportText(this, setup, QString(), 500, 2, 210, fsBold | fsItalic);
    previewBox->SetBorderType(btSingle);
    previewBox->SetShade(spMedLight);
    auto previewTitle = NewReportText(this, setup, QStringLiteral("PreviewSettings"), 501, 3, 110, fsBold | fsItalic);
    // The title is two pixels shorter than the box and starts one pixel inside it, so it stays
    // within the border, and its opaque white ground covers the shading.
    previewTitle->SetHeight(previewBox->Height() - 2);
    previewTitle->SetTransparent(false);
    previewTitle->SetColor(clWhite);
    const struct {
        const char* Caption;
        const char* Var;
    } preview[] = {{"FormStyle", "PreviewFormStyle"}, {"ModalPreview", "PreviewModal"},
                   {"PreviewOwner", "PreviewOwner"}, {"WindowState", "PreviewState"}, {"Zoom", "PreviewZoom"}};
    y = 22;
    for (const auto& p : preview) {
        NewReportText(this, setup, QString::fromLatin1(p.Caption), 504, y, 90);
        Value(this, setup, Var(QString::fromLatin1(p.Var)), 598, y, 110);
        y += 16;
    }
    // The boxed caption heads the data source name, which is printed 18 pixels lower.
    auto dataBox = NewReportText(this, setup, QStringLiteral("DataSource"), 500, 110, 210, fsBold | fsItalic);
    dataBox->SetBorderType(btSingle);
    Value(this, setup, Var(QStringLiteral("DetailDataSource")), 504, 128, 200);

    // The band tree (first page only).
    // Rows high enough for the tree's 12-point bold italic names, descenders included.
    auto bandList = NewReportBand<TZeqSubDataBand>(this, page, QStringLiteral("BandList"), 22, nullptr);
    // Hangs from Setup and prints one record per band of FGP; each record is a single custom-drawn
    // row.
    bandList->SetBand(setup);
    bandList->OnPrintWhen.Set(QStringLiteral("SetupPrintWhen"), setupWhen);
    bandList->OnDataStart.Set(QStringLiteral("BandListDataStart"), [this](TPersistent* s) { BandListDataStart(s); });
    bandList->OnDataSkip.Set(QStringLiteral("BandListDataSkip"), [this](TPersistent* s) { BandListDataSkip(s); });
    // The row has no text of its own: its draw event calls DrawBand for the band at Spot.
    auto tree = new TZeqCustomLabel(this);
    tree->SetName(QStringLiteral("ZeqCustomLabel1"));
    tree->SetParent(bandList);
    tree->SetBounds(0, 1, 400, 21);
    tree->OnDraw.Set(QStringLiteral("ZeqCustomLabel1Draw"),
                     [this](TZeqLabel* l, TKivCanvas* c, TRect r) { ZeqCustomLabel1Draw(l, c, r); });
    // A framed title above the tree and an 8-pixel gap after it, both printed on page 1 only.
    auto bandListHeader = NewReportBand<TZeqDataHeadBand>(this, page, QStringLiteral("BandListHeader"), 22, nullptr);
    bandListHeader->SetBand(bandList);
    bandListHeader->SetBorderType(btSingle);
    bandListHeader->OnPrintWhen.Set(QStringLiteral("SetupPrintWhen"), setupWhen);
    NewReportText(this, bandListHeader, QStringLiteral("Band Tree"), 4, 2, 200, fsBold | fsItalic, 10);
    auto bandListFooter = NewReportBand<TZeqDataFootBand>(this, page, QStringLiteral("BandListFooter"), 8, nullptr);
    bandListFooter->SetBand(bandList);
    bandListFooter->OnPrintWhen.Set(QStringLiteral("SetupPrintWhen"), setupWhen);

    // The group the band heads.
    auto groups = NewReportBand<TZeqSubBand>(this, page, QStringLiteral("Groups"), 20, nullptr);
    groups->SetBand(detail);
    groups->SetAbove(true);
    groups->SetColor(clAqua);
    groups->OnPrintWhen.Set(QStringLiteral("GroupsPrintWhen"), [this](TZeqBand* b, bool& r) { GroupsPrintWhen(b, r); });
    NewReportText(this, groups, QStringLiteral("Group Name"), 4, 2, 70, fsBold);
    Value(this, groups, Var(QStringLiteral("GroupName")), 78, 2, 200);
    NewReportText(this, groups, QStringLiteral("Grouped On"), 300, 2, 70, fsBold);
    Value(this, groups, Var(QStringLiteral("GroupVarName")), 374, 2, 200);

    // One row per band.
    detail->SetBorderType(btSingle);
    // Repeats the detail row on a new page; the "(Continued)" label then shows that the row is a
    // repeat.
    detail->SetNewPageRepeat(true);
    detail->SetColor(clWhite);
    detail->OnAfterPrint.Set(QStringLiteral("DetailBandAfterPrint"), [this](TZeqBand* b) { DetailBandAfterPrint(b); });
    NewReportText(this, detail, QStringLiteral("Band Name"), 4, 2, 70, fsBold);
    // The band name is bold italic 10 point, white on an opaque navy ground.
    auto bandName = Value(this, detail, Var(QStringLiteral("BandName")), 78, 2, 200, fsBold | fsItalic, 10);
    bandName->Font().SetColor(clWhite);
    bandName->SetColor(clNavy);
    bandName->SetTransparent(false);
    auto continued = NewReportText(this, detail, QStringLiteral("(Continued)"), 284, 2, 80, fsItalic);
    continued->LabelPrintWhen.Set(QStringLiteral("lblContinuedLabelPrintWhen"),
                                  [this](TZeqLabel* l, bool& r) { lblContinuedLabelPrintWhen(l, r); });
    const struct {
        const char* Caption;
        const char* Var;
    } flags[] = {{"Visible", "BandVisible"}, {"New Page", "BandNewPage"}, {"Repeat", "BandRepeat"},
                 {"Stretch", "BandStretch"}};
    // The four flag boxes sit 90 pixels apart at x = 4, 94, 184 and 274, which leaves room for the
    // data-source caption at 370.
    int x = 4;
    for (const auto& f : flags) {
        Check(this, detail, QString::fromLatin1(f.Caption), Var(QString::fromLatin1(f.Var)), x, 22, csCheck, btSingle);
        x += 90;
    }
    auto dsCaption = NewReportText(this, detail, QStringLiteral("DataSouce"), 370, 22, 60);
    auto dsValue = Value(this, detail, Var(QStringLiteral("SubDataSource")), 434, 22, 200);
    // The caption and its value share one condition, so both print only for sub-data bands.
    for (TZeqLabel* l : {static_cast<TZeqLabel*>(dsCaption), static_cast<TZeqLabel*>(dsValue)})
        l->LabelPrintWhen.Set(QStringLiteral("varlabel11LabelPrintWhen"),
                              [this](TZeqLabel* s, bool& r) { varlabel11LabelPrintWhen(s, r); });
    NewReportText(this, detail, QStringLiteral("Height"), 4, 40, 40);
    Value(this, detail, Var(QStringLiteral("BandHeight")), 48, 40, 50);
    NewReportText(this, detail, QStringLiteral("Color"), 110, 40, 40);
    Value(this, detail, Var(QStringLiteral("BandColor")), 154, 40, 100);
    NewReportText(this, detail, QStringLiteral("BorderType"), 270, 40, 60);
    Value(this, detail, Var(QStringLiteral("BandBorder")), 334, 40, 100);
    NewReportText(this, detail, QStringLiteral("Labels"), 4, 58, 40, fsBold);
    const struct {
        const char* Caption;
        int X;
    } columns[] = {{"Top", 48}, {"Left", 88}, {"Height", 128}, {"Width", 168}, {"Name", 208},
                   {"Color", 318}, {"Font", 398}, {"Border", 478}, {"Format", 538}, {"Type", 618}};
    // The headings use the same X as the value cells below them. Each cell is 38 pixels wide,
    // leaving a 2-pixel gap before the next 40-pixel column.
    for (const auto& c : columns)
        NewReportText(this, detail, QString::fromLatin1(c.Caption), c.X, 58, 40, fsUnderline);

    // One row per label.
    const struct {
        const char* Var;
        int X;
        int W;
    } cells[] = {{"LabelTop", 48, 38}, {"LabelLeft", 88, 38}, {"LabelHeight", 128, 38}, {"LabelWidth", 168, 38},
                 {"LabelName", 208, 108}, {"LabelColor", 318, 78}, {"LabelFont", 398, 78}, {"LabelBorder", 478, 58},
                 {"LabelFormat", 538, 78}, {"LabelType", 618, 100}};
    for (const auto& c : cells)
        Value(this, labels, Var(QString::fromLatin1(c.Var)), c.X, 2, c.W);
    // The names and values are built with one CR-ended line per property. Both labels wrap and
    // stretch, so a name stays level with its value.
    auto names = Value(this, labels, Var(QStringLiteral("PropertyList")), 208, 20, 140, fsBold);
    auto values = Value(this, labels, Var(QStringLiteral("ValueList")), 352, 20, 360);
    for (TZeqvarlabel* l : {names, values}) {
        l->SetWrapText(true);
        l->SetStretch(true);
    }

    // Label count, and the end of a band's section.
    auto sub1 = NewReportBand<TZeqSubBand>(this, page, QStringLiteral("DetailBandSub1"), 20, nullptr);
    sub1->SetBand(detail);
    sub1->SetOrder(0);
    sub1->SetColor(clYellow);
    NewReportText(this, sub1, QStringLiteral("Label Count"), 4, 2, 70, fsBold);
    // Counts TotalLabels at the labels footer level, with AutoLevel off, as a whole number
    // (general format, 0 digits).
    auto labelCount = new TZeqTotalvarLabel(this);
    labelCount->SetParent(sub1);
    labelCount->SetBounds(78, 2, 60, 16);
    labelCount->SetTotalVariable(totalLabels);
    labelCount->SetTotalType(ttCount);
    labelCount->DataFormat().SetFloatFormat(ffGeneral);
    labelCount->DataFormat().SetDigits(0);
    labelCount->SetAutoLevel(false);
    labelCount->SetLevel(labelsFootLevel);
    labelCount->SetVerticalAlign(laTop);
    StyleReportFont(labelCount, 8, 0);
    auto sub = NewReportBand<TZeqSubBand>(this, page, QStringLiteral("DetailBandSub"), 10, nullptr);
    sub->SetBand(detail);
    sub->SetOrder(1);

    // Report footer.
    reportFooter->SetColor(clSilver);
    NewReportText(this, reportFooter, QStringLiteral("Band Count"), 4, 4, 70, fsBold);
    // The band total in the report footer counts TotalBands once per band row, also as a whole
    // number.
    auto bandCount = new TZeqTotalvarLabel(this);
    bandCount->SetParent(reportFooter);
    bandCount->SetBounds(78, 4, 60, 16);
    bandCount->SetTotalVariable(totalBands);
    bandCount->SetTotalType(ttCount);
    bandCount->DataFormat().SetFloatFormat(ffGeneral);
    bandCount->DataFormat().SetDigits(0);
    bandCount->SetVerticalAlign(laTop);
    StyleReportFont(bandCount, 8, 0);

    // Runs only after every band is made, so the page orders the full set.
    page->OrderBands();
}

// ---- The band walk

void TKivOverview::ReportPageDataStart(TPersistent*)
{
    // Starts the walk at the first band. BandCount is a snapshot of the list size, and with no
    // bands the page is finished at once, so no detail row prints.
    BandSpot = 0;
    Band = nullptr;
    ReportGroup = nullptr;
    BandCount = FGP ? int(FGP->Bands().size()) : 0;
    FReportPage->SetDataIsFinished(BandCount == 0);
    if (BandCount > 0)
        Band = FGP->Bands()[0];
    // The version is set even without a page. With no page only the data source gets a value,
    // "Empty", and the other page-level values stay unset.
    SetStr(QStringLiteral("VersionVar"), KivVersion());
    if (!FGP) {
        SetStr(QStringLiteral("DetailDataSource"), QStringLiteral("Empty"));
        return;
    }
    SetStr(QStringLiteral("ReportDesc"), FGP->Description());
    // An owner-less page prints an empty Form value.
    SetStr(QStringLiteral("ReportOwner"), FGP->Owner() ? FGP->Owner()->Name() : QString());
    GetPageSetupVars(FGP->PageSetup());
    TDataSource* ds = FGP->DataSource();
    SetStr(QStringLiteral("DetailDataSource"), ds ? ds->Name() : QStringLiteral("Empty"));
}

void TKivOverview::ReportPageDataSkip(TPersistent*)
{
    // The walk stops at whichever is smaller, the snapshot count or the current list size.
    ++BandSpot;
    // The page's band list is read live: it may have changed meanwhile.
    if (!FGP || BandSpot >= BandCount || BandSpot >= int(FGP->Bands().size())) {
        FReportPage->SetDataIsFinished(true);
        return;
    }
    Band = FGP->Bands()[size_t(BandSpot)];
    ReportGroup = nullptr;
    // The current band's group is the first group whose header is that band; groups reached only
    // by footer are not set here.
    for (TZeqGroup* g : FGP->Groups())
        if (g->Header() == Band) {
            ReportGroup = g;
            break;
        }
}

// Copies the current band's properties into the band variables just before its row prints. A band
// that was removed meanwhile leaves them as they were.
void TKivOverview::ReportPageAfterDataSkip(TZeqGrouppage*)
{
    if (!BandAlive(Band))
        return;
    // SubDataSource is written only for sub-data bands and otherwise keeps its old value;
    // varlabel11LabelPrintWhen hides it for other bands.
    if (auto sd = dynamic_cast<TZeqSubDataBand*>(Band))
        SetStr(QStringLiteral("SubDataSource"), sd->DataSource() ? sd->DataSource()->Name() : QStringLiteral("Empty"));
    SetStr(QStringLiteral("BandName"), Band->Name());
    SetBool(QStringLiteral("BandStretch"), Band->Stretch());
    SetBool(QStringLiteral("BandNewPage"), Band->NewPage());
    SetBool(QStringLiteral("BandRepeat"), Band->NewPageRepeat());
    SetBool(QStringLiteral("BandVisible"), Band->Visible());
    SetInt(QStringLiteral("BandHeight"), Band->Height());
    SetStr(QStringLiteral("BandBorder"), ZeqBorderTypeInfo().NameOf(Band->BorderType()));
    SetStr(QStringLiteral("BandColor"), KivColorText(Band->Color()));
    if (ReportGroup) {
        SetStr(QStringLiteral("GroupName"), ReportGroup->Name());
        SetStr(QStringLiteral("GroupVarName"),
               ReportGroup->Variable() ? ReportGroup->Variable()->Name() : QStringLiteral("Not assigned"));
    } else {
        // GroupVarName is left as it was because the Groups band does not print without a group.
        SetStr(QStringLiteral("GroupName"), QString());
    }
}

// ---- The labels of the current band

void TKivOverview::LabelsDataStart(TPersistent*)
{
    // The same pattern as the band walk, over the current band's labels, with LabelCount as the
    // snapshot.
    LabelSpot = 0;
    BandLabel = nullptr;
    LabelCount = BandAlive(Band) ? int(Band->Labels().size()) : 0;
    FLabels->SetDataIsFinished(LabelCount == 0);
    if (LabelCount > 0)
        BandLabel = Band->Labels()[0];
}

void TKivOverview::LabelsDataSkip(TPersistent*)
{
    ++LabelSpot;
    if (LabelSpot >= LabelCount || !BandAlive(Band) || LabelSpot >= int(Band->Labels().size())) {
        FLabels->SetDataIsFinished(true);
        return;
    }
    BandLabel = Band->Labels()[size_t(LabelSpot)];
}

void TKivOverview::LabelsAfterDataSkip(TZeqSubDataBand*)
{
    if (!LabelAlive(BandLabel))
        return;
    // Font, border and format are cleared first, so label kinds that never set them print blank
    // cells instead of the previous label's values.
    TZeqLabel* l = BandLabel;
    SetInt(QStringLiteral("LabelTop"), l->Top());
    SetInt(QStringLiteral("LabelLeft"), l->Left());
    SetInt(QStringLiteral("LabelHeight"), l->Height());
    SetInt(QStringLiteral("LabelWidth"), l->Width());
    SetStr(QStringLiteral("LabelName"), l->Name());
    SetStr(QStringLiteral("LabelColor"), KivColorText(l->Color()));
    SetStr(QStringLiteral("LabelFont"), QString());
    SetStr(QStringLiteral("LabelBorder"), QString());
    SetStr(QStringLiteral("LabelFormat"), QString());
    SetStr(QStringLiteral("LabelType"), l->ClassName());

    QString names, values;
    // Every property adds a CR-ended line to both lists, so they always have the same number of
    // lines. A shape, for example, adds "ShapeType" to names and its type name to values.
    auto add = [&names, &values](const QString& name, const QString& value) {
        names += name + QChar(13);
        values += value + QChar(13);
    };
    auto varName = [](TZeqVar* v) { return v ? v->Name() : QStringLiteral("Not assigned"); };
    // The text kinds: caption, display format, lines and (for variable labels) the variable.
    auto textProps = [&add](TZeqTVLabel* t, bool withVariable) {
        if (!t->Caption().isEmpty())
            add(QStringLiteral("Caption"), t->Caption());
        if (!t->DataFormat().DisplayFormat().isEmpty())
            add(QStringLiteral("DisplayFormat"), t->DataFormat().DisplayFormat());
        const TStringList& lines = t->Lines();
        if (lines.Count() > 0) {
            add(QStringLiteral("Lines"), lines.Strings(0));
            for (int i = 1; i < lines.Count(); ++i)
                add(QString(), lines.Strings(i));
        }
        if (withVariable && t->Variable())
            add(QStringLiteral("Variable"), t->Variable()->Name());
    };
    // The type tests are separate ifs, not a chain, so a label of a class that derives from
    // several of these types adds the properties of each.
    if (auto s = dynamic_cast<TZeqShape*>(l))
        add(QStringLiteral("ShapeType"), ZeqShapeTypeInfo().NameOf(s->ShapeType()));
    if (auto s = dynamic_cast<TZeqLine*>(l))
        add(QStringLiteral("LineType"), ZeqLineTypeInfo().NameOf(s->LineType()));
    if (auto b = dynamic_cast<TZeqBarCodeLabel*>(l)) {
        add(QStringLiteral("BarCodeType"), ZeqBarCodeTypeInfo().NameOf(b->BarCodeType()));
        add(QStringLiteral("Variable"), varName(b->Variable()));
    }
    if (auto i = dynamic_cast<TZeqImageLabel*>(l))
        add(QStringLiteral("Variable"), varName(i->Variable()));
    if (auto c = dynamic_cast<TZeqCheckLabel*>(l)) {
        add(QStringLiteral("CheckStyle"), ZeqCheckStyleInfo().NameOf(c->CheckStyle()));
        add(QStringLiteral("Variable"), varName(c->Variable()));
    }
    if (auto v = dynamic_cast<TZeqvarlabel*>(l))
        textProps(v, true);
    if (auto t = dynamic_cast<TZeqTextLabel*>(l))
        textProps(t, false);
    auto total = dynamic_cast<TZeqTotalvarLabel*>(l);
    if (total) {
        add(QStringLiteral("Level"), total->AutoLevel()
                                         ? QStringLiteral("AutoLevel")
                                         : (total->Level() ? total->Level()->Name() : QString()));
        add(QStringLiteral("Total Variable"),
            total->TotalVariable() ? total->TotalVariable()->Name() : QStringLiteral("Undefined"));
        add(QStringLiteral("TotalType"), ZeqTotalTypeInfo().NameOf(total->TotalType()));
    }
    // Variable and total labels show their number format. Text-like kinds also show their font
    // name and border.
    if (auto v = dynamic_cast<TZeqvarlabel*>(l))
        filld(v->DataFormat());
    if (total)
        filld(total->DataFormat());
    if (dynamic_cast<TZeqvarlabel*>(l) || dynamic_cast<TZeqTextLabel*>(l) || total) {
        SetStr(QStringLiteral("LabelFont"), l->Font().Name());
        SetStr(QStringLiteral("LabelBorder"), ZeqBorderTypeInfo().NameOf(l->BorderType()));
    }
    SetStr(QStringLiteral("PropertyList"), names);
    SetStr(QStringLiteral("ValueList"), values);
}

// The display format when one is set. Otherwise the float format's name, width and digits joined
// by spaces; a width of 10 and 2 digits give "<name> 10 2".
void TKivOverview::filld(const TZeqRootFormat& format)
{
    if (!format.DisplayFormat().isEmpty())
        SetStr(QStringLiteral("LabelFormat"), format.DisplayFormat());
    else
        SetStr(QStringLiteral("LabelFormat"), FloatFormatInfo().NameOf(format.FloatFormat()) + QLatin1Char(' ') +
                                                  QString::number(format.Width()) + QLatin1Char(' ') +
                                                  QString::number(format.Digits()));
}

// Numbers and flags are copied directly. Enumerations go through KivEnumIdent by property name, so
// they print as identifiers and come out empty when the property is not found.
void TKivOverview::GetPageSetupVars(const TZeqPageSetup& setup)
{
    SetFloat(QStringLiteral("MarginLeft"), setup.LeftMargin());
    SetFloat(QStringLiteral("MarginRight"), setup.RightMargin());
    SetFloat(QStringLiteral("MarginTop"), setup.TopMargin());
    SetFloat(QStringLiteral("MarginBottom"), setup.BottomMargin());
    SetFloat(QStringLiteral("PaperHeight"), setup.Height());
    SetFloat(QStringLiteral("PaperWidth"), setup.Width());
    SetInt(QStringLiteral("PrintCopies"), setup.Copies());
    SetInt(QStringLiteral("PrintRangeStart"), setup.RangeStart());
    SetInt(QStringLiteral("PrintRangeEnd"), setup.RangeEnd());
    SetBool(QStringLiteral("PrintTextComp"), setup.TextDriverCompatibility());
    SetBool(QStringLiteral("PrintAdjMargins"), setup.AdjustMargin());
    SetBool(QStringLiteral("PrintCollated"), setup.CollatedCopies());
    SetBool(QStringLiteral("PrintColor"), setup.Color());
    SetBool(QStringLiteral("PrintDirect"), setup.DirectPrinter());
    SetStr(QStringLiteral("PrintFormName"), setup.FormName());
    SetStr(QStringLiteral("PaperSource"), KivEnumIdent(setup, QStringLiteral("Source")));
    SetStr(QStringLiteral("PaperSize"), KivEnumIdent(setup, QStringLiteral("Size")));
    SetStr(QStringLiteral("PrintDest"), KivEnumIdent(setup, QStringLiteral("Destination")));
    SetStr(QStringLiteral("PrintDuplex"), KivEnumIdent(setup, QStringLiteral("Duplex")));
    SetStr(QStringLiteral("PrintQuality"), KivEnumIdent(setup, QStringLiteral("PrintQuality")));
    SetStr(QStringLiteral("PrintUnits"), KivEnumIdent(setup, QStringLiteral("Units")));
    SetStr(QStringLiteral("PrintTTOption"), KivEnumIdent(setup, QStringLiteral("TrueTypeOption")));
    SetStr(QStringLiteral("PrintOrientation"), KivEnumIdent(setup, QStringLiteral("Orientation")));
    const TZeqPreviewSettings& preview = setup.PreviewSettings();
    SetStr(QStringLiteral("PreviewFormStyle"), KivEnumIdent(preview, QStringLiteral("FormStyle")));
    SetStr(QStringLiteral("PreviewModal"), KivEnumIdent(preview, QStringLiteral("ModalPreview")));
    SetStr(QStringLiteral("PreviewOwner"), KivEnumIdent(preview, QStringLiteral("PreviewOwner")));
    SetStr(QStringLiteral("PreviewState"), KivEnumIdent(preview, QStringLiteral("WindowState")));
    SetStr(QStringLiteral("PreviewZoom"), KivEnumIdent(preview, QStringLiteral("Zoom")));
}

// ---- The band tree

void TKivOverview::BandListDataStart(TPersistent* sender)
{
    // Spot indexes the band that DrawBand draws next, and it starts at the first band on every run
    // of the list. Without bands the list finishes at once.
    auto band = dynamic_cast<TZeqSubDataBand*>(sender);
    Spot = 0;
    if (band)
        band->SetDataIsFinished(!FGP || FGP->Bands().empty());
}

void TKivOverview::BandListDataSkip(TPersistent* sender)
{
    auto band = dynamic_cast<TZeqSubDataBand*>(sender);
    // The finished flag is set only when the sender is a sub-data band.
    ++Spot;
    if (band && (!FGP || Spot >= int(FGP->Bands().size())))
        band->SetDataIsFinished(true);
}

void TKivOverview::ZeqCustomLabel1Draw(TZeqLabel*, TKivCanvas* canvas, TRect rect)
{
    // Nothing is drawn without a canvas.
    if (canvas)
        DrawBand(*canvas, rect);
}

namespace {

// The tree of a page's bands, as the band tree draws it.
struct TBandTree {
    // Holds only a reference to the page, so the tree reads the page's current bands and groups on
    // every call.
    const TZeqGrouppage& Page;

    const std::vector<TZeqBand*>& Bands() const { return Page.Bands(); }
    static TZeqBand* Parent(const TZeqBand* b) { return b ? b->Band() : nullptr; }
    // Sub, sub-data and data-head bands hang from another band, and Depth counts one level for
    // each such link.
    static bool Attached(const TZeqBand* b)
    {
        return dynamic_cast<const TZeqSubBand*>(b) || dynamic_cast<const TZeqSubDataBand*>(b) ||
               dynamic_cast<const TZeqDataHeadBand*>(b);
    }
    int Index(const TZeqBand* b) const
    {
        const auto& bands = Bands();
        auto it = std::find(bands.begin(), bands.end(), b);
        return it == bands.end() ? -1 : int(it - bands.begin());
    }
    TZeqGroup* GroupOf(const TZeqBand* b) const
    {
        // Looks at headers and footers; when several groups match, the last one in the list wins.
        TZeqGroup* found = nullptr;
        for (TZeqGroup* g : Page.Groups())
            if (g->Header() == b || g->Footer() == b)
                found = g;
        return found;
    }
    int Depth(const TZeqBand* b) const
    {
        // Depth is one per attached link, plus the base's own depth: the detail band adds 1 plus
        // the group count, a group band adds its level plus 1, and any other base adds nothing. A
        // sub band of the detail with two groups is 1 + 1 + 2 = 4, and a level 0 group header is
        // 1.
        int depth = 0;
        // A chain of attached bands cannot loop (SetBand refuses cycles);
        // the bound keeps a damaged page from hanging the run.
        for (size_t guard = 0; b && Attached(b) && guard <= Bands().size(); ++guard) {
            ++depth;
            b = Parent(b);
        }
        if (!b || dynamic_cast<const TZeqOverlayBand*>(b))
            return depth;
        if (b == Page.Detail())
            return depth + 1 + int(Page.Groups().size());
        if (TZeqGroup* g = GroupOf(b))
            return depth + g->Level() + 1;
        return depth;
    }
    bool First(const TZeqBand* b) const
    {
        // Scans in list order for the first band that shares b's parent or is that parent; b is
        // first only if it is that band.
        const TZeqBand* parent = Parent(b);
        for (TZeqBand* c : Bands())
            if (Parent(c) == parent || c == parent)
                return c == b;
        return false;
    }
    bool Last(const TZeqBand* b) const
    {
        // Scans from the end and looks only at bands that have a parent, so a band with no parent
        // is never reported last.
        const TZeqBand* parent = Parent(b);
        const auto& bands = Bands();
        for (auto it = bands.rbegin(); it != bands.rend(); ++it) {
            TZeqBand* c = *it;
            if (Parent(c) && (Parent(c) == parent || c == parent))
                return c == b;
        }
        return false;
    }
};

} // namespace

// Draws the tree row of the band at Spot: indented 10 pixels per level, with connector lines and
// the band's name.
void TKivOverview::DrawBand(TKivCanvas& canvas, const TRect& rect)
{
    if (!FGP || Spot < 0 || Spot >= int(FGP->Bands().size()))
        return;
    const TBandTree tree{*FGP};
    TZeqBand* band = FGP->Bands()[size_t(Spot)];
    TZeqGroup* group = tree.GroupOf(band);
    TZeqBand* parent = TBandTree::Parent(band);
    TZeqBand* detail = FGP->Detail();
    const int depth = tree.Depth(band);

    // Group headers and footers, and data-head bands that are not data-foot bands, are green.
    // Bands of exactly TZeqBand's class are blue, sub-data bands maroon, and all others black.
    TColor color = clBlack;
    if (group)
        color = clGreen;
    else if (band->ClassName() == QLatin1String("TZeqBand"))
        color = clBlue;
    else if (dynamic_cast<TZeqSubDataBand*>(band))
        color = clMaroon;
    else if (dynamic_cast<TZeqDataHeadBand*>(band) && !dynamic_cast<TZeqDataFootBand*>(band))
        color = clGreen;
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetPixelsPerInch(canvas.PixelsPerInchY() > 0 ? canvas.PixelsPerInchY() : ReportPixelsPerInch);
    font.SetSize(12);
    font.SetStyle(fsBold | fsItalic);
    font.SetColor(color);
    canvas.SetFont(font);
    TBrush brush;
    brush.SetColor(clWhite);
    canvas.SetBrush(brush);
    TPen pen;
    pen.SetWidth(1);
    pen.SetColor(clBlack);
    canvas.SetPen(pen);

    TRect text = rect;
    // Indents by depth; at depth 3 the text starts 30 pixels in.
    text.Left += depth * 10;
    canvas.FillRect(rect);
    const int L = text.Left, T = text.Top, B = text.Bottom;
    // M is the row's middle: with T = 0 and B = 21 it is 21 - 10 = 11.
    const int M = B - (B - T) / 2;

    // Attached bands, the detail band and group bands get a short tick to the left at mid-height.
    // A vertical line then runs down from the tick for a first row, up for a last row, both ways
    // for a middle row, and not at all for a row that is both first and last.
    if (parent || band == detail || group) {
        bool first = tree.First(band) || band == detail;
        bool last = tree.Last(band) || band == detail;
        // A group's footer closes its branch and its header opens one.
        if (group) {
            if (band == group->Footer())
                last = true;
            else
                first = true;
        }
        canvas.MoveTo(L - 5, M);
        canvas.LineTo(L - 1, M);
        // A sub band printed above its parent does not close the branch.
        if (auto sub = dynamic_cast<TZeqSubBand*>(band); sub && sub->Above())
            last = false;
        if (!(first && last)) {
            if (first || !last) {
                canvas.MoveTo(L - 5, M);
                canvas.LineTo(L - 5, B + 1);
            }
            if (last || !first) {
                canvas.MoveTo(L - 5, M);
                canvas.LineTo(L - 5, T - 1);
            }
        }
    }

    // The vertical lines of the outer levels that pass this row.
    TZeqBand* s = parent ? parent : ((band == detail || group) ? band : nullptr);
    const int I = Spot;
    // Each pass goes one level outwards. Level i is drawn at rect.Left + i * 10 - 15, which is
    // where the tick of a row at depth i - 1 falls; level 3 gives Left + 15, the L - 5 of a depth
    // 2 row.
    for (int i = depth; i >= 2; --i) {
        if (!s)
            break;
        const int J = tree.Index(s);
        TZeqBand* sParent = TBandTree::Parent(s);
        const bool sLast = tree.Last(s);
        bool passes;
        // Above s, the line passes when s's parent comes before s, or, with no parent, when s is
        // not last. Below s, it passes when s is not last or its parent comes after it.
        if (I < J)
            passes = sParent ? tree.Index(sParent) < J : !sLast;
        else
            passes = !sLast || (sParent && J < tree.Index(sParent));
        // At the level just outside a group band, the line stops at that group's footer for rows
        // above and at its header for rows below.
        if (TZeqGroup* sg = tree.GroupOf(s))
            if (s != (I < J ? sg->Footer() : sg->Header()) && i == tree.Depth(s) + 1)
                passes = false;
        // A line through the detail band is drawn only on the detail band's own row.
        if (passes && !(s == detail && band != detail)) {
            const int x = rect.Left + i * 10 - 15;
            canvas.MoveTo(x, T - 1);
            canvas.LineTo(x, B + 1);
        }
        // Outwards.
        if (sParent) {
            // Outwards means the parent band; from the detail, the innermost group's footer; from
            // a group band, the matching header or footer of the group one level out.
            s = sParent;
        } else if (s == detail) {
            if (!FGP->Groups().empty())
                s = FGP->Groups().back()->Footer();
        } else if (TZeqGroup* sg = tree.GroupOf(s); sg && sg->Level() > 0 && sg->Level() - 1 < int(FGP->Groups().size())) {
            TZeqGroup* outer = FGP->Groups()[size_t(sg->Level() - 1)];
            s = s == sg->Header() ? outer->Header() : outer->Footer();
        } else {
            s = nullptr;
        }
    }

    canvas.SetTextAlign(uint16_t(TA_LEFT | TA_TOP));
    // The band's display name, or its component name when that is empty.
    const QString name = band->BandName().isEmpty() ? band->Name() : band->BandName();
    canvas.TextRect(text, L + 2, T + 1, name);
}

// ---- Print conditions and colours

void TKivOverview::GroupsPrintWhen(TZeqBand*, bool& result) { result = ReportGroup != nullptr && FGP; }

// The first page only.
void TKivOverview::SetupPrintWhen(TZeqBand*, bool& result) { result = FReportPage->PageNumber() == 1; }

void TKivOverview::varlabel11LabelPrintWhen(TZeqLabel*, bool& result)
{
    // Only for a band that still exists and is a sub-data band.
    result = BandAlive(Band) && dynamic_cast<TZeqSubDataBand*>(Band) != nullptr;
}

void TKivOverview::lblContinuedLabelPrintWhen(TZeqLabel* sender, bool& result)
{
    // Only when the label's own band is printing as a continuation.
    TZeqBand* band = sender ? sender->Band() : nullptr;
    result = band && band->Continued();
}

void TKivOverview::LabelsAfterPrint(TZeqBand* sender)
{
    // Each label row flips the band between white and silver.
    if (sender)
        sender->SetColor(sender->Color() == clWhite ? clSilver : clWhite);
}

// After each band row the label list is reset to white, so every band's list starts with a white
// row.
void TKivOverview::DetailBandAfterPrint(TZeqBand*) { FLabels->SetColor(clWhite); }

// Does nothing.
void TKivOverview::ZeqReport1BeforePrint(TZeqReport*) {}

// ---- Entry point of the band manager

void RunOverReport(TZeqGrouppage* page)
{
    if (!page)
        return;
    struct Freer {
        void operator()(TKivOverview* f) const { f->Free(); }
    };
    // Owned by the application object, but freed by the Freer when this function returns, after
    // the report has run.
    std::unique_ptr<TKivOverview, Freer> form(new TKivOverview(&Application()));
    // The page's parent is kept only when it is a report. The form then asks to be told when that
    // report is freed, and Notification clears Report.
    form->Report = dynamic_cast<TZeqReport*>(page->Parent());
    if (form->Report)
        form->FreeNotification(form->Report);
    form->SetGP(page);
    // SetGP must come before Run, because every data event reads FGP.
    form->ZeqReport1()->Run();
}

} // namespace kiv
