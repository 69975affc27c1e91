// Saves of KAVRO.CFG and of the registry file under faults: a write that
// fails halfway, a full disk, a directory that has gone, missing write
// permission, and a process killed in the middle of a loop of saves. After
// each, the old file is byte for byte intact or the new one complete, no
// temporary file is left beside it, and a failure names the file.
//
// Each fault runs in a forked child (resource limits, a private mount, another
// user), which reports through its exit code.
#include "core/ConfigLines.h"
#include "core/Errors.h"
#include "platform/RegistryStore.h"
#include "support/Child.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

enum class Store { Config, Registry };

// Exit codes of a child.
enum ChildResult {
    FailedNamingFile = 10, // the save raised an error that names the file
    Succeeded = 11,        // the save went through
    FailedWithoutName = 12,
    FailedOtherwise = 13,
    EnvironmentMissing = 77, // the fault could not be set up here
};

// Saves `count` entries of a recognisable content to the path.
void Save(Store store, const QString& path, int count, char flavour)
{
    if (store == Store::Config) {
        ConfigLineList lines;
        for (int i = 0; i < count; ++i)
            lines.Append("Key" + QByteArray::number(i) + " = " + QByteArray(40, flavour));
        lines.SaveToFile(path);
    } else {
        RegistryFileStore registry(path);
        auto session = registry.Open();
        for (int i = 0; i < count; ++i)
            session->WriteString(QStringLiteral("Software\\Lumarc\\Favorites"), QString::number(i),
                                 QStringLiteral("/roms/") + QString(40, QLatin1Char(flavour)));
        session->Commit();
    }
}

int TrySave(Store store, const QString& path, int count, char flavour)
{
    try {
        Save(store, path, count, flavour);
        return Succeeded;
    } catch (const LumarcError& e) {
        return e.Message().contains(path) ? FailedNamingFile : FailedWithoutName;
    } catch (...) {
        return FailedOtherwise;
    }
}

int InChild(const std::function<int()>& body) { return lumarc::test::InChild(body, FailedOtherwise); }

// The bytes a save of this content produces.
QByteArray Expected(Store store, int count, char flavour)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reference"));
    Save(store, path, count, flavour);
    return ReadAll(path);
}

QString FileName(Store store)
{
    return store == Store::Config ? QStringLiteral("KAVRO.CFG") : QStringLiteral("registry.reg");
}

// In the child: a private 64 KiB tmpfs at the mount point with the mode of
// its root.
bool MountSmallDisk(const QString& mountPoint, const char* options)
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, options) == 0;
}

// Fills the disk at the mount point up to its last byte.
bool FillUp(const QString& mountPoint)
{
    QFile filler(mountPoint + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    for (qint64 block = 4096; block > 0; block /= 2) {
        const QByteArray bytes(block, 'x');
        while (filler.write(bytes) == bytes.size()) {
        }
    }
    return true;
}

// The start of the names of the new files a save of the store makes.
QString LeftoverPrefix(Store store)
{
    return store == Store::Config ? QStringLiteral(".KAVRO.CFG.lumarc-") : QStringLiteral("registry.reg.part-");
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

Q_DECLARE_METATYPE(Store)

class TestSaveFaults : public QObject {
    Q_OBJECT

private:
    void stores()
    {
        QTest::addColumn<Store>("store");
        QTest::newRow("KAVRO.CFG") << Store::Config;
        QTest::newRow("registry") << Store::Registry;
    }

    // Lumarc's state folder, where a save in place keeps its journal: one
    // of the test's own, which the ordinary user of the children may write.
    QTemporaryDir m_state;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        const QString folder = m_state.filePath(QStringLiteral("Lumarc"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(m_state.path(), QFileDevice::Permissions(0x7755)));
        if (geteuid() == 0)
            QVERIFY(chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }

    void writeFailingHalfway_data() { stores(); }
    void writeFailingHalfway()
    {
        QFETCH(Store, store);
        QTemporaryDir dir;
        const QString path = dir.filePath(FileName(store));
        Save(store, path, 10, 'a');
        const QByteArray old = ReadAll(path);

        // The child may write no file larger than 16 KiB; the new content is far larger.
        const int result = InChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16 * 1024, 16 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            return TrySave(store, path, 20000, 'b');
        });
        QCOMPARE(result, int(FailedNamingFile));
        QCOMPARE(ReadAll(path), old);
        QCOMPARE(Entries(dir.path()), QStringList{FileName(store)});
    }

    void fullDisk_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<bool>("asUser");
        // Files of the size users have: a few hundred bytes, far less than
        // any write buffer, so that only a save that checks each step sees
        // the full disk.
        QTest::newRow("KAVRO.CFG, root") << Store::Config << false;
        QTest::newRow("KAVRO.CFG, ordinary user") << Store::Config << true;
        QTest::newRow("registry, root") << Store::Registry << false;
        QTest::newRow("registry, ordinary user") << Store::Registry << true;
    }
    void fullDisk()
    {
        QFETCH(Store, store);
        QFETCH(bool, asUser);
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
        const QString mountPoint = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(mountPoint));
        // The registry file lives in Lumarc's own folder, the user's alone.
        const QString folder = store == Store::Registry ? mountPoint + QStringLiteral("/Lumarc") : mountPoint;
        const QString path = folder + QLatin1Char('/') + FileName(store);
        const QByteArray small = Expected(store, 6, 'a');
        QVERIFY(small.size() > 200 && small.size() < 1000);

        // A private 64 KiB file system, filled up to the last byte after the
        // old file is written; the new content has the same size.
        const int result = InChild([&]() -> int {
            if (!MountSmallDisk(mountPoint, "size=64k,mode=0777"))
                return EnvironmentMissing;
            if (TrySave(store, path, 6, 'a') != Succeeded)
                return FailedOtherwise;
            if (asUser
                && (chown(QFile::encodeName(path).constData(), 65534, 65534) != 0
                    || (folder != mountPoint && chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)))
                return EnvironmentMissing;
            if (!FillUp(mountPoint))
                return EnvironmentMissing;
            if (asUser && (setgid(65534) != 0 || setuid(65534) != 0))
                return EnvironmentMissing;
            const int saved = TrySave(store, path, 6, 'b');
            if (ReadAll(path) != small)
                return 20; // the old file was damaged
            QStringList left = Entries(mountPoint) + (folder != mountPoint ? Entries(folder) : QStringList());
            left.sort();
            QStringList expected{FileName(store), QStringLiteral("filler")};
            if (folder != mountPoint)
                expected << QStringLiteral("Lumarc");
            expected.sort();
            if (left != expected)
                return 21; // something was left behind
            return saved;
        });
        if (result == EnvironmentMissing)
            QSKIP("no private tmpfs mount here (needs root)");
        QCOMPARE(result, int(FailedNamingFile));
    }

    void directoryGone_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<int>("expected");
        // KAVRO.CFG goes where the user said or nowhere; Lumarc's own
        // settings directory is made anew.
        QTest::newRow("KAVRO.CFG") << Store::Config << int(FailedNamingFile);
        QTest::newRow("registry") << Store::Registry << int(Succeeded);
    }
    void directoryGone()
    {
        QFETCH(Store, store);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString gone = dir.filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(gone));
        const QString path = gone + QLatin1Char('/') + FileName(store);
        Save(store, path, 10, 'a');
        QVERIFY(QDir(gone).removeRecursively());

        QCOMPARE(TrySave(store, path, 10, 'b'), expected);
        if (expected == Succeeded) {
            QCOMPARE(ReadAll(path), Expected(store, 10, 'b'));
            QCOMPARE(Entries(gone), QStringList{FileName(store)});
        } else {
            QVERIFY(!QFileInfo::exists(gone));
        }
    }

    void writeProtectedFile()
    {
        // A read-only KAVRO.CFG is refused, also for root, and stays as it was.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KAVRO.CFG"));
        Save(Store::Config, path, 10, 'a');
        const QByteArray old = ReadAll(path);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

        QCOMPARE(TrySave(Store::Config, path, 10, 'b'), int(FailedNamingFile));
        QCOMPARE(ReadAll(path), old);
        QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("KAVRO.CFG")});
    }

    void directoryWithoutWritePermission_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<bool>("fileWritable");
        QTest::newRow("KAVRO.CFG the user may write") << Store::Config << true;
        // The registry's folder is Lumarc's own; one that is not the user's is
        // not used at all.
        QTest::newRow("registry in a folder not the user's") << Store::Registry << false;
        QTest::newRow("KAVRO.CFG the user may not write") << Store::Config << false;
    }
    void directoryWithoutWritePermission()
    {
        // No temporary file can be made beside the file (an emulator that
        // root installed, a shared folder): a KAVRO.CFG the user may write is
        // written in place, and one the user may not is refused, naming it,
        // as is a registry file in such a folder.
        // Root bypasses permissions, so the child becomes an ordinary user.
        QFETCH(Store, store);
        QFETCH(bool, fileWritable);
        QTemporaryDir dir;
        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        const QString path = locked + QLatin1Char('/') + FileName(store);
        Save(store, path, 10, 'a');
        const QByteArray old = ReadAll(path);
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(fileWritable ? 0x6666 : 0x6444)));
        QVERIFY(QFile::setPermissions(locked,
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));

        const int result = InChild([&]() -> int {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                return EnvironmentMissing;
            return TrySave(store, path, 12, 'b');
        });
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions(0x7700)));
        if (result == EnvironmentMissing)
            QSKIP("cannot become an ordinary user here");
        QCOMPARE(result, int(fileWritable ? Succeeded : FailedNamingFile));
        QCOMPARE(ReadAll(path), fileWritable ? Expected(store, 12, 'b') : old);
        QCOMPARE(Entries(locked), QStringList{FileName(store)});
    }

    void inPlaceOnFullDisk()
    {
        // Written in place on a full disk: the room is asked for before a
        // byte is written, so the old file stays whole.
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
        const QString mountPoint = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(mountPoint));
        const QString path = mountPoint + QStringLiteral("/KAVRO.CFG");
        const QByteArray small = Expected(Store::Config, 6, 'a');
        const int result = InChild([&]() -> int {
            if (!MountSmallDisk(mountPoint, "size=64k,mode=0755"))
                return EnvironmentMissing;
            if (TrySave(Store::Config, path, 6, 'a') != Succeeded
                || chown(QFile::encodeName(path).constData(), 65534, 65534) != 0 || !FillUp(mountPoint))
                return EnvironmentMissing;
            if (setgid(65534) != 0 || setuid(65534) != 0)
                return EnvironmentMissing;
            const int saved = TrySave(Store::Config, path, 200, 'b'); // far more than is free
            return ReadAll(path) == small ? saved : 20;
        });
        if (result == EnvironmentMissing)
            QSKIP("no private tmpfs mount here (needs root)");
        QCOMPARE(result, int(FailedNamingFile));
    }

    void killedDuringSaves_data() { stores(); }
    void killedDuringSaves()
    {
        // A child saves two contents in turn until it is killed at a random
        // moment; the file is always one of them, whole. A kill between
        // naming the new file and renaming it over the old one leaves that
        // file under the child's name; the next save removes it.
        QFETCH(Store, store);
        const int count = store == Store::Config ? 20000 : 3000;
        const QByteArray a = Expected(store, count, 'a');
        const QByteArray b = Expected(store, count, 'b');
        QTemporaryDir dir;
        const QString path = dir.filePath(FileName(store));
        Save(store, path, count, 'a');

        for (int round = 0; round < 5; ++round) {
            const pid_t pid = fork();
            if (pid == 0) {
                for (char flavour = 'b';; flavour = flavour == 'a' ? 'b' : 'a')
                    TrySave(store, path, count, flavour);
            }
            QTest::qWait(20 + QRandomGenerator::global()->bounded(80));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            const QByteArray now = ReadAll(path);
            QVERIFY2(now == a || now == b, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
            const QString childs = LeftoverPrefix(store) + QString::number(pid) + u'-';
            for (const QString& entry : Entries(dir.path()))
                QVERIFY2(entry == FileName(store) || entry.startsWith(childs), qPrintable(entry));
            Save(store, path, count, 'a');
            QCOMPARE(Entries(dir.path()), QStringList{FileName(store)});
        }
    }

    void leftoversOfEndedSaves_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        for (const Store store : {Store::Config, Store::Registry}) {
            const char* file = store == Store::Config ? "KAVRO.CFG" : "registry";
            const auto row = [&](const char* kind, bool removed) {
                QTest::addRow("%s, %s", file, kind) << store << QString::fromLatin1(kind) << removed;
            };
            row("file of an ended save", true);
            row("file of an older save", true);
            row("file of a save under way", false);
            row("link", false);
            row("folder", false);
            row("other name", false);
            row("another user's file", false);
        }
    }
    void leftoversOfEndedSaves()
    {
        // What a save removes before it writes: only the regular files of
        // the user's that saves cut short left under their own names. Files
        // of saves still under way, links, folders and what is not Lumarc's
        // stay as they are.
        QFETCH(Store, store);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath(FileName(store));
        Save(store, path, 4, 'a');

        const pid_t ended = fork();
        if (ended == 0)
            _exit(0);
        waitpid(ended, nullptr, 0);
        const QString prefix = dir.filePath(LeftoverPrefix(store));
        QTemporaryDir outside;
        const QString kept = outside.filePath(QStringLiteral("kept"));
        WriteAll(kept, "not a save's");
        QString planted;
        if (kind == QLatin1String("file of an ended save")) {
            planted = prefix + QString::number(ended) + QStringLiteral("-3k9z1q");
            WriteAll(planted, "half");
        } else if (kind == QLatin1String("file of an older save")) {
            planted = prefix + QStringLiteral("3k9z1q");
            WriteAll(planted, "half");
        } else if (kind == QLatin1String("file of a save under way")) {
            planted = prefix + QStringLiteral("1-3k9z1q"); // the first process never ends
            WriteAll(planted, "half");
        } else if (kind == QLatin1String("link")) {
            planted = prefix + QString::number(ended) + QStringLiteral("-3k9z1q");
            QVERIFY(QFile::link(kept, planted));
        } else if (kind == QLatin1String("folder")) {
            planted = prefix + QString::number(ended) + QStringLiteral("-3k9z1q");
            QVERIFY(QDir().mkpath(planted));
        } else if (kind == QLatin1String("other name")) {
            planted = prefix + QString::number(ended) + QStringLiteral("-notes.txt");
            WriteAll(planted, "the player's");
        } else {
            if (geteuid() != 0)
                QSKIP("only root can give a file to another user");
            planted = prefix + QString::number(ended) + QStringLiteral("-3k9z1q");
            WriteAll(planted, "another user's");
            QVERIFY(chown(QFile::encodeName(planted).constData(), 65534, 65534) == 0);
        }

        Save(store, path, 4, 'b');
        QCOMPARE(ReadAll(path), Expected(store, 4, 'b'));
        QCOMPARE(QFileInfo(planted).exists() || QFileInfo(planted).isSymLink(), !removed);
        QCOMPARE(ReadAll(kept), QByteArray("not a save's"));
    }
};

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "test_save_faults.moc"
