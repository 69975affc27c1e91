// The end of the session inside one run: a signal through the real self-pipe
// (SIGTERM, SIGHUP, SIGINT), and the session manager's save through a
// scripted ISessionEnd, end the run as File > Exit does but ask nothing: the
// registry is written and unapplied changes are kept as the draft, while
// KAVRO.CFG is left as it was.
#include "core/ApplyUndo.h"
#include "core/UnappliedDraft.h"
#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FFavorites.h"
#include "forms/dialogs/FGames.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/main/Startup.h"
#include "platform/SessionEnd.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace lumarc;
using namespace lumarc::test;

namespace {

QApplication& App() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

// Runs the action once on the main window as soon as RunLumarc shows it. A
// run that is still going after the time limit has its windows closed, so
// that the test fails instead of hanging.
class OnMainWindow {
public:
    explicit OnMainWindow(std::function<void(TMainForm&)> action) : m_action(std::move(action))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* form = qobject_cast<TMainForm*>(window); form && form->isVisible()) {
                    m_poll.stop();
                    m_ran = true;
                    m_action(*form);
                    return;
                }
            }
        });
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, [] {
            CloseBlockingWindows();
            for (QWidget* window : QApplication::topLevelWidgets())
                window->close();
        });
        m_poll.start(10);
        m_deadline.start(kWindowTimeoutMs * 2);
    }
    bool Ran() const { return m_ran; }

private:
    std::function<void(TMainForm&)> m_action;
    QTimer m_poll;
    QTimer m_deadline;
    bool m_ran = false;
};

class ScriptedSessionEnd final : public ISessionEnd {
public:
    void SetHandler(std::function<void(SessionEndRequest)> h) override { handler = std::move(h); }
    std::function<void(SessionEndRequest)> handler;
};

// An emulator folder whose KAVRO.CFG the registry names.
struct Emulator {
    explicit Emulator(ScriptedPlatform& scripted)
    {
        WriteAll(file, cfg);
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", dir.path());
        StoreRegistryString(scripted, LumarcKey(), "KavroCmdLine", "-c");
    }
    QTemporaryDir dir;
    QString file = dir.filePath("KAVRO.CFG");
    QByteArray cfg = "Stereo = 0\r\nVideoMode = 5\r\n";
};

// The pages changed as a player would: a tick and a switch typed.
void ChangePages(TMainForm& form)
{
    Child<QCheckBox>(&form, "StereoCheck")->click();
    QTest::keyClicks(Child<QLineEdit>(&form, "KAVROCmdLineEdit"), " -z");
}

} // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void signalEndsWithoutQuestions_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("changed");
        for (const auto& [name, signal] : {std::pair{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}}) {
            QTest::addRow("%s, changes not applied", name) << signal << true;
            QTest::addRow("%s, nothing to apply", name) << signal << false;
        }
    }
    void signalEndsWithoutQuestions()
    {
        QFETCH(int, signal);
        QFETCH(bool, changed);
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QtSessionEnd sessionEnd;
        platform.sessionEnd = &sessionEnd;
        const Emulator emulator(scripted);
        struct sigaction before {};
        QCOMPARE(sigaction(signal, nullptr, &before), 0);

        OnMainWindow window([&](TMainForm& form) {
            if (changed)
                ChangePages(form);
            QCOMPARE(form.isWindowModified(), changed);
            std::raise(signal);
        });
        QCOMPARE(RunLumarc(App(), platform, {}), 0);
        QVERIFY(window.Ran());

        QVERIFY2(scripted.asked.isEmpty(), qPrintable(scripted.asked.value(0).text));
        QCOMPARE(scripted.runsLeftRunning, 1); // runs still going are kept as left running
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroCmdLine"),
                 std::optional<QString>(changed ? "-c -z" : "-c"));
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::optional<QString>(emulator.dir.path()));
        QCOMPARE(ReadAll(emulator.file), emulator.cfg); // nothing applied
        const UnappliedDraftRead read = LoadUnappliedDraft();
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(bool(read.draft), changed);
        if (changed) {
            QCOMPARE(read.draft->configFile, CanonicalConfigPath(emulator.file));
            QCOMPARE(read.draft->settings.Stereo, quint8(1));
            QCOMPARE(read.draft->settings.VideoMode, quint8(5));
            QCOMPARE(read.draft->commandLine, QString("-c -z"));
            QVERIFY(DraftFileUnchanged(*read.draft));
        }
        // Past the run the signal acts as it did before it.
        struct sigaction now {};
        QCOMPARE(sigaction(signal, nullptr, &now), 0);
        QVERIFY(now.sa_handler == before.sa_handler);
        QVERIFY(!sessionEnd.IsListening());
    }

    // The session manager saves the session: the registry and the draft are
    // kept at once and the run goes on; the close that the logout brings
    // next asks nothing and keeps what the pages show then.
    void sessionSaveKeepsAndCloseAsksNothing()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        ScriptedSessionEnd sessionEnd;
        platform.sessionEnd = &sessionEnd;
        const Emulator emulator(scripted);

        OnMainWindow window([&](TMainForm& form) {
            ChangePages(form);
            QVERIFY(sessionEnd.handler);
            sessionEnd.handler(SessionEndRequest::Save);
            QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-c -z"));
            const UnappliedDraftRead saved = LoadUnappliedDraft();
            QVERIFY(saved.draft);
            QCOMPARE(saved.draft->settings.Stereo, quint8(1));
            QVERIFY(form.isVisible()); // the run goes on
            QTest::keyClicks(Child<QLineEdit>(&form, "KAVROCmdLineEdit"), " -y");
            form.close();
        });
        QCOMPARE(RunLumarc(App(), platform, {}), 0);
        QVERIFY(window.Ran());
        QVERIFY2(scripted.asked.isEmpty(), qPrintable(scripted.asked.value(0).text));
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-c -z -y"));
        QCOMPARE(LoadUnappliedDraft().draft->commandLine, QString("-c -z -y"));
        QCOMPARE(ReadAll(emulator.file), emulator.cfg);
        QVERIFY(!sessionEnd.handler); // let go at the end of the run
    }

    // The window deleted while one of its questions or dialogs is open, as
    // whatever the box's own loop runs may do: the handler that opened it
    // touches nothing of the window, nor the dialog, after.
    void windowDeletedWhileABoxIsOpen_data()
    {
        QTest::addColumn<QString>("open");
        QTest::newRow("About box") << "about";
        QTest::newRow("KAVRO Location dialog") << "location";
        QTest::newRow("the new folder's question") << "folder";
        QTest::newRow("Games window") << "games";
        QTest::newRow("favourites dialog") << "favorites";
    }
    void windowDeletedWhileABoxIsOpen()
    {
        QFETCH(QString, open);
        QTemporaryDir emu;
        WriteAll(emu.filePath("KAVRO.CFG"), "Stereo = 1\r\n");
        WriteAll(emu.filePath("KAVRO.EXE"), "MZ");
        MainWindow w;
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", emu.path());
        w.Start();
        const QPointer<TMainForm> form = w.form.get();
        const auto deleteWindow = [&w] { w.form.reset(); };
        if (open == "about") {
            ExpectWindow<TAboutBox> box([&](TAboutBox&) { deleteWindow(); });
            w.Child<QAction>("AboutMenu")->trigger();
        } else if (open == "location") {
            ExpectWindow<TKavroDirDialog> dialog([&](TKavroDirDialog&) { deleteWindow(); });
            w.Child<QPushButton>("BrowseButton1")->click();
        } else if (open == "games") {
            ExpectWindow<TGamesDialog> dialog([&](TGamesDialog&) { deleteWindow(); });
            w.Child<QAction>("GamesMenu")->trigger();
        } else if (open == "favorites") {
            ExpectWindow<TFavoritesDialog> dialog([&](TFavoritesDialog&) { deleteWindow(); });
            w.Child<QAction>("ConfigureMenu")->trigger();
        } else {
            // A folder without KAVRO.EXE, left: the question's loop deletes
            // the window.
            auto* edit = w.Child<QLineEdit>("KavroDirEdit");
            edit->setText(emu.filePath("elsewhere"));
            QTimer::singleShot(0, deleteWindow);
            Q_EMIT edit->editingFinished();
            QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 1);
        }
        QVERIFY(!form);
    }

    // Start-up is still asking (the first start's location dialog): the end
    // closes the dialog, asks nothing more and never enters the loop.
    void signalDuringStartupQuestion()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QtSessionEnd sessionEnd;
        platform.sessionEnd = &sessionEnd;
        StoreRegistryString(scripted, LumarcKey(), "KavroCmdLine", "-c");
        bool asked = false;
        QTimer raiser;
        QObject::connect(&raiser, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() && !asked) {
                asked = true;
                std::raise(SIGTERM);
            }
        });
        raiser.start(10);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { CloseBlockingWindows(); });
        deadline.start(kWindowTimeoutMs * 2);

        QCOMPARE(RunLumarc(App(), platform, {}), 0);
        QVERIFY(asked);
        QVERIFY(deadline.isActive()); // ended by the signal, not by the test's limit
        QVERIFY(scripted.asked.isEmpty());
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-c"));
        QCOMPARE(LoadUnappliedDraft().draft, std::nullopt);
    }
};

QTEST_MAIN(TestSessionEnd)
#include "test_session_end.moc"
