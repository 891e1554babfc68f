#pragma once

#include "codeview/linestates.h"
#include "codeview/tokencolours.h"
#include "textview/linelayouts.h"

#include <QColor>
#include <QList>

#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;
class QPointF;
class QTextLayout;

namespace qf {

class TextSource;

// The token colours of what a TextView paints, worked out only for the
// lines painted and those above them, never for the whole text at once.
//
// A line's spans are kept until the line or the state at its start
// changes. A line longer than LongLine is highlighted in pieces instead:
// the state is kept every few thousand characters of it, so colouring
// what is on screen, or typing in it, costs a few thousand characters
// wherever in the line that is.
class CodeColouring
{
public:
    static constexpr qsizetype LongLine = 8192;
    static constexpr qsizetype Step = 4096; // between the states kept in a long line
    // What painting may spend on the end of a long line, in characters:
    // past it, the lines below take the state the line ended in before,
    // until finishPending() has highlighted the rest.
    static constexpr qsizetype PaintBudget = 256 * 1024;
    // What finishPending() is given between events: about a millisecond,
    // so that a key pressed meanwhile is not kept waiting.
    static constexpr qsizetype IdleSlice = 32 * 1024;

    // Painting a line this far below every state kept starts from a guess
    // that many lines above it; the exact states follow in slices through
    // finishPending(), and replace the guess once they reach it.
    static constexpr qsizetype FarLines = 2000;
    static constexpr qsizetype GuessFrom = 200;

    explicit CodeColouring(const TextSource *source = nullptr);

    void setSource(const TextSource *source);
    void setKind(codeview::DocumentKind kind);
    codeview::DocumentKind kind() const { return m_kind; }
    // Plain text keeps the text colour: nothing to colour.
    bool coloursText() const { return m_kind != codeview::DocumentKind::PlainText; }

    // The whole text changed.
    void reset();
    // The source replaced [position, position + removed) by inserted
    // characters; it had oldLineCount lines before.
    void textReplaced(qsizetype position, qsizetype removed, qsizetype inserted, qsizetype oldLineCount);

    // After an edit inside line: whether the state at its end changed, so
    // that the lines below may change colour (true when not known).
    bool endChanged(qsizetype line);

    // The spans of line that meet columns [from, to), in line columns.
    // They are highlighted from piece's start on, in piece's state: the
    // line's start, or in a long line a state kept before from.
    struct Piece
    {
        qsizetype start = 0;
        codeview::HighlightState state;
    };
    QList<codeview::Span> spansIn(qsizetype line, qsizetype from, qsizetype to, Piece *piece = nullptr);

    // The colours to paint with; the token colours follow the page colour.
    struct Colours
    {
        QColor text;
        QColor selectedText;
        QColor selection;
        codeview::TokenPalette tokens;
    };
    const Colours &colours(const QColor &text, const QColor &page, const QColor &selectedText, const QColor &selection);

    // The columns of a laid-out segment that [fromX, toX) of it shows, with
    // a few more either side: xToCursor may miss by a cluster.
    static std::pair<qsizetype, qsizetype> shownColumns(const LineLayouts::Segment &segment, qreal fromX, qreal toX);
    // Draws the shown columns of a laid-out segment of a line at at, in the
    // colours of spans (needed for those columns alone); columns
    // [selA, selB) selected. Only the colour changes, so every glyph stays
    // where the plain layout puts it. The glyphs split by colour are kept
    // with the segment's layout until its colours or what is shown of it
    // change.
    void drawSegment(QPainter &painter, const LineLayouts::Segment &segment, const QPointF &at,
                     const QList<codeview::Span> &spans, qsizetype selA, qsizetype selB, const Colours &colours,
                     int lineHeight, std::pair<qsizetype, qsizetype> shown) const;

private:
    void drawBidiSegment(QPainter &painter, const LineLayouts::Segment &segment, const QPointF &at,
                         const QList<codeview::Span> &spans, qsizetype a, qsizetype b, const Colours &colours) const;

public:
    // Plain ASCII takes its glyphs of all colours from one call (see the
    // source); off, for tests, each colour asks for its own.
    void setPlainGlyphSplit(bool enabled) { m_plainGlyphSplit = enabled; }

    // Whether the end of a long line, or the state of a line far down, is
    // still a guess.
    bool hasPending() const { return !m_pending.empty() || m_catchUpTo >= 0; }
    // Highlights up to budget characters more of those lines; true when
    // one was finished, so that what is shown may change.
    bool finishPending(qsizetype budget);

    // What it cost so far, for tests and benchmarks.
    qint64 charactersHighlighted() const { return m_characters; }
    qsizetype cachedLines() const { return qsizetype(m_lines.size()); }

    // Empty when the spans kept with each line are those of its text as it
    // is now, and nothing is kept for a line the text no longer has.
    QString consistencyError() const;

private:
    struct Point
    {
        qsizetype pos = 0;
        codeview::HighlightState state;
    };
    // The states kept along one long line. points[0, valid) are right;
    // those after are what they were before an edit, kept to see where the
    // edit's effect ends.
    struct LongLineStates
    {
        std::vector<Point> points;
        size_t valid = 1;
    };
    struct LineSpans
    {
        codeview::HighlightState start;
        QList<codeview::Span> spans;
    };

    codeview::HighlightState lineEnd(qsizetype line, const codeview::HighlightState &start);
    codeview::HighlightState stateAt(qsizetype line);
    codeview::HighlightState shownStateAt(qsizetype line);
    bool catchUp(qsizetype budget);
    LongLineStates &longLine(qsizetype line, const codeview::HighlightState &start);
    bool advance(qsizetype line, LongLineStates &states, qsizetype to, qsizetype budget = -1,
                 qsizetype maxWindow = -1);
    enum class Cut { Retry, Keep }; // a token running past the window's end
    codeview::LineHighlight highlightFrom(qsizetype line, const Point &from, qsizetype until,
                                          qsizetype maxWindow = -1, Cut cut = Cut::Retry);
    void shiftLines(qsizetype first, qsizetype removed, qsizetype added);

    const TextSource *m_source = nullptr;
    codeview::DocumentKind m_kind = codeview::DocumentKind::PlainText;
    codeview::LineStates m_states;
    std::unordered_map<qsizetype, LineSpans> m_lines;
    std::unordered_map<qsizetype, LongLineStates> m_longLines;
    qint64 m_characters = 0;
    std::vector<qsizetype> m_pending; // long lines whose end state is a guess
    std::unordered_map<qsizetype, codeview::HighlightState> m_guessed; // line starts far down
    qsizetype m_catchUpTo = -1; // the exact states are wanted down to this line
    qsizetype m_caughtUpTo = 0;
    QColor m_page;
    Colours m_colours;
    bool m_plainGlyphSplit = true;
};

} // namespace qf
