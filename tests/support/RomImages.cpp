/*
 * Makes ROM images for tests: in memory with seeded noise around the header, so that the same seed
 * gives the same bytes, or straight to a file with little but the header written. Both cut or pad
 * the title to 21 bytes and use a fixed checksum pair.
 */
#include "support/RomImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace lumarc::test {

QByteArray LoRomImage(const QByteArray& title, int destination, quint32 seed, int size)
{
    QRandomGenerator random(seed);
    QByteArray image(size, Qt::Uninitialized);
    for (char& byte : image)
        byte = char(random.bounded(256));
    constexpr int header = 0x7FC0;
    image.replace(header, 21, title.leftJustified(21, ' ', true));
    image[header + 0x15] = char(0x20); // LoROM
    image[header + 0x19] = char(destination);
    // Complement and checksum, little-endian, adding up to 0xFFFF.
    image[header + 0x1C] = char(0xCB);
    // 0xEDCB + 0x1234 = 0xFFFF; neither is computed from the image.
    image[header + 0x1D] = char(0xED);
    image[header + 0x1E] = char(0x34);
    image[header + 0x1F] = char(0x12);
    return image;
}

QByteArray WithCopierHeader(const QByteArray& image) { return QByteArray(512, '\0') + image; }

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
    // A size 512 bytes over a whole KiB stands for an image with a copier header: 33280 leaves
    // 512, which moves the header from 0x7FC0 to 0x81C0.
    const qint64 copier = size % 1024 == 512 ? 512 : 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.seek((hiRom ? 0xFFC0 : 0x7FC0) + copier)
        || file.write(header) != header.size() || !file.resize(size))
        qFatal("cannot write the ROM image %s", qPrintable(path));
}

} // namespace lumarc::test
