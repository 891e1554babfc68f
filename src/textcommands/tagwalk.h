#pragma once

#include "codeview/documentkind.h"
#include "codeview/highlighter.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace qf {

class TextSource;

// What the tags of a page leave open at a place, read with the code view's
// own tokenizer (so comments, script and style content, and attribute values
// holding ">" are what the colours say they are) and the rules a browser
// builds its elements by: void elements take no end tag, <p>, <li>, <td> and
// the like are closed by what follows them, an end tag closes what it
// matches and what was left open inside it, and a stray one is dropped.
//
// The walk keeps its state at checkpoints every few tens of thousands of
// characters, so asking again near an earlier place reads only from the
// checkpoint before it; an edit drops only the checkpoints after it.
class TagWalk
{
public:
    struct Element
    {
        QString name; // as its start tag writes it
        qsizetype position = 0; // of its start tag's <
        quint32 roles = 0; // what a browser's rules make of its name
    };

    // The tag at the place, when the place is inside one.
    struct Tag
    {
        QString name; // as written
        bool endTag = false;
        qsizetype start = 0; // of its <
        // The last attribute's name before the place, as written, when it is
        // one a link is in (href, src); empty for others, which are not kept.
        QString attribute;
        bool inAttribute = false; // past an attribute's name
        qsizetype valueStart = -1; // where that attribute's value starts, quote included
    };

    struct Place
    {
        std::vector<Element> open; // outermost first
        std::optional<Tag> tag; // the place is inside this tag
        bool inComment = false; // inside a comment, a doctype or a CDATA section
    };

    // Only pages and markup have tags; for other kinds everything is empty.
    void setKind(codeview::DocumentKind kind);
    // The text changed from position on.
    void textChangedFrom(qsizetype position);

    // What is open at position of text (whose lines source tells), counting
    // only tags that end before it.
    Place placeAt(QStringView text, const TextSource &source, qsizetype position);

    // How many characters the last placeAt read, for tests and benchmarks.
    qsizetype lastRead() const { return m_lastRead; }
    qsizetype checkpoints() const { return qsizetype(m_checkpoints.size()); }

    // Characters between kept checkpoints.
    static constexpr qsizetype CheckpointEvery = 32 * 1024;

    struct State
    {
        codeview::HighlightState highlight;
        std::vector<Element> open;
        std::optional<Tag> tag;
    };

private:
    struct Checkpoint
    {
        qsizetype position = 0;
        qsizetype line = 0;
        qsizetype offset = 0; // in its line
        State state;
    };

    codeview::DocumentKind m_kind = codeview::DocumentKind::PlainText;
    std::vector<Checkpoint> m_checkpoints;
    qsizetype m_lastRead = 0;
};

} // namespace qf
