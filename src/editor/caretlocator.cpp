#include "editor/caretlocator.h"

#include "textview/textsource.h"

#include <algorithm>

namespace qf {

namespace {

// What a column counts between two places on one line: every character but
// the second half of a surrogate pair, a line break (the CR of a pair, when
// the caret sits before its LF) and the byte-order mark at the text's start.
qsizetype columnsBetween(const TextSource &source, qsizetype from, qsizetype to)
{
    constexpr qsizetype Chunk = 64 * 1024;
    qsizetype columns = 0;
    // A pair split by from has its first half before it.
    char16_t previous = from > 0 ? source.text(from - 1, 1).front().unicode() : 0;
    for (qsizetype at = from; at < to; at += Chunk) {
        const QString piece = source.text(at, std::min(Chunk, to - at));
        for (qsizetype i = 0; i < piece.size(); ++i) {
            const char16_t c = piece[i].unicode();
            const bool counted = !(QChar::isLowSurrogate(c) && QChar::isHighSurrogate(previous))
                && c != u'\r' && c != u'\n' && c != 0x2029 && !(at + i == 0 && c == 0xFEFF);
            columns += counted ? 1 : 0;
            previous = c;
        }
    }
    return columns;
}

} // namespace

codeview::CaretPlace CaretLocator::placeOf(const TextSource &source, qsizetype caret)
{
    caret = std::clamp<qsizetype>(caret, 0, source.length());
    const qsizetype line = source.lineAt(caret);
    const qsizetype lineStart = source.lineStart(line);
    if (lineStart != m_lineStart || m_at > source.length()) {
        m_lineStart = lineStart;
        m_at = lineStart;
        m_column = 1;
    }
    if (caret >= m_at)
        m_column += columnsBetween(source, m_at, caret);
    else
        m_column -= columnsBetween(source, caret, m_at);
    m_at = caret;
    return {line + 1, m_column};
}

void CaretLocator::textChangedFrom(qsizetype position)
{
    if (position < m_at)
        m_lineStart = -1;
}

} // namespace qf
