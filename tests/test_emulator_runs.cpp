// The runs of the emulator as the main window sees them, through the real
// process start and a stand-in KAVRO.EXE (a shell script that waits on a
// FIFO of the test's until it is let go): the Last Runs dialog (the command,
// how the run ended, its output, Copy Command, a run that ends while it is
// open), and KAVRO.CFG written by the emulator: read again by itself or
// asked about at the run's end, its changes listed with the run, Apply asked
// about while it runs, the question about another program's change held
// until the run's end.
#include "core/ConfigFileWatch.h"
#include "core/RunListModel.h"
#include "core/RunnerChoice.h"
#include "forms/dialogs/FLastRuns.h"
#include "platform/QtPlatform.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

Q_DECLARE_METATYPE(lumarc::MsgResult)

namespace {

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QString kQuestion = QStringLiteral("KAVRO.CFG was changed by another program.\n\nRead it again?");
const QString kRunningQuestion = QStringLiteral("KAVRO.EXE is running and may write KAVRO.CFG when it ends, "
                                                "replacing what Apply writes now. Apply all the same?");
constexpr std::chrono::hours kNever{1};

QByteArray FrameSkipFile(int frameSkip)
{
    return "; the emulator's own\r\nFrameSkip = " + QByteArray::number(frameSkip) + "\r\nSound = 1\r\n";
}

// The main window, active, through the real process start with a run log of
// its own, on an emulator folder whose KAVRO.CFG has FrameSkip 3 and whose
// KAVRO.EXE is a stand-in: it says it started, waits until the test lets it
// go, then runs `atExit` in its folder and ends with `status`.
struct EmulatorWindow {
    QTemporaryDir temp;
    QString emu = temp.filePath("emu");
    QString config = emu + "/KAVRO.CFG";
    QString fifo = temp.filePath("go");
    QString started = temp.filePath("started");
    QtProcessStarter processes{temp.filePath("runs.log")};
    MainWindow w{processes};

    explicit EmulatorWindow(const QByteArray& atExit = {}, int status = 0, const QByteArray& atStart = {})
    {
        WriteAll(config, FrameSkipFile(3));
        WriteAll(emu + "/KAVRO.EXE",
                 "#!/bin/sh\ncd \"$(dirname \"$0\")\"\necho \"KAVRO stand-in: $*\"\n" + atStart + "touch '"
                     + QFile::encodeName(started) + "'\nread x < '" + QFile::encodeName(fifo) + "'\n" + atExit
                     + "\necho 'the end' >&2\nexit " + QByteArray::number(status) + "\n",
                 kExecutable);
        if (mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            qFatal("no FIFO");
        w.state.LauncherCmdLine = "-u";
        w.Build();
        w->UseKavroDir(emu);
        w.form->show();
        w.form->activateWindow();
        if (!QTest::qWaitForWindowActive(w.form.get()))
            qFatal("the main window did not become active");
        w->ReadConfigButtonClick();
        w->findChild<ConfigFileWatch*>()->SetQuietTime(kNever);
    }
    ~EmulatorWindow()
    {
        (void)LetGo(false); // a stand-in still waiting ends
        w.form.reset();
    }

    // Run, until the stand-in waits.
    bool Run()
    {
        QFile::remove(started);
        w->RunClick();
        return QTest::qWaitFor([this] { return QFile::exists(started); }, 10000);
    }
    // Lets the stand-in end, and waits until the window has handled its end.
    bool EndRun()
    {
        return LetGo() && QTest::qWaitFor([this] { return !w->EmulatorRunsOn(config); }, 10000);
    }
    // The stand-in opens the FIFO just after it says it started: until it
    // has, the FIFO has no reader and cannot be opened, and with wait that
    // is tried again (for a while) rather than leaving it waiting. False
    // when the stand-in could not be reached.
    bool LetGo(bool wait = true) const
    {
        const auto letGo = [this] {
            const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return errno != ENXIO;
            (void)!write(fd, "\n", 1);
            close(fd);
            return true;
        };
        return letGo() || (wait && QTest::qWaitFor(letGo, 10000));
    }
    int FrameSkipShown() const { return w.Child<QSpinBox>("FrameSkipSpin")->value(); }
    QList<Asked> Questions(const QString& start) const
    {
        QList<Asked> found;
        for (const Asked& asked : w.scripted.AskedOf("MessageBox"))
            if (asked.text.startsWith(start))
                found << asked;
        return found;
    }
    QList<RunRecord> Runs() const { return processes.Log().Runs(); }
};

// What the Last Runs dialog shows when File > Last Runs... opens it: each
// row's cells, the details of the run selected, and whether Copy Command
// can be pressed. act (when given) runs in the dialog before it is closed.
struct LastRunsSeen {
    bool done = false;
    QByteArray failure;
    QList<QStringList> rows;
    QString details;
    bool canCopy = false;
};
LastRunsSeen OpenLastRuns(TMainForm& form, const std::function<void(TLastRunsDialog&)>& act = {})
{
    LastRunsSeen seen;
    ExpectWindow<TLastRunsDialog> dialog([&](TLastRunsDialog& d) {
        const RunListModel& model = d.Runs();
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(); ++column)
                cells << model.index(row, column).data().toString();
            seen.rows << cells;
        }
        seen.details = Child<QPlainTextEdit>(&d, "RunDetails")->toPlainText();
        seen.canCopy = Child<QPushButton>(&d, "CopyCommandButton")->isEnabled();
        if (act)
            act(d);
        QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
    });
    Child<QAction>(&form, "LastRunsMenu")->trigger();
    seen.done = dialog.Done();
    seen.failure = dialog.Failure();
    return seen;
}

} // namespace

class TestEmulatorRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // A run that failed, in the Last Runs dialog: the command as run, how it
    // ended, what it wrote; Copy Command puts the command on the clipboard.
    // A run that ends while the dialog is open is shown as it ended; before
    // any run there is nothing to copy.
    void lastRunsAfterAFailedRun()
    {
        EmulatorWindow e({}, 3);
        const LastRunsSeen none = OpenLastRuns(*e.w.form);
        QVERIFY2(none.done, none.failure.constData());
        QVERIFY(none.rows.isEmpty());
        QVERIFY(!none.canCopy);
        QCOMPARE(none.details, "No run kept yet: every start of KAVRO.EXE is kept here.");

        QVERIFY(e.Run());
        QVERIFY(e.EndRun());
        QCOMPARE(e.Questions("Execution failed!").size(), 1);
        const QString command = JoinCommandWords({e.emu + "/KAVRO.EXE", "-u"});
        const LastRunsSeen failed = OpenLastRuns(*e.w.form, [](TLastRunsDialog& d) {
            QTest::keyClick(d.focusWidget(), Qt::Key_C, Qt::AltModifier); // Copy Command
        });
        QVERIFY2(failed.done, failed.failure.constData());
        QCOMPARE(failed.rows.size(), 1);
        QCOMPARE(failed.rows[0][RunListModel::CommandColumn], command);
        QCOMPARE(failed.rows[0][RunListModel::EndColumn], "exit status 3");
        for (const QString& part : {"Command: " + command, QString("Ended: exit status 3"),
                                    QString("KAVRO stand-in: -u"), QString("the end")})
            QVERIFY2(failed.details.contains(part), qPrintable(part + "\nnot in\n" + failed.details));
        QCOMPARE(QGuiApplication::clipboard()->text(), command);
        // The failure's own box has the same details.
        QCOMPARE(e.Questions("Execution failed!")[0].details, failed.details);

        // A second run, ended while the dialog shows it: newest first.
        QVERIFY(e.Run());
        const LastRunsSeen ended = OpenLastRuns(*e.w.form, [&e](TLastRunsDialog& d) {
            QCOMPARE(d.Runs().index(0, RunListModel::EndColumn).data().toString(), "no end seen yet");
            QVERIFY(e.LetGo());
            QTRY_COMPARE_WITH_TIMEOUT(d.Runs().index(0, RunListModel::EndColumn).data().toString(), "exit status 3",
                                      10000);
            QCOMPARE(d.SelectedRow(), 0);
            QVERIFY(Child<QPlainTextEdit>(&d, "RunDetails")->toPlainText().contains("Ended: exit status 3"));
        });
        QVERIFY2(ended.done, ended.failure.constData());
        QCOMPARE(ended.rows.size(), 2);
    }

    // The stand-in rewrites KAVRO.CFG at its exit (FrameSkip 3 to 5). With
    // nothing unapplied the pages read it again by themselves; with a change
    // unapplied (FrameSkip 7) the question comes, with the run's changes in
    // its details. Either way the changes are kept with the run and listed
    // in the Last Runs dialog. A run that leaves the file alone changes
    // nothing and asks nothing.
    void fileWrittenAtTheEmulatorsExit_data()
    {
        QTest::addColumn<bool>("rewrite");
        QTest::addColumn<bool>("unapplied");
        QTest::addColumn<QList<MsgResult>>("answers"); // of the question
        QTest::addColumn<int>("shown");                // FrameSkip the pages show after
        QTest::newRow("nothing unapplied: read again") << true << false << QList<MsgResult>{} << 5;
        QTest::newRow("unapplied, Yes: read again") << true << true << QList<MsgResult>{MsgResult::Yes} << 5;
        QTest::newRow("unapplied, No: the changes stay") << true << true << QList<MsgResult>{MsgResult::No} << 7;
        QTest::newRow("the file left alone") << false << false << QList<MsgResult>{} << 3;
        QTest::newRow("left alone, unapplied") << false << true << QList<MsgResult>{} << 7;
    }
    void fileWrittenAtTheEmulatorsExit()
    {
        QFETCH(bool, rewrite);
        QFETCH(bool, unapplied);
        QFETCH(QList<MsgResult>, answers);
        QFETCH(int, shown);
        EmulatorWindow e(rewrite ? "printf '; the emulator'\"'\"'s own\\r\\nFrameSkip = 5\\r\\nSound = 1\\r\\n' > "
                                   "KAVRO.CFG.new && mv KAVRO.CFG.new KAVRO.CFG"
                                 : "");
        QVERIFY(e.Run());
        if (unapplied)
            e.w.Child<QSpinBox>("FrameSkipSpin")->setValue(7);
        e.w.scripted.messageAnswers = answers;
        QVERIFY(e.EndRun());

        QCOMPARE(e.FrameSkipShown(), shown);
        QCOMPARE(e.w->HasUnappliedChanges(), shown == 7);
        const QList<Asked> questions = e.Questions(kQuestion);
        QCOMPARE(questions.size(), answers.size());
        const QList<RunRecord> runs = e.Runs();
        QCOMPARE(runs.size(), 1);
        if (rewrite) {
            QVERIFY2(runs[0].configChanges.contains("FrameSkip = 3") && runs[0].configChanges.contains("FrameSkip = 5"),
                     qPrintable(runs[0].configChanges));
            if (!questions.isEmpty())
                QCOMPARE(questions[0].details, runs[0].configChanges);
        } else {
            QCOMPARE(runs[0].configChanges, QString());
        }
        const LastRunsSeen seen = OpenLastRuns(*e.w.form);
        QVERIFY2(seen.done, seen.failure.constData());
        QCOMPARE(seen.details.contains("Changes to KAVRO.CFG:\n" + runs[0].configChanges), rewrite);
        QCOMPARE(ReadAll(e.config), FrameSkipFile(rewrite ? 5 : 3)); // nothing written by Lumarc
        QVERIFY2(e.w.scripted.unscripted.isEmpty(), qPrintable(e.w.scripted.unscripted.join('\n')));
    }

    // Apply while the stand-in runs asks first; No writes nothing. Yes
    // writes, and what the emulator writes at its exit is listed against
    // what Apply wrote. Once the run has ended, Apply asks no more.
    void applyWhileTheEmulatorRuns_data()
    {
        QTest::addColumn<QList<MsgResult>>("answers"); // the question, then the overwrite question
        QTest::addColumn<bool>("written");
        QTest::newRow("No") << QList<MsgResult>{MsgResult::No} << false;
        QTest::newRow("Yes") << QList<MsgResult>{MsgResult::Yes, MsgResult::Yes} << true;
    }
    void applyWhileTheEmulatorRuns()
    {
        QFETCH(QList<MsgResult>, answers);
        QFETCH(bool, written);
        EmulatorWindow e("printf 'FrameSkip = 5\\r\\n' > KAVRO.CFG");
        QVERIFY(e.Run());
        e.w.Child<QSpinBox>("FrameSkipSpin")->setValue(7);
        e.w.scripted.messageAnswers = answers;
        e.w->ApplyButtonClick();
        const QList<Asked> asked = e.Questions(kRunningQuestion);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].buttons, MsgButtons::YesNo);
        QCOMPARE(e.Questions("The file '" + e.config + "' already exists.").size(), written ? 1 : 0);
        if (written)
            QVERIFY(ReadAll(e.config).contains("\r\nFrameSkip = 7\r\n"));
        else
            QCOMPARE(ReadAll(e.config), FrameSkipFile(3));

        // What the emulator wrote at its end is listed against what Lumarc
        // knew then: what Apply wrote, or the file as the run started.
        e.w.scripted.messageAnswers = {MsgResult::No}; // the question about unapplied changes, after No
        QVERIFY(e.EndRun());
        const QString changes = e.Runs().value(0).configChanges;
        QVERIFY2(changes.contains(written ? "FrameSkip = 7" : "FrameSkip = 3") && changes.contains("FrameSkip = 5"),
                 qPrintable(changes));
        QCOMPARE(e.Questions(kQuestion).size(), written ? 0 : 1);
        QCOMPARE(e.FrameSkipShown(), written ? 5 : 7);

        // Ended: Apply asks only its own question.
        e.w.Child<QSpinBox>("FrameSkipSpin")->setValue(2);
        e.w.scripted.messageAnswers = {MsgResult::Yes};
        e.w->ApplyButtonClick();
        QCOMPARE(e.Questions(kRunningQuestion).size(), 1);
        QVERIFY(ReadAll(e.config).contains("FrameSkip = 2\r\n"));
        QVERIFY2(e.w.scripted.unscripted.isEmpty(), qPrintable(e.w.scripted.unscripted.join('\n')));
    }

    // The stand-in writes KAVRO.CFG while it runs: the watch sees another
    // program's change, but the question waits for the run's end, and comes
    // then only where the pages hold changes not applied; otherwise they
    // read the file again without a word.
    void questionHeldWhileTheEmulatorRuns_data()
    {
        QTest::addColumn<bool>("unapplied");
        QTest::newRow("nothing unapplied") << false;
        QTest::newRow("changes unapplied") << true;
    }
    void questionHeldWhileTheEmulatorRuns()
    {
        QFETCH(bool, unapplied);
        EmulatorWindow e({}, 0, "printf 'FrameSkip = 5\\r\\n' > KAVRO.CFG\n");
        QVERIFY(e.Run());
        if (unapplied)
            e.w.Child<QSpinBox>("FrameSkipSpin")->setValue(7);
        auto* watch = e.w->findChild<ConfigFileWatch*>();
        QVERIFY(watch->Changed());
        watch->Settle(); // the file has been quiet: the change is reported
        QCOMPARE(e.Questions(kQuestion).size(), 0);

        e.w.scripted.messageAnswers = {MsgResult::No};
        QVERIFY(e.EndRun());
        QCOMPARE(e.Questions(kQuestion).size(), unapplied ? 1 : 0);
        QCOMPARE(e.FrameSkipShown(), unapplied ? 7 : 5);
        QVERIFY(e.Runs().value(0).configChanges.contains("FrameSkip = 5"));
        QVERIFY(e.w.scripted.unscripted.isEmpty());
    }
};

QTEST_MAIN(TestEmulatorRuns)
#include "test_emulator_runs.moc"
