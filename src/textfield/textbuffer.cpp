#include "textfield/textbuffer.h"

#include "textfield/linebreakrule.h"
#include "textfield/textchars.h"

#include <algorithm>

namespace qf {

using namespace textchars;

namespace {

// Spare capacity a typing run starts with, so that ending it is one move of
// the text's tail, not a reallocation.
constexpr qsizetype RunRoom = 4096;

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

void TextBuffer::endTypingRun()
{
    if (m_runAt < 0)
        return;
    m_text.replace(m_runAt, m_runRemoved, m_runText);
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
            // A shared or full text is copied or moved, and first writes
            // to the new pages are slow on some machines. That cost goes
            // to this keystroke, as it would without runs, not to the
            // next read; later runs find the room.
            m_text.reserve(m_text.size() + m_text.size() / 8 + RunRoom);
            m_text.replace(from, to - from, typed.constData(), typed.size());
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

QString TextBuffer::replace(const std::vector<EditRange> &ranges, const QString &newTexts)
{
    endTypingRun();
    const qsizetype oldLen = m_text.size();
    QString old;
    if (ranges.size() == 1 && ranges[0].start == 0 && ranges[0].oldLen == oldLen) {
        old = std::move(m_text);
        m_text = newTexts;
    } else if (ranges.size() == 1) {
        const EditRange &r = ranges.front();
        old = m_text.mid(r.start, r.oldLen);
        m_text.replace(r.start, r.oldLen, newTexts.constData(), r.newLen);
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
        for (const EditRange &r : ranges) {
            out.append(m + prev, r.start - prev);
            out.append(newTexts.constData() + offset, r.newLen);
            old.append(m + r.start, r.oldLen);
            offset += r.newLen;
            prev = r.start + r.oldLen;
        }
        out.append(m + prev, oldLen - prev);
        m_text = std::move(out);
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

QString TextBuffer::lineBreak()
{
    // Ending the run first: it moves the first break.
    const QString &current = text();
    return documentLineBreakAt(current, m_firstBreak);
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
    return {};
}

} // namespace qf
