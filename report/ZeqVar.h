#pragma once
// Report variables: the values that printable controls print and groups
// break on, and the update levels they belong to. A variable holds its
// current and its previous value as typed values and brings them up to date
// lazily: a variable marked for update fetches or computes its value the
// first time it is read.
#include "platform/data/DB.h"
#include "platform/vcl/Controls.h"
#include "report/ZeqCalc.h"
#include "report/ZeqCast.h"
#include "report/ZeqData.h"

#include <QString>
#include <memory>
#include <vector>

namespace kiv {

class TZeqVar;
class TZeqLevel;
class TZeqDSGuide;
class TKivDataSourceManager;
class TFieldDataLink;
struct TEnumInfo;

// A variable's update state: marked to fetch its value when next read,
// fetching it now (a read then raises as a circular reference), or up to
// date.
enum TZeqUpdateMode : uint8_t { umNeedUpdate, umUpdating, umNoUpdate };

// The kind of a variable, as stored forms name it in ID.
enum TZeqVarId : uint8_t {
    vidAbstract,
    vidDBVar,
    vidExprVar,
    vidTotalVar,
    vidAutoDataVar,
    vidDateTimeVar,
    vidPageVar,
};

// The names of the value types (dtypeUnknown to dtypeCurrency) by which
// published properties and stored forms write them.
const TEnumInfo& ZeqDataTypesInfo();
// The names of the variable kinds (vidAbstract to vidPageVar) by which stored
// forms write a variable's ID.
const TEnumInfo& ZeqVarIdInfo();
// The names of the update modes (umNeedUpdate, umUpdating, umNoUpdate).
const TEnumInfo& ZeqUpdateModeInfo();

// A field of type ftFMTBcd is a currency value, not a float, while this is
// set when the variable initializes. False at load.
extern bool zeqvarFmtBCDUseCurrency;

// The typed value kind that a field type is read into.
TZeqDataTypes GetKivDataType(TFieldType fieldType);

// The run's words, for every program that finds it, for a variable whose
// field is missing: "Variable V reads the field F, which data set D does not
// have".
QString ZeqMissingFieldProblem(const QString& variable, const QString& field, const QString& dataSet);
// The run's words, for every program that finds it, for a total over text:
// "Total T adds up V, which reads F of data set D: text, not numbers"
// (DataSet empty: "Total T adds up V: text, not numbers").
QString ZeqTextTotalProblem(const QString& total, const QString& variable, const QString& field, const QString& dataSet);

// What variables, levels, data-source guides and the page setup ask of the
// report page they belong to. The page implements it; a control whose parent does not is
// not on a page.
class IZeqPage {
public:
    virtual ~IZeqPage() = default;
    // The page as the control that holds its items.
    virtual TWinControl* PageControl() = 0;
    // Group pages are the ones that are run; guides go only on them.
    virtual bool IsGroupPage() const = 0;

    // Registers a variable parented to the page; a total variable also
    // joins the page's total list.
    virtual void InsertVar(TZeqVar* variable) = 0;
    // Unregisters a variable that leaves the page (also from the total list).
    // Called from the variable's destructor too: it must not ask the variable
    // anything.
    virtual void RemoveVar(TZeqVar* variable) = 0;
    // Registers an update level parented to the page.
    virtual void InsertLevel(TZeqLevel* level) = 0;
    // Unregisters an update level that leaves the page. Called from the
    // level's destructor too: it must not ask the level anything.
    virtual void RemoveLevel(TZeqLevel* level) = 0;
    // Registers a data-source guide parented to the page.
    virtual void InsertDataSourceGuide(TZeqDSGuide* guide) = 0;
    // Unregisters a data-source guide that leaves the page. Called from the
    // guide's destructor too: it must not ask the guide anything.
    virtual void RemoveDataSourceGuide(TZeqDSGuide* guide) = 0;

    // The number of update levels in the page's list.
    virtual int LevelCount() const = 0;
    // The update level at Index (0 to LevelCount - 1) in the page's order;
    // a level's Level is its index here.
    virtual TZeqLevel* Levels(int index) const = 0;
    // The level of the detail band; null when the page has none.
    virtual TZeqLevel* DetailLevel() const = 0;
    // The level of the report-header band; null when the page has none.
    virtual TZeqLevel* HeadLevel() const = 0;
    // The level of the page-header band; null when the page has none.
    virtual TZeqLevel* PageHeadLevel() const = 0;
    // The band whose update level Level is; null when no band holds it.
    virtual TComponent* BandOfLevel(const TZeqLevel* level) const
    {
        (void)level;
        return nullptr;
    }

    // Opens and closes the data sets of a run.
    virtual TKivDataSourceManager* DataSourceManager() = 0;

    // Design surface: a variable's setting (type, level, variable) changed.
    virtual void VarChanged() = 0;
    // Design surface: the band manager's lists need a refresh (a name or a
    // band changed).
    virtual void UpdatePageManager() = 0;
    // Design surface: the automatic variables need rebuilding later (posted,
    // not done at once).
    virtual void PostUpdateVarlist() = 0;
    // Design surface: the page needs repainting.
    virtual void Redraw() = 0;
    // The page setup changed: the design surface is arranged and repainted.
    virtual void SetupChanged() = 0;
};

// The page a control is placed on, or null.
IZeqPage* ZeqPageOf(const TControl* control);

// An update level: bands and variables on it update together.
class TZeqLevel : public TControl {
    KIV_PERSISTENT(TZeqLevel)
public:
    // A level owned by Owner; it joins a page when the page becomes its parent.
    explicit TZeqLevel(TComponent* owner);
    ~TZeqLevel() override;

    // The level's index in the page's level list (set by the page at the start of every run).
    int Level() const { return FLevel; }
    void SetLevel(int value) { FLevel = value; }
    // The level of a header band: totals do not accumulate at it.
    bool IsHeader() const { return FIsHeader; }
    void SetIsHeader(bool value) { FIsHeader = value; }
    // The page the level is on (its parent as a page), or null.
    IZeqPage* Page() const { return GetPage(); }
    virtual IZeqPage* GetPage() const;

    // Only a page is taken (a silent abort for anything else); null leaves it.
    void SetParent(TWinControl* parent) override;
    void DefineProperties(TFiler& filer) override;
    // At design time a band's level goes only with its band (the band
    // manager frees both): a designer's deletion is refused naming the band.
    void ValidateDelete() override;

private:
    int FLevel = 0;
    bool FIsHeader = false;
};

// Asked for an expression variable's value: the handler writes it into the
// variable (SetAsString and the like).
using TGetDataEvent = TEvent<TZeqVar*>;

// The base of report variables: a value a label prints.
class TZeqVar : public TControl {
    KIV_PERSISTENT(TZeqVar)
public:
    // A variable owned by Owner; it joins a page when the page becomes its parent.
    explicit TZeqVar(TComponent* owner);
    ~TZeqVar() override;

    // True once its typed values are made (false again for a type that is
    // unknown).
    bool Initialized() const { return FInitialized; }
    // True while a run is in progress.
    bool Running() const { return FRunning; }
    // A change to false initializes the variable again.
    void SetRunning(bool value);

    // The current typed value, brought up to date when marked (GetDataNow).
    TZeqData* DataNow() { return GetDataNow(); }
    // The value before the last update (UpdateLast copies into it); null
    // before the first Initialize.
    TZeqData* DataLast() const { return FDataLast.get(); }
    // The value labels print (GetData).
    TZeqData* Data() { return GetData(); }

    // The current value as text (the As... below: in the other types). Each
    // brings a marked variable up to date and raises "Datatype is bad"
    // before the first Initialize.
    QString AsString() { return GetAsString(); }
    // The current value as a 32-bit integer.
    int32_t AsInteger() { return GetAsInteger(); }
    // The current value as a 64-bit integer.
    int64_t AsLargeInt() { return Now().AsLargeInt(); }
    // The current value as a double.
    double AsFloat() { return GetAsFloat(); }
    // The current value as currency.
    TCurrency AsCurrency() { return GetAsCurrency(); }
    // The current value as a date and time.
    TDateTime AsDateTime() { return GetAsDateTime(); }
    // The current value as true or false.
    bool AsBoolean() { return GetAsBoolean(); }
    // The current value as a stream (a blob's bytes, else its text); the
    // value keeps the stream and the next read replaces its content.
    TStream* AsStream() { return GetAsStream(); }
    // The current value as lines (a memo's lines, else one item); the value
    // keeps the list.
    TStringList* AsStrings() { return GetAsStrings(); }
    // The null mark of the current value (brought up to date first).
    bool IsNull();
    void SetIsNull(bool value);

    // The type of its values.
    TZeqDataTypes DataType() const { return GetDataType(); }
    void SetDataType(TZeqDataTypes value);
    // When its value is fetched: at once, or when first read after its level updates.
    TZeqUpdateMode UpdateMode() const { return FUpdateMode; }
    void SetUpdateMode(TZeqUpdateMode value) { FUpdateMode = value; }
    // False: the variable keeps its value when its level updates.
    bool Active() const { return GetActive(); }
    void SetActive(bool value) { FActive = value; }
    // True for a variable the designer made for a field.
    bool AutoVar() const { return FAutovar; }
    void SetAutoVar(bool value) { FAutovar = value; }
    // Its id among the page's variables.
    TZeqVarId Id() const { return FId; }
    void SetId(TZeqVarId value) { FId = value; }
    // The level whose update gives it its next value.
    TZeqLevel* UpdateLevel() const { return FUpdateLevel; }
    void SetUpdateLevel(TZeqLevel* value);
    // The page it belongs to (its parent).
    IZeqPage* Page() const { return FPageCast(Parent()); }

    // The conversions of the current value, read and written through the
    // typed value. Reading brings a marked variable up to date; without a
    // typed value (before Initialize) they raise "Datatype is bad".
    // The current value as text.
    virtual QString GetAsString();
    // The current value as a 32-bit integer.
    virtual int32_t GetAsInteger();
    // The current value as a double.
    virtual double GetAsFloat();
    // The current value as currency.
    virtual TCurrency GetAsCurrency();
    // The current value as a date and time.
    virtual TDateTime GetAsDateTime();
    // The current value as true or false.
    virtual bool GetAsBoolean();
    // The current value as a stream; the value keeps it.
    virtual TStream* GetAsStream();
    // The current value as lines; the value keeps the list.
    virtual TStringList* GetAsStrings();
    // Writes text into the current value as it is (inside an update, the
    // value being computed), converted to the variable's type.
    virtual void SetAsString(const QString& value);
    // Writes a 32-bit integer into the current value.
    virtual void SetAsInteger(int32_t value);
    // Writes a 64-bit integer into the current value.
    void SetAsLargeInt(int64_t value) { Now().SetAsLargeInt(value); }
    // Writes a double into the current value.
    virtual void SetAsFloat(double value);
    // Writes a currency amount into the current value.
    virtual void SetAsCurrency(TCurrency value);
    // Writes a date and time into the current value.
    virtual void SetAsDateTime(TDateTime value);
    // Writes true or false into the current value.
    virtual void SetAsBoolean(bool value);
    // Copies the stream's bytes into the current value.
    virtual void SetAsStream(TStream* value);
    // Copies the lines into the current value.
    virtual void SetAsStrings(const TStringList* value);
    // The type its typed values are made of: the stored DataType in the base.
    virtual TZeqDataTypes GetDataType() const;
    // The current value, brought up to date when the variable is marked;
    // null before the first Initialize.
    virtual TZeqData* GetDataNow();
    // The value labels print: the current value (GetDataNow).
    virtual TZeqData* GetData();
    // Active as set; a field variable is active while its data set is open,
    // a total while its variable is active.
    virtual bool GetActive() const;
    // Fetches or computes the current value (only from umNeedUpdate).
    virtual void UpdateData();
    // The current value becomes the last one.
    virtual void UpdateLast();
    // The last value becomes the current one again.
    virtual void ReverseUpdate();
    // (Re)creates the typed values for the variable's type.
    virtual void Initialize();
    // Resets the current value (brought up to date first) to its empty state.
    virtual void Reset();
    // From umNeedUpdate: the current value becomes a reset null value.
    virtual void ResetData();

    // A page registers the variable; null unregisters it; other parents are
    // taken without registration.
    void SetParent(TWinControl* parent) override;
    void SetName(const QString& newName) override;
    void Loaded() override;
    void DefineProperties(TFiler& filer) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // True while the variable is on a designed form.
    bool Designing() const { return HasState(csDesigning); }
    // The current value, raising "Datatype is bad" when there is none.
    TZeqData& Now();
    // The message of a string-table error formatted with the variable's name.
    [[noreturn]] void RaiseVarError(int id) const;
    // Tells the page (VarChanged) that a setting of the variable changed.
    void TellPageChanged();

    std::unique_ptr<TZeqData> FDataLast;
    std::unique_ptr<TZeqData> FDataNow;
    bool FAutovar = false;
    TZeqDataTypes FDataType = dtypeUnknown;
    TZeqUpdateMode FUpdateMode = umNoUpdate;
    TZeqLevel* FUpdateLevel = nullptr;
    TZeqVarId FId = vidAbstract;
    bool FActive = true;
    bool FInitialized = false;
    bool FRunning = false;
    TParentCast<IZeqPage> FPageCast;

    // The level a variable read without one takes on a group page.
    virtual TZeqLevel* DefaultLevel(IZeqPage& page) const;
};

// A field of a data set.
class TZeqDBVar : public TZeqVar {
    KIV_PERSISTENT(TZeqDBVar)
public:
    // A variable that reads a field of a data source's current record.
    explicit TZeqDBVar(TComponent* owner);
    ~TZeqDBVar() override;

    // The field it reads, by name (case-insensitive).
    const QString& DataField() const { return FDataField; }
    void SetDataField(const QString& value);
    // The data source whose data set holds the field.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    // The bound field while the variable is active and found it, else null.
    TField* Field() const;
    // The bound field's position in its data set; -1 without one.
    int FieldNo() const { return FFieldNo; }
    // The bound field's type (GetFieldDataType).
    TFieldType FieldDataType() const { return GetFieldDataType(); }
    // The bound field's display text of the value the variable holds now.
    const QString& DisplayText() const;

    // The kind the bound field's type is read into (GetKivDataType); a float
    // once an integer column gave a fraction; dtypeUnknown without a field.
    TZeqDataTypes GetDataType() const override;
    void UpdateData() override;
    void Initialize() override;
    // The bound field's type; without one, the type of the field definition
    // named DataField; else ftUnknown.
    virtual TFieldType GetFieldDataType() const;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeDestruction() override;

private:
    void ActiveChange();
    void StoreField(TField* field);
    // Stores Number, read from the field as Read, into V (exactly, when V
    // is a float and Read a decimal).
    static void StoreNumber(TZeqData& v, const TFieldValue& read, double number);
    // The values become floats (the last one kept): an integer column gave a
    // fraction.
    void Widen();
    int FFieldNo = -1;
    QString FDataField;
    std::unique_ptr<TFieldDataLink> FDataLink;
    // The display text is made from the value kept at the update when it is
    // first asked for: most variables never show it.
    mutable QString FDisplayText;
    mutable bool FDisplayTextMade = true;
    mutable TFieldValue FDisplayValue;
    TFieldType FDisplayType = ftUnknown;
    // A value that could not become the variable's kind was reported (once
    // until the next Initialize).
    bool FBadValueReported = false;
    // Values are floats although the field is typed as integer (until the
    // next Initialize).
    bool FWidened = false;
    // A field the data set lacks was reported (once a run).
    bool FMissingFieldReported = false;
};

// A value computed by the application's OnGetData handler.
class TZeqExprVar : public TZeqVar {
    KIV_PERSISTENT(TZeqExprVar)
public:
    // A variable computed by OnGetData; on a designed form it is inactive.
    explicit TZeqExprVar(TComponent* owner);
    // The type as set and stored in the form (the published DataType).
    TZeqDataTypes StoredDataType() const { return FDataType; }
    void UpdateData() override;
    TGetDataEvent OnGetData;
};

// The date and time the run started.
class TZeqDateTimeVar : public TZeqVar {
    KIV_PERSISTENT(TZeqDateTimeVar)
public:
    // A date-and-time variable holding the moment of its last Initialize.
    explicit TZeqDateTimeVar(TComponent* owner);
    void Initialize() override;

protected:
    // The report header's level.
    TZeqLevel* DefaultLevel(IZeqPage& page) const override;
};

// The page number: one more at every update.
class TZeqPageVar : public TZeqVar {
    KIV_PERSISTENT(TZeqPageVar)
public:
    // An integer variable that adds one at every update of its level (by
    // default the page header's).
    explicit TZeqPageVar(TComponent* owner);
    void UpdateData() override;

protected:
    // The page header's level.
    TZeqLevel* DefaultLevel(IZeqPage& page) const override;
};

// A total of another variable, kept separately for every level of the page.
// It is read only per level (Getlevel); reading it as a plain variable raises.
class TZeqTotalvar : public TZeqVar {
    KIV_PERSISTENT(TZeqTotalvar)
public:
    // A variable that adds up another variable's values, per page level.
    explicit TZeqTotalvar(TComponent* owner);
    ~TZeqTotalvar() override;

    // The variable whose values it adds up.
    TZeqVar* Variable() const { return FVariable; }
    void SetVariable(TZeqVar* value);
    // True: null values are not counted (averages and counts leave them out).
    bool IgnoreNulls() const { return FIgnoreNulls; }
    void SetIgnoreNulls(bool value) { FIgnoreNulls = value; }
    // True when it adds up in currency (exact), false in floating point.
    bool IsCurrency() const { return FIsCurrency; }

    // One accumulator (a TZeqCurrency or a TZeqFloat) per page level, index
    // the level's Level.
    const std::vector<std::unique_ptr<TZeqData>>& DataNowList() const { return FDataNowList; }
    // The accumulators as they stood at the last update, per level.
    const std::vector<std::unique_ptr<TZeqData>>& DataLastList() const { return FDataLastList; }
    // Per level: true when the accumulator is reset before its next value.
    const std::vector<bool>& ResetNowList() const { return FResetNowList; }
    // The reset marks as they stood at the last update, per level.
    const std::vector<bool>& ResetLastList() const { return FResetLastList; }

    // Per-level operations; a level outside the accumulators raises EListError.
    // Marks the level for reset before its next accumulation.
    void ResetLevel(int level);
    // Resets the level's accumulator now when it is marked, and clears the mark.
    void ResetMarkedLevel(int level);
    // Resets the level's accumulator at once.
    void ResetAtlevel(int level);
    // The level's current accumulator becomes its last one.
    void UpdateAtlevel(int level);
    // The level's current accumulator with the figure chosen (the total
    // brought up to date first when it is marked). A sum beyond the range of
    // its numbers (64-bit integers, currency, doubles), or an infinite
    // figure, raises EMathError naming the total.
    TZeqData* Getlevel(int level, TZeqTotalType totalType) { return GetLevelNow(level, totalType); }
    // The same as Getlevel.
    TZeqData* GetLevelNow(int level, TZeqTotalType totalType);
    // The level's last accumulator with the figure chosen, not updated.
    TZeqData* GetLevelLast(int level, TZeqTotalType totalType);
    // True when the figure (any but the count) would add up text: values
    // of the variable were no numbers. The first time in a run this is a
    // problem of the run naming the first such value and where it came from.
    bool FigureOfText(TZeqTotalType totalType);

    // Currency when its variable is of currency type (fixed at Initialize),
    // else float.
    TZeqDataTypes GetDataType() const override;
    // Raises "Invalid access to totalvar": a total is read per level
    // (Getlevel).
    TZeqData* GetDataNow() override;
    // True while it has a variable and that variable is active.
    bool GetActive() const override;
    void UpdateData() override;
    void UpdateLast() override;
    void ReverseUpdate() override;
    void Initialize() override;
    // Does nothing: a total is reset per level (ResetLevel, ResetAtlevel).
    void Reset() override;
    void ResetData() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void AddLevels();
    void DeleteLevels();
    void CheckLevel(int level) const;
    std::unique_ptr<TZeqData> NewAccumulator() const;
    void NoteText();
    void CheckFigure(TZeqData& figure, TZeqTotalType totalType) const;
    TZeqVar* FVariable = nullptr;
    // The first value of the run that was text (where from, its text,
    // whether it read as a number) and whether it was reported.
    bool FTextSeen = false;
    QString FTextField, FTextDataSet;
    QString FTextValue;
    int FTextRecord = 0;
    bool FTextIsNumber = false;
    bool FTextReported = false;
    std::vector<std::unique_ptr<TZeqData>> FDataNowList;
    std::vector<std::unique_ptr<TZeqData>> FDataLastList;
    std::vector<bool> FResetNowList;
    std::vector<bool> FResetLastList;
    bool FIgnoreNulls = false;
    mutable bool FIsCurrency = false;
};

} // namespace kiv
