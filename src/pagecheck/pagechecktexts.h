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

} // namespace qf::texts::pagecheck
