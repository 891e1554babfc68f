#pragma once

#include "document/editorcontext.h"
#include "platform/windowslot.h"
#include "snippets/snippettexts.h"

#include <QObject>

namespace qf {

class TableProp;

// The Tags, JavaScript and Batch commands. Each snippet, however many pieces
// it is made of, goes into the text area as one edit and one undo step.
class SnippetCommands : public QObject
{
    Q_OBJECT

public:
    explicit SnippetCommands(EditorContext context, QObject *parent = nullptr);
    ~SnippetCommands() override;

    void tagsheader_Click();
    void tagscomment_Click();
    void tagsfont_Click();
    void tagsimage_Click();
    void tagstable_Click();
    void tagssound_Click();
    void javastatusbartext_Click();
    void javapopup_Click();
    void javalinkone_Click();
    void javalinktwo_Click();
    void batchecho_Click();
    void batchchoice_Click();
    void batchdosprompt_Click();

private:
    void maketable_Click();
    void insert(Snippet snippet);
    void insertText(const QString &crlfText);
    void startProgram(const QString &commandLine);

    EditorContext m_context;
    WindowSlot<TableProp> m_tableprop;
};

} // namespace qf
