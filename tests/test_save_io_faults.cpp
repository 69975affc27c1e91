// Saves of KAVRO.CFG and of the registry file while the disk fails one I/O
// call at a time. A shim loaded with LD_PRELOAD fails the Nth write, sync,
// rename or close of a save with ENOSPC or EIO, for N = 1, 2, ... until the
// save goes through untouched. After every run the old file is intact or the
// new one complete, the failure was reported naming the file, and no
// temporary file is left.
#include "core/ConfigLines.h"
#include "core/Errors.h"
#include "platform/RegistryStore.h"
#include "support/Files.h"

#include <QDir>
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
enum class Call { Write = 0, Sync = 1, Rename = 2, Close = 3 };

using ArmFunction = void (*)(int, long, int);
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
// flavour, as Apply writes its 21 settings.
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
            for (int i = 0; i < std::max(1, RegistryEntries(size)); ++i)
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
    }

    void eachCallFails_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("size");
        const std::pair<Store, const char*> stores[] = {{Store::Config, "KAVRO.CFG"}, {Store::Registry, "registry"}};
        const std::pair<Call, const char*> calls[] = {
            {Call::Write, "write"}, {Call::Sync, "sync"}, {Call::Rename, "rename"}, {Call::Close, "close"}};
        const std::pair<int, const char*> errors[] = {{ENOSPC, "ENOSPC"}, {EIO, "EIO"}};
        const int sizes[] = {0, 300, 16 * 1024 - 1, 16 * 1024 + 1, 1024 * 1024};
        for (const auto& [store, storeName] : stores) {
            for (const auto& [call, callName] : calls) {
                for (const auto& [error, errorName] : errors) {
                    for (const int size : sizes) {
                        QTest::addRow("%s %s %s %d bytes", storeName, callName, errorName, size)
                            << store << call << error << size;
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
        const Contents contents = ContentsOf(store, size);
        const QString name = store == Store::Config ? QStringLiteral("KAVRO.CFG") : QStringLiteral("registry.reg");

        QTemporaryDir dir(TemporaryTemplate());
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        // KAVRO.CFG is always there when Apply saves it; the registry file
        // is made by the first run's close.
        if (store == Store::Config || size > 0)
            WriteAll(path, contents.before);

        for (long nth = 1;; ++nth) {
            QVERIFY2(nth < 1000, "the save never went through");
            const QByteArray before = QFileInfo::exists(path) ? ReadAll(path) : QByteArray();
            const int result = SaveOnce(store, path, size, call, nth, error);
            const QByteArray now = QFileInfo::exists(path) ? ReadAll(path) : QByteArray();
            const QString where = QStringLiteral("call %1, result %2").arg(nth).arg(result);
            QVERIFY2(now == before || now == contents.after, qPrintable(where + QStringLiteral(": the file is damaged")));
            QVERIFY2(Entries(dir.path()) == QStringList{name} || (Entries(dir.path()).isEmpty() && now.isEmpty()),
                     qPrintable(where + QStringLiteral(": left ") + Entries(dir.path()).join(u' ')));
            if (result == Succeeded) {
                QCOMPARE(now, contents.after);
                break; // the shim found no such call left to fail
            }
            QVERIFY2(result == FailedNamingFile + FiredFlag, qPrintable(where));
            // The next run starts from the old file again.
            if (!contents.before.isEmpty() || store == Store::Config)
                WriteAll(path, contents.before);
            else
                QFile::remove(path);
        }
    }
};

QTEST_GUILESS_MAIN(TestSaveIoFaults)
#include "test_save_io_faults.moc"
