/*
 * Keeps one process-wide table of two id-to-text maps: the built-in texts that modules register,
 * and the replacements set at run time. LoadStr and HasStr look at the replacements first.
 */
#include "platform/rtl/StringTable.h"

#include <QHash>

namespace kiv {

namespace {

struct TStringTable {
    QHash<int, QString> BuiltIn;
    QHash<int, QString> Replaced;
};

TStringTable& Table()
{
    // Never freed: texts may still be read while statics are destroyed.
    static TStringTable* table = new TStringTable;
    return *table;
}

} // namespace

void RegisterStringTable(const TStringTableEntry* entries, std::size_t count)
{
    // A null table is ignored, a null text is stored as an empty string, and a repeated id
    // overwrites the earlier text.
    if (!entries)
        return;
    TStringTable& t = Table();
    for (std::size_t i = 0; i < count; ++i)
        t.BuiltIn.insert(entries[i].Id, QString::fromUtf8(entries[i].Text ? entries[i].Text : ""));
}

QString LoadStr(int id)
{
    const TStringTable& t = Table();
    if (auto it = t.Replaced.constFind(id); it != t.Replaced.cend())
        return *it;
    // value gives an empty QString for an id that is in neither map.
    return t.BuiltIn.value(id);
}

bool HasStr(int id)
{
    const TStringTable& t = Table();
    return t.Replaced.contains(id) || t.BuiltIn.contains(id);
}

void SetStr(int id, const QString& text) { Table().Replaced.insert(id, text); }

void ResetStr(int id) { Table().Replaced.remove(id); }

void ResetStrings() { Table().Replaced.clear(); }

} // namespace kiv
