// Saves of KAVRO.CFG and of the registry file while the disk fails one I/O
// call at a time. A shim loaded with LD_PRELOAD fails the Nth write, sync,
// rename, close, O_TMPFILE open, link, truncate, fallocate or fchown of a
// save, for N = 1, 2, ... until the save goes through untouched; once beside
// the file, and once in a folder the shim locks, where KAVRO.CFG is written in
// place (Lumarc's own registry file is only ever replaced whole, in its own
// folder). After every run the old file is intact or the new one complete, a
// failure was reported naming the file, and no temporary file or journal is
// left.
#include "core/ConfigLines.h"
#include "core/Errors.h"
#include "core/WholeFile.h"
#include "platform/RegistryStore.h"
#include "support/Files.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

using namespace lumarc;
using namespace lumarc::test;

namespace {

enum class Store { Config, Registry };
enum class Call {
    Write = 0,
    Sync = 1,
    Rename = 2,
    Close = 3,
    TmpFile = 4,
    Link = 5,
    Truncate = 6,
    Allocate = 7,
    Chown = 8
};

using ArmFunction = void (*)(int, long, int);
using LockFunction = void (*)(const char*);
using FiredFunction = int (*)();

// How a save ended.
enum ChildResult {
    Succeeded = 10,
    FailedNamingFile = 11,
    FailedWithoutName = 12,
    FailedOtherwise = 13,
    FiredFlag = 32, // added when the shim failed a call
};

const QString kFavorites = QStringLiteral("Software\\Lumarc\\Favorites");

// CR LF lines of exactly `size` bytes (0, or 2 and more), every value made
// of the flavour.
QByteArray ConfigText(qsizetype size, char flavour)
{
    QByteArray text;
    for (int key = 0; text.size() < size; ++key) {
        const qsizetype left = size - text.size();
        const QByteArray head = "Key" + QByteArray::number(key) + " = ";
        // Whole lines of 64 bytes (1 KiB in a large file); the last takes
        // what is left.
        const qsizetype lineLength = size > 64 * 1024 ? 1024 : 64;
        const qsizetype length = left >= 2 * lineLength || left < head.size() + 2 ? std::min(left, lineLength) : left;
        QByteArray line = length - 2 >= head.size() ? head : QByteArray();
        line.append(QByteArray(length - 2 - line.size(), flavour)).append("\r\n");
        text += line;
    }
    return text;
}

// The values of 21 key lines spread over the file changed to the other
// flavour, as Apply writes its 21 settings, and a key added.
void Rewrite(ConfigLineList& lines, char flavour)
{
    std::vector<ConfigKeyValue> values;
    const qsizetype step = std::max<qsizetype>(1, lines.Count() / 21);
    for (qsizetype i = 0; i < lines.Count() && values.size() < 21; i += step) {
        const QByteArray line = lines.Line(i).toByteArray();
        const qsizetype equals = line.indexOf(" = ");
        if (equals > 0)
            values.push_back({line.left(equals), QByteArray(line.size() - equals - 3, flavour)});
    }
    // And one line more, so that the file grows (a save in place reserves
    // room for it).
    values.push_back({"Grown", QByteArray(1, flavour)});
    lines.SetValues(values);
}

// Favourites of about 64 bytes each (1 KiB in a large file).
int RegistryPathLength(qsizetype size) { return size > 64 * 1024 ? 1000 : 44; }
int RegistryEntries(qsizetype size) { return int(size / (RegistryPathLength(size) + 20)); }
QString FavoritePath(qsizetype size, char flavour)
{
    return QStringLiteral("/roms/") + QString(RegistryPathLength(size), QLatin1Char(flavour));
}

void WriteRegistry(const QString& path, qsizetype size, char flavour)
{
    const int entries = std::max(1, RegistryEntries(size));
    RegistryFileStore registry(path);
    auto session = registry.Open();
    session->CreateKey(kFavorites);
    for (int i = 0; i < entries; ++i)
        session->WriteString(kFavorites, QString::number(i), FavoritePath(size, flavour));
    // A save adds a favourite, so that the file grows.
    if (flavour == 'b')
        session->WriteString(kFavorites, QString::number(entries), FavoritePath(size, flavour));
    session->Commit();
}

// What the store holds before and what a save makes of it.
struct Contents {
    QByteArray before; // empty with no file at all (the registry's first save)
    QByteArray after;
};

Contents ContentsOf(Store store, qsizetype size)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reference"));
    Contents contents;
    if (store == Store::Config) {
        contents.before = ConfigText(size, 'a');
        ConfigLineList lines;
        lines.SetText(contents.before);
        Rewrite(lines, 'b');
        contents.after = lines.Text();
    } else {
        if (size > 0) {
            WriteRegistry(path, size, 'a');
            contents.before = ReadAll(path);
        }
        WriteRegistry(path, size, 'b');
        contents.after = ReadAll(path);
    }
    return contents;
}

// The save of one Apply or one close of the window, the shim armed just
// before it and disarmed after; the result tells how it ended.
int SaveOnce(Store store, const QString& path, qsizetype size, Call call, long nth, int error)
{
    const auto arm = reinterpret_cast<ArmFunction>(dlsym(RTLD_DEFAULT, "lumarc_io_fault_arm"));
    const auto fired = reinterpret_cast<FiredFunction>(dlsym(RTLD_DEFAULT, "lumarc_io_fault_fired"));
    int code = FailedOtherwise;
    try {
        if (store == Store::Config) {
            ConfigLineList lines;
            lines.LoadFromFile(path);
            Rewrite(lines, 'b');
            arm(int(call), nth, error);
            lines.SaveToFile(path);
        } else {
            RegistryFileStore registry(path);
            auto session = registry.Open();
            session->CreateKey(kFavorites);
            for (int i = 0; i <= std::max(1, RegistryEntries(size)); ++i)
                session->WriteString(kFavorites, QString::number(i), FavoritePath(size, 'b'));
            arm(int(call), nth, error);
            session->Commit();
        }
        code = Succeeded;
    } catch (const LumarcError& e) {
        code = e.Message().contains(path) ? FailedNamingFile : FailedWithoutName;
    } catch (...) {
    }
    const bool failedOne = fired();
    arm(-1, 0, 0);
    return code + (failedOne ? FiredFlag : 0);
}

// A folder in memory where there is one: a sync costs nothing there, and the
// calls made are the same as on a disk.
QString TemporaryTemplate()
{
    const QString memory = QStringLiteral("/dev/shm");
    return QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory + QStringLiteral("/lumarc-XXXXXX")
                                                                       : QString();
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

Q_DECLARE_METATYPE(Store)
Q_DECLARE_METATYPE(Call)

class TestSaveIoFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(dlsym(RTLD_DEFAULT, "lumarc_io_fault_arm"),
                 "the I/O fault shim is not loaded: run this test through ctest, which preloads it");
        // Journals of saves in place go to a state folder of the test's own.
        QVERIFY(m_state.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }

    void eachCallFails_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("inPlace");
        const std::pair<Store, const char*> stores[] = {{Store::Config, "KAVRO.CFG"}, {Store::Registry, "registry"}};
        struct Fault {
            Call call;
            const char* name;
            int error;
            const char* errorName;
        };
        const Fault faults[] = {
            {Call::Write, "write", ENOSPC, "ENOSPC"},
            {Call::Write, "write", EIO, "EIO"},
            {Call::Sync, "sync", ENOSPC, "ENOSPC"},
            {Call::Sync, "sync", EIO, "EIO"},
            {Call::Rename, "rename", ENOSPC, "ENOSPC"},
            {Call::Rename, "rename", EIO, "EIO"},
            {Call::Close, "close", ENOSPC, "ENOSPC"},
            {Call::Close, "close", EIO, "EIO"},
            // No O_TMPFILE (NTFS, exFAT through FUSE): a named new file.
            {Call::TmpFile, "O_TMPFILE", EOPNOTSUPP, "EOPNOTSUPP"},
            {Call::TmpFile, "O_TMPFILE", ENOSPC, "ENOSPC"},
            {Call::Link, "linkat", ENOSPC, "ENOSPC"},
            {Call::Link, "linkat", EIO, "EIO"},
            {Call::Truncate, "ftruncate", EIO, "EIO"},
            // No fallocate (ext2, FUSE): the room is reserved by writing.
            {Call::Allocate, "fallocate", EOPNOTSUPP, "EOPNOTSUPP"},
            {Call::Allocate, "fallocate", ENOSPC, "ENOSPC"},
            // The owner cannot be kept (NTFS, exFAT): the file is still replaced.
            {Call::Chown, "fchown", EPERM, "EPERM"},
        };
        const int sizes[] = {0, 300, 16 * 1024 - 1, 16 * 1024 + 1, 1024 * 1024};
        for (const bool inPlace : {false, true}) {
            for (const auto& [store, storeName] : stores) {
                for (const Fault& fault : faults) {
                    for (const int size : sizes) {
                        // In place needs a file to write into; only a new
                        // file is linked and given an owner, and only a file
                        // written in place is truncated and has room reserved.
                        if (inPlace && store == Store::Registry)
                            continue;
                        // Lumarc's own registry file is the user's: another
                        // user's is not read, nor given an owner.
                        if (store == Store::Registry && fault.call == Call::Chown)
                            continue;
                        const bool besideOnly = fault.call == Call::Link || fault.call == Call::Chown;
                        const bool inPlaceOnly = fault.call == Call::Truncate || fault.call == Call::Allocate;
                        if ((inPlace && besideOnly) || (!inPlace && inPlaceOnly))
                            continue;
                        QTest::addRow("%s %s %s %s %d bytes", inPlace ? "in place" : "beside", storeName, fault.name,
                                      fault.errorName, size)
                            << store << fault.call << fault.error << size << inPlace;
                    }
                }
            }
        }
    }

    void eachCallFails()
    {
        QFETCH(Store, store);
        QFETCH(Call, call);
        QFETCH(int, error);
        QFETCH(int, size);
        QFETCH(bool, inPlace);
        const Contents contents = ContentsOf(store, size);
        const QString name = store == Store::Config ? QStringLiteral("KAVRO.CFG") : QStringLiteral("registry.reg");
        const auto lock = reinterpret_cast<LockFunction>(dlsym(RTLD_DEFAULT, "lumarc_io_fault_lock_folder"));

        QTemporaryDir dir(TemporaryTemplate());
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        // KAVRO.CFG is always there when Apply saves it; the registry file
        // is made by the first run's close.
        const QByteArray locked = inPlace ? QFile::encodeName(dir.path()) : QByteArray();
        const auto reset = [&] {
            lock("");
            const auto relock = qScopeGuard([&] { lock(locked.constData()); });
            if (store == Store::Config || size > 0) {
                WriteAll(path, contents.before);
                // Another user's file, whose owner a save keeps.
                if (call == Call::Chown && geteuid() == 0)
                    QVERIFY(chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
            } else {
                QFile::remove(path);
            }
        };
        if (call == Call::Chown && geteuid() != 0)
            QSKIP("only root can give a file another user's owner");
        reset();
        const auto unlock = qScopeGuard([&] { lock(""); });
        const QString state = m_state.filePath(QStringLiteral("Lumarc"));

        bool fired = false;
        for (long nth = 1;; ++nth) {
            QVERIFY2(nth < 1000, "the save never went through");
            const QByteArray before = QFileInfo::exists(path) ? ReadAll(path) : QByteArray();
            const int result = SaveOnce(store, path, size, call, nth, error);
            // A later load finds the file whole (and puts back the old bytes
            // of a save in place that was cut short).
            const QByteArray now = QFileInfo::exists(path) ? ReadWholeFile(path).bytes : QByteArray();
            const QString where = QStringLiteral("call %1, result %2").arg(nth).arg(result);
            QVERIFY2(now == before || now == contents.after,
                     qPrintable(where + QStringLiteral(": the file is damaged")));
            QVERIFY2(Entries(dir.path()) == QStringList{name} || (Entries(dir.path()).isEmpty() && now.isEmpty()),
                     qPrintable(where + QStringLiteral(": left ") + Entries(dir.path()).join(u' ')));
            QVERIFY2(Entries(state).isEmpty(),
                     qPrintable(where + QStringLiteral(": left ") + Entries(state).join(u' ')));
            if (result == Succeeded) {
                QCOMPARE(now, contents.after);
                break; // the shim found no such call left to fail
            }
            fired = true;
            if (result == Succeeded + FiredFlag) {
                // A failure the save can do without (no O_TMPFILE, no
                // fallocate, an owner not kept, the close of a file only
                // read, the sync of the state folder after the journal went).
                QVERIFY2(now == contents.after, qPrintable(where));
            } else {
                // The old file, or the new one whose folder could not be
                // synced after the rename.
                QVERIFY2(result == FailedNamingFile + FiredFlag, qPrintable(where));
            }
            // The next run starts from the old file again.
            reset();
        }
        QVERIFY2(fired, "the call never failed");
    }

private:
    QTemporaryDir m_state;
};

QTEST_GUILESS_MAIN(TestSaveIoFaults)
#include "test_save_io_faults.moc"
