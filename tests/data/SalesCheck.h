#pragma once
// What the data tests check the sales example's pages against.
#include <QString>

namespace kivtest {

// "1234.50" as the sales report shows it: "1,234.50".
inline QString Money(QString s)
{
    for (qsizetype i = s.indexOf(u'.') - 3; i > (s.startsWith(u'-') ? 1 : 0); i -= 3)
        s.insert(i, u',');
    return s;
}

} // namespace kivtest
