#pragma once
// Data access: data sets with typed fields and field definitions, data
// sources, and the data links through which controls and report variables
// follow a data set (open, close, moves).
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Classes.h"

#include <QByteArray>
#include <QHash>
#include "platform/rtl/DateTime.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

namespace kiv {

class EDatabaseError : public Exception { using Exception::Exception; };

// Days since 30 December 1899; the fraction is the time of day (for days
// before that date the fraction still counts forward from midnight).
// TDateTime: days since 30 December 1899 (platform/rtl/DateTime.h).

// Field types, in this order (code compares them: values after ftSingle are
// of no known kind).
enum TFieldType : int {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
    ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
    ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet,
    ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar,
    ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection, ftParams,
    ftStream, ftTimeStampOffset, ftObject, ftSingle
};

struct TEnumInfo;
// Text alignment of a control or a field's display (taLeftJustify,
// taRightJustify, taCenter: 0, 1, 2); the enumerators are declared with the
// standard controls.
enum class TAlignment : uint8_t;

// Name of a field type ("ftString"); empty for a value outside the enumeration.
QString FieldTypeName(TFieldType type);
// The names of all field types, as published properties use them.
const TEnumInfo& FieldTypeInfo();
bool IsIntegerFieldType(TFieldType type);
bool IsFloatFieldType(TFieldType type);     // float, currency, BCD, single, extended
bool IsDateTimeFieldType(TFieldType type);
bool IsStringFieldType(TFieldType type);
bool IsMemoFieldType(TFieldType type);
bool IsBlobFieldType(TFieldType type);      // binary content, graphics included

// One stored value: null, integer, float (dates too), text, bytes or Boolean.
using TFieldValue = std::variant<std::monostate, int64_t, double, QString, QByteArray, bool>;
using TRecordValues = std::vector<TFieldValue>;

// ISO 8601 text (date "yyyy-mm-dd", time "hh:mm[:ss[.fff]]", or both joined
// by 'T' or a blank, an optional trailing 'Z') to a date-time; false when the
// text is none of these.
bool TryIsoTextToDateTime(const QString& text, TDateTime& value);
// The reverse: the date, the time or both as the field type asks.
QString DateTimeToIsoText(TDateTime value, TFieldType type = ftDateTime);

class TDataSet;
class TDataSource;
class TDataLink;

// The file a data file name of a form's component means (a database, a CSV
// file): a relative name is read from the folder of the form's file
// (FormFileOf), or from the current folder when the form has none. An empty
// name stays empty.
QString ResolveDataFileName(const TComponent* component, const QString& name);

// A field of a data set's current record: its name, type and value.
class TField : public TComponent {
    KIV_PERSISTENT(TField)
public:
    // A field of no data set, owned by Owner; a data set makes its own fields.
    explicit TField(TComponent* owner);
    ~TField() override;

    // The data set whose field list holds the field.
    TDataSet* DataSet() const { return FDataSet; }
    // Joins the data set's field list (leaving the old one's).
    void SetDataSet(TDataSet* dataSet);
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& value);
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }
    int Size() const { return FSize; }
    void SetSize(int value) { FSize = value; }
    // The field name unless a label is set.
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& value) { FDisplayLabel = value; }
    // Characters the value is usually shown in; from type and size unless set.
    int DisplayWidth() const;
    void SetDisplayWidth(int value) { FDisplayWidth = value; }
    // Display settings a form may give the field.
    const QString& EditMask() const { return FEditMask; }
    void SetEditMask(const QString& value) { FEditMask = value; }
    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& value) { FDisplayFormat = value; }
    // Significant digits of a float value (15 unless set).
    int Precision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }
    // A float value is money: true for currency fields unless set.
    bool Currency() const { return FCurrencySet ? FCurrency : FDataType == ftCurrency; }
    void SetCurrency(bool value)
    {
        FCurrency = value;
        FCurrencySet = true;
    }
    // Numbers to the right, everything else to the left, unless set.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment value)
    {
        FAlignment = value;
        FAlignmentSet = true;
    }
    // Column of the data set's records that the field reads (1-based; 0 when not bound).
    int FieldNo() const { return FFieldNo; }
    // Position in the data set's field list; -1 without a data set.
    int Index() const;

    // The value of the current record; null without an open data set or a record.
    const TFieldValue& Value() const;
    bool IsNull() const;
    // Conversions; EConvertError when the value has no such form.
    QString AsString() const;
    int32_t AsInteger() const;     // EConvertError beyond 32 bits
    int64_t AsLargeInt() const;
    double AsFloat() const;        // BCD and currency fields too
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    int64_t AsCurrency() const;    // scaled by 10000
    QByteArray AsBytes() const;    // blob content; text as UTF-8
    // Text for display: the value as text; "(Memo)", "(Blob)", "(Graphic)" for large objects.
    QString DisplayText() const;
    // The texts of AsString and DisplayText for a value of a field of the type.
    static QString ValueText(TFieldType type, const TFieldValue& value);
    static QString DisplayTextOf(TFieldType type, const TFieldValue& value);
    // A memo's text split into lines (CR LF, LF or CR).
    QStringList Lines() const;
    // Writes the blob or memo content (memo text as UTF-8).
    void SaveToStream(TStream& stream) const;

    // In a form file a field is written inside its data set.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

protected:
    void BeforeDestruction() override;

private:
    friend class TDataSet;
    TDataSet* FDataSet = nullptr;
    QString FFieldName;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    QString FDisplayLabel;
    int FDisplayWidth = 0;
    int FFieldNo = 0;
    QString FEditMask;
    QString FDisplayFormat;
    int FPrecision = 15;
    bool FCurrency = false;
    bool FCurrencySet = false;
    TAlignment FAlignment{};
    bool FAlignmentSet = false;
};

// The definition of a field: name, type and size.
struct TFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int FieldNo = 0;  // 1-based
    TDataSet* DataSet = nullptr;
    // A field of this definition owned by Owner, in the data set's field list.
    TField* CreateField(TComponent* owner) const;
};

// The field definitions of a data set.
class TFieldDefs {
public:
    // The definitions of DataSet's fields, by position.
    explicit TFieldDefs(TDataSet* dataSet) : FDataSet(dataSet) {}
    // The number of definitions, and each by position.
    int Count() const { return int(FItems.size()); }
    const TFieldDef& Items(int index) const { return FItems.at(size_t(index)); }
    const TFieldDef& operator[](int index) const { return Items(index); }
    // Raises EDatabaseError for a duplicate name.
    const TFieldDef& Add(const QString& name, TFieldType type, int size = 0);
    void Clear()
    {
        FItems.clear();
        FIndex.clear();
    }
    int IndexOf(const QString& name) const;  // case-insensitive
    // Raises EDatabaseError when there is none of that name.
    const TFieldDef& Find(const QString& name) const;
    // Fetches the definitions from the data set's source without opening it.
    void Update();

private:
    TDataSet* FDataSet;
    std::vector<TFieldDef> FItems;
    QHash<QString, int> FIndex;  // case-folded name -> position
};

// The fields of a data set, by position and by name.
class TFields {
public:
    // The number of fields.
    int Count() const { return int(FItems.size()); }
    // The fields by position, and the position of a field.
    TField* operator[](int index) const { return FItems.at(size_t(index)); }
    TField* Fields(int index) const { return FItems.at(size_t(index)); }
    int IndexOf(const TField* field) const;
    TField* FindField(const QString& name) const;  // case-insensitive
    // Every field, in order.
    const std::vector<TField*>& List() const { return FItems; }

private:
    friend class TDataSet;
    friend class TField;
    std::vector<TField*> FItems;
    // Case-folded name -> first field of that name; built on demand, dropped
    // whenever the list or a field's name changes.
    mutable QHash<QString, TField*> FByName;
    mutable bool FByNameValid = false;
};

enum class TDataSetState { dsInactive, dsBrowse };

enum class TDataEvent { deActiveChange, deDataSetChange, deDataSetScroll, deRecordChange, deLayoutChange };

// A read-only data set. Its kinds provide the records: field definitions,
// opening and closing, and the record at a position.
class TDataSet : public TComponent {
    KIV_PERSISTENT(TDataSet)
public:
    // A closed data set, owned by Owner.
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;

    // True while open.
    bool Active() const { return FActive; }
    // While the data set is read from a form, the value is kept and applied in Loaded.
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FActive ? TDataSetState::dsBrowse : TDataSetState::dsInactive; }

    // Moves to the first record (Next to the next; Eof is true past the
    // last, Bof at the first, IsEmpty without a current record).
    void First();
    void Next();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return !FActive || FRecIndex < 0; }
    // Number of records; 0 when closed.
    int RecordCount();
    // Position of the current record (1-based); 0 without one.
    int RecNo() const { return FRecIndex + 1; }

    // The fields of the current record, by position and by name (FindField: null when none).
    TFields& Fields() { return FFields; }
    const TFields& Fields() const { return FFields; }
    int FieldCount() const { return FFields.Count(); }
    TField* FindField(const QString& name) const { return FFields.FindField(name); }
    // Raises EDatabaseError when the data set has no such field.
    TField* FieldByName(const QString& name) const;
    // Names of the fields, or of the field definitions while there are no fields.
    void GetFieldNames(QStringList& list);
    TFieldDefs& FieldDefs() { return FFieldDefs; }

    // While disabled, moves and changes are not told to the data links; the
    // first EnableControls that ends it tells them of a change once. Opening
    // and closing are always told.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Set while the records will be read from the first again (a report of
    // several passes): a kind whose first record is costly to reach again
    // keeps what it reads, so a later pass reads the kept records.
    bool KeepRecords() const { return FKeepRecords; }
    void SetKeepRecords(bool value) { FKeepRecords = value; }

    // Value of a column (0-based) of the current record.
    const TFieldValue& CurrentValue(int column) const;

    // Fields of the form being written go inside their data set.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

protected:
    // Fill FieldDefs from the source (a closed data set may open it for this).
    virtual void InternalInitFieldDefs() = 0;
    // Open the source; FieldDefs must be complete afterwards.
    virtual void InternalOpen() = 0;
    // Close the source; never raises.
    virtual void InternalClose() = 0;
    // The record at Index (0-based); false past the last one.
    virtual bool GetRecord(int index, TRecordValues& values) = 0;
    virtual int GetRecordCount() = 0;

    void Loaded() override;
    void BeforeDestruction() override;
    void DataEvent(TDataEvent event);


private:
    friend class TField;
    friend struct TFieldDef;
    friend class TFieldDefs;
    friend class TDataSource;
    void DoOpen();
    void DoClose();
    void BindFields();
    void GoTo(int index);
    void AddField(TField* field);
    void RemoveField(TField* field);

    TFields FFields;
    TFieldDefs FFieldDefs;
    std::vector<TDataSource*> FDataSources;
    std::vector<TField*> FDefaultFields;
    TRecordValues FCurrent;
    int FRecIndex = -1;
    bool FActive = false;
    bool FStreamedActive = false;
    bool FEof = true;
    bool FBof = true;
    int FDisableCount = 0;
    bool FChangePending = false;
    bool FKeepRecords = false;
};

// Connects a data set to the report's pages and variables that read it.
class TDataSource : public TComponent {
    KIV_PERSISTENT(TDataSource)
public:
    // A data source on no data set, owned by Owner.
    explicit TDataSource(TComponent* owner);
    ~TDataSource() override;

    // The data set it connects to the report.
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Inactive while disabled or without an open data set.
    TDataSetState State() const;
    int DataLinkCount() const { return int(FLinks.size()); }

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event);
    void UpdateLinks();

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    std::vector<TDataLink*> FLinks;
};

// Ties an object to a data source. Active is the real state: a data source,
// enabled, with a data set that is open; ActiveChanged runs on every real
// change of it and only then.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* value);
    TDataSet* DataSet() const;
    bool Active() const { return FActive; }

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    virtual void RecordChanged(TField* field) {}
    virtual void LayoutChanged() { DataSetChanged(); }

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event);
    void UpdateState();

    TDataSource* FDataSource = nullptr;
    bool FActive = false;
};

// A data link to one field by name; Field is found when the data set opens
// and dropped when it closes or its field list changes.
class TFieldDataLink : public TDataLink {
public:
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& value);
    TField* Field() const { return FField; }
    std::function<void()> OnActiveChange;
    std::function<void()> OnDataChange;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;

private:
    void UpdateField();
    QString FFieldName;
    TField* FField = nullptr;
};

} // namespace kiv
