#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace qf {

// A section of what --help prints besides the options (keys, files,
// environment), which the manual page is written from: a term and its
// explanation per row.
struct HelpRow
{
    QString term;
    QString text;
};

// Laid out as QCommandLineParser lays out its options: the heading, then
// each term two blanks in, and its explanation wrapped in a column of its
// own within 79 characters.
inline QString helpSection(const QString &heading, const QList<HelpRow> &rows)
{
    constexpr qsizetype Width = 79;
    qsizetype column = 0;
    for (const HelpRow &row : rows)
        column = std::max(column, row.term.size() + 4);
    QString text = QLatin1Char('\n') + heading + QLatin1Char('\n');
    for (const HelpRow &row : rows) {
        QString line = QStringLiteral("  ") + row.term;
        for (const QString &word : row.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (line.size() < column)
                line = line.leftJustified(column) + word;
            else if (line.size() + 1 + word.size() > Width)
                text += std::exchange(line, QString(column, QLatin1Char(' ')) + word) + QLatin1Char('\n');
            else
                line += QLatin1Char(' ') + word;
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

} // namespace qf
