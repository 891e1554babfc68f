#include "editing/editcommands.h"

namespace qf {

EditCommands::EditCommands(EditorContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

void EditCommands::EditCopy_Click() {}
void EditCommands::EditCut_Click() {}
void EditCommands::EditPaste_Click() {}
void EditCommands::EditDelete_Click() {}
void EditCommands::EditSelect_Click() {}
void EditCommands::ProcessUpper_Click() {}
void EditCommands::ProcessLower_Click() {}
void EditCommands::CustomFont_Click() {}
void EditCommands::CustomPage_Click() {}
void EditCommands::CustomText_Click() {}
void EditCommands::customtool_Click(QToolBar &) {}

} // namespace qf
