/*
 * Tests the editor's text commands: Go to Line, Close Tag and opening the page a link names. Most
 * tests build a whole EditorWindow over a fake platform, whose recorded messages and queued
 * answers stand in for message boxes. They drive the window with real key clicks, or through the
 * text area's context menu, whose entries they find by text. Other tests call the underlying
 * pieces directly: linetarget parsing, TagWalk's checkpointed scan of the text, and
 * linkedpage::resolve. Data rows mark the caret with '|' in the text, and withCaret takes it out.
 */
#include "document/document.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "testhelpers.h"
#include "textcommands/gotolinedialog.h"
#include "textcommands/linetarget.h"
#include "textcommands/linkedpage.h"
#include "textcommands/tagwalk.h"
#include "textcommands/textcommands.h"
#include "textfield/textfield.h"
#include "textview/stringtextsource.h"
#include "textview/textsource.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace qf;

namespace {

// Members are built in the order they are declared, so platform exists before the window is given
// its services.
struct Editor
{
    test::FakePlatform platform;
    EditorWindow window{platform.services};

    TextField &field() { return window.field(); }
};

// The context menu as a right click (at a place of the text) or the menu
// key (at the caret) opens it; the entries' texts, shortcuts left out.
QMenu *openContextMenu(TextField &field, qsizetype clickAt = -1)
{
    // A mouse request sends the event to the viewport, 1 pixel right of the character and half a
    // line down. The keyboard form goes to the field itself at a fixed point, and per the comment
    // above, the menu then opens at the caret.
    if (clickAt >= 0) {
        const QPoint at = field.pointOf(clickAt) + QPoint(1, field.lineHeight() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, field.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(field.viewport(), &event);
    } else {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10), field.mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(&field, &event);
    }
    // The menu the event popped up, or null when no menu is the active pop-up.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QStringList entries(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        // Only visible non-separator entries, used to show the menu's contents in failure
        // messages.
        if (!action->isSeparator() && action->isVisible())
            texts.append(action->text());
    }
    return texts;
}

QAction *entry(QMenu *menu, const QString &startingWith)
{
    for (QAction *action : menu->actions()) {
        // The first visible entry whose text begins with startingWith. Hidden entries are ignored
        // even when their text matches.
        if (action->isVisible() && action->text().startsWith(startingWith))
            return action;
    }
    return nullptr;
}

// Chooses the context menu's entry as a click on it does; false when the
// menu has none starting so.
bool chooseFromContextMenu(TextField &field, const QString &startingWith, qsizetype clickAt = -1)
{
    QMenu *menu = openContextMenu(field, clickAt);
    if (!menu)
        return false;
    QAction *action = entry(menu, startingWith);
    // The menu is closed before the action is triggered, as a click on an entry closes it first.
    menu->close();
    if (!action)
        return false;
    action->trigger();
    return true;
}

// "text|more": the text and where the caret stands.
std::pair<QString, qsizetype> withCaret(QString text)
{
    // Only the first '|' is taken out. Example: "ab|c" gives ("abc", 2); without a '|' the caret
    // is -1 and the text is unchanged.
    const qsizetype caret = text.indexOf(u'|');
    if (caret >= 0)
        text.remove(caret, 1);
    return {text, caret};
}

QStringList openNames(const TagWalk::Place &place)
{
    // Only the element names are kept, so two places can be compared without their other details.
    QStringList names;
    for (const TagWalk::Element &e : place.open)
        names.append(e.name);
    return names;
}

} // namespace

// Each slot ending in _data fills the table of rows, and the slot of the same name without that
// ending runs once per row.
class TestTextCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goToLineInput_data();
    void goToLineInput();
    void goToLineByKey();
    void goToLineFromTheMenu();
    void goToLineRefusesWrongInput_data();
    void goToLineRefusesWrongInput();
    void goToLineDialogUnderWindowManager();
    void keysAreFreeInTheWindow();

    void closeTag_data();
    void closeTag();
    void closeTagIsOneUndoStepByKey();
    void tagWalkAfterEditsMatchesAFreshOne();
    void tagWalkReadsLittleNearAnEarlierPlace();

    void linkResolution_data();
    void linkResolution();
    void openLinkedPage_data();
    void openLinkedPage();
    void openLinkedAsksToSaveFirst();
    void linkToAPipeIsRefusedNotWaitedOn();
    void linkOfAnUntitledPageIsNotOffered();
};

// ---- Go to Line ----

void TestTextCommands::goToLineInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line"); // the line's text, for columns
    QTest::addColumn<qsizetype>("expectedLine"); // 0: refused
    QTest::addColumn<qsizetype>("expectedOffset"); // in the line; -1: refused
    QTest::addColumn<QString>("message");

    // Three letters, one character beyond 16 bits, then three more: 7 characters in 8 UTF-16
    // units. Column 5 is 'd' at offset 5, because the character before it takes two units, and
    // column 8 is the end at offset 8. That is why the line has columns 1 to 8.
    const QString row = QStringLiteral("abc\U0001F600def"); // 7 columns, 8 UTF-16 units
    QTest::newRow("nominal: a line") << "120" << row << qsizetype(120) << qsizetype(0) << "";
    QTest::newRow("nominal: line and column") << "120:3" << row << qsizetype(120) << qsizetype(2) << "";
    QTest::newRow("nominal: spaces around the numbers") << "  12 : 2 " << row << qsizetype(12) << qsizetype(1) << "";
    QTest::newRow("edge: a character beyond 16 bits is one column")
        << "5:5" << row << qsizetype(5) << qsizetype(5) << "";
    QTest::newRow("edge: the column after the last character") << "5:8" << row << qsizetype(5) << qsizetype(8) << "";
    QTest::newRow("edge: the first line") << "1" << row << qsizetype(1) << qsizetype(0) << "";
    QTest::newRow("edge: the last line") << "250" << row << qsizetype(250) << qsizetype(0) << "";
    // A colon with nothing after it counts as a line alone, at offset 0.
    QTest::newRow("edge: 120: is the line") << "120:" << row << qsizetype(120) << qsizetype(0) << "";
    QTest::newRow("robustness: blank") << "   " << row << qsizetype(0) << qsizetype(-1)
                                       << "Type a line number from 1 to 250.";
    QTest::newRow("robustness: 0") << "0" << row << qsizetype(0) << qsizetype(-1)
                                   << "There is no line 0: the lines are 1 to 250.";
    QTest::newRow("robustness: negative") << "-3" << row << qsizetype(0) << qsizetype(-1)
                                          << "\"-3\" is not a line number: type a line, or a line and a column (120:7).";
    QTest::newRow("robustness: beyond the last line") << "251" << row << qsizetype(0) << qsizetype(-1)
                                                      << "There is no line 251: the lines are 1 to 250.";
    // Too large for any integer, yet it is reported as a missing line with the digits as typed
    // rather than as junk.
    QTest::newRow("robustness: very big number") << "99999999999999999999999" << row << qsizetype(0) << qsizetype(-1)
                                                 << "There is no line 99999999999999999999999: the lines are 1 to 250.";
    QTest::newRow("robustness: column beyond the line") << "7:9" << row << qsizetype(7) << qsizetype(-1)
                                                        << "Line 7 has columns 1 to 8.";
    QTest::newRow("robustness: column 0") << "7:0" << row << qsizetype(7) << qsizetype(-1)
                                          << "Line 7 has columns 1 to 8.";
    QTest::newRow("robustness: very big column") << "7:123456789012345678901" << row << qsizetype(7)
                                                 << qsizetype(-1) << "Line 7 has columns 1 to 8.";
    QTest::newRow("robustness: only a column") << ":7" << row << qsizetype(0) << qsizetype(-1)
                                               << "\":7\" is not a line number: type a line, or a line and a column (120:7).";
    QTest::newRow("robustness: junk") << "12a" << row << qsizetype(0) << qsizetype(-1)
                                      << "\"12a\" is not a line number: type a line, or a line and a column (120:7).";
    QTest::newRow("robustness: two colons") << "1:2:3" << row << qsizetype(0) << qsizetype(-1)
                                            << "\"1:2:3\" is not a line number: type a line, or a line and a column (120:7).";
    // Arabic-Indic digits are refused as not being a line number.
    QTest::newRow("robustness: digits of another script") << QStringLiteral("\u0661\u0662") << row << qsizetype(0)
                                                          << qsizetype(-1)
                                                          << QStringLiteral("\"\u0661\u0662\" is not a line number: type a line, or a line and a column (120:7).");
    QTest::newRow("robustness: plus sign") << "+5" << row << qsizetype(0) << qsizetype(-1)
                                           << "\"+5\" is not a line number: type a line, or a line and a column (120:7).";
}

void TestTextCommands::goToLineInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, line);
    QFETCH(qsizetype, expectedLine);
    QFETCH(qsizetype, expectedOffset);
    QFETCH(QString, message);

    // Every row is parsed against a page of 250 lines.
    const linetarget::Parsed parsed = linetarget::parse(typed, 250);
    // An expected line of 0 marks a refused parse, and its message is the parser's error.
    if (expectedLine == 0) {
        QVERIFY(!parsed.target);
        QCOMPARE(parsed.error, message);
        return;
    }
    QVERIFY2(parsed.target, qPrintable(parsed.error));
    QCOMPARE(parsed.target->line, expectedLine);
    // Only rows with a column go through offsetOfColumn on the sample line; without one, the
    // offset is 0 with no error. Rows refused on the column keep their line but give offset -1 and
    // the message.
    const linetarget::Offset offset = parsed.target->column
                                        ? linetarget::offsetOfColumn(line, parsed.target->line, *parsed.target->column)
                                        : linetarget::Offset{0, {}};
    QCOMPARE(offset.offset, expectedOffset);
    QCOMPARE(offset.error, message);
}

void TestTextCommands::goToLineByKey()
{
    Editor e;
    QStringList lines;
    // 300 lines joined with CRLF, which is why the label shows the range 1 - 300.
    for (int i = 1; i <= 300; ++i)
        lines.append(QStringLiteral("line %1 text").arg(i));
    e.field().setText(lines.join(QStringLiteral("\r\n")));
    e.window.show();
    e.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&e.window));
    // lineStart counts lines from 0, so index 4 is the fifth line, and "5" is the line the dialog
    // proposes.
    e.field().setCaretPosition(e.field().source()->lineStart(4) + 3);

    QTest::keyClick(&e.field(), Qt::Key_G, Qt::ControlModifier);
    GoToLineDialog *dialog = e.window.textCommands().goToLineDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    // The current line is proposed, selected, so typing replaces it.
    QCOMPARE(dialog->entry().text(), QStringLiteral("5"));
    QCOMPARE(dialog->entry().selectedText(), QStringLiteral("5"));
    QVERIFY(dialog->findChild<QLabel *>()->text().contains(QStringLiteral("1 - 300")));
    QTRY_COMPARE(QApplication::focusWidget(), &dialog->entry());

    // Because the proposal is selected, typing replaces "5" rather than adding to it.
    QTest::keyClicks(&dialog->entry(), QStringLiteral("250:6"));
    QTest::keyClick(&dialog->entry(), Qt::Key_Return);
    QTRY_VERIFY(!e.window.textCommands().goToLineDialog());
    const qsizetype start = e.field().source()->lineStart(249);
    QCOMPARE(e.field().caretPosition(), start + 5);
    QCOMPARE(e.field().SelLength(), 0);
    const qsizetype first = e.field().firstVisibleLine();
    // The visible range is the first visible line plus the viewport's height divided by the line
    // height, and line index 249 must fall inside it.
    QVERIFY2(first <= 249 && 249 < first + e.field().viewport()->height() / e.field().lineHeight(),
             qPrintable(QString::number(first)));
    QCOMPARE(QApplication::focusWidget(), &e.field());

    // Escape goes nowhere.
    QTest::keyClick(&e.field(), Qt::Key_G, Qt::ControlModifier);
    dialog = e.window.textCommands().goToLineDialog();
    QVERIFY(dialog);
    // The proposal is now the line the caret stands on, 250.
    QCOMPARE(dialog->entry().text(), QStringLiteral("250"));
    QTest::keyClicks(&dialog->entry(), QStringLiteral("3"));
    QTest::keyClick(&dialog->entry(), Qt::Key_Escape);
    QTRY_VERIFY(!e.window.textCommands().goToLineDialog());
    // The caret is where the earlier jump left it.
    QCOMPARE(e.field().caretPosition(), start + 5);
}

void TestTextCommands::goToLineFromTheMenu()
{
    Editor e;
    e.field().setText(QStringLiteral("one\ntwo\nthree\n"));
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    QMenu *menu = openContextMenu(e.field());
    QVERIFY(menu);
    QAction *item = entry(menu, QStringLiteral("Go to Line..."));
    QVERIFY(item);
    QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    menu->close();
    item->trigger();
    GoToLineDialog *dialog = e.window.textCommands().goToLineDialog();
    QVERIFY(dialog);
    QTest::keyClicks(&dialog->entry(), QStringLiteral("3:4"));
    // The keypad Enter key accepts as Return does.
    QTest::keyClick(&dialog->entry(), Qt::Key_Enter);
    QTRY_VERIFY(!e.window.textCommands().goToLineDialog());
    QCOMPARE(e.field().caretPosition(), 8 + 3);
}

void TestTextCommands::goToLineRefusesWrongInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("robustness: beyond the last line") << "40" << "There is no line 40: the lines are 1 to 4.";
    QTest::newRow("robustness: column beyond the line") << "2:9" << "Line 2 has columns 1 to 4.";
    QTest::newRow("robustness: blank") << " " << "Type a line number from 1 to 4.";
}

void TestTextCommands::goToLineRefusesWrongInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Editor e;
    e.field().setText(QStringLiteral("one\ntwo\nthree\n"));
    e.window.show();
    e.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&e.window));
    e.field().setCaretPosition(1);
    QTest::keyClick(&e.field(), Qt::Key_G, Qt::ControlModifier);
    GoToLineDialog *dialog = e.window.textCommands().goToLineDialog();
    QVERIFY(dialog);
    QTest::keyClicks(&dialog->entry(), typed);
    QTest::keyClick(&dialog->entry(), Qt::Key_Return);
    // Told, not clamped: the dialog stays with what was typed, selected.
    QCOMPARE(e.window.textCommands().goToLineDialog(), dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->message(), message);
    // What was typed stays selected, so typing again replaces it.
    QCOMPARE(dialog->entry().selectedText(), typed);
    QCOMPARE(e.field().caretPosition(), 1);
    // The refusal shows inside the dialog; no message box went through the platform.
    QVERIFY(e.platform.messages.messages.isEmpty());
    // Put right, it goes.
    QTest::keyClicks(&dialog->entry(), QStringLiteral("2:2"));
    QTest::keyClick(&dialog->entry(), Qt::Key_Return);
    QTRY_VERIFY(!e.window.textCommands().goToLineDialog());
    QCOMPARE(e.field().caretPosition(), 5);
}

// Under a window manager: the dialog is modal to the editor, takes the
// focus into its box, and gives it back to the text area.
void TestTextCommands::goToLineDialogUnderWindowManager()
{
    Editor e;
    e.field().setText(QStringLiteral("a\nb\nc\n"));
    e.window.show();
    e.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&e.window));
    QTest::keyClick(&e.field(), Qt::Key_G, Qt::ControlModifier);
    GoToLineDialog *dialog = e.window.textCommands().goToLineDialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(QApplication::activeModalWidget(), dialog);
    QCOMPARE(dialog->parentWidget(), &e.window);
    QTRY_COMPARE(QApplication::focusWidget(), &dialog->entry());
    // Keys meant for the editor do not reach it meanwhile.
    QTest::keyClick(&e.field(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(e.window.textCommands().goToLineDialog(), dialog);
    QTest::keyClicks(&dialog->entry(), QStringLiteral("3"));
    QTest::keyClick(&dialog->entry(), Qt::Key_Return);
    QTRY_VERIFY(!e.window.textCommands().goToLineDialog());
    QCOMPARE(e.field().caretPosition(), 4);
    QTRY_VERIFY(e.window.isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), &e.field());
}

// Ctrl+G and Ctrl+Shift+Space belong to nothing else in the window, its
// menus (the hidden Batch menu too) and the text area's own keys.
void TestTextCommands::keysAreFreeInTheWindow()
{
    Editor e;
    QMap<QString, QStringList> owners;
    // The menus' items, and the keys the window itself answers.
    QList<QAction *> actions = e.window.findChildren<QAction *>();
    for (QAction *action : e.window.actions()) {
        if (!actions.contains(action))
            actions.append(action);
    }
    for (QAction *action : std::as_const(actions)) {
        for (const QKeySequence &keys : action->shortcuts())
            owners[keys.toString(QKeySequence::PortableText)].append(action->objectName());
    }
    for (const QString &keys : {QStringLiteral("Ctrl+G"), QStringLiteral("Ctrl+Shift+Space")}) {
        QCOMPARE(owners.value(keys).size(), 1);
        int listed = 0;
        // The published list gives keys as ", "-separated strings. The bool adds 0 or 1 per entry,
        // so each key must appear in exactly one entry.
        for (const auto &[listedKeys, what] : EditorWindow::keyboardShortcuts())
            listed += listedKeys.split(QStringLiteral(", ")).contains(keys);
        QCOMPARE(listed, 1);
    }
    QCOMPARE(owners.value(QStringLiteral("Ctrl+G")), QStringList{QStringLiteral("gotoline")});
    QCOMPARE(owners.value(QStringLiteral("Ctrl+Shift+Space")), QStringList{QStringLiteral("closetag")});
}

// ---- Close Tag ----

void TestTextCommands::closeTag_data()
{
    QTest::addColumn<QString>("text"); // | is the caret
    QTest::addColumn<QString>("closing"); // empty: not offered

    QTest::newRow("nominal: innermost element") << "<div><p>text|" << "</p>";
    QTest::newRow("nominal: closed ones are skipped") << "<div><p>a</p><span>b</span>|" << "</div>";
    QTest::newRow("nominal: nothing open is not offered") << "<p>a</p>|" << "";
    QTest::newRow("nominal: whole page") << "<!DOCTYPE html>\n<html>\n<head>\n<title>t</title>\n</head>\n<body>\n|"
                                         << "</body>";
    QTest::newRow("nominal: head left open") << "<html><head><meta charset=utf-8><title>t</title>|" << "</head>";
    QTest::newRow("edge: void elements") << "<div><br><img src=a.png><hr><input type=text>|" << "</div>";
    QTest::newRow("edge: self-closing void") << "<div><br/><img src=a.png />|" << "</div>";
    // Outside svg the slash on a non-void element is ignored, so div stays open as the innermost
    // element.
    QTest::newRow("edge: self-closing slash on a normal element means nothing") << "<section><div/>|" << "</div>";
    QTest::newRow("edge: self-closing inside svg closes") << "<svg><path d='M0'/><circle r=\"1\"/>|" << "</svg>";
    // Unquoted, the value is "1/", so the slash does not close circle.
    QTest::newRow("edge: a slash in an unquoted value is the value's") << "<svg><circle r=1/>|" << "</circle>";
    QTest::newRow("edge: comment with a tag in it") << "<div><!-- <span> -->|" << "</div>";
    QTest::newRow("edge: inside a comment nothing is offered") << "<div><!-- note |-->" << "";
    QTest::newRow("edge: inside a tag nothing is offered") << "<div><span class=\"a|\">" << "";
    // Script text is read raw until its end tag, so "<div>" and "a<b" open nothing, and after the
    // script nothing is left open.
    QTest::newRow("edge: script content holding <div>")
        << "<p>x</p><script>var s = \"<div>\"; if (a<b) {}</script>|" << "";
    QTest::newRow("edge: caret inside the script") << "<body><script>var s = '<div>';|" << "</script>";
    QTest::newRow("edge: style content holding <div>") << "<div><style>p::before{content:\"<em>\"}</style>|"
                                                        << "</div>";
    QTest::newRow("edge: attribute holding >") << "<div><a title=\"a > b\" href='x>y'>|" << "</a>";
    QTest::newRow("edge: tag across lines") << "<div\n  class=\"a\"\n>\n|" << "</div>";
    QTest::newRow("edge: uppercase keeps its spelling") << "<DIV><P>text|" << "</P>";
    // Names are matched without regard to case, so </P> and </DIV> close p and Div.
    QTest::newRow("edge: mixed case end tag closes") << "<Div><p>a</P></DIV>|" << "";
    // </div> closes the span inside it as well as the div, leaving section.
    QTest::newRow("edge: mismatched closer closes what is inside") << "<section><div><span>a</div>|" << "</section>";
    QTest::newRow("edge: stray closer is dropped") << "<div><em>a</span>|" << "</em>";
    QTest::newRow("edge: stray block closer is dropped") << "<div><p>a</ul>|" << "</p>";
    // A phrase element's closer does not close a block opened inside it, so div stays the
    // innermost open element.
    QTest::newRow("edge: phrase closer does not reach past a block") << "<b><div>x</b>|" << "</div>";
    // Rows marked optional follow implied end tags: an element is closed by a sibling or by its
    // parent's closer.
    QTest::newRow("optional: p closed by the next p") << "<div><p>one<p>two|" << "</p>";
    QTest::newRow("optional: p closed by a block") << "<body><p>one<div>two</div>|" << "</body>";
    QTest::newRow("optional: p closed by its parent") << "<div><p>one</div>|" << "";
    QTest::newRow("optional: li closed by the next li") << "<ul><li>one<li>two</ul>|" << "";
    QTest::newRow("optional: open li") << "<ul><li>one<li>two|" << "</li>";
    QTest::newRow("optional: nested list keeps the outer li") << "<ul><li>a<ul><li>b</ul>|" << "</li>";
    // Each td and tr is closed by the next one, and </table> closes the rest.
    QTest::newRow("optional: td and tr") << "<table><tr><td>a<td>b<tr><td>c</table>|" << "";
    QTest::newRow("optional: open td") << "<table><tr><td>a<td>b|" << "</td>";
    QTest::newRow("optional: dt and dd") << "<dl><dt>a<dd>b<dt>c|" << "</dt>";
    QTest::newRow("optional: option") << "<select><option>a<option>b</select>|" << "";
    QTest::newRow("optional: head closed by body") << "<html><head><title>t</title><body>|" << "</body>";
    QTest::newRow("edge: raw title text") << "<title>a <b> c|" << "</title>";
    QTest::newRow("edge: lone < is text") << "<p>a < b|" << "</p>";
    // Only text before the caret counts, so the </div> after it is ignored.
    QTest::newRow("edge: after the caret does not count") << "<div>|</div>" << "</div>";
    QTest::newRow("edge: plain text page") << "x|" << "";
}

void TestTextCommands::closeTag()
{
    QFETCH(QString, text);
    QFETCH(QString, closing);
    const auto [content, caret] = withCaret(text);

    Editor e;
    e.field().setText(content);
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    e.field().setCaretPosition(caret);
    // The count before the command, so the insertion can be checked to add exactly one undo step.
    const qsizetype undoSteps = e.field().undoSteps();

    QMenu *menu = openContextMenu(e.field());
    QVERIFY(menu);
    QAction *item = entry(menu, QStringLiteral("Close <"));
    if (closing.isEmpty()) {
        QVERIFY2(!item, qPrintable(entries(menu).join(u'|')));
        menu->close();
        return;
    }
    QVERIFY2(item, qPrintable(entries(menu).join(u'|')));
    // mid(2, size - 3) strips "</" and ">", so "</p>" becomes "p" and the entry reads "Close <p>".
    QCOMPARE(item->text(), QStringLiteral("Close <%1>").arg(closing.mid(2, closing.size() - 3)));
    menu->close();
    item->trigger();
    // The closer is inserted at the caret, and the caret ends just after it.
    QCOMPARE(e.field().Text(), QString(content).insert(caret, closing));
    QCOMPARE(e.field().caretPosition(), caret + closing.size());
    // One undo step, which gives the text back.
    QCOMPARE(e.field().undoSteps(), undoSteps + 1);
    e.field().undo();
    QCOMPARE(e.field().Text(), content);
}

void TestTextCommands::closeTagIsOneUndoStepByKey()
{
    Editor e;
    e.window.show();
    e.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&e.window));
    QTest::keyClicks(&e.field(), QStringLiteral("<ul><li>one"));
    QTest::keyClick(&e.field(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    // Each press closes the innermost open element, li first and then ul.
    QCOMPARE(e.field().Text(), QStringLiteral("<ul><li>one</li>"));
    QTest::keyClick(&e.field(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(e.field().Text(), QStringLiteral("<ul><li>one</li></ul>"));
    // Nothing left open: the key does nothing.
    QTest::keyClick(&e.field(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(e.field().Text(), QStringLiteral("<ul><li>one</li></ul>"));
    e.field().undo();
    // Two undos take back the two closers one at a time, most recent first.
    QCOMPARE(e.field().Text(), QStringLiteral("<ul><li>one</li>"));
    e.field().undo();
    QCOMPARE(e.field().Text(), QStringLiteral("<ul><li>one"));
}

// What the walk reads through its checkpoints after edits is what a walk
// from the start reads, at every place asked.
void TestTextCommands::tagWalkAfterEditsMatchesAFreshOne()
{
    QString text;
    // A fixed seed, 28, so every run makes the same text and edits, and a failure can be repeated.
    QRandomGenerator random(28);
    const QStringList pieces{QStringLiteral("<div class=\"a>b\">"), QStringLiteral("</div>"), QStringLiteral("<p>"),
                             QStringLiteral("text "), QStringLiteral("<!-- <i> -->"), QStringLiteral("\n"),
                             QStringLiteral("<ul><li>x<li>y"), QStringLiteral("</ul>"),
                             QStringLiteral("<script>if (a<b) s='</p>'</script>"), QStringLiteral("<br>"),
                             QStringLiteral("<span\n title='q'>"), QStringLiteral("</span>")};
    // At least six checkpoint spans of text, so edits fall between several checkpoints.
    while (text.size() < 6 * TagWalk::CheckpointEvery)
        text += pieces[random.bounded(pieces.size())];

    TagWalk cached;
    cached.setKind(codeview::DocumentKind::Html);
    for (int round = 0; round < 30; ++round) {
        // An edit somewhere, then questions before and after it.
        const qsizetype at = random.bounded(text.size());
        const QString piece = pieces[random.bounded(pieces.size())];
        // Up to 19 characters are replaced at a random place, clamped so the removal never runs
        // past the end.
        const qsizetype removed = std::min<qsizetype>(random.bounded(20), text.size() - at);
        text.replace(at, removed, piece);
        // The cached walk is told the first changed position, and only then asked again.
        cached.textChangedFrom(at);
        const StringTextSource source(text);
        for (int ask = 0; ask < 4; ++ask) {
            // The position can equal the text's size, that is the very end.
            const qsizetype position = random.bounded(text.size() + 1);
            // A fresh walk has no checkpoints and reads from the start, which makes it the
            // reference.
            TagWalk fresh;
            fresh.setKind(codeview::DocumentKind::Html);
            const TagWalk::Place expected = fresh.placeAt(text, source, position);
            const TagWalk::Place got = cached.placeAt(text, source, position);
            QCOMPARE(openNames(got), openNames(expected));
            QCOMPARE(got.tag.has_value(), expected.tag.has_value());
            QCOMPARE(got.inComment, expected.inComment);
        }
    }
    // If no checkpoints were made, the comparison would only pit a fresh walk against another
    // fresh one.
    QVERIFY(cached.checkpoints() > 0);
}

// A 10 MB page: the first question reads up to the caret, one after an edit
// near it only from the checkpoint before the edit, and typing reads nothing.
void TestTextCommands::tagWalkReadsLittleNearAnEarlierPlace()
{
    QString text;
    const QString block = QStringLiteral("<div class=\"row\"><p>Some text with <a href=\"x.html\">a link</a>"
                                         "<br>and more<img src=\"a.png\" alt=\"\"></p></div>\n");
    // The block is repeated until the text passes ten million UTF-16 units. Each block closes
    // everything it opens, so only the last section and p remain open.
    while (text.size() < 10'000'000)
        text += block;
    text += QStringLiteral("<section><p>last");
    const StringTextSource source(text);
    TagWalk walk;
    walk.setKind(codeview::DocumentKind::Html);
    QElapsedTimer timer;
    timer.start();
    TagWalk::Place place = walk.placeAt(text, source, text.size());
    const qint64 firstMs = timer.elapsed();
    QCOMPARE(openNames(place), (QStringList{QStringLiteral("section"), QStringLiteral("p")}));
    // Every line, but not their breaks.
    QCOMPARE(walk.lastRead(), text.size() - (source.lineCount() - 1));

    // "<em>" goes in just before "last". After the insertion, the size minus 8 is exactly the
    // position where it went in.
    text.insert(text.size() - 4, QStringLiteral("<em>"));
    walk.textChangedFrom(text.size() - 8);
    const StringTextSource edited(text);
    timer.restart();
    place = walk.placeAt(text, edited, text.size());
    const qint64 againMs = timer.elapsed();
    QCOMPARE(openNames(place), (QStringList{QStringLiteral("section"), QStringLiteral("p"), QStringLiteral("em")}));
    // The second walk reads at most two checkpoint spans rather than the whole page.
    QVERIFY2(walk.lastRead() <= 2 * TagWalk::CheckpointEvery, qPrintable(QString::number(walk.lastRead())));
    // The times are only printed, since they depend on the machine.
    qInfo("10 MB page: first walk %lld ms, again after an edit %lld ms", firstMs, againMs);
}

// ---- The linked page ----

void TestTextCommands::linkResolution_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // relative to the page's folder; empty: not offered

    QTest::newRow("nominal: file beside the page") << "other.html" << "other.html";
    QTest::newRow("nominal: subfolder") << "sub/style.css" << "sub/style.css";
    QTest::newRow("nominal: up a folder") << "../up.js" << "../up.js";
    QTest::newRow("nominal: dot segments are cleaned") << "./a/../b.html" << "b.html";
    QTest::newRow("edge: query and fragment are dropped") << "page.html?x=1#top" << "page.html";
    QTest::newRow("edge: fragment holding ?") << "page.html#a?b" << "page.html";
    QTest::newRow("edge: percent escapes decoded") << "my%20page.html" << "my page.html";
    QTest::newRow("edge: UTF-8 escapes decoded") << "caf%C3%A9.html" << QStringLiteral("caf\u00e9.html");
    // %3F is decoded only after the query has been cut off, so the "?" stays in the name.
    QTest::newRow("edge: escaped ? is part of the name") << "what%3F.html" << "what?.html";
    // &amp; is decoded to &, and the query starting at "?" is then dropped.
    QTest::newRow("edge: character reference") << "a.html?x=1&amp;y=2" << "a.html";
    QTest::newRow("edge: &amp; in the name") << "R&amp;D.html" << "R&D.html";
    QTest::newRow("edge: spaces around") << "  other.html \t" << "other.html";
    QTest::newRow("edge: backslash as a browser reads it") << "sub\\x.html" << "sub/x.html";
    // Shell characters pass through as ordinary characters of a file name.
    QTest::newRow("edge: shell characters stay characters") << "$(touch x);`id`.html" << "$(touch x);`id`.html";
    QTest::newRow("edge: a text file") << "notes.txt" << "notes.txt";
    QTest::newRow("edge: a batch file") << "run.BAT" << "run.BAT";
    QTest::newRow("absolute: http") << "http://example.org/a.html" << "";
    QTest::newRow("absolute: mailto") << "mailto:a@b.c" << "";
    QTest::newRow("absolute: javascript") << "javascript:alert(1)" << "";
    QTest::newRow("absolute: file URL") << "file:///etc/passwd.html" << "";
    QTest::newRow("absolute: another host") << "//example.org/a.html" << "";
    // A path from the site's root is not offered, like the other absolute forms above.
    QTest::newRow("absolute: the site's root") << "/index.html" << "";
    QTest::newRow("self: fragment only") << "#top" << "";
    QTest::newRow("self: query only") << "?q=1" << "";
    QTest::newRow("self: empty") << "" << "";
    QTest::newRow("not a page: folder") << "sub/" << "";
    // Images and names without a suffix are not offered, while .txt and .BAT files are.
    QTest::newRow("not a page: image") << "logo.png" << "";
    QTest::newRow("not a page: no suffix") << "README" << "";
    // Decoded control characters make the link refused.
    QTest::newRow("robustness: escaped NUL") << "a%00.html" << "";
    QTest::newRow("robustness: escaped line break") << "a%0A.html" << "";
}

void TestTextCommands::linkResolution()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const QString page = QStringLiteral("/home/u/site/index.html");
    const QString got = linkedpage::resolve(value, page);
    // The expected path is the page's folder plus the row's relative part, cleaned, so "../up.js"
    // gives /home/u/up.js.
    QCOMPARE(got, expected.isEmpty() ? QString() : QDir::cleanPath(QStringLiteral("/home/u/site/") + expected));
    // A page never saved has no folder to resolve against.
    QCOMPARE(linkedpage::resolve(value, QString()), QString());
}

void TestTextCommands::openLinkedPage_data()
{
    QTest::addColumn<QString>("page"); // | where the click or the caret is
    QTest::addColumn<bool>("byMouse");
    QTest::addColumn<QString>("entry"); // empty: none offered
    QTest::addColumn<QString>("opens"); // relative to the page's folder

    QTest::newRow("nominal: href under the mouse") << "<p><a href=\"sub/other%20page.html?x#y\">go</a>"
                                                   << true << "Open sub/other page.html" << "sub/other page.html";
    QTest::newRow("nominal: href under the caret")
        << "<p><a href='other.html'>go</a>\n<a href=\"ot|her.html\">" << false << "Open other.html" << "other.html";
    QTest::newRow("nominal: style sheet") << "<link rel=stylesheet href=sty|le.css>" << false << "Open style.css"
                                          << "style.css";
    QTest::newRow("nominal: script src") << "<script src=\"js/app.js\"|></script>" << false << "Open js/app.js"
                                         << "js/app.js";
    QTest::newRow("edge: caret on the opening quote") << "<a href=|\"other.html\">" << false << "Open other.html"
                                                      << "other.html";
    QTest::newRow("edge: attribute on the next line") << "<a class=x\n   href=\n\"oth|er.html\">" << false
                                                      << "Open other.html" << "other.html";
    // A single & in an action's text marks a mnemonic, so the entry shows the name with "&&" to
    // display one &.
    QTest::newRow("edge: & in a name is shown as is") << "<a href=\"R&amp;D|.html\">" << false << "Open R&&D.html"
                                                      << "R&D.html";
    QTest::newRow("not offered: image src") << "<img src=\"pic|.html\">" << false << "" << "";
    QTest::newRow("not offered: absolute address") << "<a href=\"http://x.org/a|.html\">" << false << "" << "";
    QTest::newRow("not offered: text that looks like a link") << "<p>href=\"other|.html\"</p>" << false << "" << "";
    QTest::newRow("not offered: inside a comment") << "<!-- <a href=\"other|.html\"> -->" << false << "" << "";
    QTest::newRow("not offered: in script text") << "<script>s='<a href=\"other|.html\">'</script>" << false << ""
                                                 << "";
    QTest::newRow("not offered: another attribute") << "<a title=\"other|.html\" href=x.html>" << false << "" << "";
    // gone.html is never created, so the entry is offered but opening fails with an Error #200
    // message that holds the path.
    QTest::newRow("missing file: Error #200 with the path") << "<a href=\"gone|.html\">" << false << "Open gone.html"
                                                            << "gone.html";
}

void TestTextCommands::openLinkedPage()
{
    QFETCH(QString, page);
    QFETCH(bool, byMouse);
    QFETCH(QString, entry);
    QFETCH(QString, opens);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("js")));
    // Creates every file the rows may open, including pic.html, which the image row still must not
    // offer.
    for (const char *name : {"sub/other page.html", "other.html", "style.css", "js/app.js", "R&D.html", "pic.html"})
        QVERIFY(test::putFile(dir.filePath(QLatin1String(name)), QByteArray("linked ") + name));
    auto [content, at] = withCaret(page);
    // Rows without '|' aim two characters into the first "other".
    if (at < 0)
        at = content.indexOf(QStringLiteral("other")) + 2;
    const QString pagePath = dir.filePath(QStringLiteral("index.html"));
    QVERIFY(test::putFile(pagePath, content.toUtf8()));

    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    QVERIFY(e.window.document().openFile(pagePath));
    // The mouse's place wins over the caret's.
    e.field().setCaretPosition(byMouse ? 0 : at);
    QMenu *menu = openContextMenu(e.field(), byMouse ? at : -1);
    QVERIFY(menu);
    // The fetched QString named entry hides the helper of that name, hence the global-scope call.
    QAction *item = ::entry(menu, QStringLiteral("Open "));
    if (entry.isEmpty()) {
        QVERIFY2(!item, qPrintable(entries(menu).join(u'|')));
        menu->close();
        return;
    }
    QVERIFY2(item, qPrintable(entries(menu).join(u'|')));
    QCOMPARE(item->text(), entry);
    menu->close();
    item->trigger();
    const QString target = dir.filePath(opens);
    // Every row's file exists except gone.html, and that decides which branch runs.
    if (QFileInfo::exists(target)) {
        QCOMPARE(e.window.document().DocumentPath, target);
        QCOMPARE(e.field().Text(), QString::fromUtf8(test::contentOf(target)));
        QVERIFY(e.platform.messages.messages.isEmpty());
    } else {
        QCOMPARE(e.platform.messages.messages.size(), 1);
        QCOMPARE(e.platform.messages.messages.first().prompt, QStringLiteral("Error #200 - Error opening file ") + target);
    }
}

void TestTextCommands::openLinkedAsksToSaveFirst()
{
    QTemporaryDir dir;
    const QString pagePath = dir.filePath(QStringLiteral("index.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    QVERIFY(test::putFile(pagePath, "<a href=\"other.html\">x</a>\n"));
    QVERIFY(test::putFile(other, "other\n"));
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    QVERIFY(e.window.document().openFile(pagePath));
    e.field().setCaretPosition(0);
    // A typed "-" leaves the page edited, so opening another page first asks whether to save.
    QTest::keyClicks(&e.field(), QStringLiteral("-"));
    const QString edited = e.field().Text();
    const qsizetype link = edited.indexOf(QStringLiteral("other")) + 2;

    // Cancel: nothing changes.
    e.platform.messages.answers.push_back(MsgAnswer::Cancel);
    QVERIFY(chooseFromContextMenu(e.field(), QStringLiteral("Open other"), link));
    QCOMPARE(e.platform.messages.messages.size(), 1);
    // The question names the edited page's path.
    QVERIFY(e.platform.messages.messages.first().prompt.contains(pagePath));
    QCOMPARE(e.window.document().DocumentPath, pagePath);
    QCOMPARE(e.field().Text(), edited);

    // Yes: saved, then opened.
    e.platform.messages.answers.push_back(MsgAnswer::Yes);
    QVERIFY(chooseFromContextMenu(e.field(), QStringLiteral("Open other"), link));
    // The file is saved with one line break after the editor's text. Likewise, "other\n" on disk
    // shows as "other" in the field.
    QCOMPARE(QString::fromUtf8(test::contentOf(pagePath)), edited + u'\n');
    QCOMPARE(e.window.document().DocumentPath, other);
    QCOMPARE(e.field().Text(), QStringLiteral("other"));
}

// The page's text names the file: one that is a pipe is refused as File >
// Open refuses it, without waiting for a writer.
void TestTextCommands::linkToAPipeIsRefusedNotWaitedOn()
{
    QTemporaryDir dir;
    const QString pagePath = dir.filePath(QStringLiteral("index.html"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.html"));
    // mkfifo makes a named pipe. Opening it for reading would wait for a writer, and none ever
    // comes here.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(test::putFile(pagePath, "<a href=\"pipe.html\">x</a>"));
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    QVERIFY(e.window.document().openFile(pagePath));
    QElapsedTimer timer;
    timer.start();
    // Position 12 falls inside "pipe.html" in the href value; "<a href=" and its quote take 9
    // characters.
    QVERIFY(chooseFromContextMenu(e.field(), QStringLiteral("Open pipe.html"), 12));
    // Finishing in under 5 seconds shows that the pipe was not waited on.
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(e.platform.messages.messages.size(), 1);
    QVERIFY(e.platform.messages.messages.first().prompt.startsWith(
        QStringLiteral("Error #200 - Error opening file ") + pipe));
}

void TestTextCommands::linkOfAnUntitledPageIsNotOffered()
{
    Editor e;
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    // The text is set without opening a file, so the page has no path to resolve the link against.
    e.field().setText(QStringLiteral("<a href=\"other.html\">x</a>"));
    // Position 12 falls inside "other.html" in the href value.
    e.field().setCaretPosition(12);
    QMenu *menu = openContextMenu(e.field());
    QVERIFY(menu);
    QVERIFY2(!entry(menu, QStringLiteral("Open ")), qPrintable(entries(menu).join(u'|')));
    menu->close();
}

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTextCommands)
#include "tst_textcommands.moc"
