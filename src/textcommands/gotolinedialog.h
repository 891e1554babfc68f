#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

namespace qf {

// The Go to Line dialog: the line (or line:column) box with the valid range
// above it, and a line that tells what was wrong with the last try. OK asks
// go() to take the typed text; the dialog closes only when it did.
class GoToLineDialog : public QDialog
{
    Q_OBJECT

public:
    // Takes the typed text: empty when it went there, otherwise why not.
    using Go = std::function<QString(const QString &typed)>;

    GoToLineDialog(qsizetype lineCount, qsizetype currentLine, Go go, QWidget *parent = nullptr);

    QLineEdit &entry() const { return *m_entry; }
    // The message of the last refused try; empty before one.
    QString message() const;

    void accept() override;

private:
    Go m_go;
    QLineEdit *m_entry = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace qf
