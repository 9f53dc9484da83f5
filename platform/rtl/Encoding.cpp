/*
 * Converts between text and bytes: Windows-1252 in both directions through one 32-entry table for
 * bytes 0x80 to 0x9F, UTF-16LE output with an optional FF FE mark, and decoding that picks UTF-8,
 * UTF-16 or Windows-1252 from the leading bytes. ReadRest and WriteUtf16LE connect these to a
 * TStream at its current position.
 */
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

#include <cstdint>

namespace kiv {

namespace {
// 0x80 to 0x9F; the five unassigned codes keep their C1 value.
const char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char UnicodeToWindows1252(char16_t c)
{
    // Bytes 0x00 to 0x7F and 0xA0 to 0xFF are the same code points in Windows-1252, so those
    // characters map straight across.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(uint8_t(c));
    // A match at index i gives byte 0x80 + i, so the C1 codes kept in the table map back to their
    // own byte.
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] == c)
            return char(uint8_t(0x80 + i));
    // Anything not found, including a C1 code whose table slot holds another character, becomes
    // '?'.
    return '?';
}
} // namespace

QString DecodeWindows1252(const char* data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    QChar* p = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        p[i] = QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

QByteArray EncodeWindows1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character outside Windows-1252, so it yields a single '?', not
        // two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append('?');
            ++i;
            continue;
        }
        out.append(c.isSurrogate() ? '?' : UnicodeToWindows1252(c.unicode()));
    }
    return out;
}

QString DecodeText(const QByteArray& bytes)
{
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // The UTF-8 mark is tested first. Input shorter than a mark falls through to Windows-1252,
    // where every byte decodes, so empty input gives empty text.
    if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        return QString::fromUtf8(bytes.constData() + 3, n - 3);
    if (n >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) {
        const bool little = u[0] == 0xFF;
        const qsizetype units = (n - 2) / 2; // an odd last byte is dropped
        QString out(units, Qt::Uninitialized);
        QChar* p = out.data();
        for (qsizetype i = 0; i < units; ++i) {
            const unsigned char a = u[2 + 2 * i], b = u[3 + 2 * i];
            p[i] = QChar(little ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
        }
        return out;
    }
    return DecodeWindows1252(bytes.constData(), n);
}

QByteArray EncodeUtf16LE(const QString& text, bool byteOrderMark)
{
    QByteArray out;
    out.reserve(text.size() * 2 + 2);
    if (byteOrderMark) {
        out += char(0xFF);
        out += char(0xFE);
    }
    for (QChar c : text) {
        // The low byte goes first; a surrogate pair is written as its two code units unchanged.
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

void WriteUtf16LE(TStream& stream, const QString& text, bool byteOrderMark)
{
    const QByteArray bytes = EncodeUtf16LE(text, byteOrderMark);
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

QByteArray ReadRest(TStream& stream)
{
    const int64_t rest = stream.Remaining();
    // The limit keeps the size within a signed 32-bit count and is checked before anything is
    // allocated or read.
    if (rest > int64_t(0x7FFFFFFF))
        throw EReadError(QStringLiteral("Stream too large to read as text"));
    QByteArray bytes(qsizetype(rest), Qt::Uninitialized);
    if (rest > 0)
        stream.ReadBuffer(bytes.data(), rest);
    return bytes;
}

} // namespace kiv
