#include "report/ZeqCtrl.h"

#include "output/KivCtrl.h"
#include "output/KivImg.h"
#include "output/KivOut.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Picture.h"
#include "platform/vcl/Pictures.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"
#include "output/KivMemoU.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/StringLists.h"
#include "report/ZeqData.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <algorithm>
#include <cstring>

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

void TZeqLabel::WndProc(TMessage& message)
{
    TGraphicControl::WndProc(message);
    if (message.Msg == CM_TEXTCHANGED || message.Msg == CM_FONTCHANGED || message.Msg == CM_COLORCHANGED) {
        AdjustBounds();
        LabelChanged();
        return;
    }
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
    if (value && !HasState(csLoading))
        FStretch = true;
    LabelChanged();
}

void TZeqLabel::SetShade(TKivShadePercent value)
{
    if (value == FShade)
        return;
    FShade = value;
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
    TZeqPage* page = getpage();
    return page && page->ClipLabels();
}

uint16_t TZeqLabel::AlignFlags() const
{
    uint16_t flags = 0;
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

int TZeqLabel::GetTabPos() const
{
    switch (FHorizontalAlign) {
    case laCenter: return Left() + Width() / 2;
    case laRight: return Left() + Width();
    default: return Left();
    }
}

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
    case laCenterVert: return y + (Height() - (4 * std::abs(Font().Height())) / 3) / 2;
    }
    return y;
}

void TZeqLabel::InitPrint(TKivCanvas& canvas, const TRect& rect)
{
    FBrushSet->Assign(*FBrush);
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
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
}

void TZeqLabel::PrintBorder(TKivCanvas& canvas, const TRect& rect)
{
    ZeqDrawBorder(canvas, rect, FBorderType, FPainting);
}

void TZeqLabel::PrintText(TKivCanvas& canvas, const TRect& rect, const QString& text)
{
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
    return std::max(1, Round(double(x) / double(ppi > 0 ? ppi : 96) * 1440.0));
}

void TZeqLabel::WriteRtfText(TZeqRtfFile& rtf, const QString& text)
{
    TFont plain(Font());
    plain.SetStyle(plain.Style() & ~TFontStyles(fsUnderline));
    rtf.SetFont(plain);
    rtf.Tab();
    rtf.SetFont(Font());
    rtf.TextOut(text);
}

void TZeqLabel::PrintTab(TZeqPage*, TZeqRtfFile* rtf, int printRow)
{
    if (rtf && FRtfPrint && printRow == FRow && PrintOk())
        rtf->DefineTab(TabTwips(GetTabPos()), GetTabKind());
}

void TZeqLabel::PrintRtf(TZeqPage*, TZeqRtfFile* rtf, int printRow)
{
    if (!PrintOk())
        return;
    if (!FRtfPrint || !rtf) {
        FEndPrint = true;
        return;
    }
    if (printRow != FRow)
        return;
    BeforePrint();
    WriteRtfText(*rtf, GetDataNow());
    AfterPrint();
    FEndPrint = true;
}

void TZeqLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int) { PrintText(canvas, rect, GetDataNow()); }

QString TZeqLabel::GetDataNow() { return GetDisplayText(); }

QString TZeqLabel::GetDisplayText() { return Caption(); }

// ---- TZeqTVLabel

static void PublishTextProps(TClassBuilder<TZeqTVLabel>& b)
{
    b.Enum(QStringLiteral("ClipType"), ZeqClipTypesInfo(), &TZeqTVLabel::ClipType, &TZeqTVLabel::SetClipType, ctDefault)
        .Enum(QStringLiteral("AlignVertical"), ZeqVerticalAlignInfo(), &TZeqTVLabel::AlignVertical,
              &TZeqTVLabel::SetVerticalAlign, laBottom)
        .Enum(QStringLiteral("AlignHorizontal"), ZeqHorizontalAlignInfo(), &TZeqTVLabel::AlignHorizontal,
              &TZeqTVLabel::SetHorizontalAlign, laLeft)
        .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqTVLabel::BorderType,
              [](TZeqTVLabel& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone)
        .Integer(QStringLiteral("RotateFont"), &TZeqTVLabel::RotateFont,
                 [](TZeqTVLabel& l, TZeqRotateFont v) { l.SetRotateFont(v); }, 0)
        .Enum(QStringLiteral("Shade"), KivShadePercentInfo(), &TZeqTVLabel::Shade,
              [](TZeqTVLabel& l, TKivShadePercent v) { l.SetShade(v); }, spNone)
        .Integer(QStringLiteral("BorderMargin"), &TZeqTVLabel::BorderMargin, &TZeqTVLabel::SetBorderMargin, 2)
        .Bool(QStringLiteral("Transparent"), &TZeqTVLabel::Transparent, &TZeqTVLabel::SetTransparent, true)
        .Bool(QStringLiteral("WrapText"), &TZeqTVLabel::WrapText, [](TZeqTVLabel& l, bool v) { l.SetWrapText(v); },
              false)
        .Bool(QStringLiteral("Stretch"), &TZeqTVLabel::Stretch, [](TZeqTVLabel& l, bool v) { l.SetStretch(v); },
              false)
        .Integer(QStringLiteral("WrapHeightPercent"), &TZeqTVLabel::WrapHeightPercent,
                 &TZeqTVLabel::SetWrapHeightPercent, 100)
        .Bool(QStringLiteral("JustifyMemo"), &TZeqTVLabel::JustifyMemo, &TZeqTVLabel::SetJustifyMemo, false)
        .String(QStringLiteral("LinesText"), [](const TZeqTVLabel& l) { return const_cast<TZeqTVLabel&>(l).Lines().Text(); },
                [](TZeqTVLabel& l, const QString& v) { l.Lines().SetText(v); })
        .Bool(QStringLiteral("SuppressBlankLines"), &TZeqTVLabel::SuppressBlankLines,
              &TZeqTVLabel::SetSuppressBlankLines, false)
        .Bool(QStringLiteral("SuppressWhiteSpace"), &TZeqTVLabel::SuppressWhiteSpace,
              &TZeqTVLabel::SetSuppressWhiteSpace, false);
}

const TClassInfo& TZeqTVLabel::StaticClassInfo()
{
    static const TClassInfo info = [] {
        TClassBuilder<TZeqTVLabel> b(QStringLiteral("TZeqTVLabel"), &TZeqLabel::StaticClassInfo());
        PublishTextProps(b);
        return b.Build();
    }();
    return info;
}

const TClassInfo& TZeqvarlabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqvarlabel>(QStringLiteral("TZeqvarlabel"), &TZeqTVLabel::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TZeqvarlabel::Variable,
                       &TZeqvarlabel::SetVariable)
            .Object(QStringLiteral("DataFormat"), &TZeqFormat::StaticClassInfo,
                    [](TZeqvarlabel& l) -> TZeqFormat& { return l.DataFormat(); })
            .Bool(QStringLiteral("SuppressRepeats"), &TZeqvarlabel::SuppressRepeats, &TZeqvarlabel::SetSuppressRepeats,
                  false)
            .Bool(QStringLiteral("UseDisplayText"), &TZeqvarlabel::UseDisplayText, &TZeqvarlabel::SetUseDisplayText,
                  false);
    return info;
}

void TZeqTextLabel::DefineProperties(TFiler& filer)
{
    TZeqTVLabel::DefineProperties(filer);
    // Only while the label itself is written out (not when a form is read
    // back after a failure); the band gets the label's handle, never the label.
    if (!dynamic_cast<TWriter*>(&filer) || !HasState(csWriting))
        return;
    if (TZeqBand* band = Band())
        PostMessage(band->Handle(), ZM_LABELREWRITE, 0, LPARAM(Handle()));
}

const TClassInfo& TZeqTextLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqTextLabel>(QStringLiteral("TZeqTextLabel"), &TZeqTVLabel::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("AutoSize"), &TZeqTextLabel::AutoSize, &TZeqTextLabel::SetAutoSize, false);
    return info;
}

TZeqTVLabel::TZeqTVLabel(TComponent* owner)
    : TZeqLabel(owner), FKivMemo(std::make_unique<TKivMemo>()), FDataFormat(std::make_unique<TZeqFormat>()),
      FLines(std::make_unique<TStringList>())
{
    FDataFormat->SetZeqLabel(this, [this] { LabelChanged(); });
}

TZeqTVLabel::~TZeqTVLabel() = default;

void TZeqTVLabel::SetVariable(TZeqVar* value)
{
    SetReference(FVariable, value);
    LabelChanged();
}

void TZeqTVLabel::Notification(TComponent* component, TOperation operation)
{
    TZeqLabel::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FVariable)
        FVariable = nullptr;
}

void TZeqTVLabel::SetLines(const TStringList& value)
{
    FLines->Assign(value);
    LabelChanged();
}

void TZeqTVLabel::SetWrapHeightPercent(TZeqWrapHeightPercent value)
{
    Change(FWrapHeightPercent, std::clamp<TZeqWrapHeightPercent>(value, 25, 300));
}

bool TZeqTVLabel::VariableActive()
{
    if (!FVariable)
        return false;
    if (!FVariable->Initialized())
        FVariable->Initialize();
    return FVariable->GetActive();
}

QString TZeqTVLabel::VariableText()
{
    if (FUseDisplayText)
        if (auto db = dynamic_cast<TZeqDBVar*>(FVariable)) {
            FVariable->GetDataNow();
            return db->DisplayText();
        }
    TZeqData* data = FVariable->GetDataNow();
    return data ? FDataFormat->FormatAsString(*data) : QString();
}

QString TZeqTVLabel::GetDataNow()
{
    if (FVariable) {
        const bool fresh = !FVariable->Initialized();
        if (Designing() || fresh) {
            if (VariableActive()) {
                const TZeqDataTypes t = FVariable->GetDataType();
                if (t != dtypeBlob && t != dtypeMemo && t != dtypeGraphic)
                    if (TZeqData* data = FVariable->GetDataNow())
                        return FDataFormat->FormatAsString(*data);
            }
        } else if (TZeqData* data = FVariable->GetData()) {
            return FDataFormat->FormatAsString(*data);
        }
    }
    if (!Caption().isEmpty())
        return Caption();
    if (FLines->Count() > 0)
        return FLines->Strings(0);
    return GetDisplayText();
}

QString TZeqTVLabel::GetDisplayText()
{
    if (dynamic_cast<TZeqTextLabel*>(this)) {
        if (!Caption().isEmpty())
            return Caption();
        return Designing() ? QStringLiteral("Fill in caption.") : QString();
    }
    if (FVariable)
        return FVariable->Name();
    return Designing() ? QStringLiteral("Fill in variable.") : QString();
}

bool TZeqTVLabel::IsMemo()
{
    if (FVariable && dynamic_cast<TZeqvarlabel*>(this)) {
        const TZeqDataTypes t = FVariable->GetDataType();
        return t == dtypeMemo || t == dtypeBlob || FWrapText;
    }
    return FWrapText;
}

void TZeqTVLabel::UpdateMemo()
{
    TKivMemo& memo = *FKivMemo;
    if (TZeqPage* page = getpage())
        memo.SetTextDriverCompatibility(page->PageSetup().TextDriverCompatibility());
    memo.SetPixelsPerInch(GetPPI());
    memo.SetFont(Font());
    memo.SetWidth(Width() - 2 * FBorderMargin);
    memo.SetWrapText(FWrapText);
    memo.SetWrapHeightPercent(FWrapHeightPercent);
    memo.SetSuppressBlankLines(FSuppressBlankLines);
    memo.SetSuppressWhiteSpace(FSuppressWhiteSpace);
    TKivMemoAlignment align = FHorizontalAlign == laCenter  ? maCenter
                              : FHorizontalAlign == laRight ? maRight
                                                            : maLeft;
    memo.SetMemoAlignment(FJustifyMemo ? maJustify : align);
    QString text;
    if (VariableActive()) {
        auto db = dynamic_cast<TZeqDBVar*>(FVariable);
        const TZeqDataTypes t = FVariable->GetDataType();
        if (db && FUseDisplayText) {
            FVariable->GetDataNow();
            text = db->DisplayText();
        } else if (t == dtypeMemo || t == dtypeBlob) {
            if (TStream* s = FVariable->GetAsStream()) {
                s->SetPosition(0);
                // the same value is decoded once: a memo is asked for on every line it prints
                memo.SetEncodedText(ReadRest(*s));
                memo.UpdateMemo();
                return;
            }
        } else if (TZeqData* data = FVariable->GetDataNow()) {
            text = FDataFormat->FormatAsString(*data);
        }
    } else if (!Caption().isEmpty()) {
        text = Caption();
    } else if (FLines->Count() > 0) {
        text = FLines->Text();
    } else {
        text = GetDisplayText();
    }
    memo.SetText(text);
    memo.UpdateMemo();
}

void TZeqTVLabel::StartPrint()
{
    FEndPrint = false;
    if (!PrintOk()) {
        FEndPrint = true;
        return;
    }
    if (!FRtfPrint)
        if (TZeqPage* page = getpage(); page && page->OutputType() == otRichText) {
            FEndPrint = true;
            return;
        }
    FDataRow = 0;
    FFirstTime = true;
    if (IsMemo())
        UpdateMemo();
}

void TZeqTVLabel::Print(TZeqPage* page, int space)
{
    FEndPrint = false;
    if (PrintOk()) {
        BeforePrint();
        FDataRow = 0;
        FFirstTime = true;
        if (IsMemo())
            space -= Top();
        if (TKivCanvas* canvas = page ? page->Canvas() : nullptr) {
            const int x = page->XPos() + Left(), y = page->YPos() + Top();
            PrintLabel(*canvas, TRect{x, y, x + Width(), y + Height()}, space);
        }
        AfterPrint();
    }
    FEndPrint = true;
}

void TZeqTVLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int space)
{
    if (IsMemo()) {
        PrintMemo(canvas, rect, space);
        return;
    }
    if (!VariableActive()) {
        PrintText(canvas, rect, GetDataNow());
        return;
    }
    if (FSuppressRepeats && !Designing()) {
        // The first record of a pass always prints, even when its value
        // equals the reset value that stands as the last one.
        bool first = true;
        if (TZeqPage* page = getpage()) {
            const int pass = page->Report() ? page->Report()->Pass() : 0;
            // A new pass, or a print position (page, y) not past the last
            // one: a new run.
            const std::array<int, 3> key{pass, page->PageNumber(), page->YPos()};
            first = !FHasPrinted || key[0] != FRepeatKey[0] ||
                    std::pair(key[1], key[2]) <= std::pair(FRepeatKey[1], FRepeatKey[2]);
            FRepeatKey = key;
        }
        FHasPrinted = true;
        TZeqData* now = FVariable->GetDataNow();
        TZeqData* last = FVariable->DataLast();
        if (!first && now && last && now->AsString() == last->AsString())
            return;
    }
    PrintText(canvas, rect, VariableText());
}

int TZeqTVLabel::PrintMemo(TKivCanvas& canvas, const TRect& rect, int space) { return PrintMemoOn(&canvas, rect, space); }

int TZeqTVLabel::PrintMemoOn(TKivCanvas* canvas, const TRect& rect, int space)
{
    if (canvas) {
        canvas->SetFont(Font());
        canvas->SetFontAngle(0);
    }
    UpdateMemo();
    TKivMemo& memo = *FKivMemo;
    const int lh = std::max(1, memo.LineHeight());
    const int m = 2 * FBorderMargin;
    const int lines = memo.MemoLines();
    const int row = FDataRow;
    int n, h;
    if (FStretch) {
        n = space < 0 ? lines - row : (space - m) / lh;
        if (FFirstTime || FForceLine)
            n = std::max(n, 1);
        n = std::max(0, std::min(n, lines - row));
        h = n * lh + m;
        if (lines <= 0 || row + n >= lines)
            FEndPrint = true;
        if (n == 0 && lines > 0)
            h = std::max(space, 0);
        if (FFirstTime)
            h = std::max(h, Height());
    } else {
        h = Height();
        n = std::min(std::max((Height() - m) / lh, 1), std::max(lines - row, 0));
        FEndPrint = true;
    }
    if (canvas) {
        InitPrint(*canvas, TRect{rect.Left, rect.Top, rect.Left + Width(), rect.Top + h - 1});
        if (n > 0)
            memo.PrintLines(*canvas, rect.Left + FBorderMargin, rect.Top + FBorderMargin, row, n);
        if (FPainting)
            PrintBorder(*canvas, rect);
        else
            PrintBorder(*canvas, TRect{rect.Left, rect.Top, rect.Left + Width(), rect.Top + h});
    }
    FDataRow += n;
    return h;
}

// Nothing is on the page yet below its header and earlier bands.
static bool PageFresh(TZeqPage* page) { return page && page->YPos() <= page->LastPagePos(); }

int TZeqTVLabel::SpendMemo(TZeqPage* page, int space)
{
    UpdateMemo();
    TKivMemo& memo = *FKivMemo;
    const int lh = std::max(1, memo.LineHeight());
    const int m = 2 * FBorderMargin;
    const int lines = memo.MemoLines();
    if (!FFirstTime && FSuppressWhiteSpace)
        while (FDataRow < lines && memo.MemoStrings().Strings(FDataRow).isEmpty())
            ++FDataRow;
    const int left = std::max(lines - FDataRow, 0);
    if (!FStretch)
        return Top() + Height();
    if (space < 0)
        return Top() + std::max(left * lh + m, FFirstTime ? Height() : 0);
    if (FFirstTime) {
        if (space - Top() < Height())
            return Top() + Height();
        const int n = std::min(std::max(0, (space - Top() - m) / lh), left);
        const int r = Top() + n * lh + m;
        return Top() + Height() > r && Top() + Height() <= space ? Top() + Height() : r;
    }
    int n = std::min(std::max(0, (space - m) / lh), left);
    // A line that can never fit goes on an empty page regardless.
    if (n == 0 && left > 0 && PageFresh(page))
        n = 1;
    return n * lh + m + 1;
}

int TZeqTVLabel::SpendHeight(TZeqPage* page, int space)
{
    if (!PrintOk())
        return 0;
    if (IsMemo())
        return SpendMemo(page, space);
    return Top() + Height();
}

int TZeqTVLabel::PrintHeight(TZeqPage* page, int space, int)
{
    if (!PrintOk()) {
        FEndPrint = true;
        return 0;
    }
    int result;
    if (IsMemo()) {
        const bool first = FFirstTime;
        TRect rect;
        const int x = (page ? page->XPos() : 0) + Left();
        const int y = page ? page->YPos() : 0;
        if (first) {
            BeforePrint();
            if (space >= 0)
                space -= Top();
            rect = TRect{x, y + Top(), x + Width(), y + Top() + Height()};
        } else {
            rect = TRect{x, y + 1, x + Width(), y + 1 + Height()};
        }
        FForceLine = !first && PageFresh(page);
        // Outside the print range the lines are only counted.
        TKivCanvas* canvas = page && page->GetPrintOk() ? page->Canvas() : nullptr;
        const int h = PrintMemoOn(canvas, rect, space);
        FForceLine = false;
        result = first ? h + Top() : h;
        if (FEndPrint)
            AfterPrint();
    } else {
        Print(page, space);
        FEndPrint = true;
        result = Top() + Height();
    }
    FFirstTime = false;
    return result;
}

void TZeqTVLabel::PrintTab(TZeqPage*, TZeqRtfFile* rtf, int printRow)
{
    if (!rtf || !FRtfPrint || printRow < FRow || !PrintOk())
        return;
    if (!IsMemo()) {
        if (printRow == FRow)
            rtf->DefineTab(TabTwips(GetTabPos()), GetTabKind());
        return;
    }
    UpdateMemo();
    TKivMemo& memo = *FKivMemo;
    const int d = printRow - FRow;
    if (d >= memo.MemoLines())
        return;
    memo.ParseString(memo.MemoStrings().Strings(d));
    const std::vector<TKivTabStringPos> parts = memo.Parts();
    const int bm = FBorderMargin;
    for (size_t i = 0; i < parts.size(); ++i) {
        const TKivTabStringPos& p = parts[i];
        int x;
        switch (FHorizontalAlign) {
        case laCenter: x = parts.size() == 1 ? Left() + Width() / 2 : Left() + bm + p.Pos + p.Width / 2; break;
        case laRight: x = i + 1 == parts.size() ? XPos() - bm : XPos() - bm - Width() + p.Pos + p.Width; break;
        default: x = XPos() + bm + p.Pos; break;
        }
        rtf->DefineTab(TabTwips(x), GetTabKind());
    }
}

void TZeqTVLabel::PrintRtf(TZeqPage*, TZeqRtfFile* rtf, int printRow)
{
    if (!PrintOk())
        return;
    if (!FRtfPrint || !rtf) {
        FEndPrint = true;
        return;
    }
    if (printRow < FRow)
        return;
    if (!IsMemo()) {
        if (printRow != FRow)
            return;
        BeforePrint();
        auto db = dynamic_cast<TZeqDBVar*>(FVariable);
        WriteRtfText(*rtf, db && FUseDisplayText && VariableActive() ? VariableText() : GetDataNow());
        AfterPrint();
        FEndPrint = true;
        return;
    }
    // One announcement per written row, before the layout, so that a
    // handler's change of content shows in that row.
    BeforePrint();
    UpdateMemo();
    TKivMemo& memo = *FKivMemo;
    const int lines = memo.MemoLines();
    const int d = printRow - FRow;
    if (d < lines) {
        memo.ParseString(memo.MemoStrings().Strings(d));
        const std::vector<TKivTabStringPos> parts = memo.Parts();
        for (const TKivTabStringPos& p : parts)
            WriteRtfText(*rtf, p.Text);
    }
    AfterPrint();
    if (d >= lines - 1)
        FEndPrint = true;
}

// ---- TZeqCheckLabel

const TClassInfo& TZeqCheckLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqCheckLabel>(QStringLiteral("TZeqCheckLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TZeqCheckLabel::Variable,
                       &TZeqCheckLabel::SetVariable)
            .Bool(QStringLiteral("Transparent"), &TZeqCheckLabel::Transparent, &TZeqCheckLabel::SetTransparent, true)
            .Enum(QStringLiteral("CheckStyle"), ZeqCheckStyleInfo(), &TZeqCheckLabel::CheckStyle,
                  &TZeqCheckLabel::SetCheckStyle, csCross)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqCheckLabel::BorderType,
                  [](TZeqCheckLabel& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone)
            .Enum(QStringLiteral("Shade"), KivShadePercentInfo(), &TZeqCheckLabel::Shade,
                  [](TZeqCheckLabel& l, TKivShadePercent v) { l.SetShade(v); }, spNone);
    return info;
}

TZeqCheckLabel::TZeqCheckLabel(TComponent* owner) : TZeqLabel(owner) { SetBounds(Left(), Top(), 12, 12); }

void TZeqCheckLabel::SetVariable(TZeqVar* value)
{
    SetReference(FVariable, value);
    LabelChanged();
}

void TZeqCheckLabel::Notification(TComponent* component, TOperation operation)
{
    TZeqLabel::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FVariable)
        FVariable = nullptr;
}

bool TZeqCheckLabel::Checked()
{
    if (!FVariable)
        return true;
    if (Designing() || !FVariable->Initialized()) {
        if (!FVariable->Initialized())
            FVariable->Initialize();
        return !FVariable->GetActive() || FVariable->GetAsBoolean();
    }
    return FVariable->GetAsBoolean();
}

void TZeqCheckLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int)
{
    InitPrint(canvas, rect);
    if (Checked())
        canvas.DrawCheckBox(rect, FCheckStyle == csCheck ? kcsCheck : kcsCross, FPen->Color(), FPen->Width());
    PrintBorder(canvas, rect);
}

void TZeqCheckLabel::PrintRtf(TZeqPage*, TZeqRtfFile* rtf, int printRow)
{
    if (!PrintOk())
        return;
    if (!FRtfPrint || !rtf) {
        FEndPrint = true;
        return;
    }
    if (printRow != FRow)
        return;
    BeforePrint();
    TFont plain(Font());
    plain.SetStyle(plain.Style() & ~TFontStyles(fsUnderline));
    rtf->SetFont(plain);
    rtf->DefineTab(TabTwips(GetTabPos()), GetTabKind());
    rtf->Tab();
    rtf->SetFont(Font());
    // Without a variable the label counts as checked, as on paper.
    rtf->TextOut(Checked() ? QStringLiteral("Y") : QStringLiteral("N"));
    AfterPrint();
    FEndPrint = true;
}

QString TZeqCheckLabel::GetDisplayText() { return FVariable ? FVariable->Name() : QStringLiteral("Fill in variable."); }

// ---- TZeqTotalvarLabel

const TClassInfo& TZeqTotalvarLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqTotalvarLabel>(QStringLiteral("TZeqTotalvarLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("TotalVariable"), &TZeqTotalvar::StaticClassInfo,
                       &TZeqTotalvarLabel::TotalVariable, &TZeqTotalvarLabel::SetTotalVariable)
            .Reference(QStringLiteral("Level"), &TZeqLevel::StaticClassInfo, &TZeqTotalvarLabel::Level,
                       &TZeqTotalvarLabel::SetLevel)
            .Bool(QStringLiteral("AutoLevel"), &TZeqTotalvarLabel::AutoLevel, &TZeqTotalvarLabel::SetAutoLevel, true)
            .Enum(QStringLiteral("TotalType"), ZeqTotalTypeInfo(), &TZeqTotalvarLabel::TotalType,
                  &TZeqTotalvarLabel::SetTotalType, ttSum)
            .Object(QStringLiteral("DataFormat"), &TZeqFloatFormat::StaticClassInfo,
                    [](TZeqTotalvarLabel& l) -> TZeqFloatFormat& { return l.DataFormat(); })
            .Bool(QStringLiteral("Transparent"), &TZeqTotalvarLabel::Transparent, &TZeqTotalvarLabel::SetTransparent,
                  true)
            .Enum(QStringLiteral("ClipType"), ZeqClipTypesInfo(), &TZeqTotalvarLabel::ClipType,
                  &TZeqTotalvarLabel::SetClipType, ctDefault)
            .Enum(QStringLiteral("AlignVertical"), ZeqVerticalAlignInfo(), &TZeqTotalvarLabel::AlignVertical,
                  &TZeqTotalvarLabel::SetVerticalAlign, laBottom)
            .Enum(QStringLiteral("AlignHorizontal"), ZeqHorizontalAlignInfo(), &TZeqTotalvarLabel::AlignHorizontal,
                  &TZeqTotalvarLabel::SetHorizontalAlign, laRight)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqTotalvarLabel::BorderType,
                  [](TZeqTotalvarLabel& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone)
            .Enum(QStringLiteral("Shade"), KivShadePercentInfo(), &TZeqTotalvarLabel::Shade,
                  [](TZeqTotalvarLabel& l, TKivShadePercent v) { l.SetShade(v); }, spNone)
            .Integer(QStringLiteral("BorderMargin"), &TZeqTotalvarLabel::BorderMargin,
                     &TZeqTotalvarLabel::SetBorderMargin, 2);
    return info;
}

TZeqTotalvarLabel::TZeqTotalvarLabel(TComponent* owner)
    : TZeqLabel(owner), FDataFormat(std::make_unique<TZeqFloatFormat>())
{
    FHorizontalAlign = laRight;
    FDataFormat->SetZeqLabel(this, [this] { LabelChanged(); });
}

TZeqTotalvarLabel::~TZeqTotalvarLabel() = default;

void TZeqTotalvarLabel::SetTotalVariable(TZeqTotalvar* value)
{
    SetReference(FTotalVariable, value);
    LabelChanged();
}

void TZeqTotalvarLabel::SetLevel(TZeqLevel* value)
{
    SetReference(FLevel, value);
}

void TZeqTotalvarLabel::Notification(TComponent* component, TOperation operation)
{
    TZeqLabel::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (component == FTotalVariable)
        FTotalVariable = nullptr;
    // A destroyed level is forgotten, never read again.
    if (component == FLevel)
        FLevel = nullptr;
}

TZeqLevel* TZeqTotalvarLabel::UsedLevel() const
{
    TZeqBand* band = Band();
    if ((FAutoLevel || !FLevel) && band)
        return band->UpdateLevel();
    return FLevel;
}

QString TZeqTotalvarLabel::GetDataNow()
{
    if (!FTotalVariable)
        return GetDisplayText();
    if (Designing() || !FTotalVariable->Initialized()) {
        if (!FTotalVariable->Initialized())
            FTotalVariable->Initialize();
        if (!FTotalVariable->GetActive())
            return GetDisplayText();
    }
    TZeqLevel* level = UsedLevel();
    if (!level)
        return GetDisplayText();
    TZeqData* data = FTotalVariable->Getlevel(level->Level(), FTotalType);
    return data ? FDataFormat->FormatAsString(*data) : QString();
}

QString TZeqTotalvarLabel::GetDisplayText()
{
    return FTotalVariable ? FTotalVariable->Name() : QStringLiteral("Fill in variable.");
}

void TZeqTotalvarLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int) { PrintText(canvas, rect, GetDataNow()); }

// ---- Graphic and special labels

const TEnumInfo& ZeqLineTypeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqLineType"),
                                {QStringLiteral("ltHorizontal"), QStringLiteral("ltVertical"),
                                 QStringLiteral("ltDiagonalLeft"), QStringLiteral("ltDiagonalRight")}};
    return info;
}

const TEnumInfo& ZeqShapeTypeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqShapeType"),
                                {QStringLiteral("zstCircle"), QStringLiteral("zstEllipse"),
                                 QStringLiteral("zstRectangle"), QStringLiteral("zstRoundRect"),
                                 QStringLiteral("zstRoundSquare"), QStringLiteral("zstSquare")}};
    return info;
}

const TEnumInfo& ZeqBarCodeTypeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqBarCodeType"), {QStringLiteral("bct3of9"), QStringLiteral("bct2of5")}};
    return info;
}

const TEnumInfo& ZeqDirectionInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqDirection"),
                                {QStringLiteral("bdVertical"), QStringLiteral("bdHorizontal")}};
    return info;
}

// ---- TZeqLine

const TClassInfo& TZeqLine::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqLine>(QStringLiteral("TZeqLine"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Object(QStringLiteral("Pen"), &TPen::StaticClassInfo, [](TZeqLine& l) -> TPen& { return l.Pen(); })
            .Enum(QStringLiteral("AlignVertical"), ZeqVerticalAlignInfo(), &TZeqLine::AlignVertical,
                  &TZeqLine::SetVerticalAlign, laBottom)
            .Enum(QStringLiteral("AlignHorizontal"), ZeqHorizontalAlignInfo(), &TZeqLine::AlignHorizontal,
                  &TZeqLine::SetHorizontalAlign, laLeft)
            .Enum(QStringLiteral("LineType"), ZeqLineTypeInfo(), &TZeqLine::LineType, &TZeqLine::SetLineType,
                  ltHorizontal)
            .Bool(QStringLiteral("Transparent"), &TZeqLine::Transparent, &TZeqLine::SetTransparent, true);
    return info;
}

TZeqLine::TZeqLine(TComponent* owner) : TZeqLabel(owner) {}

void TZeqLine::PrintLabel(TKivCanvas& canvas, const TRect& rect, int)
{
    InitPrint(canvas, rect);
    canvas.SetPen(*FPen);
    canvas.SetBrush(*FBrush);
    const int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    const int pw = FPen->Width();
    // Straight lines are strips filled solid in the pen's colour.
    auto strip = [&](int x, int y, int w, int h) {
        FBrushSet->Assign(*FBrush);
        FBrushSet->SetColor(FPen->Color());
        FBrushSet->SetStyle(TBrushStyle::bsSolid);
        canvas.SetBrush(*FBrushSet);
        if (w > 0 && h > 0)
            canvas.FillRect(TRect{x, y, x + w, y + h});
    };
    switch (FLineType) {
    case ltHorizontal: {
        const int y = FVerticalAlign == laTop      ? t
                      : FVerticalAlign == laBottom ? b - pw
                                                   : t + Height() / 2;
        strip(l, y, r - l + 1, pw);
        break;
    }
    case ltVertical: {
        const int x = FHorizontalAlign == laLeft ? l : FHorizontalAlign == laCenter ? l + Width() / 2 : r - pw;
        strip(x, t, pw, b - t + 1);
        break;
    }
    case ltDiagonalLeft:
        canvas.MoveTo(l, t);
        canvas.LineTo(r, b);
        break;
    case ltDiagonalRight:
        canvas.MoveTo(r, t);
        canvas.LineTo(l, b);
        break;
    }
    PrintBorder(canvas, rect);
}

void TZeqLine::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqLine::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

// ---- TZeqShape

const TClassInfo& TZeqShape::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqShape>(QStringLiteral("TZeqShape"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Object(QStringLiteral("Brush"), &TBrush::StaticClassInfo, [](TZeqShape& l) -> TBrush& { return l.Brush(); })
            .Object(QStringLiteral("Pen"), &TPen::StaticClassInfo, [](TZeqShape& l) -> TPen& { return l.Pen(); })
            .Enum(QStringLiteral("ShapeType"), ZeqShapeTypeInfo(), &TZeqShape::ShapeType, &TZeqShape::SetShapeType,
                  zstRectangle);
    return info;
}

TZeqShape::TZeqShape(TComponent* owner) : TZeqLabel(owner) {}

void TZeqShape::PrintLabel(TKivCanvas& canvas, const TRect& rect, int)
{
    InitPrint(canvas, rect);
    canvas.SetBrush(*FBrush);
    canvas.SetPen(*FPen);
    const int pw = FPen->Width();
    int dx = pw / 2, dy = pw / 2;
    int w = Width() - pw + 1, h = Height() - pw + 1;
    const int m = std::min(w, h);
    if (FShapeType == zstCircle || FShapeType == zstRoundSquare || FShapeType == zstSquare) {
        dx += (w - m) / 2;
        dy += (h - m) / 2;
        w = h = m;
    }
    const int x = rect.Left + dx, y = rect.Top + dy;
    switch (FShapeType) {
    case zstCircle:
    case zstEllipse: canvas.Ellipse(x, y, x + w, y + h); break;
    case zstRoundRect:
    case zstRoundSquare: canvas.RoundRect(x, y, x + w, y + h, m / 4, m / 4); break;
    case zstRectangle:
        if (FPainting)
            canvas.Rectangle(rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1);
        else
            canvas.Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom);
        break;
    case zstSquare: canvas.Rectangle(x, y, x + w, y + w); break;
    }
}

void TZeqShape::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqShape::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

// ---- TZeqImageLabel

const TClassInfo& TZeqImageLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqImageLabel>(QStringLiteral("TZeqImageLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Object(QStringLiteral("Picture"), &TPicture::StaticClassInfo,
                    [](TZeqImageLabel& l) -> TPicture& { return l.Picture(); })
            .Bool(QStringLiteral("Center"), &TZeqImageLabel::Center, &TZeqImageLabel::SetCenter, false)
            .Bool(QStringLiteral("KeepAspect"), &TZeqImageLabel::KeepAspect, &TZeqImageLabel::SetAspect, false)
            .Bool(QStringLiteral("KeepBorderAspect"), &TZeqImageLabel::KeepBorderAspect,
                  &TZeqImageLabel::SetBorderAspect, false)
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TZeqImageLabel::Variable,
                       &TZeqImageLabel::SetVariable)
            .Bool(QStringLiteral("Stretch"), &TZeqImageLabel::Stretch,
                  [](TZeqImageLabel& l, bool v) { l.SetStretch(v); }, false)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqImageLabel::BorderType,
                  [](TZeqImageLabel& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone);
    return info;
}

TZeqImageLabel::TZeqImageLabel(TComponent* owner)
    : TZeqLabel(owner), FPicture(std::make_unique<TPicture>()), FImageStream(std::make_unique<TMemoryStream>())
{
}

TZeqImageLabel::~TZeqImageLabel() = default;

void TZeqImageLabel::SetVariable(TZeqVar* value)
{
    SetReference(FVariable, value);
    LabelChanged();
}

void TZeqImageLabel::SetPicture(const TPicture& value)
{
    FPicture->Assign(value);
    LabelChanged();
}

void TZeqImageLabel::Notification(TComponent* component, TOperation operation)
{
    TZeqLabel::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FVariable)
        FVariable = nullptr;
}

QString TZeqImageLabel::GetDisplayText()
{
    return FVariable ? FVariable->Name() : QStringLiteral("Fill in variable.");
}

void TZeqImageLabel::UpdateImage()
{
    // the value's bytes first: the same bytes as last time are not decoded again
    auto bytes = std::make_unique<TMemoryStream>();
    QString error;
    [&](TMemoryStream& out) {
        TZeqDataTypes type = dtypeString;
        if (FVariable) {
            if (!FVariable->Initialized())
                FVariable->Initialize();
            if (Designing() && !FVariable->GetActive())
                return;
            type = FVariable->GetDataType();
        }
        if (FVariable && (type == dtypeGraphic || type == dtypeBlob)) {
            TZeqData* data = FVariable->GetData();
            if (TStream* source = data ? data->GetAsStream() : nullptr) {
                source->SetPosition(0);
                KivIsBlob(source);  // steps over a graphic-field header
                const int64_t rest = source->Size() - source->Position();
                if (rest > MaxPictureBytes) {
                    error = QStringLiteral("the picture has %1 bytes, more than a picture may have").arg(rest);
                    return;
                }
                // In blocks of 1 MiB.
                std::vector<uint8_t> block(std::size_t(std::min<int64_t>(rest, 1 << 20)));
                for (int64_t left = rest; left > 0;) {
                    const int32_t n = source->Read(block.data(), int32_t(std::min<int64_t>(left, int64_t(block.size()))));
                    if (n <= 0)
                        break;
                    out.WriteBuffer(block.data(), n);
                    left -= n;
                }
            }
        } else if (!FPicture->Empty()) {
            FPicture->SaveToStream(out);
        }
    }(*bytes);
    if (error == FImageError && bytes->Size() == FImageStream->Size() &&
        (bytes->Size() == 0 || std::memcmp(bytes->Memory(), FImageStream->Memory(), size_t(bytes->Size())) == 0)) {
        FImageStream->SetPosition(0);
        return;
    }
    FImageStream = std::move(bytes);
    FData.reset();
    FKivBitmap.reset();
    FImageError = error;
    FImageStream->SetPosition(0);
    if (!FImageError.isEmpty() || FImageStream->Size() == 0)
        return;
    if (KivIsBitmap(FImageStream.get())) {
        auto bitmap = std::make_unique<TKivBitmap>();
        bitmap->LoadFromStream(FImageStream.get());
        FImageStream->SetPosition(0);
        if (bitmap->BitmapType() != kbtNone) {
            if (int64_t(bitmap->Width()) * std::abs(bitmap->Height()) > MaxImagePixels) {
                FImageError = QStringLiteral("the picture has %1 x %2 pixels, more than a report may hold in memory")
                                  .arg(bitmap->Width())
                                  .arg(std::abs(bitmap->Height()));
                return;
            }
            FKivBitmap = std::move(bitmap);
            return;
        }
        // A bitmap the stored form cannot take may still decode as a picture.
    }
    FData = KivGetGraphic(FImageStream.get());
    FImageStream->SetPosition(0);
    if (!FData || FData->Empty()) {
        FData.reset();
        FImageError = QStringLiteral("%1 bytes that are no picture of a known format").arg(FImageStream->Size());
    }
}

bool TZeqImageLabel::HasImage() const { return FKivBitmap || FData; }

int TZeqImageLabel::ImageWidth() const
{
    if (FKivBitmap) {
        // In the label's pixels: measured at the report's resolution.
        const int ppi = GetPPI();
        HDC dc = CreateInfoDC(ppi, ppi);
        const int w = FKivBitmap->GetWidth(dc);
        DeleteDC(dc);
        return w;
    }
    return FData ? FData->Width() : 0;
}

int TZeqImageLabel::ImageHeight() const
{
    if (FKivBitmap) {
        const int ppi = GetPPI();
        HDC dc = CreateInfoDC(ppi, ppi);
        const int h = FKivBitmap->GetHeight(dc);
        DeleteDC(dc);
        return h;
    }
    return FData ? FData->Height() : 0;
}

TRect TZeqImageLabel::StretchTarget(const TRect& rect) const
{
    TRect target = rect;
    if (!FKeepAspect)
        return target;
    const int64_t w = ImageWidth(), h = ImageHeight();
    const int64_t W = int64_t(rect.Right) - rect.Left, H = int64_t(rect.Bottom) - rect.Top;
    // Nothing to keep for an image or a target without an extent.
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return target;
    int64_t padX = 0, padY = 0;
    if (w * 1000 / h > W * 1000 / H) {
        padY = H - W * h / w;
        target.Bottom = int32_t(target.Bottom - padY);
    } else {
        padX = W - H * w / h;
        target.Right = int32_t(target.Right - padX);
    }
    if (FCenter) {
        target.Left = int32_t(target.Left + padX / 2);
        target.Right = int32_t(target.Right + padX / 2);
        target.Top = int32_t(target.Top + padY / 2);
        target.Bottom = int32_t(target.Bottom + padY / 2);
    }
    return target;
}

int TZeqImageLabel::ImageBottom() const
{
    if (!FStretch && HasImage())
        return Top() + ImageHeight();
    return Top() + Height();
}

void TZeqImageLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int)
{
    UpdateImage();
    InitPrint(canvas, rect);
    if (!HasImage()) {
        PrintBorder(canvas, rect);
        if (!FImageError.isEmpty() && !FPainting)
            Application().HandleException(
                std::make_exception_ptr(EInvalidGraphic(QStringLiteral("%1: the picture cannot be printed: %2")
                                                            .arg(Name(), FImageError))),
                this);
        return;
    }
    TRect border = rect;
    if (FStretch) {
        const TRect target = StretchTarget(rect);
        if (FKivBitmap)
            canvas.StretchDrawBitmap(target, FImageStream.get());
        else
            canvas.StretchDraw(target, FData.get());
        if (FKeepBorderAspect)
            border = target;
    } else {
        const int w = ImageWidth(), h = ImageHeight();
        int x = rect.Left, y = rect.Top;
        if (FCenter) {
            x += (Width() - w) / 2;
            y += (Height() - h) / 2;
        }
        if (FKivBitmap)
            canvas.DrawBitmap(x, y, FImageStream.get());
        else
            canvas.Draw(x, y, FData.get());
        border = TRect{x, y, x + w + 1, y + h + 1};
    }
    PrintBorder(canvas, FPainting ? rect : border);
}

void TZeqImageLabel::StartPrint()
{
    FEndPrint = !PrintOk();
    if (!FEndPrint)
        UpdateImage();
}

int TZeqImageLabel::SpendHeight(TZeqPage*, int)
{
    UpdateImage();
    if (!PrintOk())
        return 0;
    return ImageBottom();
}

int TZeqImageLabel::PrintHeight(TZeqPage* page, int space, int)
{
    int result = 0;
    if (PrintOk()) {
        Print(page, space);
        result = ImageBottom();
    }
    FEndPrint = true;
    return result;
}

void TZeqImageLabel::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqImageLabel::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

// ---- TZeqVerticalDivider

const TClassInfo& TZeqVerticalDivider::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqVerticalDivider>(QStringLiteral("TZeqVerticalDivider"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("ParentColor"), &TZeqVerticalDivider::ParentColor,
                  &TZeqVerticalDivider::SetParentColor, true)
            .Integer(QStringLiteral("DividerWidth"), &TZeqVerticalDivider::DividerWidth,
                     &TZeqVerticalDivider::SetDividerWidth, 1)
            .Integer(QStringLiteral("DividerColor"), &TZeqVerticalDivider::DividerColor,
                     &TZeqVerticalDivider::SetDividerColor, clBlack, &ColorIdents());
    return info;
}

TZeqVerticalDivider::TZeqVerticalDivider(TComponent* owner) : TZeqLabel(owner)
{
    SetParentColor(true);
    SetBounds(Left(), Top(), Width(), Height());
}

void TZeqVerticalDivider::SetBounds(int left, int, int, int)
{
    if (TWinControl* parent = Parent())
        TZeqLabel::SetBounds(left, 1, FDividerWidth + 1, std::max(0, parent->Height() - 1));
    else
        TZeqLabel::SetBounds(left, 1, 2, 1000);
}

void TZeqVerticalDivider::SetParent(TWinControl* parent)
{
    TZeqLabel::SetParent(parent);
    // Placed again for the new band's height.
    SetBounds(Left(), Top(), Width(), Height());
}

void TZeqVerticalDivider::SetDividerWidth(int32_t value)
{
    if (value == FDividerWidth)
        return;
    FDividerWidth = value;
    SetWidth(value + 1);
}

int TZeqVerticalDivider::SpendHeight(TZeqPage*, int) { return Height(); }

int TZeqVerticalDivider::PrintHeight(TZeqPage* page, int, int taking)
{
    FEndPrint = false;
    // As tall as the band is on this page.
    TZeqLabel::PrintHeight(page, taking, taking);
    FEndPrint = true;
    return 0;
}

void TZeqVerticalDivider::PrintLabel(TKivCanvas& canvas, const TRect& rect, int space)
{
    FEndPrint = false;
    // Nothing of the band on this page: nothing to stand over.
    if (space > 0 && PrintOk()) {
        // Print fires the print events around this already; the design
        // view's paint does not.
        if (FPainting)
            BeforePrint();
        if (FDividerWidth > 0) {
            FBrushSet->SetColor(FDividerColor);
            FBrushSet->SetStyle(TBrushStyle::bsSolid);
            canvas.SetBrush(*FBrushSet);
            canvas.FillRect(TRect{rect.Left, rect.Top - 1, rect.Left + FDividerWidth, rect.Top - 1 + space});
        } else {
            TPen pen;
            pen.Assign(canvas.Pen());
            pen.SetStyle(TPenStyle::psSolid);
            pen.SetWidth(0);
            canvas.SetPen(pen);
            canvas.MoveTo(rect.Left, rect.Top - 1);
            canvas.LineTo(rect.Left, rect.Top + space);
        }
        if (FPainting)
            AfterPrint();
    }
    FEndPrint = true;
}

void TZeqVerticalDivider::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqVerticalDivider::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

// ---- TZeqBarCodeLabel

const TClassInfo& TZeqBarCodeLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqBarCodeLabel>(QStringLiteral("TZeqBarCodeLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TZeqBarCodeLabel::Variable,
                       &TZeqBarCodeLabel::SetVariable)
            .Bool(QStringLiteral("ParentColor"), &TZeqBarCodeLabel::ParentColor, &TZeqBarCodeLabel::SetParentColor,
                  true)
            .Bool(QStringLiteral("Transparent"), &TZeqBarCodeLabel::Transparent, &TZeqBarCodeLabel::SetTransparent,
                  true)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqBarCodeLabel::BorderType,
                  [](TZeqBarCodeLabel& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone)
            .Enum(QStringLiteral("Direction"), ZeqDirectionInfo(), &TZeqBarCodeLabel::Direction,
                  &TZeqBarCodeLabel::SetDirection, bdHorizontal)
            .Integer(QStringLiteral("NarrowWidth"), &TZeqBarCodeLabel::NarrowWidth, &TZeqBarCodeLabel::SetNarrowWidth,
                     1)
            .Integer(QStringLiteral("WideWidth"), &TZeqBarCodeLabel::WideWidth, &TZeqBarCodeLabel::SetWideWidth, 3)
            .Object(QStringLiteral("BarCodeBrush"), &TBrush::StaticClassInfo,
                    [](TZeqBarCodeLabel& l) -> TBrush& { return l.BarCodeBrush(); })
            .Enum(QStringLiteral("AlignVertical"), ZeqVerticalAlignInfo(), &TZeqBarCodeLabel::AlignVertical,
                  &TZeqBarCodeLabel::SetVerticalAlign, laBottom)
            .Enum(QStringLiteral("AlignHorizontal"), ZeqHorizontalAlignInfo(), &TZeqBarCodeLabel::AlignHorizontal,
                  &TZeqBarCodeLabel::SetHorizontalAlign, laLeft)
            .Integer(QStringLiteral("BorderMargin"), &TZeqBarCodeLabel::BorderMargin,
                     &TZeqBarCodeLabel::SetBorderMargin, 2)
            .Enum(QStringLiteral("BarCodeType"), ZeqBarCodeTypeInfo(), &TZeqBarCodeLabel::BarCodeType,
                  &TZeqBarCodeLabel::SetBarCodeType, bct3of9)
            .Bool(QStringLiteral("WidthInInches_1000"), &TZeqBarCodeLabel::WidthInInches_1000,
                  &TZeqBarCodeLabel::SetWidthInInches_1000, false);
    return info;
}

TZeqBarCodeLabel::TZeqBarCodeLabel(TComponent* owner) : TZeqLabel(owner), FBarCodeBrush(std::make_unique<TBrush>())
{
    SetParentColor(true);
    FBarCodeBrush->SetStyle(TBrushStyle::bsSolid);
    FBarCodeBrush->SetColor(clBlack);
    FBarCodeBrush->OnChange = [this](void*) { LabelChanged(); };
}

TZeqBarCodeLabel::~TZeqBarCodeLabel() = default;

void TZeqBarCodeLabel::SetVariable(TZeqVar* value)
{
    SetReference(FVariable, value);
    LabelChanged();
}

void TZeqBarCodeLabel::SetBarCodeBrush(const TBrush& value)
{
    FBarCodeBrush->Assign(value);
    LabelChanged();
}

void TZeqBarCodeLabel::Notification(TComponent* component, TOperation operation)
{
    TZeqLabel::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FVariable)
        FVariable = nullptr;
}

QString TZeqBarCodeLabel::GetDisplayText()
{
    return FVariable ? FVariable->Name() : QStringLiteral("Fill in variable.");
}

bool TZeqBarCodeLabel::VariableActive()
{
    if (!FVariable)
        return false;
    if (!FVariable->Initialized())
        FVariable->Initialize();
    return FVariable->GetActive();
}

QString TZeqBarCodeLabel::BarData()
{
    QString data = FVariable ? FVariable->GetAsString() : QString();
    for (QChar& c : data)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return data;
}

void TZeqBarCodeLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int space)
{
    if (!VariableActive()) {
        TZeqLabel::PrintLabel(canvas, rect, space);
        return;
    }
    InitPrint(canvas, rect);
    const bool vertical = FDirection == bdVertical;
    std::unique_ptr<TKivBarCode> painter;
    if (FBarCodeType == bct2of5)
        painter = std::make_unique<TKiv2of5BarCode>();
    else
        painter = std::make_unique<TKiv3of9BarCode>();
    painter->NarrowWidth = FNarrowWidth;
    painter->WideWidth = FWideWidth;
    painter->Vertical = vertical;
    painter->WidthInInches_1000 = FWidthInInches_1000;
    const QString data = BarData();
    // Measured at the report's resolution, where the label's pixels are.
    const int ppi = GetPPI();
    HDC measure = CreateInfoDC(ppi, ppi);
    const int length = painter->BarCodeLength(measure, data);
    DeleteDC(measure);
    int x = FBorderMargin, y = FBorderMargin, width = 0, height = 0;
    if (vertical) {
        if (FVerticalAlign == laTop)
            y = FBorderMargin;
        else if (FVerticalAlign == laBottom)
            y = Height() - length - FBorderMargin;
        else
            y = (Height() - length) / 2;
        width = Width() - 2 * FBorderMargin;
    } else {
        if (FHorizontalAlign == laCenter)
            x = (Width() - length) / 2;
        else if (FHorizontalAlign == laRight)
            x = Width() - length - FBorderMargin;
        height = Height() - 2 * FBorderMargin;
    }
    canvas.SetBrush(*FBarCodeBrush);
    if (FBarCodeType == bct2of5)
        canvas.Print2of5Barcode(rect.Left + x, rect.Top + y, width, height, FNarrowWidth, FWideWidth,
                                FWidthInInches_1000, vertical, data);
    else
        canvas.Print3of9Barcode(rect.Left + x, rect.Top + y, width, height, FNarrowWidth, FWideWidth,
                                FWidthInInches_1000, vertical, data);
    PrintBorder(canvas, rect);
}

void TZeqBarCodeLabel::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqBarCodeLabel::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

// ---- TZeqCustomLabel

const TClassInfo& TZeqCustomLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqCustomLabel>(QStringLiteral("TZeqCustomLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Event(QStringLiteral("OnDraw"), [](TZeqCustomLabel& l) -> TEventBase& { return l.OnDraw; })
            .Bool(QStringLiteral("Transparent"), &TZeqCustomLabel::Transparent, &TZeqCustomLabel::SetTransparent,
                  true)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqCustomLabel::BorderType,
                  [](TZeqCustomLabel& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone)
            .Enum(QStringLiteral("Shade"), KivShadePercentInfo(), &TZeqCustomLabel::Shade,
                  [](TZeqCustomLabel& l, TKivShadePercent v) { l.SetShade(v); }, spNone);
    return info;
}

void TZeqCustomLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int space)
{
    InitPrint(canvas, rect);
    DrawLabel(canvas, rect, space);
    PrintBorder(canvas, rect);
}

void TZeqCustomLabel::DrawLabel(TKivCanvas& canvas, const TRect& rect, int)
{
    if (OnDraw) {
        TZeqOnDrawEvent handler = OnDraw;
        handler(this, &canvas, rect);
    }
}

void TZeqCustomLabel::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqCustomLabel::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

} // namespace kiv

namespace kiv {

static const TClassRegistration registerVarLabel(TZeqvarlabel::StaticClassInfo());
static const TClassRegistration registerTextLabel(TZeqTextLabel::StaticClassInfo());
static const TClassRegistration registerCheckLabel(TZeqCheckLabel::StaticClassInfo());
static const TClassRegistration registerTotalLabel(TZeqTotalvarLabel::StaticClassInfo());
static const TClassRegistration registerLine(TZeqLine::StaticClassInfo());
static const TClassRegistration registerShape(TZeqShape::StaticClassInfo());
static const TClassRegistration registerImageLabel(TZeqImageLabel::StaticClassInfo());
static const TClassRegistration registerVerticalDivider(TZeqVerticalDivider::StaticClassInfo());
static const TClassRegistration registerBarCodeLabel(TZeqBarCodeLabel::StaticClassInfo());
static const TClassRegistration registerCustomLabel(TZeqCustomLabel::StaticClassInfo());

} // namespace kiv
