#include "codeview/linestates.h"

#include <algorithm>

namespace qf::codeview {

LineStates::LineStates(DocumentKind kind)
{
    reset(kind);
}

void LineStates::reset(DocumentKind kind)
{
    m_kind = kind;
    m_states.assign(1, HighlightState::startOf(kind));
    m_verifiedTo = 0;
    m_editedTo = -1;
}

void LineStates::replaceLines(qsizetype first, qsizetype removed, qsizetype added)
{
    // An edit always leaves the line it is in.
    removed = std::max<qsizetype>(removed, 1);
    added = std::max<qsizetype>(added, 1);
    const qsizetype size = qsizetype(m_states.size());
    if (first < 0 || first >= size)
        return; // nothing kept there yet
    // The state at the start of the line after the replaced ones stays, as a
    // guess to compare with; those between are gone.
    const qsizetype eraseEnd = std::min(first + removed, size);
    m_states.erase(m_states.begin() + first + 1, m_states.begin() + eraseEnd);
    // The added lines' states are only written, never compared: they lie
    // within the edit.
    m_states.insert(m_states.begin() + first + 1, size_t(added - 1), HighlightState::startOf(m_kind));

    m_verifiedTo = std::min(m_verifiedTo, first);
    if (m_editedTo >= first + removed)
        m_editedTo += added - removed;
    m_editedTo = std::max(m_editedTo, first + added - 1);
}

HighlightState LineStates::stateAt(qsizetype line, const LineText &lineText)
{
    return stateAt(line, LineEnd([&lineText](qsizetype k, const HighlightState &start) {
        return highlightLine(lineText(k), start).state;
    }));
}

HighlightState LineStates::stateAt(qsizetype line, const LineEnd &lineEnd)
{
    line = std::max<qsizetype>(line, 0);
    qsizetype k = m_verifiedTo;
    while (k < line) {
        const HighlightState end = lineEnd(k, m_states[size_t(k)]);
        ++m_highlighted;
        ++k;
        if (k < qsizetype(m_states.size())) {
            // Past every edit, the same state means the same from here on.
            if (k > m_editedTo && m_states[size_t(k)] == end) {
                m_verifiedTo = qsizetype(m_states.size()) - 1;
                m_editedTo = -1;
                if (line <= m_verifiedTo)
                    return m_states[size_t(line)];
                k = m_verifiedTo;
                continue;
            }
            // The states kept after k follow the old one: until they are
            // compared in turn, k counts as edited.
            m_states[size_t(k)] = end;
            m_editedTo = std::max(m_editedTo, k);
        } else {
            m_states.push_back(end);
        }
        m_verifiedTo = k;
    }
    if (m_verifiedTo == qsizetype(m_states.size()) - 1)
        m_editedTo = -1; // everything kept was highlighted again
    return m_states[size_t(line)];
}

} // namespace qf::codeview
