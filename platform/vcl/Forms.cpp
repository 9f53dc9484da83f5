/*
 * Runs the application's posted-message queue, its table of control handles and its exception
 * reporting, and registers the class info of scroll boxes and forms, with a form's modal show.
 * Posting appends to FQueue and asks Qt for one queued call (WakeQt) that drains it through
 * DeliverPosted; ProcessMessages and ProcessMessagesWhileBusy drain it directly. A queued entry
 * with Target 0 is the marker for one run of the put-off frees, and at most one such marker waits
 * at a time. Handles map to controls under a mutex and are looked up again at delivery, so a
 * message to a handle released in between is dropped.
 */
#include "platform/vcl/Forms.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/TypInfo.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtGlobal>
#include <chrono>

namespace kiv {

const TClassInfo& TApplication::StaticClassInfo()
{
    static const TClassInfo info(QStringLiteral("TApplication"), &TComponent::StaticClassInfo());
    return info;
}

TApplication::TApplication() : TComponent(nullptr) {}

namespace {
// Put-off frees run from the application's message queue.
struct TPendingFreeHook {
    TPendingFreeHook()
    {
        // The hook is a namespace-scope static, so the scheduler is installed during static
        // initialisation; from then on each scheduled put-off free ends up as a marker on the
        // application's queue.
        SetPendingFreeScheduler([] { Application().PostPendingFrees(); });
    }
} pendingFreeHook;
} // namespace

void TApplication::PostPendingFrees()
{
    // The flag keeps at most one frees marker in the queue; DeliverPosted clears it when it takes
    // the marker, so frees scheduled after that queue a new one.
    if (FPendingFreesPosted)
        return;
    FPendingFreesPosted = true;
    // Target 0 can serve as the marker because AllocateHandle starts at 1 and only counts up, so
    // no control ever has handle 0.
    FQueue.push_back(TPosted{0, TMessage{}});
    WakeQt();
}

TApplication& Application()
{
    // Never freed: components may still reach it while statics are destroyed.
    static TApplication* app = new TApplication;
    return *app;
}

void TApplication::HandleException(TPersistent* sender)
{
    HandleException(std::current_exception(), sender);
}

void TApplication::HandleException(std::exception_ptr error, TPersistent* sender)
{
    if (!error)
        return;
    // Whatever OnException or ShowException raises is caught and logged here, so HandleException
    // itself never throws, which Guarded relies on for its noexcept.
    auto report = [&](const Exception& e) {
        try {
            if (OnException)
                OnException(sender, e);
            else
                ShowException(e);
        } catch (...) {
            qWarning("Exception in the exception handler");
        }
    };
    try {
        // Rethrowing sorts the stored exception by type; catch clauses are tried in order, so
        // EAbort is matched and silently dropped before the general Exception clause can report
        // it.
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        report(e);
    } catch (const std::exception& e) {
        report(Exception(QString::fromUtf8(e.what())));
    } catch (...) {
        report(Exception(QStringLiteral("Unknown exception")));
    }
}

void TApplication::ShowException(const Exception& error)
{
    const QString text = error.Message();
    qWarning("%s", qUtf8Printable(text));
    // The static flag stops re-entry: an exception reported while the box is up is logged above
    // but shows no second box. The TReset destructor clears the flag however MessageBox returns,
    // including by an exception.
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    struct TReset {
        ~TReset() { showing = false; }
    } reset;
    const QString title = QCoreApplication::applicationName();
    MessageBox(text, title.isEmpty() ? QStringLiteral("Error") : title, MB_OK | MB_ICONERROR);
}

HWND TApplication::AllocateHandle(TControl* control)
{
    std::lock_guard guard(FHandlesLock);
    // FNextHandle only grows, so a released handle is never handed out again and a stale handle
    // cannot reach a newer control.
    const HWND h = FNextHandle++;
    FHandles.emplace(h, control);
    return h;
}

void TApplication::ReleaseHandle(HWND handle)
{
    std::lock_guard guard(FHandlesLock);
    FHandles.erase(handle);
}

TControl* TApplication::FindControl(HWND handle) const
{
    std::lock_guard guard(FHandlesLock);
    auto it = FHandles.find(handle);
    return it == FHandles.end() ? nullptr : it->second;
}

bool TApplication::PostMessage(HWND target, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // Liveness is checked at post time to answer false at once; DeliverPosted checks again, since
    // the control may be freed before delivery.
    if (!FindControl(target))
        return false;
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    FQueue.push_back(TPosted{target, m});
    WakeQt();
    return true;
}

LRESULT TApplication::SendMessage(HWND target, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    TControl* control = FindControl(target);
    if (!control)
        return 0;
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    // The handler runs synchronously on the caller's thread and fills m.Result, which is answered
    // as is.
    control->MainWndProc(m);
    return m.Result;
}

void TApplication::DeliverPosted(size_t count)
{
    // Count bounds the pass to the messages queued when it began: with 3 queued and a handler that
    // posts 1, 3 are delivered and 1 waits for the next pass.
    while (count-- > 0 && !FQueue.empty()) {
        // The entry is copied and popped before dispatch, so a handler that posts, or drains the
        // queue itself, does not disturb the entry being handled.
        TPosted p = FQueue.front();
        FQueue.pop_front();
        if (p.Target == 0) {
            // Cleared before the frees run, so a free scheduled from inside ProcessPendingFrees
            // queues a fresh marker instead of being lost.
            FPendingFreesPosted = false;
            try {
                ProcessPendingFrees();
            } catch (...) {
                HandleException(std::current_exception());
            }
            continue;
        }
        // The target is looked up when the message is handled: one freed
        // since the post is gone from the table and its message is dropped.
        if (TControl* control = FindControl(p.Target))
            control->MainWndProc(p.Message);
    }
}

// Under a running Qt event loop posted messages are delivered without anyone
// calling ProcessMessages.
void TApplication::WakeQt()
{
    QCoreApplication* qt = QCoreApplication::instance();
    // Without a Qt application the messages wait for ProcessMessages; FWakeScheduled keeps a
    // single queued call pending however many posts arrive.
    if (!qt || FWakeScheduled)
        return;
    FWakeScheduled = true;
    QMetaObject::invokeMethod(
        qt,
        [] {
            TApplication& app = Application();
            // Cleared before delivering, so a message posted during this delivery schedules
            // another wake and is not stranded.
            app.FWakeScheduled = false;
            app.DeliverPosted(app.FQueue.size());
        },
        Qt::QueuedConnection);
}

void TApplication::ProcessMessages()
{
    DeliverPosted(FQueue.size());
    if (QCoreApplication::instance()) {
        // Records when Qt was last pumped; ProcessMessagesWhileBusy measures its spacing from
        // this.
        FLastQtPumpNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
        QCoreApplication::processEvents();
    }
}

// Each pass through Qt's event loop polls its sources (a system call): at one
// per record that is a good part of a run, so it is spaced out in time.
void TApplication::ProcessMessagesWhileBusy()
{
    if (!QCoreApplication::instance()) {
        DeliverPosted(FQueue.size());
        return;
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    // BusyPumpMs 5 gives 5,000,000 ns: a call 3 ms after the last pump only delivers queued
    // messages, one 6 ms after pumps Qt too. FLastQtPumpNs starts at -1, so the first call always
    // pumps.
    if (FLastQtPumpNs >= 0 && now - FLastQtPumpNs < int64_t(BusyPumpMs) * 1000000) {
        DeliverPosted(FQueue.size());
        return;
    }
    ProcessMessages();
}

bool PostMessage(HWND target, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    return Application().PostMessage(target, msg, wParam, lParam);
}

LRESULT SendMessage(HWND target, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    return Application().SendMessage(target, msg, wParam, lParam);
}

// ---- TScrollBox

namespace {
const TEnumInfo& BorderStyleNames()
{
    // The names are listed in TBorderStyle's order, so each name's index is its enumerator's
    // value.
    static const TEnumInfo info{QStringLiteral("TBorderStyle"), {QStringLiteral("bsNone"), QStringLiteral("bsSingle")}};
    return info;
}
} // namespace

const TClassInfo& TScrollBox::StaticClassInfo()
{
    // The property's default, bsSingle, matches the field's initialiser in the class.
    static const TClassInfo info =
        TClassBuilder<TScrollBox>(QStringLiteral("TScrollBox"), &TCustomControl::StaticClassInfo())
            .Creatable()
            .Enum(QStringLiteral("BorderStyle"), BorderStyleNames(), &TScrollBox::BorderStyle,
                  &TScrollBox::SetBorderStyle, int(TBorderStyle::bsSingle));
    return info;
}

static const TClassRegistration registerScrollBox(TScrollBox::StaticClassInfo());

// ---- TForm

const TClassInfo& TForm::StaticClassInfo()
{
    // A form starts hidden; its Visible is written when it is shown.
    static const TClassInfo info =
        TClassBuilder<TForm>(QStringLiteral("TForm"), &TCustomControl::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("Visible"), &TForm::Visible, &TForm::SetVisible, false);
    return info;
}

static const TClassRegistration registerForm(TForm::StaticClassInfo());

TForm::TForm(TComponent* owner) : TCustomControl(owner)
{
    // Starting hidden matches the Visible default of false in the class info.
    SetVisible(false);
}

int TForm::ShowModal()
{
    TKeepAlive keep(this);
    // Reset first, so a result left from an earlier show neither ends this loop nor is answered by
    // it.
    FModalResult = 0;
    DoShow();
    TDialogRequest request;
    request.Kind = TDialogKind::dkForm;
    request.Form = this;
    request.Caption = Caption();
    request.Exec = [this] { return ExecModal(); };
    const int answer = AskDialog(request);
    // A result set by a button wins; the service's answer is used only while FModalResult is still
    // 0.
    if (FModalResult == 0)
        FModalResult = answer;
    return FModalResult;
}

} // namespace kiv
