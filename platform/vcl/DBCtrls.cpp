/*
 * Connects a memo to a data source through a field data link. The link's active-change and
 * data-change callbacks reload the lines, and both setters reload them as well. The memo asks to
 * be told when its source is freed, so Notification can drop the link then. BeforeDestruction
 * first clears the callbacks, then cancels that notice and detaches the source.
 */
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace kiv {

const TClassInfo& TDBMemo::StaticClassInfo()
{
    // DataField is stored as a string property and DataSource as a reference to a TDataSource, so
    // form files can keep both.
    static const TClassInfo info =
        TClassBuilder<TDBMemo>(QStringLiteral("TDBMemo"), &TControl::StaticClassInfo())
            .Creatable()
            .String(QStringLiteral("DataField"), &TDBMemo::DataField, &TDBMemo::SetDataField)
            .Reference(QStringLiteral("DataSource"), &TDataSource::StaticClassInfo, &TDBMemo::DataSource,
                       &TDBMemo::SetDataSource);
    return info;
}

static const TClassRegistration registerDBMemo(TDBMemo::StaticClassInfo());

TDBMemo::TDBMemo(TComponent* owner) : TControl(owner), FDataLink(std::make_unique<TFieldDataLink>())
{
    FDataLink->OnActiveChange = [this] { LoadMemo(); };
    FDataLink->OnDataChange = [this] { LoadMemo(); };
}

TDBMemo::~TDBMemo() = default;

void TDBMemo::BeforeDestruction()
{
    // The callbacks are cleared first, so detaching the source below cannot call back into this
    // memo.
    FDataLink->OnActiveChange = nullptr;
    FDataLink->OnDataChange = nullptr;
    if (FDataLink->DataSource())
        RemoveFreeNotification(FDataLink->DataSource());
    FDataLink->SetDataSource(nullptr);
    TControl::BeforeDestruction();
}

void TDBMemo::SetDataSource(TDataSource* value)
{
    // The same source again changes no notices and does not reload the lines.
    if (value == FDataLink->DataSource())
        return;
    if (FDataLink->DataSource())
        RemoveFreeNotification(FDataLink->DataSource());
    FDataLink->SetDataSource(value);
    if (value)
        FreeNotification(value);
    LoadMemo();
}

void TDBMemo::SetDataField(const QString& value)
{
    FDataLink->SetFieldName(value);
    LoadMemo();
}

void TDBMemo::LoadMemo()
{
    FLines.Clear();
    TField* f = FDataLink->Field();
    // No field, no data set or an empty data set leaves the lines cleared.
    if (!f || !f->DataSet() || f->DataSet()->IsEmpty())
        return;
    for (const QString& line : f->Lines())
        FLines.Add(line);
}

void TDBMemo::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FDataLink->DataSource())
        FDataLink->SetDataSource(nullptr);
}

} // namespace kiv
