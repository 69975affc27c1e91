// One Lumarc per user, with the program itself: two real starts on an X
// server of their own, their registry and runtime folder in a temporary
// directory. The second start hands its ROM to the first window and ends; a
// run that crashed leaves nothing that blocks the next start.
#include "platform/SingleInstance.h"
#include "support/Files.h"
#include "support/Xvfb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// A user's world for the program: its configuration (an emulator directory
// stored, so no question is asked) and its runtime folder.
struct UserHome {
    QTemporaryDir dir;
    QString config = dir.filePath("config");
    QString runtime = dir.filePath("runtime");
    QString roms = dir.filePath("roms");

    UserHome()
    {
        WriteAll(dir.filePath("emu/KAVRO.CFG"), {});
        WriteAll(config + "/Lumarc/registry.reg",
                 "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\""
                     + dir.filePath("emu").toUtf8() + "\"\r\n\r\n");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteAll(roms + "/a.smc", "a");
        WriteAll(roms + "/Other Game.sfc", "b");
    }

    // Starts lumarc in the ROM folder with the arguments.
    std::unique_ptr<QProcess> Start(const QStringList& arguments) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("XDG_RUNTIME_DIR", runtime);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(roms);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/lumarc", arguments);
        if (!process->waitForStarted(kXWaitMs))
            qFatal("lumarc did not start: %s", qPrintable(process->errorString()));
        return process;
    }
};

// Waits until a window of that exact title is on the server.
bool WindowAppears(const QString& title)
{
    return RunXTool("xdotool", {"search", "--sync", "--name", "^" + QRegularExpression::escape(title) + "$"});
}

// The titles of the windows on the screen whose title ends in "Lumarc".
QStringList LumarcWindows()
{
    QProcess xdotool;
    xdotool.start("xdotool", {"search", "--onlyvisible", "--name", "Lumarc$", "getwindowname", "%@"});
    if (!xdotool.waitForFinished(kXWaitMs))
        return {"xdotool did not finish"};
    return QString::fromUtf8(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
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
        auto first = home.Start({"a.smc"});
        QVERIFY(WindowAppears(home.roms + "/a.smc - Lumarc"));

        const QString socket = home.runtime + "/" + LocalSingleInstance::SocketName();
        QVERIFY(QFileInfo(socket).exists());
        QCOMPARE(QFileInfo(socket).permissions()
                     & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                         | QFile::ExeUser),
                 QFile::Permissions());

        auto second = home.Start({"-x", "Other Game.sfc"});
        QVERIFY(second->waitForFinished(kXWaitMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(WindowAppears(home.roms + "/Other Game.sfc - Lumarc"));
        QCOMPARE(LumarcWindows(), QStringList{home.roms + "/Other Game.sfc - Lumarc"});
        QCOMPARE(first->state(), QProcess::Running);

        first->kill();
        QVERIFY(first->waitForFinished(kXWaitMs));
    }

    // A run that was killed leaves its socket file behind; the next start is
    // the first all the same, and hears from the one after it.
    void crashedRunDoesNotBlock()
    {
        UserHome home;
        WriteAll(home.roms + "/c.smc", "c");
        auto crashed = home.Start({"a.smc"});
        QVERIFY(WindowAppears(home.roms + "/a.smc - Lumarc"));
        crashed->kill();
        QVERIFY(crashed->waitForFinished(kXWaitMs));
        QVERIFY(QFileInfo::exists(home.runtime + "/" + LocalSingleInstance::SocketName()));

        // Each start names a ROM of its own, so that no title can be the
        // killed window's.
        auto next = home.Start({"Other Game.sfc"});
        QVERIFY(WindowAppears(home.roms + "/Other Game.sfc - Lumarc"));
        auto after = home.Start({home.roms + "/c.smc"});
        QVERIFY(after->waitForFinished(kXWaitMs));
        QCOMPARE(after->exitCode(), 0);
        QVERIFY(WindowAppears(home.roms + "/c.smc - Lumarc"));

        next->kill();
        QVERIFY(next->waitForFinished(kXWaitMs));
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
