#pragma once

#include "editor/editorcontext.h"

#include <QObject>

namespace qf {

// The Find and Replace window and the search commands.
class FindReplace : public QObject
{
    Q_OBJECT

public:
    explicit FindReplace(EditorContext context, QObject *parent = nullptr);

    void EditFind_Click();
    void FindNextButton_Click();
    void ReplaceButton_Click();
    void ReplaceAllButton_Click();

private:
    EditorContext m_context;
};

} // namespace qf
