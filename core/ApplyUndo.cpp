#include "core/ApplyUndo.h"

#include "core/ContentDigest.h"
#include "core/Errors.h"
#include "core/StateFolder.h"
#include "core/WholeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <optional>
#include <unistd.h>

namespace lumarc {

namespace {

// A copy of an earlier version: one file, its header, then the kept bytes.
constexpr QByteArrayView kMagic1 = "Lumarc Undo Apply 1";
// Far above any header of such a copy: the path is written as hexadecimal
// digits.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;

QByteArray Sha256(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

bool ParseSize(QByteArrayView text, qint64& size)
{
    bool ok = false;
    size = text.toLongLong(&ok);
    return ok && size >= 0 && !text.isEmpty() && !text.startsWith('+') && !text.startsWith('-');
}

// digestSize bytes as lower-case hexadecimal digits.
std::optional<QByteArray> ParseDigest(QByteArrayView text, qsizetype digestSize)
{
    if (text.size() != 2 * digestSize)
        return std::nullopt;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toByteArray());
}

struct OneFileHeader {
    ApplyUndoCopy copy; // without the kept bytes
    qint64 beforeSize = 0;
    qsizetype bodyStart = 0;
};

std::optional<OneFileHeader> ParseOneFileHeader(QByteArrayView bytes)
{
    const qsizetype end = bytes.indexOf(QByteArrayView("\n\n"));
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.first(end).toByteArray().split('\n');
    if (lines.size() != 5 || lines.at(0) != kMagic1.toByteArray())
        return std::nullopt;
    OneFileHeader header;
    header.bodyStart = end + 2;
    const auto field = [&](int i, QByteArrayView name) -> std::optional<QByteArray> {
        const QByteArray& line = lines.at(i);
        if (!line.startsWith(name) || line.size() <= name.size() || line.at(name.size()) != ' ')
            return std::nullopt;
        return line.mid(name.size() + 1);
    };
    const auto path = field(1, "path");
    const auto existed = field(2, "existed");
    const auto written = field(3, "written");
    const auto before = field(4, "before");
    if (!path || !existed || !written || !before)
        return std::nullopt;
    header.copy.path = QFile::decodeName(QByteArray::fromHex(*path));
    if (header.copy.path.isEmpty() || (*existed != "1" && *existed != "0"))
        return std::nullopt;
    header.copy.existed = *existed == "1";
    const QList<QByteArray> sizeAndDigest = written->split(' ');
    if (sizeAndDigest.size() != 2 || !ParseSize(sizeAndDigest.at(0), header.copy.writtenSize))
        return std::nullopt;
    const std::optional<QByteArray> digest = ParseDigest(sizeAndDigest.at(1).toLower(), 32);
    if (!digest || !ParseSize(*before, header.beforeSize))
        return std::nullopt;
    header.copy.writtenDigest = *digest;
    return header;
}

// A copy as this version keeps it: one file, the bytes Apply replaced (the
// old file itself under a second name, or a copy of it), whose name holds
// the rest:
//   <stem>.<sequence>.<written size>.<written digest>[.<kept bytes' digest>]
// The sequence grows with each Apply of the file: where a crash left two,
// the higher is the last Apply's. Without the last digest, that Apply
// created the file and the copy is empty.
struct CopyName {
    QByteArray name;
    quint64 sequence = 0;
    qint64 writtenSize = 0;
    QByteArray writtenDigest;
    bool existed = false;
    QByteArray beforeDigest;
};

std::optional<CopyName> ParseCopyName(QByteArrayView name, QByteArrayView stem)
{
    if (!name.startsWith(stem) || name.size() <= stem.size() || name.at(stem.size()) != '.')
        return std::nullopt;
    const QList<QByteArray> fields = name.sliced(stem.size() + 1).toByteArray().split('.');
    if (fields.size() != 3 && fields.size() != 4)
        return std::nullopt;
    CopyName copy;
    copy.name = name.toByteArray();
    qint64 sequence = 0;
    if (!ParseSize(fields.at(0), sequence) || !ParseSize(fields.at(1), copy.writtenSize))
        return std::nullopt;
    copy.sequence = quint64(sequence);
    const std::optional<QByteArray> written = ParseDigest(fields.at(2), kContentDigestSize);
    if (!written)
        return std::nullopt;
    copy.writtenDigest = *written;
    copy.existed = fields.size() == 4;
    if (copy.existed) {
        const std::optional<QByteArray> before = ParseDigest(fields.at(3), kContentDigestSize);
        if (!before)
            return std::nullopt;
        copy.beforeDigest = *before;
    }
    return copy;
}

QByteArray EncodeCopyName(QByteArrayView stem, quint64 sequence, qint64 writtenSize, const QByteArray& writtenDigest,
                          const std::optional<QByteArray>& beforeDigest)
{
    QByteArray name = stem.toByteArray() + '.' + QByteArray::number(sequence) + '.' + QByteArray::number(writtenSize)
        + '.' + writtenDigest.toHex();
    if (beforeDigest)
        name += '.' + beforeDigest->toHex();
    return name;
}

// The files of the copies of one configuration file in the state folder.
struct CopyFiles {
    std::optional<CopyName> last; // the copy of the last Apply
    QList<QByteArray> all;        // every file of the stem, the last included
    bool oneFile = false;         // the stem itself: a copy of an earlier version
};

CopyFiles FindCopies(const LumarcFolder& state, const QByteArray& stem)
{
    CopyFiles found;
    for (const QByteArray& name : state.Names(stem)) {
        if (name == stem) {
            found.oneFile = true;
            found.all.append(name);
            continue;
        }
        if (name.at(stem.size()) != '.')
            continue; // another stem that begins with this one: none does
        found.all.append(name);
        const std::optional<CopyName> copy = ParseCopyName(name, stem);
        if (copy && (!found.last || copy->sequence > found.last->sequence))
            found.last = copy;
    }
    return found;
}

QString CannotKeep(const QString& path, const QString& reason)
{
    return QStringLiteral("The file \"%1\" was not written: what it holds cannot be kept for Undo Apply. %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QString CanonicalConfigPath(const QString& path)
{
    // canonicalFilePath gives an empty string for a file that does not exist. The folder is
    // resolved in its place, so that the path, and with it the copy's name, is the same before
    // Apply creates the file and after. If the folder is missing too, the path is only tidied as
    // text.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
        return QDir(folder).filePath(info.fileName());
    return QDir::cleanPath(info.absoluteFilePath());
}

namespace {

// The stem of the names of the copy of the file of that canonical path.
QByteArray UndoNameOf(const QString& canonical)
{
    return "undo-apply-" + Sha256(QFile::encodeName(canonical)).toHex().left(32);
}

QByteArray UndoName(const QString& configPath) { return UndoNameOf(CanonicalConfigPath(configPath)); }

// Lets every file of the copies go but keep (and says nothing of what it
// cannot remove: the next save tries again).
void RemoveCopies(const LumarcFolder& state, const QList<QByteArray>& names, const QByteArray& keep = QByteArray())
{
    for (const QByteArray& name : names) {
        if (name != keep)
            state.Remove(name, LumarcFolder::FolderSync::Later);
    }
}

FileOpenError CannotRead(const LumarcFolder& state, QByteArrayView name, const QString& reason)
{
    return FileOpenError(
        QStringLiteral("The copy kept for Undo Apply, \"%1\", cannot be read. %2").arg(state.FilePath(name), reason));
}

FileOpenError Damaged(const LumarcFolder& state, QByteArrayView name)
{
    return FileOpenError(QStringLiteral("The copy kept for Undo Apply, \"%1\", is damaged.").arg(state.FilePath(name)));
}

} // namespace

QString ApplyUndoPath(const QString& configPath)
{
    return StateFolderPath() + u'/' + QString::fromLatin1(UndoName(configPath));
}

QString ApplyUndoUnavailable()
{
    const LumarcFolder state = LumarcFolder::State(LumarcFolder::Make::Yes);
    return state.Usable() ? QString() : state.Problem();
}

QByteArray EncodeApplyUndo(const ApplyUndoCopy& copy)
{
    QByteArray bytes;
    bytes.reserve(copy.before.size() + 256);
    bytes += kMagic1.toByteArray() + '\n';
    bytes += "path " + QFile::encodeName(copy.path).toHex() + '\n';
    bytes += QByteArray("existed ") + (copy.existed ? "1" : "0") + '\n';
    bytes += "written " + QByteArray::number(copy.writtenSize) + ' ' + copy.writtenDigest.toHex() + '\n';
    bytes += "before " + QByteArray::number(copy.before.size()) + "\n\n";
    bytes += copy.before;
    return bytes;
}

std::optional<ApplyUndoCopy> DecodeApplyUndo(QByteArrayView bytes)
{
    std::optional<OneFileHeader> header = ParseOneFileHeader(bytes);
    if (!header || bytes.size() - header->bodyStart != header->beforeSize)
        return std::nullopt;
    header->copy.before = bytes.sliced(header->bodyStart).toByteArray();
    return header->copy;
}

bool HasApplyUndo(const QString& configPath)
{
    const LumarcFolder state = LumarcFolder::State();
    if (!state.Usable())
        return false;
    const QString canonical = CanonicalConfigPath(configPath);
    const QByteArray stem = UndoNameOf(canonical);
    const CopyFiles copies = FindCopies(state, stem);
    if (copies.last)
        return state.Has(copies.last->name);
    if (!copies.oneFile)
        return false;
    const OwnFileRead read = state.ReadStart(stem, kMaxHeaderBytes);
    if (!read.found || !read.error.isEmpty())
        return false;
    const std::optional<OneFileHeader> header = ParseOneFileHeader(read.bytes);
    return header && header->copy.path == canonical;
}

std::optional<ApplyUndoCopy> LoadApplyUndo(const QString& configPath)
{
    const LumarcFolder state = LumarcFolder::State();
    if (!state.Usable())
        return std::nullopt;
    const QString canonical = CanonicalConfigPath(configPath);
    const QByteArray stem = UndoNameOf(canonical);
    const CopyFiles copies = FindCopies(state, stem);
    if (copies.last) {
        const CopyName& last = *copies.last;
        const OwnFileRead read = state.Read(last.name, kMaxWholeFileBytes);
        if (!read.found)
            return std::nullopt; // gone meanwhile
        if (!read.error.isEmpty())
            throw CannotRead(state, last.name, read.error);
        if (!last.existed && !read.bytes.isEmpty())
            throw Damaged(state, last.name);
        // The old file kept under a second name was written since, through
        // a descriptor a program held open: these are not the bytes replaced.
        if (last.existed && ContentDigest(read.bytes) != last.beforeDigest)
            throw FileOpenError(QStringLiteral("The copy kept for Undo Apply, \"%1\", no longer holds what that "
                                               "Apply replaced: it was written to after that Apply.")
                                    .arg(state.FilePath(last.name)));
        ApplyUndoCopy copy;
        copy.path = canonical;
        copy.existed = last.existed;
        copy.before = read.bytes;
        copy.writtenSize = last.writtenSize;
        copy.writtenDigest = last.writtenDigest;
        return copy;
    }
    const OwnFileRead read = state.Read(stem, kMaxWholeFileBytes + kMaxHeaderBytes);
    if (!read.found)
        return std::nullopt;
    if (!read.error.isEmpty())
        throw CannotRead(state, stem, read.error);
    std::optional<ApplyUndoCopy> copy = DecodeApplyUndo(read.bytes);
    if (!copy)
        throw Damaged(state, stem);
    if (copy->path != canonical)
        return std::nullopt; // another file's copy under the same name
    return copy;
}

ApplyReadBefore ReadForApply(const QString& path)
{
    ApplyReadBefore result;
    result.existed = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    if (!result.existed) {
        result.digest = ContentDigest(QByteArrayView());
        return result;
    }
    // This read also puts back a save in place that was cut short.
    WholeFileRead read = ReadWholeFile(path);
    if (!read.error.isEmpty())
        throw FileOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, read.error));
    result.bytes = std::move(read.bytes);
    result.digest = ContentDigest(result.bytes);
    result.stamp = read.stamp;
    return result;
}

namespace {

// Keeps the bytes the file held (before) under the name, and says why it
// could not. The file itself where it may be: its own name goes to the new
// file, so a second name keeps its bytes without copying or syncing them
// again, where it is the user's, on the state folder's file system, with no
// other name through which it could be written later, and replaced by a new
// file (not rewritten in place). Elsewhere a copy of the bytes, synced. The
// folder is not synced here.
QString KeepBytes(const LumarcFolder& state, const FileToReplace& old, const ApplyReadBefore& before,
                  const QByteArray& name)
{
    if (old.existed && !old.inPlace && old.links == 1 && old.owner == ::geteuid() && old.device == state.Device()
        && state.Link(old.path, name).isEmpty()) {
        // The name is the file that was read, unchanged.
        const FileStamp linked = state.Stamp(name);
        if (linked.regular && linked.device == before.stamp.device && linked.inode == before.stamp.inode
            && linked.size == before.stamp.size && linked.modifiedNs == before.stamp.modifiedNs)
            return QString();
        state.Remove(name, LumarcFolder::FolderSync::Later);
    }
    return state.Save(name, before.bytes, LumarcFolder::FolderSync::Later);
}

// The file is still the one that was read: the same inode, size and time.
bool StillAsRead(const FileToReplace& old, const ApplyReadBefore& before)
{
    if (old.existed != before.existed)
        return false;
    return !old.existed
        || (old.device == before.stamp.device && old.inode == before.stamp.inode && old.size == before.stamp.size
            && old.modifiedNs == before.stamp.modifiedNs);
}

} // namespace

ConfigLineList::Saved SaveConfigKeepingUndo(const ConfigLineList& lines, const QString& path,
                                            const ApplyReadBefore& before, KeepUndo keep)
{
    const QByteArray stem = UndoName(path);
    const QString changedMeanwhile = QStringLiteral("It was written by another program while Apply wrote it.");
    const auto unchanged = [&](const FileToReplace& old) {
        return StillAsRead(old, before) ? QString() : changedMeanwhile;
    };
    if (keep == KeepUndo::No) {
        if (const LumarcFolder state = LumarcFolder::State(); state.Usable()) {
            RemoveCopies(state, FindCopies(state, stem).all);
            state.SyncFolder();
        }
        return lines.SaveToFile(path, unchanged);
    }

    const LumarcFolder state = LumarcFolder::State(LumarcFolder::Make::Yes);
    if (!state.Usable())
        throw UndoCopyError(CannotKeep(path, state.Problem()));
    // The copies there are (the Apply before's, and what a crash left) stay
    // until this save has gone through.
    const CopyFiles earlier = FindCopies(state, stem);
    const quint64 sequence = earlier.last ? earlier.last->sequence + 1 : 0;

    ConfigLineList::Saved written;
    QByteArray kept; // the new copy, once made
    QString copyFailure;
    const auto keepCopy = [&](const FileToReplace& old) -> QString {
        if (const QString changed = unchanged(old); !changed.isEmpty())
            return changed;
        const QByteArray name =
            EncodeCopyName(stem, sequence, written.size, written.digest,
                           before.existed ? std::optional<QByteArray>(before.digest) : std::nullopt);
        QString error = before.existed ? KeepBytes(state, old, before, name)
                                       : state.Save(name, QByteArrayView(), LumarcFolder::FolderSync::Later);
        if (error.isEmpty()) {
            kept = name;
            // The copy's name is on the disk before the file is replaced.
            error = state.SyncFolder();
        }
        if (!error.isEmpty()) {
            copyFailure = QStringLiteral("The copy \"%1\" cannot be written: %2").arg(state.FilePath(name), error);
            return copyFailure;
        }
        return QString();
    };
    ConfigLineList::Saved saved;
    try {
        saved = lines.SaveToFile(path, keepCopy, [&](const ConfigLineList::Saved& bytes) { written = bytes; });
    } catch (const FileCreateError&) {
        // The file is as it was: the copy of the Apply before stays the one
        // to undo.
        if (!kept.isEmpty())
            state.Remove(kept);
        if (!copyFailure.isEmpty())
            throw UndoCopyError(CannotKeep(path, copyFailure));
        throw;
    }
    // The copies of the Apply before, and any that a save cut short left.
    RemoveCopies(state, earlier.all, kept);
    return saved;
}

bool ChangedSinceApply(const ApplyUndoCopy& copy, const QString& configPath)
{
    const WholeFileRead read = ReadWholeFile(configPath);
    if (!read.error.isEmpty())
        return true;
    return read.bytes.size() != copy.writtenSize || !MatchesContentDigest(read.bytes, copy.writtenDigest);
}

void PutBackApplyUndo(const ApplyUndoCopy& copy, const QString& configPath)
{
    if (copy.existed) {
        const QFileInfo existing(configPath);
        if (existing.exists() && (!(existing.permissions() & QFileDevice::WriteOwner) || !existing.isWritable()))
            throw FileCreateError(
                QStringLiteral("Cannot create file \"%1\". The file is write-protected.").arg(configPath));
        if (const QString error = SaveWholeFile(configPath, copy.before); !error.isEmpty())
            throw FileCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(configPath, error));
    } else if (QFileInfo::exists(configPath) || QFileInfo(configPath).isSymLink()) {
        QFile file(configPath);
        if (!file.remove())
            throw FileCreateError(QStringLiteral("The file \"%1\" cannot be removed: %2")
                                      .arg(QDir::toNativeSeparators(configPath), file.errorString()));
    }
    if (const LumarcFolder state = LumarcFolder::State(); state.Usable()) {
        RemoveCopies(state, FindCopies(state, UndoName(configPath)).all);
        state.SyncFolder();
    }
}

} // namespace lumarc
