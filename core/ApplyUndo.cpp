/*
 * Makes an Apply reversible. SaveConfigKeepingUndo stores the bytes about to be replaced, together
 * with the size and SHA-256 of the lines about to be written, and only then saves the
 * configuration file. Later HasApplyUndo or LoadApplyUndo finds that copy again, ChangedSinceApply
 * compares the file with the stored size and digest, and PutBackApplyUndo restores the bytes and
 * drops the copy. These steps share no memory, only the copy on disk: its name is derived from the
 * canonical path, and its text is written by EncodeApplyUndo and read by ParseHeader.
 */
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

// First line of a copy. ParseHeader accepts no other first line, so bytes in another format are
// turned down before a field is read.
constexpr QByteArrayView kMagic = "Lumarc Undo Apply 1";
// Far above any header: the path is written as hexadecimal digits.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;

QByteArray Sha256(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// What ParseHeader learns without touching the kept bytes: copy.before stays empty, beforeSize is
// the length the header claims for it, and bodyStart is the offset of its first byte.
// DecodeApplyUndo checks the claim and fills copy.before.
struct Header {
    ApplyUndoCopy copy;
    qint64 beforeSize = 0;
    qsizetype bodyStart = 0;
};

// A sign is refused even where the number would pass: "+5" and "-0" both parse as sizes that are
// not negative, but EncodeApplyUndo writes neither.
bool ParseSize(QByteArrayView text, qint64& size)
{
    bool ok = false;
    size = text.toLongLong(&ok);
    return ok && size >= 0 && !text.startsWith('+') && !text.startsWith('-');
}

std::optional<Header> ParseHeader(QByteArrayView bytes)
{
    // The first empty line ends the header. The kept bytes may hold "\n\n" themselves, which does
    // no harm as they come after it.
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
    // The path travels as hexadecimal digits, so a line feed or blank in a file name cannot break
    // up the header's lines.
    header.copy.path = QFile::decodeName(QByteArray::fromHex(*path));
    if (*existed != "1" && *existed != "0")
        return std::nullopt;
    header.copy.existed = *existed == "1";
    const QList<QByteArray> sizeAndDigest = written->split(' ');
    if (sizeAndDigest.size() != 2 || !ParseSize(sizeAndDigest.at(0), header.copy.writtenSize))
        return std::nullopt;
    header.copy.writtenDigest = QByteArray::fromHex(sizeAndDigest.at(1));
    // A SHA-256 is 32 bytes. fromHex skips characters that are no digits instead of failing, so
    // the length is what shows a cut or spoiled digest.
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

QString ApplyUndoPath(const QString& configPath)
{
    // 32 digits are half of the digest, so two paths could in principle share a name. That is why
    // the readers also compare the path stored in the header.
    const QByteArray digest = Sha256(QFile::encodeName(CanonicalConfigPath(configPath))).toHex().left(32);
    return StateFolderPath() + QStringLiteral("/undo-apply-") + QString::fromLatin1(digest);
}

// The order of the lines is fixed, because ParseHeader finds each field by its index. The last
// field ends in two line feeds: the end of its line and the empty line before the kept bytes.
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
    // The body must have exactly the promised length: a copy cut short and one with extra bytes at
    // its end are both refused.
    if (!header || bytes.size() - header->bodyStart != header->beforeSize)
        return std::nullopt;
    header->copy.before = bytes.sliced(header->bodyStart).toByteArray();
    return header->copy;
}

bool HasApplyUndo(const QString& configPath)
{
    const QString undoPath = ApplyUndoPath(configPath);
    if (!QFileInfo(undoPath).isFile())
        return false;
    QFile file(undoPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads no more than the header can need, however large the kept file is. The length of the
    // body is not compared here, so a copy with a cut body still counts as present and it is
    // LoadApplyUndo that reports it.
    const std::optional<Header> header = ParseHeader(file.read(kMaxHeaderBytes));
    return header && header->copy.path == CanonicalConfigPath(configPath);
}

std::optional<ApplyUndoCopy> LoadApplyUndo(const QString& configPath)
{
    const QString undoPath = ApplyUndoPath(configPath);
    if (!QFileInfo::exists(undoPath))
        return std::nullopt;
    // The limit is that of a whole file plus the header, since the copy holds both.
    const WholeFileRead read = ReadWholeFile(undoPath, kMaxWholeFileBytes + kMaxHeaderBytes);
    if (!read.error.isEmpty())
        throw FileOpenError(QStringLiteral("The copy kept for Undo Apply cannot be read. %1").arg(read.error));
    std::optional<ApplyUndoCopy> copy = DecodeApplyUndo(read.bytes);
    if (!copy)
        throw FileOpenError(QStringLiteral("The copy kept for Undo Apply, \"%1\", is damaged.")
                                .arg(QDir::toNativeSeparators(undoPath)));
    if (copy->path != CanonicalConfigPath(configPath))
        return std::nullopt; // another file's copy under the same name
    return copy;
}

void SaveConfigKeepingUndo(const ConfigLineList& lines, const QString& path)
{
    // Everything that can fail on the way to a kept copy is done before the configuration file is
    // touched.
    ApplyUndoCopy copy;
    copy.path = CanonicalConfigPath(path);
    copy.existed = QFileInfo::exists(path);
    if (copy.existed) {
        WholeFileRead read = ReadWholeFile(path);
        if (!read.error.isEmpty())
            throw FileCreateError(CannotKeep(path, read.error));
        copy.before = std::move(read.bytes);
    }
    // What the save writes, each line and CR LF, hashed line by line.
    QCryptographicHash written(QCryptographicHash::Sha256);
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        written.addData(lines.Line(i));
        written.addData(QByteArrayView("\r\n"));
        // The 2 is the CR LF: the lines "a=1" and "" count as 5 + 2 = 7 bytes. Size and digest
        // must match what SaveToFile writes byte for byte, or ChangedSinceApply would report a
        // change right after every Apply.
        copy.writtenSize += lines.Line(i).size() + 2;
    }
    copy.writtenDigest = written.result();

    const QString undoPath = ApplyUndoPath(path);
    const bool hadPrevious = QFileInfo::exists(undoPath);
    WholeFileRead previous;
    if (hadPrevious) {
        // The previous copy is held in memory because the new one is saved under the same name,
        // and a failed save of the configuration needs it back.
        previous = ReadWholeFile(undoPath, kMaxWholeFileBytes + kMaxHeaderBytes);
        if (!previous.error.isEmpty())
            throw FileCreateError(CannotKeep(path, previous.error));
    }
    if (const QString error = EnsureStateFolder(); !error.isEmpty())
        throw FileCreateError(CannotKeep(path, error));
    if (const QString error = SaveWholeFile(undoPath, EncodeApplyUndo(copy)); !error.isEmpty())
        throw FileCreateError(CannotKeep(path, error));
    try {
        // Comes after the copy is on disk: if the program stops between the two saves, the file
        // still holds its old bytes and the copy holds them too.
        lines.SaveToFile(path);
    } catch (...) {
        // The file is as it was: the copy of the Apply before stays the one to undo.
        if (hadPrevious)
            SaveWholeFile(undoPath, previous.bytes);
        else
            QFile::remove(undoPath);
        throw;
    }
}

bool ChangedSinceApply(const ApplyUndoCopy& copy, const QString& configPath)
{
    // A file that cannot be read counts as changed. The sizes are compared first, so the bytes are
    // hashed only when the sizes agree.
    const WholeFileRead read = ReadWholeFile(configPath);
    if (!read.error.isEmpty())
        return true;
    return read.bytes.size() != copy.writtenSize || Sha256(read.bytes) != copy.writtenDigest;
}

void PutBackApplyUndo(const ApplyUndoCopy& copy, const QString& configPath)
{
    if (copy.existed) {
        const QFileInfo existing(configPath);
        // The same test of write protection as in ConfigLineList::SaveToFile, made before anything
        // is written. A file that is gone passes and is created again.
        if (existing.exists() && (!(existing.permissions() & QFileDevice::WriteOwner) || !existing.isWritable()))
            throw FileCreateError(
                QStringLiteral("Cannot create file \"%1\". The file is write-protected.").arg(configPath));
        if (const QString error = SaveWholeFile(configPath, copy.before); !error.isEmpty())
            throw FileCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(configPath, error));
    } else if (QFileInfo::exists(configPath) || QFileInfo(configPath).isSymLink()) {
        // Undoing an Apply that created the file means removing it. exists() follows links and is
        // false for a link whose target is gone, hence the separate test for a link. A file
        // already gone is no error.
        QFile file(configPath);
        if (!file.remove())
            throw FileCreateError(QStringLiteral("The file \"%1\" cannot be removed: %2")
                                      .arg(QDir::toNativeSeparators(configPath), file.errorString()));
    }
    // Reached only when the file was put back or removed: each failure above throws first and so
    // keeps the copy for another try.
    QFile::remove(ApplyUndoPath(configPath));
}

} // namespace lumarc
