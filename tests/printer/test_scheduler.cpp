// The tests' own check for a CUPS scheduler, pointed at sockets of its own:
// a scheduler that is busy (it takes no connection for a while) is waited
// for; one that is not there, or a socket no one listens at, is told at once
// with the reason.
#include "support/PrinterTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace kivtest;

namespace {

// A socket bound at Path; listening, with room for one waiting connection,
// when asked.
int BoundSocket(const QString& path, bool listening)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(), std::min(size_t(name.size()), sizeof address.sun_path - 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    if (listening)
        EXPECT_EQ(::listen(fd, 0), 0) << std::strerror(errno);
    return fd;
}

// A scheduler whose queue of connections is full: it takes none until
// Busy has passed, then takes every one.
class TBusyScheduler {
public:
    TBusyScheduler(const QString& path, std::chrono::milliseconds busy) : FListener(BoundSocket(path, true))
    {
        // Fills the queue of waiting connections.
        sockaddr_un address{};
        socklen_t length = sizeof address;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        for (;;) {
            const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (::connect(client, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
                ::close(client);
                break;
            }
            FWaiting.push_back(client);
        }
        FTaker = std::thread([this, busy] {
            std::this_thread::sleep_for(busy);
            while (!FStop) {
                pollfd p{FListener, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0)
                    ::close(::accept(FListener, nullptr, nullptr));
            }
        });
    }
    ~TBusyScheduler()
    {
        FStop = true;
        FTaker.join();
        for (int fd : FWaiting)
            ::close(fd);
        ::close(FListener);
    }

private:
    int FListener;
    std::vector<int> FWaiting;
    std::atomic<bool> FStop{false};
    std::thread FTaker;
};

// Points the CUPS clients at a socket while alive.
class TSchedulerAt {
public:
    explicit TSchedulerAt(const QString& path) : FOld(qgetenv("CUPS_SERVER")), FHad(qEnvironmentVariableIsSet("CUPS_SERVER"))
    {
        qputenv("CUPS_SERVER", path.toLocal8Bit());
    }
    ~TSchedulerAt()
    {
        if (FHad)
            qputenv("CUPS_SERVER", FOld);
        else
            qunsetenv("CUPS_SERVER");
    }

private:
    QByteArray FOld;
    bool FHad;
};

} // namespace

TEST(CupsSchedulerCheck, ABusySchedulerIsWaitedForAndAMissingOneIsToldAtOnce)
{
    // (A socket's path has room for 107 bytes only: a short folder.)
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kivcups-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    {
        SCOPED_TRACE("busy for two seconds");
        const QString path = dir.filePath(QStringLiteral("busy.sock"));
        TBusyScheduler scheduler(path, std::chrono::seconds(2));
        TSchedulerAt at(path);
        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(CupsSchedulerAnswers()) << CupsSchedulerAbsence().toStdString();
        EXPECT_GE(took.elapsed(), 1500);
    }
    const struct {
        const char* what;
        const char* socket;
        bool bound;
    } absent[] = {{"no socket", "none.sock", false}, {"a socket no one listens at", "stale.sock", true}};
    for (const auto& c : absent) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QLatin1String(c.socket));
        const int fd = c.bound ? BoundSocket(path, false) : -1;
        TSchedulerAt at(path);
        QElapsedTimer took;
        took.start();
        const QString absence = CupsSchedulerAbsence();
        EXPECT_LT(took.elapsed(), 10000);
        EXPECT_TRUE(absence.contains(path)) << absence.toStdString();
        if (fd >= 0)
            ::close(fd);
    }
}
