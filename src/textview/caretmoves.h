#pragma once

#include <QtGlobal>

#include <utility>

class QKeyEvent;

namespace qf {

class TextSource;

// What a key moves the caret by, named as the toolkit's cursor names its
// moves; a view turns each into a place in its text.
// Next and Previous go by the text's order; Right, Left, WordRight and
// WordLeft go as the arrows point, which in a line that starts right to
// left is the other way.
enum class CaretMove {
    NextCharacter,
    PreviousCharacter,
    NextWord,
    PreviousWord,
    Right,
    Left,
    WordRight,
    WordLeft,
    Down,
    Up,
    PageDown,
    PageUp,
    StartOfLine,
    EndOfLine,
    Start,
    End,
};

struct KeyMove
{
    CaretMove move;
    bool extend; // the selection follows the caret
};

// The move a key asks for under the platform's key bindings, if any.
bool keyMove(const QKeyEvent &event, KeyMove *out);

// Where the caret may stand in a text and where the moves that need no
// layout take it: grapheme cluster boundaries, runs of one kind of
// character, line breaks as one step.
class CaretMoves
{
public:
    enum class CharClass { Space, Word, Other, Break };

    explicit CaretMoves(const TextSource &source)
        : m_source(source)
    {
    }

    // Clamped to the text, moved out of a CR LF and back to the start of
    // the cluster it is in.
    qsizetype valid(qsizetype position) const;
    qsizetype next(qsizetype position) const;
    qsizetype previous(qsizetype position) const;
    // Over a run of one class and the spaces after it.
    qsizetype nextWord(qsizetype position) const;
    // Over the spaces before and the run of one class before them.
    qsizetype previousWord(qsizetype position) const;
    CharClass classAt(qsizetype position) const;
    // The run of one class around position, as a double click selects it.
    std::pair<qsizetype, qsizetype> wordAround(qsizetype position) const;
    // Whether the line's first strong character goes right to left.
    bool lineStartsRightToLeft(qsizetype line) const;

private:
    // A stretch of the line around position beginning on a cluster
    // boundary, for QTextBoundaryFinder; [*from, from + size).
    QString clusterContext(qsizetype position, qsizetype after, qsizetype *from) const;

    const TextSource &m_source;
};

} // namespace qf
