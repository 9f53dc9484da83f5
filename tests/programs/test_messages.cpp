// What the programs say about damaged page files and a missing display: the
// file and the page are named, a folder is called one, and kivview answers
// with one line and exit 1 where it has no display or a page cannot be
// played. "-" as an output is standard output.
#include "support/PrinterTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString App(const QString& name) { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/") + name); }

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        const auto demo = kivtest::RunHeadless(App(QStringLiteral("kivdemo")), {QStringLiteral("--out"), FDir.path()});
        ASSERT_EQ(demo.exitCode, 0) << demo.errLines.join(u'\n').toStdString();
        QFile f(FDir.filePath(QStringLiteral("sample.kiv")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        FSample = f.readAll();
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString file = FDir.filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    }
    QTemporaryDir FDir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("messages-XXXXXX"))};
    QByteArray FSample;
};

} // namespace

// Page files with a few bytes changed: every one that fails says which file
// and which page.
TEST_F(Messages, EveryDamagedPageFileNamesTheFileAndThePage)
{
    QRandomGenerator random(41);
    int failed = 0;
    for (int i = 0; i < 30; ++i) {
        QByteArray bytes = FSample;
        for (int k = 0; k < 6; ++k)
            bytes[qsizetype(100 + random.bounded(int(bytes.size()) - 100))] = char(random.bounded(256));
        const QString name = QStringLiteral("damaged-%1.kiv").arg(i);
        const QString file = Write(name, bytes);
        const auto r = kivtest::RunHeadless(App(QStringLiteral("kiv")),
                                            {QStringLiteral("render"), file, QStringLiteral("--out"), FDir.filePath(QStringLiteral("r"))});
        if (r.exitCode == 0)
            continue;
        ++failed;
        EXPECT_EQ(r.exitCode, 1);
        for (const QString& line : r.errLines) {
            EXPECT_TRUE(line.contains(name)) << line.toStdString();
            EXPECT_TRUE(line.contains(QLatin1String("page"))) << line.toStdString();
        }
    }
    EXPECT_GT(failed, 0);
}

// Without a display, or with one that cannot be reached, kivview says so
// in one line and exits 1; without a window (offscreen) it plays every page
// and fails on a file whose last page is cut.
TEST_F(Messages, KivviewAnswersWithOneLineWithoutADisplayOrOnACutFile)
{
    const QString sample = FDir.filePath(QStringLiteral("sample.kiv"));
    const QString cut = Write(QStringLiteral("cut.kiv"), FSample.left(FSample.size() - 40));
    struct Case {
        const char* Name;
        QString File;
        const char* Display;  // null: no DISPLAY; "offscreen": QT_QPA_PLATFORM=offscreen
        int Exit;
        const char* Says;
    } cases[] = {
        {"no display", sample, nullptr, 1, "no display"},
        {"a display nobody answers", sample, ":1999", 1, "cannot open the display :1999"},
        {"offscreen", sample, "offscreen", 0, nullptr},
        {"offscreen, the last page cut", cut, "offscreen", 1, "page 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (c.Display && QLatin1String(c.Display) == QLatin1String("offscreen"))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else if (c.Display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.Display));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.path());
        p.setProcessEnvironment(env);
        p.start(App(QStringLiteral("kivview")), {c.File});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QStringList err = QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.Exit) << err.join(u'\n').toStdString();
        if (c.Says) {
            ASSERT_EQ(err.size(), 1) << err.join(u'\n').toStdString();
            EXPECT_TRUE(err.front().contains(QLatin1String(c.Says))) << err.front().toStdString();
            EXPECT_TRUE(err.front().contains(QFileInfo(c.File).fileName())) << err.front().toStdString();
        }
    }
}

// A band height, a sheet side, a label's place, a font size or a resolution
// no page file can hold is refused when the form is read, with the form file
// and the line of the object that holds it.
TEST_F(Messages, OutOfRangeSizesInAFormAreRefusedWithTheirLine)
{
    QFile form(QDir(QStringLiteral(KIV_FIXTURES)).filePath(QStringLiteral("../../examples/salesreport/sales.kfm")));
    ASSERT_TRUE(form.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(form.readAll()).split(u'\n');
    const QString db = FDir.filePath(QStringLiteral("s.db"));
    const auto made = kivtest::RunHeadless(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/salesreport")),
        {QStringLiteral("--make-database"), QStringLiteral("20"), QStringLiteral("--database"), db, QStringLiteral("--out"),
         FDir.filePath(QStringLiteral("s.kiv"))});
    ASSERT_EQ(made.exitCode, 0);
    struct Case {
        const char* Line;   // the line changed (the first that stands so in the form)
        const char* Value;  // its new value
        const char* Also[2] = {nullptr, nullptr};  // a second line changed, in an object read earlier
    } cases[] = {
        {"PageSetup.Height = 11.0", "PageSetup.Height = 1e300"},
        {"Height = 44", "Height = -2147483648"},  // the page header band
        {"Height = 44", "Height = 40000"},
        // the first label of the page header
        {"Left = 60", "Left = -40000"},
        {"Top = 22", "Top = 2000000000"},
        {"Font.Height = -11", "Font.Height = -300000"},
        {"Font.Height = -11", "Font.Height = -2000000000"},
        {"Font.Height = -11", "Font.Height = -100000000", {"PixelsPerInch = 96", "PixelsPerInch = 1"}},
        // the report
        {"PixelsPerInch = 96", "PixelsPerInch = 0"},
        {"PixelsPerInch = 96", "PixelsPerInch = 60000"},
        {"PixelsPerInch = 96", "PixelsPerInch = 2000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        QStringList text = lines;
        const auto change = [&text](const char* line, const char* value) {
            for (int i = 0; i < text.size(); ++i)
                if (text[i].trimmed() == QLatin1String(line)) {
                    text[i].replace(QLatin1String(line), QLatin1String(value));
                    return i;
                }
            return -1;
        };
        const int changed = change(c.Line, c.Value);
        ASSERT_GE(changed, 0);
        if (c.Also[0])
            ASSERT_GE(change(c.Also[0], c.Also[1]), 0);
        int object = changed;
        while (object > 0 && !text[object].trimmed().startsWith(QLatin1String("object ")))
            --object;
        const QString file = Write(QStringLiteral("sizes.kfm"), text.join(u'\n').toUtf8());
        const auto r = kivtest::RunHeadless(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/kivform")),
            {file, QStringLiteral("--database"), db, QStringLiteral("--out"), FDir.filePath(QStringLiteral("sizes.kiv"))});
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(r.errLines.front().contains(file + QStringLiteral(": Line %1:").arg(object + 1)))
            << r.errLines.front().toStdString();
        EXPECT_TRUE(r.errLines.front().contains(QLatin1String("out of range"))) << r.errLines.front().toStdString();
    }
}

// A label whose place the form may hold but that lands beyond what a page
// file holds once the page's margin is added: the run stops with one line
// that names the label.
TEST_F(Messages, ALabelBeyondThePageFileAtRunTimeIsNamed)
{
    Write(QStringLiteral("empty.db"), QByteArray());
    const char* places[] = {"Left = 32700\nTop = 10\nAlignHorizontal = laRight\n", "Left = 10\nTop = 32740\n"};
    for (const char* place : places) {
        SCOPED_TRACE(place);
        const QString form =
            QStringLiteral("object F: TForm\n"
                           "object D: TSQLiteDataSet\nDatabaseName = 'empty.db'\nSQL = 'SELECT 1 AS X'\nend\n"
                           "object S: TDataSource\nDataSet = D\nend\n"
                           "object R: TZeqReport\nVisible = False\nPrompt = False\nSuppressStatus = True\n"
                           "object P: TZeqGrouppage\nPageSetup.Height = 11.0\nPageSetup.Width = 8.5\n"
                           "Head = H\nDataSource = S\n"
                           "object H: TZeqBand\nHeight = 44\n"
                           "object FarLabel: TZeqTextLabel\n%1Width = 60\nHeight = 20\nCaption = 'far'\nend\n"
                           "end\nend\nend\nend\n")
                .arg(QLatin1String(place));
        const QString file = Write(QStringLiteral("far.kfm"), form.toUtf8());
        const auto r = kivtest::RunHeadless(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/kivform")),
            {file, QStringLiteral("--out"), FDir.filePath(QStringLiteral("far.kiv"))});
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(r.errLines.front().contains(QLatin1String("FarLabel"))) << r.errLines.front().toStdString();
        EXPECT_TRUE(r.errLines.front().contains(QLatin1String("32767"))) << r.errLines.front().toStdString();
    }
}

// A page file that is none, of a later version, with a page whose own setup
// runs past the data, or a folder: each program names the file, the page
// where there is one, and a folder as a folder.
TEST_F(Messages, WhatIsWrongWithAPageFileNamesTheFileAndThePage)
{
    QByteArray version = FSample;
    const float nine = 9.0f;
    std::memcpy(version.data() + 7, &nine, 4);
    // page 2's own setup (landscape: item 0 is 2) says it is longer than the file
    QByteArray longSetup = FSample;
    qsizetype at = -1;
    for (qsizetype i = 0; at < 0 && i + 10 <= longSetup.size(); ++i)
        if (longSetup.mid(i, 2) == QByteArray::fromHex("6500") && longSetup.mid(i + 6, 4) == QByteArray::fromHex("00000200"))
            at = i;
    ASSERT_GT(at, 0);
    const quint32 huge = 0x7fff0000;
    std::memcpy(longSetup.data() + at + 2, &huge, 4);
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("folder.kiv")));
    struct Case {
        const char* Name;
        QByteArray Bytes;  // none: the folder
        const char* Says;
    } cases[] = {
        {"notes.kiv", "this is no page file, only some text\n", "ERROR: not an KIV file"},
        {"later.kiv", version, "This KIV File Version is not supported"},
        {"setup.kiv", longSetup, "page 2"},
        {"folder.kiv", QByteArray(), "it is a folder"},
    };
    for (const Case& c : cases) {
        const QString file = c.Bytes.isNull() ? FDir.filePath(QString::fromLatin1(c.Name)) : Write(QString::fromLatin1(c.Name), c.Bytes);
        const QList<std::pair<QString, QStringList>> runs = {
            {QStringLiteral("kiv"), {QStringLiteral("render"), file, QStringLiteral("--out"), FDir.filePath(QStringLiteral("r"))}},
            {QStringLiteral("kiv"),
             {QStringLiteral("print"), file, QStringLiteral("--printer"), QStringLiteral("KivReporter PDF"), QStringLiteral("--output"),
              FDir.filePath(QStringLiteral("p.pdf"))}},
            {QStringLiteral("kivview"), {file}},
        };
        for (const auto& [program, args] : runs) {
            SCOPED_TRACE((program + u' ' + args.join(u' ')).toStdString());
            const auto r = kivtest::RunHeadless(App(program), args);
            EXPECT_EQ(r.exitCode, 1);
            ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
            EXPECT_TRUE(r.errLines.front().contains(QLatin1String(c.Name))) << r.errLines.front().toStdString();
            EXPECT_TRUE(r.errLines.front().contains(QLatin1String(c.Says))) << r.errLines.front().toStdString();
        }
    }
}

// "-" as the PDF of kiv print is standard output, and no file of that name
// is made; as the folder of kiv render's pictures it is refused by name.
TEST_F(Messages, ADashAsAnOutputIsStandardOutput)
{
    const QString sample = FDir.filePath(QStringLiteral("sample.kiv"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(FDir.path());
    p.start(App(QStringLiteral("kiv")),
            {QStringLiteral("print"), sample, QStringLiteral("--printer"), QStringLiteral("KivReporter PDF"), QStringLiteral("--output"),
             QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("%PDF-"));
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("-"))));

    p.start(App(QStringLiteral("kiv")), {QStringLiteral("render"), sample, QStringLiteral("--out"), QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String("--out -"))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("-"))));
}

// A link of another user in a sticky folder, which the kernel does not
// follow (fs.protected_symlinks): the refusal names the link and its owner,
// not the folder, which can be written to.
TEST_F(Messages, ALinkTheSystemDoesNotFollowIsNamed)
{
    // Linux's default; a machine without it has it set for the test, as
    // scripts/fault-test.sh does
    QFile protect(QStringLiteral("/proc/sys/fs/protected_symlinks"));
    if (::geteuid() != 0 || !protect.open(QIODevice::ReadWrite))
        GTEST_SKIP() << "needs root and fs.protected_symlinks";
    const QByteArray was = protect.readAll().trimmed();
    if (was != "1" && !(protect.seek(0) && protect.write("1\n") == 2 && protect.flush()))
        GTEST_SKIP() << "fs.protected_symlinks is " << was.constData() << " and cannot be set";
    struct TRestore {
        QFile& File;
        QByteArray Was;
        ~TRestore()
        {
            if (Was != "1" && File.seek(0))
                File.write(Was + '\n');
        }
    } restore{protect, was};
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const QString sticky = FDir.filePath(QStringLiteral("sticky"));
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("sticky")));
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    const QString link = QDir(sticky).filePath(QStringLiteral("sample.kiv"));
    ASSERT_TRUE(QFile::link(FDir.filePath(QStringLiteral("elsewhere.kiv")), link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    const auto r = kivtest::RunHeadless(App(QStringLiteral("kivdemo")), {QStringLiteral("--out"), sticky});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
    const QString& line = r.errLines.front();
    EXPECT_TRUE(line.contains(link)) << line.toStdString();
    EXPECT_TRUE(line.contains(QLatin1String("link of another user (nobody)"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1String("cannot be written to"))) << line.toStdString();
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("elsewhere.kiv"))));
}
