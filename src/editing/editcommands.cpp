/*
 * Carries out the Edit, Process and Custom commands against the text field, clipboard and common
 * dialog that the context holds. Deleting and pasting go through writeSelection, so an edit that
 * changes nothing is skipped. Case conversion replaces the selection inside one edit group under a
 * progress sink and selects the converted text again. Font and colour changes apply only when the
 * dialog returns Ok.
 */
#include "editing/editcommands.h"

#include "editing/casemapping.h"
#include "editing/toolbarcustomizer.h"
#include "platform/clipboard.h"
#include "platform/commondialog.h"
#include "platform/services.h"
#include "textfield/textfield.h"

namespace qf {

EditCommands::EditCommands(EditorContext context, QToolBar &toolbar, QStringList designedToolbar,
                           QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_toolbar(toolbar)
    , m_designedToolbar(std::move(designedToolbar))
{
}

// Writing nothing over nothing is no edit: it must not mark the document
// changed or leave an empty undo step.
void EditCommands::writeSelection(const QString &text)
{
    TextField &field = m_context.field;
    if (text.isEmpty() && field.SelLength() == 0)
        return;
    field.setSelText(text);
}

void EditCommands::EditCopy_Click()
{
    m_context.services.clipboard.setText(m_context.field.SelText());
}

void EditCommands::EditCut_Click()
{
    // The selection reaches the clipboard before it is cleared. Cutting an empty selection hands
    // the clipboard an empty text and leaves the document untouched.
    m_context.services.clipboard.setText(m_context.field.SelText());
    writeSelection(QString());
}

void EditCommands::EditPaste_Click()
{
    // Pasting an empty clipboard with no selection is skipped by writeSelection.
    writeSelection(m_context.services.clipboard.text());
}

void EditCommands::EditDelete_Click()
{
    writeSelection(QString());
}

void EditCommands::EditSelect_Click()
{
    TextField &field = m_context.field;
    field.setSelStart(0);
    // Selects from 0 to the text's full length in UTF-16 units.
    field.setSelLength(field.Text().size());
}

void EditCommands::convertSelection(QString (*convert)(QStringView, ProgressSink *))
{
    TextField &field = m_context.field;
    const qsizetype start = field.SelStart();
    const qsizetype length = field.SelLength();
    // Nothing selected means nothing to convert, and no progress or edit group is started.
    if (length == 0)
        return;
    const std::unique_ptr<ProgressSink> progress = m_context.beginLongWork();
    field.beginEditGroup();
    // The conversion keeps the length, so start and length still cover the converted text, and
    // setting them again reselects it. The edit group spans both the replacement and the
    // reselection.
    field.setSelText(convert(field.SelText(), progress.get()));
    field.setSelStart(start);
    field.setSelLength(length);
    field.endEditGroup();
}

void EditCommands::ProcessUpper_Click()
{
    convertSelection(&upperCaseOf);
}

void EditCommands::ProcessLower_Click()
{
    convertSelection(&lowerCaseOf);
}

void EditCommands::CustomFont_Click()
{
    CommonDialog &dialog = m_context.services.commonDialog;
    // The font list offers both screen and printer fonts.
    dialog.Flags = DialogFlags::ScreenFonts | DialogFlags::PrinterFonts;
    if (dialog.ShowFont() != CommonDialog::Result::Ok)
        return;
    TextField &field = m_context.field;
    QFont font = field.font();
    // An empty face name keeps the face the text area has.
    if (!dialog.Font.name.isEmpty())
        font.setFamily(dialog.Font.name);
    // Bold and italic always come from the dialog. A size of 0 or less keeps the current size.
    font.setBold(dialog.Font.bold);
    font.setItalic(dialog.Font.italic);
    if (dialog.Font.size > 0)
        font.setPointSizeF(dialog.Font.size);
    field.setFont(font);
}

void EditCommands::CustomPage_Click()
{
    CommonDialog &dialog = m_context.services.commonDialog;
    if (dialog.ShowColor() == CommonDialog::Result::Ok)
        m_context.field.setBackColor(dialog.Color);
}

void EditCommands::CustomText_Click()
{
    CommonDialog &dialog = m_context.services.commonDialog;
    if (dialog.ShowColor() == CommonDialog::Result::Ok)
        m_context.field.setForeColor(dialog.Color);
}

void EditCommands::customtool_Click()
{
    // The dialog lives on the stack and exec runs it modally, so it is gone when this returns.
    ToolbarCustomizer dialog(m_toolbar, m_designedToolbar, &m_context.window);
    dialog.exec();
}

} // namespace qf
