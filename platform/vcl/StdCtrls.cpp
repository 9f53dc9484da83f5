#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"

#include <QListWidget>

namespace kiv {

const TClassInfo& TListBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TListBox>(QStringLiteral("TListBox"), &TCustomControl::StaticClassInfo()).Creatable();
    return info;
}

static const TClassRegistration registerListBox(TListBox::StaticClassInfo());

TListBox::TListBox(TComponent* owner) : TCustomControl(owner)
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
}

int TListBox::AddItem(const QString& text)
{
    FItems << text;
    if (auto list = WidgetAllocated() ? qobject_cast<QListWidget*>(Widget()) : nullptr)
        list->addItem(text);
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
    if (auto list = qobject_cast<QListWidget*>(Widget()))
        list->addItems(FItems);
}

} // namespace kiv
