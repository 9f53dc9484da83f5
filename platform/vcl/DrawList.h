#pragma once
// An owner-drawn list box of fixed-height rows: each row holds a text and an
// object; the owner draws every row through OnDrawItem. One row may be
// selected. A click selects the row under the mouse, the right button shows
// the popup menu, and with automatic dragging a row dragged within the list
// asks OnDragOver and, dropped, calls OnDragDrop with the list as source.
#include "platform/vcl/Widgets.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace kiv {

class TPopupMenu;

enum TOwnerDrawStateFlag : unsigned { odSelected = 1u << 0, odFocused = 1u << 1 };
using TOwnerDrawState = unsigned;

class TDrawListBox : public TCustomControl {
    KIV_PERSISTENT(TDrawListBox)
public:
    explicit TDrawListBox(TComponent* owner);

    int Count() const { return int(FItems.size()); }
    const QString& Items(int index) const { return FItems.at(index); }
    TPersistent* Objects(int index) const { return FObjects.at(size_t(index)); }
    // Appends a row; returns its index.
    int AddObject(const QString& text, TPersistent* object);
    void Delete(int index);
    void Clear();
    int IndexOfObject(const TPersistent* object) const;

    // The selected row, -1 for none.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value);
    // The first row shown.
    int TopIndex() const { return FTopIndex; }
    void SetTopIndex(int value);
    // The row at a point of the list, -1 for none.
    int ItemAtPos(int x, int y) const;
    TRect ItemRect(int index) const;

    bool DragAutomatic() const { return FDragAutomatic; }
    void SetDragAutomatic(bool value) { FDragAutomatic = value; }
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* value);

    // The mouse: a press at a point selects the row there and clicks; the
    // right button shows the popup at the screen point.
    void MouseDown(bool right, int x, int y, int screenX, int screenY);
    // A drag from Source over a point of the list: the owner's answer.
    bool DragOver(TPersistent* source, int x, int y);
    // Drops Source at a point (only when DragOver agrees).
    void DragDrop(TPersistent* source, int x, int y);

    std::function<void(TDrawListBox* control, int index, const TRect& rect, TOwnerDrawState state)> OnDrawItem;
    TNotifyMethod OnClick;
    std::function<void(TDrawListBox* sender, TPersistent* source, int x, int y, bool& accept)> OnDragOver;
    std::function<void(TDrawListBox* sender, TPersistent* source, int x, int y)> OnDragDrop;

protected:
    void Paint() override;
    QWidget* CreateWidget(QWidget* parent) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDrawListWidget;
    QStringList FItems;
    std::vector<TPersistent*> FObjects;
    int FItemIndex = -1;
    int FItemHeight = 16;
    int FTopIndex = 0;
    bool FDragAutomatic = false;
    TPopupMenu* FPopupMenu = nullptr;
};

} // namespace kiv
