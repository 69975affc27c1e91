// Read and Apply of KAVRO.CFG as the player does them, through the main
// window's own handlers: the "Read KAVRO.CFG" button, one setting changed,
// "Apply" with its question answered Yes (its details, the undo copy, the
// file watch and all). Its limit is the least a safe save of the same file
// can do: read the bytes, write them to a new file in the same folder, sync
// it, rename it over the old one, sync the folder; once. Files of 60, 10,000
// and 1,000,000 lines; for information also the line store alone (load,
// settings from and into the lines, save).
//
// The machine is shared and its disk too: each Read + Apply is measured in a
// pair with one run of its limit, one right after the other (in turns which
// goes first), and a row gives the median of the pairs' ratios, its figure
// and baseline the medians of each.
#include "BenchTable.h"

#include "core/ConfigLines.h"
#include "core/EmulatorSettings.h"
#include "core/LauncherUtils.h"
#include "forms/main/FMain.h"
#include "platform/QtPlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace lumarc;

namespace {

const int kSizes[] = {60, 10000, 1000000};
constexpr double kLimit = 2.5;

const char* const kManagedLines[] = {
    "FrameSkip = 1",
    "AutoFrameSkip = 1",
    "Player1Device = 1",
    "Player2Device = 2",
    "ScanKey1 = 77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81",
    "ScanKey2 = 51, 49, 50, 37, 29, 56, 45, 44, 32, 31, 33, 46",
    "JoyMap1 = 0, 0, 1, 3, 2, 4, 5, 6",
    "Execute = 100",
    "VideoMode = 3",
    "SoundRate = 3",
    "Sound = 1",
    "Stereo = 1",
    "GUIDisable = 0",
    "Scanlines = 0",
    "Interpolation = 1",
    "EnterSkip = 0",
    "Force8bit = 0",
    "SaveDirectory = C:\\SAVES",
    "GameDirectory = C:\\ROMS",
    "CopyMethod = 1",
    "NewGfx = 0",
};

// A realistic file: sections of comments, blank lines and keys the launcher
// does not manage, with the managed keys spread over it and the last few at
// its end. A file shorter than the managed keys holds them all.
QByteArray GenerateConfig(int lineCount)
{
    QRandomGenerator random(lineCount);
    const int managed = int(std::size(kManagedLines));
    const int atEnd = 5;
    const int spread = std::max(lineCount - managed, 0);
    std::map<int, int> placed; // line number -> managed key
    for (int k = 0; k < managed - atEnd; ++k)
        placed[(spread + managed - atEnd) * k / (managed - atEnd)] = k;
    QByteArray text;
    text.reserve(qsizetype(lineCount) * 40);
    for (int line = 0; line < std::max(lineCount - atEnd, managed - atEnd); ++line) {
        const auto it = placed.find(line);
        if (it != placed.end()) {
            text += kManagedLines[it->second];
        } else {
            switch (random.bounded(6)) {
            case 0:
                text += "; ---- settings section " + QByteArray::number(line) + " ----";
                break;
            case 1:
                break;
            case 2:
                text += "  ; Comment about the option below, in mixed Case";
                break;
            default:
                text += "Option" + QByteArray::number(line) + " = " + QByteArray::number(random.bounded(100000));
                break;
            }
        }
        text += "\r\n";
    }
    for (int k = managed - atEnd; k < managed; ++k)
        text += QByteArray(kManagedLines[k]) + "\r\n";
    return text;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One emulator folder per case, in a scratch folder that also holds the
// launcher's own folders.
struct Fixture {
    QTemporaryDir dir;

    QString Folder(int lineCount, const char* name)
    {
        const QString folder = dir.filePath(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(lineCount));
        if (!QDir(folder).exists()) {
            QDir().mkpath(folder);
            if (!WriteFile(folder + QStringLiteral("/KAVRO.CFG"), GenerateConfig(lineCount)))
                qFatal("cannot write in %s", qPrintable(folder));
        }
        return folder;
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// The message boxes of a player who answers every question Yes; anything
// else that is shown (an error) fails the benchmark.
class YesMessages final : public IMessageBoxes {
public:
    QString unexpected;
    int questions = 0;

    MsgResult MessageBox(QWidget*, const QString& text, const QString&, MsgButtons buttons, MsgIcon icon) override
    {
        return Answer(text, buttons, icon);
    }
    MsgResult DetailedMessageBox(QWidget*, const QString& text, const QString&, const QString&, MsgButtons buttons,
                                 MsgIcon icon) override
    {
        return Answer(text, buttons, icon);
    }
    void ShowMessage(QWidget*, const QString& text) override { unexpected = text; }
    int ChoiceBox(QWidget*, const QString& text, const QString&, const QStringList&, MsgIcon) override
    {
        unexpected = text;
        return -1;
    }

private:
    MsgResult Answer(const QString& text, MsgButtons buttons, MsgIcon icon)
    {
        if (icon == MsgIcon::Error || icon == MsgIcon::Warning || buttons == MsgButtons::Ok) {
            unexpected = text;
            return MsgResult::Ok;
        }
        ++questions;
        return MsgResult::Yes;
    }
};

// The main window on a folder, started as the program starts it.
struct Window {
    explicit Window(const QString& emulator)
    {
        auto session = services.registry.Open();
        session->WriteString(QStringLiteral("Software\\Lumarc"), QStringLiteral("KavroDir"), emulator);
        session->Commit();
        form.FormCreate();
    }

    QString registryPath = TheFixture().dir.filePath(QStringLiteral("registry.reg"));
    QtPlatform services{registryPath};
    YesMessages messages;
    Platform platform{messages,           services.input,       services.openDialog, services.folders,
                      services.processes, services.application, services.registry};
    LauncherUtils state;
    TMainForm form{platform, state};
};

// The whole file in a new buffer, by plain system calls.
bool ReadWhole(const QByteArray& path, QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok) {
        bytes = QByteArray(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? n : 0;
        }
    }
    ::close(fd);
    return ok;
}

bool WriteWhole(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The least a safe save can do, by plain system calls: read the file, write
// the same bytes to a new file in the same folder, sync it, rename it over
// the old one, and sync the folder so that the rename lasts. Milliseconds,
// or -1 when it could not.
double DurableOnce(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/KAVRO.CFG"));
    const QByteArray temporary = path + ".new";
    QElapsedTimer clock;
    clock.start();
    const int directory = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray bytes;
    bool ok = directory >= 0 && ReadWhole(path, bytes);
    if (ok) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && WriteWhole(fd, bytes) && ::fdatasync(fd) == 0;
        const bool closed = fd >= 0 && ::close(fd) == 0;
        ok = written && closed && ::rename(temporary.constData(), path.constData()) == 0 && ::fsync(directory) == 0;
        if (!ok)
            ::unlink(temporary.constData());
    }
    if (directory >= 0)
        ::close(directory);
    return ok ? clock.nsecsElapsed() / 1e6 : -1;
}

lumarc::bench::PairedRuns g_pairs;

void BM_WindowReadApply(benchmark::State& state)
{
    const QString folder = TheFixture().Folder(int(state.range(0)), "window");
    const QString durable = TheFixture().Folder(int(state.range(0)), "durable");
    Window window(folder);
    auto* read = window.form.findChild<QAbstractButton*>(QStringLiteral("ReadConfigButton"));
    auto* apply = window.form.findChild<QAbstractButton*>(QStringLiteral("ApplyButton"));
    auto* stereo = window.form.findChild<QCheckBox*>(QStringLiteral("StereoCheck"));
    if (!read || !apply || !stereo || !window.messages.unexpected.isEmpty()) {
        state.SkipWithError("the window did not start on the file");
        return;
    }
    const QByteArray before = [&folder] {
        QFile file(folder + QStringLiteral("/KAVRO.CFG"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const int questions = window.messages.questions;
    g_pairs.Measure(
        state, "window/" + std::to_string(state.range(0)),
        [&] {
            QElapsedTimer clock;
            clock.start();
            read->click();
            stereo->click(); // one setting changed, as a player would
            apply->click();
            QCoreApplication::processEvents(); // what the file watch has to say
            return clock.nsecsElapsed() / 1e6;
        },
        [&] { return DurableOnce(durable); }, "a save failed");
    QFile after(folder + QStringLiteral("/KAVRO.CFG"));
    if (!window.messages.unexpected.isEmpty())
        state.SkipWithError(qPrintable(QStringLiteral("a message: ") + window.messages.unexpected));
    else if (window.messages.questions - questions < state.iterations() || !after.open(QIODevice::ReadOnly)
             || after.size() < before.size() - 2 || after.size() > before.size() + 2)
        state.SkipWithError("Apply did not write the file");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The line store alone: load, settings from the lines, one setting changed,
// settings into the lines, the save that Apply uses.
void BM_CoreReadApply(benchmark::State& state)
{
    const QString path = TheFixture().Folder(int(state.range(0)), "core") + QStringLiteral("/KAVRO.CFG");
    const QString durable = TheFixture().Folder(int(state.range(0)), "durable");
    g_pairs.Measure(
        state, "core/" + std::to_string(state.range(0)),
        [&] {
            QElapsedTimer clock;
            clock.start();
            ConfigLineList lines;
            lines.LoadFromFile(path);
            EmulatorSettingsRecord settings;
            LoadSettingsFromConfig(lines, settings);
            settings.FrameSkip = quint8(settings.FrameSkip ^ 1);
            StoreSettingsToConfig(settings, lines);
            lines.SaveToFile(path);
            return clock.nsecsElapsed() / 1e6;
        },
        [&] { return DurableOnce(durable); }, "a save failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (int size : kSizes)
        benchmark->Arg(size);
    // Repeated, and compared in pairs: the figures include the disk.
    benchmark->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(15)->ReportAggregatesOnly(true);
}

std::string Lines(int size)
{
    char text[32];
    if (size >= 1000000)
        std::snprintf(text, sizeof text, "%d,%03d,%03d lines", size / 1000000, size / 1000 % 1000, size % 1000);
    else if (size >= 1000)
        std::snprintf(text, sizeof text, "%d,%03d lines", size / 1000, size % 1000);
    else
        std::snprintf(text, sizeof text, "%d lines", size);
    return text;
}

// The offscreen platform's notes (it cannot raise a window) would only fill
// the report.
void QuietNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

BENCHMARK(BM_WindowReadApply)->Apply(Sizes);
BENCHMARK(BM_CoreReadApply)->Apply(Sizes);

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietNotes);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    lumarc::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (int size : kSizes)
        g_pairs.PrintRow("Read + Apply through the window, " + Lines(size), "window/" + std::to_string(size),
                         "read + write + sync + rename + folder sync", kLimit);
    for (int size : kSizes)
        g_pairs.PrintRow("line store load + apply + save, " + Lines(size), "core/" + std::to_string(size),
                         "read + write + sync + rename + folder sync", 0);
    benchmark::Shutdown();
    return 0; // missed targets are marked in the table; scripts/bench reports them
}
