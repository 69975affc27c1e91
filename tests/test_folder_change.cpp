// The emulator folder changed by each way a player has (the first-start
// question, "...", typing and leaving the box, Enter in it, a drop), then
// Apply: the pages show the new folder's KAVRO.CFG, and Apply writes into it
// only its own lines. Unapplied changes are marked in the caption and asked
// about before they could be lost: closing the window, changing the folder,
// Run. The file dialogs open where the player was last.
#include "core/ConfigLines.h"
#include "forms/StringTable.h"
#include "forms/dialogs/FKavroDir.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumarc;
using namespace lumarc::test;

Q_DECLARE_METATYPE(lumarc::MsgResult)

namespace {

// Two emulator folders, each with KAVRO.EXE and a KAVRO.CFG of its own:
// other comments, other values of a line Lumarc does not manage, another
// Scanlines.
struct TwoFolders {
    QTemporaryDir dir;
    QString a = dir.filePath("emu-a");
    QString b = dir.filePath("emu b");
    QByteArray aBytes = "; folder A\r\nBrightness = 8\r\nScanlines = 1\r\nVideoMode = 4\r\n";
    QByteArray bBytes = "; folder B\nBrightness = 3\nScanlines = 0\nVideoMode = 2\nSnapshotFormat = PCX\n";
    TwoFolders()
    {
        WriteAll(a + "/KAVRO.EXE", "MZ");
        WriteAll(b + "/KAVRO.EXE", "MZ");
        WriteAll(a + "/KAVRO.CFG", aBytes);
        WriteAll(b + "/KAVRO.CFG", bBytes);
    }
};

QByteArray ValueIn(const QByteArray& file, const char* key)
{
    ConfigLineList lines;
    lines.SetText(file);
    return lines.GetValue(key, "<none>");
}

// The lines of the file that Lumarc does not manage, in order.
QList<QByteArray> UnmanagedLines(const QByteArray& file)
{
    QList<QByteArray> kept;
    for (const QByteArray& line : file.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("Scanlines") && !trimmed.startsWith("VideoMode") && !trimmed.isEmpty()
            && (trimmed.startsWith(';') || trimmed.startsWith("Brightness") || trimmed.startsWith("Snapshot")))
            kept << trimmed;
    }
    return kept;
}

// The window on the screen and active, so that focus and keys work as for a
// player.
bool Activate(MainWindow& w)
{
    if (!w.Show())
        return false;
    QApplication::setActiveWindow(w.form.get());
    return QTest::qWaitForWindowActive(w.form.get());
}

QLineEdit* TypeInto(MainWindow& w, const QString& name, const QString& text)
{
    auto* edit = w.Child<QLineEdit>(name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    return edit;
}

QStringList Texts(const QList<Asked>& asked)
{
    QStringList texts;
    for (const Asked& a : asked)
        texts << a.text;
    return texts;
}

} // namespace

class FolderChangeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // Each way of changing the folder, then Apply (by its button, or by a
    // second Enter in the folder box): folder A's file stays byte for byte
    // as it was; folder B's file keeps its own lines and values.
    void applyAfterAFolderChangeWritesOnlyThatFoldersLines_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("first-start question") << "first start";
        QTest::newRow("...") << "browse";
        QTest::newRow("typed, left with Tab") << "typed";
        QTest::newRow("typed, Enter, Enter") << "enter";
        QTest::newRow("dropped") << "drop";
    }
    void applyAfterAFolderChangeWritesOnlyThatFoldersLines()
    {
        QFETCH(QString, way);
        TwoFolders folders;
        MainWindow w;
        if (way == "first start") {
            ExpectWindow<TKavroDirDialog> location([&](TKavroDirDialog& dialog) {
                QTest::keyClicks(Child<QLineEdit>(&dialog, "KavroDirEdit"), folders.b);
                QTest::keyClick(&dialog, Qt::Key_Return);
            });
            w.Start();
            QVERIFY2(location.Done(), location.Failure());
            QVERIFY(Activate(w));
        } else {
            StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
            w.Start();
            QVERIFY(Activate(w));
            QVERIFY(w.Child<QCheckBox>("ScanlinesCheck")->isChecked()); // folder A's
        }
        auto* dirEdit = w.Child<QLineEdit>("KavroDirEdit");

        if (way == "browse") {
            ExpectWindow<TKavroDirDialog> location([&](TKavroDirDialog& dialog) {
                auto* edit = Child<QLineEdit>(&dialog, "KavroDirEdit");
                edit->selectAll();
                QTest::keyClicks(edit, folders.b);
                QTest::keyClick(&dialog, Qt::Key_Return);
            });
            w.Child<QPushButton>("BrowseButton1")->click();
            QVERIFY2(location.Done(), location.Failure());
        } else if (way == "typed") {
            TypeInto(w, "KavroDirEdit", folders.b);
            QTest::keyClick(dirEdit, Qt::Key_Tab);
            QVERIFY(!dirEdit->hasFocus());
        } else if (way == "enter") {
            TypeInto(w, "KavroDirEdit", folders.b);
            QTest::keyClick(dirEdit, Qt::Key_Return); // takes the folder, applies nothing
            QVERIFY(w.scripted.asked.isEmpty());
        } else if (way == "drop") {
            w->DirEditDragDrop(dirEdit, folders.b);
        }

        // The pages show folder B's file.
        QCOMPARE(dirEdit->text(), folders.b);
        QVERIFY(!w.Child<QCheckBox>("ScanlinesCheck")->isChecked());
        QVERIFY(!w->isWindowModified());
        QCOMPARE(ReadAll(folders.b + "/KAVRO.CFG"), folders.bBytes);

        w.scripted.messageAnswers = {MsgResult::Yes}; // "already exists. Overwrite?"
        if (way == "enter")
            QTest::keyClick(dirEdit, Qt::Key_Return);
        else
            w.Child<QPushButton>("ApplyButton")->click();

        QCOMPARE(Texts(w.scripted.AskedOf("MessageBox")),
                 QStringList{FmtLoadStr(StringId::OverwriteFile, folders.b + "/KAVRO.CFG")});
        QCOMPARE(ReadAll(folders.a + "/KAVRO.CFG"), folders.aBytes);
        const QByteArray written = ReadAll(folders.b + "/KAVRO.CFG");
        QCOMPARE(UnmanagedLines(written), UnmanagedLines(folders.bBytes));
        QCOMPARE(ValueIn(written, "Scanlines"), QByteArray("0"));
        QCOMPARE(ValueIn(written, "VideoMode"), QByteArray("2"));
        QVERIFY(w.scripted.unscripted.isEmpty());
    }

    // A folder without KAVRO.CFG shows the defaults; Apply makes the file
    // with Lumarc's lines alone, and asks nothing.
    void folderWithoutConfigShowsDefaultsAndApplyCreatesIt()
    {
        TwoFolders folders;
        const QString empty = folders.dir.filePath("new");
        QVERIFY(QDir().mkpath(empty));
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        w.Start();
        w->DirEditDragDrop(w.Child<QLineEdit>("KavroDirEdit"), empty);
        QVERIFY(!w.Child<QCheckBox>("ScanlinesCheck")->isChecked());
        QVERIFY(!QFileInfo::exists(empty + "/KAVRO.CFG"));

        w.Child<QPushButton>("ApplyButton")->click();
        QVERIFY(w.scripted.asked.isEmpty());
        const QByteArray written = ReadAll(empty + "/KAVRO.CFG");
        QCOMPARE(ValueIn(written, "Scanlines"), QByteArray("0"));
        QVERIFY(!written.contains("Brightness"));
        QVERIFY(!written.contains("folder A"));
        QCOMPARE(ReadAll(folders.a + "/KAVRO.CFG"), folders.aBytes);
    }

    // Changing the folder with unapplied changes asks first: Yes writes them
    // into the old folder's file, No drops them, Cancel keeps the old folder
    // and the changes.
    void folderChangeAsksAboutUnappliedChanges_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("Yes") << MsgResult::Yes;
        QTest::newRow("No") << MsgResult::No;
        QTest::newRow("Cancel") << MsgResult::Cancel;
    }
    void folderChangeAsksAboutUnappliedChanges()
    {
        QFETCH(MsgResult, answer);
        TwoFolders folders;
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        w.Start();
        w.Child<QCheckBox>("ScanlinesCheck")->click(); // A's 1 becomes 0
        QVERIFY(w->isWindowModified());

        w.scripted.messageAnswers = {answer};
        auto* dirEdit = w.Child<QLineEdit>("KavroDirEdit");
        w->DirEditDragDrop(dirEdit, folders.b);

        QCOMPARE(Texts(w.scripted.AskedOf("MessageBox")),
                 QStringList{FmtLoadStr(StringId::ApplyChanges, folders.a + "/KAVRO.CFG")});
        QCOMPARE(ReadAll(folders.b + "/KAVRO.CFG"), folders.bBytes);
        const QByteArray a = ReadAll(folders.a + "/KAVRO.CFG");
        if (answer == MsgResult::Cancel) {
            QCOMPARE(dirEdit->text(), folders.a);
            QVERIFY(w->isWindowModified());
            QCOMPARE(a, folders.aBytes);
            return;
        }
        QCOMPARE(dirEdit->text(), folders.b);
        QVERIFY(!w->isWindowModified());
        QCOMPARE(ValueIn(a, "Scanlines"), QByteArray(answer == MsgResult::Yes ? "0" : "1"));
        QCOMPARE(UnmanagedLines(a), UnmanagedLines(folders.aBytes));
    }

    // The caption carries Qt's modified mark exactly while the pages differ
    // from the file: a change and its undoing, a key list changed in memory,
    // Apply.
    void captionMarksUnappliedChanges()
    {
        TwoFolders folders;
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        w.Start();
        QVERIFY(w->windowTitle().endsWith("[*]"));
        QVERIFY(!w->isWindowModified());
        auto* check = w.Child<QCheckBox>("ScanlinesCheck");
        check->click();
        QVERIFY(w->isWindowModified());
        check->click();
        QVERIFY(!w->isWindowModified());
        w.Child<QLineEdit>("KAVROCmdLineEdit")->setText("-x");
        QVERIFY(w->isWindowModified());
        w.scripted.messageAnswers = {MsgResult::Yes};
        w.Child<QPushButton>("ApplyButton")->click();
        QVERIFY(!w->isWindowModified());
        w->SetCurrentRom("/roms/a[*].smc");
        QCOMPARE(w->windowTitle(), QString("/roms/a[*][*].smc - Lumarc[*]"));
    }

    // Closing with unapplied changes, each way a player closes: Yes applies
    // and closes, No closes, Cancel stays. Without changes nothing is asked.
    void closingAsksAboutUnappliedChanges_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("change");
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("Esc, Yes") << "esc" << true << MsgResult::Yes;
        QTest::newRow("Cancel button, No") << "cancel" << true << MsgResult::No;
        QTest::newRow("close box, Cancel") << "close" << true << MsgResult::Cancel;
        QTest::newRow("File > Exit, Yes") << "exit" << true << MsgResult::Yes;
        QTest::newRow("Esc, no changes") << "esc" << false << MsgResult::Cancel;
    }
    void closingAsksAboutUnappliedChanges()
    {
        QFETCH(QString, way);
        QFETCH(bool, change);
        QFETCH(MsgResult, answer);
        TwoFolders folders;
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        w.Start();
        QVERIFY(Activate(w));
        if (change)
            w.Child<QCheckBox>("ScanlinesCheck")->click();
        w.scripted.messageAnswers = {answer};

        if (way == "esc")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (way == "cancel")
            w.Child<QPushButton>("CancelButton")->click();
        else if (way == "close")
            w->close();
        else
            w.Child<QAction>("ExitMenu")->trigger();

        QCOMPARE(Texts(w.scripted.AskedOf("MessageBox")),
                 change ? QStringList{FmtLoadStr(StringId::ApplyChanges, folders.a + "/KAVRO.CFG")} : QStringList{});
        const bool stays = change && answer == MsgResult::Cancel;
        QCOMPARE(w->isVisible(), stays);
        const QByteArray a = ReadAll(folders.a + "/KAVRO.CFG");
        if (change && answer == MsgResult::Yes) {
            QCOMPARE(ValueIn(a, "Scanlines"), QByteArray("0"));
            QCOMPARE(UnmanagedLines(a), UnmanagedLines(folders.aBytes));
        } else {
            QCOMPARE(a, folders.aBytes);
        }
        if (stays)
            QVERIFY(w->isWindowModified());
    }

    // Run with unapplied changes asks the same; the run uses the command line
    // the Switches page shows, unless Cancel.
    void runAsksAboutUnappliedChanges_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("Yes") << MsgResult::Yes;
        QTest::newRow("No") << MsgResult::No;
        QTest::newRow("Cancel") << MsgResult::Cancel;
    }
    void runAsksAboutUnappliedChanges()
    {
        QFETCH(MsgResult, answer);
        TwoFolders folders;
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        StoreRegistryString(w.scripted, LumarcKey(), "KavroRunner", "/bin/true");
        w.Start();
        w.Child<QLineEdit>("KAVROCmdLineEdit")->setText("-x -h");
        w.scripted.messageAnswers = {answer};

        w.Child<QAction>("RunMenu")->trigger();

        QCOMPARE(Texts(w.scripted.AskedOf("MessageBox")),
                 QStringList{FmtLoadStr(StringId::ApplyChanges, folders.a + "/KAVRO.CFG")});
        const QList<Asked> starts = w.scripted.AskedOf("Start");
        if (answer == MsgResult::Cancel) {
            QVERIFY(starts.isEmpty());
            return;
        }
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().arguments, (QStringList{folders.a + "/KAVRO.EXE", "-x", "-h"}));
        QCOMPARE(ReadAll(folders.a + "/KAVRO.CFG") != folders.aBytes, answer == MsgResult::Yes);
        QCOMPARE(w->isWindowModified(), answer == MsgResult::No);
    }

    // A folder typed at the first start without KAVRO.EXE is questioned once
    // more: No shows the question for the folder again, with what was typed.
    void firstStartQuestionsAFolderWithoutTheEmulator()
    {
        TwoFolders folders;
        const QString wrong = folders.dir.filePath("no-emulator");
        WriteAll(wrong + "/KAVRO.CFG", "Scanlines = 1\n");
        MainWindow w;
        w.scripted.messageAnswers = {MsgResult::No, MsgResult::Yes};
        QStringList shownWith;
        // Answers each showing of the location dialog: the first time types
        // the folder, then OK as it stands.
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TKavroDirDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            auto* edit = Child<QLineEdit>(dialog, "KavroDirEdit");
            shownWith << edit->text();
            if (shownWith.size() == 1)
                QTest::keyClicks(edit, wrong);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        driver.start();
        w.Start();
        driver.stop();

        QCOMPARE(shownWith, (QStringList{QString(), wrong}));
        const QString question = FmtLoadStr(StringId::NoEmulatorProgram, wrong);
        QCOMPARE(Texts(w.scripted.AskedOf("MessageBox")), (QStringList{question, question}));
        QCOMPARE(w.Child<QLineEdit>("KavroDirEdit")->text(), wrong);
        QVERIFY(w.Child<QCheckBox>("ScanlinesCheck")->isChecked()); // its file read at once
    }

    // The ROM dialog opens where the player last chose a file, kept with the
    // settings; else in the Game Directory when it exists; else at home.
    void fileDialogsOpenWhereThePlayerWasLast_data()
    {
        QTest::addColumn<QString>("last");    // stored; "@" is the temporary folder
        QTest::addColumn<QString>("gameDir"); // GameDirectory in KAVRO.CFG: the emulator's, in capitals
        QTest::addColumn<QString>("opens");
        QTest::newRow("last folder") << "@/last"
                                     << "GAMES"
                                     << "@/last";
        QTest::newRow("last folder gone") << "@/gone"
                                          << "GAMES"
                                          << "@/emu-a/GAMES";
        QTest::newRow("game directory") << ""
                                        << "GAMES"
                                        << "@/emu-a/GAMES";
        QTest::newRow("neither") << ""
                                 << "NONE" << QDir::homePath();
    }
    void fileDialogsOpenWhereThePlayerWasLast()
    {
        QFETCH(QString, last);
        QFETCH(QString, gameDir);
        QFETCH(QString, opens);
        TwoFolders folders;
        const QString at = folders.dir.path();
        QVERIFY(QDir().mkpath(at + "/last") && QDir().mkpath(folders.a + "/GAMES"));
        WriteAll(at + "/picked/game.smc", "rom");
        WriteAll(folders.a + "/KAVRO.CFG", "GameDirectory = " + gameDir.toUtf8() + "\n");
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        if (!last.isEmpty())
            StoreRegistryString(w.scripted, LumarcKey(), "LastRomFolder", last.replace("@", at));
        w.Start();
        w.scripted.openAnswers = {at + "/picked/game.smc"};

        w.Child<QAction>("OpenROMMenu")->trigger();

        const QList<Asked> opened = w.scripted.AskedOf("OpenDialog");
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().options.folder, opens.replace("@", at));
        QVERIFY(opened.first().options.filters.first().startsWith("ROM formats (*.smc *.sfc "));
        w.End();
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "LastRomFolder"),
                 std::optional<QString>(at + "/picked"));
    }
};

QTEST_MAIN(FolderChangeTest)
#include "test_folder_change.moc"
