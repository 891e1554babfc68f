/*
 * Finds the words of a line that a reader reads, decides the dictionary language, and caches
 * verdicts. wordsToCheck picks ranges of the line by document kind: the whole text, or ranges
 * taken from the highlighter's spans for pages and batch files. splitWords then cuts these ranges
 * into words and drops names, runs of capitals, and words next to digits or entities. pageLanguage
 * and languageTag turn a page's lang and the locale into dictionary tags, and chooseLanguage tries
 * them in order through the Speller. SpellCheck keeps the language, a cache of verdicts per word
 * and a cache of misspelt words per line. Until chooseFor finds a dictionary, isMisspelt answers
 * false.
 */
#include "textview/spelling.h"

#include "codeview/tokencolours.h"

#include <algorithm>

namespace qf::spelling {

using codeview::DocumentKind;
using codeview::HighlightState;
using codeview::Span;
using codeview::TokenKind;

namespace {

// A half-open range of columns counted from the start of the text, not from base.
struct Range
{
    qsizetype start = 0;
    qsizetype end = 0;
};

bool isApostrophe(QChar c)
{
    // The ASCII apostrophe and a typographic one, which isMisspelt turns into the ASCII one before
    // asking the dictionary.
    return c == u'\'' || c == QChar(0x2019);
}

bool isLetter(QChar c)
{
    // Marks count as letters, so combining accents stay inside the word.
    return c.isLetter() || c.isMark();
}

// Addresses, file names and the like are no words: a@b, a/b, a\b, a_b,
// index.html, example.com.
bool looksLikeName(QStringView chunk)
{
    if (chunk.contains(u'@') || chunk.contains(u'_') || chunk.contains(u"://"))
        return true;
    if (chunk.startsWith(u"www.", Qt::CaseInsensitive))
        return true;
    // A dot or slash between two letters or digits marks a name. For example, "index.html" and
    // "e.g." both count, but "end." does not, because nothing follows its dot.
    for (qsizetype i = 1; i + 1 < chunk.size(); ++i) {
        const QChar c = chunk[i];
        if ((c == u'.' || c == u'/' || c == u'\\') && chunk[i - 1].isLetterOrNumber() && chunk[i + 1].isLetterOrNumber())
            return true;
    }
    return false;
}

// The words of text[range) (text columns), as line columns.
void splitWords(QStringView text, qsizetype base, Range range, QList<Word> &out)
{
    // Chunks run between whitespace. Words are found inside each chunk, so whatever surrounds a
    // chunk does not split it.
    qsizetype i = range.start;
    while (i < range.end) {
        while (i < range.end && text[i].isSpace())
            ++i;
        const qsizetype chunkStart = i;
        while (i < range.end && !text[i].isSpace())
            ++i;
        const QStringView chunk = text.sliced(chunkStart, i - chunkStart);
        if (chunk.isEmpty() || looksLikeName(chunk))
            continue;
        qsizetype k = 0;
        while (k < chunk.size()) {
            if (!isLetter(chunk[k])) {
                ++k;
                continue;
            }
            const qsizetype start = k;
            bool upperOnly = true;
            while (k < chunk.size()) {
                if (isLetter(chunk[k])) {
                    upperOnly = upperOnly && !chunk[k].isLower();
                    ++k;
                } else if (isApostrophe(chunk[k]) && k + 1 < chunk.size() && isLetter(chunk[k + 1])) {
                    ++k;
                } else {
                    break;
                }
            }
            const qsizetype length = k - start;
            // A digit right before or after the letters drops the word, so "abc123" is not
            // checked.
            const bool digitNear = (start > 0 && chunk[start - 1].isDigit()) || (k < chunk.size() && chunk[k].isDigit());
            // Next to an entity (caf&eacute;) the word is only part of one.
            const qsizetype at = chunkStart + start;
            const qsizetype after = chunkStart + k;
            // This test looks at the text, not the chunk. A word directly followed by '&' or
            // directly preceded by ';' is dropped: in "caf&eacute;s" both "caf" and "s" go.
            const bool entityNear = (after < text.size() && text[after] == u'&') || (at > 0 && text[at - 1] == u';');
            // Single letters, runs longer than MaxWordLength, and words with no lowercase letter
            // are not kept. Columns are returned as line columns by adding base.
            if (length > 1 && length <= MaxWordLength && !digitNear && !entityNear && !upperOnly)
                out.append({base + chunkStart + start, length});
        }
    }
}

bool readAttribute(const QString &name)
{
    return name == u"alt" || name == u"title" || name == u"placeholder" || name == u"aria-label";
}

// Elements whose content is code or not shown: skipped up to their end tag.
bool skipsContent(const QString &element)
{
    return element == u"script" || element == u"style" || element == u"xmp" || element == u"iframe"
            || element == u"noembed" || element == u"noframes";
}

bool skipsContent(HighlightState::Raw raw)
{
    using Raw = HighlightState::Raw;
    return raw == Raw::Script || raw == Raw::Style || raw == Raw::Xmp || raw == Raw::Iframe || raw == Raw::Noembed
            || raw == Raw::Noframes;
}

QString unquoted(QStringView value)
{
    value = value.trimmed();
    if (!value.isEmpty() && (value.front() == u'"' || value.front() == u'\''))
        value = value.sliced(1);
    if (!value.isEmpty() && (value.back() == u'"' || value.back() == u'\''))
        value.chop(1);
    return value.trimmed().toString().toLower();
}

// Spans are walked in order. Gaps between spans count as text content while the mode is Text.
// Attribute values are kept for the attributes readAttribute names, and for content of a meta
// description.
QList<Range> htmlRanges(QStringView text, qsizetype base, const HighlightState &start, const QList<Span> &spans)
{
    using Html = HighlightState::Html;
    enum class Mode { Text, Tag, Skip };
    Mode mode = Mode::Text;
    bool endTag = start.endTag;
    bool elementKnown = false;
    QString element;
    QString attribute;
    bool metaDescription = false;
    // Attribute order is free, so a meta content value is held until name=description shows up in
    // the same tag. A new '<' drops it.
    QList<Range> contentBeforeName; // of a <meta> whose name comes after
    switch (start.html) {
    case Html::RawText:
        mode = skipsContent(start.raw) ? Mode::Skip : Mode::Text;
        break;
    case Html::InTag:
    case Html::AfterAttributeName:
    case Html::BeforeAttributeValue:
    case Html::DoubleQuotedValue:
    case Html::SingleQuotedValue:
        mode = Mode::Tag;
        break;
    default: // comments and the like end in a span of their own
        break;
    }
    // When the line starts inside a tag whose name was on an earlier line, elementKnown stays
    // false. Whether to skip after '>' then comes from the raw state at base.
    const bool skipAfterOpenTag = skipsContent(start.raw);

    QList<Range> ranges;
    const qsizetype end = base + text.size();
    qsizetype pos = base;
    auto slice = [&](qsizetype a, qsizetype b) { return text.sliced(a - base, b - a); };
    for (const Span &span : spans) {
        const qsizetype a = std::max(span.start, base);
        const qsizetype b = std::min(span.start + span.length, end);
        // Spans are clipped to the text; the first span that starts past its end ends the walk.
        if (span.start >= end)
            break;
        if (b <= a)
            continue;
        if (mode == Mode::Text && pos < a)
            ranges.append({pos - base, a - base});
        switch (span.kind) {
        case TokenKind::TagDelimiter:
            for (qsizetype i = a; i < b; ++i) {
                const QChar c = text[i - base];
                if (c == u'<') {
                    mode = Mode::Tag;
                    // A '/' right after '<' makes it an end tag. An end tag never enters Skip, so
                    // "</script>" returns to Text.
                    endTag = i + 1 < end && text[i + 1 - base] == u'/';
                    elementKnown = true;
                    element.clear();
                    attribute.clear();
                    metaDescription = false;
                    contentBeforeName.clear();
                } else if (c == u'>' && mode == Mode::Tag) {
                    const bool skip = elementKnown ? skipsContent(element) : skipAfterOpenTag;
                    mode = !endTag && skip ? Mode::Skip : Mode::Text;
                }
            }
            break;
        case TokenKind::ElementName:
            // Only the first element name of a tag is taken, so later names in the same tag change
            // nothing.
            if (mode == Mode::Tag && element.isEmpty())
                element = slice(a, b).toString().toLower();
            break;
        case TokenKind::AttributeName:
            if (mode == Mode::Tag)
                attribute = slice(a, b).toString().toLower();
            break;
        case TokenKind::AttributeValue:
            if (mode != Mode::Tag)
                break;
            if (attribute == u"name" && element == u"meta" && unquoted(slice(a, b)) == u"description") {
                metaDescription = true;
                ranges.append(contentBeforeName);
                contentBeforeName.clear();
            }
            if (readAttribute(attribute) || (attribute == u"content" && metaDescription))
                ranges.append({a - base, b - base});
            else if (attribute == u"content" && element == u"meta")
                contentBeforeName.append({a - base, b - base});
            break;
        default:
            break;
        }
        // pos moves only forward, so overlapping spans cannot make a gap count twice.
        pos = std::max(pos, b);
    }
    if (mode == Mode::Text && pos < end)
        ranges.append({pos - base, end - base});
    // Held meta content is added late, after values such as a title that follow it in the tag, so
    // the ranges are sorted by start.
    std::sort(ranges.begin(), ranges.end(), [](const Range &x, const Range &y) { return x.start < y.start; });
    return ranges;
}

bool startsWithRem(QStringView s)
{
    // "REM hello" and "rem" alone match, but "remark" does not.
    return s.size() >= 3 && s.first(3).compare(u"rem", Qt::CaseInsensitive) == 0
            && (s.size() == 3 || !s[3].isLetterOrNumber());
}

// Up to the first & or | not escaped by ^: past it another command starts.
qsizetype echoEnd(QStringView text, qsizetype from, qsizetype to)
{
    // A '^' skips the character after it: in "a ^& b & c" the stretch ends at the second '&'.
    for (qsizetype i = from; i < to; ++i) {
        if (text[i] == u'^')
            ++i;
        else if (text[i] == u'&' || text[i] == u'|')
            return i;
    }
    return to;
}

QList<Range> batchRanges(QStringView text, qsizetype base, const HighlightState &start, const QList<Span> &spans)
{
    QList<Range> ranges;
    // A line that starts inside echo text continues it.
    bool echoing = start.batch == HighlightState::Batch::Text;
    const qsizetype end = base + text.size();
    qsizetype pos = base;
    // A gap read while echoing is echo text up to the first unescaped & or |. Past that point
    // echoing stops for the rest of the line.
    auto gap = [&](qsizetype a, qsizetype b) {
        if (!echoing || a >= b)
            return;
        const qsizetype stop = echoEnd(text, a - base, b - base);
        ranges.append({a - base, stop});
        if (stop < b - base)
            echoing = false;
    };
    for (const Span &span : spans) {
        const qsizetype a = std::max(span.start, base);
        const qsizetype b = std::min(span.start + span.length, end);
        if (span.start >= end)
            break;
        if (b <= a)
            continue;
        gap(pos, a);
        const QStringView token = text.sliced(a - base, b - a);
        if (span.kind == TokenKind::Keyword) {
            // Any keyword other than echo, compared without case, ends echo text.
            echoing = token.compare(u"echo", Qt::CaseInsensitive) == 0;
        } else if (span.kind == TokenKind::Comment) {
            // Rem text is taken only when the comment span starts in this stretch, so its first
            // three characters are the keyword. The range begins after them.
            if (a == span.start && startsWithRem(token))
                ranges.append({a - base + 3, b - base});
            echoing = false;
        } else if (span.kind != TokenKind::Variable) {
            echoing = false;
        }
        pos = std::max(pos, b);
    }
    gap(pos, end);
    return ranges;
}

QString languageTag(const QString &written)
{
    // For example, " de-de.UTF-8" becomes de_DE, and "zh-Hant-TW" becomes zh because only a
    // two-letter second part is kept. "C" gives empty because the language part has only one
    // letter.
    QString tag = written.trimmed();
    tag.replace(u'-', u'_');
    const qsizetype dot = tag.indexOf(u'.'); // de_DE.UTF-8
    if (dot >= 0)
        tag.truncate(dot);
    const qsizetype at = tag.indexOf(u'@');
    if (at >= 0)
        tag.truncate(at);
    QStringList parts = tag.split(u'_', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts[0].size() < 2 || parts[0].size() > 3)
        return {};
    for (QChar c : parts[0]) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return {};
    }
    QString out = parts[0].toLower();
    if (parts.size() > 1 && parts[1].size() == 2)
        out += u'_' + parts[1].toUpper();
    return out;
}

} // namespace

QList<Word> wordsToCheck(QStringView text, qsizetype base, DocumentKind kind, const HighlightState &start,
                         const QList<Span> &spans)
{
    QList<Range> ranges;
    switch (kind) {
    case DocumentKind::PlainText:
        ranges.append({0, text.size()});
        break;
    case DocumentKind::Html:
        ranges = htmlRanges(text, base, start, spans);
        break;
    case DocumentKind::Batch:
        ranges = batchRanges(text, base, start, spans);
        break;
    // Other kinds yield no ranges and so no words.
    default: // scripts, style sheets, data: code
        break;
    }
    QList<Word> words;
    for (const Range &range : ranges)
        splitWords(text, base, range, words);
    return words;
}

QString pageLanguage(QStringView head)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = head.indexOf(u"<html", from, Qt::CaseInsensitive);
        if (open < 0)
            return {};
        // "<html" counts only when whitespace or '>' follows, so "<htmlx" is passed over. A
        // "<html" right at the end of head finds nothing further and gives empty.
        from = open + 5;
        if (from < head.size() && (head[from].isSpace() || head[from] == u'>'))
            break;
    }
    const qsizetype close = head.indexOf(u'>', from);
    // A start tag cut off by the end of head runs to the end of head.
    const QStringView tag = head.sliced(from, (close < 0 ? head.size() : close) - from);
    qsizetype i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (tag[i].isSpace() || tag[i] == u'/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < tag.size() && !tag[i].isSpace() && tag[i] != u'=' && tag[i] != u'/')
            ++i;
        const QStringView name = tag.sliced(nameStart, i - nameStart);
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        QStringView value;
        if (i < tag.size() && tag[i] == u'=') {
            ++i;
            while (i < tag.size() && tag[i].isSpace())
                ++i;
            if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                const QChar quote = tag[i++];
                const qsizetype valueStart = i;
                while (i < tag.size() && tag[i] != quote)
                    ++i;
                value = tag.sliced(valueStart, i - valueStart);
                // This steps past the closing quote. An unclosed quote leaves i at or beyond the
                // end, which ends the loop.
                ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < tag.size() && !tag[i].isSpace())
                    ++i;
                value = tag.sliced(valueStart, i - valueStart);
            }
        }
        // The first lang attribute wins. Its value is trimmed but otherwise returned as written.
        if (name.compare(u"lang", Qt::CaseInsensitive) == 0)
            return value.trimmed().toString();
        // If no name was read, this steps one character on so the loop always moves ahead.
        if (name.isEmpty() && i < tag.size())
            ++i;
    }
    return {};
}

QString chooseLanguage(Speller &speller, const QString &pageLanguage, const QString &locale)
{
    QStringList candidates;
    const QString localeTag = languageTag(locale);
    // For each tag the order is: the tag itself, the locale's tag when it has the same language,
    // the bare language, then en_US for en or the doubled form such as de_DE.
    auto addLanguage = [&](const QString &tag) {
        if (tag.isEmpty())
            return;
        const QString bare = tag.section(u'_', 0, 0);
        candidates << tag;
        if (localeTag.startsWith(bare + u'_'))
            candidates << localeTag;
        candidates << bare;
        candidates << (bare == u"en" ? QStringLiteral("en_US") : bare + u'_' + bare.toUpper());
    };
    addLanguage(languageTag(pageLanguage));
    addLanguage(localeTag);
    candidates << QStringLiteral("en_US");
    // Duplicates are removed with the first occurrence kept. Page "de-AT" with locale "fr_FR"
    // gives de_AT, de, de_DE, fr_FR, fr, en_US.
    candidates.removeDuplicates();
    for (const QString &candidate : std::as_const(candidates)) {
        if (speller.hasDictionary(candidate))
            return candidate;
    }
    return {};
}

QColor underlineColour(const QColor &page)
{
    // On a dark page the colour starts light and gets lighter; on a light page it starts dark and
    // gets darker. Each step is 15%, at most 20 times, until contrast reaches 3:1. If that is
    // still not enough, the colour becomes white or black.
    const bool dark = codeview::relativeLuminance(page) < 0.3;
    QColor colour = dark ? QColor(255, 110, 110) : QColor(215, 0, 0);
    // Against the page as any mark that must be seen (3:1).
    for (int step = 0; step < 20 && codeview::contrastRatio(colour, page) < 3.0; ++step)
        colour = dark ? colour.lighter(115) : colour.darker(115);
    if (codeview::contrastRatio(colour, page) < 3.0)
        colour = dark ? QColor(Qt::white) : QColor(Qt::black);
    return colour;
}

SpellCheck::SpellCheck(std::shared_ptr<Speller> speller)
    : m_speller(std::move(speller))
{
}

void SpellCheck::chooseFor(QStringView head, const QString &locale)
{
    const QString page = pageLanguage(head);
    // When the page's lang and the locale are the same as last time, nothing is asked again.
    if (m_chosen && page == m_pageLanguage && locale == m_locale)
        return;
    m_chosen = true;
    m_pageLanguage = page;
    m_locale = locale;
    // The wanted language falls back from page to locale to en_US, whatever dictionaries are
    // installed.
    m_wanted = languageTag(page);
    if (m_wanted.isEmpty())
        m_wanted = languageTag(locale);
    if (m_wanted.isEmpty())
        m_wanted = QStringLiteral("en_US");
    const QString language = m_speller ? chooseLanguage(*m_speller, page, locale) : QString();
    if (language == m_language)
        return;
    m_language = language;
    // If the library fails to load the dictionary, the language is cleared and hasDictionary turns
    // false.
    if (!m_language.isEmpty() && !m_speller->setLanguage(m_language))
        m_language.clear();
    // Verdicts belong to the old dictionary, so they are cleared whenever the language changes.
    forgetVerdicts();
}

bool SpellCheck::isMisspelt(const QString &word)
{
    if (!hasDictionary() || m_ignored.contains(word))
        return false;
    auto found = m_verdicts.constFind(word);
    if (found != m_verdicts.cend())
        return *found;
    // The cache is bounded by clearing all of it once it holds more than 100000 words.
    if (m_verdicts.size() > 100000)
        m_verdicts.clear();
    ++m_lookups;
    QString asked = word;
    asked.replace(QChar(0x2019), u'\'');
    const bool misspelt = !m_speller->isCorrect(asked);
    // Callers such as misspeltIn pass words made with fromRawData that point into the line's text.
    // The key gets its own data so it outlives that text.
    m_verdicts.insert(QString(word.data(), word.size()), misspelt); // a copy of its own
    return misspelt;
}

QStringList SpellCheck::suggestions(const QString &word)
{
    if (!hasDictionary())
        return {};
    QStringList all = m_speller->suggestions(word);
    if (all.size() > MaxSuggestions)
        all.resize(MaxSuggestions);
    return all;
}

void SpellCheck::addToDictionary(const QString &word)
{
    if (!hasDictionary())
        return;
    m_speller->addToPersonal(word);
    // Cached lines may still list the word, so they are cleared. ignore does the same.
    m_verdicts.insert(word, false);
    m_lines.clear();
}

void SpellCheck::ignore(const QString &word)
{
    m_ignored.insert(word);
    m_lines.clear();
}

void SpellCheck::forgetVerdicts()
{
    m_verdicts.clear();
    m_lines.clear();
}

const QList<Word> &SpellCheck::misspeltInLine(qsizetype line, const QString &text, DocumentKind kind,
                                             const HighlightState &start, const QList<Span> &spans)
{
    auto found = m_lines.find(line);
    // A cached line is reused only when both its text and its start state are equal. The cache is
    // cleared whole once it holds more than 4096 lines.
    if (found != m_lines.end() && found->second.start == start && found->second.text == text)
        return found->second.misspelt;
    if (m_lines.size() > 4096)
        m_lines.clear();
    LineWords &entry = m_lines[line];
    entry.text = text;
    entry.start = start;
    // The whole line is checked, so base is 0.
    entry.misspelt = misspeltIn(text, 0, kind, start, spans);
    return entry.misspelt;
}

QList<Word> SpellCheck::misspeltIn(QStringView text, qsizetype base, DocumentKind kind, const HighlightState &start,
                                   const QList<Span> &spans)
{
    QList<Word> misspelt;
    for (const Word &word : wordsToCheck(text, base, kind, start, spans)) {
        // A view of the text, not a copy: most words were asked before.
        const QStringView view = text.sliced(word.start - base, word.length);
        // The word is wrapped without copying. isMisspelt copies it only when it stores a new
        // verdict.
        if (isMisspelt(QString::fromRawData(view.data(), view.size())))
            misspelt.append(word);
    }
    return misspelt;
}

void SpellCheck::linesChanged(qsizetype first, bool linesMoved)
{
    // Without moved lines, only the changed line's entry goes. With moved lines, every entry from
    // first on may now belong to another line, so all of them are erased.
    if (!linesMoved) {
        m_lines.erase(first);
        return;
    }
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (it->first >= first)
            it = m_lines.erase(it);
        else
            ++it;
    }
}

} // namespace qf::spelling
