// The favourites in the main window: the items of both menus, picking one,
// the dialog run from "Configure..." (OK replaces the list, anything else
// leaves it), the list through a restart, and long lists in pages, made quickly.
#include "forms/dialogs/FFavorites.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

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

// The favourites a menu, or one of its pages, holds.
constexpr int kPage = 1000;

const QStringList kThree = {QStringLiteral("/roms/a.smc"), QStringLiteral("/roms/b.smc"),
                            QStringLiteral("/roms/c.smc")};

QMenu* MainFavoritesMenu(TMainForm& form) { return Child<QMenu>(&form, "FavoritesMenu"); }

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

// A favourite's text in the menu: its path, marked when its file is gone.
QString Shown(const QString& path) { return QFileInfo::exists(path) ? path : path + QStringLiteral(" (missing)"); }

QStringList Expected(const QString& fixed, const QString& separator, const QString& stem, const QStringList& paths)
{
    QStringList contents = {fixed, separator};
    for (int i = 0; i < paths.size(); ++i)
        contents << stem + QString::number(i) + u' ' + QString::number(i) + u' ' + Shown(paths[i]);
    return contents;
}

// Whether both menus hold the fixed items and the paths; a difference fails
// the test.
bool VerifyMenus(TMainForm& form, const QStringList& paths)
{
    const auto same = [](const QStringList& actual, const QStringList& expected, const char* menu) {
        return QTest::qCompare(actual, expected, menu, "expected", __FILE__, __LINE__);
    };
    return same(MenuContents(MainFavoritesMenu(form)), Expected("ConfigureMenu", "N3", "Fave", paths), "FavoritesMenu")
        && same(MenuContents(form.FavoritesPopupMenu()), Expected("ConfigPopupMenu", "N2", "FavePopup", paths),
                "FavoritesPopupMenu");
}

// Runs "Configure..." with the real dialog; edit works on it before end
// presses the button of that name. Whether the dialog came and ended so.
bool Configure(QAction* configure, const std::function<void(TFavoritesDialog&)>& edit, const char* end)
{
    ExpectWindow<TFavoritesDialog> favorites([&](TFavoritesDialog& dialog) {
        edit(dialog);
        if (qstrcmp(end, "close") == 0)
            dialog.close();
        else
            QTest::mouseClick(Child<QPushButton>(&dialog, end), Qt::LeftButton);
    });
    configure->trigger();
    if (!favorites.Done())
        qWarning("%s", favorites.Failure());
    return favorites.Done();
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

        QTemporaryDir roms; // the favourites' files exist
        for (QString& path : paths) {
            path.prepend(roms.path());
            WriteAll(path, {});
        }
        MainWindow w;
        TMainForm& form = w.Build();
        w.state.FavoriteList = paths;
        form.BuildFavoriteMenus();
        QVERIFY(VerifyMenus(form, paths));

        // Built again from the same list after a clear: the same items.
        form.ClearFavoriteMenus();
        QVERIFY(VerifyMenus(form, {}));
        form.BuildFavoriteMenus();
        QVERIFY(VerifyMenus(form, paths));

        if (pick < 0)
            return;
        Child<QAction>(MainFavoritesMenu(form), "Fave" + QString::number(pick))->trigger();
        QCOMPARE(w.state.CurrentRom, paths[pick]);
        QCOMPARE(form.windowTitle(), paths[pick] + " - Lumarc[*]");
        w.state.CurrentRom.clear();
        Child<QAction>(form.FavoritesPopupMenu(), "FavePopup" + QString::number(pick))->trigger();
        QCOMPARE(w.state.CurrentRom, paths[pick]);
        QVERIFY(w.scripted.asked.isEmpty());
    }

    void configure_data()
    {
        QTest::addColumn<QString>("edits");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("after");

        const QString a = kThree[0], b = kThree[1], c = kThree[2], d = QStringLiteral("/roms/d & e.smc");
        QTest::newRow("OK unchanged") << ""
                                      << "OKBtn" << kThree;
        QTest::newRow("add, remove, move, OK") << "add,select 0,remove,select 2,up"
                                               << "OKBtn" << QStringList{b, d, c};
        QTest::newRow("move the first down, OK") << "select 0,down"
                                                 << "OKBtn" << QStringList{b, a, c};
        QTest::newRow("remove all, OK") << "select 0,remove,select 0,remove,select 0,remove"
                                        << "OKBtn" << QStringList{};
        QTest::newRow("add, remove, Cancel") << "add,select 0,remove"
                                             << "CancelBtn" << kThree;
        QTest::newRow("add, the close box") << "add"
                                            << "close" << kThree;
    }
    void configure()
    {
        QFETCH(QString, edits);
        QFETCH(QString, end);
        QFETCH(QStringList, after);

        MainWindow w;
        w.scripted.openFilesAnswers = {QStringList{QStringLiteral("/roms/d & e.smc")}};
        TMainForm& form = w.Build();
        w.state.FavoriteList = kThree;
        form.BuildFavoriteMenus();
        w.state.CurrentRom = kThree[0];

        const QByteArray endButton = end.toLatin1();
        QStringList seen;
        QVERIFY(Configure(
            w.Child<QAction>("ConfigureMenu"),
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
            endButton.constData()));

        QCOMPARE(seen, kThree); // the dialog starts with a copy of the list
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!form.findChild<TFavoritesDialog*>()); // freed whatever the result
        QCOMPARE(w.state.FavoriteList, after);
        QVERIFY(VerifyMenus(form, after));
        QCOMPARE(w.state.CurrentRom, kThree[0]); // not tied to the list
    }

    // The drop-down menu's "Configure..." opens the same dialog.
    void configureFromTheDropDownMenu()
    {
        MainWindow w;
        TMainForm& form = w.Build();
        w.state.FavoriteList = kThree;
        form.BuildFavoriteMenus();
        QVERIFY(Configure(
            Child<QAction>(form.FavoritesPopupMenu(), "ConfigPopupMenu"),
            [](TFavoritesDialog& dialog) {
                dialog.SelectIndex(2);
                Click(dialog, "UpBtn");
            },
            "OKBtn"));
        QVERIFY(VerifyMenus(form, {kThree[0], kThree[2], kThree[1]}));
    }

    // The list goes into the registry at the end and comes back at the next
    // start, "&" and duplicates included (a stored list may hold one twice;
    // Add adds no ROM twice); an emptied list stays empty.
    void registryRoundTrip()
    {
        MainWindow w;
        QTemporaryDir emulator;
        WriteAll(emulator.filePath("KAVRO.CFG"), {});
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", emulator.path());
        const QStringList saved = {"/roms/Tom & Jerry.smc", "/roms/x y/z.sfc", "/roms/Tom & Jerry.smc"};

        w.Start();
        QVERIFY(VerifyMenus(*w.form, {}));
        w.scripted.openFilesAnswers = {QStringList{saved[0], saved[1]}, QStringList{saved[2]}};
        QVERIFY(Configure(
            w.Child<QAction>("ConfigureMenu"),
            [](TFavoritesDialog& dialog) {
                Click(dialog, "AddBtn"); // two at once
                Click(dialog, "AddBtn"); // one of them again: not added
                QCOMPARE(dialog.Entries().size(), 2);
            },
            "OKBtn"));
        QCOMPARE(w.state.FavoriteList, saved.mid(0, 2));
        w.state.FavoriteList = saved;
        w.End();
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey() + "\\Favorites", "Count"), std::optional<QString>("3"));

        w.Restart();
        QCOMPARE(w.state.FavoriteList, saved);
        QVERIFY(VerifyMenus(*w.form, saved));
        QVERIFY(Configure(
            w.Child<QAction>("ConfigureMenu"),
            [](TFavoritesDialog& dialog) {
                while (!dialog.Entries().isEmpty()) {
                    dialog.SelectIndex(0);
                    Click(dialog, "RemoveBtn");
                }
            },
            "OKBtn"));
        QVERIFY(VerifyMenus(*w.form, {}));
        w.End();
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey() + "\\Favorites", "Count"), std::optional<QString>("0"));

        w.Restart();
        QCOMPARE(w.state.FavoriteList, QStringList());
        QVERIFY(VerifyMenus(*w.form, {}));
        QVERIFY(w.scripted.unscripted.isEmpty());
    }

    // A favourite that the command line would refuse is not picked either:
    // the user is told which ROM and why, and the current ROM stays. (One
    // whose file is gone is offered to be located: missingFavorite.)
    void refusedFavorite_data()
    {
        QTest::addColumn<QString>("favorite"); // "@" stands for the ROM folder
        QTest::addColumn<QString>("said");
        QTest::newRow("a folder") << "@/sub"
                                  << "The ROM \"@/sub\" is a folder, not a ROM file.";
        QTest::newRow("a FIFO")
            << "@/fifo"
            << "The ROM \"@/fifo\" is not a regular file (it is a FIFO, a device or a socket), so it "
               "is no ROM.";
        QTest::newRow("a relative path") << "present.smc"
                                         << "The ROM \"present.smc\" is not named by its whole path, from \"/\" on, so "
                                            "it names no file to open.";
    }
    void refusedFavorite()
    {
        QFETCH(QString, favorite);
        QFETCH(QString, said);
        QTemporaryDir roms;
        const QString present = roms.filePath("present.smc");
        WriteAll(present, {});
        QVERIFY(QDir(roms.path()).mkdir("sub"));
        QCOMPARE(mkfifo(QFile::encodeName(roms.filePath("fifo")).constData(), 0600), 0);
        favorite.replace("@", roms.path());
        said.replace("@", roms.path());
        // The relative one names a file of the folder Lumarc was started in.
        const QString started = QDir::currentPath();
        QDir::setCurrent(roms.path());
        const auto back = qScopeGuard([&] { QDir::setCurrent(started); });
        MainWindow w;
        TMainForm& form = w.Build();
        w.state.FavoriteList = {present, favorite};
        form.BuildFavoriteMenus();
        Q_EMIT MainFavoritesMenu(form)->aboutToShow(); // as the user opens them
        Q_EMIT form.FavoritesPopupMenu()->aboutToShow();
        Child<QAction>(MainFavoritesMenu(form), "Fave0")->trigger();
        const QString caption = form.windowTitle();

        Child<QAction>(MainFavoritesMenu(form), "Fave1")->trigger();
        Child<QAction>(form.FavoritesPopupMenu(), "FavePopup1")->trigger();
        const QList<Asked> shown = w.scripted.AskedOf("ShowMessage");
        QCOMPARE(shown.size(), 2);
        for (const Asked& message : shown)
            QCOMPARE(message.text, said);
        QCOMPARE(w.state.CurrentRom, present);
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(w.scripted.AskedOf("Start").size(), 0);
    }

    // A favourite whose file is gone is marked in both menus, as its file is
    // whenever a menu is shown. Picking it offers to locate it (the
    // favourite and recent entries then name the new place, which becomes
    // the current ROM) or to remove it from the favourites.
    void missingFavorite_data()
    {
        QTest::addColumn<int>("choice");   // the ChoiceBox's answer: 0 Locate, 1 Remove, -1 Cancel
        QTest::addColumn<bool>("located"); // the open dialog's answer when asked
        QTest::newRow("Locate") << 0 << true;
        QTest::newRow("Locate, then Cancel in the dialog") << 0 << false;
        QTest::newRow("Remove") << 1 << false;
        QTest::newRow("Cancel") << -1 << false;
    }
    void missingFavorite()
    {
        QFETCH(int, choice);
        QFETCH(bool, located);
        QTemporaryDir roms;
        const QString present = roms.filePath("present.smc");
        const QString gone = roms.filePath("gone away.smc");
        const QString moved = roms.filePath("moved/gone away.smc");
        WriteAll(present, {});
        WriteAll(moved, {});
        MainWindow w;
        TMainForm& form = w.Build();
        const QStringList favorites = {gone, present, gone};
        w.state.FavoriteList = favorites;
        w.state.RecentRoms = {present, gone};
        w.state.CurrentRom = present;
        form.BuildFavoriteMenus();
        QVERIFY(VerifyMenus(form, favorites));
        QVERIFY(MenuContents(MainFavoritesMenu(form)).at(2).endsWith(" (missing)"));

        // The marks follow the files each time a menu is shown.
        QVERIFY(QFile::rename(present, present + ".bak"));
        QVERIFY(VerifyMenus(form, favorites));
        QVERIFY(MenuContents(MainFavoritesMenu(form)).at(3).endsWith(" (missing)"));
        QVERIFY(QFile::rename(present + ".bak", present));
        QVERIFY(VerifyMenus(form, favorites));

        w.scripted.choiceAnswers = {choice};
        w.scripted.openAnswers = {located ? std::optional<QString>(moved) : std::nullopt};
        Child<QAction>(form.FavoritesPopupMenu(), "FavePopup2")->trigger();

        const QList<Asked> asked = w.scripted.AskedOf("ChoiceBox");
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].text.contains(gone), qPrintable(asked[0].text));
        QCOMPARE(asked[0].choices, (QStringList{"&Locate...", "&Remove"}));
        QCOMPARE(w.scripted.AskedOf("ShowMessage").size(), 0);
        const QList<Asked> opened = w.scripted.AskedOf("OpenDialog");
        QCOMPARE(opened.size(), choice == 0 ? 1 : 0);
        if (choice == 0) // where the ROM was, its folder being there still
            QCOMPARE(opened[0].options.folder, roms.path());

        QStringList after = favorites;
        QStringList recent = {present, gone};
        QString current = present;
        if (choice == 0 && located) {
            after = {moved, present, moved};
            recent = {present, moved};
            current = moved;
        } else if (choice == 1) {
            after = {present};
        }
        QCOMPARE(w.state.FavoriteList, after);
        QCOMPARE(w.state.RecentRoms, recent);
        QCOMPARE(w.state.CurrentRom, current);
        QVERIFY(VerifyMenus(form, after));
        QCOMPARE(w.scripted.AskedOf("Start").size(), 0);
        QVERIFY(w.scripted.unscripted.isEmpty());
    }

    // A double-click in the dialog plays the entry as Run plays the current
    // ROM; the list as the dialog has it is taken, as with OK.
    void doubleClickInTheDialogPlays()
    {
        QTemporaryDir roms;
        const QStringList paths = {roms.filePath("a.smc"), roms.filePath("b.smc")};
        for (const QString& path : paths)
            WriteAll(path, {});
        MainWindow w;
        TMainForm& form = w.Build();
        w.state.FavoriteList = paths;
        form.BuildFavoriteMenus();
        ExpectWindow<TFavoritesDialog> favorites([&](TFavoritesDialog& dialog) {
            dialog.SelectIndex(0);
            Click(dialog, "DownBtn");
            QListWidget* list = dialog.FaveListBox();
            const QPoint at = list->visualItemRect(list->item(0)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        });
        w.Child<QAction>("ConfigureMenu")->trigger();
        QVERIFY2(favorites.Done(), favorites.Failure());
        QCOMPARE(w.state.FavoriteList, (QStringList{paths[1], paths[0]}));
        QCOMPARE(w.state.CurrentRom, paths[1]);
        // Run starts once the ROM is read (its own switches belong to the line).
        QTRY_COMPARE(w.scripted.AskedOf("Start").size(), 1);
        const QList<Asked> starts = w.scripted.AskedOf("Start");
        QCOMPARE(starts[0].arguments.last(), paths[1]);
        QCOMPARE(w.state.RecentRoms, QStringList{paths[1]});
    }

    // A tab in a file name is shown as the blank it is, not as the start of a
    // right-aligned shortcut.
    void tabInAName()
    {
        QTemporaryDir roms;
        WriteAll(roms.filePath("Game\tDisk 2.smc"), {});
        MainWindow w;
        TMainForm& form = w.Build();
        w.state.FavoriteList = {roms.filePath("Game\tDisk 2.smc")};
        form.BuildFavoriteMenus();
        for (QMenu* menu : {MainFavoritesMenu(form), form.FavoritesPopupMenu()}) {
            Q_EMIT menu->aboutToShow();
            const QAction* item = menu->actions().last();
            QCOMPARE(item->text(), roms.filePath("Game Disk 2.smc"));
            QVERIFY(item->shortcut().isEmpty());
        }
    }

    // A thousand favourites: each menu opens as one column that fits on the
    // screen and scrolls, and its last entry can be reached.
    void longListScrolls()
    {
        MainWindow w;
        TMainForm& form = w.Build();
        QStringList paths;
        for (int i = 0; i < 1000; ++i)
            paths << QStringLiteral("/roms/collection/game number %1.smc").arg(i);
        w.state.FavoriteList = paths;
        form.BuildFavoriteMenus();
        QVERIFY(w.Show());

        for (QMenu* menu : {MainFavoritesMenu(form), form.FavoritesPopupMenu()}) {
            const QRect screen = form.screen()->availableGeometry();
            menu->popup(screen.topLeft());
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QVERIFY2(menu->height() <= screen.height(), qPrintable(QString::number(menu->height())));
            QVERIFY(menu->geometry().right() <= screen.right());
            const QList<QAction*> items = menu->actions();
            QCOMPARE(items.size(), 1002);
            const int column = menu->actionGeometry(items.at(2)).left();
            QCOMPARE(menu->actionGeometry(items.last()).left(), column);
            QVERIFY(!menu->rect().contains(menu->actionGeometry(items.last()))); // below, to scroll to

            QTest::keyClick(menu, Qt::Key_End);
            QCOMPARE(menu->activeAction(), items.last());
            QTRY_VERIFY(menu->rect().contains(menu->actionGeometry(items.last())));
            menu->close();
            QTRY_VERIFY(!menu->isVisible());
        }
    }

    // A list longer than a page: each menu holds the first page, then a
    // separator and a submenu per further page, captioned with the positions
    // it holds and filled when first shown. Every favourite is reached and
    // picked as from the menu itself; a clear takes the pages away too.
    void longListInPages_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("a page and one more") << kPage + 1;
        QTest::newRow("three pages and a part") << 3 * kPage + 500;
    }
    void longListInPages()
    {
        QFETCH(int, count);
        QTemporaryDir roms;
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << roms.filePath(QStringLiteral("game %1.smc").arg(i));
        WriteAll(paths.last(), {});
        MainWindow w;
        TMainForm& form = w.Build();
        w.state.FavoriteList = paths;
        form.BuildFavoriteMenus();

        for (QMenu* menu : {MainFavoritesMenu(form), form.FavoritesPopupMenu()}) {
            const QString stem = menu == form.FavoritesPopupMenu() ? "FavePopup" : "Fave";
            Q_EMIT menu->aboutToShow();
            const QList<QAction*> items = menu->actions();
            const int pages = (count - 1) / kPage; // beyond the menu's own
            QCOMPARE(items.size(), 2 + kPage + 1 + pages);
            QCOMPARE(items.at(2 + kPage - 1)->objectName(), stem + QString::number(kPage - 1));
            QVERIFY(items.at(2 + kPage)->isSeparator());
            QStringList seen;
            for (int p = 0; p < pages; ++p) {
                QMenu* page = items.at(2 + kPage + 1 + p)->menu();
                QVERIFY(page);
                const int first = (p + 1) * kPage, end = std::min(count, first + kPage);
                QCOMPARE(page->title(), QStringLiteral("Favorites %1 to %2").arg(first + 1).arg(end));
                QVERIFY(page->actions().isEmpty()); // until shown
                Q_EMIT page->aboutToShow();
                Q_EMIT page->aboutToShow(); // once filled, it stays as it is
                QCOMPARE(page->actions().size(), end - first);
                for (QAction* item : page->actions())
                    seen << item->objectName() + u' ' + item->property("Tag").toString() + u' ' + item->text();
            }
            QStringList expected;
            for (int i = kPage; i < count; ++i)
                expected << stem + QString::number(i) + u' ' + QString::number(i) + u' ' + Shown(paths[i]);
            QCOMPARE(seen, expected);

            // The last favourite, from its page.
            w.state.CurrentRom.clear();
            Child<QAction>(menu, stem + QString::number(count - 1))->trigger();
            QCOMPARE(w.state.CurrentRom, paths.last());
        }
        form.ClearFavoriteMenus();
        QVERIFY(VerifyMenus(form, {}));
        QVERIFY(!MainFavoritesMenu(form)->findChild<QAction*>(QStringLiteral("Fave%1").arg(count - 1)));
        QVERIFY(w.scripted.asked.isEmpty());
    }

    // A hundred thousand favourites: building both menus (at every start)
    // makes no items, the first opening of a menu makes only its page, and
    // clearing is as quick, all in well under half a second.
    void longListIsFast()
    {
        MainWindow w;
        TMainForm& form = w.Build();
        QStringList paths;
        for (int i = 0; i < 100000; ++i)
            paths << QStringLiteral("/roms/collection/game number %1.smc").arg(i);
        w.state.FavoriteList = paths;

        QElapsedTimer timer;
        timer.start();
        form.BuildFavoriteMenus();
        const qint64 build = timer.restart();
        QVERIFY(!MainFavoritesMenu(form)->findChild<QAction*>(QStringLiteral("Fave0")));
        timer.restart();
        Q_EMIT MainFavoritesMenu(form)->aboutToShow();
        const qint64 open = timer.restart();
        form.ClearFavoriteMenus();
        const qint64 clear = timer.elapsed();
        qInfo("100000 favourites: build %lld ms, first opening of one menu %lld ms, clear after it %lld ms", build,
              open, clear);
        for (const qint64 ms : {build, open, clear})
            QVERIFY2(ms < kTimeLimitMs, qPrintable(QString::number(ms)));
        QVERIFY(VerifyMenus(form, {}));
    }
};

QTEST_MAIN(FavoritesMenusTest)
#include "test_favorites_menus.moc"
