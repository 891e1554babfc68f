#include "codeview/highlighter.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qf::codeview {

namespace {

using Html = HighlightState::Html;
using Raw = HighlightState::Raw;
using Script = HighlightState::Script;
using Style = HighlightState::Style;
using Batch = HighlightState::Batch;

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\f' || c == u'\n' || c == u'\r';
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isAlnum(char16_t c)
{
    return isAsciiLetter(c) || isDigit(c);
}

bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

char16_t lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Words are looked up lower-cased in a sorted table; longer ones are no word.
constexpr qsizetype MaxWord = 16;

struct Word
{
    std::array<char16_t, MaxWord> chars{};
    qsizetype size = -1; // -1: too long to be any word of a table

    std::u16string_view view() const { return {chars.data(), size_t(std::max<qsizetype>(size, 0))}; }
};

Word lowered(QStringView text)
{
    Word w;
    if (text.size() > MaxWord)
        return w;
    w.size = text.size();
    for (qsizetype i = 0; i < text.size(); ++i)
        w.chars[size_t(i)] = lower(text[i].unicode());
    return w;
}

template<size_t N>
bool inTable(const std::array<std::u16string_view, N> &table, QStringView text, bool caseSensitive)
{
    if (!caseSensitive) {
        const Word w = lowered(text);
        return w.size > 0 && std::binary_search(table.begin(), table.end(), w.view());
    }
    const std::u16string_view word(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    return std::binary_search(table.begin(), table.end(), word);
}

constexpr std::array<std::u16string_view, 42> kScriptKeywords{
    u"async", u"await", u"break", u"case", u"catch", u"class", u"const", u"continue", u"debugger",
    u"default", u"delete", u"do", u"else", u"export", u"extends", u"false", u"finally", u"for",
    u"function", u"if", u"import", u"in", u"instanceof", u"let", u"new", u"null", u"of",
    u"return", u"static", u"super", u"switch", u"this", u"throw", u"true", u"try", u"typeof",
    u"undefined", u"var", u"void", u"while", u"with", u"yield"};

// After these a / starts a regular expression, as after an operator.
constexpr std::array<std::u16string_view, 14> kScriptKeywordsBeforeExpression{
    u"await", u"case", u"delete", u"do", u"else", u"in", u"instanceof", u"new", u"of", u"return",
    u"throw", u"typeof", u"void", u"yield"};

constexpr std::array<std::u16string_view, 9> kNestingAtRules{
    u"-webkit-keyframes", u"container", u"document", u"keyframes", u"layer", u"media", u"scope",
    u"starting-style", u"supports"};

constexpr std::array<std::u16string_view, 55> kBatchCommands{
    u"append", u"assoc", u"attrib", u"break", u"call", u"cd", u"chcp", u"chdir", u"choice", u"cls",
    u"color", u"copy", u"ctty", u"date", u"del", u"deltree", u"dir", u"echo", u"else", u"endlocal",
    u"erase", u"exit", u"fc", u"find", u"for", u"format", u"goto", u"if", u"md", u"mkdir", u"mode",
    u"more", u"move", u"path", u"pause", u"popd", u"prompt", u"pushd", u"rd", u"rem", u"ren",
    u"rename", u"rmdir", u"set", u"setlocal", u"shift", u"sort", u"start", u"time", u"title",
    u"type", u"ver", u"verify", u"vol", u"xcopy"};

constexpr std::array<std::u16string_view, 12> kBatchConditionWords{
    u"/i", u"cmdextversion", u"defined", u"equ", u"errorlevel", u"exist", u"geq", u"gtr", u"leq",
    u"lss", u"neq", u"not"};

constexpr std::array<std::u16string_view, 10> kRawNames{
    u"", u"script", u"style", u"title", u"textarea", u"xmp", u"iframe", u"noembed", u"noframes", u"noscript"};

// Stands for a word with variables in it: like a lone quote, it is no word
// of any table.
constexpr QStringView kQuotedWord = u"\"";

Raw rawOf(QStringView name)
{
    const Word w = lowered(name);
    for (size_t i = 1; i < kRawNames.size(); ++i) {
        if (w.view() == kRawNames[i])
            return Raw(i);
    }
    return Raw::None;
}

// The tables are searched by halving: keep them sorted.
template<size_t N>
constexpr bool sorted(const std::array<std::u16string_view, N> &table)
{
    for (size_t i = 1; i < N; ++i) {
        if (!(table[i - 1] < table[i]))
            return false;
    }
    return true;
}
static_assert(sorted(kScriptKeywords) && sorted(kScriptKeywordsBeforeExpression) && sorted(kNestingAtRules)
              && sorted(kBatchCommands) && sorted(kBatchConditionWords));

class Scanner
{
public:
    Scanner(QStringView line, qsizetype from, const HighlightState &state, qsizetype until)
        : s(line), n(line.size()), pos(std::clamp<qsizetype>(from, 0, line.size())), until(until), st(state)
    {
    }

    LineHighlight run()
    {
        if (st.kind == DocumentKind::PlainText)
            return {{}, st, n};
        while (pos < n && pos < until) {
            if (st.kind == DocumentKind::Html)
                htmlStep();
            else
                batchStep();
        }
        if (pos >= n && st.kind == DocumentKind::Batch)
            st.batch = Batch::LineStart;
        return {spans, st, pos};
    }

private:
    QStringView s;
    qsizetype n;
    qsizetype pos;
    qsizetype until;
    HighlightState st;
    QList<Span> spans;
    qsizetype rawEnd = -1; // where the current raw text ends in this line
    qsizetype noPercentFrom = -1; // no % closes a batch variable from here on

    char16_t at(qsizetype i) const { return i < n ? s[i].unicode() : u'\0'; }

    void mark(qsizetype start, qsizetype end, TokenKind kind)
    {
        if (end <= start)
            return;
        if (!spans.isEmpty()) {
            Span &last = spans.last();
            if (last.kind == kind && last.start + last.length == start) {
                last.length += end - start;
                return;
            }
        }
        spans.append({start, end - start, kind});
    }

    void skipSpace(qsizetype end)
    {
        while (pos < end && isSpace(at(pos)))
            ++pos;
    }

    // &name; &#123; &#x1F; the ; optional as browsers take it. 0 when none.
    qsizetype characterReference(qsizetype i, qsizetype end) const
    {
        qsizetype j = i + 1;
        if (j < end && at(j) == u'#') {
            ++j;
            const bool hex = j < end && (at(j) == u'x' || at(j) == u'X');
            if (hex)
                ++j;
            const qsizetype digits = j;
            while (j < end && (hex ? isHexDigit(at(j)) : isDigit(at(j))))
                ++j;
            if (j == digits)
                return 0;
        } else {
            const qsizetype name = j;
            while (j < end && isAlnum(at(j)))
                ++j;
            if (j == name)
                return 0;
        }
        if (j < end && at(j) == u';')
            ++j;
        return j - i;
    }

    // ---- HTML ----

    void htmlStep()
    {
        switch (st.html) {
        case Html::Text:
            return htmlText();
        case Html::InTag:
            return inTag();
        case Html::AfterAttributeName:
            skipSpace(n);
            if (pos < n && at(pos) == u'=') {
                mark(pos, pos + 1, TokenKind::TagDelimiter);
                ++pos;
                st.html = Html::BeforeAttributeValue;
            } else if (pos < n) {
                st.html = Html::InTag;
            }
            return;
        case Html::BeforeAttributeValue:
            return beforeAttributeValue();
        case Html::DoubleQuotedValue:
            return quotedValue(u'"');
        case Html::SingleQuotedValue:
            return quotedValue(u'\'');
        case Html::Comment:
            return comment();
        case Html::Doctype:
            return untilTagEnd(TokenKind::Doctype);
        case Html::BogusComment:
            return untilTagEnd(TokenKind::Comment);
        case Html::RawText:
            return rawText();
        }
    }

    void htmlText()
    {
        while (pos < n && at(pos) != u'<' && at(pos) != u'&')
            ++pos;
        if (pos >= n)
            return;
        if (at(pos) == u'&') {
            const qsizetype len = characterReference(pos, n);
            mark(pos, pos + len, TokenKind::CharacterReference);
            pos += std::max<qsizetype>(len, 1);
            return;
        }
        tagOpen();
    }

    void tagOpen()
    {
        const char16_t next = at(pos + 1);
        if (isAsciiLetter(next)) {
            mark(pos, pos + 1, TokenKind::TagDelimiter);
            const qsizetype name = ++pos;
            skipTagName();
            mark(name, pos, TokenKind::ElementName);
            st.raw = rawOf(s.sliced(name, pos - name));
            st.endTag = false;
            st.html = Html::InTag;
        } else if (next == u'/') {
            if (isAsciiLetter(at(pos + 2))) {
                mark(pos, pos + 2, TokenKind::TagDelimiter);
                const qsizetype name = pos += 2;
                skipTagName();
                mark(name, pos, TokenKind::ElementName);
                st.raw = Raw::None;
                st.endTag = true;
                st.html = Html::InTag;
            } else if (at(pos + 2) == u'>') {
                mark(pos, pos + 3, TokenKind::TagDelimiter); // </> is dropped by browsers
                pos += 3;
            } else {
                mark(pos, pos + 2, TokenKind::Comment);
                pos += 2;
                st.html = Html::BogusComment;
            }
        } else if (next == u'!') {
            if (at(pos + 2) == u'-' && at(pos + 3) == u'-') {
                const qsizetype start = pos;
                pos += 4;
                // <!--> and <!---> are whole comments.
                if (at(pos) == u'>')
                    pos += 1;
                else if (at(pos) == u'-' && at(pos + 1) == u'>')
                    pos += 2;
                else
                    st.html = Html::Comment;
                mark(start, pos, TokenKind::Comment);
            } else if (s.sliced(pos + 2).startsWith(u"doctype", Qt::CaseInsensitive)) {
                mark(pos, pos + 9, TokenKind::Doctype);
                pos += 9;
                st.html = Html::Doctype;
            } else {
                mark(pos, pos + 2, TokenKind::Comment);
                pos += 2;
                st.html = Html::BogusComment;
            }
        } else if (next == u'?') {
            mark(pos, pos + 2, TokenKind::Comment);
            pos += 2;
            st.html = Html::BogusComment;
        } else {
            ++pos; // a lone < is text
        }
    }

    void skipTagName()
    {
        while (pos < n && !isSpace(at(pos)) && at(pos) != u'/' && at(pos) != u'>')
            ++pos;
    }

    void closeTag()
    {
        mark(pos, pos + 1, TokenKind::TagDelimiter);
        ++pos;
        if (!st.endTag && st.raw != Raw::None) {
            st.html = Html::RawText;
            rawEnd = -1;
        } else {
            st.html = Html::Text;
            st.raw = Raw::None;
        }
        st.endTag = false;
    }

    void inTag()
    {
        skipSpace(n);
        if (pos >= n)
            return;
        const char16_t c = at(pos);
        if (c == u'>')
            return closeTag();
        if (c == u'/') {
            mark(pos, pos + 1, TokenKind::TagDelimiter);
            ++pos;
            return;
        }
        // An = first is part of the name, as browsers read it.
        const qsizetype name = pos++;
        while (pos < n && !isSpace(at(pos)) && at(pos) != u'/' && at(pos) != u'>' && at(pos) != u'=')
            ++pos;
        mark(name, pos, TokenKind::AttributeName);
        st.html = Html::AfterAttributeName;
    }

    void beforeAttributeValue()
    {
        skipSpace(n);
        if (pos >= n)
            return;
        const char16_t c = at(pos);
        if (c == u'"' || c == u'\'') {
            mark(pos, pos + 1, TokenKind::AttributeValue);
            ++pos;
            st.html = c == u'"' ? Html::DoubleQuotedValue : Html::SingleQuotedValue;
            return;
        }
        if (c == u'>') {
            st.html = Html::InTag;
            return;
        }
        // Unquoted: up to a space or the tag's end; a line break is a space.
        while (pos < n && !isSpace(at(pos)) && at(pos) != u'>')
            valueCharacter();
        st.html = Html::InTag;
    }

    void quotedValue(char16_t quote)
    {
        while (pos < n && at(pos) != quote)
            valueCharacter();
        if (pos < n) {
            mark(pos, pos + 1, TokenKind::AttributeValue);
            ++pos;
            st.html = Html::InTag;
        }
    }

    void valueCharacter()
    {
        const qsizetype len = at(pos) == u'&' ? characterReference(pos, n) : 0;
        if (len > 0) {
            mark(pos, pos + len, TokenKind::CharacterReference);
            pos += len;
        } else {
            mark(pos, pos + 1, TokenKind::AttributeValue);
            ++pos;
        }
    }

    // Ends at --> and at --!>, with any number of dashes before the >.
    void comment()
    {
        const qsizetype start = pos;
        qsizetype i = pos;
        while (i < n) {
            if (at(i) != u'-' || at(i + 1) != u'-') {
                ++i;
                continue;
            }
            i += 2;
            while (at(i) == u'-')
                ++i;
            if (at(i) == u'>') {
                mark(start, i + 1, TokenKind::Comment);
                pos = i + 1;
                st.html = Html::Text;
                return;
            }
            if (at(i) == u'!' && at(i + 1) == u'>') {
                mark(start, i + 2, TokenKind::Comment);
                pos = i + 2;
                st.html = Html::Text;
                return;
            }
        }
        mark(start, n, TokenKind::Comment);
        pos = n;
    }

    void untilTagEnd(TokenKind kind)
    {
        const qsizetype start = pos;
        while (pos < n && at(pos) != u'>')
            ++pos;
        if (pos < n) {
            ++pos;
            st.html = Html::Text;
        }
        mark(start, pos, kind);
    }

    // The first end tag of the raw element from pos on: </name followed by a
    // space, / or >, or by the line break. Nothing inside the content (a
    // string, a comment) hides it.
    qsizetype findRawEnd() const
    {
        const std::u16string_view name = kRawNames[size_t(st.raw)];
        const qsizetype len = qsizetype(name.size());
        for (qsizetype i = pos; i + 1 + len < n; ++i) {
            // Straight to the next "</": this runs over the rest of every
            // piece of a long script line, and the library's search is far
            // faster than a loop.
            i = s.indexOf(u"</", i);
            if (i < 0 || i + 1 + len >= n)
                break;
            qsizetype k = 0;
            while (k < len && lower(at(i + 2 + k)) == name[size_t(k)])
                ++k;
            if (k < len)
                continue;
            const qsizetype after = i + 2 + len;
            if (after == n || isSpace(at(after)) || at(after) == u'/' || at(after) == u'>')
                return i;
        }
        return n;
    }

    void rawText()
    {
        if (rawEnd < pos)
            rawEnd = findRawEnd();
        if (pos < rawEnd) {
            switch (st.raw) {
            case Raw::Script:
                return scriptStep(rawEnd);
            case Raw::Style:
                return styleStep(rawEnd);
            case Raw::Title:
            case Raw::Textarea:
                return escapableText(rawEnd);
            default:
                pos = rawEnd;
                return;
            }
        }
        // At the end tag: whatever the content left open ends here.
        const HighlightState fresh = HighlightState::startOf(st.kind);
        const Raw raw = st.raw;
        st = fresh;
        mark(pos, pos + 2, TokenKind::TagDelimiter);
        const qsizetype name = pos + 2;
        pos = name + qsizetype(kRawNames[size_t(raw)].size());
        mark(name, pos, TokenKind::ElementName);
        st.html = Html::InTag;
        st.endTag = true;
        rawEnd = -1;
    }

    void escapableText(qsizetype end)
    {
        while (pos < end && at(pos) != u'&')
            ++pos;
        if (pos < end) {
            const qsizetype len = characterReference(pos, end);
            mark(pos, pos + len, TokenKind::CharacterReference);
            pos += std::max<qsizetype>(len, 1);
        }
    }

    // ---- JavaScript ----

    void scriptStep(qsizetype end)
    {
        switch (st.script) {
        case Script::BlockComment: {
            const qsizetype start = pos;
            while (pos < end && !(at(pos) == u'*' && pos + 1 < end && at(pos + 1) == u'/'))
                ++pos;
            if (pos < end) {
                pos += 2;
                st.script = Script::Code;
            }
            mark(start, pos, TokenKind::Comment);
            return;
        }
        case Script::DoubleQuoted:
        case Script::SingleQuoted:
        case Script::Template:
            return scriptString(end);
        case Script::Code:
            return scriptCode(end);
        }
    }

    struct QuotedRun
    {
        bool closed = false;    // its closing quote was reached (and taken)
        bool continued = false; // a \ at the line's end carries it on
    };

    // Moves past a quoted string up to and with its closing quote, or to
    // end; a \ escapes the character after it.
    QuotedRun skipQuoted(qsizetype end, char16_t quote)
    {
        QuotedRun run;
        while (pos < end) {
            const char16_t c = at(pos);
            if (c == u'\\') {
                run.continued = pos + 1 >= end;
                pos += 2;
                continue;
            }
            ++pos;
            if (c == quote) {
                run.closed = true;
                break;
            }
        }
        pos = std::min(pos, end);
        return run;
    }

    void scriptString(qsizetype end)
    {
        const char16_t quote = st.script == Script::DoubleQuoted ? u'"' : st.script == Script::SingleQuoted ? u'\'' : u'`';
        const qsizetype start = pos;
        const QuotedRun run = skipQuoted(end, quote);
        if (run.closed) {
            st.script = Script::Code;
            st.regexAllowed = false;
        }
        mark(start, pos, TokenKind::String);
        // A quoted string ends with its line unless a \ carries it on.
        if (pos >= n && st.script != Script::Code && st.script != Script::Template && !run.continued) {
            st.script = Script::Code;
            st.regexAllowed = false;
        }
    }

    void scriptCode(qsizetype end)
    {
        skipSpace(end);
        if (pos >= end)
            return;
        const char16_t c = at(pos);
        const char16_t next = pos + 1 < end ? at(pos + 1) : u'\0';
        if (c == u'/' && next == u'/') {
            mark(pos, end, TokenKind::Comment);
            pos = end;
        } else if (c == u'<' && next == u'!' && pos + 3 < end && at(pos + 2) == u'-' && at(pos + 3) == u'-') {
            // <!-- in a script is a line comment, as browsers read it.
            mark(pos, end, TokenKind::Comment);
            pos = end;
        } else if (c == u'/' && next == u'*') {
            mark(pos, pos + 2, TokenKind::Comment);
            pos += 2;
            st.script = Script::BlockComment;
        } else if (c == u'/' && st.regexAllowed) {
            regularExpression(end);
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            mark(pos, pos + 1, TokenKind::String);
            ++pos;
            st.script = c == u'"' ? Script::DoubleQuoted : c == u'\'' ? Script::SingleQuoted : Script::Template;
            if (pos >= n && c != u'`') {
                st.script = Script::Code;
                st.regexAllowed = false;
            }
        } else if (isDigit(c) || (c == u'.' && isDigit(next))) {
            const qsizetype start = pos++;
            while (pos < end && (isAlnum(at(pos)) || at(pos) == u'_' || at(pos) == u'.'))
                ++pos;
            mark(start, pos, TokenKind::Number);
            st.regexAllowed = false;
        } else if (isAsciiLetter(c) || c == u'_' || c == u'$' || c >= 0x80) {
            const qsizetype start = pos++;
            while (pos < end && (isAlnum(at(pos)) || at(pos) == u'_' || at(pos) == u'$' || at(pos) >= 0x80))
                ++pos;
            const QStringView word = s.sliced(start, pos - start);
            const bool keyword = inTable(kScriptKeywords, word, true);
            if (keyword)
                mark(start, pos, TokenKind::Keyword);
            st.regexAllowed = keyword && inTable(kScriptKeywordsBeforeExpression, word, true);
        } else {
            ++pos;
            st.regexAllowed = !(c == u')' || c == u']' || c == u'}');
        }
    }

    void regularExpression(qsizetype end)
    {
        const qsizetype start = pos++;
        bool inClass = false;
        while (pos < end) {
            const char16_t c = at(pos);
            if (c == u'\\') {
                pos += 2;
                continue;
            }
            ++pos;
            if (c == u'[')
                inClass = true;
            else if (c == u']')
                inClass = false;
            else if (c == u'/' && !inClass)
                break;
        }
        pos = std::min(pos, end);
        while (pos < end && isAsciiLetter(at(pos)))
            ++pos;
        mark(start, pos, TokenKind::String);
        st.regexAllowed = false;
    }

    // ---- CSS ----

    bool blockHoldsRules() const
    {
        return st.styleDepth == 0 || (st.styleDepth <= 32 && (st.styleRuleBlocks >> (st.styleDepth - 1)) & 1u);
    }

    void styleStep(qsizetype end)
    {
        switch (st.style) {
        case Style::Comment: {
            const qsizetype start = pos;
            while (pos < end && !(at(pos) == u'*' && pos + 1 < end && at(pos + 1) == u'/'))
                ++pos;
            if (pos < end) {
                pos += 2;
                st.style = st.styleResume;
                st.styleResume = Style::Rules;
            }
            mark(start, pos, TokenKind::Comment);
            return;
        }
        case Style::DoubleQuoted:
        case Style::SingleQuoted: {
            const char16_t quote = st.style == Style::DoubleQuoted ? u'"' : u'\'';
            const qsizetype start = pos;
            const QuotedRun run = skipQuoted(end, quote);
            mark(start, pos, TokenKind::String);
            if (run.closed || (pos >= n && !run.continued)) {
                st.style = st.styleResume;
                st.styleResume = Style::Rules;
            }
            return;
        }
        default:
            return styleCode(end);
        }
    }

    void styleCode(qsizetype end)
    {
        skipSpace(end);
        if (pos >= end)
            return;
        const char16_t c = at(pos);
        const char16_t next = pos + 1 < end ? at(pos + 1) : u'\0';
        if (c == u'/' && next == u'*') {
            mark(pos, pos + 2, TokenKind::Comment);
            pos += 2;
            st.styleResume = st.style;
            st.style = Style::Comment;
        } else if (c == u'"' || c == u'\'') {
            mark(pos, pos + 1, TokenKind::String);
            ++pos;
            st.styleResume = st.style;
            st.style = c == u'"' ? Style::DoubleQuoted : Style::SingleQuoted;
            if (pos >= n) {
                st.style = st.styleResume;
                st.styleResume = Style::Rules;
            }
        } else if (c == u'{') {
            ++pos;
            const bool rules = st.style == Style::AtRulePrelude && st.atRuleHoldsRules;
            if (st.styleDepth < 32) {
                if (rules)
                    st.styleRuleBlocks |= 1u << st.styleDepth;
                else
                    st.styleRuleBlocks &= ~(1u << st.styleDepth);
            }
            if (st.styleDepth < 255)
                ++st.styleDepth;
            st.atRuleHoldsRules = false;
            st.style = rules ? Style::Rules : Style::Declarations;
        } else if (c == u'}') {
            ++pos;
            if (st.styleDepth > 0) {
                --st.styleDepth;
                if (st.styleDepth < 32)
                    st.styleRuleBlocks &= ~(1u << st.styleDepth);
            }
            st.atRuleHoldsRules = false;
            st.style = blockHoldsRules() ? Style::Rules : Style::Declarations;
        } else if (c == u';') {
            ++pos;
            st.atRuleHoldsRules = false;
            st.style = blockHoldsRules() ? Style::Rules : Style::Declarations;
        } else if (c == u'@' && (isAsciiLetter(next) || next == u'-')) {
            const qsizetype start = pos++;
            while (pos < end && (isAlnum(at(pos)) || at(pos) == u'-' || at(pos) == u'_'))
                ++pos;
            mark(start, pos, TokenKind::AtRule);
            st.atRuleHoldsRules = inTable(kNestingAtRules, s.sliced(start + 1, pos - start - 1), false);
            st.style = Style::AtRulePrelude;
        } else if (st.style == Style::Rules) {
            const qsizetype start = pos;
            while (pos < end && !isSpace(at(pos)) && at(pos) != u'{' && at(pos) != u',' && at(pos) != u'"'
                   && at(pos) != u'\'' && at(pos) != u';' && at(pos) != u'}'
                   && !(at(pos) == u'/' && pos + 1 < end && at(pos + 1) == u'*'))
                ++pos;
            if (pos == start)
                ++pos; // a ,
            else
                mark(start, pos, TokenKind::Selector);
        } else if (st.style == Style::Declarations) {
            if (c == u':') {
                ++pos;
                st.style = Style::Value;
                return;
            }
            const qsizetype start = pos;
            while (pos < end && (isAlnum(at(pos)) || at(pos) == u'-' || at(pos) == u'_' || at(pos) >= 0x80))
                ++pos;
            if (pos == start)
                ++pos;
            else
                mark(start, pos, TokenKind::Property);
        } else {
            styleValue(end);
        }
    }

    void styleValue(qsizetype end)
    {
        const char16_t c = at(pos);
        const char16_t next = pos + 1 < end ? at(pos + 1) : u'\0';
        const qsizetype start = pos;
        if (c == u'!') {
            ++pos;
            while (pos < end && isAsciiLetter(at(pos)))
                ++pos;
            mark(start, pos, pos > start + 1 ? TokenKind::Keyword : TokenKind::Value);
        } else if (isDigit(c) || c == u'#' || ((c == u'.' || c == u'-' || c == u'+') && isDigit(next))) {
            ++pos;
            while (pos < end && (isAlnum(at(pos)) || at(pos) == u'.' || at(pos) == u'%'))
                ++pos;
            mark(start, pos, TokenKind::Number);
        } else if (isAsciiLetter(c) || c == u'-' || c == u'_' || c >= 0x80) {
            ++pos;
            while (pos < end && (isAlnum(at(pos)) || at(pos) == u'-' || at(pos) == u'_' || at(pos) == u'.' || at(pos) >= 0x80))
                ++pos;
            mark(start, pos, TokenKind::Value);
        } else {
            ++pos;
        }
    }

    // ---- Batch ----

    void batchStep()
    {
        if (st.batch == Batch::LineStart) {
            skipSpace(n);
            if (pos >= n)
                return;
            if (at(pos) == u'@') {
                mark(pos, pos + 1, TokenKind::EchoOff);
                ++pos;
                skipSpace(n);
            }
            if (at(pos) == u':') {
                mark(pos, n, at(pos + 1) == u':' ? TokenKind::Comment : TokenKind::Label);
                pos = n;
                return;
            }
            st.batch = Batch::Command;
            return;
        }
        while (pos < n && (at(pos) == u' ' || at(pos) == u'\t' || at(pos) == u',' || at(pos) == u';'))
            ++pos;
        if (pos >= n)
            return;
        const char16_t c = at(pos);
        if (c == u'&' || c == u'|') {
            ++pos;
            st.batch = Batch::Command;
            return;
        }
        if (c == u'(') {
            ++pos;
            if (st.batch == Batch::Command || st.batch == Batch::ConditionOperand
                || st.batch == Batch::ComparisonOperand)
                st.batch = Batch::Command;
            return;
        }
        if (c == u')' && st.batch != Batch::Text && st.batch != Batch::ForHeader) {
            ++pos;
            st.batch = Batch::Command;
            return;
        }
        if (c == u'=' && at(pos + 1) == u'=' && st.batch == Batch::Comparison) {
            pos += 2;
            st.batch = Batch::ComparisonOperand;
            return;
        }
        if (st.batch == Batch::Text) {
            // echo's text: only variables and the command separators count.
            if (c == u'%')
                return variable(n);
            while (pos < n && at(pos) != u'%' && at(pos) != u'&' && at(pos) != u'|')
                ++pos;
            return;
        }
        const qsizetype start = pos;
        batchWord();
        const QStringView word = s.sliced(start, pos - start);
        // A word with a variable in it is no command, keyword or label.
        if (word.contains(u'%')) {
            markVariablesIn(start, pos);
            batchWordDone(start, kQuotedWord);
        } else {
            batchWordDone(start, word);
        }
    }

    // A word: up to a space or separator; quoted parts belong to it.
    void batchWord()
    {
        bool quoted = false;
        const bool command = st.batch == Batch::Command;
        while (pos < n) {
            const char16_t c = at(pos);
            if (c == u'"')
                quoted = !quoted;
            else if (!quoted
                     && (c == u' ' || c == u'\t' || c == u'&' || c == u'|' || c == u'(' || c == u')'
                         || c == u'<' || c == u'>' || c == u',' || c == u';' || c == u'='
                         || (command && (c == u'.' || c == u':' || c == u'/'))))
                break;
            ++pos;
        }
    }

    void batchWordDone(qsizetype start, QStringView word)
    {
        if (word.isEmpty()) {
            ++pos; // a < > = or . on its own
            return;
        }
        switch (st.batch) {
        case Batch::Command: {
            if (!inTable(kBatchCommands, word, false)) {
                st.batch = Batch::Arguments;
                return;
            }
            const Word w = lowered(word);
            if (w.view() == u"rem") {
                mark(start, n, TokenKind::Comment);
                pos = n;
                return;
            }
            mark(start, pos, TokenKind::Keyword);
            if (w.view() == u"echo")
                st.batch = Batch::Text;
            else if (w.view() == u"if")
                st.batch = Batch::Condition;
            else if (w.view() == u"for")
                st.batch = Batch::ForHeader;
            else if (w.view() == u"goto" || w.view() == u"call")
                st.batch = Batch::LabelArgument;
            else if (w.view() == u"else")
                st.batch = Batch::Command;
            else
                st.batch = Batch::Arguments;
            return;
        }
        case Batch::Condition: {
            const Word w = lowered(word);
            if (w.view() == u"/i" || w.view() == u"not") {
                mark(start, pos, TokenKind::Keyword);
            } else if (w.view() == u"exist" || w.view() == u"errorlevel" || w.view() == u"defined"
                       || w.view() == u"cmdextversion") {
                mark(start, pos, TokenKind::Keyword);
                st.batch = Batch::ConditionOperand;
            } else {
                st.batch = Batch::Comparison;
            }
            return;
        }
        case Batch::ConditionOperand:
        case Batch::ComparisonOperand:
            st.batch = Batch::Command;
            return;
        case Batch::Comparison:
            if (inTable(kBatchConditionWords, word, false)) {
                mark(start, pos, TokenKind::Keyword);
                st.batch = Batch::ComparisonOperand;
            }
            return;
        case Batch::ForHeader: {
            const Word w = lowered(word);
            if (w.view() == u"in") {
                mark(start, pos, TokenKind::Keyword);
            } else if (w.view() == u"do") {
                mark(start, pos, TokenKind::Keyword);
                st.batch = Batch::Command;
            }
            return;
        }
        case Batch::LabelArgument:
            if (word != kQuotedWord)
                mark(start, pos, TokenKind::Label);
            st.batch = Batch::Arguments;
            return;
        default:
            return;
        }
    }

    // %1 %* %~dp0 %%i %%~nxi %name% %name:~0,5%, before end; a % that
    // starts none is passed over as text.
    void variable(qsizetype end)
    {
        const qsizetype start = pos;
        qsizetype i = pos + 1;
        auto found = [&](qsizetype after) {
            pos = after;
            mark(start, pos, TokenKind::Variable);
        };
        const auto atEnd = [&](qsizetype k) { return k < end ? at(k) : u'\0'; };
        if (atEnd(i) == u'%') {
            ++i;
            if (atEnd(i) == u'~') {
                ++i;
                while (isAsciiLetter(atEnd(i)) && isAsciiLetter(atEnd(i + 1)))
                    ++i;
            }
            if (isAsciiLetter(atEnd(i)) || isDigit(atEnd(i)))
                return found(i + 1);
            pos += 2; // %% is a literal %
            return;
        }
        if (isDigit(atEnd(i)) || atEnd(i) == u'*')
            return found(i + 1);
        if (atEnd(i) == u'~') {
            qsizetype j = i + 1;
            while (isAsciiLetter(atEnd(j)))
                ++j;
            if (isDigit(atEnd(j)))
                return found(j + 1);
        }
        const bool wholeLine = end == n;
        if (wholeLine && noPercentFrom >= 0 && i >= noPercentFrom) {
            ++pos;
            return;
        }
        qsizetype close = i;
        while (close < end && at(close) != u'%')
            ++close;
        if (close >= end) {
            // No % after this one closes a name either: skip them all at once.
            if (wholeLine)
                noPercentFrom = i;
            else
                pos = end - 1;
            ++pos;
            return;
        }
        if (close == i) {
            ++pos;
            return;
        }
        found(close + 1);
    }

    // Variables inside a quoted word, "%1" say.
    void markVariablesIn(qsizetype start, qsizetype end)
    {
        const qsizetype after = pos;
        pos = start;
        while (pos < end) {
            if (at(pos) == u'%')
                variable(end);
            else
                ++pos;
        }
        pos = after;
    }
};

} // namespace

LineHighlight highlightLine(QStringView line, const HighlightState &state)
{
    return Scanner(line, 0, state, line.size()).run();
}

LineHighlight highlightPart(QStringView line, qsizetype from, const HighlightState &state, qsizetype until)
{
    return Scanner(line, from, state, until).run();
}

} // namespace qf::codeview
