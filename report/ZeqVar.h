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

enum TZeqUpdateMode : uint8_t { umNeedUpdate, umUpdating, umNoUpdate };

enum TZeqVarId : uint8_t {
    vidAbstract,
    vidDBVar,
    vidExprVar,
    vidTotalVar,
    vidAutoDataVar,
    vidDateTimeVar,
    vidPageVar,
};

// Names of the enumerations as published properties and stored forms use them.
const TEnumInfo& ZeqDataTypesInfo();
const TEnumInfo& ZeqVarIdInfo();
const TEnumInfo& ZeqUpdateModeInfo();

// A field of type ftFMTBcd is a currency value, not a float, while this is
// set when the variable initializes. False at load.
extern bool zeqvarFmtBCDUseCurrency;

// The typed value kind that a field type is read into.
TZeqDataTypes GetKivDataType(TFieldType fieldType);

// The run's words for two problems of a report's data, for every program
// that finds them: "Variable V reads the field F, which data set D does not
// have", and "Total T adds up V, which reads F of data set D: text, not
// numbers" (Field and DataSet empty: "Total T adds up V: text, ...").
QString ZeqMissingFieldProblem(const QString& variable, const QString& field, const QString& dataSet);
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

    // Registries: items join when parented to the page and leave when they
    // go (a total variable also joins the page's total list). Remove may be
    // called from an item's destructor: it must not ask the item anything.
    virtual void InsertVar(TZeqVar* variable) = 0;
    virtual void RemoveVar(TZeqVar* variable) = 0;
    virtual void InsertLevel(TZeqLevel* level) = 0;
    virtual void RemoveLevel(TZeqLevel* level) = 0;
    virtual void InsertDataSourceGuide(TZeqDSGuide* guide) = 0;
    virtual void RemoveDataSourceGuide(TZeqDSGuide* guide) = 0;

    // The update levels in the page's order (their Level is their index).
    virtual int LevelCount() const = 0;
    virtual TZeqLevel* Levels(int index) const = 0;
    // Levels of the detail, report-header and page-header bands; null when
    // the page has no such band.
    virtual TZeqLevel* DetailLevel() const = 0;
    virtual TZeqLevel* HeadLevel() const = 0;
    virtual TZeqLevel* PageHeadLevel() const = 0;
    // The band whose update level Level is; null when no band holds it.
    virtual TComponent* BandOfLevel(const TZeqLevel* level) const
    {
        (void)level;
        return nullptr;
    }

    // Opens and closes the data sets of a run.
    virtual TKivDataSourceManager* DataSourceManager() = 0;

    // Design surface: a variable setting changed; the band manager's lists
    // need a refresh; the automatic variables need rebuilding later; the
    // page needs repainting.
    virtual void VarChanged() = 0;
    virtual void UpdatePageManager() = 0;
    virtual void PostUpdateVarlist() = 0;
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

    // The level's index in the page's level list (set by the page at the
    // start of every run).
    int Level() const { return FLevel; }
    void SetLevel(int value) { FLevel = value; }
    // The level of a header band: totals do not accumulate at it.
    bool IsHeader() const { return FIsHeader; }
    void SetIsHeader(bool value) { FIsHeader = value; }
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

using TGetDataEvent = TEvent<TZeqVar*>;

// The base of report variables: a value a label prints.
class TZeqVar : public TControl {
    KIV_PERSISTENT(TZeqVar)
public:
    // A variable owned by Owner; it joins a page when the page becomes its parent.
    explicit TZeqVar(TComponent* owner);
    ~TZeqVar() override;

    // True once its typed values are made, and while a run is in progress.
    bool Initialized() const { return FInitialized; }
    bool Running() const { return FRunning; }
    // A change to false initializes the variable again.
    void SetRunning(bool value);

    // The current typed value (DataLast: the last one; Data: the one labels print).
    TZeqData* DataNow() { return GetDataNow(); }
    TZeqData* DataLast() const { return FDataLast.get(); }
    TZeqData* Data() { return GetData(); }

    // The current value as text (the As... below: in the other types).
    QString AsString() { return GetAsString(); }
    int32_t AsInteger() { return GetAsInteger(); }
    int64_t AsLargeInt() { return Now().AsLargeInt(); }
    double AsFloat() { return GetAsFloat(); }
    TCurrency AsCurrency() { return GetAsCurrency(); }
    TDateTime AsDateTime() { return GetAsDateTime(); }
    bool AsBoolean() { return GetAsBoolean(); }
    TStream* AsStream() { return GetAsStream(); }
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
    // typed value. Reading brings a marked variable up to date.
    virtual QString GetAsString();
    virtual int32_t GetAsInteger();
    virtual double GetAsFloat();
    virtual TCurrency GetAsCurrency();
    virtual TDateTime GetAsDateTime();
    virtual bool GetAsBoolean();
    virtual TStream* GetAsStream();
    virtual TStringList* GetAsStrings();
    virtual void SetAsString(const QString& value);
    virtual void SetAsInteger(int32_t value);
    void SetAsLargeInt(int64_t value) { Now().SetAsLargeInt(value); }
    virtual void SetAsFloat(double value);
    virtual void SetAsCurrency(TCurrency value);
    virtual void SetAsDateTime(TDateTime value);
    virtual void SetAsBoolean(bool value);
    virtual void SetAsStream(TStream* value);
    virtual void SetAsStrings(const TStringList* value);
    virtual TZeqDataTypes GetDataType() const;
    // The current value, brought up to date when the variable is marked;
    // null before the first Initialize.
    virtual TZeqData* GetDataNow();
    virtual TZeqData* GetData();
    virtual bool GetActive() const;
    // Fetches or computes the current value (only from umNeedUpdate).
    virtual void UpdateData();
    // The current value becomes the last one.
    virtual void UpdateLast();
    // The last value becomes the current one again.
    virtual void ReverseUpdate();
    // (Re)creates the typed values for the variable's type.
    virtual void Initialize();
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
    bool Designing() const { return HasState(csDesigning); }
    // The current value, raising "Datatype is bad" when there is none.
    TZeqData& Now();
    // The message of a string-table error formatted with the variable's name.
    [[noreturn]] void RaiseVarError(int id) const;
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
    // The bound field's position, and its type.
    int FieldNo() const { return FFieldNo; }
    TFieldType FieldDataType() const { return GetFieldDataType(); }
    // The bound field's display text of the value the variable holds now.
    const QString& DisplayText() const;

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
    explicit TZeqExprVar(TComponent* owner);
    TZeqDataTypes StoredDataType() const { return FDataType; }
    void UpdateData() override;
    TGetDataEvent OnGetData;
};

// The date and time the run started.
class TZeqDateTimeVar : public TZeqVar {
    KIV_PERSISTENT(TZeqDateTimeVar)
public:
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
    // the level's Level; and the reset marks.
    const std::vector<std::unique_ptr<TZeqData>>& DataNowList() const { return FDataNowList; }
    const std::vector<std::unique_ptr<TZeqData>>& DataLastList() const { return FDataLastList; }
    const std::vector<bool>& ResetNowList() const { return FResetNowList; }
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
    TZeqData* GetLevelNow(int level, TZeqTotalType totalType);
    // The level's last accumulator with the figure chosen, not updated.
    TZeqData* GetLevelLast(int level, TZeqTotalType totalType);
    // True when the figure (any but the count) would add up text: values
    // of the variable were no numbers. The first time in a run this is a
    // problem of the run naming the first such value and where it came from.
    bool FigureOfText(TZeqTotalType totalType);

    TZeqDataTypes GetDataType() const override;
    TZeqData* GetDataNow() override;
    bool GetActive() const override;
    void UpdateData() override;
    void UpdateLast() override;
    void ReverseUpdate() override;
    void Initialize() override;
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
