// The SQLite data set over a small fixture database (tests/fixtures/data).
#include "platform/data/SQLiteDataSet.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <sqlite3.h>

using namespace kiv;

namespace {

// Deleter for the Owned alias, so a component held by std::unique_ptr is released through its own
// Free instead of delete when the test's scope ends.
struct Freer {
    void operator()(TComponent* c) const { c->Free(); }
};
template <typename T> using Owned = std::unique_ptr<T, Freer>;

QString Fixture() { return QStringLiteral(KIV_FIXTURES "/data/orders.db"); }

// Builds a data set with no owner, named "Orders", pointed at the given database file and SQL, but
// leaves it closed so each test chooses when to Open.
Owned<TSQLiteDataSet> Query(const QString& sql, const QString& db = Fixture())
{
    Owned<TSQLiteDataSet> ds(new TSQLiteDataSet(nullptr));
    ds->SetName(QStringLiteral("Orders"));
    ds->SetDatabaseName(db);
    ds->SetSQL(sql);
    return ds;
}

// Day count from 1899-12-30 as a double, the scale the expected AsDateTime values use; e.g.
// Days(1899, 12, 29) is -1 and Days(1900, 1, 1) is 2.
double Days(int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

} // namespace

TEST(SQLiteDataSet, WalksTheRecordsInOrder)
{
    auto ds = Query(QStringLiteral("SELECT id, customer FROM orders ORDER BY id"));
    ds->Open();
    EXPECT_TRUE(ds->Active());
    // Right after Open the first row is current, so Bof is true while Eof is false on a non-empty
    // result.
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    QStringList seen;
    while (!ds->Eof()) {
        // The column is named "customer" in the query, so this lookup in capitals passes only if
        // FieldByName ignores case.
        seen << ds->FieldByName(QStringLiteral("CUSTOMER"))->AsString();
        ds->Next();
    }
    // The second expected name is built with QChar(0xFC), the code point U+00FC, so the comparison
    // checks that the stored text is decoded as Unicode.
    EXPECT_EQ(seen, (QStringList{"Smith & Co", QStringLiteral("M") + QChar(0xFC) + "ller", "O'Brien"}));
    // Next past the last row sets Eof, yet RecNo still reports 3 rather than 4.
    EXPECT_EQ(ds->RecNo(), 3);  // the last record stays current at the end
    EXPECT_EQ(ds->RecordCount(), 3);
    ds->First();
    EXPECT_EQ(ds->Fields()[0]->AsInteger(), 1);
    EXPECT_TRUE(ds->Bof());
    ds->Close();
    // Close drops the fields and the count, so both read 0 until the next Open.
    EXPECT_EQ(ds->FieldCount(), 0);
    EXPECT_EQ(ds->RecordCount(), 0);
}

// The data set holds one row at a time: counting, going back to the first
// row and walking again give the same rows, wherever the walk stood.
TEST(SQLiteDataSet, CountAndFirstDoNotDisturbTheForwardWalk)
{
    auto ds = Query(QStringLiteral("SELECT id FROM orders ORDER BY id"));
    ds->Open();
    // Reads ids from wherever the cursor stands until Eof, so its result shows the position the
    // earlier calls left behind.
    auto walk = [&] {
        QList<int> ids;
        for (; !ds->Eof(); ds->Next())
            ids << ds->Fields()[0]->AsInteger();
        return ids;
    };
    EXPECT_EQ(ds->RecordCount(), 3);  // counted before any move
    EXPECT_EQ(ds->Fields()[0]->AsInteger(), 1);
    ds->Next();
    EXPECT_EQ(ds->RecordCount(), 3);  // counted again mid-walk: the position stays
    EXPECT_EQ(ds->Fields()[0]->AsInteger(), 2);
    // After the single Next the walk resumes at id 2, which proves the mid-walk count did not
    // rewind the cursor.
    EXPECT_EQ(walk(), (QList<int>{2, 3}));
    for (int pass = 0; pass < 2; ++pass) {
        ds->First();
        EXPECT_EQ(walk(), (QList<int>{1, 2, 3})) << "pass " << pass;
    }
}

TEST(SQLiteDataSet, FieldTypesComeFromTheDeclarations)
{
    auto ds = Query(QStringLiteral("SELECT * FROM orders"));
    // Definitions are there before the data set is opened.
    ds->FieldDefs().Update();
    EXPECT_FALSE(ds->Active());
    ASSERT_EQ(ds->FieldDefs().Count(), 13);
    // Expected name, type and size of each declared column in table order; only the text column
    // and the BCD column carry a nonzero size.
    const struct {
        const char* Name;
        TFieldType Type;
        int Size;
    } expected[] = {
        {"id", ftLargeint, 0},      {"customer", ftString, 30}, {"qty", ftSmallint, 0},   {"big", ftLargeint, 0},
        {"price", ftBCD, 10},       {"amount", ftCurrency, 0},  {"rate", ftFloat, 0},     {"paid", ftBoolean, 0},
        {"ordered", ftDate, 0},     {"shipped", ftDateTime, 0}, {"at_time", ftTime, 0},   {"notes", ftMemo, 0},
        {"picture", ftBlob, 0},
    };
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(ds->FieldDefs()[i].Name, expected[i].Name);
        EXPECT_EQ(ds->FieldDefs()[i].DataType, expected[i].Type);
        EXPECT_EQ(ds->FieldDefs()[i].Size, expected[i].Size);
    }
    // After Open the fields match the definitions read while the data set was closed, and Index is
    // the position in the select list.
    ds->Open();
    ASSERT_EQ(ds->FieldCount(), 13);
    EXPECT_EQ(ds->Fields()[11]->DataType(), ftMemo);
    EXPECT_EQ(ds->Fields()[11]->Index(), 11);
    QStringList names;
    ds->GetFieldNames(names);
    EXPECT_EQ(names.first(), "id");
    EXPECT_EQ(names.last(), "picture");
}

TEST(SQLiteDataSet, ValuesConvertAndSixtyFourBitIntegersSurvive)
{
    auto ds = Query(QStringLiteral("SELECT * FROM orders ORDER BY id"));
    ds->Open();
    // Looks each field up by name on the current record, so every check after a Next reads that
    // row's values.
    auto f = [&](const char* name) { return ds->FieldByName(QString::fromLatin1(name)); };

    // Record 1.
    EXPECT_EQ(f("big")->AsLargeInt(), 9007199254740993LL);
    // The same 64-bit value read through AsInteger raises EConvertError rather than being
    // narrowed.
    EXPECT_THROW(f("big")->AsInteger(), EConvertError);
    EXPECT_EQ(f("qty")->AsInteger(), 3);
    EXPECT_DOUBLE_EQ(f("price")->AsFloat(), 12.5);
    EXPECT_EQ(f("amount")->AsCurrency(), 12345678);
    EXPECT_DOUBLE_EQ(f("rate")->AsFloat(), 0.25);
    EXPECT_TRUE(f("paid")->AsBoolean());
    EXPECT_DOUBLE_EQ(f("ordered")->AsDateTime(), Days(2024, 2, 29));
    EXPECT_EQ(f("ordered")->AsString(), "2024-02-29");
    // Worked time part: 13*3600 + 45*60 + 30 = 49530 seconds, / 86400 ≈ 0.5733 of a day, added to
    // Days(2024, 3, 1).
    EXPECT_DOUBLE_EQ(f("shipped")->AsDateTime(), Days(2024, 3, 1) + (13 * 3600 + 45 * 60 + 30) / 86400.0);
    EXPECT_EQ(f("shipped")->AsString(), "2024-03-01 13:45:30");
    // A time alone has no day part: 8.5/24 ≈ 0.3542 is 08:30 on day 0.
    EXPECT_DOUBLE_EQ(f("at_time")->AsDateTime(), 8.5 / 24);
    EXPECT_EQ(f("notes")->Lines(), (QStringList{"line one", "line two"}));
    // A memo shows a placeholder as its display text, not its lines.
    EXPECT_EQ(f("notes")->DisplayText(), "(Memo)");
    TMemoryStream blob;
    // SaveToStream copies the blob's bytes into the memory stream, which is then compared byte for
    // byte.
    f("picture")->SaveToStream(blob);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(blob.Memory()), int(blob.Size())),
              QByteArray::fromHex("89504E470D0A"));

    // Record 2: nulls, the smallest 64-bit value, a date before 1899-12-30 and
    // a date stored as a Julian day number.
    ds->Next();
    EXPECT_TRUE(f("qty")->IsNull());
    // A null integer reads as 0 and as an empty string, and IsNull is what tells it apart from a
    // real 0.
    EXPECT_EQ(f("qty")->AsInteger(), 0);
    EXPECT_EQ(f("qty")->AsString(), "");
    EXPECT_TRUE(f("notes")->IsNull());
    EXPECT_TRUE(f("notes")->Lines().isEmpty());
    EXPECT_EQ(f("big")->AsLargeInt(), INT64_MIN);
    EXPECT_FALSE(f("paid")->AsBoolean());
    // -1.0 is one day before the 1899-12-30 origin, i.e. 1899-12-29.
    EXPECT_DOUBLE_EQ(f("ordered")->AsDateTime(), -1.0);
    // A date stored as a Julian day number comes back on the same scale as Days.
    EXPECT_DOUBLE_EQ(f("shipped")->AsDateTime(), Days(2023, 2, 25));

    // Record 3: Boolean as text, Unix time, a text that is no date.
    ds->Next();
    EXPECT_EQ(f("qty")->AsInteger(), 32767);
    EXPECT_EQ(f("big")->AsLargeInt(), 4294967296LL);
    EXPECT_TRUE(f("paid")->AsBoolean());
    // The expected value adds the Unix seconds, divided by 86400, to a fixed day count; the sum is
    // not exact in binary, hence the tolerance instead of EXPECT_DOUBLE_EQ.
    EXPECT_NEAR(f("shipped")->AsDateTime(), 25569.0 + 1700000000.0 / 86400.0, 1e-9);
    EXPECT_EQ(f("ordered")->AsString(), "not a date");
    // A text that parses as no date still reads through AsString, but AsDateTime raises
    // EConvertError.
    EXPECT_THROW(f("ordered")->AsDateTime(), EConvertError);
    EXPECT_DOUBLE_EQ(f("rate")->AsFloat(), 1e300);
    // 1e300 is a valid float but does not fit a currency value, so AsCurrency raises.
    EXPECT_THROW(f("rate")->AsCurrency(), EConvertError);
    // An empty memo is not null yet has no lines, just as an empty blob gives empty bytes.
    EXPECT_FALSE(f("notes")->IsNull());
    EXPECT_TRUE(f("notes")->Lines().isEmpty());
    EXPECT_TRUE(f("picture")->AsBytes().isEmpty());
    // A time with half a second is formatted with milliseconds.
    EXPECT_EQ(f("at_time")->AsString(), "23:59:59.500");
}

TEST(SQLiteDataSet, ExpressionColumnsTakeTheKindOfTheirValue)
{
    // count(*), 1.5 and 'x' have no declared column type, so each field's kind comes from the
    // value; id is selected twice to test duplicate names.
    auto ds = Query(QStringLiteral("SELECT count(*) AS n, 1.5 AS f, 'x' AS s, id, id FROM orders"));
    ds->Open();
    EXPECT_EQ(ds->Fields()[0]->DataType(), ftLargeint);
    EXPECT_EQ(ds->Fields()[1]->DataType(), ftFloat);
    EXPECT_EQ(ds->Fields()[2]->DataType(), ftString);
    EXPECT_EQ(ds->Fields()[0]->AsInteger(), 3);
    // Columns of the same name are told apart.
    EXPECT_EQ(ds->Fields()[3]->FieldName(), "id");
    // The second column named id is renamed with the suffix _1, so FieldByName can reach both.
    EXPECT_EQ(ds->Fields()[4]->FieldName(), "id_1");
}

TEST(SQLiteDataSet, AnEmptyResultIsAtBothEnds)
{
    auto ds = Query(QStringLiteral("SELECT * FROM orders WHERE id > 100"));
    ds->Open();
    EXPECT_TRUE(ds->Eof());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_EQ(ds->RecordCount(), 0);
    // An empty result still has its fields, and they read as null.
    EXPECT_TRUE(ds->FieldByName("id")->IsNull());
    // Next at Eof is harmless and stays at Eof.
    ds->Next();
    EXPECT_TRUE(ds->Eof());
}

TEST(SQLiteDataSet, FailuresKeepTheirTextAndRaiseIt)
{
    // A temporary directory holds a database path that must not exist and a file of 4096 'x' bytes
    // that SQLite refuses as not a database.
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    const QString notADb = dir.filePath(QStringLiteral("text.db"));
    {
        QFile f(notADb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const struct {
        const char* Name;
        QString Db;
        QString Sql;
        const char* Text;
    } cases[] = {
        {"missing database", missing, QStringLiteral("SELECT 1"), "unable to open database file"},
        {"not a database", notADb, QStringLiteral("SELECT * FROM orders"), "not a database"},
        {"bad SQL", Fixture(), QStringLiteral("SELEC id FROM orders"), "syntax error"},
        {"unknown table", Fixture(), QStringLiteral("SELECT * FROM no_table"), "no such table: no_table"},
        {"two statements", Fixture(), QStringLiteral("SELECT 1; DELETE FROM orders"), "more than one statement"},
        {"not a query", Fixture(), QStringLiteral("DELETE FROM orders"), "not a query"},
        {"no SQL", Fixture(), QStringLiteral("  "), "No SQL text"},
        {"no database", QString(), QStringLiteral("SELECT 1"), "No database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case must fail inside Open with EDatabaseError, whose message contains the expected
        // text and equals ErrorText; afterwards the data set is closed, has no fields, and
        // FieldDefs().Update fails too.
        auto ds = Query(c.Sql, c.Db);
        try {
            ds->Open();
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Text))) << e.Message().toStdString();
            EXPECT_EQ(ds->ErrorText(), e.Message());
        }
        EXPECT_FALSE(ds->Active());
        EXPECT_EQ(ds->FieldCount(), 0);
        EXPECT_THROW(ds->FieldDefs().Update(), EDatabaseError);
    }
    // Opening read-only never creates the missing file.
    EXPECT_FALSE(QFile::exists(missing));
    // A later success clears the text.
    auto ds = Query(QStringLiteral("SELECT 1"), missing);
    // This fails because the file is missing; setting a good database and opening again must then
    // leave ErrorText empty.
    EXPECT_THROW(ds->Open(), EDatabaseError);
    ds->SetDatabaseName(Fixture());
    ds->Open();
    EXPECT_TRUE(ds->ErrorText().isEmpty());
    // The fixture is unchanged by a refused statement.
    ds->SetSQL(QStringLiteral("SELECT count(*) FROM orders"));
    // SetSQL closed the open data set, so this Open runs the count; 3 rows means none of the
    // refused DELETE statements ran.
    ds->Open();
    EXPECT_EQ(ds->Fields()[0]->AsInteger(), 3);
}

TEST(SQLiteDataSet, ChangingTheQueryClosesTheDataSet)
{
    auto ds = Query(QStringLiteral("SELECT id FROM orders"));
    ds->Open();
    // Changing the SQL of an open data set closes it, and the next Open builds fields for the new
    // query.
    ds->SetSQL(QStringLiteral("SELECT customer FROM orders"));
    EXPECT_FALSE(ds->Active());
    ds->Open();
    EXPECT_EQ(ds->Fields()[0]->FieldName(), "customer");
}

TEST(SQLiteDataSet, ActiveInAFormOpensAfterLoadingAndAFailureIsReported)
{
    // Form text with Active = True on the data set and a source referring to it by name; %1 takes
    // the fixture path.
    const QString good = QStringLiteral("object Form1: TForm\n"
                                        "  Left = 0\n"
                                        "  Top = 0\n"
                                        "  Width = 0\n"
                                        "  Height = 0\n"
                                        "  object Orders: TSQLiteDataSet\n"
                                        "    Active = True\n"
                                        "    DatabaseName = '%1'\n"
                                        "    SQL = 'SELECT id FROM orders'\n"
                                        "  end\n"
                                        "  object OrdersSource: TDataSource\n"
                                        "    DataSet = Orders\n"
                                        "  end\n"
                                        "end\n")
                             .arg(Fixture());
    {
        // The data set is opened only once loading has finished, so the whole form is built before
        // the query runs.
        Owned<TComponent> form(CreateFromFormText(good, nullptr));
        auto* ds = dynamic_cast<TSQLiteDataSet*>(form->FindComponent("Orders"));
        auto* src = dynamic_cast<TDataSource*>(form->FindComponent("OrdersSource"));
        ASSERT_TRUE(ds && src);
        EXPECT_TRUE(ds->Active());
        EXPECT_EQ(src->DataSet(), ds);
        // Writing the form back must give the same text, including Active = True and the DataSet
        // reference by name.
        EXPECT_EQ(WriteFormText(form.get()), good);
    }
    QString bad = good;
    // Replacing the column makes the query fail while the form loads.
    bad.replace(QStringLiteral("SELECT id"), QStringLiteral("SELECT no_column"));
    QStringList shown;
    // While set, OnException collects the load error's message instead of letting it escape
    // CreateFromFormText; it is cleared at once so later tests are not affected.
    Application().OnException = [&](TPersistent*, const Exception& e) { shown << e.Message(); };
    Owned<TComponent> form(CreateFromFormText(bad, nullptr));
    Application().OnException = nullptr;
    auto* ds = dynamic_cast<TSQLiteDataSet*>(form->FindComponent("Orders"));
    ASSERT_NE(ds, nullptr);
    EXPECT_FALSE(ds->Active());
    // The form is still created, the data set stays closed, and exactly one error is reported, the
    // same text as ErrorText.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("no such column: no_column"));
    EXPECT_EQ(ds->ErrorText(), shown[0]);
}

TEST(SQLiteDataSet, FieldsOfAFormAreWrittenInsideTheirDataSet)
{
    // A persistent field is declared inside the data set's object, with its own DataType and
    // DisplayLabel.
    const QString text = QStringLiteral("object Form1: TForm\n"
                                        "  Left = 0\n"
                                        "  Top = 0\n"
                                        "  Width = 0\n"
                                        "  Height = 0\n"
                                        "  object Orders: TSQLiteDataSet\n"
                                        "    Active = True\n"
                                        "    DatabaseName = '%1'\n"
                                        "    SQL = 'SELECT id, customer FROM orders ORDER BY id'\n"
                                        "    object OrdersCustomer: TField\n"
                                        "      FieldName = 'customer'\n"
                                        "      DataType = ftWideString\n"
                                        "      DisplayLabel = 'Customer'\n"
                                        "    end\n"
                                        "  end\n"
                                        "end\n")
                             .arg(Fixture());
    Owned<TComponent> form(CreateFromFormText(text, nullptr));
    auto* ds = dynamic_cast<TSQLiteDataSet*>(form->FindComponent("Orders"));
    auto* field = dynamic_cast<TField*>(form->FindComponent("OrdersCustomer"));
    ASSERT_TRUE(ds && field);
    EXPECT_TRUE(ds->Active());
    ASSERT_EQ(ds->FieldCount(), 1);
    // The field from the form text is used as the data set's only field, even though the query
    // returns two columns.
    EXPECT_EQ(ds->Fields()[0], field);
    EXPECT_EQ(field->AsString(), "Smith & Co");
    EXPECT_EQ(field->DisplayLabel(), "Customer");
    // Writing back puts the field inside its data set's object, matching the text exactly.
    EXPECT_EQ(WriteFormText(form.get()), text);

    // A field of another kind than its column is refused when opening.
    ds->Close();
    // Declaring the string column as ftInteger makes the next Open refuse the field with
    // EDatabaseError and stay closed.
    field->SetDataType(ftInteger);
    EXPECT_THROW(ds->Open(), EDatabaseError);
    EXPECT_FALSE(ds->Active());
}

namespace {
// Opens its data set in Loaded, like a report that runs as soon as its form is loaded.
class TOpener : public TComponent {
    KIV_PERSISTENT(TOpener)
public:
    using TComponent::TComponent;
    TDataSet* Target = nullptr;
    bool SawOpen = false;
    TDataSet* GetTarget() const { return Target; }
    void SetTarget(TDataSet* d) { Target = d; }
    void Loaded() override
    {
        TComponent::Loaded();
        // Orders comes after the opener in the form text, so this Open may run before Orders has
        // had its own Loaded; the test checks that it still opens.
        Target->Open();
        SawOpen = Target->Active();
    }
};
// Describes TOpener to the streaming system: its name, its parent class, that the reader may
// create it, and Target as a reference property restricted to data sets.
const TClassInfo& TOpener::StaticClassInfo()
{
    static const TClassInfo info = TClassBuilder<TOpener>(QStringLiteral("TOpener"), &TComponent::StaticClassInfo())
                                       .Creatable()
                                       .Reference(QStringLiteral("Target"), &TDataSet::StaticClassInfo,
                                                  &TOpener::GetTarget, &TOpener::SetTarget);
    return info;
}
} // namespace

TEST(SQLiteDataSet, OpensForAnotherComponentsLoadedBeforeItsOwn)
{
    // Registration lets the form reader create TOpener from its class name in the text.
    RegisterClass(TOpener::StaticClassInfo());
    const QString text = QStringLiteral("object Form1: TForm\n"
                                        "  object Opener: TOpener\n"
                                        "    Target = Orders\n"
                                        "  end\n"
                                        "  object Orders: TSQLiteDataSet\n"
                                        "    DatabaseName = '%1'\n"
                                        "    SQL = 'SELECT id FROM orders'\n"
                                        "  end\n"
                                        "end\n")
                             .arg(Fixture());
    Owned<TComponent> form(CreateFromFormText(text, nullptr));
    auto* opener = dynamic_cast<TOpener*>(form->FindComponent("Opener"));
    ASSERT_NE(opener, nullptr);
    EXPECT_TRUE(opener->SawOpen);
}

// The count of a query comes without its sort and ends the same whatever
// the text's tail (a semicolon, a comment); a query SQLite cannot count as a
// subquery is counted by stepping.
TEST(SQLiteDataSet, CountsQueriesOfEveryShape)
{
    // For each query, RecordCount and a full walk must agree with the expected count, despite a
    // trailing semicolon or comment, ORDER BY inside a string literal, a comment between ORDER and
    // BY, a window's OVER clause, or quoted and bracketed identifiers.
    const struct {
        const char* sql;
        int count;
    } cases[] = {
        {"SELECT id FROM orders ORDER BY customer DESC", 3},
        {"SELECT id FROM orders ORDER BY id;", 3},
        {"SELECT id FROM orders WHERE id > 1 -- the later ones", 2},
        {"WITH o AS (SELECT id FROM orders) SELECT id FROM o ORDER BY id", 3},
        {"SELECT 1 AS one UNION ALL SELECT 2 ORDER BY 1", 2},
        {"SELECT 'ORDER BY' AS t FROM orders ORDER BY id LIMIT 2", 2},
        {"SELECT id FROM orders ORDER /* by id */ BY id DESC LIMIT 1 OFFSET 1", 1},
        {"SELECT id, row_number() OVER (ORDER BY id) AS n FROM orders ORDER BY n", 3},
        {"SELECT \"order\".id FROM orders AS \"order\" ORDER BY [order].id", 3},
    };
    for (const auto& c : cases) {
        auto ds = Query(QString::fromUtf8(c.sql));
        ds->Open();
        EXPECT_EQ(ds->RecordCount(), c.count) << c.sql;
        int walked = 0;
        for (; !ds->Eof(); ds->Next())
            ++walked;
        EXPECT_EQ(walked, c.count) << c.sql;
    }
}

// With KeepRecords, First reads the rows the query gave before instead of
// running it again: a query in random order gives the same rows in the same
// order on every pass, whatever stood where when First came, and values keep
// their kind. Without it, First runs the query again (another order).
TEST(SQLiteDataSet, KeptRecordsAreReadAgainWithoutRunningTheQuery)
{
    // 300 rows in random order whose second column changes kind with i % 5; e.g. i = 7 gives 7 % 5
    // = 2, the real 1.75, while remainder 4 gives an integer i * 4294967296.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "SELECT i, CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN 'text ' || i WHEN 2 THEN i * 0.25 "
        "WHEN 3 THEN x'00ff' || i ELSE i * 4294967296 END AS mixed FROM n ORDER BY random()");
    // "id:kind:value" of each row, the rows joined by spaces.
    auto walk = [](TSQLiteDataSet& ds, int limit = -1) {
        QStringList rows;
        for (; !ds.Eof() && limit != 0; ds.Next(), --limit) {
            const TFieldValue& v = ds.CurrentValue(1);
            rows << QStringLiteral("%1:%2:%3").arg(ds.Fields()[0]->AsInteger()).arg(v.index()).arg(ds.Fields()[1]->DisplayText());
        }
        return rows;
    };
    auto text = [](const QStringList& rows) { return rows.join(u' ').toStdString(); };
    const struct {
        const char* name;
        int firstWalk;  // rows read before the first First (-1: all)
    } cases[] = {{"read to the end", -1}, {"stopped after 7 rows", 7}, {"stopped on the first row", 1}, {"not read", 0}};
    for (const auto& c : cases) {
        auto ds = Query(sql);
        ds->SetKeepRecords(true);
        ds->Open();
        // Reads firstWalk rows, then First must replay those same rows as the start of a full
        // 300-row pass.
        const QStringList start = walk(*ds, c.firstWalk);
        ds->First();
        const QStringList second = walk(*ds);
        ASSERT_EQ(second.size(), 300) << c.name;
        EXPECT_EQ(text(second.mid(0, start.size())), text(start)) << c.name;
        EXPECT_EQ(ds->RecordCount(), 300) << c.name;
        ds->First();
        EXPECT_EQ(text(walk(*ds)), text(second)) << c.name;
        // Not kept any more: the query runs again, in another order.
        ds->SetKeepRecords(false);
        ds->First();
        const QStringList fresh = walk(*ds);
        EXPECT_EQ(fresh.size(), 300) << c.name;
        EXPECT_NE(text(fresh), text(second)) << c.name;
        // Sorted, the fresh and kept passes hold the same rows, so only the order changed.
        QStringList a = fresh, b = second;
        a.sort();
        b.sort();
        EXPECT_EQ(text(a), text(b)) << c.name;
        ds->Close();
    }
    // The values as the query gives them, kept or not.
    auto plain = Query(QStringLiteral("SELECT * FROM orders ORDER BY id"));
    auto kept = Query(plain->SQL());
    kept->SetKeepRecords(true);
    plain->Open();
    kept->Open();
    walk(*kept);
    kept->First();
    // Each kept value must equal the value of a data set that never kept rows, column by column,
    // including nulls, dates and blobs.
    for (; !plain->Eof(); plain->Next(), kept->Next())
        for (int i = 0; i < plain->FieldCount(); ++i)
            EXPECT_TRUE(kept->CurrentValue(i) == plain->CurrentValue(i)) << plain->Fields()[i]->FieldName().toStdString();
    EXPECT_TRUE(kept->Eof());
}

// A count asked while rows are kept keeps them all at once: the walk goes on
// from where it stood, every row once, and the later pass reads the same rows
// in the same order.
TEST(SQLiteDataSet, ACountWhileKeepingLeavesTheWalkWhereItStood)
{
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
        "SELECT i, 'row ' || i AS label FROM n ORDER BY random()");
    const struct {
        const char* name;
        int before;  // rows read before the count is asked
    } cases[] = {{"on opening", 0}, {"on the second row", 1}, {"after 50 rows", 50}, {"on the last row", 119}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = Query(sql);
        ds->SetKeepRecords(true);
        ds->Open();
        QList<int> first;
        // Reading `before` ids leaves the cursor on row before + 1, where the count is then asked.
        for (int k = 0; k < c.before; ++k, ds->Next())
            first << ds->Fields()[0]->AsInteger();
        EXPECT_EQ(ds->RecordCount(), 120);
        for (; !ds->Eof(); ds->Next()) {
            // Every label must match its id, so no row's values are mixed with another's after the
            // count.
            EXPECT_EQ(ds->Fields()[1]->AsString(), QStringLiteral("row %1").arg(ds->Fields()[0]->AsInteger()));
            first << ds->Fields()[0]->AsInteger();
        }
        // Sorted, the ids must be exactly 1 to 120, so the count neither skipped nor repeated a
        // row.
        QList<int> sorted = first;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted.size(), 120);
        for (int i = 0; i < 120; ++i)
            ASSERT_EQ(sorted[i], i + 1);
        ds->First();
        QList<int> second;
        for (; !ds->Eof(); ds->Next())
            second << ds->Fields()[0]->AsInteger();
        // After First, the kept rows are read again in the same random order as the first pass.
        EXPECT_EQ(second, first);
        EXPECT_EQ(ds->RecordCount(), 120);
    }
}

// Counting an ordered query does not sort it again: beside the open query
// (whose sort holds its rows), the count of some 9 MiB of rows takes next to
// no memory of SQLite's.
TEST(SQLiteDataSet, CountingAnOrderedQuerySortsNothing)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("wide.db"));
    {
        sqlite3* h = nullptr;
        // Builds a file of 30000 rows, each with 300 characters of zero-padded digits, about 9 MB
        // of text to sort.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h,
                               "CREATE TABLE t(id INTEGER PRIMARY KEY, pad TEXT);"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                               "INSERT INTO t SELECT i, printf('%0300d', (i * 7919) % 30000) FROM n;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    // Each case gives the expected count and the number that the first row's pad holds under ORDER
    // BY pad.
    const struct {
        const char* sql;
        int count, first;
    } cases[] = {
        {"SELECT id, pad FROM t ORDER BY pad", 30000, 0},
        {"SELECT id, pad FROM t ORDER BY pad LIMIT 20000 OFFSET 5", 20000, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto ds = Query(QString::fromUtf8(c.sql), db);
        ds->Open();
        // Memory in use with the query open is the baseline; being over 1 MiB shows that SQLite
        // tracks its memory and that the open sort holds rows.
        const sqlite3_int64 open = sqlite3_memory_used();
        ASSERT_GT(open, 1 << 20);  // SQLite counts its memory
        // Resets SQLite's high-water mark to current use, so the later read shows the peak reached
        // during the count alone.
        sqlite3_memory_highwater(1);
        EXPECT_EQ(ds->RecordCount(), c.count);
        // The peak may rise by less than 1 MiB, far below what a second sort of the rows would
        // take.
        EXPECT_LT(sqlite3_memory_highwater(0) - open, 1 << 20);
        // The cursor is still on the first row after the count; arg pads the expected number with
        // zeros to width 300.
        EXPECT_EQ(ds->Fields()[1]->AsString(), QStringLiteral("%1").arg(c.first, 300, 10, QLatin1Char('0')));
    }
}
