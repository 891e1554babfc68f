/*
 * Tests the crash-recovery journal: when a journal file appears and disappears, how a later start
 * offers its text, and how recovered text saves back to disk. Each test works inside a scratch
 * state home and a temporary folder. It then either plants a journal stamped with a process that
 * has already ended, or runs the separate probe program and kills it once its journal is written.
 * Each Editor's journal pauses are driven by a fake clock that only the test moves. Message-box
 * answers are queued on the fake platform before the action that asks, and the recorded messages
 * are compared afterwards. Every check that a journal is gone looks at both the file and the state
 * home's entry list.
 */
#include "document/document.h"
#include "document/recoveryjournal.h"
#include "editor/commandline.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "recoverytesting.h"
#include "testhelpers.h"
#include "textfield/textfield.h"

#include "document/apptexts.h"
#include "outsidechange.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <unistd.h>

using namespace qf;

// Registers FileEncoding with Qt's metatype system, so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(qf::FileEncoding)

namespace {

// The title every recovery offer is expected to carry; it is compared in full with the recorded
// message.
const QString kTitle = QStringLiteral("ZORVEX Quillforge 1.3");
// The style value the recovery offer is expected to pass along with its prompt and title, compared
// exactly as given.
constexpr int kYesNo = 36;

// The expected prompt of the recovery offer. The tests pass full paths, so the prompt they expect
// names the whole path and not just the file name.
QString offerText(const QString &name)
{
    return QStringLiteral("Quillforge was not closed properly. Recover the unsaved text of %1?").arg(name);
}

// An unreadable or missing file gives an empty array, so a comparison with expected bytes then
// fails instead of stopping the run.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates any existing file. The result is true only when the open succeeded and every byte was
// written, so a QVERIFY around it stops a test whose setup failed.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Finds the menu action by object name and triggers it synchronously. A missing action fails the
// test function, but QVERIFY2 returns only from this helper, so the caller's later checks still
// run.
void trigger(EditorWindow &editor, const char *name)
{
    QAction *action = editor.menuBar()->findChild<QAction *>(QLatin1String(name));
    QVERIFY2(action, name);
    action->trigger();
}

// An editor whose journal runs on a clock the test moves.
struct Editor
{
    // Members are built in declaration order: the platform must exist before the window, which is
    // built from its services.
    test::FakePlatform platform;
    EditorWindow window{platform.services};
    // Raw pointer kept after the constructor hands ownership to the journal, so the test can still
    // move the clock while the window lives.
    test::FakeRecoveryClock *clock = new test::FakeRecoveryClock;

    Editor()
    {
        // From here on, journal time advances only when the test calls advanceTo.
        window.document().journal().setClock(std::unique_ptr<RecoveryClock>(clock));
        window.show();
    }
    // Types and lets the pause pass: the journal is on disk afterwards.
    void typeAndPause(const QString &text)
    {
        QTest::keyClicks(&window.field(), text);
        // Moving the clock by exactly PauseMsecs ends the typing pause, which starts a journal
        // write. waitForWrites blocks until that write is finished, so the file is on disk once
        // this returns.
        clock->advanceTo(clock->now + RecoveryJournal::PauseMsecs);
        window.document().journal().waitForWrites();
    }
    // The journal's file path. The first test reads it once and expects the same path to hold the
    // journal again after a later pause.
    QString journal() const { return window.document().journal().filePath(); }
};

// Builds a stamp for a process that has surely ended. It takes this process's stamp, swaps in the
// pid of a finished `true` child, and waits until that child exits. waitForStarted comes first so
// that processId is set when it is read. Journals planted with this stamp are treated as left by a
// crash, not by a running editor.
ProcessStamp endedProcess()
{
    QProcess child;
    child.start(QStringLiteral("true"));
    child.waitForStarted();
    ProcessStamp stamp = ProcessStamp::current();
    stamp.pid = child.processId();
    child.waitForFinished();
    return stamp;
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void journalGoesWhenTextIsSavedOrDropped_data();
    void journalGoesWhenTextIsSavedOrDropped();
    void startOffersBeforeTheNamedFile_data();
    void startOffersBeforeTheNamedFile();
    void recoveredTextSavesBackByteForByte_data();
    void recoveredTextSavesBackByteForByte();
    void recoveredTextAsksAboutOutsideChanges_data();
    void recoveredTextAsksAboutOutsideChanges();
    void damagedJournalIsAskedOnceAndOpensUnnamed_data();
    void damagedJournalIsAskedOnceAndOpensUnnamed();
    void failingJournalIsToldOnce();
    void backupOfAnInPlaceWriteIsOffered();
    void killedEditorIsRecoveredAtNextStart();
    void journalCostOnTenMegabytes();
};

void TestRecovery::initTestCase()
{
    // Runs once before any test function, so every window and state path below uses the same
    // application identity.
    CommandLine::setApplicationIdentity();
}

void TestRecovery::journalGoesWhenTextIsSavedOrDropped_data()
{
    QTest::addColumn<QString>("action");
    // Whether the journal file and its single state-home entry are expected to survive the action.
    QTest::addColumn<bool>("remains");

    QTest::newRow("nominal: Save") << "Save" << false;
    QTest::newRow("nominal: Save As") << "Save As" << false;
    QTest::newRow("nominal: New answered No") << "New+No" << false;
    QTest::newRow("nominal: Open answered No") << "Open+No" << false;
    QTest::newRow("nominal: Exit answered No") << "Exit+No" << false;
    QTest::newRow("nominal: Exit answered Yes") << "Exit+Yes" << false;
    QTest::newRow("nominal: the program ends") << "end" << false;
    // Cancel keeps the page and its unsaved text, so its journal must stay.
    QTest::newRow("edge: New answered Cancel keeps it") << "New+Cancel" << true;
    QTest::newRow("edge: Open whose dialog is cancelled keeps it") << "Open+No+cancel" << true;
    // A failed save leaves the text unsaved, so its journal is still needed.
    QTest::newRow("robustness: a failed Save keeps it") << "Save fails" << true;
}

void TestRecovery::journalGoesWhenTextIsSavedOrDropped()
{
    QFETCH(QString, action);
    QFETCH(bool, remains);

    // A fresh state home for this row; home.entries() lists the journals registered in it.
    test::StateHome home;
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    QVERIFY(writeFile(page, "<p>old</p>\r\n"));
    QVERIFY(writeFile(other, "<p>other</p>\r\n"));

    // On the heap so that the "end" row can destroy the editor in the middle of the test with
    // reset.
    auto editor = std::make_unique<Editor>();
    test::FakePlatform &platform = editor->platform;
    QVERIFY(editor->window.document().openFile(page));
    editor->typeAndPause(QStringLiteral("typed "));
    const QString journal = editor->journal();
    // One pause after typing gives exactly one journal file and one state-home entry.
    QVERIFY(QFileInfo::exists(journal));
    QCOMPARE(home.entries().size(), 1);

    if (action == QLatin1String("Save")) {
        trigger(editor->window, "filesave");
    } else if (action == QLatin1String("Save As")) {
        platform.commonDialog.fileAnswers.push_back(dir.filePath(QStringLiteral("copy.html")));
        trigger(editor->window, "filesaveas");
    } else if (action == QLatin1String("New+No") || action == QLatin1String("New+Cancel")) {
        // New asks about saving the typed text. No drops the text, so its journal goes. Cancel
        // keeps both the page and the journal.
        platform.messages.answers.push_back(action.endsWith(QLatin1String("No")) ? MsgAnswer::No : MsgAnswer::Cancel);
        trigger(editor->window, "filenew");
    } else if (action.startsWith(QLatin1String("Open+No"))) {
        platform.messages.answers.push_back(MsgAnswer::No);
        // No drops the changes, then the file dialog either picks the other page or, as nullopt,
        // is cancelled. After a cancelled dialog the typed text is still in the window, so its
        // journal stays.
        platform.commonDialog.fileAnswers.push_back(action.endsWith(QLatin1String("cancel"))
                                                        ? std::nullopt
                                                        : std::optional<QString>(other));
        trigger(editor->window, "fileopen");
    } else if (action.startsWith(QLatin1String("Exit"))) {
        // Exit asks about saving; Yes saves the page and No drops the text. In both cases the
        // window ends and no journal is left.
        platform.messages.answers.push_back(action.endsWith(QLatin1String("No")) ? MsgAnswer::No : MsgAnswer::Yes);
        trigger(editor->window, "fileexit");
        QVERIFY(editor->window.hasEnded());
    } else if (action == QLatin1String("end")) {
        // Destroying the editor is an ordinary end of the program, which must remove the journal
        // too.
        editor.reset();
    } else if (action == QLatin1String("Save fails")) {
        // Puts a folder where the page was, so the Save below cannot write the file and the text
        // stays unsaved.
        QVERIFY(QFile::remove(page));
        QVERIFY(QDir().mkdir(page));
        trigger(editor->window, "filesave");
    }
    // The file and the state-home entry must agree: both gone, or both still there.
    QCOMPARE(QFileInfo::exists(journal), remains);
    QCOMPARE(home.entries().size(), remains ? 1 : 0);
    // Skipped when the editor is destroyed or ended, or when the journal stayed. Otherwise the
    // next pause must write a journal again at the same path.
    if (editor && !editor->window.hasEnded() && !remains) {
        // Typing again starts a new journal.
        editor->typeAndPause(QStringLiteral("more"));
        QVERIFY(QFileInfo::exists(journal));
    }
}

void TestRecovery::startOffersBeforeTheNamedFile_data()
{
    QTest::addColumn<bool>("namedFile");
    // The queued answer to the recovery offer, as MsgAnswer values stored in an int column.
    QTest::addColumn<int>("answer");

    QTest::newRow("nominal: Yes, no file named") << false << MsgAnswer::Yes;
    QTest::newRow("nominal: No, no file named") << false << MsgAnswer::No;
    QTest::newRow("nominal: Yes wins over the named file") << true << MsgAnswer::Yes;
    QTest::newRow("nominal: No, then the named file opens") << true << MsgAnswer::No;
}

void TestRecovery::startOffersBeforeTheNamedFile()
{
    QFETCH(bool, namedFile);
    QFETCH(int, answer);

    test::StateHome home;
    QTemporaryDir dir;
    const QString named = dir.filePath(QStringLiteral("named.html"));
    QVERIFY(writeFile(named, "<p>named</p>\r\n"));
    const QString lost = dir.filePath(QStringLiteral("lost.html"));
    // Both the path and the name are lost.html; the text uses CR LF breaks and ends without one.
    const RecoveredText text{lost, lost, FileEncoding::Utf8, QStringLiteral("\r\n"),
                             QStringLiteral("<p>typed</p>\r\nmore")};
    // Stamped with an ended process, so this journal is offered at the start.
    const QString planted = test::StateHome::plantJournal(text, endedProcess());
    QVERIFY(!planted.isEmpty());
    // A journal of this very process is another window's, not a crash's.
    QVERIFY(!test::StateHome::plantJournal(text, ProcessStamp::current()).isEmpty());

    Editor editor;
    editor.platform.messages.answers.push_back(answer);
    QStringList arguments{QStringLiteral("quillforge")};
    if (namedFile)
        arguments.append(named);
    CommandLine::parse(arguments, dir.path()).showEditor(editor.window);
    // QTRY because the offer may come only once the event loop runs after showEditor returns.
    // Exactly one message: the second journal, stamped with this process, is never offered.
    QTRY_COMPARE(editor.platform.messages.messages.size(), 1);
    QCOMPARE(editor.platform.messages.messages.first(),
             (test::FakeMessageBoxes::Message{offerText(lost), kYesNo, kTitle}));
    // The offered journal file is gone once the question has been asked, whatever the answer.
    QVERIFY(!QFileInfo::exists(planted));

    Document &document = editor.window.document();
    if (answer == MsgAnswer::Yes) {
        QCOMPARE(editor.window.field().Text(), text.text);
        QCOMPARE(document.DocumentPath, lost);
        QCOMPARE(document.DocumentName, lost);
        // Recovered text counts as unsaved: DocumentChanged is -1 here, where an opened or saved
        // file shows 0.
        QCOMPARE(document.DocumentChanged, -1);
        QCOMPARE(editor.window.windowTitle(), QStringLiteral("Quillforge 1.3 - [%1]").arg(lost));
        // Taken back, it is journaled again at once.
        QVERIFY(QFileInfo::exists(editor.journal()));
    } else {
        QCOMPARE(document.DocumentPath, namedFile ? named : QString());
        // The named file's text is shown without its final CR LF. QTRY because it may load only
        // after the event loop runs.
        QTRY_COMPARE(editor.window.field().Text(), namedFile ? QStringLiteral("<p>named</p>") : QString());
        QCOMPARE(document.DocumentChanged, 0);
    }
    // After pending events have run, the count is still one: no second offer and no other question
    // followed.
    QCoreApplication::processEvents();
    QCOMPARE(editor.platform.messages.messages.size(), 1);
}

void TestRecovery::recoveredTextSavesBackByteForByte_data()
{
    QTest::addColumn<FileEncoding>("encoding");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<QString>("text");
    // The exact bytes Save must write for the recovered text in the journal's encoding and line
    // break.
    QTest::addColumn<QByteArray>("saved");

    // The final break, CR LF, is appended on save even though the text ends with "<p>".
    QTest::newRow("nominal: UTF-8 with CR LF")
        << FileEncoding::Utf8 << QStringLiteral("\r\n") << QStringLiteral("caf\u00e9\r\n<p>")
        << QByteArray("caf\xc3\xa9\r\n<p>\r\n");
    QTest::newRow("nominal: Windows-1252 stays Windows-1252")
        << FileEncoding::Windows1252 << QStringLiteral("\r\n") << QStringLiteral("caf\u00e9 \u20ac")
        << QByteArray("caf\xe9 \x80\r\n");
    // A single line whose break was LF gets a single LF appended, not CR LF.
    QTest::newRow("edge: one line that ended with LF")
        << FileEncoding::Utf8 << QStringLiteral("\n") << QStringLiteral("solo") << QByteArray("solo\n");
}

void TestRecovery::recoveredTextSavesBackByteForByte()
{
    QFETCH(FileEncoding, encoding);
    QFETCH(QString, lineBreak);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);

    test::StateHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(!test::StateHome::plantJournal({path, path, encoding, lineBreak, text}, endedProcess()).isEmpty());

    Editor editor;
    editor.platform.messages.answers.push_back(MsgAnswer::Yes);
    // The queued Yes takes the journal. Save then writes to the journal's path without a file
    // dialog, in its encoding and break.
    QVERIFY(editor.window.document().offerRecovery());
    trigger(editor.window, "filesave");
    QCOMPARE(fileBytes(path), saved);
    // A successful save marks the page clean and removes the journal from the state home.
    QCOMPARE(editor.window.document().DocumentChanged, 0);
    QCOMPARE(home.entries(), QStringList());
}

// The journal keeps the file's identity as last read or written: another
// program's change after the crash is asked about as an ordinary Save would,
// and the question names the full path.
void TestRecovery::recoveredTextAsksAboutOutsideChanges_data()
{
    QTest::addColumn<QString>("change");
    // The second question's answer, MsgAnswer::No or Yes as an int; 0 means no second question is
    // expected.
    QTest::addColumn<int>("answer"); // 0: not asked
    QTest::newRow("nominal: unchanged") << "unchanged" << 0;
    // Two rows for each outside change in test::kOutsideChanges, one answered No and one answered
    // Yes.
    for (const QString &change : test::kOutsideChanges) {
        QTest::addRow("nominal: %s, No", qPrintable(change)) << change << int(MsgAnswer::No);
        QTest::addRow("nominal: %s, Yes", qPrintable(change)) << change << int(MsgAnswer::Yes);
    }
}

void TestRecovery::recoveredTextAsksAboutOutsideChanges()
{
    QFETCH(QString, change);
    QFETCH(int, answer);

    test::StateHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    QVERIFY(writeFile(path, "<p>old</p>\r\n"));
    QVERIFY(writeFile(other, "nobody opened this\r\n"));
    QProcess probe;
    // The probe types "mine " into the page and prints "journaled" to standard output once its
    // journal is on disk.
    probe.start(QStringLiteral(QUILL_RECOVERY_PROBE), {QStringLiteral("type"), path, QStringLiteral("mine ")});
    QVERIFY(probe.waitForStarted());
    QByteArray output;
    // Reads output until the marker appears, or until a 30-second wait sees no more data.
    while (!output.contains("journaled") && probe.waitForReadyRead(30000))
        output += probe.readAllStandardOutput();
    // Once journaled, the probe is killed with SIGKILL, so it cannot remove its journal, and the
    // journal is left as a crash leaves it.
    QVERIFY2(output.contains("journaled"), output.constData());
    ::kill(pid_t(probe.processId()), SIGKILL);
    QVERIFY(probe.waitForFinished());

    // Another program, after the crash.
    const QByteArray theirs = test::changeOutside(change, path, other);
    QVERIFY(theirs != "<change failed>");

    Editor editor;
    // The first Yes takes the recovery offer. A second answer is queued only when the Save is
    // expected to ask about the outside change.
    editor.platform.messages.answers.push_back(MsgAnswer::Yes);
    if (answer)
        editor.platform.messages.answers.push_back(answer);
    QVERIFY(editor.window.document().offerRecovery());
    QCOMPARE(editor.platform.messages.messages.first().prompt, offerText(path));
    trigger(editor.window, "filesave");
    // Two messages when asked, else only the offer. The second prompt is the full path followed by
    // the changed-on-disk question.
    QCOMPARE(editor.platform.messages.messages.size(), answer ? 2 : 1);
    if (answer) {
        QCOMPARE(editor.platform.messages.messages.at(1).prompt, path + texts::ChangedOnDiskQuestion);
    }
    // Every queued answer was used: no question was asked more or fewer times than expected.
    QVERIFY(editor.platform.messages.answers.empty());
    // The other file is never touched by the save, whichever change was made.
    QCOMPARE(fileBytes(other), QByteArray("nobody opened this\r\n"));
    // No leaves the other program's content in place and keeps the recovered text unsaved.
    if (answer == MsgAnswer::No) {
        QCOMPARE(test::contentOf(path), theirs);
        QCOMPARE(editor.window.document().DocumentChanged, -1);
    } else {
        // Yes, or no question at all, writes the probe's typed text in front of the old content
        // and marks the page clean.
        QCOMPARE(fileBytes(path), QByteArray("mine <p>old</p>\r\n"));
        QCOMPARE(editor.window.document().DocumentChanged, 0);
    }
}

// A damaged journal is asked about once: Yes opens what can be read as a new
// page without the path (or says nothing could be read), and whatever the
// answer, the next start asks nothing.
void TestRecovery::damagedJournalIsAskedOnceAndOpensUnnamed_data()
{
    QTest::addColumn<int>("cut"); // bytes cut off the end
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("readable"); // "-": nothing readable
    // The checksum's 32 bytes and 6 characters of the text cut off.
    QTest::newRow("robustness: cut in the text, Yes") << 44 << int(MsgAnswer::Yes) << QStringLiteral("<p>typ");
    QTest::newRow("robustness: cut in the text, No") << 44 << int(MsgAnswer::No) << QString();
    // Cutting 9999 bytes reaches the 24-byte floor below, so only part of the header is left and
    // nothing is readable.
    QTest::newRow("robustness: cut in the header, Yes") << 9999 << int(MsgAnswer::Yes) << QStringLiteral("-");
}

void TestRecovery::damagedJournalIsAskedOnceAndOpensUnnamed()
{
    QFETCH(int, cut);
    QFETCH(int, answer);
    QFETCH(QString, readable);

    test::StateHome home;
    QTemporaryDir dir;
    const QString lost = dir.filePath(QStringLiteral("lost.html"));
    const RecoveredText text{lost, lost, FileEncoding::Utf8, QStringLiteral("\r\n"), QStringLiteral("<p>typed</p>")};
    const QString planted = test::StateHome::plantJournal(text, endedProcess());
    QVERIFY(!planted.isEmpty());
    QByteArray bytes = fileBytes(planted);
    // Never below 24 bytes. For example, a 200-byte journal cut by 9999 gives max(24, -9799), so
    // 24 bytes are kept.
    bytes.truncate(std::max(qsizetype(24), bytes.size() - cut));
    QVERIFY(writeFile(planted, bytes));

    {
        Editor editor;
        editor.platform.messages.answers.push_back(answer);
        const bool taken = editor.window.document().offerRecovery();
        // The offer is taken only when the answer is Yes and some text could be read.
        QCOMPARE(taken, answer == MsgAnswer::Yes && readable != QLatin1String("-"));
        const auto &messages = editor.platform.messages.messages;
        QVERIFY(!messages.isEmpty());
        // The first prompt ends with the damaged-journal wording, whatever precedes it.
        QVERIFY2(messages.first().prompt.endsWith(texts::RecoverDamaged), qPrintable(messages.first().prompt));
        Document &document = editor.window.document();
        if (taken) {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(editor.window.field().Text(), readable);
            // Readable text opens as a new unnamed, unsaved page rather than under the lost path.
            QCOMPARE(document.DocumentPath, QString());
            QCOMPARE(document.DocumentName, texts::NewDocumentName);
            QCOMPARE(document.DocumentChanged, -1);
            editor.window.document().endRecovery();
        } else if (answer == MsgAnswer::Yes) {
            // Yes with nothing readable gives a second message saying so, and nothing is taken.
            QCOMPARE(messages.size(), 2);
            QCOMPARE(messages.at(1).prompt, texts::RecoverNothingReadable);
        }
    }
    // Whatever the answer, the damaged journal is gone from the state home, so the next start
    // offers nothing and asks nothing.
    QCOMPARE(home.entries(), QStringList());
    Editor next;
    QVERIFY(!next.window.document().offerRecovery());
    QVERIFY(next.platform.messages.messages.isEmpty());
}

// The recovery folder cannot be written: the window says so once, not at
// every write, and again only after writes worked for a while.
void TestRecovery::failingJournalIsToldOnce()
{
    test::StateHome home;
    // The folder's place is taken by a file: every journal write fails.
    QVERIFY(QDir().mkpath(QFileInfo(recovery::folder()).path()));
    QVERIFY(writeFile(recovery::folder(), "not a folder"));

    Editor editor;
    editor.typeAndPause(QStringLiteral("a"));
    // The warning may arrive only once the event loop has run after the failed write.
    QTRY_COMPARE(editor.platform.messages.messages.size(), 1);
    const QString told = editor.platform.messages.messages.first().prompt;
    QVERIFY2(told.startsWith(QStringLiteral("Unsaved changes are not being kept safe")), qPrintable(told));
    // A second failure in the same failing stretch adds no message.
    editor.typeAndPause(QStringLiteral("b"));
    QCoreApplication::processEvents();
    QCOMPARE(editor.platform.messages.messages.size(), 1);

    // Freeing the folder's place lets the next write work, and the journal appears.
    QVERIFY(QFile::remove(recovery::folder()));
    editor.typeAndPause(QStringLiteral("c"));
    QTRY_VERIFY(QFileInfo::exists(editor.journal()));
    // After that successful write, the folder's place is blocked again.
    QVERIFY(QFile::remove(editor.journal()));
    QVERIFY(QDir().rmdir(recovery::folder()));
    QVERIFY(writeFile(recovery::folder(), "not a folder"));
    editor.typeAndPause(QStringLiteral("d"));
    // Because a write worked in between, the new failure is told a second time.
    QTRY_COMPARE(editor.platform.messages.messages.size(), 2);
    // Discards the journal and removes the blocking file, leaving nothing behind in the state
    // home.
    editor.window.document().journal().discard();
    QVERIFY(QFile::remove(recovery::folder()));
}

// A save killed in the middle of an in-place write: the next start offers the
// old content under the file's name, and Save puts it back under both names.
void TestRecovery::backupOfAnInPlaceWriteIsOffered()
{
    test::StateHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QString link = dir.filePath(QStringLiteral("link.html"));
    // 2 << 20 is 2,097,152 bytes of 'o' plus CR LF, so the page is 2,097,154 bytes.
    const QByteArray old = QByteArray(qsizetype(2) << 20, 'o') + "\r\n";
    QVERIFY(writeFile(path, old));
    // A hard link gives the same file a second name. The Save below must keep both names reading
    // the restored bytes.
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);

    QProcess probe;
    // The probe gets the mode, the path, the page's byte count and a further argument, and is
    // expected to crash partway through writing the file in place.
    probe.start(QStringLiteral(QUILL_RECOVERY_PROBE),
                {QStringLiteral("inplace"), path, QString::number(old.size()), QStringLiteral("4")});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    // The crash left the file changed, so only the backup holds the old content.
    QVERIFY(fileBytes(path) != old);

    Editor editor;
    editor.platform.messages.answers.push_back(MsgAnswer::Yes);
    // No file is named; the start still finds the backup and offers it under the page's path.
    CommandLine::parse({QStringLiteral("quillforge")}, dir.path()).showEditor(editor.window);
    QTRY_COMPARE(editor.platform.messages.messages.size(), 1);
    QCOMPARE(editor.platform.messages.messages.first().prompt, offerText(path));
    QCOMPARE(editor.window.document().DocumentPath, path);
    QCOMPARE(editor.window.document().DocumentChanged, -1);
    // The text is two shorter than the bytes: the final CR LF is not part of the text, as with any
    // opened file.
    QCOMPARE(editor.window.field().Text().size(), old.size() - 2);

    trigger(editor.window, "filesave");
    // Both names now hold the old bytes again, and no journal is left.
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(fileBytes(link), old);
    QCOMPARE(home.entries(), QStringList());
    // Hidden files are listed too: no backup or temporary file remains beside the two names.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("link.html"), QStringLiteral("page.html")}));
}

// The editor as the program starts it, with a file, typed into, killed once
// its journal is written: the next start offers the text, and Yes brings it
// back with the file's path.
void TestRecovery::killedEditorIsRecoveredAtNextStart()
{
    test::StateHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, "<p>saved</p>\r\n"));

    QProcess probe;
    // The probe's error output goes to the test log, while standard output is read for the marker.
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(QUILL_RECOVERY_PROBE), {QStringLiteral("type"), path, QStringLiteral("typed ")});
    QVERIFY(probe.waitForStarted());
    QByteArray output;
    while (!output.contains("journaled") && probe.waitForReadyRead(30000))
        output += probe.readAllStandardOutput();
    QVERIFY2(output.contains("journaled"), output.constData());

    // Alive: its journal is nobody else's to offer.
    {
        Editor other;
        QVERIFY(!other.window.document().offerRecovery());
        QVERIFY(other.platform.messages.messages.isEmpty());
    }
    ::kill(pid_t(probe.processId()), SIGKILL);
    QVERIFY(probe.waitForFinished());
    // The killed probe never saved, so the page on disk is unchanged.
    QCOMPARE(fileBytes(path), QByteArray("<p>saved</p>\r\n"));

    Editor next;
    next.platform.messages.answers.push_back(MsgAnswer::Yes);
    // The page is named on the command line; the offer comes first, and Yes shows the journaled
    // text instead of the file's.
    CommandLine::parse({QStringLiteral("quillforge"), path}, dir.path()).showEditor(next.window);
    QTRY_COMPARE(next.platform.messages.messages.size(), 1);
    QCOMPARE(next.platform.messages.messages.first(),
             (test::FakeMessageBoxes::Message{offerText(path), kYesNo, kTitle}));
    // The typed text sits in front of the saved text, which is shown without its final CR LF.
    QCOMPARE(next.window.field().Text(), QStringLiteral("typed <p>saved</p>"));
    QCOMPARE(next.window.document().DocumentPath, path);
    QCOMPARE(next.window.document().DocumentChanged, -1);

    trigger(next.window, "filesave");
    // Saving writes the recovered text with the final CR LF and removes the journal.
    QCOMPARE(fileBytes(path), QByteArray("typed <p>saved</p>\r\n"));
    QCOMPARE(home.entries(), QStringList());
}

// What typing into a 10 MB page pays for its journal, for the closing note:
// the write on the typing thread (taking the text after an edit at the
// start, which moves the text once), a keystroke while the worker still
// encodes, and a keystroke with nothing going on.
void TestRecovery::journalCostOnTenMegabytes()
{
    test::StateHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.html"));
    // Each line is 80 bytes; 10,000,000 / 80 gives 125,000 lines, exactly 10,000,000 bytes.
    QByteArray line(78, 'x');
    line += "\r\n";
    QVERIFY(writeFile(path, line.repeated(10 * 1000 * 1000 / line.size())));

    Editor editor;
    QVERIFY(editor.window.document().openFile(path));
    TextField &field = editor.window.field();
    RecoveryJournal &journal = editor.window.document().journal();
    QElapsedTimer timer;
    QList<qint64> write, busyKey, idleKey, total;
    // Five rounds, so that after sorting, index 2 of each list is its median.
    for (int round = 0; round < 5; ++round) {
        // Typing at the very start means the journal must take the text after an edit that moved
        // all of it.
        field.setSelStart(0);
        QTest::keyClick(&field, Qt::Key_A);
        // Made before the clock moves, so it catches only this round's write.
        QSignalSpy written(&journal, &RecoveryJournal::written);
        timer.start();
        // Timed: advancing past the pause runs the journal's share of the write on this thread.
        editor.clock->advanceTo(editor.clock->now + RecoveryJournal::PauseMsecs);
        write.append(timer.nsecsElapsed());
        timer.start();
        // A keystroke timed while the worker may still be encoding this round's journal.
        QTest::keyClick(&field, Qt::Key_B);
        busyKey.append(timer.nsecsElapsed());
        // Waits for the worker to finish before its total cost is read and the idle keystroke is
        // timed.
        QTRY_COMPARE(written.size(), 1);
        total.append(journal.lastCost().totalNsecs);
        timer.start();
        QTest::keyClick(&field, Qt::Key_C);
        idleKey.append(timer.nsecsElapsed());
    }
    // Sorts each list in place; at(2) below then reads each list's median.
    for (QList<qint64> *figures : {&write, &busyKey, &idleKey, &total})
        std::sort(figures->begin(), figures->end());
    // Reports nanoseconds as milliseconds. Only the journal's survival below is checked; no timing
    // can fail the test.
    qInfo("10 MB page, median of 5: journal write %.2f ms on the typing thread, %.1f ms in all; "
          "keystroke during the write %.2f ms, keystroke otherwise %.2f ms",
          write.at(2) / 1e6, total.at(2) / 1e6, busyKey.at(2) / 1e6, idleKey.at(2) / 1e6);
    // After five rounds the journal still has the editor's path and is on disk.
    QCOMPARE(journal.filePath(), editor.journal());
    QVERIFY(QFileInfo::exists(editor.journal()));
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
