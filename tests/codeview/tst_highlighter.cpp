/*
 * Tests the line highlighter. highlightLine takes one line and the HighlightState left by the line
 * before it, and returns coloured spans, the state to carry into the next line, and the offset
 * where it stopped. highlightPart does the same from an offset up to a limit. Helpers in the
 * anonymous namespace build states for HTML text, scripts, style sheets, batch files and svg or
 * math content, so each row can name the state it starts in and the state it must end in. Spans
 * are compared as "Kind:text" strings. Further tests check that highlighting in small pieces
 * matches the whole line, that a limit never splits a token, and that a 1 MB line finishes within
 * a time bound.
 */
#include "codeview/highlighter.h"

#include <QElapsedTimer>
#include <QTest>

#include <array>

using namespace qf::codeview;
using State = HighlightState;

// Registers HighlightState with the meta-type system so it can be a QTest column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(qf::codeview::HighlightState)

namespace {

// Indexed by size_t(span.kind), so the order must follow the TokenKind enumerators; listing more
// names than TokenKindCount would not compile.
constexpr std::array<const char *, TokenKindCount> kKindNames{
    "Tag", "Element", "AttrName", "AttrValue", "CharRef", "Doctype", "Comment", "Keyword", "String",
    "Number", "Selector", "Property", "Value", "AtRule", "Label", "Variable", "EchoOff"};

// Spans as "Kind:text", readable in a failure.
QStringList described(QStringView line, const QList<Span> &spans)
{
    QStringList out;
    for (const Span &span : spans)
        out << QLatin1String(kKindNames[size_t(span.kind)]) + u':' + line.mid(span.start, span.length).toString();
    return out;
}

// Starts from the Html document state and overrides three fields: the HTML mode, which raw-text
// element is open, and endTag. endTag records that the open tag is an end tag, as after a
// "</script" left at the end of a line.
State html(State::Html mode = State::Html::Text, State::Raw raw = State::Raw::None, bool endTag = false)
{
    State state = State::startOf(DocumentKind::Html);
    state.html = mode;
    state.raw = raw;
    state.endTag = endTag;
    return state;
}

// opens: the open ( { and ${, outermost first.
State script(State::Script mode = State::Script::Code, State::ScriptAfter after = State::ScriptAfter::StatementStart,
             std::initializer_list<State::ScriptOpen> opens = {})
{
    // Script code is modelled as HTML raw text inside a script element, which is why a "</script>"
    // can end it even inside a string or comment.
    State state = html(State::Html::RawText, State::Raw::Script);
    state.script = mode;
    state.scriptAfter = after;
    for (const State::ScriptOpen open : opens) {
        // Each open bracket takes 3 bits, with the outermost in the higher bits: {Substitution,
        // Paren} gives (Substitution << 3) | Paren and scriptDepth 2.
        state.scriptOpen = (state.scriptOpen << 3) | quint64(open);
        ++state.scriptDepth;
    }
    return state;
}

// ruleBlocks: which open blocks, innermost last, hold rules (@media).
State style(State::Style mode = State::Style::Rules, std::initializer_list<bool> ruleBlocks = {},
            State::Style resume = State::Style::Rules)
{
    // A style sheet inside HTML is raw text within a style element, so "</style>" can end it at
    // any nesting depth.
    State state = html(State::Html::RawText, State::Raw::Style);
    state.style = mode;
    // resume is the mode a closed comment returns to; row "comment ends where it began" relies on
    // it being Declarations.
    state.styleResume = resume;
    for (const bool rules : ruleBlocks) {
        if (rules)
            state.styleRuleBlocks |= 1u << state.styleDepth;
        ++state.styleDepth;
    }
    return state;
}

State batch()
{
    return State::startOf(DocumentKind::Batch);
}

// Inside depth open blocks, forDepth of them a for's body.
State batchBlock(quint8 depth, quint8 forDepth)
{
    // depth counts open parenthesised blocks, and forDepth counts how many of them are a for's
    // body, where %%x names a variable.
    State state = batch();
    state.batchDepth = depth;
    state.batchForDepth = forDepth;
    return state;
}

// Inside svg or math.
State foreign(State::Html mode = State::Html::Text)
{
    State state = html(mode);
    // Marks svg or math content, where "<![CDATA[" opens a section instead of a comment.
    state.foreign = true;
    return state;
}

QString oneMegabyte(const QString &piece)
{
    QString line;
    // Reserves enough for the last append, which can overshoot 1 << 20 by up to piece.size() - 1
    // characters; a 3-character piece ends at 1,048,578 characters.
    line.reserve((1 << 20) + piece.size());
    while (line.size() < (1 << 20))
        line += piece;
    return line;
}

} // namespace

class TestHighlighter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void linesByParts_data();
    void linesByParts();
    void partStopsAtATokenBoundary();
    void oneMegabyteLine_data();
    void oneMegabyteLine();
};

void TestHighlighter::lines_data()
{
    QTest::addColumn<State>("start");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("spans");
    QTest::addColumn<State>("end");

    using H = State::Html;
    using R = State::Raw;
    using J = State::Script;
    using A = State::ScriptAfter;
    using O = State::ScriptOpen;
    using C = State::Style;
    // Expected span list for rows where nothing is coloured.
    const QStringList none;

    // Tags and attributes.
    QTest::newRow("html: quoted attributes")
        << html() << QStringLiteral("<a href=\"x.html\" title='t'>link</a>")
        << QStringList{"Tag:<", "Element:a", "AttrName:href", "Tag:=", "AttrValue:\"x.html\"", "AttrName:title",
                       "Tag:=", "AttrValue:'t'", "Tag:>", "Tag:</", "Element:a", "Tag:>"}
        << html();
    QTest::newRow("html: unquoted attributes")
        << html() << QStringLiteral("<img src=image1.gif border=0>")
        << QStringList{"Tag:<", "Element:img", "AttrName:src", "Tag:=", "AttrValue:image1.gif", "AttrName:border",
                       "Tag:=", "AttrValue:0", "Tag:>"}
        << html();
    QTest::newRow("html: unquoted value holds a slash")
        << html() << QStringLiteral("<a href=a/b.html>")
        << QStringList{"Tag:<", "Element:a", "AttrName:href", "Tag:=", "AttrValue:a/b.html", "Tag:>"} << html();
    QTest::newRow("html: attribute right after a quoted value")
        << html() << QStringLiteral("<img src=\"image1.gif\"border=0>")
        << QStringList{"Tag:<", "Element:img", "AttrName:src", "Tag:=", "AttrValue:\"image1.gif\"", "AttrName:border",
                       "Tag:=", "AttrValue:0", "Tag:>"}
        << html();
    QTest::newRow("html: spaces around = and a self-closing tag")
        << html() << QStringLiteral("<br clear = all />")
        << QStringList{"Tag:<", "Element:br", "AttrName:clear", "Tag:=", "AttrValue:all", "Tag:/>"}
        << html();
    QTest::newRow("html: valueless attribute") << html() << QStringLiteral("<input checked>")
                                               << QStringList{"Tag:<", "Element:input", "AttrName:checked", "Tag:>"}
                                               << html();
    // A "<" not followed by a letter is text, but "</>" is tag punctuation on its own.
    QTest::newRow("html: lone < is text") << html() << QStringLiteral("a < b <3 </>") << QStringList{"Tag:</>"}
                                          << html();
    QTest::newRow("html: upper-case tag") << html() << QStringLiteral("<FONT SIZE=+1>")
                                          << QStringList{"Tag:<", "Element:FONT", "AttrName:SIZE", "Tag:=",
                                                         "AttrValue:+1", "Tag:>"}
                                          << html();

    // Character references.
    QTest::newRow("html: character references")
        << html() << QStringLiteral("a &amp; b &#169; &#x263A; &copy c & d &# e")
        << QStringList{"CharRef:&amp;", "CharRef:&#169;", "CharRef:&#x263A;", "CharRef:&copy"} << html();
    // A reference inside an attribute value splits the AttrValue span, so "a&amp;b" yields three
    // spans.
    QTest::newRow("html: character reference in a value")
        << html() << QStringLiteral("<a title=\"a&amp;b\" alt=x&lt;y>")
        << QStringList{"Tag:<", "Element:a", "AttrName:title", "Tag:=", "AttrValue:\"a", "CharRef:&amp;",
                       "AttrValue:b\"", "AttrName:alt", "Tag:=", "AttrValue:x", "CharRef:&lt;", "AttrValue:y", "Tag:>"}
        << html();

    // In a value, "&copy=2" and "&lt3" stay part of the value, while "&copy;" and "&amp" (before
    // another "&") are references.
    QTest::newRow("html: a name without ; in a value before = or a letter is text")
        << html() << QStringLiteral("<a href=\"?a=1&utm_source=x&copy=2&copy;-&amp&lt3\">")
        << QStringList{"Tag:<", "Element:a", "AttrName:href", "Tag:=", "AttrValue:\"?a=1&utm_source=x&copy=2",
                       "CharRef:&copy;", "AttrValue:-", "CharRef:&amp", "AttrValue:&lt3\"", "Tag:>"}
        << html();
    // Without ";", "&copy" and "&amp" are cut from "&copy2" and "&ampx", but "&foo" and "&hellip"
    // are not references; "&hellip;" is.
    QTest::newRow("html: only legacy names count without their ;")
        << html() << QStringLiteral("&copy2 &ampx &foo &hellip &hellip;")
        << QStringList{"CharRef:&copy", "CharRef:&amp", "CharRef:&hellip;"} << html();
    // Inside svg the CDATA body is uncoloured and only its delimiters are Tag spans; after
    // "</svg>" the same text is a single Comment.
    QTest::newRow("html: CDATA in svg is one section")
        << html() << QStringLiteral("<svg><![CDATA[ a > b & <c> ]]></svg><![CDATA[x]]>")
        << QStringList{"Tag:<", "Element:svg", "Tag:><![CDATA[", "Tag:]]></", "Element:svg", "Tag:>",
                       "Comment:<![CDATA[x]]>"}
        << html();
    // The CDATA section is still open at the line end, so the state is foreign content in CData
    // mode.
    QTest::newRow("html: CDATA in math goes on over lines")
        << html() << QStringLiteral("<math><![CDATA[ a >") << QStringList{"Tag:<", "Element:math", "Tag:><![CDATA["}
        << foreign(H::CData);

    // Doctype, comments.
    QTest::newRow("html: doctype") << html() << QStringLiteral("<!DOCTYPE html>")
                                   << QStringList{"Doctype:<!DOCTYPE html>"} << html();
    // An unfinished doctype leaves the Doctype mode set, and the next row finishes it at its ">".
    QTest::newRow("html: doctype in lower case, over two lines")
        << html() << QStringLiteral("<!doctype html PUBLIC") << QStringList{"Doctype:<!doctype html PUBLIC"}
        << html(H::Doctype);
    QTest::newRow("html: doctype ends") << html(H::Doctype) << QStringLiteral(" \"-//W3C//DTD\"><html>")
                                        << QStringList{"Doctype: \"-//W3C//DTD\">", "Tag:<", "Element:html", "Tag:>"}
                                        << html();
    QTest::newRow("html: comment") << html() << QStringLiteral("a<!-- c -->b")
                                   << QStringList{"Comment:<!-- c -->"} << html();
    // Besides "-->", a comment also ends at "--!>" and "--->", and "<!-->" and "<!--->" are whole
    // comments on their own.
    QTest::newRow("html: comment ends at --!>")
        << html() << QStringLiteral("<!-- c --!>b<b>") << QStringList{"Comment:<!-- c --!>", "Tag:<", "Element:b", "Tag:>"}
        << html();
    QTest::newRow("html: comment ends at --->") << html() << QStringLiteral("<!-- c --->x")
                                                << QStringList{"Comment:<!-- c --->"} << html();
    QTest::newRow("html: <!--> is a whole comment") << html() << QStringLiteral("<!-->x<!--->y")
                                                    << QStringList{"Comment:<!-->", "Comment:<!--->"} << html();
    QTest::newRow("html: comment opens") << html() << QStringLiteral("<p><!-- start <b>")
                                         << QStringList{"Tag:<", "Element:p", "Tag:>", "Comment:<!-- start <b>"}
                                         << html(H::Comment);
    // "-- >" with a space, "--! >" and "-!>" do not end a comment, so the whole line stays
    // Comment.
    QTest::newRow("html: comment goes on") << html(H::Comment) << QStringLiteral("-- > --! > -!> <i>")
                                           << QStringList{"Comment:-- > --! > -!> <i>"} << html(H::Comment);
    QTest::newRow("html: comment ends at --!> on a later line")
        << html(H::Comment) << QStringLiteral("end --!> <p>")
        << QStringList{"Comment:end --!>", "Tag:<", "Element:p", "Tag:>"} << html();
    QTest::newRow("html: comment does not end at a --! at the line end")
        << html(H::Comment) << QStringLiteral("end --!") << QStringList{"Comment:end --!"} << html(H::Comment);
    // An empty line gives no spans and leaves the state unchanged.
    QTest::newRow("html: empty line in a comment") << html(H::Comment) << QString() << none << html(H::Comment);
    // A processing instruction, a markup declaration, and "</" followed by a non-letter are each
    // coloured as Comment up to their ">".
    QTest::newRow("html: processing instruction") << html() << QStringLiteral("<?xml version=\"1.0\"?>x")
                                                  << QStringList{"Comment:<?xml version=\"1.0\"?>"} << html();
    QTest::newRow("html: markup declaration") << html() << QStringLiteral("<!ELEMENT x>")
                                              << QStringList{"Comment:<!ELEMENT x>"} << html();
    QTest::newRow("html: </ and no letter") << html() << QStringLiteral("</ x>y")
                                            << QStringList{"Comment:</ x>"} << html();

    // Tags over lines.
    QTest::newRow("html: tag name at the line end") << html() << QStringLiteral("<div")
                                                    << QStringList{"Tag:<", "Element:div"} << html(H::InTag);
    QTest::newRow("html: attributes on the next line")
        << html(H::InTag) << QStringLiteral("  class=x>t")
        << QStringList{"AttrName:class", "Tag:=", "AttrValue:x", "Tag:>"} << html();
    // After an attribute name at the line end the state is AfterAttributeName, so an "=" on the
    // next line still starts a value.
    QTest::newRow("html: attribute name at the line end")
        << html() << QStringLiteral("<input disabled") << QStringList{"Tag:<", "Element:input", "AttrName:disabled"}
        << html(H::AfterAttributeName);
    QTest::newRow("html: = on the next line") << html(H::AfterAttributeName) << QStringLiteral(" = \"1\">")
                                              << QStringList{"Tag:=", "AttrValue:\"1\"", "Tag:>"} << html();
    // An unquoted value ends with its line, leaving InTag rather than a value mode.
    QTest::newRow("html: unquoted value ends with the line")
        << html() << QStringLiteral("<td width=50") << QStringList{"Tag:<", "Element:td", "AttrName:width", "Tag:=",
                                                                    "AttrValue:50"}
        << html(H::InTag);
    QTest::newRow("html: quoted value over lines") << html() << QStringLiteral("<p title=\"one")
                                                   << QStringList{"Tag:<", "Element:p", "AttrName:title", "Tag:=",
                                                                  "AttrValue:\"one"}
                                                   << html(H::DoubleQuotedValue);
    // In a double-quoted value a "'" is ordinary text; only the closing '"' ends it, and the tag
    // then goes on normally.
    QTest::newRow("html: quoted value ends") << html(H::DoubleQuotedValue) << QStringLiteral("two' \" id=c>")
                                             << QStringList{"AttrValue:two' \"", "AttrName:id", "Tag:=",
                                                            "AttrValue:c", "Tag:>"}
                                             << html();
    QTest::newRow("html: single-quoted value goes on") << html(H::SingleQuotedValue) << QStringLiteral("a\"b")
                                                       << QStringList{"AttrValue:a\"b"} << html(H::SingleQuotedValue);

    // Raw text: scripts.
    QTest::newRow("script: on one line")
        << html() << QStringLiteral("<script>var s = \"a\";</script>")
        << QStringList{"Tag:<", "Element:script", "Tag:>", "Keyword:var", "String:\"a\"", "Tag:</", "Element:script",
                       "Tag:>"}
        << html();
    // The end tag ends the script even inside the string: the String span stops before "</", and
    // the state drops straight back to HTML text.
    QTest::newRow("script: </script> inside a string ends it")
        << html() << QStringLiteral("<script>document.write(\"</script>\");")
        << QStringList{"Tag:<", "Element:script", "Tag:>", "String:\"", "Tag:</", "Element:script", "Tag:>"} << html();
    QTest::newRow("script: </script> in the middle of a string ends it")
        << script() << QStringLiteral("s = 'x </script> y';")
        << QStringList{"String:'x ", "Tag:</", "Element:script", "Tag:>"} << html();
    QTest::newRow("script: </SCRIPT > inside a block comment ends it")
        << script(J::BlockComment) << QStringLiteral("x </SCRIPT >y")
        << QStringList{"Comment:x ", "Tag:</", "Element:SCRIPT", "Tag:>"} << html();
    // "</scripts>" is not the end tag, so it stays inside the string and the script goes on.
    QTest::newRow("script: </scripts> does not end it")
        << script() << QStringLiteral("a = \"</scripts>\";") << QStringList{"String:\"</scripts>\""} << script();
    // "</script" at the line end leaves an unfinished end tag, with InTag, no raw element and
    // endTag set; the next row closes it with ">".
    QTest::newRow("script: </script at the line end ends it")
        << script() << QStringLiteral("x()</script") << QStringList{"Tag:</", "Element:script"}
        << html(H::InTag, R::None, true);
    QTest::newRow("script: end tag's > on the next line") << html(H::InTag, R::None, true) << QStringLiteral(">x")
                                                          << QStringList{"Tag:>"} << html();
    QTest::newRow("script: start tag opens it")
        << html() << QStringLiteral("<script type=\"text/javascript\">")
        << QStringList{"Tag:<", "Element:script", "AttrName:type", "Tag:=", "AttrValue:\"text/javascript\"", "Tag:>"}
        << script();
    // A script start tag continued from the line before carries Raw::Script, so its ">" enters
    // script code.
    QTest::newRow("script: start tag over two lines") << html(H::InTag, R::Script) << QStringLiteral("language=js>")
                                                      << QStringList{"AttrName:language", "Tag:=", "AttrValue:js",
                                                                     "Tag:>"}
                                                      << script();
    QTest::newRow("script: keywords, numbers, strings, line comment")
        << script() << QStringLiteral("if (x > 1.5e3) return 'y'; // done")
        << QStringList{"Keyword:if", "Number:1.5e3", "Keyword:return", "String:'y'", "Comment:// done"}
        << script();
    // Keywords are matched as whole identifiers only: "iffy", "forth" and "$if" are names, and
    // "0xFF" is one hex number.
    QTest::newRow("script: hex number and identifiers holding keywords")
        << script() << QStringLiteral("iffy = 0xFF + forth + $if + map.get(k);") << QStringList{"Number:0xFF"}
        << script();
    QTest::newRow("script: block comment opens") << script() << QStringLiteral("a = 1; /* start")
                                                 << QStringList{"Number:1", "Comment:/* start"}
                                                 << script(J::BlockComment);
    // After "b = 2" the last token is a value, so ScriptAfter becomes Value and a following "/"
    // would be division.
    QTest::newRow("script: block comment ends") << script(J::BlockComment) << QStringLiteral("end */ b = 2")
                                                << QStringList{"Comment:end */", "Number:2"}
                                                << script(J::Code, A::Value);
    // An open template literal carries over as Template mode; ScriptAfter stays Operator from the
    // "=" before it.
    QTest::newRow("script: template literal over lines")
        << script() << QStringLiteral("var t = `line one") << QStringList{"Keyword:var", "String:`line one"}
        << script(J::Template, A::Operator);
    // "${" closes the String span, "x" is code, "}" resumes the string, and the escaped backtick
    // stays inside it.
    QTest::newRow("script: template literal ends") << script(J::Template) << QStringLiteral("two ${x} \\` `; null")
                                                   << QStringList{"String:two ${", "String:} \\` `", "Keyword:null"}
                                                   << script(J::Code, A::Value);
    // A backslash at the line end carries a single-quoted string to the next line.
    QTest::newRow("script: string carried on by a backslash")
        << script() << QStringLiteral("s = 'abc\\") << QStringList{"String:'abc\\"}
        << script(J::SingleQuoted, A::Operator);
    QTest::newRow("script: carried string ends") << script(J::SingleQuoted) << QStringLiteral("def' + 1")
                                                 << QStringList{"String:def'", "Number:1"} << script(J::Code, A::Value);
    // Without a final backslash an unclosed string ends with its line and the state returns to
    // Code.
    QTest::newRow("script: unclosed string ends with its line")
        << script() << QStringLiteral("s = \"abc") << QStringList{"String:\"abc"} << script(J::Code, A::Value);
    QTest::newRow("script: escaped quote stays in the string")
        << script() << QStringLiteral("s = \"a\\\"b\" + c") << QStringList{"String:\"a\\\"b\""} << script(J::Code, A::Value);
    // After "=", "/" begins a regular expression; the "/" inside "[/]" does not end it, and the
    // "g" flag is part of the span.
    QTest::newRow("script: regular expression")
        << script() << QStringLiteral("x = /\"[/]\"/g.test(y)") << QStringList{"String:/\"[/]\"/g"}
        << script(J::Code, A::Value);
    // After a name, "/" is division, so nothing up to "'d'" is a string or regular expression.
    QTest::newRow("script: division is no regular expression")
        << script() << QStringLiteral("a = b / c / 'd'") << QStringList{"String:'d'"} << script(J::Code, A::Value);
    // Template literals: the code of a substitution is code, at any depth.
    QTest::newRow("script: code inside a substitution")
        << script() << QStringLiteral("s = `a${f(1) + 'b'}c` / 2") << QStringList{"String:`a${", "Number:1", "String:'b'}c`", "Number:2"}
        << script(J::Code, A::Value);
    QTest::newRow("script: template nested in a substitution")
        << script() << QStringLiteral("s = `a${`b${c}`}d` + e; x = {} / 2")
        << QStringList{"String:`a${`b${", "String:}`}d`", "Number:2"} << script(J::Code, A::Value);
    // The open "${" and "(" are carried over in scriptOpen, outermost first, so the next line
    // knows what its ")" and "}" close.
    QTest::newRow("script: substitution open at the line end")
        << script() << QStringLiteral("s = `a${f(") << QStringList{"String:`a${"}
        << script(J::Code, A::Operator, {O::Substitution, O::Paren});
    // ")" pops the Paren and "}" pops the Substitution, which returns to the template, so "b`" is
    // string text again.
    QTest::newRow("script: substitution closes on a later line")
        << script(J::Code, A::Operator, {O::Substitution, O::Paren}) << QStringLiteral("x)}b` + 'c'")
        << QStringList{"String:}b`", "String:'c'"} << script(J::Code, A::Value);

    // A / after ) and } by what they close, after a++ by the token.
    QTest::newRow("script: regular expression after if (…)")
        << script() << QStringLiteral("if (a) /'/.test(b) && c(\"x\")")
        << QStringList{"Keyword:if", "String:/'/", "String:\"x\""} << script(J::Code, A::Value);
    QTest::newRow("script: regular expression after a block's }")
        << script() << QStringLiteral("function f() {} /`/.exec(s)")
        << QStringList{"Keyword:function", "String:/`/"} << script(J::Code, A::Value);
    // After a call's ")" or an object literal's "}", "/" is division.
    QTest::newRow("script: division after a call's ) and an object's }")
        << script() << QStringLiteral("x = f(a) / 2 + {} / 3 + '/'")
        << QStringList{"Number:2", "Number:3", "String:'/'"} << script(J::Code, A::Value);
    QTest::newRow("script: division after a++")
        << script() << QStringLiteral("a++ / 2 + \"/\"") << QStringList{"Number:2", "String:\"/\""}
        << script(J::Code, A::Value);
    // "-->" at a line's start, with only spaces before it, comments out the rest of the line.
    QTest::newRow("script: --> at a line's start is a comment")
        << script() << QStringLiteral("  --> 'hidden") << QStringList{"Comment:--> 'hidden"} << script();
    // After code, "-->" is a decrement followed by ">", not a comment.
    QTest::newRow("script: --> after code is no comment")
        << script() << QStringLiteral("while (x --> 0) 'y'") << QStringList{"Keyword:while", "Number:0", "String:'y'"}
        << script(J::Code, A::Value);

    // Keywords as names, and words that are keywords only where they act as such.
    QTest::newRow("script: keywords as property names")
        << script() << QStringLiteral("p.catch(e).delete(k); o = { default: 1, new: 2 }")
        << QStringList{"Number:1", "Number:2"} << script(J::Code, A::Value);
    // Inside a class body "delete" names a method, while "static" and "get" before a member are
    // keywords; the last "}" closes the class, so the state is back to StatementStart.
    QTest::newRow("script: keyword as a method's name")
        << script() << QStringLiteral("class A { delete(k) { return k } static get x() {} }")
        << QStringList{"Keyword:class", "Keyword:return", "Keyword:static", "Keyword:get"} << script();
    QTest::newRow("script: contextual words acting as keywords")
        << script() << QStringLiteral("let f = async () => { for (const v of xs) await v }")
        << QStringList{"Keyword:let", "Keyword:async", "Keyword:for", "Keyword:const", "Keyword:of", "Keyword:await"}
        << script();
    // Contextual words used as names, such as "of", "get", "let", "static", "yield" and "set", get
    // no span.
    QTest::newRow("script: contextual words as names")
        << script() << QStringLiteral("var of = 1, get = async; x.let = static + yield.set")
        << QStringList{"Keyword:var", "Number:1"} << script(J::Code, A::Value);
    // The exponent's sign belongs to the number, but in "0xE-1" the "E" is a hex digit, so "-"
    // ends it and "1" is a separate number.
    QTest::newRow("script: exponent sign belongs to the number")
        << script() << QStringLiteral("x = 1e-5 + 2.5E+10 - 0xE-1")
        << QStringList{"Number:1e-5", "Number:2.5E+10", "Number:0xE", "Number:1"} << script(J::Code, A::Value);

    QTest::newRow("script: <!-- is a line comment") << script() << QStringLiteral("<!-- hide")
                                                    << QStringList{"Comment:<!-- hide"} << script();

    // Raw text: style sheets.
    QTest::newRow("style: start tag opens it") << html() << QStringLiteral("<STYLE>")
                                               << QStringList{"Tag:<", "Element:STYLE", "Tag:>"} << style();
    // In a rule, selectors are split at commas, "#fff" is a Number, and "!important" is one
    // Keyword.
    QTest::newRow("style: rule")
        << style() << QStringLiteral("body, p.note { color: #fff; margin: 0 auto !important; }")
        << QStringList{"Selector:body", "Selector:p.note", "Property:color", "Number:#fff", "Property:margin",
                       "Number:0", "Value:auto", "Keyword:!important"}
        << style();
    QTest::newRow("style: at-rule holding rules")
        << style() << QStringLiteral("@media screen { a:hover { color: red } }")
        << QStringList{"AtRule:@media", "Value:screen", "Selector:a:hover", "Property:color", "Value:red"} << style();
    // An open at-rule block holding rules sets bit 0 of styleRuleBlocks at depth 1.
    QTest::newRow("style: at-rule block opens") << style() << QStringLiteral("@media print {")
                                                << QStringList{"AtRule:@media", "Value:print"} << style(C::Rules, {true});
    QTest::newRow("style: rule inside an at-rule")
        << style(C::Rules, {true}) << QStringLiteral("h1 { font-family: \"Times\", serif; }")
        << QStringList{"Selector:h1", "Property:font-family", "String:\"Times\"", "Value:serif"}
        << style(C::Rules, {true});
    // "@font-face" holds declarations, so "src" inside it is a Property, not a selector.
    QTest::newRow("style: at-rule holding declarations")
        << style() << QStringLiteral("@font-face { src: url(a.woff) }")
        << QStringList{"AtRule:@font-face", "Property:src", "Value:url", "Value:a.woff"} << style();
    // "@import ...;" ends at its ";" without a block; the "{" after "p" opens a declarations
    // block, recorded as a non-rule block.
    QTest::newRow("style: at-rule statement") << style() << QStringLiteral("@import url(\"x.css\"); p {")
                                              << QStringList{"AtRule:@import", "Value:url", "String:\"x.css\"",
                                                             "Selector:p"}
                                              << style(C::Declarations, {false});
    QTest::newRow("style: comment opens in a block")
        << style(C::Declarations, {false}) << QStringLiteral("color: red; /* a")
        << QStringList{"Property:color", "Value:red", "Comment:/* a"}
        << style(C::Comment, {false}, C::Declarations);
    // The comment closes back into Declarations, and the final "}" closes the only block, giving
    // the plain style state.
    QTest::newRow("style: comment ends where it began")
        << style(C::Comment, {false}, C::Declarations) << QStringLiteral("b */ width: 5px }")
        << QStringList{"Comment:b */", "Property:width", "Number:5px"} << style();
    // An unquoted url(...) is one Value up to its ")", even though it holds a ";" and ",".
    QTest::newRow("style: unquoted url() ends at its )")
        << style(C::Declarations, {false}) << QStringLiteral("background: url(data:image/png;base64,iVBO+/=) no-repeat;")
        << QStringList{"Property:background", "Value:url", "Value:data:image/png;base64,iVBO+/=", "Value:no-repeat"}
        << style(C::Declarations, {false});
    QTest::newRow("style: signed numbers with units")
        << style(C::Value, {false}) << QStringLiteral("-.5rem -0.375rem +1px") << QStringList{"Number:-.5rem", "Number:-0.375rem", "Number:+1px"}
        << style(C::Value, {false});
    // Inside calc(), "-", "*" and "+" between spaces are operators and get no span, "-1px" is a
    // signed number, and "--a" is a Value.
    QTest::newRow("style: operators inside calc()")
        << style(C::Value, {false}) << QStringLiteral("calc(var(--a) - 2px * 3 + -1px)")
        << QStringList{"Value:calc", "Value:var", "Value:--a", "Number:2px", "Number:3", "Number:-1px"}
        << style(C::Value, {false});
    // Apart, "!" and "important" are both Keyword; a "!" followed by another word is just a Value.
    QTest::newRow("style: ! and important apart")
        << style(C::Value, {false}) << QStringLiteral("sans-serif ! important; b: c ! d")
        << QStringList{"Value:sans-serif", "Keyword:!", "Keyword:important", "Property:b", "Value:c", "Value:!",
                       "Value:d"}
        << style(C::Value, {false});
    // Inside declarations, text followed by a "{" is coloured as selectors of a nested rule; the
    // nested blocks close, so the end state is unchanged.
    QTest::newRow("style: nested rules are selectors")
        << style(C::Declarations, {false}) << QStringLiteral("color: red; & .child { margin: 0 } a:hover { x: y }")
        << QStringList{"Property:color", "Value:red", "Selector:&", "Selector:.child", "Property:margin", "Number:0",
                       "Selector:a:hover", "Property:x", "Value:y"}
        << style(C::Declarations, {false});
    QTest::newRow("style: vendor keyframes hold rules")
        << style() << QStringLiteral("@-webkit-keyframes spin { from { a: b } }")
        << QStringList{"AtRule:@-webkit-keyframes", "Value:spin", "Selector:from", "Property:a", "Value:b"} << style();

    // "</style>" ends the style sheet at any depth, and the end state drops the two open blocks.
    QTest::newRow("style: </style> ends it inside a block")
        << style(C::Value, {true, false}) << QStringLiteral("red }</style><p>")
        << QStringList{"Value:red", "Tag:</", "Element:style", "Tag:><", "Element:p", "Tag:>"} << html();

    // Raw text: text with references only.
    QTest::newRow("title: tags unseen, references seen")
        << html() << QStringLiteral("<title>a <b> &amp; c</title>")
        << QStringList{"Tag:<", "Element:title", "Tag:>", "CharRef:&amp;", "Tag:</", "Element:title", "Tag:>"}
        << html();
    // textarea stays raw text across lines, recorded as Raw::Textarea.
    QTest::newRow("textarea: goes on over lines") << html() << QStringLiteral("<textarea><p>")
                                                  << QStringList{"Tag:<", "Element:textarea", "Tag:>"}
                                                  << html(H::RawText, R::Textarea);

    // Batch files.
    QTest::newRow("batch: @echo off") << batch() << QStringLiteral("@echo off") << QStringList{"EchoOff:@", "Keyword:echo"}
                                      << batch();
    QTest::newRow("batch: REM comment") << batch() << QStringLiteral("REM goto %1 here")
                                        << QStringList{"Comment:REM goto %1 here"} << batch();
    // "rem" alone, after leading spaces, is still a whole-line comment.
    QTest::newRow("batch: rem alone") << batch() << QStringLiteral("  rem") << QStringList{"Comment:rem"} << batch();
    QTest::newRow("batch: :: comment") << batch() << QStringLiteral(":: note %1") << QStringList{"Comment::: note %1"}
                                       << batch();
    QTest::newRow("batch: label") << batch() << QStringLiteral(":start") << QStringList{"Label::start"} << batch();
    // goto takes a label without its colon, and call takes ":sub" with it; "&" starts a new
    // command.
    QTest::newRow("batch: goto and call take labels")
        << batch() << QStringLiteral("goto end & call :sub %1")
        << QStringList{"Keyword:goto", "Label:end", "Keyword:call", "Label::sub", "Variable:%1"} << batch();
    QTest::newRow("batch: choice") << batch() << QStringLiteral("CHOICE /C:YN Continue")
                                   << QStringList{"Keyword:CHOICE"} << batch();
    QTest::newRow("batch: if errorlevel")
        << batch() << QStringLiteral("if errorlevel 2 goto no")
        << QStringList{"Keyword:if", "Keyword:errorlevel", "Keyword:goto", "Label:no"} << batch();
    // After echo the rest of the line is text, so the final "goto" is not a keyword.
    QTest::newRow("batch: if not exist")
        << batch() << QStringLiteral("IF NOT EXIST %1 echo missing goto")
        << QStringList{"Keyword:IF", "Keyword:NOT", "Keyword:EXIST", "Variable:%1", "Keyword:echo"} << batch();
    QTest::newRow("batch: if comparison")
        << batch() << QStringLiteral("if \"%1\"==\"\" goto usage")
        << QStringList{"Keyword:if", "Variable:%1", "Keyword:goto", "Label:usage"} << batch();
    QTest::newRow("batch: if /i with equ and a block")
        << batch() << QStringLiteral("if /i %a% equ b (set x=1) else (pause)")
        << QStringList{"Keyword:if", "Keyword:/i", "Variable:%a%", "Keyword:equ", "Keyword:set", "Keyword:else",
                       "Keyword:pause"}
        << batch();
    QTest::newRow("batch: for")
        << batch() << QStringLiteral("for %%i in (*.txt) do echo %%~nxi")
        << QStringList{"Keyword:for", "Variable:%%i", "Keyword:in", "Keyword:do", "Keyword:echo", "Variable:%%~nxi"}
        << batch();
    // "100%%" is a literal percent and "50% off" has no closing "%", so neither is a variable.
    QTest::newRow("batch: variables")
        << batch() << QStringLiteral("set p=%~dp0bin;%PATH% & echo 100%% %* %name:~0,5% 50% off")
        << QStringList{"Keyword:set", "Variable:%~dp0", "Variable:%PATH%", "Keyword:echo", "Variable:%*",
                       "Variable:%name:~0,5%"}
        << batch();
    // "echo." still counts as echo, and "&" and "|" each start a new command.
    QTest::newRow("batch: echo. and commands after &")
        << batch() << QStringLiteral("echo.&cls|pause") << QStringList{"Keyword:echo", "Keyword:cls", "Keyword:pause"}
        << batch();
    // A program path is not a built-in command, so nothing is coloured.
    QTest::newRow("batch: a program is no command") << batch() << QStringLiteral("c:\\dos\\edit.com x.bat")
                                                    << none << batch();
    QTest::newRow("batch: exit") << batch() << QStringLiteral("@ exit /b 1") << QStringList{"EchoOff:@", "Keyword:exit"}
                                 << batch();

    // "!n!" and "!name:~0,2!" are delayed-expansion variables; a lone trailing "!" is not.
    QTest::newRow("batch: delayed expansion")
        << batch() << QStringLiteral("set /a n=!n!+1 & echo !name:~0,2! done!")
        << QStringList{"Keyword:set", "Variable:!n!", "Keyword:echo", "Variable:!name:~0,2!"} << batch();
    // Inside an if's block, ")" ends echo's text, so "else" and the next echo are keywords.
    QTest::newRow("batch: ) else ( after echo in a block")
        << batch() << QStringLiteral("if exist x (echo a) else (echo b)")
        << QStringList{"Keyword:if", "Keyword:exist", "Keyword:echo", "Keyword:else", "Keyword:echo"} << batch();
    // Outside any block, ")" is part of echo's text, so "else" stays text.
    QTest::newRow("batch: ) in echo's text outside a block is text")
        << batch() << QStringLiteral("echo (a) else b") << QStringList{"Keyword:echo"} << batch();
    // "^" escapes the next character, so "^&" and "^|" stay in echo's text; only the bare "&"
    // starts "cls".
    QTest::newRow("batch: ^ escapes the next character")
        << batch() << QStringLiteral("echo a ^& echo b ^| pause & cls")
        << QStringList{"Keyword:echo", "Keyword:cls"} << batch();
    // Outside a for, "%%" is a literal percent, so "%%i" is not a variable.
    QTest::newRow("batch: %%x outside a for is a literal %")
        << batch() << QStringLiteral("echo %%i 100%%") << QStringList{"Keyword:echo"} << batch();
    // A for's body opened by "(" at the line end records depth 1 with one for-body block, which
    // keeps "%%i" a variable on later lines.
    QTest::newRow("batch: a for's block keeps its variable")
        << batch() << QStringLiteral("for %%i in (*) do (") << QStringList{"Keyword:for", "Variable:%%i", "Keyword:in", "Keyword:do"}
        << batchBlock(1, 1);
    // The ")" closes the for's body, so "%%j" after it is no longer a variable and the state
    // returns to plain batch.
    QTest::newRow("batch: %%x inside a for's block")
        << batchBlock(1, 1) << QStringLiteral("  echo %%i) & echo %%j")
        << QStringList{"Keyword:echo", "Variable:%%i", "Keyword:echo"} << batch();

    // Scripts, style sheets and markup on their own.
    const State js = State::startOf(DocumentKind::JavaScript);
    // A standalone JavaScript file has no end tag, so "</script>" inside a string stays string
    // text.
    QTest::newRow("javascript file: no end tag ends it")
        << js << QStringLiteral("s = '</script>' + 1;") << QStringList{"String:'</script>'", "Number:1"} << js;
    QTest::newRow("javascript file: block comment goes on")
        << js << QStringLiteral("/* a") << QStringList{"Comment:/* a"} << [&] { State s = js; s.script = State::Script::BlockComment; return s; }();
    const State json = State::startOf(DocumentKind::Json);
    QTest::newRow("json file: values")
        << json << QStringLiteral("{\"a\": [1.5e-3, true, null], \"b\": \"x\"}")
        << QStringList{"String:\"a\"", "Number:1.5e-3", "Keyword:true", "Keyword:null", "String:\"b\"", "String:\"x\""}
        << json;
    const State css = State::startOf(DocumentKind::Css);
    // A standalone style sheet has no end tag, so "</style>" is coloured as a selector; "p {"
    // leaves one open declarations block.
    QTest::newRow("css file: rules, no end tag")
        << css << QStringLiteral("a { color: red } </style> p {")
        << QStringList{"Selector:a", "Property:color", "Value:red", "Selector:</style>", "Selector:p"}
        << [&] { State s = css; s.style = C::Declarations; s.styleDepth = 1; return s; }();
    const State xml = State::startOf(DocumentKind::Xml);
    // In XML, CDATA is a section anywhere, and script and style are plain elements, so the state
    // stays at its start.
    QTest::newRow("xml file: markup, CDATA anywhere, no raw text")
        << xml << QStringLiteral("<script><![CDATA[ a<b ]]></script><style>")
        << QStringList{"Tag:<", "Element:script", "Tag:><![CDATA[", "Tag:]]></", "Element:script", "Tag:><",
                       "Element:style", "Tag:>"}
        << xml;

    // Plain text.
    const State plain = State::startOf(DocumentKind::PlainText);
    QTest::newRow("plain: nothing coloured") << plain << QStringLiteral("<b>x</b> REM &amp; /* */") << none << plain;
}

void TestHighlighter::lines()
{
    QFETCH(State, start);
    QFETCH(QString, line);
    QFETCH(QStringList, spans);
    QFETCH(State, end);

    // Each row must end with stoppedAt at the line's size, since a whole line is always
    // highlighted to its end.
    const LineHighlight result = highlightLine(line, start);
    // Joining with " | " makes a failure print both full span lists.
    QCOMPARE(described(line, result.spans).join(u" | "), spans.join(u" | "));
    QVERIFY(result.state == end);
    QCOMPARE(result.stoppedAt, line.size());
}

void TestHighlighter::linesByParts_data()
{
    QTest::addColumn<State>("start");
    QTest::addColumn<QString>("line");

    // These lines mix many token kinds so that part limits fall inside tags, references, comments,
    // strings and blocks.
    QTest::newRow("html") << html()
                          << QStringLiteral("<!DOCTYPE html><p class=\"a&amp;b\" id=x>t &lt; <!-- c --!> <img src=y>");
    QTest::newRow("script") << html()
                            << QStringLiteral("<script>var a = 'x' + /re/g; /* c */ `t` // z</script><b>");
    QTest::newRow("style") << html() << QStringLiteral("<style>@media x { p { color: red !important } }</style>");
    QTest::newRow("batch") << batch() << QStringLiteral("@if \"%1\"==\"\" (goto end) else echo %%i & pause");
    QTest::newRow("script: templates, regular expressions, keywords as names")
        << html() << QStringLiteral("<script>if (a) /x/.test(`a${`b${c({d: 1e-5})}`}`) && p.delete(x) / 2; "
                                    "class A { get x() { return 1 } }</script>");
    QTest::newRow("style: url, nested rule") << html()
                                             << QStringLiteral("<style>a { b: url(data:x;y) -.5rem; & .c { d: e } }</style>");
    QTest::newRow("html: references and CDATA")
        << html() << QStringLiteral("<svg><a href=\"?a&copy=1&amp;b\">&copy2<![CDATA[x]]></a></svg>");
    QTest::newRow("batch: block, delayed expansion, escape")
        << batch() << QStringLiteral("for %%i in (*) do (echo !x! ^& %%i) else (echo %%j)");
    QTest::newRow("javascript file") << State::startOf(DocumentKind::JavaScript)
                                     << QStringLiteral("x = `${a}` / 2; y = {default: `${`z`}`}");
    // The highlighter gathers spans in batches: a line of hundreds of them
    // crosses batch ends at every offset, a span merging across one too.
    QTest::newRow("html: hundreds of spans")
        << html() << QStringLiteral("<a href=\"x&amp;y\" b>&lt;</a>").repeated(23) + QStringLiteral("&lt;&lt;");
    QTest::newRow("style: hundreds of spans")
        << html() << QStringLiteral("<style>") + QStringLiteral("a,b{c:1px d;e:f}").repeated(40);
}

// The same spans, whichever pieces a line is highlighted in.
void TestHighlighter::linesByParts()
{
    QFETCH(State, start);
    QFETCH(QString, line);

    const LineHighlight whole = highlightLine(line, start);
    // Part limits of 1 to 7 characters place cut points at every offset inside short tokens.
    for (qsizetype piece = 1; piece <= 7; ++piece) {
        QList<Span> spans;
        State state = start;
        qsizetype at = 0;
        while (at < line.size()) {
            // highlightPart resumes at "at" with the state the previous part left, and is asked to
            // stop near at + piece; it may go past that limit to finish a token.
            const LineHighlight part = highlightPart(line, at, state, at + piece);
            // Every part must advance, or the loop would never end.
            QVERIFY(part.stoppedAt > at);
            for (const Span &span : part.spans) {
                // Touching spans of the same kind are joined, rebuilding spans cut at part ends
                // and the merges the whole-line run makes, such as "Tag:><".
                if (!spans.isEmpty() && spans.last().kind == span.kind
                    && spans.last().start + spans.last().length == span.start)
                    spans.last().length += span.length;
                else
                    spans.append(span);
            }
            state = part.state;
            at = part.stoppedAt;
        }
        QCOMPARE(described(line, spans), described(line, whole.spans));
        QVERIFY(state == whole.state);
    }
}

void TestHighlighter::partStopsAtATokenBoundary()
{
    const QString line = QStringLiteral("<script>var longName = \"a long string\";</script>");
    // The string literal runs from offset 23 to 37, so the limit 26 falls inside it; the part must
    // stop at 38, where ";" follows the closing quote.
    const LineHighlight part = highlightPart(line, 0, html(), 26);
    // Stopped after the string that crosses position 26, not inside it.
    QCOMPARE(part.stoppedAt, line.indexOf(u';'));
    QCOMPARE(described(line, part.spans).last(), QStringLiteral("String:\"a long string\""));
}

void TestHighlighter::oneMegabyteLine_data()
{
    QTest::addColumn<State>("start");
    QTest::addColumn<QString>("piece");

    QTest::newRow("page") << html()
                          << QStringLiteral("<td class=\"c\" width=50>&amp; text <!-- c --!></td>"
                                            "<script>var x = \"y\"; // z</script><style>p{color:red}</style>");
    QTest::newRow("minified script") << script() << QStringLiteral("function f(a){return a/2+\"s\"+`t`+/r[/]/g;}");
    // Each piece repeats something that never completes, such as a lone "<", "&#", "--!-" inside a
    // comment, or "</scrip", so the whole megabyte is a run of near-matches.
    QTest::newRow("lone <") << html() << QStringLiteral("<");
    QTest::newRow("lone &") << html() << QStringLiteral("&#");
    QTest::newRow("dashes in a comment") << html(State::Html::Comment) << QStringLiteral("--!-");
    QTest::newRow("almost an end tag in a script") << script() << QStringLiteral("</scrip");
    QTest::newRow("open string in a script") << script() << QStringLiteral("\"\\");
    QTest::newRow("style sheet") << style() << QStringLiteral("a{b:c}@media x{");
    QTest::newRow("batch percents") << batch() << QStringLiteral("echo % ");
    QTest::newRow("batch words") << batch() << QStringLiteral("if a==b if \"%1\" ");
}

void TestHighlighter::oneMegabyteLine()
{
    QFETCH(State, start);
    QFETCH(QString, piece);

    const QString line = oneMegabyte(piece);
    // The best of three runs is kept to damp timing noise; -1 means no run has finished yet.
    qint64 best = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const LineHighlight result = highlightLine(line, start);
        const qint64 elapsed = timer.nsecsElapsed();
        // Every run must still cover the whole line.
        QCOMPARE(result.stoppedAt, line.size());
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }
    qInfo("1 MB line highlighted in %.2f ms", double(best) / 1e6);
    // 100'000'000 ns is 100 ms; the fastest run must finish under it.
    QVERIFY2(best < 100'000'000, "a 1 MB line must take well under 100 ms");
}

QTEST_GUILESS_MAIN(TestHighlighter)
#include "tst_highlighter.moc"
