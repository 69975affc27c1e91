// A game's own switches through the main window: the current ROM is told by
// its contents (read once, in a worker, when it becomes current), Apply
// keeps the choices of the game the Switches page shows in the registry, Run
// lays them over the line for all games, and the favourites dialog marks the
// ROMs that have them.
#include "core/RomIdentity.h"
#include "forms/dialogs/FFavorites.h"
#include "forms/pages/SwitchesPage.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/RomImages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

constexpr int kForceNtsc = 7;
constexpr int kForcePal = 8;

QCheckBox* SwitchCheck(const SwitchesPage& page, int n) { return page.SwitchCheck(EmulatorSwitchTable()[n - 1]); }

QString GameSwitchesKey() { return LumarcKey() + QStringLiteral("\\GameSwitches"); }

QString IdentityOf(const QByteArray& file) { return RomIdentityOfBytes(file)->Text(); }

// Lumarc with an emulator folder, the line "-c" for all games, and a folder
// for ROMs.
struct Player {
    QTemporaryDir dir;
    QString emu = dir.filePath(QStringLiteral("emu"));
    QString roms = dir.filePath(QStringLiteral("roms"));
    MainWindow w;

    explicit Player(const QString& allGames = QStringLiteral("-c"))
    {
        WriteAll(emu + QStringLiteral("/KAVRO.CFG"), {});
        StoreRegistryString(w.scripted, LumarcKey(), QStringLiteral("KavroDir"), emu);
        StoreRegistryString(w.scripted, LumarcKey(), QStringLiteral("KavroCmdLine"), allGames);
    }
    SwitchesPage& Page() const { return w->Switches(); }

    QString Rom(const QString& name, const QByteArray& bytes)
    {
        const QString path = roms + u'/' + name;
        WriteAll(path, bytes);
        return path;
    }

    // Makes the ROM current as the player does, and waits until it has been
    // read.
    bool Choose(const QString& path)
    {
        w->SetCurrentRom(path);
        return QTest::qWaitFor([this] { return !Page().Game().reading; });
    }

    // Runs, and answers the arguments that KAVRO.EXE got before the ROM
    // (empty and failed when nothing started).
    QStringList RunArguments()
    {
        const qsizetype before = w.scripted.AskedOf(QStringLiteral("Start")).size();
        w->RunClick();
        if (!QTest::qWaitFor([&] { return w.scripted.AskedOf(QStringLiteral("Start")).size() > before; })) {
            QTest::qFail("nothing started", __FILE__, __LINE__);
            return {};
        }
        QStringList arguments = w.scripted.AskedOf(QStringLiteral("Start")).last().arguments;
        // The run ends at once: no KAVRO.EXE of Lumarc's is running when the
        // test goes on (Apply would ask about it first).
        w.scripted.EndWatch(w.scripted.AskedOf(QStringLiteral("Start")).size() - 1, ProcessEnd{});
        if (!w.state.CurrentRom.isEmpty())
            arguments.removeLast();
        return arguments;
    }

    // Force PAL for the current ROM alone, applied (Yes to the overwrite
    // question).
    void ApplyForcePal()
    {
        Page().SwitchesForCombo()->setCurrentIndex(1);
        SwitchCheck(Page(), kForcePal)->click();
        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ApplyButtonClick();
    }
};

} // namespace

class TestGameSwitchesWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // A game keeps its switches however its file is named, wherever it
    // lies, with or without a copier header; another image with the same
    // title has none. Its record follows it to the path it was last used at.
    void identityByContents_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<bool>("own");

        QTest::newRow("moved") << "moved" << true;
        QTest::newRow("renamed") << "renamed" << true;
        QTest::newRow("a copy with a copier header") << "headered" << true;
        QTest::newRow("a copy without one") << "unheadered" << true;
        QTest::newRow("the same title, other contents") << "other" << false;
    }
    void identityByContents()
    {
        QFETCH(QString, copy);
        QFETCH(bool, own);

        Player player;
        const QByteArray image = LoRomImage("PAL GAME", 2, 1);
        const QByteArray stored = copy == QLatin1String("unheadered") ? WithCopierHeader(image) : image;
        const QString original = player.Rom(QStringLiteral("pal.smc"), stored);
        player.w.Start();
        QVERIFY(player.Choose(original));
        QCOMPARE(player.Page().Game().title, QStringLiteral("PAL GAME"));
        player.ApplyForcePal();
        QVERIFY(!player.w->isWindowModified());
        const QString identity = IdentityOf(image);
        QCOMPARE(StoredRegistryString(player.w.scripted, GameSwitchesKey(), identity),
                 QStringLiteral("on=u off=t path=") + original);
        QVERIFY(player.w->HasOwnSwitches(original));

        QString path;
        if (copy == QLatin1String("moved")) {
            path = player.roms + QStringLiteral("/sub/pal.smc");
            QDir().mkpath(player.roms + QStringLiteral("/sub"));
            QVERIFY(QFile::rename(original, path));
        } else if (copy == QLatin1String("renamed")) {
            path = player.roms + QStringLiteral("/Pal Game (E).sfc");
            QVERIFY(QFile::rename(original, path));
        } else if (copy == QLatin1String("headered")) {
            path = player.Rom(QStringLiteral("copy.smc"), WithCopierHeader(image));
        } else if (copy == QLatin1String("unheadered")) {
            path = player.Rom(QStringLiteral("copy.sfc"), image);
        } else {
            path = player.Rom(QStringLiteral("other.smc"), LoRomImage("PAL GAME", 2, 2));
        }
        QVERIFY(player.Choose(path));
        const QStringList passed = own ? QStringList{"-c", "-u"} : QStringList{"-c"};
        QCOMPARE(player.RunArguments(), passed);
        QCOMPARE(player.w->HasOwnSwitches(path), own);
        QCOMPARE(player.w->HasOwnSwitches(original), !own);
        QCOMPARE(StoredRegistryString(player.w.scripted, GameSwitchesKey(), identity),
                 QStringLiteral("on=u off=t path=") + (own ? path : original));
    }

    // Run passes the game's line: the unapplied one when the player says No
    // to applying, the applied one afterwards; the next game gets the line
    // for all games; a Read throws the game's unapplied choices away; the
    // next start of Lumarc knows them.
    void runPassesTheGamesLine()
    {
        Player player(QStringLiteral("-c -t"));
        const QString pal = player.Rom(QStringLiteral("pal.smc"), LoRomImage("PAL GAME", 2, 1));
        const QString ntsc = player.Rom(QStringLiteral("ntsc.smc"), LoRomImage("NTSC GAME", 1, 2));
        player.w.Start();
        QVERIFY(player.Choose(pal));
        SwitchesPage& page = player.Page();
        page.SwitchesForCombo()->setCurrentIndex(1);
        SwitchCheck(page, kForcePal)->click();
        QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-c -u"));
        QVERIFY(player.w->isWindowModified());

        player.w.scripted.messageAnswers = {MsgResult::No}; // run without applying
        QCOMPARE(player.RunArguments(), (QStringList{"-c", "-u"}));
        QVERIFY(player.w->isWindowModified());
        QVERIFY(!StoredRegistryString(player.w.scripted, GameSwitchesKey(), IdentityOf(ReadAll(pal))));

        player.w.scripted.messageAnswers = {MsgResult::Yes};
        player.w->ApplyButtonClick();
        QVERIFY(!player.w->isWindowModified());
        QCOMPARE(player.w.state.LauncherCmdLine, QStringLiteral("-c -t"));
        QCOMPARE(player.RunArguments(), (QStringList{"-c", "-u"}));

        // Run right after the choice waits for the ROM to be read.
        player.w->SetCurrentRom(ntsc);
        QCOMPARE(page.SwitchesFor(), SwitchesPage::For::AllGames);
        QCOMPARE(player.RunArguments(), (QStringList{"-c", "-t"}));
        player.w->SetCurrentRom(pal);
        QCOMPARE(player.RunArguments(), (QStringList{"-c", "-u"}));

        page.SwitchesForCombo()->setCurrentIndex(1);
        SwitchCheck(page, kForcePal)->click(); // on: off
        QVERIFY(player.w->isWindowModified());
        player.w.scripted.messageAnswers = {MsgResult::Yes}; // Read asks before it drops them
        player.w->ReadConfigButtonClick();
        QVERIFY(!player.w->isWindowModified());
        QCOMPARE(SwitchCheck(page, kForcePal)->checkState(), Qt::Checked);

        player.w.Restart();
        QVERIFY(player.Choose(pal));
        QCOMPARE(player.RunArguments(), (QStringList{"-c", "-u"}));
        player.Page().SwitchesForCombo()->setCurrentIndex(1);
        QCOMPARE(SwitchCheck(player.Page(), kForcePal)->checkState(), Qt::Checked);
        QCOMPARE(SwitchCheck(player.Page(), kForceNtsc)->checkState(), Qt::Unchecked);
        QCOMPARE(player.Page().CommandLineEdit()->text(), QStringLiteral("-c -u"));
    }

    // A file that cannot be read has no identity: This game only is not
    // offered, and Run passes the line for all games at once.
    void unreadableRomHasNoSwitchesOfItsOwn()
    {
        Player player;
        player.w.Start();
        const QString gone = player.roms + QStringLiteral("/gone.smc");
        player.w->SetCurrentRom(gone);
        QVERIFY(!player.Page().Game().reading);
        QVERIFY(!player.Page().CanShowThisGame());
        player.w->RunClick();
        QCOMPARE(player.w.scripted.AskedOf(QStringLiteral("Start")).size(), 1);
        QCOMPARE(player.w.scripted.AskedOf(QStringLiteral("Start")).first().arguments.first(), QStringLiteral("-c"));
    }

    // The favourites dialog marks the ROMs that have switches of their own,
    // by their paths; the mark moves with its entry.
    void favoritesMarkOwnSwitches()
    {
        Player player;
        const QByteArray image = LoRomImage("PAL GAME", 2, 1);
        const QString pal = player.Rom(QStringLiteral("pal.smc"), image);
        const QString other = player.Rom(QStringLiteral("other.smc"), LoRomImage("OTHER", 1, 2));
        StoreRegistryString(player.w.scripted, GameSwitchesKey(), IdentityOf(image), "on=u path=" + pal);
        StoreRegistryString(player.w.scripted, LumarcKey() + QStringLiteral("\\Favorites"), "Count", "2");
        StoreRegistryString(player.w.scripted, LumarcKey() + QStringLiteral("\\Favorites"), "0", pal);
        StoreRegistryString(player.w.scripted, LumarcKey() + QStringLiteral("\\Favorites"), "1", other);
        player.w.Start();

        const auto marks = [](const QListWidget& list) {
            QList<bool> marked;
            for (int i = 0; i < list.count(); ++i)
                marked << !list.item(i)->data(Qt::AccessibleDescriptionRole).toString().isEmpty();
            return marked;
        };
        ExpectWindow<TFavoritesDialog> dialog([&](TFavoritesDialog& shown) {
            QListWidget& list = *shown.FaveListBox();
            QCOMPARE(marks(list), (QList<bool>{true, false}));
            QCOMPARE(list.item(0)->data(Qt::AccessibleDescriptionRole).toString(),
                     QStringLiteral("Has switches of its own"));
            shown.SelectIndex(0);
            shown.DownBtnClick();
            QCOMPARE(shown.Entries(), (QStringList{other, pal}));
            QCOMPARE(marks(list), (QList<bool>{false, true}));
            shown.reject();
        });
        player.w->ConfigPopupMenuClick();
        QVERIFY2(dialog.Done(), dialog.Failure());
    }
};

QTEST_MAIN(TestGameSwitchesWindow)
#include "test_game_switches_window.moc"
