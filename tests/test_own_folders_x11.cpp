// The real program against what others plant in its folders: a state folder
// that another user made on a shared disk, holding a link named as the copy
// that Undo Apply keeps and journals that would roll KAVRO.CFG and the
// registry file "back" to bytes of their choosing; the same planted in the
// user's own state folder; a settings folder that is another user's. A start,
// an Apply and a Run change no file but KAVRO.CFG as the player asked, and run
// nothing but the emulator.
#include "core/ApplyUndo.h"
#include "core/WholeFile.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

constexpr uid_t kOther = 65534;
const QByteArray kConfig = "VideoMode = 2\r\n";
const QByteArray kVictim = "the victim's own profile\n";

// A journal that a save from `planted` cut short one byte before its end
// would have left beside the file as it is now: were it believed, the next
// read would put `planted` back.
QByteArray PlantedJournal(const QString& file, QByteArray planted)
{
    const QByteArray present = ReadAll(file);
    planted.resize(std::max(planted.size(), present.size()), ' ');
    planted[present.size() - 1] = present.back();
    QByteArray newer = present;
    newer[present.size() - 1] = char(present.back() ^ 1);
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    return EncodeSaveJournal(
        {info.st_dev, info.st_ino, QFile::encodeName(QFileInfo(file).canonicalFilePath()), planted, newer});
}

QByteArray JournalName(const QString& file)
{
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    return SaveJournalName(info.st_dev, info.st_ino);
}

// The program with an emulator that says it ran, and a planted runner that
// would say so too.
struct Planted {
    RealLumarc lumarc;
    QString victim = lumarc.home.filePath(QStringLiteral("profile"));
    QString ranEmulator = lumarc.emu + QStringLiteral("/ran-emulator");
    QString ranPlanted = lumarc.home.filePath(QStringLiteral("ran-planted"));
    QString config = lumarc.emu + QStringLiteral("/KAVRO.CFG");
    QByteArray evilRegistry;

    Planted()
    {
        WriteAll(config, kConfig);
        WriteAll(victim, kVictim);
        WriteAll(lumarc.emu + QStringLiteral("/KAVRO.EXE"), "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran-emulator\"\n",
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString evil = lumarc.home.filePath(QStringLiteral("evil.sh"));
        WriteAll(evil, "#!/bin/sh\ntouch '" + ranPlanted.toUtf8() + "'\n",
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        evilRegistry = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\"" + lumarc.emu.toUtf8()
            + "\"\r\n\"KavroRunner\"=\"" + evil.toUtf8() + "\"\r\n\r\n";
    }

    // The name of the copy Undo Apply keeps of KAVRO.CFG, in the state folder.
    QString UndoName() const
    {
        return QStringLiteral("undo-apply-")
            + QString::fromLatin1(
                   QCryptographicHash::hash(QFile::encodeName(CanonicalConfigPath(config)), QCryptographicHash::Sha256)
                       .toHex()
                       .left(32));
    }

    // Plants, in the folder: a link named as the copy, pointing at the
    // victim; journals for the registry file and for KAVRO.CFG.
    void PlantIn(const QString& folder, const QByteArray& configJournal)
    {
        QVERIFY(QFile::link(victim, folder + u'/' + UndoName()));
        WriteAll(folder + u'/' + QString::fromLatin1(JournalName(lumarc.RegistryPath())),
                 PlantedJournal(lumarc.RegistryPath(), evilRegistry));
        WriteAll(folder + u'/' + QString::fromLatin1(JournalName(config)), configJournal);
    }

    // Starts on a.smc; the main window's id, or empty.
    QString Start()
    {
        if (!lumarc.Start({QStringLiteral("a.smc")}))
            return QString();
        return lumarc.WaitForWindow(lumarc.roms + QStringLiteral("/a.smc - Lumarc"));
    }

    // Apply with Enter, Yes to its question; then Run (Alt+R),
    // until the emulator says it ran.
    bool ApplyAndRun(const QString& main)
    {
        if (!lumarc.Keys(main, {QStringLiteral("Return")}))
            return false;
        const QString question = lumarc.WaitForWindows(QStringLiteral("Lumarc"), 1);
        if (question.isEmpty() || !lumarc.Keys(question, {QStringLiteral("Return")}))
            return false;
        if (!QTest::qWaitFor([&] { return ReadAll(config).contains("FrameSkip"); }, kXWaitMs))
            return QTest::qVerify(false, "applied", lumarc.Failure("Apply wrote nothing").constData(), __FILE__,
                                  __LINE__);
        if (!lumarc.Keys(main, {QStringLiteral("alt+r")}))
            return false;
        return QTest::qVerify(QTest::qWaitFor([&] { return QFileInfo::exists(ranEmulator); }, kXWaitMs), "ran",
                              lumarc.Failure("the emulator did not run").constData(), __FILE__, __LINE__);
    }
};

} // namespace

class OwnFoldersX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    // XDG_STATE_HOME on a shared folder, where another user made Lumarc/
    // (mode 777) and planted a link and journals: lumarc says it does not use
    // the folder; the start rolls nothing back, Apply writes KAVRO.CFG alone
    // (without a copy for Undo), Run runs the emulator, and nothing in the
    // folder or behind its link changes.
    void stateFolderOfAnotherUser()
    {
        if (geteuid() != 0)
            QSKIP("only root can make a folder another user's");
        Planted planted;
        RealLumarc& lumarc = planted.lumarc;
        const QString shared = lumarc.home.filePath(QStringLiteral("shared"));
        const QString folder = shared + QStringLiteral("/Lumarc");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        planted.PlantIn(folder, PlantedJournal(planted.config, "VideoMode = 7\r\nPlanted = 1\r\n"));
        for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            QCOMPARE(::lchown(QFile::encodeName(folder + u'/' + entry).constData(), kOther, kOther), 0);
        QCOMPARE(::lchown(QFile::encodeName(folder).constData(), kOther, kOther), 0);
        lumarc.state = shared;
        const QByteArray registry = ReadAll(lumarc.RegistryPath());
        const QMap<QString, QByteArray> before = Tree(folder);

        const QString main = planted.Start();
        QVERIFY(!main.isEmpty());
        QCOMPARE(ReadAll(planted.config), kConfig);
        QCOMPARE(ReadAll(lumarc.RegistryPath()), registry);
        QVERIFY(planted.ApplyAndRun(main));
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.EndedCleanly());

        QVERIFY2(lumarc.Output().contains("lumarc: Lumarc's state folder \"" + QFile::encodeName(folder)
                                          + "\" is not Lumarc's: it belongs to the user nobody"),
                 lumarc.Output().constData());
        QVERIFY(!QFileInfo::exists(planted.ranPlanted));
        QCOMPARE(ReadAll(planted.victim), kVictim);
        QCOMPARE(Tree(folder), before);
        QVERIFY(!ReadAll(lumarc.RegistryPath()).contains("KavroRunner"));
    }

    // The same planted in the user's own state folder: the registry file is
    // never rolled back, a journal that no save of KAVRO.CFG could have left
    // is not applied, and the link named as the copy goes, its target
    // untouched, for a copy of Lumarc's own.
    void plantedInTheUsersOwnFolder()
    {
        Planted planted;
        RealLumarc& lumarc = planted.lumarc;
        const QString folder = lumarc.state + QStringLiteral("/Lumarc");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        // A journal of planted bytes, new and old, that the file holds neither of.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(planted.config).constData(), &info), 0);
        planted.PlantIn(folder,
                        EncodeSaveJournal({info.st_dev, info.st_ino,
                                           QFile::encodeName(QFileInfo(planted.config).canonicalFilePath()),
                                           "VideoMode = 7\r\nPlanted = 1\r\n", "Other = 1\r\nMore = 2\r\n"}));
        const QByteArray registry = ReadAll(lumarc.RegistryPath());

        const QString main = planted.Start();
        QVERIFY(!main.isEmpty());
        QCOMPARE(ReadAll(planted.config), kConfig);
        QCOMPARE(ReadAll(lumarc.RegistryPath()), registry);
        QVERIFY(planted.ApplyAndRun(main));
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.EndedCleanly());

        QVERIFY(!QFileInfo::exists(planted.ranPlanted));
        QCOMPARE(ReadAll(planted.victim), kVictim);
        const QString link = folder + u'/' + planted.UndoName();
        QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link));
        // The copy of Lumarc's own: what the file held before the Apply.
        const QStringList copies = QDir(folder).entryList({planted.UndoName() + ".*"}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(ReadAll(folder + u'/' + copies.first()), kConfig);
        QVERIFY(!ReadAll(lumarc.RegistryPath()).contains("KavroRunner"));
    }

    // A settings folder that is another user's (mode 777, holding a
    // registry file that names a runner): lumarc says so when it starts,
    // reads nothing from it and writes nothing back.
    void settingsFolderOfAnotherUser()
    {
        if (geteuid() != 0)
            QSKIP("only root can make a folder another user's");
        Planted planted;
        RealLumarc& lumarc = planted.lumarc;
        WriteAll(lumarc.RegistryPath(), planted.evilRegistry);
        const QString folder = QFileInfo(lumarc.RegistryPath()).path();
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        QCOMPARE(::lchown(QFile::encodeName(folder).constData(), kOther, kOther), 0);
        QCOMPARE(::lchown(QFile::encodeName(lumarc.RegistryPath()).constData(), kOther, kOther), 0);

        QVERIFY(lumarc.Start({QStringLiteral("a.smc")}));
        const QString box = lumarc.WaitForWindow(QStringLiteral("Lumarc"));
        QVERIFY(!box.isEmpty());
        QVERIFY(lumarc.Keys(box, {QStringLiteral("Return")}));
        const QString main = lumarc.WaitForWindow(lumarc.roms + QStringLiteral("/a.smc - Lumarc"));
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.EndedCleanly());
        QCOMPARE(ReadAll(lumarc.RegistryPath()), planted.evilRegistry);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("registry.reg")});
        QVERIFY(!QFileInfo::exists(planted.ranPlanted));
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        OwnFoldersX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_own_folders_x11.moc"
