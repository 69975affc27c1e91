// The command that starts KAVRO.EXE through a runner (dosbox, wine, a
// script): how the runner's program is found on the search path, how its
// words join the emulator's, and why a failed start failed, judged from the
// files.
#include "core/LaunchCommand.h"
#include "core/LaunchFailure.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lumarc;
using lumarc::test::WriteAll;

// QTest::addColumn and QFETCH carry their values through Qt's meta-type system, so both enums are
// declared to it here, outside any namespace, before the data tables use them as column types.
Q_DECLARE_METATYPE(LaunchFailureCause)
Q_DECLARE_METATYPE(ProgramFormat)

namespace {

// Differs from kPlain in nothing but the owner's execute bit, so two files with the same content
// can be told apart by permission alone.
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;

// A Windows program's head: a DOS header whose offset 0x3C points at 0x40,
// where the signature stands.
QByteArray WindowsProgram(const QByteArray& signature)
{
    // The offset field falls where it must because 2 bytes of "MZ" and 0x3A zeros make 0x3C. Its
    // four little-endian bytes 40 00 00 00 end the header at 0x40, where the signature follows.
    // The explicit length 4 keeps the zeros, which a plain C string would cut off.
    QByteArray head = QByteArray("MZ") + QByteArray(0x3A, '\0') + QByteArray("\x40\0\0\0", 4) + signature;
    // The padding is part of the signature for "PE\0\0": converted from a C string, that argument
    // arrives as the two letters "PE", and the zeros after it come from here. Shortening this to
    // nothing would turn the Windows samples into files without a full signature.
    return head + QByteArray(16, '\0');
}

// Runs the test body with the current directory changed, and back.
struct CurrentDirectory {
    // The initializer runs before the constructor's body, so the old directory is read before it
    // is changed. The destructor also runs when a failed QCOMPARE returns early, so later tests do
    // not inherit the change; nested guards unwind in reverse order.
    QString old = QDir::currentPath();
    explicit CurrentDirectory(const QString& path) { QDir::setCurrent(path); }
    ~CurrentDirectory() { QDir::setCurrent(old); }
};

} // namespace

// Qt Test runs each slot with a matching _data slot once per row of that table. The search folders
// are set up once and then only read; tests that need a KAVRO.EXE on disk make it in a temporary
// folder of their own.
class TestRunnerCommand : public QObject {
    Q_OBJECT

    // bin1 and bin2 on the search path; bin1 holds a "tool" that is not
    // executable and a directory "dir", bin2 an executable "tool" and "dir".
    QTemporaryDir m_root;
    // Empty until initTestCase fills them. The tables write "@1" and "@2" instead, and the test
    // bodies put these paths in their place.
    QString m_bin1, m_bin2;

private Q_SLOTS:
    // Qt Test calls this once before the other slots, and runs none of them if it fails, so they
    // may rely on the whole tree being there.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_bin1 = m_root.filePath("bin1");
        // The blank in the folder's name is deliberate input: a runner given by a path in here
        // must be quoted to stay one word, while the same folder needs no quoting as an entry of
        // the search path.
        m_bin2 = m_root.filePath("bin 2");
        WriteAll(m_bin1 + "/tool", "#!/bin/sh\n", kPlain);
        QVERIFY(QDir().mkpath(m_bin1 + "/dir"));
        WriteAll(m_bin2 + "/tool", "#!/bin/sh\n", kExecutable);
        WriteAll(m_bin2 + "/dir", "#!/bin/sh\n", kExecutable);
        // The same executable name in both folders leaves the order of the search path as the one
        // thing that decides which is found.
        WriteAll(m_bin1 + "/only1", "#!/bin/sh\n", kExecutable);
        WriteAll(m_bin2 + "/only1", "#!/bin/sh\n", kExecutable);
        // The names matter here, not the content: a runner is judged as DOSBox or Wine by its
        // program's name. They exist in bin2 alone, so "@1/wine" serves as a missing Wine.
        for (const char* runner : {"run-in-dosbox.sh", "dosbox", "wine", "wine64"})
            WriteAll(m_bin2 + "/" + runner, "#!/bin/sh\n", kExecutable);
    }

    void findProgram_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("searchPath"); // "@1" and "@2" stand for bin1 and bin2
        QTest::addColumn<QString>("found");      // the same, or empty

        QTest::newRow("first executable wins") << "only1"
                                               << "@1:@2"
                                               << "@1/only1";
        QTest::newRow("order of the path") << "only1"
                                           << "@2:@1"
                                           << "@2/only1";
        QTest::newRow("not executable: skipped") << "tool"
                                                 << "@1:@2"
                                                 << "@2/tool";
        QTest::newRow("directory: skipped") << "dir"
                                            << "@1:@2"
                                            << "@2/dir";
        // A file that cannot be executed is no fallback either: with nothing better on the path
        // the answer is empty, not the path of the plain file.
        QTest::newRow("not on the path") << "tool"
                                         << "@1"
                                         << "";
        QTest::newRow("missing everywhere") << "no-such-runner"
                                            << "@1:@2"
                                            << "";
        // A wholly empty search path finds nothing, unlike an empty entry between two colons,
        // which means the current directory.
        QTest::newRow("empty path") << "tool"
                                    << ""
                                    << "";
        QTest::newRow("empty word") << ""
                                    << "@1:@2"
                                    << "";
        // A slash in the word turns the search off: the word comes back unchanged, even though no
        // such file exists. Whether it can be started is judged later, by FindLaunchFailureCause.
        QTest::newRow("with a slash: as it stands") << "./no-such-runner"
                                                    << "@1:@2"
                                                    << "./no-such-runner";
        QTest::newRow("absolute: as it stands") << "/x/tool"
                                                << "@2"
                                                << "/x/tool";
        QTest::newRow("tilde not expanded") << "~"
                                            << "@1:@2"
                                            << "";
    }
    void findProgram()
    {
        QFETCH(QString, word);
        QFETCH(QString, searchPath);
        QFETCH(QString, found);
        // Takes its text by value because QString::replace changes the string in place; the
        // fetched columns stay as they were.
        const auto place = [&](QString text) { return text.replace("@1", m_bin1).replace("@2", m_bin2); };
        QCOMPARE(FindProgram(word, place(searchPath)), place(found));
    }

    // An empty entry of the search path, and a relative one, are the current
    // directory; what is found there is answered with its absolute path.
    void findProgramInTheCurrentDirectory()
    {
        // The path splits into "/nonexistent", an empty entry and bin1. The first has no tool, so
        // the empty entry answers with the one in the current directory, bin2.
        CurrentDirectory here(m_bin2);
        QCOMPARE(FindProgram("tool", "/nonexistent::" + m_bin1), m_bin2 + "/tool");
        QCOMPARE(FindProgram("tool", "."), m_bin2 + "/tool");
        // The second guard moves on to the root, so both entries are now relative. bin1's tool is
        // not executable and is skipped; "bin 2" is one entry, since colons separate entries and
        // blanks do not.
        CurrentDirectory above(m_root.path());
        QCOMPARE(FindProgram("tool", "bin1:bin 2"), m_bin2 + "/tool");
    }

    void runnerCommand_data()
    {
        QTest::addColumn<QString>("runner");
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("rom");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("no runner: KAVRO.EXE itself") << ""
                                                     << "-u"
                                                     << "/roms/a.smc"
                                                     << "/my emu/KAVRO.EXE" << QStringList{"-u", "/roms/a.smc"};
        // An empty ROM adds no argument at all: the list stays empty instead of holding one empty
        // string, which the emulator would receive as a word.
        QTest::newRow("blanks only: no runner") << " \t "
                                                << ""
                                                << ""
                                                << "/my emu/KAVRO.EXE" << QStringList{};
        // Shows the order of the arguments: KAVRO.EXE, the words of the command line, then the
        // ROM. The ROM's path is not split, so its blanks and parentheses need no quotes.
        QTest::newRow("found on the path")
            << "tool"
            << "-u -g 2"
            << "/roms/My Game (E).smc"
            << "@2/tool" << QStringList{"/my emu/KAVRO.EXE", "-u", "-g", "2", "/roms/My Game (E).smc"};
        // Leading, trailing and doubled blanks make no empty words, and the quotes are gone from
        // 'my box.conf', which stays one argument.
        QTest::newRow("runner words before KAVRO.EXE")
            << " only1  -conf 'my box.conf' "
            << ""
            << ""
            << "@1/only1" << QStringList{"-conf", "my box.conf", "/my emu/KAVRO.EXE"};
        QTest::newRow("path with blanks, quoted") << "'@2/tool' -x"
                                                  << ""
                                                  << "/roms/a.smc"
                                                  << "@2/tool" << QStringList{"-x", "/my emu/KAVRO.EXE", "/roms/a.smc"};
        // No shell takes part, so variables, tilde and wildcards reach the program letter for
        // letter, from the runner's text and from the command line alike.
        QTest::newRow("nothing expanded")
            << "/usr/bin/env $HOME ~ *.exe"
            << "$X"
            << ""
            << "/usr/bin/env" << QStringList{"$HOME", "~", "*.exe", "/my emu/KAVRO.EXE", "$X"};
        // An empty program is the sign that the runner was not found; the arguments are built all
        // the same.
        QTest::newRow("not found: nothing to start") << "no-such-runner -a"
                                                     << "-u"
                                                     << ""
                                                     << "" << QStringList{"-a", "/my emu/KAVRO.EXE", "-u"};
    }
    void runnerCommand()
    {
        QFETCH(QString, runner);
        QFETCH(QString, commandLine);
        QFETCH(QString, rom);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const QString searchPath = m_bin1 + ":" + m_bin2;
        runner.replace("@1", m_bin1).replace("@2", m_bin2);
        program.replace("@1", m_bin1).replace("@2", m_bin2);

        const LaunchCommand command =
            BuildLaunchCommand("/my emu", "/opt/lumarc/lumarc", commandLine, rom, runner, searchPath);
        QCOMPARE(command.program, program);
        QCOMPARE(command.arguments, arguments);
    }

    // The runner is handed KAVRO.EXE with its full path, also when the
    // directory is typed relative or left empty.
    void runnerGetsTheFullPath()
    {
        // "emu" is resolved against this directory. No such folder is made, so the path is put
        // together without asking whether KAVRO.EXE exists.
        CurrentDirectory here(m_root.path());
        const QString searchPath = m_bin2;
        QCOMPARE(BuildLaunchCommand("emu", "/opt/lumarc/lumarc", "", "", "tool", searchPath).arguments,
                 QStringList{m_root.filePath("emu/KAVRO.EXE")});
        // With no directory given, the folder of the second argument takes its place:
        // /opt/lumarc/lumarc leads to /opt/lumarc/KAVRO.EXE.
        QCOMPARE(BuildLaunchCommand("", "/opt/lumarc/lumarc", "", "", "tool", searchPath).arguments,
                 QStringList{"/opt/lumarc/KAVRO.EXE"});
    }

    // The rows fix the order of judgement: first the runner, then whether KAVRO.EXE is there, then
    // whether its format suits the runner. Unknown means the files show no reason for the failure.
    void failureCause_data()
    {
        QTest::addColumn<QByteArray>("content"); // of KAVRO.EXE; empty: no such file
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("runner");
        QTest::addColumn<LaunchFailureCause>("cause");

        const QByteArray script = "#!/bin/sh\nexit 0\n";
        // A 64-byte header with zeros at 0x3C, so its offset leads to no Windows signature and the
        // file counts as a DOS program.
        const QByteArray dos = QByteArray("MZ\x90\x00\x03\x00", 6) + QByteArray(58, '\0');
        using C = LaunchFailureCause;
        // The literal is split after \x7f because a hex escape takes all hex digits that follow,
        // and the E of "ELF" is one.
        const QByteArray elf = QByteArray("\x7f"
                                          "ELF\x02\x01\x01",
                                          7)
            + QByteArray(57, '\0');
        const QByteArray com = QByteArray("\xb4\x4c\xcd\x21", 4); // a bare DOS .COM image: no "MZ"
        QTest::newRow("missing") << QByteArray() << false << "" << C::EmulatorMissing;
        QTest::newRow("not executable") << script << false << "" << C::EmulatorNotExecutable;
        QTest::newRow("ELF, not executable") << elf << false << "" << C::EmulatorNotExecutable;
        QTest::newRow("ELF, executable") << elf << true << "" << C::Unknown;
        QTest::newRow("DOS program, not executable") << dos << false << "" << C::DosProgramWithoutRunner;
        QTest::newRow("DOS program, executable") << dos << true << "" << C::DosProgramWithoutRunner;
        QTest::newRow("\"MZ\" only") << QByteArray("MZ") << true << "" << C::DosProgramWithoutRunner;
        QTest::newRow(".COM image, executable") << com << true << "" << C::DosProgramWithoutRunner;
        // One byte of "#!" does not make a script, so the file is treated like the .COM image
        // above, not as a native program lacking its execute bit.
        QTest::newRow("\"#\" only") << QByteArray("#") << false << "" << C::DosProgramWithoutRunner;
        QTest::newRow("executable script") << script << true << "" << C::Unknown;
        QTest::newRow("runner not on the path") << dos << false << "no-such-runner" << C::RunnerMissing;
        QTest::newRow("runner path missing") << dos << false << "/nonexistent/runner -x" << C::RunnerMissing;
        QTest::newRow("runner not executable") << dos << false << "@1/tool" << C::RunnerNotExecutable;
        // A folder is reported as missing, not as lacking permission, although folders usually
        // carry execute bits.
        QTest::newRow("runner a directory") << dos << false << "@1/dir" << C::RunnerMissing;
        QTest::newRow("runner fine, KAVRO.EXE missing") << QByteArray() << false << "tool" << C::EmulatorMissing;
        // Both are missing, and the runner is the one reported, since it is judged first.
        QTest::newRow("runner missing, KAVRO.EXE missing") << QByteArray() << false << "nothing" << C::RunnerMissing;
        QTest::newRow("runner fine, KAVRO.EXE there") << com << false << "tool" << C::Unknown;
        // DOSBox and Wine runners are judged against KAVRO.EXE; others not.
        const QByteArray windows = WindowsProgram("PE\0\0");
        QTest::newRow("DOSBox script, DOS program") << dos << false << "'@2/run-in-dosbox.sh'" << C::Unknown;
        QTest::newRow("DOSBox script found on the path, DOS program")
            << dos << false << "run-in-dosbox.sh" << C::Unknown;
        QTest::newRow("DOSBox script, shell script")
            << script << true << "'@2/run-in-dosbox.sh'" << C::NotDosProgramForDosBox;
        QTest::newRow("DOSBox script, ELF") << elf << true << "run-in-dosbox.sh" << C::NotDosProgramForDosBox;
        // The same bytes count as a DOS program when no runner is set, but not here: for DOSBox
        // the file must begin with a DOS header.
        QTest::newRow("DOSBox script, .COM image") << com << false << "run-in-dosbox.sh" << C::NotDosProgramForDosBox;
        QTest::newRow("dosbox itself, Windows program")
            << windows << false << "dosbox -exit" << C::WindowsProgramForDosBox;
        QTest::newRow("wine, Windows program") << windows << false << "wine" << C::Unknown;
        QTest::newRow("wine64, DOS program") << dos << false << "wine64" << C::DosProgramForWine;
        QTest::newRow("wine, shell script") << script << true << "wine" << C::NotWindowsProgramForWine;
        QTest::newRow("wine missing, shell script") << script << true << "@1/wine" << C::RunnerMissing;
        QTest::newRow("another runner, shell script") << script << true << "tool" << C::Unknown;
    }
    void failureCause()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(QString, runner);
        QFETCH(LaunchFailureCause, cause);
        QTemporaryDir emulatorDir;
        const QString emulator = emulatorDir.filePath("KAVRO.EXE");
        // Empty content stands for a missing file, so nothing is written; an empty KAVRO.EXE would
        // be a different case.
        if (!content.isEmpty())
            WriteAll(emulator, content, executable ? kExecutable : kPlain);
        runner.replace("@1", m_bin1).replace("@2", m_bin2);

        QCOMPARE(FindLaunchFailureCause(emulator, runner, m_bin1 + ":" + m_bin2), cause);
    }

    // What a program file is, from its head: a DOS header whose offset 0x3C
    // points past it to "PE\0\0" or "NE" is a Windows program's; any other
    // "MZ" is a DOS program.
    void programFormat_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<ProgramFormat>("format");
        using F = ProgramFormat;
        QByteArray pointsBelow = WindowsProgram("PE\0\0");
        // The offset becomes 0x20, which lands among the header's zeros. The real signature still
        // stands at 0x40 but must not be found by searching for it.
        pointsBelow[0x3C] = 0x20; // into the DOS header itself
        QByteArray pointsPast = WindowsProgram("PE\0\0");
        // This is the second byte of the little-endian offset, so 0x0040 becomes 0x1040, or 4160,
        // in a file of 82 bytes. The read past the end must fall back to DOS.
        pointsPast[0x3D] = 0x10; // beyond the end of the file
        QTest::newRow("no file") << QByteArray() << F::Unreadable;
        QTest::newRow("ELF") << QByteArray("\x7f"
                                           "ELF\x02",
                                           5)
                             << F::Native;
        QTest::newRow("script") << QByteArray("#!/bin/sh\n") << F::Native;
        QTest::newRow("MZ and nothing else") << QByteArray("MZ") << F::Dos;
        QTest::newRow("ZM") << QByteArray("ZM") + QByteArray(62, '\0') << F::Dos;
        QTest::newRow("PE") << WindowsProgram("PE\0\0") << F::Windows;
        QTest::newRow("NE (16-bit Windows)") << WindowsProgram("NE\x05\x0a") << F::Windows;
        QTest::newRow("LE (a DOS extender's)") << WindowsProgram("LE\0\0") << F::Dos;
        // Four bytes are compared for PE: the right letters followed by anything but two zeros are
        // not enough. NE is known by its two letters, whatever follows.
        QTest::newRow("PE without its two zeros") << WindowsProgram("PEPE") << F::Dos;
        QTest::newRow("pointer into the DOS header") << pointsBelow << F::Dos;
        QTest::newRow("pointer past the end") << pointsPast << F::Dos;
        QTest::newRow(".COM image") << QByteArray("\xb4\x4c\xcd\x21", 4) << F::Other;
        QTest::newRow("text") << QByteArray("KAVRO") << F::Other;
    }
    void programFormat()
    {
        QFETCH(QByteArray, content);
        QFETCH(ProgramFormat, format);
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.EXE");
        if (!content.isEmpty())
            WriteAll(path, content, kPlain);
        QCOMPARE(ProgramFormatOf(path), format);
    }

    // A FIFO or a folder in the place of KAVRO.EXE is never opened: judging
    // it does not wait for a writer.
    void programFormatOfSpecialFiles()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("KAVRO.EXE");
        // Opening a FIFO for reading normally blocks until a writer appears, so a regression here
        // would show as a hanging test rather than a failed comparison.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(ProgramFormatOf(fifo), ProgramFormat::Unreadable);
        // wine is found in bin2, so the runner passes and the verdict is about KAVRO.EXE: a FIFO
        // counts as no emulator at all.
        QCOMPARE(FindLaunchFailureCause(fifo, "wine", m_bin2), LaunchFailureCause::EmulatorMissing);
        QCOMPARE(ProgramFormatOf(dir.path()), ProgramFormat::Unreadable);
    }

    // KAVRO.EXE named by the directory but being one is not found.
    void emulatorIsADirectory()
    {
        QTemporaryDir emulatorDir;
        QVERIFY(QDir(emulatorDir.path()).mkdir("KAVRO.EXE"));
        // With no runner and no search path, the verdict rests on KAVRO.EXE alone; a folder is
        // missing, not a file without its execute bit.
        QCOMPARE(FindLaunchFailureCause(emulatorDir.filePath("KAVRO.EXE"), "", ""),
                 LaunchFailureCause::EmulatorMissing);
        QCOMPARE(ProgramFormatOf(emulatorDir.filePath("KAVRO.EXE")), ProgramFormat::Unreadable);
    }
};

// The main function made here uses no GUI application, so the tests run without a display. The
// .moc include follows because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestRunnerCommand)
#include "test_runner_command.moc"
