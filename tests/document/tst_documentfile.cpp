/*
 * Tests the document file layer: turning file bytes into text with a detected encoding and back,
 * line-break detection, native path round trips, the memory margin, reading with its refusals, and
 * writing files. Writes are checked for keeping mode, owner and links, for full disks and other
 * users' files, and for refusing to overwrite a file changed since it was read. A recording file
 * system also checks the order of open, write, fsync and rename calls. Rows that need root skip
 * themselves otherwise, and some tests run a separate probe program that reads, writes or dies in
 * the middle of a save.
 */
#include "document/documentfile.h"
#include "document/recoveryjournal.h"
#include "textfield/textfield.h"
#include "outsidechange.h"
#include "recordingfilesystem.h"
#include "recoverytesting.h"
#include "platform/memorybudget.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QMap>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace qf;
using namespace Qt::StringLiterals;

// Registers FileEncoding as a metatype so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(qf::FileEncoding)
using qf::test::contentOf;
using qf::test::putFile;

namespace {

// Returns the stat of path with links followed. The result of stat is ignored, so for a missing
// path the zero-filled struct comes back, with inode 0 and mode 0.
struct stat statusOf(const QString &path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Lists every entry of folder sorted by name, hidden and system ones included, so dot-named
// temporaries, backups and FIFOs all show when a test checks that nothing was left behind.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// "~hh" stands for U+DC00 + 0xhh, which no string literal may hold alone.
QString escaped(QStringView pattern)
{
    QString path;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'~') {
            // The two hex digits after the tilde are added to 0xDC00, so "~e9" gives U+DCE9. i
            // then moves to the second digit, and the loop's own increment steps past it.
            path += QChar(char16_t(0xDC00 + pattern.mid(i + 1, 2).toUInt(nullptr, 16)));
            i += 2;
        } else {
            path += pattern[i];
        }
    }
    return path;
}

// Fills size bytes with lowercase letters that cycle from a start set by seed. With seed 'o'
// (111), 111 % 26 is 7, so sample(3, 'o') is "hij", while seed 'n' starts at "g"; two seeds one
// apart differ at every position.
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
    // Mounts a tmpfs of kib KiB over folder. A failed mount leaves the folder as it was and keeps
    // strerror's text, which the caller checks before relying on the small disk.
    SmallDisk(const QString &folder, int kib) : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) != 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    // Unmounts only what this object mounted. MNT_DETACH lets the unmount go through even while
    // something still uses the folder, so the temporary folder can be removed afterwards.
    ~SmallDisk()
    {
        if (m_error.isEmpty())
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    QString error() const { return m_error; }

private:
    QByteArray m_folder;
    QString m_error;
};

} // namespace

// Each slot is a QTest test function; a slot ending in _data builds the rows that its namesake
// then runs once per row.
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
    void encodedInChunks_data();
    void encodedInChunks();
    void windows1252EveryCharacter();
    void writeEncodedAcrossChunks_data();
    void writeEncodedAcrossChunks();

    void lineBreaks_data();
    void lineBreaks();
    void nativePaths_data();
    void nativePaths();
    void availableMemory();
    void marginAtItsLimits_data();
    void marginAtItsLimits();
    void largeBuffersKeepEveryByte();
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

    void identityOfReadAndWritten();
    void writeOnlyTheCheckedFile_data();
    void writeOnlyTheCheckedFile();
    void temporaryNames_data();
    void temporaryNames();
    void staleTemporaries_data();
    void staleTemporaries();
    void killedDuringSave_data();
    void killedDuringSave();
    void replacingWriteOrder();
    void inPlaceWriteOrder();
    void journalWriteOrder();
};

// As root, the process moves into a mount namespace of its own, and marking every mount under / as
// private stops the tmpfs mounts of fullDisk from propagating back out. Without root nothing is
// done, and fullDisk skips itself.
void TestDocumentFile::initTestCase()
{
    // Mounts made by fullDisk stay private to this process.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

// Each row gives file bytes, the text they must decode to, and the encoding detected. The rows
// show that a mark picks the encoding and stays out of the text, that U+FEFF after the mark is
// text, and that invalid UTF-8, or a marked body that cannot be valid, is read as Windows-1252
// with one character a byte.
void TestDocumentFile::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<FileEncoding>("encoding");

    QTest::newRow("nominal: ASCII") << QByteArray("abc") << QStringLiteral("abc") << FileEncoding::Utf8;
    QTest::newRow("nominal: UTF-8 multi-byte") << QByteArray("h\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")
                                               << QStringLiteral(u"h\u00e9 \u20ac \U0001F600") << FileEncoding::Utf8;
    QTest::newRow("edge: empty") << QByteArray() << QString() << FileEncoding::Utf8;
    QTest::newRow("edge: byte-order mark belongs to the encoding")
        << QByteArray("\xef\xbb\xbf<p>") << QStringLiteral(u"<p>") << FileEncoding::Utf8WithMark;
    QTest::newRow("edge: UTF-8 mark alone") << QByteArray("\xef\xbb\xbf") << QString() << FileEncoding::Utf8WithMark;
    QTest::newRow("edge: U+FEFF after the mark is a character")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf" "a") << QStringLiteral(u"\ufeffa") << FileEncoding::Utf8WithMark;
    QTest::newRow("edge: U+FEFF later is a character")
        << QByteArray("a\xef\xbb\xbf") << QStringLiteral(u"a\ufeff") << FileEncoding::Utf8;
    QTest::newRow("edge: NUL bytes") << QByteArray("a\0b\0", 4) << QStringView(u"a\0b\0", 4).toString() << FileEncoding::Utf8;
    QTest::newRow("nominal: Windows-1252") << QByteArray("caf\xe9 \x80 \x93q\x94")
                                           << QStringLiteral(u"caf\u00e9 \u20ac \u201cq\u201d") << FileEncoding::Windows1252;
    QTest::newRow("edge: unassigned bytes become C1 controls")
        << QByteArray("\x81\x8d\x8f\x90\x9d") << QStringLiteral(u"\u0081\u008d\u008f\u0090\u009d") << FileEncoding::Windows1252;
    QTest::newRow("edge: UTF-8 cut off at the end") << QByteArray("ab\xc3")
                                                    << QStringLiteral(u"ab\u00c3") << FileEncoding::Windows1252;
    QTest::newRow("edge: overlong UTF-8") << QByteArray("\xc0\xaf") << QStringLiteral(u"\u00c0\u00af") << FileEncoding::Windows1252;
    QTest::newRow("edge: UTF-8-encoded surrogate") << QByteArray("\xed\xa0\x80")
                                                   << QStringLiteral(u"\u00ed\u00a0\u20ac") << FileEncoding::Windows1252;
    QTest::newRow("edge: byte-order mark before invalid bytes")
        << QByteArray("\xef\xbb\xbf\xff") << QStringLiteral(u"\u00ef\u00bb\u00bf\u00ff") << FileEncoding::Windows1252;
    QTest::newRow("nominal: UTF-16 LE by its mark") << QByteArray("\xff\xfe" "a\0\xe9\0\x3d\xd8\x00\xde", 10)
                                                    << QStringLiteral(u"a\u00e9\U0001F600") << FileEncoding::Utf16LE;
    QTest::newRow("nominal: UTF-16 BE by its mark") << QByteArray("\xfe\xff\0a\x20\xac", 6)
                                                    << QStringLiteral(u"a\u20ac") << FileEncoding::Utf16BE;
    QTest::newRow("nominal: UTF-32 LE by its mark") << QByteArray("\xff\xfe\0\0" "a\0\0\0", 8)
                                                    << QStringLiteral(u"a") << FileEncoding::Utf32LE;
    QTest::newRow("nominal: UTF-32 BE by its mark") << QByteArray("\0\0\xfe\xff\0\x01\xf6\0", 8)
                                                    << QStringLiteral(u"\U0001F600") << FileEncoding::Utf32BE;
    QTest::newRow("edge: UTF-16 LE mark alone") << QByteArray("\xff\xfe") << QString() << FileEncoding::Utf16LE;
    QTest::newRow("edge: UTF-16 BE, U+FEFF after the mark is a character")
        << QByteArray("\xfe\xff\xfe\xff\0a", 6) << QStringLiteral(u"\ufeffa") << FileEncoding::Utf16BE;
    QTest::newRow("edge: UTF-32 LE, U+FEFF after the mark is a character")
        << QByteArray("\xff\xfe\0\0\xff\xfe\0\0", 8) << QStringLiteral(u"\ufeff") << FileEncoding::Utf32LE;
    // These four bytes also start like the UTF-32 LE mark of an earlier row, yet with six bytes in
    // all the row expects UTF-16 LE and a U+0000 first character.
    QTest::newRow("edge: UTF-16 LE mark, then a NUL that is no UTF-32 mark")
        << QByteArray("\xff\xfe\0\0" "a\0", 6) << QStringView(u"\0a", 2).toString() << FileEncoding::Utf16LE;
    // Three bytes leave half a unit after a two-byte mark, so the expected text has three
    // characters, the mark's two bytes among them.
    QTest::newRow("robustness: UTF-16 of odd length is read byte for byte")
        << QByteArray("\xff\xfe" "a", 3) << QStringLiteral(u"\u00ff\u00fea") << FileEncoding::Windows1252;
    // The unit after the mark lies beyond U+10FFFF, so all eight bytes, mark included, come back
    // as eight characters.
    QTest::newRow("robustness: UTF-32 beyond U+10FFFF is read byte for byte")
        << QByteArray("\0\0\xfe\xff\0\x11\0\0", 8) << QStringView(u"\0\0\u00fe\u00ff\0\u0011\0\0", 8).toString()
        << FileEncoding::Windows1252;
}

void TestDocumentFile::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(FileEncoding, encoding);
    // The round trip passes an empty line break so nothing is appended. For the byte-for-byte rows
    // it shows that Windows-1252 writes back exactly the bytes it read.
    const DocumentFile::Decoded decoded = DocumentFile::decode(bytes);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.encoding, encoding);
    // Whatever was read is written back unchanged.
    QCOMPARE(DocumentFile::encode(decoded.text, {}, decoded.encoding).bytes, bytes);
}

void TestDocumentFile::windows1252EveryByte()
{
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.append(char(byte));
    // All 256 byte values in one buffer: these bytes are not valid UTF-8, so the test expects
    // Windows-1252 with one character a byte.
    const DocumentFile::Decoded decoded = DocumentFile::decode(bytes);
    QCOMPARE(decoded.encoding, FileEncoding::Windows1252);
    QCOMPARE(decoded.text.size(), 256);

    const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int byte = 0; byte < 256; ++byte) {
        // Only bytes 0x80 to 0x9F are looked up in the table, at index byte - 0x80. Every other
        // byte is expected as the code point of the same value.
        const char16_t expected = (byte >= 0x80 && byte < 0xA0) ? high[byte - 0x80] : char16_t(byte);
        QCOMPARE(decoded.text.at(byte).unicode(), expected);
    }
    // Encoding the decoded text again must return all 256 bytes, so every character this decoding
    // produces, C1 controls included, can be written as Windows-1252.
    const DocumentFile::Encoded encoded = DocumentFile::encode(decoded.text, {}, FileEncoding::Windows1252);
    QCOMPARE(encoded.encoding, FileEncoding::Windows1252);
    QCOMPARE(encoded.bytes, bytes);
}

// Each row gives the text, the line break appended at its end, the preferred encoding, and the
// bytes and encoding actually written. The rows show the break encoded in the same form as the
// text, a mark written only for the marked encodings, and text outside Windows-1252 written as
// UTF-8 without a mark.
void TestDocumentFile::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<FileEncoding>("preferred");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FileEncoding>("encoding");

    QTest::newRow("nominal: UTF-8 with CR LF") << QStringLiteral(u"h\u00e9") << QStringLiteral("\r\n")
                                               << FileEncoding::Utf8 << QByteArray("h\xc3\xa9\r\n") << FileEncoding::Utf8;
    QTest::newRow("nominal: Windows-1252 kept") << QStringLiteral(u"caf\u00e9 \u20ac") << QStringLiteral("\n")
                                                << FileEncoding::Windows1252 << QByteArray("caf\xe9 \x80\n") << FileEncoding::Windows1252;
    QTest::newRow("edge: empty text is one line break") << QString() << QStringLiteral("\r\n") << FileEncoding::Utf8
                                                        << QByteArray("\r\n") << FileEncoding::Utf8;
    QTest::newRow("edge: Windows-1252 cannot hold it, so UTF-8")
        << QStringLiteral(u"caf\u00e9 \u2603") << QStringLiteral("\r\n") << FileEncoding::Windows1252
        << QByteArray("caf\xc3\xa9 \xe2\x98\x83\r\n") << FileEncoding::Utf8;
    QTest::newRow("edge: a C1 control outside the code page")
        << QStringLiteral(u"\u0080") << QStringLiteral("\r\n") << FileEncoding::Windows1252 << QByteArray("\xc2\x80\r\n") << FileEncoding::Utf8;
    QTest::newRow("edge: U+FEFF written as its bytes, no mark added")
        << QStringLiteral(u"\ufeffa") << QStringLiteral("\r\n") << FileEncoding::Utf8 << QByteArray("\xef\xbb\xbf" "a\r\n")
        << FileEncoding::Utf8;
    QTest::newRow("nominal: UTF-8 with its mark") << QStringLiteral(u"a") << QStringLiteral("\n")
                                                  << FileEncoding::Utf8WithMark << QByteArray("\xef\xbb\xbf" "a\n")
                                                  << FileEncoding::Utf8WithMark;
    QTest::newRow("edge: UTF-8 mark, then U+FEFF as a character")
        << QStringLiteral(u"\ufeffa") << QStringLiteral("\n") << FileEncoding::Utf8WithMark
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf" "a\n") << FileEncoding::Utf8WithMark;
    QTest::newRow("edge: UTF-8 mark, empty text") << QString() << QString() << FileEncoding::Utf8WithMark
                                                  << QByteArray("\xef\xbb\xbf") << FileEncoding::Utf8WithMark;
    QTest::newRow("edge: Windows-1252 cannot hold it: UTF-8 without a mark")
        << QStringLiteral(u"\u2603") << QString() << FileEncoding::Windows1252 << QByteArray("\xe2\x98\x83")
        << FileEncoding::Utf8;
    QTest::newRow("nominal: UTF-16 LE, line break in UTF-16 too")
        << QStringLiteral(u"a") << QStringLiteral("\r\n") << FileEncoding::Utf16LE
        << QByteArray("\xff\xfe" "a\0\r\0\n\0", 8) << FileEncoding::Utf16LE;
    QTest::newRow("nominal: UTF-16 BE") << QStringLiteral(u"\u20ac") << QStringLiteral("\r")
                                        << FileEncoding::Utf16BE << QByteArray("\xfe\xff\x20\xac\0\r", 6)
                                        << FileEncoding::Utf16BE;
    QTest::newRow("nominal: UTF-32 LE") << QStringLiteral(u"\U0001F600") << QStringLiteral("\n")
                                        << FileEncoding::Utf32LE
                                        << QByteArray("\xff\xfe\0\0\0\xf6\x01\0\n\0\0\0", 12)
                                        << FileEncoding::Utf32LE;
    QTest::newRow("nominal: UTF-32 BE") << QStringLiteral(u"a") << QStringLiteral("\n")
                                        << FileEncoding::Utf32BE
                                        << QByteArray("\0\0\xfe\xff\0\0\0a\0\0\0\n", 12)
                                        << FileEncoding::Utf32BE;
    // The encoding's mark is written once, and the leading U+FEFF follows it as an ordinary
    // character. This matches decode, which reads a second U+FEFF as text.
    QTest::newRow("edge: UTF-16 text starting with U+FEFF: one mark, then the character")
        << QStringLiteral(u"\ufeffa") << QStringLiteral("\r\n") << FileEncoding::Utf16LE
        << QByteArray("\xff\xfe\xff\xfe" "a\0\r\0\n\0", 10) << FileEncoding::Utf16LE;
}

void TestDocumentFile::encode()
{
    QFETCH(QString, text);
    QFETCH(QString, lineBreak);
    QFETCH(FileEncoding, preferred);
    QFETCH(QByteArray, bytes);
    QFETCH(FileEncoding, encoding);
    const DocumentFile::Encoded encoded = DocumentFile::encode(text, lineBreak, preferred);
    QCOMPARE(encoded.bytes, bytes);
    QCOMPARE(encoded.encoding, encoding);
}

namespace {

// The seven encodings the chunk tests loop over; wholeEncoding's table has an entry for each one.
const FileEncoding kEveryEncoding[] = {FileEncoding::Utf8,    FileEncoding::Windows1252, FileEncoding::Utf16LE,
                                       FileEncoding::Utf16BE, FileEncoding::Utf32LE,     FileEncoding::Utf32BE,
                                       FileEncoding::Utf8WithMark};

// The bytes a file in encoding holds for text and lineBreak, from Qt's
// converters given the whole text at once; empty when Windows-1252 cannot
// hold the text.
QByteArray wholeEncoding(const QString &text, const QString &lineBreak, FileEncoding encoding)
{
    // Each encoding maps to a Qt converter name and the mark put before the text. Utf8 and
    // Windows1252 have an empty mark, and Utf8WithMark shares the UTF-8 converter with Utf8.
    static const QMap<FileEncoding, std::pair<const char *, QByteArray>> converters = {
        {FileEncoding::Utf8, {"UTF-8", {}}},
        {FileEncoding::Utf8WithMark, {"UTF-8", "\xef\xbb\xbf"}},
        {FileEncoding::Windows1252, {"windows-1252", {}}},
        {FileEncoding::Utf16LE, {"UTF-16LE", "\xff\xfe"}},
        {FileEncoding::Utf16BE, {"UTF-16BE", "\xfe\xff"}},
        {FileEncoding::Utf32LE, {"UTF-32LE", QByteArray("\xff\xfe\0\0", 4)}},
        {FileEncoding::Utf32BE, {"UTF-32BE", QByteArray("\0\0\xfe\xff", 4)}},
    };
    const auto &[name, mark] = converters.value(encoding);
    // Stateless makes each encode call stand alone. The text and the line break are converted
    // separately, so nothing left at the end of the text, such as half of a split surrogate pair,
    // carries into the line break's call.
    QStringEncoder encoder(name, QStringConverter::Flag::Stateless);
    QByteArray bytes = mark + encoder.encode(text);
    bytes += encoder.encode(lineBreak);
    // Only Windows-1252's errors change the result. There an error means a character outside the
    // code page, and the empty return tells the caller to expect UTF-8 instead.
    if (encoding == FileEncoding::Windows1252 && encoder.hasError())
        return {};
    return bytes;
}

} // namespace

// The edges a save's chunks may fall on: whatever the chunk size, the bytes
// are those of the whole text encoded at once.
void TestDocumentFile::encodedInChunks_data()
{
    // Each text is paired once with a CR LF final break and once with none, fourteen rows in all.
    // The texts put surrogate pairs, multi-byte characters, CR LF and lone surrogates where chunk
    // edges of one to four characters will fall.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lineBreak");
    const char16_t pair[] = {0xD83D, 0xDE00, 0}; // U+1F600
    const QString smile = QString::fromUtf16(pair);
    const QList<std::pair<const char *, QString>> texts = {
        {"surrogate pairs at every offset", u"a"_s + smile + u"bc"_s + smile + smile + u"d"_s + smile},
        {"multi-byte characters", u"\u00e9\u20ac\u2603x\u00ff\u0153\u00e9\u20ac"_s},
        {"CR LF across edges", u"a\r\nb\r\n\r\nc\r\r\n\n"_s},
        {"U+FEFF first", u"\ufeff\ufeffa\u00e9"_s},
        {"lone surrogates", QString(QChar(0xD800)) + u"ab"_s + QChar(0xDC00) + QChar(0xDC00) + u"c"_s
                                + QChar(0xD800)},
        {"a pair split by the end of the text", u"ab"_s + QChar(0xD83D)},
        {"empty", QString()},
    };
    for (const auto &[what, text] : texts) {
        for (const QString &lineBreak : {u"\r\n"_s, QString()})
            QTest::addRow("edge: %s, %s", what, lineBreak.isEmpty() ? "no final break" : "CR LF") << text << lineBreak;
    }
}

void TestDocumentFile::encodedInChunks()
{
    QFETCH(QString, text);
    QFETCH(QString, lineBreak);
    for (const FileEncoding preferred : kEveryEncoding) {
        // For each encoding, encode's whole result is first checked against Qt's converters.
        // EncodedText must then report the same encoding, size and bytes, and its chunks, cut at
        // one to four characters, must join back into those bytes.
        const DocumentFile::Encoded whole = DocumentFile::encode(text, lineBreak, preferred);
        QByteArray expected = wholeEncoding(text, lineBreak, preferred);
        // An empty result for Windows-1252 means the text is outside the code page, so the
        // expected bytes are UTF-8's, as in encode's fallback. An empty text with no break also
        // lands here and gives empty bytes either way.
        if (expected.isEmpty() && preferred == FileEncoding::Windows1252)
            expected = wholeEncoding(text, lineBreak, FileEncoding::Utf8);
        QCOMPARE(whole.bytes, expected);

        const DocumentFile::EncodedText encoded(text, lineBreak, preferred);
        QCOMPARE(encoded.encoding(), whole.encoding);
        QCOMPARE(encoded.size(), expected.size());
        QCOMPARE(encoded.bytes(), expected);
        for (qsizetype chars = 1; chars <= 4; ++chars) {
            QByteArray joined;
            int chunks = 0;
            encoded.forEachChunk(
                [&](QByteArrayView chunk) {
                    ++chunks;
                    joined.append(chunk);
                    // The callback counts and joins every chunk. It returns 1 only for an empty
                    // chunk and 0 for any other.
                    return chunk.isEmpty() ? 1 : 0;
                },
                chars);
            QVERIFY2(joined == expected, qPrintable(u"%1 characters a chunk, encoding %2"_s.arg(chars).arg(int(preferred))));
            // The text is really cut: no chunk holds more than one character
            // over its share.
            QVERIFY(chunks >= text.size() / (chars + 1));
        }
    }
}

// Every character of the Basic Multilingual Plane, against the converter:
// Windows-1252 keeps exactly those it holds, with the converter's byte.
void TestDocumentFile::windows1252EveryCharacter()
{
    // All 65536 UTF-16 code units are tried alone, lone surrogates included, each as a
    // one-character text with no line break.
    for (int c = 0; c < 0x10000; ++c) {
        const QString text{QChar(char16_t(c))};
        // A fresh one each time: its error, once set, stays.
        QStringEncoder converter("windows-1252", QStringConverter::Flag::Stateless);
        const QByteArray byte = converter.encode(text);
        const DocumentFile::Encoded encoded = DocumentFile::encode(text, {}, FileEncoding::Windows1252);
        // Where Qt's converter fails, encode must fall back to UTF-8. Where it succeeds, encode
        // must keep Windows-1252 and produce the converter's exact bytes.
        if (converter.hasError()) {
            QVERIFY2(encoded.encoding == FileEncoding::Utf8, qPrintable(QString::number(c, 16)));
        } else {
            QVERIFY2(encoded.encoding == FileEncoding::Windows1252, qPrintable(QString::number(c, 16)));
            QVERIFY2(encoded.bytes == byte, qPrintable(QString::number(c, 16)));
        }
    }
}

// Seven encodings times three edges give twenty-one rows. CR LF and the surrogate pair are two
// UTF-16 units each, and the euro sign is one.
void TestDocumentFile::writeEncodedAcrossChunks_data()
{
    QTest::addColumn<FileEncoding>("preferred");
    QTest::addColumn<QString>("edge"); // what straddles each chunk's end
    for (const FileEncoding encoding : kEveryEncoding) {
        for (const QString &edge : {u"\r\n"_s, u"\U0001F600"_s, u"\u20ac"_s})
            QTest::addRow("nominal: encoding %d, %s across chunk ends", int(encoding),
                          edge == u"\r\n"_s ? "CR LF" : edge.size() == 2 ? "a surrogate pair" : "a euro sign")
                << encoding << edge;
    }
}

// A save of several chunks, each chunk's end inside what edge is.
void TestDocumentFile::writeEncodedAcrossChunks()
{
    QFETCH(FileEncoding, preferred);
    QFETCH(QString, edge);
    constexpr qsizetype chunk = DocumentFile::EncodedText::CharsPerChunk;
    QString text;
    // Each pass pads with x to one unit before the next multiple of CharsPerChunk and appends edge
    // there. Were a chunk 8 units, CR LF would land at units 7–8, then after 6 more x at 15–16,
    // then at 23–24, while a euro sign would be the last unit of each chunk.
    for (int i = 1; i <= 3; ++i) {
        text += QString(chunk * i - text.size() - 1, u'x');
        text += edge;
    }
    // A character of two UTF-8 bytes and a short tail follow the last edge, so the final chunk is
    // not empty and holds a character that is not ASCII.
    text += u"\u00e9 end"_s;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"page.html"_s);
    // page.html already exists with other content, so the check is that writeFile leaves exactly
    // the new bytes in it.
    QVERIFY(putFile(path, "old\r\n"));
    const DocumentFile::EncodedText encoded(text, u"\r\n"_s, preferred);
    const DocumentFile::Encoded whole = DocumentFile::encode(text, u"\r\n"_s, preferred);
    QCOMPARE(encoded.encoding(), whole.encoding);
    QCOMPARE(DocumentFile::writeFile(path, encoded, {}).error, QString());
    QCOMPARE(contentOf(path), whole.bytes);
    // Decoding the file on disk must give the text plus the CR LF passed as final break, so no
    // character was split or doubled at a chunk edge.
    QCOMPARE(DocumentFile::decode(contentOf(path)).text, text + u"\r\n"_s);
}

void TestDocumentFile::lineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("documentBreak"); // "-" for none
    QTest::addColumn<QString>("finalBreak");    // taken off the end
    QTest::addColumn<qsizetype>("lines");
    QTest::addColumn<qsizetype>("longest");

    // Each row gives a text, the break the document is taken to use, the final break taken off its
    // end, and the line count and longest line that the text area's index reports. An empty text
    // still counts as one line of length 0.
    QTest::newRow("edge: empty") << QString() << u"-"_s << QString() << qsizetype(1) << qsizetype(0);
    QTest::newRow("edge: no break") << u"abc"_s << u"-"_s << QString() << qsizetype(1) << qsizetype(3);
    QTest::newRow("nominal: CR LF") << u"ab\r\nc\r\n"_s << u"\r\n"_s << u"\r\n"_s << qsizetype(3) << qsizetype(2);
    QTest::newRow("nominal: LF") << u"a\nbcd\n"_s << u"\n"_s << u"\n"_s << qsizetype(3) << qsizetype(3);
    QTest::newRow("nominal: lone CR") << u"one\rtwo\r"_s << u"\r"_s << u"\r"_s << qsizetype(3) << qsizetype(3);
    QTest::newRow("edge: lone CR at the very end") << u"abc\r"_s << u"\r"_s << u"\r"_s << qsizetype(2)
                                                   << qsizetype(3);
    QTest::newRow("edge: CR LF document ending in LF") << u"a\r\nb\n"_s << u"\r\n"_s << u"\n"_s << qsizetype(3)
                                                      << qsizetype(1);
    QTest::newRow("edge: LF document ending in CR LF keeps its CR") << u"a\nb\r\n"_s << u"\n"_s << u"\n"_s
                                                                    << qsizetype(3) << qsizetype(1);
    QTest::newRow("edge: CR document ending in CR LF") << u"a\rb\r\n"_s << u"\r"_s << u"\r\n"_s << qsizetype(3)
                                                      << qsizetype(1);
    // U+2029 counts as CR LF for the document's break, is not taken off as a final break, and
    // still splits the text into two lines.
    QTest::newRow("edge: U+2029 counts as CR LF") << u"a\u2029b"_s << u"\r\n"_s << QString() << qsizetype(2)
                                                  << qsizetype(1);
    // CR CR LF holds one lone CR and one CR LF, three lines in all. With one break of each kind,
    // the row expects the lone CR as the document's break.
    QTest::newRow("edge: CR CR LF is two lines") << u"a\r\r\nbb"_s << u"\r"_s << QString() << qsizetype(3)
                                                 << qsizetype(2);
}

void TestDocumentFile::lineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, documentBreak);
    QFETCH(QString, finalBreak);
    QFETCH(qsizetype, lines);
    QFETCH(qsizetype, longest);
    // The "-" argument is what documentLineBreak returns when the text has no break, as the empty
    // and no-break rows expect.
    QCOMPARE(DocumentFile::documentLineBreak(text, u"-"_s), documentBreak);
    // Lines as the text area counts them, for the memory check on open.
    qf::TextField::PreparedText prepared = qf::TextField::prepareText(text);
    QCOMPARE(prepared.index.lineCount(), lines);
    QCOMPARE(prepared.index.longestLine(prepared.text), longest);
    QCOMPARE(DocumentFile::finalLineBreak(text), finalBreak);
    // takeFinalLineBreak removes the break from its argument and returns it, so the remaining text
    // plus the returned break rebuilds the original.
    QString taken = text;
    QCOMPARE(DocumentFile::takeFinalLineBreak(taken), finalBreak);
    QCOMPARE(taken + finalBreak, text);
    // Chopped with its index in step, as an opened file is.
    prepared.chop(finalBreak.size());
    // A LineIndex built from scratch on the shortened text is the reference. After chop, the line
    // count and every line's start must equal what a fresh build gives.
    qf::LineIndex fresh;
    fresh.build(taken);
    QCOMPARE(prepared.text, taken);
    QCOMPARE(prepared.index.lineCount(), fresh.lineCount());
    for (qsizetype line = 0; line < fresh.lineCount(); ++line)
        QCOMPARE(prepared.index.lineStart(line), fresh.lineStart(line));
}

void TestDocumentFile::nativePaths_data()
{
    // Native bytes and the QString they map to. Valid UTF-8 decodes as usual, and the rows show
    // each stray byte becoming U+DC00 plus that byte, written with escaped, so names that are not
    // UTF-8 survive the trip.
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QString>("path");

    QTest::newRow("nominal: ASCII") << QByteArray("/tmp/page.html") << u"/tmp/page.html"_s;
    QTest::newRow("nominal: UTF-8") << QByteArray("/tmp/caf\xc3\xa9.html") << u"/tmp/caf\u00e9.html"_s;
    QTest::newRow("edge: a Latin-1 byte") << QByteArray("/tmp/caf\xe9.html") << escaped(u"/tmp/caf~e9.html");
    QTest::newRow("edge: bad bytes around valid UTF-8") << QByteArray("\xff\xc3\xa9\x80")
                                                        << escaped(u"~ff\u00e9~80");
    QTest::newRow("edge: UTF-8 cut off at the end") << QByteArray("a\xc3") << escaped(u"a~c3");
    // Bytes that would encode a surrogate are not accepted as UTF-8, so the row expects each of
    // the three escaped on its own.
    QTest::newRow("edge: encoded surrogate") << QByteArray("\xed\xb3\xa9") << escaped(u"~ed~b3~a9");
    // A genuine U+FFFD in a name stays that character and is not taken for a failed decode, so it
    // maps back to the same three bytes.
    QTest::newRow("edge: a real U+FFFD stays itself") << QByteArray("\xef\xbf\xbd") << u"\ufffd"_s;
}

void TestDocumentFile::nativePaths()
{
    QFETCH(QByteArray, native);
    QFETCH(QString, path);
    // Both directions are checked, so each row is a full round trip between bytes and QString.
    QCOMPARE(DocumentFile::pathFromNative(native), path);
    QCOMPARE(DocumentFile::nativePath(path), native);
}

void TestDocumentFile::availableMemory()
{
    // The real figure must be positive and below 2^50 bytes (1 PiB), so a negative or wildly large
    // reading fails the test.
    const qint64 available = memory::availableBytes();
    QVERIFY(available > 0);
    QVERIFY(available < qint64(1) << 50);
}

// A quarter of what is available stays free, and never less than 64 MB:
// each row sits on one side of the limit by one byte.
void TestDocumentFile::marginAtItsLimits_data()
{
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("allowed");
    constexpr qint64 mb = qint64(1) << 20;
    // Worked numbers: a quarter of 1024 MB is 256 MB, above the 64 MB floor. So 768 MB may be
    // asked for, but 768 MB plus one byte may not.
    QTest::newRow("edge: a quarter of 1 GB kept, at the limit") << 1024 * mb << 768 * mb << true;
    QTest::newRow("edge: a quarter of 1 GB kept, a byte over") << 1024 * mb << 768 * mb + 1 << false;
    // A quarter of 100 MB is 25 MB, below the floor, so 64 MB is kept back and 36 MB is the most
    // that may be asked for.
    QTest::newRow("edge: 64 MB kept of 100 MB, at the limit") << 100 * mb << 36 * mb << true;
    QTest::newRow("edge: 64 MB kept of 100 MB, a byte over") << 100 * mb << 36 * mb + 1 << false;
    // With 60 MB available, the 64 MB margin alone is already larger, so even one byte is refused,
    // while asking for nothing is still allowed.
    QTest::newRow("edge: less than the margin available") << 60 * mb << qint64(1) << false;
    QTest::newRow("nominal: nothing asked") << 60 * mb << qint64(0) << true;
}

void TestDocumentFile::marginAtItsLimits()
{
    QFETCH(qint64, available);
    QFETCH(qint64, bytes);
    QFETCH(bool, allowed);
    // The override is cleared with -1 before the comparison because a failed QCOMPARE returns from
    // the test function. Otherwise the fixed figure would stay in place for later tests.
    memory::setAvailableBytesForTesting(available);
    const bool answer = memory::canAllocate(bytes);
    memory::setAvailableBytesForTesting(-1);
    QCOMPARE(answer, allowed);
}

// Large reads and decodes ask the kernel for their pages up front; that must
// not touch a byte already there, in the buffer or around it.
void TestDocumentFile::largeBuffersKeepEveryByte()
{
    // Six MiB plus 77 bytes, so the size is not a multiple of 4096.
    std::vector<unsigned char> block((qsizetype(6) << 20) + 77);
    // i * 131 changes from byte to byte, and i >> 12 shifts the pattern every 4096 bytes, so a
    // page that was zeroed, dropped or moved would change the block.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 131 + (i >> 12));
    const std::vector<unsigned char> before = block;
    // The range starts 4099 bytes in and stops 4099 bytes before the end, off any 4096-byte
    // boundary. The untouched bytes on both sides are checked along with the range itself.
    memory::prepareToFill(block.data() + 4099, qint64(block.size()) - 2 * 4099);
    QVERIFY(block == before);

    // A file of several megabytes, ending without a line break and with a
    // character of two bytes, decoded as UTF-8 and as Windows-1252.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray page;
    for (int i = 0; page.size() < (qsizetype(5) << 20); ++i)
        page += "<p>Line " + QByteArray::number(i) + "</p>\r\n";
    page += "caf\xc3\xa9";
    const QString path = dir.filePath(QStringLiteral("large.html"));
    QVERIFY(putFile(path, page));
    const DocumentFile::ReadResult read = DocumentFile::read(path);
    QVERIFY(read.error.isEmpty());
    QCOMPARE(read.bytes, page);
    const DocumentFile::Decoded utf8 = DocumentFile::decode(read.bytes);
    QCOMPARE(utf8.encoding, FileEncoding::Utf8);
    QCOMPARE(utf8.text, QString::fromUtf8(page));
    // The extra byte 0xe9 leaves invalid UTF-8 at the end, so the whole file falls back to
    // Windows-1252 with one character a byte: page.size() + 1 characters, the last four being 'f'
    // and the three bytes after it.
    const DocumentFile::Decoded other = DocumentFile::decode(page + "\xe9");
    QCOMPARE(other.encoding, FileEncoding::Windows1252);
    QCOMPARE(other.text.size(), page.size() + 1);
    QCOMPARE(other.text.right(4), QStringLiteral("\u00c3\u00a9\u00e9").prepend(u'f'));
}

void TestDocumentFile::read_data()
{
    QTest::addColumn<QString>("name"); // in the temporary folder; absolute when it starts with /
    QTest::addColumn<bool>("ok");

    // read() creates every named entry in the temporary folder; the absolute /dev/zero and the
    // empty path are used as they are. Only page.html must read.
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
    // The content holds a NUL and a CR LF, so the bytes read are compared exactly, with no text
    // handling in between.
    const QByteArray page("<p>\0x\r\n", 7);
    QVERIFY(putFile(dir.filePath(QStringLiteral("page.html")), page));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0644), 0);
    QFile huge(dir.filePath(QStringLiteral("huge.html")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.resize(DocumentFile::MaxSize + 1)); // sparse: costs no disk
    huge.close();

    // An empty name stays empty and an absolute one is used as given; any other name is resolved
    // inside the temporary folder.
    const QString path = name.isEmpty() || name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name);
    const DocumentFile::ReadResult result = DocumentFile::read(path);
    QCOMPARE(result.error.isEmpty(), ok);
    // A failed read must return no bytes at all, not part of the file.
    QCOMPARE(result.bytes, ok ? page : QByteArray());
}

void TestDocumentFile::writeKeepsModeAndOwner_data()
{
    QTest::addColumn<int>("mode"); // -1: no file yet
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("group");

    QTest::newRow("nominal: new file takes the umask") << -1 << -1 << -1;
    QTest::newRow("nominal: 0644") << 0644 << -1 << -1;
    QTest::newRow("edge: private 0600") << 0600 << -1 << -1;
    QTest::newRow("edge: setgid 02755") << 02755 << -1 << -1;
    QTest::newRow("edge: read-only 0444 (root may write it)") << 0444 << -1 << -1;
    // Only this row changes owner and group, which needs root; the other rows run as any user.
    QTest::newRow("edge: another owner and group") << 0640 << 65534 << 65534;
}

void TestDocumentFile::writeKeepsModeAndOwner()
{
    QFETCH(int, mode);
    QFETCH(int, owner);
    QFETCH(int, group);
    if (owner >= 0 && ::geteuid() != 0)
        QSKIP("giving a file to another owner needs root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QByteArray path8 = QFile::encodeName(path);
    if (mode >= 0) {
        QVERIFY(putFile(path, "old content"));
        // chown comes before chmod because a chown can clear the set-user-ID and set-group-ID
        // bits, which would undo the mode just set.
        if (owner >= 0)
            QCOMPARE(::chown(path8.constData(), uid_t(owner), gid_t(group)), 0);
        QCOMPARE(::chmod(path8.constData(), mode_t(mode)), 0);
    }
    // before is taken even when there is no file yet; statusOf then returns zeros, and those rows
    // do not use them.
    const struct stat before = statusOf(path);

    QCOMPARE(DocumentFile::write(path, "new\r\n"), QString());
    QCOMPARE(contentOf(path), QByteArray("new\r\n"));
    // Only page.html may remain, so neither a temporary file nor a backup is left behind.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("page.html")});
    const struct stat after = statusOf(path);
    if (mode < 0) {
        // The umask can only be read by setting it, so it is set to 0 and put straight back. With
        // a umask of 022, a new file is expected as 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(after.st_mode & 07777, 0666 & ~mask);
        return;
    }
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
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
    // dangling.html points, relative to the folder, at a file that does not exist yet.
    QVERIFY(QFile::link(QStringLiteral("real/new.html"), dir.filePath(QStringLiteral("dangling.html"))));

    // Writing through the chain must reach real/page.html, keep its 0640 mode, and leave both
    // links pointing where they did.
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
    // The new file is made where the dangling link points, and no temporary is left in real.
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("real"))),
             (QStringList{QStringLiteral("new.html"), QStringLiteral("page.html")}));

    // A link to itself cannot be resolved, so the write must return an error.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("loop.html")), dir.filePath(QStringLiteral("loop.html"))));
    QVERIFY(!DocumentFile::write(dir.filePath(QStringLiteral("loop.html")), "x").isEmpty());
}

void TestDocumentFile::writeHardLinkInPlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    QVERIFY(putFile(path, "a longer old content"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const struct stat before = statusOf(path);

    // With a second hard link, replacing the file would split the two names. The write must keep
    // the inode and a link count of 2, and the shorter new content shows the file was cut to its
    // new length with no old bytes after it.
    QCOMPARE(DocumentFile::write(path, "short"), QString());
    const struct stat after = statusOf(path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, nlink_t(2));
    QCOMPARE(contentOf(path), QByteArray("short"));
    QCOMPARE(contentOf(other), QByteArray("short"));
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

    // An empty name is passed as it is, and any other name is made absolute in the folder. Each
    // target must be refused with a message, and the listing must be unchanged, so no temporary is
    // left and the folder and FIFO keep their types.
    QVERIFY(!DocumentFile::write(name.isEmpty() ? name : dir.filePath(name), "content").isEmpty());
    QCOMPARE(entriesOf(dir.path()), before);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    QVERIFY(S_ISFIFO(statusOf(dir.filePath(QStringLiteral("fifo"))).st_mode));
}

void TestDocumentFile::fullDisk_data()
{
    QTest::addColumn<bool>("hardLink"); // a second link: written in place
    QTest::addColumn<bool>("reserve");
    QTest::addColumn<int>("newKib"); // the old file has 20 KiB, the disk 64 KiB
    QTest::addColumn<bool>("fits");

    // Worked numbers: the old file is 20 KiB and 7 bytes on a 64 KiB disk. 8 KiB of new content
    // fits beside it and 100 KiB fits nowhere. 50 KiB would fit alone, but a replacing write holds
    // old and new together, about 70 KiB, so it fails.
    QTest::newRow("nominal: content that fits") << false << true << 8 << true;
    QTest::newRow("robustness: replacing, the reservation fails") << false << true << 100 << false;
    // Without a reservation, the replacing write itself runs out of space, and the short write
    // must be reported as an error.
    QTest::newRow("robustness: replacing, a short write is caught") << false << false << 100 << false;
    QTest::newRow("robustness: replacing, old and new together do not fit") << false << true << 50 << false;
    QTest::newRow("robustness: in place, the reservation fails") << true << true << 100 << false;
    // In place and without a reservation, the disk fills part-way through the write, and the old
    // content must be back in the same file.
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
        // other.html sorts before page.html, so it goes first in the expected listing.
        names.prepend(QStringLiteral("other.html"));
    }
    struct statvfs space;
    QCOMPARE(::statvfs(QFile::encodeName(dir.path()).constData(), &space), 0);
    // Free blocks before the write: after a failure the count must be the same, so no temporary,
    // backup or reservation is left holding space.
    const auto freeBefore = space.f_bfree;

    const QByteArray fresh = sample(newKib * 1024, 'n');
    DocumentFile::WriteOptions options;
    options.reserveSpace = reserve;
    const QString error = DocumentFile::write(path, fresh, options);
    QCOMPARE(error.isEmpty(), fits);
    QVERIFY(contentOf(path) == (fits ? fresh : old)); // QVERIFY: no 100 KiB dump on failure
    if (hardLink)
        QVERIFY(contentOf(dir.filePath(QStringLiteral("other.html"))) == contentOf(path));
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

    const int nobody = 65534;
    const QString read = QStringLiteral("read");
    const QString write = QStringLiteral("write");
    // Root sets up the folder and file; the probe then tries the operation. Each row says whether
    // the probe must succeed and whether the file keeps its inode. A writable file in a read-only
    // folder cannot be replaced, and another owner's writable file keeps its owner, so both rows
    // expect an in-place write.
    QTest::newRow("nominal: own file in a writable folder is replaced")
        << 0777 << 0644 << nobody << write << true << false;
    QTest::newRow("robustness: read-only file is refused") << 0777 << 0444 << 0 << write << false << false;
    QTest::newRow("robustness: unreadable file is refused") << 0777 << 0600 << 0 << read << false << false;
    QTest::newRow("robustness: read-only folder refuses a new file") << 0755 << -1 << 0 << write << false << false;
    QTest::newRow("edge: writable file in a read-only folder is written in place")
        << 0755 << 0644 << nobody << write << true << true;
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
    // The temporary folder is opened with 0755 so the probe's user can reach f inside it.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = dir.filePath(QStringLiteral("f"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/page.html");
    if (fileMode >= 0) {
        QVERIFY(putFile(path, "old"));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), uid_t(fileOwner), gid_t(fileOwner)), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)), 0);
    }
    // The folder's mode is set last, after root has made the file in it, so a 0755 folder still
    // holds its page.html.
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
    // Exit code 2 is taken to mean the probe did not run its check at all, and its error output is
    // shown; otherwise exit code 0 must match ok.
    QVERIFY(probe.waitForFinished(30000));
    QVERIFY2(probe.exitCode() != 2, probe.readAllStandardError().constData());
    QCOMPARE(probe.exitCode() == 0, ok);

    // The file must hold "new" only after a successful write; a refused write, or any read, leaves
    // "old".
    const QByteArray expected = (ok && operation == QLatin1String("write")) ? "new" : "old";
    if (fileMode >= 0) {
        QCOMPARE(contentOf(path), expected);
        const struct stat after = statusOf(path);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
        // The inode may change only when a successful write replaced the file; in-place rows,
        // failures and reads keep it.
        QCOMPARE(after.st_ino == before.st_ino, inPlace || !ok || operation == QLatin1String("read"));
    }
    QCOMPARE(entriesOf(folder), fileMode >= 0 ? QStringList{QStringLiteral("page.html")} : QStringList{});
    // The state folder's subfolder must hold no files afterwards, so any backup registered during
    // an in-place write has been removed.
    QCOMPARE(QDir(state + QStringLiteral("/quillforge")).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void TestDocumentFile::identityOfReadAndWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QString link = dir.filePath(QStringLiteral("link.html"));
    QVERIFY(putFile(path, "old"));
    QVERIFY(QFile::link(QStringLiteral("page.html"), link));

    // Reading through the link gives the identity of the file it resolves to: the target path in
    // native bytes, its size of 3 and its inode.
    const DocumentFile::ReadResult read = DocumentFile::read(link);
    QCOMPARE(read.identity.kind, FileIdentity::Kind::Regular);
    QCOMPARE(read.identity.target, QFile::encodeName(path));
    QCOMPARE(read.identity.size, 3);
    QCOMPARE(read.identity.inode, quint64(statusOf(path).st_ino));
    // identify must give that same identity whether it is passed the link or the file itself.
    QCOMPARE(DocumentFile::identify(link), read.identity);
    QCOMPARE(DocumentFile::identify(path), read.identity);

    // Same size, same second: only the inode and the nanoseconds tell.
    DocumentFile::WriteOptions options;
    options.expected = &read.identity;
    // With expected set to the identity as read, the write goes ahead because nothing changed.
    // changed must be false, and the returned identity must differ from the read one and match a
    // fresh identify.
    const DocumentFile::WriteResult written = DocumentFile::writeFile(link, "new", options);
    QCOMPARE(written.error, QString());
    QVERIFY(!written.changed);
    QCOMPARE(DocumentFile::identify(link), written.identity);
    QVERIFY(written.identity != read.identity);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contentOf(path), QByteArray("new"));

    // Missing is only for a name with nothing behind it; a folder and a link loop are both
    // reported as Other.
    QCOMPARE(DocumentFile::identify(dir.filePath(QStringLiteral("none.html"))).kind, FileIdentity::Kind::Missing);
    QCOMPARE(DocumentFile::identify(dir.path()).kind, FileIdentity::Kind::Other);
    QVERIFY(QFile::link(QStringLiteral("loop.html"), dir.filePath(QStringLiteral("loop.html"))));
    QCOMPARE(DocumentFile::identify(dir.filePath(QStringLiteral("loop.html"))).kind, FileIdentity::Kind::Other);
}

// What another program did to page.html since it was read, and whether the
// write was told to expect that (as after the user agreed to overwrite).
void TestDocumentFile::writeOnlyTheCheckedFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<bool>("written");

    // Each outside change from the shared list gives two rows: refused when the write expects the
    // identity as read, and written when it expects the identity after the change.
    for (const QString &change : test::kOutsideChanges) {
        QTest::addRow("robustness: %s, refused", qPrintable(change)) << change << false << false;
        QTest::addRow("nominal: %s, overwritten when agreed", qPrintable(change)) << change << true << true;
    }
    // Same inode and the same size, only the modification time a nanosecond later, and this must
    // still count as a change.
    QTest::newRow("robustness: rewritten in place a nanosecond later, refused")
        << QStringLiteral("touched") << false << false;
    QTest::newRow("nominal: unchanged") << QStringLiteral("unchanged") << false << true;
}

void TestDocumentFile::writeOnlyTheCheckedFile()
{
    QFETCH(QString, change);
    QFETCH(bool, agreed);
    QFETCH(bool, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    QVERIFY(putFile(path, "old text\r\n"));
    QVERIFY(putFile(other, "someone else's"));
    const FileIdentity read = DocumentFile::read(path).identity;
    QByteArray changed;
    if (change == QLatin1String("touched")) {
        // Same inode and size; a rewrite in the same tick of the clock
        // would not show at all, so the time is set.
        QVERIFY(putFile(path, "OLD TEXT\r\n"));
        // UTIME_OMIT leaves the access time alone; only the modification time is set, to the read
        // time plus one nanosecond.
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
        times[1].tv_sec = time_t(read.modifiedSeconds);
        times[1].tv_nsec = long(read.modifiedNanoseconds + 1);
        // The nanoseconds carry into the seconds: a read time ending in 999999999 ns plus one
        // gives 1000000000, so it becomes the next second and 0 ns.
        if (times[1].tv_nsec >= 1000000000) {
            times[1].tv_sec += 1;
            times[1].tv_nsec -= 1000000000;
        }
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        changed = "OLD TEXT\r\n";
    } else {
        changed = test::changeOutside(change, path, other);
    }
    const bool unchanged = change == QLatin1String("unchanged");
    // Only the unchanged row may still match the identity taken at read time; every other change,
    // the touched one included, must show.
    QCOMPARE(DocumentFile::identify(path) == read, unchanged);

    // now describes the file the read identity leads to, as it is after the change. Passing it as
    // expected lets the write through, while passing read makes it fail.
    const FileIdentity now = DocumentFile::identifyTarget(read);
    DocumentFile::WriteOptions options;
    options.expected = agreed ? &now : &read;
    const DocumentFile::WriteResult result = DocumentFile::writeFile(path, "mine", options);
    QCOMPARE(result.error.isEmpty(), written);
    // changed must be the opposite of written in every row, so a refusal reports the change and
    // leaves the outside content in the file.
    QCOMPARE(result.changed, !written);
    QCOMPARE(contentOf(path), written ? QByteArray("mine") : changed);
    // Never through a link that was not there when the file was read.
    QCOMPARE(contentOf(other), QByteArray("someone else's"));
    if (written) {
        // After a write, the name is a plain file, whatever the outside change had put there, and
        // its identity is the one the write returned.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(DocumentFile::identify(path), result.identity);
    }
    QStringList names{QStringLiteral("other.html")};
    // page.html is absent only when it was deleted from outside and the write was refused.
    if (written || change != QLatin1String("deleted"))
        names.append(QStringLiteral("page.html"));
    QCOMPARE(entriesOf(dir.path()), names);
}

void TestDocumentFile::temporaryNames_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("nominal: says whose it is") << QByteArray("page.html")
                                               << QByteArray(".page.html.quillforge-4242-00c0ffee.tmp");
    // The document name's bytes are copied as they are, so a name that is not UTF-8 keeps its
    // byte.
    QTest::newRow("edge: a name that is not UTF-8") << QByteArray("caf\xe9.html")
                                                    << QByteArray(".caf\xe9.html.quillforge-4242-00c0ffee.tmp");
    // Worked length: a dot, 209 bytes of the name and the 29-byte suffix of this row make 1 + 209
    // + 29 = 239 bytes.
    const QByteArray longest(255, 'x');
    QTest::newRow("edge: the longest name is cut to fit a folder")
        << longest << QByteArray("." + longest.left(209) + ".quillforge-4242-00c0ffee.tmp");
}

void TestDocumentFile::temporaryNames()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, name);
    QCOMPARE(DocumentFile::temporaryName(document, 4242, 0xc0ffee), name);
    // The largest pid and number must still fit in 255 bytes. With the pid written in decimal as
    // in the rows, 19 digits in place of 4 give 239 + 15 = 254.
    QVERIFY(DocumentFile::temporaryName(document, std::numeric_limits<qint64>::max(), ~0u).size() <= 255);
}

// A write of page.html removes what earlier writes of page.html left behind
// when their process is gone, and nothing else.
void TestDocumentFile::staleTemporaries_data()
{
    QTest::addColumn<QString>("owner"); // "dead", "live" or "self"
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("folder"); // a folder of that name instead of a file
    QTest::addColumn<bool>("removed");

    QTest::newRow("nominal: a dead process's temporary file is removed") << "dead" << QByteArray("page.html")
                                                                         << false << true;
    QTest::newRow("nominal: another running editor's is kept") << "live" << QByteArray("page.html") << false
                                                               << false;
    QTest::newRow("edge: this process's own is kept") << "self" << QByteArray("page.html") << false << false;
    QTest::newRow("edge: another document's is kept") << "dead" << QByteArray("other.html") << false << false;
    QTest::newRow("robustness: a folder of that name is kept") << "dead" << QByteArray("page.html") << true
                                                               << false;
}

void TestDocumentFile::staleTemporaries()
{
    QFETCH(QString, owner);
    QFETCH(QByteArray, document);
    QFETCH(bool, folder);
    QFETCH(bool, removed);

    // self uses this process's pid. live uses the parent's, which runs for as long as the test
    // does. dead uses the pid of a true process that has already finished.
    qint64 pid = ::getpid();
    if (owner == QLatin1String("live")) {
        pid = ::getppid();
    } else if (owner == QLatin1String("dead")) {
        // processId is read after waitForStarted and before waitForFinished, while the process is
        // running, so a real pid is captured.
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        pid = gone.processId();
        QVERIFY(gone.waitForFinished());
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(putFile(path, "old"));
    // The leftover is named with the writer's own temporaryName, for document and the chosen pid,
    // so only the owner, the document and its kind change between rows.
    const QString leftover = dir.filePath(QFile::decodeName(DocumentFile::temporaryName(document, pid, 0x1234)));
    if (folder)
        QVERIFY(QDir().mkdir(leftover));
    else
        QVERIFY(putFile(leftover, "half a save"));

    QCOMPARE(DocumentFile::write(path, "new"), QString());
    QCOMPARE(contentOf(path), QByteArray("new"));
    // The leftover must be gone only in the dead-process row; leftovers that are live, this
    // process's own, another document's, or a folder all stay.
    QCOMPARE(QFileInfo::exists(leftover), !removed);
}

// A save killed after its k-th step (temporary file made, each 1 MiB chunk,
// synced, renamed) leaves the whole old or the whole new file; the next save
// clears what it left.
void TestDocumentFile::killedDuringSave_data()
{
    // step tells after which step the save in the probe dies, and renamed tells whether the new
    // content should be in place by then.
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("renamed");

    // 3 MiB and a bit: 4 chunks, so steps 1 to 7.
    QTest::newRow("robustness: killed after making the temporary file") << 1 << false;
    QTest::newRow("robustness: killed after the first chunk") << 2 << false;
    QTest::newRow("robustness: killed after the third chunk") << 4 << false;
    QTest::newRow("robustness: killed after the last chunk") << 5 << false;
    QTest::newRow("robustness: killed after syncing") << 6 << false;
    QTest::newRow("robustness: killed right after the rename") << 7 << true;
}

void TestDocumentFile::killedDuringSave()
{
    QFETCH(int, step);
    QFETCH(bool, renamed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    // Old and new differ in size and at every byte, so a mix of the two, or a cut-off copy, cannot
    // pass for either one.
    const QByteArray old = sample(3 * 1024 * 1024 + 17, 'o');
    const QByteArray fresh = sample(3 * 1024 * 1024 + 9, 'n');
    QVERIFY(putFile(path, old));

    QProcess probe;
    // The probe gets the path, the size of the new content and the step. It must end in a crash,
    // and if it exits normally its output is shown.
    probe.start(QStringLiteral(QUILL_DOCUMENTFILE_PROBE),
                {QStringLiteral("kill"), path, QString::number(fresh.size()), QString::number(step)});
    QVERIFY(probe.waitForFinished(30000));
    QVERIFY2(probe.exitStatus() == QProcess::CrashExit,
             (probe.readAllStandardOutput() + probe.readAllStandardError()).constData());

    const QByteArray after = contentOf(path);
    QVERIFY2(after == (renamed ? fresh : old), "a killed save must leave the old or the new file whole");
    const QStringList left = entriesOf(dir.path());
    // Before the rename, the half-made temporary file is the one extra entry; its leading dot
    // sorts it before page.html, so it comes first.
    QCOMPARE(left.size(), renamed ? 1 : 2);
    if (!renamed) {
        QVERIFY2(left.first().startsWith(QStringLiteral(".page.html.quillforge-")), qPrintable(left.first()));
        QVERIFY(left.first().endsWith(QStringLiteral(".tmp")));
    }

    // The next ordinary save must remove that leftover, since its process is gone.
    QCOMPARE(DocumentFile::write(path, "next save"), QString());
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("page.html")});
}

namespace {

// The calls with the names that change from run to run made fixed.
QStringList fixedNames(const QStringList &calls)
{
    // Temporary names hold a pid and eight hex digits, record files a stem of two numbers, and
    // backups two numbers as well. Each is replaced with a fixed word, so recorded call lists
    // compare as plain strings; for example "12-3.journal" becomes "STEM.journal", with \1 keeping
    // the suffix.
    static const QRegularExpression temporary(QStringLiteral(R"(quillforge-\d+-[0-9a-f]{8}\.tmp)"));
    static const QRegularExpression stem(QStringLiteral(R"(\d+-\d+\.(temporaries|backup|journal))"));
    static const QRegularExpression backup(QStringLiteral(R"(quillforge-backup-\d+-\d+)"));
    QStringList fixed;
    for (QString call : calls) {
        call.replace(temporary, QStringLiteral("quillforge-TEMP.tmp"));
        call.replace(stem, QStringLiteral("STEM.\\1"));
        call.replace(backup, QStringLiteral("quillforge-backup-STEM"));
        fixed.append(call);
    }
    return fixed;
}

} // namespace

// A file replaced through a new one: its record first, then write, sync,
// close, rename, sync of the folder, in that order; and until the rename the
// old content is what the name shows, whole.
void TestDocumentFile::replacingWriteOrder()
{
    test::StateHome home;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(putFile(path, "old text\r\n"));
    const QByteArray fresh = QByteArray(3 << 20, 'n') + "\r\n";
    const QString temporary = QStringLiteral(".page.html.quillforge-TEMP.tmp");

    test::RecordingFileSystem files;
    bool renamed = false;
    QStringList wrong;
    // After every recorded call, page.html must hold the whole old text until the temporary is
    // renamed onto it, and the whole new text from then on. At the temporary's fsync, its content
    // must already be complete.
    files.afterCall = [&](const QString &call) {
        const QStringList fixed = fixedNames({call});
        if (fixed.first() == QStringLiteral("rename ") + temporary + QStringLiteral(" to page.html"))
            renamed = true;
        if (contentOf(path) != (renamed ? fresh : QByteArray("old text\r\n")))
            wrong.append(QStringLiteral("after ") + fixed.first());
        if (fixed.first() == QStringLiteral("fsync ") + temporary) {
            const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            for (const QString &name : names) {
                if (name.endsWith(QLatin1String(".tmp")) && contentOf(dir.filePath(name)) != fresh)
                    wrong.append(QStringLiteral("temporary incomplete at its fsync"));
            }
        }
    };
    QCOMPARE(DocumentFile::write(path, fresh), QString());
    files.afterCall = nullptr;
    QCOMPARE(wrong, QStringList());

    const QStringList calls = fixedNames(files.calls());
    // From the temporary's open onward, the calls must be exactly this sequence, so nothing else
    // happens between the write and the folder's sync.
    const qsizetype created = calls.indexOf(QStringLiteral("open ") + temporary);
    QVERIFY2(created > 0, qPrintable(calls.join(u'\n')));
    QCOMPARE(calls.mid(created),
             (QStringList{QStringLiteral("open ") + temporary, QStringLiteral("write ") + temporary,
                          QStringLiteral("fsync ") + temporary, QStringLiteral("close ") + temporary,
                          QStringLiteral("rename ") + temporary + QStringLiteral(" to page.html"),
                          QStringLiteral("fsync folder"), QStringLiteral("close folder")}));
    // Recorded, synced, before the temporary file exists.
    const qsizetype recorded = calls.indexOf(QStringLiteral("rename STEM.temporaries.tmp to STEM.temporaries"));
    QVERIFY2(recorded > 0 && recorded < created, qPrintable(calls.join(u'\n')));
    // The record's own temporary file is synced before it is renamed into place.
    QVERIFY(calls.indexOf(QStringLiteral("fsync STEM.temporaries.tmp")) < recorded);
    // No record may be left once the save is done.
    QCOMPARE(home.entries(), QStringList());
}

// A file with a second name is overwritten in place: not one byte of it is
// written before a complete, synced copy of the old content is on disk and
// recorded; the copy goes only once the new content is synced.
void TestDocumentFile::inPlaceWriteOrder()
{
    test::StateHome home;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QByteArray old = QByteArray(3 << 20, 'o') + "\r\n";
    QVERIFY(putFile(path, old));
    // The second name makes this write happen in place, not by replacing the file.
    QVERIFY(::link(QFile::encodeName(path).constData(),
                   QFile::encodeName(dir.filePath(QStringLiteral("link.html"))).constData()) == 0);
    const QString copyName = QStringLiteral(".page.html.quillforge-backup-STEM");

    test::RecordingFileSystem files;
    QStringList wrong;
    // Only the write to page.html is checked: at that moment a backup holding all of the old
    // content must exist, and home must show one entry.
    files.afterCall = [&](const QString &call) {
        if (fixedNames({call}).first() != QLatin1String("write page.html"))
            return;
        QString copy;
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            if (name.contains(QLatin1String("quillforge-backup-")))
                copy = dir.filePath(name);
        }
        if (copy.isEmpty() || contentOf(copy) != old)
            wrong.append(QStringLiteral("no whole copy when the file is first written"));
        if (home.entries().size() != 1)
            wrong.append(QStringLiteral("the copy is not recorded"));
    };
    QCOMPARE(DocumentFile::write(path, "new\r\n"), QString());
    files.afterCall = nullptr;
    QCOMPARE(wrong, QStringList());
    QCOMPARE(contentOf(path), QByteArray("new\r\n"));

    const QStringList calls = fixedNames(files.calls());
    const auto at = [&calls](const QString &call) { return calls.indexOf(call); };
    const qsizetype firstRecord = at(QStringLiteral("rename STEM.backup.tmp to STEM.backup"));
    const qsizetype copyMade = at(QStringLiteral("open ") + copyName);
    const qsizetype copySynced = at(QStringLiteral("fsync ") + copyName);
    // The record is written more than once, and lastIndexOf finds the last time it is written.
    const qsizetype secondRecord = calls.lastIndexOf(QStringLiteral("rename STEM.backup.tmp to STEM.backup"));
    const qsizetype written = at(QStringLiteral("write page.html"));
    const qsizetype synced = at(QStringLiteral("fsync page.html"));
    const qsizetype copyGone = at(QStringLiteral("unlink ") + copyName);
    const QList<qsizetype> order{firstRecord, copyMade, copySynced, secondRecord, written, synced, copyGone};
    // indexOf gives -1 for a call never made. Any -1 after the non-negative firstRecord breaks the
    // ascending order, so every listed call must be present and in this order.
    QVERIFY2(std::is_sorted(order.begin(), order.end()) && firstRecord >= 0 && secondRecord > firstRecord,
             qPrintable(calls.join(u'\n')));
    QCOMPARE(home.entries(), QStringList());
}

// The journal: a temporary file written, synced and closed, renamed over the
// journal, the folder synced; never written in place.
void TestDocumentFile::journalWriteOrder()
{
    test::StateHome home;
    RecoveredText text{QStringLiteral("/srv/page.html"), QStringLiteral("/srv/page.html"), FileEncoding::Utf8,
                       QStringLiteral("\r\n"), QStringLiteral("typed")};
    // The recovery folder is made before the recording file system exists, so the recorded list
    // starts with the journal's open.
    QVERIFY(recovery::makeFolder().isEmpty());
    test::RecordingFileSystem files;
    RecoveryJournal journal([&] { return std::optional<RecoveredText>(text); });
    journal.setClock(std::make_unique<test::FakeRecoveryClock>());
    journal.writeNow();
    QCOMPARE(fixedNames(files.calls()),
             (QStringList{QStringLiteral("open STEM.journal.tmp"), QStringLiteral("write STEM.journal.tmp"),
                          QStringLiteral("fsync STEM.journal.tmp"), QStringLiteral("close STEM.journal.tmp"),
                          QStringLiteral("rename STEM.journal.tmp to STEM.journal"), QStringLiteral("open folder"),
                          QStringLiteral("fsync folder"), QStringLiteral("close folder")}));
    journal.discard();
}

// Runs all the slots without creating a GUI application. The moc include supplies the meta-object
// code for the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestDocumentFile)
#include "tst_documentfile.moc"
