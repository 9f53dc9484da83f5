// What the programs say about damaged page files and a missing display: the
// file and the page are named, and kivview answers with one line and exit 1
// where it has no display or a page cannot be played.
#include "support/PrinterTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

// A band height or a sheet side no page can hold is refused when the form
// is read, with the line of the object that holds it.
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
        const char* Line;   // the line changed, as it stands in the form
        const char* Value;  // its new value
    } cases[] = {
        {"PageSetup.Height = 11.0", "PageSetup.Height = 1e300"},
        {"Height = 44", "Height = -2147483648"},  // the page header band
        {"Height = 44", "Height = 40000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        QStringList text = lines;
        int changed = -1;
        for (int i = 0; i < text.size() && changed < 0; ++i)
            if (text[i].trimmed() == QLatin1String(c.Line)) {
                text[i].replace(QLatin1String(c.Line), QLatin1String(c.Value));
                changed = i;
            }
        ASSERT_GE(changed, 0);
        int object = changed;
        while (object > 0 && !text[object].trimmed().startsWith(QLatin1String("object ")))
            --object;
        const QString file = Write(QStringLiteral("sizes.kfm"), text.join(u'\n').toUtf8());
        const auto r = kivtest::RunHeadless(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/kivform")),
            {file, QStringLiteral("--database"), db, QStringLiteral("--out"), FDir.filePath(QStringLiteral("sizes.kiv"))});
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(r.errLines.front().contains(QStringLiteral("Line %1:").arg(object + 1))) << r.errLines.front().toStdString();
        EXPECT_TRUE(r.errLines.front().contains(QLatin1String("out of range"))) << r.errLines.front().toStdString();
    }
}
