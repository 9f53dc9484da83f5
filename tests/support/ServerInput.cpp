#include "support/ServerInput.h"

#include "support/ScreenTestSupport.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QHash>
#include <QMenu>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

namespace kivtest {

namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

// The marks that TServerInput::Handled sends to this program, by the window
// they were sent to: the last one each window has received.
class TMarkFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !FType)
            return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        auto* m = static_cast<xcb_client_message_event_t*>(message);
        if (m->type != FType)
            return false;
        FSeen[m->window] = long(m->data.data32[0]);
        return true;
    }
    unsigned long FType = 0;
    QHash<unsigned long, long> FSeen;
};

TMarkFilter& Marks()
{
    static TMarkFilter* filter = [] {
        auto* f = new TMarkFilter;
        QCoreApplication::instance()->installNativeEventFilter(f);
        return f;
    }();
    return *filter;
}

// A window property of 32-bit items (CARDINAL, WINDOW, ...); empty when unset.
QList<unsigned long> Property32(Display* d, Window w, Atom property, Atom type)
{
    QList<unsigned long> items;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 64, False, type, &actual, &format, &count, &after, &data) == Success
        && data && format == 32) {
        const auto* v = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            items << v[i];
    }
    if (data)
        XFree(data);
    return items;
}

QString WindowName(Display* d, Window w)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString name;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after, &data)
            == Success
        && data && format == 8)
        name = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    if (!name.isEmpty())
        return name;
    char* old = nullptr;
    if (XFetchName(d, w, &old) && old)
        name = QString::fromLocal8Bit(old);
    if (old)
        XFree(old);
    return name;
}

bool Viewable(Display* d, Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The named window at or under W (a window manager's frame holds the
// program's own window), or 0.
Window Named(Display* d, Window w, int depth)
{
    if (!WindowName(d, w).isEmpty())
        return w;
    if (depth == 0)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count))
        for (unsigned int i = count; i-- > 0 && !found;)
            if (Viewable(d, children[i]))
                found = Named(d, children[i], depth - 1);
    if (children)
        XFree(children);
    return found;
}

// The viewable top-level windows of the programs, topmost first.
QList<Window> ShownWindows(Display* d)
{
    QList<Window> list;
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count))
        return list;
    for (unsigned int i = count; i-- > 0;)
        if (Viewable(d, children[i]))
            if (Window w = Named(d, children[i], 3))
                list << w;
    if (children)
        XFree(children);
    return list;
}

} // namespace

TServerInput::TServerInput()
{
    int event = 0, error = 0, major = 0, minor = 0;
    Display* d = XOpenDisplay(nullptr);
    if (d && !XTestQueryExtension(d, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        d = nullptr;
    }
    FDisplay = d;
}

TServerInput::~TServerInput()
{
    delete FMarker;
    if (FDisplay)
        XCloseDisplay(Dpy(FDisplay));
}

unsigned long TServerInput::Root() const { return DefaultRootWindow(Dpy(FDisplay)); }

unsigned long TServerInput::AtomOf(const char* name) const { return XInternAtom(Dpy(FDisplay), name, False); }

// Input goes out at a person's pace: a program that handles one event by
// changing what lies under the pointer meets the next one after that.
void TServerInput::Flush()
{
    XSync(Dpy(FDisplay), False);
    QThread::msleep(60);
}

void TServerInput::MoveTo(QPoint p)
{
    XTestFakeMotionEvent(Dpy(FDisplay), -1, p.x(), p.y(), CurrentTime);
    Flush();
}

void TServerInput::Button(bool press, unsigned button)
{
    XTestFakeButtonEvent(Dpy(FDisplay), button, press, CurrentTime);
    Flush();
}

void TServerInput::Click(QPoint p, unsigned button)
{
    MoveTo(p);
    Button(true, button);
    Button(false, button);
}

void TServerInput::Drag(QPoint from, QPoint to)
{
    // The server keeps the order; a step handled before the next could
    // enter a drag-and-drop loop here that waits for the release.
    MoveTo(from);
    Button(true);
    for (int i = 1; i <= 8; ++i)
        MoveTo(from + (to - from) * i / 8);
    Button(false);
    Handled();
}

void TServerInput::Key(unsigned long keysym, bool control)
{
    Display* d = Dpy(FDisplay);
    const unsigned ctrl = XKeysymToKeycode(d, 0xffe3);  // Control_L
    const unsigned code = XKeysymToKeycode(d, keysym);
    if (control)
        XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (control)
        XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
    Flush();
}

void TServerInput::Key(const char* keysym, const QStringList& modifiers)
{
    Display* d = Dpy(FDisplay);
    QList<KeyCode> held;
    for (const QString& m : modifiers)
        held << XKeysymToKeycode(d, XStringToKeysym(m.toLatin1().constData()));
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
    for (KeyCode m : held)
        XTestFakeKeyEvent(d, m, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (qsizetype i = held.size(); i-- > 0;)
        XTestFakeKeyEvent(d, held[i], False, CurrentTime);
    Flush();
}

void TServerInput::Type(const QString& text)
{
    Display* d = Dpy(FDisplay);
    const KeyCode shift = XKeysymToKeycode(d, 0xffe1);  // Shift_L
    for (QChar c : text) {
        // the Latin-1 key symbols are the characters' own codes
        const KeySym sym = c.unicode();
        const KeyCode code = XKeysymToKeycode(d, sym);
        const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        if (shifted)
            XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(d, shift, False, CurrentTime);
    }
    Flush();
}

void TServerInput::ResizeWindow(unsigned long window, int width, int height)
{
    XResizeWindow(Dpy(FDisplay), window, unsigned(width), unsigned(height));
    Flush();
}

bool TServerInput::Framed(unsigned long window) const
{
    Display* d = Dpy(FDisplay);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable)
        return false;
    // menus and lists that pop up are placed by their program, not framed
    if (a.override_redirect)
        return true;
    return Property32(d, window, AtomOf("_NET_FRAME_EXTENTS"), XA_CARDINAL).size() == 4;
}

QRect TServerInput::Place(unsigned long window) const
{
    Display* d = Dpy(FDisplay);
    XWindowAttributes a;
    if (!window || !XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable)
        return QRect();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, Root(), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

bool TServerInput::WaitSettled(unsigned long window, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QRect last;
    while (clock.elapsed() <= ms) {
        const QRect now = Framed(window) ? Place(window) : QRect();
        if (!now.isNull() && now == last)
            return true;
        last = now;
        Settle(100);
    }
    return false;
}

bool TServerInput::WaitSettled(QWidget* widget, int ms) { return widget && WaitSettled(widget->window()->winId(), ms); }

bool TServerInput::WaitShown(std::initializer_list<QWidget*> windows, int ms)
{
    QElapsedTimer clock;
    clock.start();
    for (QWidget* w : windows)
        if (!w || !WaitFor([&] { return w->isVisible(); }, ms) || !WaitSettled(w, int(std::max<qint64>(ms - clock.elapsed(), 1000))))
            return false;
    return Handled();
}

unsigned long TServerInput::ActiveWindow() const
{
    const auto v = Property32(Dpy(FDisplay), Root(), AtomOf("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return v.isEmpty() ? 0 : v[0];
}

bool TServerInput::WaitActive(unsigned long window, int ms)
{
    QElapsedTimer clock;
    clock.start();
    bool asked = false;
    while (ActiveWindow() != window) {
        if (clock.elapsed() > ms)
            return false;
        if (!asked && clock.elapsed() > ms / 2) {
            // as a pager asks the window manager (source 2)
            asked = true;
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.message_type = AtomOf("_NET_ACTIVE_WINDOW");
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(Dpy(FDisplay), Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            Flush();
        }
        Settle(50);
    }
    return true;
}

bool TServerInput::WaitActive(QWidget* widget, int ms) { return widget && WaitActive(widget->window()->winId(), ms); }

unsigned long TServerInput::FindWindow(const QString& title, bool exact) const
{
    Display* d = Dpy(FDisplay);
    for (Window w : ShownWindows(d)) {
        const QString name = WindowName(d, w);
        if (exact ? name == title : name.contains(title))
            return w;
    }
    return 0;
}

unsigned long TServerInput::WaitWindow(const QString& title, int ms, bool exact)
{
    QElapsedTimer clock;
    clock.start();
    unsigned long w = 0;
    if (!WaitFor([&] { return (w = FindWindow(title, exact)) != 0; }, ms))
        return 0;
    return WaitSettled(w, int(std::max<qint64>(ms - clock.elapsed(), 1000))) ? w : 0;
}

QImage TServerInput::Shot(unsigned long window) const
{
    const QRect place = Place(window);
    return place.isNull() ? QImage() : GrabScreen(place);
}

bool TServerInput::WaitDrawn(unsigned long window, int ms)
{
    return WaitStill(window, ms, [](const QImage& now) {
        return CountColor(now, now.rect(), QColor(now.pixel(0, 0)), 0) < now.width() * now.height();
    });
}

bool TServerInput::WaitChanged(unsigned long window, const QImage& before, int ms)
{
    return WaitStill(window, ms, [&](const QImage& now) { return now != before; });
}

bool TServerInput::WaitStill(unsigned long window, int ms, const std::function<bool(const QImage&)>& accept)
{
    QElapsedTimer clock;
    clock.start();
    QImage last;
    while (clock.elapsed() <= ms) {
        const QImage now = Shot(window);
        if (!now.isNull() && now == last && accept(now))
            return true;
        last = now;
        Settle(100);
    }
    return false;
}

bool TServerInput::WaitDragging(int ms)
{
    const ::Atom selection = AtomOf("XdndSelection");
    return WaitFor([&] { return XGetSelectionOwner(Dpy(FDisplay), selection) != 0; }, ms);
}

bool TServerInput::WaitPopup(bool open, int ms)
{
    Display* d = Dpy(FDisplay);
    return WaitFor(
        [&] {
            // the keyboard cannot be taken while another program holds it
            const int got = XGrabKeyboard(d, Root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (got == GrabSuccess)
                XUngrabKeyboard(d, CurrentTime);
            Flush();
            return (got == AlreadyGrabbed) == open;
        },
        ms);
}

bool TServerInput::WaitGone(const QString& title, int ms)
{
    return WaitFor([&] { return FindWindow(title) == 0; }, ms);
}

QString TServerInput::Titles() const
{
    QString titles;
    for (Window w : ShownWindows(Dpy(FDisplay)))
        titles += WindowName(Dpy(FDisplay), w) + u'\n';
    return titles;
}

QPoint TServerInput::At(const QWidget* widget, QPoint local) const
{
    const QWidget* top = widget->window();
    const QRect place = Place(top->winId());
    if (place.isNull())
        return widget->mapToGlobal(local);
    return place.topLeft() + widget->mapTo(top, local);
}

QPoint TServerInput::At(const QWidget* widget) const { return At(widget, widget->rect().center()); }

void TServerInput::ClickOn(const QWidget* widget, QPoint local, unsigned button)
{
    if (widget)
        Click(At(widget, local), button);
}

void TServerInput::ClickOn(const QWidget* widget, unsigned button)
{
    if (widget)
        Click(At(widget), button);
}

void TServerInput::ClickAt(unsigned long window, QPoint local, unsigned button)
{
    Click(Place(window).topLeft() + local, button);
}

void TServerInput::DoubleClickOn(const QWidget* widget)
{
    if (widget)
        DoubleClick(At(widget));
}

void TServerInput::DoubleClick(QPoint p)
{
    MoveTo(p);
    Display* d = Dpy(FDisplay);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    Flush();
}

void TServerInput::DragOn(const QWidget* widget, QPoint from, QPoint to)
{
    const QPoint origin = At(widget, QPoint(0, 0));
    Drag(origin + from, origin + to);
}

bool TServerInput::KeyTo(unsigned long window, unsigned long keysym, bool control)
{
    if (!WaitActive(window))
        return false;
    Key(keysym, control);
    return true;
}

bool TServerInput::KeyTo(const QWidget* widget, unsigned long keysym, bool control)
{
    return widget && KeyTo(widget->window()->winId(), keysym, control);
}

bool TServerInput::Handled(int ms)
{
    if (!FMarker) {
        FMarker = new QWidget;
        FMarker->setAttribute(Qt::WA_NativeWindow);
        FMarker->winId();
    }
    TMarkFilter& marks = Marks();
    if (!marks.FType)
        marks.FType = AtomOf("KIV_TEST_MARK");
    // A client message sent with no event mask goes to the program that made
    // the window; the server delivers it after the events sent before it.
    const Window to = FMarker->winId();
    const long mark = ++FMarks;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = marks.FType;
    e.xclient.format = 32;
    e.xclient.data.l[0] = mark;
    Flush();
    XSendEvent(Dpy(FDisplay), to, False, 0, &e);
    Flush();
    if (!WaitFor([&] { return marks.FSeen.value(to) >= mark; }, ms))
        return false;
    // what the input set going (posted events, layouts, paints) runs too
    FlushEvents();
    return true;
}

TServerInput& Shared()
{
    // kept to the program's end: its marker window lives as long
    static auto* server = new TServerInput;
    return *server;
}

bool Handled(int ms)
{
    if (!Shared().Ready()) {
        FlushEvents();
        return true;
    }
    return Shared().Handled(ms);
}

bool KeyHere(TServerInput& input, unsigned long keysym, bool control)
{
    if (QApplication::activePopupWidget()) {
        input.Key(keysym, control);
        return true;
    }
    QWidget* to = nullptr;
    WaitFor([&] { return (to = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow()) != nullptr; });
    return to && input.KeyTo(to, keysym, control);
}

namespace {

void PollShown(const std::function<QWidget*()>& find, const std::function<void(QWidget*)>& step, QDeadlineTimer deadline)
{
    QTimer::singleShot(50, [=] {
        QWidget* w = find();
        if (w && w->isVisible()) {
            TServerInput& server = Shared();
            if (!server.Ready() || (server.WaitSettled(w, 5000) && server.Handled())) {
                step(w);
                return;
            }
        }
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the awaited window did not come";
            return;
        }
        PollShown(find, step, deadline);
    });
}

} // namespace

void WhenShown(const std::function<QWidget*()>& find, const std::function<void(QWidget*)>& step, int ms)
{
    PollShown(find, step, QDeadlineTimer(ms));
}

TClickClock::TClickClock() { qApp->installEventFilter(this); }

TClickClock::~TClickClock() { qApp->removeEventFilter(this); }

bool TClickClock::eventFilter(QObject*, QEvent* event)
{
    // the release comes once the press has been handled
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
        || event->type() == QEvent::MouseButtonDblClick)
        FLast.start();
    return false;
}

bool TClickClock::WaitPastDoubleClick(int ms)
{
    return WaitFor([&] { return !FLast.isValid() || FLast.elapsed() > QApplication::doubleClickInterval(); }, ms);
}

TModalGuard::TModalGuard(int ms) : FMs(ms)
{
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        QWidget* open = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                          : QApplication::activeModalWidget();
        if (open != FOpen) {
            FOpen = open;
            FClock.start();
        } else if (open && FClock.elapsed() > FMs) {
            CloseNow();
        }
    });
    FTimer.start(100);
}

TModalGuard::~TModalGuard() { CloseNow(); }

QStringList TModalGuard::CloseNow()
{
    for (int i = 0; i < 20; ++i) {
        QWidget* w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w)
            break;
        const QString title = w->windowTitle().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                         : w->windowTitle();
        FClosed << title;
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
        QApplication::processEvents();
    }
    return FClosed;
}

} // namespace kivtest
