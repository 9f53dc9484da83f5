#include "platform/vcl/DrawList.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TypInfo.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

namespace kiv {

// Hands the mouse events of the list's widget to the list.
class TDrawListWidget : public QObject {
public:
    TDrawListWidget(TDrawListBox* list, QObject* parent) : QObject(parent), FList(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        try {
            switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto e = static_cast<QMouseEvent*>(event);
                const QPoint p = e->position().toPoint();
                const QPoint g = e->globalPosition().toPoint();
                FDragRow = -1;
                FStart = p;
                FList->MouseDown(e->button() == Qt::RightButton, p.x(), p.y(), g.x(), g.y());
                if (e->button() == Qt::LeftButton && FList->FDragAutomatic)
                    FDragRow = FList->ItemIndex();
                return true;
            }
            case QEvent::MouseMove: {
                auto e = static_cast<QMouseEvent*>(event);
                const QPoint p = e->position().toPoint();
                auto w = qobject_cast<QWidget*>(watched);
                if (w && FDragRow >= 0 && (e->buttons() & Qt::LeftButton) && (p - FStart).manhattanLength() > 4) {
                    // A drag of Qt's: the list takes the moves and the drop
                    // below, where it is the source.
                    FDragRow = -1;
                    auto* drag = new QDrag(w);
                    auto* data = new QMimeData;
                    data->setData(QStringLiteral("application/x-kiv-listrow"), QByteArray::number(FList->ItemIndex()));
                    drag->setMimeData(data);
                    drag->exec(Qt::MoveAction);
                }
                return true;
            }
            case QEvent::MouseButtonRelease:
                FDragRow = -1;
                return true;
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop: {
                auto e = static_cast<QDropEvent*>(event);
                const QPoint p = e->position().toPoint();
                // Only rows of this list are taken.
                if (e->source() != watched) {
                    e->ignore();
                    return true;
                }
                if (event->type() == QEvent::Drop) {
                    if (FList->DragOver(FList, p.x(), p.y())) {
                        e->acceptProposedAction();
                        FList->DragDrop(FList, p.x(), p.y());
                    } else {
                        e->ignore();
                    }
                    return true;
                }
                if (FList->DragOver(FList, p.x(), p.y()) || event->type() == QEvent::DragEnter)
                    e->acceptProposedAction();
                else
                    e->ignore();
                return true;
            }
            case QEvent::Wheel: {
                auto e = static_cast<QWheelEvent*>(event);
                FList->SetTopIndex(FList->TopIndex() + (e->angleDelta().y() < 0 ? 3 : -3));
                return true;
            }
            default:
                break;
            }
        } catch (...) {
            Application().HandleException(std::current_exception(), FList);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TDrawListBox* FList;
    QPoint FStart;
    int FDragRow = -1;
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
    w->installEventFilter(new TDrawListWidget(this, w));
    w->setAcceptDrops(true);
    return w;
}

int TDrawListBox::AddObject(const QString& text, TPersistent* object)
{
    FItems << text;
    FObjects.push_back(object);
    Invalidate();
    return int(FItems.size()) - 1;
}

void TDrawListBox::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    FItems.removeAt(index);
    FObjects.erase(FObjects.begin() + index);
    if (FItemIndex >= Count())
        FItemIndex = Count() - 1;
    Invalidate();
}

void TDrawListBox::Clear()
{
    FItems.clear();
    FObjects.clear();
    FItemIndex = -1;
    FTopIndex = 0;
    Invalidate();
}

int TDrawListBox::IndexOfObject(const TPersistent* object) const
{
    auto it = std::find(FObjects.begin(), FObjects.end(), object);
    return it == FObjects.end() ? -1 : int(it - FObjects.begin());
}

void TDrawListBox::SetItemIndex(int value)
{
    if (value < -1 || value >= Count())
        value = -1;
    if (value == FItemIndex)
        return;
    FItemIndex = value;
    Invalidate();
}

void TDrawListBox::SetItemHeight(int value)
{
    FItemHeight = std::max(1, value);
    Invalidate();
}

void TDrawListBox::SetTopIndex(int value)
{
    FTopIndex = std::clamp(value, 0, std::max(0, Count() - 1));
    Invalidate();
}

int TDrawListBox::ItemAtPos(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width())
        return -1;
    const int index = FTopIndex + y / FItemHeight;
    return index < Count() ? index : -1;
}

TRect TDrawListBox::ItemRect(int index) const
{
    const int top = (index - FTopIndex) * FItemHeight;
    return TRect{0, top, Width(), top + FItemHeight};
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

void TDrawListBox::MouseDown(bool right, int x, int y, int screenX, int screenY)
{
    const int row = ItemAtPos(x, y);
    if (row >= 0)
        SetItemIndex(row);
    if (right) {
        if (FPopupMenu)
            FPopupMenu->Popup(screenX, screenY);
        return;
    }
    if (row >= 0)
        OnClick(this);
}

bool TDrawListBox::DragOver(TPersistent* source, int x, int y)
{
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
    if (!OnDrawItem)
        return;
    for (int i = FTopIndex; i < Count(); ++i) {
        const TRect r = ItemRect(i);
        if (r.Top >= Height())
            break;
        // Every row starts from the control's font.
        Canvas().Font().Assign(Font());
        OnDrawItem(this, i, r, i == FItemIndex ? odSelected : 0);
    }
}

} // namespace kiv
