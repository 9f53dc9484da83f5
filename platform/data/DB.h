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

// A data set, field or connection that cannot do what was asked: a database that does not open, SQL the
// database refuses, a field that is missing or of another type; the message names which.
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
// True for the whole-number types (small, word, auto-increment, large, byte...).
bool IsIntegerFieldType(TFieldType type);
bool IsFloatFieldType(TFieldType type);     // float, currency, BCD, single, extended
// True for dates, times, date-times and timestamps.
bool IsDateTimeFieldType(TFieldType type);
// True for short text: strings, fixed and wide characters, GUIDs.
bool IsStringFieldType(TFieldType type);
// True for long text: memos and character large objects.
bool IsMemoFieldType(TFieldType type);
bool IsBlobFieldType(TFieldType type);      // binary content, graphics included

// One stored value: null, integer, float (dates too), text, bytes or Boolean.
using TFieldValue = std::variant<std::monostate, int64_t, double, QString, QByteArray, bool>;
// The values of one record, one per field definition in their order.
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
    // The name of the column the field reads, matched with the field definitions
    // without regard to case when the data set opens.
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& value);
    // The type of the values; ftUnknown takes the definition's type on opening.
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }
    // The length of a text field in characters (0: not given); DisplayWidth
    // follows it.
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
    // The format of the value where the report shows the field.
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
    // True when the current record has no value for the field (and without an
    // open data set or a record).
    bool IsNull() const;
    // The value as text: null is empty, dates and times are ISO 8601 text,
    // Booleans True or False. The conversions below give 0 (false) for null and
    // raise EConvertError when the value has no such form.
    QString AsString() const;
    int32_t AsInteger() const;     // EConvertError beyond 32 bits
    // Floats rounded to the nearest, halves to even; text read as a decimal
    // integer; Booleans 1 or 0.
    int64_t AsLargeInt() const;
    double AsFloat() const;        // BCD and currency fields too
    // Numbers are true unless 0; text true, false, 1 or 0 in any case.
    bool AsBoolean() const;
    // Days since 30 December 1899; text read as ISO 8601.
    TDateTime AsDateTime() const;
    int64_t AsCurrency() const;    // scaled by 10000
    QByteArray AsBytes() const;    // blob content; text as UTF-8
    // Text for display: the value as text; "(Memo)", "(Blob)", "(Graphic)" for large objects.
    QString DisplayText() const;
    // The texts of AsString and DisplayText for a value of a field of the type.
    static QString ValueText(TFieldType type, const TFieldValue& value);
    // The display text of a value of a field of the type ("(Memo)" for memos...).
    static QString DisplayTextOf(TFieldType type, const TFieldValue& value);
    // A memo's text split into lines (CR LF, LF or CR).
    QStringList Lines() const;
    // Writes the blob or memo content (memo text as UTF-8).
    void SaveToStream(TStream& stream) const;

    // In a form file a field is written inside its data set.
    bool HasParent() const override { return true; }
    // The data set that holds the field in a form file; a form reader that puts
    // it into anything else raises EReadError.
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
    // The column's name, unique in the data set without regard to case.
    QString Name;
    // The type of the column's values.
    TFieldType DataType = ftUnknown;
    // The length of a text column in characters; 0 when not given.
    int Size = 0;
    int FieldNo = 0;  // 1-based
    // The data set whose definitions hold this one.
    TDataSet* DataSet = nullptr;
    // A field of this definition owned by Owner, in the data set's field list.
    TField* CreateField(TComponent* owner) const;
};

// The field definitions of a data set.
class TFieldDefs {
public:
    // The definitions of DataSet's fields, by position.
    explicit TFieldDefs(TDataSet* dataSet) : FDataSet(dataSet) {}
    // The number of definitions.
    int Count() const { return int(FItems.size()); }
    // The definition at a position (0-based); EListError outside the list.
    const TFieldDef& Items(int index) const;
    // The definition at a position, as Items gives it.
    const TFieldDef& operator[](int index) const { return Items(index); }
    // Raises EDatabaseError for a duplicate name.
    const TFieldDef& Add(const QString& name, TFieldType type, int size = 0);
    // Drops every definition; fields made beforehand stay.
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
    // The field at a position (0-based); EListError outside the list.
    TField* Fields(int index) const;
    // The field at a position, as Fields gives it.
    TField* operator[](int index) const { return Fields(index); }
    // The position of a field; -1 when it is not in the list.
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

// A data set's state: closed (dsInactive) or open for reading (dsBrowse).
enum class TDataSetState { dsInactive, dsBrowse };

// What data links are told of: opening or closing, a new position after
// First, a move to the next record, a changed record, a changed field list.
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
    // Opens the data set on its first record; raises what the source raises.
    void Open() { SetActive(true); }
    // Closes the data set and frees the fields it made; a closed one stays so.
    void Close() { SetActive(false); }
    // dsBrowse while open, dsInactive otherwise.
    TDataSetState State() const { return FActive ? TDataSetState::dsBrowse : TDataSetState::dsInactive; }

    // Moves to the first record (Next to the next; Eof is true past the
    // last, Bof at the first, IsEmpty without a current record).
    void First();
    // Moves to the next record; past the last one Eof is true and the last record
    // stays current. Raises EDatabaseError when closed.
    void Next();
    // True past the last record, and while empty or closed.
    bool Eof() const { return FEof; }
    // True on the first record, and while empty or closed.
    bool Bof() const { return FBof; }
    // True without a current record: closed, or no records.
    bool IsEmpty() const { return !FActive || FRecIndex < 0; }
    // Number of records; 0 when closed.
    int RecordCount();
    // Position of the current record (1-based); 0 without one.
    int RecNo() const { return FRecIndex + 1; }

    // The fields of the current record, by position and by name (FindField: null when none).
    TFields& Fields() { return FFields; }
    const TFields& Fields() const { return FFields; }
    // The number of fields: those made beforehand, else while open one per
    // field definition.
    int FieldCount() const { return FFields.Count(); }
    // The field of that name (case-insensitive); null when there is none.
    TField* FindField(const QString& name) const { return FFields.FindField(name); }
    // Raises EDatabaseError when the data set has no such field.
    TField* FieldByName(const QString& name) const;
    // Names of the fields, or of the field definitions while there are no fields.
    void GetFieldNames(QStringList& list);
    // The definitions of the source's columns; complete while open, or after
    // their Update.
    TFieldDefs& FieldDefs() { return FFieldDefs; }

    // While disabled, moves and changes are not told to the data links; the
    // first EnableControls that ends it tells them of a change once. Opening
    // and closing are always told.
    void DisableControls();
    // Ends one DisableControls; the last one tells the links of a change held back.
    void EnableControls();
    // True while a DisableControls waits for its EnableControls.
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
    // The number of records of the open source; RecordCount calls it only while
    // the data set is open.
    virtual int GetRecordCount() = 0;

    void Loaded() override;
    void BeforeDestruction() override;
    // Tells the data sources, and through them the data links, of an event;
    // moves and changes wait while controls are disabled.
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
    // While false the links see the data set as closed and are told of no moves.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Inactive while disabled or without an open data set.
    TDataSetState State() const;
    // The number of data links attached to the source.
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

    // The data source followed; setting it attaches the link (null detaches it)
    // and updates Active.
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* value);
    // The data source's data set; null without a data source.
    TDataSet* DataSet() const;
    // True while the data source is enabled and its data set open.
    bool Active() const { return FActive; }

protected:
    // Called when Active changes; does nothing here.
    virtual void ActiveChanged() {}
    // Called while active after First and after a change held back by
    // DisableControls; does nothing here.
    virtual void DataSetChanged() {}
    // Called while active after a move to the next record (Distance 1); calls
    // DataSetChanged here.
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    // Called while active when a record's values change (Field null: any field);
    // does nothing here.
    virtual void RecordChanged(TField* field) {}
    // Called while active when fields join or leave the data set; calls
    // DataSetChanged here.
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
    // The name of the field followed; setting it finds the field again.
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& value);
    // The field followed; null while inactive or without such a field.
    TField* Field() const { return FField; }
    // Called after the link became active or inactive.
    std::function<void()> OnActiveChange;
    // Called after a move, a change of the record or of the field list.
    std::function<void()> OnDataChange;

protected:
    // Finds the field again and calls OnActiveChange.
    void ActiveChanged() override;
    // Calls OnDataChange.
    void DataSetChanged() override;
    // Finds the field again and calls OnDataChange.
    void LayoutChanged() override;
    // Calls OnDataChange when Field is null or the one followed.
    void RecordChanged(TField* field) override;

private:
    void UpdateField();
    QString FFieldName;
    TField* FField = nullptr;
};

} // namespace kiv
