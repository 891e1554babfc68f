/*
 * Lays out the lines of a TextSource lazily, a piece of a line at a time, and answers where
 * columns sit along a line, which column lies under an x, where a cluster is drawn, and which
 * laid-out segments meet a span of x. Two size-bounded caches work together: LineInfo per line,
 * holding its length and each piece's measured width, and PieceLayout per (line, piece), holding
 * QTextLayouts; each has its own recency list. A piece layout is kept only while its line's info
 * is kept. Queries go info(), then pieceOf/pieceX for where a piece starts, then layoutPiece.
 * Callers must report edits through lineChanged or linesChangedFrom before the next query;
 * consistencyError checks that the caches still match the source.
 */
#include "textview/linelayouts.h"

#include "textview/textsource.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Piece layouts are trimmed once either their count or their characters exceed these limits; line
// infos are capped separately in info().
constexpr qsizetype MaxCachedPieces = 2048;
constexpr qsizetype MaxCachedCharacters = 512 * 1024;
constexpr size_t MaxLineInfos = 1024;
// How far a piece boundary may move back to keep a cluster whole.
constexpr qsizetype MaxBoundaryShift = 32;

// Only printable ASCII is placed by counting m_advance; any other character makes plainWidth give
// up.
bool isPlain(char16_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

// Characters that must stay with the one before them.
bool joinsPrevious(char16_t c, char16_t previous)
{
    // Low surrogates, combining marks, a zero width joiner and whatever follows one must not start
    // a piece.
    return QChar::isLowSurrogate(c) || QChar::isMark(c) || c == 0x200D || previous == 0x200D;
}

// The cursor position nearest to x. QTextLine::xToCursor goes wrong on Qt
// 6.4 where marks come from a fallback font; cursorToX does not, and it
// grows along a left-to-right line. Where runs go right to left, only
// xToCursor knows the visual order.
qsizetype nearestCursor(const QTextLayout &layout, qreal x)
{
    const QTextLine line = layout.lineAt(0);
    if (LineLayouts::hasRightToLeft(layout.text()))
        return line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    // Binary search for the first position whose x is not left of x, relying on cursorToX growing
    // along a left-to-right line.
    int lo = 0;
    int hi = line.textLength();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (line.cursorToX(mid) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo may fall inside a cluster; the nearest valid positions on either side are compared, and a
    // tie goes to the earlier one.
    int after = layout.isValidCursorPosition(lo) ? lo : layout.nextCursorPosition(lo);
    const int before = layout.previousCursorPosition(after);
    after = std::min(after, line.textLength());
    if (before < after && x - line.cursorToX(before) <= line.cursorToX(after) - x)
        return before;
    return after;
}

} // namespace

// A piece split at its tabs: each tab is a part without a layout whose width reaches the next tab
// stop, and each run between tabs has its own QTextLayout. The cache is mutable so a painter can
// fill it through the const segments handed out by segmentsIn, and lru points into m_pieceOrder.
struct LineLayouts::PieceLayout
{
    struct Part
    {
        qsizetype start = 0; // column in the line
        qsizetype length = 0;
        qreal x = 0;         // from the piece's start
        qreal width = 0;
        std::unique_ptr<QTextLayout> layout;
        mutable std::unique_ptr<SegmentCache> cache;
    };
    std::vector<Part> parts;
    qreal startX = 0;
    qreal width = 0;
    qsizetype characters = 0;
    bool hasTab = false;
    std::list<Key>::iterator lru;
};

LineLayouts::LineLayouts(const TextSource *source)
    : m_source(source)
{
    // Works out m_advance and m_averageWidth for the default font.
    setFont(m_font);
}

LineLayouts::~LineLayouts() = default;

char16_t LineLayouts::displayChar(char16_t c)
{
    if (c == 0x2028)
        return 0x21B5;
    if (c == 0xFDD0 || c == 0xFDD1)
        return 0xFFFD;
    return c;
}

// Characters below 0x0590 are skipped without a lookup; a surrogate pair is joined so the
// direction of the full code point is asked for.
bool LineLayouts::hasRightToLeft(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x0590)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(text[i].unicode(), text[++i].unicode());
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

void LineLayouts::setSource(const TextSource *source)
{
    m_source = source;
    clear();
}

void LineLayouts::setFont(const QFont &font)
{
    m_font = font;
    // All cached widths and layouts depend on the font.
    clear();
    const QFontMetricsF metrics(font);
    m_averageWidth = std::max<qreal>(1, metrics.averageCharWidth());
    m_advance = 0;
    if (!QFontInfo(font).fixedPitch())
        return;
    // Counting columns is only right when the layout gives every plain
    // character the same advance; a "fixed pitch" font with fallbacks or
    // hinted advances may not.
    QString plain;
    // Lays out every plain character on one line and requires cursor i to sit at exactly i times
    // the first advance: with an advance of 7.2, position 10 must be at 72. Any mismatch leaves
    // m_advance at 0, which turns counting off.
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        plain.append(QChar(c));
    QTextLayout layout(plain, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    const qreal advance = line.cursorToX(1);
    for (int i = 1; i <= plain.size(); ++i) {
        if (std::abs(line.cursorToX(i) - i * advance) > 1e-6)
            return;
    }
    m_advance = advance;
    m_averageWidth = advance;
}

void LineLayouts::setPieceLength(qsizetype length)
{
    // At least MaxBoundaryShift + 1, so a boundary moved back by pieceStart cannot reach the one
    // before it and no piece is empty.
    m_pieceLength = std::max<qsizetype>(MaxBoundaryShift + 1, length);
    clear();
}

void LineLayouts::setMonospaceFastPath(bool enabled)
{
    m_fastPath = enabled;
    clear();
}

void LineLayouts::clear()
{
    m_lines.clear();
    m_lineOrder.clear();
    m_pieces.clear();
    m_pieceOrder.clear();
    m_cachedCharacters = 0;
}

void LineLayouts::lineChanged(qsizetype line, qsizetype column)
{
    // Starts one piece before the column's grid piece: that piece's end can move with the edit,
    // because boundaries shift back over clusters. Every piece from there on is reset, as its
    // start and, through tabs, its width may change.
    const qsizetype firstPiece = std::max<qsizetype>(0, column / m_pieceLength - 1);
    auto it = m_lines.find(line);
    if (it == m_lines.end())
        return; // nothing laid out: a line's layouts go with its info
    LineInfo &li = it->second;
    // Drops with the old piece count, which is how many layouts the line may still have cached.
    dropLayouts(line, firstPiece, qsizetype(li.pieces.size()));
    li.length = m_source->lineLength(line);
    li.pieces.resize(size_t(pieceCount(li)));
    for (size_t k = size_t(firstPiece); k < li.pieces.size(); ++k)
        li.pieces[k] = PieceInfo();
}

void LineLayouts::linesChangedFrom(qsizetype line)
{
    // Full passes: any line numbered at or after line may now hold other text.
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (it->first >= line) {
            m_lineOrder.erase(it->second.lru);
            it = m_lines.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_pieces.begin(); it != m_pieces.end();) {
        if (it->first.line >= line) {
            m_cachedCharacters -= it->second->characters;
            m_pieceOrder.erase(it->second->lru);
            it = m_pieces.erase(it);
        } else {
            ++it;
        }
    }
}

// Example: dropping 3 pieces while 2000 are cached takes 3 lookups; dropping 5000 from a
// 2000-entry cache takes one scan.
void LineLayouts::dropLayouts(qsizetype line, qsizetype fromPiece, qsizetype pieces)
{
    // Looked up one by one, unless that costs more than a pass over all.
    if (pieces - fromPiece < qsizetype(m_pieces.size())) {
        for (qsizetype piece = fromPiece; piece < pieces; ++piece) {
            auto it = m_pieces.find(Key{line, piece});
            if (it == m_pieces.end())
                continue;
            m_cachedCharacters -= it->second->characters;
            m_pieceOrder.erase(it->second->lru);
            m_pieces.erase(it);
        }
        return;
    }
    for (auto it = m_pieces.begin(); it != m_pieces.end();) {
        if (it->first.line == line && it->first.piece >= fromPiece) {
            m_cachedCharacters -= it->second->characters;
            m_pieceOrder.erase(it->second->lru);
            it = m_pieces.erase(it);
        } else {
            ++it;
        }
    }
}

// Only segmentsIn calls this, at its start, so layouts made during one call stay until the next,
// and the caches can go over their limits in between. The back of m_pieceOrder is the least
// recently used.
void LineLayouts::trim()
{
    while (!m_pieceOrder.empty()
           && (qsizetype(m_pieces.size()) > MaxCachedPieces || m_cachedCharacters > MaxCachedCharacters)) {
        auto it = m_pieces.find(m_pieceOrder.back());
        m_cachedCharacters -= it->second->characters;
        m_pieces.erase(it);
        m_pieceOrder.pop_back();
    }
}

LineLayouts::LineInfo &LineLayouts::info(qsizetype line)
{
    auto it = m_lines.find(line);
    if (it != m_lines.end()) {
        // A hit moves the line to the front of the recency list.
        m_lineOrder.splice(m_lineOrder.begin(), m_lineOrder, it->second.lru);
        return it->second;
    }
    // Evicting a line's info also drops its layouts, keeping the rule that a layout lives only
    // with its line's info. The piece count is read before the erase.
    if (m_lines.size() >= MaxLineInfos) {
        const qsizetype oldest = m_lineOrder.back();
        m_lineOrder.pop_back();
        auto gone = m_lines.find(oldest);
        const qsizetype pieces = qsizetype(gone->second.pieces.size());
        m_lines.erase(gone);
        dropLayouts(oldest, 0, pieces);
    }
    LineInfo &li = m_lines[line];
    li.length = m_source->lineLength(line);
    li.pieces.resize(size_t(pieceCount(li)));
    m_lineOrder.push_front(line);
    li.lru = m_lineOrder.begin();
    return li;
}

qsizetype LineLayouts::pieceCount(const LineInfo &li) const
{
    // Rounds up, with at least one piece so an empty line has one: length 2500 with pieces of 1024
    // gives 3.
    return std::max<qsizetype>(1, (li.length + m_pieceLength - 1) / m_pieceLength);
}

qsizetype LineLayouts::pieceStart(qsizetype line, const LineInfo &li, qsizetype piece) const
{
    if (piece <= 0)
        return 0;
    if (piece >= pieceCount(li))
        return li.length;
    // Reads the 33 characters ending at the grid column; index 32 is the grid character, and the
    // boundary steps back while it joins the one before. Example: if column 1024 holds a low
    // surrogate, piece 1 starts at 1023. It stops at index 1.
    const qsizetype grid = piece * m_pieceLength;
    const qsizetype from = grid - MaxBoundaryShift;
    const QString around = m_source->text(m_source->lineStart(line) + from, MaxBoundaryShift + 1);
    qsizetype at = MaxBoundaryShift;
    while (at > 1 && joinsPrevious(around[at].unicode(), around[at - 1].unicode()))
        --at;
    return from + at;
}

qsizetype LineLayouts::pieceOf(qsizetype line, const LineInfo &li, qsizetype column) const
{
    const qsizetype count = pieceCount(li);
    // Boundaries only move back from the grid, so the real piece is the grid guess or one next to
    // it.
    qsizetype k = std::min(column / m_pieceLength, count - 1);
    if (k + 1 < count && column >= pieceStart(line, li, k + 1))
        ++k;
    else if (k > 0 && column < pieceStart(line, li, k))
        --k;
    return k;
}

qreal LineLayouts::nextTab(qreal x) const
{
    // Always the next stop strictly after x: with 80, x = 80 gives 160 and x = 79.5 gives 80.
    return (std::floor(x / m_tabDistance) + 1) * m_tabDistance;
}

// Tracks the absolute x so tabs land on the line's stops, and returns -1 at the first character
// that is not counted. Example: start 75, advance 8, "a\tb" goes 83, 160, 168, a width of 93.
qreal LineLayouts::plainWidth(const QString &text, qreal startX) const
{
    qreal x = startX;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\t')
            x = nextTab(x);
        else if (isPlain(c))
            x += m_advance;
        else
            return -1;
    }
    return x - startX;
}

qreal LineLayouts::pieceWidth(qsizetype line, LineInfo &li, qsizetype piece, qreal startX, Measure measure)
{
    PieceInfo &pi = li.pieces[size_t(piece)];
    // A stored width is reused unless the piece has a tab and was measured at another start.
    if (pi.width >= 0 && (!pi.hasTab || std::abs(pi.startX - startX) < 1e-3))
        return pi.width;
    // An estimate goes by the grid: where the piece really starts is at
    // most a cluster off, and finding it for every piece before a column
    // far along a long line costs more than anything else in a key.
    const qsizetype grid = std::min(m_pieceLength, li.length - piece * m_pieceLength);
    if (measure == Measure::Estimate)
        return qreal(grid) * m_averageWidth;
    // Counting stores its result; a piece that fails is marked notPlain so it is not read again
    // here.
    if (m_fastPath && m_advance > 0 && !pi.notPlain) {
        const qsizetype start = pieceStart(line, li, piece);
        const qsizetype end = pieceStart(line, li, piece + 1);
        const QString text = m_source->text(m_source->lineStart(line) + start, end - start);
        const qreal width = plainWidth(text, startX);
        if (width >= 0) {
            pi = {float(width), startX, text.contains(u'\t')};
            return width;
        }
        pi.notPlain = true;
    }
    if (measure == Measure::LayOut)
        return layoutPiece(line, li, piece, startX).width;
    // Count mode never lays out: an unmeasured, uncountable piece stays an estimate until
    // layoutPiece stores its real width.
    return qreal(grid) * m_averageWidth;
}

// Each width is taken at the running x, so pieces with tabs are measured where they really start;
// the cost grows with the piece's index.
qreal LineLayouts::pieceX(qsizetype line, LineInfo &li, qsizetype piece, Measure measure)
{
    qreal x = 0;
    for (qsizetype k = 0; k < piece; ++k)
        x += pieceWidth(line, li, k, x, measure);
    return x;
}

const LineLayouts::PieceLayout &LineLayouts::layoutPiece(qsizetype line, LineInfo &li, qsizetype piece, qreal startX)
{
    const Key key{line, piece};
    auto found = m_pieces.find(key);
    if (found != m_pieces.end()) {
        PieceLayout &pl = *found->second;
        // A cached layout with a tab is only valid at the start it was laid out at; otherwise it
        // is dropped and redone.
        if (!pl.hasTab || std::abs(pl.startX - startX) < 1e-3) {
            m_pieceOrder.splice(m_pieceOrder.begin(), m_pieceOrder, pl.lru);
            return pl;
        }
        m_cachedCharacters -= pl.characters;
        m_pieceOrder.erase(pl.lru);
        m_pieces.erase(found);
    }

    const qsizetype start = pieceStart(line, li, piece);
    const qsizetype end = pieceStart(line, li, piece + 1);
    QString text = m_source->text(m_source->lineStart(line) + start, end - start);
    // Shown characters replace the text's own before layout, as consistencyError expects.
    for (QChar &ch : text)
        ch = QChar(displayChar(ch.unicode()));

    auto pl = std::make_unique<PieceLayout>();
    pl->startX = startX;
    pl->characters = text.size();
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(m_tabDistance);
    qreal x = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        PieceLayout::Part part;
        part.start = start + i;
        part.x = x;
        if (text[i] == u'\t') {
            pl->hasTab = true;
            part.length = 1;
            part.width = nextTab(startX + x) - (startX + x);
            ++i;
        } else {
            qsizetype j = i;
            while (j < text.size() && text[j] != u'\t')
                ++j;
            part.length = j - i;
            part.layout = std::make_unique<QTextLayout>(text.mid(i, j - i), m_font);
            part.layout->setTextOption(option);
            part.layout->setCacheEnabled(true);
            part.layout->beginLayout();
            QTextLine tl = part.layout->createLine();
            // A width far beyond any piece, with NoWrap, keeps each run on one line.
            tl.setLineWidth(1e7);
            part.layout->endLayout();
            part.width = tl.cursorToX(int(part.length));
            m_laidOut += part.length;
            i = j;
        }
        x += part.width;
        pl->parts.push_back(std::move(part));
    }
    pl->width = x;
    // Stores the measured width so later pieceX calls use it instead of an estimate.
    li.pieces[size_t(piece)] = {float(x), startX, pl->hasTab};

    m_cachedCharacters += pl->characters;
    m_pieceOrder.push_front(key);
    pl->lru = m_pieceOrder.begin();
    // The layout is held by unique_ptr, so the returned reference survives rehashing and stays
    // valid until the entry is dropped or trimmed.
    return *m_pieces.emplace(key, std::move(pl)).first->second;
}

qreal LineLayouts::xOf(qsizetype line, qsizetype column)
{
    LineInfo &li = info(line);
    column = std::clamp<qsizetype>(column, 0, li.length);
    const qsizetype piece = pieceOf(line, li, column);
    // Pieces before are summed in Count mode, so x0 may rest on estimates for pieces never laid
    // out.
    const qreal x0 = pieceX(line, li, piece);
    const qsizetype start = pieceStart(line, li, piece);
    if (column == start)
        return x0;
    if (m_fastPath && m_advance > 0) {
        const qreal width = plainWidth(m_source->text(m_source->lineStart(line) + start, column - start), x0);
        if (width >= 0)
            return x0 + width;
    }
    const PieceLayout &pl = layoutPiece(line, li, piece, x0);
    for (const PieceLayout::Part &part : pl.parts) {
        // A column at a part's end is answered by that part, as the position after its last
        // character.
        if (column > part.start + part.length)
            continue;
        if (!part.layout)
            return x0 + part.x + (column > part.start ? part.width : 0);
        return x0 + part.x + part.layout->lineAt(0).cursorToX(int(column - part.start));
    }
    return x0 + pl.width;
}

// The glyph boxes of the characters are joined, so a right-to-left run gives its true edges. When
// no box is valid, the cursor x at both ends is used, ordered left to right; a column past all
// parts gives the piece's end twice.
std::pair<qreal, qreal> LineLayouts::characterExtent(qsizetype line, qsizetype column, qsizetype length)
{
    LineInfo &li = info(line);
    column = std::clamp<qsizetype>(column, 0, li.length);
    length = std::clamp<qsizetype>(length, 0, li.length - column);
    const qsizetype piece = pieceOf(line, li, column);
    const qreal x0 = pieceX(line, li, piece);
    const PieceLayout &pl = layoutPiece(line, li, piece, x0);
    for (const PieceLayout::Part &part : pl.parts) {
        if (column >= part.start + part.length)
            continue;
        if (!part.layout)
            return {x0 + part.x, x0 + part.x + part.width};
        // The glyphs of the characters, wherever the bidi order put them.
        QRectF box;
        for (const QGlyphRun &run : part.layout->glyphRuns(int(column - part.start), int(length)))
            box |= run.boundingRect();
        if (box.isValid())
            return {x0 + part.x + box.left(), x0 + part.x + box.right()};
        const qreal a = part.layout->lineAt(0).cursorToX(int(column - part.start));
        const qreal b = part.layout->lineAt(0).cursorToX(int(std::min(column + length, part.start + part.length) - part.start));
        return {x0 + part.x + std::min(a, b), x0 + part.x + std::max(a, b)};
    }
    return {x0 + pl.width, x0 + pl.width};
}

qsizetype LineLayouts::columnAt(qsizetype line, qreal x)
{
    LineInfo &li = info(line);
    if (x <= 0 || li.length == 0)
        return 0;
    const qsizetype count = pieceCount(li);
    qreal x0 = 0;
    qsizetype piece = 0;
    // Walks pieces with Count widths until x falls inside one; past them all, the last piece is
    // used.
    for (; piece + 1 < count; ++piece) {
        const qreal width = pieceWidth(line, li, piece, x0, Measure::Count);
        if (x < x0 + width)
            break;
        x0 += width;
    }
    const PieceLayout &pl = layoutPiece(line, li, piece, x0);
    const qreal local = x - x0;
    for (const PieceLayout::Part &part : pl.parts) {
        if (local >= part.x + part.width)
            continue;
        if (!part.layout)
            return part.start + (local - part.x > part.width / 2 ? 1 : 0);
        return part.start + nearestCursor(*part.layout, local - part.x);
    }
    // x beyond every part of the piece lands at the piece's end.
    return pieceStart(line, li, piece + 1);
}

qreal LineLayouts::width(qsizetype line)
{
    LineInfo &li = info(line);
    // Sums every piece in Count mode: measured, counted or estimated as each allows.
    return pieceX(line, li, pieceCount(li));
}

qreal LineLayouts::estimatedWidth(qsizetype line)
{
    LineInfo &li = info(line);
    // Stored widths are still used; only unmeasured pieces are estimated, and no text is read or
    // laid out.
    return pieceX(line, li, pieceCount(li), Measure::Estimate);
}

std::vector<LineLayouts::Segment> LineLayouts::segmentsIn(qsizetype line, qreal fromX, qreal toX)
{
    // Trims before laying out, so every segment returned here points into layouts that exist until
    // the next call or the next change.
    trim();
    std::vector<Segment> segments;
    LineInfo &li = info(line);
    if (li.length == 0)
        return segments;
    const qsizetype count = pieceCount(li);
    qreal x0 = 0;
    for (qsizetype piece = 0; piece < count && x0 < toX; ++piece) {
        const qreal width = pieceWidth(line, li, piece, x0, Measure::Count);
        // Pieces ending at or before fromX are skipped without a layout.
        if (x0 + width <= fromX) {
            x0 += width;
            continue;
        }
        const PieceLayout &pl = layoutPiece(line, li, piece, x0);
        for (const PieceLayout::Part &part : pl.parts) {
            if (x0 + part.x + part.width > fromX && x0 + part.x < toX)
                segments.push_back({part.start, part.length, x0 + part.x, part.width, part.layout.get(),
                                    part.layout ? &part.cache : nullptr});
        }
        // Advances by the laid-out width, which layoutPiece has just stored for the piece.
        x0 += pl.width;
    }
    return segments;
}

} // namespace qf

namespace qf {

// Rebuilds each cached piece's shown text from the source and compares it with the text of its
// parts, a tab counting as "\t"; parts must follow each other without gaps.
QString LineLayouts::consistencyError() const
{
    if (!m_source)
        return m_lines.empty() && m_pieces.empty() ? QString() : QStringLiteral("layouts kept without a source");
    const qsizetype lines = m_source->lineCount();
    for (const auto &[line, li] : m_lines) {
        if (line >= lines)
            return QStringLiteral("line %1 of %2 kept").arg(line).arg(lines);
        if (li.length != m_source->lineLength(line))
            return QStringLiteral("line %1 kept %2 long, is %3").arg(line).arg(li.length).arg(m_source->lineLength(line));
        if (qsizetype(li.pieces.size()) != pieceCount(li))
            return QStringLiteral("line %1 kept in %2 pieces, has %3").arg(line).arg(li.pieces.size()).arg(pieceCount(li));
    }
    for (const auto &[key, pl] : m_pieces) {
        auto found = m_lines.find(key.line);
        if (found == m_lines.end())
            return QStringLiteral("piece %1 of line %2 kept without its line").arg(key.piece).arg(key.line);
        const LineInfo &li = found->second;
        if (key.piece >= pieceCount(li))
            return QStringLiteral("piece %1 of line %2 kept, the line has %3").arg(key.piece).arg(key.line).arg(pieceCount(li));
        const qsizetype start = pieceStart(key.line, li, key.piece);
        const qsizetype end = pieceStart(key.line, li, key.piece + 1);
        QString text = m_source->text(m_source->lineStart(key.line) + start, end - start);
        for (QChar &ch : text)
            ch = QChar(displayChar(ch.unicode()));
        QString laidOut;
        qsizetype column = start;
        for (const PieceLayout::Part &part : pl->parts) {
            if (part.start != column)
                return QStringLiteral("piece %1 of line %2 has a part at %3, not %4").arg(key.piece).arg(key.line).arg(part.start).arg(column);
            laidOut += part.layout ? part.layout->text() : QStringLiteral("\t");
            column += part.length;
        }
        if (laidOut != text)
            return QStringLiteral("piece %1 of line %2 shows \"%3\", the text is \"%4\"").arg(key.piece).arg(key.line).arg(laidOut, text);
    }
    return {};
}

} // namespace qf
