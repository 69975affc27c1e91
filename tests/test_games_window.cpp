// The Games window with a scripted platform over a small library of real
// ROM images: it opens at once and fills from a worker, the filter narrows
// the rows as one types, the three views and their orders, Enter, a
// double-click, Play and Choose, the favourite mark, missing ROMs with
// Locate and Remove Missing; and in the main window: the ROM played, the
// current ROM's line, the recent list, the window's settings kept.
#include "core/GamesModel.h"
#include "core/LaunchCommand.h"
#include "forms/dialogs/FGames.h"
#include "forms/pages/GeneralPage.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/RomImages.h"
#include "widgets/ElidedLabel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The library: ROM images in three folders (a file whose name, not its
// title, holds "star"; an extension in capitals), and a file that is no ROM.
struct Library {
    QTemporaryDir dir;
    QString roms = dir.filePath("ROMS");
    struct Rom {
        QString file;
        QByteArray title;
    };
    QList<Rom> table = {
        {"Action/Star Racer (U).smc", "STAR RACER"},
        {"Action/Super Star Fighter (E).sfc", "SUPER STAR FIGHTER"},
        {"RPG/Breath of Dragons (U).SFC", "BREATH OF DRAGONS"},
        {"RPG/Chrono Legend (J).smc", "CHRONO LEGEND"},
        {"Puzzle/starry night.fig", "PUZZLE NIGHT"},
    };
    Library()
    {
        for (const Rom& rom : table)
            WriteRomImage(Path(rom.title), rom.title);
        WriteAll(roms + "/Action/readme.txt", "no ROM");
    }
    QString Path(const QByteArray& title) const
    {
        for (const Rom& rom : table)
            if (rom.title == title)
                return roms + u'/' + rom.file;
        qFatal("no ROM titled %s", title.constData());
    }
    QStringList Titles() const
    {
        QStringList titles;
        for (const Rom& rom : table)
            titles << QString::fromLatin1(rom.title);
        return titles;
    }
};

// The texts of a column, row by row, as shown (the titles without their
// padding).
QStringList Column(const QAbstractItemModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString().trimmed();
    return texts;
}

// The window over the library, with a scripted platform.
struct Games {
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TGamesDialog dialog{platform, kAppTitle};
    GamesModel& model = dialog.Model();

    // Shows the window on the folder and the lists; waits until it is
    // active and its folders are read.
    bool Open(const QString& folder, const QStringList& favorites = {}, const QStringList& recent = {})
    {
        dialog.SetGameDirectory(folder, {});
        dialog.SetLists(favorites, recent);
        dialog.show();
        return QTest::qWaitForWindowActive(&dialog) && QTest::qWaitFor([this] { return !dialog.Scan().IsRunning(); });
    }
    QStringList Titles() const { return Column(model, GamesModel::TitleColumn); }
    QString Selected() const { return dialog.SelectedRow() < 0 ? QString() : model.PathAt(dialog.SelectedRow()); }
    QPushButton* Button(const char* name) const { return Child<QPushButton>(&dialog, name); }
    QString Line() const { return Child<ElidedLabel>(&dialog, "ProgressLabel")->FullText(); }
    void Type(const QString& text) { QTest::keyClicks(dialog.FilterEdit(), text); }
    void ShowView(int view) { dialog.ViewTabs()->setCurrentIndex(view); }
};

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class GamesWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // The window shows at once, the folders still being read; once they
    // are, every ROM is listed by its title, in title order, the first one
    // selected, the filter box holding the focus.
    void opensAtOnceAndFills()
    {
        Library library;
        Games games;
        games.dialog.SetGameDirectory(library.roms, {});
        games.dialog.show();
        QVERIFY(games.dialog.isVisible());
        QVERIFY(games.dialog.Scan().IsRunning());
        QVERIFY(games.Button("StopButton")->isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(&games.dialog));
        QCOMPARE(QApplication::focusWidget(), games.dialog.FilterEdit());
        QTRY_VERIFY(!games.dialog.Scan().IsRunning());

        QCOMPARE(games.Titles(), Sorted(library.Titles()));
        QCOMPARE(games.Line(), QStringLiteral("%1 ROMs.").arg(library.table.size()));
        QVERIFY(!games.Button("StopButton")->isEnabled());
        QCOMPARE(games.dialog.SelectedRow(), 0);
        QVERIFY(games.Button("PlayButton")->isDefault());
    }

    void progressLine_data()
    {
        QTest::addColumn<qsizetype>("found");
        QTest::addColumn<qsizetype>("done");
        QTest::addColumn<QString>("line");
        QTest::newRow("thousands") << qsizetype(10000) << qsizetype(1234) << "Reading 1,234 of 10,000 ROMs...";
        QTest::newRow("none yet") << qsizetype(7) << qsizetype(0) << "Reading 0 of 7 ROMs...";
    }
    void progressLine()
    {
        QFETCH(qsizetype, found);
        QFETCH(qsizetype, done);
        QFETCH(QString, line);
        RomScanProgress progress;
        progress.found = found;
        progress.done = done;
        QCOMPARE(GamesProgressText(progress), line);
    }

    // What could not be read is said on the progress line, and named in its
    // tooltip.
    void folderThatIsNotThere_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("line");
        QTest::newRow("gone") << "gone"
                              << "0 ROMs. A folder is not there.";
        QTest::newRow("none named") << QString()
                                    << "No folder to read: name the Game Directory on the General page, or add a "
                                       "folder.";
    }
    void folderThatIsNotThere()
    {
        QFETCH(QString, folder);
        QFETCH(QString, line);
        Library library;
        Games games;
        const QString path = folder.isEmpty() ? QString() : library.dir.filePath(folder);
        QVERIFY(games.Open(path));
        QCOMPARE(games.Line(), line);
        if (!path.isEmpty())
            QVERIFY(Child<ElidedLabel>(&games.dialog, "ProgressLabel")->toolTip().contains(path));
        QVERIFY(!games.Button("PlayButton")->isEnabled());
    }

    // The Game Directory as KAVRO.CFG has it, in DOS style and upper-cased,
    // finds the library whatever the case of its folder's name on the disk
    // (ROMS here); where two folders match, none is chosen.
    void gameDirectoryInAnotherCase_data()
    {
        QTest::addColumn<QString>("gameDirectory");
        QTest::addColumn<bool>("twin"); // a folder "Roms" beside "ROMS"
        QTest::addColumn<bool>("found");
        QTest::newRow("lower case") << "roms" << false << true;
        QTest::newRow("DOS path on drive C") << "C:\\Roms\\" << false << true;
        QTest::newRow("two folders match") << "roms" << true << false;
    }
    void gameDirectoryInAnotherCase()
    {
        QFETCH(QString, gameDirectory);
        QFETCH(bool, twin);
        QFETCH(bool, found);
        Library library;
        if (twin)
            WriteRomImage(library.dir.filePath("Roms/Other (U).smc"), "OTHER");
        Games games;
        games.dialog.SetGameDirectory(gameDirectory, library.dir.path());
        games.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&games.dialog));
        QTRY_VERIFY(!games.dialog.Scan().IsRunning());
        QCOMPARE(Sorted(games.Titles()), found ? Sorted(library.Titles()) : QStringList());
        QCOMPARE(games.Line(),
                 found ? QStringLiteral("%1 ROMs.").arg(library.table.size())
                       : QStringLiteral("0 ROMs. A folder is not there."));
    }

    // Typing narrows the rows as one types to those whose title or file
    // name holds every word, ignoring case; the first of them is selected.
    void filterNarrows_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("a word of titles and of a file name")
            << "star" << QStringList{"PUZZLE NIGHT", "STAR RACER", "SUPER STAR FIGHTER"};
        QTest::newRow("two words, any case") << "STAR fighter" << QStringList{"SUPER STAR FIGHTER"};
        QTest::newRow("blanks around and between") << "  racer   star " << QStringList{"STAR RACER"};
        QTest::newRow("a part of a file name") << "(j)" << QStringList{"CHRONO LEGEND"};
        QTest::newRow("nothing holds it") << "zelda" << QStringList{};
    }
    void filterNarrows()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, titles);
        Library library;
        Games games;
        QVERIFY(games.Open(library.roms));
        // Each key typed narrows the rows, or keeps them.
        int rows = games.model.rowCount();
        for (const QChar c : typed) {
            games.Type(c);
            QVERIFY(games.model.rowCount() <= rows);
            rows = games.model.rowCount();
        }
        QCOMPARE(games.dialog.FilterEdit()->text(), typed);
        QCOMPARE(games.Titles(), titles);
        QCOMPARE(games.Line(), QStringLiteral("%1 of %2 ROMs.").arg(titles.size()).arg(library.table.size()));
        QCOMPARE(games.dialog.SelectedRow(), titles.isEmpty() ? -1 : 0);
        QCOMPARE(games.Button("PlayButton")->isEnabled(), !titles.isEmpty());
        QCOMPARE(games.Button("ChooseButton")->isEnabled(), !titles.isEmpty());

        // Cleared, every ROM is back.
        games.dialog.FilterEdit()->clear();
        QCOMPARE(games.model.rowCount(), library.table.size());
    }

    // A ROM the player picked stays selected while it matches what is
    // typed; the arrows in the filter box move the selection.
    void pickedRomStaysSelected()
    {
        Library library;
        Games games;
        QVERIFY(games.Open(library.roms));
        games.Type("star");
        QCOMPARE(games.Titles(), (QStringList{"PUZZLE NIGHT", "STAR RACER", "SUPER STAR FIGHTER"}));
        QTest::keyClick(games.dialog.FilterEdit(), Qt::Key_Down);
        const QString picked = library.Path("STAR RACER");
        QCOMPARE(games.Selected(), picked);
        games.Type(" r"); // all three still match: the picked one stays, second
        QCOMPARE(games.model.rowCount(), 3);
        QCOMPARE(games.dialog.SelectedRow(), 1);
        QCOMPARE(games.Selected(), picked);
        QTest::keyClick(games.dialog.FilterEdit(), Qt::Key_Backspace);
        games.Type("fight"); // it no longer matches: the first row that does
        QCOMPARE(games.Selected(), library.Path("SUPER STAR FIGHTER"));
    }

    // All is the library by title; Favorites the favourites in their
    // order, Recent the recent list newest first, each in its own order
    // however All is sorted. A ROM that is gone shows greyed as
    // "(missing)". Each view keeps the sort the player gave it.
    void views()
    {
        Library library;
        const QString gone = library.dir.filePath("elsewhere/Gone (U).smc");
        const QStringList favorites = {library.Path("STAR RACER"), gone, library.Path("BREATH OF DRAGONS")};
        const QStringList recent = {library.Path("CHRONO LEGEND"), library.Path("STAR RACER")};
        Games games;
        QVERIFY(games.Open(library.roms, favorites, recent));
        QCOMPARE(games.Titles(), Sorted(library.Titles()));

        games.ShowView(1);
        QCOMPARE(games.Titles(), (QStringList{"STAR RACER", "(missing)", "BREATH OF DRAGONS"}));
        QCOMPARE(games.Line(), QStringLiteral("3 favorites."));
        QCOMPARE(Column(games.model, GamesModel::FavoriteColumn), QStringList(3, QStringLiteral("\u2605")));
        QVERIFY(games.model.index(1, 0).data(GamesModel::MissingRole).toBool());
        QCOMPARE(Column(games.model, GamesModel::FileColumn).at(1), QStringLiteral("Gone (U).smc"));

        games.ShowView(2);
        QCOMPARE(games.Titles(), (QStringList{"CHRONO LEGEND", "STAR RACER"}));
        games.Type("star");
        QCOMPARE(games.Line(), QStringLiteral("1 of 2 recent ROMs."));
        games.dialog.FilterEdit()->clear();

        // Recent sorted by file, descending; All and Favorites keep theirs.
        QHeaderView* header = games.dialog.Table()->horizontalHeader();
        header->setSortIndicator(GamesModel::FileColumn, Qt::DescendingOrder);
        QCOMPARE(games.Titles(), (QStringList{"STAR RACER", "CHRONO LEGEND"}));
        games.ShowView(0);
        QCOMPARE(games.Titles(), Sorted(library.Titles()));
        QCOMPARE(header->sortIndicatorSection(), int(GamesModel::TitleColumn));
        games.ShowView(2);
        QCOMPARE(games.Titles(), (QStringList{"STAR RACER", "CHRONO LEGEND"}));
        const GamesWindowSettings settings = games.dialog.Settings();
        QCOMPARE(settings.sorts[2], (GamesSort{GamesModel::FileColumn, Qt::DescendingOrder}));
        QCOMPARE(settings.sorts[1], GamesSort{});
    }

    // Enter (in the filter box or the table), a double-click and Play play
    // the selected ROM; Choose only chooses it; Close and Escape neither.
    void playOrChoose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("outcome");
        QTest::newRow("Enter in the filter box") << "enter" << int(TGamesDialog::Outcome::Play);
        QTest::newRow("Enter in the table") << "table enter" << int(TGamesDialog::Outcome::Play);
        QTest::newRow("a double-click") << "double-click" << int(TGamesDialog::Outcome::Play);
        QTest::newRow("Play") << "PlayButton" << int(TGamesDialog::Outcome::Play);
        QTest::newRow("Play in the context menu") << "menu &Play" << int(TGamesDialog::Outcome::Play);
        QTest::newRow("Choose") << "ChooseButton" << int(TGamesDialog::Outcome::Choose);
        QTest::newRow("Alt+C") << "alt+c" << int(TGamesDialog::Outcome::Choose);
        QTest::newRow("Close") << "CloseButton" << int(TGamesDialog::Outcome::None);
        QTest::newRow("Escape") << "escape" << int(TGamesDialog::Outcome::None);
    }
    void playOrChoose()
    {
        QFETCH(QString, how);
        QFETCH(int, outcome);
        Library library;
        Games games;
        QVERIFY(games.Open(library.roms));
        games.Type("chrono");
        const QString chosen = library.Path("CHRONO LEGEND");
        QCOMPARE(games.Selected(), chosen);
        QTableView* table = games.dialog.Table();
        const QPoint at = table->visualRect(games.model.index(0, GamesModel::TitleColumn)).center();
        if (how == "enter") {
            QTest::keyClick(games.dialog.FilterEdit(), Qt::Key_Return);
        } else if (how == "table enter") {
            table->setFocus();
            QTest::keyClick(table, Qt::Key_Return);
        } else if (how == "double-click") {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        } else if (how.startsWith("menu ")) {
            ExpectWindow<QMenu> menu([&](QMenu& shown) {
                for (QAction* item : shown.actions())
                    if (item->text() == how.mid(5))
                        item->trigger();
                shown.close();
            });
            Q_EMIT table->customContextMenuRequested(at);
            QVERIFY2(menu.Done(), menu.Failure());
        } else if (how == "alt+c") {
            QTest::keyClick(games.dialog.FilterEdit(), Qt::Key_C, Qt::AltModifier);
        } else if (how == "escape") {
            QTest::keyClick(games.dialog.FilterEdit(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(games.Button(how.toLatin1().constData()), Qt::LeftButton);
        }
        QVERIFY(!games.dialog.isVisible());
        QCOMPARE(int(games.dialog.Result()), outcome);
        QCOMPARE(games.dialog.result(),
                 outcome == int(TGamesDialog::Outcome::None) ? int(QDialog::Rejected) : int(QDialog::Accepted));
        if (outcome != int(TGamesDialog::Outcome::None))
            QCOMPARE(games.dialog.ChosenRom(), chosen);
    }

    // Ctrl+D (also in the filter box, where it deletes nothing) and the
    // context menu's item add the selected ROM to the favourites, at their
    // end, and remove it again.
    void favoriteMark_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+D in the filter box") << "filter";
        QTest::newRow("Ctrl+D in the table") << "table";
        QTest::newRow("the context menu") << "menu";
    }
    void favoriteMark()
    {
        QFETCH(QString, how);
        Library library;
        const QStringList favorites = {library.Path("STAR RACER")};
        Games games;
        QSignalSpy edited(&games.dialog, &TGamesDialog::FavoritesEdited);
        QVERIFY(games.Open(library.roms, favorites));
        games.Type("dragon");
        const QString rom = library.Path("BREATH OF DRAGONS");
        QCOMPARE(games.Selected(), rom);
        const auto toggle = [&](const QString& caption) {
            if (how == "menu") {
                QString shownCaption;
                ExpectWindow<QMenu> menu([&](QMenu& shown) {
                    QAction* mark = Child<QAction>(&games.dialog, "FavoriteAction");
                    shownCaption = mark->text();
                    QVERIFY(shown.actions().contains(mark));
                    mark->trigger();
                    shown.close();
                });
                QTableView* table = games.dialog.Table();
                Q_EMIT table->customContextMenuRequested(table->visualRect(games.model.index(0, 1)).center());
                QVERIFY2(menu.Done(), menu.Failure());
                QCOMPARE(shownCaption, caption);
                return;
            }
            QWidget* target = how == "filter" ? static_cast<QWidget*>(games.dialog.FilterEdit())
                                              : static_cast<QWidget*>(games.dialog.Table());
            target->setFocus();
            QTest::keyClick(target, Qt::Key_D, Qt::ControlModifier);
        };

        toggle("Add to &Favorites");
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.last().first().toStringList(), favorites + QStringList{rom});
        QCOMPARE(games.model.index(0, GamesModel::FavoriteColumn).data().toString(), QStringLiteral("\u2605"));
        toggle("Remove from &Favorites");
        QCOMPARE(edited.size(), 2);
        QCOMPARE(edited.last().first().toStringList(), favorites);
        QCOMPARE(games.model.index(0, GamesModel::FavoriteColumn).data().toString(), QString());
        QCOMPARE(games.dialog.FilterEdit()->text(), QStringLiteral("dragon"));
    }

    // A favourite that is gone: Locate... finds its new place, which its
    // favourite and recent entries then name; Remove Missing, after one
    // question that lists them, drops the missing ones from the view's list.
    void locateAndRemoveMissing_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void locateAndRemoveMissing()
    {
        QFETCH(bool, yes);
        Library library;
        const QString present = library.Path("STAR RACER");
        const QString first = library.dir.filePath("old/First (U).smc");
        const QString second = library.dir.filePath("old/Second (U).smc");
        const QString moved = library.dir.filePath("new/First (U).smc");
        WriteRomImage(moved, "FIRST");
        Games games;
        games.scripted.openAnswers = {moved};
        games.scripted.messageAnswers = {yes ? MsgResult::Yes : MsgResult::No};
        QSignalSpy favoritesEdited(&games.dialog, &TGamesDialog::FavoritesEdited);
        QSignalSpy recentEdited(&games.dialog, &TGamesDialog::RecentEdited);
        QSignalSpy located(&games.dialog, &TGamesDialog::RomLocated);
        QVERIFY(games.Open(library.roms, {present, first, second}, {first, present}));
        games.ShowView(1);
        QVERIFY(!games.Button("LocateButton")->isEnabled()); // the first row is there
        QVERIFY(games.Button("RemoveMissingButton")->isEnabled());
        games.dialog.SelectRow(1);
        QVERIFY(games.Button("LocateButton")->isEnabled());

        QTest::mouseClick(games.Button("LocateButton"), Qt::LeftButton);
        const QList<Asked> opened = games.scripted.AskedOf("OpenDialog");
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].options.folder, QString()); // its own folder is gone, and none was set
        QCOMPARE(favoritesEdited.last().first().toStringList(), (QStringList{present, moved, second}));
        QCOMPARE(recentEdited.last().first().toStringList(), (QStringList{moved, present}));
        QCOMPARE(located.size(), 1);
        QCOMPARE(located.first(), (QVariantList{first, moved}));
        QCOMPARE(games.Selected(), moved);
        QTRY_COMPARE(games.model.index(1, GamesModel::TitleColumn).data().toString().trimmed(),
                     QStringLiteral("FIRST"));
        QVERIFY(!games.Button("LocateButton")->isEnabled());

        QTest::mouseClick(games.Button("RemoveMissingButton"), Qt::LeftButton);
        const QList<Asked> asked = games.scripted.AskedOf("MessageBox");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, QStringLiteral("Remove the missing ROM from the favorites?"));
        QCOMPARE(asked[0].details, second);
        QCOMPARE(asked[0].buttons, MsgButtons::YesNo);
        const QStringList after = yes ? QStringList{present, moved} : QStringList{present, moved, second};
        QCOMPARE(games.model.Favorites(), after);
        QCOMPARE(favoritesEdited.last().first().toStringList(), after);
        QCOMPARE(games.Button("RemoveMissingButton")->isEnabled(), !yes);
        // Nothing is missing from the recent list now; All has no such list.
        games.ShowView(2);
        QVERIFY(!games.Button("RemoveMissingButton")->isEnabled());
        games.ShowView(0);
        QVERIFY(!games.Button("RemoveMissingButton")->isEnabled());
        QVERIFY(games.scripted.unscripted.isEmpty());
    }

    // Playing a ROM that is gone offers to locate it (it is then played from
    // its new place) or to remove it from the favourites and the recent list.
    void playMissing_data()
    {
        QTest::addColumn<int>("choice");
        QTest::newRow("Locate") << 0;
        QTest::newRow("Remove") << 1;
        QTest::newRow("Cancel") << -1;
    }
    void playMissing()
    {
        QFETCH(int, choice);
        Library library;
        const QString gone = library.dir.filePath("old/Gone (U).smc");
        const QString moved = library.Path("STAR RACER");
        Games games;
        games.scripted.choiceAnswers = {choice};
        games.scripted.openAnswers = {moved};
        QVERIFY(games.Open(library.roms, {gone}, {gone}));
        games.ShowView(2);
        QCOMPARE(games.Selected(), gone);
        QTest::keyClick(games.dialog.FilterEdit(), Qt::Key_Return);

        const QList<Asked> asked = games.scripted.AskedOf("ChoiceBox");
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].text.contains(gone));
        QCOMPARE(asked[0].choices, (QStringList{"&Locate...", "&Remove"}));
        QCOMPARE(games.dialog.isVisible(), choice != 0);
        if (choice == 0) {
            QCOMPARE(games.dialog.Result(), TGamesDialog::Outcome::Play);
            QCOMPARE(games.dialog.ChosenRom(), moved);
        }
        const QStringList left = choice == 0 ? QStringList{moved} : choice == 1 ? QStringList{} : QStringList{gone};
        QCOMPARE(games.model.Favorites(), left);
        QCOMPARE(games.model.Recent(), left);
    }

    // The hook for the games' own switches: the title is marked, for the
    // eye and for a screen reader, for the ROMs the query names.
    void ownSwitchesMark()
    {
        Library library;
        Games games;
        const QString marked = library.Path("CHRONO LEGEND");
        games.dialog.SetOwnSwitchesQuery([&marked](const QString& path) { return path == marked; });
        QVERIFY(games.Open(library.roms));
        for (int row = 0; row < games.model.rowCount(); ++row) {
            const QModelIndex title = games.model.index(row, GamesModel::TitleColumn);
            const bool own = games.model.PathAt(row) == marked;
            QCOMPARE(title.data(GamesModel::OwnSwitchesRole).toBool(), own);
            QCOMPARE(title.data(Qt::AccessibleTextRole).toString().endsWith(" (own switches)"), own);
        }
    }

    // From the main window: Enter plays the ROM as the toolbar's Run does
    // (it becomes the current ROM, named at the foot of the window, and
    // heads the recent list); Choose only chooses; the window's size,
    // sorts and added folders, and the recent list, are kept through a
    // restart.
    void fromTheMainWindow()
    {
        Library library;
        QTemporaryDir extra;
        WriteRomImage(extra.filePath("Extra Game (U).smc"), "EXTRA GAME");
        // The emulator's folder holds the library, its Game Directory.
        const QString emulator = library.dir.path();
        WriteAll(emulator + "/KAVRO.CFG", "GameDirectory = ROMS\r\n");
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", emulator);
        w.Start();
        QCOMPARE(w.form->General().GameDirEdit()->text(), QStringLiteral("ROMS"));
        QCOMPARE(w.Child<ElidedLabel>("CurrentRomLabel")->FullText(), QStringLiteral("No ROM chosen."));
        w.scripted.folderAnswers = {extra.path()};

        const QString played = library.Path("CHRONO LEGEND");
        ExpectWindow<TGamesDialog> first([&](TGamesDialog& dialog) {
            QVERIFY(QTest::qWaitFor([&] { return !dialog.Scan().IsRunning(); }));
            QTest::mouseClick(Child<QPushButton>(&dialog, "AddFolderButton"), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return !dialog.Scan().IsRunning(); }));
            QCOMPARE(dialog.Model().rowCount(), library.table.size() + 1);
            dialog.resize(dialog.size() + QSize(-60, 30));
            dialog.Table()->horizontalHeader()->setSortIndicator(GamesModel::FileColumn, Qt::DescendingOrder);
            QTest::keyClicks(dialog.FilterEdit(), "legend");
            QTest::keyClick(dialog.FilterEdit(), Qt::Key_D, Qt::ControlModifier); // a favourite now
            QTest::keyClick(dialog.FilterEdit(), Qt::Key_Return);
        });
        w.Child<QAction>("GamesMenu")->trigger();
        QVERIFY2(first.Done(), first.Failure());
        // Run starts once the ROM is read (its own switches belong to the line).
        QTRY_COMPARE(w.scripted.AskedOf("Start").size(), 1);
        const QList<Asked> starts = w.scripted.AskedOf("Start");
        QCOMPARE(starts[0].arguments.last(), ShortPathOf(played));
        QCOMPARE(w.state.CurrentRom, played);
        QCOMPARE(w->windowTitle(), played + " - Lumarc[*]");
        const auto* foot = w.Child<ElidedLabel>("CurrentRomLabel");
        QCOMPARE(foot->FullText(), QStringLiteral("Current ROM: CHRONO LEGEND \u2014 Chrono Legend (J).smc"));
        QCOMPARE(foot->toolTip(), played);
        QCOMPARE(foot->accessibleDescription(), played);
        QCOMPARE(w.state.RecentRoms, QStringList{played});
        QCOMPARE(w.state.FavoriteList, QStringList{played});
        Q_EMIT w.Child<QMenu>("FavoritesMenu")->aboutToShow();
        QCOMPARE(w.Child<QMenu>("FavoritesMenu")->actions().last()->text(), played);
        const GamesWindowSettings settings = w->GamesSettings();
        QCOMPARE(settings.addedFolders, QStringList{extra.path()});
        QCOMPARE(settings.sorts[0], (GamesSort{GamesModel::FileColumn, Qt::DescendingOrder}));

        // Choose: the current ROM only.
        const QString chosen = library.Path("STAR RACER");
        ExpectWindow<TGamesDialog> second([&](TGamesDialog& dialog) {
            QCOMPARE(dialog.size(), TextScaled(settings.size));
            QVERIFY(QTest::qWaitFor([&] { return !dialog.Scan().IsRunning(); }));
            QTest::keyClicks(dialog.FilterEdit(), "racer");
            QTest::mouseClick(Child<QPushButton>(&dialog, "ChooseButton"), Qt::LeftButton);
        });
        w.Child<QAction>("GamesMenu")->trigger();
        QVERIFY2(second.Done(), second.Failure());
        QCOMPARE(w.state.CurrentRom, chosen);
        QCOMPARE(w.scripted.AskedOf("Start").size(), 1);
        QCOMPARE(w.state.RecentRoms, QStringList{played});

        w.Restart();
        QCOMPARE(w.state.RecentRoms, QStringList{played});
        QCOMPARE(w.state.FavoriteList, QStringList{played});
        QCOMPARE(w->GamesSettings(), settings);
        QVERIFY(w.scripted.unscripted.isEmpty());
    }

    // The line at the foot of the main window names the current ROM by its
    // title and file name, or by the file name alone when it has no title,
    // with the whole path as its tooltip and description.
    void footLine_data()
    {
        QTest::addColumn<QString>("file"); // empty: no ROM chosen
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("line");
        QTest::newRow("a title") << "Chrono Legend (J).smc" << QByteArray("CHRONO LEGEND")
                                 << "Current ROM: CHRONO LEGEND \u2014 Chrono Legend (J).smc";
        QTest::newRow("a Japanese title")
            << "japan.smc" << QByteArray("\xB1\xB2 JAPAN") << "Current ROM: \uFF71\uFF72 JAPAN \u2014 japan.smc";
        QTest::newRow("no title") << "plain.smc" << QByteArray() << "Current ROM: plain.smc";
        QTest::newRow("gone") << "gone.smc" << QByteArray("-") << "Current ROM: gone.smc";
        QTest::newRow("none chosen") << QString() << QByteArray() << "No ROM chosen.";
    }
    void footLine()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, title);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString path = file.isEmpty() ? QString() : dir.filePath(file);
        if (title.isEmpty() && !file.isEmpty())
            WriteAll(path, QByteArray(100, 'x'));
        else if (!title.isEmpty() && title != "-")
            WriteRomImage(path, title);
        MainWindow w;
        TMainForm& form = w.Build();
        form.SetCurrentRom(path);
        const auto* foot = w.Child<ElidedLabel>("CurrentRomLabel");
        QCOMPARE(foot->FullText(), line);
        QCOMPARE(foot->toolTip(), path);
        QCOMPARE(foot->accessibleDescription(), path);
        QCOMPARE(form.windowTitle(), path + " - Lumarc[*]"); // the caption as it was
    }

    // Playing asks what Run asks: with unapplied changes on the pages,
    // whether to apply them first; Cancel starts nothing, the ROM being the
    // current one all the same, as after "Open ROM...".
    void playAsksAsRunDoes()
    {
        Library library;
        QTemporaryDir emulator;
        WriteAll(emulator.filePath("KAVRO.CFG"), {});
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", emulator.path());
        w.Start();
        w.form->General().GameDirEdit()->setText(library.roms); // not applied
        w.scripted.messageAnswers = {MsgResult::Cancel};
        ExpectWindow<TGamesDialog> games([&](TGamesDialog& dialog) {
            QVERIFY(QTest::qWaitFor([&] { return !dialog.Scan().IsRunning(); }));
            QTest::keyClicks(dialog.FilterEdit(), "dragons");
            QTest::keyClick(dialog.FilterEdit(), Qt::Key_Return);
        });
        Child<QAbstractButton>(w.form.get(), "GamesButton")->click();
        QVERIFY2(games.Done(), games.Failure());
        // Run asks once the ROM is read (its own switches belong to the line).
        QTRY_COMPARE(w.scripted.AskedOf("MessageBox").size(), 1);
        const QList<Asked> asked = w.scripted.AskedOf("MessageBox");
        QCOMPARE(asked[0].buttons, MsgButtons::YesNoCancel);
        QCOMPARE(w.scripted.AskedOf("Start").size(), 0);
        QCOMPARE(w.state.CurrentRom, library.Path("BREATH OF DRAGONS"));
        QCOMPARE(w.state.RecentRoms, QStringList{});
    }
};

QTEST_MAIN(GamesWindowTest)
#include "test_games_window.moc"
