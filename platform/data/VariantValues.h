#pragma once
// Field types and values of Qt's variants, as databases and item models give them.
#include "platform/data/DB.h"

#include <QMetaType>
#include <QVariant>

namespace kiv {

// The field type of values of the meta-type; a floating-point column that is
// Decimal (exact) is a BCD field. Text and anything else is a string field.
TFieldType FieldTypeOfVariant(QMetaType type, bool decimal = false);
// The stored value of a field of Type for V; null for a null or invalid variant.
TFieldValue FieldValueOfVariant(const QVariant& v, TFieldType type);

} // namespace kiv
