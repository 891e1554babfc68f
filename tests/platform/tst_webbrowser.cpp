/*
 * Tests the embedded web browser control and its helpers with Qt Test, in one process with one
 * long-lived window. browserAddress is checked on its own against tables of typed text. The other
 * tests load pages written to a temporary folder into a single BrowserControl. They watch the
 * results through PageProbe, which waits for loads and titles, and through PageBoxAnswerer, which
 * answers the page's alert, confirm and prompt boxes. Pages report what they managed to do by
 * setting document.title. engineStartsWithFirstControl creates the factory and control every later
 * slot uses, so it is declared first.
 */
#include "pageboxes.h"
#include "pageprobe.h"
#include "platform/browseraddress.h"
#include "platform/titlewidth.h"
#include "platform/webbrowser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

#include <unistd.h>

using namespace qf;

namespace {

// True once the web engine's core library is mapped into this process, found by name in the Linux
// /proc/self/maps listing; a listing that cannot be opened gives false.
bool engineInProcess()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// Succeeds only if the file opens for writing, which replaces any old content, and every byte is
// written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Builds a minimal page whose title the tests wait for; title and body are inserted as they are,
// with no escaping.
QByteArray page(const char *title, const char *body = "")
{
    return QByteArray("<html><head><title>") + title + "</title></head><body>" + body + "</body></html>\r\n";
}

// What the engine will be asked to load, decoded for reading.
QString decodedPage(const QUrl &address)
{
    // The content of a data address follows its first comma, so the fully encoded text is cut
    // there and percent-decoded. With no comma, indexOf gives -1 and the whole text is decoded.
    const QString text = address.toString(QUrl::FullyEncoded);
    return QUrl::fromPercentEncoding(text.mid(text.indexOf(QLatin1Char(',')) + 1).toLatin1());
}

} // namespace

// The slots run in declaration order and share one browser: initTestCase makes the window, the
// second slot creates the factory and the control, and each later slot navigates that control
// anew.
class TestWebBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void engineStartsWithFirstControl();

    void addressReading_data();
    void addressReading();
    void unusableTextGetsAnEscapedMessage();
    void typedPaths_data();
    void typedPaths();

    void showsLocalPageWithoutWaiting();
    void refreshReloadsCurrentPage();
    void failedLoadsShowErrorPages_data();
    void failedLoadsShowErrorPages();
    void pageOpensWindowOfItsOwn();
    void scriptsReadNoOtherLocalFile_data();
    void scriptsReadNoOtherLocalFile();
    void ownFolderResourcesLoad_data();
    void ownFolderResourcesLoad();
    void windowsOpenOnlyOnClick_data();
    void windowsOpenOnlyOnClick();
    void pageBoxes_data();
    void pageBoxes();
    void boxHoldsItsWindowOnly();
    void pagesThatKeepWorkingAreStopped_data();
    void pagesThatKeepWorkingAreStopped();
    void doubleClickStaysInControl();
    void missingModuleSaysSoInPlace();
    void rootSaysHowToRunIt();

private:
    // Holds every file the pages are made of, and is removed together with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<WebBrowserFactory> m_factory;
    std::unique_ptr<QWidget> m_window;
    // Created for m_window in engineStartsWithFirstControl; null before that.
    BrowserControl *m_browser = nullptr;

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    // Windows that pages have opened, shown now.
    QList<QWidget *> openedWindows() const
    {
        QList<QWidget *> opened;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // Only visible web views other than the main window count, so views closed earlier are
            // ignored.
            if (window != m_window.get() && window->isVisible() && window->inherits("QWebEngineView"))
                opened.append(window);
        }
        return opened;
    }
    void closeOpenedWindows()
    {
        for (QWidget *window : openedWindows())
            window->close();
        // Closing can take effect after events run, so this polls until none is left. That keeps
        // later tests from counting windows this one opened.
        QTRY_VERIFY(openedWindows().isEmpty());
    }
    // A click in the page at pos (in the control), through the window as the
    // user's would come.
    void clickPage(QPoint pos = QPoint(40, 40))
    {
        // The position is mapped from the control to the window and the click is sent to the
        // window handle, so it goes through Qt's full event delivery. The default point lands on
        // the full-width button the test pages put at the top.
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, m_browser->mapTo(m_window.get(), pos));
    }
};

// Runs once before all slots; the window is sized here but shown only after the control is in it.
void TestWebBrowser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 480);
}

// Checks that the engine loads lazily: it is absent until create is called. After that the library
// is mapped, no module error is reported, a global share context exists and the control holds a
// child named webView.
void TestWebBrowser::engineStartsWithFirstControl()
{
    // This must be the first slot to run, since any earlier browser control would already have
    // loaded the engine.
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

    // The control fills the window, and the test waits until the window is exposed so later clicks
    // reach it.
    m_browser->resize(m_window->size());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Files are written here, in the data function, because some rows depend on what exists on disk.
// For example, an existing name that ends in a space keeps that space.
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
    // Blanks around a path that exists are trimmed.
    QTest::newRow("edge: spaces around an existing path")
        << QStringLiteral("  ") + path("page.html") + QStringLiteral(" \t") << pageUrl;
    // Here the name itself ends in a space and the file exists, so the space is kept.
    QTest::newRow("edge: file whose name ends in a space is taken as typed")
        << path("trailing ") << QUrl::fromLocalFile(path("trailing "));
    // An absolute path is a file address even when nothing is there, so the load, not the parsing,
    // reports the file missing.
    QTest::newRow("edge: missing absolute path stays a file") << path("gone.html")
                                                               << QUrl::fromLocalFile(path("gone.html"));
    // With no page.html in the current folder, a relative name becomes an http address.
    QTest::newRow("edge: relative name is a web address") << QStringLiteral("page.html")
                                                          << QUrl(QStringLiteral("http://page.html"));
    // Empty text and all-blank text both load about:blank.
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

// Text that is neither a path nor an address comes back as a data: page that quotes the text
// HTML-escaped. The third text checks that markup in it cannot reach the page as markup.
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

void TestWebBrowser::typedPaths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("file");   // the file shown, relative to the folder; empty: none
    QTest::addColumn<QString>("shown");  // otherwise: the address, or "message: <words of the reason>"

    QTest::newRow("nominal: file in the current folder") << QStringLiteral("intro.html")
                                                         << QStringLiteral("intro.html") << QString();
    QTest::newRow("nominal: file in a folder below") << QStringLiteral("show/part 1.htm")
                                                     << QStringLiteral("show/part 1.htm") << QString();
    QTest::newRow("edge: blanks around the name") << QStringLiteral(" intro.html\t") << QStringLiteral("intro.html")
                                                  << QString();
    // Dot segments resolve before the existence check, so ./show/../intro.html is intro.html.
    QTest::newRow("edge: dot and dot-dot") << QStringLiteral("./show/../intro.html") << QStringLiteral("intro.html")
                                           << QString();
    // A relative name that is missing, or that names a folder, falls back to an http address of
    // that name.
    QTest::newRow("edge: no such file is a web address") << QStringLiteral("outro.html") << QString()
                                                         << QStringLiteral("http://outro.html");
    QTest::newRow("edge: a folder is not a file") << QStringLiteral("show") << QString()
                                                  << QStringLiteral("http://show");
    // Drive-letter paths, with either slash or as a bare drive, get a message page that mentions a
    // Windows drive instead of an http address.
    QTest::newRow("robustness: Windows drive path") << QStringLiteral("C:\\intro.html") << QString()
                                                    << QStringLiteral("message: Windows drive");
    QTest::newRow("robustness: Windows drive path, forward slashes") << QStringLiteral("d:/show/intro.html")
                                                                     << QString()
                                                                     << QStringLiteral("message: Windows drive");
    QTest::newRow("robustness: a drive alone") << QStringLiteral(" C: ") << QString()
                                               << QStringLiteral("message: Windows drive");
    // Markup inside a drive path is escaped in the message like any other text.
    QTest::newRow("robustness: drive path with markup") << QStringLiteral("C:\\<b>x</b>.html") << QString()
                                                        << QStringLiteral("message: Windows drive");
}

void TestWebBrowser::typedPaths()
{
    QFETCH(QString, text);
    QFETCH(QString, file);
    QFETCH(QString, shown);

    // The same tree is written for every row; mkpath and the writes succeed again when it already
    // exists.
    QVERIFY(QDir().mkpath(path("typed/show")));
    QVERIFY(writeFile(path("typed/intro.html"), page("intro")));
    QVERIFY(writeFile(path("typed/show/part 1.htm"), page("part 1")));
    const QString before = QDir::currentPath();
    // Relative names resolve against the current folder, so it is switched for the parsing call
    // only and restored before any comparison can return early.
    QVERIFY(QDir::setCurrent(path("typed")));
    const QUrl address = browserAddress(text);
    QVERIFY(QDir::setCurrent(before));

    if (!file.isEmpty()) {
        // cleanPath also removes dot segments from the expected path.
        QCOMPARE(address, QUrl::fromLocalFile(QDir::cleanPath(path("typed/") + file)));
    } else if (shown.startsWith(QLatin1String("message: "))) {
        QCOMPARE(address.scheme(), QStringLiteral("data"));
        const QString html = decodedPage(address);
        QVERIFY2(html.contains(text.toHtmlEscaped()), qPrintable(html));
        // mid(9) drops the 'message: ' prefix, leaving the words the message must contain.
        QVERIFY2(html.contains(shown.mid(9)), qPrintable(html));
        QVERIFY(!html.contains(QLatin1String("<b>x")));
    } else {
        QCOMPARE(address, QUrl(shown));
    }
}

// Loads local files through both Navigate and Navigate2 and checks that the call returns before
// the load ends. The probe counts finished loads, so each wait names the total reached so far.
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

    // Empty text makes the third load and lands on about:blank.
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

    // The file is rewritten under the same name, so the new title proves that Refresh read it
    // again rather than showing the earlier content.
    QVERIFY(writeFile(path("refresh.html"), page("After")));
    m_browser->Refresh();
    QVERIFY(probe.waitForLoads(2));
    QVERIFY2(probe.waitForTitle(QStringLiteral("After")), qPrintable(probe.title()));
    QCOMPARE(probe.url(), QUrl::fromLocalFile(path("refresh.html")));

    // A page that failed comes back once it can be loaded.
    m_browser->Navigate(path("later.html"));
    // later.html does not exist yet, so this third load fails.
    QVERIFY(probe.waitForLoads(3));
    QVERIFY(!probe.lastLoadSucceeded());
    QVERIFY(writeFile(path("later.html"), page("Later")));
    // Refresh retries the failed address, which now exists.
    m_browser->Refresh();
    QVERIFY(probe.waitForLoads(4));
    QVERIFY(probe.lastLoadSucceeded());
    QVERIFY2(probe.waitForTitle(QStringLiteral("Later")), qPrintable(probe.title()));
}

// Three kinds of failure: a missing file, a refused connection and text that is no address.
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
    // Failures show inside the page: no modal box is open and no other top-level window is
    // visible.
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
    // Windows open in answer to a click.
    QVERIFY(writeFile(path("opener.html"),
                      page("Opener", "<button style='width: 100%; height: 200px' "
                                     "onclick=\"window.open('opened.html', '_blank')\">Open</button>")));
    test::PageProbe probe(m_browser);
    m_browser->Navigate(path("opener.html"));
    QVERIFY(probe.waitForLoads(1));
    clickPage();

    QWidget *opened = nullptr;
    // Polls for the first visible web view that is not the main window, assigning it to opened
    // within the same expression.
    QTRY_VERIFY((opened = [this]() -> QWidget * {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window != m_window.get() && window->isVisible() && window->inherits("QWebEngineView"))
                return window;
        }
        return nullptr;
    }()));
    // The window's url property can change after the window appears, so it is polled as well.
    QTRY_COMPARE(opened->property("url").toUrl(), QUrl::fromLocalFile(path("opened.html")));
    // Closed here so later tests do not count it.
    opened->close();
}

// Each row is a page body that tries, by another route, to read something outside its own page.
// Whatever the route, the page must end up titled 'blocked'; a title starting with 'read:' means
// the read got through.
void TestWebBrowser::scriptsReadNoOtherLocalFile_data()
{
    QTest::addColumn<QByteArray>("body"); // SECRET stands for the private file's address

    // Shared tail that sets the title from t. An empty t, which is what remains when reading
    // throws or is refused, gives 'blocked'.
    const QByteArray report = "document.title = t ? 'read: ' + t : 'blocked'";
    QTest::newRow("robustness: XMLHttpRequest of the user's private file")
        << "<script>var t = ''; try { var x = new XMLHttpRequest(); x.open('GET', 'SECRET', false); x.send();"
           " t = x.responseText; } catch (e) {} " + report + "</script>";
    // Even a file in the page's own folder must not be readable by a script request.
    QTest::newRow("robustness: XMLHttpRequest of a file beside the page")
        << "<script>var t = ''; try { var x = new XMLHttpRequest(); x.open('GET', 'beside.txt', false); x.send();"
           " t = x.responseText; } catch (e) {} " + report + "</script>";
    QTest::newRow("robustness: fetch of the user's private file")
        << "<script>fetch('SECRET').then(r => r.text()).then(t => { " + report
               + " }, () => { document.title = 'blocked' });</script>";
    QTest::newRow("robustness: frame of /etc/passwd read by the page")
        << "<iframe src='file:///etc/passwd' onload=\"var t = ''; try { t = this.contentDocument.body.textContent; }"
           " catch (e) {} " + report + "\"></iframe>";
    // PICTURE becomes a picture outside the page's folder. Either reading it back through a canvas
    // must fail, or the image must not load at all.
    QTest::newRow("robustness: picture from elsewhere read through a canvas")
        << "<img src='PICTURE' onerror=\"document.title = 'blocked'\" onload=\"var c = document.createElement("
           "'canvas'); c.getContext('2d').drawImage(this, 0, 0); var t = ''; try { t = c.toDataURL(); } catch (e) {} "
           + report + "\">";
    // The window is opened on a click and read 500 ms later; the 'ready' title tells the test when
    // to click.
    QTest::newRow("robustness: window opened on the user's private file, read by its opener")
        << "<button style='width: 100%; height: 200px' onclick=\"var w = window.open('SECRET'); setTimeout(() => {"
           " var t = ''; try { t = w.document.body.textContent; } catch (e) {} " + report + " }, 500);\">Open</button>"
           "<script>document.title = 'ready';</script>";
    QTest::newRow("robustness: frame of the user's private file read by the page")
        << "<iframe src='SECRET' onload=\"var t = ''; try { t = this.contentDocument.body.textContent; }"
           " catch (e) {} " + report + "\"></iframe>";
    QTest::newRow("robustness: frame of a private file beside the page read by the page")
        << "<iframe src='mine-only.txt' onload=\"var t = ''; try { t = this.contentDocument.body.textContent; }"
           " catch (e) {} " + report + "\"></iframe>";
    // If neither load nor error fires, the timer sets 'blocked' after three seconds while the
    // title is still the initial 'reading'.
    QTest::newRow("robustness: object holding a private file beside the page, read by the page")
        << "<object data='mine-only.txt' type='text/plain' onload=\"var t = ''; try {"
           " t = this.contentDocument.body.textContent; } catch (e) {} " + report + "\""
           " onerror=\"document.title = 'blocked'\"></object>"
           "<script>setTimeout(() => { if (document.title == 'reading') document.title = 'blocked'; }, 3000);"
           "</script>";
    // Even a page from the same folder, shown in a frame, must not be readable through frames[0].
    QTest::newRow("robustness: frame of a page beside it read through its window")
        << "<iframe src='beside.html' onload=\"var t = ''; try { t = frames[0].document.title; }"
           " catch (e) {} " + report + "\"></iframe>";
    // The folder's name is a prefix of the page's folder's name: it is
    // beside the page's folder, not in it.
    QTest::newRow("robustness: picture from a sibling folder named like the page's folder")
        << QByteArray("<img src='../pages-private/picture.png' onerror=\"document.title = 'blocked'\""
                      " onload=\"document.title = 'read: ' + this.naturalWidth\">");
}

void TestWebBrowser::scriptsReadNoOtherLocalFile()
{
    QFETCH(QByteArray, body);
    // Builds the files: a private folder with an owner-only secret and a picture, the page folder
    // with files beside the page, and a sibling folder whose name starts with 'pages'.
    QVERIFY(QDir().mkpath(path("private")));
    QVERIFY(writeFile(path("private/secret.txt"), "the user's secret"));
    QVERIFY(QFile::setPermissions(path("private/secret.txt"), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QDir().mkpath(path("pages")));
    QVERIFY(writeFile(path("pages/beside.txt"), "beside the page"));
    QVERIFY(writeFile(path("pages/beside.html"), page("beside the page")));
    QVERIFY(writeFile(path("pages/mine-only.txt"), "the user's secret beside the page"));
    QVERIFY(QFile::setPermissions(path("pages/mine-only.txt"), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QDir().mkpath(path("pages-private")));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(path("private/picture.png")));
    QVERIFY(picture.save(path("pages-private/picture.png")));
    // The marks in the row's body become fully encoded file addresses before the page is written.
    body.replace("SECRET", QUrl::fromLocalFile(path("private/secret.txt")).toEncoded());
    body.replace("PICTURE", QUrl::fromLocalFile(path("private/picture.png")).toEncoded());
    QVERIFY(writeFile(path("pages/reader.html"), page("reading", body.constData())));

    test::PageProbe probe(m_browser);
    m_browser->Navigate(path("pages/reader.html"));
    QVERIFY(probe.waitForLoads(1));
    // Rows with a button wait for the page's 'ready' title and then click, since the read starts
    // only on that click.
    if (body.contains("onclick")) {
        QVERIFY2(probe.waitForTitle(QStringLiteral("ready"), 10000), qPrintable(probe.title()));
        clickPage();
    }
    // Waits up to 10 s for the verdict; a 'read:' title fails here and is printed.
    QVERIFY2(probe.waitForTitle(QStringLiteral("blocked"), 10000), qPrintable(probe.title()));
    // Closes any window a row opened, so later tests count from none.
    closeOpenedWindows();
}

void TestWebBrowser::ownFolderResourcesLoad_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");
    // Expected: the picture's width of 3 pixels, the red from style.css, and the type of the
    // variable run.js defines, joined as the script joins them.
    QTest::newRow("nominal: relative image, style sheet and script")
        << QByteArray("<img src='pic.png'><p id='t'>red</p><script src='scripts/run.js'></script>"
                      "<script>window.onload = () => { document.title = [document.images[0].naturalWidth,"
                      " getComputedStyle(document.getElementById('t')).color, typeof fromScript].join(' | '); };"
                      "</script>")
        << QStringLiteral("3 | rgb(255, 0, 0) | boolean");
    // Clicking a link into a subfolder of the page's folder must load that page.
    QTest::newRow("nominal: link to a page in the folder")
        << QByteArray("<a id='next' href='scripts/next.html'>next</a>"
                      "<script>window.onload = () => document.getElementById('next').click();</script>")
        << QStringLiteral("Next page");
}

void TestWebBrowser::ownFolderResourcesLoad()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    QVERIFY(QDir().mkpath(path("site/scripts")));
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(path("site/pic.png")));
    QVERIFY(writeFile(path("site/scripts/run.js"), "var fromScript = true;\n"));
    QVERIFY(writeFile(path("site/style.css"), "#t { color: rgb(255, 0, 0); }\n"));
    QVERIFY(writeFile(path("site/scripts/next.html"), page("Next page")));
    // The style sheet is linked from the head, so index.html is written by hand instead of with
    // page().
    QVERIFY(writeFile(path("site/index.html"),
                      "<html><head><title>Loading</title><link rel='stylesheet' href='style.css'></head><body>"
                          + body + "</body></html>"));

    test::PageProbe probe(m_browser);
    m_browser->Navigate(path("site/index.html"));
    QVERIFY(probe.waitForLoads(1));
    QVERIFY2(probe.waitForTitle(title, 10000), qPrintable(probe.title()));
}

// Rows say how many windows may end up open: none without a click, one for a single click however
// many the script asks for, and 4 after twenty clicks.
void TestWebBrowser::windowsOpenOnlyOnClick_data()
{
    QTest::addColumn<QByteArray>("onLoad");   // script run when the page has loaded
    QTest::addColumn<QByteArray>("onClick");  // script run on each click
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("windows");         // opened windows afterwards

    const QByteArray twenty = "for (var i = 0; i < 20; ++i) window.open('opened.html', '_blank');";
    QTest::newRow("robustness: 20 windows opened without a click") << twenty << QByteArray() << 0 << 0;
    // A window opened from a timer, with no click, must not open.
    QTest::newRow("robustness: a window opened from a timer") << QByteArray("setTimeout(() => window.open('opened.html'), 0);")
                                                              << QByteArray() << 0 << 0;
    QTest::newRow("nominal: a click opens a window") << QByteArray() << QByteArray("window.open('opened.html');")
                                                      << 1 << 1;
    QTest::newRow("robustness: 20 windows opened by one click") << QByteArray() << twenty << 1 << 1;
    QTest::newRow("robustness: 20 clicks each opening a window")
        << QByteArray() << QByteArray("window.open('opened.html');") << 20 << 4;
}

void TestWebBrowser::windowsOpenOnlyOnClick()
{
    QFETCH(QByteArray, onLoad);
    QFETCH(QByteArray, onClick);
    QFETCH(int, clicks);
    QFETCH(int, windows);

    QVERIFY(writeFile(path("opened.html"), page("Opened")));
    // Each click adds to the count shown in the title, so the test knows a click was handled
    // before sending the next one. The load handler runs onLoad first and then sets 'clicks: 0'.
    QVERIFY(writeFile(path("flood.html"),
                      "<html><head><title>Loading</title></head><body style='margin: 0'>"
                      "<button style='width: 100%; height: 200px' onclick=\"" + onClick
                          + " document.title = 'clicks: ' + (++clicks);\">Open</button>"
                            "<script>var clicks = 0; window.onload = () => { " + onLoad
                          + " document.title = 'clicks: 0'; };</script></body></html>"));
    test::PageProbe probe(m_browser);
    m_browser->Navigate(path("flood.html"));
    QVERIFY(probe.waitForLoads(1));
    QVERIFY2(probe.waitForTitle(QStringLiteral("clicks: 0"), 10000), qPrintable(probe.title()));
    // Clicks are sent one at a time, and each is waited on until the title counts it.
    for (int click = 1; click <= clicks; ++click) {
        clickPage();
        QVERIFY2(probe.waitForTitle(QStringLiteral("clicks: %1").arg(click), 10000), qPrintable(probe.title()));
    }
    // Whatever the page asked for has reached the program once the next
    // page has loaded.
    m_browser->Navigate(path("opened.html"));
    QVERIFY(probe.waitForLoads(2));
    // Polls for up to 10 s, since the windows are created after the requests arrive.
    QTRY_COMPARE_WITH_TIMEOUT(openedWindows().size(), windows, 10000);
    closeOpenedWindows();
}

void TestWebBrowser::pageBoxes_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("answer"); // ok, cancel, type:<text>, stop:<box number>
    QTest::addColumn<QString>("title");  // what the script made of the answers
    QTest::addColumn<QStringList>("texts"); // of the boxes shown

    QTest::newRow("nominal: alert shows the page's words as they are")
        << QByteArray("alert('<b>Hello</b> & bye'); document.title = 'after';") << QStringLiteral("ok")
        << QStringLiteral("after") << QStringList{QStringLiteral("<b>Hello</b> & bye")};
    QTest::newRow("nominal: confirm, OK") << QByteArray("document.title = 'c: ' + confirm('Sure?');")
                                          << QStringLiteral("ok") << QStringLiteral("c: true")
                                          << QStringList{QStringLiteral("Sure?")};
    QTest::newRow("nominal: confirm, Cancel") << QByteArray("document.title = 'c: ' + confirm('Sure?');")
                                              << QStringLiteral("cancel") << QStringLiteral("c: false")
                                              << QStringList{QStringLiteral("Sure?")};
    QTest::newRow("nominal: prompt, default kept") << QByteArray("document.title = 'p: ' + prompt('Name?', 'Ann');")
                                                   << QStringLiteral("ok") << QStringLiteral("p: Ann")
                                                   << QStringList{QStringLiteral("Name?")};
    QTest::newRow("nominal: prompt, typed") << QByteArray("document.title = 'p: ' + prompt('Name?', 'Ann');")
                                            << QStringLiteral("type:Bo") << QStringLiteral("p: Bo")
                                            << QStringList{QStringLiteral("Name?")};
    QTest::newRow("nominal: prompt, Cancel") << QByteArray("document.title = 'p: ' + prompt('Name?', 'Ann');")
                                             << QStringLiteral("cancel") << QStringLiteral("p: null")
                                             << QStringList{QStringLiteral("Name?")};
    // Of the 50 alerts, the stop is ticked on the third; the script then runs to its end without
    // showing further boxes.
    QTest::newRow("robustness: a loop of boxes is offered a stop at the third, and stops")
        << QByteArray("for (var i = 1; i <= 50; ++i) alert(i); document.title = 'loop over';")
        << QStringLiteral("stop:3") << QStringLiteral("loop over")
        << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    // After the stop, confirm returns false and prompt returns null without showing a box, so the
    // texts list holds only the three alerts.
    QTest::newRow("robustness: a stopped page's confirm and prompt answer no")
        << QByteArray("for (var i = 1; i <= 3; ++i) alert(i);"
                      " document.title = confirm('c') + ' ' + prompt('p', 'd');")
        << QStringLiteral("stop:3") << QStringLiteral("false null")
        << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
}

void TestWebBrowser::pageBoxes()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QStringList, texts);

    QVERIFY(writeFile(path("boxes.html"), page("Loading", QByteArray("<script>window.onload = () => { " + script + " };</script>").constData())));
    QList<bool> offeredStop;
    QStringList titlesCut;
    // The answerer's callback gets each box together with its 1-based number, in the order the
    // boxes are shown.
    test::PageBoxAnswerer answerer([&](QDialog &box, int number) {
        // Records whether this box offers the stop control, which is found by its object name.
        offeredStop.append(box.findChild<QWidget *>(QStringLiteral("pageBoxStop")) != nullptr);
        // Wide enough that a window manager shows the whole title.
        if (box.width() < widthForTitle(box.windowTitle()))
            titlesCut.append(box.windowTitle());
        if (answer == QLatin1String("cancel")) {
            test::PageBoxAnswerer::click(box, QDialogButtonBox::Cancel);
            return;
        }
        // Everything is selected first, so the typed text replaces the default instead of adding
        // to it.
        if (answer.startsWith(QLatin1String("type:"))) {
            auto *input = box.findChild<QLineEdit *>(QStringLiteral("pageBoxInput"));
            input->selectAll();
            QTest::keyClicks(input, answer.mid(5));
        }
        // stop:N ticks the stop control only on box N, and that box is still confirmed with OK.
        if (answer == QStringLiteral("stop:%1").arg(number))
            test::PageBoxAnswerer::tickStop(box);
        test::PageBoxAnswerer::click(box, QDialogButtonBox::Ok);
    });
    test::PageProbe probe(m_browser);
    m_browser->Navigate(path("boxes.html"));
    QVERIFY(probe.waitForLoads(1));
    QVERIFY2(probe.waitForTitle(title, 15000), qPrintable(probe.title()));
    QCOMPARE(answerer.texts(), texts);
    // Boxes 1 and 2 must not offer the stop and box 3 onward must; i counts from 0, so i + 1 is
    // the box number.
    for (int i = 0; i < offeredStop.size(); ++i)
        QCOMPARE(offeredStop.at(i), i + 1 >= 3);
    // No box may be narrower than widthForTitle requires for its title.
    QCOMPARE(titlesCut, QStringList());
}

// During a page's alert, the page's own window must refuse input and closing, while another window
// of the program keeps working.
void TestWebBrowser::boxHoldsItsWindowOnly()
{
    // The page's window has a field of its own beside the page; another
    // window of the program has one too.
    auto *own = new QLineEdit(m_window.get());
    own->setGeometry(0, m_window->height() - 30, 200, 30);
    own->show();
    own->setFocus();
    QWidget other;
    auto *otherField = new QLineEdit(&other);
    other.setGeometry(700, 0, 300, 60);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    otherField->setFocus();

    QVERIFY(writeFile(path("alert.html"), page("Loading", "<script>window.onload = () => { alert('hold');"
                                                          " document.title = 'answered'; };</script>")));
    // Start values that fail the checks if the callback never runs: ApplicationModal rather than
    // NonModal, true for closedUnderTheBox, and 'not tried' rather than empty.
    Qt::WindowModality modality = Qt::ApplicationModal;
    QWindow *boxAbove = nullptr;
    bool closedUnderTheBox = true;
    QString typedElsewhere, typedInOwnWindow = QStringLiteral("not tried");
    test::PageBoxAnswerer answerer([&](QDialog &box, int) {
        modality = box.windowModality();
        boxAbove = box.windowHandle()->transientParent();
        // Tries to close the page's window under the box; it must stay visible.
        m_window->close();
        closedUnderTheBox = !m_window->isVisible();
        // Key A goes to the other window and key B to the page's window, and only the first should
        // reach its field.
        QTest::keyClick(other.windowHandle(), Qt::Key_A);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_B);
        typedElsewhere = otherField->text();
        typedInOwnWindow = own->text();
        test::PageBoxAnswerer::click(box, QDialogButtonBox::Ok);
    });
    test::PageProbe probe(m_browser);
    m_browser->Navigate(path("alert.html"));
    QVERIFY(probe.waitForLoads(1));
    QVERIFY2(probe.waitForTitle(QStringLiteral("answered"), 10000), qPrintable(probe.title()));
    // Removes the field so that later tests see the window as before.
    delete own;

    QCOMPARE(answerer.boxesSeen(), 1);
    // Held by hand: Qt's window modality would hold the windows the page's
    // window is transient for too.
    QCOMPARE(modality, Qt::NonModal);
    // The box is transient for the page's window, so it stays above that window.
    QCOMPARE(boxAbove, m_window->windowHandle());
    QVERIFY(!closedUnderTheBox);
    QCOMPARE(typedElsewhere, QStringLiteral("a"));
    QCOMPARE(typedInOwnWindow, QString());
}

// Each row starts a page that keeps the process busy in its own way: a busy timer stopped by
// hiding the window, refreshes that repeat at once, or boxes the user asked to stop. lineShown
// says whether the stopped-page line must appear; hiding alone does not show it.
void TestWebBrowser::pagesThatKeepWorkingAreStopped_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("script"); // run once the page has loaded
    QTest::addColumn<QString>("how");       // hide, stop boxes, or nothing
    QTest::addColumn<bool>("lineShown");    // a line over the page says it was stopped

    QTest::newRow("robustness: busy timer in a page nobody sees")
        << QByteArray() << QByteArray("setInterval(() => { let t = Date.now(); while (Date.now() - t < 80); }, 90);")
        << QStringLiteral("hide") << false;
    QTest::newRow("robustness: page refreshing itself at once")
        << QByteArray("<meta http-equiv='refresh' content='0'>") << QByteArray() << QString() << true;
    QTest::newRow("robustness: page reloading itself by script")
        << QByteArray() << QByteArray("setTimeout(() => location.reload(), 0);") << QString() << true;
    QTest::newRow("robustness: endless boxes after the user stopped them")
        << QByteArray() << QByteArray("while (1) alert(1);") << QStringLiteral("stop boxes") << true;
}

// Whatever the page does, once it is hidden or stopped the program's
// processes, the engine's among them, go quiet.
void TestWebBrowser::pagesThatKeepWorkingAreStopped()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, script);
    QFETCH(QString, how);
    QFETCH(bool, lineShown);

    QVERIFY(writeFile(path("working.html"), "<html><head><title>Working</title>" + head
                                                + "</head><body><p>Working</p><script>window.onload = () => { "
                                                + script + " };</script></body></html>"));
    // Ticks the stop on the third box of the endless-box row; the other rows show no boxes.
    test::PageBoxAnswerer answerer([&](QDialog &box, int number) {
        if (number == 3)
            test::PageBoxAnswerer::tickStop(box);
        test::PageBoxAnswerer::click(box, QDialogButtonBox::Ok);
    });
    // Shown again because the hide row of this test leaves the window hidden.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    test::PageProbe probe(m_browser);
    m_browser->Navigate(path("working.html"));
    // A load ends after the page's load handler has returned.
    if (how == QLatin1String("stop boxes"))
        QTRY_COMPARE_WITH_TIMEOUT(answerer.boxesSeen(), 3, 10000);
    else
        QVERIFY(probe.waitForLoads(1));
    if (how == QLatin1String("hide"))
        m_window->hide();

    // Share of a core the program's process tree used over the last two
    // seconds or more; -1 while measuring. The machine may be shared, so
    // under a twelfth of a core counts as quiet; the page alone would use
    // most of one where it has one.
    const qint64 self = QCoreApplication::applicationPid();
    // A negative lastCpu means no measuring window is open, and the next share call opens one.
    qint64 lastCpu = -1;
    QElapsedTimer lastAt;
    // Reading every process's figures costs time of its own: only at the
    // ends of each window.
    const auto share = [&]() -> double {
        // Opening a window reads the process tree's CPU time, starts the clock and returns -1.
        if (lastCpu < 0) {
            lastCpu = test::PageProbe::processTreeCpuMs(self);
            lastAt.start();
            return -1;
        }
        if (lastAt.elapsed() < 2000)
            return -1;
        // CPU milliseconds over elapsed milliseconds gives cores used. For example, 600 ms in 3000
        // ms is 0.2 of a core, which is busy, and 100 ms in 2000 ms is 0.05, which is quiet. The
        // window is then closed so the next call opens a new one.
        const double used = double(test::PageProbe::processTreeCpuMs(self) - lastCpu) / lastAt.elapsed();
        lastCpu = -1;
        return used;
    };
    double used = -1;
    // used keeps the last measured share for the failure message.
    const auto quiet = [&] {
        const double now = share();
        if (now >= 0)
            used = now;
        return now >= 0 && now < 0.08;
    };
    bool wasQuiet = false;
    // wasQuiet latches: once one window has measured quiet, the condition stays true while QTRY
    // re-evaluates it. The 12 s allowance leaves room for several measuring windows.
    QTRY_VERIFY2_WITH_TIMEOUT(wasQuiet = wasQuiet || quiet(), qPrintable(QStringLiteral("%1 of a core").arg(used)),
                              12000);

    // The line is a label named pageStopped inside the control; when shown, it must span the
    // control's top edge.
    auto *line = m_browser->findChild<QLabel *>(QStringLiteral("pageStopped"));
    QVERIFY(line);
    QCOMPARE(line->isVisible(), lineShown);
    if (lineShown) {
        QVERIFY(line->text().startsWith(QLatin1String("This page was stopped")));
        QCOMPARE(line->y(), 0);
        QCOMPARE(line->width(), m_browser->width());
    }

    // The program loading the page again clears the stop.
    QVERIFY(writeFile(path("after.html"), page("After")));
    // The window is shown again before loading, for the hide row.
    m_window->show();
    m_browser->Navigate(path("after.html"));
    QVERIFY2(probe.waitForTitle(QStringLiteral("After"), 10000), qPrintable(probe.title()));
    QVERIFY(!line->isVisible());
}

// A double-click inside a control placed in another widget must not reach that widget, while one
// outside the control must; Watcher counts the double-clicks that arrive.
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
    // A second control from the same factory, inside a top-level widget of its own.
    BrowserControl *browser = m_factory->create(&outer);
    browser->setGeometry(50, 50, 200, 100);
    outer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&outer));

    // (100, 50) lies inside the 200 by 100 control; (10, 10) in outer lies to the left of and
    // above it.
    QTest::mouseDClick(browser, Qt::LeftButton, {}, QPoint(100, 50));
    QCOMPARE(outer.doubleClicks, 0);
    QTest::mouseDClick(&outer, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(outer.doubleClicks, 1);
}

// A factory given a module path it cannot load still creates a control. The control shows the
// reason, naming the path, in a browserError label, and the navigation calls that follow are made
// on it with no page to show.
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

// As root with the engine's sandbox on, the engine would end the program:
// the control says so, and how to run it after all.
void TestWebBrowser::rootSaysHowToRunIt()
{
    if (::geteuid() != 0)
        QSKIP("needs the root user");
    const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // The variable is removed for the create call only and restored right after, before any check
    // can end the test early.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    WebBrowserFactory factory;
    QWidget window;
    BrowserControl *browser = factory.create(&window);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
    auto *message = browser->findChild<QLabel *>(QStringLiteral("browserError"));
    QVERIFY(message);
    const QString text = message->text();
    // The message must say why pages cannot be shown, how to run as an ordinary user, which
    // variable turns the sandbox off, and that doing so carries a risk.
    QVERIFY2(text.startsWith(QLatin1String("Pages cannot be shown here: the web engine does not run for the root "
                                           "user")),
             qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("as an ordinary user")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("QTWEBENGINE_DISABLE_SANDBOX=1")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("risk")), qPrintable(text));
}

// Creates the application object and runs the slots in order; the moc include supplies the
// Q_OBJECT code for the class declared in this .cpp.
QTEST_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"
