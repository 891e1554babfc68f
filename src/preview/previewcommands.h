#pragma once

#include "document/editorcontext.h"
#include "platform/windowslot.h"
#include "preview/previewwindow.h"

#include <QObject>

namespace qf {

class Document;

// Preview in the preview window and in the web browser.
class PreviewCommands : public QObject
{
    Q_OBJECT

public:
    PreviewCommands(EditorContext context, Document &document, QObject *parent = nullptr);
    ~PreviewCommands() override;

    void filepreview_Click();
    void filepreviewexplorer_Click();

    // The Preview window while it exists.
    PreviewWindow *previewWindow() const { return m_preview.get(); }

private:
    // The shown Preview window reloads its page after each save.
    void followSave();
    // The save-changes guard: true when the preview may go on.
    bool guardLetsThrough();

    EditorContext m_context;
    Document &m_document;
    WindowSlot<PreviewWindow> m_preview;
};

} // namespace qf
