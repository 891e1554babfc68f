/*
 * Handles the user's side of TextView: keys, mouse, drag and drop, clipboard, context menu, wheel
 * and input method. Edits never change the text here. requestEditAt emits editRequested for the
 * owner and records in m_lastRequest what accessibility needs about the removal. requestEdit also
 * moves the caret past the new text. Mouse selection keeps a unit (character, double-clicked word
 * or triple-clicked line) in m_selectUnit, with its bounds in m_unitStart and m_unitEnd, so that
 * dragging extends by that unit. A drag started here uses m_dragging and m_droppedHere to decide
 * whether the dragged text is removed afterwards.
 */
#include "textview/textview.h"

#include "textview/caretmoves.h"
#include "textview/codecolouring.h"
#include "textview/spelling.h"
#include "textview/linepainter.h"
#include "textview/stringtextsource.h"
#include "textview/textsource.h"
#include "textview/textviewaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QWheelEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qf {

void TextView::requestEdit(qsizetype start, qsizetype length, const QString &text)
{
    requestEditAt(start, length, text);
    // The caret goes after the inserted text, counted from start. Example: replacing 5..8 with
    // "xy" puts it at 7.
    moveTo(start + text.size(), false);
}

void TextView::requestEditAt(qsizetype start, qsizetype length, const QString &text)
{
    // Counting breaks costs a scan of lines: only for a listener.
    if (accessibilityActive()) {
        m_lastRequest = {start, length, shownOffset(start + length) - shownOffset(start), QString()};
        if (length <= MaxReportedRemoval)
            m_lastRequest.removedText = shownText(start, start + length);
    }
    Q_EMIT editRequested(start, length, text);
    // Cleared once the signal has been delivered, so a later notifyTextReplaced cannot match an
    // older request.
    m_lastRequest = {};
}

// Every "\r\n", lone "\r", "\n" or paragraph separator becomes m_lineBreak. Example: with "\r\n"
// as the break, "a\nb\r\nc" becomes "a\r\nb\r\nc".
QString TextView::withLineBreaks(const QString &text) const
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator) {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += m_lineBreak;
        } else {
            out += c;
        }
    }
    return out;
}

void TextView::moveCaret(CaretMove move, bool extend)
{
    if (!m_source)
        return;
    const CaretMoves moves = this->moves();
    // In a line that starts right to left, Right goes back in the text
    // and Left on, as the toolkit's box goes.
    if (move >= CaretMove::Right && move <= CaretMove::WordLeft) {
        const bool back = moves.lineStartsRightToLeft(m_source->lineAt(m_caret));
        switch (move) {
        case CaretMove::Right:
            move = back ? CaretMove::PreviousCharacter : CaretMove::NextCharacter;
            break;
        case CaretMove::Left:
            move = back ? CaretMove::NextCharacter : CaretMove::PreviousCharacter;
            break;
        case CaretMove::WordRight:
            move = back ? CaretMove::PreviousWord : CaretMove::NextWord;
            break;
        // This handles the one value of the range left over, WordLeft.
        default:
            move = back ? CaretMove::NextWord : CaretMove::PreviousWord;
            break;
        }
    }
    // With a selection and no Shift, a character move goes to the selection's edge instead of
    // stepping. Word moves always step from the caret.
    const bool collapse = m_caret != m_anchor && !extend;
    const qsizetype line = m_source->lineAt(m_caret);
    qsizetype to = m_caret;
    bool keepX = false;
    switch (move) {
    case CaretMove::NextCharacter:
        to = collapse ? std::max(m_caret, m_anchor) : moves.next(m_caret);
        break;
    case CaretMove::PreviousCharacter:
        to = collapse ? std::min(m_caret, m_anchor) : moves.previous(m_caret);
        break;
    case CaretMove::NextWord:
        to = moves.nextWord(m_caret);
        break;
    case CaretMove::PreviousWord:
        to = moves.previousWord(m_caret);
        break;
    case CaretMove::Down:
    case CaretMove::Up:
        to = lineMove(move == CaretMove::Down ? 1 : -1);
        // Vertical moves pass keepX, so moveTo can keep the caret's x across lines.
        keepX = true;
        break;
    case CaretMove::PageDown:
    case CaretMove::PageUp: {
        const qsizetype page = visibleLines();
        const qsizetype step = move == CaretMove::PageDown ? page : -page;
        to = lineMove(step);
        keepX = true;
        QScrollBar *v = verticalScrollBar();
        // The bar moves by the same number of lines as the caret, clamped to 0..maximum.
        v->setValue(int(std::clamp<qsizetype>(v->value() + step, 0, v->maximum())));
        break;
    }
    case CaretMove::StartOfLine:
        to = m_source->lineStart(line);
        break;
    case CaretMove::EndOfLine:
        to = m_source->lineEnd(line);
        break;
    case CaretMove::Start:
        to = 0;
        break;
    case CaretMove::End:
        to = m_source->length();
        break;
    default:
        break;
    }
    moveTo(to, extend, keepX);
    if (extend)
        offerPrimarySelection();
}

void TextView::keyPressEvent(QKeyEvent *event)
{
    if (!m_source) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    KeyMove key;
    // The order matters: caret moves come first, then the standard shortcuts, word deletion, the
    // edit keys and finally typed text. Anything left over goes to QAbstractScrollArea.
    if (keyMove(*event, &key)) {
        moveCaret(key.move, key.extend);
        event->accept();
        return;
    }
    using K = QKeySequence;
    if (event->matches(K::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (event->matches(K::Cut)) {
        cut();
        event->accept();
        return;
    }
    if (event->matches(K::Paste)) {
        paste();
        event->accept();
        return;
    }
    if (event->matches(K::Undo) || event->matches(K::Redo)) {
        if (event->matches(K::Undo))
            Q_EMIT undoRequested();
        else
            Q_EMIT redoRequested();
        event->accept();
        return;
    }
    if (event->matches(K::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }

    const qsizetype selStart = selectionStart();
    const qsizetype selLength = selectionLength();
    // Ctrl+Backspace and Ctrl+Delete: to where Ctrl+Left and Ctrl+Right go.
    const bool wordBack = event->matches(K::DeleteStartOfWord);
    if (wordBack || event->matches(K::DeleteEndOfWord)) {
        // A selection is deleted as it is. Otherwise deletion runs to where a word move would go,
        // and does nothing at the start or end of the text.
        if (selLength > 0)
            requestEdit(selStart, selLength, QString());
        else if (wordBack && m_caret > 0)
            requestEdit(moves().previousWord(m_caret), m_caret - moves().previousWord(m_caret), QString());
        else if (!wordBack && m_caret < m_source->length())
            requestEdit(m_caret, moves().nextWord(m_caret) - m_caret, QString());
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (selLength > 0) {
            requestEdit(selStart, selLength, QString());
        } else if (m_caret > 0) {
            // One code point back (a break whole), as the text area deletes.
            qsizetype from = m_caret - 1;
            const QString two = m_source->text(std::max<qsizetype>(0, m_caret - 2), 2);
            // Example: with the caret at 4 after "ab\r\n", two is "\r\n", so from becomes 2 and
            // the whole break goes.
            if (two.size() == 2 && ((two[0] == u'\r' && two[1] == u'\n') || (two[1].isLowSurrogate() && two[0].isHighSurrogate())))
                from = m_caret - 2;
            requestEdit(from, m_caret - from, QString());
        }
        event->accept();
        return;
    case Qt::Key_Delete:
        if (selLength > 0)
            requestEdit(selStart, selLength, QString());
        else if (m_caret < m_source->length())
            requestEdit(m_caret, moves().next(m_caret) - m_caret, QString());
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The view's own break replaces the selection, or is inserted at the caret when the
        // selection is empty.
        requestEdit(selStart, selLength, m_lineBreak);
        event->accept();
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Tabs count as typed text. Ctrl or Meta combinations are never typed, even if they produce
    // text.
    const bool printable = !typed.isEmpty()
            && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint() || c == u'\t'; })
            && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (printable) {
        requestEdit(selStart, selLength, typed);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TextView::mousePressEvent(QMouseEvent *event)
{
    if (!m_source || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A composition in progress is committed before the press moves the caret.
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    const QPoint point = event->position().toPoint();
    const qsizetype at = positionAt(point);
    // A third click soon after a double click, where it was: the line with
    // its break.
    if (m_tripleClick.isActive()
        && (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClick.stop();
        const qsizetype line = m_source->lineAt(at);
        m_unitStart = m_source->lineStart(line);
        m_unitEnd = line + 1 < m_source->lineCount() ? m_source->lineStart(line + 1) : m_source->length();
        m_selectUnit = SelectUnit::Line;
        m_selecting = true;
        setSelection(m_unitStart, m_unitEnd);
        return;
    }
    m_tripleClick.stop();
    m_selectUnit = SelectUnit::Character;
    // A press strictly inside the selection, without Shift, only marks a possible drag. The caret
    // is placed on release if no drag starts.
    if (selectionLength() > 0 && !(event->modifiers() & Qt::ShiftModifier) && at > selectionStart()
        && at < selectionStart() + selectionLength()) {
        m_dragCandidate = true;
        m_pressPoint = point;
        return;
    }
    m_selecting = true;
    moveTo(at, event->modifiers() & Qt::ShiftModifier);
}

void TextView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_dragCandidate && (event->buttons() & Qt::LeftButton)) {
        // The drag starts once the pointer has moved the system drag distance. Anything less is
        // still a click.
        if ((point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragCandidate = false;
            startDrag();
        }
        return;
    }
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        extendBySelectUnit(point);
        // nearEdges is false here, so scrolling only starts once the pointer leaves the viewport.
        autoScrollTowards(point, false);
    }
}

// As the toolkit extends: the first word or line stays selected, the
// caret goes by whole words (to the word edge nearer the pointer, and not
// while over spaces) or whole lines.
void TextView::extendBySelectUnit(const QPoint &point)
{
    const qsizetype at = positionAt(point);
    if (m_selectUnit == SelectUnit::Character) {
        moveTo(at, true);
        return;
    }
    // While the pointer is back inside the first unit, the selection returns to exactly that unit.
    if (at >= m_unitStart && at <= m_unitEnd) {
        if (m_anchor != m_unitStart || m_caret != m_unitEnd)
            setSelection(m_unitStart, m_unitEnd);
        return;
    }
    // Extending before the unit puts the anchor at the unit's far end. Example: after
    // double-clicking the word 10..15, pointing into the word 0..5 gives 15 to 0 or 15 to 5,
    // whichever edge is nearer the pointer.
    const bool before = at < m_unitStart;
    qsizetype to = at;
    if (m_selectUnit == SelectUnit::Line) {
        const qsizetype line = m_source->lineAt(at);
        to = before ? m_source->lineStart(line)
                    : line + 1 < m_source->lineCount() ? m_source->lineStart(line + 1) : m_source->length();
    } else {
        const CaretMoves::CharClass cls = moves().classAt(at);
        // Over spaces or a break the selection is left as it was.
        if (cls == CaretMoves::CharClass::Space || cls == CaretMoves::CharClass::Break)
            return;
        const auto [from, end] = moves().wordAround(at);
        const qreal x = point.x();
        to = x - pointOfF(from).x() < pointOfF(end).x() - x ? from : end;
    }
    setSelection(before ? m_unitEnd : m_unitStart, to);
}

void TextView::mouseReleaseEvent(QMouseEvent *event)
{
    // Only on platforms with a primary selection. The caret moves to the click, and that selection
    // is inserted there.
    if (event->button() == Qt::MiddleButton && m_source && QGuiApplication::clipboard()->supportsSelection()) {
        // The primary selection goes in at the click, the clipboard as it was.
        moveTo(positionAt(event->position().toPoint()), false);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
        if (canInsertFromMimeData(data))
            insertFromMimeData(data);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragCandidate) {
        // A click in the selection without dragging places the caret.
        m_dragCandidate = false;
        moveTo(positionAt(event->position().toPoint()), false);
    }
    // The finished mouse selection becomes the primary selection.
    if (m_selecting)
        offerPrimarySelection();
    m_selecting = false;
    m_autoScroll.stop();
}

// Scrolls while the pointer is beyond the viewport, or near its edges
// during a drag, faster the further out it is.
void TextView::autoScrollTowards(const QPoint &point, bool nearEdges)
{
    m_autoScrollPoint = point;
    // During a drag the edge zone is 20 pixels at the sides and one line high at the top and
    // bottom.
    const QRect inner = nearEdges ? viewport()->rect().adjusted(20, m_lineHeight, -20, -m_lineHeight) : viewport()->rect();
    if (inner.contains(point))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(50, this);
}

void TextView::startDrag()
{
    // The selection is saved before exec, because QDrag::exec blocks while the drop, which may be
    // in this view, takes place.
    const qsizetype start = selectionStart();
    const qsizetype length = selectionLength();
    auto *drag = new QDrag(this);
    drag->setMimeData(createMimeDataFromSelection());
    m_dragging = true;
    m_droppedHere = false;
    const Qt::DropAction action = execDrag(drag);
    m_dragging = false;
    setDropCaret(-1);
    m_autoScroll.stop();
    // A move into this view was one request of the drop; one elsewhere
    // leaves the text to remove here.
    if (action == Qt::MoveAction && !m_droppedHere)
        requestEdit(start, length, QString());
    drag->deleteLater();
}

Qt::DropAction TextView::execDrag(QDrag *drag)
{
    // Copy and move are both offered, with move as the default.
    return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

QMimeData *TextView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    if (m_source)
        data->setText(m_source->text(selectionStart(), selectionLength()));
    return data;
}

bool TextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

void TextView::insertFromMimeData(const QMimeData *source)
{
    if (m_source && source && source->hasText())
        requestEdit(selectionStart(), selectionLength(), source->text());
}

void TextView::setDropCaret(qsizetype position)
{
    // -1 means no drop caret. The viewport is repainted only when the value changes.
    if (position == m_dropCaret)
        return;
    m_dropCaret = position;
    viewport()->update();
}

void TextView::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void TextView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_source || !canInsertFromMimeData(event->mimeData())) {
        setDropCaret(-1);
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    setDropCaret(positionAt(point));
    autoScrollTowards(point, true);
    // The view's own text moves unless Ctrl copies it.
    if (m_dragging && event->possibleActions() & Qt::MoveAction && !(event->modifiers() & Qt::ControlModifier)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void TextView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropCaret(-1);
    m_autoScroll.stop();
    event->accept();
}

void TextView::dropEvent(QDropEvent *event)
{
    setDropCaret(-1);
    m_autoScroll.stop();
    if (!m_source || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const qsizetype at = positionAt(event->position().toPoint());
    const bool move = m_dragging && event->dropAction() == Qt::MoveAction;
    // Set before any return, so startDrag does not delete the text after a drop into this view,
    // even one that did nothing.
    m_droppedHere = m_dragging;
    event->acceptProposedAction();
    if (move)
        event->setDropAction(Qt::MoveAction);
    // Dropped onto itself: nothing to do.
    if (move && at >= selectionStart() && at <= selectionStart() + selectionLength())
        return;
    // The owner performs the drop. It gets the move flag so it can remove and insert in a single
    // edit.
    Q_EMIT dropRequested(at, event->mimeData(), move);
}

void TextView::copy()
{
    if (selectionLength() > 0)
        QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TextView::offerPrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The primary selection is offered only on platforms that support one.
    if (selectionLength() > 0 && clipboard->supportsSelection())
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
}

void TextView::cut()
{
    if (selectionLength() == 0)
        return;
    // The text goes to the clipboard before the request to remove it.
    copy();
    requestEdit(selectionStart(), selectionLength(), QString());
}

void TextView::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (canInsertFromMimeData(data))
        insertFromMimeData(data);
}

void TextView::selectAll()
{
    if (!m_source)
        return;
    setSelection(0, m_source->length());
    offerPrimarySelection();
}

QMenu *TextView::createStandardContextMenu()
{
    auto *menu = new QMenu(this);
    const bool selected = selectionLength() > 0;
    // Each action gets an object name and its standard shortcut. Delete has none.
    auto add = [&](const QString &text, const char *name, bool enabled, const QKeySequence &keys, auto slot) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Undo and redo are enabled from m_undoAvailable and m_redoAvailable.
    add(tr("&Undo"), "edit-undo", m_undoAvailable, QKeySequence::Undo, [this] { Q_EMIT undoRequested(); });
    add(tr("&Redo"), "edit-redo", m_redoAvailable, QKeySequence::Redo, [this] { Q_EMIT redoRequested(); });
    menu->addSeparator();
    add(tr("Cu&t"), "edit-cut", selected, QKeySequence::Cut, [this] { cut(); });
    add(tr("&Copy"), "edit-copy", selected, QKeySequence::Copy, [this] { copy(); });
    add(tr("&Paste"), "edit-paste", m_source && canInsertFromMimeData(QGuiApplication::clipboard()->mimeData()),
        QKeySequence::Paste, [this] { paste(); });
    add(tr("Delete"), "edit-delete", selected, QKeySequence(), [this] {
        if (selectionLength() > 0)
            requestEdit(selectionStart(), selectionLength(), QString());
    });
    menu->addSeparator();
    add(tr("Select All"), "select-all", m_source && m_source->length() > 0, QKeySequence::SelectAll,
        [this] { selectAll(); });
    return menu;
}

void TextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (m_spelling && m_source) {
        const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
        // A mouse menu checks spelling at the click. A keyboard menu checks at the caret.
        addSpellingEntries(menu, byMouse ? positionAt(event->pos()) : m_caret);
    }
    Q_EMIT contextMenuAboutToShow(menu);
    // The menu frees itself when it closes, since popup does not wait for it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void TextView::wheelEvent(QWheelEvent *event)
{
    // Ctrl with the wheel is the owner's (zoom).
    if (event->modifiers() & Qt::ControlModifier) {
        // The event is ignored, so it goes on to the parent.
        event->ignore();
        return;
    }
    // The vertical bar counts lines: a notch scrolls wheelScrollLines().
    QAbstractScrollArea::wheelEvent(event);
}

void TextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_source || event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const auto [from, to] = moves().wordAround(positionAt(point));
    m_unitStart = from;
    m_unitEnd = to;
    m_selectUnit = SelectUnit::Word;
    m_selecting = true;
    m_dragCandidate = false;
    setSelection(from, to);
    offerPrimarySelection();
    m_tripleClickPoint = point;
    // The triple-click timer runs for one double-click interval from this click.
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
}

void TextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_source) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        // Relative to the caret; the caret stays on its characters.
        const qsizetype from = validPosition(m_caret + event->replacementStart());
        const qsizetype to = validPosition(std::max(from, m_caret + event->replacementStart() + event->replacementLength()));
        requestEditAt(from, to - from, withLineBreaks(commit));
    } else if (!commit.isEmpty()) {
        requestEdit(selectionStart(), selectionLength(), withLineBreaks(commit));
    }

    m_preedit = event->preeditString();
    // The preedit cursor stays at the end unless a Cursor attribute places it. A Cursor attribute
    // of length 0 hides it.
    m_preeditCursor = int(m_preedit.size());
    m_preeditCursorShown = true;
    m_preeditAttributes.clear();
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = std::clamp(a.start, 0, int(m_preedit.size()));
            m_preeditCursorShown = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            m_preeditAttributes.append(a);
        } else if (a.type == QInputMethodEvent::Selection && commit.isEmpty() && m_preedit.isEmpty()) {
            // Selection is in absolute positions of the text.
            setSelection(a.start, a.start + a.length);
        }
    }
    if (!m_preedit.isEmpty()) {
        ensureCaretVisible();
        // What is composed shows after the caret: bring its cursor in too.
        const int overflow = caretRect().right() + m_margin - viewport()->width();
        if (overflow > 0) {
            QScrollBar *h = horizontalScrollBar();
            const int target = h->value() + overflow + viewport()->width() / 4;
            m_contentWidth = std::max(m_contentWidth, qreal(target + viewport()->width()));
            updateScrollBars();
            h->setValue(target);
        }
    }
    viewport()->update();
    event->accept();
    // The input method is told where the cursor now is.
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

// Where the caret is, or while composing the preedit's own cursor.
QRect TextView::caretRect() const
{
    // The caret is one pixel wide and one line high.
    QRectF rect(caretPointF(), QSizeF(1, m_lineHeight));
    if (!m_preedit.isEmpty())
        rect.translate(preeditLayoutWidth(m_preeditCursor), 0);
    return rect.toAlignedRect();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (!m_source)
        return QAbstractScrollArea::inputMethodQuery(query);
    // Surrounding text is the caret's line, and of a long line only a
    // stretch around the caret.
    constexpr qsizetype Around = 1024;
    const qsizetype line = m_source->lineAt(m_caret);
    const qsizetype lineStart = m_source->lineStart(line);
    const qsizetype lineEnd = m_source->lineEnd(line);
    const qsizetype from = validPosition(std::max(lineStart, m_caret - Around));
    const qsizetype to = std::min(lineEnd, m_caret + Around);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
        // Rectangles are mapped from viewport to widget coordinates.
        return QRect(viewport()->mapToParent(caretRect().topLeft()), caretRect().size());
    case Qt::ImAnchorRectangle: {
        auto *self = const_cast<TextView *>(this);
        const QRect anchor(self->pointOf(m_anchor), QSize(1, m_lineHeight));
        return QRect(viewport()->mapToParent(anchor.topLeft()), anchor.size());
    }
    case Qt::ImFont:
        return m_layouts.font();
    case Qt::ImSurroundingText:
        return m_source->text(from, to - from);
    case Qt::ImCursorPosition:
        return int(m_caret - from);
    case Qt::ImAnchorPosition:
        return int(std::clamp(m_anchor, from, to) - from);
    case Qt::ImAbsolutePosition:
        return qlonglong(m_caret);
    case Qt::ImCurrentSelection:
        // The selection sent is capped at 64 * Around characters.
        return m_source->text(selectionStart(), std::min<qsizetype>(selectionLength(), 64 * Around));
    case Qt::ImTextBeforeCursor:
        return m_source->text(from, m_caret - from);
    case Qt::ImTextAfterCursor:
        return m_source->text(m_caret, to - m_caret);
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImReadOnly:
        return false;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

qreal TextView::preeditLayoutWidth(int cursor) const
{
    // The preedit is laid out as one line in the view's font, and the x of the cursor within it is
    // returned. Without a valid line, 0 is returned.
    QTextLayout layout(m_preedit, m_layouts.font());
    layout.beginLayout();
    QTextLine l = layout.createLine();
    layout.endLayout();
    return l.isValid() ? l.cursorToX(cursor) : 0;
}

} // namespace qf
