/*
 * Checks an HTML page's text with the HTML Tidy library and sorts what it reports. check first
 * walks the tags with overload and turns away a page beyond the library's limits. Otherwise it
 * feeds Tidy a same-length prepared copy, in which lone CRs become LFs and "--!>" closes are
 * rewritten. onMessage gathers Tidy's messages into a Collector reached through the document's app
 * data. placeAll then maps each line and column to a UTF-16 position in the original text,
 * SnippetTraces marks what the snippets caused, and the findings, merged with checkLinks, are
 * grouped, deduplicated and capped per group.
 */
#include "pagecheck/pagecheck.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QSet>
#include <QStringView>

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qf::pagecheck {

namespace {

// Set by leaveMemoryToExit; when true, check releases the Tidy document from its owner instead of
// freeing it.
bool leaveMemory = false;

const QString kOddCommentClose = QStringLiteral("--!>");
// Same length, so every later position stays where it was.
const QString kPlainCommentClose = QStringLiteral(" -->");
// Message of each finding made for a "--!>" close; preparedText marks those findings fromSnippets.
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
            // The LF of a CR LF is skipped here, so the pair adds one line start, not two.
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            starts.push_back(i + 1);
        } else if (c == u'\n') {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

// A line of 0 or less gives 0, for findings about the whole page; a line past the last gives the
// text's end.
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

// The positions of many findings in one walk over the text: each line is
// walked once however many findings it has (a page of one long line can
// have tens of thousands).
void placeAll(const QString &text, const std::vector<qsizetype> &starts, QList<Finding> &findings)
{
    // Indices are sorted rather than the findings themselves, so the list keeps its order and
    // check's keys[i] still pairs with findings[i].
    std::vector<qsizetype> order(size_t(findings.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::sort(order.begin(), order.end(), [&findings](qsizetype a, qsizetype b) {
        const Finding &x = findings[a];
        const Finding &y = findings[b];
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    // -1 matches no real line, so the first finding in range always resets the walk to its line
    // start.
    int line = -1;
    int column = 1;
    qsizetype at = 0;
    for (const qsizetype i : order) {
        Finding &f = findings[i];
        // Findings on no line or past the last line take positionIn's fallback of 0 or the text's
        // end.
        if (f.line <= 0 || size_t(f.line) > starts.size()) {
            f.position = positionIn(text, starts, f.line, f.column);
            continue;
        }
        // Within one line the columns come in rising order, so the walk resumes where the previous
        // finding stopped. Two findings on one column share a position without any extra step.
        if (f.line != line) {
            line = f.line;
            column = 1;
            at = starts[size_t(line - 1)];
        }
        for (; column < f.column && at < text.size(); ++column) {
            const QChar ch = text.at(at);
            if (ch == u'\r' || ch == u'\n')
                break;
            at += (ch.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) ? 2 : 1;
        }
        f.position = at;
    }
}

// What the snippets write, to recognise their findings: the lines they write
// (found unchanged in the text), and the elements and attributes they use.
struct SnippetTraces
{
    // Each pair is [start, end) in the text where a snippet line appears verbatim.
    std::vector<std::pair<qsizetype, qsizetype>> ranges; // merged, sorted, disjoint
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
            // A kept line must hold '<' and be at least two characters long, because findLines
            // keys each line on its first two characters.
            for (const QString &line : snippet.split(breaks, Qt::SkipEmptyParts)) {
                const QString trimmed = line.trimmed();
                if (trimmed.contains(u'<') && trimmed.size() >= 2)
                    lines.insert(trimmed);
            }
            for (const auto &m : tag.globalMatch(snippet)) {
                const QString element = m.captured(1).toLower();
                elements.insert(element);
                // Quoted values are blanked first so an '=' inside them is not read as an
                // attribute. For <font color="a=b">, rest becomes ' color= ', which yields "font
                // color" only.
                const QString rest = m.captured(2).replace(quoted, QStringLiteral(" "));
                for (const auto &a : attribute.globalMatch(rest))
                    attributes.insert(element + u' ' + a.captured(1).toLower());
            }
        }
        findLines(text, lines);
    }

    // One walk over the text for all the lines at once, keyed by their first
    // two characters: searching for each line in turn costs a walk per line.
    void findLines(const QString &text, const QSet<QString> &lines)
    {
        // The key holds the first UTF-16 unit in the high 16 bits and the second in the low, so
        // lines sharing their first two units share a bucket.
        QHash<quint32, QList<QString>> byStart;
        for (const QString &line : lines)
            byStart[(quint32(line.at(0).unicode()) << 16) | line.at(1).unicode()].append(line);
        const QStringView all(text);
        for (qsizetype i = 0; i + 1 < all.size(); ++i) {
            const auto found = byStart.constFind((quint32(all[i].unicode()) << 16) | all[i + 1].unicode());
            if (found == byStart.cend())
                continue;
            for (const QString &line : *found) {
                if (all.mid(i, line.size()) != line)
                    continue;
                const qsizetype end = i + line.size();
                // Matches arrive in rising start order, so a match starting at or before the last
                // range's end extends it. With (10,20) and a 10-unit match at 15, the range
                // becomes (10,25), which keeps the ranges sorted and disjoint.
                if (!ranges.empty() && i <= ranges.back().second)
                    ranges.back().second = std::max(ranges.back().second, end);
                else
                    ranges.emplace_back(i, end);
            }
        }
    }

    // upper_bound finds the first range starting after position; only the range before it can
    // contain position. Ends are exclusive: with (10,20), 19 is inside and 20 is not.
    bool inSnippetLine(qsizetype position) const
    {
        auto after = std::upper_bound(ranges.begin(), ranges.end(), position,
                                      [](qsizetype p, const auto &range) { return p < range.first; });
        return after != ranges.begin() && position < std::prev(after)->second;
    }

    bool covers(const QString &key, const Finding &finding) const
    {
        // line > 0 leaves out whole-page findings, whose position 0 could fall inside a snippet
        // line.
        if (finding.line > 0 && inSnippetLine(finding.position))
            return true;
        // Elements and attributes left out of HTML5 or never in it, which
        // the snippets use on purpose wherever they stand.
        const bool outdated = key.contains(QLatin1String("MISMATCHED_ATTRIBUTE"))
                              || key.contains(QLatin1String("PROPRIETARY"))
                              || key.contains(QLatin1String("REMOVED_HTML5"))
                              || key.contains(QLatin1String("OBSOLETE"))
                              || key.contains(QLatin1String("VERS_MISMATCH"));
        if (!outdated)
            return false;
        // The message's first <name> gives the element and its first quoted word the attribute.
        // With an attribute, the pair must appear in a snippet tag; without one, the element alone
        // is looked up.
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

// findings and keys are appended together, so keys[i] is the checker's key of findings[i].
struct Collector
{
    QList<Finding> findings;
    QStringList keys; // the checker's key of each finding
};

// Warnings and accessibility messages become Warning, and errors, bad-document and fatal messages
// become Error. Returning no keeps Tidy from printing the message itself. position stays 0 until
// placeAll sets it.
Bool TIDY_CALL onMessage(TidyMessage message)
{
    // The collector is the app data check attaches to the document before parsing.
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
    finding.message = QString::fromUtf8(tidyGetMessage(message));
    collector->findings.append(finding);
    collector->keys.append(QString::fromLatin1(tidyGetMessageKey(message)));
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
        // Only a CR not followed by LF changes: "a\rb" becomes "a\nb", while "a\r\nb" stays, so
        // lengths and positions still match text.
        if (fed.at(i) == u'\r' && (i + 1 == fed.size() || fed.at(i + 1) != u'\n'))
            fed[i] = u'\n';
    }
    const auto lineOf = [&starts](qsizetype position) {
        return int(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin());
    };
    // The next "--!>" is searched for again only once passed: searching
    // afresh from each comment walks the rest of the page per comment.
    qsizetype odd = -2;
    for (qsizetype open = fed.indexOf(QLatin1String("<!--")); open >= 0;
         open = fed.indexOf(QLatin1String("<!--"), open)) {
        const qsizetype close = fed.indexOf(QLatin1String("-->"), open + 4);
        // The cached "--!>" is reused while it still lies at or after this comment's content.
        if (odd != -1 && odd < open + 4)
            odd = fed.indexOf(kOddCommentClose, open + 4);
        // "--!>" ends the comment when it comes before the first "-->" or when there is none. It
        // is rewritten in fed so Tidy ends the comment there too. The column is the UTF-16
        // distance from the line start plus one.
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
            // The next "<!--" is looked for after the rewritten close.
            open = odd + kOddCommentClose.size();
        } else if (close >= 0) {
            open = close + 3;
        } else {
            // An unclosed comment runs to the end, so no later tag is read.
            break;
        }
    }
    return fed;
}

// Where the page goes beyond what the HTML checker copes with: its time
// grows with the square of the elements left open (and of the attributes of
// one tag), so 33,000 unclosed <b> take it half a minute and 100,000 nested
// <div> overflow its stack. A walk over the tags finds such a page at once;
// no ordinary page comes near the limits.
struct Overload
{
    // -1 when the page stays within both limits.
    qsizetype position = -1;
    QString message;
};

Overload overload(const QString &text)
{
    // Names in this set never count as open, so an omitted end tag leaves no element counted
    // forever.
    static const QSet<QString> noEndTag = {
        // Void elements, and those whose end tag may be left out.
        QStringLiteral("area"),     QStringLiteral("base"),   QStringLiteral("br"),     QStringLiteral("col"),
        QStringLiteral("embed"),    QStringLiteral("hr"),     QStringLiteral("img"),    QStringLiteral("input"),
        QStringLiteral("link"),     QStringLiteral("meta"),   QStringLiteral("source"), QStringLiteral("track"),
        QStringLiteral("wbr"),      QStringLiteral("param"),  QStringLiteral("keygen"), QStringLiteral("basefont"),
        QStringLiteral("frame"),    QStringLiteral("isindex"), QStringLiteral("p"),     QStringLiteral("li"),
        QStringLiteral("dt"),       QStringLiteral("dd"),     QStringLiteral("tr"),     QStringLiteral("td"),
        QStringLiteral("th"),       QStringLiteral("option"), QStringLiteral("optgroup"), QStringLiteral("thead"),
        QStringLiteral("tbody"),    QStringLiteral("tfoot"),  QStringLiteral("colgroup"), QStringLiteral("caption"),
        QStringLiteral("html"),     QStringLiteral("head"),   QStringLiteral("body"),   QStringLiteral("rb"),
        QStringLiteral("rt"),       QStringLiteral("rp"),     QStringLiteral("rtc")};
    const qsizetype n = text.size();
    qsizetype depth = 0;
    // Open elements by name: a stray end tag closes nothing.
    QHash<QString, qsizetype> open;
    QString name;
    for (qsizetype i = text.indexOf(u'<'); i >= 0 && i < n; i = text.indexOf(u'<', i + 1)) {
        // A comment is skipped to its first "--", and the next '<' is looked for after that.
        if (QStringView(text).mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype close = text.indexOf(QLatin1String("--"), i + 4);
            i = close < 0 ? n : close;
            continue;
        }
        const bool closing = i + 1 < n && text.at(i + 1) == u'/';
        qsizetype at = i + (closing ? 2 : 1);
        name.clear();
        // The name is read up to 16 letters or digits, lowercased, and must start with a letter.
        // "<!DOCTYPE", "< a" and "<1" are therefore not tags.
        while (at < n && name.size() < 16 && (text.at(at).isLetterOrNumber()))
            name += text.at(at++).toLower();
        if (name.isEmpty() || !text.at(i + (closing ? 2 : 1)).isLetter())
            continue;
        // The rest of the tag: its attributes, and whether it closes itself.
        qsizetype attributes = 0;
        QChar quote;
        qsizetype end = at;
        // The scan ends at '>' or at the next '<', and counts each '=' outside quotes as one
        // attribute. A '>' or '<' inside a quoted value does not end it.
        for (; end < n; ++end) {
            const QChar c = text.at(end);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'=') {
                ++attributes;
            } else if (c == u'>' || c == u'<') {
                break;
            }
        }
        if (attributes > MaxAttributes)
            return {i, QStringLiteral("this tag has %1 attributes; the HTML checker does not check a page with more "
                                      "than %2 in one tag")
                           .arg(attributes)
                           .arg(MaxAttributes)};
        // A tag is self-closed when '/' stands just before its '>', as in "<div/>".
        const bool selfClosed = end > at && end < n && text.at(end) == u'>' && text.at(end - 1) == u'/';
        if (closing) {
            auto found = open.find(name);
            // An end tag closes only a name counted as open; a stray one changes neither count.
            if (found != open.end() && *found > 0) {
                --*found;
                --depth;
            }
        } else if (!selfClosed && !noEndTag.contains(name)) {
            ++open[name];
            if (++depth > MaxOpenElements)
                return {i, QStringLiteral("more than %1 elements are open here (left unclosed or nested); the HTML "
                                          "checker does not check a page beyond that")
                               .arg(MaxOpenElements)};
            // Their content is text, whatever it holds.
            if (name == QLatin1String("script") || name == QLatin1String("style")
                || name == QLatin1String("textarea") || name == QLatin1String("title")) {
                // The raw-text element is closed at once when a matching end tag exists, in any
                // letter case, and the walk resumes after that tag's '>'. Without one, the element
                // stays open and its content is read as tags.
                const qsizetype close = text.indexOf(QStringLiteral("</") + name, end, Qt::CaseInsensitive);
                if (close >= 0) {
                    --depth;
                    --open[name];
                    end = text.indexOf(u'>', close);
                    if (end < 0)
                        end = n;
                }
            }
        }
        // Resuming at end - 1 lets a '<' that stopped the scan be read as the next tag.
        i = std::max(i, end - 1);
    }
    return {};
}

} // namespace

Result check(const QString &text, const QStringList &snippetTexts, const QString &pagePath)
{
    const std::vector<qsizetype> starts = lineStarts(text);
    // A page over the limits gets a single Error at the crossing, plus its links capped at
    // ListedPerGroup, and is never parsed.
    if (const Overload over = overload(text); over.position >= 0) {
        Finding finding;
        finding.level = Finding::Level::Error;
        finding.position = over.position;
        finding.line = int(std::upper_bound(starts.begin(), starts.end(), over.position) - starts.begin());
        finding.column = 1;
        // The column counts characters, skipping low surrogates so a surrogate pair counts once.
        for (qsizetype at = starts[size_t(finding.line - 1)]; at < over.position; ++at)
            finding.column += text.at(at).isLowSurrogate() ? 0 : 1;
        finding.message = over.message;
        Result result;
        result.findings.append(finding);
        result.ownCount = 1;
        const QList<Finding> links = checkLinks(text, pagePath);
        result.findings.append(links.mid(0, Result::ListedPerGroup));
        result.linkCount = links.size();
        return result;
    }
    Collector collector;
    QList<Finding> commentCloses;
    // preparedText adds a finding for each "--!>" close to commentCloses before Tidy reads
    // anything.
    const QByteArray utf8 = preparedText(text, starts, commentCloses).toUtf8();

    // The document is released through tidyRelease on every return, unless leaveMemory takes it
    // from the pointer.
    std::unique_ptr<std::remove_pointer_t<TidyDoc>, void (*)(TidyDoc)> doc(tidyCreate(), tidyRelease);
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
    // A very high limit keeps Tidy from suppressing errors beyond its default count.
    tidyOptSetInt(doc.get(), TidyShowErrors, 1000000);
    // One column per tab, as the text counts it.
    tidyOptSetInt(doc.get(), TidyTabSize, 1);
    tidySetInCharEncoding(doc.get(), "utf8");

    TidyBuffer input;
    tidyBufInit(&input);
    if (!utf8.isEmpty())
        tidyBufAttach(&input, reinterpret_cast<byte *>(const_cast<char *>(utf8.constData())), uint(utf8.size()));
    // A negative result means Tidy could not parse the page, and it is then not cleaned.
    const int parsed = tidyParseBuffer(doc.get(), &input);
    // The checks of HTML5 attributes and elements run while cleaning up.
    if (parsed >= 0)
        tidyCleanAndRepair(doc.get());
    tidyBufDetach(&input);
    if (parsed < 0) {
        result.failure = QStringLiteral("The HTML checker could not read the page.");
        return result;
    }

    // Tidy's lines match lineStarts, since lone CRs became LFs and the prepared text kept its
    // length.
    placeAll(text, starts, collector.findings);
    const SnippetTraces traces(text, snippetTexts);
    for (qsizetype i = 0; i < collector.findings.size(); ++i)
        collector.findings[i].fromSnippets = traces.covers(collector.keys.at(i), collector.findings.at(i));

    QList<Finding> all = commentCloses + collector.findings + checkLinks(text, pagePath);
    // Findings marked fromSnippets fall in group 2 whatever their level, links in group 1, and the
    // writer's own in group 0.
    const auto group = [](const Finding &f) { return f.fromSnippets ? 2 : f.level == Finding::Level::Link ? 1 : 0; };
    // The sort is stable, so findings with an equal group and position keep their merged order.
    std::stable_sort(all.begin(), all.end(), [&group](const Finding &a, const Finding &b) {
        if (group(a) != group(b))
            return group(a) < group(b);
        return a.position < b.position;
    });
    qsizetype counts[3] = {0, 0, 0};
    // The checker can say the same thing twice about one place.
    QSet<QString> seen;
    for (const Finding &f : std::as_const(all)) {
        // The key leaves out the column; position already places a finding, and level and message
        // tell repeats apart.
        const QString key = QStringLiteral("%1:%2:%3:").arg(f.position).arg(f.line).arg(int(f.level)) + f.message;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // Every distinct finding is counted, but only the first ListedPerGroup of each group are
        // listed.
        if (counts[group(f)]++ < Result::ListedPerGroup)
            result.findings.append(f);
    }
    result.ownCount = counts[0];
    result.linkCount = counts[1];
    result.snippetCount = counts[2];
    if (leaveMemory)
        (void)doc.release();
    return result;
}

void leaveMemoryToExit()
{
    leaveMemory = true;
}

// Builds the line starts on each call; check uses placeAll for many findings at once.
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
    case Finding::Level::Link:
        return QStringLiteral("Link");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

namespace {

// Each payload starts with its mark; decoding refuses bytes led by any other value.
constexpr quint32 kRequestMark = 0x51465031; // changes with the layout below
constexpr quint32 kResultMark = 0x51465232;

// The field order here must match operator>> exactly.
QDataStream &operator<<(QDataStream &out, const Finding &f)
{
    return out << qint32(f.line) << qint32(f.column) << qint64(f.position) << qint32(f.level) << f.message
               << f.fromSnippets;
}

QDataStream &operator>>(QDataStream &in, Finding &f)
{
    qint32 line = 0, column = 0, level = 0;
    qint64 position = 0;
    in >> line >> column >> position >> level >> f.message >> f.fromSnippets;
    f.line = line;
    f.column = column;
    f.position = position;
    // The level is clamped to the enum's range, so any stored number gives a valid Level.
    f.level = Finding::Level(std::clamp<qint32>(level, 0, qint32(Finding::Level::Link)));
    return in;
}

} // namespace

QByteArray encodeRequest(const Request &request)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kRequestMark << request.snippetTexts << request.pagePath << request.text.toUtf8();
    return bytes;
}

bool decodeRequest(const QByteArray &bytes, Request &request)
{
    QDataStream in(bytes);
    quint32 mark = 0;
    in >> mark;
    // On a wrong mark, request is left untouched.
    if (mark != kRequestMark)
        return false;
    QByteArray utf8;
    in >> request.snippetTexts >> request.pagePath >> utf8;
    request.text = QString::fromUtf8(utf8);
    // Fields are read before the status is checked, so on failure request may be partly
    // overwritten.
    return in.status() == QDataStream::Ok;
}

QByteArray encodeResult(const Result &result)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kResultMark << qint64(result.ownCount) << qint64(result.linkCount) << qint64(result.snippetCount)
        << result.failure << qint64(result.findings.size());
    for (const Finding &f : result.findings)
        out << f;
    return bytes;
}

bool decodeResult(const QByteArray &bytes, Result &result)
{
    QDataStream in(bytes);
    quint32 mark = 0;
    qint64 own = 0, links = 0, snippets = 0, count = 0;
    in >> mark;
    if (mark != kResultMark)
        return false;
    in >> own >> links >> snippets >> result.failure >> count;
    // check lists at most ListedPerGroup in each of three groups, so a larger count is refused
    // before any finding is read.
    if (in.status() != QDataStream::Ok || count < 0 || count > 3 * Result::ListedPerGroup)
        return false;
    result.ownCount = own;
    result.linkCount = links;
    result.snippetCount = snippets;
    result.findings.clear();
    for (qint64 i = 0; i < count; ++i) {
        Finding f;
        in >> f;
        result.findings.append(f);
    }
    return in.status() == QDataStream::Ok;
}

} // namespace qf::pagecheck
