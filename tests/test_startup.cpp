// Start-up: the removal switch, the first start with the location dialog,
// and a whole run through the message loop.
#include "core/LauncherUtils.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/main/FMain.h"
#include "forms/main/Startup.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumarc;
using namespace lumarc::test;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Answers the location dialog: types the directory and presses OK, or Cancel.
void AnswerLocationDialog(const std::optional<QString>& directory)
{
    WhenModalShown([directory](QWidget* modal) {
        auto* dialog = qobject_cast<TKavroDirDialog*>(modal);
        if (!dialog) {
            qWarning("the modal dialog is not the location dialog");
            return;
        }
        if (directory) {
            QTest::keyClicks(Child<QLineEdit>(dialog, "KavroDirEdit"), *directory);
            QTest::keyClick(Child<QLineEdit>(dialog, "KavroDirEdit"), Qt::Key_Return); // OK is the default button
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }
    void init() { LauncherUtils::ResetState(); }

    void removalSwitchIsSearchedInTheArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("removal");
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("-u") << QStringList{"-u"} << true;
        QTest::newRow("-U after a ROM") << QStringList{"game.smc", "-U"} << true;
        QTest::newRow("inside a word") << QStringList{"x-ux"} << true;
        QTest::newRow("slash u") << QStringList{"/u"} << false;
        QTest::newRow("u alone") << QStringList{"u", "U"} << false;
        QTest::newRow("other switch") << QStringList{"-c", "-d"} << false;
    }
    void removalSwitchIsSearchedInTheArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, removal);
        QCOMPARE(HasRemovalSwitch(arguments), removal);
    }

    void removalYesDeletesTheKeyWithItsFavorites()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", "/games/kavro");
        StoreRegistryString(scripted, LumarcKey() + "\\Favorites", "Count", "1");
        StoreRegistryString(scripted, LumarcKey() + "\\Favorites", "0", "/roms/a.smc");
        StoreRegistryString(scripted, "Software\\Other", "Kept", "yes");
        scripted.messageAnswers = {mrYes};

        QVERIFY(RunRemovalPath(platform));

        QCOMPARE(scripted.asked.size(), 1); // the question, and no failure box
        const Asked question = scripted.asked.at(0);
        QCOMPARE(question.text, QString("Delete Lumarc Registry keys?"));
        QCOMPARE(question.caption, QString("Lumarc"));
        QCOMPARE(question.buttons, MsgButtons::YesNo);
        QCOMPARE(question.icon, MsgIcon::None);
        const auto session = scripted.registry->Open();
        QVERIFY(!session->KeyExists(LumarcKey()));
        QVERIFY(!session->KeyExists(LumarcKey() + "\\Favorites"));
        QCOMPARE(session->ReadString("Software\\Other", "Kept"), std::optional<QString>("yes"));
    }

    void removalYesWithoutKeyShowsTheEmptyBox()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        scripted.messageAnswers = {mrYes};

        QVERIFY(RunRemovalPath(platform));

        QCOMPARE(scripted.asked.size(), 2);
        const Asked failure = scripted.asked.at(1);
        QCOMPARE(failure.text, QString());
        QCOMPARE(failure.caption, QString());
        QCOMPARE(failure.buttons, MsgButtons::Ok);
        QCOMPARE(failure.icon, MsgIcon::None);
    }

    void removalNoKeepsTheKey()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", "/games/kavro");
        scripted.messageAnswers = {mrNo};

        QVERIFY(!RunRemovalPath(platform));
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::optional<QString>("/games/kavro"));
    }

    // The removal switch answered Yes ends the program without a window.
    void runWithRemovalSwitchShowsNoWindow()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        scripted.messageAnswers = {mrYes};
        auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());

        QCOMPARE(RunLumarc(app, platform, {"-u"}), 0);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        QCOMPARE(scripted.AskedOf("MessageBox").size(), 2); // the question and the empty box
    }

    // "-U" answered No: a normal run through the message loop, ended by
    // closing the window; the stored settings are written again at the end.
    void runWithRemovalSwitchAnsweredNoStartsNormally()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QTemporaryDir emulator;
        WriteFile(emulator.filePath("KAVRO.CFG"), "VideoMode = 5\r\n");
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", emulator.path());
        StoreRegistryString(scripted, LumarcKey(), "KavroCmdLine", "-c");
        scripted.messageAnswers = {mrNo};
        bool shown = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TMainForm*>(w)) {
                    shown = form->isVisible();
                    QCOMPARE(Child<QLineEdit>(form, "KavroDirEdit")->text(), emulator.path());
                    QVERIFY(Child<QRadioButton>(form, "VideoModeItem5")->isChecked());
                    QTest::keyClicks(Child<QLineEdit>(form, "KAVROCmdLineEdit"), " -d");
                    form->ExitClick();
                }
        });
        auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());

        QCOMPARE(RunLumarc(app, platform, {"-U"}), 0);
        QVERIFY(shown);
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-c -d"));
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::optional<QString>(emulator.path()));
    }

    // First start: the location dialog asks for the directory; OK reads
    // KAVRO.CFG from it, and the directory is stored at the end.
    void firstStartAsksForTheDirectory()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QTemporaryDir emulator;
        WriteFile(emulator.filePath("KAVRO.CFG"), "Player2Device = 3\r\n");
        AnswerLocationDialog(emulator.path());

        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);

        QVERIFY(form->isVisible());
        QVERIFY(!scripted.terminated);
        QVERIFY(scripted.asked.isEmpty());
        QCOMPARE(Child<QLineEdit>(form.get(), "KavroDirEdit")->text(), emulator.path());
        QCOMPARE(Child<QComboBox>(form.get(), "Player2DeviceCombo")->currentIndex(), 3);
        QVERIFY(scripted.registry->Open()->KeyExists(LumarcKey())); // created at start
        form.reset();
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::optional<QString>(emulator.path()));
    }

    // OK on an empty edit: the program's own directory is read, and the empty
    // directory is stored, so the next start asks again.
    void firstStartWithAnEmptyDirectoryReadsTheProgramDirectory()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QTemporaryDir programDir;
        scripted.exeName = programDir.filePath("lumarc");
        WriteFile(programDir.filePath("KAVRO.CFG"), "SoundRate = 0\r\n");
        AnswerLocationDialog(QString());

        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);

        QVERIFY(scripted.asked.isEmpty());
        QCOMPARE(Child<QLineEdit>(form.get(), "KavroDirEdit")->text(), QString());
        QVERIFY(Child<QRadioButton>(form.get(), "SoundRateItem0")->isChecked());
        form.reset();
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::optional<QString>(""));
    }

    void firstStartCancelledEndsWithoutReading()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        AnswerLocationDialog(std::nullopt);

        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);

        QVERIFY(scripted.terminated);
        QVERIFY(scripted.asked.isEmpty()); // no read work, so no questions
        QVERIFY(LauncherUtils::ConfigLines.lines.isEmpty());
        form.reset();
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir").value_or(QString()), QString());
    }

    void storedDirectoryIsReadWithoutAsking()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QTemporaryDir emulator;
        WriteFile(emulator.filePath("KAVRO.CFG"), "CopyMethod = 2\r\n");
        const QString stored = emulator.path() + "/"; // written back exactly as stored
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", stored);
        StoreRegistryString(scripted, LumarcKey(), "KavroCmdLine", "-u -cc");

        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);

        QVERIFY(scripted.asked.isEmpty());
        QCOMPARE(form->windowTitle(), QString("Lumarc"));
        QCOMPARE(Child<QLineEdit>(form.get(), "KavroDirEdit")->text(), stored);
        QCOMPARE(Child<QComboBox>(form.get(), "CopyMethodCombo")->currentText(), QString("MMX Copy"));
        QCOMPARE(Child<QLineEdit>(form.get(), "KAVROCmdLineEdit")->text(), QString("-u -cc"));
        QCOMPARE(LauncherUtils::LauncherCmdLine, QString("-u -cc"));
        QCOMPARE(form->focusWidget(), Child<QLineEdit>(form.get(), "KavroDirEdit"));
        form.reset();
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::optional<QString>(stored));
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
