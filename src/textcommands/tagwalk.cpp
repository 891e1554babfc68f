/*
 * Tracks which HTML or XML elements are open at a position in the text. placeAt highlights the
 * text line by line in pieces of at most kPiece characters. It feeds each piece's spans to a
 * Reader, which assembles tags and applies them through startTag and endTag: these follow a
 * browser's tree builder for HTML and plain nesting for XML. Progress is saved as checkpoints so a
 * later call resumes from the nearest one. textChangedFrom drops the checkpoints from an edit
 * onward, and setKind drops them all.
 */
#include "textcommands/tagwalk.h"

#include "textview/textsource.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qf {

namespace {

using codeview::DocumentKind;
using codeview::Span;
using codeview::TokenKind;
using Element = TagWalk::Element;
using Html = codeview::HighlightState::Html;

// Each step of the walk highlights at most this much of a line.
constexpr qsizetype kPiece = 16 * 1024;

// What a browser's tree builder knows of an element by its name.
enum Role : quint32 {
    // Each role is one bit, so an element's roles fit in one quint32 and a test for several roles
    // is a single mask. A name missing from kKnown has no roles.
    Void = 1u << 0, // takes no end tag
    Heading = 1u << 1,
    ClosesP = 1u << 2, // its start tag closes an open <p>
    ScopeEdge = 1u << 3, // a search for an open element stops at it
    Special = 1u << 4, // an end tag of another element does not reach past it
    InHead = 1u << 5, // belongs in <head>
    TablePart = 1u << 6, // table, caption, tbody, thead, tfoot, tr, td, th
    P = 1u << 7,
    Li = 1u << 8,
    DdDt = 1u << 9,
    Cell = 1u << 10,
    Row = 1u << 11,
    Section = 1u << 12, // tbody, thead, tfoot
    Option = 1u << 13,
    Optgroup = 1u << 14,
    Body = 1u << 15,
    Head = 1u << 16,
    HtmlRoot = 1u << 17, // html, template: a table's search stops there
    Table = 1u << 18,
    Button = 1u << 19,
    List = 1u << 20, // ul, ol
    Foreign = 1u << 21, // svg, math
    LooseBlock = 1u << 22, // address, div, p: an <li> looks past them
};

// A lower-case element name and the roles it carries.
struct Known
{
    std::u16string_view name;
    quint32 roles;
};

// Most block elements carry both of these roles.
constexpr quint32 kBlock = ClosesP | Special;

// Sorted by name: searched by halving.
constexpr Known kKnown[] = {
    {u"address", kBlock | LooseBlock}, {u"applet", ScopeEdge | Special}, {u"area", Void | Special},
    {u"article", kBlock}, {u"aside", kBlock}, {u"base", Void | Special | InHead},
    {u"basefont", Void | Special | InHead}, {u"bgsound", Void | Special | InHead},
    {u"blockquote", kBlock}, {u"body", Body | Special}, {u"br", Void | Special},
    {u"button", Button | Special}, {u"caption", ScopeEdge | Special | TablePart}, {u"center", kBlock},
    {u"col", Void | Special}, {u"colgroup", Special}, {u"dd", kBlock | DdDt}, {u"details", kBlock},
    {u"dialog", kBlock}, {u"dir", kBlock}, {u"div", kBlock | LooseBlock}, {u"dl", kBlock},
    {u"dt", kBlock | DdDt}, {u"embed", Void | Special}, {u"fieldset", kBlock}, {u"figcaption", kBlock},
    {u"figure", kBlock}, {u"footer", kBlock}, {u"foreignobject", ScopeEdge | Special}, {u"form", kBlock},
    {u"frame", Void | Special}, {u"frameset", Special}, {u"h1", kBlock | Heading}, {u"h2", kBlock | Heading},
    {u"h3", kBlock | Heading}, {u"h4", kBlock | Heading}, {u"h5", kBlock | Heading},
    {u"h6", kBlock | Heading}, {u"head", Head | Special}, {u"header", kBlock}, {u"hgroup", kBlock},
    {u"hr", Void | kBlock}, {u"html", ScopeEdge | Special | HtmlRoot}, {u"iframe", Special},
    {u"img", Void | Special}, {u"input", Void | Special}, {u"keygen", Void | Special},
    {u"li", kBlock | Li}, {u"link", Void | Special | InHead}, {u"listing", kBlock}, {u"main", kBlock},
    {u"marquee", ScopeEdge | Special}, {u"math", ScopeEdge | Special | Foreign}, {u"menu", kBlock},
    {u"meta", Void | Special | InHead}, {u"nav", kBlock}, {u"noembed", Special}, {u"noframes", Special},
    {u"noscript", Special | InHead}, {u"object", ScopeEdge | Special}, {u"ol", kBlock | List},
    {u"optgroup", Optgroup}, {u"option", Option}, {u"p", kBlock | P | LooseBlock}, {u"param", Void | Special},
    {u"plaintext", kBlock}, {u"pre", kBlock}, {u"script", Special | InHead}, {u"search", kBlock},
    {u"section", kBlock}, {u"select", Special}, {u"source", Void | Special}, {u"style", Special | InHead},
    {u"summary", kBlock}, {u"svg", ScopeEdge | Special | Foreign}, {u"table", kBlock | ScopeEdge | TablePart | Table},
    {u"tbody", Special | TablePart | Section}, {u"td", ScopeEdge | Special | TablePart | Cell},
    {u"template", ScopeEdge | Special | InHead | HtmlRoot}, {u"textarea", Special},
    {u"tfoot", Special | TablePart | Section}, {u"th", ScopeEdge | Special | TablePart | Cell},
    {u"thead", Special | TablePart | Section}, {u"title", Special | InHead},
    {u"tr", Special | TablePart | Row}, {u"track", Void | Special}, {u"ul", kBlock | List},
    {u"wbr", Void | Special}, {u"xmp", kBlock},
};

// Checked at compile time: an entry added out of order stops the build instead of silently
// breaking the halving search in rolesOf.
constexpr bool knownSorted()
{
    for (size_t i = 1; i < std::size(kKnown); ++i) {
        if (!(kKnown[i - 1].name < kKnown[i].name))
            return false;
    }
    return true;
}
static_assert(knownSorted());

quint32 rolesOf(QStringView name)
{
    // No known name is longer than 16 code units, so a longer name has no roles. Lowering covers
    // ASCII only: "DIV" matches "div", but other letters are kept as they are.
    std::array<char16_t, 16> lowered{};
    if (name.size() > qsizetype(lowered.size()))
        return 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        lowered[size_t(i)] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    const std::u16string_view key(lowered.data(), size_t(name.size()));
    // Takes the first entry not less than the key, then requires an exact match.
    const auto found = std::lower_bound(std::begin(kKnown), std::end(kKnown), key,
                                        [](const Known &k, std::u16string_view n) { return k.name < n; });
    return found != std::end(kKnown) && found->name == key ? found->roles : 0;
}

// Index of the innermost open element with one of roles, searching down
// from the innermost and stopping at one with a role of stop; -1 when none.
qsizetype findOpen(const std::vector<Element> &open, quint32 roles, quint32 stop)
{
    // Example: a new <td> searches with stop Row | Table | HtmlRoot. With html, body, table, tr,
    // td open, it finds td at index 4, so the old cell closes. Had a tr been met first, the result
    // would be -1 and nothing would close.
    for (qsizetype i = qsizetype(open.size()) - 1; i >= 0; --i) {
        const quint32 r = open[size_t(i)].roles;
        if (r & roles)
            return i;
        if (r & stop)
            return -1;
    }
    return -1;
}

void popTo(std::vector<Element> &open, qsizetype index)
{
    // Keeps entries 0 to index - 1, closing the element at index and everything inside it. -1
    // changes nothing.
    if (index >= 0)
        open.resize(size_t(index));
}

bool inForeign(const std::vector<Element> &open)
{
    // True while any svg or math element is open anywhere on the stack.
    return std::any_of(open.begin(), open.end(), [](const Element &e) { return e.roles & Foreign; });
}

// The elements an <li>, <dd> or <dt> looks past for an open one of its kind.
bool stopsItemSearch(quint32 roles)
{
    // address, div and p are special, but an item search looks past them.
    return (roles & Special) && !(roles & LooseBlock);
}

// With ul, li, div open, a new <li> looks past the div and finds the li. A ul met first stops the
// search, so the items of an outer list stay open.
qsizetype findItem(const std::vector<Element> &open, quint32 roles)
{
    for (qsizetype i = qsizetype(open.size()) - 1; i >= 0; --i) {
        const quint32 r = open[size_t(i)].roles;
        if (r & roles)
            return i;
        if (stopsItemSearch(r))
            return -1;
    }
    return -1;
}

// A start tag, as a browser's tree builder takes it.
void startTag(std::vector<Element> &open, Element element, bool selfClosing, DocumentKind kind)
{
    const quint32 roles = element.roles;
    // XML, svg, math and anything inside them use plain nesting. A self-closing tag there opens
    // nothing.
    if (kind == DocumentKind::Xml || (roles & Foreign) || inForeign(open)) {
        if (!selfClosing)
            open.push_back(std::move(element));
        return;
    }
    // Anything but what belongs in the head ends it.
    if (!open.empty() && (open.back().roles & Head) && !(roles & InHead))
        open.pop_back();
    // The head is searched with no stop, so <body> closes an open head and everything inside it.
    if (roles & Body)
        popTo(open, findOpen(open, Head, 0));
    // "<li>a<li>b" leaves one li open. dd and dt share a role, so a <dd> closes an open <dt>.
    if (roles & Li)
        popTo(open, findItem(open, Li));
    else if (roles & DdDt)
        popTo(open, findItem(open, DdDt));
    else if (roles & Cell)
        popTo(open, findOpen(open, Cell, Row | Table | HtmlRoot));
    else if (roles & Row)
        popTo(open, findOpen(open, Row, Table | Section | HtmlRoot));
    else if (roles & Section)
        popTo(open, findOpen(open, Section, Table | HtmlRoot));
    else if (roles & (Option | Optgroup)) {
        // A new option or optgroup closes an option that is innermost. An optgroup then also
        // closes an optgroup that has become innermost.
        if (!open.empty() && (open.back().roles & Option))
            open.pop_back();
        if ((roles & Optgroup) && !open.empty() && (open.back().roles & Optgroup))
            open.pop_back();
    }
    // "<p>a<div>" closes the p before the div opens. The search stops at a scope edge or a button.
    if (roles & ClosesP)
        popTo(open, findOpen(open, P, ScopeEdge | Button));
    // Only an innermost heading is closed: "<h1>a<h2>" leaves just the h2 open.
    if ((roles & Heading) && !open.empty() && (open.back().roles & Heading))
        open.pop_back();
    // The slash of <div/> means nothing to a browser; only void elements
    // take no end tag.
    if (!(roles & Void))
        open.push_back(std::move(element));
}

// An end tag: closes the innermost open element it names and everything
// left open inside it, or is dropped.
void endTag(std::vector<Element> &open, QStringView name, DocumentKind kind)
{
    // XML end tags match names case-sensitively and close the innermost match. An end tag whose
    // name is not open is dropped.
    if (kind == DocumentKind::Xml) {
        for (qsizetype i = qsizetype(open.size()) - 1; i >= 0; --i) {
            if (open[size_t(i)].name == name) {
                popTo(open, i);
                return;
            }
        }
        return;
    }
    const quint32 roles = rolesOf(name);
    const bool foreign = inForeign(open);
    for (qsizetype i = qsizetype(open.size()) - 1; i >= 0; --i) {
        const Element &e = open[size_t(i)];
        // HTML names match in any letter case. The length test skips the compare for most names.
        if (e.name.size() == name.size() && e.name.compare(name, Qt::CaseInsensitive) == 0) {
            popTo(open, i);
            return;
        }
        const quint32 r = e.roles;
        // Inside svg or math, ordinary HTML elements are not barriers to an ordinary end tag.
        if (foreign && !(r & Foreign) && !(roles & Foreign))
            continue;
        // </li> stops at ul or ol, so it cannot reach an item of an outer list. </p> stops at a
        // button.
        if ((roles & Li) && (r & List))
            return;
        if ((roles & P) && (r & Button))
            return;
        // A table's parts close through its cells, never past the table.
        if (roles & TablePart) {
            // A </tr> inside a nested table stops at that table instead of closing the outer row.
            // Only </table> may pass a table, and nothing passes html or template.
            if ((r & HtmlRoot) || ((r & Table) && !(roles & Table)))
                return;
            continue;
        }
        // A special end tag such as </div> stops only at a scope edge. Any other end tag, for
        // example </b>, stops at any special element.
        if ((roles & Special) ? (r & ScopeEdge) : (r & Special))
            return;
    }
}

// The walk through one piece of highlighted line: its spans in order.
class Reader
{
public:
    // The state is held by reference, so a tag split across pieces or lines carries on in the next
    // Reader. until is the absolute position past which nothing counts.
    Reader(QStringView line, qsizetype lineStart, TagWalk::State &state, DocumentKind kind, qsizetype until)
        : m_line(line)
        , m_lineStart(lineStart)
        , m_state(state)
        , m_kind(kind)
        , m_until(until)
    {
    }

    void span(const Span &span)
    {
        const qsizetype start = m_lineStart + span.start;
        // Spans that start at or after the position are ignored, so the result reflects only the
        // text before it.
        if (start >= m_until)
            return;
        const QStringView text = m_line.sliced(span.start, span.length);
        switch (span.kind) {
        case TokenKind::ElementName: {
            TagWalk::Tag tag;
            tag.name = text.toString();
            // The name is taken to follow "<" or "</" directly, so start is one or two characters
            // back, at the '<'.
            tag.endTag = span.start > 0 && m_line[span.start - 1] == u'/';
            tag.start = start - (tag.endTag ? 2 : 1);
            // A new element name replaces any tag left unfinished.
            m_state.tag = std::move(tag);
            break;
        }
        case TokenKind::AttributeName:
            if (m_state.tag) {
                // Most pages have many attributes, few of them links: only
                // those names are copied.
                const bool link = text.compare(u"href", Qt::CaseInsensitive) == 0
                               || text.compare(u"src", Qt::CaseInsensitive) == 0;
                // A non-link attribute stores an empty name, which still marks that the attribute
                // has changed.
                m_state.tag->attribute = link ? text.toString() : QString();
                m_state.tag->inAttribute = true;
                m_state.tag->valueStart = -1;
            }
            break;
        case TokenKind::AttributeValue:
        case TokenKind::CharacterReference:
            // Only the first value or reference span after an attribute name sets valueStart.
            if (m_state.tag && m_state.tag->valueStart < 0 && m_state.tag->inAttribute)
                m_state.tag->valueStart = start;
            break;
        case TokenKind::TagDelimiter:
            // One delimiter span may hold several characters, such as "/>". Each '>' before until
            // finishes the current tag.
            for (qsizetype i = 0; i < text.size() && start + i < m_until; ++i) {
                if (text[i] != u'>' || !m_state.tag)
                    continue;
                // The slash must sit just before the '>' in the same span to count.
                const bool selfClosing = i > 0 && text[i - 1] == u'/';
                TagWalk::Tag tag = std::move(*m_state.tag);
                m_state.tag.reset();
                if (tag.endTag) {
                    endTag(m_state.open, tag.name, m_kind);
                } else {
                    const quint32 roles = rolesOf(tag.name);
                    startTag(m_state.open, Element{std::move(tag.name), tag.start, roles}, selfClosing, m_kind);
                }
            }
            break;
        default:
            break;
        }
    }

private:
    QStringView m_line;
    qsizetype m_lineStart;
    TagWalk::State &m_state;
    DocumentKind m_kind;
    qsizetype m_until;
};

// For any other kind, placeAt returns an empty Place.
bool hasTags(DocumentKind kind)
{
    return kind == DocumentKind::Html || kind == DocumentKind::Xml;
}

// States in which the highlighter is still inside a comment, doctype or CDATA that runs on.
bool commentLike(Html html)
{
    return html == Html::Comment || html == Html::BogusComment || html == Html::Doctype || html == Html::CData;
}

} // namespace

void TagWalk::setKind(codeview::DocumentKind kind)
{
    // Checkpoints hold state from the old kind's highlighting, so all of them are dropped.
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_checkpoints.clear();
}

void TagWalk::textChangedFrom(qsizetype position)
{
    // A checkpoint at position itself may stop being a line start (an LF
    // typed after a CR).
    const auto from = std::lower_bound(m_checkpoints.begin(), m_checkpoints.end(), position,
                                       [](const Checkpoint &c, qsizetype p) { return c.position < p; });
    m_checkpoints.erase(from, m_checkpoints.end());
}

TagWalk::Place TagWalk::placeAt(QStringView text, const TextSource &source, qsizetype position)
{
    // Counts the characters highlighted by this call only.
    m_lastRead = 0;
    if (!hasTags(m_kind))
        return {};
    // An out-of-range position is moved to the nearest end of the text.
    position = std::clamp<qsizetype>(position, 0, text.size());

    // From the last checkpoint at or before position.
    const auto after = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), position,
                                        [](qsizetype p, const Checkpoint &c) { return p < c.position; });
    Checkpoint at;
    if (after != m_checkpoints.begin())
        at = *(after - 1);
    else
        at.state.highlight = codeview::HighlightState::startOf(m_kind);

    const qsizetype lines = source.lineCount();
    for (;;) {
        const qsizetype lineStart = source.lineStart(at.line);
        const qsizetype length = source.lineLength(at.line);
        const QStringView line = text.sliced(lineStart, length);
        // Highlights at most kPiece characters past the offset, so a huge line is walked in steps.
        const qsizetype until = std::min(length, at.offset + kPiece);
        codeview::LineHighlight piece = codeview::highlightPart(line, at.offset, at.state.highlight, until);
        // A token longer than the piece makes no progress within the bound. The piece is then
        // redone to the line's end so the loop always advances.
        if (piece.stoppedAt <= at.offset && at.offset < length)
            piece = codeview::highlightPart(line, at.offset, at.state.highlight, length);
        m_lastRead += piece.stoppedAt - at.offset;

        const qsizetype pieceEnd = lineStart + piece.stoppedAt;
        const bool lineDone = piece.stoppedAt >= length;
        const bool lastLine = at.line + 1 >= lines;
        // After a finished line that is not the last, next is the start of the following line,
        // past its break. Otherwise next is the piece's end.
        const qsizetype next = lineDone && !lastLine ? source.lineStart(at.line + 1) : pieceEnd;
        Reader reader(line, lineStart, at.state, m_kind, position);
        for (const Span &span : piece.spans)
            reader.span(span);

        // Stops when the position falls in this piece, in the break after a finished line, or
        // anywhere on a finished last line.
        if (position <= pieceEnd || (lineDone && (lastLine || position < next))) {
            Place place;
            for (const Span &span : piece.spans) {
                const qsizetype start = lineStart + span.start;
                // A comment or doctype span counts only when the position lies strictly inside it.
                if ((span.kind == TokenKind::Comment || span.kind == TokenKind::Doctype) && start < position
                    && position < start + span.length)
                    place.inComment = true;
            }
            // At the piece's end, inside what runs on past it.
            if (position >= pieceEnd && commentLike(piece.state.html))
                place.inComment = true;
            // at is local, so its state is moved out rather than copied.
            place.open = std::move(at.state.open);
            place.tag = std::move(at.state.tag);
            return place;
        }
        // The highlight state at the piece's end starts the next piece.
        at.state.highlight = piece.state;
        if (lineDone) {
            ++at.line;
            at.offset = 0;
            at.position = next;
        } else {
            at.offset = piece.stoppedAt;
            at.position = pieceEnd;
        }
        // The newest checkpoint can lie beyond where this walk is. The difference is then negative
        // and nothing is added, so the list stays sorted by position.
        const qsizetype lastKept = m_checkpoints.empty() ? 0 : m_checkpoints.back().position;
        if (at.position - lastKept >= CheckpointEvery)
            m_checkpoints.push_back(at);
    }
}

} // namespace qf
