// The ROM library: which files a scan of folders finds (subfolders, the case
// of extensions, links, unreadable folders and files), the cache of titles
// and header facts in the state folder (a changed file is read again, a
// removed one leaves, a stopped scan removes nothing, a damaged cache is
// made again), and the worker that delivers the rows to the GUI thread.
#include "core/GamesStateFile.h"
#include "core/RomFiles.h"
#include "core/RomLibrary.h"
#include "core/RomLibraryScan.h"
#include "core/StateFolder.h"
#include "support/Child.h"
#include "support/FileSyscalls.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace lumarc;
using namespace lumarc::test;

namespace {

constexpr qint64 kLoRomHeaderAt = 0x7FC0;
constexpr qint64 kHiRomHeaderAt = 0xFFC0;

// A valid header: the title, the map mode, the destination code and a
// checksum pair that adds up.
QByteArray Header(const QByteArray& title, uchar mapMode, uchar destination)
{
    QByteArray header = title.leftJustified(21, ' ', true);
    header.append(char(mapMode));
    header.append(3, '\0');
    header.append(char(destination));
    header.append(2, '\0');
    header.append("\xCB\xED\x34\x12", 4);
    return header;
}

// A sparse LoROM (or HiROM) image of `size` bytes with that title, behind a
// copier header when the size says so.
void WriteRom(const QString& path, const QByteArray& title, bool hiRom = false, qint64 size = 0x80000)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    const qint64 copier = size % 1024 == 512 ? 512 : 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !file.seek((hiRom ? kHiRomHeaderAt : kLoRomHeaderAt) + copier)
        || file.write(Header(title, hiRom ? 0x21 : 0x20, hiRom ? 0x01 : 0x00)) != 32 || !file.resize(size))
        qFatal("cannot write the ROM fixture %s", qPrintable(path));
}

void SetModified(const QString& path, qint64 seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        qFatal("cannot set the time of %s", qPrintable(path));
}

void Link(const QString& target, const QString& link)
{
    if (symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
        qFatal("cannot make the link %s", qPrintable(link));
}

struct ScanResult {
    QList<RomEntry> entries;
    RomScanReport report;
    int batches = 0;

    // The entries found in the folders, by path relative to root.
    QStringList LibraryPaths(const QString& root) const
    {
        QStringList paths;
        for (const RomEntry& entry : entries)
            if (entry.inLibrary)
                paths << QDir(root).relativeFilePath(entry.Path());
        paths.sort();
        return paths;
    }
    const RomEntry* Find(const QString& path, bool inLibrary = true) const
    {
        for (const RomEntry& entry : entries)
            if (entry.Path() == path && entry.inLibrary == inLibrary)
                return &entry;
        return nullptr;
    }
};

// A scan on this thread; stopAfter: the stop flag is raised once that many
// entries have come.
ScanResult Scan(const RomScanRequest& request, qsizetype stopAfter = -1)
{
    ScanResult result;
    std::atomic_bool stop{false};
    result.report = ScanRomLibrary(request, stop, [&](QList<RomEntry>&& entries, const RomScanProgress&) {
        ++result.batches;
        result.entries += entries;
        if (stopAfter >= 0 && result.entries.size() >= stopAfter)
            stop = true;
    });
    return result;
}

ScanResult ScanFolders(const QStringList& folders, bool useCache = true, int threads = 0)
{
    RomScanRequest request;
    request.folders = folders;
    request.useCache = useCache;
    request.threads = threads;
    return Scan(request);
}

} // namespace

class TestRomLibrary : public QObject {
    Q_OBJECT

    QTemporaryDir m_state;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }

    void init() { QFile::remove(StateFolderPath() + u'/' + QLatin1String(kRomCacheFileName)); }

    void romExtensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("rom");
        for (const QString& extension : RomFileExtensions()) {
            QTest::newRow(qPrintable(extension)) << QStringLiteral("game.") + extension << true;
            QTest::newRow(qPrintable(extension.toUpper())) << QStringLiteral("GAME.") + extension.toUpper() << true;
        }
        QTest::newRow("mixed case") << "Game.SmC" << true;
        QTest::newRow("two dots") << "game.v1.1" << true;
        QTest::newRow("path") << "/roms/a.b/game.sfc" << true;
        QTest::newRow("other extension") << "notes.txt" << false;
        QTest::newRow("extension then more") << "game.smc.bak" << false;
        QTest::newRow("extension alone") << ".smc" << false;
        QTest::newRow("extension alone in a folder") << "/roms/.smc" << false;
        QTest::newRow("dot in the folder only") << "/roms/x.smc/readme" << false;
        QTest::newRow("no dot") << "smc" << false;
        QTest::newRow("dot at the end") << "game." << false;
        QTest::newRow("longer extension") << "game.smcx" << false;
        QTest::newRow("part of an extension") << "game.sm" << false;
    }

    void romExtensions()
    {
        QFETCH(QString, name);
        QFETCH(bool, rom);
        QCOMPARE(HasRomExtension(QStringView(name)), rom);
        QCOMPARE(HasRomExtension(QByteArrayView(name.toUtf8())), rom);
    }

    // Subfolders at any depth, extensions in any case, links to folders and
    // files followed, each folder once however it is reached (a link that
    // loops back, a link to a sibling, a folder given twice), hidden names
    // left out, a folder named like a ROM searched; on one thread and on
    // several.
    void findsEveryRomOnce_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("four threads") << 4;
    }

    void findsEveryRomOnce()
    {
        QFETCH(int, threads);
        QTemporaryDir dir;
        const QString roms = dir.filePath(QStringLiteral("roms"));
        WriteRom(roms + "/a.smc", "ALPHA");
        WriteRom(roms + "/B.SFC", "BRAVO", true, 0x100200);
        WriteRom(roms + "/c.Swc", "CHARLIE");
        WriteRom(roms + "/sub/deep/d.fig", "DELTA");
        WriteRom(roms + "/sub/e.1", "ECHO");
        WriteRom(roms + "/folder.smc/g.jap", "GOLF");
        WriteRom(roms + "/.hidden.smc", "HIDDEN");
        WriteRom(roms + "/.trash/h.smc", "TRASHED");
        WriteAll(roms + "/notes.txt", "not a ROM");
        WriteAll(roms + "/a.smc.bak", "not a ROM");
        Link(roms + "/sub", roms + "/link-to-sub");
        Link(roms, roms + "/sub/deep/loop");
        Link(roms + "/a.smc", roms + "/sub/same-as-a.sfc");
        Link(dir.filePath("nowhere"), roms + "/dangling.txt");

        const ScanResult result = ScanFolders({roms, roms + "/sub", dir.filePath("not there")}, true, threads);
        QStringList found;
        for (const RomEntry& entry : result.entries)
            found << QFileInfo(entry.Path()).canonicalFilePath().mid(roms.size() + 1);
        found.sort();
        QCOMPARE(found,
                 (QStringList{"B.SFC", "a.smc", "a.smc", "c.Swc", "folder.smc/g.jap", "sub/deep/d.fig", "sub/e.1"}));
        QCOMPARE(result.report.found, found.size());
        QCOMPARE(result.report.read, found.size());
        QCOMPARE(result.report.missingFolders, 1);
        QCOMPARE(result.report.skippedFolders, 0);
        QCOMPARE(result.report.skippedFiles, 0);
        QVERIFY(!result.report.stopped);

        const RomEntry* bravo = result.Find(roms + "/B.SFC");
        QVERIFY(bravo);
        QCOMPARE(bravo->title, QStringLiteral("BRAVO").leftJustified(21));
        QCOMPARE(bravo->map, RomMapMode::HiRom);
        QVERIFY(bravo->copierHeader);
        QCOMPARE(bravo->destination, 0x01);
        QCOMPARE(bravo->size, 0x100200);
        QCOMPARE(bravo->presence, RomPresence::Present);
        QCOMPARE(bravo->folder, roms);
        QCOMPARE(bravo->name, QStringLiteral("B.SFC"));
    }

    // A link that points at itself under a ROM's name cannot be followed: it
    // is skipped and said, the rest found.
    void linkLoopNamedLikeARom()
    {
        QTemporaryDir dir;
        WriteRom(dir.filePath("ok.smc"), "OK");
        Link(dir.filePath("self.smc"), dir.filePath("self.smc"));
        const ScanResult result = ScanFolders({dir.path()}, false);
        QCOMPARE(result.LibraryPaths(dir.path()), QStringList{"ok.smc"});
        QCOMPARE(result.report.skippedFiles, 1);
        QCOMPARE(result.report.skipped.size(), 1);
        QVERIFY2(result.report.skipped.first().startsWith(dir.filePath("self.smc") + ": "),
                 qPrintable(result.report.skipped.first()));
    }

    // A folder that cannot be listed and a ROM that cannot be read are
    // skipped, counted and named, as an ordinary user (root reads all).
    void unreadableFoldersAndFiles()
    {
        QTemporaryDir dir;
        const QString roms = dir.filePath(QStringLiteral("roms"));
        WriteRom(roms + "/ok.smc", "OK");
        WriteRom(roms + "/locked/inside.smc", "INSIDE");
        WriteRom(roms + "/noread.smc", "NOREAD");
        WriteRom(roms + "/open/deeper.sfc", "DEEPER");
        for (const QString& path : {dir.path(), roms, roms + "/open"})
            QVERIFY(chmod(QFile::encodeName(path).constData(), 0755) == 0);
        QVERIFY(chmod(QFile::encodeName(roms + "/locked").constData(), 0) == 0);
        for (const QString& path : {roms + "/ok.smc", roms + "/open/deeper.sfc"})
            QVERIFY(chmod(QFile::encodeName(path).constData(), 0644) == 0);
        QVERIFY(chmod(QFile::encodeName(roms + "/noread.smc").constData(), 0) == 0);

        // The child reports through a pipe: the paths found, then the counts
        // and the skipped.
        int channel[2];
        QVERIFY(pipe(channel) == 0);
        const int code = InChild(
            [&] {
                ::close(channel[0]);
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                    return 3;
                const ScanResult result = ScanFolders({roms}, false);
                QByteArray out = result.LibraryPaths(roms).join(u',').toUtf8() + '\n';
                out += QByteArray::number(result.report.found) + ' ' + QByteArray::number(result.report.skippedFolders)
                    + ' ' + QByteArray::number(result.report.skippedFiles) + '\n';
                out += result.report.skipped.join(u'\n').toUtf8();
                return ::write(channel[1], out.constData(), size_t(out.size())) == out.size() ? 0 : 4;
            },
            5);
        ::close(channel[1]);
        QByteArray reported;
        char buffer[4096];
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            reported.append(buffer, got);
        ::close(channel[0]);
        QCOMPARE(code, 0);
        chmod(QFile::encodeName(roms + "/locked").constData(), 0755); // for the clean-up

        const QList<QByteArray> lines = reported.split('\n');
        QVERIFY(lines.size() >= 4);
        QCOMPARE(lines.at(0), QByteArray("ok.smc,open/deeper.sfc"));
        QCOMPARE(lines.at(1), QByteArray("3 1 1")); // found (the unreadable ROM too), folders, files
        QStringList skipped;
        for (qsizetype i = 2; i < lines.size(); ++i)
            skipped << QString::fromUtf8(lines.at(i)).section(QStringLiteral(": "), 0, 0);
        skipped.sort();
        QCOMPARE(skipped, (QStringList{roms + "/locked", roms + "/noread.smc"}));
    }

    // A second scan reads nothing; a changed file is read again; a removed
    // one leaves the cache, so that it is read again when it comes back
    // exactly as it was.
    void cacheFollowsTheFiles()
    {
        QTemporaryDir dir;
        const QStringList names{"a.smc", "b.sfc", "c.fig"};
        for (const QString& name : names) {
            WriteRom(dir.filePath(name), name.toLatin1().toUpper());
            SetModified(dir.filePath(name), 1000000000);
        }

        const ScanResult first = ScanFolders({dir.path()});
        QCOMPARE(first.report.read, names.size());
        QCOMPARE(first.report.fromCache, 0);
        QVERIFY2(first.report.cacheError.isEmpty(), qPrintable(first.report.cacheError));

        const ScanResult second = ScanFolders({dir.path()});
        QCOMPARE(second.report.read, 0);
        QCOMPARE(second.report.fromCache, names.size());
        QCOMPARE(second.LibraryPaths(dir.path()), first.LibraryPaths(dir.path()));
        for (const RomEntry& entry : first.entries) {
            const RomEntry* again = second.Find(entry.Path());
            QVERIFY(again);
            QCOMPARE(again->title, entry.title);
            QCOMPARE(again->map, entry.map);
            QCOMPARE(again->destination, entry.destination);
            QCOMPARE(again->size, entry.size);
        }

        // Changed: a new title under a new modification time.
        WriteRom(dir.filePath("a.smc"), "CHANGED");
        SetModified(dir.filePath("a.smc"), 1000000001);
        const ScanResult changed = ScanFolders({dir.path()});
        QCOMPARE(changed.report.read, 1);
        QCOMPARE(changed.report.fromCache, names.size() - 1);
        QCOMPARE(changed.Find(dir.filePath("a.smc"))->title, QStringLiteral("CHANGED").leftJustified(21));

        // Its mode changed (chmod): read again, so that a file made
        // unreadable is skipped as it would be on a first scan.
        QVERIFY(chmod(QFile::encodeName(dir.filePath("b.sfc")).constData(), 0444) == 0);
        QCOMPARE(ScanFolders({dir.path()}).report.read, 1);

        // Removed, then back with the same bytes, time and mode.
        const QByteArray bytes = ReadAll(dir.filePath("c.fig"));
        QVERIFY(QFile::remove(dir.filePath("c.fig")));
        const ScanResult removed = ScanFolders({dir.path()});
        QCOMPARE(removed.report.found, names.size() - 1);
        QCOMPARE(removed.report.read, 0);
        WriteAll(dir.filePath("c.fig"), bytes);
        SetModified(dir.filePath("c.fig"), 1000000000);
        const ScanResult back = ScanFolders({dir.path()});
        QCOMPARE(back.report.read, 1);
        QCOMPARE(back.report.fromCache, names.size() - 1);
    }

    // A scan stopped early adds what it read, and keeps what it did not reach.
    void stoppedScanRemovesNothing()
    {
        QTemporaryDir dir;
        // More than one batch in the folder listed first, and a subfolder
        // listed after it: the stop is raised when the first batch comes.
        const int count = int(kRomBatchSize) * 2 + 50;
        const int later = 10;
        for (int i = 0; i < count; ++i)
            WriteRom(dir.filePath(QStringLiteral("rom%1.smc").arg(i)), "ROM");
        for (int i = 0; i < later; ++i)
            WriteRom(dir.filePath(QStringLiteral("later/rom%1.smc").arg(i)), "LATER");
        QCOMPARE(ScanFolders({dir.path()}).report.read, count + later);

        // Every file changed: the stop comes while they are read.
        for (int i = 0; i < count; ++i)
            SetModified(dir.filePath(QStringLiteral("rom%1.smc").arg(i)), 1000000000 + i);
        for (int i = 0; i < later; ++i)
            SetModified(dir.filePath(QStringLiteral("later/rom%1.smc").arg(i)), 1000000000 + i);
        RomScanRequest request;
        request.folders = {dir.path()};
        const ScanResult reading = Scan(request, 1);
        QVERIFY(reading.report.stopped);
        QVERIFY(reading.report.read > 0);
        QVERIFY(reading.report.read < count + later);
        const ScanResult afterReading = ScanFolders({dir.path()});
        QCOMPARE(afterReading.report.fromCache, reading.report.read);
        QCOMPARE(afterReading.report.read, count + later - reading.report.read);

        // Only a file asked for by path changed: it is read first, and the
        // stop comes before the folders' files are looked at.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("outside.smc");
        WriteRom(outside, "OUTSIDE");
        request.files = {outside};
        QCOMPARE(Scan(request).report.read, 1);
        SetModified(outside, 1000000000);
        const ScanResult listing = Scan(request, 1);
        QVERIFY(listing.report.stopped);
        QCOMPARE(listing.report.read, 1);
        QVERIFY(listing.report.fromCache < count);
        const ScanResult afterListing = Scan(request);
        QCOMPARE(afterListing.report.read, 0);
        QCOMPARE(afterListing.report.fromCache, count + later + 1);
    }

    // A cache file that is not one (damaged, cut short, another format) is
    // made again from the files.
    void damagedCacheIsMadeAgain_data()
    {
        QTest::addColumn<int>("cut"); // bytes kept of a good cache; -1: garbage
        QTest::newRow("garbage") << -1;
        QTest::newRow("magic only") << 8;
        QTest::newRow("cut in a record") << 40;
        QTest::newRow("one byte short") << 0;
    }

    void damagedCacheIsMadeAgain()
    {
        QFETCH(int, cut);
        QTemporaryDir dir;
        WriteRom(dir.filePath("one.smc"), "ONE");
        WriteRom(dir.filePath("two.smc"), "TWO");
        QCOMPARE(ScanFolders({dir.path()}).report.read, 2);
        const QString cachePath = StateFolderPath() + u'/' + QLatin1String(kRomCacheFileName);
        QByteArray bytes = ReadAll(cachePath);
        bytes = cut < 0 ? QByteArray(200, '\x7F') : bytes.left(cut > 0 ? cut : bytes.size() - 1);
        WriteAll(cachePath, bytes);

        const ScanResult again = ScanFolders({dir.path()});
        QCOMPARE(again.report.read, 2);
        QCOMPARE(again.Find(dir.filePath("one.smc"))->title, QStringLiteral("ONE").leftJustified(21));
        QCOMPARE(ScanFolders({dir.path()}).report.read, 0);
    }

    // Files asked for by path come first, also from outside the folders,
    // and say when they are missing; one inside the folders is read once.
    void filesAskedForByPath()
    {
        QTemporaryDir dir;
        const QString roms = dir.filePath("roms");
        WriteRom(roms + "/inside.smc", "INSIDE");
        WriteRom(dir.filePath("elsewhere/outside.sfc"), "OUTSIDE");
        QVERIFY(QDir().mkpath(dir.filePath("a folder.smc")));
        RomScanRequest request;
        request.folders = {roms};
        request.files = {dir.filePath("elsewhere/../elsewhere/outside.sfc"), dir.filePath("gone.smc"),
                         roms + "/inside.smc", dir.filePath("a folder.smc"), dir.filePath("elsewhere/outside.sfc")};
        const ScanResult result = Scan(request);
        QCOMPARE(result.report.read, 2);

        QCOMPARE(result.entries.size(), 5); // four asked for (one twice), and the one found in the folder
        QCOMPARE(result.entries.at(0).Path(), dir.filePath("elsewhere/outside.sfc"));
        QCOMPARE(result.entries.at(0).presence, RomPresence::Present);
        QCOMPARE(result.entries.at(0).title, QStringLiteral("OUTSIDE").leftJustified(21));
        QVERIFY(!result.entries.at(0).inLibrary);
        QCOMPARE(result.entries.at(1).Path(), dir.filePath("gone.smc"));
        QCOMPARE(result.entries.at(1).presence, RomPresence::Missing);
        QCOMPARE(result.entries.at(3).presence, RomPresence::Unreadable);
        const RomEntry* inside = result.Find(roms + "/inside.smc");
        QVERIFY(inside);
        QCOMPARE(inside->title, QStringLiteral("INSIDE").leftJustified(21));

        const ScanResult again = Scan(request);
        QCOMPARE(again.report.read, 0);
        QCOMPARE(again.entries.size(), result.entries.size());
    }

    // What each ROM costs, counted by the kernel: a second scan one stat and
    // nothing else; a first one an open, an fstat, the reads and a close. The
    // counts of a folder of ten ROMs are taken from those of one of twenty,
    // so that what a scan costs once (the cache file, the folder) drops out.
    void systemCallsPerRom()
    {
        const auto callsOf = [](int roms, bool second) -> std::optional<QMap<QString, int>> {
            QTemporaryDir dir;
            for (int i = 0; i < roms; ++i)
                WriteRom(dir.filePath(QStringLiteral("rom%1.smc").arg(i)), "CALLS"); // 512 KB: two reads
            WriteAll(dir.filePath("readme.txt"), "not a ROM");
            QFile::remove(StateFolderPath() + u'/' + QLatin1String(kRomCacheFileName));
            if (second && ScanFolders({dir.path()}).report.read != roms)
                return std::nullopt;
            return test::FileSyscallsOf([&] { (void)ScanFolders({dir.path()}, second, 1); });
        };
        for (const bool second : {false, true}) {
            const auto ten = callsOf(10, second);
            const auto twenty = callsOf(20, second);
            if (!ten || !twenty)
                QSKIP("system calls cannot be traced here");
            QMap<QString, int> perRom;
            for (const QString& call : twenty->keys() + ten->keys())
                if (const int more = twenty->value(call) - ten->value(call); more != 0)
                    perRom[call] = more % 10 == 0 ? more / 10 : -more; // not a whole number per ROM: shown as is
            const QMap<QString, int> expected = second
                ? QMap<QString, int>{{"stat", 1}}
                : QMap<QString, int>{{"openat", 1}, {"fstat", 1}, {"pread64", 2}, {"close", 1}};
            QCOMPARE(perRom, expected);
        }
    }

    void libraryFolders()
    {
        QCOMPARE(GameLibraryFolders(QStringLiteral("ROMS"), QStringLiteral("/emu/kavro/"),
                                    {QStringLiteral("/home/p/games/"), QStringLiteral("/emu/kavro/ROMS")}),
                 (QStringList{"/emu/kavro/ROMS", "/home/p/games"}));
        QCOMPARE(GameLibraryFolders(QStringLiteral("/srv/roms"), QString(), {}), QStringList{"/srv/roms"});
        QCOMPARE(GameLibraryFolders(QString(), QStringLiteral("/emu"), {QStringLiteral("/a/../b")}), QStringList{"/b"});
        QCOMPARE(GameLibraryFolders(QStringLiteral("roms"), QString(), {}), QStringList());
    }

    // The worker: rows reach the GUI thread in batches, with progress that
    // only grows, and the run's report last.
    void workerDeliversBatches()
    {
        QTemporaryDir dir;
        const int count = int(kRomBatchSize) * 2 + 100;
        for (int i = 0; i < count; ++i)
            WriteAll(dir.filePath(QStringLiteral("f%1/r%2.smc").arg(i % 7).arg(i)), "x");

        RomLibraryScan scan;
        QList<RomEntry> rows;
        RomScanProgress last;
        bool onGuiThread = true, growing = true;
        int batches = 0;
        connect(&scan, &RomLibraryScan::RowsFound, this,
                [&](const QList<RomEntry>& entries, const RomScanProgress& progress) {
                    onGuiThread = onGuiThread && QThread::currentThread() == thread();
                    growing = growing && progress.found >= last.found && progress.done >= last.done;
                    last = progress;
                    rows += entries;
                    ++batches;
                });
        QSignalSpy finished(&scan, &RomLibraryScan::Finished);
        scan.Start({dir.path()}, {});
        QVERIFY(scan.IsRunning());
        QVERIFY(finished.wait(20000));
        QVERIFY(!scan.IsRunning());
        QVERIFY(onGuiThread);
        QVERIFY(growing);
        QVERIFY(batches >= 3);
        QCOMPARE(rows.size(), count);
        QCOMPARE(last.found, count);
        QCOMPARE(last.done, count);
        QVERIFY(!last.listing);
        const auto report = finished.first().first().value<RomScanReport>();
        QCOMPARE(report.found, count);
        QVERIFY(!report.stopped);
    }

    // A new start leaves the run before it unheard; Stop ends a run with its
    // report; the scan goes while a run still works.
    void restartStopAndDestroy()
    {
        QTemporaryDir big, small;
        for (int i = 0; i < 600; ++i)
            WriteAll(big.filePath(QStringLiteral("r%1.smc").arg(i)), "x");
        WriteAll(small.filePath("only.smc"), "x");

        RomLibraryScan scan;
        QStringList folders;
        connect(&scan, &RomLibraryScan::RowsFound, this, [&](const QList<RomEntry>& entries, const RomScanProgress&) {
            for (const RomEntry& entry : entries)
                folders << entry.folder;
        });
        QSignalSpy finished(&scan, &RomLibraryScan::Finished);
        scan.Start({big.path()}, {});
        scan.Start({small.path()}, {});
        QVERIFY(finished.wait(20000));
        QCOMPARE(folders, QStringList{small.path()});
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<RomScanReport>().found, 1);

        finished.clear();
        scan.Start({big.path()}, {});
        scan.Stop();
        QVERIFY(finished.wait(20000));
        QVERIFY(!scan.IsRunning());

        auto going = std::make_unique<RomLibraryScan>();
        going->Start({big.path()}, {});
        going.reset(); // waits for its worker, which stops at once
    }

    void checkLooksAtFilesAlone()
    {
        QTemporaryDir dir;
        WriteRom(dir.filePath("moved.smc"), "MOVED");
        RomLibraryScan scan;
        QSignalSpy checked(&scan, &RomLibraryScan::FilesChecked);
        QSignalSpy finished(&scan, &RomLibraryScan::Finished);
        scan.Check({dir.filePath("moved.smc"), dir.filePath("gone.smc")});
        QVERIFY(checked.wait(20000));
        const auto entries = checked.first().first().value<QList<RomEntry>>();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).title, QStringLiteral("MOVED").leftJustified(21));
        QCOMPARE(entries.at(1).presence, RomPresence::Missing);
        QVERIFY(finished.isEmpty());
        QVERIFY(!QFile::exists(StateFolderPath() + u'/' + QLatin1String(kRomCacheFileName)));
    }
};

QTEST_GUILESS_MAIN(TestRomLibrary)
#include "test_rom_library.moc"
