#pragma once

#include "editor/editorcontext.h"

#include <QObject>

namespace qf {

// The Tags, JavaScript and Batch commands.
class SnippetCommands : public QObject
{
    Q_OBJECT

public:
    explicit SnippetCommands(EditorContext context, QObject *parent = nullptr);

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
    EditorContext m_context;
};

} // namespace qf
