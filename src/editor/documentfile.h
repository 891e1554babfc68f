#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

namespace qf {

enum class FileEncoding { Utf8, Windows1252 };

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
    };
    // Reads a regular file whole. Folders, devices, FIFOs and sockets are
    // refused by their status before anything is opened, so nothing blocks.
    static ReadResult read(const QString &path);

    struct Decoded
    {
        QString text;
        FileEncoding encoding = FileEncoding::Utf8;
    };
    // Valid UTF-8 (a byte-order mark kept as U+FEFF) is read as UTF-8;
    // anything else as Windows-1252, every byte one character, so that
    // encoding the text again gives back the same bytes.
    static Decoded decode(const QByteArray &bytes);

    struct Encoded
    {
        QByteArray bytes;
        FileEncoding encoding = FileEncoding::Utf8;
    };
    // text followed by lineBreak, in the preferred encoding, or in UTF-8 when
    // Windows-1252 cannot hold a character of it.
    static Encoded encode(QStringView text, QStringView lineBreak, FileEncoding preferred);

    // The line break a document uses: LF when its first line break is a lone
    // LF, otherwise CR LF; noBreak when the text has no line break at all.
    static QString documentLineBreak(QStringView text, const QString &noBreak);
    // Removes the document's final line break, the one saving appends, and
    // returns it (empty when the text does not end with it).
    static QString takeFinalLineBreak(QString &text);

    struct WriteOptions
    {
        // Reserves the space before writing, so a full disk fails before the
        // old file is touched. Tests turn it off to reach the checked writes.
        bool reserveSpace = true;
        // Called after each chunk an in-place write puts on disk (the backup
        // copy's and the new content's), for tests that stop a save midway.
        std::function<void()> afterInPlaceWrite = {};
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
    static QString write(const QString &path, QByteArrayView bytes, WriteOptions options);
    static QString write(const QString &path, QByteArrayView bytes)
    {
        return write(path, bytes, WriteOptions{});
    }
};

} // namespace qf
