#pragma once
// Panels: windowed controls that hold other controls and draw a frame.
#include "platform/vcl/Widgets.h"

namespace kiv {

enum class TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised };

class TCustomPanel : public TCustomControl {
    KIV_PERSISTENT(TCustomPanel)
public:
    explicit TCustomPanel(TComponent* owner) : TCustomControl(owner) {}

    // The frame: an outer and an inner bevel of BevelWidth pixels each.
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel value);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel value);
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

} // namespace kiv
