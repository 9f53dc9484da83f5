// The design surface of a page: the caption strips under the bands, the
// arrangement of bands and strips one under another (following the page's
// scroll positions), the check boxes kept in step with the bands'
// properties both ways, and the bands' design-time painting.
#include "output/KivOut.h"
#include "output/KivUtil.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqRep.h"

#include <algorithm>

namespace kiv {

namespace {

// The caption strip names a band by its BandName, else (a band made in
// code) by its component name.
QString StripName(const TZeqBand& band) { return band.BandName().isEmpty() ? band.Name() : band.BandName(); }

} // namespace

namespace {

// Strip height; the arrow, label and boxes are one pixel shorter so they fit inside it.
constexpr int BandHeadHeight = 15;

// A check box owned and parented by the strip, 7-point Arial, 75 pixels wide at the given left;
// the constructor places four of them 100 pixels apart, starting at 175.
TCheckBox* MakeCheck(TZeqBandHead* head, const char* caption, int left)
{
    auto* box = new TCheckBox(head);
    box->SetParent(head);
    box->Font().SetName(QStringLiteral("Arial"));
    box->Font().SetSize(7);
    box->SetCaption(QString::fromLatin1(caption));
    box->SetBounds(left, 0, 75, BandHeadHeight - 1);
    return box;
}

} // namespace

// ---- TZeqBandHead

const TClassInfo& TZeqBandHead::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqBandHead>(QStringLiteral("TZeqBandHead"), &TCustomPanel::StaticClassInfo());
    return info;
}

// The strip starts 600 by 15 at the origin, with the arrow at 25 and the name label at 50;
// MakeBandHead and ArrangeBands place and size it afterwards.
TZeqBandHead::TZeqBandHead(TComponent* owner) : TCustomPanel(owner)
{
    SetCaption(QStringLiteral(" "));
    SetBevelOuter(TPanelBevel::bvNone);
    TCustomPanel::SetBounds(0, 0, 600, BandHeadHeight);
    FArrow = new TPaintBox(this);
    FArrow->SetParent(this);
    FArrow->SetBounds(25, 0, BandHeadHeight - 1, BandHeadHeight - 1);
    Fnamelabel = new TLabel(this);
    Fnamelabel->SetParent(this);
    Fnamelabel->Font().SetName(QStringLiteral("Arial"));
    Fnamelabel->Font().SetSize(7);
    Fnamelabel->SetCaption(QStringLiteral("Band Label"));
    Fnamelabel->SetBounds(50, 0, 100, BandHeadHeight - 1);
    Fvisiblecheck = MakeCheck(this, "Visible", 175);
    FNewPageCheck = MakeCheck(this, "New Page", 275);
    FNewPageRepeatCheck = MakeCheck(this, "Repeat", 375);
    FStretchCheck = MakeCheck(this, "Stretch", 475);
}

// Leaves the parent page's strip list before the panel is torn down, so the page keeps no pointer
// to a strip being destroyed.
void TZeqBandHead::BeforeDestruction()
{
    if (auto page = dynamic_cast<TZeqPage*>(Parent()))
        page->FBandHeads.erase(std::remove(page->FBandHeads.begin(), page->FBandHeads.end(), this),
                               page->FBandHeads.end());
    TCustomPanel::BeforeDestruction();
}

// ---- The page's strips

void TZeqPage::SyncBandHeads()
{
    // Design time only, outside streaming and page destruction. Strips whose band left FBands are
    // dropped walking backwards, so each erase keeps the lower indices valid; then every band gets
    // its strip, made when missing.
    if (!Designing() || StreamBusy() || HasState(csDestroying))
        return;
    // Strips whose band left the page go.
    for (size_t i = FBandHeads.size(); i-- > 0;)
        if (std::find(FBands.begin(), FBands.end(), FBandHeads[i]->FBand) == FBands.end())
            DropBandHead(i);
    std::vector<TZeqBandHead*> ordered;
    for (TZeqBand* band : FBands) {
        TZeqBandHead* head = BandHeadOf(band);
        if (!head) {
            MakeBandHead(band);
            head = FBandHeads.back();
        }
        ordered.push_back(head);
        SetBandLabels(band, head);
        SyncBandHead(band);
    }
    // FBandHeads now follows the order of FBands.
    FBandHeads = ordered;
}

// The deltas are unused: ArrangeBands re-lays everything from the scroll bar positions, and the
// report designer's buttons follow.
void TZeqPage::ScrollContents(int, int)
{
    ArrangeBands();
    if (FReport && FReport->RepDesign())
        FReport->RepDesign()->RepositionButtons();
}

TZeqBandHead* TZeqPage::BandHeadOf(const TZeqBand* band) const
{
    for (TZeqBandHead* head : FBandHeads)
        if (head && head->FBand == band)
            return head;
    return nullptr;
}

// The index of the strip that is the sender's parent, such as the strip of a clicked box;
// size_t(-1) when there is none.
size_t TZeqPage::BandHeadIndexOf(TPersistent* sender) const
{
    auto* control = dynamic_cast<TControl*>(sender);
    for (size_t i = 0; i < FBandHeads.size(); ++i)
        if (control && FBandHeads[i] && control->Parent() == FBandHeads[i])
            return i;
    return size_t(-1);
}

// The strip has no owner, so DropBandHead frees it. The boxes take the band's values before their
// click handlers are attached, so this setup never reaches the Flip methods.
void TZeqPage::MakeBandHead(TZeqBand* band)
{
    auto* head = new TZeqBandHead(nullptr);
    head->FBand = band;
    head->FArrow->OnPaint = [this](TPersistent* s) { PaintArrow(s); };
    head->Fvisiblecheck->SetChecked(band->Visible());
    head->FNewPageCheck->SetChecked(band->NewPage());
    head->FNewPageRepeatCheck->SetChecked(band->NewPageRepeat());
    head->FStretchCheck->SetChecked(band->Stretch());
    head->Fvisiblecheck->OnClick = [this](TPersistent* s) { FlipVisible(s); };
    head->FNewPageCheck->OnClick = [this](TPersistent* s) { FlipNewPage(s); };
    head->FNewPageRepeatCheck->OnClick = [this](TPersistent* s) { FlipNewPageRepeat(s); };
    head->FStretchCheck->OnClick = [this](TPersistent* s) { FlipStretch(s); };
    head->SetBounds(band->Left(), band->Top() + band->Height(), std::max(band->Width(), 600), BandHeadHeight);
    head->SetParent(this);
    FBandHeads.push_back(head);
    SetBandLabels(band, head);
}

// Out-of-range indices are ignored. The strip is unparented before it is freed, so its
// BeforeDestruction finds no page to edit; a failure while unparenting is swallowed so the strip
// is still freed.
void TZeqPage::DropBandHead(size_t index)
{
    if (index >= FBandHeads.size())
        return;
    TZeqBandHead* head = FBandHeads[index];
    FBandHeads.erase(FBandHeads.begin() + std::ptrdiff_t(index));
    if (!head)
        return;
    head->FBand = nullptr;
    try {
        head->SetParent(nullptr);
    } catch (...) {
    }
    head->Free();
}

// Hides the boxes that do not apply: New Page for the page header, FHead, the page footer and
// overlays; Repeat for the page header, page footer, overlays and sub-data bands; Stretch for the
// page footer and overlays.
void TZeqPage::SetBandLabels(TZeqBand* band, TZeqBandHead* head)
{
    if (!band || !head)
        return;
    const bool pageHead = band == FPageHead, head1 = band == FHead, pageFoot = band == FPageFoot;
    const bool overlay = dynamic_cast<TZeqOverlayBand*>(band) != nullptr;
    const bool subData = dynamic_cast<TZeqSubDataBand*>(band) != nullptr;
    head->FNewPageCheck->SetVisible(!(pageHead || head1 || pageFoot || overlay));
    head->FNewPageRepeatCheck->SetVisible(!(pageHead || pageFoot || overlay || subData));
    head->FStretchCheck->SetVisible(!(pageFoot || overlay));
    head->Fnamelabel->SetCaption(StripName(*band));
}

// Copies the band's four properties into its strip, touching only the boxes that differ; a band
// without a strip is ignored.
void TZeqPage::SyncBandHead(TZeqBand* band)
{
    TZeqBandHead* head = BandHeadOf(band);
    if (!head)
        return;
    auto set = [](TCheckBox* box, bool value) {
        if (box->Checked() != value)
            box->SetChecked(value);
    };
    set(head->Fvisiblecheck, band->Visible());
    set(head->FNewPageCheck, band->NewPage());
    set(head->FNewPageRepeatCheck, band->NewPageRepeat());
    set(head->FStretchCheck, band->Stretch());
    head->Fnamelabel->SetCaption(StripName(*band));
}

// Fills the box with the strip's colour, then draws a black upward triangle; in a 14 by 14 box its
// corners are (1,13), (7,1) and (13,13).
void TZeqPage::PaintArrow(TPersistent* sender)
{
    auto* box = dynamic_cast<TPaintBox*>(sender);
    if (!box || !box->Canvas().Handle())
        return;
    HDC dc = box->Canvas().Handle();
    const int w = box->Width(), h = box->Height();
    // The box shows its strip's face around the triangle.
    box->Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
    box->Canvas().Brush().SetColor(box->Parent() ? box->Parent()->Color() : clBtnFace);
    box->Canvas().FillRect(TRect{0, 0, w, h});
    const TPoint points[3] = {{1, h - 1}, {w / 2, 1}, {w - 1, h - 1}};
    HPEN pen = CreatePen(int(PS_SOLID), 1, 0);
    HBRUSH brush = CreateSolidBrush(0);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Polygon(dc, points, 3);
    // The old objects go back before the new ones are deleted, as a GDI object must not be deleted
    // while it is selected into a DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

namespace {

// Sets the band's property from the clicked box when they differ.
void Flip(TZeqPage& page, TPersistent* sender, TCheckBox* TZeqBandHead::*box, bool (TZeqBand::*get)() const,
          void (TZeqBand::*set)(bool))
{
    // Finds the strip owning the sender box, then the band whose strip it is (the last match in
    // Bands wins); only a change of value sets the band and marks the designer modified.
    for (TZeqBandHead* head : page.BandHeads()) {
        if (!head || head->*box != sender)
            continue;
        TZeqBand* band = nullptr;
        for (TZeqBand* b : page.Bands())
            if (page.BandHeadOf(b) == head)
                band = b;
        if (!band)
            return;
        const bool checked = (head->*box)->Checked();
        if ((band->*get)() != checked) {
            (band->*set)(checked);
            page.DesignerModified();
        }
        return;
    }
}

} // namespace

void TZeqPage::FlipVisible(TPersistent* sender)
{
    Flip(*this, sender, &TZeqBandHead::Fvisiblecheck, &TZeqBand::Visible, &TZeqBand::SetVisible);
}

void TZeqPage::FlipNewPage(TPersistent* sender)
{
    Flip(*this, sender, &TZeqBandHead::FNewPageCheck, &TZeqBand::NewPage, &TZeqBand::SetNewPage);
}

void TZeqPage::FlipNewPageRepeat(TPersistent* sender)
{
    Flip(*this, sender, &TZeqBandHead::FNewPageRepeatCheck, &TZeqBand::NewPageRepeat, &TZeqBand::SetNewPageRepeat);
    // A refused value (a sub-data band) puts the box back.
    for (TZeqBand* band : FBands)
        SyncBandHead(band);
}

void TZeqPage::FlipStretch(TPersistent* sender)
{
    Flip(*this, sender, &TZeqBandHead::FStretchCheck, &TZeqBand::Stretch, &TZeqBand::SetStretch);
}

// The first band whose bounds contain the point, with right and bottom edges excluded: a band
// spanning y 0 to 20 misses y = 20.
TZeqBand* TZeqPage::BandAt(int x, int y) const
{
    for (TZeqBand* band : FBands) {
        const TRect r = band->BoundsRect();
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
            return band;
    }
    return nullptr;
}

void TZeqPage::ArrangeBands()
{
    // The psArrangeBands test also stops re-entry from the bands' BoundsChanged while SetBounds
    // runs below.
    if (!Designing() || StreamBusy() || HasState(csDestroying) || (FPageState & (psArrangeBands | psInsertBand)))
        return;
    SyncBandHeads();
    // Strips are synced every time, but bands move only when there are more than four of them.
    if (FBands.size() <= 4)
        return;
    // Set for the whole layout and cleared on both normal and exceptional exit.
    FPageState |= psArrangeBands;
    try {
        const int h = HorzScrollBar().Position();
        const int v = VertScrollBar().Position();
        int y = -v;
        const int printable = getpagewidth();
        const int shown = h + ClientWidth();
        // One width for all: the wider of the printable width and what the view shows, plus 50; h
        // = 0, a 700-pixel client and an 800 printable width give 850.
        const int width = printable < shown ? shown + 50 : printable + 50;
        // Bands stack from -v, each followed by its strip: with v = 0, bands 20 and 40 high and
        // 15-pixel strips sit at 0, 20, 35 and 75, ending at y = 90.
        for (TZeqBand* band : FBands) {
            TZeqBandHead* head = BandHeadOf(band);
            band->SetBounds(-h, y, width, band->Height());
            y += band->Height();
            if (head) {
                head->Fnamelabel->SetCaption(StripName(*band));
                head->SetBounds(-h, y, width, head->Height());
                y += head->Height();
            }
        }
        // The page scrolls over what the bands take (10 pixels more below).
        HorzScrollBar().SetRange(h + width);
        // Adding v back gives the full content height at any scroll position; the example above
        // gives a range of 100.
        VertScrollBar().SetRange(y + v + 10);
    } catch (...) {
        FPageState &= ~psArrangeBands;
        throw;
    }
    FPageState &= ~psArrangeBands;
}

// ---- The band on the design surface

void TZeqBand::SyncHead()
{
    if (!Designing() || StreamBusy() || !FPage || FPage->HasState(csDestroying))
        return;
    FPage->SyncBandHead(this);
}

void TZeqBand::Paint()
{
    TCustomPanel::Paint();
    HDC dc = Canvas().Handle();
    if (!dc)
        return;
    const TRect area{0, 0, Width(), Height()};
    if (FShade != spNone)
        KivShadeRect(dc, area, FShade);
    // The right edge of the printable width, dotted.
    if (FPage) {
        const int x = FPage->getpagewidth();
        Canvas().Pen().SetColor(clBlack);
        Canvas().Pen().SetWidth(1);
        Canvas().Pen().SetStyle(TPenStyle::psDot);
        Canvas().MoveTo(x, 0);
        Canvas().LineTo(x, Height());
        Canvas().Pen().SetStyle(TPenStyle::psSolid);
    }
    TKivCanvas canvas;
    canvas.SetHandle(dc);
    // The border ends one pixel inside the right and bottom edges, drawn through a TKivCanvas lent
    // the panel's DC and detached afterwards so it keeps no handle.
    ZeqDrawBorder(canvas, TRect{0, 0, Width() - 1, Height() - 1}, FBorderType, true);
    canvas.SetHandle(nullptr);
}

// At design time a moved or resized band re-arranges the page unless an arrangement is already
// running; the early return skips Invalidate.
void TZeqBand::BoundsChanged()
{
    TCustomPanel::BoundsChanged();
    if (!FPage || !Designing() || StreamBusy() || HasState(csDestroying))
        return;
    // Only a page shown in a window follows; one without keeps the bounds
    // its code gives the bands until it is arranged (loaded, resized, scrolled).
    if (!(FPage->PageState() & psArrangeBands) && FPage->WidgetAllocated()) {
        FPage->ArrangeBands();
        for (TZeqLabel* label : FLabels)
            if (auto divider = dynamic_cast<TZeqVerticalDivider*>(label); divider && divider->Parent() == this)
                divider->SetBounds(divider->Left(), divider->Top(), divider->Width(), divider->Height());
        if (TZeqReport* report = GetReport(); report && report->RepDesign())
            report->RepDesign()->RepositionButtons();
    }
    Invalidate();
}

} // namespace kiv
