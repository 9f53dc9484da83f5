/*
 * Puts standard controls over Qt widgets. Each class publishes its properties, defaults and events
 * through a static class info, registered at static initialisation. The control's fields hold the
 * state. Setters copy it into the widget when one exists, and WidgetCreated or the constructor
 * applies it to a new widget. Widget signals come back through Guarded into the same setters, so a
 * person's action and code take one path and fire the same events. Event handlers are copied
 * before they are called.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

namespace kiv {

namespace {

// Names are listed in the same order as the TAlignment enumerators, so an enumerator's value
// indexes its name.
const TEnumInfo& AlignmentInfo()
{
    static const TEnumInfo info{QStringLiteral("TAlignment"),
                                {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"),
                                 QStringLiteral("taCenter")}};
    return info;
}

// Same order as the TBevelCut enumerators.
const TEnumInfo& BevelInfo()
{
    static const TEnumInfo info{QStringLiteral("TBevelCut"),
                                {QStringLiteral("bvNone"), QStringLiteral("bvLowered"), QStringLiteral("bvRaised"),
                                 QStringLiteral("bvSpace")}};
    return info;
}

// Text is always centred vertically. taLeftJustify and any other value fall to the default left
// alignment.
Qt::Alignment QtAlignment(TAlignment a)
{
    switch (a) {
    case TAlignment::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case TAlignment::taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// A caption as a label shows it: "&x" marks an access key, "&&" is one "&".
QString WithoutAccel(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skips each "&" and keeps the character after it. E.g. "&File" gives "File" and "A&&B"
        // gives "A&B"; a lone "&" at the end is kept.
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}

// Walks from the control itself up the parent chain and returns the nearest form, or null when
// none encloses it.
TWindowForm* FormOf(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto f = dynamic_cast<TWindowForm*>(c))
            return f;
    return nullptr;
}

// An unchecked cast: callers must name the widget type their constructor made. A null widget stays
// null.
template <typename W> W* WidgetOf(const IWidgetControl& c) { return static_cast<W*>(c.Widget()); }

} // namespace

// ---- TLabel

const TClassInfo& TLabel::StaticClassInfo()
{
    static const TClassInfo info = TClassBuilder<TLabel>(QStringLiteral("TLabel"), &TGraphicControl::StaticClassInfo())
                                       .Creatable()
                                       .Enum(QStringLiteral("Alignment"), AlignmentInfo(), &TLabel::Alignment,
                                             &TLabel::SetAlignment, int64_t(TAlignment::taLeftJustify));
    return info;
}

TLabel::TLabel(TComponent* owner) : TWidgetControl<TGraphicControl>(owner)
{
    // Without widgets the label keeps only its fields. Every setter checks for a widget before
    // touching it.
    if (WidgetsAvailable()) {
        auto label = new QLabel;
        label->setAlignment(QtAlignment(FAlignment));
        FLink.Take(label);
    }
}

void TLabel::SetAlignment(TAlignment value)
{
    FAlignment = value;
    if (auto w = WidgetOf<QLabel>(*this))
        w->setAlignment(QtAlignment(value));
}

void TLabel::CaptionChanged()
{
    if (auto w = WidgetOf<QLabel>(*this))
        w->setText(WithoutAccel(Caption()));
}

// ---- TButton

const TClassInfo& TButton::StaticClassInfo()
{
    // Properties and defaults as streamed: enabled, not default, not cancel, ModalResult 0.
    static const TClassInfo info =
        TClassBuilder<TButton>(QStringLiteral("TButton"), &TWinControl::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("Enabled"), &TButton::Enabled, &TButton::SetEnabled, true)
            .Bool(QStringLiteral("Default"), &TButton::Default, &TButton::SetDefault, false)
            .Bool(QStringLiteral("Cancel"), &TButton::Cancel, &TButton::SetCancel, false)
            .Integer(QStringLiteral("ModalResult"), &TButton::ModalResult, &TButton::SetModalResult, 0)
            .Event(QStringLiteral("OnClick"), [](TButton& b) -> TEventBase& { return b.OnClick; });
    return info;
}

TButton::TButton(TComponent* owner) : TWidgetControl<TWinControl>(owner)
{
    if (WidgetsAvailable()) {
        auto button = new QPushButton;
        // Turned off so that only SetDefault makes this button respond to Enter.
        button->setAutoDefault(false);
        // The widget's click runs Click inside Guarded, the same method code may call directly.
        QObject::connect(button, &QPushButton::clicked, button, [this] { Guarded(this, [this] { Click(); }); });
        FLink.Take(button);
    }
}

void TButton::Click()
{
    // The form's modal result is set before the handler runs, so the handler sees it and can
    // change it.
    if (FModalResult != mrNone)
        if (TWindowForm* form = FormOf(this))
            form->SetModalResult(FModalResult);
    // The handler is copied first, so reassigning OnClick inside it does not affect the running
    // call.
    auto handler = OnClick;
    handler(this);
}

void TButton::SetDefault(bool value)
{
    FDefault = value;
    if (auto w = WidgetOf<QPushButton>(*this))
        w->setDefault(value);
}

void TButton::CaptionChanged()
{
    if (auto w = WidgetOf<QPushButton>(*this))
        w->setText(Caption());
}

// ---- TBitBtn

const TClassInfo& TBitBtn::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TBitBtn>(QStringLiteral("TBitBtn"), &TButton::StaticClassInfo()).Creatable();
    return info;
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), FGlyph(std::make_unique<TBitmap>()) {}

TBitBtn::~TBitBtn() = default;

void TBitBtn::SetGlyph(const TBitmap& value)
{
    // Copies the bitmap. An empty glyph clears the icon instead of showing a blank one.
    FGlyph->Assign(value);
    if (auto w = WidgetOf<QPushButton>(*this))
        w->setIcon(FGlyph->Empty() ? QIcon() : QIcon(QPixmap::fromImage(FGlyph->Image())));
}

// ---- TCheckBox

const TClassInfo& TCheckBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TCheckBox>(QStringLiteral("TCheckBox"), &TWinControl::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("Checked"), &TCheckBox::Checked, &TCheckBox::SetChecked, false)
            .Event(QStringLiteral("OnClick"), [](TCheckBox& b) -> TEventBase& { return b.OnClick; });
    return info;
}

TCheckBox::TCheckBox(TComponent* owner) : TWidgetControl<TWinControl>(owner)
{
    if (WidgetsAvailable()) {
        auto box = new QCheckBox;
        // Qt's clicked signal comes only from user interaction, not from setChecked, so
        // SetChecked's own widget update does not loop back here.
        QObject::connect(box, &QCheckBox::clicked, box,
                         [this](bool checked) { Guarded(this, [this, checked] { SetChecked(checked); }); });
        FLink.Take(box);
    }
}

void TCheckBox::SetChecked(bool value)
{
    // The widget is synced before the early return, so it is corrected even when the field already
    // holds the value.
    if (auto w = WidgetOf<QCheckBox>(*this); w && w->isChecked() != value)
        w->setChecked(value);
    // No OnClick when the value does not change.
    if (value == FChecked)
        return;
    FChecked = value;
    auto handler = OnClick;
    handler(this);
}

void TCheckBox::CaptionChanged()
{
    if (auto w = WidgetOf<QCheckBox>(*this))
        w->setText(Caption());
}

// ---- TRadioButton

const TClassInfo& TRadioButton::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TRadioButton>(QStringLiteral("TRadioButton"), &TWinControl::StaticClassInfo())
            .Creatable()
            .Bool(QStringLiteral("Checked"), &TRadioButton::Checked, &TRadioButton::SetChecked, false)
            .Event(QStringLiteral("OnClick"), [](TRadioButton& b) -> TEventBase& { return b.OnClick; });
    return info;
}

TRadioButton::TRadioButton(TComponent* owner) : TWidgetControl<TWinControl>(owner)
{
    if (WidgetsAvailable()) {
        auto button = new QRadioButton;
        // The control keeps the group's state; the widgets follow it.
        button->setAutoExclusive(false);
        QObject::connect(button, &QRadioButton::clicked, button, [this] {
            Guarded(this, [this] {
                // Clicking a button that is already checked makes SetChecked return early. Without
                // auto-exclusion that click has unchecked the widget, and Mirror re-checks it.
                SetChecked(true);
                Mirror();
            });
        });
        FLink.Take(button);
    }
}

void TRadioButton::Mirror()
{
    if (auto w = WidgetOf<QRadioButton>(*this); w && w->isChecked() != FChecked)
        w->setChecked(FChecked);
}

void TRadioButton::SetChecked(bool value)
{
    if (value == FChecked)
        return;
    FChecked = value;
    Mirror();
    // Unchecking fires no event and leaves the siblings alone.
    if (!value)
        return;
    // Siblings are unchecked through SetChecked(false), which returns before reaching this loop,
    // so there is no recursion chain. The child list is copied before iterating.
    if (TWinControl* parent = Parent())
        for (TControl* c : std::vector<TControl*>(parent->ControlList()))
            if (auto other = dynamic_cast<TRadioButton*>(c); other && other != this)
                other->SetChecked(false);
    // Fired only after the other buttons of the group are cleared.
    auto handler = OnClick;
    handler(this);
}

void TRadioButton::CaptionChanged()
{
    if (auto w = WidgetOf<QRadioButton>(*this))
        w->setText(Caption());
}

// ---- TEdit

const TClassInfo& TEdit::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TEdit>(QStringLiteral("TEdit"), &TWinControl::StaticClassInfo())
            .Creatable()
            .String(QStringLiteral("Text"), &TEdit::Text, &TEdit::SetText)
            .Event(QStringLiteral("OnChange"), [](TEdit& e) -> TEventBase& { return e.OnChange; });
    return info;
}

TEdit::TEdit(TComponent* owner) : TWidgetControl<TWinControl>(owner)
{
    if (WidgetsAvailable()) {
        auto edit = new QLineEdit;
        // textEdited comes only from typing, not from setText, so putting text in from
        // CaptionChanged does not echo back.
        QObject::connect(edit, &QLineEdit::textEdited, edit,
                         [this](const QString& text) { Guarded(this, [this, &text] { SetText(text); }); });
        FLink.Take(edit);
    }
}

void TEdit::CaptionChanged()
{
    // Skips setText when the widget already shows the text, as after a person's typing.
    if (auto w = WidgetOf<QLineEdit>(*this); w && w->text() != Caption())
        w->setText(Caption());
    // Fired for each caption change, whether typed or set by code.
    auto handler = OnChange;
    handler(this);
}

// ---- TGroupBox

const TClassInfo& TGroupBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TGroupBox>(QStringLiteral("TGroupBox"), &TWinControl::StaticClassInfo()).Creatable();
    return info;
}

TGroupBox::TGroupBox(TComponent* owner) : TWidgetControl<TWinControl>(owner)
{
    if (WidgetsAvailable())
        FLink.Take(new QGroupBox);
}

void TGroupBox::CaptionChanged()
{
    if (auto w = WidgetOf<QGroupBox>(*this))
        w->setTitle(Caption());
}

// ---- TPanel

const TClassInfo& TPanel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TPanel>(QStringLiteral("TPanel"), &TCustomPanel::StaticClassInfo())
            .Creatable()
            .Enum(QStringLiteral("BevelInner"), BevelInfo(), &TPanel::BevelInner, &TPanel::SetBevelInner, bvNone)
            .Enum(QStringLiteral("BevelOuter"), BevelInfo(), &TPanel::BevelOuter, &TPanel::SetBevelOuter, bvRaised)
            .Integer(QStringLiteral("BevelWidth"), &TPanel::BevelWidth, &TPanel::SetBevelWidth, 1)
            .Enum(QStringLiteral("Alignment"), AlignmentInfo(), &TPanel::Alignment, &TPanel::SetAlignment, int64_t(TAlignment::taCenter));
    return info;
}

TPanel::TPanel(TComponent* owner) : TCustomPanel(owner) {}

// A frame with the caption in a label; it takes the place of the painted face.
QWidget* TPanel::CreateWidget(QWidget* parent)
{
    // The label is found again by its object name "caption" in SetAlignment and CaptionChanged.
    auto frame = new QFrame(parent);
    frame->setAutoFillBackground(true);
    auto layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto text = new QLabel(frame);
    text->setObjectName(QStringLiteral("caption"));
    layout->addWidget(text);
    return frame;
}

void TPanel::WidgetCreated()
{
    // Applies the bevel, alignment and caption that were set before the widget existed.
    TCustomPanel::WidgetCreated();
    Frame();
    SetAlignment(FAlignment);
    CaptionChanged();
}

void TPanel::WndProc(TMessage& message)
{
    TCustomPanel::WndProc(message);
    // Caption changes arrive as CM_TEXTCHANGED, after the base class has handled the message.
    if (message.Msg == CM_TEXTCHANGED)
        CaptionChanged();
}

void TPanel::Frame()
{
    // Does nothing until the widget is allocated; WidgetCreated applies the bevel later.
    auto w = WidgetAllocated() ? qobject_cast<QFrame*>(Widget()) : nullptr;
    if (!w)
        return;
    // The outer bevel takes precedence. E.g. outer bvNone with inner bvLowered gives a sunken
    // panel; outer bvRaised ignores the inner bevel.
    const TBevelCut cut = FBevelOuter != bvNone ? FBevelOuter : FBevelInner;
    w->setFrameShape(cut == bvNone || cut == bvSpace ? QFrame::NoFrame : QFrame::Panel);
    w->setFrameShadow(cut == bvLowered ? QFrame::Sunken : QFrame::Raised);
    // The line width is held to 0..100 pixels, whatever the stored value.
    w->setLineWidth(std::clamp(FBevelWidth, 0, 100));
}

void TPanel::SetBevelInner(TBevelCut value)
{
    FBevelInner = value;
    Frame();
}

void TPanel::SetBevelOuter(TBevelCut value)
{
    FBevelOuter = value;
    Frame();
}

void TPanel::SetBevelWidth(int value)
{
    // E.g. 0 or -3 becomes 1.
    FBevelWidth = std::max(1, value);
    Frame();
}

void TPanel::SetAlignment(TAlignment value)
{
    FAlignment = value;
    // Does nothing without a widget; WidgetCreated applies FAlignment later.
    if (auto w = WidgetAllocated() ? Widget() : nullptr)
        if (auto text = w->findChild<QLabel*>(QStringLiteral("caption")))
            text->setAlignment(QtAlignment(value));
}

void TPanel::CaptionChanged()
{
    if (auto w = WidgetAllocated() ? Widget() : nullptr)
        if (auto text = w->findChild<QLabel*>(QStringLiteral("caption")))
            text->setText(WithoutAccel(Caption()));
}

// ---- TPaintBox

const TClassInfo& TPaintBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TPaintBox>(QStringLiteral("TPaintBox"), &TCustomControl::StaticClassInfo())
            .Creatable()
            .Event(QStringLiteral("OnPaint"), [](TPaintBox& b) -> TEventBase& { return b.OnPaint; });
    return info;
}

TPaintBox::TPaintBox(TComponent* owner) : TCustomControl(owner) {}

void TPaintBox::PaintOn(HDC dc)
{
    // A null device context is ignored. Painting runs inside Guarded, which is what lets PaintOn
    // promise it never raises.
    if (dc)
        Guarded(this, [this, dc] { PaintTo(dc); });
}

void TPaintBox::Paint()
{
    auto handler = OnPaint;
    handler(this);
}

// ---- TPrinterSetupDialog

const TClassInfo& TPrinterSetupDialog::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TPrinterSetupDialog>(QStringLiteral("TPrinterSetupDialog"), &TComponent::StaticClassInfo())
            .Creatable();
    return info;
}

// The whole result comes from PrinterSetupDialog.
bool TPrinterSetupDialog::Execute() { return PrinterSetupDialog(); }

// Each registration runs at static initialisation, which builds the class info on first use.
static const TClassRegistration registerLabel(TLabel::StaticClassInfo());
static const TClassRegistration registerButton(TButton::StaticClassInfo());
static const TClassRegistration registerBitBtn(TBitBtn::StaticClassInfo());
static const TClassRegistration registerCheckBox(TCheckBox::StaticClassInfo());
static const TClassRegistration registerRadioButton(TRadioButton::StaticClassInfo());
static const TClassRegistration registerEdit(TEdit::StaticClassInfo());
static const TClassRegistration registerGroupBox(TGroupBox::StaticClassInfo());
static const TClassRegistration registerPanel(TPanel::StaticClassInfo());
static const TClassRegistration registerPaintBox(TPaintBox::StaticClassInfo());
static const TClassRegistration registerPrinterSetupDialog(TPrinterSetupDialog::StaticClassInfo());

// ---- TListBox

const TClassInfo& TListBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TListBox>(QStringLiteral("TListBox"), &TCustomControl::StaticClassInfo()).Creatable();
    return info;
}

static const TClassRegistration registerListBox(TListBox::StaticClassInfo());

TListBox::TListBox(TComponent* owner) : TCustomControl(owner)
{
    // Default bounds and the window colour, set at construction.
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
}

int TListBox::AddItem(const QString& text)
{
    FItems << text;
    // Items are pushed to the widget only if it exists; otherwise WidgetCreated adds them all.
    if (auto list = WidgetAllocated() ? qobject_cast<QListWidget*>(Widget()) : nullptr)
        list->addItem(text);
    // Index of the new last line; e.g. the first AddItem returns 0.
    return int(FItems.size()) - 1;
}

void TListBox::ClearItems()
{
    FItems.clear();
    if (auto list = WidgetAllocated() ? qobject_cast<QListWidget*>(Widget()) : nullptr)
        list->clear();
}

QWidget* TListBox::CreateWidget(QWidget* parent) { return new QListWidget(parent); }

void TListBox::WidgetCreated()
{
    // Fills a new widget with every line stored so far, in order.
    if (auto list = qobject_cast<QListWidget*>(Widget()))
        list->addItems(FItems);
}

} // namespace kiv
