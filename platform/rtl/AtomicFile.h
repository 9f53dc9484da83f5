#pragma once
// Files written whole or not at all: the one writer of every output file.
// The kernel follows a name's symbolic links as the writer opens it (so its
// protections for links apply); the file reached is replaced. The writer
// opens the folder where the target lives once and makes, links and
// renames within that folder only, so that writers racing on one target
// each replace it whole and a folder swapped meanwhile redirects none. A
// regular file is written into a staging file in that folder and renamed
// over it only when complete, so that a failed or killed run leaves the
// earlier file as it was; the new file takes the owner, group, mode and
// extended attributes (an ACL among them) of the one it replaces, a new
// file what creating it in its folder gives (the folder's default ACL, or
// else the creation mask), and the folder is synced after the rename.
// Through a link to a missing file the file the link names appears only
// when complete. A target with other names
// (hard links) is written in place once the staging file is complete, so
// that every name shows the new content. The staging file has no name while
// it is written (O_TMPFILE) where the file system allows; elsewhere its name
// carries the writer's process id and is locked while written, and the next
// writer into that folder removes it once its writer is gone. A target that
// is not a regular file (a device, a FIFO) is written in place, never
// replaced, and /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are
// written through the process's own descriptor at its offset. Output is
// buffered.
#include "platform/rtl/Streams.h"

#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

namespace kiv {

// The system's text for an errno value ("No space left on device").
QString KivSystemError(int error);

// The file a name leads to, as the kernel follows its links: the file's
// real path, or for a new file its name in the real folder. A dangling link,
// a name that cannot be followed and names of special files (/dev/stdout)
// are kept as given (made absolute).
QString KivOutputTarget(const QString& fileName);

// True when the name stands for the process's standard output
// (/dev/stdout, or a descriptor name for the file it writes to).
bool KivIsStandardOutput(const QString& fileName);

// True when both names lead to one file (same device and inode, or the same
// path once links are resolved, whether or not the file exists yet).
bool KivSameFile(const QString& a, const QString& b);

// Raises EFCreateError when Output names the same file as Input, which the
// run reads: "Cannot write file "OUT": it is the WHAT being read".
void KivRefuseSameFile(const QString& output, const QString& input, const QString& what);

// The size of the buffer between a writer and the system.
constexpr qint64 KivOutputBufferSize = 256 * 1024;

// A folder a writer opened, with its name.
struct TOutputFolder;

// A write-only device for the target. Write errors are kept (the first one
// wins) and raised by Commit; QPainter-based writers that ignore the result
// of write() still cannot commit a short file.

class TAtomicFile : public QIODevice {
public:
    // Opens the staging file (or the special file itself). Raises
    // EFCreateError naming the file and the system's reason.
    explicit TAtomicFile(const QString& fileName);
    // Drops the staging file unless Commit succeeded.
    ~TAtomicFile() override;

    // Flushes, closes and renames into place (inside a TOutputSet: hands the
    // finished file to the set, which renames it with the others); raises
    // EWriteError (naming the file, the operation and the reason) and drops
    // the staging file when anything failed. Calling it twice is an error.
    void Commit();
    // Drops the staging file; the target stays as it was.
    void Cancel() noexcept;

    // The target, symbolic links followed (a descriptor name such as /dev/stdout
    // kept as given).
    const QString& FileName() const { return FFileName; }
    // True when the target is written in place: a device, a FIFO, a socket or a
    // descriptor of the process, never replaced.
    bool InPlace() const { return FInPlace; }
    // Positions are counted as written; only the current one can be sought.
    bool seek(qint64 pos) override { return pos == this->pos(); }

protected:
    // The device cannot be read: always -1.
    qint64 readData(char*, qint64) override { return -1; }
    // Buffers the bytes and writes them out when the buffer is full; -1 once a
    // write has failed (Commit then raises the first error).
    qint64 writeData(const char* data, qint64 length) override;

private:
    // Opens the staging file for the absolute name (or a special file).
    void Open(const QString& absolute);
    void Fail(const QString& operation, int error);
    bool Drain();

    QString FFileName;   // the target, symbolic links followed
    std::shared_ptr<TOutputFolder> FFolder;  // the folder that holds it
    QByteArray FLeaf;    // its name in that folder
    QByteArray FTempName;  // the named staging file in that folder, when there is one
    bool FInPlace = false;
    int FFd = -1;
    int FError = 0;
    QString FFailedOperation;
    bool FDone = false;
    QByteArray FBuffer;
};

// A sequential TStream over a TAtomicFile (page files, RTF, form files).
class TAtomicFileStream : public TStream {
public:
    // Opens the staging file of FileName (see TAtomicFile).
    explicit TAtomicFileStream(const QString& fileName) : FFile(fileName) {}
    int32_t Read(void*, int32_t) override { return 0; }
    // Raises EWriteError naming the file and the system's reason.
    int32_t Write(const void* buffer, int32_t count) override;
    // Only the current position (or the end) can be sought.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // The bytes written so far.
    int64_t GetSize() override { return FPosition; }
    // Puts the finished file in place (see TAtomicFile::Commit).
    void Commit() { FFile.Commit(); }
    // Drops the staging file; the target stays as it was.
    void Cancel() noexcept { FFile.Cancel(); }
    // The target, symbolic links followed.
    const QString& FileName() const { return FFile.FileName(); }

private:
    TAtomicFile FFile;
    int64_t FPosition = 0;
};

// Writes Bytes into FileName whole or not at all.
void KivWriteFileAtomic(const QString& fileName, const QByteArray& bytes);

// The outputs of one run, replaced all or none. While a set lives, the files
// its thread commits are finished but not yet put in place; the set's Commit
// puts them all in place, and a set destroyed without Commit drops them all.
// A set made inside another hands its files to the outer one. Devices and
// FIFOs are written in place at once and take no part.
class TOutputSet {
public:
    TOutputSet();
    ~TOutputSet();
    TOutputSet(const TOutputSet&) = delete;
    TOutputSet& operator=(const TOutputSet&) = delete;

    // Puts every finished file in place. Raises EWriteError naming the
    // file that could not be put in place; the others stay as they were.
    void Commit();
    // The name under which a finished file of the set (or of an outer set)
    // can be read before Commit; FileName itself otherwise.
    static QString ReadableName(const QString& fileName);

private:
    friend class TAtomicFile;
    struct TStaged {
        QString Target;
        std::shared_ptr<TOutputFolder> Folder;  // the folder that holds the target
        QByteArray Leaf;   // the target's name in it
        QByteArray Stage;  // a named staging file in it, or empty
        int Fd = -1;       // the unnamed staging file, or -1
    };
    static TOutputSet* Current();
    // Puts a finished file in place; 0 or the errno, with the operation
    // that failed. The staging file is left to Discard.
    static int Place(TStaged& staged, QString& operation);
    // Closes and removes what is left of a staged file.
    static void Discard(TStaged& staged) noexcept;
    // Takes a finished file; raises EWriteError when the set already holds
    // one for the same target.
    void Adopt(TStaged staged);
    void Drop() noexcept;

    TOutputSet* FOuter;
    std::vector<TStaged> FFiles;
    bool FDone = false;
};

} // namespace kiv
