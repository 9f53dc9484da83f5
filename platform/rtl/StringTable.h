#pragma once
// The string table: user-facing texts looked up by numeric id. Modules add
// their built-in texts with RegisterStringTable; an application may replace
// any text (a translation) with SetStr and put it back with ResetStr.
#include <QString>

#include <cstddef>

namespace kiv {

// A text of the string table and its id.
struct TStringTableEntry {
    int Id;
    const char* Text;  // UTF-8
};

// Adds built-in texts; a later table replaces earlier texts of the same id.
void RegisterStringTable(const TStringTableEntry* entries, std::size_t count);

// The text of an id: the application's replacement when it set one, else the
// built-in text, else the empty string.
QString LoadStr(int id);
// Whether an id has a text (built in or replaced).
bool HasStr(int id);

// Replaces the text of an id for the rest of the process (or until ResetStr).
void SetStr(int id, const QString& text);
// Drops the replacement of one id; the built-in text shows again.
void ResetStr(int id);
// Drops every replacement that SetStr made.
void ResetStrings();

} // namespace kiv
