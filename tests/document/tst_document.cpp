/*
 * Tests the document layer of the editor by driving its menu handlers against a TextField and a
 * fake platform. The fake platform returns queued answers in place of message boxes and file
 * dialogs. A Harness builds the document the way the window does, and each test checks the prompts
 * and dialogs shown, the field text, DocumentPath, DocumentName, DocumentChanged, the caption and
 * the bytes on disk. The table-driven stateMachine runs each Scenario's commands in order in a
 * temporary folder that starts with old.html. The other tests cover encodings and line breaks
 * across open and save, the UTF-8 question, file names that are not UTF-8, read-only files, memory
 * limits and progress reports. Answers and dialog choices must be queued before the command that
 * uses them, and several tests check that every queued one was used.
 */
#include "document/document.h"
#include "fakeplatform.h"
#include "testhelpers.h"
#include "textfield/textfield.h"

#include "document/apptexts.h"
#include "platform/memorybudget.h"
#include "platform/messageboxes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qf;
using namespace Qt::StringLiterals;
using qf::test::contentOf;
using qf::test::putFile;

namespace {

// Caption the harness gives the window before load(); rows that leave the caption alone expect
// this value at the end.
const QString kStartCaption = QStringLiteral("Quillforge 1.2 - [New Web_Page]");
// Caption expected after New has run, whatever caption the window had before.
const QString kNewCaption = QStringLiteral("Quillforge 1.3 - [New Web_Page]");
// Name the document carries while it has no file; rows use it as the default expected name and
// inside the save-changes prompts.
const QString kNewName = QStringLiteral("New Web_Page");
// Title every message box must carry; stateMachine checks it on each message shown.
const QString kTitle = QStringLiteral("ZORVEX Quillforge 1.3");
// Exact prompt asked when the text holds a character the 8-bit code page has no byte for; tests
// compare whole messages against it.
const QString kUtf8Question =
    QStringLiteral("The text holds characters that Windows-1252 cannot store. Save it as UTF-8?");

// The document of an editor window, without the rest of the window.
struct Harness
{
    // Declared first so that the services outlive the document built from them below: members are
    // built in declaration order and destroyed in reverse.
    test::FakePlatform platform;
    QWidget window;
    // Owned by window through its parent, so nothing deletes it by hand; it must exist before
    // document, which keeps a reference to it.
    TextField *field = new TextField(&window);
    // Counts calls of the end callback: an Exit that goes through brings it to 1, and every other
    // path leaves it at 0.
    int ended = 0;
    // Built last, after every member it refers to; the callback captures this to bump ended.
    Document document{EditorContext{window, *field, platform.services}, [this] { ++ended; }};

    Harness()
    {
        // Set before load() so that every scenario starts from kStartCaption.
        window.setWindowTitle(kStartCaption);
        document.load();
    }

    // Appends text at the end as typing would: the caret moves past the last character and the
    // empty selection there is replaced, which the document sees as an edit.
    void type(const QString &text)
    {
        field->setSelStart(field->Text().size());
        field->setSelText(text);
    }
};

// A file under a name given as bytes, which need not be UTF-8.
bool putNativeFile(const QByteArray &native, QByteArrayView content)
{
    // O_TRUNC replaces any older file of the same name, O_CLOEXEC keeps the descriptor out of
    // child processes, and 0644 lets the owner write.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure: the byte count returned must equal the whole content size.
    const bool written = ::write(fd, content.data(), size_t(content.size())) == content.size();
    // close runs even when the write fell short, so the descriptor is not left open; either
    // failure makes the result false.
    return ::close(fd) == 0 && written;
}

// The names in a folder as bytes: QDir leaves out names that are not UTF-8.
QList<QByteArray> nativeEntries(const QString &folder)
{
    QList<QByteArray> names;
    // encodeName gives the folder in the platform's file-name encoding; a folder that cannot be
    // opened yields an empty list.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    // readdir returns null at the end of the folder.
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // The folder itself and its parent are skipped, so only real entries are compared.
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    // readdir returns names in no set order; sorting makes the list comparable with QCOMPARE.
    std::sort(names.begin(), names.end());
    return names;
}

// Maps each regular file in the folder, hidden ones included, to its bytes. Folders are not
// listed, so a folder put where a file was counts as that file gone. A leftover temporary file
// would show up here and fail the comparison.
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
    // Rows fill these fields with designated initializers, which must name them in this
    // declaration order; fields a row leaves out keep the defaults written here.
    QStringList commands;
    // Each answer is taken by one prompt; stateMachine checks afterwards that none is left over.
    QList<int> answers = {};   // to the prompts, in order
    // Each entry is used by one dialog, in order; '@' is expanded before the entry is queued.
    QStringList files = {};    // chosen in the file dialogs; empty is Cancel
    QStringList messages = {}; // "<style>|<text>"
    QStringList dialogs = {};  // "open" or "save"
    QString text = {};
    QString path = {};
    QString name = kNewName;
    QString caption = kStartCaption;
    // Expected DocumentChanged: rows that end with an edit not yet saved expect -1, and the others
    // expect 0.
    int changed = 0;
    QString result = {}; // of the last close ("refused", "closes") or guard ("0", "2", "4", "none")
    // True when the end callback must have run exactly once.
    bool ended = false;
    QStringList written = {}; // "<file>=<content>", besides old.html unchanged; "<file>=" for gone
};

} // namespace

// Lets QTest keep Scenario in a data column, so that QFETCH can read it back.
Q_DECLARE_METATYPE(Scenario)

class TestDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each *_data slot fills the rows that QTest runs, one at a time, through the slot of the same
    // name.
    void stateMachine_data();
    void stateMachine();
    void dialogSettings();
    void roundTrip_data();
    void roundTrip();
    void encodingFollowsTheText();
    void utf8Question_data();
    void utf8Question();
    void utf8QuestionOncePerDocument();
    void typingKeepsTheFileForm_data();
    void typingKeepsTheFileForm();
    void openGivesItsReason_data();
    void openGivesItsReason();
    void nonUtf8NameOpensAndSaves();
    void readOnlyFileAsksFirst_data();
    void readOnlyFileAsksFirst();
    void memoryLimit_data();
    void memoryLimit();
    void memoryEstimateAtItsLimit_data();
    void memoryEstimateAtItsLimit();
    void openReportsProgress_data();
    void openReportsProgress();
    void saveReportsProgress();
};

void TestDocument::stateMachine_data()
{
    // The single column holds a whole Scenario, so that each row reads as one command run with its
    // expected end state.
    QTest::addColumn<Scenario>("scenario");

    // New and Open ask with this wording; Exit, close and the guard ask with askExit's, which
    // differs only in "Web_Page" against "Web Page".
    const auto askNew = [](const QString &name) {
        return QStringLiteral("67|The Web_Page: ") + name + QStringLiteral(" has changed, do you want to save changes? ");
    };
    const auto askExit = [](const QString &name) {
        return QStringLiteral("67|The Web Page: ") + name + QStringLiteral(" has changed, do you want to save changes? ");
    };
    // Caption expected once the document has a file: the path inside brackets.
    const auto caption = [](const QString &path) { return QStringLiteral("Quillforge 1.3 - [") + path + QLatin1Char(']'); };
    // Shown by the guard on an untouched new document, just before it gives 4.
    const QString notice = QStringLiteral("0|The Web_Page: New Web_Page is not a valid HTML Web_Page");
    // Open, Save and Save As each report failure under their own error number, followed by the
    // path.
    const auto openFailed = [](const QString &path) { return QStringLiteral("0|Error #200 - Error opening file ") + path; };
    const auto saveFailed = [](const QString &path) { return QStringLiteral("0|Error #202 - Error Saving file: ") + path; };
    const auto saveAsFailed = [](const QString &path) { return QStringLiteral("0|Error #203 - Error Saving file: ") + path; };
    // Answers kept as int so they fit Scenario::answers.
    const int yes = MsgAnswer::Yes, no = MsgAnswer::No, cancel = MsgAnswer::Cancel;
    // Paths given with '@', which stateMachine turns into the temporary folder.
    const QString old = QStringLiteral("@/old.html"), a = QStringLiteral("@/a.html"), b = QStringLiteral("@/b.html");
    const QString typed = QStringLiteral("typed");
    // What saving the typed text into a.html leaves on disk: the text plus a final CR LF.
    const QString typedFile = QStringLiteral("a.html=typed\r\n");
    // Prompt shown before a save overwrites a file that changed on disk after the document read or
    // wrote it.
    const auto changedOutside = [](const QString &path) {
        return QStringLiteral("308|") + path
             + QStringLiteral(" has been changed by another program since it was opened. Overwrite it?");
    };
    // old.html after changeOutside appended a line and nothing overwrote it.
    const QString theirs = QStringLiteral("old.html=old text\r\nmore\r\n");
    // old.html after the user's text overwrote the other program's change.
    const QString mine = QStringLiteral("old.html=old texttyped\r\n");

    // New
    QTest::newRow("nominal: New right after start asks nothing, twice")
        << Scenario{.commands = {"new", "new"}, .caption = kNewCaption};
    // No discards the edit: the text empties, and the name and changed flag go back to those of a
    // new document.
    QTest::newRow("nominal: New after typing, No empties the text")
        << Scenario{.commands = {"type", "new"}, .answers = {no}, .messages = {askNew(kNewName)}, .caption = kNewCaption};
    QTest::newRow("nominal: New after typing, Cancel changes nothing")
        << Scenario{.commands = {"type", "new"}, .answers = {cancel}, .messages = {askNew(kNewName)},
                    .text = typed, .changed = -1};
    // Yes saves through a Save As dialog first; after New the path is empty again, but the name
    // stays a for later prompts.
    QTest::newRow("nominal: New after typing, Yes saves, then empties")
        << Scenario{.commands = {"type", "new"}, .answers = {yes}, .files = {a}, .messages = {askNew(kNewName)},
                    .dialogs = {"save"}, .name = a, .caption = kNewCaption, .written = {typedFile}};
    QTest::newRow("mended: New, Yes, Save As cancelled keeps the text")
        << Scenario{.commands = {"type", "new"}, .answers = {yes}, .files = {""}, .messages = {askNew(kNewName)},
                    .dialogs = {"save"}, .text = typed, .changed = -1};
    QTest::newRow("mended: New, Yes, failed save keeps the text")
        << Scenario{.commands = {"type", "new"}, .answers = {yes}, .files = {"@/missing/a.html"},
                    .messages = {askNew(kNewName), saveAsFailed("@/missing/a.html")}, .dialogs = {"save"},
                    .text = typed, .changed = -1};
    // Deleting back to an empty text still leaves the document changed: the flag is not worked out
    // by comparing the text with the last saved one.
    QTest::newRow("edge: typing then deleting still counts as changed")
        << Scenario{.commands = {"type", "erase", "new"}, .answers = {cancel}, .messages = {askNew(kNewName)},
                    .changed = -1};
    // A selection moves no text, so New after Open asks nothing.
    QTest::newRow("edge: selecting is no change")
        << Scenario{.commands = {"openFile", "select", "new"}, .name = old, .caption = kNewCaption};
    // After New the prompt still names old.html, the name New left in place.
    QTest::newRow("nominal: after Open and New, the prompt names the old file")
        << Scenario{.commands = {"openFile", "new", "type", "exit"}, .answers = {cancel}, .messages = {askExit(old)},
                    .text = typed, .name = old, .caption = kNewCaption, .changed = -1};
    // With the path empty and nothing changed, the guard gives no value and shows nothing.
    QTest::newRow("nominal: after Open and New, the guard gives no value")
        << Scenario{.commands = {"openFile", "new", "guard"}, .name = old, .caption = kNewCaption, .result = "none"};

    // Open
    QTest::newRow("nominal: Open reads the file without its final line break")
        << Scenario{.commands = {"open"}, .files = {old}, .dialogs = {"open"}, .text = "old text", .path = old,
                    .name = old, .caption = caption(old)};
    // No lets Open go on to its dialog; cancelling that dialog keeps the typed text and its
    // changed state.
    QTest::newRow("nominal: Open after typing, No, dialog cancelled changes nothing")
        << Scenario{.commands = {"type", "open"}, .answers = {no}, .files = {""}, .messages = {askNew(kNewName)},
                    .dialogs = {"open"}, .text = typed, .changed = -1};
    // Cancel stops Open before its dialog, so no file answer is queued.
    QTest::newRow("nominal: Open after typing, Cancel shows no dialog")
        << Scenario{.commands = {"type", "open"}, .answers = {cancel}, .messages = {askNew(kNewName)}, .text = typed,
                    .changed = -1};
    // Two dialogs in order, the save for the typed text and then Open's, so files feeds them a and
    // then old.
    QTest::newRow("nominal: Open after typing, Yes saves, then opens")
        << Scenario{.commands = {"type", "open"}, .answers = {yes}, .files = {a, old}, .messages = {askNew(kNewName)},
                    .dialogs = {"save", "open"}, .text = "old text", .path = old, .name = old, .caption = caption(old),
                    .written = {typedFile}};
    // When the save behind Yes is cancelled, Open stops before showing its own dialog.
    QTest::newRow("mended: Open, Yes, Save As cancelled shows no Open dialog")
        << Scenario{.commands = {"type", "open"}, .answers = {yes}, .files = {""}, .messages = {askNew(kNewName)},
                    .dialogs = {"save"}, .text = typed, .changed = -1};
    // A failed Open shows its error and keeps the typed text and the changed flag.
    QTest::newRow("robustness: Open a missing file")
        << Scenario{.commands = {"type", "open"}, .answers = {no}, .files = {"@/nothing.html"},
                    .messages = {askNew(kNewName), openFailed("@/nothing.html")}, .dialogs = {"open"}, .text = typed,
                    .changed = -1};
    // A folder is refused with the same error as a missing file.
    QTest::newRow("robustness: Open a folder")
        << Scenario{.commands = {"open"}, .files = {"@"}, .messages = {openFailed("@")}, .dialogs = {"open"}};
    // After old.html was opened, a failed Open empties the path while the text, name and caption
    // stay those of old.html.
    QTest::newRow("robustness: a failed Open clears the path and keeps the rest")
        << Scenario{.commands = {"openFile", "open"}, .files = {"@/nothing.html"},
                    .messages = {openFailed("@/nothing.html")}, .dialogs = {"open"}, .text = "old text",
                    .name = old, .caption = caption(old)};

    // Save and Save As
    QTest::newRow("nominal: Save of a new document asks for a name")
        << Scenario{.commands = {"type", "save"}, .files = {a}, .dialogs = {"save"}, .text = typed, .path = a,
                    .name = a, .caption = caption(a), .written = {typedFile}};
    // "typed" lands right after "old text" because Open dropped the final line break; Save writes
    // it back as CR LF.
    QTest::newRow("nominal: Save after Open writes without a dialog")
        << Scenario{.commands = {"openFile", "type", "save"}, .text = "old texttyped", .path = old, .name = old,
                    .caption = caption(old), .written = {"old.html=old texttyped\r\n"}};
    QTest::newRow("nominal: Save As cancelled changes nothing")
        << Scenario{.commands = {"type", "saveas"}, .files = {""}, .dialogs = {"save"}, .text = typed, .changed = -1};
    QTest::newRow("nominal: Save As another name")
        << Scenario{.commands = {"openFile", "type", "saveas"}, .files = {b}, .dialogs = {"save"},
                    .text = "old texttyped", .path = b, .name = b, .caption = caption(b),
                    .written = {"b.html=old texttyped\r\n"}};
    // Even an empty text is written with a final line break.
    QTest::newRow("edge: an empty document is saved as one line break")
        << Scenario{.commands = {"saveas"}, .files = {a}, .dialogs = {"save"}, .path = a, .name = a,
                    .caption = caption(a), .written = {"a.html=\r\n"}};
    // breakFile makes old.html a folder, so the first Save fails for any user. The failure empties
    // the path, so the second Save shows a dialog and writes b.html. "old.html=" records that no
    // regular file of that name is left.
    QTest::newRow("robustness: a failed Save clears the path, the next Save asks for a name")
        << Scenario{.commands = {"openFile", "breakFile", "type", "save", "save"}, .files = {b},
                    .messages = {saveFailed(old)}, .dialogs = {"save"}, .text = "old texttyped", .path = b, .name = b,
                    .caption = caption(b), .written = {"old.html=", "b.html=old texttyped\r\n"}};
    // A failed Save As leaves no path, so the document stays a new one with its text and changed
    // flag.
    QTest::newRow("robustness: Save As into a missing folder")
        << Scenario{.commands = {"type", "saveas"}, .files = {"@/missing/a.html"},
                    .messages = {saveAsFailed("@/missing/a.html")}, .dialogs = {"save"}, .text = typed, .changed = -1};
    // Save As onto a folder fails: the path empties, but the name and caption stay those of
    // old.html.
    QTest::newRow("robustness: Save As onto a folder")
        << Scenario{.commands = {"openFile", "saveas"}, .files = {"@"}, .messages = {saveAsFailed("@")},
                    .dialogs = {"save"}, .text = "old text", .name = old, .caption = caption(old)};

    // Exit and the close step ask always
    QTest::newRow("nominal: Exit right after start asks, Cancel keeps running")
        << Scenario{.commands = {"exit"}, .answers = {cancel}, .messages = {askExit(kNewName)}};
    // No ends without writing anything; the text stays in the field and the flag still marks it
    // changed.
    QTest::newRow("nominal: Exit, No ends without saving")
        << Scenario{.commands = {"type", "exit"}, .answers = {no}, .messages = {askExit(kNewName)}, .text = typed,
                    .changed = -1, .ended = true};
    // Yes saves through a Save As dialog and only then ends.
    QTest::newRow("nominal: Exit, Yes saves, then ends")
        << Scenario{.commands = {"type", "exit"}, .answers = {yes}, .files = {a}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}, .text = typed, .path = a, .name = a, .caption = caption(a), .ended = true,
                    .written = {typedFile}};
    // Yes writes old.html again even though nothing changed; the bytes stay the same, so written
    // lists nothing.
    QTest::newRow("nominal: Exit, Yes on an unchanged opened file saves it again")
        << Scenario{.commands = {"openFile", "exit"}, .answers = {yes}, .messages = {askExit(old)},
                    .text = "old text", .path = old, .name = old, .caption = caption(old), .ended = true};
    // A cancelled Save As behind Yes keeps the editor running.
    QTest::newRow("mended: Exit, Yes, Save As cancelled keeps running")
        << Scenario{.commands = {"exit"}, .answers = {yes}, .files = {""}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}};
    // A failed save behind Yes keeps the editor running: two messages and no end, and the path is
    // emptied.
    QTest::newRow("mended: Exit, Yes, failed save keeps running")
        << Scenario{.commands = {"openFile", "breakFile", "exit"}, .answers = {yes},
                    .messages = {askExit(old), saveFailed(old)}, .text = "old text", .name = old,
                    .caption = caption(old), .written = {"old.html="}};
    // queryUnload returning true means the close is refused; stateMachine records that as
    // "refused".
    QTest::newRow("nominal: close, Cancel refuses")
        << Scenario{.commands = {"type", "close"}, .answers = {cancel}, .messages = {askExit(kNewName)},
                    .text = typed, .changed = -1, .result = "refused"};
    // Even an untouched new document asks on close; No lets the window close.
    QTest::newRow("nominal: close right after start, No closes")
        << Scenario{.commands = {"close"}, .answers = {no}, .messages = {askExit(kNewName)}, .result = "closes"};
    // Yes saves first and then lets the window close.
    QTest::newRow("nominal: close, Yes saves and closes")
        << Scenario{.commands = {"type", "close"}, .answers = {yes}, .files = {a}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}, .text = typed, .path = a, .name = a, .caption = caption(a),
                    .result = "closes", .written = {typedFile}};
    // A cancelled Save As behind Yes refuses the close.
    QTest::newRow("mended: close, Yes, Save As cancelled refuses")
        << Scenario{.commands = {"type", "close"}, .answers = {yes}, .files = {""}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}, .text = typed, .changed = -1, .result = "refused"};

    // Another program changed the opened file: its version is only
    // overwritten when the user agrees; No stops as a cancelled Save As does.
    QTest::newRow("mended: Save after another program's change, No keeps both versions")
        << Scenario{.commands = {"openFile", "type", "changeOutside", "save"}, .answers = {no},
                    .messages = {changedOutside(old)}, .text = "old texttyped", .path = old, .name = old,
                    .caption = caption(old), .changed = -1, .written = {theirs}};
    // Yes writes the user's text over the line the other program appended.
    QTest::newRow("nominal: Save after another program's change, Yes overwrites")
        << Scenario{.commands = {"openFile", "type", "changeOutside", "save"}, .answers = {yes},
                    .messages = {changedOutside(old)}, .text = "old texttyped", .path = old, .name = old,
                    .caption = caption(old), .written = {mine}};
    // After one agreed overwrite the file on disk counts as the editor's own, so the second Save
    // asks nothing; one Yes serves both saves.
    QTest::newRow("nominal: once overwritten, the next Save asks nothing")
        << Scenario{.commands = {"openFile", "changeOutside", "type", "save", "type", "save"}, .answers = {yes},
                    .messages = {changedOutside(old)}, .text = "old texttypedtyped", .path = old, .name = old,
                    .caption = caption(old), .written = {"old.html=old texttypedtyped\r\n"}};
    // A file the editor created itself is not taken as changed by another program on later saves.
    QTest::newRow("nominal: a file saved by the editor is its own, the next Save asks nothing")
        << Scenario{.commands = {"type", "save", "type", "save"}, .files = {a}, .dialogs = {"save"},
                    .text = "typedtyped", .path = a, .name = a, .caption = caption(a),
                    .written = {"a.html=typedtyped\r\n"}};
    // Save As onto the path of the changed file asks too; No keeps the disk version and leaves the
    // path as it was.
    QTest::newRow("mended: Save As onto the changed file asks too")
        << Scenario{.commands = {"openFile", "type", "changeOutside", "saveas"}, .answers = {no}, .files = {old},
                    .messages = {changedOutside(old)}, .dialogs = {"save"}, .text = "old texttyped", .path = old,
                    .name = old, .caption = caption(old), .changed = -1, .written = {theirs}};
    // Two answers, Yes to the save-changes prompt and No to the overwrite, so Exit keeps running.
    QTest::newRow("mended: Exit, Yes, overwrite refused keeps running")
        << Scenario{.commands = {"openFile", "type", "changeOutside", "exit"}, .answers = {yes, no},
                    .messages = {askExit(old), changedOutside(old)}, .text = "old texttyped", .path = old,
                    .name = old, .caption = caption(old), .changed = -1, .written = {theirs}};
    // Refusing the overwrite refuses the close as well.
    QTest::newRow("mended: close, Yes, overwrite refused refuses")
        << Scenario{.commands = {"openFile", "type", "changeOutside", "close"}, .answers = {yes, no},
                    .messages = {askExit(old), changedOutside(old)}, .text = "old texttyped", .path = old,
                    .name = old, .caption = caption(old), .changed = -1, .result = "refused", .written = {theirs}};
    // Refusing the overwrite makes the guard give 2, as Cancel does.
    QTest::newRow("mended: guard, Yes, overwrite refused gives 2")
        << Scenario{.commands = {"openFile", "type", "changeOutside", "guard"}, .answers = {yes, no},
                    .messages = {askExit(old), changedOutside(old)}, .text = "old texttyped", .path = old,
                    .name = old, .caption = caption(old), .changed = -1, .result = "2", .written = {theirs}};
    // After New the document no longer holds old.html, so Save As onto it asks nothing beyond the
    // dialog.
    QTest::newRow("nominal: New forgets the file, Save As onto it asks only the dialog")
        << Scenario{.commands = {"openFile", "changeOutside", "new", "type", "saveas"}, .files = {old},
                    .dialogs = {"save"}, .text = typed, .path = old, .name = old, .caption = caption(old),
                    .written = {"old.html=typed\r\n"}};

    // The guard
    QTest::newRow("nominal: guard right after start gives 4 after the notice")
        << Scenario{.commands = {"guard"}, .messages = {notice}, .result = "4"};
    // The mode is compared exactly: "NoNew" on the same untouched document gives no value and
    // shows no notice, unlike the default "nonew".
    QTest::newRow("edge: guard compares its mode exactly")
        << Scenario{.commands = {"guard:NoNew"}, .result = "none"};
    // No makes the guard give 0 and writes nothing.
    QTest::newRow("nominal: guard on a changed document, No gives 0")
        << Scenario{.commands = {"type", "guard"}, .answers = {no}, .messages = {askExit(kNewName)}, .text = typed,
                    .changed = -1, .result = "0"};
    // Cancel makes the guard give 2.
    QTest::newRow("nominal: guard on a changed document, Cancel gives 2")
        << Scenario{.commands = {"type", "guard"}, .answers = {cancel}, .messages = {askExit(kNewName)},
                    .text = typed, .changed = -1, .result = "2"};
    // Yes saves through a dialog and then gives 0.
    QTest::newRow("nominal: guard on a changed document, Yes saves and gives 0")
        << Scenario{.commands = {"type", "guard"}, .answers = {yes}, .files = {a}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}, .text = typed, .path = a, .name = a, .caption = caption(a), .result = "0",
                    .written = {typedFile}};
    // A cancelled Save As behind Yes gives 2, as Cancel does.
    QTest::newRow("mended: guard, Yes, Save As cancelled gives 2")
        << Scenario{.commands = {"type", "guard"}, .answers = {yes}, .files = {""}, .messages = {askExit(kNewName)},
                    .dialogs = {"save"}, .text = typed, .changed = -1, .result = "2"};
    // On an opened file with no edits, the guard gives no value and shows nothing.
    QTest::newRow("nominal: guard on an unchanged opened file gives no value")
        << Scenario{.commands = {"openFile", "guard"}, .text = "old text", .path = old, .name = old,
                    .caption = caption(old), .result = "none"};
}

void TestDocument::stateMachine()
{
    QFETCH(Scenario, scenario);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Replaces every '@' with the temporary folder, so rows can name files without knowing where
    // that folder is.
    const auto expand = [&dir](QString text) { return text.replace(QLatin1Char('@'), dir.path()); };
    // Every row starts from this old.html; expectedFiles below assumes exactly these bytes.
    QVERIFY(putFile(dir.filePath(QStringLiteral("old.html")), "old text\r\n"));

    // A fresh Harness for each row, so that no state carries over from one row to the next.
    Harness h;
    // All answers are queued before any command runs and are taken in order by the fake message
    // boxes.
    h.platform.messages.answers.assign(scenario.answers.begin(), scenario.answers.end());
    for (const QString &file : scenario.files) {
        // An empty entry is queued as std::nullopt, which is the cancelled dialog.
        h.platform.commonDialog.fileAnswers.push_back(file.isEmpty() ? std::nullopt
                                                                     : std::optional<QString>(expand(file)));
    }

    // Only close and guard set result; every other row expects it to be empty.
    QString result;
    for (const QString &command : scenario.commands) {
        Document &d = h.document;
        if (command == QLatin1String("type")) {
            h.type(QStringLiteral("typed"));
        } else if (command == QLatin1String("erase")) {
            // Selecting the whole text and replacing it with nothing empties the field, as
            // deleting would.
            h.field->setSelStart(0);
            h.field->setSelLength(h.field->Text().size());
            h.field->setSelText(QString());
        } else if (command == QLatin1String("select")) {
            // Selects three characters from offset 1 without changing any of them.
            h.field->setSelStart(1);
            h.field->setSelLength(3);
        } else if (command == QLatin1String("openFile")) {
            // Opens directly, without a dialog, so it uses no file answer.
            QVERIFY(d.openFile(dir.filePath(QStringLiteral("old.html"))));
        } else if (command == QLatin1String("changeOutside")) {
            // Appends a line to old.html behind the document's back: 6 bytes.
            QFile file(dir.filePath(QStringLiteral("old.html")));
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write("more\r\n"), 6);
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
            // "guard" alone uses "nonew"; "guard:X" passes everything after the first colon as the
            // mode.
            const QString mode = command.contains(QLatin1Char(':')) ? command.section(QLatin1Char(':'), 1)
                                                                     : QStringLiteral("nonew");
            const std::optional<int> value = d.ConfirmSaveChanges(mode);
            // No value is recorded as "none" so that rows can expect it.
            result = value ? QString::number(*value) : QStringLiteral("none");
        } else {
            // An unknown word fails the row instead of being skipped.
            QFAIL(qPrintable(QStringLiteral("unknown command ") + command));
        }
    }

    // Each message must carry kTitle and is turned into "<style>|<text>" to match
    // Scenario::messages.
    QStringList messages;
    for (const auto &message : h.platform.messages.messages) {
        QCOMPARE(message.title, kTitle);
        messages.append(QString::number(message.style) + QLatin1Char('|') + message.prompt);
    }
    QStringList expectedMessages;
    for (const QString &message : scenario.messages)
        expectedMessages.append(expand(message));
    QCOMPARE(messages, expectedMessages);
    // Records only whether each dialog was for saving or opening, in the order they were shown.
    QStringList dialogs;
    for (const auto &request : h.platform.commonDialog.fileRequests)
        dialogs.append(request.save ? QStringLiteral("save") : QStringLiteral("open"));
    QCOMPARE(dialogs, scenario.dialogs);
    // Every queued answer and file choice must have been used; one left over means a prompt or
    // dialog the row expected never came.
    QVERIFY(h.platform.messages.answers.empty());
    QVERIFY(h.platform.commonDialog.fileAnswers.empty());

    QCOMPARE(h.field->Text(), scenario.text);
    QCOMPARE(h.document.DocumentPath, expand(scenario.path));
    QCOMPARE(h.document.DocumentName, expand(scenario.name));
    QCOMPARE(h.document.DocumentChanged, scenario.changed);
    QCOMPARE(h.window.windowTitle(), expand(scenario.caption));
    QCOMPARE(result, scenario.result);
    // ended is a count, so an Exit that went through must have called back exactly once.
    QCOMPARE(h.ended, scenario.ended ? 1 : 0);

    // Starts from old.html untouched; each written entry then adds or replaces a file, or removes
    // it when its content is empty.
    QMap<QString, QByteArray> expectedFiles{{QStringLiteral("old.html"), QByteArray("old text\r\n")}};
    for (const QString &entry : scenario.written) {
        // The section before the first '=' is the name; the section from field 1 to the end keeps
        // any later '=' in the content.
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString content = entry.section(QLatin1Char('='), 1);
        if (content.isEmpty())
            expectedFiles.remove(name);
        else
            expectedFiles.insert(name, content.toUtf8());
    }
    // filesIn lists regular files only, so a folder left by breakFile matches a removed entry.
    QCOMPARE(filesIn(dir.path()), expectedFiles);
}

void TestDocument::dialogSettings()
{
    Harness h;
    CommonDialog &dialog = h.platform.commonDialog;
    // A name left in the dialog from earlier use; the requests below show that it is not proposed.
    dialog.FileName = QStringLiteral("/left/from/before.txt");
    // Both dialogs are cancelled, so neither command changes the document.
    h.platform.commonDialog.fileAnswers = {std::nullopt, std::nullopt};

    h.document.fileopen_Click();
    // Open's settings as the command leaves them on the dialog object.
    QCOMPARE(dialog.Flags, 0x1000);
    QCOMPARE(dialog.DefaultExt, QStringLiteral("HTML"));
    QCOMPARE(dialog.Filter, QStringLiteral("Web Pages (*.htm *.html)|*.html; *.htm|MS-DOS Batch Files(*.bat)|*.BAT|"
                                           "Text files|*.TXT|All files|*.*"));

    // Save As sets its own values over Open's, with a different filter string.
    h.document.filesaveas_Click();
    QCOMPARE(dialog.Flags, 0x2);
    QCOMPARE(dialog.DefaultExt, QStringLiteral("HTML"));
    QCOMPARE(dialog.Filter, QStringLiteral("Web Pages (*.htm *.html)|*.HTML; *.HTM|MS-DOS Batch Files(*.bat)|*.bat|"
                                           "Text files (*.txt)|*.TXT|All files(*.*)|*.*"));

    // What the dialogs were shown: nothing else set; with no document yet
    // they propose no name (not the one left from before) and start in the
    // current folder.
    const auto &requests = h.platform.commonDialog.fileRequests;
    QCOMPARE(requests.size(), 2);
    QVERIFY(!requests.at(0).save);
    QCOMPARE(requests.at(0).flags, 0x1000);
    // Four filters, matching the four description and pattern pairs separated by '|' in Open's
    // Filter.
    QCOMPARE(requests.at(0).filters.size(), 4);
    QCOMPARE(requests.at(0).fileName, QString());
    QCOMPARE(requests.at(0).initDir, QDir::currentPath());
    QVERIFY(requests.at(1).save);
    QCOMPARE(requests.at(1).flags, 0x2);
    QCOMPARE(requests.at(1).defaultExt, QStringLiteral("HTML"));
    // The first save filter splits "*.HTML; *.HTM" into two patterns, without the space after the
    // semicolon.
    QCOMPARE(requests.at(1).filters.first().patterns, (QStringList{"*.HTML", "*.HTM"}));
    QCOMPARE(requests.at(1).fileName, QString());
    QCOMPARE(requests.at(1).initDir, QDir::currentPath());
    // Cancelled dialogs lead to no message.
    QVERIFY(h.platform.messages.messages.isEmpty());
}

void TestDocument::roundTrip_data()
{
    // The file's bytes before it is opened.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // as opened
    QTest::addColumn<QByteArray>("saved"); // empty: the same bytes

    // An empty file opens as empty text, and the save adds the final break it lacked.
    QTest::newRow("edge: empty file gains a line break") << QByteArray() << QString() << QByteArray("\r\n");
    QTest::newRow("nominal: abc gains a line break") << QByteArray("abc") << QStringLiteral("abc")
                                                     << QByteArray("abc\r\n");
    QTest::newRow("nominal: CR LF lines") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\r\nb") << QByteArray();
    QTest::newRow("nominal: LF lines") << QByteArray("a\nb\n") << QStringLiteral("a\nb") << QByteArray();
    QTest::newRow("edge: one line ending in LF") << QByteArray("abc\n") << QStringLiteral("abc") << QByteArray();
    QTest::newRow("nominal: lone CR lines") << QByteArray("one\rtwo\r") << QStringLiteral("one\rtwo") << QByteArray();
    QTest::newRow("edge: one line ending in a lone CR") << QByteArray("abc\r") << QStringLiteral("abc") << QByteArray();
    // With lone CR breaks, the final break added by the save is a CR too.
    QTest::newRow("edge: lone CR lines, no final line break gains a CR")
        << QByteArray("a\rb") << QStringLiteral("a\rb") << QByteArray("a\rb\r");
    QTest::newRow("edge: CR document ending in CR LF") << QByteArray("a\rb\r\n") << QStringLiteral("a\rb")
                                                      << QByteArray();
    QTest::newRow("edge: CR LF document ending in a lone LF") << QByteArray("a\r\nb\n") << QStringLiteral("a\r\nb")
                                                             << QByteArray();
    QTest::newRow("edge: CR LF document ending in a lone CR") << QByteArray("a\r\nb\r") << QStringLiteral("a\r\nb")
                                                             << QByteArray();
    QTest::newRow("edge: mixed, first break LF") << QByteArray("a\nb\r\nc\n") << QStringLiteral("a\nb\r\nc")
                                                 << QByteArray();
    QTest::newRow("edge: mixed, first break CR LF") << QByteArray("a\r\nb\nc\r\n") << QStringLiteral("a\r\nb\nc")
                                                    << QByteArray();
    // In an LF document only the LF counts as the final break, so the CR before it stays in the
    // text and the save restores the same bytes.
    QTest::newRow("edge: LF document ending in CR LF") << QByteArray("a\nb\r\n") << QStringLiteral("a\nb\r")
                                                      << QByteArray();
    QTest::newRow("edge: no final line break") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb")
                                               << QByteArray("a\r\nb\r\n");
    // Only one final break is dropped; the blank line before it stays in the text.
    QTest::newRow("edge: blank last line") << QByteArray("a\r\n\r\n") << QStringLiteral("a\r\n") << QByteArray();
    // NUL bytes survive the round trip; the explicit lengths keep them from ending the literals.
    QTest::newRow("edge: NUL bytes") << QByteArray("a\0b\0\r\n", 6) << QStringView(u"a\0b\0", 4).toString() << QByteArray();
    // Bytes that are not valid UTF-8 open as Windows-1252, as the expected text shows, and save
    // back unchanged.
    QTest::newRow("nominal: Windows-1252") << QByteArray("caf\xe9 \x80\x81\x9d\r\n")
                                           << QStringLiteral(u"caf\u00e9 \u20ac\u0081\u009d") << QByteArray();
    QTest::newRow("nominal: UTF-8") << QByteArray("h\xc3\xa9 \xe2\x80\x94\r\n") << QStringLiteral(u"h\u00e9 \u2014")
                                    << QByteArray();
    // The byte-order mark is not part of the text but is written back on save.
    QTest::newRow("edge: UTF-8 with a byte-order mark") << QByteArray("\xef\xbb\xbfh\xc3\xa9\r\n")
                                                        << QStringLiteral(u"h\u00e9") << QByteArray();

    // Files with a byte-order mark for a wider encoding open in that encoding and save back in it,
    // mark included.
    QTest::newRow("nominal: UTF-16 LE with its mark")
        << QByteArray("\xff\xfe<\0p\0>\0\xe9\0\r\0\n\0\x3d\xd8\x00\xde\r\0\n\0", 22)
        << QStringLiteral(u"<p>\u00e9\r\n\U0001F600") << QByteArray();
    QTest::newRow("nominal: UTF-16 BE with its mark, LF lines")
        << QByteArray("\xfe\xff\0a\0\n\x20\xac\0\n", 10) << QStringLiteral(u"a\n\u20ac") << QByteArray();
    QTest::newRow("nominal: UTF-32 LE with its mark")
        << QByteArray("\xff\xfe\0\0a\0\0\0\r\0\0\0\n\0\0\0\0\xf6\x01\0\r\0\0\0\n\0\0\0", 28)
        << QStringLiteral(u"a\r\n\U0001F600") << QByteArray();
    QTest::newRow("nominal: UTF-32 BE with its mark")
        << QByteArray("\0\0\xfe\xff\0\0\0a\0\0\0\r", 12) << QStringLiteral(u"a") << QByteArray();
    // The line break the save adds is written in the file's own encoding and byte order.
    QTest::newRow("edge: UTF-16 LE without a final line break gains one in UTF-16")
        << QByteArray("\xff\xfe" "a\0", 4) << QStringLiteral(u"a") << QByteArray("\xff\xfe" "a\0\r\0\n\0", 8);
    // An odd number of bytes after a UTF-16 mark is not read as UTF-16: each byte becomes one
    // character, and the save writes the same bytes back.
    QTest::newRow("robustness: UTF-16 LE cut off is read byte for byte")
        << QByteArray("\xff\xfe" "a\0\r\0\n", 7) << QStringLiteral(u"\u00ff\u00fe" "a\u0000\r\u0000")
        << QByteArray("\xff\xfe" "a\0\r\0\n", 7);

    // Lines are added until the size reaches 10 * 1024 * 1024 = 10485760 bytes, so the last line
    // may go past that size.
    QByteArray large;
    large.reserve(10 * 1024 * 1024 + 100);
    for (int line = 0; large.size() < 10 * 1024 * 1024; ++line)
        large += "<p class=\"row\">Line " + QByteArray::number(line) + " of a large page</p>\r\n";
    // All bytes are ASCII, so Latin-1 gives the expected text; the last two bytes, the final CR
    // LF, are dropped as Open drops them.
    QTest::newRow("nominal: 10 MB") << large << QString::fromLatin1(large.left(large.size() - 2)) << QByteArray();
}

void TestDocument::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);
    // An empty saved column means the file must come back byte for byte.
    if (saved.isEmpty())
        saved = bytes;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(putFile(path, bytes));

    Harness h;
    // Twice: the second cycle starts from what the first one saved.
    for (int cycle = 0; cycle < 2; ++cycle) {
        // Each cycle opens the file again, so the second cycle reads what the first save wrote.
        QVERIFY(h.document.openFile(path));
        // A file that was just opened counts as unchanged.
        QCOMPARE(h.document.DocumentChanged, 0);
        // Long texts are compared with QVERIFY, which does not print both values when they differ.
        if (text.size() < 1000)
            QCOMPARE(h.field->Text(), text);
        else
            QVERIFY(h.field->Text() == text);
        // Save writes to the opened path without a dialog, so no file answer is queued.
        h.document.FileSave_Click();
        if (saved.size() < 1000)
            QCOMPARE(contentOf(path), saved);
        else
            QVERIFY(contentOf(path) == saved);
    }
    // No message: neither open nor save asked about encoding or overwriting.
    QVERIFY(h.platform.messages.messages.isEmpty());
    // Only page.html is left in the folder, with no other entry, hidden ones included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("page.html")});
}

void TestDocument::encodingFollowsTheText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(putFile(path, "caf\xe9\r\n"));

    Harness h;
    QVERIFY(h.document.openFile(path));
    // Bytes that are not UTF-8 make the document Windows-1252.
    QCOMPARE(h.document.encoding(), FileEncoding::Windows1252);
    // This character has a byte in the code page, so the save below asks nothing and the file
    // stays 8-bit.
    h.type(QStringLiteral(u"\u20ac"));
    h.document.FileSave_Click();
    QCOMPARE(contentOf(path), QByteArray("caf\xe9\x80\r\n"));

    // A character the code page has no byte for: this save asks, then writes
    // UTF-8, and the file stays UTF-8 from then on, as reopening it would read it.
    h.type(QStringLiteral(u"\u2603"));
    // Yes to the UTF-8 question that the next save asks.
    h.platform.messages.answers = {MsgAnswer::Yes};
    h.document.FileSave_Click();
    // The whole file is rewritten in UTF-8, the earlier characters included, not just the new one.
    QCOMPARE(contentOf(path), QByteArray("caf\xc3\xa9\xe2\x82\xac\xe2\x98\x83\r\n"));
    QCOMPARE(h.document.encoding(), FileEncoding::Utf8);
    // Deleting the character that needed UTF-8 does not bring the 8-bit form back; the next save
    // still writes UTF-8.
    h.field->setSelStart(h.field->Text().size() - 1);
    h.field->setSelLength(1);
    h.field->setSelText(QString());
    h.document.FileSave_Click();
    QCOMPARE(contentOf(path), QByteArray("caf\xc3\xa9\xe2\x82\xac\r\n"));

    // New starts a UTF-8 document again.
    QVERIFY(putFile(path, "\xe9\r\n"));
    // Opening a file that is not UTF-8 makes the document 8-bit again.
    QVERIFY(h.document.openFile(path));
    QCOMPARE(h.document.encoding(), FileEncoding::Windows1252);
    // New returns the document to UTF-8.
    h.document.filenew_Click();
    QCOMPARE(h.document.encoding(), FileEncoding::Utf8);
    h.type(QStringLiteral(u"\u00e9"));
    // After New the document has no path, so Save shows a dialog; this answer names the new file.
    h.platform.commonDialog.fileAnswers = {dir.filePath(QStringLiteral("new.html"))};
    h.document.FileSave_Click();
    QCOMPARE(contentOf(dir.filePath(QStringLiteral("new.html"))), QByteArray("\xc3\xa9\r\n"));
    // The whole test shows a single message, the one question asked after the character beyond the
    // code page; the save after New asked nothing.
    QCOMPARE(h.platform.messages.messages,
             (QList<test::FakeMessageBoxes::Message>{{kUtf8Question, MsgStyle::YesNoQuestion, kTitle}}));
}

void TestDocument::utf8Question_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<int>>("answers"); // to the save-changes prompt, if any, then to the question
    // Whether the UTF-8 bytes reached a file.
    QTest::addColumn<bool>("written");

    const int yes = MsgAnswer::Yes;
    const int no = MsgAnswer::No;
    QTest::newRow("nominal: Save, Yes writes UTF-8") << u"save"_s << QList<int>{yes} << true;
    QTest::newRow("nominal: Save, No writes nothing") << u"save"_s << QList<int>{no} << false;
    QTest::newRow("nominal: Save As, Yes writes UTF-8 under the new name") << u"saveas"_s << QList<int>{yes} << true;
    QTest::newRow("nominal: Save As, No writes nothing and keeps the name") << u"saveas"_s << QList<int>{no} << false;
    // Exit asks the save-changes prompt first, so two answers are needed: Yes to it, then the
    // answer to the question.
    QTest::newRow("nominal: Exit, Yes, Yes writes UTF-8 and ends") << u"exit"_s << QList<int>{yes, yes} << true;
    QTest::newRow("mended: Exit, Yes, No writes nothing and keeps running") << u"exit"_s << QList<int>{yes, no}
                                                                            << false;
    QTest::newRow("mended: close, Yes, No refuses") << u"close"_s << QList<int>{yes, no} << false;
    QTest::newRow("mended: New, Yes, No keeps the text") << u"new"_s << QList<int>{yes, no} << false;
    // Refusing UTF-8 makes the guard give 2, as Cancel does.
    QTest::newRow("mended: guard, Yes, No gives 2") << u"guard"_s << QList<int>{yes, no} << false;
    QTest::newRow("nominal: guard, Yes, Yes gives 0") << u"guard"_s << QList<int>{yes, yes} << true;
}

// A Windows-1252 page that gained a character the code page cannot store.
void TestDocument::utf8Question()
{
    QFETCH(QString, command);
    QFETCH(QList<int>, answers);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    // Bytes that are not valid UTF-8, so the document opens as Windows-1252.
    QVERIFY(putFile(path, "caf\xe9\r\n"));

    Harness h;
    QVERIFY(h.document.openFile(path));
    // A space and a character the code page has no byte for, so the save reached by each command
    // asks the UTF-8 question.
    h.type(QStringLiteral(u" \u2603"));
    h.platform.messages.answers.assign(answers.begin(), answers.end());
    // Save As writes to other.html, so the target differs from the opened path.
    if (command == QLatin1String("saveas"))
        h.platform.commonDialog.fileAnswers = {other};
    QString result;
    if (command == QLatin1String("save"))
        h.document.FileSave_Click();
    else if (command == QLatin1String("saveas"))
        h.document.filesaveas_Click();
    else if (command == QLatin1String("exit"))
        h.document.fileexit_Click();
    else if (command == QLatin1String("close"))
        result = h.document.queryUnload() ? u"refused"_s : u"closes"_s;
    else if (command == QLatin1String("new"))
        h.document.filenew_Click();
    else if (command == QLatin1String("guard"))
        result = QString::number(h.document.ConfirmSaveChanges(texts::GuardModeNoNew).value_or(-1));

    QVERIFY(h.platform.messages.answers.empty());
    const auto &messages = h.platform.messages.messages;
    // One message for each answer: the save-changes prompt, when the command asks it, and then the
    // UTF-8 question, checked to come last.
    QCOMPARE(messages.size(), answers.size());
    QCOMPARE(messages.last(), (test::FakeMessageBoxes::Message{kUtf8Question, MsgStyle::YesNoQuestion, kTitle}));
    const QByteArray utf8("caf\xc3\xa9 \xe2\x98\x83\r\n");
    const QString target = command == QLatin1String("saveas") ? other : path;
    // The opened file changes only when this command wrote to it; otherwise it keeps its 8-bit
    // bytes.
    QCOMPARE(contentOf(path), written && target == path ? utf8 : QByteArray("caf\xe9\r\n"));
    QCOMPARE(QFile::exists(other), written && target == other);
    if (written && target == other)
        QCOMPARE(contentOf(other), utf8);
    // The encoding switches only when the question was answered Yes.
    QCOMPARE(h.document.encoding(), written ? FileEncoding::Utf8 : FileEncoding::Windows1252);
    // A New that saved has emptied the field, so these checks cover every other case.
    if (!written || command != QLatin1String("new")) {
        QCOMPARE(h.field->Text(), QStringLiteral(u"caf\u00e9 \u2603"));
        // A write leaves the document unchanged (0); a refusal leaves it changed (-1).
        QCOMPARE(h.document.DocumentChanged, written ? 0 : -1);
        // A Save As that wrote moves the path to other.html.
        QCOMPARE(h.document.DocumentPath, written ? target : path);
    }
    QCOMPARE(h.ended, command == QLatin1String("exit") && written ? 1 : 0);
    if (command == QLatin1String("guard"))
        QCOMPARE(result, written ? u"0"_s : u"2"_s);
    // Every close row answers the question No, so the close is refused.
    if (command == QLatin1String("close"))
        QCOMPARE(result, u"refused"_s);
}

// Yes holds for the document; No holds for nothing, so the next save asks
// again; a newly opened 8-bit file asks again.
void TestDocument::utf8QuestionOncePerDocument()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(putFile(path, "\xe9\r\n"));

    Harness h;
    // Counts the UTF-8 questions among all messages shown so far.
    const auto questions = [&h] {
        return std::count(h.platform.messages.messages.cbegin(), h.platform.messages.messages.cend(),
                          test::FakeMessageBoxes::Message{kUtf8Question, MsgStyle::YesNoQuestion, kTitle});
    };
    QVERIFY(h.document.openFile(path));
    h.type(QStringLiteral(u"\u2603"));
    // No writes nothing, and the file keeps its bytes.
    h.platform.messages.answers = {MsgAnswer::No};
    h.document.FileSave_Click();
    QCOMPARE(questions(), 1);
    QCOMPARE(contentOf(path), QByteArray("\xe9\r\n"));
    // The next save asks again, since the No was not kept.
    h.platform.messages.answers = {MsgAnswer::Yes};
    h.document.FileSave_Click();
    QCOMPARE(questions(), 2);
    QCOMPARE(contentOf(path), QByteArray("\xc3\xa9\xe2\x98\x83\r\n"));
    // After Yes, another character beyond the code page saves with no further question.
    h.type(QStringLiteral(u"\u2604"));
    h.document.FileSave_Click();
    QCOMPARE(questions(), 2);
    QCOMPARE(contentOf(path), QByteArray("\xc3\xa9\xe2\x98\x83\xe2\x98\x84\r\n"));

    // Opening an 8-bit file again makes it a new document, so the question comes back.
    QVERIFY(putFile(path, "\xe9\r\n"));
    QVERIFY(h.document.openFile(path));
    h.type(QStringLiteral(u"\u2603"));
    h.platform.messages.answers = {MsgAnswer::Yes};
    h.document.FileSave_Click();
    QCOMPARE(questions(), 3);
    QVERIFY(h.platform.messages.answers.empty());
}

// What the user types into a file with lone CR breaks or in UTF-16 takes the
// file's own form, so a save changes only what was typed.
void TestDocument::typingKeepsTheFileForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The expected bytes after Return and x are typed at the very end of the opened text.
    QTest::addColumn<QByteArray>("saved"); // after Enter and "x" at the end

    QTest::newRow("nominal: lone CR lines") << QByteArray("a\rb\r") << QByteArray("a\rb\rx\r");
    QTest::newRow("nominal: CR LF lines") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\nx\r\n");
    QTest::newRow("nominal: LF lines") << QByteArray("a\nb\n") << QByteArray("a\nb\nx\n");
    // The break typed with Return is CR LF like the file's other breaks, while the final break
    // written stays the file's lone LF.
    QTest::newRow("edge: CR LF document ending in a lone LF") << QByteArray("a\r\nb\n")
                                                             << QByteArray("a\r\nb\r\nx\n");
    // In UTF-16 BE the typed break and x take two bytes each, and the final break added is a lone
    // CR in the same encoding.
    QTest::newRow("nominal: UTF-16 BE, lone CR lines") << QByteArray("\xfe\xff\0a\0\r\0b\0\r", 10)
                                                       << QByteArray("\xfe\xff\0a\0\r\0b\0\r\0x\0\r", 14);
}

void TestDocument::typingKeepsTheFileForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(putFile(path, bytes));

    Harness h;
    // The window is shown and exposed so that key clicks reach the field as real key events.
    h.window.resize(400, 200);
    h.field->resize(h.window.size());
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    QVERIFY(h.document.openFile(path));
    // Focus and a caret at the end, so Return and x are typed after the last line.
    h.field->setFocus();
    h.field->setSelStart(h.field->Text().size());
    // Return inserts a line break through the field's own key handling, not through setSelText.
    QTest::keyClick(h.field, Qt::Key_Return);
    QTest::keyClick(h.field, Qt::Key_X);
    h.document.FileSave_Click();
    QCOMPARE(contentOf(path), saved);
    QVERIFY(h.platform.messages.messages.isEmpty());
}

void TestDocument::openGivesItsReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // on the line after the message; empty for none

    QTest::newRow("robustness: larger than the limit")
        << u"huge.html"_s << u"The file is larger than 256 MB, the most the editor opens."_s;
    // U+FFFD is how the dialog shows the byte in the test file's name that is not UTF-8; a path
    // holding it cannot reach that file.
    QTest::newRow("robustness: a name the file dialog could not pass on")
        << u"caf\ufffd.html"_s
        << u"The file name is not valid UTF-8, which the file dialog cannot pass on; "
           "open the file from the command line."_s;
    // A missing file gives only the error line, with nothing after it.
    QTest::newRow("robustness: a missing file has no reason") << u"missing.html"_s << QString();
}

void TestDocument::openGivesItsReason()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile huge(dir.filePath(QStringLiteral("huge.html")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // MaxSize + 1 is the smallest size the limit refuses.
    QVERIFY(huge.resize(DocumentFile::MaxSize + 1)); // sparse: costs no disk
    huge.close();
    // The file whose name Qt's dialog shows with U+FFFD.
    const QByteArray latin1Name = QFile::encodeName(dir.path()) + "/caf\xe9.html";
    // Written by raw bytes, so the folder really holds a name that is not UTF-8.
    QVERIFY(putNativeFile(latin1Name, "x\r\n"));

    Harness h;
    const QString path = dir.filePath(name);
    // Each name is refused; the message is the error line, followed by the reason on a second line
    // when there is one.
    QVERIFY(!h.document.openFile(path));
    const QString message = u"Error #200 - Error opening file "_s + path;
    QCOMPARE(h.platform.messages.messages,
             (QList<test::FakeMessageBoxes::Message>{
                 {reason.isEmpty() ? message : message + u'\n' + reason, MsgStyle::OkOnly, kTitle}}));
    // A refused Open leaves both the field and the path empty.
    QCOMPARE(h.field->Text(), QString());
    QCOMPARE(h.document.DocumentPath, QString());
    // QTemporaryDir cannot remove a name that is not UTF-8.
    QCOMPARE(::unlink(latin1Name.constData()), 0);
}

// Names the platform gives as bytes that are not UTF-8 (a Latin-1 name from an
// old archive) open and save under the same bytes.
void TestDocument::nonUtf8NameOpensAndSaves()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name with bytes that are not valid UTF-8, built directly in the platform's encoding.
    const QByteArray native = QFile::encodeName(dir.path()) + "/caf\xe9 \xff.html";
    QVERIFY(putNativeFile(native, "old\r\n"));
    // pathFromNative and nativePath must round-trip to the same bytes, or the save would land
    // under another name.
    const QString path = DocumentFile::pathFromNative(native);
    QCOMPARE(DocumentFile::nativePath(path), native);

    Harness h;
    QVERIFY(h.document.openFile(path));
    QCOMPARE(h.field->Text(), u"old"_s);
    h.type(u" new"_s);
    h.document.FileSave_Click();
    QVERIFY(h.platform.messages.messages.isEmpty());
    // After the save the folder holds only the original name: no second file under a converted
    // name and no leftovers.
    QCOMPARE(nativeEntries(dir.path()), QList<QByteArray>{native.mid(native.lastIndexOf('/') + 1)});
    const int fd = ::open(native.constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    // 64 bytes is more than the 9 expected.
    char buffer[64];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // The file is removed before its content is checked, so it goes even if that check fails.
    QCOMPARE(::unlink(native.constData()), 0); // QTemporaryDir cannot remove it
    QCOMPARE(QByteArray(buffer, int(got)), QByteArray("old new\r\n"));
}

// Only the superuser can write a file that grants nobody writing; Save asks
// first, as for a file another program changed, and keeps its mode.
void TestDocument::readOnlyFileAsksFirst_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("answer");
    QTest::newRow("robustness: 0444, No") << 0444 << int(MsgAnswer::No);
    QTest::newRow("robustness: 0444, Yes") << 0444 << int(MsgAnswer::Yes);
    QTest::newRow("robustness: 0000, No") << 0 << int(MsgAnswer::No);
    // Answer 0 means no prompt is expected.
    QTest::newRow("nominal: 0644 asks nothing") << 0644 << 0;
}

void TestDocument::readOnlyFileAsksFirst()
{
    QFETCH(int, mode);
    QFETCH(int, answer);
    // Without root the read-only rows could not be written at all, so only the 0644 row runs.
    if (::geteuid() != 0 && mode != 0644)
        QSKIP("only the superuser can write a read-only file");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(putFile(path, "old\r\n"));
    // The mode is set after writing, so the file exists with its content before it becomes
    // read-only.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);

    Harness h;
    QVERIFY(h.document.openFile(path));
    h.type(QStringLiteral("!"));
    // No answer is queued for 0644; a prompt there would find the queue empty.
    if (answer)
        h.platform.messages.answers = {answer};
    h.document.FileSave_Click();
    QList<test::FakeMessageBoxes::Message> asked;
    if (answer)
        asked.append({path + u" is read-only. Overwrite it?"_s, MsgStyle::YesNoWarningDefaultNo, kTitle});
    QCOMPARE(h.platform.messages.messages, asked);
    // For 0644 the answer is 0, which is not No, so that row expects the file written.
    const bool written = answer != MsgAnswer::No;
    QCOMPARE(contentOf(path), written ? QByteArray("old!\r\n") : QByteArray("old\r\n"));
    QCOMPARE(h.document.DocumentChanged, written ? 0 : -1);
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    // The save must keep the permission bits exactly as chmod set them, the special bits included.
    QCOMPARE(int(status.st_mode & 07777), mode);
}

void TestDocument::memoryLimit_data()
{
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<bool>("opens");

    QTest::newRow("nominal: 100,000 lines open under the limit") << qint64(100'000) << true;
    // The text area keeps 4 bytes a line: far more lines fit than a line
    // object each would allow.
    QTest::newRow("nominal: 20 million empty lines open under the limit") << qint64(20'000'000) << true;
    // Refused in time: under the 2 GiB limit the probe must end normally with Open's message.
    QTest::newRow("robustness: 150 million empty lines are refused in time, not aborted")
        << qint64(150'000'000) << false;
}

// Runs Open in a child process whose address space is limited, as a smaller
// machine would be: it must end with Open's message, not be killed.
void TestDocument::memoryLimit()
{
    QFETCH(qint64, lines);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One MiB of line breaks is written repeatedly, and the last write takes only what is left:
    // 100,000 lines is one write of 100000 bytes, and 150 million is 143 full chunks plus 53632
    // bytes.
    const QByteArray chunk(1 << 20, '\n');
    for (qint64 left = lines; left > 0; left -= chunk.size())
        QVERIFY(file.write(chunk.constData(), std::min<qint64>(left, chunk.size())) > 0);
    file.close();

    QElapsedTimer timer;
    timer.start();
    QProcess probe;
    // prlimit runs the probe with its address space capped at 2 << 30 = 2147483648 bytes;
    // QUILL_DOCUMENT_PROBE names the program it runs.
    probe.start(QStringLiteral("prlimit"),
                {QStringLiteral("--as=%1").arg(qint64(2) << 30), QStringLiteral(QUILL_DOCUMENT_PROBE), path});
    // Waits up to 60 s; a probe that hangs fails the test here.
    QVERIFY(probe.waitForFinished(60'000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    // Standard output and standard error together, printed when a check fails.
    const QString details = output + QString::fromUtf8(probe.readAllStandardError());
    // A normal exit rules out a probe ended by a signal.
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit, qPrintable(details));
    // 30 s is the time allowed for opening or refusing, half of the wait above.
    QVERIFY2(timer.elapsed() < 30'000, qPrintable(QString::number(timer.elapsed())));
    if (opens) {
        QCOMPARE(probe.exitCode(), 0);
        // An opened file shows no message, so the probe prints nothing.
        QCOMPARE(output, QString());
    } else {
        QCOMPARE(probe.exitCode(), 1);
        const QString message = u"Error #200 - Error opening file "_s + path
                              + u"\nThe file has too many lines for the memory available: "_s;
        // The message continues after the colon, so only its start is checked.
        QVERIFY2(output.startsWith(message), qPrintable(details));
    }
}

// Open holds three quarters of what is available for the text area's cost:
// 8 bytes a line (the line index) and 6 a character, counted on the text as
// read: a file of n line breaks is n + 1 lines of n characters.
void TestDocument::memoryEstimateAtItsLimit_data()
{
    QTest::addColumn<qint64>("breaks");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<bool>("opens");
    // breaks line breaks are read as breaks + 1 lines holding breaks characters.
    constexpr qint64 breaks = 300'002;
    // 300003 * 8 + 300002 * 6 = 2400024 + 1800012 = 4200036 bytes.
    constexpr qint64 needed = (breaks + 1) * 8 + breaks * 6;
    // needed must divide by 3, so that needed / 3 * 4 has no rounding and three quarters of it is
    // exactly needed.
    static_assert(needed % 3 == 0);
    // 4200036 / 3 * 4 = 5600048 available, three quarters of which is 4200036, just enough to
    // open.
    QTest::newRow("edge: exactly at the limit") << breaks << needed / 3 * 4 << true;
    // 5600044 available gives three quarters of 4200033, three bytes short.
    QTest::newRow("edge: just under it") << breaks << needed / 3 * 4 - 4 << false;
    // 300005 breaks need 300006 * 8 + 300005 * 6 = 4200078, more than the 4200036 that three
    // quarters of 5600048 allows.
    QTest::newRow("edge: one line more") << breaks + 3 << needed / 3 * 4 << false;
}

void TestDocument::memoryEstimateAtItsLimit()
{
    QFETCH(qint64, breaks);
    QFETCH(qint64, available);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    QVERIFY(putFile(path, QByteArray(breaks, '\n')));
    Harness h;
    // Overrides the available memory, so the estimate is tested without a real limit.
    memory::setAvailableBytesForTesting(available);
    const bool opened = h.document.openFile(path);
    // -1 ends the override; it is reset before any check, so a failing check does not leave it
    // set.
    memory::setAvailableBytesForTesting(-1);
    // On a mismatch, prints the first message or says there was none.
    QVERIFY2(opened == opens, qPrintable(h.platform.messages.messages.isEmpty()
                                             ? QStringLiteral("no message")
                                             : h.platform.messages.messages.first().prompt));
    QCOMPARE(h.platform.messages.messages.size(), opens ? 0 : 1);
}

void TestDocument::openReportsProgress_data()
{
    QTest::addColumn<qsizetype>("size"); // of the file; -1 for a folder
    QTest::addColumn<QStringList>("calls");
    // A small file is read in one piece, so one advance reports all 10 bytes.
    QTest::newRow("nominal: a small file, read at once")
        << qsizetype(10) << QStringList{u"begin"_s, u"advance 10/10"_s, u"end, 0 messages shown"_s};
    // 10 << 20 = 10485760 bytes read in pieces of 4194304: two full pieces, then the last 2097152
    // bytes.
    QTest::newRow("nominal: a large file, read in pieces")
        << qsizetype(10 << 20)
        << QStringList{u"begin"_s, u"advance 4194304/10485760"_s, u"advance 8388608/10485760"_s,
                       u"advance 10485760/10485760"_s, u"end, 0 messages shown"_s};
    // No advance, since the folder fails before any byte is read; begin and end still pair up.
    QTest::newRow("robustness: a folder is refused after the busy time")
        << qsizetype(-1) << QStringList{u"begin"_s, u"end, 0 messages shown"_s};
}

// Opening is long work: busy from the start, reporting the bytes read, and
// over before any message it gives.
void TestDocument::openReportsProgress()
{
    QFETCH(qsizetype, size);
    QFETCH(QStringList, calls);
    test::FakePlatform platform;
    QWidget window;
    auto *field = new TextField(&window);
    // The long-work fake is passed here so that its calls can be checked; Harness passes none.
    Document document{EditorContext{window, *field, platform.services, &platform.longWork}, [] {}};
    QTemporaryDir dir;
    QString path = dir.filePath(u"page.htm"_s);
    if (size < 0) {
        path = dir.filePath(u"folder.htm"_s);
        QVERIFY(QDir().mkdir(path));
    } else {
        QVERIFY(putFile(path, QByteArray(size, 'a')));
    }
    const bool opened = document.openFile(path);
    QCOMPARE(opened, size >= 0);
    // The folder's end also reports 0 messages, while messages holds one: the error is shown after
    // the busy time is over.
    QCOMPARE(platform.longWork.calls, calls);
    QCOMPARE(platform.messages.messages.size(), size < 0 ? 1 : 0);
    // active 0 means every begin was matched by an end.
    QCOMPARE(platform.longWork.active, 0);
}

// Saving is long work too: busy before the text is taken, the bytes written
// reported as each chunk is encoded and written, and the file whole at the
// end, a character of several bytes on each chunk's edge included.
void TestDocument::saveReportsProgress()
{
    test::FakePlatform platform;
    QWidget window;
    auto *field = new TextField(&window);
    Document document{EditorContext{window, *field, platform.services, &platform.longWork}, [] {}};
    QTemporaryDir dir;
    const QString path = dir.filePath(u"page.htm"_s);
    // 13 characters and 16 UTF-8 bytes, since the accented e takes 2 and the euro sign 3; repeated
    // 1000 times this gives a 16000-byte line.
    QString line = u"<p>caf\u00e9 \u20ac</p>"_s.repeated(1000);
    // With CR LF each line is 16002 bytes.
    QByteArray bytes = line.toUtf8() + "\r\n";
    // 5 << 20 = 5242880 divided by 16002 gives 327 lines, or 5232654 bytes; multi-byte characters
    // fall at many offsets, some on chunk edges.
    bytes = bytes.repeated(qsizetype(5 << 20) / bytes.size());
    QVERIFY(putFile(path, bytes));
    QVERIFY(document.openFile(path));
    // Drops the calls made by openFile, so that only the save's calls are checked.
    platform.longWork.calls.clear();

    field->setSelStart(0);
    field->setSelText(u"\u20ac"_s);
    // The euro sign typed at the start puts its 3 UTF-8 bytes in front: 5232657 bytes expected.
    bytes.prepend("\xe2\x82\xac");
    document.FileSave_Click();
    QCOMPARE(contentOf(path), bytes);
    const QStringList calls = platform.longWork.calls;
    // More than 4 calls means begin, end and at least three advances, so the save ran in several
    // chunks.
    QVERIFY(calls.size() > 4);
    QCOMPARE(calls.first(), u"begin"_s);
    QCOMPARE(calls.last(), u"end, 0 messages shown"_s);
    qint64 before = 0;
    // Each middle call must be an advance whose total is the file size and whose count only grows;
    // the last count must equal the size.
    for (const QString &call : calls.mid(1, calls.size() - 2)) {
        const QRegularExpressionMatch advance = QRegularExpression(u"^advance (\\d+)/(\\d+)$"_s).match(call);
        QVERIFY2(advance.hasMatch(), qPrintable(call));
        QCOMPARE(advance.captured(2).toLongLong(), bytes.size());
        QVERIFY2(advance.captured(1).toLongLong() > before, qPrintable(call));
        before = advance.captured(1).toLongLong();
    }
    QCOMPARE(before, bytes.size());
    QCOMPARE(platform.longWork.active, 0);
}

// QTEST_MAIN supplies main, which creates the application object and runs each private slot of
// TestDocument over its data rows.
QTEST_MAIN(TestDocument)
#include "tst_document.moc"
