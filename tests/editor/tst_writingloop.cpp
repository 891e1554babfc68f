// What the editor adds around its menus for the edit, save and look loop:
// where the file dialogs start, files dropped on the window, and zoom.
#include "document/document.h"
#include "editor/commandline.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "testhelpers.h"
#include "textfield/textfield.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include <memory>

using namespace qf;
using qf::test::putFile;

namespace {

// Every message box the fake platform records must carry this exact title; droppedFiles compares
// it for each message.
const QString kAppTitle = QStringLiteral("ZORVEX Quillforge 1.3");

// Builds the exact prompt expected before changed text is replaced, for a document named by name;
// it is compared whole, including the trailing space.
QString askNewOpen(const QString &name)
{
    return QStringLiteral("The Web_Page: ") + name + QStringLiteral(" has changed, do you want to save changes? ");
}

} // namespace

class TestWritingLoop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs init before and cleanup after every test function and every data row, so each row
    // starts with a fresh folder tree, fake platform and editor window.
    void init();
    void cleanup();

    void dialogsStartWhereTheDocumentIs_data();
    void dialogsStartWhereTheDocumentIs();
    void droppedFiles_data();
    void droppedFiles();
    void dropBesideTheTextArea();
    void zoom_data();
    void zoom();
    void fontChoiceEndsTheZoom();

private:
    // Takes the text by value so the replace works on a copy, turning each '@' into the temporary
    // folder's path, e.g. "@/site" becomes "<tmp>/site".
    QString at(QString text) const { return text.replace(QLatin1Char('@'), m_dir->path()); }
    // Looks the action up by object name among the editor's children and fails the test with that
    // name as the message when none is found.
    void trigger(const QString &action)
    {
        QAction *found = m_editor->findChild<QAction *>(action);
        QVERIFY2(found, qPrintable(action));
        found->trigger();
    }
    // Replays a full drag in the order Qt delivers it and requires each event to be accepted.
    void drop(QWidget *target, QMimeData *data);

    // Root of all test files; rows name paths under it with '@'.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Restored in cleanup so a changed current folder never outlives a row.
    QString m_oldCurrent;
    // Records file and font dialog requests and message boxes, and hands out queued answers to
    // them.
    std::unique_ptr<test::FakePlatform> m_platform;
    // Built from the fake platform's services, so it is reset before the platform in cleanup.
    std::unique_ptr<EditorWindow> m_editor;
};

void TestWritingLoop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // "cwd" becomes the current folder, so rows expecting "." check against a known place; "third"
    // starts empty and only receives a Save As.
    for (const char *folder : {"cwd", "site", "other", "third", "drop"})
        QVERIFY(QDir(m_dir->path()).mkpath(QLatin1String(folder)));
    // Files are written with CRLF endings; the dropped-file rows expect the field to show the text
    // without them.
    QVERIFY(putFile(at("@/site/page.html"), "<p>site</p>\r\n"));
    QVERIFY(putFile(at("@/other/x.html"), "<p>other</p>\r\n"));
    QVERIFY(putFile(at("@/drop/d.html"), "<p>dropped</p>\r\n"));
    QVERIFY(putFile(at("@/drop/e.html"), "<p>second</p>\r\n"));
    m_oldCurrent = QDir::currentPath();
    // Without this the "." rows would depend on wherever the test runner was started.
    QVERIFY(QDir::setCurrent(at("@/cwd")));
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
}

void TestWritingLoop::cleanup()
{
    // The editor goes first, then the platform it was built from; the old current folder is
    // restored before the temporary folder is deleted, so that folder is not current when it is
    // removed.
    m_editor.reset();
    m_platform.reset();
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

void TestWritingLoop::drop(QWidget *target, QMimeData *data)
{
    // (5, 5) lies inside any shown target, so the events reach its drop handling.
    const QPoint point(5, 5);
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A target that refuses the enter event would not get the drop from a real drag, so the helper
    // stops there.
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QVERIFY(move.isAccepted());
    QDropEvent dropped(QPointF(point), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    QVERIFY(dropped.isAccepted());
}

void TestWritingLoop::dialogsStartWhereTheDocumentIs_data()
{
    // Each step is "kind:path", where the path may contain '@'; "new", "type" and "save" carry no
    // path.
    QTest::addColumn<QStringList>("steps"); // what happened before, in order
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("folder"); // "." is the current folder
    QTest::addColumn<QString>("name");

    const QString open = QStringLiteral("fileopen"), saveAs = QStringLiteral("filesaveas");
    const QString cwd = QStringLiteral(".");
    // The empty name means the dialog proposes no file name.
    QTest::newRow("nominal: at start, Open starts in the current folder") << QStringList{} << open << cwd << "";
    QTest::newRow("nominal: at start, Save As: current folder, no name") << QStringList{} << saveAs << cwd << "";
    QTest::newRow("nominal: opened from the command line, Open starts in its folder")
        << QStringList{"command line:@/site/page.html"} << open << "@/site" << "";
    QTest::newRow("nominal: opened from the command line, Save As proposes its name")
        << QStringList{"command line:@/site/page.html"} << saveAs << "@/site" << "page.html";
    QTest::newRow("nominal: after Open, Save As starts there with the name")
        << QStringList{"open:@/other/x.html"} << saveAs << "@/other" << "x.html";
    QTest::newRow("nominal: after Save As, Open starts where it was saved")
        << QStringList{"save as:@/third/y.html"} << open << "@/third" << "";
    QTest::newRow("nominal: after New, the folder last used, no name")
        << QStringList{"command line:@/site/page.html", "new"} << saveAs << "@/site" << "";
    QTest::newRow("edge: a dropped file counts as opened")
        << QStringList{"drop:@/drop/d.html"} << saveAs << "@/drop" << "d.html";
    // missing.html does not exist, yet its folder is still expected as the next starting folder.
    QTest::newRow("edge: a file that could not be opened still leaves its folder as the last used")
        << QStringList{"open:@/other/missing.html"} << open << "@/other" << "";
    QTest::newRow("edge: the document's folder wins over the folder last used")
        << QStringList{"save as:@/third/y.html", "command line:@/site/page.html"} << open << "@/site" << "";
    // Typing marks the text changed; once its folder is removed the save fails, the document path
    // is cleared, and the dialog falls back to the current folder.
    QTest::newRow("robustness: a failed save leaves no path, and its folder is gone: the current folder")
        << QStringList{"command line:@/site/page.html", "type", "remove:@/site", "save"} << saveAs << cwd << "";
    QTest::newRow("robustness: the document's folder is gone: the current folder")
        << QStringList{"command line:@/site/page.html", "remove:@/site"} << open << cwd << "";
}

// Replays the row's steps, then triggers the command with a cancelling answer queued and checks
// the single new dialog request: its kind, starting folder and proposed name.
void TestWritingLoop::dialogsStartWhereTheDocumentIs()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, command);
    QFETCH(QString, folder);
    QFETCH(QString, name);

    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    test::FakeCommonDialog &dialog = m_platform->commonDialog;
    for (const QString &step : steps) {
        // The kind is the text before the first colon; section(':', 1) keeps the whole rest, so a
        // path that contains colons stays intact.
        const QString kind = step.section(QLatin1Char(':'), 0, 0);
        const QString path = at(step.section(QLatin1Char(':'), 1));
        if (kind == QLatin1String("command line")) {
            // The path is passed as the only argument after the program name, resolved against
            // "cwd".
            const CommandLine line = CommandLine::parse({QStringLiteral("quillforge"), path}, at("@/cwd"));
            line.showEditor(*m_editor);
            // QTRY lets the load finish after showEditor returns.
            QTRY_COMPARE(m_editor->document().DocumentPath, path);
        } else if (kind == QLatin1String("open")) {
            // Queued before triggering, so the dialog the action opens receives this path as the
            // chosen file.
            dialog.fileAnswers.push_back(path);
            trigger(QStringLiteral("fileopen"));
        } else if (kind == QLatin1String("save as")) {
            dialog.fileAnswers.push_back(path);
            trigger(QStringLiteral("filesaveas"));
            QCOMPARE(m_editor->document().DocumentPath, path);
        } else if (kind == QLatin1String("new")) {
            trigger(QStringLiteral("filenew"));
        } else if (kind == QLatin1String("save")) {
            // The file went with its folder: the overwrite question, then
            // the write fails.
            m_platform->messages.answers.push_back(MsgAnswer::Yes);
            trigger(QStringLiteral("filesave"));
            // A failed write is expected to leave the document with no path.
            QCOMPARE(m_editor->document().DocumentPath, QString());
        } else if (kind == QLatin1String("type")) {
            QTest::keyClicks(&m_editor->field(), QStringLiteral("x"));
        } else if (kind == QLatin1String("remove")) {
            QVERIFY(QDir(path).removeRecursively());
        } else if (kind == QLatin1String("drop")) {
            // Deleted only after QTRY has seen the load, since the drop's work runs after the
            // events return.
            auto *data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(path)});
            drop(m_editor->field().viewport(), data);
            QTRY_COMPARE(m_editor->document().DocumentPath, path);
            delete data;
        }
    }
    // Counting requests first proves the command opened exactly one dialog.
    const qsizetype before = dialog.fileRequests.size();
    // A null answer cancels the dialog, so only the request it was opened with is checked, not any
    // file action.
    dialog.fileAnswers.push_back(std::nullopt);
    trigger(command);

    QCOMPARE(dialog.fileRequests.size(), before + 1);
    const CommonDialog::FileRequest &request = dialog.fileRequests.constLast();
    // Only Save As asks with save set; Open asks with it cleared.
    QCOMPARE(request.save, command == QLatin1String("filesaveas"));
    // cleanPath drops trailing separators or dots so "<tmp>/site/" and "<tmp>/site" compare equal.
    QCOMPARE(QDir::cleanPath(request.initDir), folder == QLatin1String(".") ? QDir::currentPath() : at(folder));
    QCOMPARE(request.fileName, name);
    // Proves every queued answer, the step answers included, was used by a dialog.
    QVERIFY(dialog.fileAnswers.empty());
}

void TestWritingLoop::droppedFiles_data()
{
    // An entry starting with '@' becomes a local-file URL; any other entry is parsed as a URL as
    // written.
    QTest::addColumn<QStringList>("urls"); // @ is the folder
    QTest::addColumn<QString>("plainText"); // carried as text/plain too; empty: none
    QTest::addColumn<bool>("typedFirst");
    // Message box answers, queued in order before the drop.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("messages"); // "<style>|<text>"
    QTest::addColumn<QString>("path");         // the document's path after it
    QTest::addColumn<QString>("text");         // "*" : what was there before

    // Stored as int so they fit a QList<int> column.
    const int cancel = MsgAnswer::Cancel, no = MsgAnswer::No;
    const QString d = QStringLiteral("@/drop/d.html");
    const QString dText = QStringLiteral("<p>dropped</p>");
    QTest::newRow("nominal: a file opens as Open does")
        << QStringList{d} << QString() << false << QList<int>{} << QStringList{} << d << dText;
    QTest::newRow("nominal: a file manager's drop also carrying its path as text opens the file")
        << QStringList{d} << QStringLiteral("@/drop/d.html") << false << QList<int>{} << QStringList{} << d << dText;
    // With Cancel the path stays empty and the typed text is kept, shown by "*".
    QTest::newRow("nominal: changed text is asked about first; Cancel keeps it")
        << QStringList{d} << QString() << true << QList<int>{cancel}
        << QStringList{QStringLiteral("67|") + askNewOpen(QStringLiteral("New Web_Page"))} << QString() << "*";
    QTest::newRow("nominal: changed text, No opens the file")
        << QStringList{d} << QString() << true << QList<int>{no}
        << QStringList{QStringLiteral("67|") + askNewOpen(QStringLiteral("New Web_Page"))} << d << dText;
    // The three dropped URLs give the count in the message; the path named is the first one.
    QTest::newRow("edge: several files: the first opens, and it is said")
        << QStringList{d, QStringLiteral("@/drop/e.html"), QStringLiteral("@/site/page.html")} << QString() << false
        << QList<int>{}
        << QStringList{QStringLiteral("0|Only one file can be opened at a time: the first of the 3 dropped files "
                                      "was opened, @/drop/d.html")}
        << d << dText;
    QTest::newRow("robustness: a missing file gives Open's message")
        << QStringList{QStringLiteral("@/drop/gone.html")} << QString() << false << QList<int>{}
        << QStringList{QStringLiteral("0|Error #200 - Error opening file @/drop/gone.html")} << QString() << "*";
    QTest::newRow("robustness: a folder gives Open's message")
        << QStringList{QStringLiteral("@/drop")} << QString() << false << QList<int>{}
        << QStringList{QStringLiteral("0|Error #200 - Error opening file @/drop")} << QString() << "*";
    QTest::newRow("nominal: plain text is inserted")
        << QStringList{} << QStringLiteral("<b>dropped text</b>") << false << QList<int>{} << QStringList{}
        << QString() << "<b>dropped text</b>";
    QTest::newRow("edge: a web address is no file: its text is inserted")
        << QStringList{QStringLiteral("https://example.org/page.html")}
        << QStringLiteral("https://example.org/page.html") << false << QList<int>{} << QStringList{} << QString()
        << "https://example.org/page.html";
}

// Optionally types text, queues the row's answers, drops the built MIME data on the text area and
// checks the messages, document path and text that follow.
void TestWritingLoop::droppedFiles()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, plainText);
    QFETCH(bool, typedFirst);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, messages);
    QFETCH(QString, path);
    QFETCH(QString, text);

    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    TextField &field = m_editor->field();
    if (typedFirst)
        QTest::keyClicks(&field, QStringLiteral("typed"));
    // Taken after any typing, so "*" rows compare against the typed text.
    const QString before = field.Text();
    for (int answer : answers)
        m_platform->messages.answers.push_back(answer);

    QMimeData data;
    QList<QUrl> list;
    for (const QString &url : urls)
        list.append(url.startsWith(u'@') ? QUrl::fromLocalFile(at(url)) : QUrl(url));
    // Set only when non-empty, so the plain-text row carries no URL list at all.
    if (!list.isEmpty())
        data.setUrls(list);
    if (!plainText.isEmpty())
        data.setText(at(plainText));
    drop(field.viewport(), &data);

    // Whatever the drop does happens after it, never inside it.
    QTRY_COMPARE(m_platform->messages.messages.size(), messages.size());
    QTRY_COMPARE(m_editor->document().DocumentPath, at(path));
    QStringList seen;
    for (const auto &message : m_platform->messages.messages) {
        QCOMPARE(message.title, kAppTitle);
        // Rebuilt in the rows' "<style>|<text>" form so the two lists compare directly.
        seen.append(QString::number(message.style) + QLatin1Char('|') + message.prompt);
    }
    QStringList expected;
    for (const QString &message : messages)
        expected.append(at(message));
    QCOMPARE(seen, expected);
    // Every queued answer must have been consumed by a message box.
    QVERIFY(m_platform->messages.answers.empty());
    QCOMPARE(field.Text(), text == QLatin1String("*") ? before : at(text));
    // A drop opens files directly, never through the file dialog.
    QVERIFY(m_platform->commonDialog.fileRequests.isEmpty());
    // An empty string means the field's internal checks found nothing wrong.
    QCOMPARE(field.consistencyError(), QString());
}

// Drops on the window itself rather than the text area: a file still opens there, but plain text
// is refused.
void TestWritingLoop::dropBesideTheTextArea()
{
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(at("@/drop/d.html"))});
    drop(m_editor.get(), &data);
    QTRY_COMPARE(m_editor->document().DocumentPath, at("@/drop/d.html"));
    QCOMPARE(m_editor->field().Text(), QStringLiteral("<p>dropped</p>"));
    // The title shows the full path of the opened file.
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Quillforge 1.3 - [%1]").arg(at("@/drop/d.html")));

    // Text beside the text area is not the window's to take.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so an accepted state can only come from the window's own handler.
    enter.ignore();
    QCoreApplication::sendEvent(m_editor.get(), &enter);
    QVERIFY(!enter.isAccepted());
}

void TestWritingLoop::zoom_data()
{
    QTest::addColumn<QString>("focus");      // where the keyboard focus is: "text area", "nowhere", "toolbar"
    QTest::addColumn<QStringList>("inputs"); // "key:<sequence>", "wheel:<angle>", "plain wheel:<angle>"
    // -99 marks a row whose result must be exactly 2 points whatever the starting size.
    QTest::addColumn<int>("steps");          // points added to the shown size

    const QString text = QStringLiteral("text area");
    QTest::newRow("nominal: Ctrl+= enlarges") << text << QStringList{"key:Ctrl+="} << 1;
    QTest::newRow("nominal: Ctrl++ as typed with Shift enlarges") << text << QStringList{"key:Ctrl+Shift++"} << 1;
    QTest::newRow("nominal: Ctrl and the keypad's + enlarges") << text << QStringList{"key:Ctrl+Num++"} << 1;
    QTest::newRow("nominal: Ctrl+- shrinks") << text << QStringList{"key:Ctrl+-", "key:Ctrl+-"} << -2;
    QTest::newRow("nominal: Ctrl+0 goes back to the font's size")
        << text << QStringList{"key:Ctrl+=", "key:Ctrl+=", "key:Ctrl+0"} << 0;
    QTest::newRow("nominal: Ctrl+wheel up a notch enlarges") << text << QStringList{"wheel:120"} << 1;
    QTest::newRow("nominal: Ctrl+wheel down shrinks") << text << QStringList{"wheel:-240"} << -2;
    // Half and quarter notches sum to 120, one full notch, so the size grows by one point.
    QTest::newRow("edge: half notches add up") << text << QStringList{"wheel:60", "wheel:30", "wheel:30"} << 1;
    QTest::newRow("edge: the wheel without Ctrl scrolls, no zoom") << text << QStringList{"plain wheel:-360"} << 0;
    // Forty presses go far past the floor, so the size must stop at 2.
    QTest::newRow("robustness: shrinking stops at 2 points")
        << text << QStringList(40, QStringLiteral("key:Ctrl+-")) << -99;

    // The focus elsewhere in the window: the keys still zoom the text area.
    for (const QString &focus : {QStringLiteral("nowhere"), QStringLiteral("toolbar")}) {
        // Converted to UTF-8 so it joins the byte-string row names.
        const QByteArray on = focus.toUtf8();
        QTest::newRow(("focus " + on + ": Ctrl+= and Ctrl++ enlarge").constData())
            << focus << QStringList{"key:Ctrl+=", "key:Ctrl+Shift++"} << 2;
        QTest::newRow(("focus " + on + ": keypad +, then Ctrl+- twice").constData())
            << focus << QStringList{"key:Ctrl+Num++", "key:Ctrl+-", "key:Ctrl+-"} << -1;
        QTest::newRow(("focus " + on + ": Ctrl+0 goes back").constData())
            << focus << QStringList{"key:Ctrl+-", "key:Ctrl+0"} << 0;
        QTest::newRow(("focus " + on + ": Ctrl+wheel over the text").constData())
            << focus << QStringList{"wheel:240"} << 2;
    }
}

// Fills the field with enough lines to scroll, puts the focus where the row says, sends key and
// wheel input, then checks that only the shown size changed.
void TestWritingLoop::zoom()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, inputs);
    QFETCH(int, steps);

    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    TextField &field = m_editor->field();
    QString lines;
    // Three hundred lines make the field tall enough that a plain wheel turn can move the scroll
    // bar.
    for (int i = 0; i < 300; ++i)
        lines += QStringLiteral("line %1\r\n").arg(i);
    field.setText(lines);
    // Puts the caret at the start so a downward scroll raises the scroll bar value.
    field.setSelStart(0);
    const QString text = field.Text();
    // Snapshots of text, changed flag, chosen font, title, menu count and scroll position; zoom
    // must leave all of them as they were.
    const int changed = m_editor->document().DocumentChanged;
    const QFont chosen = field.font();
    const QString caption = m_editor->windowTitle();
    const qsizetype menuItems = m_editor->menuBar()->actions().size();
    const int scrolled = field.verticalScrollBar()->value();
    if (focus != QLatin1String("text area")) {
        m_editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
        if (focus == QLatin1String("toolbar")) {
            // As an accessibility tool may put it there.
            QWidget *button = m_editor->toolbar().widgetForAction(m_editor->toolbar().actions().first());
            // Set so setFocus can land on the button whatever focus policy it had.
            button->setFocusPolicy(Qt::StrongFocus);
            button->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), button);
        } else {
            field.clearFocus();
            // No widget has focus, so the key presses reach only the window.
            QTRY_COMPARE(QApplication::focusWidget(), nullptr);
        }
    }

    for (const QString &input : inputs) {
        const QString kind = input.section(QLatin1Char(':'), 0, 0);
        const QString value = input.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("key")) {
            // Only the first combination of the parsed sequence is used; "Num" sets the keypad
            // modifier.
            const QKeyCombination combo = QKeySequence(value)[0];
            // Typed as the user does, to wherever the focus is.
            if (focus == QLatin1String("text area"))
                QTest::keyClick(&field, combo.key(), combo.keyboardModifiers());
            else
                QTest::keyClick(m_editor->windowHandle(), combo.key(), combo.keyboardModifiers());
        } else {
            // Ctrl only for "wheel"; a "plain wheel" must scroll instead of zooming.
            const Qt::KeyboardModifiers mods = kind == QLatin1String("wheel") ? Qt::ControlModifier : Qt::NoModifier;
            const QPointF point(20, 20);
            // Angle delta is vertical only, 120 per notch, so "wheel:-240" is two notches down and
            // shrinks by 2.
            QWheelEvent wheel(point, field.viewport()->mapToGlobal(point), QPoint(), QPoint(0, value.toInt()),
                              Qt::NoButton, mods, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(field.viewport(), &wheel);
        }
    }

    // E.g. a row with -2 steps from a 10-point font expects 8.
    const double expected = steps == -99 ? 2.0 : chosen.pointSizeF() + steps;
    QCOMPARE(field.displayFont().pointSizeF(), expected);
    // The zoom changes only the shown font; the chosen font stays untouched.
    QCOMPARE(field.font(), chosen);
    QCOMPARE(field.Text(), text);
    QCOMPARE(m_editor->document().DocumentChanged, changed);
    QCOMPARE(m_editor->windowTitle(), caption);
    QCOMPARE(m_editor->menuBar()->actions().size(), menuItems);
    QVERIFY(m_platform->messages.messages.isEmpty());
    // Scrolling is checked only for rows whose first input is a plain wheel turn.
    if (inputs.first().startsWith(QLatin1String("plain wheel")))
        QVERIFY(field.verticalScrollBar()->value() > scrolled);
    QCOMPARE(field.consistencyError(), QString());
}

// Zooms in twice, picks a 14-point font through the font dialog, and checks that the zoom was
// dropped and later zooming starts from 14.
void TestWritingLoop::fontChoiceEndsTheZoom()
{
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    TextField &field = m_editor->field();
    QTest::keyClick(&field, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Equal, Qt::ControlModifier);
    // Two Ctrl+= presses put the shown size two points above the chosen one.
    QCOMPARE(field.displayFont().pointSizeF(), field.font().pointSizeF() + 2);

    // Queued so the font dialog opened by the action returns a 14-point choice.
    m_platform->commonDialog.fontAnswers.push_back(FontChoice{QString(), 14, false, false});
    trigger(QStringLiteral("customfont"));
    QCOMPARE(field.font().pointSizeF(), 14.0);
    // Both equal 14, so the earlier +2 zoom did not carry over to the new font.
    QCOMPARE(field.displayFont().pointSizeF(), 14.0);
    // The font dialog was shown the chosen size, never the zoomed one.
    QCOMPARE(m_platform->commonDialog.fontRequests.constLast().first.size, 8.0);

    // Zoom then works from the new font, and Ctrl+0 comes back to it.
    QTest::keyClick(&field, Qt::Key_Minus, Qt::ControlModifier);
    // 14 - 1: one Ctrl+- from the newly chosen size.
    QCOMPARE(field.displayFont().pointSizeF(), 13.0);
    QTest::keyClick(&field, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(field.displayFont().pointSizeF(), 14.0);
}

// Generates main, creating the application object and running every private slot above in order.
QTEST_MAIN(TestWritingLoop)
#include "tst_writingloop.moc"
