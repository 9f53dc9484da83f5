#pragma once
// Random-access byte streams with 64-bit positions. Read and Write move what
// they can; ReadBuffer and WriteBuffer raise on a short transfer.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QFile;

namespace kiv {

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

    virtual int64_t GetSize();
    virtual void SetSize(int64_t newSize);
    int64_t Size() { return GetSize(); }
    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    // Bytes between the position and the end (0 when the position is past it).
    int64_t Remaining();

    // Raise EReadError / EWriteError when fewer bytes move than asked.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);

    // Copies Count bytes from Source at its position; Count 0 copies the whole
    // source from its start. Raises EReadError when the source runs short.
    int64_t CopyFrom(TStream& source, int64_t count);

    template <typename T> T ReadValue()
    {
        T v{};
        ReadBuffer(&v, sizeof(T));
        return v;
    }
    template <typename T> void WriteValue(const T& v) { WriteBuffer(&v, sizeof(T)); }
};

// A stream held in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return int64_t(FData.size()); }
    void SetSize(int64_t newSize) override;

    void Clear();
    const uint8_t* Memory() const { return FData.data(); }
    uint8_t* Memory() { return FData.data(); }
    const std::vector<uint8_t>& Bytes() const { return FData; }
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target);
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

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
    TFileStream(const QString& fileName, unsigned mode);
    ~TFileStream() override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;
    const QString& FileName() const { return FFileName; }
    // Flushes to disk; raises EWriteError when the data could not be written.
    void Flush();

private:
    QString FFileName;
    std::unique_ptr<QFile> FFile;
    int64_t FPosition = 0;
};

} // namespace kiv
