/*
 * Implements the bands of a group page: their streamed properties, their design-time behaviour and
 * the three ways a band prints. Print draws a fixed band once. StartPrint, SpendHeight and
 * PrintHeight print a stretching band in slices, with PrintHeight called again until FEndPrint
 * marks that every label has ended. PrintRtf writes the band as rows of an RTF document. A band
 * joins its page's lists through SetParent and leaves them in RemoveFromPage or its destructor.
 * The sub-data band walks its own data set through DataStart, DataSkip and DataFinish, and
 * handlers can take over each step.
 */
#include "report/ZeqRep.h"
#include "report/ZeqRepShared.h"

#include "output/KivView.h"
#include "output/KivFile.h"
#include "output/KivPSet.h"
#include "output/KivUtil.h"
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

namespace {

// A label whose place or size the page file cannot hold is named in the error.
template <typename TPrint> auto PrintNamed(const TZeqLabel& label, TPrint print)
{
    // Only page-file errors get the label's name; other errors pass through unchanged. print's
    // result is passed back, so the same wrapper serves callbacks that return nothing and ones
    // that return a height.
    try {
        return print();
    } catch (const EKivFileError& e) {
        throw EKivFileError(QStringLiteral("%1: %2").arg(ShownName(label), e.Message()));
    }
}

} // namespace

// ===========================================================================
// TZeqBand

const TClassInfo& TZeqBand::StaticClassInfo()
{
    // A trailing value on a property is its stored default.
    static const TClassInfo info =
        TClassBuilder<TZeqBand>(QStringLiteral("TZeqBand"), &TCustomPanel::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("ParentColor"), &TZeqBand::ParentColor, &TZeqBand::SetParentColor, true)
            .String(QStringLiteral("BandName"), &TZeqBand::BandName, &TZeqBand::SetBandName)
            .Event(QStringLiteral("OnPrintWhen"), [](TZeqBand& b) -> TEventBase& { return b.OnPrintWhen; })
            .Reference(QStringLiteral("Updatelevel"), &TZeqLevel::StaticClassInfo, &TZeqBand::UpdateLevel,
                       &TZeqBand::SetUpdateLevel)
            .Bool(QStringLiteral("Visible"), &TZeqBand::Visible, &TZeqBand::SetVisible, true)
            .Bool(QStringLiteral("Stretch"), &TZeqBand::Stretch, &TZeqBand::SetStretch, false)
            .Bool(QStringLiteral("NewPage"), &TZeqBand::NewPage, &TZeqBand::SetNewPage, false)
            .Bool(QStringLiteral("NewPageRepeat"), &TZeqBand::NewPageRepeat, &TZeqBand::SetNewPageRepeat, false)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqBand::BorderType, &TZeqBand::SetBorderType,
                  int64_t(btNone))
            .Object(QStringLiteral("ReserveSpace"), &TZeqReserveSpace::StaticClassInfo,
                    [](TZeqBand& b) -> TZeqReserveSpace& { return b.ReserveSpace(); })
            .Bool(QStringLiteral("KeepTogether"), &TZeqBand::KeepTogether, &TZeqBand::SetKeepTogether, false)
            .Event(QStringLiteral("OnBeforePrint"), [](TZeqBand& b) -> TEventBase& { return b.OnBeforePrint; })
            .Event(QStringLiteral("OnAfterPrint"), [](TZeqBand& b) -> TEventBase& { return b.OnAfterPrint; })
            .Enum(QStringLiteral("Shade"), KivShadePercentInfo(), &TZeqBand::Shade, &TZeqBand::SetShade,
                  int64_t(spNone));
    return info;
}

const TClassInfo& TZeqSubBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqSubBand>(QStringLiteral("TZeqSubBand"), &TZeqBand::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Band"), &TZeqBand::StaticClassInfo, &TZeqSubBand::Band, &TZeqSubBand::SetBand)
            .Integer(QStringLiteral("Order"), &TZeqSubBand::Order, &TZeqSubBand::SetOrder, 0)
            .Bool(QStringLiteral("Above"), &TZeqSubBand::Above, &TZeqSubBand::SetAbove);
    return info;
}

const TClassInfo& TZeqOverlayBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqOverlayBand>(QStringLiteral("TZeqOverlayBand"), &TZeqBand::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("First"), &TZeqOverlayBand::First, &TZeqOverlayBand::SetFirst, true)
            .Integer(QStringLiteral("Order"), &TZeqOverlayBand::Order, &TZeqOverlayBand::SetOrder, 0)
            .Integer(QStringLiteral("TopOffset"), &TZeqOverlayBand::TopOffset, &TZeqOverlayBand::SetTopOffset, 0)
            .Integer(QStringLiteral("LeftOffset"), &TZeqOverlayBand::LeftOffset, &TZeqOverlayBand::SetLeftOffset, 0)
            .Bool(QStringLiteral("UseMargins"), &TZeqOverlayBand::UseMargins, &TZeqOverlayBand::SetUseMargins, true);
    return info;
}

const TClassInfo& TZeqSubDataBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqSubDataBand>(QStringLiteral("TZeqSubDataBand"), &TZeqBand::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Band"), &TZeqBand::StaticClassInfo, &TZeqSubDataBand::Band,
                       &TZeqSubDataBand::SetBand)
            .Integer(QStringLiteral("Order"), &TZeqSubDataBand::Order, &TZeqSubDataBand::SetOrder, 0)
            .Bool(QStringLiteral("CloseDataSet"), &TZeqSubDataBand::CloseDataSet, &TZeqSubDataBand::SetCloseDataSet)
            .Enum(QStringLiteral("DataRange"), ZeqDataRangeInfo(), &TZeqSubDataBand::DataRange,
                  &TZeqSubDataBand::SetDataRange)
            .Reference(QStringLiteral("DataSource"), &TDataSource::StaticClassInfo, &TZeqSubDataBand::DataSource,
                       &TZeqSubDataBand::SetDataSource)
            .Event(QStringLiteral("OnDataStart"), [](TZeqSubDataBand& b) -> TEventBase& { return b.OnDataStart; })
            .Event(QStringLiteral("OnDataSkip"), [](TZeqSubDataBand& b) -> TEventBase& { return b.OnDataSkip; })
            .Event(QStringLiteral("OnDataFinish"), [](TZeqSubDataBand& b) -> TEventBase& { return b.OnDataFinish; })
            .Event(QStringLiteral("OnAfterDataSkip"),
                   [](TZeqSubDataBand& b) -> TEventBase& { return b.OnAfterDataSkip; })
            .Event(QStringLiteral("OnDataFilter"), [](TZeqSubDataBand& b) -> TEventBase& { return b.OnDataFilter; });
    return info;
}

const TClassInfo& TZeqDataHeadBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqDataHeadBand>(QStringLiteral("TZeqDataHeadBand"), &TZeqBand::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Band"), &TZeqBand::StaticClassInfo, &TZeqDataHeadBand::Band,
                       &TZeqDataHeadBand::SetBand);
    return info;
}

const TClassInfo& TZeqDataFootBand::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqDataFootBand>(QStringLiteral("TZeqDataFootBand"), &TZeqDataHeadBand::StaticClassInfo())
            .Creatable();
    return info;
}

static const TClassRegistration registerBand(TZeqBand::StaticClassInfo());
static const TClassRegistration registerSubBand(TZeqSubBand::StaticClassInfo());
static const TClassRegistration registerOverlayBand(TZeqOverlayBand::StaticClassInfo());
static const TClassRegistration registerSubDataBand(TZeqSubDataBand::StaticClassInfo());
static const TClassRegistration registerDataHeadBand(TZeqDataHeadBand::StaticClassInfo());
static const TClassRegistration registerDataFootBand(TZeqDataFootBand::StaticClassInfo());

TZeqBand::TZeqBand(TComponent* owner)
    : TCustomPanel(owner), FBrush(std::make_unique<TBrush>()), FPen(std::make_unique<TPen>()),
      FReserveSpace(std::make_unique<TZeqReserveSpace>(this))
{
    SetParentColor(true);
    if (HasState(csDesigning) || (owner && owner->HasState(csDesigning)))
        SetCaption(QStringLiteral(" "));
}

TZeqBand::~TZeqBand()
{
    // Reached without Free: leave the page's lists (by pointer only).
    if (!TornDown() && FPage)
        FPage->ForgetBand(this);
}

bool TZeqBand::GetAllowDelete() const { return DeletionAllowed(*this, FAllowDelete); }

void TZeqBand::ValidateDelete()
{
    if (!GetAllowDelete())
        throw Exception(LoadStr(SZeqNoBandDelete));
}

void TZeqBand::SafeDelete() { FreeAllowed(*this, FAllowDelete); }

// A plain band is its own main band; attached kinds follow FBand instead, through
// AttachedMainBand.
TZeqBand* TZeqBand::GetMainBand() const { return const_cast<TZeqBand*>(this); }

TZeqReport* TZeqBand::GetReport() const { return FPage ? FPage->Report() : nullptr; }

int TZeqBand::getppi() const { return FPage ? FPage->getppi() : Screen().PixelsPerInch(); }

void TZeqBand::SetParent(TWinControl* parent)
{
    // Only a page that AcceptsPage allows can take the band; any other parent aborts silently
    // before the parent changes.
    if (parent == Parent())
        return;
    auto page = dynamic_cast<TZeqPage*>(parent);
    if (parent && (!page || !AcceptsPage(page)))
        Abort();
    TCustomPanel::SetParent(parent);
    // The old page is left after the parent changes and before the new page is joined, so the band
    // is never in two pages' lists.
    RemoveFromPage();
    if (page) {
        FPage = page;
        JoinPage(page);
        page->InsertBand(this);
    }
}

void TZeqBand::RemoveFromPage()
{
    if (!FPage)
        return;
    TZeqPage* old = FPage;
    // FPage is cleared before LeavePage and RemoveBand run, so anything they call sees the band
    // without a page.
    FPage = nullptr;
    LeavePage(old);
    old->RemoveBand(this);
}

void TZeqBand::SetName(const QString& newName)
{
    TCustomPanel::SetName(newName);
    // The page manager lists bands by name, so a rename refreshes it.
    if (FPage)
        FPage->UpdatePageManager();
}

void TZeqBand::Loaded()
{
    TCustomPanel::Loaded();
    // a page holds at most 32767 pixels
    if (Height() < 0 || Height() > INT16_MAX)
        throw EReadError(QStringLiteral("Band %1: height %2 is out of range (0 to %3)").arg(Name()).arg(Height()).arg(INT16_MAX));
    if (!Designing())
        KeepFontPixels(*this, getppi());
    CheckFontSize(*this);
}

void TZeqBand::Notification(TComponent* component, TOperation operation)
{
    TCustomPanel::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    // A freed label leaves the band's and the page's lists; freed references to the reserve-space
    // band, update level or attached band are cleared.
    if (auto label = dynamic_cast<TZeqLabel*>(component))
        RemoveLabel(label);
    if (component == FReserveSpace->FBand)
        FReserveSpace->FBand = nullptr;
    if (component == FUpdateLevel)
        FUpdateLevel = nullptr;
    if (component == FBand)
        FBand = nullptr;
}

namespace {
// The form text with the line "object NAME: TZeqTextLabel" of exactly that
// label made a variable label's; empty when no line changed.
QString RewriteTextLabel(const QString& text, const QString& name)
{
    // Without a name there is nothing to match, so nothing changes.
    if (name.isEmpty())
        return QString();
    QStringList lines = text.split(QLatin1Char('\n'));
    const QString want = QStringLiteral("object %1: TZeqTextLabel").arg(name);
    bool changed = false;
    for (QString& line : lines) {
        QString body = line;
        // Each line keeps its CR, so text split on LF keeps its CRLF line ends when joined again.
        const bool cr = body.endsWith(QLatin1Char('\r'));
        if (cr)
            body.chop(1);
        const QString trimmed = body.trimmed();
        // Compared case-insensitively with surrounding spaces trimmed; every matching line is
        // rewritten, not only the first.
        if (trimmed.compare(want, Qt::CaseInsensitive) != 0)
            continue;
        // The leading indent is kept, e.g. "  object Label1: TZeqTextLabel" becomes "  object
        // Label1: TZeqvarlabel".
        const QString indent = body.left(body.indexOf(trimmed));
        line = indent + QStringLiteral("object %1: TZeqvarlabel").arg(name) + (cr ? QStringLiteral("\r") : QString());
        changed = true;
    }
    return changed ? lines.join(QLatin1Char('\n')) : QString();
}
} // namespace

void TZeqBand::DesignMouse(int x, int y)
{
    // Adding the band's Top turns the band's y into a page y for the designer's rulers.
    if (TZeqReport* report = GetReport(); report && report->RepDesign())
        report->RepDesign()->RulerXY(x, Top() + y);
}

bool TZeqBand::DragOver(TPersistent* source, int x, int y)
{
    TZeqReport* report = GetReport();
    if (!Designing() || !report || !report->RepDesign())
        return false;
    // Only sources the designer accepts can be dropped, and the rulers follow the mouse while
    // dragging.
    if (!report->RepDesign()->ZeqDropOK(source))
        return false;
    DesignMouse(x, y);
    return true;
}

void TZeqBand::DragDrop(TPersistent* source, int x, int y)
{
    TZeqReport* report = GetReport();
    if (Designing() && report && report->RepDesign())
        report->RepDesign()->ZeqDroplabels(source, this, x, y);
}

void TZeqBand::WndProc(TMessage& message)
{
    if (message.Msg == CM_DESIGNHITTEST) {
        TCustomPanel::WndProc(message);
        // The base handling goes first; the rulers then follow the point in LParam.
        DesignMouse(PointParamX(message.LParam), PointParamY(message.LParam));
        return;
    }
    if (message.Msg == CM_DRAG) {
        // LParam carries the drag record. A drop is handled; any other drag message answers 1 to
        // accept or 0 to refuse.
        auto drag = reinterpret_cast<const TDragRecord*>(message.LParam);
        if (!drag)
            return;
        if (drag->Kind == TDragMessage::dmDragDrop)
            DragDrop(drag->Source, drag->X, drag->Y);
        else
            message.Result = DragOver(drag->Source, drag->X, drag->Y) ? 1 : 0;
        return;
    }
    if (message.Msg != ZM_LABELREWRITE) {
        TCustomPanel::WndProc(message);
        return;
    }
    // The label by its handle: a label freed meanwhile finds nothing.
    auto label = dynamic_cast<TZeqLabel*>(Application().FindControl(HWND(message.LParam)));
    if (!label)
        return;
    // The clipboard is replaced only when a line for that label was found.
    const QString text = RewriteTextLabel(ClipboardText(), label->Name());
    if (!text.isEmpty())
        SetClipboardText(text);
}

void TZeqBand::InsertLabel(TZeqLabel* label)
{
    // A label is listed on the band and, while the band has a page, on the page as well.
    AddToList(FLabels, label);
    if (FPage)
        FPage->InsertLabel(label);
}

void TZeqBand::RemoveLabel(TZeqLabel* label)
{
    RemoveFromList(FLabels, label);
    if (FPage)
        FPage->RemoveLabel(label);
}

// The caption strip's check boxes and name follow the band's properties.
void TZeqBand::SetVisible(bool value) { SetAndSync(FVisible, value); }
void TZeqBand::SetStretch(bool value) { SetAndSync(FStretch, value); }
void TZeqBand::SetNewPage(bool value) { SetAndSync(FNewPage, value); }
void TZeqBand::SetNewPageRepeat(bool value) { SetAndSync(FNewPageRepeat, value); }

void TZeqBand::SetAndSync(bool& field, bool value)
{
    // An unchanged value does not resync the caption strip.
    if (field == value)
        return;
    field = value;
    SyncHead();
}

void TZeqBand::SetBorderType(TZeqBorderType value)
{
    if (value == FBorderType)
        return;
    FBorderType = value;
    Invalidate();
}

void TZeqBand::SetShade(TKivShadePercent value)
{
    if (value == FShade)
        return;
    FShade = value;
    Invalidate();
}

void TZeqBand::SetBandName(const QString& value)
{
    if (value == FBandName)
        return;
    FBandName = value;
    if (FPage)
        FPage->UpdatePageManager();
    SyncHead();
}

void TZeqBand::SetUpdateLevel(TZeqLevel* value)
{
    if (value == FUpdateLevel)
        return;
    FUpdateLevel = value;
    if (value)
        FreeNotification(value);
}

void TZeqBand::SetOrder(int value)
{
    if (value == FOrder)
        return;
    FOrder = value;
    // Bands are reordered only at design time outside streaming; while loading or running the
    // order is just stored.
    if (Designing() && !StreamBusy() && FPage) {
        FPage->OrderBands();
        FPage->ArrangeBands();
    }
}

void TZeqBand::SetBand(TZeqBand* value)
{
    if (value == FBand)
        return;
    // Refused: the band itself, or a band that (through its own bands) hangs on this one.
    std::vector<const TZeqBand*> seen;
    // Follows the chain of attached bands from value, and seen stops at a loop already there. E.g.
    // with A attached to B, setting B's band to A finds A, then A's band B, which is this, and
    // aborts.
    for (const TZeqBand* b = value; b && !InList(seen, b); b = b->FBand) {
        if (b == this)
            Abort();
        seen.push_back(b);
    }
    FBand = value;
    if (value)
        FreeNotification(value);
}

bool TZeqBand::GetPrintOk()
{
    // A hidden band never prints; a band continued onto a new page prints only with NewPageRepeat.
    if (!FVisible || (FContinued && !FNewPageRepeat))
        return false;
    if (!OnPrintWhen)
        return true;
    bool result = false;
    try {
        // The handler sets result; a handler that throws means the band does not print, and the
        // error is dropped.
        Fire(OnPrintWhen, this, result);
    } catch (...) {
        return false;
    }
    return result;
}

int TZeqBand::GetPrintHeight() { return PrintOk() ? Height() : 0; }

void TZeqBand::BeforePrint()
{
    FireShown(OnBeforePrint, this);
}

void TZeqBand::AfterPrint()
{
    FireShown(OnAfterPrint, this);
}

void TZeqBand::PushDest()
{
    TKivOutput* output = FPage ? FPage->PrintTo() : nullptr;
    if (!output)
        return;
    // The destination is saved, and output goes nowhere while the page does not print, so labels
    // printed before PopDest produce no output.
    FSaveOutputDest = output->Destination();
    if (!FPage->GetPrintOk())
        output->SetDestination(kdNoWhere);
}

void TZeqBand::PopDest()
{
    if (TKivOutput* output = FPage ? FPage->PrintTo() : nullptr)
        output->SetDestination(FSaveOutputDest);
}

namespace {
// Background, border: the band's own drawing over a rectangle of the page.
// The shade leaves out one pixel on every side; a slice's shade reaches the
// rectangle's right edge (the page width less 2).
void DrawBandBack(TZeqBand& band, TZeqPage& page, TKivCanvas& canvas, int width, int height, bool slice = false)
{
    // The rectangle starts at the page's current print position.
    const TRect r{page.XPos(), page.YPos(), page.XPos() + width, page.YPos() + height};
    if (band.Shade() != spNone) {
        canvas.SetFont(band.Font());
        TBrush white;
        white.SetColor(clWhite);
        white.SetStyle(TBrushStyle::bsSolid);
        canvas.SetBrush(white);
        canvas.ShadeRect(TRect{r.Left + 1, r.Top + 1, slice ? r.Right : r.Right - 1, r.Bottom - 1}, band.Shade());
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
    }
    band.Pen().SetWidth(1);
    band.Pen().SetColor(clBlack);
    canvas.SetPen(band.Pen());
    band.Brush().SetColor(band.Color());
    canvas.SetBrush(band.Brush());
    // A white band draws no fill.
    if (ColorToRGB(band.Color()) != ColorToRGB(clWhite))
        page.FillRect(TRect{0, 1, width, 1 + height});
    ZeqDrawBorder(canvas, r, band.BorderType(), false);
}
} // namespace

void TZeqBand::Print(TZeqPage* page)
{
    if (!PrintOk() || !page)
        return;
    BeforePrint();
    FBandState |= bsPrinting;
    // Events and the printing state still happen when the page does not print; only the drawing is
    // skipped.
    if (page->GetPrintOk()) {
        if (TKivCanvas* canvas = page->Canvas()) {
            // Reaches from the current x position to the right margin, less 1.
            const int width = page->getpagewidth() + page->LeftMarginPixels() - page->XPos() - 1;
            DrawBandBack(*this, *page, *canvas, width, Height());
        }
        // A copy of the list, so a label leaving the band while printing does not upset the loop.
        for (TZeqLabel* label : std::vector<TZeqLabel*>(FLabels))
            PrintNamed(*label, [&] { label->Print(page, Height()); });
    }
    FBandState &= ~unsigned(bsPrinting);
    AfterPrint();
}

void TZeqBand::StartPrint()
{
    if (!PrintOk()) {
        FEndPrint = true;
        return;
    }
    BeforePrint();
    FBandState |= bsPrinting;
    // A label that ended in the last print starts again.
    for (TZeqLabel* label : std::vector<TZeqLabel*>(FLabels))
        if (label->Parent() == this) {
            label->SetEndPrint(false);
            label->StartPrint();
        }
    FEndPrint = false;
    FFirstPass = true;
}

int TZeqBand::SpendHeight(TZeqPage* page, int space)
{
    if (!PrintOk())
        return 0;
    // A fixed band needs its whole height or nothing: e.g. height 40 in space 30 gives 0.
    if (!FStretch)
        return space >= Height() ? Height() : 0;
    // A stretching band asks its open labels when it fits, when space is -1, or when the page
    // stands at LastPagePos; otherwise it needs nothing here.
    if (space >= Height() || space == -1 || (page && page->LastPagePos() == page->YPos())) {
        int need = 0;
        for (TZeqLabel* label : std::vector<TZeqLabel*>(FLabels))
            if (label->Parent() == this && !label->EndPrint())
                need = std::max(need, label->SpendHeight(page, space));
        return need;
    }
    return 0;
}

int TZeqBand::PrintHeight(TZeqPage* page, int space)
{
    if (!PrintOk()) {
        FEndPrint = true;
        return 0;
    }
    int result;
    // The band prints when its height fits or the page stands at LastPagePos; otherwise it takes
    // the rest of the page and is asked again.
    if (space >= Height() || (page && page->LastPagePos() == page->YPos())) {
        int need = 0;
        for (TZeqLabel* label : std::vector<TZeqLabel*>(FLabels))
            if (label->Parent() == this && !label->EndPrint())
                need = std::max(need, label->SpendHeight(page, space));
        if (need > 0 && page && page->GetPrintOk()) {
            // On the first slice the band takes at least its design height: labels needing 30 in a
            // band 50 high give 50.
            if (FFirstPass && need < Height())
                need = Height();
            if (TKivCanvas* canvas = page->Canvas())
                DrawBandBack(*this, *page, *canvas, page->getpagewidth() - 1, need, true);
        }
        // Labels print between PushDest and PopDest; PopDest runs on failure too.
        PushDest();
        try {
            for (TZeqLabel* label : std::vector<TZeqLabel*>(FLabels))
                if (label->Parent() == this)
                    need = std::max(need, PrintNamed(*label, [&] { return label->PrintHeight(page, space, need); }));
        } catch (...) {
            PopDest();
            throw;
        }
        PopDest();
        // The band ends only when none of its own labels is still open.
        const bool open = std::any_of(FLabels.begin(), FLabels.end(),
                                      [this](TZeqLabel* l) { return l->Parent() == this && !l->EndPrint(); });
        if (!open)
            FEndPrint = true;
        result = FFirstPass && need < Height() ? Height() : need;
    } else {
        // Too little room on a page that has content: take the rest of it.
        result = std::max(space, 0);
    }
    FFirstPass = false;
    if (FEndPrint)
        AfterPrint();
    return result;
}

void TZeqBand::FinishedPrint() { FBandState &= ~unsigned(bsPrinting); }

// Zero means nothing has printed yet, which RtfResumeRow relies on.
int64_t TZeqBand::PrintProgress() const
{
    int64_t progress = 0;
    for (TZeqLabel* label : FLabels)
        if (label->Parent() == this)
            progress += label->PrintProgress();
    return progress;
}

namespace {
// The exact height in twips of each row the band writes, so that the rows
// add up to the height the band prints with on a page: the rows after the
// first are as high as their labels need (a memo's line height, a line of
// the band its height below the line above). In a band of one line the
// first row takes the rest of the band; in a band of several lines, which
// stand where the pages print them, the rest follows the last row (After).
// Nothing for a band without height, whose rows run on into the next
// paragraph.
struct TRtfRows {
    std::vector<int32_t> Twips;
    int32_t After = 0;
};

TRtfRows RtfRowTwips(TZeqBand& band, const std::vector<TZeqLabel*>& labels, int lines)
{
    if (band.Height() <= 0)
        return {};
    // The first row starts at 0; each label adds its row heights into rows.
    std::vector<int> rows(1, 0);
    for (TZeqLabel* label : labels)
        label->RtfRowHeights(rows);
    int64_t rest = 0;
    for (size_t r = 1; r < rows.size(); ++r)
        rest += rows[r];
    int64_t whole = band.Height();
    // A stretching band grows to hold all its rows.
    if (band.Stretch())
        whole = std::max<int64_t>(whole, rest + rows[0]);
    int after = 0;
    // E.g. height 100 and rows {0, 20, 20}, so rest 40: with several lines the first row becomes 1
    // and After 59; with one line the first row takes 60.
    if (lines > 1) {
        rows[0] = std::max(rows[0], 1);
        after = int(std::max<int64_t>(0, whole - rest - rows[0]));
    } else {
        rows[0] = whole - rest > 0 ? int(whole - rest) : std::max(rows[0], 1);
    }
    // Rounded as a running sum, so the twips add up as the pixels do.
    const int ppi = std::max(1, band.getppi());
    TRtfRows out;
    out.Twips.reserve(rows.size());
    int64_t pixels = 0;
    int32_t done = 0;
    for (int h : rows) {
        pixels += h;
        // E.g. ppi 100 and rows {1, 1, 1}: running totals 14.4, 28.8, 43.2 round to 14, 29, 43,
        // giving 14, 15 and 14 twips, which add up to the 43 of 3 pixels.
        const int32_t to = int32_t(Round(double(pixels) * 1440.0 / ppi));
        // Every row is at least 1 twip.
        out.Twips.push_back(std::max(1, to - done));
        done = to;
    }
    if (after > 0)
        out.After = std::max(0, int32_t(Round(double(pixels + after) * 1440.0 / ppi)) - done);
    return out;
}
} // namespace

int TZeqBand::PlaceRtfRows()
{
    std::vector<TZeqLabel*> text;
    for (TZeqLabel* label : FLabels) {
        // Every label first gets its own Row at top 0; only labels that print RTF text are then
        // placed by line.
        label->SetRtfPlace(label->Row(), 0);
        if (label->RtfPrint() && label->RtfText())
            text.push_back(label);
    }
    std::stable_sort(text.begin(), text.end(), [](const TZeqLabel* a, const TZeqLabel* b) { return a->Top() < b->Top(); });
    int line = 0, lineTop = 0, lineBottom = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        TZeqLabel* label = text[i];
        if (i > 0 && label->Top() >= lineBottom) {
            ++line;
            lineTop = lineBottom;
        }
        lineBottom = std::max(lineBottom, label->Top() + label->Height());
        // A label asking for a later Row keeps that row; one at or above the found line is moved
        // onto it.
        if (label->Row() <= line)
            label->SetRtfPlace(line, lineTop);
    }
    // The count of lines, 0 when no label prints RTF text.
    return text.empty() ? 0 : line + 1;
}

int TZeqBand::RtfResumeRow()
{
    // Nothing printed yet: the whole band goes on.
    if (PrintProgress() == 0)
        return 0;
    // The lowest row at which an own label resumes; negative answers are left out, and with none
    // the result stays ZeqMaxRtfRows.
    int row = ZeqMaxRtfRows;
    for (TZeqLabel* label : FLabels)
        if (label->Parent() == this) {
            const int r = label->RtfResumeRow();
            if (r >= 0)
                row = std::min(row, r);
        }
    return row;
}

void TZeqBand::PrintRtf(TZeqPage* page, TZeqRtfFile* rtf)
{
    if (PrintOk()) {
        const int lines = PlaceRtfRows();
        // A copy of the list, with every label reset and started anew.
        std::vector<TZeqLabel*> labels(FLabels);
        for (TZeqLabel* label : labels) {
            label->SetEndPrint(false);
            label->StartPrint();
        }
        // Left to right by tab anchor; labels at the same anchor keep their order.
        std::stable_sort(labels.begin(), labels.end(),
                         [](const TZeqLabel* a, const TZeqLabel* b) { return a->GetTabPos() < b->GetTabPos(); });
        const TRtfRows rows = rtf ? RtfRowTwips(*this, labels, lines) : TRtfRows{};
        const std::vector<int32_t>& heights = rows.Twips;
        // What a page adds where the band's rows are split between pages.
        int splitPixels = 0;
        if (rtf && Stretch())
            for (TZeqLabel* label : labels)
                splitPixels = std::max(splitPixels, label->RtfSplitPixels());
        // Pixels to twips at 1440 per inch: e.g. 10 pixels at 96 ppi is 150 twips.
        const int32_t splitTwips = int32_t(Round(double(splitPixels) * 1440.0 / std::max(1, getppi())));
        // Labels the pages print past the right margin keep their lines whole.
        if (rtf && page) {
            int reach = 0;
            for (TZeqLabel* label : labels)
                reach = std::max(reach, label->Left() + label->Width());
            // How far the rightmost label passes the page width, in pixels.
            const int overhang = reach - page->getpagewidth();
            // A row is one line as on the page: it runs on past the paper's
            // edge rather than wrap, whatever the word processor makes of
            // labels whose text passes the next one's tab stop.
            rtf->SetOverhang(std::max(rtf->PaperWidth(),
                                      overhang > 0 ? int32_t(Round(double(overhang) * 1440.0 / std::max(1, getppi()))) : 0));
        }
        BeforePrint();
        FBandState |= bsPrinting;
        // The page header's rows head every page of the document.
        const bool header = rtf && page && (page->GroupPageState() & gpsPrintPageHead);
        if (header)
            rtf->StartHeader();
        // The page footer's rows foot every page, in the room the pages keep for it.
        const bool foot = rtf && page && !header && (page->GroupPageState() & gpsPrintPageFoot);
        if (foot)
            rtf->StartFooter();
        // Without a writer the labels still go through their rows.
        const bool bordered = rtf && FBorderType != btNone;
        // The border type is set on any writer; only a band with a border opens one.
        if (rtf)
            rtf->SetBorderType(FBorderType == btUnderLine ? rbtBottom : rbtBox);
        if (bordered)
            rtf->StartBorder();
        // Rows until every label has ended; a label that stops printing (its
        // print-when turned false, hidden) has ended, and a label still open
        // after the last row a band can have is ended too.
        auto open = [&] {
            // Labels whose PrintOk turned false are marked ended here, as the comment above
            // describes.
            bool any = false;
            for (TZeqLabel* label : labels)
                if (!label->EndPrint()) {
                    if (!label->PrintOk())
                        label->SetEndPrint(true);
                    else
                        any = true;
                }
            return any;
        };
        // (A band that starts a new page has had its break from the page.)
        int row = 0;
        do {
            if (rtf) {
                rtf->SetBandRow(row);
                rtf->ParagraphDefault();
                // Rows past the computed heights get no row height; rows after the first add the
                // split allowance, and the last computed row carries After as space below.
                if (size_t(row) < heights.size())
                    rtf->RowHeight(heights[size_t(row)], row > 0 ? splitTwips : 0);
                if (size_t(row) + 1 == heights.size())
                    rtf->SpaceAfter(rows.After);
            }
            for (TZeqLabel* label : labels)
                label->PrintTab(page, rtf, row);
            for (TZeqLabel* label : labels)
                label->PrintRtf(page, rtf, row);
            // Only a band with height ends each row with a paragraph.
            if (rtf && Height() > 0)
                rtf->NewParagraph();
            ++row;
        } while (row < ZeqMaxRtfRows && open());
        if (rtf) {
            rtf->SetBandRow(-1);
            rtf->SetOverhang(0);
        }
        if (bordered)
            rtf->EndBorder();
        if (header)
            rtf->EndHeader();
        if (foot)
            rtf->EndFooter();
        // Every label is marked ended once the rows are done, whether or not it finished by
        // itself.
        for (TZeqLabel* label : labels)
            label->SetEndPrint(true);
        FBandState &= ~unsigned(bsPrinting);
        AfterPrint();
    }
    // FEndPrint is set even when the band did not print.
    FEndPrint = true;
}

// ---- The kinds

bool TZeqSubBand::AcceptsPage(TZeqPage* page) const { return page && page->IsGroupPage(); }
// Sub, overlay, sub-data and data-head bands belong only on a group page.
bool TZeqOverlayBand::AcceptsPage(TZeqPage* page) const { return page && page->IsGroupPage(); }
bool TZeqSubDataBand::AcceptsPage(TZeqPage* page) const { return page && page->IsGroupPage(); }
bool TZeqDataHeadBand::AcceptsPage(TZeqPage* page) const { return page && page->IsGroupPage(); }

void TZeqSubBand::SetAbove(bool value)
{
    if (value == FAbove)
        return;
    FAbove = value;
    if (Designing() && !StreamBusy() && FPage) {
        FPage->OrderBands();
        FPage->ArrangeBands();
    }
}

void TZeqOverlayBand::SetFirst(bool value)
{
    if (value == FFirst)
        return;
    FFirst = value;
    if (Designing() && !StreamBusy() && FPage) {
        FPage->OrderBands();
        FPage->ArrangeBands();
    }
}

TZeqBand* TZeqBand::AttachedMainBand() const
{
    // An attached kind with nothing attached throws; otherwise the chain is followed, so a band
    // attached to another attached band reaches the plain band at its end.
    if (!FBand)
        throw Exception(QStringLiteral("The band %1 is not attached to a band").arg(Name()));
    return FBand->GetMainBand();
}

TZeqBand* TZeqSubBand::GetMainBand() const { return AttachedMainBand(); }
TZeqBand* TZeqSubDataBand::GetMainBand() const { return AttachedMainBand(); }
TZeqBand* TZeqDataHeadBand::GetMainBand() const { return AttachedMainBand(); }

TZeqSubDataBand::TZeqSubDataBand(TComponent* owner) : TZeqBand(owner), FDataLink(std::make_unique<TDataLink>()) {}

void TZeqSubDataBand::SetNewPageRepeat(bool value)
{
    // At design time a true value is refused with a message and not stored; false, or any value at
    // run time, is set.
    if (value && Designing()) {
        ShowMessage(QStringLiteral("Look in the help on how to set repeat on a subdata band."));
        return;
    }
    TZeqBand::SetNewPageRepeat(value);
}

TZeqSubDataBand::~TZeqSubDataBand()
{
    // The data link is detached before it is freed.
    if (FDataLink->DataSource())
        FDataLink->SetDataSource(nullptr);
}

void TZeqSubDataBand::SetDataSource(TDataSource* value)
{
    if (value == DataSource())
        return;
    // The free notification moves from the old source to the new one.
    if (DataSource())
        RemoveFreeNotification(DataSource());
    FDataLink->SetDataSource(value);
    if (value)
        FreeNotification(value);
}

void TZeqSubDataBand::Notification(TComponent* component, TOperation operation)
{
    TZeqBand::Notification(component, operation);
    if (operation == TOperation::opRemove && component && component == DataSource())
        FDataLink->SetDataSource(nullptr);
}

void TZeqSubDataBand::DefineProperties(TFiler& filer)
{
    TZeqBand::DefineProperties(filer);
    // An older stored form: read and dropped, never written.
    filer.DefineProperty(QStringLiteral("DataSet"), [](TReader& r) { r.ReadIdent(); }, nullptr, false);
}

bool TZeqSubDataBand::Filter()
{
    // With no filter handler every record is accepted.
    if (!OnDataFilter)
        return true;
    bool result = false;
    Fire(OnDataFilter, this, result);
    return result;
}

void TZeqSubDataBand::AfterDataSkip()
{
    FireShown(OnAfterDataSkip, this);
}

void TZeqSubDataBand::DataStart()
{
    // Each start clears FSkipWatch, which the skip checks share.
    FDataIsFinished = false;
    FSkipWatch = {};
    // A band whose data failed once stays finished for the rest of the run.
    if (FDataFailed) {
        FDataIsFinished = true;
        return;
    }
    try {
        // A start handler takes over positioning and may finish the data itself. The record it
        // leaves current is then filtered: an accepted one gets AfterDataSkip, a refused one is
        // skipped.
        if (OnDataStart) {
            Fire(OnDataStart, this);
            if (!FDataIsFinished) {
                if (Filter())
                    AfterDataSkip();
                else
                    DataSkip();
            }
        } else if (TDataSet* ds = DataSet()) {
            if (FPage) {
                // A data set that failed to open was reported by the manager:
                // the band is left out for the rest of the run, silently.
                TKivDataSourceManager* dsm = FPage->DataSourceManager();
                // Activation goes through the page's manager; if the source could not be
                // activated, the band is finished and marked failed.
                dsm->ActivateDataSource(DataSource());
                if (const TKivDataSource* entry = dsm->Find(DataSource()); entry && entry->UnableToActivate) {
                    FDataIsFinished = true;
                    FDataFailed = true;
                    return;
                }
            }
            // A data set the band closed after the last record is its own to open.
            if (FClosedOwn && !ds->Active())
                ds->Open();
            FClosedOwn = false;
            // Single-record range: only the current record, with no First. An inactive, empty or
            // ended set gives nothing.
            if (FDataRange == drSingleRecord) {
                if (!ds->Active() || ds->IsEmpty() || ds->Eof()) {
                    FDataIsFinished = true;
                } else {
                    FDataIsFinished = !Filter();
                    if (!FDataIsFinished)
                        AfterDataSkip();
                }
            } else {
                // All records: from the first, and a refused first record is skipped like any
                // other.
                ds->First();
                if (ds->Eof())
                    FDataIsFinished = true;
                else if (Filter())
                    AfterDataSkip();
                else
                    DataSkip();
            }
        } else {
            FDataIsFinished = true;
        }
    } catch (...) {
        // Reported once; the same failure would come with every master record.
        FDataIsFinished = true;
        const QString why = ErrorText(std::current_exception());
        // An error without text finishes the band for this start only; it is not marked failed.
        if (why.isEmpty())
            return;
        FDataFailed = true;
        // Thrown and caught at once, so ShowCurrent shows it with the band's name as the current
        // exception.
        try {
            throw Exception(QStringLiteral("The data of band %1 cannot be read: %2; the band is left out for the rest "
                                           "of the run")
                                .arg(Name(), why));
        } catch (...) {
            ShowCurrent(this);
        }
    }
}

void TZeqSubDataBand::SkipByHandler()
{
    TDataSet* ds = DataSet();
    // The place before the handler lets CheckSkipMoved compare it with the place after, unless the
    // handler finished the data.
    const TDataPlace before = TDataPlace::Of(ds);
    Fire(OnDataSkip, this);
    if (!FDataIsFinished)
        CheckSkipMoved(before, ds, FSkipWatch, "band", *this);
}

void TZeqSubDataBand::DataSkip()
{
    const auto aborted = [this] { return FPage && FPage->AbortPrinting(); };
    try {
        if (OnDataSkip) {
            SkipByHandler();
            // Records the filter refuses are skipped; an abort ends the loop.
            for (int refused = 1; OnDataFilter && !FDataIsFinished && !Filter(); ++refused) {
                CheckRefused(refused, DataSet(), true, "band", *this);
                if (aborted()) {
                    FDataIsFinished = true;
                    break;
                }
                SkipByHandler();
            }
            if (!FDataIsFinished)
                AfterDataSkip();
        } else if (TDataSet* ds = DataSet()) {
            // A single-record band has nothing after its one record.
            if (FDataRange == drSingleRecord) {
                FDataIsFinished = true;
            } else {
                ds->Next();
                for (int refused = 1; OnDataFilter && !ds->Eof() && !Filter(); ++refused) {
                    CheckRefused(refused, ds, false, "band", *this);
                    if (aborted())
                        break;
                    ds->Next();
                }
                // At the end or after an abort the band is finished; otherwise the record now
                // current was accepted.
                if (ds->Eof() || aborted())
                    FDataIsFinished = true;
                else
                    AfterDataSkip();
            }
        } else {
            FDataIsFinished = true;
        }
    } catch (const ESkipGaveUp&) {
        FDataIsFinished = true;
        EndRunOnGiveUp(FPage, this);
    } catch (...) {
        // A skip that fails would print the same record again and again.
        FDataIsFinished = true;
        ShowCurrent(this);
    }
    // Runs after every skip, including one that failed.
    Application().ProcessMessagesWhileBusy();
}

void TZeqSubDataBand::DataFinish()
{
    try {
        if (OnDataFinish)
            Fire(OnDataFinish, this);
        else if (TDataSet* ds = DataSet(); ds && FCloseDataSet && ds->Active()) {
            ds->Close();
            FClosedOwn = true;
        }
    } catch (...) {
        ShowCurrent(this);
    }
}

} // namespace kiv
