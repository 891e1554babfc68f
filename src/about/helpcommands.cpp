/*
 * Carries out the Help menu's commands. Contents and Tag Help only report a missing help file in
 * an OK-only message box. About shows the window held by a WindowSlot, whose factory builds an
 * AboutWindow from the context's launcher, message boxes and main-window icon, parented to the
 * main window.
 */
#include "about/helpcommands.h"

#include "about/abouttexts.h"
#include "about/aboutwindow.h"
#include "document/apptexts.h"
#include "platform/messageboxes.h"
#include "platform/services.h"

namespace qf {

HelpCommands::HelpCommands(EditorContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_about([this] {
        return new AboutWindow(m_context.services.launcher, m_context.services.messages,
                               m_context.window.windowIcon(), &m_context.window);
    })
{
}

HelpCommands::~HelpCommands() = default;

void HelpCommands::helpcontents_Click()
{
    m_context.services.messages.msgBox(texts::about::ContentsMissing, MsgStyle::OkOnly, texts::AppTitle);
}

void HelpCommands::helptag_Click()
{
    m_context.services.messages.msgBox(texts::about::TagHelpMissing, MsgStyle::OkOnly, texts::AppTitle);
}

void HelpCommands::helpabout_Click()
{
    m_about.show();
}

} // namespace qf
