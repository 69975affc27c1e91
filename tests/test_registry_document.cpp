// The registry export text: value types, the exact layout Lumarc writes,
// round trips, parse errors with their line, and robustness on junk.
#include "core/Errors.h"
#include "core/RegistryDocument.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

using namespace lumarc;

// Feeds registry export text to RegistryDocument::Parse, or builds documents through CreateKey and
// SetValue, then checks lookups, key order and the text from Serialize. Table-driven tests take
// their rows from a data function of the same name, while the others build their own input. Most
// checks close a loop: text is parsed, written and parsed again, and the two documents must be
// equal. Input that cannot be read must end in a RegistryError. The tests share only constants and
// a helper that puts value lines under one fixed key, so they can run in any order.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Only a label for error messages: the tests pass the text itself to Parse and create no file of
// this name.
const QString kSource = QStringLiteral("/cfg/registry.reg");
// Must stay the same key as the section WithKey writes, since lookups in that text use this path.
const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Lumarc");

QByteArray WithKey(const QByteArray& valueLines)
{
    return "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc]\n" + valueLines + "\n";
}
} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only supplies the
// rows for the slot named before the suffix. A new data function must keep that pairing. The class
// needs its moc output included at the end of the file because it is defined in a .cpp file.
class TestRegistryDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsValueTypes_data();
    void readsValueTypes();
    void writesTheExportLayout();
    void roundTripKeepsEveryKeyAndValue();
    void longBinaryWrapsAndRoundTrips();
    void reportsParseErrorsWithLine_data();
    void reportsParseErrorsWithLine();
    void namesCompareCaseInsensitively();
    void deleteKeyRemovesSubkeysOnly();
    void newSubkeyFollowsItsParent();
    void junkNeverCrashesAndRoundTrips();
    void largeInputParsesInLinearTime();
};

// Each row gives one value as written and what it must become: name, type number, raw bytes and
// text. The raw bytes of a quoted string include a closing zero that the export text does not
// show.
void TestRegistryDocument::readsValueTypes_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    // An empty optional means that the type has no text form, which differs from a string that is
    // present but empty. The metatype declaration at the top lets this type serve as a column.
    QTest::addColumn<std::optional<QString>>("text");

    using Opt = std::optional<QString>;
    QTest::newRow("string") << QByteArray(R"("KavroDir"="C:\\EMU")") << "KavroDir" << quint32(RegSz)
                            << QByteArray("C:\\EMU").append('\0') << Opt(u"C:\\EMU"_qs);
    // A backslash escapes only a quote or another backslash here. Four backslashes are read as
    // two, while the one before x stays as it is.
    QTest::newRow("quotes and backslashes")
        << QByteArray(R"("a"="say \"hi\" \\\\ \x")") << "a" << quint32(RegSz)
        << QByteArray("say \"hi\" \\\\ \\x").append('\0') << Opt(u"say \"hi\" \\\\ \\x"_qs);
    QTest::newRow("empty string") << QByteArray(R"("a"="")") << "a" << quint32(RegSz) << QByteArray(1, '\0')
                                  << Opt(u""_qs);
    QTest::newRow("utf-8") << QByteArray("\"a\"=\"\xC3\x9C\xC3\xA9\"") << "a" << quint32(RegSz)
                           << QByteArray("\xC3\x9C\xC3\xA9").append('\0') << Opt(u"\u00DC\u00E9"_qs);
    // The @ sign stands for the value with the empty name, so that is the name to look it up by.
    QTest::newRow("default value") << QByteArray(R"(@="def")") << "" << quint32(RegSz) << QByteArray("def").append('\0')
                                   << Opt(u"def"_qs);
    // The bytes 25,50,25,00 spell %P% and a closing zero. The text comes back as stored, with no
    // variable expanded.
    QTest::newRow("expandable") << QByteArray(R"("p"=hex(2):25,50,25,00)") << "p" << quint32(RegExpandSz)
                                << QByteArray("%P%").append('\0') << Opt(u"%P%"_qs);
    // The digits give the number, but the data holds it with the low byte first: 0000000a becomes
    // 0a 00 00 00. The length is passed explicitly because a QByteArray made from a plain literal
    // would stop at the first zero.
    QTest::newRow("dword") << QByteArray(R"("n"=dword:0000000a)") << "n" << quint32(RegDword)
                           << QByteArray("\x0a\0\0\0", 4) << Opt();
    QTest::newRow("dword upper case") << QByteArray(R"("n"=DWORD:FFFFFFFF)") << "n" << quint32(RegDword)
                                      << QByteArray("\xff\xff\xff\xff", 4) << Opt();
    // A space before an item and a single digit are both accepted, so " 7" is read as the byte 07.
    QTest::newRow("binary") << QByteArray(R"("b"=hex:01,ff, 7)") << "b" << quint32(RegBinary)
                            << QByteArray("\x01\xff\x07", 3) << Opt();
    QTest::newRow("multi string") << QByteArray(R"("m"=hex(7):61,00,00)") << "m" << quint32(RegMultiSz)
                                  << QByteArray("a\0\0", 3) << Opt();
    QTest::newRow("empty hex(0)") << QByteArray(R"("z"=hex(0):)") << "z" << quint32(RegNone) << QByteArray() << Opt();
    // A backslash at the end of a line carries the list on to the next, and the indentation there
    // is skipped.
    QTest::newRow("continued") << QByteArray("\"c\"=hex:01,02,\\\n  03,\\\n  04") << "c" << quint32(RegBinary)
                               << QByteArray("\x01\x02\x03\x04", 4) << Opt();
    // Text stops at the first zero and gives "a", yet all four bytes stay in the data. Writing
    // this value from its text alone would lose the last two.
    QTest::newRow("string with a zero as hex(1)")
        << QByteArray(R"("s"=hex(1):61,00,62,00)") << "s" << quint32(RegSz) << QByteArray("a\0b\0", 4) << Opt(u"a"_qs);
}

void TestRegistryDocument::readsValueTypes()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QFETCH(std::optional<QString>, text);

    // The value line ends in CR LF while the lines around it end in LF, so each row also covers
    // mixed line endings.
    const RegistryDocument doc = RegistryDocument::Parse(WithKey(line + "\r\n"), kSource);
    const RegistryValue* value = doc.FindValue(kKey, name);
    QVERIFY(value);
    QCOMPARE(value->type, type);
    QCOMPARE(value->data, data);
    QCOMPARE(value->Text(), text);

    // What was read is written back in a form that reads the same.
    const RegistryDocument again = RegistryDocument::Parse(doc.Serialize(), kSource);
    QVERIFY(again == doc);
}

// Compares the output byte for byte: LF line ends, values in the order they were added, and a
// blank line after each section.
void TestRegistryDocument::writesTheExportLayout()
{
    RegistryDocument doc;
    doc.CreateKey(kKey);
    doc.SetValue(kKey, RegistryValue::String(u"KavroDir"_qs, u"C:\\EMU\\"_qs));
    doc.SetValue(kKey, RegistryValue::String(u"KavroCmdLine"_qs, u"-u \"x\""_qs));
    // The subkey is not created beforehand; SetValue adds it.
    doc.SetValue(kKey + u"\\Favorites"_qs, RegistryValue::String(u"Count"_qs, u"0"_qs));
    // Added after the subkey, yet written in the parent's section, because values are grouped by
    // key and not by the order of the calls.
    doc.SetValue(kKey, RegistryValue::String(QString(), u"d"_qs));
    RegistryValue number;
    number.name = "N";
    number.type = RegDword;
    // Low byte first, so 2a 00 00 00 is written as dword:0000002a.
    number.data = QByteArray("\x2a\0\0\0", 4);
    doc.SetValue(kKey, number);

    QCOMPARE(doc.Serialize(),
             QByteArray("REGEDIT4\n"
                        "\n"
                        "[HKEY_CURRENT_USER\\Software\\Lumarc]\n"
                        "\"KavroDir\"=\"C:\\\\EMU\\\\\"\n"
                        "\"KavroCmdLine\"=\"-u \\\"x\\\"\"\n"
                        "@=\"d\"\n"
                        "\"N\"=dword:0000002a\n"
                        "\n"
                        "[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\n"
                        "\"Count\"=\"0\"\n"
                        "\n"));
}

void TestRegistryDocument::roundTripKeepsEveryKeyAndValue()
{
    // Starts with a UTF-8 byte order mark and has a comment, CR LF line ends and a section with no
    // blank line before it. None of these has to survive writing; the keys and values do.
    const QByteArray text = "\xEF\xBB\xBFREGEDIT4\r\n"
                            "\r\n"
                            "; written by hand\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                            "\"Path\"=hex(2):25,00\r\n"
                            "\"Flags\"=dword:00000003\r\n"
                            "\"Blob\"=hex:de,ad,be,ef\r\n"
                            "\"Odd\"=hex(ffffffff):01\r\n"
                            "\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n"
                            "\"KavroDir\"=\"/emu\"\r\n"
                            "\"Text\"=hex(1):0a,00\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\r\n"
                            "\"Count\"=\"1\"\r\n"
                            "\"0\"=\"/roms/a b.smc\"\r\n";
    const RegistryDocument doc = RegistryDocument::Parse(text, kSource);
    QCOMPARE(doc.KeyPaths(), QStringList({u"HKEY_CURRENT_USER\\Software\\Other"_qs, kKey, kKey + u"\\Favorites"_qs}));
    QCOMPARE(doc.ValueNames(u"HKEY_CURRENT_USER\\Software\\Other"_qs),
             QStringList({u"Path"_qs, u"Flags"_qs, u"Blob"_qs, u"Odd"_qs}));
    // The type in hex(...) is kept as a full 32-bit number even when it is no known type, so
    // foreign values are not lost when the file is written back.
    QCOMPARE(doc.FindValue(u"HKEY_CURRENT_USER\\Software\\Other"_qs, u"Odd"_qs)->type, 0xffffffffu);
    // A string holding a line feed cannot stand between quotes; it stays hex.
    QCOMPARE(doc.FindValue(kKey, u"Text"_qs)->Text(), u"\n"_qs);

    const QByteArray written = doc.Serialize();
    QVERIFY(written.contains("\"Text\"=hex(1):0a,00\n"));
    const RegistryDocument again = RegistryDocument::Parse(written, kSource);
    QVERIFY(again == doc);
    // Writing is stable: once text has been through Serialize, another round must not change a
    // byte.
    QCOMPARE(again.Serialize(), written);
}

void TestRegistryDocument::longBinaryWrapsAndRoundTrips()
{
    RegistryValue blob;
    blob.name = "Blob";
    blob.type = RegBinary;
    // The cast wraps after 255, so every byte value occurs. At two digits and a comma each, 300
    // bytes need about 900 characters and cannot fit on one line.
    for (int i = 0; i < 300; ++i)
        blob.data.append(char(i));
    RegistryDocument doc;
    doc.SetValue(kKey, blob);

    const QByteArray written = doc.Serialize();
    // The limit of 80 includes the trailing comma and backslash of a wrapped line.
    for (const QByteArray& line : written.split('\n'))
        QVERIFY2(line.size() <= 80, line.constData());
    QVERIFY(written.contains(",\\\n  "));
    QCOMPARE(*RegistryDocument::Parse(written, kSource).FindValue(kKey, u"blob"_qs), blob);
}

// Each row holds one mistake and the number of the line it must be reported on, counted from 1.
// Rows made with WithKey expect 4, the first line after its header, blank line and key.
void TestRegistryDocument::reportsParseErrorsWithLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");

    QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\A]\n") << 1;
    QTest::newRow("other header") << QByteArray("\nWindows Registry Editor Version 5.00\n") << 2;
    QTest::newRow("value before key") << QByteArray("REGEDIT4\n\n\"a\"=\"b\"\n") << 3;
    QTest::newRow("unterminated string") << WithKey("\"a\"=\"b\n") << 4;
    QTest::newRow("unterminated name") << WithKey("\"abc\n") << 4;
    QTest::newRow("text after string") << WithKey("\"a\"=\"b\" c\n") << 4;
    QTest::newRow("no equals") << WithKey("\"a\" \"b\"\n") << 4;
    QTest::newRow("bad dword") << WithKey("\"a\"=dword:123456789\n") << 4;
    QTest::newRow("bad hex byte") << WithKey("\"a\"=hex:01,100\n") << 4;
    QTest::newRow("empty hex item") << WithKey("\"a\"=hex:01,,02\n") << 4;
    QTest::newRow("bad hex type") << WithKey("\"a\"=hex(x):01\n") << 4;
    QTest::newRow("unknown type") << WithKey("\"a\"=str:abc\n") << 4;
    // Deletion entries, here and for a key below, are refused with an error instead of being
    // skipped.
    QTest::newRow("value deletion") << WithKey("\"a\"=-\n") << 4;
    QTest::newRow("key deletion") << QByteArray("REGEDIT4\n[-HKEY_CURRENT_USER\\A]\n") << 2;
    QTest::newRow("key without bracket") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\A\n") << 2;
    QTest::newRow("empty key part") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\\\A]\n") << 2;
    // Cutting the line feed that WithKey adds leaves the backslash as the last byte, with no line
    // to continue on.
    QTest::newRow("ends inside value") << WithKey("\"a\"=hex:01,\\").chopped(1) << 4;
    QTest::newRow("stray text") << WithKey("KavroDir=x\n") << 4;
}

void TestRegistryDocument::reportsParseErrorsWithLine()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    try {
        // Must throw. Should it return, QFAIL records the failure and leaves the test.
        RegistryDocument::Parse(text, kSource);
        QFAIL("the text was accepted");
    } catch (const RegistryError& e) {
        QVERIFY2(e.Message().contains(kSource), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QStringLiteral("line %1:").arg(line)), qPrintable(e.Message()));
    }
}

void TestRegistryDocument::namesCompareCaseInsensitively()
{
    RegistryDocument doc = RegistryDocument::Parse(WithKey("\"KavroDir\"=\"a\"\n\"Other\"=\"b\"\n"), kSource);
    QCOMPARE(doc.FindValue(u"hkey_current_user\\SOFTWARE\\lumarc"_qs, u"KAVRODIR"_qs)->Text(), u"a"_qs);

    // Writing under another spelling replaces the value in place and keeps
    // the stored spelling of key and value.
    doc.SetValue(u"HKEY_CURRENT_USER\\software\\LUMARC"_qs, RegistryValue::String(u"kavrodir"_qs, u"c"_qs));
    QCOMPARE(doc.KeyPaths(), QStringList{kKey});
    QCOMPARE(doc.ValueNames(kKey), QStringList({u"KavroDir"_qs, u"Other"_qs}));
    QCOMPARE(doc.FindValue(kKey, u"KavroDir"_qs)->Text(), u"c"_qs);

    // Sections and values repeated in a file merge, the later value winning.
    const RegistryDocument merged = RegistryDocument::Parse(
        "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n[hkey_current_user\\a]\n\"X\"=\"2\"\n\"y\"=\"3\"\n", kSource);
    QCOMPARE(merged.KeyPaths(), QStringList{u"HKEY_CURRENT_USER\\A"_qs});
    QCOMPARE(merged.ValueNames(u"HKEY_CURRENT_USER\\A"_qs), QStringList({u"x"_qs, u"y"_qs}));
    QCOMPARE(merged.FindValue(u"HKEY_CURRENT_USER\\A"_qs, u"x"_qs)->Text(), u"2"_qs);
    QCOMPARE(merged.FindValue(u"HKEY_CURRENT_USER\\A"_qs, u"Y"_qs)->Text(), u"3"_qs); // found after the merge
}

// Deleting a key takes everything below it but not a sibling whose name merely starts the same:
// LumarcOld must outlive Lumarc. Comparing paths as plain prefixes, without the separator, would
// break this.
void TestRegistryDocument::deleteKeyRemovesSubkeysOnly()
{
    RegistryDocument doc = RegistryDocument::Parse("REGEDIT4\n"
                                                   "[R\\Software\\Lumarc]\n\"a\"=\"1\"\n"
                                                   "[R\\Software\\Lumarc\\Favorites]\n\"Count\"=\"0\"\n"
                                                   "[R\\Software\\Lumarc\\Favorites\\Deep]\n"
                                                   "[R\\Software\\LumarcOld]\n\"k\"=\"kept\"\n",
                                                   kSource);
    QVERIFY(doc.KeyExists(u"r\\software"_qs)); // implied by its subkeys
    QVERIFY(doc.DeleteKey(u"R\\SOFTWARE\\LUMARC"_qs));
    QCOMPARE(doc.KeyPaths(), QStringList{u"R\\Software\\LumarcOld"_qs});
    QVERIFY(!doc.KeyExists(u"R\\Software\\Lumarc\\Favorites"_qs));
    // Nothing is left at or below this path, so a second deletion returns false.
    QVERIFY(!doc.DeleteKey(u"R\\Software\\Lumarc"_qs));
    QCOMPARE(doc.FindValue(u"R\\Software\\LumarcOld"_qs, u"k"_qs)->Text(), u"kept"_qs);

    // A key that exists only through its subkey can be deleted too.
    doc.CreateKey(u"R\\X\\Y"_qs);
    QVERIFY(doc.DeleteKey(u"R\\X"_qs));
    QVERIFY(!doc.KeyExists(u"R\\X\\Y"_qs));
}

void TestRegistryDocument::newSubkeyFollowsItsParent()
{
    RegistryDocument doc = RegistryDocument::Parse("REGEDIT4\n[R\\A]\n[R\\A\\Old]\n[R\\B]\n", kSource);
    // The new subkey goes after the last one its parent already has, ahead of R\B, which keeps a
    // key's subtree together in the written file. R\C, having no such neighbours, goes to the end.
    doc.SetValue(u"R\\A\\New"_qs, RegistryValue::String(u"v"_qs, u"1"_qs));
    doc.CreateKey(u"R\\C"_qs);
    QCOMPARE(doc.KeyPaths(), QStringList({u"R\\A"_qs, u"R\\A\\Old"_qs, u"R\\A\\New"_qs, u"R\\B"_qs, u"R\\C"_qs}));
    QCOMPARE(doc.FindValue(u"R\\A\\NEW"_qs, u"V"_qs)->Text(), u"1"_qs);

    // What could not be read back is refused on entry: an empty path part, or a line feed in a key
    // path or value name, which would break the line it is written on. A line feed in string data
    // is different, as that can be written as hex.
    QVERIFY_THROWS_EXCEPTION(RegistryError, doc.CreateKey(u"R\\\\D"_qs));
    QVERIFY_THROWS_EXCEPTION(RegistryError, doc.CreateKey(u"R\\D\n"_qs));
    QVERIFY_THROWS_EXCEPTION(RegistryError, doc.SetValue(u"R\\A"_qs, RegistryValue::String(u"a\nb"_qs, {})));
}

// Makes random edits to a valid file. Each result must either be refused with a RegistryError or
// be read into a document that survives writing and reading.
void TestRegistryDocument::junkNeverCrashesAndRoundTrips()
{
    const QByteArray seed = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc]\n\"KavroDir\"=\"C:\\\\E\\\"\"\n"
                            "@=hex(2):41,00\n\"n\"=dword:0000000a\n\"b\"=hex:01,\\\n  02\n[A\\B]\n";
    // Mostly characters with a meaning in the format, so that edits hit its syntax. The last two
    // are a lone UTF-8 lead byte and a zero byte.
    const char alphabet[] = "\"\\[]@=:,(); \t\r\n0aAfFxhexdword-\xC3\x00";
    // The fixed seed gives the same edits on each run, so a failure can be repeated.
    QRandomGenerator random(12345);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray text = seed;
        const int edits = 1 + random.bounded(6);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which lets an insertion append. Replacing needs the
            // check below for that case, while QByteArray::remove ignores a position past the end
            // and trims a count that is too long.
            const int at = random.bounded(int(text.size()) + 1);
            // One edit in four draws from all 256 byte values. The size is reduced by one to leave
            // out the literal's own terminator but keep the zero byte written in it.
            const char c =
                random.bounded(4) == 0 ? char(random.bounded(256)) : alphabet[random.bounded(int(sizeof alphabet) - 1)];
            switch (random.bounded(3)) {
            case 0:
                text.insert(at, c);
                break;
            case 1:
                if (at < text.size())
                    text[at] = c;
                break;
            default:
                text.remove(at, 1 + random.bounded(3));
                break;
            }
        }
        try {
            const RegistryDocument doc = RegistryDocument::Parse(text, kSource);
            ++parsed;
            const QByteArray written = doc.Serialize();
            const RegistryDocument again = RegistryDocument::Parse(written, kSource);
            // On failure the input is shown percent-encoded, so control and zero bytes remain
            // visible in the message.
            QVERIFY2(again == doc, text.toPercentEncoding().constData());
            QCOMPARE(again.Serialize(), written);
        } catch (const RegistryError&) {
        }
    }
    QVERIFY(parsed > 100); // the mutations left many files readable
}

void TestRegistryDocument::largeInputParsesInLinearTime()
{
    // One enormous continued binary value and many keys and values: a
    // quadratic step would take minutes here.
    QByteArray text = WithKey("\"big\"=hex:");
    // Removes the line feed added by WithKey, so the list of bytes goes on in the same value.
    text.chop(1);
    for (int i = 0; i < 200000; ++i)
        text.append("ab,\\\n  ");
    text.append("cd\n");
    for (int k = 0; k < 2000; ++k) {
        text.append("[HKEY_CURRENT_USER\\K" + QByteArray::number(k) + "]\n");
        for (int v = 0; v < 50; ++v)
            text.append("\"v" + QByteArray::number(v) + "\"=\"x\"\n");
    }
    // Started after the text is built, so the time covers only parsing and writing.
    QElapsedTimer timer;
    timer.start();
    const RegistryDocument doc = RegistryDocument::Parse(text, kSource);
    const QByteArray written = doc.Serialize();
    const qint64 ms = timer.elapsed();
    qInfo("parsed and wrote %lld bytes in %lld ms", qint64(text.size()), ms);
    // 200000 continued bytes and the final cd.
    QCOMPARE(doc.FindValue(kKey, u"big"_qs)->data.size(), 200001);
    // The 2000 numbered keys and the one from WithKey.
    QCOMPARE(doc.KeyPaths().size(), 2001);
    // The big value alone passes this: 200001 bytes at two digits each, with 200000 commas between
    // them, make 600002 characters.
    QVERIFY(written.size() > 600000);
    // A wide limit, meant to catch a change in how the time grows and not to fail on a slow
    // machine.
    QVERIFY2(ms < 20000, "parsing took far too long");
}

QTEST_GUILESS_MAIN(TestRegistryDocument)
#include "test_registry_document.moc"
