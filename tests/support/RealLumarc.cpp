/*
 * Starts the built lumarc as a child process on folders of its own and drives its windows through
 * xdotool. The constructor fills the folders and the registry; Start() hands the folder paths to
 * the child as environment variables, so changes to them, to the registry or to the user come
 * first. The waits for a window poll the display and stop early once the process has ended. Failed
 * checks go to QTest::qVerify, which records them and returns false, so callers can stop. One
 * flag, set while a WindowManager runs openbox, decides how a window gets the focus.
 */
#include "support/RealLumarc.h"

#include "support/Files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <QDirIterator>

#include <algorithm>
#include <grp.h>
#include <optional>
#include <unistd.h>

namespace lumarc::test {

namespace {

// Shared by the whole test process: WindowManager's constructor sets it and its destructor clears
// it, so only one may live at a time.
bool g_windowManagerRuns = false;

// xdotool's pattern for exactly this title.
QString ExactTitle(const QString& title) { return u'^' + QRegularExpression::escape(title) + u'$'; }

QByteArray Quoted(const QString& value)
{
    QByteArray text = value.toUtf8();
    // Backslashes are doubled first; the other order would double the ones put before quotes. The
    // value a"b\c becomes "a\"b\\c".
    text.replace("\\", "\\\\").replace("\"", "\\\"");
    return '"' + text + '"';
}

// QTemporaryDir's pattern for a home in that folder.
QString HomePattern(const QString& where)
{
    return (where.isEmpty() ? QDir::tempPath() : where) + u'/' + QCoreApplication::applicationName()
        + QStringLiteral("-XXXXXX");
}

// Makes the folder, it and each folder on the way from `base` the user's alone.
void MakePrivateFolder(const QString& base, const QString& folder)
{
    QDir().mkpath(folder);
    // Walks up from the folder and stops at `base`, whose own path does not start with `base` and
    // a slash. With base /t/h and folder /t/h/a/b, b and then a are set and /t/h is left alone.
    for (QString step = folder; step.startsWith(base + u'/'); step = QFileInfo(step).path())
        QFile::setPermissions(step, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

RealLumarc::RealLumarc(const QString& where) : home(HomePattern(where))
{
    WriteAll(emu + QStringLiteral("/KAVRO.CFG"), {});
    WriteAll(roms + QStringLiteral("/a.smc"), "a");
    // The XDG rules ask for a runtime folder that only its user can enter.
    MakePrivateFolder(home.path(), runtime);
    QDir().mkpath(state);
    WriteRegistry();
}

// `home` is not taken over, so this object gets a new temporary folder, and m_outputPath lies in
// it. Only the paths of the first one's folders are copied: the first must outlive this one, as
// its `home` deletes them. A user set with RunAs() is not copied either.
RealLumarc::RealLumarc(SameUserAs user)
    : config(user.first.config),
      runtime(user.first.runtime),
      state(user.first.state),
      cache(user.first.cache),
      data(user.first.data),
      emu(user.first.emu),
      roms(user.first.roms),
      environment(user.first.environment)
{
}

// The class can be neither copied nor moved; the returned temporary is built directly in the
// caller's variable.
RealLumarc RealLumarc::SameUser() const { return RealLumarc(SameUserAs{*this}); }

RealLumarc::~RealLumarc()
{
    // The body runs before the members are freed, so the program is gone before `home` deletes the
    // folders it writes to.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(kXWaitMs);
    }
}

QString RealLumarc::RegistryPath() const { return config + QStringLiteral("/Lumarc/registry.reg"); }

void RealLumarc::WriteRegistry(const QList<QPair<QString, QString>>& values, const QStringList& favorites)
{
    // Built from `emu` as it is now: a test that changes the emulator folder has to write the
    // registry again.
    QByteArray text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=" + Quoted(emu) + "\r\n";
    for (const auto& [name, value] : values)
        text += Quoted(name) + '=' + Quoted(value) + "\r\n";
    if (!favorites.isEmpty()) {
        // The count and the indexes are string values too. One favorite /r/a.smc gives "Count"="1"
        // and "0"="/r/a.smc"; with no favorites the key is left out altogether.
        text += "\r\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\r\n\"Count\"="
            + Quoted(QString::number(favorites.size())) + "\r\n";
        for (qsizetype i = 0; i < favorites.size(); ++i)
            text += Quoted(QString::number(i)) + '=' + Quoted(favorites.at(i)) + "\r\n";
    }
    WriteAll(RegistryPath(), text + "\r\n");
}

void RealLumarc::MoveRuntime(const QString& belowHome)
{
    // rmdir removes an empty folder only, so a runtime folder already in use stays where it is.
    QDir().rmdir(runtime);
    runtime = home.filePath(belowHome);
    MakePrivateFolder(home.path(), runtime);
}

// Call it after the other preparations: it changes the owner of what exists now, and files the
// test writes later belong to the test's own user again.
void RealLumarc::RunAs(uint uid, uint gid)
{
    m_runAs = true;
    m_uid = uid;
    m_gid = gid;
    const auto give = [uid, gid](const QString& path) {
        // lchown changes a symbolic link itself, not its target, which may lie outside the home.
        if (::lchown(QFile::encodeName(path).constData(), uid, gid) != 0)
            qWarning("cannot give %s to user %u", qPrintable(path), uid);
    };
    give(home.path());
    // Hidden and System bring in dot files, sockets and broken links, which the iterator would
    // otherwise pass over.
    QDirIterator all(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
    while (all.hasNext())
        give(all.next());
}

bool RealLumarc::Start(const QStringList& arguments)
{
    const QString binaryDir = qEnvironmentVariable("LUMARC_BINARY_DIR");
    if (!QTest::qVerify(!binaryDir.isEmpty(), "LUMARC_BINARY_DIR", "LUMARC_BINARY_DIR is not set", __FILE__, __LINE__))
        return false;
    // A second Start() replaces the former QProcess, whose destructor kills a program still
    // running.
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = environment;
    // Set after the copy, so these win over XDG values that the test's environment holds.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_STATE_HOME"), state);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(roms);
    // To a file, not a pipe: nothing has to read it while the test waits on
    // an X tool, and it is all there after the end.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps the output of earlier starts, so Output() and the sanitizer check cover every
    // start of this object.
    m_process->setStandardOutputFile(m_outputPath, QIODevice::Append);
    if (m_runAs) {
        // Runs in the child between fork and exec, where only plain system calls are fit to use.
        // The groups go before the user, since without root they could no longer be changed. _exit
        // ends the child without running the exit handlers copied from the test.
        m_process->setChildProcessModifier([uid = m_uid, gid = m_gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
    }
    m_process->start(binaryDir + QStringLiteral("/lumarc"), arguments);
    return QTest::qVerify(m_process->waitForStarted(kXWaitMs), "started",
                          qPrintable(QStringLiteral("lumarc did not start: ") + m_process->errorString()), __FILE__,
                          __LINE__);
}

QByteArray RealLumarc::Output() const
{
    QFile file(m_outputPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Callers build this message even for a check that passes, so the output file is read each time.
// The bytes live until the end of the calling statement, which keeps constData() valid during
// qVerify.
QByteArray RealLumarc::Failure(const QString& what) const
{
    return what.toUtf8() + "\n--- lumarc's output ---\n" + Output() + "--- end of lumarc's output ---";
}

QStringList RealLumarc::Windows(const QString& title)
{
    for (const QDeadlineTimer deadline(kXWaitMs); !deadline.hasExpired();) {
        // xdotool search answers 1 when it finds nothing.
        QProcess xdotool;
        xdotool.start(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), ExactTitle(title)});
        // The message is returned as an entry because an empty list would tell WaitForNoWindow()
        // that the window is gone.
        if (!xdotool.waitForFinished(kXWaitMs))
            return {QStringLiteral("xdotool did not finish")};
        // A window that went while xdotool looked at it (a start that hands
        // over and ends takes its windows with it): look again.
        if (xdotool.readAllStandardError().contains("X Error of failed request"))
            continue;
        // The ids are decimal text of varying length and are compared as numbers: as text,
        // 10485763 would come before 8388611.
        QStringList windows = QString::fromLatin1(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // X numbers a program's windows in the order it makes them.
        std::sort(windows.begin(), windows.end(),
                  [](const QString& a, const QString& b) { return a.toULongLong() < b.toULongLong(); });
        return windows;
    }
    return {QStringLiteral("xdotool failed within the time allowed")};
}

// Takes the oldest match. The wait also ends when the program does, so a crash at start fails at
// once; `window` alone tells which of the two happened.
QString RealLumarc::WaitForWindow(const QString& title) const
{
    QString window;
    (void)QTest::qWaitFor(
        [&] {
            window = Windows(title).value(0);
            return !window.isEmpty() || (m_process && m_process->state() == QProcess::NotRunning);
        },
        kXWaitMs);
    QTest::qVerify(!window.isEmpty(), "window",
                   Failure(QStringLiteral("No window \"%1\" appeared.").arg(title)).constData(), __FILE__, __LINE__);
    return window;
}

QString RealLumarc::WaitForWindows(const QString& title, qsizetype count) const
{
    QStringList windows;
    const bool came = QTest::qWaitFor(
        [&] {
            windows = Windows(title);
            return windows.size() == count || (m_process && m_process->state() == QProcess::NotRunning);
        },
        kXWaitMs);
    // The count is checked again because the wait also ends with the program. Requiring more than
    // zero keeps last() off an empty list, so a count of 0 fails here; WaitForNoWindow() is for
    // that.
    const bool counted = came && windows.size() == count && count > 0;
    QTest::qVerify(counted, "windows",
                   Failure(QStringLiteral("Not %1 windows \"%2\" but %3: %4.")
                               .arg(count)
                               .arg(title)
                               .arg(windows.size())
                               .arg(windows.join(u' ')))
                       .constData(),
                   __FILE__, __LINE__);
    return counted ? windows.last() : QString();
}

bool RealLumarc::WaitForNoWindow(const QString& title) const
{
    // The program's end needs no check here: its windows go with it, and the wait then succeeds.
    const bool gone = QTest::qWaitFor([&] { return Windows(title).isEmpty(); }, kXWaitMs);
    return QTest::qVerify(gone, "gone", Failure(QStringLiteral("The window \"%1\" stayed.").arg(title)).constData(),
                          __FILE__, __LINE__);
}

bool RealLumarc::Keys(const QString& window, const QStringList& keys) const
{
    QString error;
    // Without a window manager the focus is set directly; with one, the
    // window is activated through it.
    const QString focus = g_windowManagerRuns ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus");
    // --sync waits until the focus has moved; without it the first keys could reach the window
    // that had it before. An empty window counts as done.
    bool done = window.isEmpty()
        || RunTool(QStringLiteral("xdotool"), {focus, QStringLiteral("--sync"), window}, error).has_value();
    for (const QString& key : keys) {
        if (!done)
            break;
        // Each key is an xdotool process of its own, and the first that fails stops the rest,
        // leaving its message in `error`.
        done = RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key}, error).has_value();
    }
    return QTest::qVerify(done, "keys", Failure(error).constData(), __FILE__, __LINE__);
}

bool RealLumarc::KeysTogether(const QString& window, const QStringList& keys) const
{
    QString error;
    const QString focus = g_windowManagerRuns ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus");
    // One xdotool process sends all keys: {"alt+f", "w"} becomes "key --delay 0 alt+f w".
    const bool done =
        (window.isEmpty() || RunTool(QStringLiteral("xdotool"), {focus, QStringLiteral("--sync"), window}, error))
        && RunTool(QStringLiteral("xdotool"),
                   QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0")} + keys, error);
    return QTest::qVerify(done, "keys", Failure(error).constData(), __FILE__, __LINE__);
}

bool RealLumarc::Click(const QString& window, int x, int y, const QStringList& keys) const
{
    QString error;
    const QString focus = g_windowManagerRuns ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus");
    // One chain of xdotool commands, so no process start comes between click and keys: 10, 20 and
    // {"Down"} give "mousemove --window ID 10 20 click 1 key Down". The window must be given;
    // unlike in Keys(), an empty one is not skipped.
    QStringList words{QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                      QString::number(x),          QString::number(y),         QStringLiteral("click"),
                      QStringLiteral("1")};
    for (const QString& key : keys)
        words << QStringLiteral("key") << key;
    const bool done = RunTool(QStringLiteral("xdotool"), {focus, QStringLiteral("--sync"), window}, error)
        && RunTool(QStringLiteral("xdotool"), words, error);
    return QTest::qVerify(done, "clicked", Failure(error).constData(), __FILE__, __LINE__);
}

bool RealLumarc::Type(const QString& window, const QString& text) const
{
    QString error;
    const QString focus = g_windowManagerRuns ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus");
    const bool done = RunTool(QStringLiteral("xdotool"), {focus, QStringLiteral("--sync"), window}, error)
        && RunTool(QStringLiteral("xdotool"),
                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("--"), text},
                   error); // "--": a text may start with a dash
    return QTest::qVerify(done, "typed", Failure(error).constData(), __FILE__, __LINE__);
}

bool RealLumarc::EndedCleanly(int waitMs) const
{
    if (!m_process)
        return QTest::qVerify(false, "started", "lumarc was not started", __FILE__, __LINE__);
    // The state is asked first, as waitForFinished() returns false for a process that has already
    // ended.
    const bool finished = m_process->state() == QProcess::NotRunning || m_process->waitForFinished(waitMs);
    if (!QTest::qVerify(finished, "finished", Failure(QStringLiteral("lumarc did not end.")).constData(), __FILE__,
                        __LINE__))
        return false;
    // exitCode() means something only after a normal exit, so a crash is worded apart.
    const QString how = m_process->exitStatus() == QProcess::NormalExit
        ? QStringLiteral("exit status %1").arg(m_process->exitCode())
        : QStringLiteral("a crash");
    if (!QTest::qVerify(m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0, "exit status 0",
                        Failure(QStringLiteral("lumarc ended with ") + how).constData(), __FILE__, __LINE__))
        return false;
    return QTest::qVerify(!HasSanitizerReport(Output()), "no sanitizer report",
                          Failure(QStringLiteral("lumarc wrote a sanitizer report.")).constData(), __FILE__, __LINE__);
}

bool RealLumarc::HasSanitizerReport(const QByteArray& output)
{
    // UndefinedBehaviorSanitizer's messages say "runtime error" without naming the sanitizer. Any
    // output with either text counts, whoever wrote it.
    return output.contains("Sanitizer") || output.contains("runtime error");
}

WindowManager::WindowManager()
{
    if (!QTest::qVerify(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(), "openbox",
                        "openbox is not installed; scripts/install-deps installs it.", __FILE__, __LINE__))
        return;
    // openbox runs the start-up command once it manages the screen.
    const QString ready = m_dir.filePath(QStringLiteral("ready"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A configuration folder of its own keeps the user's openbox settings out of the test.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("openbox"),
                    {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
    // The wait also ends when openbox does, so the file that the start-up command makes is looked
    // for once more.
    m_started =
        QTest::qWaitFor([&] { return QFile::exists(ready) || m_process.state() == QProcess::NotRunning; }, kXWaitMs)
        && QFile::exists(ready);
    QTest::qVerify(m_started, "openbox", "openbox did not start", __FILE__, __LINE__);
    g_windowManagerRuns = m_started;
}

WindowManager::~WindowManager()
{
    g_windowManagerRuns = false;
    // openbox is stopped here because m_dir, the later member, is freed before m_process and would
    // delete the folder under a running openbox.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(kXWaitMs)) {
            m_process.kill();
            m_process.waitForFinished(kXWaitMs);
        }
    }
}

bool WindowManager::Running() { return g_windowManagerRuns; }

QString RequestedWindowManager() { return qEnvironmentVariable("LUMARC_TEST_WM"); }

int TabsToDetailsButton()
{
    QMessageBox box;
    // show() then lays the box out and sets its focus without putting a window on the display.
    box.setAttribute(Qt::WA_DontShowOnScreen);
    box.setText("?");
    box.setIcon(QMessageBox::Question);
    box.addButton(QMessageBox::Yes);
    box.addButton(QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setDetailedText("details");
    box.show();
    // Counted from Yes, the default button: in the order Yes, No, Show Details... the answer is 2.
    // The limit ends the walk when Tab never gets there.
    for (int tabs = 1; tabs <= 4; ++tabs) {
        QTest::keyClick(box.focusWidget(), Qt::Key_Tab);
        auto* button = qobject_cast<QPushButton*>(box.focusWidget());
        // Compared with Qt's own translation, so it also matches when Qt's texts are translated.
        if (button && button->text() == QMessageBox::tr("Show Details..."))
            return tabs;
    }
    return -1;
}

} // namespace lumarc::test
