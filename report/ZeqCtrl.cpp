#include "report/ZeqCtrl.h"

#include "output/KivOut.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqRep.h"

namespace kiv {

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
        if (borderType == btSingle) {
            strip(l, t, r - l + 1, 1);
            strip(r, t, 1, b - t);
            strip(l, t, 1, b - t);
        }
        strip(l, b, r - l + 1, 1);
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

TZeqLabel::TZeqLabel(TComponent* owner) : TGraphicControl(owner) { TGraphicControl::SetBounds(0, 0, 65, 17); }

TZeqLabel::~TZeqLabel()
{
    // Reached without Free: leave the band's lists.
    if (!TornDown())
        if (TZeqBand* band = Band())
            band->RemoveLabel(this);
}

TZeqBand* TZeqLabel::Band() const { return dynamic_cast<TZeqBand*>(Parent()); }

TZeqPage* TZeqLabel::getpage() const
{
    if (auto page = dynamic_cast<TZeqPage*>(Parent()))
        return page;
    if (TZeqBand* band = Band())
        return dynamic_cast<TZeqPage*>(band->Parent());
    return nullptr;
}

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
    auto band = dynamic_cast<TZeqBand*>(parent);
    if (parent && !band)
        Abort();
    TZeqBand* old = Band();
    TZeqPage* oldPage = old ? nullptr : dynamic_cast<TZeqPage*>(Parent());
    TGraphicControl::SetParent(parent);
    if (old)
        old->RemoveLabel(this);
    else if (oldPage)
        oldPage->RemoveLabel(this);
    if (band)
        band->InsertLabel(this);
}

void TZeqLabel::SetStretch(bool value) { FStretch = value; }
void TZeqLabel::SetBorderType(TZeqBorderType value) { FBorderType = value; }

bool TZeqLabel::GetPrintOk()
{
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

void TZeqLabel::StartPrint() { FEndPrint = !PrintOk(); }

void TZeqLabel::Print(TZeqPage* page, int space)
{
    FEndPrint = false;
    if (PrintOk()) {
        BeforePrint();
        TKivCanvas* canvas = page ? page->Canvas() : nullptr;
        if (canvas) {
            const int x = page->XPos() + Left(), y = page->YPos() + Top();
            PrintLabel(*canvas, TRect{x, y, x + Width(), y + Height()}, space);
        }
        AfterPrint();
    }
    FEndPrint = true;
}

int TZeqLabel::SpendHeight(TZeqPage*, int) { return PrintOk() ? Top() + Height() : 0; }

int TZeqLabel::PrintHeight(TZeqPage* page, int space, int)
{
    int result = 0;
    if (PrintOk()) {
        Print(page, space);
        result = Top() + Height();
    }
    FEndPrint = true;
    return result;
}

void TZeqLabel::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqLabel::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

void TZeqLabel::PrintLabel(TKivCanvas&, const TRect&, int) {}

QString TZeqLabel::GetDataNow() { return GetDisplayText(); }

QString TZeqLabel::GetDisplayText() { return Caption(); }

} // namespace kiv
