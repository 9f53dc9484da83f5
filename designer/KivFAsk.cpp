/*
 * Asks, in a small modal dialog, what to do when dropped labels would run past the printable
 * width, and turns the answer into a TKivFastChoice. The constructor places every control at a
 * fixed position, checks Wrap and sets Canceled. Only the Ok button's click clears Canceled, and
 * Choice tests that flag before any radio button. KivFastAsk makes the form, shows it modally and
 * frees it as it returns.
 */
#include "designer/KivFAsk.h"
#include "platform/vcl/TypInfo.h"

#include <memory>

namespace kiv {

// The class information is a function-local static, so it is built on the first call and then
// shared, with TWindowForm's information as its parent.
const TClassInfo& TKivFastAskForm::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TKivFastAskForm>(QStringLiteral("TKivFastAskForm"), &TWindowForm::StaticClassInfo());
    return info;
}

namespace {

// Makes a control owned by the form, so it is freed with the form, then names, captions and places
// it and shows it on the form.
template <typename T> T* Part(TKivFastAskForm* form, const QString& name, const QString& caption, int left, int top,
                              int width, int height)
{
    auto part = new T(form);
    part->SetName(name);
    part->SetCaption(caption);
    part->SetBounds(left, top, width, height);
    part->SetParent(form);
    return part;
}

} // namespace

TKivFastAskForm::TKivFastAskForm(TComponent* owner) : TWindowForm(owner)
{
    SetName(QStringLiteral("KivFastAskForm"));
    SetCaption(QStringLiteral("Kiv Reporter"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font().SetName(QStringLiteral("Arial"));
    Font().SetHeight(-13);

    Label1 = Part<TLabel>(this, QStringLiteral("Label1"),
                          QStringLiteral("Labels will be placed beyond the printable width."), 12, 10, 300, 16);
    Label2 = Part<TLabel>(this, QStringLiteral("Label2"), QStringLiteral("Choose one of the following options."), 12,
                          30, 300, 16);
    Wrap = Part<TRadioButton>(this, QStringLiteral("Wrap"), QStringLiteral("Wrap labels?"), 24, 56, 200, 17);
    Shrink =
        Part<TRadioButton>(this, QStringLiteral("Shrink"), QStringLiteral("Shrink labels to fit?"), 24, 78, 200, 17);
    Delete =
        Part<TRadioButton>(this, QStringLiteral("Delete"), QStringLiteral("Delete excess labels?"), 24, 100, 200, 17);
    Ignore = Part<TRadioButton>(this, QStringLiteral("Ignore"), QStringLiteral("Ignore?"), 24, 122, 200, 17);
    Wrap->SetChecked(true);
    OkBtn = Part<TButton>(this, QStringLiteral("OkBtn"), QStringLiteral("Ok"), 64, 152, 75, 25);
    OkBtn->SetDefault(true);
    OkBtn->SetModalResult(mrOk);
    OkBtn->OnClick = [this](TPersistent*) { Canceled = false; };
    CancelBtn = Part<TButton>(this, QStringLiteral("CancelBtn"), QStringLiteral("Cancel"), 160, 152, 75, 25);
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);

    // The client area is sized from the Cancel button with a 15-pixel margin: 160 + 75 + 15 = 250
    // wide and 152 + 25 + 15 = 192 high.
    SetClientSize(CancelBtn->Left() + CancelBtn->Width() + 15, CancelBtn->Top() + CancelBtn->Height() + 15);
    Canceled = true;
    DoCreate();
}

// Canceled is tested first, so a dialog closed without Ok gives fcCancel whatever is checked.
// After that the radio buttons are read in order, Wrap to Ignore; with none checked the result is
// fcCancel.
TKivFastChoice TKivFastAskForm::Choice() const
{
    if (Canceled)
        return fcCancel;
    if (Wrap->Checked())
        return fcWrap;
    if (Shrink->Checked())
        return fcShrink;
    if (Delete->Checked())
        return fcDelete;
    if (Ignore->Checked())
        return fcIgnore;
    return fcCancel;
}

TKivFastChoice KivFastAsk()
{
    struct Freer {
        void operator()(TComponent* c) const { c->Free(); }
    };
    // The Freer deleter calls Free when the function returns, so the form is released on every way
    // out of ShowModal.
    std::unique_ptr<TKivFastAskForm, Freer> form(new TKivFastAskForm(&Application()));
    form->ShowModal();
    // Any way of closing but "Ok" leaves Canceled set.
    return form->ModalResult() == mrOk ? form->Choice() : fcCancel;
}

} // namespace kiv
