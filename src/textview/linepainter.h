#pragma once

#include "codeview/documentkind.h"
#include "textview/codecolouring.h"

#include <QInputMethodEvent>
#include <QPalette>
#include <QPointF>
#include <QRect>

#include <functional>

class QPainter;

namespace qf {

class CodeColouring;
class LineLayouts;
class TextSource;

// Paints what a text view shows of its lines: the pieces on screen, the
// selection, and the code view's colours. It knows nothing of input,
// scrolling or the caret; the view says where things are.
namespace linepainter {

struct Frame
{
    const TextSource &source;
    LineLayouts &layouts;
    CodeColouring *colouring; // null when the text keeps one colour
    QPalette palette;
    qsizetype firstLine;
    int margin;
    int lineHeight;
    qreal scrollX;
    qsizetype selectionStart;
    qsizetype selectionEnd;
    codeview::DocumentKind kind;
    // Called after each line's text with the columns shown of it, the
    // code view's spans for them (none when it colours nothing) and where
    // it highlighted them from; empty for none.
    std::function<void(QPainter &painter, qsizetype line, int y, qsizetype from, qsizetype to,
                       const QList<codeview::Span> &spans, const CodeColouring::Piece &piece)>
            afterLine;
};

// Paints the lines that cross clip (viewport coordinates), the background
// excepted. Returns the widest estimated width of the lines painted.
qreal paintLines(QPainter &painter, const QRect &clip, const Frame &frame);

// What an input method is composing, over the text at the caret.
struct Preedit
{
    QString text;
    QList<QInputMethodEvent::Attribute> attributes;
    int cursor = 0;
    bool cursorShown = false;
    int cursorWidth = 1;
};

void paintPreedit(QPainter &painter, QPointF at, const Preedit &preedit, const QFont &font, int lineHeight,
                  const QPalette &palette);

} // namespace linepainter

} // namespace qf
