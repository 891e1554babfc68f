#pragma once

// The text field's state and its write path, shared by the files that
// make up the field.

#include "textfield/droptarget.h"
#include "textfield/textbuffer.h"
#include "textfield/textchars.h"
#include "textfield/textfield.h"
#include "textfield/undohistory.h"

#include <QMimeData>
#include <QScopedValueRollback>

#include <algorithm>
#include <optional>
#include <utility>

namespace qf {

namespace fieldwrite {

// Longer removals reach a screen reader as blanks.
inline constexpr qsizetype MaxRemovedTextTold = 64 * 1024;

// A change of the text as the view hears of it: [start, start + removed)
// of the text before became [start, start + inserted).
struct Change
{
    qsizetype start = 0;
    qsizetype removed = 0;
    qsizetype inserted = 0;
    // The text removed, for a screen reader; empty when not gathered.
    QString removedText;
};

// The one change that covers a, then b (b in the coordinates after a).
inline Change merged(const Change &a, const Change &b)
{
    const qsizetype delta = (a.inserted - a.removed) + (b.inserted - b.removed);
    const qsizetype start = std::min(a.start, b.start);
    // Where a's end went through b.
    qsizetype aEnd = a.start + a.inserted;
    if (aEnd >= b.start + b.removed)
        aEnd += b.inserted - b.removed;
    else if (aEnd > b.start)
        aEnd = b.start + b.inserted;
    const qsizetype end = std::max(aEnd, b.start + b.inserted);
    return {start, end - delta - start, end - start, QString()};
}

} // namespace fieldwrite

// Holds the text, its history and the view's notifications, and makes every
// change go through them in one order: the text first, then the history,
// then the view, then the change notification.
struct TextField::Private
{
    using Change = fieldwrite::Change;
    explicit Private(TextField *field) : q(field) {}

    TextField *q;
    TextBuffer buffer;
    UndoHistory history;

    bool undoWasAvailable = false;
    bool redoWasAvailable = false;
    bool groupWantsVisible = false;
    // Inside a group the view hears of the writes once, at the end: the
    // selection and the change are kept here until then.
    std::optional<Selection> groupSelection;
    std::optional<Change> groupChange;

    // Set while the view is told of a change or given a selection from
    // here: its caret signals then are not the user's.
    bool writingView = false;
    // A view edit has been written into the text; its caret move follows
    // once the view's own handling returns.
    bool viewEditPending = false;
    // That edit is in the newest undo step, whose selection after is known
    // once the view has moved the caret.
    bool newestStepAwaitsSelection = false;
    // Inside the view's own key or input method handling.
    int keyInputDepth = 0;
    // That input is typing, which merges into one undo step.
    bool inputIsTyping = false;
    std::optional<Selection> selectionBeforeInput;
    // Counts content changes, so a caller can tell whether one happened.
    quint64 revision = 0;

    QList<QKeySequence> windowShortcuts;
    ProgressSink *progress = nullptr;

    Selection viewSelection() const { return {q->anchorPosition(), q->caretPosition()}; }

    Selection currentSelection() const
    {
        if (groupSelection)
            return *groupSelection;
        return viewSelection();
    }

    // Positions the view would take: never inside CR LF.
    qsizetype snapped(qsizetype p) const
    {
        p = std::clamp<qsizetype>(p, 0, buffer.length());
        return p > 0 && p < buffer.length() && buffer.at(p - 1) == textchars::Cr && buffer.at(p) == textchars::Lf ? p - 1 : p;
    }

    void select(Selection s)
    {
        if (history.inGroup()) {
            groupSelection = Selection{snapped(s.anchor), snapped(s.pos)};
            return;
        }
        QScopedValueRollback<bool> guard(writingView, true);
        q->setSelection(s.anchor, s.pos);
    }

    void ensureVisible()
    {
        if (history.inGroup())
            groupWantsVisible = true;
        else
            q->ensureCaretVisible();
    }

    // The view keeps its caret and drops only the layouts the change
    // touched; in a group it hears of all the group's writes at its end.
    void tellView(const Change &change)
    {
        if (history.inGroup()) {
            groupChange = groupChange ? fieldwrite::merged(*groupChange, change) : change;
            return;
        }
        QScopedValueRollback<bool> guard(writingView, true);
        q->textReplaced(change.start, change.removed, change.inserted, change.removedText);
    }

    void updateUndoSignals()
    {
        const bool u = history.canUndo();
        const bool r = history.canRedo();
        q->setUndoAvailable(u);
        q->setRedoAvailable(r);
        if (u != undoWasAvailable) {
            undoWasAvailable = u;
            Q_EMIT q->undoAvailableChanged(u);
        }
        if (r != redoWasAvailable) {
            redoWasAvailable = r;
            Q_EMIT q->redoAvailableChanged(r);
        }
    }

    void contentChanged()
    {
        ++revision;
        q->setLineBreak(buffer.lineBreak());
        Q_EMIT q->contentChanged();
    }

    // Whatever ends the typing step ends the typing run too.
    void endTypingStep()
    {
        buffer.endTypingRun();
        history.endTypingStep();
        updateUndoSignals();
    }

    // Writes ranges through the buffer; returns the replaced pieces and
    // the one change that covers them.
    QString apply(const std::vector<EditRange> &ranges, const QString &texts, Change &change)
    {
        QString old = buffer.replace(ranges, texts);
        const EditRange &first = ranges.front();
        qsizetype delta = 0;
        for (const EditRange &r : ranges)
            delta += r.newLen - r.oldLen;
        const EditRange &last = ranges.back();
        const qsizetype oldEnd = last.start + last.oldLen;
        change = {first.start, oldEnd - first.start, oldEnd + delta - first.start, QString()};
        // The text the change covered, for a screen reader: the replaced
        // pieces and, between them, what stayed.
        if (q->accessibilityActive() && change.removed <= fieldwrite::MaxRemovedTextTold) {
            qsizetype piece = 0;
            qsizetype shift = 0;
            qsizetype from = first.start;
            for (const EditRange &r : ranges) {
                change.removedText += buffer.mid(from + shift, r.start - from);
                change.removedText += QStringView(old).mid(piece, r.oldLen);
                piece += r.oldLen;
                shift += r.newLen - r.oldLen;
                from = r.start + r.oldLen;
            }
        }
        return old;
    }

    // ---- commands: the text first, then the view -------------------------

    void write(std::vector<EditRange> &&ranges, const QString &newTexts, Selection before, Selection after)
    {
        endTypingStep();
        Change change;
        QString old = apply(ranges, newTexts, change);
        history.record(EditBatch{std::move(ranges), std::move(old)}, before, after);
        tellView(change);
        select(after);
        ensureVisible();
        contentChanged();
        updateUndoSignals();
    }

    void replaceSelection(const QString &s)
    {
        const Selection sel = currentSelection();
        const qsizetype start = sel.start();
        const qsizetype len = sel.length();
        const Selection after{start + s.size(), start + s.size()};
        if (buffer.mid(start, len) == s) {
            endTypingStep();
            select(after);
            ensureVisible();
            return;
        }
        write({{start, len, s.size()}}, s, sel, after);
    }

    void typeLineBreak()
    {
        const quint64 before = revision;
        QString lb = buffer.lineBreak();
        // In a CR document a break typed just before an LF would join it
        // into one CR LF break; an LF there keeps both.
        const Selection sel = currentSelection();
        const qsizetype end = sel.start() + sel.length();
        if (lb == QStringView(u"\r") && end < buffer.length() && buffer.at(end) == textchars::Lf)
            lb = QStringLiteral("\n");
        replaceSelection(lb);
        if (revision != before)
            history.continueTypingStep();
    }

    void replay(UndoHistory::Direction direction)
    {
        if (history.inGroup())
            return;
        endTypingStep();
        buffer.setProgressSink(progress);
        // Several batches reach the view as one change.
        std::optional<Change> all;
        const std::optional<Selection> sel = history.replay(
                direction, [this, &all](const std::vector<EditRange> &ranges, const QString &texts) {
                    Change change;
                    QString old = apply(ranges, texts, change);
                    all = all ? fieldwrite::merged(*all, change) : change;
                    return old;
                });
        buffer.setProgressSink(nullptr);
        if (!sel)
            return;
        if (all)
            tellView(*all);
        select(*sel);
        q->ensureCaretVisible();
        contentChanged();
        updateUndoSignals();
    }

    // ---- edits the view asks for: keys, input methods, cut, screen readers

    void onEditRequested(qsizetype start, qsizetype length, const QString &text)
    {
        const qsizetype mlen = buffer.length();
        start = std::clamp<qsizetype>(start, 0, mlen);
        length = std::clamp<qsizetype>(length, 0, mlen - start);
        if (buffer.mid(start, length) == text)
            return;
        const bool typing = keyInputDepth > 0 && inputIsTyping;
        // Only keyboard input continues or starts a typing run.
        if (!typing)
            buffer.endTypingRun();

        // Typing within a line leaves every line break where it was, so it
        // can wait in the run; a removal that makes a CR meet an LF cannot.
        const qsizetype end = start + length;
        const bool joins = text.isEmpty() && start > 0 && end < mlen && buffer.at(start - 1) == textchars::Cr && buffer.at(end) == textchars::Lf;
        const bool splits = start > 0 && start < mlen && buffer.at(start - 1) == textchars::Cr && buffer.at(start) == textchars::Lf;
        auto hasBreak = [](QStringView s) { return std::any_of(s.utf16(), s.utf16() + s.size(), textchars::isBreak); };
        QString removed;
        qsizetype inserted = text.size();
        bool insertedBreak = false;
        if (typing && !joins && !splits && !hasBreak(text) && !hasBreak(buffer.mid(start, length))) {
            removed = buffer.mid(start, length);
            buffer.type(start, end, text);
        } else {
            // Line breaks come in the document's style (the view writes
            // its lineBreak()); in a CR document a break written just
            // before an LF would join it, so an LF goes there instead.
            QString written = text;
            const QString lb = buffer.lineBreak();
            if (lb.size() == 1 && written.endsWith(QChar(textchars::Cr)) && end < mlen && buffer.at(end) == textchars::Lf)
                written.back() = QChar(textchars::Lf);
            insertedBreak = hasBreak(written);
            inserted = written.size();
            removed = buffer.replace({{start, length, inserted}}, written);
        }
        const EditRange range{start, length, inserted};
        const Selection before = selectionBeforeInput.value_or(viewSelection());
        newestStepAwaitsSelection = history.recordWidgetEdit(range, std::move(removed), before, typing,
                                                             insertedBreak, buffer);
        // The view read what it asked to remove before asking.
        tellView({start, length, inserted, QString()});
        if (keyInputDepth > 0 && !history.inGroup()) {
            // The view moves the caret once this returns.
            viewEditPending = true;
            return;
        }
        if (newestStepAwaitsSelection)
            history.setNewestStepAfter({start + inserted, start + inserted});
        newestStepAwaitsSelection = false;
        contentChanged();
        updateUndoSignals();
    }

    // After the view's key or input method handling.
    void finishViewEdit()
    {
        if (!viewEditPending)
            return;
        viewEditPending = false;
        if (newestStepAwaitsSelection)
            history.setNewestStepAfter(currentSelection());
        newestStepAwaitsSelection = false;
        contentChanged();
        updateUndoSignals();
    }

    void onCaretMoved()
    {
        if (writingView || viewEditPending || keyInputDepth > 0)
            return;
        endTypingStep();
    }

    void onDropRequested(qsizetype target, const QMimeData *data, bool move)
    {
        const QString dropped = data->text();
        q->beginEditGroup();
        const Selection sel = currentSelection();
        if (const std::optional<qsizetype> at = dropInsertPosition(target, sel, move)) {
            if (move)
                replaceSelection(QString());
            select({*at, *at});
            replaceSelection(dropped);
        }
        q->endEditGroup();
    }
};

} // namespace qf
