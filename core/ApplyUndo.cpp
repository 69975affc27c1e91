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
#include <QRandomGenerator>

#include <unistd.h>

namespace lumarc {

namespace {

// One file: the header, then the kept bytes (earlier versions).
constexpr QByteArrayView kMagic1 = "Lumarc Undo Apply 1";
// The header alone; the kept bytes in a file of their own.
constexpr QByteArrayView kMagic2 = "Lumarc Undo Apply 2";
// Far above any header: the path is written as hexadecimal digits.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;

QByteArray Sha256(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

struct Header {
    int version = 1;
    ApplyUndoCopy copy; // without the kept bytes
    qint64 beforeSize = 0;
    QByteArray beforeDigest; // version 2: of the kept bytes
    QByteArray beforeFile;   // version 2: the file that holds them
    qsizetype bodyStart = 0; // version 1: where the kept bytes begin
};

bool ParseSize(QByteArrayView text, qint64& size)
{
    bool ok = false;
    size = text.toLongLong(&ok);
    return ok && size >= 0 && !text.startsWith('+') && !text.startsWith('-');
}

// "<size> <digest>", the digest of digestSize bytes in hexadecimal digits.
bool ParseSizeAndDigest(const QList<QByteArray>& fields, qsizetype digestSize, qint64& size, QByteArray& digest)
{
    if (fields.size() < 2 || !ParseSize(fields.at(0), size) || fields.at(1).size() != 2 * digestSize)
        return false;
    digest = QByteArray::fromHex(fields.at(1));
    return digest.size() == digestSize && digest.toHex() == fields.at(1).toLower();
}

std::optional<Header> ParseHeader(QByteArrayView bytes)
{
    const qsizetype end = bytes.indexOf(QByteArrayView("\n\n"));
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.first(end).toByteArray().split('\n');
    if (lines.size() != 5)
        return std::nullopt;
    Header header;
    if (lines.at(0) == kMagic1.toByteArray())
        header.version = 1;
    else if (lines.at(0) == kMagic2.toByteArray())
        header.version = 2;
    else
        return std::nullopt;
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
    const QList<QByteArray> writtenFields = written->split(' ');
    const qsizetype writtenDigestSize = header.version == 1 ? 32 : kContentDigestSize;
    if (writtenFields.size() != 2
        || !ParseSizeAndDigest(writtenFields, writtenDigestSize, header.copy.writtenSize, header.copy.writtenDigest))
        return std::nullopt;
    if (header.version == 1)
        return ParseSize(*before, header.beforeSize) ? std::optional<Header>(header) : std::nullopt;
    // Version 2: "none" for a file that Apply created, else the size, the
    // digest and the file of the kept bytes.
    if (!header.copy.existed)
        return *before == "none" && bytes.size() == header.bodyStart ? std::optional<Header>(header) : std::nullopt;
    const QList<QByteArray> beforeFields = before->split(' ');
    if (beforeFields.size() != 3
        || !ParseSizeAndDigest(beforeFields, kContentDigestSize, header.beforeSize, header.beforeDigest)
        || bytes.size() != header.bodyStart)
        return std::nullopt;
    header.beforeFile = beforeFields.at(2);
    return header;
}

QByteArray EncodeHeader2(const ApplyUndoCopy& copy, qint64 beforeSize, const QByteArray& beforeDigest,
                         const QByteArray& beforeFile)
{
    QByteArray bytes = kMagic2.toByteArray() + '\n';
    bytes += "path " + QFile::encodeName(copy.path).toHex() + '\n';
    bytes += QByteArray("existed ") + (copy.existed ? "1" : "0") + '\n';
    bytes += "written " + QByteArray::number(copy.writtenSize) + ' ' + copy.writtenDigest.toHex() + '\n';
    if (copy.existed)
        bytes += "before " + QByteArray::number(beforeSize) + ' ' + beforeDigest.toHex() + ' ' + beforeFile + "\n\n";
    else
        bytes += "before none\n\n";
    return bytes;
}

QString CannotKeep(const QString& path, const QString& reason)
{
    return QStringLiteral("The file \"%1\" was not written: what it holds cannot be kept for Undo Apply. %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QString CanonicalConfigPath(const QString& path)
{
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

// The copy's name in the state folder (its header), for the canonical path.
QByteArray UndoNameOf(const QString& canonical)
{
    return "undo-apply-" + Sha256(QFile::encodeName(canonical)).toHex().left(32);
}

QByteArray UndoName(const QString& configPath) { return UndoNameOf(CanonicalConfigPath(configPath)); }

// The start of the names of the files of kept bytes that belong to it.
QByteArray BeforePrefix(const QByteArray& undoName) { return undoName + "-before-"; }

// Lets the files of kept bytes of the copy go, but the one named keep.
void RemoveKeptBytes(const LumarcFolder& state, const QByteArray& undoName, const QByteArray& keep = QByteArray())
{
    for (const QByteArray& name : state.Names(BeforePrefix(undoName))) {
        if (name != keep)
            state.Remove(name, LumarcFolder::FolderSync::Later);
    }
}

// Lets the whole copy go: its header first, so that no header is left that
// names kept bytes which are gone.
void RemoveCopy(const LumarcFolder& state, const QByteArray& undoName)
{
    state.Remove(undoName);
    RemoveKeptBytes(state, undoName);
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
    std::optional<Header> header = ParseHeader(bytes);
    if (!header || header->version != 1 || bytes.size() - header->bodyStart != header->beforeSize)
        return std::nullopt;
    header->copy.before = bytes.sliced(header->bodyStart).toByteArray();
    return header->copy;
}

bool HasApplyUndo(const QString& configPath)
{
    const LumarcFolder state = LumarcFolder::State();
    const QString canonical = CanonicalConfigPath(configPath);
    const QByteArray name = UndoNameOf(canonical);
    const OwnFileRead read = state.ReadStart(name, kMaxHeaderBytes);
    if (!read.found || !read.error.isEmpty())
        return false;
    const std::optional<Header> header = ParseHeader(read.bytes);
    if (!header || header->copy.path != canonical)
        return false;
    if (header->version == 2 && header->copy.existed)
        return header->beforeFile.startsWith(BeforePrefix(name)) && state.Has(header->beforeFile);
    return true;
}

std::optional<ApplyUndoCopy> LoadApplyUndo(const QString& configPath)
{
    const LumarcFolder state = LumarcFolder::State();
    const QByteArray name = UndoName(configPath);
    const OwnFileRead read = state.Read(name, kMaxWholeFileBytes + kMaxHeaderBytes);
    if (!read.found)
        return std::nullopt;
    if (!read.error.isEmpty())
        throw FileOpenError(QStringLiteral("The copy kept for Undo Apply, \"%1\", cannot be read. %2")
                                .arg(state.FilePath(name), read.error));
    const auto damaged = [&] {
        return FileOpenError(
            QStringLiteral("The copy kept for Undo Apply, \"%1\", is damaged.").arg(state.FilePath(name)));
    };
    std::optional<Header> header = ParseHeader(read.bytes);
    if (!header)
        throw damaged();
    if (header->version == 1) {
        std::optional<ApplyUndoCopy> copy = DecodeApplyUndo(read.bytes);
        if (!copy)
            throw damaged();
        if (copy->path != CanonicalConfigPath(configPath))
            return std::nullopt; // another file's copy under the same name
        return copy;
    }
    if (header->copy.path != CanonicalConfigPath(configPath))
        return std::nullopt;
    ApplyUndoCopy copy = header->copy;
    if (!copy.existed)
        return copy;
    if (!header->beforeFile.startsWith(BeforePrefix(name)))
        throw damaged();
    const OwnFileRead before = state.Read(header->beforeFile, kMaxWholeFileBytes);
    if (!before.found)
        throw damaged();
    if (!before.error.isEmpty())
        throw FileOpenError(QStringLiteral("The copy kept for Undo Apply, \"%1\", cannot be read. %2")
                                .arg(state.FilePath(header->beforeFile), before.error));
    // The old file kept under a second name was written to since, through
    // a descriptor a program held open: these are not the bytes replaced.
    if (before.bytes.size() != header->beforeSize || ContentDigest(before.bytes) != header->beforeDigest)
        throw FileOpenError(QStringLiteral("The copy kept for Undo Apply, \"%1\", no longer holds what that Apply "
                                           "replaced: it was written to after that Apply.")
                                .arg(state.FilePath(header->beforeFile)));
    copy.before = before.bytes;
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

// Keeps the bytes the file held (before) under the name, for the copy, and
// says why it could not. The file itself where it may be: its own name
// goes to the new file, so a second name keeps its bytes without a copy,
// where it is the user's, on the state folder's file system, with no other
// name through which it could be written later, and replaced by a new file
// (not rewritten in place). Elsewhere a copy of the bytes. The folder is not
// synced here.
QString KeepBytes(const LumarcFolder& state, const FileToReplace& old, const ApplyReadBefore& before,
                  const QByteArray& name)
{
    if (!old.inPlace && old.links == 1 && old.owner == ::geteuid() && old.device == state.Device()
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
    const QString canonical = CanonicalConfigPath(path);
    const QByteArray name = UndoNameOf(canonical);
    const QString changedMeanwhile = QStringLiteral("It was written by another program while Apply wrote it.");
    if (keep == KeepUndo::No) {
        if (const LumarcFolder state = LumarcFolder::State(); state.Usable())
            RemoveCopy(state, name);
        return lines.SaveToFile(
            path, [&](const FileToReplace& old) { return StillAsRead(old, before) ? QString() : changedMeanwhile; });
    }

    const LumarcFolder state = LumarcFolder::State(LumarcFolder::Make::Yes);
    if (!state.Usable())
        throw UndoCopyError(CannotKeep(path, state.Problem()));
    // The header of the Apply before, put back should this save fail; its
    // kept bytes stay until this save has gone through. A copy of an earlier
    // version holds its bytes itself, and is read whole.
    QByteArray previous;
    if (const OwnFileRead start = state.ReadStart(name, kMaxHeaderBytes); start.found && start.error.isEmpty()) {
        if (const std::optional<Header> header = ParseHeader(start.bytes)) {
            if (header->version == 2) {
                previous = start.bytes;
            } else if (const OwnFileRead whole = state.Read(name, kMaxWholeFileBytes + kMaxHeaderBytes);
                       whole.found && whole.error.isEmpty()) {
                previous = whole.bytes;
            }
        }
    }

    ApplyUndoCopy copy;
    copy.path = canonical;
    copy.existed = before.existed;
    QByteArray keptBytes; // the file of the kept bytes, once made
    QString copyFailure;
    bool copyKept = false;
    const auto keepCopy = [&](const FileToReplace& old) -> QString {
        if (!StillAsRead(old, before))
            return changedMeanwhile;
        if (copy.existed) {
            keptBytes = BeforePrefix(name) + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            if (const QString error = KeepBytes(state, old, before, keptBytes); !error.isEmpty()) {
                copyFailure =
                    QStringLiteral("The copy \"%1\" cannot be written: %2").arg(state.FilePath(keptBytes), error);
                return copyFailure;
            }
        }
        QString error = state.Save(name, EncodeHeader2(copy, before.bytes.size(), before.digest, keptBytes),
                                   LumarcFolder::FolderSync::Later);
        // One sync of the folder for both names, before the file is replaced.
        if (error.isEmpty())
            error = state.SyncFolder();
        if (!error.isEmpty()) {
            copyFailure = QStringLiteral("The copy \"%1\" cannot be written: %2").arg(state.FilePath(name), error);
            if (!keptBytes.isEmpty())
                state.Remove(keptBytes, LumarcFolder::FolderSync::Later);
            if (!previous.isEmpty())
                state.Save(name, previous);
            else
                state.Remove(name);
            return copyFailure;
        }
        copyKept = true;
        return QString();
    };
    ConfigLineList::Saved saved;
    try {
        saved = lines.SaveToFile(path, keepCopy, [&](const ConfigLineList::Saved& written) {
            copy.writtenSize = written.size;
            copy.writtenDigest = written.digest;
        });
    } catch (const FileCreateError&) {
        if (!copyFailure.isEmpty())
            throw UndoCopyError(CannotKeep(path, copyFailure));
        if (copyKept) {
            // The file is as it was: the copy of the Apply before stays the
            // one to undo.
            if (!previous.isEmpty())
                state.Save(name, previous);
            else
                state.Remove(name);
            if (!keptBytes.isEmpty())
                state.Remove(keptBytes, LumarcFolder::FolderSync::Later);
        }
        throw;
    }
    // The kept bytes of the Apply before, and any that a save cut short left.
    RemoveKeptBytes(state, name, keptBytes);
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
    if (const LumarcFolder state = LumarcFolder::State(); state.Usable())
        RemoveCopy(state, UndoName(configPath));
}

} // namespace lumarc
