#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace kiv {

QString KivSystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

namespace {

thread_local TOutputSet* CurrentSet = nullptr;

// A set keeps at most this many unnamed staging files open; later ones are
// named (and swept after a kill) and closed.
constexpr size_t MaxOpenStages = 128;

// A descriptor closed when it goes.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : FFd(fd) {}
    TFd(TFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TFd& operator=(TFd&& other) noexcept
    {
        std::swap(FFd, other.FFd);
        return *this;
    }
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Get() const { return FFd; }

private:
    int FFd = -1;
};

QByteArray ProcFd(int fd) { return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd); }

// The name the kernel gives the open file Fd; empty where /proc is missing.
QString FdPath(int fd)
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink(ProcFd(fd).constData(), path, sizeof path);
    if (n <= 0 || n >= ssize_t(sizeof path) || path[0] != '/')
        return {};
    return QFile::decodeName(QByteArray(path, qsizetype(n)));
}

// Where a name leads. The kernel follows its links as it opens the name, so
// the system's protections for links apply and a loop is an error; the real
// folder is then read from the open file.
struct TTarget {
    QString Path;           // the file reached, or the new name in its real folder
    int Error = 0;          // why the name cannot be followed
    bool Exists = false;    // Stat and Handle describe the file reached
    bool Dangling = false;  // a link to a missing file
    struct stat Stat {};
    TFd Handle;  // O_PATH
};

TTarget Resolve(const QString& absolute)
{
    TTarget t;
    t.Path = absolute;
    const QByteArray native = QFile::encodeName(absolute);
    t.Handle = TFd(::open(native.constData(), O_PATH | O_CLOEXEC));
    if (t.Handle.Get() >= 0 && ::fstat(t.Handle.Get(), &t.Stat) == 0) {
        t.Exists = true;
        if (S_ISREG(t.Stat.st_mode)) {
            QString real = FdPath(t.Handle.Get());
            if (real.isEmpty())
                real = QFileInfo(absolute).canonicalFilePath();
            if (!real.isEmpty())
                t.Path = real;
        }
        return t;
    }
    t.Error = errno;
    struct stat link {};
    if (t.Error == ENOENT && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        t.Dangling = true;
    if (t.Error != ENOENT || t.Dangling)
        return t;
    // a new file: its name in the folder the kernel reaches
    const QString folder = QFileInfo(absolute).path();
    const TFd dir(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) {
        t.Error = errno;
        return t;
    }
    t.Error = 0;
    QString real = FdPath(dir.Get());
    if (real.isEmpty())
        real = QFileInfo(folder).canonicalFilePath();
    if (!real.isEmpty())
        t.Path = QDir(real).filePath(QFileInfo(absolute).fileName());
    return t;
}

// The descriptor a name such as /dev/stdout or /proc/self/fd/3 stands for,
// or -1.
int InheritedFd(const QString& fileName)
{
    static const QRegularExpression fd(
        QStringLiteral("^/(?:dev/(?:(stdout)|(stderr)|fd/(\\d{1,6}))|proc/self/fd/(\\d{1,6}))$"));
    const auto m = fd.match(QDir::cleanPath(fileName));
    if (!m.hasMatch())
        return -1;
    if (!m.captured(1).isEmpty())
        return STDOUT_FILENO;
    if (!m.captured(2).isEmpty())
        return STDERR_FILENO;
    return (m.captured(3) + m.captured(4)).toInt();
}

} // namespace

QString KivOutputTarget(const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    if (InheritedFd(fileName) >= 0)
        return QDir::cleanPath(fileName);
    return Resolve(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath())).Path;
}

bool KivIsStandardOutput(const QString& fileName)
{
    const int fd = InheritedFd(fileName);
    struct stat given {}, out {};
    return fd == STDOUT_FILENO || (fd >= 0 && ::fstat(fd, &given) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
                                   given.st_dev == out.st_dev && given.st_ino == out.st_ino);
}

bool KivSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return KivOutputTarget(a) == KivOutputTarget(b);
}

void KivRefuseSameFile(const QString& output, const QString& input, const QString& what)
{
    if (KivSameFile(output, input))
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\": it is the %2 being read").arg(output, what));
}

namespace {

// The mode a new file gets: 0666 less the process's creation mask, read
// without changing it (another thread may be creating a file meanwhile).
mode_t CreationMode()
{
    if (const TFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC)); status.Get() >= 0) {
        char text[4096];
        ssize_t size = 0, n = 0;
        while (size < ssize_t(sizeof text) - 1 &&
               ((n = ::read(status.Get(), text + size, sizeof text - 1 - size_t(size))) > 0 || (n < 0 && errno == EINTR)))
            size += n > 0 ? n : 0;
        text[size] = '\0';
        if (const char* field = std::strstr(text, "\nUmask:"))
            return 0666 & ~mode_t(std::strtol(field + 7, nullptr, 8));
    }
    // a kernel that does not tell: the mask is set and set back
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

const QLatin1String StageSuffix(".kivpart");

// ".NAME.PID-XXXXXX.kivpart" in the target's folder.
QString StageName(const QString& target)
{
    QString random;
    for (int i = 0; i < 6; ++i)
        random += QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::global()->bounded(36)]);
    return QDir(QFileInfo(target).path())
        .filePath(QStringLiteral(".%1.%2-%3").arg(QFileInfo(target).fileName()).arg(::getpid()).arg(random) +
                  StageSuffix);
}

// Removes the staging files of writers that are gone: their process has
// ended and nobody holds their lock. Each folder once per process.
void SweepStages(const QString& folder)
{
    static QMutex lock;
    static QSet<QString> swept;
    {
        const QMutexLocker locker(&lock);
        if (swept.contains(folder))
            return;
        swept.insert(folder);
    }
    static const QRegularExpression stage(QStringLiteral("^\\..+\\.(\\d+)-[a-z0-9]{6}\\.kivpart$"));
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".*") + StageSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const auto m = stage.match(name);
        if (!m.hasMatch())
            continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        if (pid == ::getpid() || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

// Gives the open file Fd the name Path; 0 or the errno.
int LinkOpenFile(int fd, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::linkat(AT_FDCWD, ProcFd(fd).constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int first = errno;
    if (::linkat(fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    return first;
}

// Gives an unnamed staging file a staging name; 0 or the errno.
int NameStage(int fd, const QString& target, QString& stage)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = StageName(target);
        const int error = LinkOpenFile(fd, name);
        if (error == 0) {
            stage = name;
            return 0;
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// The names of a file's extended attributes (its ACL among them).
QByteArrayList AttributeNames(const QByteArray& path)
{
    QByteArray list;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::llistxattr(path.constData(), nullptr, 0);
        if (size <= 0)
            return {};
        list.resize(qsizetype(size));
        const ssize_t got = ::llistxattr(path.constData(), list.data(), size_t(size));
        if (got >= 0) {
            list.truncate(qsizetype(got));
            QByteArrayList names = list.split('\0');
            names.removeAll(QByteArray());
            return names;
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
}

QByteArray AttributeValue(const QByteArray& path, const QByteArray& name, bool& ok)
{
    QByteArray value;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
        ok = size >= 0;
        if (size <= 0)
            return {};
        value.resize(qsizetype(size));
        const ssize_t got = ::lgetxattr(path.constData(), name.constData(), value.data(), size_t(size));
        if (got >= 0) {
            value.truncate(qsizetype(got));
            return value;
        }
        ok = false;
        if (errno != ERANGE)
            return {};
    }
    return {};
}

const char* const AccessAcl = "system.posix_acl_access";

// Gives the staging file Fd the owner, group, mode and extended attributes
// (an ACL among them) of the file Target, as far as the process may set
// them.
void CopyAttributes(const QByteArray& target, const struct stat& old, int fd)
{
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // the process may give the file neither: it stays the process's
    }
    ::fchmod(fd, old.st_mode & 07777);
    const QByteArrayList names = AttributeNames(target);
    for (const QByteArray& name : names) {
        bool ok = false;
        const QByteArray value = AttributeValue(target, name, ok);
        if (ok)
            ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0);
    }
    // an ACL the folder's default gave the new file, where the old had none
    if (!names.contains(QByteArray(AccessAcl)))
        ::fremovexattr(fd, AccessAcl);
    ::fsync(fd);
}

// Writes the content of the finished file Source over the file Target in
// place, so that every name of the target shows it; 0 or the errno. Room is
// taken first, so that a full disk leaves the target as it was.
int CopyInto(int source, const QByteArray& target)
{
    const TFd out(::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat in {}, old {};
    if (out.Get() < 0 || ::fstat(source, &in) != 0 || ::fstat(out.Get(), &old) != 0)
        return errno;
    if (!S_ISREG(old.st_mode))
        return EINVAL;
    if (in.st_size > old.st_size && ::fallocate(out.Get(), FALLOC_FL_KEEP_SIZE, 0, in.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        (void)!::ftruncate(out.Get(), old.st_size);
        return error;
    }
    QByteArray buffer(qsizetype(KivOutputBufferSize), Qt::Uninitialized);
    for (off_t at = 0; at < in.st_size;) {
        const ssize_t n = ::pread(source, buffer.data(), size_t(buffer.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(out.Get(), buffer.constData() + done, size_t(n - done), at + done);
            if (w < 0 && errno != EINTR)
                return errno;
            done += w > 0 ? w : 0;
        }
        at += n;
    }
    if (::ftruncate(out.Get(), in.st_size) != 0 || ::fsync(out.Get()) != 0)
        return errno;
    return 0;
}

// Makes the names in Folder durable; 0 or the errno. A folder that cannot
// be opened for reading, or a file system that does not sync folders, is
// left as it is.
int SyncFolder(const QString& folder)
{
    const TFd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0 || ::fsync(dir.Get()) == 0)
        return 0;
    return errno == EINVAL || errno == EROFS || errno == EOPNOTSUPP ? 0 : errno;
}

QString CreateError(const QString& target, int error)
{
    if (error == ENOENT)
        return QStringLiteral("Cannot create file \"%1\": the folder \"%2\" does not exist")
            .arg(target, QFileInfo(target).path());
    struct stat link {}, folder {};
    if (error == EACCES && ::lstat(QFile::encodeName(target).constData(), &link) == 0 && S_ISLNK(link.st_mode) &&
        link.st_uid != ::geteuid() &&
        ::stat(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), &folder) == 0 &&
        (folder.st_mode & S_ISVTX) != 0 && link.st_uid != folder.st_uid)
        // the kernel follows no other user's link in a sticky folder
        // (fs.protected_symlinks): the link is the cause, not the folder
    {
        const passwd* owner = ::getpwuid(link.st_uid);
        return QStringLiteral("Cannot create file \"%1\": it is a link of another user (%2) in the sticky folder "
                              "\"%3\", which the system does not follow")
            .arg(target, owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(link.st_uid),
                 QFileInfo(target).absolutePath());
    }
    if (error == EACCES || error == EPERM || error == EROFS)
        return QStringLiteral("Cannot create file \"%1\": the folder \"%2\" cannot be written to (%3)")
            .arg(target, QFileInfo(target).absolutePath(), KivSystemError(error));
    return QStringLiteral("Cannot create file \"%1\": %2").arg(target, KivSystemError(error));
}

QString PlaceError(const QString& operation, const QString& target, int error)
{
    return QStringLiteral("Cannot %1 file \"%2\": %3").arg(operation, target, KivSystemError(error));
}

} // namespace

// ---- TAtomicFile

TAtomicFile::TAtomicFile(const QString& fileName)
{
    if (fileName.isEmpty())
        throw EFCreateError(QStringLiteral("Cannot create a file without a name"));
    if (const int given = InheritedFd(fileName); given >= 0) {
        // the process's own descriptor, whatever it refers to: written at
        // its offset, appending where it appends
        FFileName = QDir::cleanPath(fileName);
        FInPlace = true;
        FFd = ::fcntl(given, F_DUPFD_CLOEXEC, 0);
        int error = FFd < 0 ? errno : 0;
        if (FFd >= 0 && (::fcntl(FFd, F_GETFL) & O_ACCMODE) == O_RDONLY)
            error = EBADF;
        if (error != 0) {
            Cancel();
            throw EFCreateError(
                QStringLiteral("Cannot open file \"%1\" for writing: %2").arg(FFileName, KivSystemError(error)));
        }
    } else {
        try {
            Open(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()));
        } catch (...) {
            Cancel();
            throw;
        }
    }
    FBuffer.reserve(KivOutputBufferSize);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void TAtomicFile::Open(const QString& absolute)
{
    TTarget target = Resolve(absolute);
    if (target.Dangling) {
        // a link to a missing file: the kernel makes the file it names, as
        // for any program that creates a file through a link; it goes again
        // when nothing replaces it
        const TFd made(
            ::open(QFile::encodeName(absolute).constData(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666));
        struct stat st {};
        if (made.Get() < 0 && errno == ENOENT)
            throw EFCreateError(
                QStringLiteral("Cannot create file \"%1\": it is a link into a folder that does not exist").arg(absolute));
        if (made.Get() < 0 || ::fstat(made.Get(), &st) != 0)
            throw EFCreateError(CreateError(absolute, errno));
        if (S_ISREG(st.st_mode) && st.st_size == 0) {
            FMade = true;
            FMadeDevice = quint64(st.st_dev);
            FMadeInode = quint64(st.st_ino);
        }
        target = Resolve(absolute);
    }
    FFileName = target.Path;
    if (target.Error != 0)
        throw EFCreateError(CreateError(FFileName, target.Error));
    if (target.Exists && S_ISDIR(target.Stat.st_mode))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\": it is a folder").arg(FFileName));
    if (target.Exists && !S_ISREG(target.Stat.st_mode)) {
        // a device, FIFO or socket: written in place, opened through the
        // file the name was followed to; a FIFO nobody reads is refused
        // rather than waited for
        FInPlace = true;
        const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        FFd = ::open(ProcFd(target.Handle.Get()).constData(), flags);
        if (FFd < 0 && errno == ENOENT)
            FFd = ::open(QFile::encodeName(FFileName).constData(), flags);
        if (FFd < 0) {
            const int error = errno;
            throw EFCreateError(QStringLiteral("Cannot open file \"%1\" for writing: %2")
                                    .arg(FFileName, error == ENXIO ? QStringLiteral("no process reads from it")
                                                                   : KivSystemError(error)));
        }
        ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    const QString folder = QFileInfo(FFileName).path();
    SweepStages(folder);
    const mode_t mode = target.Exists ? (target.Stat.st_mode & 07777) : CreationMode();
    FFd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (FFd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // no unnamed files here: a named one, locked while written
        for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
            const QString name = StageName(FFileName);
            FFd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (FFd >= 0)
                FTempName = name;
            else if (errno != EEXIST)
                break;
        }
        if (FFd >= 0)
            ::flock(FFd, LOCK_EX | LOCK_NB);
    }
    if (FFd < 0)
        throw EFCreateError(CreateError(FFileName, errno));
    ::fchmod(FFd, mode);
}

TAtomicFile::~TAtomicFile() { Cancel(); }

void TAtomicFile::Fail(const QString& operation, int error)
{
    if (FError == 0) {
        FError = error;
        FFailedOperation = operation;
        setErrorString(KivSystemError(error));
    }
}

bool TAtomicFile::Drain()
{
    qsizetype done = 0;
    while (FError == 0 && done < FBuffer.size()) {
        const ssize_t n = ::write(FFd, FBuffer.constData() + done, size_t(FBuffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(QStringLiteral("write"), errno);
        else
            done += n;
    }
    FBuffer.clear();
    return FError == 0;
}

qint64 TAtomicFile::writeData(const char* data, qint64 length)
{
    if (FFd < 0 || FError != 0)
        return -1;
    if (FBuffer.size() + length > KivOutputBufferSize && !Drain())
        return -1;
    FBuffer.append(data, qsizetype(length));
    if (FBuffer.size() >= KivOutputBufferSize && !Drain())
        return -1;
    return length;
}

void TAtomicFile::Commit()
{
    if (FDone)
        throw EWriteError(QStringLiteral("Cannot write file \"%1\": it was already closed").arg(FFileName));
    Drain();
    if (FError == 0 && !FInPlace && ::fsync(FFd) != 0)
        Fail(QStringLiteral("write"), errno);
    if (FError == 0 && !FInPlace) {
        TOutputSet::TStaged staged{FFileName, FTempName, std::exchange(FFd, -1), FMade, FMadeDevice, FMadeInode};
        FTempName.clear();
        FMade = false;
        QIODevice::close();
        FDone = true;
        if (TOutputSet* set = TOutputSet::Current()) {
            // the set puts it in place with the others
            set->Adopt(std::move(staged));
            return;
        }
        QString operation;
        int error = TOutputSet::Place(staged, operation);
        if (error == 0 && (error = SyncFolder(QFileInfo(FFileName).path())) != 0)
            operation = QStringLiteral("write");
        TOutputSet::Discard(staged);
        if (error != 0)
            throw EWriteError(PlaceError(operation, FFileName, error));
        return;
    }
    if (FFd >= 0 && ::close(FFd) != 0 && FError == 0 && errno != EINTR)
        Fail(QStringLiteral("write"), errno);
    FFd = -1;
    if (isOpen())
        QIODevice::close();
    if (FError != 0) {
        Cancel();
        throw EWriteError(PlaceError(FFailedOperation, FFileName, FError));
    }
    FDone = true;
}

void TAtomicFile::Cancel() noexcept
{
    TOutputSet::TStaged staged{FFileName, FTempName, FFd, FMade, FMadeDevice, FMadeInode};
    TOutputSet::Discard(staged);
    FFd = -1;
    FTempName.clear();
    FMade = false;
    FBuffer.clear();
    if (isOpen())
        QIODevice::close();
    FDone = true;
}

// ---- TAtomicFileStream

int32_t TAtomicFileStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    if (FFile.write(static_cast<const char*>(buffer), count) != count)
        throw EWriteError(QStringLiteral("Cannot write file \"%1\": %2").arg(FFile.FileName(), FFile.errorString()));
    FPosition += count;
    return count;
}

int64_t TAtomicFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int64_t target = origin == TSeekOrigin::soBeginning ? offset : FPosition + offset;
    if (target != FPosition)
        throw EStreamError(QStringLiteral("Cannot seek in file \"%1\" while it is written").arg(FFile.FileName()));
    return FPosition;
}

void KivWriteFileAtomic(const QString& fileName, const QByteArray& bytes)
{
    TAtomicFileStream stream(fileName);
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.Commit();
}

// ---- TOutputSet

TOutputSet::TOutputSet() : FOuter(CurrentSet) { CurrentSet = this; }

TOutputSet::~TOutputSet()
{
    Drop();
    if (CurrentSet == this)
        CurrentSet = FOuter;
}

TOutputSet* TOutputSet::Current() { return CurrentSet; }

int TOutputSet::Place(TStaged& staged, QString& operation)
{
    const QByteArray target = QFile::encodeName(staged.Target);
    // the finished file, reopened where the set has closed it
    TFd reopened;
    int fd = staged.Fd;
    if (fd < 0) {
        reopened = TFd(::open(QFile::encodeName(staged.Stage).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        fd = reopened.Get();
    }
    operation = QStringLiteral("replace");
    struct stat old {};
    const bool exists = ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    if (exists && fd < 0)
        return errno;
    if (exists && old.st_nlink > 1) {
        // every name of the file gets the new content: written in place,
        // the staging file dropped
        if (const int error = CopyInto(fd, target); error != 0)
            return error;
        staged.Made = false;
        return 0;
    }
    if (exists)
        CopyAttributes(target, old, fd);
    if (staged.Stage.isEmpty()) {
        // a missing target gets the unnamed file's name at once
        if (!exists && LinkOpenFile(staged.Fd, staged.Target) == 0) {
            staged.Made = false;
            return 0;
        }
        if (const int error = NameStage(staged.Fd, staged.Target, staged.Stage); error != 0) {
            operation = QStringLiteral("write");
            return error;
        }
    }
    if (::rename(QFile::encodeName(staged.Stage).constData(), target.constData()) != 0)
        return errno;
    staged.Stage.clear();
    staged.Made = false;
    return 0;
}

void TOutputSet::Discard(TStaged& staged) noexcept
{
    if (staged.Fd >= 0)
        ::close(staged.Fd);
    staged.Fd = -1;
    if (!staged.Stage.isEmpty())
        ::unlink(QFile::encodeName(staged.Stage).constData());
    staged.Stage.clear();
    if (staged.Made) {
        // the empty file made through a dangling link, if it is still that
        const QByteArray target = QFile::encodeName(staged.Target);
        struct stat st {};
        if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
            quint64(st.st_dev) == staged.Device && quint64(st.st_ino) == staged.Inode)
            ::unlink(target.constData());
        staged.Made = false;
    }
}

void TOutputSet::Adopt(TStaged staged)
{
    for (TOutputSet* set = this; set; set = set->FOuter)
        for (const TStaged& held : set->FFiles)
            if (held.Target == staged.Target) {
                Discard(staged);
                throw EWriteError(
                    QStringLiteral("Cannot write file \"%1\": the run writes it twice").arg(staged.Target));
            }
    if (FFiles.size() >= MaxOpenStages && staged.Fd >= 0) {
        const int error = staged.Stage.isEmpty() ? NameStage(staged.Fd, staged.Target, staged.Stage) : 0;
        ::close(staged.Fd);
        staged.Fd = -1;
        if (error != 0) {
            Discard(staged);
            throw EWriteError(
                QStringLiteral("Cannot write file \"%1\": %2").arg(staged.Target, KivSystemError(error)));
        }
    }
    FFiles.push_back(std::move(staged));
}

void TOutputSet::Drop() noexcept
{
    for (TStaged& staged : FFiles)
        Discard(staged);
    FFiles.clear();
}

void TOutputSet::Commit()
{
    if (FDone)
        throw EWriteError(QStringLiteral("The outputs were already put in place"));
    FDone = true;
    CurrentSet = FOuter;
    if (FOuter) {
        std::vector<TStaged> files = std::move(FFiles);
        FFiles.clear();
        for (size_t i = 0; i < files.size(); ++i) {
            try {
                FOuter->Adopt(std::move(files[i]));
            } catch (...) {
                FFiles.assign(std::make_move_iterator(files.begin() + qsizetype(i) + 1),
                              std::make_move_iterator(files.end()));
                throw;
            }
        }
        return;
    }
    // every file gets its staging name first: a failure there leaves every
    // target as it was
    for (TStaged& staged : FFiles)
        if (staged.Stage.isEmpty())
            if (const int error = NameStage(staged.Fd, staged.Target, staged.Stage); error != 0) {
                const QString target = staged.Target;
                Drop();
                throw EWriteError(QStringLiteral("Cannot write file \"%1\": %2").arg(target, KivSystemError(error)));
            }
    QStringList folders, firstFiles;
    for (size_t i = 0; i < FFiles.size(); ++i) {
        TStaged& staged = FFiles[i];
        QString operation;
        if (const int error = Place(staged, operation); error != 0) {
            const QString target = staged.Target;
            FFiles.erase(FFiles.begin(), FFiles.begin() + qsizetype(i));
            Drop();
            throw EWriteError(PlaceError(operation, target, error));
        }
        Discard(staged);
        const QString folder = QFileInfo(staged.Target).path();
        if (!folders.contains(folder)) {
            folders << folder;
            firstFiles << staged.Target;
        }
    }
    Drop();
    // the new names made durable, folder by folder
    for (qsizetype i = 0; i < folders.size(); ++i)
        if (const int error = SyncFolder(folders[i]); error != 0)
            throw EWriteError(PlaceError(QStringLiteral("write"), firstFiles[i], error));
}

QString TOutputSet::ReadableName(const QString& fileName)
{
    const QString target = KivOutputTarget(fileName);
    for (TOutputSet* set = CurrentSet; set; set = set->FOuter)
        for (const TStaged& staged : set->FFiles)
            if (staged.Target == target)
                return staged.Stage.isEmpty() ? QStringLiteral("/proc/self/fd/%1").arg(staged.Fd) : staged.Stage;
    return fileName;
}

} // namespace kiv
