/*
 * Qt Test cases for the page check, covering three parts: the checker functions called directly
 * (pagecheck::check, positionOf, forEachTagAttribute), the CheckRun that hands a copy of the text
 * to a separate checker program and reports through its finished signal, and the PageCheckWindow
 * that the editor's Check Page... context-menu action opens as a non-modal child named pageCheck.
 * GUI tests build an Editor (a fake platform plus an editor window), start a check through the
 * context menu, wait until the run stops, then read the window's grouped tree rows and summary.
 * Several tests swap the checker for a small shell script, or block the run's writer on a
 * semaphore. This holds a check in progress while the window or editor is closed or the text is
 * edited. Findings carry a 1-based line and column, in which a tab or a surrogate pair counts as
 * one column, plus a text position that each test keeps in agreement with positionOf.
 */
#include "document/document.h"
#include "editor/busyindicator.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "pagecheck/checkrun.h"
#include "pagecheck/pagecheck.h"
#include "pagecheck/pagecheckcommands.h"
#include "pagecheck/pagecheckwindow.h"
#include "snippets/snippettexts.h"
#include "testhelpers.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QScreen>
#include <QSignalSpy>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace qf;
using pagecheck::Finding;

namespace {

const QString kHead = QStringLiteral("<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n");
const QString kTail = QStringLiteral("\n</body></html>\n");

QString page(const QString &body)
{
    return kHead + body + kTail;
}

} // namespace

// Each private slot is one test; a slot with a _data partner runs once per row added there, and
// the row names start with nominal, edge or robustness.
class TestPageCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findings_data();
    void findings();
    void positions_data();
    void positions();
    void snippetsOnlyPageIsAllSnippets();
    void fromTheContextMenu_data();
    void fromTheContextMenu();
    void choosingPutsTheCaret();
    void cleanPageSaysSo();
    void links_data();
    void links();
    void linkScanAgreesWithPattern();
    void manyFindingsAreCountedNotAllListed();
    void hostilePageCostsOnlyTheCheck_data();
    void hostilePageCostsOnlyTheCheck();
    void closingStopsTheCheck();
    void noCopyOfTheTextIsLeft_data();
    void noCopyOfTheTextIsLeft();
    void editorClosesDuringCheck();
    void checkerEndings_data();
    void checkerEndings();
    void checksAgainAfterSave();
    void findingsFollowEdits();
    void followedFindingsMatchAFreshCheck();
    void checkAgainButton();
    void placedOnTheEditorsScreen();

private:
    // The platform is declared first because the window is built from platform.services; members
    // are constructed in declaration order and destroyed in reverse, so the services outlive the
    // window. Tests read platform.messages to see which message boxes the editor raised, and queue
    // answers there.
    struct Editor
    {
        test::FakePlatform platform;
        EditorWindow window{platform.services};
    };
    // Opens the text field's context menu with a synthetic mouse event at (10,10) of its viewport
    // and triggers the enabled Check Page... action. A QVERIFY failure inside returns only from
    // this helper, so a caller that goes on must test QTest::currentTestFailed().
    static void triggerCheckPage(EditorWindow &editor);
    // Check Page from the context menu, then its result.
    static bool checkPage(EditorWindow &editor);
    // Flattens every group of the window's tree into line:column:level:message rows and drops the
    // group headings. It has no own/snippet field, so tests strip ":own" from expectations written
    // in the findings() form.
    static QStringList listed(PageCheckWindow &window);
    // Null once no PageCheckWindow named pageCheck is left under the editor, which tests use to
    // see that a closed window has gone.
    static PageCheckWindow *checkWindow(EditorWindow &editor)
    {
        return editor.findChild<PageCheckWindow *>(QStringLiteral("pageCheck"));
    }
};

// Each expected row reads line:column:level:message:origin, where origin is own for the writer's
// text and snippet for text matching PageCheckCommands::snippetTexts(). Rows list findings in the
// order check() returns them, which puts the writer's findings before the snippets' even when
// those come earlier in the text.
void TestPageCheck::findings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // This tag is 30 characters long. After <p> it takes columns 4 to 33, so in the row below the
    // snippet's image is found at column 4 and the writer's at column 34.
    const QString snippetImage = QStringLiteral("<img src=\"image1.gif\"border=0>");
    QTest::newRow("nominal: clean page") << page(QStringLiteral("<p>Hi</p>")) << QStringList{};
    QTest::newRow("nominal: unclosed element")
        << page(QStringLiteral("<div><p>Hi</p>"))
        << QStringList{QStringLiteral("3:1:Warning:missing </div>:own")};
    QTest::newRow("nominal: bad nesting")
        << page(QStringLiteral("<p><b><i>Hi</b></i></p>"))
        << QStringList{QStringLiteral("3:7:Warning:replacing unexpected b with </b>:own"),
                       QStringLiteral("3:16:Warning:inserting implicit <i>:own"),
                       QStringLiteral("3:16:Warning:trimming empty <i>:own")};
    // <p>x is four characters, so the image tag starts at column 5.
    QTest::newRow("nominal: missing alt")
        << page(QStringLiteral("<p>x<img src=\"a.png\"></p>"))
        << QStringList{QStringLiteral("3:5:Warning:<img> lacks \"alt\" attribute:own")};
    QTest::newRow("edge: the snippet's own image is the snippets'")
        << page(QStringLiteral("<p>") + snippetImage + QStringLiteral("<img src=\"b.png\"></p>"))
        << QStringList{QStringLiteral("3:34:Warning:<img> lacks \"alt\" attribute:own"),
                       QStringLiteral("3:4:Warning:<img> lacks \"alt\" attribute:snippet")};
    QTest::newRow("edge: <font> edited still counts as the snippets'")
        << page(QStringLiteral("<p><font face=\"Courier\" color=#FF0000 size=5>x</font></p>"))
        << QStringList{QStringLiteral("3:4:Warning:<font> element removed from HTML5:snippet")};
    QTest::newRow("edge: --!> closes the comment as browsers close it, the rest is checked")
        << page(QStringLiteral("<!--note--!>\n<div>x"))
        << QStringList{QStringLiteral("4:1:Warning:missing </div>:own"),
                       QStringLiteral("3:9:Warning:comment closed with \"--!>\" (browsers accept it; HTML expects \"-->\"):snippet")};
    // The tab is column 1, the emoji (two UTF-16 units) column 2, and the image tag column 3.
    QTest::newRow("edge: tabs and characters beyond 16 bits count one column")
        << page(QStringLiteral("\t\U0001F600<img src=\"a.png\">"))
        << QStringList{QStringLiteral("3:3:Warning:<img> lacks \"alt\" attribute:own")};
    QTest::newRow("edge: CR LF and lone CR break lines")
        << (kHead + QStringLiteral("<p>\r\nx\rab<img src=\"a.png\"></p>") + kTail)
        << QStringList{QStringLiteral("5:3:Warning:<img> lacks \"alt\" attribute:own")};
    QTest::newRow("edge: a lone CR right after a tag still starts the line")
        << page(QStringLiteral("<img src=\"b.png\" alt=\"\">\r<img src=\"a.png\">"))
        << QStringList{QStringLiteral("4:1:Warning:<img> lacks \"alt\" attribute:own")};
    QTest::newRow("robustness: empty text")
        << QString() << QStringList{QStringLiteral("1:1:Warning:inserting missing 'title' element:own")};
    QTest::newRow("robustness: NUL and markup soup do not stop the check")
        << page(QStringLiteral("<p>a") + QChar(0) + QStringLiteral("b</p><<>></x>"))
        << QStringList{QStringLiteral("3:14:Warning:discarding unexpected </x>:own")};
}

void TestPageCheck::findings()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // check() gets the snippet texts so it can mark findings that fall in them as fromSnippets.
    const pagecheck::Result result = pagecheck::check(text, PageCheckCommands::snippetTexts());
    QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
    QStringList got;
    for (const Finding &f : result.findings) {
        if (f.line > 0)
            QCOMPARE(f.position, pagecheck::positionOf(text, f.line, f.column));
        got.append(QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(f.line)
                       .arg(f.column)
                       .arg(pagecheck::levelName(f.level), f.message,
                            f.fromSnippets ? QStringLiteral("snippet") : QStringLiteral("own")));
    }
    // The whole lists are compared, so order and count must both match; on failure the message
    // prints what the checker returned, one finding per line.
    QVERIFY2(got == expected, qPrintable(got.join(QStringLiteral("\n"))));
}

// Columns are 1-based and counted in characters, while the position is a UTF-16 index into the
// text. CR LF, LF or a lone CR each end one line.
void TestPageCheck::positions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("position");

    QTest::newRow("nominal: first character") << QStringLiteral("abc") << 1 << 1 << 0;
    QTest::newRow("nominal: CR LF counts two") << QStringLiteral("ab\r\ncd") << 2 << 2 << 5;
    QTest::newRow("nominal: LF") << QStringLiteral("ab\ncd") << 2 << 1 << 3;
    QTest::newRow("edge: lone CR breaks the line") << QStringLiteral("ab\rcd") << 2 << 2 << 4;
    QTest::newRow("edge: CR CR LF is two breaks") << QStringLiteral("a\r\r\nb") << 3 << 1 << 4;
    // The emoji fills indexes 0 and 1 yet counts as one column, so column 2 is index 2.
    QTest::newRow("edge: surrogate pair is one column") << QStringLiteral("\U0001F600x") << 1 << 2 << 2;
    // A column beyond the line clamps to the index of that line's break, here 2, instead of
    // running into the next line.
    QTest::newRow("edge: column past the line stops at its end") << QStringLiteral("ab\r\ncd") << 1 << 9 << 2;
    // A line beyond the last clamps to the end of the text, here its size 2.
    QTest::newRow("edge: line past the text gives its end") << QStringLiteral("ab") << 7 << 1 << 2;
    QTest::newRow("edge: the page as a whole") << QStringLiteral("ab") << 0 << 0 << 0;
}

void TestPageCheck::positions()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, position);
    QCOMPARE(pagecheck::positionOf(text, line, column), qsizetype(position));
}

void TestPageCheck::snippetsOnlyPageIsAllSnippets()
{
    // Every snippet of the Tags and JavaScript menus and a generated table,
    // written as the commands write them: nothing is the writer's.
    using namespace snippettexts;
    QString text;
    for (Snippet s : {Snippet::Header, Snippet::Comment, Snippet::Font, Snippet::Image, Snippet::Sound,
                      Snippet::StatusBarScroller, Snippet::PopUpWindow})
        text += snippettexts::text(s);
    // The table is assembled in the order the pieces are named: open, a header row with a corner
    // cell and one title cell, a data row with a row title and one cell, then close.
    text += table::Open + table::RowOpen + table::CornerCell + table::TitleCellBefore + QStringLiteral("1")
          + table::TitleCellAfter + table::RowClose + table::RowOpen + table::RowTitleBefore
          + QStringLiteral("1") + table::RowTitleAfter + table::DataCellBefore + QStringLiteral("1 1")
          + table::DataCellAfter + table::RowClose + table::Close;
    const pagecheck::Result result = pagecheck::check(text, PageCheckCommands::snippetTexts());
    QVERIFY(result.failure.isEmpty());
    // At least five findings are required, so the page cannot pass merely because the checker
    // found nothing.
    QVERIFY(result.findings.size() >= 5);
    // Any finding not marked fromSnippets is collected as line:column message, so a failure shows
    // which ones were counted as the writer's; the list must stay empty.
    QStringList own;
    for (const Finding &f : result.findings) {
        if (!f.fromSnippets)
            own.append(QStringLiteral("%1:%2 %3").arg(f.line).arg(f.column).arg(f.message));
    }
    QCOMPARE(own, QStringList{});
    // The ones named as written on purpose are among them.
    const auto mentions = [&result](const QString &what) {
        return std::any_of(result.findings.begin(), result.findings.end(),
                           [&what](const Finding &f) { return f.message.contains(what); });
    };
    QVERIFY(mentions(QStringLiteral("<font>")));
    QVERIFY(mentions(QStringLiteral("\"bgcolor\"")));
    QVERIFY(mentions(QStringLiteral("--!>")));
}

void TestPageCheck::triggerCheckPage(EditorWindow &editor)
{
    TextField &field = editor.field();
    // The global position is mapped from the same viewport point, so the menu opens where the
    // event says it was asked for.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), field.viewport()->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(field.viewport(), &event);
    // The context menu must be the active popup as soon as sendEvent returns; QVERIFY fails the
    // test if none appeared.
    QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *check = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QLatin1String("Check Page..."))
            check = action;
    }
    QVERIFY(check);
    QVERIFY(check->isEnabled());
    // The menu is closed before the action fires, so no popup is still open when the check window
    // is shown.
    menu->close();
    check->trigger();
}

void TestPageCheck::fromTheContextMenu_data()
{
    // ownFindings and snippetFindings are the child counts of the writer's group and the snippets'
    // group; a group with no findings does not appear in the tree.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ownFindings");
    QTest::addColumn<int>("snippetFindings");
    QTest::addColumn<bool>("saved");
    QTest::newRow("nominal: own mistakes listed first") << page(QStringLiteral("<div><font>x</font>")) << 1 << 1 << false;
    QTest::newRow("nominal: clean, saved document stays unchanged")
        << page(QStringLiteral("<p>Hi</p>")) << 0 << 0 << true;
}

void TestPageCheck::fromTheContextMenu()
{
    QFETCH(QString, text);
    QFETCH(int, ownFindings);
    QFETCH(int, snippetFindings);
    QFETCH(bool, saved);

    QTemporaryDir dir;
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    // The saved case opens a real file, so the document has a path and no unsaved changes. The
    // text is then re-read from the field because the later comparisons must match what the field
    // holds.
    if (saved) {
        QVERIFY(test::putFile(dir.filePath(QStringLiteral("p.html")), text.toUtf8()));
        QVERIFY(e.window.document().openFile(dir.filePath(QStringLiteral("p.html"))));
        text = e.window.field().Text();
    } else {
        e.window.field().setText(text);
    }
    // A selection at 3 with length 4 is recorded, along with the change counter, caption and undo
    // state, to show the check moves none of them.
    e.window.field().setSelStart(3);
    e.window.field().setSelLength(4);
    const int changed = e.window.document().DocumentChanged;
    const QString caption = e.window.windowTitle();
    const bool undo = e.window.field().isUndoAvailable();

    QVERIFY(checkPage(e.window));
    PageCheckWindow *window = checkWindow(e.window);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTreeWidget &list = window->list();
    // Each bool adds 1 or 0: two groups when both kinds of finding exist, none for a clean page.
    QCOMPARE(list.topLevelItemCount(), (ownFindings > 0) + (snippetFindings > 0));
    if (ownFindings > 0) {
        // The writer's group comes first, headed "In your text"; the snippets' group is the last
        // one.
        QVERIFY(list.topLevelItem(0)->text(0).startsWith(QLatin1String("In your text")));
        QCOMPARE(list.topLevelItem(0)->childCount(), ownFindings);
    }
    if (snippetFindings > 0)
        QCOMPARE(list.topLevelItem(list.topLevelItemCount() - 1)->childCount(), snippetFindings);
    QCOMPARE(list.headerItem()->text(0), QStringLiteral("Line"));
    QCOMPARE(list.headerItem()->text(3), QStringLiteral("Message"));

    // Nothing about the document moved.
    QCOMPARE(e.window.field().Text(), text);
    QCOMPARE(e.window.document().DocumentChanged, changed);
    QCOMPARE(e.window.windowTitle(), caption);
    QCOMPARE(e.window.field().SelStart(), 3);
    QCOMPARE(e.window.field().SelLength(), 4);
    QCOMPARE(e.window.field().isUndoAvailable(), undo);
    // The check reports only in its own window, never through a message box of the platform.
    QVERIFY(e.platform.messages.messages.isEmpty());

    // The editor stays usable while the window is open.
    e.window.activateWindow();
    // With the non-modal window still open, the re-activated editor must take typed keys; z must
    // reach the field and the window must stay visible.
    QVERIFY(QTest::qWaitForWindowActive(&e.window));
    QTest::keyClicks(&e.window.field(), QStringLiteral("z"));
    QVERIFY(e.window.field().Text().contains(u'z'));
    QVERIFY(window->isVisible());
}

void TestPageCheck::choosingPutsTheCaret()
{
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    // Line 3 starts after two CR LF lines; the image is in column 5.
    const QString text = QStringLiteral("<!DOCTYPE html>\r\n<html><head><title>t</title></head><body>\r\n"
                                        "\tab\U0001F600<img src=\"a.png\">\r\n</body></html>");
    e.window.field().setText(text);
    QVERIFY(checkPage(e.window));
    PageCheckWindow *window = checkWindow(e.window);
    QVERIFY(window);
    QTreeWidget &list = window->list();
    QTreeWidgetItem *finding = list.topLevelItem(0)->child(0);
    QCOMPARE(finding->text(0), QStringLiteral("3"));
    QCOMPARE(finding->text(1), QStringLiteral("5"));
    QCOMPARE(finding->text(2), QStringLiteral("Warning"));
    QCOMPARE(finding->text(3), QStringLiteral("<img> lacks \"alt\" attribute"));

    const QRect at = list.visualItemRect(finding);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at.center());
    const qsizetype image = text.indexOf(QLatin1String("<img"));
    QCOMPARE(e.window.field().SelStart(), image);
    QCOMPARE(e.window.field().SelLength(), 0);
    QCOMPARE(e.window.field().Text(), text);

    // A group heading is no place in the text.
    e.window.field().setSelStart(0);
    // A click on the group heading leaves the caret where it was.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(0)).center());
    QCOMPARE(e.window.field().SelStart(), 0);
}

void TestPageCheck::cleanPageSaysSo()
{
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    e.window.field().setText(page(QStringLiteral("<p>Hi</p>")));
    QVERIFY(checkPage(e.window));
    QVERIFY(checkWindow(e.window));
    QCOMPARE(checkWindow(e.window)->summary().text(), QStringLiteral("No problems found: the page is clean HTML."));
    QCOMPARE(checkWindow(e.window)->list().topLevelItemCount(), 0);

    // Checking again refreshes the same window.
    e.window.field().setText(page(QStringLiteral("<div>x")));
    QVERIFY(checkPage(e.window));
    // Exactly one PageCheckWindow remains: the second check updates the window it finds by name
    // rather than making another.
    QCOMPARE(e.window.findChildren<PageCheckWindow *>().size(), 1);
    QVERIFY(checkWindow(e.window)->summary().text().startsWith(QLatin1String("1 finding(s) in what you wrote")));
}

bool TestPageCheck::checkPage(EditorWindow &editor)
{
    triggerCheckPage(editor);
    // A QVERIFY failure in triggerCheckPage only returned from that helper, so stop here with
    // false instead of waiting for a check that never began.
    if (QTest::currentTestFailed())
        return false;
    // True once the run has stopped, false if that takes over 60 s.
    return QTest::qWaitFor([&editor] { return !editor.pageCheck().run().isRunning(); }, 60000);
}

QStringList TestPageCheck::listed(PageCheckWindow &window)
{
    QStringList rows;
    QTreeWidget &list = window.list();
    for (int g = 0; g < list.topLevelItemCount(); ++g) {
        for (int i = 0; i < list.topLevelItem(g)->childCount(); ++i) {
            const QTreeWidgetItem *item = list.topLevelItem(g)->child(i);
            rows.append(QStringLiteral("%1:%2:%3:%4").arg(item->text(0), item->text(1), item->text(2), item->text(3)));
        }
    }
    return rows;
}

void TestPageCheck::links_data()
{
    // Each row gives a page body, whether the page is checked as saved, and the expected link
    // findings as line:column:message, the column being where the attribute value starts.
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("expected");

    // saved defaults to true, so only the unsaved row passes it.
    const auto row = [](const char *name, const QString &body, const QStringList &expected, bool saved = true) {
        QTest::newRow(name) << body << saved << expected;
    };
    row("nominal: a file that is there", QStringLiteral("<img src=\"image.png\" alt=\"\">"), {});
    // <a href=" is nine characters, so the value begins at column 10.
    row("nominal: a missing file", QStringLiteral("<a href=\"missing.html\">x</a>"),
        {QStringLiteral("3:10:link to \"missing.html\": there is no such file")});
    row("nominal: a file named in another letter case", QStringLiteral("<img src=\"Image.PNG\" alt=\"\">"),
        {QStringLiteral("3:11:link to \"Image.PNG\": on disk it is \"image.png\" (letter case differs)")});
    row("edge: a folder named in another letter case", QStringLiteral("<p>\n<a href=\"SUB/Page.html\">x</a>"),
        {QStringLiteral("4:10:link to \"SUB/Page.html\": on disk it is \"sub/Page.html\" (letter case differs)")});
    row("nominal: a fragment naming an id", QStringLiteral("<a href=\"#s1\">x</a><h2 id=\"s1\">S</h2>"), {});
    row("nominal: a fragment naming a name= anchor", QStringLiteral("<a href='#n1'>x</a><a name=n1></a>"), {});
    row("nominal: a fragment naming nothing", QStringLiteral("<a href=\"#nowhere\">x</a>"),
        {QStringLiteral("3:10:link to \"#nowhere\": no id or name \"nowhere\" in the page")});
    row("edge: a fragment is told by its letter case", QStringLiteral("<a href=\"#S1\">x</a><p id=\"s1\">p</p>"),
        {QStringLiteral("3:10:link to \"#S1\": no id or name \"S1\" in the page")});
    row("edge: # and #top lead to the top of any page", QStringLiteral("<a href=\"#\">x</a><a href=\"#top\">y</a>"), {});
    row("edge: a percent-encoded fragment", QStringLiteral("<a href=\"#a%20b\">x</a><p id=\"a b\">p</p>"), {});
    // The first link through its </a> is 37 characters, and the second's value starts nine further
    // on, at column 47.
    row("nominal: a query string is not part of the file",
        QStringLiteral("<a href=\"image.png?v=2&amp;w=3\">x</a><a href=\"gone.png?v=2\">y</a>"),
        {QStringLiteral("3:47:link to \"gone.png?v=2\": there is no such file")});
    row("edge: percent-encoded names", QStringLiteral("<a href=\"a%20b.html\">x</a><a href=\"a%20c.html\">y</a>"),
        {QStringLiteral("3:36:link to \"a%20c.html\": there is no such file")});
    // %DIR% becomes the temporary folder in links(), in the body and in the expected message
    // alike.
    row("nominal: file: URLs", QStringLiteral("<a href=\"file://%DIR%/image.png\">x</a>\n<a href=\"file://%DIR%/no.png\">y</a>"),
        {QStringLiteral("4:10:link to \"file://%DIR%/no.png\": there is no such file")});
    row("nominal: other addresses are never fetched",
        QStringLiteral("<a href=\"http://example.invalid/x.html\">a</a><a href=\"https://example.invalid/\">b</a>"
                       "<a href=\"mailto:a@example.invalid\">c</a><script src=\"//cdn.example.invalid/x.js\"></script>"
                       "<a href=\"javascript:void(0)\">d</a><img src=\"data:image/png;base64,AA\" alt=\"\">"),
        {});
    row("nominal: src, href and action, quoted or not",
        QStringLiteral("<script src=missing.js></script>\n<form action='send.cgi'></form>"),
        {QStringLiteral("3:13:link to \"missing.js\": there is no such file"),
         QStringLiteral("4:15:link to \"send.cgi\": there is no such file")});
    row("edge: a link in another folder, with a fragment", QStringLiteral("<a href=\"sub/Page.html#x\">x</a>"), {});
    row("edge: a folder", QStringLiteral("<a href=\"sub/\">x</a>"), {});
    row("edge: links in comments are left alone", QStringLiteral("<!-- <a href=\"gone.html\">x</a> -->"), {});
    // With no path the relative link is not judged, but the fragment still is, and it is the only
    // finding.
    row("edge: an unsaved page says nothing of relative links, checks its fragments",
        QStringLiteral("<a href=\"missing.html\">x</a><a href=\"#nowhere\">y</a>"),
        {QStringLiteral("3:38:link to \"#nowhere\": no id or name \"nowhere\" in the page")}, false);
    // The tab is column 1, the emoji column 2, and the nine characters of <a href=" columns 3 to
    // 11, so the value is at column 12.
    row("edge: a tab and a character beyond 16 bits count one column each",
        QStringLiteral("\t\U0001F600<a href=\"gone.html\">x</a>"),
        {QStringLiteral("3:12:link to \"gone.html\": there is no such file")});
}

void TestPageCheck::links()
{
    QFETCH(QString, body);
    QFETCH(bool, saved);
    QFETCH(QStringList, expected);
    // The folder holds image.png, "a b.html" and sub/Page.html, and the rows' links are judged
    // against exactly these.
    QTemporaryDir dir;
    QVERIFY(test::putFile(dir.filePath(QStringLiteral("image.png")), "png"));
    QVERIFY(test::putFile(dir.filePath(QStringLiteral("a b.html")), "x"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(test::putFile(dir.filePath(QStringLiteral("sub/Page.html")), "x"));
    body.replace(QLatin1String("%DIR%"), dir.path());
    for (QString &line : expected)
        line.replace(QLatin1String("%DIR%"), dir.path());

    const QString text = page(body);
    // For a saved page the path names page.html in the folder, which need not exist; relative
    // links are looked up beside it. An empty path means the page is unsaved.
    const pagecheck::Result result = pagecheck::check(text, PageCheckCommands::snippetTexts(),
                                                      saved ? dir.filePath(QStringLiteral("page.html")) : QString());
    QStringList got;
    for (const Finding &f : result.findings) {
        // Only Link findings are compared; the HTML warnings the bodies also raise are left out.
        if (f.level != Finding::Level::Link)
            continue;
        QCOMPARE(f.position, pagecheck::positionOf(text, f.line, f.column));
        got.append(QStringLiteral("%1:%2:%3").arg(f.line).arg(f.column).arg(f.message));
    }
    QVERIFY2(got == expected, qPrintable(got.join(QStringLiteral("\n"))));
    QCOMPARE(result.linkCount, expected.size());
}

// The tags' link and target attributes as a pattern finds them, tag by tag:
// what the hand scanner must find, on random tag soup.
void TestPageCheck::linkScanAgreesWithPattern()
{
    // A tag here is < and an ASCII letter up to the next >, with no < or > inside; attributes are
    // searched only within such a tag.
    static const QRegularExpression tag(QStringLiteral("<[A-Za-z][^<>]*>"));
    // The lookbehind rejects names that continue a longer one, such as data-href. Groups 2, 3 and
    // 4 hold a double-quoted, single-quoted or unquoted value.
    static const QRegularExpression attribute(
        QStringLiteral("(?<![\\w-])(href|src|action|id|name)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto byPattern = [](const QString &text) {
        QStringList found;
        for (const auto &t : tag.globalMatch(text)) {
            for (const auto &a : attribute.globalMatch(t.captured())) {
                // Takes the first of groups 2 to 4 that took part in the match; an empty quoted
                // value still has a start of its own, so it is picked.
                int which = 2;
                while (which < 4 && a.capturedStart(which) < 0)
                    ++which;
                const QString name = a.captured(1).toLower();
                const bool target = name == QLatin1String("id") || name == QLatin1String("name");
                // Each entry holds the target flag, the value's absolute index (tag start plus the
                // value's offset inside the tag) and the value itself, so order, place and content
                // must all agree.
                found.append(QStringLiteral("%1 %2 [%3]")
                                 .arg(target)
                                 .arg(t.capturedStart() + a.capturedStart(which))
                                 .arg(a.captured(which)));
            }
        }
        return found;
    };
    const auto byScanner = [](const QString &text) {
        QStringList found;
        // The scanner is asked about the whole text, from 0 to its size, and each value it reports
        // is written in the same form.
        pagecheck::forEachTagAttribute(text, 0, text.size(), [&found](bool target, qsizetype at, QStringView value) {
            found.append(QStringLiteral("%1 %2 [%3]").arg(target).arg(at).arg(value));
        });
        return found;
    };
    // Pieces that make and break tags and attributes, in any letter case,
    // with the characters that case folding or Unicode classes could treat
    // as letters or spaces.
    const QStringList pieces = {
        QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<a"), QStringLiteral("<P"), QStringLiteral("</"),
        QStringLiteral("href"), QStringLiteral("HrEf"), QStringLiteral("src"), QStringLiteral("\u017frc"),
        QStringLiteral("action"), QStringLiteral("id"), QStringLiteral("ID"), QStringLiteral("name"),
        QStringLiteral("\u0131d"), QStringLiteral("\u0130D"), QStringLiteral("na\u212Ae"), QStringLiteral("data-"),
        QStringLiteral("x"), QStringLiteral("_"), QStringLiteral("-"), QStringLiteral("."), QStringLiteral("\u00e9"),
        QStringLiteral("="), QStringLiteral("= "), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\n"),
        QStringLiteral("\v"), QStringLiteral("\f"), QStringLiteral("\r"), QStringLiteral("\u00a0"),
        QStringLiteral("\u0085"), QStringLiteral("\u2003"), QStringLiteral("\""), QStringLiteral("'"),
        QStringLiteral("a.html"), QStringLiteral("#top"), QStringLiteral("&amp;"), QStringLiteral("\U0001F600")};
    // A fixed seed makes all 20,000 rounds repeat. Each text has 1 to 23 pieces, since the upper
    // bound of bounded is excluded.
    QRandomGenerator random(24);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int count = random.bounded(1, 24);
        for (int i = 0; i < count; ++i)
            text += pieces.at(random.bounded(pieces.size()));
        const QStringList expected = byPattern(text);
        const QStringList actual = byScanner(text);
        if (actual != expected)
            QFAIL(qPrintable(QStringLiteral("%1: %2 against %3")
                                 .arg(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)),
                                      actual.join(u'|'), expected.join(u'|'))));
    }
}

void TestPageCheck::manyFindingsAreCountedNotAllListed()
{
    // 3,000 of the writer's findings on one line and 1,500 of the snippets'.
    QString body;
    // Each image tag is 17 characters long, lacks alt, and is one finding of the writer's.
    for (int i = 0; i < 3000; ++i)
        body += QStringLiteral("<img src=\"a.png\">");
    body += u'\n';
    for (int i = 0; i < 1500; ++i)
        body += QStringLiteral("<font>x</font>");
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    e.window.field().setText(page(body));
    QVERIFY(checkPage(e.window));
    PageCheckWindow *window = checkWindow(e.window);
    QVERIFY(window);
    QTreeWidget &list = window->list();
    QCOMPARE(list.topLevelItemCount(), 2);
    // The heading counts all 3000, while each group lists at most 1000 children.
    QCOMPARE(list.topLevelItem(0)->text(0), QStringLiteral("In your text (3000)"));
    QCOMPARE(list.topLevelItem(0)->childCount(), 1000);
    QCOMPARE(list.topLevelItem(1)->childCount(), 1000);
    // The last listed one of the long line is where the checker says.
    const QTreeWidgetItem *last = list.topLevelItem(0)->child(999);
    QCOMPARE(last->text(0), QStringLiteral("3"));
    QCOMPARE(last->text(1), QString::number(999 * 17 + 1));
    // Left out of the list are 2000 of the writer's findings and 500 of the snippets', 2500 in
    // all.
    QVERIFY2(window->summary().text().contains(QLatin1String("2500 more are not")), qPrintable(window->summary().text()));
}

void TestPageCheck::hostilePageCostsOnlyTheCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("finding");
    QString attributes;
    for (int i = 0; i < 200000; ++i)
        attributes += QStringLiteral(" a%1=1").arg(i);
    // This row is not wrapped by page(), so the whole page is one line and the typing in the test
    // shifts this finding's column.
    QTest::newRow("robustness: nested 100,000 deep")
        << QStringLiteral("<html><body>") + QStringLiteral("<div>").repeated(100000) + QStringLiteral("x")
               + QStringLiteral("</div>").repeated(100000)
        << QStringLiteral("1:10015:Error:more than 2000 elements are open here (left unclosed or nested); "
                          "the HTML checker does not check a page beyond that");
    QTest::newRow("robustness: 33,000 unclosed nested tags")
        << page(QStringLiteral("<b>").repeated(33000) + u'x')
        << QStringLiteral("3:6001:Error:more than 2000 elements are open here (left unclosed or nested); "
                          "the HTML checker does not check a page beyond that");
    QTest::newRow("robustness: one tag with 200,000 attributes")
        << page(QStringLiteral("<p") + attributes + QStringLiteral(">x</p>"))
        << QStringLiteral("3:1:Error:this tag has 200000 attributes; the HTML checker does not check a page with "
                          "more than 2000 in one tag");
    QString broken;
    for (int i = 0; i < 20000; ++i)
        broken += QStringLiteral("<td><font color=red><p>cell <i>text</b></td></tr>\n");
    QTest::newRow("robustness: inline elements left open line after line")
        << page(broken)
        << QStringLiteral("1003:5:Error:more than 2000 elements are open here (left unclosed or nested); "
                          "the HTML checker does not check a page beyond that");
}

void TestPageCheck::hostilePageCostsOnlyTheCheck()
{
    QFETCH(QString, text);
    QFETCH(QString, finding);
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    e.window.field().setText(text);
    // With the caret at 0, the typing below lands before the whole page.
    e.window.field().setSelStart(0);
    triggerCheckPage(e.window);
    // The check must still be running here, so the typing that follows happens during it.
    QVERIFY(e.window.pageCheck().run().isRunning());

    // The window takes keys while the checker works.
    e.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&e.window));
    QTest::keyClicks(&e.window.field(), QStringLiteral("ok"));
    QVERIFY(e.window.field().Text().startsWith(QLatin1String("ok")));
    QVERIFY(e.window.pageCheck().run().isRunning());

    QVERIFY(QTest::qWaitFor([&e] { return !e.window.pageCheck().run().isRunning(); }, 30000));
    // In the first row the page is one line. The finding found at column 12 + 5 * 2000 + 1 = 10013
    // is therefore listed two columns later, at 10015, after the typed "ok".
    PageCheckWindow *window = checkWindow(e.window);
    QVERIFY(window);
    // Checked as it was when the check began; the place follows the typing.
    QTRY_COMPARE(listed(*window), QStringList{finding});
    // The field holds the typing followed by the page exactly as it was checked.
    QCOMPARE(e.window.field().Text(), QStringLiteral("ok") + text);
}

void TestPageCheck::closingStopsTheCheck()
{
    // A checker that works until it is stopped: a real one may finish, and
    // its process go, before the window is closed.
    QTemporaryDir dir;
    // The script replaces itself with sleep through exec, so the process id the run started is the
    // one that must disappear.
    const QString program = dir.filePath(QStringLiteral("checker"));
    QVERIFY(test::putFile(program, "#!/bin/sh\nexec sleep 60\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    e.window.field().setText(page(QStringLiteral("<b>").repeated(33000)));
    // setProgram must be called before the trigger so this run starts the script.
    e.window.pageCheck().run().setProgram(program);
    triggerCheckPage(e.window);
    CheckRun &run = e.window.pageCheck().run();
    QVERIFY(run.isRunning());
    QPointer<QProcess> process = run.findChild<QProcess *>();
    QVERIFY(process);
    // Started once its copy of the text is written.
    QTRY_VERIFY(process->processId() > 0);
    // The id is kept because it is needed after the window closes, to look the process up in
    // /proc.
    const qint64 pid = process->processId();
    QTRY_VERIFY(e.window.busyIndicator().isBusy());

    QVERIFY(checkWindow(e.window)->close());
    // Closing the window has stopped the run by the time close() returns.
    QVERIFY(!run.isRunning());
    QTRY_VERIFY(!e.window.busyIndicator().isBusy());
    // The checker is gone, not left working.
    QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(pid)));
    QVERIFY(e.platform.messages.messages.isEmpty());
}

void TestPageCheck::noCopyOfTheTextIsLeft_data()
{
    QTest::addColumn<int>("closeAfter"); // 0 at once, 1 once the checker runs, 2 never
    QTest::newRow("nominal: the check ends") << 2;
    QTest::newRow("robustness: closed while the copy is written") << 0;
    QTest::newRow("robustness: closed while the checker runs") << 1;
}

void TestPageCheck::noCopyOfTheTextIsLeft()
{
    QFETCH(int, closeAfter);
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // TMPDIR points at a fresh folder for this test so any temporary copy of the text lands where
    // it can be counted; the guard restores the old value however the test ends.
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const auto restore = qScopeGuard([&oldTemp] { qputenv("TMPDIR", oldTemp); });
    {
        // The editor lives in this block, so it is destroyed before the folder is listed.
        Editor e;
        e.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e.window));
        e.window.field().setText(page(QStringLiteral("<p>words <b>").repeated(1000)));
        CheckRun &run = e.window.pageCheck().run();
        // The copy is written only once the window has closed.
        QSemaphore writing;
        // Only row 0 blocks the writer. Its start hook waits on the semaphore, so the copy cannot
        // be written until the window has been closed.
        if (closeAfter == 0)
            run.writer().start([&writing] { writing.acquire(); });
        triggerCheckPage(e.window);
        if (closeAfter == 1) {
            QProcess *process = run.findChild<QProcess *>();
            QVERIFY(process);
            QTRY_VERIFY(process->processId() > 0);
        }
        if (closeAfter < 2)
            QVERIFY(checkWindow(e.window)->close());
        // Releasing is harmless in rows 1 and 2, where nothing waits on the semaphore.
        writing.release();
        QTRY_VERIFY(!run.isRunning());
    }
    // Nothing may remain in the temporary folder, hidden entries included.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

void TestPageCheck::editorClosesDuringCheck()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("checker"));
    QVERIFY(test::putFile(program, "#!/bin/sh\nexec sleep 60\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    e.window.pageCheck().run().setProgram(program);
    triggerCheckPage(e.window);
    QVERIFY(e.window.pageCheck().run().isRunning());
    // The busy bar is shown while the script keeps the check running.
    QTRY_VERIFY(e.window.busyIndicator().bar().isVisible());
    // The close goes on to the usual question, not refused as long work.
    e.platform.messages.answers = {MsgAnswer::No};
    // The single queued No answers the editor's question, so close() goes ahead. The run is
    // stopped by the close, and exactly one message was shown.
    QVERIFY(e.window.close());
    QVERIFY(!e.window.pageCheck().run().isRunning());
    QCOMPARE(e.platform.messages.messages.size(), 1);
}

void TestPageCheck::checkerEndings_data()
{
    // Each script is the body of a /bin/sh checker, and finding is the single message the run must
    // report for it.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("finding");
    QTest::newRow("robustness: the checker crashes")
        << QStringLiteral("kill -SEGV $$")
        << QStringLiteral("The HTML checker crashed on this page; the page was not checked. The editor and your "
                          "text are fine.");
    QTest::newRow("robustness: the checker hangs")
        << QStringLiteral("exec sleep 60") << QStringLiteral("The HTML checker was stopped after 1 s on this page; "
                                                             "the page was not checked.");
    // The script reads all its input first, then prints output the run cannot use, and exits with
    // status 0.
    QTest::newRow("robustness: the checker answers nonsense")
        << QStringLiteral("cat >/dev/null; echo nonsense")
        << QStringLiteral("The HTML checker failed on this page (status 0).");
    QTest::newRow("robustness: the checker fails") << QStringLiteral("exit 3")
                                                   << QStringLiteral("The HTML checker failed on this page (status 3).");
    // An empty script means no program file is written, so starting it fails.
    QTest::newRow("robustness: no checker") << QString()
                                            << QStringLiteral("The HTML checker program (%PROGRAM%) could not be started.");
}

void TestPageCheck::checkerEndings()
{
    QFETCH(QString, script);
    QFETCH(QString, finding);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("checker"));
    if (!script.isEmpty()) {
        QVERIFY(test::putFile(program, ("#!/bin/sh\n" + script + "\n").toUtf8()));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // %PROGRAM% becomes the script's path, which the start failure names.
    finding.replace(QLatin1String("%PROGRAM%"), program);
    // The run is built on its own, with no editor, to see the result it sends through finished.
    CheckRun run(program);
    // The 1000 ms limit is the one the hanging row expects in its message.
    run.setLimitMsecs(1000);
    QSignalSpy ended(&run, &CheckRun::finished);
    run.start({page(QStringLiteral("<p>x</p>")), PageCheckCommands::snippetTexts(), QString()});
    QVERIFY(ended.wait(10000));
    QVERIFY(!run.isRunning());
    // finished carries the pagecheck::Result as its first argument.
    const auto result = ended.first().first().value<pagecheck::Result>();
    QCOMPARE(result.findings.size(), 1);
    QCOMPARE(result.findings.first().message, finding);
    QCOMPARE(result.findings.first().line, 0);
    QCOMPARE(result.findings.first().level, Finding::Level::Error);
}

void TestPageCheck::checksAgainAfterSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.html"));
    QVERIFY(test::putFile(path, page(QStringLiteral("<p>Hi</p>")).toUtf8()));
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    QVERIFY(e.window.document().openFile(path));
    QVERIFY(checkPage(e.window));
    PageCheckWindow *window = checkWindow(e.window);
    QCOMPARE(window->list().topLevelItemCount(), 0);

    // The save action is found by its object name, filesave.
    QAction *save = e.window.findChild<QAction *>(QStringLiteral("filesave"));
    QVERIFY(save);
    e.window.field().setText(page(QStringLiteral("<p>Hi</p><img src=\"Missing.png\" alt=\"\">")));
    save->trigger();
    // The save runs the check again in the open window. <p>Hi</p> is 9 characters and <img src="
    // is 10, so the value starts at column 20.
    QTRY_COMPARE(listed(*window),
                 QStringList{QStringLiteral("3:20:Link:link to \"Missing.png\": there is no such file")});
    // Link findings get a group of their own, with its count in the heading.
    QCOMPARE(window->list().topLevelItem(0)->text(0), QStringLiteral("Local links that lead nowhere (1)"));

    // A closed window is not brought back by a save.
    QVERIFY(window->close());
    // The window leaves the editor's children only after closing, so wait for that before saving.
    QTRY_VERIFY(!checkWindow(e.window));
    save->trigger();
    // With the window closed, a save starts no run and makes no window.
    QVERIFY(!e.window.pageCheck().run().isRunning());
    QVERIFY(!checkWindow(e.window));
}

void TestPageCheck::findingsFollowEdits()
{
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    const QString text = page(QStringLiteral("<p>x<img src=\"a.png\"></p>"));
    e.window.field().setText(text);
    QVERIFY(checkPage(e.window));
    PageCheckWindow *window = checkWindow(e.window);
    // listed has no origin field, so :own is removed from the findings() form.
    QCOMPARE(listed(*window), QStringList{QStringLiteral("3:5:Warning:<img> lacks \"alt\" attribute:own")}
                                  .replaceInStrings(QStringLiteral(":own"), QString()));

    // Two lines typed at the top, and a word before the image on its line.
    e.window.activateWindow();
    e.window.field().setSelStart(0);
    QTest::keyClicks(&e.window.field(), QStringLiteral("a"));
    QTest::keyClick(&e.window.field(), Qt::Key_Return);
    QTest::keyClick(&e.window.field(), Qt::Key_Return);
    const qsizetype image = e.window.field().Text().indexOf(QLatin1String("<img"));
    e.window.field().setSelStart(image);
    // Five characters typed right before the image move it from column 5 to column 10.
    QTest::keyClicks(&e.window.field(), QStringLiteral("word "));
    QTRY_COMPARE(listed(*window), QStringList{QStringLiteral("5:10:Warning:<img> lacks \"alt\" attribute")});
    QVERIFY(window->summary().text().contains(QLatin1String("The text has changed since")));

    // A click still leads to the image.
    QTreeWidgetItem *finding = window->list().topLevelItem(0)->child(0);
    QTest::mouseClick(window->list().viewport(), Qt::LeftButton, {}, window->list().visualItemRect(finding).center());
    QCOMPARE(e.window.field().SelStart(), e.window.field().Text().indexOf(QLatin1String("<img")));
}

// Random typing and deleting while a check runs, in the lines with no tag:
// every finding, placed through the edits, stands where a fresh check of the
// edited text puts it.
void TestPageCheck::followedFindingsMatchAFreshCheck()
{
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    QString body;
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("plain words here\n<p>x<img src=\"a.png\"></p>\nmore words\t\u00e9\U0001F600 too\n");
    e.window.field().setText(page(body));
    TextField &field = e.window.field();
    CheckRun &run = e.window.pageCheck().run();
    QSemaphore writing;
    // The writer waits on the semaphore, so all 150 edits happen while the check is still running.
    run.writer().start([&writing] { writing.acquire(); });
    triggerCheckPage(e.window);
    PageCheckWindow *window = checkWindow(e.window);
    QVERIFY(run.isRunning());

    e.window.activateWindow();
    field.setFocus();
    QRandomGenerator random(1234);
    const QString typed = QStringLiteral("ab \t");
    for (int edit = 0; edit < 150; ++edit) {
        const QString text = field.Text();
        // A character in a line without a tag.
        qsizetype at = -1;
        // Up to 1000 random tries pick an index on a line other than the first that holds no < or
        // >, and that is neither a line feed nor part of a surrogate pair. Edits there change
        // where findings are, not what is found.
        for (int tries = 0; tries < 1000 && at < 0; ++tries) {
            const qsizetype p = random.bounded(int(text.size()));
            const qsizetype lineStart = text.lastIndexOf(u'\n', p) + 1;
            qsizetype lineEnd = text.indexOf(u'\n', p);
            lineEnd = lineEnd < 0 ? text.size() : lineEnd;
            if (text.at(p) != u'\n' && !text.at(p).isSurrogate() && lineStart > 0
                && !QStringView(text).mid(lineStart, lineEnd - lineStart).contains(u'<')
                && !QStringView(text).mid(lineStart, lineEnd - lineStart).contains(u'>'))
                at = p;
        }
        QVERIFY(at >= 0);
        field.setSelStart(at);
        // Delete removes the chosen character, which is never a line feed; Return splits its line;
        // otherwise one of a, b, space or tab is typed.
        switch (random.bounded(3)) {
        case 0:
            QTest::keyClick(&field, Qt::Key_Delete);
            break;
        case 1:
            QTest::keyClick(&field, Qt::Key_Return);
            break;
        default:
            QTest::keyClicks(&field, typed.mid(random.bounded(int(typed.size())), 1));
            break;
        }
    }
    writing.release();
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 30000);
    // The window must report that its listed places were moved through the edits.
    QTRY_VERIFY(window->hasFollowedEdits());
    const QStringList followed = listed(*window);
    // One row per image, 40 in all.
    QCOMPARE(followed.size(), 40);

    // Each followed finding leads to where a fresh check puts it.
    const pagecheck::Result fresh = pagecheck::check(field.Text(), PageCheckCommands::snippetTexts());
    QCOMPARE(fresh.findings.size(), followed.size());
    for (qsizetype i = 0; i < fresh.findings.size(); ++i) {
        const Finding &f = fresh.findings.at(i);
        QCOMPARE(followed.at(i), QStringLiteral("%1:%2:%3:%4").arg(f.line).arg(f.column)
                                     .arg(pagecheck::levelName(f.level), f.message));
        QTreeWidgetItem *item = window->list().topLevelItem(0)->child(int(i));
        // Scrolling first gives the item an on-screen rectangle to click.
        window->list().scrollToItem(item);
        QTest::mouseClick(window->list().viewport(), Qt::LeftButton, {}, window->list().visualItemRect(item).center());
        QCOMPARE(field.SelStart(), f.position);
    }
    // And a check made now lists the same.
    QTest::mouseClick(&window->checkAgainButton(), Qt::LeftButton);
    QTRY_VERIFY(!run.isRunning());
    QCOMPARE(listed(*window), followed);
}

void TestPageCheck::checkAgainButton()
{
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    e.window.field().setText(page(QStringLiteral("<div>x")));
    QVERIFY(checkPage(e.window));
    PageCheckWindow *window = checkWindow(e.window);
    QCOMPARE(listed(*window).size(), 1);
    // The text changes after the first check, so the clean result below can only come from the
    // button.
    e.window.field().setText(page(QStringLiteral("<p>x</p>")));
    QTest::mouseClick(&window->checkAgainButton(), Qt::LeftButton);
    QVERIFY(e.window.pageCheck().run().isRunning());
    // The button is disabled while its run is going and enabled again once the run ends.
    QVERIFY(!window->checkAgainButton().isEnabled());
    QTRY_VERIFY(!e.window.pageCheck().run().isRunning());
    QCOMPARE(window->summary().text(), QStringLiteral("No problems found: the page is clean HTML."));
    QVERIFY(window->checkAgainButton().isEnabled());
}

void TestPageCheck::placedOnTheEditorsScreen()
{
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    const QRect area = e.window.screen()->availableGeometry();
    // The editor near the bottom right corner: beside it is off the screen.
    e.window.move(area.right() - e.window.frameGeometry().width() / 2, area.bottom() - e.window.frameGeometry().height() / 2);
    // Waits until the move has been applied and the editor's center is inside the available area.
    QTRY_VERIFY(area.contains(e.window.frameGeometry().center()));
    e.window.field().setText(page(QStringLiteral("<div>x")));
    QVERIFY(checkPage(e.window));
    PageCheckWindow *window = checkWindow(e.window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The check window's whole frame must fit in the area; on failure the message gives its x, y,
    // width and height.
    QTRY_VERIFY2(area.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));

    // Moved by the user, closed, and opened again where it was left.
    const QPoint left = area.topLeft() + QPoint(40, 60);
    window->move(left);
    QTRY_COMPARE(window->frameGeometry().topLeft(), left);
    QVERIFY(window->close());
    QTRY_VERIFY(!checkWindow(e.window));
    QVERIFY(checkPage(e.window));
    window = checkWindow(e.window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Opened again by a new check, the window stands where it was moved to before it closed.
    QTRY_COMPARE(window->frameGeometry().topLeft(), left);
}

// QTEST_MAIN creates the application object the widgets need and runs every test slot of
// TestPageCheck.
QTEST_MAIN(TestPageCheck)
#include "tst_pagecheck.moc"
