#pragma once

#include "snippets/tablegenerator.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qf {

// The new-table dialog: the counts and the two title ticks. It only holds the
// entries; the Tags commands read them when OK is pressed.
class NewTableDialog : public QWidget
{
    Q_OBJECT

public:
    explicit NewTableDialog(QWidget *parent = nullptr);

    tablegenerator::Entries entries() const;
    // Puts the caret into the box with the given count, its text selected.
    void focusEntry(tablegenerator::Box box);

Q_SIGNALS:
    // The click of `maketable` ("OK").
    void maketableClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_heading = nullptr;
    QLineEdit *m_columns = nullptr;
    QLineEdit *m_rows = nullptr;
    QCheckBox *m_rowTitles = nullptr;
    QCheckBox *m_columnTitles = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace qf
