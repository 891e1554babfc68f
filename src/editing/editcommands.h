#pragma once

#include "document/editorcontext.h"

#include <QObject>
#include <QStringList>

class QToolBar;

namespace qf {

// Commands on the selection, the clipboard and the text area's appearance.
class EditCommands : public QObject
{
    Q_OBJECT

public:
    explicit EditCommands(EditorContext context, QObject *parent = nullptr);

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
    // Opens the toolbar's customisation dialog (modal); designedLayout is
    // what Reset brings back (keys, empty strings for separators).
    void customtool_Click(QToolBar &toolbar, const QStringList &designedLayout);

private:
    void writeSelection(const QString &text);
    void convertSelection(QString (*convert)(QStringView));

    EditorContext m_context;
};

} // namespace qf
