/*
 * Implements TextView, a scroll area that paints the lines of a TextSource it is given and keeps a
 * caret and an anchor as positions in that text. setSource resets all view state. After an owner
 * applies an edit, textReplaced remaps the caret and the anchor, drops the layouts from the edited
 * line on, tells the colouring and the spell check, and then repaints as little as it can before
 * it notifies listeners. Painting hands a Frame to linepainter::paintLines, and the widths it
 * returns only ever grow m_contentWidth, which sets the horizontal scroll range. Caret changes
 * pass through validPosition and then moveTo or setSelection, which restart the blink, scroll,
 * repaint and emit signals. timerEvent serves the auto-scroll, triple-click and blink timers.
 */
#include "textview/textview.h"

#include "textview/caretmoves.h"
#include "textview/codecolouring.h"
#include "textview/linepainter.h"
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
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qf {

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
    // Sets the layout font and m_lineHeight before any source exists; m_lineHeight divides in
    // visibleLines and positionAt, and its floor of 1 keeps it nonzero.
    updateFontMetrics();
    TextViewAccessible::install();
}

TextView::~TextView() = default;

// The source may be null: it is then counted as one line, and positionAt and validPosition answer
// 0. A preferred x of -1 means none is remembered, so the next vertical move measures it again.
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
    // Only an earlier editDirectly made these connections, with the view as context; dropping them
    // keeps each request from being applied twice.
    if (m_editable)
        disconnect(this, &TextView::editRequested, this, nullptr);
    if (m_editable)
        disconnect(this, &TextView::dropRequested, this, nullptr);
    m_editable = source;
    setSource(source);
    // The source is changed first and textReplaced comes second, the order every owner must keep.
    connect(this, &TextView::editRequested, this, [this](qsizetype start, qsizetype length, const QString &text) {
        m_editable->replace(start, length, text);
        textReplaced(start, length, text.size());
    });
    // A move deletes the selection first, then shifts a drop point after its start left by the
    // removed length: dragging [2, 5) to 10 removes 3 characters and inserts at 7, and the
    // inserted text ends selected.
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

// An empty removedText never matches a removal of one or more characters, so this form never
// reports the removed text itself.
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
    // Stored with its breaks as "\n", and only while no request of the view is pending (start <
    // 0), the removal is at most MaxReportedRemoval long and assistive technology listens.
    if (ownerTold) {
        const QString shown = withShownBreaks(removedText);
        m_lastRequest = {position, removed, shown.size(), shown};
    }
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    const qsizetype delta = inserted - removed;
    // Positions before the edit stay, positions inside the removed range fall to its start, and
    // later ones shift by delta. Replacing [4, 7) by 5 characters sends 9 to 11 and 5 to 4, and
    // leaves 2. A caret exactly at an insertion point ends after the inserted text.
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
    // m_lineCount still holds the count from before this edit: removing a break can leave the
    // start and the end on one line of the new text, yet it changes the count.
    const bool inOneLine = line == m_source->lineAt(position + inserted) && m_source->lineCount() == m_lineCount;
    if (!inOneLine)
        m_layouts.linesChangedFrom(line);
    else
        m_layouts.lineChanged(line, position - m_source->lineStart(line));
    // It gets the line count from before the edit, because m_lineCount is updated only below.
    if (m_colouring)
        m_colouring->textReplaced(position, removed, inserted, m_lineCount);
    spellingTextReplaced(position, line, !inOneLine);
    // Typing repaints its line alone, unless it changed how the lines
    // below are coloured; then those lines too.
    const bool wholeText = position == 0 && inserted == m_source->length();
    // One line is enough unless the whole text was replaced, or the colouring state at this line's
    // end changed while the next line is not below the view.
    const bool lineOnly = inOneLine && !wholeText
            && !(m_colouring && line + 1 <= firstVisibleLine() + visibleLines() && m_colouring->endChanged(line));
    m_lineCount = m_source->lineCount();
    // Replacing the whole text forgets the widest width seen, so the horizontal range shrinks to
    // what the next paint measures.
    if (wholeText)
        m_contentWidth = 0;
    // The break ending the line before may have changed too.
    m_crlfBefore.resize(std::min<size_t>(m_crlfBefore.size(), size_t(std::max<qsizetype>(0, line - 1) / CrLfChunk + 1)));
    syncGutter();
    updateScrollBars();
    // Three repaint sizes: the edited line alone, the lines from it to the last one shown, or the
    // whole viewport when lines moved or all the text changed.
    if (lineOnly)
        updateLine(line);
    else if (inOneLine && !wholeText)
        updateLinesFrom(line);
    else
        viewport()->update();
    // The stored removal lasts only through this report; a request the view made itself is not
    // cleared here.
    notifyTextReplaced(position, removed, inserted);
    if (ownerTold)
        m_lastRequest = {};
    // Accessibility hears the text change before the caret move, and changeShown and the caret
    // signals come last, so listeners see the view already updated.
    if (m_caret != oldCaret || m_anchor != oldAnchor)
        notifyCaretMoved(oldCaret, oldAnchor);
    Q_EMIT changeShown(position, removed, inserted);
    emitCaretSignals(oldCaret, oldAnchor);
}

// Unlike moveTo, this always repaints the whole viewport and forgets the preferred x; each end is
// made valid on its own.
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

// The colours live in the palette, so setting one sends a PaletteChange, which changeEvent answers
// with a full repaint.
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

// After this clamp, updateFontMetrics clamps the shown size again, to 2 to 400 points or 2 to 500
// pixels. With a 10 point font, steps -64 and -8 both show 2 points.
void TextView::setZoomSteps(int steps)
{
    m_zoomSteps = std::clamp(steps, -64, 64);
    updateFontMetrics();
}

// It zooms a copy, so font() keeps its own size. The line height is ascent plus descent rounded
// up, with no leading. The content width resets, so widths are measured again in the new size.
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

// Only whole rows below the top margin count: a 100 pixel viewport with a 4 pixel margin and 16
// pixel lines gives 6.
int TextView::visibleLines() const
{
    return std::max(1, (viewport()->height() - m_margin) / m_lineHeight);
}

// The vertical scroll bar counts lines, so its value is the first line shown.
qsizetype TextView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

void TextView::updateScrollBars()
{
    const qsizetype lines = m_source ? m_source->lineCount() : 1;
    const int page = visibleLines();
    QScrollBar *v = verticalScrollBar();
    // The range ends where the last line sits on the last row: 100 lines with a page of 6 scroll
    // to at most 94, and a text shorter than a page does not scroll.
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
    // This rounds up to a whole step: with a 400 pixel viewport the step is 100, so content 450
    // wide gives beyond 50 and a range of 100.
    h->setRange(0, beyond <= 0 ? 0 : (beyond + step - 1) / step * step);
    h->setPageStep(viewport()->width());
    h->setSingleStep(20);
}

void TextView::updateLine(qsizetype line)
{
    const qsizetype first = firstVisibleLine();
    // The line just past the last whole row counts too, since it may show in the pixels left over.
    if (line >= first && line <= first + visibleLines())
        viewport()->update(lineRect(line));
}

// Only as far as the text goes: below its end, the view is empty before and
// after.
void TextView::updateLinesFrom(qsizetype line)
{
    const qsizetype first = firstVisibleLine();
    // The repaint stops at the text's last line even when more rows are visible, and a line above
    // the view starts it at the first row shown.
    const qsizetype last = std::min(first + visibleLines(), m_lineCount - 1);
    if (line > last)
        return;
    viewport()->update(lineRect(std::max(line, first)).united(lineRect(last)));
}

QRect TextView::lineRect(qsizetype line) const
{
    const qsizetype row = line - firstVisibleLine();
    // The rect spans the full viewport width, with its row counted from the first visible line; a
    // line above the view gets a negative y.
    return QRect(0, int(m_margin + row * m_lineHeight), viewport()->width(), m_lineHeight);
}

void TextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const QPalette pal = palette();
    // The clip is filled first, so a view without a source shows only the base colour.
    painter.fillRect(clip, pal.color(QPalette::Base));
    if (!m_source)
        return;
    painter.setPen(pal.color(QPalette::Text));
    painter.setFont(m_layouts.font());

    const qsizetype first = firstVisibleLine();
    const qreal oldWidth = m_contentWidth;
    // The colouring is passed only while it colours text; the selection is passed as [start, end)
    // of the exact text.
    linepainter::Frame frame{*m_source,
                                   m_layouts,
                                   m_colouring && m_colouring->coloursText() ? m_colouring.get() : nullptr,
                                   pal,
                                   first,
                                   m_margin,
                                   m_lineHeight,
                                   qreal(horizontalScrollBar()->value()),
                                   selectionStart(),
                                   selectionStart() + selectionLength(),
                                   m_documentKind,
                                   {}};
    const qreal scrollX = frame.scrollX;
    if (spellingShown()) {
        // The lambda captures by reference and runs inside paintLines, while scrollX and the spans
        // are still alive.
        frame.afterLine = [&](QPainter &p, qsizetype line, int y, qsizetype from, qsizetype to,
                              const QList<codeview::Span> &spans, const CodeColouring::Piece &piece) {
            paintMisspelt(p, line, y, scrollX, from, to, spans, piece.start, piece.state);
        };
    }
    // Painting can only widen the content; the scroll bars are redone below only if it did.
    m_contentWidth = std::max(m_contentWidth, linepainter::paintLines(painter, clip, frame));

    // The caret and the preedit are drawn only when the caret's line is not above the view; one
    // below falls outside the viewport and is clipped. A preedit replaces the caret.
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
        // The drop caret is at least 2 pixels wide, even when the style's cursor is thinner.
        painter.fillRect(QRectF(at.x(), at.y(), std::max(2, width), m_lineHeight), pal.color(QPalette::Text));
    }
    if (m_contentWidth > oldWidth)
        updateScrollBars();
    // This runs after the lines were painted with the colouring as it stood.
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
    // The viewport is repainted instead of scrolled. The gutter is synced only when lines scroll.
    if (dy)
        syncGutter();
    viewport()->update();
}

qsizetype TextView::positionAt(const QPoint &point)
{
    if (!m_source)
        return 0;
    // A point above the margin is the row before the first one shown, and the line is clamped to
    // the text, so a click below the last line lands on it. With a 4 pixel margin and 16 pixel
    // lines, y = 40 is row 2.
    const qsizetype row = point.y() < m_margin ? -1 : (point.y() - m_margin) / m_lineHeight;
    const qsizetype line = std::clamp<qsizetype>(firstVisibleLine() + row, 0, m_source->lineCount() - 1);
    const qreal x = point.x() - m_margin + horizontalScrollBar()->value();
    return m_source->lineStart(line) + m_layouts.columnAt(line, x);
}

QPoint TextView::pointOf(qsizetype position)
{
    const QPointF at = pointOfF(position);
    // x is floored, so a caret at 10.6 maps to pixel 10; y is already whole.
    return QPoint(int(std::floor(at.x())), int(at.y()));
}

QPointF TextView::pointOfF(qsizetype position)
{
    // Without a source this is the top left corner inside the margin.
    if (!m_source)
        return QPointF(m_margin, m_margin);
    const qsizetype line = m_source->lineAt(position);
    const qreal x = m_layouts.xOf(line, position - m_source->lineStart(line));
    return QPointF(m_margin + x - horizontalScrollBar()->value(), m_margin + (line - firstVisibleLine()) * m_lineHeight);
}

QPointF TextView::caretPointF() const
{
    // pointOfF is not const, so this const helper casts constness away.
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
        // The content is widened first so the range reaches x, because setValue clamps to the
        // range.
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
        // This shapes the pieces now in view so that the next pass measures x with real widths.
        // Even a caret already in view takes a second pass, since pass 0 never breaks.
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
        // x + 1 widens the range enough for the centring below to take effect.
        m_contentWidth = std::max(m_contentWidth, x + 1);
        updateScrollBars();
        h->setValue(int(std::max<qreal>(0, x - view / 2)));
    }
}
qsizetype TextView::validPosition(qsizetype position) const
{
    // Every caret and anchor passes through here; without a source every position is 0.
    return m_source ? moves().valid(position) : 0;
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
        // The old caret is clamped because it may lie beyond a text that has since become shorter.
        updateLine(m_source->lineAt(std::clamp<qsizetype>(oldCaret, 0, m_source->length())));
        updateLine(m_source->lineAt(m_caret));
    } else {
        viewport()->update();
    }
    notifyCaretMoved(oldCaret, oldAnchor);
    emitCaretSignals(oldCaret, oldAnchor);
}

void TextView::paintPreedit(QPainter &painter)
{
    // The preedit's own cursor is shown only while the view has focus and the input method asks
    // for it.
    const linepainter::Preedit preedit{m_preedit, m_preeditAttributes, m_preeditCursor,
                                       m_preeditCursorShown && hasFocus(),
                                       style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this)};
    linepainter::paintPreedit(painter, caretPointF(), preedit, m_layouts.font(), m_lineHeight, palette());
}

void TextView::emitCaretSignals(qsizetype oldCaret, qsizetype oldAnchor)
{
    // cursorPositionChanged fires on any caret move. selectionChanged fires only when something
    // was selected before or after and the start or the length differs. Swapping the ends of (2,
    // 5) to (5, 2) emits only cursorPositionChanged.
    if (m_caret != oldCaret)
        Q_EMIT cursorPositionChanged();
    const bool had = oldCaret != oldAnchor;
    const bool has = m_caret != m_anchor;
    if ((had || has)
        && (std::min(oldCaret, oldAnchor) != selectionStart() || std::abs(oldCaret - oldAnchor) != selectionLength()))
        Q_EMIT selectionChanged();
}

void TextView::restartBlink()
{
    // The caret shows at once. The timer toggles it every half flash time, and a flash time of 0
    // or no focus stops the timer, which leaves the caret shown.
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
    // One pixel of slack on either side, since paintEvent draws at the unfloored x that pointOf
    // rounds down.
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
    // m_caretShown stays as it is; paintEvent hides the caret anyway without focus.
    m_blink.stop();
    viewport()->update();
}

void TextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_autoScroll.timerId()) {
        const QRect r = viewport()->rect();
        const QPoint p = m_autoScrollPoint;
        // While dragging or dropping, a band one line high inside each edge scrolls; otherwise
        // only a point outside the viewport scrolls.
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
        // The timer only marks how long a third click still counts, so it just stops.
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
        // A new font is shown at its own size, so the zoom is reset before the metrics are
        // recomputed.
        m_zoomSteps = 0;
        updateFontMetrics();
    }
    else if (event->type() == QEvent::PaletteChange) {
        syncGutter();
        viewport()->update();
    }
}

} // namespace qf
