#pragma once
// Random-access byte streams with 64-bit positions. Read and Write move what
// they can; ReadBuffer and WriteBuffer raise on a short transfer.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QFile;

namespace kiv {

// Where Seek counts its offset from: the start, the current position or the end.
enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A stream of bytes that can be read, written and sought.
class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Copies up to Count bytes; returns the number copied (0 at or past the end).
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Writes Count bytes; returns the number written.
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Moves the position; positions past the end are accepted.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    // The size in bytes. The base class finds it by seeking to the end and back,
    // and raises EStreamError when asked to change it.
    virtual int64_t GetSize();
    virtual void SetSize(int64_t newSize);
    int64_t Size() { return GetSize(); }
    // The offset from the start, in bytes; it may lie past the end.
    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    // Bytes between the position and the end (0 when the position is past it).
    int64_t Remaining();

    // Reads Count bytes; raises EReadError when fewer are there.
    void ReadBuffer(void* buffer, int64_t count);
    // Writes Count bytes; raises EWriteError when fewer are written.
    void WriteBuffer(const void* buffer, int64_t count);

    // Copies Count bytes from Source at its position; Count 0 copies the whole
    // source from its start. Raises EReadError when the source runs short.
    int64_t CopyFrom(TStream& source, int64_t count);

    // Reads a T as its bytes lie in the stream (the machine's byte order);
    // raises EReadError when the stream ends first.
    template <typename T> T ReadValue()
    {
        T v{};
        ReadBuffer(&v, sizeof(T));
        return v;
    }
    // Writes the bytes of V as they lie in memory.
    template <typename T> void WriteValue(const T& v) { WriteBuffer(&v, sizeof(T)); }
};

// A stream held in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // The bytes held. A new size cuts them or pads them with zeros and pulls the
    // position back to the new end; a negative one raises EStreamError.
    int64_t GetSize() override { return int64_t(FData.size()); }
    void SetSize(int64_t newSize) override;

    // Drops every byte and frees the memory; the position goes back to 0.
    void Clear();
    // The first byte held; valid until the stream grows, shrinks or is cleared.
    const uint8_t* Memory() const { return FData.data(); }
    uint8_t* Memory() { return FData.data(); }
    // Every byte held, whatever the position.
    const std::vector<uint8_t>& Bytes() const { return FData; }
    // Replaces the content with the whole of Source, read from its start; the
    // position goes back to 0.
    void LoadFromStream(TStream& source);
    // Writes every byte held at Target's position; this stream's position stays.
    void SaveToStream(TStream& target);
    // Replaces the content with the file's; raises EFOpenError when it cannot be
    // opened.
    void LoadFromFile(const QString& fileName);
    // Writes the content into the file whole or not at all (as TAtomicFile does);
    // raises EFCreateError or EWriteError naming the file.
    void SaveToFile(const QString& fileName);

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// How TFileStream opens its file: one of the fmOpen modes, or fmCreate.
enum TFileMode : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmCreate = 0xFF00,
};

// A stream on a file. fmCreate creates or truncates it; errors raise
// EFCreateError or EFOpenError with the file's name.
class TFileStream : public TStream {
public:
    // Opens FileName in a TFileMode; the position starts at 0.
    TFileStream(const QString& fileName, unsigned mode);
    ~TFileStream() override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // The file's size in bytes. A new size cuts or extends the file and pulls the
    // position back to the new end; raises EStreamError when it cannot.
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;
    // The name the stream was opened with.
    const QString& FileName() const { return FFileName; }
    // Flushes to disk; raises EWriteError when the data could not be written.
    void Flush();

private:
    QString FFileName;
    std::unique_ptr<QFile> FFile;
    int64_t FPosition = 0;
};

} // namespace kiv
