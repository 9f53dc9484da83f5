/*
 * Byte streams with a 64-bit position that each stream keeps itself. TStream builds its sized,
 * all-or-nothing and copying operations on three virtual calls: Read, Write and Seek.
 * TMemoryStream serves those calls from a byte vector, and TFileStream serves them from a QFile.
 * Seek never clamps a position, so Read returns 0 for a position before the start or past the end,
 * while a memory Write past the end pads the gap with zeros. SaveToFile goes through
 * TAtomicFileStream and commits only once every byte is in.
 */
#include "platform/rtl/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>

namespace kiv {

int64_t TStream::GetSize()
{
    // Three seeks: remember the position, take the end's offset, then go back so the caller's
    // position survives. For example, at 5 in a 20-byte stream the result is 20 and the position
    // is 5 again.
    const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t)
{
    // Only streams that override this can change size; TMemoryStream and TFileStream both do.
    throw EStreamError(QStringLiteral("Stream size cannot be changed"));
}

int64_t TStream::Remaining()
{
    const int64_t rest = GetSize() - Position();
    // Clamped because Seek allows a position past the end; such a position gives 0, not a negative
    // count.
    return rest > 0 ? rest : 0;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // Read takes an int32_t, so larger requests go in pieces of at most 2^31 - 1 bytes. Any
        // short piece raises at once, and the bytes already read stay in Buffer.
        const int32_t chunk = int32_t(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
        const int32_t got = Read(p, chunk);
        if (got != chunk)
            throw EReadError(QStringLiteral("Stream read error"));
        p += got;
        count -= got;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        // Same chunking as ReadBuffer; a Write that stores fewer bytes than asked raises
        // EWriteError.
        const int32_t chunk = int32_t(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
        const int32_t put = Write(p, chunk);
        if (put != chunk)
            throw EWriteError(QStringLiteral("Stream write error"));
        p += put;
        count -= put;
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // Count 0 means the whole source, rewound first, so bytes before its position are copied too.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    if (count < 0)
        throw EReadError(QStringLiteral("Stream read error"));
    const int64_t total = count;
    // At most 65536 bytes are held at once, fewer when Count is smaller; for example, 100000 bytes
    // go as 65536 then 34464.
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(count, 1 << 16)));
    while (count > 0) {
        const int32_t chunk = int32_t(std::min<int64_t>(count, int64_t(buffer.size())));
        // ReadBuffer raises on a short source, and whatever was already written to this stream
        // stays there.
        source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        count -= chunk;
    }
    return total;
}

// ---- TMemoryStream

int32_t TMemoryStream::Read(void* buffer, int32_t count)
{
    // A negative position, or one at or past the end, reads nothing, which makes ReadBuffer see a
    // short read.
    if (count <= 0 || FPosition < 0 || FPosition >= int64_t(FData.size()))
        return 0;
    const int64_t n = std::min<int64_t>(count, int64_t(FData.size()) - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, size_t(n));
    FPosition += n;
    return int32_t(n);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    if (FPosition < 0)
        throw EWriteError(QStringLiteral("Stream write error"));
    const int64_t end = FPosition + count;
    // Growing the vector zero-fills any gap: writing 2 bytes at position 10 of a 4-byte stream
    // leaves 12 bytes, with bytes 4 to 9 zero.
    if (end > int64_t(FData.size()))
        FData.resize(size_t(end));
    std::memcpy(FData.data() + FPosition, buffer, size_t(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    // No clamping: any result, even a negative one, is stored as it is and is checked later by
    // Read and Write.
    case TSeekOrigin::soBeginning: FPosition = offset; break;
    case TSeekOrigin::soCurrent: FPosition += offset; break;
    case TSeekOrigin::soEnd: FPosition = int64_t(FData.size()) + offset; break;
    }
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        throw EStreamError(QStringLiteral("Invalid stream size"));
    FData.resize(size_t(newSize));
    if (FPosition > newSize)
        FPosition = newSize;
}

void TMemoryStream::Clear()
{
    FData.clear();
    // clear alone keeps the capacity; shrink_to_fit asks the vector to release it.
    FData.shrink_to_fit();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    // The source is rewound, so its whole content is taken whatever its position; a short read
    // raises EReadError.
    source.SetPosition(0);
    const int64_t size = source.Size();
    FData.resize(size_t(size));
    if (size > 0)
        source.ReadBuffer(FData.data(), size);
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& target)
{
    // An empty stream writes nothing and leaves Target untouched.
    if (!FData.empty())
        target.WriteBuffer(FData.data(), int64_t(FData.size()));
}

void TMemoryStream::LoadFromFile(const QString& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const QString& fileName)
{
    TAtomicFileStream f(fileName);
    SaveToStream(f);
    // Reached only when every byte was written; an exception from SaveToStream skips the commit.
    f.Commit();
}

// ---- TFileStream

TFileStream::TFileStream(const QString& fileName, unsigned mode)
    : FFileName(fileName), FFile(std::make_unique<QFile>(fileName))
{
    QIODevice::OpenMode m;
    // fmCreate is tested whole first, because its low two bits are 0 and would otherwise read as
    // fmOpenRead. For the other modes only the low two bits count, and a value of 3 opens
    // read-only.
    if (mode == fmCreate)
        m = QIODevice::ReadWrite | QIODevice::Truncate;
    else if ((mode & 3) == fmOpenWrite)
        m = QIODevice::WriteOnly;
    else if ((mode & 3) == fmOpenReadWrite)
        m = QIODevice::ReadWrite;
    else
        m = QIODevice::ReadOnly;
    if (!FFile->open(m)) {
        // A folder is reported in plain words; any other failure carries QFile's error text.
        if (QFileInfo(fileName).isDir()) {
            if (mode == fmCreate)
                throw EFCreateError(QStringLiteral("Cannot create file \"%1\": it is a folder").arg(fileName));
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\": it is a folder").arg(fileName));
        }
        if (mode == fmCreate)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, FFile->errorString()));
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, FFile->errorString()));
    }
}

TFileStream::~TFileStream() = default;

int32_t TFileStream::Read(void* buffer, int32_t count)
{
    // The stream keeps its own position and seeks the file before each transfer, so a position
    // outside the file reads nothing.
    if (count <= 0 || FPosition < 0 || FPosition >= FFile->size())
        return 0;
    if (!FFile->seek(FPosition))
        return 0;
    const qint64 got = FFile->read(static_cast<char*>(buffer), count);
    if (got <= 0)
        return 0;
    FPosition += got;
    return int32_t(got);
}

int32_t TFileStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    if (FPosition < 0 || !FFile->seek(FPosition))
        return 0;
    const qint64 put = FFile->write(static_cast<const char*>(buffer), count);
    // Only a write of nothing raises here; a partial write returns its count, and WriteBuffer
    // turns that into EWriteError.
    if (put <= 0)
        throw EWriteError(QStringLiteral("Cannot write file \"%1\": %2").arg(FFileName, FFile->errorString()));
    FPosition += put;
    return int32_t(put);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning: FPosition = offset; break;
    case TSeekOrigin::soCurrent: FPosition += offset; break;
    case TSeekOrigin::soEnd: FPosition = FFile->size() + offset; break;
    }
    return FPosition;
}

int64_t TFileStream::GetSize() { return FFile->size(); }

void TFileStream::SetSize(int64_t newSize)
{
    // QFile::resize both cuts and extends the file. A negative size or a failure raises
    // EStreamError and leaves the position as it was.
    if (newSize < 0 || !FFile->resize(newSize))
        throw EStreamError(QStringLiteral("Cannot resize file \"%1\"").arg(FFileName));
    if (FPosition > newSize)
        FPosition = newSize;
}

void TFileStream::Flush()
{
    if (!FFile->flush())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, FFile->errorString()));
}

} // namespace kiv
