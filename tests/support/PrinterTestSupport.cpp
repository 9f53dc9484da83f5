/*
 * Runs CUPS and poppler client programs and parses what they print, probes the scheduler's local
 * socket, and saves and restores the printer object around each test. CupsSchedulerAbsence runs
 * lpstat, probes the socket when lpstat fails, and caches its verdict per CUPS_SERVER value.
 */
#include "support/PrinterTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kiv;

namespace kivtest {

QString RunProgram(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started gives -1 and an empty text; after a finish, a crash also
    // gives -1, while a normal end passes its own exit code through.
    if (!p.waitForStarted(5000)) {
        if (exitCode)
            *exitCode = -1;
        return QString();
    }
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString ReadText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteText(const QString& file, const QString& text)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(text.toUtf8());
}

namespace {

// The local socket the CUPS clients talk to, or an empty text when they go
// to a scheduler over the network.
QString SchedulerSocket()
{
    // An unset CUPS_SERVER means the default local socket, a value starting with a slash is itself
    // a socket path, and a host name gives an empty text, meaning the scheduler is remote.
    const QString server = qEnvironmentVariable("CUPS_SERVER");
    if (server.isEmpty())
        return QStringLiteral("/run/cups/cups.sock");
    return server.startsWith(u'/') ? server : QString();
}

enum class TListener { None, Busy, Ready };

// Who is at a local socket: no one (missing, or refused), a listener whose
// queue of connections is full, or one that takes a connection.
TListener ListenerAt(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The path and its terminating zero must fit into sun_path, hence >=; a longer path counts as
    // no listener.
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return TListener::None;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return TListener::None;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is saved before close, which may overwrite it. A non-blocking connect to a Unix socket
    // with a full backlog fails with EAGAIN, the busy case; any other error means no listener.
    const int error = errno;
    ::close(fd);
    if (rc == 0)
        return TListener::Ready;
    return error == EAGAIN ? TListener::Busy : TListener::None;
}

QString AskScheduler()
{
    const QDeadlineTimer patience(std::chrono::minutes(1));
    // Only a busy or ready socket where lpstat still failed leads to another round, every 250 ms
    // until the minute is over; a remote scheduler or an empty socket returns its reason at once.
    for (;;) {
        int rc = 0;
        const QString out = RunProgram(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &rc);
        if (rc == 0 && out.contains(QLatin1String("is running")))
            return QString();
        const QString socket = SchedulerSocket();
        if (socket.isEmpty())
            return QStringLiteral("the CUPS scheduler %1 does not answer").arg(qEnvironmentVariable("CUPS_SERVER"));
        if (ListenerAt(socket) == TListener::None)
            return QStringLiteral("no CUPS scheduler listens at %1 (start one: scripts/cups-start.sh)").arg(socket);
        if (patience.hasExpired())
            return QStringLiteral("the CUPS scheduler at %1 took no connection for a minute").arg(socket);
        QThread::msleep(250);
    }
}

} // namespace

QString CupsSchedulerAbsence()
{
    // Asked once for each scheduler the clients are pointed at.
    static QHash<QString, QString> asked;
    const QString server = qEnvironmentVariable("CUPS_SERVER");
    const auto known = asked.constFind(server);
    // The key is the current CUPS_SERVER text, so the minute of waiting is spent at most once per
    // server in a process, and later calls return the stored reason.
    return known != asked.cend() ? *known : *asked.insert(server, AskScheduler());
}

bool CupsSchedulerAnswers() { return CupsSchedulerAbsence().isEmpty(); }

QString Attribute(const QList<QPair<QString, QString>>& attrs, const QString& name)
{
    for (const auto& [key, value] : attrs)
        if (key == name)
            return value;
    return QString();
}

TLpOptions ReadLpOptions(const QString& queue)
{
    TLpOptions result;
    const QString out = RunProgram(QStringLiteral("lpoptions"), {QStringLiteral("-p"), queue, QStringLiteral("-l")});
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon < 0)
            continue;
        // A line such as "PageSize/Media Size: *Letter A4" gives key PageSize, choices Letter and
        // A4, and default Letter; lines without ": " are skipped, and a repeated key keeps its
        // last line.
        const QString key = line.left(colon).section(u'/', 0, 0);
        QStringList choices;
        for (QString c : line.mid(colon + 2).split(u' ', Qt::SkipEmptyParts)) {
            if (c.startsWith(u'*')) {
                c.remove(0, 1);
                result.Defaults.insert(key, c);
            }
            choices << c;
        }
        result.Choices.insert(key, choices);
    }
    return result;
}

std::vector<QSizeF> PdfPageSizes(const QString& file)
{
    std::vector<QSizeF> sizes;
    const QString info = RunProgram(QStringLiteral("pdfinfo"), {file});
    // pdfinfo lists per-page sizes only when given a page range, so the first run learns the page
    // count N and the second asks for pages 1 to N; no Pages line gives an empty list.
    const QRegularExpression pagesRe(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const auto pages = pagesRe.match(info);
    if (!pages.hasMatch())
        return sizes;
    const QString n = pages.captured(1);
    const QString out = RunProgram(QStringLiteral("pdfinfo"),
                                   {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), n, file});
    const QRegularExpression re(QStringLiteral("^Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"),
                                QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return sizes;
}

QString PrinterTestDir()
{
    // One directory per process, made on the first call inside KIV_TEST_TMP or the system
    // temporary path and removed when the static is destroyed at exit; every test in the process
    // shares it.
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        const QString base = qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath());
        QDir().mkpath(base);
        dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("printer-XXXXXX")));
    }
    return dir->path();
}

void PrinterFixture::SetUp()
{
    TPrinter& p = Printer();
    FIndex = p.PrinterIndex();
    FPdfFile = p.OutputFileName(TPrinter::PdfPrinterName());
    KivClearPrinterInfoCache();
}

void PrinterFixture::TearDown()
{
    TPrinter& p = Printer();
    if (p.Printing())
        p.Abort();
    for (const QString& name : FAddedPrinters)
        p.RemoveFilePrinter(name);
    for (const QString& name : p.Printers())
        p.SetPrinter(name, QString(), QString(), nullptr);
    p.SetPrinterIndex(FIndex);
    p.SetOutputFileName(TPrinter::PdfPrinterName(), FPdfFile);
    p.SetJobOptions({});
    p.SetTitle(QString());
    p.SetAuthor(QString());
    p.SetSubject(QString());
    p.OnDeviceReset = nullptr;
    p.OnNotice = nullptr;
    KivClearPrinterInfoCache();
}

void PrinterFixture::Select(const QString& name)
{
    const int index = int(Printer().Printers().indexOf(name));
    ASSERT_GE(index, 0) << name.toStdString();
    Printer().SetPrinterIndex(index);
}

TDeviceMode& PrinterFixture::Mode()
{
    QString device, driver, port;
    TDeviceMode* mode = nullptr;
    Printer().GetPrinter(device, driver, port, mode);
    return *mode;
}

} // namespace kivtest
