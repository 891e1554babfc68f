/*
 * The text field's commands are built on a private part that holds the buffer, the undo history
 * and the bridge to the view. Each edit becomes sorted EditRange records plus their concatenated
 * new text and goes to write() with the selection before and after. loadText instead swaps the
 * whole buffer and clears the history. Inside an edit group, the view notification and final
 * selection are held in groupChange and groupSelection until the outermost endEditGroup, which
 * then commits one history step.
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

// The default budget published in the header must equal the history's own default, and this is
// checked at compile time.
static_assert(TextField::DefaultHistoryBudget == UndoHistory::DefaultBudget);


TextField::TextField(QWidget *parent)
    : TextView(parent)
    , d(std::make_unique<Private>(this))
{
    // The view reads the buffer through TextSource, so it sees a pending typing run without the
    // run being flushed.
    setSource(&d->buffer);
    connect(this, &TextView::cursorPositionChanged, this, [this] { d->onCaretMoved(); });
    connect(this, &TextView::selectionChanged, this, [this] { d->onCaretMoved(); });
    connect(this, &TextView::editRequested, this,
            [this](qsizetype start, qsizetype length, const QString &text) { d->onEditRequested(start, length, text); });
    connect(this, &TextView::dropRequested, this,
            [this](qsizetype at, const QMimeData *data, bool move) { d->onDropRequested(at, data, move); });
    connect(this, &TextView::undoRequested, this, &TextField::undo);
    connect(this, &TextView::redoRequested, this, &TextField::redo);
    // Extra actions follow a separator, and only when at least one was added.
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
    // Members are destroyed before the base class, so the view must stop pointing at the buffer,
    // which d owns, before TextView's destructor runs.
    setSource(nullptr);
}

QString TextField::Text() const
{
    return d->buffer.text();
}

void TextField::setText(const QString &text)
{
    // text() flushes any pending run before the comparison; equal text writes nothing, so there is
    // no undo step and no contentChanged.
    if (text == d->buffer.text())
        return;
    // One range covers the whole old text: old length 10 and new text of 4 give {0, 10, 4}, and
    // the caret ends at 0.
    d->write({{0, d->buffer.length(), text.size()}}, text, d->currentSelection(), {0, 0});
}

void TextField::loadText(const QString &text)
{
    loadText(prepareText(text, d->progress));
}

void TextField::PreparedText::chop(qsizetype count)
{
    // Out-of-range counts are clamped: with a 5-character text, a count of 9 chops all 5, and -2
    // chops none.
    count = std::clamp<qsizetype>(count, 0, text.size());
    text.chop(count);
    // The index is updated in place at the new end rather than rebuilt.
    index.splice(text, text.size(), count, 0);
}

TextField::PreparedText TextField::prepareText(QString text, ProgressSink *progress)
{
    PreparedText prepared{std::move(text), {}};
    // Only a text of at least four ProgressEvery units with a sink gets the reporting build;
    // smaller ones build silently.
    if (progress && prepared.text.size() >= 4 * LineIndex::ProgressEvery)
        prepared.index.build(prepared.text, [progress](qsizetype done, qsizetype total) { progress->advance(done, total); });
    else
        prepared.index.build(prepared.text);
    return prepared;
}

void TextField::loadText(PreparedText &&prepared)
{
    d->endTypingStep();
    // Compared before the move empties prepared.text.
    const bool differs = prepared.text != d->buffer.text();
    // Cleared first: the old text goes with its steps instead of lingering
    // next to the new one.
    d->history.clear();
    if (differs) {
        const qsizetype oldLength = d->buffer.length();
        const qsizetype newLength = prepared.text.size();
        // The index built in prepareText is handed over, so the loaded text is indexed only once.
        d->buffer.replaceAll(std::move(prepared.text), std::move(prepared.index));
        // The whole text: the view forgets every layout and width.
        d->tellView({0, oldLength, newLength});
    }
    // The caret goes to the start even when the text was unchanged.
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
    // Example: with a 10-character text, start 15 becomes a caret at 10.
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
    // A negative length counts as 0, and the end stops at the text's end: start 8 and length 5 on
    // 10 characters select 8 to 10.
    const qsizetype end = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), start, d->buffer.length());
    d->select({start, end});
}

QString TextField::SelText() const
{
    const Selection s = d->currentSelection();
    // mid reads through the pending run, so reading the selection does not flush it.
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
    // Only CR LF has two characters; any one-character break other than LF is reported as Cr.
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
    // Other styles turn each CR LF pair into the document's break; a lone CR or LF in the input
    // stays as it is.
    if (lineBreakStyle() == LineBreakStyle::CrLf)
        return crlfText;
    QString out = crlfText;
    out.replace(QStringLiteral("\r\n"), lineBreak());
    return out;
}

void TextField::beginEditGroup()
{
    // Only the outermost begin ends the typing step and resets the deferred scroll; nested begins
    // just deepen the history's group.
    const bool outermost = !d->history.inGroup();
    if (outermost)
        d->endTypingStep();
    d->history.beginGroup(d->currentSelection());
    if (outermost)
        d->groupWantsVisible = false;
}

void TextField::endEditGroup()
{
    // Until endGroup reports true, the gathered change and selection stay held.
    if (!d->history.endGroup())
        return;
    const std::optional<fieldwrite::Change> change = std::exchange(d->groupChange, std::nullopt);
    const std::optional<Selection> sel = std::exchange(d->groupSelection, std::nullopt);
    if (change)
        d->tellView(*change);
    if (sel)
        d->select(*sel);
    // text() flushes any pending run, so the committed step sees the exact text.
    d->history.commitGroup(d->buffer.text(), d->currentSelection());
    // ensureCursorVisible calls made during the group are carried out once, here.
    if (d->groupWantsVisible)
        ensureCaretVisible();
    d->updateUndoSignals();
}

bool TextField::canTake(const EditSize &size)
{
    // The length limit is checked before any memory estimate.
    if (size.newLength > MaxLength)
        return false;
    // The new text and the replaced pieces kept for undo, each written
    // character once more while it is gathered; then the records per range
    // and the line index's entries, which may grow by half at once.
    constexpr qint64 PerRange = sizeof(EditRange) + 64;
    constexpr qint64 PerLine = 2 * sizeof(quint32);
    // Two bytes per UTF-16 unit, and eight per written break. Example on a 64-bit build: 10,000
    // characters growing to 11,000 by one range that removes 1,000, writes 2,000 and holds 10
    // breaks gives 22,000 + 2,000 + 4,000 + 88 + 80 = 28,168 bytes.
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
        // A start equal to the previous end is allowed, so adjacent ranges pass. Any failure
        // returns before anything changes.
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
        // The caret is tracked in post-edit coordinates for every entry, skipped ones included.
        // For (2, 3, "xy") then (10, 1, "abc"), delta becomes -1 and the caret ends at 10 - 1 + 3
        // = 12.
        caret = r.start + delta + r.text.size();
        delta += r.text.size() - r.length;
        // An entry that rewrites what is already there is left out of ranges, so that stretch is
        // neither recorded nor redrawn.
        if (QStringView(current).mid(r.start, r.length) == QStringView(r.text))
            continue;
        ranges.push_back({r.start, r.length, r.text.size()});
        total += r.text.size();
    }
    // Every entry was a no-op: nothing is written, and only the caret moves.
    if (ranges.empty()) {
        d->endTypingStep();
        d->select({caret, caret});
        return true;
    }
    QString texts;
    texts.reserve(total);
    // The same equality test as above keeps the concatenated texts in step with ranges.
    for (const Replacement &r : replacements) {
        if (QStringView(current).mid(r.start, r.length) != QStringView(r.text))
            texts += r.text;
    }
    // The sink is attached only for this write, so other buffer work reports nothing.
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

ProgressSink *TextField::progressSink() const
{
    return d->progress;
}

void TextField::setProgressSink(ProgressSink *sink)
{
    d->progress = sink;
}

void TextField::ensureCursorVisible()
{
    // Inside a group, scrolling waits for endEditGroup.
    if (d->history.inGroup())
        d->groupWantsVisible = true;
    else
        ensureCaretVisible();
}

QRect TextField::cursorRect() const
{
    // pointOf is called through a non-const pointer.
    auto *self = const_cast<TextField *>(this);
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    // The caret is at least one pixel wide, even if the style reports 0, and one line high.
    return QRect(self->pointOf(caretPosition()), QSize(std::max(1, width), lineHeight()));
}

void TextField::insertPlainText(const QString &text)
{
    // As the view writes a commit: every break in the document's style.
    const QString lb = lineBreak();
    QString written;
    written.reserve(text.size());
    // A CR LF pair is consumed as one break. In an LF document, "a\r\nb\nc" becomes "a\nb\nc".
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
    // An empty text makes no write and no undo step.
    if (d->buffer.length() == 0)
        return;
    d->write({{0, d->buffer.length(), 0}}, QString(), d->currentSelection(), {0, 0});
}

void TextField::setPlainText(const QString &text)
{
    // The group makes the clear and the insert one undo step and one display update.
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
    // A change still held for the end of a group counts as an inconsistency.
    if (d->groupChange)
        return QStringLiteral("a change is waiting for the end of a group");
    if (source() != &d->buffer)
        return QStringLiteral("the view shows another text");
    const qsizetype len = d->buffer.length();
    // Caret and anchor must lie in [0, len] and must not split a pair: in "a\r\nb", position 2
    // falls between CR and LF.
    for (const qsizetype p : {caretPosition(), anchorPosition()}) {
        if (p < 0 || p > len)
            return QStringLiteral("caret or anchor %1 outside the text of %2").arg(p).arg(len);
        if (p > 0 && p < len && d->buffer.at(p - 1) == Cr && d->buffer.at(p) == Lf)
            return QStringLiteral("caret or anchor %1 inside a CR LF").arg(p);
    }
    return {};
}

void TextField::addContextMenuAction(QAction *action)
{
    // Only the pointer is kept; the action is added to each context menu as it is about to show.
    m_contextActions.append(action);
}

} // namespace qf
