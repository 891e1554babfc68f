/*
 * Exercises the crash-recovery journal and the offers built from it, all inside a test::StateHome
 * that each test creates first. RecoveryJournal pulls its text through a callback and writes on a
 * test::FakeRecoveryClock, so the timing, round-trip, mode and discard tests drive it by hand and
 * read back with recovery::Offer::load. The offer tests plant journals stamped with chosen process
 * identities, or write damaged, earlier-format or badly owned files by hand, then check what
 * recovery::findOffers reports. The save tests run the QUILL_RECOVERY_PROBE program, let it crash
 * at a chosen chunk, and check that the next findOffers either cleans up or offers the old
 * content.
 */
#include "document/documentfile.h"
#include "document/recoveryjournal.h"
#include "recoverytesting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <QDataStream>
#include <QDirIterator>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qf;

// Registers FileEncoding so it can be a QTest data column and travel through QFETCH.
Q_DECLARE_METATYPE(qf::FileEncoding)

namespace {

// What a test script does to the journal: a change, or the clock moved to a time.
struct Step
{
    // Only Advance uses time; a Change happens at whatever time the clock last moved to, so its
    // time field only documents the script.
    enum Kind { Change, Advance } kind;
    // Milliseconds on the fake clock, matching the write times listed in timing_data.
    qint64 time;
};

// Builds a script of steady typing: at each multiple of step up to until, moves the clock there,
// then makes a change. For example, step 500 and until 65000 give 131 Advance and Change pairs,
// ending with a change at 65000.
QList<Step> typingEvery(qint64 step, qint64 until)
{
    QList<Step> steps;
    for (qint64 t = 0; t <= until; t += step)
        steps += {{Step::Advance, t}, {Step::Change, t}};
    return steps;
}

// The reference document: the same path and name, UTF-8, CR LF breaks and a short text, reused by
// the offer and damage tests.
RecoveredText sample()
{
    return {QStringLiteral("/srv/www/page.html"), QStringLiteral("/srv/www/page.html"), FileEncoding::Utf8,
            QStringLiteral("\r\n"), QStringLiteral("<p>typed</p>")};
}

// Returns the permission bits, including setuid, setgid and sticky, or 0 when stat fails; 0
// matches none of the modes the tests expect.
mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Returns an empty array if the file can't be opened, so a missing file compares equal to empty
// content.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Succeeds only if the file opened and every byte was written in one call.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds a stamp that names a process that has ended: boot and start time are this process's, but
// the pid is that of a child that has been waited for.
ProcessStamp endedProcess()
{
    QProcess child;
    child.start(QStringLiteral("true"));
    child.waitForStarted();
    // The stamp is taken while the child runs; only its pid is swapped in.
    ProcessStamp stamp = ProcessStamp::current();
    stamp.pid = child.processId();
    child.waitForFinished();
    return stamp;
}

// Gives a tree to the user, as if the user had made it.
void ownTree(const QString &path)
{
    ::lchown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid());
    // Uses lchown on the top and on every entry, hidden ones included, so symbolic links are
    // re-owned themselves and their targets are left alone.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ::lchown(QFile::encodeName(it.next()).constData(), ::geteuid(), ::getegid());
}

// Reads one journal file by building an Offer with only its record path set and loading it; it
// returns nullopt when load fails.
std::optional<RecoveredText> readJournal(const QString &path)
{
    recovery::Offer offer;
    offer.recordPath = path;
    return offer.load();
}

} // namespace

// Registers the script list so timing_data can hold it in a column.
Q_DECLARE_METATYPE(QList<Step>)

class TestRecoveryJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timing_data();
    void timing();
    void roundTrip_data();
    void roundTrip();
    void privateModes_data();
    void privateModes();
    void discardAndEndRemoveIt();
    void offers_data();
    void offers();
    void damagedJournalsAreNeverSound_data();
    void damagedJournalsAreNeverSound();
    void identityAndMarkRoundTrip();
    void earlierFormatIsOfferedUnverified();
    void untrustedJournalsAreNotOffered_data();
    void untrustedJournalsAreNotOffered();
    void killedSaveLeavesNothingAtNextStart_data();
    void killedSaveLeavesNothingAtNextStart();
    void liveProcessIsNotOfferedUntilKilled();
    void inPlaceWriteKilled_data();
    void inPlaceWriteKilled();
    void inPlaceWriteKeepsNoCopyWhenDone_data();
    void inPlaceWriteKeepsNoCopyWhenDone();
    void costOnTenMegabytes();
};

// Each row gives a script, whether the callback reports unsaved text, and the clock times at which
// the callback must be called.
void TestRecoveryJournal::timing_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<QList<qint64>>("writes"); // the clock's time at each write

    using S = Step;
    // Change at 0 and no more typing: the write is due at 2000, and advancing to 5000 runs it
    // once, with the clock at 2000.
    QTest::newRow("nominal: written 2 s after typing pauses")
        << QList<Step>{{S::Change, 0}, {S::Advance, 1999}, {S::Advance, 5000}} << true << QList<qint64>{2000};
    // The second change at 1500 restarts the 2 s pause, so 3499 is still too early and the write
    // comes at 3500.
    QTest::newRow("nominal: each keystroke moves the pause on")
        << QList<Step>{{S::Change, 0}, {S::Advance, 1500}, {S::Change, 1500}, {S::Advance, 3499},
                       {S::Advance, 3500}}
        << true << QList<qint64>{3500};
    // Changes every 500 ms never leave a 2 s pause; writes come at 30000 and 60000 from the
    // burst's start, then 2 s after the last change at 65000, at 67000.
    QTest::newRow("nominal: typing that goes on is written every 30 s")
        << typingEvery(500, 65000) + QList<Step>{{S::Advance, 70000}} << true
        << QList<qint64>{30000, 60000, 67000};
    // The first burst is written at 2000; the change at 40000 starts a new burst and is written 2
    // s later at 42000, not at 30000 from the first.
    QTest::newRow("edge: a later burst starts its own 30 s")
        << QList<Step>{{S::Change, 0}, {S::Advance, 40000}, {S::Change, 40000}, {S::Advance, 42000}} << true
        << QList<qint64>{2000, 42000};
    // The callback returns nullopt, so there is nothing to write and no file or folder may appear.
    QTest::newRow("robustness: nothing written without unsaved changes")
        << QList<Step>{{S::Change, 0}, {S::Advance, 40000}} << false << QList<qint64>{};
}

void TestRecoveryJournal::timing()
{
    QFETCH(QList<Step>, steps);
    QFETCH(bool, unsaved);
    QFETCH(QList<qint64>, writes);

    test::StateHome home;
    QVERIFY(home.isValid());
    // A raw pointer is kept so the test can move the clock after the journal takes ownership of
    // it.
    auto *clock = new test::FakeRecoveryClock;
    QList<qint64> seen;
    // Records the clock time at every call, then returns a text that ends in that time, so the
    // file on disk shows which call wrote it last.
    RecoveryJournal journal([&]() -> std::optional<RecoveredText> {
        seen.append(clock->now);
        if (!unsaved)
            return std::nullopt;
        RecoveredText text = sample();
        text.text += QString::number(clock->now);
        return text;
    });
    // Ownership passes to the journal; clock stays valid as long as journal does.
    journal.setClock(std::unique_ptr<RecoveryClock>(clock));

    for (const Step &step : steps) {
        if (step.kind == Step::Change)
            journal.noteChange();
        else
            clock->advanceTo(step.time);
    }
    // Waits for writes still running, so the file and the folder are final before they are
    // checked.
    journal.waitForWrites();
    // With nothing unsaved the callback is still called, so its call times are compared only when
    // it returns text.
    if (unsaved)
        QCOMPARE(seen, writes);
    if (writes.isEmpty()) {
        QVERIFY(!QFileInfo::exists(journal.filePath()));
        // Nothing written, not even the folder.
        QVERIFY(!QFileInfo::exists(recovery::folder()));
        return;
    }
    // The text ends in the time of the last write, e.g. sample text plus "67000" for the
    // steady-typing row.
    const std::optional<RecoveredText> last = readJournal(journal.filePath());
    QVERIFY(last);
    QCOMPARE(last->text, sample().text + QString::number(writes.last()));
    // The state home holds exactly one entry, the journal file itself.
    QCOMPARE(home.entries(), QStringList{QFileInfo(journal.filePath()).fileName()});
}

void TestRecoveryJournal::roundTrip_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<FileEncoding>("encoding");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<QString>("text");

    QTest::newRow("nominal: page with CR LF")
        << QStringLiteral("/srv/www/index.html") << QStringLiteral("/srv/www/index.html") << FileEncoding::Utf8
        << QStringLiteral("\r\n") << QStringLiteral("<html>\r\n<body>\r\n</body>\r\n</html>");
    QTest::newRow("nominal: never saved")
        << QString() << QStringLiteral("New Web_Page") << FileEncoding::Utf8 << QStringLiteral("\r\n")
        << QStringLiteral("draft");
    // 13 UTF-16 units: eleven single-unit characters plus the surrogate pair of the last one; the
    // NUL would end a literal read without this count.
    QTest::newRow("edge: NUL, U+2028, lone CR and LF, non-BMP")
        << QStringLiteral("/tmp/a.txt") << QStringLiteral("/tmp/a.txt") << FileEncoding::Utf8 << QStringLiteral("\n")
        << QString::fromUtf16(u"a\0b\u2028c\rd\ne\u2029f\U0001F600", 13);
    // U+0081 is a C1 control character.
    QTest::newRow("edge: Windows-1252 with C1 controls")
        << QStringLiteral("/tmp/legacy.bat") << QStringLiteral("/tmp/legacy.bat") << FileEncoding::Windows1252
        << QStringLiteral("\r\n") << QString::fromUtf16(u"caf\u00e9 \u20ac \u0081");
    // The line break inside the path checks that paths are stored by length, not ended by a line
    // break.
    QTest::newRow("edge: path with a line break and non-UTF-8-looking name")
        << QStringLiteral("/tmp/two\nlines \u00e9.html") << QStringLiteral("/tmp/two\nlines \u00e9.html")
        << FileEncoding::Utf8 << QStringLiteral("\r\n") << QStringLiteral("x");
    // A null QString, to check that empty text survives the round trip.
    QTest::newRow("edge: empty text") << QStringLiteral("/tmp/e.html") << QStringLiteral("/tmp/e.html")
                                      << FileEncoding::Utf8 << QStringLiteral("\r\n") << QString();
}

void TestRecoveryJournal::roundTrip()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(FileEncoding, encoding);
    QFETCH(QString, lineBreak);
    QFETCH(QString, text);

    test::StateHome home;
    const RecoveredText written{path, name, encoding, lineBreak, text};
    // The callback returns the same text each time, so the read-back must equal it field by field.
    RecoveryJournal journal([&] { return std::optional<RecoveredText>(written); });
    journal.setClock(std::make_unique<test::FakeRecoveryClock>());
    // Writes at once without using the clock.
    journal.writeNow();
    const std::optional<RecoveredText> read = readJournal(journal.filePath());
    QVERIFY(read);
    QCOMPARE(*read, written);
}

void TestRecoveryJournal::privateModes_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<int>("folderMode");

    // Mode 0 is unused when the folder is not created beforehand.
    QTest::newRow("nominal: nothing there yet, parents made too") << false << 0;
    QTest::newRow("edge: an open folder is made private") << true << 0755;
}

void TestRecoveryJournal::privateModes()
{
    QFETCH(bool, folderExists);
    QFETCH(int, folderMode);

    test::StateHome home;
    if (folderExists) {
        QVERIFY(QDir().mkpath(recovery::folder()));
        // A folder that others can read and enter must come out 0700 after the write.
        QVERIFY(::chmod(QFile::encodeName(recovery::folder()).constData(), mode_t(folderMode)) == 0);
    }
    // The modes must not depend on the umask the editor was started with.
    const mode_t oldMask = ::umask(0);
    // The umask is 0 while the journal is created, so nothing masks bits off: modes of 0700 and
    // 0600 can only come from modes the journal sets itself.
    RecoveryJournal journal([] { return std::optional<RecoveredText>(sample()); });
    journal.setClock(std::make_unique<test::FakeRecoveryClock>());
    journal.writeNow();
    ::umask(oldMask);

    QCOMPARE(modeOf(recovery::folder()), mode_t(0700));
    QCOMPARE(modeOf(journal.filePath()), mode_t(0600));
    // When the folder is created by the write, its parent is checked too, since the parents are
    // made by the write as well.
    if (!folderExists)
        QCOMPARE(modeOf(QFileInfo(recovery::folder()).path()), mode_t(0700));
    // The recovery folder lies under the state home, at state/quillforge below its base.
    QCOMPARE(recovery::folder(), home.base() + QStringLiteral("/state/quillforge"));
}

void TestRecoveryJournal::discardAndEndRemoveIt()
{
    test::StateHome home;
    QString path;
    {
        RecoveryJournal journal([] { return std::optional<RecoveredText>(sample()); });
        auto *clock = new test::FakeRecoveryClock;
        journal.setClock(std::unique_ptr<RecoveryClock>(clock));
        journal.writeNow();
        path = journal.filePath();
        QVERIFY(QFileInfo::exists(path));
        // Discarding removes the file right away.
        journal.discard();
        QVERIFY(!QFileInfo::exists(path));

        // A pending write is dropped with it.
        journal.noteChange();
        // The change noted just before is dropped as well: a full minute later no write has come.
        journal.discard();
        clock->advanceTo(60000);
        journal.waitForWrites();
        QVERIFY(!QFileInfo::exists(path));

        // The journal still works after a discard, and writes again.
        journal.writeNow();
        QVERIFY(QFileInfo::exists(path));
    }
    // The journal's destructor removes the file at the end of the block, leaving the state home
    // empty.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(home.entries(), QStringList());
}

void TestRecoveryJournal::offers_data()
{
    QTest::addColumn<QString>("writer"); // which process the planted journal claims
    QTest::addColumn<bool>("offered");

    QTest::newRow("nominal: a process that has ended") << "ended" << true;
    QTest::newRow("nominal: this process") << "self" << false;
    QTest::newRow("edge: id reused by a later process") << "reused" << true;
    QTest::newRow("edge: same id and start in an earlier boot") << "earlier boot" << true;
}

void TestRecoveryJournal::offers()
{
    QFETCH(QString, writer);
    QFETCH(bool, offered);

    test::StateHome home;
    // Starts from this process's own stamp; each row changes one part of it.
    ProcessStamp stamp = ProcessStamp::current();
    QVERIFY(stamp.pid > 0 && stamp.startTime > 0 && !stamp.boot.isEmpty());
    if (writer == QLatin1String("ended")) {
        QProcess child;
        child.start(QStringLiteral("true"));
        QVERIFY(child.waitForStarted());
        stamp.pid = child.processId();
        QVERIFY(child.waitForFinished());
    } else if (writer == QLatin1String("reused")) {
        // Same pid and boot, but a start time one step off, as for a different process that now
        // has the same id.
        stamp.startTime -= 1;
    } else if (writer == QLatin1String("earlier boot")) {
        // Replaces the boot value with a fixed one, so the stamp claims another boot.
        stamp.boot = "00000000-0000-0000-0000-000000000000";
    }
    // Returns the journal's path, or empty if planting failed.
    const QString planted = test::StateHome::plantJournal(sample(), stamp);
    QVERIFY(!planted.isEmpty());

    // Only a journal whose writer is not this running process is offered; the "self" row must give
    // none.
    const QList<recovery::Offer> offers = recovery::findOffers();
    QCOMPARE(offers.size(), offered ? 1 : 0);
    if (offered) {
        QCOMPARE(offers.first().name, sample().name);
        QCOMPARE(offers.first().kind, recovery::Offer::Kind::Journal);
        QCOMPARE(offers.first().load(), std::optional<RecoveredText>(sample()));
        // remove() deletes the journal, so only an offered journal is gone afterwards.
        offers.first().remove();
    }
    // A journal that isn't offered, one that belongs to this running process, must stay in place.
    QCOMPARE(QFileInfo::exists(planted), !offered);
}

// One flipped bit, a cut or a value the format does not allow: the journal is
// offered as damaged, once, and gives back only what can be read, as a new
// document: never as the text it claims to be, under the path it names.
void TestRecoveryJournal::damagedJournalsAreNeverSound_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("readable"); // what load() gives back
    QTest::newRow("robustness: a bit of the text flipped") << "flip text" << QStringLiteral("900 dollars");
    QTest::newRow("robustness: a bit of the path flipped") << "flip path" << QStringLiteral("100 dollars");
    QTest::newRow("robustness: a bit of the checksum flipped") << "flip checksum" << QStringLiteral("100 dollars");
    QTest::newRow("robustness: the checksum cut off") << "cut 32" << QStringLiteral("100 dollars");
    QTest::newRow("robustness: cut in the text") << "cut 40" << QStringLiteral("100 dol");
    QTest::newRow("robustness: cut after the magic") << "magic only" << QString();
    QTest::newRow("robustness: empty file") << "empty" << QString();
    QTest::newRow("robustness: encoding out of range, sealed") << "encoding 99" << QStringLiteral("100 dollars");
    QTest::newRow("robustness: bytes after the text, sealed") << "trailing" << QStringLiteral("100 dollars");
}

void TestRecoveryJournal::damagedJournalsAreNeverSound()
{
    QFETCH(QString, damage);
    QFETCH(QString, readable);

    test::StateHome home;
    RecoveredText text = sample();
    text.text = QStringLiteral("100 dollars");
    text.encoding = FileEncoding::Utf16LE;
    // Encodes with the writer stamp of a process that has ended, then replaces the last 32 bytes
    // with a SHA-256 of the rest, so bytes is a sealed journal whose body each row can change.
    QByteArray body = RecoveryJournal::encode(text, endedProcess());
    body.chop(32);
    QByteArray bytes = body + QCryptographicHash::hash(body, QCryptographicHash::Sha256);
    // Finds the text and the path by the native UTF-16 bytes of their first three characters, 6
    // bytes each.
    const qsizetype textAt = bytes.indexOf(QByteArray(reinterpret_cast<const char *>(u"100"), 6));
    const qsizetype pathAt = bytes.indexOf(QByteArray(reinterpret_cast<const char *>(u"srv"), 6));
    QVERIFY(textAt > 0 && pathAt > 0);
    // Seals changed bytes again, so a row damages a value without breaking the checksum.
    const auto reseal = [](QByteArray changed) {
        return changed + QCryptographicHash::hash(changed, QCryptographicHash::Sha256);
    };
    // XOR with '1' ^ '9' turns the text's first '1' into '9', so "100 dollars" reads as "900
    // dollars".
    if (damage == QLatin1String("flip text"))
        bytes[textAt] = char(bytes[textAt] ^ ('1' ^ '9'));
    else if (damage == QLatin1String("flip path"))
        bytes[pathAt] = char(bytes[pathAt] ^ 1);
    else if (damage == QLatin1String("flip checksum"))
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x10);
    else if (damage == QLatin1String("cut 32"))
        bytes.chop(32);
    else if (damage == QLatin1String("cut 40"))
        bytes.chop(40);
    else if (damage == QLatin1String("magic only"))
        bytes.truncate(20);
    else if (damage == QLatin1String("empty"))
        bytes.clear();
    else if (damage == QLatin1String("trailing"))
        bytes = reseal(body + "xx");
    else if (damage == QLatin1String("encoding 99")) {
        // The encoding is the first field after the header; found by value.
        const QByteArray utf16Le("\x02\0\0\0", 4);
        // Finds the last four-byte utf16Le value before the text, which must lie after the path;
        // that value is the encoding field.
        const qsizetype at = body.lastIndexOf(utf16Le, textAt);
        QVERIFY(at > pathAt);
        QByteArray changed = body;
        // 99 is outside the encodings the format allows; the file is sealed again so only that
        // value is wrong.
        changed[at] = 99;
        bytes = reseal(changed);
    }
    // An empty string from makeFolder means the folder is in place.
    QVERIFY(recovery::makeFolder().isEmpty());
    // Any journal name will do; this one names no running process.
    const QString journal = recovery::folder() + QStringLiteral("/1-2.journal");
    QVERIFY(writeFile(journal, bytes));
    // The mode the journal writer uses, so the file passes the ownership and mode checks and only
    // its content is in question.
    QVERIFY(::chmod(QFile::encodeName(journal).constData(), 0600) == 0);

    // Every kind of damage gives exactly one offer, marked Damaged.
    const QList<recovery::Offer> offers = recovery::findOffers();
    QCOMPARE(offers.size(), 1);
    QCOMPARE(offers.first().state, recovery::Record::State::Damaged);
    const std::optional<RecoveredText> loaded = offers.first().load();
    QVERIFY(loaded);
    // Cut 40 takes the 32-byte checksum and 8 more bytes, four UTF-16 units, so "100 dollars"
    // loses "lars" and gives "100 dol".
    QCOMPARE(loaded->text, readable);
    // A damaged journal comes back as a new document: no path, no identity, and an encoding within
    // the range the format allows.
    QCOMPARE(loaded->path, QString());
    QVERIFY(!loaded->identity);
    QVERIFY(int(loaded->encoding) <= int(FileEncoding::Utf8WithMark));
}

void TestRecoveryJournal::identityAndMarkRoundTrip()
{
    test::StateHome home;
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    // The file starts with the UTF-8 mark, so identity and mark both have something to carry.
    QVERIFY(writeFile(page, "\xef\xbb\xbfold\n"));
    // The text starts with U+FEFF and the encoding is Utf8WithMark; the load below must give back
    // both exactly.
    RecoveredText written{page, page, FileEncoding::Utf8WithMark, QStringLiteral("\n"), QStringLiteral(u"\ufeffnew")};
    written.identity = DocumentFile::identify(page);
    QCOMPARE(written.identity->kind, FileIdentity::Kind::Regular);
    QVERIFY(!test::StateHome::plantJournal(written, endedProcess()).isEmpty());
    const QList<recovery::Offer> offers = recovery::findOffers();
    QCOMPARE(offers.size(), 1);
    // A well-formed journal with its checksum is Sound, and its title is the file's path.
    QCOMPARE(offers.first().state, recovery::Record::State::Sound);
    QCOMPARE(offers.first().title(), page);
    QCOMPARE(offers.first().load(), std::optional<RecoveredText>(written));
}

// Journals of the earlier format carry no checksum: offered, marked as
// unverifiable, with a file's mark taken out of the text into its encoding.
void TestRecoveryJournal::earlierFormatIsOfferedUnverified()
{
    test::StateHome home;
    // The magic line is 20 bytes, the size the "magic only" damage row keeps.
    QByteArray bytes("QUILLFORGE-RECOVERY\n");
    {
        // Appends to the magic line with Qt 6.4 stream rules in this machine's byte order.
        QDataStream out(&bytes, QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_4);
        out.setByteOrder(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QDataStream::LittleEndian
                                                                        : QDataStream::BigEndian);
        const ProcessStamp writer = endedProcess();
        // The two qint32 values of 1 come before the writer's pid, boot and start time, then path,
        // name, encoding, line break and a text that starts with U+FEFF.
        out << qint32(1) << qint32(1) << writer.pid << writer.boot << writer.startTime
            << QStringLiteral("/srv/old.html") << QStringLiteral("/srv/old.html") << qint32(FileEncoding::Utf8)
            << QStringLiteral("\r\n") << QStringLiteral(u"\ufeff<p>");
    }
    QVERIFY(recovery::makeFolder().isEmpty());
    const QString journal = recovery::folder() + QStringLiteral("/1-2.journal");
    QVERIFY(writeFile(journal, bytes));
    QVERIFY(::chmod(QFile::encodeName(journal).constData(), 0600) == 0);
    const QList<recovery::Offer> offers = recovery::findOffers();
    QCOMPARE(offers.size(), 1);
    // No checksum to check, so the state is Unverified, not Sound or Damaged.
    QCOMPARE(offers.first().state, recovery::Record::State::Unverified);
    const std::optional<RecoveredText> loaded = offers.first().load();
    QVERIFY(loaded);
    QCOMPARE(loaded->path, QStringLiteral("/srv/old.html"));
    // The leading U+FEFF is removed from the text and the encoding becomes Utf8WithMark instead.
    QCOMPARE(loaded->text, QStringLiteral("<p>"));
    QCOMPARE(loaded->encoding, FileEncoding::Utf8WithMark);
    QVERIFY(!loaded->identity);
}

// What another user could have put there is never offered: the same rules as
// for writing the folder.
void TestRecoveryJournal::untrustedJournalsAreNotOffered_data()
{
    QTest::addColumn<QString>("change");
    // Control row: the planted journal as written must be offered once.
    QTest::newRow("nominal: as written") << "none";
    QTest::newRow("robustness: journal owned by another user") << "journal owner";
    QTest::newRow("robustness: journal writable by others") << "journal mode";
    QTest::newRow("robustness: journal is a symbolic link") << "journal link";
    QTest::newRow("robustness: folder writable by others") << "folder mode";
    QTest::newRow("robustness: folder owned by another user") << "folder owner";
    QTest::newRow("robustness: folder is a symbolic link") << "folder link";
}

void TestRecoveryJournal::untrustedJournalsAreNotOffered()
{
    QFETCH(QString, change);
    // Only root can change who owns a file, so the two ownership rows are skipped for other users.
    if (change.endsWith(QLatin1String("owner")) && ::geteuid() != 0)
        QSKIP("only root can give a file away");

    test::StateHome home;
    const QString planted = test::StateHome::plantJournal(sample(), endedProcess());
    QVERIFY(!planted.isEmpty());
    const QByteArray journal = QFile::encodeName(planted);
    const QByteArray folder = QFile::encodeName(recovery::folder());
    if (change == QLatin1String("journal owner")) {
        // Gives the journal to another owner.
        QVERIFY(::chown(journal.constData(), 65534, 65534) == 0);
    } else if (change == QLatin1String("journal mode")) {
        // 0622 lets group and others write to it.
        QVERIFY(::chmod(journal.constData(), 0622) == 0);
    } else if (change == QLatin1String("journal link")) {
        const QByteArray elsewhere = QFile::encodeName(home.base()) + "/elsewhere.journal";
        // Moves the real journal out of the folder and leaves a symbolic link in its place,
        // pointing at it.
        QVERIFY(::rename(journal.constData(), elsewhere.constData()) == 0);
        QVERIFY(::symlink(elsewhere.constData(), journal.constData()) == 0);
    } else if (change == QLatin1String("folder mode")) {
        // 0777 lets anyone create or replace files in the folder.
        QVERIFY(::chmod(folder.constData(), 0777) == 0);
    } else if (change == QLatin1String("folder owner")) {
        QVERIFY(::chown(folder.constData(), 65534, 65534) == 0);
    } else if (change == QLatin1String("folder link")) {
        const QByteArray elsewhere = QFile::encodeName(home.base()) + "/elsewhere";
        QVERIFY(::rename(folder.constData(), elsewhere.constData()) == 0);
        QVERIFY(::symlink(elsewhere.constData(), folder.constData()) == 0);
    }
    // Any of the changes gives no offer at all.
    QCOMPARE(recovery::findOffers().size(), change == QLatin1String("none") ? 1 : 0);
}

void TestRecoveryJournal::killedSaveLeavesNothingAtNextStart_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("killAfter");
    // killAfter counts chunks written by the probe before it is killed.
    QTest::newRow("robustness: replacing save, temporary just made") << "replace" << 1;
    QTest::newRow("robustness: replacing save, after a chunk") << "replace" << 2;
    QTest::newRow("robustness: in-place save, during the backup copy") << "inplace" << 1;
    QTest::newRow("robustness: in-place save, backup copy just done") << "inplace" << 3;
}

// A save killed before it touched the file leaves temporary files of ours
// beside it; the next start finds them through the recovery folder, wherever
// they are, and removes them.
void TestRecoveryJournal::killedSaveLeavesNothingAtNextStart()
{
    QFETCH(QString, mode);
    QFETCH(int, killAfter);

    test::StateHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    // Named like one of our temporaries but not made by the probe; it must survive the cleanup.
    const QString bystander = dir.filePath(QStringLiteral(".page.html.quillforge-1-00000000.tmp"));
    // 3 MiB of old content, ending in "end\n" so a shortened or mixed file would not compare
    // equal.
    const qsizetype size = qsizetype(3) << 20;
    const QByteArray old = QByteArray(size - 4, 'o') + "end\n";
    QVERIFY(writeFile(path, old));
    QVERIFY(writeFile(bystander, "someone else's"));
    if (mode == QLatin1String("inplace")) {
        // A second hard link makes the probe save in place, with a backup copy, instead of
        // replacing the file.
        QVERIFY(::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(dir.filePath(QStringLiteral("link.html"))).constData()) == 0);
    }

    QProcess probe;
    probe.start(QStringLiteral(QUILL_RECOVERY_PROBE),
                {mode, path, QString::number(size), QString::number(killAfter)});
    QVERIFY(probe.waitForFinished(60000));
    // The probe must have crashed, not exited.
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    // The crash happened before the file was touched.
    QCOMPARE(fileBytes(path), old);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // More entries than the page, the bystander and any link show that the probe left temporaries
    // behind.
    QVERIFY2(left.size() > (mode == QLatin1String("inplace") ? 3 : 2), qPrintable(left.join(u' ')));

    // findOffers offers nothing here, but it removes the temporaries it finds through the recovery
    // folder.
    QCOMPARE(recovery::findOffers().size(), 0);
    // Sorted by name: the bystander's leading dot puts it first, and link.html goes before
    // page.html.
    QStringList expected{QStringLiteral(".page.html.quillforge-1-00000000.tmp"), QStringLiteral("page.html")};
    if (mode == QLatin1String("inplace"))
        expected.insert(1, QStringLiteral("link.html"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    // The records in the recovery folder are gone along with the temporaries.
    QCOMPARE(home.entries(), QStringList());
}

// A real process keeps a journal: while it runs nobody is offered it; killed,
// it is offered with everything it had written.
void TestRecoveryJournal::liveProcessIsNotOfferedUntilKilled()
{
    test::StateHome home;
    QProcess probe;
    // The probe keeps a journal for /tmp/live.html and prints "journaled" once it has written it.
    probe.start(QStringLiteral(QUILL_RECOVERY_PROBE), {QStringLiteral("journal"), QStringLiteral("/tmp/live.html")});
    QVERIFY(probe.waitForStarted());
    QByteArray output;
    // Reads until the word appears, or until 30 s pass with no output.
    while (!output.contains("journaled") && probe.waitForReadyRead(30000))
        output += probe.readAllStandardOutput();
    QVERIFY2(output.contains("journaled"), probe.readAllStandardError().constData());

    // The journal file exists; findOffers must neither offer it nor remove it while its writer
    // runs.
    QCOMPARE(home.entries().size(), 1);
    QVERIFY(recovery::findOffers().isEmpty());
    QCOMPARE(home.entries().size(), 1);

    ::kill(pid_t(probe.processId()), SIGKILL);
    QVERIFY(probe.waitForFinished());
    // After SIGKILL the writer is gone, so the same journal is now offered with the text it last
    // wrote.
    const QList<recovery::Offer> offers = recovery::findOffers();
    QCOMPARE(offers.size(), 1);
    const std::optional<RecoveredText> text = offers.first().load();
    QVERIFY(text);
    QCOMPARE(text->path, QStringLiteral("/tmp/live.html"));
    QCOMPARE(text->text, QStringLiteral("typed before the crash"));
}

void TestRecoveryJournal::inPlaceWriteKilled_data()
{
    QTest::addColumn<int>("killAfter"); // the k-th chunk written; 0 never
    QTest::addColumn<bool>("folderTakesFiles");

    // Three chunks of copy, then three of new content.
    for (const bool folderTakesFiles : {true, false}) {
        // With folderTakesFiles false the page's folder is made read-only, so the copy has to go
        // into the recovery folder.
        const char *where = folderTakesFiles ? "copy beside the file" : "copy in the recovery folder";
        // 1 and 3 fall inside the copy; 4, 5 and 6 fall inside the new content.
        for (int k : {1, 3, 4, 5, 6}) {
            QTest::addRow("robustness: killed after write %d, %s", k, where) << k << folderTakesFiles;
        }
    }
}

// A file with a second hard link is overwritten in place. Killed at any
// point, the file is the old or the new content, or its old content is
// offered at the next start, complete; never a mix without a way back.
void TestRecoveryJournal::inPlaceWriteKilled()
{
    QFETCH(int, killAfter);
    QFETCH(bool, folderTakesFiles);
    // Root creates files in any folder: the probe writes as nobody then.
    const bool asNobody = !folderTakesFiles && ::geteuid() == 0;

    test::StateHome home;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("site"));
    QVERIFY(QDir().mkpath(folder));
    if (asNobody) {
        // For root runs, the recovery folder and its parent go to another owner, and the folders
        // above become 0755, so the probe can reach and write the recovery folder but not the
        // read-only page folder.
        QVERIFY(QDir().mkpath(recovery::folder()));
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        for (const QString &owned : {recovery::folder(), QFileInfo(recovery::folder()).path()})
            QVERIFY(::chown(QFile::encodeName(owned).constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(home.base()).constData(), 0755) == 0);
    }
    const QString path = folder + QStringLiteral("/page.html");
    // The second hard link, outside the page folder, forces the in-place write.
    const QString link = dir.filePath(QStringLiteral("other-name.html"));
    const qsizetype size = qsizetype(3) << 20;
    const QByteArray old = QByteArray(size - 4, 'o') + "end\n";
    const QByteArray fresh(size, 'n');
    QVERIFY(writeFile(path, old));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
    if (asNobody)
        QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
    if (!folderTakesFiles)
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);

    QProcess probe;
    QStringList arguments{QStringLiteral("inplace"), path, QString::number(size), QString::number(killAfter)};
    if (asNobody)
        arguments.append(QStringLiteral("nobody"));
    probe.start(QStringLiteral(QUILL_RECOVERY_PROBE), arguments);
    QVERIFY(probe.waitForFinished(60000));
    // The probe must have died at the chosen chunk; the folder is made writable again so cleanup
    // and listing work.
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The next start is the same user's: the probe was nobody only to be
    // kept out of the folder.
    if (asNobody)
        ownTree(home.base());

    const QByteArray now = fileBytes(path);
    // An in-place write keeps one file for both names, so they always read the same.
    QCOMPARE(fileBytes(link), now);
    const QList<recovery::Offer> offers = recovery::findOffers();
    // Unchanged content may still carry an offer when the kill came after the copy was finished
    // but before new content went in.
    if (now == old) {
        QVERIFY(offers.size() <= 1);
    } else {
        // Mixed or new: the old content is there to take back.
        QCOMPARE(offers.size(), 1);
    }
    if (offers.isEmpty()) {
        // Killed during the copy: nothing touched, and the copy cut short
        // gone with its record.
        QCOMPARE(now, old);
        // Only kills at chunks 1 to 3, during the copy, may leave nothing to offer.
        QVERIFY(killAfter <= 3);
        QCOMPARE(home.entries(), QStringList());
        // The page folder holds only the page: any partial copy beside it has been removed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.html")});
        return;
    }
    const recovery::Offer &offer = offers.first();
    // The offer is a backup copy named after the page, kept beside it or in the recovery folder
    // depending on the row.
    QCOMPARE(offer.kind, recovery::Offer::Kind::Backup);
    QCOMPARE(offer.name, path);
    QCOMPARE(QFileInfo(offer.copyPath).path(), folderTakesFiles ? folder : recovery::folder());
    const std::optional<RecoveredText> text = offer.load();
    QVERIFY(text);
    QCOMPARE(text->path, path);
    // The loaded text plus its line break equals the old bytes; the final "\n" comes back as the
    // line break.
    QCOMPARE(text->text + text->lineBreak, QString::fromLatin1(old));
    // remove() deletes the copy, and no offer is left afterwards.
    offer.remove();
    QVERIFY(!QFileInfo::exists(offer.copyPath));
    QVERIFY(recovery::findOffers().isEmpty());
}

void TestRecoveryJournal::inPlaceWriteKeepsNoCopyWhenDone_data()
{
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("nominal: the write completes") << true;
    QTest::newRow("robustness: the write fails and the old content is put back") << false;
}

void TestRecoveryJournal::inPlaceWriteKeepsNoCopyWhenDone()
{
    QFETCH(bool, succeeds);

    test::StateHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    // 1000 bytes, so the copy is small and always fits under the size limit.
    const QByteArray old(1000, 'o');
    QVERIFY(writeFile(path, old));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("link")).constData()) == 0);
    const QStringList names{QStringLiteral("link"), QStringLiteral("page.html")};
    const auto folderEntries = [&] {
        return QDir(dir.path()).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    };

    DocumentFile::WriteOptions options;
    // reserveSpace is turned off for this write.
    options.reserveSpace = false;
    int writes = 0;
    bool copyRegistered = false;
    // Called after each in-place write; on the second one, the copy must be registered in the
    // state home and present beside the file, as a third entry next to the page and the link.
    options.afterInPlaceWrite = [&] {
        // The first write is the copy's; once it is done the copy is beside
        // the file and registered before any new content goes in.
        if (++writes == 2)
            copyRegistered = home.entries().size() == 1 && folderEntries().size() == 3;
    };
    // On failure the new content is 2 MiB, more than the 1.5 MiB limit allows.
    const QByteArray fresh(succeeds ? 3000 : 2 << 20, 'n');
    // The old limit is saved so it can be put back right after the write, whatever happens.
    struct rlimit saved;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // SIGXFSZ is ignored so that going over the limit fails the write with an error instead of
    // killing the test.
    if (!succeeds) {
        // The file may not grow past 1.5 MiB: the new content's second
        // chunk fails, long after the copy was taken.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved;
        // 3 << 19 bytes is 1.5 MiB.
        limit.rlim_cur = 3 << 19;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }
    // Returns an empty string on success, otherwise the error.
    const QString error = DocumentFile::write(path, fresh, options);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(error.isEmpty(), succeeds);
    // On failure the old content must be back in the file.
    QCOMPARE(fileBytes(path), succeeds ? fresh : old);
    QVERIFY(copyRegistered);
    // Success or failure, the copy and its record are gone: nothing in the state home, only the
    // page and the link beside it.
    QCOMPARE(home.entries(), QStringList());
    QCOMPARE(folderEntries(), names);
}

// The figures the closing note gives: what a journal write of a 10 MB
// document costs on the thread that types, and in all.
void TestRecoveryJournal::costOnTenMegabytes()
{
    test::StateHome home;
    // 10,000,000 characters with a break at index 80, 161 and so on, so every line holds 80 'x's.
    QString text(10 * 1000 * 1000, QLatin1Char('x'));
    for (qsizetype i = 80; i < text.size(); i += 81)
        text[i] = QLatin1Char('\n');
    RecoveredText state = sample();
    // Assigns the whole text on each call, so every round measures a full-sized write.
    RecoveryJournal journal([&] {
        state.text = text;
        return std::optional<RecoveredText>(state);
    });
    journal.setClock(std::make_unique<test::FakeRecoveryClock>());

    QList<qint64> caller;
    QList<qint64> total;
    for (int round = 0; round < 5; ++round) {
        // A fresh spy for each round, so written.size() counts only this round's signal.
        QSignalSpy written(&journal, &RecoveryJournal::written);
        journal.writeNow();
        // The write may end after writeNow returns, so QTRY_COMPARE runs the event loop until the
        // signal arrives.
        QTRY_COMPARE(written.size(), 1);
        // The signal's first argument is true for a successful write.
        QCOMPARE(written.first().first().toBool(), true);
        caller.append(journal.lastCost().callerNsecs);
        total.append(journal.lastCost().totalNsecs);
    }
    // After sorting five samples, index 2 is the median.
    std::sort(caller.begin(), caller.end());
    std::sort(total.begin(), total.end());
    qInfo("journal write of 10 MB: %.3f ms on the typing thread, %.1f ms in all (median of 5)",
          double(caller.at(2)) / 1e6, double(total.at(2)) / 1e6);
    // The last write holds the full text.
    QCOMPARE(readJournal(journal.filePath())->text, text);
}

QTEST_GUILESS_MAIN(TestRecoveryJournal)
#include "tst_recoveryjournal.moc"
