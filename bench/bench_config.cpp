// The Read and Apply path of KAVRO.CFG (load, settings from the lines,
// settings into the lines, save) on generated files of 1,000, 100,000 and
// 1,000,000 lines, beside a plain read and write of the same bytes and
// beside the least work a safe save can do: read the bytes, write them to a
// new file in the same directory, flush that to the disk, rename it over the
// old one.
#include "BenchTable.h"

#include "core/ConfigLines.h"
#include "core/EmulatorSettings.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumarc;

namespace {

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
// its end.
QByteArray GenerateConfig(int lineCount)
{
    QRandomGenerator random(lineCount);
    const int managed = int(std::size(kManagedLines));
    const int atEnd = 5;
    std::map<int, int> placed; // line number -> managed key
    for (int k = 0; k < managed - atEnd; ++k)
        placed[(lineCount - atEnd) / (managed - atEnd) * k + random.bounded(10)] = k;
    QByteArray text;
    text.reserve(qsizetype(lineCount) * 40);
    for (int line = 0; line < lineCount - atEnd; ++line) {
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

struct Fixture {
    QTemporaryDir dir;
    std::map<int, QString> files;

    QString File(int lineCount, const char* suffix)
    {
        const QString path = dir.filePath(QStringLiteral("KAVRO_%1_%2.CFG").arg(lineCount).arg(QLatin1String(suffix)));
        if (!QFile::exists(path)) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(path));
            file.write(GenerateConfig(lineCount));
        }
        return path;
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// Load, settings from the lines, one setting changed, settings into the lines.
ConfigLineList ReadAndApply(const QString& path)
{
    ConfigLineList lines;
    lines.LoadFromFile(path);
    EmulatorSettingsRecord settings;
    LoadSettingsFromConfig(lines, settings);
    settings.FrameSkip ^= 1;
    StoreSettingsToConfig(settings, lines);
    return lines;
}

void BM_ReadApply(benchmark::State& state)
{
    const QString path = TheFixture().File(int(state.range(0)), "apply");
    for (auto _ : state)
        ReadAndApply(path).SaveToFile(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same work with the atomic save (temporary file, flush to disk,
// rename) replaced by a plain write, to show what the save itself costs.
void BM_ReadApplyPlainSave(benchmark::State& state)
{
    const QString path = TheFixture().File(int(state.range(0)), "apply_plain");
    for (auto _ : state) {
        const QByteArray text = ReadAndApply(path).Text();
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
            state.SkipWithError("cannot write");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainReadWrite(benchmark::State& state)
{
    const QString path = TheFixture().File(int(state.range(0)), "plain");
    for (auto _ : state) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read");
        const QByteArray bytes = in.readAll();
        in.close();
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            state.SkipWithError("cannot write");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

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
// the same bytes to a new file in the same directory, flush its data to the
// disk, rename it over the old one.
void BM_DurableReadWrite(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(TheFixture().File(int(state.range(0)), "durable"));
    const QByteArray temporary = path + ".new";
    QByteArray bytes;
    for (auto _ : state) {
        if (!ReadWhole(path, bytes)) {
            state.SkipWithError("cannot read");
            break;
        }
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && WriteWhole(fd, bytes) && ::fdatasync(fd) == 0;
        const bool closed = fd >= 0 && ::close(fd) == 0;
        if (!written || !closed || ::rename(temporary.constData(), path.constData()) != 0) {
            ::unlink(temporary.constData());
            state.SkipWithError("cannot write");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same bytes saved through QSaveFile, as the line store saves: what Qt's
// safe save costs beside the least one.
void BM_SaveFileReadWrite(benchmark::State& state)
{
    const QString path = TheFixture().File(int(state.range(0)), "savefile");
    for (auto _ : state) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read");
            break;
        }
        const QByteArray bytes = in.readAll();
        in.close();
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            state.SkipWithError("cannot write");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Repeated, and compared by their medians: the figures include the disk.
BENCHMARK(BM_PlainReadWrite)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadApply)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DurableReadWrite)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveFileReadWrite)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadApplyPlainSave)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    lumarc::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    using lumarc::bench::PrintRow;
    bool ok = true;
    ok &= PrintRow(reporter, "read+apply 1,000 lines", "BM_ReadApply/1000", "plain read+write",
                   "BM_PlainReadWrite/1000", 0);
    ok &= PrintRow(reporter, "read+apply 100,000 lines", "BM_ReadApply/100000", "plain read+write",
                   "BM_PlainReadWrite/100000", 3);
    ok &= PrintRow(reporter, "read+apply 1,000,000 lines", "BM_ReadApply/1000000", "plain read+write",
                   "BM_PlainReadWrite/1000000", 0);
    ok &= PrintRow(reporter, "read+apply 1,000,000 lines", "BM_ReadApply/1000000", "read+apply 100,000",
                   "BM_ReadApply/100000", 12);
    // Against the least a safe save can do: at 100,000 lines, and how the
    // two grow from 100,000 to 1,000,000 lines.
    ok &= PrintRow(reporter, "read+apply 100,000 lines", "BM_ReadApply/100000", "durable read+write",
                   "BM_DurableReadWrite/100000", 1.5);
    ok &= lumarc::bench::PrintGrowthRow(reporter, "read+apply, 100,000 to 1,000,000 lines", "BM_ReadApply/100000",
                                        "BM_ReadApply/1000000", "durable read+write, same",
                                        "BM_DurableReadWrite/100000", "BM_DurableReadWrite/1000000", 1.1);
    ok &= PrintRow(reporter, "read+apply 1,000,000 lines", "BM_ReadApply/1000000", "durable read+write",
                   "BM_DurableReadWrite/1000000", 0);
    // Context: QSaveFile saving the bytes unchanged, against the same least.
    ok &= PrintRow(reporter, "QSaveFile read+write 100,000", "BM_SaveFileReadWrite/100000", "durable read+write",
                   "BM_DurableReadWrite/100000", 0);
    ok &= PrintRow(reporter, "QSaveFile read+write 1,000,000", "BM_SaveFileReadWrite/1000000", "durable read+write",
                   "BM_DurableReadWrite/1000000", 0);
    // Context: the same work with a plain write in place of the atomic save,
    // and how the plain read+write itself scales on this machine.
    ok &= PrintRow(reporter, "read+apply 100,000, plain save", "BM_ReadApplyPlainSave/100000", "plain read+write",
                   "BM_PlainReadWrite/100000", 0);
    ok &= PrintRow(reporter, "read+apply 1,000,000, plain save", "BM_ReadApplyPlainSave/1000000", "same, 100,000",
                   "BM_ReadApplyPlainSave/100000", 0);
    ok &= PrintRow(reporter, "plain read+write 1,000,000", "BM_PlainReadWrite/1000000", "plain read+write 100,000",
                   "BM_PlainReadWrite/100000", 0);
    benchmark::Shutdown();
    (void)ok; // missed targets are marked in the table; scripts/bench reports them
    return 0;
}
