// File > Quit (Ctrl+Q) in the kivdesign program ends it whatever tool window
// is open, and asks first about unsaved changes: the program run on the X
// server (with its window manager) and driven by the server's own input.
#include "designer/ZeqReg.h"
#include "designer/ZeqRepDs.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::TServerInput;

QString ExampleForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

using kivtest::WaitFor;

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where the overlay's buttons and the page header's title stand in the
// form's window, from the same form laid out here for design.
struct TSpots {
    QRect Band, Data, Fast, Title;
};

TSpots Spots(const QString& file)
{
    if (PaletteEntries().empty())
        Register();
    TSpots s;
    auto* root = new TForm(nullptr);
    {
        TDesignerWindow window(root);
        window.Load(file);
        ZeqPrepareDesignedForm(root);
        window.Start();
        kivtest::Settle(200);
        auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
        auto* design = report ? dynamic_cast<TZeqReportDesign*>(report->RepDesign()) : nullptr;
        auto* header = dynamic_cast<TWinControl*>(root->FindComponent(QStringLiteral("PageHeader")));
        if (design && header) {
            s.Band = window.Designer().WindowRect(design->PageManButton());
            s.Data = window.Designer().WindowRect(design->DataButton());
            s.Fast = window.Designer().WindowRect(design->AutoLabelButton());
            s.Title = window.Designer().WindowRect(header->Controls(0));
        }
    }
    root->Free();
    Application().ProcessMessages();
    kivtest::Settle(200);
    return s;
}

class KivdesignQuit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!input.Ready())
            GTEST_SKIP() << "the X server's test extension is not available";
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("sales.kfm"));
        ASSERT_TRUE(QFile::copy(ExampleForm(), file));
        spots = Spots(file);
        ASSERT_FALSE(spots.Title.isEmpty());
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    // Starts the program on the form; false when its windows do not come.
    bool Start()
    {
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/kivdesign")), {file});
        if (!program.waitForStarted(10000))
            return false;
        const bool shown = WaitFor(
            [&] {
                form = kivtest::ShownWindow(QStringLiteral("sales.kfm - kivdesign"));
                return !form.isEmpty() && !kivtest::ShownWindow(QStringLiteral("kivdesign: ")).isEmpty();
            },
            30000);
        // The window manager frames, places and sizes the windows; they paint.
        QThread::msleep(2500);
        form = kivtest::ShownWindow(QStringLiteral("sales.kfm - kivdesign"));
        return shown;
    }
    bool Ended(int ms) { return program.waitForFinished(ms); }

    TServerInput input;
    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("quit-XXXXXX"))};
    QString file;
    TSpots spots;
    QProcess program;
    QRect form;
};

TEST_F(KivdesignQuit, CtrlQEndsTheProgramWithAnyToolWindowOpen)
{
    const struct {
        const char* Name;
        QRect TSpots::* Button;
        const char* Title;
    } tools[] = {
        {"band manager", &TSpots::Band, "Band Manager"},
        {"data control centre", &TSpots::Data, "Data Control Center"},
        {"fast label window", &TSpots::Fast, "FAST Label Utility"},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.Name);
        ASSERT_TRUE(Start());
        input.Click(form.topLeft() + (spots.*tool.Button).center());
        ASSERT_TRUE(WaitFor([&] { return !kivtest::ShownWindow(QString::fromLatin1(tool.Title)).isEmpty(); }, 10000))
            << "not opened";
        QThread::msleep(500);
        input.Key(0x71, true);  // Ctrl+Q
        // The tool may have changed the form (the data control centre adds
        // the page's data-source guide): the question is answered No.
        bool ended = Ended(3000);
        if (!ended && !kivtest::ShownWindow(QStringLiteral("kivdesign"), true).isEmpty()) {
            input.Key(0x6e);  // n
            ended = Ended(10000);
        }
        if (!ended)
            kivtest::SaveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                    QStringLiteral("quit-%1").arg(QString::fromLatin1(tool.Name).replace(u' ', u'-')));
        EXPECT_TRUE(ended) << "still running";
        EXPECT_TRUE(kivtest::ShownWindow(QString::fromLatin1(tool.Title)).isEmpty()) << "still shown";
        TearDown();
    }
}

TEST_F(KivdesignQuit, CtrlQAsksAboutUnsavedChangesFirst)
{
    ASSERT_TRUE(Start());
    const QByteArray original = ReadAll(file);
    // The page header's title moved by a key, then the band manager opened.
    input.Click(form.topLeft() + spots.Title.topLeft() + QPoint(20, 6));
    QThread::msleep(300);
    input.Key(0xff53);  // Right
    QThread::msleep(300);
    input.Click(form.topLeft() + spots.Band.center());
    ASSERT_TRUE(WaitFor([&] { return !kivtest::ShownWindow(QStringLiteral("Band Manager")).isEmpty(); }, 10000));
    QThread::msleep(500);
    input.Key(0x71, true);  // Ctrl+Q
    // The question; N (No) drops the change and ends the program.
    QRect question;
    ASSERT_TRUE(WaitFor([&] { return !(question = kivtest::ShownWindow(QStringLiteral("kivdesign"), true)).isEmpty(); },
                        10000))
        << "no question";
    EXPECT_FALSE(Ended(500)) << "ended without asking";
    input.Key(0x6e);  // n
    EXPECT_TRUE(Ended(10000)) << "still running";
    EXPECT_EQ(ReadAll(file), original);
}

} // namespace
