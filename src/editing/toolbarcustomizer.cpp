/*
 * Edits a QToolBar in place through two lists. The left list shows a separator entry, then the
 * designed buttons not on the toolbar. The right list mirrors the toolbar's actions in order. Each
 * handler changes the toolbar's action list directly, then calls refresh(), which rebuilds both
 * lists from the toolbar, so right-hand row r matches m_toolbar.actions()[r]. Buttons are looked
 * up by their "Key" property among the toolbar's direct child actions; separators are made on
 * insert and deleted on removal, and reset() rebuilds the designed layout.
 */
#include "editing/toolbarcustomizer.h"

#include "editing/edittexts.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace qf {

namespace {

// A picture for separator rows, so that their text lines up with the buttons'.
QIcon separatorIcon(QSize size, const QColor &color)
{
    // Only the centre line is opaque, and it stops one pixel short of top and bottom: for 16×16 it
    // runs at x = 8 from y = 1 to y = 14.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(color);
    const int x = size.width() / 2;
    painter.drawLine(x, 1, x, size.height() - 2);
    return QIcon(pixmap);
}

QPushButton *makeButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Not auto-default, so Enter keeps going to Close, the default button, instead of whichever
    // button last took focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

ToolbarCustomizer::ToolbarCustomizer(QToolBar &toolbar, QStringList designedLayout, QWidget *parent)
    : QDialog(parent)
    , m_toolbar(toolbar)
    , m_designedLayout(std::move(designedLayout))
{
    setObjectName(QStringLiteral("customiseToolbar"));
    setWindowTitle(texts::CustomiseCaption);

    m_available = new QListWidget(this);
    m_available->setObjectName(QStringLiteral("availableList"));
    m_current = new QListWidget(this);
    m_current->setObjectName(QStringLiteral("currentList"));
    // Both lists use the toolbar's icon size, so icons and separator pictures appear as large as
    // on the toolbar.
    for (QListWidget *list : {m_available, m_current}) {
        list->setIconSize(toolbar.iconSize());
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    auto *availableLabel = new QLabel(texts::AvailableLabel, this);
    availableLabel->setBuddy(m_available);
    auto *currentLabel = new QLabel(texts::CurrentLabel, this);
    currentLabel->setBuddy(m_current);
    // Unlike entry boxes, lists take no name from their buddy label; without
    // one a screen reader announces both alike.
    m_available->setAccessibleName(QString(texts::AvailableLabel).remove(QLatin1Char('&')));
    m_current->setAccessibleName(QString(texts::CurrentLabel).remove(QLatin1Char('&')));

    m_add = makeButton(texts::AddButton, "addButton", this);
    m_remove = makeButton(texts::RemoveButton, "removeButton", this);
    m_moveUp = makeButton(texts::MoveUpButton, "moveUpButton", this);
    m_moveDown = makeButton(texts::MoveDownButton, "moveDownButton", this);
    auto *resetButton = makeButton(texts::ResetButton, "resetButton", this);
    auto *closeButton = makeButton(texts::CustomiseCloseButton, "closeButton", this);
    closeButton->setDefault(true);

    // Stretches on both sides centre Add and Remove between the lists; the side column keeps Close
    // and Reset at the top and the move buttons at the bottom.
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(m_add);
    middle->addWidget(m_remove);
    middle->addStretch();
    auto *side = new QVBoxLayout;
    side->addWidget(closeButton);
    side->addWidget(resetButton);
    side->addStretch();
    side->addWidget(m_moveUp);
    side->addWidget(m_moveDown);

    auto *grid = new QGridLayout(this);
    grid->addWidget(availableLabel, 0, 0);
    grid->addWidget(currentLabel, 0, 2);
    grid->addWidget(m_available, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_current, 1, 2);
    grid->addLayout(side, 1, 3);

    connect(m_add, &QPushButton::clicked, this, &ToolbarCustomizer::addSelected);
    connect(m_remove, &QPushButton::clicked, this, &ToolbarCustomizer::removeSelected);
    connect(m_moveUp, &QPushButton::clicked, this, &ToolbarCustomizer::moveSelectedUp);
    connect(m_moveDown, &QPushButton::clicked, this, &ToolbarCustomizer::moveSelectedDown);
    connect(resetButton, &QPushButton::clicked, this, &ToolbarCustomizer::reset);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // A double-click works as the matching button: on the left it adds, on the right it removes.
    connect(m_available, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizer::addSelected);
    connect(m_current, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizer::removeSelected);
    // refresh() blocks these signals while rebuilding and calls updateButtons() itself.
    connect(m_available, &QListWidget::currentRowChanged, this, &ToolbarCustomizer::updateButtons);
    connect(m_current, &QListWidget::currentRowChanged, this, &ToolbarCustomizer::updateButtons);

    // fitLists measures the right list's first row, so the lists are filled first.
    refresh(nullptr, 0);
    fitLists();
}

// Wide enough for the longest button name and tall enough for the whole
// designed toolbar, so neither list needs a scroll bar at first.
void ToolbarCustomizer::fitLists()
{
    // Starting from the separator entry's width gives a usable width even to a layout of
    // separators only.
    int widest = fontMetrics().horizontalAdvance(texts::SeparatorEntry);
    for (const QString &key : m_designedLayout) {
        if (const QAction *action = key.isEmpty() ? nullptr : buttonFor(key))
            widest = std::max(widest, fontMetrics().horizontalAdvance(action->text()));
    }
    const int rowHeight = std::max(m_current->sizeHintForRow(0), m_toolbar.iconSize().height());
    for (QListWidget *list : {m_available, m_current}) {
        const int frame = 2 * list->frameWidth();
        // For example, widest 80, icon width 16 and frame 4 give a minimum of 80 + 16 + 24 + 4 =
        // 124.
        list->setMinimumWidth(widest + m_toolbar.iconSize().width() + 24 + frame);
        // size + 1 rows cover the left list at its fullest: the separator entry plus one row per
        // designed key.
        list->setMinimumHeight(rowHeight * int(m_designedLayout.size() + 1) + frame);
    }
}

QAction *ToolbarCustomizer::buttonFor(const QString &key) const
{
    // Separators are skipped, so only buttons are returned; the first direct child with the key
    // wins.
    for (QAction *action : m_toolbar.findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
        if (!action->isSeparator() && action->property("Key").toString() == key)
            return action;
    }
    return nullptr;
}

QList<QAction *> ToolbarCustomizer::availableButtons() const
{
    const QList<QAction *> onToolbar = m_toolbar.actions();
    QList<QAction *> available;
    // Walking the designed layout keeps available buttons in designed order; a key listed twice
    // yields its button once, and keys without a button are dropped.
    for (const QString &key : m_designedLayout) {
        if (key.isEmpty())
            continue;
        QAction *action = buttonFor(key);
        if (action && !onToolbar.contains(action) && !available.contains(action))
            available.append(action);
    }
    return available;
}

void ToolbarCustomizer::removeFromToolbar(QAction *action)
{
    m_toolbar.removeAction(action);
    // Separators exist only on the toolbar; buttons stay for the next Add.
    if (action->isSeparator())
        delete action;
}

void ToolbarCustomizer::addSelected()
{
    const int availableRow = m_available->currentRow();
    if (availableRow < 0)
        return;
    const QList<QAction *> onToolbar = m_toolbar.actions();
    const int currentRow = m_current->currentRow();
    // The entry goes in front of the action one past the selected row, i.e. right after the
    // selection. With no selection, or the last row selected, before is null and the entry is
    // appended. With 3 actions and row 1 selected, it goes before actions[2].
    QAction *before = currentRow >= 0 && currentRow + 1 < onToolbar.size()
        ? onToolbar.at(currentRow + 1)
        : nullptr;
    QAction *added = nullptr;
    // Row 0 of the left list is always the separator entry, so button rows are offset by one into
    // availableButtons().
    if (availableRow == 0) {
        added = m_toolbar.insertSeparator(before);
    } else {
        // value() gives null for a row out of range, which ends the call with nothing added.
        added = availableButtons().value(availableRow - 1);
        if (!added)
            return;
        m_toolbar.insertAction(before, added);
    }
    // Keeping the same left row number lands on the added button's neighbour; refresh clamps it
    // when the last row left the list.
    refresh(added, availableRow);
}

void ToolbarCustomizer::removeSelected()
{
    const QList<QAction *> onToolbar = m_toolbar.actions();
    const int row = m_current->currentRow();
    if (row < 0 || row >= onToolbar.size())
        return;
    removeFromToolbar(onToolbar.at(row));
    const QList<QAction *> left = m_toolbar.actions();
    // Selects the entry that moved into the removed row, or the new last entry: removing row 4 of
    // 5 selects row 3 of the remaining 4.
    refresh(left.isEmpty() ? nullptr : left.at(std::min<int>(row, left.size() - 1)),
            m_available->currentRow());
}

void ToolbarCustomizer::moveSelectedUp()
{
    const QList<QAction *> onToolbar = m_toolbar.actions();
    const int row = m_current->currentRow();
    if (row < 1 || row >= onToolbar.size())
        return;
    QAction *moving = onToolbar.at(row);
    // onToolbar still holds the old order, so onToolbar[row - 1] is the upper neighbour the action
    // is put back before.
    m_toolbar.removeAction(moving);
    m_toolbar.insertAction(onToolbar.at(row - 1), moving);
    refresh(moving, m_available->currentRow());
}

void ToolbarCustomizer::moveSelectedDown()
{
    const QList<QAction *> onToolbar = m_toolbar.actions();
    const int row = m_current->currentRow();
    if (row < 0 || row + 1 >= onToolbar.size())
        return;
    QAction *moving = onToolbar.at(row);
    m_toolbar.removeAction(moving);
    // Inserting before the entry two rows below puts the action after its lower neighbour; when
    // that neighbour was last, null appends. Moving row 1 of 4 inserts before old row 3, giving
    // new row 2.
    m_toolbar.insertAction(row + 2 < onToolbar.size() ? onToolbar.at(row + 2) : nullptr, moving);
    refresh(moving, m_available->currentRow());
}

void ToolbarCustomizer::reset()
{
    // Separators are deleted; buttons stay the toolbar's children for buttonFor to find again.
    for (QAction *action : m_toolbar.actions())
        removeFromToolbar(action);
    for (const QString &key : m_designedLayout) {
        if (key.isEmpty()) {
            // Empty keys become new separators; keys with no button found are skipped.
            m_toolbar.addSeparator();
        } else if (QAction *action = buttonFor(key)) {
            m_toolbar.addAction(action);
        }
    }
    refresh(nullptr, 0);
}

void ToolbarCustomizer::refresh(QAction *currentSelection, int availableRow)
{
    const QIcon separator = separatorIcon(m_toolbar.iconSize(), palette().color(QPalette::Mid));
    // A null or separator action gives a separator row, which is also how the left list's row 0 is
    // made.
    const auto entry = [&separator](QAction *action) {
        return action && !action->isSeparator()
            ? new QListWidgetItem(action->icon(), action->text())
            : new QListWidgetItem(separator, texts::SeparatorEntry);
    };

    // Blocking stops clearing and refilling from calling updateButtons for every passing row
    // change; it runs once at the end.
    const QSignalBlocker blockAvailable(m_available);
    const QSignalBlocker blockCurrent(m_current);
    m_available->clear();
    m_available->addItem(entry(nullptr));
    for (QAction *action : availableButtons())
        m_available->addItem(entry(action));
    // The left list always holds at least the separator row, so the clamp gives a valid row.
    m_available->setCurrentRow(std::clamp(availableRow, 0, m_available->count() - 1));

    m_current->clear();
    const QList<QAction *> onToolbar = m_toolbar.actions();
    for (QAction *action : onToolbar)
        m_current->addItem(entry(action));
    // indexOf gives -1 for null or an action no longer on the toolbar, which leaves the right list
    // without a selection.
    m_current->setCurrentRow(int(onToolbar.indexOf(currentSelection)));
    updateButtons();
}

void ToolbarCustomizer::updateButtons()
{
    const int row = m_current->currentRow();
    m_add->setEnabled(m_available->currentRow() >= 0);
    m_remove->setEnabled(row >= 0);
    m_moveUp->setEnabled(row > 0);
    // Move Down needs a row below the selection.
    m_moveDown->setEnabled(row >= 0 && row + 1 < m_current->count());
}

} // namespace qf
