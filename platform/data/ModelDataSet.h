#pragma once
// A data set over an application's item model (QAbstractItemModel): each row
// of the model is a record, read from the model when the data set moves to
// it; nothing is copied. The model stays the application's; the data set
// closes when it is destroyed.
#include "platform/data/DB.h"

#include <QAbstractItemModel>
#include <QPointer>


namespace kiv {

// A data set over the rows of an application's QAbstractItemModel.
class TModelDataSet : public TDataSet {
    KIV_PERSISTENT(TModelDataSet)
public:
    // A closed data set, owned by Owner.
    explicit TModelDataSet(TComponent* owner);
    ~TModelDataSet() override;

    // The model whose rows are the records (null: none).
    QAbstractItemModel* Model() const { return FModel; }
    // Changing it closes the data set.
    void SetModel(QAbstractItemModel* model);

    // A field over a column of the model, read in Role; without a type it
    // takes the type of the column's first value that is not null. Without
    // any columns added, every column of the model is a field, named by its
    // horizontal header. Changing them closes the data set.
    void AddColumn(const QString& fieldName, int column, TFieldType type = ftUnknown, int role = Qt::EditRole);
    // Every column of the model a field again.
    void ClearColumns();

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override {}
    bool GetRecord(int index, TRecordValues& values) override;
    int GetRecordCount() override;

private:
    struct TColumn {
        QString Name;
        int Column = 0;
        TFieldType Type = ftUnknown;
        int Role = Qt::EditRole;
    };
    std::vector<TColumn> Columns() const;
    void CheckModel();

    QPointer<QAbstractItemModel> FModel;
    QMetaObject::Connection FDestroyed;
    std::vector<TColumn> FColumns;
    std::vector<TColumn> FOpenColumns;
};

} // namespace kiv
