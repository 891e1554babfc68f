#pragma once

#include "platform/progress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

namespace qf {

// UTF-16 and UTF-32 files are only recognised by their byte-order mark. A
// file's mark belongs to its encoding, never to its text: nothing can be
// typed before it. Utf8WithMark comes last, as journals store the number.
enum class FileEncoding { Utf8, Windows1252, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Utf8WithMark };

// What a document's file was when it was last read or written: where its path
// led, symbolic links followed, and what was found there. Two looks at a path
// that compare equal found the same, unchanged file.
struct FileIdentity
{
    enum class Kind { Missing, Regular, Link, Other };

    QByteArray target; // the path as the file system names it, links resolved
    Kind kind = Kind::Missing;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const FileIdentity &) const = default;
};

// Document files on disk: reading them whole, telling their encoding,
// encoding text back, and replacing a file's content without ever leaving a
// half-written file behind.
//
// Errors are returned as text (empty on success); the commands show their own
// fixed messages and keep the detail for nobody but tests.
class DocumentFile
{
public:
    // Larger files are refused on reading: the text area could not hold them
    // with room to spare, and reading one must not take the editor down.
    static constexpr qint64 MaxSize = qint64(256) << 20;

    struct ReadResult
    {
        QByteArray bytes;
        QString error;
        // Set when the file was refused for its size.
        bool tooLarge = false;
        FileIdentity identity; // of the file that was read
    };
    // Reads a regular file whole. Folders, devices, FIFOs and sockets are
    // refused by their status before anything is opened, so nothing blocks.
    // Reports the bytes read to progress, when given.
    static ReadResult read(const QString &path, ProgressSink *progress = nullptr);

    struct Decoded
    {
        QString text;
        FileEncoding encoding = FileEncoding::Utf8;
    };
    // A UTF-16 or UTF-32 byte-order mark tells its encoding; valid UTF-8 is
    // read as UTF-8 (with its mark, if any); anything else as Windows-1252,
    // every byte one character. The mark is left out of the text: a U+FEFF
    // right after it is a character of the text. Whatever is read, encoding the
    // text again in the same encoding gives back the same bytes: a file that
    // would not (a cut-off UTF-16 file, say) is read as Windows-1252.
    static Decoded decode(const QByteArray &bytes);

    struct Encoded
    {
        QByteArray bytes;
        FileEncoding encoding = FileEncoding::Utf8;
    };
    // text followed by lineBreak, in the preferred encoding, or in UTF-8 when
    // Windows-1252 cannot hold a character of it. Every encoding but UTF-8
    // and Windows-1252 starts with exactly one mark.
    static Encoded encode(QStringView text, QStringView lineBreak, FileEncoding preferred);

    // A text as its file holds it (the mark, the text, then lineBreak),
    // made a chunk at a time as it is written, so that no copy of the whole
    // file is held. The text is shared, not copied: it cannot change under
    // the write. Encodes as encode() does, to the byte.
    class EncodedText
    {
    public:
        static constexpr qsizetype CharsPerChunk = qsizetype(1) << 18;

        // Counts the bytes of the text, and whether Windows-1252 holds it.
        EncodedText(const QString &text, const QString &lineBreak, FileEncoding preferred);

        FileEncoding encoding() const { return m_encoding; }
        qsizetype size() const { return m_size; }
        // Gives take the bytes in order, never an empty chunk, and stops at
        // its first nonzero answer, which it returns. No chunk ends inside a
        // surrogate pair; tests cross chunk edges with small chunks.
        int forEachChunk(const std::function<int(QByteArrayView)> &take,
                         qsizetype charsPerChunk = CharsPerChunk) const;
        QByteArray bytes() const;

    private:
        QString m_text;
        QString m_lineBreak;
        FileEncoding m_encoding = FileEncoding::Utf8;
        qsizetype m_size = 0;
    };

    // The line break a document uses (see textfield/linebreakrule.h); noBreak
    // when the text has no line break at all.
    static QString documentLineBreak(QStringView text, const QString &noBreak);
    // Removes the final line break of a file's text, the one saving appends,
    // and returns it (empty when the text ends without one). That is the
    // document's own break when the text ends with it, else whichever break
    // ends the text (a CR LF document ending in a lone LF, say).
    static QString takeFinalLineBreak(QString &text);
    // The break takeFinalLineBreak() would take, leaving text as it is.
    static QString finalLineBreak(QStringView text);

    // Native file names: a name that is not valid UTF-8 keeps each byte that
    // does not decode as U+DC80 + byte, so that it can be opened and saved
    // again under the same bytes.
    static QString pathFromNative(QByteArrayView native);
    static QByteArray nativePath(const QString &path);
    // Where path leads now and what is there; Other when it cannot be told.
    static FileIdentity identify(const QString &path);
    // What is at known.target now, without following a link found there:
    // what a write with known as its expectation would meet.
    static FileIdentity identifyTarget(const FileIdentity &known);
    // For a file whose last known state is lost: what path leads to, as if
    // nothing were there; any file found there then counts as changed.
    static FileIdentity unknownIdentity(const QString &path);
    // A file that grants nobody writing, which this process may write all
    // the same (as the superuser can).
    static bool isProtectedButWritable(const QString &path);

    struct WriteOptions
    {
        // Reserves the space before writing, so a full disk fails before the
        // old file is touched. Tests turn it off to reach the checked writes.
        bool reserveSpace = true;
        // When set, the file written is expected->target, which must still be
        // as expected says; otherwise nothing is written and the result says
        // changed. A symbolic link found there is replaced, never followed.
        const FileIdentity *expected = nullptr;
        // For crash tests: called after each step of a replacing write (the
        // temporary file made, each chunk written, synced, renamed).
        std::function<void()> afterStep;
        // Called after each chunk an in-place write puts on disk (the backup
        // copy's and the new content's), for tests that stop a save midway.
        std::function<void()> afterInPlaceWrite = {};
        // Told the bytes written so far, after each chunk of the new content.
        ProgressSink *progress = nullptr;
    };
    struct WriteResult
    {
        QString error; // empty on success
        bool changed = false; // the file was not as expected; nothing was written
        FileIdentity identity; // of the file written
    };
    // Replaces the content of path with bytes, or creates the file.
    //
    // The content goes to a new file in the same folder, which is synced and
    // then renamed over the old one, taking its mode, owner and group. A path
    // that is a symbolic link writes the link's final target. A file with
    // several hard links, one whose owner could not be restored, or one in a
    // folder where no new file may be created is overwritten in place instead,
    // so that its identity survives. Any failure leaves the old file as it was.
    //
    // Before an in-place write, a complete synced copy of the old content is
    // kept beside the file (or in the recovery folder when the file's folder
    // takes no new file) and registered in the recovery folder; it goes once
    // the new content is synced. Should the process die in between, the next
    // start offers the copy. A file that can be read is not written without one.
    // The new file is made under a hidden name that tells whose it is (the
    // document's name and the process id); one left behind by a process that
    // is gone is removed when the same document is written next.
    static WriteResult writeFile(const QString &path, QByteArrayView bytes, const WriteOptions &options);
    // The same, with the bytes encoded as they are written.
    static WriteResult writeFile(const QString &path, const EncodedText &content, const WriteOptions &options);
    static QString write(const QString &path, QByteArrayView bytes, const WriteOptions &options)
    {
        return writeFile(path, bytes, options).error;
    }
    static QString write(const QString &path, QByteArrayView bytes)
    {
        return write(path, bytes, WriteOptions{});
    }

    // The hidden name a write of the file named documentName by process pid
    // gives its new content until it is complete; unique ends it.
    static QByteArray temporaryName(const QByteArray &documentName, qint64 pid, quint32 unique);
};

} // namespace qf
