#include "output/KivUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstring>

namespace kiv {

QString KivGetTempFile(const QString& prefix)
{
    // an unusable $TMPDIR gives an empty path, which must not become "/"
    const QString dir = QDir::tempPath();
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        throw EFCreateError(QStringLiteral("Cannot create a temporary file: the temporary directory \"%1\" does not exist")
                                .arg(qEnvironmentVariable("TMPDIR")));
    QTemporaryFile file(dir + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX.tmp"));
    file.setAutoRemove(false);
    // QTemporaryFile creates the file exclusively with owner-only permissions
    if (!file.open())
        throw EFCreateError(
            QStringLiteral("Cannot create a temporary file in \"%1\". %2").arg(dir, file.errorString()));
    const QString name = file.fileName();
    file.close();
    return name;
}

bool KivIsPCharEqual(const void* a, const void* b, int n)
{
    if (n <= 0)
        return true;
    return std::memcmp(a, b, size_t(n)) == 0;
}

} // namespace kiv
