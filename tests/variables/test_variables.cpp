// Report variables: the field-type table, database variables over the
// in-memory and the SQLite data set, lazy updating, computed, page and
// date-time variables, totals per level, levels and their page.
#include "support/ReportTestSupport.h"

#include "platform/data/SQLiteDataSet.h"
#include "report/ZeqCurr.h"
#include "report/ZeqFloat.h"

#include <QDate>
#include <cmath>
#include <functional>

using namespace kiv;
using namespace kivtest;

namespace {

// Counts days from 30 December 1899 to the given date; 2000-01-01 gives 36526, the value the
// ftTimeStamp row expects.
double Days(int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// Copies the whole stream into a byte array of its size, rewinding first so the result does not
// depend on where the stream was left.
QByteArray Bytes(TStream* s)
{
    QByteArray b(int(s->Size()), '\0');
    s->SetPosition(0);
    s->Read(b.data(), int(b.size()));
    return b;
}

// A data set of one field and records given as text (empty text: null).
Owned<TMemDataSet> OneField(TFieldType type, const QStringList& values)
{
    // The data set is left closed, with one field named v; only a null QString gives a null value,
    // while an empty but non-null text goes to FieldValueFromText like any other.
    Owned<TMemDataSet> ds(new TMemDataSet(nullptr));
    ds->FieldDefs().Add(QStringLiteral("v"), type);
    for (const QString& v : values)
        ds->AppendRecord({v.isNull() ? TFieldValue() : FieldValueFromText(v, type)});
    return ds;
}

// A database variable on field "v" of a data set, not on a page.
struct TBound {
    // The source and the variable have no owner, so the destructor frees them; the data set is not
    // owned by this struct.
    explicit TBound(TDataSet* ds)
    {
        Source = new TDataSource(nullptr);
        Source->SetDataSet(ds);
        Var = new TZeqDBVar(nullptr);
        Var->SetName(QStringLiteral("V"));
        Var->SetDataField(QStringLiteral("v"));
        Var->SetDataSource(Source);
    }
    ~TBound()
    {
        Var->Free();
        Source->Free();
    }
    // The variable's value for the current record.
    TZeqData* Read()
    {
        // Marking the variable as needing an update makes DataNow read the current record again
        // instead of returning the value it already holds.
        Var->SetUpdateMode(umNeedUpdate);
        return Var->DataNow();
    }
    TDataSource* Source;
    TZeqDBVar* Var;
};

} // namespace

TEST(FieldTypeTable, EveryFieldTypeHasItsValueKind)
{
    const struct {
        std::vector<TFieldType> Types;
        TZeqDataTypes Kind;
    } rows[] = {
        {{ftString, ftFixedChar, ftWideString, ftFixedWideChar, ftWideMemo}, dtypeString},
        {{ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint, ftLongWord, ftShortint, ftByte}, dtypeInteger},
        {{ftBoolean}, dtypeBoolean},
        // Single and extended floats are floats like the others.
        {{ftFloat, ftBCD, ftSingle, ftExtended}, dtypeFloat},
        {{ftCurrency}, dtypeCurrency},
        {{ftDate, ftTime, ftDateTime, ftTimeStamp, ftOraTimeStamp}, dtypeDateTime},
        {{ftMemo}, dtypeMemo},
        {{ftGraphic}, dtypeGraphic},
        {{ftUnknown, ftOraInterval, ftTimeStampOffset, TFieldType(ftSingle + 1), TFieldType(200)}, dtypeUnknown},
        {{ftBytes, ftVarBytes, ftBlob, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftADT, ftArray,
          ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftConnection,
          ftParams, ftStream, ftObject},
         dtypeBlob},
    };
    // Counts the listed types numbered at most ftSingle; ftSingle + 1 and 200 lie beyond it and
    // are not counted.
    int covered = 0;
    for (const auto& row : rows)
        for (TFieldType t : row.Types) {
            EXPECT_EQ(GetKivDataType(t), row.Kind) << FieldTypeName(t).toStdString() << " (" << int(t) << ")";
            covered += int(t) <= ftSingle;
        }
    EXPECT_EQ(covered, ftSingle);  // every field type but ftFMTBcd is in a row

    // The switch is global, so it must be off on entry and is set back to false for later tests.
    ASSERT_FALSE(zeqvarFmtBCDUseCurrency);
    EXPECT_EQ(GetKivDataType(ftFMTBcd), dtypeFloat);
    zeqvarFmtBCDUseCurrency = true;
    EXPECT_EQ(GetKivDataType(ftFMTBcd), dtypeCurrency);
    zeqvarFmtBCDUseCurrency = false;
}

TEST(DBVar, StoresEveryFieldKindRowByRow)
{
    const struct {
        TFieldType Type;
        const char* Text;
        TZeqDataTypes Kind;
        // Check reads the value through the accessor its kind calls for and compares it with the
        // text of the row.
        std::function<void(TZeqData&)> Check;
    } rows[] = {
        {ftString, "abc", dtypeString, [](TZeqData& d) { EXPECT_EQ(d.AsString(), "abc"); }},
        {ftFixedChar, "xy", dtypeString, [](TZeqData& d) { EXPECT_EQ(d.AsString(), "xy"); }},
        {ftWideString, "w", dtypeString, [](TZeqData& d) { EXPECT_EQ(d.AsString(), "w"); }},
        {ftFixedWideChar, "fw", dtypeString, [](TZeqData& d) { EXPECT_EQ(d.AsString(), "fw"); }},
        {ftWideMemo, "wm", dtypeString, [](TZeqData& d) { EXPECT_EQ(d.AsString(), "wm"); }},
        {ftSmallint, "-12", dtypeInteger, [](TZeqData& d) { EXPECT_EQ(d.AsInteger(), -12); }},
        {ftInteger, "70000", dtypeInteger, [](TZeqData& d) { EXPECT_EQ(d.AsInteger(), 70000); }},
        {ftWord, "65535", dtypeInteger, [](TZeqData& d) { EXPECT_EQ(d.AsInteger(), 65535); }},
        {ftAutoInc, "7", dtypeInteger, [](TZeqData& d) { EXPECT_EQ(d.AsInteger(), 7); }},
        {ftLargeint, "123", dtypeInteger, [](TZeqData& d) { EXPECT_EQ(d.AsInteger(), 123); }},
        // Beyond 32 bits: kept exact as a 64-bit value, never cut to 0.
        {ftLargeint, "9007199254740993", dtypeInteger,
         [](TZeqData& d) {
             // 9007199254740993 is above 2 to the power 53, so a value passed through a double
             // would lose its last digit.
             EXPECT_EQ(d.AsLargeInt(), 9007199254740993LL);
             // A value that does not fit AsInteger raises EConvertError rather than being cut.
             EXPECT_THROW(d.AsInteger(), EConvertError);
         }},
        {ftLongWord, "4000000000", dtypeInteger, [](TZeqData& d) { EXPECT_EQ(d.AsLargeInt(), 4000000000LL); }},
        {ftShortint, "-5", dtypeInteger, [](TZeqData& d) { EXPECT_EQ(d.AsInteger(), -5); }},
        {ftByte, "200", dtypeInteger, [](TZeqData& d) { EXPECT_EQ(d.AsInteger(), 200); }},
        {ftBoolean, "true", dtypeBoolean, [](TZeqData& d) { EXPECT_TRUE(d.AsBoolean()); }},
        {ftFloat, "2.5", dtypeFloat, [](TZeqData& d) { EXPECT_DOUBLE_EQ(d.AsFloat(), 2.5); }},
        {ftBCD, "12.5", dtypeFloat, [](TZeqData& d) { EXPECT_DOUBLE_EQ(d.AsFloat(), 12.5); }},
        {ftFMTBcd, "1.25", dtypeFloat, [](TZeqData& d) { EXPECT_DOUBLE_EQ(d.AsFloat(), 1.25); }},
        {ftSingle, "0.5", dtypeFloat, [](TZeqData& d) { EXPECT_DOUBLE_EQ(d.AsFloat(), 0.5); }},
        {ftExtended, "0.75", dtypeFloat, [](TZeqData& d) { EXPECT_DOUBLE_EQ(d.AsFloat(), 0.75); }},
        {ftCurrency, "1234.5678", dtypeCurrency,
         [](TZeqData& d) { EXPECT_EQ(d.AsCurrency().Raw, 12345678); }},
        {ftDate, "2024-02-29", dtypeDateTime, [](TZeqData& d) { EXPECT_DOUBLE_EQ(d.AsDateTime(), Days(2024, 2, 29)); }},
        {ftTime, "06:00", dtypeDateTime, [](TZeqData& d) { EXPECT_DOUBLE_EQ(d.AsDateTime(), 0.25); }},
        {ftDateTime, "2024-03-01 12:00", dtypeDateTime,
         [](TZeqData& d) { EXPECT_DOUBLE_EQ(d.AsDateTime(), Days(2024, 3, 1) + 0.5); }},
        {ftTimeStamp, "2000-01-01", dtypeDateTime, [](TZeqData& d) { EXPECT_DOUBLE_EQ(d.AsDateTime(), 36526); }},
        {ftOraTimeStamp, "2000-01-02", dtypeDateTime, [](TZeqData& d) { EXPECT_DOUBLE_EQ(d.AsDateTime(), 36527); }},
        {ftMemo, "first\r\nsecond", dtypeMemo,
         [](TZeqData& d) { EXPECT_EQ(d.AsStrings()->Items(), (QStringList{"first", "second"})); }},
        {ftGraphic, "89504E47", dtypeGraphic,
         [](TZeqData& d) { EXPECT_EQ(Bytes(d.AsStream()), QByteArray::fromHex("89504E47")); }},
        {ftBlob, "00FF10", dtypeBlob, [](TZeqData& d) { EXPECT_EQ(Bytes(d.AsStream()), QByteArray::fromHex("00FF10")); }},
        {ftVarBytes, "0102", dtypeBlob, [](TZeqData& d) { EXPECT_EQ(Bytes(d.AsStream()), QByteArray::fromHex("0102")); }},
    };
    // Each row gets a fresh one-record set, a bound variable, an open and an Initialize, and must
    // then be active, of the row's kind and with the field's own type.
    for (const auto& row : rows) {
        SCOPED_TRACE(FieldTypeName(row.Type).toStdString() + " " + row.Text);
        auto ds = OneField(row.Type, {QString::fromUtf8(row.Text)});
        TBound b(ds.get());
        ds->Open();
        b.Var->Initialize();
        EXPECT_TRUE(b.Var->Active());
        EXPECT_EQ(b.Var->DataType(), row.Kind);
        EXPECT_EQ(b.Var->FieldDataType(), row.Type);
        ASSERT_TRUE(b.Var->Initialized());
        TZeqData* d = b.Read();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->DataType(), row.Kind);
        EXPECT_FALSE(d->IsNull());
        row.Check(*d);
    }
}

TEST(DBVar, NullFieldsGiveResetNullValues)
{
    const TFieldType types[] = {ftString, ftInteger, ftFloat, ftCurrency, ftDate, ftBoolean, ftMemo, ftBlob};
    for (TFieldType t : types) {
        SCOPED_TRACE(FieldTypeName(t).toStdString());
        // Each type gets a non-null sample for the first record, so only the second record is
        // null.
        const char* text = t == ftBlob ? "AB" : t == ftBoolean ? "true" : t == ftDate ? "2024-01-01" : "1";
        auto ds = OneField(t, {QString::fromLatin1(text), QString()});
        TBound b(ds.get());
        ds->Open();
        b.Var->Initialize();
        EXPECT_FALSE(b.Read()->IsNull());
        // After Next, Read marks the variable again, so its value follows the null second record
        // instead of keeping the first.
        ds->Next();
        TZeqData* d = b.Read();
        EXPECT_TRUE(d->IsNull());
        EXPECT_TRUE(b.Var->IsNull());
        // Null values of these kinds, the string kind among them, read as 0.0.
        if (t == ftString || t == ftInteger || t == ftFloat || t == ftCurrency) {
            EXPECT_DOUBLE_EQ(d->AsFloat(), 0.0);
        }
        // Printed through a format that suppresses nulls, it is empty.
        TZeqFormat format;
        format.SetSuppressNulls(true);
        if (t != ftBlob) {
            EXPECT_EQ(format.FormatAsString(*d), QString());
        }
    }
}

TEST(DBVar, FMTBcdIsCurrencyOnlyWhileTheSwitchIsOnAtInitialize)
{
    auto ds = OneField(ftFMTBcd, {QStringLiteral("2.5")});
    TBound b(ds.get());
    ds->Open();
    b.Var->Initialize();
    EXPECT_EQ(b.Var->DataNow()->DataType(), dtypeFloat);
    zeqvarFmtBCDUseCurrency = true;
    // Initialize is run again with the switch on; turning the switch off afterwards does not
    // change the kind, which was fixed by that Initialize.
    b.Var->Initialize();
    zeqvarFmtBCDUseCurrency = false;
    EXPECT_EQ(b.Var->DataNow()->DataType(), dtypeCurrency);
    // Currency keeps a raw value scaled by 10000: 2.5 gives 25000.
    EXPECT_EQ(b.Read()->AsCurrency().Raw, 25000);
}

TEST(DBVar, WithoutABoundFieldItIsInactiveAndUnknown)
{
    auto ds = OneField(ftInteger, {QStringLiteral("1")});
    TBound b(ds.get());
    b.Var->Initialize();  // closed data set
    EXPECT_FALSE(b.Var->Active());
    EXPECT_EQ(b.Var->Field(), nullptr);
    EXPECT_EQ(b.Var->DataType(), dtypeUnknown);
    // With the set closed there is no field to bind, so the variable is not initialized.
    EXPECT_FALSE(b.Var->Initialized());
    // The field definitions still tell the field's type.
    EXPECT_EQ(b.Var->FieldDataType(), ftInteger);
    // An unknown field name gives ftUnknown from the field definitions.
    b.Var->SetDataField(QStringLiteral("nosuch"));
    EXPECT_EQ(b.Var->FieldDataType(), ftUnknown);
    ds->Open();
    b.Var->Initialize();
    EXPECT_TRUE(b.Var->Active());
    // Once the set is open the variable is active, but the unknown name binds no field, so FieldNo
    // is -1 and the value's kind is unknown.
    EXPECT_EQ(b.Var->FieldNo(), -1);
    EXPECT_EQ(b.Read()->DataType(), dtypeUnknown);
}

TEST(DBVar, ActiveFollowsTheRealStateOfItsDataLink)
{
    auto ds = OneField(ftInteger, {QStringLiteral("5")});
    TBound b(ds.get());
    // The data set is open but its data source disabled: the link is inactive.
    b.Source->SetEnabled(false);
    ds->Open();
    b.Var->Initialize();
    EXPECT_TRUE(b.Var->Active());
    // The link becoming active says "active", whatever the variable held.
    b.Source->SetEnabled(true);
    EXPECT_TRUE(b.Var->Active());
    EXPECT_EQ(b.Read()->AsInteger(), 5);
    ds->Close();
    // Closing the set makes the variable inactive and unbinds its field: FieldNo -1 and a value of
    // 0.
    EXPECT_FALSE(b.Var->Active());
    EXPECT_EQ(b.Var->FieldNo(), -1);
    EXPECT_EQ(b.Var->DataNow()->AsInteger(), 0);
    ds->Open();
    // Reopening binds field 0 again without a new Initialize, and Read gives 5 again.
    EXPECT_TRUE(b.Var->Active());
    EXPECT_EQ(b.Var->FieldNo(), 0);
    EXPECT_EQ(b.Read()->AsInteger(), 5);
    // A change that leaves the link as it was changes nothing.
    b.Source->SetEnabled(false);
    EXPECT_FALSE(b.Var->Active());
    b.Source->SetEnabled(true);
    EXPECT_TRUE(b.Var->Active());
}

TEST(DBVar, AFreedDataSourceIsForgotten)
{
    auto ds = OneField(ftInteger, {QStringLiteral("5")});
    auto src = new TDataSource(nullptr);
    src->SetDataSet(ds.get());
    // The variable outlives its source here; it is made without an owner and freed by Owned at the
    // end.
    Owned<TZeqDBVar> v(new TZeqDBVar(nullptr));
    v->SetDataField(QStringLiteral("v"));
    v->SetDataSource(src);
    ds->Open();
    v->Initialize();
    EXPECT_TRUE(v->Active());
    src->Free();
    EXPECT_EQ(v->DataSource(), nullptr);
    // The source is freed while the set is still open, yet the variable reports inactive once it
    // has no source.
    EXPECT_FALSE(v->Active());
}

// ---- Runs over a page

TEST(DBVarRun, OpensThroughThePageAndAFailedOpenLeavesBlankValues)
{
    TPageFixture f;
    TShownErrors shown;
    // The data set and source are owned by the form; the database path does not exist, so opening
    // fails.
    auto ds = new TSQLiteDataSet(f.Form);
    ds->SetName(QStringLiteral("Broken"));
    ds->SetDatabaseName(QStringLiteral("/nonexistent/kiv-missing.db"));
    ds->SetSQL(QStringLiteral("SELECT 1 AS v"));
    auto src = new TDataSource(f.Form);
    src->SetDataSet(ds);
    auto a = f.Add<TZeqDBVar>(QStringLiteral("A"), f.DetailLevel);
    a->SetDataSource(src);
    a->SetDataField(QStringLiteral("v"));
    auto b = f.Add<TZeqDBVar>(QStringLiteral("B"), f.DetailLevel);
    b->SetDataSource(src);
    b->SetDataField(QStringLiteral("v"));

    // StartRun has the page's manager open the sources of its variables; A and B share one source,
    // so there is a single attempt.
    f.Page->StartRun();
    EXPECT_FALSE(a->Active());
    EXPECT_FALSE(b->Active());
    // One failure, reported once, with the data set's own text.
    ASSERT_EQ(shown.Messages.size(), 1);
    EXPECT_EQ(shown.Messages[0], ds->ErrorText());
    // The manager's entry for the source keeps the same text that was shown.
    EXPECT_EQ(f.Page->Manager.Find(src)->ErrorText, ds->ErrorText());
    f.Page->UpdateDataLevel(f.DetailLevel);
    // Updating after the failed open gives a value of unknown kind rather than raising.
    EXPECT_EQ(a->DataNow()->DataType(), dtypeUnknown);
    f.Page->EndRun();
}

TEST(DBVarRun, SQLiteValuesAndTotalsPerLevel)
{
    TPageFixture f;
    auto ds = new TSQLiteDataSet(f.Form);
    ds->SetName(QStringLiteral("Orders"));
    // KIV_FIXTURES points at the folder of the test data, where orders.db lives.
    ds->SetDatabaseName(QStringLiteral(KIV_FIXTURES "/data/orders.db"));
    ds->SetSQL(QStringLiteral("SELECT customer, qty, amount, price, paid, ordered, notes FROM orders ORDER BY id"));
    auto src = new TDataSource(f.Form);
    src->SetName(QStringLiteral("OrdersSource"));
    src->SetDataSet(ds);
    // Adds a detail-level variable bound to the column of the same name.
    auto field = [&](const char* name) {
        auto v = f.Add<TZeqDBVar>(QString::fromLatin1(name), f.DetailLevel);
        v->SetDataSource(src);
        v->SetDataField(QString::fromLatin1(name));
        return v;
    };
    TZeqDBVar* customer = field("customer");
    TZeqDBVar* qty = field("qty");
    TZeqDBVar* amount = field("amount");
    TZeqDBVar* price = field("price");
    TZeqDBVar* paid = field("paid");
    TZeqDBVar* ordered = field("ordered");
    TZeqDBVar* notes = field("notes");
    // Adds a detail-level total over the given variable.
    auto total = [&](const char* name, TZeqVar* of, bool ignoreNulls) {
        auto t = f.Add<TZeqTotalvar>(QString::fromLatin1(name), f.DetailLevel);
        t->SetVariable(of);
        t->SetIgnoreNulls(ignoreNulls);
        return t;
    };
    // The two qty totals differ only in whether null values are counted.
    TZeqTotalvar* qtyAll = total("QtyAll", qty, false);
    TZeqTotalvar* qtySet = total("QtySet", qty, true);
    TZeqTotalvar* amountSum = total("AmountSum", amount, false);
    TZeqTotalvar* paidSum = total("PaidSum", paid, false);
    TZeqTotalvar* customers = total("Customers", customer, false);
    // A level never reset (a report footer's): the totals of the whole run.
    TZeqLevel* footLevel = f.AddLevel(QStringLiteral("FootLevel"), false);

    // The set is closed before the run, so the manager marks it for closing.
    EXPECT_FALSE(ds->Active());
    f.Page->StartRun();
    EXPECT_TRUE(ds->Active());  // opened by the manager for the run
    EXPECT_EQ(customer->DataType(), dtypeString);
    EXPECT_EQ(qty->DataType(), dtypeInteger);
    EXPECT_EQ(amount->DataType(), dtypeCurrency);
    EXPECT_EQ(price->DataType(), dtypeFloat);
    EXPECT_EQ(paid->DataType(), dtypeBoolean);
    EXPECT_EQ(ordered->DataType(), dtypeDateTime);
    EXPECT_EQ(notes->DataType(), dtypeMemo);
    // A total over a currency variable is a currency total.
    EXPECT_TRUE(amountSum->IsCurrency());

    QStringList names;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        // A display text first asked for after the data set moved on is the
        // text of the value the variable holds, not of the new record.
        if (ds->RecNo() == 2) {
            // At record 2 the variable has not been updated yet, so the display text is still the
            // 12.5 of record 1.
            EXPECT_EQ(price->DisplayText(), "12.5");
        }
        // Updating the detail level moves the held values to DataLast and reads the current
        // record.
        f.Page->UpdateDataLevel(f.DetailLevel);
        names << customer->AsString();
        if (ds->RecNo() == 1) {
            EXPECT_EQ(qty->AsInteger(), 3);
            EXPECT_EQ(amount->AsCurrency().Raw, 12345678);
            EXPECT_DOUBLE_EQ(price->AsFloat(), 12.5);
            EXPECT_TRUE(paid->AsBoolean());
            EXPECT_DOUBLE_EQ(ordered->AsDateTime(), Days(2024, 2, 29));
            EXPECT_EQ(notes->AsStrings()->Items(), (QStringList{"line one", "line two"}));
            EXPECT_EQ(customer->DisplayText(), "Smith & Co");
        }
        if (ds->RecNo() == 2) {
            EXPECT_TRUE(qty->IsNull());
            EXPECT_TRUE(amount->IsNull());
            // DataLast still holds record 1's customer after the update to record 2.
            EXPECT_EQ(customer->DataLast()->AsString(), "Smith & Co");
        }
        f.Page->TotalStep(f.DetailLevel);
        if (ds->RecNo() == 3)
            break;  // the last record stays current
    }
    EXPECT_EQ(names.size(), 3);
    const int foot = footLevel->Level();
    // qty is 3, null and 32767 over the three records: the sum is 32770, the count 3 when nulls
    // count and 2 when ignored.
    EXPECT_DOUBLE_EQ(qtyAll->Getlevel(foot, ttSum)->AsFloat(), 3 + 32767);
    EXPECT_EQ(qtyAll->Getlevel(foot, ttCount)->AsInteger(), 3);
    EXPECT_EQ(qtySet->Getlevel(foot, ttCount)->AsInteger(), 2);
    // amount is null at record 2, and the sum equals record 1's amount alone.
    EXPECT_EQ(amountSum->Getlevel(foot, ttSum)->AsCurrency().Raw, 12345678);
    EXPECT_DOUBLE_EQ(paidSum->Getlevel(foot, ttSum)->AsFloat(), 2);  // true, false, 'true'
    EXPECT_EQ(customers->Getlevel(foot, ttCount)->AsInteger(), 3);   // a total of text counts
    // A total over text counts records but sums to 0.
    EXPECT_DOUBLE_EQ(customers->Getlevel(foot, ttSum)->AsFloat(), 0);

    f.Page->EndRun();
    EXPECT_FALSE(ds->Active());  // the manager opened it, the manager closed it
    EXPECT_FALSE(qty->Active());
}

TEST(Lazy, AMarkedVariableUpdatesOnceHoweverOftenItIsRead)
{
    TPageFixture f;
    int calls = 0;
    auto e = f.Add<TZeqExprVar>(QStringLiteral("E"), f.DetailLevel);
    e->SetDataType(dtypeInteger);
    // The handler counts its calls and stores ten times the count, so each value shows which call
    // made it.
    e->OnGetData = [&](TZeqVar* v) { v->SetAsInteger(++calls * 10); };
    f.Page->StartRun();
    // StartRun calls no handler.
    EXPECT_EQ(calls, 0);
    e->SetUpdateMode(umNeedUpdate);
    // The first read calls the handler once; the second read uses the value it holds, and the mode
    // is back to no-update.
    EXPECT_EQ(e->AsInteger(), 10);
    EXPECT_EQ(e->AsString(), "10");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e->UpdateMode(), umNoUpdate);
    // Updating the level calls the handler again: 20 now, with 10 moved to DataLast.
    f.Page->UpdateDataLevel(f.DetailLevel);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(e->AsInteger(), 20);
    EXPECT_EQ(e->DataLast()->AsInteger(), 10);
    // Reversing the update restores the earlier 10.
    f.Page->ReverseUpdateDataLevel(f.DetailLevel);
    EXPECT_EQ(e->AsInteger(), 10);
    // Resetting the level makes the value null, reading as 0, without calling the handler.
    f.Page->ResetDataLevel(f.DetailLevel);
    EXPECT_TRUE(e->IsNull());
    EXPECT_EQ(e->AsInteger(), 0);
    EXPECT_EQ(calls, 2);
    f.Page->EndRun();
}

TEST(Lazy, HandlersReadingVariablesBringThemUpToDateWithoutRecursion)
{
    TPageFixture f;
    auto self = f.Add<TZeqExprVar>(QStringLiteral("Self"), f.DetailLevel);
    auto first = f.Add<TZeqExprVar>(QStringLiteral("First"), f.DetailLevel);   // reads Second
    auto second = f.Add<TZeqExprVar>(QStringLiteral("Second"), f.DetailLevel);
    auto ping = f.Add<TZeqExprVar>(QStringLiteral("Ping"), f.DetailLevel);
    auto pong = f.Add<TZeqExprVar>(QStringLiteral("Pong"), f.DetailLevel);
    for (TZeqExprVar* v : {self, first, second, ping, pong})
        v->SetDataType(dtypeInteger);
    // -1 marks a value not seen yet.
    int seenSelf = -1, seenByPong = -1;
    self->OnGetData = [&](TZeqVar* v) {
        seenSelf = v->AsInteger();  // the reset value
        v->SetAsInteger(1);
    };
    second->OnGetData = [&](TZeqVar* v) { v->SetAsInteger(7); };
    // First is updated before Second in list order, so reading Second inside First's handler
    // brings Second up to date first: 7 + 1 is 8.
    first->OnGetData = [&](TZeqVar* v) { v->SetAsInteger(second->AsInteger() + 1); };
    ping->OnGetData = [&](TZeqVar* v) { v->SetAsInteger(pong->AsInteger() + 100); };
    // Pong reads Ping while Ping's handler is still running; Pong gets Ping's reset value 0
    // instead of recursing, so Pong is 1 and Ping 100 + 1 is 101.
    pong->OnGetData = [&](TZeqVar* v) {
        seenByPong = ping->AsInteger();
        v->SetAsInteger(seenByPong + 1);
    };
    f.Page->StartRun();
    f.Page->UpdateDataLevel(f.DetailLevel);
    EXPECT_EQ(seenSelf, 0);
    EXPECT_EQ(self->AsInteger(), 1);
    EXPECT_EQ(first->AsInteger(), 8);  // Second was brought up to date first
    EXPECT_EQ(seenByPong, 0);          // Ping's reset value
    EXPECT_EQ(pong->AsInteger(), 1);
    EXPECT_EQ(ping->AsInteger(), 101);
    f.Page->EndRun();
}

TEST(Lazy, CircularAndBadDataTypeErrors)
{
    TPageFixture f;
    auto e = f.Add<TZeqExprVar>(QStringLiteral("Calc"), f.DetailLevel);
    e->SetDataType(dtypeInteger);
    // Never initialized: no value to compute into.
    e->SetUpdateMode(umNeedUpdate);
    try {
        // UpdateData raises the bad data type error and sets the mode back to no-update.
        e->UpdateData();
        FAIL();
    } catch (const Exception& ex) {
        EXPECT_EQ(ex.Message(), "Datatype is bad for variable: Calc");
    }
    EXPECT_EQ(e->UpdateMode(), umNoUpdate);

    f.Page->StartRun();
    QString inner;
    // Calling UpdateData on itself from inside its own handler raises the circular error, caught
    // here; the handler then still stores 3.
    e->OnGetData = [&](TZeqVar* v) {
        try {
            v->UpdateData();  // a direct call while updating
        } catch (const Exception& ex) {
            inner = ex.Message();
        }
        v->SetAsInteger(3);
    };
    e->SetUpdateMode(umNeedUpdate);
    EXPECT_EQ(e->AsInteger(), 3);
    EXPECT_EQ(inner, "Circular variable reference for variable: Calc");
    f.Page->EndRun();
}

TEST(Lazy, AHandlerThatRaisesLeavesTheVariableUsable)
{
    TPageFixture f;
    auto e = f.Add<TZeqExprVar>(QStringLiteral("Calc"), f.DetailLevel);
    e->SetDataType(dtypeInteger);
    bool fail = true;
    e->OnGetData = [&](TZeqVar* v) {
        if (fail)
            throw EConvertError(QStringLiteral("bad input"));
        v->SetAsInteger(5);
    };
    f.Page->StartRun();
    // The handler's exception passes out of UpdateDataLevel, and the mode is set back to
    // no-update.
    EXPECT_THROW(f.Page->UpdateDataLevel(f.DetailLevel), EConvertError);
    EXPECT_EQ(e->UpdateMode(), umNoUpdate);
    // No false circular reference on the next update.
    fail = false;
    EXPECT_NO_THROW(f.Page->UpdateDataLevel(f.DetailLevel));
    EXPECT_EQ(e->AsInteger(), 5);
    f.Page->EndRun();
}

TEST(SystemVars, PageNumberCountsPageHeaderUpdates)
{
    TPageFixture f;
    auto pg = f.Add<TZeqPageVar>(QStringLiteral("PageNo"), f.PageHeadLevel);
    EXPECT_EQ(pg->DataType(), dtypeInteger);
    EXPECT_EQ(pg->Id(), vidPageVar);
    f.Page->StartRun();
    // StartRun leaves 0; each update of the page-head level adds 1.
    EXPECT_EQ(pg->AsInteger(), 0);
    f.Page->UpdateDataLevel(f.PageHeadLevel);
    EXPECT_EQ(pg->AsInteger(), 1);
    f.Page->UpdateDataLevel(f.PageHeadLevel);
    EXPECT_EQ(pg->AsInteger(), 2);
    f.Page->EndRun();
    EXPECT_EQ(pg->AsInteger(), 0);  // values do not survive a run
}

TEST(SystemVars, DateTimeKeepsTheRunStart)
{
    TPageFixture f;
    auto dt = f.Add<TZeqDateTimeVar>(QStringLiteral("Started"), f.HeadLevel);
    EXPECT_EQ(dt->DataType(), dtypeDateTime);
    // Two runs, so the start time is set afresh by each StartRun.
    for (int run = 0; run < 2; ++run) {
        const TDateTime before = kiv::Now();
        f.Page->StartRun();
        const TDateTime after = kiv::Now();
        const TDateTime start = dt->AsDateTime();
        // The value lies between the times taken just before and just after StartRun.
        EXPECT_GE(start, before);
        EXPECT_LE(start, after);
        EXPECT_EQ(dt->DataLast()->AsDateTime(), start);
        f.Page->UpdateDataLevel(f.HeadLevel);
        f.Page->UpdateDataLevel(f.HeadLevel);
        // Updating the head level leaves the run's start time unchanged.
        EXPECT_EQ(dt->AsDateTime(), start);
        f.Page->EndRun();
    }
}

// ---- Totals

namespace {

// Ten records of group A (6) and B (4); amount null at three of them.
struct TTotalsFixture : TPageFixture {
    TTotalsFixture()
    {
        Data = new TMemDataSet(Form);
        // Group A has amounts 1, 2, 3 and 4 with two nulls, summing to 10 with a maximum of 4;
        // group B has 5, 6 and 7 with one null, summing to 18 with a maximum of 7.
        Data->LoadFromCSV(QStringLiteral("grp,amount:Float\nA,1\nA,\nA,2\nA,3\nA,\nA,4\nB,5\nB,\nB,6\nB,7\n"));
        Source = new TDataSource(Form);
        Source->SetDataSet(Data);
        // Levels in print order: header levels are not summed.
        GroupHead = AddLevel(QStringLiteral("GroupHeadLevel"), true);
        // The group-foot and foot levels are not header levels, so they are summed.
        GroupFoot = AddLevel(QStringLiteral("GroupFootLevel"), false);
        Foot = AddLevel(QStringLiteral("FootLevel"), false);
        Grp = Add<TZeqDBVar>(QStringLiteral("Grp"), DetailLevel);
        Grp->SetDataSource(Source);
        Grp->SetDataField(QStringLiteral("grp"));
        Amount = Add<TZeqDBVar>(QStringLiteral("Amount"), DetailLevel);
        Amount->SetDataSource(Source);
        Amount->SetDataField(QStringLiteral("amount"));
        // Total is a detail-level total over Amount.
        Total = Add<TZeqTotalvar>(QStringLiteral("Total"), DetailLevel);
        Total->SetVariable(Amount);
    }

    // Walks the records as the engine does; a footer of group G reads the
    // group level's figures (OnGroupFoot) before the group level is reset.
    void Walk(const std::function<void(const QString& group)>& onGroupFoot)
    {
        // The run is started here but ended by the caller.
        Page->StartRun();
        QString group;
        for (Data->First(); !Data->Eof(); Data->Next()) {
            Page->UpdateDataLevel(DetailLevel);
            const QString g = Grp->AsString();
            if (!group.isEmpty() && g != group) {
                // Reversing takes back the new record's values, the total's share included, so the
                // footer sees only the finished group; the same record is then updated again.
                Page->ReverseUpdateDataLevel(DetailLevel);
                onGroupFoot(group);
                Page->TotalStep(GroupFoot);
                Page->UpdateDataLevel(DetailLevel);
            }
            group = g;
            Page->TotalStep(DetailLevel);
            // Stops on the last record so the set stays on it instead of moving past the end.
            if (Data->RecNo() == Data->RecordCount())
                break;
        }
        // The last group's footer comes after the loop, since no group change follows it.
        onGroupFoot(group);
        Page->TotalStep(GroupFoot);
    }

    TMemDataSet* Data;
    TDataSource* Source;
    TZeqLevel* GroupHead;
    TZeqLevel* GroupFoot;
    TZeqLevel* Foot;
    TZeqDBVar* Grp;
    TZeqDBVar* Amount;
    TZeqTotalvar* Total;
};

} // namespace

TEST(Totals, PerLevelWithResetsAndNulls)
{
    for (bool ignoreNulls : {false, true}) {
        SCOPED_TRACE(ignoreNulls);
        TTotalsFixture f;
        f.Total->SetIgnoreNulls(ignoreNulls);
        QStringList feet;
        f.Walk([&](const QString& g) {
            const int lv = f.GroupFoot->Level();
            // One line per group footer, read from the group level's figures.
            feet << QStringLiteral("%1: sum %2 count %3 max %4")
                        .arg(g)
                        .arg(f.Total->Getlevel(lv, ttSum)->AsFloat())
                        .arg(f.Total->Getlevel(lv, ttCount)->AsInteger())
                        .arg(f.Total->Getlevel(lv, ttMax)->AsFloat());
        });
        if (ignoreNulls)
            EXPECT_EQ(feet, (QStringList{"A: sum 10 count 4 max 4", "B: sum 18 count 3 max 7"}));
        else
            EXPECT_EQ(feet, (QStringList{"A: sum 10 count 6 max 4", "B: sum 18 count 4 max 7"}));
        const int foot = f.Foot->Level();
        // The foot level is never reset, so it holds the whole run: a sum of 28.
        EXPECT_DOUBLE_EQ(f.Total->Getlevel(foot, ttSum)->AsFloat(), 28);
        EXPECT_EQ(f.Total->Getlevel(foot, ttCount)->AsInteger(), ignoreNulls ? 7 : 10);
        // 28 over 10 records gives 2.8, or over the 7 non-null records 4.0.
        EXPECT_DOUBLE_EQ(f.Total->Getlevel(foot, ttAverage)->AsFloat(), ignoreNulls ? 4.0 : 2.8);
        // Header levels are never fed.
        for (TZeqLevel* h : {f.HeadLevel, f.PageHeadLevel, f.GroupHead})
            EXPECT_EQ(f.Total->Getlevel(h->Level(), ttCount)->AsInteger(), 0) << h->Name().toStdString();
        f.Page->EndRun();
    }
}

TEST(Totals, ResetMarksTravelWithUpdateLastAndReverseUpdate)
{
    TTotalsFixture f;
    f.Page->StartRun();
    f.Data->First();
    const int lv = f.GroupFoot->Level();
    f.Page->UpdateDataLevel(f.DetailLevel);  // 1
    // ResetLevel only marks the level; the figures stay until the next update.
    f.Total->ResetLevel(lv);
    EXPECT_TRUE(f.Total->ResetNowList()[size_t(lv)]);
    f.Total->UpdateLast();  // the mark goes with the copy
    EXPECT_TRUE(f.Total->ResetLastList()[size_t(lv)]);
    f.Total->SetUpdateMode(umNeedUpdate);
    // Updating again feeds record 1 a second time: the marked group level starts from zero and
    // counts 1, while the foot level counts 2.
    f.Total->UpdateData();  // the marked level starts from zero
    EXPECT_FALSE(f.Total->ResetNowList()[size_t(lv)]);
    EXPECT_EQ(f.Total->Getlevel(lv, ttCount)->AsInteger(), 1);
    EXPECT_EQ(f.Total->Getlevel(f.Foot->Level(), ttCount)->AsInteger(), 2);
    f.Total->ReverseUpdate();  // the mark comes back
    EXPECT_TRUE(f.Total->ResetNowList()[size_t(lv)]);
    // The reversed group figures are the earlier count of 1.
    EXPECT_EQ(f.Total->Getlevel(lv, ttCount)->AsInteger(), 1);
    // ResetMarkedLevel clears a marked level's figures and its mark.
    f.Total->ResetMarkedLevel(lv);
    EXPECT_FALSE(f.Total->ResetNowList()[size_t(lv)]);
    EXPECT_EQ(f.Total->Getlevel(lv, ttCount)->AsInteger(), 0);
    // ResetAtlevel clears the level's figures.
    f.Total->ResetAtlevel(f.Foot->Level());
    EXPECT_EQ(f.Total->Getlevel(f.Foot->Level(), ttCount)->AsInteger(), 0);
    f.Page->EndRun();
}

TEST(Totals, LevelsOutsideTheAccumulatorsAreRefused)
{
    TTotalsFixture f;
    f.Page->StartRun();
    const int n = f.Page->LevelCount();
    // StartRun sized one accumulator per page level.
    ASSERT_EQ(int(f.Total->DataNowList().size()), n);
    // A level added after the total was sized.
    TZeqLevel* late = f.AddLevel(QStringLiteral("LateLevel"), false);
    // The late level takes number n, one past the last accumulator.
    late->SetLevel(n);
    // -1, n and 1000 are each refused by every level accessor with EListError.
    for (int bad : {-1, n, 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(f.Total->Getlevel(bad, ttSum), EListError);
        EXPECT_THROW(f.Total->GetLevelLast(bad, ttSum), EListError);
        EXPECT_THROW(f.Total->ResetLevel(bad), EListError);
        EXPECT_THROW(f.Total->ResetMarkedLevel(bad), EListError);
        EXPECT_THROW(f.Total->ResetAtlevel(bad), EListError);
        EXPECT_THROW(f.Total->UpdateAtlevel(bad), EListError);
    }
    EXPECT_THROW(f.Page->ResetTotalLevel(late), EListError);
    // Feeding still works with the extra page level.
    f.Data->First();
    // Feeding the levels the total does have still works with the extra page level.
    EXPECT_NO_THROW(f.Page->UpdateDataLevel(f.DetailLevel));
    f.Page->EndRun();
    EXPECT_EQ(int(f.Total->DataNowList().size()), n + 1);  // sized again
}

TEST(Totals, ReadOnlyPerLevel)
{
    TTotalsFixture f;
    f.Page->StartRun();
    // Each read of a total as a single value raises the same error; a total is read per level
    // only.
    for (auto read : std::vector<std::function<void()>>{
             [&] { f.Total->AsString(); }, [&] { f.Total->AsFloat(); }, [&] { f.Total->DataNow(); },
             [&] { f.Total->Data(); }, [&] { f.Total->IsNull(); }}) {
        try {
            read();
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid access to totalvar: Total");
        }
    }
    // The data type comes from the variable it totals, here the Float amount column.
    EXPECT_EQ(f.Total->DataType(), dtypeFloat);
    EXPECT_TRUE(f.Total->Active());
    f.Page->EndRun();
}

TEST(Totals, BooleanAndCurrencyTotals)
{
    TPageFixture f;
    auto data = new TMemDataSet(f.Form);
    data->LoadFromCSV(QStringLiteral("ok:Boolean,pay:Currency\ntrue,0.1\nfalse,0.2\ntrue,0.3\n"));
    auto src = new TDataSource(f.Form);
    src->SetDataSet(data);
    auto ok = f.Add<TZeqDBVar>(QStringLiteral("Ok"), f.DetailLevel);
    ok->SetDataSource(src);
    ok->SetDataField(QStringLiteral("ok"));
    auto pay = f.Add<TZeqDBVar>(QStringLiteral("Pay"), f.DetailLevel);
    pay->SetDataSource(src);
    pay->SetDataField(QStringLiteral("pay"));
    auto oks = f.Add<TZeqTotalvar>(QStringLiteral("Oks"), f.DetailLevel);
    oks->SetVariable(ok);
    auto pays = f.Add<TZeqTotalvar>(QStringLiteral("Pays"), f.DetailLevel);
    pays->SetVariable(pay);
    f.Page->StartRun();
    EXPECT_EQ(pays->DataType(), dtypeCurrency);
    for (data->First(); !data->Eof(); data->Next())
        f.Page->UpdateDataLevel(f.DetailLevel);
    const int lv = f.DetailLevel->Level();
    // true, false and true sum to 2.
    EXPECT_DOUBLE_EQ(oks->Getlevel(lv, ttSum)->AsFloat(), 2);
    // Exact currency: 0.1 + 0.2 + 0.3 is 0.6.
    EXPECT_EQ(pays->Getlevel(lv, ttSum)->AsCurrency().Raw, 6000);
    // The currency sum is a TZeqCurrency object.
    EXPECT_TRUE(dynamic_cast<TZeqCurrency*>(pays->Getlevel(lv, ttSum)));
    f.Page->EndRun();
}

TEST(Totals, ARemovedVariableLeavesATotalOfZeros)
{
    TTotalsFixture f;
    // Freeing the variable clears the total's reference and makes the total inactive.
    f.Amount->Free();
    EXPECT_EQ(f.Total->Variable(), nullptr);
    EXPECT_FALSE(f.Total->Active());
    f.Page->StartRun();
    f.Data->First();
    f.Page->UpdateDataLevel(f.DetailLevel);
    f.Page->UpdateDataLevel(f.DetailLevel);
    // With no variable, the total still counts each update of the level: 2 counts and a sum of 0.
    EXPECT_EQ(f.Total->Getlevel(f.Foot->Level(), ttCount)->AsInteger(), 2);
    EXPECT_DOUBLE_EQ(f.Total->Getlevel(f.Foot->Level(), ttSum)->AsFloat(), 0);
    f.Page->EndRun();
}

TEST(Totals, AtDesignTimeATotalShowsALiveValue)
{
    TTotalsFixture f;
    f.Form->SetDesigning(true);
    f.Data->Open();
    f.Total->Initialize();
    // At design time Initialize leaves the total marked as needing an update, so it is computed
    // when read.
    EXPECT_EQ(f.Total->UpdateMode(), umNeedUpdate);
    // Its variable is initialized on demand.
    EXPECT_DOUBLE_EQ(f.Total->Getlevel(f.DetailLevel->Level(), ttSum)->AsFloat(), 1);
    f.Data->Close();
    // With the set closed, the total still counts the record, but its value is 0.
    f.Total->Initialize();
    EXPECT_EQ(f.Total->Getlevel(f.DetailLevel->Level(), ttCount)->AsInteger(), 1);  // inactive: 0, not null
    EXPECT_DOUBLE_EQ(f.Total->Getlevel(f.DetailLevel->Level(), ttSum)->AsFloat(), 0);
}

// ---- Levels, parenting and notifications

TEST(Levels, OnlyAPageTakesALevel)
{
    TPageFixture f;
    auto l = new TZeqLevel(f.Form);
    auto panel = new TWinControl(f.Form);
    // A plain control as parent raises EAbort and leaves the level unparented.
    EXPECT_THROW(l->SetParent(panel), EAbort);
    EXPECT_EQ(l->Parent(), nullptr);
    l->SetParent(f.Page);
    EXPECT_EQ(l->Page(), f.Page);
    // The fixture's three levels plus this one.
    EXPECT_EQ(f.Page->LevelCount(), 4);
    l->SetParent(nullptr);
    EXPECT_EQ(f.Page->LevelCount(), 3);
    // The unparented level is not visible.
    EXPECT_FALSE(l->Visible());
}

TEST(Variables, RegisterWithThePageAndLoseRemovedReferences)
{
    TPageFixture f;
    auto e = f.Add<TZeqExprVar>(QStringLiteral("E"), f.DetailLevel);
    auto t = f.Add<TZeqTotalvar>(QStringLiteral("T"), f.DetailLevel);
    // Both variables register in Vars in the order they were added; only the total also enters
    // TotalVars.
    EXPECT_EQ(f.Page->Vars, (std::vector<TZeqVar*>{e, t}));
    EXPECT_EQ(f.Page->TotalVars, (std::vector<TZeqVar*>{t}));
    const int changes = f.Page->VarChanges;
    // Setting the total's variable and changing the data type each tell the page once.
    t->SetVariable(e);
    e->SetDataType(dtypeString);
    e->SetDataType(dtypeString);  // unchanged: not told
    EXPECT_EQ(f.Page->VarChanges, changes + 2);
    // A rename tells the page's manager once.
    e->SetName(QStringLiteral("Renamed"));
    EXPECT_EQ(f.Page->PageManagerUpdates, 1);

    // Any other parent takes the variable without registration.
    auto panel = new TWinControl(f.Form);
    // Parenting to a plain control removes the variable from the page's Vars.
    e->SetParent(panel);
    EXPECT_EQ(f.Page->Vars, (std::vector<TZeqVar*>{t}));
    e->SetParent(f.Page);

    // Freeing the detail level clears the update level of both variables on it.
    f.DetailLevel->Free();
    EXPECT_EQ(e->UpdateLevel(), nullptr);
    EXPECT_EQ(t->UpdateLevel(), nullptr);
    // Freeing the variable clears the total's reference to it.
    e->Free();
    EXPECT_EQ(t->Variable(), nullptr);
    t->Free();
    EXPECT_TRUE(f.Page->Vars.empty());
    EXPECT_TRUE(f.Page->TotalVars.empty());
}

TEST(Variables, ReadBackLevelsFromTheirPageAfterLoading)
{
    TPageFixture f;
    auto e = new TZeqExprVar(f.Form);
    auto d = new TZeqDateTimeVar(f.Form);
    auto p = new TZeqPageVar(f.Form);
    for (TZeqVar* v : std::initializer_list<TZeqVar*>{e, d, p}) {
        v->SetParent(f.Page);
        // Loaded after parenting fills in the update level from the page, chosen by the kind of
        // variable.
        v->Loaded();
    }
    EXPECT_EQ(e->UpdateLevel(), f.DetailLevel);
    EXPECT_EQ(d->UpdateLevel(), f.HeadLevel);
    EXPECT_EQ(p->UpdateLevel(), f.PageHeadLevel);

    // A page without those bands leaves the level empty.
    f.Page->SetDetail(nullptr);
    // With the detail and head bands removed, those variables have no level to take.
    f.Page->SetHead(nullptr);
    auto e2 = new TZeqExprVar(f.Form);
    auto d2 = new TZeqDateTimeVar(f.Form);
    e2->SetParent(f.Page);
    d2->SetParent(f.Page);
    e2->Loaded();
    d2->Loaded();
    EXPECT_EQ(e2->UpdateLevel(), nullptr);
    EXPECT_EQ(d2->UpdateLevel(), nullptr);
}

TEST(Variables, ExpressionVariablesAreInactiveAtDesignTime)
{
    // The designed host owns the expression variable and frees it.
    Owned<TComponent> designed(new TTestHost(nullptr));
    designed->SetDesigning(true);
    auto e = new TZeqExprVar(designed.get());
    EXPECT_FALSE(e->Active());
    Owned<TZeqExprVar> run(new TZeqExprVar(nullptr));
    // A variable made without an owner is active and has the expression-variable id.
    EXPECT_TRUE(run->Active());
    EXPECT_EQ(run->Id(), vidExprVar);
}
