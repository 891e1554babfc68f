#pragma once

#include <QString>

namespace qf {

// What a text view reads: an exact UTF-16 text split into lines.
//
// Positions count UTF-16 units of the exact text. A line ends at a lone CR,
// a lone LF, a CR LF pair or U+2029, and the break belongs to the line it
// ends: CR LF counts as two characters but is one break. The last line has
// no break; an empty text is one empty line.
class TextSource
{
public:
    virtual ~TextSource() = default;

    virtual qsizetype length() const = 0;
    virtual qsizetype lineCount() const = 0;
    virtual qsizetype lineStart(qsizetype line) const = 0;
    // Characters of the line without its break.
    virtual qsizetype lineLength(qsizetype line) const = 0;
    // The line that holds position (0 to length()); a position right after
    // a break belongs to the next line.
    virtual qsizetype lineAt(qsizetype position) const = 0;
    // A copy of the characters [start, start + count), clamped to the text.
    virtual QString text(qsizetype start, qsizetype count) const = 0;

    qsizetype lineEnd(qsizetype line) const { return lineStart(line) + lineLength(line); }
};

} // namespace qf
