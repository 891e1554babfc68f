#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qf::pagecheck {

// One thing the HTML checker found in the page.
struct Finding
{
    enum class Level { Info, Warning, Error };

    // As the checker counts them, 1-based: lines broken by CR LF, LF or a lone
    // CR; columns in characters (a tab is one). 0 when about the page as a whole.
    int line = 0;
    int column = 0;
    // Where that is in the text as the editor holds it (UTF-16, CR LF 2).
    qsizetype position = 0;
    Level level = Level::Warning;
    QString message;
    // About something the editor's own snippets write on purpose and browsers
    // accept (<font>, bgcolor, the "--!>" comment close...), rather than a
    // mistake of the writer.
    bool fromSnippets = false;

    bool operator==(const Finding &) const = default;
};

struct Result
{
    // Writer's findings first, then the snippets', each in text order.
    QList<Finding> findings;
    // Set when the checker itself failed; the findings are then empty.
    QString failure;
};

// Checks text as an HTML page. snippetTexts are the texts the editor's
// snippets write, to tell their findings apart. Never changes anything.
Result check(const QString &text, const QStringList &snippetTexts);

// The position in text of the checker's line and column (clamped to the line).
qsizetype positionOf(const QString &text, int line, int column);

QString levelName(Finding::Level level);

} // namespace qf::pagecheck
