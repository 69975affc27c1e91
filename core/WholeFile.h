#pragma once
// Whole files read and written safely: the configuration and the launcher's
// registry file. A read never blocks on a special file and never takes more
// than a bound; a save proves that every byte reached the disk before it
// replaces the old file, and leaves the old file as it was when it fails.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace lumarc {

// The largest file read whole: far above any real configuration (a file of
// a million setting lines is 26 MB).
inline constexpr qint64 kMaxWholeFileBytes = 64 * 1024 * 1024;

// The sentences of causes, for the messages of the callers: memory ran out;
// a file to write would be larger than ReadWholeFile reads.
QString NotEnoughMemory();
QString TooLargeToWrite(qint64 size);
// A file to read is larger than maxBytes.
QString TooLargeToRead(qint64 maxBytes);

// What the file system says of a file, to tell cheaply whether it may have
// changed. Equal stamps: the same file, untouched.
struct FileStamp {
    bool exists = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the file at path, a link followed; never opens the file.
FileStamp StampOf(const QString& path);

struct WholeFileRead {
    QByteArray bytes;
    // Why the file could not be read, as one sentence; empty when it was.
    QString error;
    // The stamp of the file the bytes were read from, as it was when it was
    // opened (before the bytes were read).
    FileStamp stamp;
};

// Reads the file at path (a link is followed) when it is a regular file of at
// most maxBytes. A FIFO, a device, a socket or a directory is refused without
// waiting for a writer, and so is a larger file, before anything is read; a
// link to nothing is refused with its target named. Where a save in place of
// this file was cut short (see SaveWholeFile), its old bytes are put back
// first, so the file read is the old one or the new one, whole; only a
// journal in Lumarc's own state folder (see LumarcFolder) is used for that,
// only for the file it names, and only while the file holds what that save
// could have left.
WholeFileRead ReadWholeFile(const QString& path, qint64 maxBytes = kMaxWholeFileBytes);

// What a save writes: it calls the sink with the bytes, in pieces.
using ByteSink = std::function<void(const char*, qsizetype)>;
using ByteSource = std::function<void(const ByteSink&)>;

// Replaces the contents of the file at path with the bytes that source hands
// to its sink, and answers why it could not, as one sentence (empty when the
// save went through).
//
// The bytes go unbuffered to a new file beside the old one, which is synced
// and closed, each step checked, and only then renamed over the old file;
// the directory is synced after. A link is followed, so the file it points to
// is replaced and the link stays; a link to nothing is refused with its
// target named. The old file's permissions are kept, and its owner where the
// file system lets the user give it (elsewhere the new file is the user's
// own), and its extended attributes and access control lists where the file
// system has them. New files that earlier saves of the same file left beside
// it when they were cut short are removed.
//
// Only where no file can be made beside it (a folder the user may not write)
// is the file written in place: its old bytes and its new go first to a
// journal in Lumarc's state folder, synced, which the next ReadWholeFile of
// the file puts back if the save never finished (without a state folder that
// Lumarc may use, the file is not written in place); the room for the new bytes is then
// reserved (by writing, where the file system cannot reserve it otherwise)
// before a byte of the file changes, and a write that fails halfway puts the
// old bytes back. On failure the old file is byte for byte as it was and no
// temporary file is left.
QString SaveWholeFile(const QString& path, const ByteSource& source);
QString SaveWholeFile(const QString& path, QByteArrayView bytes);

// The file a save is about to replace, as the step before the replacement
// sees it.
struct FileToReplace {
    QByteArray path;      // its real path, links followed
    bool existed = false; // there is an old file (else the rest is empty)
    bool inPlace = false; // it is rewritten where it stands: no old inode survives the save
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0; // the names it has
    uid_t owner = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
};
// The step: empty to go on, or why the save must not go on, as one sentence;
// the save then ends with that answer and leaves the file as it was.
using BeforeReplace = std::function<QString(const FileToReplace&)>;

// SaveWholeFile with a step that runs once every new byte has been handed to
// the new file beside the old one, before the new file is synced and renamed
// over it (or, where the file is rewritten in place, before anything of it
// or of its journal is written). The old file is still the file then, with
// its old contents and inode.
QString SaveWholeFile(const QString& path, const ByteSource& source, const BeforeReplace& beforeReplace);

// The journal that a save in place keeps in Lumarc's state folder while it
// rewrites a file: the file's device, inode and real path, its old bytes and
// its new. Made and read here; open to tests, which make journals as a save
// would leave them (and as someone else might plant them).
struct SaveJournal {
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray path;
    QByteArray oldBytes;
    QByteArray newBytes;
};
// Its name in the state folder, and its bytes.
QByteArray SaveJournalName(dev_t device, ino_t inode);
QByteArray EncodeSaveJournal(const SaveJournal& journal);

// The name of a new file that a save makes under a plain name and renames
// into place (beside the file it replaces, or in Lumarc's own folder): the
// prefix, the saving process's number, "-" and a random part. Between the
// moment the file gets that name and the rename, a process killed leaves it
// behind; the process's number tells such a leftover from the file of a save
// still under way in another process.
QByteArray SaveLeftoverName(QByteArrayView prefix);

// Removes from the folder (an open descriptor of it) what saves cut short
// left there: names of the prefix followed by the number of a process that
// has ended and a random part (or by a random part alone, as older saves
// named them), and only regular files whose owner is `owner`: the one the
// user's new files get there (the user, or on NTFS and exFAT the owner the
// mount gives every file). Links, folders, other users' files, other names
// and the files of saves under way (in this process or another) are left
// alone.
void RemoveSaveLeftovers(int folder, QByteArrayView prefix, uid_t owner);

} // namespace lumarc
