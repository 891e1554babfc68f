/*
 * Maps the platform's key bindings to caret moves and finds where the caret may stand in a
 * TextSource without laying text out. valid() snaps a position back to a grapheme cluster boundary
 * by running QTextBoundaryFinder over a stretch built by clusterContext(). next() and previous()
 * step one cluster, or one whole line break. The word moves and wordAround() walk runs of one
 * CharClass from classAt() and then snap their result with valid(). All positions are offsets into
 * the source's whole text.
 */
#include "textview/caretmoves.h"

#include "textview/linelayouts.h"
#include "textview/textsource.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace qf {

namespace {

// How far back a cluster boundary is looked for: a pair of regional
// indicators counts from the line's start, a run of them longer than this
// is read in pairs from here.
constexpr qsizetype ClusterReach = 256;

} // namespace

bool keyMove(const QKeyEvent &event, KeyMove *out)
{
    using K = QKeySequence;
    struct Binding
    {
        K::StandardKey move;
        K::StandardKey select;
        CaretMove to;
    };
    // Table order decides which binding wins when a key matches several, since the loop returns on
    // the first match.
    static const Binding bindings[] = {
        {K::MoveToNextChar, K::SelectNextChar, CaretMove::Right},
        {K::MoveToPreviousChar, K::SelectPreviousChar, CaretMove::Left},
        {K::MoveToNextWord, K::SelectNextWord, CaretMove::WordRight},
        {K::MoveToPreviousWord, K::SelectPreviousWord, CaretMove::WordLeft},
        {K::MoveToNextLine, K::SelectNextLine, CaretMove::Down},
        {K::MoveToPreviousLine, K::SelectPreviousLine, CaretMove::Up},
        {K::MoveToNextPage, K::SelectNextPage, CaretMove::PageDown},
        {K::MoveToPreviousPage, K::SelectPreviousPage, CaretMove::PageUp},
        {K::MoveToStartOfLine, K::SelectStartOfLine, CaretMove::StartOfLine},
        {K::MoveToEndOfLine, K::SelectEndOfLine, CaretMove::EndOfLine},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument, CaretMove::Start},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument, CaretMove::End},
    };
    for (const Binding &b : bindings) {
        // The select sequence is tested first so that extend is set for it; out is left untouched
        // when nothing matches.
        const bool extend = event.matches(b.select);
        if (extend || event.matches(b.move)) {
            *out = {b.to, extend};
            return true;
        }
    }
    return false;
}

QString CaretMoves::clusterContext(qsizetype position, qsizetype after, qsizetype *from) const
{
    const qsizetype line = m_source.lineAt(position);
    const qsizetype start = m_source.lineStart(line);
    const qsizetype end = m_source.lineEnd(line);
    *from = position - start <= ClusterReach ? start : position - ClusterReach;
    return m_source.text(*from, std::min(end, position + after) - *from);
}

// Caret positions are grapheme cluster boundaries, as QTextLayout's cursor
// positions are: a flag, a ZWJ sequence, a Hangul syllable of jamo.
qsizetype CaretMoves::valid(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_source.length());
    const qsizetype line = m_source.lineAt(position);
    const qsizetype start = m_source.lineStart(line);
    const qsizetype end = start + m_source.lineLength(line);
    // A position past start + lineLength lies between CR and LF, so it goes back before the CR.
    if (position > end)
        return end; // inside CR LF
    if (position == start || position == end)
        return position;
    qsizetype from = 0;
    // Reads 64 units past position so the finder sees enough of the cluster's end to judge the
    // boundary.
    const QString text = clusterContext(position, 64, &from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position - from);
    if (finder.isAtBoundary())
        return position;
    const qsizetype before = finder.toPreviousBoundary();
    // toPreviousBoundary() gives -1 when there is none in the stretch; position is then kept as it
    // is.
    return before < 0 ? position : from + before;
}

qsizetype CaretMoves::next(qsizetype position) const
{
    const qsizetype line = m_source.lineAt(position);
    const qsizetype end = m_source.lineEnd(line);
    // At or past the line's end the break is one step to the next line's start; on the last line
    // the caret stays.
    if (position >= end)
        return line + 1 < m_source.lineCount() ? m_source.lineStart(line + 1) : position;
    // A cluster longer than the stretch read (marks piled on a letter)
    // reads a longer one.
    for (qsizetype reach = 64;; reach *= 4) {
        qsizetype from = 0;
        const QString text = clusterContext(position, reach, &from);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(position - from);
        const qsizetype next = finder.toNextBoundary();
        // A boundary at the stretch's very end counts only when the stretch reached the line's
        // end; otherwise the reach grows 64, 256, 1024… and the stretch is read again.
        if (next > 0 && (next < text.size() || from + text.size() >= end))
            return from + next;
        if (next < 0)
            return end;
    }
}

qsizetype CaretMoves::previous(qsizetype position) const
{
    const qsizetype line = m_source.lineAt(position);
    const qsizetype start = m_source.lineStart(line);
    if (position <= start)
        return line > 0 ? m_source.lineEnd(line - 1) : 0;
    return valid(position - 1);
}

CaretMoves::CharClass CaretMoves::classAt(qsizetype position) const
{
    const qsizetype line = m_source.lineAt(position);
    if (position >= m_source.lineEnd(line))
        return CharClass::Break;
    // Reads one UTF-16 unit, so each half of a surrogate pair is classed on its own; counting
    // surrogates as Word keeps such a pair inside one run.
    const QChar c = m_source.text(position, 1).at(0);
    if (c.isSpace())
        return CharClass::Space;
    if (c.isLetterOrNumber() || c.isMark() || c.isSurrogate() || c == u'_')
        return CharClass::Word;
    return CharClass::Other;
}

qsizetype CaretMoves::nextWord(qsizetype position) const
{
    // From a space only spaces are skipped; the loops stop at the line's end because classAt()
    // gives Break there. In "foo  bar", 0 goes to 5.
    CharClass cls = classAt(position);
    if (cls == CharClass::Break)
        return next(position);
    if (cls != CharClass::Space) {
        while (classAt(position) == cls)
            ++position;
    }
    while (classAt(position) == CharClass::Space)
        ++position;
    return valid(position);
}

qsizetype CaretMoves::previousWord(qsizetype position) const
{
    const qsizetype start = m_source.lineStart(m_source.lineAt(position));
    if (position <= start)
        return previous(position);
    // Never goes back past the line's start: the spaces first, then the run of whatever class lies
    // before them.
    while (position > start && classAt(position - 1) == CharClass::Space)
        --position;
    if (position > start) {
        const CharClass cls = classAt(position - 1);
        while (position > start && classAt(position - 1) == cls)
            --position;
    }
    return valid(position);
}

std::pair<qsizetype, qsizetype> CaretMoves::wordAround(qsizetype position) const
{
    const qsizetype start = m_source.lineStart(m_source.lineAt(position));
    qsizetype from = position;
    // At the line's end the character before is taken, so a click past a line's last character
    // still selects its last run; on an empty line both ends are the start.
    if (classAt(from) == CharClass::Break && from > start)
        --from;
    const CharClass cls = classAt(from);
    qsizetype to = from;
    if (cls != CharClass::Break) {
        while (from > start && classAt(from - 1) == cls)
            --from;
        while (classAt(to) == cls)
            ++to;
    }
    return {valid(from), valid(to)};
}

bool CaretMoves::lineStartsRightToLeft(qsizetype line) const
{
    const qsizetype start = m_source.lineStart(line);
    // Only the head of the line, at most DefaultPieceLength units, is read; both checks must agree
    // for the line to count as right to left.
    const QString head = m_source.text(start, std::min<qsizetype>(m_source.lineLength(line), LineLayouts::DefaultPieceLength));
    return LineLayouts::hasRightToLeft(head) && head.isRightToLeft();
}

} // namespace qf
