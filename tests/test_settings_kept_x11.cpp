// Lumarc's own settings on the program itself, on an X server of its own,
// driven by keys (and the accessibility bus where a key would press the
// wrong button): each change is in registry.reg while the program runs, so
// that kill -9 right after it loses nothing and the next start has it. A
// tick left unapplied when SIGTERM ends the session is offered back by the
// next start. The program's output must hold no sanitizer report.
#include "core/RegistryDocument.h"
#include "core/UnappliedDraft.h"
#include "support/AccessibilityBus.h"
#include "support/Files.h"
#include "support/RealLumarc.h"
#include "support/RomImages.h"

#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// A value of Software\Lumarc (or of its subkey) in registry.reg as it is
// now, which must read as a whole file; nullopt when it is not there.
std::optional<QString> Stored(const RealLumarc& lumarc, const QString& name, const QString& subkey = {})
{
    const QByteArray bytes = ReadAll(lumarc.RegistryPath());
    try {
        const RegistryDocument document = RegistryDocument::Parse(bytes, lumarc.RegistryPath());
        QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Lumarc");
        if (!subkey.isEmpty())
            key += u'\\' + subkey;
        const RegistryValue* value = document.FindValue(key, name);
        return value ? value->Text() : std::nullopt;
    } catch (const std::exception&) {
        return QStringLiteral("<registry.reg is not whole>");
    }
}

// Waits until registry.reg holds the value (the change stored it while the
// program runs), then kills the program as a crash would.
bool StoredThenKilled(RealLumarc& lumarc, const QString& name, const QString& value, const QString& subkey = {})
{
    const bool stored = QTest::qWaitFor([&] { return Stored(lumarc, name, subkey) == value; }, kXWaitMs);
    if (!QTest::qVerify(stored, "stored",
                        lumarc
                            .Failure(QStringLiteral("registry.reg does not hold %1 = %2 while lumarc runs:\n%3")
                                         .arg(name, value, QString::fromUtf8(ReadAll(lumarc.RegistryPath()))))
                            .constData(),
                        __FILE__, __LINE__))
        return false;
    ::kill(pid_t(lumarc.Process().processId()), SIGKILL);
    return QTest::qVerify(lumarc.Process().waitForFinished(kXWaitMs), "killed", "lumarc did not end on SIGKILL",
                          __FILE__, __LINE__);
}

// The entries of the favourites dialog as the bus reads them, in order.
QStringList ListEntries(const AccessibleNode& dialog)
{
    QStringList entries;
    for (const AccessibleNode* node : dialog.All(true))
        if (node->role == ATSPI_ROLE_LIST_ITEM)
            entries << node->name;
    return entries;
}

} // namespace

class SettingsKeptX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    // The favourites reordered in the dialog (the second moved up), OK,
    // kill -9: the next start's dialog lists them in the new order.
    void reorderedFavouritesSurviveAKill()
    {
        AccessibilityBus bus;
        QVERIFY(bus.Started());
        RealLumarc lumarc;
        const QString a = lumarc.roms + "/a.smc";
        const QString b = lumarc.roms + "/b.smc";
        WriteAll(b, "b");
        lumarc.WriteRegistry({}, {a, b});
        AccessibleApp app = bus.StartProgram(lumarc);
        QVERIFY(!app.IsNull());
        const QString main = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!main.isEmpty());

        QVERIFY(lumarc.Keys(main, {"alt+v", "c"})); // Favorites > Configure...
        const QString dialog = lumarc.WaitForWindow("Favorites List");
        QVERIFY(!dialog.isEmpty());
        QVERIFY(lumarc.Keys(dialog, {"Down", "Down", "alt+u"})); // b selected, moved up
        const AccessibleNode shown =
            app.WaitForWindow("Favorites List", ATSPI_ROLE_INVALID, [&](const AccessibleNode& w) {
                return ListEntries(w) == QStringList{b, a};
            });
        QVERIFY2(ListEntries(shown) == (QStringList{b, a}), app.Failure("the entries did not move", shown).constData());
        const AccessibleNode* ok = shown.Find("OK", ATSPI_ROLE_PUSH_BUTTON);
        QVERIFY2(ok, app.Failure("no OK button", shown).constData());
        QVERIFY(app.DoAction(*ok));
        QVERIFY(lumarc.WaitForNoWindow("Favorites List"));
        QVERIFY(StoredThenKilled(lumarc, "0", b, "Favorites"));
        QCOMPARE(Stored(lumarc, "1", "Favorites"), std::optional<QString>(a));

        app = bus.StartProgram(lumarc);
        QVERIFY(!app.IsNull());
        const QString again = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!again.isEmpty());
        QVERIFY(lumarc.Keys(again, {"alt+v", "c"}));
        const AccessibleNode next = app.WaitForWindow(
            "Favorites List", ATSPI_ROLE_INVALID, [](const AccessibleNode& w) { return !ListEntries(w).isEmpty(); });
        QCOMPARE(ListEntries(next), (QStringList{b, a}));
        QVERIFY(lumarc.Keys(lumarc.WaitForWindow("Favorites List"), {"Escape"}));
        QVERIFY(lumarc.WaitForNoWindow("Favorites List"));
        QVERIFY(lumarc.Keys(again, {"Escape"}));
        QVERIFY(lumarc.EndedCleanly());
    }

    // Each change by keys, then kill -9 as soon as registry.reg holds it.
    void everyChangeSurvivesAKill_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value"); // "@": the test's home
        QTest::newRow("folder typed, Tab") << "typed"
                                           << "KavroDir"
                                           << "@/emu2";
        QTest::newRow("folder by ...") << "browse"
                                       << "KavroDir"
                                       << "@/emu2";
        QTest::newRow("Run With, OK") << "runner"
                                      << "KavroRunner"
                                      << "wine";
        QTest::newRow("Open ROM") << "open"
                                  << "LastRomFolder"
                                  << "@/roms2";
        QTest::newRow("command line applied") << "apply"
                                              << "KavroCmdLine"
                                              << "-x";
    }
    void everyChangeSurvivesAKill()
    {
        QFETCH(QString, change);
        QFETCH(QString, name);
        QFETCH(QString, value);
        RealLumarc lumarc;
        const QString emu2 = lumarc.home.filePath("emu2");
        WriteAll(emu2 + "/KAVRO.EXE", "MZ");
        WriteAll(emu2 + "/KAVRO.CFG", "Stereo = 1\r\n");
        const QString rom = lumarc.home.filePath("roms2/c.smc");
        WriteAll(rom, "c");
        value.replace("@", lumarc.home.path());
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!main.isEmpty());
        QVERIFY(Stored(lumarc, name) != value);

        if (change == "typed") {
            // The KAVRO Directory box has the focus when the window opens.
            QVERIFY(lumarc.Keys(main, {"ctrl+a"}));
            QVERIFY(lumarc.Type(main, emu2));
            QVERIFY(lumarc.Keys(main, {"Tab"}));
        } else if (change == "browse") {
            QVERIFY(lumarc.Keys(main, {"Tab", "space"})); // "..."
            const QString location = lumarc.WaitForWindow("KAVRO Location");
            QVERIFY(!location.isEmpty());
            QVERIFY(lumarc.Keys(location, {"ctrl+a"}));
            QVERIFY(lumarc.Type(location, emu2));
            QVERIFY(lumarc.Keys(location, {"Return"}));
        } else if (change == "runner") {
            QVERIFY(lumarc.Click(main, 15, 10, {"w"})); // File > Run With...
            const QString runWith = lumarc.WaitForWindow("Run With");
            QVERIFY(!runWith.isEmpty());
            QVERIFY(lumarc.Keys(runWith, {"alt+o"})); // Other..., the runner typed
            QVERIFY(lumarc.Type(runWith, "wine"));
            QVERIFY(lumarc.Keys(runWith, {"Return"}));
        } else if (change == "open") {
            QVERIFY(lumarc.Keys(main, {"alt+o"}));
            const QString open = lumarc.WaitForWindow("Open ROM");
            QVERIFY(!open.isEmpty());
            QVERIFY(lumarc.Type(open, rom));
            QVERIFY(lumarc.Keys(open, {"Return"}));
        } else if (change == "apply") {
            // The Switches page, where the focus goes to the command line;
            // Enter is Apply, whose question is answered Yes.
            QVERIFY(lumarc.Keys(main, {"alt+w", "alt+c", "minus", "x"}));
            QVERIFY(!lumarc.WaitForWindow("Lumarc*").isEmpty());
            QVERIFY(lumarc.Keys(main, {"Return"}));
            const QString box = lumarc.WaitForWindow("Lumarc");
            QVERIFY(!box.isEmpty());
            QVERIFY(lumarc.Keys(box, {"y"}));
        }

        QVERIFY(StoredThenKilled(lumarc, name, value));
        QVERIFY2(!RealLumarc::HasSanitizerReport(lumarc.Output()), lumarc.Output().constData());
    }

    // A stray letter typed into the KAVRO Directory box (no Enter, no Tab)
    // marks the caption; closing asks, Enter answers No, and the folder
    // stored is the one taken: the next start asks nothing.
    void strayLetterInTheFolderBoxIsNotStored()
    {
        RealLumarc lumarc;
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {"End", "x"})); // the box has the focus when the window opens
        QVERIFY(!lumarc.WaitForWindow("Lumarc*").isEmpty());
        QVERIFY(lumarc.Keys(main, {"Escape"}));
        const QString question = lumarc.WaitForWindow("Lumarc");
        QVERIFY2(!question.isEmpty(), "closing with a letter typed did not ask");
        QVERIFY(lumarc.Keys(question, {"Return"})); // No, the default
        QVERIFY(lumarc.EndedCleanly());
        QCOMPARE(Stored(lumarc, "KavroDir"), std::optional<QString>(lumarc.emu));
        QVERIFY(!QFileInfo::exists(lumarc.emu + "x"));

        QVERIFY(lumarc.Start());
        const QString again = lumarc.WaitForWindows("Lumarc", 1);
        QVERIFY(!again.isEmpty());
        QVERIFY(lumarc.Keys(again, {"Escape"}));
        QVERIFY(lumarc.EndedCleanly());
    }

    // The Games window open when SIGTERM ends the session: what the player
    // did in it so far (a folder added to its list) is stored with the rest.
    void gamesWindowOpenAtSigterm()
    {
        AccessibilityBus bus;
        QVERIFY(bus.Started());
        RealLumarc lumarc;
        const QString more = lumarc.home.filePath("more-roms");
        WriteRomImage(more + "/Extra Game (U).smc", "EXTRA GAME");
        const AccessibleApp app = bus.StartProgram(lumarc);
        QVERIFY(!app.IsNull());
        const QString main = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {"alt+m"})); // "Ga&mes..."
        const QString games = lumarc.WaitForWindow("Games");
        QVERIFY(!games.isEmpty());
        QVERIFY(lumarc.Keys(games, {"alt+d"})); // "A&dd Folder..."
        const QString title = QStringLiteral("Add a folder of ROMs to the list:");
        const QString xPicker = lumarc.WaitForWindow(title);
        QVERIFY2(!xPicker.isEmpty(), lumarc.Failure("no folder picker").constData());
        QVERIFY(lumarc.Keys(xPicker, {"ctrl+a"})); // over the folder it selected
        QVERIFY(lumarc.Type(xPicker, more));
        // Chosen once the name box holds the whole path (a key could go to
        // the box's completion list instead).
        const AccessibleNode picker = app.WaitForWindow(title, ATSPI_ROLE_INVALID, [&](const AccessibleNode& w) {
            const QList<const AccessibleNode*> nodes = w.All(true);
            return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode* node) {
                return node->role == ATSPI_ROLE_TEXT && node->Focused() && app.Text(node->ref) == more;
            });
        });
        const AccessibleNode* choose = picker.Find("Choose", ATSPI_ROLE_PUSH_BUTTON);
        QVERIFY2(choose, app.Failure("no Choose button", picker).constData());
        QVERIFY(app.DoAction(*choose));
        QVERIFY(lumarc.WaitForNoWindow(title));
        QVERIFY(!RealLumarc::Windows("Games").isEmpty());
        // The folder is stored as it is added, the window still open.
        QTRY_COMPARE_WITH_TIMEOUT(Stored(lumarc, "0", "GameFolders"), std::optional<QString>(more), kXWaitMs);

        QCOMPARE(::kill(pid_t(lumarc.Process().processId()), SIGTERM), 0);
        QVERIFY(lumarc.EndedCleanly());
        QCOMPARE(Stored(lumarc, "Count", "GameFolders"), std::optional<QString>("1"));
        QCOMPARE(Stored(lumarc, "0", "GameFolders"), std::optional<QString>(more));
    }

    // A tick left unapplied, then SIGTERM: the next start offers it back;
    // Yes shows it as a change not applied, and KAVRO.CFG is as it was.
    void tickLeftAtSigtermIsOfferedBack()
    {
        RealLumarc lumarc;
        const QString config = lumarc.emu + "/KAVRO.CFG";
        const QByteArray cfg = "; mine\r\nEnterSkip = 0\r\n";
        WriteAll(config, cfg);
        QVERIFY(lumarc.Start());
        QString main = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {"alt+n"})); // "Skip Enter Press at Beginning"
        QVERIFY(!lumarc.WaitForWindow("Lumarc*").isEmpty());
        QCOMPARE(::kill(pid_t(lumarc.Process().processId()), SIGTERM), 0);
        QVERIFY(lumarc.EndedCleanly());
        const QString draft = lumarc.state + "/Lumarc/unapplied-draft";
        QVERIFY2(QFileInfo::exists(draft), lumarc.Failure("no draft was kept").constData());

        QVERIFY(lumarc.Start());
        const QString offer = lumarc.WaitForWindows("Lumarc", 2); // the window and the offer
        QVERIFY(!offer.isEmpty());
        QVERIFY(lumarc.Keys(offer, {"y"}));
        main = lumarc.WaitForWindow("Lumarc*");
        QVERIFY2(!main.isEmpty(), "the tick was not shown again");
        QVERIFY(!QFileInfo::exists(draft));
        QCOMPARE(ReadAll(config), cfg);

        // Closed without applying: asked, No.
        QVERIFY(lumarc.Keys(main, {"Escape"}));
        const QString question = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!question.isEmpty());
        QVERIFY(lumarc.Keys(question, {"n"}));
        QVERIFY(lumarc.EndedCleanly());
        QCOMPARE(ReadAll(config), cfg);
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        SettingsKeptX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_settings_kept_x11.moc"
