/*
 * Report variables that feed values to a page, and the levels that mark when they update. Each
 * variable holds a current and a last value object, both rebuilt by Initialize from the data type.
 * Reads go through Now() and GetDataNow(), which run UpdateData only while the update mode is
 * umNeedUpdate, so a value is computed at most once per marking. UpdateLast copies the current
 * value into the last one, and ReverseUpdate copies it back. The subclasses differ in UpdateData:
 * the database variable reads a field through a data link, the expression variable fires
 * OnGetData, and the page variable counts. The total variable replaces the single value with one
 * accumulator pair per page level, which callers mark, reset and read by index.
 */
#include "report/ZeqVar.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringTable.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"
#include "report/KivDS.h"
#include "report/ZeqCurr.h"
#include "report/ZeqFloat.h"

#include <cmath>

namespace kiv {

// Read by GetKivDataType each time it is called: when true, ftFMTBcd fields become currency
// variables instead of float ones, so a change affects variables initialized after it.
bool zeqvarFmtBCDUseCurrency = false;

namespace {

// A string-table text with the variable's name in place of its %s.
QString VarMessage(int id, const QString& name)
{
    // An id without a text still yields a message: the fallback carries the id and a %s, so the
    // name is inserted below as well.
    QString text = LoadStr(id);
    if (text.isEmpty())
        text = QStringLiteral("Variable error %1: %s").arg(id);
    // Every occurrence of %s is replaced, not only the first.
    return text.replace(QLatin1String("%s"), name);
}

// Never returns null: dtypeUnknown, and any value the switch does not name, get a TZeqUnknown.
std::unique_ptr<TZeqData> NewData(TZeqDataTypes type)
{
    switch (type) {
    case dtypeString: return std::make_unique<TZeqString>();
    case dtypeFloat: return std::make_unique<TZeqFloat>();
    case dtypeInteger: return std::make_unique<TZeqInteger>();
    case dtypeBoolean: return std::make_unique<TZeqBoolean>();
    case dtypeDateTime: return std::make_unique<TZeqDateTime>();
    case dtypeBlob: return std::make_unique<TZeqBlob>();
    case dtypeMemo: return std::make_unique<TZeqMemo>();
    case dtypeGraphic: return std::make_unique<TZeqGraphic>();
    case dtypeCurrency: return std::make_unique<TZeqCurrency>();
    case dtypeUnknown: break;
    }
    return std::make_unique<TZeqUnknown>();
}

void SetTotalType(TZeqData* data, TZeqTotalType totalType)
{
    // Only float and currency values carry a total type, so callers may pass any value, and the
    // others are left as they are.
    if (auto f = dynamic_cast<TZeqFloat*>(data))
        f->SetTotalType(totalType);
    else if (auto c = dynamic_cast<TZeqCurrency*>(data))
        c->SetTotalType(totalType);
}

// A data set class of a database engine that reads null fields like others
// when its table type is 4.
bool ReadsNullsAsValues(TDataSet* ds)
{
    // The class name must match exactly, so a class derived from TTable under another name reads
    // as false; a missing property or a property without an ordinal getter also gives false.
    if (!ds || ds->ClassName() != QLatin1String("TTable"))
        return false;
    const TPropInfo* p = GetPropInfo(*ds, QStringLiteral("TableType"));
    return p && p->GetOrd && p->GetOrd(*ds) == 4;
}

} // namespace

const TEnumInfo& ZeqDataTypesInfo()
{
    // The names follow the order of TZeqDataTypes, because the DataType property maps names to
    // indices through this table.
    static const TEnumInfo info{
        QStringLiteral("TZeqDataTypes"),
        {QStringLiteral("dtypeUnknown"), QStringLiteral("dtypeString"), QStringLiteral("dtypeFloat"),
         QStringLiteral("dtypeInteger"), QStringLiteral("dtypeBoolean"), QStringLiteral("dtypeDateTime"),
         QStringLiteral("dtypeBlob"), QStringLiteral("dtypeMemo"), QStringLiteral("dtypeGraphic"),
         QStringLiteral("dtypeCurrency")}};
    return info;
}

const TEnumInfo& ZeqVarIdInfo()
{
    // The order must match TZeqVarId: DefineProperties turns the index of a streamed name straight
    // into the enum value, so reordering either side changes what stored reports read back.
    static const TEnumInfo info{
        QStringLiteral("TZeqVarId"),
        {QStringLiteral("vidAbstract"), QStringLiteral("vidDBVar"), QStringLiteral("vidExprVar"),
         QStringLiteral("vidTotalVar"), QStringLiteral("vidAutoDataVar"), QStringLiteral("vidDateTimeVar"),
         QStringLiteral("vidPageVar")}};
    return info;
}

const TEnumInfo& ZeqUpdateModeInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqUpdateMode"),
                                {QStringLiteral("umNeedUpdate"), QStringLiteral("umUpdating"),
                                 QStringLiteral("umNoUpdate")}};
    return info;
}

// Maps a database field type to the kind of value a variable keeps. For example, a wide memo
// counts as a string, an auto-increment counts as an integer, and ftFMTBcd depends on
// zeqvarFmtBCDUseCurrency. Binary, object and reference kinds all become blobs.
TZeqDataTypes GetKivDataType(TFieldType fieldType)
{
    switch (fieldType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
        return dtypeString;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
        return dtypeInteger;
    case ftBoolean:
        return dtypeBoolean;
    case ftFloat:
    case ftBCD:
    case ftSingle:
    case ftExtended:
        return dtypeFloat;
    case ftFMTBcd:
        return zeqvarFmtBCDUseCurrency ? dtypeCurrency : dtypeFloat;
    case ftCurrency:
        return dtypeCurrency;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
        return dtypeDateTime;
    case ftMemo:
        return dtypeMemo;
    case ftGraphic:
        return dtypeGraphic;
    case ftUnknown:
    case ftOraInterval:
    case ftTimeStampOffset:
        return dtypeUnknown;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
    case ftOraBlob:
    case ftOraClob:
    case ftVariant:
    case ftInterface:
    case ftIDispatch:
    case ftGuid:
    case ftConnection:
    case ftParams:
    case ftStream:
    case ftObject:
        return dtypeBlob;
    }
    return dtypeUnknown;  // values after ftSingle
}

IZeqPage* ZeqPageOf(const TControl* control)
{
    // Only the direct parent counts: a control nested deeper, or a parent that is not a page, has
    // no page.
    return control ? dynamic_cast<IZeqPage*>(control->Parent()) : nullptr;
}

// ---- TZeqLevel

const TClassInfo& TZeqLevel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqLevel>(QStringLiteral("TZeqLevel"), &TControl::StaticClassInfo()).Creatable();
    return info;
}

// Levels are markers, not drawn controls, so they start hidden.
TZeqLevel::TZeqLevel(TComponent* owner) : TControl(owner) { SetVisible(false); }

TZeqLevel::~TZeqLevel()
{
    // Reached without Free: leave the page's registry.
    if (!TornDown())
        if (IZeqPage* page = GetPage())
            page->RemoveLevel(this);
}

IZeqPage* TZeqLevel::GetPage() const { return ZeqPageOf(this); }

// Only at design time on a page: a level that a band uses as its update level cannot be deleted on
// its own, and the exception stops the deletion.
void TZeqLevel::ValidateDelete()
{
    IZeqPage* page = GetPage();
    if (!page || !HasState(csDesigning))
        return;
    if (TComponent* band = page->BandOfLevel(this))
        throw Exception(QStringLiteral("%1 is the update level of band %2: it is deleted with its band, in the band manager.")
                            .arg(Name(), band->Name()));
}

// A level may only sit directly on a page or have no parent. Any other parent aborts silently
// before anything changes.
void TZeqLevel::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    IZeqPage* newPage = dynamic_cast<IZeqPage*>(parent);
    if (parent && !newPage)
        Abort();
    // The old page is taken before reparenting, because GetPage reads the current parent; the
    // registries change only after the parent has.
    IZeqPage* oldPage = GetPage();
    TControl::SetParent(parent);
    if (oldPage)
        oldPage->RemoveLevel(this);
    if (newPage)
        newPage->InsertLevel(this);
}

void TZeqLevel::DefineProperties(TFiler& filer)
{
    TControl::DefineProperties(filer);
    // IsHeader is streamed as a defined property. TZeqTotalvar::UpdateData skips the accumulators
    // of levels marked as headers.
    filer.DefineProperty(
        QStringLiteral("IsHeader"), [this](TReader& r) { FIsHeader = r.ReadBoolean(); },
        [this](TWriter& w) { w.WriteBoolean(FIsHeader); }, FIsHeader);
}

// ---- TZeqVar

const TClassInfo& TZeqVar::StaticClassInfo()
{
    static const TClassInfo info = TClassBuilder<TZeqVar>(QStringLiteral("TZeqVar"), &TControl::StaticClassInfo());
    return info;
}

TZeqVar::TZeqVar(TComponent* owner) : TControl(owner) { SetVisible(false); }

TZeqVar::~TZeqVar()
{
    // Reached without Free: leave the page's registries.
    if (!TornDown())
        if (IZeqPage* page = Page())
            page->RemoveVar(this);
}

// Always throws, with the variable's name put into the string-table text.
void TZeqVar::RaiseVarError(int id) const { throw Exception(VarMessage(id, Name())); }

// Reading the value may first compute it through GetData. A variable that has no value object yet,
// because it was never initialized, throws instead of returning null.
TZeqData& TZeqVar::Now()
{
    TZeqData* d = GetData();
    if (!d)
        RaiseVarError(56414);
    return *d;
}

void TZeqVar::TellPageChanged()
{
    if (IZeqPage* page = Page())
        page->VarChanged();
}

void TZeqVar::SetRunning(bool value)
{
    // Turning running off initializes the variable again, which discards its values; turning it on
    // keeps them.
    if (value == FRunning)
        return;
    FRunning = value;
    if (!value)
        Initialize();
}

bool TZeqVar::IsNull() { return Now().IsNull(); }
void TZeqVar::SetIsNull(bool value) { Now().SetIsNull(value); }

void TZeqVar::SetDataType(TZeqDataTypes value)
{
    // Only the declared type changes here; the value objects keep their old kind until the next
    // Initialize. The page is told so that it can react.
    if (value == FDataType)
        return;
    FDataType = value;
    TellPageChanged();
}

void TZeqVar::SetUpdateLevel(TZeqLevel* value)
{
    if (value == FUpdateLevel)
        return;
    SetReference(FUpdateLevel, value);
    TellPageChanged();
}

QString TZeqVar::GetAsString() { return Now().AsString(); }
int32_t TZeqVar::GetAsInteger() { return Now().AsInteger(); }
double TZeqVar::GetAsFloat() { return Now().AsFloat(); }
TCurrency TZeqVar::GetAsCurrency() { return Now().AsCurrency(); }
TDateTime TZeqVar::GetAsDateTime() { return Now().AsDateTime(); }
bool TZeqVar::GetAsBoolean() { return Now().AsBoolean(); }
TStream* TZeqVar::GetAsStream() { return Now().AsStream(); }
TStringList* TZeqVar::GetAsStrings() { return Now().AsStrings(); }

// Setters write into the current value as it is: from inside an update the
// value being computed.
void TZeqVar::SetAsString(const QString& value) { Now().SetAsString(value); }
void TZeqVar::SetAsInteger(int32_t value) { Now().SetAsInteger(value); }
void TZeqVar::SetAsFloat(double value) { Now().SetAsFloat(value); }
void TZeqVar::SetAsCurrency(TCurrency value) { Now().SetAsCurrency(value); }
void TZeqVar::SetAsDateTime(TDateTime value) { Now().SetAsDateTime(value); }
void TZeqVar::SetAsBoolean(bool value) { Now().SetAsBoolean(value); }
void TZeqVar::SetAsStream(TStream* value) { Now().SetAsStream(value); }
void TZeqVar::SetAsStrings(const TStringList* value) { Now().SetAsStrings(value); }

TZeqDataTypes TZeqVar::GetDataType() const { return FDataType; }

TZeqData* TZeqVar::GetDataNow()
{
    // The lazy update point: a marked variable computes its value on the first read and clears the
    // mark, so later reads return the same value.
    if (FUpdateMode == umNeedUpdate)
        UpdateData();
    return FDataNow.get();
}

TZeqData* TZeqVar::GetData() { return GetDataNow(); }
bool TZeqVar::GetActive() const { return FActive; }

void TZeqVar::UpdateData()
{
    // The base variable has nothing to compute; it only ends the pending update, so the value
    // stays as it was set.
    if (FUpdateMode == umNeedUpdate)
        FUpdateMode = umNoUpdate;
}

void TZeqVar::UpdateLast()
{
    // Goes through GetDataNow, so a pending update runs before the copy. Before Initialize there
    // are no value objects and nothing happens.
    TZeqData* now = GetDataNow();
    if (now && FDataLast)
        FDataLast->SetData(now);
}

void TZeqVar::ReverseUpdate()
{
    // Rolls the current value back to the one saved by UpdateLast, again after any pending update
    // has run.
    TZeqData* now = GetDataNow();
    if (now && FDataLast)
        now->SetData(FDataLast.get());
}

void TZeqVar::Initialize()
{
    // Both values are rebuilt from GetDataType, which is virtual: a database variable derives the
    // type from its field, and a total derives it from its source. A type that resolves to
    // dtypeUnknown leaves FInitialized false, which lets a total's design-time update initialize
    // the variable again later.
    FDataNow.reset();
    FDataLast.reset();
    FInitialized = true;
    const TZeqDataTypes type = GetDataType();
    FDataNow = NewData(type);
    FDataLast = NewData(type);
    if (type == dtypeUnknown)
        FInitialized = false;
    // On the design surface a variable shows a live value.
    if (Designing() && !FRunning)
        FUpdateMode = umNeedUpdate;
}

void TZeqVar::Reset()
{
    // Unlike ResetData, this first computes a pending update and then clears the value.
    if (TZeqData* now = GetDataNow())
        now->Reset();
}

void TZeqVar::ResetData()
{
    // Runs only while an update is due. It clears the value and marks it null instead of computing
    // it, and the update counts as done.
    if (FUpdateMode != umNeedUpdate)
        return;
    FUpdateMode = umUpdating;
    if (FDataNow) {
        FDataNow->Reset();
        FDataNow->SetIsNull(true);
    }
    FUpdateMode = umNoUpdate;
}

void TZeqVar::SetParent(TWinControl* parent)
{
    // Unlike a level, a variable accepts any parent; it joins a page's registry only when the new
    // parent is a page.
    if (parent == Parent())
        return;
    IZeqPage* oldPage = Page();
    TControl::SetParent(parent);
    if (oldPage)
        oldPage->RemoveVar(this);
    if (IZeqPage* newPage = dynamic_cast<IZeqPage*>(parent))
        newPage->InsertVar(this);
}

void TZeqVar::SetName(const QString& newName)
{
    // The page manager is refreshed after every rename, so it lists the new name.
    TControl::SetName(newName);
    if (IZeqPage* page = Page())
        page->UpdatePageManager();
}

// Variables of the base kind default to the page's detail level; the date-time and page variables
// override this.
TZeqLevel* TZeqVar::DefaultLevel(IZeqPage& page) const { return page.DetailLevel(); }

void TZeqVar::Loaded()
{
    // A level that was streamed is kept. Otherwise, on a group page, the variable takes the
    // default level of its kind.
    TControl::Loaded();
    if (FUpdateLevel)
        return;
    IZeqPage* page = Page();
    if (page && page->IsGroupPage())
        if (TZeqLevel* level = DefaultLevel(*page))
            SetUpdateLevel(level);
}

void TZeqVar::DefineProperties(TFiler& filer)
{
    TControl::DefineProperties(filer);
    // AutoVar and ID are streamed as defined properties. ID is written as the enum's identifier
    // and read back by name.
    filer.DefineProperty(
        QStringLiteral("AutoVar"), [this](TReader& r) { FAutovar = r.ReadBoolean(); },
        [this](TWriter& w) { w.WriteBoolean(FAutovar); }, true);
    filer.DefineProperty(
        QStringLiteral("ID"),
        [this](TReader& r) {
            const QString ident = r.ReadIdent();
            const int index = ZeqVarIdInfo().IndexOf(ident);
            // An unknown identifier in the stream stops loading with an exception rather than
            // guessing a kind.
            if (index < 0)
                throw Exception(QStringLiteral("Cannot find ") + ident + QStringLiteral(" in TZeqVarId"));
            FId = TZeqVarId(index);
        },
        [this](TWriter& w) { w.WriteIdent(ZeqVarIdInfo().NameOf(FId)); }, true);
}

void TZeqVar::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    // Without this the variable would keep a pointer to a level that was destroyed.
    if (operation == TOperation::opRemove && component == FUpdateLevel)
        FUpdateLevel = nullptr;
}

// ---- TZeqDBVar

const TClassInfo& TZeqDBVar::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqDBVar>(QStringLiteral("TZeqDBVar"), &TZeqVar::StaticClassInfo())
            .Creatable()
            .String(QStringLiteral("DataField"), &TZeqDBVar::DataField, &TZeqDBVar::SetDataField)
            .Reference(QStringLiteral("DataSource"), &TDataSource::StaticClassInfo, &TZeqDBVar::DataSource,
                       &TZeqDBVar::SetDataSource)
            .Reference(QStringLiteral("UpdateLevel"), &TZeqLevel::StaticClassInfo, &TZeqDBVar::UpdateLevel,
                       &TZeqDBVar::SetUpdateLevel);
    return info;
}

// The data link is owned by the variable. It calls ActiveChange whenever its data set opens or
// closes.
TZeqDBVar::TZeqDBVar(TComponent* owner) : TZeqVar(owner), FDataLink(std::make_unique<TFieldDataLink>())
{
    FId = vidDBVar;
    FActive = false;
    FDataLink->OnActiveChange = [this] { ActiveChange(); };
}

// The callback is cleared so that the link's own teardown cannot call back into a variable that is
// being destroyed.
TZeqDBVar::~TZeqDBVar() { FDataLink->OnActiveChange = nullptr; }

void TZeqDBVar::BeforeDestruction()
{
    // Detaching here, before the variable is taken apart, stops the link from calling back or
    // holding on to the data source during destruction.
    FDataLink->OnActiveChange = nullptr;
    if (FDataLink->DataSource())
        RemoveFreeNotification(FDataLink->DataSource());
    FDataLink->SetDataSource(nullptr);
    TZeqVar::BeforeDestruction();
}

TDataSource* TZeqDBVar::DataSource() const { return FDataLink->DataSource(); }

void TZeqDBVar::SetDataSource(TDataSource* value)
{
    // The variable registers for the source's free notification, so that Notification can drop the
    // link when the source is destroyed first.
    TDataSource* old = FDataLink->DataSource();
    if (value == old)
        return;
    if (old)
        RemoveFreeNotification(old);
    if (value)
        FreeNotification(value);
    FDataLink->SetDataSource(value);
}

void TZeqDBVar::SetDataField(const QString& value)
{
    // The name is stored even when it is unchanged. The field is looked up again only by
    // Initialize, which sets FFieldNo.
    FDataField = value;
    FDataLink->SetFieldName(value);
}

// FFieldNo is -1 until Initialize finds the field in an active data set, so the link's field is
// ignored until then.
TField* TZeqDBVar::Field() const { return FFieldNo != -1 ? FDataLink->Field() : nullptr; }

// Falls back to the data set's field definitions when no field is bound, for example while the
// data set is closed. Any error there yields ftUnknown.
TFieldType TZeqDBVar::GetFieldDataType() const
{
    if (TField* f = Field())
        return f->DataType();
    try {
        TDataSource* src = DataSource();
        if (src && src->DataSet()) {
            TFieldDefs& defs = src->DataSet()->FieldDefs();
            const int i = defs.IndexOf(FDataField);
            if (i >= 0)
                return defs[i].DataType;
        }
    } catch (...) {
    }
    return ftUnknown;
}

TZeqDataTypes TZeqDBVar::GetDataType() const
{
    // The type follows the live field, so without one the variable is unknown and Initialize
    // creates TZeqUnknown values. Once Widen has run, the type is float whatever the column says.
    TField* f = Field();
    if (!f)
        return dtypeUnknown;
    return FWidened ? dtypeFloat : GetKivDataType(f->DataType());
}

void TZeqDBVar::Initialize()
{
    // Every flag is reset before the field is looked up, and the base Initialize runs last,
    // because it asks GetDataType, which depends on FFieldNo and FWidened. This also undoes an
    // earlier Widen.
    FActive = false;
    FBadValueReported = false;
    FWidened = false;
    FFieldNo = -1;
    TDataSource* src = DataSource();
    if (src && src->DataSet()) {
        TDataSet* ds = src->DataSet();
        IZeqPage* page = Page();
        TKivDataSourceManager* manager = page ? page->DataSourceManager() : nullptr;
        // Opening the data set tells the data link, which may initialize the
        // variable from inside this call; the outer call then does it again.
        if (FRunning && manager)
            FActive = manager->ActivateDataSource(src);
        else
            FActive = ds->Active();
        if (FActive) {
            TField* f = ds->FindField(FDataField);
            // The position of the field in the data set; -1 when the data set has no field of that
            // name.
            FFieldNo = f ? ds->Fields().IndexOf(f) : -1;
            // The run prints its unknown-type text for it; the user also learns why.
            if (!f && FRunning && !FDataField.isEmpty() && !FMissingFieldReported) {
                FMissingFieldReported = true;
                Application().HandleException(
                    std::make_exception_ptr(Exception(ZeqMissingFieldProblem(Name(), FDataField, ds->Name()))),
                    this);
            }
        }
    }
    // Outside a run the flag is cleared, so each new run reports a missing field once again.
    if (!FRunning)
        FMissingFieldReported = false;
    TZeqVar::Initialize();
}

void TZeqDBVar::ActiveChange()
{
    // The data link reports a real change: Active follows it. A link that
    // became active has its field now, so the variable initializes again.
    FActive = FDataLink->Active();
    if (FActive) {
        Initialize();
    } else {
        // A closed link drops the field index, so Field() returns null and later updates clear the
        // value.
        FFieldNo = -1;
        if (FDataNow)
            FDataNow->Reset();
    }
}

void TZeqDBVar::UpdateData()
{
    // Reads the field into the current value once per marking and always ends with the mode at
    // umNoUpdate, on the normal path and when an exception is rethrown.
    if (FUpdateMode != umNeedUpdate)
        return;
    FUpdateMode = umUpdating;
    try {
        TField* f = Field();
        // Without a value object there is nothing to fill.
        if (!FDataNow) {
        } else if (!f) {
            FDataNow->Reset();
        } else {
            try {
                // The raw value is kept for DisplayText, which formats it only when asked. A field
                // that cannot be read gets an empty display text.
                FDisplayType = f->DataType();
                FDisplayValue = f->Value();
                FDisplayTextMade = false;
            } catch (...) {
                FDisplayText.clear();
                FDisplayTextMade = true;
            }
            // A null field gives a null value, except for data sets that ReadsNullsAsValues
            // accepts, whose fields are stored like any other.
            if (f->IsNull() && !ReadsNullsAsValues(f->DataSet())) {
                FDataNow->Reset();
                FDataNow->SetIsNull(true);
            } else {
                // Each row's value stands alone: the value's own accumulator
                // would sum every row, and a currency sum could overflow for
                // values that are each in range.
                FDataNow->Reset();
                FDataNow->SetIsNull(false);
                try {
                    StoreField(f);
                } catch (const Exception& e) {
                    // Not a value of the column's kind: it prints as it was
                    // read and no figure takes it; the column is reported once.
                    FDataNow->Reset();
                    FDataNow->SetIsNull(true);
                    FDataNow->SetForeign(f->AsString());
                    // Reported once per Initialize, since Initialize clears FBadValueReported;
                    // later bad values in the same column are stored as foreign without a message.
                    if (!FBadValueReported) {
                        FBadValueReported = true;
                        Application().HandleException(
                            std::make_exception_ptr(Exception(
                                QStringLiteral("Column %1 holds a value that is not of its kind (%2); such values are "
                                               "left out")
                                    .arg(f->FieldName(), e.Message()))),
                            this);
                    }
                } catch (...) {
                    // Errors that are not Exception leave a null value and no message.
                    FDataNow->Reset();
                    FDataNow->SetIsNull(true);
                }
            }
        }
    } catch (...) {
        FUpdateMode = umNoUpdate;
        throw;
    }
    FUpdateMode = umNoUpdate;
}

void TZeqDBVar::Widen()
{
    // Turns an integer variable into a float one for good, until the next Initialize. For example,
    // a last value of 7 is carried over exactly as the whole number 7, and its null flag is kept.
    // The current value keeps only its null flag, because StoreField writes into it right after.
    if (FWidened)
        return;
    FWidened = true;
    auto now = std::make_unique<TZeqFloat>();
    auto last = std::make_unique<TZeqFloat>();
    if (FDataLast) {
        int64_t n = 0;
        if (FDataLast->GetAsWhole(n))
            last->SetAsLargeInt(n);
        else
            last->SetAsFloat(FDataLast->AsFloat());
        last->SetIsNull(FDataLast->IsNull());
    }
    now->SetIsNull(FDataNow && FDataNow->IsNull());
    FDataNow = std::move(now);
    FDataLast = std::move(last);
}

const QString& TZeqDBVar::DisplayText() const
{
    // Formatted once, on first use. The raw value is then dropped, so later calls return the
    // cached text; a formatting error leaves an empty text.
    if (!FDisplayTextMade) {
        FDisplayTextMade = true;
        try {
            FDisplayText = TField::DisplayTextOf(FDisplayType, FDisplayValue);
        } catch (...) {
            FDisplayText.clear();
        }
        FDisplayValue = TFieldValue();
    }
    return FDisplayText;
}

void TZeqDBVar::StoreField(TField* f)
{
    // v refers to the current value object. Any branch that replaces that object, as Widen does,
    // must write through FDataNow instead.
    TZeqData& v = *FDataNow;
    // The typed setters equal storing the value of the kind's own type, and
    // stay safe when the value's kind no longer suits the field.
    switch (f->DataType()) {
    case ftUnknown:
        v.Reset();
        return;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
        v.SetAsString(f->AsString());
        return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
        // A fraction in a column typed as integer (SQLite keeps what it is
        // given): the variable holds floats from now on.
        if (auto d = std::get_if<double>(&f->Value()); d && !(std::isfinite(*d) && *d == std::trunc(*d))) {
            const double fraction = *d;
            Widen();
            // Widen has replaced the object that v refers to, so the value is written through
            // FDataNow.
            StoreNumber(*FDataNow, f->Value(), fraction);
            return;
        }
        v.SetAsLargeInt(f->AsLargeInt());
        return;
    case ftBoolean:
        v.SetAsBoolean(f->AsBoolean());
        return;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftSingle:
    case ftExtended:
        StoreNumber(v, f->Value(), f->IsNull() ? 0.0 : f->AsFloat());
        return;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
        v.SetAsDateTime(f->IsNull() ? 0.0 : f->AsDateTime());
        return;
    // The memo reads the field through the same data source and field name, and its lines are
    // saved into the value's stream. It is freed on both the normal path and the error path.
    case ftMemo: {
        v.Reset();
        // A hidden data-aware memo reads the field's lines.
        auto memo = new TDBMemo(nullptr);
        try {
            memo->SetVisible(false);
            memo->SetDataSource(DataSource());
            memo->SetDataField(FDataField);
            memo->LoadMemo();
            memo->Lines().SaveToStream(*v.AsStream());
        } catch (...) {
            memo->Free();
            throw;
        }
        memo->Free();
        return;
    }
    case ftOraInterval:
    case ftTimeStampOffset:
        return;  // no kind holds these: the value keeps what it held
    default:
        break;
    }
    // Kinds that no case names end up here. Those beyond ftSingle are ignored; the rest, such as
    // blobs and graphics, are copied as raw bytes into the value's stream.
    if (int(f->DataType()) > int(ftSingle))
        return;
    v.Reset();
    f->SaveToStream(*v.AsStream());
}

void TZeqDBVar::StoreNumber(TZeqData& v, const TFieldValue& read, double number)
{
    // A decimal as the database wrote it (a numeric column's text) or a
    // double that is the nearest one to a short decimal is kept as that
    // decimal, so that its figures add up exactly.
    __int128 mantissa = 0;
    int scale = 0;
    bool exact = false;
    // Only float values can hold an exact decimal: text from the database goes through
    // ScaledFromText, and a double goes through ScaledFromDouble. Anything else, or a failed
    // conversion, stores the plain number.
    if (v.DataType() == dtypeFloat) {
        if (auto text = std::get_if<QString>(&read))
            exact = ScaledFromText(*text, mantissa, scale);
        else if (std::holds_alternative<double>(read))
            exact = ScaledFromDouble(number, mantissa, scale);
    }
    if (exact)
        static_cast<TZeqFloat&>(v).SetValueDecimal(mantissa, scale, number);
    else
        v.SetAsFloat(number);
}

void TZeqDBVar::Notification(TComponent* component, TOperation operation)
{
    TZeqVar::Notification(component, operation);
    // Drops the link when its data source is destroyed, so the link never points at a freed
    // source.
    if (operation == TOperation::opRemove && component && component == FDataLink->DataSource())
        FDataLink->SetDataSource(nullptr);
}

// ---- TZeqExprVar

const TClassInfo& TZeqExprVar::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqExprVar>(QStringLiteral("TZeqExprVar"), &TZeqVar::StaticClassInfo())
            .Creatable()
            .Enum(QStringLiteral("DataType"), ZeqDataTypesInfo(), &TZeqExprVar::StoredDataType,
                  &TZeqExprVar::SetDataType)
            .Event(QStringLiteral("OnGetData"), [](TZeqExprVar& v) -> TEventBase& { return v.OnGetData; })
            .Reference(QStringLiteral("UpdateLevel"), &TZeqLevel::StaticClassInfo, &TZeqExprVar::UpdateLevel,
                       &TZeqExprVar::SetUpdateLevel);
    return info;
}

TZeqExprVar::TZeqExprVar(TComponent* owner) : TZeqVar(owner)
{
    FId = vidExprVar;
    // Active at run time, inactive when created by an owner that is being designed.
    FActive = !(owner && owner->HasState(csDesigning));
}

void TZeqExprVar::UpdateData()
{
    // Reading the variable again from inside its own OnGetData, directly or through other
    // variables, finds the mode at umUpdating and throws instead of recursing.
    if (FUpdateMode == umUpdating)
        RaiseVarError(56413);
    if (FUpdateMode != umNeedUpdate)
        return;
    FUpdateMode = umUpdating;
    // A failed update ends like any other: the variable is no longer
    // updating, so later reads see its value instead of a circular reference.
    try {
        if (!FDataNow)
            RaiseVarError(56414);
        // Without a handler, the value keeps what it held. With one, the value is cleared first,
        // so the handler writes onto an empty value.
        if (OnGetData) {
            FDataNow->Reset();
            OnGetData(this);
        }
    } catch (...) {
        FUpdateMode = umNoUpdate;
        throw;
    }
    FUpdateMode = umNoUpdate;
}

// ---- TZeqDateTimeVar

const TClassInfo& TZeqDateTimeVar::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqDateTimeVar>(QStringLiteral("TZeqDateTimeVar"), &TZeqVar::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("UpdateLevel"), &TZeqLevel::StaticClassInfo, &TZeqDateTimeVar::UpdateLevel,
                       &TZeqDateTimeVar::SetUpdateLevel);
    return info;
}

TZeqDateTimeVar::TZeqDateTimeVar(TComponent* owner) : TZeqVar(owner)
{
    FId = vidDateTimeVar;
    FDataType = dtypeDateTime;
}

void TZeqDateTimeVar::Initialize()
{
    // The time is stamped into both values at Initialize. Since only the base UpdateData runs, the
    // variable keeps that time until the next Initialize. The free function is named with its
    // namespace because the member Now() hides it.
    TZeqVar::Initialize();
    FDataNow->SetAsDateTime(kiv::Now());
    FDataLast->SetData(FDataNow.get());
}

TZeqLevel* TZeqDateTimeVar::DefaultLevel(IZeqPage& page) const { return page.HeadLevel(); }

// ---- TZeqPageVar

const TClassInfo& TZeqPageVar::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqPageVar>(QStringLiteral("TZeqPageVar"), &TZeqVar::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("UpdateLevel"), &TZeqLevel::StaticClassInfo, &TZeqPageVar::UpdateLevel,
                       &TZeqPageVar::SetUpdateLevel);
    return info;
}

TZeqPageVar::TZeqPageVar(TComponent* owner) : TZeqVar(owner)
{
    FId = vidPageVar;
    // Fixed to integer, because UpdateData counts.
    FDataType = dtypeInteger;
}

void TZeqPageVar::UpdateData()
{
    // Each completed update adds one to the current value, starting from whatever Initialize left
    // in it.
    if (FUpdateMode != umNeedUpdate)
        return;
    FUpdateMode = umUpdating;
    try {
        if (FDataNow)
            FDataNow->SetAsInteger(FDataNow->AsInteger() + 1);
    } catch (...) {
        FUpdateMode = umNoUpdate;
        throw;
    }
    FUpdateMode = umNoUpdate;
}

TZeqLevel* TZeqPageVar::DefaultLevel(IZeqPage& page) const { return page.PageHeadLevel(); }

// ---- TZeqTotalvar

const TClassInfo& TZeqTotalvar::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TZeqTotalvar>(QStringLiteral("TZeqTotalvar"), &TZeqVar::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("Variable"), &TZeqVar::StaticClassInfo, &TZeqTotalvar::Variable,
                       &TZeqTotalvar::SetVariable)
            .Reference(QStringLiteral("UpdateLevel"), &TZeqLevel::StaticClassInfo, &TZeqTotalvar::UpdateLevel,
                       &TZeqTotalvar::SetUpdateLevel)
            .Bool(QStringLiteral("IgnoreNulls"), &TZeqTotalvar::IgnoreNulls, &TZeqTotalvar::SetIgnoreNulls, false);
    return info;
}

TZeqTotalvar::TZeqTotalvar(TComponent* owner) : TZeqVar(owner) { FId = vidTotalVar; }

TZeqTotalvar::~TZeqTotalvar() = default;

void TZeqTotalvar::SetVariable(TZeqVar* value)
{
    if (value == FVariable)
        return;
    // The page is told, since the total's type and accumulators depend on the variable it sums.
    SetReference(FVariable, value);
    TellPageChanged();
}

void TZeqTotalvar::Notification(TComponent* component, TOperation operation)
{
    TZeqVar::Notification(component, operation);
    // Goes through SetVariable, so the page also learns that the source is gone.
    if (operation == TOperation::opRemove && component && component == FVariable)
        SetVariable(nullptr);
}

TZeqDataTypes TZeqTotalvar::GetDataType() const
{
    // Until Initialize, the type follows the source variable's type at each call. Afterwards it
    // stays at the value last decided, here or in AddLevels.
    if (!FInitialized)
        FIsCurrency = FVariable && FVariable->DataType() == dtypeCurrency;
    return FIsCurrency ? dtypeCurrency : dtypeFloat;
}

// A total has no single value, so any read through Now(), such as IsNull or AsString, throws.
// Figures are read per level with GetLevelNow and GetLevelLast.
TZeqData* TZeqTotalvar::GetDataNow() { RaiseVarError(56415); }

// A total is active exactly when its source variable is.
bool TZeqTotalvar::GetActive() const { return FVariable && FVariable->Active(); }

std::unique_ptr<TZeqData> TZeqTotalvar::NewAccumulator() const
{
    if (FIsCurrency)
        return std::make_unique<TZeqCurrency>();
    return std::make_unique<TZeqFloat>();
}

void TZeqTotalvar::DeleteLevels()
{
    FDataNowList.clear();
    FDataLastList.clear();
    FResetNowList.clear();
    FResetLastList.clear();
}

// One accumulator pair and one pair of reset marks per page level, rebuilt on each Initialize. The
// currency decision is taken here first, so NewAccumulator makes all of them of the same kind.
void TZeqTotalvar::AddLevels()
{
    DeleteLevels();
    FIsCurrency = FVariable && FVariable->DataType() == dtypeCurrency;
    IZeqPage* page = Page();
    const int count = page ? page->LevelCount() : 0;
    for (int i = 0; i < count; ++i) {
        FDataNowList.push_back(NewAccumulator());
        FDataLastList.push_back(NewAccumulator());
        FResetNowList.push_back(false);
        FResetLastList.push_back(false);
    }
}

void TZeqTotalvar::Initialize()
{
    // The base Initialize is not called: the total keeps no single value pair, and its text record
    // starts empty for the run.
    FTextSeen = false;
    FTextField.clear();
    FTextDataSet.clear();
    FTextValue.clear();
    FTextRecord = 0;
    FTextIsNumber = false;
    FTextReported = false;
    AddLevels();
    for (auto& d : FDataNowList)
        d->Reset();
    for (auto& d : FDataLastList)
        d->Reset();
    if (Designing() && !FRunning)
        FUpdateMode = umNeedUpdate;
    FInitialized = true;
}

void TZeqTotalvar::CheckLevel(int level) const
{
    // Valid levels are 0 to count minus 1, where count is the number of levels the page had at the
    // last Initialize. Levels added to the page since then are out of range until the next
    // Initialize.
    if (level < 0 || size_t(level) >= FDataNowList.size())
        throw EListError(QStringLiteral("Level %1 is outside the %2 levels of totalvar: %3")
                             .arg(level)
                             .arg(FDataNowList.size())
                             .arg(Name()));
}

void TZeqTotalvar::NoteText()
{
    // The first value that is no number, else the first text at all.
    QString text;
    try {
        text = FVariable->GetAsString();
    } catch (...) {
    }
    double ignored = 0;
    const bool number = TryStrToFloat(text.trimmed(), ignored);
    // Keeps the first text seen, but a text that is not a number replaces a numeric one once. For
    // example, "12" followed by "abc" keeps "abc", and any later text is ignored.
    if (FTextSeen && (FTextIsNumber == number || number))
        return;
    FTextSeen = true;
    FTextIsNumber = number;
    FTextValue = text;
    auto* db = dynamic_cast<TZeqDBVar*>(FVariable);
    TField* field = db ? db->Field() : nullptr;
    // Field, data set and record are noted only for a database variable whose field belongs to a
    // data set; otherwise they stay empty or 0.
    FTextField = field && field->DataSet() ? field->FieldName() : QString();
    FTextDataSet = field && field->DataSet() ? field->DataSet()->Name() : QString();
    FTextRecord = field && field->DataSet() ? field->DataSet()->RecNo() : 0;
}

bool TZeqTotalvar::FigureOfText(TZeqTotalType totalType)
{
    // Tells whether text went into the figure. A count is never affected, since it does not depend
    // on the values.
    if (!FTextSeen || totalType == ttCount)
        return false;
    // The problem is reported once per Initialize and only during a run. The record number is
    // shown only when it is positive.
    if (!FTextReported && FRunning) {
        FTextReported = true;
        const QString where = FTextRecord > 0 ? QStringLiteral(" in record %1").arg(FTextRecord) : QString();
        Application().HandleException(
            std::make_exception_ptr(EConvertError(
                ZeqTextTotalProblem(Name(), FVariable ? FVariable->Name() : QString(), FTextField, FTextDataSet) +
                QStringLiteral(" (\"%1\"%2)").arg(FTextValue, where))),
            this);
    }
    return true;
}

void TZeqTotalvar::UpdateData()
{
    // Adds the source variable's current value to every level's accumulator once per marking.
    // Re-entry while updating throws, and the mode is always reset.
    if (FUpdateMode == umUpdating)
        RaiseVarError(56413);
    if (FUpdateMode != umNeedUpdate)
        return;
    FUpdateMode = umUpdating;
    try {
        double value = 0;
        TCurrency currency;
        // Whole numbers are summed as integers, exact in every digit.
        int64_t whole = 0;
        bool isWhole = false;
        // and decimals as decimals
        __int128 mantissa = 0;
        int scale = 0;
        bool isExact = false;
        bool isNull = false;
        // a value not of its column's kind is in no figure
        bool foreign = false;
        if (FVariable) {
            // At design time the source may not have been initialized yet, or its type may have
            // stayed unknown, so it is initialized here. An inactive source at design time adds
            // nothing but zero.
            if (Designing() && !FVariable->Initialized())
                FVariable->Initialize();
            if (!(Designing() && !FVariable->Active())) {
                isNull = FVariable->IsNull();
                const TZeqData* data = FVariable->GetData();
                foreign = data && data->IsForeign();
                switch (FVariable->DataType()) {
                case dtypeInteger:
                case dtypeFloat:
                case dtypeCurrency:
                    // A currency total always takes the currency path, so isWhole stays false for
                    // it. A float total prefers an exact whole number, then an exact decimal, and
                    // only then a double.
                    if (!FIsCurrency) {
                        TZeqData* data = FVariable->GetData();
                        isWhole = data && data->GetAsWhole(whole);
                        if (!isWhole && data && data->DataType() == dtypeFloat)
                            isExact = static_cast<TZeqFloat*>(data)->ExactValue(mantissa, scale);
                    }
                    if (!isWhole) {
                        value = FVariable->AsFloat();
                        if (FIsCurrency)
                            currency = FVariable->AsCurrency();
                    }
                    break;
                case dtypeBoolean:
                    value = FVariable->AsBoolean() ? 1.0 : 0.0;
                    break;
                case dtypeUnknown:
                    // a field the data lacks, reported as such: no text to blame
                    value = 0.0;
                    break;
                default:
                    value = 0.0;
                    // Text, dates, memos and similar values add zero. During a run the text is
                    // noted, so that FigureOfText can report it.
                    if (!isNull && FRunning)
                        NoteText();
                    break;
                }
            }
        }
        IZeqPage* page = Page();
        for (size_t i = 0; i < FDataNowList.size(); ++i) {
            // A reset marked since the last update is applied before this row is added, so that
            // level starts again with this row.
            if (FResetNowList[i]) {
                FDataNowList[i]->Reset();
                FResetNowList[i] = false;
            }
            // A level the page no longer has counts as no header.
            TZeqLevel* level = page && int(i) < page->LevelCount() ? page->Levels(int(i)) : nullptr;
            if (level && level->IsHeader())
                continue;
            // A foreign value is never added. A null is skipped only with IgnoreNulls; otherwise
            // it goes in with what was read for it.
            if (foreign || (isNull && FIgnoreNulls))
                continue;
            // the accumulators are made by NewAccumulator: currency or float
            // (a running sum never fails: only a printed figure can be out of range)
            TZeqData* sum = FDataNowList[i].get();
            if (sum->DataType() == dtypeCurrency)
                static_cast<TZeqCurrency*>(sum)->SetValueCurrency(currency);
            else if (isWhole)
                static_cast<TZeqFloat*>(sum)->SetValueWhole(whole);
            else if (isExact)
                static_cast<TZeqFloat*>(sum)->SetValueDecimal(mantissa, scale, value);
            else
                static_cast<TZeqFloat*>(sum)->SetValueFloat(value);
        }
    } catch (...) {
        FUpdateMode = umNoUpdate;
        throw;
    }
    FUpdateMode = umNoUpdate;
}

void TZeqTotalvar::CheckFigure(TZeqData& figure, TZeqTotalType totalType) const
{
    // A figure out of the range of its numbers would print "INF" or a
    // wrapped number: the run is told which total it is instead.
    const QString of = FVariable ? FVariable->Name() : QStringLiteral("its variable");
    const auto outOfRange = [&](const QString& kind) {
        // totalType indexes this table directly, so its order must follow TZeqTotalType.
        static const char* const names[] = {"sum", "count", "maximum", "minimum", "average", "value"};
        throw EMathError(QStringLiteral("Total %1: the %2 of %3 is beyond the range of %4")
                             .arg(Name(), QLatin1String(names[totalType]), of, kind));
    };
    // A count is never checked. Currency is checked only for sums, against the 64-bit range of its
    // wide sum. A whole float sum must fit 64 bits, and any other float figure must be finite.
    if (totalType == ttCount)
        return;
    if (figure.DataType() == dtypeCurrency) {
        const __int128 wide = static_cast<TZeqCurrency&>(figure).Calc().WideSum();
        if (totalType == ttSum && (wide > INT64_MAX || wide < INT64_MIN))
            outOfRange(QStringLiteral("currency values"));
        return;
    }
    auto& f = static_cast<TZeqFloat&>(figure);
    int64_t n = 0;
    if (f.Calc().IsWhole()) {
        if (totalType == ttSum && !f.Calc().WholeSum64(n))
            outOfRange(QStringLiteral("64-bit integers"));
        return;
    }
    if (!std::isfinite(f.GetValueFloat()))
        outOfRange(QStringLiteral("numbers"));
}

void TZeqTotalvar::ResetData()
{
    // Applies pending level resets without adding a row, and only while an update is due; the
    // update then counts as done.
    if (FUpdateMode != umNeedUpdate)
        return;
    for (size_t i = 0; i < FDataNowList.size(); ++i)
        if (FResetNowList[i]) {
            FDataNowList[i]->Reset();
            FResetNowList[i] = false;
        }
    FUpdateMode = umNoUpdate;
}

void TZeqTotalvar::UpdateLast()
{
    // The reset marks are copied too, so ReverseUpdate also brings back a reset that was pending
    // when the last values were saved.
    for (size_t i = 0; i < FDataNowList.size(); ++i) {
        FDataLastList[i]->SetData(FDataNowList[i].get());
        FResetLastList[i] = FResetNowList[i];
    }
}

void TZeqTotalvar::ReverseUpdate()
{
    for (size_t i = 0; i < FDataNowList.size(); ++i) {
        FDataNowList[i]->SetData(FDataLastList[i].get());
        FResetNowList[i] = FResetLastList[i];
    }
}

// A total is only reset by level, through the reset methods below, so the base Reset does nothing
// here.
void TZeqTotalvar::Reset() {}

void TZeqTotalvar::ResetLevel(int level)
{
    CheckLevel(level);
    // Only marks the level. The values stay readable until the next UpdateData, ResetData or
    // ResetMarkedLevel clears them.
    FResetNowList[size_t(level)] = true;
}

void TZeqTotalvar::ResetMarkedLevel(int level)
{
    CheckLevel(level);
    // Applies a pending mark at once; an unmarked level is left as it is.
    if (FResetNowList[size_t(level)]) {
        FDataNowList[size_t(level)]->Reset();
        FResetNowList[size_t(level)] = false;
    }
}

void TZeqTotalvar::ResetAtlevel(int level)
{
    CheckLevel(level);
    // Clears the level unconditionally and leaves its mark as it was.
    FDataNowList[size_t(level)]->Reset();
}

void TZeqTotalvar::UpdateAtlevel(int level)
{
    CheckLevel(level);
    // Saves one level's current figure as its last one; the reset mark is not copied.
    FDataLastList[size_t(level)]->SetData(FDataNowList[size_t(level)].get());
}

TZeqData* TZeqTotalvar::GetLevelNow(int level, TZeqTotalType totalType)
{
    // Checked before the update, and again before indexing, so an update that rebuilt the lists
    // cannot leave the index past their end.
    CheckLevel(level);
    if (FUpdateMode == umNeedUpdate)
        UpdateData();
    CheckLevel(level);
    TZeqData* d = FDataNowList[size_t(level)].get();
    // The total type is set on the accumulator itself, so the figure it reports depends on this
    // call. CheckFigure may then throw EMathError for a figure out of range.
    SetTotalType(d, totalType);
    CheckFigure(*d, totalType);
    return d;
}

TZeqData* TZeqTotalvar::GetLevelLast(int level, TZeqTotalType totalType)
{
    // No update runs and no range check is made, so the saved figure is returned as it was copied.
    CheckLevel(level);
    TZeqData* d = FDataLastList[size_t(level)].get();
    SetTotalType(d, totalType);
    return d;
}

// ---- Registration

static const TClassRegistration registerLevel(TZeqLevel::StaticClassInfo());
// Each registration is built during static initialization from the class's StaticClassInfo.
// TZeqVar has none, and its class info is not marked Creatable.
static const TClassRegistration registerDBVar(TZeqDBVar::StaticClassInfo());
static const TClassRegistration registerExprVar(TZeqExprVar::StaticClassInfo());
static const TClassRegistration registerDateTimeVar(TZeqDateTimeVar::StaticClassInfo());
static const TClassRegistration registerPageVar(TZeqPageVar::StaticClassInfo());
static const TClassRegistration registerTotalvar(TZeqTotalvar::StaticClassInfo());

QString ZeqMissingFieldProblem(const QString& variable, const QString& field, const QString& dataSet)
{
    return QStringLiteral("Variable %1 reads the field %2, which data set %3 does not have").arg(variable, field, dataSet);
}

QString ZeqTextTotalProblem(const QString& total, const QString& variable, const QString& field, const QString& dataSet)
{
    // Without a data set name, the message leaves out the field and data set part.
    const QString source = dataSet.isEmpty() ? QString()
                                             : QStringLiteral(", which reads %1 of data set %2").arg(field, dataSet);
    return QStringLiteral("Total %1 adds up %2%3: text, not numbers").arg(total, variable, source);
}

} // namespace kiv
