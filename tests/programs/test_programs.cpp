// Every program as a user meets it: --help exits 0 and names every option,
// --version names the program and the library's version, bad arguments
// exit 2 and failures exit 1, each with one line on stderr, before any
// output and without leaving a file behind or touching an earlier one.
#include "output/KivUtil.h"
#include "platform/rtl/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace kiv;

namespace {

// exitCode stays -1 when the program did not start or did not exit normally. errLines drops empty
// lines, so the "one line" checks count only lines with text.
struct Result {
    int exitCode = -1;
    QString out;
    QStringList errLines;
};

// Looks in ../apps/ and then ../examples/ beside the test binary. Otherwise it returns the bare
// name and leaves the lookup to QProcess.
QString Program(const QString& name)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& folder : {QStringLiteral("../apps/"), QStringLiteral("../examples/")})
        if (QFile::exists(bin.filePath(folder + name)))
            return bin.filePath(folder + name);
    return name;
}

Result RunProgram(const QString& program, const QStringList& args, const QString& cwd)
{
    // Static, so one runtime folder serves every run in this process and is removed when the
    // process ends.
    static QTemporaryDir runtime;
    // The permissions are set to owner-only on every call. A runtime folder with other permissions
    // can make Qt print a warning to stderr, which would break the one-line checks.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(Program(program), args);
    Result r;
    // A program that cannot be started gives a Result with exitCode -1 and no output.
    if (!p.waitForStarted(-1))
        return r;
    // There is no time limit; both streams are read in full only after the exit.
    p.waitForFinished(-1);
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.errLines = QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Names and contents of the files in Dir, hidden ones included.
QMap<QString, QByteArray> Snapshot(const QString& dir)
{
    // Maps each name in the folder to its bytes. Folders, and files that cannot be opened, are
    // recorded as "<dir>". Only the top level is read, so the contents of subfolders are not
    // compared.
    QMap<QString, QByteArray> files;
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile f(info.filePath());
        files[info.fileName()] = info.isFile() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<dir>");
    }
    return files;
}

// One program's expectations, shared by the --help, --version, bad-argument and failure tests. An
// empty argument list means running with no arguments at all.
struct Row {
    const char* program;
    // Each entry only has to appear somewhere in the --help output, as a substring.
    QStringList options;                 // every option --help must name
    QList<QStringList> badArguments;     // each exits 2
    QList<QStringList> failures;         // each exits 1 (run in a folder with earlier outputs)
};

// @ stands for the test's folder.
QStringList In(const QString& dir, QStringList args)
{
    // Replaces every '@' inside each argument, so "@/sample.kiv" becomes the folder path plus
    // "/sample.kiv". An empty string stays empty, which the empty-output cases rely on.
    for (QString& a : args)
        a.replace(u'@', dir);
    return args;
}

class Programs : public ::testing::Test {
protected:
    // Runs before every test in a new folder, so no test sees another test's files.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // earlier good outputs that no failed run may touch, and inputs
        const Result demo = RunProgram(QStringLiteral("kivdemo"), {QStringLiteral("--out"), FDir.path()}, FDir.path());
        ASSERT_EQ(demo.exitCode, 0) << demo.errLines.join(u'\n').toStdString();
        // Makes sales.db and sales.kiv. sales.kiv is the earlier output that failing runs must
        // leave as it is.
        const Result sales = RunProgram(QStringLiteral("salesreport"),
                                 In(FDir.path(), {"--database", "@/sales.db", "--make-database", "60", "--out", "@/sales.kiv"}),
                                 FDir.path());
        ASSERT_EQ(sales.exitCode, 0) << sales.errLines.join(u'\n').toStdString();
        QFile junk(FDir.filePath(QStringLiteral("junk.kfm")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // A property with no value, so reading this form fails.
        junk.write("object Broken: TForm\n  Width = \n");
        junk.close();
        QFile notDb(FDir.filePath(QStringLiteral("notes.db")));
        ASSERT_TRUE(notDb.open(QIODevice::WriteOnly));
        // Plain text that is used where a database, a page file or an output is expected.
        notDb.write("this is not a database\n");
        notDb.close();
        // A folder with the name of page 2's picture, so that rendering into the folder fails on
        // that page.
        ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("sample-2.png")));
    }
    // Created under KIV_TEST_TMP when that is set, or else under the system temporary folder. The
    // XXXXXX becomes a unique name, and the folder is removed with the fixture.
    QTemporaryDir FDir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("programs-XXXXXX"))};
};

const QList<Row>& Rows()
{
    // Built once, on the first call. For example, kiv run with {} (no arguments) must exit 2,
    // while "render @/missing.kiv --out @/r" must exit 1. kivbench has no failure cases.
    static const QList<Row> rows = {
        {"kiv",
         {"print", "render", "--printer", "--copies", "--pages", "--output", "--out", "--zoom", "--dpi", "--version"},
         {{}, {"frobnicate", "@/sample.kiv"}, {"render", "@/sample.kiv"}, {"render", "@/sample.kiv", "--out", "@/r", "--zoom", "abc"},
          {"print", "@/sample.kiv", "--copies", "0"}, {"print", "@/sample.kiv", "--pages", "7-9"},
          {"print", "@/sample.kiv", "--printer", "KivReporter PDF", "--output", "@/sample.kiv"},
          {"render", "@/sample.kiv", "--out", "@/r", "--out", "@/s"}, {"print", "@/sample.kiv", "--copies", "1", "--copies", "2"},
          {"print", "@/sample.kiv", "--printer", "KivReporter PDF", "--output", ""}},
         {{"render", "@/missing.kiv", "--out", "@/r"}, {"print", "@/notes.db", "--printer", "KivReporter PDF", "--output", "@/sample.pdf"},
          // page 2's picture cannot be written (a folder has its name): page 1's is not written either
          {"render", "@/sample.kiv", "--out", "@"},
          {"render", "@/sample.kiv", "--out", "@/big/r", "--dpi", "2400", "--zoom", "1000"}}},
        {"kivview", {"FILE.kiv", "--version"}, {{}, {"--frobnicate"}, {"@/a.kiv", "@/b.kiv"}}, {{"@/missing.kiv"}, {"@/notes.db"}}},
        {"kivdemo", {"--out", "--version"}, {{"--frobnicate"}, {"extra"}, {"--out", ""}, {"--out", "@/a", "--out", "@/b"}},
         {{"--out", "@/notes.db"}}},
        {"salesreport",
         {"--database", "--make-database", "--form", "--out", "--pdf", "--rtf", "SalesReport", "SalesPage", "Orders", "PageOfGetData"},
         {{"--frobnicate"}, {"--make-database", "x"}, {"--rtf", "@/a.rtf", "--pdf", "@/a.pdf"},
          {"--database", "@/sales.db", "--out", "@/sales.db"}, {"--out", "@/a.kiv", "--out", "@/b.kiv"}, {"--out", ""},
          {"--database", "@/sales.db", "--out", "@/x.kiv", "--rtf", "@/y.rtf"},
          {"--database", "@/sales.db", "--out", "@/x.kiv", "--pdf", "@/x.kiv"}},
         {{"--database", "@/missing.db", "--out", "@/sales.kiv"}, {"--database", "@/notes.db", "--out", "@/sales.kiv"},
          {"--database", "@/sales.db", "--form", "@/junk.kfm", "--out", "@/sales.kiv"},
          {"--database", "@/new.db", "--make-database", "5", "--form", "@/junk.kfm", "--out", "@/x.kiv"}}},
        {"kivform",
         {"--report", "--database", "--out", "--pdf", "--rtf", "--view", "TZeqReport", "TSQLiteDataSet", "PageOfGetData"},
         {{}, {"--frobnicate", "@/junk.kfm"}, {"@/a.kfm", "@/b.kfm"}, {"@/junk.kfm", "--rtf", "@/a.rtf", "--pdf", "@/a.pdf"},
          {"@/junk.kfm", "--out", "@/junk.kfm"}, {"@/junk.kfm", "--out", "@/x.kiv", "--pdf", "@/x.kiv"},
          {"@/junk.kfm", "--report", "A", "--report", "B"}},
         {{"@/junk.kfm", "--out", "@/sales.kiv"}, {"@/missing.kfm", "--out", "@/sales.kiv"}}},
        {"firstreport", {"--database", "--out", "--pdf", "--view", "--save-form"},
         {{"--frobnicate"}, {"--database", "@/sales.db", "--out", "@/sales.db"},
          {"--database", "@/sales.db", "--out", "@/x.kiv", "--save-form", "@/x.kiv"}},
         {{"--database", "@/notes.db", "--out", "@/sales.kiv"},
          // the PDF cannot be written: the page file stays as it was
          {"--database", "@/sales.db", "--out", "@/sales.kiv", "--pdf", "@/nofolder/x.pdf"}}},
        {"firstform", {"--form", "--database", "--out", "--pdf", "--view", "OrdersReport", "PageOfGetData"},
         {{"--frobnicate"}, {"--database", "@/sales.db", "--out", "@/sales.db"},
          {"--database", "@/sales.db", "--out", "@/x.kiv", "--pdf", "@/./x.kiv"}},
         {{"--form", "@/junk.kfm", "--database", "@/sales.db", "--out", "@/sales.kiv"},
          {"--database", "@/notes.db", "--out", "@/sales.kiv"},
          {"--form", "@/nosuch.kfm", "--database", "@/new-form.db", "--out", "@/x.kiv"}}},
        {"kivdesign", {"FILE", "--save-as", "--database", "--version"},
         {{"--save-as", "@/out.kfm"}, {"--frobnicate"}, {"@/a.kfm", "@/b.kfm"},
          {"@/junk.kfm", "--save-as", "@/a.kfm", "--save-as", "@/b.kfm"}, {"@/junk.kfm", "--save-as", ""}},
         {{"@/missing.kfm", "--save-as", "@/out.kfm"}, {"@/junk.kfm", "--save-as", "@/out.kfm"}}},
        {"kivbench", {"--rows", "--cpus"},
         {{"--rows", "abc"}, {"--rows", "10,-3"}, {"--frobnicate"}, {"--cpus", "a"}, {"--cpus", "100000"}},
         {}},
    };
    return rows;
}

} // namespace

// Every program's --help must exit 0 with nothing on stderr, and its stdout must name every option
// in the program's row and mention its exit status.
TEST_F(Programs, HelpExitsZeroAndNamesEveryOption)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.program);
        const Result r = RunProgram(QString::fromLatin1(row.program), {QStringLiteral("--help")}, FDir.path());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.errLines.isEmpty()) << r.errLines.join(u'\n').toStdString();
        for (const QString& option : row.options)
            EXPECT_TRUE(r.out.contains(option)) << option.toStdString();
        // Either capitalisation is accepted.
        EXPECT_TRUE(r.out.contains(QLatin1String("Exit status")) || r.out.contains(QLatin1String("exit status")));
    }
}

TEST_F(Programs, VersionNamesTheLibraryVersion)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.program);
        const Result r = RunProgram(QString::fromLatin1(row.program), {QStringLiteral("--version")}, FDir.path());
        EXPECT_EQ(r.exitCode, 0);
        // The whole trimmed stdout must equal "<program> <version>", so any further line fails the
        // check.
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("%1 %2").arg(QLatin1String(row.program), KivReporterVersion()));
    }
}

TEST_F(Programs, BadArgumentsExitTwoWithOneLineAndNoOutput)
{
    for (const Row& row : Rows())
        for (const QStringList& args : row.badArguments) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(row.program), args.join(u' ')).toStdString());
            // The snapshot before and after proves that a rejected run neither made nor changed a
            // file, compared byte by byte at the top level.
            const auto before = Snapshot(FDir.path());
            const Result r = RunProgram(QString::fromLatin1(row.program), In(FDir.path(), args), FDir.path());
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
            // Bad arguments must also print nothing to stdout.
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_EQ(Snapshot(FDir.path()), before);
        }
}

TEST_F(Programs, FailuresExitOneWithOneLineAndKeepEarlierFiles)
{
    // Failures may print to stdout; only the single stderr line and the unchanged folder are
    // checked.
    for (const Row& row : Rows())
        for (const QStringList& args : row.failures) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(row.program), args.join(u' ')).toStdString());
            const auto before = Snapshot(FDir.path());
            const Result r = RunProgram(QString::fromLatin1(row.program), In(FDir.path(), args), FDir.path());
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
            EXPECT_EQ(Snapshot(FDir.path()), before);
        }
}

// Reports run in parallel as processes: each gives the same pages, and
// processes that write one target leave one whole file behind.
TEST_F(Programs, ParallelProcessesGiveIdenticalOutputsAndWholeFiles)
{
    const QString db = FDir.filePath(QStringLiteral("sales.db"));
    // 2 × 6 = 12 processes: six write own-0 to own-5, and six all write shared.kiv.
    constexpr int Count = 6;
    std::vector<std::unique_ptr<QProcess>> runs;
    // All processes are started before any is waited for, so they run at the same time.
    for (int i = 0; i < 2 * Count; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        // the first half write a file each, the second half all the same one
        const QString out = i < Count ? FDir.filePath(QStringLiteral("own-%1.kiv").arg(i)) : FDir.filePath(QStringLiteral("shared.kiv"));
        p->start(Program(QStringLiteral("firstreport")), {QStringLiteral("--database"), db, QStringLiteral("--out"), out});
        runs.push_back(std::move(p));
    }
    for (auto& p : runs) {
        // Waits without a time limit.
        ASSERT_TRUE(p->waitForFinished(-1));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    QFile first(FDir.filePath(QStringLiteral("own-0.kiv")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // own-0.kiv is the reference; it must exist and hold data.
    const QByteArray expected = first.readAll();
    ASSERT_FALSE(expected.isEmpty());
    // i runs from 1 to Count. Values below Count compare own-1 to own-5, and i == Count compares
    // shared.kiv, so a torn shared file shows as a mismatch.
    for (int i = 1; i <= Count; ++i) {
        QFile f(i < Count ? FDir.filePath(QStringLiteral("own-%1.kiv").arg(i)) : FDir.filePath(QStringLiteral("shared.kiv")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        EXPECT_EQ(f.readAll(), expected) << f.fileName().toStdString();
    }
    // no stage or temporary file is left
    for (const QString& name : QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
}

// Every program's outputs through a symbolic link and into a pipe through
// /dev/stdout: the link stays a link and the file behind it is written; the
// pipe gets the file; nothing else appears in the folder.
TEST_F(Programs, OutputsFollowLinksAndGoIntoPipes)
{
    struct Case {
        const char* program;
        QStringList args;  // % stands for the output
        bool pipe;         // the output may be /dev/stdout
    };
    // kivdemo picks its own file names, so for it the link is placed at demo/sample.kiv instead of
    // being passed as an argument.
    const Case cases[] = {
        {"salesreport", {"--database", "@/sales.db", "--out", "%"}, true},
        {"salesreport", {"--database", "@/sales.db", "--rtf", "%"}, true},
        {"salesreport", {"--database", "@/sales.db", "--out", "@/o1.kiv", "--pdf", "%"}, true},
        {"firstreport", {"--database", "@/sales.db", "--out", "%"}, true},
        {"firstreport", {"--database", "@/sales.db", "--out", "@/o2.kiv", "--save-form", "%"}, true},
        {"firstform", {"--database", "@/sales.db", "--out", "%"}, true},
        {"kiv", {"print", "@/sales.kiv", "--printer", "KivReporter PDF", "--output", "%"}, true},
        {"kivdemo", {"--out", "@/demo"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.program), c.args.join(u' ')).toStdString());
        const QString real = FDir.filePath(QStringLiteral("real.out"));
        // Both paths are removed before each case, so every case starts with a new link to a real
        // file that holds only "old".
        const QString link = c.pipe ? FDir.filePath(QStringLiteral("link.out")) : FDir.filePath(QStringLiteral("demo/sample.kiv"));
        QDir(FDir.path()).mkpath(QStringLiteral("demo"));
        QFile::remove(real);
        QFile::remove(link);
        QFile old(real);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Makes link a symbolic link that points to real.
        ASSERT_TRUE(QFile::link(real, link));
        QStringList args = In(FDir.path(), c.args);
        // '%' is replaced inside each argument by the link's path.
        args.replaceInStrings(QStringLiteral("%"), link);
        Result r = RunProgram(QString::fromLatin1(c.program), args, FDir.path());
        EXPECT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
        // The link must still be a link, not replaced by a file renamed over it.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // Measured through real, the file behind the link. Its 3 bytes of "old" have to grow past
        // 100, which shows it was written through the link.
        const qint64 size = old.size();
        old.close();
        EXPECT_GT(size, 100);
        // no staging file is left
        for (const QString& dir : {FDir.path(), FDir.filePath(QStringLiteral("demo"))})
            EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty());
        if (!c.pipe)
            continue;
        args = In(FDir.path(), c.args);
        // Writing to /dev/stdout sends the output into the QProcess pipe.
        args.replaceInStrings(QStringLiteral("%"), QStringLiteral("/dev/stdout"));
        r = RunProgram(QString::fromLatin1(c.program), args, FDir.path());
        EXPECT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
        // out holds the bytes decoded as UTF-8, so its length in characters need not equal the
        // byte count; only more than half the file's size is required.
        EXPECT_GT(r.out.size(), size / 2);
        // Removed so the outputs of this case do not stay for the next one.
        QFile::remove(FDir.filePath(QStringLiteral("o1.kiv")));
        QFile::remove(FDir.filePath(QStringLiteral("o2.kiv")));
    }
}

// A staging file whose writer was killed goes at the next run into its
// folder; one whose writer still runs stays.
TEST_F(Programs, AStagingFileOfAKilledWriterGoesAtTheNextRun)
{
    QProcess gone;
    // Runs a process that exits at once, to get the pid of a writer that no longer runs.
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(-1));
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(-1));
    // The staging names take the form ".<target>.<pid>-<tag>.kivpart". The dead one carries the
    // finished pid; the live one carries this test's pid, which is running while the program
    // checks.
    const QString dead = FDir.filePath(QStringLiteral(".sales.kiv.%1-abc123.kivpart").arg(deadPid));
    const QString alive = FDir.filePath(QStringLiteral(".sales.kiv.%1-def456.kivpart").arg(QCoreApplication::applicationPid()));
    for (const QString& name : {dead, alive}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a page file");
    }
    // Writing sales.kiv into the same folder is what makes the program clear out staging files for
    // that target.
    const Result r = RunProgram(QStringLiteral("salesreport"), In(FDir.path(), {"--database", "@/sales.db", "--out", "@/sales.kiv"}),
                                FDir.path());
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(alive));
}

// --help and --version answer without a display: nothing asks for one.
TEST_F(Programs, HelpAndVersionNeedNoDisplay)
{
    const std::pair<const char*, const char*> cases[] = {
        {"kivview", "--help"}, {"kivview", "--version"}, {"kivdesign", "--help"}, {"kivdesign", "--version"}};
    for (const auto& [program, option] : cases) {
        SCOPED_TRACE(std::string(program) + " " + option);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With every display variable removed, a program that asks for a display fails before it
        // can answer.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.start(Program(QString::fromLatin1(program)), {QString::fromLatin1(option)});
        // Unlike RunProgram, this waits at most 60 s, so a program stuck waiting for a display
        // fails the test instead of hanging it.
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // --help must at least mention --version, and --version must name the program.
        EXPECT_TRUE(out.contains(std::string(option) == "--help" ? QStringLiteral("--version")
                                                                 : QString::fromLatin1(program)))
            << out.toStdString();
    }
}

// One cause, one wording, in every program that can meet it: a missing form
// file, a missing database, a folder given as a database, a missing page
// file and a folder given as one.
TEST_F(Programs, EveryProgramTellsACauseInTheSameWords)
{
    // Folders that have the names of a database and of a page file.
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("folder.db")));
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("folder.kiv")));
    // KIV_FIXTURES is a string literal known when compiling, so the pieces join into a single
    // path.
    const QString form = QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm");
    struct Cause {
        const char* Says;  // @ stands for the test's folder
        QList<std::pair<const char*, QStringList>> Runs;
    } causes[] = {
        {"Cannot open form file \"@/missing.kfm\": no such file",
         {{"salesreport", {"--database", "@/sales.db", "--form", "@/missing.kfm", "--out", "@/x.kiv"}},
          {"kivform", {"@/missing.kfm", "--database", "@/sales.db", "--out", "@/x.kiv"}},
          {"firstform", {"--form", "@/missing.kfm", "--database", "@/sales.db", "--out", "@/x.kiv"}},
          {"kivdesign", {"@/missing.kfm", "--save-as", "@/x.kfm"}}}},
        {"Cannot open database \"@/missing.db\": no such file",
         {{"salesreport", {"--database", "@/missing.db", "--out", "@/x.kiv"}},
          {"kivform", {form, "--database", "@/missing.db", "--out", "@/x.kiv"}},
          {"kivdesign", {form, "--database", "@/missing.db", "--save-as", "@/x.kfm"}}}},
        {"Cannot open database \"@/folder.db\": it is a folder",
         {{"salesreport", {"--database", "@/folder.db", "--out", "@/x.kiv"}},
          {"kivform", {form, "--database", "@/folder.db", "--out", "@/x.kiv"}},
          {"firstform", {"--database", "@/folder.db", "--out", "@/x.kiv"}},
          {"firstreport", {"--database", "@/folder.db", "--out", "@/x.kiv"}},
          {"kivdesign", {form, "--database", "@/folder.db", "--save-as", "@/x.kfm"}}}},
        {"Cannot open page file \"@/missing.kiv\": no such file",
         {{"kiv", {"render", "@/missing.kiv", "--out", "@/r"}},
          {"kiv", {"print", "@/missing.kiv", "--printer", "KivReporter PDF", "--output", "@/x.pdf"}},
          {"kivview", {"@/missing.kiv"}}}},
        {"Cannot open page file \"@/folder.kiv\": it is a folder",
         {{"kiv", {"render", "@/folder.kiv", "--out", "@/r"}}, {"kivview", {"@/folder.kiv"}}}},
    };
    for (const Cause& cause : causes) {
        // '@' in the expected wording is replaced by the folder path, as the arguments are.
        const QString says = QString::fromLatin1(cause.Says).replace(u'@', FDir.path());
        for (const auto& [program, args] : cause.Runs) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(program), args.join(u' ')).toStdString());
            const auto before = Snapshot(FDir.path());
            const Result r = RunProgram(QString::fromLatin1(program), In(FDir.path(), args), FDir.path());
            // the designer checks its --database before it starts, as an argument
            const bool argument = QLatin1String(program) == QLatin1String("kivdesign") && args.contains(QStringLiteral("--database"));
            EXPECT_EQ(r.exitCode, argument ? 2 : 1);
            ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
            // The whole line must be exactly "<program>: <wording>", so the same cause reads the
            // same in every program.
            EXPECT_EQ(r.errLines.front(), QStringLiteral("%1: %2").arg(QLatin1String(program), says));
            EXPECT_EQ(Snapshot(FDir.path()), before);
        }
    }
}

// kivdemo lists each page's sheet as the page lies on it, from its paper
// code (or its own size), not the size a fresh setup holds.
TEST_F(Programs, KivdemoListsEachPagesOwnSize)
{
    const Result r = RunProgram(QStringLiteral("kivdemo"), {QStringLiteral("--out"), FDir.path()}, FDir.path());
    ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    // Captures the page number, the orientation, the paper code, and the width and length in
    // inches.
    static const QRegularExpression page(
        QStringLiteral("page (\\d+): (portrait|landscape), paper (\\d+), ([\\d.]+) x ([\\d.]+) in"));
    int pages = 0;
    for (auto m = page.globalMatch(r.out); m.hasNext();) {
        const auto match = m.next();
        ++pages;
        double width = 0, length = 0;
        // The orientation is passed as 2 for landscape and 1 for portrait. KivPaperSizeInch must
        // know the paper code and fills width and length for it.
        ASSERT_TRUE(KivPaperSizeInch(match.captured(2) == QLatin1String("landscape") ? 2 : 1, match.captured(3).toInt(), width,
                                     length))
            << match.captured(0).toStdString();
        // Compared as text with two decimals, so a width of 8.5 must be listed as "8.50".
        EXPECT_EQ(match.captured(4), QString::number(width, 'f', 2)) << match.captured(0).toStdString();
        EXPECT_EQ(match.captured(5), QString::number(length, 'f', 2)) << match.captured(0).toStdString();
    }
    // The demo file must list exactly three pages.
    EXPECT_EQ(pages, 3) << r.out.toStdString();
}
