// The end of the session for the program itself, on an X server of the
// test's own: a tick left unapplied, or the close question open, then
// SIGTERM, SIGHUP or SIGINT, as a logout, a closed terminal or Ctrl+C sends
// it, or a logout through a session manager of the test's own (XSMP, libSM):
// a save of the session that would allow questions, then the end. Lumarc
// ends within a second with exit status 0 and no sanitizer report, asking
// nothing, having written what its close writes (the favourites closed up,
// the command line) and kept the tick as the draft, not applied.
#include "core/ApplyUndo.h"
#include "core/ContentDigest.h"
#include "core/UnappliedDraft.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The favourites with a gap ("1" is missing), which the close writes back
// closed up: the mark that the write-back ran.
QByteArray RegistryWithGap(const RealLumarc& lumarc)
{
    // Count says 3 but only "0" and "2" are there. Closed up, second.smc moves from "2" to "1" and
    // Count drops to 2, which is what both tests look for after the end.
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\"" + lumarc.emu.toUtf8()
        + "\"\r\n\"KavroCmdLine\"=\"-c\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\r\n\"Count\"=\"3\"\r\n"
          "\"0\"=\"/roms/first.smc\"\r\n\"2\"=\"/roms/second.smc\"\r\n\r\n";
}

// A session manager with one client at a time, served on a thread of its
// own (a client's registration waits for the reply): it registers the
// client, and on Logout() asks it to save for a shutdown with any
// interaction allowed, and tells it to die once it has saved. What the
// client did is recorded.
class SessionManager {
public:
    // Sets up in a fixed order: the protocol, the listening sockets, the address, the wake pipe,
    // and the thread last, so that what Serve() reads is in place before it runs. A failure on the
    // way leaves m_ready false and no thread started.
    SessionManager()
    {
        // A client that goes is no reason to end the test (the default
        // handler exits the process).
        IceSetIOErrorHandler([](IceConn) {});
        char error[256] = {};
        // SmsInitialize comes first because it makes the XSMP protocol known to libICE, and
        // listening is tried only if that worked. The "this" given here comes back to NewClient as
        // its data.
        m_ready = SmsInitialize("lumarc-test", "1", NewClient, this, AnyHost, sizeof error, error)
            && IceListenForConnections(&m_listenCount, &m_listen, sizeof error, error);
        if (!m_ready) {
            m_error = QString::fromLocal8Bit(error);
            return;
        }
        // Lets a client in by its host when it brings no authentication data, so the test needs no
        // cookie file.
        for (int i = 0; i < m_listenCount; ++i)
            IceSetHostBasedAuthProc(m_listen[i], AnyHost);
        // The ids of the listening sockets, joined in the form that SESSION_MANAGER takes. The
        // string is the caller's to free.
        char* ids = IceComposeNetworkIdList(m_listenCount, m_listen);
        m_address = QString::fromLatin1(ids);
        std::free(ids);
        m_ready = ::pipe(m_wake) == 0;
        if (m_ready)
            m_thread = std::thread([this] { Serve(); });
    }
    // The flag is set before the byte is written, so the woken loop finds it. The thread is joined
    // before the pipe and the listening sockets go, since Serve() still polls them until then.
    ~SessionManager()
    {
        m_stop = true;
        // Not joinable when the constructor stopped early; then there is no loop to wake, and the
        // pipe may not exist.
        if (m_thread.joinable()) {
            (void)!::write(m_wake[1], "x", 1);
            m_thread.join();
        }
        for (const int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
        if (m_listen)
            IceFreeListenObjs(m_listenCount, m_listen);
    }
    // The thread and the libSM callbacks hold the address of this object, so it must not be
    // copied.
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    bool Ready() const { return m_ready; }
    QString Error() const { return m_error; }
    QString Address() const { return m_address; }
    bool Registered() const { return m_registered; }
    // True once the client has reported its save and been sent the message to die; it does not say
    // that the process has ended.
    bool SavedAndDied() const { return m_died; }
    int Interactions() const { return m_interactions; }
    bool SaveSucceeded() const { return m_saveSucceeded; }
    // Sends nothing itself: it leaves a flag and wakes Serve(), so that the libSM calls on the
    // connection stay on the one thread. It returns at once, before the client has heard of the
    // logout.
    void Logout()
    {
        m_logout = true;
        (void)!::write(m_wake[1], "x", 1);
    }

private:
    static Bool AnyHost(char*) { return True; }

    // libSM calls this for a client that opens an XSMP connection. It fills the table of
    // callbacks, each with this manager as its data, and the mask names the entries that are
    // filled. They run inside IceProcessMessages, on the thread of Serve().
    static Status NewClient(SmsConn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**)
    {
        auto* self = static_cast<SessionManager*>(data);
        *callbacks = {};
        // A client without an earlier session passes null as its previous id, which free()
        // accepts. An id that is passed is dropped, and a new one is given each time. m_client is
        // set before m_registered, so whoever sees Registered() true can log out a known client.
        callbacks->register_client = {[](SmsConn conn, SmPointer d, char* previous) -> Status {
                                          auto* sm = static_cast<SessionManager*>(d);
                                          std::free(previous);
                                          char* id = SmsGenerateClientID(conn);
                                          const Status status = SmsRegisterClientReply(conn, id);
                                          std::free(id);
                                          sm->m_client = conn;
                                          sm->m_registered = true;
                                          return status;
                                      },
                                      self};
        // Counted, then granted at once: a client that wants to ask gets its turn, and the count
        // shows that it did.
        callbacks->interact_request = {[](SmsConn conn, SmPointer d, int) {
                                           ++static_cast<SessionManager*>(d)->m_interactions;
                                           SmsInteract(conn);
                                       },
                                       self};
        callbacks->interact_done = {[](SmsConn, SmPointer, Bool) {}, self};
        callbacks->save_yourself_request = {[](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}, self};
        // Phase 2 is for clients that must save after the others. With one client there is nobody
        // to wait for, so it may go on straight away.
        callbacks->save_yourself_phase2_request = {[](SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }, self};
        // The result is recorded before the client is told to die, so it is already there when the
        // process ends.
        callbacks->save_yourself_done = {[](SmsConn conn, SmPointer d, Bool success) {
                                             auto* sm = static_cast<SessionManager*>(d);
                                             sm->m_saveSucceeded = success;
                                             SmsDie(conn);
                                             sm->m_died = true;
                                         },
                                         self};
        // SmsCleanUp frees the SmsConn, so m_client is cleared first and a later Logout() finds no
        // client. The IceConn beneath it stays in m_connections until Serve() drops it.
        callbacks->close_connection = {[](SmsConn conn, SmPointer d, int count, char** reasons) {
                                           auto* sm = static_cast<SessionManager*>(d);
                                           SmFreeReasons(count, reasons);
                                           if (sm->m_client == conn)
                                               sm->m_client = nullptr;
                                           SmsCleanUp(conn);
                                       },
                                       self};
        // libSM hands the properties over to the callback, so each one is freed and then the
        // array. Nothing is kept of them, which is why get_properties answers with none.
        callbacks->set_properties = {[](SmsConn, SmPointer, int count, SmProp** properties) {
                                         for (int i = 0; i < count; ++i)
                                             SmFreeProperty(properties[i]);
                                         std::free(properties);
                                     },
                                     self};
        callbacks->delete_properties = {[](SmsConn, SmPointer, int count, char** names) {
                                            for (int i = 0; i < count; ++i)
                                                std::free(names[i]);
                                            std::free(names);
                                        },
                                        self};
        callbacks->get_properties = {[](SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }, self};
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
            | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
            | SmsGetPropertiesProcMask;
        // Nonzero accepts the client; zero would refuse it.
        return 1;
    }

    // One loop does all the work: it waits for a wake byte, a new connection or a message from a
    // client, and deals with what came. The sockets are listed anew each round because connections
    // come and go.
    void Serve()
    {
        while (!m_stop) {
            // The wake pipe is entry 0 and the listening sockets follow from entry 1. With two of
            // them and one client, the list has four entries and the client's is number 3.
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
            for (int i = 0; i < m_listenCount; ++i)
                fds.push_back({IceGetListenConnectionNumber(m_listen[i]), POLLIN, 0});
            for (IceConn conn : m_connections)
                fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
            // Without a time limit, so the thread sleeps until something happens. After a failed
            // wait, such as one broken by a signal, the results mean nothing and the loop starts
            // over.
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            // The bytes are read away, or the next poll would return at once. They carry no
            // meaning: the destructor writes the same byte as Logout(), and the flags tell the two
            // apart.
            if (fds[0].revents) {
                char bytes[16];
                (void)!::read(m_wake[0], bytes, sizeof bytes);
                // The exchange clears the flag, so one Logout() sends one save. With no client
                // registered the request is dropped, not kept for later. The save is for a
                // shutdown, with any interaction allowed, and not a hurried one.
                if (m_logout.exchange(false) && m_client)
                    SmsSaveYourself(m_client, SmSaveBoth, True, SmInteractStyleAny, False);
            }
            for (int i = 0; i < m_listenCount; ++i) {
                if (!fds[1 + i].revents)
                    continue;
                IceAcceptStatus status;
                // Null when the accept failed. An accepted connection is only begun here; its
                // authentication and protocol setup arrive as messages.
                if (IceConn conn = IceAcceptConnection(m_listen[i], &status))
                    m_connections.push_back(conn);
            }
            // Lost connections are gathered first and removed after the loop, so that erasing does
            // not shift the entries it is still going through.
            std::vector<IceConn> gone;
            for (std::size_t i = 0; i < m_connections.size(); ++i) {
                if (!fds[1 + m_listenCount + i].revents)
                    continue;
                IceConn conn = m_connections[i];
                // Reads what has come and runs the callbacks from NewClient. An I/O error means
                // that the other end has gone, a rejected status that the connection was turned
                // down.
                if (IceProcessMessages(conn, nullptr, nullptr) == IceProcessMessagesIOError
                    || IceConnectionStatus(conn) == IceConnectRejected)
                    gone.push_back(conn);
            }
            for (IceConn conn : gone) {
                std::erase(m_connections, conn);
                // The other end may be gone already, so the close must not wait for its agreement.
                IceSetShutdownNegotiation(conn, False);
                IceCloseConnection(conn);
            }
        }
    }

    bool m_ready = false;
    QString m_error;
    QString m_address;
    int m_listenCount = 0;
    IceListenObj* m_listen = nullptr;
    // Serve() reads from [0]; Logout() and the destructor write to [1]. Both stay -1 if the pipe
    // was never made, and the destructor then skips them.
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    // Touched by the serving thread alone, so it needs no lock. The members below it are atomic
    // because they carry state between threads or callbacks.
    std::vector<IceConn> m_connections;
    std::atomic<SmsConn> m_client{nullptr};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_logout{false};
    std::atomic<bool> m_registered{false};
    std::atomic<bool> m_died{false};
    std::atomic<bool> m_saveSucceeded{false};
    std::atomic<int> m_interactions{0};
};

} // namespace

class SessionEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void signalEndsWithinASecond_data()
    {
        // What is open when the signal comes: nothing but the window, or a
        // question or dialog with an event loop of its own.
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("open");
        // Three signals with two states each give six rows; the three below add dialogs for
        // SIGTERM alone. The first pair is spelled out so that the bare braces after it take its
        // type.
        for (const auto& [name, signal] : {std::pair{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}}) {
            QTest::addRow("%s, a tick not applied", name) << signal << QString();
            QTest::addRow("%s, the close question open", name) << signal << "close";
        }
        QTest::newRow("SIGTERM, the new folder's question open") << SIGTERM << "folder";
        QTest::newRow("SIGTERM, the KAVRO Location dialog open") << SIGTERM << "location";
        QTest::newRow("SIGTERM, the About box open") << SIGTERM << "about";
    }
    void signalEndsWithinASecond()
    {
        QFETCH(int, signal);
        QFETCH(QString, open);
        RealLumarc lumarc;
        // A comment and CRLF line ends are in the file so that the comparison of bytes at the end
        // would notice a rewrite, even one that kept the setting.
        const QByteArray cfg = "; the player's own\r\nEnterSkip = 0\r\n";
        const QString config = lumarc.emu + "/KAVRO.CFG";
        WriteAll(config, cfg);
        // Written before the start, so that the program loads the gap and has something to close
        // up.
        WriteAll(lumarc.RegistryPath(), RegistryWithGap(lumarc));
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {"alt+n"})); // ticks "Skip Enter Press at Beginning"
        // The star in the caption shows that the tick has been taken in. Without this wait the
        // signal could come before there was anything to keep.
        QVERIFY(!lumarc.WaitForWindow("Lumarc*").isEmpty());
        if (open == "close") {
            QVERIFY(lumarc.Keys(main, {"Escape"}));
            // The main window's caption has its star by now, so a window with the plain name is
            // the question.
            QVERIFY2(!lumarc.WaitForWindow("Lumarc").isEmpty(), "the close question did not come");
        } else if (open == "folder") {
            // A folder without KAVRO.EXE typed in the KAVRO Directory box and
            // left: asked whether to use it.
            QVERIFY(lumarc.Keys(main, {"alt+k", "ctrl+a"}));
            QVERIFY(lumarc.Type(main, lumarc.home.filePath("elsewhere")));
            QVERIFY(lumarc.Keys(main, {"Tab"}));
            QVERIFY2(!lumarc.WaitForWindow("Lumarc").isEmpty(), "the folder's question did not come");
        } else if (open == "location") {
            QVERIFY(lumarc.Keys(main, {"alt+k", "Tab", "space"})); // "..."
            QVERIFY(!lumarc.WaitForWindow("KAVRO Location").isEmpty());
        } else if (open == "about") {
            QVERIFY(lumarc.Keys(main, {"alt+h", "a"}));
            QVERIFY(!lumarc.WaitForWindow("About").isEmpty());
        }

        // Started only when everything is open, so that the second allowed covers the ending and
        // not the start of the program or the typing.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(::kill(pid_t(lumarc.Process().processId()), signal), 0);
        QVERIFY(lumarc.EndedCleanly());
        QVERIFY2(timer.elapsed() < 1000,
                 lumarc.Failure(QStringLiteral("lumarc took %1 ms to end").arg(timer.elapsed())).constData());

        const QByteArray registry = ReadAll(lumarc.RegistryPath());
        QVERIFY2(registry.contains("\"Count\"=\"2\"") && registry.contains("\"1\"=\"/roms/second.smc\"")
                     && registry.contains("\"KavroCmdLine\"=\"-c\"")
                     && registry.contains("\"KavroDir\"=\"" + lumarc.emu.toUtf8()
                                          + "\""), // a folder asked about is not taken
                 lumarc.Failure("registry.reg:\n" + registry).constData());
        QCOMPARE(ReadAll(config), cfg); // kept, not applied
        // Empty when no draft can be read from the file; the check that follows must come before
        // the draft is used.
        const std::optional<UnappliedDraft> draft =
            DecodeUnappliedDraft(ReadAll(lumarc.state + "/Lumarc/unapplied-draft"));
        QVERIFY2(draft, lumarc.Failure("no draft was kept").constData());
        QCOMPARE(draft->configFile, CanonicalConfigPath(config));
        // The file says 0 and the tick made it 1, so a draft holding 1 carries the player's change
        // and not a copy of the file.
        QCOMPARE(draft->settings.EnterSkip, quint8(1));
        QCOMPARE(draft->commandLine, QString("-c"));
        // The draft also records the size and digest of the KAVRO.CFG it was made against, here
        // those of the untouched bytes.
        QCOMPARE(draft->shownSize, cfg.size());
        QCOMPARE(draft->shownDigest, ContentDigest(cfg));
    }

    // A logout through the session manager: the save comes first (the
    // session manager would let Lumarc ask; it asks nothing), then the end.
    void sessionManagerLogout()
    {
        // Declared before the program, so it is destroyed after it and goes on serving for as long
        // as the program's object lives.
        SessionManager manager;
        QVERIFY2(manager.Ready(), qPrintable(manager.Error()));
        RealLumarc lumarc;
        const QByteArray cfg = "EnterSkip = 0\r\n";
        const QString config = lumarc.emu + "/KAVRO.CFG";
        WriteAll(config, cfg);
        WriteAll(lumarc.RegistryPath(), RegistryWithGap(lumarc));
        lumarc.environment.insert("SESSION_MANAGER", manager.Address());
        // libICE reads this file in place of the one in the user's home, which keeps the user's
        // own cookies out of the test.
        lumarc.environment.insert("ICEAUTHORITY", lumarc.home.filePath("ICEauthority"));
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!main.isEmpty());
        // An unregistered client would never be sent the save, and the test would then fail later
        // with a less telling message.
        QVERIFY2(manager.Registered(), lumarc.Failure("lumarc did not register with the session manager").constData());
        QVERIFY(lumarc.Keys(main, {"alt+n"}));
        QVERIFY(!lumarc.WaitForWindow("Lumarc*").isEmpty());

        QElapsedTimer timer;
        timer.start();
        // Returns at once, so the time measured takes in the save, the message to die and the
        // exit.
        manager.Logout();
        QVERIFY(lumarc.EndedCleanly());
        QVERIFY2(timer.elapsed() < 1000,
                 lumarc.Failure(QStringLiteral("lumarc took %1 ms to end").arg(timer.elapsed())).constData());
        QVERIFY(manager.SavedAndDied());
        QVERIFY(manager.SaveSucceeded());
        QCOMPARE(manager.Interactions(), 0); // no question held the logout

        const QByteArray registry = ReadAll(lumarc.RegistryPath());
        QVERIFY2(registry.contains("\"Count\"=\"2\"") && registry.contains("\"1\"=\"/roms/second.smc\""),
                 lumarc.Failure("registry.reg:\n" + registry).constData());
        QCOMPARE(ReadAll(config), cfg);
        const std::optional<UnappliedDraft> draft =
            DecodeUnappliedDraft(ReadAll(lumarc.state + "/Lumarc/unapplied-draft"));
        QVERIFY2(draft, lumarc.Failure("no draft was kept").constData());
        QCOMPARE(draft->settings.EnterSkip, quint8(1));
    }
};

int main(int argc, char** argv)
{
    // The test object is made inside the call, when the X server is there. qExec returns the
    // number of failed tests, so 0 is a pass.
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        SessionEndTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_session_end_x11.moc"
