#include "platform/rtl/StringTable.h"

#include <QHash>

namespace kiv {

namespace {

QHash<int, QString>& Table()
{
    static QHash<int, QString> table = [] {
        static const struct {
            int Ident;
            const char* Text;
        } entries[] = {
            {56413, "Circular variable reference for variable: %s"},
            {56414, "Datatype is bad for variable: %s"},
            {56415, "Invalid access to totalvar: %s"},
            {56450, "Yes      - Discard Report"},
            {56451, "No       - Retain partial report"},
            {56452, "Cancel - Continue generating report"},
            {56453, "Abort Report?"},
        };
        QHash<int, QString> t;
        for (const auto& e : entries)
            t.insert(e.Ident, QString::fromUtf8(e.Text));
        return t;
    }();
    return table;
}

} // namespace

QString LoadStr(int ident) { return Table().value(ident); }

void SetStr(int ident, const QString& text) { Table().insert(ident, text); }

} // namespace kiv
