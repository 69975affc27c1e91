// Lumarc at rest does nothing: the program a player runs, started on an X
// server of its own (bare, and under the openbox window manager), is walked
// through every page and dialog by keys, and each window, once shown and
// settled, may cost at most 0.5 % of one core while it sits untouched. The
// cost is the process's CPU time from /proc/<pid>/stat (user and system, in
// clock ticks) over a few seconds.
#include "support/Files.h"
#include "support/Xvfb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The share of one core a window at rest may use, and how long it is watched.
constexpr double kIdleShare = 0.005;
constexpr int kMeasureMs = 3000;

// A user's world for the program: an emulator directory stored, so no
// question is asked, and every folder of its own.
struct UserHome {
    QTemporaryDir dir;

    UserHome()
    {
        WriteAll(dir.filePath("emu/KAVRO.CFG"), "VideoMode = 3\r\n");
        WriteAll(dir.filePath("config/Lumarc/registry.reg"),
                 "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\""
                     + dir.filePath("emu").toUtf8() + "\"\r\n\r\n");
        QDir().mkpath(dir.filePath("runtime"));
        QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        return env;
    }
};

// The process's CPU time so far, user and system, in clock ticks; -1 when
// it cannot be read.
qint64 CpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold spaces; the fields after it start
    // with the state (field 3), so utime and stime (14 and 15) are 11 and 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

bool Keys(const QStringList& keys) { return keys.isEmpty() || RunXTool("xdotool", QStringList{"key"} + keys); }

QString Exactly(const QString& title) { return "^" + QRegularExpression::escape(title) + "$"; }

// Whether a window of that title is on the screen, polled until it is as
// wanted. (xdotool's own wait can trip over a menu that closes meanwhile.)
bool WindowIs(const QString& title, bool shown)
{
    return QTest::qWaitFor(
        [&title, shown] {
            QProcess search;
            search.start("xdotool", {"search", "--onlyvisible", "--name", Exactly(title)});
            return search.waitForFinished(kXWaitMs) && search.exitStatus() == QProcess::NormalExit
                && search.exitCode() == (shown ? 0 : 1); // 1: no such window
        },
        kXWaitMs);
}

// Waits until the program has settled after what it was shown or told:
// two samples in a row in which it used no processor time.
bool Settled(qint64 pid)
{
    int quiet = 0;
    QElapsedTimer waited;
    waited.start();
    for (qint64 before = CpuTicks(pid); quiet < 2 && !waited.hasExpired(2 * kXWaitMs);) {
        QThread::msleep(250);
        const qint64 now = CpuTicks(pid);
        quiet = now == before ? quiet + 1 : 0;
        before = now;
    }
    return quiet == 2;
}

// One window of the walk: the keys that open it (in the window before), the
// title it shows, and the keys that close it again (none for a page).
struct Step {
    const char* name;
    QStringList open;
    const char* title;
    QStringList close;
};

} // namespace

class IdleCpuTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void everyWindowRests_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("bare X server") << false;
        QTest::newRow("openbox") << true;
    }

    void everyWindowRests()
    {
        QFETCH(bool, windowManager);
        UserHome home;

        QProcess openbox;
        if (windowManager) {
            const QString ready = home.dir.filePath("openbox-ready");
            openbox.setProcessEnvironment(home.Environment());
            openbox.start("openbox", {"--sm-disable", "--startup", "touch " + ready});
            QVERIFY2(openbox.waitForStarted(kXWaitMs), qPrintable(openbox.errorString()));
            QVERIFY2(QTest::qWaitFor([&ready] { return QFile::exists(ready); }, kXWaitMs), "openbox did not start");
        }

        // The program's output goes to a file: a pipe that nobody reads
        // while it is measured could stop it.
        const QString log = home.dir.filePath("lumarc.log");
        const auto output = [&log] { return QString::fromLocal8Bit(ReadAll(log)); };
        QProcess lumarc;
        lumarc.setProcessEnvironment(home.Environment());
        lumarc.setProcessChannelMode(QProcess::MergedChannels);
        lumarc.setStandardOutputFile(log);
        lumarc.start(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/lumarc", {});
        QVERIFY2(lumarc.waitForStarted(kXWaitMs), qPrintable(lumarc.errorString()));
        const qint64 pid = lumarc.processId();

        // Every page and every dialog, each opened from where the one
        // before left the main window.
        const QList<Step> walk = {
            {"General page", {}, "Lumarc", {}},
            {"emulator location", {"Tab", "space"}, "KAVRO Location", {"Escape"}},
            {"Display page", {"alt+d"}, "Lumarc", {}},
            {"Input page", {"alt+i"}, "Lumarc", {}},
            // The slots take Escape as a key: Cancel is 13 steps on.
            {"keyboard", {"alt+k"}, "Keyboard ScanKeys", QStringList(13, "Tab") << "space"},
            {"joystick", {"alt+j"}, "Joystick Mapping", {"Escape"}},
            {"favorites", {"alt+f", "c"}, "Favorites List", {"Escape"}},
            {"about", {"alt+v", "Right", "a"}, "About", {"Escape"}},
            {"runner", {"alt+v", "Left", "w"}, "Run With", {"Escape"}},
            {"Sound page", {"alt+s"}, "Lumarc", {}},
            {"Switches page", {"alt+w"}, "Lumarc", {}},
        };
        const long ticksPerSecond = sysconf(_SC_CLK_TCK);
        QStringList over;
        for (const Step& step : walk) {
            QVERIFY2(Keys(step.open), step.name);
            QVERIFY2(WindowIs(QString::fromLatin1(step.title), true), step.name);
            QVERIFY2(Settled(pid), qPrintable(QStringLiteral("%1: never at rest\n%2").arg(
                                       QLatin1String(step.name), output())));

            QElapsedTimer clock;
            const qint64 before = CpuTicks(pid);
            clock.start();
            QThread::msleep(kMeasureMs);
            const qint64 used = CpuTicks(pid) - before;
            const double seconds = double(clock.elapsed()) / 1000;
            // Two readings of a count that is rounded down differ by up to
            // one tick more than was used between them.
            const double allowed = kIdleShare * seconds * double(ticksPerSecond) + 1;
            qInfo("%s: %lld ticks in %.1f s (%.2f %% of a core)", step.name, used, seconds,
                  100.0 * double(used) / (seconds * double(ticksPerSecond)));
            if (before < 0 || double(used) >= allowed)
                over << QStringLiteral("%1: %2 ticks in %3 s").arg(QLatin1String(step.name)).arg(used).arg(seconds);

            QVERIFY2(Keys(step.close), step.name);
            if (!step.close.isEmpty())
                QVERIFY2(WindowIs(QString::fromLatin1(step.title), false), step.name);
        }

        // Escape is Cancel, which ends the program.
        QVERIFY(Keys({"Escape"}));
        QVERIFY(lumarc.waitForFinished(kXWaitMs));
        QVERIFY2(over.isEmpty(), qPrintable(over.join(u'\n') + u'\n' + output()));
        QVERIFY2(!output().contains(QLatin1String("Sanitizer")) && !output().contains(QLatin1String("runtime error")),
                 qPrintable(output()));
        QCOMPARE(lumarc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(lumarc.exitCode(), 0);

        if (windowManager) {
            openbox.terminate();
            QVERIFY(openbox.waitForFinished(kXWaitMs));
        }
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        IdleCpuTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_idle_cpu_x11.moc"
