#pragma once
// Popup menus: items with a caption, a tag, an enabled state, a click event
// and sub-items. The menu is state; Popup shows it as a Qt menu at a screen
// point. Tests enable and click items directly.
#include "platform/vcl/Classes.h"

#include <QString>
#include <vector>

QT_BEGIN_NAMESPACE
class QMenu;
QT_END_NAMESPACE

namespace kiv {

// An item of a menu, with its sub-items.
class TMenuItem : public TComponent {
    KIV_PERSISTENT(TMenuItem)
public:
    // An enabled, visible item without caption or sub-items.
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    // "-" makes a separator.
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value) { FCaption = value; }
    // An integer the application keeps with the item (a command number); the menu never reads it.
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    // False when the item is greyed out and Click does nothing.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    // False when the menu leaves the item out.
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    // True for a separator (caption "-").
    bool IsLine() const { return FCaption == QLatin1String("-"); }

    // Sub-items (the item does not own them; their owner frees them).
    int Count() const { return int(FItems.size()); }
    // The sub-item at Index; raises std::out_of_range outside 0 to Count() - 1.
    TMenuItem* Items(int index) const { return FItems.at(size_t(index)); }
    // Appends Item as the last sub-item, taking it from the item it was under; null or the item itself is ignored.
    void Add(TMenuItem* item);
    // Takes Item from the sub-items without freeing it; does nothing when it is not one.
    void Remove(TMenuItem* item);
    // Removes every sub-item and frees those this item owns; the others are only taken out.
    void Clear();
    // The item this one is a sub-item of; null for none.
    TMenuItem* ParentItem() const { return FParentItem; }

    // Runs OnClick (an enabled item only).
    void Click();
    // Fired by Click, and when a person chooses the item.
    TNotifyMethod OnClick;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    QString FCaption;
    int FTag = 0;
    bool FEnabled = true;
    bool FVisible = true;
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParentItem = nullptr;
};

// A menu shown at the pointer.
class TPopupMenu : public TComponent {
    KIV_PERSISTENT(TPopupMenu)
public:
    // A menu without items; its top-level item is owned by the menu.
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    // The top-level items.
    TMenuItem& Items() { return *FItems; }
    // Runs OnPopup (so items are enabled for the moment), then shows the menu
    // at the screen point and clicks what was chosen. Without widgets only
    // OnPopup runs.
    void Popup(int x, int y);
    // Fired by Popup before the menu shows, to enable its items for the moment.
    TNotifyMethod OnPopup;

    // Builds the Qt menu of the items as they are now (tests look at it).
    static void Fill(QMenu& menu, TMenuItem& items);

private:
    TMenuItem* FItems;
};

} // namespace kiv
