// One Apply can be taken back: the copy kept in the state folder, the
// question of Apply with its details, and Undo Apply in the File menu.
#include "core/ApplyUndo.h"
#include "core/EmulatorSettings.h"
#include "core/Errors.h"
#include "core/StateFolder.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>

#include <dlfcn.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// Comments, an unmanaged key, LF line ends, bytes of no character set, and
// no end on the last line: everything a save changes and Undo must restore.
constexpr char kHandKeptBytes[] = "; kept by hand\nVideoMode = 2\nBrightness = 8\n; caf\xE9\0!\nSound = 1";
const QByteArray kHandKept(kHandKeptBytes, sizeof kHandKeptBytes - 1);

// The main window without start-up, on a folder of its own.
struct Window : MainWindow {
    QTemporaryDir temp;

    Window()
    {
        Build();
        SetDirectory(temp.path());
    }
    void SetDirectory(const QString& directory) { form->UseKavroDir(directory); }
    QString Cfg() const { return temp.filePath("KAVRO.CFG"); }
    QAction* UndoItem() { return Child<QAction>("UndoApplyMenu"); }
    // Whether the File menu shows Undo Apply enabled.
    bool UndoEnabled()
    {
        form->UpdateUndoApplyMenu();
        return UndoItem()->isEnabled();
    }
    // Read, pick video mode 6, Apply with Yes.
    void ReadAndApply()
    {
        form->ReadConfigButtonClick();
        Child<QRadioButton>("VideoModeItem6")->setChecked(true);
        scripted.messageAnswers = {MsgResult::Yes};
        form->ApplyButtonClick();
    }
};

// The name of a file's copy in the state folder.
QString CopyName(const QString& cfg) { return QFileInfo(ApplyUndoPath(cfg)).fileName(); }

// The files in the state folder, sorted, each copy by its stem and ".*".
QStringList KeptFiles()
{
    QStringList names = QDir(StateFolderPath()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (QString& name : names) {
        if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
            name = name.left(dot) + ".*";
    }
    names.sort();
    return names;
}

ApplyUndoCopy SomeCopy()
{
    ApplyUndoCopy copy;
    copy.path = QFile::decodeName("/emu/\xFF dir\n/KAVRO.CFG");
    copy.before = QByteArray("a\n\nb\0\r\n", 7);
    copy.writtenSize = 12;
    copy.writtenDigest = QByteArray(32, '\x5A');
    return copy;
}

} // namespace

class ApplyUndoTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // The copy's file holds it whole; anything short of that is no copy.
    void copyFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");
        const QByteArray good = EncodeApplyUndo(SomeCopy());
        QTest::newRow("as written") << good << true;
        QTest::newRow("a byte short") << good.chopped(1) << false;
        QTest::newRow("a byte more") << good + "x" << false;
        QTest::newRow("another header") << QByteArray(good).replace("Undo Apply 1", "Undo Apply 9") << false;
        QTest::newRow("digest cut") << QByteArray(good).replace(QByteArray(32, '\x5A').toHex(), "5a5a") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void copyFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        const std::optional<ApplyUndoCopy> copy = DecodeApplyUndo(bytes);
        QCOMPARE(copy.has_value(), whole);
        if (whole)
            QVERIFY(*copy == SomeCopy());
    }

    // The question shows what Apply changes, one click away: a changed
    // value, the keys the file lacks; on No nothing is written or kept.
    void questionShowsDetails()
    {
        Window w;
        WriteAll(w.Cfg(), "VideoMode = 2\r\n");
        w->ReadConfigButtonClick();
        w.Child<QRadioButton>("VideoModeItem6")->setChecked(true);
        w.scripted.messageAnswers = {MsgResult::No};
        w->ApplyButtonClick();

        QCOMPARE(w.scripted.asked.size(), 1);
        const Asked& asked = w.scripted.asked.at(0);
        QCOMPARE(asked.text,
                 "The file '" + w.Cfg()
                     + "' already exists.\n\n Do you want to overwrite it?\n\n"
                       "Yes: the lines listed in the details are written; every other line of the file "
                       "stays as it is.\nNo: nothing is written; the changes stay in the window.");
        const QStringList details = asked.details.split('\n');
        QCOMPARE(details.mid(0, 5),
                 (QStringList{"Changed lines:", "Line 1", "  old: VideoMode = 2", "  new: VideoMode = 6", QString()}));
        QCOMPARE(details.at(5), QString("Appended lines:"));
        QCOMPARE(details.size(), 6 + qsizetype(EmulatorSettingTable().size()) - 1); // the other settings
        QVERIFY(details.contains("Line 2: FrameSkip = 0"));
        QCOMPARE(ReadAll(w.Cfg()), QByteArray("VideoMode = 2\r\n"));
        QVERIFY(!w.UndoEnabled());

        // Once written, the same Apply changes nothing.
        w.scripted.messageAnswers = {MsgResult::Yes, MsgResult::Yes};
        w->ApplyButtonClick();
        w->ApplyButtonClick();
        QCOMPARE(w.scripted.asked.last().details, QString("no line changes"));
    }

    // Undo puts back the bytes Apply replaced, exactly, after a question
    // that names the file, shows them again, and has nothing left to undo.
    void undoRestoresTheBytes()
    {
        Window w;
        QVERIFY(!w.UndoEnabled());
        WriteAll(w.Cfg(), kHandKept);
        w.ReadAndApply();
        QVERIFY(ReadAll(w.Cfg()) != kHandKept);
        QVERIFY(w.UndoEnabled());
        QCOMPARE(KeptFiles(), QStringList{CopyName(w.Cfg()) + ".*"});

        w.scripted.asked.clear();
        w.scripted.messageAnswers = {MsgResult::Yes};
        w->UndoApplyMenuClick();
        QCOMPARE(w.scripted.asked.size(), 1);
        const Asked& asked = w.scripted.asked.at(0);
        QCOMPARE(asked.text,
                 "Undo the last Apply to \"" + w.Cfg() + "\"?\n\nThe file gets back what it held before that Apply.");
        QCOMPARE(asked.buttons, MsgButtons::YesNo);
        QCOMPARE(asked.icon, MsgIcon::Question);
        QCOMPARE(ReadAll(w.Cfg()), kHandKept);
        QVERIFY(w.Child<QRadioButton>("VideoModeItem2")->isChecked());
        QVERIFY(!w.UndoEnabled());
        QCOMPARE(QDir(StateFolderPath()).entryList(QDir::Files), QStringList());
        QVERIFY(w.scripted.unscripted.isEmpty());
    }

    // The emulator or an editor wrote the file after the Apply: Undo says so
    // before it puts anything back, and No leaves their file alone.
    void undoAfterAnOutsideChangeAsksFirst()
    {
        Window w;
        WriteAll(w.Cfg(), kHandKept);
        w.ReadAndApply();
        const QByteArray outside = ReadAll(w.Cfg()) + "SnapshotFormat = PCX\r\n";
        WriteAll(w.Cfg(), outside);

        w.scripted.asked.clear();
        w.scripted.messageAnswers = {MsgResult::No};
        w->UndoApplyMenuClick();
        QCOMPARE(w.scripted.asked.size(), 1);
        QVERIFY2(
            w.scripted.asked.at(0).text.endsWith(
                "\n\nThe file was changed after that Apply, by the emulator or an editor. Those changes are lost."),
            qPrintable(w.scripted.asked.at(0).text));
        QCOMPARE(w.scripted.asked.at(0).icon, MsgIcon::Warning);
        QCOMPARE(ReadAll(w.Cfg()), outside);
        QVERIFY(w.UndoEnabled());

        w.scripted.messageAnswers = {MsgResult::Yes};
        w->UndoApplyMenuClick();
        QCOMPARE(ReadAll(w.Cfg()), kHandKept);
    }

    // One copy per file, replaced by the next Apply; the item follows the
    // folder in the edit.
    void oneCopyPerFile()
    {
        Window w;
        QTemporaryDir other;
        WriteAll(w.Cfg(), kHandKept);
        w.ReadAndApply();
        const QByteArray firstApply = ReadAll(w.Cfg());
        w.scripted.messageAnswers = {MsgResult::Yes};
        w.Child<QRadioButton>("VideoModeItem3")->setChecked(true);
        w->ApplyButtonClick();

        w.SetDirectory(other.path());
        QVERIFY(!w.UndoItem()->isEnabled());
        WriteAll(other.filePath("KAVRO.CFG"), "Sound = 0\r\n");
        w.ReadAndApply();
        QVERIFY(w.UndoItem()->isEnabled());
        // A copy of each file; the second Apply of the first let the copy of
        // the first Apply go.
        QStringList both{CopyName(w.Cfg()) + ".*", CopyName(other.filePath("KAVRO.CFG")) + ".*"};
        both.sort();
        QCOMPARE(KeptFiles(), both);

        w.SetDirectory(w.temp.path() + "/"); // the same file, named otherwise
        QVERIFY(w.UndoItem()->isEnabled());
        w.scripted.messageAnswers = {MsgResult::Yes};
        w->UndoApplyMenuClick();
        QCOMPARE(ReadAll(w.Cfg()), firstApply); // the second Apply is undone, not the first
        QCOMPARE(ReadAll(other.filePath("KAVRO.CFG")).startsWith("Sound = 0\r\n"), true);
    }

    // An Apply that made the file is undone by removing it; the pages then
    // show the settings of no file, the defaults.
    void undoOfACreatedFileRemovesIt()
    {
        Window w;
        w.Child<QRadioButton>("VideoModeItem6")->setChecked(true);
        w->ApplyButtonClick(); // no file: no question
        QVERIFY(QFileInfo::exists(w.Cfg()));
        QVERIFY(w.scripted.asked.isEmpty());

        w.scripted.messageAnswers = {MsgResult::Yes};
        w->UndoApplyMenuClick();
        QCOMPARE(w.scripted.asked.size(), 1);
        QVERIFY(w.scripted.asked.at(0).text.endsWith("\n\nThat Apply created the file: it is removed."));
        QVERIFY(!QFileInfo::exists(w.Cfg()));
        QVERIFY(w.Child<QRadioButton>("VideoModeItem1")->isChecked()); // the default
        QVERIFY(!w.UndoEnabled());
    }

    // A save that fails writes nothing, and the copy of the Apply before
    // stays the one that Undo puts back.
    void failedSaveKeepsTheEarlierCopy()
    {
        Window w;
        WriteAll(w.Cfg(), kHandKept);
        w.ReadAndApply();
        const QByteArray applied = ReadAll(w.Cfg());
        QFile::setPermissions(w.Cfg(), QFile::ReadOwner);
        w.Child<QRadioButton>("VideoModeItem3")->setChecked(true);
        w.scripted.messageAnswers = {MsgResult::Yes};
        QVERIFY_THROWS_EXCEPTION(FileCreateError, w->ApplyButtonClick());
        QCOMPARE(ReadAll(w.Cfg()), applied);
        const std::optional<ApplyUndoCopy> copy = LoadApplyUndo(w.Cfg());
        QVERIFY(copy);
        QCOMPARE(copy->before, kHandKept);

        // Nor is the copy put back over a file made write-protected.
        QVERIFY_THROWS_EXCEPTION(FileCreateError, PutBackApplyUndo(*copy, w.Cfg()));
        QCOMPARE(ReadAll(w.Cfg()), applied);
        QVERIFY(HasApplyUndo(w.Cfg()));
    }

    // U is Undo Apply's alone in the File menu, where it is pressed: no
    // other item of the menu marks it (the window's controls have letters of
    // their own, which an open menu does not take).
    void undoKeyIsTheItemsAlone()
    {
        Window w;
        const QKeySequence u = QKeySequence::mnemonic("&U");
        QStringList owners;
        for (const QAction* action : w->findChild<QMenu*>(QStringLiteral("FileMenu"))->actions())
            if (QKeySequence::mnemonic(action->text()) == u)
                owners << action->objectName();
        QCOMPARE(owners, QStringList{"UndoApplyMenu"});
    }

    // A state folder that Lumarc may not use: Apply says that Undo Apply
    // will not be possible, and why; No writes nothing, Yes writes the file
    // and keeps no copy, there or anywhere.
    void applyWithoutUndo_data()
    {
        QTest::addColumn<QString>("place"); // what stands where the state folder should be
        QTest::addColumn<QString>("cause"); // the end of the reason given
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("a file, No") << "file"
                                    << "\" is not a folder." << MsgResult::No;
        QTest::newRow("a file, Yes") << "file"
                                     << "\" is not a folder." << MsgResult::Yes;
        QTest::newRow("others may write it, Yes")
            << "shared"
            << "may be written by other users (its mode is 0777), so Lumarc does not use it; \"chmod go-w\" on "
               "it makes it private."
            << MsgResult::Yes;
        QTest::newRow("a link to a folder, Yes")
            << "link"
            << "\" is a link; Lumarc uses only a folder of its own there." << MsgResult::Yes;
        QTest::newRow("another user's, No")
            << "foreign"
            << "is not Lumarc's: it belongs to the user nobody, so Lumarc does not use it." << MsgResult::No;
        QTest::newRow("another user's, Yes")
            << "foreign"
            << "is not Lumarc's: it belongs to the user nobody, so Lumarc does not use it." << MsgResult::Yes;
    }
    void applyWithoutUndo()
    {
        QFETCH(QString, place);
        QFETCH(QString, cause);
        QFETCH(MsgResult, answer);
        Window w;
        WriteAll(w.Cfg(), kHandKept);
        const QString stateHome = w.temp.filePath("state");
        const QString folder = stateHome + "/Lumarc";
        const QString elsewhere = w.temp.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        if (place == "file") {
            WriteAll(folder, "x");
        } else if (place == "link") {
            QVERIFY(QDir().mkpath(stateHome));
            QVERIFY(QFile::link(elsewhere, folder));
        } else {
            QVERIFY(QDir().mkpath(folder));
            if (place == "shared")
                QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
            if (place == "foreign") {
                if (geteuid() != 0)
                    QSKIP("only root can give a folder to another user");
                QVERIFY(chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
            }
        }
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));
        w->ReadConfigButtonClick();
        w.Child<QRadioButton>("VideoModeItem6")->setChecked(true);
        w.scripted.messageAnswers = {answer};
        w->ApplyButtonClick();

        QCOMPARE(w.scripted.asked.size(), 1);
        const Asked& asked = w.scripted.asked.at(0);
        const QString reason = "\n\nUndo Apply will not be possible: Lumarc's state folder \"" + folder;
        QVERIFY2(asked.text.contains(reason) && asked.text.contains(cause + "\n\nYes: "), qPrintable(asked.text));
        QCOMPARE(asked.icon, MsgIcon::Warning);
        QVERIFY(asked.details.contains("  new: VideoMode = 6"));
        QCOMPARE(ReadAll(w.Cfg()) == kHandKept, answer == MsgResult::No);
        QVERIFY(!w.UndoEnabled());
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        if (QFileInfo(folder).isDir())
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A copy that cannot be written (here: the state folder takes no new
    // name, as one the user may not write) is said when Apply comes to it:
    // Yes applies without it, No writes nothing and takes nothing from the
    // pages.
    void copyThatCannotBeWrittenIsAsked_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("Yes") << MsgResult::Yes;
        QTest::newRow("No") << MsgResult::No;
    }
    void copyThatCannotBeWrittenIsAsked()
    {
        QFETCH(MsgResult, answer);
        const auto lock = reinterpret_cast<void (*)(const char*)>(dlsym(RTLD_DEFAULT, "lumarc_io_fault_lock_folder"));
        if (!lock)
            QSKIP("the I/O fault shim is not loaded: run this test through ctest, which preloads it");
        Window w;
        WriteAll(w.Cfg(), kHandKept);
        QVERIFY(QDir().mkpath(StateFolderPath()));
        lock(QFile::encodeName(StateFolderPath()).constData());
        const auto unlock = qScopeGuard([lock] { lock(""); });
        w->ReadConfigButtonClick();
        w.Child<QRadioButton>("VideoModeItem6")->setChecked(true);
        w.Child<QLineEdit>("KAVROCmdLineEdit")->setText("-x");
        w.scripted.messageAnswers = {MsgResult::Yes, answer};
        w->ApplyButtonClick();

        QCOMPARE(w.scripted.asked.size(), 2);
        const Asked& asked = w.scripted.asked.at(1);
        QVERIFY2(asked.text.startsWith("The file \"" + w.Cfg()
                                       + "\" was not written: what it holds cannot be kept for Undo Apply. The copy \""
                                       + ApplyUndoPath(w.Cfg()) + ".")
                     && asked.text.contains("\" cannot be written: Permission denied."),
                 qPrintable(asked.text));
        QVERIFY2(asked.text.contains("\n\nApply all the same? Undo Apply will not be possible.\n\n"),
                 qPrintable(asked.text));
        QCOMPARE(asked.details, w.scripted.asked.at(0).details);
        QCOMPARE(asked.icon, MsgIcon::Warning);
        QCOMPARE(ReadAll(w.Cfg()) == kHandKept, answer == MsgResult::No);
        QCOMPARE(w.state.LauncherCmdLine, answer == MsgResult::Yes ? QString("-x") : QString());
        QCOMPARE(w->isWindowModified(), answer == MsgResult::No);
        QVERIFY(!w.UndoEnabled());
    }

    // A copy kept by an earlier version, one file with a SHA-256 of what its
    // Apply wrote, is offered and put back; the next Apply replaces it.
    void copyOfAnEarlierVersionIsPutBack()
    {
        Window w;
        const QByteArray applied = "VideoMode = 6\r\n";
        WriteAll(w.Cfg(), applied);
        ApplyUndoCopy copy;
        copy.path = CanonicalConfigPath(w.Cfg());
        copy.before = kHandKept;
        copy.writtenSize = applied.size();
        copy.writtenDigest = QCryptographicHash::hash(applied, QCryptographicHash::Sha256);
        QVERIFY(QDir().mkpath(StateFolderPath()));
        WriteAll(ApplyUndoPath(w.Cfg()), EncodeApplyUndo(copy));
        QVERIFY(w.UndoEnabled());

        w.scripted.messageAnswers = {MsgResult::Yes};
        w->UndoApplyMenuClick();
        QCOMPARE(w.scripted.asked.size(), 1);
        QCOMPARE(w.scripted.asked.at(0).icon, MsgIcon::Question); // the file is what that Apply wrote
        QCOMPARE(ReadAll(w.Cfg()), kHandKept);
        QCOMPARE(KeptFiles(), QStringList());

        WriteAll(ApplyUndoPath(w.Cfg()), EncodeApplyUndo(copy));
        w.ReadAndApply();
        QCOMPARE(KeptFiles(), QStringList{CopyName(w.Cfg()) + ".*"});
        QCOMPARE(LoadApplyUndo(w.Cfg())->before, kHandKept);
    }

    // What someone else put in the state folder under a copy's name is
    // neither followed nor believed: a link to a copy that would undo this
    // very file, another user's copy. Undo is not offered, and Apply
    // replaces the name with a copy of its own, the link's target untouched.
    void plantedCopiesAreNotUsed_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("a link to a copy") << "link";
        QTest::newRow("another user's copy") << "foreign";
    }
    void plantedCopiesAreNotUsed()
    {
        QFETCH(QString, planted);
        if (planted == "foreign" && geteuid() != 0)
            QSKIP("only root can give a file to another user");
        Window w;
        WriteAll(w.Cfg(), kHandKept);
        ApplyUndoCopy copy;
        copy.path = CanonicalConfigPath(w.Cfg());
        copy.before = "VideoMode = 7\r\nPlanted = 1\r\n";
        copy.writtenSize = kHandKept.size();
        copy.writtenDigest = QCryptographicHash::hash(kHandKept, QCryptographicHash::Sha256);
        const QString victim = w.temp.filePath("victim");
        WriteAll(victim, EncodeApplyUndo(copy));
        const QString name = ApplyUndoPath(w.Cfg());
        QVERIFY(QDir().mkpath(StateFolderPath()));
        if (planted == "link") {
            QVERIFY(QFile::link(victim, name));
        } else {
            WriteAll(name, EncodeApplyUndo(copy));
            QVERIFY(chown(QFile::encodeName(name).constData(), 65534, 65534) == 0);
        }
        QVERIFY(!w.UndoEnabled());
        // Asked for all the same, it is refused with the cause.
        try {
            w->UndoApplyMenuClick();
            QFAIL("a planted copy was taken");
        } catch (const FileOpenError& error) {
            QVERIFY2(error.Message().contains(planted == "link" ? "It is a link, which Lumarc does not follow."
                                                                : "It is not Lumarc's: it belongs to the user nobody."),
                     error.what());
        }
        QCOMPARE(ReadAll(w.Cfg()), kHandKept);
        QVERIFY(w.scripted.asked.isEmpty());

        w.ReadAndApply();
        QCOMPARE(ReadAll(victim), EncodeApplyUndo(copy));
        QVERIFY(!QFileInfo(name).isSymLink());
        w.scripted.messageAnswers = {MsgResult::Yes};
        w->UndoApplyMenuClick();
        QCOMPARE(ReadAll(w.Cfg()), kHandKept);
    }
};

QTEST_MAIN(ApplyUndoTest)
#include "test_apply_undo.moc"
