#include "output/KivUtil.h"

#include "output/KivFile.h"
#include "platform/vcl/Printers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <climits>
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

void KivFilePrint(const QString& fileName) { KivFilePrint(fileName, 1, INT32_MAX, 0); }

void KivFilePrint(const QString& fileName, int startPage, int endPage, int copies)
{
    TKivKivFile file;
    file.LoadFromFile(fileName);
    TKivPrinter printer;
    printer.SetCopies(copies);
    printer.LoadPages(file, startPage, std::min(endPage, file.PageCount()));
    if (!printer.ExceptionText().isEmpty())
        throw EPrinter(printer.ExceptionText());
}

} // namespace kiv
