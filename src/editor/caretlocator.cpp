#include "editor/caretlocator.h"

#include "textview/textsource.h"

#include <algorithm>

namespace qf {

namespace {

// Whether c takes no column: the second half of a surrogate pair (before is
// the unit before it) or a line break (the CR of a pair, when the caret
// sits before its LF). Without branches, so that a line of megabytes is
// counted several characters an instruction.
inline unsigned takesNoColumn(char16_t c, char16_t before)
{
    return (unsigned((c & 0xFC00) == 0xDC00) & unsigned((before & 0xFC00) == 0xD800)) | unsigned(c == u'\r')
         | unsigned(c == u'\n') | unsigned(c == 0x2029);
}

// What a column counts between two places on one line: every character but
// those above and the byte-order mark at the text's start.
qsizetype columnsBetween(const TextSource &source, qsizetype from, qsizetype to)
{
    constexpr qsizetype Chunk = 64 * 1024;
    qsizetype columns = 0;
    // A pair split by from has its first half before it.
    char16_t previous = from > 0 ? source.text(from - 1, 1).front().unicode() : 0;
    for (qsizetype at = from; at < to; at += Chunk) {
        const QString piece = source.text(at, std::min(Chunk, to - at));
        const auto *units = reinterpret_cast<const char16_t *>(piece.constData());
        const qsizetype size = piece.size();
        if (size == 0)
            break;
        qsizetype skipped = takesNoColumn(units[0], previous) | unsigned(at == 0 && units[0] == 0xFEFF);
        for (qsizetype i = 1; i < size; ++i)
            skipped += takesNoColumn(units[i], units[i - 1]);
        columns += size - skipped;
        previous = units[size - 1];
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
