#pragma once

#include "document/editorcontext.h"
#include "pagecheck/pagecheckwindow.h"
#include "platform/windowslot.h"

#include <QObject>
#include <QStringList>

class QAction;

namespace qf {

// Check Page in the text area's context menu: checks the text as it stands,
// changing nothing, and lists the findings in a window of their own.
class PageCheckCommands : public QObject
{
    Q_OBJECT

public:
    explicit PageCheckCommands(EditorContext context, QObject *parent = nullptr);
    ~PageCheckCommands() override;

    void checkPage_Click();

    QAction &action() const { return *m_action; }
    PageCheckWindow *window() const { return m_window.get(); }

    // Everything the snippets and the table generator write.
    static QStringList snippetTexts();

private:
    void putCaretAt(qsizetype position);

    EditorContext m_context;
    QAction *m_action = nullptr;
    WindowSlot<PageCheckWindow> m_window;
};

} // namespace qf
