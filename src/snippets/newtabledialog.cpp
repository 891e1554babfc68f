#include "snippets/newtabledialog.h"

#include "platform/headingstyle.h"
#include "platform/twips.h"
#include "snippets/snippettexts.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qf {

namespace {

namespace texts = snippettexts::tableprop;

// Twips: position and size of the window and of each control.
const QRect WindowRect(6735, 3090, 4725, 3540);

template <typename Widget>
Widget *place(Widget *widget, const char *name, QRect twipsRect, double dpi)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(twips::toPixels(twipsRect, dpi));
    return widget;
}

} // namespace

NewTableDialog::NewTableDialog(QWidget *parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("tableprop"));
    setWindowTitle(texts::Caption);
    const double dpi = twips::dpi(this);

    m_heading = place(new QLabel(texts::Heading, this), "Label3", QRect(720, 360, 3495, 495), dpi);
    applyHeadingStyle(m_heading);

    place(new QLabel(texts::ColumnsLabel, this), "Label1", QRect(1080, 1200, 1095, 375), dpi);
    m_columns = place(new QLineEdit(this), "TEXTNumcols", QRect(2280, 1200, 1335, 375), dpi);
    m_columns->setAccessibleName(texts::ColumnsLabel);
    place(new QLabel(texts::RowsLabel, this), "Label2", QRect(1080, 1680, 1095, 375), dpi);
    m_rows = place(new QLineEdit(this), "TEXTNumrows", QRect(2280, 1680, 1335, 375), dpi);
    m_rows->setAccessibleName(texts::RowsLabel);

    m_rowTitles = place(new QCheckBox(texts::RowTitles, this), "CHECKrows", QRect(360, 2520, 1695, 375), dpi);
    m_columnTitles =
        place(new QCheckBox(texts::ColumnTitles, this), "CHECKcols", QRect(2520, 2520, 2295, 375), dpi);

    m_cancel = place(new QPushButton(texts::Cancel, this), "Command2", QRect(240, 3000, 1935, 495), dpi);
    m_ok = place(new QPushButton(texts::Ok, this), "maketable", QRect(2760, 3000, 1935, 495), dpi);
    // Outside a QDialog no button is the default one, so Enter in a box
    // presses nothing; auto-default only lets Enter press the focused button.
    m_cancel->setAutoDefault(true);
    m_ok->setAutoDefault(true);

    connect(m_cancel, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_ok, &QPushButton::clicked, this, &NewTableDialog::maketableClicked);

    // The designed size is taken as the client area: as the outer size, the
    // frame would cut off the buttons along the bottom edge.
    const QRect window = twips::toPixels(WindowRect, dpi);
    move(window.topLeft());
    resize(window.size());
    m_columns->setFocus();
}

tablegenerator::Entries NewTableDialog::entries() const
{
    return {m_rows->text(), m_columns->text(), m_rowTitles->isChecked(), m_columnTitles->isChecked()};
}

void NewTableDialog::focusEntry(tablegenerator::Box box)
{
    QLineEdit *entry = box == tablegenerator::Box::Rows ? m_rows : m_columns;
    entry->setFocus();
    entry->selectAll();
}

void NewTableDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        m_cancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qf
