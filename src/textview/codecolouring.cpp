#include "textview/codecolouring.h"

#include "textview/textsource.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <limits>

namespace qf {

using codeview::HighlightState;
using codeview::LineHighlight;
using codeview::Span;

namespace {

// Lines whose spans are kept: a few screens; past it the cache starts over.
constexpr size_t MaxCachedLines = 4096;
// Long lines whose states are kept.
constexpr size_t MaxLongLines = 8;
// How far the highlighter may read past where it stops: a piece of a long
// line counts only where it stopped this far before the piece's end, and a
// state kept this close to an edit is dropped.
constexpr qsizetype Lookahead = 64;

} // namespace

CodeColouring::CodeColouring(const TextSource *source)
    : m_source(source)
{
}

void CodeColouring::setSource(const TextSource *source)
{
    m_source = source;
    reset();
}

void CodeColouring::setKind(codeview::DocumentKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    reset();
}

void CodeColouring::reset()
{
    m_pending.clear();
    m_guessed.clear();
    m_catchUpTo = -1;
    m_caughtUpTo = 0;
    m_states.reset(m_kind);
    m_lines.clear();
    m_longLines.clear();
}

void CodeColouring::textReplaced(qsizetype position, qsizetype removed, qsizetype inserted, qsizetype oldLineCount)
{
    if (!m_source || !coloursText())
        return;
    if (position == 0 && inserted == m_source->length()) {
        reset();
        return;
    }
    // Lines are counted in the new text. A CR before the edit may have
    // joined or left the LF after it: then the line the CR ends changed too.
    qsizetype first = m_source->lineAt(position);
    if (first > 0 && position == m_source->lineStart(first) && m_source->text(position - 1, 1) == u"\r")
        --first;
    const qsizetype added = m_source->lineAt(position + inserted) - first + 1;
    const qsizetype removedLines = added - (m_source->lineCount() - oldLineCount);
    m_states.replaceLines(first, removedLines, added);
    m_guessed.clear();
    m_caughtUpTo = std::min(m_caughtUpTo, first);
    for (qsizetype &line : m_pending) {
        if (line >= first + removedLines)
            line += added - removedLines;
        else if (line >= first)
            line = -1; // highlighted again from the edit anyway
    }
    std::erase(m_pending, -1);
    if (removedLines != 1 || added != 1) {
        shiftLines(first, removedLines, added);
        return;
    }
    m_lines.erase(first);
    auto found = m_longLines.find(first);
    if (found == m_longLines.end())
        return;
    // States before the edit stay right; those after it are kept as
    // guesses, so that highlighting stops again where they still hold.
    const qsizetype column = position - m_source->lineStart(first);
    LongLineStates &states = found->second;
    std::vector<Point> kept;
    size_t valid = 1;
    for (size_t i = 0; i < states.points.size(); ++i) {
        const Point &p = states.points[i];
        if (i == 0 || p.pos <= column - Lookahead) {
            kept.push_back(p);
            if (i < states.valid)
                valid = kept.size();
        } else if (p.pos >= column + removed + Lookahead) {
            kept.push_back({p.pos + inserted - removed, p.state});
        }
    }
    states.points = std::move(kept);
    states.valid = valid;
}

void CodeColouring::shiftLines(qsizetype first, qsizetype removed, qsizetype added)
{
    auto shift = [&](auto &map) {
        std::remove_reference_t<decltype(map)> moved;
        for (auto &[line, value] : map) {
            if (line < first)
                moved.emplace(line, std::move(value));
            else if (line >= first + removed)
                moved.emplace(line + added - removed, std::move(value));
        }
        map = std::move(moved);
    };
    shift(m_lines);
    shift(m_longLines);
}

bool CodeColouring::endChanged(qsizetype line)
{
    if (!m_source || !coloursText() || line + 1 >= m_source->lineCount())
        return false;
    // The end of a long line costs up to the paint budget: painting the
    // lines below pays for it only when they show.
    if (m_source->lineLength(line) > LongLine)
        return true;
    const codeview::HighlightState *kept = m_states.keptAt(line + 1);
    if (!kept || line + 1 > m_states.keptLines() + FarLines)
        return true;
    // Kept as what the lines below were painted with; asking for the state
    // there now highlights the line once, as painting would.
    const HighlightState before = *kept;
    return !(stateAt(line + 1) == before);
}

HighlightState CodeColouring::stateAt(qsizetype line)
{
    return m_states.stateAt(line, codeview::LineStates::LineEnd([this](qsizetype k, const HighlightState &start) {
        return lineEnd(k, start);
    }));
}

HighlightState CodeColouring::shownStateAt(qsizetype line)
{
    if (line <= m_states.keptLines() + FarLines)
        return stateAt(line);
    m_catchUpTo = std::max(m_catchUpTo, line);
    auto found = m_guessed.find(line);
    if (found != m_guessed.end())
        return found->second;
    if (m_guessed.size() > MaxCachedLines)
        m_guessed.clear();
    // Most markup is back in plain text within a few hundred lines.
    qsizetype from = line;
    while (from > 0 && line - from < GuessFrom && !m_guessed.contains(from))
        --from;
    auto known = m_guessed.find(from);
    HighlightState state = known != m_guessed.end() ? known->second : HighlightState::startOf(m_kind);
    m_guessed[from] = state;
    for (qsizetype k = from; k < line; ++k) {
        state = lineEnd(k, state);
        m_guessed[k + 1] = state;
    }
    return state;
}

// Highlights on from the last exact state towards the lines painted from
// a guess; true once it reached them.
bool CodeColouring::catchUp(qsizetype budget)
{
    constexpr qsizetype Chunk = 256; // lines at a time
    m_catchUpTo = std::min(m_catchUpTo, m_source->lineCount() - 1);
    while (budget > 0) {
        const qint64 before = m_characters;
        const qsizetype next = std::min(m_catchUpTo, m_caughtUpTo + Chunk);
        stateAt(next);
        m_caughtUpTo = next;
        // An empty line costs too.
        budget -= qsizetype(m_characters - before) + Chunk;
        if (next >= m_catchUpTo) {
            m_catchUpTo = -1;
            m_guessed.clear();
            return true;
        }
    }
    return false;
}

HighlightState CodeColouring::lineEnd(qsizetype line, const HighlightState &start)
{
    const qsizetype length = m_source->lineLength(line);
    if (length > LongLine) {
        LongLineStates &states = longLine(line, start);
        if (advance(line, states, length, PaintBudget, PaintBudget))
            return states.points[states.valid - 1].state;
        if (std::find(m_pending.begin(), m_pending.end(), line) == m_pending.end())
            m_pending.push_back(line);
        // The end it had before the edit, if that is still known.
        const Point &last = states.points.back();
        return last.pos == length ? last.state : states.points[states.valid - 1].state;
    }
    m_characters += length;
    return codeview::highlightLine(m_source->text(m_source->lineStart(line), length), start).state;
}

CodeColouring::LongLineStates &CodeColouring::longLine(qsizetype line, const HighlightState &start)
{
    auto found = m_longLines.find(line);
    if (found == m_longLines.end()) {
        if (m_longLines.size() >= MaxLongLines) {
            auto farthest = std::max_element(m_longLines.begin(), m_longLines.end(), [line](const auto &a, const auto &b) {
                return std::abs(a.first - line) < std::abs(b.first - line);
            });
            m_longLines.erase(farthest);
        }
        found = m_longLines.emplace(line, LongLineStates{{Point{0, start}}, 1}).first;
    } else if (!(found->second.points.front().state == start)) {
        // What came before changed: the states kept are guesses now.
        found->second.points.front().state = start;
        found->second.valid = 1;
    }
    return found->second;
}

// Highlights the long line on from its last right state until a right
// state at or past to is kept, or one it kept before an edit holds again;
// false when budget ran out first, or a token ran on past maxWindow (each
// unbounded if negative).
bool CodeColouring::advance(qsizetype line, LongLineStates &states, qsizetype to, qsizetype budget, qsizetype maxWindow)
{
    std::vector<Point> &points = states.points;
    to = std::min(to, m_source->lineLength(line));
    const qint64 spent = m_characters;
    while (points[states.valid - 1].pos < to) {
        if (budget >= 0 && m_characters - spent > budget)
            return false;
        const Point from = points[states.valid - 1];
        qsizetype until = from.pos + Step;
        if (states.valid < points.size())
            until = std::min(until, points[states.valid].pos);
        const LineHighlight part = highlightFrom(line, from, until, maxWindow);
        if (part.stoppedAt < 0)
            return false;
        auto guess = points.begin() + qsizetype(states.valid);
        auto passed = guess;
        while (passed != points.end() && passed->pos < part.stoppedAt)
            ++passed;
        if (passed != points.end() && passed->pos == part.stoppedAt) {
            if (passed->state == part.state) {
                // Settled: what follows is as before the edit.
                points.erase(guess, passed);
                states.valid = points.size();
                continue;
            }
            ++passed;
        }
        guess = points.erase(guess, passed);
        points.insert(guess, Point{part.stoppedAt, part.state});
        ++states.valid;
    }
    return true;
}

bool CodeColouring::finishPending(qsizetype budget)
{
    bool finished = false;
    while (!m_pending.empty() && budget > 0) {
        const qsizetype line = m_pending.back();
        auto found = m_longLines.find(line);
        if (!m_source || line >= m_source->lineCount() || found == m_longLines.end()) {
            m_pending.pop_back();
            continue;
        }
        const qint64 before = m_characters;
        if (!advance(line, found->second, m_source->lineLength(line), budget))
            return finished;
        budget -= qsizetype(m_characters - before);
        m_pending.pop_back();
        // The lines below are checked again against the line's real end.
        m_states.replaceLines(line, 1, 1);
        finished = true;
    }
    if (m_pending.empty() && m_catchUpTo >= 0 && m_source && budget > 0)
        finished = catchUp(budget) || finished;
    return finished;
}

// Highlights a long line from a kept state to the first boundary at or
// after until, reading only a window of the line past until; stoppedAt is
// -1 when a token runs past maxWindow characters (if not negative). Only
// to show the spans before until, Cut::Keep takes a token cut at the
// window's end as it is: what lies past it is not shown.
LineHighlight CodeColouring::highlightFrom(qsizetype line, const Point &from, qsizetype until, qsizetype maxWindow,
                                           Cut cut)
{
    const qsizetype length = m_source->lineLength(line);
    const qsizetype lineStart = m_source->lineStart(line);
    qsizetype window = until - from.pos + 1024;
    for (;;) {
        const qsizetype end = std::min(length, from.pos + window);
        const QString text = m_source->text(lineStart + from.pos, end - from.pos);
        LineHighlight part = codeview::highlightPart(text, 0, from.state, until - from.pos);
        m_characters += part.stoppedAt;
        // A token running into the window's end may go on past it.
        if (end == length || part.stoppedAt + Lookahead <= text.size() || cut == Cut::Keep) {
            for (Span &span : part.spans)
                span.start += from.pos;
            part.stoppedAt += from.pos;
            return part;
        }
        if (maxWindow >= 0 && window > maxWindow)
            return {{}, from.state, -1};
        window *= 2;
    }
}

QList<Span> CodeColouring::spansIn(qsizetype line, qsizetype from, qsizetype to, Piece *piece)
{
    if (!m_source || !coloursText() || line < 0 || line >= m_source->lineCount())
        return {};
    const HighlightState start = shownStateAt(line);
    if (piece)
        *piece = {0, start};
    const qsizetype length = m_source->lineLength(line);
    if (length <= LongLine) {
        auto found = m_lines.find(line);
        if (found != m_lines.end() && found->second.start == start)
            return found->second.spans;
        if (m_lines.size() >= MaxCachedLines)
            m_lines.clear();
        m_characters += length;
        const QList<Span> spans =
                codeview::highlightLine(m_source->text(m_source->lineStart(line), length), start).spans;
        m_lines[line] = {start, spans};
        return spans;
    }
    LongLineStates &states = longLine(line, start);
    // Short of a token running on for megabytes, the spans come from the
    // last state kept before from, and one is kept near it: typing there
    // then starts from it, not from up to a Step before.
    constexpr qsizetype Near = 256;
    const bool reached = advance(line, states, from - Near, -1, PaintBudget);
    auto after = std::upper_bound(states.points.begin(), states.points.begin() + qsizetype(states.valid), from,
                                  [](qsizetype pos, const Point &p) { return pos < p.pos; });
    if (reached && from - (after - 1)->pos > Near) {
        const LineHighlight lead = highlightFrom(line, *(after - 1), from - Near / 2, Step);
        if (lead.stoppedAt > (after - 1)->pos && lead.stoppedAt <= from) {
            after = states.points.insert(after, Point{lead.stoppedAt, lead.state}) + 1;
            ++states.valid;
        }
    }
    if (piece)
        *piece = {(after - 1)->pos, (after - 1)->state};
    return highlightFrom(line, *(after - 1), to, -1, Cut::Keep).spans;
}

const CodeColouring::Colours &CodeColouring::colours(const QColor &text, const QColor &page, const QColor &selectedText,
                                                     const QColor &selection)
{
    if (page != m_page || !m_colours.tokens[0].isValid()) {
        m_page = page;
        m_colours.tokens = codeview::tokenPalette(page);
    }
    m_colours.text = text;
    m_colours.selectedText = selectedText;
    m_colours.selection = selection;
    return m_colours;
}

namespace {

// A run of one colour: the selection's over a token's over the text's.
struct ColourRun
{
    qsizetype from;
    qsizetype to;
    QColor colour;
    bool operator==(const ColourRun &) const = default;
};

struct ColourBatch
{
    QColor colour;
    QGlyphRun run;
};

// The glyphs of a segment split by colour, for the runs they were made for.
struct GlyphCache : LineLayouts::SegmentCache
{
    std::vector<ColourRun> runs;
    bool whole = false;
    std::vector<ColourBatch> batches;
};

// The glyphs of one colour and font, drawn at once: a call for each token
// would cost more than the drawing.
struct Batch
{
    QColor colour;
    QGlyphRun run;
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;
};

struct Batches : std::vector<Batch>
{
    // Glyphs [from, from + count) of glyphRun, in colour.
    void add(const QColor &colour, const QGlyphRun &glyphRun, qsizetype from, qsizetype count)
    {
        const QRawFont font = glyphRun.rawFont();
        auto batch = std::find_if(begin(), end(), [&](const Batch &b) {
            return b.colour == colour && b.run.flags() == glyphRun.flags() && b.run.rawFont() == font;
        });
        if (batch == end()) {
            push_back({colour, glyphRun, {}, {}});
            batch = end() - 1;
        }
        const QList<quint32> glyphs = glyphRun.glyphIndexes();
        const QList<QPointF> positions = glyphRun.positions();
        batch->glyphs.insert(batch->glyphs.end(), glyphs.begin() + from, glyphs.begin() + from + count);
        batch->positions.insert(batch->positions.end(), positions.begin() + from, positions.begin() + from + count);
    }
};

// Printable ASCII laid out left to right with a glyph for each character
// (no ligature) needs one glyphRuns call for all colours: glyph i is
// character i. Asking for each colour's glyphs costs a pass over the
// layout's items every time. False when the text is not of that kind.
bool splitPlainGlyphs(const QTextLayout &layout, qsizetype segmentStart, qsizetype start, qsizetype end,
                      const std::vector<ColourRun> &runs, Batches &batches)
{
    const QString &text = layout.text();
    for (qsizetype i = start - segmentStart; i < end - segmentStart; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    // The line's runs, in order: the layout's own call merges runs of one
    // font wherever they are.
    const QList<QGlyphRun> glyphRuns = layout.lineAt(0).glyphRuns(int(start - segmentStart), int(end - start));
    qsizetype glyphs = 0;
    qreal x = -std::numeric_limits<qreal>::infinity();
    for (const QGlyphRun &glyphRun : glyphRuns) {
        if (glyphRun.isRightToLeft())
            return false;
        for (const QPointF &p : glyphRun.positions()) {
            if (p.x() < x)
                return false;
            x = p.x();
        }
        glyphs += glyphRun.glyphIndexes().size();
    }
    if (glyphs != end - start)
        return false;
    qsizetype column = start;
    auto run = runs.begin();
    for (const QGlyphRun &glyphRun : glyphRuns) {
        const qsizetype count = glyphRun.glyphIndexes().size();
        for (qsizetype i = 0; i < count;) {
            while (run != runs.end() && run->to <= column)
                ++run;
            if (run == runs.end())
                return false;
            const qsizetype n = std::min(count - i, run->to - column);
            batches.add(run->colour, glyphRun, i, n);
            i += n;
            column += n;
        }
    }
    return true;
}

// Hands add the stretches from start to end with their colours: each
// span's, and the text colour between spans.
template <typename Colours, typename Add>
void eachColour(const QList<Span> &spans, qsizetype start, qsizetype end, const Colours &colours, Add &&add)
{
    qsizetype pos = start;
    auto span = std::lower_bound(spans.begin(), spans.end(), start,
                                 [](const Span &s, qsizetype column) { return s.start + s.length <= column; });
    for (; span != spans.end() && span->start < end; ++span) {
        add(pos, span->start, colours.text);
        add(span->start, span->start + span->length, colours.tokens[size_t(span->kind)]);
        pos = std::max(pos, span->start + span->length);
    }
    add(pos, end, colours.text);
}

} // namespace

// Where runs go right to left a range of characters is not one stretch of
// the line, and cutting the glyphs by colour can break their order: the
// layout paints each colour and the selection itself, clipped to where its
// characters are, over the line shaped whole (Arabic stays joined).
void CodeColouring::drawBidiSegment(QPainter &painter, const LineLayouts::Segment &segment, const QPointF &at,
                                    const QList<Span> &spans, qsizetype a, qsizetype b, const Colours &colours) const
{
    const qsizetype segmentStart = segment.start;
    const qsizetype end = segment.start + segment.length;
    QList<QTextLayout::FormatRange> ranges;
    auto add = [&](qsizetype from, qsizetype to, const QColor &colour) {
        from = std::max(from, segmentStart);
        to = std::min(to, end);
        if (from >= to)
            return;
        QTextCharFormat format;
        format.setForeground(colour);
        // A range with no background is skipped where it touches one drawn
        // before it; a clear one is not.
        format.setBackground(Qt::transparent);
        ranges.append({int(from - segmentStart), int(to - from), format});
    };
    eachColour(spans, segmentStart, end, colours, add);
    if (a < b) {
        QTextCharFormat selected;
        selected.setBackground(colours.selection);
        selected.setForeground(colours.selectedText);
        ranges.append({int(a - segmentStart), int(b - a), selected});
    }
    painter.save();
    // Nothing but the ranges: they cover every character.
    painter.setPen(Qt::NoPen);
    segment.layout->draw(&painter, at, ranges);
    painter.restore();
}

std::pair<qsizetype, qsizetype> CodeColouring::shownColumns(const LineLayouts::Segment &segment, qreal fromX, qreal toX)
{
    const qsizetype start = segment.start;
    const qsizetype end = start + segment.length;
    if (!segment.layout)
        return {start, end};
    const QTextLine textLine = segment.layout->lineAt(0);
    if ((fromX <= 0 && toX >= textLine.naturalTextWidth()) || LineLayouts::hasRightToLeft(segment.layout->text()))
        return {start, end};
    constexpr qsizetype Slack = 8;
    const qsizetype last = std::min(end, start + textLine.xToCursor(toX) + Slack);
    const qsizetype first = start + std::max<qsizetype>(0, textLine.xToCursor(fromX) - Slack);
    return {std::min(first, last), last};
}

void CodeColouring::drawSegment(QPainter &painter, const LineLayouts::Segment &segment, const QPointF &at,
                                const QList<Span> &spans, qsizetype selA, qsizetype selB, const Colours &colours,
                                int lineHeight, std::pair<qsizetype, qsizetype> shown) const
{
    const QTextLayout &layout = *segment.layout;
    const qsizetype segmentStart = segment.start;
    qsizetype start = segment.start;
    qsizetype end = start + segment.length;
    qsizetype a = std::max(selA, start);
    qsizetype b = std::min(selB, end);
    if (a >= b)
        a = b = end;
    if (LineLayouts::hasRightToLeft(layout.text())) {
        drawBidiSegment(painter, segment, at, spans, a, b, colours);
        return;
    }
    const QTextLine textLine = layout.lineAt(0);
    if (a < b) {
        const qreal x1 = textLine.cursorToX(int(a - segmentStart));
        const qreal x2 = textLine.cursorToX(int(b - segmentStart));
        // Whole pixels, as QTextLayout fills a selection.
        painter.fillRect(QRectF(at.x() + x1, at.y(), x2 - x1, lineHeight).toAlignedRect(), colours.selection);
    }

    // Of a piece wider than the view only what is shown.
    const bool whole = shown.first <= start && shown.second >= end;
    start = std::max(start, shown.first);
    end = std::min(end, shown.second);

    std::vector<ColourRun> runs;
    auto add = [&](qsizetype from, qsizetype to, const QColor &colour) {
        from = std::max(from, start);
        to = std::min(to, end);
        if (from >= to)
            return;
        const qsizetype cuts[] = {from, std::clamp(a, from, to), std::clamp(b, from, to), to};
        for (int i = 0; i < 3; ++i) {
            if (cuts[i] >= cuts[i + 1])
                continue;
            const QColor &c = i == 1 ? colours.selectedText : colour;
            if (!runs.empty() && runs.back().to == cuts[i] && runs.back().colour == c)
                runs.back().to = cuts[i + 1];
            else
                runs.push_back({cuts[i], cuts[i + 1], c});
        }
    };
    eachColour(spans, start, end, colours, add);

    auto *cached = segment.cache ? dynamic_cast<GlyphCache *>(segment.cache->get()) : nullptr;
    if (!cached || cached->runs != runs) {
        auto fresh = std::make_unique<GlyphCache>();
        Batches batches;
        if (!m_plainGlyphSplit || !splitPlainGlyphs(layout, segmentStart, start, end, runs, batches)) {
            batches.clear();
            for (const ColourRun &run : runs) {
                const QList<QGlyphRun> glyphRuns = layout.glyphRuns(int(run.from - segmentStart), int(run.to - run.from));
                for (const QGlyphRun &glyphRun : glyphRuns)
                    batches.add(run.colour, glyphRun, 0, glyphRun.glyphIndexes().size());
            }
        }
        for (Batch &batch : batches) {
            batch.run.setGlyphIndexes(QList<quint32>(batch.glyphs.begin(), batch.glyphs.end()));
            batch.run.setPositions(QList<QPointF>(batch.positions.begin(), batch.positions.end()));
            fresh->batches.push_back({batch.colour, batch.run});
        }
        fresh->runs = std::move(runs);
        fresh->whole = whole;
        // A glimpse of a piece, as the caret's blink paints, keeps the
        // glyphs of the whole piece.
        GlyphCache *made = fresh.get();
        if (segment.cache && (whole || !cached || !cached->whole))
            *segment.cache = std::move(fresh);
        else
            made = nullptr;
        if (!made) {
            for (const ColourBatch &batch : fresh->batches) {
                painter.setPen(batch.colour);
                painter.drawGlyphRun(at, batch.run);
            }
            return;
        }
        cached = made;
    }
    for (const ColourBatch &batch : cached->batches) {
        painter.setPen(batch.colour);
        painter.drawGlyphRun(at, batch.run);
    }
}

} // namespace qf

namespace qf {

// The line states kept may be guesses until stateAt() has checked them, so
// only what is kept with a line is checked here; tests compare spansIn()
// with a colouring made afresh for the rest.
QString CodeColouring::consistencyError() const
{
    if (!m_source || !coloursText())
        return {};
    const qsizetype lines = m_source->lineCount();
    for (const auto &[line, kept] : m_lines) {
        if (line >= lines)
            return QStringLiteral("spans kept for line %1 of %2").arg(line).arg(lines);
        const QString text = m_source->text(m_source->lineStart(line), m_source->lineLength(line));
        if (text.size() <= LongLine && codeview::highlightLine(text, kept.start).spans != kept.spans)
            return QStringLiteral("spans kept for line %1 are not those of its text").arg(line);
    }
    for (const auto &[line, states] : m_longLines) {
        if (line >= lines)
            return QStringLiteral("states kept for long line %1 of %2").arg(line).arg(lines);
        if (states.valid < 1 || states.valid > states.points.size())
            return QStringLiteral("long line %1 has %2 of %3 states valid").arg(line).arg(states.valid).arg(states.points.size());
    }
    return {};
}

} // namespace qf
