/*
 * Presents the rows of a QAbstractItemModel as the records of a data set, each field reading one
 * model column under one item data role. When no columns have been added, every model column
 * becomes a field, named after its header and read with EditRole. A column without a type takes it
 * from the first valid non-null value in that column, or ftString. Opening copies the resolved
 * columns into FOpenColumns, which GetRecord reads while the row count comes live from the model.
 * Setting a model, changing the columns or destroying the model closes the data set.
 */
#include "platform/data/ModelDataSet.h"
#include "platform/data/VariantValues.h"
#include "platform/vcl/TypInfo.h"

#include <QAbstractItemModel>

namespace kiv {

const TClassInfo& TModelDataSet::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TModelDataSet>(QStringLiteral("TModelDataSet"), &TDataSet::StaticClassInfo()).Creatable();
    return info;
}

static const TClassRegistration registerModelDataSet(TModelDataSet::StaticClassInfo());

TModelDataSet::TModelDataSet(TComponent* owner) : TDataSet(owner) {}

// Drops the destroyed connection, so the model's later destruction does not call Close on this
// object.
TModelDataSet::~TModelDataSet() { QObject::disconnect(FDestroyed); }

void TModelDataSet::SetModel(QAbstractItemModel* model)
{
    if (model == FModel)
        return;
    // Closes before the swap so the open column snapshot never outlives its model, then drops the
    // connection to the previous model.
    Close();
    QObject::disconnect(FDestroyed);
    FModel = model;
    // A model that goes away closes the data set first.
    if (model)
        FDestroyed = QObject::connect(model, &QObject::destroyed, [this] { Close(); });
}

void TModelDataSet::AddColumn(const QString& fieldName, int column, TFieldType type, int role)
{
    Close();
    FColumns.push_back({fieldName, column, type, role});
}

void TModelDataSet::ClearColumns()
{
    Close();
    FColumns.clear();
}

void TModelDataSet::CheckModel()
{
    if (!FModel)
        throw EDatabaseError(QStringLiteral("Data set %1 has no model").arg(Name()));
}

std::vector<TModelDataSet::TColumn> TModelDataSet::Columns() const
{
    // Columns come from the explicitly added list when there is one; otherwise from the model,
    // where an empty header gives "Column1", "Column2" and so on (one-based).
    std::vector<TColumn> columns = FColumns;
    if (columns.empty())
        for (int c = 0; c < FModel->columnCount(); ++c) {
            QString name = FModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            columns.push_back({name.isEmpty() ? QStringLiteral("Column%1").arg(c + 1) : name, c, ftUnknown, Qt::EditRole});
        }
    const int rows = FModel->rowCount();
    for (TColumn& col : columns) {
        // A column outside the model's current column count throws, naming the field.
        if (col.Column < 0 || col.Column >= FModel->columnCount())
            throw EDatabaseError(QStringLiteral("Field %1 reads column %2, but the model has %3 columns")
                                     .arg(col.Name)
                                     .arg(col.Column)
                                     .arg(FModel->columnCount()));
        // Scans the rows only until the first valid, non-null value fixes the type.
        for (int r = 0; col.Type == ftUnknown && r < rows; ++r) {
            const QVariant v = FModel->index(r, col.Column).data(col.Role);
            if (v.isValid() && !v.isNull())
                col.Type = FieldTypeOfVariant(v.metaType());
        }
        if (col.Type == ftUnknown)
            col.Type = ftString;
    }
    return columns;
}

void TModelDataSet::InternalInitFieldDefs()
{
    CheckModel();
    FieldDefs().Clear();
    for (const TColumn& col : Columns())
        FieldDefs().Add(col.Name, col.Type);
}

void TModelDataSet::InternalOpen()
{
    CheckModel();
    FOpenColumns = Columns();
    FieldDefs().Clear();
    for (const TColumn& col : FOpenColumns)
        FieldDefs().Add(col.Name, col.Type);
}

bool TModelDataSet::GetRecord(int index, TRecordValues& values)
{
    // Without a model, or for an index outside the model's current row count, returns false.
    if (!FModel || index < 0 || index >= FModel->rowCount())
        return false;
    values.clear();
    values.reserve(FOpenColumns.size());
    for (const TColumn& col : FOpenColumns)
        values.push_back(FieldValueOfVariant(FModel->index(index, col.Column).data(col.Role), col.Type));
    return true;
}

int TModelDataSet::GetRecordCount() { return FModel ? FModel->rowCount() : 0; }

} // namespace kiv
