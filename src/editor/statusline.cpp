#include "editor/statusline.h"

#include "document/document.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QKeyEvent>

namespace qf {

namespace {

using codeview::StatusPiece;

codeview::TextEncoding statusEncoding(FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Utf8:
        return codeview::TextEncoding::Utf8;
    case FileEncoding::Windows1252:
        return codeview::TextEncoding::Windows1252;
    case FileEncoding::Utf16LE:
        return codeview::TextEncoding::Utf16LE;
    case FileEncoding::Utf16BE:
        return codeview::TextEncoding::Utf16BE;
    case FileEncoding::Utf32LE:
        return codeview::TextEncoding::Utf32LE;
    case FileEncoding::Utf32BE:
        break;
    }
    return codeview::TextEncoding::Utf32BE;
}

const QString kGap = QStringLiteral("    ");
const int kMargin = 4;

bool undoesOrRedoes(const QKeyEvent *key)
{
    const QKeyCombination combo = key->keyCombination();
    return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
        || combo == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)
        || combo == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
}

} // namespace

StatusLine::StatusLine(TextField &field, Document &document, QWidget *parent)
    : QLabel(parent)
    , m_field(field)
    , m_document(document)
{
    setObjectName(QStringLiteral("statusline"));
    setAccessibleDescription(QStringLiteral("Status line"));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
    connect(&field, &TextField::cursorPositionChanged, this, &StatusLine::schedule);
    connect(&field, &TextField::selectionChanged, this, &StatusLine::schedule);
    connect(&field, &TextField::contentChanged, this, &StatusLine::contentChanged);
    connect(&document, &Document::statusChanged, this, &StatusLine::schedule);
    connect(&document, &Document::kindChanged, this, &StatusLine::schedule);
    // Which input an edit came from tells whether it can have reached before
    // the caret (see contentChanged).
    qApp->installEventFilter(this);
    schedule();
}

StatusLine::~StatusLine()
{
    qApp->removeEventFilter(this);
}

void StatusLine::place(const QRect &strip)
{
    m_strip = strip;
    const bool room = strip.height() >= fontMetrics().height() && strip.width() > 2 * kMargin;
    if (room)
        setGeometry(strip.adjusted(kMargin, 0, -kMargin, 0));
    setVisible(room && !m_away);
}

void StatusLine::giveWay(bool away)
{
    m_away = away;
    place(m_strip);
}

void StatusLine::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &StatusLine::refresh, Qt::QueuedConnection);
}

// Typing, Backspace, Delete, Enter and input-method commits in the text
// area change nothing before the lowest selection start around them; any
// other edit (undo, a drop, a command such as Replace All) may change text
// anywhere.
void StatusLine::contentChanged()
{
    m_edited = true;
    if (!m_typing)
        m_editedAnywhere = true;
    schedule();
}

bool StatusLine::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Keys come faster than refreshes: the caret's end is told key by key.
        if (watched == &m_field)
            noteSelection(m_field.SelStart(), m_field.SelStart() + m_field.SelLength());
        m_typing = watched == &m_field && !undoesOrRedoes(static_cast<QKeyEvent *>(event));
        break;
    case QEvent::InputMethod:
        m_typing = watched == &m_field;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
        m_typing = false;
        return false;
    default:
        return false;
    }
    if (m_typing) {
        m_editFloor = std::min(m_editFloor, m_field.SelStart());
        // The refresh after this key ends what counts as its typing, so a
        // command run later without input of its own (from a screen
        // reader, say) is not taken for it.
        schedule();
    }
    return false;
}

// The text area tells the selection, not which end of it the caret is at:
// the end that moved is, and a new selection ends at the caret, as Select
// All and a double click leave it.
void StatusLine::noteSelection(qsizetype start, qsizetype end)
{
    if (start == end)
        m_caret = start;
    else if (start == m_selStart && end != m_selEnd)
        m_caret = end;
    else if (end == m_selEnd && start != m_selStart)
        m_caret = start;
    else if (start != m_selStart || end != m_selEnd || (m_caret != start && m_caret != end))
        m_caret = end;
    m_selStart = start;
    m_selEnd = end;
}

codeview::CaretPlace StatusLine::caretPlace()
{
    // Reading Text() right after typing writes the pending keystrokes into
    // the text (one move of the text after them); the place itself reads
    // only what lies between the last caret and this one.
    return m_locator.placeOf(m_field.Text(), m_caret);
}

void StatusLine::refresh()
{
    m_scheduled = false;
    const qsizetype start = m_field.SelStart();
    const qsizetype length = m_field.SelLength();
    const qsizetype end = start + length;
    if (m_edited)
        m_locator.textChangedFrom(m_editedAnywhere ? 0 : std::min(m_editFloor, start));
    m_edited = m_editedAnywhere = m_typing = false;
    m_editFloor = start;

    noteSelection(start, end);

    codeview::StatusInput input;
    input.caret = caretPlace();
    input.selectionLength = length;
    input.modified = m_document.DocumentChanged == -1;
    input.encoding = codeview::encodingName(statusEncoding(m_document.encoding()), m_field.Text());
    input.lineBreak = codeview::lineBreakName(m_document.lineBreakForSave());
    input.kind = m_document.kind();
    m_pieces = codeview::statusPieces(input);
    // A screen reader reads the label's text, as shown.
    showFitting();
    Q_EMIT refreshed();
}

void StatusLine::showFitting()
{
    const QFontMetrics metrics = fontMetrics();
    const auto fitting = codeview::fittingPieces(m_pieces, contentsRect().width(), metrics.horizontalAdvance(kGap),
                                                 [&metrics](const QString &text) { return metrics.horizontalAdvance(text); });
    QStringList shown;
    for (const StatusPiece &piece : fitting)
        shown.append(piece.text);
    setText(shown.join(kGap));
}

void StatusLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showFitting();
}

} // namespace qf
