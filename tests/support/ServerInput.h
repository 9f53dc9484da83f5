#pragma once
// The X server's own input for the tests that drive real windows: the
// pointer moved and pressed, keys typed, as by a person at the screen (the
// server's test extension), and waits on what the server reports, each
// bounded, instead of sleeps:
//
//   TServerInput input;
//   ASSERT_TRUE(input.WaitSettled(dialog));        // viewable, framed, still
//   input.ClickOn(button);                         // its place read just now
//   ASSERT_TRUE(input.KeyTo(dialog, XK_Return));   // only once it is active
//   ASSERT_TRUE(input.Handled());                  // this program has it all
//   const unsigned long w = input.WaitWindow("kivdesign: ");  // another program's
//   kivtest::Handled();                            // no TServerInput at hand
//
// A modal window still open after the test's input is closed by a
// TModalGuard, so that a miss fails in seconds with its title named.
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <initializer_list>

class QWidget;

namespace kivtest {

class TServerInput {
public:
    TServerInput();
    ~TServerInput();
    TServerInput(const TServerInput&) = delete;
    TServerInput& operator=(const TServerInput&) = delete;

    // False when the server or its test extension is not there.
    bool Ready() const { return FDisplay != nullptr; }

    // Raw input at screen coordinates.
    void MoveTo(QPoint p);
    // Button 1 is the left one, 3 the right one.
    void Button(bool press, unsigned button = 1);
    void Click(QPoint p, unsigned button = 1);
    // Presses at From, moves there in steps, releases at To, and waits
    // until this program has handled it (see Handled).
    void Drag(QPoint from, QPoint to);
    // A key by its X key symbol, with Control held when asked, to whichever
    // window has the focus (KeyTo waits for the right one first).
    void Key(unsigned long keysym, bool control = false);
    // A key with the modifiers held ("Alt_L", "Shift_L"), by their names.
    void Key(const char* keysym, const QStringList& modifiers);
    // Printable ASCII text, shifted where the keyboard wants it.
    void Type(const QString& text);
    // Resizes a top-level window as a window manager does for a person
    // dragging its frame (the program learns it from the server).
    void ResizeWindow(unsigned long window, int width, int height);

    // Windows as the server knows them. Window ids are the programs' own
    // top-level windows (inside the window manager's frames); the QWidget
    // forms take the widget's top-level window. Each wait lets this
    // program's events run and gives up after Ms milliseconds.

    // Until each of Windows is visible and settled (WaitSettled), and this
    // program has handled what the server sent for them; false after Ms.
    bool WaitShown(std::initializer_list<QWidget*> windows, int ms = 15000);
    // The window manager's active window (_NET_ACTIVE_WINDOW); 0 when none.
    unsigned long ActiveWindow() const;
    // Viewable, framed by the window manager (_NET_FRAME_EXTENTS set; popups
    // need no frame) and in the same place and size on two reads apart.
    bool WaitSettled(unsigned long window, int ms = 15000);
    bool WaitSettled(QWidget* widget, int ms = 15000);
    // The window manager's active window (_NET_ACTIVE_WINDOW) is Window;
    // asks the window manager for it half way if it has not come.
    bool WaitActive(unsigned long window, int ms = 15000);
    bool WaitActive(QWidget* widget, int ms = 15000);
    // The window's pixels on the screen are the same on two reads apart and
    // not all of one colour: the program has painted it.
    bool WaitDrawn(unsigned long window, int ms = 15000);
    // The window's pixels on the screen now (null when it is not viewable).
    QImage Shot(unsigned long window) const;
    // The window's pixels differ from Before and are the same on two reads
    // apart: a program (this one or another) has answered input that
    // changes what the window shows. Take Before just ahead of the input.
    bool WaitChanged(unsigned long window, const QImage& before, int ms = 15000);
    // Some program owns the drag-and-drop selection (XdndSelection): a drag
    // has begun (for a program's first drag; it keeps the selection after).
    bool WaitDragging(int ms = 15000);
    // A program holds the keyboard (as a menu or a list that pops up does),
    // or, with Open false, no longer does.
    bool WaitPopup(bool open = true, int ms = 15000);
    // Until no viewable window holds Title in its name.
    bool WaitGone(const QString& title, int ms = 15000);
    // A viewable window of any program whose name holds Title (equals it
    // when Exact), topmost first; 0 when none.
    unsigned long FindWindow(const QString& title, bool exact = false) const;
    // Such a window once it is shown and settled; 0 when it did not come.
    unsigned long WaitWindow(const QString& title, int ms = 30000, bool exact = false);
    // The names of the viewable top-level windows, topmost first, one a line
    // (for failure messages).
    QString Titles() const;
    // The window's area on the screen as the server has it now (null when
    // it is not viewable).
    QRect Place(unsigned long window) const;
    // Local point of Widget on the screen, from where the server has its
    // top-level window now (not the place the program last heard of).
    QPoint At(const QWidget* widget, QPoint local) const;
    QPoint At(const QWidget* widget) const;

    // Input aimed at a target whose place is read again just before (none
    // for a null widget).
    void ClickOn(const QWidget* widget, QPoint local, unsigned button = 1);
    void ClickOn(const QWidget* widget, unsigned button = 1);
    void ClickAt(unsigned long window, QPoint local, unsigned button = 1);
    // Both clicks sent at once, so that the server stamps them close together
    // however slowly this program runs.
    void DoubleClick(QPoint p);
    void DoubleClickOn(const QWidget* widget);
    void DragOn(const QWidget* widget, QPoint from, QPoint to);
    // A key once Window (Widget's top-level) is the active window; false,
    // with no key sent, when it did not become active.
    bool KeyTo(unsigned long window, unsigned long keysym, bool control = false);
    bool KeyTo(const QWidget* widget, unsigned long keysym, bool control = false);

    // Waits until this program has received from the server everything
    // sent so far (its input too) and handled it; false after Ms. Input
    // that opens a modal window returns when that window closes.
    bool Handled(int ms = 10000);

private:
    void Flush();
    unsigned long AtomOf(const char* name) const;
    // Until the window's pixels are the same on two reads apart and Accept
    // holds for them.
    bool WaitStill(unsigned long window, int ms, const std::function<bool(const QImage&)>& accept);
    bool Framed(unsigned long window) const;
    unsigned long Root() const;

    void* FDisplay = nullptr;
    QWidget* FMarker = nullptr;  // receives the marks that Handled waits for
    long FMarks = 0;
};

// One connection kept for the whole program (for Handled and WhenShown).
TServerInput& Shared();

// Handled() of one connection kept for the whole program: where a test has
// no TServerInput of its own at hand. Without an X server (offscreen) it
// runs the posted events and paints due.
bool Handled(int ms = 10000);

// A key to the window of this program that has the focus (its modal
// window, or its active one) once the window manager has made that window
// the active one; to an open popup (menu, list) at once. False, with no key
// sent, when no window of this program became active.
bool KeyHere(TServerInput& input, unsigned long keysym, bool control = false);

// Runs Step from the event loop (inside modal loops too) once Find answers
// a visible window, settled on the server and what the server sent for it
// handled; a test failure when none comes within Ms.
void WhenShown(const std::function<QWidget*()>& find, const std::function<void(QWidget*)>& step, int ms = 30000);

// The clicks this program receives while it lives: a click that must stay a
// click of its own (not the second of a double click, nor one a list that
// just opened drops) waits until the double-click interval has passed since
// the last click ended, its release handled.
class TClickClock : public QObject {
public:
    TClickClock();
    ~TClickClock() override;
    // False when that did not come within Ms.
    bool WaitPastDoubleClick(int ms = 5000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QElapsedTimer FLast;  // since the last press or release
};

// Closes the modal windows (message boxes, dialogs, popups) of this program
// that stay open Ms milliseconds, and those open when it ends, and names
// them: a test whose input missed fails in seconds instead of hanging.
class TModalGuard {
public:
    explicit TModalGuard(int ms = 15000);
    ~TModalGuard();
    TModalGuard(const TModalGuard&) = delete;
    TModalGuard& operator=(const TModalGuard&) = delete;
    // Closes what is open now; the titles of every window it has closed.
    QStringList CloseNow();
    QStringList Closed() const { return FClosed; }

private:
    QTimer FTimer;
    QElapsedTimer FClock;  // since FOpen was first seen open
    QPointer<QWidget> FOpen;
    int FMs;
    QStringList FClosed;
};

} // namespace kivtest
