#pragma once
// The page file's field coding shared by its recorder, loader and players:
// records built in memory before they reach the stream, reads checked
// against the bytes present, texts decoded, positions restored.
#include "output/KivFile.h"

#include <bit>
#include <climits>
#include <cstring>
#include <cstdint>
#include <vector>

namespace kiv::kivfile {


// Message of a file that lacks the page file's name and key.
inline constexpr const char* NotKivFile = "ERROR: not an KIV file";
// Message of a page file of a version this library cannot read.
inline constexpr const char* VersionNotSupported = "This KIV File Version is not supported";

// Raises EKivFileError: a count or size does not fit the file's 32-bit field.
[[noreturn]] inline void TooLarge()
{
    throw EKivFileError(QStringLiteral("The data is too large for a KIV file"));
}

// One record (or field) built in memory, so that a refused value leaves the
// record stream untouched and a record reaches it in one write.
class TRecordBuilder {
public:
    TRecordBuilder() { Bytes.reserve(64); }  // most records are short: one allocation
    // The record so far; its caller writes it to the stream in one piece.
    std::vector<uint8_t> Bytes;

    // Appends V as two bytes, least significant first.
    void Word(uint16_t v)
    {
        Bytes.push_back(uint8_t(v));
        Bytes.push_back(uint8_t(v >> 8));
    }
    // Appends V as a signed 16-bit word; raises EKivFileError outside -32768 to 32767.
    // The message names V, and nothing is appended.
    void SmallInt(int32_t v)
    {
        if (v < -32768 || v > 32767)
            throw EKivFileError(
                QStringLiteral("Value %1 is outside the range of the KIV file (-32768 to 32767)").arg(v));
        Word(uint16_t(v));
    }
    // Appends V as four bytes, least significant first.
    void LongInt(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            Bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    // Appends one byte: 1 for true, 0 for false.
    void Bool(bool v) { Bytes.push_back(v ? 1 : 0); }
    // Appends left, top, right and bottom as signed 16-bit words; raises EKivFileError when one does not fit.
    void Rect(const TRect& r)
    {
        SmallInt(r.Left);
        SmallInt(r.Top);
        SmallInt(r.Right);
        SmallInt(r.Bottom);
    }
    // Appends bytes as they are: N bytes from P, or a whole vector.
    void Raw(const uint8_t* p, size_t n) { Bytes.insert(Bytes.end(), p, p + n); }
    void Raw(const std::vector<uint8_t>& v) { Raw(v.data(), v.size()); }
    // Appends Count UTF-16 code units of Text, each little-endian, with no count before them.
    void Units(const char16_t* text, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            Word(uint16_t(text[i]));
    }
    // Int32 byte count, then UTF-16LE.
    void Counted(const char16_t* text, int64_t count)
    {
        if (count < 0 || (count > 0 && !text))
            throw EKivFileError(QStringLiteral("Invalid text for the KIV file"));
        if (count * 2 > INT32_MAX)
            TooLarge();
        LongInt(int32_t(count * 2));
        Units(text, int32_t(count));
    }
    // Appends Text as a counted text; raises EKivFileError when it is too long for the file.
    void Str(const QString& text) { Counted(reinterpret_cast<const char16_t*>(text.utf16()), text.size()); }
    // Int32 size, then the whole stream from its start.
    void Stream(TStream& s)
    {
        const int64_t size = s.Size();
        if (size > INT32_MAX)
            TooLarge();
        LongInt(int32_t(size));
        s.SetPosition(0);
        const size_t at = Bytes.size();
        Bytes.resize(at + size_t(size));
        if (size > 0)
            s.ReadBuffer(Bytes.data() + at, size);
    }
};

// Reads a stream to its end, checking every length against the bytes left.
class TBoundedReader {
public:
    // Reads S from its current position up to the size S has now.
    explicit TBoundedReader(TStream& s) : FStream(s), FEnd(s.Size()) {}

    // The stream read; a read made on it directly is not checked.
    TStream& Stream() { return FStream; }
    // Bytes between the stream's position and the end taken at construction; 0 once past it.
    int64_t Left()
    {
        const int64_t left = FEnd - FStream.Position();
        return left > 0 ? left : 0;
    }
    // Raises EKivFileCorrupt with What as its detail unless N bytes are left; a negative N is refused too.
    void Need(int64_t n, const char* what)
    {
        if (n < 0 || n > Left())
            throw EKivFileCorrupt(QString::fromLatin1(what));
    }
    // Reads N bytes into Buffer; raises EKivFileCorrupt with What when fewer are left.
    void Read(void* buffer, int64_t n, const char* what = "record cut short")
    {
        Need(n, what);
        if (n > 0)
            FStream.ReadBuffer(buffer, n);
    }
    // The next N bytes; raises EKivFileCorrupt with What, allocating nothing, when fewer are left.
    std::vector<uint8_t> Bytes(int64_t n, const char* what = "length beyond the end of the data")
    {
        Need(n, what);
        std::vector<uint8_t> v(static_cast<size_t>(n));
        if (n > 0)
            FStream.ReadBuffer(v.data(), n);
        return v;
    }
    // The next two bytes as an unsigned 16-bit value; raises EKivFileCorrupt with What when they are missing.
    uint16_t Word(const char* what = "record cut short")
    {
        uint8_t b[2];
        Read(b, 2, what);
        return LEGet16(b);
    }
    // The next two bytes as a signed 16-bit value; raises EKivFileCorrupt with What when they are missing.
    int32_t SmallInt(const char* what = "record cut short") { return int16_t(Word(what)); }
    // The next four bytes as a signed 32-bit value; raises EKivFileCorrupt with What when they are missing.
    int32_t LongInt(const char* what = "record cut short")
    {
        uint8_t b[4];
        Read(b, 4, what);
        return int32_t(LEGet32(b));
    }

private:
    TStream& FStream;
    int64_t FEnd;
};

// Text of a Str or counted text: UTF-16LE (version 5) or 8-bit.
inline QString DecodeText(const uint8_t* bytes, size_t count, bool wide)
{
    if (!wide)
        return KivDecodeAnsi(bytes, int(count));
    if (count % 2 != 0)
        throw EKivFileCorrupt(QStringLiteral("text of an odd number of bytes"));
    QString text(qsizetype(count / 2), Qt::Uninitialized);
    if constexpr (std::endian::native == std::endian::little) {
        if (count > 0)
            std::memcpy(text.data(), bytes, count);
    } else {
        QChar* out = text.data();
        for (size_t i = 0; i < count; i += 2)
            *out++ = QChar(LEGet16(bytes + i));
    }
    return text;
}

// Restores a stream's position when it goes out of scope.
class TPositionGuard {
public:
    // Remembers the position S has now.
    explicit TPositionGuard(TStream& s) : FStream(s), FPos(s.Position()) {}
    // Moves the stream back to it; a stream that refuses stays where it is, and nothing is raised.
    ~TPositionGuard()
    {
        try {
            FStream.SetPosition(FPos);
        } catch (const Exception&) {
        }
    }

private:
    TStream& FStream;
    int64_t FPos;
};


} // namespace kiv::kivfile
