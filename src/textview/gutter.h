#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace qf {

class TextView;

// The line numbers at the left edge inside a TextView: the view's
// viewport margin, so the view's own size and place never change. Numbers
// are display lines as the view's source counts them, in the view's
// display font, the caret's line in bold and the text colour.
class Gutter : public QWidget
{
    Q_OBJECT

public:
    explicit Gutter(TextView *view);

    // Follows the view: its width (from the digits of the line count and
    // the font), its place beside the viewport, and what it shows,
    // repainting only when something shown changed.
    void sync();

    int widthFor(qsizetype lineCount) const;

    struct Colours
    {
        QColor back;
        QColor number;
        QColor caretNumber;
        QColor edge;
    };
    // Numbers readable on the gutter's shade of the page colour.
    static Colours coloursFor(const QColor &text, const QColor &page);

    // Empty when what it paints from (the first line, the caret's line, the
    // line count, the font, the colours) and its width are the view's now.
    QString consistencyError() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Shown
    {
        qsizetype first = -1;
        qsizetype caretLine = -1;
        qsizetype lines = -1;
        int lineHeight = 0;
        QFont font;
        QColor text;
        QColor page;
        bool operator==(const Shown &) const = default;
    };
    Shown current() const;
    qsizetype lineAtY(int y) const;
    void selectLines(qsizetype from, qsizetype to);

    qreal digitWidth(const QFont &font) const;

    TextView *m_view;
    Shown m_shown;
    // Measured once per font: the view syncs the gutter on every key.
    mutable QFont m_digitFont;
    mutable qreal m_digitWidth = -1;
    qsizetype m_anchorLine = -1;
};

} // namespace qf
