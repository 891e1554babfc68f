/*
 * Highlights JavaScript one token per step, for whole script files and for the script inside HTML
 * pages. scriptRun calls scriptStep until the piece's end or until. scriptStep uses st.script to
 * tell whether pos is in code, in a quoted or template string, or in a block comment, and each
 * token step marks spans and moves pos on. Beside that mode, st carries three more things.
 * scriptAfter records what the last token was, which decides whether / starts a regular expression
 * and whether { opens an object. scriptOpen is a stack of open ( { and ${ packed three bits a
 * level, with its depth in scriptDepth. scriptBody records the kind of body the next { opens after
 * function or class. Because all of this lives in st, a line that ends inside a comment, a
 * template or a nesting hands it on to the next line.
 */
#include "codeview/scanner.h"

namespace qf::codeview::scan {

namespace {

using After = HighlightState::ScriptAfter;
using Open = HighlightState::ScriptOpen;
using Body = HighlightState::ScriptBody;

// Reserved words; as a property name (after a dot, before the : of an
// object's member, as a method's name) they are names.
constexpr std::array<std::u16string_view, 36> kScriptKeywords{
    u"break", u"case", u"catch", u"class", u"const", u"continue", u"debugger", u"default", u"delete",
    u"do", u"else", u"enum", u"export", u"extends", u"false", u"finally", u"for", u"function", u"if",
    u"import", u"in", u"instanceof", u"new", u"null", u"return", u"super", u"switch", u"this", u"throw",
    u"true", u"try", u"typeof", u"var", u"void", u"while", u"with"};

// Keywords that start an expression: after { or , of an object they are
// no member's name even before a ( or ,.
constexpr std::array<std::u16string_view, 11> kScriptKeywordsStartingExpression{
    u"class", u"false", u"function", u"import", u"new", u"null", u"super", u"this", u"true", u"typeof",
    u"void"};

// After these a / starts a regular expression, as after an operator.
// const and var: a { or [ next is a pattern, read as an object.
constexpr std::array<std::u16string_view, 13> kScriptKeywordsBeforeExpression{
    u"case", u"const", u"delete", u"extends", u"in", u"instanceof", u"new", u"return", u"throw", u"typeof",
    u"var", u"void", u"yield"};

// Words that are keywords only where they act as such; elsewhere names.
constexpr std::array<std::u16string_view, 10> kContextualWords{
    u"as", u"async", u"await", u"from", u"get", u"let", u"of", u"set", u"static", u"yield"};

// inTable searches each table by halving, so a table put out of order fails to compile here
// instead of silently missing words.
static_assert(sorted(kScriptKeywords) && sorted(kScriptKeywordsStartingExpression)
              && sorted(kScriptKeywordsBeforeExpression) && sorted(kContextualWords));

bool isWordStart(char16_t c)
{
    // Any UTF-16 unit from 0x80 up counts, so a non-ASCII name, or either half of a surrogate
    // pair, stays within one word without looking up Unicode classes.
    return isAsciiLetter(c) || c == u'_' || c == u'$' || c >= 0x80;
}

bool isWordPart(char16_t c)
{
    return isWordStart(c) || isDigit(c);
}

// For each first letter, the lengths of the words of both tables that start
// with it: most names of a minified script are ruled out without a search.
constexpr std::array<quint16, 26> keywordLengths()
{
    std::array<quint16, 26> lengths{};
    // Bit k of an entry is set when some word with that first letter has k characters: if and in
    // set bit 2 of the entry for i, and instanceof sets bit 10. A quint16 holds lengths up to 15,
    // and no word in these tables is longer.
    for (const std::u16string_view word : kScriptKeywords)
        lengths[size_t(word[0] - u'a')] |= quint16(1u << word.size());
    for (const std::u16string_view word : kContextualWords)
        lengths[size_t(word[0] - u'a')] |= quint16(1u << word.size());
    return lengths;
}
constexpr std::array<quint16, 26> kKeywordLengths = keywordLengths();

bool mayBeKeyword(char16_t first, qsizetype length)
{
    // A word passes only when it starts with a lower-case ASCII letter and some keyword with that
    // letter has its length. x and Foo fail at once; do passes, and so does id, which the table
    // search then rejects.
    return first >= u'a' && first <= u'z' && length < 16 && (kKeywordLengths[size_t(first - u'a')] >> length) & 1u;
}

// Each level of the open-bracket stack takes three bits of the quint64 scriptOpen, so 21 levels
// are kept; deeper ones are shifted out at the top while scriptDepth still counts them.
constexpr int OpenBits = 3;
constexpr int OpenLevels = 64 / OpenBits;

bool regexAllowedAfter(After after)
{
    // After these, a / cannot divide a value, so it opens a regular expression: x = /a/ and f(/a/)
    // are patterns, while a / b after a name divides.
    return after == After::StatementStart || after == After::Operator || after == After::Separator
        || after == After::Colon;
}

} // namespace

void Scanner::scriptStep(qsizetype end)
{
    // Every mode moves pos forward while pos < end and never past end, which is what lets
    // scriptRun simply loop until end.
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
        return scriptString(end);
    case Script::Template:
        return templateString(end);
    case Script::Code:
        return scriptCode(end);
    }
}

void Scanner::scriptString(qsizetype end)
{
    // Testing pos against n, not end, keeps the string open when only the piece ended before the
    // line did, so the next call carries it on; a closed string is a value, so a / after it
    // divides.
    const char16_t quote = st.script == Script::DoubleQuoted ? u'"' : u'\'';
    const qsizetype start = pos;
    const QuotedRun run = skipQuoted(end, quote);
    mark(start, pos, TokenKind::String);
    // A quoted string ends with its line unless a \ carries it on.
    if (run.closed || (pos >= n && !run.continued)) {
        st.script = Script::Code;
        st.scriptAfter = After::Value;
    }
}

// Up to the closing backquote or to the ${ of a substitution.
void Scanner::templateString(qsizetype end)
{
    // Unlike a quoted string, a template ends at no line break: at end the state stays Template
    // and the next line's step carries on.
    const qsizetype start = pos;
    while (pos < end) {
        const char16_t c = at(pos);
        if (c == u'\\') {
            pos = std::min(pos + 2, end);
            continue;
        }
        if (c == u'`') {
            ++pos;
            mark(start, pos, TokenKind::String);
            st.script = Script::Code;
            st.scriptAfter = After::Value;
            return;
        }
        // A ${ ends this part and is pushed as a Substitution; on the matching },
        // scriptPunctuation marks that brace as string and returns to the template. Operator lets
        // a / or { right after ${ start a pattern or an object.
        if (c == u'$' && pos + 1 < end && at(pos + 1) == u'{') {
            pos += 2;
            mark(start, pos, TokenKind::String);
            openScript(Open::Substitution);
            st.script = Script::Code;
            st.scriptAfter = After::Operator;
            return;
        }
        ++pos;
    }
    mark(start, pos, TokenKind::String);
}

void Scanner::openScript(Open open)
{
    // Pushes the new kind into the low three bits; scriptDepth saturates at 0xffff.
    st.scriptOpen = (st.scriptOpen << OpenBits) | quint64(open);
    if (st.scriptDepth < 0xffff)
        ++st.scriptDepth;
}

// What the innermost open ( { or ${ is; Paren past the levels kept.
HighlightState::ScriptOpen Scanner::innermostScriptOpen() const
{
    // At depth 0 the script is at its top level, which reads like a block.
    return st.scriptDepth == 0 ? Open::Block : Open(st.scriptOpen & ((1u << OpenBits) - 1));
}

HighlightState::ScriptOpen Scanner::closeScript()
{
    const Open open = innermostScriptOpen();
    if (st.scriptDepth > 0) {
        --st.scriptDepth;
        st.scriptOpen >>= OpenBits;
        // Once the depth is back at zero the bits are cleared, so the stack holds no bits at depth
        // zero however deep it went before.
        if (st.scriptDepth < OpenLevels && st.scriptDepth == 0)
            st.scriptOpen = 0;
    }
    return open;
}

// The first character after pos past spaces on this line, or \0.
char16_t Scanner::nextCharacter(qsizetype from, qsizetype end) const
{
    // It looks no further than end, so a : or ( on the next line gives \0 and matches none of the
    // tests that use it.
    while (from < end && isSpace(at(from)))
        ++from;
    return from < end ? at(from) : u'\0';
}

// A -- > at a line's start opens a line comment, as browsers read scripts.
bool Scanner::atLineStart() const
{
    // Scans back to the line's first character, not the piece's start, so when a <script> tag sits
    // earlier on the same line, a --> after it is no comment.
    for (qsizetype i = pos - 1; i >= 0; --i) {
        if (!isSpace(at(i)))
            return false;
    }
    return true;
}

void Scanner::scriptCode(qsizetype end)
{
    skipSpace(end);
    if (pos >= end)
        return;
    const char16_t c = at(pos);
    // next is \0 at end, so the two-character tests never look past the piece.
    const char16_t next = pos + 1 < end ? at(pos + 1) : u'\0';
    const After after = st.scriptAfter;
    if (c == u'/' && next == u'/') {
        mark(pos, end, TokenKind::Comment);
        pos = end;
    } else if (c == u'<' && next == u'!' && pos + 3 < end && at(pos + 2) == u'-' && at(pos + 3) == u'-') {
        // <!-- in a script is a line comment, as browsers read it.
        mark(pos, end, TokenKind::Comment);
        pos = end;
    } else if (c == u'-' && next == u'-' && pos + 2 < end && at(pos + 2) == u'>' && atLineStart()) {
        mark(pos, end, TokenKind::Comment);
        pos = end;
    } else if (c == u'/' && next == u'*') {
        mark(pos, pos + 2, TokenKind::Comment);
        pos += 2;
        st.script = Script::BlockComment;
    } else if (c == u'/' && regexAllowedAfter(after)) {
        regularExpression(end);
    } else if (c == u'"' || c == u'\'') {
        mark(pos, pos + 1, TokenKind::String);
        ++pos;
        st.script = c == u'"' ? Script::DoubleQuoted : Script::SingleQuoted;
        if (pos >= n) {
            st.script = Script::Code;
            st.scriptAfter = After::Value;
        }
    } else if (c == u'`') {
        mark(pos, pos + 1, TokenKind::String);
        ++pos;
        st.script = Script::Template;
    } else if (isDigit(c) || (c == u'.' && isDigit(next))) {
        scriptNumber(end);
    } else if (isWordStart(c) || (c == u'#' && isWordStart(next)) || c == u'\\') {
        scriptWord(end);
    } else {
        scriptPunctuation(end);
    }
}

void Scanner::scriptNumber(qsizetype end)
{
    const qsizetype start = pos++;
    // 0x, 0b and 0o (any letter after 0 but e and n) make a radix number, in which e is a digit
    // and no exponent sign is taken; 0e5 and 0n keep the decimal rules.
    const bool radix = at(start) == u'0' && isAsciiLetter(at(start + 1)) && lower(at(start + 1)) != u'e'
        && lower(at(start + 1)) != u'n';
    while (pos < end) {
        const char16_t c = at(pos);
        // A sign after e is taken only with a digit after it, so 1e+5 is one number. Otherwise
        // letters, digits, _ and . all continue the number, so 1_000n and 1.5e3 are single tokens.
        if (!radix && (c == u'e' || c == u'E') && pos + 1 < end && (at(pos + 1) == u'+' || at(pos + 1) == u'-')
            && pos + 2 < end && isDigit(at(pos + 2))) {
            pos += 3;
            continue;
        }
        if (!(isAlnum(c) || c == u'_' || c == u'.'))
            break;
        ++pos;
    }
    mark(start, pos, TokenKind::Number);
    st.scriptAfter = After::Value;
}

void Scanner::scriptPunctuation(qsizetype end)
{
    const char16_t c = at(pos);
    const char16_t next = pos + 1 < end ? at(pos + 1) : u'\0';
    ++pos;
    switch (c) {
    case u'(':
        // After if, while, for or with, the ( belongs to a condition, so its ) starts a statement:
        // in if (a) /b/.test(c) the / opens a pattern, while in (a) / 2 it divides.
        openScript(st.scriptAfter == After::Condition ? Open::ConditionParen : Open::Paren);
        st.scriptAfter = After::Operator;
        return;
    case u')':
        st.scriptAfter = closeScript() == Open::ConditionParen ? After::StatementStart : After::Value;
        return;
    case u'{':
        return openBrace();
    case u'}': {
        const Open open = closeScript();
        // A } that closes ${ is part of the template string, which goes on after it.
        if (open == Open::Substitution) {
            mark(pos - 1, pos, TokenKind::String);
            st.script = Script::Template;
            return;
        }
        // The end of a function expression's body ends a value too.
        st.scriptAfter = open == Open::Object || open == Open::FunctionBody ? After::Value : After::StatementStart;
        return;
    }
    case u']':
        st.scriptAfter = After::Value;
        return;
    case u';':
        st.scriptAfter = After::StatementStart;
        return;
    case u',':
        st.scriptAfter = After::Separator;
        return;
    case u':':
        st.scriptAfter = After::Colon;
        return;
    case u'.':
        // A ... spread expects an operand, as an operator does.
        if (next == u'.' && pos + 1 < end && at(pos + 1) == u'.') {
            pos += 2;
            st.scriptAfter = After::Operator;
        } else {
            st.scriptAfter = After::Dot;
        }
        return;
    case u'?':
        // ?. is optional chaining only when no digit follows: in a?.5:1 it is ? followed by .5.
        if (next == u'.' && !(pos + 1 < end && isDigit(at(pos + 1)))) {
            ++pos;
            st.scriptAfter = After::Dot;
            return;
        }
        break;
    case u'=':
        // After the => of an arrow, a { opens a block and a / opens a pattern.
        if (next == u'>') {
            ++pos;
            st.scriptAfter = After::StatementStart;
            return;
        }
        break;
    case u'+':
    case u'-':
        if (next == c) {
            // a++ / b divides, as after a name.
            ++pos;
            st.scriptAfter = After::Value;
            return;
        }
        break;
    default:
        break;
    }
    // Every other character, such as [ or !, leaves an operand expected next.
    st.scriptAfter = After::Operator;
}

void Scanner::openBrace()
{
    Open open = Open::Block;
    // A function or class keyword seen before this brace decides its kind; scriptBody is cleared
    // afterwards, so only the first { after the keyword gets it.
    switch (st.scriptBody) {
    case Body::FunctionExpression:
        open = Open::FunctionBody;
        break;
    case Body::Function:
        open = Open::Block;
        break;
    case Body::Class:
        open = Open::ClassBody;
        break;
    case Body::None:
        // Otherwise the token before decides: after an operator, a comma or a dot, the brace opens
        // an object literal, as in a = {a: 1}.
        switch (st.scriptAfter) {
        case After::Operator:
        case After::Separator:
        case After::Dot:
            open = Open::Object;
            break;
        // After a colon, the brace opens an object when nested in an object or in parentheses, as
        // in {a: {b: 1}}, but a block after a label or a case inside a block.
        case After::Colon: {
            const Open outer = innermostScriptOpen();
            open = outer == Open::Object || outer == Open::Paren ? Open::Object : Open::Block;
            break;
        }
        default:
            open = Open::Block;
            break;
        }
        break;
    }
    openScript(open);
    st.scriptBody = Body::None;
    // Inside an object, member names come after Separator, which scriptWord checks to tell a
    // member called default from the keyword.
    st.scriptAfter = open == Open::Object ? After::Separator : After::StatementStart;
}

void Scanner::scriptWord(qsizetype end)
{
    const qsizetype start = pos++;
    while (pos < end && (isWordPart(at(pos)) || at(pos) == u'\\'))
        ++pos;
    const After after = st.scriptAfter;
    // Value is the default: a name, or a keyword such as this, true or null, is an operand, so a /
    // after it divides.
    st.scriptAfter = After::Value;
    // After a dot any word is a property name, as in a.default or a.if, and never a keyword.
    if (after == After::Dot || !mayBeKeyword(at(start), pos - start))
        return;
    const QStringView word = s.sliced(start, pos - start);
    if (inTable(kScriptKeywords, word, true)) {
        const char16_t next = nextCharacter(pos, end);
        const Open open = innermostScriptOpen();
        // A member's name: { default: x }, class A { delete() {} }.
        if (open == Open::Object && after == After::Separator
            && (next == u':'
                || ((next == u'(' || next == u',' || next == u'}')
                    && !inTable(kScriptKeywordsStartingExpression, word, true))))
            return;
        // In a class body, a keyword at a member's start followed by (, = or ; names a method or a
        // field, as in delete() {} or default = 1.
        if (open == Open::ClassBody && after == After::StatementStart
            && (next == u'(' || next == u'=' || next == u';'))
            return;
        mark(start, pos, TokenKind::Keyword);
        scriptKeyword(word, after);
        return;
    }
    // Contextual words are marked only when contextualKeyword finds them used as keywords;
    // otherwise they stay names with Value.
    if (inTable(kContextualWords, word, true)
        && contextualKeyword(word, after, nextCharacter(pos, end), innermostScriptOpen(), end)) {
        mark(start, pos, TokenKind::Keyword);
        // static, get and set leave StatementStart, so a keyword after them, as in static
        // delete(), is still read as a member name. async leaves Value, and the other words expect
        // an operand next.
        st.scriptAfter = word == u"async" ? After::Value
            : (word == u"static" || word == u"get" || word == u"set") ? After::StatementStart
                                                                       : After::Operator;
    }
}

void Scanner::scriptKeyword(QStringView word, After after)
{
    if (word == u"if" || word == u"while" || word == u"for" || word == u"with") {
        st.scriptAfter = After::Condition;
    } else if (word == u"function") {
        // function is an expression after an operator, a comma, or a member's colon in an object,
        // as in x = function () {}; its body's } then ends a value rather than a statement.
        const bool expression = after == After::Operator || after == After::Separator
            || (after == After::Colon && innermostScriptOpen() == Open::Object);
        st.scriptBody = expression ? Body::FunctionExpression : Body::Function;
    } else if (word == u"class") {
        // class only marks the next { as a class body, which comes after any extends clause.
        st.scriptBody = Body::Class;
    } else if (word == u"else" || word == u"do" || word == u"try" || word == u"finally") {
        st.scriptAfter = After::StatementStart;
    } else if (inTable(kScriptKeywordsBeforeExpression, word, true)) {
        // The keywords in this table expect an operand next; keywords in none of these branches,
        // such as this or null, keep the Value that scriptWord set.
        st.scriptAfter = After::Operator;
    }
}

// let, of, yield, await, async, static, get, set, from and as are keywords
// only where they act as such; elsewhere they are names.
bool Scanner::contextualKeyword(QStringView word, After after, char16_t next, Open open, qsizetype end) const
{
    const bool nameNext = isWordStart(next);
    const auto oneOf = [next](std::u16string_view set) { return next != u'\0' && set.find(next) != set.npos; };
    // let declares only when a name, or a destructuring [ or {, follows; in let = 1 and let(x) it
    // is a name.
    if (word == u"let")
        return nameNext || next == u'[' || next == u'{';
    // of is a keyword only in a for head after the loop variable, as in for (x of xs); in of = 1
    // or of.length it stays a name.
    if (word == u"of")
        return open == Open::ConditionParen && after == After::Value && !oneOf(u"=.,);:?");
    // yield and await are keywords unless what follows uses them as a name, as in await = 1 or
    // f(yield); at the line's end next is \0, so they count as keywords.
    if (word == u"yield" || word == u"await")
        return !oneOf(u"=.,);:]}?");
    if (word == u"async") {
        if (nameNext || next == u'*' || next == u'[')
            return true;
        if (next != u'(')
            return false;
        // async (a, b) => …, and not a call of a function named async.
        qsizetype i = pos;
        // From the (, parentheses are counted up to the match within 400 characters, which bounds
        // the scan on a long minified line. If no match is found in time, or no => follows it,
        // async stays a name.
        while (i < end && at(i) != u'(')
            ++i;
        int depth = 0;
        for (const qsizetype limit = std::min(end, i + 400); i < limit; ++i) {
            if (at(i) == u'(')
                ++depth;
            else if (at(i) == u')' && --depth == 0)
                break;
        }
        if (depth != 0 || i >= end)
            return false;
        const qsizetype arrow = i + 1;
        qsizetype k = arrow;
        while (k < end && isSpace(at(k)))
            ++k;
        return k + 1 < end && at(k) == u'=' && at(k + 1) == u'>';
    }
    if (word == u"static")
        return open == Open::ClassBody && (nameNext || oneOf(u"[#*{\"'"));
    if (word == u"get" || word == u"set")
        return (open == Open::ClassBody || open == Open::Object)
            && (after == After::StatementStart || after == After::Separator)
            && (nameNext || isDigit(next) || oneOf(u"[#\"'"));
    if (word == u"from")
        return (after == After::Value || after == After::StatementStart) && (next == u'"' || next == u'\'');
    // as
    return nameNext && (after == After::Value || after == After::Operator || after == After::Separator);
}

void Scanner::regularExpression(qsizetype end)
{
    const qsizetype start = pos++;
    // Inside a [ ] class a / does not end the pattern, so /[/]/ is one pattern; an escape skips
    // the character after the backslash.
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
    // A pattern not closed on this line ends at end; the flags after the closing /, such as g or
    // i, belong to it.
    pos = std::min(pos, end);
    while (pos < end && isAsciiLetter(at(pos)))
        ++pos;
    mark(start, pos, TokenKind::String);
    st.scriptAfter = After::Value;
}

void Scanner::scriptRun(qsizetype end)
{
    // until bounds only where a step may start: a token begun before it is finished up to end.
    while (pos < end && pos < until)
        scriptStep(end);
}

} // namespace qf::codeview::scan
