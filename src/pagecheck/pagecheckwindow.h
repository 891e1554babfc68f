#pragma once

#include "pagecheck/pagecheck.h"

#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace qf {

// Lists what a page check found, the writer's own findings first and those
// about what the snippets write on purpose in a group of their own. Choosing
// a finding reports its position in the text.
class PageCheckWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PageCheckWindow(QWidget *parent = nullptr);

    // Lists the result and brings the window up.
    void present(const pagecheck::Result &result);

    QTreeWidget &list() const { return *m_list; }
    QLabel &summary() const { return *m_summary; }

Q_SIGNALS:
    void chosen(qsizetype position);

private:
    void choose(QTreeWidgetItem *item);

    QLabel *m_summary = nullptr;
    QTreeWidget *m_list = nullptr;
};

} // namespace qf
