#pragma once
// The program a player runs, started as a process: the lumarc that the build
// made ($LUMARC_BINARY_DIR/lumarc, the sanitizer build in the test tree),
// with folders of its own for its settings, runtime files, state, cache and
// data, on the display the test runs on (tests/support/Xvfb.h), driven with
// xdotool. Its output goes to a file, read whenever a check fails, so that a
// test fails with what the program said.
#include "support/Xvfb.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace lumarc::test {

class RealLumarc {
public:
    // Makes the folders: an emulator folder with an empty KAVRO.CFG, a ROM
    // folder with "a.smc", and a registry that names the emulator folder (so
    // that no question is asked at start). The home is made in `where` (the
    // system's temporary folder when empty).
    explicit RealLumarc(const QString& where = {});
    // Kills the program when it still runs.
    ~RealLumarc();
    RealLumarc(const RealLumarc&) = delete;
    RealLumarc& operator=(const RealLumarc&) = delete;

    // Another lumarc of the same user, to start beside this one: it has this
    // one's folders and environment as they are now; its own home holds its
    // output alone.
    RealLumarc SameUser() const;

    QTemporaryDir home;
    QString config = home.filePath(QStringLiteral("config"));   // XDG_CONFIG_HOME
    QString runtime = home.filePath(QStringLiteral("runtime")); // XDG_RUNTIME_DIR, the user's alone
    QString state = home.filePath(QStringLiteral("state"));     // XDG_STATE_HOME
    QString cache = home.filePath(QStringLiteral("cache"));     // XDG_CACHE_HOME
    QString data = home.filePath(QStringLiteral("data"));       // XDG_DATA_HOME
    QString emu = home.filePath(QStringLiteral("emu"));         // the emulator folder
    QString roms = home.filePath(QStringLiteral("roms"));       // the folder it starts in
    // What it starts with, the XDG folders above set over it: the test's
    // own environment unless the test changes it (before Start).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    // Writes registry.reg with KavroDir and these further string values of
    // Software\Lumarc, and a Favorites list of these ROMs when there are any
    // (before Start).
    void WriteRegistry(const QList<QPair<QString, QString>>& values = {}, const QStringList& favorites = {});
    QString RegistryPath() const;
    // Makes the runtime folder at this path below the home instead, each
    // folder on the way the user's alone (before Start).
    void MoveRuntime(const QString& belowHome);

    // Starts lumarc in the ROM folder; false (the test failed, saying why)
    // when it could not be started.
    bool Start(const QStringList& arguments = {});
    // Makes the program run as that user (a test run by root, before
    // Start): the home and everything in it become the user's.
    void RunAs(uint uid, uint gid);
    QProcess& Process() { return *m_process; }
    // Everything the program wrote so far, both channels.
    QByteArray Output() const;
    // `what`, then the program's output: the message of a failed check.
    QByteArray Failure(const QString& what) const;

    // The visible windows whose title is exactly `title`, as X window ids,
    // oldest first.
    static QStringList Windows(const QString& title);
    // Waits for a visible window of exactly that title; its id, or empty
    // (the test failed, with the program's output) when none came.
    QString WaitForWindow(const QString& title) const;
    // Waits until exactly `count` visible windows (one at the least) have
    // that title; the newest one's id, or empty (the test failed, with the
    // program's output) when it did not come to that.
    QString WaitForWindows(const QString& title, qsizetype count) const;
    // Waits until no visible window has that title.
    bool WaitForNoWindow(const QString& title) const;
    // Gives the window the keyboard focus, then presses the keys (xdotool
    // key words: "alt+f", "Return", "w") one after the other. An empty
    // window: where the focus is, or to the menu that holds the keyboard.
    bool Keys(const QString& window, const QStringList& keys) const;
    // The same, with no pause between the keys (xdotool key --delay 0):
    // they reach the program together, as a fast typist's keys do, or keys
    // that a screen reader held up a moment.
    bool KeysTogether(const QString& window, const QStringList& keys) const;
    // Gives the window the focus and clicks the left mouse button at x, y
    // of it, then presses the keys, all in one go: a menu that the click
    // opens takes them as soon as it is up.
    bool Click(const QString& window, int x, int y, const QStringList& keys = {}) const;
    // Types the text into the window that has the focus.
    bool Type(const QString& window, const QString& text) const;

    // Waits for the program to end; true when it ended with exit status 0
    // and wrote no sanitizer report. Otherwise the test failed, with the
    // program's output.
    bool EndedCleanly(int waitMs = kXWaitMs) const;

    // Whether the output holds anything from AddressSanitizer, LeakSanitizer
    // or UndefinedBehaviorSanitizer: a report, a summary, a warning.
    static bool HasSanitizerReport(const QByteArray& output);

private:
    struct SameUserAs {
        const RealLumarc& first;
    };
    explicit RealLumarc(SameUserAs user);

    std::unique_ptr<QProcess> m_process;
    QString m_outputPath = home.filePath(QStringLiteral("output.txt"));
    bool m_runAs = false;
    uint m_uid = 0;
    uint m_gid = 0;
};

// A small window manager (openbox) on the test's display while this lives:
// Keys() then activates windows through it.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    // Whether it runs and manages the screen; when not, the test failed
    // saying why.
    bool Started() const { return m_started; }
    static bool Running();

private:
    QProcess m_process;
    QTemporaryDir m_dir;
    bool m_started = false;
};

// "openbox" when the test was asked to run under a window manager (the
// environment variable LUMARC_TEST_WM), else empty.
QString RequestedWindowManager();

// How many Tab presses take the focus from Yes to "Show Details..." in a
// question box like the program's, on this platform's button order; -1 when
// none reaches it.
int TabsToDetailsButton();

} // namespace lumarc::test
