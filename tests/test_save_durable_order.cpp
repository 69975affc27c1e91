// A save is durable in order: the I/O shim (loaded with LD_PRELOAD) records
// the calls of one save, and the log must show the new bytes synced before
// the rename that puts them in place, and the folder synced after it; in a
// folder where no file can be made, the journal of the old bytes goes the
// same way before a byte of the file changes, and the file's new bytes are
// synced before the journal goes.
//
// Apply's save keeps the old file for Undo Apply first. Where a crash can
// stop it, and what it leaves there:
//   1. the new bytes written to a new file beside the old one: the old file
//      and the copy of the Apply before (a new file without a name is gone;
//      one with a name is removed by the next save);
//   2. the old file's second name in the state folder made (or its bytes
//      copied there, synced, and named), the state folder synced: the old
//      file and the new copy, which is the last (Undo says that the file is
//      not what that Apply wrote, and puts back what it holds);
//   3. the new file synced and renamed over the old one, the folder synced:
//      the new file and its copy;
//   4. the copy of the Apply before removed: the same, and what is not
//      removed yet goes with the next save.
// applyKilledAtEachCall kills the process at every call of each kind and
// checks what is left; applyKeepsTheOldFileFirst checks the order of the
// syncs that makes a power cut leave one of the same states.
#include "core/ApplyUndo.h"
#include "core/ConfigLines.h"
#include "core/WholeFile.h"
#include "support/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

using RecordFunction = void (*)(int);
using LogFunction = const char* (*)();
using ArmFunction = void (*)(int, long, int);
using LockFunction = void (*)(const char*);

template <class F> F Shim(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name)); }

// One recorded call: its name and fields.
struct Call {
    QString name;
    QStringList fields;
};

// The calls that run makes, in order.
QList<Call> Logged(const std::function<void()>& run)
{
    Shim<RecordFunction>("lumarc_io_fault_record")(1);
    run();
    Shim<RecordFunction>("lumarc_io_fault_record")(0);
    QList<Call> calls;
    for (const QString& line : QString::fromLocal8Bit(Shim<LogFunction>("lumarc_io_fault_log")()).split(u'\n')) {
        QStringList fields = line.split(u'\t');
        if (fields.size() < 2)
            continue;
        const QString name = fields.takeFirst();
        calls.append({name, fields});
    }
    return calls;
}

// The calls of the save, in order.
QList<Call> SaveLogged(const QString& path, const QByteArray& bytes, QString& error)
{
    return Logged([&] { error = SaveWholeFile(path, bytes); });
}

// Apply's save of the bytes over the file at path, keeping a copy.
void ApplySave(const QString& path, const QByteArray& bytes)
{
    ConfigLineList lines;
    lines.SetText(bytes);
    SaveConfigKeepingUndo(lines, path, ReadForApply(path));
}

// The files of the copies of the file at path in the state folder.
QStringList CopyFiles(const QString& path)
{
    const QFileInfo stem(ApplyUndoPath(path));
    return QDir(stem.path()).entryList({stem.fileName() + u'*'}, QDir::Files | QDir::Hidden, QDir::Name);
}

QString Dump(const QList<Call>& calls)
{
    QStringList lines;
    for (const Call& call : calls)
        lines << call.name + u' ' + call.fields.join(u' ');
    return lines.join(u'\n');
}

qsizetype Find(const QList<Call>& calls, qsizetype from, const std::function<bool(const Call&)>& is)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < calls.size(); ++i)
        if (is(calls[i]))
            return i;
    return -1;
}

qsizetype FindLast(const QList<Call>& calls, qsizetype before, const std::function<bool(const Call&)>& is)
{
    for (qsizetype i = std::min(before, calls.size()) - 1; i >= 0; --i)
        if (is(calls[i]))
            return i;
    return -1;
}

bool IsSync(const Call& call, const QString& fd)
{
    return (call.name == u"fsync" || call.name == u"fdatasync") && call.fields.value(0) == fd;
}

// The descriptor that the file of this name was written through: opened by
// that name, or opened without one and then linked to it. Searched before
// `before`; empty when there is none.
QString DescriptorOf(const QList<Call>& calls, const QString& name, qsizetype before)
{
    const qsizetype opened =
        FindLast(calls, before, [&](const Call& c) { return c.name == u"open" && c.fields.value(1) == name; });
    if (opened >= 0)
        return calls[opened].fields.value(0);
    const qsizetype linked =
        FindLast(calls, before, [&](const Call& c) { return c.name == u"linkat" && c.fields.value(1) == name; });
    if (linked < 0)
        return QString();
    const QString from = calls[linked].fields.value(0);
    return from.startsWith(u"/proc/self/fd/") ? from.sliced(14) : QString();
}

// The rename of a new file over `target`: the new file's last write comes
// before a sync of it, the sync before the rename, and after the rename the
// folder is opened and synced. Answers what is wrong; empty when all is.
QString CheckRenamedDurably(const QList<Call>& calls, const QString& target, qsizetype& renamed)
{
    renamed = Find(calls, 0, [&](const Call& c) { return c.name == u"rename" && c.fields.value(1) == target; });
    if (renamed < 0)
        return QStringLiteral("no rename to ") + target;
    const QString fd = DescriptorOf(calls, calls[renamed].fields.value(0), renamed);
    if (fd.isEmpty())
        return QStringLiteral("the renamed file was not written through a descriptor");
    const qsizetype lastWrite =
        FindLast(calls, renamed, [&](const Call& c) { return c.name == u"write" && c.fields.value(0) == fd; });
    if (lastWrite < 0)
        return QStringLiteral("nothing was written to descriptor ") + fd;
    const qsizetype synced = Find(calls, lastWrite, [&](const Call& c) { return IsSync(c, fd); });
    const qsizetype closed =
        Find(calls, lastWrite, [&](const Call& c) { return c.name == u"close" && c.fields.value(0) == fd; });
    if (synced < 0 || synced > renamed || (closed >= 0 && synced > closed))
        return QStringLiteral("the new file (descriptor %1) is not synced between its last write and the rename")
            .arg(fd);
    // The folder is synced after the rename through a descriptor of it,
    // opened after the rename or held open from before it.
    const QString folder = QFileInfo(target).path();
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const Call& open = calls[i];
        if (open.name != u"open" || open.fields.value(1) != folder || open.fields.value(2) != u"dir")
            continue;
        const QString dirFd = open.fields.value(0);
        const qsizetype closed =
            Find(calls, i, [&](const Call& c) { return c.name == u"close" && c.fields.value(0) == dirFd; });
        if (closed >= 0 && closed < renamed)
            continue;
        const qsizetype synced = Find(calls, std::max(i, renamed), [&](const Call& c) { return IsSync(c, dirFd); });
        if (synced >= 0 && (closed < 0 || synced < closed))
            return QString();
    }
    return QStringLiteral("the folder is not synced after the rename");
}

} // namespace

class TestSaveDurableOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(Shim<RecordFunction>("lumarc_io_fault_record"),
                 "the I/O fault shim is not loaded: run this test through ctest, which preloads it");
        QVERIFY(m_state.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }

    // Beside the file: a new file, synced, renamed over the old one, the
    // folder synced; with and without a file system that makes files
    // without a name, over an old file and where there was none.
    void besideTheFile_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::addColumn<bool>("named"); // no O_TMPFILE: a named new file
        QTest::newRow("replaces, unnamed new file") << true << false;
        QTest::newRow("replaces, named new file") << true << true;
        QTest::newRow("first save, unnamed new file") << false << false;
        QTest::newRow("first save, named new file") << false << true;
    }
    void besideTheFile()
    {
        QFETCH(bool, existed);
        QFETCH(bool, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = QFileInfo(dir.filePath(QStringLiteral("KAVRO.CFG"))).absoluteFilePath();
        if (existed)
            WriteAll(path, "Old = 1\r\n");
        const auto arm = Shim<ArmFunction>("lumarc_io_fault_arm");
        if (named)
            arm(4, 1, EOPNOTSUPP); // kind 4: the O_TMPFILE open
        const auto disarm = qScopeGuard([arm] { arm(-1, 0, 0); });

        QString error;
        const QList<Call> calls = SaveLogged(path, "New = 2\r\n", error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(ReadAll(path), QByteArray("New = 2\r\n"));
        qsizetype renamed = -1;
        const QString wrong = CheckRenamedDurably(calls, path, renamed);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + u'\n' + Dump(calls)));
        // Nothing wrote into the old file itself.
        QVERIFY2(Find(calls, 0, [&](const Call& c) { return c.name == u"open" && c.fields.value(1) == path; }) < 0,
                 qPrintable(Dump(calls)));
    }

    // In a folder where no file can be made, the file is rewritten where it
    // stands: first its old bytes go to a journal in the state folder (a new
    // file there, synced, renamed into place, the folder synced), and only
    // then is the file written; its new bytes are synced before the journal
    // is removed.
    void inPlaceThroughTheJournal_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("grows") << QByteArray("New = 2\r\nMore = 3\r\n");
        QTest::newRow("shrinks") << QByteArray("N\r\n");
    }
    void inPlaceThroughTheJournal()
    {
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = QFileInfo(dir.filePath(QStringLiteral("KAVRO.CFG"))).absoluteFilePath();
        WriteAll(path, "Old = 1\r\n");
        const auto lock = Shim<LockFunction>("lumarc_io_fault_lock_folder");
        lock(QFile::encodeName(dir.path()).constData());
        const auto unlock = qScopeGuard([lock] { lock(""); });

        QString error;
        const QList<Call> calls = SaveLogged(path, after, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(ReadAll(path), after);

        const qsizetype journalRenamed = Find(
            calls, 0, [](const Call& c) { return c.name == u"rename" && c.fields.value(1).endsWith(u".journal"); });
        QVERIFY2(journalRenamed >= 0, qPrintable(Dump(calls)));
        const QString journal = calls[journalRenamed].fields.value(1);
        QCOMPARE(QFileInfo(journal).path(), QDir(m_state.path()).filePath(QStringLiteral("Lumarc")));
        qsizetype renamed = -1;
        const QString wrong = CheckRenamedDurably(calls, journal, renamed);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + u'\n' + Dump(calls)));

        // The file's first write comes after the journal's folder sync; its
        // last write is synced before the journal goes.
        const qsizetype openedForWrite = FindLast(
            calls, calls.size(), [&](const Call& c) { return c.name == u"open" && c.fields.value(1) == path; });
        QVERIFY2(openedForWrite >= 0, qPrintable(Dump(calls)));
        const QString fd = calls[openedForWrite].fields.value(0);
        const qsizetype folderSynced =
            Find(calls, renamed, [&](const Call& c) { return c.name == u"fsync" || c.name == u"fdatasync"; });
        const qsizetype firstWrite =
            Find(calls, 0, [&](const Call& c) { return c.name == u"write" && c.fields.value(0) == fd; });
        QVERIFY2(firstWrite > folderSynced && folderSynced > renamed, qPrintable(Dump(calls)));
        const qsizetype removed =
            Find(calls, renamed, [&](const Call& c) { return c.name == u"unlink" && c.fields.value(0) == journal; });
        QVERIFY2(removed >= 0, qPrintable(Dump(calls)));
        const qsizetype lastWrite =
            FindLast(calls, removed, [&](const Call& c) { return c.name == u"write" && c.fields.value(0) == fd; });
        const qsizetype synced = Find(calls, lastWrite, [&](const Call& c) { return IsSync(c, fd); });
        QVERIFY2(synced >= 0 && synced < removed, qPrintable(Dump(calls)));
        QVERIFY(!QFileInfo::exists(journal));
    }

    // Apply's save: the old file gets a second name in the state folder
    // (or, where it cannot, its bytes are copied there, synced, and named),
    // and the state folder is synced; only then is the new file renamed over
    // the old one.
    void applyKeepsTheOldFileFirst_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("a second name") << true;
        QTest::newRow("a copy (no second name across file systems)") << false;
    }
    void applyKeepsTheOldFileFirst()
    {
        QFETCH(bool, linked);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = QFileInfo(dir.filePath(QStringLiteral("KAVRO.CFG"))).absoluteFilePath();
        WriteAll(path, "Old = 1\r\n");
        const auto arm = Shim<ArmFunction>("lumarc_io_fault_arm");
        if (!linked)
            arm(5, 1, EXDEV); // kind 5: linkat; the first is the second name
        const auto disarm = qScopeGuard([arm] { arm(-1, 0, 0); });

        const QList<Call> calls = Logged([&] { ApplySave(path, "New = 2\r\n"); });
        QCOMPARE(ReadAll(path), QByteArray("New = 2\r\n"));
        const std::optional<ApplyUndoCopy> copy = LoadApplyUndo(path);
        QVERIFY(copy);
        QCOMPARE(copy->before, QByteArray("Old = 1\r\n"));
        const QStringList files = CopyFiles(path);
        QCOMPARE(files.size(), 1);
        const QString stem = ApplyUndoPath(path);
        const QString state = QFileInfo(stem).path();
        const QString kept = state + u'/' + files.first();

        qsizetype fileRenamed = -1;
        QString wrong = CheckRenamedDurably(calls, path, fileRenamed);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + u'\n' + Dump(calls)));
        // The copy's name: a second name of the old file, or a copy written,
        // synced and renamed into place.
        const qsizetype secondName = Find(calls, 0, [&](const Call& c) {
            return c.name == u"linkat" && c.fields.value(0) == path && c.fields.value(1) == kept;
        });
        qsizetype copied = -1;
        if (!linked) {
            wrong = CheckRenamedDurably(calls, kept, copied);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong + u'\n' + Dump(calls)));
        }
        const qsizetype named = linked ? secondName : copied;
        QVERIFY2(named >= 0, qPrintable(Dump(calls)));
        // The state folder is synced after that and before the new file
        // takes the old one's place.
        const qsizetype stateOpened = FindLast(calls, named, [&](const Call& c) {
            return c.name == u"open" && c.fields.value(1) == state && c.fields.value(2) == u"dir";
        });
        QVERIFY2(stateOpened >= 0, qPrintable(Dump(calls)));
        const QString stateFd = calls[stateOpened].fields.value(0);
        const qsizetype stateSynced = Find(calls, named, [&](const Call& c) { return IsSync(c, stateFd); });
        QVERIFY2(stateSynced >= 0 && stateSynced < fileRenamed, qPrintable(Dump(calls)));
        // A second name writes none of the old bytes again: nothing is
        // written to a file in the state folder.
        bool writtenInState = false;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const Call& open = calls[i];
            const QString fd = open.fields.value(0);
            if (open.name != u"open" || fd == u"-1" || open.fields.value(2) == u"dir"
                || !(open.fields.value(1) == state || open.fields.value(1).startsWith(state + u'/')))
                continue;
            const qsizetype closed =
                Find(calls, i, [&](const Call& c) { return c.name == u"close" && c.fields.value(0) == fd; });
            const qsizetype wrote =
                Find(calls, i, [&](const Call& c) { return c.name == u"write" && c.fields.value(0) == fd; });
            writtenInState = writtenInState || (wrote >= 0 && (closed < 0 || wrote < closed));
        }
        QVERIFY2(writtenInState == !linked, qPrintable(Dump(calls)));
    }

    // A process killed at any call of Apply's save leaves the old file or the
    // new one, whole, and a copy that puts back what the file held before the
    // Apply it belongs to: the Apply before (the file is still the one it
    // wrote) or this one. The next save goes through and leaves nothing else
    // behind.
    void applyKilledAtEachCall_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("write") << 0;
        QTest::newRow("sync") << 1;
        QTest::newRow("rename") << 2;
        QTest::newRow("link") << 5;
        QTest::newRow("unlink") << 9;
    }
    void applyKilledAtEachCall()
    {
        QFETCH(int, kind);
        const QByteArray first = "First = 1\r\n", second = "Second = 2\r\n", third = "Third = 3\r\n";
        const auto arm = Shim<ArmFunction>("lumarc_io_fault_arm");
        int kills = 0;
        for (long nth = 1;; ++nth) {
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            const QString path = QFileInfo(dir.filePath(QStringLiteral("KAVRO.CFG"))).absoluteFilePath();
            WriteAll(path, first);
            ApplySave(path, second); // the Apply before: its copy keeps the first bytes

            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                arm(kind, nth, -9);
                ApplySave(path, third);
                _exit(0);
            }
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            QVERIFY2(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0), qPrintable(QString::number(status)));
            const QString at = QStringLiteral("killed at call %1").arg(nth);

            const QByteArray now = ReadAll(path);
            QVERIFY2(now == second || now == third, qPrintable(at));
            std::optional<ApplyUndoCopy> copy;
            try {
                copy = LoadApplyUndo(path);
            } catch (const std::exception& error) {
                QFAIL(qPrintable(at + ": " + QString::fromUtf8(error.what())));
            }
            QVERIFY2(copy, qPrintable(at));
            if (now == third) {
                QCOMPARE(copy->before, second);
                QVERIFY2(!ChangedSinceApply(*copy, path), qPrintable(at));
            } else {
                QVERIFY2(copy->before == first || copy->before == second, qPrintable(at));
                QCOMPARE(ChangedSinceApply(*copy, path), copy->before == second);
            }

            ApplySave(path, "Next = 4\r\n");
            const std::optional<ApplyUndoCopy> next = LoadApplyUndo(path);
            QVERIFY2(next && next->before == now, qPrintable(at));
            const QString stem = QFileInfo(ApplyUndoPath(path)).fileName();
            const QStringList files = CopyFiles(path);
            QVERIFY2(files.size() == 1 && files.first().startsWith(stem + u'.'),
                     qPrintable(at + u' ' + files.join(u' ')));
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{"KAVRO.CFG"});
            if (!killed)
                break;
            ++kills;
        }
        QVERIFY(kills > 0);
    }

private:
    QTemporaryDir m_state;
};

QTEST_GUILESS_MAIN(TestSaveDurableOrder)
#include "test_save_durable_order.moc"
