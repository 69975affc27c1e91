// Start-up cost: wall time from process start until the main window is on
// the screen with a real KAVRO.CFG read, and the peak resident memory of
// that process, beside a process that only shows a bare QWidget. Every
// measurement is a fresh child process (this executable with --child), so
// loading the program and its libraries is counted. The median of several
// alternating runs is reported.
#include "core/LauncherUtils.h"
#include "forms/main/FMain.h"
#include "forms/main/Startup.h"
#include "widgets/AppFont.h"
#include "platform/QtPlatform.h"
#include "forms/StringTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QLabel>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

using namespace lumarc;

namespace {

constexpr int kRuns = 9;
constexpr double kTarget = 1.25;

// Waits until the window is exposed, then reports to the parent.
int ReportWhenShown(QWidget& window)
{
    QElapsedTimer limit;
    limit.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(); // the first paint
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("shown %ld\n", usage.ru_maxrss);
    std::fflush(stdout);
    return 0;
}

int RunChild(const char* mode, const char* directory)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_startup";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    if (std::strcmp(mode, "bare") == 0 || std::strcmp(mode, "label") == 0) {
        QWidget window;
        window.resize(401, 410);
        if (std::strcmp(mode, "label") == 0) // the same with one line of text: the font system starts too
            (new QLabel(QStringLiteral("Lumarc"), &window))->move(8, 8);
        window.show();
        return ReportWhenShown(window);
    }
    ApplyApplicationFont(app);
    LauncherUtils state;
    state.AppTitle = LoadStr(StringId::AppTitle);
    QtPlatform services(QDir(QString::fromLocal8Bit(directory)).filePath(QStringLiteral("registry.reg")));
    Platform platform = services.platform();
    std::unique_ptr<TMainForm> form = CreateMainWindow(platform, state);
    const int result = ReportWhenShown(*form);
    return state.ConfigLines.Count() == 0 ? 1 : result; // KAVRO.CFG must have been read
}

struct Sample {
    double ms = -1;
    double rssKb = -1;
};

Sample Measure(const QString& self, const QString& mode, const QString& directory)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(self, {QStringLiteral("--child"), mode, directory});
    Sample sample;
    while (child.waitForReadyRead(20000)) {
        const QByteArray line = child.readLine().trimmed();
        if (line.startsWith("shown ")) {
            sample.ms = double(timer.nsecsElapsed()) / 1e6;
            sample.rssKb = line.mid(6).toDouble();
            break;
        }
    }
    child.waitForFinished(20000);
    if (child.exitCode() != 0)
        sample.ms = -1;
    return sample;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Row(const char* label, double measured, const char* baseLabel, double base, const char* unit)
{
    const double ratio = measured / base;
    const bool ok = ratio <= kTarget;
    std::printf("@row\t%s: %.1f %s\t%s: %.1f %s\t%.2fx\t<= %.2fx\t%s\n", label, measured, unit, baseLabel, base, unit,
                ratio, kTarget, ok ? "ok" : "MISSED");
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argv[2], argv[3]);

    QCoreApplication app(argc, argv);
    // The emulator directory with a KAVRO.CFG of the usual size and the
    // launcher's registry naming it, as a user's start finds them.
    QTemporaryDir scratch;
    const QString emulator = scratch.filePath(QStringLiteral("kavro"));
    QDir().mkpath(emulator);
    {
        QFile cfg(emulator + QStringLiteral("/KAVRO.CFG"));
        QByteArray text = "; KAVRO.CFG\r\nVideoMode = 3\r\nFrameSkip = 1\r\nSound = 1\r\nSoundRate = 3\r\n"
                          "Player1Device = 1\r\nScanKey1 = 77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81\r\n"
                          "GameDirectory = ROMS\r\n";
        for (int i = 0; i < 40; ++i)
            text += "Unmanaged" + QByteArray::number(i) + " = " + QByteArray::number(i * 7) + "\r\n";
        if (!cfg.open(QIODevice::WriteOnly) || cfg.write(text) != text.size())
            return 1;
    }
    {
        QtPlatform services(scratch.filePath(QStringLiteral("registry.reg")));
        auto session = services.registry.Open();
        session->WriteString(QStringLiteral("Software\\Lumarc"), QStringLiteral("KavroDir"), emulator);
        session->WriteString(QStringLiteral("Software\\Lumarc"), QStringLiteral("KavroCmdLine"), QStringLiteral("-c -w"));
        session->WriteString(QStringLiteral("Software\\Lumarc\\Favorites"), QStringLiteral("Count"), QStringLiteral("3"));
        for (int i = 0; i < 3; ++i)
            session->WriteString(QStringLiteral("Software\\Lumarc\\Favorites"), QString::number(i),
                                 QStringLiteral("/roms/game%1.smc").arg(i));
        session->Commit();
    }

    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> lumarcMs, bareMs, lumarcRss, bareRss, labelMs, labelRss;
    Measure(self, QStringLiteral("bare"), scratch.path()); // warms the file cache
    for (int run = 0; run < kRuns; ++run) {
        for (const QString& mode : {QStringLiteral("bare"), QStringLiteral("lumarc")}) {
            const Sample s = Measure(self, mode, scratch.path());
            if (s.ms < 0) {
                std::fprintf(stderr, "bench_startup: the %s child failed\n", qPrintable(mode));
                return 1;
            }
            (mode == QLatin1String("bare") ? bareMs : lumarcMs).push_back(s.ms);
            (mode == QLatin1String("bare") ? bareRss : lumarcRss).push_back(s.rssKb);
        }
        const Sample s = Measure(self, QStringLiteral("label"), scratch.path());
        labelMs.push_back(s.ms);
        labelRss.push_back(s.rssKb);
    }
    std::printf("start-up, median of %d fresh processes each\n", kRuns);
    bool ok = Row("main window shown, KAVRO.CFG read", Median(lumarcMs), "bare QWidget shown", Median(bareMs), "ms");
    ok &= Row("peak memory (maxrss), main window", Median(lumarcRss) / 1024, "bare QWidget", Median(bareRss) / 1024,
              "MB");
    // For information: the same against a window that shows one label.
    std::printf("@row\tmain window shown: %.1f ms\tQWidget with one QLabel: %.1f ms\t%.2fx\t-\tinfo\n",
                Median(lumarcMs), Median(labelMs), Median(lumarcMs) / Median(labelMs));
    std::printf("@row\tpeak memory, main window: %.1f MB\tQWidget with one QLabel: %.1f MB\t%.2fx\t-\tinfo\n",
                Median(lumarcRss) / 1024, Median(labelRss) / 1024, Median(lumarcRss) / Median(labelRss));
    (void)ok; // missed targets are marked in the table; scripts/bench reports them
    return 0;
}
