#pragma once
// A reader of rich text (RTF) into a text document, for the subset reports
// carry: groups, the character set (`\ansi`, `\ansicpg`, `\fcharset`), the
// font and colour tables, character formatting (`\f` `\fs` `\b` `\i` `\ul`
// `\strike` `\cf` `\highlight` `\cb` `\plain`), paragraphs (`\par` `\line`
// `\tab` `\pard` `\ql` `\qr` `\qc` `\qj` `\li` `\ri` `\fi` `\sb` `\sa`), escapes
// (`\'hh`, `\uN` with `\ucN`, `\~` `\_` and the escaped braces and
// backslash) and skipped destinations (`\*` and the known ones).
// Unknown control words are ignored.
//
// The input is hostile. Every step consumes input, so reading takes linear
// time; nesting deeper than RtfMaxDepth is read flat; numbers saturate and
// every size, count and index is clamped or checked.
#include "platform/rtl/Exceptions.h"

#include <QString>
#include <QTextFormat>

class QTextDocument;

namespace kiv {

// Rich text that cannot be taken: RTF that cannot be read, or more of it than the limit allows.
class ERtfError : public EReadError { using EReadError::EReadError; };

constexpr int RtfMaxDepth = 256;
// Entries kept of the font and the colour table.
constexpr int RtfMaxTableEntries = 4096;

// What the reader writes into the document.
//
// Character formats carry only what a control word set, so that a default
// font can stand in for the rest: font families, point size, weight, italic,
// underline, strike-out, foreground and background.
//
// Paragraph formats carry the alignment and, in twips, these properties:
enum TRtfBlockProperty : int {
    rbpLeftIndent = QTextFormat::UserProperty + 1,
    rbpRightIndent,
    rbpFirstIndent,  // may be negative (a hanging first line)
    rbpSpaceBefore,
    rbpSpaceAfter,
};
// Largest indent or paragraph spacing taken, in twips (22 inches).
constexpr int RtfMaxTwips = 31680;

// What an RTF document says of itself: its default font.
struct TRtfDocumentInfo {
    QString DefaultFace;  // the face of `\deff`, empty when none
};

// Reads Source into Document (cleared first). With EightBit the characters
// 0x80 to 0xFF of the source are bytes of the text's code page (the RTF came
// as bytes); otherwise they are characters. Text after the outermost group
// ends is ignored; a paragraph mark at the very end starts no paragraph.
TRtfDocumentInfo ReadRtf(const QString& source, bool eightBit, QTextDocument& document);

// True when the text begins with `"{\rtf"` (after blanks).
bool LooksLikeRtf(const QString& text);

} // namespace kiv
