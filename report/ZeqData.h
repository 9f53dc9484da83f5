#pragma once
// Typed values: one value of one kind, readable and writable as every other
// kind where a conversion exists (a missing one raises EAbstractError), and
// display formats that turn a value into printed text.
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/StringLists.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Classes.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace kiv {

// The kinds of typed value: unknown, text, float, integer, boolean, date and
// time, blob, memo, graphic and currency.
enum TZeqDataTypes : uint8_t {
    dtypeUnknown,
    dtypeString,
    dtypeFloat,
    dtypeInteger,
    dtypeBoolean,
    dtypeDateTime,
    dtypeBlob,
    dtypeMemo,
    dtypeGraphic,
    dtypeCurrency,
};

// How a display format writes letters: as they are, in upper case or in lower
// case.
enum TZeqTextCase : uint8_t { tcNone, tcUpper, tcLower };

class TZeqRootFormat;

// The base of typed values: a variable's value, formatted for printing.
class TZeqData {
public:
    virtual ~TZeqData();
    TZeqData(const TZeqData&) = delete;
    TZeqData& operator=(const TZeqData&) = delete;

    // The kind of value it holds.
    TZeqDataTypes DataType() const { return FDataType; }
    // True for a null value (a NULL field); setting it keeps the value behind it.
    bool IsNull() const { return FIsNull; }
    void SetIsNull(bool value) { FIsNull = value; }
    // A value read that is not of the kind (text in a column of numbers): it
    // prints as it was read and no figure takes it. Reset and SetData clear
    // or copy it with the null mark.
    bool IsForeign() const { return FForeign; }
    // The text of a value not of its column's kind, as it was read.
    const QString& ForeignText() const { return FForeignText; }
    // Marks the value as not of its column's kind, read as Text.
    void SetForeign(const QString& text)
    {
        FForeign = true;
        FForeignText = text;
    }

    // The value as text (the As... below: in the other types, converted by the kind).
    QString AsString() { return GetAsString(); }
    // The value as a 32-bit integer: a value beyond 32 bits raises
    // EConvertError (AsLargeInt reads it whole).
    int32_t AsInteger() { return GetAsInteger(); }
    // The value as a 64-bit integer.
    int64_t AsLargeInt() { return GetAsLargeInt(); }
    // The value as a floating-point number.
    double AsFloat() { return GetAsFloat(); }
    // The value as currency.
    TCurrency AsCurrency() { return GetAsCurrency(); }
    // The value as a date and time.
    TDateTime AsDateTime() { return GetAsDateTime(); }
    // The value as true or false.
    bool AsBoolean() { return GetAsBoolean(); }
    // The value as a stream. The stream belongs to the value; the next read
    // replaces its content.
    TStream* AsStream() { return GetAsStream(); }
    // The value as lines. The list belongs to the value; the next read
    // replaces its content.
    TStringList* AsStrings() { return GetAsStrings(); }

    // The value as text, as the kind writes it.
    virtual QString GetAsString();
    // The value as a 32-bit integer; the base raises EAbstractError.
    virtual int32_t GetAsInteger();
    // The base reads AsInteger.
    virtual int64_t GetAsLargeInt();
    // The value as an exact whole number when the kind holds one (an
    // integer, a figure of a series of whole numbers); the base holds none.
    virtual bool GetAsWhole(int64_t& value);
    // The value as an exact decimal when the kind holds one (a whole value,
    // an average of whole numbers or of amounts); the base gives the whole one.
    virtual bool GetAsDecimal(TDecimal& value);
    // The value as a floating-point number.
    virtual double GetAsFloat();
    // The value as currency.
    virtual TCurrency GetAsCurrency();
    // The value as a date and time.
    virtual TDateTime GetAsDateTime();
    // The value as true or false.
    virtual bool GetAsBoolean();
    // The text of the value as UTF-16LE code units, rewound.
    virtual TStream* GetAsStream();
    // The text of the value as one item.
    virtual TStringList* GetAsStrings();
    // Stores a value given as text, read as the kind reads text.
    virtual void SetAsString(const QString& value);
    // Stores a whole number.
    virtual void SetAsInteger(int32_t value);
    // The base stores a value of 32 bits as an integer, a larger one as a
    // float (exact up to 2^53).
    virtual void SetAsLargeInt(int64_t value);
    // Stores a floating-point number.
    virtual void SetAsFloat(double value);
    // Stores a currency amount.
    virtual void SetAsCurrency(TCurrency value);
    // Stores a date and time.
    virtual void SetAsDateTime(TDateTime value);
    // Stores true or false.
    virtual void SetAsBoolean(bool value);
    // Stores the content of a stream.
    virtual void SetAsStream(TStream* value);
    // Stores lines; the base raises EAbstractError.
    virtual void SetAsStrings(const TStringList* value);

    // Stores the value Data points at, of the kind's own type: QString,
    // int32_t, TDateTime, bool, double (float kind), TCurrency (currency
    // kind) or TStream (blob kinds, copied whole). The base ignores it.
    virtual void SetValue(const void* data);
    // Copies a value of the same kind, its null mark included.
    virtual void SetData(TZeqData* other);
    // Zero value, not null.
    virtual void Reset();
    // The value as a label prints it with Format.
    QString AsFormat(TZeqRootFormat& format);

protected:
    // A value of the kind DataType, not null.
    explicit TZeqData(TZeqDataTypes dataType);
    // The value's own stream that GetAsStream returns, made when first asked for.
    TMemoryStream& ReturnStream();
    // Not null, not foreign.
    void ClearState()
    {
        FIsNull = false;
        FForeign = false;
        FForeignText.clear();
    }
    // The null and foreign marks of Other.
    void CopyState(const TZeqData& other)
    {
        FIsNull = other.FIsNull;
        FForeign = other.FForeign;
        FForeignText = other.FForeignText;
    }

    TZeqDataTypes FDataType;
    std::unique_ptr<TMemoryStream> FReturnStream;
    std::unique_ptr<TStringList> FStrings;
    bool FIsNull = false;
    bool FForeign = false;
    QString FForeignText;
};

// A typed value of text.
class TZeqString : public TZeqData {
public:
    TZeqString();
    QString GetAsString() override;
    // The text as a 32-bit integer; text that is no such number raises
    // EConvertError.
    int32_t GetAsInteger() override;
    int64_t GetAsLargeInt() override;
    // Text that is no number reads 0.
    double GetAsFloat() override;
    TDateTime GetAsDateTime() override;
    bool GetAsBoolean() override;
    void SetAsString(const QString& value) override;
    void SetAsInteger(int32_t value) override;
    void SetAsLargeInt(int64_t value) override;
    void SetAsFloat(double value) override;
    void SetAsDateTime(TDateTime value) override;
    void SetAsBoolean(bool value) override;
    void SetValue(const void* data) override;
    void SetData(TZeqData* other) override;
    void Reset() override;

private:
    QString FValueString;
};

// A 64-bit integer.
class TZeqInteger : public TZeqData {
public:
    TZeqInteger();
    QString GetAsString() override;
    // A value beyond 32 bits raises EConvertError.
    int32_t GetAsInteger() override;
    int64_t GetAsLargeInt() override;
    bool GetAsWhole(int64_t& value) override;
    double GetAsFloat() override;
    TCurrency GetAsCurrency() override;
    bool GetAsBoolean() override;
    void SetAsString(const QString& value) override;
    void SetAsInteger(int32_t value) override;
    void SetAsLargeInt(int64_t value) override;
    // Truncated toward zero; NaN and values beyond 64 bits raise EConvertError.
    void SetAsFloat(double value) override;
    void SetAsBoolean(bool value) override;
    void SetValue(const void* data) override;
    void SetData(TZeqData* other) override;
    void Reset() override;

private:
    int64_t FValueInteger = 0;
};

// A typed value of date and time.
class TZeqDateTime : public TZeqData {
public:
    TZeqDateTime();
    // The date in the short date format; empty for 0 or a null value.
    QString GetAsString() override;
    double GetAsFloat() override;
    TDateTime GetAsDateTime() override;
    void SetAsString(const QString& value) override;
    void SetAsFloat(double value) override;
    void SetAsDateTime(TDateTime value) override;
    void SetValue(const void* data) override;
    void SetData(TZeqData* other) override;
    void Reset() override;

private:
    TDateTime FValueDateTime = 0;
};

// A typed value of true or false.
class TZeqBoolean : public TZeqData {
public:
    TZeqBoolean();
    QString GetAsString() override;
    // 1 for true, 0 for false.
    int32_t GetAsInteger() override;
    double GetAsFloat() override;
    bool GetAsBoolean() override;
    // True exactly for "True" in any letter case.
    void SetAsString(const QString& value) override;
    void SetAsInteger(int32_t value) override;
    void SetAsFloat(double value) override;
    void SetAsBoolean(bool value) override;
    void SetValue(const void* data) override;
    void SetData(TZeqData* other) override;
    void Reset() override;

private:
    bool FValueBoolean = false;
};

// Bytes in a stream. Read as text it raises; written as text it holds the
// text as UTF-16LE after the byte-order mark.
class TZeqBlob : public TZeqData {
public:
    TZeqBlob();
    ~TZeqBlob() override;
    QString GetAsString() override;
    TStream* GetAsStream() override;
    void SetAsString(const QString& value) override;
    void SetAsStream(TStream* value) override;
    void SetValue(const void* data) override;
    void SetData(TZeqData* other) override;
    void Reset() override;

protected:
    // An empty stream value of the kind DataType (memo, graphic, unknown).
    explicit TZeqBlob(TZeqDataTypes dataType);
    std::unique_ptr<TMemoryStream> FValueStream;
};

// Text in a stream, decoded by its byte-order mark (else Windows-1252).
class TZeqMemo : public TZeqBlob {
public:
    TZeqMemo();
    QString GetAsString() override;
    TStringList* GetAsStrings() override;
    // Stores the lines as UTF-16LE text after the byte-order mark; null
    // stores an empty memo. The list may be the value's own.
    void SetAsStrings(const TStringList* value) override;
};

// A typed value of a picture.
class TZeqGraphic : public TZeqBlob {
public:
    TZeqGraphic();
};

// A typed value of a field whose type is not known.
class TZeqUnknown : public TZeqBlob {
public:
    TZeqUnknown();
    QString GetAsString() override;
};

class TZeqLabel;
struct TEnumInfo;

// A display format. The owning label links itself with SetZeqLabel and
// gives the repaint that every changed property calls.
class TZeqRootFormat : public TPersistent {
    KIV_PERSISTENT(TZeqRootFormat)
public:
    TZeqRootFormat();
    ~TZeqRootFormat() override;
    void Assign(const TPersistent& source) override;

    // The pattern the value is written with (#,##0.00, yyyy-mm-dd, an edit mask for text); empty: FloatFormat, Width and Digits.
    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& value);
    // Without a DisplayFormat: the significant digits of a floating-point number.
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t value);
    // Text written as it is, in upper case or in lower case.
    TZeqTextCase TextCase() const { return FTextCase; }
    void SetTextCase(TZeqTextCase value);
    // True: a null value prints nothing (not its type's empty value).
    bool SuppressNulls() const { return FSuppressNulls; }
    void SetSuppressNulls(bool value);
    // True: the ffCurrency form takes its decimals from the format settings, not from Digits.
    bool UseCurrencyDecimals() const { return FUseCurrencyDecimals; }
    void SetUseCurrencyDecimals(bool value);
    // Without a DisplayFormat: how a number is written (general, fixed, number, currency ...).
    TFloatFormat FloatFormat() const { return FFloatFormat; }
    void SetFloatFormat(TFloatFormat value);
    // Without a DisplayFormat: the decimals of a number.
    int32_t Digits() const { return FDigits; }
    void SetDigits(int32_t value);

    // The label the format belongs to, repainted when the format changes.
    TZeqLabel* ZeqLabel() const { return FZeqLabel; }
    void SetZeqLabel(TZeqLabel* label, std::function<void()> invalidate = {});

    // The printed text of the value.
    QString FormatAsString(TZeqData& value);
    // The printed text as the byte-order mark FF FE and UTF-16LE code units,
    // rewound; the stream belongs to the format and the next call reuses it.
    TMemoryStream* FormatAsStream(TZeqData& value);

protected:
    // A property changed: the owning label is repainted.
    void Changed();
    // The text of an exact figure; General gives the general form a pattern
    // falls back on.
    QString ExactText(const TDecimal& d, bool currency, const std::function<QString()>& general) const;
    // Text in the letter case TextCase asks for.
    QString ApplyTextCase(const QString& text) const;
    // A pattern of dates and times, not an edit mask.
    static bool IsDateTimePattern(const QString& format);
    // Text that holds an ISO date or date-time in the date pattern; other
    // text as it is, told to the run once as a problem of the label.
    QString TextAsDateTime(const QString& text);

    QString FDisplayFormat;
    TZeqTextCase FTextCase = tcNone;
    TFloatFormat FFloatFormat = ffGeneral;
    int32_t FWidth = 15;
    int32_t FDigits = 0;
    TZeqLabel* FZeqLabel = nullptr;
    std::unique_ptr<TMemoryStream> FReturnStream;
    bool FSuppressNulls = false;
    bool FUseCurrencyDecimals = false;

private:
    std::function<void()> FInvalidate;
    // The run in which the label's pattern was told not to suit its text.
    int FPatternProblemRun = -1;
};

// The format of variable labels: general float form, no digits.
class TZeqFormat : public TZeqRootFormat {
    KIV_PERSISTENT(TZeqFormat)
public:
    TZeqFormat();
};

// The format of total labels: number form with two decimals.
class TZeqFloatFormat : public TZeqRootFormat {
    KIV_PERSISTENT(TZeqFloatFormat)
public:
    TZeqFloatFormat();
};

// The names of the text cases (tcNone, tcUpper, tcLower) by which form files
// write them.
const TEnumInfo& ZeqTextCaseInfo();
// The names of the number forms (ffGeneral, ffExponent, ffFixed, ffNumber,
// ffCurrency) by which form files write them.
const TEnumInfo& FloatFormatInfo();

// A duration in days as hours and minutes ("HH:MM").
QString ZeqFormatDuration(double days);

} // namespace kiv
