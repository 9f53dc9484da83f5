/*
 * Registers the class info of panels and paint boxes, and implements the panel's bevel setters and
 * painting. Each setter stores only a changed value and then invalidates the panel. Paint draws
 * the outer bevel, then the inner one, and fills the rectangle with the panel's colour when it
 * still has area.
 */
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace kiv {

const TClassInfo& TCustomPanel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TCustomPanel>(QStringLiteral("TCustomPanel"), &TCustomControl::StaticClassInfo());
    return info;
}

void TCustomPanel::SetBevelInner(TPanelBevel value)
{
    if (value == FBevelInner)
        return;
    FBevelInner = value;
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TPanelBevel value)
{
    if (value == FBevelOuter)
        return;
    FBevelOuter = value;
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int value)
{
    // The value is clamped before the comparison, so setting 0 when the width is already 1 counts
    // as no change and does not repaint.
    value = std::max(1, value);
    if (value == FBevelWidth)
        return;
    FBevelWidth = value;
    Invalidate();
}

void TCustomPanel::Paint()
{
    TRect rect{0, 0, Width(), Height()};
    auto bevel = [&](TPanelBevel kind) {
        if (kind == TPanelBevel::bvNone)
            return;
        const bool raised = kind == TPanelBevel::bvRaised;
        // A raised bevel puts the highlight colour first and the shadow second; a lowered one
        // swaps the two.
        Canvas().Frame3D(rect, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight,
                         FBevelWidth);
    };
    // The outer bevel is drawn first, then the inner one, both on the same rectangle.
    bevel(FBevelOuter);
    bevel(FBevelInner);
    if (rect.Right > rect.Left && rect.Bottom > rect.Top) {
        Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
        Canvas().Brush().SetColor(Color());
        Canvas().FillRect(rect);
    }
}

const TClassInfo& TGraphicPaintBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TGraphicPaintBox>(QStringLiteral("TGraphicPaintBox"), &TGraphicControl::StaticClassInfo());
    return info;
}

} // namespace kiv
