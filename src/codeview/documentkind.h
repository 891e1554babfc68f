#pragma once

#include <QString>

namespace qf::codeview {

// How a document is highlighted, decided by its file name alone.
// Scripts, style sheets and markup on their own are read as inside a page:
// JSON as JavaScript's values, SVG and XML as markup.
enum class DocumentKind { Html, Batch, PlainText, JavaScript, Css, Json, Xml };

// An empty path is a new document, which is written as a page.
DocumentKind documentKindFor(const QString &path);

// As the status line names it.
QString documentKindName(DocumentKind kind);

} // namespace qf::codeview
