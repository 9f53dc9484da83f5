#pragma once
// Helpers of the tests that drive real windows on an X server (tests/screen*):
// show a window and wait until the server has painted it, take its pixels
// from the server, keep screenshots for a person to look at, and count pixels.
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

namespace kivtest {

// Shows the widget's top-level window at Pos (screen coordinates), raises
// it, and waits until the server has it viewable, framed, still and active
// and this program has handled what the server sent (TServerInput's waits);
// false when that did not come in time.
bool ShowOnScreen(QWidget* widget, QPoint pos = QPoint(20, 20));

// Lets queued events and paints run for about Ms milliseconds: the polling
// step of waits, not a wait of its own (see TServerInput).
void Settle(int ms = 100);

// Runs the posted events, deletions and paints now due, without waiting.
void FlushEvents();

// Lets events run until Pred holds; false when Ms milliseconds pass first.
template <typename P>
bool WaitFor(P pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        Settle(50);
    }
    return true;
}

// The pixels of the widget's area as the X server shows them (not a render
// of the widget into an image): what a person sees.
QImage GrabFromScreen(QWidget* widget);

// The pixels of Rect (screen coordinates) as the X server shows them.
QImage GrabScreen(const QRect& rect);

// Saves Image as KIV_TEST_TMP/screens/NAME.png and returns the path.
QString SaveScreenshot(const QImage& image, const QString& name);

// Number of pixels inside Rect (clipped to the image) for which Pick holds.
int CountPixels(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& pick);
// Pixels within Tolerance of Color in each channel.
int CountColor(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 8);
// Dark pixels (each channel below 96): text, lines, outlines.
int CountDark(const QImage& image, const QRect& rect);

// The client area (screen coordinates) of a shown top-level window of any
// program whose title holds Title (equals it when Exact), as the X server
// knows it (under a window manager too); null when none is shown.
QRect ShownWindow(const QString& title, bool exact = false);

// Page Page (1-based) of a page file played onto a white image at the
// file's resolution (a null image when the file has no such page).
QImage PageImage(const QString& fileName, int page);

// Rows (y) of Rect that hold at least one pixel for which Pick holds.
QList<int> RowsWith(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& pick);

} // namespace kivtest
