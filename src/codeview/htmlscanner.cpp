/*
 * Tokenizes HTML and XML much as a browser's tokenizer does: htmlStep runs one step in the mode
 * st.html holds. Text yields tags and character references, and a tag moves through InTag,
 * AfterAttributeName and BeforeAttributeValue until closeTag. Comments, doctypes, bogus comments
 * and CDATA run to their closer, over several lines if need be, since the mode stays in st. After
 * a raw element's start tag, rawText locates its end tag with findRawEnd and gives the content to
 * the script or style scanner or to escapableText. At that end tag it resets the state.
 */
#include "codeview/scanner.h"

namespace qf::codeview::scan {

namespace {

// Entry i is the lowercase name of Raw(i), with the empty entry for None, so the order must match
// the enum.
constexpr std::array<std::u16string_view, 10> kRawNames{
    u"", u"script", u"style", u"title", u"textarea", u"xmp", u"iframe", u"noembed", u"noframes", u"noscript"};

// The names a browser takes without their ; (the rest need it), sorted.
constexpr std::array<std::u16string_view, 106> kLegacyReferenceNames{
    u"AElig", u"AMP", u"Aacute", u"Acirc", u"Agrave", u"Aring", u"Atilde", u"Auml", u"COPY", u"Ccedil",
    u"ETH", u"Eacute", u"Ecirc", u"Egrave", u"Euml", u"GT", u"Iacute", u"Icirc", u"Igrave", u"Iuml", u"LT",
    u"Ntilde", u"Oacute", u"Ocirc", u"Ograve", u"Oslash", u"Otilde", u"Ouml", u"QUOT", u"REG", u"THORN",
    u"Uacute", u"Ucirc", u"Ugrave", u"Uuml", u"Yacute", u"aacute", u"acirc", u"acute", u"aelig", u"agrave",
    u"amp", u"aring", u"atilde", u"auml", u"brvbar", u"ccedil", u"cedil", u"cent", u"copy", u"curren", u"deg",
    u"divide", u"eacute", u"ecirc", u"egrave", u"eth", u"euml", u"frac12", u"frac14", u"frac34", u"gt",
    u"iacute", u"icirc", u"iexcl", u"igrave", u"iquest", u"iuml", u"laquo", u"lt", u"macr", u"micro",
    u"middot", u"nbsp", u"not", u"ntilde", u"oacute", u"ocirc", u"ograve", u"ordf", u"ordm", u"oslash",
    u"otilde", u"ouml", u"para", u"plusmn", u"pound", u"quot", u"raquo", u"reg", u"sect", u"shy", u"sup1",
    u"sup2", u"sup3", u"szlig", u"thorn", u"times", u"uacute", u"ucirc", u"ugrave", u"uml", u"uuml",
    u"yacute", u"yen", u"yuml"};
// The order is by code unit, uppercase first, as std::binary_search in legacyPrefix needs.
static_assert(sorted(kLegacyReferenceNames));

// The longest legacy name that name starts with: 0 when none.
qsizetype legacyPrefix(QStringView name)
{
    qsizetype best = 0;
    for (qsizetype len = 2; len <= std::min<qsizetype>(name.size(), 6); ++len) {
        // The QStringView's UTF-16 data is viewed as char16_t in place, to compare with the
        // table's views.
        const std::u16string_view prefix(reinterpret_cast<const char16_t *>(name.utf16()), size_t(len));
        if (std::binary_search(kLegacyReferenceNames.begin(), kLegacyReferenceNames.end(), prefix))
            best = len;
    }
    return best;
}

// name is lowerName in any case.
bool isName(QStringView name, std::u16string_view lowerName)
{
    // Only name's side is lowered, so lowerName must be all lowercase.
    if (name.size() != qsizetype(lowerName.size()))
        return false;
    for (size_t i = 0; i < lowerName.size(); ++i) {
        if (lower(name[qsizetype(i)].unicode()) != lowerName[i])
            return false;
    }
    return true;
}

bool isForeignRoot(QStringView name)
{
    return isName(name, u"svg") || isName(name, u"math");
}

Raw rawOf(QStringView name)
{
    // The loop starts at 1 to skip None's empty name; the index is the Raw value.
    for (size_t i = 1; i < kRawNames.size(); ++i) {
        if (isName(name, kRawNames[i]))
            return Raw(i);
    }
    return Raw::None;
}

} // namespace

// &name; &#123; &#x1F;, as a browser decodes them: a number's ; is
// optional; a name without its ; counts only for the few legacy names, and in
// an attribute's value not when a letter, digit or = follows (?a=1&copy=2).
// 0 when none.
qsizetype Scanner::characterReference(qsizetype i, qsizetype end, bool inAttribute) const
{
    // &# needs at least one digit of its base, so &#; and &#x; are no reference. Example: &#x1F;
    // is 6 characters long, and &#65 is 4.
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
        if (j < end && at(j) == u';')
            ++j;
        return j - i;
    }
    const qsizetype name = j;
    while (j < end && isAlnum(at(j)))
        ++j;
    if (j == name)
        return 0;
    // With a ; any run of letters and digits counts, whether or not it is a known name.
    if (j < end && at(j) == u';')
        return j + 1 - i;
    const qsizetype legacy = legacyPrefix(s.sliced(name, j - name));
    if (legacy == 0)
        return 0;
    if (inAttribute) {
        // Example: in a value, &copyx is no reference, but &copy. is.
        const char16_t after = name + legacy < end ? at(name + legacy) : u'\0';
        if (isAlnum(after) || after == u'=')
            return 0;
    }
    return 1 + legacy;
}

// One step in the mode st.html holds; the handlers move pos, the mode, or both.
void Scanner::htmlStep()
{
    switch (st.html) {
    case Html::Text:
        return htmlText();
    case Html::InTag:
        return inTag();
    case Html::AfterAttributeName:
        skipSpace(n);
        // At the line end the mode stays, so an = on the next line still gives this attribute its
        // value. Any other character is left for inTag.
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
    case Html::CData:
        return cdata();
    }
}

void Scanner::htmlText()
{
    while (pos < n && at(pos) != u'<' && at(pos) != u'&')
        ++pos;
    if (pos >= n)
        return;
    // len is 0 for an & that starts no reference; the step of at least 1 passes it as text.
    if (at(pos) == u'&') {
        const qsizetype len = characterReference(pos, n, false);
        mark(pos, pos + len, TokenKind::CharacterReference);
        pos += std::max<qsizetype>(len, 1);
        return;
    }
    tagOpen();
}

// Text up to ]]>, no references and no tags in it.
void Scanner::cdata()
{
    // Without ]]> the rest of the line stays in CDATA, and so does the next line's start; the
    // content gets no span.
    const qsizetype close = s.indexOf(u"]]>", pos);
    if (close < 0) {
        pos = n;
        return;
    }
    mark(close, close + 3, TokenKind::TagDelimiter);
    pos = close + 3;
    st.html = Html::Text;
}

void Scanner::tagOpen()
{
    // Decides what a < opens from the few characters after it; st.raw, st.endTag and st.foreign
    // keep what closeTag and CDATA need later.
    const char16_t next = at(pos + 1);
    if (isAsciiLetter(next)) {
        mark(pos, pos + 1, TokenKind::TagDelimiter);
        const qsizetype name = ++pos;
        skipTagName();
        mark(name, pos, TokenKind::ElementName);
        // XML has no elements of raw text.
        st.raw = st.kind == DocumentKind::Xml ? Raw::None : rawOf(s.sliced(name, pos - name));
        // Inside svg or math, <![CDATA[ opens a section until the element's end tag turns foreign
        // off.
        if (isForeignRoot(s.sliced(name, pos - name)))
            st.foreign = true;
        st.endTag = false;
        st.html = Html::InTag;
    } else if (next == u'/') {
        if (isAsciiLetter(at(pos + 2))) {
            mark(pos, pos + 2, TokenKind::TagDelimiter);
            const qsizetype name = pos += 2;
            skipTagName();
            mark(name, pos, TokenKind::ElementName);
            // In XML foreign stays on throughout, as startOf set it.
            if (isForeignRoot(s.sliced(name, pos - name)) && st.kind != DocumentKind::Xml)
                st.foreign = false;
            st.raw = Raw::None;
            st.endTag = true;
            st.html = Html::InTag;
        } else if (at(pos + 2) == u'>') {
            mark(pos, pos + 3, TokenKind::TagDelimiter); // </> is dropped by browsers
            pos += 3;
        } else {
            // A </ followed by neither a letter nor > runs as a bogus comment to the next >.
            mark(pos, pos + 2, TokenKind::Comment);
            pos += 2;
            st.html = Html::BogusComment;
        }
    } else if (next == u'!') {
        if (st.foreign && s.sliced(pos + 2).startsWith(u"[CDATA[")) {
            // <![CDATA[ is nine characters long and is marked as one delimiter.
            mark(pos, pos + 9, TokenKind::TagDelimiter);
            pos += 9;
            st.html = Html::CData;
        } else if (at(pos + 2) == u'-' && at(pos + 3) == u'-') {
            const qsizetype start = pos;
            pos += 4;
            // <!--> and <!---> are whole comments.
            if (at(pos) == u'>')
                pos += 1;
            else if (at(pos) == u'-' && at(pos + 1) == u'>')
                pos += 2;
            else
                st.html = Html::Comment;
            // A comment not closed at its opening stays in Comment mode, and comment() finishes
            // it.
            mark(start, pos, TokenKind::Comment);
        } else if (s.sliced(pos + 2).startsWith(u"doctype", Qt::CaseInsensitive)) {
            // <!doctype is nine characters long in any case; the rest up to > is the doctype's
            // body.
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
    // Any character but a space, / or > belongs to the name, = included.
    while (pos < n && !isSpace(at(pos)) && at(pos) != u'/' && at(pos) != u'>')
        ++pos;
}

void Scanner::closeTag()
{
    mark(pos, pos + 1, TokenKind::TagDelimiter);
    ++pos;
    // Only a raw element's start tag enters RawText; rawEnd -1 makes rawText search for the end
    // tag afresh.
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
    // AfterAttributeName decides whether an = and a value follow.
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
    // In <a href=> there is no value; InTag then closes the tag at the >.
    if (c == u'>') {
        st.html = Html::InTag;
        return;
    }
    // Unquoted: up to a space or the tag's end; a line break is a space.
    valueText(0);
    // valueText left pos on the space or >, and the tag goes on from there.
    st.html = Html::InTag;
}

void Scanner::quotedValue(char16_t quote)
{
    valueText(quote);
    // Without its closing quote on this line, the value goes on into the next one in the same
    // mode.
    if (pos < n) {
        mark(pos, pos + 1, TokenKind::AttributeValue);
        ++pos;
        st.html = Html::InTag;
    }
}

void Scanner::valueText(char16_t quote)
{
    // quote 0 means unquoted, ended by a space or >; a quoted value ends only at its quote.
    // References split the value into plain stretches.
    qsizetype start = pos;
    for (; pos < n; ++pos) {
        const char16_t c = s[pos].unicode();
        if (quote != 0 ? c == quote : (isSpace(c) || c == u'>'))
            break;
        if (c != u'&')
            continue;
        const qsizetype len = characterReference(pos, n, true);
        if (len > 0) {
            mark(start, pos, TokenKind::AttributeValue);
            mark(pos, pos + len, TokenKind::CharacterReference);
            // The step is len - 1 because the loop's ++pos takes the last character; start then
            // begins after the reference.
            pos += len - 1;
            start = pos + 1;
        }
    }
    mark(start, pos, TokenKind::AttributeValue);
}

// Ends at --> and at --!>, with any number of dashes before the >.
void Scanner::comment()
{
    const qsizetype start = pos;
    // Looks for --, takes any further dashes, and ends only at a > or !> right after them.
    // Example: x---> closes after the >.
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
    // Unclosed, the comment covers the rest of the line, and Comment mode carries on.
    mark(start, n, TokenKind::Comment);
    pos = n;
}

void Scanner::untilTagEnd(TokenKind kind)
{
    const qsizetype start = pos;
    while (pos < n && at(pos) != u'>')
        ++pos;
    // Without a >, the mode stays, so a doctype or bogus comment continues on the next line.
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
    // The text is lowered character by character against this lowercase name, so </SCRIPT>
    // matches.
    const std::u16string_view name = kRawNames[size_t(st.raw)];
    const qsizetype len = qsizetype(name.size());
    // The bound leaves room for </ and the name. Example: for script with n = 10, i can be at most
    // 2.
    for (qsizetype i = pos; i + 1 + len < n; ++i) {
        // Straight to the next "<": this runs over the rest of every piece
        // of a long script line, and the library's search for a character
        // is far faster than a loop (and than its search for a string).
        i = s.indexOf(u'<', i);
        if (i < 0 || i + 1 + len >= n)
            break;
        if (at(i + 1) != u'/')
            continue;
        qsizetype k = 0;
        while (k < len && lower(at(i + 2 + k)) == name[size_t(k)])
            ++k;
        if (k < len)
            continue;
        const qsizetype after = i + 2 + len;
        // after == n counts a name at the line end as ended, since the line break is a space.
        if (after == n || isSpace(at(after)) || at(after) == u'/' || at(after) == u'>')
            return i;
    }
    // The result is n when the line holds no end tag.
    return n;
}

void Scanner::rawText()
{
    // The cached rawEnd saves searching again on later steps of this line; it is renewed once pos
    // has passed it or it was set to -1.
    if (rawEnd < pos)
        rawEnd = findRawEnd();
    if (pos < rawEnd) {
        // The content scanners get rawEnd as their end.
        switch (st.raw) {
        case Raw::Script:
            return scriptRun(rawEnd);
        case Raw::Style:
            return styleRun(rawEnd);
        case Raw::Title:
        case Raw::Textarea:
            return escapableText(rawEnd);
        default:
            // The content of the other raw elements stays plain.
            pos = rawEnd;
            return;
        }
    }
    // At the end tag: whatever the content left open ends here.
    HighlightState fresh = HighlightState::startOf(st.kind);
    // pos stands at a found end tag here: with none, rawEnd is n and htmlRun stops first. The
    // reset drops any open string, comment or depth of the content and keeps only foreign.
    fresh.foreign = st.foreign;
    const Raw raw = st.raw;
    st = fresh;
    // The name is marked by its known length. InTag with endTag set lets closeTag return to Text
    // at the >.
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
    // In title and textarea only character references are coloured; an & that starts none is
    // passed as text.
    while (pos < end && at(pos) != u'&')
        ++pos;
    if (pos < end) {
        const qsizetype len = characterReference(pos, end, false);
        mark(pos, pos + len, TokenKind::CharacterReference);
        pos += std::max<qsizetype>(len, 1);
    }
}

void Scanner::htmlRun()
{
    // Each step starts before until, but it may run past it to finish its token.
    while (pos < n && pos < until)
        htmlStep();
}

} // namespace qf::codeview::scan
