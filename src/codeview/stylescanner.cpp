/*
 * Tokenizes CSS for highlighting, one step at a time, as a state machine whose state lives in st
 * so that a scan can stop at any end and pick up there later. styleRun repeats styleStep, which
 * finishes a comment or string already open or hands off to styleCode. styleCode reads one token
 * or punctuation mark and moves st.style between Rules, Declarations, AtRulePrelude and Value,
 * passing values to styleValue. A block's depth and, in a bit per level, whether it holds rules or
 * declarations are kept so that a } can restore the right state.
 */
#include "codeview/scanner.h"

namespace qf::codeview::scan {

namespace {

// The at-rules whose block holds rules rather than declarations; the static_assert demands sorted
// order, so a new name goes in its sorted place.
constexpr std::array<std::u16string_view, 9> kNestingAtRules{
    u"-webkit-keyframes", u"container", u"document", u"keyframes", u"layer", u"media", u"scope",
    u"starting-style", u"supports"};

static_assert(sorted(kNestingAtRules));

} // namespace

bool Scanner::blockHoldsRules() const
{
    // Bit d-1 of styleRuleBlocks belongs to the block at depth d; the top level always holds
    // rules, and blocks deeper than 32 are read as declarations. Example: depth 2 with the bits
    // 0b01 gives declarations.
    return st.styleDepth == 0 || (st.styleDepth <= 32 && (st.styleRuleBlocks >> (st.styleDepth - 1)) & 1u);
}

void Scanner::styleStep(qsizetype end)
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
        // A string left open at the end of the whole text gives the state back unless skipQuoted
        // reports it as continued.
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

void Scanner::styleCode(qsizetype end)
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
        // A quote as the text's last character opens nothing, so the state is restored at once.
        if (pos >= n) {
            st.style = st.styleResume;
            st.styleResume = Style::Rules;
        }
    } else if (c == u'{') {
        ++pos;
        const bool rules = st.style == Style::AtRulePrelude && st.atRuleHoldsRules;
        // The bit is written at the depth before the increment. Example: "@media x { a { } }" sets
        // bit 0 at the first { and clears bit 1 at the second, so the inner block reads
        // declarations and, after its }, the outer reads rules again.
        if (st.styleDepth < 32) {
            if (rules)
                st.styleRuleBlocks |= 1u << st.styleDepth;
            else
                st.styleRuleBlocks &= ~(1u << st.styleDepth);
        }
        // Depth stops counting at 255; past 32 levels only the count is kept.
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
        // The name is looked up without its @; the prelude's { then decides from this flag.
        st.atRuleHoldsRules = inTable(kNestingAtRules, s.sliced(start + 1, pos - start - 1), false);
        st.style = Style::AtRulePrelude;
    } else if (st.style == Style::Rules) {
        const qsizetype start = pos;
        while (pos < end && !isSpace(at(pos)) && at(pos) != u'{' && at(pos) != u',' && at(pos) != u'"'
               && at(pos) != u'\'' && at(pos) != u';' && at(pos) != u'}'
               && !(at(pos) == u'/' && pos + 1 < end && at(pos + 1) == u'*'))
            ++pos;
        // Every other stopping character is handled above, so an empty run here can only be a
        // comma.
        if (pos == start)
            ++pos; // a ,
        else
            mark(start, pos, TokenKind::Selector);
    } else if (st.style == Style::Declarations) {
        // The word is only measured here; pos moves only once it is known to be a property.
        qsizetype word = pos;
        while (c != u':' && word < end && (isAlnum(at(word)) || at(word) == u'-' || at(word) == u'_' || at(word) >= 0x80))
            ++word;
        // & .child { … } inside a rule: a selector, read as in a sheet. The
        // search for its { starts past the word, which holds none.
        if (declarationStart() && nestedRuleAhead(word, end)) {
            st.style = Style::Rules;
            return;
        }
        if (c == u':') {
            ++pos;
            st.style = Style::Value;
            return;
        }
        // Neither a name character nor a colon, such as a stray punctuation mark: skipped alone.
        if (word == pos) {
            ++pos;
            return;
        }
        mark(pos, word, TokenKind::Property);
        pos = word;
    } else {
        styleValue(end);
    }
}

void Scanner::styleValue(qsizetype end)
{
    const char16_t c = at(pos);
    const char16_t next = pos + 1 < end ? at(pos + 1) : u'\0';
    const qsizetype start = pos;
    // A sign counts as a number only before a digit, or before a point and a digit: "-3" and "+.5"
    // are numbers, "-webkit-x" is not.
    const bool signedNumber = (c == u'-' || c == u'+')
        && (isDigit(next) || (next == u'.' && pos + 2 < end && isDigit(at(pos + 2))));
    if (c == u'!') {
        ++pos;
        // ! important with spaces between is as good as !important.
        qsizetype word = pos;
        while (word < end && isSpace(at(word)))
            ++word;
        qsizetype wordEnd = word;
        while (wordEnd < end && isAsciiLetter(at(wordEnd)))
            ++wordEnd;
        const QStringView name = s.sliced(word, wordEnd - word);
        // Right after the ! any word is a keyword; after spaces only "important" is.
        if (!name.isEmpty() && (word == pos || name.compare(u"important", Qt::CaseInsensitive) == 0)) {
            mark(start, pos, TokenKind::Keyword);
            mark(word, wordEnd, TokenKind::Keyword);
            pos = wordEnd;
        } else {
            mark(start, pos, TokenKind::Value);
        }
    } else if (isDigit(c) || c == u'#' || (c == u'.' && isDigit(next)) || signedNumber) {
        ++pos;
        // Letters, points and % continue the number, so "12px", "50%" and "#fff" are each one
        // token.
        while (pos < end && (isAlnum(at(pos)) || at(pos) == u'.' || at(pos) == u'%'))
            ++pos;
        mark(start, pos, TokenKind::Number);
    } else if (isAsciiLetter(c) || c == u'_' || c >= 0x80
               || (c == u'-' && (isAsciiLetter(next) || next == u'-' || next == u'_' || next >= 0x80))) {
        ++pos;
        while (pos < end && (isAlnum(at(pos)) || at(pos) == u'-' || at(pos) == u'_' || at(pos) == u'.' || at(pos) >= 0x80))
            ++pos;
        mark(start, pos, TokenKind::Value);
        // Only the exact name url followed directly by ( gets the unquoted-URL reading.
        if (pos - start == 3 && at(pos) == u'(' && s.sliced(start, 3).compare(u"url", Qt::CaseInsensitive) == 0)
            unquotedUrl(end);
    } else {
        ++pos; // an operator of calc(), a comma, a parenthesis
    }
}

// url(data:…;base64,…) unquoted is one value up to its ), ; and all.
void Scanner::unquotedUrl(qsizetype end)
{
    qsizetype from = pos + 1;
    while (from < end && isSpace(at(from)))
        ++from;
    // A quoted URL is left to the string states.
    if (from >= end || at(from) == u'"' || at(from) == u'\'')
        return;
    qsizetype close = from;
    while (close < end && at(close) != u')')
        ++close;
    // Spaces before ) are trimmed from the value; without a ) before end, the value runs to end.
    qsizetype last = close;
    while (last > from && isSpace(at(last - 1)))
        --last;
    mark(from, last, TokenKind::Value);
    // pos stays on the ), which the next step skips as punctuation; the ; inside never reaches
    // styleCode's declaration end.
    pos = close;
}

// Whether pos starts a declaration (or a nested rule): the last character
// before it ended a declaration or a block, or opened one.
bool Scanner::declarationStart() const
{
    qsizetype i = pos;
    while (i > 0 && isSpace(at(i - 1)))
        --i;
    // At the start of the text, or right after {, ; or }, with only spaces between.
    return i == 0 || at(i - 1) == u'{' || at(i - 1) == u';' || at(i - 1) == u'}';
}

// Whether what starts at pos, inside a block of declarations, is a nested
// rule's selector: a { comes before the ; or } that would end a declaration
// (looked for from from on).
bool Scanner::nestedRuleAhead(qsizetype from, qsizetype end) const
{
    for (qsizetype i = from; i < end; ++i) {
        const char16_t c = at(i);
        if (c == u'{')
            return true;
        if (c == u';' || c == u'}')
            return false;
    }
    // Reaching end before either answers false, so the text is read as a declaration.
    return false;
}

void Scanner::styleRun(qsizetype end)
{
    // Each step either advances pos or, for a nested rule, switches to Rules so the next step
    // reads the selector.
    while (pos < end && pos < until)
        styleStep(end);
}

} // namespace qf::codeview::scan
