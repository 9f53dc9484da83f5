// The in-memory data set: built in code or from CSV; field conversions.
#include "platform/data/MemDataSet.h"

#include <QDate>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace kiv;

namespace {

// Data sets are released with Free, so the unique_ptr calls Free. The set is then freed at the end
// of each test, even after a failed ASSERT.
struct Freer {
    void operator()(TComponent* c) const { c->Free(); }
};
using OwnedSet = std::unique_ptr<TMemDataSet, Freer>;

// The set has no owner, so only the OwnedSet frees it.
OwnedSet NewSet()
{
    OwnedSet ds(new TMemDataSet(nullptr));
    ds->SetName(QStringLiteral("Items"));
    return ds;
}

// Days since 1899-12-30, the zero of the date fields: Days(1899, 12, 30) is 0 and Days(2000, 1, 1)
// is 36526.
double Days(int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

} // namespace

TEST(MemDataSet, BuiltInCodeWalksAndConverts)
{
    auto ds = NewSet();
    ds->FieldDefs().Add("Name", ftString, 20);
    ds->FieldDefs().Add("Qty", ftInteger);
    ds->FieldDefs().Add("Big", ftLargeint);
    ds->FieldDefs().Add("Price", ftCurrency);
    ds->FieldDefs().Add("Weight", ftSingle);
    ds->FieldDefs().Add("Exact", ftExtended);
    ds->FieldDefs().Add("Due", ftDate);
    ds->FieldDefs().Add("Ok", ftBoolean);
    ds->FieldDefs().Add("Ratio", ftBCD);
    // Values come in several C++ kinds: text for the date and the BCD ratio, 1 << 40 for the large
    // integer, and text "19.99" for a currency in the second record. An empty {} there is a null
    // cell.
    ds->AppendRecord({QStringLiteral("bolt"), int64_t(5), int64_t(1) << 40, 2.5, 0.5, 1e-3,
                      QStringLiteral("2000-01-01"), true, QStringLiteral("0.125")});
    ds->AppendRecord({QStringLiteral("nut"), {}, int64_t(-7), QStringLiteral("19.99"), {}, {}, {}, false, {}});
    EXPECT_FALSE(ds->Active());
    // Two records are stored, but a closed data set counts none; StoredRecordCount counts them.
    EXPECT_EQ(ds->RecordCount(), 0);  // closed

    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 2);
    ASSERT_EQ(ds->FieldCount(), 9);
    EXPECT_EQ(ds->Fields()[0]->FieldName(), "Name");
    EXPECT_EQ(ds->Fields()[0]->DisplayWidth(), 20);
    // FindField ignores case and gives null for an unknown name, while FieldByName throws.
    EXPECT_EQ(ds->FindField("qty"), ds->Fields()[1]);
    EXPECT_EQ(ds->FindField("nothing"), nullptr);
    EXPECT_THROW(ds->FieldByName("nothing"), EDatabaseError);

    EXPECT_EQ(ds->FieldByName("Big")->AsLargeInt(), int64_t(1) << 40);
    // 1 << 40 is 1099511627776, beyond 32 bits, so AsInteger throws rather than cutting it. The
    // second record's -7 fits and reads back through AsInteger.
    EXPECT_THROW(ds->FieldByName("Big")->AsInteger(), EConvertError);
    EXPECT_EQ(ds->FieldByName("Big")->AsString(), "1099511627776");
    // Currency reads as the value times 10000: 2.5 gives 25000, 19.99 gives 199900 and 12.34 gives
    // 123400.
    EXPECT_EQ(ds->FieldByName("Price")->AsCurrency(), 25000);
    // Single and extended fields are floats like any other.
    EXPECT_EQ(ds->FieldByName("Weight")->AsFloat(), 0.5);
    EXPECT_EQ(ds->FieldByName("Exact")->AsFloat(), 1e-3);
    EXPECT_EQ(ds->FieldByName("Due")->AsDateTime(), Days(2000, 1, 1));
    EXPECT_EQ(ds->FieldByName("Due")->AsString(), "2000-01-01");
    EXPECT_TRUE(ds->FieldByName("Ok")->AsBoolean());
    EXPECT_EQ(ds->FieldByName("Ok")->AsString(), "True");
    EXPECT_EQ(ds->FieldByName("Ratio")->AsFloat(), 0.125);
    EXPECT_EQ(ds->FieldByName("Qty")->AsString(), "5");
    EXPECT_EQ(ds->FieldByName("Qty")->AsFloat(), 5.0);
    EXPECT_THROW(ds->FieldByName("Name")->AsInteger(), EConvertError);

    ds->Next();
    EXPECT_TRUE(ds->FieldByName("Qty")->IsNull());
    // A null integer reads as 0 while IsNull stays true.
    EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 0);
    EXPECT_EQ(ds->FieldByName("Price")->AsCurrency(), 199900);
    EXPECT_EQ(ds->FieldByName("Big")->AsInteger(), -7);
    // A Next past the last record sets Eof but leaves "nut" current.
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "nut");
}

TEST(MemDataSet, RecordsAreCheckedAgainstTheirFields)
{
    auto ds = NewSet();
    ds->FieldDefs().Add("Small", ftSmallint);
    ds->FieldDefs().Add("Int", ftInteger);
    // The small integer range ends at 32767, so 40000 is refused, while the text "-32768" and the
    // whole float 2.0 below are accepted.
    const TRecordValues bad[] = {
        {int64_t(40000), int64_t(0)},            // beyond a small integer
        {int64_t(0), int64_t(1) << 31},          // beyond 32 bits
        {int64_t(0), QStringLiteral("12x")},     // not a number
        {int64_t(0), 1.5},                       // not whole
        {int64_t(0), QByteArray("x")},           // bytes for a number
        {int64_t(0)},                            // too few values
    };
    for (const auto& values : bad)
        EXPECT_THROW(ds->AppendRecord(values), EDatabaseError);
    // A refused record leaves nothing stored.
    EXPECT_EQ(ds->StoredRecordCount(), 0);
    ds->AppendRecord({QStringLiteral("-32768"), 2.0});
    EXPECT_THROW(ds->FieldDefs().Add("int", ftString), EDatabaseError);  // names are unique, any case
    ds->Open();
    // Records are only appended while the data set is closed.
    EXPECT_THROW(ds->AppendRecord({int64_t(1), int64_t(1)}), EDatabaseError);
    EXPECT_EQ(ds->FieldByName("Small")->AsInteger(), -32768);
    EXPECT_EQ(ds->FieldByName("Int")->AsInteger(), 2);
}

TEST(MemDataSet, LoadsCsvWithTypedColumnsAndQuotedFields)
{
    auto ds = NewSet();
    // String(12) sets the size, the prefixed "ftLargeint" is accepted as a type, and the untyped
    // Plain is a string. 9007199254740993 is 2^53 + 1, which a double cannot hold, so reading it
    // back exactly shows the value stays an integer. The quoted memo spans a CRLF and its doubled
    // quotes become single ones. The second row has all eight fields, and the final empty line
    // makes no record.
    ds->LoadFromCSV(QStringLiteral("Name:String(12),Qty:Integer,Big:ftLargeint,Price:Currency,Day:Date,"
                                   "Note:Memo,Ok:Boolean,Plain\r\n"
                                   "\"Smith, John\",3,9007199254740993,12.34,2024-01-31,\"He said \"\"hi\"\"\r\n"
                                   "twice\",true,x\r\n"
                                   ",,,,,\"\",,\"\"\r\n"
                                   "\n"));
    EXPECT_EQ(ds->FieldDefs().Count(), 8);
    EXPECT_EQ(ds->FieldDefs()[0].Size, 12);
    EXPECT_EQ(ds->FieldDefs()[2].DataType, ftLargeint);
    EXPECT_EQ(ds->FieldDefs()[7].DataType, ftString);
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Smith, John");
    EXPECT_EQ(ds->FieldByName("Big")->AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(ds->FieldByName("Price")->AsCurrency(), 123400);
    EXPECT_EQ(ds->FieldByName("Day")->AsDateTime(), Days(2024, 1, 31));
    EXPECT_EQ(ds->FieldByName("Note")->Lines(), (QStringList{"He said \"hi\"", "twice"}));
    EXPECT_TRUE(ds->FieldByName("Ok")->AsBoolean());
    ds->Next();
    // An empty field is null; an empty quoted one is an empty text.
    EXPECT_TRUE(ds->FieldByName("Name")->IsNull());
    EXPECT_TRUE(ds->FieldByName("Qty")->IsNull());
    EXPECT_FALSE(ds->FieldByName("Note")->IsNull());
    EXPECT_EQ(ds->FieldByName("Note")->AsString(), "");
    EXPECT_FALSE(ds->FieldByName("Plain")->IsNull());
}

TEST(MemDataSet, BadCsvIsRefusedWithItsLineAndChangesNothing)
{
    const struct {
        const char* Name;
        const char* Text;
        const char* Message;
    } cases[] = {
        {"bad integer", "A:Integer\n1\nx2\n", "line 3, column A"},
        {"too many fields", "A,B\n1,2\n1,2,3\n", "line 3: 3 fields where the header has 2"},
        {"unclosed quote", "A\n\"abc\n\n", "line 2: a quoted field is not closed"},
        {"quote inside a field", "A\nab\"c\n", "line 2: a quote inside an unquoted field"},
        {"text after a quote", "A\n\"ab\"c\n", "line 2: text after a closing quote"},
        {"unknown type", "A:Colour\n", "unknown column type 'Colour'"},
        {"duplicate column", "A,a\n", "duplicate column 'a'"},
        {"no header", "", "without a header"},
        {"value out of range", "A:Smallint\n70000\n", "line 2, column A"},
        {"bad date", "A:Date\n2023-02-30\n", "line 2, column A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto ds = NewSet();
        // One definition and one record exist before each load; the checks after the catch show a
        // refused load keeps both.
        ds->FieldDefs().Add("Kept", ftInteger);
        ds->AppendRecord({int64_t(1)});
        try {
            ds->LoadFromCSV(QString::fromUtf8(c.Text));
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Message))) << e.Message().toStdString();
        }
        EXPECT_EQ(ds->FieldDefs().Count(), 1);
        EXPECT_EQ(ds->StoredRecordCount(), 1);
    }
}

TEST(MemDataSet, LoadsCsvFromAFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("items.csv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts with the UTF-8 byte order mark, which must be skipped for the first
        // column to be called Name. The name's two UTF-8 bytes must come back as the single
        // character U+00FC.
        f.write("\xEF\xBB\xBFName,Size:Float\nM\xC3\xBCller,1.5\n");
    }
    auto ds = NewSet();
    ds->LoadFromCSVFile(file);
    ds->Open();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), QStringLiteral("M") + QChar(0xFC) + "ller");
    EXPECT_EQ(ds->FieldByName("Size")->AsFloat(), 1.5);
    // A missing file is an EDatabaseError.
    EXPECT_THROW(ds->LoadFromCSVFile(dir.filePath("none.csv")), EDatabaseError);
}

TEST(MemDataSet, FieldsMadeFromDefinitionsAreUsedWhenOpening)
{
    auto ds = NewSet();
    ds->FieldDefs().Add("A", ftInteger);
    ds->FieldDefs().Add("B", ftString);
    ds->AppendRecord({int64_t(1), QStringLiteral("one")});
    // Find matches "b" to B regardless of case. CreateField gives the data set a persistent field.
    // Once one exists, Open uses only the persistent fields, so there is one field whose FieldNo
    // is still 2, its definition's place counted from 1. After it is freed, Open makes a field for
    // each definition again.
    TField* b = ds->FieldDefs().Find("b").CreateField(ds.get());
    ds->Open();
    ASSERT_EQ(ds->FieldCount(), 1);
    EXPECT_EQ(ds->Fields()[0], b);
    EXPECT_EQ(b->AsString(), "one");
    EXPECT_EQ(b->FieldNo(), 2);
    ds->Close();
    EXPECT_EQ(ds->FieldCount(), 1);  // it stays with the data set
    b->Free();
    ds->Open();
    EXPECT_EQ(ds->FieldCount(), 2);
    EXPECT_THROW(ds->FieldDefs().Find("C"), EDatabaseError);
}

// Whole days count from 1899-12-30 and the fraction is the time of day. Before that date the two
// combine as -(1 + 0.25), so 1899-12-29 06:00 is -1.25. A time alone falls on day 0, so 18:00 is
// 0.75. 1.5 seconds adds 1.5 / 86400.
TEST(MemDataSet, DateTimeTextBothWays)
{
    const struct {
        const char* Text;
        double Value;
    } cases[] = {
        {"1899-12-30", 0},
        {"1899-12-29 06:00", -1.25},
        {"2000-01-01T12:00:00Z", Days(2000, 1, 1) + 0.5},
        {"18:00", 0.75},
        {"2024-02-29 00:00:01.5", Days(2024, 2, 29) + 1.5 / 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TDateTime v = -99;
        ASSERT_TRUE(TryIsoTextToDateTime(QString::fromLatin1(c.Text), v));
        EXPECT_DOUBLE_EQ(v, c.Value);
    }
    // These are refused: February 29 in 2023, hour 24, an unpadded month, minute 60, trailing
    // text, empty text, and an hour without minutes. make_unique supplies a throwaway out value.
    for (const char* bad : {"2023-02-29", "24:00", "2024-1-1", "12:60", "2024-01-01x", "", "2024-01-01 10"})
        EXPECT_FALSE(TryIsoTextToDateTime(QString::fromLatin1(bad), *std::make_unique<double>()))
            << bad;
    // Without a type the text has the date and the time to the second; ftDate keeps only the date
    // and ftTime only the time.
    EXPECT_EQ(DateTimeToIsoText(-1.25), "1899-12-29 06:00:00");
    EXPECT_EQ(DateTimeToIsoText(Days(2024, 2, 29) + 0.5, ftDate), "2024-02-29");
    EXPECT_EQ(DateTimeToIsoText(0.75, ftTime), "18:00:00");
}

// A wide CSV text: every column keeps its name, place and value, and a name
// repeated in another case is still refused.
TEST(MemDataSet, WideCsvKeepsEveryColumn)
{
    // Column c holds c * 7, so C1499 must read 10493. The lookups use lowercase names, so they
    // also check case-insensitive lookup over the whole width.
    const int columns = 3000;
    QStringList header, row;
    for (int c = 0; c < columns; ++c) {
        header << QStringLiteral("C%1:Integer").arg(c);
        row << QString::number(c * 7);
    }
    auto ds = NewSet();
    ds->LoadFromCSV(header.join(QLatin1Char(',')) + QStringLiteral("\n") + row.join(QLatin1Char(',')) + QStringLiteral("\n"));
    ASSERT_EQ(ds->FieldDefs().Count(), columns);
    ds->Open();
    for (int c : {0, 1, 1499, columns - 1})
        EXPECT_EQ(ds->FieldByName(QStringLiteral("c%1").arg(c))->AsInteger(), c * 7);
    EXPECT_EQ(ds->FieldDefs().IndexOf(QStringLiteral("C2999")), columns - 1);
    ds->Close();

    auto twice = NewSet();
    // c17 repeats C17 in another case, so the whole load is refused.
    EXPECT_THROW(twice->LoadFromCSV(header.join(QLatin1Char(',')) + QStringLiteral(",c17:String\n")), EDatabaseError);
}

// Names are looked up through an index: it must follow every change of the
// definitions and of the field list (renames, additions, removals), ignore
// case beyond ASCII, and give the first of two fields of one name.
TEST(MemDataSet, NameLookupFollowsEveryChangeOfTheFields)
{
    auto ds = NewSet();
    TFieldDefs& defs = ds->FieldDefs();
    defs.Add(QStringLiteral("Name"), ftString, 10);
    defs.Add(QString::fromUtf8("Ärger"), ftInteger);
    defs.Add(QStringLiteral("Qty"), ftInteger);
    // Case is ignored beyond ASCII: "äRGER" finds the definition at index 1, and "ÄRGER" cannot be
    // added.
    EXPECT_EQ(defs.IndexOf(QString::fromUtf8("äRGER")), 1);
    EXPECT_THROW(defs.Add(QString::fromUtf8("ÄRGER"), ftString), EDatabaseError);
    EXPECT_EQ(defs.Count(), 3);
    // Clear must empty the index too, or "name" would still be found.
    defs.Clear();
    EXPECT_EQ(defs.IndexOf(QStringLiteral("name")), -1);
    defs.Add(QStringLiteral("Qty"), ftInteger);
    defs.Add(QStringLiteral("Name"), ftString, 10);
    EXPECT_EQ(defs.IndexOf(QStringLiteral("NAME")), 1);
    ds->AppendRecord({int64_t(4), QStringLiteral("bolt")});

    // Each field is owned by the data set and attached to it, which makes it a persistent field
    // that Open uses.
    auto field = [&](const char* name) {
        auto* f = new TField(ds.get());
        f->SetFieldName(QString::fromUtf8(name));
        f->SetDataSet(ds.get());
        return f;
    };
    TField* name = field("Name");
    TField* qty = field("Qty");
    ds->Open();
    // The steps run in order and each change stays for the later steps. A second field named QTY
    // does not hide the first Qty until that one is freed, and a field detached from the data set
    // is no longer found. Title (formerly Name) reads "bolt"; Qty and QTY read "4".
    const struct {
        const char* step;
        std::function<void()> change;
        const char* lookup;
        const char* found;  // the name of the field found, or none
    } cases[] = {
        {"as made", [] {}, "nAmE", "Name"},
        {"renamed", [&] { name->SetFieldName(QStringLiteral("Title")); }, "name", nullptr},
        {"by the new name", [] {}, "TITLE", "Title"},
        {"a second of one name", [&] { field("QTY"); }, "qty", "Qty"},
        {"the first one gone", [&] { qty->Free(); }, "Qty", "QTY"},
        {"left the data set", [&] { name->SetDataSet(nullptr); }, "title", nullptr},
    };
    for (const auto& c : cases) {
        c.change();
        TField* found = ds->FindField(QString::fromUtf8(c.lookup));
        if (!c.found) {
            EXPECT_EQ(found, nullptr) << c.step;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.step;
        EXPECT_EQ(found->FieldName(), QString::fromUtf8(c.found)) << c.step;
        EXPECT_EQ(found->AsString(), found->FieldName() == QStringLiteral("Title") || found->FieldName() == QStringLiteral("Name")
                                         ? QStringLiteral("bolt")
                                         : QStringLiteral("4"))
            << c.step;
    }
    name->Free();
    ds->Close();
}

// Columns without a type in the header take it from their cells; the
// delimiter is the header's, unless set.
TEST(MemDataSet, UntypedCsvColumnsTakeTheirCellsType)
{
    // An empty Delimiter or Decimal means not set. The delimiter then comes from the header and
    // the decimal separator from the cells: "1,234.50" under commas and "1.234,25" under
    // semicolons both read as floats. The type widens across cells, integer to large integer to
    // float, and date to date-time. A cell that fits no type makes the column text, such as "n/a"
    // after "12". With "." set, "1,5" is text.
    struct Case {
        const char* Csv;
        const char* Delimiter;
        const char* Decimal;
        TFieldType Type;
        const char* Last;  // the last row's value as text
    } cases[] = {
        {"A\n1\n-2\n\n30\n", "", "", ftInteger, "30"},
        {"A\n1\n9000000000\n", "", "", ftLargeint, "9000000000"},
        {"A,B\n\"1,234.50\",x\n2,y\n", "", "", ftFloat, "2"},
        {"A;B\n1,5;x\n\"1.234,25\";y\n", "", "", ftFloat, "1234.25"},
        {"A\tB\n0.5\tx\n2\ty\n", "", "", ftFloat, "2"},
        {"A|B\n1,5|x\n", "|", ",", ftFloat, "1.5"},
        {"A\n12\n9.57e-4\n", "", "", ftFloat, "0.000957"},
        {"A\n1E6\n-2.5E+2\n", "", "", ftFloat, "-250"},
        {"A;B\n1,5e3;x\n", "", "", ftFloat, "1500"},
        {"A\n1e\n", "", "", ftString, "1e"},
        {"A\ne5\n", "", "", ftString, "e5"},
        {"A;B\n1,5;x\n", "", ".", ftString, "1,5"},  // the separator is set: 1,5 is no number
        {"A\ntrue\nFALSE\n", "", "", ftBoolean, "False"},
        {"A\n2026-01-31\n2026-02-01\n", "", "", ftDate, "2026-02-01"},
        {"A\n2026-01-31 10:30\n2026-02-01\n", "", "", ftDateTime, "2026-02-01 00:00:00"},
        {"A\n12/31/2026\n1/2/2027\n", "", "", ftDate, "2027-01-02"},
        {"A\n12\nn/a\n", "", "", ftString, "n/a"},
        {"A\n\n\n", "", "", ftString, ""},
    };
    for (const Case& c : cases) {
        auto ds = NewSet();
        ds->SetDelimiter(QString::fromLatin1(c.Delimiter));
        ds->SetDecimalSeparator(QString::fromLatin1(c.Decimal));
        ds->LoadFromCSV(QString::fromLatin1(c.Csv));
        ds->Open();
        TField* a = ds->FieldByName(QStringLiteral("A"));
        EXPECT_EQ(a->DataType(), c.Type) << c.Csv;
        // Stops on the last record: RecNo reaching RecordCount ends the walk before Next is called
        // again.
        while (!ds->Eof() && ds->RecNo() < ds->RecordCount())
            ds->Next();
        EXPECT_EQ(a->AsString(), QString::fromLatin1(c.Last)) << c.Csv;
    }
}

TEST(MemDataSet, AnIndexOutsideTheFieldListsIsTheLibrarysListError)
{
    auto ds = NewSet();
    ds->FieldDefs().Add("Name", ftString, 20);
    ds->FieldDefs().Add("Qty", ftInteger);
    ds->Open();
    struct Case {
        const char* Name;
        std::function<QString(int)> At;
    };
    // Each accessor is tried at -1, one past the end and far past it.
    const Case cases[] = {
        {"definitions' Items", [&](int i) { return ds->FieldDefs().Items(i).Name; }},
        {"definitions' operator[]", [&](int i) { return ds->FieldDefs()[i].Name; }},
        {"fields' Fields", [&](int i) { return ds->Fields().Fields(i)->FieldName(); }},
        {"fields' operator[]", [&](int i) { return ds->Fields()[i]->FieldName(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.At(1), QStringLiteral("Qty"));
        for (int index : {-1, 2, 1000}) {
            QString message;
            try {
                c.At(index);
            } catch (const Exception& e) {
                message = e.Message();
                EXPECT_NE(dynamic_cast<const EListError*>(&e), nullptr);
            } catch (const std::exception& e) {
                message = QStringLiteral("std::exception: %1").arg(QString::fromUtf8(e.what()));
            }
            EXPECT_EQ(message.toStdString(), QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
        }
    }
}
