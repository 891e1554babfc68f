#pragma once

#include "editor/editorcontext.h"

#include <QObject>

namespace qf {

class Document;

// Preview in the preview window and in the web browser.
class PreviewCommands : public QObject
{
    Q_OBJECT

public:
    PreviewCommands(EditorContext context, Document &document, QObject *parent = nullptr);

    void filepreview_Click();
    void filepreviewexplorer_Click();

private:
    EditorContext m_context;
    Document &m_document;
};

} // namespace qf
