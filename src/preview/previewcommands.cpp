/*
 * Ties the preview commands to one document. Each command first passes the save-changes guard,
 * then either shows the Preview window or starts an outside program on the document's file. The
 * window is built by the slot's factory on first show, parented to the editor window and given its
 * icon. After that, each save of the document reloads the window's page, or points it at the new
 * name, but only while the window is visible.
 */
#include "preview/previewcommands.h"

#include "document/document.h"
#include "platform/browsercontrol.h"
#include "platform/services.h"
#include "preview/previewtexts.h"

namespace qf {

PreviewCommands::PreviewCommands(EditorContext context, Document &document, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_document(document)
    , m_preview([this] {
        return new PreviewWindow(m_context.services.browsers, m_document.DocumentName,
                                 m_context.window.windowIcon(), &m_context.window);
    })
{
    connect(&m_document, &Document::saved, this, &PreviewCommands::followSave);
}

PreviewCommands::~PreviewCommands() = default;

void PreviewCommands::followSave()
{
    // A hidden window keeps the page it had until it is shown again.
    PreviewWindow *window = m_preview.get();
    if (!window || !window->isVisible())
        return;
    // Saved under another name, the document is now that file.
    if (window->documentName() == m_document.DocumentName)
        window->browser().Refresh();
    else
        window->showDocument(m_document.DocumentName);
}

bool PreviewCommands::guardLetsThrough()
{
    // The "nonew" argument is handed to the document's guard as it is. A result with no value lets
    // the preview go on, and so does 0; any other answer stops the command.
    const std::optional<int> result = m_document.ConfirmSaveChanges(QStringLiteral("nonew"));
    return !result || *result == 0;
}

void PreviewCommands::filepreview_Click()
{
    if (!guardLetsThrough())
        return;
    m_preview.show();
}

void PreviewCommands::filepreviewexplorer_Click()
{
    if (!guardLetsThrough())
        return;
    m_context.startProgram(texts::preview::ExplorerCommand + m_document.DocumentName);
}

} // namespace qf
