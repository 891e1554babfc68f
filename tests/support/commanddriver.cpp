/*
 * Finds menu-bar actions by object name or by a caption path split on " > ", and triggers them;
 * also clicks toolbar buttons with a simulated mouse press. menuItem tries a single-part argument
 * first as an object name searched through every nested menu, then as a caption path walked menu
 * by menu. Both commands report false rather than failing the test when nothing matches.
 */
#include "commanddriver.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

namespace qf::test {

namespace {

QString withoutAmpersands(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

// Searches depth-first in menu order, and the first match wins. A menu action matches itself by
// name, or by caption when it is the path's last part. Otherwise a caption match descends with the
// rest of the path, and a name search descends into every submenu. For example, "Edit > Cut"
// matches "Edit" with two parts left, and the recursion on "Cut" returns the leaf.
QAction *search(const QList<QAction *> &actions, const QString &name, QStringList path)
{
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        const bool byName = !name.isEmpty() && action->objectName() == name;
        const bool byCaption = !path.isEmpty() && withoutAmpersands(action->text()) == path.first();
        if (QMenu *menu = action->menu()) {
            if (byName || (byCaption && path.size() == 1))
                return action;
            if (byCaption) {
                if (QAction *found = search(menu->actions(), name, path.mid(1)))
                    return found;
            } else if (!name.isEmpty()) {
                if (QAction *found = search(menu->actions(), name, {}))
                    return found;
            }
            // A menu whose caption does not match is never searched by caption, so a caption path
            // has to start at the menu bar.
            continue;
        }
        if (byName || (byCaption && path.size() == 1))
            return action;
    }
    return nullptr;
}

} // namespace

QAction *menuItem(const QMainWindow &window, const QString &nameOrPath)
{
    const QList<QAction *> menus = window.menuBar()->actions();
    // A name without " > " splits into one part, so "Cut" is tried first as an object name and
    // then as a top-level caption.
    const QStringList path = nameOrPath.split(QStringLiteral(" > "));
    if (path.size() == 1) {
        if (QAction *byName = search(menus, nameOrPath, {}))
            return byName;
    }
    return search(menus, QString(), path);
}

bool chooseMenuItem(const QMainWindow &window, const QString &nameOrPath)
{
    QAction *item = menuItem(window, nameOrPath);
    if (!item)
        return false;
    item->trigger();
    return true;
}

bool clickToolButton(QToolBar &toolbar, const QString &key)
{
    for (QAction *action : toolbar.actions()) {
        if (action->objectName() != key)
            continue;
        QWidget *button = toolbar.widgetForAction(action);
        // A hidden button counts as absent, so the click happens only where a user could press it.
        if (!button || !button->isVisible())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    return false;
}

} // namespace qf::test
