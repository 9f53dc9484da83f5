// The form designer on a real X server, driven by mouse and key events on
// its shown windows: a label added from the palette, moved, resized, given
// a caption in the inspector, two variables dragged from the fast label
// window onto the page header, saved; the saved form runs and differs from
// the example only by what was done.
#include "designer/KivDrop.h"
#include "designer/PageMan.h"
#include "designer/ZeqReg.h"
#include "designer/ZeqRepDs.h"
#include "platform/design/DesignerWindow.h"
#include "platform/rtl/Colors.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace kiv;

QString ExampleForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }
QString Program(const char* relative)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(relative));
}

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of A that B lost and the lines B gained, by the longest common
// sequence of lines.
void Diff(const QByteArray& a, const QByteArray& b, QStringList& gone, QStringList& came)
{
    const QStringList la = QString::fromUtf8(a).split(u'\n'), lb = QString::fromUtf8(b).split(u'\n');
    const qsizetype n = la.size(), m = lb.size();
    std::vector<std::vector<int>> common(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            common[size_t(i)][size_t(j)] = la[i] == lb[j] ? common[size_t(i + 1)][size_t(j + 1)] + 1
                                                          : std::max(common[size_t(i + 1)][size_t(j)], common[size_t(i)][size_t(j + 1)]);
    gone.clear();
    came.clear();
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (la[i] == lb[j]) {
            ++i;
            ++j;
        } else if (common[size_t(i + 1)][size_t(j)] >= common[size_t(i)][size_t(j + 1)]) {
            gone << la[i++];
        } else {
            came << lb[j++];
        }
    }
    while (i < n)
        gone << la[i++];
    while (j < m)
        came << lb[j++];
}

// Presses on Row of a list's widget and moves away from it; once Qt's
// drag runs (it sets the pointer's shape for the whole program), takes the
// pointer to Target (a point of the screen) over TargetWindow and releases
// it there, as a person's hand would.
bool DragRowTo(QWidget* list, QPoint row, QWindow* targetWindow, QPoint target)
{
    bool dropped = false;
    QCursor::setPos(list->mapToGlobal(row));
    kivtest::Handled();
    QTimer dragging;
    QObject::connect(&dragging, &QTimer::timeout, [&] {
        if (!QGuiApplication::overrideCursor())
            return;
        dragging.stop();
        const QPoint inWindow = targetWindow->mapFromGlobal(target);
        for (int i = 2; i >= 0; --i) {
            QCursor::setPos(target + QPoint(i, 0));
            QTest::mouseMove(targetWindow, inWindow + QPoint(i, 0));
            kivtest::Handled();
        }
        QTest::mouseRelease(targetWindow, Qt::LeftButton, {}, inWindow);
        dropped = true;
    });
    dragging.start(50);
    QTest::mousePress(list, Qt::LeftButton, {}, row);
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = row + QPoint(0, 3 * i);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(list->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list, &move);
    }
    return kivtest::WaitFor([&] { return dropped; }, 15000);
}

// Chooses Path (item texts, submenus first) in the popup menu that the
// next step opens: each item clicked in the menu shown on the screen.
void ChooseInPopup(QStringList path, QStringList* shown, QMenu* from = nullptr)
{
    // the menu open now, once it is not the one the submenu comes from
    auto open = [from]() -> QWidget* {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != from ? menu : nullptr;
    };
    kivtest::WhenShown(open, [path, shown](QWidget* w) mutable {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu || path.isEmpty())
            return;
        if (shown)
            *shown << kivtest::SaveScreenshot(kivtest::GrabFromScreen(menu), QStringLiteral("kdes-popup-%1").arg(shown->size()));
        const QString text = path.takeFirst();
        for (QAction* a : menu->actions())
            if (a->text().remove(u'&') == text) {
                if (a->menu())
                    ChooseInPopup(path, shown, menu);
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        menu->close();
    });
}

class DesignerScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Once per program (another test of it may have registered).
        if (PaletteEntries().empty())
            Register();
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("sales.kfm"));
        ASSERT_TRUE(QFile::copy(ExampleForm(), file));
        root = new TForm(nullptr);
        window = std::make_unique<TDesignerWindow>(root);
        window->Designer().OnError = [this](const QString& text) { errors << text; };
        window->Inspector().OnError = [this](const QString& text) { errors << text; };
        // A row past the printable width is left as it is.
        KivDropFastAsk = [] { return fcIgnore; };
        window->Load(file);
        ZeqPrepareDesignedForm(root);
        window->Start();
        formWidget = root->Widget();
        ASSERT_NE(formWidget, nullptr);
        formWidget->resize(std::max(formWidget->width(), 1000), std::max(formWidget->height(), 640));
        ASSERT_TRUE(kivtest::ShowOnScreen(formWidget)) << "the form's window is not shown";
        window->move(1100, 20);
        ASSERT_TRUE(kivtest::Handled());
    }
    void TearDown() override
    {
        KivDropFastAsk = nullptr;
        window.reset();
        root->Free();
        Application().ProcessMessages();
    }

    // The widget under a point of the form's window and the point in it.
    QWidget* At(QPoint p, QPoint& local)
    {
        QWidget* w = formWidget->childAt(p);
        if (!w)
            w = formWidget;
        local = w->mapFrom(formWidget, p);
        return w;
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        QPoint l;
        QWidget* w = At(p, l);
        QTest::mouseClick(w, Qt::LeftButton, mods, l);
        ASSERT_TRUE(kivtest::Handled());
    }
    // Presses at From, moves in steps to To, releases there.
    void Drag(QPoint from, QPoint to)
    {
        QPoint l;
        QWidget* w = At(from, l);
        QTest::mousePress(w, Qt::LeftButton, {}, l);
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = from + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, QPointF(w->mapFrom(formWidget, p)), QPointF(w->mapToGlobal(w->mapFrom(formWidget, p))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFrom(formWidget, to));
        ASSERT_TRUE(kivtest::Handled());
    }
    TControl* Named(const char* name) { return dynamic_cast<TControl*>(root->FindComponent(QString::fromLatin1(name))); }

    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kdes-XXXXXX"))};
    QString file;
    TForm* root = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QWidget* formWidget = nullptr;
    QStringList errors;
};

TEST_F(DesignerScreen, ScriptedEditSavesWhatWasDoneOnly)
{
    TControl* detail = Named("Detail");
    TControl* header = Named("PageHeader");
    ASSERT_TRUE(detail && header);
    const QRect detailRect = window->Designer().WindowRect(detail);
    ASSERT_FALSE(detailRect.isEmpty());
    const QImage opened = kivtest::GrabFromScreen(formWidget);
    kivtest::SaveScreenshot(opened, QStringLiteral("kdes-opened"));
    // The window is larger than the form: the rest shows the form's face,
    // not black.
    const QRect beyond(960, 520, 30, 100);
    EXPECT_EQ(kivtest::CountDark(opened, beyond), 0);
    EXPECT_EQ(kivtest::CountColor(opened, beyond, ToQColor(ColorToRGB(root->Color()))), beyond.width() * beyond.height());

    // A text label from the palette onto the detail band.
    QToolButton* button = window->PaletteButton(QStringLiteral("TZeqvarlabel"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    Click(detailRect.topLeft() + QPoint(720, 2));
    auto* label = dynamic_cast<TZeqLabel*>(root->FindComponent(QStringLiteral("Zeqvarlabel1")));
    ASSERT_NE(label, nullptr) << errors.join(u'\n').toStdString();
    EXPECT_EQ(label->Parent(), detail);
    EXPECT_EQ(label->Left(), 720);
    const QRect placed = window->Designer().WindowRect(label);

    // Moved 40 pixels to the right with the mouse (on the grid of 4).
    Drag(placed.center(), placed.center() + QPoint(41, 0));
    EXPECT_EQ(label->Left(), 760);
    EXPECT_EQ(label->Top(), placed.top() - detailRect.top());

    // Resized by its right handle: 16 pixels wider.
    const QRect moved = window->Designer().WindowRect(label);
    const int right = label->Left() + label->Width();
    Drag(QPoint(moved.right() + 1, moved.center().y()), QPoint(moved.right() + 17, moved.center().y()));
    EXPECT_EQ(label->Left(), 760);
    EXPECT_EQ(label->Left() + label->Width(), (right + 16 + 2) / 4 * 4);

    // The caption typed into the inspector.
    TObjectInspector& inspector = window->Inspector();
    inspector.Refill();
    const int row = inspector.RowOf(QStringLiteral("Caption"));
    ASSERT_GE(row, 0);
    inspector.scrollToItem(inspector.item(row, 1));
    ASSERT_TRUE(kivtest::Handled());
    // A double click as the window system gives it: press, release, then
    // the second press as a double click, and its release.
    const QPoint cell = inspector.visualItemRect(inspector.item(row, 1)).center();
    QTest::mouseClick(inspector.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(inspector.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(inspector.viewport(), Qt::LeftButton, {}, cell);
    ASSERT_TRUE(kivtest::Handled());
    auto* editor = inspector.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Sum"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(kivtest::Handled());
    EXPECT_EQ(label->Caption(), QStringLiteral("Sum"));

    // The fast label window, opened by a click on the overlay's Fast button.
    auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
    ASSERT_NE(report, nullptr);
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_NE(design, nullptr);
    const QRect fastButton = window->Designer().WindowRect(design->AutoLabelButton());
    ASSERT_FALSE(fastButton.isEmpty());
    Click(fastButton.center());
    ASSERT_TRUE(kivtest::Handled());
    auto* fast = dynamic_cast<TKivDropLabels*>(design->DropForm());
    ASSERT_NE(fast, nullptr);
    ASSERT_TRUE(fast->Visible());
    ASSERT_TRUE(kivtest::ShowOnScreen(fast->Widget(), QPoint(20, 700)));
    QWidget* list = fast->KivVariableList->Widget();
    ASSERT_NE(list, nullptr);
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(fast->Widget()), QStringLiteral("kdes-fast"));
    // Two variables chosen by clicks (Ctrl adds the second).
    auto rowCentre = [&](const char* name) {
        const int i = fast->KivVariableList->Items().indexOf(QString::fromLatin1(name));
        const TRect r = i >= 0 ? fast->KivVariableList->ItemRect(i) : TRect{};
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    const QPoint first = rowCentre("CustomerVar"), second = rowCentre("ProductVar");
    ASSERT_FALSE(first.isNull() || second.isNull());
    QTest::mouseClick(list, Qt::LeftButton, {}, first);
    QTest::mouseClick(list, Qt::LeftButton, Qt::ControlModifier, second);
    ASSERT_TRUE(kivtest::Handled());
    ASSERT_EQ(fast->SelectedList.Count(), 2);

    // Dragged onto the page header, at (420, 4) of the band, with Qt's drag
    // and drop: pressed on a chosen row, moved, and, once the drag runs, the
    // pointer taken over the band and released there.
    const QRect headerRect = window->Designer().WindowRect(header);
    ASSERT_TRUE(DragRowTo(list, second, formWidget->windowHandle(),
                          formWidget->mapToGlobal(headerRect.topLeft() + QPoint(420, 4))));
    ASSERT_TRUE(kivtest::Handled());
    ASSERT_EQ(fast->VarLabelList.size(), 2u) << errors.join(u'\n').toStdString();
    for (TZeqLabel* l : fast->VarLabelList)
        EXPECT_EQ(l->Parent(), header);
    EXPECT_EQ(fast->VarLabelList.front()->Left(), 420);

    const QImage shot = kivtest::GrabFromScreen(formWidget);
    kivtest::SaveScreenshot(shot, QStringLiteral("kdes-edited"));

    // Saved: Ctrl+S typed into the form's window (through the window
    // system's key handling, where shortcuts are matched).
    formWidget->activateWindow();
    ASSERT_TRUE(kivtest::Shared().WaitActive(formWidget) && kivtest::Handled());
    QTest::keyClick(formWidget->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(kivtest::Handled());
    const QByteArray original = ReadAll(ExampleForm()), saved = ReadAll(file);
    // Kept beside the screenshots for a person to compare.
    QFile::remove(QFileInfo(dir.path()).dir().filePath(QStringLiteral("kdes-edited.kfm")));
    QFile::copy(file, QFileInfo(dir.path()).dir().filePath(QStringLiteral("kdes-edited.kfm")));
    QStringList gone, came;
    Diff(original, saved, gone, came);
    // Nothing of the example's own text went; what came are the three labels.
    EXPECT_TRUE(gone.isEmpty()) << gone.join(u'\n').toStdString();
    QStringList expected;
    auto block = [&](const QString& head, const QStringList& props) {
        expected << QStringLiteral("        ") + head;
        for (const QString& p : props)
            expected << QStringLiteral("          ") + p;
        expected << QStringLiteral("        end");
    };
    block(QStringLiteral("object Zeqvarlabel: TZeqvarlabel"),
          {"Left = 420", "Top = 4", "Width = 65", "Height = 17", "Variable = CustomerVar"});
    block(QStringLiteral("object Zeqvarlabel2: TZeqvarlabel"),
          {"Left = 495", "Top = 4", "Width = 65", "Height = 17", "Variable = ProductVar"});
    block(QStringLiteral("object Zeqvarlabel1: TZeqvarlabel"), {QStringLiteral("Left = 760"), QStringLiteral("Top = %1").arg(label->Top()),
                                                               QStringLiteral("Width = %1").arg(label->Width()), "Height = 17", "Caption = 'Sum'"});
    QStringList sortedCame = came, sortedExpected = expected;
    sortedCame.sort();
    sortedExpected.sort();
    EXPECT_EQ(sortedCame, sortedExpected) << came.join(u'\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // The saved form runs: the example program prints it to a PDF file.
    QProcess run;
    run.start(Program("../examples/salesreport"),
              {QStringLiteral("--form"), file, QStringLiteral("--database"), dir.filePath(QStringLiteral("sales.db")),
               QStringLiteral("--make-database"), QStringLiteral("40"), QStringLiteral("--out"),
               dir.filePath(QStringLiteral("out.kiv"))});
    ASSERT_TRUE(run.waitForStarted()) << run.errorString().toStdString();
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("out.kiv"))).size(), 0);
}

TEST_F(DesignerScreen, KeysMoveResizeCopyPasteAndDelete)
{
    TControl* header = Named("PageHeader");
    TControl* detail = Named("Detail");
    ASSERT_TRUE(header && detail);
    // The title label of the page header, by a click on it.
    auto* title = dynamic_cast<TZeqLabel*>(static_cast<TWinControl*>(header)->Controls(0));
    ASSERT_NE(title, nullptr);
    Click(window->Designer().WindowRect(title).topLeft() + QPoint(5, 5));
    ASSERT_EQ(window->Designer().SelectedControls(), std::vector<TControl*>{title});
    const int left = title->Left(), top = title->Top(), width = title->Width();
    // Arrows move by the grid, Ctrl by a pixel, Shift resizes.
    QTest::keyClick(formWidget, Qt::Key_Right);
    QTest::keyClick(formWidget, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(formWidget, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(title->Left(), left + 4);
    EXPECT_EQ(title->Top(), top + 1);
    EXPECT_EQ(title->Width(), width + 4);

    // Copied, and pasted onto the detail band.
    QTest::keyClick(formWidget, Qt::Key_C, Qt::ControlModifier);
    Click(window->Designer().WindowRect(detail).topLeft() + QPoint(760, 3));
    ASSERT_EQ(window->Designer().SelectedControls(), std::vector<TControl*>{detail});
    QTest::keyClick(formWidget, Qt::Key_V, Qt::ControlModifier);
    const std::vector<TControl*> pasted = window->Designer().SelectedControls();
    ASSERT_EQ(pasted.size(), 1u) << errors.join(u'\n').toStdString();
    EXPECT_EQ(pasted.front()->Parent(), detail);
    EXPECT_EQ(pasted.front()->Caption(), title->Caption());

    // Delete takes it away again; the selection goes to its band.
    QTest::keyClick(formWidget, Qt::Key_Delete);
    EXPECT_EQ(window->Designer().SelectedControls(), std::vector<TControl*>{detail});
    EXPECT_EQ(static_cast<TWinControl*>(detail)->ControlCount(), 6);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // Saved, the form differs by the moved and widened title only.
    ASSERT_TRUE(window->Save());
    QStringList gone, came;
    Diff(ReadAll(ExampleForm()), ReadAll(file), gone, came);
    EXPECT_EQ(gone, (QStringList{QStringLiteral("          Left = 0"), QStringLiteral("          Top = 2"),
                                 QStringLiteral("          Width = 300")}));
    EXPECT_EQ(came, (QStringList{QStringLiteral("          Left = 4"), QStringLiteral("          Top = 3"),
                                 QStringLiteral("          Width = 304")}));
}

TEST_F(DesignerScreen, UntouchedFormSavesTheSameBytes)
{
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(formWidget), QStringLiteral("kdes-untouched"));
    ASSERT_TRUE(window->Save());
    EXPECT_EQ(ReadAll(file), ReadAll(ExampleForm()));
}

TEST_F(DesignerScreen, BandManagerDragsABandOntoAnother)
{
    auto* page = dynamic_cast<TZeqPage*>(root->FindComponent(QStringLiteral("SalesPage")));
    auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("SalesReport")));
    ASSERT_TRUE(page && report);
    auto* design = dynamic_cast<TZeqReportDesign*>(report->RepDesign());
    ASSERT_NE(design, nullptr);
    // The band manager, opened by a click on the overlay's Band button.
    Click(window->Designer().WindowRect(design->PageManButton()).center());
    ASSERT_TRUE(kivtest::Handled());
    auto* manager = dynamic_cast<TZeqPageManager*>(page->PageManager());
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->Visible());
    ASSERT_TRUE(kivtest::ShowOnScreen(manager->Widget(), QPoint(20, 480)));
    QWidget* list = manager->BandList->Widget();
    ASSERT_NE(list, nullptr);
    auto rowOf = [&](TZeqBand* band) {
        const int i = manager->BandList->IndexOfObject(band);
        const TRect r = i >= 0 ? manager->BandList->ItemRect(i) : TRect{};
        return QPoint(r.Left + 40, (r.Top + r.Bottom) / 2);
    };

    // A sub band below the detail band, through the list's popup menu.
    const QPoint detailRow = rowOf(page->Detail());
    QTest::mouseClick(list, Qt::LeftButton, {}, detailRow);
    QStringList popups;
    ChooseInPopup({QStringLiteral("Add Sub Band"), QStringLiteral("Below")}, &popups);
    QTest::mouseClick(list, Qt::RightButton, {}, detailRow);
    ASSERT_TRUE(kivtest::Handled());
    auto* sub = dynamic_cast<TZeqSubBand*>(manager->SelectedBand());
    ASSERT_NE(sub, nullptr) << popups.join(u' ').toStdString();
    EXPECT_EQ(sub->Band(), page->Detail());

    // Dragged onto the page footer's row: the sub band goes under it.
    TZeqBand* foot = page->PageFoot();
    ASSERT_NE(foot, nullptr);
    ASSERT_TRUE(kivtest::Handled());
    const QRect before = window->Designer().WindowRect(sub);
    ASSERT_TRUE(DragRowTo(list, rowOf(sub), list->window()->windowHandle(), list->mapToGlobal(rowOf(foot))));
    ASSERT_TRUE(kivtest::Handled());
    EXPECT_EQ(sub->Band(), foot);
    EXPECT_EQ(sub->UpdateLevel(), foot->UpdateLevel());
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(manager->Widget()), QStringLiteral("kdes-bands"));
    // On the page it stands under the page footer, with its caption strip.
    const QRect footRect = window->Designer().WindowRect(foot), subRect = window->Designer().WindowRect(sub);
    ASSERT_FALSE(footRect.isEmpty() || subRect.isEmpty());
    EXPECT_GT(subRect.top(), footRect.bottom());
    const QImage moved = kivtest::GrabFromScreen(formWidget);
    kivtest::SaveScreenshot(moved, QStringLiteral("kdes-subband"));
    // The selection handles went with the band: none is left where it was.
    for (QPoint at : {QPoint(before.left(), before.top()), QPoint(before.center().x(), before.top()),
                      QPoint(before.right() + 1, before.top()), QPoint(before.right() + 1, before.center().y()),
                      QPoint(before.right() + 1, before.bottom() + 1)}) {
        const QRect handle(at - QPoint(3, 3), QSize(6, 6));
        EXPECT_LT(kivtest::CountColor(moved, handle, Qt::black), 30) << at.x() << "," << at.y();
    }
    // Dragged onto a row that does not take it: nothing changes.
    ASSERT_TRUE(DragRowTo(list, rowOf(sub), list->window()->windowHandle(), list->mapToGlobal(rowOf(sub) + QPoint(0, 0))));
    ASSERT_TRUE(kivtest::Handled());
    EXPECT_EQ(sub->Band(), foot);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(DesignerScreen, RefusedValueSaysWhichAndWhy)
{
    Click(window->Designer().WindowRect(Named("Detail")).topLeft() + QPoint(2, 4));
    TObjectInspector& inspector = window->Inspector();
    inspector.Refill();
    const int row = inspector.RowOf(QStringLiteral("AlignHorizontal"));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(inspector.ValuesOf(row).contains(QStringLiteral("laRight")));
    EXPECT_FALSE(inspector.SetRowValue(row, QStringLiteral("Sideways")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("Sideways"))) << errors.front().toStdString();
    EXPECT_TRUE(errors.front().contains(QStringLiteral("laRight"))) << errors.front().toStdString();
}

} // namespace
