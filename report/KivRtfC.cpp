/*
 * Prints the rich text a report variable holds, measuring and drawing it through the label's own
 * TKivRtfDraw. StartPrint or Print makes a fresh measuring object and loads the variable's stream
 * into it. SpendHeight then reports the height the next piece needs without drawing, and
 * PrintHeight draws that piece and moves the object's Position past it. FFirstTime tells the first
 * piece, placed at the label's Top, from later pieces, which start at the top of a new page.
 * FEndPrint goes true once the text is used up or the label does not stretch, and PrintRtf sets it
 * at once.
 */
#include "report/KivRtfC.h"

#include "output/KivOut.h"
#include "output/KivRtfP.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <algorithm>

namespace kiv {

namespace {

// Room without a limit (a band asked for its whole height).
constexpr int Unlimited = 1 << 24;
// Page-file coordinates are 16-bit.
constexpr int MaxCoordinate = 32767;

// Nothing is on the page yet below its header and earlier bands.
bool PageFresh(TZeqPage* page) { return page && page->YPos() <= page->LastPagePos(); }

// Builds an inclusive rectangle from a size: left 5 and width 10 give Right 14, not 15.
TRect SizedRect(int left, int top, int width, int height)
{
    return TRect{left, top, left + width - 1, top + height - 1};
}

} // namespace

// Publishes the label's streamed properties and their defaults. Color is written only while
// ParentColor is false, so a label that follows its parent's colour stores no colour of its own.
const TClassInfo& TZeqRichTextLabel::StaticClassInfo()
{
    using L = TZeqRichTextLabel;
    static const TClassInfo info =
        TClassBuilder<L>(QStringLiteral("TZeqRichTextLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &L::Variable, &L::SetVariable)
            .Integer(QStringLiteral("Color"), &L::Color, &L::SetColor, clWindow, &ColorIdents())
            .Stored([](const L& l) { return !l.ParentColor(); })
            .Bool(QStringLiteral("ParentColor"), &L::ParentColor, &L::SetParentColor, true)
            .Bool(QStringLiteral("Transparent"), &L::Transparent, &L::SetTransparent, true)
            .Enum(QStringLiteral("ClipType"), ZeqClipTypesInfo(), &L::ClipType, &L::SetClipType, ctDefault)
            .Enum(QStringLiteral("AlignVertical"), ZeqVerticalAlignInfo(), &L::AlignVertical, &L::SetVerticalAlign,
                  laBottom)
            .Enum(QStringLiteral("AlignHorizontal"), ZeqHorizontalAlignInfo(), &L::AlignHorizontal,
                  &L::SetHorizontalAlign, laLeft)
            .Bool(QStringLiteral("Stretch"), &L::Stretch, [](L& l, bool v) { l.SetStretch(v); }, false)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &L::BorderType,
                  [](L& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone)
            .Enum(QStringLiteral("Shade"), KivShadePercentInfo(), &L::Shade,
                  [](L& l, TKivShadePercent v) { l.SetShade(v); }, spNone)
            .Integer(QStringLiteral("BorderMargin"), &L::BorderMargin, &L::SetBorderMargin, 2)
            .Integer(QStringLiteral("BottomMargin"), &L::BottomMargin, &L::SetBottomMargin)
            .Bool(QStringLiteral("SetDefaultFont"), &L::SetDefaultFont, &L::SetSetDefaultFont, false);
    return info;
}

// ParentColor is set here, after the base constructor, so a new label takes its parent's colour
// until Color is set.
TZeqRichTextLabel::TZeqRichTextLabel(TComponent* owner) : TZeqLabel(owner), FRtfDraw(std::make_unique<TKivRtfDraw>())
{
    SetParentColor(true);
}

TZeqRichTextLabel::~TZeqRichTextLabel() = default;

void TZeqRichTextLabel::DefineProperties(TFiler& filer)
{
    TZeqLabel::DefineProperties(filer);
    // Older forms stored AutoSize: read and dropped.
    filer.DefineProperty(QStringLiteral("AutoSize"), [](TReader& r) { r.ReadBoolean(); }, nullptr, false);
}

void TZeqRichTextLabel::SetVariable(TZeqVar* value)
{
    // The caption then shows the variable's name, or the hint text when the reference is null.
    SetReference(FVariable, value);
    SetCaption(GetDisplayText());
}

void TZeqRichTextLabel::Notification(TComponent* component, TOperation operation)
{
    TZeqLabel::Notification(component, operation);
    // Drops the reference when the bound variable is removed, and puts the hint text back in the
    // caption.
    if (operation == TOperation::opRemove && component == FVariable) {
        FVariable = nullptr;
        SetCaption(GetDisplayText());
    }
}

QString TZeqRichTextLabel::GetDisplayText()
{
    return FVariable ? FVariable->Name() : QStringLiteral("Fill in variable.");
}

QString TZeqRichTextLabel::GetDataNow() { return GetDisplayText(); }

// Initializes the variable on first use, so its active state can be read before any printing code
// has touched it.
bool TZeqRichTextLabel::VariableActive()
{
    if (!FVariable)
        return false;
    if (!FVariable->Initialized())
        FVariable->Initialize();
    return FVariable->GetActive();
}

void TZeqRichTextLabel::RenewRtfDraw()
{
    // A new object replaces the old one, so any loaded text and print position are dropped and the
    // next piece starts at the first character.
    FRtfDraw = std::make_unique<TKivRtfDraw>();
    FRtfDraw->Reset();
    FRtfDraw->SetFont(Font());
    FRtfDraw->SetSetDefaultFont(FSetDefaultFont);
}

void TZeqRichTextLabel::LoadText()
{
    if (!VariableActive())
        return;
    // A variable that is inactive or gives no stream leaves the measuring object empty.
    if (TStream* stream = FVariable->GetAsStream())
        FRtfDraw->LoadFromStream(*stream);
}

// Resets the per-run state before the band prints. The label ends at once when PrintOk fails, or
// when FRtfPrint is unset and the page's output type is rich text.
void TZeqRichTextLabel::StartPrint()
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
    FFirstTime = true;
    if (!FVariable)
        return;
    RenewRtfDraw();
    FRtfDraw->SetPixelsPerInchX(GetPPI());
    FRtfDraw->SetPixelsPerInchY(GetPPI());
    // A provisional out rectangle for loading: 2000 pixels tall and as wide as the label less both
    // border margins. With Width 300 and margin 2 it runs from x 100 to x 395.
    FRtfDraw->SetOutRect(SizedRect(100, 100, Width() - 2 * FBorderMargin, 2000));
    LoadText();
}

void TZeqRichTextLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int space) { PrintMemo(canvas, rect, space); }

int TZeqRichTextLabel::PrintMemo(TKivCanvas& canvas, const TRect& rect, int space)
{
    return PrintMemoOn(&canvas, rect, space);
}

// Measures the next piece and, when Canvas is not null, draws it. Either way, Position moves past
// the characters counted. A negative Space means the room has no limit.
int TZeqRichTextLabel::PrintMemoOn(TKivCanvas* canvas, const TRect& rect, int space)
{
    const int m = FBorderMargin;
    if (space < 0)
        space = Unlimited;
    TKivRtfDraw& draw = *FRtfDraw;
    draw.SetPrintCount(0);
    draw.SetPixelsPerInchX(GetPPI());
    draw.SetPixelsPerInchY(GetPPI());
    draw.SetFont(Font());
    draw.SetSetDefaultFont(FSetDefaultFont);
    const int left = rect.Left + m, top = rect.Top + m;
    // The right edge keeps the rectangle's width less a margin on each side. A rectangle from 0 to
    // 200 with margin 2 gives left 2 and right 197.
    const int right = left + (rect.Right - rect.Left) - 2 * m - 1;
    int n, height;
    if (FStretch) {
        // The room for text is the band room less both border margins and the bottom margin. The
        // count then gives the characters that fit.
        draw.SetOutRect(TRect{left, top, right, top + space - 2 * m - FBottomMargin});
        draw.SetForceLine(FForceLine);
        n = draw.GetPrintCount();
        const int h = draw.GetHeight();
        height = h + 2 * m + FBottomMargin;
        // The text is finished once this piece reaches the text's last character.
        if (draw.Position() + n >= draw.TextLength())
            FEndPrint = true;
        // The first piece never takes less than the label's design height.
        if (FFirstTime)
            height = std::max(height, Height());
    } else {
        // the rest of the text is cut
        draw.SetOutRect(TRect{left, top, right, top + Height() - 2 * m - FBottomMargin});
        // A label that does not stretch prints what fits its design height. It forces at least one
        // line and ends with this one piece.
        draw.SetForceLine(true);
        FEndPrint = true;
        height = Height();
        n = draw.GetPrintCount();
    }
    draw.SetForceLine(false);
    if (canvas) {
        InitPrint(*canvas, TRect{rect.Left, rect.Top, rect.Left + Width(), rect.Top + height - 1});
        if (n > 0 && VariableActive())
            if (TStream* stream = FVariable->GetAsStream()) {
                canvas->SetFont(Font());
                TRect target = draw.OutRect();
                // The target bottom is kept between its own top and the 16-bit page-file limit.
                target.Bottom = std::clamp(target.Bottom, target.Top, MaxCoordinate);
                canvas->RtfDraw(target, stream, draw.Position(), draw.Position() + n, FSetDefaultFont);
            }
        // While the design view paints, the border follows the rectangle as given. In print it
        // follows the height just measured.
        if (FPainting)
            PrintBorder(*canvas, rect);
        else
            PrintBorder(*canvas, TRect{rect.Left, rect.Top, rect.Left + Width(), rect.Top + height});
    }
    // Moves Position to the first character not yet printed, which the next piece starts from.
    if (n > 0)
        draw.SetPosition(draw.Position() + n);
    return height;
}

// Prints the whole label in a single call. Room is counted from the label's Top, and the first
// line is forced so at least one line appears.
void TZeqRichTextLabel::Print(TZeqPage* page, int space)
{
    FEndPrint = false;
    if (PrintOk()) {
        BeforePrint();
        FFirstTime = true;
        RenewRtfDraw();
        LoadText();
        if (TKivCanvas* canvas = page ? page->Canvas() : nullptr) {
            const int x = page->XPos() + Left(), y = page->YPos() + Top();
            FForceLine = true;
            PrintLabel(*canvas, TRect{x, y, x + Width(), y + Height()}, space - Top());
            FForceLine = false;
        }
        AfterPrint();
    }
    FEndPrint = true;
}

// Reports the height the next piece needs without drawing it. This method never calls SetPosition.
// Without stretching it is the label's bottom, Top plus Height.
int TZeqRichTextLabel::SpendHeight(TZeqPage* page, int space)
{
    if (!PrintOk() || !FVariable)
        return 0;
    TKivRtfDraw& draw = *FRtfDraw;
    draw.SetPrintCount(0);
    draw.SetFont(Font());
    draw.SetSetDefaultFont(FSetDefaultFont);
    draw.SetPixelsPerInchX(GetPPI());
    draw.SetPixelsPerInchY(GetPPI());
    if (!FStretch)
        return Top() + Height();
    const int m = FBorderMargin;
    const bool unlimited = space < 0;
    if (unlimited)
        space = Unlimited;
    const int x = (page ? page->XPos() : 0) + Left() + m;
    const int y = page ? page->YPos() : 0;
    int result;
    if (FFirstTime) {
        // When the room below Top cannot hold the design height, the label's bottom is returned.
        // With Top 10, Height 50 and Space 40, the result is 60.
        if (space - Top() < Height())
            return Top() + Height();
        draw.SetOutRect(SizedRect(x, y + Top() + m, Width() - 2 * m, space - Top() - 2 * m - FBottomMargin));
        draw.SetForceLine(true);
        draw.GetPrintCount();
        const int h = draw.GetHeight();
        result = Top() + h + 2 * m + FBottomMargin;
        // The design height wins only where it is taller than the text and still fits the room.
        if (Top() + Height() > result && Top() + Height() <= space)
            result = Top() + Height();
    } else {
        // A continuation starts at the top of the page's room. It forces a line only when nothing
        // else is on the page yet.
        draw.SetOutRect(SizedRect(x, y + m, Width() - 2 * m, space - 2 * m - FBottomMargin));
        draw.SetForceLine(PageFresh(page));
        draw.GetPrintCount();
        result = 2 * m + draw.GetHeight() + FBottomMargin + 1;
    }
    draw.SetForceLine(false);
    return result;
}

// Draws the next piece and returns its height. For the first piece the label's Top is added,
// because that piece starts below Top. Later pieces start one pixel below the page position.
int TZeqRichTextLabel::PrintHeight(TZeqPage* page, int space, int)
{
    if (!PrintOk() || !FVariable) {
        FEndPrint = true;
        return 0;
    }
    const bool first = FFirstTime;
    const int x = (page ? page->XPos() : 0) + Left();
    const int y = page ? page->YPos() : 0;
    int start;
    if (first) {
        BeforePrint();
        if (space >= 0)
            space -= Top();
        start = y + Top();
    } else {
        start = y + 1;
    }
    const TRect rect{x, start, x + Width(), start + std::max(space, 0)};
    FForceLine = first || PageFresh(page);
    // Outside the print range the characters are only counted.
    TKivCanvas* canvas = page && page->GetPrintOk() ? page->Canvas() : nullptr;
    int h;
    // FForceLine is cleared on both paths, so a throwing print cannot leave the next piece forcing
    // a line.
    try {
        h = PrintMemoOn(canvas, rect, space);
    } catch (...) {
        FForceLine = false;
        throw;
    }
    FForceLine = false;
    const int result = first ? h + Top() : h;
    // AfterPrint runs once, with the piece that finishes the text.
    if (FEndPrint)
        AfterPrint();
    FFirstTime = false;
    return result;
}

// Writes nothing into rich-text output and marks the label finished.
void TZeqRichTextLabel::PrintRtf(TZeqPage*, TZeqRtfFile*, int) { FEndPrint = true; }

void TZeqRichTextLabel::PrintTab(TZeqPage*, TZeqRtfFile*, int) {}

static const TClassRegistration registerRichTextLabel(TZeqRichTextLabel::StaticClassInfo());

} // namespace kiv
