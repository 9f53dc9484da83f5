#pragma once
// A rich-edit of our own, never shown: it holds rich text (RTF) or plain text
// as a text document, lays a range of characters out at a width and a
// resolution, tells how many of them fit a height, and draws a range on a
// device context.
//
// Character positions count every character of the text and one for each
// paragraph mark between paragraphs; a line break (`\line`) is one character.
//
// Layout: lines break at word boundaries (inside a word only when it is wider
// than the line), with the paragraph's alignment, indents and spacing, and
// tab stops every half inch. A range is laid out from its first character as
// if that character began a line, so that a range measured into a rectangle
// draws the same lines there. Layout is in twips (1440 to the inch) whatever
// the rectangle's resolution, fonts sized in whole twips through the
// face-name substitution of the device layer, with hinting off, so every
// resolution and device lays a range out alike.
#include "platform/gdi/GdiTypes.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QTextDocument;

namespace kiv {

class TStream;
class TFont;

// Largest rich or plain text loaded, in bytes.
constexpr int64_t RichEditMaxBytes = 8 * 1024 * 1024;

// What text takes where it sets nothing itself.
struct TRichDefaultFormat {
    // The font's face name.
    QString Face = QStringLiteral("Arial");
    // The font's size in points.
    double Points = 12;
    // Bold text.
    bool Bold = false;
    // Italic text.
    bool Italic = false;
    // Underlined text.
    bool Underline = false;
    // Struck-out text.
    bool StrikeOut = false;
    // The colour of the text.
    QColor Color = QColor(0, 0, 0);
};

// Characters Start to End (exclusive; -1: the end of the text) in a
// rectangle of logical pixels at PixelsPerInchX x PixelsPerInchY, right and
// bottom inclusive.
struct TRichRange {
    // The rectangle the range is laid out in, in logical pixels, right and
    // bottom inclusive.
    TRect Rect;
    // Horizontal resolution of Rect's pixels; below 1 nothing is laid out.
    int32_t PixelsPerInchX = 0;
    // Vertical resolution of Rect's pixels; below 1 nothing is laid out.
    int32_t PixelsPerInchY = 0;
    // The first character of the range.
    int32_t Start = 0;
    // The character after the range; -1 for the end of the text.
    int32_t End = -1;
    // Drawing: where Rect lies on the device context, in its logical units,
    // when not at Rect itself. The lines break as laid out in Rect at the
    // resolution above and are scaled into Target; nothing is painted
    // outside it.
    std::optional<TRect> Target;
};

// How much rich text fits in a rectangle.
struct TRichFit {
    int32_t Next = 0;    // the first character that does not fit
    int32_t Bottom = 0;  // twips below the rectangle's top that the fitting lines reach
};

// A pixel rectangle at a resolution in twips: the corner scaled, the width
// and height scaled, right and bottom following, each rounded.
TRect PixelsToTwips(const TRect& rect, int32_t pixelsPerInchX, int32_t pixelsPerInchY);

// Rich text held, edited and drawn on a device context.
class TRichEdit {
public:
    TRichEdit();
    ~TRichEdit();
    TRichEdit(const TRichEdit&) = delete;
    TRichEdit& operator=(const TRichEdit&) = delete;

    // The control's width in pixels; always 500, as it is never shown.
    static constexpr int Width() { return 500; }
    // The control's height in pixels; always 500, as it is never shown.
    static constexpr int Height() { return 500; }
    // Always false: the control is never shown.
    static constexpr bool Visible() { return false; }

    // Empties the text and returns the default format to the built-in one.
    void Clear();
    // The bytes from the stream's start: rich text when they begin with
    // "{\rtf", plain text otherwise; UTF-8 or UTF-16 behind a byte-order
    // mark, UTF-16LE recognised by its zero bytes, else single bytes
    // (Windows-1252, or the code page the rich text names). More than
    // RichEditMaxBytes raise ERtfError and leave the control empty.
    void LoadFromStream(TStream& stream);
    // As LoadFromStream, from bytes in memory; the control is emptied first.
    void LoadFromBytes(const QByteArray& bytes);
    // Plain text: CR, LF and CR LF end paragraphs; a line end at the very end
    // starts no paragraph; the text ends at its first NUL.
    void SetText(const QString& text);

    // Number of character positions, paragraph marks between paragraphs counted.
    int32_t TextLength() const;
    // Paragraph marks read as CR, line breaks as VT (0x0B).
    QString Text() const { return TextRange(0, TextLength()); }
    // Characters Start to End (exclusive), both held inside the text; paragraph marks read as CR, line breaks as VT.
    QString TextRange(int32_t start, int32_t end) const;
    // The text document holding the text and its formats.
    const QTextDocument& Document() const { return *FDocument; }

    // The default format: the document's own (its default face, 12 points,
    // black) or one taken from a font.
    const TRichDefaultFormat& DefaultFormat() const { return FDefault; }
    void SetDefaultFormat(const TRichDefaultFormat& value) { FDefault = value; }
    // Takes face, size, style and colour of a font as the default format (10 points for a font of height 0).
    void SetDefaultFont(const TFont& font);
    // Returns the default format to the built-in one (Arial, or the face the loaded rich text names, 12 points,
    // black).
    void ResetDefaultFormat();

    // How many characters of the range fit the rectangle (in twips) in whole
    // lines from its top, and how far down they reach. With ForceLine the
    // first line is taken even when it does not fit. A rectangle without
    // width or resolution takes nothing.
    TRichFit FormatRange(const TRichRange& range, bool forceLine) const;
    // Draws the range's characters into the rectangle's width from its top,
    // every line of them, whatever the rectangle's height; returns the
    // first character not drawn. A recording context logs "DrawRichText"
    // (rectangle, start, end) with the range's text.
    int32_t DrawRange(HDC dc, const TRichRange& range) const;

private:
    std::unique_ptr<QTextDocument> FDocument;
    QString FDocumentFace;
    TRichDefaultFormat FDefault;
};

} // namespace kiv
