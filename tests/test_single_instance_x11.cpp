// One Lumarc per user, with the program itself: real starts on an X server
// of their own, their registry and runtime folder in a temporary directory.
// The second start hands its ROM to the first window and ends; a path that
// names no ROM is reported there and the window keeps its own; a run that
// crashed leaves nothing that blocks the next start; where no socket can be
// made, every start runs alone. No run may give a sanitizer report.
#include "platform/SingleInstance.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// Beside the ROM that RealLumarc makes, another ROM and a folder.
void AddRoms(const RealLumarc& lumarc)
{
    WriteAll(lumarc.roms + "/Other Game.sfc", "b");
    QDir(lumarc.roms).mkdir("sub");
}

// Gives the window of that exact title the keyboard focus and presses the
// key on the keyboard, as a user would. (A key that xdotool sends to a window
// of its choosing goes where Qt's focus was, which may lag behind.)
bool PressKeyIn(const RealLumarc& lumarc, const QString& title, const QString& key)
{
    const QString window = lumarc.WaitForWindow(title);
    return !window.isEmpty() && lumarc.Keys(window, {key});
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
        RealLumarc first;
        AddRoms(first);
        QVERIFY(first.Start({"a.smc"}));
        QVERIFY(!first.WaitForWindow(first.roms + "/a.smc - Lumarc").isEmpty());

        const QString socket = first.runtime + "/" + LocalSingleInstance::SocketName();
        QVERIFY(QFileInfo(socket).exists());
        QCOMPARE(QFileInfo(socket).permissions()
                     & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                         | QFile::ExeUser),
                 QFile::Permissions());

        RealLumarc second = first.SameUser();
        QVERIFY(second.Start({"-x", "Other Game.sfc"}));
        QVERIFY(second.EndedCleanly());
        QVERIFY(!first.WaitForWindow(first.roms + "/Other Game.sfc - Lumarc").isEmpty());
        QCOMPARE(LumarcWindows(), QStringList{first.roms + "/Other Game.sfc - Lumarc"});
        QCOMPARE(first.Process().state(), QProcess::Running);

        QVERIFY(PressKeyIn(first, first.roms + "/Other Game.sfc - Lumarc", "Escape"));
        QVERIFY(first.EndedCleanly());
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
        RealLumarc first;
        AddRoms(first);
        QVERIFY(first.Start({"a.smc"}));
        const QString own = first.roms + "/a.smc - Lumarc";
        QVERIFY(!first.WaitForWindow(own).isEmpty());

        RealLumarc second = first.SameUser();
        QVERIFY(second.Start({argument}));
        QVERIFY(second.EndedCleanly());
        QVERIFY(!first.WaitForWindow("Lumarc").isEmpty());
        QCOMPARE(LumarcWindows(), (QStringList{own, "Lumarc"}));

        QVERIFY(PressKeyIn(first, "Lumarc", "Return"));
        QTRY_COMPARE_WITH_TIMEOUT(LumarcWindows(), QStringList{own}, kXWaitMs);
        RealLumarc third = first.SameUser();
        QVERIFY(third.Start({"Other Game.sfc"}));
        QVERIFY(third.EndedCleanly());
        QVERIFY(!first.WaitForWindow(first.roms + "/Other Game.sfc - Lumarc").isEmpty());

        QVERIFY(PressKeyIn(first, first.roms + "/Other Game.sfc - Lumarc", "Escape"));
        QVERIFY(first.EndedCleanly());
    }

    // A runtime folder so deep that the socket's path does not fit a
    // socket's name: each start says on stderr that it runs alone, and both
    // open their window.
    void socketPathTooLongEveryStartRunsAlone()
    {
        RealLumarc first;
        AddRoms(first);
        first.MoveRuntime(QString(60, u'r') + "/" + QString(60, u'u'));
        QVERIFY(QFile::encodeName(first.runtime + "/" + LocalSingleInstance::SocketName()).size() > 108);
        QVERIFY(first.Start({"a.smc"}));
        QVERIFY(!first.WaitForWindow(first.roms + "/a.smc - Lumarc").isEmpty());
        RealLumarc second = first.SameUser();
        QVERIFY(second.Start({"Other Game.sfc"}));
        QVERIFY(!second.WaitForWindow(first.roms + "/Other Game.sfc - Lumarc").isEmpty());
        QCOMPARE(LumarcWindows(),
                 (QStringList{first.roms + "/Other Game.sfc - Lumarc", first.roms + "/a.smc - Lumarc"}));

        QVERIFY(PressKeyIn(first, first.roms + "/a.smc - Lumarc", "Escape"));
        QVERIFY(first.EndedCleanly());
        QVERIFY(PressKeyIn(second, first.roms + "/Other Game.sfc - Lumarc", "Escape"));
        QVERIFY(second.EndedCleanly());
        for (const RealLumarc* run : {&first, &second})
            QVERIFY2(run->Output().contains("this Lumarc runs alone"), run->Output().constData());
    }

    // A relative XDG_RUNTIME_DIR names no runtime folder (each start would
    // take it from the folder it was started in): every start says so and
    // runs alone, and none makes a socket there.
    void relativeRuntimeFolderEveryStartRunsAlone()
    {
        RealLumarc first;
        AddRoms(first);
        QVERIFY(QDir().mkpath(first.roms + "/run"));
        QVERIFY(QFile::setPermissions(first.roms + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        first.runtime = "run";
        QVERIFY(first.Start({"a.smc"}));
        QVERIFY(!first.WaitForWindow(first.roms + "/a.smc - Lumarc").isEmpty());
        RealLumarc second = first.SameUser();
        QVERIFY(second.Start({"Other Game.sfc"}));
        QVERIFY(!second.WaitForWindow(first.roms + "/Other Game.sfc - Lumarc").isEmpty());

        QVERIFY(PressKeyIn(first, first.roms + "/a.smc - Lumarc", "Escape"));
        QVERIFY(first.EndedCleanly());
        QVERIFY(PressKeyIn(second, first.roms + "/Other Game.sfc - Lumarc", "Escape"));
        QVERIFY(second.EndedCleanly());
        for (const RealLumarc* run : {&first, &second})
            QVERIFY2(run->Output().contains("XDG_RUNTIME_DIR is the relative path \"run\", which names no runtime "
                                            "folder; other starts of Lumarc are not looked for, and this one runs "
                                            "alone"),
                     run->Output().constData());
        QCOMPARE(QDir(first.roms + "/run").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
    }

    // A run that was killed leaves its socket file behind; the next start is
    // the first all the same, and hears from the one after it.
    void crashedRunDoesNotBlock()
    {
        RealLumarc crashed;
        AddRoms(crashed);
        WriteAll(crashed.roms + "/c.smc", "c");
        QVERIFY(crashed.Start({"a.smc"}));
        QVERIFY(!crashed.WaitForWindow(crashed.roms + "/a.smc - Lumarc").isEmpty());
        crashed.Process().kill();
        QVERIFY(crashed.Process().waitForFinished(kXWaitMs));
        QVERIFY(QFileInfo::exists(crashed.runtime + "/" + LocalSingleInstance::SocketName()));

        // Each start names a ROM of its own, so that no title can be the
        // killed window's.
        RealLumarc next = crashed.SameUser();
        QVERIFY(next.Start({"Other Game.sfc"}));
        QVERIFY(!next.WaitForWindow(crashed.roms + "/Other Game.sfc - Lumarc").isEmpty());
        RealLumarc after = crashed.SameUser();
        QVERIFY(after.Start({crashed.roms + "/c.smc"}));
        QVERIFY(after.EndedCleanly());
        QVERIFY(!next.WaitForWindow(crashed.roms + "/c.smc - Lumarc").isEmpty());

        QVERIFY(PressKeyIn(next, crashed.roms + "/c.smc - Lumarc", "Escape"));
        QVERIFY(next.EndedCleanly());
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
