/*
 * Drives a full editor window against a fake platform to check each snippet command: the inserted
 * text against golden fixtures, agreement with the snippet's list of writes, the toolbar pop-up
 * menus, launching outside programs and reporting their failures, and the table dialog's layout,
 * keys, lifetime and entry checks. Before every test, init builds a fresh FakePlatform and an
 * EditorWindow on its services, and cleanup destroys them in reverse order, so no text, dialog or
 * recorded message carries over. Tests reach actions and widgets by object name through findChild.
 * They read what the platform recorded, such as launched command lines and message boxes, from the
 * fake rather than from the real system.
 */
#include "document/document.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "platform/twips.h"
#include "quillforge_config.h"
#include "snippets/newtabledialog.h"
#include "snippets/snippettexts.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

using namespace qf;

namespace {

// A golden text as written out by hand, LF form.
QString fixture(const QString &name)
{
    // Reads from the Qt resource system under :/fixtures/. If the file will not open, it returns a
    // placeholder text instead of failing, so the caller's comparison against it is what fails.
    QFile file(QStringLiteral(":/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing fixture %1>").arg(name);
    // Bytes are taken as Latin-1, one character per byte, and line breaks stay in LF form.
    return QString::fromLatin1(file.readAll());
}

QString crlf(QString lfText)
{
    // Every LF becomes CR LF, so the input must be in LF form; a CR LF already present would turn
    // into CR CR LF.
    return lfText.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// Each value selects the starting text, the selection and the repeat count used by goldenTexts.
enum class Placement { EmptyDocument, MidLine, OverSelection, LfDocument, Twice };

// The title expected on every message box the tests capture.
const QString AppTitle = QStringLiteral("ZORVEX Quillforge 1.3");

} // namespace

// Registering the enum and Snippet lets them serve as QTest data columns and be read with QFETCH.
Q_DECLARE_METATYPE(Placement)
Q_DECLARE_METATYPE(Snippet)

class TestSnippets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void goldenTexts_data();
    void goldenTexts();
    void oneEditSameAsWritesInOrder_data();
    void oneEditSameAsWritesInOrder();
    void toolbarPopUpsInsert();
    void outsidePrograms_data();
    void outsidePrograms();
    void outsideProgramFails();

    void tableDialogDesign();
    void tableDialogAccessKeys();
    void tableDialogLifecycle_data();
    void tableDialogLifecycle();
    void tableDialogBadEntries_data();
    void tableDialogBadEntries();
    void largeTable();

private:
    // Rebuilt for each test; it holds the fake services the editor is built on and records
    // launches and message boxes.
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<EditorWindow> m_editor;

    TextField &field() const { return m_editor->field(); }

    QAction *action(const QString &name) const
    {
        QAction *found = m_editor->findChild<QAction *>(name);
        // qFatal stops the whole run, since every later use of a missing action would dereference
        // a null pointer.
        if (!found)
            qFatal("no action %s", qPrintable(name));
        return found;
    }

    // Null until the first Table command creates the dialog, and null again once that dialog is
    // destroyed (see the close case of tableDialogLifecycle).
    NewTableDialog *dialog() const { return m_editor->findChild<NewTableDialog *>(QStringLiteral("tableprop")); }

    template <typename Widget>
    Widget *control(const char *name) const
    {
        // Yields nullptr when no dialog exists, so a caller that dereferences the result must open
        // the dialog first.
        return dialog() ? dialog()->findChild<Widget *>(QLatin1String(name)) : nullptr;
    }

    // Keys that only an active window takes (access keys) go to a window
    // made active for Qt alone, with no event processed in between: other
    // test programs on the same display may hold the X input focus.
    static void keyToActiveWindow(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, key, modifiers);
    }

    // The table of the 19-line example, through the dialog.
    void makeExampleTable()
    {
        // Three columns, two rows and both title boxes checked give the same table as the
        // table-3x2-titles.txt fixture. click() presses OK without a mouse event, so no window
        // needs to be shown.
        action(QStringLiteral("tagstable"))->trigger();
        control<QLineEdit>("TEXTNumcols")->setText(QStringLiteral("3"));
        control<QLineEdit>("TEXTNumrows")->setText(QStringLiteral("2"));
        control<QCheckBox>("CHECKrows")->setChecked(true);
        control<QCheckBox>("CHECKcols")->setChecked(true);
        control<QPushButton>("maketable")->click();
    }

    void run(const QString &command)
    {
        // "table" is not an action name; it stands for the dialog sequence above, while every
        // other command is an action's object name.
        if (command == QLatin1String("table"))
            makeExampleTable();
        else
            action(command)->trigger();
    }
};

void TestSnippets::init()
{
    // A new fake and a new editor for each test keep captured launches, messages and dialog state
    // from leaking between tests.
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
    // Every test starts after this action has been triggered once.
    action(QStringLiteral("toggle_batchfile"))->trigger();
}

void TestSnippets::cleanup()
{
    // The editor goes first because it was built on the fake's services.
    m_editor.reset();
    m_platform.reset();
}

void TestSnippets::goldenTexts_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<Placement>("placement");

    // Each command name is paired with the fixture that holds its expected text in LF form.
    const std::pair<const char *, const char *> commands[] = {
        {"tagsheader", "header.txt"},
        {"tagscomment", "comment.txt"},
        {"tagsfont", "font.txt"},
        {"tagsimage", "image.txt"},
        {"tagssound", "sound.txt"},
        {"table", "table-3x2-titles.txt"},
        {"javastatusbartext", "statusbar.txt"},
        {"javapopup", "popup.txt"},
        {"batchecho", "echo.txt"},
        {"batchchoice", "choice.txt"},
    };
    const std::pair<const char *, Placement> placements[] = {
        {"empty document", Placement::EmptyDocument},
        {"mid-line", Placement::MidLine},
        {"over a selection", Placement::OverSelection},
        {"LF document", Placement::LfDocument},
        {"twice", Placement::Twice},
    };
    // Every command is tried in every placement, giving 10 × 5 = 50 rows.
    for (const auto &[command, golden] : commands) {
        for (const auto &[where, placement] : placements) {
            QTest::addRow("nominal: %s, %s", command, where)
                << QString::fromLatin1(command) << QString::fromLatin1(golden) << placement;
        }
    }
}

void TestSnippets::goldenTexts()
{
    QFETCH(QString, command);
    QFETCH(QString, golden);
    QFETCH(Placement, placement);

    const QString lfSnippet = fixture(golden);
    // Existence is checked separately because fixture() hides a missing file behind a placeholder.
    QVERIFY2(QFile::exists(QStringLiteral(":/fixtures/") + golden), qPrintable(golden));
    // Character indexes into this text: a=0, b=1, c=2, CR=3, LF=4, d=5, e=6, f=7, blank=8, g=9.
    QString before = QStringLiteral("abc\r\ndef ghi\r\njkl");
    QString snippet = crlf(lfSnippet);
    qsizetype start = 9; // after "def "
    qsizetype length = 0;
    int runs = 1;
    switch (placement) {
    case Placement::EmptyDocument:
        before.clear();
        start = 0;
        break;
    case Placement::MidLine:
        break;
    case Placement::OverSelection:
        start = 6; // "ef gh"
        // Five characters from index 6, e through h, which the snippet then replaces.
        length = 5;
        break;
    case Placement::LfDocument:
        // The same words with bare LF breaks. Index 8 is again just after "def ", and the command
        // is expected to insert the LF form of the snippet.
        before = QStringLiteral("abc\ndef ghi\njkl");
        start = 8;
        snippet = lfSnippet;
        break;
    case Placement::Twice:
        before.clear();
        start = 0;
        // Two runs from an empty document leave two copies of the snippet in a row, and the caret
        // ends after the second copy.
        snippet += snippet;
        runs = 2;
        break;
    }
    // The text before the selection, then the snippet, then the text after it; for mid-line this
    // is "abc\r\ndef " + snippet + "ghi\r\njkl".
    const QString expected = before.left(start) + snippet + before.mid(start + length);

    field().setText(before);
    field().setSelStart(start);
    field().setSelLength(length);
    // Cleared so that the check below shows the command itself set the document's flag to -1.
    m_editor->document().DocumentChanged = 0;
    // Counts contentChanged emissions, so each command must count as one edit however many pieces
    // its snippet has.
    QSignalSpy changes(&field(), &TextField::contentChanged);

    for (int i = 0; i < runs; ++i)
        run(command);

    QCOMPARE(field().Text(), expected);
    // The caret lands right after the inserted text, with nothing selected.
    QCOMPARE(field().SelStart(), start + snippet.size());
    QCOMPARE(field().SelLength(), 0);
    QCOMPARE(changes.count(), runs); // one edit per command
    QCOMPARE(m_editor->document().DocumentChanged, -1);
    QCOMPARE(field().consistencyError(), QString());
    QVERIFY(m_platform->messages.messages.isEmpty());

    // Undo is checked only for a single run, where one step must restore the starting text.
    if (runs == 1) {
        QVERIFY(field().isUndoAvailable());
        field().undo();
        QCOMPARE(field().Text(), before);
    }
}

void TestSnippets::oneEditSameAsWritesInOrder_data()
{
    QTest::addColumn<Snippet>("snippet");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("writeCount");

    // The third column is the number of pieces snippettexts::writes returns for the snippet.
    QTest::newRow("header") << Snippet::Header << QStringLiteral("tagsheader") << 8;
    QTest::newRow("comment") << Snippet::Comment << QStringLiteral("tagscomment") << 1;
    QTest::newRow("font") << Snippet::Font << QStringLiteral("tagsfont") << 1;
    QTest::newRow("image") << Snippet::Image << QStringLiteral("tagsimage") << 1;
    QTest::newRow("sound") << Snippet::Sound << QStringLiteral("tagssound") << 1;
    QTest::newRow("status-bar scroller") << Snippet::StatusBarScroller
                                         << QStringLiteral("javastatusbartext") << 39;
    QTest::newRow("pop-up window") << Snippet::PopUpWindow << QStringLiteral("javapopup") << 8;
    QTest::newRow("echo") << Snippet::Echo << QStringLiteral("batchecho") << 1;
    QTest::newRow("choice") << Snippet::Choice << QStringLiteral("batchchoice") << 9;
}

void TestSnippets::oneEditSameAsWritesInOrder()
{
    QFETCH(Snippet, snippet);
    QFETCH(QString, command);
    QFETCH(int, writeCount);

    // Checking the count first catches a write list that changed shape before the text comparison
    // does.
    const QStringList &writes = snippettexts::writes(snippet);
    QCOMPARE(writes.size(), writeCount);

    // The same start in two text areas: one takes the command, the other the
    // writes one by one.
    const QString before = QStringLiteral("first line\r\nsecond line");
    TextField byWrites;
    for (TextField *area : {&field(), &byWrites}) {
        area->setText(before);
        // Start 3 with length 10 selects "st line\r\ns", across the line break, so the first write
        // replaces text on both lines.
        area->setSelStart(3);
        area->setSelLength(10);
    }
    // The pieces are written into the second area in list order, each through setSelText at its
    // current selection.
    for (const QString &write : writes)
        byWrites.setSelText(write);
    run(command);

    // The single command must give the same text and the same caret as the piecewise writes.
    QCOMPARE(field().Text(), byWrites.Text());
    QCOMPARE(field().SelStart(), byWrites.SelStart());
    QCOMPARE(field().SelLength(), 0);
}

void TestSnippets::toolbarPopUpsInsert()
{
    // Pop-up menus need a shown, exposed window before they can open from the toolbar.
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    // Opens a toolbar button's menu with real mouse events and waits until the named menu is
    // visible. It then clicks the centre of the item's action and waits for the menu to close.
    const auto choose = [this](const char *key, const char *menuName, const char *item) {
        QAction *button = m_editor->toolbar().findChild<QAction *>(QLatin1String(key));
        QWidget *widget = m_editor->toolbar().widgetForAction(button);
        QTest::mouseMove(widget);
        QTest::mouseClick(widget, Qt::LeftButton);
        auto *menu = m_editor->findChild<QMenu *>(QLatin1String(menuName));
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(action(QLatin1String(item))).center());
        QTRY_VERIFY(!menu->isVisible());
    };

    choose("insertag", "mnutags", "tagsimage");
    // The editor starts empty, so the first insertion makes up the whole text.
    QTRY_COMPARE(field().Text(), crlf(fixture(QStringLiteral("image.txt"))));
    choose("insertjava", "javascript", "javapopup");
    // The second snippet follows the first because the caret was left after the image text.
    QTRY_COMPARE(field().Text(),
                 crlf(fixture(QStringLiteral("image.txt")) + fixture(QStringLiteral("popup.txt"))));
}

void TestSnippets::outsidePrograms_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("commandLine");

    // Expected command lines must match character for character, blanks included; the site
    // addresses come from macros in the configuration header.
    QTest::newRow("nominal: first resource site")
        << QStringLiteral("javalinkone")
        << QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe " QUILL_JS_SITE1_URL);
    QTest::newRow("nominal: second resource site")
        << QStringLiteral("javalinktwo")
        << QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe " QUILL_JS_SITE2_URL);
    QTest::newRow("nominal: MS-DOS prompt")
        << QStringLiteral("batchdosprompt")
        << QStringLiteral("c:\\command.com /k echo Type EXIT to return to Quillforge 1.3, Alt+Enter to "
                          "switch between              Full Screen and Window");
}

void TestSnippets::outsidePrograms()
{
    QFETCH(QString, command);
    QFETCH(QString, commandLine);

    // A text and a selection that the launch commands must leave as they are.
    field().setText(QStringLiteral("kept"));
    field().setSelStart(1);
    field().setSelLength(2);
    m_editor->document().DocumentChanged = 0;
    QSignalSpy changes(&field(), &TextField::contentChanged);

    action(command)->trigger();
    // Expects exactly one launch, with the exact command line, and no message box when the launch
    // succeeds.
    QCOMPARE(m_platform->launcher.commandLines, QStringList{commandLine});
    QVERIFY(m_platform->messages.messages.isEmpty());
    QCOMPARE(changes.count(), 0);
    QCOMPARE(field().Text(), QStringLiteral("kept"));
    QCOMPARE(field().SelStart(), 1);
    QCOMPARE(field().SelLength(), 2);
    // The document's flag stays at the 0 set above, showing that a launch is not an edit.
    QCOMPARE(m_editor->document().DocumentChanged, 0);
}

void TestSnippets::outsideProgramFails()
{
    const QString sentence =
        QStringLiteral("Cannot start the web browser: xdg-open was not found on the search path.");
    // The fake launcher reports this sentence for every launch.
    m_platform->launcher.failure = sentence;
    field().setText(QStringLiteral("kept"));
    QSignalSpy changes(&field(), &TextField::contentChanged);

    for (const char *command : {"javalinkone", "javalinktwo", "batchdosprompt"})
        action(QLatin1String(command))->trigger();

    // Each of the three commands still attempts its launch once.
    QCOMPARE(m_platform->launcher.commandLines.size(), 3);
    // Each failure is reported in one OK-only box that carries the launcher's sentence and the
    // application title.
    const test::FakeMessageBoxes::Message expected{sentence, MsgStyle::OkOnly, AppTitle};
    QCOMPARE(m_platform->messages.messages,
             (QList<test::FakeMessageBoxes::Message>{expected, expected, expected}));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(field().Text(), QStringLiteral("kept"));
}

void TestSnippets::tableDialogDesign()
{
    // The dialog is created only by the first Table command.
    QVERIFY(!dialog());
    action(QStringLiteral("tagstable"))->trigger();
    NewTableDialog *table = dialog();
    QVERIFY(table);
    QVERIFY(QTest::qWaitForWindowExposed(table));
    QVERIFY(table->isWindow());
    // The dialog is modeless, so the editor stays usable while it is open; tableDialogLifecycle
    // relies on this when it moves the caret.
    QCOMPARE(table->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(table->windowTitle(), QStringLiteral("Table Properties - Quillforge 1.2"));

    // Designed positions and sizes are in twips and are converted with the dialog's own dpi, so
    // the checks hold at any screen resolution.
    const double dpi = twips::dpi(table);
    // The designed size is the client area here (see NewTableDialog).
    QCOMPARE(table->frameGeometry().topLeft(), twips::toPixels(QPoint(6735, 3090), dpi));
    QCOMPARE(table->size(), twips::toPixels(QSize(4725, 3540), dpi));

    struct Expected
    {
        const char *name;
        const char *className;
        QString caption;
        QRect twips;
    };
    // For each control: its name, the expected widget class, its caption and its designed geometry
    // in twips. The entry boxes start empty.
    const Expected controls[] = {
        {"Label3", "QLabel", QStringLiteral("New Table Properties"), {720, 360, 3495, 495}},
        {"Label1", "QLabel", QStringLiteral("Columns"), {1080, 1200, 1095, 375}},
        {"TEXTNumcols", "QLineEdit", QString(), {2280, 1200, 1335, 375}},
        {"Label2", "QLabel", QStringLiteral("Rows"), {1080, 1680, 1095, 375}},
        {"TEXTNumrows", "QLineEdit", QString(), {2280, 1680, 1335, 375}},
        {"CHECKrows", "QCheckBox", QStringLiteral("Titles for &Rows"), {360, 2520, 1695, 375}},
        {"CHECKcols", "QCheckBox", QStringLiteral("Titles for &Columns "), {2520, 2520, 2295, 375}},
        {"Command2", "QPushButton", QStringLiteral("Cancel"), {240, 3000, 1935, 495}},
        {"maketable", "QPushButton", QStringLiteral("OK"), {2760, 3000, 1935, 495}},
    };
    for (const Expected &expected : controls) {
        QWidget *widget = table->findChild<QWidget *>(QLatin1String(expected.name));
        QVERIFY2(widget, expected.name);
        QVERIFY2(widget->inherits(expected.className), expected.name);
        QVERIFY2(widget->isVisible(), expected.name);
        QCOMPARE(widget->geometry(), twips::toPixels(expected.twips, dpi));
        // Tries QLabel, then QLineEdit, then QAbstractButton, which covers both the check boxes
        // and the push buttons.
        QString caption;
        if (auto *label = qobject_cast<QLabel *>(widget))
            caption = label->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            caption = edit->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            caption = button->text();
        QCOMPARE(caption, expected.caption);
    }

    auto *heading = control<QLabel>("Label3");
    // The heading's window text colour is RGB 0x80, 0x00, 0x80.
    QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x80));
    QCOMPARE(heading->font().family(), QStringLiteral("MS Sans Serif"));
    // The requested font is compared exactly. QFontInfo below reports the font actually matched,
    // which may be a substitute, so of that font only boldness and a size of at least 13 points
    // are required.
    QCOMPARE(heading->font().pointSizeF(), 13.5);
    const QFontInfo shown(heading->font());
    QVERIFY(shown.bold());
    QVERIFY(shown.pointSizeF() >= 13.0);

    QVERIFY(!control<QCheckBox>("CHECKrows")->isChecked());
    QVERIFY(!control<QCheckBox>("CHECKcols")->isChecked());
    // There is no default button, so Enter in an entry box presses nothing (the "enter in box"
    // case of tableDialogLifecycle).
    QVERIFY(!control<QPushButton>("maketable")->isDefault());
    QVERIFY(!control<QPushButton>("Command2")->isDefault());

    // The Table command while it is shown brings the same window forward.
    action(QStringLiteral("tagstable"))->trigger();
    // Compared by pointer, and then by the count of dialogs under the editor, so a second window
    // cannot pass.
    QCOMPARE(dialog(), table);
    QCOMPARE(m_editor->findChildren<NewTableDialog *>().size(), 1);
}

void TestSnippets::tableDialogAccessKeys()
{
    action(QStringLiteral("tagstable"))->trigger();
    auto *rows = control<QCheckBox>("CHECKrows");
    auto *cols = control<QCheckBox>("CHECKcols");
    // Focus starts in the Columns entry.
    QCOMPARE(dialog()->focusWidget(), control<QLineEdit>("TEXTNumcols"));

    // The check box is clicked after its click animation.
    QVERIFY(QTest::qWaitForWindowExposed(dialog()));
    // Alt+R checks only the rows box; Alt+C then checks the columns box and moves focus to it.
    keyToActiveWindow(dialog(), Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(rows->isChecked());
    QVERIFY(!cols->isChecked());
    keyToActiveWindow(dialog(), Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(cols->isChecked());
    QCOMPARE(dialog()->focusWidget(), cols);

    // Tab walks the entries top to bottom, then the buttons left to right.
    QStringList order;
    QWidget *widget = control<QLineEdit>("TEXTNumcols");
    // Walks the focus chain once round, from the Columns entry back to itself, recording only
    // widgets that take Tab focus, so the labels drop out.
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != control<QLineEdit>("TEXTNumcols"));
    QCOMPARE(order, (QStringList{"TEXTNumcols", "TEXTNumrows", "CHECKrows", "CHECKcols", "Command2",
                                 "maketable"}));
}

void TestSnippets::tableDialogLifecycle_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("kept"); // the same window, with its entries, comes back

    // how names the way the dialog is left, and written says whether the table reaches the text.
    QTest::newRow("nominal: OK writes, hides and keeps") << QStringLiteral("ok") << true << true;
    QTest::newRow("nominal: Enter on the focused OK button")
        << QStringLiteral("enter on ok") << true << true;
    QTest::newRow("nominal: Cancel hides and keeps") << QStringLiteral("cancel") << false << true;
    QTest::newRow("nominal: Esc hides and keeps") << QStringLiteral("escape") << false << true;
    QTest::newRow("nominal: the close box discards") << QStringLiteral("close") << false << false;
    QTest::newRow("edge: Enter in a box presses nothing") << QStringLiteral("enter in box") << false
                                                          << true;
}

void TestSnippets::tableDialogLifecycle()
{
    QFETCH(QString, how);
    QFETCH(bool, written);
    QFETCH(bool, kept);

    // The caret is at 0 when the dialog opens; it is moved to 2 before OK.
    field().setText(QStringLiteral("xy"));
    field().setSelStart(0);
    action(QStringLiteral("tagstable"))->trigger();
    QPointer<NewTableDialog> table = dialog();
    QVERIFY(QTest::qWaitForWindowExposed(table));
    control<QLineEdit>("TEXTNumcols")->setText(QStringLiteral("1"));
    // " 2.5" reads as 2 rows, since halves go to the even number. With 1 column and column titles
    // only, the table is a title row followed by rows 1 and 2, holding data 11 and 12.
    control<QLineEdit>("TEXTNumrows")->setText(QStringLiteral(" 2.5"));
    control<QCheckBox>("CHECKcols")->setChecked(true);
    // The dialog is modeless: the table goes where the caret is at OK.
    field().setSelStart(2);

    auto *rowsBox = control<QLineEdit>("TEXTNumrows");
    auto *ok = control<QPushButton>("maketable");
    if (how == QLatin1String("ok")) {
        QTest::mouseClick(ok, Qt::LeftButton);
    } else if (how == QLatin1String("enter on ok")) {
        ok->setFocus();
        // Return on the focused OK button presses it.
        QTest::keyClick(ok, Qt::Key_Return);
    } else if (how == QLatin1String("cancel")) {
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    } else if (how == QLatin1String("escape")) {
        rowsBox->setFocus();
        QTest::keyClick(rowsBox, Qt::Key_Escape);
    } else if (how == QLatin1String("enter in box")) {
        rowsBox->setFocus();
        QTest::keyClick(rowsBox, Qt::Key_Return);
        // Both the main Return key and keypad Enter are tried.
        QTest::keyClick(rowsBox, Qt::Key_Enter, Qt::KeypadModifier);
    } else if (how == QLatin1String("close")) {
        // Closing the window destroys the dialog, whereas Cancel and Esc only hide it.
        table->close();
    }

    if (written) {
        // The table goes in at index 2, where the caret is when OK is pressed, not where it was
        // when the dialog opened.
        QCOMPARE(field().Text(),
                 QStringLiteral("xy<table>\r\n\t<tr bgcolor=#0000AA>\r\n\t\t<td>Title - Column 1</td>"
                                "\r\n\t<tr bgcolor=#0000AA>"
                                "\r\n\t\t<td><font color=FFFFFF face=arial><b>Data - 11</font></b></td>"
                                "\r\n\t</tr>"
                                "\r\n\t<tr bgcolor=#0000AA>"
                                "\r\n\t\t<td><font color=FFFFFF face=arial><b>Data - 12</font></b></td>"
                                "\r\n\t</tr>\r\n</table>"));
    } else {
        QCOMPARE(field().Text(), QStringLiteral("xy"));
    }
    QVERIFY(m_platform->messages.messages.isEmpty());
    // The dialog never left the screen, so the reopening checks below do not apply.
    if (how == QLatin1String("enter in box")) {
        QVERIFY(table->isVisible());
        return;
    }
    if (kept)
        QVERIFY(table && !table->isVisible());
    else
        QTRY_VERIFY(!table);

    action(QStringLiteral("tagstable"))->trigger();
    QVERIFY(dialog() && dialog()->isVisible());
    // Kept means the same object with its entries still in it; discarded means a new dialog with
    // empty entries and unchecked boxes.
    QCOMPARE(dialog() == table.data(), kept);
    QCOMPARE(control<QLineEdit>("TEXTNumcols")->text(), kept ? QStringLiteral("1") : QString());
    QCOMPARE(control<QLineEdit>("TEXTNumrows")->text(), kept ? QStringLiteral(" 2.5") : QString());
    QCOMPARE(control<QCheckBox>("CHECKcols")->isChecked(), kept);
    // Row titles were never checked, so that box is off in either case.
    QVERIFY(!control<QCheckBox>("CHECKrows")->isChecked());
}

void TestSnippets::tableDialogBadEntries_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("named");    // what the message must name
    QTest::addColumn<QString>("focusBox"); // the entry to correct; else focus stays on OK

    // Each row fails on one entry. The named text must appear in the message, and focus goes to
    // the box given in the last column.
    QTest::newRow("robustness: empty columns") << QString() << QStringLiteral("2")
                                               << QStringLiteral("Columns box is empty")
                                               << QStringLiteral("TEXTNumcols");
    QTest::newRow("robustness: rows not a number")
        << QStringLiteral("2") << QStringLiteral("<b>two</b>")
        << QStringLiteral("Rows box holds \"<b>two</b>\", which is not a number")
        << QStringLiteral("TEXTNumrows");
    QTest::newRow("robustness: rows out of range") << QStringLiteral("2") << QStringLiteral("32767")
                                                   << QStringLiteral("Rows box, 32767, is out of range")
                                                   << QStringLiteral("TEXTNumrows");
    // 1000 columns × 1001 rows = 1,001,000 cells, over the limit with no single box to blame, so
    // focus stays on OK.
    QTest::newRow("robustness: too many cells") << QStringLiteral("1000") << QStringLiteral("1001")
                                                << QStringLiteral("1,001,000 cells") << QString();
}

void TestSnippets::tableDialogBadEntries()
{
    QFETCH(QString, columns);
    QFETCH(QString, rows);
    QFETCH(QString, named);
    QFETCH(QString, focusBox);

    field().setText(QStringLiteral("untouched"));
    field().setSelStart(3);
    field().setSelLength(2);
    // Cleared so that any edit would show up as a change of this flag.
    m_editor->document().DocumentChanged = 0;
    QSignalSpy changes(&field(), &TextField::contentChanged);

    action(QStringLiteral("tagstable"))->trigger();
    control<QLineEdit>("TEXTNumcols")->setText(columns);
    control<QLineEdit>("TEXTNumrows")->setText(rows);
    // Checked so the test can see that the dialog keeps it after refusing the entries.
    control<QCheckBox>("CHECKrows")->setChecked(true);
    QTest::mouseClick(control<QPushButton>("maketable"), Qt::LeftButton);

    // Expects exactly one OK-only box, titled with the application title, whose prompt contains
    // the expected phrase.
    QCOMPARE(m_platform->messages.messages.size(), 1);
    const auto &message = m_platform->messages.messages.first();
    QVERIFY2(message.prompt.contains(named), qPrintable(message.prompt));
    QCOMPARE(message.style, MsgStyle::OkOnly);
    QCOMPARE(message.title, AppTitle);

    // Nothing is written: no change signal, the same text and selection, and the flag still 0.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(field().Text(), QStringLiteral("untouched"));
    QCOMPARE(field().SelStart(), 3);
    QCOMPARE(field().SelLength(), 2);
    QCOMPARE(m_editor->document().DocumentChanged, 0);

    // The dialog stays open with every entry as typed, so the user can correct it.
    QVERIFY(dialog()->isVisible());
    QCOMPARE(control<QLineEdit>("TEXTNumcols")->text(), columns);
    QCOMPARE(control<QLineEdit>("TEXTNumrows")->text(), rows);
    QVERIFY(control<QCheckBox>("CHECKrows")->isChecked());
    // An empty focusBox means focus is expected to stay on OK.
    const QString focused = focusBox.isEmpty() ? QStringLiteral("maketable") : focusBox;
    QCOMPARE(dialog()->focusWidget()->objectName(), focused);
}

void TestSnippets::largeTable()
{
    action(QStringLiteral("tagstable"))->trigger();
    // No title box is checked in a fresh dialog, so every "<td>" counted below is a data cell.
    control<QLineEdit>("TEXTNumcols")->setText(QStringLiteral("150"));
    control<QLineEdit>("TEXTNumrows")->setText(QStringLiteral("150"));
    QSignalSpy changes(&field(), &TextField::contentChanged);
    control<QPushButton>("maketable")->click();

    // Even 22,500 cells arrive as a single edit.
    QCOMPARE(changes.count(), 1);
    QVERIFY(!QGuiApplication::overrideCursor()); // the wait cursor went again
    const QString text = field().Text();
    // 150 × 150 = 22,500 data cells.
    QCOMPARE(text.count(QStringLiteral("<td>")), 150 * 150);
    // The last cell is column 150 of row 150, its two numbers written together as 150150.
    QVERIFY(text.endsWith(
        QStringLiteral("<b>Data - 150150</font></b></td>\r\n\t</tr>\r\n</table>")));
    // A successful OK hides the dialog.
    QVERIFY(!dialog()->isVisible());
}

QTEST_MAIN(TestSnippets)
#include "tst_snippets.moc"
