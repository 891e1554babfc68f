#include "textfield/textbuffer.h"

#include "platform/memorybudget.h"
#include "platform/progress.h"
#include "textfield/linebreakrule.h"
#include "textfield/textchars.h"

#include <algorithm>

namespace qf {

using namespace textchars;

namespace {

// Spare capacity a typing run starts with, so that ending it is one move of
// the text's tail, not a reallocation.
constexpr qsizetype RunRoom = 4096;

// How often long work reports its progress, in characters.
constexpr qsizetype ProgressEvery = LineIndex::ProgressEvery;

} // namespace

char16_t TextBuffer::at(qsizetype i) const
{
    if (m_runAt < 0 || i < m_runAt)
        return chars(m_text)[i];
    if (i - m_runAt < m_runText.size())
        return chars(m_runText)[i - m_runAt];
    return chars(m_text)[i - m_runText.size() + m_runRemoved];
}

QString TextBuffer::mid(qsizetype from, qsizetype n) const
{
    if (m_runAt < 0)
        return m_text.mid(from, n);
    const qsizetype to = from + n;
    const qsizetype runEnd = m_runAt + m_runText.size();
    QString out;
    out.reserve(n);
    if (from < m_runAt)
        out.append(m_text.constData() + from, std::min(to, m_runAt) - from);
    const qsizetype a = std::max(from, m_runAt);
    const qsizetype b = std::min(to, runEnd);
    if (a < b)
        out.append(m_runText.constData() + (a - m_runAt), b - a);
    const qsizetype c = std::max(from, runEnd);
    if (c < to)
        out.append(m_text.constData() + (c - m_runText.size() + m_runRemoved), to - c);
    return out;
}

qsizetype TextBuffer::stored(qsizetype position) const
{
    if (m_runAt < 0 || position <= m_runAt)
        return position;
    const qsizetype runEnd = m_runAt + m_runText.size();
    // Inside the run: on the run's line, which holds no break there.
    return position < runEnd ? m_runAt : position - m_runText.size() + m_runRemoved;
}

qsizetype TextBuffer::lineStart(qsizetype line) const
{
    const qsizetype s = m_index.lineStart(line);
    // No line starts inside what the run replaces: one after it moves.
    return m_runAt >= 0 && s > m_runAt ? s + m_runText.size() - m_runRemoved : s;
}

qsizetype TextBuffer::lineLength(qsizetype line) const
{
    const qsizetype s = m_index.lineStart(line);
    const qsizetype n = m_index.lineLength(m_text, line);
    return m_runAt >= 0 && s <= m_runAt && m_runAt <= s + n ? n + m_runText.size() - m_runRemoved : n;
}

qsizetype TextBuffer::lineAt(qsizetype position) const
{
    return m_index.lineAt(stored(position));
}

QString TextBuffer::text(qsizetype start, qsizetype count) const
{
    const qsizetype len = length();
    start = std::clamp<qsizetype>(start, 0, len);
    count = std::clamp<qsizetype>(count, 0, len - start);
    return mid(start, count);
}

void TextBuffer::rebuildIndex()
{
    if (!m_progress || m_text.size() < 4 * ProgressEvery) {
        m_index.build(m_text);
        return;
    }
    m_index.build(m_text, [this](qsizetype done, qsizetype total) { m_progress->advance(done, total); });
}

void TextBuffer::endTypingRun()
{
    if (m_runAt < 0)
        return;
    m_text.replace(m_runAt, m_runRemoved, m_runText);
    m_index.splice(m_text, m_runAt, m_runRemoved, m_runText.size());
    // Runs hold no line breaks, so the first break only moves with the tail.
    if (m_firstBreak >= m_runAt)
        m_firstBreak += m_runText.size() - m_runRemoved;
    m_runAt = -1;
    m_runRemoved = 0;
    m_runText.clear();
}

void TextBuffer::type(qsizetype from, qsizetype to, QStringView typed)
{
    const qsizetype runEnd = m_runAt + m_runText.size();
    if (m_runAt >= 0 && (from > runEnd || to < m_runAt))
        endTypingRun();
    if (m_runAt < 0) {
        if (!m_text.isDetached() || m_text.capacity() - m_text.size() < RunRoom) {
            // A shared or full text gets room for many runs. That cost goes
            // to this keystroke, as it would without runs, not to the next
            // read; later runs find the room.
            const qsizetype room = m_text.size() + m_text.size() / 8 + RunRoom;
            if (m_text.isDetached()) {
                // Reallocated: a large block moves its pages, not its bytes.
                m_text.reserve(room);
            } else {
                QString copy;
                copy.reserve(room);
                memory::prepareToFill(const_cast<QChar *>(copy.constData()), copy.capacity() * qint64(sizeof(QChar)));
                copy.append(m_text);
                m_text = std::move(copy);
            }
            m_text.replace(from, to - from, typed.constData(), typed.size());
            m_index.splice(m_text, from, to - from, typed.size());
            if (m_firstBreak >= to)
                m_firstBreak += typed.size() - (to - from);
            return;
        }
        m_runAt = from;
        m_runRemoved = to - from;
        m_runText = typed.toString();
        return;
    }
    const qsizetype delta = m_runText.size() - m_runRemoved;
    const qsizetype a = std::max(from, m_runAt);
    m_runText.replace(a - m_runAt, std::min(to, runEnd) - a, typed.constData(), typed.size());
    m_runRemoved = std::max(to, runEnd) - delta - std::min(from, m_runAt);
    m_runAt = std::min(from, m_runAt);
}

QString TextBuffer::replaceAll(QString &&text, LineIndex &&index)
{
    endTypingRun();
    const qsizetype oldLen = m_text.size();
    QString old = std::exchange(m_text, std::move(text));
    m_index = std::move(index);
    updateFirstBreak({{0, oldLen, m_text.size()}}, oldLen);
    return old;
}

QString TextBuffer::replace(const std::vector<EditRange> &ranges, const QString &newTexts)
{
    endTypingRun();
    const qsizetype oldLen = m_text.size();
    QString old;
    if (ranges.size() == 1 && ranges[0].start == 0 && ranges[0].oldLen == oldLen) {
        old = std::move(m_text);
        m_text = newTexts;
        rebuildIndex();
    } else if (ranges.size() == 1) {
        const EditRange &r = ranges.front();
        old = m_text.mid(r.start, r.oldLen);
        m_text.replace(r.start, r.oldLen, newTexts.constData(), r.newLen);
        m_index.splice(m_text, r.start, r.oldLen, r.newLen);
    } else {
        const QChar *m = m_text.constData();
        QString out;
        qsizetype newLen = oldLen;
        qsizetype oldTotal = 0;
        for (const EditRange &r : ranges) {
            newLen += r.newLen - r.oldLen;
            oldTotal += r.oldLen;
        }
        out.reserve(newLen);
        old.reserve(oldTotal);
        qsizetype prev = 0, offset = 0;
        qsizetype reported = 0;
        for (const EditRange &r : ranges) {
            out.append(m + prev, r.start - prev);
            out.append(newTexts.constData() + offset, r.newLen);
            old.append(m + r.start, r.oldLen);
            offset += r.newLen;
            prev = r.start + r.oldLen;
            // Reported only when the index build below reports too: its
            // last call is what tells a listener the work is done.
            if (m_progress && newLen >= 4 * ProgressEvery && out.size() - reported >= ProgressEvery) {
                reported = out.size();
                m_progress->advance(reported, 2 * newLen);
            }
        }
        out.append(m + prev, oldLen - prev);
        m_text = std::move(out);
        // One scan of the new text costs less than a splice per range, and
        // the loop above has just read all of it anyway.
        if (m_progress && newLen >= 4 * ProgressEvery)
            m_index.build(m_text, [this](qsizetype done, qsizetype total) {
                m_progress->advance(total / 2 + done / 2, total);
            });
        else
            m_index.build(m_text);
    }
    updateFirstBreak(ranges, oldLen);
    return old;
}

// Searches only what the ranges wrote, and the unchanged text up to them
// when the old first break was not already before it.
void TextBuffer::updateFirstBreak(const std::vector<EditRange> &ranges, qsizetype oldLen)
{
    const qsizetype fb = m_firstBreak;
    // The unchanged stretch [g0, g1) of the old text, shifted by shift.
    auto inGap = [&](qsizetype g0, qsizetype g1, qsizetype shift) -> qsizetype {
        if (fb < 0 || fb >= g1)
            return -1;
        if (fb >= g0)
            return fb + shift;
        return findBreak(m_text, g0 + shift, g1 + shift);
    };
    qsizetype g0 = 0;
    qsizetype delta = 0;
    for (const EditRange &r : ranges) {
        qsizetype found = inGap(g0, r.start, delta);
        if (found < 0)
            found = findBreak(m_text, r.start + delta, r.start + delta + r.newLen);
        if (found >= 0) {
            m_firstBreak = found;
            return;
        }
        g0 = r.start + r.oldLen;
        delta += r.newLen - r.oldLen;
    }
    m_firstBreak = inGap(g0, oldLen, delta);
}

qsizetype TextBuffer::firstBreak() const
{
    return m_runAt >= 0 && m_firstBreak >= m_runAt ? m_firstBreak + m_runText.size() - m_runRemoved : m_firstBreak;
}

QString TextBuffer::lineBreak() const
{
    // Only the break and the character after it decide.
    const qsizetype first = firstBreak();
    if (first < 0)
        return documentLineBreakAt(QStringView(), -1);
    const QString around = mid(first, std::min<qsizetype>(2, length() - first));
    return documentLineBreakAt(around, 0);
}

QString TextBuffer::consistencyError() const
{
    if (m_runAt < 0 && (m_runRemoved != 0 || !m_runText.isEmpty()))
        return QStringLiteral("typing run without a position");
    if (m_runAt >= 0) {
        if (m_runAt + m_runRemoved > m_text.size())
            return QStringLiteral("typing run at %1 replaces %2 past the end").arg(m_runAt).arg(m_runRemoved);
        if (findBreak(m_runText, 0, m_runText.size()) >= 0 || findBreak(m_text, m_runAt, m_runAt + m_runRemoved) >= 0)
            return QStringLiteral("typing run at %1 holds a line break").arg(m_runAt);
    }
    const qsizetype len = length();
    qsizetype first = 0;
    while (first < len && !isBreak(at(first)))
        ++first;
    first = first < len ? first : -1;
    if (first != firstBreak())
        return QStringLiteral("first line break cached at %1, actually at %2").arg(firstBreak()).arg(first);

    // Every line: start where the break before it ends, length up to its
    // own break. Past 4,096 lines every 61st line is compared; the text is
    // still read whole to find the lines.
    if (m_index.length() != m_text.size())
        return QStringLiteral("line index covers %1 characters, the stored text has %2")
                .arg(m_index.length())
                .arg(m_text.size());
    const qsizetype lines = lineCount();
    const qsizetype sampleEvery = lines > 4096 ? 61 : 1;
    qsizetype line = 0;
    qsizetype start = 0;
    for (qsizetype i = 0;; ++line) {
        while (i < len && !isBreak(at(i)))
            ++i;
        if (line >= lines)
            return QStringLiteral("the text has more than the %1 indexed lines").arg(lines);
        if (line % sampleEvery == 0 || line + 1 == lines) {
            if (lineStart(line) != start)
                return QStringLiteral("line %1 indexed at %2, starts at %3").arg(line).arg(lineStart(line)).arg(start);
            if (lineLength(line) != i - start)
                return QStringLiteral("line %1 indexed %2 long, is %3").arg(line).arg(lineLength(line)).arg(i - start);
            if (lineAt(start) != line || lineAt(i) != line)
                return QStringLiteral("positions %1 to %2 not found on line %3").arg(start).arg(i).arg(line);
        }
        if (i >= len)
            break;
        i += at(i) == Cr && i + 1 < len && at(i + 1) == Lf ? 2 : 1;
        start = i;
    }
    if (line + 1 != lines)
        return QStringLiteral("%1 lines indexed, the text has %2").arg(lines).arg(line + 1);
    return {};
}

} // namespace qf
