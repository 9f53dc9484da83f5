#include "platform/design/Inspector.h"
#include "platform/vcl/Dialogs.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace kiv {

// A drop-down of the row's values where the property has a value list.
class TObjectInspector::TDelegate : public QStyledItemDelegate {
public:
    explicit TDelegate(TObjectInspector& inspector) : QStyledItemDelegate(&inspector), FInspector(inspector) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStringList values = FInspector.ValuesOf(index.row());
        if (values.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->addItems(values);
        // Names and references may be typed; fixed choices are chosen.
        const TPropertyEditor& ed = *FInspector.FRows[size_t(index.row())].Editor;
        const TTypeKind kind = ed.PropInfo().Kind;
        box->setEditable(kind != TTypeKind::tkBool && kind != TTypeKind::tkEnum && kind != TTypeKind::tkSet);
        return box;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const QString text = index.data(Qt::EditRole).toString();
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
            model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TObjectInspector& FInspector;
};

namespace {

// The component's name, first in the list: an identifier, unique in its
// form; the designed form's own name is shown, not edited.
const TPropInfo& NamePropInfo()
{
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
    TPropertyAttributes GetAttributes() override { return FRoot ? paReadOnly : 0; }
    void SetValue(const QString& text) override
    {
        auto* c = static_cast<TComponent*>(GetComponent(0));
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

TObjectInspector::TObjectInspector(TDesignHost& host, QWidget* parent) : QTableWidget(parent), FHost(host)
{
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    setItemDelegateForColumn(1, new TDelegate(*this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    OnError = [](const QString& text) { MessageBox(text, QStringLiteral("Property"), MB_OK | MB_ICONERROR); };
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { Edited(item); });
}

TObjectInspector::~TObjectInspector() = default;

void TObjectInspector::Later()
{
    if (FLater)
        return;
    FLater = true;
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
    FFilling = true;
    const int scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    FRows.clear();
    setRowCount(0);
    std::vector<TPersistent*> selection = FHost.GetSelections();
    if (selection.empty() && FHost.GetRoot())
        selection.push_back(FHost.GetRoot());
    // Several components: the properties of the first (edits go to all).
    QString caption;
    if (!selection.empty()) {
        auto* component = dynamic_cast<TComponent*>(selection.front());
        if (selection.size() > 1)
            caption = QStringLiteral("%1 components").arg(selection.size());
        else if (component) {
            caption = component->ClassInfo() ? component->ClassInfo()->Name() : QString();
            if (!component->Name().isEmpty())
                caption = QStringLiteral("%1: %2").arg(component->Name(), caption);
        }
        if (selection.size() == 1 && component)
            AddRow(QStringLiteral("Name"), std::make_unique<TNameProperty>(&FHost, component,
                                                                           component == FHost.GetRoot()));
        AddRows(selection, QString(), 0);
    }
    setWindowTitle(QStringLiteral("Properties: %1").arg(caption));
    if (caption != FCaption) {
        FCaption = caption;
        if (OnCaption)
            OnCaption(caption);
    }
    if (verticalScrollBar())
        verticalScrollBar()->setValue(scroll);
    FFilling = false;
}

void TObjectInspector::AddRow(const QString& name, std::unique_ptr<TPropertyEditor> editor)
{
    QString value;
    try {
        value = editor->GetValue();
    } catch (const std::exception&) {
        return;
    }
    const int row = rowCount();
    insertRow(row);
    auto* nameItem = new QTableWidgetItem(name);
    nameItem->setFlags(Qt::ItemIsEnabled);
    auto* cell = new QTableWidgetItem(value);
    if (editor->GetAttributes() & paReadOnly)
        cell->setFlags(Qt::ItemIsEnabled);
    setItem(row, 0, nameItem);
    setItem(row, 1, cell);
    FRows.push_back(TRow{name, std::move(editor)});
}

void TObjectInspector::AddRows(const std::vector<TPersistent*>& objects, const QString& prefix, int depth)
{
    const TClassInfo* info = objects.front()->ClassInfo();
    if (!info)
        return;
    for (const TPropInfo* prop : info->Properties()) {
        std::unique_ptr<TPropertyEditor> editor;
        try {
            editor = GetPropertyEditor(&FHost, objects, *prop);
        } catch (const std::exception&) {
            continue;
        }
        const TPropertyAttributes attrs = editor->GetAttributes();
        const QString name = prefix + editor->GetName();
        AddRow(name, std::move(editor));
        if (!(attrs & paSubProperties) || depth >= 2)
            continue;
        if (prop->Kind == TTypeKind::tkSet && prop->Enum) {
            for (size_t i = 0; i < prop->Enum->Names.size() && i < 64; ++i)
                AddRow(name + QLatin1Char('.') + prop->Enum->Names[i],
                       std::make_unique<TSetElementProperty>(&FHost, objects, *prop, int(i)));
        } else if (prop->GetObject) {
            std::vector<TPersistent*> subs;
            for (TPersistent* o : objects)
                if (TPersistent* sub = prop->GetObject(*o))
                    subs.push_back(sub);
            if (subs.size() == objects.size())
                AddRows(subs, name + QLatin1Char('.'), depth + 1);
        }
    }
}

int TObjectInspector::RowOf(const QString& name) const
{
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
    if (!(attrs & paValueList) || (attrs & paReadOnly))
        return {};
    QStringList values;
    try {
        ed.GetValues([&](const QString& v) { values << v; });
    } catch (const std::exception&) {
        return {};
    }
    if (attrs & paSortList)
        values.sort(Qt::CaseInsensitive);
    // A reference or a handler can be cleared.
    const TTypeKind kind = ed.PropInfo().Kind;
    if (kind == TTypeKind::tkComponent || kind == TTypeKind::tkMethod)
        values.prepend(QString());
    return values;
}

bool TObjectInspector::SetRowValue(int row, const QString& text)
{
    if (row < 0 || row >= rowCount())
        return false;
    FRefused = false;
    item(row, 1)->setText(text);
    return !FRefused;
}

void TObjectInspector::Edited(QTableWidgetItem* item)
{
    if (FFilling || item->column() != 1 || item->row() >= int(FRows.size()))
        return;
    const TRow& row = FRows[size_t(item->row())];
    const QString text = item->text();
    QString refusal;
    try {
        if (row.Editor->GetValue() != text)
            row.Editor->SetValue(text);
    } catch (const EPropertyError& e) {
        refusal = e.Detail().isEmpty() ? e.Message() : QStringLiteral("%1 (%2)").arg(e.Message(), e.Detail());
    } catch (const Exception& e) {
        refusal = e.Message();
    } catch (const std::exception& e) {
        refusal = QString::fromLocal8Bit(e.what());
    }
    FRefused = !refusal.isEmpty();
    if (FRefused && OnError)
        OnError(QStringLiteral("%1 = '%2' was refused: %3").arg(row.Name, text, refusal));
    // Show what the property holds now (also after a refusal).
    FFilling = true;
    try {
        item->setText(row.Editor->GetValue());
    } catch (const std::exception&) {
    }
    FFilling = false;
    Later();
}

} // namespace kiv
