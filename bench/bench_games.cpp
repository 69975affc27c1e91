// The Games list over a library of 10,000 ROMs in 100 folders (sparse
// LoROM, HiROM behind a copier header and ExHiROM images, titles from a
// word list), each figure beside its baseline from the same run:
//
// - a second opening (the cache in the state folder holds every ROM): from
//   the scan's start until the table (sorted by title) holds every row,
//   against listing the folders and stat-ing each ROM file (readdir and
//   fstatat, nothing else, on one thread);
// - a first opening (no cache): the same, against reading the header blocks
//   of the same files (an open relative to the folder, the reads of the
//   pieces that hold header candidates, a close; the files already listed;
//   on one thread);
// - both openings again with the scan on one thread, for information: the
//   scan looks at the files on as many threads as suit the machine (up to
//   four), the baselines use one;
// - as the machine is shared, each opening and its baseline are measured
//   in pairs, one right after the other, and a row is the median of the
//   pairs' ratios (its figure and baseline the medians of each);
// - one keystroke in the filter over the 10,000 rows, against 16 ms (a
//   frame at 60 Hz): a word that does not narrow the one before, so every
//   row is looked at; again with a table view on the model, drawn after each
//   keystroke, for information;
// - the memory the table takes per row;
// - the Games window's own opening (the cache holding every ROM): from the
//   window's construction until its table first paints rows, against 100 ms
//   (at once, as the eye sees it), and until it paints with every row, for
//   information beside the same run's listing and stat-ing.
//
// The files stay in the page cache throughout: the figures are of the work
// done, not of the disk.
#include "BenchTable.h"

#include "core/GamesModel.h"
#include "core/GamesStateFile.h"
#include "core/RomFiles.h"
#include "core/RomLibraryScan.h"
#include "core/StateFolder.h"
#include "forms/dialogs/FGames.h"
#include "platform/QtPlatform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace lumarc;
using lumarc::bench::Median;

namespace {

constexpr int kFolders = 100;
constexpr int kPerFolder = 100;
constexpr int kRoms = kFolders * kPerFolder;
constexpr double kKeystrokeLimitMs = 16.0;
// The window opens "at once": its first rows within a tenth of a second.
constexpr double kFirstRowsLimitMs = 100.0;

const char* const kWords[] = {"SUPER",  "MARIO",  "ZELDA",  "KART",    "FIGHTER", "STREET",  "METROID",
                              "DONKEY", "KONG",   "FINAL",  "FANTASY", "CHRONO",  "TRIGGER", "MEGA",
                              "MAN",    "CASTLE", "STAR",   "FOX",     "EARTH",   "BOUND",   "SECRET",
                              "MANA",   "WORLD",  "ISLAND", "QUEST",   "DRAGON",  "BREATH",  "FIRE"};
constexpr int kWordCount = int(std::size(kWords));

struct Library {
    QTemporaryDir dir;
    QString roms = dir.filePath(QStringLiteral("roms"));
    QString state = dir.filePath(QStringLiteral("state"));
    struct File {
        QByteArray name;
        qint64 size;
    };
    struct Folder {
        QByteArray path;
        std::vector<File> files;
    };
    std::vector<Folder> folders;

    Library()
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        for (int folder = 0; folder < kFolders; ++folder) {
            const QString folderPath =
                QStringLiteral("%1/Collection %2").arg(roms).arg(folder, 3, 10, QLatin1Char('0'));
            QDir().mkpath(folderPath);
            folders.push_back({QFile::encodeName(folderPath), {}});
            for (int i = 0; i < kPerFolder; ++i) {
                const int n = folder * kPerFolder + i;
                QByteArray title = QByteArray(kWords[n % kWordCount]) + ' ' + kWords[(n / kWordCount) % kWordCount]
                    + ' ' + QByteArray::number(n);
                title = title.leftJustified(21, ' ', true);
                // One in ten ExHiROM, three in ten HiROM behind a copier header.
                const int kind = n % 10;
                const qint64 size = kind == 0 ? 0x600000 : kind <= 3 ? 0x200200 : 0x100000;
                const qint64 headerAt = kind == 0 ? 0x40FFC0 : kind <= 3 ? 0xFFC0 + 0x200 : 0x7FC0;
                const uchar map = kind == 0 ? 0x35 : kind <= 3 ? 0x31 : 0x20;
                QByteArray header = title;
                header.append(char(map));
                header.append(3, '\0');
                header.append(char(n % 3));
                header.append(2, '\0');
                header.append("\xCB\xED\x34\x12", 4);
                const QString name = QString::fromLatin1(title.trimmed()).toLower() + QStringLiteral(" (U).smc");
                const QByteArray path = QFile::encodeName(folderPath + u'/' + name);
                folders.back().files.push_back({QFile::encodeName(name), size});
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0 || ::pwrite(fd, header.constData(), size_t(header.size()), headerAt) != header.size()
                    || ::ftruncate(fd, size) != 0 || ::close(fd) != 0)
                    qFatal("cannot write %s", path.constData());
            }
        }
    }

    void DropCache() const { QFile::remove(StateFolderPath() + u'/' + QLatin1String(kRomCacheFileName)); }
};

Library& TheLibrary()
{
    static Library library;
    return library;
}

// Listing and stat-ing the ROM files, as plainly as it can be done.
qsizetype ListAndStat(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* dir = ::fdopendir(fd);
    qsizetype found = 0;
    std::vector<QByteArray> subfolders;
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.')
            continue;
        if (item->d_type == DT_DIR) {
            subfolders.push_back(folder + '/' + item->d_name);
            continue;
        }
        if (!HasRomExtension(QByteArrayView(item->d_name, qsizetype(std::strlen(item->d_name)))))
            continue;
        struct stat info {};
        if (::fstatat(fd, item->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
            ++found;
    }
    ::closedir(dir);
    for (const QByteArray& subfolder : subfolders)
        found += ListAndStat(subfolder);
    return found;
}

double Milliseconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

double ListAndStatOnce()
{
    static const QByteArray roms = QFile::encodeName(TheLibrary().roms);
    QElapsedTimer timer;
    timer.start();
    return ListAndStat(roms) == kRoms ? Milliseconds(timer) : -1;
}

// The header blocks of the listed files, what the reader reads and no more:
// each file opened relative to its folder (opened once), its pieces read,
// closed.
double ReadHeaderBlocksOnce()
{
    const Library& library = TheLibrary();
    constexpr qint64 kPieces[] = {0x7FC0, 0xFFC0, 0x40FFC0};
    constexpr qint64 kPieceLength = 0x220;
    char buffer[kPieceLength];
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    for (const Library::Folder& folder : library.folders) {
        const int folderFd = ::open(folder.path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const Library::File& file : folder.files) {
            const int fd = ::openat(folderFd, file.name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            for (const qint64 at : kPieces) {
                if (at >= file.size)
                    break;
                bytes += ::pread(fd, buffer, size_t(std::min(kPieceLength, file.size - at)), at);
            }
            ::close(fd);
        }
        ::close(folderFd);
    }
    benchmark::DoNotOptimize(bytes);
    return Milliseconds(timer);
}

void BM_ListAndStat(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(ListAndStatOnce() / 1e3);
}

void BM_ReadHeaderBlocks(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(ReadHeaderBlocksOnce() / 1e3);
}

// From the scan's start until the table holds every row; the cache is saved
// after that, outside the time.
double OpenOnce(bool withCache, int threads)
{
    Library& library = TheLibrary();
    if (!withCache)
        library.DropCache();
    RomLibraryScan scan;
    scan.SetThreads(threads);
    GamesModel model;
    model.FollowScan(scan);
    model.sort(GamesModel::TitleColumn, Qt::AscendingOrder);
    QEventLoop loop;
    double ms = -1;
    QElapsedTimer timer;
    QObject::connect(&scan, &RomLibraryScan::RowsFound, &loop, [&] {
        if (ms < 0 && model.LibrarySize() == kRoms)
            ms = Milliseconds(timer);
    });
    QObject::connect(&scan, &RomLibraryScan::Finished, &loop, &QEventLoop::quit);
    timer.start();
    scan.Start({library.roms}, {});
    loop.exec();
    return model.rowCount() == kRoms ? ms : -1;
}

lumarc::bench::PairedRuns g_pairs;

// Argument: the scan's threads (0: as suits the machine).
void BM_FirstOpening(benchmark::State& state)
{
    const int threads = int(state.range(0));
    g_pairs.Measure(
        state, "first/" + std::to_string(threads), [threads] { return OpenOnce(false, threads); }, ReadHeaderBlocksOnce,
        "not every ROM came");
}

void BM_SecondOpening(benchmark::State& state)
{
    if (OpenOnce(false, 0) < 0) { // the cache, made once
        state.SkipWithError("not every ROM came");
        return;
    }
    const int threads = int(state.range(0));
    g_pairs.Measure(
        state, "second/" + std::to_string(threads), [threads] { return OpenOnce(true, threads); }, ListAndStatOnce,
        "not every ROM came");
}

QList<RomEntry> ScannedEntries()
{
    QList<RomEntry> entries;
    std::atomic_bool stop{false};
    RomScanRequest request;
    request.folders = {TheLibrary().roms};
    ScanRomLibrary(request, stop, [&](QList<RomEntry>&& batch, const RomScanProgress&) { entries += batch; });
    return entries;
}

// Words that do not narrow one another: each keystroke looks at every row.
const QStringList kKeystrokes{QStringLiteral("mario"), QStringLiteral("zelda k"), QStringLiteral("fire"),
                              QStringLiteral("super 12"), QStringLiteral("u")};

void BM_FilterKeystroke(benchmark::State& state)
{
    GamesModel model;
    model.BeginLibrary();
    model.AddEntries(ScannedEntries());
    model.sort(GamesModel::TitleColumn, Qt::AscendingOrder);
    if (model.rowCount() != kRoms)
        state.SkipWithError("not every ROM came");
    qsizetype i = 0;
    for (auto _ : state)
        model.SetFilterText(kKeystrokes.at(i++ % kKeystrokes.size()));
}

// The same with a table view on the model, shown, and drawn after each.
void BM_FilterKeystrokeInView(benchmark::State& state)
{
    GamesModel model;
    model.BeginLibrary();
    model.AddEntries(ScannedEntries());
    model.sort(GamesModel::TitleColumn, Qt::AscendingOrder);
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->hide();
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();
    qsizetype i = 0;
    for (auto _ : state) {
        model.SetFilterText(kKeystrokes.at(i++ % kKeystrokes.size()));
        view.viewport()->repaint();
    }
}

// Bytes the table holds per row: the heap in use before the entries are
// made and after they are in the model, with nothing else holding them.
double MemoryPerRow()
{
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    auto model = std::make_unique<GamesModel>();
    {
        QList<RomEntry> entries = ScannedEntries();
        model->BeginLibrary();
        model->AddEntries(entries);
    }
    const size_t after = mallinfo2().uordblks;
    if (model->LibrarySize() != kRoms)
        return -1;
    return double(after - before) / kRoms;
}

// The window on the library, from its construction: until its table first
// paints rows (first) or paints with every row (!first).
class TablePaints : public QObject {
public:
    TablePaints(TGamesDialog& dialog, const QElapsedTimer& timer) : m_dialog(dialog), m_timer(timer) {}
    double firstRows = -1;
    double allRows = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const double ms = Milliseconds(m_timer);
        const int rows = m_dialog.Model().rowCount();
        if (firstRows < 0 && rows > 0)
            firstRows = ms;
        if (allRows < 0 && rows == kRoms && !m_dialog.Scan().IsRunning())
            allRows = ms;
        return false;
    }

private:
    TGamesDialog& m_dialog;
    const QElapsedTimer& m_timer;
};

std::pair<double, double> WindowOpenOnce()
{
    static QTemporaryDir dir;
    static QtPlatform services(dir.filePath(QStringLiteral("registry.reg")));
    static Platform platform = services.platform();
    QElapsedTimer timer;
    timer.start();
    TGamesDialog dialog(platform, QStringLiteral("Lumarc"));
    dialog.SetGameDirectory(TheLibrary().roms, {});
    TablePaints paints(dialog, timer);
    dialog.Table()->viewport()->installEventFilter(&paints);
    dialog.show();
    while ((paints.firstRows < 0 || paints.allRows < 0) && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    dialog.Table()->viewport()->removeEventFilter(&paints);
    return {paints.firstRows, paints.allRows};
}

void BM_WindowOpening(benchmark::State& state)
{
    const bool cached = QFile::exists(StateFolderPath() + u'/' + QLatin1String(kRomCacheFileName));
    if (!cached && OpenOnce(false, 0) < 0) { // the cache, made once
        state.SkipWithError("not every ROM came");
        return;
    }
    double allRows = -1;
    g_pairs.Measure(
        state, "window-first",
        [&allRows] {
            const auto [first, all] = WindowOpenOnce();
            allRows = all;
            return all < 0 ? -1 : first;
        },
        ListAndStatOnce, "not every ROM came");
    // The pair of every row: the same openings, the same baselines.
    const std::vector<lumarc::bench::Pair>& firsts = g_pairs["window-first"];
    if (!firsts.empty())
        g_pairs["window-all"].push_back({allRows, firsts.back().baseline});
}

} // namespace

BENCHMARK(BM_ListAndStat)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_SecondOpening)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadHeaderBlocks)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstOpening)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WindowOpening)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_FilterKeystrokeInView)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TheLibrary();
    benchmark::Initialize(&argc, argv);
    lumarc::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    using lumarc::bench::Figure;
    using lumarc::bench::PrintFigures;
    g_pairs.PrintRow("Games, second opening of 10,000 ROMs (cached)", "second/0", "listing and stat-ing them", 1.5);
    g_pairs.PrintRow("Games, the same, the scan on one thread", "second/1", "listing and stat-ing them", 0);
    g_pairs.PrintRow("Games, first opening of 10,000 ROMs", "first/0", "reading their header blocks", 1.5);
    g_pairs.PrintRow("Games, the same, the scan on one thread", "first/1", "reading their header blocks", 0);
    const double keystroke = reporter.Ms("BM_FilterKeystroke");
    if (keystroke >= 0)
        PrintFigures(Figure("Games, filter keystroke over 10,000 rows", keystroke, "%.2f ms"),
                     Figure("limit", kKeystrokeLimitMs, "%.0f ms"), keystroke / kKeystrokeLimitMs, 1.0);
    const double inView = reporter.Ms("BM_FilterKeystrokeInView");
    if (inView >= 0)
        PrintFigures(Figure("Games, the same in a table view, drawn", inView, "%.2f ms"),
                     Figure("limit", kKeystrokeLimitMs, "%.0f ms"), inView / kKeystrokeLimitMs, 0);
    std::vector<double> firstRows;
    for (const lumarc::bench::Pair& pair : g_pairs["window-first"])
        firstRows.push_back(pair.figure);
    if (!firstRows.empty())
        PrintFigures(Figure("Games window, first rows shown (cached)", Median(firstRows), "%.2f ms"),
                     Figure("limit", kFirstRowsLimitMs, "%.0f ms"), Median(firstRows) / kFirstRowsLimitMs, 1.0);
    g_pairs.PrintRow("Games window, every row shown (cached)", "window-all", "listing and stat-ing them", 0);
    const double bytes = MemoryPerRow();
    PrintFigures(Figure("Games, memory per row (10,000 ROMs)", bytes, "%.0f bytes"),
                 Figure("RomEntry", double(sizeof(RomEntry)), "%.0f bytes"), bytes / double(sizeof(RomEntry)), 0);
    benchmark::Shutdown();
    return 0;
}
