#pragma once
// Panels: windowed controls that hold other controls and draw a frame.
#include "platform/vcl/Controls.h"

namespace kiv {

class TCustomPanel : public TWinControl {
    KIV_PERSISTENT(TCustomPanel)
public:
    explicit TCustomPanel(TComponent* owner) : TWinControl(owner) {}
};

} // namespace kiv
