// The designer's own window on a real X server: the inspector names what it
// shows and renames it, the File menu saves under another name, and closing
// with unsaved changes asks first.
#include "designer/ZeqReg.h"
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace kiv;

// The shipped example form: SetUp copies it into a fresh temporary directory, so tests write only
// to the copy, and the original stays the unchanged reference for "nothing saved".
QString ExampleForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

QString ReadText(const QString& file)
{
    QFile f(file);
    // Returns an empty string when the file cannot be opened, so a save that never happened reads
    // as empty text.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class DesignerWindowScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the palette classes only while the list is empty, so the fixtures after the
        // first do not register them again.
        if (PaletteEntries().empty())
            Register();
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("sales.kfm"));
        ASSERT_TRUE(QFile::copy(ExampleForm(), file));
        root = new TForm(nullptr);
        window = std::make_unique<TDesignerWindow>(root);
        // Inspector errors are collected rather than shown, so a test can count refusals and read
        // their reasons.
        window->Inspector().OnError = [this](const QString& text) { errors << text; };
        window->Load(file);
        ZeqPrepareDesignedForm(root);
        window->Start();
        formWidget = root->Widget();
        ASSERT_NE(formWidget, nullptr);
        ASSERT_TRUE(kivtest::ShowOnScreen(formWidget)) << "the form's window is not shown";
        ASSERT_TRUE(kivtest::ShowOnScreen(window.get(), QPoint(1000, 20))) << "the designer's window is not shown";
        // Every question's text is recorded in asked; a save-file request is answered with saveAs
        // and OK, and any other question with answer, which starts as IDCANCEL.
        previous = SetDialogAnswerer([this](TDialogRequest& r) {
            asked << r.Text;
            if (r.Kind == TDialogKind::dkSaveFile) {
                r.FileName = saveAs;
                return IDOK;
            }
            return answer;
        });
    }
    void TearDown() override
    {
        // The answerer is restored first, because this fixture's lambda captures this and would be
        // called after the fixture is gone.
        SetDialogAnswerer(previous);
        // The window, built on root, is destroyed before root is freed.
        window.reset();
        root->Free();
        Application().ProcessMessages();
    }

    // Types Text into the inspector's value cell of Property, as a person
    // does: a double click on the cell, the text, Enter.
    void TypeInto(const QString& property, const QString& text)
    {
        TObjectInspector& inspector = window->Inspector();
        // Refill makes RowOf see the properties of the current selection.
        inspector.Refill();
        const int row = inspector.RowOf(property);
        ASSERT_GE(row, 0);
        // The cell is scrolled into view so that its visual rectangle, and so the click point,
        // lies inside the viewport.
        inspector.scrollToItem(inspector.item(row, 1));
        ASSERT_TRUE(kivtest::Handled());
        const QPoint cell = inspector.visualItemRect(inspector.item(row, 1)).center();
        QTest::mouseClick(inspector.viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(inspector.viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseRelease(inspector.viewport(), Qt::LeftButton, {}, cell);
        ASSERT_TRUE(kivtest::Handled());
        // The in-place editor is looked for as a line edit under the viewport; null means the
        // double click opened no editor.
        auto* editor = inspector.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // Selecting all makes the typed text replace the old value rather than add to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(kivtest::Handled());
    }
    // The amount label of the detail band (the example's labels have no names).
    TControl* AmountLabel()
    {
        auto* detail = dynamic_cast<TWinControl*>(root->FindComponent(QStringLiteral("Detail")));
        // A failed cast or a missing Detail ends the loop and gives null; the first control at
        // Left 400 is taken as the amount label.
        for (int i = 0; detail && i < detail->ControlCount(); ++i)
            if (detail->Controls(i)->Left() == 400)
                return detail->Controls(i);
        return nullptr;
    }
    // Clicks a control of the form on the screen.
    void ClickOn(TControl* control)
    {
        ASSERT_NE(control, nullptr);
        // Four pixels inside the top-left corner, so the click lands on the control and not on its
        // border; childAt finds the widget under that point, falling back to the form itself.
        const QPoint p = window->Designer().WindowRect(control).topLeft() + QPoint(4, 4);
        QWidget* w = formWidget->childAt(p);
        if (!w)
            w = formWidget;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(formWidget, p));
        ASSERT_TRUE(kivtest::Handled());
        // The inspector is refilled so it shows the control just selected.
        window->Inspector().Refill();
    }
    QString Shown() const { return window->findChild<QLabel*>(QStringLiteral("selection"))->text(); }

    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kwin-XXXXXX"))};
    QString file, saveAs;
    TForm* root = nullptr;
    std::unique_ptr<TDesignerWindow> window;
    QWidget* formWidget = nullptr;
    QStringList errors, asked;
    int answer = IDCANCEL;
    TDialogAnswerer previous;
};

TEST_F(DesignerWindowScreen, InspectorNamesWhatItShowsAndRenamesIt)
{
    TControl* label = AmountLabel();
    ClickOn(label);
    // An unnamed control is shown by its class alone; once named it shows as "Name: Class".
    EXPECT_EQ(Shown(), QStringLiteral("TZeqvarlabel"));
    TObjectInspector& inspector = window->Inspector();
    ASSERT_EQ(inspector.RowOf(QStringLiteral("Name")), 0);
    EXPECT_EQ(inspector.item(0, 1)->text(), QString());
    kivtest::SaveScreenshot(kivtest::GrabFromScreen(window.get()), QStringLiteral("kdes-inspector-name"));

    // A name that is no identifier, or taken, is refused with the reason.
    TypeInto(QStringLiteral("Name"), QStringLiteral("Amount Label"));
    // "Detail" is already the name of a band, so this rename is refused as taken.
    TypeInto(QStringLiteral("Name"), QStringLiteral("Detail"));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Amount Label")) && errors[0].contains(QStringLiteral("not a valid")))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains(QStringLiteral("already exists"))) << errors[1].toStdString();
    // Both refusals leave the label unnamed.
    EXPECT_EQ(label->Name(), QString());

    TypeInto(QStringLiteral("Name"), QStringLiteral("AmountLabel"));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(label->Name(), QStringLiteral("AmountLabel"));
    EXPECT_EQ(Shown(), QStringLiteral("AmountLabel: TZeqvarlabel"));
    EXPECT_TRUE(window->isWindowModified());

    // Saved under another name through the File menu's key: the rename is
    // the one line that changed.
    saveAs = dir.filePath(QStringLiteral("renamed.kfm"));
    // Ctrl+Shift+S asks for a file name, which the answerer fills with saveAs.
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(kivtest::Handled());
    EXPECT_FALSE(window->isWindowModified());
    const QString before = ReadText(file), after = ReadText(saveAs);
    ASSERT_FALSE(after.isEmpty());
    QString expected = before;
    // the header of the amount label's block names it now
    const qsizetype at = before.lastIndexOf(QStringLiteral("object TZeqvarlabel"),
                                            before.indexOf(QStringLiteral("Variable = AmountVar\n          DataFormat")));
    ASSERT_GT(at, 0);
    // The expected file is the old text with only that header changed, e.g. "object TZeqvarlabel"
    // becomes "object AmountLabel: TZeqvarlabel".
    expected.replace(at, qsizetype(qstrlen("object TZeqvarlabel")), QStringLiteral("object AmountLabel: TZeqvarlabel"));
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("renamed.kfm")));
}

TEST_F(DesignerWindowScreen, ClosingWithUnsavedChangesAsksFirst)
{
    ClickOn(AmountLabel());
    // Moving the label to 404 is the unsaved change.
    TypeInto(QStringLiteral("Left"), QStringLiteral("404"));
    ASSERT_TRUE(window->isWindowModified());

    // Cancel keeps both windows open and the change unsaved.
    answer = IDCANCEL;
    // With Cancel as the answer, Ctrl+Q asks exactly once and writes nothing, so the copy still
    // equals the example.
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(kivtest::Handled());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("sales.kfm"))) << asked[0].toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(formWidget->isVisible());
    EXPECT_EQ(ReadText(file), ReadText(ExampleForm()));

    // Closing the form's window asks too; Yes saves the change and closes.
    answer = IDYES;
    // Closing the form's own window asks a second question; Yes writes the change to the original
    // file name.
    formWidget->close();
    ASSERT_TRUE(kivtest::Handled());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(formWidget->isVisible());
    EXPECT_TRUE(ReadText(file).contains(QStringLiteral("Left = 404")));
}

TEST_F(DesignerWindowScreen, UntouchedFormClosesWithoutAQuestion)
{
    // With no edit made, Ctrl+Q closes the window without calling the answerer.
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(kivtest::Handled());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(window->isVisible());
}

} // namespace
