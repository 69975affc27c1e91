/*
 * Reads and writes one named file in the state folder; each call opens the folder afresh, so
 * nothing is kept between calls.
 */
#include "core/GamesStateFile.h"

#include "core/StateFolder.h"
#include "core/WholeFile.h"

namespace lumarc {

std::optional<QByteArray> ReadGamesStateFile(const QString& name)
{
    const LumarcFolder folder = LumarcFolder::State();
    if (!folder.Usable())
        return std::nullopt;
    OwnFileRead read = folder.Read(name.toUtf8(), kMaxWholeFileBytes);
    // Both tests end in nullopt, so a caller cannot tell a missing file from a failed read.
    if (!read.found || !read.error.isEmpty())
        return std::nullopt;
    return std::move(read.bytes);
}

QString SaveGamesStateFile(const QString& name, QByteArrayView bytes)
{
    const LumarcFolder folder = LumarcFolder::State(LumarcFolder::Make::Yes);
    if (!folder.Usable())
        return folder.Problem();
    if (QString error = folder.Save(name.toUtf8(), bytes); !error.isEmpty())
        return QStringLiteral("\"%1\" cannot be written: %2").arg(folder.FilePath(name.toUtf8()), error);
    return QString();
}

} // namespace lumarc
