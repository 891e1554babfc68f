/*
 * Checks how a document's kind is chosen from its path and what display name each kind gets.
 * kindFor_data builds a table of path and expected DocumentKind rows, and QtTest runs kindFor once
 * per row to compare documentKindFor's answer. The rows show the rules. Only the last suffix of
 * the file name counts, and it is matched whole and regardless of case. An empty path gives Html,
 * and a missing or unknown suffix gives PlainText. names pins the exact string documentKindName
 * returns for each of the seven kinds.
 */
#include "codeview/documentkind.h"

#include <QTest>

using namespace qf::codeview;

class TestDocumentKind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fills the table that kindFor consumes: QtTest pairs a slot with its "_data" slot and runs
    // the test once per row added here.
    void kindFor_data();
    void kindFor();
    void names();
};

void TestDocumentKind::kindFor_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<DocumentKind>("kind");

    // A null QString stands for a document with no path yet; it is expected to open as Html, not
    // as PlainText.
    QTest::newRow("nominal: new document") << QString() << DocumentKind::Html;
    QTest::newRow("nominal: .htm") << QStringLiteral("/home/a/page.htm") << DocumentKind::Html;
    QTest::newRow("nominal: .html") << QStringLiteral("/home/a/page.html") << DocumentKind::Html;
    QTest::newRow("nominal: .xhtml") << QStringLiteral("/home/a/page.xhtml") << DocumentKind::Html;
    QTest::newRow("nominal: .shtml") << QStringLiteral("/home/a/page.shtml") << DocumentKind::Html;
    QTest::newRow("nominal: .bat") << QStringLiteral("/home/a/run.bat") << DocumentKind::Batch;
    QTest::newRow("nominal: .cmd") << QStringLiteral("/home/a/run.cmd") << DocumentKind::Batch;
    QTest::newRow("nominal: .txt") << QStringLiteral("/home/a/notes.txt") << DocumentKind::PlainText;
    // Case rows: the suffix matches whatever its letter case, so "x.ShTmL" and "AUTOEXEC.BAT" are
    // recognised like their lower-case forms.
    QTest::newRow("case: .HTM") << QStringLiteral("/home/a/PAGE.HTM") << DocumentKind::Html;
    QTest::newRow("case: .Html") << QStringLiteral("/home/a/page.Html") << DocumentKind::Html;
    QTest::newRow("case: .XHTML") << QStringLiteral("x.XHTML") << DocumentKind::Html;
    QTest::newRow("case: .ShTmL") << QStringLiteral("x.ShTmL") << DocumentKind::Html;
    QTest::newRow("case: .BAT") << QStringLiteral("AUTOEXEC.BAT") << DocumentKind::Batch;
    QTest::newRow("case: .Cmd") << QStringLiteral("x.Cmd") << DocumentKind::Batch;
    QTest::newRow("nominal: .js") << QStringLiteral("/home/a/app.js") << DocumentKind::JavaScript;
    QTest::newRow("nominal: .mjs") << QStringLiteral("/home/a/app.mjs") << DocumentKind::JavaScript;
    QTest::newRow("nominal: .css") << QStringLiteral("/home/a/site.css") << DocumentKind::Css;
    QTest::newRow("nominal: .json") << QStringLiteral("/home/a/data.json") << DocumentKind::Json;
    QTest::newRow("nominal: .svg") << QStringLiteral("/home/a/logo.svg") << DocumentKind::Xml;
    QTest::newRow("nominal: .xml") << QStringLiteral("/home/a/feed.xml") << DocumentKind::Xml;
    QTest::newRow("case: .JS and .Css") << QStringLiteral("A.JS") << DocumentKind::JavaScript;
    QTest::newRow("case: .Css") << QStringLiteral("a.Css") << DocumentKind::Css;
    // Near misses show the suffix is compared whole, not as a prefix: ".jsx" and ".json5" start
    // with known suffixes yet stay PlainText.
    QTest::newRow("edge: .jsx is no script") << QStringLiteral("a.jsx") << DocumentKind::PlainText;
    QTest::newRow("edge: .json5 is no JSON") << QStringLiteral("a.json5") << DocumentKind::PlainText;
    // Only the last suffix counts, so "jquery.min.js" is JavaScript even though "min" comes before
    // it.
    QTest::newRow("edge: min.js") << QStringLiteral("jquery.min.js") << DocumentKind::JavaScript;
    QTest::newRow("edge: no suffix") << QStringLiteral("/home/a/Makefile") << DocumentKind::PlainText;
    // The suffix comes from the last path component only: "/home/a.html/page" ends in "page",
    // which has none, so the ".html" folder is ignored.
    QTest::newRow("edge: dot in the folder only") << QStringLiteral("/home/a.html/page") << DocumentKind::PlainText;
    // "page.html.bak" has the unknown suffix "bak" and is PlainText, while "page.html.bat" ends in
    // "bat" and is Batch; an earlier ".html" never wins.
    QTest::newRow("edge: last suffix counts") << QStringLiteral("page.html.bak") << DocumentKind::PlainText;
    QTest::newRow("edge: html before bat") << QStringLiteral("page.html.bat") << DocumentKind::Batch;
    // A file name made only of the suffix, such as ".html", still counts as Html.
    QTest::newRow("edge: suffix alone") << QStringLiteral("/home/a/.html") << DocumentKind::Html;
    // A trailing dot leaves an empty last suffix, which matches nothing, so the result is
    // PlainText.
    QTest::newRow("edge: trailing dot") << QStringLiteral("page.html.") << DocumentKind::PlainText;
    QTest::newRow("edge: longer suffix") << QStringLiteral("page.htmlx") << DocumentKind::PlainText;
    QTest::newRow("edge: shorter suffix") << QStringLiteral("page.ht") << DocumentKind::PlainText;
    QTest::newRow("edge: .hta is no page") << QStringLiteral("page.hta") << DocumentKind::PlainText;
    QTest::newRow("edge: .batch is no batch") << QStringLiteral("run.batch") << DocumentKind::PlainText;
    QTest::newRow("edge: relative name") << QStringLiteral("index.html") << DocumentKind::Html;
}

void TestDocumentKind::kindFor()
{
    // QFETCH reads the current row's columns by the names given in kindFor_data.
    QFETCH(QString, path);
    QFETCH(DocumentKind, kind);
    QCOMPARE(documentKindFor(path), kind);
}

// These exact strings are what callers display; changing a name in documentKindName makes this
// test fail.
void TestDocumentKind::names()
{
    QCOMPARE(documentKindName(DocumentKind::Html), QStringLiteral("HTML"));
    QCOMPARE(documentKindName(DocumentKind::Batch), QStringLiteral("Batch"));
    QCOMPARE(documentKindName(DocumentKind::PlainText), QStringLiteral("Plain text"));
    QCOMPARE(documentKindName(DocumentKind::JavaScript), QStringLiteral("JavaScript"));
    QCOMPARE(documentKindName(DocumentKind::Css), QStringLiteral("CSS"));
    QCOMPARE(documentKindName(DocumentKind::Json), QStringLiteral("JSON"));
    QCOMPARE(documentKindName(DocumentKind::Xml), QStringLiteral("XML"));
}

QTEST_GUILESS_MAIN(TestDocumentKind)
#include "tst_documentkind.moc"
