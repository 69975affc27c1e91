#include "core/RomTitle.h"

#include <QFile>

namespace lumarc {

QString ReadRomTitle(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return path;
    if (!file.seek(kRomTitleOffset))
        return QString();
    char buffer[kRomTitleLength];
    const qint64 got = file.read(buffer, kRomTitleLength);
    if (got <= 0)
        return QString();
    qsizetype length = 0;
    while (length < got && buffer[length] != '\0')
        ++length;
    return QString::fromLatin1(buffer, length);
}

} // namespace lumarc
