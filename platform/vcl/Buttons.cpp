/*
 * Implements the speed button. An event filter on its widget turns Qt mouse presses and releases
 * into the pressed state, MouseUp and Click, and Paint draws the face from that state. Presses
 * only set FPressed and repaint. A release clears FPressed, fires MouseUp, then fires Click when a
 * left press ends inside the button. Hint and ShowHint are pushed to the widget's tooltip whenever
 * either changes and again once the widget is created.
 */
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace kiv {

// Hands mouse input over the widget to the button.
class TSpeedButton::TInput : public QObject {
public:
    TInput(TSpeedButton* button, QObject* parent) : QObject(parent), FButton(button) {}

protected:
    // No exception from the button's handlers leaves the filter; each one is passed to
    // Application().HandleException together with the button.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        try {
            // A press soon after a click comes as a double click: it presses too.
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
                auto* e = static_cast<QMouseEvent*>(event);
                if (e->button() == Qt::LeftButton) {
                    FButton->FPressed = true;
                    FButton->Invalidate();
                }
            } else if (event->type() == QEvent::MouseButtonRelease) {
                auto* e = static_cast<QMouseEvent*>(event);
                TMouseButton b = TMouseButton::mbLeft;
                // Only left, right and middle releases are handled; any other button's release
                // reaches the widget unchanged.
                if (e->button() == Qt::RightButton)
                    b = TMouseButton::mbRight;
                else if (e->button() == Qt::MiddleButton)
                    b = TMouseButton::mbMiddle;
                else if (e->button() != Qt::LeftButton)
                    return QObject::eventFilter(watched, event);
                TShiftState shift = 0;
                if (e->modifiers() & Qt::ShiftModifier)
                    shift |= ssShift;
                if (e->modifiers() & Qt::ControlModifier)
                    shift |= ssCtrl;
                if (e->modifiers() & Qt::AltModifier)
                    shift |= ssAlt;
                const QPoint p = e->position().toPoint();
                // Read before it is cleared: Click depends on whether this release ends a press
                // made on the button.
                const bool wasPressed = FButton->FPressed;
                FButton->FPressed = false;
                FButton->Invalidate();
                // The button may be freed by its own handlers: keep the
                // widget's guard to know.
                QPointer<QObject> alive(watched);
                FButton->MouseUp(b, shift, p.x(), p.y());
                // Click needs all of these: the widget still alive, a left release, a preceding
                // press, and the pointer inside the button. A release at x 30 on a 23-pixel-wide
                // button only fires MouseUp.
                if (alive && b == TMouseButton::mbLeft && wasPressed && p.x() >= 0 && p.y() >= 0 &&
                    p.x() < FButton->Width() && p.y() < FButton->Height())
                    FButton->Click();
                // A handled release is consumed, so the widget never sees it; presses fall through
                // below and still reach it.
                return true;
            }
        } catch (...) {
            Application().HandleException(std::current_exception(), FButton);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TSpeedButton* FButton;
};

const TClassInfo& TSpeedButton::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TSpeedButton>(QStringLiteral("TSpeedButton"), &TCustomControl::StaticClassInfo());
    return info;
}

TSpeedButton::TSpeedButton(TComponent* owner) : TCustomControl(owner), FGlyph(std::make_unique<TBitmap>())
{
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetHint(const QString& value)
{
    FHint = value;
    HintChanged();
}

void TSpeedButton::SetShowHint(bool value)
{
    FShowHint = value;
    HintChanged();
}

void TSpeedButton::HintChanged()
{
    // Before the widget exists nothing is set; WidgetCreated applies the hint then.
    if (WidgetAllocated())
        Widget()->setToolTip(FShowHint ? FHint : QString());
}

void TSpeedButton::SetGlyph(const TBitmap& value)
{
    FGlyph->Assign(value);
    Invalidate();
}

void TSpeedButton::SetMargin(int value)
{
    // An unchanged margin causes no repaint.
    if (value == FMargin)
        return;
    FMargin = value;
    Invalidate();
}

void TSpeedButton::Click() { OnClick(this); }

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    OnMouseUp(this, button, shift, x, y);
}

void TSpeedButton::WndProc(TMessage& message)
{
    TCustomControl::WndProc(message);
    // The base handling comes first; the repaint follows because caption and font decide the text
    // Paint draws.
    if (message.Msg == CM_TEXTCHANGED || message.Msg == CM_FONTCHANGED)
        Invalidate();
}

void TSpeedButton::WidgetCreated()
{
    QWidget* w = Widget();
    // The filter is a child of the widget, so Qt deletes it along with the widget.
    w->installEventFilter(new TInput(this, w));
    HintChanged();
}

void TSpeedButton::Paint()
{
    TCanvas& canvas = Canvas();
    TRect r{0, 0, Width(), Height()};
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(r);
    // Swapping the light and dark edge colours makes the face look sunken while it is pressed.
    if (FPressed)
        canvas.Frame3D(r, clBtnShadow, clBtnHighlight, 1);
    else
        canvas.Frame3D(r, clBtnHighlight, clBtnShadow, 1);
    // While pressed, the glyph or caption moves one pixel down and to the right.
    const int shift = FPressed ? 1 : 0;
    if (!FGlyph->Empty()) {
        // A negative margin centres the glyph: a 23-pixel-wide button with a 16-pixel glyph gives
        // (23 - 16) / 2 = 3.
        const int gx = FMargin >= 0 ? FMargin : (Width() - FGlyph->Width()) / 2;
        const int gy = (Height() - FGlyph->Height()) / 2;
        FGlyph->Draw(canvas.Handle(), TRect{gx + shift, gy + shift, gx + shift + FGlyph->Width(),
                                            gy + shift + FGlyph->Height()});
        // A glyph replaces the caption, so no text is drawn.
        return;
    }
    if (Caption().isEmpty())
        return;
    canvas.Font().Assign(Font());
    // A clear brush draws the text with no background over the face filled above.
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const TSize size = canvas.TextExtent(Caption());
    canvas.TextOut((Width() - size.cx) / 2 + shift, (Height() - size.cy) / 2 + shift, Caption());
}

} // namespace kiv
