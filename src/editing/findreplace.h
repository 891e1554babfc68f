#pragma once

#include "document/editorcontext.h"
#include "editing/findreplacewindow.h"
#include "editing/textsearch.h"
#include "platform/windowslot.h"

#include <QObject>

namespace qf {

// The Find and Replace commands, run from the window's buttons and menu and
// from the editor's Edit menu. They work with whatever the window's boxes
// hold; the Edit menu loads it hidden when it does not exist yet.
class FindReplace : public QObject
{
    Q_OBJECT

public:
    explicit FindReplace(EditorContext context, QObject *parent = nullptr);

    // Shows the window, loading it first if needed.
    void EditFind_Click();
    void findbutton_Click();
    void FindNextButton_Click();
    void ReplaceButton_Click();
    void ReplaceAllButton_Click();

    // The window while it is loaded, else null.
    FindReplaceWindow *form() const { return m_form.get(); }

    // The 1-based position in the text at which the last match found
    // begins; 0 at start, after a failed search and after Replace All. The
    // window and the Edit menu share it; it is not adjusted when the text
    // changes. Find Next and Replace search on from just after it.
    qsizetype searchPosition() const { return m_searchPosition; }
    void setSearchPosition(qsizetype position) { m_searchPosition = position; }

private:
    FindReplaceWindow *createForm();
    void searchOn(FindReplaceWindow &form, qsizetype position);
    void notFound(FindReplaceWindow &form);
    void selectMatch(const QString &find);

    EditorContext m_context;
    TextSearch m_search;
    WindowSlot<FindReplaceWindow> m_form;
    qsizetype m_searchPosition = 0;
};

} // namespace qf
