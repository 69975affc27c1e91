// One Lumarc per user, with the program itself: real starts on an X server
// of their own, their registry and runtime folder in a temporary directory.
// The second start hands its ROM to the first window and ends; a path that
// names no ROM is reported there and the window keeps its own; a run that
// crashed leaves nothing that blocks the next start; where no socket can be
// made, every start runs alone. No run may give a sanitizer report.
#include "platform/SingleInstance.h"
#include "support/Files.h"
#include "support/Xvfb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// One start of the program, its output (both channels) kept in a file.
struct Run {
    std::unique_ptr<QProcess> process;
    QString outputFile;

    QString Output() const { return QString::fromLocal8Bit(ReadAll(outputFile)); }
    // Whether it ended by itself with that status and without a sanitizer
    // report; when not, the test has failed with the program's output.
    bool EndedWith(int status) const
    {
        const bool finished = process->waitForFinished(kXWaitMs);
        const QString output = Output();
        return QTest::qVerify(finished && process->exitStatus() == QProcess::NormalExit && process->exitCode() == status
                                  && !output.contains(QRegularExpression("Sanitizer|runtime error:")),
                              "EndedWith",
                              qPrintable(QStringLiteral("lumarc: %1, status %2, output:\n%3")
                                             .arg(finished ? "ended" : "still running")
                                             .arg(process->exitCode())
                                             .arg(output)),
                              __FILE__, __LINE__);
    }
    QProcess* operator->() const { return process.get(); }
};

// A user's world for the program: its configuration (an emulator directory
// stored, so no question is asked) and its runtime folder.
struct UserHome {
    QTemporaryDir dir;
    QString config = dir.filePath("config");
    QString runtime;
    QString roms = dir.filePath("roms");
    int started = 0;

    // runtimeName: the runtime folder's path below the temporary directory.
    explicit UserHome(const QString& runtimeName = "runtime") : runtime(dir.filePath(runtimeName))
    {
        WriteAll(dir.filePath("emu/KAVRO.CFG"), {});
        WriteAll(config + "/Lumarc/registry.reg",
                 "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\""
                     + dir.filePath("emu").toUtf8() + "\"\r\n\r\n");
        QDir().mkpath(runtime);
        for (QString step = runtime; step != dir.path(); step = QFileInfo(step).path())
            QFile::setPermissions(step, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteAll(roms + "/a.smc", "a");
        WriteAll(roms + "/Other Game.sfc", "b");
        QDir(roms).mkdir("sub");
    }

    // Starts lumarc in the ROM folder with the arguments.
    Run Start(const QStringList& arguments)
    {
        Run run{std::make_unique<QProcess>(), dir.filePath(QStringLiteral("output-%1.txt").arg(++started))};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("XDG_RUNTIME_DIR", runtime);
        run->setProcessEnvironment(env);
        run->setWorkingDirectory(roms);
        run->setProcessChannelMode(QProcess::MergedChannels);
        run->setStandardOutputFile(run.outputFile);
        run->start(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/lumarc", arguments);
        if (!run->waitForStarted(kXWaitMs))
            qFatal("lumarc did not start: %s", qPrintable(run->errorString()));
        return run;
    }
};

// Runs xdotool to its success. Windows come and go while it looks through
// them (every start that hands over and ends takes its helper windows with
// it), and xdotool gives up on a window that went in the middle of a
// request: that attempt is made again. Any other failure fails the test.
bool Xdotool(const QStringList& arguments)
{
    const QDeadlineTimer deadline(kXWaitMs);
    QString failure;
    do {
        QProcess xdotool;
        xdotool.start("xdotool", arguments);
        if (!xdotool.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            xdotool.kill();
            xdotool.waitForFinished();
            failure = QStringLiteral("did not finish");
            break;
        }
        if (xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0)
            return true;
        failure = QString::fromLocal8Bit(xdotool.readAllStandardError());
    } while (failure.contains("X Error of failed request") && !deadline.hasExpired());
    return QTest::qVerify(false, "xdotool",
                          qPrintable("xdotool " + arguments.join(u' ') + QStringLiteral(" failed: ") + failure),
                          __FILE__, __LINE__);
}

QStringList VisibleWindowNamed(const QString& title)
{
    return {"search", "--sync", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$"};
}

// Waits until a window of that exact title is on the screen.
bool WindowAppears(const QString& title) { return Xdotool(VisibleWindowNamed(title)); }

// Gives the window of that exact title the keyboard focus and presses the
// key on the keyboard, as a user would. (A key that xdotool sends to a window
// of its choosing goes where Qt's focus was, which may lag behind.)
bool PressKeyIn(const QString& title, const QString& key)
{
    return Xdotool(VisibleWindowNamed(title) + QStringList{"windowfocus", "--sync"}) && Xdotool({"key", key});
}

// The titles of the windows on the screen whose title ends in "Lumarc",
// sorted.
QStringList LumarcWindows()
{
    for (const QDeadlineTimer deadline(kXWaitMs); !deadline.hasExpired();) {
        QProcess xdotool;
        xdotool.start("xdotool", {"search", "--onlyvisible", "--name", "Lumarc$", "getwindowname", "%@"});
        if (!xdotool.waitForFinished(kXWaitMs))
            return {"xdotool did not finish"};
        // A window that went while xdotool looked at it: look again.
        if (xdotool.readAllStandardError().contains("X Error of failed request"))
            continue;
        QStringList titles = QString::fromUtf8(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        titles.sort();
        return titles;
    }
    return {"xdotool failed within the time allowed"};
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    // The second start's ROM (relative to where it starts) goes to the first
    // window; the second process ends at once. The socket is the user's
    // alone.
    void secondStartHandsItsRomOver()
    {
        UserHome home;
        Run first = home.Start({"a.smc"});
        QVERIFY(WindowAppears(home.roms + "/a.smc - Lumarc"));

        const QString socket = home.runtime + "/" + LocalSingleInstance::SocketName();
        QVERIFY(QFileInfo(socket).exists());
        QCOMPARE(QFileInfo(socket).permissions()
                     & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                         | QFile::ExeUser),
                 QFile::Permissions());

        Run second = home.Start({"-x", "Other Game.sfc"});
        QVERIFY(second.EndedWith(0));
        QVERIFY(WindowAppears(home.roms + "/Other Game.sfc - Lumarc"));
        QCOMPARE(LumarcWindows(), QStringList{home.roms + "/Other Game.sfc - Lumarc"});
        QCOMPARE(first->state(), QProcess::Running);

        QVERIFY(PressKeyIn(home.roms + "/Other Game.sfc - Lumarc", "Escape"));
        QVERIFY(first.EndedWith(0));
    }

    // A later start that names no ROM the first window can take: the first
    // window reports it in a box captioned with the title and keeps its ROM,
    // the later start ends at once; once the box is closed, the window
    // takes the next ROM handed over as before.
    void notARomIsReportedByTheRunningWindow_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("missing file") << "missing.smc";
        QTest::newRow("folder") << "sub";
    }
    void notARomIsReportedByTheRunningWindow()
    {
        QFETCH(QString, argument);
        UserHome home;
        Run first = home.Start({"a.smc"});
        const QString own = home.roms + "/a.smc - Lumarc";
        QVERIFY(WindowAppears(own));

        Run second = home.Start({argument});
        QVERIFY(second.EndedWith(0));
        QVERIFY(WindowAppears("Lumarc"));
        QCOMPARE(LumarcWindows(), (QStringList{own, "Lumarc"}));

        QVERIFY(PressKeyIn("Lumarc", "Return"));
        QTRY_COMPARE_WITH_TIMEOUT(LumarcWindows(), QStringList{own}, kXWaitMs);
        Run third = home.Start({"Other Game.sfc"});
        QVERIFY(third.EndedWith(0));
        QVERIFY(WindowAppears(home.roms + "/Other Game.sfc - Lumarc"));

        QVERIFY(PressKeyIn(home.roms + "/Other Game.sfc - Lumarc", "Escape"));
        QVERIFY(first.EndedWith(0));
    }

    // A runtime folder so deep that the socket's path does not fit a
    // socket's name: each start says on stderr that it runs alone, and both
    // open their window.
    void socketPathTooLongEveryStartRunsAlone()
    {
        UserHome home(QString(60, u'r') + "/" + QString(60, u'u'));
        QVERIFY(QFile::encodeName(home.runtime + "/" + LocalSingleInstance::SocketName()).size() > 108);
        Run first = home.Start({"a.smc"});
        QVERIFY(WindowAppears(home.roms + "/a.smc - Lumarc"));
        Run second = home.Start({"Other Game.sfc"});
        QVERIFY(WindowAppears(home.roms + "/Other Game.sfc - Lumarc"));
        QCOMPARE(LumarcWindows(), (QStringList{home.roms + "/Other Game.sfc - Lumarc", home.roms + "/a.smc - Lumarc"}));

        QVERIFY(PressKeyIn(home.roms + "/a.smc - Lumarc", "Escape"));
        QVERIFY(first.EndedWith(0));
        QVERIFY(PressKeyIn(home.roms + "/Other Game.sfc - Lumarc", "Escape"));
        QVERIFY(second.EndedWith(0));
        for (const Run* run : {&first, &second})
            QVERIFY2(run->Output().contains("this Lumarc runs alone"), qPrintable(run->Output()));
    }

    // A run that was killed leaves its socket file behind; the next start is
    // the first all the same, and hears from the one after it.
    void crashedRunDoesNotBlock()
    {
        UserHome home;
        WriteAll(home.roms + "/c.smc", "c");
        Run crashed = home.Start({"a.smc"});
        QVERIFY(WindowAppears(home.roms + "/a.smc - Lumarc"));
        crashed->kill();
        QVERIFY(crashed->waitForFinished(kXWaitMs));
        QVERIFY(QFileInfo::exists(home.runtime + "/" + LocalSingleInstance::SocketName()));

        // Each start names a ROM of its own, so that no title can be the
        // killed window's.
        Run next = home.Start({"Other Game.sfc"});
        QVERIFY(WindowAppears(home.roms + "/Other Game.sfc - Lumarc"));
        Run after = home.Start({home.roms + "/c.smc"});
        QVERIFY(after.EndedWith(0));
        QVERIFY(WindowAppears(home.roms + "/c.smc - Lumarc"));

        QVERIFY(PressKeyIn(home.roms + "/c.smc - Lumarc", "Escape"));
        QVERIFY(next.EndedWith(0));
    }

    // A folder that others can enter is not used: every start is the first
    // there, and no socket is made in it.
    void sharedFolderIsNotUsed()
    {
        QTemporaryDir dir;
        QVERIFY(LocalSingleInstance::IsPrivateDirectory(dir.path()));
        QFile::setPermissions(
            dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        QVERIFY(!LocalSingleInstance::IsPrivateDirectory(dir.path()));
        QVERIFY(!LocalSingleInstance::IsPrivateDirectory(dir.filePath("missing")));

        LocalSingleInstance first(dir.path());
        LocalSingleInstance second(dir.path());
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a folder of this user's alone"));
        QCOMPARE(first.ClaimOrHandOver(QString()), ISingleInstance::Claim::First);
        QCOMPARE(second.ClaimOrHandOver(QString()), ISingleInstance::Claim::First);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        SingleInstanceTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_single_instance_x11.moc"
