/*
 * Gives TCustomControl a Qt widget made on demand, and paints controls through it. MakeWidget
 * finds the nearest ancestor that answers CM_GETWIDGET, creates the widget (a TPaintWidget by
 * default) and attaches a TWidgetBridge for double-clicks and window closing. It then makes or
 * re-places its windowed children. PlaceWidget adds up the offsets of ancestors that have no
 * widget. Painting runs from the widget's paintEvent to PaintWidget, which wraps the QPainter in a
 * device context for PaintTo; PaintTo runs Paint, then draws each TGraphicControl child at its own
 * origin and clip. Graphic controls have no widget and ask their TCustomControl parent to
 * invalidate their rectangle.
 */
#include "platform/vcl/Widgets.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <functional>

namespace kiv {

// Only a QApplication counts; a QGuiApplication or a bare core application gives false.
bool WidgetsAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

TPaintWidget::TPaintWidget(QWidget* parent, std::function<void(QPainter&)> paint)
    : QWidget(parent), FPaint(std::move(paint))
{
    // WA_OpaquePaintEvent tells Qt not to clear the background before painting; the default Paint
    // fills the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FPaint(painter);
}

// Watches the widget (and a scroll area's viewport) for what the control
// answers: double-clicks and a window being closed.
class TWidgetBridge : public QObject {
public:
    TWidgetBridge(TCustomControl* control, QObject* parent) : QObject(parent), FControl(control) {}

protected:
    // Exceptions from the control go to the application's handler, and the event is always passed
    // on, never filtered out. A Close hides the control only when it is the control's own widget,
    // a window that hides on close, and visible.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        try {
            switch (event->type()) {
            case QEvent::MouseButtonDblClick:
                FControl->DblClick();
                break;
            case QEvent::Close:
                // A closed window is hidden; the next Show brings it back.
                if (watched == FControl->FWidget && FControl->IsWindow() && FControl->HidesOnClose() &&
                    FControl->Visible())
                    FControl->SetVisible(false);
                break;
            default:
                break;
            }
        } catch (...) {
            Application().HandleException(std::current_exception(), FControl);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TCustomControl* FControl;
};

const TClassInfo& TCustomControl::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TCustomControl>(QStringLiteral("TCustomControl"), &TWinControl::StaticClassInfo());
    return info;
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), FCanvas(std::make_unique<TCanvas>()) {}

// DropWidget runs in BeforeDestruction and again here. The second run finds FWidget null and only
// clears the canvas handle.
TCustomControl::~TCustomControl() { DropWidget(); }

void TCustomControl::BeforeDestruction()
{
    DropWidget();
    TWinControl::BeforeDestruction();
}

void TCustomControl::DropWidget()
{
    FCanvas->SetHandle(nullptr);
    if (FWidget) {
        QWidget* w = FWidget;
        // FWidget is cleared before the delete, so anything reached while the widget is being
        // deleted sees no widget.
        FWidget = nullptr;
        delete w;  // its child widgets go with it; their controls hold guarded pointers
    }
    FBridge = nullptr;
}

QWidget* TCustomControl::Widget()
{
    // The widget is made on the first request for it; without widgets, or while the control is
    // being destroyed, the result stays null.
    if (!FWidget)
        MakeWidget();
    return FWidget;
}

QWidget* TCustomControl::CreateWidget(QWidget* parent)
{
    return new TPaintWidget(parent, [this](QPainter& p) { PaintWidget(p); });
}

void TCustomControl::MakeWidget()
{
    if (FWidget || !WidgetsAvailable() || HasState(csDestroying))
        return;
    QWidget* parentWidget = nullptr;
    // Walks up to the nearest ancestor that answers CM_GETWIDGET with a widget. When there is
    // none, the widget is made without a parent and so becomes a window.
    for (TWinControl* p = Parent(); p && !parentWidget; p = p->Parent())
        parentWidget = reinterpret_cast<QWidget*>(intptr_t(p->Perform(CM_GETWIDGET)));
    if (FWidget)  // made meanwhile by a parent making its children's
        return;
    QWidget* w = CreateWidget(parentWidget);
    FWidget = w;
    // The control behind a widget, by handle (a freed control is not found).
    w->setProperty("kivHandle", QVariant::fromValue(qulonglong(Handle())));
    // The bridge is a child of the widget, so Qt deletes it together with the widget. A scroll
    // area's mouse events arrive at its viewport, so the viewport is watched as well.
    auto bridge = new TWidgetBridge(this, w);
    FBridge = bridge;
    w->installEventFilter(bridge);
    if (auto area = qobject_cast<QAbstractScrollArea*>(w))
        area->viewport()->installEventFilter(bridge);
    if (IsWindow()) {
        w->setWindowTitle(Caption());
        // Hints show over every window of the application, not only over
        // the active one (the designed form beside the designer's own).
        w->setAttribute(Qt::WA_AlwaysShowToolTips);
    }
    // WidgetCreated lets subclasses set up the widget before it is placed. The loop then runs over
    // a copy of the control list; children that are not TCustomControl get CM_PARENTWIDGET.
    WidgetCreated();
    PlaceWidget();
    // Windowed children follow into the new widget (one made before stood alone).
    for (TControl* c : std::vector<TControl*>(ControlList()))
        if (auto cc = dynamic_cast<TCustomControl*>(c)) {
            if (cc->FWidget)
                cc->PlaceWidget();
            else
                cc->MakeWidget();
        } else {
            c->Perform(CM_PARENTWIDGET);
        }
}

void TCustomControl::PlaceWidget()
{
    if (!FWidget)
        return;
    // Offset and visibility through the parents without a widget of their own.
    // A designed control inside a window is shown whatever its Visible, as
    // in a form designer.
    int x = Left(), y = Top();
    // For example, a control at (10,5) inside a panel without a widget at (20,30), inside a form
    // with a widget, is placed at (30,35). It is shown only if every ancestor without a widget is
    // visible or being designed.
    bool shown = Visible() || (HasState(csDesigning) && !IsWindow());
    QWidget* parentWidget = nullptr;
    for (TWinControl* p = Parent(); p; p = p->Parent()) {
        parentWidget = reinterpret_cast<QWidget*>(intptr_t(p->Perform(CM_GETWIDGET)));
        if (parentWidget)
            break;
        x += p->Left();
        y += p->Top();
        shown = shown && (p->Visible() || p->HasState(csDesigning));
    }
    if (FWidget->parentWidget() != parentWidget)
        FWidget->setParent(parentWidget);
    FWidget->setGeometry(x, y, std::max(0, Width()), std::max(0, Height()));
    // A widget without a parent widget is a window: only forms become one.
    FWidget->setVisible(shown && (parentWidget || IsWindow()));
}

void TCustomControl::ParentChanged()
{
    TWinControl::ParentChanged();
    // Without a widget, one is made only once some ancestor answers CM_GETWIDGET with a widget.
    if (FWidget)
        PlaceWidget();
    else if (Parent())
        for (TWinControl* p = Parent(); p; p = p->Parent())
            if (p->Perform(CM_GETWIDGET)) {
                MakeWidget();
                break;
            }
}

void TCustomControl::BoundsChanged()
{
    TWinControl::BoundsChanged();
    PlaceWidget();
}

void TCustomControl::VisibleChanged()
{
    TWinControl::VisibleChanged();
    // A window that becomes visible makes its widget; other controls wait for a parent that has
    // one.
    if (!FWidget && Visible() && IsWindow())
        MakeWidget();
    PlaceWidget();
}

void TCustomControl::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case CM_GETWIDGET:
        // Answered with ClientWidget and never passed to TWinControl. The other messages are
        // handled here first and then passed on.
        message.Result = LRESULT(reinterpret_cast<intptr_t>(ClientWidget()));
        return;
    case CM_TEXTCHANGED:
        if (FWidget && IsWindow())
            FWidget->setWindowTitle(Caption());
        break;
    case CM_COLORCHANGED:
        Invalidate();
        break;
    default:
        break;
    }
    TWinControl::WndProc(message);
}

void TCustomControl::Paint()
{
    Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
    Canvas().Brush().SetColor(Color());
    Canvas().FillRect(TRect{0, 0, Width(), Height()});
}

void TCustomControl::PaintTo(HDC dc)
{
    // The canvas is pointed at dc only for Paint and restored even when Paint throws. The graphic
    // children are drawn afterwards on the same dc, over the control's own painting.
    HDC old = FCanvas->Handle();
    FCanvas->SetHandle(dc);
    try {
        Paint();
    } catch (...) {
        FCanvas->SetHandle(old);
        throw;
    }
    FCanvas->SetHandle(old);
    PaintControls(dc);
}

void TCustomControl::PaintControls(HDC dc)
{
    for (TControl* c : std::vector<TControl*>(ControlList())) {
        auto g = dynamic_cast<TGraphicControl*>(c);
        // Invisible children are skipped unless being designed, and so are children with a width
        // or height of 0 or less.
        if (!g || !(g->Visible() || g->HasState(csDesigning)) || g->Width() <= 0 || g->Height() <= 0)
            continue;
        // Each child gets its own saved DC state, with the origin moved to its Left and Top and
        // the clip set to its size. A child at (8,4) sized 50 by 20 draws from (0,0) to (50,20) in
        // its own coordinates.
        const int saved = SaveDC(dc);
        TPoint origin{0, 0};
        GetViewportOrgEx(dc, &origin);
        SetViewportOrgEx(dc, origin.x + g->Left(), origin.y + g->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, g->Width(), g->Height());
        try {
            g->PaintTo(dc);
        } catch (...) {
            // One control's failure leaves the others painted.
            Application().HandleException(std::current_exception(), g);
        }
        RestoreDC(dc, saved);
    }
}

void TCustomControl::PaintWidget(QPainter& painter)
{
    try {
        // The device reports the screen's DPI and the control's size as both the physical size and
        // the resolution. The DC is deleted on both paths, and no exception leaves the paint
        // event.
        TDeviceInfo info;
        info.DpiX = info.DpiY = Screen().PixelsPerInch();
        info.PhysicalWidth = info.HorzRes = Width();
        info.PhysicalHeight = info.VertRes = Height();
        HDC dc = CreatePainterDC(&painter, info);
        try {
            PaintTo(dc);
        } catch (...) {
            DeleteDC(dc);
            throw;
        }
        DeleteDC(dc);
    } catch (...) {
        Application().HandleException(std::current_exception(), this);
    }
}

void TCustomControl::DblClick() { OnDblClick(this); }

void TCustomControl::Invalidate()
{
    if (QWidget* w = ClientWidget())
        w->update();
}

// Converts Right and Bottom to a width and height; {10,10,30,25} becomes a 20 by 15 area at
// (10,10).
void TCustomControl::InvalidateRect(const TRect& rect)
{
    if (QWidget* w = ClientWidget())
        w->update(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top));
}

void TCustomControl::Update()
{
    // Delivers any pending UpdateRequest now, so queued invalidations paint before returning.
    // Repaint below paints at once whether or not anything was queued.
    if (QWidget* w = ClientWidget())
        QCoreApplication::sendPostedEvents(w, QEvent::UpdateRequest);
}

void TCustomControl::Repaint()
{
    if (QWidget* w = ClientWidget())
        w->repaint();
}

// ---- Graphic controls: painted by their parent.

const TClassInfo& TGraphicControl::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TGraphicControl>(QStringLiteral("TGraphicControl"), &TControl::StaticClassInfo());
    return info;
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), FCanvas(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::PaintTo(HDC dc)
{
    HDC old = FCanvas->Handle();
    FCanvas->SetHandle(dc);
    try {
        Paint();
    } catch (...) {
        FCanvas->SetHandle(old);
        throw;
    }
    FCanvas->SetHandle(old);
}

// Without a TCustomControl parent, nothing is repainted.
void TGraphicControl::Invalidate()
{
    if (auto p = dynamic_cast<TCustomControl*>(Parent()))
        p->InvalidateRect(BoundsRect());
}

void TGraphicControl::BoundsChanged()
{
    // The old place and the new one are painted again.
    if (auto p = dynamic_cast<TCustomControl*>(Parent())) {
        // FPaintedRect holds the bounds at the last change, so the area the control left is
        // repainted as well as the new one.
        p->InvalidateRect(FPaintedRect);
        p->InvalidateRect(BoundsRect());
    }
    FPaintedRect = BoundsRect();
    TControl::BoundsChanged();
}

void TGraphicControl::VisibleChanged()
{
    // Invalidated before the change is passed on; the same rectangle needs repainting whether the
    // control appears or disappears.
    Invalidate();
    TControl::VisibleChanged();
}

void TGraphicControl::ParentChanged()
{
    // The current bounds become the painted area in the new parent.
    FPaintedRect = BoundsRect();
    Invalidate();
    TControl::ParentChanged();
}

QImage TCustomControl::Grab()
{
    // Makes the widget if needed, and returns a null image when there are no widgets.
    QWidget* w = Widget();
    if (!w)
        return QImage();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace kiv
