#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

class QDataStream;

namespace qf {

// A process as the recovery folder names it. The id alone is not enough: a
// later process may get the same id, but not the same start in the same boot.
struct ProcessStamp
{
    qint64 pid = 0;
    QByteArray boot;      // the kernel's boot id
    qint64 startTime = 0; // clock ticks after boot, from /proc/<pid>/stat

    static ProcessStamp current();
    // The process running now with that id, or an empty stamp.
    static ProcessStamp running(qint64 pid);
    bool isRunning() const { return pid > 0 && running(pid) == *this; }
    // How the files of this process are named: "<pid>-<start>".
    QString fileStem() const;
    bool operator==(const ProcessStamp &) const = default;
};

// The recovery folder: $XDG_STATE_HOME/quillforge, else
// ~/.local/state/quillforge. It holds journals of unsaved text, records of
// backup copies taken before a file is overwritten in place, and records of
// the temporary files a save makes beside a document.
//
// Shared by the document file, which registers what it leaves on disk while
// it writes, and the journal, which offers what a crash left.
namespace recovery {

QString folder();
// Creates the folder (and missing parents) private to the user; refuses a
// folder someone else owns. Empty on success.
QString makeFolder();
// Whether what the folder holds can be believed: the folder itself is no
// symbolic link, is the user's own and nobody else may write in it.
bool folderIsTrusted();
// Writes a file of the folder whole or not at all: a private temporary file,
// synced, renamed over the name, folder synced. Empty on success.
QString writeAtomically(const QString &path, QByteArrayView bytes);

enum class RecordKind : qint32 { Journal = 1, Backup = 2, Temporaries = 3 };

struct RecordHeader
{
    RecordKind kind = RecordKind::Journal;
    ProcessStamp writer;
    QString path;
    QString name;
};

// Every record: the header, its kind's own part, then a SHA-256 of all
// before it. Records of the first format have no checksum.
void writeRecordHeader(QDataStream &out, const RecordHeader &header);
QByteArray sealRecord(QByteArray body);

struct Record
{
    // Sound: the checksum holds. Unverified: a record of the first format,
    // which had none. Damaged: the checksum fails or the record is cut short;
    // the header may then be partly or wholly missing.
    enum class State { Sound, Unverified, Damaged };
    State state = State::Damaged;
    RecordHeader header;
    bool headerRead = false;
    // What follows the header (the checksum left off when it held).
    QByteArray rest;
};

// Reads a record of the folder. Nothing for a file that is not the user's
// own plain file (a symbolic link among them), or one of a later format.
std::optional<Record> readRecord(const QString &path);

// Before a copy of documentPath's old content is made at copyPath, for an
// in-place write: records it, so that the next start finds the copy should
// this process die. copySize is -1 until the copy is complete and synced;
// then the record is written again with it. Gives the record's path (empty on
// failure, with error set).
QString registerBackup(const QString &documentPath, const QString &copyPath, qint64 copySize, QString *error);

// Before a save creates its temporary file in folder: records the folder and
// the name the file starts with, so that the next start removes what a killed
// save left there. Gives the record's path (empty on failure, with error set).
QString registerTemporaries(const QByteArray &folder, const QByteArray &namePrefix, QString *error);

// The temporaries recorded by processes that are gone: removed, with their
// records, wherever they are; only the user's own plain files whose names
// the record names are touched.
void removeStaleTemporaries();

// Unlinks those of names in the folder that are the user's own plain files;
// anything else that took such a name is left alone.
void removeOwnFiles(int folderFd, const QList<QByteArray> &names);

} // namespace recovery

} // namespace qf
