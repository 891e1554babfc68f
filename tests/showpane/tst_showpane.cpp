/*
 * Tests for the presentation pane: it must ask for an introductory page, steer the browser there,
 * cover the screen at fixed twip positions and close on a double-click. The early tests build
 * PresentationWindow around a recording FakeBrowserFactory and look at what happened during the
 * prompt. The middle tests use one WebBrowserFactory shared across tests, and watch real page
 * loads through PageProbe and page dialogs through PageBoxAnswerer. The last tests run the built
 * program as a child process and drive it through XDisplayDriver's windows, clicks and keys. The
 * start helper runs the same order each time: build, queue the answer, run the load steps, show.
 */
#include "fakeplatform.h"
#include "pageboxes.h"
#include "pageprobe.h"
#include "platform/twips.h"
#include "platform/webbrowser.h"
#include "showpane/presentationwindow.h"
#include "xdisplaydriver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace qf;

namespace {

// Both strings are compared with what the pane passes to inputBox, and the title is also compared
// with the prompt window's title in the real program.
const QString kPrompt = QStringLiteral("Please enter full path of introductory page.");
const QString kTitle = QStringLiteral("ZORVEX Presentation");

// Where the load steps put the pane and the browser, in twips.
const QRect kPaneTwips(-105, -495, 12180, 9100);
// Pixels come from twips at 1440 per inch. At 96 dpi, -105, -495, 12180, 9100 give -7, -33, 812,
// 607 (606.67 rounded), and 1900, 2000, 8775, 5895 give 127, 133, 585, 393.
const QRect kBrowserTwips(1900, 2000, 8775, 5895);

// Input boxes that can look at the world while the prompt is open.
class WatchedPrompt : public test::FakeMessageBoxes
{
public:
    // Runs before the queued answer is returned, so it sees the pane exactly as it stands while
    // the prompt is open.
    std::function<void()> whileOpen;
    QString inputBox(const QString &prompt, const QString &title, const QString &defaultText) override
    {
        if (whileOpen)
            whileOpen();
        return FakeMessageBoxes::inputBox(prompt, title, defaultText);
    }
};

// True only if the file opens and every byte is written; tests wrap the call in QVERIFY so a
// failed write stops the test early.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestShowpane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    // With a recording browser.
    void loadStepsComeBeforeThePrompt();
    void textReachesNavigateUnchanged_data();
    void textReachesNavigateUnchanged();
    void paneGeometryAndLook();

    // With the web engine.
    void showsIntroductoryPage();
    void doubleClicks_data();
    void doubleClicks();
    void unusableTextKeepsProgramUp_data();
    void unusableTextKeepsProgramUp();
    void relativePathShowsTheFile();
    void wayOutWhateverThePageDoes_data();
    void wayOutWhateverThePageDoes();

    // The program itself, as a child process.
    void realProgram_data();
    void realProgram();
    void realProgramEndsWithPopUpsUp_data();
    void realProgramEndsWithPopUpsUp();

private:
    // Makes frm_bg, runs its load steps with the given answer, shows it.
    PresentationWindow &start(BrowserFactory &browsers, std::optional<QString> answer);

    // Holds the pages the web-engine tests write.
    QTemporaryDir m_dir;
    WatchedPrompt m_prompt;
    test::FakeBrowserFactory m_fakeBrowsers;
    // Created once in initTestCase and shared by every web-engine test.
    std::unique_ptr<WebBrowserFactory> m_browsers;
    // Declared after the prompt and the factories, so it is destroyed before the objects it was
    // built with.
    std::unique_ptr<PresentationWindow> m_window;
};

void TestShowpane::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_browsers = std::make_unique<WebBrowserFactory>();
}

void TestShowpane::cleanup()
{
    // The window is destroyed first because it refers to m_prompt; the prompt's records, queued
    // answers and observer are then cleared so no test sees another's.
    m_window.reset();
    m_prompt.inputs.clear();
    m_prompt.inputAnswers.clear();
    m_prompt.whileOpen = nullptr;
}

PresentationWindow &TestShowpane::start(BrowserFactory &browsers, std::optional<QString> answer)
{
    // The answer must be queued before runLoadSteps, because the load steps consume it. show() is
    // a separate step, matching the program's order.
    m_window = std::make_unique<PresentationWindow>(m_prompt, browsers);
    m_prompt.inputAnswers.push_back(answer);
    m_window->runLoadSteps();
    m_window->show();
    return *m_window;
}

void TestShowpane::loadStepsComeBeforeThePrompt()
{
    m_window = std::make_unique<PresentationWindow>(m_prompt, m_fakeBrowsers);
    PresentationWindow &pane = *m_window;
    // Null if the factory did not give a FakeBrowser; the QVERIFY after it stops the test before
    // anything is dereferenced.
    auto *browser = qobject_cast<test::FakeBrowser *>(&pane.browser());
    QVERIFY(browser);
    QCOMPARE(browser->objectName(), QStringLiteral("WebBrowser1"));

    // Each value starts as what would fail its check, so a prompt that never calls whileOpen
    // cannot pass: true for visible, an empty QRect, and a call list holding "not asked".
    bool visibleDuringPrompt = true;
    QRect twipsDuringPrompt;
    QPoint browserDuringPrompt;
    QStringList callsDuringPrompt{QStringLiteral("not asked")};
    m_prompt.whileOpen = [&] {
        visibleDuringPrompt = pane.isVisible();
        twipsDuringPrompt = pane.geometryTwips();
        browserDuringPrompt = browser->pos();
        callsDuringPrompt = browser->calls;
    };
    m_prompt.inputAnswers.push_back(QStringLiteral("/srv/show/intro.html"));
    pane.runLoadSteps();

    // While the prompt is open the pane is hidden, already at its twip geometry with the browser
    // placed, and no browser call has been made; Navigate comes only after the answer.
    QVERIFY(!visibleDuringPrompt);
    QCOMPARE(twipsDuringPrompt, kPaneTwips);
    QCOMPARE(browserDuringPrompt, twips::toPixels(kBrowserTwips.topLeft(), twips::dpi(&pane)));
    QCOMPARE(callsDuringPrompt, QStringList());
    QCOMPARE(m_prompt.inputs.size(), 1);
    QCOMPARE(m_prompt.inputs.first().prompt, kPrompt);
    QCOMPARE(m_prompt.inputs.first().title, kTitle);
    QCOMPARE(m_prompt.inputs.first().defaultText, QString());
    QCOMPARE(browser->calls, QStringList{QStringLiteral("Navigate:/srv/show/intro.html")});
    // Showing is the program's next step, not the load's.
    QVERIFY(!pane.isVisible());
}

void TestShowpane::textReachesNavigateUnchanged_data()
{
    // An optional column, so that nullopt can stand for Cancel; that case expects Navigate with
    // empty text.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("navigated");
    const auto row = [](const char *name, std::optional<QString> answer, const QString &navigated) {
        QTest::newRow(name) << answer << navigated;
    };
    row("nominal: full path", QStringLiteral("/home/ann/show/intro.html"), QStringLiteral("/home/ann/show/intro.html"));
    row("nominal: web address", QStringLiteral("https://example.org/show?part=1"),
        QStringLiteral("https://example.org/show?part=1"));
    // Spaces and the tab must pass through without being trimmed.
    row("edge: spaces around", QStringLiteral("  /tmp/my show/intro.html \t"),
        QStringLiteral("  /tmp/my show/intro.html \t"));
    row("edge: quotes inside", QStringLiteral("\"C:\\Show\\intro.htm\""), QStringLiteral("\"C:\\Show\\intro.htm\""));
    row("edge: empty entry", QString(), QString());
    row("edge: Cancel gives empty text", std::nullopt, QString());
}

void TestShowpane::textReachesNavigateUnchanged()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, navigated);
    PresentationWindow &pane = start(m_fakeBrowsers, answer);
    auto *browser = qobject_cast<test::FakeBrowser *>(&pane.browser());
    QCOMPARE(browser->calls, QStringList{QStringLiteral("Navigate:") + navigated});
    QVERIFY(pane.isVisible());
}

void TestShowpane::paneGeometryAndLook()
{
    // An empty answer is enough here; only geometry and look are checked.
    PresentationWindow &pane = start(m_fakeBrowsers, QString());
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const double dpi = twips::dpi(&pane);

    QCOMPARE(pane.objectName(), QStringLiteral("frm_bg"));
    // The frame and the client geometry must be equal, which only holds for a frameless window.
    QCOMPARE(pane.frameGeometry(), twips::toPixels(kPaneTwips, dpi));
    QCOMPARE(pane.geometry(), pane.frameGeometry());
    QCOMPARE(pane.browser().geometry(), twips::toPixels(kBrowserTwips, dpi));
    // The exact pixel rectangles can only be checked at 96 dpi; at other dpi only the twips
    // conversion above is compared.
    if (dpi == 96.0) {
        QCOMPARE(pane.frameGeometry(), QRect(-7, -33, 812, 607));
        QCOMPARE(pane.browser().geometry(), QRect(127, 133, 585, 393));
    }

    QVERIFY(pane.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(pane.windowFlags() & Qt::X11BypassWindowManagerHint);
    QCOMPARE(pane.windowTitle(), QString());
    QVERIFY(!pane.findChild<QMenuBar *>());
    QVERIFY(pane.autoFillBackground());
    QCOMPARE(pane.palette().color(QPalette::Window), QColor(0, 0, 128));
    // The grab checks the painted colour as well as the palette entry. Pixel (5,5) is outside the
    // browser, which starts at (127,133) at 96 dpi.
    QCOMPARE(pane.grab().toImage().pixelColor(5, 5), QColor(0, 0, 128));

    // Nothing sizes the pane or the browser afterwards.
    const QRect before = pane.geometry();
    const QSize browserBefore = pane.browser().size();
    // Attempts to resize both; the checks after expect the sizes to stay as the load steps set
    // them.
    pane.resize(300, 200);
    pane.browser().resize(10, 10);
    QCOMPARE(pane.geometry(), before);
    QCOMPARE(pane.browser().size(), browserBefore);
}

void TestShowpane::showsIntroductoryPage()
{
    // The space in the file name checks that the URL compared at the end encodes the local path
    // correctly.
    const QString page = m_dir.filePath(QStringLiteral("intro page.html"));
    QVERIFY(writeFile(page, "<html><head><title>Welcome to the show</title></head>"
                            "<body><h1>Introduction</h1></body></html>"));
    PresentationWindow &pane = start(*m_browsers, page);
    // An empty moduleError means the web engine factory is usable; otherwise the probe checks
    // below would fail for another reason.
    QCOMPARE(m_browsers->moduleError(), QString());
    test::PageProbe probe(&pane.browser());
    QVERIFY(probe.isValid());
    QVERIFY(probe.waitForLoads(1));
    QVERIFY(probe.lastLoadSucceeded());
    QVERIFY2(probe.waitForTitle(QStringLiteral("Welcome to the show")), qPrintable(probe.title()));
    QCOMPARE(probe.url(), QUrl::fromLocalFile(page));
}

void TestShowpane::doubleClicks_data()
{
    QTest::addColumn<QPoint>("twipsPoint"); // in the pane, in twips
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("ends");
    QTest::newRow("nominal: on the pane") << QPoint(600, 900) << Qt::LeftButton << 1;
    // The browser starts at 1900 twips, so 1860 is 40 twips left of it. Below the browser means
    // past 2000 + 5895 = 7895 twips, so 8500 qualifies. The corner point lies 50 twips inside.
    QTest::newRow("edge: on the pane just left of the browser") << QPoint(1860, 4000) << Qt::LeftButton << 1;
    QTest::newRow("edge: on the pane below the browser") << QPoint(6000, 8500) << Qt::LeftButton << 1;
    QTest::newRow("nominal: inside the browser") << QPoint(5000, 4000) << Qt::LeftButton << 0;
    QTest::newRow("edge: inside the browser's corner") << QPoint(1950, 2050) << Qt::LeftButton << 0;
    // Only a left double-click on the pane itself ends the presentation; a double-click in the
    // browser or with the right button gives zero ends.
    QTest::newRow("edge: right button on the pane") << QPoint(600, 900) << Qt::RightButton << 0;
}

void TestShowpane::doubleClicks()
{
    QFETCH(QPoint, twipsPoint);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, ends);

    const QString page = m_dir.filePath(QStringLiteral("click.html"));
    QVERIFY(writeFile(page, "<html><head><title>Click</title></head><body>Words to click on</body></html>"));
    PresentationWindow &pane = start(*m_browsers, page);
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    test::PageProbe probe(&pane.browser());
    QVERIFY(probe.waitForLoads(1));

    QSignalSpy ended(&pane, &PresentationWindow::ended);
    // Through the window, so that the click lands on whatever is under it,
    // as a user's would.
    const QPoint at = twips::toPixels(twipsPoint, twips::dpi(&pane));
    // Sent to the window handle at pane pixel coordinates, so whichever widget lies under the
    // point receives it.
    QTest::mouseDClick(pane.windowHandle(), button, {}, at);
    QCOMPARE(ended.count(), ends);
}

void TestShowpane::unusableTextKeepsProgramUp_data()
{
    QTest::addColumn<QString>("answer");
    // Every row is text the engine cannot show, yet one load must still finish and the pane must
    // still close on its double-click.
    QTest::newRow("robustness: empty") << QString();
    QTest::newRow("robustness: no such file") << QStringLiteral("/no/such/show/intro.html");
    QTest::newRow("robustness: not an address") << QStringLiteral("my presentation");
    QTest::newRow("robustness: Windows drive path") << QStringLiteral("C:\\intro.html");
}

void TestShowpane::unusableTextKeepsProgramUp()
{
    QFETCH(QString, answer);
    PresentationWindow &pane = start(*m_browsers, answer);
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    test::PageProbe probe(&pane.browser());
    QVERIFY(probe.waitForLoads(1));
    QVERIFY(pane.isVisible());

    QSignalSpy ended(&pane, &PresentationWindow::ended);
    // (20,20) is well clear of the browser, which starts at (127,133) at 96 dpi.
    QTest::mouseDClick(pane.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(ended.count(), 1);
}

void TestShowpane::relativePathShowsTheFile()
{
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("show"))));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("show/intro.html")),
                      "<html><head><title>Found beside</title></head><body>Hello</body></html>"));
    const QString before = QDir::currentPath();
    // The relative answer is resolved while start runs under this directory. The old directory is
    // restored right after, so the expected URL shows the path was made absolute before the probe
    // waits for the load.
    QVERIFY(QDir::setCurrent(m_dir.filePath(QStringLiteral("show"))));
    PresentationWindow &pane = start(*m_browsers, QStringLiteral("intro.html"));
    QVERIFY(QDir::setCurrent(before));
    test::PageProbe probe(&pane.browser());
    QVERIFY(probe.waitForLoads(1));
    QVERIFY2(probe.waitForTitle(QStringLiteral("Found beside"), 10000), qPrintable(probe.title()));
    QCOMPARE(probe.url(), QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("show/intro.html"))));
}

void TestShowpane::wayOutWhateverThePageDoes_data()
{
    QTest::addColumn<QByteArray>("script"); // run when the page has loaded
    QTest::addColumn<int>("clicks");        // on the page, each opening a window
    QTest::addColumn<int>("boxes");         // the double-click comes while this box is up; 0: none

    // The loop starts from a timer once the page has loaded, and the double-click comes while its
    // second alert is up.
    QTest::newRow("robustness: alert loop") << QByteArray("setTimeout(() => { for (var i = 0; i < 100000; ++i) alert('stuck'); }, 0);") << 0 << 2;
    QTest::newRow("robustness: pop-ups up") << QByteArray() << 3 << 0;
    // Redirects the button to loop.html, so the single pop-up runs the alert loop.
    QTest::newRow("robustness: alert loop in a pop-up") << QByteArray("opens = 'loop.html';") << 1 << 2;
}

void TestShowpane::wayOutWhateverThePageDoes()
{
    QFETCH(QByteArray, script);
    QFETCH(int, clicks);
    QFETCH(int, boxes);

    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("opened.html")),
                      "<html><head><title>Opened</title></head><body>Opened</body></html>"));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("loop.html")),
                      "<html><body><script>window.onload = () => { for (var i = 0; i < 100000; ++i) alert('stuck'); };</script></body></html>"));
    const QString page = m_dir.filePath(QStringLiteral("insistent.html"));
    // The button fills the top 300 pixels with no margin, so browser point (40,40) lands on it.
    // Each click opens `opens` and raises the count in the title; on load the title is set to
    // 'clicks: 0' and then the row's script runs.
    QVERIFY(writeFile(page, "<html><head><title>Loading</title></head><body style='margin: 0'>"
                            "<button style='width: 100%; height: 300px'"
                            " onclick=\"window.open(opens); document.title = 'clicks: ' + (++clicks);\">Open</button>"
                            "<script>var clicks = 0, opens = 'opened.html'; window.onload = () => {"
                            " document.title = 'clicks: 0'; " + script + " };</script></body></html>"));
    PresentationWindow &pane = start(*m_browsers, page);
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QSignalSpy ended(&pane, &PresentationWindow::ended);
    const QPoint onPane = twips::toPixels(QPoint(600, 900), twips::dpi(&pane));

    int endedDuringBox = -1;
    // Gets each box with its number. When the number equals boxes, the pane is double-clicked and
    // the end count is recorded. From the third box on, tickStop is applied, and every box is
    // answered with Ok.
    test::PageBoxAnswerer answerer([&](QDialog &box, int number) {
        if (number == boxes) {
            QTest::mouseDClick(pane.windowHandle(), Qt::LeftButton, {}, onPane);
            endedDuringBox = int(ended.count());
        }
        if (number >= 3)
            test::PageBoxAnswerer::tickStop(box);
        test::PageBoxAnswerer::click(box, QDialogButtonBox::Ok);
    });
    test::PageProbe probe(&pane.browser());
    QVERIFY(probe.waitForLoads(1));
    // The page counts its clicks in its title. A click that reaches a
    // busy web engine before its page takes input is lost: it is repeated
    // until counted, so this tests the way out, not the engine's start.
    auto counted = [&probe] {
        const QString title = probe.title();
        // "clicks: " is 8 characters, so mid(8) is the count; any other title gives -1. For
        // example, "clicks: 2" gives 2.
        return title.startsWith(QStringLiteral("clicks: ")) ? title.mid(8).toInt() : -1;
    };
    for (int click = 1; click <= clicks; ++click) {
        // Before click n the page must show n-1, either as the exact title or as a count already
        // past it.
        QVERIFY2(probe.waitForTitle(QStringLiteral("clicks: %1").arg(click - 1), 10000) || counted() >= click - 1,
                 qPrintable(probe.title()));
        // Up to five clicks, waiting up to 3 s after each for the count to reach n; the point is
        // browser (40,40) mapped into pane coordinates for the window handle.
        for (int attempt = 0; attempt < 5 && counted() < click; ++attempt) {
            QTest::mouseClick(pane.windowHandle(), Qt::LeftButton, {},
                              pane.browser().mapTo(&pane, QPoint(40, 40)));
            QTest::qWaitFor([&] { return counted() >= click; }, 3000);
        }
    }
    if (boxes) {
        // Waits until three boxes have been seen, so the callback has run for box number 2. By
        // then exactly one end must have been recorded at that moment.
        QTRY_VERIFY_WITH_TIMEOUT(answerer.boxesSeen() >= 3, 20000);
        QCOMPARE(endedDuringBox, 1);
    } else {
        QVERIFY2(QTest::qWaitFor([&] { return counted() >= clicks; }, 10000), qPrintable(probe.title()));
        int opened = 0;
        // Counts visible top-level web views. The pane's own browser is its child, not a top-level
        // widget, so only separate windows count; the check accepts 1 to 4.
        for (QWidget *window : QApplication::topLevelWidgets())
            opened += window->isVisible() && window->inherits("QWebEngineView");
        QVERIFY(opened >= 1 && opened <= 4);
        QTest::mouseDClick(pane.windowHandle(), Qt::LeftButton, {}, onPane);
        QCOMPARE(ended.count(), 1);
    }
}

void TestShowpane::realProgram_data()
{
    // Each row changes the child's environment before it starts and states the dpi its geometry
    // should match.
    QTest::addColumn<QStringList>("environment"); // "NAME=value" sets, "-NAME" removes
    QTest::addColumn<double>("screenDpi");        // pixels per inch on the screen
    QTest::newRow("nominal: 96 dpi") << QStringList{} << 96.0;
    QTest::newRow("edge: logical dpi 144") << QStringList{QStringLiteral("QT_FONT_DPI=144"),
                                                          QStringLiteral("QT_ENABLE_HIGHDPI_SCALING=0")}
                                           << 144.0;
    QTest::newRow("edge: dpi 144 through scaling") << QStringList{QStringLiteral("QT_FONT_DPI=144")} << 144.0;
    // As root the engine would end the program at its start; the pane must
    // stay up and end only by its double-click, with exit code 0.
    QTest::newRow("robustness: engine sandbox left on") << QStringList{QStringLiteral("-QTWEBENGINE_DISABLE_SANDBOX")}
                                                        << 96.0;
}

void TestShowpane::realProgram()
{
    QFETCH(QStringList, environment);
    QFETCH(double, screenDpi);

    test::XDisplayDriver display;
    QVERIFY(display.isValid());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // "-NAME" removes a variable; otherwise the name is the text before the first '=' and the
    // value everything after. For example, "QT_FONT_DPI=144" sets QT_FONT_DPI to 144.
    for (const QString &setting : environment) {
        if (setting.startsWith(QLatin1Char('-')))
            env.remove(setting.mid(1));
        else
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    }
    program.setProcessEnvironment(env);
    // The child's output goes straight to the test's own output.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUILL_SHOWPANE_PROGRAM), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    // First the prompt, alone on the screen.
    const auto prompt = display.nextMappedWindow(program.processId());
    QVERIFY(prompt);
    QCOMPARE(prompt->title, kTitle);
    // The prompt is managed by the window manager, and it is the only window the process has
    // mapped.
    QVERIFY(!prompt->overrideRedirect);
    const auto mapped = display.mappedWindows(program.processId());
    QCOMPARE(mapped.size(), 1);
    QCOMPARE(mapped.first().id, prompt->id);

    // Its close button is Cancel: the pane comes all the same.
    display.close(prompt->id);
    const auto pane = display.nextMappedWindow(program.processId());
    QVERIFY(pane);
    // Unmanaged: no caption bar, no task-bar entry, nobody moves it.
    QVERIFY(pane->overrideRedirect);
    QVERIFY(pane->id != prompt->id);
    // At 144 dpi the pane's 12180 twips give 1218 pixels; each edge may differ by one pixel from
    // rounding.
    const auto pixels = [screenDpi](int twips) { return twips * screenDpi / 1440.0; };
    const QRect g = pane->geometry;
    QVERIFY2(std::abs(g.x() - pixels(kPaneTwips.x())) <= 1 && std::abs(g.y() - pixels(kPaneTwips.y())) <= 1
                 && std::abs(g.width() - pixels(kPaneTwips.width())) <= 1
                 && std::abs(g.height() - pixels(kPaneTwips.height())) <= 1,
             qPrintable(QStringLiteral("pane at %1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));

    // Screen point (20,20) lies on the pane but not the browser: at 96 dpi the browser begins at
    // (-7+127, -33+133) = (120,100).
    display.doubleClick(QPoint(20, 20));
    // The program must end by itself within 30 s, normally and with code 0.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestShowpane::realProgramEndsWithPopUpsUp_data()
{
    QTest::addColumn<QByteArray>("opens"); // the page the button opens
    QTest::addColumn<int>("windows");      // pop-ups up before the double-click
    // Each pop-up lies over the button, and shows the same page and button.
    QTest::newRow("robustness: pop-ups up") << QByteArray("insistent.html") << 3;
    QTest::newRow("robustness: alert loop in a pop-up") << QByteArray("loop.html") << 1;
}

void TestShowpane::realProgramEndsWithPopUpsUp()
{
    QFETCH(QByteArray, opens);
    QFETCH(int, windows);

    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("loop.html")),
                      "<html><body><script>window.onload = () => { for (var i = 0; i < 100000; ++i) alert('stuck'); };"
                      "</script></body></html>"));
    const QString page = m_dir.filePath(QStringLiteral("insistent.html"));
    QVERIFY(writeFile(page, "<html><body style='margin: 0'><button style='width: 100%; height: 300px'"
                            " onclick=\"window.open('" + opens + "')\">Open</button></body></html>"));

    test::XDisplayDriver display;
    QVERIFY(display.isValid());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUILL_SHOWPANE_PROGRAM), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    const auto prompt = display.nextMappedWindow(program.processId());
    QVERIFY(prompt);
    // Keys typed before the prompt has the keyboard would be lost.
    QTRY_COMPARE_WITH_TIMEOUT(display.focusWindow(), prompt->id, 10000);
    display.type(page + QLatin1Char('\n'));
    const auto pane = display.nextMappedWindow(program.processId());
    QVERIFY(pane);
    QVERIFY(pane->overrideRedirect);
    // Derives the child's dpi from the pane's width. For example, 1218 pixels against 812 at 96
    // dpi gives 144.
    const double dpi = 96.0 * pane->geometry.width() / twips::toPixels(kPaneTwips, 96.0).width();
    // Screen point of the button: the pane's corner plus the browser's offset, plus (40,40) into
    // the 300-pixel-high button.
    const QPoint onButton = pane->geometry.topLeft() + twips::toPixels(kBrowserTwips.topLeft(), dpi) + QPoint(40, 40);

    // The page may still be loading: click until a window comes.
    for (int opened = 0; opened < windows; ++opened) {
        std::optional<test::XDisplayDriver::Window> popUp;
        QDeadlineTimer deadline(20000);
        while (!popUp && !deadline.hasExpired()) {
            display.click(onButton);
            // Each click waits up to 1 s for a newly mapped window of the process; clicking
            // repeats for up to 20 s in all.
            popUp = display.nextMappedWindow(program.processId(), 1000);
        }
        QVERIFY2(popUp, qPrintable(QStringLiteral("pop-up %1 never came").arg(opened + 1)));
    }
    // For the loop page, a further mapped window, its alert box, must appear before the
    // double-click.
    if (opens == "loop.html")
        QVERIFY2(display.nextMappedWindow(program.processId(), 20000), "no box from the pop-up");

    display.doubleClick(QPoint(20, 20));
    QVERIFY2(program.waitForFinished(30000), "the double-click did not end the program");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Creates the QApplication and runs the slots in their declared order, with cleanup after each
// test function.
QTEST_MAIN(TestShowpane)
#include "tst_showpane.moc"
