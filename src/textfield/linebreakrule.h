#pragma once

#include <QString>
#include <QStringView>

namespace qf {

// The line break a document uses, decided by its first line break: a lone LF
// makes an LF document and a lone CR a CR document; CR LF, U+2029 and no
// break at all make a CR LF document. The text area and the file code both
// follow this, so what is typed and what a save appends match the file.
//
// firstBreak is the position of the first CR, LF or U+2029 in text, or -1.
inline QString documentLineBreakAt(QStringView text, qsizetype firstBreak)
{
    if (firstBreak < 0)
        return QStringLiteral("\r\n");
    const char16_t c = text[firstBreak].unicode();
    if (c == u'\n')
        return QStringLiteral("\n");
    if (c == u'\r' && (firstBreak + 1 == text.size() || text[firstBreak + 1] != u'\n'))
        return QStringLiteral("\r");
    return QStringLiteral("\r\n");
}

inline qsizetype firstLineBreak(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\r' || c == u'\u2029')
            return i;
    }
    return -1;
}

} // namespace qf
