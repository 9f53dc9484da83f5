// kivdesign run as a program on the X server and driven by input that the
// server itself makes (its test extension): the pointer moved and pressed,
// keys typed, as by a person at the screen. Only what a person sees and the
// file the program saves are checked.
#include "designer/KivDrop.h"
#include "designer/ZeqReg.h"
#include "designer/ZeqRepDs.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::TServerInput;

QString ExampleForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

// The screen rectangle of the shown window whose name holds Title.
QRect FindWindow(const QString& title) { return kivtest::ShownWindow(title); }

QImage Screen(const QRect& r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using kivtest::WaitFor;

TEST(KivdesignProgram, APersonSelectsMovesAndSavesWithTheServersInput)
{
    TServerInput input;
    if (!input.Ready())
        GTEST_SKIP() << "the X server's test extension is not available";
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kdesp-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("sales.kfm"));
    ASSERT_TRUE(QFile::copy(ExampleForm(), file));

    // Where the page header's title stands in the form's window, from the
    // same form laid out here for design (and taken away again).
    if (PaletteEntries().empty())
        Register();
    QRect title, headerRect, detailRect, fastButton;
    QPoint productRow, paletteButton;
    {
        auto* root = new TForm(nullptr);
        {
            TDesignerWindow window(root);
            window.Load(file);
            ZeqPrepareDesignedForm(root);
            window.Start();
            kivtest::Settle(200);
            auto* header = dynamic_cast<TWinControl*>(root->FindComponent(QStringLiteral("PageHeader")));
            ASSERT_NE(header, nullptr);
            title = window.Designer().WindowRect(header->Controls(0));
            headerRect = window.Designer().WindowRect(header);
            detailRect = window.Designer().WindowRect(dynamic_cast<TControl*>(root->FindComponent(QStringLiteral("Detail"))));
            QToolButton* button = window.PaletteButton(QStringLiteral("TZeqvarlabel"));
            ASSERT_NE(button, nullptr);
            paletteButton = button->mapTo(&window, button->rect().center());
            auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
            auto* design = report ? dynamic_cast<TZeqReportDesign*>(report->RepDesign()) : nullptr;
            ASSERT_NE(design, nullptr);
            fastButton = window.Designer().WindowRect(design->AutoLabelButton());
            // The fast label window's row of a variable, in that window.
            design->AutoLabelClick(nullptr);
            kivtest::Settle(200);
            auto* fast = dynamic_cast<TKivDropLabels*>(design->DropForm());
            ASSERT_NE(fast, nullptr);
            const int i = fast->KivVariableList->Items().indexOf(QStringLiteral("ProductVar"));
            ASSERT_GE(i, 0);
            const TRect r = fast->KivVariableList->ItemRect(i);
            QWidget* list = fast->KivVariableList->Widget();
            productRow = list->mapTo(list->window(), QPoint(r.Left + 20, (r.Top + r.Bottom) / 2));
        }
        root->Free();
        Application().ProcessMessages();
        kivtest::Settle(200);
    }
    ASSERT_FALSE(title.isEmpty());

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/kivdesign")), {file});
    ASSERT_TRUE(program.waitForStarted(10000));
    QRect form, designer;
    ASSERT_TRUE(WaitFor(
        [&] {
            form = FindWindow(QStringLiteral("sales.kfm - kivdesign"));
            designer = FindWindow(QStringLiteral("kivdesign: "));
            return !form.isEmpty() && !designer.isEmpty();
        },
        30000));
    // The window manager frames and places the windows, and they paint.
    QThread::msleep(2000);
    form = FindWindow(QStringLiteral("sales.kfm - kivdesign"));
    designer = FindWindow(QStringLiteral("kivdesign: "));

    // The palette and the inspector stand beside the form, not over it.
    EXPECT_FALSE(form.intersects(designer));
    // Both windows as they are on the screen, on white (not the bare screen
    // between them).
    const QRect both = form.united(designer);
    QImage shot(both.size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        QPainter p(&shot);
        p.drawImage(form.topLeft() - both.topLeft(), Screen(form));
        p.drawImage(designer.topLeft() - both.topLeft(), Screen(designer));
    }
    kivtest::SaveScreenshot(shot, QStringLiteral("kivdesign-program"));
    // Every picture of the palette's first page is shown in one row, none
    // hidden behind the tool bar's overflow button: the pictures reach as
    // far as their count of buttons (32 pixels each) says.
    const QImage side = Screen(designer);
    int shown = 0, last = -1;
    for (const TPaletteEntry& e : PaletteEntries())
        shown += e.Class && e.Class->Creator() && e.Page == QStringLiteral("KivReporter");
    for (int x = 0; x < side.width(); ++x)
        if (kivtest::CountDark(side, QRect(x, paletteButton.y() - 12, 1, 24)) > 0)
            last = x;
    EXPECT_GE(last, (shown - 1) * 32) << shown << " palette classes";

    // A click on the title selects it; the Right key moves it by the grid,
    // a drag with the mouse 40 pixels further, and Ctrl+S saves.
    const QPoint at = form.topLeft() + title.topLeft() + QPoint(20, 6);
    input.Click(at);
    QThread::msleep(300);
    input.Key(0xff53);  // Right
    QThread::msleep(300);
    input.Drag(at + QPoint(4, 0), at + QPoint(44, 0));
    QThread::msleep(300);
    kivtest::SaveScreenshot(Screen(form), QStringLiteral("kivdesign-program-moved"));
    // The fast label window by its button; a variable dragged from its list
    // onto the page header.
    input.Click(form.topLeft() + fastButton.center());
    QRect fastWindow;
    ASSERT_TRUE(WaitFor([&] { return !(fastWindow = FindWindow(QStringLiteral("FAST Label Utility"))).isEmpty(); }, 10000));
    QThread::msleep(800);
    const QPoint row = fastWindow.topLeft() + productRow;
    input.Click(row);
    QThread::msleep(300);
    input.MoveTo(row);
    input.Button(true);
    for (int i = 1; i <= 6; ++i) {
        input.MoveTo(row + QPoint(0, 2 * i));
        QThread::msleep(80);
    }
    const QPoint onHeader = form.topLeft() + headerRect.topLeft() + QPoint(400, 4);
    for (int i = 1; i <= 10; ++i) {
        input.MoveTo(row + (onHeader - row) * i / 10);
        QThread::msleep(80);
    }
    QThread::msleep(300);
    input.Button(false);
    QThread::msleep(800);
    kivtest::SaveScreenshot(Screen(form), QStringLiteral("kivdesign-program-dropped"));
    // A label from the palette, placed by a click on the detail band.
    input.Click(designer.topLeft() + paletteButton);
    QThread::msleep(300);
    input.Click(form.topLeft() + detailRect.topLeft() + QPoint(300, 2));
    QThread::msleep(300);
    kivtest::SaveScreenshot(Screen(form.united(designer)), QStringLiteral("kivdesign-program-placed"));
    input.Key(0x73, true);  // Ctrl+S
    const QByteArray original = ReadAll(ExampleForm());
    ASSERT_TRUE(WaitFor([&] { return ReadAll(file) != original; }, 5000)) << "nothing saved";
    QThread::msleep(300);
    // The title moved (one line), the dropped variable's label and the
    // palette's label added.
    QStringList before = QString::fromUtf8(original).split(u'\n');
    QStringList after = QString::fromUtf8(ReadAll(file)).split(u'\n');
    const qsizetype added = after.indexOf(QStringLiteral("        object Zeqvarlabel: TZeqvarlabel"));
    ASSERT_GE(added, 0) << "no label dropped";
    QStringList block;
    while (added < after.size() && block.size() < 20) {
        block << after.takeAt(added).trimmed();
        if (block.back() == QStringLiteral("end"))
            break;
    }
    EXPECT_EQ(block, (QStringList{"object Zeqvarlabel: TZeqvarlabel", "Left = 400", "Top = 4", "Width = 65", "Height = 17",
                                  "Variable = ProductVar", "end"}));
    const qsizetype placed = after.indexOf(QStringLiteral("        object Zeqvarlabel1: TZeqvarlabel"));
    ASSERT_GE(placed, 0) << "no label placed from the palette";
    block.clear();
    while (placed < after.size() && block.size() < 20) {
        block << after.takeAt(placed).trimmed();
        if (block.back() == QStringLiteral("end"))
            break;
    }
    // Wide enough for the text it shows ("Fill in variable."), not the
    // 65 pixels a label starts with.
    ASSERT_EQ(block.size(), 6) << block.join(u'|').toStdString();
    const int width = block[3].startsWith(QStringLiteral("Width = ")) ? block[3].mid(8).toInt() : 0;
    EXPECT_GT(width, 70) << block[3].toStdString();
    block[3] = QStringLiteral("Width");
    EXPECT_EQ(block, (QStringList{"object Zeqvarlabel1: TZeqvarlabel", "Left = 300", "Top = 3", "Width", "Height = 17",
                                  "end"}));
    ASSERT_EQ(before.size(), after.size());
    QStringList changed;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed << before[i].trimmed() + QStringLiteral(" -> ") + after[i].trimmed();
    EXPECT_EQ(changed, QStringList{QStringLiteral("Left = 0 -> Left = 44")});

    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

} // namespace
