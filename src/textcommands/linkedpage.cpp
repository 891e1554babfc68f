/*
 * Works out which file a link in a page names, so the editor can offer to open it. linksFile picks
 * the attributes that count. cleaned turns a raw attribute value into what a browser would read.
 * resolve refuses scheme, root or host links, folders, control characters and plain-text kinds
 * other than .txt, then joins the rest to the page's folder. shownName labels the link using the
 * same cleaning.
 */
#include "textcommands/linkedpage.h"

#include "codeview/documentkind.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace qf::linkedpage {

namespace {

// The character references a link is likely to hold; others stay as written.
QString decodeReferences(QStringView value)
{
    // A single pass. An '&' starts a reference only when a ';' follows within 10 characters, so "a
    // & b" is copied unchanged.
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'&') {
            out.append(value[i]);
            continue;
        }
        const qsizetype semicolon = value.indexOf(u';', i);
        if (semicolon < 0 || semicolon - i > 10) {
            out.append(value[i]);
            continue;
        }
        // The name lies between '&' and ';'; for example, "&amp;" gives "amp".
        const QStringView name = value.sliced(i + 1, semicolon - i - 1);
        char32_t code = 0;
        if (name == u"amp")
            code = u'&';
        else if (name == u"quot")
            code = u'"';
        else if (name == u"apos")
            code = u'\'';
        else if (name == u"lt")
            code = u'<';
        else if (name == u"gt")
            code = u'>';
        else if (name.startsWith(u'#')) {
            bool ok = false;
            // Handles decimal forms such as "&#38;" and hex forms such as "&#x26;". Zero, values
            // past 0x10FFFF and surrogate halves leave code at 0, so the reference stays as
            // written.
            const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            const uint n = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            if (ok && n > 0 && n <= 0x10FFFF && !(n >= 0xD800 && n <= 0xDFFF))
                code = char32_t(n);
        }
        // An unknown name or a refused number copies only the '&', and the scan continues after
        // it.
        if (code == 0) {
            out.append(value[i]);
            continue;
        }
        out.append(QString::fromUcs4(&code, 1));
        // Moves to the ';', so the loop's ++i resumes just after the reference.
        i = semicolon;
    }
    return out;
}

// What a browser reads of the value before resolving it: references
// decoded, spaces around it dropped, tabs and line breaks in it ignored,
// and a backslash taken as a slash.
QString cleaned(QStringView value)
{
    QString link = decodeReferences(value).trimmed();
    // Runs after trimming, so "a\tb" becomes "ab". The backslash becomes a slash, so
    // "sub\page.html" names a file in a subfolder.
    link.remove(u'\t').remove(u'\n').remove(u'\r');
    link.replace(u'\\', u'/');
    return link;
}

QString withoutQueryAndFragment(QString link)
{
    // Cuts at whichever of '?' and '#' comes first: "page.html?q=1#x" gives "page.html", and
    // "#top" gives an empty link.
    const qsizetype end = link.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        link.truncate(end);
    return link;
}

} // namespace

bool linksFile(QStringView element, QStringView attribute)
{
    // href counts on every element except base.
    if (attribute.compare(u"href", Qt::CaseInsensitive) == 0)
        return element.compare(u"base", Qt::CaseInsensitive) != 0;
    if (attribute.compare(u"src", Qt::CaseInsensitive) == 0) {
        for (const char16_t *name : {u"script", u"iframe", u"frame"}) {
            if (element.compare(QStringView(name), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

QString shownName(QStringView value)
{
    // Uses the same cleaning and cutting as resolve but refuses nothing, so scheme and root links
    // get a label too.
    return QUrl::fromPercentEncoding(withoutQueryAndFragment(cleaned(value)).toUtf8());
}

QString resolve(QStringView value, const QString &pagePath)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    // A page that was never saved has no folder to resolve against.
    if (pagePath.isEmpty())
        return {};
    const QString link = cleaned(value);
    // The scheme pattern also matches a drive letter such as "c:". After the backslash change,
    // "//host/x" and "/x" both start with '/'.
    if (scheme.match(link).hasMatch() || link.startsWith(u'/'))
        return {};
    const QString relative = withoutQueryAndFragment(link);
    // Empty after the cut means the page itself; a trailing slash means a folder.
    if (relative.isEmpty() || relative.endsWith(u'/'))
        return {};
    // Decoding comes after the cut, so "%23" becomes a '#' inside the file name instead of
    // starting a fragment.
    const QString decoded = QUrl::fromPercentEncoding(relative.toUtf8());
    // A name holds no control characters; %00 and the like make no file.
    for (QChar c : decoded) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    }
    // cleanPath folds the joined path, so "sub/../x.html" becomes x.html in the page's folder.
    const QString path = QDir::cleanPath(QFileInfo(pagePath).absolutePath() + u'/' + decoded);
    const QString suffix = QFileInfo(path).suffix();
    // A name whose document kind is plain text is offered only when its suffix is txt, in any
    // letter case.
    if (codeview::documentKindFor(path) == codeview::DocumentKind::PlainText
        && suffix.compare(u"txt", Qt::CaseInsensitive) != 0)
        return {};
    return path;
}

} // namespace qf::linkedpage
