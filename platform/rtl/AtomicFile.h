#pragma once
// Files written whole or not at all. Output goes to a temporary file beside
// the target and is renamed over it only when complete, so that a failed or
// killed run leaves the earlier file as it was. The temporary file has no
// name until it is complete (O_TMPFILE where the file system has it), so a
// killed process leaves nothing behind. A target that exists and is not a
// regular file (a device, a FIFO) is written in place, never replaced.
#include "platform/rtl/Streams.h"

#include <QIODevice>
#include <QString>

namespace kiv {

// The system's text for an errno value ("No space left on device").
QString KivSystemError(int error);

// True when both names lead to one existing file (same device and inode, or
// the same path once links are resolved).
bool KivSameFile(const QString& a, const QString& b);

// Raises EFCreateError when Output names the same file as Input, which the
// run reads: "Cannot write file "OUT": it is the WHAT being read".
void KivRefuseSameFile(const QString& output, const QString& input, const QString& what);

// A write-only device for the target. Write errors are kept (the first one
// wins) and raised by Commit; QPainter-based writers that ignore the result
// of write() still cannot commit a short file.
class TAtomicFile : public QIODevice {
public:
    // Opens the temporary file (or the special file itself). Raises
    // EFCreateError naming the file and the system's reason.
    explicit TAtomicFile(const QString& fileName);
    // Drops the temporary file unless Commit succeeded.
    ~TAtomicFile() override;

    // Flushes, closes and renames into place; raises EWriteError (naming the
    // file, the operation and the reason) and drops the temporary file when
    // anything failed. Calling it twice is an error.
    void Commit();
    // Drops the temporary file; the target stays as it was.
    void Cancel() noexcept;

    const QString& FileName() const { return FFileName; }
    bool InPlace() const { return FInPlace; }
    // Positions are counted as written; only the current one can be sought.
    bool seek(qint64 pos) override { return pos == this->pos(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    void Fail(const QString& operation, int error);

    QString FFileName;   // the target, symbolic links resolved
    QString FTempName;   // the named temporary file, when there is one
    bool FInPlace = false;
    int FFd = -1;
    int FError = 0;
    QString FFailedOperation;
    bool FDone = false;
};

// A sequential TStream over a TAtomicFile (page files, RTF, form files).
class TAtomicFileStream : public TStream {
public:
    explicit TAtomicFileStream(const QString& fileName) : FFile(fileName) {}
    int32_t Read(void*, int32_t) override { return 0; }
    // Raises EWriteError naming the file and the system's reason.
    int32_t Write(const void* buffer, int32_t count) override;
    // Only the current position (or the end) can be sought.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return FPosition; }
    void Commit() { FFile.Commit(); }
    void Cancel() noexcept { FFile.Cancel(); }
    const QString& FileName() const { return FFile.FileName(); }

private:
    TAtomicFile FFile;
    int64_t FPosition = 0;
};

// Writes Bytes into FileName whole or not at all.
void KivWriteFileAtomic(const QString& fileName, const QByteArray& bytes);

// For writers that take a file name (a report's page file or RTF document):
// a name beside the target (not created) for the writer, moved over the
// target by Commit. An unfinished stage file is removed by the destructor.
class TStagedFile {
public:
    explicit TStagedFile(const QString& target);
    ~TStagedFile();
    TStagedFile(const TStagedFile&) = delete;
    TStagedFile& operator=(const TStagedFile&) = delete;
    const QString& StageName() const { return FStage; }
    const QString& FileName() const { return FTarget; }
    // Moves the stage file over the target (a device or FIFO is written in
    // place). Raises EWriteError naming the target when the writer wrote
    // nothing or the move fails.
    void Commit();

private:
    QString FTarget;
    QString FStage;
};

} // namespace kiv
