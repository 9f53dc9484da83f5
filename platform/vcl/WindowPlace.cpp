#include "platform/vcl/WindowPlace.h"
#include "platform/vcl/Widgets.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace kiv {

namespace {

constexpr int Gap = 8;

// Value moved into [Low, High - Length] (to Low when it cannot fit).
int Fit(int value, int length, int low, int high) { return std::max(low, std::min(value, high - length)); }

// The window (top-level widget) that shows Control, or null.
QWidget* WindowOf(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto* cc = dynamic_cast<TCustomControl*>(c); cc && cc->WidgetAllocated())
            return cc->Widget()->window();
    return nullptr;
}

} // namespace

QPoint PlaceBeside(QSize size, const QRect& work, const QRect& area, const QList<QRect>& others)
{
    const int w = size.width(), h = size.height();
    const QPoint candidates[] = {
        {work.x() + work.width() + Gap, work.y()},   // right
        {work.x() - Gap - w, work.y()},              // left
        {work.x(), work.y() + work.height() + Gap},  // below
        {work.x(), work.y() - Gap - h},              // above
    };
    // Beside Work on the screen: shifted along Work's edge to fit, never across it.
    std::vector<QRect> fitting;
    for (size_t i = 0; i < 4; ++i) {
        QRect r(candidates[i], size);
        if (i < 2)
            r.moveTop(Fit(r.y(), h, area.y(), area.y() + area.height()));
        else
            r.moveLeft(Fit(r.x(), w, area.x(), area.x() + area.width()));
        if (area.contains(r))
            fitting.push_back(r);
    }
    for (const QRect& r : fitting)
        if (std::none_of(others.begin(), others.end(), [&](const QRect& o) { return o.intersects(r); }))
            return r.topLeft();
    if (!fitting.empty())
        return fitting.front().topLeft();
    const int x = work.x() + (work.width() - w) / 2, y = work.y() + (work.height() - h) / 2;
    return QPoint(Fit(x, w, area.x(), area.x() + area.width()), Fit(y, h, area.y(), area.y() + area.height()));
}

bool PlaceBeside(TControl* window, TControl* work)
{
    QWidget* top = window ? WindowOf(work) : nullptr;
    if (!top || !top->isVisible())
        return false;
    QScreen* screen = top->screen();
    if (!screen)
        return false;
    // The frame's size: the window's own once it was shown, else its client size.
    QSize size(window->Width(), window->Height());
    QWidget* self = nullptr;
    if (auto* own = dynamic_cast<TCustomControl*>(window); own && own->WidgetAllocated()) {
        self = own->Widget();
        size = self->frameGeometry().size().expandedTo(size);
    }
    QList<QRect> others;
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != top && other != self && other->isVisible() && other->isWindow() &&
            !(other->windowType() == Qt::ToolTip || other->windowType() == Qt::Popup))
            others << other->frameGeometry();
    const QPoint at = PlaceBeside(size, top->frameGeometry(), screen->availableGeometry(), others);
    window->SetBounds(at.x(), at.y(), window->Width(), window->Height());
    return true;
}

} // namespace kiv
