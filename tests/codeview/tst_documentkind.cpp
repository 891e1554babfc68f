#include "codeview/documentkind.h"

#include <QTest>

using namespace qf::codeview;

class TestDocumentKind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindFor_data();
    void kindFor();
    void names();
};

void TestDocumentKind::kindFor_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<DocumentKind>("kind");

    QTest::newRow("nominal: new document") << QString() << DocumentKind::Html;
    QTest::newRow("nominal: .htm") << QStringLiteral("/home/a/page.htm") << DocumentKind::Html;
    QTest::newRow("nominal: .html") << QStringLiteral("/home/a/page.html") << DocumentKind::Html;
    QTest::newRow("nominal: .xhtml") << QStringLiteral("/home/a/page.xhtml") << DocumentKind::Html;
    QTest::newRow("nominal: .shtml") << QStringLiteral("/home/a/page.shtml") << DocumentKind::Html;
    QTest::newRow("nominal: .bat") << QStringLiteral("/home/a/run.bat") << DocumentKind::Batch;
    QTest::newRow("nominal: .cmd") << QStringLiteral("/home/a/run.cmd") << DocumentKind::Batch;
    QTest::newRow("nominal: .txt") << QStringLiteral("/home/a/notes.txt") << DocumentKind::PlainText;
    QTest::newRow("case: .HTM") << QStringLiteral("/home/a/PAGE.HTM") << DocumentKind::Html;
    QTest::newRow("case: .Html") << QStringLiteral("/home/a/page.Html") << DocumentKind::Html;
    QTest::newRow("case: .XHTML") << QStringLiteral("x.XHTML") << DocumentKind::Html;
    QTest::newRow("case: .ShTmL") << QStringLiteral("x.ShTmL") << DocumentKind::Html;
    QTest::newRow("case: .BAT") << QStringLiteral("AUTOEXEC.BAT") << DocumentKind::Batch;
    QTest::newRow("case: .Cmd") << QStringLiteral("x.Cmd") << DocumentKind::Batch;
    QTest::newRow("edge: no suffix") << QStringLiteral("/home/a/Makefile") << DocumentKind::PlainText;
    QTest::newRow("edge: dot in the folder only") << QStringLiteral("/home/a.html/page") << DocumentKind::PlainText;
    QTest::newRow("edge: last suffix counts") << QStringLiteral("page.html.bak") << DocumentKind::PlainText;
    QTest::newRow("edge: html before bat") << QStringLiteral("page.html.bat") << DocumentKind::Batch;
    QTest::newRow("edge: suffix alone") << QStringLiteral("/home/a/.html") << DocumentKind::Html;
    QTest::newRow("edge: trailing dot") << QStringLiteral("page.html.") << DocumentKind::PlainText;
    QTest::newRow("edge: longer suffix") << QStringLiteral("page.htmlx") << DocumentKind::PlainText;
    QTest::newRow("edge: shorter suffix") << QStringLiteral("page.ht") << DocumentKind::PlainText;
    QTest::newRow("edge: .hta is no page") << QStringLiteral("page.hta") << DocumentKind::PlainText;
    QTest::newRow("edge: .batch is no batch") << QStringLiteral("run.batch") << DocumentKind::PlainText;
    QTest::newRow("edge: relative name") << QStringLiteral("index.html") << DocumentKind::Html;
}

void TestDocumentKind::kindFor()
{
    QFETCH(QString, path);
    QFETCH(DocumentKind, kind);
    QCOMPARE(documentKindFor(path), kind);
}

void TestDocumentKind::names()
{
    QCOMPARE(documentKindName(DocumentKind::Html), QStringLiteral("HTML"));
    QCOMPARE(documentKindName(DocumentKind::Batch), QStringLiteral("Batch"));
    QCOMPARE(documentKindName(DocumentKind::PlainText), QStringLiteral("Plain text"));
}

QTEST_GUILESS_MAIN(TestDocumentKind)
#include "tst_documentkind.moc"
