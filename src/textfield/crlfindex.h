#pragma once

#include <QtGlobal>

#include <vector>

namespace qf {

// Which line breaks of the text are CR LF, per display line.
//
// The display shows every line break as one character, so a text position
// is a display position plus the CR LF breaks before its line. Those counts
// are cached per chunk of ChunkLines lines; an edit invalidates the chunks
// from its line on, and a later read refills them up to the line it asks for.
class CrLfIndex
{
public:
    static constexpr size_t ChunkLines = 1024;

    // Replaces the whole index: one flag per line break, 1 for CR LF.
    void reset(std::vector<quint8> &&flags);

    // The breaks of lines [line, line + oldCount) become newCount breaks
    // with the given flags.
    void splice(qsizetype line, qsizetype oldCount, const quint8 *flags, qsizetype newCount);

    // Several splices at once, sorted by line, in old line numbers; each
    // takes its flags from [flagsFrom, flagsTo) of flags.
    struct Splice
    {
        qsizetype line;
        qsizetype oldCount;
        size_t flagsFrom;
        size_t flagsTo;
    };
    void splice(const std::vector<Splice> &splices, const std::vector<quint8> &flags)
    {
        splice(splices, [](const Splice &s) -> const Splice & { return s; }, flags);
    }
    // The same for records that each hold a splice, read through splice(item).
    template <typename Item, typename SpliceOf>
    void splice(const std::vector<Item> &items, SpliceOf spliceOf, const std::vector<quint8> &flags);

    // A lone CR ending line - 1 now meets the LF ending line: one CR LF.
    void joinCrWithLf(qsizetype line);

    // CR LF breaks on the lines before line.
    qsizetype crlfBefore(qsizetype line) const;
    qsizetype crlfCount() const { return m_crlfCount; }
    qsizetype breakCount() const { return qsizetype(m_crlf.size()); }
    bool isCrLf(qsizetype line) const { return m_crlf[size_t(line)] != 0; }

private:
    qsizetype countCrlf(size_t from, size_t to) const;
    void invalidateFrom(qsizetype line);

    // Per display line except the last: 1 when its break is CR LF.
    std::vector<quint8> m_crlf;
    qsizetype m_crlfCount = 0;
    // CR LF breaks before each chunk; valid for the first m_chunksValid.
    mutable std::vector<qsizetype> m_chunkPrefix{0};
    mutable size_t m_chunksValid = 1;
};

template <typename Item, typename SpliceOf>
void CrLfIndex::splice(const std::vector<Item> &items, SpliceOf spliceOf, const std::vector<quint8> &flags)
{
    if (items.empty())
        return;
    if (items.size() == 1) {
        const Splice &s = spliceOf(items.front());
        splice(s.line, s.oldCount, flags.data() + s.flagsFrom, qsizetype(s.flagsTo - s.flagsFrom));
        return;
    }
    std::vector<quint8> rebuilt;
    rebuilt.reserve(m_crlf.size() + flags.size());
    size_t prev = 0;
    for (const Item &item : items) {
        const Splice &s = spliceOf(item);
        rebuilt.insert(rebuilt.end(), m_crlf.begin() + prev, m_crlf.begin() + s.line);
        rebuilt.insert(rebuilt.end(), flags.begin() + s.flagsFrom, flags.begin() + s.flagsTo);
        prev = size_t(s.line + s.oldCount);
    }
    rebuilt.insert(rebuilt.end(), m_crlf.begin() + prev, m_crlf.end());
    m_crlf = std::move(rebuilt);
    m_crlfCount = countCrlf(0, m_crlf.size());
    invalidateFrom(spliceOf(items.front()).line);
}

} // namespace qf
