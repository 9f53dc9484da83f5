// The label base: its state, the print protocol, text drawing and the border painter.
#include "report/ZeqCtrl.h"

#include "output/KivCtrl.h"
#include "output/KivOut.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"
#include "platform/rtl/KivMath.h"
#include "report/ZeqRep.h"
#include "report/ZeqRepShared.h"

#include <algorithm>

namespace kiv {

// The names stand in the order of TZeqBorderType's values, so a form file's name maps to the value
// at the same place. Every enum table in this file keeps the same rule.
const TEnumInfo& ZeqBorderTypeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqBorderType"),
                                {QStringLiteral("btNone"), QStringLiteral("btSingle"), QStringLiteral("btUnderLine"),
                                 QStringLiteral("btSmall")}};
    return info;
}

const TEnumInfo& KivShadePercentInfo()
{
    static const TEnumInfo info{QStringLiteral("TKivShadePercent"),
                                {QStringLiteral("spNone"), QStringLiteral("spVeryDark"), QStringLiteral("spDark"),
                                 QStringLiteral("spMedDark"), QStringLiteral("spMedium"), QStringLiteral("spMedLight"),
                                 QStringLiteral("spLight")}};
    return info;
}

// Draws a label's border on the canvas. With outline set, btNone and btUnderLine also get a dotted
// rectangle along the edges, so a label without a full frame can still be seen.
void ZeqDrawBorder(TKivCanvas& canvas, const TRect& rect, TZeqBorderType borderType, bool outline)
{
    const int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    auto strip = [&canvas](int x, int y, int w, int h) { canvas.FillRect(TRect{x, y, x + w, y + h}); };
    if (outline && (borderType == btNone || borderType == btUnderLine)) {
        TPen pen;
        pen.SetWidth(1);
        pen.SetMode(TPenMode::pmBlack);
        pen.SetStyle(TPenStyle::psDot);
        canvas.SetPen(pen);
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        canvas.MoveTo(l, t);
        canvas.LineTo(r, t);
        canvas.LineTo(r, b);
        canvas.LineTo(l, b);
        canvas.LineTo(l, t);
    }
    switch (borderType) {
    case btSingle:
    case btUnderLine: {
        TBrush brush;
        brush.SetColor(clBlack);
        brush.SetStyle(TBrushStyle::bsSolid);
        canvas.SetBrush(brush);
        // The strips are filled rectangles. The top and bottom strips span r - l + 1 pixels, so
        // they meet the right strip at column r, and the bottom strip lies on row b itself. For l
        // 0 and r 10, the top strip covers columns 0 to 10.
        if (borderType == btSingle) {
            strip(l, t, r - l + 1, 1);
            strip(r, t, 1, b - t);
            strip(l, t, 1, b - t);
        }
        strip(l, b, r - l + 1, 1);
        // The brush is left clear so text drawn afterwards gets no background.
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        break;
    }
    case btSmall: {
        TPen pen;
        pen.SetStyle(TPenStyle::psSolid);
        canvas.SetPen(pen);
        TBrush brush;
        brush.SetColor(TColor(0xC0C0C0));
        brush.SetStyle(TBrushStyle::bsSolid);
        canvas.SetBrush(brush);
        // The grey frame puts its right strip at column r - 1, inside the rectangle, and its
        // bottom strip on row b.
        const int w = r - l, h = b - t;
        strip(l, t, w, 1);
        strip(l + w - 1, t, 1, h);
        strip(l, t + h, w, 1);
        strip(l, t, 1, h);
        break;
    }
    case btNone: break;
    }
}

const TEnumInfo& ZeqClipTypesInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqClipTypes"),
                                {QStringLiteral("ctDefault"), QStringLiteral("ctClip"), QStringLiteral("ctNoClip")}};
    return info;
}

const TEnumInfo& ZeqVerticalAlignInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqVerticalAlign"),
                                {QStringLiteral("laTop"), QStringLiteral("laMiddle"), QStringLiteral("laBottom"),
                                 QStringLiteral("laCenterVert")}};
    return info;
}

const TEnumInfo& ZeqHorizontalAlignInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqHorizontalAlign"),
                                {QStringLiteral("laLeft"), QStringLiteral("laCenter"), QStringLiteral("laRight")}};
    return info;
}

const TEnumInfo& ZeqCheckStyleInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqCheckStyle"), {QStringLiteral("csCross"), QStringLiteral("csCheck")}};
    return info;
}

const TEnumInfo& ZeqTotalTypeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqTotalType"),
                                {QStringLiteral("ttSum"), QStringLiteral("ttCount"), QStringLiteral("ttMax"),
                                 QStringLiteral("ttMin"), QStringLiteral("ttAverage"), QStringLiteral("ttValue")}};
    return info;
}

// ---- TZeqLabel

const TClassInfo& TZeqLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqLabel>(QStringLiteral("TZeqLabel"), &TGraphicControl::StaticClassInfo())
            .Event(QStringLiteral("LabelPrintWhen"), [](TZeqLabel& l) -> TEventBase& { return l.LabelPrintWhen; })
            .Event(QStringLiteral("OnBeforePrint"), [](TZeqLabel& l) -> TEventBase& { return l.OnBeforePrint; })
            .Event(QStringLiteral("OnAfterPrint"), [](TZeqLabel& l) -> TEventBase& { return l.OnAfterPrint; })
            .Integer(QStringLiteral("Row"), &TZeqLabel::Row, &TZeqLabel::SetRow, 0)
            .Bool(QStringLiteral("RtfPrint"), &TZeqLabel::RtfPrint, &TZeqLabel::SetRtfPrint, true);
    return info;
}

// A new label is 65 by 17 pixels with the window colour. FBrushSet is a scratch brush for
// printing, and any change to FBrush or FPen redraws the label through LabelChanged.
TZeqLabel::TZeqLabel(TComponent* owner)
    : TGraphicControl(owner), FBrush(std::make_unique<TBrush>()), FBrushSet(std::make_unique<TBrush>()),
      FPen(std::make_unique<TPen>())
{
    TGraphicControl::SetBounds(0, 0, 65, 17);
    SetColor(clWindow);
    FBrush->OnChange = [this](void*) { LabelChanged(); };
    FPen->OnChange = [this](void*) { LabelChanged(); };
}

TZeqLabel::~TZeqLabel()
{
    // Reached without Free: leave the band's lists.
    if (!TornDown())
        if (TZeqBand* band = Band())
            band->RemoveLabel(this);
}

// FBandCast keeps its last cast while the parent stays the same object and class, so this call is
// cheap on every record.
TZeqBand* TZeqLabel::Band() const { return FBandCast(Parent()); }

// A band first: labels stand on bands, and a cast that fails costs the most.
TZeqPage* TZeqLabel::getpage() const
{
    if (TZeqBand* band = Band())
        return FPageCast(band->Parent());
    return FPageCast(Parent());
}

// The resolution comes from the band, then from a page parent, then from the screen, so a label
// outside any report still has one.
int TZeqLabel::GetPPI() const
{
    if (TZeqBand* band = Band())
        return band->getppi();
    if (TZeqPage* page = dynamic_cast<TZeqPage*>(Parent()))
        return page->getppi();
    return Screen().PixelsPerInch();
}

void TZeqLabel::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    // Only a band or null is accepted as the new parent; any other parent aborts silently.
    auto band = dynamic_cast<TZeqBand*>(parent);
    if (parent && !band)
        Abort();
    // The old band or page must be read before the base SetParent replaces Parent(). A label whose
    // old parent was a page leaves the page's list instead of a band's.
    TZeqBand* old = Band();
    TZeqPage* oldPage = old ? nullptr : dynamic_cast<TZeqPage*>(Parent());
    // The label leaves the old list only after the reparent has gone through, and it joins the new
    // band's list last.
    TGraphicControl::SetParent(parent);
    if (old)
        old->RemoveLabel(this);
    else if (oldPage)
        oldPage->RemoveLabel(this);
    if (band)
        band->InsertLabel(this);
}

void TZeqLabel::Loaded()
{
    TGraphicControl::Loaded();
    // the page file holds 16-bit places
    const int64_t right = int64_t(Left()) + Width(), bottom = int64_t(Top()) + Height();
    for (const auto& [what, value] : {std::pair{"left", int64_t(Left())}, {"top", int64_t(Top())},
                                      {"right edge", right}, {"bottom edge", bottom}})
        if (value < INT16_MIN || value > INT16_MAX)
            throw EReadError(QStringLiteral("%1: %2 %3 is out of range (%4 to %5)")
                                 .arg(zeqrep::ShownName(*this), QLatin1String(what))
                                 .arg(value)
                                 .arg(INT16_MIN)
                                 .arg(INT16_MAX));
    // KeepFontPixels runs only outside the designer, with the resolution GetPPI finds.
    // CheckFontSize runs in both cases.
    if (!Designing())
        zeqrep::KeepFontPixels(*this, GetPPI());
    zeqrep::CheckFontSize(*this);
}

void TZeqLabel::WndProc(TMessage& message)
{
    TGraphicControl::WndProc(message);
    // Text, font and colour changes can change the label's size, so the bounds are adjusted before
    // the redraw.
    if (message.Msg == CM_TEXTCHANGED || message.Msg == CM_FONTCHANGED || message.Msg == CM_COLORCHANGED) {
        AdjustBounds();
        LabelChanged();
        return;
    }
    // A design hit test reports the cursor to the designer's rulers. x is the label's Left plus
    // the point in the message, and y also adds the band's Top.
    if (message.Msg != CM_DESIGNHITTEST)
        return;
    TZeqBand* band = Band();
    TZeqPage* page = getpage();
    TZeqReport* report = page ? page->Report() : nullptr;
    if (band && report && report->RepDesign())
        report->RepDesign()->RulerXY(Left() + PointParamX(message.LParam),
                                     band->Top() + Top() + PointParamY(message.LParam));
}

void TZeqLabel::SetStretch(bool value) { Change(FStretch, value); }

void TZeqLabel::SetWrapText(bool value)
{
    if (value == FWrapText)
        return;
    FWrapText = value;
    // Turning wrapping on also turns stretching on, except while a form file is loading; then the
    // file's own Stretch value stands.
    if (value && !HasState(csLoading))
        FStretch = true;
    LabelChanged();
}

void TZeqLabel::SetShade(TKivShadePercent value)
{
    if (value == FShade)
        return;
    FShade = value;
    // Any shade makes the label opaque, because InitPrint draws the shade only for a label that is
    // not transparent.
    if (value != spNone)
        FTransparent = false;
    LabelChanged();
}

bool TZeqLabel::ClipRect() const
{
    if (FClipType == ctClip)
        return true;
    if (FClipType == ctNoClip)
        return false;
    // ctDefault follows the page's ClipLabels setting. A label with no page does not clip.
    TZeqPage* page = getpage();
    return page && page->ClipLabels();
}

uint16_t TZeqLabel::AlignFlags() const
{
    uint16_t flags = 0;
    // The vertical flags are set first and the horizontal ones are OR-ed in. laTop, laCenterVert
    // and laLeft add nothing, and laBottom with laRight gives 8 | 2 = 10.
    if (FVerticalAlign == laMiddle)
        flags = 24;
    else if (FVerticalAlign == laBottom)
        flags = 8;
    if (FHorizontalAlign == laCenter)
        flags |= 6;
    else if (FHorizontalAlign == laRight)
        flags |= 2;
    return flags;
}

int TZeqLabel::XPos() const
{
    switch (FHorizontalAlign) {
    case laCenter: return Left() + Width() / 2;
    case laRight: return Left() + Width() - 1;
    default: return Left() + 1;
    }
}

int TZeqLabel::YPos() const
{
    switch (FVerticalAlign) {
    case laTop: return Top() + 1;
    case laBottom: return Top() + Height() - 1;
    default: return Top() + Height() / 2;
    }
}

// The RTF tab stop sits at the left edge, the middle or the right edge, matching the alignment,
// with no inner margin.
int TZeqLabel::GetTabPos() const
{
    switch (FHorizontalAlign) {
    case laCenter: return Left() + Width() / 2;
    case laRight: return Left() + Width();
    default: return Left();
    }
}

// FBorderMargin keeps left- and right-aligned text off the border, while centred text uses the
// exact middle.
int TZeqLabel::GetXSpot(int x) const
{
    switch (FHorizontalAlign) {
    case laCenter: return x + Width() / 2;
    case laRight: return x + Width() - FBorderMargin;
    default: return x + FBorderMargin;
    }
}

int TZeqLabel::GetYSpot(int y) const
{
    switch (FVerticalAlign) {
    case laTop: return y + FBorderMargin;
    case laMiddle: return y + Height() / 2;
    case laBottom: return y + Height() - FBorderMargin;
    // laCenterVert centres a line taken as 4/3 of the font height. Height 17 with font height -12
    // gives a line of 16, so y moves by (17 - 16) / 2 = 0.
    case laCenterVert: return y + (Height() - (4 * std::abs(Font().Height())) / 3) / 2;
    }
    return y;
}

void TZeqLabel::InitPrint(TKivCanvas& canvas, const TRect& rect)
{
    // FBrushSet takes a fresh copy of FBrush each time, so the style and colour changes below
    // never alter the label's own brush.
    FBrushSet->Assign(*FBrush);
    // A transparent label fills nothing, and its shade and colour are skipped.
    if (FTransparent) {
        FBrushSet->SetColor(clWhite);
        FBrushSet->SetStyle(TBrushStyle::bsClear);
        canvas.SetBrush(*FBrushSet);
        return;
    }
    FBrushSet->SetStyle(TBrushStyle::bsSolid);
    if (FShade != spNone) {
        FBrushSet->SetColor(clWhite);
        canvas.SetBrush(*FBrushSet);
        canvas.ShadeRect(rect, FShade);
    } else {
        FBrushSet->SetColor(Color());
        canvas.SetBrush(*FBrushSet);
        canvas.FillRect(rect);
    }
    // The brush is cleared after the fill so the text drawn next does not paint its own
    // background.
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
}

void TZeqLabel::PrintBorder(TKivCanvas& canvas, const TRect& rect)
{
    ZeqDrawBorder(canvas, rect, FBorderType, FPainting);
}

void TZeqLabel::PrintText(TKivCanvas& canvas, const TRect& rect, const QString& text)
{
    // The anchors are taken before InitPrint fills the rectangle. The border is drawn last, so
    // neither the fill nor the text covers it.
    const int x = GetXSpot(rect.Left), y = GetYSpot(rect.Top);
    InitPrint(canvas, rect);
    canvas.SetFont(Font());
    canvas.SetTextAlign(AlignFlags());
    canvas.SetFontAngle(FRotateFont);
    if (ClipRect())
        canvas.TextRect(rect, x, y, text);
    else
        canvas.Textout(x, y, text);
    PrintBorder(canvas, rect);
}
void TZeqLabel::SetBorderType(TZeqBorderType value) { Change(FBorderType, value); }

bool TZeqLabel::GetPrintOk()
{
    // An invisible or finished label never prints. Without a handler, any other label always does.
    if (!FIsVisible || FEndPrint)
        return false;
    if (!LabelPrintWhen)
        return true;
    bool result = false;
    try {
        TZeqLabelPrintWhenEvent handler = LabelPrintWhen;
        handler(this, result);
    } catch (...) {
        return false;
    }
    return result;
}

void TZeqLabel::BeforePrint()
{
    try {
        TZeqLabelPrintEvent handler = OnBeforePrint;
        handler(this);
    } catch (...) {
        // An exception from the handler goes to the application's exception handler, and printing
        // goes on.
        Application().HandleException(std::current_exception(), this);
    }
}

void TZeqLabel::AfterPrint()
{
    try {
        TZeqLabelPrintEvent handler = OnAfterPrint;
        handler(this);
    } catch (...) {
        Application().HandleException(std::current_exception(), this);
    }
}

// Marks the label finished up front when PrintOk refuses it for this pass.
void TZeqLabel::StartPrint() { FEndPrint = !PrintOk(); }

void TZeqLabel::Print(TZeqPage* page, int space)
{
    // FEndPrint is cleared before PrintOk is asked, because GetPrintOk answers false while it is
    // set. It is set again at the end, whatever happened.
    FEndPrint = false;
    if (PrintOk()) {
        BeforePrint();
        TKivCanvas* canvas = page ? page->Canvas() : nullptr;
        if (canvas) {
            // The rectangle is the label's offset from the page's current position. A page at 100,
            // 200 with the label at 10, 5 and 65 by 17 pixels gives 110, 205 to 175, 222.
            const int x = page->XPos() + Left(), y = page->YPos() + Top();
            PrintLabel(*canvas, TRect{x, y, x + Width(), y + Height()}, space);
        }
        AfterPrint();
    }
    FEndPrint = true;
}

// The space a label needs is its bottom edge within the band, or 0 when it will not print.
int TZeqLabel::SpendHeight(TZeqPage*, int) { return PrintOk() ? Top() + Height() : 0; }

int TZeqLabel::PrintHeight(TZeqPage* page, int space, int)
{
    int result = 0;
    if (PrintOk()) {
        Print(page, space);
        result = Top() + Height();
    }
    // The label is marked finished even when it did not print, so later passes skip it.
    FEndPrint = true;
    return result;
}

TZeqTabAlignment TZeqLabel::GetTabKind() const
{
    switch (FHorizontalAlign) {
    case laCenter: return taCenter;
    case laRight: return taRight;
    default: return taLeft;
    }
}

int32_t TZeqLabel::TabTwips(int x) const
{
    const int ppi = GetPPI();
    // There are 1440 twips per inch, so x 48 at 96 pixels per inch gives 720. A resolution of 0
    // falls back to 96, and the result is never below 1.
    return std::max(1, Round(double(x) / double(ppi > 0 ? ppi : 96) * 1440.0));
}

void TZeqLabel::WriteRtfText(TZeqRtfFile& rtf, const QString& text)
{
    // The tab is written without underline, so the gap before the text is not underlined. The
    // label's full font is then restored for the text.
    TFont plain(Font());
    plain.SetStyle(plain.Style() & ~TFontStyles(fsUnderline));
    rtf.SetFont(plain);
    rtf.Tab();
    rtf.SetFont(Font());
    rtf.TextOut(text);
}

void TZeqLabel::PrintTab(TZeqPage*, TZeqRtfFile* rtf, int printRow)
{
    // Only labels on the row being printed that would also print define a tab stop.
    if (rtf && FRtfPrint && printRow == RtfRow() && PrintOk())
        rtf->DefineTab(TabTwips(GetTabPos()), GetTabKind());
}

void TZeqLabel::PrintRtf(TZeqPage*, TZeqRtfFile* rtf, int printRow)
{
    if (!PrintOk())
        return;
    // With RTF off or no file, the label is marked finished so no later row waits for it. A label
    // on another row stays pending until its row comes.
    if (!FRtfPrint || !rtf) {
        FEndPrint = true;
        return;
    }
    if (printRow != RtfRow())
        return;
    BeforePrint();
    WriteRtfText(*rtf, GetDataNow());
    AfterPrint();
    FEndPrint = true;
}

void TZeqLabel::RtfRowHeights(std::vector<int>& rows)
{
    const int row = RtfRow();
    // Finished labels, labels with RtfPrint off or no RTF text, and rows outside 0 to
    // ZeqMaxRtfRows - 1 add nothing. Otherwise the label's bottom measured from FRtfLineTop goes
    // to ZeqRaiseRow for its row.
    if (FEndPrint || !FRtfPrint || !RtfText() || row < 0 || row >= ZeqMaxRtfRows)
        return;
    ZeqRaiseRow(rows, row, Top() + Height() - FRtfLineTop);
}

// The space argument is not used here; the label prints its current text.
void TZeqLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int) { PrintText(canvas, rect, GetDataNow()); }

QString TZeqLabel::GetDataNow() { return GetDisplayText(); }

// A plain label shows its Caption.
QString TZeqLabel::GetDisplayText() { return Caption(); }

} // namespace kiv
