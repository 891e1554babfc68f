/*
 * Drives the editor's two preview commands, the in-app preview window and the hand-off to an
 * external browser through the launcher, and checks what the user is asked, what is saved and what
 * the browser is told. Each test gets a fresh EditorWindow over a FakePlatform whose message
 * boxes, file dialog, launcher and browser factory record every call and replay answers queued
 * beforehand. The first group records Navigate2 and Refresh calls on a fake browser. The second
 * group rebuilds the editor over the real web engine factory and watches loads, titles, scrolling,
 * lifecycle state and CPU use through PageProbe. The editor is built over m_services, which is
 * built from m_platform's fakes, so teardown runs in the reverse order.
 */
#include "commanddriver.h"
#include "document/document.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "pageboxes.h"
#include "pageprobe.h"
#include "platform/desktoplauncher.h"
#include "platform/twips.h"
#include "platform/webbrowser.h"
#include "preview/previewcommands.h"
#include "preview/previewwindow.h"
#include "quillforge_config.h"
#include "testhelpers.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace qf;
using qf::test::contentOf;
using qf::test::putFile;

namespace {

// Every message box must carry this title; guardDecides and the explorer tests compare each
// recorded message's title with it.
const QString kAppTitle = QStringLiteral("ZORVEX Quillforge 1.3");
// Prefix of each command line the launcher receives. The file path follows it directly with no
// quoting, so the trailing space is the only separator.
const QString kExplorer = QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe ");
// Text of the style-0 message given when an unchanged document that was never saved is previewed.
const QString kNotice = QStringLiteral("The Web_Page: New Web_Page is not a valid HTML Web_Page");
// Name a never-saved document carries; it shows up in the save prompt and is what gets shown when
// the user answers No.
const QString kNewName = QStringLiteral("New Web_Page");
// Designed outer frame in twips; it is converted with twips::toPixels at the window's own dpi
// before it is compared with frameGeometry.
const QRect kDesignedWindow(1560, 2310, 8790, 6030);

// guardDecides passes "@" as the name and puts the real path in later, so one expected prompt
// serves every row.
QString prompt(const QString &name)
{
    return QStringLiteral("The Web Page: ") + name + QStringLiteral(" has changed, do you want to save changes? ");
}

// The title and the body both hold the argument, so a loaded page's title tells which write it
// came from; page("old") gives "<html><head><title>old</title></head><body>old</body></html>".
QByteArray page(const QByteArray &title)
{
    return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

} // namespace

// Test object for the preview commands. The slots before the engine marker use the recording
// browser from init; the later ones call makeEditor with m_engine to get real pages.
class TestPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once: checks the shared temporary folder and creates the engine factory used by every
    // web-engine test.
    void initTestCase();
    // Runs before each test with a fresh fake platform and editor, so queued answers and recorded
    // calls never carry over between rows.
    void init();
    void cleanup();

    // With a recording browser.
    void guardDecides_data();
    void guardDecides();
    void windowAsDesigned();
    void lifecycle();
    void refreshFromMenuAndLabel();
    void explorerCommandLine_data();
    void explorerCommandLine();
    void explorerFailureIsReported();
    void explorerWithoutBrowserNamesWhatWasTried();
    void resizeArithmetic_data();
    void resizeArithmetic();
    void savesRefreshTheShownPreview_data();
    void savesRefreshTheShownPreview();

    // With the web engine.
    void resizeSteps_data();
    void resizeSteps();
    void showsFileAsLastSaved();
    void pageFollowsSaves();
    void refreshKeepsScrollPosition();
    void unshowableNamesDoNotHang_data();
    void unshowableNamesDoNotHang();
    void pageCannotHoldTheEditor_data();
    void pageCannotHoldTheEditor();
    void hiddenPageStopsRunning_data();
    void hiddenPageStopsRunning();

private:
    // Builds, shows and activates a new editor over browsers. It can be called again inside a test
    // to swap in the real engine.
    void makeEditor(BrowserFactory &browsers);
    EditorWindow &editor() const { return *m_editor; }
    Document &document() const { return m_editor->document(); }
    // Looks the preview up by object name each time, so it returns null once the close box has
    // destroyed the window.
    PreviewWindow *preview() const { return m_editor->findChild<PreviewWindow *>(QStringLiteral("Preview")); }
    test::FakeBrowser *fakeBrowser() const
    {
        // Null when there is no preview, or when its browser comes from the real engine and is not
        // the recording fake.
        return preview() ? qobject_cast<test::FakeBrowser *>(&preview()->browser()) : nullptr;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void type(const QString &text)
    {
        // Moving the selection start to the text length and replacing the selection appends the
        // text at the end; guardDecides treats this as an unsaved change.
        TextField &field = m_editor->field();
        field.setSelStart(field.Text().size());
        field.setSelText(text);
    }
    // A saved page, opened in the editor.
    void openSaved(const QString &file, const QByteArray &content)
    {
        // Precondition for every caller: the file exists on disk, is open, and the document counts
        // as unchanged.
        QVERIFY(putFile(path(file), content));
        QVERIFY(document().openFile(path(file)));
        QCOMPARE(document().DocumentChanged, 0);
    }

    QAction *action(QObject *window, const char *name) const
    {
        // Null when the window has no QAction of that object name.
        return window->findChild<QAction *>(QLatin1String(name));
    }
    // Keys as the user types them into the editor's window.
    void typeInEditor(const QString &text)
    {
        // Keys go to the window handle and not to the field, so they take the same path as real
        // typing; each character is narrowed to Latin-1 first.
        for (const QChar c : text)
            QTest::keyClick(m_editor->windowHandle(), c.toLatin1());
    }

    // One folder for the whole run; tests reuse file names and overwrite what earlier tests left
    // there.
    QTemporaryDir m_dir;
    // Created once in initTestCase and kept for the whole run, because it is shared by every
    // engine-based test.
    std::unique_ptr<WebBrowserFactory> m_engine;
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<Services> m_services;
    // Declared last, so implicit destruction also removes the editor before the services and the
    // fakes.
    std::unique_ptr<EditorWindow> m_editor;
};

void TestPreview::initTestCase()
{
    // Every later path() call depends on this folder having been created.
    QVERIFY(m_dir.isValid());
    m_engine = std::make_unique<WebBrowserFactory>();
}

void TestPreview::init()
{
    m_platform = std::make_unique<test::FakePlatform>();
    // Each recording test starts with the fake browser factory; engine tests replace this editor.
    makeEditor(m_platform->browsers);
}

void TestPreview::makeEditor(BrowserFactory &browsers)
{
    // Destroys the old editor before the Services it was built over are replaced on the next line.
    m_editor.reset();
    test::FakePlatform &p = *m_platform;
    // The message fake fills two roles; only the browser factory varies between callers.
    m_services = std::make_unique<Services>(Services{p.messages, p.messages, p.clipboard, p.commonDialog,
                                                     p.launcher, browsers});
    m_editor = std::make_unique<EditorWindow>(*m_services);
    m_editor->show();
    m_editor->activateWindow();
    // Menu choices and key clicks in the tests need this window active, so the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
}

void TestPreview::cleanup()
{
    // Reverse order of construction: editor, then services, then platform.
    m_editor.reset();
    m_services.reset();
    m_platform.reset();
}

void TestPreview::guardDecides_data()
{
    // True runs the external-browser command, false runs the in-app preview.
    QTest::addColumn<bool>("explorer");
    QTest::addColumn<bool>("saved");     // a file was opened first, holding "old"
    QTest::addColumn<bool>("typed");     // then text was typed
    // Answers for the save-changes prompt, used in order.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("saveAs"); // answers of the Save As dialog, empty: Cancel
    QTest::addColumn<QStringList>("messages"); // "<style>|<text>"; @ is the file
    QTest::addColumn<QString>("shown");        // the name handed on; empty: nothing opens
    QTest::addColumn<QByteArray>("fileAfter");

    // The answers are stored as ints so they fit the QList<int> column.
    const int yes = MsgAnswer::Yes, no = MsgAnswer::No, cancel = MsgAnswer::Cancel;
    // Expected prompt entry in the same "style|text" form that guardDecides builds from the
    // recorded messages; "@" is replaced by the path later.
    const QString asked = QStringLiteral("67|") + prompt(QStringLiteral("@"));
    const QString askedNew = QStringLiteral("67|") + prompt(kNewName);
    const QString file = QStringLiteral("@");
    const QByteArray old = page("old");
    // Yes appends the typed "more" to the old page, and the save ends the text with CRLF.
    const QByteArray saved = page("old") + "more\r\n";

    // Every row is added twice, once per command, and the prefix keeps the row names unique.
    for (const bool explorer : {false, true}) {
        const QByteArray how = explorer ? "explorer: " : "preview: ";
        // Returns the QTestData so that each row can chain its remaining columns after the
        // explorer flag.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow((how + name).constData()) << explorer;
        };
        // Nothing opened and nothing typed: the document is new and unchanged, so only the notice
        // appears.
        row("edge: unchanged never-saved document gives the notice, opens nothing")
            << false << false << QList<int>{} << QStringList{} << QStringList{QStringLiteral("0|") + kNotice}
            << QString() << old;
        row("nominal: unchanged saved document goes straight on")
            << true << false << QList<int>{} << QStringList{} << QStringList{} << file << old;
        row("nominal: Cancel in the prompt opens nothing")
            << true << true << QList<int>{cancel} << QStringList{} << QStringList{asked} << QString() << old;
        row("nominal: No shows the file as last saved")
            << true << true << QList<int>{no} << QStringList{} << QStringList{asked} << file << old;
        row("nominal: Yes saves first")
            << true << true << QList<int>{yes} << QStringList{} << QStringList{asked} << file << saved;
        // The document was never opened, so its name is kNewName; No hands that name on without
        // writing anything.
        row("edge: never saved, No hands on the new name")
            << false << true << QList<int>{no} << QStringList{} << QStringList{askedNew} << kNewName << old;
        // The guard counts a Yes whose save did not happen as Cancel.
        row("edge: never saved, Yes and Save As cancelled opens nothing")
            << false << true << QList<int>{yes} << QStringList{QString()} << QStringList{askedNew} << QString()
            << old;
        // Save As writes only the typed text over the old file, which gives "more\r\n".
        row("nominal: never saved, Yes and Save As shows the new file")
            << false << true << QList<int>{yes} << QStringList{QStringLiteral("@")} << QStringList{askedNew}
            << file << QByteArray("more\r\n");
    }
}

void TestPreview::guardDecides()
{
    QFETCH(bool, explorer);
    QFETCH(bool, saved);
    QFETCH(bool, typed);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, saveAs);
    QFETCH(QStringList, messages);
    QFETCH(QString, shown);
    QFETCH(QByteArray, fileAfter);

    // The space in the name checks that it reaches the title and the command line unchanged.
    const QString file = path(QStringLiteral("my page.html"));
    // Works on a copy, because the parameter is taken by value; strings without "@", such as
    // kNewName, come back unchanged.
    const auto at = [&file](QString text) { return text.replace(QLatin1Char('@'), file); };
    // The file always exists holding the old page, so fileAfter shows whether any save overwrote
    // it.
    QVERIFY(putFile(file, page("old")));
    if (saved)
        QVERIFY(document().openFile(file));
    if (typed)
        type(QStringLiteral("more"));
    for (int answer : answers)
        m_platform->messages.answers.push_back(answer);
    for (const QString &choice : saveAs)
        m_platform->commonDialog.fileAnswers.push_back(choice.isEmpty() ? std::nullopt
                                                                         : std::optional<QString>(at(choice)));

    if (explorer)
        QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreviewexplorer")));
    else
        QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));

    QStringList seen;
    // Flattens each recorded message into "style|prompt" so the whole sequence compares in one go.
    for (const auto &message : m_platform->messages.messages)
        seen.append(QString::number(message.style) + QLatin1Char('|') + message.prompt);
    QStringList expectedMessages;
    for (const QString &message : messages)
        expectedMessages.append(at(message));
    QCOMPARE(seen, expectedMessages);
    for (const auto &message : m_platform->messages.messages)
        QCOMPARE(message.title, kAppTitle);
    // Both queues are empty only if every prompt and dialog the row expected actually appeared,
    // and no more.
    QVERIFY(m_platform->messages.answers.empty());
    QVERIFY(m_platform->commonDialog.fileAnswers.empty());

    if (explorer) {
        // The explorer command never creates a preview window.
        QVERIFY(!preview());
        QCOMPARE(m_platform->launcher.commandLines,
                 shown.isEmpty() ? QStringList{} : QStringList{kExplorer + at(shown)});
    } else {
        QVERIFY(m_platform->launcher.commandLines.isEmpty());
        QCOMPARE(preview() != nullptr, !shown.isEmpty());
        // A browser is created only when something is shown.
        QCOMPARE(m_platform->browsers.created.size(), shown.isEmpty() ? 0 : 1);
        if (preview()) {
            QVERIFY(preview()->isVisible());
            // Exactly one navigation, to the path or to kNewName when the document was never
            // saved.
            QCOMPARE(fakeBrowser()->calls, QStringList{QStringLiteral("Navigate2:") + at(shown)});
            QCOMPARE(preview()->windowTitle(), QStringLiteral("Quillforge 1.3 - Preview: ") + at(shown));
        }
    }
    // The file holds the old page unless a Yes led to a write.
    QCOMPARE(contentOf(file), fileAfter);
}

void TestPreview::windowAsDesigned()
{
    // Spaces in the folder and the file name check that captions show the path unquoted.
    const QString name = path(QStringLiteral("folder with spaces/page one.htm"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("folder with spaces"))));
    openSaved(QStringLiteral("folder with spaces/page one.htm"), page("one"));
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));
    PreviewWindow *window = preview();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Every twips value below is turned into pixels at this window's dpi.
    const double dpi = twips::dpi(window);

    QCOMPARE(window->windowTitle(), QStringLiteral("Quillforge 1.3 - Preview: ") + name);
    // An equal cache key means the preview reuses the editor's icon.
    QCOMPARE(window->windowIcon().cacheKey(), editor().windowIcon().cacheKey());
    QCOMPARE(window->frameGeometry(), twips::toPixels(kDesignedWindow, dpi));
    QCOMPARE(fakeBrowser()->calls, QStringList{QStringLiteral("Navigate2:") + name});
    QCOMPARE(fakeBrowser()->objectName(), QStringLiteral("WebBrowser1"));

    QLabel &label = window->label();
    QCOMPARE(label.objectName(), QStringLiteral("Label1"));
    QCOMPARE(label.text(), QStringLiteral("Preview: ") + name);
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QVERIFY(label.alignment() & Qt::AlignHCenter);
    QVERIFY(label.font().bold());
    QCOMPARE(label.font().pointSizeF(), 13.5);
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(128, 0, 128));
    QCOMPARE(label.pos(), QPoint(0, 0));
    QCOMPARE(label.height(), twips::toPixels(735, dpi));

    // The resize steps at the designed size.
    QCOMPARE(fakeBrowser()->geometry(), twips::toPixels(QRect(0, 720, 8590, 4710), dpi));
    QCOMPARE(label.width(), twips::toPixels(8590, dpi));

    QCOMPARE(window->menuBar()->actions().size(), 1);
    QAction *file = window->menuBar()->actions().first();
    QCOMPARE(file->objectName(), QStringLiteral("file"));
    QCOMPARE(file->text(), QStringLiteral("&File"));
    QStringList items;
    for (QAction *item : file->menu()->actions()) {
        items.append(item->objectName() + QLatin1Char(' ') + item->text());
        QVERIFY(item->shortcut().isEmpty());
    }
    // The only menu holds Refresh and Close, and the loop above checks that neither has a
    // shortcut.
    QCOMPARE(items, (QStringList{QStringLiteral("filerefresh &Refresh"), QStringLiteral("fileclose &Close")}));

    // A name that looks like markup is shown as it is.
    QVERIFY(putFile(path(QStringLiteral("<b>bold<i>.html")), page("b")));
    // The close box destroys the window; QTRY waits because it does not disappear at once.
    window->close();
    QTRY_VERIFY(!preview());
    // Opened directly without openSaved, since only the caption matters here.
    QVERIFY(document().openFile(path(QStringLiteral("<b>bold<i>.html"))));
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));
    QCOMPARE(preview()->label().text(), QStringLiteral("Preview: ") + path(QStringLiteral("<b>bold<i>.html")));
    // With plain text the markup-like name stays literal instead of turning bold or italic.
    QCOMPARE(preview()->label().textFormat(), Qt::PlainText);
}

void TestPreview::lifecycle()
{
    const QString first = path(QStringLiteral("first.html"));
    const QString second = path(QStringLiteral("second.html"));
    openSaved(QStringLiteral("first.html"), page("first"));

    // absent -> shown: created with the current name.
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));
    // A QPointer tells hiding, where it stays set, apart from destruction, where it becomes null.
    QPointer<PreviewWindow> window = preview();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(m_platform->browsers.created.size(), 1);
    QCOMPARE(fakeBrowser()->calls, QStringList{QStringLiteral("Navigate2:") + first});

    // shown -> shown: to the front, nothing loaded again.
    editor().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));
    QCOMPARE(preview(), window.data());
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(m_platform->browsers.created.size(), 1);
    // Choosing the command again only raises the window: no second browser and no second
    // navigation.
    QCOMPARE(fakeBrowser()->calls.size(), 1);

    // shown -> hidden by Close; kept with its place and size.
    window->move(window->pos() + QPoint(30, 20));
    window->resize(700, 500);
    const QRect placed = window->frameGeometry();
    // Close from the menu only hides the window; the QPointer stays set.
    window->findChild<QAction *>(QStringLiteral("fileclose"))->trigger();
    QVERIFY(!window->isVisible());
    QVERIFY(window);

    // hidden -> shown: the old captions and page, even for another document.
    openSaved(QStringLiteral("second.html"), page("second"));
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));
    QCOMPARE(preview(), window.data());
    QVERIFY(window->isVisible());
    QCOMPARE(window->frameGeometry(), placed);
    QCOMPARE(window->windowTitle(), QStringLiteral("Quillforge 1.3 - Preview: ") + first);
    QCOMPARE(window->label().text(), QStringLiteral("Preview: ") + first);
    QCOMPARE(fakeBrowser()->calls, QStringList{QStringLiteral("Navigate2:") + first});
    // Refresh loads that same page again.
    window->filerefresh_Click();
    QCOMPARE(fakeBrowser()->calls.last(), QStringLiteral("Refresh"));

    // shown -> absent by the close box: nothing asked.
    window->close();
    QTRY_VERIFY(window.isNull());
    QVERIFY(m_platform->messages.messages.isEmpty());

    // absent -> shown: a fresh window with the current name, at its design.
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));
    QVERIFY(preview());
    // A second browser proves that this is a new window and not the hidden one.
    QCOMPARE(m_platform->browsers.created.size(), 2);
    QCOMPARE(preview()->windowTitle(), QStringLiteral("Quillforge 1.3 - Preview: ") + second);
    QCOMPARE(preview()->label().text(), QStringLiteral("Preview: ") + second);
    QCOMPARE(fakeBrowser()->calls, QStringList{QStringLiteral("Navigate2:") + second});
    // Under a window manager, the frame counts once the window is mapped in it.
    QTRY_COMPARE(preview()->frameGeometry(), twips::toPixels(kDesignedWindow, twips::dpi(preview())));

    // The editor stays usable meanwhile.
    editor().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    QTest::keyClicks(&editor().field(), QStringLiteral("<p>"));
    QVERIFY(editor().field().Text().contains(QLatin1String("<p>")));
    // Typing marks the document changed (-1) but loads nothing into the preview.
    QCOMPARE(document().DocumentChanged, -1);
    QCOMPARE(fakeBrowser()->calls.size(), 1);
}

void TestPreview::refreshFromMenuAndLabel()
{
    openSaved(QStringLiteral("refresh.html"), page("refresh"));
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));
    PreviewWindow *window = preview();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QString caption = window->windowTitle();
    // Starts from the first navigation, so each step below adds exactly its own calls.
    QStringList expected = fakeBrowser()->calls;

    window->findChild<QAction *>(QStringLiteral("filerefresh"))->trigger();
    expected.append(QStringLiteral("Refresh"));
    QCOMPARE(fakeBrowser()->calls, expected);

    // A left click anywhere on the label refreshes, so two clicks add two Refresh calls.
    QTest::mouseClick(&window->label(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(&window->label(), Qt::LeftButton, {}, window->label().rect().center());
    expected.append({QStringLiteral("Refresh"), QStringLiteral("Refresh")});
    QCOMPARE(fakeBrowser()->calls, expected);

    // A right click adds nothing and leaves the caption as it was.
    QTest::mouseClick(&window->label(), Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(fakeBrowser()->calls, expected);
    QCOMPARE(window->windowTitle(), caption);
}

void TestPreview::explorerCommandLine_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("nominal: plain path") << QStringLiteral("page.html");
    QTest::newRow("edge: spaces stay unquoted") << QStringLiteral("my web page.htm");
    QTest::newRow("edge: batch file") << QStringLiteral("RUN ME.BAT");
    // Shell characters reach the launcher as they are, with no quoting.
    QTest::newRow("robustness: shell characters") << QStringLiteral("a;b&$(c)'d\".txt");
}

void TestPreview::explorerCommandLine()
{
    QFETCH(QString, file);
    // The content is not HTML: the command hands on any opened file by its path.
    openSaved(file, "text");
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreviewexplorer")));
    QCOMPARE(m_platform->launcher.commandLines, QStringList{kExplorer + path(file)});
    QVERIFY(m_platform->messages.messages.isEmpty());
    QVERIFY(!preview());
}

void TestPreview::explorerFailureIsReported()
{
    openSaved(QStringLiteral("page.html"), page("p"));
    // With failure set, the fake launcher fails at start, and its text must appear as is in an
    // OkOnly box.
    m_platform->launcher.failure = QStringLiteral("Cannot start the web browser: none was found.");
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreviewexplorer")));
    QCOMPARE(m_platform->messages.messages,
             (QList<test::FakeMessageBoxes::Message>{
                 {QStringLiteral("Cannot start the web browser: none was found."), MsgStyle::OkOnly, kAppTitle}}));
    // A failed launch leaves the document's name and its unchanged state alone.
    QCOMPARE(document().DocumentName, path(QStringLiteral("page.html")));
    QCOMPARE(document().DocumentChanged, 0);

    // A browser that started, then failed at once, is reported when it ends.
    m_platform->messages.messages.clear();
    // With no failure set the launch succeeds and the editor leaves a lateFailure callback with
    // the launcher.
    m_platform->launcher.failure.reset();
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreviewexplorer")));
    QVERIFY(m_platform->messages.messages.isEmpty());
    QVERIFY(m_platform->launcher.lateFailure);
    const QString late = QStringLiteral("The web browser (sensible-browser) ended at once with a failure "
                                        "(exit status 1): Couldn't find a suitable web browser!");
    // Calling the callback stands for the browser exiting, and its text must be reported as it was
    // given.
    m_platform->launcher.lateFailure(late);
    QCOMPARE(m_platform->messages.messages,
             (QList<test::FakeMessageBoxes::Message>{{late, MsgStyle::OkOnly, kAppTitle}}));
    QCOMPARE(document().DocumentChanged, 0);
}

void TestPreview::savesRefreshTheShownPreview_data()
{
    QTest::addColumn<QString>("preview");  // "none", "shown", "hidden"
    QTest::addColumn<QString>("command");  // menu item that writes, or the prompt's
    QTest::addColumn<bool>("writes");      // the save succeeds
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<QString>("saveAs"); // the file Save As writes, below the folder

    // same is the open file itself; other is a different file in the top folder.
    const QString same = QStringLiteral("sub/refreshed.html");
    const QString other = QStringLiteral("moved.html");
    QTest::newRow("nominal: Save refreshes the shown preview") << "shown" << "filesave" << true << 1 << same;
    QTest::newRow("nominal: Save As refreshes the shown preview") << "shown" << "filesaveas" << true << 1 << same;
    // Save As to a different file sends one Navigate2 to it instead of a Refresh.
    QTest::newRow("nominal: Save As to another file follows the document there")
        << "shown" << "filesaveas" << true << 0 << other;
    // Answering Yes in New's save prompt saves, and that save refreshes the shown preview.
    QTest::newRow("nominal: Yes in New's prompt refreshes it") << "shown" << "filenew" << true << 1 << same;
    QTest::newRow("edge: a hidden preview is left alone") << "hidden" << "filesave" << true << 0 << same;
    QTest::newRow("edge: hidden, Save As") << "hidden" << "filesaveas" << true << 0 << same;
    QTest::newRow("edge: hidden, Save As to another file") << "hidden" << "filesaveas" << true << 0 << other;
    QTest::newRow("edge: no preview, nothing is made") << "none" << "filesave" << true << 0 << same;
    // The failed save is set up below by removing the file's folder.
    QTest::newRow("robustness: a failed save refreshes nothing") << "shown" << "filesave" << false << 0 << same;
    QTest::newRow("robustness: a cancelled Save As refreshes nothing")
        << "shown" << "filesaveas" << false << 0 << same;
}

void TestPreview::savesRefreshTheShownPreview()
{
    QFETCH(QString, preview);
    QFETCH(QString, command);
    QFETCH(bool, writes);
    QFETCH(int, refreshes);
    QFETCH(QString, saveAs);

    // The sub folder exists so that removing it later makes a plain Save fail.
    QVERIFY(QDir().mkpath(path(QStringLiteral("sub"))));
    const QString file = path(QStringLiteral("sub/refreshed.html"));
    openSaved(QStringLiteral("sub/refreshed.html"), page("r"));
    if (preview != QLatin1String("none")) {
        editor().findChild<QAction *>(QStringLiteral("filepreview"))->trigger();
        QVERIFY(this->preview());
        if (preview == QLatin1String("hidden"))
            this->preview()->findChild<QAction *>(QStringLiteral("fileclose"))->trigger();
    }
    // The hidden case keeps its fake browser, so its earlier calls are remembered as a baseline;
    // with no preview the baseline is empty.
    const QStringList callsBefore = fakeBrowser() ? fakeBrowser()->calls : QStringList{};
    // The change makes New ask its question and gives Save something to write.
    type(QStringLiteral("more"));

    if (command == QLatin1String("filenew"))
        m_platform->messages.answers.push_back(MsgAnswer::Yes);
    if (command == QLatin1String("filesaveas"))
        m_platform->commonDialog.fileAnswers.push_back(writes ? std::optional<QString>(path(saveAs))
                                                              : std::nullopt);
    // Its folder gone, the file cannot be written again.
    // The question about the vanished file is answered Yes; the write fails.
    if (!writes && command == QLatin1String("filesave")) {
        QVERIFY(QDir(path(QStringLiteral("sub"))).removeRecursively());
        m_platform->messages.answers.push_back(MsgAnswer::Yes);
    }
    editor().findChild<QAction *>(command)->trigger();

    // A successful write clears the changed flag to 0; otherwise it stays -1.
    QCOMPARE(document().DocumentChanged, writes ? 0 : -1);
    QCOMPARE(m_platform->browsers.created.size(), preview == QLatin1String("none") ? 0 : 1);
    if (fakeBrowser()) {
        // Only a shown preview follows a write to a different path: moved.html gives a Navigate2,
        // while sub/refreshed.html is the same file and gives a Refresh.
        const bool follows = preview == QLatin1String("shown") && writes && path(saveAs) != file;
        // The calls made before the save must stay untouched.
        QCOMPARE(fakeBrowser()->calls.mid(0, callsBefore.size()), callsBefore);
        QCOMPARE(fakeBrowser()->calls.mid(callsBefore.size()),
                 follows ? QStringList{QStringLiteral("Navigate2:") + path(saveAs)}
                         : QStringList(refreshes, QStringLiteral("Refresh")));
        QCOMPARE(this->preview()->isVisible(), preview == QLatin1String("shown"));
        // The captions name the file shown; a hidden window keeps its own.
        const QString shown = follows ? path(saveAs) : file;
        QCOMPARE(this->preview()->windowTitle(), QStringLiteral("Quillforge 1.3 - Preview: ") + shown);
        QCOMPARE(this->preview()->label().text(), QStringLiteral("Preview: ") + shown);
    }
}

// The real launcher on a search path holding no browser at all.
void TestPreview::explorerWithoutBrowserNamesWhatWasTried()
{
    // The real launcher with fakes for the rest, on an editor that lives on the stack apart from
    // m_editor.
    DesktopLauncher launcher;
    test::FakePlatform &p = *m_platform;
    Services services{p.messages, p.messages, p.clipboard, p.commonDialog, launcher, p.browsers};
    EditorWindow editor(services);
    editor.show();
    QVERIFY(putFile(path(QStringLiteral("nobrowser.html")), page("n")));
    QVERIFY(editor.document().openFile(path(QStringLiteral("nobrowser.html"))));

    QTemporaryDir empty;
    const QByteArray oldPath = qgetenv("PATH");
    // With PATH set to an empty folder no browser program can be found. PATH is restored right
    // after the trigger, before any check can return early.
    qputenv("PATH", empty.path().toLocal8Bit());
    editor.findChild<QAction *>(QStringLiteral("filepreviewexplorer"))->trigger();
    qputenv("PATH", oldPath);

    QCOMPARE(p.messages.messages.size(), 1);
    const auto &message = p.messages.messages.first();
    QCOMPARE(message.title, kAppTitle);
    QCOMPARE(message.style, int(MsgStyle::OkOnly));
    // With a browser configured at build time, only that program must be named; otherwise the
    // message must name all three fallbacks.
    const QString configured = QStringLiteral(QUILL_BROWSER_PROGRAM);
    const QStringList tried = configured.isEmpty()
        ? QStringList{QStringLiteral("sensible-browser"), QStringLiteral("x-www-browser"), QStringLiteral("xdg-open")}
        : QStringList{configured};
    QVERIFY2(message.prompt.startsWith(QLatin1String("Cannot start the web browser: ")), qPrintable(message.prompt));
    for (const QString &program : tried)
        QVERIFY2(message.prompt.contains(program), qPrintable(message.prompt));
    QCOMPARE(editor.document().DocumentChanged, 0);
}

void TestPreview::resizeArithmetic_data()
{
    QTest::addColumn<QSizeF>("outer");
    QTest::addColumn<double>("browserWidth");
    QTest::addColumn<double>("browserHeight");
    QTest::addColumn<double>("labelWidth");
    // Worked numbers: browser and label widths are width minus 200, browser height is height minus
    // 1320, so 8790 by 6030 gives 8590 and 4710.
    QTest::newRow("nominal: designed size") << QSizeF(8790, 6030) << 8590.0 << 4710.0 << 8590.0;
    QTest::newRow("nominal: large") << QSizeF(20000, 15000) << 19800.0 << 13680.0 << 19800.0;
    QTest::newRow("edge: exactly the margins") << QSizeF(200, 1320) << 0.0 << 0.0 << 0.0;
    // 150 minus 200 is below zero, so both widths clamp to 0, while 6000 minus 1320 gives 4680.
    QTest::newRow("edge: too narrow clamps widths") << QSizeF(150, 6000) << 0.0 << 4680.0 << 0.0;
    QTest::newRow("edge: too low clamps the height") << QSizeF(5000, 900) << 4800.0 << 0.0 << 4800.0;
    // Fractions pass through: 1000.5 minus 200 is 800.5, and 2000.25 minus 1320 is 680.25.
    QTest::newRow("edge: fractions kept") << QSizeF(1000.5, 2000.25) << 800.5 << 680.25 << 800.5;
}

void TestPreview::resizeArithmetic()
{
    QFETCH(QSizeF, outer);
    QFETCH(double, browserWidth);
    QFETCH(double, browserHeight);
    QFETCH(double, labelWidth);
    // Compares the whole Layout at once with exact doubles, with no rounding to pixels.
    QCOMPARE(PreviewWindow::layoutFor(outer), (PreviewWindow::Layout{browserWidth, browserHeight, labelWidth}));
}

void TestPreview::resizeSteps_data()
{
    QTest::addColumn<QSize>("size"); // pixels, outer
    QTest::newRow("nominal: larger") << QSize(900, 700);
    QTest::newRow("nominal: smaller") << QSize(400, 300);
    QTest::newRow("edge: lower than the margins") << QSize(300, 60);
    // The window cannot be made narrower than its minimum size, so the expected size is widened to
    // that minimum.
    QTest::newRow("edge: as narrow as the menu bar lets it") << QSize(10, 400);
}

void TestPreview::resizeSteps()
{
    QFETCH(QSize, size);
    // Rebuilds the editor over the real engine, replacing the one made in init.
    makeEditor(*m_engine);
    openSaved(QStringLiteral("resize.html"), page("resize"));
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));
    PreviewWindow *window = preview();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const double dpi = twips::dpi(window);
    QWidget &browser = window->browser();
    // The browser's position and the label's height are recorded here and must not change with the
    // size.
    const QPoint browserAt = browser.pos();
    const int labelHeight = window->label().height();

    window->resize(size);
    // QTRY because the resize takes effect only after events are processed.
    QTRY_COMPARE(window->size(), size.expandedTo(window->minimumSize()));
    // The outer size in twips goes through layoutFor, and each part is converted back to pixels
    // for the comparison.
    const PreviewWindow::Layout layout = PreviewWindow::layoutFor(twips::outerSize(window));
    QCOMPARE(browser.size(), QSize(twips::toPixels(layout.browserWidth, dpi),
                                   twips::toPixels(layout.browserHeight, dpi)));
    QCOMPARE(window->label().width(), twips::toPixels(layout.labelWidth, dpi));
    QCOMPARE(browser.pos(), browserAt);
    QCOMPARE(window->label().pos(), QPoint(0, 0));
    QCOMPARE(window->label().height(), labelHeight);
    // The page goes on working at any size.
    test::PageProbe probe(&browser);
    window->filerefresh_Click();
    QVERIFY(probe.waitForLoads(1));
}

void TestPreview::showsFileAsLastSaved()
{
    makeEditor(*m_engine);
    openSaved(QStringLiteral("shown.html"), page("As saved"));
    // The unsaved title sits only in the editor; answering No shows the file as it is on disk,
    // titled "As saved".
    type(QStringLiteral("<title>Not saved</title>"));
    m_platform->messages.answers.push_back(MsgAnswer::No);
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));
    QVERIFY(preview());
    test::PageProbe probe(&preview()->browser());
    QVERIFY(probe.isValid());
    QVERIFY(probe.waitForLoads(1));
    QVERIFY(probe.lastLoadSucceeded());
    QVERIFY2(probe.waitForTitle(QStringLiteral("As saved")), qPrintable(probe.title()));

    // The file changes behind the editor's back, Refresh: the page follows the file.
    QVERIFY(putFile(path(QStringLiteral("shown.html")), page("Saved again")));
    // The page does not follow changes on disk until it is refreshed.
    QCOMPARE(probe.title(), QStringLiteral("As saved"));
    preview()->findChild<QAction *>(QStringLiteral("filerefresh"))->trigger();
    QVERIFY(probe.waitForLoads(2));
    QVERIFY2(probe.waitForTitle(QStringLiteral("Saved again")), qPrintable(probe.title()));

    // A click on the label does the same.
    QVERIFY(putFile(path(QStringLiteral("shown.html")), page("Third")));
    QTest::mouseClick(&preview()->label(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(probe.waitForLoads(3));
    QVERIFY2(probe.waitForTitle(QStringLiteral("Third")), qPrintable(probe.title()));
    // The page is loaded from the local file's URL.
    QCOMPARE(probe.url(), QUrl::fromLocalFile(path(QStringLiteral("shown.html"))));
}

void TestPreview::pageFollowsSaves()
{
    makeEditor(*m_engine);
    openSaved(QStringLiteral("follow.html"), page("First"));
    editor().findChild<QAction *>(QStringLiteral("filepreview"))->trigger();
    QVERIFY(preview());
    test::PageProbe probe(&preview()->browser());
    QVERIFY(probe.waitForLoads(1));
    QVERIFY2(probe.waitForTitle(QStringLiteral("First")), qPrintable(probe.title()));

    QAction *save = editor().findChild<QAction *>(QStringLiteral("filesave"));
    // Replaces the whole text; each Save then reloads the shown page, so the load count rises by
    // one.
    editor().field().setText(QString::fromLatin1(page("Second")));
    save->trigger();
    QVERIFY(probe.waitForLoads(2));
    QVERIFY2(probe.waitForTitle(QStringLiteral("Second")), qPrintable(probe.title()));

    editor().field().setText(QString::fromLatin1(page("Third")));
    save->trigger();
    QVERIFY(probe.waitForLoads(3));
    QVERIFY2(probe.waitForTitle(QStringLiteral("Third")), qPrintable(probe.title()));
    QVERIFY(probe.lastLoadSucceeded());
    QCOMPARE(probe.url(), QUrl::fromLocalFile(path(QStringLiteral("follow.html"))));

    // Saved as another file, the page shown is that file.
    editor().field().setText(QString::fromLatin1(page("Fourth")));
    // Save As to followed.html moves the preview to that file's URL.
    m_platform->commonDialog.fileAnswers.push_back(path(QStringLiteral("followed.html")));
    editor().findChild<QAction *>(QStringLiteral("filesaveas"))->trigger();
    QVERIFY(probe.waitForLoads(4));
    QVERIFY2(probe.waitForTitle(QStringLiteral("Fourth")), qPrintable(probe.title()));
    QCOMPARE(probe.url(), QUrl::fromLocalFile(path(QStringLiteral("followed.html"))));
    // Later plain saves write to followed.html and keep reloading it.
    editor().field().setText(QString::fromLatin1(page("Fifth")));
    save->trigger();
    QVERIFY(probe.waitForLoads(5));
    QVERIFY2(probe.waitForTitle(QStringLiteral("Fifth")), qPrintable(probe.title()));
    QCOMPARE(probe.url(), QUrl::fromLocalFile(path(QStringLiteral("followed.html"))));
    // No prompt appeared at any point in the sequence.
    QVERIFY(m_platform->messages.messages.isEmpty());
}

void TestPreview::refreshKeepsScrollPosition()
{
    // The page scrolls itself down once per tab, counts its loads, and writes
    // both in its title; a reload that restores the scroll position shows the
    // second load at the same depth without scrolling again.
    const QByteArray longPage =
        "<html><head><title>start</title><script>"
        "var n = Number(sessionStorage.getItem('loads') || 0) + 1;"
        "sessionStorage.setItem('loads', n);"
        "function report() { document.title = n + ':' + Math.round(window.scrollY) + ':TAG'; }"
        "window.addEventListener('scroll', report);"
        "window.addEventListener('load', function () {"
        "  if (n == 1) window.scrollTo(0, 3000);"
        "  setTimeout(report, 300);"
        "});"
        "</script></head><body>"
        + QByteArray("<p style='height:40px'>line</p>").repeated(400) + "</body></html>";
    makeEditor(*m_engine);
    // Only the marker differs between the two versions, so the title shows which version loaded.
    openSaved(QStringLiteral("long.html"), QByteArray(longPage).replace("TAG", "one"));
    editor().findChild<QAction *>(QStringLiteral("filepreview"))->trigger();
    QVERIFY(preview());
    test::PageProbe probe(&preview()->browser());
    QVERIFY(probe.waitForLoads(1));
    // 1:3000:one means the first load, scrolled down by the page itself to 3000.
    QVERIFY2(probe.waitForTitle(QStringLiteral("1:3000:one")), qPrintable(probe.title()));

    editor().field().setText(QString::fromLatin1(QByteArray(longPage).replace("TAG", "two")));
    editor().findChild<QAction *>(QStringLiteral("filesave"))->trigger();
    QVERIFY(probe.waitForLoads(2));
    // 2:3000:two means that sessionStorage survived the reload, the new content loaded, and the
    // position came back without the page scrolling.
    QVERIFY2(probe.waitForTitle(QStringLiteral("2:3000:two")), qPrintable(probe.title()));
}

void TestPreview::unshowableNamesDoNotHang_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("robustness: file deleted since it was saved") << QStringLiteral("deleted");
    QTest::newRow("robustness: never saved, No") << QStringLiteral("never saved");
}

void TestPreview::unshowableNamesDoNotHang()
{
    QFETCH(QString, how);
    makeEditor(*m_engine);
    if (how == QLatin1String("deleted")) {
        openSaved(QStringLiteral("gone.html"), page("gone"));
        // The name still points at the path, but the file is gone by the time the preview loads
        // it.
        QVERIFY(QFile::remove(path(QStringLiteral("gone.html"))));
    } else {
        type(QStringLiteral("unsaved"));
        // No shows kNewName, which names no file on disk.
        m_platform->messages.answers.push_back(MsgAnswer::No);
    }
    QVERIFY(test::chooseMenuItem(editor(), QStringLiteral("filepreview")));
    QVERIFY(preview());
    test::PageProbe probe(&preview()->browser());
    // The load only has to end; whether it succeeded is not checked.
    QVERIFY(probe.waitForLoads(1));
    QVERIFY(preview()->isVisible());
    // A missing page must leave no modal dialog open.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // The editor answers at once.
    editor().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    const QString before = editor().field().Text();
    QTest::keyClicks(&editor().field(), QStringLiteral("x"));
    // One key adds one character, so the editor is still taking input.
    QCOMPARE(editor().field().Text().size(), before.size() + 1);
}

void TestPreview::pageCannotHoldTheEditor_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("typingAlong"); // the user types in the editor all the while
    QTest::newRow("robustness: alert loop") << QByteArray("for (var i = 0; i < 100000; ++i) alert('again');") << false;
    QTest::newRow("robustness: confirm loop") << QByteArray("while (!confirm('Leave?')) {}") << false;
    QTest::newRow("robustness: alert loop starting while the user types")
        << QByteArray("setTimeout(() => { for (var i = 0; i < 100000; ++i) alert('later'); }, 1500);") << true;
}

void TestPreview::pageCannotHoldTheEditor()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, typingAlong);
    makeEditor(*m_engine);
    const QString file = path(QStringLiteral("storm.html"));
    // The script starts only after onload has set the title.
    openSaved(QStringLiteral("storm.html"),
              "<html><head><title>Storm</title></head><body><script>window.onload = () => { document.title = "
              "'loaded'; " + script + " };</script></body></html>");
    editor().field().setFocus();
    // Focus on the field with the caret at the end, so every key is appended.
    editor().field().setSelStart(editor().field().Text().size());

    // Typing goes on at its own pace, boxes or not.
    QString typed;
    QTimer typist;
    connect(&typist, &QTimer::timeout, this, [&] {
        // Cycles a through z by length: the first key is 'a', and the 27th is 'a' again.
        const QChar c = QChar(char16_t(u'a' + typed.size() % 26));
        typed.append(c);
        typeInEditor(c);
    });

    QByteArray savedDuringBoxes;
    QString textDuringBoxes;
    // Starts pessimistic; it is cleared only if the editor becomes active while the fourth box is
    // open.
    bool editorBlocked = true;
    test::PageBoxAnswerer answerer([&](QDialog &box, int number) {
        // All work in the editor happens while the fourth box is open, proving that the box does
        // not lock the editor.
        if (number == 4) {
            typist.stop();
            // The user turns to the editor, types and saves there. Without
            // a window manager on the test display, the switch is made here.
            QApplication::setActiveWindow(m_editor.get());
            // Recorded before typing, because the checks depend on the editor really being active.
            editorBlocked = QApplication::activeWindow() != m_editor.get();
            typeInEditor(QStringLiteral("<p>"));
            QApplication::setActiveWindow(m_editor.get());
            // Ctrl+S saves from the editor while the page's box is still open.
            QTest::keyClick(m_editor->windowHandle(), Qt::Key_S, Qt::ControlModifier);
            savedDuringBoxes = contentOf(file);
            textDuringBoxes = editor().field().Text();
            // After this, currentBox() is null and boxesSeen stays at 4 until the window closes.
            test::PageBoxAnswerer::tickStop(box);
        }
        // No to a confirm until then, so that the page asks again.
        const bool asks = box.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
        // Earlier confirms get Cancel so the page keeps asking; alerts and the fourth box get Ok.
        test::PageBoxAnswerer::click(box, number == 4 || !asks ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    });

    action(m_editor.get(), "filepreview")->trigger();
    QPointer<PreviewWindow> window = preview();
    QVERIFY(window);
    if (typingAlong)
        typist.start(30);
    // Allows up to 20 seconds for the page to raise four boxes.
    QTRY_COMPARE_WITH_TIMEOUT(answerer.boxesSeen(), 4, 20000);

    QVERIFY(!editorBlocked);
    QVERIFY2(textDuringBoxes.endsWith(typed + QStringLiteral("<p>")), qPrintable(textDuringBoxes));
    // The save writes the editor's text followed by CRLF.
    QCOMPARE(QString::fromUtf8(savedDuringBoxes), textDuringBoxes + QStringLiteral("\r\n"));
    QVERIFY(savedDuringBoxes.contains(typed.toLatin1()));
    QCOMPARE(document().DocumentChanged, 0);
    // Every key reached the editor, before and after the boxes.
    typeInEditor(QStringLiteral("z"));
    QVERIFY(editor().field().Text().endsWith(typed + QStringLiteral("<p>z")));
    if (typingAlong)
        QVERIFY(typed.size() > 20);

    // Stopped, the page asks nothing more; its close box still ends it.
    QVERIFY(!test::PageBoxAnswerer::currentBox());
    window->close();
    // Waits for the close box to destroy the window; no further box may appear.
    QTRY_VERIFY(window.isNull());
    QCOMPARE(answerer.boxesSeen(), 4);
}

void TestPreview::hiddenPageStopsRunning_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("keepsItsState"); // shown again, the page goes on where it was

    // A script that never returns cannot be paused, so this row expects the page to be discarded
    // and loaded again.
    QTest::newRow("robustness: script that never returns")
        << QByteArray("document.title = 'n 1'; setTimeout(() => { for (;;) {} }, 100);") << false;
    QTest::newRow("nominal: busy timer")
        << QByteArray("var n = 0; setInterval(() => { document.title = 'n ' + (++n);"
                      " for (var t = Date.now(); Date.now() - t < 30;) {} }, 40);")
        << true;
    // Busy for 80 ms of every 90, yet the page should be frozen and keep its count.
    QTest::newRow("nominal: timer busy 80 ms of every 90")
        << QByteArray("var n = 0; setInterval(() => { document.title = 'n ' + (++n);"
                      " let t = Date.now(); while (Date.now() - t < 80); }, 90);")
        << true;
}

void TestPreview::hiddenPageStopsRunning()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, keepsItsState);
    makeEditor(*m_engine);
    openSaved(QStringLiteral("busy.html"), "<html><head><title>Busy</title></head><body><script>" + script
                                               + "</script></body></html>");
    action(m_editor.get(), "filepreview")->trigger();
    QPointer<PreviewWindow> window = preview();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    test::PageProbe probe(&window->browser());
    QVERIFY(probe.waitForLoads(1));
    // A title starting with "n " shows that the script has started.
    QTRY_VERIFY_WITH_TIMEOUT(probe.title().startsWith(QLatin1String("n ")), 10000);
    const qint64 pid = probe.renderProcessPid();
    QVERIFY(pid > 0);

    // Share of a core the process uses, measured over the last half second
    // or more; -1 while measuring, 0 once the process has gone.
    qint64 lastCpu = -1;
    QElapsedTimer lastAt;
    // First call records a baseline and returns -1, as does any call within 500 ms of it. Later,
    // CPU going from 1000 to 1400 ms over 500 ms gives 0.8 of a core; a negative reading means the
    // process is gone, and counts as 0.
    const auto share = [&]() -> double {
        const qint64 cpu = test::PageProbe::processCpuMs(pid);
        if (cpu < 0)
            return 0;
        if (lastCpu < 0 || lastAt.elapsed() < 500) {
            if (lastCpu < 0) {
                lastCpu = cpu;
                lastAt.start();
            }
            return -1;
        }
        const double used = double(cpu - lastCpu) / lastAt.elapsed();
        lastCpu = cpu;
        lastAt.start();
        return used;
    };
    // The machine may be shared: a fifth of a core is busy enough.
    bool busy = false;
    // Latched, so one sample above 0.2 is enough even if later samples fall.
    QTRY_VERIFY_WITH_TIMEOUT(busy = busy || share() > 0.2, 10000);

    action(window, "fileclose")->trigger();
    QVERIFY(!window->isVisible());
    // Resets the baseline so that idleness is measured only after the window has been hidden.
    lastCpu = -1;
    bool idle = false;
    QTRY_VERIFY_WITH_TIMEOUT(idle = idle || [&] {
        const double used = share();
        // Skips the -1 measuring results and asks for less than a twentieth of a core.
        return used >= 0 && used < 0.05;
    }(), 15000);
    const QString hiddenTitle = probe.title();
    // The row says whether the hidden page should be frozen or discarded.
    QCOMPARE(probe.lifecycleState(),
             keepsItsState ? QStringLiteral("Frozen") : QStringLiteral("Discarded"));

    // The editor's processes together, the engine's among them, go quiet:
    // read only at the ends of two seconds, as reading costs time itself.
    const qint64 self = QCoreApplication::applicationPid();
    const qint64 treeBefore = test::PageProbe::processTreeCpuMs(self);
    QElapsedTimer treeClock;
    treeClock.start();
    // QTRY serves as a wait that keeps processing events for at least two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(treeClock.elapsed() >= 2000, 5000);
    // For example, 100 ms of CPU over 2000 ms is 0.05 of a core, under the limit of 0.08.
    const double treeShare = double(test::PageProbe::processTreeCpuMs(self) - treeBefore) / treeClock.elapsed();
    QVERIFY2(treeShare < 0.08, qPrintable(QStringLiteral("%1 of a core").arg(treeShare)));

    // Shown again: the same page, running.
    action(m_editor.get(), "filepreview")->trigger();
    // Showing it again reuses the hidden window and its page.
    QCOMPARE(preview(), window.data());
    QVERIFY(window->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(probe.lifecycleState(), QStringLiteral("Active"), 10000);
    QCOMPARE(probe.url(), QUrl::fromLocalFile(path(QStringLiteral("busy.html"))));
    if (keepsItsState) {
        // mid(2) drops "n ", so "n 57" gives 57; a frozen page continues from that count, and the
        // count must rise.
        const int before = hiddenTitle.mid(2).toInt();
        QTRY_VERIFY_WITH_TIMEOUT(probe.title().mid(2).toInt() > before, 10000);
    } else {
        // A discarded page starts over, so only the running script's prefix is checked.
        QTRY_VERIFY_WITH_TIMEOUT(probe.title().startsWith(QLatin1String("n ")), 10000);
    }

    // The close box ends it for good.
    window->close();
    // Afterwards preview() is null, so the fixture's cleanup finds no window left.
    QTRY_VERIFY(window.isNull());
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
