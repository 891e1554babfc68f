/*
 * Carries out the snippet menu commands on the editor's text field. Most handlers insert a fixed
 * snippet in place of the selection, a few start outside programs, and the table command shows the
 * new-table dialog. The slot creates the dialog on first use and wires its OK click back to
 * maketable_Click. That handler reads the entries, then either reports a problem and refocuses the
 * box concerned, or inserts the generated table and hides the dialog.
 */
#include "snippets/snippetcommands.h"

#include "quillforge_config.h"
#include "snippets/newtabledialog.h"
#include "snippets/tablegenerator.h"
#include "textfield/textfield.h"

#include <QGuiApplication>

#include <algorithm>

namespace qf {

namespace {

// Above this many cells a wait cursor is shown while the table is built. A 200 by 100 table is
// exactly 20000 cells and shows none; 201 by 100 shows it.
constexpr qint64 LargeTableCells = 20'000;

} // namespace

SnippetCommands::SnippetCommands(EditorContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_newTableDialog([this] {
        auto *dialog = new NewTableDialog(&m_context.window);
        connect(dialog, &NewTableDialog::maketableClicked, this, &SnippetCommands::maketable_Click);
        return dialog;
    })
{
}

SnippetCommands::~SnippetCommands() = default;

void SnippetCommands::tagsheader_Click() { insert(Snippet::Header); }
void SnippetCommands::tagscomment_Click() { insert(Snippet::Comment); }
void SnippetCommands::tagsfont_Click() { insert(Snippet::Font); }
void SnippetCommands::tagsimage_Click() { insert(Snippet::Image); }
void SnippetCommands::tagssound_Click() { insert(Snippet::Sound); }
void SnippetCommands::javastatusbartext_Click() { insert(Snippet::StatusBarScroller); }
void SnippetCommands::javapopup_Click() { insert(Snippet::PopUpWindow); }
void SnippetCommands::batchecho_Click() { insert(Snippet::Echo); }
void SnippetCommands::batchchoice_Click() { insert(Snippet::Choice); }

void SnippetCommands::tagstable_Click()
{
    m_newTableDialog.show();
}

void SnippetCommands::maketable_Click()
{
    NewTableDialog *dialog = m_newTableDialog.get();
    // The dialog exists only once tagstable_Click has shown it, so a call without one does
    // nothing.
    if (!dialog)
        return;
    const auto reading = tablegenerator::readEntries(dialog->entries());
    if (const auto *problem = std::get_if<tablegenerator::Problem>(&reading)) {
        m_context.showMessage(problem->message);
        if (problem->box)
            dialog->focusEntry(*problem->box);
        return;
    }
    const auto &layout = std::get<tablegenerator::Layout>(reading);
    // The largest tables take seconds to build and show.
    const bool large =
        qint64(std::max(layout.rows, 0)) * std::max(layout.columns, 0) > LargeTableCells;
    if (large)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    insertText(tablegenerator::tableText(layout));
    // The cursor is restored only when it was set, so each override set is paired with one
    // restore.
    if (large)
        QGuiApplication::restoreOverrideCursor();
    // The dialog is hidden, not destroyed, so its entries remain for the next table.
    dialog->hide();
}

void SnippetCommands::javalinkone_Click()
{
    m_context.startProgram(snippettexts::BrowserCommand + QStringLiteral(QUILL_JS_SITE1_URL));
}

void SnippetCommands::javalinktwo_Click()
{
    m_context.startProgram(snippettexts::BrowserCommand + QStringLiteral(QUILL_JS_SITE2_URL));
}

void SnippetCommands::batchdosprompt_Click()
{
    m_context.startProgram(snippettexts::PromptCommand);
}

void SnippetCommands::insert(Snippet snippet)
{
    insertText(snippettexts::text(snippet));
}

void SnippetCommands::insertText(const QString &crlfText)
{
    TextField &field = m_context.field;
    field.setSelText(field.toDocumentBreaks(crlfText));
}

} // namespace qf
