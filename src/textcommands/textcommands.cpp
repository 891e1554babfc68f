/*
 * Builds the text area's context-menu commands and wires them to the field and the window. The
 * event filter records where a mouse right click landed, and prepareMenu then uses that place, or
 * the caret, to decide whether Close Tag and Open stay in the menu and what they say. closingTag
 * and linkedFileAt both ask the one TagWalk, whose checkpoints past each shown edit are dropped,
 * so asking again rereads little text. Go to Line keeps at most one window-modal dialog, whose
 * typed text goTo turns into a caret move through linetarget.
 */
#include "textcommands/textcommands.h"

#include "document/document.h"
#include "textcommands/gotolinedialog.h"
#include "textcommands/linetarget.h"
#include "textcommands/linkedpage.h"
#include "textcommands/textcommandtexts.h"
#include "textfield/textfield.h"
#include "textview/textsource.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

namespace qf {

namespace {

// A value longer than this is no link to offer.
constexpr qsizetype kLongestLink = 4096;
// Menu entries show at most this much of a name.
constexpr qsizetype kShownName = 60;

// A longer name keeps its first 30 and last 29 characters around an ellipsis, 60 in all; each & is
// doubled so the menu shows it instead of taking it as a shortcut marker.
QString menuText(QString text)
{
    if (text.size() > kShownName)
        text = text.first(kShownName / 2) + QChar(0x2026) + text.last(kShownName / 2 - 1);
    return text.replace(u'&', QLatin1String("&&"));
}

} // namespace

TextCommands::TextCommands(EditorContext context, Document &document, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_document(document)
{
    TextField &field = m_context.field;
    // Every action is parented to this object; only one with keys goes on the window, so Open,
    // which has none, is reached only through the menu.
    const auto action = [this](const char *name, const QString &text, const QKeySequence &keys) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        // On the window, so the key works wherever the focus is in it.
        if (!keys.isEmpty())
            m_context.window.addAction(a);
        return a;
    };
    m_separator = new QAction(this);
    m_separator->setSeparator(true);
    m_goToLine = action("gotoline", texts::GoToLineItem, QKeySequence(Qt::CTRL | Qt::Key_G));
    // The name is left blank here; prepareMenu writes the open element's name in each time the
    // menu shows.
    m_closeTag = action("closetag", texts::CloseTagItem.arg(QString()),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    m_openLinked = action("openlinked", texts::OpenLinkedItem.arg(QString()), {});
    connect(m_goToLine, &QAction::triggered, this, &TextCommands::goToLine);
    connect(m_closeTag, &QAction::triggered, this, &TextCommands::closeTag);
    connect(m_openLinked, &QAction::triggered, this, &TextCommands::openLinked);
    for (QAction *a : {m_separator, m_goToLine, m_closeTag, m_openLinked})
        field.addContextMenuAction(a);

    connect(&field, &TextView::contextMenuAboutToShow, this, &TextCommands::prepareMenu);
    // Only the checkpoints past an edit go: nothing is read while typing.
    connect(&field, &TextView::changeShown, this,
            [this](qsizetype position, qsizetype, qsizetype) { m_walk.textChangedFrom(position); });
    // The context-menu event reaches the viewport, so its position is in the coordinates
    // positionAt takes.
    field.viewport()->installEventFilter(this);
}

TextCommands::~TextCommands()
{
    // The dialog's parent is the window, not this object, so it is deleted here; the QPointer is
    // null once the dialog has closed and deleted itself.
    if (m_dialog)
        delete m_dialog.data();
}

bool TextCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_context.field.viewport() && event->type() == QEvent::ContextMenu) {
        const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        // A menu opened from the keyboard stores -1, so prepareMenu falls back to the caret.
        m_clickedAt = menuEvent->reason() == QContextMenuEvent::Mouse
                        ? m_context.field.positionAt(menuEvent->pos())
                        : -1;
    }
    // The event is never consumed, so the field still shows its menu.
    return QObject::eventFilter(watched, event);
}

void TextCommands::prepareMenu(QMenu *menu)
{
    // Resetting to -1 keeps a click from being applied to a later menu opened by key.
    const qsizetype clickedAt = std::exchange(m_clickedAt, -1);
    const QString closing = closingTag();
    if (closing.isEmpty())
        menu->removeAction(m_closeTag);
    else
        m_closeTag->setText(texts::CloseTagItem.arg(menuText(closing.sliced(2, closing.size() - 3))));

    QString shown;
    m_linkedFile.clear();
    // A link under the mouse wins; only when there is none is the caret's tried. The path is kept
    // for openLinked.
    if (clickedAt >= 0)
        m_linkedFile = linkedFileAt(clickedAt, &shown);
    if (m_linkedFile.isEmpty())
        m_linkedFile = linkedFileAt(m_context.field.caretPosition(), &shown);
    if (m_linkedFile.isEmpty())
        menu->removeAction(m_openLinked);
    else
        m_openLinked->setText(texts::OpenLinkedItem.arg(menuText(shown)));
}

void TextCommands::goToLine()
{
    // A second Ctrl+G brings the open dialog forward instead of opening another.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    const TextSource *source = m_context.field.source();
    if (!source)
        return;
    // lineAt counts from 0; the dialog shows lines from 1.
    const qsizetype current = source->lineAt(m_context.field.caretPosition()) + 1;
    // goTo returns an empty string after moving the caret and the error message otherwise.
    m_dialog = new GoToLineDialog(source->lineCount(), current,
                                  [this](const QString &typed) { return goTo(typed); }, &m_context.window);
    // Deleting on close nulls m_dialog, so the next Go to Line builds a new dialog.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setWindowModality(Qt::WindowModal);
    // Not every window manager hands the focus back to the window a dialog
    // came from; the caret is where the user goes on.
    connect(m_dialog, &QDialog::finished, this, [this] {
        m_context.window.activateWindow();
        m_context.field.setFocus();
    });
    m_dialog->open();
}

QString TextCommands::goTo(const QString &typed)
{
    TextField &field = m_context.field;
    const TextSource *source = field.source();
    if (!source)
        return {};
    const linetarget::Parsed parsed = linetarget::parse(typed, source->lineCount());
    if (!parsed.target)
        return parsed.error;
    const qsizetype line = parsed.target->line - 1;
    const qsizetype start = source->lineStart(line);
    qsizetype offset = 0;
    if (parsed.target->column) {
        // Only that line's text is passed, so the column is found within it.
        const QStringView text = QStringView(field.Text()).sliced(start, source->lineLength(line));
        const linetarget::Offset found = linetarget::offsetOfColumn(text, parsed.target->line, *parsed.target->column);
        if (!found.error.isEmpty())
            return found.error;
        offset = found.offset;
    }
    // Moving the caret scrolls it into view.
    field.setCaretPosition(start + offset);
    return {};
}

QString TextCommands::closingTag()
{
    TextField &field = m_context.field;
    if (!field.source())
        return {};
    // For kinds other than pages and markup the walk leaves everything empty, so no closing tag is
    // offered.
    m_walk.setKind(field.documentKind());
    TagWalk::Place place = m_walk.placeAt(field.Text(), *field.source(), field.caretPosition());
    // Inside a tag or a comment a closing tag would break what is there.
    if (place.tag || place.inComment || place.open.empty())
        return {};
    // open runs outermost first, so its last element is the innermost; the name keeps its start
    // tag's spelling, so <DIV> gives </DIV>.
    return QStringLiteral("</%1>").arg(place.open.back().name);
}

void TextCommands::closeTag()
{
    const QString closing = closingTag();
    if (closing.isEmpty())
        return;
    TextField &field = m_context.field;
    // At the caret, leaving a selection's text alone.
    field.setCaretPosition(field.caretPosition());
    field.insertPlainText(closing);
}

QString TextCommands::linkedFileAt(qsizetype position, QString *shown)
{
    TextField &field = m_context.field;
    // Relative links are resolved against the document's path, so a document without one offers
    // none.
    if (!field.source() || m_document.DocumentPath.isEmpty())
        return {};
    m_walk.setKind(field.documentKind());
    const QString &text = field.Text();
    // Clamping keeps the indexing below and placeAt within the text.
    position = std::clamp<qsizetype>(position, 0, text.size());
    const TagWalk::Place place = m_walk.placeAt(text, *field.source(), position);
    // Only a start tag counts, and only while its last attribute is one the walk keeps (href,
    // src); for others attribute is empty.
    if (!place.tag || place.tag->endTag || !linkedpage::linksFile(place.tag->name, place.tag->attribute))
        return {};
    qsizetype valueStart = place.tag->valueStart;
    // The place is past the attribute's name but no value has started, as right after "href=" or
    // "href= "; the walk back must meet =, then valueStart skips spaces forward to the value.
    if (valueStart < 0) {
        // Right before the value: after its = and any spaces.
        qsizetype before = position - 1;
        while (before >= 0 && text[before].isSpace())
            --before;
        if (before < 0 || text[before] != u'=')
            return {};
        valueStart = position;
        while (valueStart < text.size() && text[valueStart].isSpace())
            ++valueStart;
    }
    if (valueStart >= text.size())
        return {};
    const QChar quote = text[valueStart];
    qsizetype valueEnd = -1;
    qsizetype rangeEnd = -1;
    qsizetype from = valueStart;
    // A quoted value's range includes its closing quote, so a caret just after it still counts; an
    // unclosed quote yields nothing.
    if (quote == u'"' || quote == u'\'') {
        from = valueStart + 1;
        valueEnd = text.indexOf(quote, from);
        if (valueEnd < 0)
            return {};
        rangeEnd = valueEnd + 1;
    } else {
        // The scan stops at a space or >, or one character past kLongestLink, so an overlong value
        // is rejected below without reading further.
        valueEnd = valueStart;
        while (valueEnd < text.size() && valueEnd - valueStart <= kLongestLink && !text[valueEnd].isSpace()
               && text[valueEnd] != u'>')
            ++valueEnd;
        rangeEnd = valueEnd;
    }
    // For "a.css" with its quote at 10, from is 11, valueEnd 16 and rangeEnd 17, so positions 10
    // through 17 count.
    if (valueEnd - from > kLongestLink || position < valueStart || position > rangeEnd)
        return {};
    const QStringView value = QStringView(text).sliced(from, valueEnd - from);
    const QString path = linkedpage::resolve(value, m_document.DocumentPath);
    // The shown name is set only when a path was resolved.
    if (!path.isEmpty() && shown)
        *shown = linkedpage::shownName(value);
    return path;
}

void TextCommands::openLinked()
{
    // Taking the path out clears it, so a later trigger opens nothing until prepareMenu finds a
    // link again.
    const QString path = std::exchange(m_linkedFile, QString());
    if (path.isEmpty())
        return;
    // As File > Open reads the file: the save-changes prompt first, the
    // same message for a file that is not there.
    m_document.openDropped({path});
}

} // namespace qf
