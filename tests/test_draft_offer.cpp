// The changes kept as the draft when a session ended are offered back by the
// next start: Yes shows them as changes not applied (the caption marks them,
// the file is as it was), No drops them; either answer lets the draft go. A
// draft for another folder's KAVRO.CFG takes that folder on Yes; one whose
// file changed since says so. A session end without changes lets an older
// draft go; one that comes while the offer is open keeps it.
#include "core/ApplyUndo.h"
#include "core/ConfigLines.h"
#include "core/EmulatorSettings.h"
#include "core/UnappliedDraft.h"
#include "forms/StringTable.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumarc;
using namespace lumarc::test;

Q_DECLARE_METATYPE(lumarc::MsgResult)

namespace {

// Two emulator folders, the first named by the registry with "-c".
struct Folders {
    QTemporaryDir dir;
    QString a = dir.filePath("emu-a");
    QString b = dir.filePath("emu-b");
    QByteArray cfg = "; mine\r\nStereo = 0\r\nVideoMode = 5\r\n";
    explicit Folders(ScriptedPlatform& scripted)
    {
        for (const QString& folder : {a, b}) {
            WriteAll(folder + "/KAVRO.EXE", "MZ");
            WriteAll(folder + "/KAVRO.CFG", cfg);
        }
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", a);
        StoreRegistryString(scripted, LumarcKey(), "KavroCmdLine", "-c");
    }
};

// The draft a session end keeps for the file when its pages showed these
// bytes with Stereo ticked and the command line edited.
UnappliedDraft DraftFor(const QString& file, const QByteArray& shown)
{
    ConfigLineList lines;
    lines.SetText(shown);
    UnappliedDraft draft;
    draft.configFile = CanonicalConfigPath(file);
    draft.shownSize = shown.size();
    draft.shownDigest = DraftDigest(shown);
    LoadSettingsFromConfig(lines, draft.settings);
    draft.settings.Stereo = 1;
    draft.commandLine = QStringLiteral("-c -z");
    return draft;
}

} // namespace

class DraftOfferTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void offeredBack_data()
    {
        QTest::addColumn<QString>("draftOf");  // "a", "b": whose KAVRO.CFG
        QTest::addColumn<bool>("fileChanged"); // since the pages showed it
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("Yes") << "a" << false << MsgResult::Yes;
        QTest::newRow("No") << "a" << false << MsgResult::No;
        QTest::newRow("the file changed since, Yes") << "a" << true << MsgResult::Yes;
        QTest::newRow("another folder's file, Yes") << "b" << false << MsgResult::Yes;
        QTest::newRow("another folder's file, No") << "b" << false << MsgResult::No;
    }
    void offeredBack()
    {
        QFETCH(QString, draftOf);
        QFETCH(bool, fileChanged);
        QFETCH(MsgResult, answer);
        MainWindow w;
        const Folders folders(w.scripted);
        const QString folder = draftOf == "a" ? folders.a : folders.b;
        const QString file = folder + "/KAVRO.CFG";
        QVERIFY(SaveUnappliedDraft(DraftFor(file, folders.cfg)).isEmpty());
        if (fileChanged)
            WriteAll(file, "; mine\r\nStereo = 0\r\nVideoMode = 2\r\n");
        const QByteArray onDisk = ReadAll(file);
        w.scripted.messageAnswers = {answer};

        w.Start();

        const QList<Asked> asked = w.scripted.AskedOf("MessageBox");
        QCOMPARE(asked.size(), 1);
        const QString text = asked.first().text;
        QVERIFY2(text.startsWith(FmtLoadStr(StringId::OfferUnappliedDraft, file)), qPrintable(text));
        QCOMPARE(text.contains("changed since"), fileChanged);
        QCOMPARE(text.contains("The pages show '" + folders.a + "/KAVRO.CFG'"), draftOf == "b");
        QCOMPARE(asked.first().icon, fileChanged ? MsgIcon::Warning : MsgIcon::Question);
        QCOMPARE(LoadUnappliedDraft().draft, std::nullopt); // let go either way

        const bool shown = answer == MsgResult::Yes;
        const QString taken = shown ? folder : folders.a;
        QCOMPARE(w.Child<QLineEdit>("KavroDirEdit")->text(), taken);
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroDir"), std::optional<QString>(taken));
        QCOMPARE(w.Child<QCheckBox>("StereoCheck")->isChecked(), shown);
        QCOMPARE(w.Child<QLineEdit>("KAVROCmdLineEdit")->text(), QString(shown ? "-c -z" : "-c"));
        QCOMPARE(w->isWindowModified(), shown);
        QCOMPARE(ReadAll(file), onDisk); // shown, not applied

        // Apply writes them into the draft's file, the file's own lines kept.
        if (!shown)
            return;
        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ApplyButtonClick();
        ConfigLineList written;
        written.SetText(ReadAll(file));
        QCOMPARE(written.Line(0).toByteArray(), QByteArray("; mine"));
        QCOMPARE(written.GetValue("Stereo", "-"), QByteArray("1"));
        QVERIFY(!w->isWindowModified());
    }

    // A draft that is damaged is said, and let go.
    void damagedDraftIsSaidAndLetGo()
    {
        MainWindow w;
        const Folders folders(w.scripted);
        WriteAll(UnappliedDraftPath(), "LUMARC-UNAPPLIED-DRAFT 1\nFile=/x\n"); // no end line
        w.Start();
        const QList<Asked> asked = w.scripted.AskedOf("MessageBox");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().icon, MsgIcon::Warning);
        QVERIFY2(asked.first().text.contains("damaged"), qPrintable(asked.first().text));
        QVERIFY(!QFileInfo::exists(UnappliedDraftPath()));
        QVERIFY(!w->isWindowModified());
    }

    // A draft kept earlier (a save of the session whose changes were applied
    // since) goes when the session ends with nothing to apply: the next
    // start offers nothing.
    void sessionEndWithoutChangesLetsAnOlderDraftGo()
    {
        MainWindow w;
        const Folders folders(w.scripted);
        w.Start();
        QVERIFY(SaveUnappliedDraft(DraftFor(folders.a + "/KAVRO.CFG", folders.cfg)).isEmpty());
        w->EndWithoutQuestions();
        QCOMPARE(LoadUnappliedDraft().draft, std::nullopt);
        w.Restart();
        QVERIFY(w.scripted.asked.isEmpty());
    }

    // The session ends while the offer is open: nothing is shown or dropped,
    // and the draft stays for the next start.
    void sessionEndDuringTheOfferKeepsTheDraft()
    {
        MainWindow w;
        const Folders folders(w.scripted);
        const UnappliedDraft draft = DraftFor(folders.a + "/KAVRO.CFG", folders.cfg);
        QVERIFY(SaveUnappliedDraft(draft).isEmpty());
        w.scripted.messageAnswers = {MsgResult::Yes};
        bool ended = false;
        // The first event loop after the window is made is the offer's.
        QTimer::singleShot(0, [&ended] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TMainForm*>(window)) {
                    form->EndWithoutQuestions();
                    ended = true;
                }
        });
        w.Start();
        QVERIFY(ended);
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 1);
        QCOMPARE(LoadUnappliedDraft().draft, std::optional<UnappliedDraft>(draft));
        QVERIFY(!w.Child<QCheckBox>("StereoCheck")->isChecked());
    }
};

QTEST_MAIN(DraftOfferTest)
#include "test_draft_offer.moc"
