/*
 * Checks how a directory, the launcher's own path, a line of switches and a ROM path become a
 * program path and an argument list. The path helpers and the word splitter are tested alone
 * first, then through BuildLaunchCommand, which combines them. Expected values are exact, so a
 * lost blank or an extra empty argument fails a row.
 */
#include "core/LaunchCommand.h"

#include <QTest>

using namespace lumarc;

class TestLaunchCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paths()
    {
        QCOMPARE(WithTrailingSeparator("/emu"), QStringLiteral("/emu/"));
        QCOMPARE(WithTrailingSeparator("/emu/"), QStringLiteral("/emu/"));
        // The result keeps its final slash, so a file name can be appended directly.
        QCOMPARE(ProgramDirectory("/opt/lumarc/bin/lumarc"), QStringLiteral("/opt/lumarc/bin/"));
        QCOMPARE(ConfigFilePath("/emu"), QStringLiteral("/emu/KAVRO.CFG"));
        QCOMPARE(ConfigFilePath("/emu/"), QStringLiteral("/emu/KAVRO.CFG"));
        QCOMPARE(ShortPathOf("/roms/My Game.smc"), QStringLiteral("/roms/My Game.smc"));
    }

    void program_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/emu"
                               << "/emu/KAVRO.EXE";
        QTest::newRow("trailing slash") << "/emu/"
                                        << "/emu/KAVRO.EXE";
        QTest::newRow("blanks in directory") << "/my emu"
                                             << "/my emu/KAVRO.EXE";
        // With no directory set, the program is looked for beside the launcher: program() passes
        // /opt/lumarc/lumarc, which gives /opt/lumarc/.
        QTest::newRow("empty: own directory") << ""
                                              << "/opt/lumarc/KAVRO.EXE";
    }

    void program()
    {
        QFETCH(QString, directory);
        QFETCH(QString, program);
        const LaunchCommand command = BuildLaunchCommand(directory, "/opt/lumarc/lumarc", "", "");
        QCOMPARE(command.program, program);
        // An empty switch line and an empty ROM must add nothing, not an empty string that the
        // emulator would receive as an argument.
        QCOMPARE(command.arguments, QStringList());
    }

    void commandWords_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks only") << " \t " << QStringList{};
        QTest::newRow("switches") << "  -u\t-g 3 " << QStringList{"-u", "-g", "3"};
        QTest::newRow("single quotes literal") << "'a \"b\" \\c $x'" << QStringList{"a \"b\" \\c $x"};
        // Between double quotes a backslash escapes only a quote, a backslash, $ or a backtick;
        // before n it stays, so two characters remain.
        QTest::newRow("double quote escapes")
            << "\"a \\\"b\\\" \\\\ \\$ \\` \\n\"" << QStringList{"a \"b\" \\ $ ` \\n"};
        QTest::newRow("backslash outside quotes") << "a\\ b \\' \\\\" << QStringList{"a b", "'", "\\"};
        QTest::newRow("quotes join a word") << "-x\"y z\"'w'" << QStringList{"-xy zw"};
        // Quotes make a word even with nothing between them, unlike blanks alone.
        QTest::newRow("empty quoted word") << "a \"\" ''" << QStringList{"a", "", ""};
        QTest::newRow("unterminated quote") << "-a \"b c" << QStringList{"-a", "b c"};
        QTest::newRow("nothing expanded")
            << "$HOME ~ *.smc $(ls) ;" << QStringList{"$HOME", "~", "*.smc", "$(ls)", ";"};
        QTest::newRow("trailing backslash") << "a \\" << QStringList{"a", "\\"};
    }

    void commandWords()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(SplitCommandWords(line), words);
    }

    void romIsOneArgument_data()
    {
        QTest::addColumn<QString>("rom");
        QTest::newRow("blanks") << "/roms/My Games/Super Game (E).smc";
        QTest::newRow("quotes") << "/roms/it's \"fun\".sfc";
        QTest::newRow("shell syntax") << "/roms/a;rm -rf ~;$(reboot)`id`.smc";
        QTest::newRow("leading dash") << "-d";
        QTest::newRow("backslashes") << "C:\\ROMS\\GAME.SMC";
        QTest::newRow("non-Latin") << QString::fromUtf8("/roms/\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.smc");
    }

    void romIsOneArgument()
    {
        QFETCH(QString, rom);
        const LaunchCommand command = BuildLaunchCommand("/emu", "/opt/lumarc", "-u  -c", rom);
        // The two blanks between the switches yield no empty word, and the ROM comes last, unsplit
        // and unquoted.
        QCOMPARE(command, (LaunchCommand{"/emu/KAVRO.EXE", {"-u", "-c", rom}}));
    }
};

// No application object is created, so the functions tested here must work without one.
QTEST_APPLESS_MAIN(TestLaunchCommand)
#include "test_launch_command.moc"
