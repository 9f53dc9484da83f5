#pragma once
// Text to and from bytes. Text this library writes into streams is UTF-16LE,
// with the byte-order mark FF FE where a reader must tell the encoding.
// Reading honours a UTF-8 (EF BB BF) or UTF-16 (FF FE, FE FF) byte-order
// mark and otherwise takes the bytes as Windows-1252.
#include <QByteArray>
#include <QString>

namespace kiv {

class TStream;

// The text of Windows-1252 bytes; the five unassigned codes 81, 8D, 8F, 90
// and 9D keep their C1 control values.
QString DecodeWindows1252(const char* data, qsizetype size);
// Characters outside Windows-1252 become '?'.
QByteArray EncodeWindows1252(const QString& text);
// Decodes by the byte-order mark (not part of the text), else Windows-1252.
QString DecodeText(const QByteArray& bytes);

// The code units of Text as UTF-16LE bytes, after the mark FF FE when asked.
QByteArray EncodeUtf16LE(const QString& text, bool byteOrderMark);
// Writes the code units of Text (after the mark when asked) at the stream's position.
void WriteUtf16LE(TStream& stream, const QString& text, bool byteOrderMark);
// The bytes from the stream's position to its end.
QByteArray ReadRest(TStream& stream);

} // namespace kiv
