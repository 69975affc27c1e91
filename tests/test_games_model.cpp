// The Games window's table: what each column shows, the three views, the
// filter as one types, sorting by each column, rows that arrive while the
// table is sorted, missing ROMs, Locate and Remove Missing, the favourite
// mark; and the recent list with its stored form. Every model is watched by
// Qt's QAbstractItemModelTester, which fails the test on any signal or index
// that a view would trip over.
#include "core/GamesModel.h"
#include "core/RecentRoms.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace lumarc;

namespace {

// Builds a ROM that has been looked at and found. The title is padded with blanks to 21
// characters, so an empty title becomes 21 blanks and the tests see whether the model cuts them. A
// destination of -1 stands for a ROM without a region. With inLibrary false the entry brings facts
// for a path without adding a row to the All view.
RomEntry Entry(const QString& folder, const QString& name, const QString& title, qint64 size = 0x80000,
               RomMapMode map = RomMapMode::LoRom, int destination = 0x01, bool inLibrary = true)
{
    RomEntry entry;
    entry.folder = folder;
    entry.name = name;
    entry.title = title.leftJustified(21);
    entry.size = size;
    entry.map = map;
    entry.destination = qint16(destination);
    entry.presence = RomPresence::Present;
    entry.inLibrary = inLibrary;
    return entry;
}

// Builds a ROM that was looked for and not found. Only its path is filled in here, so any title a
// missing row still shows has to come from what the model knew before.
RomEntry Gone(const QString& path)
{
    RomEntry entry = RomEntry::ForPath(path);
    entry.presence = RomPresence::Missing;
    return entry;
}

// A library of six, with titles, names, folders, sizes, layouts and regions
// that sort differently by each column.
const QList<RomEntry>& Library()
{
    // Built on the first call and then shared by the tests, hence const: a test that wants a
    // changed entry copies it first. The order here is the All view's own order, and several tests
    // pick entries by their position, so adding or moving one changes their expected lists.
    static const QList<RomEntry> library{
        Entry("/roms/snes", "smw.smc", "SUPER MARIO WORLD", 0x80200, RomMapMode::LoRom, 0x01),
        Entry("/roms/snes", "zelda (usa).sfc", "THE LEGEND OF ZELDA", 0x100000, RomMapMode::LoRom, 0x01),
        Entry("/roms/jp", "mk.sfc", "SUPER MARIOKART", 0x80000, RomMapMode::LoRom, 0x00),
        Entry("/roms/jp", "tales.sfc", "\uFF83\uFF72\uFF99\uFF7D\uFF9E", 0x600000, RomMapMode::ExHiRom, 0x00),
        Entry("/roms/eu", "Caf\u00E9.smc", "CAF\u00C9 RACER", 0x200000, RomMapMode::HiRom, 0x02),
        Entry("/roms/eu", "nohead.smc", "", 0x8000, RomMapMode::Unknown, -1),
    };
    return library;
}

// Reads the file names as a view would, row by row through index() and data(), so the result
// reflects the current view, filter and sorting together.
QStringList Names(const GamesModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, GamesModel::FileColumn).data().toString();
    return names;
}

QString Text(const GamesModel& model, int row, int column) { return model.index(row, column).data().toString(); }

// A model that has been through one complete scan of the library. The tester is declared after the
// model because it is built from the model's pointer; it is also destroyed first. It is attached
// before the constructor body runs, so the signals of the first load are checked too.
struct Fixture {
    std::unique_ptr<GamesModel> model = std::make_unique<GamesModel>();
    QAbstractItemModelTester tester{model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest};

    Fixture()
    {
        model->BeginLibrary();
        model->AddEntries(Library());
        model->EndLibrary(true);
    }
};

} // namespace

class TestGamesModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fixes the locale, so that the expected size text, such as "512.5 kB" with its decimal point,
    // does not depend on the machine the test runs on.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void columnsOfARow()
    {
        Fixture f;
        GamesModel& model = *f.model;
        QCOMPARE(model.columnCount(), int(GamesModel::ColumnCount));
        QStringList headers;
        for (int column = 0; column < model.columnCount(); ++column)
            headers << model.headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"\u2605", "Title", "File", "Folder", "Size", "Map", "Region"}));
        QCOMPARE(model.headerData(GamesModel::FavoriteColumn, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Favorite"));

        QCOMPARE(model.rowCount(), Library().size());
        // Nothing is sorted yet, so the row of a path is its position in the library: 0 for the
        // first entry.
        const int row = model.RowOfPath("/roms/snes/smw.smc");
        QCOMPARE(row, 0);
        QCOMPARE(Text(model, row, GamesModel::FavoriteColumn), QString());
        QCOMPARE(Text(model, row, GamesModel::TitleColumn), QStringLiteral("SUPER MARIO WORLD")); // blanks cut
        QCOMPARE(Text(model, row, GamesModel::FileColumn), QStringLiteral("smw.smc"));
        QCOMPARE(Text(model, row, GamesModel::FolderColumn), QStringLiteral("/roms/snes"));
        // The size is 0x80200 = 524800 bytes, and 524800 / 1024 = 512.5.
        QCOMPARE(Text(model, row, GamesModel::SizeColumn), QStringLiteral("512.5 kB"));
        QCOMPARE(Text(model, row, GamesModel::MapColumn), QStringLiteral("LoROM"));
        QCOMPARE(Text(model, row, GamesModel::RegionColumn), QStringLiteral("North America (NTSC)"));
        QCOMPARE(model.index(row, GamesModel::TitleColumn).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("/roms/snes/smw.smc"));
        QCOMPARE(model.index(row, GamesModel::TitleColumn).data(GamesModel::PathRole).toString(),
                 QStringLiteral("/roms/snes/smw.smc"));
        QVERIFY(!model.index(row, GamesModel::TitleColumn).data(GamesModel::MissingRole).toBool());
        const int tales = model.RowOfPath("/roms/jp/tales.sfc");
        QCOMPARE(Text(model, tales, GamesModel::MapColumn), QStringLiteral("ExHiROM"));
        QCOMPARE(Text(model, tales, GamesModel::RegionColumn), QStringLiteral("Japan (NTSC)"));
        // An unknown map mode and a destination of -1 give empty cells rather than a text such as
        // "unknown".
        const int nohead = model.RowOfPath("/roms/eu/nohead.smc");
        QCOMPARE(Text(model, nohead, GamesModel::MapColumn), QString());
        QCOMPARE(Text(model, nohead, GamesModel::RegionColumn), QString());
    }

    // All is the library as found; Favorites the list in its order,
    // repeats included; Recent newest first. A path nothing has looked at
    // shows its file and folder until its facts come.
    void views()
    {
        Fixture f;
        GamesModel& model = *f.model;
        QCOMPARE(Names(model),
                 (QStringList{"smw.smc", "zelda (usa).sfc", "mk.sfc", "tales.sfc", "Caf\u00E9.smc", "nohead.smc"}));

        // One path is listed twice and one is not in the library. The All view must keep its
        // number of rows, since being a favourite does not put a ROM into the library.
        model.SetFavorites({"/roms/jp/mk.sfc", "/other/new.sfc", "/roms/snes/smw.smc", "/roms/jp/mk.sfc"});
        model.SetRecent({"/roms/eu/nohead.smc", "/roms/jp/mk.sfc"});
        QCOMPARE(model.rowCount(), Library().size());
        QCOMPARE(Text(model, model.RowOfPath("/roms/jp/mk.sfc"), GamesModel::FavoriteColumn), QStringLiteral("\u2605"));
        QCOMPARE(Text(model, model.RowOfPath("/roms/eu/nohead.smc"), GamesModel::FavoriteColumn), QString());

        model.SetView(GamesModel::View::Favorites);
        QCOMPARE(Names(model), (QStringList{"mk.sfc", "new.sfc", "smw.smc", "mk.sfc"}));
        QCOMPARE(Text(model, 1, GamesModel::FolderColumn), QStringLiteral("/other"));
        QCOMPARE(Text(model, 1, GamesModel::TitleColumn), QString());
        QCOMPARE(Text(model, 1, GamesModel::SizeColumn), QString());
        // A path without facts counts as not yet looked at, which is different from missing; only
        // an entry with RomPresence::Missing makes it so.
        QVERIFY(!model.IsMissing(1));
        // Passed with inLibrary false: the facts fill in the row already in Favorites, and the
        // checks at the end of this test make sure that no row appears in All.
        model.AddEntries({Entry("/other", "new.sfc", "NEW ONE", 0x80000, RomMapMode::HiRom, 0x02, false)});
        QCOMPARE(Text(model, 1, GamesModel::TitleColumn), QStringLiteral("NEW ONE"));
        QCOMPARE(Text(model, 1, GamesModel::RegionColumn), QStringLiteral("Europe (PAL)"));

        model.SetView(GamesModel::View::Recent);
        QCOMPARE(Names(model), (QStringList{"nohead.smc", "mk.sfc"}));

        // A ROM asked for by path is not in the library.
        model.SetView(GamesModel::View::All);
        QCOMPARE(model.rowCount(), Library().size());
        QCOMPARE(model.RowOfPath("/other/new.sfc"), -1);
    }

    void filter_data()
    {
        // The typed text is split at blanks and each word must occur, in any case, in the title or
        // the file name. "super world" therefore finds SUPER MARIO WORLD but not SUPER MARIOKART,
        // which has only the first word.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("nothing typed") << "" << QStringList{"smw.smc",   "zelda (usa).sfc", "mk.sfc",
                                                            "tales.sfc", "Caf\u00E9.smc",   "nohead.smc"};
        // Text of blanks alone holds no words, so it filters nothing out. The expected names are
        // read from an unfiltered temporary Fixture, which lives until the end of this statement.
        QTest::newRow("blanks only") << "  \t " << Names(*Fixture().model);
        QTest::newRow("a title word") << "mario" << QStringList{"smw.smc", "mk.sfc"};
        QTest::newRow("any case") << "MaRiO" << QStringList{"smw.smc", "mk.sfc"};
        QTest::newRow("part of a word") << "kart" << QStringList{"mk.sfc"};
        QTest::newRow("every word") << "super world" << QStringList{"smw.smc"};
        QTest::newRow("words in any order") << "world super" << QStringList{"smw.smc"};
        // "usa" occurs only in the file name, so the row is found only if the words are not all
        // looked for in the title.
        QTest::newRow("a word of the title and one of the file name") << "zelda usa" << QStringList{"zelda (usa).sfc"};
        QTest::newRow("file name") << ".SFC" << QStringList{"zelda (usa).sfc", "mk.sfc", "tales.sfc"};
        QTest::newRow("letters beyond ASCII, any case") << "caf\u00E9" << QStringList{"Caf\u00E9.smc"};
        QTest::newRow("half-width katakana") << "\uFF83\uFF72" << QStringList{"tales.sfc"};
        QTest::newRow("blanks around") << "  zelda  " << QStringList{"zelda (usa).sfc"};
        QTest::newRow("one word matches nothing") << "mario sonic" << QStringList{};
        QTest::newRow("a ROM without a title, by its file name") << "nohead" << QStringList{"nohead.smc"};
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        Fixture f;
        f.model->SetFilterText(text);
        QCOMPARE(Names(*f.model), names);
    }

    // Typed letter by letter, then taken back: each text shows the rows it
    // holds, also when it narrows what the one before showed, and again when
    // it widens it.
    void filterAsOneTypes()
    {
        Fixture f;
        GamesModel& model = *f.model;
        const QString cafe = QStringLiteral("Caf\u00E9.smc");
        // "s" keeps all six because each file name ends in .smc or .sfc. The step from "su" to "l"
        // is neither narrower nor wider: it must bring back zelda and tales, which "su" had
        // hidden, so searching only the rows on show would fail here. The last list is read now,
        // before any filter is set, and is therefore the full one.
        const QList<QPair<QString, QStringList>> steps{
            {"s", {"smw.smc", "zelda (usa).sfc", "mk.sfc", "tales.sfc", cafe, "nohead.smc"}},
            {"su", {"smw.smc", "mk.sfc"}},
            {"sup", {"smw.smc", "mk.sfc"}},
            {"sup w", {"smw.smc"}},
            {"sup wo", {"smw.smc"}},
            {"su", {"smw.smc", "mk.sfc"}},
            {"l", {"smw.smc", "zelda (usa).sfc", "tales.sfc"}},
            {"", Names(model)},
        };
        for (const auto& [text, names] : steps) {
            model.SetFilterText(text);
            // The message names the text and the rows shown, since a plain failure in this loop
            // would not tell which step went wrong.
            QVERIFY2(Names(model) == names, qPrintable(text + ": " + Names(model).join(u',')));
        }
    }

    void sortByEachColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<QStringList>("names");
        const QString cafe = QStringLiteral("Caf\u00E9.smc");
        // An empty title sorts first. SUPER MARIO WORLD comes before SUPER MARIOKART because the
        // blank after MARIO sorts before the K. No two titles are equal, so the descending case is
        // the exact reverse.
        QTest::newRow("title") << int(GamesModel::TitleColumn) << Qt::AscendingOrder
                               << QStringList{"nohead.smc", cafe, "smw.smc", "mk.sfc", "zelda (usa).sfc", "tales.sfc"};
        QTest::newRow("title, descending")
            << int(GamesModel::TitleColumn) << Qt::DescendingOrder
            << QStringList{"tales.sfc", "zelda (usa).sfc", "mk.sfc", "smw.smc", cafe, "nohead.smc"};
        QTest::newRow("file, ignoring case")
            << int(GamesModel::FileColumn) << Qt::AscendingOrder
            << QStringList{cafe, "mk.sfc", "nohead.smc", "smw.smc", "tales.sfc", "zelda (usa).sfc"};
        QTest::newRow("folder, then file")
            << int(GamesModel::FolderColumn) << Qt::AscendingOrder
            << QStringList{cafe, "nohead.smc", "mk.sfc", "tales.sfc", "smw.smc", "zelda (usa).sfc"};
        QTest::newRow("size") << int(GamesModel::SizeColumn) << Qt::AscendingOrder
                              << QStringList{"nohead.smc", "mk.sfc", "smw.smc", "zelda (usa).sfc", cafe, "tales.sfc"};
        // Not the alphabetical order of the texts shown, which would put ExHiROM before LoROM: the
        // unknown mode comes first, then LoROM, HiROM and ExHiROM. The three LoROM files are then
        // ordered by name.
        QTest::newRow("map mode, then file")
            << int(GamesModel::MapColumn) << Qt::AscendingOrder
            << QStringList{"nohead.smc", "mk.sfc", "smw.smc", "zelda (usa).sfc", cafe, "tales.sfc"};
        // Here the order is that of the texts shown and not of the destination codes: empty,
        // Europe (2), Japan (0), North America (1).
        QTest::newRow("region, then file")
            << int(GamesModel::RegionColumn) << Qt::AscendingOrder
            << QStringList{"nohead.smc", cafe, "mk.sfc", "tales.sfc", "smw.smc", "zelda (usa).sfc"};
        // Ascending order puts the marked rows on top. The two favourites are ordered by file
        // name, tales before zelda, although the favourites list set in the test has them the
        // other way round.
        QTest::newRow("favourites first, then file")
            << int(GamesModel::FavoriteColumn) << Qt::AscendingOrder
            << QStringList{"tales.sfc", "zelda (usa).sfc", cafe, "mk.sfc", "nohead.smc", "smw.smc"};
        // Column -1 takes the sorting away again, so the rows must return to the order in which
        // the library was given.
        QTest::newRow("the view's own order")
            << -1 << Qt::AscendingOrder
            << QStringList{"smw.smc", "zelda (usa).sfc", "mk.sfc", "tales.sfc", cafe, "nohead.smc"};
    }

    void sortByEachColumn()
    {
        QFETCH(int, column);
        QFETCH(Qt::SortOrder, order);
        QFETCH(QStringList, names);
        Fixture f;
        f.model->SetFavorites({"/roms/snes/zelda (usa).sfc", "/roms/jp/tales.sfc"});
        // This leaves the rows in an order that must not show through in the next sort. By
        // descending size the LoROM files stand as zelda, smw, mk; sorting by map mode must still
        // give mk, smw, zelda, so equal keys have to be settled by file name and not by the
        // previous position.
        f.model->sort(GamesModel::SizeColumn, Qt::DescendingOrder); // another order before
        f.model->sort(column, order);
        QCOMPARE(Names(*f.model), names);
        QCOMPARE(f.model->SortColumn(), column);
    }

    // Sorting and the rows of each new batch keep a view's selection on its ROM.
    void sortedWhileRowsArrive()
    {
        GamesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Sorting and filter are set while the model is still empty, so the rows of the very first
        // batch already have to be filtered and put in their sorted places.
        model.sort(GamesModel::TitleColumn, Qt::AscendingOrder);
        model.SetFilterText("super");
        model.BeginLibrary();
        model.AddEntries(Library().mid(0, 3));
        QCOMPARE(Names(model), (QStringList{"smw.smc", "mk.sfc"}));
        // A view keeps its selection in persistent indexes, so this one stands in for a selected
        // row. It follows its ROM only if the model announces insertions and reorderings properly.
        const QPersistentModelIndex selected = model.index(1, GamesModel::FileColumn); // mk.sfc

        // The scan is still running, so this is a second batch. STREET FIGHTER II does not pass
        // the filter; SUPER AAA goes in at the top and moves mk.sfc from row 1 to row 2.
        model.AddEntries({Entry("/roms/a", "sf2.smc", "STREET FIGHTER II"), Entry("/roms/a", "sm.smc", "SUPER METROID"),
                          Entry("/roms/a", "aaa.smc", "SUPER AAA")});
        QCOMPARE(Names(model), (QStringList{"aaa.smc", "smw.smc", "mk.sfc", "sm.smc"}));
        QCOMPARE(selected.data().toString(), QStringLiteral("mk.sfc"));

        model.sort(GamesModel::FileColumn, Qt::DescendingOrder);
        QCOMPARE(Names(model), (QStringList{"smw.smc", "sm.smc", "mk.sfc", "aaa.smc"}));
        QCOMPARE(selected.data().toString(), QStringLiteral("mk.sfc"));
        // Counts the ROMs the filter hides as well: three from each batch, though only four rows
        // are on show.
        QCOMPARE(model.LibrarySize(), 6);
    }

    // A new run of the scan gives the facts again (a changed one shows), and
    // at its end the ROMs it did not find again leave; a stopped run takes
    // none away.
    void libraryRuns()
    {
        Fixture f;
        GamesModel& model = *f.model;
        model.BeginLibrary();
        // A copy, because the shared library must stay as it is for the other tests.
        RomEntry changed = Library().at(0);
        changed.title = QStringLiteral("SUPER MARIO WORLD 2");
        model.AddEntries({changed, Library().at(1)});
        QCOMPARE(Text(model, 0, GamesModel::TitleColumn), QStringLiteral("SUPER MARIO WORLD 2"));
        // False means the run was stopped: it gave only two of the six ROMs, yet the four others
        // must stay.
        model.EndLibrary(false);
        QCOMPARE(model.rowCount(), Library().size());
        model.BeginLibrary();
        model.AddEntries({Library().at(1), Library().at(3)});
        // A completed run keeps just the ROMs given since its own BeginLibrary. The first entry
        // goes although the stopped run had found it, so finds do not carry over from one run to
        // the next.
        model.EndLibrary(true);
        QCOMPARE(Names(model), (QStringList{"zelda (usa).sfc", "tales.sfc"}));
    }

    // A missing ROM shows so, in Favorites and Recent; Remove Missing drops
    // it there, every entry of it, and leaves the ROMs not yet looked at.
    void missingRoms_data()
    {
        QTest::addColumn<GamesModel::View>("view");
        QTest::newRow("favorites") << GamesModel::View::Favorites;
        QTest::newRow("recent") << GamesModel::View::Recent;
    }

    void missingRoms()
    {
        QFETCH(GamesModel::View, view);
        Fixture f;
        GamesModel& model = *f.model;
        const QStringList list{"/gone/old.smc", "/roms/jp/mk.sfc", "/later/unknown.smc", "/gone/other.sfc"};
        const bool favorites = view == GamesModel::View::Favorites;
        // Favourites may repeat a path, so the missing ROM is added a second time and three
        // entries have to go instead of two. The recent list holds a path only once.
        if (favorites)
            model.SetFavorites(list + QStringList{"/gone/old.smc"});
        else
            model.SetRecent(list);
        model.SetView(view);
        model.AddEntries({Gone("/gone/old.smc"), Gone("/gone/other.sfc")});

        const int old = model.RowOfPath("/gone/old.smc");
        QVERIFY(model.IsMissing(old));
        // No title was ever known for this path, so the mark stands alone; missingRomKeepsItsTitle
        // covers the other case.
        QCOMPARE(Text(model, old, GamesModel::TitleColumn), QStringLiteral("(missing)"));
        QVERIFY(model.index(old, GamesModel::FileColumn).data(GamesModel::MissingRole).toBool());
        QVERIFY(!model.IsMissing(model.RowOfPath("/later/unknown.smc")));

        // The choice between the two signals compiles only while both have the same parameter
        // types; changing one signature means changing the other or splitting this line.
        QSignalSpy edited(&model, favorites ? &GamesModel::FavoritesEdited : &GamesModel::RecentEdited);
        QCOMPARE(model.RemoveMissing(), favorites ? 3 : 2);
        const QStringList kept{"/roms/jp/mk.sfc", "/later/unknown.smc"};
        // One signal for the whole removal, carrying the list that is left, however many entries
        // went.
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().first().toStringList(), kept);
        QCOMPARE(favorites ? model.Favorites() : model.Recent(), kept);
        QCOMPARE(Names(model), (QStringList{"mk.sfc", "unknown.smc"}));
        QCOMPARE(model.RemoveMissing(), 0);

        model.SetView(GamesModel::View::All);
        QCOMPARE(model.RemoveMissing(), 0);
    }

    void missingRomKeepsItsTitle()
    {
        Fixture f;
        GamesModel& model = *f.model;
        model.SetFavorites({"/roms/jp/mk.sfc"});
        // The new entry has no title of its own. The model must take over the absence but keep the
        // title from the library scan, and add the mark to it.
        model.AddEntries({Gone("/roms/jp/mk.sfc")});
        QCOMPARE(Text(model, model.RowOfPath("/roms/jp/mk.sfc"), GamesModel::TitleColumn),
                 QStringLiteral("SUPER MARIOKART (missing)"));
    }

    // Locate: the favourites (every entry of the ROM) and the recent list
    // name the new place, in their places; an older recent entry of the new
    // place goes.
    void locate()
    {
        Fixture f;
        GamesModel& model = *f.model;
        model.SetFavorites({"/old/a.smc", "/roms/jp/mk.sfc", "/old/a.smc"});
        // The new place is already in the list, behind the old one. Renaming the old entry alone
        // would leave the path there twice, at positions 1 and 2; the entry at position 1 stays
        // because it is the more recent.
        model.SetRecent({"/roms/jp/mk.sfc", "/old/a.smc", "/new/place/a.smc"});
        model.AddEntries({Gone("/old/a.smc")});
        model.SetView(GamesModel::View::Favorites);
        QSignalSpy favoritesEdited(&model, &GamesModel::FavoritesEdited);
        QSignalSpy recentEdited(&model, &GamesModel::RecentEdited);

        // Row 0 is counted in the view on show, here Favorites, but the change goes by path: it
        // reaches the second entry in row 2 and the recent list as well, with one signal for each
        // list.
        QVERIFY(model.Locate(0, "/new/place/a.smc"));
        QCOMPARE(model.Favorites(), (QStringList{"/new/place/a.smc", "/roms/jp/mk.sfc", "/new/place/a.smc"}));
        QCOMPARE(model.Recent(), (QStringList{"/roms/jp/mk.sfc", "/new/place/a.smc"}));
        QCOMPARE(favoritesEdited.size(), 1);
        QCOMPARE(recentEdited.size(), 1);
        QCOMPARE(Text(model, 0, GamesModel::FolderColumn), QStringLiteral("/new/place"));
        // The new path has not been looked at yet, so the row loses its missing mark at once and
        // shows its title only when the facts arrive.
        QVERIFY(!model.IsMissing(0));
        model.AddEntries({Entry("/new/place", "a.smc", "FOUND AGAIN", 0x80000, RomMapMode::LoRom, 1, false)});
        QCOMPARE(Text(model, 2, GamesModel::TitleColumn), QStringLiteral("FOUND AGAIN"));

        // Locating a ROM where it already is changes nothing: the call answers false and sends no
        // signal.
        QVERIFY(!model.Locate(0, "/new/place/a.smc")); // already there
        QCOMPARE(favoritesEdited.size(), 1);
    }

    void favoriteMark()
    {
        Fixture f;
        GamesModel& model = *f.model;
        model.SetFavorites({"/roms/jp/mk.sfc", "/roms/eu/nohead.smc", "/roms/jp/mk.sfc"});
        // Created after SetFavorites, so that only the edits below are counted.
        QSignalSpy edited(&model, &GamesModel::FavoritesEdited);

        const int smw = model.RowOfPath("/roms/snes/smw.smc");
        // The answer tells whether the list changed: marking the same ROM again gives false and no
        // second entry. A new favourite goes to the end of the list.
        QVERIFY(model.SetFavorite(smw, true));
        QVERIFY(!model.SetFavorite(smw, true));
        QVERIFY(model.IsFavorite(smw));
        QCOMPARE(model.index(smw, 0).data(GamesModel::FavoriteRole).toBool(), true);
        QCOMPARE(model.Favorites().last(), QStringLiteral("/roms/snes/smw.smc"));

        // Taking the mark away removes both entries of the path. It still counts as one edit,
        // which with the addition above makes two signals.
        QVERIFY(model.SetFavorite(model.RowOfPath("/roms/jp/mk.sfc"), false));
        QCOMPARE(model.Favorites(), (QStringList{"/roms/eu/nohead.smc", "/roms/snes/smw.smc"}));
        QCOMPARE(edited.size(), 2);
        QCOMPARE(Text(model, model.RowOfPath("/roms/jp/mk.sfc"), GamesModel::FavoriteColumn), QString());

        model.SetView(GamesModel::View::Favorites);
        // Here row 0 is nohead.smc, and the row itself must leave the view, since Favorites shows
        // nothing but the list.
        QVERIFY(model.SetFavorite(0, false));
        QCOMPARE(Names(model), QStringList{"smw.smc"});
    }

    void recentList()
    {
        // The constructor leaves out empty paths and keeps the first of any repeats, so the later
        // "/a" goes and the order otherwise stays.
        RecentRomList recent({"/a", "", "/b", "/a", "/c"});
        QCOMPARE(recent.Paths(), (QStringList{"/a", "/b", "/c"}));
        recent.Played("/c");
        QCOMPARE(recent.Paths(), (QStringList{"/c", "/a", "/b"}));
        // Exactly as many new paths as the list can hold: each goes to the front and pushes the
        // older ones back. "/n0", played first, ends up last, and everything from before has
        // dropped off the end.
        for (int i = 0; i < kRecentRomLimit; ++i)
            recent.Played(QStringLiteral("/n%1").arg(i));
        QCOMPARE(recent.Paths().size(), kRecentRomLimit);
        QCOMPARE(recent.Paths().first(), QStringLiteral("/n%1").arg(kRecentRomLimit - 1));
        QCOMPARE(recent.Paths().last(), QStringLiteral("/n0"));
        QVERIFY(!recent.Paths().contains("/c"));

        RecentRomList moved({"/x", "/y", "/z"});
        // The new path takes the place of the old one, and its other entry further down goes.
        // Replacing a path that is not in the list answers false.
        QVERIFY(moved.Replace("/y", "/z"));
        QCOMPARE(moved.Paths(), (QStringList{"/x", "/z"}));
        QVERIFY(!moved.Replace("/gone", "/w"));
        QCOMPARE(moved.RemoveIf([](const QString& path) { return path == "/x"; }), 1);
        QCOMPARE(moved.Paths(), QStringList{"/z"});
        QCOMPARE(RecentRomList(QStringList(kRecentRomLimit + 5, "/same")).Paths(), QStringList{"/same"});
    }

    // The stored form, read by the favourites' rules: numbers below Count,
    // in numeric order, canonical names only, empty values left out.
    void storedRecentList_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("entries");
        // The names are given as found in the section, so "Count" itself is among them; it is not
        // a number and must be passed over.
        QTest::newRow("in order") << QStringList{"Count", "0", "1", "2"} << 3 << QStringList{"v0", "v1", "v2"};
        QTest::newRow("stored out of order") << QStringList{"2", "0", "1"} << 3 << QStringList{"v0", "v1", "v2"};
        QTest::newRow("a gap") << QStringList{"0", "2"} << 3 << QStringList{"v0", "v2"};
        QTest::newRow("beyond the count") << QStringList{"0", "1", "5"} << 2 << QStringList{"v0", "v1"};
        // "01" and "+1" would also parse as 1, so accepting them could yield the same entry
        // several times. Only the plain spelling "1" counts.
        QTest::newRow("not canonical") << QStringList{"00", "01", "+1", "1 ", "x", "1"} << 3 << QStringList{"v1"};
        QTest::newRow("empty value left out") << QStringList{"0", "1", "2"} << 3 << QStringList{"v0", "v2"};
        // The count is the largest int. The reader has to go through the names that exist;
        // counting up to Count would mean some two billion lookups.
        QTest::newRow("huge count") << QStringList{"0", "1999999999"} << 2147483647 << QStringList{"v0", "v1999999999"};
        QTest::newRow("no count") << QStringList{"0"} << 0 << QStringList{};
    }

    void storedRecentList()
    {
        QFETCH(QStringList, names);
        QFETCH(int, count);
        QFETCH(QStringList, entries);
        // The row is recognised by its tag, so renaming it in the data function means changing
        // this text too; otherwise no value is empty and the test fails.
        const bool emptyOne = QByteArray(QTest::currentDataTag()) == "empty value left out";
        QCOMPARE(StoredNumberedList(names, count,
                                    [&](const QString& name) {
                                        return emptyOne && name == "1" ? QString() : QStringLiteral("v") + name;
                                    }),
                 entries);
    }

    void recentListValues()
    {
        const QStringList paths{"/roms/b.smc", "/roms/a.smc"};
        const auto values = NumberedListValues(paths);
        // The paths are deliberately not in alphabetical order, since their position is what the
        // numbers have to preserve. Count comes first and equals the number of paths.
        QCOMPARE(values, (QList<QPair<QString, QString>>{{"Count", "2"}, {"0", "/roms/b.smc"}, {"1", "/roms/a.smc"}}));
        QStringList names;
        QHash<QString, QString> stored;
        for (const auto& [name, value] : values) {
            names << name;
            stored.insert(name, value);
        }
        // Reading back what was written must give the same list, which ties the writer and the
        // reader to one form.
        QCOMPARE(
            StoredNumberedList(names, stored.value("Count").toInt(), [&](const QString& n) { return stored.value(n); }),
            paths);
        QCOMPARE(QLatin1String(kRecentSection), QLatin1String("Recent"));
    }
};

// No application object is created, so the tests here must manage without widgets and an event
// loop; signals reach the spies by direct calls.
QTEST_APPLESS_MAIN(TestGamesModel)
#include "test_games_model.moc"
