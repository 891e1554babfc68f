#include "textfield/textfield.h"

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

static_assert(TextField::DefaultHistoryBudget == UndoHistory::DefaultBudget);

namespace {

// Longer removals reach a screen reader as blanks.
constexpr qsizetype MaxRemovedTextTold = 64 * 1024;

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
Change merged(const Change &a, const Change &b)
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

} // namespace

// Holds the text, its history and the view's notifications, and makes every
// change go through them in one order: the text first, then the history,
// then the view, then the change notification.
struct TextField::Private
{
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
        return p > 0 && p < buffer.length() && buffer.at(p - 1) == Cr && buffer.at(p) == Lf ? p - 1 : p;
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
            groupChange = groupChange ? merged(*groupChange, change) : change;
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
        if (q->accessibilityActive() && change.removed <= MaxRemovedTextTold) {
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
        if (lb == QStringView(u"\r") && end < buffer.length() && buffer.at(end) == Lf)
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
                    all = all ? merged(*all, change) : change;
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
        const bool joins = text.isEmpty() && start > 0 && end < mlen && buffer.at(start - 1) == Cr && buffer.at(end) == Lf;
        const bool splits = start > 0 && start < mlen && buffer.at(start - 1) == Cr && buffer.at(start) == Lf;
        auto hasBreak = [](QStringView s) { return std::any_of(s.utf16(), s.utf16() + s.size(), isBreak); };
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
            if (lb.size() == 1 && written.endsWith(QChar(Cr)) && end < mlen && buffer.at(end) == Lf)
                written.back() = QChar(Lf);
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

TextField::TextField(QWidget *parent)
    : TextView(parent)
    , d(std::make_unique<Private>(this))
{
    setSource(&d->buffer);
    connect(this, &TextView::cursorPositionChanged, this, [this] { d->onCaretMoved(); });
    connect(this, &TextView::selectionChanged, this, [this] { d->onCaretMoved(); });
    connect(this, &TextView::editRequested, this,
            [this](qsizetype start, qsizetype length, const QString &text) { d->onEditRequested(start, length, text); });
    connect(this, &TextView::dropRequested, this,
            [this](qsizetype at, const QMimeData *data, bool move) { d->onDropRequested(at, data, move); });
    connect(this, &TextView::undoRequested, this, &TextField::undo);
    connect(this, &TextView::redoRequested, this, &TextField::redo);
    connect(this, &TextView::contextMenuAboutToShow, this, [this](QMenu *menu) {
        if (!m_contextActions.isEmpty()) {
            menu->addSeparator();
            menu->addActions(m_contextActions);
        }
    });
}

TextField::~TextField()
{
    // Base destructors still emit; nothing may reach the private part then.
    disconnect(this, nullptr, this, nullptr);
    setSource(nullptr);
}

QString TextField::Text() const
{
    return d->buffer.text();
}

void TextField::setText(const QString &text)
{
    if (text == d->buffer.text())
        return;
    d->write({{0, d->buffer.length(), text.size()}}, text, d->currentSelection(), {0, 0});
}

void TextField::loadText(const QString &text)
{
    d->endTypingStep();
    const bool differs = text != d->buffer.text();
    // Cleared first: the old text goes with its steps instead of lingering
    // next to the new one.
    d->history.clear();
    if (differs) {
        const qsizetype oldLength = d->buffer.length();
        d->buffer.setProgressSink(d->progress);
        d->buffer.replace({{0, oldLength, text.size()}}, text);
        d->buffer.setProgressSink(nullptr);
        // The whole text: the view forgets every layout and width.
        d->tellView({0, oldLength, text.size()});
    }
    d->select({0, 0});
    d->ensureVisible();
    if (differs)
        d->contentChanged();
    d->updateUndoSignals();
}

qsizetype TextField::SelStart() const
{
    return d->currentSelection().start();
}

void TextField::setSelStart(qsizetype start)
{
    d->endTypingStep();
    start = std::clamp<qsizetype>(start, 0, d->buffer.length());
    d->select({start, start});
}

qsizetype TextField::SelLength() const
{
    return d->currentSelection().length();
}

void TextField::setSelLength(qsizetype length)
{
    d->endTypingStep();
    const qsizetype start = SelStart();
    const qsizetype end = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), start, d->buffer.length());
    d->select({start, end});
}

QString TextField::SelText() const
{
    const Selection s = d->currentSelection();
    return d->buffer.mid(s.start(), s.length());
}

void TextField::setSelText(const QString &text)
{
    d->replaceSelection(text);
}

QColor TextField::ForeColor() const
{
    return foreColor();
}

void TextField::setForeColor(const QColor &color)
{
    TextView::setForeColor(color);
}

QColor TextField::BackColor() const
{
    return backColor();
}

void TextField::setBackColor(const QColor &color)
{
    TextView::setBackColor(color);
}

TextField::LineBreakStyle TextField::lineBreakStyle() const
{
    const QString lineBreak = d->buffer.lineBreak();
    if (lineBreak.size() == 2)
        return LineBreakStyle::CrLf;
    return lineBreak.at(0) == QChar(Lf) ? LineBreakStyle::Lf : LineBreakStyle::Cr;
}

QString TextField::lineBreak() const
{
    return d->buffer.lineBreak();
}

QString TextField::toDocumentBreaks(const QString &crlfText) const
{
    if (lineBreakStyle() == LineBreakStyle::CrLf)
        return crlfText;
    QString out = crlfText;
    out.replace(QStringLiteral("\r\n"), lineBreak());
    return out;
}

void TextField::beginEditGroup()
{
    const bool outermost = !d->history.inGroup();
    if (outermost)
        d->endTypingStep();
    d->history.beginGroup(d->currentSelection());
    if (outermost)
        d->groupWantsVisible = false;
}

void TextField::endEditGroup()
{
    if (!d->history.endGroup())
        return;
    const std::optional<Change> change = std::exchange(d->groupChange, std::nullopt);
    const std::optional<Selection> sel = std::exchange(d->groupSelection, std::nullopt);
    if (change)
        d->tellView(*change);
    if (sel)
        d->select(*sel);
    d->history.commitGroup(d->buffer.text(), d->currentSelection());
    if (d->groupWantsVisible)
        ensureCaretVisible();
    d->updateUndoSignals();
}

bool TextField::canTake(const EditSize &size)
{
    if (size.newLength > MaxLength)
        return false;
    // The new text and the replaced pieces kept for undo, each written
    // character once more while it is gathered; then the records per range
    // and the line index's entries, which may grow by half at once.
    constexpr qint64 PerRange = sizeof(EditRange) + 64;
    constexpr qint64 PerLine = 2 * sizeof(quint32);
    const qint64 bytes = 2 * qint64(size.newLength) + 2 * qint64(size.removed) + 2 * qint64(size.written)
            + PerRange * qint64(size.ranges) + PerLine * qint64(size.writtenBreaks) + size.extraBytes;
    return memory::canAllocate(bytes);
}

bool TextField::applyReplacements(const QList<Replacement> &replacements)
{
    if (replacements.isEmpty())
        return true;
    const QString &current = d->buffer.text();
    EditSize size;
    size.ranges = replacements.size();
    const QChar *countedText = nullptr;
    qsizetype countedBreaks = 0;
    qsizetype prevEnd = 0;
    for (const Replacement &r : replacements) {
        if (r.start < prevEnd || r.length < 0 || r.start + r.length > current.size()) {
            qWarning("qf::TextField::applyReplacements: ranges must be sorted, disjoint and inside the text");
            return false;
        }
        prevEnd = r.start + r.length;
        size.written += r.text.size();
        size.removed += r.length;
        // Replace All writes one shared string: its breaks are counted once.
        if (r.text.constData() != countedText) {
            countedText = r.text.constData();
            countedBreaks = 0;
            for (QChar c : r.text)
                countedBreaks += isBreak(c.unicode()) ? 1 : 0;
        }
        size.writtenBreaks += countedBreaks;
    }
    size.newLength = current.size() + size.written - size.removed;
    if (!canTake(size))
        return false;

    std::vector<EditRange> ranges;
    ranges.reserve(size_t(replacements.size()));
    qsizetype delta = 0;
    qsizetype caret = 0;
    qsizetype total = 0;
    for (const Replacement &r : replacements) {
        caret = r.start + delta + r.text.size();
        delta += r.text.size() - r.length;
        if (QStringView(current).mid(r.start, r.length) == QStringView(r.text))
            continue;
        ranges.push_back({r.start, r.length, r.text.size()});
        total += r.text.size();
    }
    if (ranges.empty()) {
        d->endTypingStep();
        d->select({caret, caret});
        return true;
    }
    QString texts;
    texts.reserve(total);
    for (const Replacement &r : replacements) {
        if (QStringView(current).mid(r.start, r.length) != QStringView(r.text))
            texts += r.text;
    }
    d->buffer.setProgressSink(d->progress);
    d->write(std::move(ranges), texts, d->currentSelection(), {caret, caret});
    d->buffer.setProgressSink(nullptr);
    return true;
}

qint64 TextField::historyBudget() const
{
    return d->history.budget();
}

void TextField::setHistoryBudget(qint64 bytes)
{
    d->history.setBudget(bytes);
    d->updateUndoSignals();
}

qint64 TextField::historyBytes() const
{
    return d->history.bytes();
}

qsizetype TextField::undoSteps() const
{
    return d->history.undoSteps();
}

bool TextField::isUndoAvailable() const
{
    return d->history.canUndo();
}

bool TextField::isRedoAvailable() const
{
    return d->history.canRedo();
}

void TextField::undo()
{
    d->replay(UndoHistory::Direction::Undo);
}

void TextField::redo()
{
    d->replay(UndoHistory::Direction::Redo);
}

void TextField::setWindowShortcuts(const QList<QKeySequence> &shortcuts)
{
    d->windowShortcuts = shortcuts;
}

void TextField::setProgressSink(ProgressSink *sink)
{
    d->progress = sink;
}

void TextField::ensureCursorVisible()
{
    if (d->history.inGroup())
        d->groupWantsVisible = true;
    else
        ensureCaretVisible();
}

QRect TextField::cursorRect() const
{
    auto *self = const_cast<TextField *>(this);
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    return QRect(self->pointOf(caretPosition()), QSize(std::max(1, width), lineHeight()));
}

void TextField::insertPlainText(const QString &text)
{
    // As the view writes a commit: every break in the document's style.
    const QString lb = lineBreak();
    QString written;
    written.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isBreak(c.unicode())) {
            if (c == QChar(Cr) && i + 1 < text.size() && text.at(i + 1) == QChar(Lf))
                ++i;
            written += lb;
        } else {
            written += c;
        }
    }
    d->replaceSelection(written);
}

void TextField::clear()
{
    if (d->buffer.length() == 0)
        return;
    d->write({{0, d->buffer.length(), 0}}, QString(), d->currentSelection(), {0, 0});
}

void TextField::setPlainText(const QString &text)
{
    beginEditGroup();
    clear();
    insertPlainText(text);
    endEditGroup();
}

QString TextField::consistencyError() const
{
    const QString bufferError = d->buffer.consistencyError();
    if (!bufferError.isEmpty())
        return bufferError;
    if (d->groupChange)
        return QStringLiteral("a change is waiting for the end of a group");
    if (source() != &d->buffer)
        return QStringLiteral("the view shows another text");
    const qsizetype len = d->buffer.length();
    for (const qsizetype p : {caretPosition(), anchorPosition()}) {
        if (p < 0 || p > len)
            return QStringLiteral("caret or anchor %1 outside the text of %2").arg(p).arg(len);
        if (p > 0 && p < len && d->buffer.at(p - 1) == Cr && d->buffer.at(p) == Lf)
            return QStringLiteral("caret or anchor %1 inside a CR LF").arg(p);
    }
    return {};
}

bool TextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeyCombination combo(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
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
                handled = !key->text().isEmpty() && key->key() < Qt::Key_Escape;
                break;
            }
        }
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
    const bool redoKey = event->matches(QKeySequence::Redo)
            || combo == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)
            || combo == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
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
    const bool printable = !typed.isEmpty()
            && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint() || c == u'\t'; });
    const bool deleting = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;

    QScopedValueRollback<int> depth(d->keyInputDepth, d->keyInputDepth + 1);
    QScopedValueRollback<bool> typing(d->inputIsTyping, printable || deleting);
    d->selectionBeforeInput = d->currentSelection();
    const quint64 revision = d->revision;
    const Selection before = d->viewSelection();
    TextView::keyPressEvent(event);
    d->selectionBeforeInput.reset();
    d->finishViewEdit();
    if (revision == d->revision) {
        const Selection after = d->viewSelection();
        if (after.anchor != before.anchor || after.pos != before.pos)
            d->endTypingStep();
    }
}

void TextField::inputMethodEvent(QInputMethodEvent *event)
{
    QScopedValueRollback<int> depth(d->keyInputDepth, d->keyInputDepth + 1);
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
    return source && (source->hasText() || !localFiles(source).isEmpty());
}

void TextField::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    d->replaceSelection(source->text());
}

void TextField::addContextMenuAction(QAction *action)
{
    m_contextActions.append(action);
}

QStringList TextField::localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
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
    if (event->type() == QEvent::FontChange)
        m_wheelRemainder = 0;
}

} // namespace qf
