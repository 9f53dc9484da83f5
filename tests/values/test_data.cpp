// Typed values: the kind-by-accessor conversion tables, accumulators, and
// the checked conversions.
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "report/ZeqCurr.h"
#include "report/ZeqData.h"
#include "report/ZeqFloat.h"

#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <memory>

using namespace kiv;

namespace {

using Make = std::function<std::unique_ptr<TZeqData>()>;

// Each call of the returned factory makes a fresh T and fills it, so a table row can hand out as
// many independent values as it has columns.
template <typename T, typename Fill> Make Maker(Fill fill)
{
    return [fill] {
        auto v = std::make_unique<T>();
        fill(*v);
        return std::unique_ptr<TZeqData>(std::move(v));
    };
}

// Reads the whole stream from position 0 whatever its current position; ReadBuffer is skipped for
// an empty stream.
QByteArray StreamBytes(TStream* s)
{
    QByteArray b(qsizetype(s->Size()), Qt::Uninitialized);
    s->SetPosition(0);
    if (!b.isEmpty())
        s->ReadBuffer(b.data(), b.size());
    return b;
}

// Lower-case hex, two digits per byte.
QString Hex(TStream* s) { return QString::fromLatin1(StreamBytes(s).toHex()); }

// Runs F and describes its result, or the error it raises.
QString Outcome(const std::function<QString()>& f)
{
    // The two specific handlers come before the Exception handler so those errors show as short
    // tags; any other Exception gives "!" and its message, which is how blobMsg arises.
    try {
        return f();
    } catch (const EAbstractError&) {
        return QStringLiteral("!abstract");
    } catch (const EConvertError&) {
        return QStringLiteral("!convert");
    } catch (const Exception& e) {
        return QStringLiteral("!") + e.Message();
    }
}

QString Num(double v) { return QString::number(v, 'g', 17); }

// Starts with "!" because reading a blob or graphic as text raises an Exception with this message.
const QString blobMsg = QStringLiteral("!I am not allowing blob or graphic value AsString.");
// Without "!": an unknown value returns this text instead of raising.
const QString unknownMsg = QStringLiteral("Unknown type, check to see if field exists.");
const double kDay = 45356; // 5 March 2024

} // namespace

TEST(ZeqData, KindsAndDataTypes)
{
    // Each kind reports its own data type, and none starts null.
    struct Case { std::unique_ptr<TZeqData> v; TZeqDataTypes t; } cases[] = {
        {std::make_unique<TZeqUnknown>(), dtypeUnknown}, {std::make_unique<TZeqString>(), dtypeString},
        {std::make_unique<TZeqFloat>(), dtypeFloat},     {std::make_unique<TZeqInteger>(), dtypeInteger},
        {std::make_unique<TZeqBoolean>(), dtypeBoolean}, {std::make_unique<TZeqDateTime>(), dtypeDateTime},
        {std::make_unique<TZeqBlob>(), dtypeBlob},       {std::make_unique<TZeqMemo>(), dtypeMemo},
        {std::make_unique<TZeqGraphic>(), dtypeGraphic}, {std::make_unique<TZeqCurrency>(), dtypeCurrency},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.v->DataType(), c.t);
        EXPECT_FALSE(c.v->IsNull());
    }
    EXPECT_EQ(int(dtypeCurrency), 9);
    EXPECT_EQ(int(ttValue), 5);
}

// Text streams are UTF-16LE with no byte-order mark ("42" is 3400 3200), while blob, graphic and
// memo streams keep their fffe mark. Currency keeps four decimals, so integer 7 is 70000 raw and
// raw 27500 reads as 2.75. A date-time reads as its date only, dropping the half day, and a zero
// date-time reads as empty text. Float -2.75 gives -2, cut toward zero.
TEST(ZeqData, ReadingEveryKindAsEveryKind)
{
    // Columns: AsString, AsInteger, AsFloat, AsCurrency (raw), AsDateTime,
    // AsBoolean, AsStream (hex), AsStrings (items joined by |).
    struct Row { const char* name; Make make; QString want[8]; } rows[] = {
        {"String 42", Maker<TZeqString>([](auto& v) { v.SetAsString(QStringLiteral("42")); }),
         {"42", "42", "42", "0", "!convert", "false", "34003200", "42"}},
        {"String yes", Maker<TZeqString>([](auto& v) { v.SetAsString(QStringLiteral("yes")); }),
         {"yes", "!convert", "0", "0", "!convert", "true", "790065007300", "yes"}},
        {"String date", Maker<TZeqString>([](auto& v) { v.SetAsString(QStringLiteral("3/5/2024")); }),
         {"3/5/2024", "!convert", "0", "0", "45356", "false", "33002f0035002f003200300032003400", "3/5/2024"}},
        {"String empty", Maker<TZeqString>([](auto&) {}),
         {"", "!convert", "0", "0", "!convert", "false", "", ""}},
        {"Integer 7", Maker<TZeqInteger>([](auto& v) { v.SetAsInteger(7); }),
         {"7", "7", "7", "70000", "!abstract", "true", "3700", "7"}},
        {"DateTime", Maker<TZeqDateTime>([](auto& v) { v.SetAsDateTime(kDay + 0.5); }),
         {"3/5/2024", "!abstract", "45356.5", "0", "45356.5", "false", "33002f0035002f003200300032003400", "3/5/2024"}},
        {"DateTime 0", Maker<TZeqDateTime>([](auto&) {}),
         {"", "!abstract", "0", "0", "0", "false", "", ""}},
        {"Boolean", Maker<TZeqBoolean>([](auto& v) { v.SetAsBoolean(true); }),
         {"True", "1", "1", "0", "!abstract", "true", "5400720075006500", "True"}},
        {"Float", Maker<TZeqFloat>([](auto& v) { v.SetAsFloat(-2.75); }),
         {"-2.75", "-2", "-2.75", "0", "!abstract", "true", "2d0032002e0037003500", "-2.75"}},
        {"Currency", Maker<TZeqCurrency>([](auto& v) { v.SetAsCurrency(TCurrency::FromRaw(27500)); }),
         {"2.75", "2", "2.75", "27500", "!abstract", "true", "32002e0037003500", "2.75"}},
        {"Blob", Maker<TZeqBlob>([](auto& v) { v.SetAsString(QStringLiteral("A")); }),
         {blobMsg, "!abstract", "0", "0", "!abstract", "false", "fffe4100", blobMsg}},
        {"Graphic", Maker<TZeqGraphic>([](auto& v) { v.SetAsString(QStringLiteral("A")); }),
         {blobMsg, "!abstract", "0", "0", "!abstract", "false", "fffe4100", blobMsg}},
        {"Memo", Maker<TZeqMemo>([](auto& v) { v.SetAsString(QStringLiteral("a\r\nb")); }),
         {"a\r\nb", "!abstract", "0", "0", "!abstract", "false", "fffe61000d000a006200", "a|b"}},
        {"Unknown", Maker<TZeqUnknown>([](auto&) {}),
         {unknownMsg, "!abstract", "0", "0", "!abstract", "false", "", unknownMsg}},
    };
    for (auto& r : rows) {
        // One value per row; all eight readers below act on it in turn.
        auto v = r.make();
        const std::function<QString()> get[8] = {
            [&] { return v->AsString(); },
            [&] { return QString::number(v->AsInteger()); },
            [&] { return Num(v->AsFloat()); },
            [&] { return QString::number(v->AsCurrency().Raw); },
            [&] { return Num(v->AsDateTime()); },
            [&] { return QString::fromLatin1(v->AsBoolean() ? "true" : "false"); },
            [&] { return Hex(v->AsStream()); },
            [&] { return v->AsStrings()->Items().join(QLatin1Char('|')); },
        };
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(Outcome(get[k]), r.want[k]) << r.name << " column " << k;
    }
}

// Each cell uses a fresh value, so no setter sees what an earlier column wrote. Date-time is read
// back as a number and the byte kinds as stream hex, so the stored form shows. Integer and float
// keep 12.5 as 12 and true as 1; a boolean takes "12" as False but 12 and 12.5 as True.
TEST(ZeqData, WritingEveryKindAsEveryKind)
{
    // Columns: SetAsString("12"), SetAsInteger(12), SetAsFloat(12.5),
    // SetAsCurrency(12.5), SetAsDateTime(5 March 2024), SetAsBoolean(true),
    // SetAsStream(bytes 41 42), SetAsStrings(x, y); each then read back.
    const QString bom12 = QStringLiteral("fffe31003200");
    // A list written to a memo is stored with a byte-order mark and each line ended by CRLF, the
    // last one included.
    const QString strings = QString::fromLatin1(EncodeUtf16LE(QStringLiteral("x\r\ny\r\n"), true).toHex());
    // The cell result for a kind that has no setter of that sort.
    const QString no = QStringLiteral("!abstract");
    using Read = std::function<QString(TZeqData&)>;
    const Read text = [](TZeqData& v) { return v.AsString(); };
    const Read number = [](TZeqData& v) { return Num(v.AsFloat()); };
    const Read bytes = [](TZeqData& v) { return Hex(v.AsStream()); };
    struct Row { const char* name; Make make; Read read; QString want[8]; } rows[] = {
        {"String", Maker<TZeqString>([](auto&) {}), text, {"12", "12", "12.5", no, "3/5/2024", "True", no, no}},
        {"Integer", Maker<TZeqInteger>([](auto&) {}), text, {"12", "12", "12", no, no, "1", no, no}},
        {"DateTime", Maker<TZeqDateTime>([](auto&) {}), number, {"!convert", no, "12.5", no, "45356", no, no, no}},
        {"Boolean", Maker<TZeqBoolean>([](auto&) {}), text, {"False", "True", "True", no, no, "True", no, no}},
        {"Float", Maker<TZeqFloat>([](auto&) {}), text, {"12", "12", "12.5", no, no, "1", no, no}},
        {"Currency", Maker<TZeqCurrency>([](auto&) {}), text, {"12", "12", "12.5", "12.5", no, "1", no, no}},
        {"Blob", Maker<TZeqBlob>([](auto&) {}), bytes, {bom12, no, no, no, no, no, "4142", no}},
        {"Graphic", Maker<TZeqGraphic>([](auto&) {}), bytes, {bom12, no, no, no, no, no, "4142", no}},
        {"Unknown", Maker<TZeqUnknown>([](auto&) {}), bytes, {bom12, no, no, no, no, no, "4142", no}},
        {"Memo", Maker<TZeqMemo>([](auto&) {}), bytes, {bom12, no, no, no, no, no, "4142", strings}},
    };
    TMemoryStream source;
    source.WriteBuffer("AB", 2); // left at its end: the whole stream is copied anyway
    TStringList list;
    list.Add(QStringLiteral("x"));
    list.Add(QStringLiteral("y"));
    for (auto& r : rows) {
        const std::function<void(TZeqData&)> set[8] = {
            [](TZeqData& v) { v.SetAsString(QStringLiteral("12")); },
            [](TZeqData& v) { v.SetAsInteger(12); },
            [](TZeqData& v) { v.SetAsFloat(12.5); },
            [](TZeqData& v) { v.SetAsCurrency(TCurrency::FromRaw(125000)); },
            [](TZeqData& v) { v.SetAsDateTime(kDay); },
            [](TZeqData& v) { v.SetAsBoolean(true); },
            [&](TZeqData& v) { v.SetAsStream(&source); },
            [&](TZeqData& v) { v.SetAsStrings(&list); },
        };
        for (int k = 0; k < 8; ++k) {
            // A new value for each column.
            auto v = r.make();
            EXPECT_EQ(Outcome([&] {
                          set[k](*v);
                          return r.read(*v);
                      }),
                      r.want[k])
                << r.name << " column " << k;
        }
    }
}

TEST(ZeqData, TextRules)
{
    TZeqString s;
    s.SetAsString(QStringLiteral("yes"));
    // A string's AsBoolean takes "yes" and a lone T, Y, t or y as true, but a boolean's
    // SetAsString does not take "yes": only "true", in any case, sets it.
    EXPECT_TRUE(s.AsBoolean());
    TZeqBoolean b;
    b.SetAsString(QStringLiteral("yes"));
    EXPECT_FALSE(b.AsBoolean());
    b.SetAsString(QStringLiteral("tRUE"));
    EXPECT_TRUE(b.AsBoolean());
    for (const char* t : {"T", "Y", "t", "y"}) {
        s.SetAsString(QString::fromLatin1(t));
        EXPECT_TRUE(s.AsBoolean()) << t;
    }
    s.SetAsString(QStringLiteral("Nope"));
    EXPECT_FALSE(s.AsBoolean());
    // A failed setter keeps the old value.
    TZeqInteger i;
    i.SetAsInteger(5);
    EXPECT_THROW(i.SetAsString(QStringLiteral("five")), EConvertError);
    EXPECT_EQ(i.AsInteger(), 5);
    TZeqFloat f;
    EXPECT_THROW(f.SetAsString(QStringLiteral("1,5")), EConvertError);
    // The failed float setter added nothing to the accumulator: its count is still 0.
    EXPECT_EQ(f.Calc().Count(), 0);
    TZeqDateTime d;
    d.SetAsDateTime(kDay);
    EXPECT_THROW(d.SetAsString(QStringLiteral("someday")), EConvertError);
    EXPECT_EQ(d.AsDateTime(), kDay);
    d.SetAsString(QStringLiteral("3/6/2024 18:00"));
    // Month comes first, so 3/6/2024 is the day after kDay, and 18:00 is 0.75 of a day, giving
    // kDay + 1.75.
    EXPECT_EQ(d.AsDateTime(), kDay + 1.75);
    // A null date-time reads as empty text.
    d.SetIsNull(true);
    EXPECT_EQ(d.AsString(), QString());
}

TEST(ZeqData, OutOfRangeConversionsRaise)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TZeqInteger i;
    i.SetAsInteger(5);
    // 1e19 is beyond int64_t's range of about 9.22e18, so it raises along with NaN and infinity,
    // and each time the old 5 stays.
    for (double bad : {nan, 1e19, -1e19, std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(i.SetAsFloat(bad), EConvertError) << bad;
        EXPECT_EQ(i.AsInteger(), 5);
    }
    // beyond 32 bits the value is kept; reading it as a 32-bit integer raises
    i.SetAsFloat(1e10);
    EXPECT_EQ(i.AsLargeInt(), 10000000000LL);
    EXPECT_THROW(i.AsInteger(), EConvertError);
    i.SetAsFloat(-7.9);
    // Fractions are cut toward zero: -7.9 reads as -7.
    EXPECT_EQ(i.AsInteger(), -7);

    TZeqFloat f;
    // 3e9 is beyond int32_t's 2147483647, so reading a float that large as an integer raises, as
    // NaN does.
    for (double bad : {nan, 3e9, -3e9}) {
        f.SetAsFloat(bad);
        EXPECT_THROW(f.AsInteger(), EConvertError) << bad;
    }

    TZeqCurrency c;
    c.SetAsFloat(1);
    // With four decimals a 64-bit raw value covers about ±9.22e14, so 1e15 and -1e300 raise
    // through both setters, as NaN does.
    for (double bad : {nan, 1e15, -1e300}) {
        EXPECT_THROW(c.SetAsFloat(bad), EConvertError) << bad;
        EXPECT_THROW(c.SetValueFloat(bad), EConvertError) << bad;
    }
    // Only the first SetAsFloat(1) reached the accumulator; each failed call added nothing.
    EXPECT_EQ(c.Calc().Count(), 1);
    c.SetAsFloat(3e9);
    EXPECT_THROW(c.AsInteger(), EConvertError);
    // A running sum may pass the currency range; read beyond it, it raises
    // instead of wrapping, and back within it reads exactly.
    TZeqCurrency big;
    big.SetTotalType(ttSum);
    big.SetValueCurrency(TCurrency::FromRaw(std::numeric_limits<int64_t>::max()));
    big.SetValueCurrency(TCurrency::FromRaw(1));
    // One raw unit past the largest 64-bit value raises EMathError; the -2 that follows brings the
    // sum back to max - 1, which reads exactly.
    EXPECT_THROW(big.AsCurrency(), EMathError);
    big.SetValueCurrency(TCurrency::FromRaw(-2));
    EXPECT_EQ(big.AsCurrency().Raw, std::numeric_limits<int64_t>::max() - 1);
}

TEST(ZeqData, LongTextGoesThroughStreamsWhole)
{
    // An RTF document held in a string value: far beyond 256 characters.
    QString rtf = QStringLiteral("{\\rtf1\\ansi ");
    while (rtf.size() < 5000)
        rtf += QStringLiteral("Some paragraph text \\par ");
    rtf += QLatin1Char('}');
    TZeqString s;
    s.SetAsString(rtf);
    const QByteArray bytes = StreamBytes(s.AsStream());
    // Two bytes per character and no byte-order mark in a string's stream.
    EXPECT_EQ(bytes.size(), rtf.size() * 2);
    EXPECT_EQ(bytes, EncodeUtf16LE(rtf, false));
    // AsStream hands back its stream at position 0 even though StreamBytes above read to the end.
    EXPECT_EQ(s.AsStream()->Position(), 0);

    TZeqMemo m;
    m.SetAsString(rtf);
    EXPECT_EQ(m.AsString(), rtf);
}

TEST(ZeqData, MemoDecodesItsStream)
{
    // A UTF-8 mark selects UTF-8; bytes that are not UTF-8 and carry no mark are read one byte per
    // character, as the second case shows; FE FF selects big-endian UTF-16. Lines split at \n as
    // well as at \r\n, and empty input gives empty text and no lines.
    struct Case { QByteArray bytes; QString text; QStringList lines; } cases[] = {
        {QByteArray("\xEF\xBB\xBFone\ntw\xC3\xA9"), QStringLiteral("one\ntwé"), {"one", QStringLiteral("twé")}},
        {QByteArray("caf\xE9\r\n\x80", 7), QStringLiteral("café\r\n€"), {QStringLiteral("café"), QStringLiteral("€")}},
        {QByteArray("\xFE\xFF\x00\x41", 4), QStringLiteral("A"), {"A"}},
        {QByteArray(), QString(), {}},
    };
    for (auto& c : cases) {
        TMemoryStream src;
        // WriteBuffer is skipped for empty input, leaving an empty stream.
        if (!c.bytes.isEmpty())
            src.WriteBuffer(c.bytes.constData(), c.bytes.size());
        TZeqMemo m;
        m.SetAsStream(&src);
        EXPECT_EQ(m.AsString(), c.text);
        EXPECT_EQ(m.AsStrings()->Items(), c.lines);
    }
    // A memo's own list written back keeps its lines.
    TZeqMemo m;
    m.SetAsString(QStringLiteral("a\r\nb"));
    // The list passed in is the memo's own, and both lines survive the write.
    m.SetAsStrings(m.AsStrings());
    EXPECT_EQ(m.AsStrings()->Items(), QStringList({"a", "b"}));
    // Writing empty text leaves an empty stream.
    m.SetAsString(QString());
    EXPECT_EQ(m.AsStream()->Size(), 0);
}

TEST(ZeqData, SetValueStoresNativeValues)
{
    const QString text = QStringLiteral("abc");
    const int32_t n = -9;
    const double when = kDay + 0.25;
    const bool yes = true;
    const double x = 1.25;
    const TCurrency money = TCurrency::FromRaw(123456);
    TZeqString s;
    // SetValue takes a pointer to the kind's native type.
    s.SetValue(&text);
    EXPECT_EQ(s.AsString(), text);
    TZeqInteger i;
    i.SetValue(&n);
    EXPECT_EQ(i.AsInteger(), n);
    TZeqDateTime d;
    d.SetValue(&when);
    EXPECT_EQ(d.AsDateTime(), when);
    TZeqBoolean b;
    b.SetValue(&yes);
    EXPECT_TRUE(b.AsBoolean());
    TZeqFloat f;
    f.SetValue(&x);
    f.SetValue(&x);
    // Both SetValue calls reach the accumulator: 1.25 + 1.25 = 2.5.
    EXPECT_EQ(f.Calc().Sum(), 2.5);
    TZeqCurrency c;
    c.SetValue(&money);
    EXPECT_EQ(c.AsCurrency(), money);
    TMemoryStream bytes;
    bytes.WriteBuffer("xyz", 3);
    TZeqBlob blob;
    blob.SetValue(&bytes);
    // A blob copies the given stream's bytes.
    EXPECT_EQ(StreamBytes(blob.AsStream()), QByteArray("xyz"));
}

TEST(ZeqData, SetDataCopiesValueAndNullMark)
{
    TZeqString s1, s2;
    s1.SetAsString(QStringLiteral("x"));
    s1.SetIsNull(true);
    s2.SetData(&s1);
    EXPECT_EQ(s2.AsString(), QStringLiteral("x"));
    // Value and null mark both come over.
    EXPECT_TRUE(s2.IsNull());

    TZeqFloat f1, f2;
    for (double v : {2.0, 5.0, 3.0})
        f1.SetAsFloat(v);
    // A float's SetData copies the whole accumulator, so the sum 2 + 5 + 3 = 10, the count 3 and
    // the minimum 2 all follow.
    f2.SetData(&f1);
    f2.SetTotalType(ttSum);
    EXPECT_EQ(f2.AsFloat(), 10);
    EXPECT_EQ(f2.Calc().Count(), 3);
    EXPECT_EQ(f2.Calc().Min(), 2);

    TZeqCurrency c1, c2;
    c1.SetAsCurrency(TCurrency::FromRaw(7));
    c1.SetAsCurrency(TCurrency::FromRaw(8));
    c2.SetData(&c1);
    c2.SetTotalType(ttAverage);
    EXPECT_EQ(c2.AsCurrency().Raw, 8); // 7.5 raw units, halves to even

    TZeqMemo m1, m2;
    m1.SetAsString(QStringLiteral("memo"));
    m2.SetData(&m1);
    EXPECT_EQ(m2.AsString(), QStringLiteral("memo"));

    // Reset: zero, not null.
    s2.Reset();
    f2.Reset();
    m2.Reset();
    EXPECT_EQ(s2.AsString(), QString());
    EXPECT_FALSE(s2.IsNull());
    EXPECT_EQ(f2.AsFloat(), 0);
    EXPECT_EQ(m2.AsStream()->Size(), 0);
}

TEST(ZeqCalc, FiguresOverFloatAndIntegerInput)
{
    // The integer row shows SetAsInteger feeds the same figures: 4 - 2 + 7 = 9 over 3 gives an
    // average of 3, and the value is the last one entered, 7. An empty series gives 0 for every
    // figure.
    struct Row { std::vector<double> in; bool asInteger; double sum, count, max, min, average, value; } rows[] = {
        {{2, 5, 3}, false, 10, 3, 5, 2, 10.0 / 3, 3},
        {{4, -2, 7}, true, 9, 3, 7, -2, 3, 7},
        {{-5, -3}, false, -8, 2, -3, -5, -4, -3},
        {{}, false, 0, 0, 0, 0, 0, 0},
    };
    const TZeqTotalType types[] = {ttSum, ttCount, ttMax, ttMin, ttAverage, ttValue};
    for (const auto& r : rows) {
        TZeqFloat f;
        for (double x : r.in)
            r.asInteger ? f.SetAsInteger(int32_t(x)) : f.SetAsFloat(x);
        const double want[] = {r.sum, r.count, r.max, r.min, r.average, r.value};
        for (int k = 0; k < 6; ++k) {
            f.SetTotalType(types[k]);
            EXPECT_DOUBLE_EQ(f.AsFloat(), want[k]) << "figure " << k;
        }
        // After Reset every figure reads 0.
        f.Reset();
        for (TZeqTotalType t : types) {
            f.SetTotalType(t);
            EXPECT_EQ(f.AsFloat(), 0);
        }
    }
    // The count and average of the first series, as text.
    TZeqFloat f;
    for (double x : {2.0, 5.0, 3.0})
        f.SetAsFloat(x);
    f.SetTotalType(ttAverage);
    // 10 / 3 as text shows 15 significant digits.
    EXPECT_EQ(f.AsString(), QStringLiteral("3.33333333333333"));
}

TEST(ZeqCalc, FiguresOverCurrencyInput)
{
    // Raw inputs and the raw figures: sum, count (as an amount), max, min,
    // average (halves to even), value.
    struct Row { std::vector<int64_t> in; int64_t sum, count, max, min, average, value; } rows[] = {
        {{1, 4}, 5, 20000, 4, 1, 2, 4},        // 2.5 -> 2
        {{3, 4}, 7, 20000, 4, 3, 4, 4},        // 3.5 -> 4
        {{-1, -4}, -5, 20000, -1, -4, -2, -4}, // -2.5 -> -2
        {{1, 2, 3, 4}, 10, 40000, 4, 1, 2, 4}, // 2.5 -> 2
        {{3, 10, 10, 7}, 30, 40000, 10, 3, 8, 7}, // 7.5 -> 8
        {{1, 1, 0}, 2, 30000, 1, 0, 1, 0},     // 0.67 -> 1
        {{125000, 27500}, 152500, 20000, 125000, 27500, 76250, 27500},
    };
    const TZeqTotalType types[] = {ttSum, ttCount, ttMax, ttMin, ttAverage, ttValue};
    for (const auto& r : rows) {
        TZeqCurrency c;
        for (int64_t x : r.in)
            c.SetValueCurrency(TCurrency::FromRaw(x));
        const int64_t want[] = {r.sum, r.count, r.max, r.min, r.average, r.value};
        for (int k = 0; k < 6; ++k) {
            c.SetTotalType(types[k]);
            EXPECT_EQ(c.AsCurrency().Raw, want[k]) << "figure " << k;
            EXPECT_EQ(c.AsFloat(), k == 1 ? double(r.in.size()) : double(want[k]) / 10000) << "figure " << k;
        }
    }
    // Four values counted: 4 as a float, 40000 raw.
    TZeqCurrency c;
    // 1.5 + 2 + 0.25 + 9 = 12.75.
    for (double x : {1.5, 2.0, 0.25, 9.0})
        c.SetAsFloat(x);
    c.SetTotalType(ttCount);
    EXPECT_EQ(c.AsFloat(), 4);
    EXPECT_EQ(c.AsCurrency().Raw, 40000);
    EXPECT_EQ(c.AsString(), QStringLiteral("4"));
    c.SetTotalType(ttSum);
    EXPECT_EQ(c.AsString(), QStringLiteral("12.75"));
    // Floats enter as raw units, halves to even.
    TZeqCurrency h;
    h.SetAsFloat(0.00025);
    // 0.00025 is 2.5 raw units and rounds to the even 2; "2.00015" is 20001.5 and rounds to 20002.
    EXPECT_EQ(h.AsCurrency().Raw, 2);
    h.SetAsString(QStringLiteral("2.00015"));
    EXPECT_EQ(h.AsCurrency().Raw, 20002);
}

// Decimals as the databases write them, and doubles that are the nearest
// ones to short decimals, read as mantissa and scale; anything else is no
// exact decimal.
TEST(ZeqCalc, ExactDecimalsFromTextAndDoubles)
{
    // ScaledFromText gives the digits as an integer mantissa and the number of decimals as scale;
    // printing at that scale shows they survive, as "1.50" keeps its trailing zero.
    const auto text = [](const char* t) -> std::string {
        __int128 m = 0;
        int scale = 0;
        if (!ScaledFromText(QString::fromLatin1(t), m, scale))
            return "none";
        return DecimalToText(DecimalOfScaled(m, scale), ffFixed, 40, scale, FormatSettings()).toStdString();
    };
    EXPECT_EQ(text("0.01"), "0.01");
    EXPECT_EQ(text("-12345678901234567.8901"), "-12345678901234567.8901");
    EXPECT_EQ(text("+7"), "7");
    EXPECT_EQ(text("0"), "0");
    EXPECT_EQ(text("1.50"), "1.50");
    // Exponents, NaN, a second point, empty text and the 39-digit number are all refused.
    EXPECT_EQ(text("NaN"), "none");
    EXPECT_EQ(text("1e5"), "none");
    EXPECT_EQ(text("1.2.3"), "none");
    EXPECT_EQ(text(""), "none");
    EXPECT_EQ(text("123456789012345678901234567890123456789"), "none");  // 39 digits
    const auto dbl = [](double d) -> std::string {
        __int128 m = 0;
        int scale = 0;
        if (!ScaledFromDouble(d, m, scale))
            return "none";
        return DecimalToText(DecimalOfScaled(m, scale), ffGeneral, 40, 0, FormatSettings()).toStdString();
    };
    EXPECT_EQ(dbl(0.1), "0.1");
    EXPECT_EQ(dbl(2.5), "2.5");
    EXPECT_EQ(dbl(-1234.5678), "-1234.5678");
    EXPECT_EQ(dbl(1e20), "100000000000000000000");
    EXPECT_EQ(dbl(0.1 + 0.2), "none");  // 0.30000000000000004
    EXPECT_EQ(dbl(1.0 / 3), "none");
    // 1e300 has no exact decimal form here and is refused.
    EXPECT_EQ(dbl(1e300), "none");
}

// A series of decimals keeps its figures exactly, at the largest scale seen;
// a value that is no decimal ends the exact series.
TEST(ZeqCalc, DecimalSeriesStayExact)
{
    TZeqCalc c;
    // NewDecimal takes mantissa, scale and the double: (1, 2) is 0.01 and (-25, 3) is -0.025.
    c.NewDecimal(1, 2, 0.01);
    c.NewWhole(3);
    c.NewDecimal(-25, 3, -0.025);
    ASSERT_TRUE(c.IsExact());
    // 0.01 has decimals, so the series is not whole.
    EXPECT_FALSE(c.IsWhole());
    const auto fixed = [](const TDecimal& d) { return DecimalToText(d, ffFixed, 40, 4, FormatSettings()).toStdString(); };
    // 0.01 + 3 - 0.025 = 2.985, printed with four places; the average is 2.985 / 3 = 0.995, and
    // the value is the last entry, -0.025.
    EXPECT_EQ(fixed(c.ExactFigure(ttSum)), "2.9850");
    EXPECT_EQ(fixed(c.ExactFigure(ttMin)), "-0.0250");
    EXPECT_EQ(fixed(c.ExactFigure(ttMax)), "3.0000");
    EXPECT_EQ(fixed(c.ExactFigure(ttAverage)), "0.9950");
    EXPECT_EQ(fixed(c.ExactFigure(ttValue)), "-0.0250");
    EXPECT_EQ(fixed(c.ExactFigure(ttCount)), "3.0000");
    TZeqCalc copy;
    // Assign carries the exact state over.
    copy.Assign(c);
    EXPECT_EQ(fixed(copy.ExactFigure(ttSum)), "2.9850");
    // 0.1 + 0.2 is no short decimal, so the series stops being exact.
    c.NewVal(0.1 + 0.2);
    EXPECT_FALSE(c.IsExact());
    // Reset clears that state, and the next decimal starts an exact series again.
    c.Reset();
    c.NewDecimal(1, 2, 0.01);
    EXPECT_TRUE(c.IsExact());
}
