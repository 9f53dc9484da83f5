#pragma once
// Hands the mouse and keyboard of a drawn control's widget to the control.
// A press gives the widget the focus first; an exception goes to the
// application's handler and the event counts as taken.
#include <QObject>
#include <QPoint>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

namespace kiv {

class TPersistent;

// Hands a widget's mouse and keyboard to the drawn control it shows.
class TControlInput : public QObject {
public:
    // Hands the input to Control (the sender of its exceptions); Parent owns the filter.
    TControlInput(TPersistent* control, QObject* parent) : QObject(parent), FControl(control) {}

protected:
    // Each is given the widget and the event with its point in the widget
    // (P) and on the screen (G). A button pressed; the widget has the focus.
    virtual void MousePress(QWidget* widget, QMouseEvent* e, QPoint p, QPoint g) = 0;
    // True when the move was taken; a move not taken goes on to the widget.
    virtual bool MouseMove(QWidget*, QMouseEvent*, QPoint, QPoint) { return false; }
    // A button let go; as MousePress.
    virtual void MouseRelease(QWidget* widget, QMouseEvent* e, QPoint p, QPoint g) = 0;
    // Down: the wheel turned towards the person.
    virtual void Wheel(bool down) = 0;
    // True when the key was taken.
    virtual bool KeyPress(QKeyEvent* e) = 0;
    // Any other event; true when it was taken.
    virtual bool OtherEvent(QWidget*, QEvent*) { return false; }

    // Sorts the widget's events to the functions above; presses, releases and wheel turns are always taken, the
    // rest as they answer.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPersistent* FControl;
};

} // namespace kiv
