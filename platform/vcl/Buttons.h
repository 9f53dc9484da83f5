#pragma once
// Speed buttons: flat tool buttons with a caption or a glyph, a hint, and
// click and mouse-up events. Input over the widget is handed to the events
// in the button's own coordinates.
#include "platform/vcl/Pictures.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Widgets.h"

#include <memory>

namespace kiv {

// A flat tool button with a caption or a glyph.
class TSpeedButton : public TCustomControl {
    KIV_PERSISTENT(TSpeedButton)
public:
    // A button of 23 by 22 pixels without caption or glyph.
    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;

    // The tooltip text, shown only with ShowHint.
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& value);
    // True when the button shows its hint as a tooltip; false by default.
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value);
    // A copy of Value is kept; an empty glyph shows the caption.
    const TBitmap& Glyph() const { return *FGlyph; }
    void SetGlyph(const TBitmap& value);
    // Space between the left edge and the glyph; -1 centres it.
    int Margin() const { return FMargin; }
    void SetMargin(int value);

    // What a person's left click does: fires OnClick.
    virtual void Click();
    // A mouse button let go over the button (X, Y in its coordinates).
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

    // Fired by Click: a person's left click on the button.
    TNotifyMethod OnClick;
    // Fired by MouseUp for any button let go over the button, in its pixels.
    TMouseEvent OnMouseUp;

    void WndProc(TMessage& message) override;

protected:
    void Paint() override;
    void WidgetCreated() override;

private:
    class TInput;
    void HintChanged();

    QString FHint;
    bool FShowHint = false;
    std::unique_ptr<TBitmap> FGlyph;
    int FMargin = -1;
    bool FPressed = false;
};

} // namespace kiv
