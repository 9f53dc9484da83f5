#include "platform/vcl/WindowPlace.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgets.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QMargins>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace kiv {

namespace {

constexpr int Gap = 8;

// Value moved into [Low, High - Length] (to Low when it cannot fit).
int Fit(int value, int length, int low, int high) { return std::max(low, std::min(value, high - length)); }

// The X connection of the application, or null off an X server.
xcb_connection_t* XConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atom a window manager names the frame's extents by (none off X).
xcb_atom_t FrameExtentsAtom()
{
    static xcb_atom_t atom = XCB_ATOM_NONE;
    xcb_connection_t* c = XConnection();
    if (atom == XCB_ATOM_NONE && c) {
        static const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (reply)
            atom = reply->atom;
        std::free(reply);
    }
    return atom;
}

// The frame's extents the window manager has set on the window, as the
// server has them now, not as far as the events handled so far tell.
// Nothing when the manager set none (or off an X server).
std::optional<QMargins> ServerFrameExtents(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    xcb_connection_t* c = XConnection();
    const xcb_atom_t atom = FrameExtentsAtom();
    if (!handle || !handle->handle() || !c || atom == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, xcb_window_t(handle->winId()), atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> out;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // left, right, top, bottom in the server's pixels
        const qreal ratio = handle->devicePixelRatio() > 0 ? handle->devicePixelRatio() : 1;
        const auto px = [ratio](uint32_t n) { return qRound(qMin<qreal>(n, 10000) / ratio); };
        out = QMargins(px(v[0]), px(v[2]), px(v[1]), px(v[3]));
    }
    std::free(reply);
    return out;
}

// The window (top-level widget) that shows Control, or null.
QWidget* WindowOf(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto* cc = dynamic_cast<TCustomControl*>(c); cc && cc->WidgetAllocated())
            return cc->Widget()->window();
    return nullptr;
}

// Shown by the server in a window manager's frame.
bool Shown(const QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }
bool Framed(const QWidget* window) { return window->isVisible() && Shown(window) && !FrameMargins(window).isNull(); }

// Waits on the windows' news from the server (moved, resized, shown) for
// all of them to be framed, then runs what waits on that.
class TFrameWatch : public QObject, public QAbstractNativeEventFilter {
public:
    TFrameWatch(const QList<QWidget*>& windows, QObject* context, std::function<void()> then)
        : QObject(context), FThen(std::move(then))
    {
        for (QWidget* w : windows) {
            FWindows << w;
            w->installEventFilter(this);
            if (QWindow* handle = w->windowHandle())
                handle->installEventFilter(this);
        }
        // the frame's extents set or changed by the window manager
        FExtents = FrameExtentsAtom();
        if (FExtents != XCB_ATOM_NONE)
            QCoreApplication::instance()->installNativeEventFilter(this);
        CheckLater();
    }
    ~TFrameWatch() override
    {
        if (FExtents != XCB_ATOM_NONE && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == FExtents)
            CheckLater();
        return false;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Expose:
        case QEvent::WindowActivate:
            CheckLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Weighed once the news is handled, out of the event's delivery.
    void CheckLater()
    {
        if (FCheckLater)
            return;
        FCheckLater = true;
        QMetaObject::invokeMethod(this, [this] { Check(); }, Qt::QueuedConnection);
    }
    void Check()
    {
        FCheckLater = false;
        bool all = true;
        for (const QPointer<QWidget>& w : FWindows) {
            if (!w) {
                deleteLater();
                return;
            }
            all = all && Framed(w);
        }
        if (!all || !FThen)
            return;
        for (const QPointer<QWidget>& w : FWindows) {
            w->removeEventFilter(this);
            if (QWindow* handle = w->windowHandle())
                handle->removeEventFilter(this);
        }
        const std::function<void()> then = std::move(FThen);
        FThen = nullptr;
        deleteLater();
        then();
    }

    QList<QPointer<QWidget>> FWindows;
    std::function<void()> FThen;
    bool FCheckLater = false;
    xcb_atom_t FExtents = XCB_ATOM_NONE;
};

} // namespace

QPoint PlaceBeside(QSize size, const QRect& work, const QRect& area, const QList<QRect>& others,
                   const QList<QRect>& controls)
{
    const int w = size.width(), h = size.height();
    const auto fitX = [&](int x) { return Fit(x, w, area.x(), area.x() + area.width()); };
    const auto fitY = [&](int y) { return Fit(y, h, area.y(), area.y() + area.height()); };
    // Beside Work on the screen: shifted along Work's edge to fit, never across it.
    std::vector<QRect> candidates;
    const QPoint beside[] = {
        {work.x() + work.width() + Gap, work.y()},   // right
        {work.x() - Gap - w, work.y()},              // left
        {work.x(), work.y() + work.height() + Gap},  // below
        {work.x(), work.y() - Gap - h},              // above
    };
    for (size_t i = 0; i < 4; ++i) {
        QRect r(beside[i], size);
        if (i < 2)
            r.moveTop(fitY(r.y()));
        else
            r.moveLeft(fitX(r.x()));
        if (area.contains(r))
            candidates.push_back(r);
    }
    const size_t besideCount = candidates.size();
    // Then anywhere on the screen against the edges of the screen and of
    // every window, for the place that covers the least of them.
    QList<QRect> windows = others;
    windows.prepend(work);
    QList<int> xs{area.x(), area.x() + area.width() - w};
    QList<int> ys{work.y(), area.y(), area.y() + area.height() - h};
    for (const QList<QRect>* rects : {&std::as_const(windows), &controls})
        for (const QRect& o : *rects) {
            xs << o.x() + o.width() + Gap << o.x() - Gap - w;
            ys << o.y() + o.height() + Gap << o.y() - Gap - h;
        }
    for (int x : xs)
        for (int y : ys)
            candidates.push_back(QRect(QPoint(fitX(x), fitY(y)), size));
    const auto covered = [](const QRect& r, const QList<QRect>& rects) {
        qint64 sum = 0;
        for (const QRect& o : rects) {
            const QRect i = o.intersected(r);
            sum += qint64(i.width()) * i.height();
        }
        return sum;
    };
    // Clear of every window beside Work first; failing that, the place that
    // covers the least of the controls, then of the windows (beside Work
    // before others that cover as much).
    for (size_t i = 0; i < besideCount; ++i)
        if (covered(candidates[i], windows) == 0)
            return candidates[i].topLeft();
    size_t best = 0;
    std::pair<qint64, qint64> least{-1, -1};
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::pair<qint64, qint64> c{covered(candidates[i], controls), covered(candidates[i], windows)};
        if (least.first < 0 || c < least) {
            least = c;
            best = i;
        }
    }
    return candidates[best].topLeft();
}

QList<QRect> ControlsOf(const QWidget* window)
{
    QList<QRect> out;
    if (!window || !window->isVisible())
        return out;
    const QRect frame = FrameRect(window);
    out << QRect(frame.x(), frame.y(), frame.width(), FrameMargins(window).top());
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        bool control = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w);
        if (!control) {
            // The speed buttons of our own controls paint themselves.
            const QVariant handle = w->property("kivHandle");
            control = handle.isValid() && dynamic_cast<TSpeedButton*>(Application().FindControl(HWND(handle.value<qulonglong>())));
        }
        if (control)
            out << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    return out;
}

QMargins FrameMargins(const QWidget* window)
{
    if (!window)
        return {};
    // The window manager's word on the server; else the window system's
    // (the widget's own copy is renewed only when it moves or is resized).
    if (const std::optional<QMargins> extents = ServerFrameExtents(window))
        return *extents;
    if (const QWindow* handle = window->windowHandle(); handle && handle->handle())
        return handle->frameMargins();
    const QRect frame = window->frameGeometry(), client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

QRect FrameRect(const QWidget* window)
{
    return window ? window->geometry().marginsAdded(FrameMargins(window)) : QRect();
}

bool WaitForFrame(QWidget* window, int bound)
{
    if (bound < 0) {
        bool ok = false;
        const int wait = qEnvironmentVariableIntValue("KIV_FRAME_WAIT", &ok);
        bound = ok && wait >= 0 ? wait : 10000;
    }
    // A window manager frames a window and then shows it; what it says of
    // the window before (the size it was first shown at) comes before that.
    const auto shown = [window] { return Shown(window); };
    const auto framed = [window] { return !FrameMargins(window).isNull(); };
    if (!window || !window->isVisible() || QGuiApplication::platformName() != QLatin1String("xcb") ||
        (shown() && framed()))
        return window && framed();
    // Shown unframed for a while: there is no window manager.
    QElapsedTimer waited, unframed;
    waited.start();
    while (!(shown() && framed()) && waited.elapsed() < bound && !(unframed.isValid() && unframed.elapsed() > 500)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (shown() && !unframed.isValid())
            unframed.start();
        QThread::msleep(5);
    }
    // What came with the frame (the size and place the manager gave).
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return framed();
}

void PlaceFrameOnScreen(QWidget* window)
{
    if (!window || !window->screen())
        return;
    const QRect area = window->screen()->availableGeometry();
    const QMargins m = FrameMargins(window);
    const QRect frame = window->geometry().marginsAdded(m);
    PlaceFrame(window,
               QPoint(Fit(frame.x(), frame.width(), area.x(), area.x() + area.width()),
                      Fit(frame.y(), frame.height(), area.y(), area.y() + area.height())),
               m);
}

void PlaceFrame(QWidget* window, QPoint at, const QMargins& frame)
{
    // Set as the client area's place: a move of the window reckons with the
    // frame Qt last saw, which may be none when it came late.
    window->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), window->size()));
}

void WhenFramed(const QList<QWidget*>& windows, QObject* context, std::function<void()> then)
{
    if (context && then)
        new TFrameWatch(windows, context, std::move(then));
}

bool PlaceBeside(TControl* window, TControl* work)
{
    QWidget* top = window ? WindowOf(work) : nullptr;
    if (!top || !top->isVisible())
        return false;
    QScreen* screen = top->screen();
    if (!screen)
        return false;
    // The frame's size: the window's own once it was shown, else its client
    // size in a frame like the one of Work's window (one window manager frames both).
    QWidget* self = nullptr;
    if (auto* own = dynamic_cast<TCustomControl*>(window); own && own->WidgetAllocated())
        self = own->Widget();
    QMargins frame = self ? FrameMargins(self) : QMargins();
    if (frame.isNull())
        frame = FrameMargins(top);
    const QSize size = QSize(window->Width(), window->Height()).grownBy(frame);
    QList<QRect> others, controls = ControlsOf(top);
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != top && other != self && other->isVisible() && other->isWindow() &&
            !(other->windowType() == Qt::ToolTip || other->windowType() == Qt::Popup)) {
            others << FrameRect(other);
            controls << ControlsOf(other);
        }
    const QPoint at = PlaceBeside(size, FrameRect(top), screen->availableGeometry(), others, controls);
    // The form's bounds are its client area, inside the frame.
    window->SetBounds(at.x() + frame.left(), at.y() + frame.top(), window->Width(), window->Height());
    return true;
}

} // namespace kiv
