/*
 * Holds a data set's records in memory as rows of field values. Rows come from AppendRecord, which
 * normalizes each value to its field's type, or from LoadFromCSV. LoadFromCSV parses delimited
 * text, reads column names and optional types from the header row, infers the types of untyped
 * columns from their cells, converts every cell, and only then replaces the field definitions and
 * records. LoadFromCSVFile decodes a UTF-8 file and passes it to LoadFromCSV, and LoadFile runs
 * that from the FileName property when the data set opens or initializes its field definitions.
 * FieldValueFromText is the text-to-value conversion shared by both paths, and the record-changing
 * methods raise an error while the data set is active.
 */
#include "platform/data/MemDataSet.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/TypInfo.h"

#include <QRegularExpression>
#include <QSet>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace kiv {

const TClassInfo& TMemDataSet::StaticClassInfo()
{
    // The function-local static builds the class info once, on the first call, and publishes the
    // three string properties through their getters and setters.
    static const TClassInfo info =
        TClassBuilder<TMemDataSet>(QStringLiteral("TMemDataSet"), &TDataSet::StaticClassInfo())
            .Creatable()
            .String(QStringLiteral("FileName"), &TMemDataSet::FileName, &TMemDataSet::SetFileName)
            .String(QStringLiteral("Delimiter"), &TMemDataSet::Delimiter, &TMemDataSet::SetDelimiter)
            .String(QStringLiteral("DecimalSeparator"), &TMemDataSet::DecimalSeparator, &TMemDataSet::SetDecimalSeparator);
    return info;
}

// Runs during static initialization and hands the class info to TClassRegistration before any code
// in main executes.
static const TClassRegistration registerMemDataSet(TMemDataSet::StaticClassInfo());

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner) {}

void TMemDataSet::SetFileName(const QString& value)
{
    // Assigning the current value returns early, so it never closes an open data set.
    if (value == FFileName)
        return;
    // While csReading is set, the value is only stored. Otherwise the data set closes first, so
    // the next open reads the file again with the new name.
    if (!HasState(csReading))
        Close();
    FFileName = value;
}

void TMemDataSet::SetDelimiter(const QString& value)
{
    // Same pattern as SetFileName: an unchanged value is ignored, and outside csReading a new
    // delimiter closes the data set before it is stored.
    if (value == FDelimiter)
        return;
    if (!HasState(csReading))
        Close();
    FDelimiter = value;
}

void TMemDataSet::SetDecimalSeparator(const QString& value)
{
    // Same pattern again: a new separator closes the data set, so numbers are reparsed with it on
    // the next open.
    if (value == FDecimalSeparator)
        return;
    if (!HasState(csReading))
        Close();
    FDecimalSeparator = value;
}

void TMemDataSet::LoadFile()
{
    // With an empty FileName nothing is loaded, and the records already in FRecords (from
    // AppendRecord or LoadFromCSV) are the data set's contents.
    if (!FFileName.isEmpty())
        LoadFromCSVFile(ResolveDataFileName(this, FFileName));
}

// Both asking for field definitions and opening reload the file, so each of them reads the file's
// current contents.
void TMemDataSet::InternalInitFieldDefs() { LoadFile(); }

void TMemDataSet::InternalOpen() { LoadFile(); }

namespace {

// Inclusive lower and upper bounds of an integer field type.
struct TRange {
    int64_t Min, Max;
};

// Fills R with the inclusive bounds of an integer field type and returns true. For any other type
// it returns false and leaves R untouched. ftAutoInc shares ftInteger's 32-bit range, and
// ftLongWord's upper bound of 4294967295 fits in int64_t.
bool IntegerRange(TFieldType type, TRange& r)
{
    switch (type) {
    case ftShortint: r = {-128, 127}; return true;
    case ftByte: r = {0, 255}; return true;
    case ftSmallint: r = {-32768, 32767}; return true;
    case ftWord: r = {0, 65535}; return true;
    case ftInteger: case ftAutoInc: r = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}; return true;
    case ftLongWord: r = {0, std::numeric_limits<uint32_t>::max()}; return true;
    case ftLargeint: r = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}; return true;
    default: return false;
    }
}

// Always throws, so a value-returning function may end with a call to it.
[[noreturn]] void Unsuited(const QString& what, TFieldType type)
{
    throw EDatabaseError(QStringLiteral("%1 does not suit a field of type %2").arg(what, FieldTypeName(type)));
}

// Returns V when it lies inside the type's range. For example, 300 for ftByte (0..255) raises "300
// does not suit a field of type ...".
TFieldValue CheckedInteger(int64_t v, TFieldType type)
{
    TRange r{};
    IntegerRange(type, r);
    if (v < r.Min || v > r.Max)
        Unsuited(QString::number(v), type);
    return v;
}

// The stored form of a value for a field of Type.
TFieldValue Normalize(const TFieldValue& v, TFieldType type)
{
    // A null value stays null, whatever the field type.
    if (std::holds_alternative<std::monostate>(v))
        return v;
    // Text is converted exactly as a typed CSV cell is.
    if (auto s = std::get_if<QString>(&v))
        return FieldValueFromText(*s, type);
    TRange range{};
    // For integer types, a double is accepted only when it is finite and whole: 42.0 becomes 42,
    // while 42.5 or NaN falls through to the error. The 9.2e18 limit keeps the cast to int64_t
    // inside that type's range of about 9.22e18.
    if (IntegerRange(type, range)) {
        if (auto i = std::get_if<int64_t>(&v))
            return CheckedInteger(*i, type);
        if (auto d = std::get_if<double>(&v); d && std::isfinite(*d) && std::trunc(*d) == *d &&
                                               std::fabs(*d) < 9.2e18)
            return CheckedInteger(int64_t(*d), type);
    } else if (IsFloatFieldType(type) || IsDateTimeFieldType(type)) {
        // Float and date-time fields store a double; an int64_t is widened to double.
        if (auto d = std::get_if<double>(&v); d && std::isfinite(*d))
            return *d;
        if (auto i = std::get_if<int64_t>(&v))
            return double(*i);
    } else if (type == ftBoolean) {
        // Boolean fields accept only a bool; an integer such as 1 is refused here, although the
        // text "1" is accepted.
        if (auto b = std::get_if<bool>(&v))
            return *b;
    } else if (IsMemoFieldType(type)) {
        // Memo fields store text, so bytes are decoded as UTF-8.
        if (auto b = std::get_if<QByteArray>(&v))
            return QString::fromUtf8(*b);
    } else if (IsBlobFieldType(type)) {
        // Blob fields keep bytes unchanged and accept nothing else but text, which is handled
        // above.
        if (std::holds_alternative<QByteArray>(v))
            return v;
    }
    // Every combination not returned above throws, for example a bool for a float field or a
    // double for a string field.
    Unsuited(QStringLiteral("The value"), type);
}

} // namespace

TFieldValue FieldValueFromText(const QString& text, TFieldType type)
{
    // String, memo and unknown types keep the text exactly as given. Every other type is trimmed
    // before it is parsed.
    if (IsStringFieldType(type) || IsMemoFieldType(type) || type == ftUnknown)
        return text;
    const QString t = text.trimmed();
    TRange range{};
    if (IntegerRange(type, range)) {
        // Characters outside Latin-1 become '?' and fail the parse. std::from_chars takes no
        // leading '+', so "+5" is refused.
        const QByteArray b = t.toLatin1();
        int64_t v = 0;
        auto r = std::from_chars(b.constData(), b.constData() + b.size(), v);
        // The whole string must be consumed, so "12abc" fails. An overflow past int64_t is
        // reported through ec, and CheckedInteger then applies the field's narrower range.
        if (b.isEmpty() || r.ec != std::errc() || r.ptr != b.constData() + b.size())
            Unsuited(QStringLiteral("'%1'").arg(text), type);
        return CheckedInteger(v, type);
    }
    if (IsFloatFieldType(type)) {
        const QByteArray b = t.toLatin1();
        double v = 0;
        // Only the C form with '.' as the decimal point is read here, for example "1.5" or "1e3".
        // "inf" and "nan" parse but fail the isfinite check.
        auto r = std::from_chars(b.constData(), b.constData() + b.size(), v);
        if (b.isEmpty() || r.ec != std::errc() || r.ptr != b.constData() + b.size() || !std::isfinite(v))
            Unsuited(QStringLiteral("'%1'").arg(text), type);
        return v;
    }
    if (IsDateTimeFieldType(type)) {
        TDateTime v;
        // Date-time text must be in the form TryIsoTextToDateTime reads.
        if (!TryIsoTextToDateTime(t, v))
            Unsuited(QStringLiteral("'%1'").arg(text), type);
        return v;
    }
    if (type == ftBoolean) {
        // Accepts "true" and "false" in any case, and "1" and "0".
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            return false;
        Unsuited(QStringLiteral("'%1'").arg(text), type);
    }
    if (IsBlobFieldType(type)) {
        // Binary content as hexadecimal digits.
        const QByteArray hex = t.toLatin1();
        // Needs an even number of hex digits and nothing else: "0aFF" gives the two bytes 0x0A and
        // 0xFF. The error message shows at most the first 40 characters.
        if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); }))
            Unsuited(QStringLiteral("'%1'").arg(text.left(40)), type);
        return QByteArray::fromHex(hex);
    }
    // Any type not handled above throws.
    Unsuited(QStringLiteral("'%1'").arg(text.left(40)), type);
}

void TMemDataSet::CheckClosed() const
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot change the records of an open data set"));
}

void TMemDataSet::AppendRecord(const TRecordValues& values)
{
    CheckClosed();
    TFieldDefs& defs = const_cast<TMemDataSet*>(this)->FieldDefs();
    // One value is needed per field definition, in definition order.
    if (int(values.size()) != defs.Count())
        throw EDatabaseError(QStringLiteral("A record needs %1 values, not %2").arg(defs.Count()).arg(values.size()));
    TRecordValues row;
    row.reserve(values.size());
    // Every value is normalized into a separate row before anything is stored, so a failing value
    // leaves FRecords unchanged. The error is raised again with the field's name in front.
    for (int i = 0; i < defs.Count(); ++i) {
        try {
            row.push_back(Normalize(values[size_t(i)], defs[i].DataType));
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(QStringLiteral("Field '%1': %2").arg(defs[i].Name, e.Message()));
        }
    }
    FRecords.push_back(std::move(row));
}

void TMemDataSet::ClearRecords()
{
    CheckClosed();
    FRecords.clear();
}

bool TMemDataSet::GetRecord(int index, TRecordValues& values)
{
    // An index out of range returns false instead of throwing. Otherwise the stored row is copied
    // into Values.
    if (index < 0 || size_t(index) >= FRecords.size())
        return false;
    values = FRecords[size_t(index)];
    return true;
}

// ---- CSV

namespace {

// Quoted separates a quoted empty cell, which becomes empty text, from an unquoted empty cell,
// which becomes null.
struct TCsvCell {
    QString Text;
    bool Quoted = false;
};

// Line is the text line on which the record starts, and error messages quote it.
struct TCsvRow {
    int Line = 0;
    std::vector<TCsvCell> Cells;
};

// Splits the text into records and cells in one pass. A leading byte-order mark is skipped, CRLF,
// LF or a lone CR ends a record, and a quoted cell may span lines. Lines with nothing on them are
// dropped, and each error names the line where it occurs.
std::vector<TCsvRow> ParseCsv(const QString& input, QChar delimiter)
{
    std::vector<TCsvRow> rows;
    QStringView text(input);
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    qsizetype pos = 0;
    int line = 1;
    const qsizetype n = text.size();
    while (pos < n) {
        TCsvRow row;
        row.Line = line;
        for (;;) {
            TCsvCell cell;
            // Inside quotes, a doubled quote stands for one quote, and line breaks are kept in the
            // text and counted toward later line numbers.
            if (pos < n && text[pos] == QLatin1Char('"')) {
                cell.Quoted = true;
                const int startLine = line;
                ++pos;
                for (;;) {
                    if (pos >= n)
                        throw EDatabaseError(QStringLiteral("CSV line %1: a quoted field is not closed").arg(startLine));
                    const QChar c = text[pos++];
                    if (c == QLatin1Char('"')) {
                        // Example: the cell "a""b" reads as a"b.
                        if (pos < n && text[pos] == QLatin1Char('"')) {
                            cell.Text += c;
                            ++pos;
                            continue;
                        }
                        break;
                    }
                    if (c == QLatin1Char('\n'))
                        ++line;
                    cell.Text += c;
                }
                // After the closing quote only a delimiter, a line break or the end of the text
                // may follow, so "ab"c throws.
                if (pos < n && text[pos] != delimiter && text[pos] != QLatin1Char('\n') &&
                    text[pos] != QLatin1Char('\r'))
                    throw EDatabaseError(QStringLiteral("CSV line %1: text after a closing quote").arg(line));
            } else {
                // An unquoted cell runs to the next delimiter or line break and keeps its spaces.
                // A quote inside it throws, so quotes must enclose a whole cell.
                while (pos < n && text[pos] != delimiter && text[pos] != QLatin1Char('\n') &&
                       text[pos] != QLatin1Char('\r')) {
                    if (text[pos] == QLatin1Char('"'))
                        throw EDatabaseError(QStringLiteral("CSV line %1: a quote inside an unquoted field").arg(line));
                    cell.Text += text[pos++];
                }
            }
            row.Cells.push_back(std::move(cell));
            // A delimiter always starts another cell, so "a,b," has three cells, the last one
            // empty.
            if (pos < n && text[pos] == delimiter) {
                ++pos;
                continue;
            }
            break;
        }
        // End of the record.
        if (pos < n && text[pos] == QLatin1Char('\r'))
            ++pos;
        // A CR followed by LF is consumed as a single break.
        if (pos < n && text[pos] == QLatin1Char('\n'))
            ++pos;
        ++line;
        // An empty line parses as one unquoted empty cell and is skipped. A line holding only ""
        // is kept as a record with one empty text cell.
        const bool blank = row.Cells.size() == 1 && !row.Cells[0].Quoted && row.Cells[0].Text.isEmpty();
        if (!blank)
            rows.push_back(std::move(row));
    }
    return rows;
}


// The delimiter of the first line: the most frequent of comma, semicolon and
// tab outside quotes (a comma when none or a tie).
QChar DetectDelimiter(QStringView text)
{
    // Counts only the first line, and only outside quotes.
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted && c == QLatin1Char(','))
            ++comma;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolon;
        else if (!quoted && c == QLatin1Char('\t'))
            ++tab;
    }
    // Semicolon wins when it beats comma and at least equals tab; tab must beat both. For example,
    // "a;b,c;d" has two semicolons and one comma and gives ';'. Any tie with comma, or no
    // separator at all, gives ','.
    if (semicolon > comma && semicolon >= tab)
        return QLatin1Char(';');
    if (tab > comma && tab > semicolon)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

// A number written with Decimal as its decimal separator and the other of
// '.' and ',' grouping thousands ("-1,234.50", "1.234,5"), perhaps with an
// exponent ("9.57e-4", "1E6"); Integral when it has neither decimals nor an
// exponent.
bool ParseWrittenNumber(const QString& text, QChar decimal, double& value, int64_t& whole, bool& integral)
{
    // The grouping separator is whichever of '.' and ',' is not the decimal separator.
    const QChar group = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    QString exponent;
    qsizetype n = text.size();
    // The last 'e' or 'E' after the first character starts an exponent of ASCII digits with an
    // optional sign. For example, "9.57e-4" leaves "9.57" to be read as the mantissa.
    if (const qsizetype e = std::max(text.lastIndexOf(QLatin1Char('e')), text.lastIndexOf(QLatin1Char('E'))); e > 0) {
        qsizetype k = e + 1;
        if (k < n && (text[k] == QLatin1Char('-') || text[k] == QLatin1Char('+')))
            ++k;
        if (k == n)
            return false;
        for (qsizetype j = k; j < n; ++j)
            if (!text[j].isDigit() || text[j].unicode() >= 128)
                return false;
        exponent = QLatin1Char('e') + text.mid(e + 1);
        n = e;
    }
    QString digits;
    digits.reserve(text.size());
    qsizetype i = 0;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        digits += text[i++];
    // Group rules: the first group has one to three digits, and every later group, including the
    // one before the decimal separator, has exactly three. "1,234,567" passes, while "12,34",
    // "1234,567" and ",5" fail.
    int run = 0, groups = 0;
    bool any = false;
    for (; i < n && text[i] != decimal; ++i) {
        if (text[i] == group) {
            if (run == 0 || (groups > 0 && run != 3) || (groups == 0 && run > 3))
                return false;
            ++groups;
            run = 0;
        } else if (text[i].isDigit() && text[i].unicode() < 128) {
            digits += text[i];
            ++run;
            any = true;
        } else {
            return false;
        }
    }
    // At least one digit must come before the decimal separator, so ".5" fails.
    if (!any || (groups > 0 && run != 3))
        return false;
    integral = i == n;
    if (!integral) {
        digits += QLatin1Char('.');
        // A decimal separator must be followed by digits, so "5." fails.
        if (++i == n)
            return false;
        for (; i < n; ++i) {
            if (!text[i].isDigit() || text[i].unicode() >= 128)
                return false;
            digits += text[i];
        }
    }
    if (!exponent.isEmpty()) {
        integral = false;
        // An exponent always makes the number non-integral; any '+' in it is removed.
        digits += exponent.remove(QLatin1Char('+'));
    }
    const QByteArray b = digits.toLatin1();
    // A leading '+' of the number is skipped, because std::from_chars does not take it.
    const char* first = b.constData() + (b.startsWith('+') ? 1 : 0);
    // A whole number beyond int64_t, such as "99999999999999999999", is still returned as a
    // double, but as a non-integral one.
    if (integral && std::from_chars(first, b.constData() + b.size(), whole).ec != std::errc())
        integral = false;  // beyond 64 bits: a float
    auto r = std::from_chars(first, b.constData() + b.size(), value);
    return r.ec == std::errc() && std::isfinite(value);
}

bool IsIsoDate(const QString& t)
{
    // Only the shape of digits is checked (four, two and two, joined by '-'), not whether the date
    // exists.
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return re.match(t).hasMatch();
}

// A date in the locale's short form ("12/31/2026", "31.12.2026").
bool TryLocaleDate(const QString& t, TDateTime& value)
{
    // The shape check on digits joined by '.', '/' or '-' runs before TryStrToDate, which reads
    // the date with the current FormatSettings.
    static const QRegularExpression re(QStringLiteral("^\\d{1,4}[./-]\\d{1,2}[./-]\\d{1,4}$"));
    return re.match(t).hasMatch() && TryStrToDate(t, value, FormatSettings());
}

bool IsBooleanText(const QString& t)
{
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

// The type of a column whose header names none, from its cells: whole
// numbers, numbers, Booleans, ISO dates (and times), the locale's dates, or
// text. Decimal is the decimal separator the numbers use (Fixed: only it).
TFieldType InferColumnType(const std::vector<const TCsvCell*>& cells, QChar& decimal, bool fixed)
{
    // Cells that are empty or only spaces take no part. A column with no other cells becomes
    // ftString.
    std::vector<QString> texts;
    for (const TCsvCell* c : cells)
        if (!c->Text.trimmed().isEmpty())
            texts.push_back(c->Text.trimmed());
    if (texts.empty())
        return ftString;
    // With a fixed separator, only that one is tried. Otherwise the point is tried before the
    // comma.
    const std::vector<QChar> separators = fixed ? std::vector<QChar>{decimal}
                                                : std::vector<QChar>{QLatin1Char('.'), QLatin1Char(',')};
    // Numbers in more than half of the cells make a column of numbers; its
    // other cells are values not of its kind. The separator that reads more
    // of them wins (the point on a tie).
    size_t best = 0;
    TFieldType bestType = ftString;
    for (QChar sep : separators) {
        size_t numbers = 0;
        bool whole = true, narrow = true;
        for (const QString& t : texts) {
            double d;
            int64_t i;
            bool integral;
            if (!ParseWrittenNumber(t, sep, d, i, integral))
                continue;
            ++numbers;
            whole = whole && integral;
            // Narrow means every number parsed is whole and fits in 32 bits, which gives
            // ftInteger. Whole numbers beyond that give ftLargeint, and any non-integral number
            // gives ftFloat.
            narrow = narrow && integral && i >= INT32_MIN && i <= INT32_MAX;
        }
        // A separator wins when it reads more than half the cells and more of them than any
        // earlier separator, so on a tie the point stays. Example: for "1,5", "2,25" and "3", the
        // point reads only "3", while the comma reads all three, giving ftFloat with ',' as the
        // separator.
        if (numbers * 2 > texts.size() && numbers > best) {
            best = numbers;
            decimal = sep;
            bestType = whole ? (narrow ? ftInteger : ftLargeint) : ftFloat;
        }
    }
    if (best > 0)
        return bestType;
    auto all = [&](auto pred) { return std::all_of(texts.begin(), texts.end(), pred); };
    // Booleans are taken only when every cell reads as true or false; unlike typed columns, "1"
    // and "0" count as numbers.
    if (all(IsBooleanText))
        return ftBoolean;
    TDateTime v;
    // Every cell must be read by TryIsoTextToDateTime and contain '-'. The column is ftDate when
    // all cells are plain YYYY-MM-DD, and ftDateTime otherwise.
    if (all([&](const QString& t) { return TryIsoTextToDateTime(t, v) && t.contains(QLatin1Char('-')); }))
        return all(IsIsoDate) ? ftDate : ftDateTime;
    if (all([&](const QString& t) { return TryLocaleDate(t, v); }))
        return ftDate;
    return ftString;
}

// The value of a cell of an inferred column.
TFieldValue InferredValue(const QString& text, TFieldType type, QChar decimal)
{
    const QString t = text.trimmed();
    // A number column needs only more than half of its cells to be numbers, so a cell that does
    // not parse is kept as its trimmed text.
    if (IsIntegerFieldType(type) || type == ftFloat) {
        double d = 0;
        int64_t i = 0;
        bool integral = false;
        // a cell that is no number is kept as it reads
        if (!ParseWrittenNumber(t, decimal, d, i, integral))
            return t;
        if (type == ftFloat)
            return d;
        return i;
    }
    TDateTime v = 0;
    // A locale-form date is converted here; ISO dates and all other types go through
    // FieldValueFromText.
    if (type == ftDate && !IsIsoDate(t) && TryLocaleDate(t, v))
        return v;
    return FieldValueFromText(t, type);
}

TFieldType FieldTypeFromName(const QString& name)
{
    // Matches a type name in any case, either in full or without its first two characters, so
    // "Integer" and "ftInteger" both match. Only types up to ftSingle are tried, and no match
    // gives ftUnknown.
    for (int t = ftUnknown; t <= ftSingle; ++t) {
        const QString full = FieldTypeName(TFieldType(t));
        if (full.compare(name, Qt::CaseInsensitive) == 0 || full.mid(2).compare(name, Qt::CaseInsensitive) == 0)
            return TFieldType(t);
    }
    return ftUnknown;
}

} // namespace

void TMemDataSet::LoadFromCSV(const QString& text)
{
    CheckClosed();
    // An empty Delimiter is detected from the first line. "tab" in any case, or the two characters
    // \t, mean a tab; otherwise only the first character of the property is used.
    const QChar delimiter = FDelimiter.isEmpty() ? DetectDelimiter(text)
                            : FDelimiter.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0 || FDelimiter == QLatin1String("\\t")
                                ? QLatin1Char('\t')
                                : FDelimiter[0];
    const std::vector<TCsvRow> rows = ParseCsv(text, delimiter);
    // A header row without data rows is accepted, but text with no rows at all throws.
    if (rows.empty())
        throw EDatabaseError(QStringLiteral("CSV text without a header row"));

    // Per-column plan built from the header row: the type is ftUnknown until it is inferred, and
    // Decimal is the separator used to read the column's numbers.
    struct TColumn {
        QString Name;
        TFieldType Type;
        int Size;
        bool Inferred = false;
        QChar Decimal = QLatin1Char('.');
    };
    std::vector<TColumn> columns;
    QSet<QString> seen;  // case-folded names
    for (const TCsvCell& cell : rows[0].Cells) {
        const QString h = cell.Text.trimmed();
        QString name = h, typeName;
        int size = 0;
        // The last colon splits the name from the type, so "a:b:Integer" names the column "a:b". A
        // size in parentheses, as in "Name:String(40)", must be between 0 and 65535.
        const int colon = h.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            name = h.left(colon).trimmed();
            typeName = h.mid(colon + 1).trimmed();
            const int paren = typeName.indexOf(QLatin1Char('('));
            if (paren >= 0) {
                bool ok = false;
                if (!typeName.endsWith(QLatin1Char(')')))
                    throw EDatabaseError(QStringLiteral("CSV line %1: bad column type '%2'").arg(rows[0].Line).arg(typeName));
                // Takes the text between the parentheses: mid starts after '(' and leaves out the
                // closing ')'.
                size = typeName.mid(paren + 1, typeName.size() - paren - 2).trimmed().toInt(&ok);
                if (!ok || size < 0 || size > 65535)
                    throw EDatabaseError(QStringLiteral("CSV line %1: bad size in '%2'").arg(rows[0].Line).arg(typeName));
                typeName = typeName.left(paren).trimmed();
            }
        }
        // A null type name means the header had no colon, so the column's type is inferred. A
        // named type that is not recognized throws.
        const TFieldType type = typeName.isNull() ? ftUnknown : FieldTypeFromName(typeName);
        if (type == ftUnknown && !typeName.isNull())
            throw EDatabaseError(QStringLiteral("CSV line %1: unknown column type '%2'").arg(rows[0].Line).arg(typeName));
        if (name.isEmpty())
            throw EDatabaseError(QStringLiteral("CSV line %1: a column without a name").arg(rows[0].Line));
        // Names are compared case-folded, so "Id" and "ID" count as duplicates.
        if (seen.contains(name.toCaseFolded()))
            throw EDatabaseError(QStringLiteral("CSV line %1: duplicate column '%2'").arg(rows[0].Line).arg(name));
        seen.insert(name.toCaseFolded());
        columns.push_back(TColumn{name, type, size});
    }
    // Columns without a type take the type of their cells.
    const bool fixedDecimal = !FDecimalSeparator.isEmpty();
    for (size_t c = 0; c < columns.size(); ++c) {
        TColumn& col = columns[c];
        // When DecimalSeparator is set, its first character becomes every column's separator,
        // including for typed columns.
        col.Decimal = fixedDecimal ? FDecimalSeparator[0] : QLatin1Char('.');
        if (col.Type != ftUnknown)
            continue;
        std::vector<const TCsvCell*> cells;
        // Cells missing from short rows are left out here; such rows are rejected when the records
        // are built.
        for (size_t r = 1; r < rows.size(); ++r)
            if (c < rows[r].Cells.size())
                cells.push_back(&rows[r].Cells[c]);
        col.Type = InferColumnType(cells, col.Decimal, fixedDecimal);
        col.Inferred = true;
    }

    std::vector<TRecordValues> records;
    records.reserve(rows.size() - 1);
    for (size_t r = 1; r < rows.size(); ++r) {
        const TCsvRow& row = rows[r];
        // Every data row must have exactly as many cells as the header row.
        if (row.Cells.size() != columns.size())
            throw EDatabaseError(QStringLiteral("CSV line %1: %2 fields where the header has %3")
                                     .arg(row.Line)
                                     .arg(row.Cells.size())
                                     .arg(columns.size()));
        TRecordValues values;
        values.reserve(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            const TCsvCell& cell = row.Cells[c];
            const TColumn& col = columns[c];
            // An empty cell is null, except a quoted empty cell in a string or memo column, which
            // stays empty text.
            if (cell.Text.isEmpty() && !(cell.Quoted && (IsStringFieldType(col.Type) || IsMemoFieldType(col.Type)))) {
                values.emplace_back();
                continue;
            }
            try {
                // In a typed float column whose separator is not '.', every '.' is dropped as a
                // thousands mark and the separator becomes '.'. For example, "1.234,5" becomes
                // "1234.5".
                if (col.Inferred)
                    values.push_back(InferredValue(cell.Text, col.Type, col.Decimal));
                else if (IsFloatFieldType(col.Type) && col.Decimal != QLatin1Char('.'))
                    values.push_back(FieldValueFromText(QString(cell.Text).remove(QLatin1Char('.')).replace(col.Decimal, QLatin1Char('.')), col.Type));
                else
                    values.push_back(FieldValueFromText(cell.Text, col.Type));
            } catch (const EDatabaseError& e) {
                throw EDatabaseError(QStringLiteral("CSV line %1, column %2: %3").arg(row.Line).arg(col.Name, e.Message()));
            }
        }
        records.push_back(std::move(values));
    }

    // Field definitions and records are replaced only after every row has converted, so an error
    // leaves the previous ones in place.
    TFieldDefs& defs = FieldDefs();
    defs.Clear();
    for (const TColumn& c : columns)
        defs.Add(c.Name, c.Type, c.Size);
    FRecords = std::move(records);
}

void TMemDataSet::LoadFromCSVFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot open %1: %2").arg(fileName, f.errorString()));
    const QByteArray bytes = f.readAll();
    // The whole file is decoded at once. Invalid UTF-8 is refused rather than loaded with
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EDatabaseError(QStringLiteral("%1 is not UTF-8 text").arg(fileName));
    // Errors from parsing are raised again with the file name in front.
    try {
        LoadFromCSV(text);
    } catch (const EDatabaseError& e) {
        // what is wrong, and in which file
        throw EDatabaseError(QStringLiteral("%1: %2").arg(fileName, e.Message()));
    }
}

} // namespace kiv
