// The favourites menus for 10,000 entries: building both menus, showing
// them for the first time, and clearing them again, as OK in the favourites
// dialog does. Target: under half a second.
#include "BenchTable.h"

#include "core/LauncherUtils.h"
#include "forms/main/FMain.h"
#include "platform/QtPlatform.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>

using namespace lumarc;

namespace {

constexpr int kEntries = 10000;
constexpr double kLimitMs = 500;

struct Window {
    QTemporaryDir dir;
    QtPlatform services{dir.filePath(QStringLiteral("registry.reg"))};
    Platform platform = services.platform();
    LauncherUtils state;
    TMainForm form{platform, state};
};

void BM_BuildShowClear(benchmark::State& state)
{
    Window window;
    window.state.FavoriteList.clear();
    for (int i = 0; i < kEntries; ++i)
        window.state.FavoriteList << QStringLiteral("/home/player/roms/Game number %1 (E).smc").arg(i);
    QMenu* menus[] = {window.form.findChild<QMenu*>(QStringLiteral("FavoritesMenu")), window.form.FavoritesPopupMenu()};
    for (auto _ : state) {
        window.form.BuildFavoriteMenus();
        for (QMenu* menu : menus)
            Q_EMIT menu->aboutToShow(); // the items are in the menu once it is shown
        if (menus[0]->actions().size() != kEntries + 2)
            state.SkipWithError("the menu does not hold every favourite");
        window.form.ClearFavoriteMenus();
    }
    window.state.FavoriteList.clear();
}

} // namespace

BENCHMARK(BM_BuildShowClear)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    lumarc::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ms = reporter.Ms("BM_BuildShowClear");
    std::printf(
        "@row\tfavourites menus, 10,000 entries (build, show, clear): %.1f ms\tlimit: %.0f ms\t%.2fx\t<= 1x\t%s\n", ms,
        kLimitMs, ms / kLimitMs, ms >= 0 && ms < kLimitMs ? "ok" : "MISSED");
    benchmark::Shutdown();
    return 0;
}
