/*
 * Tests DocumentFile's decoding and encoding of bytes, its bounded reading, and its writing of a
 * file on disk. The decode and encode cases are pure: decode takes UTF-8 when the bytes are valid
 * UTF-8 and otherwise Windows-1252, and every decode row must encode back to the same bytes. The
 * write cases build real files, links, FIFOs and folders in a QTemporaryDir, then check content,
 * mode, owner, inode and the folder listing; the inode tells a replacing write from an in-place
 * one. Cases that need root skip otherwise; fullDisk mounts a small tmpfs in the private mount
 * namespace that initTestCase sets up, and unprivileged runs a separate probe program.
 */
#include "editor/documentfile.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace qf;
using qf::test::contentOf;
using qf::test::putFile;

namespace {

// Returns the stat of the path, following symbolic links, so a check made through a link sees the
// file at its end.
struct stat statusOf(const QString &path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Lists every entry, hidden ones included, sorted by name, so a temporary or backup file left
// behind by a write shows up as an extra name.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Builds deterministic content from lowercase letters, starting from the letter chosen by the
// seed. For example, seed 'o' (111) gives 111 % 26 = 7, so the bytes run "hij…" and wrap after
// 'z'. Different seeds make old and new content that differ.
QByteArray sample(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + (seed + i) % 26);
    return bytes;
}

// A small tmpfs over a folder, for a disk that really runs full.
class SmallDisk
{
public:
    // Mounts the tmpfs over the folder, with a size option such as "size=64k" for kib = 64. A
    // failed mount is recorded as the errno text rather than thrown, so the caller can skip the
    // test.
    SmallDisk(const QString &folder, int kib) : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) != 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    // Lazily detaches the mount, and only if it was made, so the QTemporaryDir beneath it can then
    // remove its own folder.
    ~SmallDisk()
    {
        if (m_error.isEmpty())
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    // An empty string means the mount is in place.
    QString error() const { return m_error; }

private:
    QByteArray m_folder;
    QString m_error;
};

} // namespace

class TestDocumentFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void decode_data();
    void decode();
    void windows1252EveryByte();
    void encode_data();
    void encode();

    void read_data();
    void read();

    void writeKeepsModeAndOwner_data();
    void writeKeepsModeAndOwner();
    void writeThroughSymbolicLinks();
    void writeHardLinkInPlace();
    void writeFailures_data();
    void writeFailures();
    void fullDisk_data();
    void fullDisk();
    void unprivileged_data();
    void unprivileged();
};

// Runs only as root. Without root, or if unshare fails, nothing changes, and fullDisk skips
// anyway. Marking "/" recursively private stops a tmpfs mounted later from propagating to the
// host's mounts.
void TestDocumentFile::initTestCase()
{
    // Mounts made by fullDisk stay private to this process.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

// Valid UTF-8 must decode as UTF-8, the empty input included. Any invalid sequence, wherever it
// sits, makes the whole input decode as Windows-1252, one character per byte. A leading byte-order
// mark stays in the text as a character.
void TestDocumentFile::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("nominal: ASCII") << QByteArray("abc") << QStringLiteral("abc") << true;
    QTest::newRow("nominal: UTF-8 multi-byte") << QByteArray("h\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")
                                               << QStringLiteral(u"h\u00e9 \u20ac \U0001F600") << true;
    QTest::newRow("edge: empty") << QByteArray() << QString() << true;
    QTest::newRow("edge: byte-order mark kept as U+FEFF")
        << QByteArray("\xef\xbb\xbf<p>") << QStringLiteral(u"\ufeff<p>") << true;
    QTest::newRow("edge: NUL bytes") << QByteArray("a\0b\0", 4) << QStringView(u"a\0b\0", 4).toString() << true;
    QTest::newRow("nominal: Windows-1252") << QByteArray("caf\xe9 \x80 \x93q\x94")
                                           << QStringLiteral(u"caf\u00e9 \u20ac \u201cq\u201d") << false;
    QTest::newRow("edge: unassigned bytes become C1 controls")
        << QByteArray("\x81\x8d\x8f\x90\x9d") << QStringLiteral(u"\u0081\u008d\u008f\u0090\u009d") << false;
    QTest::newRow("edge: UTF-8 cut off at the end") << QByteArray("ab\xc3")
                                                    << QStringLiteral(u"ab\u00c3") << false;
    QTest::newRow("edge: overlong UTF-8") << QByteArray("\xc0\xaf") << QStringLiteral(u"\u00c0\u00af") << false;
    QTest::newRow("edge: UTF-8-encoded surrogate") << QByteArray("\xed\xa0\x80")
                                                   << QStringLiteral(u"\u00ed\u00a0\u20ac") << false;
    QTest::newRow("edge: byte-order mark before invalid bytes")
        << QByteArray("\xef\xbb\xbf\xff") << QStringLiteral(u"\u00ef\u00bb\u00bf\u00ff") << false;
}

void TestDocumentFile::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    const DocumentFile::Decoded decoded = DocumentFile::decode(bytes);
    QCOMPARE(decoded.text, text);
    // Encoding with an empty line break appends nothing. That is what lets the round trip equal
    // the input, since encode_data shows that a non-empty break is added once at the end.
    QCOMPARE(decoded.encoding, utf8 ? FileEncoding::Utf8 : FileEncoding::Windows1252);
    // Whatever was read is written back unchanged.
    QCOMPARE(DocumentFile::encode(decoded.text, {}, decoded.encoding).bytes, bytes);
}

// Feeds all 256 byte values at once. Their mixture is not valid UTF-8, so the whole input takes
// the Windows-1252 path and yields exactly one character per byte.
void TestDocumentFile::windows1252EveryByte()
{
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.append(char(byte));
    const DocumentFile::Decoded decoded = DocumentFile::decode(bytes);
    QCOMPARE(decoded.encoding, FileEncoding::Windows1252);
    QCOMPARE(decoded.text.size(), 256);

    // Expected code points for bytes 0x80 to 0x9F, indexed by byte − 0x80. Every other byte maps
    // to the code point of the same value.
    const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int byte = 0; byte < 256; ++byte) {
        const char16_t expected = (byte >= 0x80 && byte < 0xA0) ? high[byte - 0x80] : char16_t(byte);
        QCOMPARE(decoded.text.at(byte).unicode(), expected);
    }
    // The mapping must be reversible for all 256 bytes, so the text encodes back to the input and
    // stays Windows-1252.
    const DocumentFile::Encoded encoded = DocumentFile::encode(decoded.text, {}, FileEncoding::Windows1252);
    QCOMPARE(encoded.encoding, FileEncoding::Windows1252);
    QCOMPARE(encoded.bytes, bytes);
}

// With prefer1252 set, Windows-1252 is kept only if every character has a byte in that code page;
// otherwise the whole text falls back to UTF-8. U+0080 has none, because byte 0x80 decodes to
// another character. A leading U+FEFF is written as its own UTF-8 bytes, with no extra mark added.
void TestDocumentFile::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<bool>("prefer1252");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("nominal: UTF-8 with CR LF") << QStringLiteral(u"h\u00e9") << QStringLiteral("\r\n")
                                               << false << QByteArray("h\xc3\xa9\r\n") << true;
    QTest::newRow("nominal: Windows-1252 kept") << QStringLiteral(u"caf\u00e9 \u20ac") << QStringLiteral("\n")
                                                << true << QByteArray("caf\xe9 \x80\n") << false;
    QTest::newRow("edge: empty text is one line break") << QString() << QStringLiteral("\r\n") << false
                                                        << QByteArray("\r\n") << true;
    QTest::newRow("edge: Windows-1252 cannot hold it, so UTF-8")
        << QStringLiteral(u"caf\u00e9 \u2603") << QStringLiteral("\r\n") << true
        << QByteArray("caf\xc3\xa9 \xe2\x98\x83\r\n") << true;
    QTest::newRow("edge: a C1 control outside the code page")
        << QStringLiteral(u"\u0080") << QStringLiteral("\r\n") << true << QByteArray("\xc2\x80\r\n") << true;
    QTest::newRow("edge: U+FEFF written as its bytes, no second mark")
        << QStringLiteral(u"\ufeffa") << QStringLiteral("\r\n") << false << QByteArray("\xef\xbb\xbf" "a\r\n")
        << true;
}

void TestDocumentFile::encode()
{
    QFETCH(QString, text);
    QFETCH(QString, lineBreak);
    QFETCH(bool, prefer1252);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const DocumentFile::Encoded encoded =
        DocumentFile::encode(text, lineBreak, prefer1252 ? FileEncoding::Windows1252 : FileEncoding::Utf8);
    QCOMPARE(encoded.bytes, bytes);
    // The returned encoding tells the caller what was actually used, which can differ from the one
    // asked for.
    QCOMPARE(encoded.encoding, utf8 ? FileEncoding::Utf8 : FileEncoding::Windows1252);
}

void TestDocumentFile::read_data()
{
    // An empty name is passed as an empty path, not as a path inside the folder.
    QTest::addColumn<QString>("name"); // in the temporary folder; absolute when it starts with /
    QTest::addColumn<bool>("ok");

    QTest::newRow("nominal: regular file") << QStringLiteral("page.html") << true;
    QTest::newRow("robustness: missing file") << QStringLiteral("nothing.html") << false;
    QTest::newRow("robustness: folder") << QStringLiteral("folder") << false;
    QTest::newRow("robustness: FIFO does not block") << QStringLiteral("fifo") << false;
    QTest::newRow("robustness: endless device") << QStringLiteral("/dev/zero") << false;
    QTest::newRow("robustness: larger than the limit") << QStringLiteral("huge.html") << false;
    QTest::newRow("robustness: empty path") << QString() << false;
}

void TestDocumentFile::read()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The NUL and CR LF check that read returns raw bytes, with no decoding and no change to line
    // breaks.
    const QByteArray page("<p>\0x\r\n", 7);
    QVERIFY(putFile(dir.filePath(QStringLiteral("page.html")), page));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0644), 0);
    QFile huge(dir.filePath(QStringLiteral("huge.html")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // One byte over the limit is enough to be refused.
    QVERIFY(huge.resize(DocumentFile::MaxSize + 1)); // sparse: costs no disk
    huge.close();

    // dir.filePath would turn an empty name into the folder's own path, so the empty row bypasses
    // it.
    const QString path = name.isEmpty() || name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name);
    const DocumentFile::ReadResult result = DocumentFile::read(path);
    QCOMPARE(result.error.isEmpty(), ok);
    // Any failure must return no bytes at all, not a partial read.
    QCOMPARE(result.bytes, ok ? page : QByteArray());
}

void TestDocumentFile::writeKeepsModeAndOwner_data()
{
    // Owner and group of -1 leave them as created.
    QTest::addColumn<int>("mode"); // -1: no file yet
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("group");

    QTest::newRow("nominal: new file takes the umask") << -1 << -1 << -1;
    QTest::newRow("nominal: 0644") << 0644 << -1 << -1;
    QTest::newRow("edge: private 0600") << 0600 << -1 << -1;
    QTest::newRow("edge: setgid 02755") << 02755 << -1 << -1;
    // The row expects success because the test runs here as root, who writes regardless of the
    // write bits.
    QTest::newRow("edge: read-only 0444 (root may write it)") << 0444 << -1 << -1;
    QTest::newRow("edge: another owner and group") << 0640 << 65534 << 65534;
}

void TestDocumentFile::writeKeepsModeAndOwner()
{
    QFETCH(int, mode);
    QFETCH(int, owner);
    QFETCH(int, group);
    // Only the row that changes the owner needs root; the others run as any user.
    if (owner >= 0 && ::geteuid() != 0)
        QSKIP("giving a file to another owner needs root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QByteArray path8 = QFile::encodeName(path);
    if (mode >= 0) {
        QVERIFY(putFile(path, "old content"));
        if (owner >= 0)
            QCOMPARE(::chown(path8.constData(), uid_t(owner), gid_t(group)), 0);
        QCOMPARE(::chmod(path8.constData(), mode_t(mode)), 0);
    }
    const struct stat before = statusOf(path);

    QCOMPARE(DocumentFile::write(path, "new\r\n"), QString());
    QCOMPARE(contentOf(path), QByteArray("new\r\n"));
    // A lone entry shows that no temporary file was left beside the target.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("page.html")});
    const struct stat after = statusOf(path);
    if (mode < 0) {
        // umask has no read-only query, so it is set to 0 and put straight back. For example, a
        // mask of 022 makes a new file 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(after.st_mode & 07777, 0666 & ~mask);
        return;
    }
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // A replacing write must still copy the old mode, owner and group, setgid included, onto the
    // new file.
    QVERIFY2(after.st_ino != before.st_ino, "expected a new file renamed over the old one");
}

void TestDocumentFile::writeThroughSymbolicLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir folder(dir.path());
    QVERIFY(folder.mkdir(QStringLiteral("real")));
    const QString target = dir.filePath(QStringLiteral("real/page.html"));
    QVERIFY(putFile(target, "old"));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    // A chain: an absolute link to a relative one.
    QVERIFY(QFile::link(QStringLiteral("real/page.html"), dir.filePath(QStringLiteral("relative.html"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("relative.html")), dir.filePath(QStringLiteral("absolute.html"))));
    QVERIFY(QFile::link(QStringLiteral("real/new.html"), dir.filePath(QStringLiteral("dangling.html"))));

    // The file at the end of the chain gets the content and keeps its 0640 mode, while both links
    // remain links with unchanged targets.
    QCOMPARE(DocumentFile::write(dir.filePath(QStringLiteral("absolute.html")), "through links"), QString());
    QCOMPARE(contentOf(target), QByteArray("through links"));
    QCOMPARE(statusOf(target).st_mode & 07777, mode_t(0640));
    QCOMPARE(QFile::symLinkTarget(dir.filePath(QStringLiteral("absolute.html"))),
             dir.filePath(QStringLiteral("relative.html")));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("relative.html"))).isSymLink());

    // A link to a file not there yet creates the file, keeping the link.
    QCOMPARE(DocumentFile::write(dir.filePath(QStringLiteral("dangling.html")), "created"), QString());
    QCOMPARE(contentOf(dir.filePath(QStringLiteral("real/new.html"))), QByteArray("created"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("dangling.html"))).isSymLink());
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("real"))),
             (QStringList{QStringLiteral("new.html"), QStringLiteral("page.html")}));

    // A link to itself can never resolve, so write must return an error instead of looping.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("loop.html")), dir.filePath(QStringLiteral("loop.html"))));
    QVERIFY(!DocumentFile::write(dir.filePath(QStringLiteral("loop.html")), "x").isEmpty());
}

// A file with a second hard link is written in place: a rename would split the two names onto
// different content.
void TestDocumentFile::writeHardLinkInPlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    QVERIFY(putFile(path, "a longer old content"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const struct stat before = statusOf(path);

    // The new content is shorter than the old, so the file must be truncated, not just overwritten
    // at its start.
    QCOMPARE(DocumentFile::write(path, "short"), QString());
    const struct stat after = statusOf(path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, nlink_t(2));
    QCOMPARE(contentOf(path), QByteArray("short"));
    QCOMPARE(contentOf(other), QByteArray("short"));
    // No temporary or backup file remains beside the two names.
    QCOMPARE(entriesOf(dir.path()), (QStringList{QStringLiteral("other.html"), QStringLiteral("page.html")}));
}

void TestDocumentFile::writeFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("robustness: missing folder") << QStringLiteral("missing/page.html");
    QTest::newRow("robustness: onto a folder") << QStringLiteral("folder");
    QTest::newRow("robustness: onto a FIFO, without blocking") << QStringLiteral("fifo");
    QTest::newRow("robustness: empty path") << QString();
}

void TestDocumentFile::writeFailures()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0644), 0);
    const QStringList before = entriesOf(dir.path());

    // Each failure must leave the listing unchanged, with no temporary file, and must leave the
    // folder and the FIFO as they were.
    QVERIFY(!DocumentFile::write(name.isEmpty() ? name : dir.filePath(name), "content").isEmpty());
    QCOMPARE(entriesOf(dir.path()), before);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    QVERIFY(S_ISFIFO(statusOf(dir.filePath(QStringLiteral("fifo"))).st_mode));
}

void TestDocumentFile::fullDisk_data()
{
    QTest::addColumn<bool>("hardLink"); // a second link: written in place
    QTest::addColumn<bool>("reserve");
    // The sample has 20 × 1024 + 7 bytes. 8 KiB fits beside it. 100 KiB never fits. 50 KiB would
    // fit alone but not together with the old file during a replace.
    QTest::addColumn<int>("newKib"); // the old file has 20 KiB, the disk 64 KiB
    QTest::addColumn<bool>("fits");

    QTest::newRow("nominal: content that fits") << false << true << 8 << true;
    QTest::newRow("robustness: replacing, the reservation fails") << false << true << 100 << false;
    QTest::newRow("robustness: replacing, a short write is caught") << false << false << 100 << false;
    QTest::newRow("robustness: replacing, old and new together do not fit") << false << true << 50 << false;
    QTest::newRow("robustness: in place, the reservation fails") << true << true << 100 << false;
    QTest::newRow("robustness: in place, the old content is put back") << true << false << 100 << false;
}

void TestDocumentFile::fullDisk()
{
    QFETCH(bool, hardLink);
    QFETCH(bool, reserve);
    QFETCH(int, newKib);
    QFETCH(bool, fits);
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs for a full disk needs root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared after dir, so the disk is unmounted before the temporary folder is deleted.
    const SmallDisk disk(dir.path(), 64);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("mounting a 64 KiB tmpfs was refused here (%1)").arg(disk.error())));

    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QByteArray old = sample(20 * 1024 + 7, 'o');
    QVERIFY(putFile(path, old));
    QStringList names{QStringLiteral("page.html")};
    if (hardLink) {
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("other.html"))).constData()), 0);
        names.prepend(QStringLiteral("other.html"));
    }
    struct statvfs space;
    QCOMPARE(::statvfs(QFile::encodeName(dir.path()).constData(), &space), 0);
    // Free blocks are sampled after the setup, so a failed write must give back every block it
    // took.
    const auto freeBefore = space.f_bfree;

    const QByteArray fresh = sample(newKib * 1024, 'n');
    // The first field of WriteOptions is taken from the reserve column. Rows with it off have to
    // catch the running-out later in the write.
    const QString error = DocumentFile::write(path, fresh, DocumentFile::WriteOptions{reserve});
    QCOMPARE(error.isEmpty(), fits);
    // Failure keeps the old content, including in place, where the rows expect it to be put back.
    QVERIFY(contentOf(path) == (fits ? fresh : old)); // QVERIFY: no 100 KiB dump on failure
    if (hardLink)
        QVERIFY(contentOf(dir.filePath(QStringLiteral("other.html"))) == contentOf(path));
    // other.html sorts before page.html, hence the prepend.
    QCOMPARE(entriesOf(dir.path()), names);
    if (!fits) {
        QCOMPARE(::statvfs(QFile::encodeName(dir.path()).constData(), &space), 0);
        QCOMPARE(space.f_bfree, freeBefore);
    }
}

void TestDocumentFile::unprivileged_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode"); // -1: no file
    QTest::addColumn<int>("fileOwner");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("inPlace");

    // Every row runs from root, which builds the files and their owners; the outcomes expected are
    // those of the probe's user, not root.
    const int nobody = 65534;
    const QString read = QStringLiteral("read");
    const QString write = QStringLiteral("write");
    QTest::newRow("nominal: own file in a writable folder is replaced")
        << 0777 << 0644 << nobody << write << true << false;
    QTest::newRow("robustness: read-only file is refused") << 0777 << 0444 << 0 << write << false << false;
    QTest::newRow("robustness: unreadable file is refused") << 0777 << 0600 << 0 << read << false << false;
    // With no file and a folder the probe cannot write to, there is nowhere to create the file.
    QTest::newRow("robustness: read-only folder refuses a new file") << 0755 << -1 << 0 << write << false << false;
    // The folder refuses a new entry but the file itself is writable, so the only way left is to
    // overwrite it in place.
    QTest::newRow("edge: writable file in a read-only folder is written in place")
        << 0755 << 0644 << nobody << write << true << true;
    // The file belongs to root, so a replacement made by the probe would change its owner; writing
    // in place keeps it.
    QTest::newRow("edge: another owner's writable file is written in place")
        << 0777 << 0666 << 0 << write << true << true;
}

void TestDocumentFile::unprivileged()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(int, fileOwner);
    QFETCH(QString, operation);
    QFETCH(bool, ok);
    QFETCH(bool, inPlace);
    if (::geteuid() != 0)
        QSKIP("setting up files of other owners needs root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QTemporaryDir creates its folder 0700, which would keep any user but its owner out of f.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = dir.filePath(QStringLiteral("f"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/page.html");
    if (fileMode >= 0) {
        QVERIFY(putFile(path, "old"));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), uid_t(fileOwner), gid_t(fileOwner)), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)), 0);
    }
    // The folder's mode is set last so root can still create the file inside a read-only folder.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    const struct stat before = statusOf(path);
    // An in-place write keeps a copy of the old content, registered in the
    // user's state folder: the probe's user has one of its own.
    const QString state = dir.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkdir(state));
    QCOMPARE(::chown(QFile::encodeName(state).constData(), 65534, 65534), 0);

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(QUILL_DOCUMENTFILE_PROBE),
                operation == QLatin1String("read") ? QStringList{operation, path}
                                                   : QStringList{operation, path, QStringLiteral("new")});
    QVERIFY(probe.waitForFinished(30000));
    // Exit code 2 fails the test with the probe's standard error as the message; refusals must
    // come back as other nonzero codes.
    QVERIFY2(probe.exitCode() != 2, probe.readAllStandardError().constData());
    QCOMPARE(probe.exitCode() == 0, ok);

    const QByteArray expected = (ok && operation == QLatin1String("write")) ? "new" : "old";
    if (fileMode >= 0) {
        QCOMPARE(contentOf(path), expected);
        const struct stat after = statusOf(path);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
        // Only a successful replacing write may change the inode.
        QCOMPARE(after.st_ino == before.st_ino, inPlace || !ok || operation == QLatin1String("read"));
    }
    QCOMPARE(entriesOf(folder), fileMode >= 0 ? QStringList{QStringLiteral("page.html")} : QStringList{});
    // Whatever backup the in-place write kept must be gone once the write has finished.
    QCOMPARE(QDir(state + QStringLiteral("/quillforge")).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDocumentFile)
#include "tst_documentfile.moc"
