#include "editing/findreplace.h"

#include "document/apptexts.h"
#include "editing/edittexts.h"
#include "platform/messageboxes.h"
#include "platform/services.h"
#include "textfield/textfield.h"

namespace qf {

FindReplace::FindReplace(EditorContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_search(context.field)
    , m_form([this] { return createForm(); })
{
}

Form2 *FindReplace::createForm()
{
    auto *form = new Form2(&m_context.window);
    connect(form, &Form2::findRequested, this, &FindReplace::findbutton_Click);
    connect(form, &Form2::findNextRequested, this, &FindReplace::FindNextButton_Click);
    connect(form, &Form2::replaceRequested, this, &FindReplace::ReplaceButton_Click);
    connect(form, &Form2::replaceAllRequested, this, &FindReplace::ReplaceAllButton_Click);
    return form;
}

void FindReplace::EditFind_Click()
{
    m_form.show();
}

void FindReplace::findbutton_Click()
{
    Form2 &form = m_form.load();
    form.showCloseCaption();
    SearchPosition = 0;
    if (m_search.searchFrom(SearchPosition + 1, form.findText()) == 0) {
        notFound(form);
        return;
    }
    form.setReplaceButtonsEnabled(true);
    selectMatch(form.findText());
}

void FindReplace::FindNextButton_Click()
{
    Form2 &form = m_form.load();
    searchOn(form, SearchPosition + 1);
}

void FindReplace::ReplaceButton_Click()
{
    Form2 &form = m_form.load();
    qsizetype from = SearchPosition + 1;
    // Only the match itself is replaced, and the search resumes after the
    // text just written so that it never finds a match inside it.
    if (m_search.replaceSelection(form.findText(), form.replaceText()))
        from = m_context.field.SelStart() + 1;
    searchOn(form, from);
}

void FindReplace::ReplaceAllButton_Click()
{
    Form2 &form = m_form.load();
    if (const auto oversized = m_search.oversizedReplaceAll(form.findText(), form.replaceText())) {
        const QString reason = oversized->newLength > TextField::MaxLength
                                   ? texts::ReplaceAllTooLong.arg(oversized->newLength).arg(TextField::MaxLength)
                                   : texts::ReplaceAllNoMemory.arg(oversized->occurrences);
        m_context.services.messages.msgBox(reason, MsgStyle::OkOnly, texts::AppTitle);
        return;
    }
    m_search.replaceAll(form.findText(), form.replaceText());
    form.setReplaceButtonsEnabled(false);
    SearchPosition = 0;
    m_context.services.messages.msgBox(texts::DoneReplacing, MsgStyle::OkOnly, texts::AppTitle);
}

void FindReplace::searchOn(Form2 &form, qsizetype position)
{
    const QString find = form.findText();
    if (m_search.searchFrom(position, find) == 0) {
        notFound(form);
        return;
    }
    selectMatch(find);
}

void FindReplace::notFound(Form2 &form)
{
    form.setReplaceButtonsEnabled(false);
    m_context.services.messages.msgBox(texts::StringNotFound, MsgStyle::OkOnly, texts::AppTitle);
}

void FindReplace::selectMatch(const QString &find)
{
    m_search.selectMatch(find);
    m_context.window.activateWindow();
    m_context.field.setFocus();
}

} // namespace qf
