#include "platform/vcl/ToolCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

#include <QComboBox>
#include <QListWidget>
#include <QToolButton>

namespace kiv {

namespace {

// Runs a person's action; what it raises goes to the application's handler.
template <typename F> void Guarded(TPersistent* sender, F&& action)
{
    try {
        action();
    } catch (...) {
        Application().HandleException(std::current_exception(), sender);
    }
}

} // namespace

// ---- TToolButton

const TClassInfo& TToolButton::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TToolButton>(QStringLiteral("TToolButton"), &TCustomControl::StaticClassInfo()).Creatable();
    return info;
}

static const TClassRegistration registerToolButton(TToolButton::StaticClassInfo());

TToolButton::TToolButton(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 23, 22); }

void TToolButton::SetDown(bool value)
{
    if (value == FDown)
        return;
    FDown = value;
    if (FDown && FGroupIndex != 0 && Parent())
        for (TControl* c : Parent()->ControlList())
            if (auto other = dynamic_cast<TToolButton*>(c); other && other != this &&
                                                              other->FGroupIndex == FGroupIndex && other->FDown) {
                other->FDown = false;
                other->Mirror();
            }
    Mirror();
}

void TToolButton::SetHint(const QString& value)
{
    FHint = value;
    Mirror();
}

void TToolButton::Click()
{
    if (FGroupIndex != 0)
        SetDown(true);
    OnClick(this);
}

QWidget* TToolButton::CreateWidget(QWidget* parent)
{
    auto button = new QToolButton(parent);
    button->setAutoRaise(true);
    QObject::connect(button, &QToolButton::clicked, button, [this] { Guarded(this, [this] { Click(); }); });
    return button;
}

void TToolButton::WidgetCreated() { Mirror(); }

void TToolButton::Mirror()
{
    auto button = WidgetAllocated() ? qobject_cast<QToolButton*>(Widget()) : nullptr;
    if (!button)
        return;
    button->setCheckable(FGroupIndex != 0);
    button->setChecked(FDown);
    button->setToolTip(FHint);
    button->setText(Caption());
}

// ---- TComboBox

const TClassInfo& TComboBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TComboBox>(QStringLiteral("TComboBox"), &TCustomControl::StaticClassInfo()).Creatable();
    return info;
}

static const TClassRegistration registerComboBox(TComboBox::StaticClassInfo());

TComboBox::TComboBox(TComponent* owner) : TCustomControl(owner)
{
    SetBounds(0, 0, 145, 21);
    SetColor(clWindow);
}

void TComboBox::AddItem(const QString& text)
{
    FItems << text;
    Mirror();
}

void TComboBox::ClearItems()
{
    FItems.clear();
    FItemIndex = -1;
    Mirror();
}

void TComboBox::SetItemIndex(int value)
{
    FItemIndex = value >= 0 && value < Count() ? value : -1;
    Mirror();
}

QString TComboBox::Text() const { return FItemIndex >= 0 ? FItems.at(FItemIndex) : QString(); }

void TComboBox::SetHint(const QString& value)
{
    FHint = value;
    Mirror();
}

void TComboBox::Choose(int index)
{
    SetItemIndex(index);
    OnChange(this);
}

QWidget* TComboBox::CreateWidget(QWidget* parent)
{
    auto box = new QComboBox(parent);
    box->setEditable(false);
    QObject::connect(box, qOverload<int>(&QComboBox::activated), box, [this](int index) {
        if (!FMirroring)
            Guarded(this, [this, index] { Choose(index); });
    });
    return box;
}

void TComboBox::WidgetCreated() { Mirror(); }

void TComboBox::Mirror()
{
    auto box = WidgetAllocated() ? qobject_cast<QComboBox*>(Widget()) : nullptr;
    if (!box)
        return;
    FMirroring = true;
    box->clear();
    box->addItems(FItems);
    box->setCurrentIndex(FItemIndex);
    box->setToolTip(FHint);
    FMirroring = false;
}

// ---- TColumnListBox

const TClassInfo& TColumnListBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TColumnListBox>(QStringLiteral("TColumnListBox"), &TCustomControl::StaticClassInfo())
            .Creatable();
    return info;
}

static const TClassRegistration registerColumnListBox(TColumnListBox::StaticClassInfo());

TColumnListBox::TColumnListBox(TComponent* owner) : TCustomControl(owner)
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
}

int TColumnListBox::AddItem(const QString& text, TPersistent* object)
{
    FRows.push_back(TRow{text, object, false});
    Mirror();
    return Count() - 1;
}

void TColumnListBox::ClearItems()
{
    FRows.clear();
    Mirror();
}

void TColumnListBox::SetSelected(int index, bool value)
{
    FRows.at(size_t(index)).Selected = value;
    Mirror();
}

int TColumnListBox::SelCount() const
{
    int n = 0;
    for (const TRow& row : FRows)
        n += row.Selected ? 1 : 0;
    return n;
}

void TColumnListBox::SetColumns(int value)
{
    FColumns = value < 1 ? 1 : value;
    Mirror();
}

QWidget* TColumnListBox::CreateWidget(QWidget* parent)
{
    auto list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setDragEnabled(true);
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this] {
        if (!FMirroring)
            Guarded(this, [this] {
                TakeSelection();
                OnClick(this);
            });
    });
    return list;
}

void TColumnListBox::WidgetCreated() { Mirror(); }

void TColumnListBox::TakeSelection()
{
    auto list = WidgetAllocated() ? qobject_cast<QListWidget*>(Widget()) : nullptr;
    if (!list)
        return;
    for (int i = 0; i < Count() && i < list->count(); ++i)
        FRows[size_t(i)].Selected = list->item(i)->isSelected();
}

void TColumnListBox::Mirror()
{
    auto list = WidgetAllocated() ? qobject_cast<QListWidget*>(Widget()) : nullptr;
    if (!list)
        return;
    FMirroring = true;
    list->clear();
    for (const TRow& row : FRows) {
        auto item = new QListWidgetItem(row.Text, list);
        item->setSelected(row.Selected);
    }
    list->setGridSize(QSize(Width() / FColumns, FItemHeight));
    FMirroring = false;
}

} // namespace kiv
