#include "snippets/snippetcommands.h"

namespace qf {

SnippetCommands::SnippetCommands(EditorContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

void SnippetCommands::tagsheader_Click() {}
void SnippetCommands::tagscomment_Click() {}
void SnippetCommands::tagsfont_Click() {}
void SnippetCommands::tagsimage_Click() {}
void SnippetCommands::tagstable_Click() {}
void SnippetCommands::tagssound_Click() {}
void SnippetCommands::javastatusbartext_Click() {}
void SnippetCommands::javapopup_Click() {}
void SnippetCommands::javalinkone_Click() {}
void SnippetCommands::javalinktwo_Click() {}
void SnippetCommands::batchecho_Click() {}
void SnippetCommands::batchchoice_Click() {}
void SnippetCommands::batchdosprompt_Click() {}

} // namespace qf
