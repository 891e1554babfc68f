#pragma once

#include "document/editorcontext.h"
#include "pagecheck/checkrun.h"
#include "pagecheck/pagecheckwindow.h"
#include "platform/windowslot.h"

#include <QObject>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <tuple>
#include <vector>

class QAction;

namespace qf {

class Document;
class ProgressSink;

// Check Page in the text area's context menu: checks a copy of the text in
// the checker program, changing nothing, and lists the findings in a window
// of their own, which checks again after every save while it is open.
class PageCheckCommands : public QObject
{
    Q_OBJECT

public:
    PageCheckCommands(EditorContext context, Document &document, QObject *parent = nullptr);
    ~PageCheckCommands() override;

    void checkPage_Click();

    QAction &action() const { return *m_action; }
    PageCheckWindow *window() const { return m_window.get(); }
    CheckRun &run() { return m_run; }

    // Everything the snippets and the table generator write.
    static QStringList snippetTexts();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startCheck();
    void checked(const pagecheck::Result &result);
    void followEdit(qsizetype position, qsizetype removed, qsizetype inserted);
    void relabel();
    void stopCheck();
    void tick();
    void putCaretAt(qsizetype position);

    EditorContext m_context;
    Document &m_document;
    QAction *m_action = nullptr;
    WindowSlot<PageCheckWindow> m_window;
    CheckRun m_run;
    // The edits made since the running check took its copy of the text.
    std::vector<std::tuple<qsizetype, qsizetype, qsizetype>> m_editsSince;
    bool m_tooManyEdits = false;
    std::unique_ptr<ProgressSink> m_progress;
    bool m_inTick = false;
    bool m_closeAfterTick = false;
    QTimer m_ticks;
    QTimer m_relabel;
    // Where the user left the window in this run.
    QRect m_leftAt;
};

} // namespace qf
