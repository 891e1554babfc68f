#include "editing/findreplace.h"

namespace qf {

FindReplace::FindReplace(EditorContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

void FindReplace::EditFind_Click() {}
void FindReplace::FindNextButton_Click() {}
void FindReplace::ReplaceButton_Click() {}
void FindReplace::ReplaceAllButton_Click() {}

} // namespace qf
