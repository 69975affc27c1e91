#include "support/RealLumarc.h"

#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <optional>

namespace lumarc::test {

namespace {

bool g_windowManagerRuns = false;

// Runs a tool to its end within kXWaitMs; its standard output, or nullopt
// when it did not finish or failed (then `error` says why).
std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments, QString& error)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(kXWaitMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(kXWaitMs);
    }
    const QString command = program + u' ' + arguments.join(u' ');
    if (!finished) {
        error = command + QStringLiteral(" did not finish");
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = command + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// xdotool's pattern for exactly this title.
QString ExactTitle(const QString& title) { return u'^' + QRegularExpression::escape(title) + u'$'; }

QByteArray Quoted(const QString& value)
{
    QByteArray text = value.toUtf8();
    text.replace("\\", "\\\\").replace("\"", "\\\"");
    return '"' + text + '"';
}

} // namespace

RealLumarc::RealLumarc()
{
    WriteAll(emu + QStringLiteral("/KAVRO.CFG"), {});
    WriteAll(roms + QStringLiteral("/a.smc"), "a");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(state);
    WriteRegistry();
}

RealLumarc::~RealLumarc()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(kXWaitMs);
    }
}

QString RealLumarc::RegistryPath() const { return config + QStringLiteral("/Lumarc/registry.reg"); }

void RealLumarc::WriteRegistry(const QList<QPair<QString, QString>>& values)
{
    QByteArray text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=" + Quoted(emu) + "\r\n";
    for (const auto& [name, value] : values)
        text += Quoted(name) + '=' + Quoted(value) + "\r\n";
    WriteAll(RegistryPath(), text + "\r\n");
}

bool RealLumarc::Start(const QStringList& arguments)
{
    const QString binaryDir = qEnvironmentVariable("LUMARC_BINARY_DIR");
    if (!QTest::qVerify(!binaryDir.isEmpty(), "LUMARC_BINARY_DIR", "LUMARC_BINARY_DIR is not set", __FILE__, __LINE__))
        return false;
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_STATE_HOME"), state);
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(roms);
    // To a file, not a pipe: nothing has to read it while the test waits on
    // an X tool, and it is all there after the end.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_outputPath, QIODevice::Append);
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

QByteArray RealLumarc::Failure(const QString& what) const
{
    return what.toUtf8() + "\n--- lumarc's output ---\n" + Output() + "--- end of lumarc's output ---";
}

QStringList RealLumarc::Windows(const QString& title)
{
    // xdotool search answers 1 when it finds nothing.
    QProcess xdotool;
    xdotool.start(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), ExactTitle(title)});
    if (!xdotool.waitForFinished(kXWaitMs))
        return {QStringLiteral("xdotool did not finish")};
    return QString::fromLatin1(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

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

bool RealLumarc::WaitForNoWindow(const QString& title) const
{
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
    bool done = window.isEmpty()
        || RunTool(QStringLiteral("xdotool"), {focus, QStringLiteral("--sync"), window}, error).has_value();
    for (const QString& key : keys) {
        if (!done)
            break;
        done = RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key}, error).has_value();
    }
    return QTest::qVerify(done, "keys", Failure(error).constData(), __FILE__, __LINE__);
}

bool RealLumarc::Click(const QString& window, int x, int y, const QStringList& keys) const
{
    QString error;
    const QString focus = g_windowManagerRuns ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus");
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
                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), text}, error);
    return QTest::qVerify(done, "typed", Failure(error).constData(), __FILE__, __LINE__);
}

bool RealLumarc::EndedCleanly(int waitMs) const
{
    if (!m_process)
        return QTest::qVerify(false, "started", "lumarc was not started", __FILE__, __LINE__);
    const bool finished = m_process->state() == QProcess::NotRunning || m_process->waitForFinished(waitMs);
    if (!QTest::qVerify(finished, "finished", Failure(QStringLiteral("lumarc did not end.")).constData(), __FILE__,
                        __LINE__))
        return false;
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
    return output.contains("ERROR: AddressSanitizer") || output.contains("ERROR: LeakSanitizer")
        || output.contains("runtime error:") || output.contains("SUMMARY: AddressSanitizer")
        || output.contains("SUMMARY: UndefinedBehaviorSanitizer");
}

WindowManager::WindowManager()
{
    if (!QTest::qVerify(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(), "openbox",
                        "openbox is not installed; scripts/install-deps installs it.", __FILE__, __LINE__))
        return;
    // openbox runs the start-up command once it manages the screen.
    const QString ready = m_dir.filePath(QStringLiteral("ready"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("openbox"), {QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
    m_started =
        QTest::qWaitFor([&] { return QFile::exists(ready) || m_process.state() == QProcess::NotRunning; }, kXWaitMs)
        && QFile::exists(ready);
    QTest::qVerify(m_started, "openbox", "openbox did not start", __FILE__, __LINE__);
    g_windowManagerRuns = m_started;
}

WindowManager::~WindowManager()
{
    g_windowManagerRuns = false;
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

} // namespace lumarc::test
