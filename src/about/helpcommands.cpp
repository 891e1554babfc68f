#include "about/helpcommands.h"

namespace qf {

HelpCommands::HelpCommands(EditorContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

void HelpCommands::helpcontents_Click() {}
void HelpCommands::helptag_Click() {}
void HelpCommands::helpabout_Click() {}

} // namespace qf
