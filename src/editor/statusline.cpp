/*
 * Builds the status text for the text area and its document and shows as much of it as fits. The
 * constructor connects the field's caret, selection and content signals and the document's status
 * and kind signals to schedule(), which queues at most one refresh() at a time. refresh() gathers
 * the caret place, selection length, modified flag, encoding, line break and kind, turns them into
 * pieces, and showFitting() sets the pieces that fit the current width, again on each resize.
 * place() and giveWay() share m_area and m_away to decide whether the label is visible.
 */
#include "editor/statusline.h"

#include "document/document.h"
#include "textfield/textfield.h"


namespace qf {

namespace {

using codeview::StatusPiece;

// Both UTF-8 forms map to Utf8, because refresh() passes the mark separately; Utf32BE leaves the
// switch and takes the final return.
codeview::TextEncoding statusEncoding(FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Utf8:
    case FileEncoding::Utf8WithMark:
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
    connect(&field, &TextField::contentChanged, this, &StatusLine::schedule);
    connect(&field, &TextField::changeShown, this, [this](qsizetype position) {
        m_locator.textChangedFrom(position);
    });
    connect(&document, &Document::statusChanged, this, &StatusLine::schedule);
    connect(&document, &Document::kindChanged, this, &StatusLine::schedule);
    // Scheduled once here so the label is filled on the first pass of the event loop, before any
    // change arrives.
    schedule();
}

StatusLine::~StatusLine() = default;

void StatusLine::place(const QRect &area)
{
    m_area = area;
    // Room needs one font line of height and more width than the two 4-pixel margins: a width of 8
    // gives no room, 9 leaves 1 pixel of text.
    const bool room = area.height() >= fontMetrics().height() && area.width() > 2 * kMargin;
    if (room) {
        setGeometry(area.adjusted(kMargin, 0, -kMargin, 0));
        raise();
    }
    // Without room the old geometry is kept and the label is only hidden.
    setVisible(room && !m_away);
}

void StatusLine::giveWay(bool away)
{
    m_away = away;
    // Re-placing with the stored area recomputes visibility from both the room and the new m_away.
    place(m_area);
}

void StatusLine::schedule()
{
    // m_scheduled stays true until refresh() runs, so any number of signals in one pass queue a
    // single call.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &StatusLine::refresh, Qt::QueuedConnection);
}

codeview::CaretPlace StatusLine::caretPlace()
{
    return m_locator.placeOf(*m_field.source(), m_field.caretPosition());
}

void StatusLine::refresh()
{
    // Cleared first, so changes signalled while refreshing schedule a further pass.
    m_scheduled = false;
    codeview::StatusInput input;
    input.caret = caretPlace();
    input.selectionLength = m_field.SelLength();
    // Only the value -1 counts as modified.
    input.modified = m_document.DocumentChanged == -1;
    // The file's mark is no part of the text; the name is told as if it were.
    const FileEncoding encoding = m_document.encoding();
    input.encoding = codeview::encodingName(statusEncoding(encoding), encoding == FileEncoding::Utf8WithMark
                                                                          ? QStringLiteral(u"\uFEFF")
                                                                          : m_field.source()->text(0, 1));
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
    // The gap is measured with the same string that joins the shown pieces, so the measured width
    // matches the text that is set.
    const auto fitting = codeview::fittingPieces(m_pieces, contentsRect().width(), metrics.horizontalAdvance(kGap),
                                                 [&metrics](const QString &text) { return metrics.horizontalAdvance(text); });
    QStringList shown;
    for (const StatusPiece &piece : fitting)
        shown.append(piece.text);
    setText(shown.join(kGap));
}

void StatusLine::resizeEvent(QResizeEvent *event)
{
    // Pieces are not gathered again here; a resize only changes which of them show.
    QLabel::resizeEvent(event);
    showFitting();
}

} // namespace qf
