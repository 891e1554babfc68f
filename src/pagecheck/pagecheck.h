#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace qf::pagecheck {

// One thing the check found in the page.
struct Finding
{
    // Link: a local link that leads nowhere (a missing file, a file named
    // in another letter case, a fragment naming nothing in the page).
    enum class Level { Info, Warning, Error, Link };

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
    // The writer's findings first, then the links', then the snippets', each
    // in text order; at most ListedPerGroup of each.
    QList<Finding> findings;
    // How many each group has in all, listed or not.
    qsizetype ownCount = 0;
    qsizetype linkCount = 0;
    qsizetype snippetCount = 0;
    // Set when the checker itself failed; the findings are then empty.
    QString failure;

    static constexpr qsizetype ListedPerGroup = 1000;
    qsizetype unlisted() const { return ownCount + linkCount + snippetCount - findings.size(); }
};

// Beyond these the HTML checker's time grows with their square: such a page
// is not given to it, and the check says where the page crosses the line.
constexpr qsizetype MaxOpenElements = 2000;
constexpr qsizetype MaxAttributes = 2000;

// Checks text as an HTML page. snippetTexts are the texts the editor's
// snippets write, to tell their findings apart. Never changes anything.
// pagePath is the page's file, for its local links; empty for an unsaved
// page, whose relative links are then left alone.
Result check(const QString &text, const QStringList &snippetTexts, const QString &pagePath = QString());

// For a program that ends once its check is done: the HTML checker's memory
// is then left for the end of the process to take back, which it does at
// once, where freeing it piece by piece costs a large page a tenth of its
// check.
void leaveMemoryToExit();

// The local links of text that lead nowhere, in text order (see Finding::Link).
QList<Finding> checkLinks(const QString &text, const QString &pagePath);

// Each href, src, action and (isTarget) id and name attribute with a value in
// the tags that start in [from, to) of text: where its value starts, and the
// value as written.
void forEachTagAttribute(QStringView text, qsizetype from, qsizetype to,
                         const std::function<void(bool isTarget, qsizetype position, QStringView value)> &found);

// The position in text of the checker's line and column (clamped to the line).
qsizetype positionOf(const QString &text, int line, int column);

QString levelName(Finding::Level level);

// What goes to the checker program and what comes back.
struct Request
{
    QString text;
    QStringList snippetTexts;
    QString pagePath;
};
QByteArray encodeRequest(const Request &request);
bool decodeRequest(const QByteArray &bytes, Request &request);
QByteArray encodeResult(const Result &result);
bool decodeResult(const QByteArray &bytes, Result &result);

} // namespace qf::pagecheck
