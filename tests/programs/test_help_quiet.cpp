// A program asked for its help or version answers on stdout and writes
// nothing else, also in a shell without a session's runtime folder (root in
// a container) and without a display; so does a good run of any program.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

TEST(ProgramHelp, EveryProgramAnswersWithoutAWarning)
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const char* program : {"../apps/kivdemo", "../apps/kiv", "../apps/kivview", "../apps/kivdesign",
                                "../examples/kivform", "../examples/salesreport", "../examples/firstreport",
                                "../examples/firstform", "../examples/kivbench", "../examples/kivsample"}) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(program) + " " + option);
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.remove(QStringLiteral("DISPLAY"));
            p.setProcessEnvironment(env);
            p.start(here.filePath(QString::fromLatin1(program)), {QString::fromLatin1(option)});
            ASSERT_TRUE(p.waitForFinished(-1));
            EXPECT_EQ(p.exitCode(), 0);
            EXPECT_FALSE(p.readAllStandardOutput().isEmpty());
            EXPECT_EQ(p.readAllStandardError().toStdString(), "");
        }
    }
}

// A good run writes nothing on stderr and a failure one line, also without
// a session's runtime folder (a root shell, a service): Qt's window system
// looks for one.
TEST(ProgramHelp, GoodRunsAreQuietAndFailuresOneLineWithoutARuntimeFolder)
{
    const QDir here(QCoreApplication::applicationDirPath());
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("quiet-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString forms = QStringLiteral(KIV_FIXTURES "/../../examples");
    auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    struct Run {
        const char* Program;
        QStringList Args;
        bool Fails;
    };
    // in order: the later runs read what the earlier ones wrote
    const QList<Run> runs = {
        {"../apps/kivdemo", {"--out", dir.path()}, false},
        {"../apps/kivdemo", {"--out", at("sample.kiv")}, true},
        {"../apps/kiv", {"render", at("sample.kiv"), "--out", at("png")}, false},
        {"../apps/kiv", {"print", at("sample.kiv"), "--printer", "KivReporter PDF", "--output", at("sample.pdf")}, false},
        {"../apps/kiv", {"render", at("missing.kiv"), "--out", at("png")}, true},
        {"../apps/kivview", {"-platform", "offscreen", at("sample.kiv")}, false},
        {"../apps/kivview", {"-platform", "offscreen", at("missing.kiv")}, true},
        {"../examples/salesreport", {"--database", at("sales.db"), "--make-database", "40", "--out", at("sales.kiv")}, false},
        {"../examples/salesreport", {"--database", at("missing.db"), "--out", at("sales.kiv")}, true},
        {"../examples/kivform", {forms + "/salesreport/sales.kfm", "--database", at("sales.db"), "--out", at("form.kiv")}, false},
        {"../examples/kivform", {at("missing.kfm"), "--database", at("sales.db"), "--out", at("form.kiv")}, true},
        {"../examples/firstreport", {"--database", at("orders.db"), "--out", at("first.kiv"), "--save-form", at("orders.kfm")}, false},
        {"../examples/firstform", {"--form", at("orders.kfm"), "--database", at("orders.db"), "--out", at("ff.kiv")}, false},
        {"../examples/firstform", {"--form", at("missing.kfm"), "--database", at("orders.db"), "--out", at("ff.kiv")}, true},
        {"../examples/kivsample", {at("sample.db")}, false},
        {"../apps/kivdesign", {forms + "/salesreport/sales.kfm", "--save-as", at("saved.kfm")}, false},
        {"../apps/kivdesign", {at("missing.kfm"), "--save-as", at("saved.kfm")}, true},
        {"../examples/kivbench", {"--cpus", "99999"}, true},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(std::string(run.Program) + " " + run.Args.join(u' ').toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        // the designer's window system, given as a person would
        if (QString::fromLatin1(run.Program).endsWith(QLatin1String("kivdesign")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(here.filePath(QString::fromLatin1(run.Program)), run.Args);
        ASSERT_TRUE(p.waitForFinished(-1));
        const QStringList err = QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        if (run.Fails) {
            EXPECT_NE(p.exitCode(), 0);
            EXPECT_EQ(err.size(), 1) << err.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(p.exitCode(), 0) << err.join(u'\n').toStdString();
            EXPECT_TRUE(err.isEmpty()) << err.join(u'\n').toStdString();
        }
    }
}
