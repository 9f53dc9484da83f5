#pragma once
// Standard controls over Qt widgets: label, push and bitmap buttons, check
// box, radio button, edit, group box, panel, paint box, list box, and the
// printer-setup dialog component.
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Pictures.h"
#include "platform/vcl/WidgetControls.h"
#include "platform/vcl/Widgets.h"

#include <QStringList>

#include <memory>

namespace kiv {

// Where a caption sits across its control.
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// A label of fixed text.
class TLabel : public TWidgetControl<TGraphicControl> {
    KIV_PERSISTENT(TLabel)
public:
    // Makes the label's widget when widgets can be made; without them the label keeps its properties only.
    explicit TLabel(TComponent* owner);
    // Where the caption sits across the label, left by default.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);

protected:
    // Shows the caption with its access-key marks taken out ("&&" shows one "&").
    void CaptionChanged() override;

private:
    TAlignment FAlignment = TAlignment::taLeftJustify;
};

// A push button. A click (a person's, or Click from code) sets the modal
// result of its form when it has one, then fires OnClick.
class TButton : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TButton)
public:
    // Makes the push button's widget; its click calls Click.
    explicit TButton(TComponent* owner);
    // Sets the form's modal result to ModalResult (unless mrNone), then fires OnClick.
    virtual void Click();
    // True when Enter in the form presses this button.
    bool Default() const { return FDefault; }
    void SetDefault(bool value);
    // Marks the button that Escape presses; the button itself only keeps the flag.
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }
    // The result a click gives the form holding the button; mrNone leaves the form open.
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult value) { FModalResult = value; }
    // Fired by Click, after the form's modal result is set.
    TNotifyMethod OnClick;

protected:
    // Shows the caption as the button's text.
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
    // Makes the button with an empty glyph.
    explicit TBitBtn(TComponent* owner);
    ~TBitBtn() override;
    // The picture beside the caption; SetGlyph copies a bitmap and shows it, an empty one shows none.
    TBitmap& Glyph() { return *FGlyph; }
    void SetGlyph(const TBitmap& value);

private:
    std::unique_ptr<TBitmap> FGlyph;
};

// A check box.
class TCheckBox : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TCheckBox)
public:
    // Makes the check box's widget; a person's click sets Checked.
    explicit TCheckBox(TComponent* owner);
    // True while the box is ticked.
    bool Checked() const { return FChecked; }
    // A change fires OnClick.
    void SetChecked(bool value);
    // Fired when Checked changes, by a person or by code.
    TNotifyMethod OnClick;

protected:
    // Shows the caption beside the box.
    void CaptionChanged() override;

private:
    bool FChecked = false;
};

// Radio buttons with the same parent form one group: checking one unchecks
// the others. Becoming checked (by a person or by code) fires OnClick.
class TRadioButton : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TRadioButton)
public:
    // Makes the radio button's widget; a person's click checks it.
    explicit TRadioButton(TComponent* owner);
    // True for the one button of its group that is chosen; checking it unchecks the others of the same parent.
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    // Fired when the button becomes checked, by a person or by code.
    TNotifyMethod OnClick;

protected:
    // Shows the caption beside the button.
    void CaptionChanged() override;

private:
    void Mirror();
    bool FChecked = false;
};

// A one-line edit; its text is the control's caption.
class TEdit : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TEdit)
public:
    // Makes the line edit's widget; each change a person types sets Text.
    explicit TEdit(TComponent* owner);
    // The edit's text, which is its caption; every change fires OnChange.
    const QString& Text() const { return Caption(); }
    void SetText(const QString& value) { SetCaption(value); }
    // Fired after every change of the text, typed or set.
    TNotifyMethod OnChange;

protected:
    // Puts the text into the widget when it differs, then fires OnChange.
    void CaptionChanged() override;
};

// A frame with a caption around other controls.
class TGroupBox : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TGroupBox)
public:
    // Makes the frame's widget.
    explicit TGroupBox(TComponent* owner);

protected:
    // Shows the caption as the frame's title.
    void CaptionChanged() override;
};

// A bevel of a panel: none, lowered, raised, or a space without a line.
enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

// A panel: a framed area holding other controls, its caption in the middle.
class TPanel : public TCustomPanel {
    KIV_PERSISTENT(TPanel)
public:
    // Makes a panel with a raised outer bevel and its caption centred; the widget comes on first use.
    explicit TPanel(TComponent* owner);
    // The inner bevel; it draws only when the outer one is bvNone.
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    // The outer bevel, raised by default; bvNone and bvSpace draw no frame.
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    // Width of the bevel in pixels; values below 1 become 1.
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    // Where the caption sits across the panel, centred by default.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    void WndProc(TMessage& message) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetCreated() override;

private:
    void Frame();
    void CaptionChanged();
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    TAlignment FAlignment = TAlignment::taCenter;
};

// A control that paints itself: Paint fires OnPaint to draw through
// Canvas (its widget's paint event, or any device context given to PaintOn).
class TPaintBox : public TCustomControl {
    KIV_PERSISTENT(TPaintBox)
public:
    // Makes an empty paint box; all drawing is left to OnPaint.
    explicit TPaintBox(TComponent* owner);
    // Paints onto DC (client coordinates from its origin); never raises.
    void PaintOn(HDC dc);
    // Draws the box on Canvas(); called by Paint.
    TNotifyMethod OnPaint;

protected:
    // Fires OnPaint.
    void Paint() override;
};

// The printer-setup dialog as a component; Execute asks through the dialog service.
class TPrinterSetupDialog : public TComponent {
    KIV_PERSISTENT(TPrinterSetupDialog)
public:
    // Makes the component; it has no window until Execute.
    explicit TPrinterSetupDialog(TComponent* owner) : TComponent(owner) {}
    // Shows the printer-setup dialog and applies the chosen printer, paper and orientation to the printer
    // object; true when the person confirmed.
    bool Execute();
};

// A list of text lines, one per row.
class TListBox : public TCustomControl {
    KIV_PERSISTENT(TListBox)
public:
    // Makes an empty list box of 121 by 97 pixels on the window colour.
    explicit TListBox(TComponent* owner);

    // The lines in the order they were added.
    const QStringList& Items() const { return FItems; }
    // Number of lines.
    int Count() const { return int(FItems.size()); }
    // Appends a line; returns its index.
    int AddItem(const QString& text);
    // Removes every line.
    void ClearItems();

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetCreated() override;

private:
    QStringList FItems;
};

} // namespace kiv
