#include "textview/textview.h"

#include "textview/codecolouring.h"
#include "textview/spelling.h"
#include "textview/stringtextsource.h"
#include "textview/textsource.h"
#include "textview/textviewaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QWheelEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// How far back a cluster boundary is looked for: a pair of regional
// indicators counts from the line's start, a run of them longer than this
// is read in pairs from here.
constexpr qsizetype ClusterReach = 256;

// The text as a screen reader reads it: every line break one "\n".
QString withShownBreaks(QString text)
{
    qsizetype out = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (c == u'\r' || c == QChar::ParagraphSeparator) {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            c = u'\n';
        }
        text[out++] = c;
    }
    text.truncate(out);
    return text;
}

// A removal longer than this is reported as blanks, as Qt's own text
// edits report every removal.
constexpr qsizetype MaxReportedRemoval = 64 * 1024;

} // namespace

TextView::TextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    updateFontMetrics();
    TextViewAccessible::install();
}

TextView::~TextView() = default;

void TextView::setSource(const TextSource *source)
{
    m_source = source;
    m_layouts.setSource(source);
    m_caret = m_anchor = 0;
    m_preferredX = -1;
    m_contentWidth = 0;
    m_lineCount = source ? source->lineCount() : 1;
    if (m_colouring)
        m_colouring->setSource(source);
    spellingTextReplaced(0, 0, true);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    syncGutter();
    updateScrollBars();
    viewport()->update();
}

void TextView::editDirectly(StringTextSource *source)
{
    if (m_editable)
        disconnect(this, &TextView::editRequested, this, nullptr);
    if (m_editable)
        disconnect(this, &TextView::dropRequested, this, nullptr);
    m_editable = source;
    setSource(source);
    connect(this, &TextView::editRequested, this, [this](qsizetype start, qsizetype length, const QString &text) {
        m_editable->replace(start, length, text);
        textReplaced(start, length, text.size());
    });
    connect(this, &TextView::dropRequested, this, [this](qsizetype at, const QMimeData *data, bool move) {
        const QString text = data->text();
        if (move) {
            const qsizetype start = selectionStart();
            const qsizetype length = selectionLength();
            Q_EMIT editRequested(start, length, QString());
            if (at > start)
                at -= length;
        }
        Q_EMIT editRequested(at, 0, text);
        setSelection(at, at + text.size());
    });
}

void TextView::textReplaced(qsizetype position, qsizetype removed, qsizetype inserted)
{
    textReplaced(position, removed, inserted, QString());
}

void TextView::textReplaced(qsizetype position, qsizetype removed, qsizetype inserted, const QString &removedText)
{
    if (!m_source)
        return;
    // What the owner says it removed, unless this is the view's own request.
    const bool ownerTold = removed > 0 && removedText.size() == removed && m_lastRequest.start < 0
            && removed <= MaxReportedRemoval && accessibilityActive();
    if (ownerTold) {
        const QString shown = withShownBreaks(removedText);
        m_lastRequest = {position, removed, shown.size(), shown};
    }
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    const qsizetype delta = inserted - removed;
    auto map = [&](qsizetype p) {
        if (p >= position + removed)
            return p + delta;
        return std::min(p, position);
    };
    m_caret = validPosition(map(m_caret));
    m_anchor = validPosition(map(m_anchor));

    // A break written or removed moves every line after it; an edit inside
    // one line only invalidates that line from the edit on.
    const qsizetype line = m_source->lineAt(position);
    const bool inOneLine = line == m_source->lineAt(position + inserted) && m_source->lineCount() == m_lineCount;
    if (!inOneLine)
        m_layouts.linesChangedFrom(line);
    else
        m_layouts.lineChanged(line, position - m_source->lineStart(line));
    if (m_colouring)
        m_colouring->textReplaced(position, removed, inserted, m_lineCount);
    spellingTextReplaced(position, line, !inOneLine);
    // Typing repaints its line alone, unless it changed how the lines
    // below are coloured; then those lines too.
    const bool wholeText = position == 0 && inserted == m_source->length();
    const bool lineOnly = inOneLine && !wholeText
            && !(m_colouring && line + 1 <= firstVisibleLine() + visibleLines() && m_colouring->endChanged(line));
    m_lineCount = m_source->lineCount();
    if (wholeText)
        m_contentWidth = 0;
    // The break ending the line before may have changed too.
    m_crlfBefore.resize(std::min<size_t>(m_crlfBefore.size(), size_t(std::max<qsizetype>(0, line - 1) / CrLfChunk + 1)));
    syncGutter();
    updateScrollBars();
    if (lineOnly)
        updateLine(line);
    else if (inOneLine && !wholeText)
        updateLinesFrom(line);
    else
        viewport()->update();
    notifyTextReplaced(position, removed, inserted);
    if (ownerTold)
        m_lastRequest = {};
    if (m_caret != oldCaret || m_anchor != oldAnchor)
        notifyCaretMoved(oldCaret, oldAnchor);
    Q_EMIT changeShown(position, removed, inserted);
    emitCaretSignals(oldCaret, oldAnchor);
}

void TextView::setSelection(qsizetype anchor, qsizetype caret)
{
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    m_anchor = validPosition(anchor);
    m_caret = validPosition(caret);
    m_preferredX = -1;
    restartBlink();
    ensureCaretVisible();
    viewport()->update();
    notifyCaretMoved(oldCaret, oldAnchor);
    emitCaretSignals(oldCaret, oldAnchor);
}

QColor TextView::foreColor() const
{
    return palette().color(QPalette::Text);
}

void TextView::setForeColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QColor TextView::backColor() const
{
    return palette().color(QPalette::Base);
}

void TextView::setBackColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

void TextView::setZoomSteps(int steps)
{
    m_zoomSteps = std::clamp(steps, -64, 64);
    updateFontMetrics();
}

void TextView::updateFontMetrics()
{
    QFont shown = font();
    if (shown.pointSizeF() > 0)
        shown.setPointSizeF(std::clamp(shown.pointSizeF() + m_zoomSteps, 2.0, 400.0));
    else if (shown.pixelSize() > 0)
        shown.setPixelSize(std::clamp(shown.pixelSize() + m_zoomSteps, 2, 500));
    m_layouts.setFont(shown);
    const QFontMetricsF metrics(shown);
    m_lineHeight = std::max(1, int(std::ceil(metrics.ascent() + metrics.descent())));
    m_contentWidth = 0;
    syncGutter();
    updateScrollBars();
    viewport()->update();
}

int TextView::visibleLines() const
{
    return std::max(1, (viewport()->height() - m_margin) / m_lineHeight);
}

qsizetype TextView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

void TextView::updateScrollBars()
{
    const qsizetype lines = m_source ? m_source->lineCount() : 1;
    const int page = visibleLines();
    QScrollBar *v = verticalScrollBar();
    v->setRange(0, int(std::max<qsizetype>(0, lines - page)));
    v->setPageStep(page);
    v->setSingleStep(1);
    QScrollBar *h = horizontalScrollBar();
    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const int content = int(std::ceil(m_contentWidth)) + 2 * m_margin + cursorWidth;
    // Past the view, the range grows by a quarter view at a time: typing at
    // the end of the widest line would otherwise change it, and repaint
    // both scroll bars, on every key.
    const int step = std::max(1, viewport()->width() / 4);
    const int beyond = content - viewport()->width();
    h->setRange(0, beyond <= 0 ? 0 : (beyond + step - 1) / step * step);
    h->setPageStep(viewport()->width());
    h->setSingleStep(20);
}

void TextView::updateLine(qsizetype line)
{
    const qsizetype first = firstVisibleLine();
    if (line >= first && line <= first + visibleLines())
        viewport()->update(lineRect(line));
}

// Only as far as the text goes: below its end, the view is empty before and
// after.
void TextView::updateLinesFrom(qsizetype line)
{
    const qsizetype first = firstVisibleLine();
    const qsizetype last = std::min(first + visibleLines(), m_lineCount - 1);
    if (line > last)
        return;
    viewport()->update(lineRect(std::max(line, first)).united(lineRect(last)));
}

QRect TextView::lineRect(qsizetype line) const
{
    const qsizetype row = line - firstVisibleLine();
    return QRect(0, int(m_margin + row * m_lineHeight), viewport()->width(), m_lineHeight);
}

void TextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const QPalette pal = palette();
    painter.fillRect(clip, pal.color(QPalette::Base));
    if (!m_source)
        return;
    painter.setPen(pal.color(QPalette::Text));
    painter.setFont(m_layouts.font());

    const qsizetype first = firstVisibleLine();
    const qreal scrollX = horizontalScrollBar()->value();
    const qreal fromX = scrollX + clip.left() - m_margin;
    const qreal toX = scrollX + clip.right() + 1 - m_margin;
    const qsizetype selStart = selectionStart();
    const qsizetype selEnd = selStart + selectionLength();
    QTextCharFormat selectedFormat;
    selectedFormat.setBackground(pal.color(QPalette::Highlight));
    selectedFormat.setForeground(pal.color(QPalette::HighlightedText));
    const qreal spaceWidth = QFontMetricsF(m_layouts.font()).horizontalAdvance(u' ');
    const qreal oldWidth = m_contentWidth;
    const CodeColouring::Colours *colours = m_colouring && m_colouring->coloursText()
            ? &m_colouring->colours(pal.color(QPalette::Text), pal.color(QPalette::Base),
                                    selectedFormat.foreground().color(), selectedFormat.background().color())
            : nullptr;

    const bool spelling = spellingShown();
    const qsizetype lines = m_source->lineCount();
    for (qsizetype line = first + std::max(0, (clip.top() - m_margin) / m_lineHeight); line < lines; ++line) {
        const int y = int(m_margin + (line - first) * m_lineHeight);
        if (y > clip.bottom())
            break;
        const qsizetype start = m_source->lineStart(line);
        const qsizetype length = m_source->lineLength(line);
        const qsizetype selA = std::clamp<qsizetype>(selStart - start, 0, length);
        const qsizetype selB = std::clamp<qsizetype>(selEnd - start, 0, length);
        const std::vector<LineLayouts::Segment> segments = m_layouts.segmentsIn(line, fromX, toX);
        // Coloured: only what shows of the pieces, of a long line's piece a
        // few hundred of its characters.
        std::vector<std::pair<qsizetype, qsizetype>> shown;
        QList<codeview::Span> spans;
        CodeColouring::Piece piece{0, codeview::HighlightState::startOf(m_documentKind)};
        if ((colours || spelling) && !segments.empty()) {
            for (const LineLayouts::Segment &segment : segments)
                shown.push_back(CodeColouring::shownColumns(segment, fromX - segment.x, toX - segment.x));
            if (colours)
                spans = m_colouring->spansIn(line, shown.front().first, shown.back().second, &piece);
        }
        for (size_t i = 0; i < segments.size(); ++i) {
            const LineLayouts::Segment &segment = segments[i];
            const QPointF at(m_margin - scrollX + segment.x, y);
            const qsizetype a = std::max(selA, segment.start);
            const qsizetype b = std::min(selB, segment.start + segment.length);
            if (!segment.layout) {
                if (a < b)
                    painter.fillRect(QRectF(at, QSizeF(segment.width, m_lineHeight)), selectedFormat.background());
                continue;
            }
            if (colours) {
                m_colouring->drawSegment(painter, segment, at, spans, selA, selB, *colours, m_lineHeight, shown[i]);
                continue;
            }
            QList<QTextLayout::FormatRange> ranges;
            if (a < b)
                ranges.append({int(a - segment.start), int(b - a), selectedFormat});
            segment.layout->draw(&painter, at, ranges);
        }
        if (spelling && !segments.empty())
            paintMisspelt(painter, line, y, scrollX, shown.front().first, shown.back().second, spans, piece.start,
                          piece.state);
        const bool breakSelected = line + 1 < lines && selStart <= start + length && selEnd > start + length;
        if (breakSelected) {
            const qreal x = m_margin - scrollX + m_layouts.xOf(line, length);
            painter.fillRect(QRectF(x, y, spaceWidth, m_lineHeight), selectedFormat.background());
        }
        m_contentWidth = std::max(m_contentWidth, m_layouts.estimatedWidth(line));
    }

    const qsizetype caretLine = m_source->lineAt(m_caret);
    if (caretLine >= first && !m_preedit.isEmpty()) {
        paintPreedit(painter);
    } else if (m_caretShown && hasFocus() && caretLine >= first) {
        // At the caret's exact place: on a high density screen a whole
        // logical pixel off shows as a gap before the glyph.
        const QPointF at = pointOfF(m_caret);
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
        painter.fillRect(QRectF(at.x(), at.y(), width, m_lineHeight), pal.color(QPalette::Text));
    }
    if (m_dropCaret >= 0 && m_source->lineAt(m_dropCaret) >= first) {
        const QPointF at = pointOfF(m_dropCaret);
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
        painter.fillRect(QRectF(at.x(), at.y(), std::max(2, width), m_lineHeight), pal.color(QPalette::Text));
    }
    if (m_contentWidth > oldWidth)
        updateScrollBars();
    continueColouring();
}

void TextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    syncGutter();
    updateScrollBars();
}

void TextView::scrollContentsBy(int, int dy)
{
    if (dy)
        syncGutter();
    viewport()->update();
}

qsizetype TextView::positionAt(const QPoint &point)
{
    if (!m_source)
        return 0;
    const qsizetype row = point.y() < m_margin ? -1 : (point.y() - m_margin) / m_lineHeight;
    const qsizetype line = std::clamp<qsizetype>(firstVisibleLine() + row, 0, m_source->lineCount() - 1);
    const qreal x = point.x() - m_margin + horizontalScrollBar()->value();
    return m_source->lineStart(line) + m_layouts.columnAt(line, x);
}

QPoint TextView::pointOf(qsizetype position)
{
    const QPointF at = pointOfF(position);
    return QPoint(int(std::floor(at.x())), int(at.y()));
}

QPointF TextView::pointOfF(qsizetype position)
{
    if (!m_source)
        return QPointF(m_margin, m_margin);
    const qsizetype line = m_source->lineAt(position);
    const qreal x = m_layouts.xOf(line, position - m_source->lineStart(line));
    return QPointF(m_margin + x - horizontalScrollBar()->value(), m_margin + (line - firstVisibleLine()) * m_lineHeight);
}

QPointF TextView::caretPointF() const
{
    return const_cast<TextView *>(this)->pointOfF(m_caret);
}

void TextView::ensureCaretVisible()
{
    if (!m_source)
        return;
    const qsizetype line = m_source->lineAt(m_caret);
    QScrollBar *v = verticalScrollBar();
    const qsizetype page = visibleLines();
    if (line < v->value())
        v->setValue(int(line));
    else if (line >= v->value() + page)
        v->setValue(int(line - page + 1));

    const qsizetype column = m_caret - m_source->lineStart(line);
    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const int view = std::max(1, viewport()->width() - 2 * m_margin - cursorWidth);
    QScrollBar *h = horizontalScrollBar();
    // Shaping the pieces that come into view replaces their estimated
    // widths and may move the caret: scroll again until it stays.
    for (int pass = 0; pass < 4; ++pass) {
        const qreal x = m_layouts.xOf(line, column);
        if (x + cursorWidth > m_contentWidth) {
            m_contentWidth = x + cursorWidth;
            updateScrollBars();
        }
        // Jump a quarter of the view beyond the caret, so typing at the
        // edge does not scroll on every key.
        if (x < h->value())
            h->setValue(int(std::max<qreal>(0, x - view / 4)));
        else if (x > h->value() + view)
            h->setValue(int(std::ceil(x - view + view / 4)));
        else if (pass > 0)
            break;
        m_layouts.segmentsIn(line, h->value() - m_margin, h->value() + viewport()->width());
    }
}

void TextView::ensureVisible(qsizetype position)
{
    if (!m_source)
        return;
    position = validPosition(position);
    const qsizetype line = m_source->lineAt(position);
    QScrollBar *v = verticalScrollBar();
    if (line < v->value() || line >= v->value() + visibleLines())
        v->setValue(int(std::max<qsizetype>(0, line - visibleLines() / 2)));
    const qreal x = m_layouts.xOf(line, position - m_source->lineStart(line));
    QScrollBar *h = horizontalScrollBar();
    const int view = std::max(1, viewport()->width() - 2 * m_margin);
    if (x < h->value() || x > h->value() + view) {
        m_contentWidth = std::max(m_contentWidth, x + 1);
        updateScrollBars();
        h->setValue(int(std::max<qreal>(0, x - view / 2)));
    }
}

QString TextView::clusterContext(qsizetype position, qsizetype after, qsizetype *from) const
{
    const qsizetype line = m_source->lineAt(position);
    const qsizetype start = m_source->lineStart(line);
    const qsizetype end = m_source->lineEnd(line);
    *from = position - start <= ClusterReach ? start : position - ClusterReach;
    return m_source->text(*from, std::min(end, position + after) - *from);
}

// Caret positions are grapheme cluster boundaries, as QTextLayout's cursor
// positions are: a flag, a ZWJ sequence, a Hangul syllable of jamo.
qsizetype TextView::validPosition(qsizetype position) const
{
    if (!m_source)
        return 0;
    position = std::clamp<qsizetype>(position, 0, m_source->length());
    const qsizetype line = m_source->lineAt(position);
    const qsizetype start = m_source->lineStart(line);
    const qsizetype end = start + m_source->lineLength(line);
    if (position > end)
        return end; // inside CR LF
    if (position == start || position == end)
        return position;
    qsizetype from = 0;
    const QString text = clusterContext(position, 64, &from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position - from);
    if (finder.isAtBoundary())
        return position;
    const qsizetype before = finder.toPreviousBoundary();
    return before < 0 ? position : from + before;
}

qsizetype TextView::nextPosition(qsizetype position) const
{
    const qsizetype line = m_source->lineAt(position);
    const qsizetype end = m_source->lineEnd(line);
    if (position >= end)
        return line + 1 < m_source->lineCount() ? m_source->lineStart(line + 1) : position;
    // A cluster longer than the stretch read (marks piled on a letter)
    // reads a longer one.
    for (qsizetype reach = 64;; reach *= 4) {
        qsizetype from = 0;
        const QString text = clusterContext(position, reach, &from);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(position - from);
        const qsizetype next = finder.toNextBoundary();
        if (next > 0 && (next < text.size() || from + text.size() >= end))
            return from + next;
        if (next < 0)
            return end;
    }
}

qsizetype TextView::previousPosition(qsizetype position) const
{
    const qsizetype line = m_source->lineAt(position);
    const qsizetype start = m_source->lineStart(line);
    if (position <= start)
        return line > 0 ? m_source->lineEnd(line - 1) : 0;
    return validPosition(position - 1);
}

TextView::CharClass TextView::classAt(qsizetype position) const
{
    const qsizetype line = m_source->lineAt(position);
    if (position >= m_source->lineEnd(line))
        return CharClass::Break;
    const QChar c = m_source->text(position, 1).at(0);
    if (c.isSpace())
        return CharClass::Space;
    if (c.isLetterOrNumber() || c.isMark() || c.isSurrogate() || c == u'_')
        return CharClass::Word;
    return CharClass::Other;
}

qsizetype TextView::nextWord(qsizetype position) const
{
    CharClass cls = classAt(position);
    if (cls == CharClass::Break)
        return nextPosition(position);
    if (cls != CharClass::Space) {
        while (classAt(position) == cls)
            ++position;
    }
    while (classAt(position) == CharClass::Space)
        ++position;
    return validPosition(position);
}

qsizetype TextView::previousWord(qsizetype position) const
{
    const qsizetype start = m_source->lineStart(m_source->lineAt(position));
    if (position <= start)
        return previousPosition(position);
    while (position > start && classAt(position - 1) == CharClass::Space)
        --position;
    if (position > start) {
        const CharClass cls = classAt(position - 1);
        while (position > start && classAt(position - 1) == cls)
            --position;
    }
    return validPosition(position);
}

bool TextView::lineStartsRightToLeft(qsizetype line) const
{
    const qsizetype start = m_source->lineStart(line);
    const QString head = m_source->text(start, std::min<qsizetype>(m_source->lineLength(line), LineLayouts::DefaultPieceLength));
    return LineLayouts::hasRightToLeft(head) && head.isRightToLeft();
}

qsizetype TextView::lineMove(qsizetype lines)
{
    const qsizetype line = m_source->lineAt(m_caret);
    const qsizetype start = m_source->lineStart(line);
    if (m_preferredX < 0)
        m_preferredX = m_layouts.xOf(line, m_caret - start);
    const qsizetype target = line + lines;
    if (target < 0)
        return 0;
    if (target >= m_source->lineCount())
        return m_source->length();
    return m_source->lineStart(target) + m_layouts.columnAt(target, m_preferredX);
}

void TextView::moveTo(qsizetype position, bool extend, bool keepPreferredX)
{
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    m_caret = validPosition(position);
    if (!extend)
        m_anchor = m_caret;
    if (!keepPreferredX)
        m_preferredX = -1;
    restartBlink();
    const int scrolledX = horizontalScrollBar()->value();
    const int scrolledY = verticalScrollBar()->value();
    ensureCaretVisible();
    // A caret moving with nothing selected before or after changes only
    // the lines it leaves and enters; scrolling repaints everything anyway.
    if (m_source && m_caret == m_anchor && oldCaret == oldAnchor && m_preedit.isEmpty() && m_dropCaret < 0
        && scrolledX == horizontalScrollBar()->value() && scrolledY == verticalScrollBar()->value()) {
        updateLine(m_source->lineAt(std::clamp<qsizetype>(oldCaret, 0, m_source->length())));
        updateLine(m_source->lineAt(m_caret));
    } else {
        viewport()->update();
    }
    notifyCaretMoved(oldCaret, oldAnchor);
    emitCaretSignals(oldCaret, oldAnchor);
}

void TextView::requestEdit(qsizetype start, qsizetype length, const QString &text)
{
    requestEditAt(start, length, text);
    moveTo(start + text.size(), false);
}

void TextView::requestEditAt(qsizetype start, qsizetype length, const QString &text)
{
    // Counting breaks costs a scan of lines: only for a listener.
    if (accessibilityActive()) {
        m_lastRequest = {start, length, shownOffset(start + length) - shownOffset(start), QString()};
        if (length <= MaxReportedRemoval)
            m_lastRequest.removedText = shownText(start, start + length);
    }
    Q_EMIT editRequested(start, length, text);
    m_lastRequest = {};
}

QString TextView::withLineBreaks(const QString &text) const
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator) {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += m_lineBreak;
        } else {
            out += c;
        }
    }
    return out;
}

void TextView::keyPressEvent(QKeyEvent *event)
{
    if (!m_source) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    using K = QKeySequence;
    const bool hasSelection = m_caret != m_anchor;
    struct Motion
    {
        K::StandardKey move;
        K::StandardKey select;
        int kind;
    };
    static const Motion motions[] = {
        {K::MoveToNextChar, K::SelectNextChar, 0},
        {K::MoveToPreviousChar, K::SelectPreviousChar, 1},
        {K::MoveToNextWord, K::SelectNextWord, 2},
        {K::MoveToPreviousWord, K::SelectPreviousWord, 3},
        {K::MoveToNextLine, K::SelectNextLine, 4},
        {K::MoveToPreviousLine, K::SelectPreviousLine, 5},
        {K::MoveToNextPage, K::SelectNextPage, 6},
        {K::MoveToPreviousPage, K::SelectPreviousPage, 7},
        {K::MoveToStartOfLine, K::SelectStartOfLine, 8},
        {K::MoveToEndOfLine, K::SelectEndOfLine, 9},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument, 10},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument, 11},
    };
    for (const Motion &m : motions) {
        const bool extend = event->matches(m.select);
        if (!extend && !event->matches(m.move))
            continue;
        const qsizetype line = m_source->lineAt(m_caret);
        qsizetype to = m_caret;
        bool keepX = false;
        int kind = m.kind;
        // In a line that starts right to left, Right goes back in the text
        // and Left on, as the toolkit's box goes.
        if (kind <= 3 && lineStartsRightToLeft(line))
            kind ^= 1;
        switch (kind) {
        case 0:
            to = hasSelection && !extend ? std::max(m_caret, m_anchor) : nextPosition(m_caret);
            break;
        case 1:
            to = hasSelection && !extend ? std::min(m_caret, m_anchor) : previousPosition(m_caret);
            break;
        case 2:
            to = nextWord(m_caret);
            break;
        case 3:
            to = previousWord(m_caret);
            break;
        case 4:
        case 5:
            to = lineMove(m.kind == 4 ? 1 : -1);
            keepX = true;
            break;
        case 6:
        case 7: {
            const qsizetype page = visibleLines();
            const qsizetype step = m.kind == 6 ? page : -page;
            to = lineMove(step);
            keepX = true;
            QScrollBar *v = verticalScrollBar();
            v->setValue(int(std::clamp<qsizetype>(v->value() + step, 0, v->maximum())));
            break;
        }
        case 8:
            to = m_source->lineStart(line);
            break;
        case 9:
            to = m_source->lineEnd(line);
            break;
        case 10:
            to = 0;
            break;
        case 11:
            to = m_source->length();
            break;
        }
        moveTo(to, extend, keepX);
        if (extend)
            offerPrimarySelection();
        event->accept();
        return;
    }
    if (event->matches(K::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (event->matches(K::Cut)) {
        cut();
        event->accept();
        return;
    }
    if (event->matches(K::Paste)) {
        paste();
        event->accept();
        return;
    }
    if (event->matches(K::Undo) || event->matches(K::Redo)) {
        if (event->matches(K::Undo))
            Q_EMIT undoRequested();
        else
            Q_EMIT redoRequested();
        event->accept();
        return;
    }
    if (event->matches(K::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }

    const qsizetype selStart = selectionStart();
    const qsizetype selLength = selectionLength();
    // Ctrl+Backspace and Ctrl+Delete: to where Ctrl+Left and Ctrl+Right go.
    const bool wordBack = event->matches(K::DeleteStartOfWord);
    if (wordBack || event->matches(K::DeleteEndOfWord)) {
        if (selLength > 0)
            requestEdit(selStart, selLength, QString());
        else if (wordBack && m_caret > 0)
            requestEdit(previousWord(m_caret), m_caret - previousWord(m_caret), QString());
        else if (!wordBack && m_caret < m_source->length())
            requestEdit(m_caret, nextWord(m_caret) - m_caret, QString());
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (selLength > 0) {
            requestEdit(selStart, selLength, QString());
        } else if (m_caret > 0) {
            // One code point back (a break whole), as the text area deletes.
            qsizetype from = m_caret - 1;
            const QString two = m_source->text(std::max<qsizetype>(0, m_caret - 2), 2);
            if (two.size() == 2 && ((two[0] == u'\r' && two[1] == u'\n') || (two[1].isLowSurrogate() && two[0].isHighSurrogate())))
                from = m_caret - 2;
            requestEdit(from, m_caret - from, QString());
        }
        event->accept();
        return;
    case Qt::Key_Delete:
        if (selLength > 0)
            requestEdit(selStart, selLength, QString());
        else if (m_caret < m_source->length())
            requestEdit(m_caret, nextPosition(m_caret) - m_caret, QString());
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        requestEdit(selStart, selLength, m_lineBreak);
        event->accept();
        return;
    default:
        break;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty()
            && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint() || c == u'\t'; })
            && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (printable) {
        requestEdit(selStart, selLength, typed);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TextView::mousePressEvent(QMouseEvent *event)
{
    if (!m_source || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    const QPoint point = event->position().toPoint();
    const qsizetype at = positionAt(point);
    // A third click soon after a double click, where it was: the line with
    // its break.
    if (m_tripleClick.isActive()
        && (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClick.stop();
        const qsizetype line = m_source->lineAt(at);
        m_unitStart = m_source->lineStart(line);
        m_unitEnd = line + 1 < m_source->lineCount() ? m_source->lineStart(line + 1) : m_source->length();
        m_selectUnit = SelectUnit::Line;
        m_selecting = true;
        setSelection(m_unitStart, m_unitEnd);
        return;
    }
    m_tripleClick.stop();
    m_selectUnit = SelectUnit::Character;
    if (selectionLength() > 0 && !(event->modifiers() & Qt::ShiftModifier) && at > selectionStart()
        && at < selectionStart() + selectionLength()) {
        m_dragCandidate = true;
        m_pressPoint = point;
        return;
    }
    m_selecting = true;
    moveTo(at, event->modifiers() & Qt::ShiftModifier);
}

void TextView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_dragCandidate && (event->buttons() & Qt::LeftButton)) {
        if ((point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragCandidate = false;
            startDrag();
        }
        return;
    }
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        extendBySelectUnit(point);
        autoScrollTowards(point, false);
    }
}

std::pair<qsizetype, qsizetype> TextView::wordAround(qsizetype position) const
{
    const qsizetype start = m_source->lineStart(m_source->lineAt(position));
    qsizetype from = position;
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
    return {validPosition(from), validPosition(to)};
}

// As the toolkit extends: the first word or line stays selected, the
// caret goes by whole words (to the word edge nearer the pointer, and not
// while over spaces) or whole lines.
void TextView::extendBySelectUnit(const QPoint &point)
{
    const qsizetype at = positionAt(point);
    if (m_selectUnit == SelectUnit::Character) {
        moveTo(at, true);
        return;
    }
    if (at >= m_unitStart && at <= m_unitEnd) {
        if (m_anchor != m_unitStart || m_caret != m_unitEnd)
            setSelection(m_unitStart, m_unitEnd);
        return;
    }
    const bool before = at < m_unitStart;
    qsizetype to = at;
    if (m_selectUnit == SelectUnit::Line) {
        const qsizetype line = m_source->lineAt(at);
        to = before ? m_source->lineStart(line)
                    : line + 1 < m_source->lineCount() ? m_source->lineStart(line + 1) : m_source->length();
    } else {
        const CharClass cls = classAt(at);
        if (cls == CharClass::Space || cls == CharClass::Break)
            return;
        const auto [from, end] = wordAround(at);
        const qreal x = point.x();
        to = x - pointOfF(from).x() < pointOfF(end).x() - x ? from : end;
    }
    setSelection(before ? m_unitEnd : m_unitStart, to);
}

void TextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton && m_source && QGuiApplication::clipboard()->supportsSelection()) {
        // The primary selection goes in at the click, the clipboard as it was.
        moveTo(positionAt(event->position().toPoint()), false);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
        if (canInsertFromMimeData(data))
            insertFromMimeData(data);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragCandidate) {
        // A click in the selection without dragging places the caret.
        m_dragCandidate = false;
        moveTo(positionAt(event->position().toPoint()), false);
    }
    if (m_selecting)
        offerPrimarySelection();
    m_selecting = false;
    m_autoScroll.stop();
}

// Scrolls while the pointer is beyond the viewport, or near its edges
// during a drag, faster the further out it is.
void TextView::autoScrollTowards(const QPoint &point, bool nearEdges)
{
    m_autoScrollPoint = point;
    const QRect inner = nearEdges ? viewport()->rect().adjusted(20, m_lineHeight, -20, -m_lineHeight) : viewport()->rect();
    if (inner.contains(point))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(50, this);
}

void TextView::startDrag()
{
    const qsizetype start = selectionStart();
    const qsizetype length = selectionLength();
    auto *drag = new QDrag(this);
    drag->setMimeData(createMimeDataFromSelection());
    m_dragging = true;
    m_droppedHere = false;
    const Qt::DropAction action = execDrag(drag);
    m_dragging = false;
    setDropCaret(-1);
    m_autoScroll.stop();
    // A move into this view was one request of the drop; one elsewhere
    // leaves the text to remove here.
    if (action == Qt::MoveAction && !m_droppedHere)
        requestEdit(start, length, QString());
    drag->deleteLater();
}

Qt::DropAction TextView::execDrag(QDrag *drag)
{
    return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

QMimeData *TextView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    if (m_source)
        data->setText(m_source->text(selectionStart(), selectionLength()));
    return data;
}

bool TextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

void TextView::insertFromMimeData(const QMimeData *source)
{
    if (m_source && source && source->hasText())
        requestEdit(selectionStart(), selectionLength(), source->text());
}

void TextView::setDropCaret(qsizetype position)
{
    if (position == m_dropCaret)
        return;
    m_dropCaret = position;
    viewport()->update();
}

void TextView::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void TextView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_source || !canInsertFromMimeData(event->mimeData())) {
        setDropCaret(-1);
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    setDropCaret(positionAt(point));
    autoScrollTowards(point, true);
    // The view's own text moves unless Ctrl copies it.
    if (m_dragging && event->possibleActions() & Qt::MoveAction && !(event->modifiers() & Qt::ControlModifier)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void TextView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropCaret(-1);
    m_autoScroll.stop();
    event->accept();
}

void TextView::dropEvent(QDropEvent *event)
{
    setDropCaret(-1);
    m_autoScroll.stop();
    if (!m_source || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const qsizetype at = positionAt(event->position().toPoint());
    const bool move = m_dragging && event->dropAction() == Qt::MoveAction;
    m_droppedHere = m_dragging;
    event->acceptProposedAction();
    if (move)
        event->setDropAction(Qt::MoveAction);
    // Dropped onto itself: nothing to do.
    if (move && at >= selectionStart() && at <= selectionStart() + selectionLength())
        return;
    Q_EMIT dropRequested(at, event->mimeData(), move);
}

void TextView::copy()
{
    if (selectionLength() > 0)
        QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TextView::offerPrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (selectionLength() > 0 && clipboard->supportsSelection())
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
}

void TextView::cut()
{
    if (selectionLength() == 0)
        return;
    copy();
    requestEdit(selectionStart(), selectionLength(), QString());
}

void TextView::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (canInsertFromMimeData(data))
        insertFromMimeData(data);
}

void TextView::selectAll()
{
    if (!m_source)
        return;
    setSelection(0, m_source->length());
    offerPrimarySelection();
}

QMenu *TextView::createStandardContextMenu()
{
    auto *menu = new QMenu(this);
    const bool selected = selectionLength() > 0;
    auto add = [&](const QString &text, const char *name, bool enabled, const QKeySequence &keys, auto slot) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(tr("&Undo"), "edit-undo", m_undoAvailable, QKeySequence::Undo, [this] { Q_EMIT undoRequested(); });
    add(tr("&Redo"), "edit-redo", m_redoAvailable, QKeySequence::Redo, [this] { Q_EMIT redoRequested(); });
    menu->addSeparator();
    add(tr("Cu&t"), "edit-cut", selected, QKeySequence::Cut, [this] { cut(); });
    add(tr("&Copy"), "edit-copy", selected, QKeySequence::Copy, [this] { copy(); });
    add(tr("&Paste"), "edit-paste", m_source && canInsertFromMimeData(QGuiApplication::clipboard()->mimeData()),
        QKeySequence::Paste, [this] { paste(); });
    add(tr("Delete"), "edit-delete", selected, QKeySequence(), [this] {
        if (selectionLength() > 0)
            requestEdit(selectionStart(), selectionLength(), QString());
    });
    menu->addSeparator();
    add(tr("Select All"), "select-all", m_source && m_source->length() > 0, QKeySequence::SelectAll,
        [this] { selectAll(); });
    return menu;
}

void TextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (m_spelling && m_source) {
        const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
        addSpellingEntries(menu, byMouse ? positionAt(event->pos()) : m_caret);
    }
    Q_EMIT contextMenuAboutToShow(menu);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void TextView::wheelEvent(QWheelEvent *event)
{
    // Ctrl with the wheel is the owner's (zoom).
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();
        return;
    }
    // The vertical bar counts lines: a notch scrolls wheelScrollLines().
    QAbstractScrollArea::wheelEvent(event);
}

void TextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_source || event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const auto [from, to] = wordAround(positionAt(point));
    m_unitStart = from;
    m_unitEnd = to;
    m_selectUnit = SelectUnit::Word;
    m_selecting = true;
    m_dragCandidate = false;
    setSelection(from, to);
    offerPrimarySelection();
    m_tripleClickPoint = point;
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
}

void TextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_source) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        // Relative to the caret; the caret stays on its characters.
        const qsizetype from = validPosition(m_caret + event->replacementStart());
        const qsizetype to = validPosition(std::max(from, m_caret + event->replacementStart() + event->replacementLength()));
        requestEditAt(from, to - from, withLineBreaks(commit));
    } else if (!commit.isEmpty()) {
        requestEdit(selectionStart(), selectionLength(), withLineBreaks(commit));
    }

    m_preedit = event->preeditString();
    m_preeditCursor = int(m_preedit.size());
    m_preeditCursorShown = true;
    m_preeditAttributes.clear();
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = std::clamp(a.start, 0, int(m_preedit.size()));
            m_preeditCursorShown = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            m_preeditAttributes.append(a);
        } else if (a.type == QInputMethodEvent::Selection && commit.isEmpty() && m_preedit.isEmpty()) {
            // Selection is in absolute positions of the text.
            setSelection(a.start, a.start + a.length);
        }
    }
    if (!m_preedit.isEmpty()) {
        ensureCaretVisible();
        // What is composed shows after the caret: bring its cursor in too.
        const int overflow = caretRect().right() + m_margin - viewport()->width();
        if (overflow > 0) {
            QScrollBar *h = horizontalScrollBar();
            const int target = h->value() + overflow + viewport()->width() / 4;
            m_contentWidth = std::max(m_contentWidth, qreal(target + viewport()->width()));
            updateScrollBars();
            h->setValue(target);
        }
    }
    viewport()->update();
    event->accept();
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

// Where the caret is, or while composing the preedit's own cursor.
QRect TextView::caretRect() const
{
    QRectF rect(caretPointF(), QSizeF(1, m_lineHeight));
    if (!m_preedit.isEmpty())
        rect.translate(preeditLayoutWidth(m_preeditCursor), 0);
    return rect.toAlignedRect();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (!m_source)
        return QAbstractScrollArea::inputMethodQuery(query);
    // Surrounding text is the caret's line, and of a long line only a
    // stretch around the caret.
    constexpr qsizetype Around = 1024;
    const qsizetype line = m_source->lineAt(m_caret);
    const qsizetype lineStart = m_source->lineStart(line);
    const qsizetype lineEnd = m_source->lineEnd(line);
    const qsizetype from = validPosition(std::max(lineStart, m_caret - Around));
    const qsizetype to = std::min(lineEnd, m_caret + Around);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
        return QRect(viewport()->mapToParent(caretRect().topLeft()), caretRect().size());
    case Qt::ImAnchorRectangle: {
        auto *self = const_cast<TextView *>(this);
        const QRect anchor(self->pointOf(m_anchor), QSize(1, m_lineHeight));
        return QRect(viewport()->mapToParent(anchor.topLeft()), anchor.size());
    }
    case Qt::ImFont:
        return m_layouts.font();
    case Qt::ImSurroundingText:
        return m_source->text(from, to - from);
    case Qt::ImCursorPosition:
        return int(m_caret - from);
    case Qt::ImAnchorPosition:
        return int(std::clamp(m_anchor, from, to) - from);
    case Qt::ImAbsolutePosition:
        return qlonglong(m_caret);
    case Qt::ImCurrentSelection:
        return m_source->text(selectionStart(), std::min<qsizetype>(selectionLength(), 64 * Around));
    case Qt::ImTextBeforeCursor:
        return m_source->text(from, m_caret - from);
    case Qt::ImTextAfterCursor:
        return m_source->text(m_caret, to - m_caret);
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImReadOnly:
        return false;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

qreal TextView::preeditLayoutWidth(int cursor) const
{
    QTextLayout layout(m_preedit, m_layouts.font());
    layout.beginLayout();
    QTextLine l = layout.createLine();
    layout.endLayout();
    return l.isValid() ? l.cursorToX(cursor) : 0;
}

void TextView::paintPreedit(QPainter &painter)
{
    const QPointF at = caretPointF();
    QTextLayout layout(m_preedit, m_layouts.font());
    QList<QTextLayout::FormatRange> formats;
    for (const QInputMethodEvent::Attribute &a : m_preeditAttributes) {
        QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
        if (format.isValid() && a.length > 0)
            formats.append({a.start, a.length, format});
    }
    if (formats.isEmpty()) {
        // Input methods that send no format still get the usual underline.
        QTextCharFormat underline;
        underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        formats.append({0, int(m_preedit.size()), underline});
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    // Over the text after the caret, which it would push aside once committed.
    painter.fillRect(QRectF(at, QSizeF(line.naturalTextWidth(), m_lineHeight)), palette().color(QPalette::Base));
    // In the text colour, whatever the text painted before it left set.
    painter.setPen(palette().color(QPalette::Text));
    layout.draw(&painter, at);
    if (m_preeditCursorShown && hasFocus()) {
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
        painter.fillRect(QRectF(at.x() + line.cursorToX(m_preeditCursor), at.y(), width, m_lineHeight),
                         palette().color(QPalette::Text));
    }
}

qsizetype TextView::crlfBeforeLine(qsizetype line) const
{
    if (!m_source)
        return 0;
    line = std::clamp<qsizetype>(line, 0, m_source->lineCount() - 1);
    const qsizetype lines = m_source->lineCount();
    auto isCrLf = [this, lines](qsizetype l) {
        return l + 1 < lines && m_source->lineStart(l + 1) - m_source->lineEnd(l) == 2;
    };
    if (m_crlfBefore.empty())
        m_crlfBefore.push_back(0);
    const size_t chunk = size_t(line / CrLfChunk);
    while (m_crlfBefore.size() <= chunk) {
        const qsizetype first = qsizetype(m_crlfBefore.size() - 1) * CrLfChunk;
        qsizetype count = m_crlfBefore.back();
        for (qsizetype l = first; l < first + CrLfChunk; ++l)
            count += isCrLf(l) ? 1 : 0;
        m_crlfBefore.push_back(count);
    }
    qsizetype count = m_crlfBefore[chunk];
    for (qsizetype l = qsizetype(chunk) * CrLfChunk; l < line; ++l)
        count += isCrLf(l) ? 1 : 0;
    return count;
}

qsizetype TextView::shownOffset(qsizetype position) const
{
    if (!m_source)
        return 0;
    position = std::clamp<qsizetype>(position, 0, m_source->length());
    const qsizetype line = m_source->lineAt(position);
    return std::min(position, m_source->lineEnd(line)) - crlfBeforeLine(line);
}

qsizetype TextView::positionOfShown(qsizetype offset) const
{
    if (!m_source || offset <= 0)
        return 0;
    // The last line whose shown start is at or before offset.
    auto shownStart = [this](qsizetype line) { return m_source->lineStart(line) - crlfBeforeLine(line); };
    qsizetype low = 0;
    qsizetype high = m_source->lineCount() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (shownStart(mid) <= offset)
            low = mid;
        else
            high = mid - 1;
    }
    const qsizetype start = m_source->lineStart(low);
    return std::min(start + offset - shownStart(low), m_source->lineEnd(low));
}

QString TextView::shownText(qsizetype start, qsizetype end) const
{
    if (!m_source || end <= start)
        return QString();
    return withShownBreaks(m_source->text(start, end - start));
}

void TextView::emitCaretSignals(qsizetype oldCaret, qsizetype oldAnchor)
{
    if (m_caret != oldCaret)
        Q_EMIT cursorPositionChanged();
    const bool had = oldCaret != oldAnchor;
    const bool has = m_caret != m_anchor;
    if ((had || has)
        && (std::min(oldCaret, oldAnchor) != selectionStart() || std::abs(oldCaret - oldAnchor) != selectionLength()))
        Q_EMIT selectionChanged();
}

void TextView::notifyCaretMoved(qsizetype oldCaret, qsizetype oldAnchor)
{
    syncGutter();
    if (hasFocus() && (m_caret != oldCaret || m_anchor != oldAnchor))
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (!accessibilityActive())
        return;
    // The selection first, then the caret: a screen reader speaks where
    // the caret went after every move, also one that extends a selection.
    if (m_caret != m_anchor || oldCaret != oldAnchor) {
        const qsizetype a = shownOffset(selectionStart());
        const qsizetype b = shownOffset(selectionStart() + selectionLength());
        QAccessibleTextSelectionEvent event(this, int(a), int(b));
        event.setCursorPosition(int(shownOffset(m_caret)));
        sendAccessibilityEvent(&event);
    }
    if (m_caret != oldCaret) {
        QAccessibleTextCursorEvent event(this, int(shownOffset(m_caret)));
        sendAccessibilityEvent(&event);
    }
}

bool TextView::accessibilityActive() const
{
    return QAccessible::isActive();
}

void TextView::sendAccessibilityEvent(QAccessibleEvent *event)
{
    QAccessible::updateAccessibility(event);
}

void TextView::notifyTextReplaced(qsizetype position, qsizetype removed, qsizetype inserted)
{
    if (!accessibilityActive())
        return;
    // The removed characters are gone: reported as they were read before
    // the edit when known (the view's own request, or the owner told),
    // otherwise as blanks, as many as were shown, as Qt's own text edits do.
    const bool known = m_lastRequest.start == position && m_lastRequest.length == removed;
    const qsizetype shownRemoved = known ? m_lastRequest.shownLength : removed;
    const qsizetype from = shownOffset(position);
    const QString added = shownText(position, position + inserted);
    const QString gone = known && m_lastRequest.removedText.size() == shownRemoved ? m_lastRequest.removedText
                                                                                  : QString(shownRemoved, u' ');
    if (gone.isEmpty() && added.isEmpty())
        return;
    if (gone.isEmpty()) {
        QAccessibleTextInsertEvent event(this, int(from), added);
        sendAccessibilityEvent(&event);
    } else if (added.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, int(from), gone);
        sendAccessibilityEvent(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, int(from), gone, added);
        sendAccessibilityEvent(&event);
    }
}

void TextView::restartBlink()
{
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void TextView::updateCaretLine()
{
    if (!m_source)
        return;
    const QPoint at = pointOf(m_caret);
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    viewport()->update(QRect(at.x() - 1, at.y(), width + 2, m_lineHeight));
}

void TextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}

void TextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_autoScroll.timerId()) {
        const QRect r = viewport()->rect();
        const QPoint p = m_autoScrollPoint;
        const int edge = m_dropCaret >= 0 || m_dragging ? m_lineHeight : 0;
        QScrollBar *v = verticalScrollBar();
        QScrollBar *h = horizontalScrollBar();
        if (p.y() < r.top() + edge)
            v->setValue(v->value() - 1 - (r.top() - p.y()) / (2 * m_lineHeight));
        else if (p.y() > r.bottom() - edge)
            v->setValue(v->value() + 1 + (p.y() - r.bottom()) / (2 * m_lineHeight));
        if (p.x() < r.left() + (edge ? 20 : 0))
            h->setValue(h->value() - h->singleStep());
        else if (p.x() > r.right() - (edge ? 20 : 0))
            h->setValue(h->value() + h->singleStep());
        if (m_selecting)
            extendBySelectUnit(QPoint(std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom())));
        else if (m_dropCaret >= 0)
            setDropCaret(positionAt(p));
        return;
    }
    if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
        return;
    }
    if (event->timerId() != m_blink.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    m_caretShown = !m_caretShown;
    updateCaretLine();
}

void TextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_zoomSteps = 0;
        updateFontMetrics();
    }
    else if (event->type() == QEvent::PaletteChange) {
        syncGutter();
        viewport()->update();
    }
}

} // namespace qf
