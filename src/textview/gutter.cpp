/*
 * Paints the line numbers in a strip to the left of a TextView's viewport, and turns presses and
 * drags there into selections of whole lines. sync() reserves the strip as the view's left
 * viewport margin, sized from the digits of the line count, and puts the widget beside the
 * viewport. It also compares a Shown snapshot of the view with the last one, so that only the rows
 * that changed are repainted. paintEvent() takes its colours and the bold caret line from that
 * snapshot, and the lines themselves from the view. A press sets the anchor line that later drags
 * extend from, and wheel events are passed on to the view's vertical scroll bar.
 */
#include "textview/gutter.h"

#include "codeview/tokencolours.h"
#include "textview/textsource.h"
#include "textview/textview.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace qf {

namespace {

// Blends each channel on its own, so t = 0 gives a and t = 1 gives b; alpha is left at fromRgbF's
// opaque default.
QColor mixed(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Counts decimal digits, never fewer than one: 0 and 9 give 1, 10 gives 2, 12345 gives 5.
int digitsOf(qsizetype n)
{
    int digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

QFont boldOf(QFont font)
{
    font.setBold(true);
    return font;
}

// Takes the widest of the ten digits in both weights, so a number keeps its width when the caret's
// line turns it bold.
qreal widestDigit(const QFont &font)
{
    const QFontMetricsF normal(font);
    const QFontMetricsF bold(boldOf(font));
    qreal widest = 0;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        widest = std::max({widest, normal.horizontalAdvance(QChar(c)), bold.horizontalAdvance(QChar(c))});
    return widest;
}

} // namespace

Gutter::Gutter(TextView *view)
    : QWidget(view)
    , m_view(view)
{
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

qreal Gutter::digitWidth(const QFont &font) const
{
    // A negative width means nothing has been measured yet.
    if (m_digitWidth < 0 || font != m_digitFont) {
        m_digitFont = font;
        m_digitWidth = widestDigit(font);
    }
    return m_digitWidth;
}

int Gutter::widthFor(qsizetype lineCount) const
{
    // For example, 1234 lines with 8-pixel digits give ceil(4 * 8 + 8) + 1 = 41.
    const qreal digit = digitWidth(m_view->displayFont());
    // Half a digit of room on each side, and the edge line.
    return int(std::ceil(digitsOf(lineCount) * digit + digit)) + 1;
}

Gutter::Shown Gutter::current() const
{
    const TextSource *source = m_view->source();
    Shown shown;
    shown.first = m_view->firstVisibleLine();
    shown.caretLine = source ? source->lineAt(m_view->caretPosition()) : 0;
    shown.lines = source ? source->lineCount() : 1;
    shown.lineHeight = m_view->lineHeight();
    shown.font = m_view->displayFont();
    shown.text = m_view->foreColor();
    shown.page = m_view->backColor();
    return shown;
}

void Gutter::sync()
{
    const Shown shown = current();
    const int width = widthFor(shown.lines);
    // The margin grows when the line count gains a digit, for example going from 999 to 1000
    // lines.
    if (m_view->viewportMargins().left() != width)
        m_view->setViewportMargins(width, 0, 0, 0);
    const QRect viewport = m_view->viewport()->geometry();
    const QRect place(viewport.left() - width, viewport.top(), width, viewport.height());
    if (geometry() != place)
        setGeometry(place);
    if (shown == m_shown)
        return;
    // Compares everything except the caret line and the line count. Any other change (first line,
    // line height, font or colours) moves or restyles every row, so the whole gutter is repainted.
    Shown same = m_shown;
    same.caretLine = shown.caretLine;
    same.lines = shown.lines;
    if (!(same == shown)) {
        m_shown = shown;
        update();
        return;
    }
    // Only the caret's line or the number of lines: the rows of the two
    // caret lines, and those where the last line was and is now.
    auto updateRows = [this, &shown](qsizetype line, bool toBottom) {
        // A caret line scrolled above the view needs no repaint. A line-count change there is
        // clamped to the first row, which repaints everything from the top down.
        if (line < shown.first) {
            if (!toBottom)
                return;
            line = shown.first;
        }
        const qsizetype y = m_view->m_margin + (line - shown.first) * shown.lineHeight;
        if (y < height())
            update(QRect(0, int(y), this->width(), toBottom ? height() - int(y) : shown.lineHeight));
    };
    if (shown.caretLine != m_shown.caretLine) {
        updateRows(m_shown.caretLine, false);
        updateRows(shown.caretLine, false);
    }
    if (shown.lines != m_shown.lines)
        updateRows(std::min(shown.lines, m_shown.lines), true);
    m_shown = shown;
}

Gutter::Colours Gutter::coloursFor(const QColor &text, const QColor &page)
{
    using codeview::contrastRatio;
    using codeview::MinimumContrast;
    Colours c;
    c.back = mixed(page, text, 0.06);
    c.caretNumber = text;
    c.edge = mixed(page, text, 0.25);
    // Quieter than the text, but never below readable: towards the text
    // colour until it is, or the text colour itself.
    c.number = text;
    // Starts halfway between the text and page colours and steps towards the text colour by 0.05.
    // The first mix that reaches MinimumContrast against the gutter's back wins; if none does, the
    // numbers keep the text colour.
    for (qreal t = 0.5; t > 0; t -= 0.05) {
        const QColor candidate = mixed(text, page, t);
        if (contrastRatio(candidate, c.back) >= MinimumContrast) {
            c.number = candidate;
            break;
        }
    }
    return c;
}

void Gutter::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const Colours colours = coloursFor(m_shown.text, m_shown.page);
    painter.fillRect(event->rect(), colours.back);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), colours.edge);
    const TextSource *source = m_view->source();
    if (!source)
        return;
    const QFont normal = m_view->displayFont();
    const QFont bold = boldOf(normal);
    const QFontMetricsF metrics(normal);
    const QFontMetricsF boldMetrics(bold);
    // Numbers end half a digit (rounded up) left of the edge line, matching the half-digit room
    // that widthFor() reserves on each side.
    const qreal right = width() - 1 - std::ceil(digitWidth(normal) / 2);
    const int lineHeight = m_view->lineHeight();
    const qsizetype lines = source->lineCount();
    const qsizetype first = m_view->firstVisibleLine();
    // Starts at the first row the dirty rectangle touches. Rectangles reaching into the top margin
    // give a quotient at or below zero, which is clamped to 0.
    const int from = std::max(0, (event->rect().top() - m_view->m_margin) / lineHeight);
    for (qsizetype line = first + from; line < lines; ++line) {
        const int y = int(m_view->m_margin + (line - first) * lineHeight);
        if (y > event->rect().bottom())
            break;
        const bool caret = line == m_shown.caretLine;
        const QString number = QString::number(line + 1);
        // On the text's baseline, right-aligned.
        painter.setFont(caret ? bold : normal);
        painter.setPen(caret ? colours.caretNumber : colours.number);
        const qreal advance = (caret ? boldMetrics : metrics).horizontalAdvance(number);
        // Both weights use the normal font's ascent, so bold and plain numbers share one baseline.
        painter.drawText(QPointF(right - advance, y + metrics.ascent()), number);
    }
}

qsizetype Gutter::lineAtY(int y) const
{
    const TextSource *source = m_view->source();
    const qsizetype row = y < m_view->m_margin ? -1 : (y - m_view->m_margin) / m_view->lineHeight();
    return std::clamp<qsizetype>(m_view->firstVisibleLine() + row, 0, source->lineCount() - 1);
}

// Lines from to to, whole with their breaks, the caret at the end that
// moves.
void Gutter::selectLines(qsizetype from, qsizetype to)
{
    const TextSource *source = m_view->source();
    auto after = [source](qsizetype line) {
        return line + 1 < source->lineCount() ? source->lineStart(line + 1) : source->length();
    };
    if (to >= from)
        m_view->setSelection(source->lineStart(from), after(to));
    else
        m_view->setSelection(after(from), source->lineStart(to));
}

void Gutter::mousePressEvent(QMouseEvent *event)
{
    if (!m_view->source() || event->button() != Qt::LeftButton)
        return;
    m_view->setFocus(Qt::MouseFocusReason);
    const qsizetype line = lineAtY(event->position().toPoint().y());
    // Shift-click extends from the line holding the current selection anchor.
    m_anchorLine = event->modifiers() & Qt::ShiftModifier ? m_view->source()->lineAt(m_view->anchorPosition()) : line;
    selectLines(m_anchorLine, line);
}

void Gutter::mouseMoveEvent(QMouseEvent *event)
{
    // m_anchorLine is -1 until the first press, so a drag before any press selects nothing.
    if (m_view->source() && m_anchorLine >= 0 && (event->buttons() & Qt::LeftButton))
        selectLines(m_anchorLine, lineAtY(event->position().toPoint().y()));
}

void Gutter::wheelEvent(QWheelEvent *event)
{
    // Forwarding to the scroll bar lets the wheel scroll the text from over the gutter too.
    QApplication::sendEvent(m_view->verticalScrollBar(), event);
}

} // namespace qf

namespace qf {

QString Gutter::consistencyError() const
{
    const Shown shown = current();
    // The checks run from most to least specific, and only the first mismatch is reported; the
    // third check covers the first line, line height, font and colours.
    if (shown.lines != m_shown.lines)
        return QStringLiteral("gutter shows %1 lines, the view has %2").arg(m_shown.lines).arg(shown.lines);
    if (shown.caretLine != m_shown.caretLine)
        return QStringLiteral("gutter marks line %1, the caret is on %2").arg(m_shown.caretLine).arg(shown.caretLine);
    if (!(shown == m_shown))
        return QStringLiteral("gutter shows from line %1 in an older font or colours, the view from %2")
                .arg(m_shown.first)
                .arg(shown.first);
    if (m_view->viewportMargins().left() != widthFor(shown.lines))
        return QStringLiteral("gutter %1 wide, %2 lines need %3")
                .arg(m_view->viewportMargins().left())
                .arg(shown.lines)
                .arg(widthFor(shown.lines));
    return {};
}

} // namespace qf
