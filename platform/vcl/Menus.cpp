/*
 * Menu items form a tree through FItems and FParentItem; who frees an item is a separate matter of
 * component ownership. Add asks to be told when a sub-item is freed, and Notification then drops
 * it, while the destructor unlinks an item from both its parent and its children. A popup menu
 * owns one top-level item. Popup runs OnPopup, builds a QMenu with Fill, where each action's data
 * holds its item's address, runs the menu, and clicks the chosen item only if that address is
 * still found in the tree.
 */
#include "platform/vcl/Menus.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/Widgets.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <algorithm>

namespace kiv {

const TClassInfo& TMenuItem::StaticClassInfo()
{
    // Visible and ParentItem are not published; only Caption, Tag, Enabled and OnClick are.
    static const TClassInfo info =
        TClassBuilder<TMenuItem>(QStringLiteral("TMenuItem"), &TComponent::StaticClassInfo())
            .Creatable()
            .String(QStringLiteral("Caption"), &TMenuItem::Caption, &TMenuItem::SetCaption)
            .Integer(QStringLiteral("Tag"), &TMenuItem::Tag, &TMenuItem::SetTag, 0)
            .Bool(QStringLiteral("Enabled"), &TMenuItem::Enabled, &TMenuItem::SetEnabled, true)
            .Event(QStringLiteral("OnClick"), [](TMenuItem& m) -> TEventBase& { return m.OnClick; });
    return info;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem()
{
    // The sub-items keep no pointer back to this item once it is gone, and the parent's list loses
    // its pointer to this item.
    for (TMenuItem* item : FItems)
        item->FParentItem = nullptr;
    if (FParentItem)
        FParentItem->FItems.erase(std::remove(FParentItem->FItems.begin(), FParentItem->FItems.end(), this),
                                  FParentItem->FItems.end());
}

void TMenuItem::Add(TMenuItem* item)
{
    // Adding an item that is already a sub-item here is ignored, so the list never holds it twice.
    if (!item || item == this || item->FParentItem == this)
        return;
    if (item->FParentItem)
        item->FParentItem->Remove(item);
    FItems.push_back(item);
    item->FParentItem = this;
    // When the sub-item is freed, this item learns of it through Notification and drops it from
    // FItems.
    FreeNotification(item);
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end())
        return;
    FItems.erase(it);
    item->FParentItem = nullptr;
}

void TMenuItem::Clear()
{
    // Items are taken from the back, and each Remove shrinks the list, so the loop ends. Only
    // items whose owner is this item are freed.
    while (!FItems.empty()) {
        TMenuItem* item = FItems.back();
        Remove(item);
        if (item->Owner() == this)
            item->Free();
    }
}

void TMenuItem::Click()
{
    if (FEnabled)
        OnClick(this);
}

void TMenuItem::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // An opRemove notice for a freed sub-item erases every pointer to it from FItems.
    if (operation == TOperation::opRemove)
        std::erase_if(FItems, [component](TMenuItem* item) { return static_cast<TComponent*>(item) == component; });
}

const TClassInfo& TPopupMenu::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TPopupMenu>(QStringLiteral("TPopupMenu"), &TComponent::StaticClassInfo())
            .Creatable()
            .Event(QStringLiteral("OnPopup"), [](TPopupMenu& m) -> TEventBase& { return m.OnPopup; });
    return info;
}

// The top-level item has the popup menu as its owner, so it is freed with the menu.
TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu() = default;

// Fill is recursive: invisible items are skipped, "-" becomes a separator, and an item with
// sub-items becomes a submenu, so it gives no action to choose. Each leaf becomes an action
// carrying its item's address.
void TPopupMenu::Fill(QMenu& menu, TMenuItem& items)
{
    for (int i = 0; i < items.Count(); ++i) {
        TMenuItem* item = items.Items(i);
        if (!item->Visible())
            continue;
        if (item->IsLine()) {
            menu.addSeparator();
            continue;
        }
        if (item->Count() > 0) {
            QMenu* sub = menu.addMenu(item->Caption());
            sub->setEnabled(item->Enabled());
            Fill(*sub, *item);
            continue;
        }
        QAction* action = menu.addAction(item->Caption());
        action->setEnabled(item->Enabled());
        action->setData(QVariant::fromValue<quintptr>(quintptr(item)));
    }
}

namespace {

// The item of a chosen action, found again among the items that still exist
// (the address is compared, never followed).
TMenuItem* FindByHandle(TMenuItem& items, quintptr handle)
{
    // This is a depth-first search of the whole tree; it gives null when no item has that address.
    for (int i = 0; i < items.Count(); ++i) {
        TMenuItem* item = items.Items(i);
        if (quintptr(item) == handle)
            return item;
        if (TMenuItem* found = FindByHandle(*item, handle))
            return found;
    }
    return nullptr;
}

} // namespace

void TPopupMenu::Popup(int x, int y)
{
    // OnPopup runs even when no menu can be shown.
    OnPopup(this);
    if (!WidgetsAvailable() || !DialogsHaveDisplay())
        return;
    QMenu menu;
    Fill(menu, *FItems);
    // exec blocks until an action is chosen or the menu is dismissed, which gives null.
    QAction* chosen = menu.exec(QPoint(x, y));
    if (!chosen)
        return;
    // The tree can change while exec runs its event loop. A freed item was already dropped by
    // Notification, so its address is not found and nothing is clicked.
    if (TMenuItem* item = FindByHandle(*FItems, chosen->data().value<quintptr>()))
        item->Click();
}

} // namespace kiv
