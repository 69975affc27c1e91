// The runner chosen rather than typed: where the DOSBox script installed with
// the program is found, which choices are offered on a machine, the runner
// text each stores and the choice a stored text is, and the quoting that
// makes a path one word of a runner or of a command to copy.
#include "core/LaunchCommand.h"
#include "core/RunnerChoice.h"
#include "support/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using lumarc::test::WriteAll;

Q_DECLARE_METATYPE(RunnerChoice)

namespace {

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

class TestRunnerChoice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The script is looked for in share/lumarc above the program's folder
    // (an installation), then beside it (a build tree).
    void dosBoxScript_data()
    {
        QTest::addColumn<QStringList>("executable"); // scripts made, below the root
        QTest::addColumn<QStringList>("plain");      // the same, not executable
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("found"); // empty: none
        const QString installed = "usr/share/lumarc/run-in-dosbox.sh";
        const QString built = "usr/bin/share/lumarc/run-in-dosbox.sh";
        QTest::newRow("installed") << QStringList{installed} << QStringList{} << "usr/bin/lumarc" << installed;
        QTest::newRow("build tree") << QStringList{built} << QStringList{} << "usr/bin/lumarc" << built;
        QTest::newRow("both: the installed one")
            << QStringList{installed, built} << QStringList{} << "usr/bin/lumarc" << installed;
        QTest::newRow("not executable") << QStringList{} << QStringList{installed} << "usr/bin/lumarc"
                                        << "";
        QTest::newRow("not executable, the other one")
            << QStringList{built} << QStringList{installed} << "usr/bin/lumarc" << built;
        QTest::newRow("neither") << QStringList{} << QStringList{} << "usr/bin/lumarc"
                                 << "";
        QTest::newRow("another prefix's") << QStringList{installed} << QStringList{} << "opt/bin/lumarc"
                                          << "";
    }
    void dosBoxScript()
    {
        QFETCH(QStringList, executable);
        QFETCH(QStringList, plain);
        QFETCH(QString, program);
        QFETCH(QString, found);
        QTemporaryDir root;
        for (const QString& script : executable)
            WriteAll(root.filePath(script), "#!/bin/sh\n", kExecutable);
        for (const QString& script : plain)
            WriteAll(root.filePath(script), "#!/bin/sh\n", kPlain);
        WriteAll(root.filePath(program), "", kExecutable);
        QCOMPARE(FindDosBoxScript(root.filePath(program)), found.isEmpty() ? QString() : root.filePath(found));
    }

    void dosBoxScriptNotAFile()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("share/lumarc/run-in-dosbox.sh")));
        QCOMPARE(FindDosBoxScript(root.filePath("bin/lumarc")), QString());
        QCOMPARE(FindDosBoxScript(QString()), QString());
    }

    // A quoted word reads back as that one word, and stays as it is where a
    // shell would read it so.
    void quoting_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain path") << "/usr/share/lumarc/run-in-dosbox.sh"
                                    << "/usr/share/lumarc/run-in-dosbox.sh";
        QTest::newRow("switch") << "-g=2,x@y%z+"
                                << "-g=2,x@y%z+";
        QTest::newRow("blank") << "/home/me/my emu/KAVRO.EXE"
                               << "'/home/me/my emu/KAVRO.EXE'";
        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("single quote") << "it's"
                                      << "'it'\\''s'";
        QTest::newRow("shell's own characters") << "$(id) `x` \"y\" \\ ; & | * ? ~ # !"
                                                << "'$(id) `x` \"y\" \\ ; & | * ? ~ # !'";
        QTest::newRow("tilde alone") << "~"
                                     << "'~'";
        QTest::newRow("newline and tab") << "a\nb\tc"
                                         << "'a\nb\tc'";
        QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Démo") << QString::fromUtf8("'Démo'");
    }
    void quoting()
    {
        QFETCH(QString, word);
        QFETCH(QString, quoted);
        QCOMPARE(QuoteCommandWord(word), quoted);
        QCOMPARE(SplitCommandWords(quoted), QStringList{word});
        const QStringList words{word, "-u", word};
        QCOMPARE(SplitCommandWords(JoinCommandWords(words)), words);
    }

    // The choices a machine offers: DOSBox where the script is installed and
    // dosbox is on the path, Wine where wine is; one that is set is shown
    // all the same, as not available.
    void options_data()
    {
        QTest::addColumn<bool>("dosbox");           // dosbox on the path
        QTest::addColumn<bool>("wine");             // wine on the path
        QTest::addColumn<bool>("script");           // the script installed
        QTest::addColumn<QString>("dosBoxProgram"); // as $DOSBOX names it; "@bin" stands for the path's folder
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("shown"); // label, "!" after it when not available
        const QString none = "None (start KAVRO.EXE directly)";
        QTest::newRow("both found") << true << true << true << ""
                                    << "" << QStringList{none, "DOSBox", "Wine", "Other..."};
        QTest::newRow("nothing found") << false << false << true << ""
                                       << "" << QStringList{none, "Other..."};
        QTest::newRow("dosbox without the script") << true << false << false << ""
                                                   << "" << QStringList{none, "Other..."};
        QTest::newRow("only wine") << false << true << true << ""
                                   << "" << QStringList{none, "Wine", "Other..."};
        QTest::newRow("Wine set, wine gone") << false << false << true << ""
                                             << "wine" << QStringList{none, "Wine!", "Other..."};
        QTest::newRow("DOSBox set, dosbox gone") << false << true << true << ""
                                                 << "@script" << QStringList{none, "DOSBox!", "Wine", "Other..."};
        QTest::newRow("another runner set") << true << true << true << ""
                                            << "/opt/box --fast" << QStringList{none, "DOSBox", "Wine", "Other..."};
        // The script starts the program $DOSBOX names instead of dosbox.
        QTest::newRow("$DOSBOX names one on the path") << false << false << true << "dosbox-x"
                                                       << "" << QStringList{none, "DOSBox", "Other..."};
        QTest::newRow("$DOSBOX names one by its path") << false << false << true << "@bin/dosbox-x"
                                                       << "" << QStringList{none, "DOSBox", "Other..."};
        QTest::newRow("$DOSBOX names one that is missing") << true << false << true << "/nonexistent/dosbox"
                                                           << "" << QStringList{none, "Other..."};
    }
    void options()
    {
        QFETCH(bool, dosbox);
        QFETCH(bool, wine);
        QFETCH(bool, script);
        QFETCH(QString, dosBoxProgram);
        QFETCH(QString, current);
        QFETCH(QStringList, shown);
        QTemporaryDir root;
        const QString bin = root.filePath("bin");
        QVERIFY(QDir().mkpath(bin));
        WriteAll(bin + "/dosbox-x", "#!/bin/sh\n", kExecutable);
        if (dosbox)
            WriteAll(bin + "/dosbox", "#!/bin/sh\n", kExecutable);
        if (wine)
            WriteAll(bin + "/wine", "#!/bin/sh\n", kExecutable);
        const RunnerPlaces places{"/nonexistent:" + bin,
                                  script ? root.filePath("share/lumarc/run in dosbox.sh") : QString(),
                                  dosBoxProgram.replace("@bin", bin)};
        current.replace("@script", QuoteCommandWord(places.dosBoxScript));

        const QList<RunnerOption> options = RunnerOptions(places, current);
        QStringList labels;
        for (const RunnerOption& option : options) {
            labels << option.label + (option.available ? "" : "!");
            // Each choice stores its own text, and that text is the choice.
            if (option.choice != RunnerChoice::Other) {
                QCOMPARE(option.runner, RunnerTextFor(option.choice, places));
                QCOMPARE(RunnerChoiceOf(option.runner, places), option.choice);
            }
        }
        QCOMPARE(labels, shown);
        const auto dosBox = std::find_if(options.begin(), options.end(),
                                         [](const RunnerOption& o) { return o.choice == RunnerChoice::DosBox; });
        if (dosBox != options.end())
            QCOMPARE(SplitCommandWords(dosBox->runner), QStringList{places.dosBoxScript});
    }

    // The choice a stored runner text is: only a choice's own text is that
    // choice; the rest is Other, whatever it starts.
    void choiceOfText_data()
    {
        QTest::addColumn<QString>("runner"); // "@script" stands for the installed script
        QTest::addColumn<RunnerChoice>("choice");
        QTest::addColumn<RunnerChoice>("kind"); // what it starts, by its program's name
        using C = RunnerChoice;
        QTest::newRow("empty") << "" << C::None << C::None;
        QTest::newRow("blanks") << " \t " << C::None << C::None;
        QTest::newRow("the script") << "@script" << C::DosBox << C::DosBox;
        QTest::newRow("the script, not clean") << "/usr/share/lumarc/./run-in-dosbox.sh" << C::DosBox << C::DosBox;
        QTest::newRow("the script with an option") << "@script -x" << C::Other << C::DosBox;
        QTest::newRow("the sources' script") << "/home/me/lumarc/examples/run-in-dosbox.sh" << C::Other << C::DosBox;
        QTest::newRow("dosbox itself") << "dosbox" << C::Other << C::DosBox;
        QTest::newRow("wine") << "wine" << C::Wine << C::Wine;
        QTest::newRow("wine, quoted") << "'wine'" << C::Wine << C::Wine;
        QTest::newRow("wine with an option") << "wine --x" << C::Other << C::Wine;
        QTest::newRow("wine by its path") << "/usr/bin/wine" << C::Other << C::Wine;
        QTest::newRow("wine64") << "wine64" << C::Other << C::Wine;
        QTest::newRow("another program") << "/opt/my runner" << C::Other << C::Other;
        QTest::newRow("a name like wine's") << "winecfg" << C::Other << C::Other;
    }
    void choiceOfText()
    {
        QFETCH(QString, runner);
        QFETCH(RunnerChoice, choice);
        QFETCH(RunnerChoice, kind);
        const RunnerPlaces places{"/bin", "/usr/share/lumarc/run-in-dosbox.sh", QString()};
        runner.replace("@script", places.dosBoxScript);
        QCOMPARE(RunnerChoiceOf(runner, places), choice);
        QCOMPARE(RunnerKindOf(runner), kind);
    }

    // Other... stores the program chosen as one word; DOSBox without a
    // script stores nothing.
    void textOfChoice()
    {
        const RunnerPlaces places{"/bin", QString(), QString()};
        QCOMPARE(RunnerTextFor(RunnerChoice::Other, places, "/opt/my tools/run it"), "'/opt/my tools/run it'");
        QCOMPARE(SplitCommandWords(RunnerTextFor(RunnerChoice::Other, places, "/opt/a'b")), QStringList{"/opt/a'b"});
        QCOMPARE(RunnerChoiceOf(RunnerTextFor(RunnerChoice::Other, places, "/opt/x"), places), RunnerChoice::Other);
        QCOMPARE(RunnerTextFor(RunnerChoice::DosBox, places), QString());
        QCOMPARE(RunnerChoiceOf(QString(), places), RunnerChoice::None);
    }
};

QTEST_GUILESS_MAIN(TestRunnerChoice)
#include "test_runner_choice.moc"
