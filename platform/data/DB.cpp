/*
 * Implements the field types, ISO 8601 date text, conversions of stored field values, field
 * definitions and the data set with its data sources and data links. A data set's kind fills
 * FFieldDefs and supplies records through InternalOpen, GetRecord, GetRecordCount and
 * InternalClose. DoOpen binds each TField to a column by name (FFieldNo, 1-based), and GoTo loads
 * one record into FCurrent, which TField::Value reads through CurrentValue. Changes travel as
 * DataEvent from the data set to each registered TDataSource, then to its TDataLinks, which call
 * their hooks. The pointer lists on both sides (FFields, FDefaultFields, FDataSources, FLinks) are
 * kept in step only by SetDataSet, AddField, RemoveField and SetDataSource.
 */
#include "platform/data/DB.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/StringLists.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/TypInfo.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kiv {

// ---- field types

namespace {
// Indexed by TFieldType value, so the order must follow the enum; the static_assert below checks
// only the count. FieldTypeInfo takes its enum names from this same array.
const char* const FieldTypeNames[] = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency", "ftBCD",
    "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic",
    "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString",
    "ftLargeint", "ftADT", "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
    "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte", "ftExtended", "ftConnection",
    "ftParams", "ftStream", "ftTimeStampOffset", "ftObject", "ftSingle"};
constexpr int FieldTypeCount = int(sizeof FieldTypeNames / sizeof FieldTypeNames[0]);
static_assert(FieldTypeCount == ftSingle + 1);

// Returned by reference wherever a field has no stored value; being a namespace-level constant,
// the reference stays valid.
const TFieldValue NullValue;
// Day 0 of a TDateTime: whole days count from here, so 1900-01-01 is 2.0.
const QDate DayZero(1899, 12, 30);
} // namespace

QString FieldTypeName(TFieldType type)
{
    // Out-of-range values give empty text rather than reading outside the array.
    if (type < 0 || type >= FieldTypeCount)
        return QString();
    return QString::fromLatin1(FieldTypeNames[type]);
}

bool IsIntegerFieldType(TFieldType t)
{
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
    case ftShortint: case ftByte:
        return true;
    default:
        return false;
    }
}

bool IsFloatFieldType(TFieldType t)
{
    switch (t) {
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftSingle: case ftExtended:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeFieldType(TFieldType t)
{
    switch (t) {
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset:
        return true;
    default:
        return false;
    }
}

bool IsStringFieldType(TFieldType t)
{
    switch (t) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid:
        return true;
    default:
        return false;
    }
}

bool IsMemoFieldType(TFieldType t)
{
    switch (t) {
    case ftMemo: case ftWideMemo: case ftFmtMemo: case ftOraClob:
        return true;
    default:
        return false;
    }
}

bool IsBlobFieldType(TFieldType t)
{
    switch (t) {
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: case ftTypedBinary: case ftOraBlob:
    case ftParadoxOle: case ftDBaseOle: case ftStream:
        return true;
    default:
        return false;
    }
}

// ---- ISO 8601 dates

namespace {

// Reads Count digits at Pos.
bool Digits(const QString& s, qsizetype& pos, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
        // Only ASCII '0'..'9' count; on failure pos is left partly advanced, and callers then give
        // up.
        if (pos >= s.size() || s.at(pos) < QLatin1Char('0') || s.at(pos) > QLatin1Char('9'))
            return false;
        value = value * 10 + (s.at(pos).unicode() - '0');
    }
    return true;
}

bool Char(const QString& s, qsizetype& pos, char c)
{
    if (pos < s.size() && s.at(pos) == QLatin1Char(c)) {
        ++pos;
        return true;
    }
    return false;
}

// hh:mm[:ss[.fff...]] as a fraction of a day.
bool ParseTime(const QString& s, qsizetype& pos, double& fraction)
{
    // Hours and minutes are required; seconds and a fraction are optional. Example: "12:30:15.5"
    // gives (43200 + 1800 + 15 + 0.5) / 86400 ≈ 0.52101.
    int h, m, sec = 0;
    if (!Digits(s, pos, 2, h) || !Char(s, pos, ':') || !Digits(s, pos, 2, m))
        return false;
    double frac = 0;
    if (Char(s, pos, ':')) {
        if (!Digits(s, pos, 2, sec))
            return false;
        if (Char(s, pos, '.')) {
            double scale = 0.1;
            int n = 0;
            // isDigit also accepts digits of other scripts, so the < 128 test keeps to ASCII.
            while (pos < s.size() && s.at(pos).isDigit() && s.at(pos).unicode() < 128) {
                // Only the first nine fraction digits add to the value; further digits are
                // consumed and dropped.
                if (n++ < 9)
                    frac += (s.at(pos).unicode() - '0') * scale;
                scale /= 10;
                ++pos;
            }
            // A '.' with no digit after it is refused.
            if (n == 0)
                return false;
        }
    }
    // Ranges are checked only after reading, so "24:00" and a leap second ":60" are refused.
    if (h > 23 || m > 59 || sec > 59)
        return false;
    fraction = (h * 3600.0 + m * 60.0 + sec + frac) / 86400.0;
    return true;
}

} // namespace

// Accepts "yyyy-MM-dd", optionally followed by 'T' or a blank and a time, or a bare time, which
// gives only a fraction of day 0.
bool TryIsoTextToDateTime(const QString& input, TDateTime& value)
{
    const QString s = input.trimmed();
    qsizetype pos = 0;
    double days = 0;
    double fraction = 0;
    bool hasDate = false;
    // Taken as a date only when the fifth character is '-'; the size test also makes at(4) safe.
    if (s.size() >= 10 && s.at(4) == QLatin1Char('-')) {
        int y, m, d;
        if (!Digits(s, pos, 4, y) || !Char(s, pos, '-') || !Digits(s, pos, 2, m) || !Char(s, pos, '-') ||
            !Digits(s, pos, 2, d))
            return false;
        // QDate refuses impossible days such as month 13 or February 30.
        const QDate date(y, m, d);
        if (!date.isValid())
            return false;
        days = double(DayZero.daysTo(date));
        hasDate = true;
        if (pos < s.size() && (s.at(pos) == QLatin1Char('T') || s.at(pos) == QLatin1Char(' '))) {
            ++pos;
            if (!ParseTime(s, pos, fraction))
                return false;
        }
    } else if (!ParseTime(s, pos, fraction)) {
        return false;
    }
    // A trailing 'Z' is skipped without shifting the value; any other suffix, such as "+02:00",
    // fails the end check below.
    Char(s, pos, 'Z');
    if (pos != s.size())
        return false;
    // Before DayZero the time counts away from zero: 1899-12-29 12:00 is days -1 and fraction 0.5,
    // stored as -1.5. DateTimeToIsoText undoes this with trunc and fabs.
    value = (hasDate && days < 0) ? days - fraction : days + fraction;
    return true;
}

QString DateTimeToIsoText(TDateTime value, TFieldType type)
{
    // Values beyond 3e6 days either side of DayZero, or not finite, give empty text.
    if (!std::isfinite(value) || std::fabs(value) > 3e6)
        return QString();
    double days = std::trunc(value);
    // Example: 2.75 gives days 2 and ms 64800000, that is "1900-01-01 18:00:00".
    int64_t ms = int64_t(std::llround(std::fabs(value - days) * 86400000.0));
    // Rounding can reach a whole day (a fraction of 0.9999999999); the carry moves the day away
    // from zero.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += value < 0 ? -1 : 1;
    }
    const QDate date = DayZero.addDays(int64_t(days));
    const int h = int(ms / 3600000), m = int(ms / 60000 % 60), sec = int(ms / 1000 % 60), milli = int(ms % 1000);
    QString time = QStringLiteral("%1:%2:%3")
                       .arg(h, 2, 10, QLatin1Char('0'))
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(sec, 2, 10, QLatin1Char('0'));
    // Milliseconds are written only when nonzero.
    if (milli)
        time += QStringLiteral(".%1").arg(milli, 3, 10, QLatin1Char('0'));
    const QString dateText = date.toString(QStringLiteral("yyyy-MM-dd"));
    // ftDate drops the time and ftTime the date. Every other type gets both, joined by a blank,
    // which TryIsoTextToDateTime reads back.
    if (type == ftDate)
        return dateText;
    if (type == ftTime)
        return time;
    return dateText + QLatin1Char(' ') + time;
}

// ---- conversions of stored values

namespace {

// Being [[noreturn]], it can end the As* readers with no return after it.
[[noreturn]] void CannotConvert(const TField& f, const char* to)
{
    throw EConvertError(QStringLiteral("Field '%1' cannot be read as %2").arg(f.FieldName(), QLatin1String(to)));
}

// One leading '+' is skipped, since from_chars does not take it. The whole trimmed text must be
// consumed, and an out-of-range number fails through ec.
bool ParseInt64(const QString& text, int64_t& v)
{
    const QByteArray b = text.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    const char* first = b.constData();
    if (*first == '+')
        ++first;
    auto r = std::from_chars(first, b.constData() + b.size(), v);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size();
}

// Same rules as ParseInt64; "inf" and "nan", which from_chars accepts, are refused by the isfinite
// test.
bool ParseDouble(const QString& text, double& v)
{
    const QByteArray b = text.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    const char* first = b.constData();
    if (*first == '+')
        ++first;
    auto r = std::from_chars(first, b.constData() + b.size(), v);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size() && std::isfinite(v);
}

// Decimal text to a value scaled by 10000, exactly for up to four decimals.
bool ParseScaled(const QString& text, int64_t& v)
{
    // More than four decimals or an exponent fail the pattern, and the caller then tries
    // ParseDouble. Example: "-0.05" pads "05" to "0500", giving -500.
    static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d+)(?:\\.(\\d{1,4}))?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    int64_t whole = 0;
    const QByteArray w = m.captured(2).toLatin1();
    auto r = std::from_chars(w.constData(), w.constData() + w.size(), whole);
    // The bound keeps whole * 10000 + 9999 inside int64_t.
    if (r.ec != std::errc() || whole > std::numeric_limits<int64_t>::max() / 10000 - 1)
        return false;
    QString frac = m.captured(3);
    frac = frac.leftJustified(4, QLatin1Char('0'));
    v = whole * 10000 + frac.toLongLong();
    if (m.captured(1) == QLatin1String("-"))
        v = -v;
    return true;
}

QString FloatToText(double v)
{
    // Fifteen significant digits show 0.1 as "0.1" rather than its full binary expansion.
    return QString::number(v, 'g', 15);
}

} // namespace

// ---- TField

const TEnumInfo& FieldTypeInfo()
{
    // The TFieldType names come in enum order, for the DataType property.
    static const TEnumInfo info = [] {
        TEnumInfo e;
        e.TypeName = QStringLiteral("TFieldType");
        for (const char* n : FieldTypeNames)
            e.Names.push_back(QString::fromLatin1(n));
        return e;
    }();
    return info;
}

const TClassInfo& TField::StaticClassInfo()
{
    // DisplayLabel and DisplayWidth read the stored members rather than DisplayWidth(), so the
    // width computed from the type is not what the property reports.
    static const TClassInfo info =
        TClassBuilder<TField>(QStringLiteral("TField"), &TComponent::StaticClassInfo())
            .Creatable()
            .String(QStringLiteral("FieldName"), &TField::FieldName, &TField::SetFieldName)
            .Enum(QStringLiteral("DataType"), FieldTypeInfo(), &TField::DataType, &TField::SetDataType, 0)
            .String(QStringLiteral("DisplayLabel"), [](const TField& f) { return f.FDisplayLabel; },
                    &TField::SetDisplayLabel)
            .Integer(QStringLiteral("DisplayWidth"), [](const TField& f) { return f.FDisplayWidth; },
                     &TField::SetDisplayWidth, 0)
            .Integer(QStringLiteral("Size"), &TField::Size, &TField::SetSize, 0);
    return info;
}

// Registers TField's class info at program start.
static const TClassRegistration registerField(TField::StaticClassInfo());

TField::TField(TComponent* owner) : TComponent(owner) {}

// Detaches from the data set so its lists keep no pointer to a destroyed field.
TField::~TField()
{
    if (FDataSet)
        FDataSet->RemoveField(this);
}

TComponent* TField::GetParentComponent() const { return FDataSet; }

// A null parent detaches the field; a parent that is no TDataSet is refused with EReadError.
void TField::SetParentComponent(TComponent* parent)
{
    if (!parent) {
        SetDataSet(nullptr);
        return;
    }
    auto* ds = dynamic_cast<TDataSet*>(parent);
    if (!ds)
        throw EReadError(QStringLiteral("%1 cannot hold the field %2").arg(parent->ClassName(), Name()));
    SetDataSet(ds);
}

// Detaching here means the destructor's check later finds FDataSet already null.
void TField::BeforeDestruction()
{
    if (FDataSet)
        FDataSet->RemoveField(this);
    TComponent::BeforeDestruction();
}

// FDataSet is not set here: RemoveField and AddField set and clear the back pointer.
void TField::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == FDataSet)
        return;
    if (FDataSet)
        FDataSet->RemoveField(this);
    if (dataSet)
        dataSet->AddField(this);
}

void TField::SetFieldName(const QString& value)
{
    // The data set's name lookup is marked stale, so FindField rebuilds it under the new name.
    FFieldName = value;
    if (FDataSet)
        FDataSet->FFields.FByNameValid = false;
}

int TField::Index() const { return FDataSet ? FDataSet->FFields.IndexOf(this) : -1; }

TAlignment TField::Alignment() const
{
    // The value 1 stands for taRightJustify here.
    if (FAlignmentSet)
        return FAlignment;
    // taRightJustify for numbers, taLeftJustify otherwise.
    return TAlignment(IsIntegerFieldType(FDataType) || IsFloatFieldType(FDataType) ? 1 : 0);
}

int TField::DisplayWidth() const
{
    // An explicit width wins. A string field uses its size, or 20 when the size is 0.
    if (FDisplayWidth > 0)
        return FDisplayWidth;
    if (IsStringFieldType(FDataType))
        return FSize > 0 ? FSize : 20;
    switch (FDataType) {
    case ftBoolean: return 5;
    case ftSmallint: case ftShortint: case ftByte: case ftWord: return 6;
    case ftLargeint: return 15;
    case ftDate: return 10;
    case ftTime: return 8;
    case ftDateTime: case ftTimeStamp: return 18;
    default: return 10;
    }
}

const TFieldValue& TField::Value() const
{
    // FFieldNo is 1-based, and 0 means unbound, so an unbound or detached field reads as null.
    if (!FDataSet || FFieldNo <= 0)
        return NullValue;
    return FDataSet->CurrentValue(FFieldNo - 1);
}

bool TField::IsNull() const { return std::holds_alternative<std::monostate>(Value()); }

QString TField::AsString() const { return ValueText(FDataType, Value()); }

// Doubles of date and time types are written as ISO text. Bytes of blob types map one character
// per byte (Latin-1); other bytes are decoded as UTF-8.
QString TField::ValueText(TFieldType type, const TFieldValue& v)
{
    if (auto s = std::get_if<QString>(&v))
        return *s;
    if (auto i = std::get_if<int64_t>(&v))
        return QString::number(*i);
    if (auto d = std::get_if<double>(&v)) {
        if (IsDateTimeFieldType(type))
            return DateTimeToIsoText(*d, type);
        return FloatToText(*d);
    }
    if (auto b = std::get_if<bool>(&v))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (auto bytes = std::get_if<QByteArray>(&v))
        return IsBlobFieldType(type) ? QString::fromLatin1(*bytes) : QString::fromUtf8(*bytes);
    return QString();
}

// Null reads as 0. A double is rounded, and Round64's EMathError becomes an EConvertError. Text
// must be a whole number: "12" gives 12, while "12.0" is refused. Bytes cannot be converted.
int64_t TField::AsLargeInt() const
{
    const TFieldValue& v = Value();
    if (std::holds_alternative<std::monostate>(v))
        return 0;
    if (auto i = std::get_if<int64_t>(&v))
        return *i;
    if (auto b = std::get_if<bool>(&v))
        return *b ? 1 : 0;
    if (auto d = std::get_if<double>(&v)) {
        try {
            return Round64(*d);
        } catch (const EMathError&) {
            CannotConvert(*this, "an integer");
        }
    }
    if (auto s = std::get_if<QString>(&v)) {
        int64_t r;
        if (ParseInt64(*s, r))
            return r;
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(*s));
    }
    CannotConvert(*this, "an integer");
}

int32_t TField::AsInteger() const
{
    // Example: a stored 3000000000 raises instead of wrapping.
    const int64_t v = AsLargeInt();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw EConvertError(
            QStringLiteral("Field '%1': %2 does not fit in a 32-bit integer").arg(FFieldName).arg(v));
    return int32_t(v);
}

double TField::AsFloat() const
{
    const TFieldValue& v = Value();
    if (std::holds_alternative<std::monostate>(v))
        return 0;
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto i = std::get_if<int64_t>(&v))
        return double(*i);
    if (auto b = std::get_if<bool>(&v))
        return *b ? 1 : 0;
    // Text is tried as a number first. For date and time fields ISO text is then tried, so
    // "1900-01-01" reads as 2.0.
    if (auto s = std::get_if<QString>(&v)) {
        double r;
        if (ParseDouble(*s, r))
            return r;
        if (IsDateTimeFieldType(FDataType) && TryIsoTextToDateTime(*s, r))
            return r;
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(*s));
    }
    CannotConvert(*this, "a number");
}

bool TField::AsBoolean() const
{
    const TFieldValue& v = Value();
    if (std::holds_alternative<std::monostate>(v))
        return false;
    if (auto b = std::get_if<bool>(&v))
        return *b;
    if (auto i = std::get_if<int64_t>(&v))
        return *i != 0;
    if (auto d = std::get_if<double>(&v))
        return *d != 0;
    // After trimming, "true" and "false" in any case and "1" and "0" are accepted; anything else,
    // such as "yes", raises.
    if (auto s = std::get_if<QString>(&v)) {
        const QString t = s->trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            return false;
        throw EConvertError(QStringLiteral("'%1' is not a valid Boolean value").arg(*s));
    }
    CannotConvert(*this, "a Boolean");
}

// Integers are taken as whole days; a stored bool cannot be converted.
TDateTime TField::AsDateTime() const
{
    const TFieldValue& v = Value();
    if (std::holds_alternative<std::monostate>(v))
        return 0;
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto i = std::get_if<int64_t>(&v))
        return double(*i);
    if (auto s = std::get_if<QString>(&v)) {
        TDateTime r;
        if (TryIsoTextToDateTime(*s, r))
            return r;
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(*s));
    }
    CannotConvert(*this, "a date and time");
}

// The result is scaled by 10000, so 12 gives 120000.
int64_t TField::AsCurrency() const
{
    const TFieldValue& v = Value();
    if (std::holds_alternative<std::monostate>(v))
        return 0;
    // Keeps the integer case's * 10000 from overflowing.
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 10000;
    if (auto i = std::get_if<int64_t>(&v)) {
        if (*i > limit || *i < -limit)
            CannotConvert(*this, "a currency value");
        return *i * 10000;
    }
    if (auto d = std::get_if<double>(&v)) {
        try {
            return Round64(*d * 10000.0);
        } catch (const EMathError&) {
            CannotConvert(*this, "a currency value");
        }
    }
    if (auto s = std::get_if<QString>(&v)) {
        int64_t r;
        // The exact decimal parse comes first, so "0.1" gives 1000 without binary rounding.
        // ParseDouble then covers longer fractions and exponents; if that overflows, the message
        // below is raised.
        if (ParseScaled(*s, r))
            return r;
        double d;
        if (ParseDouble(*s, d)) {
            try {
                return Round64(d * 10000.0);
            } catch (const EMathError&) {
            }
        }
        throw EConvertError(QStringLiteral("'%1' is not a valid currency value").arg(*s));
    }
    CannotConvert(*this, "a currency value");
}

// Stored bytes are returned as they are, null gives empty bytes, and any other value becomes its
// text in UTF-8.
QByteArray TField::AsBytes() const
{
    const TFieldValue& v = Value();
    if (auto b = std::get_if<QByteArray>(&v))
        return *b;
    if (std::holds_alternative<std::monostate>(v))
        return QByteArray();
    return AsString().toUtf8();
}

QString TField::DisplayText() const { return DisplayTextOf(FDataType, Value()); }

QString TField::DisplayTextOf(TFieldType type, const TFieldValue& value)
{
    if (IsMemoFieldType(type))
        return QStringLiteral("(Memo)");
    // ftGraphic is tested before the blob test because it is a blob type too.
    if (type == ftGraphic)
        return QStringLiteral("(Graphic)");
    if (IsBlobFieldType(type))
        return QStringLiteral("(Blob)");
    return ValueText(type, value);
}

// Example: "a\r\nb\n" gives ["a", "b"]. A null field, or empty text (split yields [""]), gives no
// lines.
QStringList TField::Lines() const
{
    if (IsNull())
        return QStringList();
    QString text = AsString();
    // CRLF is replaced first so that it does not become two breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();  // a final line break ends the last line
    return lines;
}

void TField::SaveToStream(TStream& stream) const
{
    const QByteArray bytes = AsBytes();
    if (!bytes.isEmpty())
        stream.WriteBuffer(bytes.constData(), bytes.size());
}

// ---- field definitions and lists

TField* TFieldDef::CreateField(TComponent* owner) const
{
    // With a DataSet set, the field is bound at once; if that throws, the new field is freed
    // before the exception goes on.
    auto* f = new TField(owner);
    f->SetFieldName(Name);
    f->SetDataType(DataType);
    f->SetSize(Size);
    if (DataSet) {
        try {
            f->SetDataSet(DataSet);
        } catch (...) {
            f->Free();
            throw;
        }
    }
    return f;
}

// Names are compared case-folded, so "Name" and "NAME" collide. FieldNo is the 1-based position.
const TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size)
{
    if (name.isEmpty())
        throw EDatabaseError(QStringLiteral("A field definition needs a name"));
    const QString key = name.toCaseFolded();
    if (FIndex.contains(key))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    TFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.FieldNo = Count() + 1;
    d.DataSet = FDataSet;
    FItems.push_back(d);
    FIndex.insert(key, int(FItems.size()) - 1);
    return FItems.back();
}

const TFieldDef& TFieldDefs::Items(int index) const
{
    CheckListIndex(index, Count());
    return FItems[size_t(index)];
}

int TFieldDefs::IndexOf(const QString& name) const
{
    return FIndex.value(name.toCaseFolded(), -1);
}

const TFieldDef& TFieldDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return FItems[size_t(i)];
}

void TFieldDefs::Update()
{
    // Asks the kind to fill the definitions only while closed.
    if (FDataSet && !FDataSet->Active())
        FDataSet->InternalInitFieldDefs();
}

TField* TFields::Fields(int index) const
{
    CheckListIndex(index, Count());
    return FItems[size_t(index)];
}

int TFields::IndexOf(const TField* field) const
{
    auto it = std::find(FItems.begin(), FItems.end(), field);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

TField* TFields::FindField(const QString& name) const
{
    // The name table is rebuilt lazily after any change. With duplicate names, the first field in
    // list order wins.
    if (!FByNameValid) {
        FByName.clear();
        FByName.reserve(qsizetype(FItems.size()));
        for (TField* f : FItems) {
            const QString key = f->FieldName().toCaseFolded();
            if (!FByName.contains(key))
                FByName.insert(key, f);
        }
        FByNameValid = true;
    }
    return FByName.value(name.toCaseFolded(), nullptr);
}

QString ResolveDataFileName(const TComponent* component, const QString& name)
{
    // Empty and absolute names are returned as they are. A relative name is taken from the
    // directory of the form file the component came from: form "/app/forms/main" and "data/x.csv"
    // give "/app/forms/data/x.csv". Without a form file the name is returned unchanged.
    if (name.isEmpty() || QFileInfo(name).isAbsolute())
        return name;
    const QString form = FormFileOf(component);
    return form.isEmpty() ? name : QFileInfo(form).absoluteDir().filePath(name);
}

// ---- TDataSet

const TClassInfo& TDataSet::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TDataSet>(QStringLiteral("TDataSet"), &TComponent::StaticClassInfo())
            .Bool(QStringLiteral("Active"), &TDataSet::Active, &TDataSet::SetActive, false);
    return info;
}

// Hands the definitions their data set for TFieldDef::DataSet and Update.
TDataSet::TDataSet(TComponent* owner) : TComponent(owner), FFieldDefs(this) {}

// Reached without Free: the data set's kind has released its source already;
// fields and data sources let go of it here, while its lists still exist.
TDataSet::~TDataSet()
{
    // Fields are unlinked directly, not through RemoveField, so no layout events go out now.
    // Exceptions from freeing default fields are swallowed because a destructor must not throw.
    // The sources are iterated over a copy because SetDataSet edits FDataSources.
    FActive = false;
    for (TField* f : FFields.FItems) {
        f->FDataSet = nullptr;
        f->FFieldNo = 0;
    }
    FFields.FItems.clear();
    FFields.FByNameValid = false;
    std::vector<TField*> defaults;
    defaults.swap(FDefaultFields);
    for (TField* f : defaults) {
        try {
            f->Free();
        } catch (...) {
        }
    }
    for (TDataSource* s : std::vector<TDataSource*>(FDataSources))
        s->SetDataSet(nullptr);
}

void TDataSet::BeforeDestruction()
{
    try {
        // Errors while closing are ignored so destruction can go on.
        DoClose();
    } catch (...) {
    }
    // Data sources let go of the data set through the free notification.
    while (!FFields.FItems.empty())
        FFields.FItems.back()->Free();
    TComponent::BeforeDestruction();
}

void TDataSet::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    TComponent::GetChildren(proc, root);
    // Only fields owned by the root are reported, over a copy in case proc changes the list.
    for (TField* f : std::vector<TField*>(FFields.FItems))
        if (f->Owner() == root)
            proc(f);
}

void TDataSet::SetActive(bool value)
{
    // While the form is read the value waits for Loaded; once reading is
    // done (other components' Loaded) the data set opens at once.
    if (HasState(csReading)) {
        FStreamedActive = value;
        return;
    }
    if (value == FActive)
        return;
    if (value)
        DoOpen();
    else
        DoClose();
}

void TDataSet::Loaded()
{
    TComponent::Loaded();
    if (FStreamedActive) {
        FStreamedActive = false;
        if (FActive)
            return;
        // A data set that cannot open is reported, not a reason to refuse the form.
        try {
            // FStreamedActive is cleared first, so a failing open is tried only once.
            DoOpen();
        } catch (...) {
            Application().HandleException(this);
        }
    }
}

void TDataSet::DoOpen()
{
    if (HasState(csDestroying))
        throw EDatabaseError(QStringLiteral("The data set is being destroyed"));
    // On any failure after InternalOpen, the state is taken back to what DoClose leaves and the
    // exception is rethrown. deActiveChange is sent only after success.
    InternalOpen();
    try {
        BindFields();
        FActive = true;
        GoTo(0);
    } catch (...) {
        FActive = false;
        for (TField* f : FFields.FItems)
            f->FFieldNo = 0;
        while (!FDefaultFields.empty())
            FDefaultFields.back()->Free();
        FCurrent.clear();
        FRecIndex = -1;
        FEof = FBof = true;
        InternalClose();
        throw;
    }
    DataEvent(TDataEvent::deActiveChange);
}

void TDataSet::DoClose()
{
    if (!FActive)
        return;
    FActive = false;
    FCurrent.clear();
    FRecIndex = -1;
    FEof = FBof = true;
    // Links hear deActiveChange while the fields still exist; only afterwards are fields unbound
    // and default fields freed.
    InternalClose();
    DataEvent(TDataEvent::deActiveChange);
    for (TField* f : FFields.FItems)
        f->FFieldNo = 0;
    while (!FDefaultFields.empty())
        FDefaultFields.back()->Free();
}

namespace {
// A field made beforehand may read a column of another type of its kind.
bool SameKind(TFieldType a, TFieldType b)
{
    // Example: an ftInteger field may bind an ftLargeint column, but not an ftFloat one.
    if (a == b)
        return true;
    using Test = bool (*)(TFieldType);
    for (Test t : {IsIntegerFieldType, IsFloatFieldType, IsDateTimeFieldType, IsStringFieldType, IsMemoFieldType,
                   IsBlobFieldType})
        if (t(a) && t(b))
            return true;
    return false;
}
} // namespace

// Fields made beforehand (from a definition) are bound by name; without any,
// one field per definition is made, which the data set frees. They are no
// components of it: a component told of each new sibling would make opening
// a set of many columns grow with the square of their count.
void TDataSet::BindFields()
{
    // Default fields get no owner. CreateField binds each to the definition's data set, so
    // AddField puts each into FFields as well, and the loop below binds them like any other field.
    if (FFields.FItems.empty()) {
        for (int i = 0; i < FFieldDefs.Count(); ++i) {
            TField* f = FFieldDefs.Items(i).CreateField(nullptr);
            FDefaultFields.push_back(f);
        }
    }
    for (TField* f : FFields.FItems) {
        const int i = FFieldDefs.IndexOf(f->FieldName());
        if (i < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(f->FieldName()));
        const TFieldType found = FFieldDefs.Items(i).DataType;
        // A field with ftUnknown takes the column's type.
        if (f->DataType() == ftUnknown)
            f->SetDataType(found);
        else if (!SameKind(f->DataType(), found))
            throw EDatabaseError(QStringLiteral("Type mismatch for field '%1': %2 expected, %3 found")
                                     .arg(f->FieldName(), FieldTypeName(f->DataType()), FieldTypeName(found)));
    }
    // Column numbers are assigned only after every field has passed the checks.
    for (TField* f : FFields.FItems)
        f->FFieldNo = FFieldDefs.IndexOf(f->FieldName()) + 1;
}

void TDataSet::GoTo(int index)
{
    TRecordValues values;
    if (GetRecord(index, values)) {
        // Padding or cutting to the column count keeps CurrentValue's index in range.
        values.resize(size_t(FFieldDefs.Count()));
        FCurrent = std::move(values);
        FRecIndex = index;
        FEof = false;
        FBof = index == 0;
    } else if (index == 0) {
        FCurrent.clear();
        FRecIndex = -1;
        FEof = FBof = true;
    } else {
        // Past the last record: it stays current.
        FEof = true;
        FBof = false;
    }
}

void TDataSet::First()
{
    if (!FActive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed data set"));
    GoTo(0);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Next()
{
    if (!FActive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed data set"));
    if (FEof)
        return;
    const int before = FRecIndex;
    GoTo(FRecIndex + 1);
    // At the last record GoTo keeps FRecIndex, so no scroll event is sent.
    if (FRecIndex != before)
        DataEvent(TDataEvent::deDataSetScroll);
}

int TDataSet::RecordCount()
{
    return FActive ? GetRecordCount() : 0;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name(), name));
    return f;
}

void TDataSet::GetFieldNames(QStringList& list)
{
    list.clear();
    if (!FFields.FItems.empty()) {
        for (TField* f : FFields.FItems)
            list << f->FieldName();
        return;
    }
    FFieldDefs.Update();
    for (int i = 0; i < FFieldDefs.Count(); ++i)
        list << FFieldDefs.Items(i).Name;
}

const TFieldValue& TDataSet::CurrentValue(int column) const
{
    // A closed set, or a column outside the record, reads as null.
    if (!FActive || column < 0 || size_t(column) >= FCurrent.size())
        return NullValue;
    return FCurrent[size_t(column)];
}

void TDataSet::AddField(TField* field)
{
    FFields.FItems.push_back(field);
    FFields.FByNameValid = false;
    field->FDataSet = this;
    // While open, a new field is bound at once; a name with no column gets 0 and reads as null.
    if (FActive) {
        const int i = FFieldDefs.IndexOf(field->FieldName());
        field->FFieldNo = i < 0 ? 0 : i + 1;
    }
    DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::RemoveField(TField* field)
{
    // Fields go mostly from the back (closing, destruction): search from there.
    const auto drop = [field](std::vector<TField*>& list) {
        auto it = std::find(list.rbegin(), list.rend(), field);
        if (it != list.rend())
            list.erase(std::next(it).base());
    };
    // A default field sits in both lists, so both are searched. No layout event is sent while the
    // data set itself is being destroyed.
    drop(FFields.FItems);
    drop(FDefaultFields);
    FFields.FByNameValid = false;
    field->FDataSet = nullptr;
    field->FFieldNo = 0;
    if (!HasState(csDestroying))
        DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::DisableControls() { ++FDisableCount; }

void TDataSet::EnableControls()
{
    // Extra EnableControls calls are ignored. When the count reaches 0, held-back events are
    // reported once, as deDataSetChange.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0 && FChangePending) {
        FChangePending = false;
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::DataEvent(TDataEvent event)
{
    // Activity and layout changes always pass; other events only set the pending flag while
    // controls are disabled.
    if (FDisableCount > 0 && event != TDataEvent::deActiveChange && event != TDataEvent::deLayoutChange) {
        FChangePending = true;
        return;
    }
    // A copy is iterated, and each source is checked again before its call, so a source removed
    // during dispatch is not called.
    for (TDataSource* s : std::vector<TDataSource*>(FDataSources))
        if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end())
            s->DataEvent(event);
}

// ---- TDataSource

const TClassInfo& TDataSource::StaticClassInfo()
{
    // The Enabled property's trailing true matches FEnabled's use as the default in State.
    static const TClassInfo info =
        TClassBuilder<TDataSource>(QStringLiteral("TDataSource"), &TComponent::StaticClassInfo())
            .Creatable()
            .Reference(QStringLiteral("DataSet"), &TDataSet::StaticClassInfo, &TDataSource::DataSet,
                       &TDataSource::SetDataSet)
            .Bool(QStringLiteral("Enabled"), &TDataSource::Enabled, &TDataSource::SetEnabled, true);
    return info;
}

static const TClassRegistration registerDataSource(TDataSource::StaticClassInfo());

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource()
{
    // Runs the teardown here when it has not already run.
    if (!TornDown()) {
        try {
            TDataSource::BeforeDestruction();
        } catch (...) {
        }
    }
}

void TDataSource::BeforeDestruction()
{
    SetDataSet(nullptr);
    // Each link is detached and updated, so it turns inactive and calls ActiveChanged.
    while (!FLinks.empty()) {
        TDataLink* link = FLinks.back();
        FLinks.pop_back();
        link->FDataSource = nullptr;
        link->UpdateState();
    }
    TComponent::BeforeDestruction();
}

void TDataSource::SetDataSet(TDataSet* value)
{
    if (value == FDataSet)
        return;
    if (FDataSet) {
        auto& list = FDataSet->FDataSources;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // The free notification makes Notification get opRemove when the data set is destroyed,
        // and SetDataSet(nullptr) follows.
        RemoveFreeNotification(FDataSet);
    }
    FDataSet = value;
    if (FDataSet) {
        FDataSet->FDataSources.push_back(this);
        FreeNotification(FDataSet);
    }
    UpdateLinks();
}

void TDataSource::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    UpdateLinks();
}

TDataSetState TDataSource::State() const
{
    // A disabled source reports dsInactive, which turns its links inactive through UpdateLinks.
    return FEnabled && FDataSet ? FDataSet->State() : TDataSetState::dsInactive;
}

void TDataSource::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FDataSet)
        SetDataSet(nullptr);
}

void TDataSource::UpdateLinks()
{
    // Same copy-and-check as in TDataSet::DataEvent, since UpdateState may change FLinks.
    for (TDataLink* l : std::vector<TDataLink*>(FLinks))
        if (std::find(FLinks.begin(), FLinks.end(), l) != FLinks.end())
            l->UpdateState();
}

void TDataSource::DataEvent(TDataEvent event)
{
    // Activity changes are passed on even while disabled; other events only while enabled.
    if (event == TDataEvent::deActiveChange) {
        UpdateLinks();
        return;
    }
    if (!FEnabled)
        return;
    for (TDataLink* l : std::vector<TDataLink*>(FLinks))
        if (std::find(FLinks.begin(), FLinks.end(), l) != FLinks.end())
            l->DataEvent(event);
}

// ---- TDataLink

TDataLink::~TDataLink()
{
    // Removes this link from its source's list so the source keeps no dangling pointer.
    if (FDataSource) {
        auto& list = FDataSource->FLinks;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TDataLink::SetDataSource(TDataSource* value)
{
    if (value == FDataSource)
        return;
    if (FDataSource) {
        auto& list = FDataSource->FLinks;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FDataSource = value;
    if (FDataSource)
        FDataSource->FLinks.push_back(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::UpdateState()
{
    // ActiveChanged is called only when the active state flips.
    const bool now = FDataSource && FDataSource->State() != TDataSetState::dsInactive;
    if (now == FActive)
        return;
    FActive = now;
    ActiveChanged();
}

void TDataLink::DataEvent(TDataEvent event)
{
    // Inactive links ignore events. A scroll is reported as a move of 1 record.
    if (!FActive)
        return;
    switch (event) {
    case TDataEvent::deDataSetChange: DataSetChanged(); break;
    case TDataEvent::deDataSetScroll: DataSetScrolled(1); break;
    case TDataEvent::deRecordChange: RecordChanged(nullptr); break;
    case TDataEvent::deLayoutChange: LayoutChanged(); break;
    case TDataEvent::deActiveChange: UpdateState(); break;
    }
}

// ---- TFieldDataLink

void TFieldDataLink::SetFieldName(const QString& value)
{
    if (value == FFieldName)
        return;
    FFieldName = value;
    UpdateField();
}

void TFieldDataLink::UpdateField()
{
    TDataSet* ds = DataSet();
    // The field is null while inactive, with no name, or when no field has that name.
    FField = Active() && ds && !FFieldName.isEmpty() ? ds->FindField(FFieldName) : nullptr;
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::DataSetChanged()
{
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::LayoutChanged()
{
    UpdateField();
    DataSetChanged();
}

void TFieldDataLink::RecordChanged(TField* field)
{
    // A null field stands for the whole record, so the link reports a change in that case too.
    if (!field || field == FField)
        DataSetChanged();
}

} // namespace kiv
