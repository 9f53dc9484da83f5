/*
 * Builds and runs a hidden diagnostic report that checks another report's group page and prints
 * what it finds. Build lays out a page header and three parts hung below the report footer, each
 * holding titled sections whose sub-data bands walk the checked page's sub-data bands or labels
 * through the counters Spot, bl and m. For each section, OnDataStart resets its counter and
 * OnDataSkip advances it and finishes the walk past the last item. OnDataFilter inspects the
 * current item, writes a message into that section's variable and sets result true so the row
 * prints. RunDiagReport finds the page's report and makes a form; DiagProc points the form at that
 * report through SetReport and then runs. FRPage, DSG, the counters and the BlankLabError and
 * MiscError flags are shared by all the events of one run.
 */
#include "designer/kivdiag.h"

#include "designer/KivOView.h"
#include "designer/ReportBuilder.h"
#include "output/KivUtil.h"
#include "platform/rtl/StringLists.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Picture.h"
#include "platform/vcl/TypInfo.h"
#include "report/KivPage.h"

#include <memory>

namespace kiv {

// When set, HasHandler asks this function for an event's handler name (item, event name, designer)
// and treats an empty result as no handler; when unset, HasHandler reads the event through
// property info instead.
std::function<QString(TPersistent*, const QString&, IDesigner*)> DiagGetMethodValue;

namespace {

// Given to the report in Build, so the pixel bounds used for the bands and labels are laid out at
// this density.
constexpr int ReportPixelsPerInch = 96;

// Appends text to a message stream: the UTF-16LE byte-order mark first when
// the stream is still empty, then the text's UTF-16LE code units.
void WriteText(TMemoryStream& stream, const QString& text)
{
    // An empty text writes nothing, not even the byte-order mark, so a stream given only empty
    // texts stays empty.
    if (text.isEmpty())
        return;
    if (stream.GetSize() == 0) {
        const uint8_t bom[2] = {0xFF, 0xFE};
        stream.Write(bom, 2);
    }
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    // Each 16-bit code unit is written low byte first; "Hi" on an empty stream gives the mark
    // followed by 48 00 69 00.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    stream.Write(bytes.constData(), int32_t(bytes.size()));
}

// Makes a sub-band of the page, hung on the band `on`, with `order` as its position among the
// sub-bands built in Build.
TZeqSubBand* NewSub(TComponent* owner, TZeqPage* page, const QString& name, int height, TZeqBand* on, int order)
{
    auto band = NewReportBand<TZeqSubBand>(owner, page, name, height);
    band->SetBand(on);
    band->SetOrderDirect(order);
    return band;
}

// A variable label 16 pixels high, top-aligned, in the 8-point report font; in memo mode it wraps
// and stretches, so a long message grows downward instead of being cut off.
TZeqvarlabel* Value(TComponent* owner, TZeqBand* band, TZeqVar* variable, int x, int y, int w, bool memo = false)
{
    auto label = new TZeqvarlabel(owner);
    label->SetParent(band);
    label->SetBounds(x, y, w, 16);
    label->SetVariable(variable);
    label->SetVerticalAlign(laTop);
    StyleReportFont(label, 8, 0);
    if (memo) {
        label->SetWrapText(true);
        label->SetStretch(true);
    }
    return label;
}

// A section title: bold italic with a single border, framed by a shape.
void Title(TComponent* owner, TZeqBand* band, const QString& caption)
{
    auto frame = new TZeqShape(owner);
    frame->SetParent(band);
    // The frame is 220 wide and the title inside it sits at x 4 with width 212, leaving a 4-pixel
    // margin on each side (4 + 212 + 4 = 220).
    frame->SetBounds(0, 0, 220, 22);
    frame->SetShapeType(zstRectangle);
    auto label = NewReportText(owner, band, caption, 4, 3, 212, fsBold | fsItalic, 9);
    label->SetBorderType(btSingle);
}

} // namespace

// ---- TKivDiagForm

const TClassInfo& TKivDiagForm::StaticClassInfo()
{
    // Built once, on the first call, and registered under its class name with TForm's class info
    // as its parent.
    static const TClassInfo info =
        TClassBuilder<TKivDiagForm>(QStringLiteral("TKivDiagForm"), &TForm::StaticClassInfo());
    return info;
}

TKivDiagForm::TKivDiagForm(TComponent* owner) : TForm(owner) { Build(); }

void TKivDiagForm::Notification(TComponent* component, TOperation operation)
{
    TForm::Notification(component, operation);
    // Only removals matter: each reference to a component being freed is cleared, so later checks
    // see null rather than a freed object.
    if (operation != TOperation::opRemove)
        return;
    if (component == FReport)
        FReport = nullptr;
    if (component == FRPage)
        FRPage = nullptr;
    if (component == DSG)
        DSG = nullptr;
}

void TKivDiagForm::SetReport(TZeqReport* report)
{
    SetReference(FReport, report);
    // FRPage is set only when the report's page is a group page; otherwise it is null, and every
    // section then treats the page as having nothing to check.
    auto page = report ? dynamic_cast<TZeqGrouppage*>(report->Page()) : nullptr;
    SetReference(FRPage, page);
}

TZeqExprVar* TKivDiagForm::AddVar(const QString& name, TZeqDataTypes type, TZeqLevel* level)
{
    // The variable belongs to this form's own report page, is not automatic, and is recorded in
    // FVars under its name.
    auto v = new TZeqExprVar(this);
    v->SetName(name);
    v->SetParent(FReportPage);
    v->SetAutoVar(false);
    v->SetDataType(type);
    v->SetUpdateLevel(level);
    FVars.insert(name, v);
    return v;
}

// A section of checks: a title band below the report footer with the
// sub-data band that walks the items hanging on it, so the title prints
// whether or not any item has a problem.
TZeqSubDataBand* TKivDiagForm::Section(const QString& name)
{
    // The band is 18 high and stretches with its memo label; it is recorded in FSections under its
    // name, which the data events use to reach it.
    auto band = NewReportBand<TZeqSubDataBand>(this, FReportPage, name, 18);
    band->SetStretch(true);
    FSections.insert(name, band);
    return band;
}

void TKivDiagForm::Build()
{
    SetName(QStringLiteral("KivDiagForm"));
    SetVisible(false);
    // The report is hidden and runs without a prompt; DiagProc starts it.
    FZeqReport1 = new TZeqReport(this);
    FZeqReport1->SetName(QStringLiteral("ZeqReport1"));
    FZeqReport1->SetParent(this);
    FZeqReport1->SetVisible(false);
    FZeqReport1->SetPrompt(false);
    FZeqReport1->SetPixelsPerInch(ReportPixelsPerInch);

    auto page = new TZeqGrouppage(this);
    FReportPage = page;
    page->SetName(QStringLiteral("ReportPage"));
    page->SetParent(FZeqReport1);
    page->PageSetup().SetSize(psLetter);
    page->PageSetup().SetOrientation(poPortrait);
    page->SetDataRange(drAllRecords);
    // ReportPageDataStart fills the header variables and ends the page's own data at once, so the
    // output is the page header plus the parts and sections hung below the report footer.
    page->OnDataStart.Set(QStringLiteral("ReportPageDataStart"), [this](TPersistent* s) { ReportPageDataStart(s); });

    auto level = [this, page](const QString& name, bool header) {
        auto l = new TZeqLevel(this);
        l->SetName(name);
        l->SetIsHeader(header);
        l->SetParent(page);
        return l;
    };
    // Header levels matter to UpdateDataFilter's rule only for the checked page; here they give
    // the date-time and page variables their own update levels, apart from the detail level most
    // variables use.
    TZeqLevel* headLevel = level(QStringLiteral("ReportHeaderLevel"), true);
    TZeqLevel* pageHeadLevel = level(QStringLiteral("PageHeaderLevel"), true);
    TZeqLevel* detailLevel = level(QStringLiteral("DetailLevel"), false);
    TZeqLevel* dataLevel1 = level(QStringLiteral("DataLevel1"), false);
    auto reportHeader = NewReportBand<TZeqBand>(this, page, QStringLiteral("ReportHeader"), 10);
    auto pageHeader = NewReportBand<TZeqBand>(this, page, QStringLiteral("PageHeader"), 64);
    auto detail = NewReportBand<TZeqBand>(this, page, QStringLiteral("Detail"), 10);
    auto pageFooter = NewReportBand<TZeqBand>(this, page, QStringLiteral("PageFooter"), 10);
    auto reportFooter = NewReportBand<TZeqBand>(this, page, QStringLiteral("ReportFooter"), 4);
    reportHeader->SetUpdateLevel(headLevel);
    pageHeader->SetUpdateLevel(pageHeadLevel);
    detail->SetUpdateLevel(detailLevel);
    page->SetHead(reportHeader);
    page->SetPageHead(pageHeader);
    page->SetDetail(detail);
    page->SetPageFoot(pageFooter);
    page->SetFoot(reportFooter);
    // The report header, detail and page footer stay hidden; they exist to carry the update levels
    // and the page's band slots.
    reportHeader->SetVisible(false);
    detail->SetVisible(false);
    pageFooter->SetVisible(false);

    AddVar(QStringLiteral("VersionVar"), dtypeMemo, detailLevel);
    AddVar(QStringLiteral("ReportOwner"), dtypeString, detailLevel);
    for (const char* n : {"UpdateVar", "BlankVar", "BlanklabVar", "MiscSumVar"})
        AddVar(QString::fromLatin1(n), dtypeString, detailLevel);
    AddVar(QStringLiteral("MiscVar"), dtypeMemo, detailLevel);
    AddVar(QStringLiteral("Update1"), dtypeString, detailLevel);
    // The only variable on DataLevel1; its text is produced on request by blanklabsumGetData,
    // after the blank-label walk has set BlankLabError.
    TZeqExprVar* sum = AddVar(QStringLiteral("blanklabsum"), dtypeMemo, dataLevel1);
    sum->OnGetData.Set(QStringLiteral("blanklabsumGetData"), [this](TZeqVar* v) { blanklabsumGetData(v); });

    auto dateTime = new TZeqDateTimeVar(this);
    dateTime->SetName(QStringLiteral("DateTimeVar"));
    dateTime->SetParent(page);
    dateTime->SetUpdateLevel(headLevel);
    auto pageVar = new TZeqPageVar(this);
    pageVar->SetName(QStringLiteral("PageVar"));
    pageVar->SetParent(page);
    pageVar->SetUpdateLevel(pageHeadLevel);

    // Page header.
    pageHeader->SetBorderType(btUnderLine);
    auto logo = new TZeqShape(this);
    logo->SetParent(pageHeader);
    logo->SetBounds(0, 2, 64, 56);
    logo->SetShapeType(zstRoundRect);
    NewReportText(this, pageHeader, QStringLiteral("KIV"), 8, 8, 50, fsBold, 12);
    NewReportText(this, pageHeader, QStringLiteral("Reporter"), 6, 28, 56, fsBold, 9);
    NewReportText(this, pageHeader, QStringLiteral("*"), 50, 4, 10, 0, 6);
    NewReportText(this, pageHeader, QStringLiteral("*"), 4, 42, 10, 0, 6);
    NewReportText(this, pageHeader, QStringLiteral("*"), 50, 42, 10, 0, 6);
    NewReportText(this, pageHeader, QStringLiteral("Diagnostic Report"), 80, 0, 300, fsBold | fsItalic, 14);
    NewReportText(this, pageHeader, QStringLiteral("Kiv Version:    "), 80, 26, 80);
    Value(this, pageHeader, Var(QStringLiteral("VersionVar")), 164, 26, 60);
    NewReportText(this, pageHeader, QStringLiteral("Page"), 640, 26, 30);
    Value(this, pageHeader, pageVar, 672, 26, 40);
    Value(this, pageHeader, dateTime, 500, 42, 110);
    // The same date-time variable shown a second time, formatted as time only.
    Value(this, pageHeader, dateTime, 620, 42, 90)->DataFormat().SetDisplayFormat(QStringLiteral("hh:mm:ss"));
    NewReportText(this, pageHeader, QStringLiteral("Form:"), 80, 42, 40, fsBold);
    Value(this, pageHeader, Var(QStringLiteral("ReportOwner")), 124, 42, 300);

    // The three parts below the report footer, each with its sections.
    int order = 0;
    auto part = [&](const QString& name, const QString& caption) {
        auto band = NewSub(this, page, name, 22, reportFooter, order++);
        band->SetBorderType(btSingle);
        band->SetShade(spMedDark);
        // The title sits on a clear ground of its own, not on the shading.
        auto title = NewReportText(this, band, caption, 4, 3, 300, fsBold, 10);
        title->SetTransparent(false);
        title->SetColor(clWhite);
        return band;
    };
    auto head = [&](const QString& name, const QString& caption) {
        auto band = NewSub(this, page, name, 26, reportFooter, order++);
        Title(this, band, caption);
        return band;
    };
    auto foot = [&](const QString& name, int height) {
        auto band = NewSub(this, page, name, height, reportFooter, order++);
        band->SetStretch(true);
        // The band's own underline follows its stretched height, so it never
        // runs through a wrapped second line.
        band->SetBorderType(btUnderLine);
        return band;
    };

    part(QStringLiteral("subsevere"), QStringLiteral("Severe Problems"));
    // Each section is tied to its title band with SetBand, and the events are bound by name as
    // well as by lambda. The Blank section has no footer band.
    TZeqSubDataBand* blank = Section(QStringLiteral("Blank"));
    blank->SetBand(head(QStringLiteral("BlankHeader"), QStringLiteral(" DataSource Errors")));
    Value(this, blank, Var(QStringLiteral("BlankVar")), 10, 1, 700, true);
    blank->OnDataStart.Set(QStringLiteral("BlankDataStart"), [this](TPersistent* s) { BlankDataStart(s); });
    blank->OnDataSkip.Set(QStringLiteral("BlankDataSkip"), [this](TPersistent* s) { BlankDataSkip(s); });
    blank->OnDataFilter.Set(QStringLiteral("BlankDataFilter"),
                            [this](TPersistent* s, bool& r) { BlankDataFilter(s, r); });

    TZeqSubDataBand* update = Section(QStringLiteral("Update"));
    update->SetBand(head(QStringLiteral("UpdateHeader"), QStringLiteral(" UpdateLevel Errors")));
    Value(this, update, Var(QStringLiteral("UpdateVar")), 10, 1, 700, true);
    update->OnDataStart.Set(QStringLiteral("UpdateDataStart"), [this](TPersistent* s) { UpdateDataStart(s); });
    update->OnDataSkip.Set(QStringLiteral("UpdateDataSkip"), [this](TPersistent* s) { UpdateDataSkip(s); });
    update->OnDataFilter.Set(QStringLiteral("UpdateDataFilter"),
                             [this](TPersistent* s, bool& r) { UpdateDataFilter(s, r); });
    // UpdateFooter follows UpdateHeader only through the shared order counter; its text is fixed
    // and prints whether or not any update-level rows printed.
    auto updateFooter = foot(QStringLiteral("UpdateFooter"), 24);
    auto fixed = NewReportText(this, updateFooter,
                      QStringLiteral("The above errors were caused by variables not having the same updatelevel as "
                                     "the bands on which they were used.  This may be intentional, but generally this "
                                     "indicates an error. "),
                      10, 1, 700);
    fixed->SetWrapText(true);
    fixed->SetStretch(true);

    auto possible = part(QStringLiteral("ReportFooterBandSub1"), QStringLiteral("Possible Errors"));
    possible->SetBandName(QStringLiteral("subpossible"));
    TZeqSubDataBand* blankLabels = Section(QStringLiteral("BlankLabels"));
    blankLabels->SetBand(head(QStringLiteral("BlankLabelsHeader"), QStringLiteral(" Blank Label Errors")));
    Value(this, blankLabels, Var(QStringLiteral("BlanklabVar")), 10, 1, 700, true);
    blankLabels->OnDataStart.Set(QStringLiteral("BlankLabelsDataStart"),
                                 [this](TPersistent* s) { BlankLabelsDataStart(s); });
    blankLabels->OnDataSkip.Set(QStringLiteral("BlankLabelsDataSkip"),
                                [this](TPersistent* s) { BlankLabelsDataSkip(s); });
    blankLabels->OnDataFilter.Set(QStringLiteral("BlankLabelsDataFilter"),
                                  [this](TPersistent* s, bool& r) { BlankLabelsDataFilter(s, r); });
    // The summary footer of the blank-label section shows blanklabsum, which is filled on request
    // once the walk is over.
    Value(this, foot(QStringLiteral("BlankLabelsFooter"), 24), Var(QStringLiteral("blanklabsum")), 10, 1, 700, true);

    auto warnings = part(QStringLiteral("ReportFooterBandSub2"), QStringLiteral("Suggestions and Hints"));
    warnings->SetBandName(QStringLiteral("subwarnings"));
    TZeqSubDataBand* misc = Section(QStringLiteral("Misc"));
    misc->SetBand(head(QStringLiteral("MiscHeader"), QStringLiteral("  Misc Errors")));
    Value(this, misc, Var(QStringLiteral("MiscVar")), 10, 1, 700, true);
    misc->OnDataStart.Set(QStringLiteral("MiscDataStart"), [this](TPersistent* s) { MiscDataStart(s); });
    misc->OnDataSkip.Set(QStringLiteral("MiscDataSkip"), [this](TPersistent* s) { MiscDataSkip(s); });
    misc->OnDataFilter.Set(QStringLiteral("MiscDataFilter"), [this](TPersistent* s, bool& r) { MiscDataFilter(s, r); });
    Value(this, foot(QStringLiteral("MiscFooter"), 24), Var(QStringLiteral("MiscSumVar")), 10, 1, 700, true);

    // Called last, once every band and sub-band of the page exists.
    page->OrderBands();
}

void TKivDiagForm::DiagProc(TZeqReport* report)
{
    SetReport(report);
    // Cleared before each run because MiscDataFilter reads it to choose the summary text.
    MiscError = false;
    FZeqReport1->Run();
}

TZeqDataSourceGuide* TKivDiagForm::GetDSG(TDataSource* dataSource) const
{
    // Returns the first guide of the checked page whose data source equals the given one. The
    // result is null when there is no page, when no guide matches, or when the first match is not
    // a TZeqDataSourceGuide; the search does not go on past that match.
    if (!FRPage)
        return nullptr;
    for (TZeqDSGuide* g : FRPage->DataSourceList())
        if (g->DataSource() == dataSource)
            return dynamic_cast<TZeqDataSourceGuide*>(g);
    return nullptr;
}

bool TKivDiagForm::HasHandler(TPersistent* item, const QString& event) const
{
    // The designer hook takes precedence. Without it, an item lacking the named event property, or
    // an event that yields no object, counts as having no handler.
    if (DiagGetMethodValue)
        return !DiagGetMethodValue(item, event, PageDesigner).isEmpty();
    const TPropInfo* p = item ? GetPropInfo(*item, event) : nullptr;
    TEventBase* e = p && p->GetEvent ? p->GetEvent(*item) : nullptr;
    if (!e)
        return false;
    // With a designer the handler name comes from the designer, otherwise from the event itself;
    // an empty name means no handler.
    return !(PageDesigner ? PageDesigner->GetMethodName(*e) : e->HandlerName()).isEmpty();
}

// ---- Page

void TKivDiagForm::ReportPageDataStart(TPersistent*)
{
    Var(QStringLiteral("VersionVar"))->SetAsString(KivVersion());
    // The form name printed in the header is the name of the checked page's owner; it is blank
    // when there is no page or no owner.
    Var(QStringLiteral("ReportOwner"))
        ->SetAsString(FRPage && FRPage->Owner() ? FRPage->Owner()->Name() : QString());
    // The page has no records of its own to walk, so its data ends as soon as it starts.
    FReportPage->SetDataIsFinished(true);
}

// ---- Update levels

void TKivDiagForm::UpdateDataStart(TPersistent* sender)
{
    // -1 stands for the page itself; positions 0 and up are the page's labels.
    Spot = -1;
    // With no page or no labels the section is finished at once.
    FSections.value(QStringLiteral("Update"))->SetDataIsFinished(!FRPage || FRPage->Labels().empty());
}

void TKivDiagForm::UpdateDataSkip(TPersistent*)
{
    ++Spot;
    // With 3 labels, Spot goes -1, 0, 1, 2, and the skip that makes it 3 ends the walk.
    if (!FRPage || Spot >= int(FRPage->Labels().size()))
        FSections.value(QStringLiteral("Update"))->SetDataIsFinished(true);
}

void TKivDiagForm::UpdateDataFilter(TPersistent*, bool& result)
{
    if (!FRPage)
        return;
    TZeqVar* out = Var(QStringLiteral("UpdateVar"));
    // At the page position, a row prints only when the guide of the page's data source has a
    // different update level than the Detail band; a page without Detail compares against null.
    if (Spot < 0) {
        SetReference(DSG, GetDSG(FRPage->DataSource()));
        TZeqBand* detail = FRPage->Detail();
        if (DSG && DSG->UpdateLevel() != (detail ? detail->UpdateLevel() : nullptr)) {
            out->SetAsString(QStringLiteral("The DataSources updatelevel is different than the Detail bands updatelevel"));
            result = true;
        }
        return;
    }
    if (Spot >= int(FRPage->Labels().size()))
        return;
    TZeqLabel* label = FRPage->Labels()[size_t(Spot)];
    const QString L = label->Name();
    TZeqVar* v = nullptr;
    // Only these four label kinds carry a plain variable; a label of another kind falls through to
    // the total-variable check below.
    if (auto t = dynamic_cast<TZeqvarlabel*>(label))
        v = t->Variable();
    else if (auto c = dynamic_cast<TZeqCheckLabel*>(label))
        v = c->Variable();
    else if (auto b = dynamic_cast<TZeqBarCodeLabel*>(label))
        v = b->Variable();
    else if (auto i = dynamic_cast<TZeqImageLabel*>(label))
        v = i->Variable();
    if (v) {
        TZeqBand* band = label->Band();
        TZeqLevel* bandLevel = band ? band->UpdateLevel() : nullptr;
        // A mismatch is ignored when the band's level is a header level, or when the variable is a
        // date-time or page variable; a label without a band is never reported.
        if (band && bandLevel != v->UpdateLevel() && !(bandLevel && bandLevel->IsHeader()) &&
            !dynamic_cast<TZeqDateTimeVar*>(v) && !dynamic_cast<TZeqPageVar*>(v)) {
            out->SetAsString(L + QStringLiteral("'s variable, ") + v->Name() +
                             QStringLiteral(", has a different UpdateLevel than ") + L + QStringLiteral("'s parent, ") +
                             band->Name());
            result = true;
        }
        return;
    }
    // For a total-variable label, the total variable's own update level is compared with that of
    // the variable it totals; a label without a total variable, or a total without a variable,
    // prints nothing.
    if (auto total = dynamic_cast<TZeqTotalvarLabel*>(label)) {
        TZeqTotalvar* t = total->TotalVariable();
        TZeqVar* w = t ? t->Variable() : nullptr;
        if (w && w->UpdateLevel() != t->UpdateLevel()) {
            out->SetAsString(L + QStringLiteral("'s TotalVariable, ") + t->Name() +
                             QStringLiteral(", has a different UpdateLevel than ") + L +
                             QStringLiteral("'s TotalVariable 's variable's UpdateLevel. ") + L +
                             QStringLiteral("'s TotalVariable's variable is ") + w->Name());
            result = true;
        }
    }
}

// ---- Data sources

void TKivDiagForm::BlankDataStart(TPersistent*)
{
    // -1 stands for the checked page itself; positions 0 and up are its sub-data bands.
    Spot = -1;
    // Unlike the other sections, this one is not finished for an empty list, because the page
    // itself is always checked.
    FSections.value(QStringLiteral("Blank"))->SetDataIsFinished(!FRPage);
}

void TKivDiagForm::BlankDataSkip(TPersistent*)
{
    ++Spot;
    if (!FRPage || Spot >= int(FRPage->SubDataBands().size()))
        FSections.value(QStringLiteral("Blank"))->SetDataIsFinished(true);
}

void TKivDiagForm::BlankDataFilter(TPersistent*, bool& result)
{
    if (!FRPage)
        return;
    TPersistent* item = nullptr;
    TDataSource* source = nullptr;
    QString kind;
    QString name;
    if (Spot < 0) {
        item = FRPage;
        source = FRPage->DataSource();
        kind = QStringLiteral("The TZeqGroupPage, ");
        name = FRPage->Name();
    } else if (Spot < int(FRPage->SubDataBands().size())) {
        // An entry that is not a TZeqSubDataBand prints no row.
        auto band = dynamic_cast<TZeqSubDataBand*>(FRPage->SubDataBands()[size_t(Spot)]);
        if (!band)
            return;
        item = band;
        source = band->DataSource();
        kind = QStringLiteral("The TZeqSubDataBand, ");
        name = band->Name();
    } else {
        return;
    }
    // An item with a data source passes. One without a data source passes only when it has
    // handlers for both OnDataSkip and OnDataStart.
    if (source)
        return;
    // OnDataSkip is asked first.
    const bool skip = HasHandler(item, QStringLiteral("OnDataSkip"));
    const bool start = HasHandler(item, QStringLiteral("OnDataStart"));
    if (skip && start)
        return;
    Var(QStringLiteral("BlankVar"))
        ->SetAsString(kind + name + QStringLiteral(", has a nil ") +
                      QStringLiteral("DataSource and one or both of the OnDataStart and OnDataSkip events are not filled in."));
    result = true;
}

// ---- Labels with nothing or too much to show

void TKivDiagForm::BlankLabelsDataStart(TPersistent*)
{
    // Labels are walked from position 0; unlike Spot there is no page position.
    bl = 0;
    TZeqSubDataBand* band = FSections.value(QStringLiteral("BlankLabels"));
    TZeqExprVar* sum = Var(QStringLiteral("blanklabsum"));
    if (!FRPage || FRPage->Labels().empty()) {
        band->SetDataIsFinished(true);
        // With nothing to check, the summary gets its fixed text directly and its updates are
        // turned off.
        sum->SetUpdateMode(umNoUpdate);
        sum->SetAsString(QStringLiteral("There are no labels to check."));
        return;
    }
    band->SetDataIsFinished(false);
    // The summary is computed when the footer reads it, after the walk.
    sum->SetUpdateMode(umNeedUpdate);
}

void TKivDiagForm::BlankLabelsDataSkip(TPersistent*)
{
    ++bl;
    if (!FRPage || bl >= int(FRPage->Labels().size()))
        FSections.value(QStringLiteral("BlankLabels"))->SetDataIsFinished(true);
}

void TKivDiagForm::BlankLabelsDataFilter(TPersistent*, bool& result)
{
    // A position outside the label list prints nothing.
    if (!FRPage || bl < 0 || bl >= int(FRPage->Labels().size()))
        return;
    TZeqLabel* label = FRPage->Labels()[size_t(bl)];
    const QString L = label->Name();
    QString text;
    // A variable label is judged by three facts: variable, caption and lines. For example, a
    // variable with a caption and no lines is reported as hiding its caption, while a label with
    // only one of the three set prints nothing.
    if (auto v = dynamic_cast<TZeqvarlabel*>(label)) {
        const bool var = v->Variable() != nullptr;
        const bool caption = !v->Caption().isEmpty();
        const bool lines = v->Lines().Count() > 0;
        if (!var && !caption && !lines)
            text = L + QStringLiteral(" has no variable, its lines property is nil, and its") +
                   QStringLiteral(" caption is blank. ");
        else if (!var && caption && lines)
            text = L + QStringLiteral(" has its caption and its Lines property set. The") +
                   QStringLiteral(" Lines property will not be displayed.");
        else if (var && !caption && lines)
            text = L + QStringLiteral(" has its lines property and its variable set.") +
                   QStringLiteral(" The caption property will not be displayed. ");
        else if (var && caption && !lines)
            text = L + QStringLiteral(" has its variable and its caption set.") +
                   QStringLiteral(" The caption property will not be displayed. ");
        else if (var && caption && lines)
            text = L + QStringLiteral(" has its variable, its caption, and its Lines properties set.") +
                   QStringLiteral(" The caption and Lines properties will not be displayed. ");
    } else if (auto c = dynamic_cast<TZeqCheckLabel*>(label)) {
        if (!c->Variable())
            text = QStringLiteral("The TZeqCheckLabel ") + L + QStringLiteral(" has no variable");
    } else if (auto b = dynamic_cast<TZeqBarCodeLabel*>(label)) {
        if (!b->Variable())
            text = QStringLiteral("The TZeqBarCodeLabel ") + L + QStringLiteral(" has no variable");
    } else if (auto i = dynamic_cast<TZeqImageLabel*>(label)) {
        // An image label is reported only when it has neither a variable nor a picture.
        if (!i->Variable() && i->Picture().Empty())
            text = QStringLiteral("The TZeqImageLabel ") + L + QStringLiteral(" has no variable or picture filled in.");
    } else if (auto t = dynamic_cast<TZeqTotalvarLabel*>(label)) {
        if (!t->TotalVariable())
            text = L + QStringLiteral(" has no variable");
    }
    if (text.isEmpty())
        return;
    Var(QStringLiteral("BlanklabVar"))->SetAsString(text);
    // The flag is read by blanklabsumGetData to choose between the error summary and the all-clear
    // text.
    BlankLabError = true;
    result = true;
}

void TKivDiagForm::blanklabsumGetData(TZeqVar* sender)
{
    // Nothing is written to a stream for the all-clear case; the short text is set as a string.
    if (!BlankLabError) {
        sender->SetAsString(QStringLiteral("All VarLabels Have valid variables. No errors to report."));
        return;
    }
    const QString text =
        QStringLiteral("The above errors were caused by varlabels having both nil variables and nil Lines properties. "
                       "The new VarLabels have both of these properties, and one of the two should not be nil.") +
        QStringLiteral("  The new VarLabels can be used to display their Lines property much like The old TextLabels "
                       "used to, or they can also be set to display variables, just like VarLabels used to. Make sure "
                       "that either the") +
        QStringLiteral(" varlabels get valid variables, or they get a non-nil value for their lines property before "
                       "they print.");
    auto stream = std::make_unique<TMemoryStream>();
    WriteText(*stream, text);
    // The stream is rewound before it is handed over, so the variable reads the text from the
    // byte-order mark onward; the stream itself lives only until this method returns.
    stream->Seek(0, TSeekOrigin::soBeginning);
    sender->SetAsStream(stream.get());
}

// ---- Appearance

void TKivDiagForm::MiscDataStart(TPersistent*)
{
    // With no page or no labels, the section is finished and the summary says so; otherwise the
    // walk starts at label 0.
    m = 0;
    TZeqSubDataBand* band = FSections.value(QStringLiteral("Misc"));
    if (!FRPage || FRPage->Labels().empty()) {
        band->SetDataIsFinished(true);
        Var(QStringLiteral("MiscSumVar"))->SetAsString(QStringLiteral("There are no Labels to check."));
        return;
    }
    band->SetDataIsFinished(false);
}

void TKivDiagForm::MiscDataSkip(TPersistent*)
{
    ++m;
    if (!FRPage || m >= int(FRPage->Labels().size()))
        FSections.value(QStringLiteral("Misc"))->SetDataIsFinished(true);
}

void TKivDiagForm::MiscDataFilter(TPersistent*, bool& result)
{
    if (!FRPage || m < 0 || m >= int(FRPage->Labels().size()))
        return;
    TZeqLabel* label = FRPage->Labels()[size_t(m)];
    const QString L = label->Name();
    TZeqBand* band = label->Band();
    const QString B = band ? band->Name() : QString();
    // One stream collects every finding for this label, so a label that fails several checks
    // prints them all in one row.
    TMemoryStream stream;
    bool found = false;
    auto finding = [&](std::initializer_list<QString> pieces) {
        for (const QString& piece : pieces)
            WriteText(stream, piece);
        // Each finding rewinds the stream, hands all the text written so far to MiscVar, and then
        // seeks back to the end, so the next finding appends after it.
        stream.Seek(0, TSeekOrigin::soBeginning);
        Var(QStringLiteral("MiscVar"))->SetAsStream(&stream);
        stream.Seek(0, TSeekOrigin::soEnd);
        MiscError = true;
        found = true;
    };
    // A label can fail more than one check: for example, a stretching, non-wrapping label on a
    // band that does not stretch fails both the first and the third.
    if (label->Stretch() && band && !band->Stretch())
        finding({QStringLiteral("The label ") + L + QStringLiteral(" has its Stretch property ") +
                     QStringLiteral(" set to True, but the Stretch property of its band is false.  "),
                 QStringLiteral(" This may be intentional, but be sure that if ") + L +
                     QStringLiteral(" needs to stretch, that ") + B + QStringLiteral(" is tall enough to allow") +
                     QStringLiteral(" it to grow as tall as it needs to be.")});
    if (label->WrapText() && !label->Stretch())
        finding({QStringLiteral("The label ") + L + QStringLiteral(" has its Stretch property ") +
                     QStringLiteral(" set to false, but its WrapText property is set to True. This means that "),
                 L + QStringLiteral(" will wrap text to a new line if necessary, ") +
                     QStringLiteral("but it will not grow in height in order to do so. You may have done this "),
                 QStringLiteral("intentionally, but be careful to make sure that either") + L +
                     QStringLiteral("'s height is big enough to accomodate any possible caption "),
                 QStringLiteral("it may get, or its Stretch property gets set to True.")});
    if (label->Stretch() && !label->WrapText())
        finding({QStringLiteral("The label ") + L + QStringLiteral(" has its Stretch property") +
                     QStringLiteral(" set to true, but its WrapText property is set to false. This means that "),
                 L + QStringLiteral(" will grow in height if necessary, but it will not wrap text") +
                     QStringLiteral(", so it probably won't have a chance to grow in height. This probably is not"),
                 QStringLiteral(" the result you planned on. If you want the label to wrap text when necessary, set "
                                "Stretch to true, and WrapText to true.")});
    // The colour check covers only these three label kinds.
    const bool colourKind = dynamic_cast<TZeqTVLabel*>(label) || dynamic_cast<TZeqCheckLabel*>(label) ||
                            dynamic_cast<TZeqBarCodeLabel*>(label);
    // Compared as colour values: the window colour labels start with is white.
    // A label that takes its band's colour has not had its colour changed.
    if (colourKind && !label->ParentColor() && ColorToRGB(label->Color()) != ColorToRGB(clWhite) &&
        label->Transparent())
        finding({QStringLiteral("You have changed the color of ") + L +
                     QStringLiteral(" from its default, but you have left its transparent property to True.  "),
                 QStringLiteral("Transparent must be set to false in order to change the color of a label, otherwise "
                                "the label will be the same color as whatever is underneath it.")});
    if (auto v = dynamic_cast<TZeqvarlabel*>(label))
        if (TZeqVar* var = v->Variable(); var && var->DataType() == dtypeMemo && !(v->WrapText() && v->Stretch()))
            finding({L + QStringLiteral("'s variable, ") + var->Name(),
                     QStringLiteral(" is of type dTypeMemo, but ") + L +
                         QStringLiteral(" has its WrapText or Stretch property set to false."),
                     QStringLiteral(" Both of these properties should probably be set to true. Otherwise, the label "
                                    "will not wrap or move text down to the "),
                     QStringLiteral(" next line when text goes beyond the end of the label.")});
    // The row prints only when this label had at least one finding.
    result = found;
    // Set on every filtered label, so after the walk the summary reflects whether any label in
    // this run had a finding.
    Var(QStringLiteral("MiscSumVar"))
        ->SetAsString(MiscError ? QStringLiteral("The above errors effect the appearance of your report, and should "
                                                 "probably be fixed.")
                                : QStringLiteral("No miscellaneous errors to report."));
}

// ---- Entry point of the band manager

void RunDiagReport(TZeqGrouppage* page, IDesigner* designer)
{
    // Nothing happens unless the page's parent is a TZeqReport.
    auto report = page ? dynamic_cast<TZeqReport*>(page->Parent()) : nullptr;
    if (!report)
        return;
    struct Freer {
        void operator()(TKivDiagForm* f) const { f->Free(); }
    };
    // The form is made with the application as owner but freed through Free when this function
    // returns, after the report has run.
    std::unique_ptr<TKivDiagForm, Freer> form(new TKivDiagForm(&Application()));
    // Must be set before DiagProc, because HasHandler reads the designer while the report runs.
    form->PageDesigner = designer;
    form->DiagProc(report);
}

} // namespace kiv
