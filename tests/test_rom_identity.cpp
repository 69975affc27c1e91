// A ROM is known by its contents: the CRC-32 of the image without a copier
// header, with its size, in one sequential read of the file.
#include "core/RomIdentity.h"
#include "core/RomTitle.h"
#include "support/Files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The CRC-32 bit by bit, the slow and obvious way.
quint32 ReferenceCrc32(QByteArrayView data)
{
    // The register starts with all bits set and is inverted at the end. Empty input therefore
    // gives ~0xFFFFFFFF, which is 0.
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : data) {
        // Without the cast a byte from 0x80 up could be sign-extended and flip the upper 24 bits
        // of the register too.
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// The same seed gives the same bytes on each run, so a failure can be repeated.
QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    // The bytes may start uninitialized because the loop below writes each of them.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// A LoROM image of 256 KB with its internal header and title, the rest
// filled from the seed.
QByteArray LoRomImage(const QByteArray& title, quint32 seed)
{
    // 262144 bytes is a whole number of KB, so the image alone is not taken to have a copier
    // header.
    QByteArray image = RandomBytes(256 * 1024, seed);
    // Replaces 21 bytes by 21, which keeps the image's size. A title longer than 21 bytes would
    // not be cut and would make the image grow.
    image.replace(0x7FC0, 21, title.leftJustified(21, ' '));
    // The byte right behind the title, 0x7FC0 + 21, holds the map mode.
    image[0x7FD5] = char(0x20);
    return image;
}

// This is the peak since the process began, not the present use, and it never falls. A difference
// of two calls shows only growth beyond the earlier peak.
qint64 MaxResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestRomIdentity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void crc32()
    {
        QCOMPARE(Crc32(""), 0u);
        // The customary check value of CRC-32, which ties both implementations here to the
        // standard and not just to each other.
        QCOMPARE(Crc32("123456789"), 0xCBF43926u);
        // Lengths around the sixteen-byte step, at every alignment.
        const QByteArray data = RandomBytes(1000, 1);
        // The largest offset and length, 7 + 993, just reach the end of the 1000 bytes. Larger
        // ones would break the precondition of sliced().
        for (qsizetype at : {0, 1, 3, 7})
            for (qsizetype length : {0, 1, 15, 16, 17, 31, 33, 500, 993})
                QCOMPARE(Crc32(data.sliced(at, length)), ReferenceCrc32(data.sliced(at, length)));
        // Continued in pieces.
        QCOMPARE(Crc32(data.sliced(17), Crc32(data.first(17))), ReferenceCrc32(data));
    }

    void crc32OfZeros()
    {
        const QByteArray prefix = RandomBytes(37, 2);
        for (qint64 count : {0, 1, 15, 16, 17, 1000, (1 << 20) + 3}) {
            const QByteArray zeros(count, '\0');
            // Continues a checksum over count zero bytes that need not exist in memory;
            // largeSparseFile() relies on this.
            QCOMPARE(Crc32OfZeros(Crc32(prefix), count), ReferenceCrc32(prefix + zeros));
            // 0 is the checksum of no bytes, so starting from it gives that of the zeros alone.
            QCOMPARE(Crc32OfZeros(0, count), Crc32(zeros));
        }
    }

    void text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("canonical") << "0012ABEF-262144" << true;
        QTest::newRow("lower-case digits") << "0012abef-262144" << true;
        QTest::newRow("size 0") << "00000000-0" << true;
        // Eighteen nines fit into a signed 64-bit size, whose maximum is about 9.22e18. The
        // nineteen nines of the last row do not.
        QTest::newRow("largest size") << "FFFFFFFF-999999999999999999" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("seven digits") << "012ABEF-262144" << false;
        QTest::newRow("nine digits") << "00012ABEF-262144" << false;
        QTest::newRow("no size") << "0012ABEF-" << false;
        QTest::newRow("no dash") << "0012ABEF262144" << false;
        // A size of 0 is valid but a leading zero is not, so one identity has a single spelling
        // apart from the case of its hex digits.
        QTest::newRow("leading zero in the size") << "0012ABEF-0262144" << false;
        QTest::newRow("signed size") << "0012ABEF-+262144" << false;
        QTest::newRow("blank behind") << "0012ABEF-262144 " << false;
        QTest::newRow("not hexadecimal") << "0012ABEG-262144" << false;
        QTest::newRow("size too large") << "0012ABEF-9999999999999999999" << false;
    }
    void text()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<RomIdentity> identity = RomIdentity::FromText(text);
        QCOMPARE(identity.has_value(), valid);
        // Text() writes capitals whatever was read: 0012abef-262144 comes back as 0012ABEF-262144.
        if (identity)
            QCOMPARE(identity->Text(), text.toUpper());
    }

    // Copies of one image, moved, renamed, with or without a copier
    // header, are one ROM; another image with the same title is another.
    void identityByContents()
    {
        QTemporaryDir dir;
        const QByteArray image = LoRomImage("SAME TITLE", 3);
        // Same title, other seed: the two images differ only in what the title does not show.
        const QByteArray other = LoRomImage("SAME TITLE", 4);
        const QByteArray header = RandomBytes(512, 5);

        const QString original = dir.filePath("roms/Game (E).smc");
        WriteAll(original, image);
        const QString headered = dir.filePath("roms/Game (E) [h].smc");
        WriteAll(headered, header + image);
        const QString otherHeader = dir.filePath("copier/GAME.SWC");
        WriteAll(otherHeader, RandomBytes(512, 6) + image);
        const QString moved = dir.filePath("elsewhere/renamed.sfc");
        // rename() does not create the target's folder.
        QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
        QVERIFY(QFile::copy(original, dir.filePath("copy.sfc")));
        QVERIFY(QFile::rename(dir.filePath("copy.sfc"), moved));
        const QString sameTitle = dir.filePath("roms/Game (U).smc");
        WriteAll(sameTitle, other);
        // Makes sure that the title cannot tell the two apart, so the difference found at the end
        // comes from the contents.
        QCOMPARE(ReadRomTitle(original), ReadRomTitle(sameTitle));

        const std::optional<RomIdentity> identity = ReadRomIdentity(original);
        QVERIFY(identity);
        // The size in an identity is that of the image without a header, here 262144 also for the
        // files of 262656 bytes.
        QCOMPARE(*identity, (RomIdentity{ReferenceCrc32(image), image.size()}));
        QCOMPARE(RomIdentityOfBytes(header + image), identity);
        for (const QString& copy : {headered, otherHeader, moved})
            QCOMPARE(ReadRomIdentity(copy), identity);
        const std::optional<RomIdentity> otherIdentity = ReadRomIdentity(sameTitle);
        QVERIFY(otherIdentity);
        QVERIFY(*otherIdentity != *identity);
    }

    // Where the title reader sees a copier header, the identity leaves it
    // out: 512 bytes over a whole number of KB.
    void copierHeaderBySize_data()
    {
        // The rule is size % 1024 == 512. 262656 leaves 512 and has a header; 262655 and 262657
        // leave 511 and 513 and have none.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("header");
        QTest::newRow("whole KB") << qint64(262144) << qint64(0);
        QTest::newRow("512 over") << qint64(262144 + 512) << qint64(512);
        QTest::newRow("511 over") << qint64(262144 + 511) << qint64(0);
        QTest::newRow("513 over") << qint64(262144 + 513) << qint64(0);
        QTest::newRow("header alone") << qint64(512) << qint64(512);
    }
    void copierHeaderBySize()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, header);
        QCOMPARE(CopierHeaderLength(size), header);
        const QByteArray file = RandomBytes(size, 7);
        const std::optional<RomIdentity> identity = RomIdentityOfBytes(file);
        // True only for the file of 512 bytes: once the header is left out no image remains, and
        // so there is no identity.
        if (size == header) {
            QVERIFY(!identity);
        } else {
            QVERIFY(identity);
            // With 511 bytes over, nothing is left out and all 262655 bytes are summed.
            QCOMPARE(*identity, (RomIdentity{ReferenceCrc32(file.sliced(header)), size - header}));
        }
    }

    // Holes of a sparse file are counted as the zeros they read as.
    void sparseFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sparse.smc");
        QByteArray contents(8 << 20, '\0');
        // Data at the very start, in the middle and in the last 100 bytes, so that holes lie
        // between the pieces and the file ends in data.
        const QList<QPair<qint64, QByteArray>> islands{
            {0, RandomBytes(5000, 8)}, {3 << 20, RandomBytes(70000, 9)}, {(8 << 20) - 100, RandomBytes(100, 10)}};
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sets the length without writing, which leaves the untouched ranges as holes where
            // the file system supports them. Where it does not, they are real zeros and the result
            // is the same.
            QVERIFY(file.resize(contents.size()));
            for (const auto& [at, bytes] : islands) {
                contents.replace(at, bytes.size(), bytes);
                QVERIFY(file.seek(at));
                QCOMPARE(file.write(bytes), bytes.size());
            }
        }
        QCOMPARE(ReadRomIdentity(path), RomIdentityOfBytes(contents));
    }

    // A 4 GB sparse file: read through a small buffer, in a moment.
    void largeSparseFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("large.smc");
        // The cast comes before the shift, as 4 << 30 does not fit into a 32-bit int.
        const qint64 size = qint64(4) << 30;
        const QByteArray head = RandomBytes(4096, 11);
        const QByteArray tail = RandomBytes(4096, 12);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(head), head.size());
            QVERIFY(file.seek(size - tail.size()));
            QCOMPARE(file.write(tail), tail.size());
        }
        // Built from three pieces, 4096 bytes of head, 4294959104 zeros and 4096 bytes of tail, so
        // the test never holds or reads 4 GB itself.
        const quint32 expected = Crc32(tail, Crc32OfZeros(Crc32(head), size - head.size() - tail.size()));

        // Taken after the fixture is made, so that its memory does not count against the read.
        const qint64 residentBefore = MaxResidentKilobytes();
        qint64 lastDone = 0;
        int reports = 0;
        const std::optional<RomIdentity> identity = ReadRomIdentity(path, [&](qint64 done, qint64 total) {
            // Returning false cancels the read. Progress that goes back, or a wrong total,
            // therefore ends in no identity and fails the comparison below.
            if (done < lastDone || total != size)
                return false;
            lastDone = done;
            ++reports;
            return true;
        });
        QCOMPARE(identity, (RomIdentity{expected, size}));
        // The last report must reach the full size, so skipped holes count as done.
        QCOMPARE(lastDone, size);
        QVERIFY(reports >= 2);
        QVERIFY2(MaxResidentKilobytes() - residentBefore < 64 * 1024, "the file was not read through a small buffer");
    }

    void cancelled()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("game.smc");
        WriteAll(path, RandomBytes(3 << 20, 13));
        int reports = 0;
        // The first report returns true (1 < 2) and the second false (2 < 2). The count below
        // shows that no report follows the refusal.
        QVERIFY(!ReadRomIdentity(path, [&](qint64, qint64) { return ++reports < 2; }));
        QCOMPARE(reports, 2);
    }

    void unreadable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("empty") << "empty";
        QTest::newRow("a copier header alone") << "header";
        QTest::newRow("no permission") << "unreadable";
    }
    void unreadable()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("rom.smc");
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else if (kind == QLatin1String("empty"))
            WriteAll(path, {});
        else if (kind == QLatin1String("header"))
            WriteAll(path, RandomBytes(512, 14));
        else if (kind == QLatin1String("unreadable")) {
            // Root may read a file whatever its mode, so this row would find an identity.
            if (geteuid() == 0)
                QSKIP("root reads any file");
            // The owner may write but not read, so opening the file for reading fails.
            WriteAll(path, RandomBytes(2048, 15), QFileDevice::WriteOwner);
        }
        QElapsedTimer timer;
        timer.start();
        // Each kind gives an empty result, and none may throw.
        QVERIFY(!ReadRomIdentity(path));
        QVERIFY(timer.elapsed() < 5000); // a FIFO without a writer does not block
    }
};

// The tests need no event loop, so no application object is made.
QTEST_APPLESS_MAIN(TestRomIdentity)
#include "test_rom_identity.moc"
