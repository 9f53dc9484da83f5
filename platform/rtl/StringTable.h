#pragma once
// The string table: user-facing texts of the engine by number, so that an
// application can put its own language in their place.
#include <QString>

namespace kiv {

// The text of a string-table entry; an empty text for an unknown number.
QString LoadStr(int ident);
// Replaces the text of an entry (or adds one).
void SetStr(int ident, const QString& text);

} // namespace kiv
