#pragma once

#include <QString>

namespace qf::codeview {

// How a document is highlighted, decided by its file name alone.
enum class DocumentKind { Html, Batch, PlainText };

// An empty path is a new document, which is written as a page.
DocumentKind documentKindFor(const QString &path);

// As the status line names it.
QString documentKindName(DocumentKind kind);

} // namespace qf::codeview
