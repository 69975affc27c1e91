// The unapplied draft: what it keeps comes back byte for byte, a damaged
// file gives no draft, and the state folder holds one draft at a time.
#include "core/StateFolder.h"
#include "core/UnappliedDraft.h"
#include "support/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// A draft in which every kind of value differs from its default, with bytes
// that a line format could lose: a newline, "=", "%", bytes that are not
// UTF-8.
UnappliedDraft Sample()
{
    UnappliedDraft draft;
    draft.configFile = QFile::decodeName("/games/k\xE9vro dir/=%/KAVRO.CFG");
    draft.shownSize = 1234;
    draft.shownDigest = DraftDigest("what the pages showed");
    draft.commandLine = QStringLiteral("-u -g 3 \u00E9\u20AC=%");
    draft.settings.Stereo = 1;
    draft.settings.VideoMode = 255;
    draft.settings.Player2Device = 6;
    draft.settings.ScanKey1 = "1, 2,3";
    draft.settings.SaveDirectory = QByteArray("C:\\SAVES\n%41=\xFF", 13);
    draft.settings.GameDirectory = QByteArray();
    return draft;
}

// The draft's text with its end line made anew for the lines before it, as
// a program that wrote them would have.
QByteArray Signed(QByteArray text)
{
    const qsizetype end = text.lastIndexOf("End=");
    text.truncate(end);
    return text + "End=" + DraftDigest(text).toHex() + '\n';
}

} // namespace

class TestUnappliedDraft : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }
    void cleanup() { QFile::remove(UnappliedDraftPath()); }

    void keepsEveryByte_data()
    {
        QTest::addColumn<UnappliedDraft>("draft");
        QTest::newRow("every kind of value") << Sample();
        UnappliedDraft unknown = Sample();
        unknown.shownSize = -1;
        unknown.shownDigest.clear();
        QTest::newRow("what the file held not known") << unknown;
        UnappliedDraft empty;
        empty.configFile = QStringLiteral("/k/KAVRO.CFG");
        empty.shownSize = 0;
        empty.shownDigest = DraftDigest({});
        QTest::newRow("defaults, an empty file") << empty;
    }
    void keepsEveryByte()
    {
        QFETCH(UnappliedDraft, draft);
        QCOMPARE(DecodeUnappliedDraft(EncodeUnappliedDraft(draft)), std::optional(draft));
        QVERIFY(SaveUnappliedDraft(draft).isEmpty());
        const UnappliedDraftRead read = LoadUnappliedDraft();
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(read.draft, std::optional(draft));
    }

    // Any damage gives no draft: cut short anywhere, one byte changed,
    // values that no draft holds even when the end line fits them.
    void damagedGivesNone_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = EncodeUnappliedDraft(Sample());
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut before the end line") << good.left(good.lastIndexOf("End="));
        QTest::newRow("cut in the end line") << good.left(good.size() - 10);
        QTest::newRow("no last newline") << good.chopped(1);
        QByteArray flipped = good;
        flipped[good.indexOf("Stereo=") + 7] = '0';
        QTest::newRow("a value changed") << flipped;
        QTest::newRow("other magic") << Signed(QByteArray(good).replace("DRAFT 1", "DRAFT 2"));
        QTest::newRow("number past 255") << Signed(QByteArray(good).replace("VideoMode=255", "VideoMode=256"));
        QTest::newRow("negative number") << Signed(QByteArray(good).replace("Stereo=1", "Stereo=-1"));
        QTest::newRow("number with a sign") << Signed(QByteArray(good).replace("Stereo=1", "Stereo=+1"));
        QTest::newRow("no file") << Signed(QByteArray(good).replace(
            good.mid(good.indexOf("File="), good.indexOf('\n', good.indexOf("File=")) - good.indexOf("File=") + 1),
            ""));
        QTest::newRow("size without digest") << Signed(
            QByteArray(good).replace("ShownDigest=" + DraftDigest("what the pages showed").toHex(), "ShownDigest="));
        QTest::newRow("short digest") << Signed(
            QByteArray(good).replace("ShownDigest=" + DraftDigest("what the pages showed").toHex(),
                                     "ShownDigest=" + DraftDigest("what the pages showed").toHex().left(62)));
        QTest::newRow("line without a name") << Signed(QByteArray(good).replace("Stereo=1\n", "Stereo=1\n=x\n"));
    }
    void damagedGivesNone()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(DecodeUnappliedDraft(bytes), std::nullopt);
        QVERIFY(LumarcFolder::State(LumarcFolder::Make::Yes).Usable());
        WriteAll(UnappliedDraftPath(), bytes);
        const UnappliedDraftRead read = LoadUnappliedDraft();
        QCOMPARE(read.draft, std::nullopt);
        QVERIFY2(read.error.contains(UnappliedDraftPath()), qPrintable(read.error));
    }

    // A later version's draft: a setting it lacks takes its default, a line
    // it does not know is passed over.
    void otherVersionsSettings()
    {
        QByteArray text = EncodeUnappliedDraft(Sample());
        text.replace("Setting.Stereo=1\n", "").replace("Setting.Sound=", "Setting.NewOne=7\nSetting.Sound=");
        const std::optional<UnappliedDraft> draft = DecodeUnappliedDraft(Signed(text));
        QVERIFY(draft);
        UnappliedDraft expected = Sample();
        expected.settings.Stereo = 0; // its default
        QCOMPARE(*draft, expected);
    }

    void oneDraftAtATime()
    {
        QCOMPARE(LoadUnappliedDraft().draft, std::nullopt); // none yet, and no error
        QVERIFY(LoadUnappliedDraft().error.isEmpty());
        UnappliedDraft first = Sample();
        UnappliedDraft second = Sample();
        second.configFile = QStringLiteral("/other/KAVRO.CFG");
        QVERIFY(SaveUnappliedDraft(first).isEmpty());
        QVERIFY(SaveUnappliedDraft(second).isEmpty());
        QCOMPARE(LoadUnappliedDraft().draft, std::optional(second));
        QCOMPARE(QFileInfo(UnappliedDraftPath()).path(), StateFolderPath());
        QVERIFY(DropUnappliedDraft().isEmpty());
        QVERIFY(!QFileInfo::exists(UnappliedDraftPath()));
        QVERIFY(DropUnappliedDraft().isEmpty()); // none is no failure
    }

    // A state folder that cannot be made: the save says why, naming the file.
    void saveThatFailsSaysWhy()
    {
        const QByteArray old = qgetenv("XDG_STATE_HOME");
        QTemporaryDir dir;
        WriteAll(dir.filePath("file"), "not a folder");
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("file")));
        const QString failure = SaveUnappliedDraft(Sample());
        qputenv("XDG_STATE_HOME", old);
        QVERIFY2(failure.contains(dir.filePath("file/Lumarc/unapplied-draft")), qPrintable(failure));
    }

    // Whether the file still holds what the pages showed: its size and
    // digest decide; a file that is gone held nothing.
    void fileUnchanged_data()
    {
        QTest::addColumn<QByteArray>("shown"); // what the draft says the file held
        QTest::addColumn<bool>("known");       // the draft knows it
        QTest::addColumn<QByteArray>("now");   // what the file holds now
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("as shown") << QByteArray("Stereo = 2\r\n") << true << QByteArray("Stereo = 2\r\n") << true
                                  << true;
        QTest::newRow("same size, other bytes")
            << QByteArray("Stereo = 2\r\n") << true << QByteArray("Stereo = 3\r\n") << true << false;
        QTest::newRow("grown") << QByteArray("A = 1\r\n") << true << QByteArray("A = 1\r\nB = 2\r\n") << true << false;
        QTest::newRow("gone, was empty") << QByteArray() << true << QByteArray() << false << true;
        QTest::newRow("gone, held lines") << QByteArray("A = 1\r\n") << true << QByteArray() << false << false;
        QTest::newRow("not known") << QByteArray() << false << QByteArray() << true << false;
    }
    void fileUnchanged()
    {
        QFETCH(QByteArray, shown);
        QFETCH(bool, known);
        QFETCH(QByteArray, now);
        QFETCH(bool, exists);
        QFETCH(bool, unchanged);
        QTemporaryDir dir;
        UnappliedDraft draft;
        draft.configFile = dir.filePath("KAVRO.CFG");
        if (known) {
            draft.shownSize = shown.size();
            draft.shownDigest = DraftDigest(shown);
        }
        if (exists)
            WriteAll(draft.configFile, now);
        QCOMPARE(DraftFileUnchanged(draft), unchanged);
    }

private:
    QTemporaryDir m_state;
};

QTEST_GUILESS_MAIN(TestUnappliedDraft)
#include "test_unapplied_draft.moc"
