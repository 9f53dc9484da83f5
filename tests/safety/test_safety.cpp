// Files are written whole or not at all, keeping what a replaced file had;
// special files and the process's descriptors are written in place, never
// replaced; links are followed by the system; outputs that are inputs are
// refused; the engine refuses calls from a thread other than the
// application's.
#include "output/KivOut.h"
#include "output/KivUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Threads.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace kiv;

namespace {

QByteArray Read(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct stat Stat(const QString& name)
{
    struct stat st {};
    ::lstat(QFile::encodeName(name).constData(), &st);
    return st;
}

struct TempFolder {
    QTemporaryDir Dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("safety-XXXXXX"))};
    QString Path(const QString& name) const { return Dir.filePath(name); }
};

} // namespace

TEST(AtomicFile, CommitReplacesAndAnUnfinishedWriteLeavesTheEarlierFile)
{
    TempFolder t;
    const QString target = t.Path(QStringLiteral("out.kiv"));
    WriteFile(target, "earlier good file");
    ::chmod(QFile::encodeName(target).constData(), 0640);
    {
        // written, then dropped: an exception before Commit
        TAtomicFileStream s(target);
        s.WriteBuffer("half a new", 10);
        EXPECT_EQ(Entries(t.Dir.path()), QStringList{QStringLiteral("out.kiv")});
    }
    EXPECT_EQ(Read(target), QByteArray("earlier good file"));
    EXPECT_EQ(Entries(t.Dir.path()), QStringList{QStringLiteral("out.kiv")});

    KivWriteFileAtomic(target, "the new file");
    EXPECT_EQ(Read(target), QByteArray("the new file"));
    EXPECT_EQ(Entries(t.Dir.path()), QStringList{QStringLiteral("out.kiv")});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode is kept
}

TEST(AtomicFile, ALinkIsFollowedAndTheFileBehindItReplaced)
{
    TempFolder t;
    const QString real = t.Path(QStringLiteral("real.kiv"));
    const QString link = t.Path(QStringLiteral("link.kiv"));
    WriteFile(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    KivWriteFileAtomic(link, "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(real), QByteArray("new"));
}

TEST(AtomicFile, SpecialFilesAreWrittenInPlaceNeverReplaced)
{
    TempFolder t;
    // a device
    KivWriteFileAtomic(QStringLiteral("/dev/null"), "nothing");
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // a FIFO with a reader gets the bytes and stays a FIFO
    const QString fifo = t.Path(QStringLiteral("pipe.kiv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray got;
    std::thread reader([&] { got = Read(fifo); });
    // the reader has opened the FIFO once the writer's open succeeds
    for (int i = 0; i < 500; ++i) {
        try {
            KivWriteFileAtomic(fifo, "through the pipe");
            break;
        } catch (const EFCreateError&) {
            ::usleep(10000);
        }
    }
    reader.join();
    EXPECT_EQ(got, QByteArray("through the pipe"));
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // a FIFO nobody reads is refused at once, with the reason
    try {
        KivWriteFileAtomic(fifo, "nobody reads");
        ADD_FAILURE() << "a FIFO without a reader was written";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.Message().contains(fifo)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QLatin1String("no process reads from it"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Entries(t.Dir.path()), QStringList{QStringLiteral("pipe.kiv")});
}

TEST(AtomicFile, ErrorsNameTheFileTheOperationAndTheReason)
{
    TempFolder t;
    struct Case {
        QString target;
        QString says;
    };
    ASSERT_TRUE(QDir().mkpath(t.Path(QStringLiteral("folder"))));
    for (const Case& c : {Case{t.Path(QStringLiteral("folder")), QStringLiteral("it is a folder")},
                          Case{t.Path(QStringLiteral("missing/out.kiv")), QStringLiteral("does not exist")}}) {
        SCOPED_TRACE(c.target.toStdString());
        try {
            KivWriteFileAtomic(c.target, "x");
            ADD_FAILURE() << "written";
        } catch (const EFCreateError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"%1\"").arg(c.target)))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.says)) << e.Message().toStdString();
        }
    }
}

TEST(AtomicFile, AnOutputThatIsAnInputIsRefused)
{
    TempFolder t;
    const QString db = t.Path(QStringLiteral("data.db"));
    WriteFile(db, "database");
    const QString other = t.Path(QStringLiteral("hard.db"));
    ASSERT_EQ(::link(QFile::encodeName(db).constData(), QFile::encodeName(other).constData()), 0);
    EXPECT_TRUE(KivSameFile(db, other));
    EXPECT_TRUE(KivSameFile(db, t.Path(QStringLiteral("./data.db"))));
    EXPECT_FALSE(KivSameFile(db, t.Path(QStringLiteral("new.kiv"))));
    EXPECT_THROW(KivRefuseSameFile(other, db, QStringLiteral("database")), EFCreateError);
    EXPECT_EQ(Read(db), QByteArray("database"));
}

TEST(AtomicFile, AFormFileIsSavedBesideAndRenamedIntoPlace)
{
    TempFolder t;
    const QString name = t.Path(QStringLiteral("form.kfm"));
    WriteFile(name, "object Old: TForm\nend\n");
    const ino_t before = QFileInfo(name).exists() ? [&] {
        struct stat st {};
        ::stat(QFile::encodeName(name).constData(), &st);
        return st.st_ino;
    }() : 0;
    auto form = new TForm(nullptr);
    form->SetName(QStringLiteral("NewForm"));
    SaveFormFile(name, form);
    form->Free();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_NE(st.st_ino, before);  // a new file took the old one's place
    EXPECT_TRUE(Read(name).startsWith("object NewForm: TForm"));
    EXPECT_EQ(Entries(t.Dir.path()), QStringList{QStringLiteral("form.kfm")});
}

TEST(OneThread, RecordingAndPrintingRefuseOtherThreads)
{
    TempFolder t;
    const QString fileName = t.Path(QStringLiteral("thread.kiv"));
    struct Case {
        const char* entry;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"TKivOutput::BeginDoc",
         [&] {
             TKivOutput job;
             job.SetDestination(kdKivFile);
             job.SetFileName(fileName);
             job.BeginDoc();
         }},
        {"KivFilePrint", [&] { KivFilePrint(fileName); }},
        {"KivFileView", [&] { KivFileView(fileName); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        QString message;
        std::thread worker([&] {
            try {
                c.call();
            } catch (const EInvalidOperation& e) {
                message = e.Message();
            } catch (const Exception& e) {
                message = QStringLiteral("other error: ") + e.Message();
            }
        });
        worker.join();
        EXPECT_TRUE(message.startsWith(QLatin1String(c.entry))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("processes"))) << message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(fileName));
    // on the application's thread the same job records
    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.SetFileName(fileName);
    job.BeginDoc();
    job.KivCanvas().Textout(10, 10, QStringLiteral("main thread"));
    job.EndDoc();
    EXPECT_TRUE(QFile::exists(fileName));
}

TEST(FormText, AHandlerNameThatIsNoIdentifierIsNeverWritten)
{
    TempFolder t;
    const QString name = t.Path(QStringLiteral("form.kfm"));
    auto form = new TForm(nullptr);
    form->SetName(QStringLiteral("Host"));
    auto button = new TButton(form);
    button->SetName(QStringLiteral("Go"));
    button->SetParent(form);
    button->OnClick.SetHandlerName(QStringLiteral("GoClick"));
    SaveFormFile(name, form);
    const QByteArray good = Read(name);
    ASSERT_TRUE(good.contains("OnClick = GoClick"));

    // a name with a line break and "end" would add an object to the text
    button->OnClick.SetHandlerName(QStringLiteral("GoClick\n  end\n  object Evil: TButton"));
    try {
        SaveFormFile(name, form);
        ADD_FAILURE() << "the name was written";
    } catch (const EWriteError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("OnClick"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Read(name), good);
    EXPECT_EQ(Entries(t.Dir.path()), QStringList{QStringLiteral("form.kfm")});
    form->Free();
}

// The outputs of a run are put in place all or none, however many there are
// (more than a set keeps open) and whether a set is inside another.
TEST(OutputSet, OutputsArePutInPlaceAllOrNone)
{
    TempFolder t;
    constexpr int Count = 132;  // more than a set keeps open
    auto name = [&](int i) { return t.Path(QStringLiteral("page-%1.png").arg(i)); };
    for (int i = 0; i < Count; ++i)
        WriteFile(name(i), "old");
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails);
        try {
            TOutputSet outer;
            {
                TOutputSet inner;
                for (int i = 0; i < Count / 2; ++i)
                    KivWriteFileAtomic(name(i), "new");
                inner.Commit();
            }
            for (int i = Count / 2; i < Count; ++i) {
                // a file finished but not in place can be read
                KivWriteFileAtomic(name(i), "new");
                EXPECT_EQ(Read(TOutputSet::ReadableName(name(i))), QByteArray("new"));
                EXPECT_EQ(Read(name(i)), QByteArray("old"));
            }
            if (fails)
                KivWriteFileAtomic(name(0), "twice");
            outer.Commit();
        } catch (const EWriteError& e) {
            EXPECT_TRUE(fails) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(name(0))) << e.Message().toStdString();
        }
        for (int i = 0; i < Count; ++i)
            ASSERT_EQ(Read(name(i)), fails ? QByteArray("old") : QByteArray("new")) << i;
        EXPECT_EQ(Entries(t.Dir.path()).size(), Count);
    }
}

TEST(AtomicFile, AReplacedFileKeepsItsAttributesAndEveryName)
{
    TempFolder t;
    const QString target = t.Path(QStringLiteral("out.kiv"));
    const QByteArray native = QFile::encodeName(target);

    // extended attributes go with the file, where the file system has them
    WriteFile(target, "old");
    const bool attributes = ::setxattr(native.constData(), "user.kiv.note", "kept", 4, 0) == 0;
    KivWriteFileAtomic(target, "new");
    EXPECT_EQ(Read(target), QByteArray("new"));
    char value[16] = {};
    if (attributes) {
        EXPECT_EQ(::getxattr(native.constData(), "user.kiv.note", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }

    // a file with another name: both names show the new content
    const QString other = t.Path(QStringLiteral("other-name.kiv"));
    ASSERT_EQ(::link(native.constData(), QFile::encodeName(other).constData()), 0);
    const ino_t inode = Stat(target).st_ino;
    KivWriteFileAtomic(target, "the longer newest content");
    KivWriteFileAtomic(other, "short");
    EXPECT_EQ(Read(target), QByteArray("short"));
    EXPECT_EQ(Read(other), QByteArray("short"));
    EXPECT_EQ(Stat(target).st_ino, inode);
    EXPECT_EQ(Stat(target).st_nlink, 2u);
    EXPECT_EQ(Entries(t.Dir.path()), (QStringList{QStringLiteral("other-name.kiv"), QStringLiteral("out.kiv")}));
}

TEST(AtomicFile, ALinkLoopIsRefusedAndLeftAsItWas)
{
    TempFolder t;
    const QString self = t.Path(QStringLiteral("self.kiv"));
    const QString a = t.Path(QStringLiteral("a.kiv"));
    const QString b = t.Path(QStringLiteral("b.kiv"));
    ASSERT_EQ(::symlink("self.kiv", QFile::encodeName(self).constData()), 0);
    ASSERT_EQ(::symlink("b.kiv", QFile::encodeName(a).constData()), 0);
    ASSERT_EQ(::symlink("a.kiv", QFile::encodeName(b).constData()), 0);
    for (const QString& name : {self, a}) {
        SCOPED_TRACE(name.toStdString());
        try {
            KivWriteFileAtomic(name, "x");
            ADD_FAILURE() << "written";
        } catch (const EFCreateError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("Too many levels of symbolic links"))) << e.Message().toStdString();
        }
    }
    EXPECT_TRUE(S_ISLNK(Stat(self).st_mode));
    EXPECT_TRUE(S_ISLNK(Stat(a).st_mode));
    EXPECT_EQ(Entries(t.Dir.path()), (QStringList{QStringLiteral("a.kiv"), QStringLiteral("b.kiv"), QStringLiteral("self.kiv")}));
}

// A dangling link: the file it names is made through it, and goes again when
// the writer is dropped.
TEST(AtomicFile, ADanglingLinkMakesTheFileItNamesOnlyWhenCommitted)
{
    TempFolder t;
    const QString real = t.Path(QStringLiteral("real.kiv"));
    const QString link = t.Path(QStringLiteral("link.kiv"));
    ASSERT_TRUE(QFile::link(real, link));
    {
        TAtomicFileStream dropped(link);
        dropped.WriteBuffer("half", 4);
    }
    EXPECT_EQ(Entries(t.Dir.path()), QStringList{QStringLiteral("link.kiv")});
    KivWriteFileAtomic(link, "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(real), QByteArray("new"));
}

// A writer killed through a dangling link leaves nothing behind the link: the
// file it names appears only with the finished content.
TEST(AtomicFile, AWriterKilledThroughADanglingLinkLeavesNoFile)
{
    TempFolder t;
    const QString link = t.Path(QStringLiteral("link.kiv"));
    ASSERT_TRUE(QFile::link(t.Path(QStringLiteral("real.kiv")), link));
    int opened[2];
    ASSERT_EQ(::pipe2(opened, O_CLOEXEC), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // the writer opens, writes and waits to be killed
        try {
            TAtomicFileStream s(link);
            s.WriteBuffer("half", 4);
            (void)!::write(opened[1], "o", 1);
            for (;;)
                ::pause();
        } catch (...) {
        }
        ::_exit(3);
    }
    ::close(opened[1]);
    char ready = 0;
    const bool wasOpened = ::read(opened[0], &ready, 1) == 1;
    ::close(opened[0]);
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(wasOpened) << "the writer could not open the link";
    EXPECT_EQ(Entries(t.Dir.path()).join(u'|').toStdString(), "link.kiv");
}

// Writers racing on one target leave that target, whole, and nothing else:
// each replaces the file the name leads to as it finishes. 8 and 16 writers,
// on one processor (a writer stopped between any two steps) and on all.
TEST(AtomicFile, WritersRacingOnOneTargetLeaveOnlyThatTargetWhole)
{
    TempFolder t;
    const QString target = t.Path(QStringLiteral("t.kiv"));
    cpu_set_t all, one;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    constexpr int Rounds = 50;
    for (const int count : {8, 16})
        for (const bool oneProcessor : {true, false}) {
            SCOPED_TRACE(std::to_string(count) + (oneProcessor ? " writers on one processor" : " writers on all"));
            std::vector<QByteArray> contents;
            for (int i = 0; i < count; ++i)
                contents.push_back(QByteArray(1000 + i, char('a' + i)));
            // the writers' threads take the processors of the one that makes them
            ASSERT_EQ(::sched_setaffinity(0, sizeof(cpu_set_t), oneProcessor ? &one : &all), 0);
            for (int round = 0; round < Rounds && !HasFailure(); ++round) {
                WriteFile(target, "old");
                std::atomic<int> ready{0}, failed{0};
                std::vector<std::thread> writers;
                for (int i = 0; i < count; ++i)
                    writers.emplace_back([&, i] {
                        ++ready;
                        while (ready < count)
                            std::this_thread::yield();
                        try {
                            KivWriteFileAtomic(target, contents[size_t(i)]);
                        } catch (const Exception&) {
                            ++failed;
                        }
                    });
                for (std::thread& w : writers)
                    w.join();
                EXPECT_EQ(failed, 0) << "round " << round;
                EXPECT_EQ(Entries(t.Dir.path()).join(u'|').toStdString(), "t.kiv") << "round " << round;
                EXPECT_NE(std::find(contents.begin(), contents.end(), Read(target)), contents.end()) << "round " << round;
            }
        }
    ::sched_setaffinity(0, sizeof all, &all);
}

// A new file gets what creating it in its folder gives, as the shell's '>'
// does: the creation mask, or where the folder has a default ACL, that ACL
// (which the system applies instead of the mask).
TEST(AtomicFile, ANewFileGetsWhatItsFolderGivesNewFiles)
{
    TempFolder t;
    const QString plain = t.Path(QStringLiteral("plain"));
    const QString shared = t.Path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(plain));
    ASSERT_TRUE(QDir().mkpath(shared));
    if (QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-d"), QStringLiteral("-m"),
                                                       QStringLiteral("u:daemon:rw-"), shared}) != 0)
        GTEST_SKIP() << "setfacl cannot give the folder a default ACL (package acl, a file system with ACLs)";
    const auto acl = [](const QString& name) {
        char value[256];
        const ssize_t n = ::getxattr(QFile::encodeName(name).constData(), "system.posix_acl_access", value, sizeof value);
        return n > 0 ? QByteArray(value, qsizetype(n)) : QByteArray();
    };
    const mode_t mask = ::umask(022);
    for (const QString& folder : {plain, shared})
        for (const mode_t creation : {mode_t(022), mode_t(077)}) {
            SCOPED_TRACE((folder + QStringLiteral(" umask 0%1").arg(creation, 0, 8)).toStdString());
            ::umask(creation);
            const QString made = QDir(folder).filePath(QStringLiteral("made"));
            const QString written = QDir(folder).filePath(QStringLiteral("written.kiv"));
            const int fd = ::open(QFile::encodeName(made).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            ASSERT_GE(fd, 0);
            ::close(fd);
            KivWriteFileAtomic(written, "new");
            EXPECT_EQ(Stat(written).st_mode & 07777, Stat(made).st_mode & 07777);
            EXPECT_EQ(acl(written), acl(made));
            EXPECT_EQ(acl(made).isEmpty(), folder == plain);
            ::unlink(QFile::encodeName(made).constData());
            ::unlink(QFile::encodeName(written).constData());
        }
    ::umask(mask);
}

// /dev/fd/N and /proc/self/fd/N are the process's descriptor: bytes go at its
// offset (appended where it appends), even when the file it refers to is a
// regular one, or gone from its folder.
TEST(AtomicFile, ADescriptorNameIsWrittenThroughTheDescriptor)
{
    TempFolder t;
    const QString file = t.Path(QStringLiteral("c.kiv"));
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        for (const bool deleted : {false, true}) {
            SCOPED_TRACE(std::string(prefix) + (deleted ? " deleted" : ""));
            WriteFile(file, "head ");
            const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            if (deleted)
                ::unlink(QFile::encodeName(file).constData());
            KivWriteFileAtomic(QString::fromLatin1(prefix) + QString::number(fd), "tail");
            EXPECT_EQ(::write(fd, " more", 5), 5);
            EXPECT_EQ(Read(QStringLiteral("/proc/self/fd/%1").arg(fd)), QByteArray("head tail more"));
            ::close(fd);
            EXPECT_EQ(Entries(t.Dir.path()), deleted ? QStringList() : QStringList{QStringLiteral("c.kiv")});
            ::unlink(QFile::encodeName(file).constData());
        }
    }
}

// The mode of a new file comes from the process's creation mask, which
// stays as it is: a file another thread creates meanwhile gets its own mode.
TEST(AtomicFile, NewFilesLeaveTheCreationMaskOfOtherThreadsAlone)
{
    TempFolder t;
    const mode_t mask = ::umask(022);
    std::atomic<bool> done{false};
    std::atomic<int> created{0}, wrong{0};
    std::thread other([&] {
        const QByteArray name = QFile::encodeName(t.Path(QStringLiteral("other")));
        while (!done) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0644)
                ++wrong;
            if (fd >= 0)
                ::close(fd);
            ::unlink(name.constData());
            ++created;
        }
    });
    const QString name = t.Path(QStringLiteral("new.kiv"));
    for (int i = 0; i < 100 && wrong == 0; ++i) {
        KivWriteFileAtomic(name, "new");
        EXPECT_EQ(Stat(name).st_mode & 0777, 0644u);
        ::unlink(QFile::encodeName(name).constData());
    }
    done = true;
    other.join();
    ::umask(mask);
    EXPECT_GT(created, 0);
    EXPECT_EQ(wrong, 0) << "files of another thread made with the mode 0666";
}
