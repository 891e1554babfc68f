#pragma once

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace qf {

// Window managers write the title in bold beside an icon and three or four
// buttons; Qt sizes a box for its text and leaves little room for the
// title, which then shows cut. Header-only: the web engine module links
// nothing of ours.
inline int widthForTitle(const QString &title)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int buttonWidth = metrics.height() + 8;
    return metrics.horizontalAdvance(title) + 5 * buttonWidth;
}

} // namespace qf
