#pragma once
// Data-aware controls: a memo that shows the lines of a memo field of the
// current record of its data source.
#include "platform/data/DB.h"
#include "platform/rtl/StringLists.h"
#include "platform/vcl/Controls.h"

#include <memory>

namespace kiv {

// A memo showing a field of a data source.
class TDBMemo : public TControl {
    KIV_PERSISTENT(TDBMemo)
public:
    // A memo without a data source; it reloads its lines whenever its data set opens or closes or its current
    // record changes.
    explicit TDBMemo(TComponent* owner);
    ~TDBMemo() override;

    // The data source whose current record the memo shows; null for none. Setting it reloads the lines; it is
    // cleared when the source is freed.
    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* value);
    // Name of the field shown; setting it reloads the lines.
    const QString& DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const QString& value);
    // The field shown, found by DataField in the open data set; null when there is none.
    TField* Field() const { return FDataLink->Field(); }

    // The lines shown; filled from the field while the data set is open.
    TStringList& Lines() { return FLines; }
    // Reads the field of the current record into Lines (empty without one).
    void LoadMemo();

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;

private:
    std::unique_ptr<TFieldDataLink> FDataLink;
    TStringList FLines;
};

} // namespace kiv
