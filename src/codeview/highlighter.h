#pragma once

#include "codeview/documentkind.h"

#include <QList>
#include <QStringView>
#include <QtGlobal>

namespace qf::codeview {

enum class TokenKind : quint8 {
    TagDelimiter, // < > </ /> = of a tag
    ElementName,
    AttributeName,
    AttributeValue,
    CharacterReference,
    Doctype,
    Comment, // also of scripts, style sheets and batch files
    Keyword, // also batch commands
    String, // also regular expressions
    Number,
    Selector,
    Property,
    Value,
    AtRule,
    Label,
    Variable,
    EchoOff, // the @ before a batch command
};
inline constexpr int TokenKindCount = int(TokenKind::EchoOff) + 1;

// One coloured stretch of a line; what no span covers is plain text.
struct Span
{
    qsizetype start = 0;
    qsizetype length = 0;
    TokenKind kind = TokenKind::Comment;

    bool operator==(const Span &) const = default;
};

// Everything the highlighter knows at a point between two tokens: at a line
// start it is all the text before tells. Small and comparable, so a change
// re-highlights only until the state at a line start is what it was.
// Fields that do not matter in a mode keep their defaults, so equal meaning
// compares equal.
struct HighlightState
{
    enum class Html : quint8 {
        Text,
        InTag, // before an attribute name, or the tag's end
        AfterAttributeName,
        BeforeAttributeValue,
        DoubleQuotedValue,
        SingleQuotedValue,
        Comment,
        Doctype,
        BogusComment, // <!x ...>, <?x ...>, </ followed by no letter
        RawText, // the content of the element in raw
    };
    // Elements whose content runs to their own end tag, tags unseen.
    enum class Raw : quint8 { None, Script, Style, Title, Textarea, Xmp, Iframe, Noembed, Noframes, Noscript };
    enum class Script : quint8 { Code, BlockComment, DoubleQuoted, SingleQuoted, Template };
    enum class Style : quint8 { Rules, AtRulePrelude, Declarations, Value, Comment, DoubleQuoted, SingleQuoted };
    enum class Batch : quint8 { LineStart, Command, Arguments, Text, Condition, ConditionOperand, Comparison,
                                ComparisonOperand, ForHeader, LabelArgument };

    DocumentKind kind = DocumentKind::PlainText;

    Html html = Html::Text;
    Raw raw = Raw::None; // of the open start tag, or of the raw text
    bool endTag = false; // the open tag is an end tag

    Script script = Script::Code;
    bool regexAllowed = true; // a / here starts a regular expression

    Style style = Style::Rules;
    Style styleResume = Style::Rules; // where a style comment or string returns
    bool atRuleHoldsRules = false; // the at-rule's block holds rules, not declarations
    quint8 styleDepth = 0; // open { of the style sheet
    quint32 styleRuleBlocks = 0; // bit n set: the block at depth n + 1 holds rules

    Batch batch = Batch::LineStart;

    static HighlightState startOf(DocumentKind kind)
    {
        HighlightState state;
        state.kind = kind;
        return state;
    }

    bool operator==(const HighlightState &) const = default;
};

struct LineHighlight
{
    QList<Span> spans; // in order, not overlapping, neighbours of one kind merged
    HighlightState state; // where highlighting stopped
    qsizetype stoppedAt = 0; // the line's length, unless stopped early
};

// Highlights one line (without its line break) that starts in state.
// Linear in the line's length: no backtracking, no regular expressions.
//
// A view keeps the state at line starts in a LineStates (linestates.h), so
// that it highlights only the lines it shows, and after an edit only from the
// edited line until the state at a line start settles.
LineHighlight highlightLine(QStringView line, const HighlightState &state);

// Highlights part of a line: from position from, where the state is state,
// to the first token boundary at or after until (or the line's end). The
// result's stoppedAt and state resume it. line is always the whole line, as
// a token's end may lie past until.
//
// A view colours a very long line in pieces this way: it keeps the state at
// every few thousand characters of the line, and highlights only from the
// last kept point before what is shown to the first boundary after it.
LineHighlight highlightPart(QStringView line, qsizetype from, const HighlightState &state, qsizetype until);

} // namespace qf::codeview
