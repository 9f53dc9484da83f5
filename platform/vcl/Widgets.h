#pragma once
// Windowed controls with a Qt widget of their own. The widget is made on
// first need (Widget(), a parent that has one, or a form being shown) and
// only under a widget application; until then the control is all state. It
// mirrors the control's bounds, visibility and parent and calls Paint with a
// canvas on the widget. Child widgets sit in the widget of the nearest
// parent that has one, offset by the parents in between.
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Controls.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QWidget;
class QPainter;
class QImage;
QT_END_NAMESPACE

namespace kiv {

// Asks a control for its Qt widget: the result is the QWidget pointer, 0 when
// it has none. Sent (Perform) only; the pointer is good for the call.
constexpr unsigned CM_GETWIDGET = CM_BASE + 80;
// Sent to a child control whose parent's widget was made after the child's
// own: it moves its widget into the parent's.
constexpr unsigned CM_PARENTWIDGET = CM_BASE + 81;

// A plain widget that paints through a function (a control's client area).
class TPaintWidget : public QWidget {
public:
    // An opaque widget in Parent whose every paint event calls Paint with a painter on it.
    TPaintWidget(QWidget* parent, std::function<void(QPainter&)> paint);

protected:
    // Calls the paint function with a painter on the widget.
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPainter&)> FPaint;
};

// A control drawn by its own Paint on a canvas.
class TCustomControl : public TWinControl {
    KIV_PERSISTENT(TCustomControl)
public:
    // A control with its canvas; the widget is made on first need.
    explicit TCustomControl(TComponent* owner);
    ~TCustomControl() override;

    // The widget, made now when there is none; null without a widget application.
    QWidget* Widget();
    // True once the widget is made (and not yet deleted); unlike Widget it makes none.
    bool WidgetAllocated() const { return !FWidget.isNull(); }

    // The canvas Paint draws on (no context outside painting).
    TCanvas& Canvas() { return *FCanvas; }
    // Paints the control onto a context of the caller's (a recording one in tests).
    void PaintTo(HDC dc);
    // Marks the whole control for repainting; nothing without a widget.
    void Invalidate();
    // Marks a rectangle of the client area (pixels, right and bottom left
    // out) for repainting.
    void InvalidateRect(const TRect& rect);
    // Paints what is marked now, without waiting for the event loop.
    void Update();
    // Paints the whole control now.
    void Repaint();
    // The control as its widget shows it (an empty image without a widget).
    QImage Grab();

    // Fired by DblClick: a double click on the control's widget.
    TNotifyMethod OnDblClick;

    void WndProc(TMessage& message) override;

protected:
    // Draws the control on Canvas(); the base fills it with its colour.
    // The graphic controls on it paint afterwards (PaintTo).
    virtual void Paint();
    // The widget that holds the child controls' widgets and is painted
    // (the control's own widget unless it keeps a client area inside).
    virtual QWidget* ClientWidget() const { return FWidget.data(); }
    // Paints through a painter active on the client widget.
    void PaintWidget(QPainter& painter);
    // Paints the graphic controls on the control onto DC, each at its place
    // and clipped to its bounds.
    void PaintControls(HDC dc);
    // Makes the widget (parent may be null); the base makes a plain painting one.
    virtual QWidget* CreateWidget(QWidget* parent);
    // The widget is made; the control puts its state onto it.
    virtual void WidgetCreated() {}
    // A double-click on the widget.
    virtual void DblClick();
    // A form's widget is a window of its own when it has no parent.
    virtual bool IsWindow() const { return false; }
    // A window closed by the user is hidden (a form that asks first says no).
    virtual bool HidesOnClose() const { return true; }

    void ParentChanged() override;
    // Moves and sizes the widget to the new bounds.
    void BoundsChanged() override;
    // Shows or hides the widget; a form shown for the first time makes its window.
    void VisibleChanged() override;
    void BeforeDestruction() override;

private:
    friend class TWidgetBridge;
    void MakeWidget();
    void PlaceWidget();
    void DropWidget();

    QPointer<QWidget> FWidget;
    std::unique_ptr<TCanvas> FCanvas;
    QObject* FBridge = nullptr;
};

// True when widgets can be made (a QApplication exists).
bool WidgetsAvailable();

} // namespace kiv
