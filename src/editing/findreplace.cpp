/*
 * Connects the Find and Replace window's requests to a TextSearch over the editor's field, and
 * keeps the 1-based start of the last match between commands. The window is created on first use
 * through the slot's factory, which wires its four request signals. Each command loads the window
 * and reads the find and replace boxes at the moment it runs. A position of 0 means nothing was
 * found; a failed search disables the replace buttons and shows a message.
 */
#include "editing/findreplace.h"

#include "editing/edittexts.h"
#include "textfield/textfield.h"

namespace qf {

FindReplace::FindReplace(EditorContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_search(context.field)
    , m_form([this] { return createForm(); })
{
}

FindReplaceWindow *FindReplace::createForm()
{
    // Parented to the editor window, so Qt destroys it along with the editor.
    auto *form = new FindReplaceWindow(&m_context.window);
    connect(form, &FindReplaceWindow::findRequested, this, &FindReplace::findbutton_Click);
    connect(form, &FindReplaceWindow::findNextRequested, this, &FindReplace::FindNextButton_Click);
    connect(form, &FindReplaceWindow::replaceRequested, this, &FindReplace::ReplaceButton_Click);
    connect(form, &FindReplaceWindow::replaceAllRequested, this, &FindReplace::ReplaceAllButton_Click);
    return form;
}

void FindReplace::EditFind_Click()
{
    m_form.show();
}

void FindReplace::findbutton_Click()
{
    FindReplaceWindow &form = m_form.load();
    form.showCloseCaption();
    // Find always starts at position 1, whatever the last match was.
    m_searchPosition = m_search.searchFrom(1, form.findText());
    if (m_searchPosition == 0) {
        notFound(form);
        return;
    }
    // The replace buttons are enabled only once a match has been found.
    form.setReplaceButtonsEnabled(true);
    selectMatch(form.findText());
}

void FindReplace::FindNextButton_Click()
{
    FindReplaceWindow &form = m_form.load();
    // Searches from one past the last match's start, so overlapping matches are found too. After a
    // failure the position is 0, so the search starts over at 1.
    searchOn(form, m_searchPosition + 1);
}

void FindReplace::ReplaceButton_Click()
{
    FindReplaceWindow &form = m_form.load();
    qsizetype from = m_searchPosition + 1;
    // Only the match itself is replaced, and the search resumes after the
    // text just written so that it never finds a match inside it.
    if (m_search.replaceSelection(form.findText(), form.replaceText()))
        from = m_context.field.SelStart() + 1;
    searchOn(form, from);
}

void FindReplace::ReplaceAllButton_Click()
{
    FindReplaceWindow &form = m_form.load();
    std::unique_ptr<ProgressSink> progress = m_context.beginLongWork();
    // The whole replacement is checked before any change. When it would be too long or too large
    // for memory, the text is left as it was.
    if (const auto oversized = m_search.oversizedReplaceAll(form.findText(), form.replaceText(), progress.get())) {
        progress.reset(); // no busy cursor over the message
        // A length over MaxLength is reported with both numbers; any other refusal is reported as
        // a shortage of memory.
        const QString reason = oversized->newLength > TextField::MaxLength
                                   ? texts::ReplaceAllTooLong.arg(oversized->newLength).arg(TextField::MaxLength)
                                   : texts::ReplaceAllNoMemory.arg(oversized->occurrences);
        m_context.showMessage(reason);
        return;
    }
    m_search.replaceAll(form.findText(), form.replaceText(), progress.get());
    progress.reset();
    form.setReplaceButtonsEnabled(false);
    // After Replace All, Find Next starts from position 1 again.
    m_searchPosition = 0;
    m_context.showMessage(texts::DoneReplacing);
}

void FindReplace::searchOn(FindReplaceWindow &form, qsizetype position)
{
    const QString find = form.findText();
    m_searchPosition = m_search.searchFrom(position, find);
    if (m_searchPosition == 0) {
        notFound(form);
        return;
    }
    selectMatch(find);
}

void FindReplace::notFound(FindReplaceWindow &form)
{
    form.setReplaceButtonsEnabled(false);
    m_context.showMessage(texts::StringNotFound);
}

void FindReplace::selectMatch(const QString &find)
{
    m_search.selectMatch(m_searchPosition, find);
    // The editor window is activated and the field focused so the selected match shows while the
    // tool window stays open.
    m_context.window.activateWindow();
    m_context.field.setFocus();
}

} // namespace qf
