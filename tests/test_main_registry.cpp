// The launcher settings in the registry: what start-up reads (the favourites
// count rule, values of the wrong type) and what the end writes back.
#include "core/LauncherUtils.h"
#include "forms/main/FMain.h"
#include "forms/main/Startup.h"
#include "support/MainWindowFixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

const QString kFavorites = LumarcKey() + "\\Favorites";

QByteArray RegistryText(const QByteArray& lumarcValues, const QByteArray& favoriteValues)
{
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n" + lumarcValues +
           "\r\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\r\n" + favoriteValues + "\r\n";
}

// An emulator directory with a KAVRO.CFG.
struct Emulator {
    QTemporaryDir dir;
    Emulator()
    {
        QFile file(dir.filePath("KAVRO.CFG"));
        if (!file.open(QIODevice::WriteOnly) || file.write("VideoMode = 2\r\n") != 15)
            qFatal("cannot write KAVRO.CFG");
    }
    QByteArray Value() const { return "\"KavroDir\"=\"" + dir.path().toUtf8() + "\"\r\n"; }
};

} // namespace

class MainRegistryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }
    void init() { LauncherUtils::ResetState(); }

    void favoritesCount_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QStringList>("favorites");
        QTest::newRow("hexadecimal 0x2")
            << QByteArray("\"Count\"=\"0x2\"\r\n\"0\"=\"a\"\r\n\"1\"=\"b\"\r\n\"2\"=\"c\"\r\n") << QStringList{"a", "b"};
        QTest::newRow("not a number") << QByteArray("\"Count\"=\"abc\"\r\n\"0\"=\"a\"\r\n") << QStringList{};
        QTest::newRow("negative") << QByteArray("\"Count\"=\"-1\"\r\n\"0\"=\"a\"\r\n") << QStringList{};
        QTest::newRow("3 with 1 missing") << QByteArray("\"Count\"=\"3\"\r\n\"2\"=\"c\"\r\n\"0\"=\"a\"\r\n")
                                          << QStringList{"a", "c"};
        QTest::newRow("3 with 1 empty")
            << QByteArray("\"Count\"=\"3\"\r\n\"0\"=\"a\"\r\n\"1\"=\"\"\r\n\"2\"=\"c\"\r\n") << QStringList{"a", "c"};
        QTest::newRow("numbers with leading zeros are other names")
            << QByteArray("\"Count\"=\"12\"\r\n\"00\"=\"x\"\r\n\"01\"=\"y\"\r\n\"1\"=\"b\"\r\n\"10\"=\"k\"\r\n")
            << QStringList{"b", "k"};
        QTest::newRow("huge count") << QByteArray("\"Count\"=\"2147483647\"\r\n\"1\"=\"b\"\r\n\"0\"=\"a\"\r\n")
                                    << QStringList{"a", "b"};
        QTest::newRow("no subkey values") << QByteArray() << QStringList{};
    }
    void favoritesCount()
    {
        QFETCH(QByteArray, values);
        QFETCH(QStringList, favorites);
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        Emulator emulator;
        WriteRegistryFile(scripted, RegistryText(emulator.Value(), values));

        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);
        QVERIFY2(timer.elapsed() < 5000, "start-up walked the stored count");

        QVERIFY(scripted.asked.isEmpty());
        QCOMPARE(LauncherUtils::FavoriteList, favorites);
    }

    // Count 3 with "1" missing: two entries, written back as Count 2 and the
    // values "0" and "1"; the old "2" stays, unread.
    void favoritesAreWrittenBackClosedUp()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        Emulator emulator;
        WriteRegistryFile(scripted, RegistryText(emulator.Value(), "\"Count\"=\"3\"\r\n\"0\"=\"a\"\r\n\"2\"=\"c\"\r\n"));

        CreateMainWindow(platform).reset();

        QCOMPARE(StoredRegistryString(scripted, kFavorites, "Count"), std::optional<QString>("2"));
        QCOMPARE(StoredRegistryString(scripted, kFavorites, "0"), std::optional<QString>("a"));
        QCOMPARE(StoredRegistryString(scripted, kFavorites, "1"), std::optional<QString>("c"));
        QCOMPARE(StoredRegistryString(scripted, kFavorites, "2"), std::optional<QString>("c"));
    }

    // A value of the wrong type stops start-up at its step with an error
    // naming it; the window opens all the same, and at the end nothing that
    // start-up did not get to read is replaced.
    void wrongTypeStopsStartupAndKeepsWhatWasNotRead_data()
    {
        QTest::addColumn<QByteArray>("lumarcValues");
        QTest::addColumn<QByteArray>("favoriteValues");
        QTest::addColumn<QString>("badName");
        const QByteArray favorites = "\"Count\"=\"1\"\r\n\"0\"=\"/roms/a.smc\"\r\n";
        QTest::newRow("KavroDir") << QByteArray("\"KavroDir\"=dword:00000001\r\n\"KavroCmdLine\"=\"-c\"\r\n")
                                  << favorites << "KavroDir";
        QTest::newRow("KavroCmdLine") << QByteArray("\"KavroDir\"=\"/nowhere\"\r\n\"KavroCmdLine\"=hex:41,00\r\n")
                                      << favorites << "KavroCmdLine";
        QTest::newRow("favourite 0") << QByteArray("\"KavroDir\"=\"/nowhere\"\r\n\"KavroCmdLine\"=\"-c\"\r\n")
                                     << QByteArray("\"Count\"=\"1\"\r\n\"0\"=dword:00000002\r\n") << "0";
    }
    void wrongTypeStopsStartupAndKeepsWhatWasNotRead()
    {
        QFETCH(QByteArray, lumarcValues);
        QFETCH(QByteArray, favoriteValues);
        QFETCH(QString, badName);
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        WriteRegistryFile(scripted, RegistryText(lumarcValues, favoriteValues));
        scripted.registry->Open()->Commit(); // the store's own spelling of the same values
        QFile registryFile(scripted.RegistryFilePath());
        QVERIFY(registryFile.open(QIODevice::ReadOnly));
        const QByteArray before = registryFile.readAll();
        registryFile.close();

        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);

        QVERIFY(form->isVisible());
        QVERIFY(!scripted.terminated);
        QCOMPARE(scripted.asked.size(), 1); // the error, and no location dialog or read question
        const Asked error = scripted.asked.at(0);
        QCOMPARE(error.icon, MsgIcon::Error);
        QCOMPARE(error.caption, QString("Lumarc"));
        QVERIFY2(error.text.contains(badName), qPrintable(error.text));
        QCOMPARE(Child<QLineEdit>(form.get(), "KavroDirEdit")->text(), QString());

        form.reset();
        QVERIFY(registryFile.open(QIODevice::ReadOnly));
        QCOMPARE(registryFile.readAll(), before);
    }

    // The read work did not complete (the user declined to create KAVRO.CFG):
    // the stored command line, never shown, is kept.
    void declinedReadKeepsTheStoredCommandLine()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QTemporaryDir emulator; // no KAVRO.CFG in it
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", emulator.path());
        StoreRegistryString(scripted, LumarcKey(), "KavroCmdLine", "-c -u");
        scripted.messageAnswers = {mrNo};

        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);
        QCOMPARE(scripted.AskedOf("MessageBox").size(), 1);
        QCOMPARE(Child<QLineEdit>(form.get(), "KAVROCmdLineEdit")->text(), QString());
        form.reset();

        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-c -u"));
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::optional<QString>(emulator.path()));
    }

    // Once the edit holds the working copy (by Read or by Apply), its text is
    // what the end stores, applied or not.
    void workingCommandLineIsStored_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("after a Read") << true;
        QTest::newRow("after Apply following a declined Read") << false;
    }
    void workingCommandLineIsStored()
    {
        QFETCH(bool, fileExists);
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QTemporaryDir emulator;
        if (fileExists) {
            QFile file(emulator.filePath("KAVRO.CFG"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", emulator.path());
        StoreRegistryString(scripted, LumarcKey(), "KavroCmdLine", "-c");
        scripted.messageAnswers = {mrNo}; // declines 1004 when the file is missing

        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);
        Child<QLineEdit>(form.get(), "KAVROCmdLineEdit")->setText("-w");
        if (!fileExists)
            form->ApplyButtonClick();
        Child<QLineEdit>(form.get(), "KAVROCmdLineEdit")->setText("-w -x");
        form.reset();

        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-w -x"));
    }
};

QTEST_MAIN(MainRegistryTest)
#include "test_main_registry.moc"
