/*
 * Picks a document's kind from the suffix of its file name, ignoring case, and names each kind for
 * display. An empty path is Html; a name with no dot or an unknown suffix is PlainText.
 */
#include "codeview/documentkind.h"

#include <QStringView>

namespace qf::codeview {

DocumentKind documentKindFor(const QString &path)
{
    if (path.isEmpty())
        return DocumentKind::Html;
    // The suffix of the file name only: a dot in a folder name is no suffix.
    const qsizetype slash = path.lastIndexOf(u'/');
    // With no /, lastIndexOf gives -1 and the whole path is the name. Example: docs.v2/readme has
    // no dot and is plain text.
    const QStringView name = QStringView(path).mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return DocumentKind::PlainText;
    // Only the text after the last dot counts: page.tar.bat is Batch, and so is .bat alone.
    const QStringView suffix = name.mid(dot + 1);
    // Example: INDEX.HTM and a.Xhtml are both Html.
    for (const char16_t *html : {u"htm", u"html", u"xhtml", u"shtml"}) {
        if (suffix.compare(QStringView(html), Qt::CaseInsensitive) == 0)
            return DocumentKind::Html;
    }
    struct Suffix
    {
        const char16_t *suffix;
        DocumentKind kind;
    };
    for (const Suffix &other : {Suffix{u"bat", DocumentKind::Batch}, Suffix{u"cmd", DocumentKind::Batch},
                                Suffix{u"js", DocumentKind::JavaScript}, Suffix{u"mjs", DocumentKind::JavaScript},
                                Suffix{u"css", DocumentKind::Css}, Suffix{u"json", DocumentKind::Json},
                                Suffix{u"svg", DocumentKind::Xml}, Suffix{u"xml", DocumentKind::Xml}}) {
        if (suffix.compare(QStringView(other.suffix), Qt::CaseInsensitive) == 0)
            return other.kind;
    }
    return DocumentKind::PlainText;
}

QString documentKindName(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Html:
        return QStringLiteral("HTML");
    case DocumentKind::Batch:
        return QStringLiteral("Batch");
    case DocumentKind::JavaScript:
        return QStringLiteral("JavaScript");
    case DocumentKind::Css:
        return QStringLiteral("CSS");
    case DocumentKind::Json:
        return QStringLiteral("JSON");
    case DocumentKind::Xml:
        return QStringLiteral("XML");
    case DocumentKind::PlainText:
        // PlainText, and any value outside the cases, falls out of the switch to the last return.
        break;
    }
    return QStringLiteral("Plain text");
}

} // namespace qf::codeview
