/*
 * Implements the spill stream. Writes fill a memory part; once it holds more than FMaxMemUsage
 * bytes, the next write first appends it to an unlinked temporary file, and later bytes collect in
 * memory after the file's bytes. Reads of file-held positions go through a window buffer, and
 * reads of the memory part go straight to it. A stream may instead read a range of another file in
 * place, checking that file's identity on each window load; the first write or GetFileStream
 * copies the range into its own storage through Adopt. FStreamPos, FStreamSize and FFileStreamSize
 * are kept consistent by every method: file bytes first, memory bytes after.
 */
#include "output/KivStr.h"
#include "output/KivTypes.h"
#include "output/KivUtil.h"
#include "platform/rtl/Exceptions.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace kiv {

// Read only by the constructor, so a change affects streams created afterwards.
int32_t KivMaximumMemoryUsage = 512000;

TKivStream::TKivStream() : FMaxMemUsage(KivMaximumMemoryUsage) {}

TKivStream::~TKivStream() { Clear(); }

void TKivStream::DropWindow()
{
    FBuffer.clear();
    FBufferStart = FBufferEnd = 0;
}

void TKivStream::DeleteFile() noexcept
{
    FFileStream.reset();
    FTempFileName.clear();
    FFileStreamSize = 0;
}

void TKivStream::Clear()
{
    // In place, FFileStreamSize described the borrowed range, so it is reset along with the other
    // in-place fields.
    if (FInPlace) {
        FInPlace = false;
        FInPlaceName.clear();
        FInPlaceIdentity = {};
        FFileOffset = 0;
        FFileStreamSize = 0;
    }
    FStreamPos = 0;
    FStreamSize = 0;
    FMemoryStream.Clear();
    DropWindow();
    DeleteFile();
}

namespace {

TKivStream::TFileIdentity IdentityOf(const QString& fileName)
{
    struct stat st {};
    // A failed stat gives the default identity with Exists false.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

} // namespace

void TKivStream::ReadInPlace(const QString& fileName, int64_t offset, int64_t length)
{
    Clear();
    if (offset < 0 || length < 0)
        throw EStreamError(QStringLiteral("Invalid stream position"));
    // A temporary that is opened and destroyed at once, only to test that the file can be read.
    TFileStream(fileName, fmOpenRead);  // raises when it cannot be read
    FInPlaceName = fileName;
    FInPlaceIdentity = IdentityOf(fileName);
    FInPlace = true;
    FFileOffset = offset;
    // Both sizes equal Length, so Read treats every byte as file-held and the memory part stays
    // empty.
    FFileStreamSize = FStreamSize = length;
}

std::unique_ptr<TFileStream> TKivStream::OpenInPlace() const
{
    // the file is opened for each read only: no descriptor is held between
    const TFileIdentity now = IdentityOf(FInPlaceName);
    if (!now.Exists || now != FInPlaceIdentity)
        throw EKivFileCorrupt(QStringLiteral("the file changed on disk after it was loaded"));
    return std::make_unique<TFileStream>(FInPlaceName, fmOpenRead);
}

void TKivStream::Adopt()
{
    if (!FInPlace)
        return;
    // Opened before any state is reset, so a changed file raises with the in-place state intact.
    std::unique_ptr<TFileStream> source = OpenInPlace();
    FInPlaceName.clear();
    FInPlaceIdentity = {};
    // Saved because Write below must see FInPlace false and a stream starting empty at position 0.
    const int64_t offset = FFileOffset, length = FFileStreamSize, pos = FStreamPos;
    FInPlace = false;
    FFileOffset = 0;
    FFileStreamSize = FStreamSize = FStreamPos = 0;
    DropWindow();
    try {
        // Chunks of at most 1 MiB. A 3 MiB + 10 byte range takes four passes, the last one of 10
        // bytes; a length of 0 skips the loop.
        std::vector<uint8_t> chunk(size_t(std::min<int64_t>(length, 1 << 20)));
        for (int64_t done = 0; done < length;) {
            const int32_t n = int32_t(std::min<int64_t>(int64_t(chunk.size()), length - done));
            source->SetPosition(offset + done);
            source->ReadBuffer(chunk.data(), n);
            Write(chunk.data(), n);
            done += n;
        }
    } catch (...) {
        // The in-place state is already gone, so a failed copy leaves the stream empty.
        Clear();
        throw;
    }
    FStreamPos = pos;
}

TFileStream& TKivStream::GetFileStream()
{
    // Adopting first makes the temporary file's bytes start at stream position 0.
    Adopt();
    if (!FFileStream) {
        const QString name = KivGetTempFile(QStringLiteral("Kiv"));
        try {
            FFileStream = std::make_unique<TFileStream>(name, fmOpenReadWrite);
        } catch (...) {
            QFile::remove(name);
            throw;
        }
        // unlinked while open: nothing is left behind, even after a kill
        QFile::remove(name);
        FTempFileName = name;
    }
    return *FFileStream;
}

void TKivStream::DumpToFile()
{
    const int64_t memSize = MemoryPartSize();
    if (memSize == 0)
        return;
    // A failed append can then delete a file created only for this spill.
    const bool created = !FFileStream;
    TFileStream& file = GetFileStream();
    try {
        file.SetPosition(FFileStreamSize);
        file.WriteBuffer(FMemoryStream.Memory(), memSize);
        file.Flush();
    } catch (...) {
        // the file goes back to what it held; the memory part stays
        if (created) {
            DeleteFile();
        } else {
            try {
                // Truncates a partial append; a failure here is swallowed so the first exception
                // propagates.
                file.SetSize(FFileStreamSize);
            } catch (const Exception&) {
            }
        }
        throw;
    }
    // After a spill the whole stream lies in the file.
    FFileStreamSize = FStreamSize;
    // emptied, not freed: the next spill fills the same block
    FMemoryStream.SetSize(0);
}

void TKivStream::Update()
{
    // Called before each write, so the memory part can pass the limit by one write's count. With a
    // limit of 512000, 511000 held plus a 4000-byte write leaves 515000, and the next write
    // spills.
    if (MemoryPartSize() > FMaxMemUsage)
        DumpToFile();
}

int32_t TKivStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    Adopt();
    Update();
    if (!FFileStream) {
        FMemoryStream.SetPosition(FStreamPos);
        FMemoryStream.WriteBuffer(buffer, count);
        FStreamPos += count;
        FStreamSize = FMemoryStream.Size();
    } else if (FStreamPos < FFileStreamSize) {
        // a write back into spilled data: everything goes to the file first
        DumpToFile();
        // The window is dropped because it may hold bytes this write replaces.
        TFileStream& file = *FFileStream;
        DropWindow();
        file.SetPosition(FStreamPos);
        file.WriteBuffer(buffer, count);
        file.Flush();
        FStreamPos += count;
        FFileStreamSize = std::max(FFileStreamSize, FStreamPos);
        FStreamSize = FFileStreamSize;
    } else {
        // Offset into the memory part: with 600000 file bytes, position 600100 maps to 100.
        FMemoryStream.SetPosition(FStreamPos - FFileStreamSize);
        FMemoryStream.WriteBuffer(buffer, count);
        FStreamPos += count;
        FStreamSize = FFileStreamSize + FMemoryStream.Size();
    }
    return count;
}

int32_t TKivStream::Read(void* buffer, int32_t count)
{
    // Seek accepts positions past the end, and reading from them yields 0.
    if (count <= 0 || FStreamPos >= FStreamSize)
        return 0;
    if ((!FFileStream && !FInPlace) || FStreamPos >= FFileStreamSize) {
        FMemoryStream.SetPosition(FStreamPos - FFileStreamSize);
        const int32_t got = FMemoryStream.Read(buffer, count);
        FStreamPos += got;
        return got;
    }
    // the data lie in the file: from now on every byte is there
    if (MemoryPartSize() > 0)
        DumpToFile();
    // The window is reloaded when empty or when the requested range is not wholly inside it.
    if (FBufferEnd == FBufferStart || FStreamPos < FBufferStart || FStreamPos + count > FBufferEnd) {
        DropWindow();
        // For example, a 64 KiB window with 10000 file bytes left reads 10000.
        const int64_t length = std::min<int64_t>(std::max<int64_t>(WindowSize, count), FFileStreamSize - FStreamPos);
        FBuffer.resize(size_t(length));
        try {
            std::unique_ptr<TFileStream> inPlace = FInPlace ? OpenInPlace() : nullptr;
            TFileStream& file = inPlace ? *inPlace : *FFileStream;
            // FFileOffset is 0 except in place.
            file.SetPosition(FFileOffset + FStreamPos);
            file.ReadBuffer(FBuffer.data(), length);
        } catch (...) {
            DropWindow();
            throw;
        }
        FBufferStart = FStreamPos;
        FBufferEnd = FStreamPos + length;
    }
    // May return fewer than count bytes when the window ends at the stream's end.
    const int64_t n = std::min<int64_t>(count, FBufferEnd - FStreamPos);
    std::memcpy(buffer, FBuffer.data() + (FStreamPos - FBufferStart), size_t(n));
    FStreamPos += n;
    return int32_t(n);
}

int64_t TKivStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = FStreamPos; break;
    case TSeekOrigin::soEnd: base = FStreamSize; break;
    }
    int64_t pos = 0;
    // An overflowing sum or a negative result raises; there is no upper bound.
    if (__builtin_add_overflow(base, offset, &pos) || pos < 0)
        throw EStreamError(QStringLiteral("Invalid stream position"));
    FStreamPos = pos;
    return FStreamPos;
}

} // namespace kiv
