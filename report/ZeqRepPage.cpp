/*
 * Implements the structural side of a report page. It registers the page's stored properties,
 * builds and tears down the page, and keeps registries of labels, variables, levels, bands, groups
 * and data-source guides as plain pointer vectors. Components join these through the Insert calls
 * and leave through the Remove calls or through Notification when they are freed. At design time,
 * work such as adding the five main bands or rebuilding the variable list is posted as a message
 * to the page and done later in WndProc. OrderBands rebuilds the band vector in print order from
 * the main bands, the groups, the attached bands and the overlays.
 */
#include "report/ZeqRep.h"
#include "report/ZeqRepShared.h"

#include "output/KivView.h"
#include "output/KivFile.h"
#include "output/KivPSet.h"
#include "output/KivUtil.h"
#include "platform/design/DesignIntf.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/StringTable.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"
#include "report/KivPage.h"
#include "report/KivRtfC.h"
#include "report/ZeqConst.h"
#include "report/ZeqDest.h"
#include "report/ZeqRtf.h"
#include "report/ZeqStat.h"
#include "report/ZeqUtil.h"

#include <algorithm>

namespace kiv {

using namespace zeqrep;

// ===========================================================================
// TZeqPage: structure

const TClassInfo& TZeqPage::StaticClassInfo()
{
    // Built once, on the first call, as a function-local static. Each entry binds a stored name to
    // the page's getter and setter, or to the event or sub-object it exposes.
    static const TClassInfo info =
        TClassBuilder<TZeqPage>(QStringLiteral("TZeqPage"), &TScrollBox::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("TwoPass"), &TZeqPage::TwoPass, &TZeqPage::SetTwoPass, false)
            .Bool(QStringLiteral("ClipLabels"), &TZeqPage::ClipLabels, &TZeqPage::SetClipLabels)
            .Object(QStringLiteral("PageSetup"), &TZeqPageSetup::StaticClassInfo,
                    [](TZeqPage& p) -> TZeqPageSetup& { return p.PageSetup(); })
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqPage::BorderType, &TZeqPage::SetBorderType)
            .Enum(QStringLiteral("OutputType"), ZeqOutputTypeInfo(), &TZeqPage::OutputType, &TZeqPage::SetOutputType,
                  int64_t(otNormal))
            .Event(QStringLiteral("OnPreview"), [](TZeqPage& p) -> TEventBase& { return p.OnPreview; })
            .Event(QStringLiteral("OnUpdateStatus"), [](TZeqPage& p) -> TEventBase& { return p.OnUpdateStatus; })
            .String(QStringLiteral("KivFileName"), &TZeqPage::KivFileName, &TZeqPage::SetKivFileName)
            .String(QStringLiteral("Description"), &TZeqPage::Description, &TZeqPage::SetDescription)
            .Bool(QStringLiteral("CloseDataSet"), &TZeqPage::CloseDataSet, &TZeqPage::SetCloseDataSet)
            .Enum(QStringLiteral("DataRange"), ZeqDataRangeInfo(), &TZeqPage::DataRange, &TZeqPage::SetDataRange)
            .Event(QStringLiteral("OnDataStart"), [](TZeqPage& p) -> TEventBase& { return p.OnDataStart; })
            .Event(QStringLiteral("OnDataSkip"), [](TZeqPage& p) -> TEventBase& { return p.OnDataSkip; })
            .Event(QStringLiteral("OnDataFinish"), [](TZeqPage& p) -> TEventBase& { return p.OnDataFinish; })
            .Event(QStringLiteral("OnDataFilter"), [](TZeqPage& p) -> TEventBase& { return p.OnDataFilter; })
            .Bool(QStringLiteral("OmitLastPgFt"), &TZeqPage::OmitLastPgFt, &TZeqPage::SetOmitLastPgFt)
            .Reference(QStringLiteral("Head"), &TZeqBand::StaticClassInfo, &TZeqPage::Head, &TZeqPage::SetHead)
            .Reference(QStringLiteral("Detail"), &TZeqBand::StaticClassInfo, &TZeqPage::Detail, &TZeqPage::SetDetail)
            .Reference(QStringLiteral("Foot"), &TZeqBand::StaticClassInfo, &TZeqPage::Foot, &TZeqPage::SetFoot)
            .Reference(QStringLiteral("PageHead"), &TZeqBand::StaticClassInfo, &TZeqPage::PageHead,
                       &TZeqPage::SetPageHead)
            .Reference(QStringLiteral("PageFoot"), &TZeqBand::StaticClassInfo, &TZeqPage::PageFoot,
                       &TZeqPage::SetPageFoot)
            .String(QStringLiteral("RtfFile"), &TZeqPage::RtfFile, &TZeqPage::SetRtfFile)
            .Reference(QStringLiteral("DataSource"), &TDataSource::StaticClassInfo, &TZeqPage::DataSource,
                       &TZeqPage::SetDataSource)
            .Bool(QStringLiteral("CloseDataSources"), &TZeqPage::CloseDataSources, &TZeqPage::SetCloseDataSources,
                  true)
            .Bool(QStringLiteral("NoDataQuit"), &TZeqPage::NoDataQuit, &TZeqPage::SetNoDataQuit, false)
            .Event(QStringLiteral("OnNoData"), [](TZeqPage& p) -> TEventBase& { return p.OnNoData; })
            .Bool(QStringLiteral("NoRecordCount"), &TZeqPage::NoRecordCount, &TZeqPage::SetNoRecordCount, false)
            .Event(QStringLiteral("OnNewPage"), [](TZeqPage& p) -> TEventBase& { return p.OnNewPage; })
            .Event(QStringLiteral("OnBeforeNewPage"), [](TZeqPage& p) -> TEventBase& { return p.OnBeforeNewPage; })
            .Event(QStringLiteral("OnAfterDataSkip"), [](TZeqPage& p) -> TEventBase& { return p.OnAfterDataSkip; })
            .Bool(QStringLiteral("GroupPageBreaks"), &TZeqPage::GroupPageBreaks, &TZeqPage::SetGroupPageBreaks,
                  false);
    return info;
}

// The group page adds no properties of its own. It names the page's class info as its parent, so
// it streams with the page's list.
const TClassInfo& TZeqGrouppage::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqGrouppage>(QStringLiteral("TZeqGrouppage"), &TZeqPage::StaticClassInfo()).Creatable();
    return info;
}

// Both classes are registered when this file's statics are initialized, which calls each
// StaticClassInfo before any page exists.
static const TClassRegistration registerPage(TZeqPage::StaticClassInfo());
static const TClassRegistration registerGrouppage(TZeqGrouppage::StaticClassInfo());

// The helpers are owned through unique_ptr and go with the page. StartDateTime is the day of
// construction.
TZeqPage::TZeqPage(TComponent* owner)
    : TScrollBox(owner), FPageSetup(std::make_unique<TZeqPageSetup>()),
      FStartDateTime(QDate::currentDate()), FDataLink(std::make_unique<TDataLink>()),
      FPen(std::make_unique<TPen>()), FDataSourceManager(std::make_unique<TKivDataSourceManager>())
{
    SetColor(clWhite);
    // The default width is nine inches of screen pixels (864 at 96 ppi) and the height is 400.
    // Once the page has a parent, SetBounds replaces both.
    TScrollBox::SetBounds(0, 0, 9 * Screen().PixelsPerInch(), 400);
    // Gives the page setup its back pointer to this page.
    FPageSetup->SetPage(this);
}

TZeqPage::~TZeqPage()
{
    // Detaches the data link in case BeforeDestruction has not done it already.
    if (FDataLink->DataSource())
        FDataLink->SetDataSource(nullptr);
}

void TZeqPage::BeforeDestruction()
{
    // Groups are freed only when the page itself was allowed to go.
    if (FAllowDelete)
        DeleteAllGroups();
    if (FPageManager) {
        // The field is cleared before Free, so anything that reaches the page while the manager is
        // being destroyed finds no manager.
        TForm* manager = FPageManager;
        FPageManager = nullptr;
        manager->Free();
    }
    if (FDataLink->DataSource()) {
        // The free notification is dropped before the link lets go, so the departing data source
        // does not call back into a page that is being destroyed.
        RemoveFreeNotification(FDataLink->DataSource());
        FDataLink->SetDataSource(nullptr);
    }
    TScrollBox::BeforeDestruction();
}

bool TZeqPage::IsGroupPage() const { return dynamic_cast<const TZeqGrouppage*>(this) != nullptr; }

bool TZeqPage::GetAllowDelete() const
{
    // Deletion is refused only when the page is being designed, is parented, has AllowDelete off,
    // and neither it nor its owner is being destroyed.
    return !Designing() || FAllowDelete || HasState(csDestroying) || !Parent() ||
           (Owner() && Owner()->HasState(csDestroying));
}

void TZeqPage::ValidateDelete()
{
    if (!GetAllowDelete())
        throw Exception(LoadStr(SZeqNoPageDelete));
}

void TZeqPage::SafeDelete()
{
    // The flag is raised for this one Free. If Free raises, the flag goes back to false and the
    // exception goes no further.
    FAllowDelete = true;
    try {
        Free();
    } catch (...) {
        FAllowDelete = false;
    }
}

void TZeqPage::DeleteAllGroups()
{
    // Walks a copy, because freeing a group reaches RemoveGroup through Notification, and
    // RemoveGroup erases from FGroups during the loop.
    for (TZeqGroup* g : std::vector<TZeqGroup*>(FGroups))
        g->SafeDelete();
}

// ---- Registries

void TZeqPage::InsertVar(TZeqVar* variable)
{
    AddToList(FVars, variable);
    // Totals are kept in both lists, so VarUsed can cast every entry of FTotalVars to
    // TZeqTotalvar.
    if (dynamic_cast<TZeqTotalvar*>(variable))
        AddToList(FTotalVars, variable);
}

void TZeqPage::RemoveVar(TZeqVar* variable)
{
    // Maybe called from the variable's destructor: by pointer only.
    RemoveFromList(FVars, variable);
    RemoveFromList(FTotalVars, variable);
}

void TZeqPage::InsertLevel(TZeqLevel* level) { AddToList(FLevels, level); }
void TZeqPage::RemoveLevel(TZeqLevel* level) { RemoveFromList(FLevels, level); }
void TZeqPage::InsertDataSourceGuide(TZeqDSGuide* guide) { AddToList(FDataSourceList, guide); }
void TZeqPage::RemoveDataSourceGuide(TZeqDSGuide* guide) { RemoveFromList(FDataSourceList, guide); }
void TZeqPage::InsertLabel(TZeqLabel* label) { AddToList(FLabels, label); }
void TZeqPage::RemoveLabel(TZeqLabel* label) { RemoveFromList(FLabels, label); }

void TZeqPage::InsertBand(TZeqBand* band)
{
    // psInsertBand blocks a nested insert while one is under way. OrderBands also stays idle while
    // the flag is set.
    if (FPageState & psInsertBand)
        return;
    FPageState |= psInsertBand;
    AddToList(FBands, band);
    FPageState &= ~unsigned(psInsertBand);
}

void TZeqPage::RemoveBand(TZeqBand* band) { RemoveFromList(FBands, band); }

void TZeqPage::InsertSubBand(TZeqBand* band)
{
    // Attached bands show no caption of their own: a single space blanks it.
    AddToList(FSubBands, band);
    band->SetCaption(QStringLiteral(" "));
}
void TZeqPage::RemoveSubBand(TZeqBand* band) { RemoveFromList(FSubBands, band); }

void TZeqPage::InsertOverLayBand(TZeqBand* band)
{
    AddToList(FOverLayBands, band);
    band->SetCaption(QStringLiteral(" "));
}
void TZeqPage::RemoveOverLayBand(TZeqBand* band) { RemoveFromList(FOverLayBands, band); }

void TZeqPage::InsertSubDataBand(TZeqBand* band)
{
    AddToList(FSubDataBands, band);
    band->SetCaption(QStringLiteral(" "));
}
void TZeqPage::RemoveSubDataBand(TZeqBand* band) { RemoveFromList(FSubDataBands, band); }

void TZeqPage::InsertDataHFBand(TZeqBand* band)
{
    AddToList(FDataHFBands, band);
    band->SetCaption(QStringLiteral(" "));
}
void TZeqPage::RemoveDataHFBand(TZeqBand* band) { RemoveFromList(FDataHFBands, band); }

void TZeqPage::InsertGroup(TZeqGroup* group) { AddToList(FGroups, group); }
void TZeqPage::RemoveGroup(TZeqGroup* group)
{
    // A group also leaves FGroupList, so the list never keeps a freed group.
    RemoveFromList(FGroups, group);
    RemoveFromList(FGroupList, group);
}

// Used when a band is freed. Every list and main-band slot that could hold it is cleared, so no
// pointer to it survives.
void TZeqPage::ForgetBand(TZeqBand* band)
{
    RemoveFromList(FBands, band);
    RemoveFromList(FSubBands, band);
    RemoveFromList(FSubDataBands, band);
    RemoveFromList(FDataHFBands, band);
    RemoveFromList(FOverLayBands, band);
    RemoveFromList(FOverLayList, band);
    // A band can sit in any of the five main slots. Each slot that holds it is set back to null.
    for (TZeqBand** main : {&FHead, &FDetail, &FFoot, &FPageHead, &FPageFoot})
        if (*main == band)
            *main = nullptr;
}

void TZeqPage::SetMainBand(TZeqBand*& field, TZeqBand* value)
{
    if (field == value)
        return;
    field = value;
    // The free notification makes Notification run when the band goes, and ForgetBand then clears
    // this field.
    if (value)
        FreeNotification(value);
}

void TZeqPage::Notification(TComponent* component, TOperation operation)
{
    TScrollBox::Notification(component, operation);
    // Only the viewer's removal is handled here. Everything after this block runs for every
    // component.
    if (operation == TOperation::opRemove && component == FKivViewer) {
        // The viewer went with the page file it was given: nothing may
        // record into it any more.
        FKivViewer = nullptr;
        // Only while a document is open and its page file went to the viewer. The output is
        // detached and generation stops at its next check.
        if (FDocOpen && FKivFileTaken && FPrintTo) {
            FPrintTo->SetKivFile(nullptr);
            FPrintTo->SetDestination(kdNoWhere);
            FKivFileTaken = false;
            FAbortPrinting = true;
        }
    }
    const bool designing = Designing();
    // The manager is refreshed when any data source is inserted or removed. The page lets go of
    // its own source only when that source is the one removed.
    if (auto ds = dynamic_cast<TDataSource*>(component)) {
        UpdatePageManager();
        if (operation == TOperation::opRemove && ds == DataSource())
            SetDataSource(nullptr);
    }
    // Field changes at design time schedule a rebuild of the variable list rather than doing it
    // here.
    if (designing && dynamic_cast<TField*>(component))
        PostUpdateVarlist();
    // From here on, only removals are handled.
    if (operation != TOperation::opRemove)
        return;
    if (auto label = dynamic_cast<TZeqLabel*>(component)) {
        RemoveLabel(label);
        UpdatePageManager();
    } else if (auto variable = dynamic_cast<TZeqVar*>(component)) {
        RemoveVar(variable);
        UpdatePageManager();
    } else if (auto level = dynamic_cast<TZeqLevel*>(component)) {
        RemoveLevel(level);
        UpdatePageManager();
    } else if (auto band = dynamic_cast<TZeqBand*>(component)) {
        // ForgetBand also clears any main-band slot and every attached-band list that held the
        // band.
        RemoveBand(band);
        ForgetBand(band);
    } else if (auto guide = dynamic_cast<TZeqDSGuide*>(component)) {
        RemoveDataSourceGuide(guide);
        UpdatePageManager();
    } else if (auto group = dynamic_cast<TZeqGroup*>(component)) {
        RemoveGroup(group);
        UpdatePageManager();
    }
    // The manager was freed elsewhere, so the page only forgets it.
    if (component == FPageManager)
        FPageManager = nullptr;
}

void TZeqPage::SetPageManager(TForm* value)
{
    FPageManager = value;
    if (value)
        FreeNotification(value);
}

TDataSource* TZeqPage::DataSource() const { return FDataLink->DataSource(); }

void TZeqPage::SetDataSource(TDataSource* value)
{
    // Setting the same source again does nothing. Otherwise the old source's notification is
    // dropped before the new one is hooked.
    if (value == DataSource())
        return;
    if (DataSource())
        RemoveFreeNotification(DataSource());
    FDataLink->SetDataSource(value);
    if (value)
        FreeNotification(value);
}

TDataSet* TZeqPage::GetDataSet() const { return FDataLink->DataSet(); }

// Each of these reads the level through the band's UpdateLevel, and gives null when the slot is
// empty.
TZeqLevel* TZeqPage::DetailLevel() const { return FDetail ? FDetail->UpdateLevel() : nullptr; }
TZeqLevel* TZeqPage::HeadLevel() const { return FHead ? FHead->UpdateLevel() : nullptr; }
TZeqLevel* TZeqPage::PageHeadLevel() const { return FPageHead ? FPageHead->UpdateLevel() : nullptr; }

TComponent* TZeqPage::BandOfLevel(const TZeqLevel* level) const
{
    // Gives the first band in Bands with that update level. A null level never matches.
    for (TZeqBand* band : Bands())
        if (level && band->UpdateLevel() == level)
            return band;
    return nullptr;
}

void TZeqPage::SetParent(TWinControl* parent)
{
    if (parent != Parent()) {
        auto report = dynamic_cast<TZeqReport*>(parent);
        // A page may be parented only by a report, or by nothing. Abort cancels any other parent.
        if (parent && !report)
            Abort();
        // The page of a run stays where it is until the run has ended.
        if (FInRun && !HasState(csDestroying))
            Abort();
        // The page leaves the old report's page list before it joins the new report's.
        if (FReport)
            FReport->RemovePage(this);
        if (report)
            report->InsertPage(this);
        TScrollBox::SetParent(parent);
        // A page added under design takes its place inside the report at
        // once, and the overlay's buttons and rulers theirs around it.
        if (report && Designing() && !StreamBusy())
            report->PositionButtons();
    }
    // Posted on every SetParent with a parent, even an unchanged one. WndProc adds bands only when
    // the page has none, so repeats do no harm.
    if (parent && !HasState(csDestroying))
        PostMessage(Handle(), ZM_ADDBANDS);
}

void TZeqPage::SetBounds(int left, int top, int width, int height)
{
    // While streaming, the stored position is ignored. Loaded calls SetBounds again once reading
    // is over.
    if (StreamBusy())
        return;
    // Inside a report, the requested values are ignored and the page fills the parent less the
    // margins. For an 800x600 report that gives left 35, top 55, size 745x525.
    if (Parent())
        TScrollBox::SetBounds(MarginLeft, MarginTop, Parent()->Width() - MarginLeft - MarginRight,
                              Parent()->Height() - MarginTop - MarginBottom);
    else
        TScrollBox::SetBounds(MarginLeft, MarginTop, width, height);
}

void TZeqPage::SetOrder(int pos)
{
    FOrder = pos;
    // For example, a pos of 2 gives the name "Page: 2".
    SetPageName(QStringLiteral("Page: ") + QString::number(pos));
}

int TZeqPage::getppi() const
{
    // The report's resolution is used only when the page is both parented and linked to a report.
    if (Parent() && FReport)
        return FReport->PixelsPerInch();
    return Screen().PixelsPerInch();
}

int TZeqPage::getpagewidth() const
{
    // The print width is converted from the setup's units into inches and scaled by the
    // resolution. For example, 8 inches at 96 ppi gives 768 pixels.
    const double inches = FPageSetup->UM().ToIn(FPageSetup->GetPrintWidth(), FPageSetup->Units());
    return Round(inches * getppi());
}

int TZeqPage::getpageheight() const
{
    const double inches = FPageSetup->UM().ToIn(FPageSetup->GetPrintHeight(), FPageSetup->Units());
    return Round(inches * getppi());
}

int TZeqPage::LeftMarginPixels() const
{
    // The margins use the same conversion as the page size, so their pixels match the band
    // layout's.
    return Round(FPageSetup->UM().ToIn(FPageSetup->LeftMargin(), FPageSetup->Units()) * getppi());
}

int TZeqPage::TopMarginPixels() const
{
    return Round(FPageSetup->UM().ToIn(FPageSetup->TopMargin(), FPageSetup->Units()) * getppi());
}

TZeqDataSourceGuide* TZeqPage::GetDataSourceGuide(const QString& fullDSName) const
{
    if (fullDSName.isEmpty())
        return nullptr;
    // The names are compared in upper case, so the match ignores case. The first match decides,
    // even when it finds no guide.
    const QString name = fullDSName.toUpper();
    for (qsizetype i = 0; i < FFullDSNames.size(); ++i) {
        if (FFullDSNames[i].toUpper() != name)
            continue;
        // The names and the sources are parallel lists. A name with no source at its index gives
        // null.
        if (size_t(i) >= FFullDSList.size())
            return nullptr;
        TDataSource* ds = FFullDSList[size_t(i)];
        // Gives the first guide whose data source is the named one, provided it is a
        // TZeqDataSourceGuide.
        for (TZeqDSGuide* g : FDataSourceList)
            if (g->DataSource() == ds)
                return dynamic_cast<TZeqDataSourceGuide*>(g);
        return nullptr;
    }
    return nullptr;
}

bool TZeqPage::VarUsed(TZeqVar* variable) const
{
    if (!variable)
        return false;
    for (TZeqLabel* l : FLabels) {
        TZeqVar* shown = nullptr;
        // Each label kind exposes its variable through its own getter. A total label is checked
        // through its TotalVariable.
        if (auto v = dynamic_cast<TZeqvarlabel*>(l))
            shown = v->Variable();
        else if (auto c = dynamic_cast<TZeqCheckLabel*>(l))
            shown = c->Variable();
        else if (auto b = dynamic_cast<TZeqBarCodeLabel*>(l))
            shown = b->Variable();
        else if (auto i = dynamic_cast<TZeqImageLabel*>(l))
            shown = i->Variable();
        else if (auto t = dynamic_cast<TZeqTotalvarLabel*>(l))
            shown = t->TotalVariable();
        else if (auto r = dynamic_cast<TZeqRichTextLabel*>(l))
            shown = r->Variable();
        if (shown == variable)
            return true;
    }
    for (TZeqVar* v : FTotalVars)
        if (static_cast<TZeqTotalvar*>(v)->Variable() == variable)
            return true;
    for (TZeqGroup* g : FGroups)
        if (g->Variable() == variable)
            return true;
    return false;
}

std::vector<TZeqVar*> TZeqPage::VarsOf(TZeqLevel* level) const
{
    std::vector<TZeqVar*> result;
    // A null level matches nothing, so UpdateVars and VarMarkUpdate do nothing for it.
    if (!level)
        return result;
    for (TZeqVar* v : FVars)
        if (v->UpdateLevel() == level)
            result.push_back(v);
    return result;
}

void TZeqPage::UpdateVars(TZeqLevel* level)
{
    for (TZeqVar* v : VarsOf(level))
        v->UpdateLast();
}

void TZeqPage::VarMarkUpdate(TZeqLevel* level, TZeqUpdateMode mode)
{
    for (TZeqVar* v : VarsOf(level))
        v->SetUpdateMode(mode);
}

void TZeqPage::UpdateData()
{
    // Walks a copy of FVars, so the loop still works if a variable's UpdateData adds to or removes
    // from the list.
    for (TZeqVar* v : std::vector<TZeqVar*>(FVars))
        v->UpdateData();
}

// ---- Design surface

void TZeqPage::Redraw()
{
    if (!Designing())
        return;
    Invalidate();
    for (TZeqBand* band : FBands)
        band->Invalidate();
}

void TZeqPage::SetupChanged()
{
    // The buttons are placed first, then the bands, then the page is repainted and the rulers are
    // marked invalid.
    if (FReport)
        FReport->PositionButtons();
    ArrangeBands();
    Redraw();
    if (FReport && FReport->RepDesign())
        FReport->RepDesign()->RulerInvalid();
    for (TZeqBand* band : std::vector<TZeqBand*>(FBands))
        band->Invalidate();
}

void TZeqPage::DesignerModified()
{
    if (IDesigner* designer = FindDesigner(this))
        designer->Modified();
}

void TZeqPage::VarChanged()
{
    // SendMessage runs the manager's handler before this returns, unlike the posts in
    // UpdatePageManager.
    if (!HasState(csDestroying) && FPageManager)
        SendMessage(FPageManager->Handle(), PM_VARCHANGED);
}

void TZeqPage::UpdatePageManager()
{
    if (Designing() && !HasState(csLoading) && !HasState(csDestroying) && FPageManager)
        PostMessage(FPageManager->Handle(), PM_UPDATEFORM);
}

void TZeqPage::PostUpdateVarlist()
{
    if (Designing() && !HasState(csLoading))
        PostMessage(Handle(), ZM_UPDATEVARLIST);
}

void TZeqPage::UpdateDataLists()
{
    // The flag stops re-entry, for example from the manager's handler. It is cleared on both the
    // normal and the exception path.
    if (FInUpdateDataLists)
        return;
    FInUpdateDataLists = true;
    try {
        if (FLetUpdateDataList) {
            FFullDSList.clear();
            FFullDSNames.clear();
            // The designer makes the manager when there is none. PM_SETDATALISTS then asks the
            // manager to fill FFullDSList and FFullDSNames again.
            if (FReport && FReport->RepDesign())
                FReport->RepDesign()->CreatePageManager();
            if (FPageManager)
                SendMessage(FPageManager->Handle(), PM_SETDATALISTS);
        }
    } catch (...) {
        FInUpdateDataLists = false;
        throw;
    }
    FInUpdateDataLists = false;
}

void TZeqPage::UpdateVarList()
{
    // The run is skipped while another is under way or while the data lists are being refilled.
    if ((FPageState & psUpdateVarList) || FInUpdateDataLists)
        return;
    // The variables and guides made or dropped here follow the form's data;
    // the command that called (if any) tells the designer of its change.
    TDesignReading reading;
    FPageState |= psUpdateVarList;
    try {
        TComponent* owner = Owner();
        // Tests whether any variable of the page already has the given built-in id, so each
        // built-in variable is made only once.
        auto hasId = [this](TZeqVarId id) {
            return std::any_of(FVars.begin(), FVars.end(), [id](TZeqVar* v) { return v->Id() == id; });
        };
        if (!hasId(vidDateTimeVar)) {
            auto v = new TZeqDateTimeVar(owner);
            ZeqAutoSetComponentName(v, QStringLiteral("svarDateTime"), false);
            v->SetParent(this);
            v->SetAutoVar(true);
        }
        if (!hasId(vidPageVar)) {
            auto v = new TZeqPageVar(owner);
            ZeqAutoSetComponentName(v, QStringLiteral("svarPage"), false);
            v->SetParent(this);
            v->SetAutoVar(true);
            // The page-number variable is updated at the page header's level.
            v->SetUpdateLevel(PageHeadLevel());
        }
        // The source list is refreshed before guides are matched against it.
        UpdateDataLists();
        // Walks a copy, since Free leads through Notification to RemoveDataSourceGuide. Guides
        // inherited from an ancestor form are kept.
        for (TZeqDSGuide* g : std::vector<TZeqDSGuide*>(FDataSourceList))
            if (!g->DataSource() && !KivIsAncestor(g)) {
                g->SetParent(nullptr);
                g->Free();
            }
        for (size_t i = 0; i < FFullDSList.size(); ++i) {
            TDataSource* ds = FFullDSList[i];
            const bool guided = std::any_of(FDataSourceList.begin(), FDataSourceList.end(),
                                            [ds](TZeqDSGuide* g) { return g->DataSource() == ds; });
            // A source with no name at its index is checked against an empty name in NoDsgList.
            const QString name = qsizetype(i) < FFullDSNames.size() ? FFullDSNames[qsizetype(i)] : QString();
            if (!guided && !FNoDsgList.contains(name))
                AddDataSource(ds);
        }
        for (TZeqVar* v : std::vector<TZeqVar*>(FVars)) {
            auto db = dynamic_cast<TZeqDBVar*>(v);
            // Only automatic field variables with no data source or no data set are freed.
            // Variables inherited from an ancestor form are left alone.
            if (db && db->Id() == vidAutoDataVar && (!db->DataSource() || !db->DataSource()->DataSet()) &&
                !KivIsAncestor(db)) {
                db->SetParent(nullptr);
                db->Free();
            }
        }
        if (FPageManager)
            SendMessage(FPageManager->Handle(), PM_DATAUPDATEVARS);
    } catch (...) {
        FPageState &= ~unsigned(psUpdateVarList);
        throw;
    }
    FPageState &= ~unsigned(psUpdateVarList);
}

void TZeqPage::AddDataSource(TDataSource* dataSource)
{
    // Guides are made only at design time and never during loading, so a stored form keeps exactly
    // the guides it saved.
    if (!Designing() || HasState(csLoading))
        return;
    // The guide belongs to the page's owner, like the other parts of the form. If setting it up
    // raises, it is freed and the exception passes on.
    auto guide = new TZeqDataSourceGuide(Owner());
    try {
        guide->SetParent(this);
        ZeqAutoSetComponentName(guide, guide->ClassName(), true);
        guide->SetDataSource(dataSource);
        guide->SetUpdateLevel(DetailLevel());
    } catch (...) {
        guide->Free();
        throw;
    }
    UpdatePageManager();
}

void TZeqPage::AddMainBands()
{
    struct Spec {
        // A reference into made, so that each loop pass stores its band in the right slot.
        TZeqBand*& Field;
        const char* BandName;
        const char* Name;
        int Height;
        bool Header;
    };
    TZeqBand* made[5] = {};
    const Spec specs[] = {{made[0], "Report Header", "ReportHeaderBand", 5, true},
                          {made[1], "Page Header", "PageHeaderBand", 20, true},
                          {made[2], "Detail", "DetailBand", 20, false},
                          {made[3], "Page Footer", "PageFooterBand", 20, false},
                          {made[4], "Report Footer", "ReportFooterBand", 20, false}};
    // The bands are stacked with 15 pixels between them. Their tops come out as 20, 40, 75, 110
    // and 145, from the heights 5, 20, 20, 20, 20.
    int top = 20, previousHeight = 0;
    bool first = true;
    for (const Spec& s : specs) {
        auto band = new TZeqBand(Owner());
        s.Field = band;
        band->SetParent(this);
        if (!first)
            top = top + previousHeight + 15;
        first = false;
        // Each band is 3 pixels narrower than the page's printable width.
        band->SetBounds(band->Left(), top, getpagewidth() - 3, s.Height);
        previousHeight = s.Height;
        band->SetCaption(QStringLiteral(" "));
        band->SetBandName(QString::fromLatin1(s.BandName));
        ZeqAutoSetComponentName(band, QString::fromLatin1(s.Name), false);
        // Each main band gets a level of its own, owned with the band. Header levels are marked as
        // headers.
        auto level = new TZeqLevel(band->Owner());
        level->SetParent(this);
        ZeqAutoSetComponentName(level, band->Name() + QStringLiteral("level"), false);
        level->SetIsHeader(s.Header);
        band->SetUpdateLevel(level);
    }
    // The report header starts hidden. Assigning through the setters also registers each band for
    // free notification.
    made[0]->SetVisible(false);
    SetHead(made[0]);
    SetPageHead(made[1]);
    SetDetail(made[2]);
    SetPageFoot(made[3]);
    SetFoot(made[4]);
}

void TZeqPage::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case ZM_UPDATEVARLIST:
        if (Designing() && !HasState(csLoading) && !HasState(csDestroying))
            UpdateVarList();
        return;
    case ZM_ADDBANDS:
        // ProcessMessages lets pending work finish first. The tests are repeated afterwards,
        // because bands may have arrived or the page may be going by then.
        if (Designing() && !StreamBusy() && FBands.empty() && !HasState(csDestroying)) {
            Application().ProcessMessages();
            if (FBands.empty() && !HasState(csDestroying)) {
                AddMainBands();
                // The rulers beside the new bands.
                if (FReport)
                    FReport->PositionButtons();
                DesignerModified();
            }
        }
        return;
    case WM_SIZE:
    case WM_HSCROLL:
        // The base handler runs first, so the bands are placed against the new size or scroll
        // position.
        TScrollBox::WndProc(message);
        ArrangeBands();
        return;
    default: TScrollBox::WndProc(message);
    }
}

void TZeqPage::DefineProperties(TFiler& filer)
{
    TScrollBox::DefineProperties(filer);
    // Order is always written. On reading, it goes through SetOrder, so the page name is rebuilt.
    filer.DefineProperty(
        QStringLiteral("Order"), [this](TReader& r) { SetOrder(r.ReadInteger()); },
        [this](TWriter& w) { w.WriteInteger(FOrder); }, true);
    // An older stored form: read and dropped, never written.
    filer.DefineProperty(
        QStringLiteral("DataSet"), [](TReader& r) { r.ReadIdent(); }, nullptr, false);
    filer.DefineProperty(
        QStringLiteral("NoDsgList"),
        [this](TReader& r) {
            // The list is emptied first, so reading replaces it rather than adding to it.
            FNoDsgList.clear();
            r.ReadListBegin();
            while (!r.EndOfList())
                FNoDsgList << r.ReadString();
            r.ReadListEnd();
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (const QString& s : FNoDsgList)
                w.WriteString(s);
            w.WriteListEnd();
        },
        !FNoDsgList.isEmpty());
}

void TZeqPage::Loaded()
{
    TScrollBox::Loaded();
    // the sheet's sides, now that their unit is known
    FPageSetup->CheckSize();
    // At run time the fonts are kept at the report's resolution, and no layout work is done.
    if (!Designing()) {
        KeepFontPixels(*this, getppi());
        CheckFontSize(*this);
        return;
    }
    CheckFontSize(*this);
    // Now that streaming is over, SetBounds fits the page into its report.
    SetBounds(Left(), Top(), Width(), Height());
    OrderBands();
    ArrangeBands();
    if (FReport && FReport->RepDesign())
        FReport->RepDesign()->RulerUpdate();
}

// ---- Band order

void TZeqPage::OrderBands()
{
    // Nothing is done while streaming, before any band exists, or in the middle of a band insert.
    if (StreamBusy() || FBands.empty() || (FPageState & psInsertBand))
        return;
    // Ordering needs all five main bands. Without them, FBands is left as it is.
    if (!FHead || !FPageHead || !FDetail || !FPageFoot || !FFoot)
        return;
    // Groups, outermost first, numbered 0, 1, 2 ...
    std::vector<TZeqGroup*> old = FGroups;
    FGroups.clear();
    // A selection by Level, where a tie keeps the earlier group. The groups are then renumbered
    // from 0; for example, levels 5, 2, 9 become 0, 1, 2 in the order 2, 5, 9.
    while (!old.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < old.size(); ++i)
            if (old[i]->Level() < old[best]->Level())
                best = i;
        old[best]->SetLevel(int(FGroups.size()));
        FGroups.push_back(old[best]);
        old.erase(old.begin() + long(best));
    }
    std::vector<TZeqBand*> bands;
    AddSubBand(FHead, bands);
    AddSubBand(FPageHead, bands);
    for (TZeqGroup* g : FGroups)
        if (g->Header())
            AddSubBand(g->Header(), bands);
    AddSubBand(FDetail, bands);
    // Footers go innermost first, the reverse of the headers, so each group's header and footer
    // enclose the groups within it.
    for (auto it = FGroups.rbegin(); it != FGroups.rend(); ++it)
        if ((*it)->Footer())
            AddSubBand((*it)->Footer(), bands);
    AddSubBand(FPageFoot, bands);
    AddSubBand(FFoot, bands);
    std::vector<TZeqBand*> firsts, lasts;
    // Overlays are split by First and placed after all other bands: the first-page set, then the
    // rest.
    for (TZeqBand* b : FOverLayBands)
        (static_cast<TZeqOverlayBand*>(b)->First() ? firsts : lasts).push_back(b);
    for (TZeqBand* b : ByOrder(firsts, true))
        AddBand(b, bands);
    for (TZeqBand* b : ByOrder(lasts, true))
        AddBand(b, bands);
    // The new order replaces FBands. AddBand places only bands that were already in FBands.
    FBands = bands;
}

void TZeqPage::AddSubBand(TZeqBand* band, std::vector<TZeqBand*>& bands)
{
    // A band already placed (a cycle of attachments) is not placed again.
    if (!band || InList(bands, band))
        return;
    // A sub data band is surrounded by its data head bands before it and its data foot bands after
    // it, each placed with its own attachments.
    const bool subData = dynamic_cast<TZeqSubDataBand*>(band) != nullptr;
    if (subData)
        for (TZeqBand* b : std::vector<TZeqBand*>(FDataHFBands))
            if (IsDataHead(b) && b->Band() == band)
                AddSubBand(b, bands);
    std::vector<TZeqBand*> above, below;
    // Sub bands attached to this band go above or below it as their Above says.
    for (TZeqBand* b : FSubBands)
        if (b->Band() == band)
            (static_cast<TZeqSubBand*>(b)->Above() ? above : below).push_back(b);
    for (TZeqBand* b : ByOrder(above, true))
        AddBand(b, bands);
    AddBand(band, bands);
    for (TZeqBand* b : ByOrder(below, true))
        AddBand(b, bands);
    if (subData)
        for (TZeqBand* b : std::vector<TZeqBand*>(FDataHFBands))
            if (IsDataFoot(b) && b->Band() == band)
                AddSubBand(b, bands);
}

void TZeqPage::AddBand(TZeqBand* band, std::vector<TZeqBand*>& bands)
{
    // A band already placed is skipped. A band not registered in FBands is left out, but its sub
    // data bands are still placed.
    if (InList(bands, band))
        return;
    if (InList(FBands, band))
        bands.push_back(band);
    std::vector<TZeqBand*> subData;
    // Sub data bands hang after the band they belong to, each with its own attachments placed by
    // AddSubBand.
    for (TZeqBand* b : FSubDataBands)
        if (b->Band() == band)
            subData.push_back(b);
    for (TZeqBand* b : ByOrder(subData, false))
        AddSubBand(b, bands);
}

} // namespace kiv
