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
    QImage Form;  // the form's window as it shows here, laid out
};

TSpots Spots(TServerInput& input, const QString& file)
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
        if (!input.WaitSettled(root->Widget()) || !input.WaitSettled(&window) || !input.Handled())
            return s;
        auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
        auto* design = report ? dynamic_cast<TZeqReportDesign*>(report->RepDesign()) : nullptr;
        auto* header = dynamic_cast<TWinControl*>(root->FindComponent(QStringLiteral("PageHeader")));
        if (design && header) {
            s.Band = window.Designer().WindowRect(design->PageManButton());
            s.Data = window.Designer().WindowRect(design->DataButton());
            s.Fast = window.Designer().WindowRect(design->AutoLabelButton());
            s.Title = window.Designer().WindowRect(header->Controls(0));
            s.Form = kivtest::GrabFromScreen(root->Widget());
        }
    }
    root->Free();
    Application().ProcessMessages();
    kivtest::FlushEvents();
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
        spots = Spots(input, file);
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
        // framed, placed and sized by the window manager, and painted
        form = input.WaitWindow(QStringLiteral("sales.kfm - kivdesign"), 60000);
        const unsigned long designer = input.WaitWindow(QStringLiteral("kivdesign: "), 60000);
        return form && designer && input.WaitDrawn(form) && input.WaitDrawn(designer);
    }
    // The program's form shows Button (form coordinates) as it shows here.
    bool ShowsButton(const QRect& button)
    {
        const QImage expected = spots.Form.copy(button);
        return WaitFor(
            [&] {
                const QImage shown = kivtest::GrabScreen(button.translated(input.Place(form).topLeft()));
                if (shown.size() != expected.size())
                    return false;
                int differ = 0;
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x)
                        differ += shown.pixel(x, y) != expected.pixel(x, y);
                return differ * 10 <= shown.width() * shown.height();
            },
            30000);
    }
    // The question the program asks before it ends, when shown.
    unsigned long Question() { return input.FindWindow(QStringLiteral("kivdesign"), true); }
    // The program ended, or asks its question first.
    bool EndsOrAsks() { return WaitFor([&] { return program.state() == QProcess::NotRunning || Question(); }, 30000); }
    bool Ended(int ms) { return program.state() == QProcess::NotRunning || program.waitForFinished(ms); }

    TServerInput input;
    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("quit-XXXXXX"))};
    QString file;
    TSpots spots;
    QProcess program;
    unsigned long form = 0;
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
        ASSERT_TRUE(Start()) << "shown:\n" << input.Titles().toStdString();
        ASSERT_TRUE(ShowsButton(spots.*tool.Button)) << "the program's button is not drawn";
        input.ClickAt(form, (spots.*tool.Button).center());
        const unsigned long opened = input.WaitWindow(QString::fromLatin1(tool.Title), 30000);
        ASSERT_TRUE(opened) << "not opened";
        ASSERT_TRUE(input.KeyTo(opened, 0x71, true)) << "the tool window is not active";  // Ctrl+Q
        // The tool may have changed the form (the data control centre adds
        // the page's data-source guide): the question is answered No.
        EXPECT_TRUE(EndsOrAsks());
        bool ended = Ended(0);
        if (!ended) {
            const unsigned long question = input.WaitWindow(QStringLiteral("kivdesign"), 30000, true);
            EXPECT_TRUE(question && input.KeyTo(question, 0x6e)) << "no question to answer";  // n
            ended = Ended(30000);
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
    ASSERT_TRUE(Start()) << "shown:\n" << input.Titles().toStdString();
    const QByteArray original = ReadAll(file);
    // The page header's title moved by a key, then the band manager opened.
    input.ClickAt(form, spots.Title.topLeft() + QPoint(20, 6));
    ASSERT_TRUE(input.KeyTo(form, 0xff53)) << "the form's window is not active";  // Right
    ASSERT_TRUE(ShowsButton(spots.Band)) << "the program's button is not drawn";
    input.ClickAt(form, spots.Band.center());
    const unsigned long manager = input.WaitWindow(QStringLiteral("Band Manager"), 30000);
    ASSERT_TRUE(manager) << "no band manager";
    ASSERT_TRUE(input.KeyTo(manager, 0x71, true)) << "the band manager is not active";  // Ctrl+Q
    // The question; N (No) drops the change and ends the program.
    ASSERT_TRUE(EndsOrAsks());
    EXPECT_NE(program.state(), QProcess::NotRunning) << "ended without asking";
    const unsigned long question = input.WaitWindow(QStringLiteral("kivdesign"), 30000, true);
    ASSERT_TRUE(question) << "no question";
    ASSERT_TRUE(input.KeyTo(question, 0x6e));  // n
    EXPECT_TRUE(Ended(30000)) << "still running";
    EXPECT_EQ(ReadAll(file), original);
}

} // namespace
