#pragma once

#include <QStringView>

#include <cstdint>
#include <functional>
#include <vector>

namespace qf {

// The starts of the lines of an exact text, in 4 bytes a line and nothing
// else per line, so that tens of millions of lines fit.
//
// Line breaks are CR LF, lone CR, lone LF and U+2029 (see TextSource).
// The starts sit in a gap buffer whose gap follows the edits, and a shift
// still owed to every start after some line is kept as one number, so that
// typing costs the same on line 10 and line 10,000,000.
class LineIndex
{
public:
    // The largest text it can index.
    static constexpr qsizetype MaxLength = qsizetype(UINT32_MAX);

    LineIndex();

    // Indexes text from scratch, in one pass. progress, when given, hears
    // how far the scan has got, in characters of twice the text's length,
    // every ProgressEvery characters.
    using Progress = std::function<void(qsizetype done, qsizetype total)>;
    static constexpr qsizetype ProgressEvery = qsizetype(1) << 16;
    void build(QStringView text, const Progress &progress = {});

    // After [position, position + removed) of the old text was replaced by
    // `inserted` characters: `text` is the whole text as it is now. Rescans
    // only the lines the edit touched.
    void splice(QStringView text, qsizetype position, qsizetype removed, qsizetype inserted);

    qsizetype lineCount() const { return qsizetype(m_count); }
    qsizetype length() const { return m_length; }
    qsizetype lineStart(qsizetype line) const;
    // The line holding position: the last line starting at or before it.
    qsizetype lineAt(qsizetype position) const;
    // Characters of the line without its break, reading the break in text.
    qsizetype lineLength(QStringView text, qsizetype line) const;
    // Characters of the longest line without its break; one step a line.
    qsizetype longestLine(QStringView text) const;

    // Bytes held, for the memory figures.
    qsizetype bytes() const { return qsizetype(m_starts.capacity() * sizeof(uint32_t)); }

private:
    uint32_t stored(size_t i) const { return m_starts[i < m_gapStart ? i : i + m_gapLength]; }
    uint32_t &storedRef(size_t i) { return m_starts[i < m_gapStart ? i : i + m_gapLength]; }
    void moveStepTo(size_t line);
    void moveGapTo(size_t at);
    void replaceStarts(size_t first, size_t count, const std::vector<uint32_t> &with);

    // Logical entries 0..m_count-1; physical storage has a gap of
    // m_gapLength entries at m_gapStart.
    std::vector<uint32_t> m_starts;
    size_t m_count = 1;
    size_t m_gapStart = 1;
    size_t m_gapLength = 0;
    // Entries after m_stepLine still lack m_stepDelta.
    size_t m_stepLine = 0;
    int64_t m_stepDelta = 0;
    qsizetype m_length = 0;
};

} // namespace qf
