#include "codeview/scanner.h"

namespace qf::codeview::scan {

namespace {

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

static_assert(sorted(kScriptKeywords) && sorted(kScriptKeywordsBeforeExpression));

} // namespace

void Scanner::scriptStep(qsizetype end)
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

void Scanner::scriptString(qsizetype end)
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

void Scanner::scriptCode(qsizetype end)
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

void Scanner::regularExpression(qsizetype end)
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

} // namespace qf::codeview::scan
