/*
 * Implements a list box of strings, each with an object pointer, showing one or several columns;
 * items run down a column and then on to the next. The selection is either the single ItemIndex
 * or, with MultiSelect, a flag per item in FSelected, with FAnchor as the pivot for Shift ranges.
 * After each change of items, item height or columns, Changed resizes the flags and clamps the
 * first item shown through SetTopIndex, which also keeps the scroll bar in step. The bar is
 * vertical for one column and counts columns, horizontally, for several. TDrawListWidget filters
 * the widget's input: clicks select, and a drag of the selected rows either drops them directly on
 * the list or control under the pointer, or hands them to Qt's drag and drop with the list's
 * handle in the data. Paint hands each shown item to OnDrawItem or draws its text.
 */
#include "platform/vcl/DrawList.h"
#include "platform/vcl/CanvasText.h"
#include "platform/vcl/ControlInput.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/TypInfo.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace kiv {

namespace {

// Widget property holding the list's pointer; ListAtScreen reads it back to find the list under a
// point.
const char* const kListProperty = "kivDrawList";
// What a list's drag carries: the dragging list's handle.
const char* const kRowsMime = "application/x-kiv-rows";

// The list a drag's data comes from (null: not rows of a list).
TPersistent* RowsSource(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kRowsMime)))
        return nullptr;
    bool ok = false;
    // The handle is stored as decimal text; anything that does not parse gives no source.
    const qulonglong handle = data->data(QString::fromLatin1(kRowsMime)).toULongLong(&ok);
    return ok ? Application().FindControl(HWND(handle)) : nullptr;
}

TShiftState ShiftOf(Qt::KeyboardModifiers m)
{
    // Only Shift and Ctrl are mapped; other modifiers are dropped.
    TShiftState s = 0;
    if (m & Qt::ShiftModifier)
        s |= ssShift;
    if (m & Qt::ControlModifier)
        s |= ssCtrl;
    return s;
}

} // namespace

// The list's mouse, wheel and keys; its selected rows dragged with Qt's drag
// and drop, and rows of lists dropped on it.
class TDrawListWidget : public TControlInput {
public:
    TDrawListWidget(TDrawListBox* list, QObject* parent) : TControlInput(list, parent), FList(list) {}

protected:
    void MousePress(QWidget*, QMouseEvent* e, QPoint p, QPoint g) override
    {
        // Each press starts with no drag pending.
        FDragRow = -1;
        FDragging = false;
        FStart = p;
        const int row = FList->ItemAtPos(p.x(), p.y());
        FDeferred = false;
        // A plain press on a row of a multiple selection keeps the
        // selection for a drag; without one the release selects the row.
        if (e->button() == Qt::LeftButton && FList->FDragAutomatic && row >= 0 && FList->FMultiSelect &&
            FList->Selected(row) && FList->SelCount() > 1 && ShiftOf(e->modifiers()) == 0) {
            // MouseDown is held back: a move may still start a drag of the whole selection, and a
            // release without one runs it then.
            FDeferred = true;
            FDragRow = row;
            return;
        }
        FList->MouseDown(e->button() == Qt::RightButton, p.x(), p.y(), g.x(), g.y(), ShiftOf(e->modifiers()));
        // The row to drag is the current item after MouseDown has selected the clicked row.
        if (e->button() == Qt::LeftButton && FList->FDragAutomatic && row >= 0)
            FDragRow = FList->ItemIndex();
    }
    bool MouseMove(QWidget* w, QMouseEvent* e, QPoint p, QPoint g) override
    {
        // The drag starts once the pointer, with the left button held, has moved more than 4
        // pixels in x plus y: a move of (3, 2) gives 5 and starts it.
        if (FDragRow >= 0 && !FDragging && (e->buttons() & Qt::LeftButton) && (p - FStart).manhattanLength() > 4) {
            FDragging = true;
            StartDragLater(w);
        }
        // Until the queued drag begins, the cursor tells whether the list under the pointer would
        // accept the rows.
        if (FDragging && w) {
            TDrawListBox* target = TDrawListBox::ListAtScreen(g.x(), g.y());
            bool accept = false;
            if (target && target->Widget()) {
                const QPoint t = target->Widget()->mapFromGlobal(g);
                accept = target->DragOver(FList, t.x(), t.y());
            }
            w->setCursor(accept ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        }
        return true;
    }
    void MouseRelease(QWidget* w, QMouseEvent*, QPoint, QPoint g) override
    {
        // Released before the drag began: dropped where it falls.
        const bool drop = FDragging;
        // The held-back press is made now at the press point, with screen coordinates of the
        // release.
        if (FDeferred && !drop)
            FList->MouseDown(false, FStart.x(), FStart.y(), g.x(), g.y());
        FDeferred = false;
        FDragging = false;
        FDragRow = -1;
        if (w)
            w->unsetCursor();
        if (!drop)
            return;
        // The list under the pointer, this one included, gets the drop in its own coordinates;
        // otherwise the control there is asked.
        if (TDrawListBox* target = TDrawListBox::ListAtScreen(g.x(), g.y()); target && target->Widget()) {
            const QPoint t = target->Widget()->mapFromGlobal(g);
            target->DragDrop(FList, t.x(), t.y());
        } else {
            DropOnControl(g);
        }
    }
    bool OtherEvent(QWidget*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // DragEnter and DragMove come from Qt's drag and drop: they are accepted only when the
            // data holds rows of a list and this list's DragOver agrees.
            auto e = static_cast<QDragMoveEvent*>(event);
            TPersistent* source = RowsSource(e->mimeData());
            const QPoint p = e->position().toPoint();
            if (source && FList->DragOver(source, p.x(), p.y()))
                e->acceptProposedAction();
            else
                e->ignore();
            // Entered with rows: the moves that follow answer for themselves.
            if (source && event->type() == QEvent::DragEnter)
                e->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto e = static_cast<QDropEvent*>(event);
            TPersistent* source = RowsSource(e->mimeData());
            const QPoint p = e->position().toPoint();
            // The drop is checked again here, and DragDrop asks DragOver once more before calling
            // OnDragDrop.
            if (source && FList->DragOver(source, p.x(), p.y())) {
                e->acceptProposedAction();
                FList->DragDrop(source, p.x(), p.y());
            } else {
                e->ignore();
            }
            return true;
        }
        default: return false;
        }
    }
    void Wheel(bool down) override
    {
        // With several columns a wheel step moves a whole column (RowsPerColumn items); with one
        // column, three items.
        const int step = FList->Columns() > 1 ? FList->RowsPerColumn() : 3;
        FList->SetTopIndex(FList->TopIndex() + (down ? step : -step));
    }
    bool KeyPress(QKeyEvent* e) override { return FList->KeyDown(e->key(), ShiftOf(e->modifiers())); }

private:
    // The rows go with Qt's drag and drop once control is back in the event
    // loop; the lists and the designed form take them from there.
    void StartDragLater(QWidget* widget)
    {
        // QPointer becomes null if the widget is destroyed before the queued call runs, so the
        // lambda then does nothing.
        QPointer<QWidget> w(widget);
        QMetaObject::invokeMethod(
            this,
            [this, w] {
                // A release before this call ran has already cleared FDragging and made its own
                // drop, so no Qt drag starts.
                if (!FDragging || !w)
                    return;
                // The state is cleared before exec, which runs until the drag ends, so later
                // events do not see a drag in progress.
                FDragging = false;
                FDeferred = false;
                FDragRow = -1;
                w->unsetCursor();
                auto* data = new QMimeData;
                // The selected texts go along as plain text, one per line, for targets that read
                // text; the rows format carries the handle RowsSource reads back.
                data->setText(FList->SelectedItems().join(QLatin1Char('\n')));
                data->setData(QString::fromLatin1(kRowsMime), QByteArray::number(qulonglong(FList->Handle())));
                auto* drag = new QDrag(w);
                drag->setMimeData(data);
                drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
            },
            Qt::QueuedConnection);
    }

    // Rows dropped on another control: asked (CM_DRAG, drag move) and, when
    // it accepts, dropped (CM_DRAG, drag drop) at the point in its coordinates.
    void DropOnControl(const QPoint& global)
    {
        // Walks from the widget under the point up through its parents; the first one with a
        // handle property decides, and it is never this list itself.
        for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget()) {
            const QVariant v = w->property("kivHandle");
            if (!v.isValid())
                continue;
            TControl* control = Application().FindControl(HWND(v.value<qulonglong>()));
            if (!control || control == FList)
                return;
            const QPoint at = w->mapFromGlobal(global);
            TDragRecord record;
            record.Source = FList;
            record.X = at.x();
            record.Y = at.y();
            // The first CM_DRAG asks with the record's initial kind; only a nonzero answer lets
            // the drop follow.
            if (!control->Perform(CM_DRAG, 0, LPARAM(reinterpret_cast<intptr_t>(&record))))
                return;
            record.Kind = TDragMessage::dmDragDrop;
            control->Perform(CM_DRAG, 0, LPARAM(reinterpret_cast<intptr_t>(&record)));
            return;
        }
    }

    TDrawListBox* FList;
    QPoint FStart;
    int FDragRow = -1;
    bool FDragging = false;
    bool FDeferred = false;
};

const TClassInfo& TDrawListBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TDrawListBox>(QStringLiteral("TDrawListBox"), &TCustomControl::StaticClassInfo())
            .Integer(QStringLiteral("ItemHeight"), &TDrawListBox::ItemHeight, &TDrawListBox::SetItemHeight, 16);
    return info;
}

TDrawListBox::TDrawListBox(TComponent* owner) : TCustomControl(owner) { SetColor(clWindow); }

QWidget* TDrawListBox::CreateWidget(QWidget* parent)
{
    QWidget* w = TCustomControl::CreateWidget(parent);
    // The pointer is stored as an integer so ListAtScreen can turn it back into the list.
    w->setProperty(kListProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    w->setFocusPolicy(Qt::StrongFocus);
    // Without accepting drops, Qt would not send DragEnter, DragMove and Drop to the filter.
    w->setAcceptDrops(true);
    w->installEventFilter(new TDrawListWidget(this, w));
    // Created without an orientation; UpdateScrollBar sets it for the column mode.
    FScrollBar = new QScrollBar(w);
    FScrollBar->setFocusPolicy(Qt::NoFocus);
    QObject::connect(FScrollBar, &QScrollBar::valueChanged, w, [this](int value) {
        if (FSyncing)
            return;
        try {
            // With several columns the bar counts columns: at 5 rows per column, a value of 2
            // gives a top index of 10.
            SetTopIndex(FColumns > 1 ? value * RowsPerColumn() : value);
        } catch (...) {
            Application().HandleException(std::current_exception(), this);
        }
    });
    UpdateScrollBar();
    return w;
}

TDrawListBox* TDrawListBox::ListAtScreen(int screenX, int screenY)
{
    const QPoint at(screenX, screenY);
    // Searches every visible top-level window and all its descendants; the first visible list
    // whose rectangle holds the point is returned.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget* w : top->findChildren<QWidget*>()) {
            const QVariant v = w->property(kListProperty);
            if (v.isValid() && w->isVisible() && w->rect().contains(w->mapFromGlobal(at)))
                return reinterpret_cast<TDrawListBox*>(v.value<quintptr>());
        }
    }
    return nullptr;
}

void TDrawListBox::Changed()
{
    // resize keeps the existing flags and marks added items unselected.
    FSelected.resize(size_t(FItems.size()), false);
    SetTopIndex(FTopIndex);
    UpdateScrollBar();
    Invalidate();
}

void TDrawListBox::SetItems(const QStringList& items)
{
    FItems = items;
    // Objects are reset to null, and the selection, focus, anchor and scrolling start over.
    FObjects.assign(size_t(items.size()), nullptr);
    FSelected.assign(size_t(items.size()), false);
    FItemIndex = FAnchor = -1;
    FTopIndex = 0;
    Changed();
}

int TDrawListBox::AddObject(const QString& text, TPersistent* object)
{
    FItems << text;
    FObjects.push_back(object);
    Changed();
    // Adding leaves the selection and the current item as they were.
    return int(FItems.size()) - 1;
}

void TDrawListBox::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    FItems.removeAt(index);
    FObjects.erase(FObjects.begin() + index);
    if (size_t(index) < FSelected.size())
        FSelected.erase(FSelected.begin() + index);
    // a row above the selected one: the same item stays selected
    if (index < FItemIndex)
        --FItemIndex;
    // The anchor moves with its item for the same reason.
    if (index < FAnchor)
        --FAnchor;
    // Deleting the last item while it is current moves the focus to the new last item, or to -1
    // when the list is empty; deleting the current item elsewhere leaves the index on the item
    // that followed it.
    if (FItemIndex >= Count())
        FItemIndex = Count() - 1;
    Changed();
}

void TDrawListBox::Clear() { SetItems({}); }

int TDrawListBox::IndexOfObject(const TPersistent* object) const
{
    // Returns the first item holding the object; null objects match a null argument.
    auto it = std::find(FObjects.begin(), FObjects.end(), object);
    return it == FObjects.end() ? -1 : int(it - FObjects.begin());
}

void TDrawListBox::SetItemIndex(int value)
{
    // Any index outside the items means no current item; the anchor follows, and the
    // multi-selection flags are left alone.
    if (value < -1 || value >= Count())
        value = -1;
    if (value == FItemIndex)
        return;
    FItemIndex = value;
    FAnchor = value;
    Invalidate();
}

void TDrawListBox::SetItemHeight(int value)
{
    FItemHeight = std::max(1, value);
    Changed();
}

bool TDrawListBox::Selected(int index) const
{
    // Without MultiSelect only the current item counts as selected; with it the flags decide and
    // ItemIndex marks the focused item only.
    if (!FMultiSelect)
        return index >= 0 && index == FItemIndex;
    return index >= 0 && size_t(index) < FSelected.size() && FSelected[size_t(index)];
}

void TDrawListBox::SetSelected(int index, bool value)
{
    if (index < 0 || index >= Count())
        return;
    if (!FMultiSelect) {
        // Clearing an item that is not current leaves the single selection untouched.
        if (value)
            FItemIndex = index;
        else if (FItemIndex == index)
            FItemIndex = -1;
    } else {
        FSelected[size_t(index)] = value;
    }
    Invalidate();
}

int TDrawListBox::SelCount() const
{
    if (!FMultiSelect)
        return FItemIndex >= 0 ? 1 : 0;
    return int(std::count(FSelected.begin(), FSelected.end(), true));
}

QStringList TDrawListBox::SelectedItems() const
{
    QStringList result;
    for (int i = 0; i < Count(); ++i)
        if (Selected(i))
            result << FItems[i];
    return result;
}

void TDrawListBox::SelectAll()
{
    // SelectAll does nothing without MultiSelect.
    if (!FMultiSelect)
        return;
    std::fill(FSelected.begin(), FSelected.end(), true);
    Invalidate();
}

void TDrawListBox::ClearSelection()
{
    std::fill(FSelected.begin(), FSelected.end(), false);
    // With MultiSelect the focused item stays; only the flags are cleared.
    if (!FMultiSelect)
        FItemIndex = -1;
    Invalidate();
}

void TDrawListBox::SetColumns(int value)
{
    FColumns = std::max(1, value);
    Changed();
}

bool TDrawListBox::NeedsScrollBar() const
{
    // Counted on the full height: a height of 100 with 16-pixel items fits 6 per column, so 2
    // columns show 12 and a 13th item needs the bar.
    return Count() > std::max(1, Height() / FItemHeight) * FColumns;
}

TRect TDrawListBox::ClientRect() const
{
    TRect r{0, 0, Width(), Height()};
    if (NeedsScrollBar()) {
        // Several columns put the bar along the bottom, taking height; one column puts it on the
        // right, taking width.
        if (FColumns > 1)
            r.Bottom = std::max(0, r.Bottom - ScrollBarSize);
        else
            r.Right = std::max(0, r.Right - ScrollBarSize);
    }
    return r;
}

int TDrawListBox::RowsPerColumn() const { return std::max(1, ClientRect().Bottom / FItemHeight); }

void TDrawListBox::SetTopIndex(int value)
{
    const int rows = RowsPerColumn();
    int last;
    if (FColumns > 1) {
        // The first item shown is kept at the start of a column, and the last allowed top leaves
        // FColumns full columns at the end. With 23 items, 5 rows and 2 columns there are 5
        // columns, so the top can be at most 15, and a value of 12 rounds down to 10.
        const int columns = (Count() + rows - 1) / rows;
        last = std::max(0, columns - FColumns) * rows;
        value = value / rows * rows;
    } else {
        // With one column the top stops where the last page is full.
        last = std::max(0, Count() - rows);
    }
    value = std::clamp(value, 0, last);
    if (value != FTopIndex) {
        FTopIndex = value;
        Invalidate();
    }
    UpdateScrollBar();
}

void TDrawListBox::UpdateScrollBar()
{
    if (!FScrollBar)
        return;
    FSyncing = true;
    const bool show = NeedsScrollBar();
    const int rows = RowsPerColumn();
    if (FColumns > 1) {
        const int columns = (Count() + rows - 1) / rows;
        FScrollBar->setOrientation(Qt::Horizontal);
        FScrollBar->setGeometry(0, Height() - ScrollBarSize, Width(), ScrollBarSize);
        FScrollBar->setRange(0, std::max(0, columns - FColumns));
        FScrollBar->setPageStep(FColumns);
        // With several columns the bar's value is the first column shown, not an item index.
        FScrollBar->setValue(FTopIndex / rows);
    } else {
        FScrollBar->setOrientation(Qt::Vertical);
        FScrollBar->setGeometry(Width() - ScrollBarSize, 0, ScrollBarSize, Height());
        FScrollBar->setRange(0, std::max(0, Count() - rows));
        FScrollBar->setPageStep(rows);
        FScrollBar->setValue(FTopIndex);
    }
    FScrollBar->setVisible(show);
    FSyncing = false;
}

void TDrawListBox::BoundsChanged()
{
    TCustomControl::BoundsChanged();
    SetTopIndex(FTopIndex);
    UpdateScrollBar();
}

void TDrawListBox::MakeVisible(int index)
{
    if (index < 0 || index >= Count())
        return;
    const int rows = RowsPerColumn();
    if (index < FTopIndex)
        SetTopIndex(FColumns > 1 ? index : index);
    else if (index >= FTopIndex + rows * FColumns)
        SetTopIndex(FColumns > 1 ? (index / rows - FColumns + 1) * rows : index - rows + 1);
}

int TDrawListBox::ItemAtPos(int x, int y) const
{
    const TRect c = ClientRect();
    // Points over the scroll bar, or outside the control, hit no item.
    if (x < 0 || y < 0 || x >= c.Right || y >= c.Bottom)
        return -1;
    const int rows = RowsPerColumn();
    const int row = y / FItemHeight;
    if (row >= rows)
        return -1;
    // Columns are equal shares of the client width, and items run down each column: with a top of
    // 10 and 5 rows, row 2 of column 1 is item 17.
    const int column = FColumns > 1 ? x / std::max(1, c.Right / FColumns) : 0;
    const int index = FTopIndex + column * rows + row;
    return index < Count() ? index : -1;
}

TRect TDrawListBox::ItemRect(int index) const
{
    const TRect c = ClientRect();
    const int rows = RowsPerColumn();
    if (FColumns > 1) {
        const int offset = index - FTopIndex;
        // Items before the top fall in negative columns by floor division: with 5 rows, an offset
        // of -1 is row 4 of column -1.
        const int column = offset >= 0 ? offset / rows : (offset - rows + 1) / rows;
        const int row = offset - column * rows;
        const int width = c.Right / FColumns;
        return TRect{column * width, row * FItemHeight, (column + 1) * width, (row + 1) * FItemHeight};
    }
    // With one column, items above the top get a negative top edge.
    const int top = (index - FTopIndex) * FItemHeight;
    return TRect{0, top, c.Right, top + FItemHeight};
}

void TDrawListBox::SetPopupMenu(TPopupMenu* value)
{
    FPopupMenu = value;
    if (value)
        FreeNotification(value);
}

void TDrawListBox::Notification(TComponent* component, TOperation operation)
{
    TCustomControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FPopupMenu)
        FPopupMenu = nullptr;
}

void TDrawListBox::SelectOnly(int index)
{
    std::fill(FSelected.begin(), FSelected.end(), false);
    if (index >= 0 && index < Count())
        FSelected[size_t(index)] = true;
}

void TDrawListBox::MouseSelect(int index, bool extend, bool range)
{
    if (index < 0 || index >= Count())
        return;
    if (FMultiSelect) {
        // Shift selects from the anchor to the clicked item inclusive, replacing the selection:
        // anchor 3 and item 7 select 3 to 7. The anchor stays, so further Shift clicks pivot from
        // it.
        if (range && FAnchor >= 0 && FAnchor < Count()) {
            std::fill(FSelected.begin(), FSelected.end(), false);
            for (int i = std::min(FAnchor, index); i <= std::max(FAnchor, index); ++i)
                FSelected[size_t(i)] = true;
            FItemIndex = index;
            Invalidate();
            return;
        }
        // Ctrl toggles one item and keeps the rest; a plain click selects that item only. Either
        // way the item becomes current and the new anchor.
        if (extend)
            FSelected[size_t(index)] = !FSelected[size_t(index)];
        else
            SelectOnly(index);
    }
    FItemIndex = FAnchor = index;
    Invalidate();
}

void TDrawListBox::MouseDown(bool right, int x, int y, int screenX, int screenY, TShiftState shift)
{
    const int row = ItemAtPos(x, y);
    if (row >= 0) {
        if (right) {
            // A right click keeps a multiple selection the row belongs to.
            if (!Selected(row))
                MouseSelect(row, false, false);
        } else {
            MouseSelect(row, shift & ssCtrl, shift & ssShift);
        }
    }
    if (right) {
        if (FPopupMenu)
            FPopupMenu->Popup(screenX, screenY);
        return;
    }
    if (row >= 0)
        OnClick(this);
}

bool TDrawListBox::KeyDown(int key, TShiftState shift)
{
    if (Count() == 0)
        return false;
    const int rows = RowsPerColumn();
    // With no current item, keys start from the first item shown, and Down selects that item
    // itself.
    const int from = FItemIndex < 0 ? FTopIndex : FItemIndex;
    int to;
    switch (key) {
    case Qt::Key_Up:
        to = from - 1;
        break;
    case Qt::Key_Down:
        to = FItemIndex < 0 ? from : from + 1;
        break;
    case Qt::Key_Left:
        // Left and Right move a whole column and are used only when there are several columns.
        if (FColumns < 2)
            return false;
        to = from - rows;
        break;
    case Qt::Key_Right:
        if (FColumns < 2)
            return false;
        to = from + rows;
        break;
    case Qt::Key_PageUp:
        // A page is every shown item with several columns, and one row less than a column with
        // one.
        to = from - std::max(1, FColumns > 1 ? rows * FColumns : rows - 1);
        break;
    case Qt::Key_PageDown:
        to = from + std::max(1, FColumns > 1 ? rows * FColumns : rows - 1);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = Count() - 1;
        break;
    default:
        return false;
    }
    to = std::clamp(to, 0, Count() - 1);
    // Shift extends from the anchor, which is kept for the next extension.
    if (FMultiSelect && (shift & ssShift) && FAnchor >= 0) {
        const int anchor = FAnchor;
        MouseSelect(to, false, true);
        FAnchor = anchor;
    } else {
        MouseSelect(to, false, false);
    }
    // The target is scrolled into view, and OnClick fires even when the key moved nothing.
    MakeVisible(to);
    OnClick(this);
    return true;
}

bool TDrawListBox::DragOver(TPersistent* source, int x, int y)
{
    // With no OnDragOver handler, every drag is refused.
    bool accept = false;
    if (OnDragOver)
        OnDragOver(this, source, x, y, accept);
    return accept;
}

void TDrawListBox::DragDrop(TPersistent* source, int x, int y)
{
    if (DragOver(source, x, y) && OnDragDrop)
        OnDragDrop(this, source, x, y);
}

void TDrawListBox::Paint()
{
    Canvas().Brush().SetColor(Color());
    Canvas().FillRect(TRect{0, 0, Width(), Height()});
    // Draws from the first item shown through the count PageRows gives, stopping at the last item.
    const int last = std::min(Count(), FTopIndex + PageRows());
    for (int i = FTopIndex; i < last; ++i) {
        // Every row starts from the control's font and brush.
        Canvas().Font().Assign(Font());
        Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
        Canvas().Brush().SetColor(Color());
        TOwnerDrawState state = Selected(i) ? TOwnerDrawState(odSelected) : 0u;
        // The focus mark is given only while the widget holds keyboard focus.
        if (i == FItemIndex && WidgetAllocated() && Widget()->hasFocus())
            state |= odFocused;
        if (OnDrawItem) {
            // The owner draws the whole item, starting from the reset font and brush.
            OnDrawItem(this, i, ItemRect(i), state);
            continue;
        }
        // Without an owner: the row's text, highlighted when selected.
        const TRect r = ItemRect(i);
        if (state & odSelected) {
            Canvas().Brush().SetColor(clHighlight);
            Canvas().Font().SetColor(clHighlightText);
        }
        Canvas().FillRect(r);
        // The text starts 2 pixels in from the item's left edge.
        TextRect(Canvas(), r, r.Left + 2, r.Top, FItems[i]);
    }
}

} // namespace kiv
