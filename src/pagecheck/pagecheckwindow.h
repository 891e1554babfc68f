#pragma once

#include "pagecheck/pagecheck.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qf {

// Lists what a page check found, the writer's own findings first, then the
// local links that lead nowhere, and those about what the snippets write on
// purpose in a group of their own. Choosing a finding reports its position in
// the text as it is now: the owner reports every edit made since the check.
class PageCheckWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PageCheckWindow(QWidget *parent = nullptr);

    // Lists the result and brings the window up.
    void present(const pagecheck::Result &result);
    // A check is under way (or was stopped); the findings listed stay until
    // one ends.
    void showRunning(bool running);

    // [position, position + removed) of the text became `inserted` characters:
    // the findings follow their places.
    void followEdit(qsizetype position, qsizetype removed, qsizetype inserted);
    // Shows each finding's line and column where it now is (1-based).
    void relabel(const std::function<std::pair<int, int>(qsizetype)> &lineAndColumnOf);
    bool hasFollowedEdits() const { return m_edited; }

    // Placed wholly on the screen that holds the editor: beside it where
    // there is room, or where the user left it before (a null rect for none).
    void placeBeside(const QWidget &editor, const QRect &left);

    QTreeWidget &list() const { return *m_list; }
    QLabel &summary() const { return *m_summary; }
    QPushButton &checkAgainButton() const { return *m_checkAgain; }

Q_SIGNALS:
    void chosen(qsizetype position);
    void checkAgain();
    // The user closes the window: where it stood.
    void closing(const QRect &frame);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void choose(QTreeWidgetItem *item);
    void updateSummary();

    QLabel *m_summary = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_checkAgain = nullptr;
    QList<pagecheck::Finding> m_findings; // listed, in the text as it is now
    QList<QTreeWidgetItem *> m_items;     // m_items[i] shows m_findings[i]
    pagecheck::Result m_counts;           // the last result, without its findings
    bool m_running = false;
    bool m_edited = false;
};

} // namespace qf
