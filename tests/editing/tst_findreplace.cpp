/*
 * Drives the editor's Find and Replace commands and their tool window through a real EditorWindow
 * built on a fake platform, which records message boxes, clipboard use and file dialog requests.
 * Each test slot gets a fresh platform and editor from init(), and cleanup() destroys them. The
 * private helpers fill the two boxes, set the text and selection, and run a command by button or
 * menu action. outcome() then reduces the result to one string: either the newest message box, or
 * the search position with the selection as "@position sel start+length". Data-driven slots
 * compare whole sequences of such strings, and the rest check the window's life (hidden versus
 * unloaded), its layout in twips, its menu, tab order and keyboard routing.
 */
#include "commanddriver.h"
#include "document/document.h"
#include "editing/findreplace.h"
#include "editing/findreplacewindow.h"
#include "editing/textsearch.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "platform/memorybudget.h"
#include "platform/twips.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using namespace qf;

// QTest runs each private slot as a test, calling init() before and cleanup() after every slot and
// every data row; a slot ending in _data supplies the rows for the slot of the same name.
class TestFindReplace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // The commands
    void searchSequences_data();
    void searchSequences();
    void replace_data();
    void replace();
    void replaceAll_data();
    void replaceAll();
    void replaceAllIsOneUndoStep();
    void replaceAllThatDoesNotFit_data();
    void replaceAllThatDoesNotFit();
    void replaceButtonsAndCaption();
    void searchPositionAfterEdits();

    // The window's life
    void closeHidesAndKeepsState();
    void closeBoxUnloads();
    void editMenuBeforeTheDialogWasShown();

    // The window itself
    void layout();
    void menu();
    void tabOrder();
    void enterAndEscRunNothing();
    void shortcuts_data();
    void shortcuts();
    void ctrlF4Hides();
    void editorKeysDoNothingInForm2_data();
    void editorKeysDoNothingInForm2();
    void textBoxesKeepTheirEditingKeys();
    void notFoundKeepsFocus();

private:
    // Stands in for the editor's services. messages.messages records every box shown,
    // messages.answers queues replies, and the clipboard and commonDialog members record what the
    // editor asked of them.
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<EditorWindow> m_editor;

    // The editor's text area; every search and replacement in these tests acts on it.
    TextField &field() const { return m_editor->field(); }
    // Null while the window is not loaded, so tests use a null result to tell that closing
    // unloaded it rather than hid it.
    FindReplaceWindow *form() const { return m_editor->findReplace().form(); }

    template <typename T>
    T *control(const char *name) const
    {
        // Looks a child up by object name and returns null when the window is not loaded or has no
        // such child; callers dereference the result directly, so they must load the window first.
        return form() ? form()->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    void showEditor()
    {
        m_editor->show();
        m_editor->activateWindow();
        // A failing QVERIFY returns only from this helper; the failure is still recorded for the
        // test.
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    }

    void showForm()
    {
        // Opening the window goes through the editor's own Edit menu item, the same path a user
        // takes, so this also loads the window when needed.
        QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("editfind")));
        QVERIFY(form());
        form()->activateWindow();
        // A tool window counts as active whenever its parent is, so
        // qWaitForWindowActive() would not wait for it.
        QTRY_COMPARE(QApplication::activeWindow(), form());
    }

    // Loads the dialog (shown) and fills its boxes.
    void setBoxes(const QString &find, const QString &replace)
    {
        // Loads through the menu only when no window is loaded; a window that is loaded but hidden
        // stays hidden and just gets its boxes filled.
        if (!form())
            QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("editfind")));
        // Text1 is the find box and Text2 the replace box, as the label buddies in layout()
        // confirm.
        control<QLineEdit>("Text1")->setText(find);
        control<QLineEdit>("Text2")->setText(replace);
    }

    void setText(const QString &text, qsizetype selStart = 0, qsizetype selLength = 0)
    {
        // The text goes in first and the selection after it, so the zero-based offsets index the
        // new content.
        field().setText(text);
        field().setSelStart(selStart);
        field().setSelLength(selLength);
    }

    // What the last command showed: "not found", or where it left the search
    // and the selection.
    QString outcome(qsizetype messagesBefore) const
    {
        // Only boxes added after messagesBefore count, so a box left by an earlier command cannot
        // be mistaken for this one's.
        const auto &messages = m_platform->messages.messages;
        if (messages.size() > messagesBefore) {
            const auto &shown = messages.last();
            // Any box with another style or title yields "bad box", so the comparison fails
            // instead of passing on the prompt alone.
            if (shown.style != MsgStyle::OkOnly || shown.title != QStringLiteral("ZORVEX Quillforge 1.3"))
                return QStringLiteral("bad box");
            // Other prompts come back unchanged, for example "Done replacing" from Replace All.
            return shown.prompt == QStringLiteral("String not found") ? QStringLiteral("not found")
                                                                      : shown.prompt;
        }
        // With no new box, the result is the search position and the selection. In the expected
        // rows a match at zero-based index i leaves position i + 1, so "abc" found at the start of
        // "abc abc" gives "@1 sel 0+3".
        return QStringLiteral("@%1 sel %2+%3")
            .arg(m_editor->findReplace().searchPosition())
            .arg(field().SelStart())
            .arg(field().SelLength());
    }

    QString run(const QString &command)
    {
        // The count is taken before the command so outcome() sees only the boxes this command
        // raised.
        const qsizetype before = m_platform->messages.messages.size();
        // "find" clicks the window's Find button, while "next" and "replace" trigger the editor's
        // own actions, which run with the window hidden or not yet loaded as well.
        if (command == QLatin1String("find"))
            control<QPushButton>("findbutton")->click();
        else if (command == QLatin1String("next"))
            action("editfindnext")->trigger();
        else if (command == QLatin1String("replace"))
            action("editreplace")->trigger();
        else
            return QStringLiteral("unknown command ") + command;
        // An unknown command returns a string that no expected outcome matches, so a typo in the
        // data fails the row.
        return outcome(before);
    }

    QAction *action(const char *name) const
    {
        // findChild searches recursively, so it also reaches the window's actions, but those are
        // named find, findnext and so on, never with the edit prefix.
        return m_editor->findChild<QAction *>(QLatin1String(name));
    }

    bool replaceButtonsEnabled() const
    {
        // The two Replace buttons are always switched together, so both are read and compared.
        const bool replace = control<QPushButton>("replacebutton")->isEnabled();
        const bool all = control<QPushButton>("replaceallbutton")->isEnabled();
        if (replace != all)
            qWarning("the two Replace buttons disagree");
        // Returns true only when both are enabled, so a disagreement counts as disabled.
        return replace && all;
    }
};

void TestFindReplace::init()
{
    // A fresh platform per test keeps the recorded messages, queued answers and clipboard from
    // carrying over between rows.
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
    showEditor();
}

void TestFindReplace::cleanup()
{
    // The editor was built from the platform's services, so it is destroyed before the platform.
    m_editor.reset();
    m_platform.reset();
}

void TestFindReplace::searchSequences_data()
{
    // commands run in order against one document, and outcomes holds the expected outcome() string
    // for each of them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("outcomes");

    QTest::newRow("nominal: match at the first character, then on, then not found")
        << "abc abc" << "abc" << QStringList{"find", "next", "next"}
        << QStringList{"@1 sel 0+3", "@5 sel 4+3", "not found"};
    QTest::newRow("nominal: case-sensitive")
        << "WORD Word word" << "word" << QStringList{"find"} << QStringList{"@11 sel 10+4"};
    QTest::newRow("edge: capitals do not match small letters")
        << "word" << "WORD" << QStringList{"find"} << QStringList{"not found"};
    // A search starts at the zero-based index equal to the position: after "aa" at 0 (position 1)
    // it searches from index 1 and finds the overlapping "aa" there; from index 2 it finds
    // nothing, and the next command starts again at the top.
    QTest::newRow("edge: overlapping matches in aaa, then wrap")
        << "aaa" << "aa" << QStringList{"find", "next", "next", "next"}
        << QStringList{"@1 sel 0+2", "@2 sel 1+2", "not found", "@1 sel 0+2"};
    // An empty find text matches at each index in turn as an empty selection, until the search
    // starts at index 3, the end of "abc", and reports not found.
    QTest::newRow("edge: empty find text walks the caret")
        << "abc" << "" << QStringList{"find", "next", "next", "next", "next"}
        << QStringList{"@1 sel 0+0", "@2 sel 1+0", "@3 sel 2+0", "not found", "@1 sel 0+0"};
    QTest::newRow("edge: empty document") << "" << "" << QStringList{"find"} << QStringList{"not found"};
    // The b's sit at indices 3 and 6 because each CR LF counts as two characters.
    QTest::newRow("edge: CR LF counts two")
        << "a\r\nb\r\nb" << "b" << QStringList{"find", "next"} << QStringList{"@4 sel 3+1", "@7 sel 6+1"};
    // A Find Next issued before any Find starts at index 0.
    QTest::newRow("edge: Find Next from the top at start")
        << "xab" << "ab" << QStringList{"next", "next", "next"}
        << QStringList{"@2 sel 1+2", "not found", "@2 sel 1+2"};
    // Find always starts from the top, whatever position earlier commands reached.
    QTest::newRow("edge: Find starts from the top again")
        << "ab ab" << "ab" << QStringList{"next", "next", "find"}
        << QStringList{"@1 sel 0+2", "@4 sel 3+2", "@1 sel 0+2"};
    // The match starts at index 40000, past the range of a 16-bit position.
    QTest::newRow("robustness: match beyond 16-bit positions")
        << QString(40000, QLatin1Char('-')) + QStringLiteral("end") << "end"
        << QStringList{"find", "next"} << QStringList{"@40001 sel 40000+3", "not found"};
}

void TestFindReplace::searchSequences()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, outcomes);

    // The replace box stays empty because these rows only search.
    setBoxes(find, QString());
    setText(text);
    QStringList seen;
    for (const QString &command : commands)
        seen.append(run(command));
    QCOMPARE(seen, outcomes);
    // Searching never edits the text.
    QCOMPARE(field().Text(), text);
}

void TestFindReplace::replace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    // selStart and selLength set the selection before Replace runs, and searchPosition presets
    // where its following search starts.
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selLength");
    QTest::addColumn<qsizetype>("searchPosition");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedOutcome");

    // The selected "a" equals the find text, so it becomes "bb" and the search resumes right after
    // the written text at index 2, finding the "a" at index 3.
    QTest::newRow("nominal: replaces the match and selects the next")
        << "a a a" << "a" << "bb" << qsizetype(0) << qsizetype(1) << qsizetype(1) << "bb a a"
        << "@4 sel 3+1";
    // After writing "ba" the search resumes at index 2, past the "a" it wrote, so nothing is
    // found.
    QTest::newRow("mended: a by ba does not find the a it wrote")
        << "a" << "a" << "ba" << qsizetype(0) << qsizetype(1) << qsizetype(1) << "ba" << "not found";
    QTest::newRow("mended: search resumes right after the written text")
        << "aaa" << "a" << "b" << qsizetype(0) << qsizetype(1) << qsizetype(1) << "baa" << "@2 sel 1+1";
    // The selection "ab" differs from the find text, so nothing is written; the search runs from
    // position 1, index 1, and finds "abc" at 4.
    QTest::newRow("mended: a selection other than the find text stays")
        << "abc abc" << "abc" << "X" << qsizetype(0) << qsizetype(2) << qsizetype(1) << "abc abc"
        << "@5 sel 4+3";
    // With an empty selection nothing is replaced; position 0 searches from index 0 and finds
    // "abc" at the start.
    QTest::newRow("mended: a bare caret gets nothing written")
        << "abc" << "abc" << "X" << qsizetype(1) << qsizetype(0) << qsizetype(0) << "abc" << "@1 sel 0+3";
    QTest::newRow("mended: empty find text writes nothing and searches on")
        << "abc" << "" << "X" << qsizetype(0) << qsizetype(1) << qsizetype(1) << "abc" << "@2 sel 1+0";
    // The selected "a" at index 4 becomes "c"; the search then starts at index 5, where only " b"
    // remains.
    QTest::newRow("edge: the find text selected elsewhere is replaced, search goes on after it")
        << "a b a b" << "a" << "c" << qsizetype(4) << qsizetype(1) << qsizetype(1) << "a b c b"
        << "not found";
    // Deleting the "a" at 1 gives "xya". The search resumes at index 1 instead of the preset
    // position 2 and finds the "a" now at index 2.
    QTest::newRow("edge: empty replace text deletes the match")
        << "xaya" << "a" << "" << qsizetype(1) << qsizetype(1) << qsizetype(2) << "xya" << "@3 sel 2+1";
    QTest::newRow("edge: no further match keeps the replacement")
        << "x a" << "a" << "b" << qsizetype(2) << qsizetype(1) << qsizetype(3) << "x b" << "not found";
    // The comparison is case-sensitive: "ABC" stays, and the search from index 0 finds "abc" at 4.
    QTest::newRow("edge: selection differing in case is not replaced")
        << "ABC abc" << "abc" << "X" << qsizetype(0) << qsizetype(3) << qsizetype(0) << "ABC abc"
        << "@5 sel 4+3";
    // "bb" replaces the "a" at 0; the search resumes at index 2 and, after the two line-break
    // characters, finds the "a" at index 4.
    QTest::newRow("edge: replace text with a line break position")
        << "a\r\na" << "a" << "bb" << qsizetype(0) << qsizetype(1) << qsizetype(1) << "bb\r\na"
        << "@5 sel 4+1";
}

void TestFindReplace::replace()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selLength);
    QFETCH(qsizetype, searchPosition);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedOutcome);

    setBoxes(find, replace);
    setText(text, selStart, selLength);
    // The changed flag is cleared first so the final comparison sees only what this Replace set:
    // -1 when the text changed, 0 when it did not.
    m_editor->document().DocumentChanged = 0;
    // The preset position shows whether Replace searched from it or from just after the written
    // text.
    m_editor->findReplace().setSearchPosition(searchPosition);
    QCOMPARE(run(QStringLiteral("replace")), expectedOutcome);
    QCOMPARE(field().Text(), expectedText);
    QCOMPARE(m_editor->document().DocumentChanged, text == expectedText ? 0 : -1);
}

void TestFindReplace::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selLength");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<qsizetype>("expectedSelStart");
    QTest::addColumn<qsizetype>("expectedSelLength");

    // Each "a" becomes "b", and the caret ends with an empty selection right after the last
    // replacement, at index 3.
    QTest::newRow("mended: aaa, a by b, gives bbb")
        << "aaa" << "a" << "b" << qsizetype(0) << qsizetype(1) << "bbb" << qsizetype(3) << qsizetype(0);
    QTest::newRow("mended: a, a by ba, gives ba")
        << "a" << "a" << "ba" << qsizetype(0) << qsizetype(1) << "ba" << qsizetype(2) << qsizetype(0);
    QTest::newRow("mended: aaa, a by nothing, gives nothing")
        << "aaa" << "a" << "" << qsizetype(0) << qsizetype(1) << "" << qsizetype(0) << qsizetype(0);
    // The selected "xyz" is left alone; only occurrences of the find text are written.
    QTest::newRow("mended: the selection is not written first")
        << "xyz a" << "a" << "b" << qsizetype(0) << qsizetype(3) << "xyz b" << qsizetype(5) << qsizetype(0);
    // An empty find text changes nothing, and the selection 1+1 stays as it was.
    QTest::newRow("mended: empty find text replaces nothing")
        << "abc" << "" << "x" << qsizetype(1) << qsizetype(1) << "abc" << qsizetype(1) << qsizetype(1);
    // Matches are taken left to right without overlap: "aa" at 0 and at 2 become "b", the last "a"
    // stays, giving "bba" with the caret at 2.
    QTest::newRow("nominal: overlapping occurrences, left to right")
        << "aaaaa" << "aa" << "b" << qsizetype(0) << qsizetype(0) << "bba" << qsizetype(2) << qsizetype(0);
    // The caret index 24 is the length of "<strong>x</b> y <strong>": 8 + 1 + 4 + 3 + 8.
    QTest::newRow("nominal: caret after the last replacement")
        << "<b>x</b> y <b>z</b>!" << "<b>" << "<strong>" << qsizetype(0) << qsizetype(0)
        << "<strong>x</b> y <strong>z</b>!" << qsizetype(24) << qsizetype(0);
    QTest::newRow("edge: no occurrence leaves the caret")
        << "abc" << "z" << "y" << qsizetype(2) << qsizetype(0) << "abc" << qsizetype(2) << qsizetype(0);
    QTest::newRow("edge: across CR LF lines")
        << "a\r\nb a\r\n" << "a\r\n" << "A" << qsizetype(0) << qsizetype(0) << "Ab A" << qsizetype(4)
        << qsizetype(0);
    // The written text is not searched again, so each "cat" turns into "catcat" only once and the
    // caret lands at the end, 13.
    QTest::newRow("edge: replace text containing the find text")
        << "cat cat" << "cat" << "catcat" << qsizetype(0) << qsizetype(0) << "catcat catcat"
        << qsizetype(13) << qsizetype(0);
    QTest::newRow("edge: empty document") << "" << "a" << "b" << qsizetype(0) << qsizetype(0) << ""
                                          << qsizetype(0) << qsizetype(0);
}

void TestFindReplace::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selLength);
    QFETCH(QString, expectedText);
    QFETCH(qsizetype, expectedSelStart);
    QFETCH(qsizetype, expectedSelLength);

    setBoxes(find, replace);
    setText(text, selStart, selLength);
    m_editor->document().DocumentChanged = 0;
    // Position 1 is preset so the check below shows that Replace All resets it to 0.
    m_editor->findReplace().setSearchPosition(1);
    control<QPushButton>("replaceallbutton")->click();

    QCOMPARE(field().Text(), expectedText);
    QCOMPARE(field().SelStart(), expectedSelStart);
    QCOMPARE(field().SelLength(), expectedSelLength);
    QCOMPARE(m_editor->findReplace().searchPosition(), 0);
    // After Replace All both Replace buttons are disabled.
    QVERIFY(!replaceButtonsEnabled());
    // The whole message list is compared, so exactly one box, "Done replacing", may appear; the
    // middle value is the box style.
    QCOMPARE(m_platform->messages.messages,
             (QList<test::FakeMessageBoxes::Message>{{"Done replacing", 0, "ZORVEX Quillforge 1.3"}}));
    QCOMPARE(m_editor->document().DocumentChanged, text == expectedText ? 0 : -1);
    // Checks the text area's internal consistency after a bulk edit.
    QVERIFY(field().consistencyError().isEmpty());
}

void TestFindReplace::replaceAllIsOneUndoStep()
{
    setBoxes(QStringLiteral("x"), QStringLiteral("yy"));
    const QString text = QStringLiteral("x\r\nx x\r\nxx");
    setText(text);
    // Five replacements across CR LF line breaks, run from the editor's menu action.
    action("editreplaceall")->trigger();
    QCOMPARE(field().Text(), QStringLiteral("yy\r\nyy yy\r\nyyyy"));
    // A single undo brings back the whole original text, so all replacements form one history
    // step.
    field().undo();
    QCOMPARE(field().Text(), text);
    field().redo();
    QCOMPARE(field().Text(), QStringLiteral("yy\r\nyy yy\r\nyyyy"));
}

void TestFindReplace::replaceAllThatDoesNotFit_data()
{
    // lineLength is the count of "a" characters between "<p>" and "</p>", and each one is a match.
    QTest::addColumn<qsizetype>("lineLength"); // of "a"
    QTest::addColumn<qsizetype>("replaceLength");
    QTest::addColumn<qint64>("availableMiB"); // pretended; -1 measures
    QTest::addColumn<bool>("byMenu");
    QTest::addColumn<QString>("message");

    // 200000 matches times 5000 characters is 1000000000, plus the 7 characters of the tags, which
    // exceeds the stated limit of 268435456.
    QTest::newRow("robustness: a by 5,000 characters on a 200,000-character line")
        << qsizetype(200000) << qsizetype(5000) << qint64(-1) << false
        << "Replace All would make the text 1000000007 characters long; the editor holds at most 268435456. "
           "Nothing was replaced.";
    QTest::newRow("robustness: the same from the Edit menu")
        << qsizetype(200000) << qsizetype(5000) << qint64(-1) << true
        << "Replace All would make the text 1000000007 characters long; the editor holds at most 268435456. "
           "Nothing was replaced.";
    // Here the result, 10000 × 5000 + 7 = 50000007 characters, is under the length limit, but the
    // pretended 200 MiB is too little.
    QTest::newRow("robustness: a result the memory left cannot hold")
        << qsizetype(10000) << qsizetype(5000) << qint64(200) << false
        << "There is not enough memory to replace all 10000 occurrences. Nothing was replaced.";
    // Replacing one character by one keeps the length, so this refusal comes only from what a
    // million replacements need to record.
    QTest::newRow("robustness: records of a million replacements the memory left cannot hold")
        << qsizetype(1000000) << qsizetype(1) << qint64(100) << false
        << "There is not enough memory to replace all 1000000 occurrences. Nothing was replaced.";
}

// Refused before anything is built: one message, and the text, the caret,
// the history and the changed flag stay as they were.
void TestFindReplace::replaceAllThatDoesNotFit()
{
    QFETCH(qsizetype, lineLength);
    QFETCH(qsizetype, replaceLength);
    QFETCH(qint64, availableMiB);
    QFETCH(bool, byMenu);
    QFETCH(QString, message);

    // The find text is a single "a" and the replacement replaceLength copies of "b".
    setBoxes(QStringLiteral("a"), QString(replaceLength, u'b'));
    const QString text = QStringLiteral("<p>") + QString(lineLength, u'a') + QStringLiteral("</p>");
    // The selection 5+2, the position 7 and the cleared flag are values that any change by the
    // command would show.
    setText(text, 5, 2);
    m_editor->document().DocumentChanged = 0;
    m_editor->findReplace().setSearchPosition(7);

    // Mebibytes become bytes with a shift by 20; -1 is passed through unchanged and means measure
    // the real memory.
    memory::setAvailableBytesForTesting(availableMiB < 0 ? -1 : availableMiB << 20);
    if (byMenu)
        action("editreplaceall")->trigger();
    else
        control<QPushButton>("replaceallbutton")->click();
    // Restored straight after the command so later tests measure real memory again.
    memory::setAvailableBytesForTesting(-1);

    QCOMPARE(m_platform->messages.messages,
             (QList<test::FakeMessageBoxes::Message>{{message, 0, "ZORVEX Quillforge 1.3"}}));
    QVERIFY(field().Text() == text);
    QCOMPARE(field().SelStart(), 5);
    QCOMPARE(field().SelLength(), 2);
    QCOMPARE(m_editor->document().DocumentChanged, 0);
    QCOMPARE(m_editor->findReplace().searchPosition(), 7);
    QVERIFY(field().isUndoAvailable()); // the setText, nothing on top of it
    // Undoing that one step goes back to the empty text from before setText, so the refused
    // command added nothing to the history.
    field().undo();
    QVERIFY(field().Text().isEmpty());
}

void TestFindReplace::replaceButtonsAndCaption()
{
    // The replace box is "b" so each replacement can be seen in the text.
    setBoxes(QStringLiteral("a"), QStringLiteral("b"));
    setText(QStringLiteral("a a"));
    auto *command5 = control<QPushButton>("Command5");
    // A freshly loaded window has both Replace buttons enabled and Command5 captioned Cancel.
    QVERIFY(replaceButtonsEnabled());
    QCOMPARE(command5->text(), QStringLiteral("&Cancel"));

    // A Find Next that succeeds changes neither.
    QCOMPARE(run("next"), QStringLiteral("@1 sel 0+1"));
    QCOMPARE(command5->text(), QStringLiteral("&Cancel"));

    // A failed Find disables both Replace buttons and recaptions Command5 as Close.
    control<QLineEdit>("Text1")->setText(QStringLiteral("zzz"));
    QCOMPARE(run("find"), QStringLiteral("not found"));
    QVERIFY(!replaceButtonsEnabled());
    QCOMPARE(command5->text(), QStringLiteral("&Close"));

    control<QLineEdit>("Text1")->setText(QStringLiteral("a"));
    // A successful Find Next does not enable them again.
    QCOMPARE(run("next"), QStringLiteral("@1 sel 0+1"));
    QVERIFY(!replaceButtonsEnabled());
    // Shift+F3 still runs while the buttons are disabled.
    QCOMPARE(run("replace"), QStringLiteral("@3 sel 2+1"));
    // The selected "a" at 0 becomes "b", and the search from index 1 finds the "a" at 2.
    QCOMPARE(field().Text(), QStringLiteral("b a"));
    QVERIFY(!replaceButtonsEnabled());

    QCOMPARE(run("find"), QStringLiteral("@3 sel 2+1"));
    // A successful Find is what enables the Replace buttons again.
    QVERIFY(replaceButtonsEnabled());
    // Replacing the last "a" leaves no further match, so the buttons are disabled again, while the
    // caption stays Close throughout.
    QCOMPARE(run("replace"), QStringLiteral("not found"));
    QVERIFY(!replaceButtonsEnabled());
    QCOMPARE(field().Text(), QStringLiteral("b b"));
    QCOMPARE(command5->text(), QStringLiteral("&Close"));
}

void TestFindReplace::searchPositionAfterEdits()
{
    setBoxes(QStringLiteral("ab"), QString());
    setText(QStringLiteral("ab ab ab"));
    QCOMPARE(run("find"), QStringLiteral("@1 sel 0+2"));
    QCOMPARE(run("next"), QStringLiteral("@4 sel 3+2"));
    // Another document: the search goes on from the old position + 1.
    m_platform->messages.answers.push_back(MsgAnswer::No);
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("filenew")));
    setText(QStringLiteral("ab ab ab ab"));
    // The position 4 from the old document carries over: the search starts at index 4 of the new
    // text and finds "ab" at 6.
    QCOMPARE(run("next"), QStringLiteral("@7 sel 6+2"));
}

void TestFindReplace::closeHidesAndKeepsState()
{
    setBoxes(QStringLiteral("zz"), QStringLiteral("yy"));
    setText(QStringLiteral("abc"));
    // The failed Find disables the Replace buttons and sets the Close caption, state that must
    // survive hiding.
    QCOMPARE(run("find"), QStringLiteral("not found"));
    FindReplaceWindow *loaded = form();

    // Command5 hides the window; the same instance stays loaded.
    control<QPushButton>("Command5")->click();
    QVERIFY(!loaded->isVisible());
    QCOMPARE(form(), loaded);

    // Reopening shows that same instance with its boxes, buttons and caption unchanged.
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("editfind")));
    QCOMPARE(form(), loaded);
    QVERIFY(loaded->isVisible());
    QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("zz"));
    QCOMPARE(control<QLineEdit>("Text2")->text(), QStringLiteral("yy"));
    QVERIFY(!replaceButtonsEnabled());
    QCOMPARE(control<QPushButton>("Command5")->text(), QStringLiteral("&Close"));

    // The menu's Close hides as well.
    loaded->findChild<QAction *>(QStringLiteral("close"))->trigger();
    QVERIFY(!loaded->isVisible());
    QCOMPARE(form(), loaded);
}

void TestFindReplace::closeBoxUnloads()
{
    // The sequence leaves the Replace buttons disabled, the caption Close and the position at 3,
    // so the checks after reloading show which of these survive.
    setBoxes(QStringLiteral("b"), QStringLiteral("c"));
    setText(QStringLiteral("abc"));
    QCOMPARE(run("find"), QStringLiteral("@2 sel 1+1"));
    control<QLineEdit>("Text1")->setText(QStringLiteral("zz"));
    QCOMPARE(run("find"), QStringLiteral("not found"));
    QCOMPARE(run("next"), QStringLiteral("not found"));
    control<QLineEdit>("Text1")->setText(QStringLiteral("c"));
    QCOMPARE(run("next"), QStringLiteral("@3 sel 2+1"));

    // Closing through QWidget::close(), as the title bar close box does, unloads the window; the
    // deletion is deferred, hence QTRY.
    QVERIFY(form()->close());
    QTRY_VERIFY(!form());
    // The search position belongs to the editor's find state rather than the window, so it
    // survives the unload.
    QCOMPARE(m_editor->findReplace().searchPosition(), 3);

    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("editfind")));
    QVERIFY(form());
    // A reloaded window starts fresh: empty boxes, enabled buttons, Cancel caption.
    QCOMPARE(control<QLineEdit>("Text1")->text(), QString());
    QCOMPARE(control<QLineEdit>("Text2")->text(), QString());
    QVERIFY(replaceButtonsEnabled());
    QCOMPARE(control<QPushButton>("Command5")->text(), QStringLiteral("&Cancel"));
    // The expected size is given in twips and converted with the window's own DPI.
    const double dpi = twips::dpi(form());
    // Under a window manager, the frame counts once the window is mapped in it.
    QTRY_COMPARE(form()->frameGeometry().size(), twips::toPixels(QSize(7000, 2500), dpi));
}

void TestFindReplace::editMenuBeforeTheDialogWasShown()
{
    // Selects "ab" in "abc" while no window has been loaded yet.
    setText(QStringLiteral("abc"), 0, 2);
    QVERIFY(!form());
    // Find Next loads the window hidden. With an empty find text and position 0 it matches at
    // index 0 as an empty selection.
    QCOMPARE(run("next"), QStringLiteral("@1 sel 0+0"));
    QVERIFY(form());
    QVERIFY(!form()->isVisible());
    QCOMPARE(control<QLineEdit>("Text1")->text(), QString());

    // Shift+F3 with empty boxes writes nothing over the selection (the
    // find text is empty) and searches on.
    field().setSelStart(0);
    field().setSelLength(2);
    // Position 1 makes the search start at index 1, so the empty match lands there.
    QCOMPARE(run("replace"), QStringLiteral("@2 sel 1+0"));
    QCOMPARE(field().Text(), QStringLiteral("abc"));
    QVERIFY(!form()->isVisible());

    // Shown for the first time, it is the one already loaded.
    FindReplaceWindow *loaded = form();
    // Opening from the menu shows the hidden instance Find Next loaded instead of making a new
    // one.
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("editfind")));
    QCOMPARE(form(), loaded);
    QVERIFY(form()->isVisible());

    // Replace All from the menu when the dialog was never loaded.
    form()->close();
    QTRY_VERIFY(!form());
    // Replace All from the menu also loads the window hidden; with an empty find text it changes
    // nothing yet still reports "Done replacing".
    action("editreplaceall")->trigger();
    QVERIFY(form());
    QVERIFY(!form()->isVisible());
    QCOMPARE(field().Text(), QStringLiteral("abc"));
    QCOMPARE(m_platform->messages.messages.last().prompt, QStringLiteral("Done replacing"));
}

void TestFindReplace::layout()
{
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("editfind")));
    FindReplaceWindow *window = form();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const double dpi = twips::dpi(window);
    // Turns a rectangle in twips into pixels at the window's DPI, so the expected geometry follows
    // the screen the test runs on.
    const auto px = [dpi](QRect twipsRect) { return twips::toPixels(twipsRect, dpi); };

    QCOMPARE(window->windowTitle(), QStringLiteral("Quillforge 1.2 - Find and Replace "));
    QCOMPARE(window->objectName(), QStringLiteral("Form2"));
    // A tool window whose parent is the editor.
    QCOMPARE(window->windowType(), Qt::Tool);
    QCOMPARE(window->parentWidget(), m_editor.get());
    QCOMPARE(window->frameGeometry(), px({5160, 4995, 7000, 2500}));

    // One expected control: object name, parent's object name ("client" for direct children of the
    // window's content area), rectangle in twips, and caption.
    struct Control
    {
        const char *name;
        const char *parent;
        QRect twipsRect;
        QString caption;
    };
    const QList<Control> controls = {
        {"Frame1", "client", {360, 120, 3735, 735}, {}},
        {"Label1", "Frame1", {120, 240, 735, 375}, "&Find:"},
        {"Text1", "Frame1", {840, 240, 2775, 375}, {}},
        {"Frame2", "client", {360, 1080, 3735, 735}, {}},
        {"Label2", "Frame2", {120, 240, 735, 255}, "&Replace:"},
        {"Text2", "Frame2", {840, 240, 2775, 375}, {}},
        {"findbutton", "client", {4320, 120, 1080, 510}, "&Find"},
        {"findnextbutton", "client", {5520, 120, 1080, 510}, "Find &Next"},
        {"replacebutton", "client", {4320, 720, 1080, 510}, "&Replace"},
        {"replaceallbutton", "client", {5520, 720, 1080, 510}, "Replace &All"},
        {"Command5", "client", {4320, 1440, 2280, 390}, "&Cancel"},
    };
    for (const Control &expected : controls) {
        auto *widget = window->findChild<QWidget *>(QLatin1String(expected.name));
        QVERIFY2(widget, expected.name);
        QCOMPARE(widget->parentWidget()->objectName(), QLatin1String(expected.parent));
        QCOMPARE(widget->geometry(), px(expected.twipsRect));
        if (auto *label = qobject_cast<QLabel *>(widget))
            QCOMPARE(label->text(), expected.caption);
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            QCOMPARE(button->text(), expected.caption);
            // No button is a default or auto-default button.
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        // Frames carry no title.
        if (auto *frame = qobject_cast<QGroupBox *>(widget))
            QCOMPARE(frame->title(), QString());
    }
    // The label buddies link each ampersand mnemonic in the captions to its text box.
    QCOMPARE(control<QLabel>("Label1")->buddy(), control<QLineEdit>("Text1"));
    QCOMPARE(control<QLabel>("Label2")->buddy(), control<QLineEdit>("Text2"));
    QCOMPARE(control<QLineEdit>("Text1")->text(), QString());
    QCOMPARE(control<QLineEdit>("Text2")->text(), QString());
    QVERIFY(replaceButtonsEnabled());

    // Nothing follows the window's size.
    const QRect before = control<QPushButton>("Command5")->geometry();
    // Grows the window by 120 by 80 pixels to check that no control follows the new size.
    window->resize(window->size() + QSize(120, 80));
    // size() excludes the frame, so the expected client size is the original frame size plus the
    // growth minus the frame margins.
    QTRY_COMPARE(window->size(), px({5160, 4995, 7000, 2500}).size() + QSize(120, 80)
                                     - (window->frameGeometry().size() - window->geometry().size()));
    QCOMPARE(control<QPushButton>("Command5")->geometry(), before);
}

void TestFindReplace::menu()
{
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("editfind")));
    // The window's menu bar holds exactly one menu, named "window".
    QMenu *menu = form()->menuBar()->findChild<QMenu *>(QStringLiteral("window"));
    QVERIFY(menu);
    QCOMPARE(form()->menuBar()->actions(), QList<QAction *>{menu->menuAction()});
    QCOMPARE(menu->title(), QStringLiteral("Find and Replace"));
    QStringList rows;
    for (QAction *item : menu->actions())
        rows.append(QStringLiteral("%1 \"%2\" %3").arg(item->objectName(), item->text(),
                                                        item->shortcut().toString()));
    QCOMPARE(rows, (QStringList{"find \"&Find\" ", "findnext \"Find &Next\" F3",
                                "replace \"&Replace\" Shift+F3", "replaceall \"Replace &All\" ",
                                "close \"Close\" Ctrl+F4"}));

    // Each item runs its command.
    setBoxes(QStringLiteral("b"), QStringLiteral("B"));
    setText(QStringLiteral("abcb"));
    const QList<QAction *> items = menu->actions();
    // Triggers one menu item by index and reports its outcome, counting only boxes raised by that
    // item.
    const auto trigger = [&](int index) {
        const qsizetype before = m_platform->messages.messages.size();
        items.at(index)->trigger();
        return outcome(before);
    };
    // Find on "abcb" finds "b" at 1, then Find Next searches from index 2 and finds the "b" at 3.
    QCOMPARE(trigger(0), QStringLiteral("@2 sel 1+1"));
    QCOMPARE(trigger(1), QStringLiteral("@4 sel 3+1"));
    // Replace writes "B" over the selected "b" at 3 and searches on from index 4, where nothing is
    // left.
    QCOMPARE(trigger(2), QStringLiteral("not found"));
    QCOMPARE(field().Text(), QStringLiteral("abcB"));
    // Replace All turns the remaining lowercase "b" at 1 into "B"; the "B" already written is not
    // matched because the search is case-sensitive.
    QCOMPARE(trigger(3), QStringLiteral("Done replacing"));
    QCOMPARE(field().Text(), QStringLiteral("aBcB"));
}

void TestFindReplace::tabOrder()
{
    showForm();
    // Opening the window puts focus on the Find button.
    QCOMPARE(QApplication::focusWidget(), control<QWidget>("findbutton"));
    QStringList order;
    // Seven Tabs pass through all seven focusable controls and return to the Find button, proving
    // the cycle closes.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(order, (QStringList{"findnextbutton", "replacebutton", "replaceallbutton", "Command5",
                                 "Text1", "Text2", "findbutton"}));
}

void TestFindReplace::enterAndEscRunNothing()
{
    setText(QStringLiteral("abc"));
    showForm();
    // With "zz" absent from "abc", any Find that ran would raise a "not found" box.
    setBoxes(QStringLiteral("zz"), QString());
    control<QLineEdit>("Text1")->setFocus();
    QTRY_VERIFY(control<QLineEdit>("Text1")->hasFocus());
    QTest::keyClick(control<QLineEdit>("Text1"), Qt::Key_Return);
    QTest::keyClick(control<QLineEdit>("Text1"), Qt::Key_Enter);
    QTest::keyClick(control<QLineEdit>("Text1"), Qt::Key_Escape);
    // No box, a still visible window and an unchanged Cancel caption show that Return, Enter and
    // Escape ran neither Find, nor a default button, nor Close.
    QVERIFY(m_platform->messages.messages.isEmpty());
    QVERIFY(form()->isVisible());
    QCOMPARE(control<QPushButton>("Command5")->text(), QStringLiteral("&Cancel"));
}

void TestFindReplace::shortcuts_data()
{
    QTest::addColumn<QString>("focus"); // empty: the editor's text area
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedOutcome");

    // The selected "a" at 2 and position 3 make F3 search from index 3 and find the "a" at 4,
    // leaving the text as it was.
    QTest::newRow("F3 in the editor") << "" << int(Qt::NoModifier) << "x a a" << "@5 sel 4+1";
    QTest::newRow("F3 in Form2") << "findbutton" << int(Qt::NoModifier) << "x a a" << "@5 sel 4+1";
    QTest::newRow("F3 in Form2's find box") << "Text1" << int(Qt::NoModifier) << "x a a" << "@5 sel 4+1";
    // Shift+F3 first writes "b" over the selected "a" at 2, then searches on from index 3 and
    // finds the "a" at 4.
    QTest::newRow("Shift+F3 in the editor") << "" << int(Qt::ShiftModifier) << "x b a" << "@5 sel 4+1";
    QTest::newRow("Shift+F3 in Form2") << "findbutton" << int(Qt::ShiftModifier) << "x b a" << "@5 sel 4+1";
    QTest::newRow("Shift+F3 in Form2's replace box") << "Text2" << int(Qt::ShiftModifier) << "x b a"
                                                     << "@5 sel 4+1";
}

void TestFindReplace::shortcuts()
{
    QFETCH(QString, focus);
    QFETCH(int, modifiers);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedOutcome);

    setBoxes(QStringLiteral("a"), QStringLiteral("b"));
    setText(QStringLiteral("x a a"), 2, 1);
    // The preset position matters only for F3; Shift+F3 resumes right after the text it writes.
    m_editor->findReplace().setSearchPosition(3);
    QWidget *target = &field();
    if (!focus.isEmpty()) {
        showForm();
        target = control<QWidget>(qPrintable(focus));
    } else {
        showEditor();
    }
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_F3, Qt::KeyboardModifiers(modifiers));
    // outcome(0) counts every box since the test began, so any box at all shows up here.
    QCOMPARE(outcome(0), expectedOutcome);
    QCOMPARE(field().Text(), expectedText);
    // A match found hands the keyboard to the editor.
    QTRY_COMPARE(QApplication::activeWindow(), m_editor.get());
    QVERIFY(field().hasFocus());
    QVERIFY(form()->isVisible());
}

void TestFindReplace::ctrlF4Hides()
{
    showForm();
    FindReplaceWindow *loaded = form();
    // Ctrl+F4 goes to whichever control has focus, here the Find button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
    QVERIFY(!loaded->isVisible());
    // Ctrl+F4 hides the window and keeps it loaded, as the menu's Close item does.
    QCOMPARE(form(), loaded);
}

void TestFindReplace::editorKeysDoNothingInForm2_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    // Each row is one of the editor's menu shortcuts, pressed while the Find button has focus.
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+X cut") << int(Qt::Key_X) << ctrl;
    QTest::newRow("Ctrl+C copy") << int(Qt::Key_C) << ctrl;
    QTest::newRow("Ctrl+V paste") << int(Qt::Key_V) << ctrl;
    QTest::newRow("Ctrl+A select all") << int(Qt::Key_A) << ctrl;
    QTest::newRow("Ctrl+U upper case") << int(Qt::Key_U) << ctrl;
    QTest::newRow("Ctrl+L lower case") << int(Qt::Key_L) << ctrl;
    QTest::newRow("Ctrl+N new") << int(Qt::Key_N) << ctrl;
    QTest::newRow("Ctrl+O open") << int(Qt::Key_O) << ctrl;
    QTest::newRow("Ctrl+S save") << int(Qt::Key_S) << ctrl;
    QTest::newRow("Ctrl+E exit") << int(Qt::Key_E) << ctrl;
    QTest::newRow("Ctrl+F find") << int(Qt::Key_F) << ctrl;
}

// While Find and Replace is the active window, the editor's menu keys belong
// to the editor and act on nothing.
void TestFindReplace::editorKeysDoNothingInForm2()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    // The selection, the clipboard value and the empty message list are all things an editor
    // command would change.
    setText(QStringLiteral("Abc def"), 0, 3);
    m_platform->clipboard.value = QStringLiteral("clip");
    showForm();
    QStringList ran;
    // Records every action outside the Find and Replace window when it fires, so any editor
    // command triggered by the key shows up in ran.
    for (QAction *item : m_editor->findChildren<QAction *>()) {
        if (!form()->isAncestorOf(qobject_cast<QWidget *>(item->parent())))
            connect(item, &QAction::triggered, this, [&ran, item] { ran.append(item->objectName()); });
    }
    QWidget *find = control<QWidget>("findbutton");
    // The key goes to the Find button, which opening the window focuses.
    QCOMPARE(QApplication::focusWidget(), find);

    QTest::keyClick(find, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Lets any queued reaction to the key run before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(ran, QStringList());
    QCOMPARE(field().Text(), QStringLiteral("Abc def"));
    QCOMPARE(field().SelStart(), 0);
    QCOMPARE(field().SelLength(), 3);
    QCOMPARE(m_platform->clipboard.value, QStringLiteral("clip"));
    QVERIFY(m_platform->messages.messages.isEmpty());
    // Ctrl+O and Ctrl+S would have asked the platform for a file dialog.
    QVERIFY(m_platform->commonDialog.fileRequests.isEmpty());
    // The key must not hand activation back to the editor either.
    QCOMPARE(QApplication::activeWindow(), form());
}

void TestFindReplace::textBoxesKeepTheirEditingKeys()
{
    setText(QStringLiteral("Abc def"), 0, 3);
    m_platform->clipboard.value = QStringLiteral("clip");
    showForm();
    auto *box = control<QLineEdit>("Text1");
    box->setText(QStringLiteral("find me"));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());

    // Ctrl+A, Ctrl+X and Ctrl+V act on the box itself: select all, cut to empty, and each paste
    // puts "find me" back, so two pastes give it twice.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box->selectedText(), QStringLiteral("find me"));
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box->text(), QString());
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("find mefind me"));

    // The editor's text, its selection and the fake platform clipboard are untouched, so the box's
    // cut and paste do not go through the editor's clipboard service.
    QCOMPARE(field().Text(), QStringLiteral("Abc def"));
    QCOMPARE(field().SelLength(), 3);
    QCOMPARE(m_platform->clipboard.value, QStringLiteral("clip"));
}

void TestFindReplace::notFoundKeepsFocus()
{
    setText(QStringLiteral("abc"), 1, 1);
    showForm();
    // "zz" is not in "abc", so the F3 below must fail.
    setBoxes(QStringLiteral("zz"), QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(outcome(0), QStringLiteral("not found"));
    // A failed search leaves the Find and Replace window active and the editor's selection as it
    // was.
    QCOMPARE(QApplication::activeWindow(), form());
    QCOMPARE(field().SelStart(), 1);
    QCOMPARE(field().SelLength(), 1);
}

// QTEST_MAIN builds the QApplication that the widgets, focus and window activation checks need.
QTEST_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
