#include "preview/previewcommands.h"

namespace qf {

PreviewCommands::PreviewCommands(EditorContext context, Document &document, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_document(document)
{
}

void PreviewCommands::filepreview_Click() {}
void PreviewCommands::filepreviewexplorer_Click() {}

} // namespace qf
