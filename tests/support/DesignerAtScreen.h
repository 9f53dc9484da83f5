#pragma once
// The designer's window on the X server, worked by the server's own pointer
// and keys as a person works it: a form file copied into a folder of the
// test and opened, its windows shown, the questions the designer asks
// answered as the test says and remembered, and the saved form run by
// kivform over a sales database the sales example makes.
#include "platform/design/DesignerWindow.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QWindow>

#include <QComboBox>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace kivtest {

// X key symbols the tests type.
constexpr unsigned long XKeyA = 0x61, XKeyC = 0x63, XKeyO = 0x6f, XKeyS = 0x73, XKeyV = 0x76, XKeyY = 0x79, XKeyZ = 0x7a, XKeyDelete = 0xffff,
                        XKeyReturn = 0xff0d, XKeyEscape = 0xff1b;

class DesignerAtScreen : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A copy of the form file (a path of the source tree) in the test's folder.
    QString CopyForm(const QString& source, const QString& name);
    // The region totals form (tests/fixtures/forms) copied into the test's
    // folder, its data set reading the test's sales database.
    QString CopyRegionTotals();
    // Opens File in a designer window of its own, shown beside the form; a
    // new form, as the designer starts without a file, when File is empty,
    // and a new form to be saved as File when there is none.
    void Open(const QString& file);
    // The sales database (made once per test by the sales example).
    QString Database();

    kiv::TFormDesigner& Designer() { return window->Designer(); }
    QWidget* Form() const { return root->Widget(); }
    template <typename T = kiv::TComponent>
    T* Find(const QString& name) const
    {
        return dynamic_cast<T*>(root->FindComponent(name));
    }

    // Where a point of a control (Offset from its top left) is on the screen.
    QPoint OnScreen(kiv::TControl* control, QPoint offset) const;
    // The server's click there, once the form's window is active; waits
    // until the events reached the designer.
    void Click(QPoint screen, unsigned button = 1);
    void ClickOn(kiv::TControl* control, QPoint offset = QPoint(4, 4));
    // Presses at From and releases at To, in steps.
    void Drag(QPoint from, QPoint to);
    // A key typed at the active window (Control held when asked), once the
    // window Target is active.
    void Key(unsigned long keysym, bool control = false, QWidget* target = nullptr);
    // Waits for the window of Widget to be settled on the server and the
    // active one (asking the window manager for it when another is).
    bool Activate(QWidget* widget);
    // Screen, a point of one of this program's windows as the program last
    // heard of it, where the server has it once that window is active.
    QPoint Aim(QPoint screen);

    void DoubleClick(QPoint screen);
    // Chooses Entry in the drop-down Box by the pointer (its list opened
    // by its arrow unless it is open already).
    void ChooseInList(QComboBox* box, const QString& entry);
    // Chooses Entry ("Name: Class") in the component list by the pointer.
    void ChooseComponent(const QString& entry);
    // The inspector's value cell of Property on the screen.
    QPoint InspectorCell(const QString& property);
    // Opens the text dialog of the inspector's row Property by a double
    // click and puts Text in place of its text (Ctrl+A, Ctrl+V), then OK.
    void EditTextOfRow(const QString& property, const QString& text);
    // Opens the inspector's row Property for typing by a double click and
    // puts Text in place of its value (Ctrl+A, Ctrl+V), then Enter.
    void TypeIntoRow(const QString& property, const QString& text);
    // Chooses Value in the drop-down of the inspector's row Property.
    void ChooseInRow(const QString& property, const QString& value);
    // Ctrl+A, then Text from the clipboard (Ctrl+V), as a person pastes,
    // once Target's window is active.
    void Paste(const QString& text, QWidget* target);

    // Opens a popup menu by a right click at At and chooses the entries of
    // Path in it and its submenus (a menu runs a loop of its own: the
    // entries are clicked from within); false when one is missing or off.
    bool ChooseInMenu(QPoint at, const QStringList& path);

    // Saves with Ctrl+S and waits for the file to change.
    void SaveByKeys();
    // kivform's PDF of File as text (pdftotext -layout), over the sales
    // database; fails the test when kivform does.
    QString RunPrinted(const QString& file);
    // The sums of the orders' amounts per region, as sqlite3 adds them.
    QStringList SqliteRegionTotals();

    TServerInput input;
    QTemporaryDir dir;
    kiv::TForm* root = nullptr;
    std::unique_ptr<kiv::TDesignerWindow> window;
    // The questions asked ("Caption: Text") and what the designer reported.
    QStringList asked, errors, notices;
    // The answers to the next message boxes, in order (then the default one).
    std::deque<int> answers;
    // The file the next open or save dialog picks.
    QString nextFile;
    kiv::TDialogAnswerer previous;
    // The text the next text dialog is given (empty: it is cancelled), and
    // the name of the screenshot kept of it before OK (none when empty).
    QString dialogText, dialogShot;
    void WorkTextDialog();
    QString database;

    // The shown editor of the inspector's rows that inherits Kind ("QLineEdit").
    QWidget* RowEditor(const char* kind) const;

private:
    // The editor Kind of the inspector's row Property, opened by a double
    // click on its value; null, with a test failure, when none opened.
    QWidget* EditRow(const QString& property, const char* kind);
    // The window Activate last waited for, and its place then.
    QPointer<QWidget> settled;
    QRect settledPlace;
};

// The sales example's form (examples/salesreport/sales.kfm).
QString SalesExampleForm();

// A designer window of its own, started, on the sales example's form copied
// into Dir as sales.kfm and prepared for design, or on a new form when
// Example is false; the palette's classes registered first. Before runs on
// the window ahead of the loading. Null, with a test failure, when the copy
// failed.
std::unique_ptr<kiv::TDesignerWindow> StartDesigner(kiv::TForm*& root, const QTemporaryDir& dir, bool example = true,
                                                    const std::function<void(kiv::TDesignerWindow&)>& before = {});
// The window closed, its form freed and what they posted run.
void CloseDesigner(std::unique_ptr<kiv::TDesignerWindow>& window, kiv::TForm*& root);

// The amounts printed after "Region total" in a report's text, in print order.
QStringList PrintedRegionTotals(const QString& text);

} // namespace kivtest
