// A registry file that cannot be parsed: start-up reports it with the file
// and the line, the window opens all the same, and when Lumarc ends the file
// is byte for byte what it was.
#include "core/LauncherUtils.h"
#include "forms/main/FMain.h"
#include "forms/main/Startup.h"
#include "support/MainWindowFixture.h"

#include <QFile>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

class RegistryUnreadableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }
    void init() { LauncherUtils::ResetState(); }

    void unparsableFileIsReportedAndKept_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\"/e\"\r\n")
                                   << "line 1";
        QTest::newRow("broken value")
            << QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\"/e\r\n") << "line 4";
        QTest::newRow("binary garbage") << QByteArray("REGEDIT4\r\n\r\n\x01\xff\xfe[\x00]=\r\n", 18) << "line 3";
    }
    void unparsableFileIsReportedAndKept()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, line);
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        WriteRegistryFile(scripted, text);

        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);
        QVERIFY(form->isVisible());
        QVERIFY(!scripted.terminated);
        QCOMPARE(scripted.asked.size(), 1); // the error, and no location dialog
        const Asked error = scripted.asked.at(0);
        QCOMPARE(error.icon, MsgIcon::Error);
        QVERIFY2(error.text.contains(scripted.RegistryFilePath()) && error.text.contains(line), qPrintable(error.text));

        form.reset();             // the end reports the file again and writes nothing

        QCOMPARE(scripted.AskedOf("MessageBox").last().icon, MsgIcon::Error);
        QFile file(scripted.RegistryFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
    }
};

QTEST_MAIN(RegistryUnreadableTest)
#include "test_registry_unreadable.moc"
