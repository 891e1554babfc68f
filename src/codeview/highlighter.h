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
        CData, // <![CDATA[ … ]]> inside svg or math
    };
    // Elements whose content runs to their own end tag, tags unseen.
    enum class Raw : quint8 { None, Script, Style, Title, Textarea, Xmp, Iframe, Noembed, Noframes, Noscript };
    enum class Script : quint8 { Code, BlockComment, DoubleQuoted, SingleQuoted, Template };
    // What the script's last token was, as far as the next one cares.
    enum class ScriptAfter : quint8 {
        StatementStart, // ; { or } of a block, ) of if (…), else, =>: a / starts a regular expression, { a block
        Operator, // or a keyword before an expression: / starts a regular expression, { an object
        Separator, // , or the { of an object: as Operator, and a word next may be a member's name
        Colon, // { is a block only inside a block
        Value, // a name, number, string, ] or ) or } of an object: / divides, { is a block (try {, f() {)
        Dot, // . or ?.: a word next is a property name
        Condition, // if, while, for, with: the ( next holds a condition
    };
    // What an open ( { or ${ of a script is, 3 bits a level.
    enum class ScriptOpen : quint8 { Paren, ConditionParen, Substitution, Block, Object, ClassBody, FunctionBody };
    // What the next { of a script opens, told by the keyword before it.
    enum class ScriptBody : quint8 { None, FunctionExpression, Function, Class };
    enum class Style : quint8 { Rules, AtRulePrelude, Declarations, Value, Comment, DoubleQuoted, SingleQuoted };
    enum class Batch : quint8 { LineStart, Command, Arguments, Text, Condition, ConditionOperand, Comparison,
                                ComparisonOperand, ForHeader, LabelArgument };

    DocumentKind kind = DocumentKind::PlainText;

    Html html = Html::Text;
    Raw raw = Raw::None; // of the open start tag, or of the raw text
    bool endTag = false; // the open tag is an end tag
    bool foreign = false; // inside svg or math, where <![CDATA[ opens a section

    Script script = Script::Code;
    ScriptAfter scriptAfter = ScriptAfter::StatementStart;
    ScriptBody scriptBody = ScriptBody::None;
    quint16 scriptDepth = 0; // open ( { and ${
    quint64 scriptOpen = 0; // the innermost 21 of them, the innermost in the lowest bits

    Style style = Style::Rules;
    Style styleResume = Style::Rules; // where a style comment or string returns
    bool atRuleHoldsRules = false; // the at-rule's block holds rules, not declarations
    quint8 styleDepth = 0; // open { of the style sheet
    quint32 styleRuleBlocks = 0; // bit n set: the block at depth n + 1 holds rules

    Batch batch = Batch::LineStart;
    quint8 batchDepth = 0; // open ( of blocks
    quint8 batchForDepth = 0; // the depth of the block a for's body opened, 0 when none
    bool batchFor = false; // in a for command: %%x is its variable

    static HighlightState startOf(DocumentKind kind)
    {
        HighlightState state;
        state.kind = kind;
        state.foreign = kind == DocumentKind::Xml; // CDATA sections anywhere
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
