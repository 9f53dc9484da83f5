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
#include <QStyleHints>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace kiv;
using kivtest::TServerInput;

QString ExampleForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

using kivtest::GrabScreen;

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
            ASSERT_TRUE(input.WaitSettled(root->Widget()) && input.WaitSettled(&window) && input.Handled());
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
            auto* fast = dynamic_cast<TKivDropLabels*>(design->DropForm());
            ASSERT_NE(fast, nullptr);
            ASSERT_TRUE(input.WaitSettled(fast->KivVariableList->Widget()) && input.Handled());
            const int i = fast->KivVariableList->Items().indexOf(QStringLiteral("ProductVar"));
            ASSERT_GE(i, 0);
            // its click below shows (the row turns selected)
            ASSERT_NE(fast->KivVariableList->ItemIndex(), i);
            const TRect r = fast->KivVariableList->ItemRect(i);
            QWidget* list = fast->KivVariableList->Widget();
            productRow = list->mapTo(list->window(), QPoint(r.Left + 20, (r.Top + r.Bottom) / 2));
        }
        root->Free();
        Application().ProcessMessages();
        ASSERT_TRUE(input.Handled());
    }
    ASSERT_FALSE(title.isEmpty());

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/kivdesign")), {file});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The window manager frames and places the windows, and they paint.
    const unsigned long formWindow = input.WaitWindow(QStringLiteral("sales.kfm - kivdesign"), 60000);
    const unsigned long designerWindow = input.WaitWindow(QStringLiteral("kivdesign: "), 60000);
    ASSERT_TRUE(formWindow && designerWindow) << input.Titles().toStdString();
    ASSERT_TRUE(input.WaitDrawn(formWindow) && input.WaitDrawn(designerWindow)) << input.Titles().toStdString();
    ASSERT_TRUE(input.WaitSettled(formWindow) && input.WaitSettled(designerWindow)) << input.Titles().toStdString();
    QRect form = input.Place(formWindow), designer = input.Place(designerWindow);

    // The palette and the inspector stand beside the form, not over it.
    EXPECT_FALSE(form.intersects(designer));
    // Both windows as they are on the screen, on white (not the bare screen
    // between them).
    const QRect both = form.united(designer);
    QImage shot(both.size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        QPainter p(&shot);
        p.drawImage(form.topLeft() - both.topLeft(), GrabScreen(form));
        p.drawImage(designer.topLeft() - both.topLeft(), GrabScreen(designer));
    }
    kivtest::SaveScreenshot(shot, QStringLiteral("kivdesign-program"));
    // Every picture of the palette's first page is shown in one row, none
    // hidden behind the tool bar's overflow button: the pictures reach as
    // far as their count of buttons (32 pixels each) says.
    const QImage side = GrabScreen(designer);
    int shown = 0, last = -1;
    for (const TPaletteEntry& e : PaletteEntries())
        shown += e.Class && e.Class->Creator() && e.Page == QStringLiteral("KivReporter");
    for (int x = 0; x < side.width(); ++x)
        if (kivtest::CountDark(side, QRect(x, paletteButton.y() - 12, 1, 24)) > 0)
            last = x;
    EXPECT_GE(last, (shown - 1) * 32) << shown << " palette classes";

    // A click on the title selects it; the Right key moves it by the grid,
    // a drag with the mouse 40 pixels further, and Ctrl+S saves. Each
    // target's place is read from the server just before the input; after
    // it, the window's pixels change and settle once the program has
    // answered. A press follows a click at the same spot only after the
    // pointer has gone further than a double click allows (the press then
    // is a press of its own, however quickly it comes).
    const int away = QGuiApplication::styleHints()->mouseDoubleClickDistance() + 6;
    QImage seen = input.Shot(formWindow);
    const QPoint title0 = title.topLeft() + QPoint(20, 6);
    input.ClickAt(formWindow, title0);
    ASSERT_TRUE(input.WaitChanged(formWindow, seen)) << "the title is not shown selected";
    seen = input.Shot(formWindow);
    ASSERT_TRUE(input.KeyTo(formWindow, 0xff53));  // Right
    ASSERT_TRUE(input.WaitChanged(formWindow, seen)) << "the title did not move by the key";
    seen = input.Shot(formWindow);
    form = input.Place(formWindow);
    const QPoint from = form.topLeft() + title0 + QPoint(4 + away, 0);
    input.Drag(from, from + QPoint(40, 0));
    ASSERT_TRUE(input.WaitChanged(formWindow, seen)) << "the title did not move by the drag";
    kivtest::SaveScreenshot(input.Shot(formWindow), QStringLiteral("kivdesign-program-moved"));
    // The fast label window by its button; a variable dragged from its list
    // onto the page header.
    input.ClickAt(formWindow, fastButton.center());
    const unsigned long fast = input.WaitWindow(QStringLiteral("FAST Label Utility"), 30000);
    ASSERT_TRUE(fast) << input.Titles().toStdString();
    ASSERT_TRUE(input.WaitDrawn(fast));
    seen = input.Shot(fast);
    input.ClickAt(fast, productRow);
    ASSERT_TRUE(input.WaitChanged(fast, seen)) << "the variable's row is not shown selected";
    const QPoint row = input.Place(fast).topLeft() + productRow + QPoint(away, 0);
    input.MoveTo(row);
    input.Button(true);
    for (int i = 1; i <= 6; ++i)
        input.MoveTo(row + QPoint(0, 2 * i));
    ASSERT_TRUE(input.WaitDragging()) << "the drag from the fast label window did not begin";
    form = input.Place(formWindow);
    const QPoint onHeader = form.topLeft() + headerRect.topLeft() + QPoint(400, 4);
    for (int i = 1; i <= 10; ++i)
        input.MoveTo(row + (onHeader - row) * i / 10);
    seen = input.Shot(formWindow);
    input.Button(false);
    ASSERT_TRUE(input.WaitChanged(formWindow, seen)) << "no label shown where the variable was dropped";
    kivtest::SaveScreenshot(input.Shot(formWindow), QStringLiteral("kivdesign-program-dropped"));
    // A label from the palette, placed by a click on the detail band.
    seen = input.Shot(designerWindow);
    input.ClickAt(designerWindow, paletteButton);
    ASSERT_TRUE(input.WaitChanged(designerWindow, seen)) << "the palette's label is not shown chosen";
    seen = input.Shot(formWindow);
    input.ClickAt(formWindow, detailRect.topLeft() + QPoint(300, 2));
    ASSERT_TRUE(input.WaitChanged(formWindow, seen)) << "no label placed on the detail band";
    form = input.Place(formWindow);
    designer = input.Place(designerWindow);
    kivtest::SaveScreenshot(GrabScreen(form.united(designer)), QStringLiteral("kivdesign-program-placed"));
    ASSERT_TRUE(input.KeyTo(formWindow, 0x73, true));  // Ctrl+S
    const QByteArray original = ReadAll(ExampleForm());
    // saved whole: the file is written to a new name and renamed
    ASSERT_TRUE(WaitFor([&] { return ReadAll(file) != original; }, 30000)) << "nothing saved";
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
