// TRegIniFile as the main window uses it, and removing the launcher's key.
#include "core/Errors.h"
#include "platform/RegIniFile.h"
#include "platform/RegistryStore.h"
#include "support/Files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {
// Exercises TRegIniFile and DeleteRegistryKey against a real file in a temporary directory. A test
// usually writes the registry text it needs, builds a TRegIniFile on the shared store, then
// compares the values read or the bytes left on disk. The store is made before that text exists,
// so the tests rely on content being read at opening, not when the store is built. Block scopes
// matter: they end the TRegIniFile's life, and with it any pending writes, before the file is
// checked.
const QString kKey = QStringLiteral("Software\\Lumarc");
} // namespace

class TestRegistryIniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void firstOpenLeavesAnEmptyKey();
    void readsSectionsWithDefaults();
    void readIntegerFollowsTheCountRule_data();
    void readIntegerFollowsTheCountRule();
    void wrongTypeNamesTheValue();
    void writesStringsAndSavesOnUpdateOrClose();
    void eraseAndDeleteRemoveWithSubkeys();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<RegistryFileStore> m_store;
};

// Runs before each test function and each data row, so no file carries over. Replacing m_dir
// deletes the previous directory, and the new store must then be built on the new path.
void TestRegistryIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(u"registry.reg"_qs);
    m_store = std::make_unique<RegistryFileStore>(m_path);
}

void TestRegistryIniFile::firstOpenLeavesAnEmptyKey()
{
    {
        TRegIniFile ini(*m_store, kKey);
        // The file is compared while ini is still alive, so the constructor itself must save the
        // new key, not the destructor.
        QCOMPARE(ReadAll(m_path), QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc]\n\n"));
        QCOMPARE(ini.ReadString(QString(), u"KavroDir"_qs, u"none"_qs), u"none"_qs);
    }
    // Opening an existing key (also one that exists only through its
    // subkey) writes nothing.
    WriteAll(m_path, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n");
    {
        // Constructed and destroyed at once. The text has no header for the key itself, so adding
        // one would change the bytes.
        TRegIniFile ini(*m_store, kKey);
    }
    QCOMPARE(ReadAll(m_path), QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n"));
}

void TestRegistryIniFile::readsSectionsWithDefaults()
{
    WriteAll(m_path,
             "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc]\n\"KavroDir\"=\"C:\\\\EMU\\\\\"\n"
             "\"KavroCmdLine\"=\"\"\n\n"
             "[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n\"Count\"=\"3\"\n\"0\"=\"a\"\n\"2\"=\"c\"\n");
    TRegIniFile ini(*m_store, kKey);
    QCOMPARE(ini.ReadString(QString(), u"KavroDir"_qs, QString()), u"C:\\EMU\\"_qs);
    QCOMPARE(ini.ReadString(QString(), u"KavroCmdLine"_qs, u"default"_qs), u""_qs); // empty is not missing
    // Section names match without regard to case: "favorites" finds the key stored as "Favorites".
    QCOMPARE(ini.ReadString(u"favorites"_qs, u"2"_qs, QString()), u"c"_qs);
    // Value "1" is absent although Count is 3. A gap in an existing key gives the default, just as
    // a missing key does on the next line.
    QCOMPARE(ini.ReadString(u"Favorites"_qs, u"1"_qs, u"gap"_qs), u"gap"_qs);
    QCOMPARE(ini.ReadString(u"Missing"_qs, u"0"_qs, u"dflt"_qs), u"dflt"_qs);
    QCOMPARE(ini.ReadInteger(u"Favorites"_qs, u"Count"_qs, 0), 3);
    QCOMPARE(ini.ReadInteger(u"Missing"_qs, u"Count"_qs, 0), 0);
}

void TestRegistryIniFile::readIntegerFollowsTheCountRule_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << QByteArray("\"Count\"=\"12\"") << 12;
    QTest::newRow("0x hex") << QByteArray("\"Count\"=\"0x2\"") << 2;
    QTest::newRow("0X hex") << QByteArray("\"Count\"=\"0X1f\"") << 31;
    QTest::newRow("dollar hex") << QByteArray("\"Count\"=\"$10\"") << 16;
    QTest::newRow("negative") << QByteArray("\"Count\"=\"-4\"") << -4;
    QTest::newRow("letters") << QByteArray("\"Count\"=\"abc\"") << 0;
    QTest::newRow("empty") << QByteArray("\"Count\"=\"\"") << 0;
    QTest::newRow("huge") << QByteArray("\"Count\"=\"99999999999999999999999999999999\"") << 0;
    // 0x1ffffffff needs 33 bits. It must give 0, not the -1 that keeping its low 32 bits would
    // produce.
    QTest::newRow("huge hex") << QByteArray("\"Count\"=\"0x1ffffffff\"") << 0;
    // The bytes 35,00 are the character "5" and its terminator, so an expandable string converts
    // like a plain one.
    QTest::newRow("expandable") << QByteArray("\"Count\"=hex(2):35,00") << 5;
    QTest::newRow("missing") << QByteArray() << 77;
}

void TestRegistryIniFile::readIntegerFollowsTheCountRule()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    WriteAll(m_path, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n" + stored + "\n");
    TRegIniFile ini(*m_store, kKey);
    // The default 77 differs from the result of every row with a stored value. Text that cannot be
    // converted must therefore give 0, and only the missing value may give 77.
    QCOMPARE(ini.ReadInteger(u"Favorites"_qs, u"Count"_qs, 77), expected);
}

void TestRegistryIniFile::wrongTypeNamesTheValue()
{
    WriteAll(m_path,
             "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Lumarc]\n\"KavroDir\"=dword:00000001\n"
             "[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n\"Count\"=hex:02\n");
    // Built outside the try blocks: values of other types must not stop the key from opening, only
    // the read of such a value may throw.
    TRegIniFile ini(*m_store, kKey);
    try {
        ini.ReadString(QString(), u"KavroDir"_qs, QString());
        QFAIL("a dword read as a string");
    } catch (const RegistryError& e) {
        QVERIFY2(e.Message().contains(u"'KavroDir'"), qPrintable(e.Message()));
    }
    try {
        ini.ReadInteger(u"Favorites"_qs, u"Count"_qs, 0);
        QFAIL("a binary value read as a number");
    } catch (const RegistryError& e) {
        QVERIFY2(e.Message().contains(u"'Count'"), qPrintable(e.Message()));
    }
}

void TestRegistryIniFile::writesStringsAndSavesOnUpdateOrClose()
{
    {
        TRegIniFile ini(*m_store, kKey);
        ini.WriteString(QString(), u"KavroDir"_qs, u"/emu/"_qs);
        ini.WriteInteger(u"Favorites"_qs, u"Count"_qs, 2);
        ini.UpdateFile();
        QVERIFY(ReadAll(m_path).contains("\"Count\"=\"2\"\n")); // a number is stored as a string
        // Written after UpdateFile(), so only the destructor can bring this value to the file.
        ini.WriteString(u"Favorites"_qs, u"0"_qs, u"/roms/x.smc"_qs);
    } // pending writes reach the file when the object goes
    // Keys and values appear in the order they were created: the constructor adds the main key,
    // WriteInteger adds Favorites, and "Count" precedes "0".
    QCOMPARE(ReadAll(m_path),
             QByteArray("REGEDIT4\n\n"
                        "[HKEY_CURRENT_USER\\Software\\Lumarc]\n"
                        "\"KavroDir\"=\"/emu/\"\n\n"
                        "[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n"
                        "\"Count\"=\"2\"\n"
                        "\"0\"=\"/roms/x.smc\"\n\n"));
}

void TestRegistryIniFile::eraseAndDeleteRemoveWithSubkeys()
{
    WriteAll(m_path,
             "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=\"kept\"\n\n"
             "[HKEY_CURRENT_USER\\Software\\Lumarc]\n\"KavroDir\"=\"d\"\n\"KavroCmdLine\"=\"-u\"\n\n"
             "[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n\"Count\"=\"1\"\n\"0\"=\"r\"\n\n");
    {
        TRegIniFile ini(*m_store, kKey);
        // The name matches in any case. The second call returns false because the deletion already
        // shows in this object, before UpdateFile() saves it.
        QVERIFY(ini.DeleteKey(QString(), u"kavrocmdline"_qs));
        QVERIFY(!ini.DeleteKey(QString(), u"KavroCmdLine"_qs));
        QVERIFY(ini.EraseSection(u"Favorites"_qs));
        QVERIFY(!ini.EraseSection(u"Favorites"_qs));
        ini.UpdateFile();
    }
    QCOMPARE(ReadAll(m_path),
             QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=\"kept\"\n\n"
                        "[HKEY_CURRENT_USER\\Software\\Lumarc]\n\"KavroDir\"=\"d\"\n\n"));

    // Needs no TRegIniFile and saves by itself, as the file is compared straight afterwards. The
    // upper-case path still finds the key, and the neighbouring key under Software stays.
    QVERIFY(DeleteRegistryKey(*m_store, u"SOFTWARE\\LUMARC"_qs));
    QCOMPARE(ReadAll(m_path), QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=\"kept\"\n\n"));
    QVERIFY(!DeleteRegistryKey(*m_store, kKey));

    // No file at all: nothing to delete, and nothing is created.
    QFile::remove(m_path);
    QVERIFY(!DeleteRegistryKey(*m_store, kKey));
    QVERIFY(!QFile::exists(m_path));
}

QTEST_GUILESS_MAIN(TestRegistryIniFile)
#include "test_registry_inifile.moc"
