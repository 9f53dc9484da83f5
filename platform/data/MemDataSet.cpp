#include "platform/data/MemDataSet.h"
#include "platform/vcl/TypInfo.h"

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
    static const TClassInfo info =
        TClassBuilder<TMemDataSet>(QStringLiteral("TMemDataSet"), &TDataSet::StaticClassInfo())
            .Creatable()
            .String(QStringLiteral("FileName"), &TMemDataSet::FileName, &TMemDataSet::SetFileName);
    return info;
}

static const TClassRegistration registerMemDataSet(TMemDataSet::StaticClassInfo());

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner) {}

void TMemDataSet::SetFileName(const QString& value)
{
    if (value == FFileName)
        return;
    if (!HasState(csReading))
        Close();
    FFileName = value;
}

void TMemDataSet::LoadFile()
{
    if (!FFileName.isEmpty())
        LoadFromCSVFile(ResolveDataFileName(this, FFileName));
}

void TMemDataSet::InternalInitFieldDefs() { LoadFile(); }

void TMemDataSet::InternalOpen() { LoadFile(); }

namespace {

struct TRange {
    int64_t Min, Max;
};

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

[[noreturn]] void Unsuited(const QString& what, TFieldType type)
{
    throw EDatabaseError(QStringLiteral("%1 does not suit a field of type %2").arg(what, FieldTypeName(type)));
}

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
    if (std::holds_alternative<std::monostate>(v))
        return v;
    if (auto s = std::get_if<QString>(&v))
        return FieldValueFromText(*s, type);
    TRange range{};
    if (IntegerRange(type, range)) {
        if (auto i = std::get_if<int64_t>(&v))
            return CheckedInteger(*i, type);
        if (auto d = std::get_if<double>(&v); d && std::isfinite(*d) && std::trunc(*d) == *d &&
                                               std::fabs(*d) < 9.2e18)
            return CheckedInteger(int64_t(*d), type);
    } else if (IsFloatFieldType(type) || IsDateTimeFieldType(type)) {
        if (auto d = std::get_if<double>(&v); d && std::isfinite(*d))
            return *d;
        if (auto i = std::get_if<int64_t>(&v))
            return double(*i);
    } else if (type == ftBoolean) {
        if (auto b = std::get_if<bool>(&v))
            return *b;
    } else if (IsMemoFieldType(type)) {
        if (auto b = std::get_if<QByteArray>(&v))
            return QString::fromUtf8(*b);
    } else if (IsBlobFieldType(type)) {
        if (std::holds_alternative<QByteArray>(v))
            return v;
    }
    Unsuited(QStringLiteral("The value"), type);
}

} // namespace

TFieldValue FieldValueFromText(const QString& text, TFieldType type)
{
    if (IsStringFieldType(type) || IsMemoFieldType(type) || type == ftUnknown)
        return text;
    const QString t = text.trimmed();
    TRange range{};
    if (IntegerRange(type, range)) {
        const QByteArray b = t.toLatin1();
        int64_t v = 0;
        auto r = std::from_chars(b.constData(), b.constData() + b.size(), v);
        if (b.isEmpty() || r.ec != std::errc() || r.ptr != b.constData() + b.size())
            Unsuited(QStringLiteral("'%1'").arg(text), type);
        return CheckedInteger(v, type);
    }
    if (IsFloatFieldType(type)) {
        const QByteArray b = t.toLatin1();
        double v = 0;
        auto r = std::from_chars(b.constData(), b.constData() + b.size(), v);
        if (b.isEmpty() || r.ec != std::errc() || r.ptr != b.constData() + b.size() || !std::isfinite(v))
            Unsuited(QStringLiteral("'%1'").arg(text), type);
        return v;
    }
    if (IsDateTimeFieldType(type)) {
        TDateTime v;
        if (!TryIsoTextToDateTime(t, v))
            Unsuited(QStringLiteral("'%1'").arg(text), type);
        return v;
    }
    if (type == ftBoolean) {
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            return false;
        Unsuited(QStringLiteral("'%1'").arg(text), type);
    }
    if (IsBlobFieldType(type)) {
        // Binary content as hexadecimal digits.
        const QByteArray hex = t.toLatin1();
        if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); }))
            Unsuited(QStringLiteral("'%1'").arg(text.left(40)), type);
        return QByteArray::fromHex(hex);
    }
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
    if (int(values.size()) != defs.Count())
        throw EDatabaseError(QStringLiteral("A record needs %1 values, not %2").arg(defs.Count()).arg(values.size()));
    TRecordValues row;
    row.reserve(values.size());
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
    if (index < 0 || size_t(index) >= FRecords.size())
        return false;
    values = FRecords[size_t(index)];
    return true;
}

// ---- CSV

namespace {

struct TCsvCell {
    QString Text;
    bool Quoted = false;
};

struct TCsvRow {
    int Line = 0;
    std::vector<TCsvCell> Cells;
};

std::vector<TCsvRow> ParseCsv(const QString& input)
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
            if (pos < n && text[pos] == QLatin1Char('"')) {
                cell.Quoted = true;
                const int startLine = line;
                ++pos;
                for (;;) {
                    if (pos >= n)
                        throw EDatabaseError(QStringLiteral("CSV line %1: a quoted field is not closed").arg(startLine));
                    const QChar c = text[pos++];
                    if (c == QLatin1Char('"')) {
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
                if (pos < n && text[pos] != QLatin1Char(',') && text[pos] != QLatin1Char('\n') &&
                    text[pos] != QLatin1Char('\r'))
                    throw EDatabaseError(QStringLiteral("CSV line %1: text after a closing quote").arg(line));
            } else {
                while (pos < n && text[pos] != QLatin1Char(',') && text[pos] != QLatin1Char('\n') &&
                       text[pos] != QLatin1Char('\r')) {
                    if (text[pos] == QLatin1Char('"'))
                        throw EDatabaseError(QStringLiteral("CSV line %1: a quote inside an unquoted field").arg(line));
                    cell.Text += text[pos++];
                }
            }
            row.Cells.push_back(std::move(cell));
            if (pos < n && text[pos] == QLatin1Char(',')) {
                ++pos;
                continue;
            }
            break;
        }
        // End of the record.
        if (pos < n && text[pos] == QLatin1Char('\r'))
            ++pos;
        if (pos < n && text[pos] == QLatin1Char('\n'))
            ++pos;
        ++line;
        const bool blank = row.Cells.size() == 1 && !row.Cells[0].Quoted && row.Cells[0].Text.isEmpty();
        if (!blank)
            rows.push_back(std::move(row));
    }
    return rows;
}

TFieldType FieldTypeFromName(const QString& name)
{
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
    const std::vector<TCsvRow> rows = ParseCsv(text);
    if (rows.empty())
        throw EDatabaseError(QStringLiteral("CSV text without a header row"));

    struct TColumn {
        QString Name;
        TFieldType Type;
        int Size;
    };
    std::vector<TColumn> columns;
    QSet<QString> seen;  // case-folded names
    for (const TCsvCell& cell : rows[0].Cells) {
        const QString h = cell.Text.trimmed();
        QString name = h, typeName = QStringLiteral("String");
        int size = 0;
        const int colon = h.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            name = h.left(colon).trimmed();
            typeName = h.mid(colon + 1).trimmed();
            const int paren = typeName.indexOf(QLatin1Char('('));
            if (paren >= 0) {
                bool ok = false;
                if (!typeName.endsWith(QLatin1Char(')')))
                    throw EDatabaseError(QStringLiteral("CSV line %1: bad column type '%2'").arg(rows[0].Line).arg(typeName));
                size = typeName.mid(paren + 1, typeName.size() - paren - 2).trimmed().toInt(&ok);
                if (!ok || size < 0 || size > 65535)
                    throw EDatabaseError(QStringLiteral("CSV line %1: bad size in '%2'").arg(rows[0].Line).arg(typeName));
                typeName = typeName.left(paren).trimmed();
            }
        }
        const TFieldType type = FieldTypeFromName(typeName);
        if (type == ftUnknown)
            throw EDatabaseError(QStringLiteral("CSV line %1: unknown column type '%2'").arg(rows[0].Line).arg(typeName));
        if (name.isEmpty())
            throw EDatabaseError(QStringLiteral("CSV line %1: a column without a name").arg(rows[0].Line));
        if (seen.contains(name.toCaseFolded()))
            throw EDatabaseError(QStringLiteral("CSV line %1: duplicate column '%2'").arg(rows[0].Line).arg(name));
        seen.insert(name.toCaseFolded());
        columns.push_back(TColumn{name, type, size});
    }

    std::vector<TRecordValues> records;
    records.reserve(rows.size() - 1);
    for (size_t r = 1; r < rows.size(); ++r) {
        const TCsvRow& row = rows[r];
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
            if (cell.Text.isEmpty() && !(cell.Quoted && (IsStringFieldType(col.Type) || IsMemoFieldType(col.Type)))) {
                values.emplace_back();
                continue;
            }
            try {
                values.push_back(FieldValueFromText(cell.Text, col.Type));
            } catch (const EDatabaseError& e) {
                throw EDatabaseError(QStringLiteral("CSV line %1, column %2: %3").arg(row.Line).arg(col.Name, e.Message()));
            }
        }
        records.push_back(std::move(values));
    }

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
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EDatabaseError(QStringLiteral("%1 is not UTF-8 text").arg(fileName));
    LoadFromCSV(text);
}

} // namespace kiv
