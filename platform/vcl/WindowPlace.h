#pragma once
// Where a window that serves another opens: beside it, so that the work in
// the other window stays in sight.
#include <QList>
#include <QMargins>
#include <functional>
#include <QPoint>
#include <QRect>
#include <QSize>

QT_BEGIN_NAMESPACE
class QObject;
class QWidget;
QT_END_NAMESPACE

namespace kiv {

class TControl;

// The top-left corner for a window of Size (frame included) beside the
// window Work (its frame) on a screen whose free area is Area: right of Work,
// else left of it, else below it, else above it, the first of these that
// lies on the screen and covers none of Work and Others (the application's
// other windows); failing that the place on the screen that covers the least
// of Controls (the buttons and title bars of those windows, which a person
// must still reach), then the least of the windows. Beside Work it stands
// level with Work's top (left edges in line below or above), and it is
// always kept inside Area (at its top left when larger).
QPoint PlaceBeside(QSize size, const QRect& work, const QRect& area, const QList<QRect>& others = {},
                   const QList<QRect>& controls = {});

// The places on the screen of what a person clicks in a shown top-level
// window: its title bar and its buttons and drop-downs.
QList<QRect> ControlsOf(const QWidget* window);

// What a window manager's frame adds around the window's client area (none
// without a window manager or before the window was shown).
QMargins FrameMargins(const QWidget* window);
// A top-level window's frame on the screen: its client area with those margins.
QRect FrameRect(const QWidget* window);

// Waits until a window manager has framed the window just shown, however
// late (Bound milliseconds at most; by default ten seconds, or as many
// milliseconds as KIV_FRAME_WAIT says), and handles what the server sent
// with the frame: sizes and places asked for before that may be lost. Off an
// X server it returns at once; on one without a window manager, half a
// second after the server shows the window unframed. False when no frame
// came.
bool WaitForFrame(QWidget* window, int bound = -1);

// Runs Then once, when a window manager has framed and shown every one of
// Windows, however late (soon after the call when it has already); never
// when Context or one of Windows goes first, or no window manager frames them.
void WhenFramed(const QList<QWidget*>& windows, QObject* context, std::function<void()> then);

// Moves a shown top-level window so that its frame, title bar included,
// lies on its screen's free area (at the area's top left when larger), in
// the frame it has now (none before a window manager framed it).
void PlaceFrameOnScreen(QWidget* window);
// Moves a top-level window so that the top left corner of Frame round it
// stands at At.
void PlaceFrame(QWidget* window, QPoint at, const QMargins& frame);

// Moves Window (a form with a window of its own) beside the window that
// shows Work, clear of the application's other shown windows where the
// screen has room; false, and nothing moved, when Work is in no shown window.
// Callers leave a window that is shown already where it is (the person may
// have moved it).
bool PlaceBeside(TControl* window, TControl* work);

} // namespace kiv
