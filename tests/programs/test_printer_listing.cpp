// Programs that print on the PDF-file printer, or do not print, never ask
// CUPS for its list of queues: each program runs against a scheduler of the
// test's own that records the operations it is asked for.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int CupsGetPrinters = 0x4002;

// Answers every IPP request with "not found" and keeps its operation.
class TFakeScheduler {
public:
    // Creates a Unix socket at the given path, binds and listens on it, then starts the serving
    // thread. Ok is false when bind or listen fails, and the test asserts it before running any
    // program. The thread starts either way.
    explicit TFakeScheduler(const QString& socketPath) : FPath(socketPath)
    {
        FListen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(FPath);
        // The copy stops at one byte short of sun_path, so the zero-filled addr keeps a
        // terminating zero. A longer path is cut, and bind then uses the shorter name.
        std::memcpy(addr.sun_path, path.constData(), size_t(std::min<qsizetype>(path.size(), sizeof addr.sun_path - 1)));
        Ok = ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(FListen, 16) == 0;
        FThread = std::thread([this] { Serve(); });
    }
    // Setting FStop ends Serve within its 50 ms poll, and any open Answer within its 2 s poll. The
    // thread is joined before the listening socket is closed, so it never polls a closed
    // descriptor.
    ~TFakeScheduler()
    {
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    // Returns a copy taken under the lock, because the serving thread may still be appending.
    std::vector<int> Operations()
    {
        std::lock_guard guard(FLock);
        return FOperations;
    }
    // The test calls this before each run, so the recorded operations belong to that run alone.
    void Clear()
    {
        std::lock_guard guard(FLock);
        FOperations.clear();
    }
    bool Ok = false;

private:
    // The 50 ms poll timeout makes an idle loop see FStop quickly. Connections are answered one at
    // a time on this thread, so a second client waits in the listen backlog of 16 until the first
    // one closes.
    void Serve()
    {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd >= 0)
                Answer(fd);
        }
    }
    // One connection: requests until the client closes it.
    void Answer(int fd)
    {
        // Collects bytes across reads, since one read can hold part of a request or several
        // requests.
        QByteArray in;
        char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // The connection ends on stop, on a poll error, or after 2 s without data.
            if (FStop || ::poll(&p, 1, 2000) <= 0)
                break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A read of 0 means the client closed the connection.
            if (n <= 0)
                break;
            in.append(buffer, n);
            // Handles every complete request now buffered before reading again.
            for (;;) {
                const qsizetype head = in.indexOf("\r\n\r\n");
                if (head < 0)
                    break;
                // Lowercased so that the Content-Length header matches whatever its case.
                const QByteArray headers = in.left(head).toLower();
                const qsizetype at = headers.indexOf("content-length:");
                // Takes the text after the 15 characters of "content-length:" up to the next CR.
                // For example, "content-length: 120\r" gives " 120", which trims to 120. Without
                // the header the body counts as empty.
                const int length = at < 0 ? 0 : headers.mid(at + 15, headers.indexOf('\r', at) - at - 15).trimmed().toInt();
                // Waits for more data until the headers, the blank line (head + 4) and the whole
                // body are buffered.
                if (in.size() < head + 4 + length)
                    break;
                const QByteArray body = in.mid(head + 4, length);
                // Drops the handled request, so the next one starts at offset 0.
                in.remove(0, head + 4 + length);
                // IPP puts the version in bytes 0-1 and the operation id in bytes 2-3. Bodies
                // shorter than 8 bytes are answered but not recorded.
                if (body.size() >= 8) {
                    std::lock_guard guard(FLock);
                    FOperations.push_back((uint8_t(body[2]) << 8) | uint8_t(body[3]));
                }
                // version 2.0, client-error-not-found, the request's id, end of attributes
                QByteArray ipp("\x02\x00\x04\x06", 4);
                // Echoes the request id from bytes 4-7, so the client can match the reply to its
                // request. Zeros are sent when the body is too short to hold one.
                ipp += body.size() >= 8 ? body.mid(4, 4) : QByteArray(4, '\0');
                // The size is passed explicitly because the literal holds zero bytes, and a plain
                // char* would end at the first of them. The literal is split after escapes like
                // \x12 so the following letters are not read as more hex digits.
                ipp += QByteArray("\x01\x47\x00\x12" "attributes-charset" "\x00\x05" "utf-8"
                                  "\x48\x00\x1b" "attributes-natural-language" "\x00\x02" "en" "\x03",
                                  1 + 3 + 18 + 2 + 5 + 3 + 27 + 2 + 2 + 1);
                // The IPP status travels inside an HTTP 200. Content-Length lets the client read
                // exactly this reply and keep the connection open for its next request.
                const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                                         QByteArray::number(ipp.size()) + "\r\n\r\n" + ipp;
                // A failed write ends the connection.
                if (::write(fd, reply.constData(), size_t(reply.size())) < 0)
                    break;
            }
        }
        ::close(fd);
    }

    QString FPath;
    // The listening socket, or -1 when none was opened.
    int FListen = -1;
    // Written by the destructor and read by the serving thread on every loop, hence atomic.
    std::atomic<bool> FStop{false};
    // Guards FOperations between the serving thread and the test thread.
    std::mutex FLock;
    std::vector<int> FOperations;
    std::thread FThread;
};

// Looks for the program in ../apps/ and then ../examples/ beside the test binary. Otherwise it
// returns the bare name and leaves the lookup to QProcess.
QString Program(const QString& name)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& folder : {QStringLiteral("../apps/"), QStringLiteral("../examples/")})
        if (QFile::exists(bin.filePath(folder + name)))
            return bin.filePath(folder + name);
    return name;
}

// Runs one program against the fake scheduler and returns its exit code, or -1 when it did not
// exit normally.
int RunUnder(const QString& cups, const QString& cwd, const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // CUPS clients read CUPS_SERVER, so a socket path here sends every request to the fake
    // scheduler.
    env.insert(QStringLiteral("CUPS_SERVER"), cups);
    // PRINTER and LPDEST are removed so that no default queue comes from the environment.
    env.remove(QStringLiteral("PRINTER"));
    env.remove(QStringLiteral("LPDEST"));
    env.insert(QStringLiteral("HOME"), cwd);  // no lpoptions of the user's
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(Program(program), args);
    // Waits without a time limit, so a program that hangs also hangs the test.
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(PrinterListing, RunsOnThePdfPrinterOrWithoutPrintingNeverListTheQueues)
{
    QTemporaryDir dir;
    // The socket lives in the temporary folder; outputs given as relative paths land there too,
    // because RunUnder sets it as the working directory.
    const QString cups = dir.filePath(QStringLiteral("cups.sock"));
    TFakeScheduler scheduler(cups);
    ASSERT_TRUE(scheduler.Ok);
    const QString d = dir.path();
    // Makes s.db and setup.kiv for the cases below. The requests of this run are cleared before
    // the first case.
    ASSERT_EQ(RunUnder(cups, d, QStringLiteral("salesreport"),
                  {QStringLiteral("--make-database"), QStringLiteral("3"), QStringLiteral("--database"),
                   QStringLiteral("s.db"), QStringLiteral("--out"), QStringLiteral("setup.kiv")}),
              0);
    struct Case {
        const char* what;
        QString program;
        QStringList args;
    };
    const Case cases[] = {
        {"a run to a page file", QStringLiteral("salesreport"),
         {QStringLiteral("--database"), QStringLiteral("s.db"), QStringLiteral("--out"), QStringLiteral("a.kiv")}},
        {"a run printed on the PDF-file printer", QStringLiteral("salesreport"),
         {QStringLiteral("--database"), QStringLiteral("s.db"), QStringLiteral("--out"), QStringLiteral("b.kiv"),
          QStringLiteral("--pdf"), QStringLiteral("b.pdf")}},
        {"a page file printed on the PDF-file printer", QStringLiteral("kiv"),
         {QStringLiteral("print"), QStringLiteral("setup.kiv"), QStringLiteral("--printer"),
          QStringLiteral("KivReporter PDF"), QStringLiteral("--output"), QStringLiteral("c.pdf")}},
        {"a page file rendered", QStringLiteral("kiv"),
         {QStringLiteral("render"), QStringLiteral("setup.kiv"), QStringLiteral("--out"), QStringLiteral("png")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first so that each case is counted alone.
        scheduler.Clear();
        EXPECT_EQ(RunUnder(cups, d, c.program, c.args), 0);
        const std::vector<int> ops = scheduler.Operations();
        // On failure, the total number of requests heard is printed as well.
        EXPECT_EQ(std::count(ops.begin(), ops.end(), CupsGetPrinters), 0) << ops.size() << " requests";
    }
    // The two PDFs show that the print cases did print, so a zero count above is not the result of
    // a run that never got that far.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("b.pdf"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("c.pdf"))));
    // the scheduler does hear a listing: a queue that is not the default is looked for
    scheduler.Clear();
    // Naming a queue that is not the default makes the program look it up; the run is expected to
    // exit 2.
    EXPECT_EQ(RunUnder(cups, d, QStringLiteral("kiv"),
                  {QStringLiteral("print"), QStringLiteral("setup.kiv"), QStringLiteral("--printer"),
                   QStringLiteral("NoSuchQueue")}),
              2);
    const std::vector<int> ops = scheduler.Operations();
    // At least one listing here shows that the scheduler is reached at all, which gives the zero
    // counts above their meaning.
    EXPECT_GE(std::count(ops.begin(), ops.end(), CupsGetPrinters), 1);
}
