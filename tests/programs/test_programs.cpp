// Every program as a user meets it: --help exits 0 and names every option,
// --version names the program and the library's version, bad arguments
// exit 2 and failures exit 1, each with one line on stderr, before any
// output and without leaving a file behind or touching an earlier one.
#include "platform/rtl/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace kiv;

namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QStringList errLines;
};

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
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(Program(program), args);
    Result r;
    if (!p.waitForStarted(-1))
        return r;
    p.waitForFinished(-1);
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.errLines = QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Names and contents of the files in Dir, hidden ones included.
QMap<QString, QByteArray> Snapshot(const QString& dir)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile f(info.filePath());
        files[info.fileName()] = info.isFile() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<dir>");
    }
    return files;
}

struct Row {
    const char* program;
    QStringList options;                 // every option --help must name
    QList<QStringList> badArguments;     // each exits 2
    QList<QStringList> failures;         // each exits 1 (run in a folder with earlier outputs)
};

// @ stands for the test's folder.
QStringList In(const QString& dir, QStringList args)
{
    for (QString& a : args)
        a.replace(u'@', dir);
    return args;
}

class Programs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // earlier good outputs that no failed run may touch, and inputs
        const Result demo = RunProgram(QStringLiteral("kivdemo"), {QStringLiteral("--out"), FDir.path()}, FDir.path());
        ASSERT_EQ(demo.exitCode, 0) << demo.errLines.join(u'\n').toStdString();
        const Result sales = RunProgram(QStringLiteral("salesreport"),
                                 In(FDir.path(), {"--database", "@/sales.db", "--make-database", "60", "--out", "@/sales.kiv"}),
                                 FDir.path());
        ASSERT_EQ(sales.exitCode, 0) << sales.errLines.join(u'\n').toStdString();
        QFile junk(FDir.filePath(QStringLiteral("junk.kfm")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("object Broken: TForm\n  Width = \n");
        junk.close();
        QFile notDb(FDir.filePath(QStringLiteral("notes.db")));
        ASSERT_TRUE(notDb.open(QIODevice::WriteOnly));
        notDb.write("this is not a database\n");
        notDb.close();
    }
    QTemporaryDir FDir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("programs-XXXXXX"))};
};

const QList<Row>& Rows()
{
    static const QList<Row> rows = {
        {"kiv",
         {"print", "render", "--printer", "--copies", "--pages", "--output", "--out", "--zoom", "--dpi", "--version"},
         {{}, {"frobnicate", "@/sample.kiv"}, {"render", "@/sample.kiv"}, {"render", "@/sample.kiv", "--out", "@/r", "--zoom", "abc"},
          {"print", "@/sample.kiv", "--copies", "0"}, {"print", "@/sample.kiv", "--pages", "7-9"},
          {"print", "@/sample.kiv", "--printer", "KivReporter PDF", "--output", "@/sample.kiv"}},
         {{"render", "@/missing.kiv", "--out", "@/r"}, {"print", "@/notes.db", "--printer", "KivReporter PDF", "--output", "@/sample.pdf"}}},
        {"kivview", {"FILE.kiv", "--version"}, {{}, {"--frobnicate"}, {"@/a.kiv", "@/b.kiv"}}, {{"@/missing.kiv"}, {"@/notes.db"}}},
        {"kivdemo", {"--out", "--version"}, {{"--frobnicate"}, {"extra"}}, {{"--out", "@/notes.db"}}},
        {"salesreport",
         {"--database", "--make-database", "--form", "--out", "--pdf", "--rtf", "SalesReport", "SalesPage", "Orders", "PageOfGetData"},
         {{"--frobnicate"}, {"--make-database", "x"}, {"--rtf", "@/a.rtf", "--pdf", "@/a.pdf"},
          {"--database", "@/sales.db", "--out", "@/sales.db"}},
         {{"--database", "@/missing.db", "--out", "@/sales.kiv"}, {"--database", "@/notes.db", "--out", "@/sales.kiv"},
          {"--database", "@/sales.db", "--form", "@/junk.kfm", "--out", "@/sales.kiv"}}},
        {"kivform",
         {"--report", "--database", "--out", "--pdf", "--rtf", "--view", "TZeqReport", "TSQLiteDataSet", "PageOfGetData"},
         {{}, {"--frobnicate", "@/junk.kfm"}, {"@/a.kfm", "@/b.kfm"}, {"@/junk.kfm", "--rtf", "@/a.rtf", "--pdf", "@/a.pdf"},
          {"@/junk.kfm", "--out", "@/junk.kfm"}},
         {{"@/junk.kfm", "--out", "@/sales.kiv"}, {"@/missing.kfm", "--out", "@/sales.kiv"}}},
        {"firstreport", {"--database", "--out", "--pdf", "--view", "--save-form"},
         {{"--frobnicate"}, {"--database", "@/sales.db", "--out", "@/sales.db"}},
         {{"--database", "@/notes.db", "--out", "@/sales.kiv"}}},
        {"firstform", {"--form", "--database", "--out", "--pdf", "--view", "OrdersReport", "PageOfGetData"},
         {{"--frobnicate"}, {"--database", "@/sales.db", "--out", "@/sales.db"}},
         {{"--form", "@/junk.kfm", "--database", "@/sales.db", "--out", "@/sales.kiv"},
          {"--database", "@/notes.db", "--out", "@/sales.kiv"}}},
        {"kivdesign", {"FILE", "--save-as", "--database", "--version"},
         {{"--save-as", "@/out.kfm"}, {"--frobnicate"}, {"@/a.kfm", "@/b.kfm"}},
         {{"@/missing.kfm", "--save-as", "@/out.kfm"}, {"@/junk.kfm", "--save-as", "@/out.kfm"}}},
        {"kivbench", {"--rows"}, {{"--rows", "abc"}, {"--rows", "10,-3"}, {"--frobnicate"}}, {}},
    };
    return rows;
}

} // namespace

TEST_F(Programs, HelpExitsZeroAndNamesEveryOption)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.program);
        const Result r = RunProgram(QString::fromLatin1(row.program), {QStringLiteral("--help")}, FDir.path());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.errLines.isEmpty()) << r.errLines.join(u'\n').toStdString();
        for (const QString& option : row.options)
            EXPECT_TRUE(r.out.contains(option)) << option.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String("Exit status")) || r.out.contains(QLatin1String("exit status")));
    }
}

TEST_F(Programs, VersionNamesTheLibraryVersion)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.program);
        const Result r = RunProgram(QString::fromLatin1(row.program), {QStringLiteral("--version")}, FDir.path());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("%1 %2").arg(QLatin1String(row.program), KivReporterVersion()));
    }
}

TEST_F(Programs, BadArgumentsExitTwoWithOneLineAndNoOutput)
{
    for (const Row& row : Rows())
        for (const QStringList& args : row.badArguments) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(row.program), args.join(u' ')).toStdString());
            const auto before = Snapshot(FDir.path());
            const Result r = RunProgram(QString::fromLatin1(row.program), In(FDir.path(), args), FDir.path());
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_EQ(Snapshot(FDir.path()), before);
        }
}

TEST_F(Programs, FailuresExitOneWithOneLineAndKeepEarlierFiles)
{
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
    constexpr int Count = 6;
    std::vector<std::unique_ptr<QProcess>> runs;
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
        ASSERT_TRUE(p->waitForFinished(-1));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    QFile first(FDir.filePath(QStringLiteral("own-0.kiv")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray expected = first.readAll();
    ASSERT_FALSE(expected.isEmpty());
    for (int i = 1; i <= Count; ++i) {
        QFile f(i < Count ? FDir.filePath(QStringLiteral("own-%1.kiv").arg(i)) : FDir.filePath(QStringLiteral("shared.kiv")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        EXPECT_EQ(f.readAll(), expected) << f.fileName().toStdString();
    }
    // no stage or temporary file is left
    for (const QString& name : QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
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
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.start(Program(QString::fromLatin1(program)), {QString::fromLatin1(option)});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(out.contains(std::string(option) == "--help" ? QStringLiteral("--version")
                                                                 : QString::fromLatin1(program)))
            << out.toStdString();
    }
}
