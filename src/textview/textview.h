#pragma once

#include "textview/linelayouts.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>

namespace qf {

class StringTextSource;
class TextSource;

// A plain-text view that paints only the lines on screen, and of a long
// line only the pieces on screen, over a TextSource it does not own.
//
// No wrapping; both scroll bars always shown, the vertical one counting
// lines, the horizontal one pixels. The caret and the selection are
// positions in the exact text (CR LF counts 2; the caret never sits inside
// a break, a surrogate pair or a cluster). The view never changes the
// text: editing keys ask the owner through editRequested(), and the owner
// tells the view what changed through textReplaced().
class TextView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TextView(QWidget *parent = nullptr);
    ~TextView() override;

    void setSource(const TextSource *source);
    const TextSource *source() const { return m_source; }

    // Lets the view apply its own edit requests to source (tests, benchmarks).
    void editDirectly(StringTextSource *source);

    // The owner replaced [position, position + removed) by `inserted`
    // characters in the source. Keeps the caret and selection on the same
    // characters and forgets only the layouts the edit touched.
    void textReplaced(qsizetype position, qsizetype removed, qsizetype inserted);

    qsizetype caretPosition() const { return m_caret; }
    qsizetype anchorPosition() const { return m_anchor; }
    qsizetype selectionStart() const { return std::min(m_caret, m_anchor); }
    qsizetype selectionLength() const { return std::abs(m_caret - m_anchor); }
    // Selects [anchor, caret) or (caret, anchor], caret last; clamped and
    // moved out of breaks and clusters.
    void setSelection(qsizetype anchor, qsizetype caret);
    void setCaretPosition(qsizetype position) { setSelection(position, position); }

    QColor foreColor() const;
    void setForeColor(const QColor &color);
    QColor backColor() const;
    void setBackColor(const QColor &color);

    // What Enter writes.
    void setLineBreak(const QString &lineBreak) { m_lineBreak = lineBreak; }

    qsizetype firstVisibleLine() const;
    int lineHeight() const { return m_lineHeight; }
    void ensureCaretVisible();
    // Viewport coordinates to a caret position, and back (top left of the
    // caret's line box).
    qsizetype positionAt(const QPoint &point);
    QPoint pointOf(qsizetype position);

    LineLayouts &layouts() { return m_layouts; }

Q_SIGNALS:
    // The view asks to replace [start, start + length) by text.
    void editRequested(qsizetype start, qsizetype length, const QString &text);
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class CharClass { Space, Word, Other, Break };

    void updateFontMetrics();
    void updateScrollBars();
    void requestEdit(qsizetype start, qsizetype length, const QString &text);
    void moveTo(qsizetype position, bool extend, bool keepPreferredX = false);
    qsizetype validPosition(qsizetype position) const;
    qsizetype nextPosition(qsizetype position) const;
    qsizetype previousPosition(qsizetype position) const;
    qsizetype nextWord(qsizetype position) const;
    qsizetype previousWord(qsizetype position) const;
    CharClass classAt(qsizetype position) const;
    qsizetype lineMove(qsizetype lines);
    int visibleLines() const;
    void restartBlink();
    void updateCaretLine();
    QRect lineRect(qsizetype line) const;

    const TextSource *m_source = nullptr;
    StringTextSource *m_editable = nullptr;
    LineLayouts m_layouts;
    qsizetype m_caret = 0;
    qsizetype m_anchor = 0;
    qreal m_preferredX = -1;
    bool m_caretShown = true;
    bool m_selecting = false;
    QBasicTimer m_blink;
    int m_lineHeight = 1;
    int m_ascent = 0;
    int m_margin = 4;
    qreal m_contentWidth = 0;
    qsizetype m_lineCount = 1;
    QString m_lineBreak = QStringLiteral("\r\n");
};

} // namespace qf
