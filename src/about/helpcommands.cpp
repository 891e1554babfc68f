#include "about/helpcommands.h"

#include "about/abouttexts.h"
#include "about/aboutwindow.h"

namespace qf {

HelpCommands::HelpCommands(EditorContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_about([this] {
        return new AboutWindow(m_context, m_context.window.windowIcon(), &m_context.window);
    })
{
}

HelpCommands::~HelpCommands() = default;

void HelpCommands::helpcontents_Click()
{
    m_context.showMessage(texts::about::ContentsMissing);
}

void HelpCommands::helptag_Click()
{
    m_context.showMessage(texts::about::TagHelpMissing);
}

void HelpCommands::helpabout_Click()
{
    m_about.show();
}

} // namespace qf
