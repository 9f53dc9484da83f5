/*
 * Defines the typed report values and the formats that print them. TZeqData is the base: each of
 * its conversions either throws EAbstractError or returns a neutral default. Each kind (string,
 * integer, date-time, boolean, and the stream-backed blob, memo, graphic and unknown) keeps one
 * native field and converts it on read and write. SetData copies from another value through a
 * getter and then calls CopyState. TZeqRootFormat holds the display properties published through
 * the class-info registries and calls the label's invalidate callback whenever a setter changes
 * one. FormatAsString picks a printing route by the value's data type, and uses exact decimals
 * where the value offers one.
 */
#include "report/ZeqData.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/MaskUtils.h"
#include "platform/rtl/SysUtils.h"
#include "report/ZeqUtil.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"
#include "platform/data/DB.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

#include <cmath>
#include <limits>

namespace kiv {

// ---- TZeqData

TZeqData::TZeqData(TZeqDataTypes dataType) : FDataType(dataType), FStrings(std::make_unique<TStringList>()) {}

TZeqData::~TZeqData() = default;

// The stream is created on first use and reused by every later call, so content returned earlier
// is overwritten.
TMemoryStream& TZeqData::ReturnStream()
{
    if (!FReturnStream)
        FReturnStream = std::make_unique<TMemoryStream>();
    return *FReturnStream;
}

// Base conversions throw EAbstractError, except float, currency and boolean reads, which yield
// zero or false.
QString TZeqData::GetAsString() { throw EAbstractError(); }
int32_t TZeqData::GetAsInteger() { throw EAbstractError(); }
double TZeqData::GetAsFloat() { return 0; }
TCurrency TZeqData::GetAsCurrency() { return TCurrency(); }
TDateTime TZeqData::GetAsDateTime() { throw EAbstractError(); }
bool TZeqData::GetAsBoolean() { return false; }
// Goes through GetAsInteger, so a kind that overrides neither getter throws here as well.
int64_t TZeqData::GetAsLargeInt() { return GetAsInteger(); }
bool TZeqData::GetAsWhole(int64_t&) { return false; }

// The exact form of a whole number at scale 0, so 42 becomes the decimal 42; kinds without a whole
// value report false.
bool TZeqData::GetAsDecimal(TDecimal& value)
{
    int64_t n = 0;
    if (!GetAsWhole(n))
        return false;
    value = DecimalFromScaled(n, 0);
    return true;
}

// The text is written into the shared return stream and rewound; a second call clears what the
// first one returned.
TStream* TZeqData::GetAsStream()
{
    const QString text = GetAsString();
    TMemoryStream& s = ReturnStream();
    s.Clear();
    WriteUtf16LE(s, text, false);
    s.SetPosition(0);
    return &s;
}

// FStrings is reused, and each call leaves it holding exactly one line: the text.
TStringList* TZeqData::GetAsStrings()
{
    FStrings->Clear();
    FStrings->Add(GetAsString());
    return FStrings.get();
}

void TZeqData::SetAsString(const QString&) { throw EAbstractError(); }
void TZeqData::SetAsInteger(int32_t) { throw EAbstractError(); }

// Values within 32 bits go through SetAsInteger; larger ones such as 2^40 go through SetAsFloat,
// and a double holds those exactly only up to 2^53.
void TZeqData::SetAsLargeInt(int64_t value)
{
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        SetAsInteger(int32_t(value));
    else
        SetAsFloat(double(value));
}
void TZeqData::SetAsFloat(double) { throw EAbstractError(); }
void TZeqData::SetAsCurrency(TCurrency) { throw EAbstractError(); }
void TZeqData::SetAsDateTime(TDateTime) { throw EAbstractError(); }
void TZeqData::SetAsBoolean(bool) { throw EAbstractError(); }
void TZeqData::SetAsStream(TStream*) { throw EAbstractError(); }
void TZeqData::SetAsStrings(const TStringList*) { throw EAbstractError(); }
// Writing raw data and copying are no-ops for kinds that do not override them.
void TZeqData::SetValue(const void*) {}
void TZeqData::SetData(TZeqData*) {}
void TZeqData::Reset() { ClearState(); }

QString TZeqData::AsFormat(TZeqRootFormat& format) { return format.FormatAsString(*this); }

// ---- TZeqString

TZeqString::TZeqString() : TZeqData(dtypeString) {}

QString TZeqString::GetAsString() { return FValueString; }
int32_t TZeqString::GetAsInteger() { return StrToInt(FValueString); }
int64_t TZeqString::GetAsLargeInt() { return StrToInt64(FValueString); }

// Text that does not parse reads as 0 instead of throwing, unlike the integer and date reads.
double TZeqString::GetAsFloat()
{
    double v = 0;
    return TryStrToFloat(FValueString, v) ? v : 0.0;
}

TDateTime TZeqString::GetAsDateTime() { return StrToDateTime(FValueString); }

// Only a first letter of T or Y, in either case, counts as true: "yes" and "True" give true, while
// "1" and an empty string give false.
bool TZeqString::GetAsBoolean()
{
    if (FValueString.isEmpty())
        return false;
    const QChar c = FValueString.at(0);
    return c == QLatin1Char('T') || c == QLatin1Char('Y') || c == QLatin1Char('t') || c == QLatin1Char('y');
}

void TZeqString::SetAsString(const QString& value) { FValueString = value; }
void TZeqString::SetAsInteger(int32_t value) { FValueString = IntToStr(value); }
void TZeqString::SetAsLargeInt(int64_t value) { FValueString = IntToStr(value); }
void TZeqString::SetAsFloat(double value) { FValueString = FloatToStr(value); }
void TZeqString::SetAsDateTime(TDateTime value) { FValueString = DateToStr(value); }
void TZeqString::SetAsBoolean(bool value) { FValueString = value ? QStringLiteral("True") : QStringLiteral("False"); }
// data must point at a QString.
void TZeqString::SetValue(const void* data) { FValueString = *static_cast<const QString*>(data); }

// Any kind is copied through its string form, so copying from a blob throws, because its
// GetAsString throws.
void TZeqString::SetData(TZeqData* other)
{
    if (!other || other == this)
        return;
    FValueString = other->GetAsString();
    CopyState(*other);
}

void TZeqString::Reset()
{
    FValueString.clear();
    ClearState();
}

// ---- TZeqInteger

TZeqInteger::TZeqInteger() : TZeqData(dtypeInteger) {}

QString TZeqInteger::GetAsString() { return IntToStr(FValueInteger); }
int32_t TZeqInteger::GetAsInteger()
{
    // The stored field is compared against the 32-bit bounds, so larger values raise EConvertError
    // rather than being cut down.
    if (FValueInteger < std::numeric_limits<int32_t>::min() || FValueInteger > std::numeric_limits<int32_t>::max())
        throw EConvertError(QStringLiteral("%1 does not fit in a 32-bit integer").arg(FValueInteger));
    return int32_t(FValueInteger);
}
int64_t TZeqInteger::GetAsLargeInt() { return FValueInteger; }

bool TZeqInteger::GetAsWhole(int64_t& value)
{
    value = FValueInteger;
    return true;
}

double TZeqInteger::GetAsFloat() { return double(FValueInteger); }

TCurrency TZeqInteger::GetAsCurrency()
{
    // The limit keeps FValueInteger × Scale within int64, and the bound is applied symmetrically
    // on both sides of zero.
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / TCurrency::Scale;
    if (FValueInteger > limit || FValueInteger < -limit)
        throw EConvertError(QStringLiteral("%1 is beyond the range of a currency value").arg(FValueInteger));
    TCurrency c;
    c.Raw = FValueInteger * TCurrency::Scale;
    return c;
}

bool TZeqInteger::GetAsBoolean() { return FValueInteger != 0; }
void TZeqInteger::SetAsString(const QString& value) { FValueInteger = StrToInt64(value); }
void TZeqInteger::SetAsInteger(int32_t value) { FValueInteger = value; }
void TZeqInteger::SetAsLargeInt(int64_t value) { FValueInteger = value; }
void TZeqInteger::SetAsFloat(double value) { FValueInteger = TruncToInt64(value); }
void TZeqInteger::SetAsBoolean(bool value) { FValueInteger = value ? 1 : 0; }
// data is read as a 32-bit integer, even though the field is wider.
void TZeqInteger::SetValue(const void* data) { FValueInteger = *static_cast<const int32_t*>(data); }

void TZeqInteger::SetData(TZeqData* other)
{
    if (!other || other == this)
        return;
    // Read through GetAsLargeInt, which for kinds that keep the base version goes through their
    // GetAsInteger.
    FValueInteger = other->GetAsLargeInt();
    CopyState(*other);
}

void TZeqInteger::Reset()
{
    FValueInteger = 0;
    ClearState();
}

// ---- TZeqDateTime

TZeqDateTime::TZeqDateTime() : TZeqData(dtypeDateTime) {}

QString TZeqDateTime::GetAsString()
{
    // A zero date and a null value both print as empty text.
    if (FValueDateTime == 0.0 || FIsNull)
        return QString();
    return DateToStr(FValueDateTime);
}

double TZeqDateTime::GetAsFloat() { return FValueDateTime; }
TDateTime TZeqDateTime::GetAsDateTime() { return FValueDateTime; }
void TZeqDateTime::SetAsString(const QString& value) { FValueDateTime = StrToDateTime(value); }
void TZeqDateTime::SetAsFloat(double value) { FValueDateTime = value; }
void TZeqDateTime::SetAsDateTime(TDateTime value) { FValueDateTime = value; }
void TZeqDateTime::SetValue(const void* data) { FValueDateTime = *static_cast<const TDateTime*>(data); }

void TZeqDateTime::SetData(TZeqData* other)
{
    if (!other || other == this)
        return;
    FValueDateTime = other->GetAsDateTime();
    CopyState(*other);
}

void TZeqDateTime::Reset()
{
    FValueDateTime = 0;
    ClearState();
}

// ---- TZeqBoolean

TZeqBoolean::TZeqBoolean() : TZeqData(dtypeBoolean) {}

QString TZeqBoolean::GetAsString() { return FValueBoolean ? QStringLiteral("True") : QStringLiteral("False"); }
int32_t TZeqBoolean::GetAsInteger() { return FValueBoolean ? 1 : 0; }
double TZeqBoolean::GetAsFloat() { return FValueBoolean ? 1.0 : 0.0; }
bool TZeqBoolean::GetAsBoolean() { return FValueBoolean; }

void TZeqBoolean::SetAsString(const QString& value)
{
    // Only "True", in any case, sets true: "yes" or "1" gives false.
    FValueBoolean = value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void TZeqBoolean::SetAsInteger(int32_t value) { FValueBoolean = value != 0; }
void TZeqBoolean::SetAsFloat(double value) { FValueBoolean = value != 0; }
void TZeqBoolean::SetAsBoolean(bool value) { FValueBoolean = value; }
void TZeqBoolean::SetValue(const void* data) { FValueBoolean = *static_cast<const bool*>(data); }

void TZeqBoolean::SetData(TZeqData* other)
{
    if (!other || other == this)
        return;
    FValueBoolean = other->GetAsBoolean();
    CopyState(*other);
}

void TZeqBoolean::Reset()
{
    FValueBoolean = false;
    ClearState();
}

// ---- Blob kinds

TZeqBlob::TZeqBlob() : TZeqBlob(dtypeBlob) {}

TZeqBlob::TZeqBlob(TZeqDataTypes dataType) : TZeqData(dataType), FValueStream(std::make_unique<TMemoryStream>()) {}

TZeqBlob::~TZeqBlob() = default;

QString TZeqBlob::GetAsString()
{
    // Blob and graphic values refuse a string reading.
    throw Exception(QStringLiteral("I am not allowing blob or graphic value AsString."));
}

TStream* TZeqBlob::GetAsStream()
{
    // Each read rewinds the owned stream and hands out that stream itself, not a copy.
    FValueStream->SetPosition(0);
    return FValueStream.get();
}

void TZeqBlob::SetAsString(const QString& value)
{
    // An empty string leaves the stream empty, with nothing written.
    FValueStream->Clear();
    if (!value.isEmpty())
        WriteUtf16LE(*FValueStream, value, true);
}

void TZeqBlob::SetAsStream(TStream* value)
{
    // Without this guard, clearing would wipe the source before the copy; a null source leaves the
    // value empty.
    if (value == FValueStream.get())
        return;
    FValueStream->Clear();
    if (value)
        FValueStream->CopyFrom(*value, 0);
}

void TZeqBlob::SetValue(const void* data)
{
    // The stream is only read, though reading moves its position.
    SetAsStream(static_cast<TStream*>(const_cast<void*>(data)));
}

void TZeqBlob::SetData(TZeqData* other)
{
    // Only blob kinds (memo, graphic and unknown included) are accepted; any other source is
    // ignored.
    auto* blob = dynamic_cast<TZeqBlob*>(other);
    if (!blob || blob == this)
        return;
    SetAsStream(blob->FValueStream.get());
    CopyState(*other);
}

void TZeqBlob::Reset()
{
    FValueStream->Clear();
    ClearState();
}

TZeqMemo::TZeqMemo() : TZeqBlob(dtypeMemo) {}

QString TZeqMemo::GetAsString()
{
    // An empty stream returns empty text without decoding; otherwise the whole stream is decoded
    // from its start.
    if (FValueStream->Size() == 0)
        return QString();
    FValueStream->SetPosition(0);
    return DecodeText(ReadRest(*FValueStream));
}

TStringList* TZeqMemo::GetAsStrings()
{
    FStrings->Clear();
    FValueStream->SetPosition(0);
    // The list is rebuilt from the stream on every call, so earlier edits to it are discarded.
    FStrings->LoadFromStream(*FValueStream);
    return FStrings.get();
}

void TZeqMemo::SetAsStrings(const TStringList* value)
{
    // Saved before anything is cleared: the list may be this value's own.
    TMemoryStream saved;
    // A null list leaves the value empty.
    if (value)
        value->SaveToStream(saved);
    FStrings->Clear();
    FValueStream->Clear();
    FValueStream->CopyFrom(saved, 0);
}

TZeqGraphic::TZeqGraphic() : TZeqBlob(dtypeGraphic) {}

TZeqUnknown::TZeqUnknown() : TZeqBlob(dtypeUnknown) {}

// This kind prints a fixed notice instead of throwing like the blob does.
QString TZeqUnknown::GetAsString() { return QStringLiteral("Unknown type, check to see if field exists."); }

// ---- Formats

const TEnumInfo& ZeqTextCaseInfo()
{
    static const TEnumInfo info{QStringLiteral("TZeqTextCase"),
                                {QStringLiteral("tcNone"), QStringLiteral("tcUpper"), QStringLiteral("tcLower")}};
    return info;
}

const TEnumInfo& FloatFormatInfo()
{
    static const TEnumInfo info{QStringLiteral("TFloatFormat"),
                                {QStringLiteral("ffGeneral"), QStringLiteral("ffExponent"), QStringLiteral("ffFixed"),
                                 QStringLiteral("ffNumber"), QStringLiteral("ffCurrency")}};
    return info;
}

const TClassInfo& TZeqRootFormat::StaticClassInfo()
{
    // Built once on first call and chained to TPersistent's info; the defaults are Width 15,
    // tcNone and false for both flags.
    static const TClassInfo info =
        TClassBuilder<TZeqRootFormat>(QStringLiteral("TZeqRootFormat"), &TPersistent::StaticClassInfo())
            .String(QStringLiteral("DisplayFormat"), &TZeqRootFormat::DisplayFormat, &TZeqRootFormat::SetDisplayFormat)
            .Integer(QStringLiteral("Width"), &TZeqRootFormat::Width, &TZeqRootFormat::SetWidth, 15)
            .Enum(QStringLiteral("TextCase"), ZeqTextCaseInfo(), &TZeqRootFormat::TextCase, &TZeqRootFormat::SetTextCase,
                  tcNone)
            .Bool(QStringLiteral("SuppressNulls"), &TZeqRootFormat::SuppressNulls, &TZeqRootFormat::SetSuppressNulls,
                  false)
            .Bool(QStringLiteral("UseCurrencyDecimals"), &TZeqRootFormat::UseCurrencyDecimals,
                  &TZeqRootFormat::SetUseCurrencyDecimals, false);
    return info;
}

// The two kinds publish the float form and digits with their own defaults.
template <typename T>
static TClassInfo FormatKindInfo(const QString& name, TFloatFormat form, int digits)
{
    // Adds FloatFormat and Digits to the root properties, so each subclass publishes its own
    // defaults for them.
    return TClassBuilder<T>(name, &TZeqRootFormat::StaticClassInfo())
        .Enum(QStringLiteral("FloatFormat"), FloatFormatInfo(), &T::FloatFormat, &T::SetFloatFormat, form)
        .Integer(QStringLiteral("Digits"), &T::Digits, &T::SetDigits, digits);
}

const TClassInfo& TZeqFormat::StaticClassInfo()
{
    static const TClassInfo info = FormatKindInfo<TZeqFormat>(QStringLiteral("TZeqFormat"), ffGeneral, 0);
    return info;
}

const TClassInfo& TZeqFloatFormat::StaticClassInfo()
{
    // These defaults, ffNumber and 2, match what the TZeqFloatFormat constructor sets.
    static const TClassInfo info = FormatKindInfo<TZeqFloatFormat>(QStringLiteral("TZeqFloatFormat"), ffNumber, 2);
    return info;
}

TZeqRootFormat::TZeqRootFormat() = default;
TZeqRootFormat::~TZeqRootFormat() = default;

void TZeqRootFormat::Assign(const TPersistent& source)
{
    // A source that is not a format falls back to TPersistent::Assign.
    const auto* f = dynamic_cast<const TZeqRootFormat*>(&source);
    if (!f) {
        TPersistent::Assign(source);
        return;
    }
    // Copying goes through the setters, so each property that changes fires Changed separately.
    SetDisplayFormat(f->FDisplayFormat);
    SetWidth(f->FWidth);
    SetTextCase(f->FTextCase);
    SetSuppressNulls(f->FSuppressNulls);
    SetUseCurrencyDecimals(f->FUseCurrencyDecimals);
    SetFloatFormat(f->FFloatFormat);
    SetDigits(f->FDigits);
}

void TZeqRootFormat::SetZeqLabel(TZeqLabel* label, std::function<void()> invalidate)
{
    FZeqLabel = label;
    FInvalidate = std::move(invalidate);
}

void TZeqRootFormat::Changed()
{
    // Changed invalidates only when both a label and a callback have been attached.
    if (FZeqLabel && FInvalidate)
        FInvalidate();
}

namespace {

// Stores the value; true when it changed.
template <typename T> bool Store(T& field, const T& value)
{
    // Equal values are skipped, so setting a property to its current value never invalidates.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void TZeqRootFormat::SetDisplayFormat(const QString& value)
{
    if (Store(FDisplayFormat, value))
        Changed();
}

void TZeqRootFormat::SetWidth(int32_t value)
{
    if (Store(FWidth, value))
        Changed();
}

void TZeqRootFormat::SetTextCase(TZeqTextCase value)
{
    if (Store(FTextCase, value))
        Changed();
}

void TZeqRootFormat::SetSuppressNulls(bool value)
{
    if (Store(FSuppressNulls, value))
        Changed();
}

void TZeqRootFormat::SetUseCurrencyDecimals(bool value)
{
    if (Store(FUseCurrencyDecimals, value))
        Changed();
}

void TZeqRootFormat::SetFloatFormat(TFloatFormat value)
{
    if (Store(FFloatFormat, value))
        Changed();
}

void TZeqRootFormat::SetDigits(int32_t value)
{
    if (Store(FDigits, value))
        Changed();
}

QString ZeqFormatDuration(double days)
{
    // Whole minutes, halves to even; within the range doubles count exactly.
    const double minutes = std::nearbyint(days * 1440.0);
    // NaN and infinity are rejected, as are counts beyond 2^53, where doubles stop counting whole
    // numbers exactly.
    if (!std::isfinite(minutes) || std::fabs(minutes) > 9007199254740992.0)
        throw EConvertError(QStringLiteral("Duration %1 is out of range").arg(days));
    const bool negative = minutes < 0;
    // Working on the absolute value keeps / and % non-negative; -0.5 days gives m = 720 and a
    // single leading minus in front of the 12 hours and 00 minutes.
    const int64_t m = int64_t(std::fabs(minutes));
    return (negative ? QStringLiteral("-") : QString()) + FormatFloat(QStringLiteral("###00"), double(m / 60)) +
           QLatin1Char(':') + FormatFloat(QStringLiteral("00"), double(m % 60));
}

QString TZeqRootFormat::FormatAsString(TZeqData& value)
{
    // A display format that ZeqEmpty accepts as empty counts as no format.
    const bool hasFormat = !ZeqEmpty(FDisplayFormat);
    // a value read that is not of its kind prints as it was read
    if (value.IsForeign())
        return ApplyTextCase(value.ForeignText());
    // Null suppression comes after the foreign check, so foreign text still prints.
    if (FSuppressNulls && value.IsNull())
        return QString();
    // Only the exact, case-sensitive pattern "HH:MM" prints a number of days as hours and minutes,
    // and only for integer, float and currency kinds.
    const bool duration = hasFormat && FDisplayFormat == QLatin1String("HH:MM");
    const int digits =
        FFloatFormat == ffCurrency && FUseCurrencyDecimals ? FormatSettings().CurrencyDecimals : FDigits;
    QString text;
    switch (value.DataType()) {
    case dtypeString:
        // A date pattern on a string value reparses the text as a date; any other format is
        // applied as an edit mask.
        if (hasFormat && IsDateTimePattern(FDisplayFormat))
            text = TextAsDateTime(value.AsString());
        else
            text = hasFormat ? FormatMaskText(FDisplayFormat, value.AsString()) : value.AsString();
        break;
    case dtypeInteger:
    case dtypeFloat: {
        TDecimal d;
        if (duration)
            text = ZeqFormatDuration(value.AsFloat());
        else if (value.GetAsDecimal(d))
            text = ExactText(d, false, [&] { return value.AsString(); });
        else if (hasFormat)
            text = FormatFloat(FDisplayFormat, value.AsFloat());
        else
            text = FloatToStrF(value.AsFloat(), FFloatFormat, FWidth, digits);
        break;
    }
    case dtypeCurrency: {
        TDecimal d;
        if (duration)
            text = ZeqFormatDuration(CurrToFloat(value.AsCurrency()));
        else if (!(FFloatFormat == ffGeneral && !hasFormat) && value.GetAsDecimal(d))
            text = ExactText(d, true, [&] { return CurrToStr(value.AsCurrency()); });
        else if (hasFormat)
            text = FormatCurr(FDisplayFormat, value.AsCurrency());
        else
            text = CurrToStrF(value.AsCurrency(), FFloatFormat, digits);
        break;
    }
    case dtypeBoolean:
        if (hasFormat) {
            // The format splits at its first semicolon into true and false texts, each cut to 255
            // characters: "Paid;Open" prints "Paid" or "Open", while "Paid" alone prints nothing
            // for false.
            const qsizetype semi = FDisplayFormat.indexOf(QLatin1Char(';'));
            const QString yes = (semi < 0 ? FDisplayFormat : FDisplayFormat.left(semi)).left(255);
            const QString no = semi < 0 ? QString() : FDisplayFormat.mid(semi + 1).left(255);
            text = value.AsBoolean() ? yes : no;
        } else {
            text = value.AsString();
        }
        break;
    case dtypeDateTime:
        text = hasFormat ? FormatDateTime(FDisplayFormat, value.AsDateTime()) : value.AsString();
        break;
    // Remaining kinds print their string form, so blob and graphic values throw here.
    default: text = value.AsString(); break;
    }
    return ApplyTextCase(text);
}

bool TZeqRootFormat::IsDateTimePattern(const QString& format)
{
    // Quoted text aside, an edit mask has input positions (0 9 # L A C) and
    // a date pattern has none, but letters of dates and times.
    QString bare;
    QChar quote;
    // Characters inside single or double quotes are dropped, and an unclosed quote drops the rest
    // of the format.
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else {
            bare += c.toLower();
        }
    }
    // The am/pm markers are removed first, because their "a" would otherwise count as a mask
    // position.
    bare.remove(QLatin1String("am/pm")).remove(QLatin1String("a/p")).remove(QLatin1String("ampm"));
    static const QString maskPositions = QStringLiteral("09#lac");
    static const QString dateLetters = QStringLiteral("ymdhnszt");
    bool letters = false;
    // Any mask position decides at once: "dd/mm/yyyy" is a date pattern, while "000-00" and "ddd0"
    // are not; text with neither kind of letter is not a date pattern.
    for (QChar c : bare) {
        if (maskPositions.contains(c))
            return false;
        letters = letters || dateLetters.contains(c);
    }
    return letters;
}

QString TZeqRootFormat::TextAsDateTime(const QString& text)
{
    TDateTime value = 0;
    // Blank text is returned unchanged and never reported.
    if (text.trimmed().isEmpty())
        return text;
    if (TryIsoTextToDateTime(text.trimmed(), value))
        return FormatDateTime(FDisplayFormat, value);
    // The text as it is, and the run is told once which label and value.
    if (FZeqLabel && !FZeqLabel->HasState(csDesigning) && FPatternProblemRun != ZeqRunNumber()) {
        FPatternProblemRun = ZeqRunNumber();
        auto* tv = dynamic_cast<TZeqTVLabel*>(FZeqLabel);
        // The label is named by its own name, else by its variable for TV labels, else
        // generically.
        const QString label = !FZeqLabel->Name().isEmpty() ? QStringLiteral("Label %1").arg(FZeqLabel->Name())
                              : tv && tv->Variable() ? QStringLiteral("The label of %1").arg(tv->Variable()->Name())
                                                     : QStringLiteral("A label");
        // The error goes to the application's exception handler instead of being thrown, so
        // printing continues with the raw text.
        Application().HandleException(
            std::make_exception_ptr(EConvertError(
                QStringLiteral("%1 prints \"%2\", which is no date or time for its pattern %3").arg(label, text, FDisplayFormat))),
            FZeqLabel);
    }
    return text;
}

QString TZeqRootFormat::ApplyTextCase(const QString& text) const
{
    switch (FTextCase) {
    case tcUpper: return UpperCase(text);
    case tcLower: return LowerCase(text);
    case tcNone: break;
    }
    return text;
}

QString TZeqRootFormat::ExactText(const TDecimal& d, bool currency, const std::function<QString()>& general) const
{
    // Every digit of the figure, rounded only where the format asks.
    if (!ZeqEmpty(FDisplayFormat))
        return FormatDecimalPattern(FDisplayFormat, d, general, FormatSettings(), 19);
    const int digits =
        FFloatFormat == ffCurrency && FUseCurrencyDecimals ? FormatSettings().CurrencyDecimals : FDigits;
    switch (FFloatFormat) {
    // ffGeneral takes its precision from GeneralPrecision and the width; ffExponent uses 15 for
    // currency and 19 otherwise, and every other form uses 40.
    case ffGeneral: return DecimalToText(d, ffGeneral, GeneralPrecision(d, FWidth), digits, FormatSettings());
    case ffExponent: return DecimalToText(d, ffExponent, currency ? 15 : 19, digits, FormatSettings());
    default: return DecimalToText(d, FFloatFormat, 40, digits, FormatSettings());
    }
}

// Uses this format's own stream, separate from the value's, and overwrites it on each call.
TMemoryStream* TZeqRootFormat::FormatAsStream(TZeqData& value)
{
    const QString text = FormatAsString(value);
    if (!FReturnStream)
        FReturnStream = std::make_unique<TMemoryStream>();
    FReturnStream->Clear();
    WriteUtf16LE(*FReturnStream, text, true);
    FReturnStream->SetPosition(0);
    return FReturnStream.get();
}

TZeqFormat::TZeqFormat()
{
    // These defaults match what StaticClassInfo publishes for TZeqFormat.
    FFloatFormat = ffGeneral;
    FDigits = 0;
}

TZeqFloatFormat::TZeqFloatFormat()
{
    FFloatFormat = ffNumber;
    FDigits = 2;
}

} // namespace kiv
