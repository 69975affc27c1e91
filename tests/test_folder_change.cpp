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

// The questions' texts without what each answer leads to.
QStringList Texts(const QList<Asked>& asked)
{
    QStringList texts;
    for (const Asked& a : asked)
        texts << a.text.left(a.text.indexOf(QLatin1String("\n\nYes: ")));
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
        WriteAll(empty + "/KAVRO.EXE", "MZ");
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
        QTest::addColumn<MsgResult>("overwrite"); // the answer to Apply's own question, after Yes
        QTest::newRow("Yes") << MsgResult::Yes << MsgResult::Yes;
        QTest::newRow("Yes, then No to overwriting") << MsgResult::Yes << MsgResult::No;
        QTest::newRow("No") << MsgResult::No << MsgResult::Cancel;
        QTest::newRow("Cancel") << MsgResult::Cancel << MsgResult::Cancel;
    }
    void folderChangeAsksAboutUnappliedChanges()
    {
        QFETCH(MsgResult, answer);
        QFETCH(MsgResult, overwrite);
        TwoFolders folders;
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        w.Start();
        w.Child<QCheckBox>("ScanlinesCheck")->click(); // A's 1 becomes 0
        QVERIFY(w->isWindowModified());

        w.scripted.messageAnswers = {answer, overwrite};
        auto* dirEdit = w.Child<QLineEdit>("KavroDirEdit");
        w->DirEditDragDrop(dirEdit, folders.b);

        QStringList questions{FmtLoadStr(StringId::ApplyChanges, folders.a + "/KAVRO.CFG")};
        if (answer == MsgResult::Yes)
            questions << FmtLoadStr(StringId::OverwriteFile, folders.a + "/KAVRO.CFG");
        QCOMPARE(Texts(w.scripted.AskedOf("MessageBox")), questions);
        QCOMPARE(ReadAll(folders.b + "/KAVRO.CFG"), folders.bBytes);
        const QByteArray a = ReadAll(folders.a + "/KAVRO.CFG");
        if (answer == MsgResult::Cancel || overwrite == MsgResult::No) {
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
        QTest::addColumn<MsgResult>("overwrite"); // the answer to Apply's own question, after Yes
        QTest::newRow("Esc, Yes") << "esc" << true << MsgResult::Yes << MsgResult::Yes;
        QTest::newRow("Cancel button, No") << "cancel" << true << MsgResult::No << MsgResult::Cancel;
        QTest::newRow("close box, Cancel") << "close" << true << MsgResult::Cancel << MsgResult::Cancel;
        QTest::newRow("File > Exit, Yes") << "exit" << true << MsgResult::Yes << MsgResult::Yes;
        QTest::newRow("close box, Yes, then No to overwriting") << "close" << true << MsgResult::Yes << MsgResult::No;
        QTest::newRow("Esc, no changes") << "esc" << false << MsgResult::Cancel << MsgResult::Cancel;
    }
    void closingAsksAboutUnappliedChanges()
    {
        QFETCH(QString, way);
        QFETCH(bool, change);
        QFETCH(MsgResult, answer);
        QFETCH(MsgResult, overwrite);
        TwoFolders folders;
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        w.Start();
        QVERIFY(Activate(w));
        if (change)
            w.Child<QCheckBox>("ScanlinesCheck")->click();
        w.scripted.messageAnswers = {answer, overwrite};

        if (way == "esc")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (way == "cancel")
            w.Child<QPushButton>("CancelButton")->click();
        else if (way == "close")
            w->close();
        else
            w.Child<QAction>("ExitMenu")->trigger();

        QStringList questions;
        if (change)
            questions << FmtLoadStr(StringId::ApplyChanges, folders.a + "/KAVRO.CFG");
        if (change && answer == MsgResult::Yes)
            questions << FmtLoadStr(StringId::OverwriteFile, folders.a + "/KAVRO.CFG");
        QCOMPARE(Texts(w.scripted.AskedOf("MessageBox")), questions);
        const bool stays = change && (answer == MsgResult::Cancel || overwrite == MsgResult::No);
        QCOMPARE(w->isVisible(), stays);
        const QByteArray a = ReadAll(folders.a + "/KAVRO.CFG");
        if (change && answer == MsgResult::Yes && overwrite == MsgResult::Yes) {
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
        QTest::addColumn<MsgResult>("overwrite"); // the answer to Apply's own question, after Yes
        QTest::newRow("Yes") << MsgResult::Yes << MsgResult::Yes;
        QTest::newRow("Yes, then No to overwriting") << MsgResult::Yes << MsgResult::No;
        QTest::newRow("No") << MsgResult::No << MsgResult::Cancel;
        QTest::newRow("Cancel") << MsgResult::Cancel << MsgResult::Cancel;
    }
    void runAsksAboutUnappliedChanges()
    {
        QFETCH(MsgResult, answer);
        QFETCH(MsgResult, overwrite);
        TwoFolders folders;
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        StoreRegistryString(w.scripted, LumarcKey(), "KavroRunner", "/bin/true");
        w.Start();
        w.Child<QLineEdit>("KAVROCmdLineEdit")->setText("-x -h");
        w.scripted.messageAnswers = {answer, overwrite};

        w.Child<QAction>("RunMenu")->trigger();

        QStringList questions{FmtLoadStr(StringId::ApplyChanges, folders.a + "/KAVRO.CFG")};
        if (answer == MsgResult::Yes)
            questions << FmtLoadStr(StringId::OverwriteFile, folders.a + "/KAVRO.CFG");
        QCOMPARE(Texts(w.scripted.AskedOf("MessageBox")), questions);
        const QList<Asked> starts = w.scripted.AskedOf("Start");
        if (answer == MsgResult::Cancel || overwrite == MsgResult::No) {
            QVERIFY(starts.isEmpty());
            QCOMPARE(ReadAll(folders.a + "/KAVRO.CFG"), folders.aBytes);
            return;
        }
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().arguments, (QStringList{folders.a + "/KAVRO.EXE", "-x", "-h"}));
        QCOMPARE(ReadAll(folders.a + "/KAVRO.CFG") != folders.aBytes, answer == MsgResult::Yes);
        QCOMPARE(w->isWindowModified(), answer == MsgResult::No);
    }

    // Apply asks the same before it overwrites the file, whatever asked for
    // it: the close, Run and a folder change ask the Apply button's question,
    // with the same details; only what No leaves differs, and says so.
    void everyApplyAsksTheSame_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("no"); // what No at Apply's question says
        QTest::newRow("close") << "close"
                               << "No: nothing is written, and the window stays open, with the changes.";
        QTest::newRow("Run") << "run"
                             << "No: nothing is written and nothing starts; the changes stay in the window.";
        QTest::newRow("folder change") << "folder"
                                       << "No: nothing is written, and the folder stays, with the changes.";
    }
    void everyApplyAsksTheSame()
    {
        QFETCH(QString, way);
        QFETCH(QString, no);
        const auto start = [](MainWindow& w, const TwoFolders& folders) {
            StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
            StoreRegistryString(w.scripted, LumarcKey(), "KavroRunner", "/bin/true");
            w.Start();
            w.Child<QCheckBox>("ScanlinesCheck")->click();
        };
        TwoFolders folders;
        MainWindow button;
        start(button, folders);
        button.scripted.messageAnswers = {MsgResult::No};
        button.Child<QPushButton>("ApplyButton")->click();
        const Asked reference = button.scripted.AskedOf("MessageBox").value(0);

        MainWindow w;
        start(w, folders);
        w.scripted.messageAnswers = {MsgResult::Yes, MsgResult::No};
        if (way == "close")
            w->close();
        else if (way == "run")
            w.Child<QAction>("RunMenu")->trigger();
        else
            w->DirEditDragDrop(w.Child<QLineEdit>("KavroDirEdit"), folders.b);

        const QList<Asked> asked = w.scripted.AskedOf("MessageBox");
        QCOMPARE(asked.size(), 2);
        const Asked& overwrite = asked.at(1);
        QCOMPARE(Texts({overwrite}), Texts({reference}));
        QCOMPARE(overwrite.details, reference.details);
        QVERIFY(overwrite.details.contains("  new: Scanlines = 0"));
        QCOMPARE(overwrite.buttons, reference.buttons);
        QCOMPARE(overwrite.icon, reference.icon);
        QVERIFY2(overwrite.text.endsWith("\n" + no), qPrintable(overwrite.text));
        QCOMPARE(ReadAll(folders.a + "/KAVRO.CFG"), folders.aBytes);
        QVERIFY(w->isVisible());
        QVERIFY(w.scripted.AskedOf("Start").isEmpty());
    }

    // Text typed into the folder box and not taken (no Enter, no Tab) is a
    // change: the caption marks it, and closing or Run asks whether to take
    // it. No puts the taken folder back, Yes takes it, Cancel keeps the
    // window and the text; what is stored is the folder taken.
    void untakenFolderTextIsAskedAbout_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("close, No") << "close" << MsgResult::No;
        QTest::newRow("close, Yes") << "close" << MsgResult::Yes;
        QTest::newRow("close, Cancel") << "close" << MsgResult::Cancel;
        QTest::newRow("Run, No") << "run" << MsgResult::No;
        QTest::newRow("Run, Yes") << "run" << MsgResult::Yes;
    }
    void untakenFolderTextIsAskedAbout()
    {
        QFETCH(QString, way);
        QFETCH(MsgResult, answer);
        TwoFolders folders;
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        StoreRegistryString(w.scripted, LumarcKey(), "KavroRunner", "/bin/true");
        w.Start();
        QVERIFY(Activate(w));
        auto* dirEdit = TypeInto(w, "KavroDirEdit", folders.b);
        QVERIFY(w->isWindowModified());
        w.scripted.messageAnswers = {answer};

        if (way == "close")
            w->close();
        else
            w->RunClick();

        const QList<Asked> asked = w.scripted.AskedOf("MessageBox");
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().text.startsWith("The KAVRO Directory box holds '" + folders.b + "'"),
                 qPrintable(asked.first().text));
        QCOMPARE(asked.first().buttons, MsgButtons::YesNoCancelDefaultNo); // Enter keeps the folder in use
        const QString kept = answer == MsgResult::Yes ? folders.b : folders.a;
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroDir"),
                 std::optional<QString>(answer == MsgResult::Yes ? folders.b : folders.a));
        if (answer == MsgResult::Cancel) {
            QVERIFY(w->isVisible());
            QCOMPARE(dirEdit->text(), folders.b);
            QVERIFY(w->isWindowModified());
            return;
        }
        QCOMPARE(dirEdit->text(), kept);
        QCOMPARE(w->isVisible(), way == "run");
        if (way == "run") {
            QCOMPARE(w.scripted.AskedOf("Start").size(), 1);
            QCOMPARE(w.scripted.AskedOf("Start").first().arguments.value(0), kept + "/KAVRO.EXE");
            QVERIFY(!w->isWindowModified());
        }
        QCOMPARE(ReadAll(folders.a + "/KAVRO.CFG"), folders.aBytes);
        QCOMPARE(ReadAll(folders.b + "/KAVRO.CFG"), folders.bBytes);
    }

    // A new folder taken from the box without KAVRO.EXE in it is questioned
    // as at the first start: No puts the folder taken before back, with its
    // settings; Yes takes the new one and shows its KAVRO.CFG.
    void newFolderWithoutTheEmulatorIsQuestioned_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("typed, left, No") << "leave" << MsgResult::No;
        QTest::newRow("typed, Enter, Yes") << "enter" << MsgResult::Yes;
        QTest::newRow("dropped, No") << "drop" << MsgResult::No;
        QTest::newRow("dropped, Yes") << "drop" << MsgResult::Yes;
    }
    void newFolderWithoutTheEmulatorIsQuestioned()
    {
        QFETCH(QString, way);
        QFETCH(MsgResult, answer);
        TwoFolders folders;
        const QString bare = folders.dir.filePath("no-emulator");
        WriteAll(bare + "/KAVRO.CFG", "Scanlines = 0\n");
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        w.Start();
        QVERIFY(Activate(w));
        w.scripted.messageAnswers = {answer};

        auto* dirEdit = w.Child<QLineEdit>("KavroDirEdit");
        if (way == "drop") {
            w->DirEditDragDrop(dirEdit, bare);
        } else {
            TypeInto(w, "KavroDirEdit", bare);
            QTest::keyClick(dirEdit, way == "enter" ? Qt::Key_Return : Qt::Key_Tab);
        }

        QCOMPARE(Texts(w.scripted.AskedOf("MessageBox")), QStringList{FmtLoadStr(StringId::NoEmulatorProgram, bare)});
        const bool taken = answer == MsgResult::Yes;
        QCOMPARE(dirEdit->text(), taken ? bare : folders.a);
        QCOMPARE(w.Child<QCheckBox>("ScanlinesCheck")->isChecked(), !taken); // A's file holds 1
        QVERIFY(!w->isWindowModified());
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroDir"),
                 std::optional<QString>(taken ? bare : folders.a));
    }

    // "Read KAVRO.CFG" with unapplied changes asks first (No is the
    // default): Yes reads the file and drops them, No keeps them. Without
    // changes it reads at once; a folder typed in the box is taken first.
    void readAsksAboutUnappliedChanges_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("no changes") << "" << MsgResult::Cancel;
        QTest::newRow("a change, Yes") << "change" << MsgResult::Yes;
        QTest::newRow("a change, No") << "change" << MsgResult::No;
        QTest::newRow("a folder typed") << "folder" << MsgResult::Cancel;
    }
    void readAsksAboutUnappliedChanges()
    {
        QFETCH(QString, before);
        QFETCH(MsgResult, answer);
        TwoFolders folders;
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", folders.a);
        w.Start();
        QVERIFY(Activate(w));
        auto* scanlines = w.Child<QCheckBox>("ScanlinesCheck");
        if (before == "change")
            scanlines->click(); // A's 1 becomes 0
        else if (before == "folder")
            TypeInto(w, "KavroDirEdit", folders.b);
        w.scripted.messageAnswers = {answer};

        w->ReadConfigButtonClick();

        const QList<Asked> asked = w.scripted.AskedOf("MessageBox");
        QCOMPARE(asked.size(), before == "change" ? 1 : 0);
        if (!asked.isEmpty()) {
            QVERIFY2(asked.first().text.startsWith("The changes to the settings have not been applied to '" + folders.a
                                                   + "/KAVRO.CFG'."),
                     qPrintable(asked.first().text));
            QCOMPARE(asked.first().buttons, MsgButtons::YesNoDefaultNo);
        }
        const bool kept = answer == MsgResult::No;
        QCOMPARE(scanlines->isChecked(), before.isEmpty() || answer == MsgResult::Yes); // A's 1, B's 0
        QCOMPARE(w->isWindowModified(), kept);
        QCOMPARE(w.Child<QLineEdit>("KavroDirEdit")->text(), before == "folder" ? folders.b : folders.a);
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
