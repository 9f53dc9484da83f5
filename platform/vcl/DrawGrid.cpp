/*
 * Implements an owner-drawn grid that keeps the cell text row by row, the column widths, the
 * selected row and the first row shown. TDrawGridInput is installed as an event filter on the
 * grid's widget and turns presses, releases, wheel turns and keys into MouseDown, OnMouseUp,
 * SetTopRow and KeyDown. Every change of row count, row height or bounds goes through SetTopRow,
 * which clamps the first row shown and calls UpdateScrollBar. FSyncing is set while
 * UpdateScrollBar writes to the scroll bar, so the bar's valueChanged slot ignores those writes
 * and only user scrolling reaches SetTopRow. Paint fills the background, then hands each visible
 * cell to OnDrawCell.
 */
#include "platform/vcl/DrawGrid.h"

#include "platform/vcl/ControlInput.h"
#include "platform/vcl/DrawList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TypInfo.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace kiv {

// The grid's mouse, wheel and keys.
class TDrawGridInput : public TControlInput {
public:
    TDrawGridInput(TDrawGrid* grid, QObject* parent) : TControlInput(grid, parent), FGrid(grid) {}

protected:
    void MousePress(QWidget*, QMouseEvent* e, QPoint p, QPoint g) override
    {
        // Only the right button counts as right; a middle press selects and clicks like a left
        // one.
        FGrid->MouseDown(e->button() == Qt::RightButton, p.x(), p.y(), g.x(), g.y());
    }
    void MouseRelease(QWidget*, QMouseEvent* e, QPoint p, QPoint) override
    {
        // Only a left release fires OnMouseUp; the point is not checked against the rows.
        if (e->button() == Qt::LeftButton && FGrid->OnMouseUp)
            FGrid->OnMouseUp(FGrid, p.x(), p.y());
    }
    // Scrolls three rows per wheel step; SetTopRow clamps, so turning past either end stops there.
    void Wheel(bool down) override { FGrid->SetTopRow(FGrid->TopRow() + (down ? 3 : -3)); }
    bool KeyPress(QKeyEvent* e) override { return FGrid->KeyDown(e->key()); }

private:
    TDrawGrid* FGrid;
};

const TClassInfo& TDrawGrid::StaticClassInfo()
{
    // Built once, on the first call, as a function-local static; it adds nothing to the base
    // class's entries.
    static const TClassInfo info =
        TClassBuilder<TDrawGrid>(QStringLiteral("TDrawGrid"), &TCustomControl::StaticClassInfo());
    return info;
}

TDrawGrid::TDrawGrid(TComponent* owner) : TCustomControl(owner)
{
    SetColor(clWindow);
    // One row of three empty strings, matching FRowCount of 1 and the three default column widths.
    FCells.resize(1, QStringList{QString(), QString(), QString()});
}

QWidget* TDrawGrid::CreateWidget(QWidget* parent)
{
    QWidget* w = TCustomControl::CreateWidget(parent);
    w->setFocusPolicy(Qt::StrongFocus);
    // The filter is parented to the widget, so it is deleted with it.
    w->installEventFilter(new TDrawGridInput(this, w));
    FScrollBar = new QScrollBar(Qt::Vertical, w);
    FScrollBar->setFocusPolicy(Qt::NoFocus);
    // setValue inside UpdateScrollBar also emits valueChanged; FSyncing drops those calls so
    // SetTopRow is not re-entered. Exceptions go to the application's handler instead of unwinding
    // through Qt's signal call.
    QObject::connect(FScrollBar, &QScrollBar::valueChanged, w, [this](int value) {
        if (FSyncing)
            return;
        try {
            SetTopRow(value);
        } catch (...) {
            Application().HandleException(std::current_exception(), this);
        }
    });
    // Before the widget exists FScrollBar is null and UpdateScrollBar returns at once, so the bar
    // is set up here.
    UpdateScrollBar();
    return w;
}

void TDrawGrid::SetRowCount(int value)
{
    FRowCount = std::max(1, value);
    FCells.resize(size_t(FRowCount), QStringList());
    // Pads every row, old ones too, up to ColCount. For example, going from 3 to 5 columns adds
    // two empty strings to each row. Rows are not shortened when columns shrink; Cell and SetCell
    // hide the extra entries.
    for (QStringList& row : FCells)
        while (row.size() < ColCount())
            row << QString();
    if (FRow >= FRowCount)
        FRow = FRowCount - 1;
    // The row count changes how far the grid can scroll, so the first row shown is clamped again.
    SetTopRow(FTopRow);
    Invalidate();
}

void TDrawGrid::SetColCount(int value)
{
    // Added columns get 64 pixels; SetRowCount then pads each row's text to the new column count.
    FColWidths.resize(size_t(std::max(1, value)), 64);
    SetRowCount(FRowCount);
}

QString TDrawGrid::Cell(int col, int row) const
{
    if (row < 0 || row >= FRowCount || col < 0 || col >= ColCount())
        return QString();
    return FCells[size_t(row)].value(col);
}

void TDrawGrid::SetCell(int col, int row, const QString& text)
{
    if (row < 0 || row >= FRowCount || col < 0 || col >= ColCount())
        return;
    FCells[size_t(row)][col] = text;
    Invalidate();
}

void TDrawGrid::SetColWidth(int col, int width)
{
    // at() raises std::out_of_range for a column outside the grid.
    FColWidths.at(size_t(col)) = width;
    Invalidate();
}

void TDrawGrid::SetDefaultRowHeight(int value)
{
    FDefaultRowHeight = std::max(1, value);
    SetTopRow(FTopRow);
    Invalidate();
}

void TDrawGrid::SetRow(int value)
{
    if (value >= 0 && value < FRowCount && value != FRow) {
        FRow = value;
        Invalidate();
    }
}

// Each row takes its height plus a 1-pixel grid line: a height of 100 with 24-pixel rows gives 100
// / 25 = 4 rows.
int TDrawGrid::VisibleRows() const { return std::max(1, Height() / (FDefaultRowHeight + 1)); }

void TDrawGrid::SetTopRow(int value)
{
    // The largest first row leaves the last page full: 10 rows with 4 visible clamp to 6. The bar
    // is updated even when the value is unchanged, because its size may have changed.
    value = std::clamp(value, 0, std::max(0, FRowCount - VisibleRows()));
    if (value != FTopRow) {
        FTopRow = value;
        Invalidate();
    }
    UpdateScrollBar();
}

void TDrawGrid::MakeVisible(int row)
{
    // A row above the view becomes the first row shown; a row below it becomes the last. With a
    // top of 0 and 4 visible rows, row 6 gives a top of 3.
    if (row < FTopRow)
        SetTopRow(row);
    else if (row >= FTopRow + VisibleRows())
        SetTopRow(row - VisibleRows() + 1);
}

void TDrawGrid::UpdateScrollBar()
{
    if (!FScrollBar)
        return;
    FSyncing = true;
    FScrollBar->setGeometry(Width() - ScrollBarSize, 0, ScrollBarSize, Height());
    // The range and page step match SetTopRow's clamp, so the bar cannot ask for a top row
    // SetTopRow would refuse.
    FScrollBar->setRange(0, std::max(0, FRowCount - VisibleRows()));
    FScrollBar->setPageStep(VisibleRows());
    FScrollBar->setValue(FTopRow);
    // The grid keeps its vertical scroll bar.
    FScrollBar->setVisible(true);
    FSyncing = false;
}

void TDrawGrid::BoundsChanged()
{
    TCustomControl::BoundsChanged();
    SetTopRow(FTopRow);
}

TRect TDrawGrid::CellRect(int col, int row) const
{
    int left = 0;
    // The left edge sums the widths of the preceding columns plus one grid pixel each: column 2
    // with 64-pixel columns starts at 130. Rows above the first row shown get a negative top.
    for (int c = 0; c < col && c < ColCount(); ++c)
        left += FColWidths[size_t(c)] + 1;
    const int top = (row - FTopRow) * (FDefaultRowHeight + 1);
    return TRect{left, top, left + ColWidth(col), top + FDefaultRowHeight};
}

int TDrawGrid::RowAt(int y) const
{
    if (y < 0)
        return -1;
    // With 24-pixel rows, y = 60 lies 60 / 25 = 2 rows below the first row shown; -1 past the last
    // row.
    const int row = FTopRow + y / (FDefaultRowHeight + 1);
    return row < FRowCount ? row : -1;
}

void TDrawGrid::SetPopupMenu(TPopupMenu* value)
{
    FPopupMenu = value;
    // FreeNotification makes Notification hear when the menu is destroyed, so FPopupMenu is
    // cleared.
    if (value)
        FreeNotification(value);
}

void TDrawGrid::Notification(TComponent* component, TOperation operation)
{
    TCustomControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FPopupMenu)
        FPopupMenu = nullptr;
}

void TDrawGrid::MouseDown(bool right, int x, int y, int screenX, int screenY)
{
    // Presses over the strip of the scroll bar along the right edge select no row.
    const int row = x < Width() - ScrollBarSize ? RowAt(y) : -1;
    if (row >= 0)
        SetRow(row);
    // A right press selects the row first, shows the menu and never fires OnClick.
    if (right) {
        if (FPopupMenu)
            FPopupMenu->Popup(screenX, screenY);
        return;
    }
    if (row >= 0)
        OnClick(this);
}

bool TDrawGrid::KeyDown(int key)
{
    int to;
    switch (key) {
    case Qt::Key_Up:
        to = FRow - 1;
        break;
    case Qt::Key_Down:
        to = FRow + 1;
        break;
    case Qt::Key_PageUp:
        // A page moves by one row less than the visible rows (at least 1), so one row stays in
        // view.
        to = FRow - std::max(1, VisibleRows() - 1);
        break;
    case Qt::Key_PageDown:
        to = FRow + std::max(1, VisibleRows() - 1);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = FRowCount - 1;
        break;
    default:
        return false;
    }
    // Keys past either end stop at the first or last row, and OnClick still fires even when the
    // row is unchanged.
    to = std::clamp(to, 0, FRowCount - 1);
    SetRow(to);
    MakeVisible(to);
    OnClick(this);
    return true;
}

void TDrawGrid::Paint()
{
    Canvas().Brush().SetColor(Color());
    Canvas().FillRect(TRect{0, 0, Width(), Height()});
    if (!OnDrawCell)
        return;
    // The extra row covers a partly shown row at the bottom: with a top of 6 and 4 visible rows,
    // rows 6 to 10 are drawn, capped at RowCount.
    const int last = std::min(FRowCount, FTopRow + VisibleRows() + 1);
    for (int r = FTopRow; r < last; ++r)
        for (int c = 0; c < ColCount(); ++c) {
            // The font is reset before each cell, so changes one cell makes do not carry over to
            // the next.
            Canvas().Font().Assign(Font());
            OnDrawCell(this, c, r, CellRect(c, r), r == FRow);
        }
}

} // namespace kiv
