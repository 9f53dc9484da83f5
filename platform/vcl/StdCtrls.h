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

enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// A label of fixed text.
class TLabel : public TWidgetControl<TGraphicControl> {
    KIV_PERSISTENT(TLabel)
public:
    explicit TLabel(TComponent* owner);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);

protected:
    void CaptionChanged() override;

private:
    TAlignment FAlignment = TAlignment::taLeftJustify;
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

// A check box.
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

// A frame with a caption around other controls.
class TGroupBox : public TWidgetControl<TWinControl> {
    KIV_PERSISTENT(TGroupBox)
public:
    explicit TGroupBox(TComponent* owner);

protected:
    void CaptionChanged() override;
};

enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

// A panel: a framed area holding other controls, its caption in the middle.
class TPanel : public TCustomPanel {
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
    explicit TPaintBox(TComponent* owner);
    // Paints onto DC (client coordinates from its origin); never raises.
    void PaintOn(HDC dc);
    TNotifyMethod OnPaint;

protected:
    // Fires OnPaint.
    void Paint() override;
};

// The printer-setup dialog as a component; Execute asks through the dialog service.
class TPrinterSetupDialog : public TComponent {
    KIV_PERSISTENT(TPrinterSetupDialog)
public:
    explicit TPrinterSetupDialog(TComponent* owner) : TComponent(owner) {}
    bool Execute();
};

// A list of text lines, one per row.
class TListBox : public TCustomControl {
    KIV_PERSISTENT(TListBox)
public:
    explicit TListBox(TComponent* owner);

    const QStringList& Items() const { return FItems; }
    int Count() const { return int(FItems.size()); }
    // Appends a line; returns its index.
    int AddItem(const QString& text);
    void ClearItems();

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetCreated() override;

private:
    QStringList FItems;
};

} // namespace kiv
