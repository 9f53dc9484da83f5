#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

QString KivSystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString KivOutputTarget(const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    QString path = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return path;
    for (int depth = 0; depth < 40; ++depth) {
        const QByteArray native = QFile::encodeName(path);
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        QByteArray link(4096, '\0');
        const ssize_t n = ::readlink(native.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size())
            break;
        link.truncate(n);
        const QString next = QFile::decodeName(link);
        path = QDir::cleanPath(QDir::isAbsolutePath(next) ? next : QFileInfo(path).path() + u'/' + next);
    }
    return path;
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

thread_local TOutputSet* CurrentSet = nullptr;

// A set keeps at most this many unnamed staging files open; later ones are
// named (and swept after a kill) and closed.
constexpr size_t MaxOpenStages = 128;

// A new file gets the mode the process would give it.
mode_t CreationMode()
{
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
    const QByteArray proc = QStringLiteral("/proc/self/fd/%1").arg(fd).toLatin1();
    if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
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

// The descriptor a name such as /dev/stdout or /proc/self/fd/3 stands for,
// or -1: written through the descriptor itself, a pipe or socket the
// process was given works whoever made it.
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

QString CreateError(const QString& target, int error)
{
    if (error == ENOENT)
        return QStringLiteral("Cannot create file \"%1\": the folder \"%2\" does not exist")
            .arg(target, QFileInfo(target).path());
    if (error == EACCES || error == EPERM || error == EROFS)
        return QStringLiteral("Cannot create file \"%1\": the folder \"%2\" cannot be written to (%3)")
            .arg(target, QFileInfo(target).absolutePath(), KivSystemError(error));
    return QStringLiteral("Cannot create file \"%1\": %2").arg(target, KivSystemError(error));
}

QString ReplaceError(const QString& target, int error)
{
    return QStringLiteral("Cannot replace file \"%1\": %2").arg(target, KivSystemError(error));
}

} // namespace

// ---- TAtomicFile

TAtomicFile::TAtomicFile(const QString& fileName)
{
    if (fileName.isEmpty())
        throw EFCreateError(QStringLiteral("Cannot create a file without a name"));
    FFileName = KivOutputTarget(fileName);
    const QByteArray target = QFile::encodeName(FFileName);
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\": it is a folder").arg(FFileName));
    if (exists && !S_ISREG(st.st_mode)) {
        // a device, FIFO or pipe: written in place; a FIFO nobody reads is
        // refused rather than waited for
        FInPlace = true;
        const int given = InheritedFd(fileName);
        FFd = given >= 0 ? ::fcntl(given, F_DUPFD_CLOEXEC, 0)
                         : ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (FFd < 0) {
            const int error = errno;
            throw EFCreateError(QStringLiteral("Cannot open file \"%1\" for writing: %2")
                                    .arg(FFileName, error == ENXIO ? QStringLiteral("no process reads from it")
                                                                   : KivSystemError(error)));
        }
        if (given < 0)
            ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
    } else {
        const QString folder = QFileInfo(FFileName).path();
        SweepStages(folder);
        const mode_t mode = exists ? (st.st_mode & 07777) : CreationMode();
        FFd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (FFd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // no unnamed files here: a named one, locked while written
            for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
                const QString name = StageName(FFileName);
                FFd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
    FBuffer.reserve(KivOutputBufferSize);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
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
        TOutputSet::TStaged staged{FFileName, FTempName, FFd};
        if (TOutputSet* set = TOutputSet::Current()) {
            // the set puts it in place with the others
            FFd = -1;
            FTempName.clear();
            QIODevice::close();
            FDone = true;
            set->Adopt(std::move(staged));
            return;
        }
        // a missing target gets the unnamed file's name at once; an
        // existing one is replaced through a staging name
        const QByteArray target = QFile::encodeName(FFileName);
        int error = 0;
        if (FTempName.isEmpty() && (error = LinkOpenFile(FFd, FFileName)) != 0) {
            error = NameStage(FFd, FFileName, FTempName);
            if (error == 0 && ::rename(QFile::encodeName(FTempName).constData(), target.constData()) != 0)
                Fail(QStringLiteral("replace"), errno);
            else if (error != 0)
                Fail(QStringLiteral("write"), error);
        } else if (!FTempName.isEmpty() && ::rename(QFile::encodeName(FTempName).constData(), target.constData()) != 0) {
            Fail(QStringLiteral("replace"), errno);
        }
        if (FError == 0)
            FTempName.clear();
    }
    if (FFd >= 0 && ::close(FFd) != 0 && FError == 0 && errno != EINTR)
        Fail(QStringLiteral("write"), errno);
    FFd = -1;
    if (isOpen())
        QIODevice::close();
    if (FError != 0) {
        Cancel();
        throw EWriteError(
            QStringLiteral("Cannot %1 file \"%2\": %3").arg(FFailedOperation, FFileName, KivSystemError(FError)));
    }
    FDone = true;
}

void TAtomicFile::Cancel() noexcept
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FBuffer.clear();
    if (isOpen())
        QIODevice::close();
    if (!FTempName.isEmpty())
        ::unlink(QFile::encodeName(FTempName).constData());
    FTempName.clear();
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

void TOutputSet::Adopt(TStaged staged)
{
    for (TOutputSet* set = this; set; set = set->FOuter)
        for (const TStaged& held : set->FFiles)
            if (held.Target == staged.Target) {
                if (staged.Fd >= 0)
                    ::close(staged.Fd);
                if (!staged.Stage.isEmpty())
                    ::unlink(QFile::encodeName(staged.Stage).constData());
                throw EWriteError(
                    QStringLiteral("Cannot write file \"%1\": the run writes it twice").arg(staged.Target));
            }
    if (FFiles.size() >= MaxOpenStages && staged.Fd >= 0) {
        const int error = staged.Stage.isEmpty() ? NameStage(staged.Fd, staged.Target, staged.Stage) : 0;
        ::close(staged.Fd);
        staged.Fd = -1;
        if (error != 0)
            throw EWriteError(
                QStringLiteral("Cannot write file \"%1\": %2").arg(staged.Target, KivSystemError(error)));
    }
    FFiles.push_back(std::move(staged));
}

void TOutputSet::Drop() noexcept
{
    for (TStaged& staged : FFiles) {
        if (staged.Fd >= 0)
            ::close(staged.Fd);
        if (!staged.Stage.isEmpty())
            ::unlink(QFile::encodeName(staged.Stage).constData());
    }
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
    for (size_t i = 0; i < FFiles.size(); ++i) {
        TStaged& staged = FFiles[i];
        if (::rename(QFile::encodeName(staged.Stage).constData(), QFile::encodeName(staged.Target).constData()) != 0) {
            const int error = errno;
            const QString target = staged.Target;
            FFiles.erase(FFiles.begin(), FFiles.begin() + qsizetype(i));
            Drop();
            throw EWriteError(ReplaceError(target, error));
        }
        staged.Stage.clear();
    }
    Drop();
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
