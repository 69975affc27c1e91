// The favourites dialog on its own: editing the working copy, the open dialog
// it asks, the ROM title of the selected entry, and how it ends.
#include "forms/dialogs/FFavorites.h"

#include "forms/RomOpenDialog.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/RomImages.h"
#include "support/ScriptedPlatform.h"
#include "widgets/ElidedLabel.h"

#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <tuple>

using namespace lumarc;
using namespace lumarc::test;

namespace {
// The search goes by object name through the dialog's children. A wrong name stops the whole test
// program at qFatal, so callers use the result without testing it for null.
QPushButton* Button(TFavoritesDialog& dialog, const char* name)
{
    auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
    if (!button)
        qFatal("no button %s", name);
    return button;
}

// The tests count on these files not existing: selecting such an entry puts its path in the title
// label, which removeEntry() compares with kThree[1].
const QStringList kThree = {QStringLiteral("/roms/a.smc"), QStringLiteral("/roms/b.smc"),
                            QStringLiteral("/roms/c.smc")};

// Selects an entry the way the user does: a mouse click on its row.
void ClickEntry(TFavoritesDialog& dialog, int row)
{
    // visualItemRect() answers in viewport coordinates, so the click has to go to the viewport and
    // not to the list itself. The row must exist and its middle must be in view.
    QListWidget* list = dialog.FaveListBox();
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// A ROM image fixture: `size` zero bytes with `title` written at offset 33216
// (as far as the file reaches).
QString WriteRom(const QTemporaryDir& dir, const QString& name, qint64 size, const QByteArray& title)
{
    QByteArray bytes(size, '\0');
    // Two bounds: the title's own length and the end of the file. With size 33221 and "HELLO
    // WORLD" only i = 0 to 4 are written, leaving "HELLO"; with size 100 nothing is written.
    for (qsizetype i = 0; i < title.size() && 33216 + i < size; ++i)
        bytes[33216 + i] = title[i];
    const QString path = dir.filePath(name);
    WriteAll(path, bytes);
    return path;
}
} // namespace

class TestFavoritesDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formLayout();
    void moveEntries_data();
    void moveEntries();
    void removeEntry_data();
    void removeEntry();
    void addEntry_data();
    void addEntry();
    void addCancelled();
    void missingMarked();
    void ownSwitchesMark();
    void droppedFolder();
    void doubleClickPlays_data();
    void doubleClickPlays();
    void romTitle_data();
    void romTitle();
    void longPaths();
    void endsWith_data();
    void endsWith();
};

void TestFavoritesDialog::formLayout()
{
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Favorites List"));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.FaveListBox()->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(Button(dialog, "OKBtn")->isDefault());
    // The list at the left, the buttons in a column to its right, the ROM's
    // title below the list (sizes: test_window_layouts).
    const QRect list = dialog.FaveListBox()->geometry();
    int above = list.top() - 1;
    for (const char* name : {"OKBtn", "CancelBtn", "AddBtn", "RemoveBtn", "UpBtn", "DownBtn"}) {
        const QRect button = Button(dialog, name)->geometry();
        QVERIFY2(button.left() > list.right() && button.top() > above, name);
        above = button.bottom();
    }
    QVERIFY(dialog.RomTitleLabel()->y() > list.bottom());

    // Tab order: the list, OK, Cancel, Add, Remove, Up, Down.
    const QList<QWidget*> order = {dialog.FaveListBox(),     Button(dialog, "OKBtn"),     Button(dialog, "CancelBtn"),
                                   Button(dialog, "AddBtn"), Button(dialog, "RemoveBtn"), Button(dialog, "UpBtn"),
                                   Button(dialog, "DownBtn")};
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    order.first()->setFocus();
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    QCOMPARE(dialog.RomTitleLabel()->text(), QString());
    QCOMPARE(dialog.SelectedIndex(), -1);
}

void TestFavoritesDialog::moveEntries_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selectedAfter");

    const QString a = kThree[0], b = kThree[1], c = kThree[2];
    // In these rows the moved entry changes places with its neighbour and the selection goes
    // along: with index 2 moved up, a b c becomes a c b and the selection is 1. At either end, or
    // with -1, both list and selection stay.
    QTest::newRow("up, third of three") << 2 << true << QStringList{a, c, b} << 1;
    QTest::newRow("up, second") << 1 << true << QStringList{b, a, c} << 0;
    QTest::newRow("up, first: nothing") << 0 << true << kThree << 0;
    QTest::newRow("up, no selection: nothing") << -1 << true << kThree << -1;
    QTest::newRow("down, first") << 0 << false << QStringList{b, a, c} << 1;
    QTest::newRow("down, last: nothing") << 2 << false << kThree << 2;
    QTest::newRow("down, no selection: nothing") << -1 << false << kThree << -1;
}

void TestFavoritesDialog::moveEntries()
{
    QFETCH(int, selected);
    QFETCH(bool, up);
    QFETCH(QStringList, expected);
    QFETCH(int, selectedAfter);

    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(kThree);
    // With -1 nothing is clicked, so those rows also need SetEntries() to leave the list without a
    // selection.
    if (selected >= 0)
        ClickEntry(dialog, selected);
    const QString title = dialog.RomTitleLabel()->text();

    QTest::mouseClick(up ? Button(dialog, "UpBtn") : Button(dialog, "DownBtn"), Qt::LeftButton);
    QCOMPARE(dialog.Entries(), expected);
    QCOMPARE(dialog.SelectedIndex(), selectedAfter);
    // A move does not read the title again: the label still names the entry.
    QCOMPARE(dialog.RomTitleLabel()->text(), title);
    // Moving is silent: no message box or file dialog was requested from the platform.
    QVERIFY(scripted.asked.isEmpty());
}

// Three ROM images with titles, in a folder of the test's own.
struct ThreeRoms {
    QTemporaryDir dir;
    QStringList paths = {dir.filePath("alpha.smc"), dir.filePath("bravo.smc"), dir.filePath("charlie.smc")};
    QStringList titles = {"ALPHA", "BRAVO", "CHARLIE"};
    ThreeRoms()
    {
        for (int i = 0; i < 3; ++i)
            WriteRomImage(paths[i], titles[i].toLatin1());
    }
};

// The title the label shows, without the blanks that pad a header's title.
QString ShownTitle(TFavoritesDialog& dialog) { return dialog.RomTitleLabel()->text().trimmed(); }

void TestFavoritesDialog::removeEntry_data()
{
    QTest::addColumn<bool>("byKey"); // Delete in the list, or the Remove button
    QTest::newRow("Remove") << false;
    QTest::newRow("Delete") << true;
}

// Remove takes the selected entry; the entry now in its place is selected,
// and the title follows it, down to an empty list and an empty title.
void TestFavoritesDialog::removeEntry()
{
    QFETCH(bool, byKey);
    ThreeRoms roms;
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(roms.paths);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    const auto remove = [&] {
        if (byKey)
            QTest::keyClick(dialog.FaveListBox(), Qt::Key_Delete);
        else
            QTest::mouseClick(Button(dialog, "RemoveBtn"), Qt::LeftButton);
    };

    remove(); // nothing selected: nothing goes
    QCOMPARE(dialog.Entries(), roms.paths);

    ClickEntry(dialog, 1);
    QCOMPARE(ShownTitle(dialog), roms.titles[1]);
    dialog.FaveListBox()->setFocus();
    const QList<std::tuple<QStringList, int, QString>> steps = {
        {{roms.paths[0], roms.paths[2]}, 1, roms.titles[2]}, // the next one
        {{roms.paths[0]}, 0, roms.titles[0]},                // the last went: the one before
        {{}, -1, QString()},                                 // none left: no title
    };
    for (const auto& [entries, selected, title] : steps) {
        remove();
        QCOMPARE(dialog.Entries(), entries);
        QCOMPARE(dialog.SelectedIndex(), selected);
        QCOMPARE(ShownTitle(dialog), title);
    }
    QVERIFY(scripted.asked.isEmpty());
}

void TestFavoritesDialog::addEntry_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("startsAt");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("said"); // the line below the list

    const QString a = kThree[0], b = kThree[1];
    QTest::newRow("no selection") << -1 << QStringList{"/roms/new game.sfc"} << QString()
                                  << QStringList{"/roms/new game.sfc"} << QString();
    QTest::newRow("several at once, in their order, from the selected entry")
        << 1 << QStringList{"/roms/z.smc", "/roms/new.smc"} << b << QStringList{"/roms/z.smc", "/roms/new.smc"}
        << QString();
    QTest::newRow("one already in the list") << 0 << QStringList{"/roms/new.smc", a} << a
                                             << QStringList{"/roms/new.smc"} << "\"a.smc\" is in the list already.";
    QTest::newRow("the same file, written otherwise")
        << -1 << QStringList{"/roms//./b.smc"} << QString() << QStringList{} << "\"b.smc\" is in the list already.";
    QTest::newRow("several already in the list")
        << -1 << QStringList{a, b, "/roms/new.smc"} << QString() << QStringList{"/roms/new.smc"}
        << "2 of the ROMs are in the list already.";
}

void TestFavoritesDialog::addEntry()
{
    QFETCH(int, selected);
    QFETCH(QStringList, chosen);
    QFETCH(QString, startsAt);
    QFETCH(QStringList, added);
    QFETCH(QString, said);

    ScriptedPlatform scripted;
    scripted.openFilesAnswers << chosen;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(kThree);
    if (selected >= 0)
        ClickEntry(dialog, selected);

    QTest::mouseClick(Button(dialog, "AddBtn"), Qt::LeftButton);
    const QList<lumarc::test::Asked> asked = scripted.AskedOf(QStringLiteral("OpenFiles"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].options, RomOpenDialogOptions());
    QCOMPARE(asked[0].value, startsAt);
    QCOMPARE(dialog.Entries(), kThree + added);
    QCOMPARE(dialog.SelectedIndex(), selected);
    QCOMPARE(static_cast<ElidedLabel*>(dialog.StatusLabel())->FullText(), said);
}

void TestFavoritesDialog::addCancelled()
{
    ScriptedPlatform scripted;
    scripted.openFilesAnswers << std::nullopt;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(kThree);
    QTest::mouseClick(Button(dialog, "AddBtn"), Qt::LeftButton);
    QCOMPARE(scripted.AskedOf(QStringLiteral("OpenFiles")).size(), 1);
    QCOMPARE(dialog.Entries(), kThree);
}

// Entries whose files are gone are marked once the files have been looked
// at; the list's entries stay the paths, and so does each one's tooltip.
void TestFavoritesDialog::missingMarked()
{
    ThreeRoms roms;
    const QString gone = roms.dir.filePath("gone.smc");
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    const QStringList entries = {roms.paths[0], gone, roms.paths[1]};
    dialog.SetEntries(entries);
    QTRY_VERIFY(dialog.IsMissing(1));
    QListWidget* list = dialog.FaveListBox();
    QCOMPARE(list->item(1)->text(), gone + " (missing)");
    QVERIFY(list->item(1)->data(Qt::ForegroundRole).isValid()); // in the subdued colour
    for (const int present : {0, 2}) {
        QVERIFY(!dialog.IsMissing(present));
        QCOMPARE(list->item(present)->text(), entries[present]);
        QVERIFY(!list->item(present)->data(Qt::ForegroundRole).isValid());
    }
    QCOMPARE(dialog.Entries(), entries);
    ClickEntry(dialog, 1);
    QCOMPARE(dialog.RomTitleLabel()->text(), QStringLiteral("(missing)"));

    // Moved down, it keeps its mark; one added later is looked at too.
    dialog.SelectIndex(1);
    QTest::mouseClick(Button(dialog, "DownBtn"), Qt::LeftButton);
    QVERIFY(dialog.IsMissing(2) && !dialog.IsMissing(1));
    scripted.openFilesAnswers << QStringList{roms.dir.filePath("also gone.smc"), roms.paths[2]};
    QTest::mouseClick(Button(dialog, "AddBtn"), Qt::LeftButton);
    QTRY_VERIFY(dialog.IsMissing(3));
    QVERIFY(!dialog.IsMissing(4));
}

// The hook for the games' own switches: the entries the query names carry
// the mark, the others room for it, so that the paths stay in line.
void TestFavoritesDialog::ownSwitchesMark()
{
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(kThree);
    dialog.SetOwnSwitchesQuery([](const QString& path) { return path == kThree[1]; });
    const QListWidget* list = dialog.FaveListBox();
    const QSize side = list->iconSize();
    QCOMPARE(side.height(), list->fontMetrics().height());
    const auto ink = [&](int row) {
        const QImage image = list->item(row)->icon().pixmap(side).toImage();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += qAlpha(image.pixel(x, y)) > 0;
        return drawn;
    };
    QVERIFY(ink(1) > 0);
    QCOMPARE(ink(0), 0);
    QCOMPARE(ink(2), 0);
    QVERIFY(!list->item(0)->icon().isNull()); // room for the mark
}

// A dropped folder adds its ROMs, those of its subfolders too, in the
// order of their paths, once it has been read; ROMs already in the list
// are not added again, and a folder without ROMs says so.
void TestFavoritesDialog::droppedFolder()
{
    ThreeRoms roms;
    QTemporaryDir dropped;
    const QStringList found = {dropped.filePath("A Game.SMC"), dropped.filePath("b/Another.sfc"),
                               dropped.filePath("b/c/Third.fig")};
    for (const QString& path : found)
        WriteRomImage(path, "DROPPED");
    WriteAll(dropped.filePath("readme.txt"), "not a ROM");
    QVERIFY(QDir().mkpath(dropped.filePath("empty")));
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries({roms.paths[0], found[1]});
    const auto status = [&dialog] { return static_cast<ElidedLabel*>(dialog.StatusLabel())->FullText(); };

    dialog.FaveListBoxDragDrop({dropped.path(), roms.paths[1]});
    QCOMPARE(dialog.Entries(), (QStringList{roms.paths[0], found[1], roms.paths[1]})); // the file at once
    QTRY_VERIFY(!dialog.FolderScan().IsRunning());
    QCOMPARE(dialog.Entries(), (QStringList{roms.paths[0], found[1], roms.paths[1], found[0], found[2]}));
    QCOMPARE(status(), QStringLiteral("\"Another.sfc\" is in the list already."));

    dialog.FaveListBoxDragDrop({dropped.filePath("empty")});
    QTRY_VERIFY(!dialog.FolderScan().IsRunning());
    QCOMPARE(dialog.Entries().size(), 5);
    QCOMPARE(status(), QStringLiteral("There are no ROMs in \"empty\"."));
}

// A double-click plays the entry's ROM: the dialog ends with OK and names
// it. One whose file is gone is offered to be located (then played from
// its new place) or removed; Cancel leaves it.
void TestFavoritesDialog::doubleClickPlays_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<int>("choice"); // the ChoiceBox's answer
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("played");
    QTest::addColumn<bool>("ended");

    QTest::newRow("present: played") << false << -1 << QStringList{"a", "b"} << "b" << true;
    QTest::newRow("missing, Locate") << true << 0 << QStringList{"a", "moved"} << "moved" << true;
    QTest::newRow("missing, Remove") << true << 1 << QStringList{"a"} << QString() << false;
    QTest::newRow("missing, Cancel") << true << -1 << QStringList{"a", "b"} << QString() << false;
}

void TestFavoritesDialog::doubleClickPlays()
{
    QFETCH(bool, missing);
    QFETCH(int, choice);
    QFETCH(QStringList, after);
    QFETCH(QString, played);
    QFETCH(bool, ended);

    QTemporaryDir dir;
    const auto path = [&dir](const QString& name) { return name.isEmpty() ? name : dir.filePath(name + ".smc"); };
    WriteRomImage(path("a"), "A");
    WriteRomImage(path("moved"), "MOVED");
    if (!missing)
        WriteRomImage(path("b"), "B");
    ScriptedPlatform scripted;
    scripted.choiceAnswers = {choice};
    scripted.openAnswers = {path("moved")};
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries({path("a"), path("b")});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (missing)
        QTRY_VERIFY(dialog.IsMissing(1));

    QListWidget* list = dialog.FaveListBox();
    const QPoint at = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at); // the press the double-click follows
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);

    QCOMPARE(scripted.AskedOf("ChoiceBox").size(), missing ? 1 : 0);
    QStringList expected;
    for (const QString& name : after)
        expected << path(name);
    QCOMPARE(dialog.Entries(), expected);
    QCOMPARE(dialog.PlayRequest(), path(played));
    QCOMPARE(dialog.isVisible(), !ended);
    if (ended)
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestFavoritesDialog::romTitle_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const qint64 full = 33216 + 21 + 100;
    QTest::newRow("ten letters and eleven blanks")
        << full << QByteArray("SUPER GAME           ") << QStringLiteral("SUPER GAME           ");
    QTest::newRow("a zero byte ends the title") << full << QByteArray("ABC\0DEFGHIJ", 11) << QStringLiteral("ABC");
    QTest::newRow("bytes are not translated")
        << full << QByteArray("CAF\xE9 \x01X") << QStringLiteral("CAF\u00E9 \u0001X");
    QTest::newRow("half-width katakana") << full << QByteArray("\xB1\xB2\xB3\xB4 SUPER JAPAN")
                                         << QStringLiteral("\uFF71\uFF72\uFF73\uFF74 SUPER JAPAN");
    QTest::newRow("the platform's 8-bit text") << full
                                               << QByteArray("\x93"
                                                             "DEMO\x94\x99 \x80"
                                                             "5\x85\x81")
                                               << QStringLiteral("\u201CDEMO\u201D\u2122 \u20AC5\u2026?");
    QTest::newRow("a file that ends inside the title")
        << qint64(33216 + 5) << QByteArray("HELLO WORLD") << QStringLiteral("HELLO");
    QTest::newRow("a 100-byte file") << qint64(100) << QByteArray("IGNORED") << QString();
    QTest::newRow("a file of exactly 33216 bytes") << qint64(33216) << QByteArray() << QString();
}

void TestFavoritesDialog::romTitle()
{
    QFETCH(qint64, size);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString rom = WriteRom(dir, QStringLiteral("game.smc"), size, bytes);
    const QString missing = dir.filePath(QStringLiteral("gone away.smc"));

    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries({missing, rom});
    ClickEntry(dialog, 1);
    QCOMPARE(dialog.RomTitleLabel()->text(), expected);
    QCOMPARE(dialog.RomTitleLabel()->textFormat(), Qt::PlainText);
    // A screen reader reads the title as shown.
    QCOMPARE(dialog.RomTitleLabel()->accessibleDescription(), expected);

    // A file that is gone shows so once it is known; selecting by keyboard
    // reads it too.
    QTRY_VERIFY(dialog.IsMissing(0));
    dialog.FaveListBox()->setFocus();
    QTest::keyClick(dialog.FaveListBox(), Qt::Key_Up);
    QCOMPARE(dialog.SelectedIndex(), 0);
    QCOMPARE(dialog.RomTitleLabel()->text(), QStringLiteral("(missing)"));
}

// A path wider than the list is scrolled to, not cut off, wherever it stands
// in the list; each entry's tooltip is its whole path.
void TestFavoritesDialog::longPaths()
{
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    const QString longPath = QStringLiteral("/home/player/roms/") + QString(30, u'x') + QStringLiteral("/end.smc");
    QStringList entries = kThree;
    entries.insert(1, longPath);
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(entries);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QListWidget* list = dialog.FaveListBox();
    const int longWidth = list->fontMetrics().horizontalAdvance(longPath);
    QVERIFY(longWidth > list->viewport()->width());
    QTRY_VERIFY(list->horizontalScrollBar()->isVisible());
    QVERIFY(list->visualItemRect(list->item(1)).width() >= longWidth);
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    QVERIFY(list->visualItemRect(list->item(1)).left() + longWidth <= list->viewport()->width());

    const auto tooltipAt = [&](int row) {
        QToolTip::hideText();
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tooltipAt(1), longPath);
    QCOMPARE(tooltipAt(2), kThree[1]);

    // Without the long path nothing is wider than the list; one added by Add
    // is scrolled to again.
    dialog.SelectIndex(1);
    QTest::mouseClick(Button(dialog, "RemoveBtn"), Qt::LeftButton);
    QTRY_VERIFY(!list->horizontalScrollBar()->isVisible());
    scripted.openFilesAnswers << QStringList{longPath};
    QTest::mouseClick(Button(dialog, "AddBtn"), Qt::LeftButton);
    QCOMPARE(dialog.Entries().last(), longPath);
    QTRY_VERIFY(list->horizontalScrollBar()->isVisible());
}

void TestFavoritesDialog::endsWith_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    // The int() casts match the type exec() returns, so that QCOMPARE can compare the two.
    QTest::newRow("OK") << QStringLiteral("ok") << int(QDialog::Accepted);
    QTest::newRow("Enter presses the default button") << QStringLiteral("enter") << int(QDialog::Accepted);
    QTest::newRow("Cancel") << QStringLiteral("cancel") << int(QDialog::Rejected);
    QTest::newRow("Escape") << QStringLiteral("escape") << int(QDialog::Rejected);
    QTest::newRow("the close box") << QStringLiteral("close") << int(QDialog::Rejected);
}

void TestFavoritesDialog::endsWith()
{
    QFETCH(QString, how);
    QFETCH(int, result);

    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(kThree);
    // Set up before exec(), which blocks until the dialog ends: the handler has to run inside
    // exec()'s own event loop and end the dialog from there.
    ExpectWindow<TFavoritesDialog> expected([&](TFavoritesDialog& active) {
        QCOMPARE(&active, &dialog);
        // Enter is sent to the list, not to OK, so it has to pass from the list to the dialog,
        // which presses its default button. The "close" row takes the last branch.
        if (how == QLatin1String("ok"))
            QTest::mouseClick(Button(dialog, "OKBtn"), Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(Button(dialog, "CancelBtn"), Qt::LeftButton);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(dialog.FaveListBox(), Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    QCOMPARE(dialog.exec(), result);
    // The result alone is not enough: this also checks that the handler ran and reports why if it
    // did not.
    QVERIFY2(expected.Done(), expected.Failure());
    // Ending the dialog leaves the working copy for the caller to read.
    QCOMPARE(dialog.Entries(), kThree);
}

QTEST_MAIN(TestFavoritesDialog)
#include "test_favorites_dialog.moc"
