#pragma once

#include "editor/editorcontext.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qf {

// The one document of the editor: its state, the save-changes prompts and the
// file commands.
class Document : public QObject
{
    Q_OBJECT

public:
    Document(EditorContext context, std::function<void()> endProgram, QObject *parent = nullptr);

    QString DocumentPath;
    QString DocumentName;
    int DocumentChanged = 0;

    // The editor window's load step.
    void load();

    void filenew_Click();
    void fileopen_Click();
    void FileSave_Click();
    void filesaveas_Click();
    void fileexit_Click();
    // The close step: true when the close must be refused.
    bool queryUnload();
    std::optional<int> ConfirmSaveChanges(const QString &mode);

private:
    EditorContext m_context;
    std::function<void()> m_endProgram;
};

} // namespace qf
