// Saves of KAVRO.CFG and of the registry file on the file systems players
// keep their emulator on, made at test time as loop-mounted images: ext2 (no
// fallocate), ext4, NTFS through ntfs-3g and exFAT through FUSE (no
// O_TMPFILE, the owner set by the mount), and a tmpfs. Each once in a folder the ordinary user (uid
// 65534) may write, and once in a folder only root may write, where the file
// is written in place: a save that grows the file, a full disk, and a save
// killed (SIGKILL) right after the file's first change, then loaded again.
// The file is always the old one or the new one, whole; nothing is left
// beside it; a failure names what the player can act on.
//
// Mounting needs root (as in CI) and the tools of scripts/install-deps; where
// a file system cannot be made or mounted here, its test says why and skips.
#include "core/ConfigLines.h"
#include "core/Errors.h"
#include "core/WholeFile.h"
#include "platform/RegistryStore.h"
#include "support/Child.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

enum class FileSystem { Ext2, Ext4, Tmpfs, Ntfs, ExFat };

constexpr uid_t kUser = 65534;
// Kills per file system and folder.
constexpr int kTries = 4;

// Exit codes of a child.
enum ChildResult {
    Succeeded = 10,
    FailedNamingFile = 11,
    FailedWithoutName = 12,
    FailedOtherwise = 13,
    FailedUnhelpfully = 14, // the message speaks of descriptors, not of the disk or the folder
    CannotBecomeUser = 77,
};

// The path of a tool, also where root's tools are and PATH does not say.
QString Tool(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// Runs a command; empty when it went well, else what it said.
QString Run(const QString& program, const QStringList& arguments)
{
    const QString path = Tool(program);
    if (path.isEmpty())
        return program + QStringLiteral(" is not installed (scripts/install-deps installs it)");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
        return program + QLatin1Char(' ') + arguments.join(u' ') + QStringLiteral(": ")
            + (said.isEmpty() ? process.errorString() : said);
    }
    return QString();
}

// CR LF lines of about `size` bytes, every value made of the flavour.
ConfigLineList ConfigOf(qsizetype size, char flavour)
{
    ConfigLineList lines;
    for (int key = 0; key * 64 < size; ++key)
        lines.Append("Key" + QByteArray::number(key) + " = " + QByteArray(52, flavour));
    return lines;
}

QByteArray TextOf(const ConfigLineList& lines) { return lines.Text(); }

// The same text as ConfigOf gives, made faster.
QByteArray LargeText(qsizetype size, char flavour)
{
    QByteArray text;
    text.reserve(size + 128);
    for (int key = 0; key * 64 < size; ++key)
        text.append("Key").append(QByteArray::number(key)).append(" = ").append(QByteArray(52, flavour)).append("\r\n");
    return text;
}

// The registry with favourites of about `size` bytes in all.
void SaveRegistry(const QString& path, qsizetype size, char flavour)
{
    RegistryFileStore registry(path);
    auto session = registry.Open();
    for (int i = 0; i * 64 < size; ++i)
        session->WriteString(QStringLiteral("Software\\Lumarc\\Favorites"), QString::number(i),
                             QStringLiteral("/roms/") + QString(40, QLatin1Char(flavour)));
    session->Commit();
}

// How a save ended, as a child's exit code.
int Outcome(const std::function<void()>& save, const QString& path)
{
    try {
        save();
        return Succeeded;
    } catch (const LumarcError& e) {
        if (e.Message().contains(QStringLiteral("descriptor")))
            return FailedUnhelpfully;
        return e.Message().contains(path) ? FailedNamingFile : FailedWithoutName;
    } catch (...) {
        return FailedOtherwise;
    }
}

// A folder in memory where there is one, for the images and the state
// folder: the file systems behave the same, and their syncs cost the shared
// disk nothing.
QString TemporaryTemplate()
{
    const QString memory = QStringLiteral("/dev/shm");
    return QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()
        ? memory + QStringLiteral("/lumarc-XXXXXX")
        : QDir::tempPath() + QStringLiteral("/lumarc-XXXXXX");
}

// Runs body in a forked child as the ordinary user and answers its exit code.
int AsUser(const std::function<int()>& body)
{
    return InChild([&body] { return setgid(kUser) != 0 || setuid(kUser) != 0 ? int(CannotBecomeUser) : body(); },
                   FailedOtherwise);
}

QStringList Entries(const QString& dir)
{
    QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeAll(QStringLiteral("lost+found")); // ext2's own
    entries.sort();
    return entries;
}

// A file system image made and mounted for one test, unmounted after.
class Mounted {
public:
    // Makes an image of `megabytes` and mounts it at a new folder; with
    // userWritableRoot, the user may make files at its top, else only root.
    // error() says why not.
    Mounted(FileSystem system, int megabytes, bool userWritableRoot)
    {
        if (!m_dir.isValid() || !QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755))) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        const QString image = m_dir.filePath(QStringLiteral("disk.img"));
        m_point = m_dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(m_point);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) * 1024 * 1024)) {
            m_error = QStringLiteral("cannot make the image");
            return;
        }
        file.close();
        switch (system) {
        case FileSystem::Tmpfs:
            m_error = Run(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=%1m,mode=%2").arg(megabytes).arg(userWritableRoot ? "0777" : "0755"),
                           QStringLiteral("tmpfs"), m_point});
            m_mounted = m_error.isEmpty();
            break;
        case FileSystem::Ext2:
        case FileSystem::Ext4:
            m_error =
                Make(system == FileSystem::Ext2 ? QStringLiteral("mkfs.ext2") : QStringLiteral("mkfs.ext4"),
                     {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"), QStringLiteral("0"), image});
            if (m_error.isEmpty())
                m_error = Run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, m_point});
            m_mounted = m_error.isEmpty();
            if (m_mounted) {
                m_error = Run(QStringLiteral("chmod"),
                              {userWritableRoot ? QStringLiteral("0777") : QStringLiteral("0755"), m_point});
            }
            break;
        case FileSystem::Ntfs:
            m_error = Make(QStringLiteral("mkntfs"),
                           {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-f"), image});
            // umask=000, as shared partitions are often mounted; otherwise
            // the folders are root's and only the files may be written.
            if (m_error.isEmpty()) {
                m_error = Run(QStringLiteral("ntfs-3g"),
                              {QStringLiteral("-o"),
                               userWritableRoot ? QStringLiteral("umask=000") : QStringLiteral("dmask=022,fmask=000"),
                               image, m_point});
            }
            m_mounted = m_error.isEmpty();
            break;
        case FileSystem::ExFat: {
            m_error = Make(QStringLiteral("mkfs.exfat"), {image});
            if (!m_error.isEmpty())
                break;
            // The FUSE driver wants a block device.
            QProcess losetup;
            losetup.start(Tool(QStringLiteral("losetup")), {QStringLiteral("--find"), QStringLiteral("--show"), image});
            losetup.waitForFinished(30000);
            m_loop = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
            if (m_loop.isEmpty()) {
                m_error =
                    QStringLiteral("losetup: ") + QString::fromLocal8Bit(losetup.readAllStandardError()).trimmed();
                break;
            }
            m_error = Run(QStringLiteral("mount.exfat-fuse"),
                          {QStringLiteral("-o"),
                           userWritableRoot ? QStringLiteral("umask=000") : QStringLiteral("dmask=0222,fmask=0000"),
                           m_loop, m_point});
            m_mounted = m_error.isEmpty();
            break;
        }
        }
    }
    ~Mounted()
    {
        if (m_mounted)
            Run(QStringLiteral("umount"), {m_point});
        if (!m_loop.isEmpty())
            Run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    QString error() const { return m_error; }
    QString point() const { return m_point; }

private:
    static QString Make(const QString& tool, const QStringList& arguments) { return Run(tool, arguments); }

    QTemporaryDir m_dir{TemporaryTemplate()};
    QString m_point;
    QString m_loop;
    QString m_error;
    bool m_mounted = false;
};

} // namespace

Q_DECLARE_METATYPE(FileSystem)

class TestSaveRealFileSystems : public QObject {
    Q_OBJECT

    QTemporaryDir m_state{TemporaryTemplate()};
    // KAVRO.CFG of 8 MB, to widen the window for a kill, in two contents.
    QByteArray m_largeA;
    QByteArray m_largeB;

    void rows()
    {
        QTest::addColumn<FileSystem>("system");
        QTest::addColumn<bool>("writableFolder");
        const std::pair<FileSystem, const char*> systems[] = {{FileSystem::Ext2, "ext2"},
                                                              {FileSystem::Ext4, "ext4"},
                                                              {FileSystem::Tmpfs, "tmpfs"},
                                                              {FileSystem::Ntfs, "NTFS"},
                                                              {FileSystem::ExFat, "exFAT"}};
        for (const auto& [system, name] : systems) {
            QTest::addRow("%s, writable folder", name) << system << true;
            QTest::addRow("%s, folder only root may write", name) << system << false;
        }
    }

    // Mounts a fresh image; the file at `name` in it belongs to the user and
    // holds `bytes`.
    static QString Prepare(const Mounted& disk, const QString& name, const QByteArray& bytes)
    {
        const QString path = disk.point() + QLatin1Char('/') + name;
        WriteAll(path, bytes, QFileDevice::Permissions(0x6644));
        // On NTFS and exFAT the mount names the owner: this fails there, and
        // the file may be written by everyone anyway.
        if (chown(QFile::encodeName(path).constData(), kUser, kUser) != 0) {
        }
        return path;
    }

    QString StateFolder() const { return m_state.filePath(QStringLiteral("Lumarc")); }

private Q_SLOTS:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("mounting file system images needs root (CI runs make test as root)");
        QVERIFY(m_state.isValid());
        QVERIFY(QDir().mkpath(StateFolder()));
        QVERIFY(QFile::setPermissions(m_state.path(), QFileDevice::Permissions(0x7755)));
        QVERIFY(chown(QFile::encodeName(StateFolder()).constData(), kUser, kUser) == 0);
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
        m_largeA = LargeText(8 * 1024 * 1024, 'a');
        m_largeB = LargeText(8 * 1024 * 1024 + 64 * 1024, 'b');
    }

    void growingSave_data() { rows(); }
    void growingSave()
    {
        // KAVRO.CFG of 10 KB after some use, a save that adds 2 KB; a
        // registry file over 4 KB.
        QFETCH(FileSystem, system);
        QFETCH(bool, writableFolder);
        Mounted disk(system, 16, writableFolder);
        if (!disk.error().isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount here: ") + disk.error()));
        const ConfigLineList before = ConfigOf(10 * 1024, 'a');
        const ConfigLineList after = ConfigOf(12 * 1024, 'b');
        const QString config = Prepare(disk, QStringLiteral("KAVRO.CFG"), TextOf(before));
        // The registry file in Lumarc's own folder, the user's alone where
        // the file system lets a folder have an owner and a mode (on NTFS and
        // exFAT the mount gives every folder its owner and mode: there it is
        // not the user's alone, and is not used).
        const QString settings = disk.point() + QStringLiteral("/Lumarc");
        QVERIFY(QDir().mkpath(settings));
        const bool ownFolder = chown(QFile::encodeName(settings).constData(), kUser, kUser) == 0
            && QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            && QFileInfo(settings).ownerId() == kUser
            && (QFileInfo(settings).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)) == 0;
        const QString registry = settings + QStringLiteral("/registry.reg");

        QCOMPARE(AsUser([&] { return Outcome([&] { after.SaveToFile(config); }, config); }), int(Succeeded));
        QCOMPARE(ReadAll(config), TextOf(after));
        QCOMPARE(AsUser([&] { return Outcome([&] { SaveRegistry(registry, 5 * 1024, 'a'); }, registry); }),
                 int(ownFolder ? Succeeded : FailedNamingFile));
        if (ownFolder) {
            QCOMPARE(AsUser([&] { return Outcome([&] { SaveRegistry(registry, 6 * 1024, 'b'); }, registry); }),
                     int(Succeeded));
            QVERIFY(ReadAll(registry).contains(QString(40, QLatin1Char('b')).toUtf8()));
            QVERIFY(!ReadAll(registry).contains(QString(40, QLatin1Char('a')).toUtf8()));
            QCOMPARE(Entries(settings), QStringList{QStringLiteral("registry.reg")});
        } else {
            QCOMPARE(Entries(settings), QStringList());
        }
        QCOMPARE(Entries(disk.point()), (QStringList{QStringLiteral("KAVRO.CFG"), QStringLiteral("Lumarc")}));
        QCOMPARE(Entries(StateFolder()), QStringList());
    }

    void fullDisk_data() { rows(); }
    void fullDisk()
    {
        // The disk filled up to its last byte, then a save that grows the
        // file: refused, the old file byte for byte as it was.
        QFETCH(FileSystem, system);
        QFETCH(bool, writableFolder);
        Mounted disk(system, 16, writableFolder);
        if (!disk.error().isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount here: ") + disk.error()));
        const ConfigLineList before = ConfigOf(10 * 1024, 'a');
        const ConfigLineList after = ConfigOf(40 * 1024, 'b');
        const QString config = Prepare(disk, QStringLiteral("KAVRO.CFG"), TextOf(before));
        {
            QFile filler(disk.point() + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            for (qint64 block = 1024 * 1024; block > 0; block /= 4) {
                const QByteArray bytes(block, 'x');
                while (filler.write(bytes) == bytes.size()) {
                }
            }
            filler.close();
        }
        ::sync();

        QString message;
        const int result = AsUser([&] {
            try {
                after.SaveToFile(config);
                return int(Succeeded);
            } catch (const LumarcError& e) {
                // The message goes to the parent through a file in the state folder.
                WriteAll(StateFolder() + QStringLiteral("/message"), e.Message().toUtf8());
                return int(FailedNamingFile);
            }
        });
        message = QString::fromUtf8(ReadAll(StateFolder() + QStringLiteral("/message")));
        QFile::remove(StateFolder() + QStringLiteral("/message"));
        QCOMPARE(result, int(FailedNamingFile));
        QVERIFY2(message.contains(config), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("descriptor")), qPrintable(message));
        if (!writableFolder)
            QVERIFY2(message.contains(QStringLiteral("cannot reserve room")), qPrintable(message));
        QCOMPARE(ReadWholeFile(config).bytes, TextOf(before));
        QCOMPARE(Entries(disk.point()), (QStringList{QStringLiteral("KAVRO.CFG"), QStringLiteral("filler")}));
        QCOMPARE(Entries(StateFolder()), QStringList());
    }

    void killedAfterFirstChange_data() { rows(); }
    void killedAfterFirstChange()
    {
        // A child saves two contents of 8 MB in turn; it is killed right
        // after the first change in the folder that one of its saves makes,
        // and the file is then loaded: always one of the two, whole. After
        // the tries one good save leaves nothing beside the file.
        QFETCH(FileSystem, system);
        QFETCH(bool, writableFolder);
        Mounted disk(system, 64, writableFolder);
        if (!disk.error().isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount here: ") + disk.error()));
        const QByteArray& textA = m_largeA;
        const QByteArray& textB = m_largeB;
        const QString config = Prepare(disk, QStringLiteral("KAVRO.CFG"), textA);

        const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        QVERIFY(inotify >= 0);
        const auto closeInotify = qScopeGuard([&] { ::close(inotify); });
        QVERIFY(
            inotify_add_watch(inotify, QFile::encodeName(disk.point()).constData(), IN_MODIFY | IN_CREATE | IN_MOVED_TO)
            >= 0);
        int changedMidway = 0;
        for (int attempt = 0; attempt < kTries; ++attempt) {
            // Drain what the last try left.
            char events[4096];
            while (::read(inotify, events, sizeof events) > 0) {
            }
            const pid_t pid = fork();
            if (pid == 0) {
                if (setgid(kUser) != 0 || setuid(kUser) != 0)
                    _exit(CannotBecomeUser);
                // The save under ConfigLineList::SaveToFile, without
                // splitting 8 MB into lines in each child.
                for (int round = 0;; ++round)
                    SaveWholeFile(config, round % 2 == 0 ? textB : textA);
            }
            // The first change, or one of the first few, to vary the moment.
            int wanted = 1 + QRandomGenerator::global()->bounded(3);
            while (wanted > 0) {
                pollfd ready{inotify, POLLIN, 0};
                QVERIFY2(::poll(&ready, 1, 30000) == 1, "the child changed nothing in 30 seconds");
                const ssize_t got = ::read(inotify, events, sizeof events);
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    --wanted;
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            QVERIFY2(WIFSIGNALED(status), "the child ended by itself");
            const QByteArray raw = ReadAll(config);
            if (raw != textA && raw != textB)
                ++changedMidway;
            // The next load, as the player's next start (the same user's,
            // whose state folder holds the journal): the read under
            // ConfigLineList::LoadFromFile.
            const int loaded = AsUser([&] {
                const WholeFileRead read = ReadWholeFile(config);
                return !read.error.isEmpty() ? 1 : read.bytes == textA ? 2 : read.bytes == textB ? 3 : 4;
            });
            QVERIFY2(
                loaded == 2 || loaded == 3,
                qPrintable(QStringLiteral("try %1: %2").arg(attempt).arg(loaded == 1 ? "not read" : "neither file")));
            QCOMPARE(ReadAll(config), loaded == 2 ? textA : textB);
            QVERIFY2(Entries(StateFolder()).isEmpty(), qPrintable(Entries(StateFolder()).join(u' ')));
        }
        qInfo("%d of %d kills left the file torn on the disk, whole again once loaded", changedMidway, kTries);
        QCOMPARE(AsUser([&] { return SaveWholeFile(config, textA).isEmpty() ? int(Succeeded) : int(FailedOtherwise); }),
                 int(Succeeded));
        QCOMPARE(ReadAll(config), textA);
        QCOMPARE(Entries(disk.point()), QStringList{QStringLiteral("KAVRO.CFG")});
        QCOMPARE(Entries(StateFolder()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSaveRealFileSystems)
#include "test_save_real_filesystems.moc"
