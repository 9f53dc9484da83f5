/*
 * Connects controls to Qt widgets and runs forms that have a window of their own. TWidgetLink owns
 * one widget for a control and copies the control's bounds, visibility and font onto it whenever
 * the control reports a change. ControlWidget finds a control's widget through IWidgetControl, or
 * otherwise by sending CM_GETWIDGET. TWindowForm makes a TFormWindowWidget as its window, which
 * passes close requests to the form and turns Enter and Escape into clicks on its default and
 * cancel buttons. ShowModal reads the process-wide answerer set by SetModalAnswerer, and ends
 * through that answerer, through a nested QEventLoop that SetModalResult quits, or through one
 * click of the default button when there is no display.
 */
#include "platform/vcl/WidgetControls.h"

#include "platform/gdi/GdiFonts.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"
#include "platform/rtl/Colors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace kiv {

namespace {


// A function-local static is built on first use, so the answerer exists whatever order other
// statics start up in.
TModalAnswerer& Answerer()
{
    static TModalAnswerer answerer;
    return answerer;
}

// Searches depth first in ControlList order. A button is tested before its own children, and the
// first match anywhere in a child's subtree wins over later siblings. With wantDefault false it
// looks for a Cancel button instead.
TButton* FindButton(const TWinControl* parent, bool wantDefault)
{
    for (TControl* c : parent->ControlList()) {
        if (auto b = dynamic_cast<TButton*>(c))
            if (wantDefault ? b->Default() : b->Cancel())
                return b;
        if (auto w = dynamic_cast<const TWinControl*>(c))
            if (TButton* b = FindButton(w, wantDefault))
                return b;
    }
    return nullptr;
}

} // namespace

// IWidgetControl answers directly. Any other windowed control is asked with CM_GETWIDGET, whose
// result carries the widget pointer cast to an integer. A control that is neither yields null.
QWidget* ControlWidget(const TControl* control)
{
    if (auto w = dynamic_cast<const IWidgetControl*>(control))
        return w->Widget();
    // Controls with a widget of their own answer for it (without making it).
    if (auto wc = dynamic_cast<const TWinControl*>(control))
        return reinterpret_cast<QWidget*>(intptr_t(const_cast<TWinControl*>(wc)->Perform(CM_GETWIDGET)));
    return nullptr;
}

// The current answerer is moved out before the new one is moved in, so the caller gets back
// exactly what was installed. Passing an empty function brings back ShowModal's path without an
// answerer.
TModalAnswerer SetModalAnswerer(TModalAnswerer answerer)
{
    TModalAnswerer previous = std::move(Answerer());
    Answerer() = std::move(answerer);
    return previous;
}

// ---- TWidgetLink

TWidgetLink::~TWidgetLink() { delete FWidget.data(); }

// The previous widget is deleted first, so a link owns at most one widget. The new widget stays
// hidden until Place, run after the font is applied, decides from Visible and the parent whether
// it may show.
void TWidgetLink::Take(QWidget* widget, bool topLevel)
{
    delete FWidget.data();
    FWidget = widget;
    FTopLevel = topLevel;
    if (!widget)
        return;
    widget->hide();
    Font();
    Place();
}

// A child widget is re-parented only when its parent actually changed, because Qt hides a widget
// whose parent changes. Geometry and Visibility run afterwards, so the visibility test sees the
// new parent.
void TWidgetLink::Place()
{
    QWidget* w = FWidget.data();
    if (!w)
        return;
    if (!FTopLevel) {
        QWidget* parent = ControlWidget(FControl.Parent());
        if (w->parentWidget() != parent)
            w->setParent(parent);
    }
    Geometry();
    Visibility();
}

// A top-level window is moved and resized in separate calls, while a child gets a single
// setGeometry. Negative sizes are clamped, so a width of -5 becomes 0.
void TWidgetLink::Geometry()
{
    QWidget* w = FWidget.data();
    if (!w)
        return;
    if (FTopLevel) {
        w->move(FControl.Left(), FControl.Top());
        w->resize(std::max(0, FControl.Width()), std::max(0, FControl.Height()));
    } else {
        w->setGeometry(FControl.Left(), FControl.Top(), std::max(0, FControl.Width()), std::max(0, FControl.Height()));
    }
}

void TWidgetLink::Visibility()
{
    QWidget* w = FWidget.data();
    if (!w)
        return;
    // A control whose parent has no widget is never a window of its own.
    if (FTopLevel)
        w->setVisible(FControl.Visible());
    else
        w->setVisible(FControl.Visible() && w->parentWidget() != nullptr);
}

// The font colour is written to WindowText, ButtonText and Text in the Active and Inactive groups
// only, so the Disabled group keeps its own text colour. The palette is replaced only when
// WindowText or ButtonText actually differs.
void TWidgetLink::Font()
{
    if (QWidget* w = FWidget.data()) {
        const TFont& f = FControl.Font();
        w->setFont(FontFromLogFont(f.GetLogFont(), f.Height()));
        // The font's colour is the text's (a red caption shows red).
        const QColor text = ToQColor(ColorToRGB(f.Color()));
        QPalette palette = w->palette();
        if (palette.color(QPalette::WindowText) != text || palette.color(QPalette::ButtonText) != text) {
            for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
                for (const QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                    palette.setColor(g, r, text);
            w->setPalette(palette);
        }
    }
}

void TWidgetLink::Enabled(bool value)
{
    if (QWidget* w = FWidget.data())
        w->setEnabled(value);
}

// ---- The window of a form

class TFormWindowWidget : public QWidget {
public:
    // Made with no parent and the Qt::Window flag, so it is always a window of its own.
    explicit TFormWindowWidget(TWindowForm* form) : QWidget(nullptr, Qt::Window), FForm(form) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The form decides whether it closes; the window follows its Visible.
        event->ignore();
        // Ignoring the Qt event keeps Qt from hiding the window by itself; the form's Close and
        // OnClose decide. An exception from them goes to the application's handler instead of
        // through Qt's event dispatch.
        try {
            FForm->Close();
        } catch (...) {
            Application().HandleException(FForm);
        }
    }
    // Return and the keypad's Enter click the default button, and Escape clicks the cancel button.
    // When no such button exists, or it is disabled, the key goes to QWidget's normal handling.
    void keyPressEvent(QKeyEvent* event) override
    {
        TButton* button = nullptr;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            button = FForm->DefaultButton();
        else if (event->key() == Qt::Key_Escape)
            button = FForm->CancelButton();
        if (!button || !button->Enabled()) {
            QWidget::keyPressEvent(event);
            return;
        }
        try {
            button->Click();
        } catch (...) {
            Application().HandleException(button);
        }
    }

private:
    TWindowForm* FForm;
};

// ---- TWindowForm

const TClassInfo& TWindowForm::StaticClassInfo()
{
    // Registers TWindowForm as creatable under TForm and exposes its three events by name, each
    // reached through an accessor lambda.
    static const TClassInfo info =
        TClassBuilder<TWindowForm>(QStringLiteral("TWindowForm"), &TForm::StaticClassInfo())
            .Creatable()
            .Event(QStringLiteral("OnCreate"), [](TWindowForm& f) -> TEventBase& { return f.OnCreate; })
            .Event(QStringLiteral("OnShow"), [](TWindowForm& f) -> TEventBase& { return f.OnShow; })
            .Event(QStringLiteral("OnClose"), [](TWindowForm& f) -> TEventBase& { return f.OnClose; });
    return info;
}

TWindowForm::TWindowForm(TComponent* owner) : TForm(owner) {}

QWidget* TWindowForm::CreateWidget(QWidget*)
{
    return new TFormWindowWidget(this);
}

// The new window takes the Enabled state and the caption that were set before it existed.
void TWindowForm::WidgetCreated()
{
    TForm::WidgetCreated();
    Widget()->setEnabled(FEnabled);
    Widget()->setWindowTitle(Caption());
}

// The state is kept even without a window, so WidgetCreated can apply it later.
void TWindowForm::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    if (WidgetAllocated())
        Widget()->setEnabled(value);
}

// If the form is destroyed while its modal loop runs, quitting the loop lets exec return inside
// ShowModal.
TWindowForm::~TWindowForm()
{
    if (FLoop)
        FLoop->quit();
}

// Calls a copy of the handler, so reassigning OnCreate during the call does not affect the running
// one. Unlike DoShow and DoClose, exceptions from it go to the application's handler instead of
// propagating.
void TWindowForm::DoCreate()
{
    try {
        auto handler = OnCreate;
        handler(this);
    } catch (...) {
        Application().HandleException(this);
    }
}

void TWindowForm::DoShow()
{
    auto handler = OnShow;
    handler(this);
}

void TWindowForm::DoClose(TCloseAction& action)
{
    auto handler = OnClose;
    handler(this, action);
}


// Only poScreenCenter in a GUI application moves the form, and the size is unchanged. For example,
// a 1920-wide area at x 0 and a 400-wide form give a left of (1920-400)/2 = 760.
void TWindowForm::Center()
{
    if (FPosition != poScreenCenter || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        SetBounds(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2, Width(),
                  Height());
    }
}

// Center and OnShow run only for a hidden form, before it becomes visible. A form that is already
// visible is only raised.
void TWindowForm::Show()
{
    if (!Visible()) {
        Center();
        DoShow();
        SetVisible(true);
    }
    // Only a real display stacks windows.
    if (QWidget* w = Widget(); w && DialogsHaveDisplay())
        w->raise();
}

int TWindowForm::ShowModal()
{
    if (FModal || Visible())
        throw EInvalidOperation(QStringLiteral("Cannot make a visible window modal"));
    TKeepAlive keep(this);
    FModalResult = mrNone;
    FModal = true;
    // Runs on both the normal exit and the exception exit, so Modal, FLoop and the window's
    // modality are always reset.
    auto finish = [this] {
        FModal = false;
        FLoop = nullptr;
        // Hidden while still modal: only a modal window that is hidden
        // leaves Qt's list of modal windows and gives the others the mouse
        // back.
        SetVisible(false);
        if (QWidget* w = Widget())
            w->setWindowModality(Qt::NonModal);
    };
    try {
        if (QWidget* w = Widget())
            w->setWindowModality(Qt::ApplicationModal);
        Show();
        // An installed answerer takes precedence. Next comes a real event loop when there is a
        // display and a window. Otherwise the default button is clicked once.
        if (const TModalAnswerer answerer = Answerer()) {
            answerer(*this);
        } else if (DialogsHaveDisplay() && Widget()) {
            QEventLoop loop;
            FLoop = &loop;
            // OnShow or Show may already have set a result or hidden the form. Because
            // SetModalResult quits only a loop that is stored in FLoop, exec in that case would
            // wait with nothing left to end it.
            if (FModalResult == mrNone && Visible())
                loop.exec();
            FLoop = nullptr;
        } else if (TButton* b = DefaultButton(); b && b->Enabled()) {
            // Nobody to ask: the answer of Enter.
            try {
                b->Click();
            } catch (...) {
                Application().HandleException(b);
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // A showing that ends without a result reports mrCancel.
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    return FModalResult;
}

// Only a running loop is quit. mrNone never ends a showing, and outside ShowModal the value is
// only stored.
void TWindowForm::SetModalResult(TModalResult value)
{
    FModalResult = value;
    if (FModal && value != mrNone && FLoop)
        FLoop->quit();
}

// Starts from caHide, which OnClose may change; caNone keeps the form open. A modal form ignores
// the other actions and only ends the showing with mrCancel, unless a result is already set.
// ShowModal's finish then hides it.
void TWindowForm::Close()
{
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    if (FModal) {
        if (FModalResult == mrNone)
            SetModalResult(mrCancel);
        return;
    }
    switch (action) {
    case caFree:
        Hide();
        Release();
        break;
    case caMinimize:
        if (QWidget* w = Widget())
            w->showMinimized();
        break;
    default:
        Hide();
        break;
    }
}

// Posts at most one CM_RELEASE at a time. FReleasePosted holds PostMessage's result, so a failed
// post lets a later Release try again.
void TWindowForm::Release()
{
    if (FReleasePosted)
        return;
    FReleasePosted = PostMessage(Handle(), CM_RELEASE);
}

void TWindowForm::WndProc(TMessage& message)
{
    // The form is freed from the queued message and the method returns at once. Other messages
    // reach TForm first, and a caption change then goes to the window title.
    if (message.Msg == CM_RELEASE) {
        FReleasePosted = false;
        Free();  // nothing of the form is touched after this
        return;
    }
    TForm::WndProc(message);
    if (message.Msg == CM_TEXTCHANGED && WidgetAllocated())
        Widget()->setWindowTitle(Caption());
}

void TWindowForm::SetFormStyle(TFormStyle value)
{
    FFormStyle = value;
    SetTopMost(value == fsStayOnTop);
}

// In Qt, changing a window flag hides the window. So the position and visibility are saved and
// restored around the change, and WA_ShowWithoutActivating keeps the second show from taking the
// focus.
void TWindowForm::SetTopMost(bool value)
{
    if (value == FTopMost)
        return;
    FTopMost = value;
    QWidget* w = Widget();
    if (!w)
        return;
    const bool shown = w->isVisible();
    const QPoint at = w->pos();
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->setWindowFlag(Qt::WindowStaysOnTopHint, value);
    w->move(at);
    if (shown)
        w->show();
    w->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

TButton* TWindowForm::DefaultButton() const { return FindButton(this, true); }

TButton* TWindowForm::CancelButton() const { return FindButton(this, false); }

// Registered at static initialisation, so the class can be found and created by name.
static const TClassRegistration registerWindowForm(TWindowForm::StaticClassInfo());

} // namespace kiv
