// Telling a ROM by its contents: the CRC-32 of a 64 MiB image read from the
// page cache, against reading the same file alone, and a 4 GB sparse file.
// Also the line for one game composed from a long command line full of the
// switches it takes out. Targets: the identity at 500 MB/s or more, the
// sparse file and the long line each under a tenth of a second.
#include "BenchTable.h"

#include "core/RomIdentity.h"
#include "core/SwitchComposition.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace lumarc;

namespace {

constexpr qint64 kImageBytes = qint64(64) << 20;
constexpr qint64 kSparseBytes = qint64(4) << 30;
constexpr double kMinMegabytesPerSecond = 500;
constexpr double kSparseLimitMs = 100;
constexpr double kComposeLimitMs = 100;

struct Files {
    QTemporaryDir dir;
    QString image = dir.filePath(QStringLiteral("image.sfc"));
    QString sparse = dir.filePath(QStringLiteral("sparse.sfc"));

    Files()
    {
        QByteArray bytes(kImageBytes, Qt::Uninitialized);
        QRandomGenerator(1).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the image");
        QFile holes(sparse);
        if (!holes.open(QIODevice::WriteOnly) || holes.write(bytes.first(4096)) != 4096 || !holes.resize(kSparseBytes))
            qFatal("cannot write the sparse file");
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void BM_ReadRomIdentity(benchmark::State& state)
{
    const QString path = TheFiles().image;
    for (auto _ : state)
        if (!ReadRomIdentity(path))
            state.SkipWithError("no identity");
}

// The same file read through the same size of buffer, and nothing done with it.
void BM_PlainRead(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(TheFiles().image);
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        qint64 total = 0;
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
            total += got;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
}

void BM_SparseIdentity(benchmark::State& state)
{
    const QString path = TheFiles().sparse;
    for (auto _ : state)
        if (!ReadRomIdentity(path))
            state.SkipWithError("no identity");
}

// 100,000 switches in 600 kB of command line, half of them taken out.
void BM_ComposeLongLine(benchmark::State& state)
{
    QString line;
    for (int i = 0; i < 50000; ++i)
        line += QStringLiteral("-u -g 2 -c ");
    GameSwitchChoices game;
    game.SetChoice(u"u", SwitchChoice::Off);
    game.SetChoice(u"h", SwitchChoice::On);
    game.SetGamma(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(ComposeCommandLine(line, game));
}

} // namespace

BENCHMARK(BM_ReadRomIdentity)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SparseIdentity)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ComposeLongLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TheFiles();
    lumarc::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    using lumarc::bench::Figure;
    using lumarc::bench::PrintFigures;

    const auto megabytesPerSecond = [](double ms) {
        return ms > 0 ? double(kImageBytes) / (1 << 20) / (ms / 1000) : 0;
    };
    const double identity = megabytesPerSecond(reporter.Ms("BM_ReadRomIdentity"));
    const double plain = megabytesPerSecond(reporter.Ms("BM_PlainRead"));
    PrintFigures(Figure("ROM identity, 64 MiB image", identity, "%.0f MB/s"),
                 Figure("limit", kMinMegabytesPerSecond, "%.0f MB/s"),
                 identity > 0 ? kMinMegabytesPerSecond / identity : 99, 1);
    PrintFigures(Figure("ROM identity, 64 MiB image", identity, "%.0f MB/s"), Figure("plain read", plain, "%.0f MB/s"),
                 identity > 0 ? plain / identity : 99, 0);
    const double sparse = reporter.Ms("BM_SparseIdentity");
    PrintFigures(Figure("ROM identity, 4 GB sparse file", sparse, "%.3f ms"),
                 Figure("limit", kSparseLimitMs, "%.0f ms"), sparse / kSparseLimitMs, 1);
    const double compose = reporter.Ms("BM_ComposeLongLine");
    PrintFigures(Figure("game's line from 100,000 switches", compose, "%.1f ms"),
                 Figure("limit", kComposeLimitMs, "%.0f ms"), compose / kComposeLimitMs, 1);
    benchmark::Shutdown();
    return 0;
}
