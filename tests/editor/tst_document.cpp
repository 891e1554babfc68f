/*
 * Tests Document, the file logic behind an editor window: New, Open, Save, Save As, Exit, the
 * close check and ConfirmSaveChanges. Each test drives it on a bare QWidget and TextField over a
 * FakePlatform that records message boxes and file dialogs and hands out queued answers.
 * stateMachine runs a table of Scenario rows. Each row is a list of commands with the answers and
 * chosen files they use up, and after it the messages, dialogs, text, path, name, changed flag,
 * caption, result and files on disk are compared with the row. The other slots check the dialog
 * settings each command leaves, that open and save keep a file's bytes over two cycles, and how
 * the saved encoding follows the text.
 */
#include "editor/document.h"
#include "fakeplatform.h"
#include "platform/textfield.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace qf;
using qf::test::contentOf;
using qf::test::putFile;

namespace {

// Caption the Harness sets before loading; rows that never change it expect it unchanged.
const QString kStartCaption = QStringLiteral("Quillforge 1.2 - [New Web_Page]");
// Caption that New leaves: the 1.3 form with the new document's name.
const QString kNewCaption = QStringLiteral("Quillforge 1.3 - [New Web_Page]");
// DocumentName of a document that has no file.
const QString kNewName = QStringLiteral("New Web_Page");
// Title of every message box; stateMachine checks it on each message.
const QString kTitle = QStringLiteral("ZORVEX Quillforge 1.3");

// The document of an editor window, without the rest of the window.
struct Harness
{
    // Members are built in declaration order, so the fake services and the window exist before the
    // Document built from them below.
    test::FakePlatform platform;
    QWidget window;
    // Owned by window, which deletes it.
    TextField *field = new TextField(&window);
    // Counts calls of the callback Document gets for ending the program; Exit rows expect 1 after
    // No or after a good save.
    int ended = 0;
    // The lambda captures this, so a Harness must stay where it was built; the Document is made
    // from window, *field and the services, which is why they come first.
    Document document{EditorContext{window, *field, platform.services}, [this] { ++ended; }};

    Harness()
    {
        // The caption is set before load, so rows can tell whether a command changed it.
        window.setWindowTitle(kStartCaption);
        // Every test expects load to show no message, so any message a row records comes from its
        // commands.
        document.load();
    }

    // Appends at the end: the caret goes after the last character and the empty selection there is
    // replaced, as typing would.
    void type(const QString &text)
    {
        field->setSelStart(field->Text().size());
        field->setSelText(text);
    }
};

// Maps each file in the folder, hidden ones included, to its bytes; subfolders are left out, so
// the folder breakFile makes does not appear.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        files.insert(name, contentOf(dir.filePath(name)));
    return files;
}

// One run through the commands, from a fresh editor, and the state after it.
// "@" in paths and texts stands for the temporary folder; the folder always
// starts with old.html holding "old text" and CR LF.
struct Scenario
{
    // Run in order; stateMachine maps each word to a call: type, erase, select, openFile,
    // breakFile, new, open, save, saveas, exit, close, guard or guard:<mode>.
    QStringList commands;
    // Every answer must be used up: one left over fails the row.
    QList<int> answers = {};   // to the prompts, in order
    // An empty entry is queued as nullopt; every file answer must be used too.
    QStringList files = {};    // chosen in the file dialogs; empty is Cancel
    // Style and prompt joined with '|', after '@' is replaced.
    QStringList messages = {}; // "<style>|<text>"
    QStringList dialogs = {};  // "open" or "save"
    // Expected field text after the commands; empty by default.
    QString text = {};
    QString path = {};
    QString name = kNewName;
    QString caption = kStartCaption;
    // 0 for unchanged; -1 after any edit, as the rows show.
    int changed = 0;
    QString result = {}; // of the last close ("refused", "closes") or guard ("0", "2", "4", "none")
    // Whether the end callback ran once.
    bool ended = false;
    // Entries overwrite the starting map of old.html; an empty content removes the name.
    QStringList written = {}; // "<file>=<content>", besides old.html unchanged; "<file>=" for gone
};

} // namespace

// Lets a whole Scenario travel in one QTest column.
Q_DECLARE_METATYPE(Scenario)

class TestDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateMachine_data();
    void stateMachine();
    void dialogSettings();
    void roundTrip_data();
    void roundTrip();
    void encodingFollowsTheText();
};

void TestDocument::stateMachine_data()
{
    QTest::addColumn<Scenario>("scenario");

    // The New and Open prompt spells "Web_Page" with an underscore and the exit prompt "Web Page"
    // with a space, so each row shows which step asked.
    const auto askNew = [](const QString &name) {
        return QStringLiteral("67|The Web_Page: ") + name + QStringLiteral(" has changed, do you want to save changes? ");
    };
    const auto askExit = [](const QString &name) {
        return QStringLiteral("67|The Web Page: ") + name + QStringLiteral(" has changed, do you want to save changes? ");
    };
    const auto caption = [](const QString &path) { return QStringLiteral("Quillforge 1.3 - [") + path + QLatin1Char(']'); };
    // The notice the guard shows for a new document that has not been touched.
    const QString notice = QStringLiteral("0|The Web_Page: New Web_Page is not a valid HTML Web_Page");
    const auto openFailed = [](const QString &path) { return QStringLiteral("0|Error #200 - Error opening file ") + path; };
    const auto saveFailed = [](const QString &path) { return QStringLiteral("0|Error #202 - Error Saving file: ") + path; };
    const auto saveAsFailed = [](const QString &path) { return QStringLiteral("0|Error #203 - Error Saving file: ") + path; };
    // MsgAnswer values are kept as ints, the type the fake's answer queue and the Scenario hold.
    const int yes = MsgAnswer::Yes, no = MsgAnswer::No, cancel = MsgAnswer::Cancel;
    // '@' is replaced by the temporary folder only inside stateMachine, so these strings stay the
    // same for every run.
    const QString old = QStringLiteral("@/old.html"), a = QStringLiteral("@/a.html"), b = QStringLiteral("@/b.html");
    const QString typed = QStringLiteral("typed");
    // a.html holds the typed text plus the CR LF every save adds at the end.
    const QString typedFile = QStringLiteral("a.html=typed\r\n");

    // New
    QTest::newRow("nominal: New right after start asks nothing, twice")
        << Scenario{.commands = {"new", "new"}, .caption = kNewCaption};
    QTest::newRow("nominal: New after typing, No empties the text")
        << Scenario{.commands = {"type", "new"}, .answers = {no}, .messages = {askNew(kNewName)}, .caption = kNewCaption};
    // Cancel keeps the text and leaves the document changed (-1).
    QTest::newRow("nominal: New after typing, Cancel changes nothing")
        << Scenario{.commands = {"type", "new"}, .answers = {cancel}, .messages = {askNew(kNewName)},
                    .text = typed, .changed = -1};
    QTest::newRow("nominal: New after typing, Yes saves, then empties")
        << Scenario{.commands = {"type", "new"}, .answers = {yes}, .files = {a}, .messages = {askNew(kNewName)},
                    .dialogs = {"save"}, .name = a, .caption = kNewCaption, .written = {typedFile}};
    // When the save that Yes starts is cancelled or fails, New stops and does not empty the text.
    QTest::newRow("mended: New, Yes, Save As cancelled keeps the text")
        << Scenario{.commands = {"type", "new"}, .answers = {yes}, .files = {""}, .messages = {askNew(kNewName)},
                    .dialogs = {"save"}, .text = typed, .changed = -1};
    // The folder does not exist, so Save As fails with its #203 message after the prompt.
    QTest::newRow("mended: New, Yes, failed save keeps the text")
        << Scenario{.commands = {"type", "new"}, .answers = {yes}, .files = {"@/missing/a.html"},
                    .messages = {askNew(kNewName), saveAsFailed("@/missing/a.html")}, .dialogs = {"save"},
                    .text = typed, .changed = -1};
    // Erasing back to empty still leaves changed at -1, so the prompt still comes.
    QTest::newRow("edge: typing then deleting still counts as changed")
        << Scenario{.commands = {"type", "erase", "new"}, .answers = {cancel}, .messages = {askNew(kNewName)},
                    .changed = -1};
    // Selecting leaves changed at 0, so New asks nothing; New clears the path but DocumentName
    // keeps naming old.html.
    QTest::newRow("edge: selecting is no change")
        << Scenario{.commands = {"openFile", "select", "new"}, .name = old, .caption = kNewCaption};
    // After Open then New, the exit prompt still names old.html.
    QTest::newRow("nominal: after Open and New, the prompt names the old file")
        << Scenario{.commands = {"openFile", "new", "type", "exit"}, .answers = {cancel}, .messages = {askExit(old)},
                    .text = typed, .name = old, .caption = kNewCaption, .changed = -1};
    // In the same state the guard gives no value rather than the notice and 4 it gives right after
    // start.
    QTest::newRow("nominal: after Open and New, the guard gives no value")
        << Scenario{.commands = {"openFile", "new", "guard"}, .name = old, .caption = kNewCaption, .result = "none"};

    // Open
    QTest::newRow("nominal: Open reads the file without its final line break")
        << Scenario{.commands = {"open"}, .files = {old}, .dialogs = {"open"}, .text = "old text", .path = old,
                    .name = old, .caption = caption(old)};
    // No skips saving and goes straight to the Open dialog; cancelling that dialog keeps the typed
    // text.
    QTest::newRow("nominal: Open after typing, No, dialog cancelled changes nothing")
        << Scenario{.commands = {"type", "open"}, .answers = {no}, .files = {""}, .messages = {askNew(kNewName)},
                    .dialogs = {"open"}, .text = typed, .changed = -1};
    QTest::newRow("nominal: Open after typing, Cancel shows no dialog")
        << Scenario{.commands = {"type", "open"}, .answers = {cancel}, .messages = {askNew(kNewName)}, .text = typed,
                    .changed = -1};
    QTest::newRow("nominal: Open after typing, Yes saves, then opens")
        << Scenario{.commands = {"type", "open"}, .answers = {yes}, .files = {a, old}, .messages = {askNew(kNewName)},
                    .dialogs = {"save", "open"}, .text = "old text", .path = old, .name = old, .caption = caption(old),
                    .written = {typedFile}};
    // A cancelled Save As ends the step, so no Open dialog follows.
    QTest::newRow("mended: Open, Yes, Save As cancelled shows no Open dialog")
        << Scenario{.commands = {"type", "open"}, .answers = {yes}, .files = {""}, .messages = {askNew(kNewName)},
                    .dialogs = {"save"}, .text = typed, .changed = -1};
    QTest::newRow("robustness: Open a missing file")
        << Scenario{.commands = {"type", "open"}, .answers = {no}, .files = {"@/nothing.html"},
                    .messages = {askNew(kNewName), openFailed("@/nothing.html")}, .dialogs = {"open"}, .text = typed,
                    .changed = -1};
    // Opening the folder itself fails with #200 and leaves the fresh document as it was.
    QTest::newRow("robustness: Open a folder")
        << Scenario{.commands = {"open"}, .files = {"@"}, .messages = {openFailed("@")}, .dialogs = {"open"}};
    // A failed Open after a good one empties DocumentPath but keeps the earlier file's text, name
    // and caption.
    QTest::newRow("robustness: a failed Open clears the path and keeps the rest")
        << Scenario{.commands = {"openFile", "open"}, .files = {"@/nothing.html"},
                    .messages = {openFailed("@/nothing.html")}, .dialogs = {"open"}, .text = "old text",
                    .name = old, .caption = caption(old)};

    // Save and Save As
    QTest::newRow("nominal: Save of a new document asks for a name")
        << Scenario{.commands = {"type", "save"}, .files = {a}, .dialogs = {"save"}, .text = typed, .path = a,
                    .name = a, .caption = caption(a), .written = {typedFile}};
    // The typed text is appended at the end, hence "old texttyped", written over old.html with no
    // dialog.
    QTest::newRow("nominal: Save after Open writes without a dialog")
        << Scenario{.commands = {"openFile", "type", "save"}, .text = "old texttyped", .path = old, .name = old,
                    .caption = caption(old), .written = {"old.html=old texttyped\r\n"}};
    QTest::newRow("nominal: Save As cancelled changes nothing")
        << Scenario{.commands = {"type", "saveas"}, .files = {""}, .dialogs = {"save"}, .text = typed, .changed = -1};
    QTest::newRow("nominal: Save As another name")
        << Scenario{.commands = {"openFile", "type", "saveas"}, .files = {b}, .dialogs = {"save"},
                    .text = "old texttyped", .path = b, .name = b, .caption = caption(b),
                    .written = {"b.html=old texttyped\r\n"}};
    // Even an empty text is written with a final CR LF.
    QTest::newRow("edge: an empty document is saved as one line break")
        << Scenario{.commands = {"saveas"}, .files = {a}, .dialogs = {"save"}, .path = a, .name = a,
                    .caption = caption(a), .written = {"a.html=\r\n"}};
    // breakFile puts a folder where old.html was, so the first Save fails with #202 and clears the
    // path; the second Save then asks for a name and writes b.html, and "old.html=" marks the file
    // as gone.
    QTest::newRow("robustness: a failed Save clears the path, the next Save asks for a name")
        << Scenario{.commands = {"openFile", "breakFile", "type", "save", "save"}, .files = {b},
                    .messages = {saveFailed(old)}, .dialogs = {"save"}, .text = "old texttyped", .path = b, .name = b,
                    .caption = caption(b), .written = {"old.html=", "b.html=old texttyped\r\n"}};
    QTest::newRow("robustness: Save As into a missing folder")
        << Scenario{.commands = {"type", "saveas"}, .files = {"@/missing/a.html"},
                    .messages = {saveAsFailed("@/missing/a.html")}, .dialogs = {"save"}, .text = typed, .changed = -1};
    // A failed Save As clears the path but keeps the opened file's text, name and caption.
    QTest::newRow("robustness: Save As onto a folder")
        << Scenario{.commands = {"openFile", "saveas"}, .files = {"@"}, .messages = {saveAsFailed("@")},
                    .dialogs = {"save"}, .text = "old text", .name = old, .caption = caption(old)};

    // Exit and the close step ask always
    QTest::newRow("nominal: Exit right after start asks, Cancel keeps running")
        << Scenario{.commands = {"exit"}, .answers = {cancel}, .messages = {askExit(kNewName)}};
    QTest::newRow("nominal: Exit, No ends without saving")
        << Scenario{.commands = {"type", "exit"}, .answers = {no}, .messages = {askExit(kNewName)}, .text = typed,
                    .changed = -1, .ended = true};
    // Yes on a new document goes through Save As before the program ends.
    QTest::newRow("nominal: Exit, Yes saves, then ends")
        << Scenario{.commands = {"type", "exit"}, .answers = {yes}, .files = {a}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}, .text = typed, .path = a, .name = a, .caption = caption(a), .ended = true,
                    .written = {typedFile}};
    // An unchanged opened file is written back with no dialog; its bytes stay the same, so written
    // lists nothing.
    QTest::newRow("nominal: Exit, Yes on an unchanged opened file saves it again")
        << Scenario{.commands = {"openFile", "exit"}, .answers = {yes}, .messages = {askExit(old)},
                    .text = "old text", .path = old, .name = old, .caption = caption(old), .ended = true};
    QTest::newRow("mended: Exit, Yes, Save As cancelled keeps running")
        << Scenario{.commands = {"exit"}, .answers = {yes}, .files = {""}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}};
    // A failed save keeps the program running and shows both the prompt and the error.
    QTest::newRow("mended: Exit, Yes, failed save keeps running")
        << Scenario{.commands = {"openFile", "breakFile", "exit"}, .answers = {yes},
                    .messages = {askExit(old), saveFailed(old)}, .text = "old text", .name = old,
                    .caption = caption(old), .written = {"old.html="}};
    // close runs queryUnload: true means the close is refused.
    QTest::newRow("nominal: close, Cancel refuses")
        << Scenario{.commands = {"type", "close"}, .answers = {cancel}, .messages = {askExit(kNewName)},
                    .text = typed, .changed = -1, .result = "refused"};
    QTest::newRow("nominal: close right after start, No closes")
        << Scenario{.commands = {"close"}, .answers = {no}, .messages = {askExit(kNewName)}, .result = "closes"};
    QTest::newRow("nominal: close, Yes saves and closes")
        << Scenario{.commands = {"type", "close"}, .answers = {yes}, .files = {a}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}, .text = typed, .path = a, .name = a, .caption = caption(a),
                    .result = "closes", .written = {typedFile}};
    QTest::newRow("mended: close, Yes, Save As cancelled refuses")
        << Scenario{.commands = {"type", "close"}, .answers = {yes}, .files = {""}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}, .text = typed, .changed = -1, .result = "refused"};

    // The guard
    QTest::newRow("nominal: guard right after start gives 4 after the notice")
        << Scenario{.commands = {"guard"}, .messages = {notice}, .result = "4"};
    // "NoNew" differs from "nonew" only in case, and gets no notice and no value.
    QTest::newRow("edge: guard compares its mode exactly")
        << Scenario{.commands = {"guard:NoNew"}, .result = "none"};
    // On a changed document the guard asks with the exit prompt: No gives 0, Cancel 2, Yes 0 after
    // a good save, and 2 when that save is cancelled.
    QTest::newRow("nominal: guard on a changed document, No gives 0")
        << Scenario{.commands = {"type", "guard"}, .answers = {no}, .messages = {askExit(kNewName)}, .text = typed,
                    .changed = -1, .result = "0"};
    QTest::newRow("nominal: guard on a changed document, Cancel gives 2")
        << Scenario{.commands = {"type", "guard"}, .answers = {cancel}, .messages = {askExit(kNewName)},
                    .text = typed, .changed = -1, .result = "2"};
    QTest::newRow("nominal: guard on a changed document, Yes saves and gives 0")
        << Scenario{.commands = {"type", "guard"}, .answers = {yes}, .files = {a}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}, .text = typed, .path = a, .name = a, .caption = caption(a), .result = "0",
                    .written = {typedFile}};
    QTest::newRow("mended: guard, Yes, Save As cancelled gives 2")
        << Scenario{.commands = {"type", "guard"}, .answers = {yes}, .files = {""}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}, .text = typed, .changed = -1, .result = "2"};
    QTest::newRow("nominal: guard on an unchanged opened file gives no value")
        << Scenario{.commands = {"openFile", "guard"}, .text = "old text", .path = old, .name = old,
                    .caption = caption(old), .result = "none"};
}

void TestDocument::stateMachine()
{
    QFETCH(Scenario, scenario);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Replaces every '@' with the temporary folder's path.
    const auto expand = [&dir](QString text) { return text.replace(QLatin1Char('@'), dir.path()); };
    QVERIFY(putFile(dir.filePath(QStringLiteral("old.html")), "old text\r\n"));

    // Built after old.html exists, in the same folder the row's paths refer to.
    Harness h;
    // Answers and file choices are all queued before the first command; the fakes hand them out in
    // order.
    h.platform.messages.answers.assign(scenario.answers.begin(), scenario.answers.end());
    for (const QString &file : scenario.files) {
        // An empty entry becomes nullopt, which the fake hands out for a cancelled dialog.
        h.platform.commonDialog.fileAnswers.push_back(file.isEmpty() ? std::nullopt
                                                                     : std::optional<QString>(expand(file)));
    }

    QString result;
    for (const QString &command : scenario.commands) {
        Document &d = h.document;
        if (command == QLatin1String("type")) {
            h.type(QStringLiteral("typed"));
        } else if (command == QLatin1String("erase")) {
            // Selects the whole text and replaces it with nothing: the text is empty again, but it
            // has been edited.
            h.field->setSelStart(0);
            h.field->setSelLength(h.field->Text().size());
            h.field->setSelText(QString());
        } else if (command == QLatin1String("select")) {
            // A selection inside the text; no character changes.
            h.field->setSelStart(1);
            h.field->setSelLength(3);
        } else if (command == QLatin1String("openFile")) {
            // openFile opens the file directly, with no prompt or dialog, so rows can start from
            // an opened file.
            QVERIFY(d.openFile(dir.filePath(QStringLiteral("old.html"))));
        } else if (command == QLatin1String("breakFile")) {
            // A folder where the file was: a save fails, also for root.
            QVERIFY(QFile::remove(dir.filePath(QStringLiteral("old.html"))));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("old.html")));
        } else if (command == QLatin1String("new")) {
            d.filenew_Click();
        } else if (command == QLatin1String("open")) {
            d.fileopen_Click();
        } else if (command == QLatin1String("save")) {
            d.FileSave_Click();
        } else if (command == QLatin1String("saveas")) {
            d.filesaveas_Click();
        } else if (command == QLatin1String("exit")) {
            d.fileexit_Click();
        } else if (command == QLatin1String("close")) {
            result = d.queryUnload() ? QStringLiteral("refused") : QStringLiteral("closes");
        } else if (command.startsWith(QLatin1String("guard"))) {
            // "guard:X" passes X exactly as the mode; a bare "guard" uses "nonew".
            const QString mode = command.contains(QLatin1Char(':')) ? command.section(QLatin1Char(':'), 1)
                                                                     : QStringLiteral("nonew");
            const std::optional<int> value = d.ConfirmSaveChanges(mode);
            result = value ? QString::number(*value) : QStringLiteral("none");
        } else {
            // QFAIL returns at once, so a misspelt command cannot pass silently.
            QFAIL(qPrintable(QStringLiteral("unknown command ") + command));
        }
    }

    QStringList messages;
    // Every message must carry the title; the row compares only the style and the prompt.
    for (const auto &message : h.platform.messages.messages) {
        QCOMPARE(message.title, kTitle);
        messages.append(QString::number(message.style) + QLatin1Char('|') + message.prompt);
    }
    QStringList expectedMessages;
    for (const QString &message : scenario.messages)
        expectedMessages.append(expand(message));
    QCOMPARE(messages, expectedMessages);
    QStringList dialogs;
    for (const auto &request : h.platform.commonDialog.fileRequests)
        dialogs.append(request.save ? QStringLiteral("save") : QStringLiteral("open"));
    QCOMPARE(dialogs, scenario.dialogs);
    // Each queued answer and file choice must have been taken, so a row that queues more than its
    // prompts and dialogs ask for fails.
    QVERIFY(h.platform.messages.answers.empty());
    QVERIFY(h.platform.commonDialog.fileAnswers.empty());

    QCOMPARE(h.field->Text(), scenario.text);
    QCOMPARE(h.document.DocumentPath, expand(scenario.path));
    QCOMPARE(h.document.DocumentName, expand(scenario.name));
    QCOMPARE(h.document.DocumentChanged, scenario.changed);
    QCOMPARE(h.window.windowTitle(), expand(scenario.caption));
    QCOMPARE(result, scenario.result);
    QCOMPARE(h.ended, scenario.ended ? 1 : 0);

    // Starts from old.html as first written, then applies the row's written entries.
    QMap<QString, QByteArray> expectedFiles{{QStringLiteral("old.html"), QByteArray("old text\r\n")}};
    for (const QString &entry : scenario.written) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString content = entry.section(QLatin1Char('='), 1);
        // "name=" with nothing after the '=' means the file is gone.
        if (content.isEmpty())
            expectedFiles.remove(name);
        else
            expectedFiles.insert(name, content.toUtf8());
    }
    // The whole folder is compared, so stray backup or temporary files fail the row too.
    QCOMPARE(filesIn(dir.path()), expectedFiles);
}

void TestDocument::dialogSettings()
{
    Harness h;
    CommonDialog &dialog = h.platform.commonDialog;
    // A name left in the dialog from before must not be offered to the user.
    dialog.FileName = QStringLiteral("/left/from/before.txt");
    // Cleared before each command, so the check below shows the command set it.
    dialog.CancelError = false;
    // Both dialogs are cancelled, so no file changes.
    h.platform.commonDialog.fileAnswers = {std::nullopt, std::nullopt};

    h.document.fileopen_Click();
    QVERIFY(dialog.CancelError);
    QCOMPARE(dialog.Flags, 0x1000);
    QCOMPARE(dialog.DefaultExt, QStringLiteral("HTML"));
    // Pairs of a description and its patterns, separated by '|'; the open and save strings differ,
    // so each command sets its own.
    QCOMPARE(dialog.Filter, QStringLiteral("Web Pages (*.htm *.html)|*.html; *.htm|MS-DOS Batch Files(*.bat)|*.BAT|"
                                           "Text files|*.TXT|All files|*.*"));

    dialog.CancelError = false;
    h.document.filesaveas_Click();
    QVERIFY(dialog.CancelError);
    QCOMPARE(dialog.Flags, 0x2);
    QCOMPARE(dialog.DefaultExt, QStringLiteral("HTML"));
    QCOMPARE(dialog.Filter, QStringLiteral("Web Pages (*.htm *.html)|*.HTML; *.HTM|MS-DOS Batch Files(*.bat)|*.bat|"
                                           "Text files (*.txt)|*.TXT|All files(*.*)|*.*"));

    // What the dialogs were shown: nothing else set; with no document yet
    // they propose no name (not the one left from before) and start in the
    // current folder.
    const auto &requests = h.platform.commonDialog.fileRequests;
    // One request per command, in order: Open, then Save As.
    QCOMPARE(requests.size(), 2);
    QVERIFY(!requests.at(0).save);
    QCOMPARE(requests.at(0).flags, 0x1000);
    // Four filters, one for each description and pattern pair in the open string.
    QCOMPARE(requests.at(0).filters.size(), 4);
    QCOMPARE(requests.at(0).fileName, QString());
    // With no document path, the dialogs start in the process's current folder.
    QCOMPARE(requests.at(0).initDir, QDir::currentPath());
    QVERIFY(requests.at(1).save);
    QCOMPARE(requests.at(1).flags, 0x2);
    QCOMPARE(requests.at(1).defaultExt, QStringLiteral("HTML"));
    // The save filter's first pair splits "*.HTML; *.HTM" into two patterns.
    QCOMPARE(requests.at(1).filters.first().patterns, (QStringList{"*.HTML", "*.HTM"}));
    QCOMPARE(requests.at(1).fileName, QString());
    QCOMPARE(requests.at(1).initDir, QDir::currentPath());
    QVERIFY(h.platform.messages.messages.isEmpty());
}

void TestDocument::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // as opened
    QTest::addColumn<QByteArray>("saved"); // empty: the same bytes

    // Opening drops one final line break and saving adds one, so an empty file comes back as CR
    // LF.
    QTest::newRow("edge: empty file gains a line break") << QByteArray() << QString() << QByteArray("\r\n");
    QTest::newRow("nominal: abc gains a line break") << QByteArray("abc") << QStringLiteral("abc")
                                                     << QByteArray("abc\r\n");
    QTest::newRow("nominal: CR LF lines") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\r\nb") << QByteArray();
    QTest::newRow("nominal: LF lines") << QByteArray("a\nb\n") << QStringLiteral("a\nb") << QByteArray();
    // The break style comes from the file: with LF lines the final break saved is LF, so the bytes
    // come back unchanged.
    QTest::newRow("edge: one line ending in LF") << QByteArray("abc\n") << QStringLiteral("abc") << QByteArray();
    // With only CR breaks the final CR stays in the text, and the save appends CR LF after it.
    QTest::newRow("edge: CR lines end without a document line break")
        << QByteArray("a\rb\r") << QStringLiteral("a\rb\r") << QByteArray("a\rb\r\r\n");
    // In mixed files the first break found decides which final break is dropped and added; the
    // breaks inside the text are kept as they are.
    QTest::newRow("edge: mixed, first break LF") << QByteArray("a\nb\r\nc\n") << QStringLiteral("a\nb\r\nc")
                                                 << QByteArray();
    QTest::newRow("edge: mixed, first break CR LF") << QByteArray("a\r\nb\nc\r\n") << QStringLiteral("a\r\nb\nc")
                                                    << QByteArray();
    // In an LF document only the final LF is taken off, leaving the CR of a last CR LF in the
    // text.
    QTest::newRow("edge: LF document ending in CR LF") << QByteArray("a\nb\r\n") << QStringLiteral("a\nb\r")
                                                      << QByteArray();
    // With no final break the text is the same as the bytes, and the save adds CR LF.
    QTest::newRow("edge: no final line break") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb")
                                               << QByteArray("a\r\nb\r\n");
    // Only one final break is dropped, so a blank last line stays in the text as one CR LF.
    QTest::newRow("edge: blank last line") << QByteArray("a\r\n\r\n") << QStringLiteral("a\r\n") << QByteArray();
    // NUL bytes are kept in the text and written back.
    QTest::newRow("edge: NUL bytes") << QByteArray("a\0b\0\r\n", 6) << QStringView(u"a\0b\0", 4).toString() << QByteArray();
    // Bytes that are not valid UTF-8 are read as Windows-1252, each byte to its code-page
    // character, and saving writes the same bytes.
    QTest::newRow("nominal: Windows-1252") << QByteArray("caf\xe9 \x80\x81\x9d\r\n")
                                           << QStringLiteral(u"caf\u00e9 \u20ac\u0081\u009d") << QByteArray();
    QTest::newRow("nominal: UTF-8") << QByteArray("h\xc3\xa9 \xe2\x80\x94\r\n") << QStringLiteral(u"h\u00e9 \u2014")
                                    << QByteArray();
    // A byte-order mark is kept in the text as U+FEFF and written back.
    QTest::newRow("edge: UTF-8 with a byte-order mark") << QByteArray("\xef\xbb\xbfh\xc3\xa9\r\n")
                                                        << QStringLiteral(u"\ufeffh\u00e9") << QByteArray();

    // About 10 MB of ASCII CR LF lines; the expected text is those bytes read as Latin-1, without
    // the last CR LF.
    QByteArray large;
    large.reserve(10 * 1024 * 1024 + 100);
    for (int line = 0; large.size() < 10 * 1024 * 1024; ++line)
        large += "<p class=\"row\">Line " + QByteArray::number(line) + " of a large page</p>\r\n";
    QTest::newRow("nominal: 10 MB") << large << QString::fromLatin1(large.left(large.size() - 2)) << QByteArray();
}

void TestDocument::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);
    // An empty saved column stands for "the same bytes as read".
    if (saved.isEmpty())
        saved = bytes;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(putFile(path, bytes));

    Harness h;
    // Twice: the second cycle starts from what the first one saved.
    for (int cycle = 0; cycle < 2; ++cycle) {
        QVERIFY(h.document.openFile(path));
        QCOMPARE(h.document.DocumentChanged, 0);
        // Large texts are compared with == so a failure does not print megabytes.
        if (text.size() < 1000)
            QCOMPARE(h.field->Text(), text);
        else
            QVERIFY(h.field->Text() == text);
        // Saves to the opened path with no dialog; nothing is queued, so a dialog would show up as
        // an unanswered request.
        h.document.FileSave_Click();
        if (saved.size() < 1000)
            QCOMPARE(contentOf(path), saved);
        else
            QVERIFY(contentOf(path) == saved);
    }
    QVERIFY(h.platform.messages.messages.isEmpty());
    // Only page.html remains: saving leaves no backup or temporary file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("page.html")});
}

void TestDocument::encodingFollowsTheText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    // A byte that is not valid UTF-8 makes the file open as Windows-1252.
    QVERIFY(putFile(path, "caf\xe9\r\n"));

    Harness h;
    QVERIFY(h.document.openFile(path));
    QCOMPARE(h.document.encoding(), FileEncoding::Windows1252);
    // The euro sign has a byte in that code page, so this save stays Windows-1252.
    h.type(QStringLiteral(u"\u20ac"));
    h.document.FileSave_Click();
    QCOMPARE(contentOf(path), QByteArray("caf\xe9\x80\r\n"));

    // A character the code page has no byte for: this save writes UTF-8,
    // and the file stays UTF-8 from then on, as reopening it would read it.
    h.type(QStringLiteral(u"\u2603"));
    h.document.FileSave_Click();
    QCOMPARE(contentOf(path), QByteArray("caf\xc3\xa9\xe2\x82\xac\xe2\x98\x83\r\n"));
    QCOMPARE(h.document.encoding(), FileEncoding::Utf8);
    // Deleting the character again does not bring back the code page: the file stays UTF-8.
    h.field->setSelStart(h.field->Text().size() - 1);
    h.field->setSelLength(1);
    h.field->setSelText(QString());
    h.document.FileSave_Click();
    QCOMPARE(contentOf(path), QByteArray("caf\xc3\xa9\xe2\x82\xac\r\n"));

    // New starts a UTF-8 document again.
    QVERIFY(putFile(path, "\xe9\r\n"));
    QVERIFY(h.document.openFile(path));
    QCOMPARE(h.document.encoding(), FileEncoding::Windows1252);
    // New resets the encoding to UTF-8, whatever the last file used.
    h.document.filenew_Click();
    QCOMPARE(h.document.encoding(), FileEncoding::Utf8);
    h.type(QStringLiteral(u"\u00e9"));
    // The only file answer, taken by the save dialog that a document with no path needs.
    h.platform.commonDialog.fileAnswers = {dir.filePath(QStringLiteral("new.html"))};
    h.document.FileSave_Click();
    QCOMPARE(contentOf(dir.filePath(QStringLiteral("new.html"))), QByteArray("\xc3\xa9\r\n"));
    QVERIFY(h.platform.messages.messages.isEmpty());
}

QTEST_MAIN(TestDocument)
#include "tst_document.moc"
