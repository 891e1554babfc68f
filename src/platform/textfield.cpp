#include "platform/textfield.h"

#include "platform/linebreakrule.h"
#include "platform/memorybudget.h"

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
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

namespace qf {

namespace {

constexpr char16_t Cr = u'\r';
constexpr char16_t Lf = u'\n';
constexpr char16_t ParaSep = 0x2029;
constexpr char16_t FrameBegin = 0xFDD0;
constexpr char16_t FrameEnd = 0xFDD1;
constexpr char16_t Substitute = 0xFFFD;

// Lines per cached CR LF prefix count.
constexpr size_t ChunkLines = 1024;
// Beyond this distance a text position is located by search, not by scanning.
constexpr qsizetype ScanLimit = 4096;
// Replaced ranges closer than this on one line share one display edit:
// rewriting a few unchanged characters is cheaper than another cursor edit.
constexpr qsizetype MergeGap = 64;
// Spare capacity a typing run starts with, so that bringing the text up to
// date is one move of its tail, not a reallocation.
constexpr qsizetype RunRoom = 4096;

inline bool isBreak(char16_t c)
{
    return c == Cr || c == Lf || c == ParaSep;
}

// Characters that end a line or are shown differently.
inline bool isLineOrMarker(char16_t c)
{
    if (c <= Cr)
        return c == Cr || c == Lf;
    return c == ParaSep || c == FrameBegin || c == FrameEnd;
}

inline char16_t displayChar(char16_t c)
{
    if (isBreak(c))
        return ParaSep;
    if (c == FrameBegin || c == FrameEnd)
        return Substitute;
    return c;
}

inline const char16_t *chars(const QString &s)
{
    return reinterpret_cast<const char16_t *>(s.constData());
}

qsizetype findBreak(const QString &s, qsizetype from, qsizetype to)
{
    const char16_t *p = chars(s);
    for (qsizetype i = from; i < to; ++i) {
        if (isBreak(p[i]))
            return i;
    }
    return -1;
}

// Display form of a slice that starts and ends on line boundaries: one
// paragraph separator per line break, frame markers replaced (QTextCursor
// would split blocks on them). Appends one CR LF flag per break when asked.
void appendDisplay(QStringView s, QString &out, std::vector<quint8> *flags)
{
    const qsizetype base = out.size();
    out.resize(base + s.size());
    char16_t *begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *o = begin + base;
    const char16_t *p = s.utf16();
    const char16_t *e = p + s.size();
    while (p < e) {
        const char16_t c = *p++;
        if (!isLineOrMarker(c)) {
            *o++ = c;
        } else if (isBreak(c)) {
            const bool crlf = c == Cr && p < e && *p == Lf;
            p += crlf ? 1 : 0;
            *o++ = ParaSep;
            if (flags)
                flags->push_back(crlf ? 1 : 0);
        } else {
            *o++ = Substitute;
        }
    }
    out.truncate(o - begin);
}

// Whether the unchanged text [from, to) is short and holds no line break.
bool isShortGap(const char16_t *text, qsizetype from, qsizetype to)
{
    if (to - from > MergeGap)
        return false;
    return std::none_of(text + from, text + to, isBreak);
}

void appendFlags(QStringView s, std::vector<quint8> &flags)
{
    const char16_t *p = s.utf16();
    const char16_t *e = p + s.size();
    while (p < e) {
        const char16_t c = *p++;
        if (!isBreak(c))
            continue;
        const bool crlf = c == Cr && p < e && *p == Lf;
        p += crlf ? 1 : 0;
        flags.push_back(crlf ? 1 : 0);
    }
}

// One replaced range: start in the coordinates before the edit.
struct Range
{
    qsizetype start;
    qsizetype oldLen;
    qsizetype newLen;
};

// Sorted, disjoint ranges applied in one pass. stash holds the text the
// ranges do not currently show: the old pieces while the batch sits on the
// undo stack, the new pieces while it sits on the redo stack. The other side
// is always readable from the current text, so it is never stored.
struct Batch
{
    std::vector<Range> ranges;
    QString stash;
};

struct Sel
{
    qsizetype anchor = 0;
    qsizetype pos = 0;

    qsizetype start() const { return std::min(anchor, pos); }
    qsizetype length() const { return std::abs(anchor - pos); }
};

struct Step
{
    std::vector<Batch> batches;
    Sel before;
    Sel after;
    qint64 bytes = 0; // as counted in the history's total
};

qint64 costOf(const Step &step)
{
    qint64 n = qint64(sizeof(Step)) + qint64(step.batches.capacity() * sizeof(Batch));
    for (const Batch &b : step.batches)
        n += qint64(b.ranges.capacity() * sizeof(Range)) + qint64(b.stash.capacity()) * qint64(sizeof(QChar));
    return n;
}

std::vector<Range> inverted(const std::vector<Range> &ranges)
{
    std::vector<Range> out;
    out.reserve(ranges.size());
    qsizetype delta = 0;
    for (const Range &r : ranges) {
        out.push_back({r.start + delta, r.newLen, r.oldLen});
        delta += r.newLen - r.oldLen;
    }
    return out;
}

bool isNoop(const Step &step)
{
    for (const Batch &b : step.batches) {
        for (const Range &r : b.ranges) {
            if (r.oldLen != 0 || r.newLen != 0)
                return false;
        }
    }
    return true;
}

// Whether the step, sitting on the undo stack, left `text` as it found it:
// a group whose writes cancel out, a drag dropped where it came from. Only
// the stretch its batches touched is rebuilt and compared.
bool cancelsOut(const Step &step, const QString &text)
{
    if (isNoop(step))
        return true;
    qsizetype net = 0;
    for (const Batch &b : step.batches) {
        for (const Range &r : b.ranges)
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
    for (const Batch &b : step.batches) {
        const bool carried = hi >= 0;
        qsizetype delta = 0;
        qsizetype newLo = lo;
        qsizetype newHi = hi;
        qsizetype spanLo = std::numeric_limits<qsizetype>::max();
        qsizetype spanHi = -1;
        for (const Range &r : b.ranges) {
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
        const std::vector<Range> inv = inverted(b->ranges);
        qsizetype offset = b->stash.size();
        for (size_t i = inv.size(); i-- > 0;) {
            offset -= inv[i].newLen;
            before.replace(inv[i].start - lo, inv[i].oldLen, b->stash.constData() + offset, inv[i].newLen);
        }
    }
    return QStringView(before) == QStringView(text).mid(lo, hi - lo);
}

} // namespace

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
                    || d->handleDrop(static_cast<QDropEvent *>(event));
            return false;
        }
        Private *d;
    };

    struct Cluster
    {
        qsizetype a;           // widened old range [a, b)
        qsizetype b;
        qsizetype deltaBefore; // length change of the ranges before it
        qsizetype delta;       // length change of its own ranges
        qsizetype docA = 0;
        qsizetype docB = 0;
        qsizetype line = 0;    // display line holding a
        qsizetype oldBreaks = 0;
        size_t flagsFrom = 0;
        size_t flagsTo = 0;
    };

    explicit Private(TextField *field) : q(field) {}

    TextField *q;
    QTextDocument *doc = nullptr;
    DropFilter *dropFilter = nullptr;

    // The text as of the last flush. While a typing run is pending, the
    // characters typed at runAt stand in runText for master[runAt, runAt +
    // runRemoved), so a keystroke does not move the whole tail of master.
    // Neither holds a line break. Outside the typing path, read the text
    // only through text(), which flushes first.
    QString master;
    qsizetype runAt = -1;
    qsizetype runRemoved = 0;
    QString runText;
    // Per display line except the last: 1 when its break is CR LF.
    std::vector<quint8> crlfLine;
    qsizetype crlfCount = 0;
    mutable std::vector<qsizetype> chunkPrefix{0};
    mutable size_t chunkValid = 1;
    qsizetype docLen = 0;
    // Position in master, which a pending run leaves valid: runs hold no breaks.
    qsizetype firstBreak = -1;

    // Every step added or removed goes through pushStep(), popStep() or
    // clearSteps(), which keep historyBytes the sum of their costs.
    std::vector<Step> undoStack;
    std::vector<Step> redoStack;
    qint64 historyBytes = 0;
    qint64 historyBudget = DefaultHistoryBudget;
    bool mergeOpen = false;
    bool undoWasAvailable = false;
    bool redoWasAvailable = false;

    int groupDepth = 0;
    Step groupStep;
    QTextCursor groupCursor;
    bool groupWantsVisible = false;
    bool inOuterBlock = false;
    // The selection set inside a group. Moving the widget's cursor while the
    // display has edits waiting for the end of the group can crash Qt's
    // layout, so the cursor follows at the end.
    std::optional<Sel> groupSel;

    bool applying = false;
    bool docEditing = false;
    bool docStepTouched = false;
    qsizetype joinAt = -1;
    int inputDepth = 0;
    bool mergeableInput = false;
    std::optional<Sel> preEditSel;
    quint64 revision = 0;

    QList<QKeySequence> windowShortcuts;

    // ---- the text and the pending typing run ----------------------------

    QString &text()
    {
        flush();
        return master;
    }

    qsizetype textLength() const { return master.size() + runText.size() - runRemoved; }

    // A character of the current text, pending run included.
    char16_t at(qsizetype i) const
    {
        if (runAt < 0 || i < runAt)
            return chars(master)[i];
        if (i - runAt < runText.size())
            return chars(runText)[i - runAt];
        return chars(master)[i - runText.size() + runRemoved];
    }

    QString textMid(qsizetype from, qsizetype n) const
    {
        if (runAt < 0)
            return master.mid(from, n);
        const qsizetype to = from + n;
        const qsizetype runEnd = runAt + runText.size();
        QString out;
        out.reserve(n);
        if (from < runAt)
            out.append(master.constData() + from, std::min(to, runAt) - from);
        const qsizetype a = std::max(from, runAt);
        const qsizetype b = std::min(to, runEnd);
        if (a < b)
            out.append(runText.constData() + (a - runAt), b - a);
        const qsizetype c = std::max(from, runEnd);
        if (c < to)
            out.append(master.constData() + (c - runText.size() + runRemoved), to - c);
        return out;
    }

    void flush()
    {
        if (runAt < 0)
            return;
        master.replace(runAt, runRemoved, runText);
        // Runs hold no line breaks, so firstBreak only moves with the tail.
        if (firstBreak >= runAt)
            firstBreak += runText.size() - runRemoved;
        runAt = -1;
        runRemoved = 0;
        runText.clear();
    }

    // Typing replaces master[from, to) of the current text with typed, none
    // of them a line break.
    void typeIntoRun(qsizetype from, qsizetype to, QStringView typed)
    {
        const qsizetype runEnd = runAt + runText.size();
        if (runAt >= 0 && (from > runEnd || to < runAt))
            flush();
        if (runAt < 0) {
            if (!master.isDetached() || master.capacity() - master.size() < RunRoom) {
                // A shared or full text is copied or moved, and first writes
                // to the new pages are slow on some machines. That cost goes
                // to this keystroke, as it would without runs, not to the
                // next read; later runs find the room.
                master.reserve(master.size() + master.size() / 8 + RunRoom);
                master.replace(from, to - from, typed.constData(), typed.size());
                if (firstBreak >= to)
                    firstBreak += typed.size() - (to - from);
                return;
            }
            runAt = from;
            runRemoved = to - from;
            runText = typed.toString();
            return;
        }
        const qsizetype delta = runText.size() - runRemoved;
        const qsizetype a = std::max(from, runAt);
        runText.replace(a - runAt, std::min(to, runEnd) - a, typed.constData(), typed.size());
        runRemoved = std::max(to, runEnd) - delta - std::min(from, runAt);
        runAt = std::min(from, runAt);
    }

    // ---- mapping between text and display ----------------------------

    void invalidateFrom(qsizetype line)
    {
        chunkValid = std::min(chunkValid, size_t(line) / ChunkLines + 1);
    }

    qsizetype countCrlf(size_t from, size_t to) const
    {
        const quint8 *p = crlfLine.data();
        qsizetype n = 0;
        for (size_t i = from; i < to; ++i)
            n += p[i];
        return n;
    }

    // CR LF breaks on the display lines before line.
    qsizetype crlfBefore(qsizetype line) const
    {
        if (crlfCount == 0)
            return 0;
        if (crlfCount == qsizetype(crlfLine.size()))
            return line;
        const size_t c = size_t(line) / ChunkLines;
        if (chunkPrefix.size() < c + 1)
            chunkPrefix.resize(c + 1);
        while (chunkValid <= c) {
            const size_t i = chunkValid;
            chunkPrefix[i] = chunkPrefix[i - 1] + countCrlf((i - 1) * ChunkLines, i * ChunkLines);
            ++chunkValid;
        }
        return chunkPrefix[c] + countCrlf(c * ChunkLines, size_t(line));
    }

    struct Loc
    {
        qsizetype line;
        qsizetype doc;
    };

    // Display line and position of a text position; a position between the
    // CR and LF of a pair goes to before the CR.
    Loc locate(qsizetype t) const
    {
        if (crlfCount == 0)
            return {doc->findBlock(int(t)).blockNumber(), t};
        int lo = 0;
        int hi = doc->blockCount() - 1;
        while (lo < hi) {
            const int mid = lo + (hi - lo + 1) / 2;
            if (doc->findBlockByNumber(mid).position() + crlfBefore(mid) <= t)
                lo = mid;
            else
                hi = mid - 1;
        }
        const QTextBlock b = doc->findBlockByNumber(lo);
        const qsizetype offset = std::min<qsizetype>(t - b.position() - crlfBefore(lo), b.length() - 1);
        return {lo, b.position() + offset};
    }

    qsizetype textToDoc(qsizetype t) const
    {
        t = std::clamp<qsizetype>(t, 0, textLength());
        return crlfCount == 0 ? t : locate(t).doc;
    }

    qsizetype docToText(qsizetype pos) const
    {
        if (crlfCount == 0)
            return pos;
        return pos + crlfBefore(doc->findBlock(int(pos)).blockNumber());
    }

    Sel currentSel() const
    {
        if (groupSel)
            return *groupSel;
        const QTextCursor c = q->textCursor();
        return {docToText(c.anchor()), docToText(c.position())};
    }

    void applySel(Sel s)
    {
        if (groupDepth > 0) {
            groupSel = s;
            return;
        }
        QScopedValueRollback<bool> guard(applying, true);
        QTextCursor c = q->textCursor();
        c.setPosition(int(textToDoc(s.anchor)));
        c.setPosition(int(textToDoc(s.pos)), QTextCursor::KeepAnchor);
        q->setTextCursor(c);
    }

    void spliceLines(qsizetype line, qsizetype oldCount, const quint8 *flags, qsizetype newCount)
    {
        if (oldCount == 0 && newCount == 0)
            return;
        const auto first = crlfLine.begin() + line;
        crlfCount -= countCrlf(size_t(line), size_t(line + oldCount));
        crlfCount += std::accumulate(flags, flags + newCount, qsizetype(0));
        if (oldCount == newCount) {
            std::copy(flags, flags + newCount, first);
        } else {
            crlfLine.erase(first, first + oldCount);
            crlfLine.insert(crlfLine.begin() + line, flags, flags + newCount);
        }
        invalidateFrom(line);
    }

    // Keeps firstBreak right after the clusters' replacement (text is new).
    void updateFirstBreak(const std::vector<Cluster> &clusters, qsizetype oldLen)
    {
        const QString &text = this->text();
        const qsizetype fb = firstBreak;
        // The unchanged stretch [g0, g1) of the old text, shifted by shift.
        auto inGap = [&](qsizetype g0, qsizetype g1, qsizetype shift) -> qsizetype {
            if (fb < 0 || fb >= g1)
                return -1;
            if (fb >= g0)
                return fb + shift;
            return findBreak(text, g0 + shift, g1 + shift);
        };
        qsizetype g0 = 0;
        for (const Cluster &c : clusters) {
            qsizetype found = inGap(g0, c.a, c.deltaBefore);
            if (found < 0)
                found = findBreak(text, c.a + c.deltaBefore, c.b + c.deltaBefore + c.delta);
            if (found >= 0) {
                firstBreak = found;
                return;
            }
            g0 = c.b;
        }
        const Cluster &last = clusters.back();
        firstBreak = inGap(g0, oldLen, last.deltaBefore + last.delta);
    }

    QString lineBreak()
    {
        // text() first: flushing a typing run moves firstBreak.
        const QString &current = text();
        return documentLineBreakAt(current, firstBreak);
    }

    // ---- writing the text first, then the display ----------------------

    // Replaces sorted, disjoint ranges of the text with the concatenated
    // newTexts and brings the display along. Returns the replaced pieces.
    QString applyRanges(const std::vector<Range> &ranges, const QString &newTexts)
    {
        QScopedValueRollback<bool> guard(applying, true);
        QString &text = this->text();
        const qsizetype oldLen = text.size();
        const bool whole = ranges.size() == 1 && ranges[0].start == 0 && ranges[0].oldLen == oldLen;

        std::vector<Cluster> clusters;
        clusters.reserve(ranges.size());
        {
            const char16_t *m = chars(text);
            qsizetype delta = 0;
            // Widen every range by a neighbouring CR before or LF after, so
            // that no CR LF pair is cut and none can form across the ends.
            for (const Range &r : ranges) {
                qsizetype a = r.start;
                qsizetype b = r.start + r.oldLen;
                if (a > 0 && m[a - 1] == Cr)
                    --a;
                if (b < oldLen && m[b] == Lf)
                    ++b;
                const qsizetype d = r.newLen - r.oldLen;
                if (!clusters.empty()
                    && (a <= clusters.back().b || isShortGap(m, clusters.back().b, a))) {
                    clusters.back().b = std::max(clusters.back().b, b);
                    clusters.back().delta += d;
                } else {
                    clusters.push_back({a, b, delta, d});
                }
                delta += d;
            }

            // Display positions and lines of the clusters in the old state.
            qsizetype t = 0, dpos = 0, line = 0;
            for (Cluster &c : clusters) {
                if (c.a - t > ScanLimit) {
                    const Loc loc = locate(c.a);
                    t = c.a;
                    dpos = loc.doc;
                    line = loc.line;
                }
                for (bool inside : {false, true}) {
                    const qsizetype to = inside ? c.b : c.a;
                    if (inside) {
                        c.docA = dpos;
                        c.line = line;
                    }
                    while (t < to) {
                        const char16_t ch = m[t];
                        if (isBreak(ch)) {
                            t += (ch == Cr && t + 1 < oldLen && m[t + 1] == Lf) ? 2 : 1;
                            ++line;
                            c.oldBreaks += inside ? 1 : 0;
                        } else {
                            ++t;
                        }
                        ++dpos;
                    }
                }
                c.docB = dpos;
            }
        }

        QString old;
        if (whole) {
            old = std::move(text);
            text = newTexts;
        } else if (ranges.size() == 1) {
            const Range &r = ranges.front();
            old = text.mid(r.start, r.oldLen);
            text.replace(r.start, r.oldLen, newTexts.constData(), r.newLen);
        } else {
            const QChar *m = text.constData();
            QString out;
            out.reserve(oldLen + clusters.back().deltaBefore + clusters.back().delta);
            qsizetype prev = 0, offset = 0, oldTotal = 0;
            for (const Range &r : ranges)
                oldTotal += r.oldLen;
            old.reserve(oldTotal);
            for (const Range &r : ranges) {
                out.append(m + prev, r.start - prev);
                out.append(newTexts.constData() + offset, r.newLen);
                old.append(m + r.start, r.oldLen);
                offset += r.newLen;
                prev = r.start + r.oldLen;
            }
            out.append(m + prev, oldLen - prev);
            text = std::move(out);
        }

        std::vector<quint8> flags;
        if (whole && !inBlock()) {
            // Same path as QPlainTextEdit::setPlainText, which clears the
            // document far faster than removing its blocks one by one.
            QString display;
            display.reserve(text.size());
            appendDisplay(text, display, &flags);
            q->QPlainTextEdit::setPlainText(display);
        } else {
            for (Cluster &c : clusters) {
                c.flagsFrom = flags.size();
                appendFlags(QStringView(text).mid(c.a + c.deltaBefore, c.b - c.a + c.delta), flags);
                c.flagsTo = flags.size();
            }
            // Back to front, so the old positions of earlier clusters stay valid.
            QTextCursor cursor(doc);
            cursor.beginEditBlock();
            QString display;
            for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
                display.clear();
                appendDisplay(QStringView(text).mid(it->a + it->deltaBefore, it->b - it->a + it->delta),
                              display, nullptr);
                cursor.setPosition(int(it->docA));
                cursor.setPosition(int(it->docB), QTextCursor::KeepAnchor);
                if (!display.isEmpty())
                    cursor.insertText(display);
                else if (cursor.hasSelection())
                    cursor.removeSelectedText();
            }
            cursor.endEditBlock();
        }

        if (whole) {
            crlfLine = std::move(flags);
            crlfCount = countCrlf(0, crlfLine.size());
            invalidateFrom(0);
        } else if (clusters.size() == 1) {
            const Cluster &c = clusters.front();
            spliceLines(c.line, c.oldBreaks, flags.data(), qsizetype(flags.size()));
        } else {
            std::vector<quint8> rebuilt;
            rebuilt.reserve(crlfLine.size() + flags.size());
            size_t prev = 0;
            for (const Cluster &c : clusters) {
                rebuilt.insert(rebuilt.end(), crlfLine.begin() + prev, crlfLine.begin() + c.line);
                rebuilt.insert(rebuilt.end(), flags.begin() + c.flagsFrom, flags.begin() + c.flagsTo);
                prev = size_t(c.line + c.oldBreaks);
            }
            rebuilt.insert(rebuilt.end(), crlfLine.begin() + prev, crlfLine.end());
            crlfLine = std::move(rebuilt);
            crlfCount = countCrlf(0, crlfLine.size());
            invalidateFrom(clusters.front().line);
        }

        updateFirstBreak(clusters, oldLen);
        docLen = doc->characterCount() - 1;
        return old;
    }

    bool inBlock() const { return groupDepth > 0 || inOuterBlock; }

    void updateUndoSignals()
    {
        const bool u = !undoStack.empty();
        const bool r = !redoStack.empty();
        if (u != undoWasAvailable) {
            undoWasAvailable = u;
            Q_EMIT q->undoAvailableChanged(u);
        }
        if (r != redoWasAvailable) {
            redoWasAvailable = r;
            Q_EMIT q->redoAvailableChanged(r);
        }
    }

    // ---- the history and its memory ------------------------------------

    void pushStep(std::vector<Step> &stack, Step &&step)
    {
        step.bytes = costOf(step);
        historyBytes += step.bytes;
        stack.push_back(std::move(step));
    }

    Step popStep(std::vector<Step> &stack)
    {
        Step step = std::move(stack.back());
        stack.pop_back();
        historyBytes -= step.bytes;
        return step;
    }

    void clearSteps(std::vector<Step> &stack)
    {
        for (const Step &step : stack)
            historyBytes -= step.bytes;
        stack.clear();
    }

    // After a step's pieces grew or shrank in place (typing merges).
    void recost(Step &step)
    {
        historyBytes -= step.bytes;
        step.bytes = costOf(step);
        historyBytes += step.bytes;
    }

    // Drops the oldest steps while the history is over its budget: the
    // bottom of the undo stack, then the far end of the redo stack. The one
    // step nearest the current text always stays.
    void trimHistory()
    {
        auto dropOldest = [this](std::vector<Step> &stack, size_t keepAtLeast) {
            size_t n = 0;
            while (historyBytes > historyBudget && stack.size() - n > keepAtLeast) {
                historyBytes -= stack[n].bytes;
                ++n;
            }
            stack.erase(stack.begin(), stack.begin() + qsizetype(n));
        };
        dropOldest(undoStack, redoStack.empty() ? 1 : 0);
        dropOldest(redoStack, undoStack.empty() ? 1 : 0);
    }

    // Ends the typing step in progress, dropping it if typing cancelled out.
    // Whatever ends the step ends the typing run too.
    void seal()
    {
        flush();
        mergeOpen = false;
        dropNoopStep();
    }

    void dropNoopStep()
    {
        if (groupDepth == 0 && !undoStack.empty() && isNoop(undoStack.back())) {
            popStep(undoStack);
            updateUndoSignals();
        }
    }

    void record(Batch &&batch, Sel before, Sel after)
    {
        clearSteps(redoStack);
        if (groupDepth > 0) {
            groupStep.batches.push_back(std::move(batch));
            return;
        }
        Step step{{}, before, after};
        step.batches.push_back(std::move(batch));
        pushStep(undoStack, std::move(step));
        trimHistory();
    }

    void ensureVisible()
    {
        if (groupDepth > 0)
            groupWantsVisible = true;
        else
            q->ensureCursorVisible();
    }

    void write(std::vector<Range> &&ranges, const QString &newTexts, Sel before, Sel after)
    {
        seal();
        QString old = applyRanges(ranges, newTexts);
        record(Batch{std::move(ranges), std::move(old)}, before, after);
        applySel(after);
        ensureVisible();
        ++revision;
        Q_EMIT q->contentChanged();
        updateUndoSignals();
    }

    void replaceSelection(const QString &s)
    {
        const Sel sel = currentSel();
        const qsizetype start = sel.start();
        const qsizetype len = sel.length();
        const Sel after{start + s.size(), start + s.size()};
        if (QStringView(text()).mid(start, len) == QStringView(s)) {
            seal();
            applySel(after);
            ensureVisible();
            return;
        }
        write({{start, len, s.size()}}, s, sel, after);
    }

    void typeLineBreak()
    {
        const quint64 before = revision;
        QString lb = lineBreak();
        // In a CR document a break typed just before an LF would join it
        // into one CR LF break; an LF there keeps both.
        const Sel sel = currentSel();
        const qsizetype end = sel.start() + sel.length();
        if (lb == QStringView(u"\r") && end < textLength() && at(end) == Lf)
            lb = QStringLiteral("\n");
        replaceSelection(lb);
        // Typing that continues after the break joins its step.
        mergeOpen = revision != before && groupDepth == 0;
    }

    void runStep(Step &step, bool forward)
    {
        const bool several = step.batches.size() > 1;
        QTextCursor block;
        if (several) {
            block = QTextCursor(doc);
            block.beginEditBlock();
            inOuterBlock = true;
        }
        auto run = [&](Batch &b, const std::vector<Range> &ranges) {
            QString old = applyRanges(ranges, b.stash);
            b.stash = std::move(old);
        };
        if (forward) {
            for (Batch &b : step.batches)
                run(b, b.ranges);
        } else {
            for (auto it = step.batches.rbegin(); it != step.batches.rend(); ++it)
                run(*it, inverted(it->ranges));
        }
        if (several) {
            QScopedValueRollback<bool> guard(applying, true);
            inOuterBlock = false;
            block.endEditBlock();
            docLen = doc->characterCount() - 1;
        }
    }

    // ---- edits made in the widget: display first, then the text --------

    QString readDoc(qsizetype pos, qsizetype n) const
    {
        if (n == 1)
            return QString(doc->characterAt(int(pos)));
        QTextCursor c(doc);
        c.setPosition(int(pos));
        c.setPosition(int(pos + n), QTextCursor::KeepAnchor);
        return c.selectedText();
    }

    bool tryMerge(Step &step, const Range &r, const QString &removed)
    {
        if (step.batches.size() != 1 || step.batches.front().ranges.size() != 1)
            return false;
        Range &s = step.batches.front().ranges.front();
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
    bool typingCancelledOut(const Step &step) const
    {
        const Range &r = step.batches.front().ranges.front();
        return r.oldLen == r.newLen && textMid(r.start, r.newLen) == step.batches.front().stash;
    }

    void recordDocEdit(const Range &r, QString &&removed, bool insertedBreak)
    {
        docStepTouched = false;
        if (groupDepth > 0) {
            record(Batch{{r}, std::move(removed)}, {}, {});
            return;
        }
        if (mergeableInput && mergeOpen && !undoStack.empty() && tryMerge(undoStack.back(), r, removed)) {
            clearSteps(redoStack);
            if (typingCancelledOut(undoStack.back())) {
                // Typing that cancelled out (a Return taken back with
                // Backspace) leaves no step, not even while it goes on.
                popStep(undoStack);
                mergeOpen = false;
                return;
            }
            recost(undoStack.back());
            trimHistory();
        } else {
            const Sel fallback = r.oldLen > 0 ? Sel{r.start, r.start + r.oldLen} : Sel{r.start, r.start};
            record(Batch{{r}, std::move(removed)}, preEditSel.value_or(fallback), {});
        }
        docStepTouched = true;
        mergeOpen = mergeableInput && !insertedBreak;
    }

    void onContentsChange(int from, int removed)
    {
        if (applying)
            return;
        const qsizetype oldLen = docLen;
        const qsizetype newLen = doc->characterCount() - 1;
        docLen = newLen;
        // Qt may count the final block separator in both numbers, so the
        // added count is derived from the tracked lengths instead.
        qsizetype pos = std::clamp<qsizetype>(from, 0, std::min(oldLen, newLen));
        qsizetype rem = std::clamp<qsizetype>(removed, 0, oldLen - pos);
        qsizetype add = rem + (newLen - oldLen);
        if (add < 0 || add > newLen - pos) {
            pos = 0;
            rem = oldLen;
            add = newLen;
        }
        if (rem == 0 && add == 0)
            return;
        // Only keyboard input continues or starts a typing run.
        if (inputDepth == 0)
            flush();

        qsizetype line = doc->findBlock(int(pos)).blockNumber();
        const qsizetype start = pos + crlfBefore(line);
        const QString fresh = add > 0 ? readDoc(pos, add) : QString();
        const char16_t *f = chars(fresh);
        const qsizetype mlen = textLength();
        auto unitLength = [&](qsizetype j) {
            return (at(j) == Cr && j + 1 < mlen && at(j + 1) == Lf) ? 2 : 1;
        };

        // Skip what the report covers but did not change (Qt widens the
        // range for format changes and around block separators).
        qsizetype i = 0;
        qsizetype j = start;
        while (i < rem && i < add && j < mlen && displayChar(at(j)) == f[i]) {
            line += f[i] == ParaSep ? 1 : 0;
            j += unitLength(j);
            ++i;
        }
        qsizetype jEnd = j;
        qsizetype oldBreaks = 0;
        for (qsizetype n = i; n < rem && jEnd < mlen; ++n) {
            oldBreaks += isBreak(at(jEnd)) ? 1 : 0;
            jEnd += unitLength(jEnd);
        }
        qsizetype left = rem - i;
        qsizetype addEnd = add;
        while (left > 0 && addEnd > i) {
            const char16_t c = at(jEnd - 1);
            if (displayChar(c) != f[addEnd - 1])
                break;
            const bool pair = c == Lf && jEnd - 2 >= j && at(jEnd - 2) == Cr;
            oldBreaks -= isBreak(c) ? 1 : 0;
            jEnd -= pair ? 2 : 1;
            --left;
            --addEnd;
        }
        if (left == 0 && addEnd == i)
            return;

        // Typing within a line leaves every line break where it was, so it
        // can wait in the run; a removal that makes a CR meet an LF cannot.
        const QStringView typed = QStringView(fresh).mid(i, addEnd - i);
        const bool joins = typed.isEmpty() && j > 0 && jEnd < mlen && at(j - 1) == Cr && at(jEnd) == Lf;
        if (inputDepth > 0 && oldBreaks == 0 && !joins
            && std::none_of(typed.utf16(), typed.utf16() + typed.size(), isBreak)) {
            QString removedText = textMid(j, jEnd - j);
            typeIntoRun(j, jEnd, typed);
            recordDocEdit({j, jEnd - j, typed.size()}, std::move(removedText), false);
            docEditing = true;
            return;
        }

        QString &text = this->text();
        // Typed line breaks take the document's style.
        const QString lb = lineBreak();
        QString inserted;
        inserted.reserve(addEnd - i);
        std::vector<quint8> flags;
        for (qsizetype n = i; n < addEnd; ++n) {
            if (f[n] == ParaSep) {
                inserted += lb;
                flags.push_back(lb.size() == 2 ? 1 : 0);
            } else {
                inserted += QChar(f[n]);
            }
        }
        // In a CR document a break typed just before an LF would join it
        // into one CR LF break; an LF there keeps both.
        if (lb.size() == 1 && inserted.endsWith(QChar(Cr)) && jEnd < mlen && at(jEnd) == Lf)
            inserted.back() = QChar(Lf);

        const qsizetype textLenBefore = text.size();
        QString removedText = text.mid(j, jEnd - j);
        text.replace(j, jEnd - j, inserted);
        spliceLines(line, oldBreaks, flags.data(), qsizetype(flags.size()));
        updateFirstBreak({Cluster{j, jEnd, 0, inserted.size() - (jEnd - j)}}, textLenBefore);

        // A lone CR before the edit now meets an LF: one break, not two.
        // Qt lays out this change after the signal returns, so the display
        // is fixed in contentsChanged, before anyone is notified.
        if (j > 0 && j < text.size() && text.at(j - 1) == QChar(Cr) && text.at(j) == QChar(Lf)) {
            joinAt = pos + i;
            crlfLine[size_t(line - 1)] = 1;
            crlfLine.erase(crlfLine.begin() + line);
            ++crlfCount;
            invalidateFrom(line - 1);
        }

        recordDocEdit({j, jEnd - j, inserted.size()}, std::move(removedText), !flags.empty());
        docEditing = true;
    }

    void onContentsChanged()
    {
        if (applying || !docEditing)
            return;
        docEditing = false;
        if (joinAt >= 0) {
            QScopedValueRollback<bool> guard(applying, true);
            const int at = int(joinAt);
            joinAt = -1;
            const QTextCursor before = q->textCursor();
            const int anchor = before.anchor();
            const int position = before.position();
            QTextCursor c(doc);
            c.setPosition(at);
            c.setPosition(at + 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            docLen = doc->characterCount() - 1;
            // A caret left between the CR and the LF goes before the CR.
            if (anchor == at || position == at) {
                auto moved = [at](int x) { return x == at ? at - 1 : (x > at ? x - 1 : x); };
                QTextCursor fixed = q->textCursor();
                fixed.setPosition(moved(anchor));
                fixed.setPosition(moved(position), QTextCursor::KeepAnchor);
                q->setTextCursor(fixed);
            }
        }
        if (docStepTouched && groupDepth == 0 && !undoStack.empty())
            undoStack.back().after = currentSel();
        docStepTouched = false;
        ++revision;
        Q_EMIT q->contentChanged();
        updateUndoSignals();
    }

    void onCaretMoved()
    {
        if (applying || docEditing || inputDepth > 0)
            return;
        seal();
    }

    bool handleDrop(QDropEvent *e)
    {
        const QMimeData *md = e->mimeData();
        if (q->isReadOnly() || !md || !md->hasText())
            return false;
        // Lets the widget drop its drag caret and stop auto-scrolling.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(q->viewport(), &leave);

        qsizetype target = docToText(q->cursorForPosition(e->position().toPoint()).position());
        const bool move = e->dropAction() == Qt::MoveAction
                && (e->source() == q->viewport() || e->source() == q);
        const QString dropped = md->text();
        q->beginEditGroup();
        bool skip = false;
        if (move) {
            const Sel sel = currentSel();
            if (target >= sel.start() && target <= sel.start() + sel.length()) {
                skip = true;
            } else {
                replaceSelection(QString());
                if (target > sel.start())
                    target -= sel.length();
            }
        }
        if (!skip) {
            applySel({target, target});
            replaceSelection(dropped);
        }
        q->endEditGroup();
        e->acceptProposedAction();
        return true;
    }

    // Reads through at(), so that a pending run is checked as it stands.
    QString consistencyError() const
    {
        if (runAt < 0 && (runRemoved != 0 || !runText.isEmpty()))
            return QStringLiteral("typing run without a position");
        if (runAt >= 0) {
            if (runAt + runRemoved > master.size())
                return QStringLiteral("typing run at %1 replaces %2 past the end").arg(runAt).arg(runRemoved);
            if (findBreak(runText, 0, runText.size()) >= 0 || findBreak(master, runAt, runAt + runRemoved) >= 0)
                return QStringLiteral("typing run at %1 holds a line break").arg(runAt);
        }
        const qsizetype lines = doc->blockCount();
        if (qsizetype(crlfLine.size()) != lines - 1)
            return QStringLiteral("%1 display lines but %2 break records").arg(lines).arg(crlfLine.size());
        if (docLen != doc->characterCount() - 1)
            return QStringLiteral("tracked display length %1, actual %2").arg(docLen).arg(doc->characterCount() - 1);
        const qsizetype len = textLength();
        qsizetype i = 0;
        qsizetype crlf = 0;
        qsizetype line = 0;
        const qsizetype sampleEvery = lines > 4096 ? 997 : 1;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++line) {
            if (line % sampleEvery == 0 && crlfBefore(line) != crlf)
                return QStringLiteral("line %1: cached CR LF count %2, actual %3").arg(line).arg(crlfBefore(line)).arg(crlf);
            if (docToText(b.position()) != i)
                return QStringLiteral("line %1: maps to %2, starts at %3").arg(line).arg(docToText(b.position())).arg(i);
            const QString shown = b.text();
            for (qsizetype x = 0; x < shown.size(); ++x, ++i) {
                if (i >= len)
                    return QStringLiteral("line %1: display goes on after the text ends").arg(line);
                if (isBreak(at(i)))
                    return QStringLiteral("line %1: line break at %2 inside a display line").arg(line).arg(i);
                if (displayChar(at(i)) != shown.at(x).unicode())
                    return QStringLiteral("line %1: text U+%2 at %3 shown as U+%4")
                            .arg(line)
                            .arg(uint(at(i)), 4, 16, QLatin1Char('0'))
                            .arg(i)
                            .arg(shown.at(x).unicode(), 4, 16, QLatin1Char('0'));
            }
            if (!b.next().isValid()) {
                if (i != len)
                    return QStringLiteral("text goes on at %1 after the last display line").arg(i);
                break;
            }
            if (i >= len || !isBreak(at(i)))
                return QStringLiteral("line %1: display breaks where the text has none (at %2)").arg(line).arg(i);
            const bool pair = at(i) == Cr && i + 1 < len && at(i + 1) == Lf;
            if (crlfLine[size_t(line)] != (pair ? 1 : 0))
                return QStringLiteral("line %1: break recorded with the wrong kind").arg(line);
            crlf += pair ? 1 : 0;
            i += pair ? 2 : 1;
        }
        if (crlf != crlfCount)
            return QStringLiteral("CR LF count %1, actual %2").arg(crlfCount).arg(crlf);
        qsizetype first = 0;
        while (first < len && !isBreak(at(first)))
            ++first;
        first = first < len ? first : -1;
        const qsizetype cached = runAt >= 0 && firstBreak >= runAt ? firstBreak + runText.size() - runRemoved : firstBreak;
        if (first != cached)
            return QStringLiteral("first line break cached at %1, actually at %2").arg(cached).arg(first);
        return {};
    }
};

TextField::TextField(QWidget *parent)
    : QPlainTextEdit(parent)
    , d(std::make_unique<Private>(this))
{
    d->doc = document();
    // The display cannot restore exact characters; our own stack does.
    d->doc->setUndoRedoEnabled(false);
    setLineWrapMode(NoWrap);
    connect(d->doc, &QTextDocument::contentsChange, this,
            [this](int from, int removed, int) { d->onContentsChange(from, removed); });
    connect(d->doc, &QTextDocument::contentsChanged, this, [this] { d->onContentsChanged(); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { d->onCaretMoved(); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { d->onCaretMoved(); });
    d->dropFilter = new Private::DropFilter(d.get());
    viewport()->installEventFilter(d->dropFilter);
}

TextField::~TextField()
{
    // Base destructors still emit; nothing may reach the private part then.
    disconnect(d->doc, nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
    viewport()->removeEventFilter(d->dropFilter);
    delete d->dropFilter;
    if (d->groupDepth > 0) {
        QScopedValueRollback<bool> guard(d->applying, true);
        d->groupCursor.endEditBlock();
    }
}

QString TextField::Text() const
{
    return d->text();
}

void TextField::setText(const QString &text)
{
    if (text == d->text())
        return;
    d->write({{0, d->textLength(), text.size()}}, text, d->currentSel(), {0, 0});
}

void TextField::loadText(const QString &text)
{
    d->seal();
    const bool differs = text != d->text();
    // Cleared first: the old text goes with its steps instead of lingering
    // next to the new one.
    d->clearSteps(d->undoStack);
    d->clearSteps(d->redoStack);
    d->groupStep.batches.clear();
    if (differs)
        d->applyRanges({{0, d->textLength(), text.size()}}, text);
    d->applySel({0, 0});
    d->ensureVisible();
    if (differs) {
        ++d->revision;
        Q_EMIT contentChanged();
    }
    d->updateUndoSignals();
}

qsizetype TextField::SelStart() const
{
    return d->currentSel().start();
}

void TextField::setSelStart(qsizetype start)
{
    d->seal();
    start = std::clamp<qsizetype>(start, 0, d->textLength());
    d->applySel({start, start});
}

qsizetype TextField::SelLength() const
{
    return d->currentSel().length();
}

void TextField::setSelLength(qsizetype length)
{
    d->seal();
    const qsizetype start = SelStart();
    const qsizetype end = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), start, d->textLength());
    d->applySel({start, end});
}

QString TextField::SelText() const
{
    const Sel s = d->currentSel();
    return d->text().mid(s.start(), s.length());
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
    const QString lineBreak = d->lineBreak();
    if (lineBreak.size() == 2)
        return LineBreakStyle::CrLf;
    return lineBreak.at(0) == QChar(Lf) ? LineBreakStyle::Lf : LineBreakStyle::Cr;
}

QString TextField::lineBreak() const
{
    return d->lineBreak();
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
    if (d->groupDepth++ > 0)
        return;
    // Sealed as outside a group, so that a step typing cancelled out goes.
    d->groupDepth = 0;
    d->seal();
    d->groupDepth = 1;
    d->groupStep = Step{};
    d->groupStep.before = d->currentSel();
    d->groupWantsVisible = false;
    d->groupCursor = QTextCursor(d->doc);
    d->groupCursor.beginEditBlock();
}

void TextField::endEditGroup()
{
    if (d->groupDepth == 0 || --d->groupDepth > 0)
        return;
    {
        QScopedValueRollback<bool> guard(d->applying, true);
        d->groupCursor.endEditBlock();
        d->groupCursor = QTextCursor();
    }
    d->docLen = d->doc->characterCount() - 1;
    if (const std::optional<Sel> sel = std::exchange(d->groupSel, std::nullopt))
        d->applySel(*sel);
    if (!d->groupStep.batches.empty() && !cancelsOut(d->groupStep, d->text())) {
        d->groupStep.after = d->currentSel();
        d->pushStep(d->undoStack, std::move(d->groupStep));
        d->clearSteps(d->redoStack);
        d->trimHistory();
    }
    d->groupStep = Step{};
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
    constexpr qint64 PerRange = sizeof(Range) + sizeof(Private::Cluster) + 64;
    constexpr qint64 PerLine = 512;
    const qint64 bytes = 2 * qint64(size.newLength) + 2 * qint64(size.removed) + 6 * qint64(size.written)
            + PerRange * qint64(size.ranges) + PerLine * qint64(size.writtenBreaks) + size.extraBytes;
    return memory::canAllocate(bytes);
}

bool TextField::applyReplacements(const QList<Replacement> &replacements)
{
    if (replacements.isEmpty())
        return true;
    const QString &current = d->text();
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

    std::vector<Range> ranges;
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
        d->seal();
        d->applySel({caret, caret});
        return true;
    }
    QString texts;
    texts.reserve(total);
    for (const Replacement &r : replacements) {
        if (QStringView(current).mid(r.start, r.length) != QStringView(r.text))
            texts += r.text;
    }
    d->write(std::move(ranges), texts, d->currentSel(), {caret, caret});
    return true;
}

qint64 TextField::historyBudget() const
{
    return d->historyBudget;
}

void TextField::setHistoryBudget(qint64 bytes)
{
    d->historyBudget = std::max<qint64>(bytes, 0);
    d->trimHistory();
    d->updateUndoSignals();
}

qint64 TextField::historyBytes() const
{
    return d->historyBytes;
}

qsizetype TextField::undoSteps() const
{
    return qsizetype(d->undoStack.size());
}

bool TextField::isUndoAvailable() const
{
    return !d->undoStack.empty();
}

bool TextField::isRedoAvailable() const
{
    return !d->redoStack.empty();
}

void TextField::undo()
{
    if (d->groupDepth > 0)
        return;
    d->seal();
    if (d->undoStack.empty())
        return;
    Step step = d->popStep(d->undoStack);
    d->runStep(step, false);
    d->applySel(step.before);
    d->pushStep(d->redoStack, std::move(step));
    d->trimHistory();
    ensureCursorVisible();
    ++d->revision;
    Q_EMIT contentChanged();
    d->updateUndoSignals();
}

void TextField::redo()
{
    if (d->groupDepth > 0)
        return;
    d->seal();
    if (d->redoStack.empty())
        return;
    Step step = d->popStep(d->redoStack);
    d->runStep(step, true);
    d->applySel(step.after);
    d->pushStep(d->undoStack, std::move(step));
    d->trimHistory();
    ensureCursorVisible();
    ++d->revision;
    Q_EMIT contentChanged();
    d->updateUndoSignals();
}

void TextField::setWindowShortcuts(const QList<QKeySequence> &shortcuts)
{
    d->windowShortcuts = shortcuts;
}

QString TextField::consistencyError() const
{
    return d->consistencyError();
}

bool TextField::event(QEvent *event)
{
    // Typing has stopped: spare the next reader the flush.
    if (event->type() == QEvent::FocusOut)
        d->flush();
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

    QScopedValueRollback<int> depth(d->inputDepth, d->inputDepth + 1);
    QScopedValueRollback<bool> mergeable(d->mergeableInput, printable || deleting);
    d->preEditSel = d->currentSel();
    const quint64 revision = d->revision;
    const QTextCursor before = textCursor();
    QPlainTextEdit::keyPressEvent(event);
    d->preEditSel.reset();
    if (revision == d->revision) {
        const QTextCursor after = textCursor();
        if (after.anchor() != before.anchor() || after.position() != before.position())
            d->seal();
    }
}

void TextField::inputMethodEvent(QInputMethodEvent *event)
{
    QScopedValueRollback<int> depth(d->inputDepth, d->inputDepth + 1);
    QScopedValueRollback<bool> mergeable(d->mergeableInput, true);
    d->preEditSel = d->currentSel();
    QPlainTextEdit::inputMethodEvent(event);
    d->preEditSel.reset();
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
    document()->setDefaultFont(shown);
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
