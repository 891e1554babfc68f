#pragma once

#include "document/editorcontext.h"
#include "textcommands/gotolinedialog.h"
#include "textcommands/tagwalk.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace qf {

class Document;

// The text area's own commands in its context menu: Go to Line (Ctrl+G),
// Close <p> (Ctrl+Shift+Space) for the innermost element left open before
// the caret, and Open <name> for the page, style sheet or script a relative
// link under the mouse or the caret names, opened as File > Open opens a
// file.
class TextCommands : public QObject
{
    Q_OBJECT

public:
    TextCommands(EditorContext context, Document &document, QObject *parent = nullptr);
    ~TextCommands() override;

    void goToLine();
    void closeTag();
    void openLinked();

    // The open Go to Line dialog; null when none is.
    GoToLineDialog *goToLineDialog() const { return m_dialog; }
    TagWalk &tagWalk() { return m_walk; }

    // What Close Tag would write at the caret; empty when nothing is open.
    QString closingTag();
    // The file a link at position names; empty when none.
    QString linkedFileAt(qsizetype position, QString *shown = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepareMenu(QMenu *menu);
    QString goTo(const QString &typed);
    const TagWalk::Element *innermostOpen(TagWalk::Place &place);

    EditorContext m_context;
    Document &m_document;
    QAction *m_separator = nullptr;
    QAction *m_goToLine = nullptr;
    QAction *m_closeTag = nullptr;
    QAction *m_openLinked = nullptr;
    QPointer<GoToLineDialog> m_dialog;
    TagWalk m_walk;
    // Where the right click that opens the menu was; -1 for the menu key.
    qsizetype m_clickedAt = -1;
    QString m_linkedFile;
};

} // namespace qf
