#include "core/ApplyUndo.h"

#include "core/Errors.h"
#include "core/StateFolder.h"
#include "core/WholeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace lumarc {

namespace {

constexpr QByteArrayView kMagic = "Lumarc Undo Apply 1";
// Far above any header: the path is written as hexadecimal digits.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;

QByteArray Sha256(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

struct Header {
    ApplyUndoCopy copy;
    qint64 beforeSize = 0;
    qsizetype bodyStart = 0;
};

bool ParseSize(QByteArrayView text, qint64& size)
{
    bool ok = false;
    size = text.toLongLong(&ok);
    return ok && size >= 0 && !text.startsWith('+') && !text.startsWith('-');
}

std::optional<Header> ParseHeader(QByteArrayView bytes)
{
    const qsizetype end = bytes.indexOf(QByteArrayView("\n\n"));
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.first(end).toByteArray().split('\n');
    if (lines.size() != 5 || lines.at(0) != kMagic.toByteArray())
        return std::nullopt;
    Header header;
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
    if (*existed != "1" && *existed != "0")
        return std::nullopt;
    header.copy.existed = *existed == "1";
    const QList<QByteArray> sizeAndDigest = written->split(' ');
    if (sizeAndDigest.size() != 2 || !ParseSize(sizeAndDigest.at(0), header.copy.writtenSize))
        return std::nullopt;
    header.copy.writtenDigest = QByteArray::fromHex(sizeAndDigest.at(1));
    if (header.copy.writtenDigest.size() != 32 || !ParseSize(*before, header.beforeSize))
        return std::nullopt;
    if (header.copy.path.isEmpty())
        return std::nullopt;
    return header;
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

// The copy's name in the state folder.
QByteArray UndoName(const QString& configPath)
{
    return "undo-apply-" + Sha256(QFile::encodeName(CanonicalConfigPath(configPath))).toHex().left(32);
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
    bytes += kMagic.toByteArray() + '\n';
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
    if (!header || bytes.size() - header->bodyStart != header->beforeSize)
        return std::nullopt;
    header->copy.before = bytes.sliced(header->bodyStart).toByteArray();
    return header->copy;
}

bool HasApplyUndo(const QString& configPath)
{
    const OwnFileRead read = LumarcFolder::State().ReadStart(UndoName(configPath), kMaxHeaderBytes);
    if (!read.found || !read.error.isEmpty())
        return false;
    const std::optional<Header> header = ParseHeader(read.bytes);
    return header && header->copy.path == CanonicalConfigPath(configPath);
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
    std::optional<ApplyUndoCopy> copy = DecodeApplyUndo(read.bytes);
    if (!copy)
        throw FileOpenError(
            QStringLiteral("The copy kept for Undo Apply, \"%1\", is damaged.").arg(state.FilePath(name)));
    if (copy->path != CanonicalConfigPath(configPath))
        return std::nullopt; // another file's copy under the same name
    return copy;
}

void SaveConfigKeepingUndo(const ConfigLineList& lines, const QString& path, KeepUndo keep)
{
    const QByteArray name = UndoName(path);
    if (keep == KeepUndo::No) {
        if (const LumarcFolder state = LumarcFolder::State(); state.Usable())
            state.Remove(name);
        lines.SaveToFile(path);
        return;
    }

    ApplyUndoCopy copy;
    copy.path = CanonicalConfigPath(path);
    copy.existed = QFileInfo::exists(path);
    if (copy.existed) {
        WholeFileRead read = ReadWholeFile(path);
        if (!read.error.isEmpty())
            throw FileCreateError(CannotKeep(path, read.error));
        copy.before = std::move(read.bytes);
    }
    // What the save writes, hashed as it is handed out.
    QCryptographicHash written(QCryptographicHash::Sha256);
    lines.WriteText([&](const char* data, qsizetype size) {
        written.addData(QByteArrayView(data, size));
        copy.writtenSize += size;
    });
    copy.writtenDigest = written.result();

    const LumarcFolder state = LumarcFolder::State(LumarcFolder::Make::Yes);
    if (!state.Usable())
        throw UndoCopyError(CannotKeep(path, state.Problem()));
    // The copy of the Apply before, put back should this save fail.
    const OwnFileRead previous = state.Read(name, kMaxWholeFileBytes + kMaxHeaderBytes);
    const bool hadPrevious = previous.found && previous.error.isEmpty();
    if (const QString error = state.Save(name, EncodeApplyUndo(copy)); !error.isEmpty())
        throw UndoCopyError(
            CannotKeep(path, QStringLiteral("The copy \"%1\" cannot be written: %2").arg(state.FilePath(name), error)));
    try {
        lines.SaveToFile(path);
    } catch (...) {
        // The file is as it was: the copy of the Apply before stays the one to undo.
        if (hadPrevious)
            state.Save(name, previous.bytes);
        else
            state.Remove(name);
        throw;
    }
}

bool ChangedSinceApply(const ApplyUndoCopy& copy, const QString& configPath)
{
    const WholeFileRead read = ReadWholeFile(configPath);
    if (!read.error.isEmpty())
        return true;
    return read.bytes.size() != copy.writtenSize || Sha256(read.bytes) != copy.writtenDigest;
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
        state.Remove(UndoName(configPath));
}

} // namespace lumarc
