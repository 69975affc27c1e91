// The registry file store: where the file lives, what a save leaves behind,
// that unmanaged content survives, that an unreadable file is never
// overwritten, value types on reading, and many values at once.
#include "core/Errors.h"
#include "platform/RegIniFile.h"
#include "platform/RegistryStore.h"
#include "support/Files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {
// Relative to the current user's root: the store adds the root itself, so a save writes this key
// as [HKEY_CURRENT_USER\Software\Lumarc].
const QString kKey = QStringLiteral("Software\\Lumarc");
} // namespace

// Qt Test calls init() before each test function and each data row, so no test sees a file that
// another one left.
class TestRegistryStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void defaultPathFollowsXdgConfigHome();
    void missingFileReadsEmptyAndSaveCreatesDirectory();
    void saveKeepsUnmanagedContent();
    void unreadableFileIsReportedAndNeverOverwritten();
    void failedSaveIsReportedAndKeepsTheOldFile();
    void readsOnlyStringTypes();
    void tenThousandValuesReadAndWriteFast();
    void prefetchGivesWhatOpenReads_data();
    void prefetchGivesWhatOpenReads();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestRegistryStore::init()
{
    // The assignment deletes the previous QTemporaryDir, and that removes the last test's folder
    // with its contents.
    m_dir = std::make_unique<QTemporaryDir>();
    // Only the path is made here. The Lumarc folder does not exist yet, which
    // missingFileReadsEmptyAndSaveCreatesDirectory() relies on.
    m_path = m_dir->filePath(QStringLiteral("Lumarc/registry.reg"));
}

void TestRegistryStore::defaultPathFollowsXdgConfigHome()
{
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/xdg/home");
    // DefaultPath() is asked twice in one process under different environments, so a result cached
    // from the first call would fail the second comparison.
    QCOMPARE(RegistryFileStore::DefaultPath(), u"/xdg/home/Lumarc/registry.reg"_qs);
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(RegistryFileStore::DefaultPath(), QDir::homePath() + u"/.config/Lumarc/registry.reg"_qs);
    qputenv("XDG_CONFIG_HOME", old);
}

void TestRegistryStore::missingFileReadsEmptyAndSaveCreatesDirectory()
{
    RegistryFileStore store(m_path);
    auto session = store.Open();
    QVERIFY(!session->KeyExists(kKey));
    // nullopt means that the value is absent. A value that is present but empty reads as an empty
    // string, as the tests below check.
    QCOMPARE(session->ReadString(kKey, u"KavroDir"_qs), std::nullopt);
    session->Commit(); // nothing changed: nothing written
    QVERIFY(!QFile::exists(m_path));

    // The write goes to a subkey. The expected file has a section for that subkey alone and none
    // for its parent.
    session->WriteString(kKey + u"\\Favorites"_qs, u"0"_qs, u"/roms/a.smc"_qs);
    session->Commit();
    QCOMPARE(ReadAll(m_path),
             QByteArray("REGEDIT4\n\n"
                        "[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n"
                        "\"0\"=\"/roms/a.smc\"\n\n"));
    // The save went through a temporary file that is gone now.
    QCOMPARE(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{u"registry.reg"_qs});
}

void TestRegistryStore::saveKeepsUnmanagedContent()
{
    // The fixture is laid out as the store itself writes, with LF line ends and a blank line after
    // each section. Only then can the result be compared byte for byte.
    const QByteArray before = "REGEDIT4\n\n"
                              "[HKEY_CURRENT_USER\\Software\\Other]\n"
                              "\"Path\"=hex(2):25,54,25,00\n"
                              "\"Flags\"=dword:00000003\n"
                              "\n"
                              "[HKEY_CURRENT_USER\\Software\\Lumarc]\n"
                              "\"Unknown\"=hex:01,02\n"
                              "\"KavroDir\"=\"old\"\n"
                              "\n";
    WriteAll(m_path, before);
    RegistryFileStore store(m_path);
    auto session = store.Open();
    // Backslash and quote are the characters that need escaping: C:\EMU "new" must stand in the
    // file as C:\\EMU \"new\" and come back unescaped.
    session->WriteString(kKey, u"KavroDir"_qs, u"C:\\EMU \"new\""_qs);
    // A null QString is stored as an empty value. It does not delete the value or skip the write.
    session->WriteString(kKey, u"KavroCmdLine"_qs, QString());
    session->Commit();

    QByteArray expected = before;
    // A changed value keeps its place in the section. A new one goes behind the section's last
    // value, before the blank line.
    expected.replace("\"KavroDir\"=\"old\"\n", "\"KavroDir\"=\"C:\\\\EMU \\\"new\\\"\"\n\"KavroCmdLine\"=\"\"\n");
    QCOMPARE(ReadAll(m_path), expected);

    auto reread = store.Open();
    QCOMPARE(reread->ReadString(kKey, u"KavroDir"_qs), u"C:\\EMU \"new\""_qs);
    QCOMPARE(reread->ReadString(kKey, u"KavroCmdLine"_qs), u""_qs);
}

void TestRegistryStore::unreadableFileIsReportedAndNeverOverwritten()
{
    const QByteArray broken = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc]\n\"KavroDir\"=\"unterminated\n";
    WriteAll(m_path, broken);
    RegistryFileStore store(m_path);
    try {
        store.Open();
        QFAIL("a broken file was opened");
    } catch (const RegistryError& e) {
        QVERIFY2(e.Message().contains(m_path) && e.Message().contains(u"line 4"), qPrintable(e.Message()));
    }
    // Both of these could lead to a write. They must throw as Open does, since going on with an
    // empty registry would replace the user's file.
    QVERIFY_THROWS_EXCEPTION(RegistryError, TRegIniFile(store, kKey));
    QVERIFY_THROWS_EXCEPTION(RegistryError, DeleteRegistryKey(store, kKey));
    QCOMPARE(ReadAll(m_path), broken);
}

void TestRegistryStore::failedSaveIsReportedAndKeepsTheOldFile()
{
    // The store's folder is a plain file: it is said so, in those words,
    // and nothing can be saved.
    const QString blocked = m_dir->filePath(u"blocked"_qs);
    WriteAll(blocked, "not a directory");
    RegistryFileStore store(blocked + u"/registry.reg"_qs);
    try {
        // Opening, writing and committing share one try block, so the test holds whichever of the
        // steps reports the error.
        auto session = store.Open();
        session->WriteString(kKey, u"KavroDir"_qs, u"x"_qs);
        session->Commit();
        QFAIL("the save reported success");
    } catch (const RegistryError& e) {
        QVERIFY2(e.Message().contains(blocked + u"/registry.reg"_qs), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QStringLiteral("\"%1\" is not a folder.").arg(blocked)), qPrintable(e.Message()));
    }
    // The plain file standing where the folder should be must not be removed or replaced to make
    // room for it.
    QCOMPARE(ReadAll(blocked), QByteArray("not a directory"));
}

void TestRegistryStore::readsOnlyStringTypes()
{
    WriteAll(m_path,
             "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc]\n"
             "\"Expand\"=hex(2):25,48,4f,4d,45,25,00\n"
             "\"Empty\"=\"\"\n"
             "\"EmptyHex\"=hex(1):\n"
             "\"Number\"=dword:00000002\n"
             "\"Binary\"=hex:41,00\n");
    RegistryFileStore store(m_path);
    auto session = store.Open();
    // The name is looked up without regard to case. The text comes back without its terminating
    // zero and with %HOME% left unexpanded.
    QCOMPARE(session->ReadString(kKey, u"expand"_qs), u"%HOME%"_qs);
    QCOMPARE(session->ReadString(kKey, u"Empty"_qs), u""_qs);
    // No bytes at all, not even a terminator, still count as an empty string and not as an error.
    QCOMPARE(session->ReadString(kKey, u"EmptyHex"_qs), u""_qs);
    // The names are listed in file order and in the file's spelling, including those of values
    // that ReadString refuses.
    QCOMPARE(session->ValueNames(kKey),
             QStringList({u"Expand"_qs, u"Empty"_qs, u"EmptyHex"_qs, u"Number"_qs, u"Binary"_qs}));
    // The error names the value, the file and what the file holds instead.
    const QList<std::pair<QString, QString>> others = {{u"Number"_qs, u"a 32-bit number (dword)"_qs},
                                                       {u"Binary"_qs, u"binary data"_qs}};
    for (const auto& [name, held] : others) {
        try {
            session->ReadString(kKey, name);
            QFAIL("a value of another type read as a string");
        } catch (const RegistryError& e) {
            // The three-argument arg() replaces all the markers in one pass, so a percent sign
            // inside the path could not be taken for a marker.
            QCOMPARE(e.Message(),
                     QStringLiteral("Invalid data type for '%1'. The registry file %2 holds it as %3, "
                                    "where Lumarc keeps text.")
                         .arg(name, m_path, held));
        }
    }
}

void TestRegistryStore::tenThousandValuesReadAndWriteFast()
{
    constexpr int count = 10000;
    RegistryFileStore store(m_path);
    QElapsedTimer timer;
    timer.start();
    {
        // The scope ends before the timer is read, so whatever the destructor does counts as
        // writing time.
        TRegIniFile ini(store, kKey);
        ini.WriteInteger(u"Favorites"_qs, u"Count"_qs, count);
        for (int i = 0; i < count; ++i)
            ini.WriteString(u"Favorites"_qs, QString::number(i), u"/roms/game %1.smc"_qs.arg(i));
        // One save for all 10001 values.
        ini.UpdateFile();
    }
    const qint64 writeMs = timer.restart();
    QStringList read;
    {
        TRegIniFile ini(store, kKey);
        // With Count missing, n is 0 and the list stays empty. The size comparison then fails
        // first, and last() is not called on an empty list.
        const int n = ini.ReadInteger(u"Favorites"_qs, u"Count"_qs, 0);
        for (int i = 0; i < n; ++i)
            read << ini.ReadString(u"Favorites"_qs, QString::number(i), QString());
    }
    const qint64 readMs = timer.elapsed();
    qInfo("10000 favourites: write %lld ms, read %lld ms, file %lld bytes", writeMs, readMs,
          qint64(QFileInfo(m_path).size()));
    QCOMPARE(read.size(), count);
    QCOMPARE(read.last(), u"/roms/game 9999.smc"_qs);
    // The limit is far above a normal run. It is there to catch work that grows with the square of
    // the count, not to measure speed.
    QVERIFY2(writeMs < 5000 && readMs < 5000, "10000 values took far too long");
}

void TestRegistryStore::prefetchGivesWhatOpenReads_data()
{
    QTest::addColumn<bool>("parses");
    QTest::addColumn<bool>("open"); // whether Open follows the prefetch
    QTest::newRow("a long file") << true << true;
    QTest::newRow("a long file that does not parse") << false << true;
    QTest::newRow("prefetched, never opened") << true << false;
}

// A file long enough to be read ahead: Open gives what a plain Open reads,
// or the same error; the next Open reads the file again; a store that goes
// before any Open waits for its read.
void TestRegistryStore::prefetchGivesWhatOpenReads()
{
    QFETCH(bool, parses);
    QFETCH(bool, open);
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n";
    // The length follows kPrefetchBytes, so the file stays above twice that size if the constant
    // changes.
    for (int i = 0; text.size() <= 2 * RegistryFileStore::kPrefetchBytes; ++i)
        text += "\"" + QByteArray::number(i) + "\"=\"/roms/game " + QByteArray::number(i) + ".smc\"\n";
    // The fault is in the last line, so the error comes only after the whole long text has been
    // parsed.
    if (!parses)
        text += "\"last\"=\"unterminated\n";
    WriteAll(m_path, text);
    // Turns either outcome into one string, the value names joined by commas or the error message,
    // so that both kinds of row can be compared alike.
    const auto read = [](RegistryFileStore& store) {
        try {
            const std::unique_ptr<IRegistrySession> session = store.Open();
            return session->ValueNames(kKey + u"\\Favorites"_qs).join(u',');
        } catch (const RegistryError& e) {
            return e.Message();
        }
    };
    // This store never prefetches, so its result is the reference for the other one.
    RegistryFileStore plain(m_path);
    const QString expected = read(plain);
    // Checks the fixture itself: names begin with 0,1,2, and an error message does not.
    QCOMPARE(expected.startsWith(u"0,1,2,"), parses);

    RegistryFileStore ahead(m_path);
    ahead.Prefetch();
    if (!open)
        return; // the store's end waits for the read
    QCOMPARE(read(ahead), expected);
    // The prefetched text serves one Open only. If the store kept it, this second Open would give
    // the old names or the old error.
    WriteAll(m_path, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n\"changed\"=\"1\"\n");
    QCOMPARE(read(ahead), u"changed"_qs);
}

// Needs no display: the test runs with a QCoreApplication.
QTEST_GUILESS_MAIN(TestRegistryStore)
#include "test_registry_store.moc"
