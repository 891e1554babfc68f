#include "pageprobe.h"
#include "platform/browseraddress.h"
#include "platform/webbrowser.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qf;

namespace {

bool engineInProcess()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray page(const char *title, const char *body = "")
{
    return QByteArray("<html><head><title>") + title + "</title></head><body>" + body + "</body></html>\r\n";
}

// What the engine will be asked to load, decoded for reading.
QString decodedPage(const QUrl &address)
{
    const QString text = address.toString(QUrl::FullyEncoded);
    return QUrl::fromPercentEncoding(text.mid(text.indexOf(QLatin1Char(',')) + 1).toLatin1());
}

} // namespace

class TestWebBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void engineStartsWithFirstControl();

    void addressReading_data();
    void addressReading();
    void unusableTextGetsAnEscapedMessage();

    void showsLocalPageWithoutWaiting();
    void refreshReloadsCurrentPage();
    void failedLoadsShowErrorPages_data();
    void failedLoadsShowErrorPages();
    void pageOpensWindowOfItsOwn();
    void doubleClickStaysInControl();
    void missingModuleSaysSoInPlace();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<WebBrowserFactory> m_factory;
    std::unique_ptr<QWidget> m_window;
    BrowserControl *m_browser = nullptr;

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
};

void TestWebBrowser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 480);
}

void TestWebBrowser::engineStartsWithFirstControl()
{
    QVERIFY2(!engineInProcess(), "the engine was in the process before any browser control");
    m_factory = std::make_unique<WebBrowserFactory>();
    QVERIFY(!engineInProcess());
    QVERIFY(!QOpenGLContext::globalShareContext());

    m_browser = m_factory->create(m_window.get());
    QVERIFY(m_browser);
    QVERIFY(engineInProcess());
    QCOMPARE(m_factory->moduleError(), QString());
    QVERIFY(QOpenGLContext::globalShareContext());
    QVERIFY(m_browser->findChild<QWidget *>(QStringLiteral("webView")));

    m_browser->resize(m_window->size());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestWebBrowser::addressReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("address");

    QVERIFY(writeFile(path("page.html"), page("page")));
    QVERIFY(writeFile(path("my page.htm"), page("spaced")));
    QVERIFY(writeFile(path("trailing "), page("trailing")));
    const QUrl pageUrl = QUrl::fromLocalFile(path("page.html"));

    QTest::newRow("nominal: existing absolute path") << path("page.html") << pageUrl;
    QTest::newRow("nominal: path with a space") << path("my page.htm")
                                                << QUrl::fromLocalFile(path("my page.htm"));
    QTest::newRow("nominal: web address") << QStringLiteral("https://example.org/a/b.html?x=1")
                                          << QUrl(QStringLiteral("https://example.org/a/b.html?x=1"));
    QTest::newRow("nominal: web address without scheme") << QStringLiteral("www.example.org")
                                                         << QUrl(QStringLiteral("http://www.example.org"));
    QTest::newRow("nominal: file address") << pageUrl.toString() << pageUrl;
    QTest::newRow("edge: spaces around an existing path")
        << QStringLiteral("  ") + path("page.html") + QStringLiteral(" \t") << pageUrl;
    QTest::newRow("edge: file whose name ends in a space is taken as typed")
        << path("trailing ") << QUrl::fromLocalFile(path("trailing "));
    QTest::newRow("edge: missing absolute path stays a file") << path("gone.html")
                                                               << QUrl::fromLocalFile(path("gone.html"));
    QTest::newRow("edge: relative name is a web address") << QStringLiteral("page.html")
                                                          << QUrl(QStringLiteral("http://page.html"));
    QTest::newRow("edge: empty is a blank page") << QString() << QUrl(QStringLiteral("about:blank"));
    QTest::newRow("edge: blanks are a blank page") << QStringLiteral(" \t ")
                                                   << QUrl(QStringLiteral("about:blank"));
}

void TestWebBrowser::addressReading()
{
    QFETCH(QString, text);
    QFETCH(QUrl, address);
    QCOMPARE(browserAddress(text), address);
}

void TestWebBrowser::unusableTextGetsAnEscapedMessage()
{
    for (const QString &text : {QStringLiteral("New Web_Page"), QStringLiteral("\"/tmp/quoted.html\""),
                                QStringLiteral("<script>alert(1)</script> & more")}) {
        const QUrl address = browserAddress(text);
        QCOMPARE(address.scheme(), QStringLiteral("data"));
        const QString html = decodedPage(address);
        QVERIFY2(html.contains(text.toHtmlEscaped()), qPrintable(html));
        QVERIFY(!html.contains(QLatin1String("<script>")));
    }
}

void TestWebBrowser::showsLocalPageWithoutWaiting()
{
    QVERIFY(writeFile(path("first.html"), page("First page", "<p>one</p>")));
    test::PageProbe probe(m_browser);
    QVERIFY(probe.isValid());

    m_browser->Navigate(path("first.html"));
    // Loading goes on after the call has returned.
    QCOMPARE(probe.loadsFinished(), 0);
    QVERIFY(probe.waitForLoads(1));
    QVERIFY(probe.lastLoadSucceeded());
    QCOMPARE(probe.url(), QUrl::fromLocalFile(path("first.html")));
    QVERIFY2(probe.waitForTitle(QStringLiteral("First page")), qPrintable(probe.title()));

    QVERIFY(writeFile(path("second page.html"), page("Second page")));
    m_browser->Navigate2(path("second page.html"));
    QVERIFY(probe.waitForLoads(2));
    QVERIFY2(probe.waitForTitle(QStringLiteral("Second page")), qPrintable(probe.title()));

    m_browser->Navigate(QString());
    QVERIFY(probe.waitForLoads(3));
    QCOMPARE(probe.url(), QUrl(QStringLiteral("about:blank")));
}

void TestWebBrowser::refreshReloadsCurrentPage()
{
    QVERIFY(writeFile(path("refresh.html"), page("Before")));
    test::PageProbe probe(m_browser);
    m_browser->Navigate(path("refresh.html"));
    QVERIFY(probe.waitForLoads(1));
    QVERIFY2(probe.waitForTitle(QStringLiteral("Before")), qPrintable(probe.title()));

    QVERIFY(writeFile(path("refresh.html"), page("After")));
    m_browser->Refresh();
    QVERIFY(probe.waitForLoads(2));
    QVERIFY2(probe.waitForTitle(QStringLiteral("After")), qPrintable(probe.title()));
    QCOMPARE(probe.url(), QUrl::fromLocalFile(path("refresh.html")));

    // A page that failed comes back once it can be loaded.
    m_browser->Navigate(path("later.html"));
    QVERIFY(probe.waitForLoads(3));
    QVERIFY(!probe.lastLoadSucceeded());
    QVERIFY(writeFile(path("later.html"), page("Later")));
    m_browser->Refresh();
    QVERIFY(probe.waitForLoads(4));
    QVERIFY(probe.lastLoadSucceeded());
    QVERIFY2(probe.waitForTitle(QStringLiteral("Later")), qPrintable(probe.title()));
}

void TestWebBrowser::failedLoadsShowErrorPages_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("robustness: missing file") << path("missing.html");
    QTest::newRow("robustness: nobody listening") << QStringLiteral("http://127.0.0.1:9/");
    QTest::newRow("robustness: not an address") << QStringLiteral("New Web_Page");
}

void TestWebBrowser::failedLoadsShowErrorPages()
{
    QFETCH(QString, text);
    test::PageProbe probe(m_browser);
    m_browser->Navigate(text);
    QVERIFY(probe.waitForLoads(1));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY2(window == m_window.get() || !window->isVisible(), qPrintable(window->objectName()));

    // The control goes on working.
    QVERIFY(writeFile(path("after.html"), page("After failure")));
    m_browser->Navigate(path("after.html"));
    QVERIFY(probe.waitForLoads(2));
    QVERIFY2(probe.waitForTitle(QStringLiteral("After failure")), qPrintable(probe.title()));
}

void TestWebBrowser::pageOpensWindowOfItsOwn()
{
    QVERIFY(writeFile(path("opened.html"), page("Opened")));
    QVERIFY(writeFile(path("opener.html"),
                      page("Opener", "<script>window.open('opened.html', '_blank');</script>")));
    test::PageProbe probe(m_browser);
    m_browser->Navigate(path("opener.html"));
    QVERIFY(probe.waitForLoads(1));

    QWidget *opened = nullptr;
    QTRY_VERIFY((opened = [this]() -> QWidget * {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window != m_window.get() && window->isVisible() && window->inherits("QWebEngineView"))
                return window;
        }
        return nullptr;
    }()));
    QTRY_COMPARE(opened->property("url").toUrl(), QUrl::fromLocalFile(path("opened.html")));
    opened->close();
}

void TestWebBrowser::doubleClickStaysInControl()
{
    class Watcher : public QWidget
    {
    public:
        int doubleClicks = 0;
    protected:
        void mouseDoubleClickEvent(QMouseEvent *) override { ++doubleClicks; }
    };
    Watcher outer;
    outer.resize(300, 200);
    BrowserControl *browser = m_factory->create(&outer);
    browser->setGeometry(50, 50, 200, 100);
    outer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&outer));

    QTest::mouseDClick(browser, Qt::LeftButton, {}, QPoint(100, 50));
    QCOMPARE(outer.doubleClicks, 0);
    QTest::mouseDClick(&outer, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(outer.doubleClicks, 1);
}

void TestWebBrowser::missingModuleSaysSoInPlace()
{
    const QString nowhere = path("no-such-module.so");
    WebBrowserFactory factory({nowhere});
    QWidget window;
    BrowserControl *browser = factory.create(&window);
    QVERIFY(browser);
    QVERIFY(factory.moduleError().contains(nowhere));
    auto *message = browser->findChild<QLabel *>(QStringLiteral("browserError"));
    QVERIFY(message);
    QVERIFY(message->text().contains(nowhere));
    browser->Navigate(path("page.html"));
    browser->Navigate2(QString());
    browser->Refresh();

    // A file that is not a module is reported the same way.
    QVERIFY(writeFile(path("broken.so"), "not a library"));
    WebBrowserFactory broken({path("broken.so")});
    QVERIFY(broken.create(&window)->findChild<QLabel *>(QStringLiteral("browserError")));
    QVERIFY(broken.moduleError().contains(path("broken.so")));
}

QTEST_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"
