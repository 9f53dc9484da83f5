#pragma once
// Where a window that serves another opens: beside it, so that the work in
// the other window stays in sight.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kiv {

class TControl;

// The top-left corner for a window of Size (frame included) beside the
// window Work (its frame) on a screen whose free area is Area: right of Work,
// else left of it, else below it, else above it, the first of these that
// lies on the screen and covers none of Others (the application's other
// windows); failing that the first that lies on the screen; failing that
// centred on Work. Beside Work it stands level with Work's top (left
// edges in line below or above), and it is always kept inside Area.
QPoint PlaceBeside(QSize size, const QRect& work, const QRect& area, const QList<QRect>& others = {});

// Moves Window (a form with a window of its own) beside the window that
// shows Work, clear of the application's other shown windows where the
// screen has room; false, and nothing moved, when Work is in no shown window.
// Callers leave a window that is shown already where it is (the person may
// have moved it).
bool PlaceBeside(TControl* window, TControl* work);

} // namespace kiv
