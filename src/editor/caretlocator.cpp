#include "editor/caretlocator.h"

#include <algorithm>

namespace qf {

namespace {

using codeview::CaretPlace;

// Whether a line starts at position (> 0): after an LF, a U+2029 or a CR
// that no LF follows. Between the CR and LF of a pair is still the line
// before, as caretPlace counts it.
bool startsLine(QStringView text, qsizetype position)
{
    const char16_t before = text[position - 1].unicode();
    if (before == u'\n' || before == 0x2029)
        return true;
    return before == u'\r' && (position == text.size() || text[position] != u'\n');
}

bool splitsPair(QStringView text, qsizetype position)
{
    return position > 0 && position < text.size() && text[position].isLowSurrogate()
        && text[position - 1].isHighSurrogate();
}

// Columns from `from` to `to` on one line, to - from as counted there.
qsizetype columnsBetween(QStringView text, qsizetype from, qsizetype to)
{
    return codeview::caretPlaceInLine(text, 1, from, to).column - 1;
}

} // namespace

CaretPlace CaretLocator::placeOf(QStringView text, qsizetype caret)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    if (m_at > text.size())
        textChangedFrom(0);

    CaretPlace place = m_place;
    qsizetype lineStart = m_lineStart;
    if (caret >= m_at) {
        for (qsizetype i = m_at + 1; i <= caret; ++i) {
            if (startsLine(text, i)) {
                ++place.line;
                lineStart = i;
            }
        }
        place.column = lineStart == m_lineStart ? m_place.column + columnsBetween(text, m_at, caret)
                                                : codeview::caretPlaceInLine(text, place.line, lineStart, caret).column;
    } else {
        qsizetype crossed = 0;
        for (qsizetype i = caret + 1; i <= m_at; ++i)
            crossed += startsLine(text, i) ? 1 : 0;
        if (crossed == 0 && !splitsPair(text, caret)) {
            place.column = m_place.column - columnsBetween(text, caret, m_at);
        } else {
            place.line -= crossed;
            lineStart = caret;
            while (lineStart > 0 && !startsLine(text, lineStart))
                --lineStart;
            place.column = codeview::caretPlaceInLine(text, place.line, lineStart, caret).column;
        }
    }
    // Counting on from inside a surrogate pair would count its second half.
    if (!splitsPair(text, caret)) {
        m_at = caret;
        m_lineStart = lineStart;
        m_place = place;
    }
    return place;
}

void CaretLocator::textChangedFrom(qsizetype position)
{
    // What a place depends on lies before it, and its own character tells
    // whether a CR before it ends a line.
    if (m_at < position)
        return;
    if (m_lineStart < position) {
        m_at = m_lineStart;
        m_place.column = 1;
        return;
    }
    m_at = 0;
    m_lineStart = 0;
    m_place = {};
}

} // namespace qf
