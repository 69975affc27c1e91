// Start-up as whole processes of the real programs: the release build of
// lumarc beside label_window, a window with one QLabel built with the same
// flags (bench/label_window.cpp), from fork until the first pixels of the
// window are painted, and the peak resident memory (VmHWM) at that moment.
//
// On an X server (an Xvfb of the bench's own, bare and under openbox) the
// time is taken from outside: an X client of this process watches every new
// window through the DAMAGE extension, and the first damage to a window of
// the child (by its _NET_WM_PID) is its first paint. On the offscreen
// platform nothing outside can see a paint, so a small probe preloaded into
// both children (first_paint_probe) reports it. Runs are interleaved (each
// round runs every case once, the order reversed every other round) and the
// median of the rounds is reported; LUMARC_BENCH_ROUNDS sets their number.
//
// bench_startup --prepare DIR leaves the folders of a run in DIR and prints
// how to start each case by hand (under callgrind, say).
#include "BenchTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using lumarc::bench::Median;

namespace {

constexpr int kDefaultRounds = 21;
constexpr int kMinimumRounds = 15;
constexpr int kManyFavorites = 100000;
constexpr int kWaitMs = 30000; // a child that never paints fails the run

long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

long PeakResidentKb(pid_t pid)
{
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kb;
}

void KillAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A process started by the bench that ends with it.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int outputFd,
            int keepFd = -1)
{
    std::vector<char*> args, env;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            std::_Exit(127);
        ::dup2(outputFd, STDOUT_FILENO);
        ::dup2(outputFd, STDERR_FILENO);
        if (keepFd >= 0)
            ::fcntl(keepFd, F_SETFD, 0);
        ::execve(args[0], args.data(), env.data());
        std::_Exit(127);
    }
    return pid;
}

// The environment of this process with the given variables set or replaced.
std::vector<std::string> Environment(const std::map<std::string, std::string>& set)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!set.count(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : set)
        env.push_back(name + "=" + value);
    return env;
}

// An Xvfb of the bench's own, with its display number chosen by the server.
class XServer {
public:
    ~XServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Start(int nullFd)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_pid = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp", "-noreset"},
                      Environment({}), nullFd, fds[1]);
        ::close(fds[1]);
        std::string number;
        while (number.empty() || number.back() != '\n') {
            pollfd readable{fds[0], POLLIN, 0};
            if (::poll(&readable, 1, kWaitMs) <= 0)
                break;
            char buffer[16];
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, size_t(got));
        }
        ::close(fds[0]);
        if (number.empty() || number.back() != '\n')
            return false;
        number.pop_back();
        display = ":" + number;
        return true;
    }
    std::string display;

private:
    pid_t m_pid = -1;
};

// openbox managing a display, until destroyed.
class WindowManager {
public:
    ~WindowManager()
    {
        if (m_pid > 0)
            KillAndReap(m_pid);
    }
    bool Start(const std::string& display, const QString& folder, int nullFd)
    {
        const QString ready = QDir(folder).filePath(QStringLiteral("openbox-ready"));
        m_pid = Spawn(
            {"/usr/bin/openbox", "--sm-disable", "--startup", "touch " + ready.toStdString()},
            Environment({{"DISPLAY", display},
                         {"XDG_CONFIG_HOME", QDir(folder).filePath(QStringLiteral("openbox-config")).toStdString()},
                         {"XDG_CACHE_HOME", QDir(folder).filePath(QStringLiteral("openbox-cache")).toStdString()}}),
            nullFd);
        for (long long end = MonotonicNs() + kWaitMs * 1000000LL; MonotonicNs() < end; ::usleep(10000)) {
            if (QFile::exists(ready))
                return true;
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
        }
        return false;
    }

private:
    pid_t m_pid = -1;
};

// An X client that sees the first paint of another client's window: every
// window made on the screen gets a damage object, and the first damage
// report of a window whose _NET_WM_PID is the child's is its first paint.
class PaintWatch {
public:
    ~PaintWatch()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool Connect(const std::string& display)
    {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return false;
        m_damageEvent = damage->first_event;
        xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr);
        if (!version)
            return false;
        std::free(version);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::strlen("_NET_WM_PID"), "_NET_WM_PID"), nullptr);
        if (!atom)
            return false;
        m_pidAtom = atom->atom;
        std::free(atom);
        xcb_flush(m_connection);
        return true;
    }

    // The time of the first paint of a window of pid, or -1 when the child
    // ended or nothing was painted in time.
    long long WaitForFirstPaint(pid_t pid)
    {
        const long long end = MonotonicNs() + kWaitMs * 1000000LL;
        while (MonotonicNs() < end) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const long long when = Handle(event, pid);
                std::free(event);
                if (when > 0)
                    return when;
            }
            if (xcb_connection_has_error(m_connection) || ::waitpid(pid, nullptr, WNOHANG) == pid)
                return -1;
            pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&readable, 1, 100);
        }
        return -1;
    }

private:
    long long Handle(xcb_generic_event_t* event, pid_t pid)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            xcb_damage_create(m_connection, xcb_generate_id(m_connection), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(m_connection);
        } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const long long when = MonotonicNs();
            const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (WindowPid(damaged->drawable) == pid)
                return when;
        }
        return -1;
    }

    long WindowPid(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        long pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = long(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
    uint8_t m_damageEvent = 0;
};

struct Sample {
    double ms = -1; // fork to the first paint
    double mb = -1; // VmHWM then
};

// Where a case runs.
struct Screen {
    std::string name;
    std::string display; // empty: offscreen
    PaintWatch* watch = nullptr;
};

// One program and its arguments, in a prepared folder.
struct Program {
    std::string name;
    std::vector<std::string> argv;
    QString folder;
    const char* checked = nullptr; // offscreen: this button must be checked at the first paint
};

struct Bench {
    std::string lumarc, label, probe;
    int logFd = -1;
    std::string log;

    Sample Run(const Program& program, const Screen& screen) const
    {
        std::map<std::string, std::string> set = {
            {"XDG_CONFIG_HOME", QDir(program.folder).filePath(QStringLiteral("config")).toStdString()},
            {"XDG_STATE_HOME", QDir(program.folder).filePath(QStringLiteral("state")).toStdString()},
            {"XDG_RUNTIME_DIR", QDir(program.folder).filePath(QStringLiteral("runtime")).toStdString()},
        };
        Sample sample;
        ::ftruncate(logFd, 0);
        ::lseek(logFd, 0, SEEK_SET);
        if (screen.display.empty()) {
            int report[2];
            if (::pipe2(report, O_CLOEXEC) != 0)
                return sample;
            set["QT_QPA_PLATFORM"] = "offscreen";
            set["LD_PRELOAD"] = probe;
            set["LUMARC_PROBE_FD"] = std::to_string(report[1]);
            if (program.checked)
                set["LUMARC_PROBE_CHECKED"] = program.checked;
            const std::vector<std::string> env = Environment(set);
            const long long start = MonotonicNs();
            const pid_t pid = Spawn(program.argv, env, logFd, report[1]);
            ::close(report[1]);
            std::string output;
            char buffer[256];
            ssize_t n;
            while ((n = ::read(report[0], buffer, sizeof buffer)) != 0) {
                if (n > 0)
                    output.append(buffer, size_t(n));
                else if (errno != EINTR)
                    break;
            }
            ::close(report[0]);
            int status = 0;
            ::waitpid(pid, &status, 0);
            const auto value = [&output](const char* name) {
                const size_t at = output.find(name);
                return at == std::string::npos ? -1.0 : std::atof(output.c_str() + at + std::strlen(name));
            };
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || value("painted ") < 0
                || (program.checked && value("checked ") != 1))
                return sample;
            sample.ms = (value("painted ") - double(start)) / 1e6;
            sample.mb = value("peak ") / 1024;
            return sample;
        }
        set["QT_QPA_PLATFORM"] = "xcb";
        set["DISPLAY"] = screen.display;
        const std::vector<std::string> env = Environment(set);
        const long long start = MonotonicNs();
        const pid_t pid = Spawn(program.argv, env, logFd);
        const long long painted = screen.watch->WaitForFirstPaint(pid);
        if (painted > 0) {
            sample.ms = double(painted - start) / 1e6;
            sample.mb = double(PeakResidentKb(pid)) / 1024;
        }
        KillAndReap(pid);
        return sample;
    }
};

QString RegistryFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("config/Lumarc/registry.reg"));
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A user's folders as a start finds them: an emulator folder with a
// KAVRO.CFG of the usual size, and the launcher's registry naming it with
// the given number of favourites.
bool Prepare(const QString& folder, int favorites)
{
    const QString emulator = QDir(folder).filePath(QStringLiteral("kavro"));
    const QString runtime = QDir(folder).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray cfg = "; KAVRO.CFG\r\nVideoMode = 3\r\nFrameSkip = 1\r\nSound = 1\r\nSoundRate = 3\r\n"
                     "Player1Device = 1\r\nScanKey1 = 77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81\r\n"
                     "GameDirectory = ROMS\r\n";
    for (int i = 0; i < 40; ++i)
        cfg += "Unmanaged" + QByteArray::number(i) + " = " + QByteArray::number(i * 7) + "\r\n";
    QByteArray registry = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\"" + emulator.toUtf8()
        + "\"\r\n\"KavroCmdLine\"=\"-c -w\"\r\n\r\n"
        + "[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\r\n\"Count\"=\"" + QByteArray::number(favorites) + "\"\r\n";
    for (int i = 0; i < favorites; ++i)
        registry += "\"" + QByteArray::number(i) + "\"=\"/home/player/roms/Game number " + QByteArray::number(i)
            + " (E).smc\"\r\n";
    return WriteFile(emulator + QStringLiteral("/KAVRO.CFG"), cfg) && WriteFile(RegistryFile(folder), registry);
}

std::string Spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.1f-%.1f", values[values.size() / 4], values[values.size() * 3 / 4]);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    Bench bench;
    bench.lumarc = LUMARC_PROGRAM;
    bench.label = LUMARC_LABEL_WINDOW;
    bench.probe = LUMARC_FIRST_PAINT_PROBE;

    QTemporaryDir scratch;
    QString root = scratch.path();
    const bool prepareOnly = argc == 3 && std::strcmp(argv[1], "--prepare") == 0;
    if (prepareOnly)
        root = QString::fromLocal8Bit(argv[2]);
    const QString usual = QDir(root).filePath(QStringLiteral("usual"));
    const QString many = QDir(root).filePath(QStringLiteral("many-favorites"));
    if (!Prepare(usual, 3) || !Prepare(many, kManyFavorites)) {
        std::fprintf(stderr, "bench_startup: cannot prepare the folders in %s\n", qPrintable(root));
        return 1;
    }
    const std::string manyFile = RegistryFile(many).toStdString();
    const std::vector<Program> programs = {
        {"label", {bench.label}, usual, nullptr},
        {"lumarc", {bench.lumarc}, usual, "VideoModeItem3"},
        {"label reading the registry of 100,000 favourites", {bench.label, manyFile}, many, nullptr},
        {"lumarc with 100,000 favourites", {bench.lumarc}, many, "VideoModeItem3"},
    };
    if (prepareOnly) {
        for (const Program& program : programs) {
            std::printf("%s:\n  XDG_CONFIG_HOME=%s/config XDG_STATE_HOME=%s/state XDG_RUNTIME_DIR=%s/runtime",
                        program.name.c_str(), qPrintable(program.folder), qPrintable(program.folder),
                        qPrintable(program.folder));
            for (const std::string& a : program.argv)
                std::printf(" %s", a.c_str());
            std::printf("\n");
        }
        return 0;
    }

    int rounds = qEnvironmentVariableIsSet("LUMARC_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("LUMARC_BENCH_ROUNDS")
                                                                  : kDefaultRounds;
    rounds = std::max(rounds, kMinimumRounds);
    bench.log = QDir(root).filePath(QStringLiteral("child.log")).toStdString();
    bench.logFd = ::open(bench.log.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

    XServer bareServer, managedServer;
    WindowManager openbox;
    PaintWatch bareWatch, managedWatch;
    if (!bareServer.Start(nullFd) || !managedServer.Start(nullFd) || !openbox.Start(managedServer.display, root, nullFd)
        || !bareWatch.Connect(bareServer.display) || !managedWatch.Connect(managedServer.display)) {
        std::fprintf(stderr, "bench_startup: no Xvfb with DAMAGE, or no openbox on it\n");
        return 1;
    }
    const std::vector<Screen> screens = {
        {"bare X", bareServer.display, &bareWatch},
        {"X under openbox", managedServer.display, &managedWatch},
        {"offscreen", "", nullptr},
    };
    // The cases: both windows on every screen; the long list on bare X.
    struct Case {
        const Program* program;
        const Screen* screen;
        std::vector<double> ms, mb;
    };
    std::vector<Case> cases;
    for (const Screen& screen : screens)
        for (int p = 0; p < 2; ++p)
            cases.push_back({&programs[p], &screen, {}, {}});
    cases.push_back({&programs[2], &screens[0], {}, {}});
    cases.push_back({&programs[3], &screens[0], {}, {}});

    for (Case& c : cases) // warms the file cache and the font cache
        bench.Run(*c.program, *c.screen);
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            Case& c = cases[round % 2 == 0 ? i : cases.size() - 1 - i];
            const Sample s = bench.Run(*c.program, *c.screen);
            if (s.ms < 0 || s.mb <= 0) {
                std::fprintf(stderr, "bench_startup: %s on %s did not paint (its output: %s)\n",
                             c.program->name.c_str(), c.screen->name.c_str(), bench.log.c_str());
                std::string command = "tail -n 20 '" + bench.log + "' >&2";
                (void)!std::system(command.c_str());
                return 1;
            }
            c.ms.push_back(s.ms);
            c.mb.push_back(s.mb);
        }
    }

    std::printf("start-up, fork to the first paint: median (and quartiles) of %d interleaved rounds\n", rounds);
    for (const Case& c : cases)
        std::printf("  %-50s %-16s %7.1f ms (%s)  %6.1f MB\n", c.program->name.c_str(), c.screen->name.c_str(),
                    Median(c.ms), Spread(c.ms).c_str(), Median(c.mb));

    using lumarc::bench::Figure;
    using lumarc::bench::PrintFigures;
    for (size_t s = 0; s < screens.size(); ++s) {
        const Case& label = cases[2 * s];
        const Case& main = cases[2 * s + 1];
        // The limit holds on a real display; offscreen, with no server to
        // talk to, the figure shows what is the program's own work.
        const bool real = !screens[s].display.empty();
        PrintFigures(Figure("start-up to the first paint, " + screens[s].name, Median(main.ms), "%.1f ms"),
                     Figure("one-label window", Median(label.ms), "%.1f ms"), Median(main.ms) / Median(label.ms),
                     real ? 1.25 : 0);
    }
    const Case& label = cases[0];
    const Case& main = cases[1];
    PrintFigures(Figure("peak memory at the first paint, bare X", Median(main.mb), "%.1f MB"),
                 Figure("one-label window", Median(label.mb), "%.1f MB"), Median(main.mb) / Median(label.mb), 1.15);
    const Case& manyLabel = cases[6];
    const Case& manyMain = cases[7];
    PrintFigures(Figure("start-up with 100,000 favourites, bare X", Median(manyMain.ms), "%.1f ms"),
                 Figure("label window reading the same file", Median(manyLabel.ms), "%.1f ms"),
                 Median(manyMain.ms) / Median(manyLabel.ms), 1.5);
    PrintFigures(Figure("peak memory with 100,000 favourites", Median(manyMain.mb), "%.1f MB"),
                 Figure("label window reading the same file", Median(manyLabel.mb), "%.1f MB"),
                 Median(manyMain.mb) / Median(manyLabel.mb), 0);
    const double perFavorite = (Median(manyMain.mb) - Median(main.mb)) * 1024 * 1024 / kManyFavorites;
    const double perLine = (Median(manyLabel.mb) - Median(label.mb)) * 1024 * 1024 / kManyFavorites;
    PrintFigures(Figure("memory per favourite", perFavorite, "%.0f bytes"),
                 Figure("label window, per line read", perLine, "%.0f bytes"), perFavorite / perLine, 0);
    return 0; // missed targets are marked in the table; scripts/bench reports them
}
