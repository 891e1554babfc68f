#pragma once

#include <QString>

namespace qf::test {

// unit over and over, cut to length: long lines of any size.
inline QString repeated(const QString &unit, qsizetype length)
{
    QString s;
    s.reserve(length + unit.size());
    while (s.size() < length)
        s += unit;
    return s.left(length);
}

} // namespace qf::test
