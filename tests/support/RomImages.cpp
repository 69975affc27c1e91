#include "support/RomImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumarc::test {

void WriteRomImage(const QString& path, const QByteArray& title, bool hiRom, int destination, qint64 size)
{
    QByteArray header = title.leftJustified(21, ' ', true);
    header.append(char(hiRom ? 0x21 : 0x20));
    header.append(3, '\0');
    header.append(char(destination));
    header.append(2, '\0');
    header.append("\xCB\xED\x34\x12", 4); // a checksum and its complement
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    const qint64 copier = size % 1024 == 512 ? 512 : 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.seek((hiRom ? 0xFFC0 : 0x7FC0) + copier)
        || file.write(header) != header.size() || !file.resize(size))
        qFatal("cannot write the ROM image %s", qPrintable(path));
}

} // namespace lumarc::test
