#pragma once
// Standard controls over Qt widgets: label, push and bitmap buttons, check
// box, radio button, edit, group box, panel, paint box with its canvas, and
// the printer-setup dialog component.
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Pictures.h"
#include "platform/vcl/Widgets.h"

#include <memory>

namespace kiv {

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TWidgetControl<TGraphicControl> {
    KIV_PERSISTENT(TLabel)
public:
    explicit TLabel(TComponent* owner);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);

protected:
    void CaptionChanged() override;

private:
    TAlignment FAlignment = taLeftJustify;
};

// A push button. A click (a person's, or Click from code) sets the modal
// result of its form when it has one, then fires OnClick.
class TButton : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TButton)
public:
    explicit TButton(TComponent* owner);
    virtual void Click();
    bool Default() const { return FDefault; }
    void SetDefault(bool value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult value) { FModalResult = value; }
    TNotifyMethod OnClick;

protected:
    void CaptionChanged() override;

private:
    bool FDefault = false;
    bool FCancel = false;
    TModalResult FModalResult = mrNone;
};

// A push button with a picture beside its caption.
class TBitBtn : public TButton {
    KIV_PERSISTENT(TBitBtn)
public:
    explicit TBitBtn(TComponent* owner);
    ~TBitBtn() override;
    TBitmap& Glyph() { return *FGlyph; }
    void SetGlyph(const TBitmap& value);

private:
    std::unique_ptr<TBitmap> FGlyph;
};

class TCheckBox : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TCheckBox)
public:
    explicit TCheckBox(TComponent* owner);
    bool Checked() const { return FChecked; }
    // A change fires OnClick.
    void SetChecked(bool value);
    TNotifyMethod OnClick;

protected:
    void CaptionChanged() override;

private:
    bool FChecked = false;
};

// Radio buttons with the same parent form one group: checking one unchecks
// the others. Becoming checked (by a person or by code) fires OnClick.
class TRadioButton : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TRadioButton)
public:
    explicit TRadioButton(TComponent* owner);
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    TNotifyMethod OnClick;

protected:
    void CaptionChanged() override;

private:
    void Mirror();
    bool FChecked = false;
};

// A one-line edit; its text is the control's caption.
class TEdit : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TEdit)
public:
    explicit TEdit(TComponent* owner);
    const QString& Text() const { return Caption(); }
    void SetText(const QString& value) { SetCaption(value); }
    TNotifyMethod OnChange;

protected:
    void CaptionChanged() override;
};

class TGroupBox : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TGroupBox)
public:
    explicit TGroupBox(TComponent* owner);

protected:
    void CaptionChanged() override;
};

enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

// A panel: a framed area holding other controls, its caption in the middle.
class TPanel : public TWidgetControl<TCustomPanel> {
    KIV_PERSISTENT(TPanel)
public:
    explicit TPanel(TComponent* owner);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);

protected:
    void CaptionChanged() override;

private:
    void Frame();
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    TAlignment FAlignment = taCenter;
};

// Drawing on a device context with a font, a pen and a brush; each call
// selects them, draws, and leaves the context with its stock objects.
class TCanvas {
public:
    TCanvas();
    ~TCanvas();
    HDC Handle() const { return FHandle; }
    void SetHandle(HDC dc) { FHandle = dc; }
    TFont& Font() { return *FFont; }
    TPen& Pen() { return *FPen; }
    TBrush& Brush() { return *FBrush; }
    // TA_ flags of the text calls.
    uint32_t TextAlign() const { return FTextAlign; }
    void SetTextAlign(uint32_t value) { FTextAlign = value; }

    // Outline with the pen, inside with the brush (right and bottom edge left out).
    void Rectangle(int left, int top, int right, int bottom);
    void FillRect(const TRect& rect);
    // In the font's colour; the background is filled unless the brush is clear.
    void TextOut(int x, int y, const QString& text);

private:
    void Select();
    void Deselect();
    HDC FHandle = nullptr;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
    uint32_t FTextAlign = TA_LEFT | TA_TOP;
};

// A control that paints itself: Paint draws through Canvas (its own widget's
// paint event, or any device context handed to PaintOn).
class TPaintBox : public TWidgetControl<TGraphicControl> {
    KIV_PERSISTENT(TPaintBox)
public:
    explicit TPaintBox(TComponent* owner);
    ~TPaintBox() override;
    TCanvas& Canvas() { return *FCanvas; }
    // Paints onto DC (client coordinates from its origin); never raises.
    void PaintOn(HDC dc);
    // Asks the widget to paint again.
    void Invalidate();
    TNotifyMethod OnPaint;

protected:
    // Fires OnPaint.
    virtual void Paint();

private:
    std::unique_ptr<TCanvas> FCanvas;
    bool FPainting = false;
};

// The printer-setup dialog as a component; Execute asks through the dialog service.
class TPrinterSetupDialog : public TComponent {
    KIV_PERSISTENT(TPrinterSetupDialog)
public:
    explicit TPrinterSetupDialog(TComponent* owner) : TComponent(owner) {}
    bool Execute();
};

} // namespace kiv
