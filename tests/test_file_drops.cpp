// Files and folders dragged from other programs and dropped on the main
// window, its directory edits and the favourites dialog's list. The drags
// are synthesized: enter, move and drop sent to the widget under the
// pointer, as the window system's drag would send them.
#include "core/LaunchCommand.h"
#include "forms/dialogs/FFavorites.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

constexpr Qt::DropActions kFileManagerActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// Drags the mime data over the widget and drops it there. Returns the
// action the drop was taken with, or IgnoreAction when the widget (and the
// window behind it) refused the drag or the drop.
Qt::DropAction Drop(QWidget* target, const QMimeData& data, Qt::DropActions actions = kFileManagerActions)
{
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (enter.isAccepted()) {
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        if (move.isAccepted()) {
            QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &drop);
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        }
    }
    QDragLeaveEvent leave; // the drag ends over nothing that took it
    QCoreApplication::sendEvent(target, &leave);
    return Qt::IgnoreAction;
}

// Drops URLs as a file manager offers them: the URL list, and the same as
// plain text for programs that take text only.
Qt::DropAction DropUrls(QWidget* target, const QList<QUrl>& urls, Qt::DropActions actions = kFileManagerActions)
{
    QMimeData data;
    data.setUrls(urls);
    QStringList lines;
    for (const QUrl& url : urls)
        lines << url.toString();
    data.setText(lines.join(u'\n'));
    return Drop(target, data, actions);
}

// Files and folders to drop, in a temporary directory.
struct DropFixture {
    QTemporaryDir dir;
    DropFixture()
    {
        for (const char* name : {"a.smc", "b.sfc"})
            WriteAll(dir.filePath(QLatin1String(name)), {});
        if (!QDir(dir.path()).mkdir(QStringLiteral("roms")))
            qFatal("cannot make the fixture folder");
    }
    // "a.smc" and "roms/" name entries of the fixture (the latter as a file
    // manager writes a folder), "missing.smc" one that does not exist;
    // anything with a scheme is taken as it stands.
    QUrl Url(const QString& entry) const
    {
        if (entry.contains(u':'))
            return QUrl(entry);
        return QUrl::fromLocalFile(dir.filePath(entry));
    }
    QList<QUrl> Urls(const QStringList& entries) const
    {
        QList<QUrl> urls;
        for (const QString& entry : entries)
            urls << Url(entry);
        return urls;
    }
    QString Path(const QString& entry) const
    {
        return entry.isEmpty() ? QString() : QDir::cleanPath(dir.filePath(entry));
    }
};

QHash<QString, QString> EditTexts(const QWidget& form)
{
    QHash<QString, QString> texts;
    for (const QLineEdit* edit : form.findChildren<QLineEdit*>())
        texts.insert(edit->objectName(), edit->text());
    return texts;
}

} // namespace

class TestFileDrops : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void romDroppedOnWindow_data();
    void romDroppedOnWindow();
    void folderDroppedOnDirectoryEdit_data();
    void folderDroppedOnDirectoryEdit();
    void textStaysWithTheEdit_data();
    void textStaysWithTheEdit();
    void droppedOnFavoritesList_data();
    void droppedOnFavoritesList();
    void favoritesDialogRunning();
};

void TestFileDrops::romDroppedOnWindow_data()
{
    QTest::addColumn<QString>("target"); // object name of the widget under the pointer; empty: the window
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<int>("actions");
    QTest::addColumn<QString>("rom"); // empty: the drop is refused

    const int all = int(kFileManagerActions);
    QTest::newRow("one file") << QString() << QStringList{"a.smc"} << all << "a.smc";
    QTest::newRow("several files: the first") << QString() << QStringList{"b.sfc", "a.smc"} << all << "b.sfc";
    QTest::newRow("folder and web address passed over")
        << QString() << QStringList{"roms/", "https://example.org/c.smc", "a.smc"} << all << "a.smc";
    QTest::newRow("a folder alone") << QString() << QStringList{"roms/"} << all << QString();
    QTest::newRow("a web address alone") << QString() << QStringList{"https://example.org/c.smc"} << all << QString();
    QTest::newRow("a file that is gone") << QString() << QStringList{"missing.smc"} << all << QString();
    QTest::newRow("a source that only moves") << QString() << QStringList{"a.smc"} << int(Qt::MoveAction) << QString();
    QTest::newRow("a source that only links") << QString() << QStringList{"a.smc"} << int(Qt::LinkAction) << "a.smc";
    // The edit boxes do not take a file as the text of its URL; the window does.
    QTest::newRow("on the command-line edit") << "KAVROCmdLineEdit" << QStringList{"a.smc"} << all << "a.smc";
    QTest::newRow("on the savefile edit") << "SaveDirEdit" << QStringList{"a.smc"} << all << "a.smc";
    QTest::newRow("on the KAVRO directory edit") << "KavroDirEdit" << QStringList{"a.smc"} << all << "a.smc";
    QTest::newRow("on a spinner's number") << "FrameSkipEdit" << QStringList{"b.sfc"} << all << "b.sfc";
    QTest::newRow("a folder on the command-line edit")
        << "KAVROCmdLineEdit" << QStringList{"roms/"} << all << QString();
}

void TestFileDrops::romDroppedOnWindow()
{
    QFETCH(QString, target);
    QFETCH(QStringList, dropped);
    QFETCH(int, actions);
    QFETCH(QString, rom);

    DropFixture files;
    MainWindow w;
    TMainForm& form = w.Build();
    form.show();
    auto* command = form.findChild<QLineEdit*>(QStringLiteral("KAVROCmdLineEdit"));
    command->setText(QStringLiteral("-u"));
    const QHash<QString, QString> texts = EditTexts(form);
    QWidget* under = target.isEmpty() ? &form : form.findChild<QWidget*>(target);
    QVERIFY(under);

    const Qt::DropAction taken = DropUrls(under, files.Urls(dropped), Qt::DropActions(actions));

    QCOMPARE(EditTexts(form), texts);
    if (rom.isEmpty()) {
        QCOMPARE(taken, Qt::IgnoreAction);
        QCOMPARE(w.state.CurrentRom, QString());
        QCOMPARE(form.windowTitle(), QStringLiteral("Lumarc[*]"));
        return;
    }
    QVERIFY(taken == Qt::CopyAction || taken == Qt::LinkAction); // never a move: the source keeps its file
    QVERIFY(Qt::DropActions(actions) & taken);
    const QString path = files.Path(rom);
    QCOMPARE(w.state.CurrentRom, path);
    QCOMPARE(form.windowTitle(), path + QStringLiteral(" - Lumarc[*]"));
    // Run starts the dropped ROM, as it starts one opened with the dialog.
    w.state.LauncherCmdLine = QStringLiteral("-u");
    // It starts once the ROM has been read: the ROM's own switches belong
    // to the command line.
    form.RunClick();
    QTRY_COMPARE(w.scripted.AskedOf(QStringLiteral("Start")).size(), 1);
    const QList<Asked> starts = w.scripted.AskedOf(QStringLiteral("Start"));
    QCOMPARE(starts.first().arguments, (QStringList{QStringLiteral("-u"), ShortPathOf(path)}));
    // The open dialog then starts at the dropped ROM.
    w.scripted.openAnswers = {std::nullopt};
    form.OpenClick();
    QCOMPARE(w.scripted.AskedOf(QStringLiteral("OpenDialog")).first().value, path);
}

void TestFileDrops::folderDroppedOnDirectoryEdit_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("folder"); // empty: the drop is refused

    QTest::newRow("KAVRO directory") << "KavroDirEdit" << QStringList{"roms/"} << "roms";
    QTest::newRow("written without the slash") << "KavroDirEdit" << QStringList{"roms"} << "roms";
    QTest::newRow("a file and a folder: the folder") << "KavroDirEdit" << QStringList{"a.smc", "roms/"} << "roms";
    QTest::newRow("a folder that is gone") << "KavroDirEdit" << QStringList{"gone/"} << QString();
    QTest::newRow("a web address") << "KavroDirEdit" << QStringList{"https://example.org/emu/"} << QString();
    QTest::newRow("savefile directory") << "SaveDirEdit" << QStringList{"roms/"} << "roms";
    QTest::newRow("game directory") << "GameDirEdit" << QStringList{"roms/"} << "roms";
}

void TestFileDrops::folderDroppedOnDirectoryEdit()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, dropped);
    QFETCH(QString, folder);

    DropFixture files;
    MainWindow w;
    TMainForm& form = w.Build();
    form.show();
    auto* target = form.findChild<QLineEdit*>(edit);
    QVERIFY(target);
    if (edit == QStringLiteral("KavroDirEdit")) {
        form.UseKavroDir(QStringLiteral("/old/place"));
        w.scripted.messageAnswers = {MsgResult::Yes}; // taken without KAVRO.EXE
    } else {
        target->setText(QStringLiteral("/old/place"));
    }

    const Qt::DropAction taken = DropUrls(target, files.Urls(dropped));

    QCOMPARE(w.state.CurrentRom, QString()); // a folder is no ROM, and the edit took the drop
    if (folder.isEmpty()) {
        QCOMPARE(taken, Qt::IgnoreAction);
        QCOMPARE(target->text(), QStringLiteral("/old/place"));
        return;
    }
    QCOMPARE(taken, Qt::CopyAction);
    QCOMPARE(target->text(), files.Path(folder));
    QCOMPARE(form.focusWidget(), target);
    target->undo(); // a drop by mistake is undone like typing
    QCOMPARE(target->text(), QStringLiteral("/old/place"));
}

void TestFileDrops::textStaysWithTheEdit_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("after"); // empty: the edit takes no text drops

    QTest::newRow("the command-line edit") << "KAVROCmdLineEdit"
                                           << "-cc";
    QTest::newRow("a directory edit") << "GameDirEdit"
                                      << "-cc";
    QTest::newRow("a spinner's number") << "FrameSkipEdit" << QString();
}

void TestFileDrops::textStaysWithTheEdit()
{
    // Text dragged from an editor is the edit's business as before: inserted
    // where edits take it, refused where they do not. It chooses no ROM.
    QFETCH(QString, edit);
    QFETCH(QString, after);

    MainWindow w;
    TMainForm& form = w.Build();
    form.show();
    auto* target = form.findChild<QLineEdit*>(edit);
    QVERIFY(target);
    const QString before = target->text();
    QMimeData text;
    text.setText(QStringLiteral("-cc"));

    const Qt::DropAction taken = Drop(target, text, Qt::CopyAction);

    QCOMPARE(taken, after.isEmpty() ? Qt::IgnoreAction : Qt::CopyAction);
    QCOMPARE(target->text(), after.isEmpty() ? before : after);
    QCOMPARE(w.state.CurrentRom, QString());
}

void TestFileDrops::droppedOnFavoritesList_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<bool>("taken");

    QTest::newRow("one file") << QStringList{"a.smc"} << QStringList{"a.smc"} << true;
    QTest::newRow("several, in the order dropped")
        << QStringList{"b.sfc", "a.smc"} << QStringList{"b.sfc", "a.smc"} << true;
    QTest::newRow("a path dropped twice: added once") << QStringList{"a.smc", "a.smc"} << QStringList{"a.smc"} << true;
    QTest::newRow("web addresses and lost files passed over")
        << QStringList{"roms/", "a.smc", "https://example.org/c.smc", "missing.smc", "b.sfc"}
        << QStringList{"a.smc", "b.sfc"} << true;
    // A folder is read for its ROMs (test_favorites_dialog); this one has none.
    QTest::newRow("an empty folder") << QStringList{"roms/"} << QStringList() << true;
    QTest::newRow("nothing to take") << QStringList{"ftp://example.org/c.smc"} << QStringList() << false;
}

void TestFileDrops::droppedOnFavoritesList()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, added);
    QFETCH(bool, taken);

    DropFixture files;
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.show();
    const QStringList before = {QStringLiteral("/roms/x.smc"), QStringLiteral("/roms/y.smc")};
    dialog.SetEntries(before);
    dialog.SelectIndex(1);
    dialog.FaveListBoxClick();
    const QString title = dialog.RomTitleLabel()->text();

    const Qt::DropAction action = DropUrls(dialog.FaveListBox()->viewport(), files.Urls(dropped));

    QCOMPARE(action, taken ? Qt::CopyAction : Qt::IgnoreAction);
    QStringList expected = before;
    for (const QString& entry : added)
        expected << files.Path(entry);
    QCOMPARE(dialog.Entries(), expected);
    // As with Add, the selection and the title shown stay.
    QCOMPARE(dialog.SelectedIndex(), 1);
    QCOMPARE(dialog.RomTitleLabel()->text(), title);
}

void TestFileDrops::favoritesDialogRunning()
{
    // While the favourites dialog runs, its list takes files and the main
    // window behind it takes none; OK takes the dropped entries into the
    // favourites.
    DropFixture files;
    MainWindow w;
    w.state.FavoriteList = {QStringLiteral("/roms/x.smc")};
    TMainForm& form = w.Build();
    form.BuildFavoriteMenus();
    form.show();

    Qt::DropAction onWindow = Qt::CopyAction;
    Qt::DropAction onList = Qt::IgnoreAction;
    ExpectWindow<TFavoritesDialog> favorites([&](TFavoritesDialog& dialog) {
        onWindow = DropUrls(&form, files.Urls({"a.smc"}));
        onList = DropUrls(dialog.FaveListBox()->viewport(), files.Urls({"b.sfc", "a.smc"}));
        dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    form.ConfigPopupMenuClick();
    QVERIFY2(favorites.Done(), favorites.Failure());
    QCOMPARE(onWindow, Qt::IgnoreAction);
    QCOMPARE(w.state.CurrentRom, QString());
    QCOMPARE(onList, Qt::CopyAction);
    QCOMPARE(w.state.FavoriteList,
             (QStringList{QStringLiteral("/roms/x.smc"), files.Path(QStringLiteral("b.sfc")),
                          files.Path(QStringLiteral("a.smc"))}));
    // The menus show the new entries.
    Q_EMIT form.FavoritesPopupMenu()->aboutToShow();
    QCOMPARE(form.FavoritesPopupMenu()->findChildren<QAction*>(QStringLiteral("FavePopup2")).size(), 1);
}

QTEST_MAIN(TestFileDrops)
#include "test_file_drops.moc"
