#include "textfield/textfield.h"

#include "platform/memorybudget.h"
#include "textfield/displaysync.h"
#include "textfield/droptarget.h"
#include "textfield/textbuffer.h"
#include "textfield/textchars.h"
#include "textfield/undohistory.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <utility>

namespace qf {

using namespace textchars;

static_assert(TextField::DefaultHistoryBudget == UndoHistory::DefaultBudget);

// Holds the text, its display and its history, and makes every change go
// through all three in the right order: commands write the text first and
// then the display, edits made in the widget come the other way.
struct TextField::Private
{
    // Drops are handled on the viewport, which QAbstractScrollArea serves
    // without passing through TextField::event().
    struct DropFilter : QObject
    {
        explicit DropFilter(Private *owner) : d(owner) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Drop && watched == d->q->viewport())
                return d->q->dropFiles(static_cast<QDropEvent *>(event))
                    || d->dropText(static_cast<QDropEvent *>(event));
            return false;
        }
        Private *d;
    };

    explicit Private(TextField *field)
        : q(field)
        , display(field, [this](int from, int removed) { onWidgetEdit(from, removed); },
                  [this] { onWidgetEditDone(); })
    {
    }

    TextField *q;
    TextBuffer buffer;
    DisplaySync display;
    UndoHistory history;
    DropFilter *dropFilter = nullptr;

    bool undoWasAvailable = false;
    bool redoWasAvailable = false;
    bool groupWantsVisible = false;
    // The selection set inside a group. Moving the widget's cursor while the
    // display has edits waiting for the end of the group can crash Qt's
    // layout, so the cursor follows at the end.
    std::optional<Selection> groupSelection;

    // A widget edit has been read into the text; the widget has not yet
    // finished it (Qt reports contentsChanged after contentsChange).
    bool widgetEditPending = false;
    // That edit is in the newest undo step, whose selection after is known
    // once the widget has finished it.
    bool newestStepAwaitsSelection = false;
    // Inside the widget's own key or input method handling.
    int keyInputDepth = 0;
    // That input is typing, which merges into one undo step.
    bool inputIsTyping = false;
    std::optional<Selection> selectionBeforeInput;
    // Counts content changes, so a caller can tell whether one happened.
    quint64 revision = 0;

    QList<QKeySequence> windowShortcuts;

    Selection currentSelection() const
    {
        if (groupSelection)
            return *groupSelection;
        return display.selection();
    }

    void select(Selection s)
    {
        if (history.inGroup()) {
            groupSelection = s;
            return;
        }
        display.select(s, buffer.length());
    }

    void ensureVisible()
    {
        if (history.inGroup())
            groupWantsVisible = true;
        else
            q->ensureCursorVisible();
    }

    void updateUndoSignals()
    {
        const bool u = history.canUndo();
        const bool r = history.canRedo();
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
        Q_EMIT q->contentChanged();
    }

    // Whatever ends the typing step ends the typing run too.
    void endTypingStep()
    {
        buffer.endTypingRun();
        history.endTypingStep();
        updateUndoSignals();
    }

    // ---- commands: the text first, then the display ---------------------

    void write(std::vector<EditRange> &&ranges, const QString &newTexts, Selection before, Selection after)
    {
        endTypingStep();
        QString old = display.apply(buffer, ranges, newTexts);
        history.record(EditBatch{std::move(ranges), std::move(old)}, before, after);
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
        if (QStringView(buffer.text()).mid(start, len) == QStringView(s)) {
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
        // Several batches show as one display update.
        const bool several = history.batchesToReplay(direction) > 1;
        if (several)
            display.beginBlock();
        const std::optional<Selection> sel = history.replay(
                direction, [this](const std::vector<EditRange> &ranges, const QString &texts) {
                    return display.apply(buffer, ranges, texts);
                });
        if (several)
            display.endBlock();
        if (!sel)
            return;
        select(*sel);
        q->ensureCursorVisible();
        contentChanged();
        updateUndoSignals();
    }

    // ---- edits made in the widget: the display first, then the text -----

    void onWidgetEdit(int from, int removed)
    {
        std::optional<DisplaySync::WidgetEdit> edit = display.readEdit(from, removed, buffer, keyInputDepth > 0);
        if (!edit)
            return;
        newestStepAwaitsSelection = history.recordWidgetEdit(edit->range, std::move(edit->removed),
                                                             selectionBeforeInput, inputIsTyping,
                                                             edit->insertedBreak, buffer);
        widgetEditPending = true;
    }

    void onWidgetEditDone()
    {
        if (!widgetEditPending)
            return;
        widgetEditPending = false;
        display.finishEdit();
        if (newestStepAwaitsSelection)
            history.setNewestStepAfter(currentSelection());
        newestStepAwaitsSelection = false;
        contentChanged();
        updateUndoSignals();
    }

    void onCaretMoved()
    {
        if (display.isWritingDisplay() || widgetEditPending || keyInputDepth > 0)
            return;
        endTypingStep();
    }

    bool dropText(QDropEvent *e)
    {
        const QMimeData *md = e->mimeData();
        if (q->isReadOnly() || !md || !md->hasText())
            return false;
        // Lets the widget drop its drag caret and stop auto-scrolling.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(q->viewport(), &leave);

        const qsizetype target = display.textPositionAt(e->position().toPoint());
        const bool move = e->dropAction() == Qt::MoveAction && (e->source() == q->viewport() || e->source() == q);
        const QString dropped = md->text();
        q->beginEditGroup();
        const Selection sel = currentSelection();
        if (const std::optional<qsizetype> at = dropInsertPosition(target, sel, move)) {
            if (move)
                replaceSelection(QString());
            select({*at, *at});
            replaceSelection(dropped);
        }
        q->endEditGroup();
        e->acceptProposedAction();
        return true;
    }
};

TextField::TextField(QWidget *parent)
    : QPlainTextEdit(parent)
    , d(std::make_unique<Private>(this))
{
    setLineWrapMode(NoWrap);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { d->onCaretMoved(); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { d->onCaretMoved(); });
    d->dropFilter = new Private::DropFilter(d.get());
    viewport()->installEventFilter(d->dropFilter);
}

TextField::~TextField()
{
    // Base destructors still emit; nothing may reach the private part then.
    d->display.stopReporting();
    disconnect(this, nullptr, this, nullptr);
    viewport()->removeEventFilter(d->dropFilter);
    delete d->dropFilter;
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
    if (differs)
        d->display.apply(d->buffer, {{0, d->buffer.length(), text.size()}}, text);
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
    return d->buffer.text().mid(s.start(), s.length());
}

void TextField::setSelText(const QString &text)
{
    d->replaceSelection(text);
}

QColor TextField::ForeColor() const
{
    return palette().color(QPalette::Text);
}

void TextField::setForeColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QColor TextField::BackColor() const
{
    return palette().color(QPalette::Base);
}

void TextField::setBackColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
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
    if (outermost) {
        d->groupWantsVisible = false;
        d->display.beginBlock();
    }
}

void TextField::endEditGroup()
{
    if (!d->history.endGroup())
        return;
    d->display.endBlock();
    if (const std::optional<Selection> sel = std::exchange(d->groupSelection, std::nullopt))
        d->select(*sel);
    d->history.commitGroup(d->buffer.text(), d->currentSelection());
    if (d->groupWantsVisible)
        ensureCursorVisible();
    d->updateUndoSignals();
}

bool TextField::canTake(const EditSize &size)
{
    if (size.newLength > MaxLength)
        return false;
    // The new text, the replaced pieces kept for undo, and each written
    // character three times more while it is gathered and shown; then the
    // records per range and what the display spends on each new line.
    constexpr qint64 PerRange = sizeof(EditRange) + sizeof(DisplaySync::Cluster) + 64;
    constexpr qint64 PerLine = 512;
    const qint64 bytes = 2 * qint64(size.newLength) + 2 * qint64(size.removed) + 6 * qint64(size.written)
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
    d->write(std::move(ranges), texts, d->currentSelection(), {caret, caret});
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

QString TextField::consistencyError() const
{
    const QString bufferError = d->buffer.consistencyError();
    return bufferError.isEmpty() ? d->display.consistencyError(d->buffer) : bufferError;
}

bool TextField::event(QEvent *event)
{
    // Typing has stopped: spare the next reader the flush.
    if (event->type() == QEvent::FocusOut)
        d->buffer.endTypingRun();
    if (event->type() == QEvent::ShortcutOverride && !d->windowShortcuts.isEmpty()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeyCombination combo(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
        for (const QKeySequence &s : std::as_const(d->windowShortcuts)) {
            if (!s.isEmpty() && s[0] == combo) {
                // Left unaccepted, the key goes to the window's shortcut map.
                event->ignore();
                return true;
            }
        }
    }
    return QPlainTextEdit::event(event);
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
        if (!isReadOnly()) {
            if (undoKey)
                undo();
            else
                redo();
        }
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isReadOnly()) {
        // Shift+Enter would insert U+2028 and Enter a bare block break.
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
    const QTextCursor before = textCursor();
    QPlainTextEdit::keyPressEvent(event);
    d->selectionBeforeInput.reset();
    if (revision == d->revision) {
        const QTextCursor after = textCursor();
        if (after.anchor() != before.anchor() || after.position() != before.position())
            d->endTypingStep();
    }
}

void TextField::inputMethodEvent(QInputMethodEvent *event)
{
    QScopedValueRollback<int> depth(d->keyInputDepth, d->keyInputDepth + 1);
    QScopedValueRollback<bool> typing(d->inputIsTyping, true);
    d->selectionBeforeInput = d->currentSelection();
    QPlainTextEdit::inputMethodEvent(event);
    d->selectionBeforeInput.reset();
}

void TextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    const bool editable = !isReadOnly();
    for (QAction *action : menu->actions()) {
        const bool isUndo = action->objectName() == QLatin1String("edit-undo");
        const bool isRedo = action->objectName() == QLatin1String("edit-redo");
        if (!isUndo && !isRedo)
            continue;
        // The built-in actions talk to the document's own (disabled) undo.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        if (isUndo) {
            connect(action, &QAction::triggered, this, &TextField::undo);
            action->setEnabled(editable && isUndoAvailable());
        } else {
            connect(action, &QAction::triggered, this, &TextField::redo);
            action->setEnabled(editable && isRedoAvailable());
        }
    }
    if (!m_contextActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_contextActions);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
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
    if (!source || !source->hasText() || isReadOnly())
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

bool TextField::dropFiles(QDropEvent *event)
{
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty())
        return false;
    // Lets the widget drop its drag caret and stop auto-scrolling.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport(), &leave);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    Q_EMIT filesDropped(files);
    return true;
}

void TextField::zoomBy(int steps)
{
    m_zoomSteps = std::clamp(m_zoomSteps + steps, -64, 64);
    applyZoom();
}

void TextField::resetZoom()
{
    m_zoomSteps = 0;
    applyZoom();
}

void TextField::applyZoom()
{
    // The display's font only, so font() stays the one chosen.
    QFont shown = font();
    if (shown.pointSizeF() > 0)
        shown.setPointSizeF(std::clamp(shown.pointSizeF() + m_zoomSteps, 2.0, 400.0));
    else if (shown.pixelSize() > 0)
        shown.setPixelSize(std::clamp(shown.pixelSize() + m_zoomSteps, 2, 500));
    d->display.setFont(shown);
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
        QPlainTextEdit::wheelEvent(event);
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
    // The base has just shown the new font at its own size.
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_zoomSteps = 0;
        m_wheelRemainder = 0;
    }
}

} // namespace qf
