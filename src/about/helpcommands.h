#pragma once

#include "editor/editorcontext.h"

#include <QObject>

namespace qf {

// The Help menu's commands and the About window.
class HelpCommands : public QObject
{
    Q_OBJECT

public:
    explicit HelpCommands(EditorContext context, QObject *parent = nullptr);

    void helpcontents_Click();
    void helptag_Click();
    void helpabout_Click();

private:
    EditorContext m_context;
};

} // namespace qf
