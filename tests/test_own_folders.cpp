// Lumarc's own folders and the files it keeps in them: a folder is used only
// when it is the user's alone, its files only when they are regular files of
// the user's reached without a link; a journal of a save in place is applied
// only to the file it names, while that file holds what the save could have
// left. Whatever someone else put there changes no file.
#include "core/StateFolder.h"
#include "core/WholeFile.h"
#include "platform/RegistryStore.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

const QString kLabel = QStringLiteral("Lumarc's state folder");

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

mode_t ModeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool GiveAway(const QString& path) { return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0; }

struct stat StatOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

} // namespace

class OwnFoldersTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_state = m_dir.filePath(QStringLiteral("state"));

private Q_SLOTS:
    void init()
    {
        QDir(m_state).removeRecursively();
        QFile::remove(m_state);
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state));
    }

    // What stands where the folder should be decides whether it is used; a
    // folder Lumarc makes is private, and a refusal names the folder and
    // the cause.
    void folderRules_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("problem"); // the end of Problem()
        QTest::newRow("nothing, made") << "nothing" << true << QString();
        QTest::newRow("its own, private") << "own" << true << QString();
        QTest::newRow("a file") << "file" << false << "\" is not a folder.";
        QTest::newRow("a link to a folder of its own")
            << "link" << false << "\" is a link; Lumarc uses only a folder of its own there.";
        QTest::newRow("others may write it")
            << "0777" << false
            << "may be written by other users (its mode is 0777), so Lumarc does not use it; \"chmod go-w\" on it "
               "makes it private.";
        QTest::newRow("its group may write it")
            << "0770" << false
            << "may be written by other users (its mode is 0770), so Lumarc does not use it; \"chmod go-w\" on it "
               "makes it private.";
        QTest::newRow("another user's") << "foreign" << false
                                        << "is not Lumarc's: it belongs to the user nobody, so Lumarc does not use it.";
    }
    void folderRules()
    {
        QFETCH(QString, place);
        QFETCH(bool, usable);
        QFETCH(QString, problem);
        const QString folder = m_state + QStringLiteral("/Lumarc");
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(
            QFile::setPermissions(elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        if (place == "file") {
            WriteAll(folder, "x");
        } else if (place == "link") {
            QVERIFY(QDir().mkpath(m_state));
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (place != "nothing") {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(),
                            place == "0777"       ? 0777
                                : place == "0770" ? 0770
                                                  : 0700)
                    == 0);
            if (place == "foreign" && (geteuid() != 0 || !GiveAway(folder)))
                QSKIP("only root can give a folder to another user");
        }

        const LumarcFolder state = LumarcFolder::State(LumarcFolder::Make::Yes);
        QCOMPARE(state.Usable(), usable);
        QCOMPARE(state.Path(), folder);
        if (usable) {
            QCOMPARE(state.Problem(), QString());
            QCOMPARE(ModeOf(folder), mode_t(0700));
            QCOMPARE(state.Save("kept", "bytes"), QString());
            QCOMPARE(ReadAll(folder + "/kept"), QByteArray("bytes"));
            QCOMPARE(ModeOf(folder + "/kept"), mode_t(0600));
            return;
        }
        QVERIFY2(state.Problem().startsWith(kLabel + " \"" + folder) && state.Problem().endsWith(problem),
                 qPrintable(state.Problem()));
        // Nothing is saved there, nothing found, nothing made.
        QVERIFY(!state.Save("kept", "bytes").isEmpty());
        QVERIFY(!state.Read("kept", 100).found);
        QCOMPARE(Entries(elsewhere), QStringList());
        if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
            QCOMPARE(Entries(folder), QStringList());
    }

    // With no home, there is no state folder, and it is said why.
    void noHome()
    {
        const QByteArray home = qgetenv("HOME");
        qunsetenv("XDG_STATE_HOME");
        qunsetenv("HOME");
        const LumarcFolder state = LumarcFolder::State(LumarcFolder::Make::Yes);
        const QString registry = RegistryFileStore::DefaultPath();
        qputenv("HOME", home);
        QVERIFY(!state.Usable());
        QCOMPARE(state.Problem(), kLabel + " has no place: neither XDG_STATE_HOME nor HOME names a folder.");
        QCOMPARE(registry, QString());
        try {
            RegistryFileStore(registry).Open();
            QFAIL("settings were read from no place");
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Lumarc's settings have no place: neither "
                                    "XDG_CONFIG_HOME nor HOME names a folder, so they "
                                    "are neither read nor kept."));
        }
    }

    // In a folder of its own, a file is Lumarc's only as a regular file of
    // the user's; a link under its name is never followed, and a save
    // replaces the link, leaving its target as it was.
    void filesOfItsOwn_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("error"); // what Read says
        QTest::newRow("a link") << "link"
                                << "It is a link, which Lumarc does not follow.";
        QTest::newRow("a FIFO") << "fifo"
                                << "It is not a regular file.";
        QTest::newRow("a folder") << "folder"
                                  << "It is not a regular file.";
        QTest::newRow("another user's file") << "foreign"
                                             << "It is not Lumarc's: it belongs to the user nobody.";
        QTest::newRow("too large") << "large"
                                   << "It is larger than 0 MiB, more than any configuration holds.";
    }
    void filesOfItsOwn()
    {
        QFETCH(QString, planted);
        QFETCH(QString, error);
        const LumarcFolder state = LumarcFolder::State(LumarcFolder::Make::Yes);
        QVERIFY(state.Usable());
        const QString name = state.FilePath("copy");
        const QString victim = m_dir.filePath(QStringLiteral("victim"));
        WriteAll(victim, "the victim's own");
        if (planted == "link")
            QVERIFY(QFile::link(victim, name));
        else if (planted == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        else if (planted == "folder")
            QVERIFY(QDir().mkpath(name));
        else
            WriteAll(name, "planted");
        if (planted == "foreign" && (geteuid() != 0 || !GiveAway(name)))
            QSKIP("only root can give a file to another user");

        const OwnFileRead read = state.Read("copy", planted == "large" ? 3 : 1000);
        QVERIFY(read.found);
        QCOMPARE(read.error, error);
        QCOMPARE(read.bytes, QByteArray());
        QCOMPARE(state.Has("copy"), planted == "large"); // a regular file of the user's, only larger

        if (planted == "folder")
            return; // a save does not take a folder's place
        QCOMPARE(state.Save("copy", "Lumarc's"), QString());
        QCOMPARE(ReadAll(victim), QByteArray("the victim's own"));
        QVERIFY(!QFileInfo(name).isSymLink());
        QCOMPARE(state.Read("copy", 1000).bytes, QByteArray("Lumarc's"));
        QCOMPARE(state.Remove("copy"), QString());
        QCOMPARE(Entries(state.Path()), QStringList());
    }

    // A save in place cut short left its journal: the next read puts the old
    // bytes back, but only into the file the journal names (its path,
    // device and inode) and only while the file holds what that save could
    // have left; only a journal of the user's own state folder counts.
    void journalAppliedOnlyToItsFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("putBack");
        QTest::addColumn<bool>("journalGoes");
        QTest::newRow("torn by the save it names") << "torn" << true << true;
        QTest::newRow("torn, the machine off halfway") << "pages" << true << true;
        QTest::newRow("the save went through") << "through" << false << true;
        QTest::newRow("the save never began") << "untouched" << false << true;
        QTest::newRow("written since by another program") << "written" << false << true;
        QTest::newRow("grown since") << "grown" << false << true;
        QTest::newRow("another file's path") << "path" << false << false;
        QTest::newRow("another inode inside") << "inode" << false << false;
        QTest::newRow("a state folder others may write") << "shared" << false << false;
        QTest::newRow("a link to the journal") << "link" << false << false;
        QTest::newRow("another user's journal") << "foreign" << false << false;
    }
    void journalAppliedOnlyToItsFile()
    {
        QFETCH(QString, how);
        QFETCH(bool, putBack);
        QFETCH(bool, journalGoes);
        const QByteArray oldBytes = "FrameSkip = 1\r\nSound = 1\r\n";
        const QByteArray newBytes = "FrameSkip = 9\r\nSound = 0\r\nStereo = 1\r\n";
        QByteArray present = newBytes.left(8) + oldBytes.mid(8); // the first bytes written, the rest old
        if (how == "pages")
            present = oldBytes.left(4) + newBytes.mid(4, 6) + oldBytes.mid(10) + QByteArray(4, '\0');
        else if (how == "through")
            present = newBytes;
        else if (how == "untouched")
            present = oldBytes;
        else if (how == "written")
            present = "FrameSkip = 5\r\n";
        else if (how == "grown")
            present = newBytes + "Appended = 1\r\n";
        const QString file = m_dir.filePath(QStringLiteral("emu/KAVRO.CFG"));
        WriteAll(file, present);
        const LumarcFolder state = LumarcFolder::State(LumarcFolder::Make::Yes);
        const struct stat info = StatOf(file);
        SaveJournal journal{info.st_dev, info.st_ino, QFile::encodeName(QFileInfo(file).canonicalFilePath()), oldBytes,
                            newBytes};
        if (how == "path")
            journal.path = QFile::encodeName(m_dir.filePath(QStringLiteral("other/KAVRO.CFG")));
        if (how == "inode")
            journal.inode += 1;
        const QByteArray name = SaveJournalName(info.st_dev, info.st_ino);
        const QString journalPath = state.FilePath(name);
        if (how == "link") {
            const QString elsewhere = m_dir.filePath(QStringLiteral("planted.journal"));
            WriteAll(elsewhere, EncodeSaveJournal(journal));
            QVERIFY(QFile::link(elsewhere, journalPath));
        } else {
            QCOMPARE(state.Save(name, EncodeSaveJournal(journal)), QString());
        }
        if (how == "shared")
            QCOMPARE(::chmod(QFile::encodeName(state.Path()).constData(), 0777), 0);
        if (how == "foreign" && (geteuid() != 0 || !GiveAway(journalPath)))
            QSKIP("only root can give a file to another user");

        const WholeFileRead read = ReadWholeFile(file);
        QCOMPARE(read.error, QString());
        const QByteArray expected = putBack ? oldBytes : present;
        QCOMPARE(read.bytes, expected);
        QCOMPARE(ReadAll(file), expected);
        QCOMPARE(QFileInfo::exists(journalPath) || QFileInfo(journalPath).isSymLink(), !journalGoes);
    }

    // Lumarc's own registry file is only ever replaced whole: a journal
    // under its name is no journal of it, and its bytes are read as they are.
    void registryIsNeverRolledBack()
    {
        const QString settings = m_dir.filePath(QStringLiteral("config/Lumarc"));
        const QString path = settings + QStringLiteral("/registry.reg");
        QVERIFY(QDir().mkpath(settings));
        QCOMPARE(::chmod(QFile::encodeName(settings).constData(), 0700), 0);
        const QByteArray present = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc]\n\"KavroDir\"=\"/emu\"\n\n";
        WriteAll(path, present);
        // Bytes that a save from the planted ones could have left: the
        // present ones are the "new", all but their last byte, which the
        // "old" share.
        QByteArray planted = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc]\n\"KavroRunner\"=\"/tmp/evil\"\n\n";
        planted.resize(present.size());
        planted[present.size() - 1] = present.back();
        QByteArray newer = present;
        newer[present.size() - 1] = 'x';
        const struct stat info = StatOf(path);
        const LumarcFolder state = LumarcFolder::State(LumarcFolder::Make::Yes);
        QCOMPARE(state.Save(SaveJournalName(info.st_dev, info.st_ino),
                            EncodeSaveJournal({info.st_dev, info.st_ino, QFile::encodeName(path), planted, newer})),
                 QString());

        auto session = RegistryFileStore(path).Open();
        QCOMPARE(session->ReadString(QStringLiteral("Software\\Lumarc"), QStringLiteral("KavroDir")),
                 QStringLiteral("/emu"));
        QCOMPARE(session->ReadString(QStringLiteral("Software\\Lumarc"), QStringLiteral("KavroRunner")), std::nullopt);
        QCOMPARE(ReadAll(path), present);
    }

    // The settings folder is held to the same rules, and so is its file.
    void settingsFolderRules_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("cause");
        QTest::newRow("others may write the folder")
            << "0777"
            << "may be written by other users (its mode is 0777), so Lumarc does not use it";
        QTest::newRow("the file is a link") << "link"
                                            << "cannot be read: It is a link, which Lumarc does not follow.";
        QTest::newRow("another user's folder") << "foreign"
                                               << "is not Lumarc's: it belongs to the user nobody";
        QTest::newRow("another user's file") << "foreign file"
                                             << "It is not Lumarc's: it belongs to the user nobody.";
    }
    void settingsFolderRules()
    {
        QFETCH(QString, place);
        QFETCH(QString, cause);
        const QString settings = m_dir.filePath(QStringLiteral("config/Lumarc"));
        const QString path = settings + QStringLiteral("/registry.reg");
        QDir(settings).removeRecursively();
        QVERIFY(QDir().mkpath(settings));
        QCOMPARE(::chmod(QFile::encodeName(settings).constData(), place == "0777" ? 0777 : 0700), 0);
        const QByteArray planted =
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc]\n\"KavroRunner\"=\"/tmp/evil\"\n\n";
        const QString elsewhere = m_dir.filePath(QStringLiteral("planted.reg"));
        WriteAll(elsewhere, planted);
        if (place == "link")
            QVERIFY(QFile::link(elsewhere, path));
        else
            WriteAll(path, planted);
        if (place == "foreign" && (geteuid() != 0 || !GiveAway(settings)))
            QSKIP("only root can give a folder to another user");
        if (place == "foreign file" && (geteuid() != 0 || !GiveAway(path)))
            QSKIP("only root can give a file to another user");

        RegistryFileStore store(path);
        try {
            store.Open();
            QFAIL("the settings were read");
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.startsWith("The registry file " + path) && message.contains(cause), e.what());
        }
        QCOMPARE(ReadAll(elsewhere), planted);
    }

    // Made by Lumarc, the settings folder is private.
    void settingsFolderIsMadePrivate()
    {
        const QString path = m_dir.filePath(QStringLiteral("fresh/config/Lumarc/registry.reg"));
        auto session = RegistryFileStore(path).Open();
        session->WriteString(QStringLiteral("Software\\Lumarc"), QStringLiteral("KavroDir"), QStringLiteral("/emu"));
        session->Commit();
        QCOMPARE(ModeOf(QFileInfo(path).path()), mode_t(0700));
        QCOMPARE(ModeOf(path), mode_t(0600));
    }
};

QTEST_GUILESS_MAIN(OwnFoldersTest)
#include "test_own_folders.moc"
