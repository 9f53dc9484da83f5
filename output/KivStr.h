#pragma once
// The spill stream: a random-access stream that keeps its newest bytes in
// memory and moves them to a temporary file once the memory part grows past a
// limit, reading the file back through a window.
#include "platform/rtl/Streams.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

// Bytes a spill stream keeps in memory before it moves them to its file;
// each stream takes the value current when it is created.
extern int32_t KivMaximumMemoryUsage;

// The spill stream: bytes in memory, moved to a temporary file past a limit.
class TKivStream : public TStream {
public:
    TKivStream();
    ~TKivStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // Positions below 0 are refused (EStreamError); positions past the end
    // are accepted and make reads return nothing.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // The stream's length in bytes: the file part and the memory part together, or the length read
    // in place.
    int64_t GetSize() override { return FStreamSize; }

    // Empties the stream and deletes its temporary file.
    void Clear();
    // Makes the stream Length bytes of a file from Offset, read in place
    // through the window; the first write copies them into the stream's own
    // storage. Raises EFOpenError when the file cannot be opened. The file
    // is opened for each read only, so any number of streams may read files
    // in place; a read after the file changed on disk raises EKivFileCorrupt.
    void ReadInPlace(const QString& fileName, int64_t offset, int64_t length);
    // The stream reads another file in place.
    bool InPlace() const { return FInPlace; }
    // The temporary file, created on first call.
    TFileStream& GetFileStream();
    // Moves the memory part to the end of the temporary file.
    void DumpToFile();
    // Moves the memory part to the file when it holds more than MaxMemUsage bytes.
    void Update();

    // Bytes the memory part may hold before a write moves it to the temporary file; at first
    // KivMaximumMemoryUsage.
    int32_t MaxMemUsage() const { return FMaxMemUsage; }
    void SetMaxMemUsage(int32_t value) { FMaxMemUsage = value; }

    // Where the bytes are: the temporary file (empty name when none), the
    // leading bytes held in it, the memory part and the read window.
    const QString& TempFileName() const { return FTempFileName; }
    // True once the temporary file exists (it is unlinked at once, so no file is left behind).
    bool HasFileStream() const { return FFileStream != nullptr; }
    // Leading bytes of the stream held in the temporary file, or the length read in place.
    int64_t FileStreamSize() const { return FFileStreamSize; }
    // Bytes of the memory part, which follow those of the file.
    int64_t MemoryPartSize() const { return int64_t(FMemoryStream.Bytes().size()); }
    // Bytes the memory part has reserved; it keeps them after each move to the file.
    int64_t MemoryPartCapacity() const { return int64_t(FMemoryStream.Bytes().capacity()); }
    // Stream position of the read window's first byte; equal to BufferEnd when there is no window.
    int64_t BufferStart() const { return FBufferStart; }
    // Stream position just past the read window's last byte.
    int64_t BufferEnd() const { return FBufferEnd; }

    // What tells a file read in place from another one put in its place.
    struct TFileIdentity {
        bool Exists = false;
        uint64_t Device = 0;
        uint64_t Inode = 0;
        int64_t Size = 0;
        int64_t ModifiedSec = 0;
        int64_t ModifiedNsec = 0;
        // True when every field is equal: the same file, unchanged.
        bool operator==(const TFileIdentity&) const = default;
    };

private:
    static constexpr int64_t WindowSize = 64 * 1024;  // one open, seek and read per window

    std::unique_ptr<TFileStream> OpenInPlace() const;

    void DropWindow();
    void DeleteFile() noexcept;
    // Copies the bytes read in place into the stream's own storage.
    void Adopt();

    TMemoryStream FMemoryStream;
    std::unique_ptr<TFileStream> FFileStream;
    QString FTempFileName;
    int64_t FStreamPos = 0;
    int64_t FStreamSize = 0;
    int32_t FMaxMemUsage;
    int64_t FFileStreamSize = 0;
    std::vector<uint8_t> FBuffer;
    int64_t FBufferStart = 0;
    int64_t FBufferEnd = 0;
    bool FInPlace = false;
    int64_t FFileOffset = 0;  // where the stream's first byte lies in the file read in place
    QString FInPlaceName;
    TFileIdentity FInPlaceIdentity;
};

} // namespace kiv
