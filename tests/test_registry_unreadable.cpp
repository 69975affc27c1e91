// A registry file that cannot be parsed: every run reports it once, at its
// start, with the file and the line; the window opens all the same; the end
// of the run reports nothing more and leaves the file byte for byte as it was.
#include "forms/main/Startup.h"
#include "support/ExpectWindow.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The report of the file at start-up.
bool IsReport(const Asked& asked, const QString& text)
{
    return asked.kind == "MessageBox" && asked.text == text && asked.caption == "Lumarc"
        && asked.buttons == MsgButtons::Ok && asked.icon == MsgIcon::Error;
}

QString Describe(const QList<Asked>& asked)
{
    QStringList all;
    for (const Asked& a : asked)
        all << a.kind + ": " + a.text;
    return all.join(" | ");
}

const QByteArray kBrokenValue = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\"/e\r\n";

} // namespace

class RegistryUnreadableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void reportedOncePerRunAndKept_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\"/e\"\r\n")
                                   << "line 1: the file does not begin with REGEDIT4.";
        QTest::newRow("broken value") << kBrokenValue << "line 4: unterminated string.";
        QTest::newRow("binary garbage") << QByteArray("REGEDIT4\r\n\r\n\x01\xff\xfe[\x00]=\r\n", 18)
                                        << "line 3: unexpected text.";
    }
    void reportedOncePerRunAndKept()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        MainWindow w;
        WriteRegistryFile(w.scripted, text);
        const QString report = "The registry file " + w.scripted.RegistryFilePath() + " cannot be read: " + reason;

        w.Start();
        QVERIFY(w->isVisible());
        QVERIFY(!w.scripted.terminated);
        // The report, and no location dialog.
        QVERIFY2(w.scripted.asked.size() == 1 && IsReport(w.scripted.asked.at(0), report),
                 qPrintable(Describe(w.scripted.asked)));

        // The end: a directory to write back, yet nothing is reported or written.
        w->UseKavroDir("/elsewhere");
        w->close();
        w->FormDestroy(); // as the program's end calls it after the close
        QCOMPARE(w.scripted.asked.size(), 1);
        QCOMPARE(RegistryFileBytes(w.scripted), text);

        // The next run reports it once more, at its start only.
        w.Restart();
        QVERIFY2(w.scripted.asked.size() == 2 && IsReport(w.scripted.asked.at(1), report),
                 qPrintable(Describe(w.scripted.asked)));
        w.End();
        QCOMPARE(w.scripted.asked.size(), 2);
        QCOMPARE(RegistryFileBytes(w.scripted), text);
    }

    // A whole run through the message loop, ended by the user.
    void wholeRunReportsOnce()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        WriteRegistryFile(scripted, kBrokenValue);
        const QString report =
            "The registry file " + scripted.RegistryFilePath() + " cannot be read: line 4: unterminated string.";
        qsizetype reportsWhileOpen = -1;
        ExpectWindow<TMainForm> window([&](TMainForm& form) {
            reportsWhileOpen = scripted.asked.size();
            form.UseKavroDir("/elsewhere");
            form.ExitClick();
        });

        QCOMPARE(RunLumarc(*qobject_cast<QApplication*>(QCoreApplication::instance()), platform, {}), 0);
        QVERIFY2(window.Done(), window.Failure());
        QCOMPARE(reportsWhileOpen, qsizetype(1));
        QVERIFY2(scripted.asked.size() == 1 && IsReport(scripted.asked.at(0), report),
                 qPrintable(Describe(scripted.asked)));
        QCOMPARE(RegistryFileBytes(scripted), kBrokenValue);
    }
};

QTEST_MAIN(RegistryUnreadableTest)
#include "test_registry_unreadable.moc"
