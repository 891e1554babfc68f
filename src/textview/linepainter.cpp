/*
 * Paints the visible part of a text view's lines. paintLines maps the clip into layout x
 * coordinates and walks the lines whose tops fall inside the clip. For each line it asks
 * LineLayouts for the segments in that x range and draws each one. Segments without a layout get
 * only a selection fill. Otherwise CodeColouring draws the segment when a colouring is set, or the
 * layout draws it with the selection as a format range. After each line it calls the frame's
 * afterLine hook, marks a selected line break and records the line's estimated width. paintPreedit
 * lays out input-method text on one line and paints it over a Base-coloured box at the caret.
 */
#include "textview/linepainter.h"

#include "textview/codecolouring.h"
#include "textview/linelayouts.h"
#include "textview/textsource.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace qf::linepainter {

qreal paintLines(QPainter &painter, const QRect &clip, const Frame &frame)
{
    const TextSource &source = frame.source;
    LineLayouts &layouts = frame.layouts;
    const QPalette &pal = frame.palette;
    // QRect::right() is inclusive, hence the +1. Adding scrollX and removing the margin turns
    // viewport x into layout x: with scrollX 100, margin 4 and a clip from 0 to 799, the range is
    // 96 to 896.
    const qreal fromX = frame.scrollX + clip.left() - frame.margin;
    const qreal toX = frame.scrollX + clip.right() + 1 - frame.margin;
    QTextCharFormat selectedFormat;
    selectedFormat.setBackground(pal.color(QPalette::Highlight));
    selectedFormat.setForeground(pal.color(QPalette::HighlightedText));
    const qreal spaceWidth = QFontMetricsF(layouts.font()).horizontalAdvance(u' ');
    CodeColouring *colouring = frame.colouring;
    const CodeColouring::Colours *colours = colouring
            ? &colouring->colours(pal.color(QPalette::Text), pal.color(QPalette::Base),
                                  selectedFormat.foreground().color(), selectedFormat.background().color())
            : nullptr;

    qreal widest = 0;
    const qsizetype first = frame.firstLine;
    const qsizetype lines = source.lineCount();
    const int lineHeight = frame.lineHeight;
    // Lines above the clip are skipped by integer division. The result is clamped at 0 for clips
    // that start in the top margin. With margin 4, lineHeight 20 and clip.top 64, painting starts
    // three lines below firstLine.
    for (qsizetype line = first + std::max(0, (clip.top() - frame.margin) / lineHeight); line < lines; ++line) {
        const int y = int(frame.margin + (line - first) * lineHeight);
        if (y > clip.bottom())
            break;
        const qsizetype start = source.lineStart(line);
        const qsizetype length = source.lineLength(line);
        // The selection is turned into columns of this line and clamped into [0, length]. A
        // selection that misses the line gives equal values. For example, a line starting at 100
        // with length 30 and a selection of 90..110 gives 0..10.
        const qsizetype selA = std::clamp<qsizetype>(frame.selectionStart - start, 0, length);
        const qsizetype selB = std::clamp<qsizetype>(frame.selectionEnd - start, 0, length);
        const std::vector<LineLayouts::Segment> segments = layouts.segmentsIn(line, fromX, toX);
        // Coloured: only what shows of the pieces, of a long line's piece a
        // few hundred of its characters.
        std::vector<std::pair<qsizetype, qsizetype>> shown;
        QList<codeview::Span> spans;
        CodeColouring::Piece piece{0, codeview::HighlightState::startOf(frame.kind)};
        // Shown columns are worked out only when colouring or the afterLine hook needs them.
        // spansIn gets one stretch from the first segment's first shown column to the last one's
        // end, and it fills piece with the state it highlighted from.
        if ((colours || frame.afterLine) && !segments.empty()) {
            for (const LineLayouts::Segment &segment : segments)
                shown.push_back(CodeColouring::shownColumns(segment, fromX - segment.x, toX - segment.x));
            if (colours)
                spans = colouring->spansIn(line, shown.front().first, shown.back().second, &piece);
        }
        for (size_t i = 0; i < segments.size(); ++i) {
            const LineLayouts::Segment &segment = segments[i];
            const QPointF at(frame.margin - frame.scrollX + segment.x, y);
            // a..b is the part of the selection inside this segment; it is empty when a >= b.
            const qsizetype a = std::max(selA, segment.start);
            const qsizetype b = std::min(selB, segment.start + segment.length);
            // A segment without a layout draws no text, only the selection over its width.
            if (!segment.layout) {
                if (a < b)
                    painter.fillRect(QRectF(at, QSizeF(segment.width, lineHeight)), selectedFormat.background());
                continue;
            }
            if (colours) {
                colouring->drawSegment(painter, segment, at, spans, selA, selB, *colours, lineHeight, shown[i]);
                continue;
            }
            QList<QTextLayout::FormatRange> ranges;
            if (a < b)
                ranges.append({int(a - segment.start), int(b - a), selectedFormat});
            segment.layout->draw(&painter, at, ranges);
        }
        // Here shown is filled, because afterLine is set and segments is not empty, so front() and
        // back() exist.
        if (frame.afterLine && !segments.empty())
            frame.afterLine(painter, line, y, shown.front().first, shown.back().second, spans, piece);
        // The line break counts as selected when the selection starts at or before the line's end
        // and goes past it. The last line has no break. It is drawn as one space width after the
        // text.
        const bool breakSelected = line + 1 < lines && frame.selectionStart <= start + length
                && frame.selectionEnd > start + length;
        if (breakSelected) {
            const qreal x = frame.margin - frame.scrollX + layouts.xOf(line, length);
            painter.fillRect(QRectF(x, y, spaceWidth, lineHeight), selectedFormat.background());
        }
        widest = std::max(widest, layouts.estimatedWidth(line));
    }
    return widest;
}

void paintPreedit(QPainter &painter, QPointF at, const Preedit &preedit, const QFont &font, int lineHeight,
                  const QPalette &palette)
{
    QTextLayout layout(preedit.text, font);
    QList<QTextLayout::FormatRange> formats;
    // Attributes whose value gives no valid character format, or that cover nothing, are dropped.
    for (const QInputMethodEvent::Attribute &a : preedit.attributes) {
        QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
        if (format.isValid() && a.length > 0)
            formats.append({a.start, a.length, format});
    }
    if (formats.isEmpty()) {
        // Input methods that send no format still get the usual underline.
        QTextCharFormat underline;
        underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        formats.append({0, int(preedit.text.size()), underline});
    }
    layout.setFormats(formats);
    // One line is created with no width set, so the preedit is never wrapped.
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    // Over the text after the caret, which it would push aside once committed.
    painter.fillRect(QRectF(at, QSizeF(line.naturalTextWidth(), lineHeight)), palette.color(QPalette::Base));
    // In the text colour, whatever the text painted before it left set.
    painter.setPen(palette.color(QPalette::Text));
    layout.draw(&painter, at);
    if (preedit.cursorShown) {
        // The caret's x comes from the layout at preedit.cursor, so it follows the formatted
        // text's widths.
        painter.fillRect(QRectF(at.x() + line.cursorToX(preedit.cursor), at.y(), preedit.cursorWidth, lineHeight),
                         palette.color(QPalette::Text));
    }
}

} // namespace qf::linepainter
