#pragma once

// The scanner all the languages share: one pass over a line, from a state
// to a state, marking spans. Each language's steps live in a file of their
// own (htmlscanner.cpp, scriptscanner.cpp, stylescanner.cpp,
// batchscanner.cpp); HTML hands its raw text to the script and style steps.

#include "codeview/highlighter.h"

#include <QList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <string_view>

namespace qf::codeview::scan {

using Html = HighlightState::Html;
using Raw = HighlightState::Raw;
using Script = HighlightState::Script;
using Style = HighlightState::Style;
using Batch = HighlightState::Batch;

inline bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\f' || c == u'\n' || c == u'\r';
}

inline bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isAlnum(char16_t c)
{
    return isAsciiLetter(c) || isDigit(c);
}

inline bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

inline char16_t lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Words are looked up lower-cased in a sorted table; longer ones are no word.
constexpr qsizetype MaxWord = 24;

struct Word
{
    std::array<char16_t, MaxWord> chars{};
    qsizetype size = -1; // -1: too long to be any word of a table

    std::u16string_view view() const { return {chars.data(), size_t(std::max<qsizetype>(size, 0))}; }
};

inline Word lowered(QStringView text)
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
inline bool inTable(const std::array<std::u16string_view, N> &table, QStringView text, bool caseSensitive)
{
    if (!caseSensitive) {
        const Word w = lowered(text);
        return w.size > 0 && std::binary_search(table.begin(), table.end(), w.view());
    }
    const std::u16string_view word(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    return std::binary_search(table.begin(), table.end(), word);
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

class Scanner
{
public:
    Scanner(QStringView line, qsizetype from, const HighlightState &state, qsizetype until)
        : s(line), n(line.size()), pos(std::clamp<qsizetype>(from, 0, line.size())), until(until), st(state)
    {
    }

    LineHighlight run();

private:
    QStringView s;
    qsizetype n;
    qsizetype pos;
    qsizetype until;
    HighlightState st;
    QList<Span> spans;
    // The latest spans, gathered on the stack and moved to spans a batch at
    // a time: appending to a list one by one costs more than finding them.
    static constexpr qsizetype RecentSpans = 64;
    QVarLengthArray<Span, RecentSpans> recent;
    qsizetype rawEnd = -1; // where the current raw text ends in this line
    qsizetype noPercentFrom = -1; // no % closes a batch variable from here on

    char16_t at(qsizetype i) const { return i < n ? s[i].unicode() : u'\0'; }

    void mark(qsizetype start, qsizetype end, TokenKind kind)
    {
        if (end <= start)
            return;
        if (!recent.isEmpty()) {
            Span &last = recent.last();
            if (last.kind == kind && last.start + last.length == start) {
                last.length += end - start;
                return;
            }
            // The last one stays, as the next may extend it.
            if (recent.size() == RecentSpans) {
                moveRecent(RecentSpans - 1);
                recent.front() = recent.back();
                recent.resize(1);
            }
        }
        recent.append({start, end - start, kind});
    }

    void moveRecent(qsizetype count)
    {
        const qsizetype size = spans.size();
        spans.resize(size + count);
        std::copy_n(recent.cbegin(), count, spans.begin() + size);
    }

    QList<Span> takeSpans()
    {
        if (spans.isEmpty())
            return QList<Span>(recent.cbegin(), recent.cend());
        moveRecent(recent.size());
        return std::move(spans);
    }

    void skipSpace(qsizetype end)
    {
        while (pos < end && isSpace(at(pos)))
            ++pos;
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

    // ---- HTML (htmlscanner.cpp) ----
    // The steps of a language are inline, defined and used in its own file
    // only, so that its loop compiles into one piece: a call per token
    // costs as much as the token.
    inline qsizetype characterReference(qsizetype i, qsizetype end, bool inAttribute) const;
    inline void htmlStep();
    inline void htmlText();
    inline void tagOpen();
    inline void skipTagName();
    inline void closeTag();
    inline void inTag();
    inline void beforeAttributeValue();
    inline void quotedValue(char16_t quote);
    // A value's characters up to its closing quote, or for an unquoted one
    // (quote 0) up to a space or >.
    inline void valueText(char16_t quote);
    // Ends at --> and at --!>, with any number of dashes before the >.
    inline void comment();
    inline void untilTagEnd(TokenKind kind);
    // The first end tag of the raw element from pos on: </name followed by a
    // space, / or >, or by the line break. Nothing inside the content (a
    // string, a comment) hides it.
    inline qsizetype findRawEnd() const;
    void htmlRun();
    inline void rawText();
    inline void cdata();
    inline void escapableText(qsizetype end);

    // ---- JavaScript (scriptscanner.cpp) ----
    using ScriptAfter = HighlightState::ScriptAfter;
    using ScriptOpen = HighlightState::ScriptOpen;
    // Steps until end, or until the piece ends: the loop over a page's
    // script or style sheet stays inside its language's file.
    void scriptRun(qsizetype end);
    inline void scriptStep(qsizetype end);
    void scriptString(qsizetype end);
    void templateString(qsizetype end);
    void scriptCode(qsizetype end);
    void scriptNumber(qsizetype end);
    void scriptPunctuation(qsizetype end);
    void scriptWord(qsizetype end);
    void scriptKeyword(QStringView word, ScriptAfter after);
    bool contextualKeyword(QStringView word, ScriptAfter after, char16_t next, ScriptOpen open, qsizetype end) const;
    void regularExpression(qsizetype end);
    void openBrace();
    void openScript(ScriptOpen open);
    ScriptOpen closeScript();
    ScriptOpen innermostScriptOpen() const;
    char16_t nextCharacter(qsizetype from, qsizetype end) const;
    bool atLineStart() const;

    // ---- CSS (stylescanner.cpp) ----
    inline bool blockHoldsRules() const;
    void styleRun(qsizetype end);
    inline void styleStep(qsizetype end);
    inline void styleCode(qsizetype end);
    inline void styleValue(qsizetype end);
    inline void unquotedUrl(qsizetype end);
    inline bool nestedRuleAhead(qsizetype from, qsizetype end) const;
    inline bool declarationStart() const;

    // ---- Batch (batchscanner.cpp) ----
    void batchRun();
    void batchStep();
    // A word: up to a space or separator; quoted parts belong to it.
    void batchWord();
    void batchWordDone(qsizetype start, QStringView word);
    // %1 %* %~dp0 %%i %%~nxi %name% %name:~0,5%, before end; a % that
    // starts none is passed over as text.
    void variable(qsizetype end);
    void delayedVariable(qsizetype end);
    // Variables inside a quoted word, "%1" say.
    void markVariablesIn(qsizetype start, qsizetype end);
};

} // namespace qf::codeview::scan
