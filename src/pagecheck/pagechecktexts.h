#pragma once

#include <QString>
#include <QStringList>

namespace qf::texts::pagecheck {

inline const QString MenuItem = QStringLiteral("Check Page...");
inline const QString Caption = QStringLiteral("Check Page");
inline const QStringList Columns = {QStringLiteral("Line"), QStringLiteral("Column"), QStringLiteral("Level"),
                                    QStringLiteral("Message")};
inline const QString Clean = QStringLiteral("No problems found: the page is clean HTML.");
// %1 the writer's findings, %2 those about what the snippets write.
inline const QString Summary = QStringLiteral(
    "%1 finding(s) in what you wrote; %2 about what the snippets write on purpose, which browsers accept.");
inline const QString OwnGroup = QStringLiteral("In your text (%1)");
inline const QString SnippetGroup = QStringLiteral("Written by the snippets on purpose; browsers accept it (%1)");
inline const QString LinkGroup = QStringLiteral("Local links that lead nowhere (%1)");
// %1 the local links that lead nowhere.
inline const QString LinkSummary = QStringLiteral(" %1 local link(s) lead nowhere.");
// %1 listed, %2 not listed.
inline const QString Unlisted = QStringLiteral(" The first %1 of each kind are listed; %2 more are not.");
inline const QString Running = QStringLiteral("Checking the page...");
inline const QString OutOfDate = QStringLiteral(" (The text has changed since: places are followed as far as they can be.)");
inline const QString CheckAgain = QStringLiteral("Check Again");
// Said as the check's one finding when the checker program did not finish.
inline const QString CheckerCrashed =
    QStringLiteral("The HTML checker crashed on this page; the page was not checked. The editor and your text are fine.");
// %1 seconds.
inline const QString CheckerTimedOut =
    QStringLiteral("The HTML checker was stopped after %1 s on this page; the page was not checked.");
// %1 the checker's exit status.
inline const QString CheckerFailed = QStringLiteral("The HTML checker failed on this page (status %1).");
// %1 the checker program.
inline const QString CheckerMissing = QStringLiteral("The HTML checker program (%1) could not be started.");

} // namespace qf::texts::pagecheck
