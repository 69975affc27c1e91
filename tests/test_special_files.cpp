// KAVRO.CFG and the registry file when they are not plain files of a sane
// size: a link to /dev/zero, a FIFO, a socket, a file larger than any
// configuration, a file that keeps growing. Reading refuses each at once with
// a message that names the file, and the watch of KAVRO.CFG never reads such a
// file nor blocks.
#include "core/ConfigFileWatch.h"
#include "core/ConfigLines.h"
#include "core/Errors.h"
#include "core/RomTitle.h"
#include "core/WholeFile.h"
#include "platform/RegistryStore.h"
#include "support/Files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// Every case answers within this, though none should take a millisecond.
constexpr qint64 kAnswerMs = 1000;

const QByteArray kConfig = "; by the emulator\r\nFrameSkip = 3\r\n";

enum class Special { DevZero, Fifo, Socket, OverTheBound };

// Puts a special file at path, replacing whatever is there.
void MakeSpecial(Special kind, const QString& path)
{
    QFile::remove(path);
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Special::DevZero:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    case Special::Fifo:
        QCOMPARE(mkfifo(native.constData(), 0644), 0);
        break;
    case Special::Socket: {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(native.size()) < sizeof address.sun_path);
        qstrcpy(address.sun_path, native.constData());
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
        break;
    }
    case Special::OverTheBound: {
        // Sparse: as large as the bound and one byte more, without the disk.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kMaxWholeFileBytes + 1));
        break;
    }
    }
}

void AddSpecialRows(bool withSocket = true, bool withLarge = true)
{
    QTest::addColumn<Special>("kind");
    QTest::addColumn<QString>("reason");
    const QString notRegular = QStringLiteral("It is not a regular file.");
    QTest::newRow("link to /dev/zero") << Special::DevZero << notRegular;
    QTest::newRow("FIFO") << Special::Fifo << notRegular;
    if (withSocket)
        QTest::newRow("socket") << Special::Socket << notRegular;
    if (withLarge)
        QTest::newRow("over the bound") << Special::OverTheBound
                                        << QStringLiteral(
                                               "It is larger than 64 MiB, more than any configuration holds.");
}

// A short path, as a socket's name has room for about a hundred bytes.
struct ShortDir {
    QTemporaryDir dir{QStringLiteral("/tmp/lumarc-XXXXXX")};
    QString File(const QString& name) const { return dir.filePath(name); }
};

// The file's modification time put back, as for a file that has been there
// a while.
void AgeFile(const QString& path, int seconds)
{
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &info), 0);
    const utimbuf times{info.st_atime - seconds, info.st_mtime - seconds};
    QCOMPARE(utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

Q_DECLARE_METATYPE(Special)

class TestSpecialFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void configRefused_data() { AddSpecialRows(); }
    void configRefused()
    {
        QFETCH(Special, kind);
        QFETCH(QString, reason);
        ShortDir dir;
        const QString path = dir.File(QStringLiteral("KAVRO.CFG"));
        MakeSpecial(kind, path);
        ConfigLineList lines;
        lines.SetText(kConfig);

        QElapsedTimer clock;
        clock.start();
        QString message;
        try {
            lines.LoadFromFile(path);
        } catch (const FileOpenError& e) {
            message = e.Message();
        }
        QVERIFY2(clock.elapsed() < kAnswerMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(message, QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
        QCOMPARE(lines.Text(), kConfig); // the lines shown stay
    }

    void registryRefused_data() { AddSpecialRows(); }
    void registryRefused()
    {
        QFETCH(Special, kind);
        QFETCH(QString, reason);
        ShortDir dir;
        const QString path = dir.File(QStringLiteral("registry.reg"));
        MakeSpecial(kind, path);

        QElapsedTimer clock;
        clock.start();
        QString message;
        try {
            RegistryFileStore(path).Open();
        } catch (const RegistryError& e) {
            message = e.Message();
        }
        QVERIFY2(clock.elapsed() < kAnswerMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(message, QStringLiteral("The registry file %1 cannot be read: %2").arg(path, reason));
    }

    // A large ROM is a plain file whose title comes from its header.
    void romTitleOfSpecial_data() { AddSpecialRows(true, false); }
    void romTitleOfSpecial()
    {
        // A favourite or a dropped ROM that is no plain file: its title is
        // asked for at once, and nothing waits for a writer.
        QFETCH(Special, kind);
        ShortDir dir;
        const QString path = dir.File(QStringLiteral("game.smc"));
        MakeSpecial(kind, path);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ReadRomTitle(path), path);
        QVERIFY2(clock.elapsed() < kAnswerMs, qPrintable(QString::number(clock.elapsed())));
    }

    void saveRefusesFifo()
    {
        // Nothing waits for a reader, and the FIFO stays a FIFO.
        ShortDir dir;
        const QString path = dir.File(QStringLiteral("KAVRO.CFG"));
        MakeSpecial(Special::Fifo, path);
        ConfigLineList lines;
        lines.SetText(kConfig);
        QString message;
        try {
            lines.SaveToFile(path);
        } catch (const FileCreateError& e) {
            message = e.Message();
        }
        QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". It is not a regular file.").arg(path));
        QVERIFY(QFileInfo(path).isFile() == false && QFileInfo::exists(path));
    }

    void saveFollowsLink()
    {
        // A KAVRO.CFG that links to the real file: the file is replaced, the
        // link stays.
        ShortDir dir;
        const QString real = dir.File(QStringLiteral("real.cfg"));
        const QString link = dir.File(QStringLiteral("KAVRO.CFG"));
        WriteAll(real, kConfig);
        QVERIFY(QFile::link(real, link));
        ConfigLineList lines;
        lines.LoadFromFile(link);
        lines.SetValue("FrameSkip", "5");
        lines.SaveToFile(link);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(ReadAll(real), QByteArray("; by the emulator\r\nFrameSkip = 5\r\n"));
    }

    void watchNeverReadsSpecial_data() { AddSpecialRows(false); }
    void watchNeverReadsSpecial()
    {
        // KAVRO.CFG replaced while the window is open. A special file is
        // neither read nor reported; a file over the bound differs in size
        // and is reported without being read.
        QFETCH(Special, kind);
        ShortDir dir;
        const QString path = dir.File(QStringLiteral("KAVRO.CFG"));
        WriteAll(path, kConfig);
        ConfigFileWatch watch;
        watch.Track(path, kConfig);
        QSignalSpy changed(&watch, &ConfigFileWatch::ChangedOutside);

        MakeSpecial(kind, path);
        QElapsedTimer clock;
        clock.start();
        watch.Settle();
        QVERIFY2(clock.elapsed() < kAnswerMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(watch.ContentReads(), 0);
        QCOMPARE(changed.size(), kind == Special::OverTheBound ? 1 : 0);
    }

    void watchOfGrowingFile()
    {
        // Another program keeps appending: each look answers at once, reports
        // the change and reads nothing.
        ShortDir dir;
        const QString path = dir.File(QStringLiteral("KAVRO.CFG"));
        WriteAll(path, kConfig);
        ConfigFileWatch watch;
        watch.Track(path, kConfig);
        QSignalSpy changed(&watch, &ConfigFileWatch::ChangedOutside);

        std::atomic<bool> stop = false;
        std::atomic<qint64> written = 0;
        std::thread writer([&] {
            QFile file(path);
            if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
                return;
            const QByteArray block(4096, 'x');
            while (!stop && written < 256 * 1024 * 1024) {
                file.write(block);
                written += block.size();
            }
        });
        QTRY_VERIFY(written > 1024 * 1024);
        for (int look = 0; look < 5; ++look) {
            QElapsedTimer clock;
            clock.start();
            watch.Settle();
            QVERIFY2(clock.elapsed() < kAnswerMs, qPrintable(QString::number(clock.elapsed())));
        }
        stop = true;
        writer.join();
        QCOMPARE(changed.size(), 5);
        QCOMPARE(watch.ContentReads(), 0);
    }

    void watchIgnoresNeighbours()
    {
        // Only a change of KAVRO.CFG itself reads it: another file of the
        // folder changing reads nothing, and the same bytes written again are
        // read once, then known by their stamp.
        ShortDir dir;
        const QString path = dir.File(QStringLiteral("KAVRO.CFG"));
        WriteAll(path, kConfig);
        AgeFile(path, 60);
        ConfigFileWatch watch;
        watch.Track(path, kConfig);
        QSignalSpy changed(&watch, &ConfigFileWatch::ChangedOutside);

        WriteAll(dir.File(QStringLiteral("KAVRO.SRM")), QByteArray(1024 * 1024, 's'));
        watch.Settle();
        QCOMPARE(watch.ContentReads(), 0);

        WriteAll(path, kConfig);
        AgeFile(path, 30);
        watch.Settle();
        QCOMPARE(watch.ContentReads(), 1);
        watch.Settle();
        QCOMPARE(watch.ContentReads(), 1);
        QCOMPARE(changed.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSpecialFiles)
#include "test_special_files.moc"
