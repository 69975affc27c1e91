// examples/run-in-dosbox.sh: which argument is the ROM and what DOSBox is
// handed (with a stand-in DOSBox that writes down its arguments), and, with
// the real DOSBox on an X server of the test's own, DOS programs that write a
// save file beside their ROM: the save comes back under the name it came
// with, or the ROM's own; a game plays on from it run after run; a save that
// cannot go back is kept and said where; names with a newline are no DOS
// names.
#include "support/Files.h"
#include "support/Xvfb.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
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
    int Run(const QStringList& arguments, QByteArray* errors = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(roms);
        process.setProcessChannelMode(errors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
        process.start(Script(), QStringList{emu + "/KAVRO.EXE"} + arguments);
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
        WriteAll(setup.dir.filePath("dosbox"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log.toUtf8() + "'\n",
                 kExecutable);
        setup.env.insert("DOSBOX", setup.dir.filePath("dosbox"));
        arguments.replaceInStrings("@", setup.roms);
        command.replace("@", setup.roms);

        QCOMPARE(setup.Run(arguments), 0);
        QStringList expected{"-c", "mount c \"" + setup.emu + "\""};
        if (!mountD.isEmpty())
            expected << "-c"
                     << "mount d \"" + setup.roms + "\"";
        expected << "-c"
                 << "c:"
                 << "-c" << command << "-c"
                 << "exit";
        QCOMPARE(Lines(log), expected);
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

private:
    static bool Assemble(const QString& source, const QString& target)
    {
        QDir().mkpath(QFileInfo(target).path());
        QProcess nasm;
        nasm.setProcessChannelMode(QProcess::ForwardedChannels);
        nasm.start("nasm",
                   {"-f", "bin", "-o", target, qEnvironmentVariable("LUMARC_SOURCE_DIR") + "/tests/data/" + source});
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
