#pragma once

#include <QString>

class QAction;
class QMainWindow;
class QToolBar;

namespace qf::test {

// Commands run the way the user runs them, so a test fails when a menu item
// or a button is wired to the wrong command.

// The menu bar's item found through its menus as a user opens them: by
// object name ("editcut") or by captions without their ampersands
// ("Edit > Cut"). A menu's own name or caption gives the menu bar's entry
// for it. Null when there is none.
QAction *menuItem(const QMainWindow &window, const QString &nameOrPath);

// Chooses that item; false when the menus have no such item.
[[nodiscard]] bool chooseMenuItem(const QMainWindow &window, const QString &nameOrPath);

// Clicks the toolbar's button for the action with this key; false when the
// toolbar shows no such button.
[[nodiscard]] bool clickToolButton(QToolBar &toolbar, const QString &key);

} // namespace qf::test
