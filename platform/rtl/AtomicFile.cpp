#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <QRandomGenerator>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

QString KivSystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool KivSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

void KivRefuseSameFile(const QString& output, const QString& input, const QString& what)
{
    if (KivSameFile(output, input))
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\": it is the %2 being read").arg(output, what));
}

namespace {

// A new file gets the mode the process would give it.
mode_t CreationMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

namespace {

// ".NAME.XXXXXX" beside the target, for mkstemp or a random pick.
QByteArray TempPattern(const QString& target)
{
    return QFile::encodeName(
        QDir(QFileInfo(target).path()).filePath(QStringLiteral(".%1.XXXXXX").arg(QFileInfo(target).fileName())));
}

QString CreateError(const QString& target, int error)
{
    if (error == ENOENT)
        return QStringLiteral("Cannot create file \"%1\": the folder \"%2\" does not exist")
            .arg(target, QFileInfo(target).path());
    return QStringLiteral("Cannot create file \"%1\": %2").arg(target, KivSystemError(error));
}

} // namespace

TAtomicFile::TAtomicFile(const QString& fileName)
{
    if (fileName.isEmpty())
        throw EFCreateError(QStringLiteral("Cannot create a file without a name"));
    // a link is followed: the file it leads to is the one replaced
    const QFileInfo info(fileName);
    FFileName = info.isSymLink() && info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QByteArray target = QFile::encodeName(FFileName);
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\": it is a folder").arg(FFileName));
    if (exists && !S_ISREG(st.st_mode)) {
        // a device or FIFO: written in place; a FIFO nobody reads is refused
        // rather than waited for
        FInPlace = true;
        FFd = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (FFd < 0) {
            const int error = errno;
            throw EFCreateError(QStringLiteral("Cannot open file \"%1\" for writing: %2")
                                    .arg(FFileName, error == ENXIO ? QStringLiteral("no process reads from it")
                                                                   : KivSystemError(error)));
        }
        ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
    } else {
        const mode_t mode = exists ? (st.st_mode & 07777) : CreationMode();
        const QByteArray dir = QFile::encodeName(QFileInfo(FFileName).path());
        FFd = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (FFd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // no unnamed files here: a named one, removed on failure
            QByteArray pattern = TempPattern(FFileName);
            FFd = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (FFd >= 0)
                FTempName = QFile::decodeName(pattern);
        }
        if (FFd < 0)
            throw EFCreateError(CreateError(FFileName, errno));
        ::fchmod(FFd, mode);
    }
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TAtomicFile::~TAtomicFile() { Cancel(); }

void TAtomicFile::Fail(const QString& operation, int error)
{
    if (FError == 0) {
        FError = error;
        FFailedOperation = operation;
    }
}

qint64 TAtomicFile::writeData(const char* data, qint64 length)
{
    if (FFd < 0 || FError != 0)
        return -1;
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::write(FFd, data + done, size_t(length - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(QStringLiteral("write"), errno);
            setErrorString(KivSystemError(FError));
            return -1;
        }
        done += n;
    }
    return done;
}

void TAtomicFile::Commit()
{
    if (FDone)
        throw EWriteError(QStringLiteral("Cannot write file \"%1\": it was already closed").arg(FFileName));
    if (FError == 0 && !FInPlace && ::fsync(FFd) != 0)
        Fail(QStringLiteral("write"), errno);
    if (FError == 0 && !FInPlace && FTempName.isEmpty()) {
        // the unnamed file gets a name beside the target
        const QByteArray proc = QStringLiteral("/proc/self/fd/%1").arg(FFd).toLatin1();
        for (int attempt = 0; attempt < 100 && FTempName.isEmpty() && FError == 0; ++attempt) {
            QByteArray pattern = TempPattern(FFileName);
            for (qsizetype i = pattern.size() - 6; i < pattern.size(); ++i)
                pattern[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::global()->bounded(36)];
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, pattern.constData(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(FFd, "", AT_FDCWD, pattern.constData(), AT_EMPTY_PATH) == 0)
                FTempName = QFile::decodeName(pattern);
            else if (errno != EEXIST)
                Fail(QStringLiteral("write"), errno);
        }
    }
    if (::close(FFd) != 0 && FError == 0 && errno != EINTR)
        Fail(QStringLiteral("write"), errno);
    FFd = -1;
    if (isOpen())
        QIODevice::close();
    if (FError == 0 && !FInPlace &&
        ::rename(QFile::encodeName(FTempName).constData(), QFile::encodeName(FFileName).constData()) != 0)
        Fail(QStringLiteral("replace"), errno);
    if (FError != 0) {
        Cancel();
        throw EWriteError(
            QStringLiteral("Cannot %1 file \"%2\": %3").arg(FFailedOperation, FFileName, KivSystemError(FError)));
    }
    FTempName.clear();
    FDone = true;
}

void TAtomicFile::Cancel() noexcept
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    if (isOpen())
        QIODevice::close();
    if (!FTempName.isEmpty())
        ::unlink(QFile::encodeName(FTempName).constData());
    FTempName.clear();
    FDone = true;
}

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

} // namespace kiv

namespace kiv {

TStagedFile::TStagedFile(const QString& target) : FTarget(QFileInfo(target).absoluteFilePath())
{
    QByteArray pattern = TempPattern(FTarget);
    for (qsizetype i = pattern.size() - 6; i < pattern.size(); ++i)
        pattern[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::global()->bounded(36)];
    FStage = QFile::decodeName(pattern) + QLatin1String(".part");
}

TStagedFile::~TStagedFile()
{
    if (!FStage.isEmpty())
        ::unlink(QFile::encodeName(FStage).constData());
}

void TStagedFile::Commit()
{
    const QByteArray stage = QFile::encodeName(FStage);
    struct stat st {};
    if (::stat(stage.constData(), &st) != 0)
        throw EWriteError(QStringLiteral("Cannot write file \"%1\": nothing was written").arg(FTarget));
    struct stat target {};
    if (::stat(QFile::encodeName(FTarget).constData(), &target) == 0 && !S_ISREG(target.st_mode)) {
        // a device or FIFO is written in place
        QFile in(FStage);
        if (!in.open(QIODevice::ReadOnly))
            throw EReadError(QStringLiteral("Cannot read file \"%1\": %2").arg(FStage, in.errorString()));
        KivWriteFileAtomic(FTarget, in.readAll());
        return;
    }
    if (::rename(stage.constData(), QFile::encodeName(FTarget).constData()) != 0)
        throw EWriteError(QStringLiteral("Cannot replace file \"%1\": %2").arg(FTarget, KivSystemError(errno)));
    FStage.clear();
}

} // namespace kiv
