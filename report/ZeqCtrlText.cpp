// Text, memo, check and total labels.
#include "report/ZeqCtrl.h"

#include "output/KivCtrl.h"
#include "output/KivOut.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"
#include "output/KivMemoU.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/StringLists.h"
#include "report/ZeqData.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <algorithm>
#include <cstring>

namespace kiv {

// ---- TZeqTVLabel

static void PublishTextProps(TClassBuilder<TZeqTVLabel>& b)
{
    // Publishes the text properties shared by the variable and text labels in one chain. Setters
    // passed as lambdas are called through the label. Lines goes out as a single string through
    // LinesText/SetLinesText, so the list is stored as one text. The ParentColor value of true
    // matches what the constructor sets.
    b.Bool(QStringLiteral("ParentColor"), &TZeqTVLabel::ParentColor, &TZeqTVLabel::SetParentColor, true)
        .Enum(QStringLiteral("ClipType"), ZeqClipTypesInfo(), &TZeqTVLabel::ClipType, &TZeqTVLabel::SetClipType, ctDefault)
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
        .String(QStringLiteral("Lines"), &TZeqTVLabel::LinesText, &TZeqTVLabel::SetLinesText)
        .Bool(QStringLiteral("SuppressBlankLines"), &TZeqTVLabel::SuppressBlankLines,
              &TZeqTVLabel::SetSuppressBlankLines, false)
        .Bool(QStringLiteral("SuppressWhiteSpace"), &TZeqTVLabel::SuppressWhiteSpace,
              &TZeqTVLabel::SetSuppressWhiteSpace, false);
}

// Built once, on the first call, as a function-local static. The parent info is TZeqLabel's, so
// that class info is built first. Unlike its subclasses this info is not marked Creatable.
const TClassInfo& TZeqTVLabel::StaticClassInfo()
{
    static const TClassInfo info = [] {
        TClassBuilder<TZeqTVLabel> b(QStringLiteral("TZeqTVLabel"), &TZeqLabel::StaticClassInfo());
        PublishTextProps(b);
        return b.Build();
    }();
    return info;
}

// Inherits every text property through TZeqTVLabel's info. It adds the Variable reference, the
// DataFormat object (reached through its accessor rather than a setter) and the two flags.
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

// Each legacy property is given only a reader and a null writer, so it can be loaded from an older
// form but is never written back.
void TZeqTVLabel::DefineProperties(TFiler& filer)
{
    TZeqLabel::DefineProperties(filer);
    // Older forms stored AutoSize (read and dropped) and the lines as one
    // text (LinesText) or as a list of strings (Lines = ( ... )).
    filer.DefineProperty(QStringLiteral("AutoSize"), [](TReader& r) { r.ReadBoolean(); }, nullptr, false);
    // Goes through SetLinesText, so the loaded text also triggers LabelChanged.
    filer.DefineProperty(QStringLiteral("LinesText"), [this](TReader& r) { SetLinesText(r.ReadString()); }, nullptr,
                         false);
    filer.DefineProperty(
        QStringLiteral("Lines"),
        [this](TReader& r) {
            // Cleared first so that the stored list replaces any lines already set instead of
            // being appended to them.
            FLines->Clear();
            r.ReadListBegin();
            while (!r.EndOfList())
                FLines->Add(r.ReadString());
            r.ReadListEnd();
            // Repaints once after the whole list has been read, not once for each string.
            LabelChanged();
        },
        nullptr, false);
}

void TZeqTextLabel::DefineProperties(TFiler& filer)
{
    TZeqTVLabel::DefineProperties(filer);
    // Only while the label itself is written out (not when a form is read
    // back after a failure); the band gets the label's handle, never the label.
    if (!dynamic_cast<TWriter*>(&filer) || !HasState(csWriting))
        return;
    // PostMessage only queues the request, so the band handles it after the writer has finished
    // with this label. The label's own window handle travels in the LPARAM.
    if (TZeqBand* band = Band())
        PostMessage(band->Handle(), ZM_LABELREWRITE, 0, LPARAM(Handle()));
}

// Only the text label publishes AutoSize as a real property, writing through SetAutoSize; the
// variable label has no such entry.
const TClassInfo& TZeqTextLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqTextLabel>(QStringLiteral("TZeqTextLabel"), &TZeqTVLabel::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("AutoSize"), &TZeqTextLabel::AutoSize, &TZeqTextLabel::SetAutoSize, false);
    return info;
}

// The memo, format and line list are owned through unique_ptr and live exactly as long as the
// label.
TZeqTVLabel::TZeqTVLabel(TComponent* owner)
    : TZeqLabel(owner), FKivMemo(std::make_unique<TKivMemo>()), FDataFormat(std::make_unique<TZeqFormat>()),
      FLines(std::make_unique<TStringList>())
{
    // The format calls back LabelChanged whenever it changes, so editing a format repaints the
    // label. Capturing this is bounded by the label's lifetime because the label owns the format.
    FDataFormat->SetZeqLabel(this, [this] { LabelChanged(); });
    // Matches the ParentColor value of true published for the class.
    SetParentColor(true);
}

TZeqTVLabel::~TZeqTVLabel() = default;

// Every change of variable repaints, because the displayed value or placeholder depends on it.
void TZeqTVLabel::SetVariable(TZeqVar* value)
{
    SetReference(FVariable, value);
    LabelChanged();
}

void TZeqTVLabel::Notification(TComponent* component, TOperation operation)
{
    TZeqLabel::Notification(component, operation);
    // Drops the pointer when the referenced variable is removed, so later reads see no variable
    // instead of a dangling one.
    if (operation == TOperation::opRemove && component == FVariable)
        FVariable = nullptr;
}

void TZeqTVLabel::SetLines(const TStringList& value)
{
    FLines->Assign(value);
    LabelChanged();
}

QString TZeqTVLabel::LinesText() const { return FLines->Text(); }

void TZeqTVLabel::SetLinesText(const QString& value)
{
    FLines->SetText(value);
    LabelChanged();
}

// Keeps the percentage within 25..300. For example, 20 is stored as 25 and 500 as 300.
void TZeqTVLabel::SetWrapHeightPercent(TZeqWrapHeightPercent value)
{
    Change(FWrapHeightPercent, std::clamp<TZeqWrapHeightPercent>(value, 25, 300));
}

// Initializes the variable lazily on its first query. With no variable the label counts as
// inactive.
bool TZeqTVLabel::VariableActive()
{
    if (!FVariable)
        return false;
    if (!FVariable->Initialized())
        FVariable->Initialize();
    return FVariable->GetActive();
}

// Callers reach this only after VariableActive() returned true, so FVariable is non-null here. For
// a DB variable with UseDisplayText, GetDataNow is called only to refresh the value before
// DisplayText is read, and its result is ignored.
QString TZeqTVLabel::VariableText()
{
    if (FUseDisplayText)
        if (auto db = dynamic_cast<TZeqDBVar*>(FVariable)) {
            FVariable->GetDataNow();
            return db->DisplayText();
        }
    // Null data yields an empty string rather than a placeholder.
    TZeqData* data = FVariable->GetDataNow();
    return data ? FDataFormat->FormatAsString(*data) : QString();
}

// Tries the sources in this order: the variable's formatted value, the caption, the first stored
// line, and finally the display text.
QString TZeqTVLabel::GetDataNow()
{
    if (FVariable) {
        // Taken before VariableActive runs, because that call initializes the variable and would
        // hide the fact that this is its first use.
        const bool fresh = !FVariable->Initialized();
        if (Designing() || fresh) {
            if (VariableActive()) {
                const TZeqDataTypes t = FVariable->GetDataType();
                // Blob, memo and graphic values are not formatted here and fall through to the
                // caption chain.
                if (t != dtypeBlob && t != dtypeMemo && t != dtypeGraphic)
                    if (TZeqData* data = FVariable->GetDataNow())
                        return FDataFormat->FormatAsString(*data);
            }
        } else if (TZeqData* data = FVariable->GetData()) {
            // At run time, once the variable is initialized, GetData is used instead of
            // GetDataNow.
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
    // Chooses by the runtime type: a text label shows its caption, every other label shows its
    // variable's name.
    if (dynamic_cast<TZeqTextLabel*>(this)) {
        if (!Caption().isEmpty())
            return Caption();
        // The placeholder appears only at design time; at run time an empty caption prints
        // nothing.
        return Designing() ? QStringLiteral("Fill in caption.") : QString();
    }
    if (FVariable)
        return FVariable->Name();
    return Designing() ? QStringLiteral("Fill in variable.") : QString();
}

bool TZeqTVLabel::IsMemo() { return FWrapText; }

// A memo or blob variable makes the label a memo even when WrapText is off.
bool TZeqvarlabel::IsMemo()
{
    if (FVariable) {
        const TZeqDataTypes t = FVariable->GetDataType();
        return t == dtypeMemo || t == dtypeBlob || FWrapText;
    }
    return FWrapText;
}

// Reconfigures the memo from the label's current state on every call, so font, width or alignment
// changes take effect without any extra notification.
void TZeqTVLabel::UpdateMemo()
{
    TKivMemo& memo = *FKivMemo;
    if (TZeqPage* page = getpage())
        memo.SetTextDriverCompatibility(page->PageSetup().TextDriverCompatibility());
    memo.SetPixelsPerInch(GetPPI());
    memo.SetFont(Font());
    // The text width is the label width less the margin on both sides. For example, Width 100 with
    // BorderMargin 2 gives 96.
    memo.SetWidth(Width() - 2 * FBorderMargin);
    memo.SetWrapText(FWrapText);
    memo.SetWrapHeightPercent(FWrapHeightPercent);
    memo.SetSuppressBlankLines(FSuppressBlankLines);
    memo.SetSuppressWhiteSpace(FSuppressWhiteSpace);
    TKivMemoAlignment align = FHorizontalAlign == laCenter  ? maCenter
                              : FHorizontalAlign == laRight ? maRight
                                                            : maLeft;
    // JustifyMemo overrides the horizontal alignment, which otherwise maps one-to-one (left covers
    // every other value).
    memo.SetMemoAlignment(FJustifyMemo ? maJustify : align);
    QString text;
    if (VariableActive()) {
        auto db = FUseDisplayText ? dynamic_cast<TZeqDBVar*>(FVariable) : nullptr;
        const TZeqDataTypes t = FVariable->GetDataType();
        if (db && FUseDisplayText) {
            FVariable->GetDataNow();
            text = db->DisplayText();
        } else if (t == dtypeMemo || t == dtypeBlob) {
            // If a memo or blob variable has no stream, the text stays empty and the memo is set
            // to an empty text below.
            if (TStream* s = FVariable->GetAsStream()) {
                s->SetPosition(0);
                // the same value is decoded once: a memo is asked for on every line it prints
                memo.SetEncodedText(ReadRest(*s));
                memo.UpdateMemo();
                // Returns early so the encoded text just set is not overwritten by the SetText
                // below.
                return;
            }
        } else if (TZeqData* data = FVariable->GetDataNow()) {
            text = FDataFormat->FormatAsString(*data);
        }
    } else if (!Caption().isEmpty()) {
        // Without an active variable the sources follow the same order as GetDataNow, except that
        // every line is used instead of only the first.
        text = Caption();
    } else if (FLines->Count() > 0) {
        text = FLines->Text();
    } else {
        text = GetDisplayText();
    }
    memo.SetText(text);
    memo.UpdateMemo();
}

// On return, FEndPrint true means the label takes no part in this run: either PrintOk() failed, or
// the page outputs rich text and the label has no RTF printing.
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
    // Restarts at the first memo line with a first piece pending, so a new run never continues an
    // earlier one.
    FDataRow = 0;
    FFirstTime = true;
    if (IsMemo())
        UpdateMemo();
}

// Prints the whole label in one go. FEndPrint ends true whether or not anything printed.
void TZeqTVLabel::Print(TZeqPage* page, int space)
{
    FEndPrint = false;
    if (PrintOk()) {
        BeforePrint();
        FDataRow = 0;
        FFirstTime = true;
        // A memo measures its space from its own top rather than from the band's top.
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

// Memo labels go to the line printer; inactive or missing variables print the GetDataNow fallback
// text; active ones print VariableText, unless repeat suppression skips them.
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
            // For example, with the last key (pass 1, page 2, y 300): a print at y 300 or above on
            // page 2 starts a new run, one at y 400 on page 2 or anywhere on page 3 continues the
            // run, and any change of pass restarts it.
            first = !FHasPrinted || key[0] != FRepeatKey[0] ||
                    std::pair(key[1], key[2]) <= std::pair(FRepeatKey[1], FRepeatKey[2]);
            FRepeatKey = key;
        }
        FHasPrinted = true;
        TZeqData* now = FVariable->GetDataNow();
        TZeqData* last = FVariable->DataLast();
        // A repeat is skipped only when both values exist and their strings are equal; a missing
        // value always prints.
        if (!first && now && last && now->AsString() == last->AsString())
            return;
    }
    PrintText(canvas, rect, VariableText());
}

int TZeqTVLabel::PrintMemo(TKivCanvas& canvas, const TRect& rect, int space) { return PrintMemoOn(&canvas, rect, space); }

// A null canvas only counts lines and height, which advances FDataRow just as real printing does.
// Returns the height used for this piece.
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
        // A negative space means no limit, so every remaining line is taken. For example, with lh
        // 12, margin 4 and space 64, n is (64-4)/12 = 5 and h is 64.
        n = space < 0 ? lines - row : (space - m) / lh;
        // The first piece, or a piece forced onto a fresh page, prints at least one line even if
        // the space is too small for it.
        if (FFirstTime || FForceLine)
            n = std::max(n, 1);
        n = std::max(0, std::min(n, lines - row));
        h = n * lh + m;
        // The label is done once the last line is reached, or when there are no lines at all.
        if (lines <= 0 || row + n >= lines)
            FEndPrint = true;
        // When no line fits, the piece claims all the remaining space (never less than 0), so the
        // remaining lines continue in the next piece.
        if (n == 0 && lines > 0)
            h = std::max(space, 0);
        // The first piece is never shorter than the label's design height.
        if (FFirstTime)
            h = std::max(h, Height());
    } else {
        h = Height();
        // A fixed label shows as many whole lines as its design height holds, at least one and no
        // more than remain. For example, Height 30, margin 4 and lh 12 give 2 lines.
        n = std::min(std::max((Height() - m) / lh, 1), std::max(lines - row, 0));
        FEndPrint = true;
    }
    if (canvas) {
        InitPrint(*canvas, TRect{rect.Left, rect.Top, rect.Left + Width(), rect.Top + h - 1});
        if (n > 0)
            memo.PrintLines(*canvas, rect.Left + FBorderMargin, rect.Top + FBorderMargin, row, n);
        // At design time the border follows the label's own area. When printing, it follows the
        // height actually used by this piece.
        if (FPainting)
            PrintBorder(*canvas, rect);
        else
            PrintBorder(*canvas, TRect{rect.Left, rect.Top, rect.Left + Width(), rect.Top + h});
    }
    // Advances so that the next call continues from the first line not yet printed.
    FDataRow += n;
    return h;
}

// Nothing is on the page yet below its header and earlier bands.
static bool PageFresh(TZeqPage* page) { return page && page->YPos() <= page->LastPagePos(); }

// Predicts, without printing, the height the memo needs. The first piece is measured from the
// band's top, later pieces from the piece's own top.
int TZeqTVLabel::SpendMemo(TZeqPage* page, int space)
{
    UpdateMemo();
    TKivMemo& memo = *FKivMemo;
    const int lh = std::max(1, memo.LineHeight());
    const int m = 2 * FBorderMargin;
    const int lines = memo.MemoLines();
    // On a continuation, leading blank lines are skipped for good by moving FDataRow, so a new
    // piece never starts with white space.
    if (!FFirstTime && FSuppressWhiteSpace)
        while (FDataRow < lines && memo.MemoStrings().Strings(FDataRow).isEmpty())
            ++FDataRow;
    const int left = std::max(lines - FDataRow, 0);
    if (!FStretch)
        return Top() + Height();
    // Without a limit, all remaining lines are counted, and the first piece is at least the design
    // height.
    if (space < 0)
        return Top() + std::max(left * lh + m, FFirstTime ? Height() : 0);
    if (FFirstTime) {
        // If even the design height does not fit, the design height is reported anyway and the
        // caller sees it exceeds the space.
        if (space - Top() < Height())
            return Top() + Height();
        const int n = std::min(std::max(0, (space - Top() - m) / lh), left);
        const int r = Top() + n * lh + m;
        // For example, with Top 10, Height 40, space 100, margin 4, lh 12 and 10 lines left: n is
        // 7 and r is 98, so 98 is returned. With only 1 line left r is 26, and the design bottom
        // of 50 is returned instead.
        return Top() + Height() > r && Top() + Height() <= space ? Top() + Height() : r;
    }
    int n = std::min(std::max(0, (space - m) / lh), left);
    // A line that can never fit goes on an empty page regardless.
    if (n == 0 && left > 0 && PageFresh(page))
        n = 1;
    // The extra 1 matches the one-pixel offset at which PrintHeight places continuation pieces.
    return n * lh + m + 1;
}

// A label that does not print takes no height; non-memo labels take their design bottom.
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
        // Captured before PrintMemoOn runs, because FFirstTime is cleared only at the end of this
        // method.
        const bool first = FFirstTime;
        TRect rect;
        const int x = (page ? page->XPos() : 0) + Left();
        const int y = page ? page->YPos() : 0;
        if (first) {
            BeforePrint();
            // A limited space becomes relative to the label's top; a negative one stays unlimited.
            if (space >= 0)
                space -= Top();
            rect = TRect{x, y + Top(), x + Width(), y + Top() + Height()};
        } else {
            rect = TRect{x, y + 1, x + Width(), y + 1 + Height()};
        }
        // A continuation that lands on a fresh page must print at least one line, so the memo
        // cannot be pushed from page to page without end.
        FForceLine = !first && PageFresh(page);
        // Outside the print range the lines are only counted.
        TKivCanvas* canvas = page && page->GetPrintOk() ? page->Canvas() : nullptr;
        const int h = PrintMemoOn(canvas, rect, space);
        FForceLine = false;
        // The first piece also counts the label's offset from the band's top.
        result = first ? h + Top() : h;
        // Announced only once, when the last piece has been laid out.
        if (FEndPrint)
            AfterPrint();
    } else {
        // Non-memo labels print whole and always finish in one call.
        Print(page, space);
        FEndPrint = true;
        result = Top() + Height();
    }
    FFirstTime = false;
    return result;
}

void TZeqTVLabel::PrintTab(TZeqPage*, TZeqRtfFile* rtf, int printRow)
{
    // Tabs are defined only from the label's own RTF row on, and only when it prints to RTF.
    if (!rtf || !FRtfPrint || printRow < RtfRow() || !PrintOk())
        return;
    if (!IsMemo()) {
        if (printRow == RtfRow())
            rtf->DefineTab(TabTwips(GetTabPos()), GetTabKind());
        return;
    }
    UpdateMemo();
    TKivMemo& memo = *FKivMemo;
    // The row offset from the label's first RTF row selects the memo line whose tab parts are laid
    // out.
    const int d = printRow - RtfRow();
    if (d >= memo.MemoLines())
        return;
    memo.ParseString(memo.MemoStrings().Strings(d));
    const std::vector<TKivTabStringPos> parts = memo.Parts();
    const int bm = FBorderMargin;
    for (size_t i = 0; i < parts.size(); ++i) {
        const TKivTabStringPos& p = parts[i];
        int x;
        switch (FHorizontalAlign) {
        // Center tabs sit at the middle of each part, or at the label's middle when there is one
        // part. Right tabs sit at the end of each part, the last one at XPos() less the margin.
        // Left tabs sit at the start of each part.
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
    // Rows above the label's first row write nothing and leave FEndPrint unchanged.
    if (printRow < RtfRow())
        return;
    if (!IsMemo()) {
        if (printRow != RtfRow())
            return;
        BeforePrint();
        auto db = dynamic_cast<TZeqDBVar*>(FVariable);
        // Display text is used only for an active DB variable with UseDisplayText; otherwise the
        // GetDataNow fallback chain applies.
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
    const int d = printRow - RtfRow();
    if (d < lines) {
        memo.ParseString(memo.MemoStrings().Strings(d));
        const std::vector<TKivTabStringPos> parts = memo.Parts();
        for (const TKivTabStringPos& p : parts)
            WriteRtfText(*rtf, p.Text);
    }
    AfterPrint();
    // Finishes on the memo's last line. With no lines, d >= -1 holds on the first call, so the
    // label ends at once.
    if (d >= lines - 1)
        FEndPrint = true;
}

void TZeqTVLabel::RtfRowHeights(std::vector<int>& rows)
{
    const int row = RtfRow();
    if (!IsMemo() || FEndPrint || !FRtfPrint || row < 0) {
        TZeqLabel::RtfRowHeights(rows);
        return;
    }
    UpdateMemo();
    TKivMemo& memo = *FKivMemo;
    // Rows are capped so the label never passes ZeqMaxRtfRows.
    const int lines = std::min(memo.MemoLines(), ZeqMaxRtfRows - row);
    if (lines <= 0) {
        TZeqLabel::RtfRowHeights(rows);
        return;
    }
    // As high as on a page printed in one piece (SpendMemo without a limit).
    const int whole = SpendMemo(nullptr, -1);
    const int lh = std::max(1, memo.LineHeight());
    // The first row takes the whole height less FRtfLineTop and one line height for each following
    // row, and never less than one line. For example, whole 64, FRtfLineTop 0, 5 lines and lh 12
    // give 64 - 48 = 16.
    ZeqRaiseRow(rows, row, std::max(lh, whole - FRtfLineTop - (lines - 1) * lh));
    // Every following row is given one line height through ZeqRaiseRow.
    for (int d = 1; d < lines; ++d)
        ZeqRaiseRow(rows, row + d, lh);
}

// ---- TZeqCheckLabel

const TClassInfo& TZeqCheckLabel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqCheckLabel>(QStringLiteral("TZeqCheckLabel"), &TZeqLabel::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TZeqCheckLabel::Variable,
                       &TZeqCheckLabel::SetVariable)
            .Bool(QStringLiteral("ParentColor"), &TZeqCheckLabel::ParentColor, &TZeqCheckLabel::SetParentColor, true)
            .Bool(QStringLiteral("Transparent"), &TZeqCheckLabel::Transparent, &TZeqCheckLabel::SetTransparent, true)
            .Object(QStringLiteral("Pen"), &TPen::StaticClassInfo, [](TZeqCheckLabel& l) -> TPen& { return l.Pen(); })
            .Enum(QStringLiteral("CheckStyle"), ZeqCheckStyleInfo(), &TZeqCheckLabel::CheckStyle,
                  &TZeqCheckLabel::SetCheckStyle, csCross)
            .Enum(QStringLiteral("BorderType"), ZeqBorderTypeInfo(), &TZeqCheckLabel::BorderType,
                  [](TZeqCheckLabel& l, TZeqBorderType v) { l.SetBorderType(v); }, btNone)
            .Enum(QStringLiteral("Shade"), KivShadePercentInfo(), &TZeqCheckLabel::Shade,
                  [](TZeqCheckLabel& l, TKivShadePercent v) { l.SetShade(v); }, spNone);
    return info;
}

TZeqCheckLabel::TZeqCheckLabel(TComponent* owner) : TZeqLabel(owner)
{
    // A new check label starts 12 by 12 at its current position.
    SetBounds(Left(), Top(), 12, 12);
    SetParentColor(true);
}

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

// With no variable the box counts as checked. At design time, or on first use, an inactive
// variable also counts as checked.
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
    // The mark is drawn only when checked; the background and border are drawn either way.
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
    if (printRow != RtfRow())
        return;
    BeforePrint();
    TFont plain(Font());
    // The tab is written in the font without underline, so only the Y or N carries the label's
    // underline.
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
    // Total labels default to right alignment, which matches the FHorizontalAlign set in the
    // constructor.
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
            .Bool(QStringLiteral("ParentColor"), &TZeqTotalvarLabel::ParentColor, &TZeqTotalvarLabel::SetParentColor,
                  true)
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
            .Integer(QStringLiteral("RotateFont"), &TZeqTotalvarLabel::RotateFont,
                     [](TZeqTotalvarLabel& l, TZeqRotateFont v) { l.SetRotateFont(v); }, 0)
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
    SetParentColor(true);
}

void TZeqTotalvarLabel::DefineProperties(TFiler& filer)
{
    TZeqLabel::DefineProperties(filer);
    // Older forms stored AutoSize: read and dropped.
    filer.DefineProperty(QStringLiteral("AutoSize"), [](TReader& r) { r.ReadBoolean(); }, nullptr, false);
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
    // Only removals clear references; other notifications change nothing here.
    if (operation != TOperation::opRemove)
        return;
    if (component == FTotalVariable)
        FTotalVariable = nullptr;
    // A destroyed level is forgotten, never read again.
    if (component == FLevel)
        FLevel = nullptr;
}

// With AutoLevel, or with no level set, the band's UpdateLevel is used. Without a band the stored
// level is returned, which may be null.
TZeqLevel* TZeqTotalvarLabel::UsedLevel() const
{
    TZeqBand* band = Band();
    if ((FAutoLevel || !FLevel) && band)
        return band->UpdateLevel();
    return FLevel;
}

// Without a total variable, an active total or a level, the display text is printed instead of a
// figure.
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
    // A figure of text values prints nothing (the run is told why).
    if (FTotalVariable->FigureOfText(FTotalType))
        return QString();
    // A math error is rethrown with the label's location appended to its message, so the run can
    // report where the total failed.
    try {
        TZeqData* data = FTotalVariable->Getlevel(level->Level(), FTotalType);
        return data ? FDataFormat->FormatAsString(*data) : QString();
    } catch (const EMathError& e) {
        throw EMathError(e.Message() + PrintedWhere());
    }
}

// Produces text such as ` (footer of group G, "x")` when the band heads or foots a group of a
// group page, and ` (band B)` otherwise. Without a band it is empty.
QString TZeqTotalvarLabel::PrintedWhere() const
{
    TZeqBand* band = Band();
    if (!band)
        return QString();
    if (auto* page = dynamic_cast<TZeqGrouppage*>(band->Page()))
        for (TZeqGroup* g : page->Groups()) {
            if (!g || (g->Footer() != band && g->Header() != band))
                continue;
            QString value;
            // Any error while reading the group's value is swallowed, so the location text is
            // still built, with an empty value.
            try {
                value = g->Variable() ? g->Variable()->GetAsString() : QString();
            } catch (...) {
            }
            return QStringLiteral(" (%1 of group %2, \"%3\")")
                .arg(g->Footer() == band ? QStringLiteral("footer") : QStringLiteral("header"), g->Name(), value);
        }
    return QStringLiteral(" (band %1)").arg(band->Name());
}

QString TZeqTotalvarLabel::GetDisplayText()
{
    return FTotalVariable ? FTotalVariable->Name() : QStringLiteral("Fill in variable.");
}

// Total labels print only the text from GetDataNow; they have no memo or repeat handling.
void TZeqTotalvarLabel::PrintLabel(TKivCanvas& canvas, const TRect& rect, int) { PrintText(canvas, rect, GetDataNow()); }


// These static registrations build each class info during static initialization, which also builds
// every parent info they chain to.
static const TClassRegistration registerVarLabel(TZeqvarlabel::StaticClassInfo());
static const TClassRegistration registerTextLabel(TZeqTextLabel::StaticClassInfo());
static const TClassRegistration registerCheckLabel(TZeqCheckLabel::StaticClassInfo());
static const TClassRegistration registerTotalLabel(TZeqTotalvarLabel::StaticClassInfo());

} // namespace kiv
