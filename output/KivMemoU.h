#pragma once
// Multi-line text layout for printing. A TKivMemo takes a text stream, a
// font, a resolution and a column width, breaks the text into lines, and
// prints any range of those lines on a canvas one line pitch apart, left,
// centred, right or justified, with tab stops every half inch.
//
// Text is measured on one measuring device at the layout's resolution (an
// information context, never a printer), so preview, page file and print
// break lines alike.
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/StringLists.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class TKivCanvas;

// The hidden measuring form shared by every layout: a resolution, a font
// re-sized at that resolution, and a measuring context with the font selected.
class TKivMemoForm {
public:
    TKivMemoForm();
    ~TKivMemoForm();
    TKivMemoForm(const TKivMemoForm&) = delete;
    TKivMemoForm& operator=(const TKivMemoForm&) = delete;

    // The form's name, "KIV_Invisible_Form".
    static QString Name() { return QStringLiteral("KIV_Invisible_Form"); }
    // The form's width, 1000 pixels; it plays no part in measuring.
    static constexpr int Width() { return 1000; }
    // The form's height, 1000 pixels; it plays no part in measuring.
    static constexpr int Height() { return 1000; }
    // Always False: the form is never shown.
    static constexpr bool Visible() { return false; }

    // The resolution text is measured at; at first the screen's.
    int PixelsPerInch() const { return FPixelsPerInch; }
    // Values below 2 are taken as 2.
    void SetPixelsPerInch(int value);
    // The font's point size is measured at PixelsPerInch: its pixel height
    // is the point size x PixelsPerInch / 72.
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& font);

    // The measuring context, with the font selected.
    HDC Canvas();
    // Width of a text without tabs: the sum of its characters' advances.
    int TextWidth(const QString& text);
    int TextWidth(const QChar* text, int count);
    // Advance of the character (or surrogate pair) at Text[Index]; Length
    // receives the code units it takes.
    int CharWidth(const QChar* text, int count, int index, int* length)
    {
        // a character measured before, the common case of a wrap
        const char16_t c = text[index].unicode();
        if (!FDirty && FDC && c < FlatLimit && FFlat[c] >= 0) {
            if (length)
                *length = 1;
            return FFlat[c];
        }
        return MeasureChar(text, count, index, length);
    }
    // The font's cell height (ascent plus descent, no external leading).
    int TextHeight();

private:
    void Realize();
    int MeasureChar(const QChar* text, int count, int index, int* length);

    int FPixelsPerInch;
    TFont FFont;
    HDC FDC = nullptr;
    HFONT FSelected = nullptr;
    LOGFONTW FRealized{};
    int FRealizedPPI = 0;
    bool FDirty = true;
    int FTextHeight = -1;
    // Advances of the characters below FlatLimit (-1 until measured), the rest by code point.
    static constexpr char16_t FlatLimit = 0x3000;
    std::vector<int> FFlat;
    QHash<char32_t, int> FAdvances;
};

// One wrapped line: its characters in the wrapped text, without the line end.
struct TKivMemoLine {
    int32_t Start = 0;
    int32_t Length = 0;
    bool ParagraphEnd = false;  // the last wrapped line of its paragraph
    // True when start, length and paragraph end are all equal.
    friend bool operator==(const TKivMemoLine&, const TKivMemoLine&) = default;
};

// The line breaker, measuring on its form. Lines break at blanks (spaces and
// tabs) so that a line's text, less its trailing blanks, fits Width pixels;
// trailing blanks stay on the line. A word wider than the line is split by
// characters, and every line takes at least one character. CR, LF and CR LF
// each end a paragraph; a line end at the very end of the text does not
// start another line, and the text ends at its first NUL. Tabs advance to
// the next stop every half inch, as printing places tab parts.
class TKivMemoWrap {
public:
    // A breaker that measures on Parent, which must outlive it.
    explicit TKivMemoWrap(TKivMemoForm& parent) : FParent(parent) {}

    // The measuring form whose font and resolution the lines break at.
    TKivMemoForm& Parent() const { return FParent; }
    // Always True: the breaker has no border taking width from its lines.
    static constexpr bool BorderNone() { return true; }
    // Always False: the breaker is never shown.
    static constexpr bool Visible() { return false; }
    // The width a line's text must fit, in pixels at the parent's resolution (1000 at first); it
    // applies from the next SetText.
    int Width() const { return FWidth; }
    void SetWidth(int value) { FWidth = value; }
    // True (the default) to break paragraphs into lines; False keeps each paragraph one line.
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value) { FWordWrap = value; }

    // Loads a text and breaks it into lines at the parent's font and
    // resolution and at Width.
    void SetText(const QString& text);
    const QString& Text() const { return FText; }
    // The lines of the last SetText, in order.
    const std::vector<TKivMemoLine>& Lines() const { return FLines; }
    // Number of lines of the last SetText; 0 for an empty text.
    int LineCount() const { return int(FLines.size()); }
    // The characters of line Index, without its line end; raises std::out_of_range for an index
    // outside the lines.
    QString Line(int index) const;

private:
    void WrapParagraph(int32_t start, int32_t end, int step);

    TKivMemoForm& FParent;
    int FWidth = 1000;
    bool FWordWrap = true;
    QString FText;
    std::vector<TKivMemoLine> FLines;
};

// The shared measuring form and line breaker, made on first use. GUI thread
// only; every layout sets all of their state it relies on.
TKivMemoForm& GForm();
// The shared line breaker, measuring on GForm.
TKivMemoWrap& GMemo();

// One tab-separated part of a printed line.
struct TKivTabStringPos {
    int32_t Pos = 0;    // offset of the part's tab stop from the line's left edge
    QString Text;       // the part's characters, without the tab
    int32_t Width = 0;  // the part's text width
};

// Where a memo's lines stand in its column; maJustify spreads a line over the whole width.
enum class TKivMemoAlignment : uint8_t { maLeft = 0, maCenter = 1, maRight = 2, maJustify = 3 };
using enum TKivMemoAlignment;

// Memo text laid out in lines for a width, and drawn line by line.
class TKivMemo {
public:
    TKivMemo();
    virtual ~TKivMemo();
    TKivMemo(const TKivMemo&) = delete;
    TKivMemo& operator=(const TKivMemo&) = delete;

    // Every pixel value is at PixelsPerInch. Values below 2 are taken as 2.
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t value);
    // The font the text is laid out and printed in, its size taken at PixelsPerInch; SetFont
    // copies the font.
    TFont& Font() { return *FFont; }
    virtual void SetFont(const TFont& value);
    // The column width the lines wrap at, in pixels (one inch at first).
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t value) { FWidth = value; }
    // The line pitch in percent of the font's cell height (100 at first).
    int32_t WrapHeightPercent() const { return FWrapHeightPercent; }
    void SetWrapHeightPercent(int32_t value) { FWrapHeightPercent = value; }
    // True (the default) to print every wrapped line; False keeps only the first line of the text.
    bool WrapText() const { return FWrapText; }
    void SetWrapText(bool value) { FWrapText = value; }
    // With maJustify, True justifies the memo's last line too; other lines that end a paragraph
    // never are.
    bool JustifyLastLine() const { return FJustifyLastLine; }
    void SetJustifyLastLine(bool value) { FJustifyLastLine = value; }
    // The text as a stream; asking for it makes the stream the text laid out.
    TMemoryStream& MemoStream();
    // Empties MemoStream and copies the whole of Stream into it, from its start.
    void SetMemoStream(TStream& stream);
    // The text as a string, in place of the stream.
    void SetText(const QString& text);
    // The text as encoded bytes (read by their byte order mark, as the
    // stream is), decoded again only when they change.
    void SetEncodedText(QByteArray bytes);
    // Where each line stands in the column: left, centred, right, or justified to both edges
    // (maJustify).
    TKivMemoAlignment MemoAlignment() const { return FMemoAlignment; }
    void SetMemoAlignment(TKivMemoAlignment value) { FMemoAlignment = value; }
    // The line pitch; never below 1 after a layout.
    int32_t LineHeight() const { return FLineHeight; }
    void SetLineHeight(int32_t value)
    {
        FLineHeight = value;
        FLaidOut.reset();
    }
    // The wrapped lines of the last layout; setting them forgets the layout, so the next one
    // replaces them.
    TStringList& MemoStrings() { return *FMemoStrings; }
    void SetMemoStrings(const TStringList& value)
    {
        FMemoStrings->Assign(value);
        FLaidOut.reset();
    }
    // Number of lines of the last layout (1 at most without WrapText); setting it forgets the
    // layout.
    int32_t MemoLines() const { return FMemoLines; }
    void SetMemoLines(int32_t value)
    {
        FMemoLines = value;
        FLaidOut.reset();
    }
    // The first line Print prints; below 0 (-1 at first) means the first line.
    int32_t RangeBegin() const { return FRangeBegin; }
    void SetRangeBegin(int32_t value) { FRangeBegin = value; }
    // The last line Print prints, inclusive; -1 (the default) or a line past the end means the
    // last line.
    int32_t RangeEnd() const { return FRangeEnd; }
    void SetRangeEnd(int32_t value) { FRangeEnd = value; }
    // The tab-separated parts of the line last parsed by ParseString.
    const std::vector<TKivTabStringPos>& Parts() const { return FParts; }
    // True prints each part as a plain text at its place, without clipping or justifying, for
    // text-only printer drivers.
    bool TextDriverCompatibility() const { return FTextDriverCompatibility; }
    void SetTextDriverCompatibility(bool value) { FTextDriverCompatibility = value; }
    // True drops every empty line from the layout.
    bool SuppressBlankLines() const { return FSuppressBlankLines; }
    void SetSuppressBlankLines(bool value) { FSuppressBlankLines = value; }
    // True drops the empty lines at the start and at the end of the text (while SuppressBlankLines
    // is off).
    bool SuppressWhiteSpace() const { return FSuppressWhiteSpace; }
    void SetSuppressWhiteSpace(bool value) { FSuppressWhiteSpace = value; }

    // Lays the text out: LineHeight, MemoStrings, MemoLines and the
    // paragraph ends describe the text from here on. The same text at the
    // same font, resolution, width and settings keeps the last layout.
    void UpdateMemo();
    // Lays out, selects Font on the canvas and prints the line range with
    // its first line's top-left corner at (X, Y).
    void Print(TKivCanvas& kivCanvas, int32_t x, int32_t y);
    // Prints one line Text, line Spot of the layout, into its line rectangle.
    void PrintLine(TKivCanvas& kivCanvas, const QString& text, const TRect& rect, int32_t spot);
    // Splits one line into Parts at its tabs.
    void ParseString(const QString& s);
    // Forgets the parts of the line last parsed.
    void ClearParts() { FParts.clear(); }
    // LineHeight x the lines of the range, from the last layout; 0 without lines.
    int32_t PrintHeight() const;

    // Pieces of a memo printed over several bands or pages. LinesThatFit
    // answers how many lines from FirstLine fit in Space pixels of the last
    // layout: 0 when not even one does, so that a caller on an empty page
    // knows to force one line (or to cut) instead of asking again.
    int32_t LinesThatFit(int32_t firstLine, int32_t space) const;
    // Prints Count lines from FirstLine at (X, Y) through Print and returns
    // the index of the next line; with Count 0 or less nothing is printed
    // and FirstLine comes back.
    int32_t PrintLines(TKivCanvas& kivCanvas, int32_t x, int32_t y, int32_t firstLine, int32_t count);

    // The index of the last wrapped line of each paragraph, ascending; kept
    // only with maJustify.
    const std::vector<int32_t>& CarriageReturnList() const { return FCarriageReturnList; }
    // The width of the line last parsed: its last part's stop plus width.
    int32_t TextLen() const { return FTextLen; }

private:
    // Sets the shared form to this memo's resolution and font.
    TKivMemoForm& Measure();
    void LayOut(const QString& text);

    // What the last layout was made of.
    struct TLayoutKey {
        QString Text;
        LOGFONTW Font;
        int FontSize = 0;
        int32_t PixelsPerInch = 0;
        int32_t Width = 0;
        int32_t WrapHeightPercent = 0;
        bool WrapText = false;
        bool Justify = false;
        bool SuppressBlankLines = false;
        bool SuppressWhiteSpace = false;
        bool operator==(const TLayoutKey&) const = default;
    };
    std::optional<TLayoutKey> FLaidOut;
    bool FFromStream = true;
    QString FText;
    QByteArray FEncoded;  // what FText was decoded from, when it came as bytes
    bool FHasEncoded = false;

    int32_t FPixelsPerInch;
    std::unique_ptr<TFont> FFont;
    int32_t FWidth;
    int32_t FWrapHeightPercent = 100;
    bool FWrapText = true;
    bool FJustifyLastLine = false;
    std::unique_ptr<TMemoryStream> FMemoStream;
    TKivMemoAlignment FMemoAlignment = maLeft;
    int32_t FLineHeight = 10;
    std::unique_ptr<TStringList> FMemoStrings;
    int32_t FMemoLines = 0;
    int32_t FRangeBegin = -1;
    int32_t FRangeEnd = -1;
    std::vector<TKivTabStringPos> FParts;
    bool FTextDriverCompatibility = false;
    bool FSuppressBlankLines = false;
    bool FSuppressWhiteSpace = false;
    std::vector<int32_t> FCarriageReturnList;
    int32_t FTextLen = 0;
};

} // namespace kiv
