#include "platform/rtl/RuntimeFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

namespace {

// A folder only this user reaches: ours, no link, mode 0700 (set when it
// is ours with another mode).
bool Private(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 07777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

QByteArray& MadeFolder()
{
    static QByteArray path;
    return path;
}

void RemoveMadeFolder()
{
    if (!MadeFolder().isEmpty())
        ::rmdir(MadeFolder().constData());
}

} // namespace

void KivEnsureRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const uid_t uid = ::geteuid();
    QByteArray user = QByteArray::number(uid);
    if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name)
        user = pw->pw_name;
    const QByteArray temp = QFile::encodeName(QDir::tempPath());
    const QByteArray folder = temp + "/runtime-" + user;
    // made here, or there already: either way checked before it is used
    (void)::mkdir(folder.constData(), 0700);
    if (Private(folder)) {
        qputenv("XDG_RUNTIME_DIR", folder);
        return;
    }
    // that name is taken: a folder of this run's own
    QByteArray own = temp + "/kiv-runtime-XXXXXX";
    if (::mkdtemp(own.data()) == nullptr)
        return;  // Qt then says why, once
    MadeFolder() = own;
    std::atexit(RemoveMadeFolder);
    qputenv("XDG_RUNTIME_DIR", own);
}

} // namespace kiv
