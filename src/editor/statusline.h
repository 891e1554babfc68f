#pragma once

#include "codeview/statustext.h"
#include "editor/caretlocator.h"

#include <QLabel>

namespace qf {

class Document;
class TextField;

// The status line in the toolbar's free right-hand end: the caret's place,
// the selection, Modified, the encoding and line breaks the next save
// writes, and the document kind. What it shows, and what fits, the widget-free
// status text decides; it only gathers the input, once per pass of the
// event loop however many changes came in it.
class StatusLine : public QLabel
{
    Q_OBJECT

public:
    StatusLine(TextField &field, Document &document, QWidget *parent);
    ~StatusLine() override;

    // Takes the given area (in the parent's coordinates): shows what fits
    // in it, or nothing when not even a line of text does.
    void place(const QRect &area);
    // Long work shows its progress in the area meanwhile.
    void giveWay(bool away);

    // The caret's place in the text area now; the one place that knows how
    // it is found.
    codeview::CaretPlace caretPlace();
    // Every piece, shown or not, as last gathered.
    const QList<codeview::StatusPiece> &pieces() const { return m_pieces; }

Q_SIGNALS:
    // After each refresh: what it shows is up to date.
    void refreshed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void schedule();
    void refresh();
    void showFitting();

    TextField &m_field;
    Document &m_document;
    CaretLocator m_locator;
    QList<codeview::StatusPiece> m_pieces;
    QRect m_area;
    bool m_away = false;
    bool m_scheduled = false;
};

} // namespace qf
