// The favourites in the main window: the items of both menus, picking one,
// the dialog run from "Configure..." (OK replaces the list, anything else
// leaves it), the list through a restart, and the time to build long menus.
#include "core/LauncherUtils.h"
#include "forms/dialogs/FFavorites.h"
#include "forms/main/FMain.h"
#include "forms/main/Startup.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// Half a second; the sanitizers make every allocation several times slower,
// so there the limit only catches a cost that grows with the square.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kTimeLimitMs = 4000;
#else
constexpr qint64 kTimeLimitMs = 500;
#endif

const QStringList kThree = {QStringLiteral("/roms/a.smc"), QStringLiteral("/roms/b.smc"),
                            QStringLiteral("/roms/c.smc")};

QMenu* MainFavoritesMenu(TMainForm& form)
{
    return Child<QMenu>(&form, "FavoritesMenu");
}

// What a menu shows: the fixed items by name, then each favourite as
// "name tag text", the text as the user sees it.
QStringList MenuContents(QMenu* menu)
{
    Q_EMIT menu->aboutToShow(); // as when the user opens it
    QStringList contents;
    for (QAction* item : menu->actions()) {
        if (!item->property("Tag").isValid()) {
            contents << item->objectName();
            continue;
        }
        QString entry = item->objectName() + u' ' + item->property("Tag").toString() + u' ' + item->iconText();
        // Faults show as marks behind the entry.
        if (menu->findChild<QAction*>(item->objectName()) != item) // owned, found by name below the menu
            entry += QStringLiteral(" [not owned by the menu]");
        if (!QKeySequence::mnemonic(item->text()).isEmpty() || !item->shortcut().isEmpty())
            entry += QStringLiteral(" [has a key]");
        contents << entry;
    }
    return contents;
}

QStringList Expected(const QString& fixed, const QString& separator, const QString& stem, const QStringList& paths)
{
    QStringList contents = {fixed, separator};
    for (int i = 0; i < paths.size(); ++i)
        contents << stem + QString::number(i) + u' ' + QString::number(i) + u' ' + paths[i];
    return contents;
}

void VerifyMenus(TMainForm& form, const QStringList& paths)
{
    QCOMPARE(MenuContents(MainFavoritesMenu(form)), Expected("ConfigureMenu", "N3", "Fave", paths));
    QCOMPARE(MenuContents(form.FavoritesPopupMenu()), Expected("ConfigPopupMenu", "N2", "FavePopup", paths));
}

// Runs "Configure..." with the real dialog; edit works on it before end
// presses the button of that name.
void Configure(QAction* configure, const std::function<void(TFavoritesDialog&)>& edit, const char* end)
{
    WhenModalShown([&edit, end](QWidget* modal) {
        auto* dialog = qobject_cast<TFavoritesDialog*>(modal);
        if (!dialog)
            qFatal("the modal window is not the favourites dialog");
        edit(*dialog);
        if (qstrcmp(end, "close") == 0)
            dialog->close();
        else
            QTest::mouseClick(Child<QPushButton>(dialog, end), Qt::LeftButton);
    });
    configure->trigger();
}

void Click(TFavoritesDialog& dialog, const char* button)
{
    QTest::mouseClick(Child<QPushButton>(&dialog, button), Qt::LeftButton);
}

} // namespace

class FavoritesMenusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }
    void init() { LauncherUtils::ResetState(); }

    void buildAndPick_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("pick");

        QTest::newRow("empty list") << QStringList{} << -1;
        QTest::newRow("three entries") << kThree << 1;
        QTest::newRow("the same path twice") << QStringList{kThree[0], kThree[1], kThree[0]} << 2;
        QTest::newRow("a path with &") << QStringList{"/roms/Tom & Jerry.smc", "/roms/&&x&.sfc"} << 0;
    }
    void buildAndPick()
    {
        QFETCH(QStringList, paths);
        QFETCH(int, pick);

        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TMainForm form(platform);
        LauncherUtils::FavoriteList = paths;
        form.BuildFavoriteMenus();
        VerifyMenus(form, paths);

        // Built again from the same list after a clear: the same items.
        form.ClearFavoriteMenus();
        VerifyMenus(form, {});
        form.BuildFavoriteMenus();
        VerifyMenus(form, paths);

        if (pick < 0)
            return;
        Child<QAction>(MainFavoritesMenu(form), "Fave" + QString::number(pick))->trigger();
        QCOMPARE(LauncherUtils::CurrentRom, paths[pick]);
        QCOMPARE(form.windowTitle(), paths[pick] + " - Lumarc");
        LauncherUtils::CurrentRom.clear();
        Child<QAction>(form.FavoritesPopupMenu(), "FavePopup" + QString::number(pick))->trigger();
        QCOMPARE(LauncherUtils::CurrentRom, paths[pick]);
        QVERIFY(scripted.asked.isEmpty());
    }

    void configure_data()
    {
        QTest::addColumn<QString>("edits");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("after");

        const QString a = kThree[0], b = kThree[1], c = kThree[2], d = QStringLiteral("/roms/d & e.smc");
        QTest::newRow("OK unchanged") << "" << "OKBtn" << kThree;
        QTest::newRow("add, remove, move, OK") << "add,select 0,remove,select 2,up" << "OKBtn"
                                               << QStringList{b, d, c};
        QTest::newRow("move the first down, OK") << "select 0,down" << "OKBtn" << QStringList{b, a, c};
        QTest::newRow("remove all, OK") << "select 0,remove,select 0,remove,select 0,remove" << "OKBtn"
                                        << QStringList{};
        QTest::newRow("add, remove, Cancel") << "add,select 0,remove" << "CancelBtn" << kThree;
        QTest::newRow("add, the close box") << "add" << "close" << kThree;
    }
    void configure()
    {
        QFETCH(QString, edits);
        QFETCH(QString, end);
        QFETCH(QStringList, after);

        ScriptedPlatform scripted;
        scripted.openAnswers = {QStringLiteral("/roms/d & e.smc")};
        Platform platform = scripted.platform();
        TMainForm form(platform);
        LauncherUtils::FavoriteList = kThree;
        form.BuildFavoriteMenus();
        LauncherUtils::CurrentRom = kThree[0];

        const QByteArray endButton = end.toLatin1();
        QStringList seen;
        Configure(
            Child<QAction>(&form, "ConfigureMenu"),
            [&](TFavoritesDialog& dialog) {
                seen = dialog.Entries();
                for (const QString& step : edits.split(u',', Qt::SkipEmptyParts)) {
                    if (step.startsWith(QLatin1String("select ")))
                        dialog.SelectIndex(step.mid(7).toInt());
                    else if (step == QLatin1String("add"))
                        Click(dialog, "AddBtn");
                    else if (step == QLatin1String("remove"))
                        Click(dialog, "RemoveBtn");
                    else if (step == QLatin1String("up"))
                        Click(dialog, "UpBtn");
                    else if (step == QLatin1String("down"))
                        Click(dialog, "DownBtn");
                }
            },
            endButton.constData());

        QCOMPARE(seen, kThree); // the dialog starts with a copy of the list
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!form.findChild<TFavoritesDialog*>()); // freed whatever the result
        QCOMPARE(LauncherUtils::FavoriteList, after);
        VerifyMenus(form, after);
        QCOMPARE(LauncherUtils::CurrentRom, kThree[0]); // not tied to the list
    }

    // The drop-down menu's "Configure..." opens the same dialog.
    void configureFromTheDropDownMenu()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TMainForm form(platform);
        LauncherUtils::FavoriteList = kThree;
        form.BuildFavoriteMenus();
        Configure(
            Child<QAction>(form.FavoritesPopupMenu(), "ConfigPopupMenu"),
            [](TFavoritesDialog& dialog) {
                dialog.SelectIndex(2);
                Click(dialog, "UpBtn");
            },
            "OKBtn");
        VerifyMenus(form, {kThree[0], kThree[2], kThree[1]});
    }

    // The list goes into the registry at the end and comes back at the next
    // start, "&" and duplicates included; an emptied list stays empty.
    void registryRoundTrip()
    {
        ScriptedPlatform scripted;
        QTemporaryDir emulator;
        QFile config(emulator.filePath("KAVRO.CFG"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.close();
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", emulator.path());
        Platform platform = scripted.platform();
        const QStringList saved = {"/roms/Tom & Jerry.smc", "/roms/x y/z.sfc", "/roms/Tom & Jerry.smc"};

        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);
        VerifyMenus(*form, {});
        scripted.openAnswers = {saved[0], saved[1], saved[2]};
        Configure(
            Child<QAction>(form.get(), "ConfigureMenu"),
            [](TFavoritesDialog& dialog) {
                for (int i = 0; i < 3; ++i)
                    Click(dialog, "AddBtn");
            },
            "OKBtn");
        form.reset();
        QCOMPARE(StoredRegistryString(scripted, LumarcKey() + "\\Favorites", "Count"), std::optional<QString>("3"));

        LauncherUtils::ResetState(); // a new run of the program
        form = CreateMainWindow(platform);
        QCOMPARE(LauncherUtils::FavoriteList, saved);
        VerifyMenus(*form, saved);
        Configure(
            Child<QAction>(form.get(), "ConfigureMenu"),
            [](TFavoritesDialog& dialog) {
                while (!dialog.Entries().isEmpty()) {
                    dialog.SelectIndex(0);
                    Click(dialog, "RemoveBtn");
                }
            },
            "OKBtn");
        VerifyMenus(*form, {});
        form.reset();
        QCOMPARE(StoredRegistryString(scripted, LumarcKey() + "\\Favorites", "Count"), std::optional<QString>("0"));

        LauncherUtils::ResetState();
        form = CreateMainWindow(platform);
        QCOMPARE(LauncherUtils::FavoriteList, QStringList());
        VerifyMenus(*form, {});
        QVERIFY(scripted.unscripted.isEmpty());
    }

    // Ten thousand favourites: both menus are built (at every start), and
    // cleared again, in well under half a second; opening a menu for the
    // first time hands it its items.
    void longListIsFast()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TMainForm form(platform);
        QStringList paths;
        for (int i = 0; i < 10000; ++i)
            paths << QStringLiteral("/roms/collection/game number %1.smc").arg(i);
        LauncherUtils::FavoriteList = paths;

        QElapsedTimer timer;
        timer.start();
        form.BuildFavoriteMenus();
        const qint64 build = timer.restart();
        form.ClearFavoriteMenus();
        const qint64 clear = timer.restart();
        form.BuildFavoriteMenus();
        Q_EMIT MainFavoritesMenu(form)->aboutToShow();
        const qint64 open = timer.restart();
        form.ClearFavoriteMenus();
        const qint64 clearOpened = timer.elapsed();
        qInfo("10000 favourites: build %lld ms, clear %lld ms; first opening of one menu %lld ms, clear after "
              "it %lld ms",
              build, clear, open, clearOpened);
        QVERIFY2(build < kTimeLimitMs, qPrintable(QString::number(build)));
        QVERIFY2(clear < kTimeLimitMs, qPrintable(QString::number(clear)));
        VerifyMenus(form, {});

        form.BuildFavoriteMenus();
        Q_EMIT MainFavoritesMenu(form)->aboutToShow();
        const QList<QAction*> items = MainFavoritesMenu(form)->actions();
        QCOMPARE(items.size(), 10002);
        QCOMPARE(items.last()->objectName(), QStringLiteral("Fave9999"));
        QCOMPARE(items.last()->text(), paths.last());
    }
};

QTEST_MAIN(FavoritesMenusTest)
#include "test_favorites_menus.moc"
