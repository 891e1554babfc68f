/*
 * Line-break scanning over UTF-16 units: isBreak treats CR, LF and U+2029 as breaks, and findBreak
 * scans the half-open range [from, to) of a string for the first one, giving its index or -1.
 */
#pragma once

#include <QString>

namespace qf::textchars {

constexpr char16_t Cr = u'\r';
constexpr char16_t Lf = u'\n';
constexpr char16_t ParaSep = 0x2029;
constexpr char16_t FrameBegin = 0xFDD0;
constexpr char16_t FrameEnd = 0xFDD1;
constexpr char16_t Substitute = 0xFFFD;

inline bool isBreak(char16_t c)
{
    return c == Cr || c == Lf || c == ParaSep;
}

inline const char16_t *chars(const QString &s)
{
    return reinterpret_cast<const char16_t *>(s.constData());
}

inline qsizetype findBreak(const QString &s, qsizetype from, qsizetype to)
{
    const char16_t *p = chars(s);
    for (qsizetype i = from; i < to; ++i) {
        if (isBreak(p[i]))
            return i;
    }
    return -1;
}

} // namespace qf::textchars
