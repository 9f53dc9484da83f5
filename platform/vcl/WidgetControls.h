#pragma once
// Controls shown through Qt widgets. The control holds the state (bounds,
// visibility, caption, font, enabled, checked, text); its widget mirrors it
// and hands a person's input back to the control. Without a widget
// application no widget is made and the controls work on their state alone.
//
// Forms with a window: shown, shown modally, closed and released. A modal
// showing never blocks without a display: an answerer installed by a test
// (or an application) works the window; without one and without a display
// the default button is pressed once.
#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgets.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QEventLoop;

namespace kiv {

// A control that has a widget.
class IWidgetControl {
public:
    virtual ~IWidgetControl() = default;
    // The control's widget; null when widgets are not available.
    virtual QWidget* Widget() const = 0;
};

// The widget of a control (null for a control without one).
QWidget* ControlWidget(const TControl* control);

// The widget side of one control: places the widget in the parent control's
// widget and mirrors bounds, visibility and font. Owns the widget.
class TWidgetLink {
public:
    // Links the control; it has no widget until Take.
    explicit TWidgetLink(TControl& control) : FControl(control) {}
    ~TWidgetLink();
    TWidgetLink(const TWidgetLink&) = delete;
    TWidgetLink& operator=(const TWidgetLink&) = delete;

    // Takes the widget (null when widgets are not available). A top-level
    // widget is a window of its own and never placed in a parent.
    void Take(QWidget* widget, bool topLevel = false);
    // The widget taken, null before Take, without widgets or once Qt has deleted it.
    QWidget* Widget() const { return FWidget.data(); }
    // Puts the widget into the parent control's widget (a top-level one stays a window), then mirrors bounds and
    // visibility.
    void Place();
    // Sets the widget's place and size from the control's bounds in pixels; a negative width or height becomes 0.
    void Geometry();
    // Shows or hides the widget as the control's Visible says; a widget with no parent widget stays hidden
    // unless it is top-level.
    void Visibility();
    // Gives the widget the control's font, and its colour as the colour of the text.
    void Font();
    // Enables or disables the widget.
    void Enabled(bool value);

private:
    TControl& FControl;
    QPointer<QWidget> FWidget;
    bool FTopLevel = false;
};

template <typename Base>
// Adds a widget and the Enabled state to a control class.
class TWidgetControl : public Base, public IWidgetControl {
public:
    using Base::Base;
    // The widget the control made, null without widgets.
    QWidget* Widget() const override { return FLink.Widget(); }
    // False when the control takes no input; its widget is greyed out.
    bool Enabled() const { return FEnabled; }
    // Enables or disables the control and its widget.
    void SetEnabled(bool value)
    {
        if (value == FEnabled)
            return;
        FEnabled = value;
        FLink.Enabled(value);
    }
    // Answers the widget and re-places it on the control messages, and passes a changed caption and font on to
    // the widget.
    void WndProc(TMessage& message) override
    {
        if (message.Msg == CM_GETWIDGET) {
            message.Result = LRESULT(reinterpret_cast<intptr_t>(FLink.Widget()));
            return;
        }
        if (message.Msg == CM_PARENTWIDGET) {
            FLink.Place();
            return;
        }
        Base::WndProc(message);
        if (message.Msg == CM_TEXTCHANGED)
            CaptionChanged();
        else if (message.Msg == CM_FONTCHANGED)
            FLink.Font();
    }

protected:
    // Moves the widget into the new parent's widget.
    void ParentChanged() override
    {
        Base::ParentChanged();
        FLink.Place();
    }
    // Moves and sizes the widget to the new bounds.
    void BoundsChanged() override
    {
        Base::BoundsChanged();
        FLink.Geometry();
    }
    // Shows or hides the widget.
    void VisibleChanged() override
    {
        Base::VisibleChanged();
        FLink.Visibility();
    }
    // The caption changed: the widget shows the new one.
    virtual void CaptionChanged() {}

    TWidgetLink FLink{*this};

private:
    bool FEnabled = true;
};

// How a modal showing ended: mrNone while it runs, else the result a button or Close set.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7;

// What OnClose asks a closing form to do: stay, hide, be freed, or be minimised.
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
// The border asked for a form's window.
enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
// A form's window style; only fsStayOnTop changes the window.
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
// Where a form's window is shown: at its bounds, or centred on the screen.
enum TPosition : uint8_t { poDesigned, poScreenCenter };

class TButton;
class TWindowForm;

// OnClose: sender and the action, which the handler may change.
using TCloseEvent = TEvent<TPersistent*, TCloseAction&>;
// Works a form shown modally in place of a person: clicks its buttons,
// fills its edits, and so sets its ModalResult (none left means cancel).
using TModalAnswerer = std::function<void(TWindowForm& form)>;
// Replaces the answerer (empty restores the built-in behaviour); returns the previous one.
TModalAnswerer SetModalAnswerer(TModalAnswerer answerer);

// Installs a modal answerer for the life of the object (tests).
class TScopedModalAnswerer {
public:
    // Installs Answerer; the destructor puts the previous one back.
    explicit TScopedModalAnswerer(TModalAnswerer answerer) : FPrevious(SetModalAnswerer(std::move(answerer))) {}
    ~TScopedModalAnswerer() { SetModalAnswerer(std::move(FPrevious)); }
    TScopedModalAnswerer(const TScopedModalAnswerer&) = delete;
    TScopedModalAnswerer& operator=(const TScopedModalAnswerer&) = delete;

private:
    TModalAnswerer FPrevious;
};

// A form with a window of its own. Width and Height are the client size.
class TWindowForm : public TForm {
    KIV_PERSISTENT(TWindowForm)
public:
    // Makes the form; its window is made on first use.
    explicit TWindowForm(TComponent* owner);
    ~TWindowForm() override;

    // Shows the window (OnShow first).
    void Show();
    // Shows it modally and returns its modal result (mrCancel when none was set).
    int ShowModal();
    // True while ShowModal runs.
    bool Modal() const { return FModal; }
    // Asks OnClose what to do: hide (the default), free (put off to the
    // message queue), nothing, or minimise. A modal form hides.
    void Close();
    // Frees the form from the message queue (never while its own code runs).
    void Release();

    // The result of the last modal showing; mrNone while nothing ended it.
    TModalResult ModalResult() const { return FModalResult; }
    // A result other than mrNone ends a modal showing.
    void SetModalResult(TModalResult value) override;

    // A border asked for by the application; it is kept only, the window keeps the system's sizeable border.
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle value) { FBorderStyle = value; }
    // The window's style; fsStayOnTop keeps it above other windows (TopMost), the others leave it ordinary.
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle value);
    // Where Show puts the window: where its bounds say, or centred on the primary screen.
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition value) { FPosition = value; }
    // Whether the window stays above others now; a stay-on-top form may be
    // made ordinary for a while (a dialog over it) without moving or activating it.
    bool TopMost() const { return FTopMost; }
    void SetTopMost(bool value);
    // Sets the size in pixels, keeping the place.
    void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }

    // The button pressed by Enter: the first marked Default, in the form's
    // controls depth first; null when none is.
    TButton* DefaultButton() const;
    // The button pressed by Escape: the first marked Cancel, in the same
    // order; null when none is.
    TButton* CancelButton() const;

    // False while the window takes no input.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);

    // Fired by DoCreate once the form has made its controls; what it raises goes to the exception handler.
    TNotifyMethod OnCreate;
    // Fired by Show just before a hidden form becomes visible.
    TNotifyMethod OnShow;
    // Fired by Close; the handler may change the action (caHide by default).
    TCloseEvent OnClose;

    void WndProc(TMessage& message) override;

protected:
    // Called once the derived form has made its controls: fires OnCreate.
    void DoCreate();
    void DoShow() override;
    // Fires OnClose, which may change Action; called by Close.
    virtual void DoClose(TCloseAction& action);
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetCreated() override;
    bool HidesOnClose() const override { return false; }

private:
    friend class TFormWindowWidget;
    void Center();

    TModalResult FModalResult = mrNone;
    bool FModal = false;
    QEventLoop* FLoop = nullptr;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDesigned;
    bool FTopMost = false;
    bool FReleasePosted = false;
    bool FEnabled = true;
};

} // namespace kiv
