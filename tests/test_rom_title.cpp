#include "core/RomTitle.h"
#include "support/FileSyscalls.h"
#include "support/Files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace lumarc;

namespace {

// Bytes to write at a file offset.
using Patches = QList<QPair<qint64, QByteArray>>;

// An internal cartridge header: the title blank-padded to 21 bytes, the
// map-mode byte, the destination code, and a checksum pair (complement at
// 0x1C, checksum at 0x1E, little-endian) that adds up to 0xFFFF or, when
// stale, does not.
QByteArray Header(const QByteArray& title, uchar mapMode, bool pairValid = true, uchar destination = 0)
{
    QByteArray header = title.leftJustified(21, ' ', true);
    header.append(char(mapMode));
    header.append(3, '\0');
    header.append(char(destination));
    header.append(2, '\0');
    const char complement[2] = {char(pairValid ? 0xCB : 0x34), char(pairValid ? 0xED : 0x12)};
    const char checksum[2] = {char(0x34), char(0x12)};
    header.append(complement, 2);
    header.append(checksum, 2);
    return header;
}

QString Padded(const char* title) { return QString::fromLatin1(title).leftJustified(21, u' '); }

} // namespace

Q_DECLARE_METATYPE(lumarc::RomMapMode)
Q_DECLARE_METATYPE(lumarc::TvSystem)

class TestRomTitle : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A file of `size` bytes (0xAA filler) with `title` at the fixed title offset.
    QString MakeRom(const QString& name, qint64 size, const QByteArray& title)
    {
        const QString path = m_dir.filePath(name);
        QByteArray bytes(size, char(0xAA));
        bytes.replace(kRomTitleOffset, qMin<qint64>(title.size(), qMax<qint64>(0, size - kRomTitleOffset)),
                      title.left(qMax<qint64>(0, size - kRomTitleOffset)));
        test::WriteAll(path, bytes);
        return path;
    }

    // A zero-filled (sparse) image of `size` bytes; patches beyond it are cut off.
    QString MakeImage(const QString& name, qint64 size, const Patches& patches)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        for (const auto& [at, bytes] : patches) {
            if (!file.seek(at) || file.write(bytes) != bytes.size())
                return QString();
        }
        if (!file.resize(size))
            return QString();
        return path;
    }

private Q_SLOTS:
    // Files in which no header is recognised read the fixed offset; where the
    // bytes there are a printable title they also make a copier LoROM header
    // candidate, which reads the same 21 bytes.
    void fixedOffset_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        const qint64 big = kRomTitleOffset + 4096;
        QTest::newRow("blanks kept") << big << QByteArray("SUPER GAME           ") << "SUPER GAME           ";
        QTest::newRow("cut at zero byte") << big << QByteArray("ABC\0XYZ", 7) << "ABC";
        QTest::newRow("zero first") << big << QByteArray("\0ABC", 4) << "";
        QTest::newRow("21 bytes only") << big << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ") << "ABCDEFGHIJKLMNOPQRSTU";
        QTest::newRow("Latin-1 above 0x9F") << big << QByteArray("\xa0\xe9\xff\x01\x7f") + QByteArray(16, 'x')
                                            << QString::fromLatin1("\xa0\xe9\xff\x01\x7f") + QString(16, u'x');
        // 0x80 to 0x9F are the platform's 8-bit text, not control characters.
        QTest::newRow("Windows-1252 punctuation")
            << big
            << QByteArray("\x93"
                          "caf\xe9\x94 \x80"
                          "5\x85 \x99 \x8a\x9f\x96\x97")
                   .leftJustified(21)
            << QStringLiteral("\u201Ccaf\u00E9\u201D \u20AC5\u2026 \u2122 \u0160\u0178\u2013\u2014").leftJustified(21);
        QTest::newRow("Windows-1252 unassigned codes")
            << big
            << QByteArray("A\x81"
                          "B\x8d"
                          "C\x8f"
                          "D\x90"
                          "E\x9d"
                          "F\x82\x83\x9e")
                   .leftJustified(21)
            << QStringLiteral("A?B?C?D?E?F\u201A\u0192\u017E").leftJustified(21);
        // The title field at the very end of the file, and one byte short.
        QTest::newRow("file ends with the title")
            << kRomTitleOffset + kRomTitleLength << QByteArray("ABCDEFGHIJKLMNOPQRSTU") << "ABCDEFGHIJKLMNOPQRSTU";
        QTest::newRow("file ends a byte short of it")
            << kRomTitleOffset + kRomTitleLength - 1 << QByteArray("ABCDEFGHIJKLMNOPQRSTU") << "ABCDEFGHIJKLMNOPQRST";
        // The header's own character set: half-width katakana (JIS X 0201)
        // from 0xA1 to 0xDF, the platform's text on either side.
        QTest::newRow("half-width katakana")
            << big << QByteArray("\xb1\xb2\xb3\xb4 SUPER JAPAN").leftJustified(21)
            << QStringLiteral("\uFF71\uFF72\uFF73\uFF74 SUPER JAPAN").leftJustified(21);
        QTest::newRow("katakana range bounds")
            << big << QByteArray("\xa0\xa1\xdf\xe0\0", 5) << QStringLiteral("\u00A0\uFF61\uFF9F\u00E0");
        QTest::newRow("file ends within title") << kRomTitleOffset + 5 << QByteArray("HELLO WORLD") << "HELLO";
        QTest::newRow("file ends at offset") << kRomTitleOffset << QByteArray() << "";
        QTest::newRow("tiny file") << qint64(100) << QByteArray() << "";
        QTest::newRow("empty file") << qint64(0) << QByteArray() << "";
    }

    void fixedOffset()
    {
        QFETCH(qint64, size);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        const QString path = MakeRom(QStringLiteral("rom.smc"), size, bytes);
        QVERIFY(!path.isEmpty());
        QCOMPARE(ReadRomTitle(path), title);
    }

    void dumpLayouts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<Patches>("patches");
        QTest::addColumn<QString>("title");

        // Where each layout keeps its header.
        constexpr qint64 lo = 0x7FC0, hi = 0xFFC0, exhi = 0x40FFC0, copier = 0x200;

        QTest::newRow("headerless LoROM")
            << qint64(0x80000) << Patches{{lo, Header("LOROM GAME", 0x20)}} << Padded("LOROM GAME");
        QTest::newRow("headerless LoROM, fast")
            << qint64(0x80000) << Patches{{lo, Header("FAST LOROM", 0x30)}} << Padded("FAST LOROM");
        QTest::newRow("headerless HiROM")
            << qint64(0x100000) << Patches{{hi, Header("HIROM GAME", 0x21)}} << Padded("HIROM GAME");
        QTest::newRow("copier LoROM") << qint64(0x80000 + copier)
                                      << Patches{{lo + copier, Header("COPIER LOROM", 0x20)}} << Padded("COPIER LOROM");
        QTest::newRow("copier HiROM") << qint64(0x100000 + copier)
                                      << Patches{{hi + copier, Header("COPIER HIROM", 0x31)}} << Padded("COPIER HIROM");
        QTest::newRow("ExHiROM") << qint64(0x600000) << Patches{{exhi, Header("EXHIROM GAME", 0x35)}}
                                 << Padded("EXHIROM GAME");
        QTest::newRow("copier ExHiROM") << qint64(0x600000 + copier)
                                        << Patches{{exhi + copier, Header("COPIER EXHIROM", 0x25)}}
                                        << Padded("COPIER EXHIROM");

        // The title of a recognised header is cut and kept as at the fixed offset.
        QTest::newRow("zero-padded title")
            << qint64(0x80000) << Patches{{lo, Header(QByteArray("ZERO PAD") + QByteArray(13, '\0'), 0x20)}}
            << "ZERO PAD";
        QTest::newRow("zero byte, then other bytes")
            << qint64(0x100000) << Patches{{hi, Header(QByteArray("ABC\0XYZ", 7), 0x21)}} << "ABC";
        // Zero bytes may pad a printable title; other bytes after a zero byte
        // make it unprintable. Here that decides against printable text alone.
        QTest::newRow("zero-padded title is printable")
            << qint64(0x100000)
            << Patches{{lo, Header(QByteArray("ZERO PAD") + QByteArray(13, '\0'), 0x20, false)},
                       {hi, Header("HIROM TEXT", 0x00, false)}}
            << "ZERO PAD";
        QTest::newRow("bytes after a zero byte are not")
            << qint64(0x100000)
            << Patches{{lo, Header(QByteArray("ABC\0XYZ", 7), 0x20, false)}, {hi, Header("HIROM TEXT", 0x00, false)}}
            << Padded("HIROM TEXT");
        // Printable is blank to tilde: where the LoROM text is printable it
        // wins the tie, where it is not the HiROM text wins.
        for (const auto& [name, text, printable] : {std::tuple{"blank and tilde are printable", " A~", true},
                                                    std::tuple{"DEL is not printable", "A\x7F", false},
                                                    std::tuple{"unit separator is not printable", "A\x1F", false}}) {
            QTest::newRow(name) << qint64(0x100000)
                                << Patches{{lo, Header(text, 0x00, false)}, {hi, Header("HIROM TEXT", 0x00, false)}}
                                << (printable ? Padded(text) : Padded("HIROM TEXT"));
        }
        QTest::newRow("bytes as Latin-1") << qint64(0x100000) << Patches{{hi, Header("caf\xE9\x01", 0x21)}}
                                          << QString::fromLatin1("caf\xE9\x01").leftJustified(21, u' ');
        QTest::newRow("katakana title")
            << qint64(0x100000) << Patches{{hi, Header("\xBD\xB0\xCA\xDF\xB0 JAPAN", 0x21)}}
            << QStringLiteral("\uFF7D\uFF70\uFF8A\uFF9F\uFF70 JAPAN").leftJustified(21, u' ');

        // Nothing recognised: the fixed offset, as for any other file.
        QTest::newRow("no header: fixed offset")
            << qint64(0x80000) << Patches{{kRomTitleOffset, QByteArray("\x01NOT A HEADER")}} << "\x01NOT A HEADER";
        QTest::newRow("header at no known place")
            << qint64(0x80000) << Patches{{lo + 0x100, Header("ELSEWHERE", 0x20)}} << "";

        // A candidate counts only when all of its 32 bytes are in the file:
        // a header that ends the file is read, one a byte short is not.
        for (const auto& [name, at, mapMode] :
             {std::tuple{"LoROM", lo, 0x20}, std::tuple{"copier LoROM", lo + copier, 0x20},
              std::tuple{"HiROM", hi, 0x21}, std::tuple{"ExHiROM", exhi, 0x35}}) {
            QTest::addRow("%s header ends the file", name)
                << qint64(at + 0x20) << Patches{{at, Header("AT THE END", uchar(mapMode))}} << Padded("AT THE END");
        }
        QTest::newRow("shorter than the LoROM header") << qint64(0x4000) << Patches{} << "";
        QTest::newRow("LoROM header cut short") << qint64(lo + 0x1F) << Patches{{lo, Header("CUT SHORT", 0x20)}} << "";
        QTest::newRow("copier LoROM header cut short: fixed offset")
            << qint64(lo + copier + 0x1F) << Patches{{lo + copier, Header("CUT SHORT", 0x20)}} << Padded("CUT SHORT");
        QTest::newRow("HiROM header cut short: LoROM text wins")
            << qint64(hi + 0x1F) << Patches{{lo, Header("LOROM TEXT", 0x00, false)}, {hi, Header("CUT HIROM", 0x21)}}
            << Padded("LOROM TEXT");
        QTest::newRow("ExHiROM header cut short: HiROM text wins")
            << qint64(exhi + 0x1F)
            << Patches{{hi, Header("HIROM TEXT", 0x00, false)}, {exhi, Header("CUT EXHIROM", 0x25)}}
            << Padded("HIROM TEXT");

        // A stale checksum pair, common in patched images, still gives the
        // title when nothing better is found, but a valid pair wins over it.
        QTest::newRow("stale checksum pair")
            << qint64(0x80000) << Patches{{lo, Header("PATCHED GAME", 0x20, false)}} << Padded("PATCHED GAME");
        QTest::newRow("stale checksum pair, other map mode")
            << qint64(0x80000) << Patches{{lo, Header("SPECIAL CHIP", 0x23, false)}} << Padded("SPECIAL CHIP");
        QTest::newRow("valid pair beats stale pair")
            << qint64(0x100000) << Patches{{lo, Header("STALE", 0x20, false)}, {hi, Header("VALID", 0x21)}}
            << Padded("VALID");
        QTest::newRow("valid pair beats printable title")
            << qint64(0x100000) << Patches{{lo, Header("PRINTABLE", 0x20, false)}, {hi, Header("\x81\x82\x83", 0x00)}}
            << QStringLiteral("?\u201A\u0192").leftJustified(21, u' ');
        QTest::newRow("map mode of the layout decides") << qint64(0x100000)
                                                        << Patches{{lo, Header("HIROM MODE AT LOROM", 0x21, false)},
                                                                   {hi, Header("HIROM MODE AT HIROM", 0x21, false)}}
                                                        << Padded("HIROM MODE AT HIROM");
        QTest::newRow("map mode of the layout decides, ExHiROM")
            << qint64(0x600000)
            << Patches{{hi, Header("EXHI MODE AT HIROM", 0x35, false)},
                       {exhi, Header("EXHI MODE AT EXHI", 0x35, false)}}
            << Padded("EXHI MODE AT EXHI");

        // Alike headers with and without a copier header: the file size decides.
        const Patches both{{lo, Header("PLAIN", 0x20)}, {lo + copier, Header("COPIER", 0x20)}};
        QTest::newRow("tie, copier-sized file") << qint64(0x80000 + copier) << both << Padded("COPIER");
        QTest::newRow("tie, plain-sized file") << qint64(0x80000) << both << Padded("PLAIN");
    }

    void dumpLayouts()
    {
        QFETCH(qint64, size);
        QFETCH(Patches, patches);
        QFETCH(QString, title);
        const QString path = MakeImage(QStringLiteral("image.sfc"), size, patches);
        QVERIFY(!path.isEmpty());
        QCOMPARE(QFileInfo(path).size(), size);
        QCOMPARE(ReadRomTitle(path), title);
    }

    // Beside the title: the layout of the header that scored best, whether
    // it lies behind a copier header, and the region its destination code
    // names, with the region's TV system.
    void headerFacts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<Patches>("patches");
        QTest::addColumn<RomMapMode>("map");
        QTest::addColumn<bool>("copier");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("region");
        QTest::addColumn<TvSystem>("tv");

        constexpr qint64 lo = 0x7FC0, hi = 0xFFC0, exhi = 0x40FFC0, copier = 0x200;
        QTest::newRow("LoROM, Japan") << qint64(0x80000) << Patches{{lo, Header("LO", 0x20, true, 0x00)}}
                                      << RomMapMode::LoRom << false << 0x00 << "Japan (NTSC)" << TvSystem::Ntsc;
        QTest::newRow("LoROM behind a copier header, Europe")
            << qint64(0x80000 + copier) << Patches{{lo + copier, Header("LO", 0x30, true, 0x02)}} << RomMapMode::LoRom
            << true << 0x02 << "Europe (PAL)" << TvSystem::Pal;
        QTest::newRow("HiROM, North America")
            << qint64(0x100000) << Patches{{hi, Header("HI", 0x21, true, 0x01)}} << RomMapMode::HiRom << false << 0x01
            << "North America (NTSC)" << TvSystem::Ntsc;
        QTest::newRow("HiROM behind a copier header, Germany")
            << qint64(0x100000 + copier) << Patches{{hi + copier, Header("HI", 0x31, true, 0x09)}} << RomMapMode::HiRom
            << true << 0x09 << "Germany (PAL)" << TvSystem::Pal;
        QTest::newRow("ExHiROM, Australia")
            << qint64(0x600000) << Patches{{exhi, Header("EX", 0x35, true, 0x11)}} << RomMapMode::ExHiRom << false
            << 0x11 << "Australia (PAL)" << TvSystem::Pal;
        QTest::newRow("ExHiROM behind a copier header, South Korea")
            << qint64(0x600000 + copier) << Patches{{exhi + copier, Header("EX", 0x25, true, 0x0D)}}
            << RomMapMode::ExHiRom << true << 0x0D << "South Korea (NTSC)" << TvSystem::Ntsc;
        // The last code of the PAL run from 0x02, and codes past the table.
        QTest::newRow("Indonesia") << qint64(0x80000) << Patches{{lo, Header("LO", 0x20, true, 0x0C)}}
                                   << RomMapMode::LoRom << false << 0x0C << "Indonesia (PAL)" << TvSystem::Pal;
        QTest::newRow("Brazil") << qint64(0x80000) << Patches{{lo, Header("LO", 0x20, true, 0x10)}} << RomMapMode::LoRom
                                << false << 0x10 << "Brazil (NTSC)" << TvSystem::Ntsc;
        QTest::newRow("unknown code") << qint64(0x80000) << Patches{{lo, Header("LO", 0x20, true, 0x12)}}
                                      << RomMapMode::LoRom << false << 0x12 << "" << TvSystem::Unknown;
        QTest::newRow("code 0xFF") << qint64(0x80000) << Patches{{lo, Header("LO", 0x20, true, 0xFF)}}
                                   << RomMapMode::LoRom << false << 0xFF << "" << TvSystem::Unknown;
        // The copier header is decided as for the title: the file size breaks a tie.
        QTest::newRow("both places, copier-sized")
            << qint64(0x80000 + copier)
            << Patches{{lo, Header("PLAIN", 0x20, true, 0x00)}, {lo + copier, Header("COPIER", 0x20, true, 0x02)}}
            << RomMapMode::LoRom << true << 0x02 << "Europe (PAL)" << TvSystem::Pal;
        QTest::newRow("no header") << qint64(0x80000) << Patches{{kRomTitleOffset, QByteArray("\x01NONE")}}
                                   << RomMapMode::Unknown << false << -1 << "" << TvSystem::Unknown;
    }

    void headerFacts()
    {
        QFETCH(qint64, size);
        QFETCH(Patches, patches);
        QFETCH(RomMapMode, map);
        QFETCH(bool, copier);
        QFETCH(int, destination);
        QFETCH(QString, region);
        QFETCH(TvSystem, tv);
        const QString path = MakeImage(QStringLiteral("facts.sfc"), size, patches);
        QVERIFY(!path.isEmpty());
        const std::optional<RomHeader> header = ReadRomHeader(path);
        QVERIFY(header);
        QCOMPARE(header->map, map);
        QCOMPARE(header->copierHeader, copier);
        QCOMPARE(header->destination, destination);
        QCOMPARE(RegionText(header->destination), region);
        QCOMPARE(TvSystemOf(header->destination), tv);
        QCOMPARE(header->Title(), ReadRomTitle(path));
        // As a listing reads it: by its listed size, or relative to its folder.
        QCOMPARE(ReadListedRomHeader(QFile::encodeName(path).constData(), size), header);
        const int folder = ::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        struct stat info {};
        const std::optional<RomHeader> atFolder = ReadRomHeaderAt(folder, "facts.sfc", info);
        ::close(folder);
        QCOMPARE(atFolder, header);
        QCOMPARE(qint64(info.st_size), size);
    }

    void mapModeTexts()
    {
        QCOMPARE(MapModeText(RomMapMode::LoRom), QStringLiteral("LoROM"));
        QCOMPARE(MapModeText(RomMapMode::HiRom), QStringLiteral("HiROM"));
        QCOMPARE(MapModeText(RomMapMode::ExHiRom), QStringLiteral("ExHiROM"));
        QCOMPARE(MapModeText(RomMapMode::Unknown), QString());
    }

    // A header costs one open, the reads of the pieces that hold candidates
    // (each layout's two candidates, and the fixed title, in one) and one
    // close; the fstat that tells a regular file and its size only where no
    // listing has told them.
    void systemCalls_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<int>("reads");
        QTest::newRow("ends before the LoROM header") << qint64(0x7FC0) << false << 0;
        QTest::newRow("LoROM, 512 KB") << qint64(0x80000) << false << 2;
        QTest::newRow("ends within the LoROM piece") << qint64(0x8000) << false << 1;
        QTest::newRow("HiROM behind a copier header") << qint64(0x100200) << false << 2;
        QTest::newRow("ExHiROM, 6 MB") << qint64(0x600000) << false << 3;
        QTest::newRow("listed, 512 KB") << qint64(0x80000) << true << 2;
        QTest::newRow("listed, 6 MB") << qint64(0x600000) << true << 3;
    }

    void systemCalls()
    {
        QFETCH(qint64, size);
        QFETCH(bool, listed);
        QFETCH(int, reads);
        const QString path = MakeImage(QStringLiteral("calls.smc"), size, {{0x7FC0, Header("CALLS", 0x20)}});
        QVERIFY(!path.isEmpty());
        const QByteArray native = QFile::encodeName(path);
        QString why;
        const auto calls = test::FileSyscallsOf(
            [&] {
                if (listed)
                    (void)ReadListedRomHeader(native.constData(), size);
                else
                    (void)ReadRomHeader(path);
            },
            &why);
        if (!calls)
            QSKIP(qPrintable(QStringLiteral("system calls cannot be traced here: ") + why));
        QMap<QString, int> expected{{QStringLiteral("openat"), 1}, {QStringLiteral("close"), 1}};
        if (!listed)
            expected.insert(QStringLiteral("fstat"), 1);
        if (reads > 0)
            expected.insert(QStringLiteral("pread64"), reads);
        QCOMPARE(*calls, expected);
    }

    void missingFileCostsOneOpen()
    {
        const QString missing = m_dir.filePath("gone.smc");
        const auto calls = test::FileSyscallsOf([&] { (void)ReadRomHeader(missing); });
        if (!calls)
            QSKIP("system calls cannot be traced here");
        QCOMPARE(*calls, (QMap<QString, int>{{QStringLiteral("openat"), 1}}));
    }

    void unreadableFileGivesItsPath()
    {
        const QString missing = m_dir.filePath("no such dir/GAME.SMC");
        QCOMPARE(ReadRomTitle(missing), missing);
    }

    // Only the header candidates and the title are read: a 4 GB (sparse)
    // image, in which every candidate lies, answers at once.
    void hugeFileIsNotReadWhole_data()
    {
        QTest::addColumn<Patches>("patches");
        QTest::addColumn<QString>("title");
        QTest::newRow("no header") << Patches{{kRomTitleOffset, QByteArray("\x01HUGE\0", 6)}} << "\x01HUGE";
        QTest::newRow("ExHiROM") << Patches{{0x40FFC0, Header("HUGE EXHIROM", 0x35)}} << Padded("HUGE EXHIROM");
    }

    void hugeFileIsNotReadWhole()
    {
        QFETCH(Patches, patches);
        QFETCH(QString, title);
        const QString path = MakeImage(QStringLiteral("huge.smc"), qint64(4) << 30, patches);
        QVERIFY(!path.isEmpty());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(ReadRomTitle(path), title);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_APPLESS_MAIN(TestRomTitle)
#include "test_rom_title.moc"
