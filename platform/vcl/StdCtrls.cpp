#include "platform/vcl/StdCtrls.h"

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

namespace kiv {

namespace {

const TEnumInfo& AlignmentInfo()
{
    static const TEnumInfo info{QStringLiteral("TAlignment"),
                                {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"),
                                 QStringLiteral("taCenter")}};
    return info;
}

const TEnumInfo& BevelInfo()
{
    static const TEnumInfo info{QStringLiteral("TBevelCut"),
                                {QStringLiteral("bvNone"), QStringLiteral("bvLowered"), QStringLiteral("bvRaised"),
                                 QStringLiteral("bvSpace")}};
    return info;
}

Qt::Alignment QtAlignment(TAlignment a)
{
    switch (a) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// A caption as a label shows it: "&x" marks an access key, "&&" is one "&".
QString WithoutAccel(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}

// Runs a control's reaction to a person's input: nothing escapes into Qt.
template <typename F> void Guarded(TPersistent* sender, F&& f)
{
    try {
        f();
    } catch (...) {
        Application().HandleException(sender);
    }
}

TWindowForm* FormOf(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto f = dynamic_cast<TWindowForm*>(c))
            return f;
    return nullptr;
}

template <typename W> W* WidgetOf(const IWidgetControl& c) { return static_cast<W*>(c.Widget()); }

} // namespace

// ---- TLabel

const TClassInfo& TLabel::StaticClassInfo()
{
    static const TClassInfo info = TClassBuilder<TLabel>(QStringLiteral("TLabel"), &TGraphicControl::StaticClassInfo())
                                       .Creatable()
                                       .Enum(QStringLiteral("Alignment"), AlignmentInfo(), &TLabel::Alignment,
                                             &TLabel::SetAlignment, taLeftJustify);
    return info;
}

TLabel::TLabel(TComponent* owner) : TWidgetControl<TGraphicControl>(owner)
{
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
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, button, [this] { Guarded(this, [this] { Click(); }); });
        FLink.Take(button);
    }
}

void TButton::Click()
{
    if (FModalResult != mrNone)
        if (TWindowForm* form = FormOf(this))
            form->SetModalResult(FModalResult);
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
        QObject::connect(box, &QCheckBox::clicked, box,
                         [this](bool checked) { Guarded(this, [this, checked] { SetChecked(checked); }); });
        FLink.Take(box);
    }
}

void TCheckBox::SetChecked(bool value)
{
    if (auto w = WidgetOf<QCheckBox>(*this); w && w->isChecked() != value)
        w->setChecked(value);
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
    if (!value)
        return;
    if (TWinControl* parent = Parent())
        for (TControl* c : std::vector<TControl*>(parent->ControlList()))
            if (auto other = dynamic_cast<TRadioButton*>(c); other && other != this)
                other->SetChecked(false);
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
        QObject::connect(edit, &QLineEdit::textEdited, edit,
                         [this](const QString& text) { Guarded(this, [this, &text] { SetText(text); }); });
        FLink.Take(edit);
    }
}

void TEdit::CaptionChanged()
{
    if (auto w = WidgetOf<QLineEdit>(*this); w && w->text() != Caption())
        w->setText(Caption());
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
            .Enum(QStringLiteral("Alignment"), AlignmentInfo(), &TPanel::Alignment, &TPanel::SetAlignment, taCenter);
    return info;
}

TPanel::TPanel(TComponent* owner) : TWidgetControl<TCustomPanel>(owner)
{
    if (WidgetsAvailable()) {
        auto frame = new QFrame;
        auto layout = new QHBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto text = new QLabel(frame);
        text->setObjectName(QStringLiteral("caption"));
        text->setAlignment(QtAlignment(FAlignment));
        layout->addWidget(text);
        FLink.Take(frame);
        Frame();
    }
}

void TPanel::Frame()
{
    auto w = WidgetOf<QFrame>(*this);
    if (!w)
        return;
    const TBevelCut cut = FBevelOuter != bvNone ? FBevelOuter : FBevelInner;
    w->setFrameShape(cut == bvNone || cut == bvSpace ? QFrame::NoFrame : QFrame::Panel);
    w->setFrameShadow(cut == bvLowered ? QFrame::Sunken : QFrame::Raised);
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
    FBevelWidth = std::max(1, value);
    Frame();
}

void TPanel::SetAlignment(TAlignment value)
{
    FAlignment = value;
    if (auto w = WidgetOf<QFrame>(*this))
        if (auto text = w->findChild<QLabel*>(QStringLiteral("caption")))
            text->setAlignment(QtAlignment(value));
}

void TPanel::CaptionChanged()
{
    if (auto w = WidgetOf<QFrame>(*this))
        if (auto text = w->findChild<QLabel*>(QStringLiteral("caption")))
            text->setText(WithoutAccel(Caption()));
}

// ---- TCanvas

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>())
{
}

TCanvas::~TCanvas() = default;

void TCanvas::Select()
{
    SelectObject(FHandle, FFont->Handle());
    SelectObject(FHandle, FPen->Handle());
    SelectObject(FHandle, FBrush->Handle());
    SetTextColor(FHandle, ColorToRGB(FFont->Color()));
    SetBkColor(FHandle, ColorToRGB(FBrush->Color()));
    SetBkMode(FHandle, FBrush->Style() == TBrushStyle::bsClear ? TRANSPARENT : OPAQUE);
    ::kiv::SetTextAlign(FHandle, FTextAlign);
}

// The context keeps none of the canvas's objects, which may change or go.
void TCanvas::Deselect()
{
    SelectObject(FHandle, GetStockObject(SYSTEM_FONT));
    SelectObject(FHandle, GetStockObject(BLACK_PEN));
    SelectObject(FHandle, GetStockObject(WHITE_BRUSH));
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    if (!FHandle)
        return;
    Select();
    ::kiv::Rectangle(FHandle, left, top, right, bottom);
    Deselect();
}

void TCanvas::FillRect(const TRect& rect)
{
    if (!FHandle)
        return;
    Select();
    ::kiv::FillRect(FHandle, &rect, FBrush->Handle());
    Deselect();
}

void TCanvas::TextOut(int x, int y, const QString& text)
{
    if (!FHandle)
        return;
    Select();
    TextOutW(FHandle, x, y, text);
    Deselect();
}

// ---- TPaintBox

namespace {

class TPaintWidget : public QWidget {
public:
    explicit TPaintWidget(TPaintBox* box) : FBox(box) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        try {
            QPainter painter(this);
            TDeviceInfo info;
            info.DpiX = info.DpiY = Screen().PixelsPerInch();
            info.PhysicalWidth = info.HorzRes = width();
            info.PhysicalHeight = info.VertRes = height();
            HDC dc = CreatePainterDC(&painter, info);
            FBox->PaintOn(dc);
            DeleteDC(dc);
        } catch (...) {
            Application().HandleException(FBox);
        }
    }

private:
    TPaintBox* FBox;
};

} // namespace

const TClassInfo& TPaintBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TPaintBox>(QStringLiteral("TPaintBox"), &TGraphicControl::StaticClassInfo())
            .Creatable()
            .Event(QStringLiteral("OnPaint"), [](TPaintBox& b) -> TEventBase& { return b.OnPaint; });
    return info;
}

TPaintBox::TPaintBox(TComponent* owner) : TWidgetControl<TGraphicControl>(owner), FCanvas(std::make_unique<TCanvas>())
{
    if (WidgetsAvailable())
        FLink.Take(new TPaintWidget(this));
}

TPaintBox::~TPaintBox() = default;

void TPaintBox::PaintOn(HDC dc)
{
    if (FPainting || !dc)
        return;
    FPainting = true;
    FCanvas->SetHandle(dc);
    Guarded(this, [this] { Paint(); });
    FCanvas->SetHandle(nullptr);
    FPainting = false;
}

void TPaintBox::Paint()
{
    auto handler = OnPaint;
    handler(this);
}

void TPaintBox::Invalidate()
{
    if (QWidget* w = Widget())
        w->update();
}

// ---- TPrinterSetupDialog

const TClassInfo& TPrinterSetupDialog::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TPrinterSetupDialog>(QStringLiteral("TPrinterSetupDialog"), &TComponent::StaticClassInfo())
            .Creatable();
    return info;
}

bool TPrinterSetupDialog::Execute() { return PrinterSetupDialog(); }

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

} // namespace kiv
