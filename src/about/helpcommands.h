#pragma once

#include "about/aboutwindow.h"
#include "document/editorcontext.h"
#include "platform/windowslot.h"

#include <QObject>

namespace qf {

// The Help menu's commands and the About window.
class HelpCommands : public QObject
{
    Q_OBJECT

public:
    explicit HelpCommands(EditorContext context, QObject *parent = nullptr);
    ~HelpCommands() override;

    void helpcontents_Click();
    void helptag_Click();
    void helpabout_Click();

    // The About window while it exists.
    AboutWindow *aboutWindow() const { return m_about.get(); }

private:
    EditorContext m_context;
    WindowSlot<AboutWindow> m_about;
};

} // namespace qf
