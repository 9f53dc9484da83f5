#pragma once
// An owner-drawn grid of text cells in fixed-height rows with one selected
// row: the owner draws every cell through OnDrawCell on the grid's canvas.
// It scrolls by rows (scroll bar, wheel) and takes the keyboard (arrows,
// page keys, Home, End move the selected row and click). A click selects
// the row under the mouse and clicks; the right button shows the popup menu.
#include "platform/vcl/Widgets.h"

#include <QStringList>
#include <functional>
#include <vector>

QT_BEGIN_NAMESPACE
class QScrollBar;
QT_END_NAMESPACE

namespace kiv {

class TPopupMenu;

// A grid whose cells the application draws.
class TDrawGrid : public TCustomControl {
    KIV_PERSISTENT(TDrawGrid)
public:
    // An empty grid on the window colour: one row of three 64-pixel columns, 24-pixel rows.
    explicit TDrawGrid(TComponent* owner);

    // Number of rows; new rows are empty and the selected row stays inside.
    int RowCount() const { return FRowCount; }
    // At least one row.
    void SetRowCount(int value);
    // Number of columns, at least one; new columns are 64 pixels wide.
    int ColCount() const { return int(FColWidths.size()); }
    void SetColCount(int value);
    // Text of a cell; empty outside the grid, where SetCell does nothing.
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // Width of a column in pixels; raises std::out_of_range outside the columns.
    int ColWidth(int col) const { return FColWidths.at(size_t(col)); }
    void SetColWidth(int col, int width);
    // Height of every row in pixels, without the grid line; values below 1 become 1.
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int value);
    // The selected row.
    int Row() const { return FRow; }
    void SetRow(int value);
    // The first row shown, and the rows that fit.
    int TopRow() const { return FTopRow; }
    void SetTopRow(int value);
    // Rows that fit the grid's height (at least one).
    int VisibleRows() const;
    // Scrolls as little as needed for the row to be shown.
    void MakeVisible(int row);
    // Where a cell lies in the grid (a grid line of 1 pixel between cells).
    TRect CellRect(int col, int row) const;
    // The row under a point of the grid, or -1.
    int RowAt(int y) const;

    // The menu the right button shows; null for none. It is cleared when the menu is freed.
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* value);

    // The mouse pressed at a point: the row there is selected and clicked;
    // the right button shows the popup at the screen point.
    void MouseDown(bool right, int x, int y, int screenX, int screenY);
    // A key (a Qt key code): moves the row, scrolls and clicks. False when unused.
    bool KeyDown(int key);

    // Draws one cell of the rows shown on Canvas(), in Rect (grid pixels), with the grid's font; Selected is
    // true on the selected row. Without it the grid shows its colour only.
    std::function<void(TDrawGrid*, int col, int row, const TRect& rect, bool selected)> OnDrawCell;
    // Fired when a click selects a row, and after a key moved the selected row.
    TNotifyMethod OnClick;
    // Fired when the left button is let go over the grid, at that point in grid pixels.
    std::function<void(TDrawGrid*, int x, int y)> OnMouseUp;

protected:
    void Paint() override;
    QWidget* CreateWidget(QWidget* parent) override;
    // Keeps the first row shown in range for the new height.
    void BoundsChanged() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDrawGridInput;
    void UpdateScrollBar();
    bool NeedsScrollBar() const { return FRowCount > VisibleRows(); }
    int FRowCount = 1;
    int FRow = 0;
    int FTopRow = 0;
    int FDefaultRowHeight = 24;
    bool FSyncing = false;
    std::vector<int> FColWidths{64, 64, 64};
    std::vector<QStringList> FCells;
    TPopupMenu* FPopupMenu = nullptr;
    QScrollBar* FScrollBar = nullptr;
};

} // namespace kiv
