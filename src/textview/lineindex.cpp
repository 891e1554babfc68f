#include "textview/lineindex.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qf {

namespace {

constexpr char16_t Cr = u'\r';
constexpr char16_t Lf = u'\n';
constexpr char16_t ParaSep = 0x2029;

// Calls found(end of break) for every break in [from, to). A CR at to - 1
// still looks at text[to] for its LF.
template<typename Found>
void scanBreaks(QStringView text, qsizetype from, qsizetype to, Found found)
{
    const char16_t *base = text.utf16();
    const char16_t *p = base + from;
    const char16_t *e = base + to;
    const char16_t *textEnd = base + text.size();
    while (p < e) {
        // Most characters are neither CR or below nor U+2029: skip them
        // eight (or four) at a time.
#if defined(__SSE2__)
        if (e - p >= 8) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(chunk, _mm_set1_epi16(Cr)), _mm_setzero_si128());
            const __m128i sep = _mm_cmpeq_epi16(chunk, _mm_set1_epi16(short(ParaSep)));
            if (_mm_movemask_epi8(_mm_or_si128(low, sep)) == 0) {
                p += 8;
                continue;
            }
        }
#else
        if (e - p >= 4) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            constexpr uint64_t Ones = 0x0001000100010001;
            constexpr uint64_t Highs = 0x8000800080008000;
            const uint64_t low = (word - Ones * (Cr + 1)) & ~word & Highs;
            const uint64_t sep = word ^ (Ones * ParaSep);
            const uint64_t isSep = (sep - Ones) & ~sep & Highs;
            if ((low | isSep) == 0) {
                p += 4;
                continue;
            }
        }
#endif
        const char16_t c = *p++;
        if (c > Cr && c != ParaSep)
            continue;
        if (c == Lf || c == ParaSep) {
            found(p - base);
        } else if (c == Cr) {
            if (p < textEnd && *p == Lf)
                ++p;
            found(p - base);
        }
    }
}

} // namespace

LineIndex::LineIndex()
    : m_starts(1, 0)
{
}

void LineIndex::build(QStringView text, const Progress &progress)
{
    Q_ASSERT(text.size() <= MaxLength);
    // Pieces of ProgressEvery characters when someone listens; a CR ending
    // a piece takes its LF along, and the next piece starts after it.
    const qsizetype total = 2 * text.size();
    auto scanAll = [&](qsizetype pass, auto found) {
        if (!progress) {
            scanBreaks(text, 0, text.size(), found);
            return;
        }
        qsizetype from = 0;
        while (from < text.size()) {
            const qsizetype to = std::min(text.size(), from + ProgressEvery);
            qsizetype next = to;
            scanBreaks(text, from, to, [&](qsizetype end) {
                next = std::max(next, end);
                found(end);
            });
            from = next;
            progress(pass * text.size() + from, total);
        }
    };
    // Counting first costs a second pass but no growth: with tens of
    // millions of lines a growing vector would briefly hold 1.5x its size.
    size_t breaks = 0;
    scanAll(0, [&](qsizetype) { ++breaks; });
    std::vector<uint32_t> starts;
    starts.reserve(breaks + 1);
    starts.push_back(0);
    scanAll(1, [&](qsizetype end) { starts.push_back(uint32_t(end)); });
    m_starts = std::move(starts);
    m_count = m_starts.size();
    m_gapStart = m_count;
    m_gapLength = 0;
    m_stepLine = 0;
    m_stepDelta = 0;
    m_length = text.size();
}

qsizetype LineIndex::lineStart(qsizetype line) const
{
    Q_ASSERT(line >= 0 && size_t(line) < m_count);
    const uint32_t s = stored(size_t(line));
    return size_t(line) > m_stepLine ? qsizetype(uint32_t(s + uint32_t(m_stepDelta))) : qsizetype(s);
}

qsizetype LineIndex::lineAt(qsizetype position) const
{
    size_t lo = 0;
    size_t hi = m_count; // first line known to start after position
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (lineStart(qsizetype(mid)) <= position)
            lo = mid;
        else
            hi = mid;
    }
    return qsizetype(lo);
}

qsizetype LineIndex::lineLength(QStringView text, qsizetype line) const
{
    const qsizetype start = lineStart(line);
    if (size_t(line) + 1 >= m_count)
        return m_length - start;
    qsizetype end = lineStart(line + 1) - 1;
    if (text[end] == Lf && end > start && text[end - 1] == Cr)
        --end;
    return end - start;
}

qsizetype LineIndex::longestLine(QStringView text) const
{
    qsizetype longest = 0;
    for (qsizetype line = 0; line < lineCount(); ++line)
        longest = std::max(longest, lineLength(text, line));
    return longest;
}

void LineIndex::moveStepTo(size_t line)
{
    if (m_stepDelta != 0) {
        const uint32_t delta = uint32_t(m_stepDelta);
        // Unsigned wrap-around is intended: stored + delta is the true start.
        for (size_t i = m_stepLine + 1; i <= line && i < m_count; ++i)
            storedRef(i) += delta;
        for (size_t i = line + 1; i <= m_stepLine && i < m_count; ++i)
            storedRef(i) -= delta;
    }
    m_stepLine = line;
}

void LineIndex::moveGapTo(size_t at)
{
    if (m_gapLength == 0) {
        m_gapStart = at;
        return;
    }
    uint32_t *data = m_starts.data();
    if (at < m_gapStart)
        std::memmove(data + at + m_gapLength, data + at, (m_gapStart - at) * sizeof(uint32_t));
    else if (at > m_gapStart)
        std::memmove(data + m_gapStart, data + m_gapStart + m_gapLength, (at - m_gapStart) * sizeof(uint32_t));
    m_gapStart = at;
}

void LineIndex::replaceStarts(size_t first, size_t count, const std::vector<uint32_t> &with)
{
    moveGapTo(first);
    m_gapLength += count;
    if (m_gapLength < with.size()) {
        const size_t after = m_count - first - count;
        const size_t gap = with.size() + std::max<size_t>(1024, m_count / 16);
        std::vector<uint32_t> grown(first + gap + after);
        std::memcpy(grown.data(), m_starts.data(), first * sizeof(uint32_t));
        std::memcpy(grown.data() + first + gap, m_starts.data() + first + m_gapLength, after * sizeof(uint32_t));
        m_starts = std::move(grown);
        m_gapLength = gap;
    }
    std::copy(with.begin(), with.end(), m_starts.begin() + qsizetype(first));
    m_gapStart = first + with.size();
    m_gapLength -= with.size();
    m_count = m_count - count + with.size();
}

void LineIndex::splice(QStringView text, qsizetype position, qsizetype removed, qsizetype inserted)
{
    Q_ASSERT(position >= 0 && removed >= 0 && inserted >= 0 && position + removed <= m_length);
    Q_ASSERT(text.size() == m_length - removed + inserted);
    if (removed == 0 && inserted == 0)
        return;
    const qsizetype delta = inserted - removed;
    // Only line starts from `position` to the old end of the edit can
    // change: a start before needs two unchanged characters around its
    // break, and one after, its break's last character, which the edit did
    // not touch (a CR LF keeps ending there even when its CR went away).
    // So the old starts in [lowest, position + removed] give way to the
    // new ones found in [lowest, position + inserted], and the edit costs
    // what it wrote, however long its line.
    const qsizetype lowest = std::max<qsizetype>(position, 1);
    const size_t first = size_t(lineAt(lowest - 1)) + 1;
    const size_t end = size_t(lineAt(position + removed)) + 1;

    std::vector<uint32_t> found;
    const qsizetype scanFrom = std::max<qsizetype>(position - 1, 0);
    const qsizetype scanTo = std::min<qsizetype>(position + inserted + 1, text.size());
    scanBreaks(text, scanFrom, scanTo, [&](qsizetype start) {
        if (start >= lowest && start <= position + inserted)
            found.push_back(uint32_t(start));
    });
    moveStepTo(end - 1);
    replaceStarts(first, end - first, found);
    m_stepLine = first + found.size() - 1;
    m_stepDelta += delta;
    m_length = text.size();
}

} // namespace qf
