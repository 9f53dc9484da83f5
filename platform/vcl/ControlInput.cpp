/*
 * Sorts a watched widget's Qt events to TControlInput's virtual input functions, passing each
 * mouse event's point in the widget and on the screen. Presses, releases and wheel turns are
 * consumed. Moves, keys and other events reach the widget unless their handler returns true.
 */
#include "platform/vcl/ControlInput.h"

#include "platform/vcl/Forms.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace kiv {

bool TControlInput::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    try {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (widget)
                widget->setFocus(Qt::MouseFocusReason);
            MousePress(widget, e, e->position().toPoint(), e->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (MouseMove(widget, e, e->position().toPoint(), e->globalPosition().toPoint()))
                return true;
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            MouseRelease(widget, e, e->position().toPoint(), e->globalPosition().toPoint());
            return true;
        }
        case QEvent::Wheel:
            // A negative vertical angle delta counts as turning the wheel down.
            Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y() < 0);
            return true;
        case QEvent::KeyPress:
            if (KeyPress(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        default:
            if (OtherEvent(widget, event))
                return true;
            break;
        }
    } catch (...) {
        // An exception from any handler is reported with the control as sender, and the event is
        // consumed so Qt never sees the throw.
        Application().HandleException(std::current_exception(), FControl);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kiv
