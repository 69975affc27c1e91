// A long favourites list in the main window: 100,000 favourites. What the
// start pays for the menus (building both), and the first opening of each
// menu, from the call to the end of its first paint, in a fresh window every
// time (the first opening is the one that makes the items). The limit of an
// opening is 100 ms; the median of the runs is reported.
#include "BenchTable.h"

#include "core/LauncherUtils.h"
#include "forms/main/FMain.h"
#include "platform/QtPlatform.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace lumarc;
using lumarc::bench::Median;

namespace {

constexpr int kFavorites = 100000;
constexpr int kRuns = 15;
constexpr double kOpenLimitMs = 100;

class PaintSeen : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};

// Opens the menu at the point and waits for its first paint; the time in
// milliseconds, or -1 when it did not paint.
double OpenMs(QMenu& menu, QPoint at)
{
    PaintSeen paint;
    menu.installEventFilter(&paint);
    QElapsedTimer timer;
    timer.start();
    menu.popup(at);
    while (!paint.seen && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double ms = paint.seen ? double(timer.nsecsElapsed()) / 1e6 : -1;
    menu.removeEventFilter(&paint);
    return ms;
}

struct Window {
    QTemporaryDir dir;
    QtPlatform services{dir.filePath(QStringLiteral("registry.reg"))};
    Platform platform = services.platform();
    LauncherUtils state;
    TMainForm form{platform, state};
};

void QuietNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietNotes);
    QApplication app(argc, argv);
    QStringList favorites;
    for (int i = 0; i < kFavorites; ++i)
        favorites << QStringLiteral("/home/player/roms/Game number %1 (E).smc").arg(i);

    std::vector<double> build, mainMenu, dropDown, page;
    for (int run = 0; run < kRuns; ++run) {
        Window window;
        window.state.FavoriteList = favorites;
        window.form.show();
        QElapsedTimer timer;
        timer.start();
        window.form.BuildFavoriteMenus();
        build.push_back(double(timer.nsecsElapsed()) / 1e6);

        QMenu* menu = window.form.findChild<QMenu*>(QStringLiteral("FavoritesMenu"));
        QMenu* popup = window.form.FavoritesPopupMenu();
        const QPoint at = window.form.mapToGlobal(QPoint(0, 0));
        mainMenu.push_back(OpenMs(*menu, at));
        QMenu* last = menu->actions().last()->menu(); // the last page
        dropDown.push_back(OpenMs(*popup, at));
        page.push_back(last ? OpenMs(*last, at) : -1);
        const bool complete = last && last->actions().size() > 0
            && last->actions().last()->objectName() == QStringLiteral("Fave%1").arg(kFavorites - 1);
        for (QMenu* shown : {menu, popup, last})
            if (shown)
                shown->hide();
        if (mainMenu.back() < 0 || dropDown.back() < 0 || page.back() < 0 || !complete) {
            std::fprintf(stderr, "bench_favorites: a menu did not open with its favourites\n");
            return 1;
        }
    }
    std::printf("100,000 favourites, median of %d fresh windows: build %.2f ms, first opening: Favorites menu "
                "%.1f ms, drop-down menu %.1f ms, its last page %.1f ms\n",
                kRuns, Median(build), Median(mainMenu), Median(dropDown), Median(page));

    using lumarc::bench::Figure;
    using lumarc::bench::PrintFigures;
    const std::string limit = Figure("limit", kOpenLimitMs, "%.0f ms");
    PrintFigures(Figure("first Favorites menu, 100,000 favourites", Median(mainMenu), "%.1f ms"), limit,
                 Median(mainMenu) / kOpenLimitMs, 1);
    PrintFigures(Figure("first drop-down Favorites menu, 100,000 favourites", Median(dropDown), "%.1f ms"), limit,
                 Median(dropDown) / kOpenLimitMs, 1);
    PrintFigures(Figure("a page of it, first opened", Median(page), "%.1f ms"), limit, Median(page) / kOpenLimitMs, 1);
    PrintFigures(Figure("both menus built at start, 100,000 favourites", Median(build), "%.3f ms"), limit,
                 Median(build) / kOpenLimitMs, 0);
    return 0; // missed targets are marked in the table; scripts/bench reports them
}
