// examples/run-in-dosbox.sh: which argument is the ROM and what DOSBox is
// handed (with a stand-in DOSBox that writes down its arguments), and, with
// the real DOSBox on an X server of the test's own, DOS programs that write a
// save file beside their ROM: the save comes back under the name it came
// with, or the ROM's own; a game plays on from it run after run; a save that
// cannot go back is kept and said where; names with a newline are no DOS
// names; folder names that DOSBox would run as commands are only ever data.
// The demonstration folder's KAVRO.EXE is what its source assembles to, and
// runs in DOSBox.
#include "core/LaunchFailure.h"
#include "support/Files.h"
#include "support/Xvfb.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace lumarc::test;

namespace {

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A DOSBox configuration that starts fast and makes no sound.
const QByteArray kFastConfig = "[sdl]\noutput=surface\nautolock=false\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
                               "[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n";

QString Script() { return qEnvironmentVariable("LUMARC_SOURCE_DIR") + "/examples/run-in-dosbox.sh"; }

// Where one test runs the script: the emulator folder, a ROM folder, a home
// and a folder for the script's temporary files, all below one directory.
struct Setup {
    QTemporaryDir dir;
    QString emu = dir.filePath("emu");
    QString roms = dir.filePath("my roms");
    QString home = dir.filePath("home");
    QString tmp = dir.filePath("tmp");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    Setup()
    {
        QDir().mkpath(emu);
        QDir().mkpath(roms);
        QDir().mkpath(home);
        QDir().mkpath(tmp);
        env.insert("HOME", home);
        env.insert("XDG_STATE_HOME", home + "/state");
        env.insert("TMPDIR", tmp);
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.remove("DOSBOX_CONF");
    }

    // Runs the script to its end in the ROM folder; its exit status, or -1.
    // With errors, its error output goes there instead of to the test's.
    int Run(const QStringList& arguments, QByteArray* errors = nullptr) const { return Run(arguments, emu, errors); }
    // The same with KAVRO.EXE in that folder.
    int Run(const QStringList& arguments, const QString& emulator, QByteArray* errors = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(roms);
        process.setProcessChannelMode(errors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
        process.start(Script(), QStringList{emulator + "/KAVRO.EXE"} + arguments);
        if (!process.waitForFinished(40000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        if (errors)
            *errors = process.readAllStandardError();
        return process.exitCode();
    }

    // The names in a folder, sorted.
    static QStringList Names(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                      QDir::Name);
    }
};

QStringList Lines(const QString& path) { return QString::fromUtf8(ReadAll(path)).split(u'\n', Qt::SkipEmptyParts); }

QString Demo() { return qEnvironmentVariable("LUMARC_SOURCE_DIR") + "/examples/kavro"; }

} // namespace

class DosboxScriptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(Script()).isExecutable(), qPrintable(Script()));
        for (const char* tool : {"dosbox", "nasm"})
            QVERIFY2(
                !QStandardPaths::findExecutable(tool).isEmpty(),
                qPrintable(QString(tool) + " is not installed (LUMARC_WITH_TESTS=1 scripts/install-deps installs it)"));
    }

    // The last argument is the ROM only as the absolute path of a file;
    // DOSBox runs KAVRO.EXE with the switches and the ROM's DOS path.
    void romArgument_data()
    {
        QTest::addColumn<QStringList>("arguments"); // "@" stands for the ROM folder
        QTest::addColumn<QString>("mountD");        // empty: no drive D:
        QTest::addColumn<QString>("command");
        QTest::newRow("absolute path of a file") << QStringList{"-u", "@/GAME.SMC"} << "@"
                                                 << "KAVRO.EXE -u D:\\GAME.SMC";
        QTest::newRow("a file's name, relative") << QStringList{"-u", "GAME.SMC"} << ""
                                                 << "KAVRO.EXE -u GAME.SMC";
        QTest::newRow("a switch that names a file") << QStringList{"-g", "2"} << ""
                                                    << "KAVRO.EXE -g 2";
        QTest::newRow("absolute path, no such file") << QStringList{"@/NONE.SMC"} << ""
                                                     << "KAVRO.EXE @/NONE.SMC";
        QTest::newRow("absolute path of a folder") << QStringList{"@"} << ""
                                                   << "KAVRO.EXE @";
        QTest::newRow("no arguments") << QStringList{} << ""
                                      << "KAVRO.EXE";
    }
    void romArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mountD);
        QFETCH(QString, command);
        Setup setup;
        WriteAll(setup.roms + "/GAME.SMC", "rom");
        WriteAll(setup.roms + "/2", "a file named like the switch's value");
        const QString log = setup.dir.filePath("dosbox.log");
        const QString targets = setup.dir.filePath("targets.log");
        WriteStandIn(setup, log, targets);
        arguments.replaceInStrings("@", setup.roms);
        command.replace("@", setup.roms);

        QCOMPARE(setup.Run(arguments), 0);
        // Each drive is mounted from a link of the script's own, with a
        // plain name, to the folder it stands for.
        const QStringList handed = Lines(log);
        QStringList mounts;
        for (const QString& line : handed)
            if (line.startsWith("mount "))
                mounts << line;
        QCOMPARE(mounts.size(), mountD.isEmpty() ? 1 : 2);
        static const QRegularExpression plain(R"(^mount [cd] "[A-Za-z0-9/._-]+"$)");
        for (const QString& mount : mounts)
            QVERIFY2(plain.match(mount).hasMatch(), qPrintable(mount));
        const QStringList folders = mountD.isEmpty() ? QStringList{setup.emu} : QStringList{setup.emu, setup.roms};
        QCOMPARE(Lines(targets), folders);
        QStringList expected{"-c", mounts.value(0)};
        if (!mountD.isEmpty())
            expected << "-c" << mounts.value(1);
        expected << "-c"
                 << "c:"
                 << "-c" << command << "-c"
                 << "exit";
        QCOMPARE(handed, expected);
        QCOMPARE(Setup::Names(setup.tmp), QStringList());
    }

    // Switches reach the emulator's command line as typed, a "%" included;
    // one that DOSBox would take for a command of its own (a line break, a
    // redirection, a pipe) is refused before DOSBox starts, saying why.
    void switchesAreData_data()
    {
        QTest::addColumn<QString>("switch_");
        QTest::addColumn<QString>("handed"); // empty: refused
        QTest::newRow("a percent sign") << "-x%PATH%"
                                        << "KAVRO.EXE -x%%PATH%%";
        QTest::newRow("a newline") << "-x\nmkdir c:\\PWNED" << QString();
        QTest::newRow("a carriage return") << "-x\rdel c:\\KAVRO.CFG" << QString();
        QTest::newRow("a redirection") << "-x>c:\\KAVRO.CFG" << QString();
        QTest::newRow("a pipe") << "-x|del" << QString();
    }
    void switchesAreData()
    {
        QFETCH(QString, switch_);
        QFETCH(QString, handed);
        Setup setup;
        const QString log = setup.dir.filePath("dosbox.log");
        WriteStandIn(setup, log, setup.dir.filePath("targets.log"));
        QByteArray errors;
        QCOMPARE(setup.Run({switch_}, &errors), handed.isEmpty() ? 1 : 0);
        if (handed.isEmpty()) {
            QVERIFY(!QFile::exists(log));
            QVERIFY2(errors.contains("which DOSBox would take as a command of its own"), errors.constData());
            QCOMPARE(errors.count('\n'), 1); // one line, whatever the switch holds
        } else {
            QCOMPARE(Lines(log).value(Lines(log).indexOf("c:") + 2), handed);
        }
        QCOMPARE(Setup::Names(setup.tmp), QStringList());
    }

    // DOSBOX_CONF is loaded after the user's own configuration, which DOSBox
    // would read alone without it; when the user has none, it is loaded
    // alone.
    void extraConfiguration_data()
    {
        QTest::addColumn<bool>("userConfig");
        QTest::newRow("user's own and the extra one") << true;
        QTest::newRow("the extra one alone") << false;
    }
    void extraConfiguration()
    {
        QFETCH(bool, userConfig);
        Setup setup;
        const QString user = setup.home + "/.dosbox/dosbox.conf";
        if (userConfig)
            WriteAll(user, "[cpu]\n");
        const QString log = setup.dir.filePath("dosbox.log");
        WriteAll(setup.dir.filePath("dosbox"),
                 "#!/bin/sh\nif [ \"$1\" = -printconf ]; then echo 'CONFIG: Loading'; echo '" + user.toUtf8()
                     + "'; exit 0; fi\nprintf '%s\\n' \"$@\" > '" + log.toUtf8() + "'\n",
                 kExecutable);
        setup.env.insert("DOSBOX", setup.dir.filePath("dosbox"));
        setup.env.insert("DOSBOX_CONF", "/my conf/kavro.conf");

        QCOMPARE(setup.Run({"-u"}), 0);
        QStringList expected;
        if (userConfig)
            expected << "-conf" << user;
        expected << "-conf"
                 << "/my conf/kavro.conf"
                 << "-c";
        QCOMPARE(Lines(log).mid(0, expected.size()), expected);
    }

    // The real DOSBox on a DOS program assembled here, as KAVRO.EXE: it
    // writes its command tail into a save beside its ROM (D:\ROM.SRM for
    // D:\ROM.SMC). For a ROM with a long name the save comes back as
    // "<name>.srm"; the next run finds it, and its new save goes back under
    // the same name. A file of the ROM's that the game left alone is not
    // touched, nor is the ROM, and the temporary drive is gone.
    void savesComeBackBesideTheRom()
    {
        Setup setup;
        QVERIFY(Assemble("kavro_save.asm", setup.emu + "/KAVRO.EXE"));
        WriteAll(setup.dir.filePath("fast.conf"), kFastConfig);
        setup.env.insert("DOSBOX_CONF", setup.dir.filePath("fast.conf"));
        const QString rom = setup.roms + "/Demo Cart Long Name.smc";
        const QString save = setup.roms + "/Demo Cart Long Name.srm";
        WriteAll(rom, "rom");
        WriteAll(setup.roms + "/Demo Cart Long Name.cfg", "kept");
        WriteAll(setup.roms + "/Demo Cart Long Name.SMC", "another file, not copied over the ROM's link");
        const QString other = setup.roms + "/GAME.SMC";
        WriteAll(other, "rom");

        QCOMPARE(setup.Run({"-u", "-g", "2", rom}), 0);
        QCOMPARE(ReadAll(save), QByteArray(" -u -g 2 D:\\ROM.SMC"));
        QVERIFY(!QFile::exists(save + "~"));

        QCOMPARE(setup.Run({"-x", rom}), 0);
        QCOMPARE(ReadAll(save), QByteArray(" -x D:\\ROM.SMC"));

        // A ROM with a DOS name: its own folder is the drive.
        QCOMPARE(setup.Run({other}), 0);
        QCOMPARE(ReadAll(setup.roms + "/GAME.SRM"), QByteArray(" D:\\GAME.SMC"));

        QCOMPARE(Setup::Names(setup.roms),
                 (QStringList{"Demo Cart Long Name.SMC", "Demo Cart Long Name.cfg", "Demo Cart Long Name.smc",
                              "Demo Cart Long Name.srm", "GAME.SMC", "GAME.SRM"}));
        QCOMPARE(ReadAll(setup.roms + "/Demo Cart Long Name.cfg"), QByteArray("kept"));
        QCOMPARE(ReadAll(rom), QByteArray("rom"));
        QCOMPARE(Setup::Names(setup.tmp), QStringList());
    }

    // A game that adds one to a counter in its save, run twice: the save
    // holds the second run's count, under the name it came with or, where
    // there was none, the ROM's name with its extension's case; nothing
    // else is left beside the ROM.
    void gamePlaysOnFromItsSave_data()
    {
        QTest::addColumn<QString>("rom");
        QTest::addColumn<QString>("saveBefore"); // empty: no save yet
        QTest::addColumn<QString>("saveAfter");
        QTest::addColumn<QByteArray>("count");
        QTest::newRow("save in capitals beside") << "Up Game.SMC"
                                                 << "Up Game.SRM"
                                                 << "Up Game.SRM" << QByteArray("3");
        QTest::newRow("save in small letters beside") << "Up Game.SMC"
                                                      << "Up Game.srm"
                                                      << "Up Game.srm" << QByteArray("3");
        QTest::newRow("no save, ROM in small letters")
            << "Up Game.smc" << QString() << "Up Game.srm" << QByteArray("2");
        QTest::newRow("no save, ROM in capitals") << "Up Game.SMC" << QString() << "Up Game.SRM" << QByteArray("2");
        // Names with a newline: the ROM itself is run, and its save is no
        // other ROM's.
        QTest::newRow("newline after the name") << "GAME.SMC\n" << QString() << "GAME.SMC\n.SRM" << QByteArray("2");
        QTest::newRow("newline inside the name") << "AB\nGAME.SMC" << QString() << "AB\nGAME.SRM" << QByteArray("2");
    }
    void gamePlaysOnFromItsSave()
    {
        QFETCH(QString, rom);
        QFETCH(QString, saveBefore);
        QFETCH(QString, saveAfter);
        QFETCH(QByteArray, count);
        Setup setup;
        QVERIFY(Assemble("kavro_counter.asm", setup.emu + "/KAVRO.EXE"));
        WriteAll(setup.dir.filePath("fast.conf"), kFastConfig);
        setup.env.insert("DOSBOX_CONF", setup.dir.filePath("fast.conf"));
        WriteAll(setup.roms + "/" + rom, "rom");
        // Other ROMs the names could be taken for, with saves of their own.
        WriteAll(setup.roms + "/GAME.SMC", "another rom");
        WriteAll(setup.roms + "/GAME.SRM", "7");
        QStringList expected{rom, "GAME.SMC", "GAME.SRM", saveAfter};
        if (!saveBefore.isEmpty())
            WriteAll(setup.roms + "/" + saveBefore, "1");

        for (int run = 0; run < 2; ++run)
            QCOMPARE(setup.Run({setup.roms + "/" + rom}), 0);
        QCOMPARE(ReadAll(setup.roms + "/" + saveAfter), count);
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(Setup::Names(setup.roms), expected);
        QCOMPARE(ReadAll(setup.roms + "/GAME.SRM"), QByteArray("7"));
        QCOMPARE(ReadAll(setup.roms + "/" + rom), QByteArray("rom"));
        QCOMPARE(Setup::Names(setup.tmp), QStringList());
    }

    // A ROM folder that cannot be written: the game's new save cannot go
    // back; it is kept in Lumarc's state folder, the script fails and its
    // last line says where, and the old save beside the ROM is untouched.
    void saveThatCannotGoBackIsKept()
    {
        Setup setup;
        QVERIFY(Assemble("kavro_counter.asm", setup.emu + "/KAVRO.EXE"));
        WriteAll(setup.dir.filePath("fast.conf"), kFastConfig);
        setup.env.insert("DOSBOX_CONF", setup.dir.filePath("fast.conf"));
        WriteAll(setup.roms + "/Up Game.SMC", "rom");
        WriteAll(setup.roms + "/Up Game.SRM", "1");
        // Root writes any folder: for root the folder is a read-only mount.
        const QByteArray roms = QFile::encodeName(setup.roms);
        bool mounted = false;
        if (geteuid() == 0) {
            mounted = mount(roms.constData(), roms.constData(), nullptr, MS_BIND, nullptr) == 0
                && mount(nullptr, roms.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
            if (!mounted)
                QSKIP("root here cannot mount the ROM folder read-only");
        } else {
            QVERIFY(QFile::setPermissions(setup.roms, QFile::ReadOwner | QFile::ExeOwner));
        }
        const auto unlock = qScopeGuard([&] {
            if (mounted)
                umount(roms.constData());
            QFile::setPermissions(setup.roms, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });

        QByteArray errors;
        QCOMPARE(setup.Run({setup.roms + "/Up Game.SMC"}, &errors), 1);
        const QString kept = setup.home + "/state/Lumarc/dosbox-saves";
        const QStringList runs = Setup::Names(kept);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(Setup::Names(kept + "/" + runs[0]), QStringList{"Up Game.SRM"});
        QCOMPARE(ReadAll(kept + "/" + runs[0] + "/Up Game.SRM"), QByteArray("2"));
        const QByteArray lastLine = errors.trimmed().split('\n').last();
        QVERIFY2(lastLine.contains(QFile::encodeName(kept + "/" + runs[0])), errors.constData());
        QVERIFY2(lastLine.contains(roms), errors.constData());
        QCOMPARE(ReadAll(setup.roms + "/Up Game.SRM"), QByteArray("1"));
        QCOMPARE(Setup::Names(setup.roms), (QStringList{"Up Game.SMC", "Up Game.SRM"}));
        QCOMPARE(Setup::Names(setup.tmp), QStringList());
    }

    // The demonstration folder's KAVRO.EXE is its kavro.asm assembled, a DOS
    // program with "MZ" at its start, as DOSBox is chosen for.
    void demonstrationProgramIsItsSource()
    {
        QTemporaryDir dir;
        QVERIFY(Assemble(Demo() + "/kavro.asm", dir.filePath("KAVRO.EXE")));
        const QByteArray built = ReadAll(dir.filePath("KAVRO.EXE"));
        QVERIFY(built.startsWith("MZ"));
        QCOMPARE(ReadAll(Demo() + "/KAVRO.EXE"), built);
        QCOMPARE(lumarc::ProgramFormatOf(Demo() + "/KAVRO.EXE"), lumarc::ProgramFormat::Dos);
    }

    // The demonstration KAVRO.EXE in the real DOSBox, run twice: each run
    // appends a line with its date, time and count, then its arguments as
    // DOS saw them, to LAUNCHES.LOG beside it, its lines ended as the shell
    // stand-in's are.
    void demonstrationFolderUnderDosBox()
    {
        Setup setup;
        QVERIFY(QFile::copy(Demo() + "/KAVRO.EXE", setup.emu + "/KAVRO.EXE"));
        WriteAll(setup.dir.filePath("fast.conf"), kFastConfig);
        setup.env.insert("DOSBOX_CONF", setup.dir.filePath("fast.conf"));
        const QString rom = setup.roms + "/Demo Cart.smc";
        WriteAll(rom, "rom");

        QCOMPARE(setup.Run({"-u", "-g", "2", rom}), 0);
        QCOMPARE(setup.Run({"-d"}), 0);
        const QStringList lines = Lines(setup.emu + "/LAUNCHES.LOG");
        QCOMPARE(lines.size(), 7);
        const QRegularExpression head("^=== \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: (\\d+) argument\\(s\\)$");
        QVERIFY2(head.match(lines[0]).captured(1) == "4", qPrintable(lines[0]));
        QCOMPARE(lines.mid(1, 4), (QStringList{"-u", "-g", "2", "D:\\ROM.SMC"}));
        QVERIFY2(head.match(lines[5]).captured(1) == "1", qPrintable(lines[5]));
        QCOMPARE(lines[6], "-d");
        QVERIFY(!ReadAll(setup.emu + "/LAUNCHES.LOG").contains('\r'));
        QCOMPARE(ReadAll(rom), QByteArray("rom"));
        QCOMPARE(Setup::Names(setup.tmp), QStringList());
    }

    // Folder names that DOSBox's command lines would take for commands (a
    // newline, a CR, a batch variable's "%"), in the emulator's folder and in
    // the ROM's, through the real DOSBox: the game runs on its ROM and
    // writes its save beside it, and nothing else anywhere changes: no
    // folder is made, no file deleted, no drive mounted but the two. A "%"
    // in a switch reaches the game as one.
    void hostileFolderNames_data()
    {
        QTest::addColumn<QString>("emuName");
        QTest::addColumn<QString>("romFolderName");
        QTest::addColumn<QString>("rom");
        QTest::addColumn<QString>("save"); // the save's name beside the ROM
        const QString commands = "\nmount e ../victim\ndel e:\\NOTES.TXT\nmkdir c:\\PWNED\nb";
        QTest::newRow("commands after newlines in the ROM's folder") << "emu"
                                                                     << "a" + commands << "GAME.SMC"
                                                                     << "GAME.SRM";
        QTest::newRow("commands after newlines in the emulator's folder") << "emu" + commands << "roms"
                                                                          << "GAME.SMC"
                                                                          << "GAME.SRM";
        QTest::newRow("commands after CRs in both") << "emu\rmkdir c:\\PWNED\r"
                                                    << "a\rmount e ../victim\rdel e:\\NOTES.TXT\r"
                                                    << "GAME.SMC"
                                                    << "GAME.SRM";
        QTest::newRow("a percent sign in the ROM's folder") << "emu"
                                                            << "100%_games"
                                                            << "GAME.SMC"
                                                            << "GAME.SRM";
        QTest::newRow("variables in both") << "emu %PATH% x"
                                           << "a%COMSPEC%b%"
                                           << "GAME.SMC"
                                           << "GAME.SRM";
        QTest::newRow("a long ROM name in a folder with commands") << "emu"
                                                                   << "a" + commands << "Demo Cart.smc"
                                                                   << "Demo Cart.srm";
    }
    void hostileFolderNames()
    {
        QFETCH(QString, emuName);
        QFETCH(QString, romFolderName);
        QFETCH(QString, rom);
        QFETCH(QString, save);
        Setup setup;
        const QString emu = setup.dir.filePath(emuName);
        const QString romFolder = setup.roms + "/" + romFolderName;
        QVERIFY(Assemble("kavro_save.asm", emu + "/KAVRO.EXE"));
        WriteAll(emu + "/KAVRO.CFG", "Sound = 1\r\n");
        WriteAll(romFolder + "/" + rom, "rom");
        WriteAll(setup.dir.filePath("victim/NOTES.TXT"), "the player's notes");
        WriteAll(setup.dir.filePath("fast.conf"), kFastConfig);
        setup.env.insert("DOSBOX_CONF", setup.dir.filePath("fast.conf"));
        // DOSBox writes its own configuration into the home the first time
        // it is asked where that is (as the script asks): that is done before
        // the picture is taken.
        QProcess first;
        first.setProcessEnvironment(setup.env);
        first.start("dosbox", {"-printconf"});
        QVERIFY(first.waitForFinished(40000));
        QVERIFY(QFileInfo::exists(setup.home + "/.dosbox"));
        const QMap<QString, QByteArray> before = Tree(setup.dir.path());

        QCOMPARE(setup.Run({"-x%y", romFolder + "/" + rom}, emu), 0);

        QMap<QString, QByteArray> expected = before;
        const QString saveName = QString(romFolder + "/" + save).mid(setup.dir.path().size() + 1);
        expected.insert(saveName, rom.contains(' ') ? "-x%y D:\\ROM.SMC" : "-x%y D:\\GAME.SMC");
        const QMap<QString, QByteArray> after = Tree(setup.dir.path());
        QCOMPARE(after.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QByteArray now = it.key() == saveName ? after.value(it.key()).trimmed() : after.value(it.key());
            QVERIFY2(now == it.value(), qPrintable(it.key() + ": " + QString::fromUtf8(now)));
        }
    }

private:
    // A stand-in for DOSBox that writes down its arguments, and the folder
    // each mounted path leads to.
    static void WriteStandIn(Setup& setup, const QString& log, const QString& targets)
    {
        WriteAll(setup.dir.filePath("dosbox"),
                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log.toUtf8()
                     + "'\nfor a in \"$@\"; do case $a in 'mount '*) p=${a#mount ? }; p=${p#\\\"}; p=${p%\\\"}; "
                       "readlink -f -- \"$p\" >> '"
                     + targets.toUtf8() + "';; esac; done\n",
                 kExecutable);
        setup.env.insert("DOSBOX", setup.dir.filePath("dosbox"));
    }

    // source: a name in tests/data/, or an absolute path.
    static bool Assemble(const QString& source, const QString& target)
    {
        QDir().mkpath(QFileInfo(target).path());
        QProcess nasm;
        nasm.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString path =
            QDir::isAbsolutePath(source) ? source : qEnvironmentVariable("LUMARC_SOURCE_DIR") + "/tests/data/" + source;
        nasm.start("nasm", {"-f", "bin", "-o", target, path});
        return nasm.waitForFinished(kXWaitMs) && nasm.exitStatus() == QProcess::NormalExit && nasm.exitCode() == 0;
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        DosboxScriptTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_dosbox_script_x11.moc"
