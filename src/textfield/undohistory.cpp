#include "textfield/undohistory.h"

#include <algorithm>
#include <limits>

namespace qf {

namespace {

qint64 costOf(const UndoStep &step)
{
    qint64 n = qint64(sizeof(UndoStep)) + qint64(step.batches.capacity() * sizeof(EditBatch));
    for (const EditBatch &b : step.batches)
        n += qint64(b.ranges.capacity() * sizeof(EditRange)) + qint64(b.stash.capacity()) * qint64(sizeof(QChar));
    return n;
}

// The ranges that take the text after a batch back to before it.
std::vector<EditRange> inverted(const std::vector<EditRange> &ranges)
{
    std::vector<EditRange> out;
    out.reserve(ranges.size());
    qsizetype delta = 0;
    for (const EditRange &r : ranges) {
        out.push_back({r.start + delta, r.newLen, r.oldLen});
        delta += r.newLen - r.oldLen;
    }
    return out;
}

bool isNoop(const UndoStep &step)
{
    for (const EditBatch &b : step.batches) {
        for (const EditRange &r : b.ranges) {
            if (r.oldLen != 0 || r.newLen != 0)
                return false;
        }
    }
    return true;
}

// Whether the step, sitting on the undo stack, left `text` as it found it:
// a group whose writes cancel out, a drag dropped where it came from. Only
// the stretch its batches touched is rebuilt and compared.
bool cancelsOut(const UndoStep &step, const QString &text)
{
    if (isNoop(step))
        return true;
    qsizetype net = 0;
    for (const EditBatch &b : step.batches) {
        for (const EditRange &r : b.ranges)
            net += r.newLen - r.oldLen;
    }
    // One batch is never written with what was there; several that change
    // the length cannot cancel out.
    if (step.batches.size() < 2 || net != 0)
        return false;

    // [lo, hi) of the current text holds every change, carried forward
    // through each batch in turn.
    qsizetype lo = std::numeric_limits<qsizetype>::max();
    qsizetype hi = -1;
    for (const EditBatch &b : step.batches) {
        const bool carried = hi >= 0;
        qsizetype delta = 0;
        qsizetype newLo = lo;
        qsizetype newHi = hi;
        qsizetype spanLo = std::numeric_limits<qsizetype>::max();
        qsizetype spanHi = -1;
        for (const EditRange &r : b.ranges) {
            const qsizetype at = r.start + delta;
            if (carried) {
                if (r.start + r.oldLen <= lo)
                    newLo = lo + delta + r.newLen - r.oldLen;
                else if (r.start < lo)
                    newLo = at;
                if (r.start + r.oldLen <= hi)
                    newHi = hi + delta + r.newLen - r.oldLen;
                else if (r.start < hi)
                    newHi = at + r.newLen;
            }
            spanLo = std::min(spanLo, at);
            spanHi = std::max(spanHi, at + r.newLen);
            delta += r.newLen - r.oldLen;
        }
        lo = carried ? std::min(newLo, spanLo) : spanLo;
        hi = carried ? std::max(newHi, spanHi) : spanHi;
    }
    if (hi < lo)
        return true;

    // The stretch as it was before the step, rebuilt from the current one.
    QString before = text.mid(lo, hi - lo);
    for (auto b = step.batches.rbegin(); b != step.batches.rend(); ++b) {
        const std::vector<EditRange> inv = inverted(b->ranges);
        qsizetype offset = b->stash.size();
        for (size_t i = inv.size(); i-- > 0;) {
            offset -= inv[i].newLen;
            before.replace(inv[i].start - lo, inv[i].oldLen, b->stash.constData() + offset, inv[i].newLen);
        }
    }
    return QStringView(before) == QStringView(text).mid(lo, hi - lo);
}

// Adds a typed edit to a typing step of one range, when it continues it:
// more typing at its end, or deleting forwards or backwards from there.
bool mergeTyping(UndoStep &step, const EditRange &r, const QString &removed)
{
    if (step.batches.size() != 1 || step.batches.front().ranges.size() != 1)
        return false;
    EditRange &s = step.batches.front().ranges.front();
    QString &stash = step.batches.front().stash;
    const qsizetype caret = s.start + s.newLen;
    if (r.oldLen == 0) {
        if (r.start != caret)
            return false;
        s.newLen += r.newLen;
        return true;
    }
    if (r.newLen != 0)
        return false;
    if (r.start == caret) { // deleting forwards
        s.oldLen += r.oldLen;
        stash += removed;
        return true;
    }
    if (r.start + r.oldLen == caret) { // deleting backwards
        if (r.start >= s.start) {
            s.newLen -= r.oldLen;
            return true;
        }
        const qsizetype ahead = s.start - r.start;
        stash.prepend(QStringView(removed).left(ahead));
        s.oldLen += ahead;
        s.start = r.start;
        s.newLen = 0;
        return true;
    }
    return false;
}

// A merged typing step that writes what it replaced. Only a step whose
// lengths match is compared, so the cost is that of the typing.
bool typingCancelledOut(const UndoStep &step, const TextBuffer &text)
{
    const EditRange &r = step.batches.front().ranges.front();
    return r.oldLen == r.newLen && text.mid(r.start, r.newLen) == step.batches.front().stash;
}

} // namespace

void UndoHistory::setBudget(qint64 bytes)
{
    m_budget = std::max<qint64>(bytes, 0);
    trim();
}

void UndoHistory::clear()
{
    clear(m_undo);
    clear(m_redo);
    m_groupStep.batches.clear();
}

void UndoHistory::record(EditBatch &&batch, Selection before, Selection after)
{
    clear(m_redo);
    if (m_groupDepth > 0) {
        m_groupStep.batches.push_back(std::move(batch));
        return;
    }
    UndoStep step{{}, before, after};
    step.batches.push_back(std::move(batch));
    push(m_undo, std::move(step));
    trim();
}

bool UndoHistory::recordWidgetEdit(const EditRange &range, QString &&removed, std::optional<Selection> before,
                                   bool typing, bool insertedBreak, const TextBuffer &text)
{
    if (m_groupDepth > 0) {
        record(EditBatch{{range}, std::move(removed)}, {}, {});
        return false;
    }
    if (typing && m_typingStepOpen && !m_undo.empty() && mergeTyping(m_undo.back(), range, removed)) {
        clear(m_redo);
        if (typingCancelledOut(m_undo.back(), text)) {
            // Typing that cancelled out (a Return taken back with
            // Backspace) leaves no step, not even while it goes on.
            pop(m_undo);
            m_typingStepOpen = false;
            return false;
        }
        recost(m_undo.back());
        trim();
    } else {
        const Selection fallback = range.oldLen > 0 ? Selection{range.start, range.start + range.oldLen}
                                                    : Selection{range.start, range.start};
        record(EditBatch{{range}, std::move(removed)}, before.value_or(fallback), {});
    }
    m_typingStepOpen = typing && !insertedBreak;
    return true;
}

void UndoHistory::continueTypingStep()
{
    if (m_groupDepth == 0)
        m_typingStepOpen = true;
}

void UndoHistory::endTypingStep()
{
    m_typingStepOpen = false;
    if (m_groupDepth == 0 && !m_undo.empty() && isNoop(m_undo.back()))
        pop(m_undo);
}

void UndoHistory::setNewestStepAfter(Selection after)
{
    if (m_groupDepth == 0 && !m_undo.empty())
        m_undo.back().after = after;
}

void UndoHistory::beginGroup(Selection before)
{
    if (m_groupDepth == 0) {
        // Ended as outside a group, so that a step typing cancelled out goes.
        endTypingStep();
        m_groupStep = UndoStep{};
        m_groupStep.before = before;
    }
    ++m_groupDepth;
}

bool UndoHistory::endGroup()
{
    return m_groupDepth > 0 && --m_groupDepth == 0;
}

void UndoHistory::commitGroup(const QString &text, Selection after)
{
    if (!m_groupStep.batches.empty() && !cancelsOut(m_groupStep, text)) {
        m_groupStep.after = after;
        push(m_undo, std::move(m_groupStep));
        clear(m_redo);
        trim();
    }
    m_groupStep = UndoStep{};
}

std::optional<Selection> UndoHistory::replay(Direction direction, const Apply &apply)
{
    const bool undo = direction == Direction::Undo;
    std::vector<UndoStep> &from = undo ? m_undo : m_redo;
    if (m_groupDepth > 0 || from.empty())
        return std::nullopt;
    UndoStep step = pop(from);
    auto run = [&](EditBatch &b, const std::vector<EditRange> &ranges) { b.stash = apply(ranges, b.stash); };
    if (undo) {
        for (auto it = step.batches.rbegin(); it != step.batches.rend(); ++it)
            run(*it, inverted(it->ranges));
    } else {
        for (EditBatch &b : step.batches)
            run(b, b.ranges);
    }
    const Selection select = undo ? step.before : step.after;
    push(undo ? m_redo : m_undo, std::move(step));
    trim();
    return select;
}

void UndoHistory::push(std::vector<UndoStep> &stack, UndoStep &&step)
{
    step.bytes = costOf(step);
    m_bytes += step.bytes;
    stack.push_back(std::move(step));
}

UndoStep UndoHistory::pop(std::vector<UndoStep> &stack)
{
    UndoStep step = std::move(stack.back());
    stack.pop_back();
    m_bytes -= step.bytes;
    return step;
}

void UndoHistory::clear(std::vector<UndoStep> &stack)
{
    for (const UndoStep &step : stack)
        m_bytes -= step.bytes;
    stack.clear();
}

// After a step's pieces grew or shrank in place (typing merges).
void UndoHistory::recost(UndoStep &step)
{
    m_bytes -= step.bytes;
    step.bytes = costOf(step);
    m_bytes += step.bytes;
}

// Drops the oldest steps while the history is over its budget: the bottom of
// the undo stack, then the far end of the redo stack.
void UndoHistory::trim()
{
    auto dropOldest = [this](std::vector<UndoStep> &stack, size_t keepAtLeast) {
        size_t n = 0;
        while (m_bytes > m_budget && stack.size() - n > keepAtLeast) {
            m_bytes -= stack[n].bytes;
            ++n;
        }
        stack.erase(stack.begin(), stack.begin() + qsizetype(n));
    };
    dropOldest(m_undo, m_redo.empty() ? 1 : 0);
    dropOldest(m_redo, m_undo.empty() ? 1 : 0);
}

} // namespace qf
