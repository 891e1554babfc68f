/*
 * Keeps one CR LF flag per line break and their total in step with edits, and answers prefix
 * counts lazily. Each change fixes m_crlfCount and lowers m_chunksValid, and crlfBefore refills
 * chunk prefixes only up to the chunk it is asked about.
 */
#include "textfield/crlfindex.h"

#include <algorithm>
#include <numeric>

namespace qf {

void CrLfIndex::reset(std::vector<quint8> &&flags)
{
    m_crlf = std::move(flags);
    m_crlfCount = countCrlf(0, m_crlf.size());
    // Only chunk 0's prefix, which is always 0, stays valid.
    invalidateFrom(0);
}

void CrLfIndex::splice(qsizetype line, qsizetype oldCount, const quint8 *flags, qsizetype newCount)
{
    if (oldCount == 0 && newCount == 0)
        return;
    const auto first = m_crlf.begin() + line;
    m_crlfCount -= countCrlf(size_t(line), size_t(line + oldCount));
    m_crlfCount += std::accumulate(flags, flags + newCount, qsizetype(0));
    // With equal counts the flags are overwritten in place, without shifting the rest.
    if (oldCount == newCount) {
        std::copy(flags, flags + newCount, first);
    } else {
        m_crlf.erase(first, first + oldCount);
        m_crlf.insert(m_crlf.begin() + line, flags, flags + newCount);
    }
    invalidateFrom(line);
}

void CrLfIndex::joinCrWithLf(qsizetype line)
{
    // The lone CR on line - 1 becomes CR LF and line's own break, the LF, is removed, since the
    // two are now one break.
    m_crlf[size_t(line - 1)] = 1;
    m_crlf.erase(m_crlf.begin() + line);
    ++m_crlfCount;
    invalidateFrom(line - 1);
}

qsizetype CrLfIndex::crlfBefore(qsizetype line) const
{
    // With no CR LF, or all of them, the answer needs no tables: all CR LF gives crlfBefore(5) =
    // 5.
    if (m_crlfCount == 0)
        return 0;
    if (m_crlfCount == qsizetype(m_crlf.size()))
        return line;
    const size_t c = size_t(line) / ChunkLines;
    if (m_chunkPrefix.size() < c + 1)
        m_chunkPrefix.resize(c + 1);
    while (m_chunksValid <= c) {
        const size_t i = m_chunksValid;
        m_chunkPrefix[i] = m_chunkPrefix[i - 1] + countCrlf((i - 1) * ChunkLines, i * ChunkLines);
        ++m_chunksValid;
    }
    return m_chunkPrefix[c] + countCrlf(c * ChunkLines, size_t(line));
}

qsizetype CrLfIndex::countCrlf(size_t from, size_t to) const
{
    const quint8 *p = m_crlf.data();
    qsizetype n = 0;
    for (size_t i = from; i < to; ++i)
        n += p[i];
    return n;
}

void CrLfIndex::invalidateFrom(qsizetype line)
{
    m_chunksValid = std::min(m_chunksValid, size_t(line) / ChunkLines + 1);
}

} // namespace qf
