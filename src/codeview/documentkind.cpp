#include "codeview/documentkind.h"

#include <QStringView>

namespace qf::codeview {

DocumentKind documentKindFor(const QString &path)
{
    if (path.isEmpty())
        return DocumentKind::Html;
    // The suffix of the file name only: a dot in a folder name is no suffix.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = QStringView(path).mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return DocumentKind::PlainText;
    const QStringView suffix = name.mid(dot + 1);
    for (const char16_t *html : {u"htm", u"html", u"xhtml", u"shtml"}) {
        if (suffix.compare(QStringView(html), Qt::CaseInsensitive) == 0)
            return DocumentKind::Html;
    }
    for (const char16_t *batch : {u"bat", u"cmd"}) {
        if (suffix.compare(QStringView(batch), Qt::CaseInsensitive) == 0)
            return DocumentKind::Batch;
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
    case DocumentKind::PlainText:
        break;
    }
    return QStringLiteral("Plain text");
}

} // namespace qf::codeview
