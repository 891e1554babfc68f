/*
 * Builds the Go to Line dialog and keeps it open until the caller's go function accepts the typed
 * text. The constructor lays out the range label, the entry, a hidden message line and the
 * buttons. OK runs accept(), which hands the entry's text to go. Then accept() either closes the
 * dialog or shows the returned reason and reselects the entry for another try.
 */
#include "textcommands/gotolinedialog.h"

#include "textcommands/textcommandtexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qf {

GoToLineDialog::GoToLineDialog(qsizetype lineCount, qsizetype currentLine, Go go, QWidget *parent)
    : QDialog(parent)
    , m_go(std::move(go))
{
    setObjectName(QStringLiteral("goToLine"));
    setWindowTitle(texts::GoToLineCaption);
    auto *layout = new QVBoxLayout(this);
    // The label names the line count. The entry starts with the current line, which is selected
    // below so that typing replaces it.
    auto *label = new QLabel(texts::GoToLineLabel.arg(lineCount), this);
    m_entry = new QLineEdit(QString::number(currentLine), this);
    m_entry->setObjectName(QStringLiteral("line"));
    label->setBuddy(m_entry);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    // Wide enough for the longest message on one or two lines.
    m_message->setMinimumWidth(m_message->fontMetrics().horizontalAdvance(u'x') * 36);
    m_message->hide();
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(texts::GoToLineOk, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(texts::GoToLineCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(m_entry);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    // A fixed size lets the dialog grow when the message line appears and stops the user from
    // resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_entry->selectAll();
    m_entry->setFocus();
}

QString GoToLineDialog::message() const
{
    // Also checks the text, because the label reports itself as not visible while the dialog is
    // hidden. Before any refusal, the text is empty.
    return m_message->isVisible() || !m_message->text().isEmpty() ? m_message->text() : QString();
}

void GoToLineDialog::accept()
{
    // go runs on every OK. An empty answer closes the dialog as accepted; anything else keeps it
    // open with the reason shown.
    const QString refused = m_go(m_entry->text());
    if (refused.isEmpty()) {
        QDialog::accept();
        return;
    }
    m_message->setText(refused);
    m_message->show();
    m_entry->selectAll();
    m_entry->setFocus();
}

} // namespace qf
