/*
 * Implements the object inspector table, whose column 0 holds property names and column 1 their
 * values. Each row is backed by a TPropertyEditor in FRows, in row order. Refill rebuilds the rows
 * from the host's selection, or from the root when nothing is selected, and Later folds repeated
 * requests into one queued refill. A TWatcher receives free notifications, so a freed component's
 * rows go before their editors are used again. The delegate picks the cell editor: a line edit
 * with a "..." button, a drop-down, or the default. Typed values reach the property through
 * itemChanged and Edited, and FFilling marks the changes the code makes itself so they are not
 * taken as edits.
 */
#include "platform/design/Inspector.h"
#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>

namespace kiv {

namespace {

// The drop-down of a value list; it knows whether its list was opened.
class TValueBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Records that the list was opened, so that activated can tell a choice made from the open
    // list apart from one made with keys on the closed box.
    void showPopup() override
    {
        FPopupShown = true;
        QComboBox::showPopup();
    }
    bool PopupShown() const { return FPopupShown; }

private:
    bool FPopupShown = false;
};

// The "..." button at the right of a cell.
QRect ButtonRect(const QRect& cell)
{
    // The button is square, as wide as the cell is high but at most 22 pixels: a 20-pixel-high
    // cell gives a 20-wide button whose left edge is right() - 19.
    const int w = std::min(cell.height(), 22);
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

} // namespace

// A drop-down of the row's values where the property has a value list; a
// "..." button where it has a dialog.
class TObjectInspector::TDelegate : public QStyledItemDelegate {
public:
    // The inspector becomes the delegate's Qt parent, so the inspector deletes the delegate.
    explicit TDelegate(TObjectInspector& inspector) : QStyledItemDelegate(&inspector), FInspector(inspector) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        if (FInspector.HasDialog(row)) {
            // Typed, or the dialog from the button on the edit's right.
            auto* edit = new QLineEdit(parent);
            auto* button = new QToolButton(edit);
            button->setObjectName(QStringLiteral("dialog"));
            button->setText(QStringLiteral("..."));
            button->setCursor(Qt::ArrowCursor);
            button->setFocusPolicy(Qt::NoFocus);
            // The text margin keeps typed text clear of the button, which sits at the right end of
            // the edit in the edit's own coordinates.
            const int w = ButtonRect(option.rect).width();
            edit->setTextMargins(0, 0, w, 0);
            button->setGeometry(option.rect.width() - w, 0, w, option.rect.height());
            // The editor can be closed and deleted while the dialog runs. The QPointer becomes
            // null in that case, and the row check covers rows that were rebuilt fewer in the
            // meantime.
            QPointer<QLineEdit> alive(edit);
            connect(button, &QToolButton::clicked, edit, [this, row, alive] {
                FInspector.RunDialog(row);
                if (alive && row < FInspector.rowCount())
                    alive->setText(FInspector.item(row, 1)->text());
            });
            return edit;
        }
        // A row with neither a dialog nor a value list gets the default editor.
        const QStringList values = FInspector.ValuesOf(row);
        if (values.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new TValueBox(parent);
        box->addItems(values);
        // Names and references may be typed; fixed choices are chosen.
        const TPropertyEditor& ed = *FInspector.FRows[size_t(row)].Editor;
        const TTypeKind kind = ed.PropInfo().Kind;
        // Booleans, enumerations and sets are chosen from the list only; every other kind also
        // accepts typed text.
        box->setEditable(kind != TTypeKind::tkBool && kind != TTypeKind::tkEnum && kind != TTypeKind::tkSet);
        // A value chosen from the list is set at once (a fixed choice also
        // by the arrow keys); the list's choice ends the edit.
        connect(box, &QComboBox::activated, this, [this, box] {
            // In an editable box, an activation made without the list ever being opened is left to
            // the normal commit when the edit ends.
            if (box->isEditable() && !box->PopupShown())
                return;
            // commitData and closeEditor are signals, and this lambda sees a const delegate, so
            // the const_cast is needed to emit them.
            auto* self = const_cast<TDelegate*>(this);
            emit self->commitData(box);
            // A fixed choice made with the arrow keys commits but keeps the box open so the user
            // can step on. Once the list has been opened, every later choice also ends the edit.
            if (box->PopupShown())
                emit self->closeEditor(box, QAbstractItemDelegate::NoHint);
        });
        return box;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const QString text = index.data(Qt::EditRole).toString();
            // An exact entry is selected. Otherwise an editable box shows the text as it is, and a
            // fixed box keeps the entry it already has.
            const int i = box->findText(text);
            if (i >= 0)
                box->setCurrentIndex(i);
            else if (box->isEditable())
                box->setEditText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // For an editable box, currentText is the typed text, which may not be one of the
            // entries.
            model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem text = option;
        const bool dialog = FInspector.HasDialog(index.row());
        // The text is clipped just left of the button so it is not painted under it.
        if (dialog)
            text.rect.setRight(ButtonRect(option.rect).left() - 1);
        QStyledItemDelegate::paint(painter, text, index);
        if (!dialog)
            return;
        QStyleOptionButton button;
        button.rect = ButtonRect(option.rect);
        button.text = QStringLiteral("...");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = option.palette;
        // The view's style is used when the view is known; otherwise the application's style.
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const QEvent::Type type = event->type();
        // Press, release and double click on the button are all taken here, so none of them starts
        // the cell editor. Only the release opens the dialog.
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
             type == QEvent::MouseButtonDblClick) &&
            FInspector.HasDialog(index.row())) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && ButtonRect(option.rect).contains(mouse->position().toPoint())) {
                // The button takes the click: the dialog on release.
                if (type == QEvent::MouseButtonRelease)
                    FInspector.RunDialog(index.row());
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    TObjectInspector& FInspector;
};

// Told when a shown component is freed.
class TObjectInspector::TWatcher : public TComponent {
public:
    // The watcher has no owner; the inspector's destructor frees it.
    explicit TWatcher(TObjectInspector& inspector) : TComponent(nullptr), FInspector(inspector) {}
    void Watch(TComponent* c) { FreeNotification(c); }

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        // Every removal notice is passed on, and Gone ignores components the rows do not show.
        if (operation == TOperation::opRemove)
            FInspector.Gone(component);
    }

private:
    TObjectInspector& FInspector;
};

namespace {

// The component's name, first in the list: an identifier, unique in its
// form; the designed form's own name is shown, not edited.
const TPropInfo& NamePropInfo()
{
    // Built once on first use and kept for the whole run, since each TNameProperty refers to it.
    static const TPropInfo info = [] {
        TPropInfo p;
        p.Name = QStringLiteral("Name");
        p.Kind = TTypeKind::tkString;
        p.GetString = [](const TPersistent& o) { return static_cast<const TComponent&>(o).Name(); };
        return p;
    }();
    return info;
}

class TNameProperty : public TPropertyEditor {
public:
    TNameProperty(IDesigner* designer, TComponent* component, bool root)
        : TPropertyEditor(designer, {component}, NamePropInfo()), FRoot(root)
    {
    }
    // The root's name row is read-only; any other component's name is editable.
    TPropertyAttributes GetAttributes() override { return FRoot ? TPropertyAttributes(paReadOnly) : 0u; }
    void SetValue(const QString& text) override
    {
        auto* c = static_cast<TComponent*>(GetComponent(0));
        // Surrounding blanks are dropped. An empty name throws, and Edited reports that as a
        // refusal. An unchanged name returns without calling Modified.
        const QString name = text.trimmed();
        if (name.isEmpty())
            throw EPropertyError(QStringLiteral("A component needs a name"));
        if (name == c->Name())
            return;
        c->SetName(name);
        Modified();
    }

private:
    bool FRoot;
};

} // namespace

TObjectInspector::TObjectInspector(TDesignHost& host, QWidget* parent)
    : QTableWidget(parent), FHost(host), FWatcher(new TWatcher(*this))
{
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    // Only the value column gets the custom delegate; the name cells are not editable anyway.
    setItemDelegateForColumn(1, new TDelegate(*this));
    // AnyKeyPressed lets typing on a selected value cell start its editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    OnError = [](const QString& text) { MessageBox(text, QStringLiteral("Property"), MB_OK | MB_ICONERROR); };
    // itemChanged also fires for text the code sets itself; Edited filters those out through
    // FFilling.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { Edited(item); });
}

TObjectInspector::~TObjectInspector()
{
    // The watcher was made without an owner, so it is freed here explicitly.
    FWatcher->Free();
}

void TObjectInspector::Later()
{
    // Calls made before the event loop runs again collapse into one: three calls in one handler
    // give a single Refill.
    if (FLater)
        return;
    FLater = true;
    // The queued call runs after the current handler returns, so a caller such as Edited can
    // finish with its item before setRowCount(0) deletes it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FLater = false;
            Refill();
        },
        Qt::QueuedConnection);
}

void TObjectInspector::Refill()
{
    // Rebuilding now would delete the row whose editor is open.
    if (state() == QAbstractItemView::EditingState) {
        // The open editor stays; the rows are made again when it closes.
        FRefillDue = true;
        // The edited row is skipped so the text being typed is not overwritten.
        ShowValues(currentRow());
        return;
    }
    FRefillDue = false;
    // FFilling stays set while rows are built, so setRowCount and setItem are not taken as edits.
    FFilling = true;
    // The scroll position is kept across the rebuild and restored at the end.
    const int scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    FRows.clear();
    setRowCount(0);
    std::vector<TPersistent*> selection = FHost.GetSelections();
    // With nothing selected, the designed root is shown.
    if (selection.empty() && FHost.GetRoot())
        selection.push_back(FHost.GetRoot());
    FObjects = selection;
    for (TPersistent* p : selection)
        if (auto* c = dynamic_cast<TComponent*>(p))
            FWatcher->Watch(c);
    // Several components: the properties they all have (edits go to all).
    QString caption;
    if (!selection.empty()) {
        auto* component = dynamic_cast<TComponent*>(selection.front());
        // Two selected components give "2 components"; one named Button1 of class TButton gives
        // "Button1: TButton".
        if (selection.size() > 1)
            caption = QStringLiteral("%1 components").arg(selection.size());
        else if (component) {
            caption = component->ClassInfo() ? component->ClassInfo()->Name() : QString();
            if (!component->Name().isEmpty())
                caption = QStringLiteral("%1: %2").arg(component->Name(), caption);
        }
        // A Name row is added only for a single component and comes first, ahead of the published
        // properties.
        if (selection.size() == 1 && component)
            AddRow(QStringLiteral("Name"),
                   std::make_unique<TNameProperty>(&FHost, component, component == FHost.GetRoot()), 0);
        AddRows(selection, QString(), 0);
    }
    // Names whole where there is room, values keep half the width at least.
    resizeColumnToContents(0);
    // Before the view has a width the cap is skipped; with a 300-pixel viewport the name column
    // gets at most 150.
    if (viewport()->width() > 0)
        setColumnWidth(0, std::min(columnWidth(0), viewport()->width() / 2));
    setWindowTitle(QStringLiteral("Properties: %1").arg(caption));
    // OnCaption is called only when the caption actually changes.
    if (caption != FCaption) {
        FCaption = caption;
        if (OnCaption)
            OnCaption(caption);
    }
    if (verticalScrollBar())
        verticalScrollBar()->setValue(scroll);
    FFilling = false;
}

void TObjectInspector::ShowValues(int skip)
{
    // The previous FFilling is restored afterwards, so a call made while filling leaves it set.
    const bool filling = FFilling;
    FFilling = true;
    for (int row = 0; row < int(FRows.size()) && row < rowCount(); ++row) {
        if (row == skip)
            continue;
        // A value that cannot be read keeps its old text.
        try {
            const QString value = FRows[size_t(row)].Editor->GetValue();
            if (QTableWidgetItem* cell = item(row, 1); cell && cell->text() != value)
                cell->setText(value);
        } catch (const std::exception&) {
        }
    }
    FFilling = filling;
}

void TObjectInspector::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableWidget::closeEditor(editor, hint);
    // The refill waits until no editor is open; Later keeps it off the closing call's stack.
    if (FRefillDue && state() != QAbstractItemView::EditingState)
        Later();
}

void TObjectInspector::Gone(TComponent* component)
{
    // Notifications for components the rows do not show change nothing.
    if (std::find(FObjects.begin(), FObjects.end(), static_cast<TPersistent*>(component)) == FObjects.end())
        return;
    // The editors point into it: they go now, an open one without its value.
    FObjects.clear();
    FFilling = true;
    FRows.clear();
    setRowCount(0);
    FFilling = false;
    // The rows come back from the host's selection on the next turn of the event loop.
    Later();
}

void TObjectInspector::AddRow(const QString& name, std::unique_ptr<TPropertyEditor> editor, int depth)
{
    QString value;
    // A property whose value cannot be read gets no row, and its editor is dropped. This keeps
    // FRows index equal to table row.
    try {
        value = editor->GetValue();
    } catch (const std::exception&) {
        return;
    }
    const int row = rowCount();
    insertRow(row);
    // "Font.Style.fsBold" shows as "fsBold" under "Style" under "Font".
    const QString shown = QString(3 * depth, QLatin1Char(' ')) + name.section(QLatin1Char('.'), -1);
    auto* nameItem = new QTableWidgetItem(shown);
    // Name cells can be neither selected nor edited; the tooltip keeps the full dotted name.
    nameItem->setFlags(Qt::ItemIsEnabled);
    nameItem->setToolTip(name);
    auto* cell = new QTableWidgetItem(value);
    // A read-only property's cell is enabled but not editable.
    if (editor->GetAttributes() & paReadOnly)
        cell->setFlags(Qt::ItemIsEnabled);
    // The cells go in before the row joins FRows, and Edited ignores rows beyond FRows, so setting
    // them is never taken as an edit.
    setItem(row, 0, nameItem);
    setItem(row, 1, cell);
    FRows.push_back(TRow{name, std::move(editor)});
}

void TObjectInspector::AddRows(const std::vector<TPersistent*>& objects, const QString& prefix, int depth)
{
    // Objects must not be empty; its first element supplies the class whose properties are listed.
    const TClassInfo* info = objects.front()->ClassInfo();
    if (!info)
        return;
    // The first one's properties that every other has too (the editor
    // refuses a component without it).
    for (const TPropInfo* prop : info->Properties()) {
        std::unique_ptr<TPropertyEditor> editor;
        try {
            // GetPropertyEditor throws for a property the objects cannot share, and that property
            // gets no row.
            editor = GetPropertyEditor(&FHost, objects, *prop);
        } catch (const std::exception&) {
            continue;
        }
        const TPropertyAttributes attrs = editor->GetAttributes();
        const QString name = prefix + editor->GetName();
        // Sub-objects through each component's own property.
        std::vector<TPersistent*> subs;
        // The sub-objects are collected before AddRow takes the editor. Sets are excluded here
        // because their elements are listed instead.
        if ((attrs & paSubProperties) && depth < 2 && prop->Kind != TTypeKind::tkSet)
            for (size_t i = 0; i < objects.size(); ++i)
                if (const TPropInfo& own = editor->PropInfoOf(int(i)); own.GetObject)
                    if (TPersistent* sub = own.GetObject(*objects[i]))
                        subs.push_back(sub);
        AddRow(name, std::move(editor), depth);
        // Sub-rows are added at depths 1 and 2 only; a row at depth 2 is not expanded further.
        if (!(attrs & paSubProperties) || depth >= 2)
            continue;
        if (prop->Kind == TTypeKind::tkSet && prop->Enum) {
            // At most the first 64 element names get their own row.
            for (size_t i = 0; i < prop->Enum->Names.size() && i < 64; ++i)
                AddRow(name + QLatin1Char('.') + prop->Enum->Names[i],
                       std::make_unique<TSetElementProperty>(&FHost, objects, *prop, int(i)), depth + 1);
        } else if (!subs.empty() && subs.size() == objects.size()) {
            AddRows(subs, name + QLatin1Char('.'), depth + 1);
        }
    }
}

int TObjectInspector::RowOf(const QString& name) const
{
    // The match ignores case, so "font.color" finds "Font.Color".
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList TObjectInspector::ValuesOf(int row) const
{
    if (row < 0 || row >= int(FRows.size()))
        return {};
    TPropertyEditor& ed = *FRows[size_t(row)].Editor;
    const TPropertyAttributes attrs = ed.GetAttributes();
    // A read-only property gets no drop-down, even when it has a value list.
    if (!(attrs & paValueList) || (attrs & paReadOnly))
        return {};
    QStringList values;
    try {
        // A value list that cannot be read means no drop-down.
        ed.GetValues([&](const QString& v) { values << v; });
    } catch (const std::exception&) {
        return {};
    }
    if (attrs & paSortList)
        values.sort(Qt::CaseInsensitive);
    // A reference or a handler can be cleared.
    const TTypeKind kind = ed.PropInfo().Kind;
    // An empty first entry lets a reference or a handler be cleared.
    if (kind == TTypeKind::tkComponent || kind == TTypeKind::tkMethod)
        values.prepend(QString());
    return values;
}

bool TObjectInspector::HasDialog(int row) const
{
    if (row < 0 || row >= int(FRows.size()))
        return false;
    const TPropertyAttributes attrs = FRows[size_t(row)].Editor->GetAttributes();
    return (attrs & paDialog) && !(attrs & paReadOnly);
}

QRect TObjectInspector::DialogButtonRect(int row) const
{
    if (!HasDialog(row) || !item(row, 1))
        return QRect();
    // The cell rect is in viewport coordinates, so the button rect is too.
    return ButtonRect(visualItemRect(item(row, 1)));
}

bool TObjectInspector::SetRowValue(int row, const QString& text)
{
    if (row < 0 || row >= rowCount())
        return false;
    // setText makes itemChanged call Edited at once, which sets FRefused. When the text equals the
    // cell's current text no signal fires, and the result is true.
    FRefused = false;
    item(row, 1)->setText(text);
    return !FRefused;
}

QString TObjectInspector::Refusal(const std::exception& e) const
{
    if (auto* p = dynamic_cast<const EPropertyError*>(&e))
        return p->Detail().isEmpty() ? p->Message() : QStringLiteral("%1 (%2)").arg(p->Message(), p->Detail());
    if (auto* x = dynamic_cast<const Exception*>(&e))
        return x->Message();
    // Any other exception's what() is read as local 8-bit text.
    return QString::fromLocal8Bit(e.what());
}

void TObjectInspector::Edited(QTableWidgetItem* item)
{
    // Text the code sets itself, name cells, and cells without an editor are ignored.
    if (FFilling || item->column() != 1 || item->row() >= int(FRows.size()))
        return;
    const TRow& row = FRows[size_t(item->row())];
    const QString text = item->text();
    QString refusal;
    try {
        // An unchanged value is not set again.
        if (row.Editor->GetValue() != text)
            row.Editor->SetValue(text);
    } catch (const std::exception& e) {
        refusal = Refusal(e);
    }
    FRefused = !refusal.isEmpty();
    if (FRefused && OnError)
        OnError(QStringLiteral("%1 = '%2' was refused: %3").arg(row.Name, text, refusal));
    // Show what the property holds now (also after a refusal).
    FFilling = true;
    try {
        // A refused or adjusted value is replaced by what the editor reports now.
        item->setText(row.Editor->GetValue());
    } catch (const std::exception&) {
    }
    FFilling = false;
    // Other rows may depend on the changed property, so all rows are refilled.
    Later();
}

void TObjectInspector::RunDialog(int row)
{
    if (!HasDialog(row))
        return;
    // The name is copied because the dialog may free the component and clear FRows.
    const QString name = FRows[size_t(row)].Name;
    try {
        FRows[size_t(row)].Editor->Edit();
    } catch (const std::exception& e) {
        if (OnError)
            OnError(QStringLiteral("%1 was not changed: %2").arg(name, Refusal(e)));
    }
    // The rows may have gone meanwhile (the component freed).
    if (row < int(FRows.size()) && FRows[size_t(row)].Name == name) {
        // FFilling keeps this setText from coming back through Edited as a typed value.
        FFilling = true;
        try {
            item(row, 1)->setText(FRows[size_t(row)].Editor->GetValue());
        } catch (const std::exception&) {
        }
        FFilling = false;
    }
    // Other rows may show values the dialog changed.
    Later();
}

} // namespace kiv
