#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace qf::linetarget {

// Where Go to Line was asked to go: a 1-based line and, when given, a
// column (none: the line's start), checked against the line later.
struct Target
{
    qsizetype line = 0;
    std::optional<qsizetype> column;

    bool operator==(const Target &) const = default;
};

struct Parsed
{
    std::optional<Target> target;
    QString error; // what to tell the user when target is empty
};

// Reads what was typed in Go to Line: "120" or "120:7", spaces around
// either number allowed, "120:" as "120". Anything else, and a line outside
// 1 to lineCount, is an error with its message; nothing is clamped.
Parsed parse(QStringView input, qsizetype lineCount);

// The offset in line (its text without the break) of a 1-based column as
// the status line counts it: a character beyond 16 bits is one column. The
// column after the last character is the line's end. An error (with its
// message, lineNumber naming the line) for a column beyond that.
struct Offset
{
    qsizetype offset = -1;
    QString error;
};
Offset offsetOfColumn(QStringView line, qsizetype lineNumber, qsizetype column);

} // namespace qf::linetarget
