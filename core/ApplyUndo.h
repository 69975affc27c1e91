#pragma once
// Undo Apply: before Apply writes KAVRO.CFG, the bytes it replaces are kept
// in Lumarc's state folder, one copy per file, replaced by the next Apply of
// that file. The copy also knows what that Apply wrote, so that Undo can tell
// whether the file was changed since (by the emulator or an editor).
//
// The copies of a file are named "undo-apply-" and the first 32 hexadecimal
// digits of the SHA-256 of its canonical path (the stem), then ".", a number
// that grows with each Apply of that file, the size and content digest of
// what that Apply wrote, and the content digest of what it replaced (none
// when that Apply created the file). The file holds the bytes that Apply
// replaced. Where the state folder is on the configuration file's file
// system, it is the old file itself: a second name given to it just before
// the new file takes its place, so that its bytes are neither copied nor
// synced again; elsewhere a copy. The name is made whole at once and the
// folder is synced before the configuration file is replaced, so a crash
// leaves the copy of the Apply before, or the new one complete; where one
// left both, the higher number is the last Apply's. The kept bytes are
// checked against their digest when they are read: bytes that changed since
// (the old file written to through a descriptor held open) are no copy.
//
// A copy of an earlier version, one file named by the stem alone that holds
// a header (the path, whether the file existed, the size and SHA-256 of what
// Apply wrote) and the kept bytes, is still read and put back. A state
// folder that Lumarc may not use holds no copy, and takes none.
#include "core/ConfigLines.h"
#include "core/Errors.h"
#include "core/WholeFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lumarc {

struct ApplyUndoCopy {
    QString path;             // the configuration file, canonical
    bool existed = true;      // false: that Apply created the file
    QByteArray before;        // the bytes that Apply replaced
    qint64 writtenSize = 0;   // what that Apply wrote: its size
    QByteArray writtenDigest; // and its content digest (a SHA-256 in copies of earlier versions)
    friend bool operator==(const ApplyUndoCopy&, const ApplyUndoCopy&) = default;
};

// The path with links and "." and ".." resolved; for a file that is not
// there, its folder's canonical path and its name.
QString CanonicalConfigPath(const QString& path);
// The stem of the copies of the configuration file at path in the state
// folder, which is also the name of a copy kept by an earlier version.
QString ApplyUndoPath(const QString& configPath);

// The copy cannot be kept (the state folder may not be used, the disk is
// full); the message names the file, which was not written, and the cause.
class UndoCopyError : public FileCreateError {
public:
    using FileCreateError::FileCreateError;
};

// Why no copy for Undo Apply can be kept now, as one sentence: the state
// folder cannot be made, or may not be used. Empty when one can be tried; the
// folder is then there.
QString ApplyUndoUnavailable();

// A copy as one file, the form of earlier versions: its header with a
// SHA-256 (32 bytes) as the written digest, then the kept bytes.
QByteArray EncodeApplyUndo(const ApplyUndoCopy& copy);
// nullopt when the bytes are not a whole copy of that form.
std::optional<ApplyUndoCopy> DecodeApplyUndo(QByteArrayView bytes);

// A copy is kept for the configuration file at path (its header is read).
bool HasApplyUndo(const QString& configPath);
// The copy kept for the file; nullopt when there is none. Throws
// FileOpenError naming the copy when it is there but cannot be read or is
// damaged.
std::optional<ApplyUndoCopy> LoadApplyUndo(const QString& configPath);

enum class KeepUndo { Yes, No };

// What Apply read of the file before it worked out what to write: the bytes
// (empty when there was no file), their content digest and the file's stamp
// when it was read.
struct ApplyReadBefore {
    bool existed = false;
    QByteArray bytes;
    QByteArray digest;
    FileStamp stamp;
};
// Reads the file for Apply (a save in place cut short is put back first).
// Throws FileOpenError naming the file when it is there but cannot be read.
ApplyReadBefore ReadForApply(const QString& path);

// Apply's save: keeps what the file held when Apply read it (before; or
// that there was none) as its copy, then saves the lines as the file, and
// answers what it wrote. Throws UndoCopyError, and writes nothing to the
// file, when the copy cannot be kept; FileCreateError naming the file when
// the file is not the one that was read any more (it was written meanwhile);
// when the save of the file fails, the copy kept before is put back and the
// error of the save is thrown. With KeepUndo::No no copy is kept, and the
// copy of an earlier Apply goes (it would no longer undo the last one).
ConfigLineList::Saved SaveConfigKeepingUndo(const ConfigLineList& lines, const QString& path,
                                            const ApplyReadBefore& before, KeepUndo keep = KeepUndo::Yes);

// The file no longer holds what that Apply wrote (or is gone).
bool ChangedSinceApply(const ApplyUndoCopy& copy, const QString& configPath);

// Puts the kept bytes back as the file (or removes the file that Apply
// created) and lets the copy go. Throws FileCreateError naming the file when
// that fails; the copy then stays.
void PutBackApplyUndo(const ApplyUndoCopy& copy, const QString& configPath);

} // namespace lumarc
