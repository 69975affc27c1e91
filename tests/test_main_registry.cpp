// The launcher settings in the registry: what start-up reads (the favourites
// count rule, values of the wrong type) and what the end writes back.
#include "forms/dialogs/FFavorites.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

const QString kFavorites = LumarcKey() + "\\Favorites";

QByteArray RegistryText(const QByteArray& lumarcValues, const QByteArray& favoriteValues)
{
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n" + lumarcValues
        + "\r\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\r\n" + favoriteValues + "\r\n";
}

// An emulator directory with a KAVRO.CFG.
struct Emulator {
    QTemporaryDir dir;
    Emulator() { WriteAll(dir.filePath("KAVRO.CFG"), "VideoMode = 2\r\n"); }
    QByteArray Value() const { return "\"KavroDir\"=\"" + dir.path().toUtf8() + "\"\r\n"; }
};

} // namespace

class MainRegistryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void favoritesCount_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QStringList>("favorites");
        QTest::newRow("hexadecimal 0x2") << QByteArray(
            "\"Count\"=\"0x2\"\r\n\"0\"=\"a\"\r\n\"1\"=\"b\"\r\n\"2\"=\"c\"\r\n")
                                         << QStringList{"a", "b"};
        QTest::newRow("not a number") << QByteArray("\"Count\"=\"abc\"\r\n\"0\"=\"a\"\r\n") << QStringList{};
        QTest::newRow("negative") << QByteArray("\"Count\"=\"-1\"\r\n\"0\"=\"a\"\r\n") << QStringList{};
        QTest::newRow("3 with 1 missing")
            << QByteArray("\"Count\"=\"3\"\r\n\"2\"=\"c\"\r\n\"0\"=\"a\"\r\n") << QStringList{"a", "c"};
        QTest::newRow("3 with 1 empty") << QByteArray("\"Count\"=\"3\"\r\n\"0\"=\"a\"\r\n\"1\"=\"\"\r\n\"2\"=\"c\"\r\n")
                                        << QStringList{"a", "c"};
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
        MainWindow w;
        Emulator emulator;
        WriteRegistryFile(w.scripted, RegistryText(emulator.Value(), values));

        QElapsedTimer timer;
        timer.start();
        w.Start();
        QVERIFY2(timer.elapsed() < 5000, "start-up walked the stored count");

        QVERIFY(w.scripted.asked.isEmpty());
        QCOMPARE(w.state.FavoriteList, favorites);
    }

    // Count 3 with "1" missing: two entries, written back as Count 2 and the
    // values "0" and "1"; the old "2" stays, unread.
    void favoritesAreWrittenBackClosedUp()
    {
        MainWindow w;
        Emulator emulator;
        WriteRegistryFile(w.scripted,
                          RegistryText(emulator.Value(), "\"Count\"=\"3\"\r\n\"0\"=\"a\"\r\n\"2\"=\"c\"\r\n"));

        w.Start();
        w.End();

        QCOMPARE(StoredRegistryString(w.scripted, kFavorites, "Count"), std::optional<QString>("2"));
        QCOMPARE(StoredRegistryString(w.scripted, kFavorites, "0"), std::optional<QString>("a"));
        QCOMPARE(StoredRegistryString(w.scripted, kFavorites, "1"), std::optional<QString>("c"));
        QCOMPARE(StoredRegistryString(w.scripted, kFavorites, "2"), std::optional<QString>("c"));
    }

    // The write-back belongs to the window's close and runs once: neither
    // the end of the run after the close nor freeing the window writes
    // again, and a window freed without a close writes nothing. (The
    // command-line edit's text, not applied, is stored only by the end.)
    void writtenBackOnceAtTheClose()
    {
        MainWindow w;
        Emulator emulator;
        WriteRegistryFile(w.scripted, RegistryText(emulator.Value(), {}));
        w.Start();
        w.Child<QLineEdit>("KAVROCmdLineEdit")->setText("-first");
        w.scripted.messageAnswers = {MsgResult::No}; // the close's question: closed without Apply
        w->close();
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-first"));

        // Changed meanwhile, by another run.
        StoreRegistryString(w.scripted, LumarcKey(), "KavroCmdLine", "-other");
        const QByteArray afterClose = RegistryFileBytes(w.scripted);
        w.Child<QLineEdit>("KAVROCmdLineEdit")->setText("-second");
        w->FormDestroy(); // as the program's end calls it
        w.form.reset();
        QCOMPARE(RegistryFileBytes(w.scripted), afterClose);

        w.state = LauncherUtils();
        w.Start();
        w.Child<QLineEdit>("KAVROCmdLineEdit")->setText("-third");
        w.form.reset();
        QCOMPARE(RegistryFileBytes(w.scripted), afterClose);
        QCOMPARE(w.scripted.asked.size(), 1);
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
        MainWindow w;
        WriteRegistryFile(w.scripted, RegistryText(lumarcValues, favoriteValues));
        w.scripted.registry->Open()->Commit(); // the store's own spelling of the same values
        const QByteArray before = RegistryFileBytes(w.scripted);

        w.Start();

        QVERIFY(w->isVisible());
        QVERIFY(!w.scripted.terminated);
        QCOMPARE(w.scripted.asked.size(), 1); // the error, and no location dialog or read question
        const Asked error = w.scripted.asked.at(0);
        QCOMPARE(error.icon, MsgIcon::Error);
        QCOMPARE(error.caption, QString("Lumarc"));
        QVERIFY2(error.text.contains(badName), qPrintable(error.text));
        QCOMPARE(w.Child<QLineEdit>("KavroDirEdit")->text(), QString());

        w.End();
        QCOMPARE(w.scripted.asked.size(), 1);
        QCOMPARE(RegistryFileBytes(w.scripted), before);
    }

    // Start-up stopped before the stored favourites were read. A list the
    // user then changed in the dialog is written at the end, in place of
    // the stored one; a list left as it was (OK without a change, Cancel)
    // keeps the stored one.
    void favoritesChangedAfterAStoppedStartup_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("stored");
        const QStringList added = {"/roms/new.smc", "/roms/other.smc"};
        QTest::newRow("entries added, OK") << added << "OKBtn" << added;
        QTest::newRow("entries added, Cancel") << added << "CancelBtn" << QStringList{"/roms/a.smc", "/roms/b.smc"};
        QTest::newRow("no change, OK") << QStringList{} << "OKBtn" << QStringList{"/roms/a.smc", "/roms/b.smc"};
    }
    void favoritesChangedAfterAStoppedStartup()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, button);
        QFETCH(QStringList, stored);
        MainWindow w;
        WriteRegistryFile(w.scripted,
                          RegistryText("\"KavroDir\"=dword:00000001\r\n",
                                       "\"Count\"=\"2\"\r\n\"0\"=\"/roms/a.smc\"\r\n"
                                       "\"1\"=\"/roms/b.smc\"\r\n"));
        w.Start();
        QCOMPARE(w.scripted.asked.size(), 1); // the registry error
        QCOMPARE(w.state.FavoriteList, QStringList{});

        ExpectWindow<TFavoritesDialog> favorites([&](TFavoritesDialog& dialog) {
            dialog.SetEntries(entries);
            QTest::mouseClick(Child<QPushButton>(&dialog, button), Qt::LeftButton);
        });
        w->ConfigPopupMenuClick();
        QVERIFY2(favorites.Done(), favorites.Failure());
        w.End();

        QCOMPARE(StoredRegistryString(w.scripted, kFavorites, "Count"),
                 std::optional<QString>(QString::number(stored.size())));
        for (qsizetype i = 0; i < stored.size(); ++i)
            QCOMPARE(StoredRegistryString(w.scripted, kFavorites, QString::number(i)),
                     std::optional<QString>(stored[i]));
    }

    // The read work did not complete (the user declined to create KAVRO.CFG):
    // the stored command line, never shown, is kept.
    void declinedReadKeepsTheStoredCommandLine()
    {
        MainWindow w;
        QTemporaryDir emulator; // no KAVRO.CFG in it
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", emulator.path());
        StoreRegistryString(w.scripted, LumarcKey(), "KavroCmdLine", "-c -u");
        w.scripted.messageAnswers = {MsgResult::No};

        w.Start();
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 1);
        QCOMPARE(w.Child<QLineEdit>("KAVROCmdLineEdit")->text(), QString());
        w.End();

        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-c -u"));
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroDir"), std::optional<QString>(emulator.path()));
    }

    // Once the edit holds the working copy (by Read or by Apply), its text is
    // what the end stores, applied or not (the close asks first; No).
    void workingCommandLineIsStored_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("after a Read") << true;
        QTest::newRow("after Apply following a declined Read") << false;
    }
    void workingCommandLineIsStored()
    {
        QFETCH(bool, fileExists);
        MainWindow w;
        QTemporaryDir emulator;
        if (fileExists)
            WriteAll(emulator.filePath("KAVRO.CFG"), {});
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", emulator.path());
        StoreRegistryString(w.scripted, LumarcKey(), "KavroCmdLine", "-c");
        // Declines 1004 when the file is missing; then No to applying at the end.
        w.scripted.messageAnswers = {MsgResult::No, MsgResult::No};

        w.Start();
        w.Child<QLineEdit>("KAVROCmdLineEdit")->setText("-w");
        if (!fileExists)
            w->ApplyButtonClick();
        w.Child<QLineEdit>("KAVROCmdLineEdit")->setText("-w -x");
        w.End();
        QCOMPARE(w.scripted.AskedOf("MessageBox").constLast().buttons, MsgButtons::YesNoCancel);

        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-w -x"));
    }
};

QTEST_MAIN(MainRegistryTest)
#include "test_main_registry.moc"
