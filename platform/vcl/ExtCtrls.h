#pragma once
// Panels: windowed controls that hold other controls and draw a frame; paint
// boxes without a window that their owner paints.
#include "platform/vcl/Widgets.h"

namespace kiv {

// A bevel of a panel: none, lowered or raised.
enum class TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised };

// A panel: a control that holds others, with a bevel and a caption.
class TCustomPanel : public TCustomControl {
    KIV_PERSISTENT(TCustomPanel)
public:
    // A panel with a raised outer bevel of 1 pixel and no inner one.
    explicit TCustomPanel(TComponent* owner) : TCustomControl(owner) {}

    // The frame: an outer and an inner bevel of BevelWidth pixels each. The
    // inner bevel, none by default.
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel value);
    // The outer bevel, raised by default.
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel value);
    // Width of each bevel in pixels; values below 1 become 1.
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    // Stored only: the face is always painted in the panel's colour.
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool value) { FParentBackground = value; }

protected:
    // The face in the panel's colour inside its bevels.
    void Paint() override;

private:
    TPanelBevel FBevelInner = TPanelBevel::bvNone;
    TPanelBevel FBevelOuter = TPanelBevel::bvRaised;
    int FBevelWidth = 1;
    bool FParentBackground = true;
};

// Mouse buttons and the modifier keys and buttons held during an input event.
enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// The modifier keys and mouse buttons held, and a double click.
enum TShiftStateFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};
// A set of TShiftStateFlag bits.
using TShiftState = unsigned;
// A button pressed or let go: sender, button, shift state and the point in the control's pixels.
using TMouseEvent = TEvent<TPersistent*, TMouseButton, TShiftState, int, int>;
// The mouse moved: sender, shift state and the point in the control's pixels.
using TMouseMoveEvent = TEvent<TPersistent*, TShiftState, int, int>;

// A rectangle of its parent that the application paints in OnPaint, without
// a widget of its own (TPaintBox has one). Input arriving over it is handed
// to its events, in its own coordinates.
class TGraphicPaintBox : public TGraphicControl {
    KIV_PERSISTENT(TGraphicPaintBox)
public:
    // An empty paint box; what it shows is drawn by OnPaint.
    explicit TGraphicPaintBox(TComponent* owner) : TGraphicControl(owner) {}

    // Draws the box. The box never fires its events itself: the control holding it calls them for its area.
    TNotifyMethod OnPaint;
    // A left button pressed and let go over the box.
    TNotifyMethod OnClick;
    // A double click over the box.
    TNotifyMethod OnDblClick;
    // A button pressed over the box, in the box's pixels.
    TMouseEvent OnMouseDown;
    // The mouse moved over the box, in the box's pixels.
    TMouseMoveEvent OnMouseMove;
    // A button let go over the box, in the box's pixels.
    TMouseEvent OnMouseUp;
};

} // namespace kiv
