/*
 * Highlights batch files one token at a time: batchRun calls batchStep until the line or until
 * ends. Each step skips separators, handles the line start, block parentheses and & or |, or reads
 * one word with batchWord. batchWordDone then colours that word and moves st.batch on. st.batch
 * says what the next word may be: a command, arguments, echo's text, an if's condition, a for's
 * header or a label. batchDepth and batchForDepth carry open blocks from line to line, and
 * variable, delayedVariable and markVariablesIn mark the %…% and !…! variables.
 */
#include "codeview/scanner.h"

namespace qf::codeview::scan {

namespace {

// Lowercase command names. A command word found here is coloured as a keyword; any other word in
// command position starts arguments.
constexpr std::array<std::u16string_view, 55> kBatchCommands{
    u"append", u"assoc", u"attrib", u"break", u"call", u"cd", u"chcp", u"chdir", u"choice", u"cls",
    u"color", u"copy", u"ctty", u"date", u"del", u"deltree", u"dir", u"echo", u"else", u"endlocal",
    u"erase", u"exit", u"fc", u"find", u"for", u"format", u"goto", u"if", u"md", u"mkdir", u"mode",
    u"more", u"move", u"path", u"pause", u"popd", u"prompt", u"pushd", u"rd", u"rem", u"ren",
    u"rename", u"rmdir", u"set", u"setlocal", u"shift", u"sort", u"start", u"time", u"title",
    u"type", u"ver", u"verify", u"vol", u"xcopy"};

// The words of an if that may follow its left operand; in Comparison mode a match is coloured and
// the right operand comes next.
constexpr std::array<std::u16string_view, 12> kBatchConditionWords{
    u"/i", u"cmdextversion", u"defined", u"equ", u"errorlevel", u"exist", u"geq", u"gtr", u"leq",
    u"lss", u"neq", u"not"};

// Stands for a word with variables in it: like a lone quote, it is no word
// of any table.
constexpr QStringView kQuotedWord = u"\"";

// Adding a word out of order to either table fails the build here.
static_assert(sorted(kBatchCommands) && sorted(kBatchConditionWords));

} // namespace

// At a line start this step handles @ and labels, then only switches to Command, so the next step
// reads the first word.
void Scanner::batchStep()
{
    if (st.batch == Batch::LineStart) {
        skipSpace(n);
        if (pos >= n)
            return;
        // The @ gets its own span and the spaces after it are skipped, so @ :loop is still a
        // label.
        if (at(pos) == u'@') {
            mark(pos, pos + 1, TokenKind::EchoOff);
            ++pos;
            skipSpace(n);
        }
        if (at(pos) == u':') {
            // The rest of the line is one span. Example: ::note is a comment and :loop is a label.
            mark(pos, n, at(pos + 1) == u':' ? TokenKind::Comment : TokenKind::Label);
            pos = n;
            return;
        }
        st.batch = Batch::Command;
        return;
    }
    // Spaces, tabs, commas and semicolons all part words and get no span.
    while (pos < n && (at(pos) == u' ' || at(pos) == u'\t' || at(pos) == u',' || at(pos) == u';'))
        ++pos;
    if (pos >= n)
        return;
    const char16_t c = at(pos);
    // && and || are taken one character per step; each character starts a new command.
    if (c == u'&' || c == u'|') {
        ++pos;
        st.batch = Batch::Command;
        return;
    }
    if (c == u'(') {
        ++pos;
        // A ( opens a block only where a command or a condition's end may stand; in a for's set or
        // among arguments it is passed over.
        if (st.batch == Batch::Command || st.batch == Batch::ConditionOperand
            || st.batch == Batch::ComparisonOperand) {
            st.batch = Batch::Command;
            if (st.batchDepth < 255)
                ++st.batchDepth;
            // The first block opened while in a for is its body. Its depth is kept so %%x stays a
            // variable on the body's later lines after run clears batchFor.
            if (st.batchFor && st.batchForDepth == 0)
                st.batchForDepth = st.batchDepth;
        }
        return;
    }
    // In echo's text a ) ends only an open block: ) else ( goes on.
    if (c == u')' && st.batch != Batch::ForHeader && (st.batch != Batch::Text || st.batchDepth > 0)) {
        ++pos;
        st.batch = Batch::Command;
        if (st.batchDepth > 0)
            --st.batchDepth;
        // Example: the body opened at depth 2; after its ), depth 1 is below 2, so %% is literal
        // again outside any for.
        if (st.batchDepth < st.batchForDepth)
            st.batchForDepth = 0;
        return;
    }
    // batchWord stops at =, so in a==b this is reached right after the word a.
    if (c == u'=' && at(pos + 1) == u'=' && st.batch == Batch::Comparison) {
        pos += 2;
        st.batch = Batch::ComparisonOperand;
        return;
    }
    if (st.batch == Batch::Text) {
        // echo's text: only variables and the command separators count.
        if (c == u'%')
            return variable(n);
        if (c == u'!')
            return delayedVariable(n);
        // Plain text runs to the next variable or separator, or to a ) that can close an open
        // block; the next step handles that character.
        while (pos < n && at(pos) != u'%' && at(pos) != u'!' && at(pos) != u'&' && at(pos) != u'|'
               && !(at(pos) == u')' && st.batchDepth > 0)) {
            // ^ takes the next character as it is: echo a ^& b is one command.
            pos += at(pos) == u'^' ? 2 : 1;
        }
        // A ^ as the last character steps two; this pulls pos back to the line end.
        pos = std::min(pos, n);
        return;
    }
    const qsizetype start = pos;
    batchWord();
    const QStringView word = s.sliced(start, pos - start);
    // A word with a variable in it is no command, keyword or label.
    if (word.contains(u'%') || word.contains(u'!')) {
        // The word is coloured only by its variables. kQuotedWord is in neither table, so the mode
        // still moves on as it does after any word.
        markVariablesIn(start, pos);
        batchWordDone(start, kQuotedWord);
    } else {
        batchWordDone(start, word);
    }
}

// A word: up to a space or separator; quoted parts belong to it.
void Scanner::batchWord()
{
    bool quoted = false;
    // In command position . : and / also end the word, so echo. gives echo then ., and cd/d gives
    // cd then /d.
    const bool command = st.batch == Batch::Command;
    while (pos < n) {
        const char16_t c = at(pos);
        // The escaped character never ends the word; std::min keeps a trailing ^ from stepping
        // past n.
        if (c == u'^' && !quoted) {
            pos = std::min(pos + 2, n);
            continue;
        }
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

void Scanner::batchWordDone(qsizetype start, QStringView word)
{
    // The first character already ended the word; stepping over it keeps batchRun moving and
    // leaves the mode as it is.
    if (word.isEmpty()) {
        ++pos; // a < > = or . on its own
        return;
    }
    switch (st.batch) {
    case Batch::Command: {
        // An unknown command, such as a program name, stays plain, and its arguments follow.
        if (!inTable(kBatchCommands, word, false)) {
            st.batch = Batch::Arguments;
            return;
        }
        const Word w = lowered(word);
        // The whole rest of the line, rem included, becomes one comment.
        if (w.view() == u"rem") {
            mark(start, n, TokenKind::Comment);
            pos = n;
            return;
        }
        mark(start, pos, TokenKind::Keyword);
        // else keeps Command, so in ) else echo x the echo is a command again.
        if (w.view() == u"echo")
            st.batch = Batch::Text;
        else if (w.view() == u"if")
            st.batch = Batch::Condition;
        else if (w.view() == u"for") {
            // for stays in its header until do; batchFor lets %%x count as a variable there and in
            // the body on the same line.
            st.batch = Batch::ForHeader;
            st.batchFor = true;
        }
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
        // /i and not leave the mode unchanged, the four test words take one operand, and any other
        // word is a comparison's left side. Example: if not exist a.txt echo x.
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
    // The operand stays plain, and the next word is the if's command.
    case Batch::ConditionOperand:
    case Batch::ComparisonOperand:
        st.batch = Batch::Command;
        return;
    case Batch::Comparison:
        // Any other word leaves Comparison unchanged, so an == or operator word can still follow.
        if (inTable(kBatchConditionWords, word, false)) {
            mark(start, pos, TokenKind::Keyword);
            st.batch = Batch::ComparisonOperand;
        }
        return;
    case Batch::ForHeader: {
        const Word w = lowered(word);
        // The variable and the set stay plain; do hands over to the body's command.
        if (w.view() == u"in") {
            mark(start, pos, TokenKind::Keyword);
        } else if (w.view() == u"do") {
            mark(start, pos, TokenKind::Keyword);
            st.batch = Batch::Command;
        }
        return;
    }
    case Batch::LabelArgument:
        // Since : ends words only in command position, goto :eof colours :eof whole.
        if (word != kQuotedWord)
            mark(start, pos, TokenKind::Label);
        st.batch = Batch::Arguments;
        return;
    // The words of Arguments stay plain and keep the mode.
    default:
        return;
    }
}

// %1 %* %~dp0 %%i %%~nxi %name% %name:~0,5%, before end; a % that
// starts none is passed over as text.
void Scanner::variable(qsizetype end)
{
    const qsizetype start = pos;
    qsizetype i = pos + 1;
    // found marks from start to after as one variable and resumes there; atEnd reads \0 past end,
    // which passes none of the tests.
    auto found = [&](qsizetype after) {
        pos = after;
        mark(start, pos, TokenKind::Variable);
    };
    const auto atEnd = [&](qsizetype k) { return k < end ? at(k) : u'\0'; };
    // Inside a for or its body's block, %%~ skips modifier letters while another letter follows,
    // so the last letter is the name. Example: %%~nxi skips n and x and marks six characters.
    if (atEnd(i) == u'%') {
        if (!st.batchFor && st.batchForDepth == 0) {
            pos += 2; // %% is a literal % outside a for
            return;
        }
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
    // %0 to %9 and %* are two characters long; %~ takes letters and then a digit, as in %~dp0.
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
    // noPercentFrom is where an earlier search found no closing % on this line; a negative value
    // means there is none. A % at or after it closes nothing, so each costs one step and the line
    // stays linear.
    if (wholeLine && noPercentFrom >= 0 && i >= noPercentFrom) {
        ++pos;
        return;
    }
    // Otherwise, as in %name% or %name:~0,5%, the name runs to the next %.
    qsizetype close = i;
    while (close < end && at(close) != u'%')
        ++close;
    if (close >= end) {
        // No % after this one closes a name either: skip them all at once.
        if (wholeLine)
            noPercentFrom = i;
        else
            pos = end - 1;
        // On the whole line the point is recorded for later % signs; inside a word, pos was set to
        // end - 1, so this lands on end.
        ++pos;
        return;
    }
    if (close == i) {
        ++pos;
        return;
    }
    found(close + 1);
}

// !name! where delayed expansion is on; a ! that starts none is text.
void Scanner::delayedVariable(qsizetype end)
{
    // A space or % stops the search: !a b! and !a%! are text, and so is !!, since the name must
    // not be empty.
    qsizetype close = pos + 1;
    while (close < end && at(close) != u'!' && !isSpace(at(close)) && at(close) != u'%')
        ++close;
    if (close < end && at(close) == u'!' && close > pos + 1) {
        mark(pos, close + 1, TokenKind::Variable);
        pos = close + 1;
    } else {
        ++pos;
    }
}

// Variables inside a quoted word, "%1" say.
void Scanner::markVariablesIn(qsizetype start, qsizetype end)
{
    // pos is borrowed and put back so batchStep resumes after the word; the bound end keeps both
    // scanners inside it.
    const qsizetype after = pos;
    pos = start;
    while (pos < end) {
        if (at(pos) == u'%')
            variable(end);
        else if (at(pos) == u'!')
            delayedVariable(end);
        else
            ++pos;
    }
    pos = after;
}

void Scanner::batchRun()
{
    while (pos < n && pos < until)
        batchStep();
}

} // namespace qf::codeview::scan
