/*
 * Maps Qt variant meta-types to field types and converts a variant into the stored value of a
 * field of a given type. FieldTypeOfVariant picks the type a column gets. FieldValueOfVariant then
 * turns each variant into the value kept for that type, with dates and times held as day counts
 * and fractions of a day.
 */
#include "platform/data/VariantValues.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace kiv {

TFieldType FieldTypeOfVariant(QMetaType type, bool decimal)
{
    switch (type.id()) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: return ftSmallint;
    case QMetaType::Int: case QMetaType::UInt: return ftInteger;
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong: return ftLargeint;
    // A floating-point type becomes BCD only when decimal is set: a Double column marked decimal
    // gives ftBCD, otherwise ftFloat.
    case QMetaType::Float: case QMetaType::Double: return decimal ? ftBCD : ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    // Every other meta-type, QString among them, falls back to a string field.
    default: return ftString;
    }
}

TFieldValue FieldValueOfVariant(const QVariant& v, TFieldType type)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (type) {
    case ftBoolean: return v.toBool();
    case ftSmallint: case ftInteger: case ftLargeint: case ftWord: case ftAutoInc: {
        // A column typed as integer may hold other values (SQLite keeps what
        // it is given): a fraction stays a float and text stays text, for
        // the reader to widen to or to refuse, never a made-up integer.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            // Only a finite whole number below about 9.2e18 in magnitude, just under the 64-bit
            // integer range, goes on to the integer conversion: 2.5 stays the double 2.5, while
            // 3.0 becomes the integer 3.
            if (!(std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18))
                return d;
        }
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // Text that does not parse as an integer, such as "abc", is kept as text.
        if (!ok && v.typeId() == QMetaType::QString)
            return v.toString();
        return int64_t(n);
    }
    case ftFloat: case ftCurrency: case ftSingle: case ftExtended: return v.toDouble();
    case ftBCD: case ftFMTBcd:
        // Exact: the text of the decimal.
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ? TFieldValue(v.toDouble())
                                                                                    : TFieldValue(v.toString());
    // Days since 30 December 1899: that date gives 0, and 31 December 1899 gives 1.
    case ftDate: return double(QDate(1899, 12, 30).daysTo(v.toDate()));
    // Fraction of a day: noon, 43200000 ms, gives 0.5.
    case ftTime: return double(v.toTime().msecsSinceStartOfDay()) / 86400000.0;
    case ftDateTime: case ftTimeStamp: return DateTimeFromQDateTime(v.toDateTime());
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: return v.toByteArray();
    default: return v.toString();
    }
}

} // namespace kiv
