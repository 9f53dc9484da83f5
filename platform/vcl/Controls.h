#pragma once
// Controls: components with a parent, bounds, visibility, caption, colour,
// font and a message handle, and windowed controls that hold child controls.
// No widget is made here; the protected *Changed hooks are where a control
// mirrors its state onto one.
#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"

#include <memory>
#include <vector>

namespace kiv {

class TWinControl;

// How a control is meant to fill its parent; form files keep it, the controls are not moved by it.
enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A visible component with bounds, a parent and a font.
class TControl : public TComponent {
    KIV_PERSISTENT(TControl)
public:
    // A control owned by Owner; it shows once a windowed control is its parent.
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // The windowed control it lies in.
    TWinControl* Parent() const { return FParent; }
    // Raises EInvalidOperation when the control would contain itself.
    virtual void SetParent(TWinControl* parent);

    // The position in the parent, in pixels.
    int Left() const { return FLeft; }
    // The position in the parent, in pixels, from the top.
    int Top() const { return FTop; }
    // The width in pixels.
    int Width() const { return FWidth; }
    // The height in pixels.
    int Height() const { return FHeight; }
    // Moves the control across (SetBounds with the rest as it is).
    void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
    // Moves the control down or up.
    void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
    // Sets the width.
    void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
    // Sets the height.
    void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
    // Moves and resizes the control at once.
    virtual void SetBounds(int left, int top, int width, int height);
    // The bounds as a rectangle in the parent.
    TRect BoundsRect() const { return TRect{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

    // Whether the control shows (Show and Hide set it).
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    // Shows the control.
    void Show() { SetVisible(true); }
    // Hides the control.
    void Hide() { SetVisible(false); }
    // Visible, and so is every parent up the chain.
    bool Showing() const;

    // Stored only; no layout is done from it.
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value) { FAlign = value; }

    // The text the control shows.
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value);

    // The background colour.
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    // True: the colour is the parent's.
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    // The control's font; a change of it ends ParentFont.
    TFont& Font() { return *FFont; }
    const TFont& Font() const { return *FFont; }
    void SetFont(const TFont& value) { FFont->Assign(value); }
    // True: the font is the parent's.
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool value);

    // Calls the control's message handler directly; exceptions pass to the caller.
    LRESULT Perform(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // The message handler; overrides handle their messages and pass the rest on.
    virtual void WndProc(TMessage& message);

    // The handle that messages are posted and sent to, and that stands for
    // the control in a message's parameters; made on first use, gone (and
    // its queued messages dropped) once the control is freed.
    HWND Handle();
    // True once the handle is made.
    bool HandleAllocated() const { return FHandle != 0; }
    // Entry point of messages that come through the handle: an exception is
    // handed to the application's exception handler.
    void MainWndProc(TMessage& message);

    bool HasParent() const override { return true; }
    // The parent control; setting it from a form file takes only a windowed
    // control (EReadError otherwise), null takes the control out.
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

protected:
    void BeforeDestruction() override;
    // Hooks after a change of the state a widget would show: the parent.
    virtual void ParentChanged() {}
    // Called after SetBounds changed the place or size.
    virtual void BoundsChanged() {}
    // Called after SetVisible changed Visible, before CM_VISIBLECHANGED is sent.
    virtual void VisibleChanged() {}

private:
    friend class TWinControl;
    void FontChanged();

    TWinControl* FParent = nullptr;
    HWND FHandle = 0;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    TAlign FAlign = TAlign::alNone;
    QString FCaption;
    TColor FColor = clBtnFace;
    bool FParentColor = false;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    bool FTakingParentFont = false;
    bool FTakingParentColor = false;
};

// A control that holds other controls and can take the focus.
class TWinControl : public TControl {
    KIV_PERSISTENT(TWinControl)
public:
    // A windowed control owned by Owner.
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // The number of controls it holds.
    int ControlCount() const { return int(FControls.size()); }
    // The control at Index, in the order they were put in; raises
    // std::out_of_range outside 0 to ControlCount() - 1.
    TControl* Controls(int index) const { return FControls.at(size_t(index)); }
    // The controls it holds, in the order they were put in.
    const std::vector<TControl*>& ControlList() const { return FControls; }
    // True when Control is this one or lies anywhere inside it.
    bool ContainsControl(const TControl* control) const;

    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void WndProc(TMessage& message) override;
    // Child controls go with their parent, so a kept one blocks its freeing.
    bool HoldsKept(std::vector<const TComponent*>& seen) const override;

protected:
    void BeforeDestruction() override;

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    std::vector<TControl*> FControls;
};

class TCanvas;

// A control without a window of its own, drawn by its parent: a windowed
// parent paints its graphic controls after itself, each through PaintTo.
class TGraphicControl : public TControl {
    KIV_PERSISTENT(TGraphicControl)
public:
    // A control with its canvas, drawn by the windowed control it is put in.
    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;

    // The canvas Paint draws on (no context outside painting).
    TCanvas& Canvas() { return *FCanvas; }
    // Paints the control onto DC, whose origin is the control's top-left.
    void PaintTo(HDC dc);
    // Marks the control's area of its parent for repainting.
    void Invalidate();

protected:
    // Draws the control on Canvas(); the base draws nothing.
    virtual void Paint() {}
    // Has the parent paint the old place and the new one again.
    void BoundsChanged() override;
    // Has the parent paint the control's area again.
    void VisibleChanged() override;
    void ParentChanged() override;

private:
    std::unique_ptr<TCanvas> FCanvas;
    TRect FPaintedRect{};
};

} // namespace kiv
