#include "editor/document.h"

#include "editor/apptexts.h"
#include "platform/textfield.h"

namespace qf {

Document::Document(EditorContext context, std::function<void()> endProgram, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_endProgram(std::move(endProgram))
{
    connect(&m_context.field, &TextField::contentChanged, this, [this] { DocumentChanged = -1; });
}

void Document::load()
{
    DocumentName = texts::NewDocumentName;
}

void Document::filenew_Click() {}
void Document::fileopen_Click() {}
void Document::FileSave_Click() {}
void Document::filesaveas_Click() {}

void Document::fileexit_Click()
{
    m_endProgram();
}

bool Document::queryUnload()
{
    return false;
}

std::optional<int> Document::ConfirmSaveChanges(const QString &mode)
{
    Q_UNUSED(mode)
    return std::nullopt;
}

} // namespace qf
