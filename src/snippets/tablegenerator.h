#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace qf {

// The HTML table skeleton of the new-table dialog, and the reading of its
// entries. Pure functions: no widgets, no text area.
namespace tablegenerator {

// The counts are 16-bit; 32,767 is left out so a count loop cannot overflow.
inline constexpr int MinCount = -32768;
inline constexpr int MaxCount = 32766;
inline constexpr qint64 MaxCells = 1'000'000;

struct Layout
{
    int rows = 0;    // below 0 acts as 0
    int columns = 0; // below 0 acts as 0
    bool rowTitles = false;
    bool columnTitles = false;
    bool operator==(const Layout &) const = default;
};

// The table as one text with CR LF line breaks, exactly as the cell-by-cell
// writes would leave it.
QString tableText(const Layout &layout);

enum class CountError { Empty, NotANumber, OutOfRange };

// An entry read as a number: blanks around it are ignored, a fraction goes to
// the nearest whole number and a half to the even one (2.5 gives 2, 3.5 gives
// 4), and the result must lie in MinCount..MaxCount.
std::variant<int, CountError> readCount(const QString &entry);

struct Entries
{
    QString rows;
    QString columns;
    bool rowTitles = false;
    bool columnTitles = false;
};

enum class Box { Rows, Columns };

struct Problem
{
    std::optional<Box> box; // the entry to correct; none when both together are too many
    QString message;
};

// Both counts read, rows first, before anything is written; either the table
// to write or what stops it.
std::variant<Layout, Problem> readEntries(const Entries &entries);

} // namespace tablegenerator

} // namespace qf
