/*
 * Routes the field's keyboard, input method, wheel, clipboard and drag-and-drop events either to
 * the base view or into the private write path. Key presses and input method events raise
 * keyInputDepth and set inputIsTyping, so any edit the view requests while handling them can merge
 * into the open typing undo step. Afterwards finishViewEdit records the caret the view chose as
 * that step's selection after. Dropped local files are passed on through filesDropped instead of
 * becoming text, and Ctrl with keys or the wheel changes the zoom steps.
 */
#include "textfield/textfield.h"
#include "textfield/textfieldprivate.h"

#include "platform/memorybudget.h"
#include "platform/progress.h"
#include "textfield/droptarget.h"
#include "textfield/textbuffer.h"
#include "textfield/textchars.h"
#include "textfield/undohistory.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QStyle>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <utility>

namespace qf {

using namespace textchars;

bool TextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is stripped, so a keypad key matches a window shortcut bound to the
        // same key on the main keyboard.
        const QKeyCombination combo(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
        // Window shortcuts are checked first and only against their first key, so they win over
        // every key the field would claim below.
        for (const QKeySequence &s : std::as_const(d->windowShortcuts)) {
            if (!s.isEmpty() && s[0] == combo) {
                // Left unaccepted, the key goes to the window's shortcut map.
                event->ignore();
                return true;
            }
        }
        // The keys the text area handles itself come here before any
        // shortcut of the window.
        using K = QKeySequence;
        static const K::StandardKey own[] = {
            K::Copy, K::Cut, K::Paste, K::Undo, K::Redo, K::SelectAll,
            K::MoveToNextChar, K::MoveToPreviousChar, K::MoveToNextWord, K::MoveToPreviousWord,
            K::MoveToNextLine, K::MoveToPreviousLine, K::MoveToNextPage, K::MoveToPreviousPage,
            K::MoveToStartOfLine, K::MoveToEndOfLine, K::MoveToStartOfDocument, K::MoveToEndOfDocument,
            K::SelectNextChar, K::SelectPreviousChar, K::SelectNextWord, K::SelectPreviousWord,
            K::SelectNextLine, K::SelectPreviousLine, K::SelectNextPage, K::SelectPreviousPage,
            K::SelectStartOfLine, K::SelectEndOfLine, K::SelectStartOfDocument, K::SelectEndOfDocument,
            K::DeleteStartOfWord, K::DeleteEndOfWord,
        };
        // Shift is left out of this comparison, so a shifted letter still counts as plain typing
        // and Ctrl+Shift+Z counts as a Ctrl key.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        bool handled = std::any_of(std::begin(own), std::end(own), [&](K::StandardKey k) { return key->matches(k); });
        if (!handled && mods == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Delete:
            case Qt::Key_Backspace:
            case Qt::Key_Tab:
                handled = true;
                break;
            default:
                // Key codes below Qt::Key_Escape are character keys; function and navigation keys
                // sit above it.
                handled = !key->text().isEmpty() && key->key() < Qt::Key_Escape;
                break;
            }
        }
        // Ctrl+Y and Ctrl+Z are handled in keyPressEvent, and Ctrl with +, =, - or 0 in zoomKey;
        // claiming them here keeps a window shortcut from taking them.
        if (!handled && mods == Qt::ControlModifier) {
            switch (key->key()) {
            case Qt::Key_Y:
            case Qt::Key_Plus:
            case Qt::Key_Equal:
            case Qt::Key_Minus:
            case Qt::Key_0:
            case Qt::Key_Z:
                handled = true;
                break;
            default:
                break;
            }
        }
        if (handled) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Tab is typed, not a move to the next widget.
        auto *key = static_cast<QKeyEvent *>(event);
        // With Ctrl or Alt held, Tab still reaches the base event and moves focus.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return TextView::event(event);
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    // Typing has stopped: spare the next reader the flush.
    d->buffer.endTypingRun();
    TextView::focusOutEvent(event);
}

void TextField::keyPressEvent(QKeyEvent *event)
{
    const QKeyCombination combo = event->keyCombination();
    const bool undoKey = event->matches(QKeySequence::Undo);
    // Besides the platform's redo sequence, Ctrl+Y and Ctrl+Shift+Z always redo.
    const bool redoKey = event->matches(QKeySequence::Redo)
            || combo == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)
            || combo == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
    // Zoom comes first, so Ctrl with - or 0 never reaches the view as input.
    if (zoomKey(event))
        return;
    if (undoKey || redoKey) {
        if (undoKey)
            undo();
        else
            redo();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shift, Ctrl or not: the document's break, with the CR rule.
        d->typeLineBreak();
        event->accept();
        return;
    }

    const QString typed = event->text();
    // Printable text, including Tab, and Backspace or Delete mark the press as typing.
    // onEditRequested merges an edit only while keyInputDepth > 0 and inputIsTyping are both set.
    const bool printable = !typed.isEmpty()
            && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint() || c == u'\t'; });
    const bool deleting = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;

    // Both rollbacks restore their values on return, and they nest correctly if this handler is
    // reentered.
    QScopedValueRollback<int> depth(d->keyInputDepth, d->keyInputDepth + 1);
    QScopedValueRollback<bool> typing(d->inputIsTyping, printable || deleting);
    // Gives the undo step its selection before the key; it is reset afterwards so that later edits
    // fall back to the view's own selection.
    d->selectionBeforeInput = d->currentSelection();
    const quint64 revision = d->revision;
    const Selection before = d->viewSelection();
    TextView::keyPressEvent(event);
    d->selectionBeforeInput.reset();
    // Runs only after the view has returned, when its caret move is final.
    d->finishViewEdit();
    // The text is unchanged but the caret moved, as with an arrow key. onCaretMoved ignores moves
    // while keyInputDepth > 0, so the typing step is ended here, and the next character starts a
    // new undo step.
    if (revision == d->revision) {
        const Selection after = d->viewSelection();
        if (after.anchor != before.anchor || after.pos != before.pos)
            d->endTypingStep();
    }
}

void TextField::inputMethodEvent(QInputMethodEvent *event)
{
    QScopedValueRollback<int> depth(d->keyInputDepth, d->keyInputDepth + 1);
    // Input method text always counts as typing, both while composing and when committed.
    QScopedValueRollback<bool> typing(d->inputIsTyping, true);
    d->selectionBeforeInput = d->currentSelection();
    TextView::inputMethodEvent(event);
    d->selectionBeforeInput.reset();
    d->finishViewEdit();
}

QMimeData *TextField::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(SelText());
    return data;
}

bool TextField::canInsertFromMimeData(const QMimeData *source) const
{
    // File URLs are accepted too so the drag shows it can drop; dropFiles handles them, and
    // insertFromMimeData ignores data without text.
    return source && (source->hasText() || !localFiles(source).isEmpty());
}

void TextField::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    // A paste equal to the current selection only moves the caret to its end and records no undo
    // step.
    d->replaceSelection(source->text());
}

QStringList TextField::localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        // URLs that are not local files are skipped, so data holding only web links gives an empty
        // list.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
}

void TextField::dropEvent(QDropEvent *event)
{
    if (dropFiles(event))
        return;
    if (!event->mimeData() || !event->mimeData()->hasText()) {
        // Tells the view the drag left, so its drag caret is cleared before the drop is refused.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(viewport(), &leave);
        event->ignore();
        return;
    }
    TextView::dropEvent(event);
}

bool TextField::dropFiles(QDropEvent *event)
{
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty())
        return false;
    // Lets the view drop its drag caret and stop auto-scrolling.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport(), &leave);
    // Reported as a copy, so a source that acts on the drop action keeps its files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    Q_EMIT filesDropped(files);
    return true;
}

void TextField::zoomBy(int steps)
{
    setZoomSteps(zoomSteps() + steps);
}

void TextField::resetZoom()
{
    setZoomSteps(0);
}

bool TextField::zoomKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Shift is ignored, so Ctrl with a shifted + key still zooms.
    if (mods != Qt::ControlModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(1);
        break;
    case Qt::Key_Minus:
        zoomBy(-1);
        break;
    case Qt::Key_0:
        resetZoom();
        break;
    default:
        return false;
    }
    event->accept();
    return true;
}

void TextField::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        TextView::wheelEvent(event);
        return;
    }
    // High-resolution wheels send fractions of a notch.
    m_wheelRemainder += event->angleDelta().y();
    // With DefaultDeltasPerStep at 120, deltas of 50 then 80 give 0 steps and then 1 step, leaving
    // 10 over. A delta of -130 gives -1 step and leaves -10, because the division truncates toward
    // zero.
    const int steps = m_wheelRemainder / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0)
        zoomBy(steps);
    event->accept();
}

void TextField::changeEvent(QEvent *event)
{
    // The view has just shown the new font at its own size.
    TextView::changeEvent(event);
    // A partial notch gathered at the old font size is not carried over to the new one.
    if (event->type() == QEvent::FontChange)
        m_wheelRemainder = 0;
}

} // namespace qf
