#pragma once

#include "document/editorcontext.h"
#include "editing/form2.h"
#include "editing/textsearch.h"
#include "platform/windowslot.h"

#include <QObject>

namespace qf {

// The Find and Replace commands, run from Form2's buttons and menu and from
// the editor's Edit menu. They work with whatever Form2's boxes hold; the
// Edit menu loads it hidden when it does not exist yet.
class FindReplace : public QObject
{
    Q_OBJECT

public:
    explicit FindReplace(EditorContext context, QObject *parent = nullptr);

    // Shows Form2, loading it first if needed.
    void EditFind_Click();
    void findbutton_Click();
    void FindNextButton_Click();
    void ReplaceButton_Click();
    void ReplaceAllButton_Click();

    // The window while it is loaded, else null.
    Form2 *form() const { return m_form.get(); }

private:
    Form2 *createForm();
    void searchOn(Form2 &form, qsizetype position);
    void notFound(Form2 &form);
    void selectMatch(const QString &find);

    EditorContext m_context;
    TextSearch m_search;
    WindowSlot<Form2> m_form;
};

} // namespace qf
