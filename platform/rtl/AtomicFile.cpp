#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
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
// It may be stale (" (deleted)" once another writer replaced the file): see
// NamesFile.
QByteArray FdPath(int fd)
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink(ProcFd(fd).constData(), path, sizeof path);
    if (n <= 0 || n >= ssize_t(sizeof path) || path[0] != '/')
        return {};
    return QByteArray(path, qsizetype(n));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder part of a name as given, links and all ("/" for "/x").
QByteArray FolderOf(const QByteArray& name)
{
    const qsizetype slash = name.lastIndexOf('/');
    return slash > 0 ? name.left(slash) : slash == 0 ? QByteArrayLiteral("/") : QByteArrayLiteral(".");
}

QByteArray LeafOf(const QByteArray& name) { return name.mid(name.lastIndexOf('/') + 1); }

} // namespace

struct TOutputFolder {
    TOutputFolder() = default;
    TOutputFolder(const TOutputFolder&) = delete;
    TOutputFolder& operator=(const TOutputFolder&) = delete;
    ~TOutputFolder()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    int Fd = -1;   // O_PATH
    QString Path;  // its name, for messages and for readers of a staged file
};

namespace {

// Where a name leads. The kernel follows its links as it opens the name, so
// the system's protections for links apply and a loop is an error. For a
// regular file, a new one and one a dangling link names, the folder that
// holds it is opened, and the file is known by its name in that folder.
struct TTarget {
    QString Path;           // the file reached, or the new name in its real folder
    int Error = 0;          // why the name cannot be followed
    bool Exists = false;    // Stat and Handle describe the file reached
    bool Dangling = false;  // a link to a missing file: Folder and Leaf are what it names
    struct stat Stat {};
    TFd Handle;  // O_PATH
    std::shared_ptr<TOutputFolder> Folder;
    QByteArray Leaf;
};

// Opens the folder of Name (its links followed by the kernel) into T;
// 0 or the errno. The folder's name is the kernel's where that name still
// leads to the folder, else the one given.
int OpenFolderOf(TTarget& t, const QByteArray& name)
{
    t.Leaf = LeafOf(name);
    if (t.Leaf.isEmpty())
        return EISDIR;
    const QByteArray given = FolderOf(name);
    auto folder = std::make_shared<TOutputFolder>();
    folder->Fd = ::open(given.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder->Fd < 0)
        return errno;
    const QByteArray real = FdPath(folder->Fd);
    struct stat opened {}, named {};
    const bool kernelName = !real.isEmpty() && ::fstat(folder->Fd, &opened) == 0 &&
                            ::stat(real.constData(), &named) == 0 && SameFile(opened, named);
    folder->Path = QDir::cleanPath(QFile::decodeName(kernelName ? real : given));
    t.Path = QDir(folder->Path).filePath(QFile::decodeName(t.Leaf));
    t.Folder = std::move(folder);
    return 0;
}

// True when Name, in the folder opened for it, is the file T reached: a name
// read back from the system may be stale once another writer has replaced
// the file.
bool NamesFile(TTarget& t, const QByteArray& name)
{
    struct stat named {};
    return !name.isEmpty() && OpenFolderOf(t, name) == 0 &&
           ::fstatat(t.Folder->Fd, t.Leaf.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(named, t.Stat);
}

// The name a dangling link leads to, its links followed one by one: 0,
// ELOOP, EAGAIN when a file appeared meanwhile, or the errno.
int FollowDangling(const QByteArray& link, QByteArray& name)
{
    name = link;
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return EAGAIN;
        char to[PATH_MAX];
        const ssize_t n = ::readlink(name.constData(), to, sizeof to);
        if (n <= 0 || n >= ssize_t(sizeof to))
            return n < 0 ? errno : ENAMETOOLONG;
        const QByteArray next(to, qsizetype(n));
        name = next.startsWith('/') ? next : FolderOf(name) + '/' + next;
    }
    return ELOOP;
}

// A writer that replaced the file between the opening and the reading back
// of its name sends the next try to the file that took its place.
constexpr int ResolveAttempts = 100;

TTarget Resolve(const QString& absolute)
{
    const QByteArray native = QFile::encodeName(absolute);
    for (int attempt = 0; attempt < ResolveAttempts; ++attempt) {
        TTarget t;
        t.Path = absolute;
        t.Handle = TFd(::open(native.constData(), O_PATH | O_CLOEXEC));
        if (t.Handle.Get() >= 0) {
            if (::fstat(t.Handle.Get(), &t.Stat) != 0) {
                t.Error = errno;
                return t;
            }
            t.Exists = true;
            if (!S_ISREG(t.Stat.st_mode))
                return t;
            // the kernel's name, or where /proc is missing the real path
            if (NamesFile(t, FdPath(t.Handle.Get())) ||
                NamesFile(t, QFile::encodeName(QFileInfo(absolute).canonicalFilePath())))
                return t;
            continue;
        }
        t.Error = errno;
        struct stat link {};
        if (t.Error == ENOENT && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // a link to a missing file: the file is made where it leads
            t.Dangling = true;
            QByteArray name;
            const int error = FollowDangling(native, name);
            if (error == EAGAIN)
                continue;
            t.Error = error != 0 ? error : OpenFolderOf(t, name);
            return t;
        }
        if (t.Error == ENOENT)
            t.Error = OpenFolderOf(t, native);  // a new file in the folder the kernel reaches
        return t;
    }
    TTarget t;
    t.Path = absolute;
    t.Error = EAGAIN;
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

const QLatin1String StageSuffix(".kivpart");

// ".NAME.PID-XXXXXX.kivpart" beside the target NAME.
QByteArray StageName(const QByteArray& leaf)
{
    QByteArray random;
    for (int i = 0; i < 6; ++i)
        random += "abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::global()->bounded(36)];
    return '.' + leaf + '.' + QByteArray::number(::getpid()) + '-' + random + QByteArray(StageSuffix.data());
}

// Removes the staging files of writers that are gone: their process has
// ended and nobody holds their lock. Each folder once per process.
void SweepStages(const TOutputFolder& folder)
{
    static QMutex lock;
    static QSet<QString> swept;
    {
        const QMutexLocker locker(&lock);
        if (swept.contains(folder.Path))
            return;
        swept.insert(folder.Path);
    }
    static const QRegularExpression stage(QStringLiteral("^\\..+\\.(\\d+)-[a-z0-9]{6}\\.kivpart$"));
    const QStringList names = QDir(QFile::decodeName(ProcFd(folder.Fd)))
                                  .entryList({QStringLiteral(".*") + StageSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const auto m = stage.match(name);
        if (!m.hasMatch())
            continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        if (pid == ::getpid() || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray leaf = QFile::encodeName(name);
        const TFd file(::openat(folder.Fd, leaf.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (file.Get() >= 0 && ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder.Fd, leaf.constData(), 0);
    }
}

// Gives the open file Fd the name Leaf in Folder; 0 or the errno.
int LinkOpenFile(int fd, const TOutputFolder& folder, const QByteArray& leaf)
{
    if (::linkat(AT_FDCWD, ProcFd(fd).constData(), folder.Fd, leaf.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int first = errno;
    if (::linkat(fd, "", folder.Fd, leaf.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    return first;
}

// Gives an unnamed staging file a staging name; 0 or the errno.
int NameStage(int fd, const TOutputFolder& folder, const QByteArray& target, QByteArray& stage)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = StageName(target);
        const int error = LinkOpenFile(fd, folder, name);
        if (error == 0) {
            stage = name;
            return 0;
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// The names of a file's extended attributes (its ACL among them); Path is
// the file's descriptor name (/proc/self/fd/N), followed to the file.
QByteArrayList AttributeNames(const QByteArray& path)
{
    QByteArray list;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
        if (size <= 0)
            return {};
        list.resize(qsizetype(size));
        const ssize_t got = ::listxattr(path.constData(), list.data(), size_t(size));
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
        const ssize_t size = ::getxattr(path.constData(), name.constData(), nullptr, 0);
        ok = size >= 0;
        if (size <= 0)
            return {};
        value.resize(qsizetype(size));
        const ssize_t got = ::getxattr(path.constData(), name.constData(), value.data(), size_t(size));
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
// (an ACL among them) of the file Old (opened O_PATH), as far as the process
// may set them.
void CopyAttributes(int oldFile, const struct stat& old, int fd)
{
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // the process may give the file neither: it stays the process's
    }
    ::fchmod(fd, old.st_mode & 07777);
    const QByteArray target = ProcFd(oldFile);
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

// Writes the content of the finished file Source over the file Leaf of
// Folder in place, so that every name of the target shows it; 0 or the
// errno. Room is taken first, so that a full disk leaves the target as it
// was.
int CopyInto(int source, const TOutputFolder& folder, const QByteArray& leaf)
{
    const TFd out(::openat(folder.Fd, leaf.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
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
int SyncFolder(const TOutputFolder& folder)
{
    const TFd dir(::openat(folder.Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    FFileName = target.Path;
    if (target.Dangling && target.Error == ENOENT)
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\": it is a link into a folder that does not exist").arg(absolute));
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
    FFolder = target.Folder;
    FLeaf = target.Leaf;
    const TOutputFolder& folder = *FFolder;
    SweepStages(folder);
    // a new file as creating it in its folder makes it: the folder's default
    // ACL, or else the creation mask, applied by the system
    const mode_t mode = target.Exists ? (target.Stat.st_mode & 07777) : 0666;
    FFd = ::openat(folder.Fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (FFd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // no unnamed files here: a named one, locked while written
        for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
            const QByteArray name = StageName(FLeaf);
            FFd = ::openat(folder.Fd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
    if (target.Exists)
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
        TOutputSet::TStaged staged{FFileName, std::move(FFolder), FLeaf, std::exchange(FTempName, {}),
                                   std::exchange(FFd, -1)};
        FFolder.reset();
        QIODevice::close();
        FDone = true;
        if (TOutputSet* set = TOutputSet::Current()) {
            // the set puts it in place with the others
            set->Adopt(std::move(staged));
            return;
        }
        QString operation;
        int error = TOutputSet::Place(staged, operation);
        if (error == 0 && (error = SyncFolder(*staged.Folder)) != 0)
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
    TOutputSet::TStaged staged{FFileName, std::move(FFolder), FLeaf, std::exchange(FTempName, {}), FFd};
    TOutputSet::Discard(staged);
    FFolder.reset();
    FFd = -1;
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
    const TOutputFolder& folder = *staged.Folder;
    // the finished file, reopened where the set has closed it
    TFd reopened;
    int fd = staged.Fd, reopenError = 0;
    if (fd < 0) {
        reopened = TFd(::openat(folder.Fd, staged.Stage.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        fd = reopened.Get();
        reopenError = errno;
    }
    operation = QStringLiteral("replace");
    struct stat old {};
    const TFd oldFile(::openat(folder.Fd, staged.Leaf.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const bool exists = oldFile.Get() >= 0 && ::fstat(oldFile.Get(), &old) == 0 && S_ISREG(old.st_mode);
    if (exists && fd < 0)
        return reopenError;
    if (exists && old.st_nlink > 1) {
        // every name of the file gets the new content: written in place,
        // the staging file dropped
        return CopyInto(fd, folder, staged.Leaf);
    }
    if (exists)
        CopyAttributes(oldFile.Get(), old, fd);
    if (staged.Stage.isEmpty()) {
        // a missing target gets the unnamed file's name at once
        if (!exists && LinkOpenFile(staged.Fd, folder, staged.Leaf) == 0)
            return 0;
        if (const int error = NameStage(staged.Fd, folder, staged.Leaf, staged.Stage); error != 0) {
            operation = QStringLiteral("write");
            return error;
        }
    }
    if (::renameat(folder.Fd, staged.Stage.constData(), folder.Fd, staged.Leaf.constData()) != 0)
        return errno;
    staged.Stage.clear();
    return 0;
}

void TOutputSet::Discard(TStaged& staged) noexcept
{
    if (staged.Fd >= 0)
        ::close(staged.Fd);
    staged.Fd = -1;
    if (!staged.Stage.isEmpty() && staged.Folder)
        ::unlinkat(staged.Folder->Fd, staged.Stage.constData(), 0);
    staged.Stage.clear();
    staged.Folder.reset();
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
    // files of one folder share its descriptor
    if (!FFiles.empty() && FFiles.back().Folder != staged.Folder) {
        struct stat last {}, next {};
        if (::fstat(FFiles.back().Folder->Fd, &last) == 0 && ::fstat(staged.Folder->Fd, &next) == 0 &&
            SameFile(last, next) && FFiles.back().Folder->Path == staged.Folder->Path)
            staged.Folder = FFiles.back().Folder;
    }
    if (FFiles.size() >= MaxOpenStages && staged.Fd >= 0) {
        const int error =
            staged.Stage.isEmpty() ? NameStage(staged.Fd, *staged.Folder, staged.Leaf, staged.Stage) : 0;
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
            if (const int error = NameStage(staged.Fd, *staged.Folder, staged.Leaf, staged.Stage); error != 0) {
                const QString target = staged.Target;
                Drop();
                throw EWriteError(QStringLiteral("Cannot write file \"%1\": %2").arg(target, KivSystemError(error)));
            }
    std::vector<std::shared_ptr<TOutputFolder>> folders;
    QStringList firstFiles;
    for (size_t i = 0; i < FFiles.size(); ++i) {
        TStaged& staged = FFiles[i];
        QString operation;
        if (const int error = Place(staged, operation); error != 0) {
            const QString target = staged.Target;
            FFiles.erase(FFiles.begin(), FFiles.begin() + qsizetype(i));
            Drop();
            throw EWriteError(PlaceError(operation, target, error));
        }
        if (std::none_of(folders.begin(), folders.end(),
                         [&](const auto& folder) { return folder->Path == staged.Folder->Path; })) {
            folders.push_back(staged.Folder);
            firstFiles << staged.Target;
        }
        Discard(staged);
    }
    Drop();
    // the new names made durable, folder by folder
    for (size_t i = 0; i < folders.size(); ++i)
        if (const int error = SyncFolder(*folders[i]); error != 0)
            throw EWriteError(PlaceError(QStringLiteral("write"), firstFiles[qsizetype(i)], error));
}

QString TOutputSet::ReadableName(const QString& fileName)
{
    const QString target = KivOutputTarget(fileName);
    for (TOutputSet* set = CurrentSet; set; set = set->FOuter)
        for (const TStaged& staged : set->FFiles)
            if (staged.Target == target)
                return staged.Stage.isEmpty() ? QStringLiteral("/proc/self/fd/%1").arg(staged.Fd)
                                              : QDir(staged.Folder->Path).filePath(QFile::decodeName(staged.Stage));
    return fileName;
}

} // namespace kiv
