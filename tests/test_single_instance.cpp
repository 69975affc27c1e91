// One Lumarc per user, the running side: what its socket puts up with from
// peers (lines too long or not ended, silence, crowds, a process out of file
// descriptors, a socket path too long to listen on), and what the window
// makes of the paths later starts hand over.
#include "core/LauncherUtils.h"
#include "forms/StringTable.h"
#include "forms/main/FMain.h"
#include "platform/QtPlatform.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The running Lumarc's side in a private folder of its own, with what it was
// handed in order.
struct Running {
    QTemporaryDir dir;
    LocalSingleInstance instance{dir.path()};
    QStringList handed;

    Running()
    {
        if (instance.ClaimOrHandOver(QString()) != ISingleInstance::Claim::First || !instance.IsListening())
            qFatal("the first start did not listen");
        instance.SetReceiver([this](const QString& rom) { handed << rom; });
    }

    QString SocketPath() const { return dir.filePath(LocalSingleInstance::SocketName()); }

    // A later start, in a thread of its own so that this one's event loop
    // can answer it.
    ISingleInstance::Claim HandOverFromAnotherStart(const QString& rom)
    {
        std::atomic<bool> done = false;
        ISingleInstance::Claim claim = ISingleInstance::Claim::Failed;
        std::thread start([&] {
            LocalSingleInstance later(dir.path());
            claim = later.ClaimOrHandOver(rom);
            done = true;
        });
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 15000);
        start.join(); // the start gives up after its own time limit at the latest
        return finished ? claim : ISingleInstance::Claim::Failed;
    }
};

// A peer of the socket made with plain system calls, so that it needs no
// event loop and costs one descriptor.
class Peer {
public:
    Peer() : m_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Peer()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Connect(const QString& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    // Sends the bytes while the event loop runs; false when the other side
    // closed before all of them went.
    bool Send(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        const bool ended = QTest::qWaitFor([&] {
            while (sent < bytes.size()) {
                const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    return n < 0 && errno != EAGAIN;
                sent += n;
            }
            return true;
        });
        return ended && sent == bytes.size();
    }

    // What the other side sent until it closed, while the event loop runs;
    // nullopt when it was still open after limitMs.
    std::optional<QByteArray> ReadToEnd(int limitMs = 10000)
    {
        QByteArray got;
        bool closed = false;
        closed = QTest::qWaitFor(
            [&] {
                char buffer[64];
                for (;;) {
                    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
                    if (n > 0) {
                        got.append(buffer, n);
                        continue;
                    }
                    closed = n == 0 || errno != EAGAIN;
                    return closed;
                }
            },
            limitMs);
        return closed ? std::optional<QByteArray>(got) : std::nullopt;
    }

    // Whether the other side has closed, without waiting.
    bool Closed() const
    {
        char byte;
        const ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN);
    }

    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Lowers the open-file limit for the life of the object.
class FileLimit {
public:
    explicit FileLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &m_old); }

private:
    rlimit m_old{};
};

int OpenDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

// A folder of this user's alone whose socket path is longer than a socket's
// name may be.
QString LongPrivateFolder(const QTemporaryDir& dir)
{
    const QString folder = dir.filePath(QString(60, u'r') + "/" + QString(60, u'u'));
    QDir().mkpath(folder);
    for (QString step = folder; step.startsWith(dir.path()) && step != dir.path(); step = QFileInfo(step).path())
        QFile::setPermissions(step, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // What one peer sends, and whether it is answered and handed over. A
    // later start that comes after it is answered all the same, and is the
    // only other thing handed over: the deliveries are in order, so nothing
    // from the peer can still come.
    void peerIsAnsweredOrRefused_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("closeAfterSending");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QStringList>("handed");
        const qsizetype limit = LocalSingleInstance::kMaxLine;
        QTest::newRow("a path") << QByteArray("/roms/a.smc\n") << false << true << QStringList{"/roms/a.smc"};
        QTest::newRow("no ROM") << QByteArray("\n") << false << true << QStringList{""};
        QTest::newRow("escaped newline and percent")
            << QByteArray("/roms/a%0Ab%25.smc\n") << false << true << QStringList{"/roms/a\nb%.smc"};
        QTest::newRow("control bytes") << QByteArray("\x00\x01\x1b[31m\n", 8) << false << true
                                       << QStringList{QString::fromLatin1("\x00\x01\x1b[31m", 7)};
        QTest::newRow("a line at the limit")
            << QByteArray(limit - 1, 'a').append('\n') << false << true << QStringList{QString(limit - 1, u'a')};
        QTest::newRow("a line over the limit")
            << QByteArray(limit, 'a').append('\n') << false << false << QStringList{};
        QTest::newRow("a megabyte without newline") << QByteArray(1 << 20, 'a') << false << false << QStringList{};
        QTest::newRow("no newline, then silence") << QByteArray("/roms/a.smc") << false << false << QStringList{};
        QTest::newRow("no newline, then closed") << QByteArray("/roms/a.smc") << true << false << QStringList{};
        QTest::newRow("silence") << QByteArray() << false << false << QStringList{};
    }
    void peerIsAnsweredOrRefused()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, closeAfterSending);
        QFETCH(bool, answered);
        QFETCH(QStringList, handed);
        Running running;
        Peer peer;
        QVERIFY(peer.Connect(running.SocketPath()));
        QElapsedTimer connected;
        connected.start();
        const bool allSent = peer.Send(sent);
        if (closeAfterSending)
            shutdown(peer.fd(), SHUT_WR);
        const std::optional<QByteArray> answer = peer.ReadToEnd(3 * LocalSingleInstance::kSilenceMs);
        QVERIFY2(answer, "the connection stayed open");
        QCOMPARE(*answer, answered ? QByteArray("ok\n") : QByteArray());
        QVERIFY(answered || allSent || sent.size() > LocalSingleInstance::kMaxLine);
        if (!answered && !closeAfterSending && sent.size() <= LocalSingleInstance::kMaxLine) // waited for
            QVERIFY2(connected.elapsed() >= LocalSingleInstance::kSilenceMs * 9 / 10,
                     qPrintable(QString::number(connected.elapsed())));

        QCOMPARE(running.HandOverFromAnotherStart("/roms/after.smc"), ISingleInstance::Claim::HandedOver);
        QTRY_COMPARE(running.handed, handed + QStringList{"/roms/after.smc"});
        QVERIFY(running.instance.IsListening());
    }

    // A crowd of silent peers: a bounded number is kept, the rest is closed
    // at once, the kept ones when their time is up; the socket stays, and a
    // later start gets through once room is made.
    void crowdOfPeersIsBounded()
    {
        Running running;
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < 4 * LocalSingleInstance::kMaxConnections; ++i) {
            peers.push_back(std::make_unique<Peer>());
            QVERIFY(peers.back()->Connect(running.SocketPath()));
        }
        const auto closed = [&peers] {
            return int(std::count_if(peers.begin(), peers.end(), [](const auto& p) { return p->Closed(); }));
        };
        QTRY_COMPARE(closed(), 3 * LocalSingleInstance::kMaxConnections);
        QVERIFY(QFileInfo::exists(running.SocketPath()));

        // Refused while the crowd holds every place, the later start tries
        // again until one is free.
        QCOMPARE(running.HandOverFromAnotherStart("/roms/a.smc"), ISingleInstance::Claim::HandedOver);
        QCOMPARE(closed(), 4 * LocalSingleInstance::kMaxConnections);
        QTRY_COMPARE(running.handed, QStringList{"/roms/a.smc"});
    }

    // Out of file descriptors, the running one cannot take a peer: it turns
    // it away and keeps its socket, and listens as before once there are
    // descriptors again.
    void runningOutOfDescriptorsKeepsTheSocket()
    {
        Running running;
        std::vector<int> filler;
        {
            const FileLimit limit(rlim_t(OpenDescriptors() + 16));
            Peer first;
            Peer second;
            for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                filler.push_back(fd);
            QCOMPARE(errno, EMFILE);
            QVERIFY(first.Connect(running.SocketPath()));
            QVERIFY(second.Connect(running.SocketPath()));
            QCOMPARE(first.ReadToEnd(), QByteArray());
            QCOMPARE(second.ReadToEnd(), QByteArray());
            QVERIFY(running.instance.IsListening());
            QVERIFY(QFileInfo::exists(running.SocketPath()));
            for (int fd : filler)
                close(fd);
        }
        QCOMPARE(running.HandOverFromAnotherStart("/roms/a.smc"), ISingleInstance::Claim::HandedOver);
        QTRY_COMPARE(running.handed, QStringList{"/roms/a.smc"});
    }

    // A socket path longer than a socket's name may be: the start that cannot
    // listen lets the lock go and runs alone, and so does the next one,
    // without waiting for the first.
    void startThatCannotListenRunsAlone()
    {
        QTemporaryDir dir;
        const QString folder = LongPrivateFolder(dir);
        QVERIFY(LocalSingleInstance::IsPrivateDirectory(folder));
        QVERIFY(QFile::encodeName(folder + "/" + LocalSingleInstance::SocketName()).size() > 108);
        LocalSingleInstance first(folder);
        LocalSingleInstance second(folder);
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot listen on .*; this Lumarc runs alone"));
        QCOMPARE(first.ClaimOrHandOver("/roms/a.smc"), ISingleInstance::Claim::First);
        QVERIFY(!first.IsListening());
        QElapsedTimer started;
        started.start();
        QCOMPARE(second.ClaimOrHandOver("/roms/b.smc"), ISingleInstance::Claim::First);
        QVERIFY2(started.elapsed() < 1000, qPrintable(QString::number(started.elapsed())));
    }

    // A handed-over path counts only when it is absolute and names an
    // existing regular file; anything else is reported in the plain box and
    // the window keeps its ROM. "@" stands for a folder with the ROM a.smc,
    // the folder sub and the pipe fifo.
    void handedOverPathIsChecked_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("rom");   // the current ROM afterwards
        QTest::addColumn<QString>("shown"); // the box's text; empty: no box
        QTest::newRow("a ROM") << "@/a.smc"
                               << "@/a.smc"
                               << "";
        QTest::newRow("a link to a ROM") << "@/link.smc"
                                         << "@/link.smc"
                                         << "";
        QTest::newRow("none") << ""
                              << "@/old.smc"
                              << "";
        QTest::newRow("relative") << "a.smc"
                                  << "@/old.smc"
                                  << "The ROM \"a.smc\" is not named by its whole path, from \"/\" on, so it names no "
                                     "file to open.";
        QTest::newRow("missing") << "@/b.smc"
                                 << "@/old.smc"
                                 << "The ROM \"@/b.smc\" was not found.";
        QTest::newRow("folder") << "@/sub"
                                << "@/old.smc"
                                << "The ROM \"@/sub\" is a folder, not a ROM file.";
        QTest::newRow("pipe") << "@/fifo"
                              << "@/old.smc"
                              << "The ROM \"@/fifo\" is not a regular file (it is a FIFO, a device or a socket), so "
                                 "it is no ROM.";
        QTest::newRow("control bytes") << QString::fromLatin1("\x00\x01\x1b[31m", 7) << "@/old.smc"
                                       << "The ROM \"\\x00\\x01\\x1b[31m\" was not found.";
        QTest::newRow("a ROM, a NUL and more") << QString("@/a.smc") + QChar(0) + "x"
                                               << "@/old.smc"
                                               << "The ROM \"@/a.smc\\x00x\" was not found.";
        QTest::newRow("right-to-left override") << QString("@/") + QChar(0x202e) + "cms.a"
                                                << "@/old.smc"
                                                << "The ROM \"@/\\u202ecms.a\" was not found.";
    }
    void handedOverPathIsChecked()
    {
        QFETCH(QString, path);
        QFETCH(QString, rom);
        QFETCH(QString, shown);
        QTemporaryDir roms;
        WriteAll(roms.filePath("a.smc"), "a");
        QFile::link(roms.filePath("a.smc"), roms.filePath("link.smc"));
        QDir(roms.path()).mkdir("sub");
        QCOMPARE(mkfifo(QFile::encodeName(roms.filePath("fifo")).constData(), 0600), 0);
        for (QString* text : {&path, &rom, &shown})
            text->replace("@", roms.path());
        MainWindow window;
        TMainForm& form = window.Build();
        form.SetCurrentRom(roms.filePath("old.smc"));

        form.TakeHandedOverRom(path);

        QCOMPARE(form.state().CurrentRom, rom);
        QCOMPARE(form.windowTitle(), rom + " - Lumarc[*]");
        const QList<Asked> boxes = window.scripted.AskedOf("ShowMessage");
        QCOMPARE(boxes.size(), shown.isEmpty() ? 0 : 1);
        if (!shown.isEmpty())
            QCOMPARE(boxes.first().text, shown);
        QCOMPARE(window.scripted.asked.size(), boxes.size());
    }

    // The real box runs an event loop of its own: a ROM handed over while it
    // is open waits until it is closed, and is then taken.
    void romHandedOverDuringTheBoxFollowsIt()
    {
        QTemporaryDir roms;
        WriteAll(roms.filePath("a.smc"), "a");
        WriteAll(roms.filePath("b.smc"), "b");
        ScriptedPlatform scripted;
        QtMessageBoxes messages(QStringLiteral("Lumarc"));
        Platform platform{messages, scripted, scripted, scripted, scripted, scripted, *scripted.registry};
        LauncherUtils state;
        state.AppTitle = QStringLiteral("Lumarc");
        TMainForm form(platform, state);
        form.SetCurrentRom(roms.filePath("a.smc"));

        int boxes = 0;
        ExpectWindow<QMessageBox> box([&](QMessageBox& shown) {
            ++boxes;
            QCOMPARE(shown.windowTitle(), QString("Lumarc"));
            QCOMPARE(shown.text(), QString("The ROM \"/gone.smc\" was not found."));
            form.TakeHandedOverRom(roms.filePath("b.smc"));
            QCOMPARE(form.state().CurrentRom, roms.filePath("a.smc"));
            QTest::keyClick(&shown, Qt::Key_Return);
        });
        form.TakeHandedOverRom("/gone.smc");
        QVERIFY2(box.Done(), box.Failure());
        QCOMPARE(boxes, 1);
        QCOMPARE(form.state().CurrentRom, roms.filePath("b.smc"));
        QVERIFY(form.isVisible());
    }
};

QTEST_MAIN(SingleInstanceTest)

#include "test_single_instance.moc"
