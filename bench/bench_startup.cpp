// Start-up cost as whole processes: from fork until the process has exited
// right after its first paint, and the peak resident memory of that process
// image,
// for the program's own start (the one-instance check, the main window with
// a real KAVRO.CFG read) beside a window with one QLabel (and, as before, a
// bare QWidget). Every measurement is a fresh child
// process (this executable with --child), so loading the program and its
// libraries is counted; the child leaves at once after the first paint, so
// tearing the window down is not. The median of several alternating runs is
// reported.
#include "BenchTable.h"

#include "forms/main/FMain.h"
#include "forms/main/Startup.h"
#include "platform/QtPlatform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace lumarc;

namespace {

constexpr int kRuns = 15;

// Notes the first paint of any widget of the process.
class FirstPaint : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            seen = true;
        return QObject::eventFilter(watched, e);
    }
};

// The same clock in the parent and the child.
long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The peak resident memory of this process image in kB (VmHWM): unlike
// ru_maxrss it does not count what the parent had before the exec.
long PeakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = status.readAll(); // a /proc file has no size: read to its end
    const qsizetype at = text.indexOf("\nVmHWM:");
    if (at < 0)
        return -1;
    return text.mid(at + 7, text.indexOf('\n', at + 1) - at - 7).trimmed().split(' ').value(0).toLong();
}

// Runs the event loop until the window has been painted once (the paint of
// all its widgets and the flush happen in one go), then reports the peak
// memory on standard output and ends the process at once with the code.
[[noreturn]] void ExitAfterFirstPaint(const FirstPaint& paint, int code)
{
    while (!paint.seen)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("painted %lld\npeak %ld\n", MonotonicNs(), PeakResidentKb());
    std::fflush(stdout);
    std::_Exit(code);
}

// The children's own warnings (no runtime directory, no raise() on the
// offscreen platform) would only fill the report.
void QuietWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s (%s:%d)\n", qPrintable(message), context.file ? context.file : "", context.line);
}

[[noreturn]] void RunChild(const char* mode, const char* directory)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietWarnings);
    ::alarm(30); // a child that never gets to its first paint (a message box waiting) fails the run
    int argc = 1;
    char name[] = "bench_startup";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    FirstPaint paint;
    app.installEventFilter(&paint);
    if (std::strcmp(mode, "bare") == 0 || std::strcmp(mode, "label") == 0) {
        QWidget window;
        window.resize(401, 410);
        if (std::strcmp(mode, "label") == 0) // the same with one line of text: the font system starts too
            (new QLabel(QStringLiteral("Lumarc"), &window))->move(8, 8);
        window.show();
        ExitAfterFirstPaint(paint, 0);
    }
    // The program's own start (RunLumarc): the font, the one-instance check
    // in a runtime folder of the bench's own, the main window with its
    // start-up work; the process reports and ends after the first paint.
    qputenv("XDG_RUNTIME_DIR",
            QDir(QString::fromLocal8Bit(directory)).filePath(QStringLiteral("runtime")).toLocal8Bit());
    QTimer::singleShot(0, [&paint] {
        const auto* form = [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<TMainForm*>(window); main && main->isVisible())
                    return main;
            return static_cast<TMainForm*>(nullptr);
        }();
        // KAVRO.CFG must have been read: its video mode 3 is on show.
        const auto* mode = form ? form->findChild<QRadioButton*>(QStringLiteral("VideoModeItem3")) : nullptr;
        ExitAfterFirstPaint(paint, mode && mode->isChecked() ? 0 : 1);
    });
    QtPlatform services(QDir(QString::fromLocal8Bit(directory)).filePath(QStringLiteral("registry.reg")));
    Platform platform = services.platform();
    RunLumarc(app, platform, {});
    std::_Exit(1); // the loop ended without a paint
}

struct Sample {
    double ms = -1;        // fork to exit
    double paintedMs = -1; // fork to the end of the first paint
    double rssKb = -1;
};

// One child from fork to exit, and the peak memory it reported.
Sample Measure(const QByteArray& self, const char* mode, const QByteArray& directory)
{
    Sample sample;
    int report[2];
    if (::pipe(report) != 0)
        return sample;
    const long long start = MonotonicNs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(report[1], STDOUT_FILENO);
        ::close(report[0]);
        ::close(report[1]);
        const char* const argv[] = {self.constData(), "--child", mode, directory.constData(), nullptr};
        ::execv(self.constData(), const_cast<char* const*>(argv));
        std::_Exit(127);
    }
    ::close(report[1]);
    QByteArray output;
    char buffer[256];
    ssize_t n = 0;
    while (pid > 0 && (n = ::read(report[0], buffer, sizeof buffer)) != 0) {
        if (n > 0)
            output.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    ::close(report[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return sample;
    sample.ms = double(MonotonicNs() - start) / 1e6;
    const auto value = [&output](const char* name) {
        const qsizetype at = output.indexOf(name);
        return at < 0 ? -1.0 : output.mid(at + qstrlen(name)).split('\n').value(0).trimmed().toDouble();
    };
    sample.rssKb = value("peak ");
    const double painted = value("painted ");
    if (painted > 0)
        sample.paintedMs = (painted - double(start)) / 1e6;
    return sample;
}

// The emulator directory with a KAVRO.CFG of the usual size and the
// launcher's registry naming it, as a user's start finds them. With
// --prepare DIR they are made in DIR and left there, so that one child can
// be run on its own (bench_startup --child lumarc DIR), e.g. under a profiler.
bool Prepare(const QString& directory)
{
    const QString emulator = QDir(directory).filePath(QStringLiteral("kavro"));
    QDir().mkpath(emulator);
    const QString runtime = QDir(directory).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QFile cfg(emulator + QStringLiteral("/KAVRO.CFG"));
        QByteArray text = "; KAVRO.CFG\r\nVideoMode = 3\r\nFrameSkip = 1\r\nSound = 1\r\nSoundRate = 3\r\n"
                          "Player1Device = 1\r\nScanKey1 = 77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81\r\n"
                          "GameDirectory = ROMS\r\n";
        for (int i = 0; i < 40; ++i)
            text += "Unmanaged" + QByteArray::number(i) + " = " + QByteArray::number(i * 7) + "\r\n";
        if (!cfg.open(QIODevice::WriteOnly) || cfg.write(text) != text.size())
            return false;
    }
    QtPlatform services(QDir(directory).filePath(QStringLiteral("registry.reg")));
    auto session = services.registry.Open();
    session->WriteString(QStringLiteral("Software\\Lumarc"), QStringLiteral("KavroDir"), emulator);
    session->WriteString(QStringLiteral("Software\\Lumarc"), QStringLiteral("KavroCmdLine"), QStringLiteral("-c -w"));
    session->WriteString(QStringLiteral("Software\\Lumarc\\Favorites"), QStringLiteral("Count"), QStringLiteral("3"));
    for (int i = 0; i < 3; ++i)
        session->WriteString(QStringLiteral("Software\\Lumarc\\Favorites"), QString::number(i),
                             QStringLiteral("/roms/game%1.smc").arg(i));
    session->Commit();
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        RunChild(argv[2], argv[3]);

    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--prepare") == 0)
        return Prepare(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    QTemporaryDir scratch;
    if (!Prepare(scratch.path()))
        return 1;

    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray directory = QFile::encodeName(scratch.path());
    const char* const modes[] = {"bare", "label", "lumarc"};
    std::vector<double> ms[3], painted[3], rss[3];
    Measure(self, "lumarc", directory); // warms the file cache
    for (int run = 0; run < kRuns; ++run) {
        for (int m = 0; m < 3; ++m) {
            const Sample s = Measure(self, modes[m], directory);
            if (s.ms < 0 || s.rssKb <= 0) {
                std::fprintf(stderr, "bench_startup: the %s child failed\n", modes[m]);
                return 1;
            }
            ms[m].push_back(s.ms);
            painted[m].push_back(s.paintedMs);
            rss[m].push_back(s.rssKb / 1024);
        }
    }
    std::printf("start-up, fork to exit after the first paint, median of %d fresh processes each\n", kRuns);
    for (int m = 0; m < 3; ++m)
        std::printf("  %-7s %7.1f ms to exit, %7.1f ms to the first paint, %6.1f MB\n", modes[m], Median(ms[m]),
                    Median(painted[m]), Median(rss[m]));

    using lumarc::bench::Figure;
    using lumarc::bench::PrintFigures;
    const double bareMs = Median(ms[0]), labelMs = Median(ms[1]), mainMs = Median(ms[2]);
    const double bareMb = Median(rss[0]), labelMb = Median(rss[1]), mainMb = Median(rss[2]);
    PrintFigures(Figure("main window shown, KAVRO.CFG read", mainMs, "%.1f ms"),
                 Figure("a QWidget with one QLabel", labelMs, "%.1f ms"), mainMs / labelMs, 1.25);
    PrintFigures(Figure("peak memory (VmHWM), main window", mainMb, "%.1f MB"),
                 Figure("a QWidget with one QLabel", labelMb, "%.1f MB"), mainMb / labelMb, 1.15);
    PrintFigures(Figure("main window shown, KAVRO.CFG read", mainMs, "%.1f ms"),
                 Figure("bare QWidget", bareMs, "%.1f ms"), mainMs / bareMs, 1.25);
    PrintFigures(Figure("peak memory (VmHWM), main window", mainMb, "%.1f MB"),
                 Figure("bare QWidget", bareMb, "%.1f MB"), mainMb / bareMb, 1.25);
    // For information: the same without the exit, i.e. as a user sees it;
    // the exit of the main window's process also closes its file watch.
    const double labelPainted = Median(painted[1]), mainPainted = Median(painted[2]);
    PrintFigures(Figure("main window, fork to first paint", mainPainted, "%.1f ms"),
                 Figure("a QWidget with one QLabel", labelPainted, "%.1f ms"), mainPainted / labelPainted, 0);
    return 0; // missed targets are marked in the table; scripts/bench reports them
}
