// Renders Lumarc's windows offscreen to PNG files, for scripts/screenshots.
//
// Usage: lumarc_screenshots <output directory> [<emulator directory>]
//
// The main window starts as it does for a user (with a scratch registry that
// names the emulator directory, so KAVRO.CFG is read), then every entry of
// Shots() below is taken in turn. To add a dialog, append an entry: Modal()
// grabs the dialog that a handler opens modally and closes it again; Menu()
// grabs the window with a drop-down menu open.
#include "core/LauncherUtils.h"
#include "core/RunConfigChanges.h"
#include "core/RunLog.h"
#include "forms/StringTable.h"
#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FFavorites.h"
#include "forms/dialogs/FGames.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/main/FMain.h"
#include "forms/main/Startup.h"
#include "forms/pages/GeneralPage.h"
#include "forms/pages/InputPage.h"
#include "forms/pages/SwitchesPage.h"
#include "platform/QtPlatform.h"
#include "ui_FMain.h"
#include "widgets/AppFont.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace lumarc;

namespace {

struct ShotContext {
    TMainForm& form;
    Platform& platform;
    QDir out;
    QString emulatorDir;
    QString demoRom;
    int failures = 0;

    void Settle() const
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    void Save(const QImage& image, const QString& name)
    {
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (image.save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }

    void Save(QWidget* widget, const QString& name)
    {
        Settle();
        Save(widget->grab().toImage(), name);
    }

    // Calls open, which shows a dialog modally; grabs that dialog once it is
    // up and closes it with reject().
    void Modal(const QString& name, const std::function<void()>& open)
    {
        bool taken = false;
        QTimer::singleShot(100, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                Save(dialog, name);
                taken = true;
                dialog->reject();
            }
        });
        open();
        if (!taken) {
            std::fprintf(stderr, "%s: no modal dialog was shown\n", qPrintable(name));
            ++failures;
        }
    }

    // The main window with the menu open below the widget's bottom-left
    // corner, drawn into one picture.
    void Menu(const QString& name, QMenu* menu, QWidget* below)
    {
        Settle();
        QImage image = form.grab().toImage();
        const QPoint at = below->mapTo(&form, QPoint(0, below->height()));
        menu->popup(below->mapToGlobal(QPoint(0, below->height())));
        Settle();
        const QImage popup = menu->grab().toImage();
        menu->hide();
        QImage canvas(qMax(image.width(), at.x() + popup.width()), qMax(image.height(), at.y() + popup.height()),
                      QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.drawImage(0, 0, image);
        painter.drawImage(at, popup);
        painter.end();
        Save(canvas, name);
    }
};

// The rows of the image that hold ink: pixels that differ from its most
// common colour (the background).
int InkHeight(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// The height of a caption of the main window as drawn, beside the same
// caption in the desktop's font as another program would draw it.
void ReportCaptionHeights(ShotContext& c, const QFont& desktop)
{
    auto* label = c.form.General().findChild<QLabel*>(QStringLiteral("Label1"));
    c.form.Form().PageControl->setCurrentIndex(0);
    c.Settle();
    const int lumarc = InkHeight(label->grab().toImage());
    QLabel other(label->text());
    other.setFont(desktop);
    other.adjustSize();
    const int desktopHeight = InkHeight(other.grab().toImage());
    std::printf("desktop font %s, %d px (%s); Lumarc %s %d px, text scale %.3f; caption \"%s\" ink height: "
                "desktop %d px, Lumarc %d px; window %dx%d\n",
                qPrintable(desktop.toString()), FontPixels(desktop), qPrintable(QFontInfo(desktop).family()),
                qPrintable(QFontInfo(label->font()).family()), QFontInfo(label->font()).pixelSize(), TextScale(),
                qPrintable(label->text()), desktopHeight, lumarc, c.form.width(), c.form.height());
}

const EmulatorSwitch& SwitchWithLetters(const char* letters)
{
    const auto table = EmulatorSwitchTable();
    return *std::find_if(table.begin(), table.end(),
                         [letters](const EmulatorSwitch& row) { return qstrcmp(row.letters, letters) == 0; });
}

// Two runs in the run log of the scratch state folder, as a player's may
// hold them: a DOSBox run that ended well, having changed KAVRO.CFG, and one
// that failed at once.
void WriteSampleRuns()
{
    RunRecord good;
    good.id = NewRunId();
    good.program = QStringLiteral("/usr/share/lumarc/run-in-dosbox.sh");
    good.arguments = {QStringLiteral("/home/player/kavro/KAVRO.EXE"), QStringLiteral("-c"), QStringLiteral("-w"),
                      QStringLiteral("/home/player/roms/Demo Cart.smc")};
    good.pid = 4711;
    good.started = QDateTime::currentDateTimeUtc().addSecs(-3600);
    good.durationMs = (25 * 60 + 12) * 1000;
    good.state = RunRecord::State::Exited;
    good.output = "DOSBox version 0.74-3\nCONFIG:Loading primary settings from config file /home/player/.dosbox/"
                  "dosbox-0.74-3.conf\n";
    good.outputBytes = good.output.size();
    good.configChanges = DecideConfigAfterRun(QByteArray("; mine\r\nFrameSkip = 3\r\nSound = 1\r\n"),
                                              QByteArray("; mine\r\nFrameSkip = 5\r\nSound = 0\r\n"), false)
                             .text;
    RunRecord failed = good;
    failed.id = NewRunId();
    failed.pid = 4790;
    failed.arguments.last() = QStringLiteral("/home/player/roms/Another Game.sfc");
    failed.started = QDateTime::currentDateTimeUtc().addSecs(-600);
    failed.durationMs = 400;
    failed.code = 127;
    failed.configChanges.clear();
    failed.output.clear();
    failed.outputBytes = 0;
    failed.errorOutput = "/usr/share/lumarc/run-in-dosbox.sh: 93: exec: dosbox: not found\n";
    failed.errorOutputBytes = failed.errorOutput.size();
    const RunLog log;
    for (const RunRecord& run : {good, failed})
        if (const QString error = log.Put(run); !error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(error));
}

// A sparse ROM image with a header the title reader recognises.
void WriteRomImage(const QString& path, const QByteArray& title, bool hiRom, uchar destination)
{
    QDir().mkpath(QFileInfo(path).path());
    QByteArray header = title.leftJustified(21, ' ', true);
    header.append(char(hiRom ? 0x21 : 0x20));
    header.append(3, '\0');
    header.append(char(destination));
    header.append(2, '\0');
    header.append("\xCB\xED\x34\x12", 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.seek(hiRom ? 0xFFC0 : 0x7FC0) || file.write(header) != 32
        || !file.resize(hiRom ? 0x100000 : 0x80000))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A small library for the Games window: a few folders, LoROM and HiROM, a
// Japanese title, European and Japanese games.
void WriteLibrary(const QString& folder)
{
    struct Rom {
        const char* path;
        const char* title;
        bool hiRom;
        uchar destination;
    };
    const Rom roms[] = {
        {"Action/Star Racer (U).smc", "STAR RACER", false, 1},
        {"Action/Metal Knight (E).sfc", "METAL KNIGHT", true, 2},
        {"Action/Castle Quest (U).smc", "CASTLE QUEST", false, 1},
        {"RPG Collection/Breath of Dragons (U).sfc", "BREATH OF DRAGONS", true, 1},
        {"RPG Collection/Chrono Legend (J).sfc", "CHRONO LEGEND", true, 0},
        {"RPG Collection/Secret Sword (G).smc", "SECRET SWORD", false, 9},
        {"Japan/Super Japan (J).smc", "\xB1\xB2\xB3\xB4 SUPER JAPAN", false, 0},
        {"Sports/Kart Stars (U).smc", "KART STARS", false, 1},
        {"Sports/Ice Hockey Cup (E).smc", "ICE HOCKEY CUP", false, 2},
    };
    for (const Rom& rom : roms)
        WriteRomImage(folder + u'/' + QLatin1String(rom.path), rom.title, rom.hiRom, rom.destination);
}

// The Games window once its folders are read: the All view with a row
// selected, then the Favorites view with its missing ROM.
void GamesShots(ShotContext& c, const QString& library)
{
    QLineEdit* gameDir = c.form.General().GameDirEdit();
    QLineEdit* kavroDir = c.form.General().KavroDirEdit();
    const QString shownGameDir = gameDir->text();
    const QString shownKavroDir = kavroDir->text();
    gameDir->setText(library);
    kavroDir->setText(c.emulatorDir);
    bool taken = false;
    QTimer::singleShot(100, [&] {
        auto* dialog = qobject_cast<TGamesDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (int i = 0; i < 500 && dialog->Scan().IsRunning(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        dialog->SelectRow(1);
        c.Save(dialog, QStringLiteral("games-window"));
        dialog->ViewTabs()->setCurrentIndex(1);
        dialog->SelectRow(0);
        c.Save(dialog, QStringLiteral("games-favorites"));
        dialog->ViewTabs()->setCurrentIndex(0);
        taken = true;
        dialog->reject();
    });
    c.form.GamesClick();
    if (!taken) {
        std::fprintf(stderr, "games-window: the window was not shown\n");
        ++c.failures;
    }
    gameDir->setText(shownGameDir);
    kavroDir->setText(shownKavroDir);
}

// What is rendered, in order. Add entries here.
void Shots(ShotContext& c)
{
    Ui::TMainForm& ui = c.form.Form();
    // The main window with a ROM chosen: its title and file name at the foot.
    c.form.SetCurrentRom(c.demoRom);
    const QString pages[] = {"general", "display", "input", "sound", "switches"};
    for (int i = 0; i < ui.PageControl->count(); ++i) {
        ui.PageControl->setCurrentIndex(i);
        c.Save(&c.form, QStringLiteral("main-") + pages[i]);
    }
    ui.PageControl->setCurrentIndex(0);

    c.Modal(QStringLiteral("location-dialog"), [&] { c.form.BrowseButton1Click(); });
    c.Modal(QStringLiteral("about-box"), [&] { c.form.AboutMenuClick(); });
    c.Modal(QStringLiteral("keyboard-dialog"), [&] { c.form.ScanKeyButtonClick(c.form.Input().ScanKeyButton(0)); });
    c.Modal(QStringLiteral("keyboard-dialog-player2"),
            [&] { c.form.ScanKeyButtonClick(c.form.Input().ScanKeyButton(1)); });
    c.Modal(QStringLiteral("joystick-dialog"), [&] { c.form.JoystickButtonClick(); });
    c.Menu(QStringLiteral("favorites-menu"), c.form.FavoritesPopupMenu(), ui.FavoritesButton);
    c.Menu(QStringLiteral("file-menu"), ui.FileMenu, ui.MainMenu);
    // The choices this machine offers, with the DOSBox script of the build
    // tree beside the program.
    c.Modal(QStringLiteral("run-with-dialog"), [&] { c.form.RunWithMenuClick(); });
    // Two kept runs (WriteSampleRuns), the newest, failed one selected.
    c.Modal(QStringLiteral("last-runs-dialog"), [&] { c.form.LastRunsMenuClick(); });
    // The scratch emulator directory has no KAVRO.EXE: Run fails and says so.
    c.Modal(QStringLiteral("run-failed"), [&] { c.form.RunClick(); });
    // The favourites dialog with the demonstration ROM selected and its title shown.
    QTimer::singleShot(50, [] {
        if (auto* dialog = qobject_cast<TFavoritesDialog*>(QApplication::activeModalWidget()))
            dialog->FaveListBox()->setCurrentRow(0);
    });
    c.Modal(QStringLiteral("favorites-dialog"), [&] { c.form.ConfigPopupMenuClick(); });

    // The Switches page for the demonstration ROM alone: Force PAL on,
    // VSync off, the other switches and the gamma as for all games.
    const QString demoRom = c.form.state().FavoriteList.value(0);
    c.form.SetCurrentRom(demoRom);
    SwitchesPage& switches = c.form.Switches();
    QDeadlineTimer read(10000);
    while (!switches.CanShowThisGame() && !read.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!switches.CanShowThisGame()) {
        std::fprintf(stderr, "main-switches-game: %s was not read\n", qPrintable(demoRom));
        ++c.failures;
        return;
    }
    ui.PageControl->setCurrentIndex(ui.PageControl->indexOf(&switches));
    switches.SwitchesForCombo()->setCurrentIndex(1);
    // A click turns a box that is as for all games on, a second one off.
    for (const auto& [letters, clicks] : {std::pair{"u", 1}, std::pair{"w", 2}})
        for (int i = 0; i < clicks; ++i)
            switches.SwitchCheck(SwitchWithLetters(letters))->click();
    c.Save(&c.form, QStringLiteral("main-switches-game"));

    // The favourites dialog once the demonstration ROM has switches of its own.
    if (const std::optional<RomIdentity> identity = switches.Game().identity)
        c.form.state().GameSwitches.Set(*identity, switches.GameChoices(), demoRom);
    QTimer::singleShot(50, [] {
        if (auto* dialog = qobject_cast<TFavoritesDialog*>(QApplication::activeModalWidget()))
            dialog->FaveListBox()->setCurrentRow(0);
    });
    c.Modal(QStringLiteral("favorites-dialog-own-switches"), [&] { c.form.ConfigPopupMenuClick(); });
    QTemporaryDir library;
    WriteLibrary(library.path());
    GamesShots(c, library.path());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output directory> [<emulator directory>]\n", argv[0]);
        return 2;
    }
    const QFont desktopFont = QGuiApplication::font();
    ApplyApplicationFont(app);
    if (qEnvironmentVariableIntValue("LUMARC_SCREENSHOT_DARK") == 1) {
        // A dark scheme as desktops ship them (scripts/screenshots --dark).
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette dark(QColor(0x31, 0x36, 0x3b), QColor(0x2a, 0x2e, 0x32));
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                dark.setColor(group, role, QColor(0xfc, 0xfc, 0xfc));
            dark.setColor(group, QPalette::Base, QColor(0x1b, 0x1e, 0x20));
            dark.setColor(group, QPalette::Link, QColor(0x1d, 0x99, 0xf3));
        }
        dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6e, 0x71, 0x74));
        dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6e, 0x71, 0x74));
        QApplication::setPalette(dark);
    }
    LauncherUtils state;
    state.AppTitle = LoadStr(StringId::AppTitle);

    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // A scratch emulator directory holding a copy of the example KAVRO.CFG
    // (or an empty one), and a scratch registry naming it.
    QTemporaryDir scratch;
    // What the windows keep in the state folder (the Games list's cache)
    // stays in the scratch folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("state"))));
    const QString emulatorDir = scratch.filePath(QStringLiteral("kavro"));
    QDir().mkpath(emulatorDir);
    const QString example =
        argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("KAVRO.CFG")) : QString();
    if (example.isEmpty() || !QFile::copy(example, emulatorDir + QStringLiteral("/KAVRO.CFG"))) {
        QFile empty(emulatorDir + QStringLiteral("/KAVRO.CFG"));
        if (!empty.open(QIODevice::WriteOnly))
            return 1;
    }
    // The run log, and the rest of the state folder, are the scratch's too.
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("state"))));
    WriteSampleRuns();
    const QString demoRom = argc > 2
        ? QDir(QString::fromLocal8Bit(argv[2])).absoluteFilePath(QStringLiteral("ROMS/Demo Cart.smc"))
        : QStringLiteral("/home/player/roms/Demo Cart.smc");
    QtPlatform services(scratch.filePath(QStringLiteral("registry.reg")));
    Platform platform = services.platform();
    {
        auto session = services.registry.Open();
        session->WriteString(QStringLiteral("Software\\Lumarc"), QStringLiteral("KavroDir"), emulatorDir);
        session->WriteString(QStringLiteral("Software\\Lumarc"), QStringLiteral("KavroCmdLine"),
                             QStringLiteral("-c -w"));
        // Favourites: the demonstration ROM of the example directory (read
        // for its title) and two more.
        const QStringList favorites = {demoRom, QStringLiteral("/home/player/roms/Another Game.sfc"),
                                       QStringLiteral("/home/player/roms/Tom & Jerry (E).smc")};
        const QString favoritesKey = QStringLiteral("Software\\Lumarc\\Favorites");
        session->WriteString(favoritesKey, QStringLiteral("Count"), QString::number(favorites.size()));
        for (int i = 0; i < favorites.size(); ++i)
            session->WriteString(favoritesKey, QString::number(i), favorites[i]);
        session->Commit();
    }

    std::unique_ptr<TMainForm> form = CreateMainWindow(platform, state);
    // The settings come from the scratch copy; the pictures show the
    // emulator directory where a player would keep it, not a temporary one.
    form->UseKavroDir(QStringLiteral("/home/player/kavro"));
    ShotContext context{*form, platform, out, emulatorDir, demoRom};
    Shots(context);
    ReportCaptionHeights(context, desktopFont);
    form.reset();
    return context.failures == 0 ? 0 : 1;
}
