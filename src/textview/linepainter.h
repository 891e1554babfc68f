#pragma once

#include <QInputMethodEvent>
#include <QPalette>
#include <QPointF>
#include <QRect>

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
