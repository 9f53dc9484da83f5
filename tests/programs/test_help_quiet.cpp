// A program asked for its help or version answers on stdout and writes
// nothing else, also in a shell without a session's runtime folder (root in
// a container) and without a display.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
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
