#include "support/RomImages.h"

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
    image[header + 0x1D] = char(0xED);
    image[header + 0x1E] = char(0x34);
    image[header + 0x1F] = char(0x12);
    return image;
}

QByteArray WithCopierHeader(const QByteArray& image) { return QByteArray(512, '\0') + image; }

} // namespace lumarc::test
