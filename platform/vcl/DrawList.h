#pragma once
// A list box of fixed-height rows: each row holds a text and an object; an
// owner may draw every row through OnDrawItem on the list's canvas (else the
// list draws the row's text).
// One row is the item index; with MultiSelect any rows may be selected.
// With Columns above 1 the rows run down one column and on into the next,
// and the list scrolls a column at a time. The list scrolls (scroll bar,
// wheel) and takes the keyboard (arrows, page keys, Home, End; Shift extends
// a multiple selection). A click selects the row under the mouse (Ctrl adds,
// Shift extends), the right button shows the popup menu, and with automatic
// dragging the selected rows are dragged with Qt's drag and drop: over a list
// (this one or another) they ask its OnDragOver and, dropped, call its
// OnDragDrop with the dragged list as source.
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Widgets.h"

#include <QStringList>
#include <functional>
#include <vector>

QT_BEGIN_NAMESPACE
class QScrollBar;
QT_END_NAMESPACE

namespace kiv {

class TPopupMenu;

// How a row is to be drawn: selected, or holding the caret.
enum TOwnerDrawStateFlag : unsigned { odSelected = 1u << 0, odFocused = 1u << 1 };
// A set of TOwnerDrawStateFlag bits.
using TOwnerDrawState = unsigned;

// Width of a list's or grid's scroll bar.
constexpr int ScrollBarSize = 16;

// A list box whose items the application draws.
class TDrawListBox : public TCustomControl {
    KIV_PERSISTENT(TDrawListBox)
public:
    // Makes an empty list on the window colour: one column of 16-pixel rows, single selection.
    explicit TDrawListBox(TComponent* owner);

    // Number of rows.
    int Count() const { return int(FItems.size()); }
    // Text of the row at Index, which must be one of the rows.
    const QString& Items(int index) const { return FItems.at(index); }
    // Texts of all rows, in order.
    const QStringList& Items() const { return FItems; }
    // Replaces every row (no objects), clearing the selection.
    void SetItems(const QStringList& items);
    // The object of the row at Index (the list does not own it); raises std::out_of_range outside the rows.
    TPersistent* Objects(int index) const { return FObjects.at(size_t(index)); }
    // Appends a row; returns its index.
    int AddObject(const QString& text, TPersistent* object);
    // Removes the row at Index; the item selected before it stays selected. An index outside the rows does nothing.
    void Delete(int index);
    // Removes every row and clears the selection.
    void Clear();
    // Index of the first row holding Object; -1 when none does.
    int IndexOfObject(const TPersistent* object) const;

    // The row with the caret (and, without MultiSelect, the selected row); -1 for none.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);
    // Height of a row in pixels; values below 1 become 1.
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value);
    // True when any rows may be selected together; else the item index is the one selected row.
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool value) { FMultiSelect = value; }
    // Rows of a multiple selection (without MultiSelect: the item index).
    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    // Number of rows selected.
    int SelCount() const;
    // Texts of the selected rows, in row order.
    QStringList SelectedItems() const;
    // Selects every row; only with MultiSelect.
    void SelectAll();
    // Unselects every row (without MultiSelect the item index becomes -1).
    void ClearSelection();
    // Columns the rows are laid out in (1: one column).
    int Columns() const { return FColumns; }
    void SetColumns(int value);

    // The first row shown.
    int TopIndex() const { return FTopIndex; }
    void SetTopIndex(int value);
    // Rows in one column of the client area (at least 1), and rows shown.
    int RowsPerColumn() const;
    // Rows the client area shows in all its columns.
    int PageRows() const { return RowsPerColumn() * FColumns; }
    // Scrolls so that the row is shown.
    void MakeVisible(int index);
    // The row at a point of the list, -1 for none.
    int ItemAtPos(int x, int y) const;
    // The rectangle of a row in client pixels, from the first row shown (a row scrolled away lies outside the
    // client area).
    TRect ItemRect(int index) const;
    // The area the rows are drawn in (the scroll bar left out).
    TRect ClientRect() const;

    // True when dragging selected rows with the mouse starts a drag and drop.
    bool DragAutomatic() const { return FDragAutomatic; }
    void SetDragAutomatic(bool value) { FDragAutomatic = value; }
    // The menu the right button shows; null for none. It is cleared when the menu is freed.
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* value);

    // The mouse: a press at a point selects the row there (Shift extends,
    // Ctrl toggles a multiple selection) and clicks; the right button shows
    // the popup at the screen point.
    void MouseDown(bool right, int x, int y, int screenX, int screenY, TShiftState shift = 0);
    // The row becomes the item index as a click on it would make it (Extend:
    // Ctrl, Range: Shift), without OnClick.
    void MouseSelect(int index, bool extend, bool range);
    // A key (a Qt key code): moves the item index, scrolls, and clicks.
    // False when the list does not use the key.
    bool KeyDown(int key, TShiftState shift = 0);
    // A drag from Source over a point of the list: the owner's answer.
    bool DragOver(TPersistent* source, int x, int y);
    // Drops Source at a point (only when DragOver agrees).
    void DragDrop(TPersistent* source, int x, int y);
    // The list under a point of the screen, or null.
    static TDrawListBox* ListAtScreen(int screenX, int screenY);

    // Draws one row shown on Canvas(), in Rect (client pixels), with the list's font and colour already set;
    // without it the list draws the row's text, highlighted when selected.
    std::function<void(TDrawListBox* control, int index, const TRect& rect, TOwnerDrawState state)> OnDrawItem;
    // Fired after a click on a row or a key moved the item index.
    TNotifyMethod OnClick;
    // Asked whether the list takes Source dropped at (x, y); set Accept to take it. Without it nothing is taken.
    std::function<void(TDrawListBox* sender, TPersistent* source, int x, int y, bool& accept)> OnDragOver;
    // Fired when Source is dropped at (x, y) and OnDragOver took it.
    std::function<void(TDrawListBox* sender, TPersistent* source, int x, int y)> OnDragDrop;

protected:
    void Paint() override;
    QWidget* CreateWidget(QWidget* parent) override;
    // Keeps the first row shown in range and sizes the scroll bar to the new bounds.
    void BoundsChanged() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDrawListWidget;
    void Changed();
    void UpdateScrollBar();
    bool NeedsScrollBar() const;
    void SelectOnly(int index);
    QStringList FItems;
    std::vector<TPersistent*> FObjects;
    std::vector<bool> FSelected;
    int FItemIndex = -1;
    int FAnchor = -1;
    int FItemHeight = 16;
    int FTopIndex = 0;
    int FColumns = 1;
    bool FMultiSelect = false;
    bool FDragAutomatic = false;
    bool FSyncing = false;
    TPopupMenu* FPopupMenu = nullptr;
    QScrollBar* FScrollBar = nullptr;
};

} // namespace kiv
