// The kivview program as a person meets it: started on a stored page file,
// driven from outside with the keyboard only, it prints to the PDF-file
// printer and the file lands where the person typed in the save dialog.
#include "XPerson.h"
#include "output/KivFile.h"
#include "platform/vcl/Printers.h"
#include "support/PreviewTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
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
    TXPerson person;
    ASSERT_TRUE(person.Connected()) << "no X display";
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

    TXWindowBox box;
    ASSERT_TRUE(person.WaitForWindow("Quarterly Sales", 20000, &box));
    person.PointAt(box);
    // File menu, up past Exit to Print
    person.Key("f", {"Alt_L"});
    QThread::msleep(500);  // the menu comes up
    person.Key("Up");
    person.Key("Up");
    person.Key("Return");
    ASSERT_TRUE(person.WaitForWindow("Report Destination", 10000, &box)) << "the print dialog";
    person.PointAt(box);
    person.Key("s", {"Alt_L"});  // Printer &Setup
    ASSERT_TRUE(person.WaitForWindow("Printer Setup", 10000, &box)) << "the setup dialog";
    person.PointAt(box);
    person.Type(TPrinter::PdfPrinterName().left(8).toStdString());  // the printer list has the focus
    person.Key("Return");
    ASSERT_TRUE(person.WaitUntilGone("Printer Setup", 10000)) << "the setup dialog stays";
    ASSERT_TRUE(person.WaitForWindow("Report Destination", 10000, &box));
    person.PointAt(box);
    person.Key("p", {"Alt_L"});  // &Print
    ASSERT_TRUE(person.WaitForWindow("Print to File", 10000, &box)) << "the save dialog";
    person.PointAt(box);
    QThread::msleep(1000);  // the dialog reads the folder
    person.Key("a", {"Control_L"});  // the proposed name, all of it
    person.Type("by-hand.pdf");
    QThread::msleep(500);
    person.Key("Return");
    // the viewer says where the file went
    for (int waited = 0; waited < 10000 && !QFile::exists(target); waited += 100)
        QThread::msleep(100);
    EXPECT_TRUE(QFile::exists(target)) << "windows shown:\n" << person.Titles();
    ASSERT_TRUE(person.WaitForWindow("Print to File", 10000, &box)) << "the message";
    person.PointAt(box);
    person.Key("Return");
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(PdfPageNumbers(target), (QStringList{"1", "2", "3"}));
    // File menu, up to Exit: the program ends
    ASSERT_TRUE(person.WaitForWindow("Quarterly Sales", 5000, &box));
    person.PointAt(box);
    person.Key("f", {"Alt_L"});
    QThread::msleep(500);
    person.Key("Up");
    person.Key("Return");
    EXPECT_TRUE(viewer.waitForFinished(10000));
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0);
}

} // namespace
