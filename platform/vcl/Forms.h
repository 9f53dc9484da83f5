#pragma once
// The application object (message queue, message pumping, exception handler)
// and forms: windowed controls that offer a handler table to the events of
// the components read with them.
#include "platform/vcl/Controls.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Widgets.h"

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace kiv {

// How a window is shown: normal, minimised or maximised.
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

// The application: its message queue, exception handling and forms.
class TApplication : public TComponent {
    KIV_PERSISTENT(TApplication)
public:
    TApplication();

    // Delivers the messages queued when it is called (ones posted meanwhile
    // wait for the next call), then lets Qt process its pending events.
    void ProcessMessages();
    // For long work that calls it often (a report run, per record): delivers
    // the queued messages like ProcessMessages, but lets Qt process its events
    // only when BusyPumpMs have passed since it last did (the first call does).
    void ProcessMessagesWhileBusy();
    static constexpr int BusyPumpMs = 5;

    // Hands an exception to OnException, or to ShowException when no handler
    // is set. The silent abort (EAbort) is swallowed; other std::exceptions
    // become an Exception with their text. Never raises.
    void HandleException(std::exception_ptr error, TPersistent* sender = nullptr);
    // Inside a catch block: hands over the exception being handled.
    void HandleException(TPersistent* sender = nullptr);
    // Default presentation of an exception: a warning on the log and, where
    // a person can see one (a display, or a dialog answerer), an error
    // message box with its text. An exception raised while that box is
    // up goes to the log only.
    void ShowException(const Exception& error);
    // Takes every exception HandleException is given, in place of ShowException; one it raises goes to the log.
    std::function<void(TPersistent* sender, const Exception& error)> OnException;

    // The message queue: Post queues and returns false for a handle that is
    // not alive.
    bool PostMessage(HWND target, unsigned msg, WPARAM wParam, LPARAM lParam);
    // Calls the target's handler at once and answers its result; 0 when the
    // handle is not alive.
    LRESULT SendMessage(HWND target, unsigned msg, WPARAM wParam, LPARAM lParam);
    // Number of posted messages not yet delivered.
    int PendingMessages() const { return int(FQueue.size()); }
    // Queues one run of the put-off frees (ProcessPendingFrees, Classes.h).
    void PostPendingFrees();

    // Handles of controls; a released handle is never reused.
    HWND AllocateHandle(TControl* control);
    // Forgets the handle: messages to it are dropped from then on.
    void ReleaseHandle(HWND handle);
    // The control of a live handle; null for a released or unknown one. Safe from any thread.
    TControl* FindControl(HWND handle) const;

private:
    struct TPosted {
        HWND Target;
        TMessage Message;
    };
    void DeliverPosted(size_t count);
    void WakeQt();

    std::deque<TPosted> FQueue;
    // components may be made on any thread
    mutable std::mutex FHandlesLock;
    std::unordered_map<HWND, TControl*> FHandles;
    HWND FNextHandle = 1;
    bool FWakeScheduled = false;
    bool FPendingFreesPosted = false;
    int64_t FLastQtPumpNs = -1;
};

// The one application object (made on first use, alive until the process ends).
TApplication& Application();

// Runs a person's action (a slot, an input handler): what it raises goes to
// the application's exception handler, never into Qt.
template <typename F> void Guarded(TPersistent* sender, F&& action) noexcept
{
    try {
        action();
    } catch (...) {
        Application().HandleException(std::current_exception(), sender);
    }
}

// Queues a message on the application's queue; false for a handle that is not alive.
bool PostMessage(HWND target, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Delivers a message at once through the application; 0 for a handle that is not alive.
LRESULT SendMessage(HWND target, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

// The frame of a scroll box: none, or a single line.
enum class TBorderStyle : uint8_t { bsNone, bsSingle };

class TScrollBox;

// One scroll bar of a scroll box: the content's extent (Range) and how far
// it is scrolled (Position, 0 .. Range - the client's size). The bar shows
// while the range is larger than the client.
class TControlScrollBar {
public:
    // The horizontal or vertical bar of Box, at position 0 with range 0.
    TControlScrollBar(TScrollBox& box, bool horizontal) : FBox(box), FHorizontal(horizontal) {}
    // How far the content is scrolled, in pixels.
    int Position() const { return FPosition; }
    // Scrolls the box: WM_HSCROLL or WM_VSCROLL (SB_THUMBPOSITION) to it.
    void SetPosition(int value);
    // The content's extent in pixels; a negative range becomes 0, and a change lays out the box again.
    int Range() const { return FRange; }
    void SetRange(int value);
    // The largest position.
    int MaxPosition() const;
    // True while the range is larger than the room inside the frame (less the other bar's width when that one shows).
    bool IsScrollBarVisible() const;

private:
    friend class TScrollBox;
    TScrollBox& FBox;
    bool FHorizontal;
    int FPosition = 0;
    int FRange = 0;
};

// A windowed control that scrolls its contents: its widget has a frame
// (BorderStyle), a client area that holds the child controls, and a scroll
// bar for each direction whose range is larger than the client. Scrolling
// moves the child controls (WM_HSCROLL, WM_VSCROLL; a derived box may
// place them itself instead).
class TScrollBox : public TCustomControl {
    KIV_PERSISTENT(TScrollBox)
public:
    // A box with a single frame and no content to scroll.
    explicit TScrollBox(TComponent* owner);
    ~TScrollBox() override;
    // A framed box (single) or none.
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    // Width of the frame on every side (2 for a single border).
    int BorderWidth() const { return FBorderStyle == TBorderStyle::bsSingle ? 2 : 0; }
    // The bar scrolling across.
    TControlScrollBar& HorzScrollBar() { return FHorzScrollBar; }
    // The bar scrolling down.
    TControlScrollBar& VertScrollBar() { return FVertScrollBar; }
    // Width of the client area in pixels: inside the frame and the vertical
    // bar when shown.
    int ClientWidth() const;
    // Height of the client area in pixels: inside the frame and the
    // horizontal bar when shown.
    int ClientHeight() const;
    // The ranges from the child controls' extent (at the current positions).
    void CalcAutoRange();
    // Moves every child control by (DeltaX, DeltaY).
    void ScrollBy(int deltaX, int deltaY);

    void WndProc(TMessage& message) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetCreated() override;
    QWidget* ClientWidget() const override;
    // Lays out the frame, client area and scroll bars for the new size.
    void BoundsChanged() override;
    // After a scroll: moves the child controls (ScrollBy); a box that
    // places its controls itself does nothing here.
    virtual void ScrollContents(int deltaX, int deltaY) { ScrollBy(deltaX, deltaY); }

private:
    friend class TControlScrollBar;
    class TBars;
    // The widget's client area and bars follow the box's state.
    void LayoutWidget();

    TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
    TControlScrollBar FHorzScrollBar{*this, true};
    TControlScrollBar FVertScrollBar{*this, false};
    TBars* FBars = nullptr;
};

// A form: shown, it is a window of its own (its widget made then); closed
// by the user, it is hidden.
class TForm : public TCustomControl {
    KIV_PERSISTENT(TForm)
public:
    // A form owned by Owner (or by nobody, freed with Free); it owns the components made on it.
    explicit TForm(TComponent* owner);
    // Handlers by name, bound to events when the form is read from a file.
    THandlerTable& Handlers() { return FHandlers; }
    THandlerTable* MethodTable() override { return &FHandlers; }

    // Shows the form modally through the dialog service (a dkForm question):
    // an answerer works the form's controls; with a display and no answerer
    // the form's own modal loop (ExecModal) runs. Answers the modal result
    // that a button set, else the service's answer.
    int ShowModal();
    // 0 while the form is shown modally; a button sets it to end the loop.
    int ModalResult() const { return FModalResult; }
    virtual void SetModalResult(int value) { FModalResult = value; }

protected:
    bool IsWindow() const override { return true; }
    // Called before the form is shown modally (texts, initial values).
    virtual void DoShow() {}
    // A person's modal loop over the form's window; answers the modal result.
    virtual int ExecModal() { return FModalResult; }

private:
    THandlerTable FHandlers;
    int FModalResult = 0;
};

} // namespace kiv
