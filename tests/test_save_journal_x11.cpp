// A save of KAVRO.CFG in place (its folder cannot be written) killed right
// after its first change to the file, then the program itself started on an
// X server of the test's own, as the same user: before it reads the file,
// lumarc finds the journal the save left in its state folder and puts the old
// bytes back, so the torn file is never seen, and the journal is gone.
#include "core/WholeFile.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// CR LF lines of about `size` bytes, every value made of the flavour.
QByteArray ConfigText(qsizetype size, char flavour)
{
    QByteArray text;
    for (int key = 0; text.size() < size; ++key)
        text += "Key" + QByteArray::number(key) + " = " + QByteArray(52, flavour) + "\r\n";
    return text;
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class SaveJournalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void nextStartPutsTheOldFileBack()
    {
        // In memory where it can be: the kills cost the shared disk nothing.
        // The program's own settings name the emulator folder, so that no
        // question is asked; a ROM is named, so the window's title is known.
        RealLumarc lumarc(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QString());
        QVERIFY(lumarc.home.isValid());
        QVERIFY(QFile::setPermissions(lumarc.home.path(), QFileDevice::Permissions(0x7755)));
        const QString emu = lumarc.emu;
        const QString config = emu + "/KAVRO.CFG";
        const QString stateHome = lumarc.state;
        const QString state = stateHome + "/Lumarc";
        QVERIFY(QDir().mkpath(state));
        QVERIFY(QDir().mkpath(emu));
        const QByteArray before = ConfigText(8 * 1024 * 1024, 'a');
        const QByteArray after = ConfigText(8 * 1024 * 1024 + 64 * 1024, 'b');
        WriteAll(config, before, QFileDevice::Permissions(0x6666));
        // The saver: an ordinary user where the test is root, who may write
        // the file but not its folder.
        const bool asRoot = geteuid() == 0;
        if (asRoot) {
            QVERIFY(chown(QFile::encodeName(state).constData(), 65534, 65534) == 0);
            QVERIFY(chown(QFile::encodeName(config).constData(), 65534, 65534) == 0);
        }
        QVERIFY(QFile::setPermissions(emu, QFileDevice::Permissions(0x5555)));
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));

        const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        QVERIFY(inotify >= 0);
        const auto closeInotify = qScopeGuard([&] { ::close(inotify); });
        QVERIFY(inotify_add_watch(inotify, QFile::encodeName(config).constData(), IN_MODIFY) >= 0);

        // Killed right after the first change until the file is torn (most
        // tries: the room reserved, the new bytes not yet all there).
        bool torn = false;
        for (int attempt = 0; attempt < 20 && !torn; ++attempt) {
            char events[4096];
            while (::read(inotify, events, sizeof events) > 0) {
            }
            const pid_t pid = fork();
            if (pid == 0) {
                if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0))
                    _exit(2);
                _exit(SaveWholeFile(config, after).isEmpty() ? 0 : 1);
            }
            pollfd ready{inotify, POLLIN, 0};
            QVERIFY2(::poll(&ready, 1, 30000) == 1, "the save changed nothing in 30 seconds");
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            QVERIFY2(WIFSIGNALED(status) || WEXITSTATUS(status) == 0, "the save failed");
            const QByteArray raw = ReadAll(config);
            torn = WIFSIGNALED(status) && raw != before && raw != after;
            qInfo("try %d: %s", attempt + 1, torn ? "torn" : "whole");
            if (!torn) {
                // Start again from the old file, and without a journal.
                WriteAll(config, before);
                for (const QString& entry : Entries(state))
                    QFile::remove(state + "/" + entry);
            }
        }
        QVERIFY2(torn, "no kill in 20 tries came before the save was through");
        QCOMPARE(Entries(state).size(), 1); // the journal

        // The player's next start: the user whose state folder holds the journal.
        if (asRoot)
            lumarc.RunAs(65534, 65534);
        QVERIFY(lumarc.Start({"a.smc"}));
        QVERIFY(!lumarc.WaitForWindow(lumarc.roms + "/a.smc - Lumarc").isEmpty());
        // The file is simply the old one again, the journal gone.
        QTRY_VERIFY2_WITH_TIMEOUT(Entries(state).isEmpty(), lumarc.Failure("the journal is still there").constData(),
                                  kXWaitMs);
        QVERIFY2(ReadAll(config) == before, lumarc.Failure("the torn file was not put back").constData());
        lumarc.Process().kill();
        lumarc.Process().waitForFinished(kXWaitMs);
        QVERIFY2(!RealLumarc::HasSanitizerReport(lumarc.Output()),
                 lumarc.Failure("lumarc wrote a sanitizer report.").constData());
        QVERIFY(QFile::setPermissions(emu, QFileDevice::Permissions(0x7755)));
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        SaveJournalTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_save_journal_x11.moc"
