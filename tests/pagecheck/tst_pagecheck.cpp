#include "document/document.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "pagecheck/pagecheck.h"
#include "pagecheck/pagecheckcommands.h"
#include "pagecheck/pagecheckwindow.h"
#include "snippets/snippettexts.h"
#include "testhelpers.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QContextMenuEvent>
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

private:
    struct Editor
    {
        test::FakePlatform platform;
        EditorWindow window{platform.services};
    };
    static void triggerCheckPage(EditorWindow &editor);
    static PageCheckWindow *checkWindow(EditorWindow &editor)
    {
        return editor.findChild<PageCheckWindow *>(QStringLiteral("pageCheck"));
    }
};

void TestPageCheck::findings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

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
    QVERIFY2(got == expected, qPrintable(got.join(QStringLiteral("\n"))));
}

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
    QTest::newRow("edge: surrogate pair is one column") << QStringLiteral("\U0001F600x") << 1 << 2 << 2;
    QTest::newRow("edge: column past the line stops at its end") << QStringLiteral("ab\r\ncd") << 1 << 9 << 2;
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
    text += table::Open + table::RowOpen + table::CornerCell + table::TitleCellBefore + QStringLiteral("1")
          + table::TitleCellAfter + table::RowClose + table::RowOpen + table::RowTitleBefore
          + QStringLiteral("1") + table::RowTitleAfter + table::DataCellBefore + QStringLiteral("1 1")
          + table::DataCellAfter + table::RowClose + table::Close;
    const pagecheck::Result result = pagecheck::check(text, PageCheckCommands::snippetTexts());
    QVERIFY(result.failure.isEmpty());
    QVERIFY(result.findings.size() >= 5);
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
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), field.viewport()->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(field.viewport(), &event);
    QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *check = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QLatin1String("Check Page..."))
            check = action;
    }
    QVERIFY(check);
    QVERIFY(check->isEnabled());
    menu->close();
    check->trigger();
}

void TestPageCheck::fromTheContextMenu_data()
{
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
    if (saved) {
        QVERIFY(test::putFile(dir.filePath(QStringLiteral("p.html")), text.toUtf8()));
        QVERIFY(e.window.document().openFile(dir.filePath(QStringLiteral("p.html"))));
        text = e.window.field().Text();
    } else {
        e.window.field().setText(text);
    }
    e.window.field().setSelStart(3);
    e.window.field().setSelLength(4);
    const int changed = e.window.document().DocumentChanged;
    const QString caption = e.window.windowTitle();
    const bool undo = e.window.field().isUndoAvailable();

    triggerCheckPage(e.window);
    PageCheckWindow *window = checkWindow(e.window);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTreeWidget &list = window->list();
    QCOMPARE(list.topLevelItemCount(), (ownFindings > 0) + (snippetFindings > 0));
    if (ownFindings > 0) {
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
    QVERIFY(e.platform.messages.messages.isEmpty());

    // The editor stays usable while the window is open.
    e.window.activateWindow();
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
    triggerCheckPage(e.window);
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
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(0)).center());
    QCOMPARE(e.window.field().SelStart(), 0);
}

void TestPageCheck::cleanPageSaysSo()
{
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    e.window.field().setText(page(QStringLiteral("<p>Hi</p>")));
    triggerCheckPage(e.window);
    QVERIFY(checkWindow(e.window));
    QCOMPARE(checkWindow(e.window)->summary().text(), QStringLiteral("No problems found: the page is clean HTML."));
    QCOMPARE(checkWindow(e.window)->list().topLevelItemCount(), 0);

    // Checking again refreshes the same window.
    e.window.field().setText(page(QStringLiteral("<div>x")));
    triggerCheckPage(e.window);
    QCOMPARE(e.window.findChildren<PageCheckWindow *>().size(), 1);
    QVERIFY(checkWindow(e.window)->summary().text().startsWith(QLatin1String("1 finding(s) in what you wrote")));
}

QTEST_MAIN(TestPageCheck)
#include "tst_pagecheck.moc"
