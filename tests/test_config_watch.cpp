// KAVRO.CFG changed by another program while the main window is open: the
// question it brings, when it comes and when it does not. The file is
// changed for real, in place or replaced by rename as editors save. The
// watch's quiet time is driven by the tests: it is set so long that it never
// ends by itself, and the tests let it end (Look) when the writes are done,
// so that "no question" is known without waiting. One test lets the file
// system and the quiet time run by themselves.
#include "core/ConfigFileWatch.h"
#include "forms/dialogs/FFavorites.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdio>

using namespace lumarc;
using namespace lumarc::test;

namespace {

const QString kQuestion = QStringLiteral("KAVRO.CFG was changed by another program.\n\nRead it again?");
constexpr int kTimeoutMs = 5000;
// Never ends by itself within a test.
constexpr std::chrono::hours kNever{1};

enum class Change { InPlace, ByRename };

// As the emulator writes: the same file truncated and written again.
void WriteInPlace(const QString& path, const QByteArray& bytes) { WriteAll(path, bytes); }

// As editors save: a new file beside the old one, renamed over it.
void ReplaceByRename(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".new");
    WriteInPlace(temporary, bytes);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot rename over %s", qPrintable(path));
}

void ChangeFile(Change how, const QString& path, const QByteArray& bytes)
{
    if (how == Change::InPlace)
        WriteInPlace(path, bytes);
    else
        ReplaceByRename(path, bytes);
}

QByteArray FrameSkipFile(int frameSkip)
{
    return "; written by the emulator\r\nFrameSkip = " + QByteArray::number(frameSkip) + "\r\nSound = 1\r\n";
}

// The main window, active, showing the KAVRO.CFG of a temporary emulator
// directory with FrameSkip 3.
struct RunningWindow : MainWindow {
    QTemporaryDir emulator;
    QString config = emulator.filePath(QStringLiteral("KAVRO.CFG"));

    RunningWindow()
    {
        WriteInPlace(config, FrameSkipFile(3));
        Build();
        form->UseKavroDir(emulator.path());
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qFatal("the main window did not become active");
        form->ReadConfigButtonClick();
        Watch()->SetQuietTime(kNever);
    }
    // The window goes before the directory whose file it watches.
    ~RunningWindow() { form.reset(); }
    QLineEdit* KavroDirEdit() const { return Child<QLineEdit>(QStringLiteral("KavroDirEdit")); }
    int FrameSkipShown() const { return Child<QSpinBox>(QStringLiteral("FrameSkipSpin"))->value(); }
    ConfigFileWatch* Watch() const { return form->findChild<ConfigFileWatch*>(); }
    // The quiet time ends now: the watch looks at the file.
    void Look() const { Watch()->Settle(); }
    // The change questions asked so far.
    int Questions() const
    {
        int count = 0;
        for (const Asked& asked : scripted.AskedOf(QStringLiteral("MessageBox")))
            count += asked.text.startsWith(kQuestion) ? 1 : 0;
        return count;
    }
};

} // namespace

class TestConfigWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noticedByItself_data();
    void noticedByItself();
    void changeAsksOnce_data();
    void changeAsksOnce();
    void noQuestion_data();
    void noQuestion();
    void burstAsksOnce();
    void waitsForTheUser_data();
    void waitsForTheUser();
    void followsTheFileRead();
    void outsideLinesSurviveTheCloseTimeApply_data();
    void outsideLinesSurviveTheCloseTimeApply();
};

void TestConfigWatch::noticedByItself_data()
{
    QTest::addColumn<Change>("how");
    QTest::newRow("written in place") << Change::InPlace;
    QTest::newRow("replaced by rename") << Change::ByRename;
}

void TestConfigWatch::noticedByItself()
{
    // The file system's word and the quiet time, running by themselves: a
    // change asks, and so does a change written in place into the file that
    // replaced the old one.
    QFETCH(Change, how);
    RunningWindow window;
    window.Watch()->SetQuietTime(ConfigFileWatch::kDefaultQuietTime);
    window.scripted.messageAnswers = {MsgResult::No, MsgResult::No};
    ChangeFile(how, window.config, FrameSkipFile(7));
    QTRY_COMPARE_WITH_TIMEOUT(window.Questions(), 1, kTimeoutMs);
    WriteInPlace(window.config, FrameSkipFile(8));
    QTRY_COMPARE_WITH_TIMEOUT(window.Questions(), 2, kTimeoutMs);
    QCOMPARE(window.scripted.unscripted, QStringList());
}

void TestConfigWatch::changeAsksOnce_data()
{
    QTest::addColumn<Change>("how");
    QTest::addColumn<bool>("heldOpen"); // a reader keeps the old file open meanwhile
    QTest::addColumn<MsgResult>("answer");

    QTest::newRow("written in place, Yes") << Change::InPlace << false << MsgResult::Yes;
    QTest::newRow("replaced by rename, Yes") << Change::ByRename << false << MsgResult::Yes;
    QTest::newRow("written in place, No") << Change::InPlace << false << MsgResult::No;
    QTest::newRow("replaced by rename, No") << Change::ByRename << false << MsgResult::No;
    QTest::newRow("replaced while a reader holds it, No") << Change::ByRename << true << MsgResult::No;
}

void TestConfigWatch::changeAsksOnce()
{
    QFETCH(Change, how);
    QFETCH(bool, heldOpen);
    QFETCH(MsgResult, answer);

    RunningWindow window;
    window.scripted.messageAnswers = {answer, MsgResult::No};
    QCOMPARE(window.FrameSkipShown(), 3);
    QFile reader(window.config);
    if (heldOpen)
        QVERIFY(reader.open(QIODevice::ReadOnly));

    ChangeFile(how, window.config, FrameSkipFile(7));
    window.Look();
    QCOMPARE(window.Questions(), 1);
    const Asked question = window.scripted.AskedOf(QStringLiteral("MessageBox")).last();
    QCOMPARE(question.caption, QStringLiteral("Lumarc"));
    QCOMPARE(question.buttons, MsgButtons::YesNo);
    QCOMPARE(question.icon, MsgIcon::Question);

    // Yes reads the file as Read does; No keeps what is shown.
    const int shown = answer == MsgResult::Yes ? 7 : 3;
    QCOMPARE(window.FrameSkipShown(), shown);
    QCOMPARE(int(window.state.EmulatorSettings.FrameSkip), shown);

    // The change answered is not asked about again, not even when the file
    // is written once more with the same bytes ...
    WriteInPlace(window.config, FrameSkipFile(7));
    window.Look();
    QCOMPARE(window.Questions(), 1);
    // ... the next one is.
    WriteInPlace(window.config, FrameSkipFile(8));
    window.Look();
    QCOMPARE(window.Questions(), 2);
    QCOMPARE(window.scripted.unscripted, QStringList());
}

void TestConfigWatch::noQuestion_data()
{
    QTest::addColumn<QString>("action");

    QTest::newRow("Apply") << "apply";
    QTest::newRow("the same bytes written in place") << "same in place";
    QTest::newRow("the same bytes renamed over it") << "same by rename";
    QTest::newRow("the file deleted") << "delete";
    QTest::newRow("deleted, then written back as it was") << "delete and restore";
}

void TestConfigWatch::noQuestion()
{
    QFETCH(QString, action);

    RunningWindow window;
    const QByteArray before = FrameSkipFile(3);
    if (action == QLatin1String("apply")) {
        window->findChild<QSpinBox*>(QStringLiteral("FrameSkipSpin"))->setValue(5);
        window.scripted.messageAnswers = {MsgResult::Yes}; // overwrite
        window->ApplyButtonClick();
        QCOMPARE(window.scripted.asked.size(), 1);
        QVERIFY(QFile(window.config).size() > before.size()); // the file was written
    } else if (action == QLatin1String("same in place")) {
        WriteInPlace(window.config, before);
    } else if (action == QLatin1String("same by rename")) {
        ReplaceByRename(window.config, before);
    } else {
        QVERIFY(QFile::remove(window.config));
        if (action == QLatin1String("delete and restore")) {
            window.Look();
            WriteInPlace(window.config, before);
        }
    }

    window.Look();
    QCOMPARE(window.Questions(), 0);
    // The watch still sees the file by itself: a change by another program asks.
    window.scripted.messageAnswers = {MsgResult::No};
    window.Watch()->SetQuietTime(ConfigFileWatch::kDefaultQuietTime);
    WriteInPlace(window.config, FrameSkipFile(9));
    QTRY_COMPARE_WITH_TIMEOUT(window.Questions(), 1, kTimeoutMs);
}

void TestConfigWatch::burstAsksOnce()
{
    // An editor's save and the emulator's writes come in bursts.
    RunningWindow window;
    window.scripted.messageAnswers = {MsgResult::Yes};
    for (int n = 4; n <= 8; ++n)
        ChangeFile(n % 2 ? Change::ByRename : Change::InPlace, window.config, FrameSkipFile(n));
    window.Look();
    QCOMPARE(window.Questions(), 1);
    window.Look();
    QCOMPARE(window.Questions(), 1);
    QCOMPARE(window.FrameSkipShown(), 8); // the last write is read
}

void TestConfigWatch::waitsForTheUser_data()
{
    QTest::addColumn<QString>("blocker");

    QTest::newRow("another window active") << "window";
    QTest::newRow("a dialog of Lumarc open") << "dialog";
    QTest::newRow("a menu open") << "menu";
}

void TestConfigWatch::waitsForTheUser()
{
    QFETCH(QString, blocker);

    RunningWindow window;
    window.scripted.messageAnswers = {MsgResult::Yes};
    int askedWhileBlocked = -1;
    const auto changeAndWait = [&] {
        ChangeFile(Change::ByRename, window.config, FrameSkipFile(6));
        window.Look();
        askedWhileBlocked = window.Questions();
    };

    if (blocker == QLatin1String("window")) {
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        changeAndWait();
        window->activateWindow();
    } else if (blocker == QLatin1String("dialog")) {
        ExpectWindow<TFavoritesDialog> favorites([&](TFavoritesDialog& dialog) {
            changeAndWait();
            dialog.reject();
        });
        window->ConfigPopupMenuClick();
        QVERIFY2(favorites.Done(), favorites.Failure());
        // The window system hands the activation back (this platform leaves
        // no window active when a dialog closes).
        window->activateWindow();
    } else {
        QMenu* menu = window->FavoritesPopupMenu();
        menu->popup(window->mapToGlobal(QPoint(10, 10)));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), menu, kTimeoutMs);
        changeAndWait();
        menu->hide();
    }

    QCOMPARE(askedWhileBlocked, 0);
    QTRY_COMPARE_WITH_TIMEOUT(window.Questions(), 1, kTimeoutMs);
    QCOMPARE(window.FrameSkipShown(), 6);
    window.Look();
    QCOMPARE(window.Questions(), 1);
}

void TestConfigWatch::followsTheFileRead()
{
    // Read of another directory watches its file instead; Yes reads the
    // file that changed.
    RunningWindow window;
    QTemporaryDir other;
    const QString otherConfig = other.filePath(QStringLiteral("KAVRO.CFG"));
    WriteInPlace(otherConfig, FrameSkipFile(1));
    window->UseKavroDir(other.path());
    window->ReadConfigButtonClick();
    QCOMPARE(window.FrameSkipShown(), 1);

    WriteInPlace(window.config, FrameSkipFile(4));
    window.Look();
    QCOMPARE(window.Questions(), 0);

    window.scripted.messageAnswers = {MsgResult::Yes};
    window.KavroDirEdit()->setText(window.emulator.path()); // not read yet
    ReplaceByRename(otherConfig, FrameSkipFile(2));
    window.Look();
    QCOMPARE(window.Questions(), 1);
    QCOMPARE(window.FrameSkipShown(), 2);
}

void TestConfigWatch::outsideLinesSurviveTheCloseTimeApply_data()
{
    QTest::addColumn<QByteArray>("outside"); // what the other program wrote
    QTest::addColumn<QStringList>("listed"); // what Apply's details list of it
    QTest::newRow("a line appended") << FrameSkipFile(3) + "SnapshotFormat = PCX\r\n" << QStringList();
    // A setting's line the pages show otherwise: replaced, and listed so.
    QTest::newRow("a setting's line changed") << FrameSkipFile(7) + "SnapshotFormat = PCX\r\n"
                                              << QStringList{"Line 2", "  old: FrameSkip = 7", "  new: FrameSkip = 3"};
}

void TestConfigWatch::outsideLinesSurviveTheCloseTimeApply()
{
    // An unapplied change, then another program writes the file; the player
    // keeps the pages and closes the window, applying: Apply asks its own
    // question with its details, and the file keeps the other program's
    // lines except those listed as replaced. Each question says what its
    // answers keep and drop.
    QFETCH(QByteArray, outside);
    QFETCH(QStringList, listed);
    RunningWindow window;
    window.Child<QSpinBox>(QStringLiteral("ExecuteSpin"))->setValue(50);
    ChangeFile(Change::ByRename, window.config, outside);
    window.scripted.messageAnswers = {MsgResult::No, MsgResult::Yes, MsgResult::Yes};
    window.Look();
    QCOMPARE(window.Questions(), 1);
    const QString changed = window.scripted.AskedOf(QStringLiteral("MessageBox")).at(0).text;
    QVERIFY2(changed.endsWith(QStringLiteral("Yes: the pages show the file as it is now; the changes not yet applied "
                                             "are dropped.\nNo: the pages stay as they are, with the changes; the "
                                             "next Apply keeps the other program's lines, except those it lists as "
                                             "changed.")),
             qPrintable(changed));

    window->close();
    const QList<Asked> asked = window.scripted.AskedOf(QStringLiteral("MessageBox"));
    QCOMPARE(asked.size(), 3);
    QVERIFY2(asked.at(1).text.contains(QStringLiteral("Yes: Apply shows what it writes into the file, then the window "
                                                      "closes.\nNo: the window closes; the changes are dropped")),
             qPrintable(asked.at(1).text));
    const Asked& overwrite = asked.at(2);
    QVERIFY(overwrite.text.startsWith(QStringLiteral("The file '%1' already exists.").arg(window.config)));
    QVERIFY2(overwrite.text.contains(QStringLiteral("The file was changed by another program after Lumarc read it: its "
                                                    "lines stay, except those the details list as changed.")),
             qPrintable(overwrite.text));
    QVERIFY(overwrite.text.endsWith(
        QStringLiteral("No: nothing is written, and the window stays open, with the changes.")));
    QVERIFY(!overwrite.details.contains(QStringLiteral("SnapshotFormat")));
    const QStringList details = overwrite.details.split(u'\n');
    if (!listed.isEmpty())
        QCOMPARE(details.mid(details.indexOf(listed.first()), listed.size()), listed);
    else
        QVERIFY(!overwrite.details.contains(QStringLiteral("old: FrameSkip")));

    const QByteArray written = ReadAll(window.config);
    QVERIFY2(written.contains("; written by the emulator\r\n") && written.contains("SnapshotFormat = PCX\r\n")
                 && written.contains("Execute = 50\r\n") && written.contains("FrameSkip = 3\r\n"),
             written.constData());
    QCOMPARE(window.scripted.unscripted, QStringList());
}

QTEST_MAIN(TestConfigWatch)
#include "test_config_watch.moc"
