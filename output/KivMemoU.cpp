/*
 * Lays out and prints memo text. A shared TKivMemoForm, created once and never freed, holds an
 * information device context with the memo's font at its resolution and caches character widths;
 * TKivMemoWrap splits text into paragraphs and word-wrapped lines against it. TKivMemo turns its
 * text or stream into lines through these, drops blank lines as asked, keeps paragraph ends for
 * justification and caches the result by a key of every input. Print and PrintLines then draw a
 * range of lines, each split at tabs into parts placed on half-inch stops.
 */
#include "output/KivMemoU.h"
#include "output/KivFontSize.h"

#include "output/KivOut.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Screen.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr int MinPixelsPerInch = 2;

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The next half-inch stop strictly beyond X.
int64_t NextTabStop(int64_t x, int step) { return (x / step + 1) * step; }

} // namespace

// ---- TKivMemoForm

TKivMemoForm::TKivMemoForm() : FPixelsPerInch(std::max(MinPixelsPerInch, Screen().PixelsPerInch())) {}

// The stock font is selected back before the device context is deleted; the created font is
// deleted after that, once no device context holds it.
TKivMemoForm::~TKivMemoForm()
{
    if (FDC) {
        SelectObject(FDC, GetStockObject(SYSTEM_FONT));
        DeleteDC(FDC);
    }
    if (FSelected)
        DeleteObject(FSelected);
}

void TKivMemoForm::SetPixelsPerInch(int value)
{
    value = std::max(MinPixelsPerInch, value);
    if (value != FPixelsPerInch) {
        FPixelsPerInch = value;
        FDirty = true;
    }
}

void TKivMemoForm::SetFont(const TFont& font)
{
    FFont.Assign(font);
    FDirty = true;
}

void TKivMemoForm::Realize()
{
    if (!FDirty && FDC)
        return;
    LOGFONTW lf = FFont.GetLogFont();
    // The height comes from the font's hundredths of a point, so a size such as 9.6 points is not
    // rounded to whole points before measuring.
    lf.lfHeight = KivFontHeightAt(FFont, FPixelsPerInch);
    // Widths are taken along the text, whatever angle it is printed at.
    lf.lfEscapement = 0;
    lf.lfOrientation = 0;
    // A change that leaves the resulting font and resolution the same keeps the device context and
    // every cached width.
    if (FDC && lf == FRealized && FPixelsPerInch == FRealizedPPI) {
        FDirty = false;
        return;
    }
    // A new information device context is made only when the resolution changes; a font change
    // only swaps the selected font.
    if (!FDC || FPixelsPerInch != FRealizedPPI) {
        HDC dc = CreateInfoDC(FPixelsPerInch, FPixelsPerInch);
        if (FDC) {
            SelectObject(FDC, GetStockObject(SYSTEM_FONT));
            DeleteDC(FDC);
        }
        FDC = dc;
    }
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(FDC, font);
    if (FSelected)
        DeleteObject(FSelected);
    FSelected = font;
    FRealized = lf;
    FRealizedPPI = FPixelsPerInch;
    // Widths belong to the old font: the flat table is reset to -1 for unmeasured, and the map and
    // text height are emptied.
    FAdvances.clear();
    FFlat.assign(FlatLimit, -1);
    FTextHeight = -1;
    FDirty = false;
}

HDC TKivMemoForm::Canvas()
{
    Realize();
    return FDC;
}

int TKivMemoForm::MeasureChar(const QChar* text, int count, int index, int* length)
{
    Realize();
    int n = 1;
    char32_t code = text[index].unicode();
    // A surrogate pair counts as one character of two units, measured and cached under its full
    // code point.
    if (text[index].isHighSurrogate() && index + 1 < count && text[index + 1].isLowSurrogate()) {
        n = 2;
        code = QChar::surrogateToUcs4(text[index], text[index + 1]);
    }
    if (length)
        *length = n;
    // Codes below FlatLimit use the flat table and the rest the hash map; a failed measurement is
    // cached as width 0.
    if (code < FlatLimit && FFlat[code] >= 0)
        return FFlat[code];
    if (code >= FlatLimit)
        if (auto it = FAdvances.constFind(code); it != FAdvances.cend())
            return *it;
    TSize size;
    if (!GetTextExtentPoint32W(FDC, reinterpret_cast<const char16_t*>(text + index), n, &size))
        size.cx = 0;
    if (code < FlatLimit)
        FFlat[code] = size.cx;
    else
        FAdvances.insert(code, size.cx);
    return size.cx;
}

int TKivMemoForm::TextWidth(const QChar* text, int count)
{
    int64_t width = 0;
    for (int i = 0; i < count;) {
        int n = 1;
        width += CharWidth(text, count, i, &n);
        i += n;
    }
    return int(std::min<int64_t>(width, INT32_MAX));
}

int TKivMemoForm::TextWidth(const QString& text) { return TextWidth(text.constData(), int(text.size())); }

int TKivMemoForm::TextHeight()
{
    Realize();
    if (FTextHeight < 0) {
        TEXTMETRICW tm;
        // Cached until the next realisation; 0 if the metrics cannot be read.
        FTextHeight = GetTextMetricsW(FDC, &tm) ? std::abs(tm.tmHeight) : 0;
    }
    return FTextHeight;
}

// ---- TKivMemoWrap

QString TKivMemoWrap::Line(int index) const
{
    const TKivMemoLine& l = FLines.at(size_t(index));
    return FText.mid(l.Start, l.Length);
}

void TKivMemoWrap::SetText(const QString& text)
{
    FText = text;
    if (const qsizetype nul = FText.indexOf(QChar(0)); nul >= 0)
        FText.truncate(nul);
    FLines.clear();
    // Tab stops fall every half inch and are at least one pixel apart: 96 ppi gives 48.
    const int step = std::max(1, FParent.PixelsPerInch() / 2);
    const int32_t len = int32_t(std::min<qsizetype>(FText.size(), INT32_MAX));
    int32_t start = 0;
    while (start < len) {
        int32_t end = start;
        while (end < len && FText[end] != QLatin1Char('\r') && FText[end] != QLatin1Char('\n'))
            ++end;
        WrapParagraph(start, end, step);
        // CR LF ends a paragraph as one break, as does a lone CR or LF. Text ending in a break
        // adds no empty last line, while two breaks give an empty paragraph between them.
        if (end < len && FText[end] == QLatin1Char('\r') && end + 1 < len && FText[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
}

void TKivMemoWrap::WrapParagraph(int32_t start, int32_t end, int step)
{
    const QChar* text = FText.constData();
    auto add = [this](int32_t s, int32_t e, bool last) { FLines.push_back(TKivMemoLine{s, e - s, last}); };
    // An empty paragraph or unwrapped text gives one line, marked as a paragraph end.
    if (start == end || !FWordWrap) {
        add(start, end, true);
        return;
    }
    int32_t s = start;
    while (s < end) {
        int64_t x = 0;
        int32_t lastBreak = -1;  // end of the last run of blanks on the line
        int32_t i = s;
        bool broken = false;
        while (i < end) {
            if (IsBlank(text[i])) {
                // blanks hang past the edge: they never push a line over
                while (i < end && IsBlank(text[i])) {
                    if (text[i] == QLatin1Char('\t')) {
                        x = NextTabStop(x, step);
                    } else {
                        int n = 1;
                        x += FParent.CharWidth(text, end, i, &n);
                    }
                    ++i;
                }
                // A break may fall after the blanks, so they stay at the end of the line before
                // it.
                lastBreak = i;
                continue;
            }
            int n = 1;
            const int w = FParent.CharWidth(text, end, i, &n);
            // Only a non-blank that would pass FWidth breaks the line, at the last run of blanks
            // if one lies past the line's start.
            if (x + w > FWidth) {
                if (lastBreak > s) {
                    add(s, lastBreak, false);
                    s = lastBreak;
                } else {
                    // a word wider than the line: split it, at least one character a line
                    const int32_t cut = i > s ? i : std::min(end, i + n);
                    add(s, cut, cut >= end);
                    s = cut;
                }
                broken = true;
                break;
            }
            x += w;
            i += n;
        }
        if (!broken) {
            add(s, end, true);
            s = end;
        }
    }
}

// Shared by every memo; Measure sets its resolution and font before each use.
TKivMemoForm& GForm()
{
    // Never freed: a memo may still lay text out while statics are destroyed.
    static TKivMemoForm* form = new TKivMemoForm;
    return *form;
}

TKivMemoWrap& GMemo()
{
    static TKivMemoWrap* memo = new TKivMemoWrap(GForm());
    return *memo;
}

// ---- TKivMemo

TKivMemo::TKivMemo()
    : FPixelsPerInch(std::max(MinPixelsPerInch, Screen().PixelsPerInch())), FFont(std::make_unique<TFont>()),
      FWidth(FPixelsPerInch), FMemoStream(std::make_unique<TMemoryStream>()),
      FMemoStrings(std::make_unique<TStringList>())
{
}

TKivMemo::~TKivMemo() { ClearParts(); }

void TKivMemo::SetPixelsPerInch(int32_t value) { FPixelsPerInch = std::max(MinPixelsPerInch, value); }

void TKivMemo::SetFont(const TFont& value) { FFont->Assign(value); }

// Handing out the stream switches the memo to stream text and drops the cached layout, since those
// bytes may change.
TMemoryStream& TKivMemo::MemoStream()
{
    // the caller may write into it
    FFromStream = true;
    FText.clear();
    FEncoded.clear();
    FHasEncoded = false;
    FLaidOut.reset();
    return *FMemoStream;
}

void TKivMemo::SetMemoStream(TStream& stream)
{
    FFromStream = true;
    FText.clear();
    FEncoded.clear();
    FHasEncoded = false;
    FLaidOut.reset();
    if (&stream == FMemoStream.get())
        return;
    FMemoStream->Clear();
    FMemoStream->CopyFrom(stream, 0);
}

void TKivMemo::SetText(const QString& text)
{
    if (FFromStream) {
        FMemoStream->Clear();
        FFromStream = false;
    }
    FText = text;
    FEncoded.clear();
    FHasEncoded = false;
}

void TKivMemo::SetEncodedText(QByteArray bytes)
{
    // The same bytes again keep the decoded text and the layout key, so nothing is decoded twice.
    if (!FFromStream && FHasEncoded && bytes == FEncoded)
        return;
    SetText(DecodeText(bytes));
    FEncoded = std::move(bytes);
    FHasEncoded = true;
}

TKivMemoForm& TKivMemo::Measure()
{
    TKivMemoForm& form = GForm();
    form.SetPixelsPerInch(FPixelsPerInch);
    form.SetFont(*FFont);
    return form;
}

void TKivMemo::UpdateMemo()
{
    QString text;
    if (FFromStream) {
        FMemoStream->SetPosition(0);
        text = DecodeText(ReadRest(*FMemoStream));
    } else {
        text = FText;
    }
    // The key holds every input the layout depends on; an equal key with a full line list skips
    // LayOut.
    TLayoutKey key{text,
                   FFont->GetLogFont(),
                   KivFontCentiPoints(*FFont),
                   FPixelsPerInch,
                   FWidth,
                   FWrapHeightPercent,
                   FWrapText,
                   FMemoAlignment == maJustify,
                   FSuppressBlankLines,
                   FSuppressWhiteSpace};
    if (FLaidOut && *FLaidOut == key && FMemoStrings->Count() >= FMemoLines)
        return;
    FLaidOut.reset();
    LayOut(text);
    FLaidOut = std::move(key);
}

void TKivMemo::LayOut(const QString& text)
{
    FMemoStrings->Clear();
    FMemoLines = 0;
    FCarriageReturnList.clear();

    // Measure loads this memo's font and resolution into the shared form, so the height below is
    // its own: a 16-pixel height at 150 percent gives a 24-pixel pitch.
    TKivMemoForm& form = Measure();
    // a pitch of 0 would let a caller fit endless lines into no room
    FLineHeight = std::max(1, MulDiv(form.TextHeight(), FWrapHeightPercent, 100));

    TKivMemoWrap& wrap = GMemo();
    wrap.SetWidth(FWidth);
    wrap.SetWordWrap(true);
    wrap.SetText(text);

    std::vector<QString> lines;
    lines.reserve(wrap.Lines().size());
    for (int i = 0; i < wrap.LineCount(); ++i) {
        lines.push_back(wrap.Line(i));
        // Only justified memos record paragraph ends, as the index of the wrapped line that closes
        // each paragraph.
        if (FMemoAlignment == maJustify && wrap.Lines()[size_t(i)].ParagraphEnd)
            FCarriageReturnList.push_back(i);
    }

    // Suppressed lines go, and the paragraph ends move with the lines that stay.
    if (FSuppressBlankLines || FSuppressWhiteSpace) {
        const int count = int(lines.size());
        std::vector<bool> keep(size_t(count), true);
        // Blank-line suppression drops every empty line; white-space suppression drops only empty
        // lines at the start and end.
        if (FSuppressBlankLines) {
            for (int i = 0; i < count; ++i)
                keep[size_t(i)] = !lines[size_t(i)].isEmpty();
        } else {
            for (int i = 0; i < count && lines[size_t(i)].isEmpty(); ++i)
                keep[size_t(i)] = false;
            for (int i = count - 1; i >= 0 && lines[size_t(i)].isEmpty(); --i)
                keep[size_t(i)] = false;
        }
        // Old indices map to new ones, with -1 for removed lines, so paragraph ends on removed
        // lines vanish and the rest shift down.
        std::vector<int32_t> newIndex(size_t(count), -1);
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            if (keep[size_t(i)]) {
                newIndex[size_t(i)] = kept;
                if (kept != i)
                    lines[size_t(kept)] = std::move(lines[size_t(i)]);
                ++kept;
            }
        }
        lines.resize(size_t(kept));
        std::vector<int32_t> ends;
        for (int32_t entry : FCarriageReturnList)
            if (newIndex[size_t(entry)] >= 0)
                ends.push_back(newIndex[size_t(entry)]);
        FCarriageReturnList = std::move(ends);
    }

    FMemoLines = int32_t(lines.size());
    // Without wrapping only the first line is printed, though every line stays in FMemoStrings.
    if (FMemoLines > 0 && !FWrapText)
        FMemoLines = 1;
    for (const QString& line : lines)
        FMemoStrings->Add(line);
}

void TKivMemo::Print(TKivCanvas& kivCanvas, int32_t x, int32_t y)
{
    UpdateMemo();
    kivCanvas.SetFont(*FFont);
    if (FMemoLines <= 0)
        return;
    const int32_t first = std::max(FRangeBegin, 0);
    // A negative or out-of-range end means through the last line.
    const int32_t last = (FRangeEnd >= 0 && FRangeEnd < FMemoLines) ? FRangeEnd : FMemoLines - 1;
    for (int32_t k = first; k <= last; ++k) {
        const int32_t top = int32_t(std::clamp<int64_t>(int64_t(y) + int64_t(k - first) * FLineHeight, INT32_MIN,
                                                        INT32_MAX));
        const TRect rect = Rect(x, top, x + FWidth, top + FLineHeight);
        PrintLine(kivCanvas, FMemoStrings->Strings(k), rect, k);
    }
}

void TKivMemo::ParseString(const QString& s)
{
    TKivMemoForm& form = Measure();
    // Each part after a tab starts at the next half-inch stop past the previous part's end: at 96
    // ppi, "ab\tc" with "ab" 20 pixels wide puts "c" at 48.
    const int step = std::max(1, FPixelsPerInch / 2);
    ClearParts();
    int64_t stop = 0;
    qsizetype from = 0;
    auto add = [&](qsizetype to) {
        TKivTabStringPos p;
        p.Pos = int32_t(std::min<int64_t>(stop, INT32_MAX));
        p.Text = s.mid(from, to - from);
        p.Width = form.TextWidth(p.Text);
        FParts.push_back(std::move(p));
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('\t'))
            continue;
        add(i);
        stop = NextTabStop(stop + FParts.back().Width, step);
        from = i + 1;
    }
    if (from < s.size())
        add(s.size());
    FTextLen = FParts.empty() ? 0 : int32_t(std::min<int64_t>(int64_t(FParts.back().Pos) + FParts.back().Width,
                                                               INT32_MAX));
}

void TKivMemo::PrintLine(TKivCanvas& kivCanvas, const QString& text, const TRect& rect, int32_t spot)
{
    bool justify = false;
    if (FMemoAlignment == maJustify) {
        // The last line is justified only when FJustifyLastLine says so; any other line unless it
        // ends a paragraph, found by binary search because the ends are ascending.
        if (spot == FMemoLines - 1)
            justify = FJustifyLastLine;
        else
            justify = !std::binary_search(FCarriageReturnList.begin(), FCarriageReturnList.end(), spot);
    }

    kivCanvas.SetFont(*FFont);
    switch (FMemoAlignment) {
    case maCenter: kivCanvas.SetTextAlign(TA_CENTER | TA_TOP); break;
    case maRight: kivCanvas.SetTextAlign(TA_RIGHT | TA_TOP); break;
    default: kivCanvas.SetTextAlign(TA_LEFT | TA_TOP); break;
    }

    ParseString(text);
    const int32_t textLen = FTextLen;
    for (size_t i = 0; i < FParts.size(); ++i) {
        const TKivTabStringPos& p = FParts[i];
        const int32_t w = p.Width;
        int32_t x = 0;
        int32_t right = 0;
        switch (FMemoAlignment) {
        case maCenter:
            // Centre alignment anchors each part at its middle and right alignment at its right
            // edge, both offset so the whole FTextLen sits centred or flush within FWidth.
            x = rect.Left + p.Pos + w / 2 + (FWidth - textLen) / 2;
            right = x + w / 2;
            break;
        case maRight:
            x = rect.Left + p.Pos + w + (FWidth - textLen);
            right = x;
            break;
        default:
            x = rect.Left + p.Pos;
            right = x + w;
            break;
        }
        const TRect partRect = Rect(rect.Left, rect.Top, right, rect.Bottom);
        // Only the last part of a justified line stretches to the full memo rectangle; other parts
        // are held to their own extent in partRect.
        if (FTextDriverCompatibility)
            kivCanvas.Textout(x, rect.Top, p.Text);
        else if (justify && i + 1 == FParts.size())
            kivCanvas.TextJustify(rect, x, rect.Top, p.Text, false, rect);
        else
            kivCanvas.TextJustify(partRect, x, rect.Top, p.Text, true, rect);
    }
}

int32_t TKivMemo::PrintHeight() const
{
    if (FMemoLines <= 0)
        return 0;
    const int32_t first = std::max(FRangeBegin, 0);
    const int32_t last = (FRangeEnd >= 0 && FRangeEnd < FMemoLines) ? FRangeEnd : FMemoLines - 1;
    if (last < first)
        return 0;
    return int32_t(std::min<int64_t>(int64_t(FLineHeight) * (last - first + 1), INT32_MAX));
}

int32_t TKivMemo::LinesThatFit(int32_t firstLine, int32_t space) const
{
    const int32_t left = FMemoLines - std::max(firstLine, 0);
    if (left <= 0 || space <= 0)
        return 0;
    // 100 pixels of space at a 24-pixel pitch fit 4 lines, or fewer if fewer are left.
    return std::min(left, space / std::max(1, FLineHeight));
}

int32_t TKivMemo::PrintLines(TKivCanvas& kivCanvas, int32_t x, int32_t y, int32_t firstLine, int32_t count)
{
    firstLine = std::max(firstLine, 0);
    if (count <= 0)
        return firstLine;
    FRangeBegin = firstLine;
    FRangeEnd = int32_t(std::min<int64_t>(int64_t(firstLine) + count - 1, INT32_MAX));
    Print(kivCanvas, x, y);
    // Returns the index after the last line printed, at most FMemoLines, for the next call's
    // firstLine.
    return std::min(FMemoLines, std::max(firstLine, FRangeEnd + 1));
}

} // namespace kiv
