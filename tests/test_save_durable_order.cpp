// A save is durable in order: the I/O shim (loaded with LD_PRELOAD) records
// the calls of one save, and the log must show the new bytes synced before
// the rename that puts them in place, and the folder synced after it; in a
// folder where no file can be made, the journal of the old bytes goes the
// same way before a byte of the file changes, and the file's new bytes are
// synced before the journal goes.
#include "core/WholeFile.h"
#include "support/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <dlfcn.h>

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

// The calls of the save, in order.
QList<Call> SaveLogged(const QString& path, const QByteArray& bytes, QString& error)
{
    Shim<RecordFunction>("lumarc_io_fault_record")(1);
    error = SaveWholeFile(path, bytes);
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

private:
    QTemporaryDir m_state;
};

QTEST_GUILESS_MAIN(TestSaveDurableOrder)
#include "test_save_durable_order.moc"
