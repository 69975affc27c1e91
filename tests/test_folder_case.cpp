// KAVRO.CFG's game directory, written in DOS style and read back upper-cased,
// found on a file system where case counts: each part of the path that is
// not there as written is matched with the one entry of its folder that
// differs from it in case alone; where none or two match, nothing is
// guessed.
#include "core/FolderCase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;

class FolderCaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gameDirectoryFolder_data()
    {
        // "@" stands for the emulator's folder, which holds roms/,
        // games/snes/, Dup/ and dup/.
        QTest::addColumn<QString>("gameDirectory");
        QTest::addColumn<QString>("folder");
        QTest::newRow("as written") << "games"
                                    << "@/games";
        QTest::newRow("upper-cased") << "ROMS"
                                     << "@/roms";
        QTest::newRow("DOS path on drive C") << "C:\\GAMES\\SNES"
                                             << "@/games/snes";
        QTest::newRow("drive C, lower case, trailing backslash") << "c:\\games\\snes\\"
                                                                 << "@/games/snes";
        QTest::newRow("DOS path without a drive") << "GAMES\\SNES"
                                                  << "@/games/snes";
        QTest::newRow("the root of drive C") << "C:\\"
                                             << "@";
        QTest::newRow("absolute, upper-cased") << "@/GAMES/SNES"
                                               << "@/games/snes";
        QTest::newRow("as written where another case is there too") << "Dup"
                                                                    << "@/Dup";
        QTest::newRow("two folders match: nothing guessed") << "DUP"
                                                            << "@/DUP";
        QTest::newRow("two match on the way") << "DUP\\ROMS"
                                              << "@/DUP/ROMS";
        QTest::newRow("a part that is not there: nothing guessed") << "GAMES\\NES"
                                                                   << "@/GAMES/NES";
        QTest::newRow("another drive has no folder here") << "E:\\KAVRO"
                                                          << "@/E:/KAVRO";
        QTest::newRow("dots") << "GAMES\\..\\ROMS"
                              << "@/roms";
        QTest::newRow("empty") << ""
                               << "";
    }
    void gameDirectoryFolder()
    {
        QFETCH(QString, gameDirectory);
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QString emulator = dir.filePath(QStringLiteral("emu"));
        for (const char* made : {"roms", "games/snes", "Dup", "dup"})
            QVERIFY(QDir(emulator).mkpath(QLatin1String(made)));
        QCOMPARE(GameDirectoryFolder(gameDirectory.replace(u'@', emulator), emulator), folder.replace(u'@', emulator));
    }

    void relativeWithoutEmulatorFolder()
    {
        QCOMPARE(GameDirectoryFolder(QStringLiteral("ROMS"), QString()), QString());
        QCOMPARE(GameDirectoryFolder(QStringLiteral("ROMS"), QStringLiteral("relative/emu")), QString());
    }
};

QTEST_GUILESS_MAIN(FolderCaseTest)
#include "test_folder_case.moc"
