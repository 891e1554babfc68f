#include "textview/textview.h"

#include "textview/stringtextsource.h"
#include "textview/textsource.h"

#include <QApplication>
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

namespace {

bool joinsPrevious(QChar c, QChar previous)
{
    return c.isLowSurrogate() || c.isMark() || c.unicode() == 0x200D || previous.unicode() == 0x200D;
}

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
    updateFontMetrics();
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
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void TextView::editDirectly(StringTextSource *source)
{
    if (m_editable)
        disconnect(this, &TextView::editRequested, this, nullptr);
    m_editable = source;
    setSource(source);
    connect(this, &TextView::editRequested, this, [this](qsizetype start, qsizetype length, const QString &text) {
        m_editable->replace(start, length, text);
        textReplaced(start, length, text.size());
    });
}

void TextView::textReplaced(qsizetype position, qsizetype removed, qsizetype inserted)
{
    if (!m_source)
        return;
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
    if (line != m_source->lineAt(position + inserted) || m_source->lineCount() != m_lineCount)
        m_layouts.linesChangedFrom(line);
    else
        m_layouts.lineChanged(line, position - m_source->lineStart(line));
    m_lineCount = m_source->lineCount();
    if (position == 0 && inserted == m_source->length())
        m_contentWidth = 0;
    updateScrollBars();
    viewport()->update();
}

void TextView::setSelection(qsizetype anchor, qsizetype caret)
{
    m_anchor = validPosition(anchor);
    m_caret = validPosition(caret);
    m_preferredX = -1;
    restartBlink();
    ensureCaretVisible();
    viewport()->update();
    Q_EMIT selectionChanged();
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

void TextView::updateFontMetrics()
{
    m_layouts.setFont(font());
    const QFontMetricsF metrics(font());
    m_lineHeight = std::max(1, int(std::ceil(metrics.ascent() + metrics.descent())));
    m_contentWidth = 0;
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
    h->setRange(0, std::max(0, content - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(20);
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
    painter.setFont(font());

    const qsizetype first = firstVisibleLine();
    const qreal scrollX = horizontalScrollBar()->value();
    const qreal fromX = scrollX + clip.left() - m_margin;
    const qreal toX = scrollX + clip.right() + 1 - m_margin;
    const qsizetype selStart = selectionStart();
    const qsizetype selEnd = selStart + selectionLength();
    QTextCharFormat selectedFormat;
    selectedFormat.setBackground(pal.color(QPalette::Highlight));
    selectedFormat.setForeground(pal.color(QPalette::HighlightedText));
    const qreal spaceWidth = QFontMetricsF(font()).horizontalAdvance(u' ');
    const qreal oldWidth = m_contentWidth;

    const qsizetype lines = m_source->lineCount();
    for (qsizetype line = first + std::max(0, (clip.top() - m_margin) / m_lineHeight); line < lines; ++line) {
        const int y = int(m_margin + (line - first) * m_lineHeight);
        if (y > clip.bottom())
            break;
        const qsizetype start = m_source->lineStart(line);
        const qsizetype length = m_source->lineLength(line);
        const qsizetype selA = std::clamp<qsizetype>(selStart - start, 0, length);
        const qsizetype selB = std::clamp<qsizetype>(selEnd - start, 0, length);
        for (const LineLayouts::Segment &segment : m_layouts.segmentsIn(line, fromX, toX)) {
            const QPointF at(m_margin - scrollX + segment.x, y);
            const qsizetype a = std::max(selA, segment.start);
            const qsizetype b = std::min(selB, segment.start + segment.length);
            if (!segment.layout) {
                if (a < b)
                    painter.fillRect(QRectF(at, QSizeF(segment.width, m_lineHeight)), selectedFormat.background());
                continue;
            }
            QList<QTextLayout::FormatRange> ranges;
            if (a < b)
                ranges.append({int(a - segment.start), int(b - a), selectedFormat});
            segment.layout->draw(&painter, at, ranges);
        }
        const bool breakSelected = line + 1 < lines && selStart <= start + length && selEnd > start + length;
        if (breakSelected) {
            const qreal x = m_margin - scrollX + m_layouts.xOf(line, length);
            painter.fillRect(QRectF(x, y, spaceWidth, m_lineHeight), selectedFormat.background());
        }
        m_contentWidth = std::max(m_contentWidth, m_layouts.estimatedWidth(line));
    }

    const qsizetype caretLine = m_source->lineAt(m_caret);
    if (m_caretShown && hasFocus() && caretLine >= first) {
        const QPoint at = pointOf(m_caret);
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
        painter.fillRect(QRect(at.x(), at.y(), width, m_lineHeight), pal.color(QPalette::Text));
    }
    if (m_contentWidth > oldWidth)
        updateScrollBars();
}

void TextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TextView::scrollContentsBy(int, int)
{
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
    if (!m_source)
        return QPoint(m_margin, m_margin);
    const qsizetype line = m_source->lineAt(position);
    const qreal x = m_layouts.xOf(line, position - m_source->lineStart(line));
    return QPoint(int(std::floor(m_margin + x - horizontalScrollBar()->value())),
                  int(m_margin + (line - firstVisibleLine()) * m_lineHeight));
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
    while (position > start) {
        const QString two = m_source->text(position - 1, 2);
        if (two.size() < 2 || !joinsPrevious(two[1], two[0]))
            break;
        --position;
    }
    return position;
}

qsizetype TextView::nextPosition(qsizetype position) const
{
    const qsizetype line = m_source->lineAt(position);
    const qsizetype end = m_source->lineEnd(line);
    if (position >= end)
        return line + 1 < m_source->lineCount() ? m_source->lineStart(line + 1) : position;
    const QString ahead = m_source->text(position, std::min<qsizetype>(end - position, 64));
    qsizetype i = 1;
    while (i < ahead.size() && joinsPrevious(ahead[i], ahead[i - 1]))
        ++i;
    return position + i;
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
    m_caret = validPosition(position);
    if (!extend)
        m_anchor = m_caret;
    if (!keepPreferredX)
        m_preferredX = -1;
    restartBlink();
    ensureCaretVisible();
    viewport()->update();
    Q_EMIT selectionChanged();
}

void TextView::requestEdit(qsizetype start, qsizetype length, const QString &text)
{
    Q_EMIT editRequested(start, length, text);
    moveTo(start + text.size(), false);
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
        switch (m.kind) {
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
        event->accept();
        return;
    }
    if (event->matches(K::SelectAll)) {
        m_anchor = 0;
        moveTo(m_source->length(), true);
        event->accept();
        return;
    }

    const qsizetype selStart = selectionStart();
    const qsizetype selLength = selectionLength();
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
    m_selecting = true;
    moveTo(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TextView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selecting && (event->buttons() & Qt::LeftButton))
        moveTo(positionAt(event->position().toPoint()), true);
}

void TextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_selecting = false;
}

void TextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_source || event->button() != Qt::LeftButton)
        return;
    const qsizetype at = positionAt(event->position().toPoint());
    const qsizetype start = m_source->lineStart(m_source->lineAt(at));
    qsizetype from = at;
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
    m_anchor = validPosition(from);
    moveTo(to, true);
    m_selecting = false;
}

void TextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_source && !event->commitString().isEmpty())
        requestEdit(selectionStart(), selectionLength(), event->commitString());
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle && m_source) {
        const QPoint at = const_cast<TextView *>(this)->pointOf(m_caret);
        return QRect(viewport()->mapToParent(at), QSize(1, m_lineHeight));
    }
    if (query == Qt::ImCursorPosition && m_source)
        return int(m_caret - m_source->lineStart(m_source->lineAt(m_caret)));
    return QAbstractScrollArea::inputMethodQuery(query);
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
    if (event->type() == QEvent::FontChange)
        updateFontMetrics();
    else if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

} // namespace qf
