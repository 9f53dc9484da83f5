#pragma once
// Panels: windowed controls that hold other controls and draw a frame; paint
// boxes: controls without a window that their owner paints.
#include "platform/vcl/Controls.h"

namespace kiv {

class TCustomPanel : public TWinControl {
    KIV_PERSISTENT(TCustomPanel)
public:
    explicit TCustomPanel(TComponent* owner) : TWinControl(owner) {}
};

// Mouse buttons and the modifier keys and buttons held during an input event.
enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};
using TShiftState = unsigned;
using TMouseEvent = TEvent<TPersistent*, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TEvent<TPersistent*, TShiftState, int, int>;

// A rectangle of its parent that the application paints in OnPaint. Input
// arriving over it is handed to its events, in its own coordinates.
class TPaintBox : public TGraphicControl {
    KIV_PERSISTENT(TPaintBox)
public:
    explicit TPaintBox(TComponent* owner) : TGraphicControl(owner) {}

    TNotifyMethod OnPaint;
    TNotifyMethod OnClick;
    TNotifyMethod OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
};

} // namespace kiv
