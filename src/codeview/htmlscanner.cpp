#include "codeview/scanner.h"

namespace qf::codeview::scan {

namespace {

constexpr std::array<std::u16string_view, 10> kRawNames{
    u"", u"script", u"style", u"title", u"textarea", u"xmp", u"iframe", u"noembed", u"noframes", u"noscript"};

Raw rawOf(QStringView name)
{
    const Word w = lowered(name);
    for (size_t i = 1; i < kRawNames.size(); ++i) {
        if (w.view() == kRawNames[i])
            return Raw(i);
    }
    return Raw::None;
}

} // namespace

// &name; &#123; &#x1F; the ; optional as browsers take it. 0 when none.
qsizetype Scanner::characterReference(qsizetype i, qsizetype end) const
{
    qsizetype j = i + 1;
    if (j < end && at(j) == u'#') {
        ++j;
        const bool hex = j < end && (at(j) == u'x' || at(j) == u'X');
        if (hex)
            ++j;
        const qsizetype digits = j;
        while (j < end && (hex ? isHexDigit(at(j)) : isDigit(at(j))))
            ++j;
        if (j == digits)
            return 0;
    } else {
        const qsizetype name = j;
        while (j < end && isAlnum(at(j)))
            ++j;
        if (j == name)
            return 0;
    }
    if (j < end && at(j) == u';')
        ++j;
    return j - i;
}

void Scanner::htmlStep()
{
    switch (st.html) {
    case Html::Text:
        return htmlText();
    case Html::InTag:
        return inTag();
    case Html::AfterAttributeName:
        skipSpace(n);
        if (pos < n && at(pos) == u'=') {
            mark(pos, pos + 1, TokenKind::TagDelimiter);
            ++pos;
            st.html = Html::BeforeAttributeValue;
        } else if (pos < n) {
            st.html = Html::InTag;
        }
        return;
    case Html::BeforeAttributeValue:
        return beforeAttributeValue();
    case Html::DoubleQuotedValue:
        return quotedValue(u'"');
    case Html::SingleQuotedValue:
        return quotedValue(u'\'');
    case Html::Comment:
        return comment();
    case Html::Doctype:
        return untilTagEnd(TokenKind::Doctype);
    case Html::BogusComment:
        return untilTagEnd(TokenKind::Comment);
    case Html::RawText:
        return rawText();
    }
}

void Scanner::htmlText()
{
    while (pos < n && at(pos) != u'<' && at(pos) != u'&')
        ++pos;
    if (pos >= n)
        return;
    if (at(pos) == u'&') {
        const qsizetype len = characterReference(pos, n);
        mark(pos, pos + len, TokenKind::CharacterReference);
        pos += std::max<qsizetype>(len, 1);
        return;
    }
    tagOpen();
}

void Scanner::tagOpen()
{
    const char16_t next = at(pos + 1);
    if (isAsciiLetter(next)) {
        mark(pos, pos + 1, TokenKind::TagDelimiter);
        const qsizetype name = ++pos;
        skipTagName();
        mark(name, pos, TokenKind::ElementName);
        st.raw = rawOf(s.sliced(name, pos - name));
        st.endTag = false;
        st.html = Html::InTag;
    } else if (next == u'/') {
        if (isAsciiLetter(at(pos + 2))) {
            mark(pos, pos + 2, TokenKind::TagDelimiter);
            const qsizetype name = pos += 2;
            skipTagName();
            mark(name, pos, TokenKind::ElementName);
            st.raw = Raw::None;
            st.endTag = true;
            st.html = Html::InTag;
        } else if (at(pos + 2) == u'>') {
            mark(pos, pos + 3, TokenKind::TagDelimiter); // </> is dropped by browsers
            pos += 3;
        } else {
            mark(pos, pos + 2, TokenKind::Comment);
            pos += 2;
            st.html = Html::BogusComment;
        }
    } else if (next == u'!') {
        if (at(pos + 2) == u'-' && at(pos + 3) == u'-') {
            const qsizetype start = pos;
            pos += 4;
            // <!--> and <!---> are whole comments.
            if (at(pos) == u'>')
                pos += 1;
            else if (at(pos) == u'-' && at(pos + 1) == u'>')
                pos += 2;
            else
                st.html = Html::Comment;
            mark(start, pos, TokenKind::Comment);
        } else if (s.sliced(pos + 2).startsWith(u"doctype", Qt::CaseInsensitive)) {
            mark(pos, pos + 9, TokenKind::Doctype);
            pos += 9;
            st.html = Html::Doctype;
        } else {
            mark(pos, pos + 2, TokenKind::Comment);
            pos += 2;
            st.html = Html::BogusComment;
        }
    } else if (next == u'?') {
        mark(pos, pos + 2, TokenKind::Comment);
        pos += 2;
        st.html = Html::BogusComment;
    } else {
        ++pos; // a lone < is text
    }
}

void Scanner::skipTagName()
{
    while (pos < n && !isSpace(at(pos)) && at(pos) != u'/' && at(pos) != u'>')
        ++pos;
}

void Scanner::closeTag()
{
    mark(pos, pos + 1, TokenKind::TagDelimiter);
    ++pos;
    if (!st.endTag && st.raw != Raw::None) {
        st.html = Html::RawText;
        rawEnd = -1;
    } else {
        st.html = Html::Text;
        st.raw = Raw::None;
    }
    st.endTag = false;
}

void Scanner::inTag()
{
    skipSpace(n);
    if (pos >= n)
        return;
    const char16_t c = at(pos);
    if (c == u'>')
        return closeTag();
    if (c == u'/') {
        mark(pos, pos + 1, TokenKind::TagDelimiter);
        ++pos;
        return;
    }
    // An = first is part of the name, as browsers read it.
    const qsizetype name = pos++;
    while (pos < n && !isSpace(at(pos)) && at(pos) != u'/' && at(pos) != u'>' && at(pos) != u'=')
        ++pos;
    mark(name, pos, TokenKind::AttributeName);
    st.html = Html::AfterAttributeName;
}

void Scanner::beforeAttributeValue()
{
    skipSpace(n);
    if (pos >= n)
        return;
    const char16_t c = at(pos);
    if (c == u'"' || c == u'\'') {
        mark(pos, pos + 1, TokenKind::AttributeValue);
        ++pos;
        st.html = c == u'"' ? Html::DoubleQuotedValue : Html::SingleQuotedValue;
        return;
    }
    if (c == u'>') {
        st.html = Html::InTag;
        return;
    }
    // Unquoted: up to a space or the tag's end; a line break is a space.
    while (pos < n && !isSpace(at(pos)) && at(pos) != u'>')
        valueCharacter();
    st.html = Html::InTag;
}

void Scanner::quotedValue(char16_t quote)
{
    while (pos < n && at(pos) != quote)
        valueCharacter();
    if (pos < n) {
        mark(pos, pos + 1, TokenKind::AttributeValue);
        ++pos;
        st.html = Html::InTag;
    }
}

void Scanner::valueCharacter()
{
    const qsizetype len = at(pos) == u'&' ? characterReference(pos, n) : 0;
    if (len > 0) {
        mark(pos, pos + len, TokenKind::CharacterReference);
        pos += len;
    } else {
        mark(pos, pos + 1, TokenKind::AttributeValue);
        ++pos;
    }
}

// Ends at --> and at --!>, with any number of dashes before the >.
void Scanner::comment()
{
    const qsizetype start = pos;
    qsizetype i = pos;
    while (i < n) {
        if (at(i) != u'-' || at(i + 1) != u'-') {
            ++i;
            continue;
        }
        i += 2;
        while (at(i) == u'-')
            ++i;
        if (at(i) == u'>') {
            mark(start, i + 1, TokenKind::Comment);
            pos = i + 1;
            st.html = Html::Text;
            return;
        }
        if (at(i) == u'!' && at(i + 1) == u'>') {
            mark(start, i + 2, TokenKind::Comment);
            pos = i + 2;
            st.html = Html::Text;
            return;
        }
    }
    mark(start, n, TokenKind::Comment);
    pos = n;
}

void Scanner::untilTagEnd(TokenKind kind)
{
    const qsizetype start = pos;
    while (pos < n && at(pos) != u'>')
        ++pos;
    if (pos < n) {
        ++pos;
        st.html = Html::Text;
    }
    mark(start, pos, kind);
}

// The first end tag of the raw element from pos on: </name followed by a
// space, / or >, or by the line break. Nothing inside the content (a
// string, a comment) hides it.
qsizetype Scanner::findRawEnd() const
{
    const std::u16string_view name = kRawNames[size_t(st.raw)];
    const qsizetype len = qsizetype(name.size());
    for (qsizetype i = pos; i + 1 + len < n; ++i) {
        // Straight to the next "</": this runs over the rest of every
        // piece of a long script line, and the library's search is far
        // faster than a loop.
        i = s.indexOf(u"</", i);
        if (i < 0 || i + 1 + len >= n)
            break;
        qsizetype k = 0;
        while (k < len && lower(at(i + 2 + k)) == name[size_t(k)])
            ++k;
        if (k < len)
            continue;
        const qsizetype after = i + 2 + len;
        if (after == n || isSpace(at(after)) || at(after) == u'/' || at(after) == u'>')
            return i;
    }
    return n;
}

void Scanner::rawText()
{
    if (rawEnd < pos)
        rawEnd = findRawEnd();
    if (pos < rawEnd) {
        switch (st.raw) {
        case Raw::Script:
            return scriptStep(rawEnd);
        case Raw::Style:
            return styleStep(rawEnd);
        case Raw::Title:
        case Raw::Textarea:
            return escapableText(rawEnd);
        default:
            pos = rawEnd;
            return;
        }
    }
    // At the end tag: whatever the content left open ends here.
    const HighlightState fresh = HighlightState::startOf(st.kind);
    const Raw raw = st.raw;
    st = fresh;
    mark(pos, pos + 2, TokenKind::TagDelimiter);
    const qsizetype name = pos + 2;
    pos = name + qsizetype(kRawNames[size_t(raw)].size());
    mark(name, pos, TokenKind::ElementName);
    st.html = Html::InTag;
    st.endTag = true;
    rawEnd = -1;
}

void Scanner::escapableText(qsizetype end)
{
    while (pos < end && at(pos) != u'&')
        ++pos;
    if (pos < end) {
        const qsizetype len = characterReference(pos, end);
        mark(pos, pos + len, TokenKind::CharacterReference);
        pos += std::max<qsizetype>(len, 1);
    }
}

} // namespace qf::codeview::scan
