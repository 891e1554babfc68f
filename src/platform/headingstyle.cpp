/*
 * Gives a label the shared heading look: a bold 13.5 pt sans-serif face in purple as its window
 * text colour.
 */
#include "platform/headingstyle.h"

#include <QLabel>

namespace qf {

void applyHeadingStyle(QLabel *label)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(13.5);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x80));
    label->setPalette(palette);
}

} // namespace qf
