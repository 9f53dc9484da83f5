// The kivview program as a person meets it: started on a stored page file,
// driven from outside with the keyboard only, it prints to the PDF-file
// printer and the file lands where the person typed in the save dialog.
#include "output/KivFile.h"
#include "platform/vcl/Printers.h"
#include "support/PreviewTestSupport.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

QString Program(const QString& name)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    return bin.filePath(QStringLiteral("../apps/") + name);
}

TEST(ViewerProgram, PrintsToThePdfFilePrinterWhereThePersonTyped)
{
    TServerInput person;
    ASSERT_TRUE(person.Ready()) << "no X display";
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("kivview-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("sales.kiv"));
    auto pages = MarkerPages(3);
    pages->SetDescription(QStringLiteral("Quarterly Sales"));
    pages->SaveToFile(file);
    const QString target = dir.filePath(QStringLiteral("printed/by-hand.pdf"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("printed"))));

    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    viewer.setProcessEnvironment(env);
    viewer.setWorkingDirectory(dir.filePath(QStringLiteral("printed")));  // where the save dialog starts
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.start(Program(QStringLiteral("kivview")), {file});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    struct TStop {
        QProcess& P;
        ~TStop()
        {
            if (P.state() != QProcess::NotRunning) {
                P.kill();
                P.waitForFinished(5000);
            }
        }
    } stop{viewer};

    // Each key goes to the window named once the window manager has made
    // it the active one.
    unsigned long window = 0;
    const auto turnTo = [&](const char* title, int ms) {
        window = person.WaitWindow(QString::fromLatin1(title), ms);
        return window != 0 && person.WaitActive(window);
    };
    const auto key = [&](const char* keysym, const QStringList& held = {}) { person.Key(keysym, held); };
    // A key that opens the window Title, pressed again, as a person would,
    // while the window it went to stays the active one without it (a
    // program starved of the processor may have taken the key before it
    // took the focus its window manager gave it). When that window is no
    // longer the active one the key was taken: the window it opens may be
    // slow to come (the dialog the key closed goes first), and is waited for.
    const auto keyFor = [&](const char* keysym, const QStringList& held, const char* title) {
        const unsigned long from = window;
        for (int tries = 0; tries < 3; ++tries) {
            key(keysym, held);
            if (turnTo(title, 10000))
                return true;
            if (!person.WaitActive(from, 1000))
                return turnTo(title, 60000);
        }
        return false;
    };
    ASSERT_TRUE(turnTo("Quarterly Sales", 60000)) << "shown:\n" << person.Titles().toStdString();
    // File menu, up past Exit to Print
    key("f", {"Alt_L"});
    ASSERT_TRUE(person.WaitPopup()) << "no menu";
    key("Up");
    key("Up");
    key("Return");
    ASSERT_TRUE(turnTo("Report Destination", 30000)) << "the print dialog";
    ASSERT_TRUE(keyFor("s", {"Alt_L"}, "Printer Setup")) << "the setup dialog";  // Printer &Setup
    person.Type(TPrinter::PdfPrinterName().left(8));  // the printer list has the focus
    key("Return");
    ASSERT_TRUE(person.WaitGone(QStringLiteral("Printer Setup"), 30000)) << "the setup dialog stays";
    ASSERT_TRUE(turnTo("Report Destination", 30000));
    ASSERT_TRUE(keyFor("p", {"Alt_L"}, "Print to File")) << "the save dialog";  // &Print
    const unsigned long saveDialog = window;
    key("a", {"Control_L"});  // the proposed name, all of it
    person.Type(QStringLiteral("by-hand.pdf"));
    key("Return");
    // the viewer says where the file went
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(target); }, 60000)) << "windows shown:\n"
                                                                          << person.Titles().toStdString();
    // the message has the save dialog's title: the one that is not it
    ASSERT_TRUE(WaitFor([&] {
        const unsigned long w = person.FindWindow(QStringLiteral("Print to File"));
        return w && w != saveDialog;
    }, 30000)) << "the message";
    ASSERT_TRUE(turnTo("Print to File", 30000)) << "the message";
    key("Return");
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(PdfPageNumbers(target), (QStringList{"1", "2", "3"}));
    // File menu, up to Exit: the program ends
    ASSERT_TRUE(person.WaitGone(QStringLiteral("Print to File"), 30000));
    ASSERT_TRUE(turnTo("Quarterly Sales", 30000));
    key("f", {"Alt_L"});
    ASSERT_TRUE(person.WaitPopup()) << "no menu";
    key("Up");
    key("Return");
    EXPECT_TRUE(viewer.waitForFinished(10000));
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0);
}

} // namespace
