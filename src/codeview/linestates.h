#pragma once

#include "codeview/highlighter.h"

#include <QStringView>

#include <functional>
#include <vector>

namespace qf::codeview {

// The highlighting state at every line start a view has needed, kept across
// edits so that only what an edit can change is highlighted again: from the
// edited line on, until the state at a line start past the edit is the one
// kept there. Lines below what is asked for are never highlighted.
class LineStates
{
public:
    // The text of a line, without its line break.
    using LineText = std::function<QStringView(qsizetype line)>;
    // The state at the end of line, which starts in state start: lets a
    // view highlight a very long line in pieces it keeps.
    using LineEnd = std::function<HighlightState(qsizetype line, const HighlightState &start)>;

    explicit LineStates(DocumentKind kind = DocumentKind::PlainText);

    // The whole text was replaced, or the document's kind changed.
    void reset(DocumentKind kind);

    // Lines first to first + removed - 1 were replaced by added lines: typing
    // in one line is (line, 1, 1), a line break typed in it (line, 1, 2).
    void replaceLines(qsizetype first, qsizetype removed, qsizetype added);

    // The state at the start of line (0-based), highlighting the lines
    // before it that it does not know yet.
    HighlightState stateAt(qsizetype line, const LineText &lineText);
    HighlightState stateAt(qsizetype line, const LineEnd &lineEnd);

    // The state kept at the start of line, right or a guess; null when
    // none is kept there.
    const HighlightState *keptAt(qsizetype line) const
    {
        return line >= 0 && line < qsizetype(m_states.size()) ? &m_states[size_t(line)] : nullptr;
    }

    // How many line starts have a state kept, right or a guess.
    qsizetype keptLines() const { return qsizetype(m_states.size()); }

    // How many lines it has highlighted, for tests and benchmarks.
    qsizetype linesHighlighted() const { return m_highlighted; }

private:
    DocumentKind m_kind;
    std::vector<HighlightState> m_states; // at line starts, [0] the kind's start
    qsizetype m_verifiedTo = 0; // the states up to this line are right
    qsizetype m_editedTo = -1; // the last line edited or rewritten since all states were right
    qsizetype m_highlighted = 0;
};

} // namespace qf::codeview
