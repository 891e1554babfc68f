#pragma once

#include "document/editorcontext.h"
#include "platform/progress.h"

#include <QObject>
#include <QStringList>

class QToolBar;

namespace qf {

// Commands on the selection, the clipboard and the text area's appearance.
class EditCommands : public QObject
{
    Q_OBJECT

public:
    // designedToolbar is what the customisation dialog's Reset brings back
    // (keys, empty strings for separators).
    EditCommands(EditorContext context, QToolBar &toolbar, QStringList designedToolbar,
                 QObject *parent = nullptr);

    void EditCopy_Click();
    void EditCut_Click();
    void EditPaste_Click();
    void EditDelete_Click();
    void EditSelect_Click();
    void ProcessUpper_Click();
    void ProcessLower_Click();
    void CustomFont_Click();
    void CustomPage_Click();
    void CustomText_Click();
    // Opens the toolbar's customisation dialog (modal).
    void customtool_Click();

private:
    void writeSelection(const QString &text);
    void convertSelection(QString (*convert)(QStringView, ProgressSink *));

    EditorContext m_context;
    QToolBar &m_toolbar;
    const QStringList m_designedToolbar;
};

} // namespace qf
