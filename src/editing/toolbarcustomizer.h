#pragma once

#include <QDialog>
#include <QStringList>

class QAction;
class QListWidget;
class QPushButton;
class QToolBar;

namespace qf {

// The toolbar's own customisation dialog: the buttons that are not on the
// toolbar (and a separator, always) on the left, the toolbar's entries in
// order on the right. Every change goes to the toolbar at once; nothing is
// saved. The buttons are the toolbar's keyed actions, which stay its children
// while they are off it.
class ToolbarCustomizer : public QDialog
{
    Q_OBJECT

public:
    // designedLayout: the keys in their designed order, empty for separators.
    ToolbarCustomizer(QToolBar &toolbar, QStringList designedLayout, QWidget *parent = nullptr);

    // Adds the chosen available entry after the selected toolbar entry, or
    // at the end when none is selected.
    void addSelected();
    void removeSelected();
    void moveSelectedUp();
    void moveSelectedDown();
    void reset();

private:
    QAction *buttonFor(const QString &key) const;
    QList<QAction *> availableButtons() const;
    void removeFromToolbar(QAction *action);
    // Rebuilds both lists from the toolbar, selecting the given entry.
    void refresh(QAction *currentSelection, int availableRow);
    void updateButtons();
    void fitLists();

    QToolBar &m_toolbar;
    const QStringList m_designedLayout;
    QListWidget *m_available = nullptr;
    QListWidget *m_current = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_moveUp = nullptr;
    QPushButton *m_moveDown = nullptr;
};

} // namespace qf
