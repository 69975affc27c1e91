#pragma once
// Undo Apply: before Apply writes KAVRO.CFG, the bytes it replaces are kept
// in Lumarc's state folder, one copy per file, replaced by the next Apply of
// that file. The copy also knows what that Apply wrote, so that Undo can tell
// whether the file was changed since (by the emulator or an editor).
//
// A copy is one file, "undo-apply-" and the first 32 hexadecimal digits of
// the SHA-256 of the configuration file's canonical path: a short header (the
// path, whether the file existed, the size and SHA-256 of what Apply wrote,
// the size of the kept bytes), an empty line, the kept bytes. It is saved
// whole (LumarcFolder::Save), so a crash leaves either the old copy or the
// new. A state folder that Lumarc may not use holds no copy, and takes none.
#include "core/ConfigLines.h"
#include "core/Errors.h"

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
    QByteArray writtenDigest; // and its SHA-256
    friend bool operator==(const ApplyUndoCopy&, const ApplyUndoCopy&) = default;
};

// The path with links and "." and ".." resolved; for a file that is not
// there, its folder's canonical path and its name.
QString CanonicalConfigPath(const QString& path);
// Where the copy for the configuration file at path is kept.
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

QByteArray EncodeApplyUndo(const ApplyUndoCopy& copy);
// nullopt when the bytes are not a whole copy.
std::optional<ApplyUndoCopy> DecodeApplyUndo(QByteArrayView bytes);

// A copy is kept for the configuration file at path (its header is read).
bool HasApplyUndo(const QString& configPath);
// The copy kept for the file; nullopt when there is none. Throws
// FileOpenError naming the copy when it is there but cannot be read or is
// damaged.
std::optional<ApplyUndoCopy> LoadApplyUndo(const QString& configPath);

enum class KeepUndo { Yes, No };

// Apply's save: keeps what the file at path holds (or that there is none) as
// its copy, then saves the lines as the file. Throws UndoCopyError, and
// writes nothing to the file, when the copy cannot be kept; FileCreateError
// naming the file when what it holds cannot be read; when the save of the
// file fails, the copy kept before is put back and the error of the save is
// thrown. With KeepUndo::No no copy is kept, and the copy of an earlier Apply
// goes (it would no longer undo the last one).
void SaveConfigKeepingUndo(const ConfigLineList& lines, const QString& path, KeepUndo keep = KeepUndo::Yes);

// The file no longer holds what that Apply wrote (or is gone).
bool ChangedSinceApply(const ApplyUndoCopy& copy, const QString& configPath);

// Puts the kept bytes back as the file (or removes the file that Apply
// created) and lets the copy go. Throws FileCreateError naming the file when
// that fails; the copy then stays.
void PutBackApplyUndo(const ApplyUndoCopy& copy, const QString& configPath);

} // namespace lumarc
