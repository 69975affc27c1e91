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
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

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
    void SetDirectory(const QString& directory) { Child<QLineEdit>("KavroDirEdit")->setText(directory); }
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
        QCOMPARE(asked.text, "The file '" + w.Cfg() + "' already exists.\n\n Do you want to overwrite it?");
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
        QCOMPARE(QDir(StateFolderPath()).entryList(QDir::Files).size(), 1);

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
        QCOMPARE(QDir(StateFolderPath()).entryList(QDir::Files).size(), 2);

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

    // U is Undo Apply's alone: no control, tab, menu title or menu item of
    // the window shows it.
    void undoKeyIsTheItemsAlone()
    {
        Window w;
        const QKeySequence u = QKeySequence::mnemonic("&U");
        QStringList owners;
        for (const QWidget* widget : w->findChildren<QWidget*>()) {
            QStringList texts;
            if (auto* button = qobject_cast<const QAbstractButton*>(widget))
                texts << button->text();
            else if (auto* label = qobject_cast<const QLabel*>(widget))
                texts << label->text();
            else if (auto* group = qobject_cast<const QGroupBox*>(widget))
                texts << group->title();
            else if (auto* tabs = qobject_cast<const QTabWidget*>(widget))
                for (int i = 0; i < tabs->count(); ++i)
                    texts << tabs->tabText(i);
            for (const QString& text : texts)
                if (QKeySequence::mnemonic(text) == u)
                    owners << widget->objectName();
        }
        for (const QAction* action : w->findChildren<QAction*>())
            if (QKeySequence::mnemonic(action->text()) == u)
                owners << action->objectName();
        QCOMPARE(owners, QStringList{"UndoApplyMenu"});
    }

    // A state folder that cannot be made: Apply writes nothing and says why.
    void noStateFolderNoWrite()
    {
        Window w;
        WriteAll(w.Cfg(), kHandKept);
        WriteAll(w.temp.filePath("not-a-folder"), "x");
        qputenv("XDG_STATE_HOME", QFile::encodeName(w.temp.filePath("not-a-folder")));
        w->ReadConfigButtonClick();
        w.scripted.messageAnswers = {MsgResult::Yes};
        try {
            w->ApplyButtonClick();
            QFAIL("Apply wrote without a copy");
        } catch (const FileCreateError& error) {
            QVERIFY2(error.Message().contains("cannot be kept for Undo Apply"), error.what());
        }
        QCOMPARE(ReadAll(w.Cfg()), kHandKept);
    }
};

QTEST_MAIN(ApplyUndoTest)
#include "test_apply_undo.moc"
