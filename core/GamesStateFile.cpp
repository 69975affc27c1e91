#include "core/GamesStateFile.h"

#include "core/StateFolder.h"
#include "core/WholeFile.h"

namespace lumarc {

std::optional<QByteArray> ReadGamesStateFile(const QString& name)
{
    WholeFileRead read = ReadWholeFile(StateFolderPath() + u'/' + name);
    if (!read.error.isEmpty())
        return std::nullopt;
    return std::move(read.bytes);
}

QString SaveGamesStateFile(const QString& name, QByteArrayView bytes)
{
    if (QString error = EnsureStateFolder(); !error.isEmpty())
        return error;
    return SaveWholeFile(StateFolderPath() + u'/' + name, bytes);
}

} // namespace lumarc
