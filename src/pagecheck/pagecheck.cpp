#include "pagecheck/pagecheck.h"

#include <QRegularExpression>
#include <QSet>

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qf::pagecheck {

namespace {

const QString kOddCommentClose = QStringLiteral("--!>");
// Same length, so every later position stays where it was.
const QString kPlainCommentClose = QStringLiteral(" -->");
const QString kOddCommentMessage =
    QStringLiteral("comment closed with \"--!>\" (browsers accept it; HTML expects \"-->\")");

// Where each line starts, breaking as the checker does: CR LF, LF, lone CR.
std::vector<qsizetype> lineStarts(const QString &text)
{
    std::vector<qsizetype> starts{0};
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            starts.push_back(i + 1);
        } else if (c == u'\n') {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

qsizetype positionIn(const QString &text, const std::vector<qsizetype> &starts, int line, int column)
{
    if (line <= 0)
        return 0;
    if (size_t(line) > starts.size())
        return text.size();
    qsizetype at = starts[size_t(line - 1)];
    // Columns count characters; a character outside the BMP takes two units.
    for (int c = 1; c < column && at < text.size(); ++c) {
        const QChar ch = text.at(at);
        if (ch == u'\r' || ch == u'\n')
            break;
        at += (ch.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) ? 2 : 1;
    }
    return at;
}

// What the snippets write, to recognise their findings: the lines they write
// (found unchanged in the text), and the elements and attributes they use.
struct SnippetTraces
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges; // unchanged snippet lines in the text
    QSet<QString> elements;
    QSet<QString> attributes; // "element attribute"

    SnippetTraces(const QString &text, const QStringList &snippetTexts)
    {
        static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
        static const QRegularExpression tag(QStringLiteral("<([A-Za-z][A-Za-z0-9]*)([^<>]*)>"));
        static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|'[^']*'"));
        static const QRegularExpression attribute(QStringLiteral("([A-Za-z][A-Za-z0-9_:-]*)\\s*="));
        QSet<QString> lines;
        for (const QString &snippet : snippetTexts) {
            for (const QString &line : snippet.split(breaks, Qt::SkipEmptyParts)) {
                const QString trimmed = line.trimmed();
                if (trimmed.contains(u'<'))
                    lines.insert(trimmed);
            }
            for (const auto &m : tag.globalMatch(snippet)) {
                const QString element = m.captured(1).toLower();
                elements.insert(element);
                const QString rest = m.captured(2).replace(quoted, QStringLiteral(" "));
                for (const auto &a : attribute.globalMatch(rest))
                    attributes.insert(element + u' ' + a.captured(1).toLower());
            }
        }
        for (const QString &line : std::as_const(lines)) {
            for (qsizetype at = text.indexOf(line); at >= 0; at = text.indexOf(line, at + line.size()))
                ranges.emplace_back(at, at + line.size());
        }
    }

    bool covers(const QString &key, const Finding &finding) const
    {
        for (const auto &[from, to] : ranges) {
            if (finding.line > 0 && finding.position >= from && finding.position < to)
                return true;
        }
        // Elements and attributes left out of HTML5 or never in it, which
        // the snippets use on purpose wherever they stand.
        const bool outdated = key.contains(QLatin1String("MISMATCHED_ATTRIBUTE"))
                              || key.contains(QLatin1String("PROPRIETARY"))
                              || key.contains(QLatin1String("REMOVED_HTML5"))
                              || key.contains(QLatin1String("OBSOLETE"))
                              || key.contains(QLatin1String("VERS_MISMATCH"));
        if (!outdated)
            return false;
        static const QRegularExpression elementName(QStringLiteral("<([A-Za-z][A-Za-z0-9]*)>"));
        static const QRegularExpression attributeName(QStringLiteral("\"([^\"]+)\""));
        const auto element = elementName.match(finding.message);
        if (!element.hasMatch())
            return false;
        const QString name = element.captured(1).toLower();
        const auto attr = attributeName.match(finding.message);
        if (attr.hasMatch())
            return attributes.contains(name + u' ' + attr.captured(1).toLower());
        return elements.contains(name);
    }
};

struct Collector
{
    const QString *text = nullptr;
    const std::vector<qsizetype> *starts = nullptr;
    const SnippetTraces *traces = nullptr;
    QList<Finding> findings;
};

Bool TIDY_CALL onMessage(TidyMessage message)
{
    auto *collector = static_cast<Collector *>(tidyGetAppData(tidyGetMessageDoc(message)));
    Finding finding;
    switch (tidyGetMessageLevel(message)) {
    case TidyWarning:
    case TidyAccess:
        finding.level = Finding::Level::Warning;
        break;
    case TidyError:
    case TidyBadDocument:
    case TidyFatal:
        finding.level = Finding::Level::Error;
        break;
    default:
        // Notes, summaries and the checker's own chatter.
        return no;
    }
    finding.line = tidyGetMessageLine(message);
    finding.column = tidyGetMessageColumn(message);
    finding.position = positionIn(*collector->text, *collector->starts, finding.line, finding.column);
    finding.message = QString::fromUtf8(tidyGetMessage(message));
    finding.fromSnippets = collector->traces->covers(QString::fromLatin1(tidyGetMessageKey(message)), finding);
    if (!collector->findings.contains(finding))
        collector->findings.append(finding);
    return no;
}

// The text as the checker is to read it, same length: lone CRs become LFs
// (the checker keeps counting columns across them), and each comment closed
// with "--!>" is closed as browsers close it, so the rest of the page is read
// as they read it; those closes become findings of their own.
QString preparedText(const QString &text, const std::vector<qsizetype> &starts, QList<Finding> &findings)
{
    QString fed = text;
    for (qsizetype i = 0; i < fed.size(); ++i) {
        if (fed.at(i) == u'\r' && (i + 1 == fed.size() || fed.at(i + 1) != u'\n'))
            fed[i] = u'\n';
    }
    const auto lineOf = [&starts](qsizetype position) {
        return int(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin());
    };
    for (qsizetype open = fed.indexOf(QLatin1String("<!--")); open >= 0;
         open = fed.indexOf(QLatin1String("<!--"), open)) {
        const qsizetype close = fed.indexOf(QLatin1String("-->"), open + 4);
        const qsizetype odd = fed.indexOf(kOddCommentClose, open + 4);
        if (odd >= 0 && (close < 0 || odd < close)) {
            fed.replace(odd, kOddCommentClose.size(), kPlainCommentClose);
            Finding finding;
            finding.position = odd;
            finding.line = lineOf(odd);
            finding.column = int(odd - starts[size_t(finding.line - 1)]) + 1;
            finding.level = Finding::Level::Warning;
            finding.message = kOddCommentMessage;
            finding.fromSnippets = true;
            findings.append(finding);
            open = odd + kOddCommentClose.size();
        } else if (close >= 0) {
            open = close + 3;
        } else {
            break;
        }
    }
    return fed;
}

} // namespace

Result check(const QString &text, const QStringList &snippetTexts)
{
    const std::vector<qsizetype> starts = lineStarts(text);
    const SnippetTraces traces(text, snippetTexts);
    Collector collector;
    collector.text = &text;
    collector.starts = &starts;
    collector.traces = &traces;
    QList<Finding> commentCloses;
    const QByteArray utf8 = preparedText(text, starts, commentCloses).toUtf8();

    const std::unique_ptr<std::remove_pointer_t<TidyDoc>, void (*)(TidyDoc)> doc(tidyCreate(), tidyRelease);
    Result result;
    if (!doc) {
        result.failure = QStringLiteral("The HTML checker could not be started.");
        return result;
    }
    tidySetLanguage("en");
    tidySetAppData(doc.get(), &collector);
    tidySetMessageCallback(doc.get(), onMessage);
    tidyOptSetBool(doc.get(), TidyQuiet, yes);
    tidyOptSetBool(doc.get(), TidyShowWarnings, yes);
    tidyOptSetBool(doc.get(), TidyShowInfo, no);
    tidyOptSetInt(doc.get(), TidyShowErrors, 1000000);
    // One column per tab, as the text counts it.
    tidyOptSetInt(doc.get(), TidyTabSize, 1);
    tidySetInCharEncoding(doc.get(), "utf8");

    TidyBuffer input;
    tidyBufInit(&input);
    if (!utf8.isEmpty())
        tidyBufAttach(&input, reinterpret_cast<byte *>(const_cast<char *>(utf8.constData())), uint(utf8.size()));
    const int parsed = tidyParseBuffer(doc.get(), &input);
    // The checks of HTML5 attributes and elements run while cleaning up.
    if (parsed >= 0)
        tidyCleanAndRepair(doc.get());
    tidyBufDetach(&input);
    if (parsed < 0) {
        result.failure = QStringLiteral("The HTML checker could not read the page.");
        return result;
    }

    QList<Finding> all = commentCloses + collector.findings;
    std::stable_sort(all.begin(), all.end(), [](const Finding &a, const Finding &b) {
        if (a.fromSnippets != b.fromSnippets)
            return !a.fromSnippets;
        return a.position < b.position;
    });
    result.findings = all;
    return result;
}

qsizetype positionOf(const QString &text, int line, int column)
{
    return positionIn(text, lineStarts(text), line, column);
}

QString levelName(Finding::Level level)
{
    switch (level) {
    case Finding::Level::Info:
        return QStringLiteral("Info");
    case Finding::Level::Warning:
        return QStringLiteral("Warning");
    case Finding::Level::Error:
        return QStringLiteral("Error");
    }
    return {};
}

} // namespace qf::pagecheck
